/*
 * Runs the parse loop that concrete parsers plug into through parseObject, and keeps a link from
 * each buffered token back to the raw tokens it came from. setSource installs the dictionary and
 * the raw token stream; parseDocument and parseBlock then make a block current, call parseObject
 * until it returns nothing, and hand each node to addObject. The buffered layer reads the same raw
 * stream through a parser that skips white space, turns comments into nodes, translates tokens and
 * stores them with their raw index range. Source text is later cut from the raw array by those
 * ranges, so a token source must be set before anything is read.
 */
#include "text/TextParser.h"

#include <algorithm>

#include "codemodel/CodeTables.h"
#include "text/ParseCut.h"
#include "text/ParseStop.h"

LARK_IMPLEMENT_CLASS(Parser, CodeObject)
LARK_IMPLEMENT_CLASS(TextParser, Parser)
LARK_IMPLEMENT_CLASS(BufferedTextParser, TextParser)

// ---------------------------------------------------------------------------
// TextParser

TextParser::TextParser() : m_statementLine(0), m_nOuterDepth(0) {}

TextParser::TextParser(TokenDictionary* dictionary) : TextParser() { m_dictionary = dictionary; }

// Does not call createTokenParsers; BufferedTextParser's constructor does so once this one has set
// m_tokenParser.
TextParser::TextParser(TokenDictionary* dictionary, TokenArray* tokens) : TextParser(dictionary) {
    m_tokenParser = makeObject<TokenParser>(tokens);
}

// The copy shares the token parser, so reading through either one moves both. Its block stack
// starts empty, and the depth already reached is therefore carried over in m_nOuterDepth.
TextParser::TextParser(const TextParser& other)
    : Parser(),
      m_dictionary(other.m_dictionary),
      m_tokenParser(other.m_tokenParser),
      m_statementLine(other.m_statementLine),
      m_root(other.m_root),
      m_block(other.m_block),
      m_nOuterDepth(other.getNestingDepth()) {}

// Members go in the reverse order of the fields: pending end first, the
// dictionary last, the name with the base.
TextParser::~TextParser() {
    m_pendingEnd = nullptr;
    m_blockStack.clear();
    m_block = nullptr;
    m_root = nullptr;
    m_tokenParser = nullptr;
    m_dictionary = nullptr;
}

SmartObject<Object> TextParser::parse() {
    if (!m_tokenizeObject) return SmartObject<Object>();
    setSource(m_tokenizeObject);
    return parseFileBlock(m_name);
}

SmartObject<Object> TextParser::parseFileBlock(const String& name) {
    m_root = makeObject<ObjectFileBlock>();
    m_root->setDictionary(m_dictionary);
    m_root->setName(name);
    parseDocument(m_root);
    m_root->setLineCount(m_tokenParser ? m_tokenParser->getLineCount() : 0);
    return SmartObject<Object>(m_root.get());
}

// Every token stays, so the text reads as in the file, but line ends: a
// folded line joins the one before, as mail unfolds it, and a line end
// with no blank beside it becomes one blank. A single token stays itself.
TokenArray* TextParser::sourceRun(int32_t& first, int32_t& end, bool trim) const {
    TokenArray* raw = m_tokenParser ? m_tokenParser->getTokens() : nullptr;
    if (!raw || !m_dictionary) return nullptr;
    auto isBlank = [](const Token& t) { return t.isWhiteSpace() || t.isNewLine() || t.isLineContinuation(); };
    first = std::max(first, 0);
    // first and end are the caller's own variables, so the callers test the adjusted range. With a
    // word at 5 between blanks at 4 and 6, a trimmed request for 4 to 7 comes back as 5 to 6, and
    // the word is returned without a group.
    end = std::min(end, raw->size());
    while (trim && first < end && isBlank(raw->at(first))) ++first;
    while (trim && end > first && isBlank(raw->at(end - 1))) --end;
    return end > first ? raw : nullptr;
}

// Takes the range as it stands, line ends included, where sourceText builds a filtered copy.
Token TextParser::sharedSourceText(int32_t first, int32_t end, bool trim) const {
    TokenArray* raw = sourceRun(first, end, trim);
    if (!raw) return Token();
    if (end - first == 1) return raw->at(first);
    return m_dictionary->addTokenGroup(raw->shareRange(first, end - first).get(), kSourceTextGroup);
}

