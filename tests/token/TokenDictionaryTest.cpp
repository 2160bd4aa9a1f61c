/*
 * Checks how words become tokens and how tokens are turned back into text. A small sample language
 * supplies keyword and operator tables; a TokenDictionary consults them, gives unknown words
 * identifier entries and packs short texts into the token itself. The tests start with the tables
 * and keyword sets, go on to classification, spellings, literals and groups, and end with look-ups
 * from raw characters, which are held against the String look-ups. Identifier ids are handed out
 * in order of first use, so the order of calls within a test is part of what it expects.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "token/TokenDictionary.h"

namespace TokenDictionaryTestLocal {

namespace {

// Copies by length rather than up to a terminator, and gives gtest a type it can compare with
// literals and print when a check fails.
std::string textTokenDictionary(const String& s) { return std::string(s.data(), s.length()); }

// Exposes the protected trie builder.
class TestOperators : public OperatorDictionary {
public:
    using OperatorDictionary::addOperator;
};

// A language's dictionary: it sets its case rules itself.
class LanguageWords : public TokenDictionary {
    LARK_DECLARE_CLASS(LanguageWords)
public:
    LanguageWords() {}
    // Writes the inherited flags directly. CachedWordsFollowVocabularyChanges also calls this
    // after words have been looked up, so a change must take effect on a dictionary already in
    // use.
    void setFlags(uint8_t flags) { m_flags = flags; }
};
LARK_IMPLEMENT_CLASS(LanguageWords, TokenDictionary)

// A dictionary with keyword and operator tables set the way a language
// sets them.
struct Language {
    // The flags are set through the derived type before the object is stored as a plain
    // TokenDictionary, which is why a separate local pointer is needed. The tables stay reachable
    // as members, so a test can add words after the dictionary has been wired up.
    explicit Language(uint8_t flags = 0) {
        SmartObject<LanguageWords> language = makeObject<LanguageWords>();
        language->setFlags(flags);
        words = language.get();
        keywords = makeObject<KeywordDictionary>();
        operators = makeObject<OperatorDictionary>();
        // Keyword and operator ids may overlap, since a token carries its type beside the id:
        // keyword 1 is 0x82000001, while operator 11 is 0x8100000B.
        keywords->setIdRange(1, 10);
        keywords->addKeyword(String("while"), 1);
        keywords->addKeyword(String("define"), 2);
        operators->setIdRange(1, 65);
        operators->addKeyword(String("+"), 10);
        operators->addKeyword(String("++"), 11);
        operators->addKeyword(String("+++"), 12);
        operators->addKeyword(String("("), 61);
        words->setKeywords(keywords);
        words->setOperators(operators);
        // Identifiers start right after the operators' last id, 65. The first unknown word
        // therefore gets 66, or 0x42, which the expected value 0x84000042 for "foo" relies on.
        words->getIdentifiers()->setIdRange(66, -1);
    }

    SmartObject<TokenDictionary> words;
    SmartObject<KeywordDictionary> keywords;
    SmartObject<OperatorDictionary> operators;
};

TEST(OperatorTrieTest, FindOperator) {
    SmartObject<TestOperators> ops = makeObject<TestOperators>();
    ops->addOperator(String("+"), 10);
    ops->addOperator(String("++"), 11);
    ops->addOperator(String("+++"), 12);
    ops->addOperator(String("<"), 20);
    ops->addOperator(String("<<="), 21);
    ops->addOperator(String("-->>"), 30);  // no one-character '-': not found by text
    // The misses differ in kind: "<<" is only a step on the way to "<<=" and has no id of its own,
    // "++++" runs past the longest entry, and "*" has no entry at all. The loop folds a null node
    // and a node without an id into 0, so the table doesn't tell them apart.
    struct Case {
        const char* text;
        int id;  // 0: null
    } cases[] = {
        {"+", 10}, {"++", 11}, {"+++", 12}, {"++++", 0}, {"<", 20}, {"<<", 0}, {"<<=", 21}, {"-->>", 0}, {"*", 0}, {"", 0},
    };
    for (const Case& c : cases) {
        Operator* node = ops->findOperator(String(c.text));
        EXPECT_EQ(node ? node->m_id : 0, c.id) << c.text;
    }
    // Children stay sorted as signed bytes, and an existing id is kept.
    Operator* root = ops->getOperator('<');
    // The children are added out of order on purpose. '<' already exists below this node because
    // of "<<=", so the three calls leave three children and not four.
    root->addChild('a', 0);
    root->addChild('!', 0);
    root->addChild('<', 99);
    ASSERT_EQ(root->getChildCount(), 3);
    EXPECT_EQ(root->getChildFromIndex(0)->m_char, '!');
    EXPECT_EQ(root->getChildFromIndex(1)->m_char, '<');
    EXPECT_EQ(root->getChildFromIndex(2)->m_char, 'a');
    EXPECT_EQ(root->getChild('<')->m_id, 99);  // had none, so it takes the new one
    // '=' is already there with id 21, so the 5 passed here is dropped, as the look-up of "<<=" on
    // the next line confirms.
    EXPECT_EQ(root->getChild('<')->addChild('=', 5), 0);
    EXPECT_EQ(ops->findOperator(String("<<="))->m_id, 21);
}

TEST(KeywordDictionaryTest, IdsAndTexts) {
    SmartObject<KeywordDictionary> d = makeObject<KeywordDictionary>();
    // With this range the first entry added without an id gets 66 and the next one 67.
    d->setIdRange(66, -1);
    Keyword* first = d->addKeyword(String("alpha"));
    EXPECT_EQ(first->m_id, 66);
    EXPECT_EQ(first->m_type, tokenIdentifier);
    EXPECT_EQ(d->addKeyword(String("beta"))->m_id, 67);
    // The type follows from how the id was obtained: an entry numbered by the dictionary is an
    // identifier, one added with an explicit id is a keyword. Asking for 70 also leaves 68 and 69
    // as holes in the table.
    EXPECT_EQ(d->addKeyword(String("kw"), 70)->m_type, tokenKeyword);
    EXPECT_EQ(textTokenDictionary(d->toString(66)), "alpha");
    EXPECT_EQ(textTokenDictionary(d->toString(70)), "kw");
    // Three ways to miss: 65 lies below the range, 69 is a hole inside it and 71 lies past the
    // last entry. They all give the error text instead of failing.
    EXPECT_EQ(textTokenDictionary(d->toString(65)), "__Error__");
    EXPECT_EQ(textTokenDictionary(d->toString(69)), "__Error__");
    EXPECT_EQ(textTokenDictionary(d->toString(71)), "__Error__");
    EXPECT_TRUE(d->isId(70));
    EXPECT_EQ(d->getKeywordCount(), 3);

    // A second entry of a taken name is reachable by id only, and stays alive.
    Keyword* twin = d->addKeyword(String("alpha"));
    EXPECT_EQ(d->findKeyword(String("alpha")), first);
    EXPECT_EQ(d->getKeyword(twin->m_id), twin);
    EXPECT_EQ(textTokenDictionary(d->toString(twin->m_id)), "alpha");
    // The count is still 3 because it goes by distinct names and not by ids in use.
    EXPECT_EQ(d->getKeywordCount(), 3);

    // An id below the range moves the table; existing ids stay put.
    d->addKeyword(String("low"), 60);
    EXPECT_EQ(d->getFirstId(), 60);
    EXPECT_EQ(textTokenDictionary(d->toString(60)), "low");
    EXPECT_EQ(textTokenDictionary(d->toString(67)), "beta");
}

TEST(KeywordDictionaryTest, ManyNamesStayFindable) {
    SmartObject<KeywordDictionary> d = makeObject<KeywordDictionary>();
    // No range is set, so numbering starts at 0 and the id of each name equals its loop counter.
    // The second loop depends on that, and its step of 7 samples the names instead of checking all
    // 5000.
    for (int i = 0; i < 5000; ++i) d->addKeyword(String::valueOf(i) + "x");
    for (int i = 0; i < 5000; i += 7) {
        Keyword* k = d->findKeyword(String::valueOf(i) + "x");
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->m_id, i);
    }
}

TEST(OrderedKeywordSetTest, BinarySearch) {
    OrderedKeywordSet set;
    // A miss is coded as minus the insertion position minus 2. In an empty set that position is 0,
    // which gives -2.
    EXPECT_EQ(set.findKeywordIndex(String("x")), -2);
    const char* names[] = {"m", "c", "x", "a", "q"};
    for (const char* n : names) EXPECT_TRUE(set.add(makeObject<Keyword>(String(n), -1, 4)));
    // Refused because the name is taken, although this is a different Keyword object.
    EXPECT_FALSE(set.add(makeObject<Keyword>(String("c"), -1, 4)));
    // Refused although the name is new. The look-ups of "0" and "" below give -1, a value apart
    // from the codes for an ordinary miss.
    EXPECT_FALSE(set.add(makeObject<Keyword>(String("9"), -1, 4)));
    EXPECT_EQ(set.getCount(), 5);
    // The sorted names are a, c, m, q, x. "b" belongs at position 1, so the result is -1 - 2 = -3;
    // "z" belongs at 5 and gives -7; "A" sorts before "a", at 0, and gives -2.
    struct Case {
        const char* name;
        int index;
    } cases[] = {{"a", 0}, {"c", 1}, {"m", 2}, {"q", 3}, {"x", 4}, {"b", -3}, {"0", -1}, {"", -1}, {"z", -7}, {"A", -2}};
    for (const Case& c : cases) EXPECT_EQ(set.findKeywordIndex(String(c.name)), c.index) << c.name;
    EXPECT_EQ(textTokenDictionary(set.findKeyword(String("q"))->m_name), "q");
    set.removeAll();
    EXPECT_EQ(set.getCount(), 0);
}

// The hash set, kept for components that index keywords of their own:
// exact-case look-ups, no second entry of a name, copies sharing one table,
// and chains kept short past its 127 starting buckets.
TEST(HashKeywordSetTest, NamesAreFoundExactlyAndCopiesShareTheTable) {
    HashKeywordSet set;
    EXPECT_TRUE(set.add(makeObject<Keyword>(String("Begin"), 1, 2)));
    EXPECT_FALSE(set.add(makeObject<Keyword>(String("Begin"), 2, 2)));
    EXPECT_EQ(set.findKeyword(String("begin")), nullptr);
    // Changes made through either object show in the other from here on: "End" is added through
    // the copy but counted through the original.
    HashKeywordSet copy(set);
    EXPECT_TRUE(copy.add(makeObject<Keyword>(String("End"), 3, 2)));
    EXPECT_EQ(set.getCount(), 2);
    for (int i = 0; i < 20000; ++i) set.add(makeObject<Keyword>(String::valueOf(i), i, 4));
    // 20000 numbers plus "Begin" and "End". They were added through the original and are counted
    // through the copy, so growth of the table has to reach both objects.
    EXPECT_EQ(copy.getCount(), 20002);
    EXPECT_EQ(copy.findKeyword(String("19999"))->m_id, 19999);
    EXPECT_EQ(set.findKeyword(String("Begin"))->m_id, 1);
    copy.removeAll();
    EXPECT_EQ(set.getCount(), 0);
}

TEST(TokenDictionaryTest, FindTokenClassifiesWords) {
    Language lang;
    TokenDictionary* d = lang.words;
    // The top byte tells the kind of token and the low bits hold the id, as in 0x8100003D for
    // operator 61. "42" is short enough to sit in the token itself: 0x34 and 0x32 are its
    // characters and the last byte, 2, matches its length. "1234" is stored outside, and a repeat
    // gets a new entry, 0 and then 1. The repeated "foo" keeps 66. The rows share one dictionary,
    // so their order matters.
    struct Case {
        const char* word;
        uint32_t word32;
    } cases[] = {
        {"while", 0x82000001}, {"++", 0x8100000B}, {"+++", 0x8100000C}, {"(", 0x8100003D},
        {"foo", 0x84000042},   {"bar", 0x84000043}, {"foo", 0x84000042}, {"42", 0x90343202},
        {"1234", 0x8F000000},  {"1234", 0x8F000001}, {"", Token::kEmpty},
    };
    for (const Case& c : cases) EXPECT_EQ(d->findToken(String(c.word)).fullId(), c.word32) << c.word;
    EXPECT_EQ(textTokenDictionary(d->toString(Token(1, tokenNumber))), "1234");
    // Only two numbers were stored, so index 7 is out of range. For numbers that gives an empty
    // text and not "__Error__".
    EXPECT_EQ(textTokenDictionary(d->toString(Token(7, tokenNumber))), "");
    // An empty word gets an identifier entry of its own.
    Token empty = d->getToken(String());
    // The two look-ups differ here: findToken answered the same empty word with kEmpty in the
    // table above.
    EXPECT_TRUE(empty.isIdentifier());
    EXPECT_EQ(textTokenDictionary(d->toString(empty)), "");
}

TEST(TokenDictionaryTest, SpellingsOfFoldedKeywords) {
    Language lang(TokenDictionary::kFoldCase | TokenDictionary::kFoldToLower);
    TokenDictionary* d = lang.words;
    Token lower = d->findToken(String("while"));
    Token upper = d->findToken(String("WHILE"));
    Token again = d->findToken(String("WHILE"));
    Token capital = d->findToken(String("While"));
    EXPECT_EQ(lower.fullId(), 0x82000001u);
    // The third byte is the spelling index: 0 for the keyword's own text, 1 for "WHILE", 2 for
    // "While". A repeated spelling gets its earlier index back.
    EXPECT_EQ(upper.fullId(), 0x82010001u);
    EXPECT_EQ(again.fullId(), upper.fullId());
    EXPECT_EQ(capital.fullId(), 0x82020001u);
    // Comparison ignores the spelling index, so code that tests for a keyword need not care how it
    // was written. fullId does differ, which matters wherever it is used as a key.
    EXPECT_TRUE(upper.equals(lower));
    EXPECT_EQ(textTokenDictionary(d->toString(upper)), "WHILE");
    EXPECT_EQ(textTokenDictionary(d->toString(capital)), "While");
    EXPECT_EQ(textTokenDictionary(d->toString(lower)), "while");
    // Only "WHILE" and "While" are stored here; the keyword's own spelling needs no entry.
    EXPECT_EQ(d->getSpellings()->getKeywordCount(), 2);

    // Folding to upper case finds nothing among lower-case keywords.
    Language upperLang(TokenDictionary::kFoldCase);
    EXPECT_TRUE(upperLang.words->findToken(String("while")).isIdentifier());
}

TEST(TokenDictionaryTest, SpellingIndexHasEightBits) {
    Language lang(TokenDictionary::kFoldCase | TokenDictionary::kFoldToLower);
    KeywordDictionary* keywords = lang.keywords;
    // The sample language's range ends at 10, so it is widened before a keyword with id 300 goes
    // in. 300 is 0x12C, which keeps the id visibly apart from the spelling byte in the values
    // below.
    keywords->setIdRange(1, 300);
    keywords->addKeyword(String("abcdefghi"), 300);
    std::vector<Token> tokens;
    // 511 spellings of the 9-letter keyword other than its own.
    for (int mask = 1; mask < 512; ++mask) {
        std::string word = "abcdefghi";
        for (int i = 0; i < 9; ++i)
            if (mask & (1 << i)) word[i] = static_cast<char>(word[i] - 32);
        tokens.push_back(lang.words->findToken(String(word.c_str())));
    }
    EXPECT_EQ(tokens[0].fullId(), 0x8201012Cu);
    // Mask 255 takes the last index, 0xFF. The next new spelling falls back to index 0, so its
    // token still is the keyword but no longer gives back the text as typed.
    EXPECT_EQ(tokens[254].fullId(), 0x82FF012Cu);
    EXPECT_EQ(tokens[255].fullId(), 0x8200012Cu);  // no index left: the keyword's own spelling
    for (const Token& t : tokens) EXPECT_TRUE(t.isKeyword(300));
}

TEST(TokenDictionaryTest, LiteralsAndWhiteSpace) {
    Language lang;
    TokenDictionary* d = lang.words;
    // The type follows from the leading characters and the length. Three characters between double
    // quotes, or three blanks, still fit the short form; with four the text goes to a table. A
    // lone "/" starts no comment and ends up as white space.
    struct Case {
        const char* literal;
        uint8_t type;
        const char* value;  // getStringValue, or null to skip
    } cases[] = {
        {"\"abc\"", tokenShortString, "abc"},
        {"\"abcd\"", tokenString, "abcd"},
        {"'\\n'", tokenShortChar, nullptr},
        {"'long'", tokenChar, nullptr},
        {"   ", tokenShortWhiteSpace, nullptr},
        {"    ", tokenWhiteSpace, nullptr},
        {"// note", tokenLineComment, nullptr},
        {"/* block */", tokenComment, nullptr},
        {"/", tokenWhiteSpace, nullptr},
        {"#include", tokenPreString, nullptr},
    };
    for (const Case& c : cases) {
        Token t = d->getStringToken(String(c.literal));
        EXPECT_TRUE(t.isImmediate());
        EXPECT_EQ(t.immediateType(), c.type) << c.literal;
        EXPECT_EQ(textTokenDictionary(d->toString(t)), c.literal);
        if (c.value) {
            EXPECT_EQ(textTokenDictionary(d->getStringValue(t)), c.value);
        }
    }
    // Long texts are shared by text; comments are appended one per token.
    EXPECT_EQ(d->getStringToken(String("\"abcd\"")).fullId(), d->getStringToken(String("\"abcd\"")).fullId());
    EXPECT_NE(d->getStringToken(String("// x")).fullId(), d->getStringToken(String("// x")).fullId());
    // Unlike getStringToken, which gives three blanks the short type, this call yields the long
    // type even for a single blank.
    EXPECT_EQ(d->getWhiteSpaceToken(String(" ")).immediateType(), tokenWhiteSpace);
    Token pre = d->getPreToken(String("define"));
    EXPECT_TRUE(pre.isPreKeyword(2));
    EXPECT_EQ(textTokenDictionary(d->toString(pre)), "define");
    EXPECT_TRUE(d->getPreToken(String("pragma")).isPreString());
    // The quotes are dropped first, so the literal leads to the same identifier as the bare word.
    // A token that isn't a string gives an invalid token.
    EXPECT_EQ(d->stringToIdentifier(d->getStringToken(String("\"abcd\""))).fullId(),
              d->findToken(String("abcd")).fullId());
    EXPECT_FALSE(d->stringToIdentifier(Token(1, tokenIdentifier)).isValid());
}

