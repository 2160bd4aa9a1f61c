#include "FindAction.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <chrono>
#include <cstdio>
#include <vector>

#include "LogItems.h"
#include "ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "io/OsLayer.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Events.h"
#include "resources/CommandIds.h"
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

// The first place of the text from from on, or to. Sixteen places at a
// time are tried by the text's first and last byte, and only those where
// both stand are compared whole: a short text (a word, a comment's
// delimiter) is found at memory speed, where a general search set itself
// up again for every one of the many places a frequent word stands.
const unsigned char* findBytes(const unsigned char* from, const unsigned char* to, const std::string& text) {
    const size_t length = text.size();
    if (length == 0) return from;
    if (static_cast<size_t>(to - from) < length) return to;
    const auto* key = reinterpret_cast<const unsigned char*>(text.data());
    if (length == 1) {
        const void* at = std::memchr(from, key[0], static_cast<size_t>(to - from));
        return at ? static_cast<const unsigned char*>(at) : to;
    }
    const unsigned char* stop = to - length + 1;  // the last place a match can start, plus one
    const __m128i first = _mm_set1_epi8(static_cast<char>(key[0]));
    const __m128i last = _mm_set1_epi8(static_cast<char>(key[length - 1]));
    const unsigned char* at = from;
    for (; at + 16 <= stop; at += 16) {
        __m128i starts = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), first);
        __m128i ends = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + length - 1)), last);
        for (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(starts, ends))); mask;
             mask &= mask - 1) {
            const unsigned char* candidate = at + __builtin_ctz(mask);
            if (length <= 2 || std::memcmp(candidate + 1, key + 1, length - 2) == 0) return candidate;
        }
    }
    for (; at < stop; ++at)
        if (at[0] == key[0] && at[length - 1] == key[length - 1] &&
            (length <= 2 || std::memcmp(at + 1, key + 1, length - 2) == 0))
            return at;
    return to;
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

// What a read of a whole file found.
enum class WholeRead {
    kRead,
    kNotRead,  // missing, unreadable or too large to check: the tokenizer decides
    kNoBytes,  // a named pipe, a device or a socket: nothing to search
};

// Not a file that holds bytes. Such an entry is passed over before it is
// opened: opening a named pipe for reading waits for a writer, and opening
// a device may act on it.
bool holdsNoBytes(const struct stat& info) { return !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode); }

WholeRead whatStandsAt(const std::string& path) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) return WholeRead::kNotRead;
    return holdsNoBytes(info) ? WholeRead::kNoBytes : WholeRead::kRead;
}

// The whole file in one read into a buffer kept by the thread. The open
// does not wait: a pipe put in the file's place after the look is not
// waited on either.
WholeRead readWholeFile(const std::string& path, std::vector<unsigned char>& bytes) {
    if (whatStandsAt(path) == WholeRead::kNoBytes) return WholeRead::kNoBytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return WholeRead::kNotRead;
    struct stat info;
    WholeRead outcome = WholeRead::kNotRead;
    bool known = ::fstat(fd, &info) == 0;
    if (known && holdsNoBytes(info)) {
        outcome = WholeRead::kNoBytes;
    } else if (known && S_ISREG(info.st_mode) && info.st_size <= kMaxCheckedSize) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        if (done == bytes.size()) outcome = WholeRead::kRead;
    }
    ::close(fd);
    return outcome;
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

// ---------------------------------------------------------------------------
// The files of a run, searched ahead

// The files the walk hands over, in its order. Helper threads take them in
// turn as they come and search their bytes; the walking thread finishes each
// in order (logging its rows, or searching its tokens) as the walk goes on
// and, once the walk is over, all the rest, waiting for a file a helper is
// at and searching those none has taken itself. A file of a type whose key
// no file has taught yet waits until one does (its helper goes on with the
// next file) and is searched again then, or by the walking thread when it
// comes to it, at once even while walking, so that the keys are learnt
// early: each file is searched with the keys the files before it teach, and
// the log is that of a search file by file.
struct FindAction::Batch {
    enum State { kPending, kTaken, kReady };
    struct Item {
        ObjectActionContext ctx;
        SmartObject<DataFile> file;
        FileFacts facts;
        QuickResult quick;
        std::atomic<int> state{kPending};
    };

