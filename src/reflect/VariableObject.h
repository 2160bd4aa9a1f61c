// The layout of a record whose field sizes depend on its own bytes: every
// field's offset and the record's size, worked out from the data. Reads
// stay within the bytes the view is given.
#pragma once

#include <cstdint>
#include <vector>

#include "lang/String.h"

class ObjectFields;
class TypeBase;
class TypeUnion;
class TypeVarArray;

class LARKOBJ_API VariableObject {
public:
    // The record at data, inside the byte array [base, base + length):
    // padding aligns relative to base and no read passes its end.
    VariableObject(ObjectFields* fields, const uint8_t* data, const uint8_t* base, int64_t length);

    // Entry i is the offset of field i; the last entry is the record's size.
    void calculateOffsets();
    int32_t getSize();
    // -1 when the field index is out of range.
    int32_t getOffset(int field);

    int32_t getArrayCount(const TypeVarArray* type);
    int32_t getArraySize(const TypeVarArray* type, const uint8_t* address);
    TypeBase* getUnionType(const TypeUnion* type, const uint8_t* address);
    int32_t getUnionSize(const TypeUnion* type, const uint8_t* address);
    // Size of a value of the type at the address, -1 when it cannot be known.
    int32_t getSize(TypeBase* type, const uint8_t* address);

    uint8_t m_bSwap;

private:
    // Bytes left from the address to the end of the byte array (0 outside it).
    int64_t available(const uint8_t* address) const;
    // The integer value of a field type at an address, when its bytes are there.
    bool readInt(TypeBase* type, const uint8_t* address, int32_t& value) const;

    ObjectFields* m_pFields;   // not owned
    const uint8_t* m_pData;    // start of the record; not owned
    const uint8_t* m_pBase;    // start of the byte array
    const uint8_t* m_pEnd;     // end of the byte array
    int m_nDepth;              // nesting of records within records
    std::vector<int32_t> m_offsets;
};
