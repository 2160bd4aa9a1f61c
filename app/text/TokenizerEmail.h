// Mail messages: the header field names of the table as keywords in any
// mixture of case, hyphenated names as single words.
#pragma once

#include "token/Tokenizer.h"

class EmailTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(EmailTokenDictionary)
public:
    static constexpr int kLastHeaderId = 35;
    static constexpr int kFirstIdentifierId = 66;

    EmailTokenDictionary();
};

class TokenizerEmail : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerEmail)
public:
    TokenizerEmail();
};

void registerTokenizerEmailClasses();
