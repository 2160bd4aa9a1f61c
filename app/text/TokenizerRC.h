// Windows resource scripts: the keyword and operator tables, one of each
// shared by every script's dictionary, and the tokenizers. The nested
// tokenizer makes strings, character literals, comments and preprocessor
// words; the plain one leaves quotes, "#" and comment starts as operators.
#pragma once

#include "token/Tokenizer.h"

// Keyword ids 0 to 49 in alphabetical order of their texts, matched with
// their case.
class RCKeywords : public KeywordDictionary {
    LARK_DECLARE_CLASS(RCKeywords)
public:
    static constexpr int kKeywordCount = 50;
    static constexpr uint32_t kLastPreprocessor = 10;
    static constexpr uint32_t kBegin = 11;
    static constexpr uint32_t kEnd = 24;

    RCKeywords();
};

// Operator ids 50 to 58; this language does not use the shared ids 1 to 65.
class RCOperators : public OperatorDictionary {
    LARK_DECLARE_CLASS(RCOperators)
public:
    static constexpr int kOperatorCount = 9;
    static constexpr uint32_t kQuote = 50;
    static constexpr uint32_t kHash = 51;
    static constexpr uint32_t kApostrophe = 52;
    static constexpr uint32_t kCommentStart = 56;
    static constexpr uint32_t kLineComment = 57;
    static constexpr int kFirstIdentifierId = 59;

    RCOperators();
};

// The vocabulary of one script over the shared tables; it has no class
// record of its own.
class RCTokenDictionary : public TokenDictionary {
public:
    RCTokenDictionary();
};

class TokenizerRC : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerRC)
public:
    TokenizerRC();
};

class NestedTokenizerRC : public TokenizerRC {
    LARK_DECLARE_CLASS(NestedTokenizerRC)
public:
    NestedTokenizerRC() {}

    Token nextToken() override;
    // From "/*" through the next "*/", across rows joined with a blank;
    // what was collected when the input ends first.
    String readBlockComment();

private:
    Token makeLiteral(int code, char quote);
    Token makePreprocessorWord();
    Token makeLineComment();
};
