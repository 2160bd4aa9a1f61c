#include "token/Tokenizer.h"

#include <algorithm>
#include <cstring>

#include "lang/PrivateString.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"
#include "token/References.h"

// ---------------------------------------------------------------------------
// RowStringTokenizer

LARK_IMPLEMENT_CLASS(RowStringTokenizer, CodeObject)

RowStringTokenizer::RowStringTokenizer()
    : m_position(0),
      m_tokenStart(0),
      m_specialChars(String::borrowConstant("_")),
      m_highCharsInIdentifiers(0),
      m_utf8InIdentifiers(0),
      m_escapeChar(0),
      m_pChars(m_rowText.data()),
      m_nLength(0),
      m_pSpecialSource(nullptr),
      m_tableHighChars(0),
      m_classTable{} {}

void RowStringTokenizer::setNextRowString(const String& row) {
    m_rowText = row;
    m_pChars = m_rowText.data();
    m_nLength = m_rowText.length();
    m_position = 0;
    m_tokenStart = 0;
}

void RowStringTokenizer::setNextRowChars(const char* chars, int length) {
    m_rowText = String();
    m_pChars = chars;
    m_nLength = length;
    m_position = 0;
    m_tokenStart = 0;
}

const String& RowStringTokenizer::getRowText() const {
    if (isBorrowedRow()) {
        auto* self = const_cast<RowStringTokenizer*>(this);
        self->m_rowText = String(m_pChars, m_nLength);
        self->m_pChars = m_rowText.data();
    }
    return m_rowText;
}

String RowStringTokenizer::pieceOfRow(int begin, int end) const {
    if (begin < 0) begin = 0;
    int count = end - begin + 1;
    if (count <= 0 || begin >= m_nLength) return String();
    if (begin + count > m_nLength) count = m_nLength - begin;
    if (!isBorrowedRow() && begin == 0 && count == m_nLength) return m_rowText;
    return String(m_pChars + begin, count);
}

void RowStringTokenizer::rebuildClassTable() const {
    for (uint8_t& flags : m_classTable) flags = 0;
    const char* chars = m_specialChars.data();
    for (int i = 0, n = m_specialChars.length(); i < n; ++i) m_classTable[static_cast<unsigned char>(chars[i])] = kSpecialFlag;
    m_pSpecialSource = m_specialChars.getArray();
    m_tableHighChars = m_highCharsInIdentifiers;
    for (int c = 1; c < 256; ++c) {
        bool special = (c >= 128 && m_tableHighChars) || (m_classTable[c] & kSpecialFlag);
        if (special || AsciiChar::isLetterOrDigit(static_cast<char>(c))) m_classTable[c] |= kIdentifierFlag;
    }
}

