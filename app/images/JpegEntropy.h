// Entropy decoding of JPEG scans (baseline and progressive Huffman coding).
// A scan's data is a bit stream, most significant bit first, in which a
// 0xFF data byte is followed by a stuffed 0x00; 0xFF followed by anything
// else is a marker, at which the bits stop: from there the reader hands out
// zero bits until a restart consumes the marker. Symbols are decoded
// through a 10-bit look-ahead table, longer codes bit by bit; where a
// code and the extra bits of its value fit in those ten bits together, a
// second table gives the value itself.
//
// Blocks are 64 signed 16-bit coefficients in zig-zag order. A sequential
// scan fills whole blocks; progressive scans fill the DC value or a band of
// AC values (spectral selection), a few bits at a time (successive
// approximation), and skip blocks in end-of-band runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Object.h"
#include "images/JpegTransform.h"

class Picture;

struct JpegHuffmanTable {
    JpegHuffmanTable();

    // Lists i = 0..15 take counts[i] symbols each from symbols; only the
    // first `available` symbol bytes exist (the rest count as missing).
    void load(const uint8_t counts[16], const uint8_t* symbols, size_t available);
    // minCode, maxCode and the look-ahead from the lists. Counts that are
    // no prefix code fill the look-ahead only as far as it reaches.
    void buildLookup();
    // The wide look-ahead of a DC table (values are differences) or an AC
    // table (values come with their zero run), after buildLookup.
    void buildWideLookup(bool dc);

    static constexpr int kWideBits = 10;
    // Lengths in wideCode besides 1-10: a longer code, and no code at all.
    static constexpr int32_t kLongerCode = 0, kNoCode = 0xFF;

    std::vector<int32_t> symbolsByLength[16];
    int32_t minCode[16];
    int32_t maxCode[16];
    int32_t lookLength[256];
    int32_t lookSymbol[256];
    // By the next ten bits: symbol << 8 | code length, as the 8-bit
    // look-ahead and the bit-by-bit walk decode them.
    uint16_t wideCode[1 << kWideBits];
    // By the next ten bits, when a code with a value of 1-15 bits (AC) or
    // of 0-15 bits (DC) fits in them with that value: value << 8 |
    // zero run << 4 | code and value length; else 0.
    int32_t wideValue[1 << kWideBits];
};

struct JpegFrameComponent {
    uint8_t id, h, v, tq;
};

// The frame header (SOF0 or SOF2) as far as it lies in the bytes.
struct JpegFrameInfo {
    JpegFrameInfo() : frameHeader(nullptr), width(0), height(0), maxH(1), maxV(1) {}
    bool isPresent() const { return frameHeader != nullptr; }
    void computeMaxSampling();
    // Index of the frame component with that id, or -1.
    int indexOfId(uint8_t id) const;

    const uint8_t* frameHeader;  // the length field of the SOF segment
    int width, height;
    std::vector<JpegFrameComponent> components;
    int maxH, maxV;
};

struct JpegScanComponent {
    uint8_t id, dcId, acId;
};

// A scan header (SOS) and the frame it belongs to.
struct JpegScanInfo {
    JpegScanInfo() : componentCount(0), ss(0), se(0), ah(0), al(0) {}
    bool isSequential() const { return ss == 0 && se == 63 && ah == 0 && al == 0; }

    int componentCount;  // the count byte of the header
    std::vector<JpegScanComponent> components;
    uint8_t ss, se, ah, al;
    JpegFrameInfo frame;
};

// The sequential block decoder, its bit reader, and the base of the
// progressive decoders.
class JpegHuffmanDecoder : public ObjectRefCount {
public:
    JpegHuffmanDecoder();

    // The bytes of the scan data (up to the end of the file) and the eight
    // tables (DC 0-3, AC 0-3), whose look-ups are rebuilt here.
    void setInput(const uint8_t* data, size_t size, JpegHuffmanTable* tables);
    void setTables(JpegHuffmanTable* tables);

