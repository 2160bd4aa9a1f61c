/*
 * Turns the walked scans of an ObjectJpeg into an RGBA picture, and the bytes of one tile into a
 * small picture of its MCU. For a whole picture the quantisation tables are read first; then a
 * PictureAssembly either streams a lone suitable scan, or runs the scans of one frame into a
 * coefficient store and renders from there. Both routes fill the same bands for one MCU row, and
 * emitBand must turn them into pixels before the next row overwrites them. A tile is decoded by
 * itself, with the tables and header that the ObjectJpeg holds at that moment.
 */
#include "images/JpegPicture.h"

#include <algorithm>
#include <cstring>

#include "io/ByteReader.h"
#include "lang/Throwable.h"

// ------------------------------------------------------------ quant tables

SmartObject<JpegQuantTables> buildJpegQuantTables(ObjectJpeg* jpeg) {
    // The references must point into m_pData, because their distance from it becomes the reader's
    // position. The result is null for an unknown precision, and both picture builders then give
    // no picture.
    SmartObject<JpegQuantTables> tables = makeObject<JpegQuantTables>();
    ByteReader r(jpeg->m_pData, jpeg->m_nSize, ByteReader::bigEndian);
    for (const uint8_t* ref : jpeg->m_quantTableRefs) {
        if (!ref) continue;
        uint8_t b = *ref;
        // The high nibble is the precision and the low one the table id: 0x11 means 16-bit values
        // for table 1.
        int pq = b >> 4, tq = b & 0x0F;
        if (pq > 1) return SmartObject<JpegQuantTables>();
        // Ids above 3 have no table.
        if (tq > 3) continue;
        // The values start right after the Pq/Tq byte. They stay in file order, and those cut off
        // by the end of the file become 0.
        r.seek(size_t(ref - jpeg->m_pData) + 1);
        for (int k = 0; k < 64; ++k) {
            uint8_t v8 = 0;
            uint16_t v16 = 0;
            if (pq == 0) tables->values[tq][k] = r.readU8(&v8) ? v8 : 0;
            else tables->values[tq][k] = r.readU16(&v16) ? v16 : 0;
        }
    }
    return tables;
}

// ---------------------------------------------------------------- picture

namespace {

// One component's samples for one MCU row: 8 * V rows, the row's blocks
// side by side.
struct Band {
    int index;  // frame component
    // Sampling factors and quantisation table id, copied from the frame component.
    int h, v, tq;
    // Bytes from one sample row to the next; it covers whole MCUs, so it can be wider than the
    // picture needs.
    int stride;
    std::vector<uint8_t> samples;
    std::vector<int> xmap;  // picture column to band column
};

class PictureAssembly {
public:
    PictureAssembly(ObjectJpeg* jpeg, const JpegFrameInfo& frame, JpegQuantTables* quant);
    SmartObject<Picture> render();

private:
    bool isStreamable(const JpegScanRecord& scan) const;
    void makeBands();
    void streamScan(const JpegScanRecord& scan);
    void decodeScans();
    void renderFromStore();
    void transformRowOfMcus(JpegDecoder& decoder, int mcusInRow);
    void emitBand(int mcuRow);
    enum ColourLayout { kOtherLayout, kFullChroma, kHalfWideChroma };
    ColourLayout colourLayoutOf() const;
    template <int kChromaShift>
    void emitColourRow(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2, int width, uint8_t* out);
    template <int kChromaShift>
    void computeChromaOffsets(const uint8_t* row1, const uint8_t* row2, int width);
    SmartObject<JpegDecoder> startScan(const JpegScanRecord& scan, JpegHuffmanTable* tables);

