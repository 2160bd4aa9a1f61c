/*
 * Walks one raw token array with a movable position and folds runs of tokens into group tokens by
 * recursive descent. In either reader nextToken takes one raw token past the blanks and hands it
 * to groupToken or classifyToken, which choose a reading method from that first token; nested
 * groups pass through the same dispatch, with m_depth bounding them. The two readers share the
 * position but not m_lastStart, so a token has to be stepped back over with the reader that read
 * it, and only the latest one can be.
 */
#include "text/MarkupTokenReader.h"

#include "text/ParseCut.h"
#include "text/TokenizeHTML.h"

namespace {

bool isSkippable(const Token& token) {
    return token.isWhiteSpace() || token.isNewLine() || token.isLineContinuation();
}

bool isWord(const Token& token) { return token.isIdentifier() || token.isKeyword(); }

bool isGroupOf(const Token& token, uint8_t groupType) {
    TokenArray* array = token.getTokenGroup();
    return array && array->getType() == groupType;
}

}  // namespace

// ---------------------------------------------------------------------------
// XmlTokenReader: the stream

void XmlTokenReader::open(TokenDictionary* dictionary, TokenArray* tokens) {
    m_dictionary = dictionary;
    m_tokenParser = makeObject<TokenParser>(tokens);
    m_lastStart = 0;
}

// Only looks ahead: the position stays put, so asking again gives the same answer. A reader not
// yet opened gives -1, just as an exhausted one does.
int XmlTokenReader::findSignificant(bool* whiteSpace) const {
    if (whiteSpace) *whiteSpace = false;
    if (!m_tokenParser || !m_tokenParser->m_tokens) return -1;
    const TokenArray* tokens = m_tokenParser->m_tokens;
    for (int i = m_tokenParser->m_position; i < tokens->size(); i++) {
        const Token& token = tokens->at(i);
        if (!isSkippable(token)) return i;
        if (token.isWhiteSpace() && whiteSpace) *whiteSpace = true;
    }
    return -1;
}

void XmlTokenReader::seek(int32_t position) {
    int32_t now = m_tokenParser->m_position;
    if (position < now) {
        m_tokenParser->backUp(now - position);
    } else {
        while (m_tokenParser->m_position < position) m_tokenParser->nextToken();
    }
}

Token XmlTokenReader::peekSignificant() {
    int index = findSignificant(nullptr);
    return index < 0 ? Token() : m_tokenParser->m_tokens->get(index);
}

Token XmlTokenReader::nextRawSignificant() {
    int index = findSignificant(nullptr);
    if (index < 0) return Token();
    // The mark is the position before the skipped blanks, so a step back restores them too and
    // whiteSpaceBeforeNext answers as before. At the end of the text the mark is left alone, so
    // callers test for a valid token before they unread; otherwise they would step back over an
    // earlier one.
    m_lastStart = m_tokenParser->m_position;
    seek(index + 1);
    return m_tokenParser->m_tokens->get(index);
}

void XmlTokenReader::unreadSignificant() {
    if (m_tokenParser) seek(m_lastStart);
}

bool XmlTokenReader::whiteSpaceBeforeNext() {
    bool whiteSpace = false;
    findSignificant(&whiteSpace);
    return whiteSpace;
}

// With always set, even no tokens or one token give a group, so "()" stays an empty parenthesis
// group and is not mistaken for the end of the text.
Token XmlTokenReader::makeGroup(const std::vector<Token>& tokens, uint8_t groupType, bool always) {
    if (tokens.size() == 1 && !always) return tokens[0];
    if (tokens.empty() && !always) return Token();
    SmartObject<TokenArray> array = makeObject<TokenArray>(static_cast<int>(tokens.size()));
    for (const Token& token : tokens) array->add(token);
    array->setType(groupType);
    return Token(array.get());
}

// ---------------------------------------------------------------------------
// XmlTokenReader: the units

