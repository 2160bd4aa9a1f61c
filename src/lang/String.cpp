#include "lang/String.h"
#include "lang/PrivateString.h"
#include "lang/Throwable.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <locale.h>
#include <mutex>
#include <unistd.h>
#include <utility>

#include "core/Class.h"
#include "core/Module.h"
#include "core/ProcessBarrier.h"
#include "lang/CharArray.h"
#include "lang/UnicodeString.h"
#include "memory/Memory.h"
#include "memory/SpinLock.h"

// ---------------------------------------------------------------------------
// C-locale character helpers

bool asciiIsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
char asciiToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
char asciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

int asciiCompareNoCase(const char* a, const char* b, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        int ca = static_cast<unsigned char>(asciiToLower(a[i]));
        int cb = static_cast<unsigned char>(asciiToLower(b[i]));
        if (ca != cb) return ca - cb;
        if (ca == 0) return 0;
    }
    return 0;
}

int32_t hashChars(const char* text, int count) {
    auto c = [text](int i) { return static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i]))); };
    uint32_t h = 0;
    int i = 0;
    // h*33^4 + c0*33^3 + c1*33^2 + c2*33 + c3: the same sum, four bytes a step.
    for (; i + 4 <= count; i += 4) h = h * 1185921u + c(i) * 35937u + c(i + 1) * 1089u + c(i + 2) * 33u + c(i + 3);
    for (; i < count; ++i) h = h * 33 + c(i);
    return static_cast<int32_t>(h);
}

int formatC(char* buffer, size_t size, const char* format, ...) {
    static locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    locale_t previous = uselocale(cLocale);
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    uselocale(previous);
    return n;
}

// ---------------------------------------------------------------------------
// Intern tables: buffers by content, holding no reference. The texts are
// spread over shards by hash; each shard has a lock of its own and an open
// table per kind (copied and borrowed texts) that doubles when half full,
// so strings made and dropped on several threads rarely meet on one lock.