    ObjectJpeg* m_pJpeg;
    // A reference, so the frame given to the constructor must outlive this object.
    const JpegFrameInfo& m_frame;
    SmartObject<JpegQuantTables> m_pQuant;
    SmartObject<JpegDequantizer> m_pDequantizer;
    SmartObject<JpegColorConverter> m_pConverter;
    SmartObject<Picture> m_pPicture;
    // Set by decodeScans only; a streamed picture has no store.
    SmartObject<JpegCoefficients> m_pStore;
    std::vector<Band> m_bands;
    // Per picture column, what the chroma rows below add to Y in red, green
    // and blue (three runs of the padded width), and those rows.
    std::vector<int16_t> m_chromaOffsets;
    // The chroma rows that m_chromaOffsets was computed from, compared by address; null when the
    // offsets are stale.
    const uint8_t* m_offsetRows[2];
    int m_mcusPerRow, m_mcuRows;
    ColourLayout m_colourLayout;
};

PictureAssembly::PictureAssembly(ObjectJpeg* jpeg, const JpegFrameInfo& frame, JpegQuantTables* quant)
    : m_pJpeg(jpeg), m_frame(frame), m_pQuant(quant), m_offsetRows(), m_mcusPerRow(0), m_mcuRows(0),
      m_colourLayout(kOtherLayout) {
    m_pDequantizer = makeObject<JpegDequantizer>(quant);
    m_pConverter = makeObject<JpegColorConverter>(3);
}

// A single sequential scan that carries every component in frame MCUs can
// be turned into pixels row by row, without keeping its coefficients.
bool PictureAssembly::isStreamable(const JpegScanRecord& record) const {
    // The frame header is compared so that a scan of another frame in the same file does not
    // match.
    const JpegScanInfo& scan = record.scan;
    if (!scan.isSequential() || scan.frame.frameHeader != m_frame.frameHeader) return false;
    if (scan.components.size() != m_frame.components.size()) return false;
    // A scan of a single component is not interleaved: its MCU is one block, whatever the sampling
    // factors. That agrees with the frame's MCU grid only when the largest factors are both 1.
    return scan.componentCount > 1 || (m_frame.maxH == 1 && m_frame.maxV == 1);
}

// Components 0-2 are Y, Cb, Cr; with fewer than three the picture is grey.
void PictureAssembly::makeBands() {
    // The factors are checked before they size any buffer or steer the block loops. A bad one ends
    // the whole picture with a thrown Throwable, not a null result.
    const JpegFrameInfo& f = m_frame;
    for (const JpegFrameComponent& c : f.components)
        if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) throw new Throwable(String("Image data corrupt(0000)."));
    // Rounded up to whole MCUs: a width of 100 with maxH 2 gives 99 / 16 + 1 = 7 MCUs, so a
    // component with h 2 has a stride of 112 and one with h 1 a stride of 56.
    m_mcusPerRow = (f.width - 1) / (8 * f.maxH) + 1;
    m_mcuRows = (f.height - 1) / (8 * f.maxV) + 1;
    int used = f.components.size() >= 3 ? 3 : 1;
    for (int i = 0; i < used; ++i) {
        const JpegFrameComponent& c = f.components[size_t(i)];
        Band band;
        band.index = i;
        band.h = c.h, band.v = c.v, band.tq = c.tq;
        band.stride = m_mcusPerRow * c.h * 8;
        // 128 is the middle of the sample range, shown where no block has been written yet.
        band.samples.assign(size_t(band.stride) * size_t(c.v) * 8, 128);
        band.xmap.resize(size_t(f.width));
        // With maxH 2 and h 1, picture columns 0 and 1 map to band column 0, and 2 and 3 to column
        // 1. At full width the map is the identity.
        for (int x = 0; x < f.width; ++x) band.xmap[size_t(x)] = x * c.h / f.maxH;
        m_bands.push_back(std::move(band));
    }
}

SmartObject<JpegDecoder> PictureAssembly::startScan(const JpegScanRecord& record, JpegHuffmanTable* tables) {
    // The caller's array may still hold the tables of an earlier scan, so a slot without a table
    // is emptied, not skipped.
    for (int i = 0; i < 8; ++i) {
        if (record.tableRefs[i] == JpegScanRecord::kNoTable) tables[i] = JpegHuffmanTable();
        else loadJpegHuffmanTable(tables[i], m_pJpeg->m_pData, m_pJpeg->m_nSize, record.tableRefs[i]);
    }
    // An offset past the end is pulled back to it, which leaves the decoder zero bytes to read.
    uint32_t at = std::min(record.dataOffset, m_pJpeg->m_nSize);
    SmartObject<JpegDecoder> decoder = makeObject<JpegDecoder>();
    // No quantisation tables are passed: only coefficients are wanted from this decoder, and
    // m_pDequantizer turns them into samples later.
    decoder->init(record.scan, m_pJpeg->m_pData + at, m_pJpeg->m_nSize - at, tables, nullptr,
                  record.restartInterval);
    return decoder;
}

