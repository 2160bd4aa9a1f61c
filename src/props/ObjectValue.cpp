/*
 * Turns leaf values into display text and tells the reflection layer which members each leaf class
 * adds. The getFields functions only fill tables; comparing, copying and archiving then run field
 * by field in DataObject. Named properties build their text through propText, while byte runs go
 * through ObjectBinary::format, which the capped toString wraps. Leaves that point at raw memory
 * only borrow it, so those bytes must outlive the leaf; the date leaf holds a counted reference
 * instead.
 */
#include "props/ObjectValue.h"

#include <cinttypes>

#include "core/Module.h"
#include "lang/Character.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "util/Date.h"

LARK_IMPLEMENT_CLASS(ObjectValue, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ObjectString, ObjectValue)
LARK_IMPLEMENT_CLASS(ObjectStringLiteral, ObjectString)
LARK_IMPLEMENT_DATA_OBJECT(ObjectReference, ObjectValue)
LARK_IMPLEMENT_DATA_OBJECT(ObjectBinary, ObjectValue)
LARK_IMPLEMENT_DATA_OBJECT(ObjectBinaryWithOffset, ObjectBinary)
LARK_IMPLEMENT_DATA_OBJECT(ObjectProp, ObjectValue)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropString, ObjectProp)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropDword, ObjectProp)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropInt, ObjectProp)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropLong, ObjectProp)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropFloat, ObjectProp)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropDouble, ObjectProp)
LARK_IMPLEMENT_DATA_OBJECT(ObjectPropDate, ObjectProp)

namespace {

// The widest hex dump a single leaf shows; longer blocks belong in a
// byte-range node whose lines are made on demand.
constexpr int32_t kMaxBinaryLine = 32;
// Offsets shorter than this many digits are padded with zeros.
constexpr int kOffsetDigits = 4;

// "name = " followed by the value's text.
String propText(const String& name, const String& value) {
    StringBuffer text(128);
    text.append(name).append(" = ").append(value);
    return text.toString();
}

}  // namespace

// ---------------------------------------------------------------------------
// Field tables

void ObjectString::getFields(ObjectFields* table) {
    FieldTable<ObjectString>(table).addString("m_string", &ObjectString::m_string);
}

void ObjectReference::getFields(ObjectFields* table) {
    FieldTable<ObjectReference>(table).addPointer("m_p", "void", 1, &ObjectReference::m_p);
}

void ObjectBinary::getFields(ObjectFields* table) {
    FieldTable<ObjectBinary>(table)
        .addInteger("m_size", &ObjectBinary::m_size)
        .addPointer("m_p", "byte", 1, &ObjectBinary::m_p);
}

// Only the added offset is listed; size and pointer come from ObjectBinary's own table, which the
// class-chain walk reaches next.
void ObjectBinaryWithOffset::getFields(ObjectFields* table) {
    FieldTable<ObjectBinaryWithOffset>(table).addInteger("m_offset", &ObjectBinaryWithOffset::m_offset);
}

// The name is declared once here. Derived properties list just their m_value, and the walk along
// the class chain adds the name after it.
void ObjectProp::getFields(ObjectFields* table) {
    FieldTable<ObjectProp>(table).addString("m_name", &ObjectProp::m_name);
}

void ObjectPropString::getFields(ObjectFields* table) {
    FieldTable<ObjectPropString>(table).addString("m_value", &ObjectPropString::m_value);
}

void ObjectPropDword::getFields(ObjectFields* table) {
    FieldTable<ObjectPropDword>(table).addDword("m_value", &ObjectPropDword::m_value);
}

void ObjectPropInt::getFields(ObjectFields* table) {
    FieldTable<ObjectPropInt>(table).addInteger("m_value", &ObjectPropInt::m_value);
}

void ObjectPropLong::getFields(ObjectFields* table) {
    FieldTable<ObjectPropLong>(table).addLong("m_value", &ObjectPropLong::m_value);
}

void ObjectPropFloat::getFields(ObjectFields* table) {
    FieldTable<ObjectPropFloat>(table).addFloat("m_value", &ObjectPropFloat::m_value);
}

void ObjectPropDouble::getFields(ObjectFields* table) {
    FieldTable<ObjectPropDouble>(table).addDouble("m_value", &ObjectPropDouble::m_value);
}

