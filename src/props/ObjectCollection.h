// The nodes of the property-object tree: a viewer asks each node for its
// text, its properties and its children without knowing its class.
// Properties belong to items, children to collections, the stood-for object
// to aggregates; a caller tests the class before it asks.
#pragma once

#include "reflect/DataObject.h"
#include "util/ObjectGroup.h"
#include "util/Vector.h"

class LARKOBJ_API ObjectItem : public DataObject {
    LARK_DECLARE_CLASS(ObjectItem)
public:
    ObjectItem() {}

    virtual bool hasProperties() { return false; }
    // A new list for the caller, or null.
    virtual SmartObject<VectorObject> getProperties() { return SmartObject<VectorObject>(); }
};

class LARKOBJ_API ObjectCollection : public ObjectItem {
    LARK_DECLARE_CLASS(ObjectCollection)
public:
    ObjectCollection() {}

    virtual bool hasChildren() { return false; }
    // A list holding the children for the caller, or null.
    virtual SmartObject<VectorObject> getChildren() { return SmartObject<VectorObject>(); }
};

class LARKOBJ_API ObjectCollectionValue : public ObjectCollection {
    LARK_DECLARE_CLASS(ObjectCollectionValue)
public:
    ObjectCollectionValue() {}
};

// A node that stands for another object and shows that object's text.
class LARKOBJ_API ObjectAggregate : public ObjectCollectionValue {
    LARK_DECLARE_CLASS(ObjectAggregate)
public:
    ObjectAggregate() {}

    // The object stood for, no reference added; null here.
    virtual Object* getAggregate() { return nullptr; }
};

// Holds no reference: the object must outlive the aggregate.
class LARKOBJ_API ObjectAggregateWeak : public ObjectAggregate {
    LARK_DECLARE_DATA_OBJECT(ObjectAggregateWeak)
public:
    ObjectAggregateWeak() : m_object(nullptr) {}
    explicit ObjectAggregateWeak(Object* object) : m_object(object) {}

    String toString() const override;
    Object* getAggregate() override { return m_object; }

    Object* m_object;  // not owned
};

class LARKOBJ_API ObjectAggregateStrong : public ObjectAggregate {
    LARK_DECLARE_DATA_OBJECT(ObjectAggregateStrong)
public:
    ObjectAggregateStrong() : m_object(nullptr) {}
    explicit ObjectAggregateStrong(Object* object);
    ~ObjectAggregateStrong() override;

    String toString() const override;
    Object* getAggregate() override { return m_object; }

    Object* m_object;  // one reference held
};

// "name = " and the object's text, or "name = null".
class LARKOBJ_API ObjectPropObject : public ObjectAggregateStrong {
    LARK_DECLARE_DATA_OBJECT(ObjectPropObject)
public:
    ObjectPropObject() {}
    ObjectPropObject(const String& name, Object* object) : ObjectAggregateStrong(object), m_name(name) {}

    String toString() const override;

    String m_name;
};

// A named list of children, shown as "name (count)". The list holds the
// only reference to each child.
class LARKOBJ_API ObjectVector : public ObjectCollectionValue {
    LARK_DECLARE_DATA_OBJECT(ObjectVector)
public:
    ObjectVector() {}
    explicit ObjectVector(const String& name) : m_name(name) {}

    String toString() const override { return m_objects.toString(m_name); }
    // Only the children are archived, not the name.
    void serialize(Archive& ar) override { m_objects.serialize(ar); }
    bool hasChildren() override { return m_objects.hasChildren(); }
    SmartObject<VectorObject> getChildren() override { return m_objects.getChildren(); }

    void init(VectorObject* objects) { m_objects.init(objects); }
    int size() const { return m_objects.size(); }
    Object* getObject(int i) const { return m_objects.get(i); }
    int indexOf(Object* object) const { return m_objects.indexOf(object); }
    void clear() { m_objects.clear(); }
    void addObject(Object* object) { m_objects.add(object); }
    void addObject(int i, Object* object) { m_objects.add(i, object); }
    void removeObject(Object* object) { m_objects.remove(object); }
    void remove(int i) { m_objects.remove(i); }
    void set(int i, Object* object) { m_objects.set(i, object); }
    void removeLast() { m_objects.removeLast(); }
    Object* getLast() const { return m_objects.getLast(); }
    void addVector(const ObjectVector* other) { m_objects.addAll(other->m_objects); }

    // Each creates one child and appends it.
    void addString(const String& text);
    void addInteger(int32_t value);
    void addDword(uint32_t value);
    void addStringProp(const String& name, const String& value);
    void addIntegerProp(const String& name, int32_t value);
    void addDwordProp(const String& name, uint32_t value);

    String m_name;
    ObjectGroup m_objects;
};

// A list whose children a subclass finds on demand; it shows a count that
// the subclass keeps, and reports children while the count is above 0.
class LARKOBJ_API FilterVector : public ObjectCollectionValue {
    LARK_DECLARE_DATA_OBJECT(FilterVector)
public:
    FilterVector() : m_count(1) {}

    String toString() const override;
    bool hasChildren() override { return m_count > 0; }

    int32_t m_count;
    String m_name;  // shown, not archived

protected:
    virtual bool includeObject(Object*) { return true; }
};

// A byte range "name = 0x40 - 0x80   64" whose children are hex-dump lines
// of 16 bytes, made when asked. The bytes are not owned.
class LARKOBJ_API ObjectBinaryVector : public ObjectCollection {
    LARK_DECLARE_DATA_OBJECT(ObjectBinaryVector)
public:
    ObjectBinaryVector() : m_base(nullptr), m_offset(0), m_size(0) {}
    ObjectBinaryVector(const void* base, uint32_t offset, int32_t size) { init(base, offset, size); }

    String toString() const override;
    bool hasChildren() override { return m_size > 0; }
    SmartObject<VectorObject> getChildren() override;

    void init(const void* base, uint32_t offset, int32_t size) {
        m_base = static_cast<uint8_t*>(const_cast<void*>(base));
        m_offset = offset;
        m_size = size;
    }
    uint8_t* toPointer() const { return m_base + m_offset; }
    int32_t size() const { return m_size; }

    uint8_t* m_base;  // not owned
    uint32_t m_offset;
    int32_t m_size;
    String m_name;
};

// Registers the property-object classes in their fixed order.
LARKOBJ_API void registerPropertyObjectClasses();
LARKOBJ_API void deregisterPropertyObjectClasses();
