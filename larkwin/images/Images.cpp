/*
 * Converts pixels of several formats into one RGBA store and replays the finished picture to a
 * consumer. MemoryImage receives: setDimensions creates the Picture, setColorModel says how source
 * bytes are read, and setPixels clips each row and hands it to putRow, which converts it through
 * the model. An indexed picture also keeps one index byte per pixel beside its RGBA bytes, and
 * Picture::startProduction replays those instead. The order matters: an index model set before the
 * dimensions is not attached to the picture.
 */
#include "larkwin/Images.h"

#include "../src/HugePages.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "lang/Throwable.h"
#include "memory/GlobalMemory.h"

LARK_IMPLEMENT_CLASS(ColorTable, CodeObject)
LARK_IMPLEMENT_CLASS(ColorModel, CodeObject)
LARK_IMPLEMENT_CLASS(IndexColorModel, ColorModel)
LARK_IMPLEMENT_CLASS(PackedColorModel, ColorModel)
LARK_IMPLEMENT_CLASS(DirectColorModel, PackedColorModel)
LARK_IMPLEMENT_CLASS(Picture, CodeObject)
LARK_IMPLEMENT_CLASS(MemoryImage, CodeObject)
LARK_IMPLEMENT_CLASS(ObjectImage, CodeObject)

namespace {

// A picture that is shown is held as 4-byte pixels in the process heap
// (besides its decoded copy): by default it may take half the heap, so a
// picture the builders accept is one the viewer can hold.
uint64_t defaultPixelLimit() { return uint64_t(globalMemory().getSize()) / 2 / sizeof(uint32_t); }

uint64_t s_pixelLimit = 0;  // 0: the default

}  // namespace

// ------------------------------------------------------------- ColorTable

ColorTable::ColorTable(const uint8_t* entries, int count, int entrySize)
    : m_count(0), m_entrySize(3), m_red(0), m_green(1), m_blue(2) {
    // The layout must be settled before set(), which multiplies the count by the entry size.
    if (entrySize == 4) setBGRAFormat();
    set(entries, count);
}

// The colour positions are byte offsets within an entry. Stored bytes are not rearranged, only
// read differently from now on.
void ColorTable::setLayout(int size, int red, int green, int blue) {
    m_entrySize = static_cast<uint16_t>(size);
    m_red = static_cast<uint8_t>(red);
    m_green = static_cast<uint8_t>(green);
    m_blue = static_cast<uint8_t>(blue);
}

void ColorTable::set(const uint8_t* entries, int count) {
    // The count is held in 16 bits, so it is clamped instead of wrapping: 70000 becomes 65535.
    count = std::clamp(count, 0, 65535);
    // Null entries force a count of 0, so the assign below copies an empty range.
    m_count = static_cast<uint16_t>(entries ? count : 0);
    m_entries.assign(entries, entries + size_t(m_count) * m_entrySize);
}

void ColorTable::colorAt(uint32_t index, uint8_t rgb[3]) const {
    size_t at = size_t(index) * m_entrySize;
    // An index outside the table gives black. The second test guards the byte store itself, which
    // can be shorter than the count implies once the layout has changed.
    if (index >= m_count || at + m_entrySize > m_entries.size()) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    rgb[0] = m_entries[at + m_red];
    rgb[1] = m_entries[at + m_green];
    rgb[2] = m_entries[at + m_blue];
}

// ------------------------------------------------------------ colour models

void ColorModel::toRGBA(const uint8_t* bytes, uint32_t i, uint8_t rgba[4]) const {
    // i counts pixels, not bytes; the base model takes bytes already in red, green, blue, alpha
    // order.
    std::memcpy(rgba, bytes + size_t(i) * 4, 4);
}

void ColorModel::toRGBARow(const uint8_t* bytes, uint32_t first, uint32_t count, uint8_t* rgba) const {
    // toRGBA is virtual, so this loop also serves derived models that have no faster path for a
    // row.
    for (uint32_t i = 0; i < count; ++i) toRGBA(bytes, first + i, rgba + size_t(i) * 4);
}

