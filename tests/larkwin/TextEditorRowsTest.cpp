// The text editor's rows under edits: row markers follow their lines as the
// user types, deletes, undoes and shows differences, in any pane of the
// text; a row tokenizer feeds the rows' tokens, stays in step with every
// edit and colours keywords and comments when painted (offscreen, grabs in
// test-output).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "FrameShow.h"
#include "CTokenizer.h"
#include "TestApp.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"

namespace TextEditorRowsTestLocal {

using namespace larkwin::testing;

namespace {

class TextEditorRowsTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    void TearDown() override {
        // The windows are closed and their events drained while the application object still
        // lives; it goes last.
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        drainEvents();
        m_app = nullptr;
    }
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }
    static SmartObject<TextFileEditor> newEditor(const char16_t* text) {
        SmartObject<Object> object = globalRuntime()->createObject(String("TextFileEditor"));
        SmartObject<TextFileEditor> editor(static_cast<TextFileEditor*>(object.get()));
        editor->typeText(text);
        // Typing the starting text counts as a change, so the flag is put back for tests that look
        // at it.
        editor->setModified(false);
        return editor;
    }

    SmartObject<TestApp> m_app;
    std::vector<SmartObject<Object>> m_frames;
};

// The rows that carry the marker, in order.
std::vector<int> markedRows(TextFileEditor* editor, RowMarker* marker, int rows) {
    // The count may exceed the text's own rows: asked for 20 on a text of five, the scan also
    // finds a marker left behind below the end.
    std::vector<int> out;
    for (int row = 0; row < rows; ++row)
        if (editor->getMarkedRows().hasMarker(row, marker)) out.push_back(row);
    return out;
}

std::string utf8(const String& text) { return std::string(text.data(), text.length()); }

std::string utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) out += static_cast<char>(c);  // the tests' texts are ASCII
    return out;
}

// --- Markers follow their lines -----------------------------------------------------------

TEST_F(TextEditorRowsTest, MarkersFollowTheirLinesThroughTypedEditsAndUndo) {
    // Rows: 0 "alpha", 1 "beta", 2 "gamma", 3 "delta", 4 "epsilon"; the
    // marker is on rows 1 and 3 before each edit.
    struct Case {
        const char* name;
        std::function<void(TextFileEditor*)> edit;
        // The rows expected after the edit, in rising order as markedRows scans them. For example,
        // deleting from (1, 0) to (3, 0) removes rows 1 and 2 with the marker on 1, and the marker
        // on row 3 moves up to 1, which gives {1}.
        std::vector<int> marked;
    } cases[] = {
        {"Enter at the start of a marked row pushes it down",
         [](TextFileEditor* e) { e->setCaretPos(1, 0), e->newLine(); }, {2, 4}},
        {"Enter inside a marked row keeps it, the rows below move",
         [](TextFileEditor* e) { e->setCaretPos(1, 2), e->newLine(); }, {1, 4}},
        {"Enter at the end of a row above moves the rows below",
         [](TextFileEditor* e) { e->setCaretPos(0, 5), e->newLine(); }, {2, 4}},
        {"lines pasted at the top move every marker",
         [](TextFileEditor* e) { e->setCaretPos(0, 0), e->typeText(u"one\ntwo\nthree\n"); }, {4, 6}},
        {"typing within a row moves nothing",
         [](TextFileEditor* e) { e->setCaretPos(1, 4), e->typeText(u"-x"); }, {1, 3}},
        {"whole lines deleted take their markers, rows below move up",
         [](TextFileEditor* e) { e->setSelection(1, 0, 3, 0), e->deleteBackward(); }, {1}},
        {"a row joined onto the row above keeps its markers there",
         [](TextFileEditor* e) { e->setCaretPos(3, 0), e->deleteBackward(); }, {1, 2}},
        {"a marked row emptied and joined from below keeps the lower row's markers",
         [](TextFileEditor* e) { e->setSelection(2, 0, 3, 2), e->deleteBackward(); }, {1, 2}},
        {"a selection over a marked row into the next keeps the first row's",
         [](TextFileEditor* e) { e->setSelection(0, 2, 1, 5), e->deleteBackward(); }, {2}},
        {"undo brings a marker back to its line",
         [](TextFileEditor* e) {
             e->setCaretPos(0, 0), e->typeText(u"new\n");
             // The typed line moved the markers from {1, 3} to {2, 4}; one undo takes back the
             // whole of that typing.
             e->action(CMD_EDIT_UNDO);
         }, {1, 3}},
        {"redo moves it again",
         [](TextFileEditor* e) {
             e->setCaretPos(0, 0), e->typeText(u"new\n");
             e->action(CMD_EDIT_UNDO), e->action(CMD_EDIT_REDO);
         }, {2, 4}},
    };
    // Each case gets a fresh editor and marker, so no edit or reference carries over to the next.
    for (const Case& c : cases) {
        SmartObject<TextFileEditor> editor = newEditor(u"alpha\nbeta\ngamma\ndelta\nepsilon");
        SmartObject<RowMarker> marker = makeObject<RowMarker>(1, Color(0x80));
        editor->addRowMarker(1, marker);
        editor->addRowMarker(3, marker);
        c.edit(editor.get());
        EXPECT_EQ(c.marked, markedRows(editor.get(), marker, 20)) << c.name;
        // The rows still marked hold references to the marker. Once they are cleared only the
        // test's own holder may be left, hence the count of 1.
        editor->getMarkedRows().clear();
        EXPECT_EQ(1, marker->getRefCount()) << c.name << ": markers that went are released";
    }
}

