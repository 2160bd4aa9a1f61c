#include "larkwin/ImageViewer.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Peers.h"
#include "StreamBytes.h"
#include "io/ByteReader.h"
#include "io/FileSystem.h"
#include "io/Stream.h"
#include "lang/Throwable.h"
#include "larkwin/Images.h"

LARK_IMPLEMENT_CLASS(ImageViewer, JComponent)
LARK_BEGIN_INTERFACE_MAP(ImageViewer, JComponent)
LARK_INTERFACE(ImageViewer, ISaveIOStream)
LARK_INTERFACE(ImageViewer, ISaveFile)
LARK_INTERFACE(ImageViewer, IObjectViewer)
LARK_END_INTERFACE_MAP()

// A packed DIB starts with its info header:
//   u32 header size: 12 (core header), 40, 52, 56, 108 or 124
//   core header:  u16 width, u16 height, u16 planes, u16 bits per pixel;
//                 the colour table has 3-byte entries
//   other headers: i32 width, i32 height, u16 planes, u16 bits per pixel,
//                 u32 compression (3 = bit fields, 6 = alpha bit fields),
//                 u32 image size, i32, i32 resolution, u32 colours used, ...;
//                 4-byte table entries; a 40-byte header with bit fields is
//                 followed by 3 (or 4) u32 masks
// The colour table holds "colours used" entries, or 2^bits when that is 0
// and bits <= 8. The pixels follow the table.
namespace {

constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kBitFields = 3, kAlphaBitFields = 6;

bool isHeaderSize(uint32_t size) {
    return size == 12 || size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

// Bytes between the start of the DIB and its pixels; false for no DIB.
bool pixelOffset(ByteReader& dib, uint64_t* offset) {
    uint32_t headerSize;
    if (!dib.readU32LE(&headerSize) || !isHeaderSize(headerSize) || !dib.has(headerSize - 4)) return false;
    uint16_t planes, bits;
    uint32_t compression = 0, used = 0;
    if (headerSize == 12) {
        if (!dib.seek(6) || !dib.readU16LE(&planes) || !dib.readU16LE(&bits)) return false;
    } else {
        if (!dib.seek(12) || !dib.readU16LE(&planes) || !dib.readU16LE(&bits) || !dib.readU32LE(&compression)) return false;
        if (!dib.seek(32) || !dib.readU32LE(&used)) return false;
    }
    if (planes != 1 || bits == 0 || bits > 32) return false;
    uint64_t masks = 0;
    if (headerSize == 40 && compression == kBitFields) masks = 12;
    if (headerSize == 40 && compression == kAlphaBitFields) masks = 16;
    uint64_t entries = used ? used : (bits <= 8 ? 1u << bits : 0);
    if (entries > 256 && bits <= 8) return false;
    uint64_t entrySize = headerSize == 12 ? 3 : 4;
    *offset = headerSize + masks + entries * entrySize;
    return *offset <= dib.length();
}

SmartObject<Image> imageOf(const QImage& decoded) {
    QImage argb = decoded.convertToFormat(QImage::Format_ARGB32);
    SmartObject<Image> image = makeObject<Image>(argb.width(), argb.height());
    for (int y = 0; y < argb.height(); ++y) image->setRow(y, reinterpret_cast<const uint32_t*>(argb.constScanLine(y)));
    return image;
}

// What a BMP file's uncompressed pixels need: where they start, the bytes of
// one row (padded to 4) and the number of rows; false for the compressed
// forms, whose length follows from their codes.
struct PixelLayout {
    uint32_t headerSize = 0;
    int32_t height = 0;  // as stored: negative for rows top first
    uint64_t offset = 0;
    uint64_t width = 0;
    uint64_t rowBytes = 0;
    uint64_t rows = 0;
};

// Where a BMP file's info header keeps the height of the other headers than
// the core one.
constexpr size_t kHeightOffset = kFileHeaderSize + 8;

bool uncompressedLayout(const uint8_t* file, size_t length, PixelLayout* layout) {
    ByteReader bmp(file, length);
    uint16_t magic, planes, bits;
    uint32_t pixels, compression = 0;
    if (!bmp.readU16LE(&magic) || magic != 0x4D42 || !bmp.seek(10) || !bmp.readU32LE(&pixels) ||
        !bmp.readU32LE(&layout->headerSize) || !isHeaderSize(layout->headerSize))
        return false;
    int64_t width, height;
    if (layout->headerSize == 12) {
        uint16_t w, h;
        if (!bmp.readU16LE(&w) || !bmp.readU16LE(&h) || !bmp.readU16LE(&planes) || !bmp.readU16LE(&bits)) return false;
        width = w;
        height = h;
    } else {
        uint32_t w, h;
        if (!bmp.readU32LE(&w) || !bmp.readU32LE(&h) || !bmp.readU16LE(&planes) || !bmp.readU16LE(&bits) ||
            !bmp.readU32LE(&compression))
            return false;
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
    }
    if (compression != 0 && compression != kBitFields && compression != kAlphaBitFields) return false;
    if (bits == 0 || bits > 32) return false;
    layout->height = static_cast<int32_t>(height);
    layout->offset = pixels;
    layout->width = static_cast<uint64_t>(std::abs(width));
    layout->rowBytes = (layout->width * bits + 31) / 32 * 4;
    layout->rows = static_cast<uint64_t>(std::abs(height));
    return true;
}

// Qt's reader leaves the rows that the pixel data does not reach as it found
// the memory, which then shows as noise. A packed DIB of an icon or cursor
// image (twice its height: its colours, then a one-bit mask) is shown at its
// own height; any other bitmap cut short shows its missing rows cleared.
// Answers the rows of the picture that the pixel data holds (all of them when
// nothing is missing or the layout is not one this can tell).
uint64_t completeRows(std::vector<uint8_t>* file, bool packedDib, PixelLayout* layout) {
    if (!uncompressedLayout(file->data(), file->size(), layout) || layout->rowBytes == 0) return UINT64_MAX;
    uint64_t present = file->size() > layout->offset ? file->size() - layout->offset : 0;
    if (present / layout->rowBytes >= layout->rows) return UINT64_MAX;
    uint64_t half = layout->rows / 2;
    uint64_t maskRowBytes = (layout->width + 31) / 32 * 4;
    if (packedDib && layout->headerSize != 12 && layout->rows % 2 == 0 && present / (layout->rowBytes + maskRowBytes) >= half) {
        uint32_t height = static_cast<uint32_t>(layout->height / 2);
        for (size_t i = 0; i < 4; ++i) (*file)[kHeightOffset + i] = static_cast<uint8_t>(height >> (8 * i));
        return UINT64_MAX;
    }
    return present / layout->rowBytes;
}

void clearMissingRows(QImage* image, const PixelLayout& layout, uint64_t present) {
    if (present >= static_cast<uint64_t>(image->height())) return;
    // Rows are stored bottom row first unless the height is negative.
    int first = layout.height < 0 ? static_cast<int>(present) : 0;
    int last = layout.height < 0 ? image->height() : image->height() - static_cast<int>(present);
    for (int y = first; y < last; ++y) std::memset(image->scanLine(y), 0, static_cast<size_t>(image->bytesPerLine()));
}

bool decodeBmp(std::vector<uint8_t> file, bool packedDib, QImage* decoded) {
    PixelLayout layout;
    uint64_t present = completeRows(&file, packedDib, &layout);
    if (file.size() > 0x7FFFFFFF || !decoded->loadFromData(file.data(), static_cast<int>(file.size()), "BMP") ||
        decoded->isNull())
        return false;
    clearMissingRows(decoded, layout, present);
    return true;
}

// libpng allocates what a chunk claims before it reads it, so a PNG of a few
// hundred bytes whose chunk claims two gigabytes takes that much memory. A
// chunk that runs past the end of the bytes ends the file instead: the bytes
// before it, closed by an IEND chunk, are what the reader gets. Empty when
// the bytes are no PNG or every chunk fits.
std::vector<uint8_t> pngWithinItsBytes(const uint8_t* data, size_t length) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t kEnd[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    constexpr uint32_t kEndType = 0x49454E44;
    if (length < sizeof kSignature || std::memcmp(data, kSignature, sizeof kSignature) != 0) return {};
    ByteReader png(data, length);
    png.seek(sizeof kSignature);
    for (;;) {
        size_t start = png.offset();
        uint32_t size, type;
        if (!png.readU32BE(&size) || !png.readU32BE(&type)) return {};
        if (!png.skip(static_cast<size_t>(size)) || !png.skip(4)) {
            std::vector<uint8_t> cut(data, data + start);
            cut.insert(cut.end(), kEnd, kEnd + sizeof kEnd);
            return cut;
        }
        if (type == kEndType) return {};
    }
}

bool decodeOther(const uint8_t* data, size_t length, QImage* decoded) {
    std::vector<uint8_t> cut = pngWithinItsBytes(data, length);
    if (!cut.empty()) {
        data = cut.data();
        length = cut.size();
    }
    return decoded->loadFromData(data, static_cast<int>(length)) && !decoded->isNull();
}

}  // namespace

bool bmpFileOfPackedDib(const uint8_t* data, size_t length, std::vector<uint8_t>* out) {
    ByteReader dib(data, length);
    uint64_t offset;
    if (!pixelOffset(dib, &offset) || length > 0xFFFFFFFFu - kFileHeaderSize) return false;
    uint32_t fileSize = static_cast<uint32_t>(length + kFileHeaderSize);
    uint32_t pixels = static_cast<uint32_t>(offset + kFileHeaderSize);
    std::vector<uint8_t> file(kFileHeaderSize + length);
    const uint8_t header[kFileHeaderSize] = {
        'B', 'M',
        static_cast<uint8_t>(fileSize), static_cast<uint8_t>(fileSize >> 8), static_cast<uint8_t>(fileSize >> 16),
        static_cast<uint8_t>(fileSize >> 24),
        0, 0, 0, 0,
        static_cast<uint8_t>(pixels), static_cast<uint8_t>(pixels >> 8), static_cast<uint8_t>(pixels >> 16),
        static_cast<uint8_t>(pixels >> 24),
    };
    std::memcpy(file.data(), header, kFileHeaderSize);
    if (length) std::memcpy(file.data() + kFileHeaderSize, data, length);
    *out = std::move(file);
    return true;
}

SmartObject<Image> decodeImage(const uint8_t* data, size_t length) {
    if (!data || !length || length > 0x7FFFFFFF) return SmartObject<Image>();
    QImage decoded;
    if (length >= 2 && data[0] == 'B' && data[1] == 'M') {
        if (decodeBmp(std::vector<uint8_t>(data, data + length), false, &decoded)) return imageOf(decoded);
    } else if (decodeOther(data, length, &decoded)) {
        return imageOf(decoded);
    }
    std::vector<uint8_t> file;
    if (bmpFileOfPackedDib(data, length, &file) && decodeBmp(std::move(file), true, &decoded)) return imageOf(decoded);
    return SmartObject<Image>();
}

// --- The viewer ------------------------------------------------------------------------------

bool ImageViewer::loadBytes(const uint8_t* data, size_t length) {
    SmartObject<Image> image = decodeImage(data, length);
    if (!image) return false;
    setImage(image.get());
    return true;
}

bool ImageViewer::loadStream(InputStream* in) {
    std::vector<uint8_t> bytes;
    return tryReadWholeStream(in, &bytes) && loadBytes(bytes.data(), bytes.size());
}

bool ImageViewer::loadFile(const String& path) {
    std::vector<uint8_t> bytes;
    if (!tryReadWholeFile(path, &bytes)) return false;
    return loadBytes(bytes.data(), bytes.size());
}

void ImageViewer::setImage(Image* image) {
    m_pImage = image;
    if (hasPeer()) applyState();
}

SmartObject<Image> imageOfPicture(const Picture* picture) {
    if (!picture || picture->getWidth() <= 0 || picture->getHeight() <= 0) return SmartObject<Image>();
    SmartObject<Image> image = makeObject<Image>(picture->getWidth(), picture->getHeight());
    for (int y = 0; y < picture->getHeight(); ++y) {
        for (int x = 0; x < picture->getWidth(); ++x) {
            const uint8_t* rgba = picture->pixelAt(x, y);
            image->setPixel(x, y, uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 | uint32_t(rgba[1]) << 8 | rgba[2]);
        }
    }
    return image;
}

void ImageViewer::setPicture(Picture* picture) { setImage(imageOfPicture(picture).get()); }

Object* ImageViewer::getObject() { return m_pObject.get(); }

// Only an ObjectImage with a picture is taken; anything else leaves the
// viewer without an object and shows nothing new.
void ImageViewer::setObject(Object* object) {
    auto* shown = object && ObjectImage::s_class.isKindOf(object) ? static_cast<ObjectImage*>(object) : nullptr;
    if (!shown || !shown->getImage()) {
        m_pObject = nullptr;
        return;
    }
    m_pObject = shown;
    setPicture(shown->getImage());
}

ComponentPeer* ImageViewer::createPeer() {
    auto* area = new QScrollArea;
    auto* label = new QLabel;
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    area->setWidget(label);
    area->setWidgetResizable(true);
    area->setBackgroundRole(QPalette::Dark);
    return new ComponentPeer(this, area);
}

void ImageViewer::applyState() {
    JComponent::applyState();
    auto* label = static_cast<QLabel*>(static_cast<QScrollArea*>(m_pPeer->widget())->widget());
    label->setPixmap(m_pImage ? QPixmap::fromImage(toQImage(m_pImage.get())) : QPixmap());
}

void registerImageViewerClasses() { ImageViewer::registerCodeObject(); }
