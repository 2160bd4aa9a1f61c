/*
 * Decodes the image of a parsed GIF into a picture, pulling the data row by row through a chain of
 * readers. GifDataInputStream joins the length-prefixed data blocks into one run of bytes,
 * LzwCodeReader cuts that into codes, and LzwDecoder turns the codes into colour indices. The code
 * width is shared state: LzwDecoder works it out from its table and must tell the reader before
 * the next code is read. setUp builds the chain and has to come before decode, which uses the
 * stream up.
 */
#include "images/GifDecoder.h"

#include <algorithm>
#include <cstring>

#include "images/ImageStreams.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(GifDataInputStream, CodeObject)
LARK_BEGIN_INTERFACE_MAP(GifDataInputStream, CodeObject)
LARK_INTERFACE(GifDataInputStream, InputStream)
LARK_END_INTERFACE_MAP()

// ------------------------------------------------------ GifDataInputStream

GifDataInputStream::GifDataInputStream(InputStream* source)
    : m_pSource(source), m_length(0), m_position(0), m_ended(false) {
    nextBlock();
}

GifDataInputStream::~GifDataInputStream() = default;

// A block cut short by the end of the source delivers the bytes read.
bool GifDataInputStream::nextBlock() {
    m_length = 0;
    m_position = 0;
    // The assignment inside the return sets the flag and yields false in one go. Once set, it
    // keeps later calls from reading the source beyond the end of the image data.
    if (m_ended || !m_pSource) return !(m_ended = true);
    // The length byte of the next block; 0 is the terminator that closes the image data, and a
    // negative value means the source has ended.
    int count = m_pSource->read();
    if (count <= 0) return !(m_ended = true);
    int got = 0;
    // The source may deliver less than asked for, so reading goes on until the block is full or
    // nothing more comes.
    while (got < count) {
        int n = m_pSource->read(m_block, got, count - got);
        if (n <= 0) break;
        got += n;
    }
    m_length = got;
    if (got == 0) m_ended = true;
    return got > 0;
}

int GifDataInputStream::read() {
    if (m_position >= m_length && !nextBlock()) return -1;
    return m_block[m_position++];
}

int GifDataInputStream::read(unsigned char* buffer, int offset, int length) {
    checkStreamBuffer(buffer, offset, length);
    if (length == 0) return 0;
    int copied = 0;
    // A request may span blocks: 300 bytes can take 255 from one block and 45 from the next.
    while (copied < length) {
        if (m_position >= m_length && !nextBlock()) break;
        int n = std::min(length - copied, m_length - m_position);
        std::memcpy(buffer + offset + copied, m_block + m_position, size_t(n));
        m_position += n;
        copied += n;
    }
    // The end is reported only when nothing at all was copied; a partial read returns its count,
    // and the next call gives -1.
    return copied == 0 ? -1 : copied;
}

int32_t GifDataInputStream::skip(int32_t n) {
    int32_t skipped = 0;
    while (skipped < n) {
        if (m_position >= m_length && !nextBlock()) break;
        int32_t step = std::min(n - skipped, m_length - m_position);
        m_position += step;
        skipped += step;
    }
    // As with read, -1 means that the end was met before a single byte was skipped; a request for
    // 0 or less gives 0.
    return skipped == 0 && n > 0 ? -1 : skipped;
}

// -------------------------------------------------------------- LzwDecoder

LzwDecoder::LzwDecoder(LzwCodeReader* reader, int minimumCodeSize)
    : m_initialWidth(minimumCodeSize + 1), m_clearCode(1 << minimumCodeSize), m_endCode(m_clearCode + 1),
      m_firstFree(m_clearCode + 2), m_current(-1), m_stringPosition(0), m_table(kTableSize), m_width(0),
      m_limit(0), m_nextFree(0), m_previous(-1), m_code(-1), m_pReader(reader) {
    // The single-byte strings are filled in once and survive clearTable, which empties only the
    // entries from m_firstFree on. For a minimum code size of 8 they are 0 to 255, 256 is the
    // clear code, 257 the end code and 258 the first free entry, with codes starting at 9 bits.
    for (int32_t i = 0; i < m_clearCode && i < kTableSize; ++i) m_table[size_t(i)].assign(1, uint8_t(i));
    clearTable();
}

void LzwDecoder::clearTable() {
    for (int32_t i = m_firstFree; i < kTableSize; ++i) m_table[size_t(i)].clear();
    m_width = m_initialWidth;
    m_limit = 1 << m_width;
    m_nextFree = m_firstFree;
    // With no previous code, the first code after a clear adds no entry.
    m_previous = -1;
    m_code = -1;
    // The reader must fall back together with the table, since the very next code already has the
    // initial width.
    m_pReader->setCodeWidth(m_width);
}