// The last-token mark stays on the unit's first token, whatever grouping read.
Token XmlTokenReader::nextToken() {
    Token raw = nextRawSignificant();
    int32_t start = m_lastStart;
    Token unit = groupToken(raw);
    m_lastStart = start;
    return unit;
}

Token XmlTokenReader::groupToken(const Token& token) {
    if (token.isOperator(HtmlOp::kQuote) || token.isOperator(HtmlOp::kApostrophe)) return readDelimited(token, token);
    if (token.isOperator(HtmlOp::kCommentStart)) return readComment(token, HtmlOp::kGreater);
    if (!token.isOperator(HtmlOp::kOpenParen)) return token;
    if (m_depth < kMaxGroupDepth) return readParenthesized();
    // The deeper parenthesis goes back ungrouped, so its closing one will end the group around it.
    ParseCut::note(kMaxGroupDepth);
    return token;
}

// The unit is one run of raw tokens: from the start token, the last one
// read, up to the end token, a line end (left to be read) or the end of
// the text. A run that leaves out a lone end token stops before it.
Token XmlTokenReader::readDelimited(const Token& start, const Token& end, bool stopAtLineEnd) {
    TokenParser* raw = m_tokenParser.get();
    if (!raw) return start;
    // The start token has been read already and must be the last raw token read, as the run begins
    // one before the position. With a quote at 4 and its match at 7, the position goes from 5 to 8
    // and the run is 4 to 7, quotes included. With no start token, reading from 5, stop becomes 7
    // and the run is 5 to 6: the end token is consumed but left out.
    int32_t first = raw->m_position - (start.isValid() ? 1 : 0);
    int32_t stop = -1;
    while (raw->hasMoreTokens()) {
        const Token& token = raw->getTokens()->at(raw->m_position);
        if (stopAtLineEnd && token.isNewLine()) break;
        raw->nextToken();
        if (token.equals(end)) {
            if (!start.isValid()) stop = raw->m_position - 1;
            break;
        }
    }
    return sharedRun(first, stop < 0 ? raw->m_position : stop, tokenGroupString);
}

// A caller can't count on a group of groupType: an empty range gives the empty token, and a single
// token, such as a quote that ends the text, comes back as it is.
Token XmlTokenReader::sharedRun(int32_t first, int32_t end, uint8_t groupType) {
    TokenArray* raw = m_tokenParser->getTokens();
    if (end - first <= 0) return Token();
    if (end - first == 1) return raw->at(first);
    SmartObject<TokenArray> run = raw->shareRange(first, end - first);
    run->setType(groupType);
    return Token(run.get());
}

// Reads straight from the raw parser, because blanks belong to the comment's text. A comment that
// is never closed runs to the end of the text and is still returned as a comment group.
Token XmlTokenReader::readComment(const Token& start, uint32_t endId) {
    std::vector<Token> parts{start};
    bool markup = endId == HtmlOp::kGreater;
    while (m_tokenParser && m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (!token.isOperator(HtmlOp::kDashes)) {
            parts.push_back(token);
            continue;
        }
        Token next = m_tokenParser->nextToken();
        if (markup) {
            parts.push_back(token);
            // Three closing dashes arrive as a pair and a minus, and both have to be passed to
            // reach the ">".
            if (next.isOperator(HtmlOp::kMinus)) {
                parts.push_back(next);
                next = m_tokenParser->nextToken();
            }
            // What follows the dashes is put back before it is tested, so another pair of dashes
            // gets its own turn as a possible end. A ">" that ends the comment is therefore in the
            // group and also the next token to be read.
            if (next.isValid()) m_tokenParser->unreadToken();
            if (next.isOperator(HtmlOp::kGreater)) {
                parts.push_back(next);
                break;
            }
            continue;
        }
        // Of three dashes in a row the odd one is filed as content before the pair, so the group
        // still ends with its closing dashes.
        if (next.isOperator(HtmlOp::kMinus)) {
            parts.push_back(next);
            parts.push_back(token);
            break;
        }
        parts.push_back(token);
        if (next.isOperator(HtmlOp::kGreater)) parts.push_back(next);
        if (next.isValid()) m_tokenParser->unreadToken();
        break;
    }
    return makeGroup(parts, tokenGroupComment, true);
}