    virtual void decodeBlock(int16_t* block, int ci, int dcId, int acId);
    // Reads an RST marker and clears the bits and predictions.
    virtual void restart();

    // Offset of the byte holding the next unread bit (stuffing aside).
    size_t position() const;
    // Zero bits handed out at a marker so far.
    uint64_t paddingConsumed() const { return m_padConsumed; }

    int getBits(int n) {
        if (n == 0) return 0;
        need(n);
        int v = peek(n);
        consume(n);
        return v;
    }
    int getBit() { return getBits(1); }
    int decodeSymbol(const JpegHuffmanTable& table) {
        need(16);
        if (m_padBits == 0) return decodeWholeSymbol(table);
        int look = peek(8);
        if (int length = table.lookLength[look]) {
            consume(length);
            return table.lookSymbol[look];
        }
        return decodeLongSymbol(table, look);
    }
    static int extend(int v, int s) { return (s > 0 && v < (1 << (s - 1))) ? v - (1 << s) + 1 : v; }

protected:
    // The table of a slot for a DC (0-3) or AC (4-7) id; null for ids above 3.
    const JpegHuffmanTable* dcTable(int id) const { return id >= 0 && id < 4 ? &m_tables[id] : nullptr; }
    const JpegHuffmanTable* acTable(int id) const { return id >= 0 && id < 4 ? &m_tables[4 + id] : nullptr; }
    // The next DC difference added to the prediction of scan component ci.
    int32_t nextDcValue(const JpegHuffmanTable& table, int ci);

    int32_t m_dcPred[4];
    JpegHuffmanTable* m_tables;  // eight, owned by the caller

private:
    void need(int n) {
        if (m_bitsLeft < n) refill(n);
    }
    int peek(int n) const { return int((m_buffer >> (m_bitsLeft - n)) & ((uint64_t(1) << n) - 1)); }
    // n (1-16) bits known to be data.
    int takeBits(int n) {
        int v = peek(n);
        m_bitsLeft -= n;
        return v;
    }
    void consume(int n) {
        m_bitsLeft -= n;
        if (m_bitsLeft < m_padBits) padConsumed();
    }
    void refill(int n);
    bool refillWords();
    void padConsumed();
    int decodeLongSymbol(const JpegHuffmanTable& table, int look);
    // With at least 16 data bits in the buffer (no padding): the next
    // symbol through the wide look-ahead.
    int decodeWholeSymbol(const JpegHuffmanTable& table) {
        int look = peek(JpegHuffmanTable::kWideBits);
        int entry = table.wideCode[look], length = entry & 0xFF;
        if (unsigned(length - 1) < unsigned(JpegHuffmanTable::kWideBits)) {
            m_bitsLeft -= length;
            return entry >> 8;
        }
        return decodeWideLongSymbol(table, look, length);
    }
    int decodeWideLongSymbol(const JpegHuffmanTable& table, int look, int length);
    // The sequential block's DC and AC terms while the buffer holds data
    // bits only; false (block untouched past k) once padding comes in.
    bool decodeDcWhole(const JpegHuffmanTable& dc, int ci, int16_t* block);
    bool decodeAcWhole(const JpegHuffmanTable& ac, int16_t* block, int& k);

    const uint8_t* m_data;
    size_t m_size, m_pos;
    uint64_t m_buffer;
    int m_bitsLeft;
    int m_padBits;      // zero bits at the bottom of the buffer that are no data
    bool m_stopped;     // no more bytes: a marker or the end
    bool m_atMarker;    // stopped at a marker (or a last 0xFF)
    uint64_t m_padConsumed;
};

class JpegDcFirstDecoder : public JpegHuffmanDecoder {
public:
    explicit JpegDcFirstDecoder(int al);
    void decodeBlock(int16_t* block, int ci, int dcId, int acId) override;
    int32_t m_al;
};

class JpegDcRefineDecoder : public JpegHuffmanDecoder {
public:
    JpegDcRefineDecoder(int al, int ah);
    void decodeBlock(int16_t* block, int ci, int dcId, int acId) override;
    int32_t m_al;
};