    // The next file for a helper: one whose key is known now first, then the
    // next in order; none once the run is over. The caller holds the lock.
    bool nextFor(std::unique_lock<std::mutex>& hold, size_t* index) {
        for (;;) {
            if (!retry.empty()) {
                *index = retry.front();
                retry.pop_front();
                return true;
            }
            if (next < items.size()) {
                *index = next++;
                return true;
            }
            if (over) return false;
            changed.wait(hold);
        }
    }
    Item* at(size_t index) {
        std::lock_guard<std::mutex> hold(lock);
        return index < items.size() ? items[index].get() : nullptr;
    }

    std::string text;
    std::mutex lock;  // the fields below, and the items' states changing
    std::condition_variable changed;
    std::deque<std::unique_ptr<Item>> items;  // growing while the helpers read it
    size_t next = 0;
    std::deque<size_t> retry;
    std::map<int, std::vector<size_t>> waiting;  // by type code
    bool over = false;
    size_t finished = 0;  // the walking thread's alone
    std::vector<std::thread> helpers;
};

namespace {

thread_local FindAction::Batch* t_pBatch = nullptr;
thread_local const FindAction* t_pBatchOwner = nullptr;

// Helpers besides the walking thread: reading and scanning files wait on
// the disk as much as on the processor.
unsigned helperCount() {
    unsigned processors = std::thread::hardware_concurrency();
    return std::clamp(processors > 1 ? processors - 1 : 1u, 1u, 4u);
}

// The calling thread's nice; 0 when the system does not say.
int threadNice() {
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    return errno == 0 ? nice : 0;
}

// The helpers search for a run the user waits on as a whole, while the
// window's thread must answer input at once: at the walking thread's nice,
// four helpers on two processors kept the window's thread waiting its turn
// for a quarter second. A refused change leaves the helper as it was.
void runBelow(int walkerNice) {
    constexpr int kLowestNice = 19;
    int nice = std::min(walkerNice + FindAction::kHelperNiceSteps, kLowestNice);
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
}

}  // namespace

FindAction::Batch* FindAction::batchOf(const FindAction* find) { return t_pBatchOwner == find ? t_pBatch : nullptr; }

void FindAction::dispatch(ObjectActionContext* ctx) {
    if (t_pBatch) {  // a run nested in one of this thread's runs
        ActionOptions::dispatch(ctx);
        return;
    }
    // A stop asked before this run began is not this run's.
    if (m_nSearching.fetch_add(1) == 0) {
        m_bStop.store(false);
        m_nListed.store(0);
    }
    struct Searching {
        FindAction& find;
        ObjectActionContext* ctx;
        ~Searching() {
            find.endRun(ctx);
            find.m_nSearching.fetch_sub(1);
        }
    } searching{*this, ctx};
    // The entries replaced are let go when this run ends, here on its own
    // thread: by then the panes have dropped their rows, so the lines of
    // the old search are freed here, not on the window's thread.
    std::vector<SmartObject<LogItem>> replaced = replaceEndedResults(ctx);
    Batch batch;
    batch.text.assign(m_strText.c_str(), static_cast<size_t>(m_strText.length()));
    int walkerNice = threadNice();
    for (unsigned i = 0; i < helperCount(); ++i)
        batch.helpers.emplace_back([this, &batch, walkerNice] {
            runBelow(walkerNice);
            if (m_helperStartHook) m_helperStartHook();
            helpBatch(batch);
        });
    // However the walk ends, the helpers stop and the batch is let go here.
    struct Scope {
        Batch& batch;
        ~Scope() {
            t_pBatch = nullptr;
            t_pBatchOwner = nullptr;
            {
                std::lock_guard<std::mutex> hold(batch.lock);
                batch.over = true;
            }
            batch.changed.notify_all();
            for (std::thread& helper : batch.helpers) helper.join();
        }
    } scope{batch};
    t_pBatch = &batch;
    t_pBatchOwner = this;
    ActionOptions::dispatch(ctx);
    t_pBatch = nullptr;
    t_pBatchOwner = nullptr;
    finishBatch(batch, true);
}

