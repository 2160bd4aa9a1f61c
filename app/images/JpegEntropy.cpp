#include "images/JpegEntropy.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "lang/Throwable.h"

namespace {

const char kCorruptRange[] = "Image data corrupt(0000).";
const char kCorruptCode[] = "Image data corrupt(0002).";
const char kNoTable[] = "Required huffman table not found.";
const char kBadApproximation[] = "Invalid bit position approximation values";
const char kBadSpectral[] = "Invalid value for spectral selection in a progressive JPEG scan";

[[noreturn]] void fail(const char* message) { throw new Throwable(String(message)); }

// A value as the 16-bit coefficient it is stored in.
inline int16_t asCoefficient(int32_t v) { return int16_t(uint16_t(uint32_t(v))); }
inline int16_t shifted(int32_t v, int al) { return int16_t(uint16_t(uint32_t(v) << al)); }

}  // namespace

// ------------------------------------------------------------------ table

JpegHuffmanTable::JpegHuffmanTable() : minCode(), maxCode(), lookLength(), lookSymbol(), wideCode(), wideValue() {
    for (int32_t& m : maxCode) m = -1;
}

void JpegHuffmanTable::load(const uint8_t counts[16], const uint8_t* symbols, size_t available) {
    size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        std::vector<int32_t>& list = symbolsByLength[i];
        list.clear();
        for (int n = 0; n < counts[i] && at < available; ++n) list.push_back(symbols[at++]);
    }
}

void JpegHuffmanTable::buildLookup() {
    std::memset(lookLength, 0, sizeof lookLength);
    std::memset(lookSymbol, 0, sizeof lookSymbol);
    uint32_t code = 0;
    for (int length = 1; length <= 8; ++length, code <<= 1) {
        for (int32_t symbol : symbolsByLength[length - 1]) {
            uint32_t first = code << (8 - length), last = (code + 1) << (8 - length);
            for (uint32_t e = first; e < last && e < 256; ++e) lookLength[e] = length, lookSymbol[e] = symbol;
            ++code;
        }
    }
    code = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1) {
        uint32_t n = uint32_t(symbolsByLength[length - 1].size());
        if (n == 0) {
            maxCode[length - 1] = -1;
            continue;
        }
        // Codes past 16 bits cannot be read: such counts are no prefix code.
        if (code > 0xFFFF) code = 0x10000;
        minCode[length - 1] = int32_t(code);
        maxCode[length - 1] = int32_t(code + n - 1);
        code += n;
    }
}

// Each ten-bit prefix is decoded as the 8-bit look-ahead and then the walk
// over the code lengths decode it, so that both ways give the same symbol,
// length or error for every table, prefix codes or not.
void JpegHuffmanTable::buildWideLookup(bool dc) {
    for (int v = 0; v < (1 << kWideBits); ++v) {
        int look = v >> (kWideBits - 8);
        int32_t symbol = lookSymbol[look], length = lookLength[look];
        int32_t code = look;
        for (int l = 9; length == kLongerCode && l <= kWideBits; ++l) {
            code = code * 2 + ((v >> (kWideBits - l)) & 1);
            if (maxCode[l - 1] < 0 || code > maxCode[l - 1]) continue;
            int32_t index = code - minCode[l - 1];
            const std::vector<int32_t>& list = symbolsByLength[l - 1];
            if (index < 0 || size_t(index) >= list.size()) {
                length = kNoCode;
                break;
            }
            symbol = list[size_t(index)], length = l;
        }
        if (length == kLongerCode) symbol = 0;
        wideCode[v] = uint16_t(symbol << 8 | length);
        wideValue[v] = 0;
        if (length < 1 || length > kWideBits) continue;
        int run = symbol >> 4, size = symbol & 15;
        if (dc) {
            if (symbol > 15) continue;
            run = 0;
        } else if (size == 0) {
            continue;
        }
        if (length + size > kWideBits) continue;
        int bits = (v >> (kWideBits - length - size)) & ((1 << size) - 1);
        wideValue[v] = JpegHuffmanDecoder::extend(bits, size) * 256 + run * 16 + length + size;
    }
}

