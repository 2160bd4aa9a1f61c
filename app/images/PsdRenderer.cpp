/*
 * Turns a parsed composite image or a single layer into a Picture. buildPsdPicture picks the setup
 * function for the object; the setup takes size and depth from the big-endian records, loads a
 * palette if there is one, gives the channels their decoders and settles m_order, the place of
 * each stored channel in a pixel. render then sends size, colour model, rows and completion to the
 * consumer. Decoders only move forward, so rows are read top to bottom, and another pass needs
 * setChannels again. The parsed bytes are used through borrowed pointers and must outlive the
 * rendering.
 */
#include "images/PsdRenderer.h"

#include <algorithm>
#include <cstring>

#include "images/ImageStreams.h"
#include "images/PackBits.h"
#include "io/ByteReader.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(PsdRenderer, CodeObject)

namespace {

// Bytes passed through as they are stored.
class RawDecoder : public Decoder {
public:
    explicit RawDecoder(InputStream* source) : m_pSource(source) {}
    int read(unsigned char* buffer, int offset, int length) override {
        // The -1 for a null source ends the read loop in readChannelRow, which then fills the row
        // with zeros.
        return m_pSource ? m_pSource->read(buffer, offset, length) : -1;
    }
    InputStreamPtr m_pSource;
};

// Compression 1 is PackBits, 2 and 3 are zip. Everything else, including a null stream whatever
// its compression, falls to RawDecoder.
SmartObject<Decoder> decoderFor(uint16_t compression, InputStream* stream) {
    if (stream && compression == 1) return SmartObject<Decoder>(makeObject<RleDecoder>(stream).get());
    if (stream && (compression == 2 || compression == 3))
        return SmartObject<Decoder>(makeObject<DecoderInput>(stream).get());
    return SmartObject<Decoder>(makeObject<RawDecoder>(stream).get());
}

uint16_t be16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }

// The depths of the format; any other is refused before rows are sized by it.
uint16_t checkedDepth(uint16_t depth) {
    if (depth != 1 && depth != 8 && depth != 16 && depth != 32)
        throw new IllegalArgumentException(String("Unsupported PSD channel depth"));
    return depth;
}
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// The planar palette of an indexed file (256 reds, greens, blues) as
// triples; as much of it as the colour mode data hold.
void loadPalette(ObjectPsd* psd, PsdRenderer* renderer) {
    // Offset 24 of the header is the colour mode, and 2 means indexed. In other modes
    // m_paletteCount stays as it was, 0 in a new renderer, which selects direct colour.
    if (!psd->m_pHeader || be16(psd->m_pHeader + 24) != 2 || !psd->m_pColorModeData) return;
    size_t at = size_t(psd->m_pColorModeData - psd->m_pBase);
    ByteReader reader(psd->m_pBase, psd->m_size, ByteReader::bigEndian);
    uint32_t length = 0;
    if (!reader.seek(at) || !reader.readU32(&length)) return;
    // The stored length may claim more than the file holds, so it is cut to the bytes left before
    // any plane is read.
    size_t bytes = std::min<size_t>(length, reader.remaining());
    const uint8_t* planes = reader.data() + reader.offset();
    int entries = int(std::min<size_t>(256, bytes / 3));
    if (bytes >= 768) entries = 256;
    renderer->m_palette.assign(size_t(256) * 3, 0);
    for (int i = 0; i < 256; ++i)
        for (int k = 0; k < 3; ++k) {
            // Planes are always 256 bytes apart, even when the data are short: green of entry 5 is
            // read from byte 261 and stored at m_palette[16]. Bytes past the end leave the zeros
            // assigned above.
            size_t from = size_t(k) * 256 + size_t(i);
            if (from < bytes) renderer->m_palette[size_t(i) * 3 + k] = planes[from];
        }
    // The count is either 0 or 256, so every 8-bit index has an entry. Fewer than 3 bytes of data
    // count as no palette.
    renderer->m_paletteCount = entries > 0 ? 256 : 0;
}

}  // namespace

PsdRenderer::PsdRenderer()
    : m_width(0), m_height(0), m_bitsPerPixel(32), m_depth(8), m_paletteCount(0), m_channelCount(4),
      m_pChannels(nullptr), m_order{0, 1, 2, 3} {}

int PsdRenderer::usedChannels() const {
    // With a palette just the first channel, the indices, is decoded; further channels of the file
    // are ignored.
    if (m_paletteCount > 0) return std::min(m_channelCount, 1);
    return std::clamp(m_channelCount, 0, int(PsdChannelSet::kSlots));
}

// Grey with alpha goes over as RGBA.
int PsdRenderer::pixelBytes() const {
    int used = usedChannels();
    return used == 2 ? 4 : std::max(used, 1);
}

