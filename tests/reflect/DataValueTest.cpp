#include <gtest/gtest.h>

#include <cstring>

#include "reflect/DataValue.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"

namespace {

TypeBase* basic(const char* name) { return TypeBase::getBasicType(String(name)).get(); }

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
        std::memcpy(bytes, c.bytes, 8);
        EXPECT_EQ(over(bytes, c.type, c.swap).getInt(), c.expected);
    }
}

TEST(DataValueTest, SetIntStoresWithinTheFieldWidth) {
    uint8_t bytes[8] = {};
    over(bytes, "word", true).setInt(0x1234);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(bytes[1], 0x34);
    EXPECT_EQ(bytes[2], 0);

    over(bytes, "long", true).setInt(-1);
    for (uint8_t b : bytes) EXPECT_EQ(b, 0xFF);
    over(bytes, "long", true).setInt(1);
    const uint8_t one[8] = {0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(bytes, one, 8), 0);
    EXPECT_EQ(over(bytes, "long", true).getLong(), 1);
    EXPECT_EQ(over(bytes, "int", true).getLong(), -1);
}

TEST(DataValueTest, ParseStringStoresThroughTheFlagsType) {
    SmartObject<TypeFlags> flags = SmartObject<TypeFlags>::adopt(new TypeFlags);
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
    SmartObject<TypeBinary> binary = SmartObject<TypeBinary>::adopt(new TypeBinary);
    EXPECT_STREQ(DataValue(raw, binary).getString().c_str(), "...");

    int16_t w = 5;
    DataValue word(&w, basic("short"));
    word.setNull();
    EXPECT_EQ(w, 0);
}

}  // namespace
