// The tokenizers and token dictionaries of C, C++, Java and C#. The
// tokenizers share their scanning rules: quoted literals with a backslash
// escape, "#" words, block comments, backslash line continuation. The line
// tokenizers cut a block comment that spans lines into a start, middle and
// end token per line, so every line keeps its new-line token; the whole-file
// tokenizers join it into one comment token.
//
// Each language shares one keyword dictionary and one operator dictionary,
// made on first use from the C-family keyword sets and the operator table;
// identifiers belong to each dictionary object and are numbered from 66.
#pragma once

#include <initializer_list>

#include "codemodel/CodeKeyword.h"
#include "core/Uncounted.h"
#include "token/Tokenizer.h"

// The shared keyword and operator dictionaries of one language.
class CodeDictionaryTables {
public:
    // Identifiers are numbered after the last operator id.
    static constexpr int kFirstIdentifierId = OperatorId::kCount;

    // Fills the dictionaries: keyword ids 0 to lastId, the sets added in the
    // order given; operators 1 to 65.
    void build(int lastKeywordId, std::initializer_list<CodeIdList> sets);
    // Makes the dictionary use the shared tables and number its identifiers
    // from 66.
    void attachTo(TokenDictionary* dictionary);

private:
    void addSet(const CodeIdList& set);

    // Uncounted: dictionaries on many threads take and drop references to
    // them at once.
    UncountedObject<KeywordDictionary> m_keywords;
    UncountedObject<OperatorDictionary> m_operators;
};

class TokenDictionaryC : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryC)
public:
    TokenDictionaryC();
};

class TokenDictionaryCpp : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryCpp)
public:
    TokenDictionaryCpp();
};

class TokenDictionaryJava : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryJava)
public:
    TokenDictionaryJava();
};

class TokenDictionaryCSharp : public TokenDictionary {
    LARK_DECLARE_CLASS(TokenDictionaryCSharp)
public:
    TokenDictionaryCSharp();
};

// The C-family scanning rules over the Tokenizer's default: literals, "#"
// words, and block comments read across lines into one token.
class TokenizerCode : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerCode)
public:
    TokenizerCode();

    Token nextToken() override;
    bool isLineCommentStart(const Token& token) override { return token.isOperator(OperatorId::kLineComment); }

protected:
    // The scan code of the next piece of the row. After "//" the row is
    // the line comment's words: a "/*" there is "/" and "*", or the block
    // comment it would open swallows the lines of code that follow.
    int parseCodeToken();
    Token makeToken(int code) override;
    // A quoted literal from the opening quote just read; the operator token
    // of the quote when the row does not close it.
    Token makeLiteral(int code, char quote);
    Token makePreprocessorWord();
    // Java's text block, '"""' up to the next '"""' over its lines: one
    // string token of its whole text.
    Token makeTextBlock();
    String tokenCopy() const;
    const char* tokenChars() const { return m_rowTokenizer.getRowChars() + m_rowTokenizer.getTokenStart(); }
    // A word the dictionary made a keyword from another spelling ("__asm"
    // for "asm") keeps its own text as a spelling of the keyword.
    Token keepSpelling(const Token& token, const char* text, int length);

    bool m_textBlocks = false;    // the language has text blocks
    bool m_inLineComment = false;  // a "//" was read on the current row
};

// Block comments are cut at line ends: a comment that runs on is a start
// token, then a middle token per whole line, then an end token.
class LineTokenizerCode : public TokenizerCode {
    LARK_DECLARE_CLASS(LineTokenizerCode)
public:
    LineTokenizerCode() : m_inComment(0) {}

    Token nextToken() override;

    uint8_t m_inComment;

private:
    Token continueComment();
    Token startComment();
};

class TokenizerCpp : public TokenizerCode {
    LARK_DECLARE_CLASS(TokenizerCpp)
public:
    TokenizerCpp();
};

class LineTokenizerC : public LineTokenizerCode {
    LARK_DECLARE_CLASS(LineTokenizerC)
public:
    LineTokenizerC();
};

class LineTokenizerCpp : public LineTokenizerCode {
    LARK_DECLARE_CLASS(LineTokenizerCpp)
public:
    LineTokenizerCpp();
};

class LineTokenizerJava : public LineTokenizerCode {
    LARK_DECLARE_CLASS(LineTokenizerJava)
public:
    LineTokenizerJava();
};

class LineTokenizerCSharp : public LineTokenizerCode {
    LARK_DECLARE_CLASS(LineTokenizerCSharp)
public:
    LineTokenizerCSharp();
};

// Registers the keyword and operator entry classes with their field tables,
// then the tokenizers and the language dictionaries.
void registerTokenizerCodeClasses();
