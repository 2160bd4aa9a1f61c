// GIF decoding and encoding of a 2000x2000 interlaced 256-colour picture
// side by side with giflib in the same run, and the rendering of a
// 4000x3000 PackBits PSD composite in megapixels per second. Both sides
// end with RGBA pixels when decoding (giflib's indices go through its
// colour map). Each figure is the best of three rounds. A plain program:
// run by hand.
#include <gif_lib.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "images/GifDecoder.h"
#include "images/GifEncoder.h"
#include "images/PsdRenderer.h"
#include "io/MemoryFile.h"

namespace {

// Times GIF decoding, GIF encoding and PSD rendering on generated pictures. The same indices and
// palette go to both encoders, and the file written by giflib goes to both decoders, so each pair
// does its work on equal input. makePsd packs its own file, which our parser and renderer then
// read with no peer beside them. Every timed piece runs through best, while the inputs are made
// outside it.
const int kSide = 2000, kRounds = 3;
const int kPsdWidth = 4000, kPsdHeight = 3000;

// Runs the piece kRounds times and keeps the shortest wall time, which is the round least
// disturbed by other load. The huge starting value lets the first round replace it.
template <class F>
double best(F run) {
    double fastest = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms < fastest) fastest = ms;
    }
    return fastest;
}

// Smooth bands with noise: runs for LZW to find, and enough variety to
// fill its table many times over.
std::vector<uint8_t> makeIndices() {
    std::vector<uint8_t> indices(size_t(kSide) * kSide);
    // A fixed seed, and a generator whose sequence the standard defines, give the same picture in
    // every run.
    std::mt19937 random(11);
    // The bands step every 7 columns and every 9 rows, and the sum wraps at 256: at x = 1999, y =
    // 1999 it is 285 + 222 plus 0 to 2, so 507 to 509, stored as 251 to 253.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            indices[size_t(y) * kSide + x] = uint8_t((x / 7 + y / 9 + (random() % 3)) & 255);
    return indices;
}

std::vector<uint8_t> makePalette() {
    std::vector<uint8_t> rgb(256 * 3);
    // Red equals the index, so no two entries are alike. Blue keeps the low byte of i * 7: entry
    // 40 is 40, 215, 24, because 280 wraps to 24.
    for (int i = 0; i < 256; ++i) rgb[size_t(i) * 3] = uint8_t(i), rgb[size_t(i) * 3 + 1] = uint8_t(255 - i),
                                    rgb[size_t(i) * 3 + 2] = uint8_t(i * 7);
    return rgb;
}

// Memory in place of a file for giflib's callbacks. Writing appends to bytes; only reading moves
// position.
struct Buffer {
    std::vector<uint8_t> bytes;
    size_t position = 0;
};

// UserData is the pointer handed to EGifOpen. giflib takes a count other than length as a failed
// write.
int writeToBuffer(GifFileType* gif, const GifByteType* data, int length) {
    Buffer* out = static_cast<Buffer*>(gif->UserData);
    out->bytes.insert(out->bytes.end(), data, data + length);
    return length;
}

// Gives at most what is left: with 10 bytes remaining and 256 asked for, it copies 10 and returns
// 10. At the end it returns 0, and position never passes the size.
int readFromBuffer(GifFileType* gif, GifByteType* data, int length) {
    Buffer* in = static_cast<Buffer*>(gif->UserData);
    size_t n = std::min(size_t(length), in->bytes.size() - in->position);
    std::memcpy(data, in->bytes.data() + in->position, n);
    in->position += n;
    return int(n);
}

// First row and row distance of the four GIF interlace passes. For 2000 rows they cover 250, 250,
// 500 and 1000 rows, each row once.
const int kPassStart[4] = {0, 4, 2, 1}, kPassStep[4] = {8, 8, 4, 2};

// giflib writes an interlaced file: the caller hands the rows in pass order.
std::vector<uint8_t> giflibEncode(const std::vector<uint8_t>& indices, const std::vector<uint8_t>& rgb) {
    Buffer out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeToBuffer, &error);
    // giflib copies the colours, so the map is ours to free below. The cast relies on GifColorType
    // being three bytes in the order red, green, blue.
    ColorMapObject* map = GifMakeMapObject(256, reinterpret_cast<const GifColorType*>(rgb.data()));
    EGifPutScreenDesc(gif, kSide, kSide, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, kSide, kSide, true, nullptr);
    for (int pass = 0; pass < 4; ++pass)
        for (int y = kPassStart[pass]; y < kSide; y += kPassStep[pass])
            EGifPutLine(gif, const_cast<GifPixelType*>(&indices[size_t(y) * kSide]), kSide);
    // Closing writes the trailer and frees gif, so out.bytes is a complete file only after this
    // call.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out.bytes;
}

