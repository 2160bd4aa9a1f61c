/*
 * Checks the number wrappers in three respects: parsing, text output, and their behaviour as
 * objects, meaning hashes, equality, conversions and class registration. Parsing and integer texts
 * are compared with the C and C++ library functions they follow, with strtol32 standing in for a
 * 32-bit long; floating-point texts are compared with a fixed table and with printf rounding.
 * Range errors arrive as plain Throwables, whose message throwableMessage returns. Equality is
 * tested by two routes, since a wrapper's own equals compares values while the virtual one
 * inherited from Object compares identity.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "core/Class.h"
#include "lang/Character.h"
#include "lang/JavaUString.h"
#include "lang/Number.h"
#include "lang/Throwable.h"

namespace NumberTestLocal {

namespace {

std::string strNumber(const String& s) { return std::string(s.c_str(), s.length()); }

// The message of the plain Throwable that f throws, or "" when it throws none.
template <class F>
std::string throwableMessage(F f) {
    // The Exception handler has to come first, because C++ takes the first handler that matches
    // and the one for Throwable would catch an Exception too. An Exception yields a text that no
    // table row expects, so the calling check fails.
    try {
        f();
    } catch (Exception* e) {
        Throwable::Delete(e);
        return "an Exception";
    } catch (Throwable* e) {
        EXPECT_EQ(e->getClass(), &Throwable::s_class);
        // The message is copied out before Delete releases the object that supplies it.
        std::string message = strNumber(e->getMessage());
        Throwable::Delete(e);
        return message;
    }
    return "";
}

// The platform's long is 32 bits: strtol of a 64-bit long, saturated.
int32_t strtol32(const char* text, int radix) {
    // When long has 64 bits, strtol itself saturates at the 64-bit limits, so even a 20-digit text
    // ends up clamped to the right 32-bit limit.
    long value = std::strtol(text, nullptr, radix);
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

TEST(NumberTest, ParseIntFollowsStrtolOfA32BitLong) {
    // The texts cover leading white space, signs, prefixes, trailing junk and values around the
    // 32-bit limits. Many change meaning with the radix: "0x1F" is 31 in radix 16 or 0, but 0 in
    // radix 10, where reading stops at the x. Thirty-two ones in radix 2 are 4294967295, which
    // saturates to INT32_MAX and does not wrap to -1.
    const char* texts[] = {
        "",   "  42abc", "abc",  "-17",  "ff",   "FF",   "0x1F", "0X1f",   "017",   "+5",   "\t\n\v\f\r 9", "- 5",
        "--5", "+-5",    "0x",   "0xg",  "08",   "z",    "Zz",   "1_000",  "  -0",  "1e5",  "2147483647",  "2147483648",
        "-2147483648", "-2147483649", "99999999999999999999", "-99999999999999999999", "7fffffff", "80000000",
        "-80000000", "zzzzzzz", "11111111111111111111111111111111", "\xA0\x35",  // a no-break space, then "5"
    };
    // Radix 0 lets the prefix choose between 8, 10 and 16. The values 1, 37 and -1 are not valid
    // radixes, and the parser must answer them as strtol does.
    for (int radix : {0, 2, 8, 10, 16, 36, 1, 37, -1}) {
        for (const char* text : texts)
            EXPECT_EQ(Integer::parseInt(String(text), radix), strtol32(text, radix)) << '"' << text << "\" radix " << radix;
    }
    for (const char* text : texts) {
        // Without a radix both functions read decimal, so "017" is 17 here and not 15.
        EXPECT_EQ(Integer::parseInt(String(text)), strtol32(text, 10)) << text;
        EXPECT_EQ(Integer::valueOf(String(text)), strtol32(text, 10)) << text;
        EXPECT_EQ(Integer::valueOf(String(text), 16), strtol32(text, 16)) << text;
    }
    EXPECT_EQ(Integer::parseInt(String("ff"), 16), 255);
    EXPECT_EQ(Integer::parseInt(String("  42abc")), 42);
}

TEST(NumberTest, IntegerTextsMatchTheStandardLibrary) {
    const int32_t values[] = {0, 1, -1, 7, 35, 36, 255, -255, 123456789, -987654321, INT32_MIN, INT32_MAX, INT32_MIN + 1};
    for (int radix = 2; radix <= 36; ++radix) {
        for (int32_t v : values) {
            // The longest text is INT32_MIN in radix 2, a sign and 32 digits. to_chars writes no
            // terminator, so one byte is held back for it.
            char expected[40];
            *std::to_chars(expected, expected + sizeof expected - 1, v, radix).ptr = '\0';
            EXPECT_EQ(strNumber(Integer::toString(v, radix)), expected) << v << " radix " << radix;
        }
    }
    // A radix outside 2 to 36 falls back to decimal instead of failing.
    for (int radix : {-5, 0, 1, 37, 99})
        EXPECT_EQ(strNumber(Integer::toString(-1234, radix)), "-1234") << radix;
    EXPECT_EQ(strNumber(Integer::toString(INT32_MIN)), "-2147483648");
    EXPECT_EQ(strNumber(Integer::toString(10, 99)), "10");

    // These three functions take the value as unsigned, so the top bit is a digit like the others
    // and no minus sign appears; -1 becomes ffffffff.
    for (uint32_t v : {0u, 1u, 5u, 8u, 255u, 0x80000000u, 0xFFFFFFFFu, 0xDEADBEEFu}) {
        char hex[16], octal[16], binary[40];
        std::snprintf(hex, sizeof hex, "%x", v);
        std::snprintf(octal, sizeof octal, "%o", v);
        *std::to_chars(binary, binary + sizeof binary - 1, v, 2).ptr = '\0';
        EXPECT_EQ(strNumber(Integer::toHexString(v)), hex);
        EXPECT_EQ(strNumber(Integer::toOctalString(v)), octal);
        EXPECT_EQ(strNumber(Integer::toBinaryString(v)), binary);
    }
    EXPECT_EQ(strNumber(Integer::toHexString(static_cast<uint32_t>(-1))), "ffffffff");
    EXPECT_STREQ(Integer::digits, "0123456789abcdefghijklmnopqrstuvwxyz");
    // Texts are interned like every String made from characters.
    EXPECT_EQ(Integer::toString(4711).data(), String("4711").data());
}

TEST(NumberTest, LongFollowsAtoi64AndDecimalText) {
    // Values beyond 64 bits saturate, so "9223372036854775808" gives INT64_MAX, and "0x10" gives 0
    // because the radix is always 10.
    for (const char* text : {"", "abc", " -42x", "+7", "9223372036854775807", "9223372036854775808",
                             "-9223372036854775808", "-9223372036854775809", "123456789012345678901234567890", "0x10"})
        EXPECT_EQ(Long::valueOf(String(text)), std::strtoll(text, nullptr, 10)) << text;
    // These values reach far beyond Long::MIN_VALUE and Long::MAX_VALUE, which are no limit on
    // what a Long can hold.
    for (int64_t v : {int64_t(0), int64_t(-1), INT64_MIN, INT64_MAX, int64_t(1) << 40}) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%lld", static_cast<long long>(v));
        EXPECT_EQ(strNumber(Long::toString(v)), expected);
    }
    // The limits are the 32-bit ones.
    EXPECT_EQ(Long::MIN_VALUE, INT32_MIN);
    EXPECT_EQ(Long::MAX_VALUE, INT32_MAX);
}

TEST(NumberTest, ShortAndFloatRejectOutOfRangeValues) {
    struct {
        const char* text;
        // The expected message, or "" when the call must succeed. Text without a number is no
        // error: "abc" reads as 0, and just a value out of range throws.
        const char* error;
        short value;
    } shorts[] = {
        {"", "", 0},        {"-32768", "", -32768}, {"32767", "", 32767},     {" 12xyz", "", 12},
        {"abc", "", 0},     {"40000", "short parse error", 0},               {"-32769", "short parse error", 0},
        {"99999999999", "short parse error", 0},
    };
    for (const auto& c : shorts) {
        short value = 0;
        EXPECT_EQ(throwableMessage([&] { value = Short::valueOf(String(c.text)); }), c.error) << c.text;
        // After a throw the variable still holds its starting value, so the result is compared
        // only for rows without an error.
        if (!*c.error) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }

    struct {
        const char* text;
        const char* error;
        float value;
    } floats[] = {
        {"", "", 0.0f},
        {"abc", "", 0.0f},
        {"3.5", "", 3.5f},
        {" -2.25e2xyz", "", -225.0f},
        {"1e-50", "", 0.0f},
        {"3.4028234e38", "", 3.4028234e38f},
        // The range test is made on the double: the float's own 8-digit
        // text is just above it.
        {"3.4028235e38", "float parse error", 0.0f},
        {"1e39", "float parse error", 0.0f},
        {"-1e39", "float parse error", 0.0f},
        {"3.4028236e38", "float parse error", 0.0f},
    };
    for (const auto& c : floats) {
        // Starting from -1 makes sure that an expected 0, as for "abc" or the underflowing
        // "1e-50", really came from valueOf.
        float value = -1.0f;
        EXPECT_EQ(throwableMessage([&] { value = Float::valueOf(String(c.text)); }), c.error) << c.text;
        if (!*c.error) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(Float::MAX_VALUE, 3.4028234663852886e+38f);
    // MIN_VALUE is the most negative finite value, not the smallest positive one as in Java; the
    // same holds for Double below.
    EXPECT_EQ(Float::MIN_VALUE, -3.4028234663852886e+38f);
    EXPECT_EQ(Double::MIN_VALUE, -1.7976931348623157e+308);
}

TEST(NumberTest, DoubleValueOfIsStrtodWithoutRangeCheck) {
    // Overflow is no error here: "1e400" gives infinity and "1e-400" gives 0, where Float::valueOf
    // throws for too large a value. "0x1p4" is read as a hexadecimal 16, and "1,5" stops at the
    // comma.
    for (const char* text : {"", "abc", "1.5", " -0.25e-3z", "1e400", "-1e400", "1e-400", ".5", "5.", "0x1p4", "1,5"})
        EXPECT_EQ(Double::valueOf(String(text)), std::strtod(text, nullptr)) << text;
}

TEST(NumberTest, BooleanByteAndShortConversions) {
    // True is "1" or the word "true" in any of the tested letter cases. The match covers the whole
    // text, so "true " with a trailing space and "11" are false.
    struct {
        const char* text;
        bool value;
    } booleans[] = {{"", false}, {"1", true}, {"0", false}, {"t", false}, {"TRUE", true}, {"true", true},
                    {"True", true}, {"yes", false}, {"true ", false}, {"11", false}};
    for (const auto& c : booleans) EXPECT_EQ(Boolean::valueOf(String(c.text)), c.value) << c.text;
    // The text is a digit, not a word, and valueOf reads it back to the same value.
    EXPECT_EQ(strNumber(Boolean::toString(true)), "1");
    EXPECT_EQ(strNumber(Boolean::toString(false)), "0");

    // A byte is read as the code of the first character, not as a number: '5' is 53. Codes above
    // 127 stay positive, so 0xE9 is 233, and an empty text gives 0.
    EXPECT_EQ(Byte::valueOf(String("5")), 53);
    EXPECT_EQ(Byte::valueOf(String("\xE9x")), 0xE9);
    EXPECT_EQ(Byte::valueOf(String()), 0);
    EXPECT_EQ(strNumber(Byte::toString(200)), "200");
    EXPECT_EQ(strNumber(Short::toString(-32768)), "-32768");
}

// _gcvt with 8 significant digits: exponent form below 0.1 and from 1e8 on,
// zeros ending the fraction dropped but the decimal point kept.
TEST(NumberTest, DoubleTextsHaveTheGcvtForm) {
    // The form is chosen after rounding to eight digits: 99999999.5 becomes 1.e+08, and
    // 0.0999999999 becomes 0.1 in plain form, while 0.099999999 still has eight digits below 0.1
    // and needs an exponent. 12345678 uses up all eight digits and is the one finite row without a
    // decimal point.
    struct {
        double value;
        const char* text;
    } cases[] = {
        {0.0, "0."},
        {-0.0, "-0."},
        {1.0, "1."},
        {-1.0, "-1."},
        {1.5, "1.5"},
        {0.1, "0.1"},
        {100.0, "100."},
        {1234567.0, "1234567."},
        {12345678.0, "12345678"},
        {123456789.0, "1.2345679e+08"},
        {3.14159265358979, "3.1415927"},
        {0.123456789, "0.12345679"},
        {0.05, "5.e-02"},
        {1e-5, "1.e-05"},
        {1e10, "1.e+10"},
        {-2.5e100, "-2.5e+100"},
        {99999999.5, "1.e+08"},
        {0.0999999999, "0.1"},
        {0.099999999, "9.9999999e-02"},
        {1.7976931348623157e308, "1.7976931e+308"},
        {5e-324, "4.9406565e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) EXPECT_EQ(strNumber(Double::toString(c.value)), c.text) << c.value;

    // Eight digits hide the error of widening a float to double: 0.1f is about 0.100000001, which
    // still prints as 0.1.
    struct {
        float value;
        const char* text;
    } floats[] = {{0.1f, "0.1"}, {1.1f, "1.1"}, {std::numeric_limits<float>::max(), "3.4028235e+38"}, {0.5f, "0.5"}};
    for (const auto& c : floats) EXPECT_EQ(strNumber(Float::toString(c.value)), c.text) << c.value;
}

// Against the C library's own rounding: the text holds the value rounded to
// eight significant digits, in exponent form exactly when the rounded
// exponent is below -1 or above 7.
TEST(NumberTest, DoubleTextsRoundLikePrintf) {
    // The fixed seed repeats the same values on each run, so a failure can be reproduced.
    std::mt19937_64 generator(20240601);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-12, 12);
    for (int i = 0; i < 20000; ++i) {
        double value = mantissa(generator) * std::pow(10.0, exponent(generator));
        char rounded[40];
        // One digit before the point and seven after it make the eight significant digits.
        std::snprintf(rounded, sizeof rounded, "%.7e", value);
        // Reading the exponent from the rounded text, not from the value, takes in a carry such as
        // 9.99999999 becoming 1.0000000e+01.
        int decimalExponent = std::atoi(std::strchr(rounded, 'e') + 1);
        std::string text = strNumber(Double::toString(value));
        // Both texts are parsed back and compared as numbers, since their spelling differs: "1.5"
        // against "1.5000000e+00".
        ASSERT_EQ(std::strtod(text.c_str(), nullptr), std::strtod(rounded, nullptr)) << text << " for " << rounded;
        bool exponentForm = decimalExponent < -1 || decimalExponent > 7;
        ASSERT_EQ(text.find('e') != std::string::npos, exponentForm) << text;
        // Plain texts must contain a point, except with exponent 7, where the digits before the
        // point may already be all eight.
        ASSERT_TRUE(exponentForm || text.find('.') != std::string::npos || decimalExponent == 7) << text;
    }
}

TEST(NumberTest, Hashes) {
    // Both Integer results are the value XORed with 0xFF00FF00.
    EXPECT_EQ(Integer(0).hashCode(), -16711936);
    EXPECT_EQ(Integer(-1).hashCode(), 0x00FF00FF);
    // The byte is repeated four times to fill the 32 bits.
    EXPECT_EQ(Byte(0x12).hashCode(), 0x12121212);
    EXPECT_EQ(Byte(0xFF).hashCode(), -1);
    EXPECT_EQ(Short(0x1234).hashCode(), 0x12341234);
    // Short combines the value shifted up by 16 with the value itself. For a negative one the sign
    // extension fills the upper half with ones, so -2 stays -2 and does not become 0xFFFEFFFE.
    EXPECT_EQ(Short(-2).hashCode(), -2);
    EXPECT_EQ(Long(int64_t(0x100000005)).hashCode(), 0x50005);
    // Long drops the upper 32 bits and then works like Short: 0x56780000 | 0x12345678 is
    // 0x567C5678. In the line above, 0x100000005 is cut to 5 first.
    EXPECT_EQ(Long(int64_t(0x12345678)).hashCode(), 0x567C5678);
    EXPECT_EQ(Float(1.0f).hashCode(), 0x3F800000);
    // 1.0 has the bits 0x3FF0000000000000, and the hash shows the upper half; the lower half is
    // zero in both Double rows.
    EXPECT_EQ(Double(1.0).hashCode(), 0x3FF00000);
    EXPECT_EQ(Double(-2.5).hashCode(), static_cast<int32_t>(0xC0040000u));
    EXPECT_EQ(Boolean(true).hashCode(), 1);
    EXPECT_EQ(Boolean(false).hashCode(), 0);
    EXPECT_EQ(Character(u'A').hashCode(), 65);
}

TEST(NumberTest, ValueEqualityIsNotTheVirtualSlot) {
    Integer a(5), b(5), c(6);
    Long five(int64_t(5));
    EXPECT_TRUE(a.equals(&b));
    EXPECT_FALSE(static_cast<Object&>(a).equals(&b));
    EXPECT_TRUE(static_cast<Object&>(a).equals(&a));
    EXPECT_FALSE(a.equals(&c));
    // The class has to match too: an Integer 5 and a Long 5 are different.
    EXPECT_FALSE(a.equals(&five));
    EXPECT_FALSE(a.equals(nullptr));

    Double zero(0.0), negativeZero(-0.0), nan(std::nan("")), nan2(std::nan(""));
    // Floating-point equality follows the C++ == operator: the two zeros are equal, and a NaN is
    // not equal even to itself, so nan.equals(&nan) is false.
    EXPECT_TRUE(zero.equals(&negativeZero));
    EXPECT_FALSE(nan.equals(&nan2));
    EXPECT_FALSE(nan.equals(&nan));
    Float f(1.5f), g(1.5f);
    EXPECT_TRUE(f.equals(&g));
    Boolean t(true), u(true);
    EXPECT_TRUE(t.equals(&u));
    Byte b1(3);
    Short s1(3);
    EXPECT_FALSE(b1.equals(&s1));
    Character x(u'x'), y(u'x');
    EXPECT_TRUE(x.equals(&y));
    EXPECT_FALSE(static_cast<Object&>(x).equals(&y));
}

TEST(NumberTest, ObjectTextsAndValues) {
    EXPECT_EQ(strNumber(Boolean(true).toString()), "1");
    // Number holds no value to print, so its text is the class name.
    EXPECT_EQ(strNumber(Number().toString()), "Number");
    EXPECT_EQ(strNumber(Byte(200).toString()), "200");
    EXPECT_EQ(strNumber(Short(-7).toString()), "-7");
    EXPECT_EQ(strNumber(Integer(-5).toString()), "-5");
    EXPECT_EQ(strNumber(Long(int64_t(-1) << 40).toString()), "-1099511627776");
    EXPECT_EQ(strNumber(Float(0.25f).toString()), "0.25");
    EXPECT_EQ(strNumber(Double(1e20).toString()), "1.e+20");
    EXPECT_EQ(strNumber(Character(u'\u00E9').toString()), "\xE9");

    Integer i(300);
    // Narrowing keeps the low bits: 300 is 0x12C, and its low byte 0x2C is 44.
    EXPECT_EQ(i.byteValue(), 44);
    EXPECT_EQ(i.shortValue(), 300);
    EXPECT_EQ(i.longValue(), 300);
    EXPECT_EQ(i.doubleValue(), 300.0);
    i = -1;
    EXPECT_EQ(static_cast<int32_t>(i), -1);
    Double d;
    d = 2.5;
    EXPECT_EQ(static_cast<double>(d), 2.5);
    EXPECT_EQ(Boolean().booleanValue(), false);
}

TEST(NumberTest, ClassesAreRegisteredInOrder) {
    IRuntime* runtime = globalRuntime();
    const struct {
        const char* name;
        const char* base;
    } classes[] = {{"Boolean", "ObjectRefCount"}, {"Number", "ObjectRefCount"}, {"Integer", "Number"},
                   {"Byte", "Number"},            {"Short", "Number"},          {"Long", "Number"},
                   {"Float", "Number"},           {"Double", "Number"},         {"Character", "ObjectRefCount"},
                   {"JavaUString", "ObjectRefCount"}};
    int previous = -1;
    for (const auto& c : classes) {
        IClass* cls = runtime->findClass(String(c.name));
        // ASSERT_NE leaves the test here on a missing class, before cls is dereferenced and before
        // the index search below, which ends only when it meets cls.
        ASSERT_NE(cls, nullptr) << c.name;
        EXPECT_EQ(strNumber(static_cast<ClassHelper*>(cls)->getBaseClassName()), c.base);
        EXPECT_EQ(cls->getSchema(), 0u) << c.name;
        EXPECT_EQ(static_cast<ClassHelper*>(cls)->getElementsPerBlock(), 32) << c.name;
        int index = 0;
        while (runtime->getClassAt(index) != cls) ++index;
        // The index must grow from row to row, so the table order is the registration order; other
        // classes may lie in between.
        EXPECT_GT(index, previous) << c.name;
        previous = index;
    }
    // AsciiChar is not in the runtime's class list, unlike Character.
    EXPECT_EQ(runtime->findClass(String("AsciiChar")), nullptr);

    // Creation by class name gives a default value of 0, and the smart pointer holds the one
    // reference.
    SmartObject<Integer> created = createObjectAs<Integer>(String("Integer"));
    ASSERT_FALSE(created.isNull());
    EXPECT_EQ(created->intValue(), 0);
    EXPECT_EQ(created->getRefCount(), 1);
    SmartObject<Double> boxed = makeObject<Double>(0.5);
    EXPECT_EQ(boxed->getClass(), &Double::s_class);
}

}  // namespace

// Value equality is the wrappers' own by-name member; the virtual slot that
// the library calls through Object (or on a const wrapper) stays identity.
template <class W, class V>
void expectValueAndIdentityEquality(V value) {
    // Two separate objects with the same value are needed, so that value equality and identity
    // give different answers.
    SmartObject<W> a = makeObject<W>(value);
    SmartObject<W> b = makeObject<W>(value);
    EXPECT_TRUE(a->equals(b.get()));
    const W* constA = a.get();
    EXPECT_FALSE(constA->equals(b.get()));
    EXPECT_TRUE(constA->equals(a.get()));
    EXPECT_FALSE(static_cast<const Object*>(a.get())->equals(b.get()));
}

TEST(NumberEqualityTest, ValueByNameIdentityThroughTheSlot) {
    expectValueAndIdentityEquality<Boolean>(true);
    // The casts give the template a value of the wrapper's own width, since a bare 5 would be
    // deduced as int.
    expectValueAndIdentityEquality<Byte>(static_cast<int8_t>(5));
    expectValueAndIdentityEquality<Short>(static_cast<int16_t>(5));
    expectValueAndIdentityEquality<Integer>(5);
    expectValueAndIdentityEquality<Long>(static_cast<int64_t>(5));
    expectValueAndIdentityEquality<Float>(5.0f);
    expectValueAndIdentityEquality<Double>(5.0);
    expectValueAndIdentityEquality<Character>(u'5');
}

}  // namespace NumberTestLocal