// The samples of the MCU just decoded go to their places in the bands.
void PictureAssembly::transformRowOfMcus(JpegDecoder& decoder, int mx) {
    // Handles one MCU, at column mx. n counts blocks in coding order, component by component: with
    // luma 2x2 and chroma 1x1, blocks 0-3 are luma, 4 is Cb and 5 is Cr.
    int n = 0;
    for (size_t ci = 0; ci < decoder.m_frameIndex.size(); ++ci) {
        // The scan may list its components in another order than the frame, so the band is found
        // through the frame index.
        int f = decoder.m_frameIndex[ci];
        const JpegFrameComponent& c = m_frame.components[size_t(f)];
        for (int by = 0; by < c.v; ++by)
            for (int bx = 0; bx < c.h; ++bx, ++n) {
                // A component without a band is not drawn, but n still advances past its blocks,
                // or the following components would read the wrong coefficients.
                if (f >= int(m_bands.size())) continue;
                Band& band = m_bands[size_t(f)];
                // For mx 3 and h 2, the block with bx 1 starts at column (3 * 2 + 1) * 8 = 56; by
                // 1 moves it down 8 sample rows.
                uint8_t* out = &band.samples[size_t(by) * 8 * size_t(band.stride) + (size_t(mx) * c.h + bx) * 8];
                m_pDequantizer->transformBlockInto(&decoder.m_coefficients[size_t(n) * 64], out, band.stride, c.tq);
            }
    }
}

void PictureAssembly::streamScan(const JpegScanRecord& record) {
    // Declared before the decoder that is given them, so they are destroyed after it.
    JpegHuffmanTable tables[8];
    SmartObject<JpegDecoder> decoder = startScan(record, tables);
    for (int my = 0; my < m_mcuRows; ++my) {
        // Once the data has run out, no further rows are emitted and the rest of the picture stays
        // as it was created.
        if (decoder->isStalled()) break;
        for (int mx = 0; mx < m_mcusPerRow && !decoder->isStalled(); ++mx) {
            decoder->decodeMcuEntropy();
            transformRowOfMcus(*decoder, mx);
        }
        // Also runs when the decoder stalled part way through the row, so the MCUs decoded up to
        // then are shown.
        emitBand(my);
    }
}

// Every scan of this frame refines the coefficient store.
void PictureAssembly::decodeScans() {
    m_pStore = makeObject<JpegCoefficients>(m_frame);
    JpegHuffmanTable tables[8];
    // File order matters: a progressive refinement scan needs the coefficients that earlier scans
    // left in the store.
    for (const JpegScanRecord& record : m_pJpeg->m_scans) {
        if (record.scan.frame.frameHeader != m_frame.frameHeader) continue;
        SmartObject<JpegDecoder> decoder = startScan(record, tables);
        decoder->setCoefficientStore(m_pStore);
        // A stall ends this scan only; later scans still add what they can.
        for (int i = decoder->totalMcus(); i > 0 && !decoder->isStalled(); --i) decoder->decodeMcuEntropy();
    }
}

void PictureAssembly::renderFromStore() {
    for (int my = 0; my < m_mcuRows; ++my) {
        for (Band& band : m_bands) {
            // The store's block width must not exceed m_mcusPerRow * h, the number of blocks that
            // the band's stride has room for.
            int wide = m_pStore->blocksWide(band.index);
            for (int by = 0; by < band.v; ++by)
                for (int bx = 0; bx < wide; ++bx) {
                    uint8_t* out = &band.samples[size_t(by) * 8 * size_t(band.stride) + size_t(bx) * 8];
                    // Block rows run on through the whole component: with v 2, MCU row 3 takes
                    // block rows 6 and 7.
                    const int16_t* block = m_pStore->block(band.index, bx, my * band.v + by);
                    m_pDequantizer->transformBlockInto(block, out, band.stride, band.tq);
                }
        }
        emitBand(my);
    }
}