TEST(TokenDictionaryTest, NumberValues) {
    Language lang;
    TokenDictionary* d = lang.words;
    EXPECT_EQ(d->getIntValue(d->getNumberToken(String("12345"))), 12345);
    EXPECT_EQ(d->getIntValue(d->getNumberToken(-17)), -17);
    // The prefix is optional and the case of the digits doesn't matter: both spellings give 1 * 16
    // + 15 = 31.
    EXPECT_EQ(d->getHexValue(d->getNumberToken(String("1f"))), 31);
    EXPECT_EQ(d->getHexValue(d->getNumberToken(String("0x1F"))), 31);
    EXPECT_EQ(d->getIntValue(Token(1, tokenIdentifier)), -1);
}

TEST(TokenDictionaryTest, TextsOfTokensAndGroups) {
    Language lang;
    TokenDictionary* d = lang.words;
    Token a = d->findToken(String("a"));
    Token b = d->findToken(String("b"));
    SmartObject<TokenArray> paren = makeObject<TokenArray>();
    paren->add(a);
    paren->add(b);
    // The group type decides how the text is put together: a parenthesis group adds brackets and
    // blanks, while a string group joins its literals with nothing between them.
    Token parenToken = d->addTokenGroup(paren, tokenParenthesis);
    SmartObject<TokenArray> str = makeObject<TokenArray>();
    str->add(d->getStringToken(String("\"x\"")));
    str->add(d->getStringToken(String("\"yyyy\"")));
    Token strToken = d->addTokenGroup(str, tokenGroupString);
    SmartObject<TokenArray> list = makeObject<TokenArray>();
    list->add(a);
    list->add(parenToken);
    Token listToken(list.get());

    // Missing entries are treated by type. An unknown keyword, operator or identifier id gives
    // "__Error__", even keyword 9, which lies inside the range 1 to 10 but was never added. A
    // comment index without an entry gives an empty text.
    struct Case {
        Token token;
        const char* expected;
    } cases[] = {
        {parenToken, "( a b )"},
        {strToken, "\"x\"\"yyyy\""},
        {listToken, "a ( a b )"},
        {TokenDictionary::makeNewLineToken(), "/c/r"},
        {Token(9, tokenKeyword), "__Error__"},
        {Token(200, tokenOperator), "__Error__"},
        {Token(9999, tokenIdentifier), "__Error__"},
        {Token(3, tokenComment), ""},
        {Token(3, tokenPreConcatinate), ""},
        {Token(), ""},
        {Token(11, tokenOperator), "++"},
    };
    for (const Case& c : cases) EXPECT_EQ(textTokenDictionary(d->toString(c.token)), c.expected);
    EXPECT_EQ(textTokenDictionary(d->toString(TokenGroup(parenToken))), "( a b )");

    SmartObject<TokenArray> empty = makeObject<TokenArray>();
    EXPECT_EQ(textTokenDictionary(d->tokensToString(empty, true)), "");
    EXPECT_EQ(textTokenDictionary(d->tokensToString(nullptr, true)), "");
    // Starting at index 1 skips "a" and leaves just the nested group, which is written with its
    // brackets.
    EXPECT_EQ(textTokenDictionary(d->tokensToString(list, 1, 1, true)), "( a b )");
    // Passing the array itself writes its elements without the brackets of its type, and false
    // also leaves out the blanks between them.
    EXPECT_EQ(textTokenDictionary(d->tokensToString(paren, false)), "ab");

    // The text comes from the operator table at the time of the call, so setting it after the
    // dictionary was built still works.
    lang.operators->m_lineContinuation = String("\\");
    EXPECT_EQ(textTokenDictionary(d->toString(TokenDictionary::makeLineContinuationToken())), "\\");
}

