/*
 * Reads a tokenized text in layers. TokenParser steps through the raw array and counts lines;
 * SkipWhiteSpaceTokenParser pulls from a TokenParser and hands out significant tokens along with
 * flags for what lay before them; BufferedTokenParser pulls from nothing and holds what a caller
 * adds, so statements can be read again. The skipping reader works one token ahead, so its source
 * may already stand past the token last given out. In the buffer, the token list and the source
 * list run in parallel and must change together, and commit() sets the mark that resetToMark()
 * returns to.
 */
#include "text/TokenParser.h"

#include "text/ParseStop.h"

const IID IID_ITokenIterator = {0x40D2FE47, 0xDAEB, 0x442A, {0xAE, 0x08, 0x4F, 0x99, 0x6B, 0x04, 0x99, 0x04}};
const IID IID_IBufferedTokenIterator = {
    0x59147D26, 0xA53A, 0x459E, {0x8E, 0x19, 0xE8, 0xB0, 0x64, 0x5A, 0x27, 0x23}};

static RegisterIIDHelper s_registerTokenIterator("ITokenIterator", &IID_ITokenIterator);
static RegisterIIDHelper s_registerBufferedTokenIterator("IBufferedTokenIterator", &IID_IBufferedTokenIterator);

LARK_IMPLEMENT_CLASS(TokenParser, CodeObject)
LARK_BEGIN_INTERFACE_MAP(TokenParser, CodeObject)
LARK_INTERFACE(TokenParser, ITokenIterator)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(SkipWhiteSpaceTokenParser, CodeObject)
LARK_BEGIN_INTERFACE_MAP(SkipWhiteSpaceTokenParser, CodeObject)
LARK_INTERFACE(SkipWhiteSpaceTokenParser, ITokenIterator)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(BufferedTokenParser, CodeObject)
LARK_BEGIN_INTERFACE_MAP(BufferedTokenParser, CodeObject)
LARK_INTERFACE(BufferedTokenParser, IBufferedTokenIterator)
LARK_END_INTERFACE_MAP()

// ---------------------------------------------------------------------------
// TokenParser

TokenParser::TokenParser() : m_line(0), m_position(0), m_tokens(nullptr) {}

TokenParser::TokenParser(TokenArray* tokens) : m_line(0), m_position(0), m_tokens(tokens) {
    // The reader holds its own reference, given back in the destructor. A null array is accepted
    // and reads as an empty text.
    if (m_tokens) m_tokens->AddRef();
}

TokenParser::~TokenParser() {
    if (m_tokens) m_tokens->Release();
}

// A parse that is stopped reads on as if its text ended here.
Token TokenParser::nextToken() {
    if (!hasMoreTokens()) return Token();
    if (ParseStop::due()) {
        // Going to the end makes hasMoreTokens() false as well, so loops that test it finish too.
        // The new lines jumped over are not added to m_line.
        m_position = m_tokens->size();
        return Token();
    }
    const Token& token = m_tokens->at(m_position++);
    if (token.isNewLine()) ++m_line;
    return token;
}

Token TokenParser::lookAhead(int n) const {
    if (!m_tokens) return Token();
    return m_tokens->get(m_position + n);
}

void TokenParser::backUp(int n) {
    // Clamping comes first: at position 3 a request for 5 steps back 3. At position 0 it leaves n
    // at 0, and the method returns before the array is touched.
    if (n > m_position) n = m_position;
    if (n <= 0) return;
    for (int k = 1; k <= n; ++k) {
        if (m_tokens->at(m_position - k).isNewLine()) --m_line;
    }
    m_position -= n;
}

bool TokenParser::unreadToken() {
    backUp(1);
    return true;
}

