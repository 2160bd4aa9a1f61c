// The picture of a PSD composite image or of one layer: every channel gets
// a decoder chosen by its compression (raw, PackBits, zip), the channels
// are read row by row and interleaved one byte per sample, and the rows go
// to an image consumer with a model chosen by the channels: an index model
// over the palette, grey, RGB or RGBA. Samples of 16 and 32 bits keep their
// high byte; 1-bit samples become black (set) and white.
#pragma once

#include <cstdint>
#include <vector>

#include "containers/Compression.h"
#include "images/PsdParser.h"
#include "larkwin/Images.h"

class PsdRenderer : public CodeObject, public ImageProducer {
    LARK_DECLARE_CLASS(PsdRenderer)
public:
    PsdRenderer();

    void startProduction(ImageConsumer* consumer) override { render(consumer); }

    // Decoders of the first four channels and their places in a pixel:
    // four channels stored alpha first (a layer) go to R, G, B, A.
    void setChannels(int count, const PsdChannelSet* set);
    // Places a layer's channels by their ids (0 red, 1 green, 2 blue, -1
    // transparency) when they are such a set; else the order stays.
    void orderByChannelIds(const int16_t* ids, int count);
    void render(ImageConsumer* consumer);
    void deliverRows(ImageConsumer* consumer);
    void readRow();

    // The number of channels that make a pixel (at most four).
    int usedChannels() const;
    // Bytes of a delivered pixel.
    int pixelBytes() const;

    int32_t m_width, m_height;
    uint8_t m_bitsPerPixel;
    uint16_t m_depth;                 // bits per sample
    std::vector<uint8_t> m_palette;   // red, green, blue triples
    int32_t m_paletteCount;
    int32_t m_channelCount;
    const PsdChannelSet* m_pChannels;
    SmartObject<Decoder> m_decoders[PsdChannelSet::kSlots];
    std::vector<uint8_t> m_row;
    int8_t m_order[PsdChannelSet::kSlots];

private:
    SmartObject<ColorModel> makeModel() const;
    // One row of channel c as 8-bit samples in m_samples.
    void readChannelRow(int c);

    std::vector<uint8_t> m_scratch, m_samples;
};

// Size, depth, palette and channels of a composite image or a layer; a
// depth other than 1, 8, 16 or 32 bits is refused (IllegalArgumentException).
void setupPsdComposite(ObjectPsd* psd, PsdRenderer* renderer);
void setupPsdLayer(ObjectPsdLayer* layer, PsdRenderer* renderer);
// The picture of an ObjectPsd (its composite image) or an ObjectPsdLayer;
// null for any other object or a file without a header.
SmartObject<Picture> buildPsdPicture(Object* object);
