#include "token/TokenWordCache.h"

#include <cstdlib>

#include "lang/Throwable.h"
#include "token/Token.h"

namespace {

constexpr uint32_t kFirstSlots = 1024;
constexpr uint32_t kFirstChars = 16384;

}  // namespace

// In a namespace of this file's own: the library's sources are compiled
// together, and the heap's freeBlock is seen there too.
namespace TokenWordCacheLocal {
namespace {

// The cache lives only while a text is scanned and is dropped after it: it
// takes its blocks from the system, not from the object heap, where blocks
// of every size come and go with each file scanned and lengthen the search
// for free space of everything the heap keeps.
void* allocOrThrow(size_t size) {
    void* block = std::malloc(size);
    if (!block) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    return block;
}

void freeBlock(void* block) { std::free(block); }

}  // namespace
}  // namespace TokenWordCacheLocal

TokenWordCache::TokenWordCache()
    : m_snapshot{}, m_recent{}, m_pEntries(nullptr), m_pOffsets(nullptr), m_nMask(0), m_nCount(0), m_pChars(nullptr),
      m_nCharsUsed(0), m_nCharsCapacity(0) {}

TokenWordCache::~TokenWordCache() { clear(); }

void TokenWordCache::clear() {
    if (m_pEntries) TokenWordCacheLocal::freeBlock(m_pEntries);
    if (m_pOffsets) TokenWordCacheLocal::freeBlock(m_pOffsets);
    if (m_pChars) TokenWordCacheLocal::freeBlock(m_pChars);
    m_pEntries = nullptr;
    m_pOffsets = nullptr;
    m_pChars = nullptr;
    m_nMask = 0;
    m_nCount = 0;
    m_nCharsUsed = 0;
    m_nCharsCapacity = 0;
    std::memset(m_recent, 0, sizeof m_recent);
}

// Kept at most half full, so probes stay short and always meet a free slot.
void TokenWordCache::grow() {
    uint32_t slots = m_pEntries ? (m_nMask + 1) * 2 : kFirstSlots;
    auto* entries = static_cast<Entry*>(TokenWordCacheLocal::allocOrThrow(sizeof(Entry) * slots));
    auto* offsets = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * slots));
    if (!offsets) {
        TokenWordCacheLocal::freeBlock(entries);
        throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    }
    std::memset(entries, 0, sizeof(Entry) * slots);
    uint32_t mask = slots - 1;
    if (m_pEntries) {
        for (uint32_t i = 0; i <= m_nMask; ++i) {
            const Entry& e = m_pEntries[i];
            if (!e.tag) continue;
            uint32_t j = hashOfSlot(e, m_pOffsets[i]) & mask;
            while (entries[j].tag) j = (j + 1) & mask;
            entries[j] = e;
            offsets[j] = m_pOffsets[i];
        }
        TokenWordCacheLocal::freeBlock(m_pEntries);
        TokenWordCacheLocal::freeBlock(m_pOffsets);
    }
    m_pEntries = entries;
    m_pOffsets = offsets;
    m_nMask = mask;
}

void TokenWordCache::put(Kind kind, const char* text, int length, uint64_t prefix, uint32_t hash, uint32_t word) {
    if (length <= 0 || length > kMaxLength || !(word & Token::kImmediate) || m_nCount >= kMaxEntries) return;
    if (!m_pEntries || (m_nCount + 1) * 2 > m_nMask + 1) grow();
    uint32_t rest = length > 8 ? static_cast<uint32_t>(length - 8) : 0;
    if (m_nCharsUsed + rest > m_nCharsCapacity) {
        uint32_t capacity = m_nCharsCapacity ? m_nCharsCapacity * 2 : kFirstChars;
        auto* chars = static_cast<char*>(TokenWordCacheLocal::allocOrThrow(capacity));
        if (m_pChars) {
            std::memcpy(chars, m_pChars, m_nCharsUsed);
            TokenWordCacheLocal::freeBlock(m_pChars);
        }
        m_pChars = chars;
        m_nCharsCapacity = capacity;
    }
    uint32_t i = hash & m_nMask;
    while (m_pEntries[i].tag) i = (i + 1) & m_nMask;
    if (rest) std::memcpy(m_pChars + m_nCharsUsed, text + 8, rest);
    m_pEntries[i] = Entry{prefix, tagOf(kind, length, hash), word};
    m_pOffsets[i] = m_nCharsUsed;
    remember(kind, length, prefix, word, m_nCharsUsed);
    m_nCharsUsed += rest;
    ++m_nCount;
}