// ------------------------------------------------------------ frame, scan

void JpegFrameInfo::computeMaxSampling() {
    maxH = maxV = 1;
    for (const JpegFrameComponent& c : components) {
        if (c.h > maxH) maxH = c.h;
        if (c.v > maxV) maxV = c.v;
    }
}

int JpegFrameInfo::indexOfId(uint8_t id) const {
    for (size_t i = 0; i < components.size(); ++i)
        if (components[i].id == id) return int(i);
    return -1;
}

// ------------------------------------------------------------ bit reader

JpegHuffmanDecoder::JpegHuffmanDecoder()
    : m_dcPred(), m_tables(nullptr), m_data(nullptr), m_size(0), m_pos(0), m_buffer(0), m_bitsLeft(0),
      m_padBits(0), m_stopped(false), m_atMarker(false), m_padConsumed(0) {}

void JpegHuffmanDecoder::setInput(const uint8_t* data, size_t size, JpegHuffmanTable* tables) {
    m_data = data;
    m_size = data ? size : 0;
    m_pos = 0;
    m_buffer = 0;
    m_bitsLeft = m_padBits = 0;
    m_stopped = m_atMarker = false;
    setTables(tables);
}

void JpegHuffmanDecoder::setTables(JpegHuffmanTable* tables) {
    m_tables = tables;
    for (int i = 0; i < 8; ++i) {
        m_tables[i].buildLookup();
        m_tables[i].buildWideLookup(i < 4);
    }
}

// Loads whole bytes while they fit; at a marker or the end, zero bits make
// up what is asked for.
void JpegHuffmanDecoder::refill(int n) {
    if (!m_stopped && refillWords()) return;
    while (m_bitsLeft <= 56 && !m_stopped) {
        if (m_pos >= m_size) {
            m_stopped = true;
            break;
        }
        uint8_t b = m_data[m_pos];
        if (b == 0xFF) {
            if (m_pos + 1 >= m_size || m_data[m_pos + 1] != 0) {
                m_stopped = m_atMarker = true;
                break;
            }
            m_pos += 2;
        } else {
            m_pos += 1;
        }
        m_buffer = (m_buffer << 8) | b;
        m_bitsLeft += 8;
    }
    while (m_bitsLeft < n) {
        m_buffer <<= 8;
        m_bitsLeft += 8;
        m_padBits += 8;
    }
}

// The bytes of the loop below in one step while the next eight bytes hold
// no 0xFF (neither stuffing nor a marker); false to leave them to it.
bool JpegHuffmanDecoder::refillWords() {
    if (m_size - m_pos < 8) return false;
    uint64_t word;
    std::memcpy(&word, m_data + m_pos, 8);
    uint64_t inverted = ~word;
    if ((inverted - 0x0101010101010101ull) & ~inverted & 0x8080808080808080ull) return false;
    word = __builtin_bswap64(word);
    int count = (64 - m_bitsLeft) >> 3;
    if (count == 8) m_buffer = word;
    else if (count > 0) m_buffer = (m_buffer << (8 * count)) | (word >> (64 - 8 * count));
    m_bitsLeft += 8 * count;
    m_pos += size_t(count);
    return true;
}

// Padding read at a marker is zero bits; at the plain end of the bytes the
// data is cut short.
void JpegHuffmanDecoder::padConsumed() {
    m_padConsumed += uint64_t(m_padBits - m_bitsLeft);
    m_padBits = m_bitsLeft;
    if (!m_atMarker) throw new Throwable(String("Unexpected end of file"));
}

size_t JpegHuffmanDecoder::position() const {
    size_t unread = size_t(m_bitsLeft - m_padBits) / 8;
    return unread > m_pos ? 0 : m_pos - unread;
}

