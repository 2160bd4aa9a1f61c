#include "text/TokenizerText.h"

#include "core/Lifelong.h"

LARK_IMPLEMENT_CLASS(EnglishKeywords, KeywordDictionary)
LARK_IMPLEMENT_CLASS(EnglishOperators, OperatorDictionary)
LARK_IMPLEMENT_CLASS(EnglishTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerText, Tokenizer)

namespace {

struct OperatorRow {
    int id;
    const char* text;
};

const OperatorRow s_englishOperators[EnglishOperators::kOperatorCount] = {
    {16, "+"},   {20, "-"},   {14, "*"},   {28, "/"},   {6, "%"},    {17, "++"},  {21, "--"},  {8, "&"},
    {55, "|"},   {52, "^"},   {59, "~"},   {36, "<<"},  {43, ">>"},  {9, "&&"},   {57, "||"},  {1, "!"},
    {40, "=="},  {2, "!="},   {35, "<"},   {38, "<="},  {41, ">"},   {42, ">="},  {39, "="},   {18, "+="},
    {22, "-="},  {15, "*="},  {31, "/="},  {7, "%="},   {56, "|="},  {10, "&="},  {53, "^="},  {44, ">>="},
    {37, "<<="}, {4, "#"},    {5, "##"},   {12, "("},   {13, ")"},   {19, ","},   {32, ":"},   {33, "::"},
    {34, ";"},   {54, "{"},   {58, "}"},   {25, "."},   {26, ".*"},  {23, "->"},  {24, "->*"}, {48, "["},
    {49, "[]"},  {51, "]"},   {29, "/*"},  {30, "//"},  {60, "*/"},  {3, "\""},   {11, "'"},   {47, "?"},
    {27, "..."}, {50, "\\"},
};

constexpr int kFirstIdentifierId = 66;

}  // namespace

EnglishOperators::EnglishOperators() {
    setIdRange(1, 65);
    for (const OperatorRow& row : s_englishOperators) addKeyword(String(row.text), row.id, tokenOperator);
}

EnglishTokenDictionary::EnglishTokenDictionary() {
    // One pair serves every text dictionary of the process, on whichever
    // thread it is made: built once under the language's guard, never
    // counted and never destroyed, so neither threads taking and dropping
    // references nor the end of the process can free it under a dictionary.
    static LifelongObject<EnglishKeywords> s_keywords;
    static LifelongObject<EnglishOperators> s_operators;
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

TokenizerText::TokenizerText() { setDictionary(makeObject<EnglishTokenDictionary>()); }

void registerTokenizerTextClasses() {
    TokenizerText::s_class.setElementsPerBlock(32);
    EnglishTokenDictionary::s_class.setElementsPerBlock(32);
    EnglishKeywords::s_class.setElementsPerBlock(4);
    EnglishOperators::s_class.setElementsPerBlock(4);
    TokenizerText::registerClass();
    EnglishTokenDictionary::registerClass();
}