// The picture rows of one MCU row, each sample repeated over the pixels it
// covers.
void PictureAssembly::emitBand(int mcuRow) {
    int mcuHeight = 8 * m_frame.maxV;
    // The last MCU row may reach below the picture. With height 100 and maxV 2, row 6 starts at y
    // 96 and only 4 of its 16 rows are written.
    int y0 = mcuRow * mcuHeight, rows = std::min(mcuHeight, m_frame.height - y0);
    int width = m_frame.width;
    bool grey = m_bands.size() < 3;
    // The bands hold new samples: offsets of the last band do not apply.
    m_offsetRows[0] = m_offsetRows[1] = nullptr;
    for (int r = 0; r < rows; ++r) {
        uint8_t* out = &m_pPicture->m_rgba[size_t(y0 + r) * size_t(width) * 4];
        const Band& b0 = m_bands[0];
        // The same scaling as xmap, but vertical: with maxV 2 and v 1, picture rows 4 and 5 both
        // use sample row 2.
        const uint8_t* row0 = &b0.samples[size_t(r * b0.v / m_frame.maxV) * size_t(b0.stride)];
        if (grey) {
            // Only red, green and blue are set here; the fourth byte keeps the value the picture
            // came with.
            for (int x = 0; x < width; ++x, out += 4) out[0] = out[1] = out[2] = row0[b0.xmap[size_t(x)]];
            continue;
        }
        const Band& b1 = m_bands[1];
        const Band& b2 = m_bands[2];
        const uint8_t* row1 = &b1.samples[size_t(r * b1.v / m_frame.maxV) * size_t(b1.stride)];
        const uint8_t* row2 = &b2.samples[size_t(r * b2.v / m_frame.maxV) * size_t(b2.stride)];
        switch (m_colourLayout) {
        case kFullChroma:
            emitColourRow<0>(row0, row1, row2, width, out);
            break;
        case kHalfWideChroma:
            emitColourRow<1>(row0, row1, row2, width, out);
            break;
        default:
            for (int x = 0; x < width; ++x, out += 4)
                m_pConverter->convertPixel(row0[b0.xmap[size_t(x)]], row1[b1.xmap[size_t(x)]],
                                           row2[b2.xmap[size_t(x)]], out);
        }
    }
}

// The usual layouts, where a chroma sample covers 1 or 2 luma columns and
// luma is at full width: the chroma part of each pixel is worked out once
// per chroma row (rows of a band repeat it when chroma is half high), and
// each row of pixels is then Y plus those offsets, clamped, eight pixels at
// a time.
template <int kChromaShift>
void PictureAssembly::computeChromaOffsets(const uint8_t* row1, const uint8_t* row2, int width) {
    // Each run is rounded up to a multiple of 8: width 100 gives 104, so green starts at 104 and
    // blue at 208. emitColourRow finds the runs again from a third of the total size.
    size_t padded = (size_t(width) + 7) & ~size_t(7);
    if (m_chromaOffsets.size() != 3 * padded) m_chromaOffsets.assign(3 * padded, 0);
    int16_t* offsets = m_chromaOffsets.data();
    const JpegColorConverter& converter = *m_pConverter;
    for (int x = 0; x < width; x += 1 << kChromaShift) {
        int c = x >> kChromaShift;
        for (int channel = 0; channel < 3; ++channel) {
            int16_t offset = int16_t(converter.chromaOffset(channel, row1[c], row2[c]));
            int16_t* at = offsets + size_t(channel) * padded + size_t(x);
            at[0] = offset;
            // In the half-wide layout a chroma sample serves two pixels, except the last one of an
            // odd width: at width 5, the sample for x 4 fills that pixel alone.
            if (kChromaShift && x + 1 < width) at[1] = offset;
        }
    }
    // Recorded last, so that the next pixel row with the same chroma rows can skip this work.
    m_offsetRows[0] = row1, m_offsetRows[1] = row2;
}