// Keeps the set by pointer and starts a decoder at the beginning of each channel's data. It also
// resets m_order, so any other order must be applied after this call.
void PsdRenderer::setChannels(int count, const PsdChannelSet* set) {
    m_channelCount = count;
    m_pChannels = set;
    // Clears all slots first, so a smaller count leaves no decoder from an earlier set.
    for (int c = 0; c < PsdChannelSet::kSlots; ++c) m_decoders[c] = SmartObject<Decoder>();
    for (int c = 0; c < std::min(count, int(PsdChannelSet::kSlots)); ++c) {
        InputStreamPtr stream = openMemoryStream(set->data[c], set->lengths[c]);
        m_decoders[c] = decoderFor(set->compression[c], stream);
    }
    // The index is the stored channel and the value its byte in the pixel: with alphaFirst,
    // channel 0 goes to byte 3 and channel 1 to byte 0.
    const int8_t alphaFirst[4] = {3, 0, 1, 2}, inPlace[4] = {0, 1, 2, 3}, greyAlpha[4] = {0, 3, 2, 3};
    std::memcpy(m_order, count == 4 ? alphaFirst : count == 2 ? greyAlpha : inPlace, sizeof m_order);
}

// Channels that name themselves red, green, blue and transparency go to
// those places, in whatever order the file keeps them.
void PsdRenderer::orderByChannelIds(const int16_t* ids, int count) {
    // The new order is built aside and copied only when every id fits. Any early return therefore
    // keeps the order from setChannels. Ids -1, 0, 1, 2 give 3, 0, 1, 2.
    int used = std::min(count, int(PsdChannelSet::kSlots));
    int8_t order[PsdChannelSet::kSlots] = {0, 1, 2, 3};
    bool seen[4] = {false, false, false, false};
    for (int c = 0; c < used; ++c) {
        int place = ids[c] == -1 ? 3 : ids[c];
        // Refuses ids outside the set, such as -2, and repeated places. A literal id of 3 is
        // refused too, since place 3 is reached only through -1.
        if (place < 0 || place > 3 || seen[place] || (place == 3 && ids[c] != -1)) return;
        if (used == 2 && place != 3) place = 0;
        // One or three channels have no alpha byte, so a place at or beyond the channel count
        // cannot be used.
        if (used < 4 && used != 2 && place >= used) return;
        seen[place] = true;
        order[c] = int8_t(place);
    }
    std::memcpy(m_order, order, sizeof m_order);
}

// The model has to match the bytes per pixel that readRow writes, hence the choice by pixelBytes.
SmartObject<ColorModel> PsdRenderer::makeModel() const {
    if (m_paletteCount > 0) {
        SmartObject<ColorTable> table = makeObject<ColorTable>();
        table->setBGRFormat();
        table->set(m_palette.data(), m_paletteCount);
        SmartObject<IndexColorModel> model = makeObject<IndexColorModel>(8);
        model->setColorTable(table);
        return SmartObject<ColorModel>(model.get());
    }
    SmartObject<DirectColorModel> model = makeObject<DirectColorModel>(8);
    if (pixelBytes() == 4)
        model->setBGRAFormat();
    else if (pixelBytes() == 3)
        model->setBGRFormat();
    return SmartObject<ColorModel>(model.get());
}

void PsdRenderer::render(ImageConsumer* consumer) {
    consumer->setDimensions(m_width, m_height);
    SmartObject<ColorModel> model = makeModel();
    consumer->setColorModel(model);
    deliverRows(consumer);
    consumer->imageComplete(0);
}

void PsdRenderer::deliverRows(ImageConsumer* consumer) {
    size_t rowBytes = size_t(m_width) * size_t(pixelBytes());
    // With no channels at all, pixelBytes is still 1 and readRow writes nothing, so these zeros
    // are what is delivered.
    m_row.assign(rowBytes, 0);
    for (int y = 0; y < m_height; ++y) {
        readRow();
        consumer->setPixels(0, y, m_width, 1, nullptr, m_row.data(), 0, int(rowBytes));
    }
}

// A channel that ends early leaves zeros in the rest of its row. 8-bit
// samples are read straight into the sample row.
void PsdRenderer::readChannelRow(int c) {
    size_t width = size_t(m_width);
    size_t step = std::max<size_t>(m_depth / 8, 1);
    // Bytes of one stored row: a width of 10 takes 2 bytes at 1 bit, 10 at 8 bits and 20 at 16
    // bits.
    size_t stored = m_depth == 1 ? (width + 7) / 8 : width * step;
    bool direct = m_depth != 1 && step == 1;
    std::vector<uint8_t>& target = direct ? m_samples : m_scratch;
    target.resize(stored);
    size_t got = 0;
    // A decoder may return less than asked, so reading goes on until the row is full or it reports
    // an end or error.
    for (Decoder* decoder = m_decoders[c].get(); decoder && got < stored;) {
        int n = decoder->read(target.data(), int(got), int(stored - got));
        if (n <= 0) break;
        got += size_t(n);
    }
    // The buffer is reused between rows and channels; without this fill, a short read would show
    // old samples.
    std::fill(target.begin() + ptrdiff_t(got), target.end(), 0);
    if (direct) return;
    m_samples.resize(width);
    if (m_depth == 1) {
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
        for (size_t x = 0; x < width; ++x) m_samples[x] = (m_scratch[x / 8] >> (7 - x % 8)) & 1 ? 0 : 255;
        return;
    }
    // Samples are big-endian, so the first byte of each is the high one; at 16 bits, x = 3 takes
    // byte 6.
    for (size_t x = 0; x < width; ++x) m_samples[x] = m_scratch[x * step];
}

