// The standard SQL type table, binding kinds and sizes, value texts and
// the choice of native types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "OdbcTestSupport.h"
#include "ParamName.h"
#include "lang/Number.h"
#include "reflect/Type.h"

namespace OdbcTypesTestLocal {

namespace {

// Describes a column the way a driver would report it; setSqlType derives the column's m_type from
// the three values.
SmartObject<OdbcColumnInfo> column(int16_t sqlType, int32_t precision, int16_t scale = 0) {
    SmartObject<OdbcColumnInfo> info = makeObject<OdbcColumnInfo>();
    info->setSqlType(sqlType, precision, scale);
    return info;
}

// Character columns get room for a terminator: 40 + 1 = 41 bytes, and (40 + 1) * 2 = 82 for
// two-byte wide characters. A timestamp takes its ODBC structure, six two-byte fields and a
// four-byte fraction, 16 in all.
TEST(OdbcTypes, BindSizesFollowTheKinds) {
    registerOdbcClassesOnce();
    EXPECT_EQ(getBindSize(column(SQL_VARCHAR, 40)), 41);
    EXPECT_EQ(getBindSize(column(SQL_WVARCHAR, 40)), 82);
    EXPECT_EQ(getBindSize(column(SQL_INTEGER, 10)), 4);
    EXPECT_EQ(getBindSize(column(SQL_DECIMAL, 12, 2)), 19);
    EXPECT_EQ(getBindSize(column(SQL_TIMESTAMP, 19)), 16);
    // The size of a long column does not follow its length: 100000 bytes still bind four.
    EXPECT_EQ(getBindSize(column(SQL_LONGVARBINARY, 100000)), 4);
    EXPECT_EQ(getBindCType(column(SQL_DATE, 10)), SQL_C_DATE);
}

// Precision and scale are kept in the type object itself, not beside it, so two columns differing
// only in length have different types.
TEST(OdbcTypes, SqlTypeCarriesLengthAndScale) {
    SmartObject<OdbcColumnInfo> text = column(SQL_VARCHAR, 40);
    EXPECT_EQ(odbcText(text->m_type->m_name), "String");
    EXPECT_EQ(getTypePrecision(text->m_type), 40);
    SmartObject<OdbcColumnInfo> number = column(SQL_NUMERIC, 12, 3);
    EXPECT_EQ(getTypePrecision(number->m_type), 12);
    EXPECT_EQ(getTypeScale(number->m_type), 3);
    // Equal descriptions share one type.
    EXPECT_EQ(column(SQL_VARCHAR, 40)->m_type, text->m_type);
    // The type is compared by name here; an integer column becomes plain "int" whatever precision
    // was given.
    EXPECT_EQ(odbcText(column(SQL_INTEGER, 10)->m_type->m_name), "int");
}

// Looks the table up by SQL type number and by type name. Numbers inside and outside its range
// that have no entry must give nullptr, so callers have to check the result.
TEST(OdbcTypes, StandardTableAndItsNameIndex) {
    ASSERT_NE(getStandardType(SQL_VARCHAR), nullptr);
    EXPECT_EQ(odbcText(getStandardType(SQL_VARCHAR)->m_strSqlName), "VARCHAR");
    EXPECT_EQ(odbcText(getStandardType(-11)->m_strSqlName), "GUID");
    // Type 101 is answered by the entry of type 0; the native type slots below treat 105 the same
    // way.
    EXPECT_EQ(getStandardType(101), getStandardType(0));
    EXPECT_EQ(getStandardType(13), nullptr);
    // One below the -11 of GUID, so this checks the lower end of the table.
    EXPECT_EQ(getStandardType(-12), nullptr);
    // The kind lookups answer a zero value for an unknown number, where the type lookup answers
    // nullptr.
    EXPECT_EQ(getStandardKind(93), 0);
    EXPECT_EQ(getBindKindInfo(99).m_cType, 0);
    EXPECT_EQ(findStandardType("dword")->m_sqlType, SQL_INTEGER);
    // "char" is a one-byte number here, not a text.
    EXPECT_EQ(findStandardType("char")->m_sqlType, SQL_TINYINT);
    EXPECT_EQ(findStandardType("boolean")->m_sqlType, SQL_BIT);
    // Texts are not in the name index, yet a String field still maps to VARCHAR in the next test,
    // so getFieldStandardType must treat them apart.
    EXPECT_EQ(findStandardType("String"), nullptr);
}

// Numeric and decimal fields give nullptr, so a caller has to choose their SQL type itself. A null
// field is allowed and gives nullptr as well.
TEST(OdbcTypes, NumericFieldsHaveNoStandardTypeByName) {
    SmartObject<ObjectFields> fields = makeObject<ObjectFields>();
    ClassFieldInfo* numeric = fields->addNumeric("a", 10, 2, 0);
    ClassFieldInfo* decimal = fields->addDecimal("b", 10, 2, 0);
    ClassFieldInfo* text = fields->addString("c", 0, 0);
    EXPECT_EQ(getFieldStandardType(numeric), nullptr);
    EXPECT_EQ(getFieldStandardType(decimal), nullptr);
    EXPECT_EQ(getFieldStandardType(text)->m_sqlType, SQL_VARCHAR);
    EXPECT_EQ(getFieldStandardType(nullptr), nullptr);
    // A column that carries its own SQL type answers with that one, so a decimal column does find
    // an entry where the decimal field above has none.
    EXPECT_EQ(getFieldStandardType(column(SQL_DECIMAL, 5, 1))->m_sqlType, SQL_DECIMAL);
}

// ---------------------------------------------------------------------------
// Value texts

struct ValueCase {
    const char* title;
    // The binding kind number that valueToText switches its reading on.
    int kind;
    std::vector<uint8_t> bytes;
    // The length indicator as a driver would leave it. It may exceed the bytes given or be
    // SQL_NO_TOTAL, so it cannot serve as the limit for reading.
    SQLLEN length;
    const char* text;
};

// Copies the value as it lies in memory, in the machine's byte order: int16_t(-300) becomes D4 FE
// on a little-endian one. This suits plain values and structures without pointers.
std::vector<uint8_t> bytesOf(const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

template <class T>
std::vector<uint8_t> bytesOf(const T& value) {
    return bytesOf(&value, sizeof value);
}

// Dates come out as day-month-year without leading zeros, so 2004, 3, 5 reads "5-3-2004". Lengths
// count bytes, also for wide text: "hi" has length 4. Where the length claims more than the buffer
// holds, the text ends with the buffer or at a zero before it.
std::vector<ValueCase> valueCases() {
    SQL_DATE_STRUCT date{2004, 3, 5};
    SQL_TIME_STRUCT time{7, 5, 9};
    // The fraction of 500 must not appear in the text.
    SQL_TIMESTAMP_STRUCT stamp{2004, 3, 5, 7, 5, 9, 500};
    return {
        {"unsigned byte", 1, {200}, 1, "200"},
        {"short", 5, bytesOf(int16_t(-300)), 2, "-300"},
        {"integer", 6, bytesOf(int32_t(-70000)), 4, "-70000"},
        {"long", 7, bytesOf(int64_t(-5000000000)), 8, "-5000000000"},
        {"bit set", 29, {1}, 1, "Y"},
        {"bit clear", 10, {0}, 1, "N"},
        {"date", 17, bytesOf(date), 6, "5-3-2004"},
        {"time", 18, bytesOf(time), 6, "7:5:9"},
        {"timestamp without fraction", 19, bytesOf(stamp), 16, "5-3-2004 7:5:9"},
        {"text by length", 16, {'a', 'b', 'c', 0, 0}, 3, "abc"},
        {"text longer than its buffer", 16, {'a', 'b', 'c', 'd', 0}, 1000, "abcd"},
        {"text of no total length", 16, {'a', 'b', 0, 0, 0}, SQL_NO_TOTAL, "ab"},
        {"numeric text", 14, {'1', '2', '.', '5', 0, 'x'}, 4, "12.5"},
        {"numeric text without zero", 14, {'1', '2', '3'}, 3, "123"},
        {"wide text", 31, {'h', 0, 'i', 0, 0, 0}, 4, "hi"},
        {"wide text longer than its buffer", 31, {'h', 0, 'i', 0}, 4000, "hi"},
        {"long text", 32, {0, 0, 0, 0}, 70000, "Text"},
        {"binary", 33, {0, 0, 0, 0}, 70000, "Binary"},
        {"interval", 30, {0}, 0, "Time Interval"},
        {"unknown kind", 27, {1, 2}, 2, ""},
        {"date in a short buffer", 17, {1, 2}, 6, ""},
    };
}

class ValueText : public testing::TestWithParam<ValueCase> {};

TEST_P(ValueText, ReadsNoFurtherThanItsBuffer) {
    const ValueCase& c = GetParam();
    // The buffer alone, so that a read past it is caught by the sanitizers.
    std::vector<uint8_t> buffer = c.bytes;
    // The length and the buffer's size are passed separately. For the date in a short buffer the
    // length says 6 but the size says 2, and the answer is an empty text instead of a read of four
    // bytes too many.
    EXPECT_EQ(odbcText(valueToText(c.kind, buffer.data(), c.length, static_cast<int32_t>(buffer.size()))), c.text);
}

INSTANTIATE_TEST_SUITE_P(Odbc, ValueText, testing::ValuesIn(valueCases()), NameByMember<&ValueCase::title>());

// Doubles and floats as texts: eight significant digits, fixed notation
// for decimal exponents -1 to 7 with the point kept ("1."), exponents
// otherwise. Common values take a shorter way than the general
// conversion; every kind of value must give the same text both ways, and
// glibc's "%.8g" must agree once its form is made the same.
std::vector<double> doubleCases() {
    // Many of these sit where rounding to eight digits changes the form: 99999999.49 becomes
    // 99999999 and stays fixed, while 99999999.5 rounds up to 1e8 and needs an exponent. The
    // others are the ends of the double range, both zeros, the infinities and NaN.
    std::vector<double> values = {0.0, -0.0, 0.1, 0.5, 1.0, -1.0, 1.5, 10.0, 12345678.0, 99999999.0, 1e8, 1e-1,
                                  0.099999999, 0.0999999995, 0.09999999949, 9.99999995, 9.999999949, 99999999.5,
                                  99999999.49, 12345678.5, 1234567.85, 0.123456785, 1e-2, 1e9, 1e300, -1e-300,
                                  5e-324, 1.7976931348623157e308, 3.14159265358979, 2.5e-5, 100000.5, 0.30000000000000004,
                                  std::nextafter(0.1, 0.0), std::nextafter(1e8, 0.0), std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    // Values a table holds: halves, cents, thousandths.
    for (int k = -3000; k <= 3000; ++k)
        for (double step : {0.5, 0.01, 0.001, 0.125, 1e4 + 0.25}) values.push_back(k * step);
    // Random values over every decade of the fixed form and beyond, and
    // values a tiny step from a tie in the ninth digit.
    std::mt19937_64 random(105);
    // A factor from 1 up to 10 leaves the decimal exponent to the power of ten alone.
    std::uniform_real_distribution<double> unit(1.0, 10.0);
    for (int i = 0; i < 200000; ++i) {
        // Gives -3 to 8, two decades below the fixed form and one above it.
        const int exponent = static_cast<int>(random() % 12) - 3;
        const double value = unit(random) * std::pow(10.0, exponent);
        values.push_back(i % 2 ? value : -value);
        // Puts a 5 in the fifth decimal place. With four whole digits that is the ninth digit:
        // 1234.56789 gives floor(12345678.9) + 0.5, which is 1234.56785 after the division. The
        // neighbours on either side must then round to 1234.5678 and 1234.5679.
        const double tie = (std::floor(value * 1e4) + 0.5) / 1e4;
        values.push_back(std::nextafter(tie, 0.0));
        values.push_back(std::nextafter(tie, 1e9));
    }
    return values;
}

// glibc's "%.8g" in the form Double::toText gives a fixed text: the point
// kept when no fraction is left and fewer than eight digits are whole.
// Empty for an exponent form.
std::string glibcFixedEightDigits(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.8g", value);
    std::string out = text;
    // Infinity and NaN would pass this check, as their texts hold no "e"; the caller leaves them
    // out beforehand.
    if (out.find('e') != std::string::npos) return std::string();
    // The sign is not a digit. So "-100" counts three and becomes "-100.", while "12345678" has
    // eight and gets no point. The count matters only when the text has no point of its own.
    const size_t digits = out.size() - (value < 0 ? 1 : 0);
    return out.find('.') == std::string::npos && digits < 8 ? out + "." : out;
}

// Kind 13 is read as a double and kind 12 as a float. Both are held against Double::toText, and
// then the double against glibc, so that a mistake common to both of our ways would still show.
TEST(OdbcTypes, DoubleAndFloatTextsAreThoseOfTheGeneralConversion) {
    int checked = 0;
    for (double value : doubleCases()) {
        char expected[64];
        Double::toText(value, expected, sizeof expected);
        std::vector<uint8_t> bytes = bytesOf(value);
        ASSERT_EQ(odbcText(valueToText(13, bytes.data(), 8, 8)), expected) << std::hexfloat << value;
        const auto single = static_cast<float>(value);
        // The expected text is made from the narrowed value, since a float holds fewer digits than
        // the double it came from.
        Double::toText(single, expected, sizeof expected);
        bytes = bytesOf(single);
        ASSERT_EQ(odbcText(valueToText(12, bytes.data(), 4, 4)), expected) << std::hexfloat << single;
        // "%g" goes fixed from exponent -4, the conversion here from -1.
        const bool comparable = std::isfinite(value) && std::fabs(value) >= 0.1;
        const std::string fixed = comparable ? glibcFixedEightDigits(value) : std::string();
        if (!fixed.empty()) {
            // The temporary vector lives until the whole expression ends, so its data pointer
            // holds for the call.
            ASSERT_EQ(odbcText(valueToText(13, bytesOf(value).data(), 8, 8)), fixed) << std::hexfloat << value;
            ++checked;
        }
    }
    // Guards against a comparison that quietly skips its values. Nine of the twelve random
    // exponents are fixed, so about 450000 of the 600000 random values should get here.
    EXPECT_GT(checked, 400000);
}

// Slot 0 of a record is the bookmark, and the bound columns count from 1. Data and length are
// written here as a driver's fetch would leave them.
TEST(OdbcTypes, NullValueAndBookmarkOfARowBuffer) {
    registerOdbcClassesOnce();
    SmartObject<ObjectFields> columns = makeObject<ObjectFields>();
    SmartObject<OdbcColumnInfo> name = column(SQL_VARCHAR, 10);
    columns->addField(name.get());
    SmartObject<OdbcRecord> record = makeObject<OdbcRecord>();
    record->bind(columns);
    // Four bytes, to take the terminator along; the length set next leaves it out.
    std::memcpy(record->getData(1), "abc", 4);
    *record->getLength(1) = 3;
    EXPECT_EQ(odbcText(record->getText(1)), "abc");
    *record->getLength(1) = SQL_NULL_DATA;
    EXPECT_EQ(odbcText(record->getText(1)), "");
    // More than 32 bits hold, so a bookmark cut to its lower half would give another number than
    // 4886718345.
    uint64_t bookmark = 0x123456789ull;
    std::memcpy(record->getData(0), &bookmark, 8);
    *record->getLength(0) = 8;
    EXPECT_EQ(odbcText(record->getText(0)), "4886718345");
    // The bookmark's eight bytes lie directly before the first column's data.
    EXPECT_EQ(record->getData(1) - record->getData(0), 8);
    // One column is bound, so 2 is past the last.
    EXPECT_EQ(record->getData(2), nullptr);
    // Clears the null mark of the column so that it cannot carry over to another row, but keeps
    // the bookmark's length of 8.
    record->resetLengths();
    EXPECT_EQ(*record->getLength(1), 0);
    EXPECT_EQ(*record->getLength(0), 8);
}

// ---------------------------------------------------------------------------
// Native type choice

SmartObject<OdbcNativeTypeDef> nativeType(const char* name, int16_t sqlType, int16_t autoUnique) {
    SmartObject<OdbcNativeTypeDef> type = makeObject<OdbcNativeTypeDef>();
    type->m_strTypeName = name;
    type->m_nSqlType = sqlType;
    type->m_nAutoUnique = autoUnique;
    return type;
}

// A later type replaces an earlier one of the same SQL type, unless the later one is auto-unique.
// Thus "serial_text" leaves "varchar" in place, and "text2" takes it over.
TEST(OdbcNativeTypeChoice, AutoUniqueTypeGivesWayUnlessFirst) {
    SmartObject<OdbcNativeTypes> types = makeObject<OdbcNativeTypes>();
    types->offer(nativeType("varchar", SQL_VARCHAR, 0));
    types->offer(nativeType("serial_text", SQL_VARCHAR, 1));
    EXPECT_EQ(odbcText(types->get(SQL_VARCHAR)->m_strTypeName), "varchar");
    types->offer(nativeType("text2", SQL_VARCHAR, 0));
    EXPECT_EQ(odbcText(types->get(SQL_VARCHAR)->m_strTypeName), "text2");
    // No type has taken the integer slot yet, so even an auto-unique type is accepted.
    types->offer(nativeType("serial", SQL_INTEGER, 1));
    EXPECT_EQ(odbcText(types->get(SQL_INTEGER)->m_strTypeName), "serial");
}

TEST(OdbcNativeTypeChoice, DatesAndDecimalsFallBack) {
    SmartObject<OdbcNativeTypes> types = makeObject<OdbcNativeTypes>();
    types->offer(nativeType("datetime", SQL_TIMESTAMP, 0));
    types->offer(nativeType("numeric", SQL_NUMERIC, 0));
    // Has to follow the last offer, because it fills the slots that are still empty from those
    // that are taken.
    types->applyFallbacks();
    EXPECT_EQ(odbcText(types->get(SQL_DATE)->m_strTypeName), "datetime");
    EXPECT_EQ(odbcText(types->get(SQL_DECIMAL)->m_strTypeName), "numeric");
}

// SQLite's driver lists "numeric" as a DOUBLE and no exact numeric type:
// decimals take that name with a precision and a scale. Without such a
// name there is still no decimal type.
TEST(OdbcNativeTypeChoice, DecimalsTakeAnExactNumericNameListedUnderAnotherType) {
    struct Case {
        std::vector<std::pair<const char*, int16_t>> listed;
        const char* decimal;  // nullptr: none
    };
    // The names match in either case of letters. In the last row a type listed as SQL_NUMERIC wins
    // over one that merely has the name "numeric", and it serves decimals as well.
    const Case cases[] = {
        {{{"double", SQL_DOUBLE}, {"numeric", SQL_DOUBLE}, {"varchar", SQL_VARCHAR}}, "numeric"},
        {{{"DECIMAL", SQL_FLOAT}, {"NUMERIC", SQL_DOUBLE}}, "DECIMAL"},
        {{{"double", SQL_DOUBLE}, {"real", SQL_REAL}}, nullptr},
        {{{"numeric", SQL_DOUBLE}, {"money", SQL_NUMERIC}}, "money"},
    };
    for (const Case& c : cases) {
        SmartObject<OdbcNativeTypes> types = makeObject<OdbcNativeTypes>();
        for (auto [name, sqlType] : c.listed) {
            SmartObject<OdbcNativeTypeDef> type = nativeType(name, sqlType, 0);
            // A recognisable size, to see below that the chosen type keeps what the driver listed.
            type->m_nColumnSize = 15;
            types->offer(type);
        }
        types->applyFallbacks();
        // Both exact types must end up with the same choice, or both with none.
        for (int16_t sqlType : {SQL_DECIMAL, SQL_NUMERIC}) {
            OdbcNativeTypeDef* chosen = types->get(sqlType);
            if (!c.decimal) {
                EXPECT_EQ(chosen, nullptr) << sqlType;
                continue;
            }
            ASSERT_NE(chosen, nullptr) << c.decimal;
            EXPECT_EQ(odbcText(chosen->m_strTypeName), c.decimal);
            EXPECT_EQ(chosen->m_nColumnSize, 15);
            // A name borrowed from another type needs parameters for precision and scale, which
            // nativeType leaves empty. "money" was listed as an exact type itself, so nothing is
            // expected of its parameters.
            if (std::string(c.decimal) != "money") {
                EXPECT_FALSE(chosen->m_strCreateParam1.isEmpty()) << c.decimal;
                EXPECT_FALSE(chosen->m_strCreateParam2.isEmpty()) << c.decimal;
            }
        }
        // What the DOUBLE slot held stays.
        if (OdbcNativeTypeDef* real = types->get(SQL_DOUBLE)) {
            // Borrowing the name must not change the SQL type of the listed definition, which may
            // still be the one in use for doubles.
            EXPECT_EQ(real->m_nSqlType, SQL_DOUBLE);
        }
    }
}

// SQL_TYPE_DATE does not fill the slot of SQL_DATE, and -150 must be passed over without touching
// memory outside the slots. 105 is not dropped: it lands in slot 0.
TEST(OdbcNativeTypeChoice, TypesWithoutASlotAreSkipped) {
    SmartObject<OdbcNativeTypes> types = makeObject<OdbcNativeTypes>();
    types->offer(nativeType("type_date", SQL_TYPE_DATE, 0));
    types->offer(nativeType("interval", 105, 0));
    types->offer(nativeType("odd", -150, 0));
    EXPECT_EQ(types->get(SQL_DATE), nullptr);
    EXPECT_EQ(odbcText(types->get(0)->m_strTypeName), "interval");
    EXPECT_EQ(types->get(13), nullptr);
    EXPECT_EQ(types->get(-12), nullptr);
}

// The space after the comma stays with the second part, so users of it must expect " scale".
TEST(OdbcNativeTypeChoice, CreateParamsSplitAtTheFirstComma) {
    String first, second;
    splitCreateParams("max length", first, second);
    EXPECT_EQ(odbcText(first), "max length");
    EXPECT_TRUE(second.isEmpty());
    splitCreateParams("precision, scale", first, second);
    EXPECT_EQ(odbcText(first), "precision");
    EXPECT_EQ(odbcText(second), " scale");
    // The word NULL stands for no parameters. Both strings still hold the parts of the previous
    // call, so this also shows that they are emptied.
    splitCreateParams("NULL", first, second);
    EXPECT_TRUE(first.isEmpty() && second.isEmpty());
}

}  // namespace

}  // namespace OdbcTypesTestLocal
