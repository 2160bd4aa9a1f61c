#include "FindAction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <vector>

#include "LogItems.h"
#include "ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "io/OsLayer.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"
#include "larkwin/Dialogs.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerText.h"
#include "token/TokenDictionary.h"
#include "token/Tokenizer.h"

LARK_IMPLEMENT_CLASS(FindAction, ActionOptions)

namespace {

constexpr int kDialogOk = 1;

bool isDataFile(Object* object) { return object && DataFile::s_class.isKindOf(object); }
bool isFileSet(Object* object) { return object && FileSet::s_class.isKindOf(object); }

// Files larger than this are left to the tokenizer unchecked.
constexpr off_t kMaxCheckedSize = 64 * 1024 * 1024;

unsigned char asciiLower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The bytes with ASCII capitals made small, so that a search ignoring case
// is a plain search of the small key.
void lowerAscii(const std::vector<unsigned char>& bytes, std::vector<unsigned char>& lowered) {
    lowered.resize(bytes.size());
    const unsigned char* from = bytes.data();
    unsigned char* to = lowered.data();
    for (size_t i = 0, n = bytes.size(); i < n; ++i)
        to[i] = static_cast<unsigned char>(from[i] + (static_cast<unsigned char>(from[i] - 'A') < 26 ? 32 : 0));
}

std::string lowerAscii(const std::string& text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(asciiLower(static_cast<unsigned char>(c)));
    return lowered;
}

// The first place of the text from from on, or to.
const unsigned char* findBytes(const unsigned char* from, const unsigned char* to, const std::string& text) {
    const void* at = ::memmem(from, static_cast<size_t>(to - from), text.data(), text.size());
    return at ? static_cast<const unsigned char*>(at) : to;
}

bool isAsciiLetterOrDigit(unsigned char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); }

// Whether the small bytes hold the small key with no ASCII letter or digit
// right before or after it. A whole-word hit of a word key is an identifier
// or keyword token, and a scanner that runs identifiers over letters, digits
// and more never ends one next to a letter or digit, so a file without such
// an occurrence has no hit.
bool holdsWord(const std::vector<unsigned char>& lowered, const std::string& key) {
    const unsigned char* begin = lowered.data();
    const unsigned char* end = begin + lowered.size();
    for (const unsigned char* at = begin;; ++at) {
        at = findBytes(at, end, key);
        if (at == end) return false;
        const unsigned char* after = at + key.size();
        bool startsWord = at == begin || !isAsciiLetterOrDigit(*(at - 1));
        bool endsWord = after == end || !isAsciiLetterOrDigit(*after);
        if (startsWord && endsWord) return true;
    }
}

// A key of letters, digits and underscores only.
bool isWordKey(const std::string& key) {
    return std::all_of(key.begin(), key.end(), [](unsigned char c) { return isAsciiLetterOrDigit(c) || c == '_'; });
}

// The whole file in one read into a buffer kept by the thread; false when it
// cannot be read or is too large to check.
bool readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info;
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxCheckedSize;
    if (ok) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        ok = done == bytes.size();
    }
    ::close(fd);
    return ok;
}

// Bytes the line reader splits at LF only and takes whole: no CR, NUL or
// refused control character, so each LF-ended piece is one row as read.
bool isPlainLines(const std::vector<unsigned char>& bytes) {
    static constexpr auto s_refused = [] {
        std::array<bool, 256> refused{};
        for (int c = 0; c <= 31; ++c) refused[c] = c != '\t' && c != '\b' && c != '\v' && c != '\f' && c != '\n';
        refused[127] = true;
        return refused;
    }();
    return std::none_of(bytes.begin(), bytes.end(), [](unsigned char c) { return s_refused[c]; });
}

