// The base of every parser of a binary format. A parser holds one file's
// bytes, a read position and the byte order, and turns what it reads into
// nodes of the property tree that the viewers show.
//
// Two kinds of address:
//   absolute  base + offset                          numbers, binary blocks
//   relative  base + origin + recordOrigin + offset  texts, records, streams
// Every read is checked against the bytes first: a read that would pass
// their end throws EOFException* naming the place, and no pointer into the
// bytes is made before its range is known to lie inside them. Positions
// advance saturating, so a lying length can leave the position past the
// end (every later read throws) but never wrap it back to the start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/ByteArray.h"
#include "io/Stream.h"
#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"
#include "props/ObjectValue.h"

class ObjectFields;

class ParserBinary : public CodeObject {
    LARK_DECLARE_CLASS(ParserBinary)
public:
    ParserBinary() {}
};

class ParserByteArray : public ParserBinary {
    LARK_DECLARE_CLASS(ParserByteArray)
public:
    ParserByteArray();
    ~ParserByteArray() override;

    virtual void setByteArray(IByteArray* bytes);
    // The parse result: the root of a property tree or another result
    // object; null in the base.
    virtual SmartObject<Object> parse(const String& fileName) { return SmartObject<Object>(); }

    // The bytes of a file beside the one parsed, by its name ("E$1.class"),
    // empty when there is none. A format whose files name others of their
    // folder reads them through this; the base reads none.
    using SiblingBytes = std::function<std::vector<uint8_t>(const std::string& name)>;
    virtual void setSiblings(SiblingBytes siblings) {}

    void setBuffer(const uint8_t* data, uint32_t size);

    // Addresses. ptr and absPtr answer null for an offset outside the bytes.
    const uint8_t* absPtr(uint32_t offset) const;
    const uint8_t* ptr(uint32_t offset) const;
    bool contains(const void* pointer) const;
    // The relative offset of the position, from the start of the bytes.
    uint64_t relativeOffset(uint32_t offset) const { return uint64_t(m_origin) + m_recordOrigin + offset; }

    // Numbers at the position (absolute), advancing past them.
    uint8_t readByte();
    uint16_t readWord();
    uint32_t readDword();
    // Numbers at an absolute offset; the position stays.
    uint8_t byteAt(uint32_t offset) const;
    uint16_t wordAt(uint32_t offset) const;
    uint32_t dwordAt(uint32_t offset) const;
    uint64_t qwordAt(uint32_t offset) const;  // never swapped
    // The same, also added to the group as a "name = value" property.
    uint8_t readByteProperty(ObjectVector* group, const String& name);
    uint16_t readWordProperty(ObjectVector* group, const String& name);
    uint32_t readDwordProperty(ObjectVector* group, const String& name);

    // Texts at the position (relative).
    String readCString();
    String readFixedString(int length);
    String readCStringProperty(ObjectVector* group, const String& name);
    String readFixedStringProperty(ObjectVector* group, const String& name, int length);
    // The counted modified UTF-8 of Java class files, as 16-bit text and as
    // 8-bit text ('?' for a character above 0xFF); never reads past count.
    static constexpr char16_t kReplacementUnit = 0xFFFD;
    static std::u16string decodeModifiedUtf8Text16(int count, const uint8_t* bytes);
    static String decodeModifiedUtf8(int count, const uint8_t* bytes);

    // Records (relative).
    static int32_t appendRecordFields(ObjectVector* group, ObjectFields* fields, const void* pointer, bool swap);
    static SmartObject<ObjectVector> makeRecordGroup(ObjectFields* fields, const void* pointer, bool swap);
    SmartObject<ObjectVector> readGroup(const String& name, ObjectFields* fields);
    SmartObject<ObjectVector> readGroup(ObjectFields* fields);
    SmartObject<ObjectProperties> recordAt(ObjectFields* fields);
    ObjectProperties* addRecord(ObjectVector* group, ObjectFields* fields);
    ObjectProperties* readRecord(ObjectVector* group, ObjectFields* fields, const String& name);
    ObjectProperties* readRecord(ObjectVector* group, ObjectFields* fields) { return readRecord(group, fields, String()); }
    void skipRecord(ObjectFields* fields);
    // The size of the record at the position, read from the data for a
    // variable-size record.
    int32_t recordSize(ObjectFields* fields);

