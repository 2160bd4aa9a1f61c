// The tree model of Win32 resources: the set nodes of a resource tree
// ordered by type and name, the named text leaf, and ResourceObject, one
// resource whose bytes lie either in parsed bytes (the data form: the
// object points into them and must not outlive their owner) or in a module
// loaded into the program (the module form: the object owns a locator and
// looks the bytes up on every use). Every reader of a resource's bytes
// goes through getData and getSize, so typed resources work over both.
#pragma once

#include <cstdint>

#include "io/Stream.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"

class CodeModule;

// A named list node of a resource tree.
class ResourceSet : public ObjectVector {
    LARK_DECLARE_CLASS(ResourceSet)
public:
    ResourceSet() {}
    explicit ResourceSet(const String& name) : ObjectVector(name) {}
};

// The root of a tree ordered by type: "Resources".
class ResourceTypes : public ResourceSet {
    LARK_DECLARE_CLASS(ResourceTypes)
public:
    String toString() const override;
};

// The resources of one standard type, shown with the type's description.
class ResourceType : public ResourceSet {
    LARK_DECLARE_CLASS(ResourceType)
public:
    ResourceType() : m_nType(0) {}
    explicit ResourceType(int32_t type) : m_nType(type) {}
    String toString() const override;

    int32_t m_nType;
};

// The resources of a type given by name.
class ResourceCustomType : public ResourceSet {
    LARK_DECLARE_CLASS(ResourceCustomType)
public:
    ResourceCustomType() {}
    explicit ResourceCustomType(const String& type) : m_strType(type) {}
    String toString() const override { return m_strType; }

    String m_strType;
};

// The languages of one resource name.
class ResourceName : public ResourceSet {
    LARK_DECLARE_CLASS(ResourceName)
public:
    ResourceName() {}
    explicit ResourceName(const String& name) : m_strResourceName(name) {}
    String toString() const override { return m_strResourceName; }

    String m_strResourceName;
};

class ResourceBase : public ObjectValue {
    LARK_DECLARE_CLASS(ResourceBase)
public:
    ResourceBase() {}
};

// One named text: "name = value".
class ResourceProperty : public ResourceBase {
    LARK_DECLARE_CLASS(ResourceProperty)
public:
    ResourceProperty() {}
    ResourceProperty(const String& name, const String& value) : m_strName(name), m_strValue(value) {}
    String toString() const override;

    String m_strName;
    String m_strValue;
};

// Where a resource of a loaded module is: type and name are integer ids of
// at most 0xFFFF or point to the locator's own copy of a name.
struct ModuleResource {
    // A value above 0xFFFF is taken as a zero-terminated name and copied.
    ModuleResource(CodeModule* module, uintptr_t type, uintptr_t name, uint16_t language);

    CodeModule* m_pModule;
    uintptr_t m_type;
    String m_strType;
    uintptr_t m_name;
    String m_strName;
    uint16_t m_wLanguage;
};

class ResourceObject : public ObjectCollectionValue {
    LARK_DECLARE_CLASS(ResourceObject)
public:
    // The image hint of the two resource types shown with their own icon.
    static constexpr uint16_t kSpecialImage = 32;

    ResourceObject();
    ~ResourceObject() override;
    ResourceObject(const ResourceObject&) = delete;
    ResourceObject& operator=(const ResourceObject&) = delete;

    // Enters the data form; the bytes stay their owner's. Size 0 is valid.
    void setData(const uint8_t* data, uint32_t size, uint16_t language);
    // Enters the module form; the object's own language becomes 0.
    void setModuleResource(CodeModule* module, uintptr_t type, uintptr_t name, uint16_t language);

    bool isModuleResource() const { return m_form == Form::module; }
    // The bytes, or null (empty, or a module resource not found).
    const uint8_t* getData() const;
    uint32_t getSize() const;
    // A stream over the bytes; null without bytes. The caller owns it.
    InputStreamPtr getInputStream() const;

    // The language name of m_wLanguage.
    String toString() const override;
    bool hasProperties() override { return true; }
    // "hResInfo" (the bytes' address in hexadecimal) and "Size".
    SmartObject<VectorObject> getProperties() override;

    // The language name, and the two properties appended to a list.
    String getLanguageText() const;
    void addResourceProperties(VectorObject* list) const;

    const uint8_t* m_pData;        // data form: the first byte
    ModuleResource* m_pModuleRes;  // module form: owned
    uint32_t m_nSize;              // data form: byte size
    uint16_t m_wLanguage;
    uint16_t m_wImage;

private:
    enum class Form : uint8_t { empty, data, module };
    Form m_form;
};

// The description of a standard resource type 0-23; "Unknown" otherwise.
String getResourceTypeName(int32_t type);
// The Windows name of a standard resource type ("RT_DIALOG"), "Unknown"
// outside the table.
String getResourceTypeCodeName(int32_t type);

// Registers the resource classes with the class registry, in their order.
void registerResourceClasses();
