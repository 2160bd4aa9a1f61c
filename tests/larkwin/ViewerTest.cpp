// The text, binary and image viewers and the tab sheet as widgets
// (offscreen), checked against peers we did not write: hexdump for bytes,
// ImageMagick for pictures; grabs go to the build tree's test-output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "FifoGuard.h"
#include "FrameShow.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TestApp.h"
#include "io/FileSystem.h"
#include "io/Stream.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageViewer.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"

namespace ViewerTestLocal {

using namespace larkwin::testing;

namespace {

class ViewerTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    void TearDown() override {
        for (auto& frame : m_frames) frameOf(frame.get())->close();
        m_frames.clear();
        m_app = nullptr;
        drainEvents();
    }
    static Frame* frameOf(Object* frame) { return queryInterfaceOf<Frame>(frame, IID_Frame); }

    // Shows a component alone in a frame of the given size.
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }

    template <class T>
    static SmartObject<T> made(const char* className) {
        SmartObject<Object> object = globalRuntime()->createObject(String(className));
        EXPECT_TRUE(object) << className;
        return SmartObject<T>(static_cast<T*>(object.get()));
    }

    SmartObject<TestApp> m_app;
    std::vector<SmartObject<Object>> m_frames;
};

struct StateCounter : WithInterfaces<CodeObject, StateListener> {
    int calls = 0;
    void stateChanged(Object*) override { ++calls; }
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Pixels as ImageMagick reads them: "x,y: (...)  #RRGGBB ..." lines.
std::vector<uint32_t> pixelsByImageMagick(const std::string& path, int* width, int* height) {
    std::string text = runProgramOutput({"/usr/bin/convert", path, "-depth", "8", "txt:-"});
    std::istringstream lines(text);
    std::string line;
    std::vector<uint32_t> pixels;
    *width = *height = 0;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        int x, y;
        if (std::sscanf(line.c_str(), "%d,%d:", &x, &y) != 2) continue;
        size_t hash = line.find('#');
        if (hash == std::string::npos) continue;
        uint32_t rgb = static_cast<uint32_t>(std::stoul(line.substr(hash + 1, 6), nullptr, 16));
        *width = std::max(*width, x + 1);
        *height = std::max(*height, y + 1);
        pixels.push_back(0xFF000000u | rgb);
    }
    return pixels;
}

}  // namespace

TEST_F(ViewerTest, TextEditorLoadsEditsWithKeysAndSavesOnlyEditedRowsAnew) {
    TempDir dir;
    std::string path = dir / "sample.c";
    std::string original = "int main(void)\r\n{\r\n\treturn 0;\r\n}\r\n/* caf\xE9 */\r\n";
    TempDir::write(path, original);

    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    ISaveFile* saveFile = queryInterfaceOf<ISaveFile>(static_cast<Component*>(editor.get()), IID_ISaveFile);
    ASSERT_NE(saveFile, nullptr);
    ASSERT_TRUE(saveFile->loadFile(String(path.c_str())));
    EXPECT_EQ(editor->getTextData()->getEncoding(), TextData::LATIN1);
    SmartObject<StateCounter> counter = makeObject<StateCounter>();
    editor->addStateListener(counter.get());
    showInFrame(editor.get(), 500, 300);
    editor->requestFocus();
    drainEvents();

    // Caret to the end of row 2 ("\treturn 0;"), Enter keeps its tab, then a
    // new statement.
    editor->setCaretPos(2, 10);
    ASSERT_TRUE(pressKey(editor.get(), KeyEvent::VK_ENTER, 0));
    for (int key : {'X', 'Y'}) pressKey(editor.get(), key, 0);
    EXPECT_EQ(editor->getTextData()->getRow(3), u"\txy");
    EXPECT_TRUE(editor->isModified());
    EXPECT_EQ(counter->calls, 1);
    grab(editor.get(), "text-editor");

    ASSERT_TRUE(editor->Write(String(path.c_str())));
    EXPECT_FALSE(editor->isModified());
    EXPECT_EQ(counter->calls, 2);
    EXPECT_EQ(TempDir::read(path), "int main(void)\r\n{\r\n\treturn 0;\r\n\txy\r\n}\r\n/* caf\xE9 */\r\n");

    // Ctrl+Z three times takes the edits back; the text is modified again.
    for (int i = 0; i < 3; ++i) pressKey(editor.get(), 'Z', InputEvent::CTRL_MASK);
    EXPECT_EQ(editor->getTextData()->getRowCount(), 6);
    EXPECT_TRUE(editor->isModified());
    editor->removeStateListener(counter.get());
}

