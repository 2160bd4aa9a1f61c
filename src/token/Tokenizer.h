// Text into tokens, one row at a time: RowStringTokenizer scans the
// characters of a row, Tokenizer cuts a row into pieces and asks its
// dictionary for their tokens, TokenizeObject keeps the tokens of a whole
// text, and RowTokenizer keeps a text as rows of token arrays for display,
// search and editing.
#pragma once

#include "io/LineNumberReader.h"
#include "lang/Character.h"
#include "token/TokenDictionary.h"

class LARKOBJ_API RowStringTokenizer : public CodeObject {
    LARK_DECLARE_CLASS(RowStringTokenizer)
public:
    RowStringTokenizer();

    void setNextRowString(const String& row);
    // Scans characters the caller keeps alive and unchanged while the row
    // is in use; no String is made for the row.
    void setNextRowChars(const char* chars, int length);
    bool hasMoreChar() const { return m_position < m_nLength; }
    // The character at the position as 0-255, advancing; 0 at the end.
    int nextChar() {
        if (m_position >= m_nLength) return 0;
        return static_cast<unsigned char>(m_pChars[m_position++]);
    }
    void goBackChar(int n) {
        if (n > 0) m_position = n >= m_position ? 0 : m_position - n;
    }
    String getToken() const { return pieceOfRow(m_tokenStart, m_position - 1); }
    int getTokenLength() const { return m_position - m_tokenStart; }
    void skipToken() { m_tokenStart = m_position; }

    bool isIdentifierStartCharacter(int c) const {
        return AsciiChar::isLetter(static_cast<char>(c)) || isSpecialIdentifierChar(c);
    }
    bool isIdentifierCharacter(int c) const {
        return AsciiChar::isLetterOrDigit(static_cast<char>(c)) || isSpecialIdentifierChar(c);
    }
    bool isSpecialIdentifierChar(int c) const {
        c &= 0xFF;
        if (c >= 128 && m_highCharsInIdentifiers) return true;
        return c != 0 && (classTable()[c] & kSpecialFlag);
    }
    // With m_utf8InIdentifiers: the length of the well-formed UTF-8
    // character of two to four bytes that starts at the index of the row,
    // else 0 (an ASCII byte, a stray or cut byte, an overlong form, a
    // surrogate or a code point past U+10FFFF).
    static int utf8CharacterLength(const char* row, int length, int at);
    // A UTF-8 character starts at the index and counts as a letter.
    bool startsUtf8Letter(int at) const {
        return m_utf8InIdentifiers && utf8CharacterLength(m_pChars, m_nLength, at) > 0;
    }

    // Index of the last character of the run from start, or the end - 1
    // when the run reaches the end. The identifier form uses this scanner's
    // special characters; the first character is not tested as a start.
    int findIdentifierEnd(const String& row, int start) const;
    static int findWhiteSpaceEnd(const String& row, int start);
    static int findNumberEnd(const String& row, int start);
    // The same from the position, which moves past the run.
    int findIdentifierEnd();
    int findWhiteSpaceEnd();
    int findNumberEnd();

    // The closing quote from the position, which then moves past it; -1
    // (the position unchanged) when the row has none.
    int findCharacter(int quote);
    // The next occurrence of the text at or after the position; the
    // position moves past it, or to the end (-1).
    int findString(const String& text);
    // The same for characters the caller keeps, so that a scanner looking
    // for a fixed delimiter makes no String for it on each call.
    int findString(const char* text, int length);
    // The same where a character after the escape character is never the
    // start of the text ('\"""' does not close a Java text block).
    int findUnescapedString(const String& text, char escape);
    int findEnd();

    // The row as a String; a row of borrowed characters is copied once.
    const String& getRowText() const;
    const char* getRowChars() const { return m_pChars; }
    int getRowLength() const { return m_nLength; }
    int getPosition() const { return m_position; }
    int getTokenStart() const { return m_tokenStart; }