Token TextParser::sourceText(int32_t first, int32_t end, bool keepLineEnds, bool trim) const {
    TokenArray* raw = sourceRun(first, end, trim);
    if (!raw) return Token();
    if (end - first == 1) return raw->at(first);
    SmartObject<TokenArray> text = makeObject<TokenArray>();
    for (int32_t i = first; i < end; i++) {
        const Token& token = raw->at(i);
        // A line end at either edge of the run, or next to white space, is dropped. So "a", line
        // end, "b" gives "a", blank, "b", while "a", line end, tab, "b" gives "a", tab, "b".
        if (!token.isNewLine() || keepLineEnds) {
            text->add(token);
        } else if (i > first && i + 1 < end && !raw->at(i - 1).isWhiteSpace() && !raw->at(i + 1).isWhiteSpace()) {
            text->add(m_dictionary->getWhiteSpaceTokenOfChars(" ", 1));
        }
    }
    return m_dictionary->addTokenGroup(text, kSourceTextGroup);
}

void TextParser::setSource(TokenizeObject* source) {
    if (!source) return;
    m_dictionary = source->getDictionary();
    m_tokenParser = makeObject<TokenParser>(source->getTokenArray());
    // Must follow the assignment above: the buffered parser builds its skipping parser on
    // m_tokenParser.
    createTokenParsers();
}

// Swaps the stream but keeps the dictionary, the current block and the block stack.
void TextParser::setTokenArray(TokenArray* tokens) {
    m_tokenParser = makeObject<TokenParser>(tokens);
    createTokenParsers();
    m_statementLine = 0;
}

void TextParser::parseDocument(ObjectBlock* block) {
    // A counted reference for the whole call, because the block comes in as a raw pointer and is
    // still used after the loop.
    SmartObject<ObjectBlock> held(block);
    pushBlock(block);
    for (SmartObject<Object> object = parseObject(); object; object = parseObject()) {
        addObject(object);
        // An end no level took is dropped at the top.
        m_pendingEnd = nullptr;
        // Stopping early keeps the nodes read so far; the block is still compacted and popped.
        if (ParseStop::dueNow()) break;
    }
    block->compact();
    popBlock();
}

void TextParser::parseBlock(ObjectBlock* block) {
    SmartObject<ObjectBlock> held(block);
    // At the limit the block stays empty and no token is read, so what would have been its content
    // is left to the enclosing levels. Returning before pushBlock keeps pushes and pops paired.
    if (getNestingDepth() >= kMaxNesting) {
        ParseCut::note(kMaxNesting);
        block->m_endState = kEndedOpen;
        block->m_lineLast = m_statementLine;
        return;
    }
    pushBlock(block);
    bool closed = false;
    for (SmartObject<Object> object = parseObject(); object; object = parseObject()) {
        if (addObject(object)) {
            closed = true;
            break;
        }
        // A pending end was not taken by this block. Leaving the loop lets the enclosing level try
        // it, and this block counts as ended open.
        if (m_pendingEnd || ParseStop::dueNow()) break;
    }
    // An empty result from parseObject also arrives here with closed still false. ParserXml ends
    // an element that way on its matching end tag, so kEndedOpen alone does not prove that an end
    // was absent.
    if (!closed) block->m_endState = kEndedOpen;
    block->m_lineLast = m_statementLine;
    popBlock();
}

// The first push stacks nothing, which is why popBlock reads an empty stack as "no current block".
// After pushing A and B the stack holds A; one pop makes A current, a second leaves none.
void TextParser::pushBlock(ObjectBlock* block) {
    if (m_block) m_blockStack.add(m_block.get());
    m_block = block;
}

void TextParser::popBlock() {
    if (m_blockStack.size() == 0) {
        m_block = nullptr;
        return;
    }
    // m_block takes its reference before the stack gives up its own.
    m_block = static_cast<ObjectBlock*>(m_blockStack.getLast());
    m_blockStack.removeLast();
}

SmartObject<Object> TextParser::parseObjectSkippingComments() {
    for (;;) {
        SmartObject<Object> object = parseObject();
        if (!object || !ObjectComment::s_class.isKindOf(object.get())) return object;
        // Added directly, without addObject, so a comment skipped here is never tested as a
        // possible end of the block.
        if (m_block) m_block->add(object);
    }
}

