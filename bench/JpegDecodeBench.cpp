// Decodes a 4096x4096 baseline JPEG, a 4000x3000 baseline one and the same
// 4000x3000 picture progressive (all quality 85, 4:2:0) with our decoder,
// stb_image and libjpeg-turbo in the same run, and prints the times and
// their ratios. libjpeg-turbo runs without its SIMD code (JSIMD_FORCENONE),
// with its default integer DCT and smooth upsampling, into RGBA like the
// others. The picture is written by libjpeg from a gradient with noise, so
// that every band of coefficients has work. djpeg runs as a whole process,
// and so does ours (this program started again to decode the file). A plain
// program: run by hand.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <jpeglib.h>

#include <chrono>
#include <random>
#include <vector>

#include "BenchRatio.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#include <stb/stb_image.h>

#include "images/JpegParser.h"
#include "images/JpegPicture.h"

extern char** environ;

namespace {

const int kRounds = 3;

std::vector<uint8_t> makeJpeg(int width, int height, bool progressive) {
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &pixels[(size_t(y) * width + x) * 3];
            p[0] = uint8_t(x / 16 + (random() & 15));
            p[1] = uint8_t(y / 16 + (random() & 15));
            p[2] = uint8_t((x + y) / 32 + (random() & 7));
        }
    jpeg_compress_struct c;
    jpeg_error_mgr error;
    c.err = jpeg_std_error(&error);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &pixels[size_t(c.next_scanline) * width * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::vector<uint8_t> file(out, out + size);
    std::free(out);
    return file;
}

void decodeWithLibjpeg(const std::vector<uint8_t>& file) {
    jpeg_decompress_struct d;
    jpeg_error_mgr error;
    d.err = jpeg_std_error(&error);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    d.out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(&d);
    std::vector<uint8_t> out(size_t(d.output_width) * d.output_height * 4);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = &out[size_t(d.output_scanline) * d.output_width * 4];
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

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

// djpeg (the same library as a whole process, SIMD off through the
// environment) decoding the file to /dev/null; false when it cannot run.
bool runDjpeg(const std::string& path) {
    std::string program = "djpeg", output = "-outfile", target = "/dev/null", input = path;
    char* argv[] = {program.data(), output.data(), target.data(), input.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void measure(int width, int height, bool progressive) {
    std::vector<uint8_t> file = makeJpeg(width, height, progressive);
    std::printf("JPEG %dx%d quality 85 4:2:0 %s, %zu bytes\n", width, height, progressive ? "progressive" : "baseline",
                file.size());
    // The parse walks every MCU's entropy-coded bits to find the tiles; the
    // picture decodes them again, with the inverse DCT and colours.
    SmartObject<ObjectJpeg> parsed;
    double parse = best([&] {
        SmartObject<ParserJpeg> parser = makeObject<ParserJpeg>();
        parser->setBuffer(file.data(), uint32_t(file.size()));
        SmartObject<Object> result = parser->parse(String("bench.jpg"));
        parsed = SmartObject<ObjectJpeg>(static_cast<ObjectJpeg*>(result.get()));
    });
    double picture = best([&] {
        if (!buildJpegPicture(parsed)) std::printf("no picture\n");
    });
    double ours = parse + picture;
    double stb = best([&] {
        int w, h, n;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), int(file.size()), &w, &h, &n, 4);
        stbi_image_free(pixels);
    });
    double turbo = best([&] { decodeWithLibjpeg(file); });
    std::printf("  ours %.1f ms (parse %.1f + picture %.1f), stb_image %.1f ms, libjpeg-turbo %.1f ms\n", ours, parse,
                picture, stb, turbo);
    std::printf("  ratio (peer time / ours): stb_image %.2f, libjpeg-turbo without SIMD %.2f\n", stb / ours, turbo / ours);
    std::string path = "jpeg-bench-" + std::to_string(width) + "x" + std::to_string(height) + (progressive ? "p" : "") + ".jpg";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    bool ran = true;
    double djpeg = best([&] { ran = ran && runDjpeg(path); });
    bool ourRan = true;
    double ourProcess = best([&] { ourRan = ourRan && bench::ownProcessMillis("decode", {path}) >= 0; });
    ::unlink(path.c_str());
    if (ran) std::printf("  djpeg without SIMD (whole process) %.1f ms, ratio %.2f\n", djpeg, djpeg / ours);
    if (ran && ourRan)
        std::printf("  whole processes: ours %.1f ms, djpeg %.1f ms, ratio %.2f\n", ourProcess, djpeg, djpeg / ourProcess);
}

// Ours as a whole process: the file read (in one read of its size, as
// djpeg's buffered reads cost next to nothing), parsed and made a picture.
int decodeFile(const char* path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return 1;
    std::vector<uint8_t> file(size_t(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file.data()), std::streamsize(file.size()))) return 1;
    SmartObject<ParserJpeg> parser = makeObject<ParserJpeg>();
    parser->setBuffer(file.data(), uint32_t(file.size()));
    SmartObject<Object> result = parser->parse(String("bench.jpg"));
    SmartObject<ObjectJpeg> parsed(static_cast<ObjectJpeg*>(result.get()));
    return parsed && buildJpegPicture(parsed) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("JSIMD_FORCENONE", "1", 1);
    registerPictureClasses();
    registerBinaryParserClasses();
    registerJpegParser();
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? decodeFile(argv[3]) : 2;
    measure(4096, 4096, false);
    measure(4000, 3000, false);
    measure(4000, 3000, true);
    return 0;
}