TEST(TokenDictionaryTest, FindTokens) {
    Language lang;
    TokenDictionary* d = lang.words;
    // Both words must be registered before the searches, since a partial match can only find
    // entries that exist. They come back in this order, after the keyword.
    d->findToken(String("Whilst"));
    d->findToken(String("awhile"));
    auto words = [d](const TokenGroup& g) {
        std::string out;
        for (int i = 0; i < g.getCount(); ++i) out += textTokenDictionary(d->toString(g.get(i))) + ";";
        return out;
    };
    // The rows run against one dictionary. Without wholeWord the text may occur anywhere, so
    // "whil" finds "awhile", but only ignoring case also brings in "Whilst". A whole word can also
    // come back as a number token, as "77" does.
    struct Case {
        const char* text;
        bool ignoreCase;
        bool wholeWord;
        const char* expected;
    } cases[] = {
        {"while", false, true, "while;"},
        {"newword", false, true, "newword;"},  // registered on the way
        {"WHILE", true, true, "while;"},
        {"whil", false, false, "while;awhile;"},
        {"WHIL", true, false, "while;Whilst;awhile;"},
        {"+", false, false, "+;++;+++;"},
        {"77", true, true, "77;"},
        {"", true, false, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(words(d->findTokens(String(c.text), c.ignoreCase, c.wholeWord)), c.expected) << c.text;
}

// The scanner's path must give exactly the answers of the String path,
// also after the vocabulary changes under it.
// With case folded and without, where words from characters take their
// own way to the dictionaries.
class CharacterLookupsTest : public ::testing::TestWithParam<uint8_t> {};

INSTANTIATE_TEST_SUITE_P(Flags, CharacterLookupsTest,
                         ::testing::Values(uint8_t{0}, uint8_t{TokenDictionary::kFoldCase | TokenDictionary::kFoldToLower}),
                         [](const ::testing::TestParamInfo<uint8_t>& info) {
                             return std::string(info.param ? "FoldedCase" : "ExactCase");
                         });

TEST_P(CharacterLookupsTest, CharacterLookupsMatchStringLookups) {
    // Both languages must see the same words in the same order. Identifier and literal ids depend
    // on that order, and the checks compare full ids.
    Language viaChars(GetParam());
    Language viaStrings(GetParam());
    // Long words that agree in their first eight characters and length,
    // and enough names to push one another out of the recent-word slots.
    std::vector<std::string> words = {"while",      "While",      "x",          "x",        "++",      "+",
                                      "WHILE",      "y_1",        "While",      "12",       "12345",   "+++",
                                      "abcdefghXY", "abcdefghZW", "abcdefghXY", "abcdefgh", "abcdefg", "abcdefghZW"};
    // The second 1500 rounds repeat the first: 1500 is divisible by 3, so i and i + 1500 get the
    // same suffix. Each name thus returns after many others have been looked up.
    for (int i = 0; i < 3000; ++i) words.push_back("name_" + std::to_string(i % 1500) + (i % 3 ? "_long_tail" : ""));
    // The second round repeats the look-ups with words already known and with "x" now a keyword,
    // so an answer remembered from the first round would show up as a difference.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& w : words) {
            int n = static_cast<int>(w.size());
            EXPECT_EQ(viaChars.words->getTokenOfChars(w.c_str(), n).fullId(),
                      viaStrings.words->getToken(String(w.c_str())).fullId())
                << w;
        }
        for (const char* ws : {" ", "\t\t", "        "}) {
            int n = static_cast<int>(std::strlen(ws));
            EXPECT_EQ(viaChars.words->getWhiteSpaceTokenOfChars(ws, n).fullId(),
                      viaStrings.words->getWhiteSpaceToken(String(ws)).fullId());
        }
        for (const char* literal : {"\"a\"", "\"a longer literal\"", "'c'", "'\\n'", "\"a longer literal\"", "/* c */",
                                    "// line", "#pragma", ""}) {
            int n = static_cast<int>(std::strlen(literal));
            EXPECT_EQ(viaChars.words->getStringTokenOfChars(literal, n).fullId(),
                      viaStrings.words->getStringToken(String(literal)).fullId())
                << literal;
        }
        for (const char* pre : {"define", "include", "while", "include", "x"}) {
            int n = static_cast<int>(std::strlen(pre));
            EXPECT_EQ(viaChars.words->getPreTokenOfChars(pre, n).fullId(),
                      viaStrings.words->getPreToken(String(pre)).fullId())
                << pre;
        }
        // New vocabulary: a known identifier becomes a keyword.
        viaChars.keywords->addKeyword(String("x"), 5);
        viaStrings.keywords->addKeyword(String("x"), 5);
    }
    EXPECT_TRUE(viaChars.words->getTokenOfChars("x", 1).isKeyword(5));
}

}  // namespace