TEST_F(TextEditorRowsTest, EditsInAnotherPaneAndLockedRowsMoveTheMarkersToo) {
    SmartObject<TextFileEditor> editor = newEditor(u"a\nb\nc\nd");
    SmartObject<TextFileEditor> pane = newEditor(u"");
    // Both editors now work on one text, but the markers are set on the first alone. An edit made
    // through the second must therefore reach them by way of the shared text.
    pane->setTextData(editor->getTextData());
    SmartObject<RowMarker> breakpoint = makeObject<RowMarker>(1, Color(0x80));
    SmartObject<RowMarker> difference = makeObject<RowMarker>(7, Color(0x8000));
    editor->addRowMarker(2, breakpoint);
    editor->addRowMarker(3, difference);

    pane->setCaretPos(0, 0);
    // One row more at the top: the breakpoint goes from 2 to 3 and the difference from 3 to 4.
    pane->typeText(u"x\n");
    EXPECT_EQ(std::vector<int>{3}, markedRows(editor.get(), breakpoint, 10)) << "typed in the other pane";
    EXPECT_EQ(std::vector<int>{4}, markedRows(editor.get(), difference, 10));

    EXPECT_EQ(1, editor->insertLockedRow(1, u"from the archive"));
    EXPECT_EQ(std::vector<int>{4}, markedRows(editor.get(), breakpoint, 10)) << "a locked row shows above it";
    editor->deleteLockedRows();
    EXPECT_EQ(std::vector<int>{3}, markedRows(editor.get(), breakpoint, 10)) << "and goes again";
    EXPECT_EQ(std::vector<int>{4}, markedRows(editor.get(), difference, 10));
    // The locked row has left no trace in the text, which holds just the four first rows and the
    // typed one.
    EXPECT_EQ(u"x\na\nb\nc\nd", editor->getTextData()->getAllText());
}