// The next place at or after a row's start where a text stands in the
// bytes; the search is made again only once the rows have passed it.
class NextPlace {
public:
    NextPlace(const unsigned char* end, std::string text) : m_end(end), m_text(std::move(text)), m_at(nullptr) {}
    bool before(const unsigned char* from, const unsigned char* limit) {
        if (!m_at || (m_at < from && m_at != m_end)) m_at = findBytes(from, m_end, m_text);
        return m_at < limit;
    }

private:
    const unsigned char* m_end;
    std::string m_text;
    const unsigned char* m_at;
};

// Tokenizers whose tokens are the pieces of the file's own lines, so that
// every token's text stands in the file's bytes as it is.
bool cutsLinesIntoTokens(Tokenizer* tokenizer) {
    return TokenizerCode::s_class.isKindOf(tokenizer) || TokenizerText::s_class.isKindOf(tokenizer);
}

// The C-family scanners: identifiers and keywords are runs of letters,
// digits and their special characters.
bool cutsWordsAtLettersAndDigits(Tokenizer* tokenizer) { return TokenizerCode::s_class.isKindOf(tokenizer); }

// A key that any token holding it shows in the bytes: not a number (numbers
// may be written in other forms), plain ASCII.
bool isCheckableKey(const String& key) {
    if (key.isEmpty() || (key.charAt(0) >= '0' && key.charAt(0) <= '9')) return false;
    for (int i = 0; i < key.length(); ++i)
        if (static_cast<unsigned char>(key.charAt(i)) >= 0x80) return false;
    return true;
}

}  // namespace

FindAction::FindAction() : m_firstOption(1), m_secondOption(1), m_count(0) {
    m_flags = kRecursive | kNoNestedDialog | kTimed | kBackground;
}

bool FindAction::showDialog() {
    SmartObject<DlgFind> dialog = makeObject<DlgFind>(1);
    dialog->setText(m_strText);
    dialog->setOption(1, m_secondOption != 0);
    dialog->setOption(2, m_firstOption != 0);
    dialog->setOption(3, (m_flags & kRecursive) != 0);
    if (dialog->doModal() != kDialogOk) return false;
    m_strText = dialog->getText();
    m_secondOption = dialog->getOption(1) ? 1 : 0;
    m_firstOption = dialog->getOption(2) ? 1 : 0;
    m_flags = dialog->getOption(3) ? (m_flags | kRecursive) : (m_flags & ~kRecursive);
    m_count = 0;
    return true;
}

void FindAction::describe(String& text, Object* target) {
    text = "Searching for '" + m_strText + "' in " + (target ? target->toString() : String()) + "...";
}

int32_t FindAction::appliesTo(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return isFileSet(object) || isDataFile(object) ? 1 : 0;
}

String FindAction::searchKey(Tokenizer* tokenizer, const String& text) {
    if (!tokenizer || text.isEmpty()) return text;
    tokenizer->setNextRowString(text);
    tokenizer->parseToken();
    int length = tokenizer->getTokenLength();
    if (length <= 0 || length >= text.length()) return text;
    // The scan may take the blank after a word with it; substring's end is
    // the last index taken.
    return text.substring(0, length - 1).trimRight();
}

// A file of a type whose key is known, read from the disk, is tokenized only
// when its bytes hold the key: every hit is a token whose text holds it.
// True with the bytes and the key when the file is such a file.
bool FindAction::readKnownFile(DataFile* file, FileKey& key, std::vector<unsigned char>& bytes) {
    {
        std::lock_guard<std::mutex> lock(m_keyLock);
        if (!m_strKeysText.equals(m_strText)) return false;
        auto found = m_keys.find(file->getTypeCode());
        if (found == m_keys.end()) return false;
        key = found->second;
    }
    // The drivers of disk folders read each file at its path.
    if (!dynamic_cast<FileSetType*>(file->getType().get())) return false;
    return readWholeFile(toOsPath(file->getPath()), bytes);
}

