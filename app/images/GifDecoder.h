// Decoding the last image of a parsed GIF file: the image's sub-blocks are
// read as one byte stream (GifDataInputStream), cut into LZW codes
// (LzwCodeReader), expanded into pixel values (LzwDecoder) and stored row by
// row, in stored or interlaced order, into a picture with the image's
// colour table (GifDecoder).
#pragma once

#include <cstdint>
#include <vector>

#include "containers/Compression.h"
#include "images/GifParser.h"
#include "images/LzwCodes.h"
#include "larkwin/Images.h"

// The data bytes of GIF sub-blocks, without their count bytes; ends at the
// zero count or at the end of the source.
class GifDataInputStream : public WithInterfaces<CodeObject, InputStream> {
    LARK_DECLARE_CLASS(GifDataInputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    GifDataInputStream() : m_length(0), m_position(0), m_ended(true) {}
    explicit GifDataInputStream(InputStream* source);
    ~GifDataInputStream() override;

    int read() override;
    int read(unsigned char* buffer, int offset, int length) override;
    int read(unsigned char* buffer, int length) override { return read(buffer, 0, length); }
    int32_t skip(int32_t n) override;
    int available() override { return 0; }
    bool markSupported() override { return false; }
    void mark(int) override {}
    void reset() override {}
    void close() override { m_pSource = InputStreamPtr(); }

    InputStreamPtr m_pSource;
    uint8_t m_block[256];
    int32_t m_length;    // 0 after the terminating sub-block
    int32_t m_position;

private:
    // Reads the next sub-block once the current one is used up; false at the end.
    bool nextBlock();
    bool m_ended;
};

// LZW codes to pixel values. Every table entry keeps its whole string, so a
// code is emitted with one copy; strings keep their storage across clears.
class LzwDecoder : public Decoder {
public:
    static constexpr int32_t kTableSize = 4096;

    LzwDecoder(LzwCodeReader* reader, int minimumCodeSize);

    // The next count pixel values, packed at bitsPerPixel (8: a byte each;
    // 4: two a byte, high nibble first; others least significant bits
    // first); count, or -1 when the codes ran out or were corrupt first.
    int read(unsigned char* buffer, int count, int bitsPerPixel) override;
    // Reads and drops codes up to the end code or the end of the input.
    void reset() override;

    int32_t m_initialWidth;
    int32_t m_clearCode;
    int32_t m_endCode;
    int32_t m_firstFree;
    int32_t m_current;   // table entry whose string is being delivered, -1 for none
    int32_t m_stringPosition;
    std::vector<std::vector<uint8_t>> m_table;
    int32_t m_width;
    int32_t m_limit;
    int32_t m_nextFree;
    int32_t m_previous;
    int32_t m_code;
    SmartObject<LzwCodeReader> m_pReader;

private:
    void clearTable();
    void addEntry(int32_t previous, uint8_t last);
    // Reads one code and makes its string current; false on the end or a bad code.
    bool nextString();
};

class GifDecoder : public ObjectRefCount {
public:
    GifDecoder();

    // Width, height, depth, colour table and the decoding chain of the last
    // image. Throws IllegalArgumentException for a file without an image,
    // without a colour table, with a code size outside 1 to 11, or larger
    // than the picture limit.
    void setUp(ObjectGif* gif);
    SmartObject<Picture> decode();
    uint8_t* allocateRow();
    // One row at bitsPerPixel into the row buffer; a short read leaves the
    // rest of the row as it was.
    void readRow(int bitsPerPixel);
    // 4 when the screen's colour resolution says 4 bits and the table fits
    // in 16 entries, else 8.
    int bitsPerPixel() const;

    uint16_t m_width, m_height;
    int32_t m_depth;  // colour resolution + 1
    const uint8_t* m_pColorTable;
    int32_t m_colorCount;
    SmartObject<LzwDecoder> m_pDecoder;
    bool m_interlaced;
    std::vector<uint8_t> m_row;
};

// The picture of the last image, or null for a file without one.
SmartObject<Picture> decodeGifPicture(ObjectGif* gif);
void registerGifDecoder();
