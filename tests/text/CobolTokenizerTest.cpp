// The COBOL tokenizer: reserved words in any case, hyphenated names,
// numbers, literals, and where "*" opens a comment and where it multiplies.
#include "TextTestSupport.h"
#include "ParamName.h"
#include "text/TokenizerCobol.h"

namespace CobolTokenizerTestLocal {

namespace {

std::vector<std::string> tokensOf(const std::string& text) {
    static bool s_registered = (texttest::registerTextClasses(), registerTokenizerCobolClasses(), true);
    (void)s_registered;
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerCobol"));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    std::vector<std::string> out;
    for (const std::string& token : texttest::describeAll(tokenized, false))
        if (token != "nl") out.push_back(token);
    return out;
}

using Tokens = std::vector<std::string>;

struct TokenCase {
    const char* text;
    Tokens tokens;
};

const TokenCase s_cases[] = {
    // Reserved words in any case print in upper case.
    {"move Add Go to", {"kw10", "kw1", "kw41", "kw76"}},
    {"WORKING-STORAGE DAY-OF-WEEK HIGH-VALUES CUSTOMER-NAME",
     {"kw89", "kw82", "kw75", "id66 CUSTOMER-NAME"}},
    {"A - B", {"id66 A", "id67 -", "id68 B"}},
    {"A + B / C", {"id66 A", "id67 +", "id68 B", "id69 /", "id70 C"}},
    {"01 77 1ST-ITEM 1.5", {"num 01", "num 77", "num 1ST-ITEM", "num 1", "op25", "num 5"}},
    {"'SUB' \"TEXT\"", {"chr 'SUB'", "str \"TEXT\""}},
    {"'IT''S'", {"chr 'IT'", "chr 'S'"}},
    {"'NOT CLOSED", {"op11", "kw16", "id66 CLOSED"}},
    {"\"NOT CLOSED", {"op3", "kw16", "id66 CLOSED"}},
    {"CORRESPONDING CORR ZERO ZEROS", {"kw11", "kw11", "kw73", "kw72"}},
    {"( ) = > >= < <= <> , . : ==", {"op12", "op13", "op40", "op41", "op42", "op35", "op38", "op2", "op19", "op25",
                                      "op32", "id66 =="}},
    // "*" opens a comment only at the start of a row, after an optional
    // sequence number, or written "*>"; elsewhere it multiplies.
    {"* A COMMENT", {"op30", "id66 A", "id67 COMMENT"}},
    {"000300*COMMENT", {"num 000300", "op30", "id66 COMMENT"}},
    {"      * COMMENT", {"op30", "id66 COMMENT"}},
    {"COMPUTE A = B * C", {"kw9", "id66 A", "op40", "id67 B", "op14", "id68 C"}},
    {"MOVE A TO B *> NOTE", {"kw10", "id66 A", "kw76", "id67 B", "op30", "op41", "id68 NOTE"}},
};

class CobolTokenCase : public testing::TestWithParam<TokenCase> {};

TEST_P(CobolTokenCase, Tokens) { EXPECT_EQ(tokensOf(GetParam().text), GetParam().tokens) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Cobol, CobolTokenCase, testing::ValuesIn(s_cases),
                         [](const auto& info) { return paramName(info.param.text, info.index); });

// Both kinds of "*" print as they were written, as do "==" and the rest.
TEST(CobolTokenizerTest, TokensGiveTheTextBack) {
    tokensOf("");
    const std::string text =
        "000100 COMPUTE A = B * C. *> NOTE\n      * COMMENT 'X'\nMOVE \"A\" TO B(1, 2).\nCOPY X REPLACING ==A== BY ==B==.\n";
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerCobol"));
    SmartObject<TokenizeObject> tokenized = roundtrip::tokenize(tokenizer, text);
    EXPECT_EQ(roundtrip::tokensText(tokenized->getDictionary(), tokenized->getTokenArray()),
              roundtrip::linesText(roundtrip::readerLines(text)));
}

TEST(CobolTokenizerTest, ReservedWordTable) {
    tokensOf("");
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerCobol"));
    ASSERT_TRUE(tokenizer);
    KeywordDictionary* keywords = tokenizer->getDictionary()->getKeywords();
    // 87 rows over the ids 1 to 89, id 11 twice.
    EXPECT_EQ(keywords->getKeywordCount(), 87);
    int starts = 0;
    int rows = 0;
    for (int id = 0; id <= 90; id++) {
        CobolKeyword* row = CobolKeyword::getKeyword(id);
        if (!row) continue;
        rows++;
        EXPECT_EQ(row->m_id, id);
        if (row->isStatementStart()) starts++;
    }
    EXPECT_EQ(rows, 86);  // the slots: id 11's two spellings share one
    EXPECT_EQ(starts, 33);
    EXPECT_EQ(CobolKeyword::getKeyword(24), nullptr);
    EXPECT_EQ(std::string(CobolKeyword::getKeyword(8)->m_name.c_str()), "REMINDER");
    EXPECT_EQ(std::string(CobolKeyword::getKeyword(11)->m_name.c_str()), "CORR");
    EXPECT_EQ(std::string(CobolKeyword::getKeyword(42)->m_name.c_str()), "GO TO");
    EXPECT_TRUE(CobolKeyword::getKeyword(42)->isStatementStart());
    EXPECT_FALSE(CobolKeyword::getKeyword(87)->isStatementStart());
}

}  // namespace

}  // namespace CobolTokenizerTestLocal
