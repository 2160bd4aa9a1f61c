// Decoding tables are lists of entries of a kind, a bit count and a value
// or a sub-table. Kinds: 16 a literal byte (or a plain symbol of the
// code-length code), 15 end of block, 0-13 a base value with that many
// extra bits, 17-32 a link to a sub-table indexed by (kind - 16) more bits,
// 99 an invalid code. A first-level lookup resolves codes up to the table's
// first-level bits in one step.
#include "containers/MszipDecoder.h"

#include <algorithm>
#include <vector>

LARK_IMPLEMENT_CLASS(MszipDecoder, Decoder)

namespace {

const int kMaxBits = 15;
const uint8_t kLiteral = 16;
const uint8_t kEndOfBlock = 15;
const uint8_t kInvalid = 99;
// A literal and the link base share the value 16, so a link is recognised by a kind above 16. That
// works because a sub-table has at least one index bit.
const uint8_t kLinkBase = 16;

// The i-th 3-bit length read belongs to symbol kCodeLengthOrder[i]. With four lengths stored,
// symbols 16, 17, 18 and 0 get one and the other fifteen keep 0.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
const uint16_t kLengthBase[31] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27, 31,
                                  35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0,  0};
// The index is the symbol less 257: symbol 265 is entry 8, base 11 with one extra bit, for lengths
// 11 and 12. The last two entries belong to symbols 286 and 287, which the fixed code gives codes
// to but which have no meaning; their kind makes lookup fail.
const uint8_t kLengthExtra[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                  3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, kInvalid, kInvalid};
const uint16_t kDistanceBase[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

struct Entry {
    uint8_t kind = kInvalid;
    uint8_t bits = 0;
    uint16_t value = 0;  // symbol, base value, or first entry of a sub-table
};

enum BuildResult { built, incomplete, badData };

// What a symbol stands for: the first `simple` symbols are literals (or end
// of block at 256); the rest take a base and extra bits from the tables.
struct Alphabet {
    int simple;
    const uint16_t* base;
    const uint8_t* extra;
};

class HuffmanTable {
public:
    BuildResult build(const uint8_t* lengths, int count, const Alphabet& alphabet, int firstBits);
    const Entry* root() const { return m_entries.data(); }
    const Entry& at(size_t index) const { return m_entries[index]; }
    int firstBits() const { return m_nFirstBits; }
    bool empty() const { return m_entries.empty(); }

private:
    Entry leaf(int symbol, int bits, const Alphabet& alphabet) const;
    void placeShortCode(uint32_t reversed, int length, const Entry& entry);
    void placeLongCode(uint32_t reversed, int length, const Entry& entry);

    std::vector<Entry> m_entries;
    int m_nFirstBits = 0;
};

// Huffman codes are packed from their top bit down, while BitInput hands out the low bit first.
// The tables are therefore indexed by the code turned round: the 3-bit code 110 is found at 011.
uint32_t reverseBits(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i, code >>= 1) reversed = reversed << 1 | (code & 1);
    return reversed;
}

Entry HuffmanTable::leaf(int symbol, int bits, const Alphabet& alphabet) const {
    Entry entry;
    entry.bits = static_cast<uint8_t>(bits);
    if (symbol < alphabet.simple) {
        entry.kind = symbol == 256 ? kEndOfBlock : kLiteral;
        entry.value = static_cast<uint16_t>(symbol);
    } else {
        entry.kind = alphabet.extra[symbol - alphabet.simple];
        entry.value = alphabet.base[symbol - alphabet.simple];
    }
    return entry;
}

// The bits above a short code belong to whatever follows it, so the entry is repeated in each slot
// whose low `length` bits match. With 7 first-level bits, a 3-bit code reversed to 3 fills slots
// 3, 11, 19 and so on, 16 in all.
void HuffmanTable::placeShortCode(uint32_t reversed, int length, const Entry& entry) {
    for (uint32_t slot = reversed; slot < (1u << m_nFirstBits); slot += 1u << length) m_entries[slot] = entry;
}

// The first-level link must already be in place, as it gives the sub-table's start and index
// width. The entry stored here counts only the bits beyond the first level, because lookup drops
// the link's bits first: a 9-bit code under 7 first-level bits is stored with 2.
void HuffmanTable::placeLongCode(uint32_t reversed, int length, const Entry& entry) {
    const Entry& link = m_entries[reversed & ((1u << m_nFirstBits) - 1)];
    int subBits = link.kind - kLinkBase;
    int ownBits = length - m_nFirstBits;
    Entry sub = entry;
    sub.bits = static_cast<uint8_t>(ownBits);
    for (uint32_t slot = reversed >> m_nFirstBits; slot < (1u << subBits); slot += 1u << ownBits)
        m_entries[link.value + slot] = sub;
}