    String m_rowText;
    int32_t m_position;
    int32_t m_tokenStart;
    String m_specialChars;
    uint8_t m_highCharsInIdentifiers;
    // Characters of more than one byte in UTF-8 continue and start
    // identifiers, so a word of Greek, Cyrillic or accented Latin letters
    // stays one word; a byte above 127 outside such a character (a letter
    // of an 8-bit code page) is left to the other rules.
    uint8_t m_utf8InIdentifiers;
    char m_escapeChar;

private:
    // The row's characters are the caller's, not m_rowText's.
    bool isBorrowedRow() const { return m_pChars != m_rowText.data(); }
    // Characters begin to end (inclusive), cut at the row's end.
    String pieceOfRow(int begin, int end) const;
    int findStringEnd(const char* row, int length, int quote, int start) const;
    int identifierRunEnd(const char* row, int length, int start) const;
    // Flags per character: kSpecialFlag for the characters of
    // m_specialChars, kIdentifierFlag for every character an identifier
    // continues with. Rebuilt when another text is set in m_specialChars or
    // the high-character switch changes; a text's buffer cannot change while
    // the String holds it, so comparing the buffer is enough.
    static constexpr uint8_t kSpecialFlag = 1;
    static constexpr uint8_t kIdentifierFlag = 2;
    const uint8_t* classTable() const {
        if (m_specialChars.getArray() != m_pSpecialSource || m_highCharsInIdentifiers != m_tableHighChars)
            rebuildClassTable();
        return m_classTable;
    }
    void rebuildClassTable() const;

    const char* m_pChars;
    int32_t m_nLength;
    mutable const ICharArray* m_pSpecialSource;
    mutable uint8_t m_tableHighChars;
    mutable uint8_t m_classTable[256];
};

class LARKOBJ_API Tokenizer : public CodeObject {
    LARK_DECLARE_CLASS(Tokenizer)
public:
    // Scan codes below the operator ids.
    static constexpr int kWord = 0;
    static constexpr int kWhiteSpace = -1;
    static constexpr int kNumber = -2;
    static constexpr int kLineContinuation = -3;
    // The operator ids of a block comment's delimiters.
    static constexpr uint32_t kCommentStartOperator = 29;
    static constexpr uint32_t kCommentEndOperator = 60;

    Tokenizer();
    ~Tokenizer() override;
    Tokenizer(const Tokenizer&) = delete;
    Tokenizer& operator=(const Tokenizer&) = delete;

    void serialize(Archive&) override {}
    virtual Token nextToken();
    virtual bool isCommentStart(const Token& token) { return token.isOperator(kCommentStartOperator); }
    virtual bool isCommentEnd(const Token& token) { return token.isOperator(kCommentEndOperator); }
    // A token that makes the rest of its line a comment ("//" in C); the
    // tokens after it stay as they are for the parsers.
    virtual bool isLineCommentStart(const Token&) { return false; }

    void setNextRowString(const String& row) { m_rowTokenizer.setNextRowString(row); }
    bool hasMoreTokens() const { return m_rowTokenizer.hasMoreChar(); }
    String getNextToken() const { return m_rowTokenizer.getToken(); }
    int getTokenLength() const { return m_rowTokenizer.getTokenLength(); }
    void skipToken() { m_rowTokenizer.skipToken(); }
    int parseToken();

    void tokenizeRow(const String& row, TokenArray* tokens);
    // The same over characters the caller keeps alive while the row is cut.
    void tokenizeRowChars(const char* chars, int length, TokenArray* tokens);
    // The number of lines read, negated when the stream still has bytes.
    int tokenizeFile(InputStream* in, TokenArray* tokens);

    TokenDictionary* getDictionary() const { return m_dictionary; }
    // Holds a reference to the dictionary.
    void setDictionary(TokenDictionary* dictionary);

protected:
    virtual Token makeToken(int code);
    int parseOperator(int c);
    Operator* findOperator(Operator* node);
    // From the token's start up to the end text, over further lines when
    // the row has none; with an escape character, an escaped character
    // never starts the end text.
    String parseMultiLineText(const String& end, char escape = 0);
    TokenDictionary& dictionary() const {
        if (!m_dictionary) throwNoDictionary();
        return *m_dictionary;
    }
    [[noreturn]] static void throwNoDictionary();
    void tokenizeCurrentRow(TokenArray* tokens);

    LineNumberReader* m_reader;
    RowStringTokenizer m_rowTokenizer;
    TokenDictionary* m_dictionary;
    char m_continuationChar;
};

// A tokenizer with an empty vocabulary: letter runs become identifiers,
// digit runs numbers, white space white space, and any other character a
// one-character identifier.
class LARKOBJ_API TokenizerDefault : public Tokenizer {
    LARK_DECLARE_CLASS(TokenizerDefault)
public:
    TokenizerDefault();
};

