// Decodes one 4000x3000 RGB PNG with our decoder, libpng's simplified API
// and stb_image in the same run, and prints the times and their ratios.
// The picture is written by libpng from a gradient with noise, so that the
// filters and the inflater have real work. A plain program: run by hand.
#include <png.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb/stb_image.h>

#include "images/PngParser.h"
#include "images/PngRenderer.h"
#include "io/MemoryFile.h"

namespace {

const int kWidth = 4000, kHeight = 3000, kRounds = 3;

// Seeding the generator with a constant gives the same pixels, and so the same decoding work, on
// each run.
std::vector<uint8_t> makePng() {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 3];
            // The cast keeps the low eight bits: at x = 3999 the gradient is 249, so noise of 7
            // makes 256, which is stored as 0.
            p[0] = uint8_t(x / 16 + (random() & 7));
            p[1] = uint8_t(y / 12 + (random() & 7));
            p[2] = uint8_t((x + y) / 28 + (random() & 3));
        }
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = kWidth;
    image.height = kHeight;
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    // With a null buffer libpng only reports the size needed; the second call then writes into a
    // buffer of that size. The row stride of 0 means tightly packed rows.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, nullptr);
    file.resize(size);
    return file;
}

// Takes the minimum over the rounds, since interruptions by other work can only lengthen a run.
template <class F>
double best(F decode) {
    double fastest = 1e30;
    for (int i = 0; i < kRounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        decode();
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (ms < fastest) fastest = ms;
    }
    return fastest;
}

}  // namespace

int main() {
    registerPictureClasses();
    registerBinaryParserClasses();
    registerPngParser();
    registerPngRenderer();
    std::vector<uint8_t> file = makePng();
    std::printf("PNG %dx%d RGB, %zu bytes\n", kWidth, kHeight, file.size());
    // The objects are created and go out of scope inside the lambda, so setup and teardown count
    // in the time, as they do for the peers.
    double ours = best([&] {
        SmartObject<ParserPng> parser = makeObject<ParserPng>();
        parser->setBuffer(file.data(), uint32_t(file.size()));
        SmartObject<Object> result = parser->parse(String("bench.png"));
        SmartObject<Picture> image = buildPngPicture(static_cast<ObjectPng*>(result.get()));
        if (!image) std::printf("no picture\n");
    });
    double libpng = best([&] {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // Must follow the header read, which fills in the format, and precede PNG_IMAGE_SIZE,
        // which depends on it: 4000 x 3000 x 4 = 48,000,000 bytes.
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
    });
    double stb = best([&] {
        int w, h, n;
        // The final 4 forces RGBA output to match the libpng run; n still receives the channel
        // count of the file.
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        stbi_image_free(pixels);
    });
    std::printf("ours %.1f ms, libpng %.1f ms, stb_image %.1f ms\n", ours, libpng, stb);
    // Above 1 means ours is faster: 90 ms against our 60 ms prints 1.50.
    std::printf("ratio (peer time / ours): libpng %.2f, stb_image %.2f\n", libpng / ours, stb / ours);
    return 0;
}
