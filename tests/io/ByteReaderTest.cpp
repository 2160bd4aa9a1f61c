/*
 * The tests run ByteReader over one nine-byte array in which each byte is its offset plus one, so
 * an expected number shows which bytes were read and in which order. Reads that return a bool must
 * leave the cursor and the output alone on failure. Those that throw must name the place in an
 * EOFException.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "io/ByteReader.h"
#include "lang/Throwable.h"

namespace ByteReaderTestLocal {

namespace {

const uint8_t kBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};

// readU16 follows the reader's order, little-endian until set, while the BE and LE forms ignore
// it. peekU32 takes an absolute offset, so it still works with the cursor at the end.
TEST(ByteReaderTest, NumbersInBothByteOrders) {
    ByteReader reader(kBytes, sizeof kBytes);
    uint16_t w;
    uint32_t d;
    uint64_t q;
    ASSERT_TRUE(reader.readU16(&w));
    EXPECT_EQ(0x0201, w);
    ASSERT_TRUE(reader.readU32BE(&d));
    EXPECT_EQ(0x03040506u, d);
    ASSERT_TRUE(reader.seek(1));
    ASSERT_TRUE(reader.readU64LE(&q));
    EXPECT_EQ(0x0908070605040302ull, q);
    EXPECT_TRUE(reader.atEnd());
    reader.setByteOrder(ByteReader::bigEndian);
    ASSERT_TRUE(reader.peekU32(0, &d));
    EXPECT_EQ(0x01020304u, d);
    EXPECT_EQ(9u, reader.offset());
}

TEST(ByteReaderTest, AFailedReadMovesNothingAndWritesNothing) {
    ByteReader reader(kBytes, sizeof kBytes);
    ASSERT_TRUE(reader.seek(6));
    uint32_t d = 0xDEADBEEF;
    EXPECT_FALSE(reader.readU32(&d));
    EXPECT_EQ(0xDEADBEEFu, d);
    EXPECT_EQ(6u, reader.offset());
    const uint8_t* view = nullptr;
    EXPECT_FALSE(reader.readView(4, &view));
    EXPECT_EQ(nullptr, view);
    // Added to the offset 6, SIZE_MAX would wrap to 5 and look like a place in range.
    EXPECT_FALSE(reader.skip(SIZE_MAX));
    EXPECT_FALSE(reader.seek(10));
    EXPECT_FALSE(reader.peekU16(SIZE_MAX, nullptr));
    // The end itself can be sought, though nothing can be read there.
    EXPECT_TRUE(reader.seek(9));
    uint8_t b;
    EXPECT_FALSE(reader.readU8(&b));
}

// The arguments are length, offset and count. 1 + SIZE_MAX wraps to 0, so a check by plain
// addition would accept it.
TEST(ByteReaderTest, ContainsNeverWraps) {
    EXPECT_TRUE(ByteReader::contains(10, 10, 0));
    EXPECT_TRUE(ByteReader::contains(10, 2, 8));
    EXPECT_FALSE(ByteReader::contains(10, 2, 9));
    EXPECT_FALSE(ByteReader::contains(10, 11, 0));
    EXPECT_FALSE(ByteReader::contains(10, 1, SIZE_MAX));
    EXPECT_FALSE(ByteReader::contains(SIZE_MAX, SIZE_MAX - 1, 2));
}

TEST(ByteReaderTest, SubReadersStartAtTheirOwnZero) {
    ByteReader reader(kBytes, sizeof kBytes, ByteReader::bigEndian);
    ASSERT_TRUE(reader.skip(2));
    ByteReader sub;
    ASSERT_TRUE(reader.readSub(3, &sub));
    EXPECT_EQ(5u, reader.offset());
    EXPECT_EQ(3u, sub.length());
    EXPECT_EQ(ByteReader::bigEndian, sub.byteOrder());
    uint16_t w;
    ASSERT_TRUE(sub.readU16(&w));
    EXPECT_EQ(0x0304, w);
    EXPECT_FALSE(sub.readU16(&w));
    // The cursor is at 5 of 9, so four bytes are left for the five wanted.
    EXPECT_FALSE(reader.readSub(5, &sub));
}

TEST(ByteReaderTest, TheThrowingFamilyThrowsEofWithThePlace) {
    ByteReader reader(kBytes, sizeof kBytes);
    reader.skipOrThrow(8);
    EXPECT_EQ(9, reader.u8());
    try {
        reader.u16();
        FAIL() << "no exception";
    } catch (Throwable* e) {
        EXPECT_NE(nullptr, dynamic_cast<EOFException*>(e));
        EXPECT_EQ("Read of 2 bytes at offset 9 passes the end (9 bytes)", std::string(e->getMessage().c_str()));
        Throwable::Delete(e);
    }
    ByteReader empty(nullptr, 100);
    EXPECT_EQ(0u, empty.length());
}

}  // namespace

}  // namespace ByteReaderTestLocal