// The parentheses themselves stay out of the group. Inner groups are consumed whole by nextToken,
// so a closing parenthesis seen here belongs to this level; the end of the text closes the group
// as well.
Token XmlTokenReader::readParenthesized() {
    std::vector<Token> parts;
    m_depth++;
    while (hasMoreTokens()) {
        Token token = nextToken();
        if (token.isOperator(HtmlOp::kCloseParen)) break;
        parts.push_back(token);
    }
    m_depth--;
    return makeGroup(parts, tokenParenthesis, true);
}

// Joins words and separators for as long as no white space comes between them. From xml:lang= it
// takes xml, the colon and lang, puts the equals sign back and returns a group of three; a word
// with nothing attached returns as itself.
Token XmlTokenReader::readCompoundName(const Token& first) {
    std::vector<Token> parts{first};
    while (!whiteSpaceBeforeNext()) {
        Token separator = nextRawSignificant();
        if (!separator.isOperator(HtmlOp::kDot) && !separator.isOperator(HtmlOp::kMinus) &&
            !separator.isOperator(HtmlOp::kColon)) {
            if (separator.isValid()) unreadSignificant();
            break;
        }
        // A separator with a blank after it is not part of the name. It is still the last token
        // read, so one step back returns it to the stream.
        if (whiteSpaceBeforeNext()) {
            unreadSignificant();
            break;
        }
        parts.push_back(separator);
        Token word = nextRawSignificant();
        if (!isWord(word)) {
            if (word.isValid()) unreadSignificant();
            break;
        }
        parts.push_back(word);
    }
    return makeGroup(parts, tokenGroupIdentifier);
}

Token XmlTokenReader::readName() {
    if (!hasMoreTokens()) return Token();
    return readCompoundName(nextToken());
}

// Reads whole units, so a quoted or parenthesised part counts as one piece of the value. 50%
// becomes an untyped group of two, and the stop operator is left for the caller; first is not
// tested against it.
Token XmlTokenReader::readBareValue(const Token& first, uint32_t stopOperator) {
    std::vector<Token> parts{first};
    while (hasMoreTokens() && !whiteSpaceBeforeNext()) {
        Token token = nextToken();
        if (token.isOperator(stopOperator)) {
            unreadSignificant();
            break;
        }
        parts.push_back(token);
    }
    return makeGroup(parts, 0);
}

// The group is built even when parts are lacking, and its size tells the forms apart: %name; gives
// three parts, while a percent sign and a name with a blank after it, as in an entity declaration,
// give two.
Token XmlTokenReader::readReference(const Token& first) {
    std::vector<Token> parts{first};
    Token name = readName();
    if (name.isValid()) parts.push_back(name);
    if (hasMoreTokens() && !whiteSpaceBeforeNext()) {
        Token next = nextRawSignificant();
        if (next.isOperator(HtmlOp::kSemicolon)) parts.push_back(next);
        else unreadSignificant();
    }
    return makeGroup(parts, tokenGroupIdentifier, true);
}

// ---------------------------------------------------------------------------
// DtdTokenReader

DtdTokenReader::DtdTokenReader(const XmlTokenReader& from) {
    // Sharing the parser object keeps both readers at one position. The mark and the depth start
    // at 0 instead, so a token has to be read here before unreadSignificant is called, or it would
    // go back to the start of the text.
    m_tokenParser = from.m_tokenParser;
    m_dictionary = from.m_dictionary;
}

bool DtdTokenReader::isCommentToken(const Token& token) {
    return token.isCommentType() || isGroupOf(token, tokenGroupComment);
}

Token DtdTokenReader::classifyToken(const Token& token) {
    if (!token.isOperator()) {
        if (isWord(token) && !whiteSpaceBeforeNext()) return readCompoundName(token);
        return token;
    }
    // Tested ahead of the other operators, since readOperatorGroup would hand the percent sign
    // back as a plain token.
    if (token.isOperator(HtmlOp::kPercent)) return readReference(token);
    return readOperatorGroup(token);
}

