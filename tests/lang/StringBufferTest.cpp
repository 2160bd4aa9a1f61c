/*
 * Pins down the editing rules of StringBuffer: how capacity grows, which positions are accepted
 * and which throw, and that copies share no changes. Small helpers turn a buffer into a
 * std::string and an expected index exception into a bool, so that a check fits on one line.
 */
#include <gtest/gtest.h>

#include <string>

#include "Throws.h"
#include "lang/StringBuffer.h"

namespace StringBufferTestLocal {

static std::string strStringBuffer(const StringBuffer& b) { return std::string(b.data(), b.length()); }

// Runs an operation that must throw StringIndexOutOfBoundsException.
template <class F>
static bool throwsIndex(F f) {
    return throwsA<StringIndexOutOfBoundsException>(f);
}

TEST(StringBufferTest, CapacityGrowth) {
    StringBuffer none(0);
    EXPECT_EQ(none.toString().length(), 0);
    none.append("abc");
    EXPECT_EQ(none.capacity(), 4);
    StringBuffer b;
    for (int i = 0; i < 20; ++i) b.append('x');
    EXPECT_EQ(b.capacity(), 32);
    // A text of 4 characters gets 16 spare places: 4 + 16 = 20.
    EXPECT_EQ(StringBuffer("abcd").capacity(), 20);
}

TEST(StringBufferTest, EditingAndBounds) {
    // Edits change the buffer in place, so each check starts from a fresh one. Range ends are
    // inclusive: deleteRange(1, 2) takes out b and c.
    auto abcd = [] { return StringBuffer("abcd"); };
    EXPECT_EQ(strStringBuffer(abcd().deleteRange(1, 2)), "ad");
    EXPECT_EQ(strStringBuffer(abcd().deleteRange(0, 3)), "");
    EXPECT_TRUE(throwsIndex([&] { abcd().deleteRange(1, 4); }));
    // Position 4, one past the last character, is accepted and removes the last one; 5 throws.
    EXPECT_EQ(strStringBuffer(abcd().deleteCharAt(4)), "abc");
    EXPECT_TRUE(throwsIndex([&] { abcd().deleteCharAt(5); }));
    EXPECT_STREQ(abcd().substring(1, 2).c_str(), "bc");
    EXPECT_TRUE(throwsIndex([&] { abcd().substring(1, 4); }));
    // A start equal to the length finds nothing in indexOf but throws in lastIndexOf.
    EXPECT_EQ(abcd().indexOf('x', 4), -1);
    EXPECT_TRUE(throwsIndex([&] { abcd().lastIndexOf('a', 4); }));
    EXPECT_EQ(strStringBuffer(abcd().insert(2, "XY")), "abXYcd");
    EXPECT_TRUE(throwsIndex([&] { abcd().insert(5, 'X'); }));
    EXPECT_EQ(strStringBuffer(abcd().insert(4, 'X')), "abcdX");
    EXPECT_EQ(strStringBuffer(StringBuffer("abc").reverse()), "cba");
    EXPECT_EQ(strStringBuffer(StringBuffer("").reverse()), "");
    EXPECT_TRUE(throwsIndex([&] { abcd().charAt(4); }));
}

TEST(StringBufferTest, SetLength) {
    StringBuffer b("abcd");
    b.setLength(2);
    EXPECT_EQ(strStringBuffer(b), "ab");
    b.setLength(6);
    EXPECT_EQ(b.length(), 6);
    // The explicit length 6 keeps the four NULs; without it the expected text would end at the
    // first.
    EXPECT_EQ(std::string(b.data(), 6), std::string("ab\0\0\0\0", 6));
    EXPECT_TRUE(throwsIndex([&] { b.setLength(-1); }));
}

TEST(StringBufferTest, AppendValues) {
    StringBuffer b;
    b.append(1.5).append(' ').append(true).append(' ').append(-7).append(String(" s"));
    EXPECT_EQ(strStringBuffer(b), "1.5 true -7 s");
    EXPECT_STREQ(b.toString().c_str(), "1.5 true -7 s");
}

TEST(StringBufferTest, CopiesAreIndependent) {
    StringBuffer a("one");
    StringBuffer b;
    b = a;
    b.setCharAt(0, 'O');
    EXPECT_EQ(strStringBuffer(a), "one");
    EXPECT_EQ(strStringBuffer(b), "One");
    StringBuffer c(a);
    c.append('!');
    EXPECT_EQ(strStringBuffer(a), "one");
}

TEST(StringBufferTest, NullDestinationThrows) {
    bool thrown = false;
    try {
        StringBuffer("ab").getChars(0, 1, nullptr, 0);
    } catch (NullPointerException* e) {
        thrown = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(thrown);
}

}  // namespace StringBufferTestLocal
