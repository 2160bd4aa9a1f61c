// The tokens of words a dictionary has classified before, keyed by their
// characters, so that a scanner gets them without building a String or
// walking the name tables again. Only answers that a repeated look-up would
// give again are kept (keywords, operators, identifiers and long white
// space, all immediate tokens), and the whole cache is dropped when the
// vocabulary it was built against changes.
#pragma once

#include <cstdint>
#include <cstring>

class TokenWordCache {
public:
    enum Kind : uint8_t { kWord = 1, kWhiteSpace = 2 };

    // What the cached answers depend on.
    struct Snapshot {
        const void* keywords;
        uint32_t keywordsGeneration;
        const void* operators;
        uint32_t operatorsGeneration;
        uint32_t identifierResets;
        uint32_t stringResets;
        uint32_t spellingResets;
        uint8_t flags;

    };

    // Longer words are rare and simply not cached.
    static constexpr int kMaxLength = 255;
    static constexpr uint32_t kMaxEntries = 1u << 21;

    TokenWordCache();
    ~TokenWordCache();
    TokenWordCache(const TokenWordCache&) = delete;
    TokenWordCache& operator=(const TokenWordCache&) = delete;

    const Snapshot& snapshot() const { return m_snapshot; }
    void reset(const Snapshot& now) {
        clear();
        m_snapshot = now;
    }

    // The first eight characters as one word, zero-padded; words compare
    // on it before their full text.
    // Short words are gathered from loads of their own bytes (two that may
    // overlap, or single bytes), never through a partly written stack word,
    // which would stall the load that reads it back.
    static uint64_t prefixOf(const char* text, int length) {
        if (length >= 8) return load<uint64_t>(text);
        if (length >= 4) {
            uint64_t low = load<uint32_t>(text);
            uint64_t high = load<uint32_t>(text + length - 4);
            return low | (high << (8 * (length - 4)));
        }
        if (length <= 0) return 0;
        auto byte = [text](int i) { return static_cast<uint64_t>(static_cast<unsigned char>(text[i])); };
        return byte(0) | (byte(length >> 1) << (8 * (length >> 1))) | (byte(length - 1) << (8 * (length - 1)));
    }

    static uint32_t hashOf(uint64_t prefix, const char* text, int length) {
        uint64_t h = (prefix ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull;
        for (int i = 8; i < length; ++i) h = (h ^ static_cast<unsigned char>(text[i])) * 0x100000001B3ull;
        return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
    }

    bool find(Kind kind, const char* text, int length, uint64_t prefix, uint32_t hash, uint32_t* word) const {
        if (!m_pEntries) return false;
        for (uint32_t i = hash & m_nMask;; i = (i + 1) & m_nMask) {
            const Entry& e = m_pEntries[i];
            if (!e.kind) return false;
            if (e.hash == hash && e.prefix == prefix && e.kind == kind && e.length == length &&
                (length <= 8 || std::memcmp(m_pChars + e.offset, text + 8, static_cast<size_t>(length - 8)) == 0)) {
                *word = e.word;
                return true;
            }
        }
    }

    void put(Kind kind, const char* text, int length, uint64_t prefix, uint32_t hash, uint32_t word);
    void clear();

private:
    template <class T>
    static T load(const char* at) {
        T value;
        std::memcpy(&value, at, sizeof value);
        return value;
    }

    // Characters past the first eight live in one block of text.
    struct Entry {
        uint64_t prefix;
        uint32_t hash;
        uint32_t word;
        uint32_t offset;
        uint16_t length;
        uint8_t kind;  // 0: free
    };

    void grow();

    Snapshot m_snapshot;
    Entry* m_pEntries;
    uint32_t m_nMask;
    uint32_t m_nCount;
    char* m_pChars;
    uint32_t m_nCharsUsed;
    uint32_t m_nCharsCapacity;
};