void giflibDecode(const std::vector<uint8_t>& file, std::vector<uint8_t>& rgba) {
    Buffer in;
    in.bytes = file;
    int error = 0;
    GifFileType* gif = DGifOpen(&in, readFromBuffer, &error);
    // Reads the whole file and puts interlaced rows back in place, so RasterBits runs from top to
    // bottom.
    DGifSlurp(gif);
    const SavedImage& image = gif->SavedImages[0];
    // An image's own colour map goes before the global one. Files from giflibEncode have only the
    // global map.
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
    size_t count = size_t(image.ImageDesc.Width) * image.ImageDesc.Height;
    // The caller keeps rgba between rounds, so only the first round has to allocate it.
    rgba.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const GifColorType& c = map->Colors[image.RasterBits[i]];
        uint8_t* o = &rgba[i * 4];
        o[0] = c.Red, o[1] = c.Green, o[2] = c.Blue, o[3] = 255;
    }
    // image and map point into memory that this frees, so it must follow the loop.
    DGifCloseFile(gif, &error);
}

// A PSD of three PackBits channels: gradients with noise, packed by rows.
std::vector<uint8_t> makePsd() {
    // Appends the low n bytes of v, highest first: 3000 in 4 bytes becomes 0, 0, 11, 184.
    auto be = [](std::vector<uint8_t>& out, uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) out.push_back(uint8_t(v >> (8 * i)));
    };
    std::vector<uint8_t> file = {'8', 'B', 'P', 'S'};
    be(file, 1, 2);
    file.insert(file.end(), 6, 0);
    // Three channels, height before width, 8 bits per channel, and mode 3 for RGB.
    be(file, 3, 2), be(file, kPsdHeight, 4), be(file, kPsdWidth, 4), be(file, 8, 2), be(file, 3, 2);
    // Three empty sections, each just a zero length, then compression 1, which is PackBits.
    be(file, 0, 4), be(file, 0, 4), be(file, 0, 4), be(file, 1, 2);
    std::mt19937 random(5);
    std::vector<std::vector<uint8_t>> rows;
    std::vector<uint8_t> row(kPsdWidth);
    for (int c = 0; c < 3; ++c)
        for (int y = 0; y < kPsdHeight; ++y) {
            // About one pixel in 16 is raised by one, which breaks up the runs of 5, 6 or 7 equal
            // pixels that the channel's gradient gives.
            for (int x = 0; x < kPsdWidth; ++x) row[size_t(x)] = uint8_t((x / (5 + c) + y / 7) + ((random() & 15) == 0));
            std::vector<uint8_t> packed;
            for (int x = 0; x < kPsdWidth;) {
                int run = 1;
                while (x + run < kPsdWidth && run < 128 && row[size_t(x + run)] == row[size_t(x)]) ++run;
                if (run >= 2) {
                    // The header byte is 1 - run in two's complement: a run of 5 is stored as 252.
                    // The cap of 128 gives 129, so the value 128, a no-op in PackBits, is never
                    // written.
                    packed.push_back(uint8_t(1 - run)), packed.push_back(row[size_t(x)]);
                    x += run;
                    continue;
                }
                int literal = 1;
                // A literal grows until the next two bytes are equal, leaving them to start a run.
                // For 7 8 9 9 it stops at two bytes, writes 1 7 8, and the next turn writes 255 9.
                while (x + literal < kPsdWidth && literal < 128 &&
                       !(x + literal + 1 < kPsdWidth && row[size_t(x + literal)] == row[size_t(x + literal + 1)]))
                    ++literal;
                packed.push_back(uint8_t(literal - 1));
                packed.insert(packed.end(), row.begin() + x, row.begin() + x + literal);
                x += literal;
            }
            rows.push_back(packed);
        }
    // The lengths of all 9000 rows, channel after channel, come before any packed data, which is
    // why the rows are collected first.
    for (const std::vector<uint8_t>& r : rows) be(file, uint32_t(r.size()), 2);
    for (const std::vector<uint8_t>& r : rows) file.insert(file.end(), r.begin(), r.end());
    return file;
}

}  // namespace

