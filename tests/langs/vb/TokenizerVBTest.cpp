// The Visual Basic tokenizer: exact keywords, string literals with doubled
// quotes, "&H" numbers, type characters, line continuations, and the
// keyword, operator and control-word tables.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VBTestSupport.h"

namespace {

using Tokens = std::vector<std::string>;

Tokens cut(const std::string& text, bool withWhiteSpace = false) {
    SmartObject<TokenizeObject> tokenized = vbtest::tokenize("TokenizerVB", text);
    if (!tokenized) return {};
    return texttest::describeAll(tokenized, withWhiteSpace);
}

struct Case {
    const char* text;
    Tokens tokens;
};

TEST(TokenizerVBTest, RowsCutAsTheLanguageReadsThem) {
    const Case cases[] = {
        // Keywords are exact: only the table's spelling is one.
        {"For for FOR", {"kw1", "id66 for", "id67 FOR", "nl"}},
        {"BEGIN Begin END End", {"kw82", "kw78", "kw83", "kw53", "nl"}},
        {"Rem a note", {"id66 Rem", "id67 a", "id68 note", "nl"}},
        // A doubled quote stays inside its literal.
        {"s = \"say \"\"hi\"\"\"", {"id66 s", "op39", "str \"say \"\"hi\"\"\"", "nl"}},
        {"s = \"\"", {"id66 s", "op39", "str \"\"", "nl"}},
        // Without a closing quote the quote is an operator and code follows.
        {"s = \"abc + d", {"id66 s", "op39", "op3", "id67 abc", "op16", "id68 d", "nl"}},
        {"x = &HFF", {"id66 x", "op39", "num &HFF", "nl"}},
        {"x = &H7FFF&", {"id66 x", "op39", "num &H7FFF", "op8", "nl"}},
        {"x = &hFF", {"id66 x", "op39", "op8", "id67 hFF", "nl"}},
        {"a$ b% c& d! e# f@", {"id66 a$", "id67 b", "op6", "id68 c", "op8", "id69 d", "op1", "id70 e", "op4",
                               "id71 f", "op64", "nl"}},
        {"#1/2/2000#", {"op4", "num 1", "op28", "num 2", "op28", "num 2000", "op4", "nl"}},
        {"1.5 1E10", {"num 1", "op25", "num 5", "num 1E10", "nl"}},
        {"a <> b = c", {"id66 a", "op2", "id67 b", "op39", "id68 c", "nl"}},
        {"x ' note", {"id66 x", "op30", "id67 note", "nl"}},
        {"", {"nl"}},
    };
    for (const Case& c : cases) EXPECT_EQ(cut(c.text), c.tokens) << c.text;
}

TEST(TokenizerVBTest, LineEndsAndContinuations) {
    EXPECT_EQ(cut(vbtest::crlf("a _\nb\n\n"), true), (Tokens{"id66 a", "ws", "cont", "nl", "id67 b", "nl", "nl", "nl"}));
    // A word ending in '_' at the row's end stays a word; "_ " is a word
    // and a blank.
    EXPECT_EQ(cut("abc_"), (Tokens{"id66 abc_", "nl"}));
    EXPECT_EQ(cut("a _ ", true), (Tokens{"id66 a", "ws", "id67 _", "ws", "nl"}));
}

TEST(TokenizerVBTest, TablesAnswerByIdAndFlags) {
    vbtest::registerOnce();
    VBKeyword::initTables();
    EXPECT_EQ(VBKeyword::get(89), nullptr);
    EXPECT_EQ(VBKeyword::get(90), nullptr);
    EXPECT_EQ(VBKeyword::get(0), nullptr);
    EXPECT_EQ(VBKeyword::get(107), nullptr);
    VBKeyword* close = VBKeyword::get(106);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(vbtest::str(close->m_name), "Close");
    EXPECT_EQ(close->m_flags, 0x201u);
    int count = 0;
    for (int id = 0; id < 110; id++) count += VBKeyword::get(id) ? 1 : 0;
    EXPECT_EQ(count, 104);
    EXPECT_EQ(VBKeyword::getOperator(5), nullptr);
    ASSERT_NE(VBKeyword::getOperator(39), nullptr);
    EXPECT_EQ(VBKeyword::getOperator(39)->m_flags, 0x6);
    int operators = 0;
    for (int id = 0; id < 66; id++) operators += VBKeyword::getOperator(id) ? 1 : 0;
    EXPECT_EQ(operators, 33);
    // The flags are a field of the keyword's class, saved with it.
    ASSERT_TRUE(VBKeyword::s_fields);
    EXPECT_GE(VBKeyword::s_fields->findFieldIndex(String("m_flags")), 0);
}

TEST(TokenizerVBTest, ControlWordsComeFromTheFilesDictionary) {
    SmartObject<TokenizeObject> tokenized = vbtest::tokenize("TokenizerVB", "Caption = 1");
    ASSERT_TRUE(tokenized);
    TokenDictionary* dictionary = tokenized->getDictionary();
    int before = dictionary->getIdentifierCount();
    SmartObject<TokenArray> words;
    words.attach(vbControlPropertyTokens(dictionary));
    ASSERT_EQ(words->size(), 35);
    EXPECT_EQ(vbtest::str(dictionary->toString(words->get(15))), "TabIndex");
    EXPECT_EQ(vbtest::str(dictionary->toString(words->get(0))), "init");
    EXPECT_EQ(vbtest::str(dictionary->toString(words->get(34))), "BorderStyle");
    // "Caption" was there already; the other 34 words are entered.
    EXPECT_EQ(dictionary->getIdentifierCount(), before + 34);
    EXPECT_TRUE(words->get(10).equals(tokenized->getTokenArray()->at(0)));
}

}  // namespace
