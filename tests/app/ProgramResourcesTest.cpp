/*
 * Checks the picture strip and the ODBC message strings that the program carries as resources,
 * both reached through the one global code module. The first test brackets its work with init and
 * exit on that module, loads the strip and judges its cells by counting pixels. The second looks
 * messages up by code plus a fixed offset.
 */
#include <gtest/gtest.h>

#include "resources/ProgramModule.h"
#include "larkwin/ImageList.h"
#include "resources/Pictures.h"
#include "resources/ProgramResources.h"

namespace ProgramResourcesTestLocal {

TEST(ProgramResourcesTest, ImageStripHasACellForEveryIndex) {
    CodeModule& module = globalCodeModule();
    module.init(nullptr);
    SmartObject<ImageList> images = newImageList();
    images->setMaskColor(Color::white);
    ASSERT_TRUE(images->load(kImageStripId, 17, 16));
    // Indexes start at 0 and the highest one used below is 165, so 166 cells are the minimum.
    EXPECT_GE(images->getImageCount(), 166);
    EXPECT_EQ(images->getCellHeight(), 16);

    // Every named picture differs from the neutral one and from white.
    SmartObject<Image> neutral = images->getImage(5);
    ASSERT_FALSE(hasOwnPicture(5));
    for (int index : {0, 1, 3, 9, 49, 110, 115, 116, 122, 130, 131, 132, 133, 134, 135, 136, 138, 139, 155,
                      // the debug tool bar's
                      123, 160, 161, 162, 163, 165}) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(hasOwnPicture(index));
        SmartObject<Image> image = images->getImage(index);
        int differs = 0, opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                differs += image->getPixel(x, y) != neutral->getPixel(x, y);
                // The top byte is alpha: 0xFF000000 counts as opaque, 0x00FFFFFF does not.
                opaque += (image->getPixel(x, y) >> 24) != 0;
            }
        EXPECT_GT(differs, 10);
        EXPECT_GT(opaque, 20);
    }
    // Overlays draw in a corner only, so they can go on top of an icon.
    for (int index : {31, 32, 36, 37, 39, 66}) {
        SmartObject<Image> overlay = images->getImage(index);
        // Rows 0 to 7 must be wholly zero, colour bits included, not merely transparent.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) EXPECT_EQ(overlay->getPixel(x, y), 0u) << index << " " << x << "," << y;
    }
    module.exit();
}

TEST(ProgramResourcesTest, OdbcMessages) {
    CodeModule& module = globalCodeModule();
    EXPECT_STREQ(module.loadString(1001 + 61080).c_str(), "Attempt to connect to datasource failed");
    EXPECT_STREQ(module.loadString(1023 + 61080).c_str(),
                 "A required ODBC entry point was not found.  Make sure ODBC is installed correctly.");
    EXPECT_STREQ(module.loadString(1029 + 61080).c_str(), "<Deleted>");
    // Code 1030, string 62110, lies just past the last message and must give an empty string.
    EXPECT_STREQ(module.loadString(1030 + 61080).c_str(), "");
    for (int code = 1001; code <= 1029; ++code) EXPECT_FALSE(module.loadString(code + 61080).isEmpty()) << code;
}

}  // namespace ProgramResourcesTestLocal
