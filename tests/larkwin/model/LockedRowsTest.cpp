// Locked rows: lines shown between a text's rows that are never saved, and
// the rows edits make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "larkwin/TextData.h"

namespace LockedRowsTestLocal {

namespace {

SmartObject<TextData> textOf(const std::string& bytes) {
    SmartObject<TextData> data = makeObject<TextData>();
    data->setBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return data;
}

std::string bytesOf(TextData* data) {
    std::vector<uint8_t> bytes = data->toBytes();
    return std::string(bytes.begin(), bytes.end());
}

// Each case adds one locked row, tries to edit around it, removes it and edits again. The saved
// bytes must match the file until that last edit.
TEST(LockedRowsTest, LockedRowsShowButAreNeverSavedAndBlockEdits) {
    struct Case {
        const char* file;
        int at;
    } cases[] = {{"a\nb\nc", 1}, {"a\r\nb\r\n", 0}, {"a\nb", 2}, {"a\nb", 99}, {"", 0}, {"x\n", -5}};
    for (const Case& c : cases) {
        SmartObject<TextData> data = textOf(c.file);
        int rows = data->getRowCount();
        // The returned index is used from here on, since 99 and -5 lie outside the text and the
        // row lands elsewhere.
        int at = data->insertLockedRow(c.at, u"old line\r\nwith break");
        EXPECT_EQ(rows + 1, data->getRowCount()) << c.file;
        EXPECT_TRUE(data->isRowLocked(at));
        EXPECT_EQ(u"old line with break", data->getRow(at)) << "a locked row is one row";
        EXPECT_EQ(c.file, bytesOf(data)) << "locked rows are not saved";
        EXPECT_FALSE(data->isModified());

        data->insertText(0, 0, u"typed\n");
        // The insert and this removal must both be ignored without leaving an undo step.
        data->removeText(0, 0, data->getRowCount() - 1, 0);
        EXPECT_EQ(c.file, bytesOf(data)) << "no edits while locked rows show";
        EXPECT_FALSE(data->canUndo());

        data->removeLockedRows();
        EXPECT_EQ(rows, data->getRowCount());
        EXPECT_EQ(0, data->getLockedRowCount());
        // Editing works again once the locked rows are gone: "a\nb" becomes "za\nb".
        data->insertText(0, 0, u"z");
        EXPECT_EQ(std::string("z") + c.file, bytesOf(data));
    }
}

TEST(LockedRowsTest, UndoAfterLockedRowsComeAndGoRestoresTheFile) {
    SmartObject<TextData> data = textOf("one\ntwo\nthree\n");
    // The rows are now one, new, two, three and an empty last one. Row 1 holds the typed text,
    // while row 2 is the old "two" pushed down.
    data->insertText(1, 0, u"new\n");
    EXPECT_TRUE(data->isRowInserted(2)) << "the row after the typed line end is made by the edit";
    EXPECT_FALSE(data->isRowInserted(1));
    EXPECT_TRUE(data->isRowEdited(1));
    // A locked row above the edit shifts the row numbers, so undo finds the right place only if
    // removal restores the old numbering exactly.
    data->insertLockedRow(0, u"theirs");
    data->insertLockedRow(3, u"more");
    data->removeLockedRows();
    EXPECT_EQ("one\nnew\ntwo\nthree\n", bytesOf(data));
    data->undo();
    EXPECT_EQ("one\ntwo\nthree\n", bytesOf(data));
    EXPECT_FALSE(data->isModified());
}

}  // namespace

}  // namespace LockedRowsTestLocal
