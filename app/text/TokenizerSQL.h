// SQL: a handful of upper-case keywords and the arithmetic and comparison
// operators; everything else is words, numbers and white space.
#pragma once

#include "token/Tokenizer.h"

class SQLTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(SQLTokenDictionary)
public:
    SQLTokenDictionary();
};

class TokenizerSQL : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerSQL)
public:
    TokenizerSQL();
};

void registerTokenizerSQLClasses();
