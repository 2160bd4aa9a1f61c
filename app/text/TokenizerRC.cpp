/*
 * Splits Windows resource scripts into tokens. Both tokenizers use a dictionary over two shared
 * tables, whose ids follow from the position of each text in its array. The nested tokenizer looks
 * at the scan code in nextToken, stretches the piece to its closing mark, word end or row end,
 * makes the token and then skips the piece. Its comments become string tokens, and a block comment
 * pulls further rows from the reader.
 */
#include "text/TokenizerRC.h"

#include "core/Lifelong.h"
#include "lang/StringBuffer.h"

LARK_IMPLEMENT_CLASS(RCKeywords, KeywordDictionary)
LARK_IMPLEMENT_CLASS(RCOperators, OperatorDictionary)
LARK_IMPLEMENT_CLASS(TokenizerRC, Tokenizer)
LARK_IMPLEMENT_CLASS(NestedTokenizerRC, TokenizerRC)

namespace TokenizerRCLocal {
namespace {

// The index of a text is its id, and the named constants rely on it: "#undef" is 10, "BEGIN" 11
// and "END" 24. A text put in between shifts all ids behind it.
const char* const s_rcKeywords[RCKeywords::kKeywordCount] = {
    "#define",      "#elif",         "#else",       "#endif",        "#error",        "#if",
    "#ifdef",       "#ifndef",       "#include",    "#pragma",       "#undef",        "BEGIN",
    "BITMAP",       "BLOCK",         "BOTTOMMARGIN", "CAPTION",      "COMBOBOX",      "CONTROL",
    "DEFPUSHBUTTON", "DESIGNINFO",   "DIALOG",      "DISCARDABLE",   "DLGINIT",       "EDITTEXT",
    "END",          "FILEFLAGS",     "FILEFLAGSMASK", "FILEOS",      "FILESUBTYPE",   "FILETYPE",
    "FILEVERSION",  "FONT",          "LANGUAGE",    "LEFTMARGIN",    "LTEXT",         "MENU",
    "MENUITEM",     "MOVEABLE",      "POPUP",       "PRODUCTVERSION", "PURE",         "PUSHBUTTON",
    "RIGHTMARGIN",  "SEPARATOR",     "STRINGTABLE", "STYLE",         "TEXTINCLUDE",   "TOPMARGIN",
    "VALUE",        "VERSIONINFO",
};

const char* const s_rcOperators[RCOperators::kOperatorCount] = {"\"", "#", "'", "(", ")", ",", "/*", "//", "|"};

const char* const kCommentEnd = "*/";

}  // namespace
}  // namespace TokenizerRCLocal

RCKeywords::RCKeywords() {
    setIdRange(0, kKeywordCount - 1);
    for (int id = 0; id < kKeywordCount; id++) addKeyword(String(TokenizerRCLocal::s_rcKeywords[id]), id, tokenKeyword);
}

RCOperators::RCOperators() {
    setIdRange(50, 50 + kOperatorCount - 1);
    for (int i = 0; i < kOperatorCount; i++) addKeyword(String(TokenizerRCLocal::s_rcOperators[i]), 50 + i, tokenOperator);
}

// The first dictionary makes the shared tables, keywords first; they are
// never destroyed.
RCTokenDictionary::RCTokenDictionary() {
    static LifelongObject<RCKeywords> s_keywords;
    static LifelongObject<RCOperators> s_operators;
    setKeywords(s_keywords.get());
    setOperators(s_operators.get());
    getIdentifiers()->setIdRange(RCOperators::kFirstIdentifierId, -1);
}

TokenizerRC::TokenizerRC() { setDictionary(makeObject<RCTokenDictionary>()); }

Token NestedTokenizerRC::nextToken() {
    int code = parseToken();
    switch (code) {
    case RCOperators::kQuote:
        return makeLiteral(code, '"');
    case RCOperators::kApostrophe:
        return makeLiteral(code, '\'');
    case RCOperators::kHash:
        return makePreprocessorWord();
    case RCOperators::kCommentStart: {
        Token comment = dictionary().getStringToken(readBlockComment());
        skipToken();
        return comment;
    }
    case RCOperators::kLineComment:
        return makeLineComment();
    default:
        return makeToken(code);
    }
}

Token NestedTokenizerRC::makeLiteral(int code, char quote) {
    // A quote left open on its row stays an operator, and the rest of the row is scanned normally.
    if (m_rowTokenizer.findCharacter(quote) < 0) return makeToken(code);
    Token literal = dictionary().getStringToken(getNextToken());
    skipToken();
    return literal;
}

Token NestedTokenizerRC::makePreprocessorWord() {
    m_rowTokenizer.findIdentifierEnd();
    Token word = dictionary().getPreToken(getNextToken());
    skipToken();
    return word;
}

Token NestedTokenizerRC::makeLineComment() {
    m_rowTokenizer.findEnd();
    Token comment = dictionary().getStringToken(getNextToken());
    skipToken();
    return comment;
}

String NestedTokenizerRC::readBlockComment() {
    StringBuffer text(256);
    RowStringTokenizer& row = m_rowTokenizer;
    for (;;) {
        int start = row.getTokenStart();
        if (row.findString(String::borrowConstant(TokenizerRCLocal::kCommentEnd)) >= 0) {
            text.append(row.getRowChars(), start, row.getPosition() - start);
            return text.toString();
        }
        text.append(row.getRowChars(), start, row.getRowLength() - start);
        row.skipToken();
        // Without a reader there is only the current row, so an open comment ends with it.
        if (!m_reader || m_reader->isEndOfFile()) return text.toString();
        const char* next;
        int length = m_reader->readLineView(&next);
        row.setNextRowChars(next, length);
        if (length == 0 && m_reader->isEndOfFile()) return text.toString();
        text.append(" ");
    }
}
