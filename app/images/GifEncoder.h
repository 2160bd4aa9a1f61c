// Writing one picture as a GIF87a file: header, screen descriptor, global
// colour table, image descriptor, the LZW data in sub-blocks, terminator and
// trailer. GifEncoder takes the picture as an image consumer (the exports)
// or row by row (the re-save of a parsed file); LzwEncoder turns pixel
// values into codes, LzwCodeWriter packs them and GifDataOutputStream cuts
// the bytes into sub-blocks.
#pragma once

#include <cstdint>
#include <vector>

#include "images/GifParser.h"
#include "images/LzwCodes.h"
#include "larkwin/Images.h"

// Bytes written in sub-blocks of at most 255 bytes, each after its count;
// flush ends the data with the zero count.
class GifDataOutputStream : public WithInterfaces<CodeObject, OutputStream> {
    LARK_DECLARE_CLASS(GifDataOutputStream)
    LARK_DECLARE_INTERFACE_MAP()
public:
    GifDataOutputStream() : m_count(0) {}
    explicit GifDataOutputStream(OutputStream* target);
    ~GifDataOutputStream() override;

    void write(int value) override;
    void write(const unsigned char* bytes, int offset, int length) override;
    void write(const unsigned char* bytes, int length) override { write(bytes, 0, length); }
    void flush() override;
    void close() override;

    OutputStreamPtr m_pTarget;
    uint8_t m_block[256];
    int32_t m_count;

private:
    void writeBlock();
};

// Pixel strings as a tree of nodes: node n below the clear code is the
// one-pixel string n, every other node its parent's string and one pixel.
class LzwEncoder : public CodeObject {
public:
    static constexpr int32_t kTableSize = 4096;
    static constexpr int32_t kLastCode = 4094;  // codes 4094 and 4095 are never used

    struct Node {
        uint8_t value;
        int32_t child;    // newest child first, -1 for none
        int32_t sibling;  // -1 for none
    };

    LzwEncoder(LzwCodeWriter* writer, int minimumCodeSize);

    // Encodes count values taken from the bytes in a mode of 1 to 8 bits:
    // 8, a byte each; 4, two a byte, high nibble first; others least
    // significant bits first. Any other mode encodes nothing.
    void encode(const uint8_t* pixels, int64_t count, int mode);
    // Writes the last string and the end code and finishes the code writer.
    // An encoder that saw no pixels still writes a clear and an end code.
    void finish();

    int32_t m_initialWidth;
    int32_t m_clearCode;
    int32_t m_endCode;
    int32_t m_firstFree;
    Node m_nodes[kTableSize];
    int32_t m_width;
    int32_t m_prefix;
    int32_t m_nextFree;
    int32_t m_limit;
    bool m_fresh;
    SmartObject<LzwCodeWriter> m_pWriter;

private:
    void start();
    void clearTable();
    void encodeValue(uint8_t value);
    void addNode(uint8_t value);
};

class GifEncoder : public CodeObject, public ImageConsumer {
public:
    GifEncoder();
    ~GifEncoder() override;

    void setOutputStream(OutputStream* stream);

    // Image consumer side. The model must be an IndexColorModel of 1 to 8
    // bits with at most 256 entries (else IllegalArgumentException); it
    // writes the header, colour table and image descriptor.
    void setDimensions(int width, int height) override;
    void setColorModel(ColorModel* model) override;
    void setHints(int) override {}
    // w x h values packed in the encoder's mode, rows one after the other.
    void setPixels(int x, int y, int w, int h, ColorModel* model, const uint8_t* pixels, int offset,
                   int scan) override;
    void imageComplete(int status) override;

    // Re-save side.
    void setColorTable(const uint8_t* rgb, int bits);
    void writeHeader();
    void startImage(int minimumCodeSize);
    void encodeRow(const uint8_t* pixels, int count, int bits);
    void finishImage();
    // The pixel width the screen flags say: size bits + 1.
    int inputMode() const { return (m_screen[4] & 7) + 1; }

    uint8_t m_screen[7];   // width, height, flags, background, aspect
    uint8_t m_image[10];   // separator, left, top, width, height, flags
    std::vector<uint8_t> m_colorTable;
    OutputStreamPtr m_pOut;
    SmartObject<LzwEncoder> m_pEncoder;
};

// Writes the last image of a parsed file as a GIF87a file on the stream:
// rows in stored order with the image's colour table, interlaced exactly
// when the source image is.
void saveGifAs(ObjectGif* gif, OutputStream* out);
void registerGifEncoder();