void TextParser::createComment(const Token& token) {
    SmartObject<ObjectComment> comment = makeObject<ObjectComment>();
    comment->setDictionary(m_dictionary);
    comment->m_comments.add(token);
    addObject(comment);
}

// The rest of the line, white space included; the new line stays in the
// stream.
void TextParser::readLineComment(const Token&) {
    // Reads the raw parser, since m_skipParser would lose the blanks inside the comment. The
    // opening token is not stored, and a comment node is made even when nothing follows it.
    TokenGroup text;
    while (m_tokenParser && m_tokenParser->hasMoreTokens()) {
        Token token = m_tokenParser->nextToken();
        if (token.isNewLine()) {
            m_tokenParser->unreadToken();
            break;
        }
        text.add(token);
    }
    text.compact();
    text.setGroupType(tokenGroupLineComment);
    createComment(text);
}

// ---------------------------------------------------------------------------
// BufferedTextParser

BufferedTextParser::BufferedTextParser(TokenDictionary* dictionary, TokenArray* tokens)
    : TextParser(dictionary, tokens) {
    createTokenParsers();
}

// Buffer and skipping parser are shared with the original, so a token read or backed up in the
// copy moves the original too.
BufferedTextParser::BufferedTextParser(const BufferedTextParser& other)
    : TextParser(other), m_buffer(other.m_buffer), m_skipParser(other.m_skipParser) {}

BufferedTextParser::~BufferedTextParser() {
    m_skipParser = nullptr;
    m_buffer = nullptr;
}

void BufferedTextParser::createTokenParsers() {
    m_skipParser = makeObject<SkipWhiteSpaceTokenParser>(m_tokenParser.get());
    m_buffer = makeObject<BufferedTokenParser>(kKeepTokens);
}

// Comments before a token become comment objects of the current block;
// without a block they are dropped.
Token BufferedTextParser::handleComments(Token token) {
    if (m_block) {
        while (token.isCommentType() || token.isOperator(OperatorId::kLineComment)) {
            if (token.isCommentType()) createComment(token);
            else readLineComment(token);
            token = m_skipParser->nextToken();
        }
    } else {
        while (token.isCommentType()) token = m_skipParser->nextToken();
    }
    return token;
}

Token BufferedTextParser::readToken(bool handle) {
    if (!m_buffer || !m_skipParser) return Token();
    // Tokens that were backed up are replayed as stored; their comments and translation have been
    // dealt with already.
    if (m_buffer->hasMoreTokens()) return m_buffer->nextToken();
    Token token = m_skipParser->nextToken();
    if (handle) token = handleComments(token);
    // Tested after the comments, because a comment may be the last thing in the stream.
    if (!token.isValid()) return token;
    // Line start and index are taken before translateToken, which may read on and change what the
    // skipping parser reports.
    bool lineStart = m_skipParser->startsLine();
    int32_t first = m_skipParser->getLastIndex();
    Token translated = translateToken(token);
    // A translation that joined tokens read them on; one that only looked
    // ahead (or stepped back) leaves the token alone.
    int32_t end = translated.equals(token) ? first + 1 : m_skipParser->getLastIndex() + 1;
    // A token at raw index 7 is stored as {7, 8}; if its translation joined the tokens up to index
    // 9, as {7, 10}.
    m_buffer->addToken(translated, lineStart, {first, end});
    return translated;
}

bool BufferedTextParser::touchesPrevious() const {
    if (!m_buffer || m_buffer->m_position < 2) return false;
    // The token last returned is at m_position - 1. Ranges {7, 8} and {8, 9} touch; a blank at 8
    // would make the second {9, 10}. A negative end marks a token without a source, which touches
    // nothing.
    BufferedTokenParser::Source previous = m_buffer->getSource(m_buffer->m_position - 2);
    BufferedTokenParser::Source current = m_buffer->getSource(m_buffer->m_position - 1);
    return previous.end >= 0 && previous.end == current.first;
}

bool BufferedTextParser::nextTouches() {
    if (!m_buffer || m_buffer->m_position < 1 || !peekToken().isValid()) return false;
    BufferedTokenParser::Source current = m_buffer->getSource(m_buffer->m_position - 1);
    // The peek has buffered the next token and stepped back, so it now sits at m_position.
    BufferedTokenParser::Source next = m_buffer->getSource(m_buffer->m_position);
    return current.end >= 0 && current.end == next.first;
}

