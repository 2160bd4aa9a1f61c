// Web-server access logs in the W3C extended format: directive words, the
// operators found in requests, and quoted texts kept whole when their row
// closes them.
#pragma once

#include "token/Tokenizer.h"

class LogTokenDictionary : public TokenDictionary {
    LARK_DECLARE_CLASS(LogTokenDictionary)
public:
    static constexpr uint32_t kQuote = 3;
    static constexpr uint32_t kHash = 30;
    static constexpr int kFirstIdentifierId = 66;

    LogTokenDictionary();
};

class TokenizerLog : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerLog)
public:
    TokenizerLog();

protected:
    Token makeToken(int code) override;
};

void registerTokenizerLogClasses();
