/*
 * Reads numbers, texts, ZIP records and streams from small buffers in memory and checks the
 * results at and beyond the ends of the bytes. The tests set the parser's position, origins and
 * byte order directly; the read methods work at the position and move it, while the "At" methods
 * take an offset and leave it alone. A single read that does not fit throws EOFException and keeps
 * the position, whereas binary blocks and streams are shortened to what is there. The parser's
 * classes have to be registered before the tests run, which a global test environment takes care
 * of.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileSetTestSupport.h"
#include "PropertyDump.h"
#include "SystemZip.h"
#include "Throws.h"
#include "filesets/ParserByteArray.h"
#include "io/MemoryFile.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeVar.h"

namespace ParserByteArrayTestLocal {

namespace {

using Bytes = std::vector<uint8_t>;

// GoogleTest calls SetUp of a global environment once, before the first test of the run, so no
// test has to register the classes itself.
class BinaryParserEnvironment : public testing::Environment {
public:
    void SetUp() override { registerBinaryParserClasses(); }
};
// The initialiser runs before main, in time for the test run. GoogleTest takes ownership of the
// environment and deletes it, so it must not be deleted here.
const testing::Environment* const s_environment = testing::AddGlobalTestEnvironment(new BinaryParserEnvironment);

// The parser works on the caller's bytes and not on a copy, as the contains checks further down
// show. The vector must therefore outlive the parser and must not be resized while it is in use.
SmartObject<ParserByteArray> parserOver(const Bytes& bytes) {
    SmartObject<ParserByteArray> parser = makeObject<ParserByteArray>();
    parser->setBuffer(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return parser;
}

TEST(ParserByteArrayTest, ByteOrderAndSixtyFourBitReads) {
    Bytes bytes = {0x12, 0x34, 0x56, 0x78, 1, 0, 0, 0, 0, 0, 0, 0};
    SmartObject<ParserByteArray> parser = parserOver(bytes);
    parser->m_swap = 1;
    EXPECT_EQ(0x1234, parser->readWord());
    EXPECT_EQ(0x12, parser->byteAt(0));
    EXPECT_EQ(0x12345678u, parser->dwordAt(0));
    // Swapping does not touch 64-bit reads. With the high byte first these bytes would give
    // 0x0100000000000000; the answer is 1 with m_swap at 1 and at 0.
    EXPECT_EQ(1u, parser->qwordAt(4));
    parser->m_swap = 0;
    parser->m_pos = 0;
    EXPECT_EQ(0x3412, parser->readWord());
    EXPECT_EQ(0x7856, parser->readWord());
    EXPECT_EQ(4u, parser->m_pos);
    // Reading at an offset leaves the position at 4, so the readDword that follows starts at the
    // same byte and also gets 1.
    EXPECT_EQ(1u, parser->qwordAt(4));
    EXPECT_EQ(1u, parser->readDword());
}

TEST(ParserByteArrayTest, TextsUseTheOriginsAndNumbersDoNot) {
    Bytes bytes(0x120, 0);
    bytes[2] = 0x7A;
    const char name[] = "hello";
    std::copy(name, name + 6, bytes.begin() + 0x102);
    SmartObject<ParserByteArray> parser = parserOver(bytes);
    // The text is found at origin plus position, 0x100 + 2 = 0x102. Only the position moves, by
    // five letters and the closing zero, from 2 to 8. The readByte below ignores the origin and
    // takes the byte at offset 2.
    parser->m_origin = 0x100;
    parser->m_pos = 2;
    EXPECT_EQ("hello", text(parser->readCString()));
    EXPECT_EQ(8u, parser->m_pos);
    parser->m_pos = 2;
    EXPECT_EQ(0x7A, parser->readByte());
    parser->m_recordOrigin = 0x10;
    parser->m_pos = 0;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>(String("g"));
    // A text of fixed length is not cut at its first zero: four zero bytes give four characters.
    // The call also adds one node to the group.
    EXPECT_EQ(std::string(4, '\0'), text(parser->readFixedStringProperty(group, String("four"), 4)));
    EXPECT_EQ(1, group->size());
}

TEST(ParserByteArrayTest, ReadsPastTheEndThrowAndLeaveThePosition) {
    Bytes bytes = {1, 2, 3, 'a', 'b'};
    SmartObject<ParserByteArray> parser = parserOver(bytes);
    parser->m_name = String("sample.bin");
    parser->m_pos = 3;
    try {
        // Four bytes from offset 3 would end at 7, but there are only 5.
        parser->readDword();
        FAIL();
    } catch (EOFException* e) {
        EXPECT_EQ("Read of 4 bytes at offset 3 passes the end of sample.bin (5 bytes)", text(e->getMessage()));
        // These exceptions are thrown as pointers, so whoever catches one has to delete it, after
        // taking the message from it.
        Throwable::Delete(e);
    }
    EXPECT_EQ(3u, parser->m_pos);
    // Unterminated text, every reader past the end, a huge origin.
    EXPECT_TRUE(throwsA<EOFException>([&] { parser->readCString(); }));
    EXPECT_TRUE(throwsA<EOFException>([&] { parser->readFixedString(3); }));
    // Offset 4 is inside the buffer but the second byte of the word is not. The whole width has to
    // fit, not just the first byte.
    EXPECT_TRUE(throwsA<EOFException>([&] { parser->wordAt(4); }));
    EXPECT_TRUE(throwsA<EOFException>([&] { parser->qwordAt(UINT32_MAX); }));
    EXPECT_TRUE(throwsA<EOFException>([&] { parser->byteAt(5); }));
    // The sum of origin and position must not wrap: 0xFFFFFFFF + 3 in 32 bits would be 2, a valid
    // offset. Even a text of length 0 is refused when its start lies outside, and ptr answers null
    // where the readers throw.
    parser->m_origin = UINT32_MAX;
    EXPECT_TRUE(throwsA<EOFException>([&] { parser->readFixedString(0); }));
    EXPECT_EQ(nullptr, parser->ptr(0));
    EXPECT_EQ(3u, parser->m_pos);
    // Inside the buffer a text of length 0 is fine and comes back empty.
    EXPECT_EQ("ab", text(parserOver(bytes)->readFixedString(0) + String("ab")));

    // A parser that was never given a buffer counts as one of size 0, so the first read throws.
    SmartObject<ParserByteArray> empty = makeObject<ParserByteArray>();
    EXPECT_TRUE(throwsA<EOFException>([&] { empty->readByte(); }));
}

TEST(ParserByteArrayTest, PositionsSaturateAndBinaryBlocksStopAtTheEnd) {
    Bytes bytes(50, 0xAB);
    SmartObject<ParserByteArray> parser = parserOver(bytes);
    parser->m_pos = 40;
    SmartObject<ObjectVector> group = makeObject<ObjectVector>();
    // Only 10 of the 100 bytes asked for are left after position 40. The node shows the shortened
    // range, 40 = 0x28 to 50 = 0x32, and the position stops at the end.
    parser->addBinaryBlock(group, String("data"), 100);
    EXPECT_EQ(50u, parser->m_pos);
    EXPECT_EQ("data = 0x28 - 0x32   10", text(group->getObject(0)->toString()));
    parser->m_pos = UINT32_MAX - 2;
    // With wrapping, the position would become 97. Stopping at the largest value keeps it past the
    // end, so later reads still fail.
    parser->advance(100);
    EXPECT_EQ(UINT32_MAX, parser->m_pos);
    // The range is half open: the address just after the last byte does not belong to it.
    EXPECT_FALSE(parser->contains(bytes.data() + 50));
    EXPECT_TRUE(parser->contains(bytes.data() + 49));
    EXPECT_FALSE(parser->contains(bytes.data() - 1));
}

TEST(ParserByteArrayTest, AddressedNodes) {
    struct Case {
        uint32_t address;
        const char* expected;
    };
    // Addresses are padded to at least four hex digits, so 26 gives 0x001a, but longer ones are
    // not cut: 0x1abcd keeps all five.
    for (const Case& c : {Case{26, "0x001a header"}, Case{0x1abcd, "0x1abcd header"}, Case{0, "0x0000 header"}}) {
        EXPECT_EQ(c.expected, text(makeObject<ObjectVectorMem>(String("header"), c.address)->toString()));
        EXPECT_EQ(c.expected, text(makeObject<ObjectStringMem>(String("header"), c.address)->toString()));
    }
}

// Every form gives a character or a trace of one; none reads past the count.
TEST(ParserByteArrayTest, ModifiedUtf8DecodesEveryFormWithinItsCount) {
    // The units are the UTF-16 result. The narrow text has one byte per character, with '?' for a
    // character above 0xFF, and a surrogate pair counts as one character there.
    struct Case {
        Bytes bytes;
        std::u16string units;
        std::string narrow;
    };
    // In the three-byte form E2 82 AC the payloads are 2, 2 and 0x2C, which make 0x2000 + 0x80 +
    // 0x2C = 0x20AC. A form cut by the end gives one U+FFFD for all its remaining bytes, while a
    // form broken by another character gives one for the lead only, and the characters after it
    // are kept.
    const Case cases[] = {
        {{'a', 'b', 'c'}, u"abc", "abc"},
        {{0xC3, 0xA9}, u"\u00E9", "\xE9"},
        {{0xE2, 0x82, 0xAC}, u"\u20AC", "?"},
        {{'Z', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 'Z'}, u"Z\u00E9\u20ACZ", "Z\xE9?Z"},
        {{0x7F}, u"\x7F", "\x7F"},
        {{0xC0, 0x80, 'x'}, std::u16string(u"\0x", 2), std::string("\0x", 2)},  // Java's two-byte zero
        {{0xDF, 0xBF}, u"\u07FF", "?"},
        {{0xEF, 0xBF, 0xBF}, u"\uFFFF", "?"},
        // U+1F600 as Java writes it: two surrogates of three bytes each.
        {{0xED, 0xA0, 0xBD, 0xED, 0xB8, 0x80, '!'}, u"\U0001F600!", "?!"},
        {{0xED, 0xB8, 0x80}, u"\xDE00", "?"},                  // a lone surrogate stays a unit
        {{'a', 0xC3}, u"a\uFFFD", "a?"},                      // cut two-byte form
        {{'a', 0xE2, 0x82}, u"a\uFFFD", "a?"},                // cut three-byte form
        {{0xE2, 'x', 'y'}, u"\uFFFDxy", "?xy"},               // a form broken by a byte that does not continue it
        {{0xFF, 'z'}, u"\uFFFDz", "?z"},
        {{0x82, 0xF0, 0x9F, 0x98, 0x80}, u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", "?????"},  // no lead; a four-byte form
        {{}, u"", ""},
    };
    for (const Case& c : cases) {
        // Each case in a buffer of exactly its size, so an over-read is seen.
        std::vector<uint8_t> exact(c.bytes);
        const int count = static_cast<int>(exact.size());
        // For the empty case data() may be a null pointer, so a count of 0 must be answered
        // without looking at the bytes.
        EXPECT_EQ(c.units, ParserByteArray::decodeModifiedUtf8Text16(count, exact.data())) << c.narrow;
        EXPECT_EQ(c.narrow, text(ParserByteArray::decodeModifiedUtf8(count, exact.data())));
    }
}

// The local header of a ZIP file that Python's zipfile wrote, read as a
// variable-size record.
SmartObject<ObjectFields> localHeaderRecord() {
    SmartObject<ObjectFields> header = makeObject<ObjectFields>();
    header->m_flags |= ObjectFields::kVariableSize;
    header->m_name = String("FileHeader");
    header->addDword(String("signature"), -1);
    for (const char* word : {"version", "flags", "method", "time", "date"}) header->addWord(String(word), -1);
    for (const char* dword : {"crc_32", "compressed_size", "uncompressed_size"}) header->addDword(String(dword), -1);
    header->addWord(String("file_name_length"), -1);
    header->addWord(String("extra_field_length"), -1);
    SmartObject<TypeVarString> name = makeObject<TypeVarString>();
    // Index of the field that holds the length of the name, counted from 0: signature is 0, the
    // five words are 1 to 5, the three dwords 6 to 8, and file_name_length is 9. A field added
    // before it would shift this number.
    name->m_sizeIndex = 9;
    header->addField(String("file_name"), name, -1);
    return header;
}

TEST(ParserByteArrayTest, RecordsOfARealZipFile) {
    Bytes zip = zipMadeBySystemTools();
    ASSERT_GT(zip.size(), 40u);
    SmartObject<ObjectFields> header = localHeaderRecord();
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    bytes->write(zip.data(), 0, static_cast<int>(zip.size()));
    SmartObject<ParserByteArray> parser = makeObject<ParserByteArray>();
    parser->setByteArray(bytes.get());
    EXPECT_EQ(zip.size(), parser->m_size);

    SmartObject<ObjectVector> root = makeObject<ObjectVector>(String("hello.zip"));
    ObjectProperties* record = parser->readRecord(root, header, String("entry"));
    // The fixed fields take 4 + 5 * 2 + 3 * 4 + 2 * 2 = 30 bytes, and "hello.txt" adds 9.
    EXPECT_EQ(30u + 9u, parser->m_pos);
    std::vector<std::string> lines = dumpProperties(record);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ("  signature = 0x4034b50", lines[1]);
    EXPECT_EQ("  method = 0x8", lines[4]);
    EXPECT_EQ("  file_name = hello.txt", lines[12]);

    parser->m_pos = 0;
    SmartObject<ObjectVector> group = parser->readGroup(header);
    EXPECT_EQ("FileHeader (12)", text(group->toString()));
    EXPECT_EQ(39u, parser->m_pos);

    // The deflated data opened as a stream over the file's bytes.
    uint16_t extra = parser->wordAt(28);
    // The offsets follow from the field widths: compressed_size starts at 4 + 10 + 4 = 18 and
    // extra_field_length at 28. The data begins after the name and the extra field, whose length
    // the record does not skip.
    uint32_t compressed = parser->dwordAt(18);
    parser->m_pos = 30 + 9 + extra;
    InputStreamPtr stream = parser->openStream(static_cast<int>(compressed));
    ASSERT_TRUE(stream);
    EXPECT_EQ(static_cast<int>(compressed), stream->available());
    // A stream asked for more than there is stops at the end of the bytes.
    parser->m_pos = static_cast<uint32_t>(zip.size()) - 3;
    EXPECT_EQ(3, parser->openStream(100)->available());
    // One past the end there is no stream at all, rather than an empty one.
    parser->m_pos = static_cast<uint32_t>(zip.size()) + 1;
    EXPECT_FALSE(parser->openStream(1));
}

TEST(ParserByteArrayTest, ARecordCutByTheEndIsSizedButNotReadPastIt) {
    SmartObject<ObjectFields> header = localHeaderRecord();
    // Ten bytes reach exactly to the end of the method field: 4 for the signature and 2 each for
    // version, flags and method.
    Bytes cut = {0x50, 0x4B, 3, 4, 20, 0, 0, 0, 8, 0};
    SmartObject<ParserByteArray> parser = parserOver(cut);
    SmartObject<ObjectVector> root = makeObject<ObjectVector>();
    ObjectProperties* record = parser->readRecord(root, header);
    std::vector<std::string> lines = dumpProperties(record);
    EXPECT_EQ("  signature = 0x4034b50", lines.at(1));
    // The position moves by the full size of the fixed fields although the bytes are missing.
    // readRecord itself does not throw; the next plain read does.
    EXPECT_GE(parser->m_pos, 30u);
    EXPECT_TRUE(throwsA<EOFException>([&] { parser->readByte(); }));
}

}  // namespace

}  // namespace ParserByteArrayTestLocal
