// Bitmaps: the structure tree of files ImageMagick writes, their pictures
// against Pillow's RGBA (1, 4, 8, 24 bits, RLE4 and RLE8, top-down), and
// the bitmap export of a device-independent bitmap.
#include <gtest/gtest.h>

#include "ImagePeers.h"
#include "PropertyDump.h"
#include "Throws.h"

namespace BmpTestLocal {

namespace {

class BmpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerImageTestClasses(); }
    TempDir m_dir;
};

struct BmpCase {
    const char* name;
    std::vector<std::string> arguments;  // settings before the output
    int bitCount, compression;           // what the file must say
};

// ImageMagick picks the bit count from the number of colours (a 1x1
// picture is always 1-bit) and writes RLE8 but never RLE4, which a
// hand-made file covers.
const std::vector<BmpCase> kCases = {
    {"1-bit", {"-colors", "2", "-type", "Palette"}, 1, 0},
    {"4-bit", {"-colors", "16", "-type", "Palette"}, 4, 0},
    {"8-bit", {"-colors", "200", "-type", "Palette", "-compress", "None"}, 8, 0},
    {"24-bit", {"-type", "TrueColor"}, 24, 0},
    {"RLE8", {"-colors", "60", "-type", "Palette", "-compress", "RLE"}, 8, 1},
};

// A 5 by 2 RLE4 bitmap: a run of odd length, a second run, an absolute run
// (of even length: Pillow reads only count / 2 bytes of an odd one), end of
// line and end of bitmap.
std::string rle4Bitmap() {
    std::string palette;
    for (int i = 0; i < 16; ++i) palette += {char(i * 16), char(255 - i * 16), char(i * 40), 0};
    std::string pixels = {3, 0x12, 2, 0x34, 0, 0, 0, 4, 0x34, 0x56, 1, 0x70, 0, 0, 0, 1};
    auto le = [](uint32_t v, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += char(v >> (8 * i));
        return out;
    };
    uint32_t offset = 14 + 40 + uint32_t(palette.size());
    return "BM" + le(offset + uint32_t(pixels.size()), 4) + le(0, 4) + le(offset, 4) + le(40, 4) + le(5, 4) +
           le(2, 4) + le(1, 2) + le(4, 2) + le(2, 4) + le(uint32_t(pixels.size()), 4) + le(0, 8) + le(16, 4) +
           le(0, 4) + palette + pixels;
}

std::vector<std::string> plasma(const char* size) { return {"-size", size, "-seed", "5", "plasma:"}; }

