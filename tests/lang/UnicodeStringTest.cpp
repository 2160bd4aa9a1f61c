/*
 * Checks the conversions between 8-bit and 16-bit text: the scoped AsciiString and UnicodeString,
 * the String and StringTemp members that take char16_t, and the UTF-8 pair utf8OfText16 and
 * text16OfUtf8. Bytes 1 to 255 are compared with units that iconv produces, so the expected values
 * do not come from the code under test. Later cases pin down null pointers, counted lengths, text
 * that cannot be converted, buffer sharing and comparison order.
 */
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "lang/UnicodeString.h"

namespace UnicodeStringTestLocal {

namespace {

// Built from pointer and length, so an embedded NUL or a wrong length shows up in the comparison
// instead of cutting the copy short.
std::string strUnicodeString(const String& s) { return std::string(s.c_str(), s.length()); }

// Latin-1 to UTF-16 by iconv: the mapping of bytes to code units that the
// conversions must reproduce.
std::u16string latin1ToUtf16(const std::string& bytes) {
    iconv_t cd = iconv_open("UTF-16LE", "ISO-8859-1");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Each Latin-1 byte becomes exactly one two-byte unit, so twice the input size is enough.
    // Naming the LE byte order keeps a byte order mark out of the output.
    std::string out(bytes.size() * 2, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    EXPECT_NE(iconv(cd, &in, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1));
    iconv_close(cd);
    std::u16string units(bytes.size(), u'\0');
    // Units are joined low byte first: E9 00 gives 0x00E9. The unsigned char casts keep bytes from
    // 0x80 up from being sign-extended into the high half.
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(out[2 * i]) | static_cast<unsigned char>(out[2 * i + 1]) << 8);
    return units;
}

TEST(UnicodeStringTest, BytesRoundTripThroughEveryConversion) {
    std::string bytes;
    // Zero is left out because several conversions below find the end of the text by its
    // terminator; 255 characters remain.
    for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
    const std::u16string expected = latin1ToUtf16(bytes);

    UnicodeString wide(bytes.c_str());
    ASSERT_EQ(wide.length(), 255);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(wide), 255), expected);
    EXPECT_EQ(static_cast<const char16_t*>(wide)[255], 0);

    AsciiString narrow(expected.c_str());
    ASSERT_EQ(narrow.length(), 255);
    EXPECT_EQ(std::string(static_cast<const char*>(narrow)), bytes);

    EXPECT_EQ(strUnicodeString(String(expected.c_str())), bytes);
    EXPECT_EQ(strUnicodeString(String(expected.c_str(), 255)), bytes);
    String appended("x");
    appended += expected.c_str();
    EXPECT_EQ(strUnicodeString(appended), "x" + bytes);
    // Here zero can be included, since a single character needs no terminator to mark its end: b =
    // 0 must give a string holding real NUL bytes.
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(strUnicodeString(String(static_cast<char16_t>(b), 2)), std::string(2, static_cast<char>(b)));
        String one;
        one = static_cast<char16_t>(b);
        EXPECT_EQ(strUnicodeString(one), std::string(1, static_cast<char>(b)));
    }
}

TEST(UnicodeStringTest, StringMembersTaking16BitText) {
    EXPECT_EQ(strUnicodeString(String(u"abc")), "abc");
    EXPECT_EQ(String(u"abc").length(), 3);
    EXPECT_EQ(String(static_cast<const char16_t*>(nullptr)).length(), 0);
    EXPECT_EQ(String(u"abcdef", 3).length(), 3);
    EXPECT_EQ(String(u"abc", 0).length(), 0);
    // A negative count gives an empty string, just as zero does.
    EXPECT_EQ(String(u"abc", -1).length(), 0);
    EXPECT_EQ(String(u'x', 0).length(), 0);

    // Buffers made from 16-bit text are never the interned ones.
    String interned("abc");
    EXPECT_NE(String(u"abc").data(), interned.data());

    String s("ab");
    s += u"cd";
    EXPECT_EQ(strUnicodeString(s), "abcd");
    String same("ab");
    const char* old = same.data();
    // Even appending nothing leaves the string with a different buffer, so a pointer kept from
    // data() must not be used after +=.
    same += u"";
    EXPECT_EQ(strUnicodeString(same), "ab");
    EXPECT_NE(same.data(), old);

    String t("a");
    t += u'b';
    t = t + u'c';
    t = u'z' + t;
    EXPECT_EQ(strUnicodeString(t), "zabc");
    t = u"new";
    EXPECT_EQ(strUnicodeString(t), "new");
    t = static_cast<const char16_t*>(nullptr);
    EXPECT_TRUE(t.isEmpty());

    char16_t buffer[] = u"temp";
    StringTemp temp(buffer);
    EXPECT_EQ(strUnicodeString(temp), "temp");
    // The temporary holds converted 8-bit text, so it cannot share the 16-bit buffer.
    EXPECT_NE(temp.data(), reinterpret_cast<const char*>(buffer));
    EXPECT_EQ(strUnicodeString(StringTemp(buffer, 2)), "te");
    EXPECT_EQ(strUnicodeString(StringTemp(static_cast<const char16_t*>(buffer), 3)), "tem");
}