TEST_F(TextEditorRowsTest, AMarkerOnRow900000OfAMillionRowsPaints) {
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 1000000; ++i) {
        std::string line = "row " + std::to_string(i) + "\n";
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    SmartObject<TextData> data = makeObject<TextData>();
    data->setBytes(std::move(bytes));
    SmartObject<TextFileEditor> editor = newEditor(u"");
    editor->setTextData(data);
    SmartObject<RowMarker> marker = makeObject<RowMarker>(4, Color(0x00FFFF));  // BGR: yellow
    editor->addRowMarker(900000, marker);
    showInFrame(editor.get(), 400, 200);
    // Puts the marked row five rows below the top of the view.
    editor->setTopRow(899995);
    drainEvents();
    Pixels pixels = grabComponentPixels(editor.get());
    int yellow = 0;
    for (int y = 0; y < pixels.height; ++y) {
        // Thirty pixels in from the right edge is well past the end of such short rows, so this
        // reads a row's background and not its glyphs. Each hit is one pixel line of the marked
        // row.
        uint32_t p = pixels.at(pixels.width - 30, y);
        yellow += ((p >> 16) & 0xFF) == 0xFF && ((p >> 8) & 0xFF) == 0xFF && (p & 0xFF) == 0 ? 1 : 0;
    }
    EXPECT_GT(yellow, 5) << "row 900,000 is coloured";
    grab(editor.get(), "text-marker-row-900000");
    // A line break at the very top moves every row below it by one, so the marker must go from
    // 900000 to 900001.
    editor->setCaretPos(0, 0);
    editor->newLine();
    EXPECT_TRUE(editor->getMarkedRows().hasMarker(900001, marker));
}

// --- The row tokenizer --------------------------------------------------------------------

InputStreamPtr streamOf(const std::string& data) {
    OutputStreamPtr out = newByteArrayStream();
    out->write(reinterpret_cast<const unsigned char*>(data.data()), 0, static_cast<int>(data.size()));
    // The stream just written to is handed on as an input stream, so the reader gets the same
    // bytes back.
    return InputStreamPtr(out.get());
}

// Rows of tokens from a C source, as the data-file viewer makes them from a
// tokenized file.
SmartObject<RowTokenizer> rowsOfSource(const std::string& source) {
    SmartObject<CTokenizer> tokenizer = makeObject<CTokenizer>();
    SmartObject<TokenizeObject> tokens = makeObject<TokenizeObject>();
    tokens->tokenizeFile(streamOf(source), tokenizer);
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokens(tokens);
    return rows;
}

// Each row of the text beside the tokenizer's spelling of it.
void expectRowsInStep(TextFileEditor* editor, const char* when) {
    TextData* data = editor->getTextData();
    RowTokenizer* rows = editor->getRowTokenizer();
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(nullptr, rows);
    for (int row = 0; row < data->getRowCount(); ++row) {
        if (!rows->getRowTokens(row)) continue;  // a last empty row has none
        EXPECT_EQ(utf8(data->getRow(row)), utf8(rows->getRowString(row))) << when << ", row " << row;
    }
}

// Pixels of text drawn mostly in one channel (anti-aliased edges count).
enum Tint { kBlue, kGreen };

int tinted(const Pixels& pixels, Tint tint, int top, int bottom) {
    int n = 0;
    // The band runs from top up to but not including bottom, and is cut to the image so that no
    // row outside it is read.
    for (int y = std::max(0, top); y < std::min(bottom, pixels.height); ++y)
        for (int x = 0; x < pixels.width; ++x) {
            int r = (pixels.at(x, y) >> 16) & 0xFF, g = (pixels.at(x, y) >> 8) & 0xFF, b = pixels.at(x, y) & 0xFF;
            // The margins let edge pixels blended with the background count. Blue mixed half with
            // white, (128, 128, 255), passes because 255 is over 208; the paler (200, 200, 255)
            // does not.
            bool blue = b > r + 80 && b > g + 80, green = g > r + 60 && g > b + 60;
            n += (tint == kBlue ? blue : green) ? 1 : 0;
        }
    return n;
}