// Pixels are packed from the high bits down. With 2 bits and i = 5, the byte is 1, the shift is 8
// - 2 * 2 = 4 and the mask is 3. m_bits must not be 0, as it is a divisor.
uint8_t IndexColorModel::indexAt(const uint8_t* bytes, uint32_t i) const {
    if (m_bits >= 8) return bytes[i];
    uint32_t perByte = 8 / m_bits;
    uint32_t shift = 8 - m_bits * (i % perByte + 1);
    return static_cast<uint8_t>((bytes[i / perByte] >> shift) & ((1u << m_bits) - 1));
}

void IndexColorModel::toRGBA(const uint8_t* bytes, uint32_t i, uint8_t rgba[4]) const {
    if (m_pColorTable)
        m_pColorTable->colorAt(indexAt(bytes, i), rgba);
    else
        rgba[0] = rgba[1] = rgba[2] = 0;
    // colorAt writes three bytes only, so alpha is set here for both branches.
    rgba[3] = 255;
}

// Long rows of 8-bit indices go through a table of all 256 colours.
void IndexColorModel::toRGBARow(const uint8_t* bytes, uint32_t first, uint32_t count, uint8_t* rgba) const {
    // Filling the table costs 256 lookups, which a shorter row would not earn back.
    if (m_bits != 8 || count < 256) return ColorModel::toRGBARow(bytes, first, count, rgba);
    uint8_t colors[256][4];
    for (uint32_t v = 0; v < 256; ++v) {
        uint8_t index = uint8_t(v);
        // Pixel 0 of a one-byte row is v itself, so the table gets the same black for missing
        // colours as the slow path.
        toRGBA(&index, 0, colors[v]);
    }
    const uint8_t* index = bytes + first;
    for (uint32_t i = 0; i < count; ++i) std::memcpy(rgba + size_t(i) * 4, colors[index[i]], 4);
}

void PackedColorModel::toRGBA(const uint8_t* bytes, uint32_t i, uint8_t rgba[4]) const {
    // One byte per pixel is taken as a grey level.
    if (m_bits == 8) {
        rgba[0] = rgba[1] = rgba[2] = bytes[i];
        rgba[3] = 255;
        return;
    }
    const uint8_t* p = bytes + size_t(i) * (m_bits / 8);
    rgba[0] = p[0];
    rgba[1] = p[1];
    rgba[2] = p[2];
    // A 24-bit pixel has no alpha byte; p[3] would be the next pixel's first byte.
    rgba[3] = m_bits == 32 ? p[3] : 255;
}

void PackedColorModel::toRGBARow(const uint8_t* bytes, uint32_t first, uint32_t count, uint8_t* rgba) const {
    // 32-bit pixels already have the output layout, so the row is copied whole.
    if (m_bits == 32) {
        std::memcpy(rgba, bytes + size_t(first) * 4, size_t(count) * 4);
        return;
    }
    if (m_bits != 24) return ColorModel::toRGBARow(bytes, first, count, rgba);
    const uint8_t* p = bytes + size_t(first) * 3;
    for (uint32_t i = 0; i < count; ++i, p += 3, rgba += 4) {
        rgba[0] = p[0];
        rgba[1] = p[1];
        rgba[2] = p[2];
        rgba[3] = 255;
    }
}

// ------------------------------------------------------------------- Picture

// Replays the picture: indexed pictures through their index model, one
// index per byte; others as 32-bit red, green, blue, alpha.
void Picture::startProduction(ImageConsumer* consumer) {
    consumer->setDimensions(m_width, m_height);
    SmartObject<ColorModel> model;
    if (m_pIndexModel) {
        // The replay model is 8 bits deep whatever the source depth, because m_indices holds
        // unpacked indices; only the colour table is taken from the picture's model.
        SmartObject<IndexColorModel> replay = makeObject<IndexColorModel>(8);
        replay->setColorTable(m_pIndexModel->getColorTable());
        model = replay.get();
    } else {
        model = makeObject<PackedColorModel>(32).get();
    }
    consumer->setColorModel(model);
    consumer->setHints(ImageConsumer::kRowsInOrder);
    const std::vector<uint8_t>& bytes = m_pIndexModel ? m_indices : m_rgba;
    // Bytes per row: a width of 100 gives 100 for indices and 400 for RGBA.
    int scan = m_pIndexModel ? m_width : m_width * 4;
    for (int y = 0; y < m_height; ++y)
        consumer->setPixels(0, y, m_width, 1, model, bytes.data(), y * scan, scan);
    consumer->imageComplete(0);
}