TEST_F(ViewerTest, TextEditorSaveFailureIsReportedAndKeepsModified) {
    TempDir dir;
    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    editor->getTextData()->insertText(0, 0, u"unsaved");
    Script::get().answerMessageBox(IDOK);
    EXPECT_FALSE(editor->Write(String((dir / "no/folder/file.txt").c_str())));
    EXPECT_TRUE(editor->isModified());
    EXPECT_NE(Script::get().getLog().find("Cannot save"), std::string::npos);
}

TEST_F(ViewerTest, TextEditorShowsLineNumbersOnlyWhenTheSettingsSaySo) {
    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    std::string text;
    for (int i = 0; i < 50; ++i) text += "row " + std::to_string(i) + "\n";
    editor->getTextData()->setBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    showInFrame(editor.get(), 400, 300);
    TextViewerOptions* options = TextFileViewer::getGlobalOptions();
    EXPECT_EQ(options, TextFileViewer::getGlobalOptions());
    options->setShowLineNumbers(true);
    drainEvents();
    Pixels shown = grabPixels(editor.get());
    ASSERT_GT(shown.width, 10);
    grab(editor.get(), "text-editor-line-numbers");
    options->setShowLineNumbers(false);
    drainEvents();
    Pixels hidden = grabPixels(editor.get());
    options->setShowLineNumbers(true);
    // The gutter is grey; without it the text area is white there.
    EXPECT_EQ(shown.at(6, 40) & 0xFFFFFF, 0xEEEEEEu);
    EXPECT_EQ(hidden.at(6, 40) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_GT(editor->getRowsPerPage(), 5);
    EXPECT_LT(editor->getRowsPerPage(), 50);
}

// A character far along a row is drawn inside its own column: selected, its
// glyph lies within the selection's highlight. Fonts whose advance is a
// fraction of a pixel off the whole-pixel column width once drew such a
// character columns away from its highlight and its caret, and the run after
// a long run of one colour over the run before it.
TEST_F(ViewerTest, TextEditorDrawsEveryCharacterInItsColumn) {
    const int column = 100;
    std::string text = std::string(column, ' ') + "|\n";
    for (int points : {9, 10, 11, 12}) {
        SCOPED_TRACE(points);
        SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
        editor->getTextData()->setBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        SmartObject<Font> font = makeObject<Font>(String("Courier New"), Font::PLAIN, points);
        editor->setFont(font.get());
        showInFrame(editor.get(), 1500, 200);
        // Selected from its right, so that the caret stands at the
        // highlight's left edge rather than beyond it.
        editor->moveCaret(0, column + 1, false);
        editor->moveCaret(0, column, true);
        drainEvents();
        Pixels shown = grabComponentPixels(editor.get());
        int highlightLeft = shown.width, highlightRight = -1, top = shown.height, bottom = -1;
        for (int y = 0; y < shown.height; ++y)
            for (int x = 0; x < shown.width; ++x)
                if ((shown.at(x, y) & 0xFFFFFF) == 0xB4D5FEu) {
                    highlightLeft = std::min(highlightLeft, x);
                    highlightRight = std::max(highlightRight, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(highlightRight, highlightLeft) << "no selection drawn";
        // The caret covers the highlight's first two pixel columns; the dark
        // pixels of the row, the caret's aside, are the glyph's.
        highlightLeft -= 2;
        int inkLeft = shown.width, inkRight = -1;
        for (int y = top; y <= bottom; ++y)
            for (int x = 0; x < shown.width; ++x) {
                uint32_t pixel = shown.at(x, y);
                int lightness = ((pixel >> 16) & 0xFF) + ((pixel >> 8) & 0xFF) + (pixel & 0xFF);
                if (lightness < 3 * 128 && (x < highlightLeft || x > highlightLeft + 1)) {
                    inkLeft = std::min(inkLeft, x);
                    inkRight = std::max(inkRight, x);
                }
            }
        ASSERT_GE(inkRight, inkLeft) << "no glyph drawn";
        EXPECT_GE(inkLeft, highlightLeft);
        EXPECT_LE(inkRight, highlightRight);
        grab(editor.get(), "text-editor-column-" + std::to_string(points));
        TearDown();
        SetUp();
    }
}

TEST_F(ViewerTest, TextEditorCommandsThroughMenuFindAndClipboard) {
    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    std::string text = "alpha beta\ngamma Beta\n";
    editor->getTextData()->setBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    showInFrame(editor.get(), 400, 200);
    EXPECT_EQ(editor->getCommandState(CMD_EDIT_COPY), STATE_DISABLED);
    EXPECT_EQ(editor->getCommandState(CMD_EDIT_UNDO), STATE_DISABLED);

    // The popup's chosen command comes back to the view.
    Script::get().answerPopup(CMD_EDIT_SELECT_ALL);
    editor->popupMenu(nullptr, false);
    EXPECT_EQ(editor->getSelectedText(), u"alpha beta\ngamma Beta\n");
    EXPECT_EQ(editor->getCommandState(CMD_EDIT_COPY), STATE_ENABLED);

    // Find without matching case reaches "Beta" in row 1 after row 0's.
    editor->setCaretPos(0, 7);
    Script::get().answerDialog([](DialogDriver& d) {
        d.setText(DlgFind::ITEM_TEXT, String("beta"));
        d.ok();
    });
    EXPECT_TRUE(editor->action(CMD_EDIT_FIND));
    int r1, c1, r2, c2;
    editor->getSelectionRange(&r1, &c1, &r2, &c2);
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({1, 6, 1, 10}));
    pressKey(editor.get(), KeyEvent::VK_F3, 0);
    editor->getSelectionRange(&r1, &c1, &r2, &c2);
    EXPECT_EQ(std::vector<int>({r1, c1}), std::vector<int>({0, 6}));

    // Cut and paste move the word through the clipboard.
    EXPECT_TRUE(editor->action(CMD_EDIT_CUT));
    EXPECT_EQ(Recorder::get().clipboard.back(), "beta");
    editor->setCaretPos(1, 0);
    EXPECT_TRUE(editor->action(CMD_EDIT_PASTE));
    EXPECT_EQ(editor->getTextData()->getRow(0), u"alpha ");
    EXPECT_EQ(editor->getTextData()->getRow(1), u"betagamma Beta");
    EXPECT_FALSE(editor->action(12345));
}

// A 100,000-row text opens and scrolls without decoding it: the view reads
// only its rows on screen.
TEST_F(ViewerTest, LargeTextShowsItsLastPage) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "line " + std::to_string(i + 1) + "\n";
    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    editor->getTextData()->setBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    showInFrame(editor.get(), 400, 300);
    editor->setCaretPos(100000, 0);
    drainEvents();
    EXPECT_EQ(editor->getCaretPos(), 100000);
    EXPECT_GE(editor->getTopRow() + editor->getRowsPerPage(), 100000);
    grab(editor.get(), "text-editor-last-page");
}

// The rows of a real program are hexdump's, letter case and bars aside.
TEST_F(ViewerTest, BinaryViewerRowsMatchHexdump) {
    const std::string program = "/usr/bin/ls";
    if (!programExists("/usr/bin/hexdump")) FAIL() << "hexdump is not installed (scripts/setup.sh installs it)";
    SmartObject<BinaryFileViewer> viewer = made<BinaryFileViewer>("BinaryFileViewer");
    ISaveIOStream* stream = queryInterfaceOf<ISaveIOStream>(static_cast<Component*>(viewer.get()), IID_ISaveIOStream);
    ASSERT_NE(stream, nullptr);
    ASSERT_TRUE(viewer->loadFile(String(program.c_str())));
    std::string dump = runProgramOutput({"hexdump", "-C", "-n", "4096", program});
    std::istringstream lines(dump);
    std::string line;
    int row = 0;
    while (std::getline(lines, line) && row < 256) {
        if (line.size() < 60 || line[0] == '*') break;  // hexdump folds repeated rows
        // The characters stand between bars at column 60 and the line's end.
        std::string expected = line.substr(0, 60) + line.substr(61, line.size() - 62);
        EXPECT_EQ(lower(viewer->formatRow(row)), lower(expected)) << "row " << row;
        ++row;
    }
    EXPECT_GT(row, 1);
    showInFrame(viewer.get(), 640, 300);
    grab(viewer.get(), "binary-viewer");
    viewer->setOption(BinaryFileViewer::OPTION_HEX);
    EXPECT_EQ(viewer->formatRow(0).find(".ELF"), std::string::npos);
    // The last row of an odd length is padded, and an empty viewer has none.
    const uint8_t three[] = {0x41, 0x00, 0xFF};
    viewer->setOption(BinaryFileViewer::OPTION_HEX_AND_CHARACTERS);
    viewer->setBytes(three, 3);
    EXPECT_EQ(viewer->formatRow(0), "00000000  41 00 FF" + std::string(13 * 3 + 2, ' ') + " A..");
    viewer->setBytes(three, 0);
    EXPECT_EQ(viewer->getRowCount(), 0);
}

// An icon's image (a packed DIB of twice its height: the colours, then the
// mask) shows at the icon's size with ImageMagick's pixels, and a bitmap cut
// short shows its missing rows as one plain colour, never as noise of
// whatever memory the decoder was given. The icon and the bitmap are
// ImageMagick's.
TEST_F(ViewerTest, ImageViewerShowsIconImagesAndShortBitmapsWithoutNoise) {
    if (!programExists("/usr/bin/convert")) FAIL() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    std::string icon = dir / "gradient.ico";
    std::string bitmap = dir / "gradient.bmp";
    for (const std::string& out : {icon, "BMP3:" + bitmap}) {
        int status;
        runProgramOutput({"/usr/bin/convert", "-size", "32x32", "gradient:red-blue", out}, &status);
        ASSERT_EQ(status, 0);
    }
    std::string ico = TempDir::read(icon);
    ASSERT_GE(ico.size(), 22u);
    auto dword = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(ico[at])) | static_cast<uint32_t>(static_cast<uint8_t>(ico[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(ico[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(ico[at + 3])) << 24;
    };
    uint32_t size = dword(6 + 8), offset = dword(6 + 12);
    ASSERT_LE(static_cast<size_t>(offset) + size, ico.size());
    ASSERT_EQ(dword(offset), 40u) << "ImageMagick wrote no DIB into the icon";
    int width, height;
    std::vector<uint32_t> expected = pixelsByImageMagick(icon, &width, &height);
    ASSERT_EQ(width, 32);
    ASSERT_EQ(height, 32);
    SmartObject<Image> image = decodeImage(reinterpret_cast<const uint8_t*>(ico.data()) + offset, size);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getWidth(), 32);
    ASSERT_EQ(image->getHeight(), 32);
    std::vector<uint32_t> shown(image->getPixels(), image->getPixels() + 32 * 32);
    for (uint32_t& pixel : shown) pixel |= 0xFF000000u;
    EXPECT_EQ(shown, expected);

    // The bitmap's first 12 rows (stored bottom row first) are all that is
    // left: they show as ImageMagick shows them, the 20 rows above them as
    // one colour.
    std::string bmp = TempDir::read(bitmap);
    expected = pixelsByImageMagick(bitmap, &width, &height);
    const size_t rowBytes = 32 * 3;
    size_t pixelsAt = static_cast<uint8_t>(bmp[10]) | static_cast<size_t>(static_cast<uint8_t>(bmp[11])) << 8;
    std::string cut = bmp.substr(0, pixelsAt + 12 * rowBytes);
    for (int round = 0; round < 2; ++round) {
        SmartObject<Image> shortImage = decodeImage(reinterpret_cast<const uint8_t*>(cut.data()), cut.size());
        ASSERT_TRUE(shortImage);
        ASSERT_EQ(shortImage->getHeight(), 32);
        const uint32_t* pixels = shortImage->getPixels();
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                uint32_t pixel = pixels[y * 32 + x];
                if (y >= 20)
                    EXPECT_EQ(pixel | 0xFF000000u, expected[static_cast<size_t>(y * 32 + x)]) << x << "," << y;
                else
                    EXPECT_EQ(pixel, pixels[0]) << x << "," << y;
            }
    }
}

// A PNG chunk after the image data that claims far more bytes than the file
// holds (which made the PNG library ask for that much memory) ends the file:
// the picture before it shows. The file is ImageMagick's with the length of
// its first text chunk raised to nearly 2 GB.
TEST_F(ViewerTest, ImageViewerShowsAPngWhoseLastChunkClaimsTooMuch) {
    if (!programExists("/usr/bin/convert")) FAIL() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    std::string path = dir / "gradient.png";
    int status;
    runProgramOutput({"/usr/bin/convert", "-size", "23x17", "gradient:red-blue", "PNG24:" + path}, &status);
    ASSERT_EQ(status, 0);
    int width, height;
    std::vector<uint32_t> expected = pixelsByImageMagick(path, &width, &height);
    std::string png = TempDir::read(path);
    size_t text = png.find("tEXt");
    ASSERT_NE(text, std::string::npos);
    ASSERT_GT(text, png.find("IDAT"));
    const char claim[4] = {0x7F, static_cast<char>(0xFF), static_cast<char>(0xFF), 0x00};
    png.replace(text - 4, 4, claim, 4);
    SmartObject<Image> image = decodeImage(reinterpret_cast<const uint8_t*>(png.data()), png.size());
    ASSERT_TRUE(image);
    ASSERT_EQ(image->getWidth(), 23);
    ASSERT_EQ(image->getHeight(), 17);
    EXPECT_EQ(std::vector<uint32_t>(image->getPixels(), image->getPixels() + 23 * 17), expected);
}

// PNG and BMP files (24-bit and with a palette) and a packed DIB show the
// pixels ImageMagick reads from the same files.
TEST_F(ViewerTest, ImageViewerShowsWhatImageMagickReads) {
    if (!programExists("/usr/bin/convert")) FAIL() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> output;
    };
    const Case cases[] = {
        {"gradient.png", {"PNG24:" + (dir / "gradient.png")}},
        {"gradient.bmp", {"BMP3:" + (dir / "gradient.bmp")}},
        {"palette.bmp", {"-colors", "16", "-type", "Palette", "BMP3:" + (dir / "palette.bmp")}},
    };
    SmartObject<ImageViewer> viewer = made<ImageViewer>("ImageViewer");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {"/usr/bin/convert", "-size", "23x17", "gradient:red-blue"};
        args.insert(args.end(), c.output.begin(), c.output.end());
        int status;
        runProgramOutput(args, &status);
        ASSERT_EQ(status, 0);
        std::string path = dir / c.name;
        int width, height;
        std::vector<uint32_t> expected = pixelsByImageMagick(path, &width, &height);
        ASSERT_EQ(width, 23);
        ASSERT_TRUE(viewer->loadFile(String(path.c_str())));
        Image* image = viewer->getImage();
        ASSERT_EQ(image->getWidth(), 23);
        ASSERT_EQ(image->getHeight(), 17);
        std::vector<uint32_t> shown(image->getPixels(), image->getPixels() + 23 * 17);
        EXPECT_EQ(shown, expected);
        if (std::string(c.name).find(".bmp") != std::string::npos) {
            std::string file = TempDir::read(path);
            SmartObject<Image> dib = decodeImage(reinterpret_cast<const uint8_t*>(file.data()) + 14, file.size() - 14);
            ASSERT_TRUE(dib);
            EXPECT_EQ(std::vector<uint32_t>(dib->getPixels(), dib->getPixels() + 23 * 17), expected);
        }
    }
    showInFrame(viewer.get(), 200, 150);
    grab(viewer.get(), "image-viewer");
    const uint8_t junk[] = {1, 2, 3, 4, 5};
    EXPECT_FALSE(viewer->loadBytes(junk, sizeof junk));
    EXPECT_FALSE(viewer->loadFile(String((dir / "missing.png").c_str())));
}