// Canonical Huffman codes from their lengths (RFC 1951, 3.2.2).
BuildResult HuffmanTable::build(const uint8_t* lengths, int count, const Alphabet& alphabet, int firstBits) {
    int perLength[kMaxBits + 1] = {0};
    for (int i = 0; i < count; ++i) ++perLength[lengths[i]];
    perLength[0] = 0;
    int shortest = 0, longest = 0, codes = 0;
    for (int bits = 1; bits <= kMaxBits; ++bits)
        if (perLength[bits]) {
            if (!shortest) shortest = bits;
            longest = bits;
            codes += perLength[bits];
        }
    m_entries.clear();
    // An alphabet without codes counts as built but leaves the table empty. A block without
    // distance codes is accepted this way, and lookup fails if it uses one after all.
    if (!codes) return built;
    // Codes still free at each length; a free code becomes two that are one bit longer. The fixed
    // literal code leaves 128 - 24 = 104 at 7 bits, 208 - 152 = 56 at 8 and 112 - 112 = 0 at 9, so
    // it is complete. Below zero, the lengths claim more codes than exist.
    int left = 1;
    for (int bits = 1; bits <= kMaxBits; ++bits) {
        left = (left << 1) - perLength[bits];
        if (left < 0) return badData;
    }
    // The requested width is fitted to the lengths in use: wider than the longest code would only
    // repeat entries, narrower than the shortest would resolve no code in the first step.
    m_nFirstBits = firstBits < shortest ? shortest : firstBits > longest ? longest : firstBits;
    m_entries.assign(size_t(1) << m_nFirstBits, Entry());

    uint32_t next[kMaxBits + 2] = {0};
    // The first code of each length. In the fixed literal code, 24 codes of 7 bits and 152 of 8
    // give next[8] = (0 + 24) * 2 = 48 and next[9] = (48 + 152) * 2 = 400.
    for (int bits = 1; bits <= kMaxBits; ++bits) next[bits + 1] = (next[bits] + perLength[bits]) << 1;
    // Sub-tables: the longest code behind each first-level slot sizes it.
    std::vector<uint8_t> deepest(size_t(1) << m_nFirstBits, 0);
    uint32_t code[kMaxBits + 2];
    // Handing out codes advances the counters, so both passes start from a fresh copy of `next`
    // and give a symbol the same code.
    std::copy(next, next + kMaxBits + 2, code);
    for (int symbol = 0; symbol < count; ++symbol) {
        int length = lengths[symbol];
        if (length <= m_nFirstBits) continue;
        uint32_t slot = reverseBits(code[length]++, length) & ((1u << m_nFirstBits) - 1);
        if (deepest[slot] < length) deepest[slot] = static_cast<uint8_t>(length);
    }
    for (size_t slot = 0; slot < deepest.size(); ++slot) {
        if (!deepest[slot]) continue;
        int subBits = deepest[slot] - m_nFirstBits;
        Entry link;
        link.kind = static_cast<uint8_t>(kLinkBase + subBits);
        link.bits = static_cast<uint8_t>(m_nFirstBits);
        link.value = static_cast<uint16_t>(m_entries.size());
        m_entries[slot] = link;
        // Growing the vector can move it, so the sub-tables are all added before placeLongCode
        // takes a reference into it. New entries are invalid until a code fills them.
        m_entries.resize(m_entries.size() + (size_t(1) << subBits));
    }
    std::copy(next, next + kMaxBits + 2, code);
    for (int symbol = 0; symbol < count; ++symbol) {
        int length = lengths[symbol];
        if (!length) continue;
        uint32_t reversed = reverseBits(code[length]++, length);
        Entry entry = leaf(symbol, length, alphabet);
        if (length <= m_nFirstBits)
            placeShortCode(reversed, length, entry);
        else
            placeLongCode(reversed, length, entry);
    }
    // A lone one-bit code leaves the other bit value unused yet counts as built, since DEFLATE
    // writes a single distance code that way. Other gaps are reported as incomplete, but the table
    // can still be used: unfilled slots stay invalid.
    bool singleCode = codes == 1 && longest == 1;
    return left > 0 && !singleCode ? incomplete : built;
}

// The bit reader: least significant bit first, bounded by the block.
class BitInput {
public:
    BitInput(const uint8_t* data, int length, int start) : m_pData(data), m_nLength(length), m_nPos(start) {}

