/*
 * Turns pixel values into GIF87a bytes and sends them to the output stream as it goes. Pixels
 * arrive either through the image consumer calls or row by row from saveGifAs, which decodes a
 * parsed file; both feed an LzwEncoder, whose codes pass through an LzwCodeWriter into a
 * GifDataOutputStream that frames them as sub-blocks. The order of calls is fixed because nothing
 * written is revisited: stream, dimensions and colours first, then writeHeader, startImage, pixels
 * and finishImage. setColorModel writes the header and starts the image itself, so it needs the
 * stream and dimensions set beforehand.
 */
#include "images/GifEncoder.h"

#include <algorithm>
#include <cstring>

#include "images/GifDecoder.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(GifDataOutputStream, CodeObject)
LARK_BEGIN_INTERFACE_MAP(GifDataOutputStream, CodeObject)
LARK_INTERFACE(GifDataOutputStream, OutputStream)
LARK_END_INTERFACE_MAP()

namespace {
const int32_t kBlockSize = 255;
}

// ----------------------------------------------------- GifDataOutputStream

GifDataOutputStream::GifDataOutputStream(OutputStream* target) : m_pTarget(target), m_count(0) {}

GifDataOutputStream::~GifDataOutputStream() {
    if (!m_pTarget) return;
    try {
        // Flushing here writes pending bytes and the zero count; an exception must not leave a
        // destructor, so it is caught and deleted.
        m_pTarget->flush();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

void GifDataOutputStream::writeBlock() {
    int32_t count = m_count;
    // Cleared before the writes, so a target that throws does not get the same bytes again from a
    // later flush, such as the destructor's.
    m_count = 0;
    if (!m_pTarget) return;
    m_pTarget->write(count);
    m_pTarget->write(m_block, 0, count);
}

void GifDataOutputStream::write(int value) {
    if (m_count >= kBlockSize) writeBlock();
    m_block[m_count++] = uint8_t(value);
}

void GifDataOutputStream::write(const unsigned char* bytes, int offset, int length) {
    checkStreamBuffer(bytes, offset, length);
    while (length > 0) {
        // After write(int) has filled the block, n is 0 here: this pass copies nothing and sends
        // the block, and the next one starts with it empty.
        int n = std::min(length, kBlockSize - m_count);
        std::memcpy(m_block + m_count, bytes + offset, size_t(n));
        m_count += n;
        offset += n;
        length -= n;
        if (m_count >= kBlockSize) writeBlock();
    }
}

// Each call with a target ends the data with a zero count, even with nothing pending, so it
// belongs at the end of the image and not between rows.
void GifDataOutputStream::flush() {
    if (m_count > 0) writeBlock();
    if (!m_pTarget) return;
    m_pTarget->write(0);
    m_pTarget->flush();
}

void GifDataOutputStream::close() {
    if (!m_pTarget) return;
    OutputStreamPtr target = m_pTarget;
    // Detached before closing, so a second close and the destructor find no target. Pending bytes
    // need a flush first.
    m_pTarget = OutputStreamPtr();
    target->close();
}

// -------------------------------------------------------------- LzwEncoder

LzwEncoder::LzwEncoder(LzwCodeWriter* writer, int minimumCodeSize)
    : m_initialWidth(minimumCodeSize + 1), m_clearCode(1 << minimumCodeSize), m_endCode(m_clearCode + 1),
      m_firstFree(m_clearCode + 2), m_width(m_initialWidth), m_prefix(-1), m_nextFree(m_firstFree),
      m_limit(1 << m_initialWidth), m_fresh(true), m_pWriter(writer) {
    m_pWriter->setCodeWidth(m_initialWidth);
    clearTable();
}

void LzwEncoder::clearTable() {
    for (int32_t i = 0; i < kLastCode; ++i) m_nodes[i] = {uint8_t(i < m_clearCode ? i : 0), -1, -1};
    m_width = m_initialWidth;
    m_limit = 1 << m_width;
    m_nextFree = m_firstFree;
    m_pWriter->setCodeWidth(m_width);
}

void LzwEncoder::start() {
    clearTable();
    m_prefix = -1;
    m_pWriter->writeCode(uint32_t(m_clearCode));
    m_fresh = false;
}

void LzwEncoder::addNode(uint8_t value) {
    Node& node = m_nodes[m_nextFree];
    node.value = value;
    node.child = -1;
    node.sibling = m_nodes[m_prefix].child;
    m_nodes[m_prefix].child = m_nextFree;
    ++m_nextFree;
    // The width grows once the node just added no longer fits. With a minimum code size of 2 the
    // first free code is 6 and the limit 8: adding node 8 makes m_nextFree 9, and the codes widen
    // from 3 to 4 bits.
    if (m_nextFree > m_limit) {
        ++m_width;
        m_limit <<= 1;
        m_pWriter->setCodeWidth(m_width);
    }
}

void LzwEncoder::encodeValue(uint8_t value) {
    // Values outside the alphabet are cut to its low bits; with a code size of 2, 6 becomes 2.
    // Uncut, it would index the clear code or a string node.
    if (value >= m_clearCode) value = uint8_t(value & (m_clearCode - 1));
    if (m_prefix < 0) {
        m_prefix = value;
        return;
    }
    for (int32_t n = m_nodes[m_prefix].child; n >= 0; n = m_nodes[n].sibling) {
        if (m_nodes[n].value == value) {
            m_prefix = n;
            return;
        }
    }
    m_pWriter->writeCode(uint32_t(m_prefix));
    addNode(value);
    if (m_nextFree < kLastCode) {
        m_prefix = value;
        return;
    }
    // The table is full: the value goes out alone and everything restarts.
    m_pWriter->writeCode(value);
    // The clear code must go out at the old width, before clearTable resets it.
    m_pWriter->writeCode(uint32_t(m_clearCode));
    clearTable();
    m_prefix = -1;
}

void LzwEncoder::encode(const uint8_t* pixels, int64_t count, int mode) {
    if (mode < 1 || mode > 8 || count <= 0 || !pixels) return;
    if (m_fresh) start();
    if (mode == 8) {
        for (int64_t i = 0; i < count; ++i) encodeValue(pixels[i]);
    } else if (mode == 4) {
        for (int64_t i = 0; i < count; ++i) encodeValue(uint8_t((i & 1) ? pixels[i / 2] & 15 : pixels[i / 2] >> 4));
    } else {
        uint32_t mask = (1u << mode) - 1;
        for (int64_t i = 0; i < count; ++i) {
            uint64_t bit = uint64_t(i) * uint64_t(mode);
            uint32_t bits = pixels[bit / 8];
            // A value that crosses a byte boundary needs the next byte, read just then so that the
            // last value does not run past the buffer. With mode 3, value 2 starts at bit 6 and
            // takes two bits of byte 0 and one of byte 1.
            if (bit % 8 + uint64_t(mode) > 8) bits |= uint32_t(pixels[bit / 8 + 1]) << 8;
            encodeValue(uint8_t((bits >> (bit % 8)) & mask));
        }
    }
}

void LzwEncoder::finish() {
    if (m_fresh) start();
    if (m_prefix >= 0) m_pWriter->writeCode(uint32_t(m_prefix));
    m_pWriter->writeCode(uint32_t(m_endCode));
    m_pWriter->finish();
    m_prefix = -1;
    m_fresh = true;
}

// -------------------------------------------------------------- GifEncoder

namespace {

const uint8_t kScreenStart[7] = {0, 0, 0, 0, 0x80, 0, 0};
const uint8_t kImageStart[10] = {0x2C, 0, 0, 0, 0, 0, 0, 0, 0, 0};

void putWord(uint8_t* at, int value) {
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
}

// The screen's background is entry 10 of the global table where the table
// has one; readers refuse an index past the table's 2^bits entries.
constexpr uint8_t kBackgroundIndex = 10;
uint8_t backgroundIndex(int bits) { return (1 << bits) > kBackgroundIndex ? kBackgroundIndex : 0; }

}  // namespace

GifEncoder::GifEncoder() {
    std::memcpy(m_screen, kScreenStart, sizeof m_screen);
    std::memcpy(m_image, kImageStart, sizeof m_image);
}

GifEncoder::~GifEncoder() = default;

void GifEncoder::setOutputStream(OutputStream* stream) { m_pOut = OutputStreamPtr(stream); }

// A GIF file keeps its sizes in 16 bits.
void GifEncoder::setDimensions(int width, int height) {
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        throw new IllegalArgumentException(String("Picture size out of range"));
    putWord(m_screen, width);
    putWord(m_screen + 2, height);
    putWord(m_image + 5, width);
    putWord(m_image + 7, height);
}

void GifEncoder::setColorModel(ColorModel* model) {
    IndexColorModel* index = dynamic_cast<IndexColorModel*>(model);
    ColorTable* table = index ? index->getColorTable() : nullptr;
    int bits = index ? index->getPixelSize() : 0;
    // index is null for another kind of model. An index model without a table passes, and
    // writeHeader then fills the colours with zeros.
    if (!index || (table && table->m_count > 256) || bits < 1 || bits > 8) throw new IllegalArgumentException();
    m_colorTable.clear();
    for (uint32_t i = 0; table && i < table->m_count; ++i) {
        uint8_t rgb[3];
        table->colorAt(i, rgb);
        m_colorTable.insert(m_colorTable.end(), rgb, rgb + 3);
    }
    // Bits less one goes into both the resolution and the table size: 4 bits give 0xB3.
    m_screen[4] = uint8_t(0x80 | (bits - 1) << 4 | (bits - 1));
    m_screen[5] = backgroundIndex(bits);
    writeHeader();
    // One-bit pictures also use a code size of 2, the smallest GIF allows.
    startImage(std::max(2, bits));
}

void GifEncoder::setPixels(int, int, int w, int h, ColorModel*, const uint8_t* pixels, int offset, int) {
    if (!m_pEncoder || !pixels || w <= 0 || h <= 0) return;
    m_pEncoder->encode(pixels + offset, int64_t(w) * h, inputMode());
}

void GifEncoder::imageComplete(int) { finishImage(); }

void GifEncoder::setColorTable(const uint8_t* rgb, int bits) {
    m_screen[4] = uint8_t((m_screen[4] & 0x88) | (bits - 1) << 4 | (bits - 1));
    if (rgb) m_colorTable.insert(m_colorTable.end(), rgb, rgb + (size_t(3) << bits));
}

// The table is written at the size the flags give: cut, or filled with zeros.
void GifEncoder::writeHeader() {
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '7', 'a'};
    bytes.insert(bytes.end(), m_screen, m_screen + sizeof m_screen);
    size_t tableBytes = gif::colorTableBytes(m_screen[4] & 7);
    size_t copied = std::min(tableBytes, m_colorTable.size());
    bytes.insert(bytes.end(), m_colorTable.begin(), m_colorTable.begin() + ptrdiff_t(copied));
    bytes.resize(bytes.size() + tableBytes - copied, 0);
    bytes.insert(bytes.end(), m_image, m_image + sizeof m_image);
    m_pOut->write(bytes.data(), 0, int(bytes.size()));
}

void GifEncoder::startImage(int minimumCodeSize) {
    m_pOut->write(minimumCodeSize);
    SmartObject<GifDataOutputStream> data = makeObject<GifDataOutputStream>(m_pOut.get());
    SmartObject<LzwCodeWriter> writer = makeObject<LzwCodeWriter>(static_cast<OutputStream*>(data.get()));
    m_pEncoder = makeObject<LzwEncoder>(writer, minimumCodeSize);
}

void GifEncoder::encodeRow(const uint8_t* pixels, int count, int bits) {
    if (m_pEncoder) m_pEncoder->encode(pixels, count, bits);
}

void GifEncoder::finishImage() {
    if (!m_pEncoder) return;
    m_pEncoder->finish();
    // The encoder is released before the trailer is written: a GifDataOutputStream destroyed with
    // it flushes to the same target, and those bytes must land ahead of the trailer. A second
    // finishImage then finds no encoder and writes nothing.
    m_pEncoder = SmartObject<LzwEncoder>();
    m_pOut->write(gif::kTrailer);
    m_pOut->flush();
}

// ----------------------------------------------------------------- re-save

void saveGifAs(ObjectGif* gif, OutputStream* out) {
    SmartObject<GifDecoder> decoder = makeObject<GifDecoder>();
    // setUp throws for a file without a usable image before anything has been written to out, so
    // the descriptor used next is present.
    decoder->setUp(gif);
    const uint8_t* image = gif->m_imageDescriptor;
    bool local = gif::hasLocalTable(image);
    int bits = (local ? gif::localTableBits(image) : gif::globalTableBits(gif->m_fileHeader)) + 1;
    SmartObject<GifEncoder> encoder = makeObject<GifEncoder>();
    encoder->setOutputStream(out);
    encoder->setDimensions(gif::word(image + 5), gif::word(image + 7));
    // A local table becomes the global one, so the image flags below keep just the interlace bit.
    encoder->setColorTable(local ? gif->m_imageColorTable : gif->m_colorTable, bits);
    encoder->m_image[9] = uint8_t(image[9] & 0x40);
    encoder->writeHeader();
    encoder->startImage(gif->m_lzwCodeSize);
    const uint8_t* row = decoder->allocateRow();
    for (int y = 0; y < decoder->m_height; ++y) {
        decoder->readRow(bits);
        encoder->encodeRow(row, decoder->m_width, bits);
    }
    encoder->finishImage();
}

void registerGifEncoder() { GifDataOutputStream::registerClass(); }