SmartObject<Picture> decodeFile(const std::string& file) {
    std::string bytes = TempDir::read(file);
    return decodeBmpPicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Rewrites a bottom-up 24-bit bitmap as top-down: rows reversed, height
// negated.
std::string topDown(const std::string& bytes) {
    auto dword = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    uint32_t offset = dword(10), width = dword(18), height = dword(22);
    size_t stride = (width * 3 + 3) / 4 * 4;
    std::string out = bytes;
    for (uint32_t y = 0; y < height; ++y)
        out.replace(offset + y * stride, stride, bytes.substr(offset + (height - 1 - y) * stride, stride));
    uint32_t negative = uint32_t(-int32_t(height));
    for (int i = 0; i < 4; ++i) out[22 + i] = char(negative >> (8 * i));
    return out;
}

TEST_F(BmpTest, PicturesEqualPillow) {
    std::vector<MagickJob> jobs;
    std::vector<std::string> files;
    for (const char* size : {"1x1", "7x5", "33x17"})
        for (const BmpCase& c : kCases) {
            files.push_back(m_dir / (std::string("b") + std::to_string(files.size()) + ".bmp"));
            MagickJob job{plasma(size), "BMP3:" + files.back()};
            job.arguments.insert(job.arguments.end(), c.arguments.begin(), c.arguments.end());
            jobs.push_back(job);
        }
    ASSERT_TRUE(magickAll(jobs));
    size_t made = files.size();
    std::string flipped = m_dir / "topdown.bmp";
    TempDir::write(flipped, topDown(TempDir::read(files[made - 2])));
    files.push_back(flipped);
    files.push_back(m_dir / "rle4.bmp");
    TempDir::write(files.back(), rle4Bitmap());
    ASSERT_TRUE(runPillow(files));
    for (size_t i = 0; i < files.size(); ++i) {
        std::string label = i >= made ? files[i] : kCases[i % kCases.size()].name;
        if (i >= kCases.size() && i < made) {
            std::string bytes = TempDir::read(files[i]);
            ASSERT_GT(bytes.size(), 54u) << label;
            EXPECT_EQ(kCases[i % kCases.size()].bitCount, uint8_t(bytes[28])) << label;
            EXPECT_EQ(kCases[i % kCases.size()].compression, uint8_t(bytes[30])) << label;
        }
        SmartObject<Picture> image = decodeFile(files[i]);
        ASSERT_TRUE(image) << label;
        EXPECT_EQ("", firstDifference(ourRgba(image), pillowAnswer(files[i]))) << label << " " << files[i];
    }
}

TEST_F(BmpTest, TreeShowsHeadersColourTableAndPixels) {
    struct TreeCase {
        const char* name;
        std::vector<std::string> arguments;
        int tableBytes;  // 0: no "ColorTable" node
    };
    const std::vector<TreeCase> cases = {
        {"8-bit", {"-colors", "200", "-type", "Palette"}, 1024},
        {"4-bit", {"-colors", "16", "-type", "Palette", "-depth", "4"}, 64},
        {"24-bit", {"-type", "TrueColor"}, 0},
    };
    for (const TreeCase& c : cases) {
        std::string file = m_dir / "tree.bmp";
        std::vector<std::string> args = plasma("6x4");
        args.insert(args.end(), c.arguments.begin(), c.arguments.end());
        ASSERT_TRUE(magick(args, "BMP3:" + file));
        std::string bytes = TempDir::read(file);
        auto array = byteArrayOf(bytes);
        SmartObject<ParserBmp> parser = makeObject<ParserBmp>();
        SmartObject<Object> result = parseWith(parser.get(), array, "tree.bmp");
        ObjectBmp* bmp = dynamic_cast<ObjectBmp*>(result.get());
        ASSERT_TRUE(bmp) << c.name;
        ASSERT_EQ(3, bmp->size()) << c.name;
        ObjectVector* file_ = dynamic_cast<ObjectVector*>(bmp->getObject(0));
        ObjectVector* info = dynamic_cast<ObjectVector*>(bmp->getObject(1));
        ASSERT_TRUE(file_ && info) << c.name;
        EXPECT_EQ(std::string("File Header"), file_->m_name.c_str());
        EXPECT_EQ(5, file_->size());
        EXPECT_EQ(c.tableBytes ? 12 : 11, info->size()) << c.name;
        ObjectBinaryVector* pixels = dynamic_cast<ObjectBinaryVector*>(bmp->getObject(2));
        ASSERT_TRUE(pixels) << c.name;
        EXPECT_EQ(int32_t(bytes.size() - 54 - c.tableBytes), pixels->m_size) << c.name;
        if (c.tableBytes) {
            ObjectBinaryVector* table = dynamic_cast<ObjectBinaryVector*>(info->getObject(11));
            ASSERT_TRUE(table) << c.name;
            EXPECT_EQ(std::string("ColorTable"), table->m_name.c_str());
            EXPECT_EQ(c.tableBytes, table->m_size) << c.name;
        }
    }
}

TEST_F(BmpTest, OddFilesKeepTheirBytesInTheTrailingNode) {
    struct OddCase {
        const char* name;
        std::string bytes;
        int children;
    };
    std::string header(54, '\0');
    header[0] = 'B', header[1] = 'M', header[28] = 8;  // 8-bit, table runs past the end
    std::vector<OddCase> cases = {
        {"not a bitmap", "PK\3\4 whatever", 1},
        {"empty", "", 0},
        {"short BM", "BM\1\2", 1},
        {"table past the end", header + "abcd", 2},
    };
    // A 24-bit header: no colour table; pixel data that starts with "BM" is
    // read as a further pair of headers.
    std::string trueColour(54, '\0');
    trueColour[0] = 'B', trueColour[1] = 'M', trueColour[28] = 24;
    cases.push_back({"24-bit, pixels after", trueColour + "pixels", 3});
    cases.push_back({"pixels starting with BM", trueColour + trueColour + "x", 5});
    for (const OddCase& c : cases) {
        auto array = byteArrayOf(c.bytes);
        SmartObject<ParserBmp> parser = makeObject<ParserBmp>();
        SmartObject<Object> result = parseWith(parser.get(), array, "odd.bmp");
        ObjectBmp* bmp = dynamic_cast<ObjectBmp*>(result.get());
        ASSERT_TRUE(bmp) << c.name;
        EXPECT_EQ(c.children, bmp->size()) << c.name;
    }
    // The colour table shows the 4 bytes there are.
    auto array = byteArrayOf(header + "abcd");
    SmartObject<ParserBmp> parser = makeObject<ParserBmp>();
    SmartObject<Object> result = parseWith(parser.get(), array, "odd.bmp");
    ObjectVector* info = dynamic_cast<ObjectVector*>(static_cast<ObjectBmp*>(result.get())->getObject(1));
    ObjectBinaryVector* table = dynamic_cast<ObjectBinaryVector*>(info->getObject(11));
    ASSERT_TRUE(table);
    EXPECT_EQ(4, table->m_size);
}

TEST_F(BmpTest, BrokenPicturesAreRefusedOrShowWhatIsThere) {
    std::string file = m_dir / "cut.bmp";
    ASSERT_TRUE(magick(plasma("8x8"), "BMP3:" + file));
    std::string bytes = TempDir::read(file);
    // Truncated pixel data: the rows that are there, the rest stays black.
    std::string cut = bytes.substr(0, bytes.size() - 24 * 3);
    SmartObject<Picture> image = decodeBmpPicture(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
    ASSERT_TRUE(image);
    EXPECT_EQ(0, image->pixelAt(0, 0)[0] | image->pixelAt(0, 0)[1] | image->pixelAt(0, 0)[2]);
    SmartObject<Picture> whole = decodeBmpPicture(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(0, std::memcmp(whole->pixelAt(0, 7), image->pixelAt(0, 7), 4));
    // A header cut short, and a picture bigger than the cap, are refused.
    EXPECT_TRUE(throwsA<EOFException>([&] { decodeBmpPicture(reinterpret_cast<const uint8_t*>(bytes.data()), 30); }));
    std::string huge = bytes;
    huge[20] = huge[24] = 0x40;  // 4194312 by 4194312 pixels
    EXPECT_TRUE(throwsA<IllegalArgumentException>(
        [&] { decodeBmpPicture(reinterpret_cast<const uint8_t*>(huge.data()), huge.size()); }));
}

// The export of a bitmap resource as a file: Pillow reads it back, and the
// pixel offset counts the colour table (and the masks of BI_BITFIELDS).
TEST_F(BmpTest, ExportedBitmapsReadBackInPillow) {
    std::vector<MagickJob> jobs = {{plasma("5x3"), "BMP3:" + m_dir / "e24.bmp"},
                                   {plasma("5x3"), "BMP3:" + m_dir / "e8.bmp"}};
    jobs[1].arguments.insert(jobs[1].arguments.end(), {"-colors", "16", "-type", "Palette"});
    ASSERT_TRUE(magickAll(jobs));
    std::vector<std::string> exported;
    for (const char* name : {"e24", "e8"}) {
        std::string bytes = TempDir::read(m_dir / (std::string(name) + ".bmp"));
        std::string dib = bytes.substr(14);
        std::string out = m_dir / (std::string(name) + ".out.bmp");
        saveBitmapAsBmp(reinterpret_cast<const uint8_t*>(dib.data()), dib.size(), String(out.c_str()));
        std::string written = TempDir::read(out);
        EXPECT_EQ(bytes.substr(0, 6), written.substr(0, 6)) << name;
        EXPECT_EQ(bytes.substr(10, 4), written.substr(10, 4)) << name;
        EXPECT_EQ(dib, written.substr(14)) << name;
        exported.push_back(out);
    }
    ASSERT_TRUE(runPillow(exported));
    for (const std::string& out : exported)
        EXPECT_EQ("", firstDifference(ourRgba(decodeFile(out)), pillowAnswer(out))) << out;
    // BI_BITFIELDS: the three masks follow the 40-byte header.
    std::string dib(40 + 12 + 4, '\0');
    dib[0] = 40, dib[4] = 1, dib[8] = 1, dib[12] = 1, dib[14] = 32, dib[16] = 3;
    std::string out = m_dir / "fields.bmp";
    saveBitmapAsBmp(reinterpret_cast<const uint8_t*>(dib.data()), dib.size(), String(out.c_str()));
    EXPECT_EQ(14 + 40 + 12, uint8_t(TempDir::read(out)[10]));
}

}  // namespace

}  // namespace BmpTestLocal
