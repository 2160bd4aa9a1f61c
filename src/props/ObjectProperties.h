// Tree nodes over records in memory: a record described by a field table,
// a data object's fields, a whole file's bytes as one record, and the base
// of the binary-format objects that keep a file's bytes alive while the
// nodes below them point into those bytes.
#pragma once

#include "props/ObjectCollection.h"

class IByteArray;
class ObjectFields;

// One record at a data pointer; its properties are the record's fields.
// Records inside outside bytes carry the bytes' bounds, so no field is
// read past them.
class LARKOBJ_API ObjectProperties : public ObjectItem {
    LARK_DECLARE_CLASS(ObjectProperties)
public:
    ObjectProperties()
        : m_pFields(nullptr), m_pData(nullptr), m_pBase(nullptr), m_nLength(0), m_bBounded(false), m_bSwap(false) {}
    ObjectProperties(ObjectFields* fields, const void* data)
        : m_pFields(fields), m_pData(static_cast<const uint8_t*>(data)), m_pBase(nullptr), m_nLength(0),
          m_bBounded(false), m_bSwap(false) {}

    String toString() const override;
    bool hasProperties() override { return true; }
    SmartObject<VectorObject> getProperties() override;

    // The record lies in the byte array [base, base + length).
    void setBounds(const void* base, int64_t length) {
        m_pBase = static_cast<const uint8_t*>(base);
        m_nLength = length;
        m_bBounded = true;
    }

    // Appends the record's fields to the list and answers the record's
    // size in bytes, the step to the next record.
    static int32_t appendObjectFields(VectorObject* list, ObjectFields* fields, const void* data, bool swap);
    // The same for a record inside the byte array [base, base + length):
    // no read leaves it (a null base is an empty array).
    static int32_t appendObjectFields(VectorObject* list, ObjectFields* fields, const void* data, bool swap,
                                      const void* base, int64_t length);

    String m_name;
    ObjectFields* m_pFields;   // not owned
    const uint8_t* m_pData;    // not owned
    const uint8_t* m_pBase;    // start of the bytes holding the record
    int64_t m_nLength;         // length of those bytes
    bool m_bBounded;           // false: the record lies in this process's memory
    uint8_t m_bSwap;
};

// The whole content of a byte array as one record; holds the byte array.
class LARKOBJ_API ObjectBinaryFile : public ObjectProperties {
    LARK_DECLARE_CLASS(ObjectBinaryFile)
public:
    ObjectBinaryFile() : m_pByteArray(nullptr) {}
    ObjectBinaryFile(const String& name, ObjectFields* fields, IByteArray* bytes);
    ~ObjectBinaryFile() override;

    IByteArray* m_pByteArray;  // one reference held
};

// A data object; its properties are the fields of its own class.
class LARKOBJ_API ObjectDataObject : public ObjectItem {
    LARK_DECLARE_CLASS(ObjectDataObject)
public:
    ObjectDataObject() : m_pObject(nullptr) {}
    explicit ObjectDataObject(Object* object);
    ~ObjectDataObject() override;

    String toString() const override;
    bool hasProperties() override { return true; }
    SmartObject<VectorObject> getProperties() override;

    String m_name;
    Object* m_pObject;  // one reference held
};

// The base of the binary-format objects: a list node bound to a name and to
// the byte array holding the file. The children are released before the
// bytes they may point into.
class LARKOBJ_API ObjectByteArray : public ObjectVector {
    LARK_DECLARE_CLASS(ObjectByteArray)
public:
    ObjectByteArray() : m_pByteArray(nullptr) {}
    ~ObjectByteArray() override;

    using ObjectVector::init;
    void init(const String& name, IByteArray* bytes);
    // Reopens a mapped file for writing, then lets the format take its
    // pointers again; other byte arrays are left alone.
    void setWritable(bool writable);
    // A format that caches pointers into the bytes takes them again here.
    virtual void updateBase() {}

    IByteArray* m_pByteArray;  // one reference held, null until init
};

// Registers ObjectByteArray, ObjectProperties and ObjectDataObject.
LARKOBJ_API void registerObjectPropertiesClasses();