    // Other nodes.
    void addBinaryBlock(ObjectVector* group, const String& name, int length);
    void addStringMem(ObjectVector* group, const String& text, uint32_t address);

    // A stream over `length` bytes at the position (relative), cut at the
    // end of the bytes; null when the position lies outside them.
    InputStreamPtr openStream(int length);
    InputStreamPtr openRemainderStream();

    // Moves the position on by a count, saturating instead of wrapping.
    void advance(uint64_t count);

    // What the last parse found damaged, in words (the first place only),
    // or empty. The parse still answers what it could read; the caller
    // tells the user.
    const String& getDamage() const { return m_strDamage; }
    void noteDamage(const String& text);

    String m_name;
    IByteArray* m_pBytes;  // one reference held, or null for a raw block
    uint32_t m_pos;
    const uint8_t* m_pBase;
    uint32_t m_origin;
    uint32_t m_recordOrigin;
    uint32_t m_size;
    uint8_t m_swap;
    String m_strDamage;

protected:
    // Throws EOFException* unless [offset, offset + size) lies in the bytes.
    void checkRange(uint64_t offset, uint64_t size) const;
    uint64_t numberAt(uint64_t offset, int size, bool swap) const;
};

// A record of a parsed file. It holds the bytes it is bound to, so that it
// stays readable however long it is kept (a cached parse result, a viewer)
// after the parser and the file's stream have gone.
class ObjectRecordMem : public ObjectProperties {
    LARK_DECLARE_CLASS(ObjectRecordMem)
public:
    ObjectRecordMem() : m_pBytes(nullptr) {}
    ObjectRecordMem(ObjectFields* fields, const void* data, IByteArray* bytes);
    ~ObjectRecordMem() override;

    IByteArray* m_pBytes;  // one reference held, or null for a raw block
};

// A block of a parsed file's bytes, holding the bytes as a record does.
class ObjectBinaryMem : public ObjectBinaryVector {
    LARK_DECLARE_DATA_OBJECT(ObjectBinaryMem)
public:
    ObjectBinaryMem() : m_pBytes(nullptr) {}
    ObjectBinaryMem(const void* base, uint32_t offset, int32_t size, IByteArray* bytes);
    ~ObjectBinaryMem() override;

    IByteArray* m_pBytes;  // one reference held, or null for a raw block
};

// A text of a parsed file with the address of its data: "0x001a text".
class ObjectStringMem : public ObjectString {
    LARK_DECLARE_DATA_OBJECT(ObjectStringMem)
public:
    ObjectStringMem() : m_address(0) {}
    ObjectStringMem(const String& text, uint32_t address) : ObjectString(text), m_address(address) {}
    String toString() const override;

    uint32_t m_address;
};

// A named group of a parsed file with its address: "0x001a header (3)".
class ObjectVectorMem : public ObjectVector {
    LARK_DECLARE_DATA_OBJECT(ObjectVectorMem)
public:
    ObjectVectorMem() : m_address(0) {}
    ObjectVectorMem(const String& name, uint32_t address) : ObjectVector(name), m_address(address) {}
    String toString() const override;

    uint32_t m_address;
};

// "0x" and the address in hexadecimal, at least 4 digits, and a space.
String addressPrefix(uint32_t address);

// Registers the field tables of ObjectStringMem, ObjectVectorMem and
// ObjectBinaryMem, the class ObjectRecordMem, then ParserBinary and
// ParserByteArray.
void registerBinaryParserClasses();