    // Ensures `count` bits are buffered; false when the block is used up.
    bool need(int count) {
        while (m_nBits < count) {
            if (m_nPos >= m_nLength) return false;
            // New bytes go above the bits still held. Callers ask for at most 16 bits, so a byte
            // is added to at most 15 and the 32-bit buffer never holds more than 23.
            m_nBuffer |= uint32_t(m_pData[m_nPos++]) << m_nBits;
            m_nBits += 8;
        }
        return true;
    }
    // Buffers up to `count` bits where the block still has them.
    void fill(int count) { need(count); }
    bool take(int count, uint32_t* out) {
        if (!need(count)) return false;
        *out = m_nBuffer & ((1u << count) - 1);
        drop(count);
        return true;
    }
    uint32_t peek() const { return m_nBuffer; }
    int buffered() const { return m_nBits; }
    void drop(int count) {
        m_nBuffer = count >= 32 ? 0 : m_nBuffer >> count;
        m_nBits -= count;
    }
    void alignToByte() { drop(m_nBits & 7); }
    int consumed() const { return m_nPos; }

private:
    const uint8_t* m_pData;
    int m_nLength;
    int m_nPos;
    uint32_t m_nBuffer = 0;
    int m_nBits = 0;
};

class BlockInflater {
public:
    BlockInflater(const uint8_t* block, int length, uint8_t* window) : m_in(block, length, 2), m_pWindow(window) {}
    bool run();
    int consumed() const { return m_in.consumed(); }

private:
    bool storedBlock();
    bool fixedBlock();
    bool dynamicBlock();
    bool readCodeLengths(uint8_t* lengths, int count);
    bool decodeCodes(const HuffmanTable& literals, const HuffmanTable& distances);
    bool lookup(const HuffmanTable& table, Entry* out);
    bool put(uint8_t byte);
    bool copy(uint32_t length, uint32_t distance);

    BitInput m_in;
    uint8_t* m_pWindow;
    uint32_t m_nOut = 0;
};

bool BlockInflater::run() {
    for (;;) {
        uint32_t final, type;
        if (!m_in.take(1, &final) || !m_in.take(2, &type)) return false;
        bool ok = type == 0 ? storedBlock() : type == 1 ? fixedBlock() : type == 2 ? dynamicBlock() : false;
        if (!ok) return false;
        if (final) return true;
    }
}

bool BlockInflater::storedBlock() {
    // Only the rest of the current byte is dropped. Whole bytes that lookup fetched ahead stay
    // buffered and are the first that take hands back.
    m_in.alignToByte();
    uint32_t length, check;
    if (!m_in.take(16, &length) || !m_in.take(16, &check) || length != (~check & 0xFFFF)) return false;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t byte;
        if (!m_in.take(8, &byte) || !put(static_cast<uint8_t>(byte))) return false;
    }
    return true;
}

const Alphabet kLiteralAlphabet = {257, kLengthBase, kLengthExtra};
const Alphabet kDistanceAlphabet = {0, kDistanceBase, kDistanceExtra};
const Alphabet kCodeLengthAlphabet = {19, nullptr, nullptr};

bool BlockInflater::fixedBlock() {
    uint8_t lengths[288];
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
    HuffmanTable literals, distances;
    if (literals.build(lengths, 288, kLiteralAlphabet, 7) != built) return false;
    for (int i = 0; i < 30; ++i) lengths[i] = 5;
    // Thirty codes of five bits leave two of the 32 unused, so this build answers incomplete,
    // which is accepted here.
    if (distances.build(lengths, 30, kDistanceAlphabet, 5) == badData) return false;
    return decodeCodes(literals, distances);
}

