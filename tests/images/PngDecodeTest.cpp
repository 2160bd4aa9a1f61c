// PNG pictures decoded here must equal Pillow's RGBA, pixel for pixel, for
// files ImageMagick writes in every colour type, depth, filter and
// interlacing, and for the same data cut into tiny IDAT chunks.
#include <gtest/gtest.h>

#include <functional>

#include "ImagePeers.h"
#include "Throws.h"

namespace PngDecodeTestLocal {

namespace {

struct PngCase {
    const char* name;
    std::vector<std::string> arguments;  // after "-size WxH -seed 7 plasma:"; the last is the output prefix
    const char* size;
    int colorType, depth;
};

std::vector<std::string> plasma(const char* size) { return {"-size", size, "-seed", "7", "plasma:"}; }

const std::vector<PngCase> kCases = {
    {"rgb 1x1", {"PNG24:"}, "1x1", 2, 8},
    {"rgb 33x17", {"PNG24:"}, "33x17", 2, 8},
    {"rgb 1024x768", {"PNG24:"}, "1024x768", 2, 8},
    {"rgba 19x7", {"-alpha", "set", "-channel", "A", "-evaluate", "set", "60%", "+channel", "PNG32:"}, "19x7", 6, 8},
    {"rgb 16-bit", {"-depth", "16", "PNG48:"}, "13x9", 2, 16},
    {"rgba 16-bit", {"-alpha", "set", "-depth", "16", "PNG64:"}, "13x9", 6, 16},
    {"indexed 1-bit", {"-colors", "2", "-define", "png:bit-depth=1", "-define", "png:color-type=3", "PNG8:"},
     "13x5", 3, 1},
    {"indexed 2-bit", {"-colors", "4", "-define", "png:bit-depth=2", "-define", "png:color-type=3", "PNG8:"},
     "11x6", 3, 2},
    {"indexed 4-bit", {"-colors", "16", "-define", "png:bit-depth=4", "-define", "png:color-type=3", "PNG8:"},
     "3x4", 3, 4},
    {"indexed 8-bit", {"-colors", "200", "PNG8:"}, "40x30", 3, 8},
    {"grey 1-bit", {"-colorspace", "Gray", "-threshold", "50%", "-define", "png:bit-depth=1", "-define",
                    "png:color-type=0", "PNG:"}, "17x5", 0, 1},
    {"grey 2-bit", {"-colorspace", "Gray", "-posterize", "4", "-define", "png:bit-depth=2", "-define",
                    "png:color-type=0", "PNG:"}, "17x5", 0, 2},
    {"grey 4-bit", {"-colorspace", "Gray", "-posterize", "16", "-define", "png:bit-depth=4", "-define",
                    "png:color-type=0", "PNG:"}, "9x5", 0, 4},
    {"grey 8-bit", {"-colorspace", "Gray", "-define", "png:color-type=0", "-depth", "8", "PNG:"}, "23x11", 0, 8},
    {"grey 16-bit", {"-colorspace", "Gray", "-define", "png:color-type=0", "-depth", "16", "PNG:"}, "23x11", 0, 16},
    {"grey alpha 8-bit", {"-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%",
                          "+channel", "-define", "png:color-type=4", "-depth", "8", "PNG:"}, "12x7", 4, 8},
    {"grey alpha 16-bit", {"-colorspace", "Gray", "-alpha", "set", "-channel", "A", "-evaluate", "set", "40%",
                           "+channel", "-define", "png:color-type=4", "-depth", "16", "PNG:"}, "12x7", 4, 16},
};

// The IHDR colour type and depth of a file, to prove the case covers what
// its name says.
std::pair<int, int> headerFormat(const std::string& bytes) {
    if (bytes.size() < 33) return {-1, -1};
    return {uint8_t(bytes[25]), uint8_t(bytes[24])};
}

SmartObject<Picture> decode(const std::string& bytes) {
    auto array = byteArrayOf(bytes);
    SmartObject<ParserPng> parser = makeObject<ParserPng>();
    SmartObject<Object> result = parseWith(parser.get(), array, "case.png");
    ObjectPng* png = dynamic_cast<ObjectPng*>(result.get());
    if (!png) return SmartObject<Picture>();
    return buildPngPicture(png);
}

// A file to make, with what its header must say (-1: not checked).
struct Made {
    std::string file, label;
    int colorType = -1, depth = -1, interlace = -1;
};

class PngDecodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerImageTestClasses(); }

    // Queues a plasma picture of the size with the arguments, the last of
    // which is the output format prefix.
    Made& add(const std::string& label, const char* size, std::vector<std::string> arguments) {
        Made made;
        made.file = m_dir / ("f" + std::to_string(m_made.size()) + ".png");
        made.label = label;
        MagickJob job{plasma(size), arguments.back() + made.file};
        job.arguments.insert(job.arguments.end(), arguments.begin(), arguments.end() - 1);
        m_jobs.push_back(job);
        m_made.push_back(made);
        return m_made.back();
    }

