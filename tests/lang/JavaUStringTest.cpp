/*
 * Pins down how JavaUString, a string of 16-bit units, behaves at its edges: zero units inside the
 * text, null strings, shared data, index limits and conversion to and from bytes. Two helpers
 * carry much of the work: units copies a string out by pointer and length so that it compares as a
 * std::u16string, and thrownClass turns a thrown Throwable into its class name. The class name
 * matters because the index checks of different methods throw different exceptions.
 */
#include <gtest/gtest.h>

#include <string>

#include "lang/JavaUString.h"
#include "lang/Throwable.h"
#include "memory/Memory.h"

namespace JavaUStringTestLocal {

namespace {

// Takes the length from the string instead of looking for a terminator, so a zero unit inside the
// text survives the copy.
std::u16string units(const JavaUString& s) {
    return std::u16string(static_cast<const char16_t*>(s), s.length());
}

// The class of what f throws, or "" when it throws nothing.
template <class F>
std::string thrownClass(F f) {
    try {
        f();
    } catch (Throwable* e) {
        // The name is copied into a std::string before Delete, because the exception object is
        // what leads to its class.
        std::string name = e->getClass()->getClassName().c_str();
        Throwable::Delete(e);
        return name;
    }
    return "";
}

TEST(JavaUStringTest, Construction) {
    EXPECT_EQ(units(JavaUString("a\xE9")), u"a\u00E9");
    // The zero at index 2 tells the two byte constructors apart. Without a count, reading stops
    // there, so high byte 0x04 with 'a' (0x61) and 'b' (0x62) gives U+0461 and U+0462. With offset
    // 1 and count 3 the zero is ordinary data, and the expected text needs its explicit length 3
    // as well.
    const unsigned char bytes[] = {'a', 'b', 0x00, 'c', 0};
    EXPECT_EQ(units(JavaUString(bytes, 0x04)), u"\u0461\u0462");
    EXPECT_EQ(units(JavaUString(bytes, 0, 1, 3)), std::u16string(u"b\0c", 3));
    EXPECT_EQ(units(JavaUString(u"xyz")), u"xyz");
    EXPECT_EQ(units(JavaUString(u"xyz", 1, 2)), u"yz");
    EXPECT_EQ(JavaUString().length(), 0);
    EXPECT_TRUE(JavaUString().isEmpty());
    EXPECT_EQ(units(JavaUString()), u"");
    // A negative offset or a negative count is refused with an exception, not taken as an empty
    // string.
    EXPECT_EQ(thrownClass([] { JavaUString(u"xyz", -1, 2); }), "StringIndexOutOfBoundsException");
    EXPECT_EQ(thrownClass([] { JavaUString(u"xyz", 0, -2); }), "StringIndexOutOfBoundsException");

    // Every byte is one character of the same value.
    unsigned char all[256];
    for (int b = 0; b < 256; ++b) all[b] = static_cast<unsigned char>(b);
    // The count has to be passed here: all[0] is zero, and a read up to the terminator would give
    // an empty string.
    JavaUString full(all, 0, 0, 256);
    ASSERT_EQ(full.length(), 256);
    unsigned char back[256] = {};
    full.getBytes(0, 256, back, 0);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(full.charAt(b), b);
        EXPECT_EQ(back[b], b);
    }
}

TEST(JavaUStringTest, NullStrings) {
    // A string built from a null pointer is a state of its own: it reports length 0 and isEmpty,
    // like an empty string, but methods that need the characters throw NullPointerException. The
    // cast picks the const char* constructor.
    JavaUString null(static_cast<const char*>(nullptr));
    EXPECT_EQ(null.length(), 0);
    EXPECT_TRUE(null.isEmpty());
    EXPECT_EQ(thrownClass([&] { null.charAt(0); }), "NullPointerException");
    EXPECT_EQ(thrownClass([&] { null.indexOf(u'a'); }), "NullPointerException");
    EXPECT_EQ(thrownClass([&] { null.toString(); }), "NullPointerException");
    EXPECT_EQ(thrownClass([&] { null.substring(0); }), "NullPointerException");
    EXPECT_EQ(thrownClass([&] { (void)static_cast<const char*>(null); }), "NullPointerException");
    EXPECT_EQ(thrownClass([&] { JavaUString("a").compareTo(null); }), "NullPointerException");
    // Copying a null string does not throw, and the copy becomes an ordinary string once text is
    // assigned to it.
    JavaUString copy(null);
    EXPECT_EQ(copy.length(), 0);
    copy = "now text";
    EXPECT_EQ(copy.length(), 8);
    EXPECT_TRUE(JavaUString(static_cast<const char16_t*>(nullptr)).isEmpty());
    EXPECT_FALSE(JavaUString("a").equals(static_cast<const char*>(nullptr)));
}

TEST(JavaUStringTest, CopiesShareTheirData) {
    JavaUString a("shared");
    JavaUString b(a);
    JavaUString c;
    c = a;
    // EXPECT_EQ on character pointers compares addresses, not text, so these lines prove that copy
    // construction and assignment share one buffer.
    EXPECT_EQ(static_cast<const char16_t*>(a), static_cast<const char16_t*>(b));
    EXPECT_EQ(static_cast<const char16_t*>(a), static_cast<const char16_t*>(c));
    EXPECT_TRUE(a.equals(&b));
    EXPECT_FALSE(static_cast<Object&>(a).equals(&b));  // the virtual slot stays identity
    EXPECT_NE(static_cast<const char16_t*>(a.substring(0)), static_cast<const char16_t*>(a));
    // "shared" is already lower case, so toLowerCase has nothing to change and hands back the same
    // buffer, while toUpperCase needs one of its own.
    EXPECT_EQ(static_cast<const char16_t*>(a.toLowerCase()), static_cast<const char16_t*>(a));
    EXPECT_NE(static_cast<const char16_t*>(a.toUpperCase()), static_cast<const char16_t*>(a));
}

TEST(JavaUStringTest, CharactersAndIndices) {
    JavaUString s("abcd");
    EXPECT_EQ(s.charAt(3), u'd');
    EXPECT_EQ(thrownClass([&] { s.charAt(4); }), "StringIndexOutOfBoundsException");
    EXPECT_EQ(thrownClass([&] { s.charAt(-1); }), "StringIndexOutOfBoundsException");

    char16_t dst[8] = {};
    // The last argument is an index into dst: units 1 to 3 land in dst[2] to dst[4].
    s.getChars(1, 4, dst, 2);  // the end may be the length
    EXPECT_EQ(std::u16string(dst + 2, 3), u"bcd");
    s.getChars(2, 2, dst, 0);
    // One row per broken rule: begin below 0, end beyond length 4, begin after end. Range errors
    // in getChars and getBytes throw NoSuchElementException, unlike those of charAt and substring.
    for (auto bad : {std::pair{-1, 2}, std::pair{0, 5}, std::pair{3, 2}})
        EXPECT_EQ(thrownClass([&] { s.getChars(bad.first, bad.second, dst, 0); }), "NoSuchElementException");
    unsigned char bytes[4] = {};
    // Narrowing keeps the low byte of a unit, so U+0141 is written as 0x41; there is no
    // replacement character and no exception.
    JavaUString(u"\u0141x").getBytes(0, 2, bytes, 1);
    EXPECT_EQ(bytes[1], 0x41);
    EXPECT_EQ(bytes[2], 'x');
    EXPECT_EQ(thrownClass([&] { s.getBytes(0, 5, bytes, 0); }), "NoSuchElementException");

    // The end is exclusive, and begin may equal the length: {4, 4} is a valid empty string.
    struct {
        int begin, end;
        const char16_t* text;
    } substrings[] = {{1, 3, u"bc"}, {0, 4, u"abcd"}, {4, 4, u""}, {2, 2, u""}};
    for (const auto& c : substrings) EXPECT_EQ(units(s.substring(c.begin, c.end)), c.text) << c.begin << "," << c.end;
    EXPECT_EQ(units(s.substring(2)), u"cd");
    // {5, 5} shows that an empty range is still refused once begin passes the length.
    for (auto bad : {std::pair{-1, 2}, std::pair{5, 5}, std::pair{3, 2}, std::pair{0, 5}})
        EXPECT_EQ(thrownClass([&] { s.substring(bad.first, bad.second); }), "StringIndexOutOfBoundsException");
}

TEST(JavaUStringTest, Search) {
    // With "abcabc" the letters repeat at distance 3, so a start index decides which occurrence is
    // found. A backward search from 99 starts at the last unit, and one from -7 returns -7 itself,
    // not -1. Substring searches accept starts out of range: -3 counts as 0, and 6 finds nothing.
    JavaUString s("abcabc");
    struct {
        int result, expected;
    } cases[] = {
        {s.indexOf(u'b'), 1},          {s.indexOf(u'b', 2), 4},        {s.indexOf(u'x'), -1},
        {s.lastIndexOf(u'a'), 3},      {s.lastIndexOf(u'a', 2), 0},    {s.lastIndexOf(u'c', 1), -1},
        {s.lastIndexOf(u'a', -7), -7}, {s.lastIndexOf(u'c', 99), 5},
        {s.indexOf(JavaUString("bc")), 1}, {s.indexOf(JavaUString("bc"), 2), 4}, {s.indexOf(JavaUString("bc"), 5), -1},
        {s.indexOf(JavaUString("bc"), 6), -1}, {s.indexOf(JavaUString("bc"), -3), 1}, {s.indexOf(JavaUString("abcabcd")), -1},
        {s.lastIndexOf(JavaUString("bc")), 4}, {s.lastIndexOf(JavaUString("bc"), 3), 1}, {s.lastIndexOf(JavaUString("x")), -1},
        {s.indexOf(JavaUString("")), 0},
        {JavaUString("").indexOf(u'a'), -1},
    };
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].result, cases[i].expected) << "case " << i;
    // A character search with an explicit start demands an index from 0 to length - 1. An empty
    // string therefore throws even for start 0, although the search without a start returned -1
    // above.
    EXPECT_EQ(thrownClass([&] { s.indexOf(u'a', 6); }), "StringIndexOutOfBoundsException");
    EXPECT_EQ(thrownClass([&] { s.indexOf(u'a', -1); }), "StringIndexOutOfBoundsException");
    EXPECT_EQ(thrownClass([&] { JavaUString("").indexOf(u'a', 0); }), "StringIndexOutOfBoundsException");
}

