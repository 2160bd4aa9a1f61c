// Revision numbers: field-wise comparison as digit strings, prefixes and
// the increment that carries into a new digit.
#include <gtest/gtest.h>

#include "ParamName.h"
#include "revisions/engine/DotNo.h"

namespace DotNoTestLocal {

namespace {

// Maps a comparison result to -1, 0 or 1, so the tables can state an order without depending on
// how large a value cmpnum returns.
int sign(int value) { return (value > 0) - (value < 0); }

struct CompareCase {
    const char* a;
    const char* b;
    int order;  // sign of cmpnum(a, b)
};

// A number that runs out of fields first ranks higher: "" is above "1", and "1.2" is above
// "1.2.1". Fields compare by value, so 10 is above 9 and 010 equals 10. The 21-digit field does
// not fit a 64-bit integer, so a comparison that converted fields to integers would fail here.
const CompareCase s_compareCases[] = {
    {"", "", 0},          {"", "1", 1},           {"1", "", -1},         {"1.10", "1.9", 1},
    {"1.9", "1.10", -1},  {"1.010", "1.10", 0},   {"2", "1.9", 1},       {"1.2", "1.2.1", 1},
    {"1.2.1", "1.2", -1}, {"1", "1.5", 1},        {"1.0", "1.00", 0},    {"1.4.2.7", "1.4.2.7", 0},
    {"1.4.2.10", "1.4.2.9", 1}, {"123456789012345678901.1", "123456789012345678900.1", 1},
};

class CmpnumTest : public testing::TestWithParam<CompareCase> {};

TEST_P(CmpnumTest, ComparesFieldsAsDigitStrings) {
    const CompareCase& c = GetParam();
    EXPECT_EQ(sign(cmpnum(c.a, c.b)), c.order);
    DotNo a{String(c.a)};
    DotNo b{String(c.b)};
    EXPECT_EQ(sign(a.compareTo(&b)), c.order);
    EXPECT_EQ(sign(a.compareTo(String(c.b))), c.order);
}

INSTANTIATE_TEST_SUITE_P(Numbers, CmpnumTest, testing::ValuesIn(s_compareCases), [](const auto& info) {
    return paramName(std::string(info.param.a) + " vs " + info.param.b, info.index);
});

TEST(CmpnumTest, NullIsTheEmptyText) {
    EXPECT_EQ(cmpnum(nullptr, nullptr), 0);
    EXPECT_EQ(cmpnum(nullptr, ""), 0);
    EXPECT_GT(cmpnum(nullptr, "1"), 0);
    EXPECT_LT(cmpnum("1", nullptr), 0);
}

TEST(DotNoTest, CountsFieldsOfEveryText) {
    EXPECT_EQ(DotNo().length(), 0);
    EXPECT_EQ(DotNo(String("")).length(), 0);
    EXPECT_EQ(DotNo(String("1")).length(), 1);
    EXPECT_EQ(DotNo(String("1.4.2.7")).length(), 4);
    DotNo n;
    // Assigning text must refresh the field count of an object that started out empty.
    n = String("1.4.2");
    EXPECT_EQ(n.length(), 3);
    DotNo copy = n;
    EXPECT_EQ(copy.length(), 3);
    EXPECT_STREQ(copy.toString().c_str(), "1.4.2");
}

TEST(DotNoTest, ComparesOneFieldAndLeadingFields) {
    DotNo a{String("1.5")};
    DotNo b{String("1.5.2.1")};
    // The fields after the second take no part, so the longer number still compares equal.
    EXPECT_EQ(a.compareToPartial(&b, 2), 0);
    DotNo one{String("1")};
    DotNo oneFive{String("1.5")};
    EXPECT_EQ(one.compareToPartial(&oneFive, 2), 1);
    EXPECT_EQ(oneFive.compareToPartial(&one, 2), -1);
    DotNo empty;
    EXPECT_EQ(empty.compareToPartial(&one, 1), 1);
    DotNo high{String("1.12.3")};
    DotNo low{String("1.9.4")};
    EXPECT_EQ(high.compareToPartial(&low, 2), 1);
    // Positions count from 1. Against 1.9.4, the number 1.12.3 ties at field 1, wins with 12 over
    // 9 at field 2 and loses with 3 to 4 at field 3.
    EXPECT_EQ(high.compareToAt(&low, 1), 0);
    EXPECT_EQ(high.compareToAt(&low, 2), 1);
    EXPECT_EQ(high.compareToAt(&low, 3), -1);
    DotNo padded{String("1.009.4")};
    EXPECT_EQ(padded.compareToAt(&low, 2), 0);
}

TEST(DotNoTest, LeftAndLeftOdd) {
    EXPECT_STREQ(DotNo(String("1.2.3.4")).leftOdd().c_str(), "1.2.3");
    EXPECT_STREQ(DotNo(String("1.2.3")).leftOdd().c_str(), "1.2.3");
    EXPECT_STREQ(DotNo(String("1.2")).leftOdd().c_str(), "1");
    EXPECT_STREQ(DotNo().leftOdd().c_str(), "");
    EXPECT_STREQ(DotNo(String("1.2.3.4")).left(3).c_str(), "1.2.3");
    // Asking for more fields than the number has returns it whole.
    EXPECT_STREQ(DotNo(String("1.7")).left(3).c_str(), "1.7");
    EXPECT_STREQ(DotNo(String("1.7")).left(1).c_str(), "1");
    EXPECT_STREQ(DotNo(String("12.7.3")).left(2).c_str(), "12.7");
}

TEST(DotNoTest, IncrementCarriesAndKeepsTheFieldCount) {
    // The carry stays inside the last field: 1.99 becomes 1.100, never 2.0.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {{"1.2.9", "1.2.10"}, {"99", "100"},  {"1.9", "1.10"},   {"1.19", "1.20"},
                 {"9", "10"},         {"1.99", "1.100"}, {"1.4.2.7", "1.4.2.8"}, {"1.0", "1.1"}};
    for (const auto& c : cases) {
        DotNo n{String(c.before)};
        const int fields = n.length();
        n.increment();
        EXPECT_STREQ(n.toString().c_str(), c.after) << c.before;
        EXPECT_EQ(n.length(), fields) << c.before;
    }
}

TEST(DotNoTest, AppendRecountsFields) {
    DotNo n{String("1.4")};
    // The appended text brings its own leading dot.
    n.append(String(".1.1"));
    EXPECT_STREQ(n.toString().c_str(), "1.4.1.1");
    EXPECT_EQ(n.length(), 4);
}

}  // namespace

}  // namespace DotNoTestLocal
