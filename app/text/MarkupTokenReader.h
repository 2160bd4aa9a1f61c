// Readers that turn the flat token stream of the markup tokenizer into the
// units of markup: a quoted string, a comment, a parenthesised group, a
// compound name (xml:lang, accept-charset), an unquoted attribute value, a
// parameter-entity reference. A unit of several tokens comes back as one
// group token. XmlTokenReader serves markup; DtdTokenReader, sharing its
// stream, adds the rules of declarations.
//
// The readers keep no state of their own besides the shared raw token
// parser: a significant token is found by looking past white space, so a
// reader and the declaration reader made from it always agree on where the
// stream stands, and stepping back is restoring a position.
#pragma once

#include <vector>

#include "text/TokenParser.h"
#include "token/TokenDictionary.h"

class XmlTokenReader {
public:
    // Groups nest at most this deep; a deeper "(" stays a plain token.
    static constexpr int kMaxGroupDepth = 256;

    XmlTokenReader() : m_depth(0) {}
    virtual ~XmlTokenReader() = default;

    void open(TokenDictionary* dictionary, TokenArray* tokens);
    bool isOpen() const { return !m_tokenParser.isNull(); }

    // The next significant token, grouped; the empty token at the end.
    Token nextToken();
    // The next significant token as it stands.
    Token nextRawSignificant();
    Token peekSignificant();
    bool hasMoreTokens() { return peekSignificant().isValid(); }
    // Steps back over the last significant token read.
    void unreadSignificant();
    // White space (not a line break alone) stands before the next
    // significant token.
    bool whiteSpaceBeforeNext();

    Token groupToken(const Token& token);
    // Raw tokens up to the end token; with stopAtLineEnd a line end also
    // ends the run and is left to be read.
    Token readDelimited(const Token& start, const Token& end, bool stopAtLineEnd = false);
    Token readComment(const Token& start, uint32_t endId);
    Token readParenthesized();
    Token readCompoundName(const Token& first);
    Token readName();
    Token readBareValue(const Token& first, uint32_t stopOperator);
    Token readReference(const Token& first);

    // A group of the tokens, or the token itself when alone (unless always).
    Token makeGroup(const std::vector<Token>& tokens, uint8_t groupType, bool always = false);
    // As makeGroup for the raw tokens first..end, which the group shares.
    Token sharedRun(int32_t first, int32_t end, uint8_t groupType);

    TokenParser* tokenParser() const { return m_tokenParser.get(); }
    TokenDictionary* dictionary() const { return m_dictionary.get(); }

    SmartObject<TokenParser> m_tokenParser;
    SmartObject<TokenDictionary> m_dictionary;

protected:
    // Position of the raw parser before the last significant token.
    int32_t m_lastStart = 0;
    int m_depth;

public:
    // The index of the next significant token from the raw position, and
    // whether white space stood before it; -1 at the end.
    int findSignificant(bool* whiteSpace) const;
    void seek(int32_t position);

};

class DtdTokenReader : public XmlTokenReader {
public:
    explicit DtdTokenReader(const XmlTokenReader& from);

    Token nextRawToken() { return nextRawSignificant(); }
    Token classifyToken(const Token& token);
    Token nextToken();
    Token nextSignificantToken();
    Token nextNameToken();
    Token readOperatorGroup(const Token& token);
    Token readGroup(const Token& end, uint8_t groupType);
    Token resolveNameOrList(const Token& token);
    Token readNameList(const TokenArray* tokens);
    static Token parameterEntityName(const Token& token);
    static bool isParameterEntityReference(const Token& token) { return parameterEntityName(token).isValid(); }
    static bool isCommentToken(const Token& token);

    std::vector<Token> m_skippedComments;
};
