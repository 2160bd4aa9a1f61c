// PNG structure: the chunk tree and the chunk pointers of files made here,
// and what odd files give (no signature, chunks after IEND, a length past
// the end, a short stream, missing chunks, a picture over the size cap).
#include <gtest/gtest.h>

#include <zlib.h>

#include "ImagePeers.h"
#include "Throws.h"
#include "memory/GlobalMemory.h"
#include "reflect/ObjectFields.h"

namespace PngStructureTestLocal {

namespace {

// Builds PNG files byte by byte and checks what the viewer, the parser and the picture builder
// make of them. be32, chunk, ihdr and deflate produce the bytes; view returns the viewer's tree,
// parse an ObjectPng whose chunk pointers and IDAT list the tests read, and buildPngPicture turns
// that object into pixels. The fixture holds one byte array, replaced by each view or parse. The
// pixel limit is static and outlives a test, so it is set back after each one.
std::string be32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The length counts the data alone, while the CRC covers type and data; an IEND without data is
// thus 12 bytes. type must have at least four characters.
std::string chunk(const char* type, const std::string& data) {
    std::string body = std::string(type, 4) + data;
    uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    return be32(uint32_t(data.size())) + body + be32(crc);
}

const std::string kSignature("\x89PNG\r\n\x1a\n", 8);

// Four bytes each of width and height and five single bytes make 13 data bytes, 25 with length,
// type and CRC; the pointer checks below count on that 25. The two zeros are the compression and
// filter methods.
std::string ihdr(uint32_t w, uint32_t h, int depth, int type, int interlace = 0) {
    return chunk("IHDR", be32(w) + be32(h) + std::string{char(depth), char(type), 0, 0, char(interlace)});
}

std::string deflate(const std::string& raw) {
    // compress needs room for the worst case and then sets size to the length really written, to
    // which the resize below cuts the string.
    uLongf size = compressBound(uLong(raw.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()), uLong(raw.size()));
    out.resize(size);
    return out;
}

class PngStructureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerImageTestClasses(); }
    // 0 brings back the default limit, on which the heap test below relies after PictureSizeCap
    // has set its own.
    void TearDown() override { MemoryImage::setPixelLimit(0); }

    SmartObject<Object> view(const std::string& bytes) {
        m_array = byteArrayOf(bytes);
        SmartObject<ViewerPng> viewer = makeObject<ViewerPng>();
        return parseWith(viewer.get(), m_array, "t.png");
    }
    // Gives an empty pointer both when nothing was parsed and when the result is not an ObjectPng.
    SmartObject<ObjectPng> parse(const std::string& bytes) {
        m_array = byteArrayOf(bytes);
        SmartObject<ParserPng> parser = makeObject<ParserPng>();
        SmartObject<Object> result = parseWith(parser.get(), m_array, "t.png");
        return SmartObject<ObjectPng>(dynamic_cast<ObjectPng*>(result.get()));
    }
    // Describes the direct children of a tree in order: a record by its name, raw data as "bytes"
    // with name and size, anything else as "?". A null tree or one that is not an ObjectVector
    // gives an empty list.
    static std::vector<std::string> names(Object* tree) {
        std::vector<std::string> out;
        ObjectVector* group = dynamic_cast<ObjectVector*>(tree);
        for (int i = 0; group && i < group->size(); ++i) {
            Object* node = group->getObject(i);
            if (ObjectProperties* record = dynamic_cast<ObjectProperties*>(node))
                out.push_back(record->m_name.c_str());
            else if (ObjectBinaryVector* block = dynamic_cast<ObjectBinaryVector*>(node))
                out.push_back(std::string("bytes ") + block->m_name.c_str() + " " + std::to_string(block->m_size));
            else
                out.push_back("?");
        }
        return out;
    }

    SmartInterface<IByteArray, &IID_IByteArray> m_array;
};

TEST_F(PngStructureTest, NotPngGivesNullFromBoth) {
    for (const std::string& bytes : {std::string(), kSignature.substr(0, 7), std::string("GIF89a..")}) {
        EXPECT_FALSE(view(bytes)) << bytes.size();
        EXPECT_FALSE(parse(bytes)) << bytes.size();
    }
}

