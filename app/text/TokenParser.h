// Readers over a tokenized text. TokenParser walks the raw token array and
// counts lines; SkipWhiteSpaceTokenParser hands out only significant tokens
// and records what it skipped before each; BufferedTokenParser keeps read
// tokens so that a parser can step back, push tokens in and retry a
// statement from its mark. None of them throws: past the end they give the
// empty token.
#pragma once

#include <vector>

#include "token/Token.h"

extern const IID IID_ITokenIterator;
extern const IID IID_IBufferedTokenIterator;

class ITokenIterator : public IUnknown {
public:
    virtual bool hasMoreTokens() = 0;
    virtual Token peekToken() = 0;
    virtual Token nextToken() = 0;
    virtual bool unreadToken() = 0;

protected:
    ~ITokenIterator() = default;
};

class IBufferedTokenIterator : public ITokenIterator {
public:
    virtual int backUp(int n) = 0;
    virtual void commit() = 0;
    virtual int resetToMark() = 0;

protected:
    ~IBufferedTokenIterator() = default;
};

class TokenParser : public WithInterfaces<CodeObject, ITokenIterator> {
    LARK_DECLARE_CLASS(TokenParser)
    LARK_DECLARE_INTERFACE_MAP()
public:
    TokenParser();
    explicit TokenParser(TokenArray* tokens);
    ~TokenParser() override;
    TokenParser(const TokenParser&) = delete;
    TokenParser& operator=(const TokenParser&) = delete;


    bool hasMoreTokens() override { return m_tokens && m_position < m_tokens->size(); }
    Token peekToken() override { return lookAhead(0); }
    Token nextToken() override;
    bool unreadToken() override;
    // The token n places after the read position, without moving.
    Token lookAhead(int n) const;
    // Steps back n tokens (not below 0), uncounting the new lines passed.
    void backUp(int n);

    TokenArray* getTokens() const { return m_tokens; }
    // The lines passed, without the empty last line that the line reader
    // makes after a final line end: "a\nb\n" and "a\nb" both have two
    // lines, an empty text none. The count a parsed text's root takes.
    int32_t getLineCount() const;

    int32_t m_line;      // new lines passed: the 0-based line being read
    int32_t m_position;  // index of the next token
    TokenArray* m_tokens;
};

class SkipWhiteSpaceTokenParser : public WithInterfaces<CodeObject, ITokenIterator> {
    LARK_DECLARE_CLASS(SkipWhiteSpaceTokenParser)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // m_skipped bits.
    static constexpr uint8_t kSkippedNewLine = 1;
    static constexpr uint8_t kSkippedWhiteSpace = 2;
    static constexpr uint8_t kSkippedContinuation = 4;
    static constexpr uint8_t kSkippedBlankLine = 8;

    SkipWhiteSpaceTokenParser();
    explicit SkipWhiteSpaceTokenParser(TokenParser* source);
    ~SkipWhiteSpaceTokenParser() override;
    SkipWhiteSpaceTokenParser(const SkipWhiteSpaceTokenParser&) = delete;
    SkipWhiteSpaceTokenParser& operator=(const SkipWhiteSpaceTokenParser&) = delete;


    bool hasMoreTokens() override { return peekToken().isValid(); }
    Token peekToken() override;
    Token nextToken() override;
    bool unreadToken() override;

    // A new line that no continuation excused lies before the next token,
    // or nothing is left.
    bool isAtLineEnd();
    // A token is left and it stands on the line of the last one.
    bool hasTokenOnLine();
    // The last token read (or peeked) began a line.
    bool startsLine() const {
        return (m_skipped & kSkippedNewLine) && !(m_skipped & kSkippedContinuation);
    }

    TokenParser* getSource() const { return m_tokenParser; }
    // Index in the raw token array of the last token given out.
    int32_t getLastIndex() const { return m_previousIndex; }

    TokenParser* m_tokenParser;
    Token m_current;
    Token m_previous;
    uint8_t m_skipped;
    uint8_t m_previousSkipped;  // what was skipped before m_previous
    int32_t m_currentIndex;   // raw index of m_current, -1 when none
    int32_t m_previousIndex;  // raw index of m_previous, -1 when none

private:
    // Records a skippable token in m_skipped; false for a significant one.
    bool isSkippable(const Token& token);
};

class BufferedTokenParser : public WithInterfaces<CodeObject, IBufferedTokenIterator> {
    LARK_DECLARE_CLASS(BufferedTokenParser)
    LARK_DECLARE_INTERFACE_MAP()
public:
    BufferedTokenParser();
    explicit BufferedTokenParser(int keep);
    BufferedTokenParser(const BufferedTokenParser&) = delete;
    BufferedTokenParser& operator=(const BufferedTokenParser&) = delete;


    bool hasMoreTokens() override { return m_position < m_tokens.size(); }
    Token peekToken() override { return m_tokens.get(m_position); }
    Token nextToken() override;
    bool unreadToken() override;
    int backUp(int n) override;
    void commit() override;
    int resetToMark() override;

    // Where a buffered token stands in the raw token array: from first up
    // to (not including) end, skipped tokens after it included. Both -1
    // for a token a parser put in.
    struct Source {
        int32_t first;
        int32_t end;
    };

    // Inserts a valid token at the read position and reads past it.
    void addToken(const Token& token, bool lineStart, Source source = {-1, -1});
    // Inserts a valid token at the read position without reading it.
    void insertToken(const Token& token);
    // Removes up to n tokens from the read position on; nothing when fewer
    // than n follow.
    void removeTokens(int n);
    Token previousToken() const { return m_tokens.get(m_position - 1); }
    int size() const { return m_tokens.size(); }
    Source getSource(int index) const;
    // Where the raw tokens of what has been read end: after the last token
    // read that came from the raw array, also when a commit has dropped
    // it; -1 before any.
    int32_t consumedEnd() const;

    int32_t m_keep;
    TokenArray m_tokens;
    int32_t m_position;
    int32_t m_mark;
    int32_t m_lineStart;

private:
    std::vector<Source> m_sources;  // one per token of m_tokens
    int32_t m_committedEnd = -1;    // consumedEnd of what a commit dropped
};

// Enters the three readers and their interface maps in the registry.
void registerTokenParserClasses();
