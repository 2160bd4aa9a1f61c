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
    // The vocabulary epoch covers every change of the two dictionaries and
    // every emptying of the dictionary's own ones (see KeywordDictionary).
    struct Snapshot {
        const void* keywords;
        const void* operators;
        uint32_t vocabularyEpoch;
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
        return length > 8 ? mix(prefix, length, text + 8, length - 8) : mix(prefix, length, nullptr, 0);
    }

    // Words met lately, one per slot of a small table that stays in the
    // nearest cache and is chosen by a word's first eight characters and
    // length: most words of a text are a few keywords, names and runs of
    // white space, answered here without hashing the whole word or looking
    // into the large table.
    bool findRecent(Kind kind, const char* text, int length, uint64_t prefix, uint32_t* word) const {
        if (length > kMaxLength) return false;
        const Recent& r = m_recent[recentSlot(kind, length, prefix)];
        if (r.prefix != prefix || r.lengthAndKind != lengthAndKind(kind, length)) return false;
        if (length > 8 && std::memcmp(m_pChars + r.offset, text + 8, static_cast<size_t>(length - 8)) != 0) return false;
        *word = r.word;
        return true;
    }

    bool find(Kind kind, const char* text, int length, uint64_t prefix, uint32_t hash, uint32_t* word) {
        if (!m_pEntries) return false;
        uint32_t tag = tagOf(kind, length, hash);
        for (uint32_t i = hash & m_nMask;; i = (i + 1) & m_nMask) {
            const Entry& e = m_pEntries[i];
            if (!e.tag) return false;
            if (e.tag == tag && e.prefix == prefix &&
                (length <= 8 || std::memcmp(m_pChars + m_pOffsets[i], text + 8, static_cast<size_t>(length - 8)) == 0)) {
                *word = e.word;
                remember(kind, length, prefix, e.word, m_pOffsets[i]);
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

    // Sixteen bytes a slot, so that more of the table stays in the caches:
    // the tag holds the length and kind whole and the hash's upper bits,
    // and no word is empty, so a free slot has tag 0. Characters past the
    // first eight live in one block of text, at an offset kept beside the
    // slots, which only long words read.
    struct Entry {
        uint64_t prefix;
        uint32_t tag;
        uint32_t word;
    };
    struct Recent {
        uint64_t prefix;
        uint32_t lengthAndKind;  // 0: free
        uint32_t word;
        uint32_t offset;  // of the characters past the first eight
    };
    static constexpr int kRecentSlots = 512;
    static uint32_t lengthAndKind(Kind kind, int length) { return (static_cast<uint32_t>(length) << 8) | kind; }
    static uint32_t recentSlot(Kind kind, int length, uint64_t prefix) {
        uint64_t key = prefix + (static_cast<uint64_t>(lengthAndKind(kind, length)) << 40);
        return static_cast<uint32_t>((key * 0x9E3779B97F4A7C15ull) >> 55);
    }
    void remember(Kind kind, int length, uint64_t prefix, uint32_t word, uint32_t offset) {
        m_recent[recentSlot(kind, length, prefix)] = Recent{prefix, lengthAndKind(kind, length), word, offset};
    }

    static uint32_t mix(uint64_t prefix, int length, const char* rest, int restLength) {
        uint64_t h = (prefix ^ static_cast<uint64_t>(length)) * 0x9E3779B97F4A7C15ull;
        for (int i = 0; i < restLength; ++i) h = (h ^ static_cast<unsigned char>(rest[i])) * 0x100000001B3ull;
        return static_cast<uint32_t>(h >> 32) ^ static_cast<uint32_t>(h);
    }
    // The hash of a stored word, for moving it to a larger table.
    uint32_t hashOfSlot(const Entry& e, uint32_t offset) const {
        int length = static_cast<int>(e.tag >> 24);
        return length > 8 ? mix(e.prefix, length, m_pChars + offset, length - 8) : mix(e.prefix, length, nullptr, 0);
    }
    static uint32_t tagOf(Kind kind, int length, uint32_t hash) {
        return (static_cast<uint32_t>(length) << 24) | (static_cast<uint32_t>(kind) << 22) | ((hash >> 10) & 0x3FFFFFu);
    }

    void grow();

    Snapshot m_snapshot;
    Recent m_recent[kRecentSlots];
    Entry* m_pEntries;
    uint32_t* m_pOffsets;
    uint32_t m_nMask;
    uint32_t m_nCount;
    char* m_pChars;
    uint32_t m_nCharsUsed;
    uint32_t m_nCharsCapacity;
};
