// Record views: a typed value positioned on one field of a record after
// another, producing the property objects that viewers show. FixedObject
// serves records whose fields sit at fixed offsets (data objects, fixed
// file records); VariableObject works the offsets out from the bytes.
// Views are plain stack objects; the field table, the record bytes and the
// types must outlive them.
#pragma once

#include "reflect/DataValue.h"

class Archive;
class DataObject;
class ObjectFields;
class VectorObject;

class LARKOBJ_API BaseObject : public DataValue {
public:
    BaseObject() : m_nField(-1), m_pFields(nullptr), m_pData(nullptr) {}
    BaseObject(ObjectFields* fields, const void* data)
        : m_nField(-1), m_pFields(fields), m_pData(static_cast<const uint8_t*>(data)) {}

    // The property object of the current field: the names of an enum
    // attached to the field, else the value's own property object.
    SmartObject<Object> getProp() const;

    int32_t m_nField;          // current field, -1 for none
    ObjectFields* m_pFields;   // not owned
    const uint8_t* m_pData;    // start of the record; not owned
};

class LARKOBJ_API FixedObject : public BaseObject {
public:
    FixedObject() {}
    FixedObject(ObjectFields* fields, const void* data) : BaseObject(fields, data) {}
    // A view over an object by its class's own field table.
    explicit FixedObject(Object* object);
    FixedObject(DataObject* object, int i);
    FixedObject(DataObject* object, const String& name);

    void initField(int i);
    // An unknown name changes nothing.
    void initField(const String& name);

    // Gives every field its constructed value.
    void construct();
    // Archives the fields marked serializable.
    void serialize(Archive& ar);

    void appendProperties(VectorObject* list);
    SmartObject<Object> getProperties();
};
