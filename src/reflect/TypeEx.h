// Extended types: bit fields, C++ templates, references and interfaces,
// octal numbers, file times and picture fields.
#pragma once

#include "reflect/Type.h"
#include "util/ObjectGroup.h"

class Enum;
class VectorObject;

// One bit field of a flags type: a name and a width, and optionally an
// enumeration naming its values. Not a type itself.
class LARKOBJ_API TypeBitfield : public DataObject {
    LARK_DECLARE_DATA_OBJECT(TypeBitfield)
public:
    // A loaded enumeration that is no enumeration is refused.
    void serialize(Archive& ar) override;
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
    // A loaded flags type or bit field of another kind is refused.
    void serialize(Archive& ar) override;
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

// A C++ template instance: m_name with its parameter types.
class LARKOBJ_API TypeTemplate : public TypeBinary {
    LARK_DECLARE_DATA_OBJECT(TypeTemplate)
public:
    TypeTemplate();
    ~TypeTemplate() override;
    static String s_name;
    static ITypeMethods* methods() { return nullptr; }
    // "name<p1, p2>".
    String toString() const override;
    ObjectGroup m_params;  // parameter types
};

// A C++ reference to the base type.
class LARKOBJ_API TypeCppReference : public TypeIndirect {
    LARK_DECLARE_CLASS(TypeCppReference)
public:
    TypeCppReference();
    static String s_name;
    String toString() const override { return baseText() + "&"; }
};

// A C++ interface pointer, named by m_name.
class LARKOBJ_API TypeCppInterface : public TypeInterface {
    LARK_DECLARE_CLASS(TypeCppInterface)
public:
    TypeCppInterface();
    static String s_name;
    String toString() const override { return m_name + "*"; }
};

// A number written as n ASCII octal digits (archive headers). Like the
// FILETIME type below it has a class of its own, so that values can tell
// it from its base, but the class is not entered in the registry.
class LARKOBJ_API TypeAsciiOctal : public TypeArray {
    LARK_DECLARE_CLASS(TypeAsciiOctal)
public:
    TypeAsciiOctal();
    explicit TypeAsciiOctal(int32_t length);
    static String s_name;
};

// A 64-bit count of 100-nanosecond intervals since 1601-01-01.
class LARKOBJ_API TypeWinNTFiletime : public TypeLong {
    LARK_DECLARE_CLASS(TypeWinNTFiletime)
public:
    TypeWinNTFiletime();
    static String s_name;
    static ITypeMethods* methods() { return TypeLong::methods(); }
    String toString() const override { return m_name; }
};

// A picture field; the picture text is kept for the declaring code.
class LARKOBJ_API TypePIC : public TypeArray {
    LARK_DECLARE_DATA_OBJECT(TypePIC)
public:
    TypePIC();
    ~TypePIC() override;
    static String s_name;
    // A leading 'S' makes the field signed; the size is the mask's length
    // (that 'S' counted) for a repeat of 1, else the repeat.
    void init(const String& mask, int16_t repeat, uint8_t binary);

    String m_mask;
    int16_t m_repeat;
    bool m_signed;
    bool m_binary;
};

// Registers TypeFlags and TypeBitfield with their field tables; the exit
// list detaches and releases the tables.
LARKOBJ_API void registerTypeExClasses();
// Attaches the two tables ahead of the registration: the reflection core's
// own tables describe their flags with bit fields.
LARKOBJ_API void buildTypeExTables();
LARKOBJ_API void deregisterTypeExClasses();
