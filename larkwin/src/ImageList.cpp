/*
 * Keeps pictures as rows of 32-bit ARGB words and serves cells cut from one horizontal strip,
 * decoded from a bitmap resource. The strip is as tall as a cell, and until a load succeeds every
 * request for a cell or icon gives an empty result. Each request copies pixels into a new image,
 * so a caller may change what it gets without touching the strip. Mask colour and overlays are
 * applied during that copy, not at load time.
 */
#include "larkwin/ImageList.h"

#include <cstring>
#include <string>

#include "io/ByteReader.h"
#include "lang/Throwable.h"
#include "memory/Memory.h"

LARK_IMPLEMENT_CLASS(Image, CodeObject)
LARK_IMPLEMENT_CLASS(ImageList, CodeObject)

// --- Images ----------------------------------------------------------------

// A picture the heap cannot hold is refused with the size it asked for.
Image::Image(int width, int height) : m_nWidth(width > 0 ? width : 0), m_nHeight(height > 0 ? height : 0), m_pPixels(nullptr) {
    size_t count = static_cast<size_t>(m_nWidth) * m_nHeight;
    // With a side of zero the buffer stays null; the bounds checks below then reject every
    // coordinate, so it is never dereferenced.
    if (!count) return;
    m_pPixels = static_cast<uint32_t*>(globalAlloc(count * sizeof(uint32_t)));
    if (!m_pPixels) {
        // The size is rounded down to whole megabytes: 16384 x 16384 pixels give 1024 MB.
        std::string text = "Out of memory: a picture of " + std::to_string(m_nWidth) + " x " + std::to_string(m_nHeight) +
                           " pixels needs " + std::to_string(count * sizeof(uint32_t) >> 20) + " MB, more than the heap has left";
        m_nWidth = m_nHeight = 0;
        throw new OutOfMemoryError(String(text.c_str()));
    }
    // Zero is a fully transparent pixel, so a new picture starts out clear.
    std::memset(m_pPixels, 0, count * sizeof(uint32_t));
}

Image::~Image() { globalFree(m_pPixels); }

uint32_t Image::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return 0;
    return m_pPixels[static_cast<size_t>(y) * m_nWidth + x];
}

void Image::setPixel(int x, int y, uint32_t argb) {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight) return;
    m_pPixels[static_cast<size_t>(y) * m_nWidth + x] = argb;
}

// The source must hold a full row of m_nWidth pixels, already in ARGB order.
void Image::setRow(int y, const uint32_t* argb) {
    if (y < 0 || y >= m_nHeight || m_nWidth <= 0) return;
    std::memcpy(m_pPixels + static_cast<size_t>(y) * m_nWidth, argb, static_cast<size_t>(m_nWidth) * sizeof(uint32_t));
}

// --- Packed DIBs -------------------------------------------------------------

// A packed DIB: a BITMAPINFOHEADER (size, width, height (negative for top
// down), planes, bits, compression, ...) then the rows, each padded to four
// bytes, bottom row first unless top down. Only 24-bit uncompressed rows of
// at most kMaxSide pixels a side are read.
namespace {

constexpr int32_t kMaxSide = 16384;

struct DibHeader {
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = 0;
};

// Reads only the first 20 bytes. Width and height arrive unsigned and are reinterpreted as signed,
// so 0xFFFFFFFE becomes a height of -2, meaning two rows stored top down.
bool readDibHeader(ByteReader& reader, DibHeader* header) {
    uint32_t width, height;
    if (!reader.readU32(&header->size) || !reader.readU32(&width) || !reader.readU32(&height) ||
        !reader.readU16(&header->planes) || !reader.readU16(&header->bits) || !reader.readU32(&header->compression))
        return false;
    header->width = static_cast<int32_t>(width);
    header->height = static_cast<int32_t>(height);
    return true;
}

}  // namespace

