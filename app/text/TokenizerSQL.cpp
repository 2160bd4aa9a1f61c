#include "text/TokenizerSQL.h"

LARK_IMPLEMENT_CLASS(SQLTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerSQL, Tokenizer)

namespace {

struct WordRow {
    int id;
    const char* text;
};

const WordRow s_sqlKeywords[] = {
    {1, "CREATE"}, {2, "FROM"}, {3, "SELECT"},  {4, "TABLE"}, {5, "WHERE"},
    {6, "VARCHAR"}, {7, "CHAR"}, {8, "PRIMARY"}, {9, "KEY"},   {10, "REFERENCES"},
};

const WordRow s_sqlOperators[] = {
    {16, "+"}, {20, "-"}, {14, "*"}, {28, "/"}, {6, "%"},  {9, "&&"}, {57, "||"}, {1, "!"}, {40, "=="}, {2, "!="},
    {35, "<"}, {38, "<="}, {41, ">"}, {42, ">="}, {39, "="}, {12, "("}, {13, ")"}, {48, "["}, {51, "]"}, {25, "."},
};

constexpr int kFirstIdentifierId = 66;

SmartObject<KeywordDictionary> makeKeywords() {
    SmartObject<KeywordDictionary> keywords = makeObject<KeywordDictionary>();
    keywords->setIdRange(1, 100);
    for (const WordRow& row : s_sqlKeywords) keywords->addKeyword(String(row.text), row.id, tokenKeyword);
    return keywords;
}

SmartObject<OperatorDictionary> makeOperators() {
    SmartObject<OperatorDictionary> operators = makeObject<OperatorDictionary>();
    operators->setIdRange(1, 65);
    for (const WordRow& row : s_sqlOperators) operators->addKeyword(String(row.text), row.id, tokenOperator);
    return operators;
}

}  // namespace

SQLTokenDictionary::SQLTokenDictionary() {
    static SmartObject<KeywordDictionary> s_keywords;
    static SmartObject<OperatorDictionary> s_operators;
    if (s_keywords.isNull()) s_keywords = makeKeywords();
    if (s_operators.isNull()) s_operators = makeOperators();
    setKeywords(s_keywords);
    setOperators(s_operators);
    getIdentifiers()->setIdRange(kFirstIdentifierId, -1);
}

TokenizerSQL::TokenizerSQL() { setDictionary(makeObject<SQLTokenDictionary>()); }

void registerTokenizerSQLClasses() {
    TokenizerSQL::s_class.setElementsPerBlock(32);
    SQLTokenDictionary::s_class.setElementsPerBlock(32);
    TokenizerSQL::registerClass();
    SQLTokenDictionary::registerClass();
}
