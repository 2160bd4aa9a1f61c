/*
 * Checks DataValue, which reads, writes and displays a value of a given type at a given address.
 * The value works directly on the caller's memory, so the tests hand it local bytes or variables
 * and look at them again after a write. m_bSwap reverses the byte order, and setBounds marks the
 * bytes as outside data: pointers in them are not followed and reads stop at the end. toProp turns
 * a value into a property whose class and text depend on the type. The expected numbers assume a
 * little-endian machine.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "PropertyDump.h"
#include "props/ObjectValue.h"
#include "reflect/DataValue.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "lang/Number.h"
#include "util/Date.h"

namespace DataValueTestLocal {

namespace {

// Hands out a raw pointer without a reference, so the named type has to be kept alive elsewhere
// while a value uses it.
TypeBase* basic(const char* name) { return TypeBase::getBasicType(String(name)).get(); }

// The bytes are not copied: what the value stores lands in the caller's buffer, which must outlive
// it. No bounds are set here.
DataValue over(uint8_t* bytes, const char* type, bool swap) {
    DataValue v(bytes, basic(type));
    v.m_bSwap = swap;
    return v;
}

TEST(DataValueTest, GetIntReadsEachIntegerKind) {
    struct Case {
        const char* type;
        uint8_t bytes[8];
        bool swap;
        int32_t expected;
    };
    // Bytes 12 34 read as 0x12 + 0x34 * 256 = 0x3412, or 0x1234 when swapped. FE FF is 65534 as a
    // word but -2 as a short. A long keeps its low 32 bits, so the 0x7F on top is lost and 1
    // remains. The float bytes hold 1.5, so their -1 is no conversion: it is the answer for a type
    // that is not an integer, and a caller cannot tell it from a stored -1.
    const Case cases[] = {
        {"word", {0x12, 0x34}, false, 0x3412},
        {"word", {0x12, 0x34}, true, 0x1234},
        {"short", {0xFE, 0xFF}, false, -2},
        {"word", {0xFE, 0xFF}, false, 65534},
        {"byte", {0xF0}, false, 0xF0},
        {"char", {0xF0}, false, -16},
        {"dword", {0x00, 0x00, 0x00, 0x80}, false, static_cast<int32_t>(0x80000000u)},
        {"int", {0x00, 0x00, 0x01, 0x02}, true, 0x0102},
        {"long", {0x01, 0, 0, 0, 0, 0, 0, 0x7F}, false, 1},
        {"float", {0, 0, 0xC0, 0x3F}, false, -1},
        {"String", {0}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        uint8_t bytes[8];
        // The table is const while a value needs writable memory, hence the copy.
        std::memcpy(bytes, c.bytes, 8);
        EXPECT_EQ(over(bytes, c.type, c.swap).getInt(), c.expected);
    }
}

TEST(DataValueTest, SetIntStoresWithinTheFieldWidth) {
    uint8_t bytes[8] = {};
    over(bytes, "word", true).setInt(0x1234);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    // The byte after the word stays 0: a store touches no more than the type's two bytes.
    EXPECT_EQ(bytes[2], 0);

    // The 32-bit -1 is sign-extended to all eight bytes; filling up with zeros would leave four of
    // them 0.
    over(bytes, "long", true).setInt(-1);
    for (uint8_t b : bytes) EXPECT_EQ(b, 0xFF);
    over(bytes, "long", true).setInt(1);
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(bytes, one, 8), 0);
    EXPECT_EQ(over(bytes, "long", true).getLong(), 1);
    // The first four bytes are all 0 by now, so a read would give 0; -1 means that getLong does
    // not accept an int.
    EXPECT_EQ(over(bytes, "int", true).getLong(), -1);
}

TEST(DataValueTest, ParseStringStoresThroughTheFlagsType) {
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    // The flags type stores through this type, which gives the width: 12 becomes four bytes and,
    // swapped, the 12 comes last.
    flags->setType(String("dword"));
    uint8_t bytes[4] = {};
    DataValue v(bytes, flags);
    v.m_bSwap = true;
    v.parseString(String("12"));
    const uint8_t expected[4] = {0, 0, 0, 12};
    EXPECT_EQ(std::memcmp(bytes, expected, 4), 0);

    float f = 0;
    DataValue value(&f, basic("float"));
    value.parseString(String("1.5"));
    EXPECT_EQ(f, 1.5f);

}

TEST(DataValueTest, TextAndReferences) {
    String s("abc");
    DataValue text(&s, basic("String"));
    EXPECT_STREQ(text.getString().c_str(), "abc");
    text.setString(String("xyz"));
    EXPECT_STREQ(s.c_str(), "xyz");
    EXPECT_EQ(text.getInt(), -1);
    EXPECT_EQ(text.getReference(), nullptr);

    uint8_t raw[4] = {};
    SmartObject<TypeBinary> binary = makeObject<TypeBinary>();
    // Raw binary has no text form, so a fixed mark is returned instead of the bytes.
    EXPECT_STREQ(DataValue(raw, binary).getString().c_str(), "...");

    int16_t w = 5;
    DataValue word(&w, basic("short"));
    word.setNull();
    EXPECT_EQ(w, 0);
}

}  // namespace

namespace {

// A missing property gives "<null>", which differs from a property whose own text is "null". The
// temporary String lives until the result has copied its characters.
std::string propText(const SmartObject<Object>& prop) { return prop ? prop->toString().c_str() : "<null>"; }

// One property per value kind, as record views show them.
TEST(DataValueTest, ToPropShowsEachKind) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* type;
        bool swap;
        const char* text;
        ClassHelper* cls;
    } cases[] = {
        {{0x12, 0x34}, "word", false, "v = 0x3412", &ObjectPropDword::s_class},
        {{0x12, 0x34}, "word", true, "v = 0x1234", &ObjectPropDword::s_class},
        {{0xFE, 0xFF}, "short", false, "v = -2", &ObjectPropInt::s_class},
        {{0xFE, 0xFF}, "word", false, "v = 0xfffe", &ObjectPropDword::s_class},
        {{0xFF}, "byte", false, "v = 0xff", &ObjectPropDword::s_class},
        {{0x41}, "char", false, "v = 65", &ObjectPropInt::s_class},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F}, "long", false, "v = 9151314442816847872",
         &ObjectPropLong::s_class},
        {{0xFB, 0xFF, 0xFF, 0xFF}, "int", false, "v = -5", &ObjectPropInt::s_class},
        {{0x00, 0x00, 0x00, 0x10}, "dword", true, "v = 0x10", &ObjectPropDword::s_class},
        {{0x00, 0xE6, 0x8E, 0xE7, 0xFD, 0xFF, 0xFF, 0xFF}, "long", false, "v = -9000000000", &ObjectPropLong::s_class},
        {{0x3F, 0xC0, 0x00, 0x00}, "float", true, "v = 1.5", &ObjectPropFloat::s_class},
        {{0x02}, "boolean", false, "v = 2", &ObjectPropInt::s_class},
    };
    // Unsigned kinds show as hex and signed ones as decimal. For example FE FF gives 0xfffe as a
    // word and -2 as a short, and the byte 0x41 as a char gives 65, not a letter. A boolean keeps
    // its stored number, so 2 stays 2.
    for (Case& c : cases) {
        DataValue value = over(c.bytes.data(), c.type, c.swap);
        SmartObject<Object> prop = value.toProp(String("v"));
        EXPECT_EQ(propText(prop), c.text) << c.type;
        EXPECT_TRUE(prop && prop->getClass() == c.cls) << c.type;
    }
}

// FILETIME values after 1970 become dates; earlier ones stay numbers.
TEST(DataValueTest, FiletimeFrom1970On) {
    SmartObject<TypeWinNTFiletime> type = makeObject<TypeWinNTFiletime>();
    int64_t at1970 = 116444736000000000LL;
    // FILETIME counts steps of 100 ns, so 10000 of them are one millisecond, which is the
    // getTime() of 1 expected below. The value for 1970 itself still counts as a number.
    int64_t later = at1970 + 10000;
    SmartObject<Object> number = DataValue(&at1970, type).toProp(String("t"));
    EXPECT_EQ(propText(number), "t = 116444736000000000");
    SmartObject<Object> date = DataValue(&later, type).toProp(String("t"));
    ASSERT_TRUE(date && date->getClass() == &ObjectPropDate::s_class);
    EXPECT_EQ(static_cast<ObjectPropDate*>(date.get())->m_value->getTime(), 1);
    // Beyond the last year a date can show, the value stays a number.
    int64_t far = INT64_MAX;
    EXPECT_EQ(propText(DataValue(&far, type).toProp(String("t"))), "t = 9223372036854775807");
}

// Bit fields are cut from the lowest bits up.
TEST(DataValueTest, FlagsListTheirBitFields) {
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("word"));
    flags->addBitfield(String("low"), 4);
    flags->addBitfield(String("mid"), 8);
    flags->addBitfield(String("high"), 4);
    // Read as 0xC3A5: the low four bits give 5, the next eight give 0x3A = 58 and the top four
    // give 0xC = 12. The (3) in the output is the number of bit fields.
    uint8_t bytes[] = {0xA5, 0xC3};
    SmartObject<Object> prop = DataValue(bytes, flags).toProp(String("Flags"));
    std::vector<std::string> lines = dumpProperties(prop.get());
    EXPECT_EQ(lines, (std::vector<std::string>{"Flags = 0xc3a5 (3)", "  low = 5", "  mid = 58", "  high = 12"}));

    DataValue swapped(bytes, flags);
    swapped.m_bSwap = true;
    swapped.parseString(String("12"));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 12);
}

TEST(DataValueTest, PointersStringsAndObjectsInMemory) {
    SmartObject<TypePointer> toInt = makeObject<TypePointer>();
    toInt->setBaseType(basic("int"));
    int32_t target = 42;
    // The value gets the address of the pointer, not of the int, so toProp has one step to follow
    // before it reaches 42.
    int32_t* p = &target;
    EXPECT_EQ(propText(DataValue(&p, toInt).toProp(String("p"))), "p = 42");
    p = nullptr;
    EXPECT_EQ(propText(DataValue(&p, toInt).toProp(String("p"))), "p = null");

    String s("text");
    EXPECT_EQ(propText(DataValue(&s, basic("String")).toProp(String("s"))), "s = text");

    Object* none = nullptr;
    SmartObject<TypeObject> object = makeObject<TypeObject>();
    EXPECT_EQ(propText(DataValue(&none, object).toProp(String("o"))), "o = null");
    SmartObject<Object> boxed = DataValue(&none, object).toObject();
    ASSERT_TRUE(boxed && boxed->getClass() == &ObjectString::s_class);
    EXPECT_EQ(propText(boxed), "null");

    // An address of this process is shown whole.
    SmartObject<TypeInterface> reference = makeObject<TypeInterface>();
    // This address is displayed but not read. It needs more than 32 bits, so a cut to that width
    // would show as 0x56789ABC.
    void* address = reinterpret_cast<void*>(static_cast<uintptr_t>(0x123456789ABCULL));
    EXPECT_EQ(propText(DataValue(&address, reference).toProp(String("i"))), "i = 0x123456789ABC");

    int32_t n = 7;
    SmartObject<Object> seven = DataValue(&n, basic("int")).toObject();
    ASSERT_TRUE(seven && seven->getClass() == &Integer::s_class);
    EXPECT_EQ(propText(seven), "7");
}

// Padding aligns to the start of the outside bytes; a type of size 0 that
// reaches the byte-range fallback shows nothing.
TEST(DataValueTest, PaddingAndEmptyTypes) {
    SmartObject<TypePadding> pad = makeObject<TypePadding>();
    pad->m_padding = 4;
    uint8_t bytes[12] = {0, 'x', 'y', 'z'};
    DataValue aligned(bytes + 4, pad);
    // The value lies at the very start of the bounds, offset 0, which is aligned already; no
    // padding is left to show.
    aligned.setBounds(bytes + 4, bytes + 12);
    EXPECT_EQ(propText(aligned.toProp(String("pad"))), "<null>");
    DataValue inside(bytes + 1, pad);
    // Now the offset is 1, and three bytes are needed to reach the next multiple of 4: x, y and z.
    inside.setBounds(bytes, bytes + 12);
    EXPECT_EQ(propText(inside.toProp(String("pad"))), "pad = xyz");

    SmartObject<TypeArray> nothing = makeObject<TypeArray>();
    nothing->setBaseType(basic("int"));
    nothing->m_size = 0;
    EXPECT_EQ(propText(DataValue(bytes, nothing).toProp(String("n"))), "<null>");

    // Octal digits of archive headers end in a space or a zero byte.
    SmartObject<TypeAsciiOctal> octal = makeObject<TypeAsciiOctal>(8);
    // Octal 644 is 6 * 64 + 4 * 8 + 4 = 420, and the property shows it in decimal.
    uint8_t mode[] = {'0', '0', '0', '6', '4', '4', ' ', 0};
    EXPECT_EQ(propText(DataValue(mode, octal).toProp(String("mode"))), "mode = 420");
}

// Over outside bytes nothing stored is followed, and a value cut by the
// end shows the bytes that are there.
TEST(DataValueTest, OutsideBytesAreNeverFollowed) {
    uint8_t bytes[12];
    std::memset(bytes, 0xAB, sizeof(bytes));
    // Both at and length count from the start of the buffer, so a value has length - at bytes
    // left. With at 10 and length 12 that is two.
    auto bounded = [&](TypeBase* type, int at, int length) {
        DataValue v(bytes + at, type);
        v.setBounds(bytes, bytes + length);
        return v;
    };
    SmartObject<TypePointer> toInt = makeObject<TypePointer>();
    toInt->setBaseType(basic("int"));
    SmartObject<TypeObject> object = makeObject<TypeObject>();
    // A pointer in outside bytes is taken as four bytes wide and shown as a number, although its
    // base type is int.
    EXPECT_EQ(propText(bounded(toInt, 0, 12).toProp(String("p"))), "p = 0xabababab");
    // An object slot is this process's pointer wide: the whole word is shown.
    EXPECT_EQ(propText(bounded(object, 0, 12).toProp(String("o"))), "o = 0xABABABABABABABAB");
    // Four of the eight bytes are left, too few for a whole slot, so the range and count of the
    // remaining bytes are shown.
    EXPECT_EQ(propText(bounded(object, 8, 12).toProp(String("o"))), "o = 0x0 - 0x4   4");
    EXPECT_EQ(bounded(object, 0, 12).getObject(), nullptr);
    // A String in memory refers to its characters elsewhere, so over outside bytes just the raw
    // bytes are shown.
    SmartObject<Object> text = bounded(basic("String"), 0, 12).toProp(String("s"));
    ASSERT_TRUE(text && text->getClass() == &ObjectBinaryVector::s_class);
    // A text of fixed length is its bytes, up to the zeros that pad it.
    SmartObject<TypeString> fixed = makeObject<TypeString>();
    fixed->m_length = 6;
    std::memcpy(bytes, "abc\0\0\0", 6);
    EXPECT_EQ(propText(bounded(fixed, 0, 12).toProp(String("s"))), "s = abc");
    // The end cuts off the last padding zero, which changes nothing because the text ended at the
    // first one.
    EXPECT_EQ(propText(bounded(fixed, 0, 5).toProp(String("s"))), "s = abc");
    std::memset(bytes, 0xAB, sizeof(bytes));

    EXPECT_EQ(propText(bounded(basic("dword"), 10, 12).toProp(String("d"))), "d = 0x0 - 0x2   2");
    // At the very end no byte is left, which gives no property at all rather than an empty range.
    EXPECT_EQ(propText(bounded(basic("dword"), 12, 12).toProp(String("d"))), "<null>");
    EXPECT_EQ(bounded(basic("dword"), 10, 12).getInt(), -1);

    SmartObject<TypeCString> c = makeObject<TypeCString>();
    bytes[8] = 'a';
    // No zero follows the letter inside the bounds; the end of the bounds closes the text instead.
    EXPECT_EQ(propText(bounded(c, 8, 9).toProp(String("c"))), "c = a");
}

}  // namespace

}  // namespace DataValueTestLocal