TEST_F(ViewerTest, TabSheetPagesSelectionAndListeners) {
    SmartObject<CodeObject> object = globalRuntime()->createCodeObject(String("JTabSheet"), nullptr);
    ASSERT_TRUE(object);
    ITabSheet* sheet = queryInterfaceOf<ITabSheet>(object.get(), IID_ITabSheet);
    ItemSelectable* selectable = queryInterfaceOf<ItemSelectable>(object.get(), IID_ItemSelectable);
    Component* component = queryInterfaceOf<Component>(object.get(), IID_Component);
    ASSERT_TRUE(sheet && selectable && component);

    struct Selections : WithInterfaces<CodeObject, ItemListener> {
        std::vector<int> indexes;
        void itemStateChanged(ItemEvent* event) override { indexes.push_back(event->getItemIndex()); }
    };
    SmartObject<Selections> selections = makeObject<Selections>();
    selectable->addItemListener(selections.get());
    sheet->setSpacing(6, 6, 6, 6, 0);
    SmartObject<TextFileEditor> text = made<TextFileEditor>("TextFileEditor");
    SmartObject<BinaryFileViewer> binary = made<BinaryFileViewer>("BinaryFileViewer");
    SmartObject<ImageViewer> image = made<ImageViewer>("ImageViewer");
    EXPECT_EQ(sheet->getSelectedIndex(), -1);
    sheet->addTab(text.get(), String("View"), 3);
    sheet->addTab(binary.get(), String("Binary"), 19);
    sheet->addTab(image.get(), String("Custom"));
    SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), 0, 10);
    sheet->getTabStrip()->setFont(font.get());
    showInFrame(component, 500, 300);
    EXPECT_EQ(sheet->getTabCount(), 3);
    EXPECT_EQ(sheet->getSelectedObject(), static_cast<Object*>(text.get()));
    sheet->setSelectedIndex(1);
    grab(component, "tab-sheet");
    sheet->removeTab(1);  // the selected page goes: the one after it takes its place
    EXPECT_EQ(sheet->getSelectedIndex(), 1);
    EXPECT_EQ(std::string(sheet->getTitle(1).c_str()), "Custom");
    sheet->removeAll();
    EXPECT_EQ(sheet->getSelectedIndex(), -1);
    EXPECT_EQ(sheet->getSelectedObject(), nullptr);
    EXPECT_EQ(selections->indexes, (std::vector<int>{0, 1, 1, 0, -1}));
    selectable->removeItemListener(selections.get());
}

