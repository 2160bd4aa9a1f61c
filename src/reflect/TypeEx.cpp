#include "reflect/TypeEx.h"

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

// ---------------------------------------------------------------------------
// TypeBitfield

LARK_IMPLEMENT_DATA_OBJECT(TypeBitfield, DataObject)

TypeBitfield::TypeBitfield() : m_bitCount(0), m_enum(nullptr), m_mask(0) {}
TypeBitfield::~TypeBitfield() {}

void TypeBitfield::getFields(ObjectFields* table) {
    FieldTable<TypeBitfield>(table)
        .addString("m_bitfieldName", &TypeBitfield::m_bitfieldName)
        .addInteger("m_bitCount", &TypeBitfield::m_bitCount)
        .addObject("m_enum", "Enum", &TypeBitfield::m_enum).setWeakReference()
        .addDword("m_mask", &TypeBitfield::m_mask).setTransient();
}

String TypeBitfield::toString() const { return m_bitfieldName + ":" + String::valueOf(m_bitCount); }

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

String TypeFlags::toString() const { return m_flagsType ? m_flagsType->toString() : String(); }

// A name that no basic type has leaves the flags without a type, size or
// method set: no value of it can be read.
void TypeFlags::setType(const String& basicTypeName) {
    holdReference(m_flagsType, TypeBase::getBasicType(basicTypeName).get());
    setMethods(m_flagsType ? m_flagsType->m_methods : nullptr);
    m_size = m_flagsType ? m_flagsType->m_size : 0;
}

TypeBitfield* TypeFlags::addBitfield(const String& name, int32_t bitCount) {
    TypeBitfield* field = new TypeBitfield;
    field->m_bitfieldName = name;
    field->setBitCount(bitCount);
    if (!m_flagsFields) m_flagsFields = new VectorObject;
    m_flagsFields->add(field);
    field->Release();
    return field;
}

TypeBitfield* TypeFlags::addBitfieldEnum(const String& name, int32_t bitCount, Enum* e) {
    TypeBitfield* field = addBitfield(name, bitCount);
    field->m_enum = e;
    return field;
}

// ---------------------------------------------------------------------------
// Registration

void registerTypeExClasses() {
    TypeFlags::registerDataObject();
    TypeBitfield::registerDataObject();
}

void buildTypeExTables() {
    buildClassFields(TypeFlags::s_class, TypeFlags::s_fields, sizeof(TypeFlags), &TypeFlags::getFields);
    buildClassFields(TypeBitfield::s_class, TypeBitfield::s_fields, sizeof(TypeBitfield), &TypeBitfield::getFields);
}

void deregisterTypeExClasses() {
    TypeFlags::deregisterDataObject();
    TypeBitfield::deregisterDataObject();
}