int JpegHuffmanDecoder::decodeLongSymbol(const JpegHuffmanTable& table, int look) {
    consume(8);
    int32_t code = look;
    for (int length = 9; length <= 16; ++length) {
        code = code * 2 + getBit();
        if (table.maxCode[length - 1] >= 0 && code <= table.maxCode[length - 1]) {
            int32_t index = code - table.minCode[length - 1];
            const std::vector<int32_t>& list = table.symbolsByLength[length - 1];
            if (index < 0 || size_t(index) >= list.size()) break;
            return list[size_t(index)];
        }
    }
    fail(kCorruptCode);
}

// Past the ten bits, bit by bit as decodeLongSymbol goes on.
int JpegHuffmanDecoder::decodeWideLongSymbol(const JpegHuffmanTable& table, int look, int length) {
    if (length == JpegHuffmanTable::kNoCode) fail(kCorruptCode);
    m_bitsLeft -= JpegHuffmanTable::kWideBits;
    int32_t code = look;
    for (int l = JpegHuffmanTable::kWideBits + 1; l <= 16; ++l) {
        code = code * 2 + takeBits(1);
        if (table.maxCode[l - 1] < 0 || code > table.maxCode[l - 1]) continue;
        int32_t index = code - table.minCode[l - 1];
        const std::vector<int32_t>& list = table.symbolsByLength[l - 1];
        if (index < 0 || size_t(index) >= list.size()) break;
        return list[size_t(index)];
    }
    fail(kCorruptCode);
}

void JpegHuffmanDecoder::restart() {
    m_buffer = 0;
    m_bitsLeft = m_padBits = 0;
    if (m_pos >= m_size || m_data[m_pos] != 0xFF) fail("Restart marker expected");
    if (m_pos + 1 >= m_size || m_data[m_pos + 1] < 0xD0 || m_data[m_pos + 1] > 0xD7) fail("Restart marker expected");
    m_pos += 2;
    m_stopped = m_atMarker = false;
    for (int32_t& p : m_dcPred) p = 0;
}

int32_t JpegHuffmanDecoder::nextDcValue(const JpegHuffmanTable& table, int ci) {
    int s = decodeSymbol(table);
    if (s > 15) fail(kCorruptRange);
    int32_t& prediction = m_dcPred[ci & 3];
    prediction = asCoefficient(prediction + extend(getBits(s), s));
    return prediction;
}

// ------------------------------------------------------------- sequential

void JpegHuffmanDecoder::decodeBlock(int16_t* block, int ci, int dcId, int acId) {
    const JpegHuffmanTable* dc = dcTable(dcId);
    const JpegHuffmanTable* ac = acTable(acId);
    if (!dc || !ac) fail(kNoTable);
    if (!block) throw new NullPointerException(String("Huffman decoder: output buffer has not been initialized"));
    std::memset(block, 0, 64 * sizeof(int16_t));
    if (!decodeDcWhole(*dc, ci, block)) block[0] = int16_t(nextDcValue(*dc, ci));
    int k = 1;
    if (decodeAcWhole(*ac, block, k)) {
        if (k > 64) fail(kCorruptRange);
        return;
    }
    while (k < 64) {
        int rs = decodeSymbol(*ac);
        int r = rs >> 4, s = rs & 15;
        if (s == 0) {
            if (r == 15) {
                k += 16;
                continue;
            }
            if (r == 0) break;
            fail("Image data corrupt: invalid rrrr value for ssss=0.");
        }
        k += r;
        if (k > 63) fail(kCorruptRange);
        block[k] = int16_t(extend(getBits(s), s));
        ++k;
    }
    if (k > 64) fail(kCorruptRange);
}