// The tokens of one text with the tokenizer and dictionary that made them.
class LARKOBJ_API TokenizeObject : public CodeObject {
    LARK_DECLARE_CLASS(TokenizeObject)
public:
    TokenizeObject();
    ~TokenizeObject() override;
    TokenizeObject(const TokenizeObject&) = delete;
    TokenizeObject& operator=(const TokenizeObject&) = delete;

    // -1 without a tokenizer; otherwise what the tokenizer's tokenizeFile
    // answers.
    int tokenizeFile(InputStream* in, Tokenizer* tokenizer);
    void serialize(Archive& ar) override;

    Tokenizer* getTokenizer() const { return m_tokenizer; }
    TokenDictionary* getDictionary() const { return m_dictionary; }
    TokenArray* getTokenArray() const { return m_tokenArray; }

    Tokenizer* m_tokenizer;
    TokenDictionary* m_dictionary;
    TokenArray* m_tokenArray;
};

// A text as rows of token arrays, each ending with a new-line token.
class LARKOBJ_API RowTokenizer : public CodeObject {
    LARK_DECLARE_CLASS(RowTokenizer)
public:
    struct Pos {
        int32_t m_rowIndex;
        int32_t m_tokenIndex;
    };

    RowTokenizer();
    ~RowTokenizer() override;
    RowTokenizer(const RowTokenizer&) = delete;
    RowTokenizer& operator=(const RowTokenizer&) = delete;

    void setTokenizer(Tokenizer* tokenizer);
    // holdTokenizerOf and splitRows at once.
    void setTokens(TokenizeObject* tokens);
    // The tokenizer and dictionary that made the tokens, held here: their
    // counts are shared with whoever else holds the tokens, so they change
    // on the thread that shows the text only.
    void holdTokenizerOf(TokenizeObject* tokens);
    // The tokens as rows. Counts only the rows' own arrays (and any group
    // among the tokens), so a text of many tokens is split on the worker.
    void splitRows(const TokenArray* tokens);
    void tokenizeStream(InputStream* in);
    // Whether the row ends inside a block comment. The byte is not used.
    bool setRowString(int rowIndex, const String& text, uint8_t unused);
    void insertRow(int rowIndex);
    void deleteRow(int rowIndex);

    int getRowCount() const { return m_rows.size(); }
    TokenArray* getRowTokens(int rowIndex) const;
    String getRowString(int rowIndex) const;
    String getTokenString(const Token& token) const;
    // Whether the token opens a comment that runs to the end of its row.
    bool isLineCommentStart(const Token& token) const {
        return m_tokenizer && m_tokenizer->isLineCommentStart(token);
    }
    static TokenArray* getTokenGroup(const Token& token) { return token.getTokenGroup(); }
    bool isModified() const { return m_modified != 0; }

    // A row's tokens that an edit replaced, or a row deleted, wait here when
    // there are more than kReleasePiece of them: the edit costs what its own
    // tokens cost, and releaseWaiting lets the old ones go a piece at a time.
    static constexpr int kReleasePiece = 1 << 16;
    // Lets go of at most maxTokens waiting tokens, an array whose last ones
    // went with them; answers how many went.
    int releaseWaiting(int maxTokens);
    int64_t getWaitingTokenCount() const;

    Token nextToken(Pos* pos) const;
    bool findNext(const Token& token, Pos* pos) const;
    bool findNext(const TokenGroup& group, Pos* pos) const;
    bool writeStream(OutputStream* out);

    Tokenizer* getTokenizer() const { return m_tokenizer; }
    TokenDictionary* getDictionary() const { return m_dictionary; }

private:
    template <class Match>
    bool findNextMatch(Pos* pos, Match match) const;
    void holdTokenizer(Tokenizer* tokenizer);
    // Whether the row's array, held by the rows alone, waits for
    // releaseWaiting instead of going at once.
    bool setAside(TokenArray* row);

    VectorObject m_rows;
    VectorObject m_waiting;
    uint8_t m_modified;
    Tokenizer* m_tokenizer;
    TokenDictionary* m_dictionary;
};

// Enters Tokenizer, TokenizerDefault, TokenizeObject and RowTokenizer in
// the class registry.
LARKOBJ_API void registerTokenizerClasses();