TEST(JavaUStringTest, Comparison) {
    struct {
        const char* a;
        const char* b;
        // The result is exactly -1, 0 or 1, not the difference of the units. When one string is a
        // prefix of the other, the shorter comes first.
        int order;
    } cases[] = {{"ab", "abc", -1}, {"abc", "ab", 1}, {"ab", "ab", 0}, {"b", "abc", 1}, {"", "", 0}, {"", "a", -1}};
    for (const auto& c : cases) EXPECT_EQ(JavaUString(c.a).compareTo(JavaUString(c.b)), c.order) << c.a << " " << c.b;
    // Units compare as unsigned: as a signed 16-bit number U+FFFF would be -1 and sort before 'a'.
    EXPECT_EQ(JavaUString(u"\uFFFF").compareTo(JavaUString("a")), 1);

    JavaUString s("Hello");
    EXPECT_TRUE(s.equals("Hello"));
    EXPECT_TRUE(s.equals(u"Hello"));
    EXPECT_FALSE(s.equals("Hell"));
    EXPECT_FALSE(s.equals(static_cast<const Object*>(nullptr)));
    Throwable notAString;
    EXPECT_FALSE(s.equals(&notAString));
    EXPECT_TRUE(s.equalsIgnoreCase(JavaUString("hELLO")));
    EXPECT_FALSE(s.equalsIgnoreCase(JavaUString("hELL")));
    EXPECT_TRUE(JavaUString(u"\u00C9t\u00C9").equalsIgnoreCase(JavaUString(u"\u00E9T\u00E9")));
    // U+01C4 and U+01C5 are the upper and title case forms of one letter, so neither is the lower
    // case of the other, yet they match.
    EXPECT_TRUE(JavaUString(u"\u01C4").equalsIgnoreCase(JavaUString(u"\u01C5")));

    // The arguments are own offset, other string, other offset and length: "ell" is compared with
    // "ell". A leading true, as below, ignores case.
    EXPECT_TRUE(s.regionMatches(1, JavaUString("xell"), 1, 3));
    EXPECT_FALSE(s.regionMatches(1, JavaUString("xELL"), 1, 3));
    EXPECT_TRUE(s.regionMatches(true, 1, JavaUString("xELL"), 1, 3));
    // Negative offsets and regions running past the end answer false instead of throwing; from
    // offset 3, "Hello" has two units left, not three.
    EXPECT_FALSE(s.regionMatches(-1, JavaUString("Hello"), 0, 1));
    EXPECT_FALSE(s.regionMatches(0, JavaUString("Hello"), -1, 1));
    EXPECT_FALSE(s.regionMatches(3, JavaUString("lo"), 0, 3));
    EXPECT_TRUE(s.startsWith(JavaUString("He")));
    EXPECT_TRUE(s.startsWith(JavaUString("ll"), 2));
    EXPECT_FALSE(s.startsWith(JavaUString("He"), 4));
    EXPECT_TRUE(s.endsWith(JavaUString("llo")));
    EXPECT_TRUE(s.endsWith(JavaUString("")));
    EXPECT_FALSE(s.endsWith(JavaUString("xHello")));
}