// The buffer is topped up before each code and each value at the same
// points as decodeSymbol and getBits do it (the walk's MCU offsets follow
// from what the buffer holds). Once padding is in the buffer (the data has
// ended) the bit-by-bit way above takes over, so that reading past the
// data fails where it always did.
bool JpegHuffmanDecoder::decodeDcWhole(const JpegHuffmanTable& dc, int ci, int16_t* block) {
    need(16);
    if (m_padBits) return false;
    int32_t entry = dc.wideValue[peek(JpegHuffmanTable::kWideBits)];
    int32_t difference;
    if (entry) {
        m_bitsLeft -= entry & 15;
        difference = entry >> 8;
    } else {
        int s = decodeWholeSymbol(dc);
        if (s > 15) fail(kCorruptRange);
        difference = extend(getBits(s), s);
    }
    int32_t& prediction = m_dcPred[ci & 3];
    prediction = asCoefficient(prediction + difference);
    block[0] = int16_t(prediction);
    return true;
}

// True once the block is done; false with k at the next term when the data
// ends inside it.
bool JpegHuffmanDecoder::decodeAcWhole(const JpegHuffmanTable& ac, int16_t* block, int& k) {
    while (k < 64) {
        need(16);
        if (m_padBits) return false;
        int look = peek(JpegHuffmanTable::kWideBits);
        int32_t entry = ac.wideValue[look];
        if (entry) {
            k += (entry >> 4) & 15;
            if (k > 63) fail(kCorruptRange);
            m_bitsLeft -= entry & 15;
            block[k++] = int16_t(entry >> 8);
            continue;
        }
        int rs = decodeWholeSymbol(ac);
        int r = rs >> 4, s = rs & 15;
        if (s == 0) {
            if (r == 15) {
                k += 16;
                continue;
            }
            if (r == 0) return true;
            fail("Image data corrupt: invalid rrrr value for ssss=0.");
        }
        k += r;
        if (k > 63) fail(kCorruptRange);
        block[k++] = int16_t(extend(getBits(s), s));
    }
    return true;
}

// ------------------------------------------------------------ progressive

namespace {

void checkApproximation(int al) {
    if (al < 0 || al > 13) throw new IllegalArgumentException(String(kBadApproximation));
}

void checkSpectral(int ss, int se) {
    if (ss < 1 || ss > se || se > 63) throw new IllegalArgumentException(String(kBadSpectral));
}

}  // namespace

JpegDcFirstDecoder::JpegDcFirstDecoder(int al) : m_al(al) {
    if (al < 0 || al > 13) throw new IllegalArgumentException(String("Invalid approximation point transform"));
}

// Only the DC value is set: the store keeps what other scans brought.
void JpegDcFirstDecoder::decodeBlock(int16_t* block, int ci, int dcId, int) {
    const JpegHuffmanTable* dc = dcTable(dcId);
    if (!dc) fail(kNoTable);
    block[0] = shifted(nextDcValue(*dc, ci), m_al);
}

JpegDcRefineDecoder::JpegDcRefineDecoder(int al, int ah) : m_al(al) {
    checkApproximation(al);
    if (al != ah - 1) fail(kBadApproximation);
}

void JpegDcRefineDecoder::decodeBlock(int16_t* block, int, int, int) {
    if (getBit()) block[0] = int16_t(block[0] | (1 << m_al));
}


JpegAcFirstDecoder::JpegAcFirstDecoder(int ss, int se, int al) : m_al(al), m_ss(ss), m_se(se), m_eobRun(0) {
    checkApproximation(al);
    checkSpectral(ss, se);
}

void JpegAcFirstDecoder::restart() {
    JpegHuffmanDecoder::restart();
    m_eobRun = 0;
}

void JpegAcFirstDecoder::decodeBlock(int16_t* block, int, int, int acId) {
    if (m_eobRun > 0) {
        --m_eobRun;
        return;
    }
    const JpegHuffmanTable* ac = acTable(acId);
    if (!ac) fail(kNoTable);
    for (int k = m_ss; k <= m_se; ++k) {
        int rs = decodeSymbol(*ac);
        int r = rs >> 4, s = rs & 15;
        if (s) {
            k += r;
            if (k > m_se) fail(kCorruptRange);
            block[k] = shifted(extend(getBits(s), s), m_al);
        } else if (r == 15) {
            k += 15;
        } else {
            m_eobRun = (1 << r) + getBits(r) - 1;
            return;
        }
    }
}