Token DtdTokenReader::nextToken() {
    Token raw = nextRawToken();
    int32_t start = m_lastStart;
    Token unit = classifyToken(raw);
    m_lastStart = start;
    return unit;
}

Token DtdTokenReader::nextSignificantToken() {
    for (;;) {
        Token token = nextToken();
        if (!token.isValid() || !isCommentToken(token)) return token;
        m_skippedComments.push_back(token);
    }
}

// Turns (a | b) into an untyped group of a and b, and (a) into a alone. What does not resolve is
// returned as read: xml:lang, itself a group, fails in readNameList at its colon and comes back
// whole.
Token DtdTokenReader::nextNameToken() {
    Token token = nextSignificantToken();
    Token resolved = resolveNameOrList(token);
    return resolved.isValid() ? resolved : token;
}

Token DtdTokenReader::readOperatorGroup(const Token& token) {
    if (m_depth >= kMaxGroupDepth) {
        // Quotes and dashes stay plain tokens at the bound too, but only a parenthesis is noted as
        // a cut.
        if (token.isOperator(HtmlOp::kOpenParen)) ParseCut::note(kMaxGroupDepth);
        return token;
    }
    if (token.isOperator(HtmlOp::kOpenParen)) return readGroup(Token(HtmlOp::kCloseParen, tokenOperator), tokenParenthesis);
    if (token.isOperator(HtmlOp::kQuote) || token.isOperator(HtmlOp::kApostrophe))
        return readGroup(token, tokenGroupString);
    if (token.isOperator(HtmlOp::kDashes)) return readComment(token, HtmlOp::kDashes);
    return token;
}

// Unlike readDelimited, this drops the delimiters and the blanks between the tokens.
Token DtdTokenReader::readGroup(const Token& end, uint8_t groupType) {
    std::vector<Token> parts;
    m_depth++;
    for (Token token = nextRawToken(); token.isValid(); token = nextRawToken()) {
        // The end test has to come before classifyToken, which would take a closing quote for the
        // start of another string.
        if (token.equals(end)) break;
        parts.push_back(classifyToken(token));
    }
    m_depth--;
    return makeGroup(parts, groupType, true);
}

Token DtdTokenReader::resolveNameOrList(const Token& token) {
    if (isWord(token)) return token;
    if (TokenArray* array = token.getTokenGroup()) return readNameList(array);
    return Token();
}

// Names and bars must alternate, or the result is the empty token. For a | b, index 0 gives a, the
// bar at 1 is checked, and index 2 gives b.
Token DtdTokenReader::readNameList(const TokenArray* tokens) {
    std::vector<Token> names;
    int count = tokens ? tokens->size() : 0;
    int i = 0;
    while (i < count) {
        const Token& token = tokens->at(i);
        if (isCommentToken(token)) {
            i++;
            continue;
        }
        if (!isWord(token) && !isParameterEntityReference(token)) return Token();
        names.push_back(token);
        // Stopping at the last token keeps the look at i + 1 in range.
        if (i == count - 1) break;
        if (!tokens->at(i + 1).isOperator(HtmlOp::kBar)) return Token();
        i += 2;
    }
    if (names.empty()) return Token();
    return makeGroup(names, 0);
}

// Relies on the three-part group that readReference builds; a reference lacking its semicolon is
// shorter and gives the empty token.
Token DtdTokenReader::parameterEntityName(const Token& token) {
    TokenArray* array = token.getTokenGroup();
    if (!array || array->size() != 3) return Token();
    if (!array->at(0).isOperator(HtmlOp::kPercent) || !array->at(2).isOperator(HtmlOp::kSemicolon)) return Token();
    const Token& name = array->at(1);
    if (isWord(name) || isGroupOf(name, tokenGroupIdentifier) || isGroupOf(name, 0)) return name;
    return Token();
}
