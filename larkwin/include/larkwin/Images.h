// Pictures of the window layer, free of Qt: colour tables and colour
// models, the producer and consumer sides through which decoders hand rows
// to a picture and writers take them back, the decoded picture itself
// (Picture: RGBA, and indices with their palette when indexed), the builder
// that collects one (MemoryImage) and the object the image viewer shows
// (ObjectImage). Viewers turn a Picture into a toolkit picture; nothing here
// needs an application object. (Image of ImageList.h is the image list's
// ARGB cell, a class of its own.)
#pragma once

#include <cstdint>
#include <vector>

#include "core/Class.h"
#include "core/Object.h"
#include "lang/String.h"

// Entries of a palette, copied from the caller's bytes, with the layout
// that says where red, green and blue stand in an entry.
class ColorTable : public CodeObject {
    LARK_DECLARE_CLASS(ColorTable)
public:
    ColorTable() : m_count(0), m_entrySize(3), m_red(0), m_green(1), m_blue(2) {}
    // Copies count entries of the current entry size.
    ColorTable(const uint8_t* entries, int count, int entrySize = 3);

    // Entry layouts: red, green, blue (3 bytes) or blue, green, red,
    // reserved (4 bytes, Windows bitmaps). Changing the size re-copies
    // nothing: set the layout before handing entries over, or use set.
    void setRGBFormat() { setLayout(3, 0, 1, 2); }
    void setBGRFormat() { setLayout(3, 0, 1, 2); }
    void setBGRAFormat() { setLayout(4, 2, 1, 0); }
    void set(const uint8_t* entries, int count);

    // Red, green, blue of entry i; black for an index past the table.
    void colorAt(uint32_t index, uint8_t rgb[3]) const;

    std::vector<uint8_t> m_entries;
    uint16_t m_count;
    uint16_t m_entrySize;
    uint8_t m_red, m_green, m_blue;  // offsets inside an entry

private:
    void setLayout(int size, int red, int green, int blue);
};

// How the bytes of a row become colours. Pixel index i counts pixels from
// the start of the bytes given.
class ColorModel : public CodeObject {
    LARK_DECLARE_CLASS(ColorModel)
public:
    explicit ColorModel(int bits = 32) : m_bits(bits) {}
    int getPixelSize() const { return m_bits; }
    // Red, green, blue, alpha of pixel i of the bytes.
    virtual void toRGBA(const uint8_t* bytes, uint32_t i, uint8_t rgba[4]) const;
    // Pixels first to first + count - 1 of the bytes, 4 bytes each.
    virtual void toRGBARow(const uint8_t* bytes, uint32_t first, uint32_t count, uint8_t* rgba) const;
    virtual bool isIndexed() const { return false; }

    int m_bits;
};

// Indices of 1, 2, 4 or 8 bits (sub-byte indices high bits first) into a
// colour table, which the caller sets.
class IndexColorModel : public ColorModel {
    LARK_DECLARE_CLASS(IndexColorModel)
public:
    explicit IndexColorModel(int bits = 8) : ColorModel(bits) {}
    void setColorTable(ColorTable* table) { m_pColorTable = table; }
    ColorTable* getColorTable() const { return m_pColorTable.get(); }
    uint8_t indexAt(const uint8_t* bytes, uint32_t i) const;
    void toRGBA(const uint8_t* bytes, uint32_t i, uint8_t rgba[4]) const override;
    void toRGBARow(const uint8_t* bytes, uint32_t first, uint32_t count, uint8_t* rgba) const override;
    bool isIndexed() const override { return true; }

    SmartObject<ColorTable> m_pColorTable;
};

// Pixels of whole bytes. 24 bits: red, green, blue (8 bits: grey);
// 32 bits: red, green, blue, alpha.
class PackedColorModel : public ColorModel {
    LARK_DECLARE_CLASS(PackedColorModel)
public:
    explicit PackedColorModel(int bits = 24) : ColorModel(bits) {}
    void setBGRFormat() { m_bits = 24; }
    void setBGRAFormat() { m_bits = 32; }
    void toRGBA(const uint8_t* bytes, uint32_t i, uint8_t rgba[4]) const override;
    void toRGBARow(const uint8_t* bytes, uint32_t first, uint32_t count, uint8_t* rgba) const override;
};

class DirectColorModel : public PackedColorModel {
    LARK_DECLARE_CLASS(DirectColorModel)
public:
    explicit DirectColorModel(int bits = 24) : PackedColorModel(bits) {}
};

