// Extended types: an integer cut into named bit fields.
#pragma once

#include "reflect/Type.h"

class Enum;
class VectorObject;

// One bit field of a flags type: a name and a width, and optionally an
// enumeration naming its values. Not a type itself.
class LARKOBJ_API TypeBitfield : public DataObject {
    LARK_DECLARE_DATA_OBJECT(TypeBitfield)
public:
    TypeBitfield();
    ~TypeBitfield() override;

    // "name:bits".
    String toString() const override;
    void setBitCount(int32_t n);
    // The field's value in an integer whose bits from start on hold it.
    int32_t getValue(int32_t value, int32_t start) const { return (value >> start) & static_cast<int32_t>(m_mask); }

    String m_bitfieldName;
    int32_t m_bitCount;
    Enum* m_enum;  // not owned: enumerations live in their namespace
    uint32_t m_mask;
};

// An integer of a basic type whose bits, from bit 0 up, are cut into the
// bit fields in declaration order.
class LARKOBJ_API TypeFlags : public TypeNumber {
    LARK_DECLARE_DATA_OBJECT(TypeFlags)
public:
    TypeFlags();
    ~TypeFlags() override;
    static String s_name;

    // The text of the flags type.
    String toString() const override;
    // Takes the size and method set of the shared basic type of that name.
    void setType(const String& basicTypeName);
    // Appends a bit field of that many bits (the vector holds it).
    TypeBitfield* addBitfield(const String& name, int32_t bitCount);
    TypeBitfield* addBitfieldEnum(const String& name, int32_t bitCount, Enum* e);

    TypeBase* m_flagsType;          // one reference held
    VectorObject* m_flagsFields;    // of TypeBitfield; owned, made with the first bit field
};

// Registers TypeFlags and TypeBitfield with their field tables; the exit
// list detaches and releases the tables.
LARKOBJ_API void registerTypeExClasses();
// Attaches the two tables ahead of the registration: the reflection core's
// own tables describe their flags with bit fields.
LARKOBJ_API void buildTypeExTables();
LARKOBJ_API void deregisterTypeExClasses();
