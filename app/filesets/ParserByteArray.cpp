/*
 * Reads numbers, texts and records out of one block of bytes and hangs the results as nodes in a
 * property tree. Number reads take the position as it is, while texts, records and streams first
 * add the two origins to it through relativeOffset. The position moves after a read has succeeded,
 * so a read that throws leaves it in place. Record and binary nodes point into the bytes and
 * therefore take their own reference on the byte array. Until setByteArray or setBuffer has run,
 * the size is 0 and number reads throw.
 */
#include "filesets/ParserByteArray.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "io/ByteReader.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "reflect/DataObject.h"
#include "reflect/ObjectFields.h"
#include "reflect/VariableObject.h"

LARK_IMPLEMENT_CLASS(ParserBinary, CodeObject)
LARK_IMPLEMENT_CLASS(ParserByteArray, ParserBinary)
LARK_IMPLEMENT_DATA_OBJECT(ObjectStringMem, ObjectString)
LARK_IMPLEMENT_DATA_OBJECT(ObjectVectorMem, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectRecordMem, ObjectProperties)
LARK_IMPLEMENT_DATA_OBJECT(ObjectBinaryMem, ObjectBinaryVector)

namespace {

// The ceiling at which advance stops. The size is a 32-bit number too, so even the largest block
// has no byte left at this offset and a number read there throws.
const uint32_t kMaxPosition = UINT32_MAX;

// Appends the record's field nodes after the group's children.
int32_t appendFields(ObjectVector* group, ObjectFields* fields, const void* pointer, bool swap, const uint8_t* base,
                     int64_t length, bool bounded) {
    // The nodes gather in a vector of their own first: if reading a field throws, the group has
    // not received half a record.
    SmartObject<VectorObject> nodes = makeObject<VectorObject>();
    // The unbounded form passes no limits on, so its caller must make sure that the whole record
    // is readable at the pointer.
    int32_t size = bounded ? ObjectProperties::appendObjectFields(nodes, fields, pointer, swap, base, length)
                           : ObjectProperties::appendObjectFields(nodes, fields, pointer, swap);
    group->m_objects.addVector(nodes);
    return size;
}

}  // namespace

ParserByteArray::ParserByteArray()
    : m_pBytes(nullptr), m_pos(0), m_pBase(nullptr), m_origin(0), m_recordOrigin(0), m_size(0), m_swap(0) {}

ParserByteArray::~ParserByteArray() {
    if (m_pBytes) m_pBytes->Release();
}

void ParserByteArray::setByteArray(IByteArray* bytes) {
    // The new array is referenced before the old one is released. Setting the same array again
    // could otherwise free it in between.
    if (bytes) bytes->AddRef();
    if (m_pBytes) m_pBytes->Release();
    m_pBytes = bytes;
    int length = bytes ? bytes->getLength() : 0;
    m_pBase = bytes ? bytes->getData() : nullptr;
    // A negative length must not reach the unsigned size, where it would look like a huge block;
    // it counts as no bytes, as does a null data pointer.
    m_size = m_pBase && length > 0 ? static_cast<uint32_t>(length) : 0;
    // The position, both origins and the damage text belong to one block and start afresh. The
    // name and the byte order are not touched here.
    m_pos = m_origin = m_recordOrigin = 0;
    m_strDamage = String();
}

// No reference is held on a raw block, and nodes made from it hold none either, so the caller
// keeps the data alive as long as the parser or its nodes are in use.
void ParserByteArray::setBuffer(const uint8_t* data, uint32_t size) {
    if (m_pBytes) m_pBytes->Release();
    m_pBytes = nullptr;
    m_pBase = data;
    m_size = data ? size : 0;
    m_pos = m_origin = m_recordOrigin = 0;
    m_strDamage = String();
}

void ParserByteArray::noteDamage(const String& text) {
    if (m_strDamage.isEmpty()) m_strDamage = text;
}

// ----------------------------------------------------------------- places