// The ranges of RFC 3629: the second byte of E0, ED, F0 and F4 is narrowed
// so that overlong forms, surrogates and code points past U+10FFFF are no
// characters.
int RowStringTokenizer::utf8CharacterLength(const char* row, int length, int at) {
    if (at < 0 || at >= length) return 0;
    auto byte = [row](int i) { return static_cast<unsigned char>(row[i]); };
    int lead = byte(at);
    int count = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (count == 0 || count > length - at) return 0;
    int low = 0x80, high = 0xBF;
    if (lead == 0xE0) low = 0xA0;
    else if (lead == 0xED) high = 0x9F;
    else if (lead == 0xF0) low = 0x90;
    else if (lead == 0xF4) high = 0x8F;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (int i = 2; i < count; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return count;
}

int RowStringTokenizer::identifierRunEnd(const char* row, int length, int start) const {
    const uint8_t* table = classTable();
    int i = start < 0 ? 0 : start;
    while (i < length) {
        if (table[static_cast<unsigned char>(row[i])] & kIdentifierFlag) {
            ++i;
            continue;
        }
        int character = m_utf8InIdentifiers ? utf8CharacterLength(row, length, i) : 0;
        if (character == 0) break;
        i += character;
    }
    return i - 1;
}

int RowStringTokenizer::findIdentifierEnd(const String& row, int start) const {
    return identifierRunEnd(row.data(), row.length(), start);
}

int RowStringTokenizer::findWhiteSpaceEnd(const String& row, int start) {
    int i = start < 0 ? 0 : start;
    while (i < row.length() && AsciiChar::isWhiteSpace(row.charAt(i))) ++i;
    return i - 1;
}

int RowStringTokenizer::findNumberEnd(const String& row, int start) {
    int i = start < 0 ? 0 : start;
    while (i < row.length() && AsciiChar::isDigit(row.charAt(i))) ++i;
    return i - 1;
}

int RowStringTokenizer::findIdentifierEnd() {
    int last = identifierRunEnd(m_pChars, m_nLength, m_position);
    m_position = last + 1;
    return last;
}

int RowStringTokenizer::findWhiteSpaceEnd() {
    int i = m_position;
    while (i < m_nLength && AsciiChar::isWhiteSpace(m_pChars[i])) ++i;
    m_position = i;
    return i - 1;
}

int RowStringTokenizer::findNumberEnd() {
    int i = m_position;
    while (i < m_nLength && AsciiChar::isDigit(m_pChars[i])) ++i;
    m_position = i;
    return i - 1;
}

// With the quote as its own escape, a doubled quote stands for one quote
// and the literal ends at a quote that is not doubled. Another escape
// character hides the character after it.
int RowStringTokenizer::findStringEnd(const char* row, int length, int quote, int start) const {
    int escape = static_cast<unsigned char>(m_escapeChar);
    for (int i = start < 0 ? 0 : start; i < length; ++i) {
        int c = static_cast<unsigned char>(row[i]);
        if (escape != 0 && c == escape) {
            if (escape == quote) {
                if (i + 1 >= length || static_cast<unsigned char>(row[i + 1]) != quote) return i;
            }
            ++i;
            continue;
        }
        if (c == quote) return i;
    }
    return -1;
}

int RowStringTokenizer::findCharacter(int quote) {
    int found = findStringEnd(m_pChars, m_nLength, quote & 0xFF, m_position);
    if (found >= 0) m_position = found + 1;
    return found;
}

int RowStringTokenizer::findString(const String& text) { return findString(text.data(), text.length()); }

int RowStringTokenizer::findString(const char* text, int length) {
    int found = -1;
    if (m_position < m_nLength && length > 0) {
        const void* at = memmem(m_pChars + m_position, m_nLength - m_position, text, length);
        if (at) found = static_cast<int>(static_cast<const char*>(at) - m_pChars);
    }
    if (length <= 0 && m_position < m_nLength) found = m_position;
    m_position = found >= 0 ? found + (length > 0 ? length : 0) : m_nLength;
    return found;
}

int RowStringTokenizer::findUnescapedString(const String& text, char escape) {
    const char* chars = text.data();
    const int length = text.length();
    for (int i = m_position; length > 0 && i + length <= m_nLength; ++i) {
        if (m_pChars[i] == escape) {
            ++i;
            continue;
        }
        if (std::memcmp(m_pChars + i, chars, static_cast<size_t>(length)) == 0) {
            m_position = i + length;
            return i;
        }
    }
    m_position = m_nLength;
    return -1;
}

int RowStringTokenizer::findEnd() {
    m_position = m_nLength;
    return m_nLength - 1;
}

// ---------------------------------------------------------------------------
// Tokenizer

LARK_IMPLEMENT_CLASS(Tokenizer, CodeObject)
LARK_IMPLEMENT_CLASS(TokenizerDefault, Tokenizer)

Tokenizer::Tokenizer() : m_reader(nullptr), m_dictionary(nullptr), m_continuationChar(0) {}

Tokenizer::~Tokenizer() { dropReference(m_dictionary); }

void Tokenizer::setDictionary(TokenDictionary* dictionary) { holdReference(m_dictionary, dictionary); }

void Tokenizer::throwNoDictionary() {
    throw new IllegalStateException(String::borrowConstant("Tokenizer has no dictionary"));
}

int Tokenizer::parseToken() {
    RowStringTokenizer& row = m_rowTokenizer;
    int c = row.nextChar();
    if (AsciiChar::isWhiteSpace(static_cast<char>(c))) {
        row.findWhiteSpaceEnd();
        return kWhiteSpace;
    }
    if (AsciiChar::isLetter(static_cast<char>(c))) {
        row.findIdentifierEnd();
        return kWord;
    }
    if (AsciiChar::isDigit(static_cast<char>(c))) {
        row.findIdentifierEnd();
        return kNumber;
    }
    if (c == static_cast<unsigned char>(m_continuationChar) && !row.hasMoreChar()) return kLineContinuation;
    if (row.isSpecialIdentifierChar(c)) {
        row.findIdentifierEnd();
        return kWord;
    }
    // The run is taken from the character's first byte, which the
    // identifier flags do not cover.
    if (row.startsUtf8Letter(row.getPosition() - 1)) {
        row.goBackChar(1);
        row.findIdentifierEnd();
        return kWord;
    }
    return parseOperator(c);
}

// The longest registered operator wins; the position ends just after it.
int Tokenizer::parseOperator(int c) {
    if (!m_dictionary || !m_dictionary->getOperators()) return 0;
    Operator* root = m_dictionary->getOperators()->getOperator(c);
    if (!root->hasChildren()) return root->m_id;
    Operator* node = findOperator(root);
    return node ? node->m_id : root->m_id;
}

Operator* Tokenizer::findOperator(Operator* node) {
    if (!node->hasChildren() || !m_rowTokenizer.hasMoreChar()) return nullptr;
    Operator* child = node->getChild(m_rowTokenizer.nextChar());
    if (child) {
        if (Operator* deeper = findOperator(child)) return deeper;
        if (child->m_id != 0) return child;
    }
    m_rowTokenizer.goBackChar(1);
    return nullptr;
}

// Pieces go to the dictionary straight from the row's characters.
Token Tokenizer::makeToken(int code) {
    Token token;
    // Operator ids are positive; codes below the line continuation are a
    // subclass's own operators.
    if (code >= 1 || code < kLineContinuation) {
        token = Token(static_cast<uint32_t>(code), tokenOperator);
    } else if (code == kLineContinuation) {
        token = TokenDictionary::makeLineContinuationToken();
    } else {
        const char* piece = m_rowTokenizer.getRowChars() + m_rowTokenizer.getTokenStart();
        int length = m_rowTokenizer.getTokenLength();
        if (code == kWord) token = dictionary().getTokenOfChars(piece, length);
        else if (code == kWhiteSpace) token = dictionary().getWhiteSpaceTokenOfChars(piece, length);
        else token = dictionary().getNumberTokenOfChars(piece, length);
    }
    m_rowTokenizer.skipToken();
    return token;
}

Token Tokenizer::nextToken() { return makeToken(parseToken()); }

void Tokenizer::tokenizeRow(const String& row, TokenArray* tokens) {
    setNextRowString(row);
    tokenizeCurrentRow(tokens);
}

void Tokenizer::tokenizeRowChars(const char* chars, int length, TokenArray* tokens) {
    m_rowTokenizer.setNextRowChars(chars, length);
    tokenizeCurrentRow(tokens);
}

void Tokenizer::tokenizeCurrentRow(TokenArray* tokens) {
    while (hasMoreTokens()) tokens->addOwned(nextToken());
    tokens->addOwned(TokenDictionary::makeNewLineToken());
}

namespace {
// Set when a construct running over lines (parseMultiLineText) took the
// empty last line of the file being read: that line still needs its new
// line. Kept per file, so a file read inside another's reading keeps its own.
thread_local bool t_emptyLastLineTaken = false;

struct EmptyLastLineScope {
    EmptyLastLineScope() : m_bOuter(t_emptyLastLineTaken) { t_emptyLastLineTaken = false; }
    ~EmptyLastLineScope() { t_emptyLastLineTaken = m_bOuter; }
    bool m_bOuter;
};

// The reader is the tokenizer's only while tokenizeFile runs, also when a
// line fails to read.
struct ReaderScope {
    ReaderScope(LineNumberReader*& slot, LineNumberReader* reader) : m_slot(slot) { m_slot = reader; }
    ~ReaderScope() { m_slot = nullptr; }
    LineNumberReader*& m_slot;
};
}  // namespace

// A file's tokens are gathered in an array that the thread keeps from file
// to file and then moved into the answer, which so gets one block of just
// their size: the heap is spared the large block per file that trimming
// would give back at once. An array in use (a nested scan) is not shared.
namespace {
class ScratchTokens {
public:
    explicit ScratchTokens(TokenArray* tokens) : m_pTokens(tokens), m_pScratch(nullptr) {
        if (tokens->size() != 0 || s_inUse) return;
        if (!s_holder.array) s_holder.array = makeObject<TokenArray>().detach();
        s_inUse = true;
        m_pScratch = s_holder.array;
    }
    ~ScratchTokens() {
        if (!m_pScratch) return;
        m_pScratch->remove(0, m_pScratch->size());  // after a failure: what was read so far
        if (m_pScratch->getCapacity() > kKeptCapacity) m_pScratch->clear();
        s_inUse = false;
    }
    TokenArray* target() const { return m_pScratch ? m_pScratch : m_pTokens; }
    void finish() {
        if (m_pScratch && m_pScratch->size() > 0) {
            m_pTokens->moveTokensFrom(m_pScratch);
            return;
        }
        // No tokens: the answer ends as a trimmed empty array does.
        if (m_pScratch) m_pTokens->ensureCapacity(0);
        m_pTokens->trimToSize();
    }

private:
    // A block kept beyond one file is at most this many tokens.
    static constexpr int kKeptCapacity = 4 * 1024 * 1024;
    struct Holder {
        TokenArray* array = nullptr;
        ~Holder() {
            if (array) array->Release();
        }
    };
    static thread_local Holder s_holder;
    static thread_local bool s_inUse;

    TokenArray* m_pTokens;
    TokenArray* m_pScratch;
};

thread_local ScratchTokens::Holder ScratchTokens::s_holder;
thread_local bool ScratchTokens::s_inUse = false;
}  // namespace

int Tokenizer::tokenizeFile(InputStream* in, TokenArray* tokens) {
    if (!in || !tokens) return 0;
    SmartObject<LineNumberReader> reader = makeObject<LineNumberReader>(in, true);
    ScratchTokens scratch(tokens);
    TokenArray* target = scratch.target();
    // A quarter of the bytes, within what an array can hold.
    int presize = in->available() / 4;
    target->ensureCapacity(presize < static_cast<int>(TokenArray::kMaxCapacity) ? presize : TokenArray::kMaxCapacity);
    int lines = 0;
    {
        ReaderScope scope(m_reader, reader.get());
        EmptyLastLineScope emptyLastLine;
        while (!reader->isEndOfFile()) {
            const char* chars;
            int length = reader->readLineView(&chars);
            tokenizeRowChars(chars, length, target);
            ++lines;
        }
        if (t_emptyLastLineTaken) target->addOwned(TokenDictionary::makeNewLineToken());
    }
    // The text is whole: its tokens and dictionary are what stays.
    scratch.finish();
    dictionary().releaseWordCache();
    return reader->available() > 0 ? -lines : lines;
}

// A construct that runs over further lines: its text up to and including
// the end text, lines joined by CR LF. When the input ends first, the last
// line is still searched and taken, so no text is lost; an empty last line
// is only the text's final line end: the row's new line ends the
// construct's last line and the file's reading adds the empty line's own.
// Without a reader (a single row) the text ends with the row.
String Tokenizer::parseMultiLineText(const String& end, char escape) {
    RowStringTokenizer& row = m_rowTokenizer;
    auto findEnd = [&] { return escape ? row.findUnescapedString(end, escape) : row.findString(end); };
    int start = row.getTokenStart();
    if (findEnd() >= 0) {
        // Most such constructs close on the row they open: their text is
        // made straight from the row, without a buffer.
        int count = row.getPosition() - start;
        String text = privateStringCopy(row.getRowChars() + start, count);
        row.skipToken();
        return text;
    }
    StringBuffer text(256);
    for (;;) {
        text.append(row.getRowChars(), start, row.getRowLength() - start);
        row.skipToken();
        if (!m_reader || m_reader->isEndOfFile()) return text.toString();
        const char* next;
        int length = m_reader->readLineView(&next);
        m_rowTokenizer.setNextRowChars(next, length);
        if (length == 0 && m_reader->isEndOfFile()) {
            // The empty last line is the text's final line end: the row's
            // new line ends the construct's line, and the file's tokens
            // end with one more for the empty line.
            t_emptyLastLineTaken = true;
            return text.toString();
        }
        text.append("\r\n");
        start = row.getTokenStart();
        if (findEnd() >= 0) {
            text.append(row.getRowChars(), start, row.getPosition() - start);
            row.skipToken();
            return text.toString();
        }
    }
}

TokenizerDefault::TokenizerDefault() {
    SmartObject<TokenDictionary> words = makeObject<TokenDictionary>();
    words->setOperators(makeObject<OperatorDictionary>());
    words->setKeywords(makeObject<KeywordDictionary>());
    setDictionary(words);
}

// ---------------------------------------------------------------------------
// TokenizeObject

LARK_IMPLEMENT_CLASS(TokenizeObject, CodeObject)

TokenizeObject::TokenizeObject() : m_tokenizer(nullptr), m_dictionary(nullptr), m_tokenArray(nullptr) {}

TokenizeObject::~TokenizeObject() {
    dropReference(m_tokenizer);
    dropReference(m_dictionary);
    dropReference(m_tokenArray);
}

int TokenizeObject::tokenizeFile(InputStream* in, Tokenizer* tokenizer) {
    if (!tokenizer) return -1;
    holdReference(m_tokenizer, tokenizer);
    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    holdReference(m_tokenArray, tokens.get());
    int result = tokenizer->tokenizeFile(in, m_tokenArray);
    holdReference(m_dictionary, tokenizer->getDictionary());
    return result;
}

// ---------------------------------------------------------------------------
// RowTokenizer

LARK_IMPLEMENT_CLASS(RowTokenizer, CodeObject)

RowTokenizer::RowTokenizer() : m_modified(0), m_tokenizer(nullptr), m_dictionary(nullptr) {}

RowTokenizer::~RowTokenizer() {
    dropReference(m_dictionary);
    dropReference(m_tokenizer);
    m_rows.clear();
    m_waiting.clear();
}

void RowTokenizer::holdTokenizer(Tokenizer* tokenizer) {
    holdReference(m_tokenizer, tokenizer);
    holdReference(m_dictionary, tokenizer ? tokenizer->getDictionary() : nullptr);
}

void RowTokenizer::setTokenizer(Tokenizer* tokenizer) { holdTokenizer(tokenizer); }

namespace {

SmartObject<TokenArray> newArray(uint8_t type = 0) {
    SmartObject<TokenArray> array = makeObject<TokenArray>();
    array->setType(type);
    return array;
}

bool isCommentStartOf(Tokenizer* tokenizer, const Token& token) {
    return tokenizer ? tokenizer->isCommentStart(token) : token.isOperator(Tokenizer::kCommentStartOperator);
}

bool isCommentEndOf(Tokenizer* tokenizer, const Token& token) {
    return tokenizer ? tokenizer->isCommentEnd(token) : token.isOperator(Tokenizer::kCommentEndOperator);
}

// Later rows of a tokenized text are marked with this group type.
constexpr uint8_t kFollowingRowType = 255;

}  // namespace

void RowTokenizer::setTokens(TokenizeObject* object) {
    if (!object) return;
    holdTokenizerOf(object);
    splitRows(object->m_tokenArray);
}

void RowTokenizer::holdTokenizerOf(TokenizeObject* object) {
    if (!object) return;
    holdReference(m_tokenizer, object->m_tokenizer);
    holdReference(m_dictionary, object->m_dictionary);
}

// A block comment becomes, in each row it covers, one comment group holding
// that row's part of it.
void RowTokenizer::splitRows(const TokenArray* tokens) {
    if (!tokens || tokens->size() == 0) return;
    SmartObject<TokenArray> row = newArray();
    SmartObject<TokenArray> comment = newArray();
    bool inComment = false;
    auto closeComment = [&]() {
        row->addOwned(Token(comment.get()));
        comment->setType(tokenGroupComment);
        comment = newArray();
    };
    for (int i = 0, n = tokens->size(); i < n; ++i) {
        const Token& token = tokens->at(i);
        if (token.isNewLine()) {
            if (inComment) closeComment();
            row->add(token);
            m_rows.add(row.get());
            row = newArray(kFollowingRowType);
        } else if (inComment) {
            comment->add(token);
            if (isCommentEndOf(m_tokenizer, token)) {
                closeComment();
                inComment = false;
            }
        } else if (isCommentStartOf(m_tokenizer, token)) {
            inComment = true;
            comment = newArray();
            comment->add(token);
        } else {
            row->add(token);
        }
    }
}

bool RowTokenizer::setRowString(int rowIndex, const String& text, uint8_t) {
    if (rowIndex < 0) return false;
    if (!m_tokenizer) throw new IllegalStateException(String::borrowConstant("RowTokenizer has no tokenizer"));
    if (rowIndex >= m_rows.size() || !getRowTokens(rowIndex)) m_rows.setAtGrow(rowIndex, newArray().get());
    TokenArray* row = getRowTokens(rowIndex);
    SmartObject<TokenArray> scanned = newArray();
    m_tokenizer->tokenizeRow(text, scanned);
    if (setAside(row)) {
        m_rows.set(rowIndex, newArray().get());
        row = getRowTokens(rowIndex);
    } else {
        row->clear();
    }

    SmartObject<TokenArray> comment = newArray();
    bool inComment = false;
    auto closeComment = [&]() {
        comment->setType(tokenGroupComment);
        row->addOwned(Token(comment.get()));
        comment = newArray();
    };
    for (int i = 0, n = scanned->size(); i < n; ++i) {
        const Token& token = scanned->at(i);
        if (token.isOperator(Tokenizer::kCommentStartOperator)) {
            inComment = true;
            comment->add(token);
        } else if (!inComment) {
            row->add(token);
        } else if (token.isOperator(Tokenizer::kCommentEndOperator)) {
            comment->add(token);
            closeComment();
            inComment = false;
        } else if (token.isNewLine()) {
            closeComment();
            row->add(token);
        } else {
            comment->add(token);
        }
    }
    m_modified = 1;
    return inComment;
}

// Rows are read without joining continued lines. Loading rows is not an
// edit: the flag is clear afterwards.
void RowTokenizer::tokenizeStream(InputStream* in) {
    m_rows.clear();
    if (in) {
        SmartObject<LineNumberReader> reader = makeObject<LineNumberReader>(in, true);
        m_rows.ensureCapacity(100);
        while (!reader->isEndOfFile()) setRowString(m_rows.size(), reader->readLine(false), 0);
    }
    m_modified = 0;
}

void RowTokenizer::insertRow(int rowIndex) {
    if (rowIndex < 0) return;
    if (rowIndex < m_rows.size()) m_rows.add(rowIndex, newArray().get());
    else m_rows.setAtGrow(rowIndex, newArray().get());
    m_modified = 1;
}

void RowTokenizer::deleteRow(int rowIndex) {
    if (rowIndex < 0 || rowIndex >= m_rows.size()) return;
    if (TokenArray* row = getRowTokens(rowIndex)) setAside(row);
    m_rows.remove(rowIndex, 1);
    m_modified = 1;
}

bool RowTokenizer::setAside(TokenArray* row) {
    if (row->size() <= kReleasePiece || row->isShared() || row->getRefCount() != 1) return false;
    m_waiting.add(row);
    return true;
}

// From the end of the last array set aside: no token moves.
int RowTokenizer::releaseWaiting(int maxTokens) {
    int released = 0;
    while (released < maxTokens && m_waiting.size() > 0) {
        int last = m_waiting.size() - 1;
        auto* tokens = static_cast<TokenArray*>(m_waiting.get(last));
        int count = std::min(tokens->size(), maxTokens - released);
        tokens->removeLast(count);
        released += count;
        if (tokens->size() == 0) m_waiting.remove(last, 1);
    }
    return released;
}

int64_t RowTokenizer::getWaitingTokenCount() const {
    int64_t count = 0;
    for (int i = 0; i < m_waiting.size(); ++i) count += static_cast<TokenArray*>(m_waiting.get(i))->size();
    return count;
}

TokenArray* RowTokenizer::getRowTokens(int rowIndex) const {
    if (rowIndex < 0 || rowIndex >= m_rows.size()) return nullptr;
    return static_cast<TokenArray*>(m_rows.get(rowIndex));
}

String RowTokenizer::getRowString(int rowIndex) const {
    TokenArray* row = getRowTokens(rowIndex);
    if (!row || !m_dictionary) return String();
    StringBuffer text(128);
    for (int i = 0, n = row->size(); i < n; ++i) {
        const Token& token = row->at(i);
        if (!token.isNewLine()) text.append(m_dictionary->toString(token));
    }
    return text.toString();
}

String RowTokenizer::getTokenString(const Token& token) const {
    return m_dictionary ? m_dictionary->toString(token) : String();
}

// An absent row ends the walk.
Token RowTokenizer::nextToken(Pos* pos) const {
    if (!pos) return Token();
    TokenArray* row = getRowTokens(pos->m_rowIndex);
    if (!row) return Token();
    ++pos->m_tokenIndex;
    if (pos->m_tokenIndex < row->size()) return row->get(pos->m_tokenIndex);
    ++pos->m_rowIndex;
    pos->m_tokenIndex = 0;
    TokenArray* next = getRowTokens(pos->m_rowIndex);
    return next ? next->get(0) : Token();
}

// Searches from the token after the position onwards; a hit moves the
// position there. An absent row ends the search.
template <class Match>
bool RowTokenizer::findNextMatch(Pos* pos, Match match) const {
    int rowIndex = pos->m_rowIndex < 0 ? 0 : pos->m_rowIndex;
    int start = pos->m_rowIndex < 0 ? 0 : pos->m_tokenIndex + 1;
    for (; rowIndex < m_rows.size(); ++rowIndex, start = 0) {
        TokenArray* row = getRowTokens(rowIndex);
        if (!row) return false;
        int found = match(row, start < 0 ? 0 : start);
        if (found >= 0) {
            pos->m_rowIndex = rowIndex;
            pos->m_tokenIndex = found;
            return true;
        }
    }
    return false;
}

bool RowTokenizer::findNext(const Token& token, Pos* pos) const {
    if (!token.isValid() || !pos) return false;
    return findNextMatch(pos, [&token](TokenArray* row, int start) { return row->indexOf(token, start); });
}

bool RowTokenizer::findNext(const TokenGroup& group, Pos* pos) const {
    if (group.getCount() == 0 || !pos) return false;
    return findNextMatch(pos, [&group](TokenArray* row, int start) {
        for (int i = start, n = row->size(); i < n; ++i) {
            if (group.indexOf(row->at(i)) >= 0) return i;
        }
        return -1;
    });
}

bool RowTokenizer::writeStream(OutputStream* out) {
    if (!out) return false;
    static const unsigned char kLineEnd[] = {'\r', '\n'};
    int n = m_rows.size();
    for (int i = 0; i < n; ++i) {
        String text = getRowString(i);
        if (i == n - 1 && text.isEmpty()) break;
        out->write(reinterpret_cast<const unsigned char*>(text.data()), 0, text.length());
        out->write(kLineEnd, 0, 2);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Registration

void registerTokenizerClasses() {
    Tokenizer::registerClass();
    TokenizerDefault::registerClass();
    TokenizeObject::registerClass();
    RowTokenizer::registerClass();
}
