// Plain text: words, numbers, white space and the operators of the C
// family, with no keywords, no literals, no comments and no line
// continuation.
#pragma once

#include "token/Tokenizer.h"

// No keyword at all: every word of a text is an identifier.
class EnglishKeywords : public KeywordDictionary {
    LARK_DECLARE_CLASS(EnglishKeywords)
public:
    EnglishKeywords() {}
};

// The C-family operators but ">>>", ">>>=", "()" and "0x", under their
// C-family ids.
class EnglishOperators : public OperatorDictionary {
    LARK_DECLARE_CLASS(EnglishOperators)
public:
    static constexpr int kOperatorCount = 58;

    EnglishOperators();
};

class EnglishTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(EnglishTokenDictionary)
public:
    EnglishTokenDictionary();
};

class TokenizerText : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerText)
public:
    TokenizerText();
};

void registerTokenizerTextClasses();