JpegAcRefineDecoder::JpegAcRefineDecoder(int ss, int se, int al, int ah)
    : m_al(al), m_ss(ss), m_se(se), m_eobRun(0) {
    checkApproximation(al);
    if (al != ah - 1) fail("Non continuos bit position approximation values");
    checkSpectral(ss, se);
}

void JpegAcRefineDecoder::restart() {
    JpegHuffmanDecoder::restart();
    m_eobRun = 0;
}

// A correction bit for a coefficient that already has a value.
void JpegAcRefineDecoder::refineNonZero(int16_t& q, int16_t p1, int16_t m1) {
    if (getBit() && (q & p1) == 0) q = int16_t(q + (q >= 0 ? p1 : m1));
}

// Symbols of the band until an end-of-band run starts. A run counts the
// zero coefficients it passes; coefficients with a value on the way take a
// correction bit each. New coefficients are listed in added.
void JpegAcRefineDecoder::decodeBand(int16_t* block, const JpegHuffmanTable& ac, int& k, int* added, int& addedCount) {
    int16_t p1 = int16_t(1 << m_al), m1 = int16_t(-(1 << m_al));
    for (; k <= m_se; ++k) {
        int rs = decodeSymbol(ac);
        int r = rs >> 4, s = rs & 15;
        int16_t value = 0;
        if (s) {
            if (s != 1) fail("Size of AC new coef for later stages of succesive approx. should always be 1");
            value = getBit() ? p1 : m1;
        } else if (r != 15) {
            m_eobRun = (1 << r) + getBits(r);
            return;
        }
        do {
            int16_t& q = block[k];
            if (q != 0) {
                refineNonZero(q, p1, m1);
            } else if (--r < 0) {
                break;
            }
            ++k;
        } while (k <= m_se);
        if (value) {
            if (k > m_se) fail(kCorruptRange);
            block[k] = value;
            added[addedCount++] = k;
        }
    }
}

void JpegAcRefineDecoder::decodeBlock(int16_t* block, int, int, int acId) {
    const JpegHuffmanTable* ac = acTable(acId);
    if (!ac) fail(kNoTable);
    int16_t p1 = int16_t(1 << m_al), m1 = int16_t(-(1 << m_al));
    int added[64];
    int addedCount = 0;
    int k = m_ss;
    try {
        if (m_eobRun == 0) decodeBand(block, *ac, k, added, addedCount);
        if (m_eobRun > 0) {
            // Inside a run only coefficients with a value take a bit.
            for (; k <= m_se; ++k)
                if (block[k] != 0) refineNonZero(block[k], p1, m1);
            --m_eobRun;
        }
    } catch (Throwable*) {
        for (int i = 0; i < addedCount; ++i) block[added[i]] = 0;
        throw;
    }
}

// ---------------------------------------------------------- coefficients

JpegCoefficients::JpegCoefficients(const JpegFrameInfo& frame) {
    int mcusWide = (frame.width - 1) / (8 * frame.maxH) + 1, mcusHigh = (frame.height - 1) / (8 * frame.maxV) + 1;
    for (const JpegFrameComponent& c : frame.components) {
        m_wide.push_back(mcusWide * c.h);
        m_high.push_back(mcusHigh * c.v);
    }
    m_planes.resize(frame.components.size());
}

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

}  // namespace

// A plane of a large picture is tens of megabytes written at once. One of
// 2 MB or more starts on a huge page and asks for huge pages before its
// first write, which spares a page fault (and a cleared page) for every
// 4 KB of it; smaller planes come from the heap as they are.
void JpegCoefficients::FreePlane::operator()(int16_t* data) const { std::free(data); }