void ObjectPropDate::getFields(ObjectFields* table) {
    FieldTable<ObjectPropDate>(table).addDate("m_value", &ObjectPropDate::m_value);
}

// ---------------------------------------------------------------------------
// Texts

String ObjectStringLiteral::toString() const {
    StringBuffer text(128);
    text.append('"');
    const char* p = m_string.data();
    // The loop goes by length, so no character ends it early. A three-character text of a, tab, b
    // comes out as "a\tb" with its quotes, six characters.
    for (int i = 0, n = m_string.length(); i < n; i++) {
        switch (p[i]) {
        case '\r': text.append("\\r"); break;
        case '\n': text.append("\\n"); break;
        case '\t': text.append("\\t"); break;
        default: text.append(p[i]); break;
        }
    }
    text.append('"');
    return text.toString();
}

// A 64-bit address is written whole; below 2^32 it keeps the 8 digits.
String ObjectReference::toString(const void* p) {
    // Prefix, at most 16 digits and the terminator take 19 characters, so 24 are enough. The
    // address 0x1234 is shown as 0x00001234.
    char text[24];
    int n = formatC(text, sizeof text, "0x%08" PRIXPTR, reinterpret_cast<uintptr_t>(p));
    return String(text, n);
}

String ObjectReference::toString() const { return toString(m_p); }

// The size is not capped here; the static toString limits it first. With offset 16 and the bytes
// 41 00 the line reads 0x0010, two spaces, 41 00, two spaces, then A and a dot.
void ObjectBinary::format(StringBuffer& buffer, const uint8_t* p, int32_t offset, int32_t size) {
    if (!p) size = 0;  // a leaf over no bytes shows none rather than fault
    if (offset != -1) {
        // Taken as unsigned, so a negative offset other than -1 shows as eight digits. Padding
        // only lengthens: 10 becomes 0010, while 12345 stays whole.
        String digits = Integer::toHexString(static_cast<uint32_t>(offset));
        buffer.append("0x");
        for (int i = digits.length(); i < kOffsetDigits; i++) buffer.append('0');
        buffer.append(digits).append("  ");
    }
    char hex[4];
    for (int32_t i = 0; i < size; i++) {
        formatC(hex, sizeof hex, "%02x ", p[i]);
        buffer.append(hex);
    }
    buffer.append(' ');
    for (int32_t i = 0; i < size; i++) {
        char c = static_cast<char>(p[i]);
        buffer.append(AsciiChar::isPrintable(c) ? c : '.');
    }
}

String ObjectBinary::toString(const uint8_t* p, int32_t offset, int32_t size) {
    StringBuffer text(128);
    // Cuts the shown bytes, not the leaf: a block of 100 bytes shows its first 32 while m_size
    // stays 100.
    format(text, p, offset, size < kMaxBinaryLine ? size : kMaxBinaryLine);
    return text.toString();
}

String ObjectBinary::toString() const { return toString(m_p, -1, m_size); }

// The constructor already added the offset to m_p, so here m_offset is just the label and must not
// be added again.
String ObjectBinaryWithOffset::toString() const { return ObjectBinary::toString(m_p, m_offset, m_size); }

String ObjectPropString::toString() const { return propText(m_name, m_value); }

String ObjectPropDword::toString() const { return propText(m_name, "0x" + Integer::toHexString(m_value)); }

String ObjectPropInt::toString() const { return propText(m_name, Integer::toString(m_value)); }

String ObjectPropLong::toString() const { return propText(m_name, Long::toString(m_value)); }

String ObjectPropFloat::toString() const { return propText(m_name, Float::toString(m_value)); }

String ObjectPropDouble::toString() const { return propText(m_name, Double::toString(m_value)); }

// ---------------------------------------------------------------------------
// Dates

ObjectPropDate::ObjectPropDate(const String& name, Date* value) : ObjectProp(name), m_value(value) {
    // Taken here to pair with the destructor's Release. Code that replaces m_value directly must
    // keep that balance, as holdReference does.
    if (m_value) m_value->AddRef();
}

ObjectPropDate::~ObjectPropDate() {
    if (m_value) m_value->Release();
}

// Without a date the text is the name and the equals sign with nothing after it.
String ObjectPropDate::toString() const { return propText(m_name, m_value ? m_value->toString() : String()); }
