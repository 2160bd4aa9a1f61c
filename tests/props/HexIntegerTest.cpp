/*
 * Checks that HexInteger changes just the text of an Integer, while its class and object count
 * stay those of Integer.
 */
#include <gtest/gtest.h>

#include "props/HexInteger.h"

namespace HexIntegerTestLocal {

// Negative values show their 32-bit pattern, so -1 gives eight f's.
TEST(HexIntegerTest, TextIsLowerCaseHexWithoutPrefixAndClassIsInteger) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {{0, "0"}, {255, "ff"}, {0x401000, "401000"}, {-1, "ffffffff"}, {INT32_MIN, "80000000"}};
    for (const Case& c : cases) {
        SmartObject<HexInteger> value = makeObject<HexInteger>(c.value);
        EXPECT_STREQ(value->toString().c_str(), c.text) << c.value;
        EXPECT_EQ(value->getClass(), &Integer::s_class);
        EXPECT_EQ(value->intValue(), c.value);
    }
}

TEST(HexIntegerTest, ComesFromIntegersPool) {
    int before = Integer::s_class.getObjectCount();
    // Created with one reference, so the single Release below destroys it.
    HexInteger* value = new HexInteger(16);
    EXPECT_EQ(Integer::s_class.getObjectCount(), before + 1);
    value->Release();
    EXPECT_EQ(Integer::s_class.getObjectCount(), before);
}

}  // namespace HexIntegerTestLocal