TEST(JavaUStringTest, DerivedStrings) {
    EXPECT_EQ(units(JavaUString("  x ").trim()), u"x");
    EXPECT_EQ(units(JavaUString(u"\t\u0001 ").trim()), u"");
    // A no-break space is not trimmed, while the tab and U+0001 in the line above are.
    EXPECT_EQ(units(JavaUString(u"\u00A0x").trim()), u"\u00A0x");
    EXPECT_EQ(units(JavaUString("ab").concat(JavaUString("cd"))), u"abcd");
    EXPECT_EQ(units(JavaUString("banana").replace(u'a', u'o')), u"bonono");
    // The length stays the same: U+00DF, whose full upper case would be two letters, is left
    // alone.
    EXPECT_EQ(units(JavaUString(u"Stra\u00DFe \u01C4").toUpperCase()), u"STRA\u00DFE \u01C4");
    EXPECT_EQ(units(JavaUString(u"Stra\u00DFe \u01C4").toLowerCase()), u"stra\u00DFe \u01C6");

    // The array is a zero-terminated copy that outlives the temporary string, and the caller has
    // to release it with globalFree.
    char16_t* copy = JavaUString("abc").toCharArray();
    EXPECT_EQ(std::u16string(copy), u"abc");
    globalFree(copy);
}

