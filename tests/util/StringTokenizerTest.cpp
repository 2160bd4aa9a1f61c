/*
 * Splits texts with a tokenizer and pins down how countTokens, hasMoreTokens and nextToken affect
 * one another. A count, once taken, is remembered and goes down with the tokens, so hasMoreTokens
 * can answer differently with and without it. Without a count, hasMoreTokens can promise a token
 * where just delimiters are left, and nextToken then throws. The walk helper records that case as
 * "!" so it can stand in the table of expected tokens.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/Throwable.h"
#include "util/StringTokenizer.h"

namespace StringTokenizerTestLocal {

namespace {

// Takes the length from the String and does not stop at the first zero character.
std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// The exception is thrown as a pointer, so the handler that catches it also has to dispose of it,
// here with Throwable::Delete.
bool nextTokenThrows(StringTokenizer& tokenizer) {
    try {
        tokenizer.nextToken();
    } catch (NoSuchElementException* e) {
        Throwable::Delete(e);
        return true;
    }
    return false;
}

// Takes tokens while hasMoreTokens says so; "!" stands for a
// NoSuchElementException, after which the walk stops.
std::vector<std::string> walk(StringTokenizer& tokenizer) {
    // The loop asks for no count, so the result shows what hasMoreTokens answers by itself.
    std::vector<std::string> tokens;
    while (tokenizer.hasMoreTokens()) {
        try {
            tokens.push_back(str(tokenizer.nextToken()));
        } catch (NoSuchElementException* e) {
            EXPECT_EQ(str(e->getMessage()), "File: src/util/StringTokenizer Line: 16");
            Throwable::Delete(e);
            tokens.push_back("!");
            break;
        }
    }
    return tokens;
}

TEST(StringTokenizerTest, Splitting) {
    struct {
        const char* text;
        const char* delimiters;
        int count;
        std::vector<std::string> tokens;
    } cases[] = {
        {"a,b,,c", ",", 3, {"a", "b", "c"}},
        {",,a", ",", 1, {"a"}},
        {"a", ",", 1, {"a"}},
        {"a,,", ",", 1, {"a", "!"}},
        {"", ",", 0, {}},
        {"a b\tc  d", " \t", 4, {"a", "b", "c", "d"}},
        {"x;y z;", "; ", 3, {"x", "y", "z"}},
        {"path/to\\file", "/\\", 3, {"path", "to", "file"}},
        {"abc", "", 1, {"!"}},
        {",", ",", 0, {"!"}},  // only delimiters: hasMoreTokens still says yes
    };
    for (const auto& c : cases) {
        // Counting changes how a later walk ends, so the count and the walk use separate
        // tokenizers. For "a,," the count is 1, yet the walk gives "a" and then "!", because a
        // comma is still left after the first token.
        StringTokenizer counted(String(c.text), String(c.delimiters));
        EXPECT_EQ(counted.countTokens(), c.count) << c.text;
        StringTokenizer tokenizer(String(c.text), String(c.delimiters));
        EXPECT_EQ(walk(tokenizer), c.tokens) << '"' << c.text << "\" by \"" << c.delimiters << '"';
    }
}

TEST(StringTokenizerTest, ARememberedCountEndsTheWalk) {
    // With the count taken first, the trailing delimiters of "a,," no longer
    // look like a token.
    StringTokenizer tokenizer(String("a,,"), String(","));
    EXPECT_EQ(tokenizer.countTokens(), 1);
    EXPECT_EQ(walk(tokenizer), std::vector<std::string>{"a"});
    // Taking "a" lowered the remembered count from 1 to 0, which ends the walk without an
    // exception. Asking for a token anyway still throws.
    EXPECT_EQ(tokenizer.countTokens(), 0);
    EXPECT_TRUE(nextTokenThrows(tokenizer));

    StringTokenizer counted(String("a b c"), String(" "));
    EXPECT_EQ(counted.countTokens(), 3);
    EXPECT_EQ(str(counted.nextToken()), "a");
    EXPECT_EQ(counted.countTokens(), 2);
    // nextElement takes from the same sequence as nextToken and lowers the same count.
    EXPECT_EQ(str(counted.nextElement()), "b");
    EXPECT_EQ(str(counted.nextToken()), "c");
    EXPECT_EQ(counted.countTokens(), 0);
    EXPECT_FALSE(counted.hasMoreElements());
}

TEST(StringTokenizerTest, DelimitersForOneCall) {
    StringTokenizer tokenizer(String("a b;c"), String(" "));
    // Split by spaces, the tokens are "a" and "b;c". The next call but one splits the rest by ";"
    // and so takes just "b" from it.
    EXPECT_EQ(tokenizer.countTokens(), 2);
    EXPECT_EQ(str(tokenizer.nextToken()), "a");
    EXPECT_EQ(str(tokenizer.nextToken(String(";"))), "b");
    EXPECT_EQ(tokenizer.countTokens(), 1);  // counted again after the other set
    EXPECT_EQ(str(tokenizer.nextToken()), "c");
    EXPECT_FALSE(tokenizer.hasMoreTokens());
    EXPECT_EQ(tokenizer.countTokens(), 0);
}

TEST(StringTokenizerTest, TokensAreInternedAndCopiesIndependent) {
    StringTokenizer tokenizer(String("key=value"), String("="));
    StringTokenizer copy(tokenizer);
    // Equal data pointers show that the token is the shared interned text and not a fresh copy.
    EXPECT_EQ(tokenizer.nextToken().data(), String("key").data());
    // The copy has its own position, so it still starts at "key" after the original has moved on.
    EXPECT_EQ(str(copy.nextToken()), "key");
    EXPECT_EQ(str(tokenizer.nextToken()), "value");
    EXPECT_EQ(str(copy.nextToken()), "value");
    EXPECT_EQ(copy.getClass(), &ObjectRefCount::s_class);

    StringTokenizer empty;
    EXPECT_FALSE(empty.hasMoreTokens());
    EXPECT_TRUE(nextTokenThrows(empty));
    EXPECT_FALSE(empty.getReturnTokens());
    StringTokenizer flagged(String("a"), String(","), true);
    EXPECT_TRUE(flagged.getReturnTokens());
    flagged.setReturnTokens(false);
    EXPECT_FALSE(flagged.getReturnTokens());
    // This text contains no delimiter, so the flag has no bearing on the token.
    EXPECT_EQ(str(flagged.nextToken()), "a");
}

}  // namespace

}  // namespace StringTokenizerTestLocal