// ------------------------------------------------------------- MemoryImage

MemoryImage::MemoryImage() : m_hints(0), m_status(-1) {}

uint64_t MemoryImage::getPixelLimit() { return s_pixelLimit ? s_pixelLimit : defaultPixelLimit(); }
// Passing 0 brings back the default. The limit is shared by the whole process.
void MemoryImage::setPixelLimit(uint64_t pixels) { s_pixelLimit = pixels; }

void MemoryImage::checkPictureSize(uint64_t width, uint64_t height) {
    if (width == 0 || height == 0 || width > INT32_MAX || height > INT32_MAX)
        throw new IllegalArgumentException(String("Picture size out of range"));
    // Both sides are at most INT32_MAX by now, so the 64-bit product cannot overflow.
    if (width * height <= getPixelLimit()) return;
    std::string text = "Picture of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels is too large: at most " + std::to_string(getPixelLimit()) + " pixels can be held";
    throw new IllegalArgumentException(String(text.c_str()));
}

namespace {

// A large picture asks for huge pages before its first write: filling tens
// of megabytes page by page costs more in faults than the pixels' own work.
void fillOpaqueBlack(std::vector<uint8_t>* rgba, size_t pixels) {
    // The old buffer is given up first, so that old and new pixels need not be held together.
    rgba->clear();
    rgba->shrink_to_fit();
    rgba->reserve(pixels * 4);
    // reserve has allocated without writing, and the resize below makes the first write, so the
    // advice must stand between them.
    larkwin_detail::adviseHugePages(rgba->data(), pixels * 4);
    rgba->resize(pixels * 4);
    static constexpr uint8_t kOpaqueBlack[4] = {0, 0, 0, 255};
    uint8_t* at = rgba->data();
    // Pixels that no row ever covers stay opaque black.
    for (size_t i = 0; i < pixels; ++i, at += 4) std::memcpy(at, kOpaqueBlack, 4);
}

}  // namespace

void MemoryImage::setDimensions(int width, int height) {
    // Negative sides become 0 and are refused. A throw here leaves the current picture untouched.
    checkPictureSize(uint64_t(width > 0 ? width : 0), uint64_t(height > 0 ? height : 0));
    uint64_t pixels = uint64_t(width) * uint64_t(height);
    // The new Picture has no index model, so an indexed picture needs setColorModel again after
    // this call.
    m_pImage = makeObject<Picture>();
    m_pImage->m_width = width;
    m_pImage->m_height = height;
    fillOpaqueBlack(&m_pImage->m_rgba, size_t(pixels));
}


void MemoryImage::setColorModel(ColorModel* model) {
    m_pModel = model;
    // Without a picture the model is still kept for setPixels, but no index store is made.
    if (!m_pImage || !model || !model->isIndexed()) return;
    IndexColorModel* index = static_cast<IndexColorModel*>(model);
    m_pImage->m_pIndexModel = index;
    // One byte per pixel, all index 0 until putRow fills them; the RGBA bytes are not recoloured
    // here.
    m_pImage->m_indices.assign(size_t(m_pImage->m_width) * m_pImage->m_height, 0);
}

void MemoryImage::setFormat(int bits, ColorTable* table) {
    if (bits == 24 || !table) {
        setColorModel(makeObject<PackedColorModel>(24));
        return;
    }
    // The model gets its own copy, so later changes to the caller's table do not reach the
    // picture.
    SmartObject<ColorTable> copy = makeObject<ColorTable>();
    copy->m_entries = table->m_entries;
    copy->m_count = table->m_count;
    copy->m_entrySize = table->m_entrySize;
    copy->m_red = table->m_red;
    copy->m_green = table->m_green;
    copy->m_blue = table->m_blue;
    SmartObject<IndexColorModel> model = makeObject<IndexColorModel>(bits);
    model->setColorTable(copy);
    setColorModel(model);
}