int32_t TokenParser::getLineCount() const {
    // Before the end of the text this is just the running count. The m_line test also keeps an
    // empty array from reaching at(size - 1) below.
    if (!m_tokens || m_position < m_tokens->size() || m_line == 0) return m_line;
    int size = m_tokens->size();
    // Tokens a, NL, b, NL give m_line 2, and the last new line follows b, so the count is 2. With
    // one more NL m_line is 3, the last two are both new lines, and the result is 2 again. A
    // single NL gives 1 - 1 = 0.
    bool lastLineEmpty = m_tokens->at(size - 1).isNewLine() && (size == 1 || m_tokens->at(size - 2).isNewLine());
    return lastLineEmpty ? m_line - 1 : m_line;
}

// ---------------------------------------------------------------------------
// SkipWhiteSpaceTokenParser

SkipWhiteSpaceTokenParser::SkipWhiteSpaceTokenParser()
    : m_tokenParser(nullptr), m_skipped(0), m_previousSkipped(0), m_currentIndex(-1), m_previousIndex(-1) {}

SkipWhiteSpaceTokenParser::SkipWhiteSpaceTokenParser(TokenParser* source)
    : m_tokenParser(source), m_skipped(0), m_previousSkipped(0), m_currentIndex(-1), m_previousIndex(-1) {
    if (m_tokenParser) m_tokenParser->AddRef();
}

SkipWhiteSpaceTokenParser::~SkipWhiteSpaceTokenParser() {
    if (m_tokenParser) m_tokenParser->Release();
}

bool SkipWhiteSpaceTokenParser::isSkippable(const Token& token) {
    if (token.isWhiteSpace()) {
        m_skipped |= kSkippedWhiteSpace;
    } else if (token.isLineContinuation()) {
        m_skipped |= kSkippedContinuation;
    } else if (token.isNewLine()) {
        // A second new line in one run is a blank line.
        m_skipped = static_cast<uint8_t>((m_skipped & ~kSkippedBlankLine) |
                                         ((m_skipped & kSkippedNewLine) ? kSkippedBlankLine : 0));
        // Set only after the test above, or the first new line would already count as blank. Flags
        // go 0, 1, 9 over two new lines; white space between them adds 2 but does not break the
        // run, giving 11.
        m_skipped |= kSkippedNewLine;
    } else {
        return false;
    }
    return true;
}

Token SkipWhiteSpaceTokenParser::peekToken() {
    if (m_current.isValid()) return m_current;
    // The flags are cleared only when a new token is fetched, so they keep describing the run
    // before m_current however often it is peeked.
    m_skipped = 0;
    while (m_tokenParser && m_tokenParser->hasMoreTokens()) {
        m_current = m_tokenParser->nextToken();
        if (!isSkippable(m_current)) {
            // The source has already moved past the token, hence the minus 1.
            m_currentIndex = m_tokenParser->m_position - 1;
            return m_current;
        }
    }
    // When the source runs out, m_current still holds the last skipped token; without this reset
    // it would be handed out as a significant one.
    m_current = Token();
    m_currentIndex = -1;
    return m_current;
}

Token SkipWhiteSpaceTokenParser::nextToken() {
    peekToken();
    m_previous = m_current;
    m_previousIndex = m_currentIndex;
    // m_skipped itself is left as it is, so startsLine() still answers for the token just read
    // until the next peek fetches another.
    m_previousSkipped = m_skipped;
    m_current = Token();
    m_currentIndex = -1;
    return m_previous;
}

// The token put back comes with what was skipped before it, so that the
// line questions answer for it and not for a token peeked after it.
bool SkipWhiteSpaceTokenParser::unreadToken() {
    m_current = m_previous;
    m_currentIndex = m_previousIndex;
    m_skipped = m_previousSkipped;
    return m_current.isValid();
}

bool SkipWhiteSpaceTokenParser::isAtLineEnd() {
    // The peek must come before startsLine(), since it is what brings m_skipped up to date.
    if (!peekToken().isValid()) return true;
    return startsLine();
}

bool SkipWhiteSpaceTokenParser::hasTokenOnLine() {
    return peekToken().isValid() && !(m_skipped & kSkippedNewLine);
}

// ---------------------------------------------------------------------------
// BufferedTokenParser

