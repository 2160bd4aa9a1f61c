/*
 * Gives the tokenizer of project and workspace files its words, punctuation and word rule. Making
 * a TokenizeDspDsw makes a DspTokenDictionary of its own, which points at one keyword table and
 * one operator table common to all such dictionaries and numbers its own identifiers after the
 * operators. The parsers compare token ids with the header's constants, so the tables here must
 * agree with those enums.
 */
#include "build/dsp/TokenizeDspDsw.h"

#include "core/Lifelong.h"

LARK_IMPLEMENT_CLASS(DspOperators, OperatorDictionary)
LARK_IMPLEMENT_CLASS(DspTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizeDspDsw, Tokenizer)

namespace {

// The position is the keyword id, so the order must be that of the enum in the header: "Source" is
// at 8 and "SOURCE" at 24.
const char* const kKeywordTexts[DspKeywords::kCount] = {
    "IF",      "ELSE",  "ELSEIF",   "ENDIF",  "Begin",   "End",  "Target", "Group",  "Source", "File",   "Custom",
    "Build",   "Project", "Name",   "Dependency", "Project_Dep_Name", "Global", "Package", "CFG", "MESSAGE", "PROP",
    "BASE",    "ADD",   "SUBTRACT", "SOURCE", "CPP",     "MTL",  "RSC",    "LIB32",  "LINK32", "BSC32",
};

struct OperatorRow {
    const char* text;
    uint32_t id;
};

const OperatorRow kOperatorRows[] = {
    {"!", DspOperators::kExclamation}, {"!=", DspOperators::kNotEqual},  {"\"", DspOperators::kQuote},
    {"#", DspOperators::kHash},        {"'", DspOperators::kApostrophe}, {"(", DspOperators::kOpenParen},
    {")", DspOperators::kCloseParen},  {",", DspOperators::kComma},      {".", DspOperators::kDot},
    {"/", DspOperators::kSlash},       {":", DspOperators::kColon},      {"<", DspOperators::kLess},
    {"=", DspOperators::kAssign},      {"==", DspOperators::kEqual},     {">", DspOperators::kGreater},
    {"\\", DspOperators::kBackslash},  {"$", DspOperators::kDollar},     {"{{{", DspOperators::kOpenBlock},
    {"}}}", DspOperators::kCloseBlock},
};

void fillKeywords(KeywordDictionary& keywords) {
    // Keyword ids run from 0 to 30 and overlap the operator ids: 12 is both "Project" and "(". An
    // id means something only together with its token group.
    keywords.setIdRange(0, DspKeywords::kCount - 1);
    for (int id = 0; id < DspKeywords::kCount; id++)
        keywords.addKeyword(makeObject<Keyword>(String(kKeywordTexts[id]), id, tokenKeyword).get());
}

}  // namespace

DspOperators::DspOperators() {
    setIdRange(1, kCloseBlock);
    for (const OperatorRow& row : kOperatorRows)
        addKeyword(makeObject<Keyword>(String(row.text), static_cast<int32_t>(row.id), tokenOperator).get());
}

// The first dictionary builds the shared tables (once, also when several
// threads make their first dictionary together); they are never destroyed,
// and their references count nothing, so dictionaries on many threads share
// them safely.
DspTokenDictionary::DspTokenDictionary() {
    static LifelongObject<KeywordDictionary> s_keywords(fillKeywords);
    static LifelongObject<DspOperators> s_operators;
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    // Starting at 68, one past "}}}", keeps identifier ids clear of the operators.
    getIdentifiers()->setIdRange(DspOperators::kFirstIdentifierId, -1);
}

TokenizeDspDsw::TokenizeDspDsw() {
    setDictionary(makeObject<DspTokenDictionary>());
    // With the underscore inside words, "Project_Dep_Name" arrives as one word and can match
    // keyword 15.
    m_rowTokenizer.m_specialChars = String::borrowConstant("_-");
}
