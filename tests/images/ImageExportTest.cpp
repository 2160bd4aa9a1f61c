// The exports of bitmap resources and pictures: a device-independent
// bitmap (an ImageMagick bitmap without its file header) saved as a bitmap
// file and as a GIF, and pictures saved as GIFs; Pillow must read the
// results as the same pixels as the bitmap they came from.
#include <gtest/gtest.h>

#include <fstream>

#include "ImagePeers.h"
#include "Throws.h"
#include "images/GifDecoder.h"
#include "images/GifEncoder.h"
#include "images/ImageExport.h"

namespace ImageExportTestLocal {

namespace {

// Drives the BMP and GIF exporters with pictures made by outside programs in a temporary directory
// that belongs to one test. A bitmap file is read into a string, a resource is laid over the part
// behind its 14-byte file header, and the exporters write new files from that resource. The
// palette test gathers its files first and has Pillow read them in one run, so its pixel
// comparisons come last. The other two tests cover pictures that cannot become a GIF: a
// true-colour bitmap yields no file, and a PNG picture raises an exception.
class ImageExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        registerImageTestClasses();
        registerGifParser();
        registerGifDecoder();
        registerGifEncoder();
    }
    TempDir m_dir;
};

// The resource points into the caller's bytes, which outlive it.
SmartObject<ResourceObject> resourceOf(const std::string& bmp) {
    SmartObject<ResourceObject> resource = makeObject<ResourceObject>();
    // Needs at least 14 bytes, since the unsigned subtraction would wrap on a shorter string.
    resource->setData(reinterpret_cast<const uint8_t*>(bmp.data()) + 14, static_cast<uint32_t>(bmp.size() - 14), 0);
    return resource;
}

// Turns a bottom-up bitmap into a top-down one: rows reversed, height negated.
std::string topDown(const std::string& bytes) {
    // Little-endian read. The uint8_t casts stop a byte such as 0xF0 from being sign-extended over
    // the higher bytes.
    auto dword = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    // The bit count is a 16-bit field, so the cast drops the two bytes behind it that the dword
    // read also picks up.
    uint32_t offset = dword(10), width = dword(18), height = dword(22), bits = uint16_t(dword(28));
    // Rows are padded to whole 32-bit units: 33 pixels of 4 bits are 132 bits, which take 5 units
    // or 20 bytes.
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    std::string out = bytes;
    // Reads from the untouched input, because out already holds swapped rows from the second half
    // on.
    for (uint32_t y = 0; y < height; ++y)
        out.replace(offset + y * stride, stride, bytes.substr(offset + (height - 1 - y) * stride, stride));
    // Height 5 becomes 0xFFFFFFFB, stored low byte first as FB FF FF FF.
    uint32_t negative = uint32_t(-int32_t(height));
    for (int i = 0; i < 4; ++i) out[22 + i] = char(negative >> (8 * i));
    return out;
}