TEST(JavaUStringTest, OtherForms) {
    EXPECT_STREQ(JavaUString("abc").toString().c_str(), "abc");
    EXPECT_STREQ(JavaUString(u"a\u00E9").toString().c_str(), "a\xE9");
    JavaUString wide(u"\u0141b");
    EXPECT_STREQ(static_cast<const char*>(wide), "Ab");  // the low bytes, kept
    EXPECT_EQ(static_cast<const char*>(wide), static_cast<const char*>(wide));

    // The ELF hash over low byte, high byte, stopping at the first zero byte.
    EXPECT_EQ(JavaUString("").hashCode(), 0);
    EXPECT_EQ(JavaUString("a").hashCode(), 0x61);
    EXPECT_EQ(JavaUString("ab").hashCode(), 0x61);  // the high byte of 'a' is 0
    // The low byte 0x41 goes in first, is shifted up by four bits, and then 0x42 is added, giving
    // 0x452.
    EXPECT_EQ(JavaUString(u"\u4241").hashCode(), 0x41 * 16 + 0x42);
    // Long enough for the top bits to fold back.
    EXPECT_EQ(JavaUString(u"\u4241\u4241\u4241\u4241\u4241\u4241\u4241\u4241\u4241\u4241").hashCode(), 0x6565202);

    struct {
        JavaUString value;
        const char16_t* text;
    } values[] = {
        {JavaUString::valueOf(true), u"true"},       {JavaUString::valueOf(false), u"false"},
        {JavaUString::valueOf(u'q'), u"q"},          {JavaUString::valueOf(int32_t(-42)), u"-42"},
        {JavaUString::valueOf(int64_t(1) << 40), u"1099511627776"},
        {JavaUString::valueOf(1.5), u"1.500000"},    {JavaUString::valueOf(0.25f), u"0.250000"},
        {JavaUString::valueOf(u"xyz", 1, 1), u"y"},  {JavaUString::valueOf(u"xyz"), u"xyz"},
    };
    for (const auto& v : values) EXPECT_EQ(units(v.value), v.text);
    // 1e300 is written out in full: 301 digits, the point and six decimals make 308 units.
    EXPECT_EQ(JavaUString::valueOf(1e300).length(), 308);
    EXPECT_EQ(JavaUString::LengthSZ(u"four"), 4);
    EXPECT_EQ(JavaUString::LengthSZ(nullptr), 0);
}

}  // namespace

}  // namespace JavaUStringTestLocal