TEST_F(PngStructureTest, ChunkTreeAndPointers) {
    const std::string idat = deflate(std::string("\0\1\2\3", 4));
    struct TreeCase {
        const char* name;
        std::string bytes;
        std::vector<std::string> tree;  // viewer's node names after the file header
        int idats;
    };
    // Different lengths, 18 and 21 bytes as whole chunks, let the pointer check below tell the two
    // palettes apart.
    std::string plte1 = chunk("PLTE", std::string(6, 'a')), plte2 = chunk("PLTE", std::string(9, 'b'));
    // In the short IHDR case the chunk takes 17 bytes and eight filler bytes bring it to 25, so
    // IEND is found only if the parser steps a fixed 25. In the last case the 11 bytes left, 4 + 4
    // + 3, become one raw node and are not counted as an IDAT.
    const std::vector<TreeCase> cases = {
        {"signature only", kSignature, {}, 0},
        {"three IDAT", kSignature + ihdr(1, 1, 8, 2) + chunk("IDAT", idat.substr(0, 2)) +
                           chunk("IDAT", idat.substr(2, 3)) + chunk("IDAT", idat.substr(5)) + chunk("IEND", ""),
         {"IHDR", "IDAT", "IDAT", "IDAT", "IEND"}, 3},
        {"two PLTE, text, after IEND", kSignature + ihdr(1, 1, 8, 3) + plte1 + plte2 + chunk("tEXt", "a\0b") +
                                           chunk("IEND", "") + chunk("zzzz", "after"),
         {"IHDR", "PLTE", "PLTE", "tEXt", "IEND", "zzzz"}, 0},
        {"IHDR of length 5 still spans 25 bytes", kSignature + chunk("IHDR", "abcde") + std::string(8, 'z') +
                                                      chunk("IEND", ""),
         {"IHDR", "IEND"}, 0},
        {"length past the end", kSignature + ihdr(1, 1, 8, 2) + be32(1000) + "IDATabc",
         {"IHDR", "bytes IDAT 11"}, 0},
    };
    for (const TreeCase& c : cases) {
        SmartObject<Object> tree = view(c.bytes);
        ASSERT_TRUE(tree) << c.name;
        // Node 0 is the file header, which has no name.
        std::vector<std::string> expected = {""};
        expected.insert(expected.end(), c.tree.begin(), c.tree.end());
        EXPECT_EQ(expected, names(tree)) << c.name;
        SmartObject<ObjectPng> png = parse(c.bytes);
        ASSERT_TRUE(png) << c.name;
        EXPECT_EQ(size_t(c.idats), png->m_idat.size()) << c.name;
        EXPECT_EQ(expected, names(png.get())) << c.name << ": the object shows the chunks too";
    }
    // The pointers: header, the second PLTE, nothing for gAMA and sRGB.
    SmartObject<ObjectPng> png = parse(cases[2].bytes);
    EXPECT_EQ(png->m_pData + 8, png->m_pHeader);
    // Chunk pointers address the length field: 8 + 25 + 18 puts the second PLTE at offset 51.
    EXPECT_EQ(png->m_pData + 8 + 25 + plte1.size(), png->m_pPalette);
    EXPECT_EQ(nullptr, png->m_pGamma);
    EXPECT_EQ(nullptr, png->m_pSRGB);
    // The tEXt chunk shows its text as the "UnknownChunk" data bytes.
    SmartObject<Object> tree = view(cases[2].bytes);
    ObjectProperties* text = dynamic_cast<ObjectProperties*>(static_cast<ObjectVector*>(tree.get())->getObject(4));
    ASSERT_TRUE(text);
    EXPECT_EQ(std::string("UnknownChunk"), text->m_pFields ? text->m_pFields->m_name.c_str() : "");
}

TEST_F(PngStructureTest, FileOfImageMagickHasItsChunks) {
    TempDir dir;
    std::string file = dir / "im.png";
    ASSERT_TRUE(magick({"-size", "4x4", "-seed", "1", "plasma:", "-define", "png:exclude-chunks=date,time"},
                       "PNG24:" + file));
    SmartObject<Object> tree = view(TempDir::read(file));
    std::vector<std::string> got = names(tree);
    ASSERT_GE(got.size(), 4u);
    EXPECT_EQ("IHDR", got[1]);
    EXPECT_EQ("IEND", got.back());
    EXPECT_NE(got.end(), std::find(got.begin(), got.end(), "IDAT"));
}

