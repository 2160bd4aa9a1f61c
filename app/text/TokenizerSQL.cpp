/*
 * Splits SQL statements into tokens using the base Tokenizer's scanning unchanged; the language
 * lies wholly in the dictionary. The first dictionary fills the keyword and operator tables
 * through the two fill functions, and later ones share them. Identifiers are numbered separately
 * in each dictionary.
 */
#include "text/TokenizerSQL.h"

#include "core/Lifelong.h"

LARK_IMPLEMENT_CLASS(SQLTokenDictionary, TokenDictionary)
LARK_IMPLEMENT_CLASS(TokenizerSQL, Tokenizer)

namespace TokenizerSQLLocal {
namespace {

struct WordRow {
    int id;
    const char* text;
};

// Only the upper-case forms are entered, and no case folding is switched on in the dictionary's
// constructor.
const WordRow s_sqlKeywords[] = {
    {1, "CREATE"}, {2, "FROM"}, {3, "SELECT"},  {4, "TABLE"}, {5, "WHERE"},
    {6, "VARCHAR"}, {7, "CHAR"}, {8, "PRIMARY"}, {9, "KEY"},   {10, "REFERENCES"},
};

// Two-character operators have entries and ids of their own: "<=" is 38, not "<" (35) followed by
// "=" (39).
const WordRow s_sqlOperators[] = {
    {16, "+"}, {20, "-"}, {14, "*"}, {28, "/"}, {6, "%"},  {9, "&&"}, {57, "||"}, {1, "!"}, {40, "=="}, {2, "!="},
    {35, "<"}, {38, "<="}, {41, ">"}, {42, ">="}, {39, "="}, {12, "("}, {13, ")"}, {48, "["}, {51, "]"}, {25, "."},
};

constexpr int kFirstIdentifierId = 66;

void fillKeywords(KeywordDictionary& keywords) {
    // The range leaves room behind the ten keywords; ids 11 to 100 have no entry.
    keywords.setIdRange(1, 100);
    for (const WordRow& row : s_sqlKeywords) keywords.addKeyword(String(row.text), row.id, tokenKeyword);
}

void fillOperators(OperatorDictionary& operators) {
    operators.setIdRange(1, 65);
    for (const WordRow& row : s_sqlOperators) operators.addKeyword(String(row.text), row.id, tokenOperator);
}

}  // namespace
}  // namespace TokenizerSQLLocal

SQLTokenDictionary::SQLTokenDictionary() {
    // Shared by every statement's dictionary, made once and never destroyed.
    static LifelongObject<KeywordDictionary> s_keywords(TokenizerSQLLocal::fillKeywords);
    static LifelongObject<OperatorDictionary> s_operators(TokenizerSQLLocal::fillOperators);
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    getIdentifiers()->setIdRange(TokenizerSQLLocal::kFirstIdentifierId, -1);
}

TokenizerSQL::TokenizerSQL() { setDictionary(makeObject<SQLTokenDictionary>()); }

void registerTokenizerSQLClasses() {
    TokenizerSQL::s_class.setElementsPerBlock(32);
    SQLTokenDictionary::s_class.setElementsPerBlock(32);
    TokenizerSQL::registerClass();
    SQLTokenDictionary::registerClass();
}
