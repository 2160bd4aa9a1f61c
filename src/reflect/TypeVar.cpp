/*
 * Sets up the types whose values have no fixed size and does the two calculations the layout code
 * asks of them: the element count of a counted array and the member a union selector picks. The
 * constructors leave a type marked as variable in size; VariableObject later finds the length from
 * the bytes, calling applySizeOperation and getUnionIndex on the way. A union's addSelectorValue
 * and getUnionIndex share one table and must agree on its encoding.
 */
#include "reflect/TypeVar.h"

#include <climits>

#include "lang/Number.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "util/HashTable.h"

LARK_IMPLEMENT_CLASS(TypeVarSize, TypeArray)
TypeVarSize::TypeVarSize() { m_size = kVariableSize; }

LARK_IMPLEMENT_DATA_OBJECT(TypePadding, TypeVarSize)
String TypePadding::s_name("Padding");

TypePadding::TypePadding() : m_padding(0) {
    m_name = s_name;
    setBaseType(TypeBase::getBasicType(TypeByte::s_name).get());
    m_arraySize = -1;
}

void TypePadding::getFields(ObjectFields* table) {
    FieldTable<TypePadding>(table).addInteger("m_padding", &TypePadding::m_padding);
}

LARK_IMPLEMENT_DATA_OBJECT(TypeVarArray, TypeVarSize)
String TypeVarArray::s_name("VarArray");

// The initializer's value is the enumerator SizeOperation::value (0), so a new array takes its
// count unchanged from field 0. No element type is set here, and VariableObject gives the size as
// -1 while there is none.
TypeVarArray::TypeVarArray() : m_sizeIndex(0), m_op(value) { m_name = s_name; }

// The operation names go into the namespace of the table, where record
// declarations look their enumerations up.
void TypeVarArray::getFields(ObjectFields* table) {
    FieldTable<TypeVarArray>(table)
        .addShort("m_sizeIndex", &TypeVarArray::m_sizeIndex)
        .addShort("m_op", &TypeVarArray::m_op);
    if (!table->m_ns) return;
    // The namespace holds the enumeration from here on.
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String("SizeOperation");
    // A name's position becomes its number in the enumeration, so the order must follow
    // SizeOperation.
    static const char* const names[] = {"value", "valueMinusOne", "valueMinusTwo",
                                        "valuePlusOne", "valuePlusTwo", "valueBitCount"};
    for (int i = 0; i < 6; ++i) e->addValue(String(names[i]), i);
    table->m_ns->addEnum(e.get());
}

// Worked in 64 bits so that a count near the limits of its field cannot
// overflow; the result is clamped back to 32 bits.
int32_t TypeVarArray::applySizeOperation(int32_t count, int32_t lastOffset) const {
    int64_t n = count;
    switch (m_op) {
    case valueMinusOne: n -= 1; break;
    case valueMinusTwo: n -= 2; break;
    case valuePlusOne: n += 1; break;
    case valuePlusTwo: n += 2; break;
    // The mask keeps the shift within 0 to 31, where it is defined: a count of 4 gives 16, and so
    // does 36.
    case valueBitCount: return static_cast<int32_t>(1u << (count & 31));
    case valueMinusLastOffset: n -= lastOffset; break;
    default: break;
    }
    // INT32_MAX with valuePlusOne stays INT32_MAX. A count of 0 with valueMinusOne gives -1, so
    // callers must cope with negative counts.
    return saturateToInt(n);
}

LARK_IMPLEMENT_CLASS(TypeVarString, TypeVarArray)
String TypeVarString::s_name("VarString");

TypeVarString::TypeVarString() {
    m_name = s_name;
    setBaseType(TypeBase::getBasicType(TypeAsciiChar::s_name).get());
    m_arraySize = -1;
}

LARK_IMPLEMENT_CLASS(TypeCString, TypeVarSize)
String TypeCString::s_name("CString");

TypeCString::TypeCString() {
    m_name = s_name;
    setBaseType(TypeBase::getBasicType(TypeAsciiChar::s_name).get());
    m_arraySize = -1;
}

LARK_IMPLEMENT_CLASS(TypeWString, TypeVarSize)
String TypeWString::s_name("WString");

TypeWString::TypeWString() {
    m_name = s_name;
    setBaseType(TypeBase::getBasicType(TypeShort::s_name).get());
    m_arraySize = -1;
}

LARK_IMPLEMENT_DATA_OBJECT(TypeUnion, TypeRecord)
String TypeUnion::s_name("Union");

TypeUnion::TypeUnion()
    : m_selectorIndex(-1), m_selectorType(nullptr), m_selectorValues(new HashTable), m_defaultIndex(-1), m_selectorMask(0) {
    m_name = s_name;
    m_size = kVariableSize;
}

TypeUnion::~TypeUnion() {
    if (m_selectorType) m_selectorType->Release();
    if (m_selectorValues) m_selectorValues->Release();
}

void TypeUnion::getFields(ObjectFields* table) {
    FieldTable<TypeUnion>(table)
        .addInteger("m_selectorIndex", &TypeUnion::m_selectorIndex)
        .addObject("m_selectorType", "TypeBase", &TypeUnion::m_selectorType)
        .addObject("m_selectorValues", "HashTable", &TypeUnion::m_selectorValues)
        .addInteger("m_defaultIndex", &TypeUnion::m_defaultIndex);
}

// The table holds field index + 1 because a null result means that nothing is mapped: member 0 is
// stored as 1 and comes back as 0. The default uses the same shift, so 0 gives -1; the
// constructor's -1 gives -2, and callers must take any negative result as no member.
int32_t TypeUnion::getUnionIndex(int32_t selector) const {
    void* stored = nullptr;
    if (m_selectorMask != 0) selector &= m_selectorMask;
    if (m_selectorValues) stored = m_selectorValues->get(reinterpret_cast<void*>(static_cast<intptr_t>(selector)));
    if (stored) return static_cast<int32_t>(reinterpret_cast<intptr_t>(stored)) - 1;
    return m_defaultIndex - 1;
}

// The selector is stored as given, while getUnionIndex masks before it looks up. With a mask of
// 0xFF, a member must be mapped under 0x03, not 0x103.
void TypeUnion::addSelectorValue(int32_t selector, int32_t fieldIndex) {
    m_selectorValues->put(reinterpret_cast<void*>(static_cast<intptr_t>(selector)),
                          reinterpret_cast<void*>(static_cast<intptr_t>(fieldIndex + 1)));
}

void registerTypeVarClasses() {
    TypeVarSize::registerClass();
    TypePadding::registerDataObject();
    TypeVarArray::registerDataObject();
    TypeVarString::registerClass();
    TypeCString::registerClass();
    TypeWString::registerClass();
    TypeUnion::registerDataObject();
}

void deregisterTypeVarClasses() {
    TypeUnion::deregisterDataObject();
    TypeVarArray::deregisterDataObject();
    TypePadding::deregisterDataObject();
}