namespace {

// After words are cached, each change of what they stand for must show in
// the answers from characters, which then agree with the String look-up.
TEST(TokenDictionaryTest, CachedWordsFollowVocabularyChanges) {
    // Lambdas without captures convert to plain function pointers, so a change works only on the
    // Language passed to it.
    struct Change {
        const char* name;
        void (*apply)(Language&);
    };
    static const Change kChanges[] = {
        {"operator added", [](Language& l) { l.operators->addKeyword(String("x"), 20); }},
        {"keyword added", [](Language& l) { l.keywords->addKeyword(String("WHILE"), 3); }},
        {"case folded",
         [](Language& l) {
             static_cast<LanguageWords*>(l.words.get())->setFlags(TokenDictionary::kFoldCase | TokenDictionary::kFoldToLower);
         }},
        {"keywords replaced",
         [](Language& l) {
             // After this the dictionary uses a table that holds just "x", so "while" is no longer
             // a keyword. The keywords member of Language still refers to the old table.
             SmartObject<KeywordDictionary> other = makeObject<KeywordDictionary>();
             other->addKeyword(String("x"), 7);
             l.words->setKeywords(other);
         }},
    };
    for (const Change& change : kChanges) {
        // A fresh language for each change keeps the effects apart. The first loop only fills the
        // cache and its results are dropped.
        Language language;
        for (const char* word : {"x", "WHILE", "while"}) language.words->getTokenOfChars(word, static_cast<int>(std::strlen(word)));
        change.apply(language);
        for (const char* word : {"x", "WHILE", "while"}) {
            // The word is asked for by characters first, so the answer can't benefit from a String
            // look-up made after the change.
            Token fromChars = language.words->getTokenOfChars(word, static_cast<int>(std::strlen(word)));
            EXPECT_EQ(fromChars.fullId(), language.words->getToken(String(word)).fullId()) << change.name << ": " << word;
        }
    }
}

}  // namespace

}  // namespace TokenDictionaryTestLocal