TEST_F(TextEditorRowsTest, ARowTokenizerFeedsTheRowsAndColoursTheirTokens) {
    const std::string source = "int main(void)\n{\n    /* the answer */\n    return 42;\n}\n";
    SmartObject<RowTokenizer> rows = rowsOfSource(source);
    SmartObject<TextFileEditor> editor = newEditor(u"");
    editor->setRowTokenizer(rows);
    EXPECT_EQ(rows.get(), editor->getRowTokenizer());
    EXPECT_EQ(u"int main(void)\n{\n    /* the answer */\n    return 42;\n}\n", editor->getTextData()->getAllText())
        << "an empty text takes its rows from the tokenizer";
    EXPECT_FALSE(editor->isModified());
    expectRowsInStep(editor.get(), "loaded");

    showInFrame(editor.get(), 400, 200);
    Pixels pixels = grabComponentPixels(editor.get());
    // Derived from the view and not from the font. A text row r then covers the pixel lines from r
    // * lineHeight up to (r + 1) * lineHeight, which the bands below use.
    int lineHeight = pixels.height / editor->getRowsPerPage();
    ASSERT_GT(lineHeight, 0);
    EXPECT_GT(tinted(pixels, kBlue, 0, lineHeight), 20) << "the keywords int and void are blue";
    EXPECT_GT(tinted(pixels, kGreen, 2 * lineHeight, 3 * lineHeight), 20) << "the comment is green";
    EXPECT_EQ(0, tinted(pixels, kGreen, 0, lineHeight)) << "nothing else is";
    // The band covers rows 1 and 2, the brace and the comment, neither of which has a keyword.
    EXPECT_EQ(0, tinted(pixels, kBlue, lineHeight, 3 * lineHeight)) << "nor blue";
    grab(editor.get(), "text-tokens");

    // Typing keeps the tokens in step: rows in and out, rows joined.
    editor->setCaretPos(1, 1);
    // Splits after the brace, so the next text lands on a new row 2.
    editor->newLine();
    editor->typeText(u"static int n = 7;");
    expectRowsInStep(editor.get(), "a line typed");
    editor->setCaretPos(0, 0);
    editor->typeText(u"/* top */\n");
    expectRowsInStep(editor.get(), "a line typed at the top");
    // With the comment added at the top, the typed declaration is on row 3. Backspace at its start
    // joins it to the brace on row 2, which is why the blue is looked for in that row below.
    editor->setCaretPos(3, 0);
    editor->deleteBackward();
    expectRowsInStep(editor.get(), "rows joined");
    drainEvents();
    pixels = grabComponentPixels(editor.get());
    EXPECT_GT(tinted(pixels, kGreen, 0, lineHeight), 20) << "the comment typed at the top is green";
    EXPECT_GT(tinted(pixels, kBlue, 2 * lineHeight, 3 * lineHeight), 20) << "the typed keywords static and int are blue";
    // What the two undos bring back is not compared with a fixed text, only that rows and tokens
    // still agree.
    editor->action(CMD_EDIT_UNDO);
    editor->action(CMD_EDIT_UNDO);
    expectRowsInStep(editor.get(), "undone");
    grab(editor.get(), "text-tokens-edited");
}

TEST_F(TextEditorRowsTest, AFileLoadedKeepsItsBytesBesideTheTokens) {
    const std::string source = "int a;\r\nint b;\r\n";
    SmartObject<TextFileEditor> editor = newEditor(u"");
    ASSERT_TRUE(editor->loadStream(streamOf(source)));
    SmartObject<RowTokenizer> rows = rowsOfSource(source);
    editor->setRowTokenizer(rows);
    // Two lines and the empty row after the last line end. A tokenizer fills only an empty text,
    // so the loaded one is kept along with its line ends.
    EXPECT_EQ(3, editor->getTextData()->getRowCount()) << "the loaded text stays";
    editor->setCaretPos(1, 0);
    editor->typeText(u"long ");
    expectRowsInStep(editor.get(), "typed");
    std::vector<uint8_t> bytes = editor->getTextData()->toBytes();
    // Saving gives back the carriage returns that were read, also on the row that was edited.
    EXPECT_EQ("int a;\r\nlong int b;\r\n", std::string(bytes.begin(), bytes.end())) << "line ends as read";
    SmartObject<TextData> other = makeObject<TextData>();
    editor->setTextData(other);
    EXPECT_EQ(nullptr, editor->getRowTokenizer()) << "another text has no tokens";
    // Taking the tokenizer away when there is none must be accepted.
    editor->setRowTokenizer(nullptr);
}

