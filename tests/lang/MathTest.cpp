/*
 * Checks Math against the C++ standard library where the two agree, and against fixed numbers
 * where Math has rules of its own: halves that round upwards, results outside the int range, the
 * sign of zero, NaN in max and min, and the random sequence. EXPECT_EQ treats 0.0 and -0.0 as
 * equal, so tests that care about the sign of zero ask std::signbit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "lang/Math.h"

namespace MathTestLocal {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(MathTest, RoundingRules) {
    // Halves separate the two functions: rint goes to the even neighbour (2.5 to 2, 3.5 to 4),
    // while round goes towards positive infinity (2.5 to 3, -2.5 to -2).
    struct {
        double x;
        double rint;
        int32_t round;
    } cases[] = {
        {2.5, 2.0, 3},   {3.5, 4.0, 4},   {-2.5, -2.0, -2}, {-3.5, -4.0, -3}, {2.4, 2.0, 2},
        {2.6, 3.0, 3},   {-2.6, -3.0, -3}, {0.0, 0.0, 0},   {0.5, 0.0, 1},    {-0.5, -0.0, 0},
        {1e9 + 0.5, 1e9, 1000000001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Math::rint(c.x), c.rint) << c.x;
        EXPECT_EQ(Math::round(c.x), c.round) << c.x;
    }
    // rint agrees with the C library's round-half-even nearbyint.
    for (double x = -20.0; x <= 20.0; x += 0.25) EXPECT_EQ(Math::rint(x), std::nearbyint(x)) << x;
    // Outside the int range the conversion answers the integer-indefinite value.
    for (double x : {3e9, -3e9, kInf, -kInf, kNaN}) EXPECT_EQ(Math::round(x), INT32_MIN) << x;
    EXPECT_EQ(Math::round(2147483646.4), 2147483646);
    // This one is in range: the nearest integer is -2147483648, which happens to equal the value
    // given for failures.
    EXPECT_EQ(Math::round(-2147483648.2), INT32_MIN);
}

TEST(MathTest, IEEERemainder) {
    // The C library's remainder is the IEEE operation itself; x - rint (x / y) * y
    // meets it wherever the product is exact.
    for (double x : {5.0, -5.0, 7.5, 10.0, 1e10, 0.3, -11.0, 6.0})
        for (double y : {3.0, -2.0, 0.5, 4.0})
            EXPECT_EQ(Math::IEEEremainder(x, y), std::remainder(x, y)) << x << " " << y;
    EXPECT_TRUE(std::signbit(Math::IEEEremainder(-0.0, 3.0)));
    // -6 / 3 is -2, and -6 - (-2 * 3) gives a positive zero, where the IEEE operation would keep
    // the sign of x. The loop above cannot see this difference.
    EXPECT_FALSE(std::signbit(Math::IEEEremainder(-6.0, 3.0)));
    EXPECT_EQ(Math::IEEEremainder(-6.0, 3.0), 0.0);
}

TEST(MathTest, AbsMinMax) {
    EXPECT_TRUE(std::signbit(Math::abs(-0.0)));
    EXPECT_EQ(Math::abs(-1.5), 1.5);
    EXPECT_EQ(Math::abs(-1.5f), 1.5f);
    EXPECT_EQ(Math::abs(int32_t(-7)), 7);
    // The most negative integer has no positive counterpart in its type, so it comes back
    // unchanged and abs can return a negative number.
    EXPECT_EQ(Math::abs(INT32_MIN), INT32_MIN);
    EXPECT_EQ(Math::abs(INT64_MIN), INT64_MIN);
    EXPECT_EQ(Math::abs(int64_t(-1) << 40), int64_t(1) << 40);

    EXPECT_EQ(Math::max(1.0, 2.0), 2.0);
    EXPECT_EQ(Math::min(1.0, 2.0), 1.0);
    EXPECT_EQ(Math::max(int32_t(-3), int32_t(4)), 4);
    EXPECT_EQ(Math::min(int64_t(-3), int64_t(4)), -3);
    EXPECT_EQ(Math::max(2.0f, 1.0f), 2.0f);
    // A NaN on either side gives b.
    EXPECT_TRUE(std::isnan(Math::max(1.0, kNaN)));
    // Argument order therefore matters: the same pair gives NaN or 1.0 depending on which side the
    // NaN is on.
    EXPECT_EQ(Math::max(kNaN, 1.0), 1.0);
    EXPECT_EQ(Math::min(kNaN, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(Math::min(1.0, kNaN)));
}

TEST(MathTest, FunctionsAndConstants) {
    EXPECT_EQ(Math::E, std::exp(1.0));
    EXPECT_EQ(Math::PI, std::acos(-1.0));
    for (double x : {-700.0, -1.0, 0.0, 0.5, 1.0, 10.0, 700.0}) EXPECT_DOUBLE_EQ(Math::exp(x), std::exp(x)) << x;
    EXPECT_EQ(Math::exp(0.0), 1.0);
    EXPECT_DOUBLE_EQ(Math::log2(8.0), 3.0);
    EXPECT_DOUBLE_EQ(Math::log(Math::E), 1.0);
    EXPECT_DOUBLE_EQ(Math::atan2(1.0, 0.0), Math::PI / 2);
    EXPECT_DOUBLE_EQ(Math::pow(2.0, 10.0), 1024.0);
    EXPECT_EQ(Math::sqrt(16.0), 4.0);
    EXPECT_EQ(Math::ceil(1.2), 2.0);
    EXPECT_EQ(Math::floor(-1.2), -2.0);
}

// The first values of the C runtime's rand (seed 1), which every thread
// starts again from.
TEST(MathTest, RandomFollowsTheRuntimeGenerator) {
    const int first[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    std::vector<double> values;
    // A new thread starts the sequence from its beginning, whatever random calls this thread has
    // made before. The join must come before the values are read.
    std::thread([&] {
        for (size_t i = 0; i < std::size(first); ++i) values.push_back(Math::random());
    }).join();
    for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(values[i], first[i] / 32767.1) << i;

    double largest = 0.0;
    // 70000 draws are more than twice the 32768 possible values, enough for the largest, 32767, to
    // turn up. Dividing by 32767.1 keeps even that one below 1.
    for (int i = 0; i < 70000; ++i) {
        double r = Math::random();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        largest = std::max(largest, r);
    }
    EXPECT_EQ(largest, 32767 / 32767.1);
}

}  // namespace

}  // namespace MathTestLocal