TEST_F(ImageExportTest, BitmapResourcesAsBmpAndGifEqualTheBitmap) {
    struct Depth {
        const char* colors;
        int bits;
    };
    const std::vector<Depth> depths = {{"2", 1}, {"16", 4}, {"200", 8}};
    // Pillow quantizes (ImageMagick takes seconds for it); ImageMagick
    // writes the bitmaps of the palette pictures.
    std::vector<MagickJob> jobs;
    // Runs parallel to bits: the same index gives a bitmap and its expected depth.
    std::vector<std::string> bitmaps;
    std::vector<int> bits;
    std::string script = "from PIL import Image\nimport sys\nsource = Image.open(sys.argv[1]).convert('RGB')\n"
                         "for colours, path in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                         "    source.quantize(int(colours)).save(path)\n";
    for (const char* size : {"7x5", "33x17"}) {
        std::string plasma = m_dir / (std::string("plasma-") + size + ".png");
        ASSERT_TRUE(magick({"-size", size, "-seed", "5", "plasma:"}, plasma));
        std::vector<std::string> argv = {kPython, "-c", script, plasma};
        for (const Depth& d : depths) {
            std::string palette = plasma + "." + d.colors + ".png";
            argv.insert(argv.end(), {d.colors, palette});
            bitmaps.push_back(m_dir / ("b" + std::to_string(bitmaps.size()) + ".bmp"));
            bits.push_back(d.bits);
            // Uncompressed rows are required because topDown finds them by a fixed stride.
            jobs.push_back({{palette, "-type", "Palette", "-compress", "None"}, "BMP3:" + bitmaps.back()});
        }
        ProgramResult quantized = runProgram(argv, ProgramErrors::merged);
        ASSERT_TRUE(quantized.ok()) << quantized.output;
    }
    ASSERT_TRUE(magickAll(jobs));
    // The count is fixed before the loop, which appends to the same vector: 2 sizes by 3 depths
    // give 6 bitmaps, 12 with their flipped twins.
    size_t made = bitmaps.size();
    for (size_t i = 0; i < made; ++i) {
        std::string flipped = bitmaps[i] + ".topdown.bmp";
        TempDir::write(flipped, topDown(TempDir::read(bitmaps[i])));
        bitmaps.push_back(flipped);
        bits.push_back(bits[i]);
    }
    std::vector<std::string> files;
    for (size_t i = 0; i < bitmaps.size(); ++i) {
        std::string bytes = TempDir::read(bitmaps[i]);
        // Confirms that ImageMagick chose the intended depth; otherwise a case could pass without
        // exercising it.
        ASSERT_EQ(bits[i], uint8_t(bytes[28])) << bitmaps[i];
        SmartObject<ResourceObject> resource = resourceOf(bytes);
        saveBitmapResourceAsBmp(resource, String((bitmaps[i] + ".out.bmp").c_str()));
        saveBitmapResourceAsGif(resource, String((bitmaps[i] + ".out.gif").c_str()));
        // Byte equality also covers the 14 header bytes, which the resource never contained.
        EXPECT_EQ(bytes, TempDir::read(bitmaps[i] + ".out.bmp")) << bitmaps[i];
        files.insert(files.end(), {bitmaps[i], bitmaps[i] + ".out.gif"});
    }
    ASSERT_TRUE(runPillow(files));
    for (size_t i = 0; i < bitmaps.size(); ++i)
        EXPECT_EQ("", firstDifference(pillowAnswer(bitmaps[i] + ".out.gif"), pillowAnswer(bitmaps[i]))) << bitmaps[i];
}

TEST_F(ImageExportTest, TrueColourIsNotExportedAsGif) {
    std::string bmp = m_dir / "rgb.bmp";
    ASSERT_TRUE(magick({"-size", "5x3", "-seed", "5", "plasma:", "-type", "TrueColor"}, "BMP3:" + bmp));
    std::string bytes = TempDir::read(bmp);
    SmartObject<ResourceObject> resource = resourceOf(bytes);
    std::string gif = m_dir / "rgb.gif";
    saveBitmapResourceAsGif(resource, String(gif.c_str()));
    // The refusal is silent here: the call returns normally and creates no file.
    EXPECT_FALSE(std::ifstream(gif).good());
    std::string out = m_dir / "rgb.out.bmp";
    saveBitmapResourceAsBmp(resource, String(out.c_str()));
    std::string written = TempDir::read(out);
    ASSERT_EQ(bytes.size(), written.size());
    // Without a palette the pixels start right after both headers, 14 + 40 = 54.
    EXPECT_EQ(54, uint8_t(written[10]));
}

// A picture without an index model is refused and an existing file stays.
TEST_F(ImageExportTest, RefusedPictureLeavesTheTarget) {
    std::string png = m_dir / "rgb.png";
    ASSERT_TRUE(magick({"-size", "5x3", "-seed", "5", "plasma:"}, "PNG24:" + png));
    std::string bytes = TempDir::read(png);
    SmartObject<ParserPng> parser = makeObject<ParserPng>();
    auto array = byteArrayOf(bytes);
    SmartObject<Object> result = parseWith(parser.get(), array, "rgb.png");
    SmartObject<Picture> picture = buildPngPicture(static_cast<ObjectPng*>(result.get()));
    ASSERT_TRUE(picture);
    std::string target = m_dir / "kept.gif";
    TempDir::write(target, "old content");
    // The target exists beforehand, so opening it for writing ahead of the check would show up as
    // lost content.
    EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { saveImageAsGif(picture, String(target.c_str())); }));
    EXPECT_EQ("old content", TempDir::read(target));
}

}  // namespace

}  // namespace ImageExportTestLocal
