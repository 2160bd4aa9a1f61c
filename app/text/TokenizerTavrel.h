// The object-definition language: a C-family line tokenizer whose
// dictionary knows the language's declarations, types, constants and field
// attributes (keyword ids 0 to 109) and no statements or directives.
#pragma once

#include "text/TokenizerCode.h"

class TokenDictionaryTavrel : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryTavrel)
public:
    TokenDictionaryTavrel();
};

class LineTokenizerTavrel : public LineTokenizerCode {
    LARK_DECLARE_CLASS(LineTokenizerTavrel)
public:
    LineTokenizerTavrel();
};

void registerTokenizerTavrelClasses();