int16_t* JpegCoefficients::block(int c, int bx, int by) {
    std::unique_ptr<int16_t[], FreePlane>& plane = m_planes[size_t(c)];
    if (!plane) {
        size_t bytes = size_t(m_wide[size_t(c)]) * size_t(m_high[size_t(c)]) * 64 * sizeof(int16_t);
        bool huge = bytes >= kHugePage;
        size_t rounded = huge ? (bytes + kHugePage - 1) & ~(kHugePage - 1) : bytes;
        void* data = huge ? std::aligned_alloc(kHugePage, rounded) : std::malloc(bytes);
        if (!data) throw std::bad_alloc();
        if (huge) ::madvise(data, rounded, MADV_HUGEPAGE);
        std::memset(data, 0, bytes);
        plane.reset(static_cast<int16_t*>(data));
    }
    return &plane[(size_t(by) * size_t(m_wide[size_t(c)]) + size_t(bx)) * 64];
}

// ---------------------------------------------------------------- decoder

JpegDecoder::JpegDecoder()
    : m_mcusPerRow(0), m_mcuRows(0), m_restartInterval(0), m_mcuCounter(0), m_componentCount(0), m_mcuWidth(8),
      m_mcuHeight(8), m_mcuIndex(0), m_stalledMcus(0) {}

namespace {

// Sampling factors of 1 to 4, at most 4 components in a scan, each a
// component of the frame: anything else cannot be laid out.
void checkScanLayout(const JpegScanInfo& scan, std::vector<int>& frameIndex) {
    const JpegFrameInfo& frame = scan.frame;
    if (!frame.isPresent()) fail(kCorruptRange);
    for (const JpegFrameComponent& c : frame.components)
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) fail(kCorruptRange);
    if (scan.componentCount < 1 || scan.componentCount > 4 || size_t(scan.componentCount) != scan.components.size())
        fail(kCorruptRange);
    frameIndex.clear();
    for (const JpegScanComponent& s : scan.components) {
        int index = frame.indexOfId(s.id);
        if (index < 0) fail(kCorruptRange);
        frameIndex.push_back(index);
    }
}

}  // namespace

void JpegDecoder::init(const JpegScanInfo& scan, const uint8_t* data, size_t size, JpegHuffmanTable* tables,
                       JpegQuantTables* quantTables, int restartInterval) {
    m_restartInterval = restartInterval;
    m_scanInfo = scan;
    m_componentCount = scan.componentCount;
    m_mcuCounter = m_mcuIndex = m_stalledMcus = 0;
    chooseBlockDecoder();
    checkScanLayout(m_scanInfo, m_frameIndex);
    m_pEntropy->setInput(data, size, tables);
    m_pDequantizer = quantTables ? makeObject<JpegDequantizer>(quantTables) : SmartObject<JpegDequantizer>();
    computeGeometry();
    size_t pixels = size_t(m_mcuWidth) * size_t(m_mcuHeight);
    m_coefficients.assign(pixels * size_t(m_componentCount), 0);
    if (m_pDequantizer) m_samples.assign(pixels * size_t(m_componentCount), 0);
}

void JpegDecoder::chooseBlockDecoder() {
    const JpegScanInfo& s = m_scanInfo;
    if (s.ss == 0 && s.se != 0) {
        if (s.se != 63 || s.al != 0 || s.ah != 0)
            fail("Invalid JPEG Scan: Full resolution required for a non-progressive scan");
        m_pEntropy = makeObject<JpegHuffmanDecoder>();
    } else if (s.ss == 0) {
        if (s.ah == 0) m_pEntropy = makeObject<JpegDcFirstDecoder>(s.al).get();
        else m_pEntropy = makeObject<JpegDcRefineDecoder>(s.al, s.ah).get();
    } else {
        if (m_componentCount != 1) fail("Invalid JPEG Scan: AC progressive scans can contain only one component");
        if (s.ah == 0) m_pEntropy = makeObject<JpegAcFirstDecoder>(s.ss, s.se, s.al).get();
        else m_pEntropy = makeObject<JpegAcRefineDecoder>(s.ss, s.se, s.al, s.ah).get();
    }
}