void ParserByteArray::checkRange(uint64_t offset, uint64_t size) const {
    // Compares by subtraction because offset + size could wrap in 64 bits. With 100 bytes, 8 at
    // offset 96 fail since only 4 are left. The first test keeps the subtraction from going below
    // zero. A size of 0 passes even at offset 100, the very end.
    if (offset <= m_size && size <= m_size - offset) return;
    char text[128];
    // A long name is cut to fit the buffer, and the byte count after it may then be missing from
    // the message.
    std::snprintf(text, sizeof text, "Read of %" PRIu64 " bytes at offset %" PRIu64 " passes the end of %s (%u bytes)",
                  size, offset, m_name.isEmpty() ? "the data" : m_name.c_str(), m_size);
    throw new EOFException(String(text));
}

const uint8_t* ParserByteArray::absPtr(uint32_t offset) const {
    // An offset equal to the size still gives a pointer, one past the last byte: good as an end
    // mark, not for reading.
    return m_pBase && offset <= m_size ? m_pBase + offset : nullptr;
}

const uint8_t* ParserByteArray::ptr(uint32_t offset) const {
    // The sum is made in 64 bits, so large origins cannot wrap it round to a small offset that
    // would pass the test.
    uint64_t relative = relativeOffset(offset);
    return m_pBase && relative <= m_size ? m_pBase + relative : nullptr;
}

bool ParserByteArray::contains(const void* pointer) const {
    // One unsigned comparison covers both ends: a pointer below the base wraps to a huge distance.
    // The address just past the last byte is not contained.
    uintptr_t distance = reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(m_pBase);
    return m_pBase && distance < m_size;
}

void ParserByteArray::advance(uint64_t count) {
    uint64_t next = uint64_t(m_pos) + count;
    m_pos = next > kMaxPosition ? kMaxPosition : static_cast<uint32_t>(next);
}

// ---------------------------------------------------------------- numbers

uint64_t ParserByteArray::numberAt(uint64_t offset, int size, bool swap) const {
    // With swap set the bytes are taken as big-endian: 12 34 in hexadecimal reads as 0x1234, and
    // as 0x3412 without it.
    checkRange(offset, size);
    return ByteReader::decode(m_pBase + offset, size, swap ? ByteReader::bigEndian : ByteReader::littleEndian);
}

uint8_t ParserByteArray::byteAt(uint32_t offset) const { return static_cast<uint8_t>(numberAt(offset, 1, false)); }
uint16_t ParserByteArray::wordAt(uint32_t offset) const { return static_cast<uint16_t>(numberAt(offset, 2, m_swap)); }
uint32_t ParserByteArray::dwordAt(uint32_t offset) const { return static_cast<uint32_t>(numberAt(offset, 4, m_swap)); }
uint64_t ParserByteArray::qwordAt(uint32_t offset) const { return numberAt(offset, 8, false); }

uint8_t ParserByteArray::readByte() {
    uint8_t value = byteAt(m_pos);
    advance(1);
    return value;
}

uint16_t ParserByteArray::readWord() {
    uint16_t value = wordAt(m_pos);
    advance(2);
    return value;
}

uint32_t ParserByteArray::readDword() {
    uint32_t value = dwordAt(m_pos);
    advance(4);
    return value;
}

// The property is added after the read, so a read past the end leaves the group as it was. The two
// wider forms below work the same way.
uint8_t ParserByteArray::readByteProperty(ObjectVector* group, const String& name) {
    uint8_t value = readByte();
    group->addDwordProp(name, value);
    return value;
}

uint16_t ParserByteArray::readWordProperty(ObjectVector* group, const String& name) {
    uint16_t value = readWord();
    group->addDwordProp(name, value);
    return value;
}

uint32_t ParserByteArray::readDwordProperty(ObjectVector* group, const String& name) {
    uint32_t value = readDword();
    group->addDwordProp(name, value);
    return value;
}

// ------------------------------------------------------------------ texts