// As the viewer registry hands them a stream: marked, its first bytes
// sniffed one at a time, reset; both viewers then read it from the start.
TEST_F(ViewerTest, ViewersReadAStreamFromItsStartAfterASniff) {
    const std::string header = "/usr/include/stdio.h";
    std::string bytes = TempDir::read(header);
    if (bytes.empty()) FAIL() << header << " is missing (scripts/setup.sh installs it)";
    for (const char* className : {"TextFileEditor", "BinaryFileViewer"}) {
        SCOPED_TRACE(className);
        InputStreamPtr in = globalFileSystem()->openInputStream(String(header.c_str()));
        in->mark(320);
        for (int i = 0; i < 320; ++i) in->read();
        in->reset();
        SmartObject<Object> viewer = globalRuntime()->createObject(String(className));
        ISaveIOStream* stream = queryInterfaceOf<ISaveIOStream>(viewer.get(), IID_ISaveIOStream);
        ASSERT_NE(stream, nullptr);
        ASSERT_TRUE(stream->loadStream(in.get()));
        if (std::string(className) == "TextFileEditor") {
            std::vector<uint8_t> back = static_cast<TextFileEditor*>(viewer.get())->getTextData()->toBytes();
            EXPECT_EQ(std::string(back.begin(), back.end()), bytes);
        } else {
            std::span<const uint8_t> shown = static_cast<BinaryFileViewer*>(viewer.get())->getBytes();
            EXPECT_EQ(std::string(shown.begin(), shown.end()), bytes);
        }
        EXPECT_FALSE(stream->loadStream(nullptr));
    }
}

// A viewer may be offered any path: one that holds no bytes of its own (a
// pipe nobody writes to, a device) is refused without reading, and the
// plain file beside it loads.
TEST_F(ViewerTest, ViewersLoadPlainFilesOnlyAndNeverWaitOnAPipe) {
    TempDir dir;
    FifoGuard pipe(dir / "pipe");
    ASSERT_TRUE(pipe.made());
    TempDir::write(dir / "plain.bin", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14));
    const struct {
        std::string path;
        bool loads;
    } paths[] = {{dir / "pipe", false}, {"/dev/null", false}, {dir / "plain.bin", true}};
    for (const char* className : {"TextFileViewer", "TextFileEditor", "BinaryFileViewer"}) {
        for (const auto& p : paths) {
            SCOPED_TRACE(std::string(className) + " " + p.path);
            SmartObject<Object> viewer = globalRuntime()->createObject(String(className));
            ISaveFile* file = queryInterfaceOf<ISaveFile>(viewer.get(), IID_ISaveFile);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(file->loadFile(String(p.path.c_str())), p.loads);
        }
    }
    pipe.stop();
}

}  // namespace ViewerTestLocal
