// The picture layer's own calls: colour-table layouts, formats with a
// copied table, blocks that reach outside the picture, the 3-byte helpers.
#include <gtest/gtest.h>

#include "ImagePeers.h"
#include "Throws.h"

namespace PictureTestLocal {

namespace {

// Checks ColorTable, MemoryImage and Picture by calling them directly on a few hand-written bytes.
// A picture is filled in a fixed order: setDimensions, then setFormat with a bit depth and an
// optional colour table, then setPixels, and getImage hands out the result. The tests read pixels
// back as red, green, blue, whatever order the input bytes had.
class PictureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerImageTestClasses(); }
};

TEST_F(PictureTest, ColourTableLayouts) {
    const uint8_t entries[] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct LayoutCase {
        const char* name;
        void (ColorTable::*layout)();
        int count;
        uint8_t second[3];  // red, green, blue of entry 1
    };
    // Three-byte layouts put entry 1 at bytes 3 to 5, the four-byte one at bytes 4 to 7: 5, 6, 7,
    // 8 reads back as red 7, green 6, blue 5. setBGRFormat is expected to give the same order as
    // setRGBFormat.
    const std::vector<LayoutCase> cases = {{"RGB", &ColorTable::setRGBFormat, 2, {4, 5, 6}},
                                           {"BGR", &ColorTable::setBGRFormat, 2, {4, 5, 6}},
                                           {"BGRA", &ColorTable::setBGRAFormat, 2, {7, 6, 5}}};
    for (const LayoutCase& c : cases) {
        SmartObject<ColorTable> table = makeObject<ColorTable>();
        (table.get()->*c.layout)();
        table->set(entries, c.count);
        uint8_t rgb[3];
        table->colorAt(1, rgb);
        EXPECT_EQ(0, std::memcmp(rgb, c.second, 3)) << c.name;
        // rgb still holds entry 1, so zeros here prove that colorAt writes the black itself.
        table->colorAt(2, rgb);  // past the table: black
        EXPECT_EQ(0, rgb[0] | rgb[1] | rgb[2]) << c.name;
    }
}

TEST_F(PictureTest, IndexedRowsAndBlocksOutsideAreDropped) {
    const uint8_t entries[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
    SmartObject<ColorTable> table = makeObject<ColorTable>(entries, 4);
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    image->setDimensions(3, 2);
    image->setFormat(4, table);
    table->m_entries[3] = 9;  // the picture holds its own copy
    // Four-bit indices, high half first: 1, 2, 3, then a padding half.
    const uint8_t row[] = {0x12, 0x30};
    image->setPixels(1, 1, 3, 1, row);  // the third pixel falls outside
    SmartObject<Picture> picture = image->getImage();
    EXPECT_EQ(255, picture->pixelAt(1, 1)[0]);
    EXPECT_EQ(255, picture->pixelAt(2, 1)[1]);
    EXPECT_EQ(0, picture->pixelAt(0, 1)[0]);
    EXPECT_EQ(2, picture->m_indices[1 * 3 + 2]);
}

TEST_F(PictureTest, TrueColourBlocksAreBlueGreenRed) {
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    image->setDimensions(10, 10);
    image->setFormat(24, nullptr);
    std::vector<uint8_t> block(8 * 8 * 3);
    for (size_t i = 0; i < block.size(); i += 3) block[i] = 10, block[i + 1] = 20, block[i + 2] = 30;
    // Rows in the block stay 24 bytes apart although 6 bytes of a row land in the picture.
    image->setPixels(8, 8, 8, 8, block.data());  // only 2 by 2 land inside
    SmartObject<Picture> picture = image->getImage();
    EXPECT_EQ(30, picture->pixelAt(9, 9)[0]);
    EXPECT_EQ(10, picture->pixelAt(9, 9)[2]);
    EXPECT_EQ(0, picture->pixelAt(7, 9)[0]);
}

TEST_F(PictureTest, ThreeByteHelpers) {
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
    MemoryImage::flipRedAndBlue(2, 1, pixels);
    EXPECT_EQ((std::vector<uint8_t>{3, 2, 1, 6, 5, 4}), std::vector<uint8_t>(pixels, pixels + 6));
    // The low byte of each sample is what survives, so 0x1234 gives 0x34.
    const uint16_t red[] = {0x1234, 0xFF01}, green[] = {0x0002, 0x0003}, blue[] = {0xAB04, 0x0005};
    uint8_t out[6];
    MemoryImage::convertSeparatedBits(2, 1, red, green, blue, out);
    EXPECT_EQ((std::vector<uint8_t>{0x34, 0x02, 0x04, 0x01, 0x03, 0x05}), std::vector<uint8_t>(out, out + 6));
}

TEST_F(PictureTest, SizesOutsideTheCapAreRefusedBeforeAllocating) {
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    // INT32_MAX squared wraps to 1 in 32 bits, so the product must be taken wider. 65536 x 4097 is
    // 65536 pixels over 2^28.
    for (std::pair<int, int> size : std::vector<std::pair<int, int>>{{0, 1}, {-1, 5}, {INT32_MAX, INT32_MAX}, {65536, 4097}})
        EXPECT_TRUE(throwsA<IllegalArgumentException>([&] { image->setDimensions(size.first, size.second); }))
            << size.first << "x" << size.second;
    EXPECT_FALSE(image->getImage());
}

}  // namespace

}  // namespace PictureTestLocal