// A text without its terminator inside the bytes is a read past the end.
String ParserByteArray::readCString() {
    uint64_t start = relativeOffset(m_pos);
    // Confirms that the start lies within the bytes, which the pointer and the subtraction below
    // depend on.
    checkRange(start, 0);
    const uint8_t* first = m_pBase + start;
    const void* zero = std::memchr(first, 0, m_size - start);
    // Asks for one byte more than is left, so this call throws. With 10 bytes and a start of 6 it
    // asks for 5 where 4 remain. Below this line the terminator is known to exist.
    if (!zero) checkRange(start, m_size - start + 1);
    int length = static_cast<int>(static_cast<const uint8_t*>(zero) - first);
    // The terminator is passed over too: a text of 2 characters moves the position by 3.
    advance(uint64_t(length) + 1);
    return String(reinterpret_cast<const char*>(first), length);
}

String ParserByteArray::readFixedString(int length) {
    // A negative length counts as 0, giving an empty text and leaving the position alone.
    if (length < 0) length = 0;
    uint64_t start = relativeOffset(m_pos);
    checkRange(start, length);
    advance(length);
    // The start was computed before the position moved, so the text still comes from the old
    // place. No terminator is looked for.
    return String(reinterpret_cast<const char*>(m_pBase + start), length);
}

String ParserByteArray::readCStringProperty(ObjectVector* group, const String& name) {
    String text = readCString();
    group->addStringProp(name, text);
    return text;
}

String ParserByteArray::readFixedStringProperty(ObjectVector* group, const String& name, int length) {
    String text = readFixedString(length);
    group->addStringProp(name, text);
    return text;
}

// Java's modified UTF-8: a byte below 0x80 is a character; 110xxxxx
// 10yyyyyy and 1110xxxx 10yyyyyy 10zzzzzz carry 11 and 16 bits. A character
// past 0xFFFF is written as its two surrogates, three bytes each, so it
// decodes to the same two units that 16-bit text keeps it as. A form that
// is cut short by the count or by a byte that does not continue it, and a
// byte that starts no form, give one U+FFFD each, never nothing.
std::u16string ParserByteArray::decodeModifiedUtf8Text16(int count, const uint8_t* bytes) {
    std::u16string text;
    if (!bytes || count <= 0) return text;
    // A unit takes at least one byte, so the count is an upper bound for the units.
    text.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count;) {
        const uint8_t first = bytes[i];
        // The number of continuation bytes the lead byte calls for, or -1 for a byte that cannot
        // start a form.
        const int needed = first < 0x80 ? 0 : (first & 0xE0) == 0xC0 ? 1 : (first & 0xF0) == 0xE0 ? 2 : -1;
        int found = 0;
        while (found < needed && i + 1 + found < count && (bytes[i + 1 + found] & 0xC0) == 0x80) ++found;
        if (needed < 0 || found < needed) {
            text += kReplacementUnit;
            // Skips the lead byte and the continuation bytes that did fit; the byte that broke the
            // form is looked at again as a start. E2 82 41 gives U+FFFD and then 'A'.
            i += 1 + found;
            continue;
        }
        unsigned code = needed == 0 ? first : needed == 1 ? first & 0x1Fu : first & 0x0Fu;
        // Each continuation byte adds 6 bits. C3 A9 starts as 3 and becomes 3 * 64 + 0x29 = 0xE9.
        // The longest form yields 4 + 6 + 6 = 16 bits, so the cast below loses nothing.
        for (int k = 1; k <= needed; ++k) code = code << 6 | (bytes[i + k] & 0x3Fu);
        text += static_cast<char16_t>(code);
        i += 1 + needed;
    }
    return text;
}

// A unit above 0xFF has no byte in 8-bit text and shows as '?', as in the
// 8-bit conversion of 16-bit text; a surrogate pair is one character and
// one '?'. The characters gather in a buffer and become one String at the
// end: appending to a String copies it, which made long texts quadratic.
String ParserByteArray::decodeModifiedUtf8(int count, const uint8_t* bytes) {
    if (!bytes) return String();
    const std::u16string units = decodeModifiedUtf8Text16(count, bytes);
    std::string text;
    text.reserve(units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t unit = units[i];
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
                          units[i + 1] <= 0xDFFF;
        // Steps over the second half of the pair. The first half, being above 0xFF, then gives the
        // single '?'; a surrogate without its partner gives one as well.
        if (pair) ++i;
        text += unit > 0xFF ? '?' : static_cast<char>(unit);
    }
    return String(text.data(), static_cast<int>(text.size()));
}