class JpegAcFirstDecoder : public JpegHuffmanDecoder {
public:
    JpegAcFirstDecoder(int ss, int se, int al);
    void decodeBlock(int16_t* block, int ci, int dcId, int acId) override;
    void restart() override;
    int32_t m_al, m_ss, m_se, m_eobRun;
};

class JpegAcRefineDecoder : public JpegHuffmanDecoder {
public:
    JpegAcRefineDecoder(int ss, int se, int al, int ah);
    void decodeBlock(int16_t* block, int ci, int dcId, int acId) override;
    void restart() override;
    int32_t m_al, m_ss, m_se, m_eobRun;

private:
    void decodeBand(int16_t* block, const JpegHuffmanTable& ac, int& k, int* added, int& addedCount);
    void refineNonZero(int16_t& q, int16_t p1, int16_t m1);
};

// The coefficients of every block of a frame, kept across the scans of a
// progressive file. Planes are made for a component when first asked for.
class JpegCoefficients : public ObjectRefCount {
public:
    explicit JpegCoefficients(const JpegFrameInfo& frame);
    // Block (bx, by) of frame component c, inside its padded grid.
    int16_t* block(int c, int bx, int by);
    int blocksWide(int c) const { return m_wide[c]; }
    int blocksHigh(int c) const { return m_high[c]; }

private:
    struct FreePlane {
        void operator()(int16_t* data) const;
    };
    std::vector<int> m_wide, m_high;
    std::vector<std::unique_ptr<int16_t[], FreePlane>> m_planes;
};

// Decodes one scan MCU by MCU. Interleaved scans (more than one component)
// walk the frame's MCUs; a scan of one component walks that component's own
// block grid, one block per MCU.
class JpegDecoder : public ObjectRefCount {
public:
    JpegDecoder();

    // Checks the scan, chooses its block decoder and works out the MCU
    // geometry. Throws the scan errors of the format.
    void init(const JpegScanInfo& scan, const uint8_t* data, size_t size, JpegHuffmanTable* tables,
              JpegQuantTables* quantTables, int restartInterval);
    // Blocks then go to their places in the store instead of the MCU buffer.
    void setCoefficientStore(JpegCoefficients* store) { m_pStore = store; }

    // The next MCU's coefficients, without dequantisation.
    void decodeMcuEntropy();
    // The same, then each block's samples into the MCU's sample planes.
    void decodeMcu();
    // True once the reader has handed out marker padding in more MCUs than
    // a row holds: the rest of the scan has no data.
    bool isStalled() const { return m_stalledMcus > m_mcusPerRow; }
    // The picture of the MCU decoded last by decodeMcu: its sample planes as
    // they are, neither upsampled nor colour-converted (JpegPicture.cpp).
    SmartObject<Picture> renderMcuPicture();
    size_t position() const { return m_pEntropy->position(); }
    int totalMcus() const { return m_mcusPerRow * m_mcuRows; }

    JpegScanInfo m_scanInfo;
    SmartObject<JpegHuffmanDecoder> m_pEntropy;
    std::vector<int16_t> m_coefficients;  // one MCU: the blocks in decode order
    SmartObject<JpegDequantizer> m_pDequantizer;
    std::vector<int16_t> m_samples;       // one MCU: a plane of mcuWidth x mcuHeight per scan component
    int m_mcusPerRow, m_mcuRows, m_restartInterval, m_mcuCounter, m_componentCount;
    int m_mcuWidth, m_mcuHeight;  // the frame's MCU, in pixels
    std::vector<int> m_frameIndex;  // frame component of each scan component

private:
    void chooseBlockDecoder();
    void computeGeometry();
    void checkRestart();
    template <class Visit>
    void forEachBlock(Visit visit);

    SmartObject<JpegCoefficients> m_pStore;
    int m_mcuIndex;
    int m_stalledMcus;
};