// Own calls hand 3-byte pixels as blue, green, red.
void MemoryImage::setPixels(int x, int y, int w, int h, const uint8_t* bytes) {
    if (!m_pModel || !m_pModel->isIndexed()) {
        // The swap works in place and the caller's bytes are const, so it is done on a copy.
        std::vector<uint8_t> rgb(bytes, bytes + size_t(std::max(w, 0)) * std::max(h, 0) * 3);
        flipRedAndBlue(std::max(w, 0), std::max(h, 0), rgb.data());
        setPixels(x, y, w, h, nullptr, rgb.data(), 0, w * 3);
        return;
    }
    // Rows are padded to whole bytes: 5 pixels of 4 bits give (20 + 7) / 8 = 3.
    int scan = (w * m_pModel->getPixelSize() + 7) / 8;
    setPixels(x, y, w, h, nullptr, bytes, 0, scan);
}

void MemoryImage::setPixels(int x, int y, int w, int h, ColorModel* model, const uint8_t* pixels, int offset,
                            int scan) {
    if (!model) model = m_pModel.get();
    if (!m_pImage || !model || !pixels || w <= 0) return;
    // Only the columns inside the picture.
    int64_t from = std::max<int64_t>(x, 0), to = std::min<int64_t>(int64_t(x) + w, m_pImage->m_width);
    // With x = -3 and w = 10 in a wide picture, from is 0 and to is 7, so putRow skips 3 source
    // pixels and writes 7.
    if (from >= to) return;
    for (int j = 0; j < h; ++j) {
        int64_t py = int64_t(y) + j;
        // Skips instead of stopping, since a negative y may still bring later rows inside.
        if (py < 0 || py >= m_pImage->m_height) continue;
        // The step is signed, so a negative scan walks the source rows backwards from offset.
        const uint8_t* row = pixels + offset + ptrdiff_t(j) * scan;
        putRow(int(from), int(py), model, row, uint32_t(from - x), uint32_t(to - from));
    }
}

// The caller has clipped x, y and count to the picture; first is a pixel number within the source
// row.
void MemoryImage::putRow(int x, int y, ColorModel* model, const uint8_t* bytes, uint32_t first, uint32_t count) {
    size_t at = size_t(y) * m_pImage->m_width + x;
    model->toRGBARow(bytes, first, count, &m_pImage->m_rgba[at * 4]);
    if (!model->isIndexed() || m_pImage->m_indices.empty()) return;
    IndexColorModel* index = static_cast<IndexColorModel*>(model);
    // Indices are unpacked to a byte each, the form startProduction replays.
    for (uint32_t i = 0; i < count; ++i) m_pImage->m_indices[at + i] = index->indexAt(bytes, first + i);
}

// Works in place on 3-byte pixels; a second call restores the original order.
void MemoryImage::flipRedAndBlue(int width, int height, uint8_t* pixels) {
    size_t count = size_t(std::max(width, 0)) * std::max(height, 0);
    for (size_t i = 0; i < count; ++i) std::swap(pixels[i * 3], pixels[i * 3 + 2]);
}

void MemoryImage::convertSeparatedBits(int width, int height, const uint16_t* red, const uint16_t* green,
                                       const uint16_t* blue, uint8_t* pixels) {
    size_t count = size_t(std::max(width, 0)) * std::max(height, 0);
    for (size_t i = 0; i < count; ++i) {
        // Only the low byte of a sample is kept, so samples are expected within 0 to 255: 256
        // would become 0.
        pixels[i * 3] = static_cast<uint8_t>(red[i]);
        pixels[i * 3 + 1] = static_cast<uint8_t>(green[i]);
        pixels[i * 3 + 2] = static_cast<uint8_t>(blue[i]);
    }
}

// ------------------------------------------------------------- ObjectImage

String ObjectImage::toString() const {
    if (!m_pImage) return String("Image");
    // A 640 by 480 picture reads "Image 640 x 480".
    return String("Image ") + String::valueOf(m_pImage->m_width) + String(" x ") + String::valueOf(m_pImage->m_height);
}

// Base classes are listed ahead of the classes derived from them.
void registerPictureClasses() {
    ColorTable::registerClass();
    ColorModel::registerClass();
    IndexColorModel::registerClass();
    PackedColorModel::registerClass();
    DirectColorModel::registerClass();
    Picture::registerClass();
    MemoryImage::registerClass();
    ObjectImage::registerClass();
}