// A full table takes no more entries until the next clear code.
void LzwDecoder::addEntry(int32_t previous, uint8_t last) {
    if (m_nextFree >= kTableSize) return;
    // Both references stay valid because the table is not resized here, and they differ because
    // previous is below m_nextFree.
    std::vector<uint8_t>& entry = m_table[size_t(m_nextFree)];
    const std::vector<uint8_t>& prefix = m_table[size_t(previous)];
    entry.resize(prefix.size() + 1);
    std::memcpy(entry.data(), prefix.data(), prefix.size());
    entry.back() = last;
    ++m_nextFree;
    // Adding entry 511 makes m_nextFree 512, which 9 bits cannot express, so the reader goes to 10
    // bits at once. One code too early or too late would garble everything after it. At 12 bits,
    // the most the format allows, the width stays.
    if (m_nextFree >= m_limit && m_width < 12) {
        ++m_width;
        m_limit <<= 1;
        m_pReader->setCodeWidth(m_width);
    }
}

bool LzwDecoder::nextString() {
    for (;;) {
        int32_t code = m_pReader->readCode();
        // A code may name an existing entry or the one about to be made; anything higher cannot be
        // resolved.
        if (code < 0 || code > m_nextFree) return false;
        if (code == m_clearCode || code == m_endCode) {
            clearTable();
            continue;
        }
        m_code = code;
        if (code < m_nextFree) {
            // Each code completes the entry begun by the one before: with a minimum code size of
            // 8, codes 65 and 66 after a clear make entry 258 the bytes 65, 66.
            if (m_previous >= 0) addEntry(m_previous, m_table[size_t(code)][0]);
            m_current = code;
        } else {
            // The string the encoder has just made: previous + its first byte.
            if (m_previous < 0) return false;
            // Code 65 followed straight by 258 lands here and makes entry 258 the bytes 65, 65.
            addEntry(m_previous, m_table[size_t(m_previous)][0]);
            m_current = m_nextFree - 1;
            if (m_current != code) return false;  // full table: no such entry
        }
        m_previous = code;
        m_stringPosition = 0;
        return true;
    }
}

// Fills exactly count pixels or returns -1 when the codes run out, with the pixels decoded so far
// left in the buffer. A string may reach beyond the end of a row, so m_current and
// m_stringPosition carry its rest over to the next call.
int LzwDecoder::read(unsigned char* buffer, int count, int bitsPerPixel) {
    if (!buffer) throw new NullPointerException();
    BitWriter packer;
    bool packed = bitsPerPixel != 8 && bitsPerPixel != 4;
    if (packed) {
        // Rounded up to whole bytes: 10 pixels of 1 bit need 2.
        packer.setBuffer(buffer, int32_t((int64_t(count) * bitsPerPixel + 7) / 8));
        packer.setCodeWidth(bitsPerPixel);
    }
    int produced = 0;
    while (produced < count) {
        if (m_current < 0 || m_stringPosition >= int32_t(m_table[size_t(m_current)].size())) {
            if (!nextString()) {
                // Makes the next call ask for a new string instead of going on with the old one.
                m_current = -1;
                if (packed) packer.finish();
                return -1;
            }
        }
        const std::vector<uint8_t>& string = m_table[size_t(m_current)];
        int n = std::min(count - produced, int(string.size()) - m_stringPosition);
        const uint8_t* from = string.data() + m_stringPosition;
        if (bitsPerPixel == 8) {
            std::memcpy(buffer + produced, from, size_t(n));
        } else if (bitsPerPixel == 4) {
            for (int i = 0; i < n; ++i) {
                int at = produced + i;
                uint8_t v = from[i] & 15;
                // An even pixel fills the high half and clears the low one, then the odd pixel
                // adds the low half: 3 and 10 give 0x30, then 0x3A. This relies on pixels arriving
                // in order.
                buffer[at / 2] = (at & 1) ? uint8_t((buffer[at / 2] & 0xF0) | v) : uint8_t(v << 4);
            }
        } else {
            for (int i = 0; i < n; ++i) packer.writeCode(from[i]);
        }
        produced += n;
        m_stringPosition += n;
    }
    if (packed) packer.finish();
    return count;
}

void LzwDecoder::reset() {
    for (;;) {
        int32_t code = m_pReader->readCode();
        if (code < 0 || code == m_endCode) break;
        if (code == m_clearCode) clearTable();
    }
    clearTable();
    // Without this the next read would go on inside a string from before the reset.
    m_current = -1;
}

// -------------------------------------------------------------- GifDecoder

namespace GifDecoderLocal {
namespace {

const char kNoImage[] = "GIF file has no image";
const char kNoColorTable[] = "GIF image has no color table";
const char kBadCodeSize[] = "GIF image has an invalid LZW code size";

struct Pass {
    int first, step;
};
// The four passes of an interlaced image visit each row once; for 10 rows the order is 0, 8, 4, 2,
// 6, 1, 3, 5, 7, 9.
const Pass kPasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

}  // namespace
}  // namespace GifDecoderLocal

