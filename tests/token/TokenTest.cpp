/*
 * Checks the 32-bit token word, the arrays that group tokens, the holder that stores one token or
 * a list, and the method table for tokens. A word with the top bit set carries its type and value
 * itself; a word without it is a handle that TokenArray::fromHandle turns back into an array.
 * Group tokens count references on their array, so many tests make a change and then compare
 * getRefCount with the number of holders. Shared ranges add a second level: several arrays read
 * one block of tokens, which holds the references until the last reader is gone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "lang/Throwable.h"
#include "props/ObjectValue.h"
#include "token/Token.h"

namespace TokenTestLocal {

namespace {

std::string textToken(const String& s) { return std::string(s.data(), s.length()); }

SmartObject<TokenArray> newArray(uint8_t type = 0) {
    SmartObject<TokenArray> array = makeObject<TokenArray>();
    array->setType(type);
    return array;
}

// The local smart pointer gives up its reference on return, so the returned token is the sole
// owner of the new array. Tests that expect a fresh group to have a count of 1, or the array to
// die with its token, rest on this.
Token groupToken(uint8_t type, std::initializer_list<Token> tokens = {}) {
    SmartObject<TokenArray> array = newArray(type);
    for (const Token& t : tokens) array->add(t);
    return Token(array.get());
}

Token op(uint32_t id) { return Token(id, tokenOperator); }
// A keyword value is split: the id takes the low 16 bits and the spelling starts at bit 16, so
// kw(7, 3) holds 0x030007. The word keeps 24 bits of value, which leaves eight for the spelling.
Token kw(uint32_t id, uint32_t spelling = 0) { return Token(id | (spelling << 16), tokenKeyword); }
Token ident(uint32_t id) { return Token(id, tokenIdentifier); }

// An immediate word has the top bit set, the type in bits 24 to 30 and the value in the low 24
// bits, so a keyword (type 2) with value 0x030007 gives 0x82030007. For a keyword id() drops the
// spelling and returns 7; for the other types in the table it returns the whole 24-bit value.
TEST(TokenTest, WordsOfImmediateTokens) {
    struct Case {
        uint32_t value;
        uint8_t type;
        uint32_t word;
        uint32_t id;
    } cases[] = {
        {5, tokenOperator, 0x81000005, 5},
        {0x030007, tokenKeyword, 0x82030007, 7},
        {0xFFFFFFFF, tokenNewLine, 0x91FFFFFF, 0xFFFFFF},
        {0x1234567, tokenIdentifier, 0x84234567, 0x234567},  // value cut to 24 bits
        {1, 0xFF, 0xFF000001, 1},                            // type cut to 7 bits
        {0, tokenInvalid, 0x80000000, 0},
    };
    for (const Case& c : cases) {
        Token t(c.value, c.type);
        EXPECT_EQ(t.fullId(), c.word) << std::hex << c.word;
        EXPECT_EQ(t.id(), c.id) << std::hex << c.word;
        EXPECT_EQ(t.getTokenGroup(), nullptr);
    }
    EXPECT_EQ(Token().fullId(), Token::kEmpty);
    EXPECT_FALSE(Token().isValid());
    EXPECT_FALSE(Token(0xFFFFFF, tokenInvalid).isValid());
}

TEST(TokenTest, TypeTests) {
    Token paren = groupToken(tokenParenthesis);
    Token stringGroup = groupToken(tokenGroupString);
    Token lineCommentGroup = groupToken(tokenGroupLineComment);
    Token list = groupToken(0);

    EXPECT_TRUE(op(5).isOperator());
    EXPECT_TRUE(op(5).isOperator(5));
    EXPECT_FALSE(op(5).isOperator(6));
    EXPECT_TRUE(op(5).isValid());
    EXPECT_TRUE(kw(7, 3).isKeyword(7));
    EXPECT_FALSE(kw(7, 3).isKeyword(0x030007));
    EXPECT_TRUE(kw(7, 3).isId(7));
    EXPECT_TRUE(Token(9, tokenPreKeyword).isPreKeyword(9));
    EXPECT_TRUE(Token(3, tokenString).isString());
    EXPECT_TRUE(Token(3, tokenShortString).isString());
    EXPECT_FALSE(Token(3, tokenChar).isString());
    EXPECT_TRUE(stringGroup.isString());
    EXPECT_TRUE(Token(1, tokenShortChar).isChar());
    EXPECT_TRUE(lineCommentGroup.isLineComment());
    EXPECT_TRUE(lineCommentGroup.isCommentType());
    EXPECT_TRUE(Token(0, tokenCommentMiddle).isCommentType());
    EXPECT_FALSE(Token(0, tokenNumber).isCommentType());
    EXPECT_TRUE(Token(0, tokenShortNumber).isNumber());
    EXPECT_TRUE(Token(0, tokenShortWhiteSpace).isWhiteSpace());
    EXPECT_TRUE(Token(0, tokenShortWhiteSpace).isShortStringType());
    EXPECT_TRUE(Token(0, tokenPreString).isStringType());
    EXPECT_TRUE(stringGroup.isStringType());
    EXPECT_FALSE(op(1).isStringType());
    EXPECT_TRUE(paren.isParenthesis());
    // Parentheses come in two forms, a group array of that type and a single operator token with a
    // reserved id, and isParenthesis accepts both. A plain list of type 0 is neither.
    EXPECT_TRUE(op(Token::kParenthesisOperator).isParenthesis());
    EXPECT_FALSE(list.isParenthesis());

    // Group tests read the array's group type; a group is valid and has no id.
    EXPECT_TRUE(paren.isGroupType());
    EXPECT_TRUE(paren.isGroupType(tokenParenthesis));
    EXPECT_TRUE(paren.isType(tokenParenthesis));
    EXPECT_FALSE(paren.isOperator());
    EXPECT_TRUE(list.isValid());
    // A group reports id 0, yet isId(0) is false, so a group can't be mistaken for an immediate
    // token whose id is zero.
    EXPECT_EQ(list.id(), 0u);
    EXPECT_FALSE(list.isId(0));
    EXPECT_EQ(list.fullId() & Token::kImmediate, 0u);
    EXPECT_EQ(TokenArray::fromHandle(list.fullId()), list.getTokenGroup());
    EXPECT_TRUE(Token::isWhiteSpace(11));
    EXPECT_FALSE(Token::isWhiteSpace('\n'));
}

// The first two characters go into bits 16 to 23 and 8 to 15; the low byte holds the third
// character or, for shorter texts, the count. Quoted ab gives 61 62 02 and quoted abc gives 61 62
// 63. A third character with code 1 has to be refused because it would read as a count, whereas 9,
// a tab, is accepted. The quotes are not stored; the type brings them back.
TEST(TokenTest, ShortStringsPackAndUnpack) {
    struct Case {
        std::string text;
        bool packed;
        uint32_t word;  // when packed
    } cases[] = {
        {"\"ab\"", true, 0x87616202},
        {"''", true, 0x88000000},
        {"\"abc\"", true, 0x87616263},
        {"'x'", true, 0x88780001},
        {std::string("\"ab\xc8\""), true, 0x876162C8},
        {"\"abcd\"", false, 0},
        {"  \t", true, 0x94202009},
        {" ", true, 0x94200001},
        {"    ", false, 0},   // white space beyond three characters would be cut
        {"\"", false, 0},     // a lone quote is no literal
        {"x\"", false, 0},
        {"", false, 0},
        {std::string("\"ab\x01\""), false, 0},  // a third character of 1 reads as a count
    };
    for (const Case& c : cases) {
        Token t;
        EXPECT_EQ(t.setShortString(String(c.text.data(), static_cast<int>(c.text.size()))), c.packed) << c.text;
        if (!c.packed) {
            EXPECT_EQ(t.fullId(), Token::kEmpty) << c.text;
            continue;
        }
        EXPECT_EQ(t.fullId(), c.word) << c.text;
        EXPECT_EQ(textToken(t.getShortString()), c.text);
    }
    EXPECT_EQ(textToken(op(1).getShortString()), "");
}

// Numbers keep their digits as characters and not their numeric value, in the same layout as short
// strings: 42 becomes 34 32 02 and 255 becomes 32 35 35. Digit codes start at 0x30, so a third
// digit can't be taken for a count.
TEST(TokenTest, ShortNumbersPackAndUnpack) {
    struct Case {
        const char* text;
        bool packed;
        uint32_t word;
    } cases[] = {
        {"7", true, 0x90370001},
        {"42", true, 0x90343202},
        {"255", true, 0x90323535},
        {"1234", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        Token t;
        EXPECT_EQ(t.setShortNumber(String(c.text)), c.packed) << c.text;
        if (c.packed) {
            EXPECT_EQ(t.fullId(), c.word) << c.text;
            EXPECT_TRUE(t.isShortNumber());
            EXPECT_EQ(textToken(t.getShortNumber()), c.text);
        }
    }
    EXPECT_EQ(textToken(Token(1, tokenShortString).getShortNumber()), "");
}

// Two spellings of keyword 7 are equal, but keyword 7 and operator 7 are not. Groups are equal
// when they have the same length and equal elements in the same order, so a1 and a2 match although
// they are separate arrays and keyword 2 is spelled differently. A group differs from an immediate
// token even if its first element equals that token.
TEST(TokenTest, Equality) {
    Token a1 = groupToken(0, {ident(1), kw(2)});
    Token a2 = groupToken(tokenParenthesis, {ident(1), kw(2, 5)});
    Token shorter = groupToken(0, {ident(1)});
    struct Case {
        Token a;
        Token b;
        bool equal;
    } cases[] = {
        {kw(7, 3), kw(7), true},
        {kw(7), kw(8), false},
        {kw(7), op(7), false},
        {op(7), op(7), true},
        {Token(), Token(), true},
        {Token(0xFFFFFF, tokenInvalid), Token(), false},
        {a1, a1, true},
        {a1, a2, true},  // element by element; the group type is not compared
        {a1, shorter, false},
        {a1, ident(1), false},
        {ident(1), a1, false},
    };
    for (const Case& c : cases) EXPECT_EQ(c.a.equals(c.b), c.equal) << std::hex << c.a.fullId() << " " << c.b.fullId();
}

// The count starts at 1 for the new array, goes to 2 with the first token and back to 1 on
// Release. The copy and the assignment bring it to 3; overwriting one and releasing the other
// return it to 1. A move hands the reference over without counting and empties the source. The
// object count of the class then shows that the last token destroyed the array.
TEST(TokenTest, GroupReferencesFollowCopiesAndAssignment) {
    int before = TokenArray::s_class.getObjectCount();
    TokenArray* array = new TokenArray;
    {
        Token first(array);
        EXPECT_EQ(array->getRefCount(), 2);
        array->Release();  // the token now holds the only reference
        Token copy(first);
        EXPECT_EQ(array->getRefCount(), 2);
        Token assigned;
        assigned = copy;
        EXPECT_EQ(array->getRefCount(), 3);
        assigned = copy;  // same word: nothing changes
        EXPECT_EQ(array->getRefCount(), 3);
        assigned = op(1);
        EXPECT_EQ(array->getRefCount(), 2);
        copy.release();
        EXPECT_EQ(copy.fullId(), Token::kEmpty);
        EXPECT_EQ(array->getRefCount(), 1);
        Token moved(std::move(first));
        EXPECT_EQ(first.fullId(), Token::kEmpty);
        EXPECT_EQ(array->getRefCount(), 1);
    }
    EXPECT_EQ(TokenArray::s_class.getObjectCount(), before);
}

// A handle is a plain number that holds no reference, so it can outlive its array; the lookup then
// has to give null and not a stale pointer. Null is also the answer for 0 and for 0x7FFFFFFF, the
// largest word without the immediate bit.
TEST(TokenTest, HandlesOfDeadArraysNameNoArray) {
    uint32_t handle;
    {
        Token t = groupToken(0);
        handle = t.fullId();
        EXPECT_NE(TokenArray::fromHandle(handle), nullptr);
    }
    EXPECT_EQ(TokenArray::fromHandle(handle), nullptr);
    EXPECT_EQ(TokenArray::fromHandle(0), nullptr);
    EXPECT_EQ(TokenArray::fromHandle(0x7FFFFFFF), nullptr);
    EXPECT_EQ(Token(static_cast<TokenArray*>(nullptr)).fullId(), Token::kEmpty);
}

// Texts tokenized on different threads share the handle table.
TEST(TokenTest, HandlesOnSeveralThreads) {
    std::atomic<int> wrong{0};
    // A round builds an inner group inside an outer one and destroys both at its end, so handles
    // are given out and returned on four threads at once. The null test has to come first because
    // the later conditions use the array pointer.
    auto work = [&wrong] {
        for (int round = 0; round < 2000; ++round) {
            Token outer = groupToken(0, {groupToken(tokenParenthesis, {op(1)}), ident(static_cast<uint32_t>(round))});
            TokenArray* array = outer.getTokenGroup();
            if (!array || TokenArray::fromHandle(outer.fullId()) != array || array->size() != 2 ||
                !array->at(0).isParenthesis())
                ++wrong;
        }
    };
    Token first = groupToken(0);  // the class pool exists before the threads start
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(work);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// ---------------------------------------------------------------------------
// TokenArray

TEST(TokenArrayTest, GrowthSteps) {
    // The growth step starts at 10 and is capped at 1024. Eleven tokens in an empty array need two
    // steps, to 10 and 20. A reserve of 100 with one add ends at 110, and the capacity of 4
    // reported after clear ends at 14. With 8182 reserved, the first growth gives 8192 and the
    // 8193rd token takes one capped step to 9216.
    struct Case {
        int reserve;
        bool clearFirst;
        int adds;
        int capacity;
    } cases[] = {
        {0, false, 10, 10}, {0, false, 11, 20}, {100, false, 1, 110}, {0, true, 1, 14}, {8182, false, 8193, 9216},
    };
    for (const Case& c : cases) {
        TokenArray array(c.reserve);
        if (c.clearFirst) {
            array.add(op(1));
            array.clear();
            EXPECT_EQ(array.getCapacity(), 4);
            EXPECT_FALSE(array.hasStorage());
        }
        for (int i = 0; i < c.adds; ++i) array.add(op(1));
        EXPECT_EQ(array.getCapacity(), c.capacity) << c.reserve << " " << c.adds;
    }
    // Past the capped step the capacity keeps stepping by 1024.
    TokenArray big;
    for (int i = 0; i < 20000; ++i) big.add(Token(static_cast<uint32_t>(i), tokenIdentifier));
    EXPECT_GE(big.getCapacity(), 20000);
    EXPECT_LT(big.getCapacity(), 20000 + 1024);
    for (int i = 0; i < 20000; i += 997) EXPECT_EQ(big.get(i).id(), static_cast<uint32_t>(i));
}

// A capacity has to fit in 24 bits: 0x1000000 throws and leaves the array at 0, while 0xFFFFFF is
// still accepted. The exception arrives as a pointer, so the handler has to dispose of it through
// Throwable::Delete.
TEST(TokenArrayTest, CapacityAboveTwentyFourBitsIsRefused) {
    TokenArray array;
    try {
        array.ensureCapacity(0x1000000);
        FAIL() << "no exception";
    } catch (ArrayIndexOutOfBoundsException* e) {
        Throwable::Delete(e);
    }
    EXPECT_EQ(array.getCapacity(), 0);
    array.ensureCapacity(0xFFFFFF);
    EXPECT_EQ(array.getCapacity(), 0xFFFFFF);
}

std::string ids(const TokenArray& array) {
    std::string out;
    for (int i = 0; i < array.size(); ++i) out += static_cast<char>('A' + array.get(i).id());
    return out;
}

// A request that doesn't fit changes nothing and isn't cut down to fit: removing three tokens from
// index 2 of four would reach 5, so ABCD stays. Inserting at 4, the size, appends, while 5 and -1
// are ignored. In the table, a is the index, or the count for removeLast; b is the count to remove
// or the id to insert, where 25 prints as Z.
TEST(TokenArrayTest, RemoveAndInsert) {
    struct Case {
        const char* op;
        int a;
        int b;
        const char* expected;
    } cases[] = {
        {"remove", 1, 1, "ACD"}, {"remove", 2, 3, "ABCD"},  {"remove", -1, 1, "ABCD"}, {"remove", 0, 4, ""},
        {"insert", 0, 25, "ZABCD"}, {"insert", 4, 25, "ABCDZ"}, {"insert", 5, 25, "ABCD"}, {"insert", -1, 25, "ABCD"},
        {"last", 2, 0, "AB"},     {"last", 5, 0, "ABCD"},
    };
    for (const Case& c : cases) {
        TokenArray array;
        for (uint32_t i = 0; i < 4; ++i) array.add(ident(i));
        std::string what(c.op);
        if (what == "remove") array.remove(c.a, c.b);
        else if (what == "insert") array.add(ident(static_cast<uint32_t>(c.b)), c.a);
        else array.removeLast(c.a);
        EXPECT_EQ(ids(array), c.expected) << c.op << " " << c.a << " " << c.b;
    }
    // Freed slots hold the empty token again.
    TokenArray array;
    for (uint32_t i = 0; i < 4; ++i) array.add(ident(i));
    array.remove(1);
    EXPECT_EQ(array.size(), 3);
    EXPECT_EQ(array.at(3).fullId(), Token::kEmpty);
    // Reading through get outside the range gives the empty token, as do removeLast and getLast on
    // an empty array.
    EXPECT_EQ(array.get(3).fullId(), Token::kEmpty);
    EXPECT_EQ(array.get(-1).fullId(), Token::kEmpty);
    EXPECT_EQ(array.removeLast().id(), 3u);
    EXPECT_EQ(TokenArray().removeLast().fullId(), Token::kEmpty);
    EXPECT_EQ(TokenArray().getLast().fullId(), Token::kEmpty);
}

// A slot with a group token accounts for one reference, on top of the one inner holds itself. Two
// slots make 3, appending the array to itself makes 5, removing two gives 3 and overwriting one
// gives 2. Trimming must keep that count.
TEST(TokenArrayTest, SlotsHoldReferences) {
    SmartObject<TokenArray> inner = newArray();
    {
        TokenArray outer;
        outer.add(Token(inner.get()));
        outer.add(Token(inner.get()));
        EXPECT_EQ(inner->getRefCount(), 3);
        outer.addAll(&outer);  // appending itself copies what was there
        EXPECT_EQ(outer.size(), 4);
        EXPECT_EQ(inner->getRefCount(), 5);
        outer.remove(0, 2);
        EXPECT_EQ(inner->getRefCount(), 3);
        outer.set(0, op(1));
        EXPECT_EQ(inner->getRefCount(), 2);
        outer.trimToSize();
        EXPECT_EQ(outer.getCapacity(), 2);
        EXPECT_EQ(inner->getRefCount(), 2);
    }
    EXPECT_EQ(inner->getRefCount(), 1);
}

// The search ignores a keyword's spelling and matches groups by content, so sameContent is found
// where paren stands though it is another array. It doesn't look inside groups, hence ident(1)
// gives -1. A start at 4, the size, finds nothing.
TEST(TokenArrayTest, IndexOf) {
    Token paren = groupToken(tokenParenthesis, {ident(1), ident(2)});
    Token sameContent = groupToken(tokenParenthesis, {ident(1), ident(2)});
    TokenArray array;
    array.add(op(3));
    array.add(kw(7, 2));
    array.add(paren);
    array.add(op(3));
    struct Case {
        Token token;
        int start;
        int expected;
    } cases[] = {
        {op(3), 0, 0}, {op(3), 1, 3}, {kw(7), 0, 1}, {kw(7, 9), 0, 1}, {Token(7, tokenIdentifier), 0, -1},
        {sameContent, 0, 2}, {op(3), 4, -1}, {ident(1), 0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(array.indexOf(c.token, c.start), c.expected) << std::hex << c.token.fullId();
}

TEST(TokenArrayTest, TextAndRegistryBase) {
    TokenArray array;
    array.setType(tokenParenthesis);
    for (int i = 0; i < 3; ++i) array.add(op(1));
    EXPECT_EQ(textToken(array.toString()), "TokenArray 3 Type 22");
    EXPECT_EQ(textToken(TokenArray::s_class.getBaseClassName()), "CollectionBase");
    EXPECT_EQ(TokenArray::s_class.getElementsPerBlock(), 256);
}

// A shared range reads the tokens where they stand; whichever array
// changes first copies them, so the other one never sees the change.
TEST(TokenArrayTest, SharedRangesCopyBeforeAnyChange) {
    using Change = void (*)(TokenArray&);
    struct Case {
        const char* name;
        Change change;
        const char* changed;
    } cases[] = {
        {"add", [](TokenArray& a) { a.add(ident(25)); }, "+Z"},
        {"insert", [](TokenArray& a) { a.add(ident(25), 0); }, "Z+"},
        {"set", [](TokenArray& a) { a.set(0, ident(25)); }, "Z-"},
        {"remove", [](TokenArray& a) { a.remove(0); }, "-"},
        {"removeLast", [](TokenArray& a) { a.removeLast(); }, "~"},
        {"clear", [](TokenArray& a) { a.clear(); }, ""},
        {"trim", [](TokenArray& a) { a.trimToSize(); }, "+"},
        {"moveFrom", [](TokenArray& a) {
             TokenArray other;
             other.add(ident(25));
             a.moveTokensFrom(&other);
         }, "+Z"},
    };
    // "+" stands for the tokens as they were, "-" for them less the first,
    // "~" for them less the last.
    auto expected = [](const char* pattern, const std::string& all) {
        std::string out;
        for (const char* p = pattern; *p; ++p) {
            if (*p == '+') out += all;
            else if (*p == '-') out += all.substr(1);
            else if (*p == '~') out += all.substr(0, all.size() - 1);
            else out += *p;
        }
        return out;
    };
    // For "remove", the pattern "-" gives CD when the part is changed, with the whole still
    // ABCDEF, and BCDEF when the whole is changed, with the part still BCD. The side that isn't
    // touched is compared with its original text in both runs, which would reveal a write into the
    // shared block without a copy.
    for (const Case& c : cases) {
        for (bool changePart : {false, true}) {
            SmartObject<TokenArray> whole = newArray();
            for (uint32_t i = 0; i < 6; ++i) whole->add(ident(i));
            SmartObject<TokenArray> part = whole->shareRange(1, 3);
            ASSERT_TRUE(part->isShared());
            EXPECT_EQ(ids(*part), "BCD");
            c.change(changePart ? *part : *whole);
            std::string wholeIds = changePart ? "ABCDEF" : expected(c.changed, "ABCDEF");
            std::string partIds = changePart ? expected(c.changed, "BCD") : "BCD";
            EXPECT_EQ(ids(*whole), wholeIds) << c.name << (changePart ? " on the part" : " on the whole");
            EXPECT_EQ(ids(*part), partIds) << c.name << (changePart ? " on the part" : " on the whole");
        }
    }
    // Moving the tokens of a shared array away leaves the block as it was.
    {
        SmartObject<TokenArray> whole = newArray();
        for (uint32_t i = 0; i < 3; ++i) whole->add(ident(i));
        SmartObject<TokenArray> part = whole->shareRange(0, 2);
        TokenArray target;
        target.moveTokensFrom(part.get());
        EXPECT_EQ(ids(target), "AB");
        EXPECT_EQ(part->size(), 0);
        EXPECT_EQ(ids(*whole), "ABC");
    }
    // Out of range: an empty array that shares nothing.
    TokenArray whole;
    whole.add(ident(0));
    // Against a size of 1, the first range starts before the array, the second ends after it, the
    // third starts at its end and the fourth has no length.
    for (auto range : {std::pair{-1, 1}, std::pair{0, 2}, std::pair{1, 1}, std::pair{0, 0}}) {
        SmartObject<TokenArray> part = whole.shareRange(range.first, range.second);
        EXPECT_EQ(part->size(), 0);
        EXPECT_FALSE(part->isShared());
    }
    EXPECT_FALSE(whole.isShared());
}

// Two parsers of one text share ranges of it at once, each on its own
// thread: one keeper serves them all and goes with the last of them.
TEST(TokenArrayTest, SharingOnSeveralThreadsAtOnce) {
    SmartObject<TokenArray> inner = newArray();
    // Starts of 0 to 3 with a length of 5 keep the ranges inside the eight identifiers; the group
    // token at index 8 is there to count references to the block. However many parts exist, inner
    // stays at 2: its own pointer and the one slot. Once the whole and the parts are dropped it
    // has to be 1, or the block has leaked.
    for (int round = 0; round < 200; ++round) {
        SmartObject<TokenArray> whole = newArray();
        for (uint32_t i = 0; i < 8; ++i) whole->add(ident(i));
        whole->add(Token(inner.get()));
        std::atomic<int> wrong{0};
        std::vector<SmartObject<TokenArray>> parts[4];
        std::vector<std::thread> threads;
        for (auto& mine : parts) {
            threads.emplace_back([&whole, &mine, &wrong] {
                for (int i = 0; i < 50; ++i) {
                    mine.push_back(whole->shareRange(i % 4, 5));
                    if (ids(*mine.back()) != std::string("ABCDEFGH").substr(i % 4, 5)) ++wrong;
                }
            });
        }
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(wrong.load(), 0);
        EXPECT_EQ(inner->getRefCount(), 2);
        whole = nullptr;
        for (auto& mine : parts) mine.clear();
        ASSERT_EQ(inner->getRefCount(), 1) << "round " << round;
    }
}

// Group tokens in a shared block keep one reference, held while any array
// reads the block, whichever of them goes first.
TEST(TokenArrayTest, SharedBlockHoldsItsGroupsUntilTheLastReaderGoes) {
    SmartObject<TokenArray> inner = newArray();
    // The count of 2 is made up of inner's own pointer and the shared block, whether two or three
    // arrays read that block. The add on partOfPart copies its one token into a private block,
    // which makes 3. Clearing the other pointers ends the shared block and leaves 2.
    for (bool wholeFirst : {true, false}) {
        SmartObject<TokenArray> whole = newArray();
        whole->add(op(1));
        whole->add(Token(inner.get()));
        whole->add(op(2));
        EXPECT_EQ(inner->getRefCount(), 2);
        SmartObject<TokenArray> part = whole->shareRange(1, 2);
        SmartObject<TokenArray> partOfPart = part->shareRange(0, 1);
        EXPECT_EQ(inner->getRefCount(), 2);
        EXPECT_EQ(partOfPart->at(0).getTokenGroup(), inner.get());
        if (wholeFirst) whole = nullptr;
        else part = nullptr;
        EXPECT_EQ(inner->getRefCount(), 2);
        // A copy made by a change holds references of its own.
        partOfPart->add(op(3));
        EXPECT_FALSE(partOfPart->isShared());
        EXPECT_EQ(inner->getRefCount(), 3);
        whole = nullptr;
        part = nullptr;
        EXPECT_EQ(inner->getRefCount(), 2);
        partOfPart = nullptr;
        EXPECT_EQ(inner->getRefCount(), 1);
    }
}

// ---------------------------------------------------------------------------
// TokenGroup

TEST(TokenGroupTest, HolderGrowsAndShrinks) {
    TokenGroup holder;
    EXPECT_EQ(holder.getCount(), 0);
    EXPECT_EQ(holder.get(0).fullId(), Token::kEmpty);
    holder.add(ident(1));
    EXPECT_EQ(holder.getCount(), 1);
    EXPECT_EQ(holder.getTokenGroup(), nullptr);
    EXPECT_EQ(holder.get(0).fullId(), ident(1).fullId());
    holder.add(ident(2));
    ASSERT_NE(holder.getTokenGroup(), nullptr);
    EXPECT_EQ(holder.getCount(), 2);
    EXPECT_EQ(holder.getLast().id(), 2u);
    EXPECT_EQ(holder.indexOf(ident(2)), 1);
    holder.add(ident(0), 0);
    EXPECT_EQ(holder.get(0).id(), 0u);
    holder.remove(0);
    holder.remove(1);
    holder.compact();
    EXPECT_EQ(holder.getTokenGroup(), nullptr);
    EXPECT_EQ(holder.fullId(), ident(1).fullId());
    EXPECT_EQ(holder.indexOf(ident(1)), 0);
    EXPECT_EQ(holder.indexOf(ident(2)), -1);
    EXPECT_EQ(holder.removeLast().id(), 1u);
    EXPECT_EQ(holder.getCount(), 0);
}

// A parenthesis group counts as one element, unlike a list of type 0. The add therefore must not
// append inside paren; it wraps paren and the new token in a new list of two.
TEST(TokenGroupTest, AddingToAHeldGroupMakesAList) {
    Token paren = groupToken(tokenParenthesis, {ident(1)});
    TokenGroup holder(paren);
    EXPECT_EQ(holder.getCount(), 1);
    holder.add(ident(2));
    EXPECT_EQ(holder.getCount(), 2);
    EXPECT_TRUE(holder.isGroupType(0));
    EXPECT_EQ(holder.get(0).getTokenGroup(), paren.getTokenGroup());
    EXPECT_EQ(paren.getTokenGroup()->getRefCount(), 2);  // paren and the list's slot

    holder.removeLast();
    holder.removeLast();
    holder.compact();  // an empty list becomes the empty holder
    EXPECT_EQ(holder.fullId(), Token::kEmpty);
    EXPECT_EQ(paren.getTokenGroup()->getRefCount(), 1);

    TokenGroup typed(groupToken(0));
    typed.setGroupType(tokenTemplate);
    EXPECT_TRUE(typed.isGroupType(tokenTemplate));
}

// ---------------------------------------------------------------------------
// The token method set

TEST(TokenMethodsTest, Behaviour) {
    ITypeMethods* methods = getTokenMethods();
    EXPECT_EQ(textToken(methods->getName()), "Simple");
    EXPECT_EQ(methods->size(), 4);
    EXPECT_EQ(methods->getType(), 0u);

    Token invalid;
    Token keyword = kw(7, 3);
    Token paren = groupToken(tokenParenthesis, {op(1)});
    EXPECT_EQ(textToken(methods->toString(&invalid)), "null");
    EXPECT_EQ(textToken(methods->toString(&keyword)), "82030007");
    EXPECT_EQ(textToken(methods->toString(&paren)), "TokenArray 1 Type 22");

    // The order follows the whole word, in which the type stands above the value: 0x81000001 comes
    // before 0x91FFFFFF.
    Token a(1, tokenOperator);
    Token b(0xFFFFFF, tokenNewLine);
    EXPECT_LT(methods->compare(&a, &b), 0);
    EXPECT_EQ(methods->compare(&a, &a), 0);
    EXPECT_EQ(methods->hashKey(&keyword), static_cast<int>(0x82030007));
    Token plain = kw(7);
    EXPECT_TRUE(methods->equals(&keyword, &plain));

    Token target;
    methods->assign(&target, &paren);
    EXPECT_EQ(target.getTokenGroup(), paren.getTokenGroup());
    EXPECT_EQ(paren.getTokenGroup()->getRefCount(), 2);

    // Boxing has three results: a wrapper object for an immediate token, the array itself for a
    // group, and a string object with the text null for an invalid token. The last check shows
    // that the caller is the sole owner of that string.
    SmartObject<Object> boxed = methods->toObject(&keyword);
    ASSERT_TRUE(boxed);
    EXPECT_TRUE(ObjectToken::s_class.isKindOf(boxed.get()));
    EXPECT_EQ(textToken(boxed->toString()), "82030007");
    SmartObject<Object> same = methods->toObject(&paren);
    EXPECT_EQ(same.get(), paren.getTokenGroup());
    SmartObject<Object> none = methods->toObject(&invalid);
    ASSERT_TRUE(none);
    EXPECT_TRUE(ObjectString::s_class.isKindOf(none.get()));
    EXPECT_EQ(textToken(none->toString()), "null");
    EXPECT_EQ(static_cast<ObjectString*>(none.get())->getRefCount(), 1);
}

}  // namespace

}  // namespace TokenTestLocal