// The receiving side of a picture. Hints: 14 rows in order, 6 interlaced.
class ImageConsumer {
public:
    static constexpr int kRowsInOrder = 14;
    static constexpr int kInterlaced = 6;
    virtual ~ImageConsumer() = default;
    virtual void setDimensions(int width, int height) = 0;
    virtual void setColorModel(ColorModel* model) = 0;
    virtual void setHints(int hints) = 0;
    // A block of w by h pixels at (x, y): row j starts at
    // pixels + offset + j * scan; no model means the one set before.
    virtual void setPixels(int x, int y, int w, int h, ColorModel* model, const uint8_t* pixels, int offset,
                           int scan) = 0;
    virtual void imageComplete(int status) = 0;
};

// The delivering side: hands the whole picture to a consumer.
class ImageProducer {
public:
    virtual ~ImageProducer() = default;
    virtual void startProduction(ImageConsumer* consumer) = 0;
    virtual void addConsumer(ImageConsumer*) {}
    virtual void removeConsumer(ImageConsumer*) {}
    virtual bool isConsumer(ImageConsumer*) { return false; }
    virtual void requestTopDownLeftRightResend(ImageConsumer*) {}
};

// A finished picture: RGBA pixels, and for an indexed picture its indices
// and palette as well, so that it can be replayed through its index model.
class Picture : public CodeObject, public ImageProducer {
    LARK_DECLARE_CLASS(Picture)
public:
    Picture() : m_width(0), m_height(0) {}
    int getWidth() const { return m_width; }
    int getHeight() const { return m_height; }
    bool isIndexed() const { return m_pIndexModel.get() != nullptr; }
    // RGBA of pixel (x, y); the caller keeps inside the picture.
    const uint8_t* pixelAt(int x, int y) const { return &m_rgba[(size_t(y) * m_width + x) * 4]; }
    // The picture itself is its source.
    ImageProducer* getSource() { return this; }
    void startProduction(ImageConsumer* consumer) override;

    int m_width, m_height;
    std::vector<uint8_t> m_rgba;     // width * height * 4
    std::vector<uint8_t> m_indices;  // width * height, indexed pictures only
    SmartObject<IndexColorModel> m_pIndexModel;
};

// Collects a picture, either through its own calls (GIF rows, JPEG blocks)
// or as the consumer of a producer. What lies outside the picture is
// dropped. Sizes are checked before anything is allocated.
class MemoryImage : public CodeObject, public ImageConsumer {
    LARK_DECLARE_CLASS(MemoryImage)
public:
    MemoryImage();

    // The largest picture, in pixels, that a builder accepts; bigger ones
    // are refused with IllegalArgumentException.
    static uint64_t getPixelLimit();
    // 0 restores the default, a share of the process heap.
    static void setPixelLimit(uint64_t pixels);
    // Throws IllegalArgumentException, saying the size and the limit, for a
    // picture that is empty or larger than the limit.
    static void checkPictureSize(uint64_t width, uint64_t height);

    // Own calls. Formats: 4 or 8 bits with a colour table (copied), or 24
    // with none (3-byte pixels blue, green, red).
    void setFormat(int bits, ColorTable* table);
    void setPixels(int x, int y, int w, int h, const uint8_t* bytes);
    // The picture, which outlives this builder; null before dimensions.
    SmartObject<Picture> getImage() { return m_pImage; }

    // Helpers for 3-byte pixel buffers.
    static void flipRedAndBlue(int width, int height, uint8_t* pixels);
    // Three planes of 16-bit samples to 3-byte pixels of their low bytes.
    static void convertSeparatedBits(int width, int height, const uint16_t* red, const uint16_t* green,
                                     const uint16_t* blue, uint8_t* pixels);

    // Consumer side.
    void setDimensions(int width, int height) override;
    void setColorModel(ColorModel* model) override;
    void setHints(int hints) override { m_hints = hints; }
    void setPixels(int x, int y, int w, int h, ColorModel* model, const uint8_t* pixels, int offset,
                   int scan) override;
    void imageComplete(int status) override { m_status = status; }

    int m_hints;
    int m_status;

private:
    void putRow(int x, int y, ColorModel* model, const uint8_t* bytes, uint32_t first, uint32_t count);

    SmartObject<Picture> m_pImage;
    SmartObject<ColorModel> m_pModel;  // kept by reference
};

// The object the image viewer shows: one picture.
class ObjectImage : public CodeObject {
    LARK_DECLARE_CLASS(ObjectImage)
public:
    ObjectImage() {}
    String toString() const override;
    void setImage(Picture* image) { m_pImage = image; }
    Picture* getImage() const { return m_pImage.get(); }

    SmartObject<Picture> m_pImage;
};

// Registers the picture classes.
void registerPictureClasses();
