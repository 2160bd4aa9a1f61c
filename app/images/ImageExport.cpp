/*
 * Converts bitmap resources and pictures into image files. For a GIF made from a resource, the
 * header is read and its depth and size are checked before the colour table and pixel indices are
 * unpacked; both then go to a GifEncoder inside the replaceFile callback. A picture delivers its
 * own pixels instead, because its producer is started with the encoder as the consumer.
 */
#include "images/ImageExport.h"

#include <algorithm>
#include <vector>

#include "images/BmpParser.h"
#include "images/GifEncoder.h"
#include "io/ByteReader.h"
#include "io/ReplacementFile.h"
#include "lang/Throwable.h"

void saveBitmapResourceAsBmp(ResourceObject* resource, const String& path) {
    if (!resource) throw new NullPointerException();
    saveBitmapAsBmp(resource->getData(), resource->getSize(), path);
}

namespace {

struct DibInfo {
    uint32_t headerSize, clrUsed;
    int32_t width, height;
    uint16_t bitCount;
};

// The reads follow the field order of a BITMAPINFOHEADER and cannot be reordered. The dropped
// 16-bit value is the plane count; the 16 skipped bytes are compression, image size and the two
// resolutions.
DibInfo readDibInfo(ByteReader& r) {
    DibInfo info;
    info.headerSize = r.u32();
    info.width = int32_t(r.u32());
    info.height = int32_t(r.u32());
    r.u16();
    info.bitCount = r.u16();
    r.skipOrThrow(16);
    info.clrUsed = r.u32();
    return info;
}

// The colour table after the header, as far as the bitmap holds it; the
// entries it does not hold stay black.
SmartObject<IndexColorModel> dibModel(ByteReader& r, const DibInfo& info) {
    // The model gets the full range of the depth whatever clrUsed says: 4 bits give 16 entries in
    // 64 bytes.
    uint32_t entries = uint32_t(1) << info.bitCount;
    std::vector<uint8_t> table(size_t(entries) * 4, 0);
    // Only whole four-byte entries are copied: with 10 bytes remaining, 8 are read.
    if (r.seek(info.headerSize)) r.readBytes(table.data(), std::min<size_t>(table.size(), r.remaining() / 4 * 4));
    SmartObject<ColorTable> colors = makeObject<ColorTable>();
    colors->setBGRAFormat();
    colors->set(table.data(), int(entries));
    SmartObject<IndexColorModel> model = makeObject<IndexColorModel>(info.bitCount);
    model->setColorTable(colors);
    return model;
}

// The pixel indices, top row first, packed as the encoder takes them at
// the bitmap's depth: bytes, high nibbles first, or least significant bits
// first for 1 and 2 bits, one row right after the other. Rows the bitmap does not hold are index 0.
std::vector<uint8_t> dibPixels(const uint8_t* data, size_t size, const DibInfo& info, uint32_t rows) {
    size_t width = size_t(info.width), bits = info.bitCount;
    // Stored rows are padded to 32 bits: 10 pixels at 4 bits are 40 bits, hence 8 bytes.
    uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    uint64_t start = uint64_t(info.headerSize) + 4 * uint64_t(bmpColorTableEntries(info.bitCount, info.clrUsed));
    std::vector<uint8_t> out((width * rows * bits + 7) / 8, 0);
    bool bottomUp = info.height > 0;
    for (uint32_t y = 0; y < rows; ++y) {
        // A positive height means the bottom row is stored first, so output row 0 comes from
        // stored row rows - 1.
        uint64_t at = start + stride * (bottomUp ? rows - 1 - y : y);
        if (!ByteReader::contains(size, at, stride)) continue;
        const uint8_t* row = data + at;
        if (bits == 8) {
            std::copy(row, row + width, out.begin() + ptrdiff_t(y * width));
            continue;
        }
        for (size_t x = 0; x < width; ++x) {
            // The leftmost pixel sits in the highest bits: at 2 bits, x = 1 shifts its byte right
            // by 4.
            uint32_t v = (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
            // Counts pixels over the whole picture, so rows do not start on byte boundaries: at 1
            // bit and width 3, row 1 begins at bit 3 of byte 0.
            uint64_t k = uint64_t(y) * width + x;
            if (bits == 4)
                out[k / 2] = uint8_t(out[k / 2] | ((k & 1) ? v : v << 4));
            else
                out[k * bits / 8] = uint8_t(out[k * bits / 8] | v << (k * bits % 8));
        }
    }
    return out;
}

}  // namespace

void saveBitmapResourceAsGif(ResourceObject* resource, const String& path) {
    if (!resource) throw new NullPointerException();
    const uint8_t* data = resource->getData();
    size_t size = resource->getSize();
    ByteReader r(data, size);
    DibInfo info = readDibInfo(r);
    if (info.bitCount != 1 && info.bitCount != 2 && info.bitCount != 4 && info.bitCount != 8) return;
    // INT32_MIN is refused because its row count, 2^31, would not fit the int the encoder takes.
    if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN)
        throw new IllegalArgumentException(String("Picture size out of range"));
    uint32_t rows = uint32_t(info.height < 0 ? -int64_t(info.height) : info.height);
    // The product is formed in 64 bits and checked before dibPixels allocates its buffer.
    if (uint64_t(info.width) * rows > MemoryImage::getPixelLimit())
        throw new IllegalArgumentException(String("Picture size out of range"));
    SmartObject<IndexColorModel> model = dibModel(r, info);
    std::vector<uint8_t> pixels = dibPixels(data, size, info, rows);
    replaceFile(path, [&](OutputStream* out) {
        SmartObject<GifEncoder> encoder = makeObject<GifEncoder>();
        encoder->setOutputStream(out);
        encoder->setDimensions(info.width, int(rows));
        encoder->setColorModel(model);
        encoder->setPixels(0, 0, info.width, int(rows), model, pixels.data(), 0, 0);
        encoder->imageComplete(0);
    });
}

void saveImageAsGif(Picture* image, const String& path) {
    if (!image) throw new NullPointerException();
    ImageProducer* producer = image->getSource();
    replaceFile(path, [&](OutputStream* out) {
        SmartObject<GifEncoder> encoder = makeObject<GifEncoder>();
        encoder->setOutputStream(out);
        producer->startProduction(encoder.get());
    });
}
