// The token dictionary of the object-definition language: its keyword
// dictionary (ids 0 to 109) holds the definition sets of the C-family table.
#pragma once

#include "codemodel/CodeKeyword.h"

class TokenDictionaryTavrel : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryTavrel)
public:
    TokenDictionaryTavrel();
};

void registerTokenizerTavrelClasses();