void JpegDecoder::computeGeometry() {
    const JpegFrameInfo& frame = m_scanInfo.frame;
    m_mcuWidth = 8 * frame.maxH;
    m_mcuHeight = 8 * frame.maxV;
    if (m_componentCount > 1) {
        m_mcusPerRow = (frame.width - 1) / m_mcuWidth + 1;
        m_mcuRows = (frame.height - 1) / m_mcuHeight + 1;
        return;
    }
    // One component: its own samples, rounded up to whole blocks.
    const JpegFrameComponent& c = frame.components[size_t(m_frameIndex[0])];
    int width = (frame.width * c.h + frame.maxH - 1) / frame.maxH;
    int height = (frame.height * c.v + frame.maxV - 1) / frame.maxV;
    m_mcusPerRow = (width - 1) / 8 + 1;
    m_mcuRows = (height - 1) / 8 + 1;
}

void JpegDecoder::checkRestart() {
    if (m_restartInterval == 0) return;
    if (m_mcuCounter == m_restartInterval) {
        m_pEntropy->restart();
        m_mcuCounter = 1;
    } else {
        ++m_mcuCounter;
    }
}

// Calls visit(scan component, frame component, block, n) for each block of
// the next MCU, n counting the MCU's blocks.
template <class Visit>
void JpegDecoder::forEachBlock(Visit visit) {
    int mx = m_mcuIndex % m_mcusPerRow, my = m_mcuIndex / m_mcusPerRow;
    int n = 0;
    for (int ci = 0; ci < m_componentCount; ++ci) {
        int f = m_frameIndex[size_t(ci)];
        const JpegFrameComponent& c = m_scanInfo.frame.components[size_t(f)];
        int h = m_componentCount > 1 ? c.h : 1, v = m_componentCount > 1 ? c.v : 1;
        for (int by = 0; by < v; ++by)
            for (int bx = 0; bx < h; ++bx, ++n) {
                int16_t* block = m_pStore ? m_pStore->block(f, mx * h + bx, my * v + by) : &m_coefficients[size_t(n) * 64];
                visit(ci, f, block, n);
            }
    }
}

void JpegDecoder::decodeMcuEntropy() {
    checkRestart();
    uint64_t padding = m_pEntropy->paddingConsumed();
    if (!m_pStore && !m_scanInfo.isSequential()) std::memset(m_coefficients.data(), 0, m_coefficients.size() * 2);
    forEachBlock([&](int ci, int, int16_t* block, int) {
        const JpegScanComponent& s = m_scanInfo.components[size_t(ci)];
        m_pEntropy->decodeBlock(block, ci, s.dcId, s.acId);
    });
    m_stalledMcus = m_pEntropy->paddingConsumed() != padding ? m_stalledMcus + 1 : 0;
    ++m_mcuIndex;
}

// The samples of block n of a scan component go to plane ci at the block's
// place: V rows of H blocks, 8 x 8 samples each, row-major per block.
void JpegDecoder::decodeMcu() {
    checkRestart();
    if (!m_pStore && !m_scanInfo.isSequential()) std::memset(m_coefficients.data(), 0, m_coefficients.size() * 2);
    size_t plane = size_t(m_mcuWidth) * size_t(m_mcuHeight);
    int previous = -1, inPlane = 0;
    forEachBlock([&](int ci, int f, int16_t* block, int) {
        const JpegScanComponent& s = m_scanInfo.components[size_t(ci)];
        m_pEntropy->decodeBlock(block, ci, s.dcId, s.acId);
        inPlane = ci == previous ? inPlane + 1 : 0;
        previous = ci;
        if (m_pDequantizer)
            m_pDequantizer->transformBlock(block, &m_samples[plane * size_t(ci) + size_t(inPlane) * 64],
                                           m_scanInfo.frame.components[size_t(f)].tq);
    });
    ++m_mcuIndex;
}