typedef int16_t SampleLanes __attribute__((vector_size(16)));
typedef uint8_t ByteLanes __attribute__((vector_size(8)));
typedef uint16_t WordLanes __attribute__((vector_size(16)));
typedef uint8_t PixelLanes __attribute__((vector_size(16)));

inline SampleLanes clampedSum(SampleLanes y, const int16_t* offsets) {
    SampleLanes offset;
    // Copied rather than dereferenced as a vector, since offsets + x need not be 16-byte aligned.
    std::memcpy(&offset, offsets, sizeof offset);
    SampleLanes v = y + offset;
    // A comparison of vectors gives a mask per lane, so each of the eight sums is clamped by
    // itself: 200 + 80 becomes 255 and 20 - 50 becomes 0.
    v = v < 0 ? 0 : v;
    return v > 255 ? 255 : v;
}

inline uint8_t clampedSum(int y, int offset) {
    int v = y + offset;
    return uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
}

template <int kChromaShift>
void PictureAssembly::emitColourRow(const uint8_t* row0, const uint8_t* row1, const uint8_t* row2, int width,
                                    uint8_t* out) {
    // emitBand clears the remembered rows, so the first row of a band computes its offsets; with
    // half-high chroma the second row of each pair then reuses them.
    if (m_offsetRows[0] != row1 || m_offsetRows[1] != row2) computeChromaOffsets<kChromaShift>(row1, row2, width);
    size_t padded = m_chromaOffsets.size() / 3;
    const int16_t* red = m_chromaOffsets.data();
    const int16_t* green = red + padded;
    const int16_t* blue = green + padded;
    int x = 0;
    for (; x + 8 <= width; x += 8, out += 32) {
        ByteLanes luma;
        // Luma is read without xmap, which holds only because colourLayoutOf demands full-width
        // luma for both fast layouts.
        std::memcpy(&luma, row0 + x, sizeof luma);
        SampleLanes y = __builtin_convertvector(luma, SampleLanes);
        SampleLanes r = clampedSum(y, red + x), g = clampedSum(y, green + x), b = clampedSum(y, blue + x);
        // Bytes R G B A of each pixel (x86 words are little-endian): red
        // and green, blue and 255, then the two words of each pixel.
        WordLanes redGreen = WordLanes(r) | (WordLanes(g) << 8), blueAlpha = WordLanes(b) | 0xFF00;
        // Indexes 0-7 pick from redGreen and 8-15 from blueAlpha, so low holds pixels 0-3 and high
        // pixels 4-7.
        PixelLanes low = (PixelLanes)__builtin_shufflevector(redGreen, blueAlpha, 0, 8, 1, 9, 2, 10, 3, 11);
        PixelLanes high = (PixelLanes)__builtin_shufflevector(redGreen, blueAlpha, 4, 12, 5, 13, 6, 14, 7, 15);
        std::memcpy(out, &low, sizeof low);
        std::memcpy(out + 16, &high, sizeof high);
    }
    // The columns left over when the width is no multiple of 8: at width 100, twelve steps cover
    // 96 and this loop does the last 4.
    for (; x < width; ++x, out += 4) {
        int y = row0[x];
        uint8_t rgba[4] = {clampedSum(y, red[x]), clampedSum(y, green[x]), clampedSum(y, blue[x]), 255};
        std::memcpy(out, rgba, 4);
    }
}

// Which of the fast row layouts the bands have.
PictureAssembly::ColourLayout PictureAssembly::colourLayoutOf() const {
    // Only horizontal factors count, because emitBand has already chosen the sample rows. Factors
    // 2, 1, 1 give the half-wide layout, 1, 1, 1 full chroma, and 4, 1, 1 goes through xmap.
    if (m_bands.size() < 3 || m_bands[0].h != m_frame.maxH) return kOtherLayout;
    int h1 = m_bands[1].h, h2 = m_bands[2].h;
    if (h1 != h2) return kOtherLayout;
    if (h1 == m_frame.maxH) return kFullChroma;
    return 2 * h1 == m_frame.maxH ? kHalfWideChroma : kOtherLayout;
}