bool FindAction::mayHoldKey(const std::vector<unsigned char>& lowered, const FileKey& key) const {
    bool wholeWord = m_firstOption != 0 && key.m_bWordBounded;
    if (wholeWord) return holdsWord(lowered, key.m_lowered);
    return findBytes(lowered.data(), lowered.data() + lowered.size(), key.m_lowered) != lowered.data() + lowered.size();
}

// Keeps the key of a type once its tokenizer has given it.
void FindAction::rememberKey(DataFile* file, Tokenizer* tokenizer, const String& key) {
    if (!cutsLinesIntoTokens(tokenizer) || !isCheckableKey(key)) return;
    std::lock_guard<std::mutex> lock(m_keyLock);
    if (!m_strKeysText.equals(m_strText)) {
        m_keys.clear();
        m_strKeysText = m_strText;
    }
    FileKey known;
    known.m_lowered = lowerAscii(std::string(key.c_str(), static_cast<size_t>(key.length())));
    known.m_bWordBounded = cutsWordsAtLettersAndDigits(tokenizer) && isWordKey(known.m_lowered);
    if (LineTokenizerCode::s_class.isKindOf(tokenizer)) known.m_pRowTokenizerClass = tokenizer->getClass();
    m_keys.emplace(file->getTypeCode(), std::move(known));
}

int FindAction::performOn(ObjectActionContext* ctx) {
    Object* object = ctx->m_pObject;
    if (!isDataFile(object) || !ctx->m_pActions) return 1;
    DataFile* file = static_cast<DataFile*>(object);
    static thread_local std::vector<unsigned char> s_bytes;
    static thread_local std::vector<unsigned char> s_lowered;
    FileKey known;
    if (readKnownFile(file, known, s_bytes)) {
        lowerAscii(s_bytes, s_lowered);
        bool done = !mayHoldKey(s_lowered, known) || searchRowsHoldingKey(ctx, file, s_bytes, s_lowered, known);
        if (s_bytes.capacity() > (1u << 20)) std::vector<unsigned char>().swap(s_bytes);
        if (s_lowered.capacity() > (1u << 20)) std::vector<unsigned char>().swap(s_lowered);
        if (done) {
            ctx->setConsumed();
            return 1;
        }
    }
    // The result holds the tokens (and through them the dictionary) for as
    // long as the search reads them.
    SmartObject<Object> result = ctx->m_pActions->runAction(String("tokenize"), file, false, ctx->m_pLog);
    TokenizeObject* tokens = dynamic_cast<TokenizeObject*>(result.get());
    if (!tokens || !tokens->getDictionary()) {
        ctx->setConsumed();
        return 1;
    }
    String key = searchKey(tokens->getTokenizer(), m_strText);
    rememberKey(file, tokens->getTokenizer(), key);
    TokenGroup group = tokens->getDictionary()->findTokens(key, m_secondOption == 0, m_firstOption != 0);
    logHits(ctx, file, tokens, group, key);
    ctx->setConsumed();
    return 1;
}