// ---------------------------------------------------------------- records

int32_t ParserByteArray::appendRecordFields(ObjectVector* group, ObjectFields* fields, const void* pointer, bool swap) {
    // No limits are known in this static form, so the fields are read straight from the pointer.
    return appendFields(group, fields, pointer, swap, nullptr, 0, false);
}

SmartObject<ObjectVector> ParserByteArray::makeRecordGroup(ObjectFields* fields, const void* pointer, bool swap) {
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(fields->m_name);
    appendRecordFields(group, fields, pointer, swap);
    return group;
}

int32_t ParserByteArray::recordSize(ObjectFields* fields) {
    uint64_t start = relativeOffset(m_pos);
    // Only the start is checked here, not the length of the record.
    checkRange(start, 0);
    // A fixed size comes from the table without looking at the data, so it may be larger than the
    // bytes that are left.
    if (!fields->hasFlag(ObjectFields::kVariableSize) && fields->m_size >= 0) return fields->m_size;
    VariableObject record(fields, m_pBase + start, m_pBase, m_size);
    record.m_bSwap = m_swap != 0;  // counts and selectors in the parser's byte order
    return record.getSize();
}

// Reads the fields into nodes at once and moves past them, whereas recordAt binds a record to the
// place and leaves the position alone.
SmartObject<ObjectVector> ParserByteArray::readGroup(const String& name, ObjectFields* fields) {
    uint64_t start = relativeOffset(m_pos);
    checkRange(start, 0);
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(name);
    int32_t size = appendFields(group, fields, m_pBase + start, m_swap != 0, m_pBase, m_size, true);
    // A negative size would turn into a huge unsigned count and move the position backwards, so it
    // counts as 0.
    advance(size > 0 ? size : 0);
    return group;
}

SmartObject<ObjectVector> ParserByteArray::readGroup(ObjectFields* fields) { return readGroup(fields->m_name, fields); }

SmartObject<ObjectProperties> ParserByteArray::recordAt(ObjectFields* fields) {
    uint64_t start = relativeOffset(m_pos);
    checkRange(start, 0);
    SmartObject<ObjectProperties> record = makeObject<ObjectRecordMem>(fields, m_pBase + start, m_pBytes);
    // The record gets the limits and the byte order for itself, since it may be read after the
    // parser has moved on or gone.
    record->setBounds(m_pBase, m_size);
    record->m_bSwap = m_swap;
    return record;
}

ObjectProperties* ParserByteArray::addRecord(ObjectVector* group, ObjectFields* fields) {
    SmartObject<ObjectProperties> record = recordAt(fields);
    group->addObject(record);
    // The local reference ends here, so the returned plain pointer relies on the group to keep the
    // record.
    return record;
}

void ParserByteArray::skipRecord(ObjectFields* fields) {
    int32_t size = recordSize(fields);
    advance(size > 0 ? size : 0);
}

ObjectProperties* ParserByteArray::readRecord(ObjectVector* group, ObjectFields* fields, const String& name) {
    SmartObject<ObjectProperties> record = recordAt(fields);
    // Measured before the record joins the group: if finding the size throws, the group is
    // unchanged.
    skipRecord(fields);
    record->m_name = name;
    group->addObject(record);
    return record;
}

// ------------------------------------------------------------ other nodes

// The block shows only the bytes that are there.
void ParserByteArray::addBinaryBlock(ObjectVector* group, const String& name, int length) {
    // Uses the position without the origins, unlike the records above. A position past the end is
    // pulled back to it and gives an empty block.
    uint32_t start = m_pos < m_size ? m_pos : m_size;
    uint32_t shown = length < 0 ? 0 : static_cast<uint32_t>(length);
    if (shown > m_size - start) shown = m_size - start;
    SmartObject<ObjectBinaryVector> block =
        makeObject<ObjectBinaryMem>(m_pBase, start, static_cast<int32_t>(shown), m_pBytes);
    block->m_name = name;
    group->addObject(block);
    advance(length < 0 ? 0 : length);
    // The position stops at the end instead of beyond it. With 100 bytes, position 90 and length
    // 20, the block shows 10 bytes and the position becomes 100.
    if (m_pos > m_size) m_pos = m_size;
}