SmartObject<Picture> PictureAssembly::render() {
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    image->setDimensions(m_frame.width, m_frame.height);
    image->setFormat(24, nullptr);
    m_pPicture = image->getImage();
    // The converter is prepared before any row is emitted, and the bands must exist before their
    // layout is judged.
    m_pConverter->prepare();
    makeBands();
    m_colourLayout = colourLayoutOf();
    const std::vector<JpegScanRecord>& scans = m_pJpeg->m_scans;
    // Several scans always take the store route, even sequential ones, as when each component has
    // its own scan.
    if (scans.size() == 1 && isStreamable(scans[0])) {
        streamScan(scans[0]);
    } else {
        decodeScans();
        renderFromStore();
    }
    return m_pPicture;
}

}  // namespace

SmartObject<Picture> buildJpegPicture(ObjectJpeg* jpeg) {
    if (!jpeg || jpeg->m_scans.empty()) return SmartObject<Picture>();
    SmartObject<JpegQuantTables> quant = buildJpegQuantTables(jpeg);
    if (!quant) return SmartObject<Picture>();
    // The last scan decides which frame is drawn. The copy lives until render returns, as the
    // reference inside the assembly requires.
    const JpegFrameInfo frame = jpeg->m_scans.back().scan.frame;
    if (frame.components.empty()) return SmartObject<Picture>();
    PictureAssembly assembly(jpeg, frame, quant);
    return assembly.render();
}

// ------------------------------------------------------------ tile picture

SmartObject<Picture> JpegDecoder::renderMcuPicture() {
    const JpegDecoder& decoder = *this;
    int width = decoder.m_mcuWidth, height = decoder.m_mcuHeight;
    size_t plane = size_t(width) * size_t(height);
    // Without a dequantiser there are no samples to show.
    if (m_componentCount < 1 || decoder.m_samples.size() < plane * size_t(m_componentCount))
        return SmartObject<Picture>();
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    image->setDimensions(width, height);
    image->setFormat(24, nullptr);
    std::vector<uint8_t> pixels(plane * 3);
    const uint16_t* planes[3];
    for (size_t c = 0; c < 3; ++c) {
        // Components that are missing borrow plane 0, so a one-component MCU comes out grey.
        size_t from = c < size_t(decoder.m_componentCount) ? c : 0;
        planes[c] = reinterpret_cast<const uint16_t*>(&decoder.m_samples[plane * from]);
    }
    MemoryImage::convertSeparatedBits(width, height, planes[0], planes[1], planes[2], pixels.data());
    MemoryImage::flipRedAndBlue(width, height, pixels.data());
    int blocksWide = width / 8;
    for (int by = 0; by < height / 8; ++by)
        for (int bx = 0; bx < blocksWide; ++bx)
            image->setPixels(8 * bx, 8 * by, 8, 8, &pixels[size_t(by * blocksWide + bx) * 192]);
    return image->getImage();
}

SmartObject<Picture> buildJpegTilePicture(JpegTile* tile) {
    ObjectJpeg* jpeg = tile ? tile->m_pOwner : nullptr;
    // The header and Huffman tables come from the ObjectJpeg's current fields, not from a
    // JpegScanRecord.
    if (!jpeg || !jpeg->m_scanInfo.frame.isPresent()) return SmartObject<Picture>();
    SmartObject<JpegQuantTables> quant = buildJpegQuantTables(jpeg);
    if (!quant) return SmartObject<Picture>();
    const uint8_t* start = tile->toPointer();
    // The tile's bytes must lie within m_pData. A pointer before its start wraps round to a huge
    // offset, which the next check also turns away.
    size_t offset = size_t(start - jpeg->m_pData);
    if (offset > jpeg->m_nSize) return SmartObject<Picture>();
    // Two bytes beyond the MCU, so that the reader may look ahead.
    size_t length = std::min(size_t(tile->size()) + 2, size_t(jpeg->m_nSize) - offset);
    SmartObject<JpegDecoder> decoder = makeObject<JpegDecoder>();
    // Here the quantisation tables are passed, unlike in startScan, because renderMcuPicture needs
    // finished samples.
    decoder->init(jpeg->m_scanInfo, start, length, jpeg->m_huffmanTables, quant, jpeg->m_restartInterval);
    decoder->decodeMcu();
    return decoder->renderMcuPicture();
}