void FindAction::addToBatch(Batch& batch, ObjectActionContext* ctx, DataFile* file) {
    auto item = std::make_unique<Batch::Item>();
    item->ctx = *ctx;
    item->file = file;
    item->facts = factsOf(file);
    {
        std::lock_guard<std::mutex> hold(batch.lock);
        batch.items.push_back(std::move(item));
    }
    batch.changed.notify_all();
    finishBatch(batch, false);
}

void FindAction::helpBatch(Batch& batch) {
    std::unique_lock<std::mutex> hold(batch.lock);
    size_t index;
    while (batch.nextFor(hold, &index)) {
        Batch::Item& item = *batch.items[index];
        int pending = Batch::kPending;
        if (!item.state.compare_exchange_strong(pending, Batch::kTaken)) continue;  // the walking thread has it
        hold.unlock();
        QuickResult quick;
        try {
            if (isStopped())
                quick.m_state = Quick::kNoHit;
            else
                quick = searchQuickly(item.facts, batch.text);
        } catch (...) {
            quick = QuickResult();
        }
        hold.lock();
        if (quick.m_state == Quick::kKeyNotKnown) {
            item.state.store(Batch::kPending);
            batch.waiting[item.facts.m_typeCode].push_back(index);
        } else {
            item.quick = std::move(quick);
            item.state.store(Batch::kReady);
        }
        batch.changed.notify_all();
    }
}

// Finishes the files in order: all of them when the walk is over, else
// those ready and those only the walking thread can search now.
void FindAction::finishBatch(Batch& batch, bool all) {
    for (Batch::Item* item; (item = batch.at(batch.finished));) {
        if (!all && item->state.load() == Batch::kTaken) return;
        if (all) {
            std::unique_lock<std::mutex> hold(batch.lock);
            batch.changed.wait(hold, [item] { return item->state.load() != Batch::kTaken; });
        }
        bool mine = false;
        if (item->state.load() == Batch::kPending) {
            FileKey key;
            if (!all && !item->facts.m_path.empty() && knownKey(item->facts.m_typeCode, batch.text, &key)) return;
            int pending = Batch::kPending;
            mine = item->state.compare_exchange_strong(pending, Batch::kTaken);
            if (!mine) continue;  // a helper took it just now
        }
        if (mine) item->quick = searchQuickly(item->facts, batch.text);
        size_t keys = knownKeyCount();
        finishFile(&item->ctx, item->file.get(), item->quick);
        // A helper may still come to the item (it cannot take it): only what
        // it holds goes.
        item->quick = QuickResult();
        item->file = nullptr;
        ++batch.finished;
        if (knownKeyCount() != keys) requeueWaiting(batch);
    }
}

size_t FindAction::knownKeyCount() const {
    std::lock_guard<std::mutex> lock(m_keyLock);
    return m_keys.size();
}

// The files that waited for a key the last file taught go to the helpers.
void FindAction::requeueWaiting(Batch& batch) {
    std::lock_guard<std::mutex> hold(batch.lock);
    FileKey key;
    for (auto waiting = batch.waiting.begin(); waiting != batch.waiting.end();) {
        if (!knownKey(waiting->first, batch.text, &key)) {
            ++waiting;
            continue;
        }
        batch.retry.insert(batch.retry.end(), waiting->second.begin(), waiting->second.end());
        waiting = batch.waiting.erase(waiting);
    }
    batch.changed.notify_all();
}

FindAction::FindAction() : m_firstOption(1), m_secondOption(1), m_count(0) {
    m_flags = kRecursive | kNoNestedDialog | kTimed | kBackground;
}

