/*
 * Turns a parsed PNG into a picture by inflating its image data and passing the restored rows to
 * an image consumer. setupPngRenderer has to run first: it copies the header values and palette
 * pointer into the renderer and joins the IDAT chunks into its input. render then announces size
 * and colour model, and deliverRows either sends whole rows or runs decodePass over the interlace
 * passes. Both paths call startRows, then readRow and outputRow for each row, and share m_row and
 * m_previous, because the filters work on the restored row above.
 */
#include "images/PngRenderer.h"

#include <cstdlib>
#include <cstring>

#include "io/ByteReader.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(PngRenderer, CodeObject)

namespace PngRendererLocal {
namespace {

// A pass holds the pixels at columns x0, x0 + dx, ... of the lines y0, y0 + dy, ...
struct Pass {
    int x0, y0, dx, dy;
};
// Listed in the order the passes lie in the data, since the input is read forwards only. In an 8
// by 8 picture they hold 1, 1, 2, 4, 8, 16 and 32 pixels, together 64.
const Pass kPasses[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                         {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

// Rows start on a byte boundary, so the bit count is rounded up: 10 pixels of 1 bit take (10 + 7)
// / 8 = 2 bytes. The 64-bit width keeps the product from overflowing.
uint64_t rowBytes(uint64_t width, int bitsPerPixel) { return (width * bitsPerPixel + 7) / 8; }

// Stored bits per pixel of a colour type and depth; 0 when not decodable.
int storedBits(int colorType, int depth) {
    bool wide = depth == 16;
    switch (colorType) {
        case 0: return (depth == 1 || depth == 2 || depth == 4 || depth == 8 || wide) ? depth : 0;
        // Any depth other than 16 counts as 8 bits for true colour, here and for type 6;
        // setupPngRenderer stores the depth to match.
        case 2: return wide ? 48 : 24;
        case 3: return (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? depth : 0;
        case 4: return wide ? 32 : (depth == 8 ? 16 : 0);
        case 6: return wide ? 64 : 32;
        default: return 0;
    }
}

}  // namespace
}  // namespace PngRendererLocal

// The defaults agree with each other: colour type 6 at depth 8 is 32 bits a pixel, which goes with
// a row start of 5.
PngRenderer::PngRenderer()
    : m_width(0), m_height(0), m_colorType(6), m_bitDepth(8), m_bitsPerPixel(32), m_pPalette(nullptr),
      m_paletteCount(0), m_interlaced(false), m_rowStart(5) {}

void PngRenderer::setInput(InputStream* stream) {
    // The old decoder goes before the stream it was made on is replaced. m_pSource then holds the
    // new stream for as long as the new decoder reads from it.
    m_pInput = SmartObject<DecoderInput>();
    m_pSource = InputStreamPtr(stream);
    m_pInput = makeObject<DecoderInput>(stream);
}

// ---------------------------------------------------------------- filters

void PngRenderer::unfilterSub(size_t length, size_t bpp) {
    uint8_t* x = m_row.data() + m_rowStart;
    // Must run left to right, because the byte bpp places back has to be restored already. The
    // first bpp bytes reach back into the zero prefix, and the signed casts make that negative
    // index work.
    for (size_t i = 0; i < length; ++i) x[i] = uint8_t(x[i] + x[ptrdiff_t(i) - ptrdiff_t(bpp)]);
}

void PngRenderer::unfilterUp(size_t length) {
    uint8_t* x = m_row.data() + m_rowStart;
    const uint8_t* b = m_previous.data() + m_rowStart;
    // m_previous holds the row above after its own filter was undone; for the first row it is all
    // zero, so the bytes stay as they are.
    for (size_t i = 0; i < length; ++i) x[i] = uint8_t(x[i] + b[i]);
}

void PngRenderer::unfilterAverage(size_t length, size_t bpp) {
    uint8_t* x = m_row.data() + m_rowStart;
    const uint8_t* b = m_previous.data() + m_rowStart;
    // The sum is taken in unsigned, not in a byte, so the ninth bit survives: 200 and 100 give
    // 150, where a wrapped sum would give 22. Only the final addition wraps at 256.
    for (size_t i = 0; i < length; ++i) x[i] = uint8_t(x[i] + (unsigned(x[ptrdiff_t(i) - ptrdiff_t(bpp)]) + b[i]) / 2);
}

void PngRenderer::unfilterPaeth(size_t length, size_t bpp) {
    uint8_t* x = m_row.data() + m_rowStart;
    const uint8_t* b = m_previous.data() + m_rowStart;
    for (size_t i = 0; i < length; ++i) {
        // Left, above and above left. They are ints because p may fall outside 0 to 255.
        int a = x[ptrdiff_t(i) - ptrdiff_t(bpp)], up = b[i], c = b[ptrdiff_t(i) - ptrdiff_t(bpp)];
        int p = a + up - c;
        int pa = std::abs(p - a), pb = std::abs(p - up), pc = std::abs(p - c);
        // Picks the neighbour nearest to p, with ties going to left, then above; the encoder used
        // the same order, so it must not change. With a = 10, up = 20 and c = 15, p is 15, the
        // distances are 5, 5 and 0, and 15 is the predictor.
        int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? up : c);
        x[i] = uint8_t(x[i] + predictor);
    }
}

// ------------------------------------------------------------------- rows

// Pixels of 6 and 8 bytes need a longer zero prefix than the usual five.
void PngRenderer::startRows(size_t length) {
    // The prefix must hold a whole pixel before the filter byte's successor: at 8 bytes a pixel,
    // the look back from the first row byte lands on index 1.
    m_rowStart = m_bitsPerPixel > 32 ? 9 : 5;
    m_row.assign(length + m_rowStart, 0);
    // Zeroing both rows matters for each interlace pass too, since a pass must not filter against
    // the last row of the pass before.
    m_previous.assign(length + m_rowStart, 0);
}

// A read that comes short leaves the bytes of the row before.
void PngRenderer::readRow(size_t length) {
    // The current row becomes the row above before new data overwrites it, so readRow has to be
    // called once for each stored row, in order.
    std::memcpy(m_previous.data(), m_row.data(), length + m_rowStart);
    size_t want = length + 1, got = 0;
    while (got < want) {
        // The filter byte lands just before m_rowStart and the pixels at it. One read may return
        // less than asked for, hence the loop.
        int n = m_pInput->read(m_row.data() + m_rowStart - 1, static_cast<int>(got), static_cast<int>(want - got));
        if (n <= 0) break;
        got += size_t(n);
    }
    // With no data left the filter counts as none, and the row repeats the one before it.
    if (got == 0) m_row[m_rowStart - 1] = 0;
    uint8_t filter = m_row[m_rowStart - 1];
    // The filters look back across this byte as part of the zero prefix, so its value must be gone
    // before they run.
    m_row[m_rowStart - 1] = 0;
    // Pixels smaller than a byte are filtered against the byte next to them.
    size_t bpp = m_bitsPerPixel >= 8 ? m_bitsPerPixel / 8 : 1;
    switch (filter) {
        case 1: unfilterSub(length, bpp); break;
        case 2: unfilterUp(length); break;
        case 3: unfilterAverage(length, bpp); break;
        case 4: unfilterPaeth(length, bpp); break;
        default: break;
    }
}

bool PngRenderer::needsConversion() const {
    // Greyscale is always expanded to colour samples; palette indexes and 8-bit true colour go
    // over as stored.
    return m_colorType == 0 || m_colorType == 4 || m_bitDepth == 16;
}

size_t PngRenderer::outputPixelBytes() const {
    if (m_colorType == 3) return 1;
    return (m_colorType == 4 || m_colorType == 6) ? 4 : 3;
}

// Greyscale of 1 to 8 bits is scaled to 8 bits; 16-bit samples keep their
// high byte.
const uint8_t* PngRenderer::outputRow(int width) {
    const uint8_t* row = m_row.data() + m_rowStart;
    // The result points into m_row or m_converted and holds only until the next row is read or
    // converted.
    if (!needsConversion()) return row;
    size_t out = outputPixelBytes();
    m_converted.resize(size_t(width) * out);
    int samples = m_colorType == 0 ? 1 : m_colorType == 4 ? 2 : m_colorType == 2 ? 3 : 4;
    for (int i = 0; i < width; ++i) {
        uint8_t* o = &m_converted[size_t(i) * out];
        uint8_t v[4] = {0, 0, 0, 255};
        for (int s = 0; s < samples; ++s) {
            if (m_bitDepth == 16) {
                // Samples are stored high byte first, so the even offset is the high byte.
                v[s] = row[(size_t(i) * samples + s) * 2];
            } else if (m_bitDepth == 8) {
                v[s] = row[size_t(i) * samples + s];
            } else {
                int perByte = 8 / m_bitDepth, max = (1 << m_bitDepth) - 1;
                // The leftmost pixel sits in the highest bits. At depth 2, pixel 1 has shift 4, so
                // the byte 0x60 yields 2, scaled to 2 * 255 / 3 = 170.
                int shift = 8 - m_bitDepth * (i % perByte + 1);
                v[s] = uint8_t(((row[i / perByte] >> shift) & max) * 255 / max);
            }
        }
        if (samples <= 2) {
            o[0] = o[1] = o[2] = v[0];
            // Only greyscale with alpha gets here with four output bytes; its second sample is the
            // alpha.
            if (out == 4) o[3] = v[1];
        } else {
            std::memcpy(o, v, out);
        }
    }
    return m_converted.data();
}

SmartObject<ColorModel> PngRenderer::makeModel() const {
    if (m_colorType == 3) {
        SmartObject<ColorTable> table = makeObject<ColorTable>();
        table->setBGRFormat();
        table->set(m_pPalette, m_paletteCount);
        // The index model takes the stored bit count, since whole rows of 1, 2 or 4-bit indexes
        // are handed over still packed.
        SmartObject<IndexColorModel> model = makeObject<IndexColorModel>(m_bitsPerPixel);
        model->setColorTable(table);
        return SmartObject<ColorModel>(model.get());
    }
    SmartObject<DirectColorModel> model = makeObject<DirectColorModel>();
    if (outputPixelBytes() == 4)
        model->setBGRAFormat();
    else
        model->setBGRFormat();
    return SmartObject<ColorModel>(model.get());
}

void PngRenderer::render(ImageConsumer* consumer) {
    if (!m_pInput) throw new NullPointerException(String("PNG renderer has no input"));
    // The consumer learns size and model before any row arrives. Rows are drawn from m_pInput,
    // which nothing here rewinds, so another rendering needs a new setInput.
    consumer->setDimensions(m_width, m_height);
    m_pModel = makeModel();
    consumer->setColorModel(m_pModel);
    deliverRows(consumer);
    consumer->imageComplete(0);
    m_pModel = SmartObject<ColorModel>();
}

void PngRenderer::deliverRows(ImageConsumer* consumer) {
    if (m_interlaced) {
        consumer->setHints(ImageConsumer::kInterlaced);
        for (const PngRendererLocal::Pass& p : PngRendererLocal::kPasses) decodePass(consumer, p.x0, p.y0, p.dx, p.dy);
        return;
    }
    consumer->setHints(ImageConsumer::kRowsInOrder);
    size_t length = PngRendererLocal::rowBytes(uint64_t(m_width), m_bitsPerPixel);
    startRows(length);
    // The bytes of a row as delivered, not as stored: 10 greyscale pixels of 1 bit are read as 2
    // bytes but handed over as 30.
    int scan = static_cast<int>(needsConversion() ? size_t(m_width) * outputPixelBytes() : length);
    for (int y = 0; y < m_height; ++y) {
        readRow(length);
        consumer->setPixels(0, y, m_width, 1, nullptr, outputRow(m_width), 0, scan);
    }
}

// Pixels of fewer than 8 bits go over one at a time in the high bits of a
// byte, where the index model reads pixel 0.
void PngRenderer::decodePass(ImageConsumer* consumer, int x0, int y0, int dx, int dy) {
    // Rounds up to count a partly covered last step: a width of 5 gives the second pass (5 - 4 +
    // 7) / 8 = 1 column, a width of 4 none.
    int passWidth = m_width > x0 ? (m_width - x0 + dx - 1) / dx : 0;
    int passHeight = m_height > y0 ? (m_height - y0 + dy - 1) / dy : 0;
    // An empty pass has no bytes in the data, not even filter bytes, so reading a row for it would
    // shift all later passes.
    if (passWidth == 0 || passHeight == 0) return;
    size_t length = PngRendererLocal::rowBytes(uint64_t(passWidth), m_bitsPerPixel);
    startRows(length);
    size_t out = outputPixelBytes();
    int scan = static_cast<int>(PngRendererLocal::rowBytes(uint64_t(m_width), m_bitsPerPixel));
    for (int j = 0; j < passHeight; ++j) {
        readRow(length);
        const uint8_t* row = outputRow(passWidth);
        for (int i = 0; i < passWidth; ++i) {
            uint8_t packed;
            const uint8_t* pixel = row + size_t(i) * out;
            if (m_colorType == 3 && m_bitsPerPixel < 8) {
                int perByte = 8 / m_bitsPerPixel;
                int shift = 8 - m_bitsPerPixel * (i % perByte + 1);
                // Moves the index to the top of the byte: for 4-bit pixel 1 of the byte 0x3A, the
                // shift is 0, the index 0xA and the packed byte 0xA0.
                packed = uint8_t(((row[i / perByte] >> shift) & ((1 << m_bitsPerPixel) - 1)) << (8 - m_bitsPerPixel));
                pixel = &packed;
            }
            consumer->setPixels(x0 + i * dx, y0 + j * dy, 1, 1, nullptr, pixel, 0, scan);
        }
    }
}

// ------------------------------------------------------------------ setup

namespace PngRendererLocal {
namespace {

const char kNoHeader[] = "PNG file has no image header";
const char kBadFormat[] = "Unsupported PNG pixel format";

// The chunk's offset inside the object's bytes.
size_t chunkOffset(ObjectPng* png, const uint8_t* chunk) { return size_t(chunk - png->m_pData); }

// All IDAT data, one chunk after the other, as one stream.
InputStreamPtr idatStream(ObjectPng* png) {
    // The compressed stream may be split between chunks at any byte, so the pieces are joined
    // before inflating. Only the data is copied, without length, type or CRC.
    OutputStreamPtr stream = newByteArrayStream();
    ByteReader reader(png->m_pData, png->m_nSize, ByteReader::bigEndian);
    for (const uint8_t* chunk : png->m_idat) {
        reader.seek(chunkOffset(png, chunk));
        uint32_t length = reader.u32();
        reader.u32();
        if (!reader.has(length)) throw new IllegalArgumentException(String("PNG image data runs past the end"));
        const uint8_t* data = reader.data() + reader.offset();
        stream->write(data, 0, static_cast<int>(length));
    }
    return InputStreamPtr(stream.get());
}

}  // namespace
}  // namespace PngRendererLocal

void setupPngRenderer(ObjectPng* png, PngRenderer* renderer) {
    if (!png->m_pHeader) throw new IllegalArgumentException(String(PngRendererLocal::kNoHeader));
    ByteReader reader(png->m_pData, png->m_nSize, ByteReader::bigEndian);
    // The chunk pointer is at the length field; 8 bytes on, past the type, the header's fields
    // begin.
    reader.seek(PngRendererLocal::chunkOffset(png, png->m_pHeader) + 8);
    uint32_t width = reader.u32(), height = reader.u32();
    uint8_t depth = reader.u8(), colorType = reader.u8();
    reader.skip(2);
    uint8_t interlace = reader.u8();
    // The size is checked as unsigned numbers, before the casts to int below.
    MemoryImage::checkPictureSize(width, height);
    int bits = PngRendererLocal::storedBits(colorType, depth);
    if (bits == 0) throw new IllegalArgumentException(String(PngRendererLocal::kBadFormat));
    renderer->m_width = int(width);
    renderer->m_height = int(height);
    // Any interlace value other than 1 is treated as not interlaced.
    renderer->m_interlaced = interlace == 1;
    renderer->m_colorType = colorType;
    renderer->m_bitDepth = (colorType == 2 || colorType == 6) && depth != 16 ? 8 : depth;
    renderer->m_bitsPerPixel = uint8_t(bits);
    if (colorType == 3) {
        if (!png->m_pPalette) throw new IllegalArgumentException(String("Indexed PNG file has no palette"));
        ByteReader palette(png->m_pData, png->m_nSize, ByteReader::bigEndian);
        palette.seek(PngRendererLocal::chunkOffset(png, png->m_pPalette));
        uint32_t length = palette.u32();
        palette.u32();
        if (!palette.has(length)) throw new IllegalArgumentException(String("PNG palette runs past the end"));
        // A pointer into the object's bytes, not a copy, so they must stay alive at least until
        // render has built the colour model.
        renderer->m_pPalette = palette.data() + palette.offset();
        // Whole entries of three bytes count and a remainder is dropped: 768 bytes make 256
        // colours.
        renderer->m_paletteCount = int(length / 3 > 65535 ? 65535 : length / 3);
    }
    renderer->setInput(PngRendererLocal::idatStream(png));
}

SmartObject<Picture> buildPngPicture(ObjectPng* png) {
    // Missing parts give a null picture here; what setupPngRenderer rejects, such as a bad format,
    // still reaches the caller as an exception.
    if (!png || !png->m_pHeader || png->m_idat.empty()) return SmartObject<Picture>();
    SmartObject<PngRenderer> renderer = makeObject<PngRenderer>();
    setupPngRenderer(png, renderer);
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    renderer->render(image.get());
    return image->getImage();
}

void registerPngRenderer() {
    PngRenderer::registerClass();
    PngRenderer::s_class.setElementsPerBlock(4);
}
