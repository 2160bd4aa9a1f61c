/*
 * Checks the two static character tables, one with category and case mappings and one with numeric
 * values, and the lookups findCharacterInfo and findNumericValue. Some tests walk the tables whole
 * for order and for references that lead nowhere; others look up chosen characters whose Unicode
 * 2.0 data is known. Large blocks are listed by their first and last character only, so a failed
 * lookup does not mean that a character is unassigned.
 */
#include "lang/CharacterData.h"

#include <gtest/gtest.h>

namespace CharacterDataTestLocal {

namespace {

// Character::CHARTYPE values used below.
constexpr int32_t kNd = 3;
constexpr int32_t kNo = 5;
constexpr int32_t kCc = 9;
constexpr int32_t kCs = 11;
constexpr int32_t kCo = 12;
constexpr int32_t kLu = 14;
constexpr int32_t kLl = 15;
constexpr int32_t kLt = 16;
constexpr int32_t kLo = 18;
constexpr int32_t kPs = 21;
constexpr int32_t kPe = 22;

// Both tables must rise strictly by code, which rules out duplicates as well as disorder. The
// fixed counts catch a row lost or added.
TEST(CharacterDataTest, TablesHaveUnicode2SizesAndAreSorted)
{
    EXPECT_EQ(g_characterInfoCount, 6588);
    EXPECT_EQ(g_numericInfoCount, 374);
    for (int i = 1; i < g_characterInfoCount; ++i)
        ASSERT_LT(g_characterInfo[i - 1].code, g_characterInfo[i].code) << "at index " << i;
    for (int i = 1; i < g_numericInfoCount; ++i)
        ASSERT_LT(g_numericInfo[i - 1].code, g_numericInfo[i].code) << "at index " << i;
}

// Following a mapping or a numeric entry must always lead to a listed character.
TEST(CharacterDataTest, EveryReferenceStaysInsideTheTable)
{
    for (int i = 0; i < g_characterInfoCount; ++i) {
        const CharacterInfo& info = g_characterInfo[i];
        ASSERT_GE(info.type, 0);
        ASSERT_LE(info.type, 27);
        // A target of 0 means that there is no mapping, so it is not looked up.
        for (uint16_t target : {info.upper, info.lower, info.title})
            EXPECT_TRUE(target == 0 || findCharacterInfo(target)) << std::hex << info.code << " maps to " << target;
    }
    for (int i = 0; i < g_numericInfoCount; ++i)
        EXPECT_NE(findCharacterInfo(g_numericInfo[i].code), nullptr) << std::hex << g_numericInfo[i].code;
}

// Expected entry for one character. A mapping of 0 stands for none, so 'A' has upper 0 rather than
// itself, while the titlecase U+01C5 does name itself as title.
struct ListedCase {
    char16_t code;
    int32_t type;
    uint16_t upper, lower, title;
};

TEST(CharacterDataTest, ListedCharacters)
{
    const ListedCase cases[] = {
        {0x0000, kCc, 0, 0, 0},             // first entry
        {u'A', kLu, 0, u'a', 0},
        {u'a', kLl, u'A', 0, u'A'},
        {0x01C5, kLt, 0x01C4, 0x01C6, 0x01C5},
        {0x01C6, kLl, 0x01C4, 0, 0x01C5},
        {0x00AB, kPs, 0, 0, 0},             // an initial quote was an opening mark in 2.0
        {0x00BB, kPe, 0, 0, 0},
        {0x0F33, kNo, 0, 0, 0},             // Tibetan, new in 2.0
        {0x4E00, kLo, 0, 0, 0},             // CJK ideographs: first and last only
        {0x9FA5, kLo, 0, 0, 0},
        {0xAC00, kLo, 0, 0, 0},             // Hangul syllables: first and last only
        {0xD7A3, kLo, 0, 0, 0},
        {0xD800, kCs, 0, 0, 0},
        {0xDFFF, kCs, 0, 0, 0},
        {0xE000, kCo, 0, 0, 0},
        {0xF8FF, kCo, 0, 0, 0},
        {0xF900, kLo, 0, 0, 0},             // CJK compatibility ideographs: first and last only
        {0xFA2D, kLo, 0, 0, 0},
        {0xFFFD, 27, 0, 0, 0},              // last entry
    };
    for (const ListedCase& c : cases) {
        const CharacterInfo* info = findCharacterInfo(c.code);
        ASSERT_NE(info, nullptr) << std::hex << int(c.code);
        EXPECT_EQ(info->code, c.code);
        EXPECT_EQ(info->type, c.type) << std::hex << int(c.code);
        EXPECT_EQ(info->upper, c.upper) << std::hex << int(c.code);
        EXPECT_EQ(info->lower, c.lower) << std::hex << int(c.code);
        EXPECT_EQ(info->title, c.title) << std::hex << int(c.code);
    }
}

// The lookup does not fill in ranges: U+4E01 lies between the listed U+4E00 and U+9FA5 and still
// gives null.
TEST(CharacterDataTest, UnlistedCharacters)
{
    // Inside a first/last range, added after 2.0, or never assigned.
    for (char16_t c : {u'\u4E01', u'\u9FA6', u'\uAC01', u'\uF901', u'\u20AC', u'\uFFFC', u'\u0BE6',
                       u'\u0220', u'\u1C90', u'\uFFFE', u'\uFFFF'})
        EXPECT_EQ(findCharacterInfo(c), nullptr) << std::hex << int(c);
}

TEST(CharacterDataTest, MappingsToLaterCharactersAreDropped)
{
    // Today U+0180 maps to U+0243 and U+10D0 to U+1C90, both added long after 2.0.
    for (char16_t c : {u'\u0180', u'\u10D0'}) {
        const CharacterInfo* info = findCharacterInfo(c);
        ASSERT_NE(info, nullptr) << std::hex << int(c);
        // The entry itself stays, and only the mapping becomes 0. Keeping the later target would
        // break the rule that mappings lead to listed characters.
        EXPECT_EQ(info->upper, 0) << std::hex << int(c);
    }
}

TEST(CharacterDataTest, NumericValues)
{
    // -2 marks a value that is not a whole number, such as the quarter U+00BC or the Tibetan half
    // U+0F33.
    const struct {
        char16_t code;
        int16_t value;
    } cases[] = {
        {u'0', 0}, {u'7', 7}, {0x00B2, 2}, {0x00BC, -2}, {0x0F33, -2},
        {0x2169, 10}, {0x216F, 1000}, {0x2182, 10000}, {0x3007, 0}, {0xFF19, 9},
    };
    for (const auto& c : cases) {
        // Starts from a number that no case expects, so a lookup that reports success without
        // writing the value fails.
        int16_t value = 12345;
        ASSERT_TRUE(findNumericValue(c.code, value)) << std::hex << int(c.code);
        EXPECT_EQ(value, c.value) << std::hex << int(c.code);
    }
    // U+4E00 is the ideograph for one, but has no numeric entry.
    for (char16_t c : {u'A', u'\u4E00', u'\uF96B', u'\uFFFF'}) {
        int16_t value = 12345;
        EXPECT_FALSE(findNumericValue(c, value)) << std::hex << int(c);
        // A failed lookup must leave the caller's variable as it was.
        EXPECT_EQ(value, 12345);
    }
}

TEST(CharacterDataTest, DecimalDigitsAreTheKnownRanges)
{
    // First digit position of 16 runs. Fifteen runs have ten digits and Tamil has nine, 159 in
    // all.
    const char16_t zeros[] = {0x30, 0x660, 0x6F0, 0x966, 0x9E6, 0xA66, 0xAE6, 0xB66,
                              0xBE6, 0xC66, 0xCE6, 0xD66, 0xE50, 0xED0, 0xF20, 0xFF10};
    int digits = 0;
    for (char16_t zero : zeros) {
        // Tamil had no digit zero in 2.0.
        for (int n = zero == 0xBE6 ? 1 : 0; n < 10; ++n) {
            const char16_t c = char16_t(zero + n);
            const CharacterInfo* info = findCharacterInfo(c);
            ASSERT_NE(info, nullptr) << std::hex << int(c);
            EXPECT_EQ(info->type, kNd) << std::hex << int(c);
            int16_t value = -1;
            // The value is compared only after a successful lookup, and must equal the distance
            // from the run's zero.
            EXPECT_TRUE(findNumericValue(c, value) && value == n) << std::hex << int(c);
            ++digits;
        }
    }
    int decimal = 0;
    for (int i = 0; i < g_characterInfoCount; ++i)
        decimal += g_characterInfo[i].type == kNd;
    // Equal counts show that the table holds no decimal digit outside these runs, since each digit
    // in them was already found above.
    EXPECT_EQ(decimal, digits);
}

} // namespace

}  // namespace CharacterDataTestLocal
