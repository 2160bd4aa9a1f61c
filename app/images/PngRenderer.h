// Decodes the pixels of a parsed PNG file: inflates the IDAT data, undoes
// the row filters and Adam7 interlacing, and hands the rows to an image
// consumer. Indexed pictures go over with their palette; true colour with
// 8-bit samples as they are stored; greyscale and 16-bit samples are turned
// into 8-bit red, green, blue (and alpha) first, taking a sample's high byte.
#pragma once

#include <vector>

#include "containers/Compression.h"
#include "images/PngParser.h"
#include "larkwin/Images.h"

class PngRenderer : public CodeObject, public ImageProducer {
    LARK_DECLARE_CLASS(PngRenderer)
public:
    PngRenderer();

    void setInput(InputStream* stream);
    void render(ImageConsumer* consumer);
    void startProduction(ImageConsumer* consumer) override { render(consumer); }

    // Filter reversals over the row buffer's row bytes.
    void unfilterSub(size_t length, size_t bpp);
    void unfilterUp(size_t length);
    void unfilterAverage(size_t length, size_t bpp);
    void unfilterPaeth(size_t length, size_t bpp);

    int m_width, m_height;
    uint8_t m_colorType;
    uint8_t m_bitDepth;
    uint8_t m_bitsPerPixel;  // of the stored pixels
    const uint8_t* m_pPalette;
    int m_paletteCount;
    bool m_interlaced;
    SmartObject<DecoderInput> m_pInput;
    InputStreamPtr m_pSource;
    // Both: zero bytes, the filter byte (zero once read), then the row at
    // m_rowStart (5; 9 for pixels wider than 4 bytes).
    std::vector<uint8_t> m_row, m_previous;
    size_t m_rowStart;

private:
    void readRow(size_t length);
    void deliverRows(ImageConsumer* consumer);
    void decodePass(ImageConsumer* consumer, int x0, int y0, int dx, int dy);
    void startRows(size_t length);
    SmartObject<ColorModel> makeModel() const;
    // The row as handed over: the stored bytes, or their 8-bit conversion.
    const uint8_t* outputRow(int width);
    size_t outputPixelBytes() const;
    bool needsConversion() const;

    SmartObject<ColorModel> m_pModel;
    std::vector<uint8_t> m_converted;
};

// Copies size, interlacing, pixel layout, palette and input from the object;
// throws IllegalArgumentException for what cannot be decoded.
void setupPngRenderer(ObjectPng* png, PngRenderer* renderer);
// The picture of the object, or null without a header or image data.
SmartObject<Picture> buildPngPicture(ObjectPng* png);
void registerPngRenderer();
