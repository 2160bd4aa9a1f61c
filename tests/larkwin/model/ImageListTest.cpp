#include <gtest/gtest.h>

#include "TraceCapture.h"
#include "core/resources/ResourceBuilder.h"
#include "larkwin/ImageList.h"
#include "lang/Throwable.h"

namespace ImageListTestLocal {

namespace {

constexpr uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF, kClear = 0;

// Three cells of 4 by 2: a red cell, a cell with one blue pixel on white,
// and an overlay cell with a blue corner.
void paintCells(uint8_t* rgb, int width, int height) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = rgb + (y * width + x) * 3;
            bool red = x < 4;
            bool blue = (x == 5 && y == 1) || (x == 8 && y == 1);
            p[0] = red ? 255 : blue ? 0 : 255;
            p[1] = red ? 0 : blue ? 0 : 255;
            p[2] = red ? 0 : 255;
        }
}

const BitmapDefinition kBitmaps[] = {{77, 12, 2, paintCells}};

// A module holding the bitmap, registered for the length of a test.
class ImageModule {
public:
    ImageModule() : m_module(String("ImageListTestModule")) {
        m_table.addBitmaps(kBitmaps, 1);
        m_module.setResources(&m_table);
        TraceCapture quiet;
        m_module.init(nullptr);
    }
    ~ImageModule() {
        TraceCapture quiet;
        m_module.exit();
    }

private:
    ResourceBuilder m_table;
    CodeModule m_module;
};

// A picture of more pixels than the heap can give is refused with an error
// that says its size, never a write through a null block.
TEST(ImageListTest, APictureTheHeapCannotHoldIsRefused) {
    std::string message;
    try {
        makeObject<Image>(30000, 30000);  // 3.6 GB of pixels
        ADD_FAILURE() << "the picture was made";
    } catch (OutOfMemoryError* e) {
        message = e->getMessage().c_str();
        Throwable::Delete(e);
    }
    EXPECT_EQ(message.rfind("Out of memory: a picture of 30000 x 30000 pixels needs 3433 MB", 0), 0u) << message;
    SmartObject<Image> small = makeObject<Image>(2, 2);
    EXPECT_EQ(small->getPixel(1, 1), 0u);
}

}  // namespace

TEST(ImageListTest, CellsFromABitmapResource) {
    ImageModule module;
    SmartObject<ImageList> images = newImageList();
    images->setMaskColor(Color::white);
    ASSERT_TRUE(images->load(77, 17, 4));
    EXPECT_EQ(images->getImageCount(), 3);
    EXPECT_EQ(images->getCellHeight(), 2);

    SmartObject<Image> red = images->getImage(0);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->getWidth(), 4);
    EXPECT_EQ(red->getPixel(3, 1), kRed);
    // The mask colour is transparent.
    SmartObject<Image> dot = images->getImage(1);
    EXPECT_EQ(dot->getPixel(0, 0), kClear);
    EXPECT_EQ(dot->getPixel(1, 1), kBlue);
    EXPECT_FALSE(images->getImage(3));
    EXPECT_FALSE(images->getImage(-1));
}

TEST(ImageListTest, OverlayDrawsOnTopOfTheIcon) {
    ImageModule module;
    SmartObject<ImageList> images = newImageList();
    images->setMaskColor(Color::white);
    ASSERT_TRUE(images->load(77, 17, 4));
    // Cell 1 with the overlay of cell 2: both blue pixels, the rest clear.
    SmartObject<Image> icon = images->getIcon(1 | 2u << 16);
    EXPECT_EQ(icon->getPixel(1, 1), kBlue);
    EXPECT_EQ(icon->getPixel(0, 1), kBlue);
    EXPECT_EQ(icon->getPixel(2, 0), kClear);
    // Overlay 0 is none; an overlay past the end is ignored.
    EXPECT_EQ(images->getIcon(1)->getPixel(0, 1), kClear);
    EXPECT_EQ(images->getIcon(1 | 9u << 16)->getPixel(0, 1), kClear);
}

TEST(ImageListTest, MissingOrDamagedBitmaps) {
    SmartObject<ImageList> images = newImageList();
    TraceCapture trace;
    EXPECT_FALSE(images->load(31999, 17, 16));
    EXPECT_EQ(trace.lines(), "ImageList : bitmap 31999 not found\n");
    EXPECT_EQ(images->getImageCount(), 0);
    EXPECT_FALSE(images->getImage(0));

    uint8_t header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0};
    EXPECT_FALSE(ImageList::readPackedDib(header, sizeof header));  // rows missing
    header[14] = 8;
    EXPECT_FALSE(ImageList::readPackedDib(header, sizeof header));  // not 24-bit
    EXPECT_FALSE(ImageList::readPackedDib(nullptr, 0));
}

TEST(ImageListTest, TopDownDibsKeepTheirRowOrder) {
    // Two rows of one pixel, the first row red, stored top first.
    uint8_t dib[40 + 8] = {40, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0};
    dib[40 + 2] = 255;  // first stored row: B G R = 0 0 255
    dib[44] = 255;      // second stored row: blue
    SmartObject<Image> image = ImageList::readPackedDib(dib, sizeof dib);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->getPixel(0, 0), kRed);
    EXPECT_EQ(image->getPixel(0, 1), kBlue);
}

}  // namespace ImageListTestLocal
