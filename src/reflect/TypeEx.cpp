/*
 * Describes values that need more than a basic type: integers split into named bit fields, C++
 * templates, references and interfaces, and fixed-length character data in file records. A flags
 * type borrows size and method set from a basic type and holds its bit fields in a vector, while
 * the array-like types set element type, length and byte size together. Loading restores the
 * fields first and then checks the pointers that came in. Registering the classes, building the
 * flags tables and deregistering are separate calls for the module's start and end.
 */
#include "reflect/TypeEx.h"

#include "archive/Archive.h"
#include "archive/LoadedKinds.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "lang/StringBuffer.h"
#include "util/Vector.h"

// ---------------------------------------------------------------------------
// TypeBitfield

LARK_IMPLEMENT_DATA_OBJECT(TypeBitfield, DataObject)

TypeBitfield::TypeBitfield() : m_bitCount(0), m_enum(nullptr), m_mask(0) {}
// m_enum is not released here because the field never took a reference; the enum has to outlive
// the bit field.
TypeBitfield::~TypeBitfield() {}

// The mask is transient since it is derived from the bit count, and the enum is marked weak to
// match the missing release in the destructor.
void TypeBitfield::getFields(ObjectFields* table) {
    FieldTable<TypeBitfield>(table)
        .addString("m_bitfieldName", &TypeBitfield::m_bitfieldName)
        .addInteger("m_bitCount", &TypeBitfield::m_bitCount)
        .addObject("m_enum", "Enum", &TypeBitfield::m_enum).setWeakReference()
        .addDword("m_mask", &TypeBitfield::m_mask).setTransient();
}

void TypeBitfield::serialize(Archive& ar) {
    DataObject::serialize(ar);
    if (!ar.IsLoading()) return;
    refuseDropped(ar, keepWeak(m_enum));
}

String TypeBitfield::toString() const { return m_bitfieldName + ":" + String::valueOf(m_bitCount); }

// Keeps the mask in step with the count, so change the count through here. The mask covers the low
// n bits: 5 gives 0x1F. Counts of 32 and above are handled apart because shifting a 32-bit value
// that far is undefined in C++; zero or less gives an empty mask.
void TypeBitfield::setBitCount(int32_t n) {
    m_bitCount = n;
    m_mask = n >= 32 ? 0xFFFFFFFFu : (n <= 0 ? 0 : (1u << n) - 1);
}

// ---------------------------------------------------------------------------
// TypeFlags

LARK_IMPLEMENT_DATA_OBJECT(TypeFlags, TypeNumber)
String TypeFlags::s_name("flags");

TypeFlags::TypeFlags() : m_flagsType(nullptr), m_flagsFields(nullptr) { m_name = s_name; }

TypeFlags::~TypeFlags() {
    if (m_flagsFields) m_flagsFields->Release();
    if (m_flagsType) m_flagsType->Release();
}

void TypeFlags::getFields(ObjectFields* table) {
    FieldTable<TypeFlags>(table)
        .addObject("m_flagsType", "TypeBase", &TypeFlags::m_flagsType)
        .addVector("m_flagsFields", "TypeBitfield", &TypeFlags::m_flagsFields);
}

// The checks are joined with &=, which does not short-circuit, so each pointer is examined even
// after an earlier one failed, and the archive is told once at the end.
void TypeFlags::serialize(Archive& ar) {
    TypeNumber::serialize(ar);
    if (!ar.IsLoading()) return;
    bool kept = keepOwned(m_flagsType);
    // A flags type over itself would print itself for ever.
    kept &= keepNoLoopTo(this, m_flagsType, [](const TypeBase* type) -> const TypeBase* {
        // The walk goes on only through nested flags types; any other kind returns null and ends
        // the chain.
        const TypeFlags* flags = asKind<TypeFlags>(type);
        return flags ? flags->m_flagsType : nullptr;
    });
    kept &= keepElements(m_flagsFields, {&TypeBitfield::s_class});
    refuseDropped(ar, kept);
}

String TypeFlags::toString() const { return m_flagsType ? m_flagsType->toString() : String(); }

// A name that no basic type has leaves the flags without a type, size or
// method set: no value of it can be read.
void TypeFlags::setType(const String& basicTypeName) {
    // The reference must be replaced first, as the method set and size below are read from the new
    // type.
    holdReference(m_flagsType, TypeBase::getBasicType(basicTypeName).get());
    setMethods(m_flagsType ? m_flagsType->m_methods : nullptr);
    m_size = m_flagsType ? m_flagsType->m_size : 0;
}

// The vector is made on the first call, so it stays null for flags without fields. The creating
// reference is given up after the add, which leaves the returned pointer borrowed: callers must
// not release it.
TypeBitfield* TypeFlags::addBitfield(const String& name, int32_t bitCount) {
    TypeBitfield* field = new TypeBitfield;
    field->m_bitfieldName = name;
    field->setBitCount(bitCount);
    if (!m_flagsFields) m_flagsFields = new VectorObject;
    m_flagsFields->add(field);
    field->Release();
    return field;
}

// The enum is stored as a bare pointer, with no reference taken.
TypeBitfield* TypeFlags::addBitfieldEnum(const String& name, int32_t bitCount, Enum* e) {
    TypeBitfield* field = addBitfield(name, bitCount);
    field->m_enum = e;
    return field;
}