FindAction::~FindAction() = default;

// The run's entry is the one its lines go under (its timing entry). An
// entry that is not at the top of the log, or is in another log, stays.
std::vector<SmartObject<LogItem>> FindAction::replaceEndedResults(ObjectActionContext* ctx) {
    LogContext* position = ctx->m_pLog;
    LogItem* entry = position ? position->getParent() : nullptr;
    ProjectLog* log = position ? position->getLog() : nullptr;
    std::vector<SmartObject<LogItem>> ended;
    {
        std::lock_guard<std::mutex> hold(m_runsLock);
        auto running = std::partition(m_runEntries.begin(), m_runEntries.end(),
                                      [](const RunEntry& run) { return !run.ended; });
        for (auto run = running; run != m_runEntries.end(); ++run) ended.push_back(std::move(run->entry));
        m_runEntries.erase(running, m_runEntries.end());
        if (entry) m_runEntries.push_back(RunEntry{SmartObject<LogItem>(entry), false});
    }
    if (log)
        for (SmartObject<LogItem>& item : ended) log->removeItem(item.get());
    return ended;
}

void FindAction::endRun(ObjectActionContext* ctx) {
    LogItem* entry = ctx->m_pLog ? ctx->m_pLog->getParent() : nullptr;
    std::lock_guard<std::mutex> hold(m_runsLock);
    for (RunEntry& run : m_runEntries)
        if (run.entry.get() == entry) run.ended = true;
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

FindAction::FileFacts FindAction::factsOf(DataFile* file) {
    FileFacts facts;
    facts.m_typeCode = file->getTypeCode();
    // The drivers of disk folders read each file at its path.
    if (dynamic_cast<FileSetType*>(file->getType().get())) facts.m_path = toOsPath(file->getPath());
    return facts;
}

bool FindAction::knownKey(int typeCode, const std::string& text, FileKey* key) const {
    std::lock_guard<std::mutex> lock(m_keyLock);
    if (m_strKeysText.length() != static_cast<int>(text.size()) ||
        std::memcmp(m_strKeysText.c_str(), text.data(), text.size()) != 0)
        return false;
    auto found = m_keys.find(typeCode);
    if (found == m_keys.end()) return false;
    *key = found->second;
    return true;
}

// A file of a type whose key is known, read from the disk, is tokenized only
// when its bytes hold the key: every hit is a token whose text holds it.
FindAction::QuickResult FindAction::searchQuickly(const FileFacts& file, const std::string& text) const {
    QuickResult result;
    FileKey key;
    if (file.m_path.empty()) return result;
    if (!knownKey(file.m_typeCode, text, &key)) {
        // Nor is such an entry given to the tokenizer, which would report
        // it unreadable.
        result.m_state = whatStandsAt(file.m_path) == WholeRead::kNoBytes ? Quick::kNoHit : Quick::kKeyNotKnown;
        return result;
    }
    static thread_local std::vector<unsigned char> s_bytes;
    static thread_local std::vector<unsigned char> s_lowered;
    WholeRead read = readWholeFile(file.m_path, s_bytes);
    if (read == WholeRead::kNoBytes) result.m_state = Quick::kNoHit;
    if (read != WholeRead::kRead) return result;
    lowerAscii(s_bytes, s_lowered);
    if (!mayHoldKey(s_lowered, key))
        result.m_state = Quick::kNoHit;
    else
        result = searchRowsHoldingKey(s_bytes, s_lowered, key, text);
    if (s_bytes.capacity() > (1u << 20)) std::vector<unsigned char>().swap(s_bytes);
    if (s_lowered.capacity() > (1u << 20)) std::vector<unsigned char>().swap(s_lowered);
    return result;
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
    if (isStopped()) {  // the walk ends here
        ctx->m_flags |= ObjectActionContext::kCancelled | ObjectActionContext::kConsumed;
        return 1;
    }
    if (Batch* batch = batchOf(this)) {
        addToBatch(*batch, ctx, file);
        ctx->setConsumed();
        return 1;
    }
    std::string text(m_strText.c_str(), static_cast<size_t>(m_strText.length()));
    finishFile(ctx, file, searchQuickly(factsOf(file), text));
    return 1;
}

void FindAction::finishFile(ObjectActionContext* ctx, DataFile* file, const QuickResult& quick) {
    bool done = quick.m_state == Quick::kNoHit || isStopped();
    if (quick.m_state == Quick::kRows && !hasKeptTokens(ctx, file)) {
        String path;
        for (const HitRow& row : quick.m_rows) {
            if (path.isEmpty()) path = file->getPath();
            logRow(ctx, path, row.m_row, row.m_columns, String(row.m_text.data(), static_cast<int>(row.m_text.size())));
        }
        done = true;
    }
    if (!done) searchWholeTokens(ctx, file);
    ctx->setConsumed();
}

// A file whose tokens are kept already (a viewer's) is searched in them.
bool FindAction::hasKeptTokens(ObjectActionContext* ctx, DataFile* file) const {
    IActionRegistry* registry = ctx->m_pActions->getActionRegistry();
    if (!registry) return false;
    SmartObject<Object> kept;
    ObjectActionContext fileCtx(file, ctx->m_pActions);
    registry->getCachedObject(kept, String("tokenize"), &fileCtx);
    return kept;
}

void FindAction::searchWholeTokens(ObjectActionContext* ctx, DataFile* file) {
    // The result holds the tokens (and through them the dictionary) for as
    // long as the search reads them.
    SmartObject<Object> result = ctx->m_pActions->runAction(String("tokenize"), file, false, ctx->m_pLog);
    TokenizeObject* tokens = dynamic_cast<TokenizeObject*>(result.get());
    if (!tokens || !tokens->getDictionary()) return;
    String key = searchKey(tokens->getTokenizer(), m_strText);
    rememberKey(file, tokens->getTokenizer(), key);
    TokenGroup group = tokens->getDictionary()->findTokens(key, m_secondOption == 0, m_firstOption != 0);
    logHits(ctx, file, tokens, group, key);
}

// A row scanner carries nothing from row to row but whether a block comment
// is open, and a row holding neither the key nor a comment's delimiter has
// no hit and leaves that as it is. So only the other rows are tokenized,
// each with the comment state the rows before left, and they are searched
// as the whole file's tokens would be. Nothing decided when the file is
// not such a text.
FindAction::QuickResult FindAction::searchRowsHoldingKey(const std::vector<unsigned char>& bytes,
                                                         const std::vector<unsigned char>& lowered,
                                                         const FileKey& key, const std::string& text) const {
    QuickResult result;
    if (!key.m_pRowTokenizerClass || !isPlainLines(bytes)) return result;
    SmartObject<Object> created;
    created.attach(static_cast<Object*>(key.m_pRowTokenizerClass->createObject()));
    if (!created || !LineTokenizerCode::s_class.isKindOf(created.get())) return result;
    LineTokenizerCode* tokenizer = static_cast<LineTokenizerCode*>(created.get());
    TokenDictionary* dictionary = tokenizer->getDictionary();
    if (!dictionary) return result;

    SmartObject<TokenArray> tokens = makeObject<TokenArray>();
    std::vector<TokenRow> rows;
    try {
        tokenizeRowsHoldingKey(tokenizer, bytes, lowered, key.m_lowered, tokens.get(), rows);
    } catch (Exception* e) {
        Throwable::Delete(e);
        return result;
    }
    String searched = searchKey(tokenizer, String(text.data(), static_cast<int>(text.size())));
    bool ignoreCase = m_secondOption == 0;
    bool wholeWord = m_firstOption != 0;
    TokenGroup group = dictionary->findTokens(searched, ignoreCase, wholeWord);
    RowHits hits(tokenizer, dictionary, group, searched, ignoreCase, wholeWord);
    for (const TokenRow& row : rows) {
        if (!hits.scanRow(tokens.get(), row.m_first, row.m_end)) continue;
        // The row's tokens give its bytes back whole (the line scanners keep
        // every character): the text is taken from the bytes.
        result.m_rows.push_back(HitRow{row.m_row, hits.columns(),
                                       std::string(reinterpret_cast<const char*>(bytes.data() + row.m_start),
                                                   row.m_length)});
    }
    result.m_state = Quick::kRows;
    return result;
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
            rows.push_back({row, first, tokens->size() - 1, static_cast<size_t>(start - begin),
                            static_cast<size_t>(stop - start)});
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

FindAction::RowHits::RowHits(Tokenizer* tokenizer, TokenDictionary* dictionary, const TokenGroup& group,
                             const String& key, bool ignoreCase, bool wholeWord)
    : m_pTokenizer(tokenizer),
      m_pDictionary(dictionary),
      m_group(group),
      m_key(key),
      m_bIgnoreCase(ignoreCase),
      m_bWholeWord(wholeWord),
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
    RowHits hits(tokens->getTokenizer(), dictionary, group, key, m_secondOption == 0, m_firstOption != 0);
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
        if (isStopped()) return;
        __atomic_add_fetch(&m_count, 1, __ATOMIC_RELAXED);
        const int32_t listed = m_nListed.fetch_add(1, std::memory_order_relaxed);
        if (listed > m_nListedLimit || !ctx->m_pLog) continue;
        if (listed == m_nListedLimit) {
            ctx->m_pLog->addText(listedHitsText(listed));
            continue;
        }
        SmartObject<FileLocationLogItem> hit = makeObject<FileLocationLogItem>(path, row + 1, column, text);
        ctx->m_pLog->add(hit.get());
    }
}