void PsdRenderer::readRow() {
    int used = usedChannels(), bytes = pixelBytes();
    size_t width = size_t(m_width);
    for (int c = 0; c < used; ++c) {
        readChannelRow(c);
        if (used == 2) {
            // Grey and alpha: the grey fills red, green and blue.
            bool alpha = m_order[c] == 3;
            int first = alpha ? 3 : 0, count = alpha ? 1 : 3;
            for (size_t x = 0; x < width; ++x)
                for (int k = 0; k < count; ++k) m_row[x * 4 + size_t(first + k)] = m_samples[x];
            continue;
        }
        // An order meant for more channels than are used (an indexed
        // layer of four channels) falls back to the channel's own place.
        uint8_t* out = m_row.data() + (m_order[c] < bytes ? m_order[c] : c);
        // Writes one channel with a stride of a whole pixel, leaving the other channels' bytes for
        // their own turns.
        for (size_t x = 0; x < width; ++x) out[x * size_t(bytes)] = m_samples[x];
    }
}

// ------------------------------------------------------------------ setup

void setupPsdComposite(ObjectPsd* psd, PsdRenderer* renderer) {
    const uint8_t* header = psd->m_pHeader;
    uint16_t channels = be16(header + 12), depth = checkedDepth(be16(header + 22));
    // Height is at offset 14 and width at 18, both unsigned; the cap keeps them from turning
    // negative as int32_t.
    renderer->m_width = int32_t(std::min<uint32_t>(be32(header + 18), INT32_MAX));
    renderer->m_height = int32_t(std::min<uint32_t>(be32(header + 14), INT32_MAX));
    renderer->m_bitsPerPixel = uint8_t(uint8_t(channels) * uint8_t(depth));
    renderer->m_depth = depth;
    loadPalette(psd, renderer);
    renderer->setChannels(channels, &psd->m_composite);
    // The composite's channels stand in pixel order already.
    for (int c = 0; c < PsdChannelSet::kSlots; ++c) renderer->m_order[c] = int8_t(c);
}

// The record starts with top, left, bottom and right as signed 32-bit values. Subtracting in 64
// bits avoids overflow, and an inverted rectangle becomes 0. Left -20 and right 100 give a width
// of 120.
void setupPsdLayer(ObjectPsdLayer* layer, PsdRenderer* renderer) {
    const uint8_t* record = layer->m_pRecord;
    int64_t width = int64_t(int32_t(be32(record + 12))) - int32_t(be32(record + 4));
    int64_t height = int64_t(int32_t(be32(record + 8))) - int32_t(be32(record));
    renderer->m_width = int32_t(std::clamp<int64_t>(width, 0, INT32_MAX));
    renderer->m_height = int32_t(std::clamp<int64_t>(height, 0, INT32_MAX));
    uint16_t channels = be16(record + 16), depth = checkedDepth(be16(layer->m_pParent->m_pHeader + 22));
    renderer->m_bitsPerPixel = uint8_t(uint8_t(channels) * uint8_t(depth));
    renderer->m_depth = depth;
    loadPalette(layer->m_pParent, renderer);
    renderer->setChannels(channels, &layer->m_channels);
    int16_t ids[PsdChannelSet::kSlots] = {0, 0, 0, 0};
    for (int c = 0; c < std::min<int>(channels, PsdChannelSet::kSlots); ++c) {
        // Without a record the id is unknown, so the order by channel count from setChannels
        // stays.
        if (!layer->m_channelRecords[c]) return;
        ids[c] = int16_t(be16(layer->m_channelRecords[c]));
    }
    renderer->orderByChannelIds(ids, channels);
}

// A null object fails both casts and gives a null picture. The setup functions read the header and
// record unchecked, so the tests here must come first. The exception for a refused depth passes
// through to the caller.
SmartObject<Picture> buildPsdPicture(Object* object) {
    SmartObject<PsdRenderer> renderer = makeObject<PsdRenderer>();
    if (ObjectPsd* psd = dynamic_cast<ObjectPsd*>(object)) {
        if (!psd->m_pHeader) return SmartObject<Picture>();
        setupPsdComposite(psd, renderer);
    } else if (ObjectPsdLayer* layer = dynamic_cast<ObjectPsdLayer*>(object)) {
        if (!layer->m_pRecord || !layer->m_pParent || !layer->m_pParent->m_pHeader) return SmartObject<Picture>();
        setupPsdLayer(layer, renderer);
    } else {
        return SmartObject<Picture>();
    }
    // An empty picture has its size and no rows.
    if (renderer->m_width == 0 || renderer->m_height == 0) {
        SmartObject<Picture> empty = makeObject<Picture>();
        empty->m_width = renderer->m_width;
        empty->m_height = renderer->m_height;
        return empty;
    }
    // The image is the consumer that receives the rows, so getImage comes after render.
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    renderer->render(image.get());
    return image->getImage();
}
