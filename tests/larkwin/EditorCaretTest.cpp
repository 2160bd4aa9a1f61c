// The text editor's keys and caret as a user meets them: Tab types a tab
// (the focus stays), and the caret is scrolled into view sideways on a
// 17,000-character line, by End and by a Find hit, with the line's last
// characters drawn at the far right.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameShow.h"
#include "TestApp.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"

namespace EditorCaretTestLocal {

using namespace larkwin::testing;

namespace {

constexpr int kTab = 9, kEnd = 35, kHome = 36, kRight = 39, kDown = 40;
constexpr size_t kLongLine = 17000;

class EditorCaretTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    void TearDown() override {
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        drainEvents();
        m_app = nullptr;
    }

    SmartObject<TextFileEditor> showEditor(const std::string& text, int width, int height) {
        SmartObject<Object> object = globalRuntime()->createObject(String("TextFileEditor"));
        SmartObject<TextFileEditor> editor(static_cast<TextFileEditor*>(object.get()));
        editor->getTextData()->setBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        m_frames.push_back(showInNewFrame(editor.get(), width, height));
        editor->requestFocus();
        drainEvents();
        return editor;
    }

    SmartObject<TestApp> m_app;
    std::vector<SmartObject<Object>> m_frames;
};

// Dark pixels (text or caret) in the row's band.
int inkIn(const Pixels& pixels, int top, int bottom) {
    int n = 0;
    for (int y = std::max(0, top); y < std::min(bottom, pixels.height); ++y)
        for (int x = 0; x < pixels.width; ++x) {
            uint32_t p = pixels.at(x, y);
            n += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 100 ? 1 : 0;
        }
    return n;
}

int highlightIn(const Pixels& pixels) {
    int n = 0;
    for (uint32_t p : pixels.argb) n += (p & 0xFFFFFF) == 0xB4D5FEu ? 1 : 0;
    return n;
}

TEST_F(EditorCaretTest, TabTypesATabAndKeepsTheFocus) {
    SmartObject<TextFileEditor> editor = showEditor("ab\n", 400, 200);
    editor->setCaretPos(0, 1);
    ASSERT_TRUE(pressKey(editor.get(), kTab, 0));
    ASSERT_TRUE(pressKey(editor.get(), 'X', 0));
    EXPECT_EQ(editor->getTextData()->getRow(0), u"a\txb") << "what is typed after Tab is not lost";
    EXPECT_TRUE(editor->isModified());
}

TEST_F(EditorCaretTest, EndShowsTheEndOfALongLine) {
    // Blanks, then a run of marks only at the line's end.
    std::string text = std::string(kLongLine - 10, ' ') + std::string(10, '#') + "\nshort\n";
    SmartObject<TextFileEditor> editor = showEditor(text, 500, 200);
    Pixels shown = grabComponentPixels(editor.get());
    int lineHeight = shown.height / editor->getRowsPerPage();
    ASSERT_GT(lineHeight, 0);
    // Only the caret's two pixel columns are dark at the blank start.
    EXPECT_LE(inkIn(shown, 0, lineHeight), 2 * lineHeight) << "the start of the line is blank";

    ASSERT_TRUE(pressKey(editor.get(), kEnd, 0));
    drainEvents();
    EXPECT_EQ(editor->getCaretColumn(), static_cast<int>(kLongLine));
    shown = grabComponentPixels(editor.get());
    EXPECT_GT(inkIn(shown, 0, lineHeight), 2 * lineHeight + 60) << "the marks at the end of the line show";
    grab(editor.get(), "editor-end-of-long-line");

    ASSERT_TRUE(pressKey(editor.get(), kHome, 0));
    drainEvents();
    shown = grabComponentPixels(editor.get());
    EXPECT_LE(inkIn(shown, 0, lineHeight), 2 * lineHeight) << "Home scrolls back to the blank start";
}

TEST_F(EditorCaretTest, AFindHitFarRightIsScrolledIntoView) {
    std::string text = std::string(16000, ' ') + "needle" + std::string(kLongLine - 16006, ' ') + "\n";
    SmartObject<TextFileEditor> editor = showEditor(text, 500, 200);
    editor->setCaretPos(0, 0);
    Script::get().answerDialog([](DialogDriver& d) {
        d.setText(DlgFind::ITEM_TEXT, String("needle"));
        d.ok();
    });
    EXPECT_TRUE(editor->action(CMD_EDIT_FIND));
    Script::get().clear();
    int r1, c1, r2, c2;
    editor->getSelectionRange(&r1, &c1, &r2, &c2);
    EXPECT_EQ(std::vector<int>({r1, c1, r2, c2}), std::vector<int>({0, 16000, 0, 16006}));
    drainEvents();
    Pixels shown = grabComponentPixels(editor.get());
    EXPECT_GT(highlightIn(shown), 100) << "the selected hit is on screen";
    grab(editor.get(), "editor-find-far-right");
}

// The binary viewer's caret follows the arrow keys and a click on a byte.
TEST_F(EditorCaretTest, BinaryViewerCaretFollowsClicksAndArrows) {
    SmartObject<Object> object = globalRuntime()->createObject(String("BinaryFileViewer"));
    SmartObject<BinaryFileViewer> viewer(static_cast<BinaryFileViewer*>(object.get()));
    std::vector<uint8_t> bytes(4096);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i);
    viewer->setBytes(bytes.data(), bytes.size());
    m_frames.push_back(showInNewFrame(viewer.get(), 700, 300));
    viewer->requestFocus();
    drainEvents();
    ASSERT_EQ(viewer->getCaret(), 0);
    ASSERT_TRUE(pressKey(viewer.get(), kRight, 0));
    EXPECT_EQ(viewer->getCaret(), 1);
    ASSERT_TRUE(pressKey(viewer.get(), kDown, 0));
    EXPECT_EQ(viewer->getCaret(), 17);
    // A click in the first row's hexadecimal bytes, well right of the
    // offset: the caret goes to a byte of that row.
    ASSERT_TRUE(clickAt(viewer.get(), 300, 4, 1, false));
    drainEvents();
    EXPECT_GT(viewer->getCaret(), 0);
    EXPECT_LT(viewer->getCaret(), 16);
    grab(viewer.get(), "binary-viewer-caret");

    // The caret's highlight covers its byte's two digits, even at the end
    // of the row: no digit reaches into the blanks either side of it.
    viewer->setCaret(15);
    drainEvents();
    Pixels shown = grabComponentPixels(viewer.get());
    int left = shown.width, right = -1, top = shown.height, bottom = -1;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            if ((shown.at(x, y) & 0xFFFFFF) == 0xB4D5FEu) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    ASSERT_GT(right, left) << "no caret drawn";
    auto darkColumn = [&](int x) {
        for (int y = top; y <= bottom; ++y) {
            uint32_t p = shown.at(x, y);
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128) return true;
        }
        return false;
    };
    int inside = 0;
    for (int x = left; x <= right; ++x) inside += darkColumn(x) ? 1 : 0;
    EXPECT_GT(inside, 4) << "the byte's digits are in the highlight";
    EXPECT_FALSE(darkColumn(left - 1)) << "a digit reaches left of the highlight at " << left;
    EXPECT_FALSE(darkColumn(right + 1)) << "a digit reaches right of the highlight at " << right;
    grab(viewer.get(), "binary-viewer-caret-end-of-row");
}

}  // namespace

}  // namespace EditorCaretTestLocal
