/*
 * Compares the bytes that ResourceBuilder produces for menus, string blocks, bitmaps and dialogs
 * with layouts written out by hand. A test passes static definition tables to the add methods and
 * then asks find for a type and id. The error tests start capturing the trace after the add call,
 * so the expected messages come from find: a malformed definition gives null and one trace line.
 * The bitmap is also written to disk and read by outside programs, as a check that does not depend
 * on the expected bytes here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TraceCapture.h"
#include "core/resources/ResourceBuilder.h"

namespace ResourceBuilderTestLocal {

namespace {

// A missing entry becomes an empty vector, so a comparison fails with a readable message instead
// of following a null pointer.
std::vector<uint8_t> bytesOf(const ResourceEntry* entry) {
    return entry ? std::vector<uint8_t>(entry->data, entry->data + entry->size) : std::vector<uint8_t>();
}

// Little-endian 16-bit words, as the templates are written.
std::vector<uint8_t> words(std::initializer_list<uint16_t> values) {
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        // The low byte goes first: 0x80C8 becomes C8 80.
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

typedef MenuLine L;

}  // namespace

TEST(ResourceBuilderTest, MenuTemplateLayout) {
    // A pop-up with an item and a separator, then a last plain item.
    static const MenuLine lines[] = {
        {L::Popup, "&F", 0}, {L::Item, "A\tB", 7}, {L::Separator, nullptr, 0}, {L::End, nullptr, 0},
        {L::Item, "Z", 65535},
    };
    // The last 5 counts the lines, and the End line is one of them.
    static const MenuDefinition menus[] = {{5, lines, 5}};
    ResourceBuilder table;
    table.addMenus(menus, 1);
    // An item is a flag word, an id and its text up to a zero word; a pop-up has no id. Flag 0x10
    // marks a pop-up and 0x80 the last entry of its own level, so it appears twice: on the
    // separator inside the pop-up and on "Z". 65535 is the largest id that fits a word.
    std::vector<uint8_t> expected = words({0, 0,                       // header
                                           0x10, '&', 'F', 0,          // pop-up "&F"
                                           0, 7, 'A', '\t', 'B', 0,    // item 7
                                           0x80, 0, 0,                 // separator, last of the pop-up
                                           0x80, 65535, 'Z', 0});      // last top-level item
    EXPECT_EQ(bytesOf(table.find(RT_MENU, 5)), expected);
    EXPECT_EQ(table.find(RT_MENU, 6), nullptr);
    // The type has to match as well as the id.
    EXPECT_EQ(table.find(RT_STRING, 5), nullptr);
}

TEST(ResourceBuilderTest, MalformedMenusGiveNothingAndAreTracedOnce) {
    static const MenuLine unclosed[] = {{L::Popup, "P", 0}, {L::Item, "A", 1}};
    static const MenuLine stray[] = {{L::Item, "A", 1}, {L::End, nullptr, 0}};
    static const MenuLine empty[] = {{L::Popup, "P", 0}, {L::End, nullptr, 0}};
    static const MenuLine badId[] = {{L::Item, "A", 70000}};
    // In order: a pop-up never closed, an End without a pop-up, a pop-up with nothing in it, an id
    // too large for 16 bits, and a menu without lines.
    static const MenuDefinition menus[] = {{1, unclosed, 2}, {2, stray, 2}, {3, empty, 2}, {4, badId, 1}, {5, nullptr, 0}};
    ResourceBuilder table;
    table.addMenus(menus, 5);
    TraceCapture trace;
    // Each id is asked for twice, yet the trace below has one line for each: a failure is
    // remembered and not reported again.
    for (int id = 1; id <= 5; ++id) {
        EXPECT_EQ(table.find(RT_MENU, id), nullptr) << id;
        EXPECT_EQ(table.find(RT_MENU, id), nullptr) << id;
    }
    EXPECT_EQ(trace.lines(),
              "Resource error : menu 1 is malformed\n"
              "Resource error : menu 2 is malformed\n"
              "Resource error : menu 3 is malformed\n"
              "Resource error : menu 4 is malformed\n"
              "Resource error : menu 5 is malformed\n");
}

TEST(ResourceBuilderTest, StringBlocksAndLoadString) {
    // The block of a string is id / 16 + 1: 17 and 31 fall in block 2, 32 in block 3 and 0 in
    // block 1. Ids need not be in order.
    static const StringResource strings[] = {{17, "Hi"}, {31, "\xE9t\xE9"}, {32, "next"}, {0, "zero"}};
    ResourceBuilder table;
    table.addStrings(strings, 4);

    // Block 2 holds ids 16..31: empty, "Hi", 13 empties, then the last one.
    std::vector<uint8_t> expected = words({0, 2, 'H', 'i'});
    // These are ids 18 to 30. An absent id still takes a zero length word, as the position in the
    // block is what identifies a string.
    for (int i = 0; i < 13; ++i) {
        std::vector<uint8_t> zero = words({0});
        expected.insert(expected.end(), zero.begin(), zero.end());
    }
    // The length counts characters, not bytes, and the byte 0xE9 is widened to a word of its own.
    std::vector<uint8_t> last = words({3, 0xE9, 't', 0xE9});
    expected.insert(expected.end(), last.begin(), last.end());
    const ResourceEntry* block = table.find(RT_STRING, 2);
    EXPECT_EQ(bytesOf(block), expected);
    EXPECT_EQ(table.find(RT_STRING, 2), block);  // built once, never changed
    EXPECT_EQ(table.find(RT_STRING, 4), nullptr);

    CodeModule module(String("ResourceBuilderTest"));
    module.setResources(&table);
    EXPECT_STREQ(module.loadString(17).c_str(), "Hi");
    EXPECT_STREQ(module.loadString(31).c_str(), "\xE9t\xE9");
    EXPECT_STREQ(module.loadString(32).c_str(), "next");
    EXPECT_STREQ(module.loadString(0).c_str(), "zero");
    // Id 18 has an empty place in block 2, while id 100 would be in block 7, which does not exist.
    // Both load as an empty string.
    EXPECT_STREQ(module.loadString(18).c_str(), "");
    EXPECT_STREQ(module.loadString(100).c_str(), "");
}

TEST(ResourceBuilderTest, DuplicateStringIdIsMalformed) {
    // Id 3 belongs to block 3 / 16 + 1 = 1. Neither text wins; the whole block is refused.
    static const StringResource strings[] = {{3, "a"}, {3, "b"}};
    ResourceBuilder table;
    table.addStrings(strings, 2);
    TraceCapture trace;
    EXPECT_EQ(table.find(RT_STRING, 1), nullptr);
    EXPECT_EQ(trace.lines(), "Resource error : string block 1 is malformed\n");
}

namespace {

// Three by two: a red, green, blue row above a white, black, grey row.
void paintSmall(uint8_t* rgb, int width, int height) {
    // The painter fills rows from the top down, three bytes to a pixel in R G B order and without
    // padding: 3 * 2 * 3 = 18 bytes.
    static const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128};
    ASSERT_EQ(width * height * 3, static_cast<int>(sizeof pixels));
    std::copy(pixels, pixels + sizeof pixels, rgb);
}

// The second definition has a width of zero, which makes it malformed.
const BitmapDefinition kSmall[] = {{9, 3, 2, paintSmall}, {10, 0, 2, paintSmall}};

uint32_t read32(const std::vector<uint8_t>& b, size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; }

}  // namespace

TEST(ResourceBuilderTest, BitmapIsAPackedBottomUpDib) {
    ResourceBuilder table;
    table.addBitmaps(kSmall, 2);
    std::vector<uint8_t> dib = bytesOf(table.find(RT_BITMAP, 9));
    ASSERT_EQ(dib.size(), 40u + 2 * 12);  // rows of 9 bytes padded to 12
    EXPECT_EQ(read32(dib, 0), 40u);
    EXPECT_EQ(read32(dib, 4), 3u);
    EXPECT_EQ(read32(dib, 8), 2u);
    EXPECT_EQ(dib[12] | dib[13] << 8, 1);
    EXPECT_EQ(dib[14] | dib[15] << 8, 24);
    EXPECT_EQ(read32(dib, 16), 0u);
    // The image size counts the padding: two rows of 12 bytes.
    EXPECT_EQ(read32(dib, 20), 24u);
    // Bottom row first, B G R order, three padding bytes.
    std::vector<uint8_t> rows = {255, 255, 255, 0, 0, 0, 128, 128, 128, 0, 0, 0,
                                 0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(dib.begin() + 40, dib.end()), rows);

    TraceCapture trace;
    EXPECT_EQ(table.find(RT_BITMAP, 10), nullptr);
    EXPECT_EQ(trace.lines(), "Resource error : bitmap 10 is malformed\n");
}

namespace {


// The bitmap as a .bmp file: the 14-byte file header, then the packed DIB.
std::string writeBmpFile(const std::vector<uint8_t>& dib) {
    std::vector<uint8_t> file = {'B', 'M'};
    auto put32 = [&file](uint32_t v) {
        for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // The size is that of the whole file: 14 + 64 = 78 bytes for the small bitmap.
    put32(static_cast<uint32_t>(14 + dib.size()));
    put32(0);
    // The pixels start right after the two headers, at byte 54, since a 24-bit bitmap has no
    // palette.
    put32(14 + 40);
    file.insert(file.end(), dib.begin(), dib.end());
    std::string path = testing::TempDir() + "resource_builder_test.bmp";
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    return path;
}

}  // namespace

// Tools that read bitmaps agree with the header and, where ImageMagick is
// installed, with the painted pixels.
TEST(ResourceBuilderTest, OutsideToolsReadTheBitmap) {
    ResourceBuilder table;
    // The count of 1 leaves out the zero-width definition.
    table.addBitmaps(kSmall, 1);
    std::string path = writeBmpFile(bytesOf(table.find(RT_BITMAP, 9)));
    bool checked = false;
    ProgramResult file = runProgram({"file", "-b", path}, ProgramErrors::discarded);
    if (file.ok()) {
        EXPECT_NE(file.output.find("PC bitmap, Windows 3.x format, 3 x 2 x 24"), std::string::npos);
        checked = true;
    }
    // The output is searched for the name because another program may also be called convert.
    if (runProgram({"convert", "-version"}, ProgramErrors::discarded).output.find("ImageMagick") != std::string::npos) {
        std::string text = runProgram({"convert", path, "-depth", "8", "txt:-"}, ProgramErrors::merged).output;
        // The coordinates count from the top left, so red at 0,0 confirms that the bottom-up rows
        // are read back the right way round.
        for (const char* expected : {"0,0: (255,0,0)", "1,0: (0,255,0)", "2,0: (0,0,255)", "0,1: (255,255,255)",
                                     "1,1: (0,0,0)", "2,1: (128,128,128)"})
            EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
        checked = true;
    }
    // With neither tool at hand nothing was compared, so the test fails rather than pass
    // unchecked.
    if (!checked) FAIL() << "neither file nor ImageMagick is installed (scripts/setup.sh installs it)";
}

TEST(ResourceBuilderTest, DialogTemplateLayout) {
    static const DialogItemLine items[] = {{0x80, "OK", 1, 0x50010001, 5, 6, 50, 14},
                                           {0x82, "Hi", 0xFFFF, 0x50000000, -1, 2, 3, 4}};
    // The two dialogs try the font flag both ways: the first has a font but lacks 0x40 in its
    // style and gains it, the second sets 0x40 without a font and loses it.
    static const DialogDefinition dialogs[] = {{9, 0x80C80000, 1, 2, 100, 50, "T", 8, "F", items, 2},
                                               {10, 0x80C80040, 0, 0, 10, 10, "", 0, nullptr, nullptr, 0}};
    ResourceBuilder table;
    table.addDialogs(dialogs, 2);
    // The 32-bit styles are stored low word first, and an x of -1 becomes 0xFFFF. The header takes
    // 16 words and the first item 15, 62 bytes together, so one zero word brings the second item
    // to byte 64. Nothing is added after the last item.
    std::vector<uint8_t> expected = words({0x0040, 0x80C8, 0, 0,  // style with DS_SETFONT, no extended style
                                           2, 1, 2, 100, 50,      // count, x, y, cx, cy
                                           0, 0, 'T', 0,          // no menu, default class, title
                                           8, 'F', 0,             // font
                                           0x0001, 0x5001, 0, 0, 5, 6, 50, 14, 1, 0xFFFF, 0x80, 'O', 'K', 0, 0,
                                           0,  // to the next 4-byte boundary
                                           0x0000, 0x5000, 0, 0, 0xFFFF, 2, 3, 4, 0xFFFF, 0xFFFF, 0x82, 'H', 'i', 0, 0});
    EXPECT_EQ(bytesOf(table.find(RT_DIALOG, 9)), expected);
    // Without a face the font flag goes.
    EXPECT_EQ(bytesOf(table.find(RT_DIALOG, 10)),
              words({0, 0x80C8, 0, 0, 0, 0, 0, 10, 10, 0, 0, 0}));
}

TEST(ResourceBuilderTest, MalformedDialogsGiveNothingAndAreTracedOnce) {
    static const DialogItemLine badId[] = {{0x80, "OK", 70000, 0, 0, 0, 1, 1}};
    // The first dialog's item has an id above 65535; the second claims three items but has no item
    // table.
    static const DialogDefinition dialogs[] = {{1, 0, 0, 0, 1, 1, "", 0, nullptr, badId, 1},
                                               {2, 0, 0, 0, 1, 1, "", 0, nullptr, nullptr, 3}};
    ResourceBuilder table;
    table.addDialogs(dialogs, 2);
    TraceCapture trace;
    for (int id = 1; id <= 2; ++id) {
        EXPECT_EQ(table.find(RT_DIALOG, id), nullptr) << id;
        EXPECT_EQ(table.find(RT_DIALOG, id), nullptr) << id;
    }
    EXPECT_EQ(trace.lines(),
              "Resource error : dialog 1 is malformed\n"
              "Resource error : dialog 2 is malformed\n");
}

}  // namespace ResourceBuilderTestLocal