GifDecoder::GifDecoder()
    : m_width(0), m_height(0), m_depth(8), m_pColorTable(nullptr), m_colorCount(0), m_interlaced(false) {}

void GifDecoder::setUp(ObjectGif* gif) {
    if (!gif || !gif->m_imageDescriptor || !gif->m_fileHeader || !gif->m_imageStart)
        throw new IllegalArgumentException(String(GifDecoderLocal::kNoImage));
    const uint8_t* image = gif->m_imageDescriptor;
    // The image's own colour table takes precedence over the one of the whole file.
    if (gif::hasLocalTable(image)) {
        m_pColorTable = gif->m_imageColorTable;
        // The size field holds the exponent less one: 0 means 2 colours, 7 means 256.
        m_colorCount = 1 << (gif::localTableBits(image) + 1);
    } else if (gif->m_colorTable) {
        m_pColorTable = gif->m_colorTable;
        m_colorCount = 1 << (gif::globalTableBits(gif->m_fileHeader) + 1);
    }
    if (!m_pColorTable) throw new IllegalArgumentException(String(GifDecoderLocal::kNoColorTable));
    // Codes start one bit wider than this size, so 11 is the largest that keeps within 12 bits.
    if (gif->m_lzwCodeSize < 1 || gif->m_lzwCodeSize > 11) throw new IllegalArgumentException(String(GifDecoderLocal::kBadCodeSize));
    m_width = gif::word(image + 5);
    m_height = gif::word(image + 7);
    // Checked in 64 bits and before decode sets up the row and the picture, so an oversized image
    // is refused early.
    if (uint64_t(m_width) * m_height > MemoryImage::getPixelLimit())
        throw new IllegalArgumentException(String("Picture size out of range"));
    m_depth = gif::colorResolution(gif->m_fileHeader) + 1;
    m_interlaced = gif::isInterlaced(image);
    // A negative size becomes 0 here; cast directly, it would turn into a huge length.
    InputStreamPtr stream = openMemoryStream(gif->m_imageStart, size_t(std::max(gif->m_imageSize, 0)));
    if (!stream) throw new IllegalArgumentException(String(GifDecoderLocal::kNoImage));
    SmartObject<GifDataInputStream> data = makeObject<GifDataInputStream>(stream);
    SmartObject<LzwCodeReader> reader = makeObject<LzwCodeReader>(static_cast<InputStream*>(data.get()));
    m_pDecoder = makeObject<LzwDecoder>(reader, gif->m_lzwCodeSize);
}

// Four bits need both a depth of 4 and a table of at most 16 colours, because packing keeps only
// the low 4 bits of an index. A depth of 4 with a 256-colour table therefore uses 8.
int GifDecoder::bitsPerPixel() const { return m_depth == 4 && m_colorCount <= 16 ? 4 : 8; }

uint8_t* GifDecoder::allocateRow() {
    m_row.assign(m_width, 0);
    return m_row.data();
}

void GifDecoder::readRow(int bitsPerPixel) {
    if (m_row.size() < m_width) allocateRow();
    // The -1 for data that ends early is not passed on, so decode still goes through all rows,
    // storing whatever the row buffer then holds.
    if (m_pDecoder && m_width) m_pDecoder->read(m_row.data(), m_width, bitsPerPixel);
}

SmartObject<Picture> GifDecoder::decode() {
    int bits = bitsPerPixel();
    allocateRow();
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    image->setDimensions(m_width, m_height);
    SmartObject<ColorTable> table = makeObject<ColorTable>();
    table->setRGBFormat();
    table->set(m_pColorTable, m_colorCount);
    image->setFormat(bits, table);
    auto storeRow = [&](int y) {
        readRow(bits);
        image->setPixels(0, y, m_width, 1, m_row.data());
    };
    // The stream yields rows in stored order, so each readRow must be paired with the line that
    // belongs to it.
    if (!m_interlaced) {
        for (int y = 0; y < m_height; ++y) storeRow(y);
    } else {
        for (const GifDecoderLocal::Pass& pass : GifDecoderLocal::kPasses)
            for (int y = pass.first; y < m_height; y += pass.step) storeRow(y);
    }
    return image->getImage();
}

SmartObject<Picture> decodeGifPicture(ObjectGif* gif) {
    // Without an image the answer is an empty picture; other defects found by setUp throw.
    if (!gif || !gif->m_imageDescriptor) return SmartObject<Picture>();
    SmartObject<GifDecoder> decoder = makeObject<GifDecoder>();
    decoder->setUp(gif);
    return decoder->decode();
}

void registerGifDecoder() { GifDataInputStream::registerClass(); }