Token BufferedTextParser::bufferedSourceText(int from, int to) const {
    if (!m_buffer) return Token();
    // from and to are buffer indices with to included, whereas the raw range passed to sourceText
    // excludes its end.
    to = std::min(to, m_buffer->size() - 1);
    if (from < 0 || from > to) return Token();
    BufferedTokenParser::Source first = m_buffer->getSource(from);
    BufferedTokenParser::Source last = m_buffer->getSource(to);
    if (first.first >= 0 && last.end > first.first) return sourceText(first.first, last.end);
    // A token the parser put in has no source: the tokens as read.
    TokenGroup tokens;
    for (int i = from; i <= to; i++) tokens.add(m_buffer->m_tokens.get(i));
    tokens.compact();
    return tokens;
}

Token BufferedTextParser::peekToken() {
    Token token = nextToken();
    // readToken hands back an invalid token from the stream without buffering it, so there is no
    // step to undo.
    if (token.isValid()) m_buffer->backUp(1);
    return token;
}

bool BufferedTextParser::hasMoreTokens() {
    if (m_buffer && m_buffer->hasMoreTokens()) return true;
    return peekToken().isValid();
}

bool BufferedTextParser::isNextTokenFirstOnLine() {
    Token token = nextToken();
    // The end of the tokens counts as a line start.
    if (!token.isValid()) return true;
    bool first = m_buffer->m_lineStart == m_buffer->m_position - 1;
    m_buffer->backUp(1);
    return first;
}

bool BufferedTextParser::isFirstTokenOfStatement() const {
    return m_buffer && m_buffer->m_lineStart == m_buffer->m_position - 1;
}

// An invalid token means "step back over the last one"; a valid one is inserted into the buffer.
void BufferedTextParser::pushBackToken(const Token& token) {
    if (!m_buffer) return;
    if (token.isValid()) m_buffer->insertToken(token);
    else m_buffer->backUp(1);
}

void BufferedTextParser::removeTokens(int n) {
    if (!m_buffer || n <= 0) return;
    // Backs up first so that the tokens removed are the n just read, not those ahead.
    m_buffer->backUp(n);
    m_buffer->removeTokens(n);
}

void BufferedTextParser::skipRawTo(int32_t rawEnd) {
    TokenParser* raw = m_tokenParser.get();
    if (!raw || !m_buffer || !m_skipParser) return;
    // Counts unread buffered tokens as used; otherwise they would be returned before the tokens at
    // rawEnd.
    m_buffer->m_position = m_buffer->size();
    m_buffer->commit();
    m_skipParser->m_current = Token();
    m_skipParser->m_currentIndex = -1;
    // Lookahead may have carried the raw parser past the target: at 12 with rawEnd 9 it backs up
    // 3. If it is short of the target, it reads forward.
    if (raw->m_position > rawEnd) raw->backUp(raw->m_position - rawEnd);
    while (raw->m_position < rawEnd && raw->hasMoreTokens()) raw->nextToken();
}

void BufferedTextParser::commitTokens() {
    if (!m_buffer) return;
    m_buffer->commit();
    // Fetches the next statement's first token before m_line is read, so the line recorded is not
    // the one where the previous statement stopped.
    peekToken();
    m_statementLine = m_tokenParser ? m_tokenParser->m_line : 0;
}

// ---------------------------------------------------------------------------
// TokenHandlerMap

TokenHandler TokenHandlerMap::getHandler(uint32_t id) const {
    if (!m_owner) return nullptr;
    auto found = m_handlers->find(id);
    return found == m_handlers->end() ? nullptr : found->second;
}

bool TokenHandlerMap::dispatch(TokenHandlerRequest& request) const {
    // A handler is found only when m_owner is set, so the call below needs no test of its own.
    // Without a handler, m_result is left untouched.
    TokenHandler handler = getHandler(request.m_id);
    if (!handler) return false;
    request.m_result = (m_owner->*handler)();
    return true;
}

void registerParserFrameworkClasses() {
    registerTokenParserClasses();
    // Parsers are few and short-lived: each is allocated on its own.
    Parser::s_class.setElementsPerBlock(0);
    TextParser::s_class.setElementsPerBlock(0);
    BufferedTextParser::s_class.setElementsPerBlock(0);
    Parser::registerClass();
    TextParser::registerClass();
    BufferedTextParser::registerClass();
}