SmartObject<Image> ImageList::readPackedDib(const uint8_t* data, uint32_t size) {
    if (!data || size < 40) return SmartObject<Image>();
    ByteReader reader(data, size);
    DibHeader header;
    if (!readDibHeader(reader, &header)) return SmartObject<Image>();
    int32_t width = header.width;
    int32_t height = header.height;
    bool topDown = height < 0;
    if (topDown) height = -height;
    if (header.size < 40 || header.size > size || header.planes != 1 || header.bits != 24 || header.compression != 0 ||
        width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return SmartObject<Image>();
    // Rounds up to a multiple of four: 5 pixels take 15 bytes and are stored in 16.
    uint64_t rowBytes = (static_cast<uint64_t>(width) * 3 + 3) & ~3ull;
    // Checked before the image is allocated, so a short resource that claims a large picture costs
    // no pixel memory.
    if (!ByteReader::contains(size, header.size, rowBytes * height)) return SmartObject<Image>();
    SmartObject<Image> image = makeObject<Image>(width, height);
    for (int32_t row = 0; row < height; ++row) {
        ByteReader pixels;
        if (!reader.seek(header.size + rowBytes * row) || !reader.readSub(rowBytes, &pixels)) return SmartObject<Image>();
        // In a bottom-up picture of 3 rows, stored row 0 lands at y = 2.
        int32_t y = topDown ? row : height - 1 - row;
        // Blue, green, red: the little-endian 24-bit value is the RGB word.
        for (int32_t x = 0; x < width; ++x) {
            uint8_t rgb[3];
            if (!pixels.readBytes(rgb, 3)) return SmartObject<Image>();
            // The format carries no alpha, so each pixel is made opaque: bytes 10 20 30 (hex)
            // become 0xFF302010.
            image->setPixel(x, y, 0xFF000000u | static_cast<uint32_t>(ByteReader::decode(rgb, 3, ByteReader::littleEndian)));
        }
    }
    return image;
}

// --- The image list -------------------------------------------------------------

ImageList::ImageList() : m_pStrip(nullptr), m_nCount(0), m_nCellWidth(0), m_nGrowth(0), m_bMask(false) {}

ImageList::~ImageList() {
    if (m_pStrip) m_pStrip->Release();
}

bool ImageList::load(int bitmapId, int growth, int cellWidth) {
    if (cellWidth <= 0) return false;
    CodeModule* module = globalModuleRegistry()->findResourceModule(bitmapId, RT_BITMAP);
    const ResourceEntry* entry = module ? module->findResource(bitmapId, RT_BITMAP) : nullptr;
    SmartObject<Image> strip = entry ? readPackedDib(entry->data, entry->size) : SmartObject<Image>();
    // A missing resource and a bitmap that readPackedDib refuses both end here, with any earlier
    // strip still in place.
    if (!strip) {
        char text[64];
        formatC(text, sizeof text, "ImageList : bitmap %d not found\n", bitmapId);
        larkwinModule().trace(text);
        return false;
    }
    if (m_pStrip) m_pStrip->Release();
    // The list takes over the reference held by the smart pointer; the destructor or the next
    // successful load releases it.
    m_pStrip = strip.detach();
    m_nCellWidth = cellWidth;
    m_nGrowth = growth;
    // Columns left over at the right belong to no cell: a strip 100 wide with cells of 16 has 6
    // cells and 4 unused columns.
    m_nCount = m_pStrip->getWidth() / cellWidth;
    return true;
}

SmartObject<Image> ImageList::getImage(int index) const {
    if (!m_pStrip || index < 0 || index >= m_nCount) return SmartObject<Image>();
    int height = m_pStrip->getHeight();
    SmartObject<Image> cell = makeObject<Image>(m_nCellWidth, height);
    // The alpha is set to 0xFF because the strip's pixels are opaque and whole words are compared.
    uint32_t mask = 0xFF000000u | static_cast<uint32_t>(m_maskColor.getRed()) << 16 |
                    static_cast<uint32_t>(m_maskColor.getGreen()) << 8 | m_maskColor.getBlue();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < m_nCellWidth; ++x) {
            uint32_t pixel = m_pStrip->getPixel(index * m_nCellWidth + x, y);
            cell->setPixel(x, y, m_bMask && pixel == mask ? 0 : pixel);
        }
    return cell;
}

// The low 16 bits pick the cell and the high 16 bits the overlay: 0x00030001 is cell 1 under cell
// 3. Overlay 0 means none, so cell 0 cannot serve as one.
SmartObject<Image> ImageList::getIcon(uint32_t iconValue) const {
    SmartObject<Image> icon = getImage(static_cast<int>(iconValue & 0xFFFF));
    int overlayIndex = static_cast<int>(iconValue >> 16);
    if (!icon || overlayIndex == 0) return icon;
    SmartObject<Image> overlay = getImage(overlayIndex);
    if (!overlay) return icon;
    for (int y = 0; y < icon->getHeight(); ++y)
        for (int x = 0; x < icon->getWidth(); ++x) {
            uint32_t pixel = overlay->getPixel(x, y);
            // Overlay pixels replace, without blending. Only masked pixels have zero alpha, so
            // with the mask off the overlay hides the whole icon.
            if (pixel >> 24) icon->setPixel(x, y, pixel);
        }
    return icon;
}

SmartObject<ImageList> newImageList() { return makeObject<ImageList>(); }

void registerImageClasses() {
    Image::registerClass();
    ImageList::registerClass();
}