// A unit the C locale cannot convert, or a NUL inside a counted text, ends
// the converted text.
TEST(UnicodeStringTest, ConversionStopsWhereTheCLocaleCannotGoOn) {
    EXPECT_EQ(strUnicodeString(String(u"ab\u0141cd")), "ab");
    EXPECT_EQ(strUnicodeString(String(u"ab\0cd", 5)), "ab");
    String s("x");
    // The y is converted before U+20AC stops the append, so x and y stay and z is lost.
    s += u"y\u20ACz";
    EXPECT_EQ(strUnicodeString(s), "xy");
    AsciiString a(u"ab\u0141cd");
    // The length still counts the five source units although the text ends after two, so it must
    // not be used as the size of the converted text.
    EXPECT_EQ(a.length(), 5);
    EXPECT_STREQ(a, "ab");
    // The single character keeps its low byte.
    EXPECT_EQ(strUnicodeString(String(u'\u0141', 1)), "A");
    // 0x0142 cut to its low byte is 0x42, the letter B.
    EXPECT_EQ(strUnicodeString(String("x") + u'\u0142'), "xB");
}

TEST(UnicodeStringTest, ScopedStrings) {
    AsciiString borrowed("abc");
    const char* text = "abc";
    AsciiString same(text);
    // Text that already has the right width is not copied: the same pointer comes back, so the
    // caller's characters must outlive the object.
    EXPECT_EQ(static_cast<const char*>(same), text);
    EXPECT_EQ(borrowed.length(), 3);
    EXPECT_EQ(AsciiString("abcdef", 2).length(), 2);
    EXPECT_EQ(AsciiString(static_cast<const char*>(nullptr)).length(), 0);

    AsciiString none(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(none.length(), 0);
    // Null stays null instead of turning into an empty text, so the pointer needs a check before
    // use even though the length is 0.
    EXPECT_EQ(static_cast<const char*>(none), nullptr);

    AsciiString ab("ab");
    EXPECT_EQ(ab.compareTo("abc"), 0);  // only the first length characters
    EXPECT_LT(ab.compareTo("b"), 0);
    EXPECT_GT(ab.compareTo("aa"), 0);
    EXPECT_EQ(ab.compareToIgnoreCase("AB"), 0);
    EXPECT_NE(ab.compareTo("AB"), 0);

    UnicodeString wide("abc");
    EXPECT_EQ(wide.length(), 3);
    EXPECT_EQ(static_cast<const char16_t*>(wide)[3], 0);
    EXPECT_EQ(UnicodeString(static_cast<const char*>(nullptr)).length(), 0);
    EXPECT_EQ(static_cast<const char16_t*>(UnicodeString(static_cast<const char*>(nullptr))), nullptr);
    const char16_t* units = u"xyz";
    UnicodeString borrowedWide(units);
    EXPECT_EQ(static_cast<const char16_t*>(borrowedWide), units);
    EXPECT_EQ(borrowedWide.length(), 3);
    EXPECT_EQ(UnicodeString(units, 2).length(), 2);

    UnicodeString wab(u"ab");
    EXPECT_EQ(wab.compareTo(u"abc"), 0);
    EXPECT_LT(wab.compareTo(u"ac"), 0);
    // Both units take part, so b is compared with the terminator of the shorter text and wins.
    EXPECT_GT(wab.compareTo(u"a"), 0);
    EXPECT_EQ(wab.compareToIgnoreCase(u"AB"), 0);
    EXPECT_NE(wab.compareTo(u"AB"), 0);
    // Only A-Z fold in the C locale.
    EXPECT_NE(UnicodeString(u"\u00E9").compareToIgnoreCase(u"\u00C9"), 0);
    EXPECT_GT(UnicodeString(u"\uFFFF").compareTo(u"a"), 0);  // units compare unsigned
}

}  // namespace

// Names in 16-bit characters travel as UTF-8 and come back unchanged, an
// unpaired surrogate included; 8-bit text that is no UTF-8 converts byte
// for byte.
TEST(UnicodeStringTest, Utf8FormsOfSixteenBitNames) {
    struct Case {
        std::u16string units;
        std::string utf8;
    };
    // U+1F600 is the pair D83D DE00 and merges into one four-byte sequence, while a lone D800 is
    // written as three bytes of its own, ED A0 80.
    const Case cases[] = {
        {u"", ""},
        {u"\x05SummaryInformation", "\x05SummaryInformation"},
        {u"caf\u00e9", "caf\xC3\xA9"},
        {u"\u4840\u3b3f\u43f2", "\xE4\xA1\x80\xE3\xAC\xBF\xE4\x8F\xB2"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string(1, char16_t(0xD800)) + u"x", "\xED\xA0\x80x"},
        {std::u16string(1, char16_t(0xDC00)), "\xED\xB0\x80"},
    };
    for (const Case& c : cases) {
        String text = utf8OfText16(c.units.data(), static_cast<int>(c.units.size()));
        EXPECT_EQ(std::string(text.c_str(), static_cast<size_t>(text.length())), c.utf8);
        EXPECT_EQ(text16OfUtf8(text), c.units);
    }
    // E9 opens a three-byte sequence, but the text ends there, so the whole string is taken byte
    // for byte and E9 becomes U+00E9.
    EXPECT_EQ(text16OfUtf8(String("caf\xE9")), u"caf\u00e9");
    EXPECT_EQ(text16OfUtf8(String("\xC0\x80")), std::u16string(u"\u00c0\u0080"));  // an overlong form is no UTF-8
}

}  // namespace UnicodeStringTestLocal
