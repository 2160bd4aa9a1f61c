// Variable-size types: fields whose length is worked out from the bytes a
// record is bound to (terminated strings, counted arrays, alignment filler,
// tagged unions). Each starts with size -1.
#pragma once

#include "reflect/Type.h"

class HashTable;

// The common base; the size rules test for the classes below.
class LARKOBJ_API TypeVarSize : public TypeArray {
    LARK_DECLARE_CLASS(TypeVarSize)
public:
    TypeVarSize();
};

// Filler bytes up to the next multiple of m_padding.
class LARKOBJ_API TypePadding : public TypeVarSize {
    LARK_DECLARE_DATA_OBJECT(TypePadding)
public:
    TypePadding();
    static String s_name;
    int32_t m_padding;
};

// An array whose element count stands in an earlier field of the record.
class LARKOBJ_API TypeVarArray : public TypeVarSize {
    LARK_DECLARE_DATA_OBJECT(TypeVarArray)
public:
    // How the count field's value gives the element count.
    enum SizeOperation : int16_t {
        value = 0,
        valueMinusOne = 1,
        valueMinusTwo = 2,
        valuePlusOne = 3,
        valuePlusTwo = 4,
        valueBitCount = 5,
        valueMinusLastOffset = 6,
    };

    TypeVarArray();
    static String s_name;
    // The element count for the count field's value; lastOffset is the
    // offset of the record's last field (operation 6).
    int32_t applySizeOperation(int32_t count, int32_t lastOffset) const;

    int16_t m_sizeIndex;  // index of the count field in the record
    int16_t m_op;         // SizeOperation
};

class LARKOBJ_API TypeVarString : public TypeVarArray {
    LARK_DECLARE_CLASS(TypeVarString)
public:
    TypeVarString();
    static String s_name;
};

// 8-bit text up to and including a zero byte.
class LARKOBJ_API TypeCString : public TypeVarSize {
    LARK_DECLARE_CLASS(TypeCString)
public:
    TypeCString();
    static String s_name;
};

// 16-bit text up to and including a zero unit.
class LARKOBJ_API TypeWString : public TypeVarSize {
    LARK_DECLARE_CLASS(TypeWString)
public:
    TypeWString();
    static String s_name;
};

// Members are the fields of m_def, all starting at the union's start; a
// selector value picks one.
class LARKOBJ_API TypeUnion : public TypeRecord {
    LARK_DECLARE_DATA_OBJECT(TypeUnion)
public:
    TypeUnion();
    ~TypeUnion() override;
    static String s_name;

    // The member's field index for a selector value: the mapped member,
    // else the default member (-1 when there is none).
    int32_t getUnionIndex(int32_t selector) const;
    // Maps a selector value to a member's field index.
    void addSelectorValue(int32_t selector, int32_t fieldIndex);

    int32_t m_selectorIndex;     // -1: the selector is the union's own first item
    TypeBase* m_selectorType;    // one reference held
    HashTable* m_selectorValues; // selector value to field index + 1; owned
    int32_t m_defaultIndex;      // default member's field index + 1
    // Bits of the selector value that choose the member; 0 keeps them all
    // (a flag bit or a tag word inside a wider selector).
    int32_t m_selectorMask;
};

LARKOBJ_API void registerTypeVarClasses();
LARKOBJ_API void deregisterTypeVarClasses();