// A row of two megabytes on one line, coloured by its tokens: a paint reads
// the units that reach into the view and colours from the row's first
// units only, so showing its end (End, as the user presses it) and a click
// there read a few units, not the row; its start is coloured as before,
// and typed into, it is tokenized again from its head only.
TEST_F(TextEditorRowsTest, ALongRowIsReadOnlyWhereItIsShown) {
    constexpr int kEnd = 35, kHome = 36;
    std::string source;
    for (int i = 0; source.size() < (2u << 20); ++i) source += "int f" + std::to_string(i) + "(void) { return 0; } ";
    source += "\n";
    SmartObject<TextFileEditor> editor = newEditor(u"");
    ASSERT_TRUE(editor->loadStream(streamOf(source)));
    editor->setRowTokenizer(rowsOfSource(source));
    showInFrame(editor.get(), 500, 200);
    editor->requestFocus();
    drainEvents();
    Pixels pixels = grabComponentPixels(editor.get());
    int lineHeight = pixels.height / editor->getRowsPerPage();
    ASSERT_GT(lineHeight, 0);
    EXPECT_GT(tinted(pixels, kBlue, 0, lineHeight), 20) << "the keywords int and void are blue";

    TextData* data = editor->getTextData();
    // Read after the first paint, so the difference below counts only what End and the click cost.
    const uint64_t before = data->getDecodedUnitCount();
    ASSERT_TRUE(pressKey(editor.get(), kEnd, 0));
    drainEvents();
    EXPECT_EQ(editor->getCaretColumn(), data->getRowLength(0));
    pixels = grabComponentPixels(editor.get());
    // The view has scrolled to the row's end, so a click in the middle of its width falls a little
    // before the last column, within the 100 columns checked below.
    ASSERT_TRUE(clickAt(editor.get(), pixels.width / 2, lineHeight / 2, 1, false));
    drainEvents();
    EXPECT_LT(editor->getCaretColumn(), data->getRowLength(0));
    EXPECT_GT(editor->getCaretColumn(), data->getRowLength(0) - 100) << "the click is near the row's end";
    // The limit is about one hundredth of the row's two million units, so any step that reads the
    // whole row goes far over it.
    EXPECT_LT(data->getDecodedUnitCount() - before, 20000u)
        << "units read to show and click the end of a row of " << source.size();
    int dark = 0;
    // Testing the blue channel alone counts black glyphs but leaves out both the white background
    // and pure blue keywords.
    for (int y = 0; y < lineHeight; ++y)
        for (int x = 0; x < pixels.width; ++x) dark += (pixels.at(x, y) & 0xFF) < 100 ? 1 : 0;
    EXPECT_GT(dark, 100) << "the row's end shows";
    grab(editor.get(), "text-end-of-long-row");

    ASSERT_TRUE(pressKey(editor.get(), kHome, 0));
    editor->typeText(u"long ");
    drainEvents();
    EXPECT_EQ(utf8(data->getRow(0, 9)), "long int ");
    // Reading the whole row again would give a spelling of over two million characters, far above
    // this bound.
    EXPECT_LE(static_cast<size_t>(editor->getRowTokenizer()->getRowString(0).length()), 2 * TextData::kStyledUnits + 16)
        << "the row typed into is tokenized again from its head only";
    pixels = grabComponentPixels(editor.get());
    // The limit is higher than the 20 used before the edit, as a third keyword now stands at the
    // start.
    EXPECT_GT(tinted(pixels, kBlue, 0, lineHeight), 30) << "Home shows the coloured start again, long int void in blue";
}

