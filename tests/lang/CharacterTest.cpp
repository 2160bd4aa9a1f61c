/*
 * Tests the byte-sized AsciiChar and the 16-bit Character. AsciiChar's flag table is compared with
 * the C library over all 256 bytes, while Character is checked against chosen samples and, for
 * digits, spaces and control characters, over all 65536 values. The digit test ties Character to
 * the table behind findCharacterInfo, so a change there can show up here. Characters that table
 * does not list count as undefined and keep their case.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <locale.h>

#include "lang/Character.h"
#include "lang/CharacterData.h"

namespace CharacterTestLocal {

namespace {

// The flags of the letter, digit, punctuation and control classes are the C
// locale's <ctype.h> classes; only white space is a set of its own.
TEST(CharacterTest, AsciiTableMatchesTheCLocale) {
    // The _l functions take this locale as an argument, so the locale of the process cannot affect
    // the result.
    locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    for (int b = 0; b < 256; ++b) {
        // The int b goes to the C functions and ch to AsciiChar. Where char is signed, ch is
        // negative from 0x80 on, which the ctype functions do not accept.
        const char ch = static_cast<char>(b);
        const bool ascii = b < 0x80;
        // Backspace to carriage return, 0x08 to 0x0D. These get the LAYOUT flag in place of
        // CONTROL.
        const bool layout = b >= 0x08 && b <= 0x0D;
        int expected = 0;
        if (ascii && isalpha_l(b, c)) expected |= AsciiChar::LETTER;
        if (ascii && isdigit_l(b, c)) expected |= AsciiChar::DIGIT;
        // ispunct leaves out the space, but the table counts it as punctuation.
        if (ascii && (ispunct_l(b, c) || b == ' ')) expected |= AsciiChar::PUNCTUATION;
        if (layout) expected |= AsciiChar::LAYOUT;
        if (ascii && iscntrl_l(b, c) && !layout) expected |= AsciiChar::CONTROL;
        if (!ascii) expected |= AsciiChar::HIGH;
        // Line feed and carriage return are missing on purpose, while backspace is included. A
        // loop that skips white space by this flag stops at the end of a line.
        if (b == ' ' || b == 0x08 || b == '\t' || b == 0x0B || b == 0x0C) expected |= AsciiChar::WHITESPACE;
        // The whole flag word is compared, so an extra flag fails just as a missing one does.
        EXPECT_EQ(AsciiChar::s_chars[b], expected) << std::hex << b;
        EXPECT_EQ(AsciiChar::toUpperCase(ch), static_cast<char>(toupper_l(b, c))) << b;
        EXPECT_EQ(AsciiChar::toLowerCase(ch), static_cast<char>(tolower_l(b, c))) << b;
        // Printable covers the layout characters too, so '\n' passes and 0x7F does not.
        EXPECT_EQ(AsciiChar::isPrintable(ch), layout || (b >= 0x20 && b <= 0x7E)) << b;
        EXPECT_EQ(AsciiChar::isLetterOrDigit(ch), ascii && isalnum_l(b, c) != 0) << b;
        // Each byte converts to the 16-bit character of the same value and back.
        EXPECT_EQ(AsciiChar::convert(ch), static_cast<char16_t>(b));
        EXPECT_EQ(AsciiChar::convert(static_cast<char16_t>(b)), ch);
    }
    freelocale(c);
    EXPECT_TRUE(AsciiChar::isWhiteSpace(' '));
    EXPECT_TRUE(AsciiChar::isWhiteSpace('\t'));
    EXPECT_FALSE(AsciiChar::isWhiteSpace('\n'));
    EXPECT_FALSE(AsciiChar::isWhiteSpace('\r'));
    EXPECT_TRUE(AsciiChar::isControl(0x07));
    EXPECT_FALSE(AsciiChar::isControl('\n'));
    // A character that does not fit a byte becomes '?' here, whereas Character::toString, tested
    // below, keeps its low byte.
    EXPECT_EQ(AsciiChar::convert(u'\u0141'), '?');
}

TEST(CharacterTest, AsciiCharObjects) {
    AsciiChar a('x'), zero;
    EXPECT_STREQ(a.toString().c_str(), "x");
    EXPECT_EQ(zero.toString().length(), 1);
    // AsciiChar reports the class of ObjectRefCount, so getClass cannot be used to recognise one.
    EXPECT_EQ(a.getClass(), &ObjectRefCount::s_class);
}

TEST(CharacterTest, Classification) {
    struct {
        char16_t c;
        bool defined, letter, digit, lower, upper, title;
    } cases[] = {
        {u'a', true, true, false, true, false, false},
        {u'Z', true, true, false, false, true, false},
        {u'5', true, false, true, false, false, false},
        {u' ', true, false, false, false, false, false},
        {0x01C5, true, true, false, false, false, true},
        {0x4E00, true, true, false, false, false, false},   // first of the ideograph range
        {0x4E01, false, false, false, false, false, false}, // inside it: not listed
        {0x20AC, false, false, false, false, false, false}, // after Unicode 2.0
        {0x0BE6, false, false, false, false, false, false},
        {0x0BE7, true, false, true, false, false, false},
        {0xFF15, true, false, true, false, false, false},
        {0x2170, true, false, false, false, false, false},  // small roman numeral: Nl
        {0x210A, true, true, false, false, false, false},   // script small g: Ll, but in 0x2000-0x2FFF
        {0x2102, true, true, false, false, false, false},   // double-struck C: Lu, ditto
        {0x00DF, true, true, false, true, false, false},
        {0x03A9, true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Character::isDefined(c.c), c.defined) << std::hex << int(c.c);
        EXPECT_EQ(Character::isLetter(c.c), c.letter) << std::hex << int(c.c);
        // Identifier start gives the same answer as isLetter for all these cases.
        EXPECT_EQ(Character::isUnicodeIdentifierStart(c.c), c.letter) << std::hex << int(c.c);
        EXPECT_EQ(Character::isDigit(c.c), c.digit) << std::hex << int(c.c);
        EXPECT_EQ(Character::isLetterOrDigit(c.c), c.letter || c.digit) << std::hex << int(c.c);
        EXPECT_EQ(Character::isLowerCase(c.c), c.lower) << std::hex << int(c.c);
        EXPECT_EQ(Character::isUpperCase(c.c), c.upper) << std::hex << int(c.c);
        EXPECT_EQ(Character::isTitleCase(c.c), c.title) << std::hex << int(c.c);
        EXPECT_FALSE(Character::isJavaIdentifierStart(c.c));
        EXPECT_FALSE(Character::isJavaIdentifierPart(c.c));
        EXPECT_FALSE(Character::isUnicodeIdentifierPart(c.c));
        EXPECT_EQ(Character::getType(c.c), Character::Sk);
    }
    // The decimal digits are exactly the characters of category Nd.
    for (int c = 0; c <= 0xFFFF; ++c) {
        // A null entry means that the character is not listed, and then isDigit has to be false.
        const CharacterInfo* info = findCharacterInfo(static_cast<char16_t>(c));
        ASSERT_EQ(Character::isDigit(static_cast<char16_t>(c)), info && info->type == Character::Nd) << std::hex << c;
    }
    // The numbers matter and not just the names, because the table's type field is compared with
    // these constants.
    EXPECT_EQ(Character::Sk, 26);
    EXPECT_EQ(Character::Lu, 14);
    EXPECT_EQ(Character::So, 27);
}

TEST(CharacterTest, SpaceAndControlSets) {
    // The counter is an int because a char16_t wraps from 0xFFFF to 0, and the loop would never
    // end.
    for (int c = 0; c <= 0xFFFF; ++c) {
        const char16_t ch = static_cast<char16_t>(c);
        // The part that both space tests share. They differ below it: the no-break space 0xA0 is a
        // space character but not white space, and the tab is the reverse.
        const bool wideSpace = (c >= 0x2000 && c <= 0x200B) || c == 0x2028 || c == 0x2029 || c == 0x3000;
        ASSERT_EQ(Character::isSpaceChar(ch), c == 0x20 || c == 0xA0 || wideSpace) << std::hex << c;
        ASSERT_EQ(Character::isWhitespace(ch), (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || wideSpace)
            << std::hex << c;
        ASSERT_EQ(Character::isISOControl(ch), c <= 0x1F || (c >= 0x7F && c <= 0x9F)) << std::hex << c;
    }
    // Ends of the ignorable runs, such as 0x0E and 0x1B. The next loop takes neighbours just
    // outside, such as 0x0D and 0x1C.
    for (char16_t c : {0x00, 0x08, 0x0E, 0x1B, 0x7F, 0x9F, 0x200A, 0x200F, 0x206A, 0x206F, 0xFEFF})
        EXPECT_TRUE(Character::isIdentifierIgnorable(c)) << std::hex << int(c);
    for (char16_t c : {0x09, 0x0D, 0x1C, 0x20, 0x41, 0xA0, 0x2009, 0x2010, 0x2069, 0xFEFE})
        EXPECT_FALSE(Character::isIdentifierIgnorable(c)) << std::hex << int(c);
}

TEST(CharacterTest, CaseMappingAndNumbers) {
    EXPECT_EQ(Character::toUpperCase(u'a'), u'A');
    EXPECT_EQ(Character::toLowerCase(u'A'), u'a');
    // U+01C6 has separate capital and title forms, U+01C4 and U+01C5, so this fails if title case
    // falls back on upper case.
    EXPECT_EQ(Character::toTitleCase(0x01C6), 0x01C5);
    EXPECT_EQ(Character::toLowerCase(u'1'), u'1');
    EXPECT_EQ(Character::toUpperCase(0x00DF), 0x00DF);  // no simple mapping
    EXPECT_EQ(Character::toUpperCase(0x4E01), 0x4E01);  // not listed
    EXPECT_EQ(Character::toUpperCase(0x0180), 0x0180);  // maps only to a later character

    EXPECT_EQ(Character::getNumericValue(u'7'), 7);
    // -2 stands for a value that is not a whole number, here a quarter. -1 below means no numeric
    // value at all.
    EXPECT_EQ(Character::getNumericValue(0x00BC), -2);
    EXPECT_EQ(Character::getNumericValue(0x216F), 1000);
    // Letters have no numeric value here; digit() is the call that reads 'f' as 15 in radix 16.
    EXPECT_EQ(Character::getNumericValue(u'a'), -1);

    // -1 covers a digit too large for the radix ('7' in 5) and a radix outside 2 to 36. Decimal
    // digits of other scripts count, so U+0669 gives 9, but the fullwidth letter U+FF41 does not.
    // Superscript two, U+00B2, has a numeric value and is still no digit.
    struct {
        char16_t c;
        int radix, digit;
    } digits[] = {
        {u'7', 10, 7},  {u'f', 16, 15}, {u'F', 16, 15}, {u'g', 16, -1}, {u'7', 5, -1},   {u'z', 36, 35},
        {u'Z', 36, 35}, {u'0', 2, 0},   {u'2', 2, -1},  {u'5', 1, -1},  {u'5', 37, -1},  {0x0669, 10, 9},
        {0xFF13, 4, 3}, {u'-', 10, -1}, {0xFF41, 16, -1}, {0x00B2, 10, -1},
    };
    for (const auto& d : digits) EXPECT_EQ(Character::digit(d.c, d.radix), d.digit) << std::hex << int(d.c) << " " << d.radix;

    // A negative digit, or a radix outside 2 to 36, gives the character 0, which is not the digit
    // '0'.
    struct {
        int digit, radix;
        char16_t c;
    } forDigits[] = {{11, 16, u'b'}, {0, 10, u'0'}, {9, 10, u'9'}, {35, 36, u'z'}, {16, 16, u'g'},
                     {17, 16, 0},    {-1, 10, 0},   {1, 1, 0},     {1, 37, 0}};
    for (const auto& f : forDigits) EXPECT_EQ(Character::forDigit(f.digit, f.radix), f.c) << f.digit << " " << f.radix;
}

TEST(CharacterTest, Objects) {
    Character c(u'\u00E9');
    EXPECT_EQ(c.charValue(), 0xE9);
    EXPECT_EQ(c.hashCode(), 0xE9);
    // The string holds the single byte 0xE9, not the two bytes of UTF-8.
    EXPECT_STREQ(c.toString().c_str(), "\xE9");
    // 0x0141 cut to its low byte is 0x41, the letter A, so characters above 0xFF do not survive
    // toString.
    EXPECT_STREQ(Character(u'\u0141').toString().c_str(), "A");  // the low byte
    EXPECT_EQ(Character().charValue(), 0);
    EXPECT_EQ(Character::MIN_VALUE, 0);
    EXPECT_EQ(Character::MAX_VALUE, 65535);
    EXPECT_EQ(Character::MIN_RADIX, 2);
    EXPECT_EQ(Character::MAX_RADIX, 36);
}

}  // namespace

}  // namespace CharacterTestLocal