String FindAction::listedHitsText(int32_t listed) {
    return "Only the first " + String::valueOf(listed) + " occurrences are listed";
}

void FindAction::requestStop() {
    if (isSearching()) m_bStop.store(true);
}

void FindAction::finished(ObjectActionContext* ctx) {
    if (!ctx->m_pLog) return;
    if (isStopped()) ctx->m_pLog->addText(String("The search was stopped"));
    int32_t count = __atomic_load_n(&m_count, __ATOMIC_RELAXED);
    ctx->m_pLog->addText(String::valueOf(count) + " occurrence" + (count == 1 ? " has" : "s have") + " been found");
}

namespace {

// The stop command: enabled while a search runs.
class StopFindInFiles : public WithInterfaces<CodeObject, ActionListenerEx> {
    LARK_DECLARE_INTERFACE_MAP()
public:
    void actionPerformed(ActionEvent*) override { findInFilesAction()->requestStop(); }
    int getState(const String&) override { return findInFilesAction()->isSearching() ? kStateEnabled : kStateDisabled; }

private:
    static constexpr int kStateEnabled = 1;
    static constexpr int kStateDisabled = 3;
};

LARK_BEGIN_INTERFACE_MAP(StopFindInFiles, CodeObject)
LARK_INTERFACE(StopFindInFiles, ActionListener)
LARK_INTERFACE(StopFindInFiles, ActionListenerEx)
LARK_END_INTERFACE_MAP()

}  // namespace

FindAction* findInFilesAction() {
    // Made once and let go at process end: the dispatcher files it unowned.
    static SmartObject<FindAction> s_action = [] {
        FindAction::initClass();
        FindAction::s_class.setElementsPerBlock(4);
        return makeObject<FindAction>();
    }();
    return s_action.get();
}

void registerFindAction(ObjectActions* actions) {
    FindAction* action = findInFilesAction();
    static SmartObject<StopFindInFiles> s_stop = makeObject<StopFindInFiles>();
    if (!actions) return;
    actions->putAction(action->getObjectAction(), String::valueOf(kCommandFindInFiles));
    actions->putNamedAction(String::valueOf(static_cast<int>(CommandId::kStopFindInFiles)),
                            static_cast<ActionListenerEx*>(s_stop.get()));
}