// Rows that the stream no longer delivers repeat the row before; a
// missing header, image data or palette gives no picture or an error.
TEST_F(PngStructureTest, ShortOrIncompleteFiles) {
    // Two rows, each a filter byte 0 and one RGB pixel, for a picture declared four rows high.
    std::string rows = std::string("\0\x10\x20\x30", 4) + std::string("\0\x40\x50\x60", 4);
    std::string full = kSignature + ihdr(1, 4, 8, 2) + chunk("IDAT", deflate(rows)) + chunk("IEND", "");
    SmartObject<ObjectPng> png = parse(full);
    SmartObject<Picture> image = buildPngPicture(png);
    ASSERT_TRUE(image);
    EXPECT_EQ(0x40, image->pixelAt(0, 1)[0]);
    EXPECT_EQ(0x40, image->pixelAt(0, 2)[0]);
    EXPECT_EQ(0x40, image->pixelAt(0, 3)[0]);
    EXPECT_FALSE(buildPngPicture(parse(kSignature + ihdr(1, 1, 8, 2) + chunk("IEND", ""))));
    EXPECT_FALSE(buildPngPicture(parse(kSignature + chunk("IDAT", deflate(rows)))));
    // Colour type 3 without a PLTE; the next check has bit depth 7, which PNG lacks.
    EXPECT_TRUE(throwsA<IllegalArgumentException>(
        [&] { buildPngPicture(parse(kSignature + ihdr(1, 1, 8, 3) + chunk("IDAT", deflate(rows)))); }));
    EXPECT_TRUE(throwsA<IllegalArgumentException>(
        [&] { buildPngPicture(parse(kSignature + ihdr(1, 1, 7, 0) + chunk("IDAT", deflate(rows)))); }));
    // Corrupt compressed data is the inflater's error.
    EXPECT_TRUE(throwsA<Throwable>(
        [&] { buildPngPicture(parse(kSignature + ihdr(1, 1, 8, 2) + chunk("IDAT", "garbage!"))); }));
}

// The size is checked before anything is allocated, in 64 bits.
TEST_F(PngStructureTest, PictureSizeCap) {
    struct CapCase {
        uint32_t width, height;
        bool refused;
    };
    MemoryImage::setPixelLimit(1 << 20);
    // 1024 x 1024 is exactly the limit of 1,048,576 and passes. 0x80000000 would be negative as a
    // signed 32-bit number, and 65536 x 65536 wraps to 0 in 32 bits.
    const std::vector<CapCase> cases = {{1024, 1024, false}, {1025, 1024, true}, {0x80000000u, 1, true},
                                        {65536, 65536, true}, {0, 5, true}};
    for (const CapCase& c : cases) {
        std::string bytes = kSignature + ihdr(c.width, c.height, 8, 2) + chunk("IDAT", deflate(std::string(4, '\0')));
        bool refused = throwsA<IllegalArgumentException>([&] { buildPngPicture(parse(bytes)); });
        EXPECT_EQ(c.refused, refused) << c.width << "x" << c.height;
    }
}

// A 12,000 x 12,000 picture of 1-bit pixels is 18 KB of file and 576 MB of
// pixels as shown: more than the process heap holds. With the default limit
// (a share of the heap) it is refused at once, saying its size and the limit,
// before any row is decoded.
TEST_F(PngStructureTest, APictureLargerThanTheHeapIsRefusedBySize) {
    const uint32_t side = 12000;
    // Each row is a filter byte and 1500 bytes of pixels, 18,012,000 bytes in all, which shrink so
    // far because they are all zero.
    std::string rows(size_t(side) * (1 + side / 8), '\0');
    std::string bytes = kSignature + ihdr(side, side, 1, 0) + chunk("IDAT", deflate(rows)) + chunk("IEND", "");
    EXPECT_LT(bytes.size(), 40000u);
    std::string message;
    try {
        buildPngPicture(parse(bytes));
        ADD_FAILURE() << "the picture was built";
    } catch (IllegalArgumentException* e) {
        // The text is copied before the exception, thrown as a pointer, is deleted.
        message = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    EXPECT_EQ(message.rfind("Picture of 12000 x 12000 pixels is too large: at most ", 0), 0u) << message;
    // Four bytes a pixel: a picture at the limit must not need more than the heap's whole size.
    EXPECT_LE(MemoryImage::getPixelLimit() * 4, uint64_t(globalMemory().getSize()));
}

}  // namespace

}  // namespace PngStructureTestLocal