BufferedTokenParser::BufferedTokenParser() : BufferedTokenParser(0) {}

BufferedTokenParser::BufferedTokenParser(int keep) : m_keep(keep), m_position(0), m_mark(-1), m_lineStart(-1) {}

Token BufferedTokenParser::nextToken() {
    // Running out here means only that the buffer is used up; refilling it is the caller's job.
    if (m_position >= m_tokens.size()) return Token();
    return m_tokens.get(m_position++);
}

bool BufferedTokenParser::unreadToken() {
    backUp(1);
    return true;
}

int BufferedTokenParser::backUp(int n) {
    // At position 3, n = 5 lands on 0, and the return value is still the 5 asked for.
    m_position = n >= m_position ? 0 : m_position - n;
    return n;
}

void BufferedTokenParser::addToken(const Token& token, bool lineStart, Source source) {
    if (!token.isValid()) return;
    m_tokens.add(token, m_position);
    // Inserted at the same index as the token, so that getSource(i) keeps matching token i. Unread
    // tokens behind the insertion move up by one in both lists.
    m_sources.insert(m_sources.begin() + m_position, source);
    if (lineStart) m_lineStart = m_position;
    ++m_position;
}

void BufferedTokenParser::insertToken(const Token& token) {
    if (!token.isValid()) return;
    m_tokens.add(token, m_position);
    // The read position stays put, so this token is the next one read. Its source of -1 makes
    // consumedEnd() pass over it.
    m_sources.insert(m_sources.begin() + m_position, Source{-1, -1});
}

void BufferedTokenParser::removeTokens(int n) {
    if (n <= 0 || m_position + n > m_tokens.size()) return;
    m_tokens.remove(m_position, n);
    m_sources.erase(m_sources.begin() + m_position, m_sources.begin() + m_position + n);
}

BufferedTokenParser::Source BufferedTokenParser::getSource(int index) const {
    if (index < 0 || index >= static_cast<int>(m_sources.size())) return Source{-1, -1};
    return m_sources[static_cast<size_t>(index)];
}

// Consumed tokens go in one batch: all of them once nothing unread is left,
// else only when m_keep of them have gathered.
int32_t BufferedTokenParser::consumedEnd() const {
    // Walks back over tokens that were put in by a parser. With ends 4, 7, -1 read so far the
    // answer is 7.
    for (int i = m_position - 1; i >= 0; --i)
        if (m_sources[i].end >= 0) return m_sources[i].end;
    return m_committedEnd;
}

void BufferedTokenParser::commit() {
    // Must be taken before anything is erased, because it looks at the sources of the consumed
    // tokens.
    m_committedEnd = consumedEnd();
    if (m_position == m_tokens.size()) {
        m_tokens.clear();
        m_sources.clear();
        m_position = 0;
    } else if (m_position >= m_keep) {
        // With m_keep 100, a commit after 40 of 42 tokens removes nothing and marks 40; after 100
        // of 102 it drops 100, and the two unread tokens start at index 0.
        m_tokens.remove(0, m_position);
        m_sources.erase(m_sources.begin(), m_sources.begin() + m_position);
        m_position = 0;
    }
    m_mark = m_position;
    // Indices from before the commit may no longer fit, so the line start is forgotten.
    m_lineStart = -1;
}

int BufferedTokenParser::resetToMark() {
    int mark = m_mark;
    if (mark >= 0 && mark <= m_position) {
        m_position = mark;
        // A mark serves once: another reset finds -1 and stays put until commit() sets a new one.
        // A mark beyond the read position is returned but not used up.
        m_mark = -1;
    }
    return mark;
}

void registerTokenParserClasses() {
    TokenParser::s_class.setElementsPerBlock(4);
    SkipWhiteSpaceTokenParser::s_class.setElementsPerBlock(4);
    BufferedTokenParser::s_class.setElementsPerBlock(4);
    TokenParser::registerCodeObject();
    SkipWhiteSpaceTokenParser::registerCodeObject();
    BufferedTokenParser::registerCodeObject();
}