// ---------------------------------------------------------------------------
// C++ types

LARK_IMPLEMENT_DATA_OBJECT(TypeTemplate, TypeBinary)
String TypeTemplate::s_name("Template");

TypeTemplate::TypeTemplate() {
    m_name = s_name;
    setMethods(nullptr);
}
TypeTemplate::~TypeTemplate() { m_params.clear(); }

void TypeTemplate::getFields(ObjectFields* table) {
    FieldTable<TypeTemplate>(table).addObject("m_params", "Object", &TypeTemplate::m_params);
}

// Gives "Template<A, B>" for two parameters and "Template<>" for none. A null parameter prints
// nothing but keeps its separator, so positions still show.
String TypeTemplate::toString() const {
    StringBuffer text;
    text.append(m_name).append("<");
    for (int i = 0; i < m_params.size(); ++i) {
        if (i > 0) text.append(", ");
        if (Object* param = m_params.get(i)) text.append(param->toString());
    }
    text.append(">");
    return text.toString();
}

LARK_IMPLEMENT_CLASS(TypeCppReference, TypeIndirect)
String TypeCppReference::s_name("CppRef");
TypeCppReference::TypeCppReference() {
    m_name = s_name;
    m_size = 4;
}

LARK_IMPLEMENT_CLASS(TypeCppInterface, TypeInterface)
String TypeCppInterface::s_name("CppInf");
TypeCppInterface::TypeCppInterface() { m_name = s_name; }

// ---------------------------------------------------------------------------
// Numbers and texts in file records

LARK_IMPLEMENT_CLASS(TypeAsciiOctal, TypeArray)
String TypeAsciiOctal::s_name("AsciiOctal");

TypeAsciiOctal::TypeAsciiOctal() {
    m_name = s_name;
    setBaseType(TypeBase::getBasicType(TypeAsciiChar::s_name).get());
}

// One byte per character, so a length of 8 sets both the byte size and the element count to 8.
TypeAsciiOctal::TypeAsciiOctal(int32_t length) : TypeAsciiOctal() {
    m_size = static_cast<uint32_t>(length);
    m_arraySize = length;
}

LARK_IMPLEMENT_CLASS(TypeWinNTFiletime, TypeLong)
String TypeWinNTFiletime::s_name("WinNTFiletime");
TypeWinNTFiletime::TypeWinNTFiletime() { m_name = s_name; }

LARK_IMPLEMENT_DATA_OBJECT(TypePIC, TypeArray)
String TypePIC::s_name("PIC");

TypePIC::TypePIC() : m_repeat(1), m_signed(false), m_binary(false) {
    m_name = s_name;
    setBaseType(TypeBase::getBasicType(TypeAsciiChar::s_name).get());
}
TypePIC::~TypePIC() {}

void TypePIC::getFields(ObjectFields* table) {
    FieldTable<TypePIC>(table)
        .addString("m_mask", &TypePIC::m_mask)
        .addShort("m_repeat", &TypePIC::m_repeat)
        .addBoolean("m_signed", &TypePIC::m_signed)
        .addBoolean("m_binary", &TypePIC::m_binary);
}

// A leading S is taken off the stored mask and recorded as the sign flag; the empty test comes
// first so that charAt has a character to read. With a repeat of 1 the mask text gives the length,
// so "XXX" takes 3 bytes; otherwise the repeat does, so "X" repeated 10 times takes 10. Binary
// data replaces the constructor's character element with a byte.
void TypePIC::init(const String& mask, int16_t repeat, uint8_t binary) {
    if (!mask.isEmpty() && mask.charAt(0) == 'S') {
        m_signed = true;
        m_mask = mask.substring(1, mask.length());
    } else {
        m_mask = mask;
    }
    m_repeat = repeat;
    m_binary = binary != 0;
    setBaseType(TypeBase::getBasicType(m_binary ? TypeByte::s_name : TypeAsciiChar::s_name).get());
    m_arraySize = repeat == 1 ? mask.length() : repeat;
    m_size = static_cast<uint32_t>(m_arraySize);
}

// ---------------------------------------------------------------------------
// Registration

void registerTypeExClasses() {
    TypeTemplate::registerDataObject();
    TypeFlags::registerDataObject();
    TypeBitfield::registerDataObject();
    TypeCppInterface::registerClass();
    TypeCppReference::registerClass();
    TypeArray::registerDataObject();
    TypePIC::registerDataObject();
    TypeLong::registerDataObject();
}

void buildTypeExTables() {
    buildClassFields(TypeFlags::s_class, TypeFlags::s_fields, sizeof(TypeFlags), &TypeFlags::getFields);
    buildClassFields(TypeBitfield::s_class, TypeBitfield::s_fields, sizeof(TypeBitfield), &TypeBitfield::getFields);
}

// Must name the same eight classes as registerTypeExClasses. The two C++ types were entered with
// registerClass and so leave through the runtime instead of deregisterDataObject.
void deregisterTypeExClasses() {
    TypeLong::deregisterDataObject();
    TypeArray::deregisterDataObject();
    TypePIC::deregisterDataObject();
    globalRuntime()->deregisterClass(&TypeCppInterface::s_class);
    globalRuntime()->deregisterClass(&TypeCppReference::s_class);
    TypeFlags::deregisterDataObject();
    TypeBitfield::deregisterDataObject();
    TypeTemplate::deregisterDataObject();
}
