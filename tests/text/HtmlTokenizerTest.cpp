// The markup tokenizer: the tokens of tags, comments, declarations and
// style sheets, and the keyword table the parsers rely on.
#include "TextTestSupport.h"

#include <set>

namespace HtmlTokenizerTestLocal {

namespace {

using texttest::describeAll;
using texttest::makeTokenizer;

// Cuts short markup texts into tokens, compares a description of each token with the expected
// list, and then checks that the tokens print the input's lines again. In a description "op" and
// "kw" carry the id of an operator or keyword, and "id" carries an identifier's number and text.
// The remaining tests look at the dictionary behind the tokenizer: its keyword rows and their leaf
// flag, and the identifier numbers, which belong to one dictionary while the keyword table is
// shared.
struct MarkupCase {
    const char* name;
    const char* text;
    std::vector<std::string> tokens;
};

// New identifiers are numbered from 73 in order of appearance, and a repeated one keeps its
// number: the bytes F4 90 80 80 give 73, 74, 75, 75. Case matters for identifiers, so foo and Foo
// differ, but not for keywords. Literals such as "\xE9" "cd" are written in two pieces because a
// hex escape would otherwise take the letters c and d as further digits.
const MarkupCase s_markupCases[] = {
    {"BodyUpper", "<BODY>", {"op35", "kw4", "op41", "nl"}},
    {"BodyLower", "<body>", {"op35", "kw4", "op41", "nl"}},
    {"BodyMixed", "<bOdY>", {"op35", "kw4", "op41", "nl"}},
    {"EndTag", "</p>", {"op66", "kw33", "op41", "nl"}},
    {"SlashBeforeGreater", "<br/>", {"op35", "kw17", "op28", "op41", "nl"}},
    {"Comment", "<!-- hello -->", {"op29", "id73 hello", "op60", "op41", "nl"}},
    {"Doctype", "<!DOCTYPE html>", {"op70", "kw187", "kw1", "op41", "nl"}},
    {"MarkedSection", "<![CDATA[x]]>", {"op71", "kw194", "op48", "id73 x", "op72", "nl"}},
    {"BangDashWord", "<!-x", {"op70", "op20", "id73 x", "nl"}},
    {"LoneBracketAndBang", "] ! { }", {"id73 ]", "id74 !", "id75 {", "id76 }", "nl"}},
    {"HyphenSplitsWords", "text-decoration", {"kw101", "op20", "id73 decoration", "nl"}},
    {"DtdWord", "NMTOKENS", {"kw200", "nl"}},
    {"EightBitSplitsAWord", "ab\xE9" "cd", {"id73 ab", "id74 \xE9", "id75 cd", "nl"}},
    // Letters of more than one byte in UTF-8 stay in their words.
    {"Utf8AccentedLatin", "\xC3\x84rger na\xC3\xAFve", {"id73 \xC3\x84rger", "id74 na\xC3\xAFve", "nl"}},
    {"Utf8Greek", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xAE", {"id73 \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xAE", "nl"}},
    {"Utf8CyrillicBeforeAComma", "\xD0\x9C\xD0\xB8\xD1\x80,x", {"id73 \xD0\x9C\xD0\xB8\xD1\x80", "op19", "id74 x", "nl"}},
    {"Utf8ThreeAndFourBytes", "a\xE2\x82\xAC\xF0\x9F\x98\x80" "b", {"id73 a\xE2\x82\xAC\xF0\x9F\x98\x80" "b", "nl"}},
    {"Utf8InATagName", "<gr\xC3\xB6\xC3\x9F" "e>", {"op35", "id73 gr\xC3\xB6\xC3\x9F" "e", "op41", "nl"}},
    // Bytes that make no well-formed character are split off as before.
    {"StrayContinuationByte", "x\x84y", {"id73 x", "id74 \x84", "id75 y", "nl"}},
    {"CutCharacterAtTheEnd", "x\xC3", {"id73 x", "id74 \xC3", "nl"}},
    {"OverlongForm", "\xC0\x80", {"id73 \xC0", "id74 \x80", "nl"}},
    {"Surrogate", "\xED\xA0\x80", {"id73 \xED", "id74 \xA0", "id75 \x80", "nl"}},
    {"PastTheLastCodePoint", "\xF4\x90\x80\x80", {"id73 \xF4", "id74 \x90", "id75 \x80", "id75 \x80", "nl"}},
    {"IdentifierIdsAndCase", "foo foo Foo", {"id73 foo", "id73 foo", "id74 Foo", "nl"}},
    {"ProcessingInstruction", "<?xml v='1'?>", {"op68", "id73 xml", "id74 v", "op39", "op11", "num 1", "op11", "op69", "nl"}},
};

class HtmlTokenizerTest : public testing::TestWithParam<MarkupCase> {};

TEST_P(HtmlTokenizerTest, CutsMarkup) {
    const MarkupCase& c = GetParam();
    // Each row needs a new tokenizer, as identifier numbers would otherwise run on from the row
    // before and not start at 73.
    SmartObject<Tokenizer> tokenizer = makeTokenizer("TokenizeHTML");
    ASSERT_TRUE(tokenizer);
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, c.text);
    ASSERT_TRUE(tokenized);
    EXPECT_EQ(describeAll(tokenized, false), c.tokens);
    // The token list shows no blanks, so this second comparison covers what the first cannot.
    EXPECT_EQ(roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray()),
              roundtrip::linesText(roundtrip::readerLines(c.text)));
}

INSTANTIATE_TEST_SUITE_P(Markup, HtmlTokenizerTest, testing::ValuesIn(s_markupCases),
                         [](const testing::TestParamInfo<MarkupCase>& info) { return std::string(info.param.name); });

TEST(HtmlKeywordTable, HasEveryRowAndTheLeafSet) {
    texttest::registerTextClasses();
    SmartObject<HTMLTokenDictionary> dictionary = makeObject<HTMLTokenDictionary>();
    KeywordDictionary* keywords = dictionary->getKeywords();
    EXPECT_EQ(keywords->getKeywordCount(), 213);
    EXPECT_EQ(dictionary->getOperators()->getKeywordCount(), 29);
    const std::set<std::string> leaves = {"META", "IMG",   "BR", "AREA", "INPUT", "SELECT", "TEXTAREA",
                                          "LABEL", "BUTTON", "HR", "PARAM", "LINK", "FONT",  "P",
                                          "LI",   "DD",    "DT", "B",    "I",     "U"};
    int leafCount = 0;
    // With 213 rows counted above, a row found under each id from 1 to 213 shows that the
    // numbering has no gaps.
    for (int id = 1; id <= 213; id++) {
        // The cast is unchecked and relies on this dictionary's rows being HtmlKeyword objects.
        auto* keyword = static_cast<HtmlKeyword*>(keywords->getKeyword(id));
        ASSERT_NE(keyword, nullptr) << id;
        EXPECT_EQ(keyword->m_id, id);
        bool leaf = keyword->isLeafElement();
        // Works in both directions: a listed name must have the flag, and a row with the flag must
        // be listed.
        EXPECT_EQ(leaf, leaves.count(keyword->m_name.c_str()) == 1) << keyword->m_name.c_str();
        leafCount += leaf;
    }
    // The loop sees only rows that exist, so a name in the set without a row would go unnoticed
    // there. The total of 20, the size of the set, catches it.
    EXPECT_EQ(leafCount, 20);
    EXPECT_EQ(keywords->getKeyword(0), nullptr);
    EXPECT_EQ(keywords->getKeyword(214), nullptr);
    // Hyphenated rows are found only by a lookup of their whole text.
    Token padding = dictionary->findToken(String("padding-top"));
    EXPECT_TRUE(padding.isKeyword(213));
    EXPECT_TRUE(dictionary->findToken(String("Script")).isKeyword(HtmlId::kScript));
    EXPECT_STREQ(dictionary->toString(Token(HtmlId::kStyle, tokenKeyword)).c_str(), "STYLE");
}

TEST(HtmlKeywordTable, SetKeywordKeepsOtherFlagBits) {
    texttest::registerTextClasses();
    SmartObject<HtmlKeyword> keyword = makeObject<HtmlKeyword>();
    // Sets two bits that have nothing to do with the leaf flag, which is 0x04. Turning the flag on
    // gives 0x85, and the second call must clear that bit again and leave 0x81.
    keyword->m_flags = 0x81;
    keyword->setKeyword(String("X"), 9, true);
    EXPECT_EQ(keyword->m_flags, 0x85);
    keyword->setKeyword(String("X"), 9, false);
    EXPECT_EQ(keyword->m_flags, 0x81);
    EXPECT_EQ(keyword->m_type, tokenKeyword);
}

TEST(HtmlKeywordTable, DictionariesNumberTheirIdentifiersApart) {
    SmartObject<Tokenizer> first = makeTokenizer("TokenizeHTML");
    SmartObject<Tokenizer> second = makeTokenizer("TokenizeHTML");
    SmartObject<TokenizeObject> a = roundtrip::tokenize(first, "x y");
    SmartObject<TokenizeObject> b = roundtrip::tokenize(second, "y");
    // In the first dictionary x takes 73 and y takes 74. Here y is 73, so the second dictionary
    // knows nothing of the first one's words.
    EXPECT_EQ(describeAll(b, false), (std::vector<std::string>{"id73 y", "nl"}));
    EXPECT_EQ(a->getDictionary()->getKeywords(), b->getDictionary()->getKeywords());
}

}  // namespace

}  // namespace HtmlTokenizerTestLocal