namespace {

// Equal runs of bytes; short runs are compared in two overlapping words
// instead of through a library call.
template <class Word>
bool sameEnds(const char* a, const char* b, int count) {
    Word a0, b0, a1, b1;
    std::memcpy(&a0, a, sizeof(Word));
    std::memcpy(&b0, b, sizeof(Word));
    std::memcpy(&a1, a + count - sizeof(Word), sizeof(Word));
    std::memcpy(&b1, b + count - sizeof(Word), sizeof(Word));
    return a0 == b0 && a1 == b1;
}

bool sameChars(const char* a, const char* b, int count) {
    if (count > 16) return std::memcmp(a, b, count) == 0;
    if (count >= 8) return sameEnds<uint64_t>(a, b, count);
    if (count >= 4) return sameEnds<uint32_t>(a, b, count);
    for (int i = 0; i < count; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

// The characters of a buffer in a table: copied texts live right after
// their header, whose size follows from the length; borrowed ones are asked.
int inlineCharsOffset(int length);
struct InlineChars {
    static const char* of(ICharArray* array, int length) {
        return reinterpret_cast<const char*>(array) + inlineCharsOffset(length);
    }
};
struct AskedChars {
    static const char* of(ICharArray* array, int) { return array->data(); }
};

template <class Chars>
class InternTable {
public:
    InternTable() = default;
    InternTable(const InternTable&) = delete;
    InternTable& operator=(const InternTable&) = delete;
    ~InternTable() { delete[] m_pSlots; }

    ICharArray** find(const char* text, int count, int32_t hash) const {
        if (!m_pSlots) return nullptr;
        for (uint32_t i = homeOf(hash);; i = (i + 1) & m_nMask) {
            Slot& slot = m_pSlots[i];
            if (!slot.array) return nullptr;
            if (slot.hash == hash && slot.length == count && sameChars(Chars::of(slot.array, count), text, count))
                return &slot.array;
        }
    }

    // True when the entry for this hash is this very buffer.
    bool holds(const ICharArray* array, int32_t hash) const {
        if (!m_pSlots) return false;
        for (uint32_t i = homeOf(hash); m_pSlots[i].array; i = (i + 1) & m_nMask)
            if (m_pSlots[i].array == array) return true;
        return false;
    }

    struct Slot {
        ICharArray* array;
        int32_t hash;
        int32_t length;
    };

    // The entry of this text, or the empty slot where it would go: room is
    // made first, so an empty slot may be filled at once.
    Slot* locate(const char* text, int count, int32_t hash) {
        if (!m_pSlots || (m_nUsed + 1) * 2 > m_nMask + 1) grow();
        for (uint32_t i = homeOf(hash);; i = (i + 1) & m_nMask) {
            Slot& slot = m_pSlots[i];
            if (!slot.array) return &slot;
            if (slot.hash == hash && slot.length == count && sameChars(Chars::of(slot.array, count), text, count))
                return &slot;
        }
    }
    void fill(Slot* slot, ICharArray* array, int32_t hash, int count) {
        *slot = Slot{array, hash, count};
        ++m_nUsed;
    }

    void put(ICharArray* array, int32_t hash) {
        if ((m_nUsed + 1) * 2 > m_nMask + 1 || !m_pSlots) grow();
        uint32_t i = homeOf(hash);
        while (m_pSlots[i].array) i = (i + 1) & m_nMask;
        m_pSlots[i] = Slot{array, hash, array->length()};
        ++m_nUsed;
    }

    // Removes the entry only while it still names this buffer, so a newer
    // buffer of the same text stays findable. Later entries of the probe
    // run move back over the hole, so no run is ever cut.
    bool remove(ICharArray* array, int32_t hash) {
        if (!m_pSlots) return false;
        uint32_t i = homeOf(hash);
        for (; m_pSlots[i].array != array; i = (i + 1) & m_nMask)
            if (!m_pSlots[i].array) return false;
        for (uint32_t j = (i + 1) & m_nMask; m_pSlots[j].array; j = (j + 1) & m_nMask) {
            uint32_t home = homeOf(m_pSlots[j].hash);
            // The entry at j may fill the hole at i unless its home lies
            // cyclically in (i, j].
            bool homeBetween = i <= j ? (home > i && home <= j) : (home > i || home <= j);
            if (homeBetween) continue;
            m_pSlots[i] = m_pSlots[j];
            i = j;
        }
        m_pSlots[i] = Slot{nullptr, 0, 0};
        --m_nUsed;
        return true;
    }

    void clear() {
        delete[] m_pSlots;
        publish(nullptr, 0);
        m_nUsed = 0;
    }

    // Starts loading the line where a look-up of this hash will begin, before
    // the lock is taken. Read without the lock, so only a hint: a table
    // that grows meanwhile at worst has the wrong line loaded.
    void prefetch(int32_t hash) const {
        uintptr_t slots = reinterpret_cast<uintptr_t>(__atomic_load_n(&m_pSlots, __ATOMIC_RELAXED));
        uint32_t mask = __atomic_load_n(&m_nMask, __ATOMIC_RELAXED);
        if (slots) __builtin_prefetch(reinterpret_cast<const void*>(slots + homeIn(hash, mask) * sizeof(Slot)));
    }

private:
    static constexpr uint32_t kFirstSize = 64;

    // The shard is chosen by the hash's top bits; the slot by the low bits
    // of the same mixed value.
    static uint32_t homeIn(int32_t hash, uint32_t mask) { return (static_cast<uint32_t>(hash) * 0x9E3779B1u) & mask; }
    uint32_t homeOf(int32_t hash) const { return homeIn(hash, m_nMask); }

    void grow() {
        uint32_t size = m_pSlots ? (m_nMask + 1) * 2 : kFirstSize;
        Slot* old = m_pSlots;
        uint32_t oldSize = old ? m_nMask + 1 : 0;
        publish(new Slot[size](), size - 1);
        m_nUsed = 0;
        for (uint32_t k = 0; k < oldSize; ++k)
            if (old[k].array) put(old[k].array, old[k].hash);
        delete[] old;
    }

    // The two fields prefetch reads without the lock.
    void publish(Slot* slots, uint32_t mask) {
        __atomic_store_n(&m_pSlots, slots, __ATOMIC_RELAXED);
        __atomic_store_n(&m_nMask, mask, __ATOMIC_RELAXED);
    }

    Slot* m_pSlots = nullptr;
    uint32_t m_nMask = 0;
    uint32_t m_nUsed = 0;
};

// A word of a text's bytes, read unaligned, widened as the bytes spell it.
template <class Word>
inline uint64_t loadWord(const char* at) {
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The tables' own hash, eight bytes a step: texts are hashed on every
// lookup and again when their buffer dies, so this is kept cheaper than
// hashCode's formula, which callers see and which stays as it is.
inline __attribute__((always_inline)) int32_t internHash(const char* text, int count) {
    uint64_t h = static_cast<uint64_t>(count) * 0x9E3779B97F4A7C15ull;
    const char* end = text + count;
    for (; end - text >= 8; text += 8) {
        h = (h ^ loadWord<uint64_t>(text)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    // The last bytes as one little-endian word, read without a loop over
    // them: from the word that ends the text, or from two overlapping words
    // (or three bytes) of a short one. Overlapping bytes are equal, so the
    // word is the one the bytes spell.
    if (int rest = static_cast<int>(end - text); rest > 0) {
        uint64_t word;
        if (count >= 8)
            word = loadWord<uint64_t>(end - 8) >> (8 * (8 - rest));
        else if (rest >= 4)
            word = loadWord<uint32_t>(text) | loadWord<uint32_t>(end - 4) << (8 * (rest - 4));
        else
            word = static_cast<uint64_t>(static_cast<unsigned char>(text[0])) |
                   static_cast<uint64_t>(static_cast<unsigned char>(text[rest / 2])) << (8 * (rest / 2)) |
                   static_cast<uint64_t>(static_cast<unsigned char>(end[-1])) << (8 * (rest - 1));
        h = (h ^ word) * 0xC4CEB9FE1A85EC53ull;
    }
    h ^= h >> 29;
    return static_cast<int32_t>(static_cast<uint32_t>(h) ^ static_cast<uint32_t>(h >> 32));
}

// How many copied texts a shard holds per bucket of their hash, read
// without the lock: a bucket at zero tells a new text that the table has
// no buffer to share, so the buffer is made before the one lock section
// that looks it up again and enters it. The answer is only a hint; the
// look-up under the lock decides. A bucket that reaches the top stays
// there and always answers "maybe".
class PresenceCounts {
public:
    static constexpr uint32_t kBuckets = 4096;

    bool mayHold(int32_t hash) const { return __atomic_load_n(&m_counts[bucketOf(hash)], __ATOMIC_RELAXED) != 0; }
    void prefetch(int32_t hash) const { __builtin_prefetch(&m_counts[bucketOf(hash)]); }
    // The two changes are made under the shard's lock.
    void added(int32_t hash) {
        uint8_t& count = m_counts[bucketOf(hash)];
        uint8_t now = __atomic_load_n(&count, __ATOMIC_RELAXED);
        if (now != kStuck) __atomic_store_n(&count, static_cast<uint8_t>(now + 1), __ATOMIC_RELAXED);
    }
    void removed(int32_t hash) {
        uint8_t& count = m_counts[bucketOf(hash)];
        uint8_t now = __atomic_load_n(&count, __ATOMIC_RELAXED);
        if (now != kStuck && now != 0) __atomic_store_n(&count, static_cast<uint8_t>(now - 1), __ATOMIC_RELAXED);
    }
    void clear() {
        for (uint8_t& count : m_counts) __atomic_store_n(&count, uint8_t{0}, __ATOMIC_RELAXED);
    }

private:
    static constexpr uint8_t kStuck = 255;
    // Bits below those that choose the shard.
    static uint32_t bucketOf(int32_t hash) { return ((static_cast<uint32_t>(hash) * 0x9E3779B1u) >> 14) & (kBuckets - 1); }

    uint8_t m_counts[kBuckets] = {};
};

struct alignas(64) InternShard {
    SpinLock lock;
    bool active = false;  // between library start-up and exit
    InternTable<InlineChars> copied;
    InternTable<AskedChars> constant;
    PresenceCounts copiedCounts;

    void fillCopied(InternTable<InlineChars>::Slot* slot, ICharArray* array, int32_t hash, int count) {
        copied.fill(slot, array, hash, count);
        copiedCounts.added(hash);
    }
    void removeCopied(ICharArray* array, int32_t hash) {
        if (copied.remove(array, hash)) copiedCounts.removed(hash);
    }

    // Short texts whose last String went stay entered, up to kKeptTexts per
    // shard: a String of the same text made soon after (a tokenizer meets
    // the same names file after file) takes the buffer back without a copy,
    // a trip to the pool or a second walk to enter it again. Nobody can reach
    // a kept buffer but through the table, under this lock. Its count word
    // holds keptMark(its place in `kept`), so that finding it and taking it
    // back are one step each. The memory figures count keeping as a free and
    // reuse as an allocation: tallied here and handed over before the
    // figures are read.
    static constexpr int kKeptTexts = 256;
    ICharArray* kept[kKeptTexts] = {};
    int nKept = 0;
    int nNextEvicted = 0;

    static int32_t keptMark(int place) { return INT32_MIN + place; }
    static bool isKeptMark(int32_t count) { return count >= INT32_MIN && count < INT32_MIN + kKeptTexts; }
    static int32_t* keptCountWord(ICharArray* array);
    void place(ICharArray* array, int at) {
        kept[at] = array;
        __atomic_store_n(keptCountWord(array), keptMark(at), __ATOMIC_RELAXED);
    }
    // Keeping pays only while kept texts come back; for texts that never
    // repeat, each keep pushes out an older one, whose entry and block are
    // cold by then. So each window of kKeepWindow keeps is judged by the
    // texts taken back during it: when fewer than one in sixteen came back,
    // the shard lets the next kKeepPause texts go at once (longer after
    // each failed window in a row), then tries again.
    static constexpr uint32_t kKeepWindow = 512;
    static constexpr uint32_t kKeepPause = 8 * kKeepWindow;
    // Each window in a row that fails doubles the pause, up to 64 times.
    static constexpr uint32_t kMostPauseShift = 6;
    uint32_t nWindowKept = 0;
    uint32_t nWindowReused = 0;
    uint32_t nPause = 0;

    bool keepingPays() {
        if (nPause == 0) return true;
        --nPause;
        return false;
    }
    uint32_t nFailedWindows = 0;  // in a row
    void judgeWindow() {
        if (++nWindowKept < kKeepWindow) return;
        if (nWindowReused * 16 >= kKeepWindow)
            nFailedWindows = 0;
        else
            nPause = kKeepPause << std::min<uint32_t>(nFailedWindows++, kMostPauseShift);
        nWindowKept = nWindowReused = 0;
    }

    // Counted modulo 2^32, as the figures themselves are, so a long run
    // between two reads wraps instead of overflowing.
    uint32_t nReusedTally = 0;
    uint32_t nKeptTally = 0;
    uint32_t nSizeTally = 0;

    bool takeKept(ICharArray* array, int32_t blockSize) {
        int32_t count = __atomic_load_n(keptCountWord(array), __ATOMIC_RELAXED);
        if (!isKeptMark(count)) return false;
        int at = static_cast<int>(count - INT32_MIN);
        if (at >= nKept || kept[at] != array) return false;
        --nKept;
        if (at != nKept) place(kept[nKept], at);
        kept[nKept] = nullptr;
        ++nReusedTally;
        ++nWindowReused;
        nSizeTally += static_cast<uint32_t>(pooledStringSize(blockSize));
        return true;
    }
    bool isEntry(const ICharArray* array, int32_t hash) const { return copied.holds(array, hash); }
    // Answers the buffer that had to make room, now out of the table, or null.
    ICharArray* keep(ICharArray* array, int32_t blockSize) {
        judgeWindow();
        ++nKeptTally;
        nSizeTally -= static_cast<uint32_t>(pooledStringSize(blockSize));
        if (nKept < kKeptTexts) {
            place(array, nKept++);
            return nullptr;
        }
        nNextEvicted = (nNextEvicted + 1) % kKeptTexts;
        ICharArray* evicted = kept[nNextEvicted];
        place(array, nNextEvicted);
        removeCopied(evicted, internHash(evicted->data(), evicted->length()));
        return evicted;
    }
    // Takes every kept buffer out of the table; answers how many.
    int takeAllKept(ICharArray** out) {
        int count = nKept;
        for (int i = 0; i < count; ++i) {
            out[i] = kept[i];
            kept[i] = nullptr;
            removeCopied(out[i], internHash(out[i]->data(), out[i]->length()));
        }
        nKept = 0;
        return count;
    }
    void handOverTallies() {
        if (nReusedTally || nKeptTally || nSizeTally)
            globalCountKeptStrings(static_cast<int32_t>(nReusedTally), static_cast<int32_t>(nKeptTally),
                                   static_cast<int32_t>(nSizeTally));
        nReusedTally = nKeptTally = nSizeTally = 0;
    }
};

constexpr int kShardBits = 6;

// Built before any code runs and never destroyed: buffers may be dropped
// while the process exits.
union ShardStorage {
    constexpr ShardStorage() : shards() {}
    ~ShardStorage() {}
    InternShard shards[1 << kShardBits];
};
constinit ShardStorage s_shardStorage;

InternShard* allShards() { return s_shardStorage.shards; }

InternShard& shardOf(int32_t hash) {
    return allShards()[(static_cast<uint32_t>(hash) * 0x9E3779B1u) >> (32 - kShardBits)];
}

// Holds a shard's lock for a scope.
class ShardGuard : public SpinGuard {
public:
    explicit ShardGuard(InternShard& shard) : SpinGuard(&shard.lock) {}
};

// Takes a reference on a buffer found in a table unless it is already dying.
bool tryAddRef(int32_t* count) {
    int32_t current = __atomic_load_n(count, __ATOMIC_ACQUIRE);
    while (current > 0) {
        if (__atomic_compare_exchange_n(count, &current, current + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return true;
    }
    return current < 0;  // static buffers never die
}

// Inline buffers: header, characters and NUL in one block of the string heap.
template <class LengthT>
class InlineCharArray : public Refusing<E_FAIL, ICharArray> {
public:
    static InlineCharArray* create(int length) {
        size_t size = blockSize(length);
        void* block = globalAllocString(size);
        if (!block) return nullptr;
        return new (block) InlineCharArray(length);
    }

    // Static buffers (a negative count) are never counted; the test is an
    // atomic load, as other threads may be counting the same buffer.
    ULONG AddRef() override {
        if (__atomic_load_n(&m_nRefCount, __ATOMIC_RELAXED) < 0) return 1;
        return static_cast<ULONG>(__atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL));
    }
    ULONG Release() override {
        int32_t current = __atomic_load_n(&m_nRefCount, __ATOMIC_ACQUIRE);
        if (current < 0) return 1;
        if (current == 1) return static_cast<ULONG>(releaseLast(internHash(m_chars, length())));
        return dropShared();
    }
    // Release for a caller that has the text's intern hash at hand.
    ULONG releaseHashed(int32_t hash) {
        int32_t current = __atomic_load_n(&m_nRefCount, __ATOMIC_ACQUIRE);
        if (current < 0) return 1;
        if (current == 1) return static_cast<ULONG>(releaseLast(hash));
        return dropShared();
    }
    const char* data() const override { return m_chars; }
    int length() const override { return static_cast<int>(m_nLength); }

    char* chars() { return m_chars; }
    int32_t* countWord() { return &m_nRefCount; }

    // The dispatch table of this kind, read from a probe built in place.
    static const void* tablePointer() {
        alignas(InlineCharArray) unsigned char storage[sizeof(InlineCharArray)];
        return *reinterpret_cast<const void* const*>(new (storage) InlineCharArray(0));
    }

protected:
    explicit InlineCharArray(int length) : m_nRefCount(1), m_nLength(static_cast<LengthT>(length)) {
        m_chars[length] = '\0';
    }
    static size_t blockSize(int length) { return memberOffset(&InlineCharArray::m_chars) + length + 1; }

private:
    ULONG dropShared() {
        int32_t count = __atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL);
        if (count <= 0) destroy(count);
        return static_cast<ULONG>(count);
    }

    void destroy(int32_t count) {
        if (count == 0) {
            int32_t hash = internHash(m_chars, length());
            InternShard& shard = shardOf(hash);
            ShardGuard guard(shard);
            shard.removeCopied(this, hash);
        }
        freeBlock();
    }

    // The last reference is dropped under the shard's lock, where no other
    // thread can take a new one: a look-up in the table is the only way to
    // one, and it holds the same lock. So the count falls to zero by a plain
    // store in the same section that removes the entry, or keeps it for
    // reuse. A reference the table handed out meanwhile is counted down as
    // usual.
    int32_t releaseLast(int32_t hash) {
        InternShard& shard = shardOf(hash);
        shard.copied.prefetch(hash);
        int32_t count = 0;
        bool kept = false;
        ICharArray* evicted = nullptr;
        {
            ShardGuard guard(shard);
            if (__atomic_load_n(&m_nRefCount, __ATOMIC_ACQUIRE) == 1)
                __atomic_store_n(&m_nRefCount, 0, __ATOMIC_RELAXED);
            else
                count = __atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL);
            if (count != 0) return count;
            kept = kKeepable && shard.active && shard.keepingPays() && shard.isEntry(this, hash);
            if (kept)
                evicted = shard.keep(this, static_cast<int32_t>(blockSize(length())));
            else
                shard.removeCopied(this, hash);
        }
        if (!kept) {
            freeBlock();
            return 0;
        }
        if (evicted) static_cast<InlineCharArray*>(evicted)->freeKeptBlock();
        return 0;
    }

    void freeBlock() {
        size_t size = blockSize(length());
        this->InlineCharArray::~InlineCharArray();
        globalFreeString(this, size);
    }

public:
    // Short texts only: their blocks come from the string pool.
    static constexpr bool kKeepable = sizeof(LengthT) == 1;
    static size_t blockSizeOf(int length) { return blockSize(length); }
    static int charsOffset() { return memberOffset(&InlineCharArray::m_chars); }

    // A kept buffer already reads as freed in the memory figures.
    void freeKeptBlock() {
        size_t size = blockSize(length());
        this->InlineCharArray::~InlineCharArray();
        globalFreeKeptString(this, size);
    }

private:
    int32_t m_nRefCount;
    LengthT m_nLength;
    char m_chars[1];
};

// A copy that never enters the intern table: it is made and let go without
// hashing its text or taking a shard's lock. For texts one owner keeps and
// finds by their characters (a tokenized text's identifiers and comments),
// which interning would enter and remove one by one and share with nobody.
template <class LengthT>
class PrivateCharArray final : public InlineCharArray<LengthT> {
public:
    static PrivateCharArray* create(int length) {
        void* block = globalAllocString(InlineCharArray<LengthT>::blockSizeOf(length));
        if (!block) return nullptr;
        return new (block) PrivateCharArray(length);
    }
    ULONG Release() override {
        int32_t count = __atomic_sub_fetch(this->countWord(), 1, __ATOMIC_ACQ_REL);
        if (count == 0) {
            size_t size = InlineCharArray<LengthT>::blockSizeOf(this->length());
            this->~PrivateCharArray();
            globalFreeString(this, size);
        }
        return static_cast<ULONG>(count);
    }
    static const void* tablePointer() {
        alignas(PrivateCharArray) unsigned char storage[sizeof(PrivateCharArray)];
        return *reinterpret_cast<const void* const*>(new (storage) PrivateCharArray(0));
    }

private:
    explicit PrivateCharArray(int length) : InlineCharArray<LengthT>(length) {}
};

typedef InlineCharArray<uint8_t> CharArrayLen8;
typedef InlineCharArray<uint16_t> CharArrayLen16;
typedef InlineCharArray<uint32_t> CharArrayLen32;

char* writableChars(ICharArray* array) { return const_cast<char*>(array->data()); }

int inlineCharsOffset(int length) {
    if (length < 255) return CharArrayLen8::charsOffset();
    return length < 65535 ? CharArrayLen16::charsOffset() : CharArrayLen32::charsOffset();
}

int32_t* InternShard::keptCountWord(ICharArray* array) { return static_cast<CharArrayLen8*>(array)->countWord(); }

// Takes a kept buffer back for a new String; the caller holds the shard's
// lock.
bool reviveKept(InternShard& shard, ICharArray* array, int length) {
    if (!shard.takeKept(array, static_cast<int32_t>(CharArrayLen8::blockSizeOf(length)))) return false;
    __atomic_store_n(static_cast<CharArrayLen8*>(array)->countWord(), 1, __ATOMIC_RELAXED);
    return true;
}

// ---------------------------------------------------------------------------
// Per-thread texts: references of short interned texts that a thread let go
// rest in a small table of the thread's own, so a String of the same text
// made on that thread soon after takes one back without touching the shard
// or the count. Every reference so held is a real one: the text stays
// entered and shared, and other threads find and count it as usual. Walks,
// dumps and the string figures first make every thread give its references
// back (see flushThreadTexts), so they read as they would without the table.
//
// Texts the thread did not make lately are let go in batches instead: the
// last reference of each waits in a short queue, and a full queue is let go
// at once, with the table lines of every text asked for before the first is
// removed, so the misses of a stream of new texts overlap instead of
// following one another.
//
// The owner marks itself busy around each use with plain stores; the thread
// that empties the tables flags them revoked and then runs a barrier on
// every processor of the process (membarrier), so either it sees the owner
// busy and waits, or the owner sees the flag and keeps out. Builds under the
// thread sanitizer, which does not know that barrier, order both sides with
// sequentially consistent atomics instead.

// A copied short text entered in the intern table for its whole life, so a
// reference of it may rest in a thread's table.
class InternedCharArray final : public CharArrayLen8 {
public:
    static InternedCharArray* create(int length) {
        void* block = globalAllocString(blockSize(length));
        if (!block) return nullptr;
        return new (block) InternedCharArray(length);
    }
    ULONG Release() override;
    // Drops a reference past the threads' tables.
    ULONG releaseShared() { return CharArrayLen8::Release(); }

    static const void* tablePointer() {
        alignas(InternedCharArray) unsigned char storage[sizeof(InternedCharArray)];
        return *reinterpret_cast<const void* const*>(new (storage) InternedCharArray(0));
    }

private:
    explicit InternedCharArray(int length) : CharArrayLen8(length) {}
};

#if defined(__SANITIZE_THREAD__)
constexpr int kOwnerOrder = __ATOMIC_SEQ_CST;
#else
constexpr int kOwnerOrder = __ATOMIC_RELAXED;
#endif

// Where a text goes in a thread's table: a quick mix of its length and the
// words that begin and end it, so taking a text back does not hash it whole.
inline uint32_t threadTextKey(const char* text, int count) {
    uint64_t first, last;
    if (count >= 8) {
        first = loadWord<uint64_t>(text);
        last = loadWord<uint64_t>(text + count - 8);
    } else if (count >= 4) {
        first = loadWord<uint32_t>(text);
        last = loadWord<uint32_t>(text + count - 4);
    } else {
        first = static_cast<unsigned char>(text[0]) | static_cast<uint64_t>(static_cast<unsigned char>(text[count / 2])) << 8;
        last = static_cast<unsigned char>(text[count - 1]);
    }
    uint64_t h = (first ^ (last * 0xFF51AFD7ED558CCDull) ^ static_cast<uint64_t>(count)) * 0x9E3779B97F4A7C15ull;
    return static_cast<uint32_t>(h >> 32);
}

class ThreadTexts {
public:
    static constexpr int kSetBits = 6;
    static constexpr int kSets = 1 << kSetBits;
    static constexpr int kEntries = kSets * 2;
    static constexpr int32_t kMostRefs = 1 << 20;
    static constexpr uint32_t kRecentKeys = 256;
    static constexpr int kQueued = 64;

    // A text's references held by the table. A text whose every reference
    // rests here is "resting": the figures count it freed when it comes to
    // rest and allocated again when a String takes it back, as they count a
    // text the shard keeps. Resting is this thread's view only; another
    // thread that shares the text meanwhile leaves it counted freed until
    // the table gives its references back, which comes first whenever the
    // figures are read. A text waiting in the queue rests the same way.
    struct Entry {
        InternedCharArray* array;
        uint32_t key;
        int32_t refs;
        bool resting;
    };

    // The references a table gives back.
    struct Contents {
        Entry entries[kEntries + kQueued];
        int count = 0;
    };

    // A reference of this text, taken out of the table, or null.
    InternedCharArray* take(const char* text, int count, uint32_t key) {
        if (!enter()) return nullptr;
        Entry* set = setOf(key);
        InternedCharArray* found = nullptr;
        for (int way = 0; way < 2; ++way) {
            Entry& entry = set[way];
            if (entry.key != key || !entry.array || entry.array->length() != count ||
                !sameChars(entry.array->chars(), text, count))
                continue;
            found = entry.array;
            if (entry.resting) wake(entry);
            if (--entry.refs == 0) {
                if (way == 0) set[0] = set[1];
                set[1] = Entry{};
            }
            break;
        }
        leave();
        return found;
    }

    // Remembers a text this thread made past the table: only texts made
    // lately are looked for in the table or let into it, so a stream of
    // texts that are each made once costs a look at one word, not a walk of
    // the table and a text pushed out for every one.
    void noteMade(uint32_t key) { m_recentKeys[key & (kRecentKeys - 1)] = key; }
    bool madeLately(uint32_t key) const { return m_recentKeys[key & (kRecentKeys - 1)] == key; }

    // Keeps the caller's reference of the buffer and answers how many
    // references the table does not hold, or -1 when the table does not
    // take it. An entry pushed out is answered in `evicted`, to be released
    // by the caller. The buffer may be gone once this returns.
    int32_t give(InternedCharArray* array, uint32_t key, Entry& evicted) {
        if (!enter()) return -1;
        Entry* set = setOf(key);
        Entry* entry = set;
        if (set[1].array == array) {
            std::swap(set[0], set[1]);  // the latest first
        } else if (set[0].array != array) {
            evicted = set[1];
            if (evicted.resting) unrest(evicted);
            set[1] = set[0];
            set[0] = Entry{array, key, 0, false};
        }
        int32_t others = -1;
        if (entry->refs < kMostRefs) {
            others = __atomic_load_n(array->countWord(), __ATOMIC_RELAXED) - ++entry->refs;
            if (others == 0 && !entry->resting) {
                entry->resting = true;
                ++m_nFreeTally;
                m_nSizeTally -= blockSizeOf(array);
            }
        }
        leave();
        return others;
    }

    // Queues the caller's last reference of the buffer, resting; false when
    // the table is shut. A full queue is moved to `batch` first (no longer
    // resting) and answers its length in `batchCount`, for the caller to let
    // go.
    bool queue(InternedCharArray* array, InternedCharArray** batch, int& batchCount) {
        if (!enter()) return false;
        batchCount = 0;
        if (m_nQueued == kQueued) {
            for (int i = 0; i < kQueued; ++i) {
                batch[i] = m_queued[i];
                unrestQueued(batch[i]);
            }
            batchCount = kQueued;
            m_nQueued = 0;
        }
        m_queued[m_nQueued++] = array;
        ++m_nFreeTally;
        m_nSizeTally -= blockSizeOf(array);
        leave();
        return true;
    }

    // Moves every reference out, resting ones no longer counted freed, and
    // hands the tallies over to the figures; the caller holds the registry
    // and has made sure the owner is not inside the table.
    void takeAll(Contents& out) {
        out.count = 0;
        for (Entry& entry : m_entries)
            if (entry.array) {
                if (entry.resting) unrest(entry);
                out.entries[out.count++] = entry;
                entry = Entry{};
            }
        for (int i = 0; i < m_nQueued; ++i) {
            unrestQueued(m_queued[i]);
            out.entries[out.count++] = Entry{m_queued[i], 0, 1, false};
        }
        m_nQueued = 0;
        if (m_nAllocTally || m_nFreeTally || m_nSizeTally)
            globalCountKeptStrings(static_cast<int32_t>(m_nAllocTally), static_cast<int32_t>(m_nFreeTally),
                                   static_cast<int32_t>(m_nSizeTally));
        m_nAllocTally = m_nFreeTally = m_nSizeTally = 0;
    }

    // The emptying side of the handshake.
    void revoke() { __atomic_store_n(&m_nRevoked, 1u, __ATOMIC_SEQ_CST); }
    void waitUntilIdle() const {
        while (__atomic_load_n(&m_nBusy, __ATOMIC_SEQ_CST)) sched_yield();
    }
    void reopen() { __atomic_store_n(&m_nRevoked, 0u, __ATOMIC_RELEASE); }

    ThreadTexts* next = nullptr;
    ThreadTexts* previous = nullptr;

private:
    bool enter() {
        __atomic_store_n(&m_nBusy, 1u, kOwnerOrder);
        __atomic_signal_fence(__ATOMIC_SEQ_CST);
        if (!__atomic_load_n(&m_nRevoked, kOwnerOrder == __ATOMIC_RELAXED ? __ATOMIC_ACQUIRE : kOwnerOrder))
            return true;
        leave();
        return false;
    }
    void leave() { __atomic_store_n(&m_nBusy, 0u, __ATOMIC_RELEASE); }
    Entry* setOf(uint32_t key) { return &m_entries[(key >> (32 - kSetBits)) * 2]; }

    static uint32_t blockSizeOf(InternedCharArray* array) {
        return static_cast<uint32_t>(pooledStringSize(CharArrayLen8::blockSizeOf(array->length())));
    }
    // A resting text counted allocated again, as a String takes it back.
    void wake(Entry& entry) {
        entry.resting = false;
        ++m_nAllocTally;
        m_nSizeTally += blockSizeOf(entry.array);
    }
    // A resting text whose references leave the table: its coming to rest
    // is not counted, as the release that follows counts what happens to it.
    void unrest(Entry& entry) {
        entry.resting = false;
        --m_nFreeTally;
        m_nSizeTally += blockSizeOf(entry.array);
    }
    void unrestQueued(InternedCharArray* array) {
        --m_nFreeTally;
        m_nSizeTally += blockSizeOf(array);
    }

    uint32_t m_nBusy = 0;
    uint32_t m_nRevoked = 0;
    // Calls the figures have not heard of yet: allocations and frees of the
    // string heap, and the change of its size. Counted modulo 2^32, as the
    // figures are.
    uint32_t m_nAllocTally = 0;
    uint32_t m_nFreeTally = 0;
    uint32_t m_nSizeTally = 0;
    int m_nQueued = 0;
    Entry m_entries[kEntries] = {};
    InternedCharArray* m_queued[kQueued] = {};
    // Only the owner reads and writes these.
    uint32_t m_recentKeys[kRecentKeys] = {};
};

// Every thread's table, linked under one lock; never freed, as threads may
// end while the process exits.
struct ThreadTextsRegistry {
    std::mutex lock;
    ThreadTexts* first = nullptr;
    bool closed = false;       // after library exit: no thread keeps texts
    bool usable = false;       // the process barrier is available
};

ThreadTextsRegistry& threadTextsRegistry() {
    static ThreadTextsRegistry* s_registry = [] {
        auto* registry = new ThreadTextsRegistry;
        registry->usable = processBarrierUsable();
        return registry;
    }();
    return *s_registry;
}

thread_local __attribute__((tls_model("initial-exec"))) ThreadTexts* t_pThreadTexts = nullptr;
thread_local __attribute__((tls_model("initial-exec"))) bool t_bThreadTextsRetired = false;
// Set while this thread empties the tables: what it releases meanwhile does
// not start another round.
thread_local __attribute__((tls_model("initial-exec"))) bool t_bFlushingThreadTexts = false;

// Lets go the references of entries moved out of a table.
void releaseEntries(const ThreadTexts::Entry* entries, int count) {
    for (int i = 0; i < count; ++i) {
        InternedCharArray* array = entries[i].array;
        if (entries[i].refs > 1) __atomic_sub_fetch(array->countWord(), entries[i].refs - 1, __ATOMIC_ACQ_REL);
        array->releaseShared();
    }
}

// Lets go a batch of last references: the lines each release waits on are
// asked for first, all at once.
void releaseBatch(InternedCharArray* const* batch, int count) {
    int32_t hashes[ThreadTexts::kQueued];
    for (int i = 0; i < count; ++i) {
        hashes[i] = internHash(batch[i]->chars(), batch[i]->length());
        InternShard& shard = shardOf(hashes[i]);
        __builtin_prefetch(&shard.lock, 1);
        shard.copied.prefetch(hashes[i]);
        shard.copiedCounts.prefetch(hashes[i]);
    }
    for (int i = 0; i < count; ++i) batch[i]->releaseHashed(hashes[i]);
}

// Lets go what was moved out of a table.
void releaseContents(const ThreadTexts::Contents& contents) {
    releaseEntries(contents.entries, contents.count);
}

// At its thread's exit, gives the table's references back and unlinks it.
struct ThreadTextsRetirer {
    ~ThreadTextsRetirer() {
        ThreadTexts* texts = t_pThreadTexts;
        t_bThreadTextsRetired = true;
        if (!texts) return;
        ThreadTexts::Contents contents;
        {
            ThreadTextsRegistry& registry = threadTextsRegistry();
            std::lock_guard<std::mutex> guard(registry.lock);
            texts->takeAll(contents);
            if (texts->previous)
                texts->previous->next = texts->next;
            else
                registry.first = texts->next;
            if (texts->next) texts->next->previous = texts->previous;
            t_pThreadTexts = nullptr;
        }
        releaseContents(contents);
        texts->~ThreadTexts();
        std::free(texts);
    }
    void arm() {}
};
thread_local ThreadTextsRetirer t_threadTextsRetirer;

// Made on the first String a thread makes from character data; none while
// the thread ends, after library exit, or without the process barrier.
void openThreadTexts() {
    if (t_pThreadTexts || t_bThreadTextsRetired) return;
    ThreadTextsRegistry& registry = threadTextsRegistry();
    if (!registry.usable) return;
    void* storage = std::malloc(sizeof(ThreadTexts));
    if (!storage) return;
    auto* texts = new (storage) ThreadTexts;
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        if (registry.closed) {
            std::free(storage);
            return;
        }
        texts->next = registry.first;
        if (registry.first) registry.first->previous = texts;
        registry.first = texts;
    }
    t_pThreadTexts = texts;
    t_threadTextsRetirer.arm();
}

// Makes every thread give back the references its table holds, and with
// `close` keeps the tables shut for good (library exit).
void flushThreadTexts(bool close) {
    ThreadTextsRegistry& registry = threadTextsRegistry();
    if (!registry.usable || t_bFlushingThreadTexts) return;
    std::lock_guard<std::mutex> guard(registry.lock);
    t_bFlushingThreadTexts = true;
    if (close) registry.closed = true;
    for (ThreadTexts* texts = registry.first; texts; texts = texts->next) texts->revoke();
    processBarrier();
    ThreadTexts::Contents contents;
    for (ThreadTexts* texts = registry.first; texts; texts = texts->next) {
        texts->waitUntilIdle();
        texts->takeAll(contents);
        if (!registry.closed) texts->reopen();
        releaseContents(contents);
    }
    t_bFlushingThreadTexts = false;
}

ULONG InternedCharArray::Release() {
    ThreadTexts* texts = t_pThreadTexts;
    if (!texts) return releaseShared();
    uint32_t key = threadTextKey(chars(), length());
    if (texts->madeLately(key)) {
        ThreadTexts::Entry evicted{};
        int32_t others = texts->give(this, key, evicted);
        if (evicted.array) releaseEntries(&evicted, 1);
        if (others >= 0) return static_cast<ULONG>(others);
    } else if (__atomic_load_n(countWord(), __ATOMIC_RELAXED) == 1) {
        InternedCharArray* batch[ThreadTexts::kQueued];
        int batchCount = 0;
        if (texts->queue(this, batch, batchCount)) {
            releaseBatch(batch, batchCount);
            return 0;
        }
    }
    return releaseShared();
}

// Gives every kept buffer back to the string pool, before anything walks or
// counts its elements.
void returnKeptTexts() {
    flushThreadTexts(false);
    ICharArray* buffers[InternShard::kKeptTexts];
    for (int i = 0; i < (1 << kShardBits); ++i) {
        InternShard& shard = allShards()[i];
        int count;
        {
            ShardGuard guard(shard);
            count = shard.takeAllKept(buffers);
            shard.handOverTallies();
        }
        for (int k = 0; k < count; ++k) static_cast<CharArrayLen8*>(buffers[k])->freeKeptBlock();
    }
}

}  // namespace

EmptyCharArray EmptyCharArray::s_instance;

void createStringInternTables() {
    for (int i = 0; i < (1 << kShardBits); ++i) {
        InternShard& shard = allShards()[i];
        ShardGuard guard(shard);
        shard.active = true;
    }
    setStringPoolHolder(&returnKeptTexts);
}

void destroyStringInternTables() {
    flushThreadTexts(true);
    returnKeptTexts();
    for (int i = 0; i < (1 << kShardBits); ++i) {
        InternShard& shard = allShards()[i];
        ShardGuard guard(shard);
        shard.active = false;
        shard.copied.clear();
        shard.copiedCounts.clear();
        shard.constant.clear();
    }
}

// ---------------------------------------------------------------------------
// Borrowed-text buffers

ConstCharArrayClass ConstCharArray::s_class;
String ConstCharArray::s_className("ConstCharArray");

ConstCharArrayClass::ConstCharArrayClass() {
    init(String("ConstCharArray"), String(), sizeof(ConstCharArray), nullptr);
    setSchema(kSchemaNotSerializable);
    setNotObject();
    setElementsPerBlock(128);
}

String ConstCharArrayClass::toString(const void* object) {
    const ConstCharArray* array = static_cast<const ConstCharArray*>(object);
    return String(array->data(), array->length());
}

void* ConstCharArrayClass::createObject(const char*, int) { return createObject(); }

void* ConstCharArrayClass::createObject() {
    void* storage = allocObject(sizeof(ConstCharArray), kClassSourcePath, kClassSourceLine);
    return storage ? new (storage) ConstCharArray(nullptr, 0) : nullptr;
}

ConstCharArray::~ConstCharArray() {
    if (__atomic_load_n(&m_nRefCount, __ATOMIC_ACQUIRE) == 0 && m_pData) {
        int32_t hash = internHash(m_pData, m_nLength);
        InternShard& shard = shardOf(hash);
        ShardGuard guard(shard);
        shard.constant.remove(this, hash);
    }
}


namespace {
template <class T>
const void* tableOf(T&& probe) {
    return *reinterpret_cast<const void* const*>(&probe);
}
}  // namespace

const char* charArrayText(const void* storage) {
    static const void* const s_tables[] = {
        CharArrayLen8::tablePointer(), CharArrayLen16::tablePointer(), CharArrayLen32::tablePointer(),
        InternedCharArray::tablePointer(), PrivateCharArray<uint8_t>::tablePointer(),
        PrivateCharArray<uint16_t>::tablePointer(), PrivateCharArray<uint32_t>::tablePointer(),
        tableOf(ConstCharArray(nullptr, 0)), tableOf(TempCharArray(nullptr, 0))};
    if (!storage) return nullptr;
    const void* table = *static_cast<const void* const*>(storage);
    for (const void* known : s_tables)
        if (table == known) return static_cast<const ICharArray*>(storage)->data();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Buffer construction

ICharArray* String::allocArray(int length) {
    if (length <= 0) return &EmptyCharArray::s_instance;
    ICharArray* array;
    if (length < 255)
        array = CharArrayLen8::create(length);
    else if (length < 65535)
        array = CharArrayLen16::create(length);
    else
        array = CharArrayLen32::create(length);
    if (!array) throwOutOfMemory();
    return array;
}

static ICharArray* copyToArray(const char* text, int count) {
    ICharArray* array = String::allocArray(count);
    std::memcpy(writableChars(array), text, count);
    return array;
}

// A copy about to be entered in the intern table; short texts get the kind
// whose references may rest in a thread's table.
static ICharArray* copyToEntry(const char* text, int count) {
    if (count >= 255) return copyToArray(text, count);
    InternedCharArray* array = InternedCharArray::create(count);
    if (!array) throwOutOfMemory();
    std::memcpy(array->chars(), text, count);
    return array;
}

// Lets go a copy made for the table that did not enter it.
static void dropUnentered(ICharArray* array, int count) {
    if (count < 255)
        static_cast<InternedCharArray*>(array)->releaseShared();
    else
        array->Release();
}

// The count word of a copied text's buffer of the given length.
static int32_t* inlineCountWord(ICharArray* array, int length) {
    if (length < 255) return static_cast<CharArrayLen8*>(array)->countWord();
    if (length < 65535) return static_cast<CharArrayLen16*>(array)->countWord();
    return static_cast<CharArrayLen32*>(array)->countWord();
}

// Takes a reference on the text's entry, live or kept; false when there is
// none or its buffer is dying. The caller holds the shard's lock.
static bool shareEntry(InternShard& shard, ICharArray* array, int count) {
    int32_t* word = inlineCountWord(array, count);
    if (count < 255 && InternShard::isKeptMark(__atomic_load_n(word, __ATOMIC_RELAXED)))
        return reviveKept(shard, array, count);
    return tryAddRef(word);
}

// A text the table very likely lacks: its buffer is made first and entered
// in one lock section. Should another thread have entered the same text
// meanwhile, that buffer is shared and the new one given back.
static ICharArray* enterNewCopy(InternShard& shard, const char* text, int count, int32_t hash) {
    ICharArray* array = copyToEntry(text, count);
    ICharArray* shared = nullptr;
    bool active;
    {
        ShardGuard guard(shard);
        active = shard.active;
        if (active) {
            auto* slot = shard.copied.locate(text, count, hash);
            if (!slot->array)
                shard.fillCopied(slot, array, hash, count);
            else if (shareEntry(shard, slot->array, count))
                shared = slot->array;
            else
                slot->array = array;  // the older buffer is dying
        }
    }
    if (active && !shared) return array;
    dropUnentered(array, count);
    return active ? shared : copyToArray(text, count);
}

// One lock section and one walk of the table: a text found is shared, one
// missing is copied and entered where the walk ended. Should the entry's
// buffer be dying, the new buffer takes over the entry and the older stays
// valid on its own.
static ICharArray* internShared(const char* text, int count, int32_t hash) {
    if (!t_pThreadTexts) openThreadTexts();
    InternShard& shard = shardOf(hash);
    // The three lines this call waits on, asked for at once rather than one
    // after another.
    __builtin_prefetch(&shard.lock, 1);
    shard.copied.prefetch(hash);
    shard.copiedCounts.prefetch(hash);
    if (!shard.copiedCounts.mayHold(hash)) return enterNewCopy(shard, text, count, hash);
    ShardGuard guard(shard);
    if (!shard.active) return copyToArray(text, count);
    auto* slot = shard.copied.locate(text, count, hash);
    if (slot->array && shareEntry(shard, slot->array, count)) return slot->array;
    ICharArray* array = copyToEntry(text, count);
    if (slot->array)
        slot->array = array;
    else
        shard.fillCopied(slot, array, hash, count);
    return array;
}

ICharArray* makePrivateCharArray(const char* text, int count) {
    if (!text || count <= 0) return &EmptyCharArray::s_instance;
    ICharArray* array;
    if (count < 255)
        array = PrivateCharArray<uint8_t>::create(count);
    else if (count < 65535)
        array = PrivateCharArray<uint16_t>::create(count);
    else
        array = PrivateCharArray<uint32_t>::create(count);
    if (!array) throwOutOfMemory();
    std::memcpy(writableChars(array), text, count);
    return array;
}

// A text this thread let go lately comes back from the thread's own table.
ICharArray* String::makeInterned(const char* text, int count) {
    if (!text || count <= 0) return &EmptyCharArray::s_instance;
    if (ThreadTexts* texts = t_pThreadTexts; texts && count < 255) {
        uint32_t key = threadTextKey(text, count);
        if (!texts->madeLately(key))
            texts->noteMade(key);
        else if (ICharArray* found = texts->take(text, count, key))
            return found;
    }
    return internShared(text, count, internHash(text, count));
}

void String::prefetchInterned(const char* text, int count) {
    if (!text || count <= 0) return;
    int32_t hash = internHash(text, count);
    InternShard& shard = shardOf(hash);
    shard.copied.prefetch(hash);
    shard.copiedCounts.prefetch(hash);
}

// Takes a reference on a borrowed-text buffer found in a table unless it is
// already dying.
static bool tryAddRefLive(ConstCharArray* array) {
    int32_t* count = reinterpret_cast<int32_t*>(reinterpret_cast<char*>(array) + sizeof(void*));
    int32_t current = __atomic_load_n(count, __ATOMIC_ACQUIRE);
    while (current > 0) {
        if (__atomic_compare_exchange_n(count, &current, current + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            return true;
    }
    return false;
}

ICharArray* String::makeConstant(const char* text, int count) {
    if (!text || count <= 0) return &EmptyCharArray::s_instance;
    int32_t hash = internHash(text, count);
    InternShard& shard = shardOf(hash);
    {
        ShardGuard guard(shard);
        if (shard.active) {
            ICharArray** found = shard.constant.find(text, count, hash);
            if (found && (*found)->length() > 0 && tryAddRefLive(static_cast<ConstCharArray*>(*found))) return *found;
        }
    }
    ConstCharArray* array = new ConstCharArray(text, count);
    ShardGuard guard(shard);
    if (shard.active) {
        if (ICharArray** older = shard.constant.find(text, count, hash))
            *older = array;
        else
            shard.constant.put(array, hash);
    }
    return array;
}

ICharArray* String::concatArrays(const char* a, int countA, const char* b, int countB) {
    if (countA < 0 || countB < 0 || countA + countB == 0) return &EmptyCharArray::s_instance;
    ICharArray* array = allocArray(countA + countB);
    char* out = writableChars(array);
    if (countA) std::memcpy(out, a, countA);
    if (countB) std::memcpy(out + countA, b, countB);
    return array;
}

ICharArray* String::growArray(ICharArray* array, int extra) {
    ICharArray* grown = allocArray(array->length() + extra);
    if (grown->length() > 0) std::memcpy(writableChars(grown), array->data(), array->length());
    return grown;
}

String String::adoptArray(ICharArray* array) { return String(array); }

// ---------------------------------------------------------------------------
// Construction and assignment

String::String() : m_array(&EmptyCharArray::s_instance) {}
String::String(const String& other) : m_array(other.m_array) { m_array->AddRef(); }
String::String(String&& other) noexcept : m_array(other.m_array) { other.m_array = &EmptyCharArray::s_instance; }
String::String(const char* text) : m_array(makeInterned(text, text ? static_cast<int>(std::strlen(text)) : 0)) {}
String::String(const unsigned char* text) : String(reinterpret_cast<const char*>(text)) {}
String::String(const char* text, int count) : m_array(makeInterned(text, count)) {}
String::String(const unsigned char* text, int count) : String(reinterpret_cast<const char*>(text), count) {}

String::String(char c, int count) : m_array(allocArray(count)) {
    if (count > 0) std::memset(writableChars(m_array), c, count);
}

String::~String() { m_array->Release(); }

String String::borrowConstant(const char* text, int count) {
    if (text && count < 0) count = static_cast<int>(std::strlen(text));
    return String(makeConstant(text, count));
}

void String::replaceArray(ICharArray* array) {
    ICharArray* old = m_array;
    m_array = array;
    old->Release();
}

String& String::operator=(const String& other) {
    if (m_array->data() == other.m_array->data()) return *this;
    other.m_array->AddRef();
    replaceArray(other.m_array);
    return *this;
}

String& String::operator=(String&& other) noexcept {
    if (this != &other) {
        ICharArray* old = m_array;
        m_array = other.m_array;
        other.m_array = &EmptyCharArray::s_instance;
        old->Release();
    }
    return *this;
}

String& String::operator=(const char* text) {
    m_array->Release();
    m_array = &EmptyCharArray::s_instance;
    m_array = makeInterned(text, text ? static_cast<int>(std::strlen(text)) : 0);
    return *this;
}

String& String::operator=(const unsigned char* text) { return *this = reinterpret_cast<const char*>(text); }

String& String::operator=(char c) {
    ICharArray* array = allocArray(1);
    writableChars(array)[0] = c;
    replaceArray(array);
    return *this;
}

// ---------------------------------------------------------------------------
// 16-bit text. Conversion stops at a NUL or at a unit the C locale cannot
// convert, and the String ends there.

static ICharArray* arrayFromText16(const char16_t* text, int count) {
    int n = convertibleLength(text, count);
    ICharArray* array = String::allocArray(n);
    if (n > 0) convertToBytes(writableChars(array), text, n);
    return array;
}

String::String(const char16_t* text) : m_array(&EmptyCharArray::s_instance) { *this = text; }
String::String(const char16_t* text, int count) : m_array(arrayFromText16(text, count)) {}
String::String(char16_t c, int count) : String(foldToByte(c), count) {}

String& String::operator=(const char16_t* text) {
    replaceArray(arrayFromText16(text, lengthOfText16(text)));
    return *this;
}

String& String::operator=(char16_t c) { return *this = foldToByte(c); }

String& String::operator+=(const char16_t* text) {
    int n = convertibleLength(text, lengthOfText16(text));
    ICharArray* grown = growArray(m_array, n);
    if (n > 0) convertToBytes(writableChars(grown) + length(), text, n);
    replaceArray(grown);
    return *this;
}

String& String::operator+=(char16_t c) { return *this += foldToByte(c); }

String operator+(const String& a, char16_t b) { return a + foldToByte(b); }
String operator+(char16_t a, const String& b) { return foldToByte(a) + b; }

StringTemp::StringTemp(char* text) : String() {
    if (text && *text) m_array = new TempCharArray(text, static_cast<int>(std::strlen(text)));
}

StringTemp::StringTemp(char* text, int count) : String() {
    if (text && count > 0) m_array = new TempCharArray(text, count);
}

void* String::operator new(size_t size) { return globalAllocObject(size); }
void String::operator delete(void* p) { globalFreeObject(p, sizeof(String)); }
void String::operator delete[](void* p) { globalFree(p); }

// ---------------------------------------------------------------------------
// Queries and comparison

void String::getChars(int begin, int end, char* dst, int dstBegin) const {
    if (begin < 0 || end < 0 || begin > length() || begin > end) return;
    std::strncpy(dst + dstBegin, data() + begin, end - begin);
}

int32_t String::hashCode() const { return hashChars(data(), static_cast<int>(std::strlen(data()))); }

bool String::equals(const String& other) const {
    if (length() != other.length()) return false;
    if (data() == other.data()) return true;
    return std::memcmp(data(), other.data(), length()) == 0;
}

bool String::equalsIgnoreCase(const String& other) const {
    if (length() != other.length()) return false;
    if (data() == other.data()) return true;
    return asciiCompareNoCase(data(), other.data(), length()) == 0;
}

int String::compareTo(const String& other) const {
    int shorter = length() < other.length() ? length() : other.length();
    int c = std::strncmp(data(), other.data(), shorter);
    return c != 0 ? c : length() - other.length();
}

int String::compareToIgnoreCase(const String& other) const {
    int shorter = length() < other.length() ? length() : other.length();
    int c = asciiCompareNoCase(data(), other.data(), shorter);
    return c != 0 ? c : length() - other.length();
}

bool String::regionMatches(int offset, const String& other, int otherOffset, int count) const {
    return std::strncmp(data() + offset, other.data() + otherOffset, count) == 0;
}

bool String::regionMatches(bool ignoreCase, int offset, const String& other, int otherOffset, int count) const {
    if (!ignoreCase) return regionMatches(offset, other, otherOffset, count);
    return asciiCompareNoCase(data() + offset, other.data() + otherOffset, count) == 0;
}

// ---------------------------------------------------------------------------
// Search

int String::indexOf(char c, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strchr(data() + from, c);
    return found ? static_cast<int>(found - data()) : -1;
}

int String::indexOf(const String& s, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strstr(data() + from, s.data());
    return found ? static_cast<int>(found - data()) : -1;
}

int String::indexOfFirstOf(const String& set, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strpbrk(data() + from, set.data());
    return found ? static_cast<int>(found - data()) : -1;
}

int String::lastIndexOf(char c, int from) const {
    if (from >= length()) return -1;
    const char* found = std::strrchr(data() + from, c);
    return found ? static_cast<int>(found - data()) : -1;
}

int String::lastIndexOf(const String& s, int from) const {
    int last = indexOf(s, from);
    if (last < 0) return -1;
    int step = s.length() > 0 ? s.length() : 1;
    for (;;) {
        int p = last + step;
        if (p >= length()) break;
        const char* found = std::strstr(data() + p, s.data());
        if (!found) break;
        last = static_cast<int>(found - data());
    }
    return last;
}

bool String::startsWith(const String& prefix, int offset) const { return indexOf(prefix, offset) == offset; }

bool String::endsWith(const String& suffix) const {
    if (suffix.length() > length()) return false;
    return startsWith(suffix, length() - suffix.length());
}

// ---------------------------------------------------------------------------
// Derived strings

String String::substring(int begin, int end) const {
    if (begin < 0) begin = 0;
    int count = end - begin + 1;
    if (count <= 0 || begin >= length()) return String();
    if (begin + count > length()) count = length() - begin;
    if (begin == 0 && count == length()) return *this;
    return String(data() + begin, count);
}

String String::substring(int begin) const { return substring(begin, length() - 1); }

String String::trim() const {
    int n = length();
    int begin = 0;
    while (begin < n && asciiIsSpace(data()[begin])) ++begin;
    int last = n - 1;
    while (last > begin && asciiIsSpace(data()[last])) --last;
    if (begin >= n) return String();
    return substring(begin, last);
}

String String::trimLeft() const {
    int begin = 0;
    while (begin < length() && asciiIsSpace(data()[begin])) ++begin;
    return begin == 0 ? *this : substring(begin);
}

String String::trimRight() const {
    int start = length();
    while (start > 0 && asciiIsSpace(data()[start - 1])) --start;
    return start == length() ? *this : substring(0, start - 1);
}

static String mapChars(const String& text, char (*map)(char)) {
    ICharArray* array = String::allocArray(text.length());
    char* out = const_cast<char*>(array->data());
    for (int i = 0; i < text.length(); ++i) out[i] = map(text.charAt(i));
    return String::adoptArray(array);
}

String String::toUpperCase() const { return mapChars(*this, asciiToUpper); }
String String::toLowerCase() const { return mapChars(*this, asciiToLower); }
String String::concat(const String& other) const { return *this + other; }

String& String::operator+=(const char* text) {
    int count = text ? static_cast<int>(std::strlen(text)) : 0;
    replaceArray(concatArrays(data(), length(), text, count));
    return *this;
}

String& String::operator+=(char c) {
    replaceArray(concatArrays(data(), length(), &c, 1));
    return *this;
}

String& String::operator+=(const String& other) {
    if (length() == 0) return *this = other;
    replaceArray(concatArrays(data(), length(), other.data(), other.length()));
    return *this;
}

String operator+(const String& a, const String& b) {
    return String::adoptArray(String::concatArrays(a.data(), a.length(), b.data(), b.length()));
}

String operator+(const String& a, const char* b) {
    return String::adoptArray(String::concatArrays(a.data(), a.length(), b, b ? static_cast<int>(std::strlen(b)) : 0));
}

String operator+(const char* a, const String& b) {
    return String::adoptArray(String::concatArrays(a, a ? static_cast<int>(std::strlen(a)) : 0, b.data(), b.length()));
}

String operator+(const String& a, char b) { return String::adoptArray(String::concatArrays(a.data(), a.length(), &b, 1)); }
String operator+(char a, const String& b) { return String::adoptArray(String::concatArrays(&a, 1, b.data(), b.length())); }
String operator+(const String& a, int b) { return a + String::valueOf(b); }
String operator+(int a, const String& b) { return String::valueOf(a) + b; }

// ---------------------------------------------------------------------------
// Conversions to text

static String fromFormatted(const char* text, int count, char* buffer) {
    if (buffer) std::memcpy(buffer, text, count + 1);
    return String(text, count);
}

String String::valueOf(int value, char* buffer) {
    char local[32];
    int n = formatC(local, sizeof local, "%d", value);
    return fromFormatted(local, n, buffer);
}

String String::valueOf(double value, char* buffer) {
    char local[64];
    int n = formatC(local, sizeof local, "%g", value);
    return fromFormatted(local, n, buffer);
}

String String::valueOf(char c, char* buffer) {
    char local[2] = {c, '\0'};
    if (buffer) std::memcpy(buffer, local, 2);
    return String(local, 1);
}

String String::valueOf(unsigned char value) {
    static String* s_true = new String("true");
    static String* s_false = new String("false");
    return value ? *s_true : *s_false;
}