    // Makes every queued file, has Pillow read them all, and compares.
    void checkAll() {
        ASSERT_TRUE(magickAll(m_jobs));
        std::vector<std::string> files;
        for (Made& made : m_made) files.push_back(transform(made));
        ASSERT_TRUE(runPillow(files));
        for (size_t i = 0; i < m_made.size(); ++i) {
            const Made& made = m_made[i];
            std::string bytes = TempDir::read(files[i]);
            if (made.colorType >= 0) {
                EXPECT_EQ(made.colorType, headerFormat(bytes).first) << made.label;
            }
            if (made.depth >= 0) {
                EXPECT_EQ(made.depth, headerFormat(bytes).second) << made.label;
            }
            if (made.interlace >= 0) {
                EXPECT_EQ(made.interlace, bytes.size() > 28 ? bytes[28] : -1) << made.label;
            }
            SmartObject<Picture> image = decode(bytes);
            ASSERT_TRUE(image) << made.label;
            EXPECT_EQ("", firstDifference(ourRgba(image), pillowAnswer(files[i]))) << made.label;
        }
    }

    // A step between making and reading a file; the file itself by default.
    std::function<std::string(const Made&)> transform = [](const Made& made) { return made.file; };

    TempDir m_dir;
    std::vector<MagickJob> m_jobs;
    std::vector<Made> m_made;
};

TEST_F(PngDecodeTest, EveryColourTypeAndDepthEqualsPillow) {
    for (const PngCase& c : kCases) {
        for (const char* interlace : {"None", "PNG"}) {
            if (std::string(c.size) == "1024x768" && std::string(interlace) == "PNG") continue;
            std::vector<std::string> args = {"-interlace", interlace};
            args.insert(args.end(), c.arguments.begin(), c.arguments.end());
            Made& made = add(std::string(c.name) + " interlace " + interlace, c.size, args);
            made.colorType = c.colorType;
            made.depth = c.depth;
            made.interlace = std::string(interlace) == "PNG" ? 1 : 0;
        }
    }
    checkAll();
}

// The tens digit of ImageMagick's PNG quality is the zlib level, the units
// digit the filter: 0 none, 1 Sub, 2 Up, 3 Average, 4 Paeth.
TEST_F(PngDecodeTest, EachFilterEqualsPillow) {
    for (const char* quality : {"90", "91", "92", "93", "94"})
        for (const char* format : {"PNG24:", "PNG32:", "PNG48:"})
            for (const char* interlace : {"None", "PNG"})
                add(std::string("quality ") + quality + " " + format + interlace, "37x21",
                    {"-quality", quality, "-interlace", interlace, format});
    checkAll();
}

TEST_F(PngDecodeTest, ImageDataCutIntoSmallChunksDecodesAsOneStream) {
    for (const char* size : {"1", "100"}) add(std::string("chunks of ") + size, "29x13", {"PNG24:"});
    transform = [](const Made& made) {
        std::string size = made.label.substr(made.label.rfind(' ') + 1);
        std::string cut = made.file + ".cut.png";
        EXPECT_TRUE(runProgram({kPython, helperScript("rechunk_png.py"), made.file, cut, size}).ok());
        return cut;
    };
    checkAll();
}

// Adam7 passes of small pictures: 1x1 has only the first pass; 5x5 uses all
// seven with the sizes the pass arithmetic gives.
TEST_F(PngDecodeTest, TinyInterlacedPicturesEqualPillow) {
    for (const char* size : {"1x1", "2x2", "5x5", "8x1", "1x9"})
        for (const char* format : {"PNG24:", "PNG8:"})
            add(std::string(size) + " " + format, size, {"-interlace", "PNG", format}).interlace = 1;
    checkAll();
}

TEST_F(PngDecodeTest, IndexedPicturesKeepIndicesAndReplayThroughTheirPalette) {
    std::string file = m_dir / "indexed.png";
    std::vector<std::string> args = plasma("6x3");
    args.insert(args.end(), {"-colors", "16", "-define", "png:bit-depth=4", "-define", "png:color-type=3"});
    ASSERT_TRUE(magick(args, std::string("PNG8:") + file));
    SmartObject<Picture> image = decode(TempDir::read(file));
    ASSERT_TRUE(image);
    ASSERT_TRUE(image->isIndexed());
    SmartObject<MemoryImage> copy = makeObject<MemoryImage>();
    image->getSource()->startProduction(copy.get());
    ASSERT_TRUE(copy->getImage());
    EXPECT_TRUE(copy->getImage()->isIndexed());
    EXPECT_EQ(image->m_indices, copy->getImage()->m_indices);
    EXPECT_EQ(image->m_rgba, copy->getImage()->m_rgba);
}

}  // namespace

}  // namespace PngDecodeTestLocal