void ParserByteArray::addStringMem(ObjectVector* group, const String& text, uint32_t address) {
    group->addObject(makeObject<ObjectStringMem>(text, address));
}

InputStreamPtr ParserByteArray::openStream(int length) {
    uint64_t start = relativeOffset(m_pos);
    // A start exactly at the end passes and gives a stream of length 0.
    if (!m_pBase || start > m_size) return InputStreamPtr();
    uint64_t count = length < 0 ? 0 : uint64_t(length);
    if (count > m_size - start) count = m_size - start;
    SmartObject<Object> object = globalRuntime()->createObject(String("MemoryFile"));
    SmartInterface<IMemMapFile, &IID_IMemMapFile> file(object.get());
    char address[32];
    // The memory file is opened by the address of the bytes, written as hexadecimal text. No
    // reference on the byte array is taken for the stream, so the caller keeps the bytes alive
    // while it reads.
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(m_pBase + start));
    if (!file || !file->open(String(address), 0)) return InputStreamPtr();
    // The address text carries no length, so the limit is set separately, after opening.
    file->setLength(static_cast<int>(count));
    return InputStreamPtr(file.get());
}

InputStreamPtr ParserByteArray::openRemainderStream() {
    uint64_t start = relativeOffset(m_pos);
    // Past the end the subtraction would wrap, so 0 is passed and openStream answers null itself.
    return openStream(start < m_size ? static_cast<int>(m_size - start) : 0);
}

// ------------------------------------------------------------- mem nodes

String addressPrefix(uint32_t address) {
    String digits = Integer::toHexString(address);
    String text("0x");
    // 0x1a has 2 digits and gets 2 zeros, giving "0x001a "; with 5 digits the pad is negative and
    // nothing is added.
    for (int pad = 4 - digits.length(); pad > 0; --pad) text += '0';
    return text + digits + " ";
}

String ObjectStringMem::toString() const { return addressPrefix(m_address) + m_string; }

String ObjectVectorMem::toString() const { return addressPrefix(m_address) + m_name; }

void ObjectStringMem::getFields(ObjectFields* table) {
    FieldTable<ObjectStringMem>(table).addDword("m_address", &ObjectStringMem::m_address);
}

void ObjectVectorMem::getFields(ObjectFields* table) {
    FieldTable<ObjectVectorMem>(table).addDword("m_address", &ObjectVectorMem::m_address);
}

// ------------------------------------------------------ nodes over bytes

ObjectRecordMem::ObjectRecordMem(ObjectFields* fields, const void* data, IByteArray* bytes)
    : ObjectProperties(fields, data), m_pBytes(bytes) {
    if (m_pBytes) m_pBytes->AddRef();
}

ObjectRecordMem::~ObjectRecordMem() {
    // Pairs with the reference taken in the constructor; a node made by the default constructor
    // has none to give back.
    if (m_pBytes) m_pBytes->Release();
}

ObjectBinaryMem::ObjectBinaryMem(const void* base, uint32_t offset, int32_t size, IByteArray* bytes)
    : ObjectBinaryVector(base, offset, size), m_pBytes(bytes) {
    if (m_pBytes) m_pBytes->AddRef();
}

ObjectBinaryMem::~ObjectBinaryMem() {
    if (m_pBytes) m_pBytes->Release();
}

// The byte array reference stays out of the field table.
void ObjectBinaryMem::getFields(ObjectFields*) {}

void registerBinaryParserClasses() {
    ObjectStringMem::registerDataObject();
    ObjectVectorMem::registerDataObject();
    ObjectRecordMem::registerClass();
    ObjectBinaryMem::registerDataObject();
    // Block sizes are set before registration, and the base parser is registered ahead of the
    // class derived from it.
    ParserBinary::s_class.setElementsPerBlock(32);
    ParserByteArray::s_class.setElementsPerBlock(32);
    ParserBinary::registerClass();
    ParserByteArray::registerClass();
}
