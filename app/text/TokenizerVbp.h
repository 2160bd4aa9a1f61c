// Visual Basic project files: key=value lines. The five keys that name a
// project's parts are keywords, the punctuation of such files operators;
// "_" and "-" are word characters, and a double-quoted text on one line is
// one string token.
#pragma once

#include "token/Tokenizer.h"

class VbpTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(VbpTokenDictionary)
public:
    static constexpr int kKeywordCount = 5;
    static constexpr int kOperatorSlots = 66;

    VbpTokenDictionary();
};

class TokenizerVbp : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerVbp)
public:
    TokenizerVbp();

protected:
    Token makeToken(int code) override;
};

void registerTokenizerVbpClasses();
