// A tokenizer for C source, built the way a language of the program builds
// one on the library: fixed keyword and operator tables, block comments
// through the multi-line scan, line comments, quoted literals with a
// backslash escape, and backslash line continuation.
#pragma once

#include "token/Tokenizer.h"

// Sets up a tokenizer's tables for C and turns comment and quote openers into whole tokens. The
// constructor fills a keyword and an operator dictionary, joins them in one token dictionary and
// hands that to the base class. From then on makeToken gets an operator's id as its code and picks
// the scan by it, so the enum values and the ids in the operator table must agree.
class CTokenizer : public Tokenizer {
public:
    // Operator ids; 29 and 60 are the block-comment delimiters the library
    // relies on, 61 the opening parenthesis.
    enum : uint8_t { kLineComment = 30, kDoubleQuote = 31, kSingleQuote = 32, kBlockStart = 29, kBlockEnd = 60 };

    CTokenizer() {
        SmartObject<TokenDictionary> words = makeObject<TokenDictionary>();
        SmartObject<KeywordDictionary> keywords = makeObject<KeywordDictionary>();
        SmartObject<OperatorDictionary> operators = makeObject<OperatorDictionary>();
        static const char* const kKeywords[] = {
            "auto",   "break",  "case",     "char",   "const",    "continue", "default",  "do",
            "double", "else",   "enum",     "extern", "float",    "for",      "goto",     "if",
            "inline", "int",    "long",     "register", "restrict", "return", "short",    "signed",
            "sizeof", "static", "struct",   "switch", "typedef",  "union",    "unsigned", "void",
            "volatile", "while", "define",  "include", "ifdef",   "ifndef",   "endif",    "undef",
        };
        // Ids follow the order of the list, from 1 for "auto" to 40 for "undef", so a word
        // inserted in the middle shifts the ids of those after it.
        int id = 1;
        for (const char* k : kKeywords) keywords->addKeyword(String(k), id++);
        struct Op {
            const char* text;
            int id;
        } static const kOperators[] = {
            {"+", 1},   {"-", 2},   {"*", 3},    {"/", 4},   {"%", 5},   {"=", 6},   {"==", 7},  {"!=", 8},
            {"<", 9},   {">", 10},  {"<=", 11},  {">=", 12}, {"&&", 13}, {"||", 14}, {"!", 15},  {"&", 16},
            {"|", 17},  {"^", 18},  {"~", 19},   {"<<", 20}, {">>", 21}, {"++", 22}, {"--", 23}, {"->", 24},
            {".", 25},  {",", 26},  {";", 27},   {":", 28},  {"/*", kBlockStart}, {"//", kLineComment},
            {"\"", kDoubleQuote}, {"'", kSingleQuote}, {"?", 33}, {"+=", 34}, {"-=", 35}, {"*=", 36},
            {"/=", 37}, {"%=", 38}, {"&=", 39}, {"|=", 40}, {"^=", 41}, {"<<=", 42}, {">>=", 43}, {"...", 44},
            {"#", 45},  {"##", 46}, {"[", 47},   {"]", 48},  {"{", 49},  {"}", 50},  {")", 51},  {"\\", 52},
            {"*/", kBlockEnd}, {"(", 61},
        };
        // Spans the lowest and highest ids of the table, which leaves 53 to 59 unused; an operator
        // numbered 62 would fall outside it.
        operators->setIdRange(1, 61);
        for (const Op& op : kOperators) operators->addKeyword(String(op.text), op.id);
        operators->m_lineContinuation = String("\\");
        words->setKeywords(keywords);
        words->setOperators(operators);
        // Identifiers are numbered from one past the operators' last id, so the operators' range
        // has to be set first.
        words->getIdentifiers()->setIdRange(operators->getLastId() + 1, -1);
        setDictionary(words);
        m_continuationChar = '\\';
        m_rowTokenizer.m_escapeChar = '\\';
    }

protected:
    Token makeToken(int code) override {
        TokenDictionary& words = *m_dictionary;
        Token token;
        switch (code) {
        case kBlockStart:
            token = words.getCommentToken(parseMultiLineText(String::borrowConstant("*/")), tokenComment);
            break;
        case kLineComment:
            // The end is moved to the end of the row before the text is fetched, so the token
            // holds the rest of the line.
            m_rowTokenizer.findEnd();
            token = words.getCommentToken(getNextToken(), tokenLineComment);
            break;
        case kDoubleQuote:
        case kSingleQuote:
            // An unclosed literal runs to the end of the row.
            if (m_rowTokenizer.findCharacter(code == kDoubleQuote ? '"' : '\'') < 0) m_rowTokenizer.findEnd();
            // Both quote kinds end here, so 'a' and "a" each become a string token.
            token = words.getStringToken(getNextToken());
            break;
        default:
            return Tokenizer::makeToken(code);
        }
        // Reached only by the comments and literals built above; other codes have already returned
        // through the base class.
        skipToken();
        return token;
    }
};