// Two rows of many tokens each: typed into, the first gives up its old
// tokens, and joined to it, the second gives up all of its own; neither
// edit frees any of them, posted events free them kReleasePiece at a time.
TEST_F(TextEditorRowsTest, ALongRowsOldTokensGoAPieceAtATimeAfterTheEdit) {
    std::string line;
    for (int i = 0; line.size() < (1u << 20); ++i) line += "x" + std::to_string(i) + " = y; ";
    // The same long line twice, so both rows have the same number of tokens and one count serves
    // for both edits.
    const std::string source = line + "\n" + line + "\nint z;\n";
    SmartObject<TextFileEditor> editor = newEditor(u"");
    ASSERT_TRUE(editor->loadStream(streamOf(source)));
    editor->setRowTokenizer(rowsOfSource(source));
    RowTokenizer* rows = editor->getRowTokenizer();
    ASSERT_NE(nullptr, rows);
    const int64_t many = rows->getRowTokens(0)->size();
    // With more than four pieces to free, a release all at once cannot pass for a release in
    // pieces.
    ASSERT_GT(many, 4 * RowTokenizer::kReleasePiece);
    ASSERT_EQ(many, rows->getRowTokens(1)->size());

    auto expectGoneInPieces = [&](const char* edit) {
        // Read before any event runs, so it shows what the edit itself left waiting.
        EXPECT_EQ(many, rows->getWaitingTokenCount()) << edit << ": none of the old tokens went in the edit";
        int64_t most = 0;
        // The limit on rounds ends the loop even if nothing is ever freed; the check after it then
        // fails.
        for (int i = 0; i < 1000 && rows->getWaitingTokenCount() > 0; ++i) {
            int64_t before = rows->getWaitingTokenCount();
            EventQueue::runPending();
            // Keeps the largest number freed in one round, since a single big release is what
            // would hold up the user interface.
            most = std::max(most, before - rows->getWaitingTokenCount());
        }
        EXPECT_EQ(0, rows->getWaitingTokenCount()) << edit;
        EXPECT_LE(most, RowTokenizer::kReleasePiece) << edit;
        // The edited row's tokens spell its head.
        std::string head = utf8(rows->getRowString(0));
        EXPECT_GT(head.size(), TextData::kStyledUnits) << edit;
        // Comparing inside EXPECT_TRUE keeps a failure short, where EXPECT_EQ would print both
        // long heads.
        EXPECT_TRUE(utf8(editor->getTextData()->getRow(0, head.size())) == head) << edit;
    };
    editor->setCaretPos(0, 0);
    editor->typeText(u"long ");
    expectGoneInPieces("typed into");
    editor->setCaretPos(1, 0);
    editor->deleteBackward();
    // The source has four rows, counting the empty last one. The join leaves three, and taking off
    // the empty one gives 2.
    EXPECT_EQ(2, editor->getTextData()->getRowCount() - 1) << "the long rows joined";
    expectGoneInPieces("joined");
}

}  // namespace

// Every run of one colour starts at its own column: a long run before it
// does not push its glyphs over the next one, whatever the font's advance.
TEST_F(TextEditorRowsTest, ColouredRunsKeepToTheirColumns) {
    // The comment follows the identifier without a space, so any drift shows where they meet. An
    // advance wrong by a quarter of a pixel would add up to 18 pixels over 72 letters.
    const std::string source = std::string(72, 'm') + "/*c*/\n";
    SmartObject<RowTokenizer> rows = rowsOfSource(source);
    SmartObject<TextFileEditor> editor = newEditor(u"");
    editor->setRowTokenizer(rows);
    showInFrame(editor.get(), 1200, 120);
    Pixels pixels = grabComponentPixels(editor.get());
    int lineHeight = pixels.height / editor->getRowsPerPage();
    ASSERT_GT(lineHeight, 0);
    // Start values that no pixel can give: if no black or green is found they stay as they are,
    // and the assertions below stop the test.
    int lastBlack = -1, firstGreen = pixels.width;
    for (int y = 0; y < lineHeight; ++y)
        for (int x = 0; x < pixels.width; ++x) {
            int r = (pixels.at(x, y) >> 16) & 0xFF, g = (pixels.at(x, y) >> 8) & 0xFF, b = pixels.at(x, y) & 0xFF;
            if (r < 90 && g < 90 && b < 90) lastBlack = std::max(lastBlack, x);
            if (g > r + 60 && g > b + 60) firstGreen = std::min(firstGreen, x);
        }
    ASSERT_GT(lastBlack, 0);
    ASSERT_LT(firstGreen, pixels.width) << "the comment is green";
    // One pixel of overlap is allowed for blended glyph edges: with the last black at 576, a first
    // green at 575 passes and one at 574 fails.
    EXPECT_GE(firstGreen, lastBlack - 1) << "the identifier runs into the comment";
    grab(editor.get(), "text-runs-on-columns");
}

}  // namespace TextEditorRowsTestLocal