bool BlockInflater::dynamicBlock() {
    uint32_t literalCount, distanceCount, lengthCodeCount;
    if (!m_in.take(5, &literalCount) || !m_in.take(5, &distanceCount) || !m_in.take(4, &lengthCodeCount))
        return false;
    literalCount += 257;
    distanceCount += 1;
    lengthCodeCount += 4;
    // The limits keep the run of lengths at 286 + 30 = 316 or less, within the array below.
    if (literalCount > 286 || distanceCount > 30) return false;
    uint8_t lengths[320] = {0};
    for (uint32_t i = 0; i < lengthCodeCount; ++i) {
        uint32_t length;
        if (!m_in.take(3, &length)) return false;
        lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    HuffmanTable lengthCodes;
    if (lengthCodes.build(lengths, 19, kCodeLengthAlphabet, 7) != built || lengthCodes.empty()) return false;
    std::fill(lengths, lengths + 320, 0);
    // Reads the literal/length and distance lengths as one run.
    int total = static_cast<int>(literalCount + distanceCount);
    int previous = 0;
    for (int i = 0; i < total;) {
        Entry entry;
        if (!lookup(lengthCodes, &entry)) return false;
        uint32_t symbol = entry.value, repeat, extra;
        uint8_t value;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(previous = symbol);
            continue;
        }
        // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros and 18
        // writes 11 to 138. The last two also reset `previous`, so a 16 after them repeats zero.
        if (symbol == 16) {
            if (!m_in.take(2, &extra)) return false;
            repeat = 3 + extra, value = static_cast<uint8_t>(previous);
        } else if (symbol == 17) {
            if (!m_in.take(3, &extra)) return false;
            repeat = 3 + extra, value = 0, previous = 0;
        } else {
            if (!m_in.take(7, &extra)) return false;
            repeat = 11 + extra, value = 0, previous = 0;
        }
        // A repeat may run on from the literal lengths into the distance lengths, but not past the
        // end of both.
        if (i + static_cast<int>(repeat) > total) return false;
        while (repeat--) lengths[i++] = value;
    }
    HuffmanTable literals, distances;
    if (literals.build(lengths, static_cast<int>(literalCount), kLiteralAlphabet, 9) != built) return false;
    if (distances.build(lengths + literalCount, static_cast<int>(distanceCount), kDistanceAlphabet, 6) == badData)
        return false;
    return decodeCodes(literals, distances);
}

// Follows at most one sub-table link; a code longer than the bits left in
// the block is bad data.
bool BlockInflater::lookup(const HuffmanTable& table, Entry* out) {
    if (table.empty()) return false;
    // Near the block's end fewer than 15 bits may arrive, and peek then shows zeros above them. A
    // match can rest on those zeros, which is why an entry's bit count is compared with buffered()
    // before it is dropped.
    m_in.fill(kMaxBits);
    uint32_t bits = m_in.peek();
    const Entry* entry = &table.at(bits & ((1u << table.firstBits()) - 1));
    if (entry->kind > kLinkBase && entry->kind != kInvalid) {
        int subBits = entry->kind - kLinkBase;
        if (entry->bits > m_in.buffered()) return false;
        m_in.drop(entry->bits);
        bits = m_in.peek();
        entry = &table.at(entry->value + (bits & ((1u << subBits) - 1)));
    }
    if (entry->kind == kInvalid || entry->bits > m_in.buffered()) return false;
    m_in.drop(entry->bits);
    *out = *entry;
    return true;
}

bool BlockInflater::put(uint8_t byte) {
    if (m_nOut >= static_cast<uint32_t>(MszipDecoder::kWindowSize)) return false;
    m_pWindow[m_nOut++] = byte;
    return true;
}

// Bytes are copied one at a time so that an overlapping copy repeats its
// pattern; a source before the block's start wraps round to the previous
// block's output at the end of the window.
bool BlockInflater::copy(uint32_t length, uint32_t distance) {
    const uint32_t mask = MszipDecoder::kWindowSize - 1;
    // The unsigned difference wraps and the mask, for a power-of-two window, brings it back into
    // range: at output position 10 a distance of 20 gives 32758, ten bytes before the window's
    // end.
    uint32_t from = (m_nOut - distance) & mask;
    while (length--) {
        if (!put(m_pWindow[from])) return false;
        from = (from + 1) & mask;
    }
    return true;
}

bool BlockInflater::decodeCodes(const HuffmanTable& literals, const HuffmanTable& distances) {
    for (;;) {
        Entry entry;
        if (!lookup(literals, &entry)) return false;
        if (entry.kind == kLiteral) {
            if (!put(static_cast<uint8_t>(entry.value))) return false;
            continue;
        }
        if (entry.kind == kEndOfBlock) return true;
        uint32_t extra = 0;
        if (entry.kind && !m_in.take(entry.kind, &extra)) return false;
        // The length is settled before `entry` is reused for the distance. The stream's order is
        // length code, its extra bits, distance code, its extra bits.
        uint32_t length = entry.value + extra;
        if (!lookup(distances, &entry) || entry.kind > 13) return false;
        extra = 0;
        if (entry.kind && !m_in.take(entry.kind, &extra)) return false;
        if (!copy(length, entry.value + extra)) return false;
    }
}

}  // namespace

// The window must have room for kWindowSize bytes. Output is written as it is decoded, so after -1
// the window may already be partly overwritten.
int MszipDecoder::decompressBlock(const uint8_t* block, int blockLength, uint8_t* window) {
    if (!block || !window || blockLength < 2) return -1;
    BlockInflater inflater(block, blockLength, window);
    return inflater.run() ? inflater.consumed() : -1;
}