int main() {
    // Big blocks stay with the process between rounds, so that every round
    // after the first measures decoding rather than the page faults of a
    // fresh picture (the same for both sides).
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    // Keeps freed memory at the top of the heap from going back to the system; the line above
    // keeps big blocks on the heap in the first place.
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    registerPictureClasses();
    registerBinaryParserClasses();
    registerGifParser();
    registerGifDecoder();
    registerGifEncoder();
    registerPsdParser();
    std::vector<uint8_t> indices = makeIndices(), rgb = makePalette();
    std::vector<uint8_t> gif = giflibEncode(indices, rgb);
    std::printf("GIF %dx%d interlaced, 256 colours, %zu bytes\n", kSide, kSide, gif.size());
    // The file holds the rows in pass order and indices holds them from top to bottom, so the
    // compare also checks the deinterlacing. Its time counts in our figure.
    double ourDecode = best([&] {
        SmartObject<ParserGif> parser = makeObject<ParserGif>();
        parser->setBuffer(gif.data(), uint32_t(gif.size()));
        SmartObject<Object> result = parser->parse(String("bench.gif"));
        SmartObject<Picture> image = decodeGifPicture(static_cast<ObjectGif*>(result.get()));
        if (!image || std::memcmp(image->m_indices.data(), indices.data(), indices.size()) != 0)
            std::printf("our decode differs\n");
    });
    std::vector<uint8_t> rgba;
    double giflibDecodeMs = best([&] { giflibDecode(gif, rgba); });
    SmartObject<ColorTable> table = makeObject<ColorTable>();
    table->set(rgb.data(), 256);
    SmartObject<IndexColorModel> model = makeObject<IndexColorModel>(8);
    model->setColorTable(table);
    size_t ourSize = 0;
    double ourEncode = best([&] {
        OutputStreamPtr out = newByteArrayStream();
        SmartObject<GifEncoder> encoder = makeObject<GifEncoder>();
        encoder->setOutputStream(out);
        encoder->setDimensions(kSide, kSide);
        encoder->setColorModel(model);
        // Rows go in from top to bottom, starting at offset 0 with kSide bytes from one row to the
        // next.
        encoder->setPixels(0, 0, kSide, kSide, model, indices.data(), 0, kSide);
        encoder->imageComplete(0);
        // Read only after imageComplete, when the encoder has been given everything. Each round
        // encodes the same input, so the last value stands for all.
        ourSize = size_t(SmartInterface<IByteArray, &IID_IByteArray>(out.get())->getLength());
    });
    double giflibEncodeMs = best([&] { giflibEncode(indices, rgb); });
    std::printf("decode: ours %.1f ms, giflib %.1f ms, ratio (peer time / ours) %.2f\n", ourDecode, giflibDecodeMs,
                giflibDecodeMs / ourDecode);
    std::printf("encode: ours %.1f ms (%zu bytes), giflib %.1f ms (%zu bytes), ratio (peer time / ours) %.2f\n",
                ourEncode, ourSize, giflibEncodeMs, gif.size(), giflibEncodeMs / ourEncode);

    std::vector<uint8_t> psd = makePsd();
    // Set before parsing; the picture's 12,000,000 pixels are well below this limit of
    // 268,435,456.
    MemoryImage::setPixelLimit(uint64_t(1) << 28);
    double psdMs = best([&] {
        SmartObject<ParserPsd> parser = makeObject<ParserPsd>();
        parser->setBuffer(psd.data(), uint32_t(psd.size()));
        SmartObject<Object> result = parser->parse(String("bench.psd"));
        SmartObject<Picture> image = buildPsdPicture(result.get());
        if (!image) std::printf("no PSD picture\n");
    });
    // Pixels per millisecond over 1000 are megapixels per second: 12,000,000 pixels in 50 ms give
    // 240.
    std::printf("PSD %dx%d RGB PackBits, %zu bytes: %.1f ms, %.0f Mpixel/s\n", kPsdWidth, kPsdHeight, psd.size(),
                psdMs, double(kPsdWidth) * kPsdHeight / psdMs / 1000.0);
    return 0;
}