// A row scanner carries nothing from row to row but whether a block comment
// is open, and a row holding neither the key nor a comment's delimiter has
// no hit and leaves that as it is. So only the other rows are tokenized,
// each with the comment state the rows before left, and they are searched
// as the whole file's tokens would be. False, with nothing logged, when the
// file is not such a text or its tokens are kept already (a viewer's).
bool FindAction::searchRowsHoldingKey(ObjectActionContext* ctx, DataFile* file, const std::vector<unsigned char>& bytes,
                                      const std::vector<unsigned char>& lowered, const FileKey& key) {
    if (!key.m_pRowTokenizerClass || !isPlainLines(bytes)) return false;
    if (IActionRegistry* registry = ctx->m_pActions->getActionRegistry()) {
        SmartObject<Object> kept;
        ObjectActionContext fileCtx(file, ctx->m_pActions);
        registry->getCachedObject(kept, String("tokenize"), &fileCtx);
        if (kept) return false;
    }
    SmartObject<Object> created;
    created.attach(static_cast<Object*>(key.m_pRowTokenizerClass->createObject()));
    if (!created || !LineTokenizerCode::s_class.isKindOf(created.get())) return false;
    LineTokenizerCode* tokenizer = static_cast<LineTokenizerCode*>(created.get());
    TokenDictionary* dictionary = tokenizer->getDictionary();
    if (!dictionary) return false;

    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    std::vector<TokenRow> rows;
    try {
        tokenizeRowsHoldingKey(tokenizer, bytes, lowered, key.m_lowered, tokens.get(), rows);
    } catch (Exception* e) {
        Throwable::Delete(e);
        return false;
    }
    String searched = searchKey(tokenizer, m_strText);
    TokenGroup group = dictionary->findTokens(searched, m_secondOption == 0, m_firstOption != 0);
    RowHits hits(this, tokenizer, dictionary, group, searched);
    String path;
    for (const TokenRow& row : rows) {
        if (!hits.scanRow(tokens.get(), row.m_first, row.m_end)) continue;
        if (path.isEmpty()) path = file->getPath();
        logRow(ctx, path, row.m_row, hits.columns(), rowText(dictionary, tokens.get(), row.m_first, row.m_end));
    }
    return true;
}

void FindAction::tokenizeRowsHoldingKey(LineTokenizerCode* tokenizer, const std::vector<unsigned char>& bytes,
                                        const std::vector<unsigned char>& lowered, const std::string& key,
                                        TokenArray* tokens, std::vector<TokenRow>& rows) {
    // The rows are cut in the bytes and looked for in their small copy.
    const unsigned char* begin = lowered.data();
    const unsigned char* end = begin + lowered.size();
    NextPlace nextKey(end, key);
    NextPlace nextOpen(end, "/*");
    NextPlace nextClose(end, "*/");
    tokenizer->m_inComment = 0;
    int32_t row = 0;
    for (const unsigned char* start = begin; start < end; ++row) {
        const void* newLine = std::memchr(start, '\n', static_cast<size_t>(end - start));
        const unsigned char* stop = newLine ? static_cast<const unsigned char*>(newLine) : end;
        bool wanted = nextKey.before(start, stop) || nextOpen.before(start, stop) || nextClose.before(start, stop);
        if (wanted) {
            int first = tokens->size();
            const char* chars = reinterpret_cast<const char*>(bytes.data() + (start - begin));
            tokenizer->tokenizeRowChars(chars, static_cast<int>(stop - start), tokens);
            rows.push_back({row, first, tokens->size() - 1});
        }
        start = stop + 1;
    }
}

// The rows of the file as RowTokenizer::setTokens makes them, walked in
// place: a row ends with its new-line token (tokens after the last one are
// in no row), and a block comment is, in each row it covers, one token of
// that row that is not searched. A hit's column is its token's index in the
// row so counted; the row's text is the text of its tokens.
// A string literal is searched inside: the key stands in it as Find
// matches tokens (a whole word, or anywhere), so the request of a web log's
// "GET /a HTTP/1.1" or a message in quotes is found as grep finds it.
bool FindAction::stringHolds(const String& text, const String& key, bool ignoreCase, bool wholeWord) {
    int n = text.length();
    int m = key.length();
    if (m == 0) return false;
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    auto same = [ignoreCase](char a, char b) { return ignoreCase ? asciiToLower(a) == asciiToLower(b) : a == b; };
    for (int start = 0; start + m <= n; ++start) {
        int i = 0;
        while (i < m && same(text.charAt(start + i), key.charAt(i))) ++i;
        if (i < m) continue;
        if (!wholeWord) return true;
        bool before = start > 0 && isWordChar(text.charAt(start - 1));
        bool after = start + m < n && isWordChar(text.charAt(start + m));
        if (!before && !after) return true;
    }
    return false;
}

