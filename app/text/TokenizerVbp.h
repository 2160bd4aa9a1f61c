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

    // Builds the shared dictionaries while they are missing.
    static void initDictionaries();

    static SmartObject<KeywordDictionary> s_keywords;
    static SmartObject<OperatorDictionary> s_operators;

private:
    static void makeKeywords();
    static void makeOperators();
};

class TokenizerVbp : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerVbp)
public:
    TokenizerVbp();

protected:
    Token makeToken(int code) override;
};

void registerTokenizerVbpClasses();
