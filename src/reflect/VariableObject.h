// The layout of a record whose field sizes depend on its own bytes
// (terminated strings, counted arrays, unions, padding, nested variable
// records): every field's offset and the record's size, worked out from the
// data, and the listing of its fields. Over outside bytes no read passes
// their end.
#pragma once

#include <cstdint>
#include <vector>

#include "reflect/FixedObject.h"

class ObjectFields;
class TypeBase;
class TypeUnion;
class TypeVarArray;

class LARKOBJ_API VariableObject : public BaseObject {
public:
    // A record in this process's memory; padding aligns to addresses.
    VariableObject(ObjectFields* fields, const void* data);
    // The record at data, inside the byte array [base, base + length):
    // padding aligns relative to base and no read passes its end.
    VariableObject(ObjectFields* fields, const void* data, const void* base, int64_t length);

    // Entry i is the offset of field i; the last entry is the record's size.
    void calculateOffsets();
    int32_t getSize();
    // -1 when the field index is out of range.
    int32_t getOffset(int field);

    void initField(int i);
    // An unknown name leaves the view without a current type.
    void initField(const String& name);
    // Size of the current field, recorded as the step to the next field.
    int32_t getFieldSize();
    void initFieldSize(int32_t size);

    int32_t getArrayCount(const TypeVarArray* type);
    int32_t getArraySize(const TypeVarArray* type, const uint8_t* address);
    TypeBase* getUnionType(const TypeUnion* type, const uint8_t* address);
    int32_t getUnionSize(const TypeUnion* type, const uint8_t* address);
    // Size of a value of the type at the address, -1 when it cannot be known.
    int32_t getSize(TypeBase* type, const uint8_t* address);

    SmartObject<Object> getFieldProp();
    using BaseObject::getProp;
    SmartObject<Object> getProp(int i);
    void appendProperties(VectorObject* list);
    SmartObject<Object> getProperties();

private:
    // The integer value of a field type at an address, when its bytes are there.
    bool readInt(TypeBase* type, const uint8_t* address, int32_t& value) const;
    VariableObject nested(ObjectFields* fields, const uint8_t* data) const;
    int32_t currentOffset() const;
    SmartObject<Object> arrayProp(const TypeVarArray* type);
    SmartObject<Object> recordElementsProp(const TypeVarArray* type, int32_t count);
    SmartObject<Object> variableElementsProp(const TypeVarArray* type, int32_t count);
    SmartObject<Object> rangeProp(int32_t size);
    SmartObject<Object> unionProp(const TypeUnion* type);

    int m_nDepth;  // nesting of records within records
    std::vector<int32_t> m_offsets;
};