FindAction::RowHits::RowHits(FindAction* find, Tokenizer* tokenizer, TokenDictionary* dictionary,
                             const TokenGroup& group, const String& key)
    : m_pTokenizer(tokenizer),
      m_pDictionary(dictionary),
      m_group(group),
      m_key(key),
      m_bIgnoreCase(find->m_secondOption == 0),
      m_bWholeWord(find->m_firstOption != 0),
      m_bInComment(false) {}

bool FindAction::RowHits::isCommentStart(const Token& token) const {
    return m_pTokenizer ? m_pTokenizer->isCommentStart(token) : token.isOperator(Tokenizer::kCommentStartOperator);
}

bool FindAction::RowHits::isCommentEnd(const Token& token) const {
    return m_pTokenizer ? m_pTokenizer->isCommentEnd(token) : token.isOperator(Tokenizer::kCommentEndOperator);
}

bool FindAction::RowHits::isHit(const Token& token) const {
    if (m_group.getCount() > 0 && m_group.indexOf(token) >= 0) return true;
    return token.isString() && m_pDictionary &&
           stringHolds(m_pDictionary->toString(token), m_key, m_bIgnoreCase, m_bWholeWord);
}

bool FindAction::RowHits::scanRow(TokenArray* array, int first, int end) {
    m_columns.clear();
    int32_t column = 0;
    for (int i = first; i < end; ++i) {
        const Token& token = array->at(i);
        if (m_bInComment) {
            if (isCommentEnd(token)) {
                ++column;
                m_bInComment = false;
            }
        } else if (isCommentStart(token)) {
            m_bInComment = true;
        } else {
            if (isHit(token)) m_columns.push_back(column);
            ++column;
        }
    }
    return !m_columns.empty();
}

void FindAction::logHits(ObjectActionContext* ctx, DataFile* file, TokenizeObject* tokens, const TokenGroup& group,
                         const String& key) {
    TokenArray* array = tokens->getTokenArray();
    if (!array) return;
    TokenDictionary* dictionary = tokens->getDictionary();
    RowHits hits(this, tokens->getTokenizer(), dictionary, group, key);
    String path;
    int32_t row = 0;
    int rowStart = 0;
    for (int i = 0, n = array->size(); i < n; ++i) {
        if (!array->at(i).isNewLine()) continue;
        if (hits.scanRow(array, rowStart, i)) {
            if (path.isEmpty()) path = file->getPath();
            logRow(ctx, path, row, hits.columns(), rowText(dictionary, array, rowStart, i));
        }
        ++row;
        rowStart = i + 1;
    }
}

String FindAction::rowText(TokenDictionary* dictionary, TokenArray* array, int first, int end) {
    if (!dictionary) return String();
    StringBuffer text(128);
    for (int i = first; i < end; ++i) text.append(dictionary->toString(array->at(i)));
    return text.toString();
}

void FindAction::logRow(ObjectActionContext* ctx, const String& path, int32_t row, const std::vector<int32_t>& columns,
                        const String& text) {
    for (int32_t column : columns) {
        SmartObject<FileLocationLogItem> hit = makeObject<FileLocationLogItem>(path, row + 1, column, text);
        if (ctx->m_pLog) ctx->m_pLog->add(hit.get());
        __atomic_add_fetch(&m_count, 1, __ATOMIC_RELAXED);
    }
}

void FindAction::finished(ObjectActionContext* ctx) {
    if (!ctx->m_pLog) return;
    int32_t count = __atomic_load_n(&m_count, __ATOMIC_RELAXED);
    ctx->m_pLog->addText(String::valueOf(count) + " occurrence" + (count == 1 ? " has" : "s have") + " been found");
}

void registerFindAction(ObjectActions* actions) {
    // Made once and let go at process end: the dispatcher files it unowned.
    static SmartObject<FindAction> s_action = [] {
        FindAction::initClass();
        FindAction::s_class.setElementsPerBlock(4);
        return makeObject<FindAction>();
    }();
    if (actions) actions->putAction(s_action->getObjectAction(), String::valueOf(kCommandFindInFiles));
}
