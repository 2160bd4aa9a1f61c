#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "larkwin/TextData.h"

namespace TextDataTestLocal {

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

std::string utf8(const std::u16string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | c >> 18);
            out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct RowCase {
    const char* name;
    std::string bytes;
    int rows;
    TextData::Encoding encoding;
    std::vector<std::string> shown;  // each row as UTF-8
};

}  // namespace

// Rows, line ends and encodings of small files; every one is written back
// byte for byte when nothing was edited.
TEST(TextDataTest, RowsOfFilesAndUneditedSaveIsByteExact) {
    const std::vector<RowCase> cases = {
        {"empty", "", 1, TextData::UTF8, {""}},
        {"no final line end", "a\nb", 2, TextData::UTF8, {"a", "b"}},
        {"final line end gives an empty last row", "a\nb\n", 3, TextData::UTF8, {"a", "b", ""}},
        {"CR LF", "one\r\ntwo\r\n", 3, TextData::UTF8, {"one", "two", ""}},
        {"mixed ends", "a\r\nb\nc\r\n\n", 5, TextData::UTF8, {"a", "b", "c", "", ""}},
        {"lone CR stays in the row", "a\rb\n", 2, TextData::UTF8, {"a\rb", ""}},
        {"UTF-8", "gr\xC3\xBC\xC3\x9F\n\xE2\x82\xAC \xF0\x9F\x98\x80", 2, TextData::UTF8, {"gr\xC3\xBC\xC3\x9F", "\xE2\x82\xAC \xF0\x9F\x98\x80"}},
        {"byte-order mark kept aside", "\xEF\xBB\xBFx\n", 2, TextData::UTF8, {"x", ""}},
        {"Latin-1", "caf\xE9\n\xFF\xFE", 2, TextData::LATIN1, {"caf\xC3\xA9", "\xC3\xBF\xC3\xBE"}},
        {"overlong form is not UTF-8", "\xC0\xAF", 1, TextData::LATIN1, {"\xC3\x80\xC2\xAF"}},
        {"surrogate is not UTF-8", "\xED\xA0\x80", 1, TextData::LATIN1, {"\xC3\xAD\xC2\xA0\xC2\x80"}},
        {"cut sequence is not UTF-8", "ok\n\xE2\x82", 2, TextData::LATIN1, {"ok", "\xC3\xA2\xC2\x82"}},
        {"NUL bytes", std::string("a\0b\n", 4), 2, TextData::UTF8, {std::string("a\0b", 3), ""}},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        SmartObject<TextData> data = textOf(c.bytes);
        ASSERT_EQ(data->getRowCount(), c.rows);
        EXPECT_EQ(data->getEncoding(), c.encoding);
        for (int row = 0; row < c.rows; ++row) EXPECT_EQ(utf8(data->getRow(row)), c.shown[row]) << "row " << row;
        EXPECT_EQ(bytesOf(data), c.bytes);
        EXPECT_FALSE(data->isModified());
    }
}

// Edits as (insert at, text) or (remove range) against the text a plain
// string model gives; rows nobody touched keep their bytes and line ends.
TEST(TextDataTest, EditsKeepTheBytesOfRowsNotEdited) {
    std::string original = "first\r\ncaf\xE9 au lait\r\nthird\nlast";
    SmartObject<TextData> data = textOf(original);
    ASSERT_EQ(data->getEncoding(), TextData::LATIN1);
    data->insertText(2, 5, u"!");
    EXPECT_TRUE(data->isModified());
    EXPECT_TRUE(data->isRowEdited(2));
    EXPECT_FALSE(data->isRowEdited(1));
    EXPECT_EQ(bytesOf(data), "first\r\ncaf\xE9 au lait\r\nthird!\nlast");

    data->insertText(0, 5, u" one\nand two");
    EXPECT_EQ(data->getRowCount(), 5);
    EXPECT_EQ(bytesOf(data), "first one\r\nand two\r\ncaf\xE9 au lait\r\nthird!\nlast");

    // A character Latin-1 cannot hold is written as UTF-8 rather than lost.
    data->insertText(4, 0, u"\u20AC");
    EXPECT_EQ(bytesOf(data), "first one\r\nand two\r\ncaf\xE9 au lait\r\nthird!\n\xE2\x82\xAClast");

    data->removeText(1, 3, 3, 0);
    EXPECT_EQ(bytesOf(data), "first one\r\nandthird!\n\xE2\x82\xAClast");
}

TEST(TextDataTest, UndoAndRedoReturnToTheSavedStateAndItsBytes) {
    std::string original = "alpha\nbeta\ngamma\n";
    SmartObject<TextData> data = textOf(original);
    data->insertText(1, 4, u"-x\ny");
    data->removeText(0, 0, 0, 2);
    EXPECT_EQ(bytesOf(data), "pha\nbeta-x\ny\ngamma\n");
    EXPECT_EQ(data->undo(), std::make_pair(0, 2));
    EXPECT_EQ(data->undo(), std::make_pair(1, 4));
    EXPECT_EQ(bytesOf(data), original);
    EXPECT_FALSE(data->isModified());
    EXPECT_FALSE(data->canUndo());
    data->redo();
    EXPECT_TRUE(data->isModified());
    EXPECT_EQ(bytesOf(data), "alpha\nbeta-x\ny\ngamma\n");
    // After a save the saved point moves; a new edit after undo loses redo.
    data->setModified(false);
    data->undo();
    EXPECT_TRUE(data->isModified());
    data->insertText(0, 0, u"z");
    EXPECT_FALSE(data->canRedo());
    EXPECT_TRUE(data->isModified());
}

// Line ends of both kinds in one file survive a removal across them and its
// undo, and a redo of a multi-row insert.
TEST(TextDataTest, UndoRestoresMixedLineEnds) {
    std::string original = "a\r\nb\nc\r\nd";
    SmartObject<TextData> data = textOf(original);
    data->removeText(0, 1, 3, 0);
    EXPECT_EQ(bytesOf(data), "ad");
    data->undo();
    EXPECT_EQ(bytesOf(data), original);
    data->redo();
    data->undo();
    data->insertText(1, 1, u"1\n2\n3");
    std::string inserted = bytesOf(data);
    EXPECT_EQ(inserted, "a\r\nb1\r\n2\r\n3\nc\r\nd");
    data->undo();
    EXPECT_EQ(bytesOf(data), original);
    data->redo();
    EXPECT_EQ(bytesOf(data), inserted);
}

TEST(TextDataTest, TextBetweenPositionsAndClampedPositions) {
    SmartObject<TextData> data = textOf("ab\ncd\nef");
    EXPECT_EQ(data->getText(0, 1, 2, 1), u"b\ncd\ne");
    EXPECT_EQ(data->getText(2, 1, 0, 1), u"b\ncd\ne");
    EXPECT_EQ(data->getAllText(), u"ab\ncd\nef");
    // Positions past the text are pulled back to its end.
    auto end = data->insertText(99, 99, u"!");
    EXPECT_EQ(end, std::make_pair(2, 3));
    EXPECT_EQ(data->getRow(1, 1), u"c");
}

// iconv, a decoder we did not write, reads a Latin-1 file the same way.
TEST(TextDataTest, Latin1RowsMatchIconv) {
    if (!programExists("/usr/bin/iconv")) FAIL() << "iconv is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    std::string bytes;
    for (int b = 1; b < 256; ++b)
        if (b != '\n' && b != '\r') bytes += static_cast<char>(b);
    bytes += "\nS\xE4tze mit \xDCmlauten\n";
    TempDir::write(dir / "latin1.txt", bytes);
    int status;
    std::string peer = runProgramOutput({"iconv", "-f", "LATIN1", "-t", "UTF-8", dir / "latin1.txt"}, &status);
    ASSERT_EQ(status, 0);
    SmartObject<TextData> data = textOf(bytes);
    EXPECT_EQ(data->getEncoding(), TextData::LATIN1);
    EXPECT_EQ(utf8(data->getAllText()), peer);
}

// A real UTF-8 file of the system, edited far from its start, is written
// back with only that row changed: cmp finds the first difference there.
TEST(TextDataTest, SavedRealFileDiffersOnlyInTheEditedRow) {
    const std::string source = "/usr/share/common-licenses/GPL-3";
    std::string bytes = TempDir::read(source);
    if (bytes.empty()) FAIL() << source << " is missing (scripts/setup.sh installs it)";
    TempDir dir;
    SmartObject<TextData> data = textOf(bytes);
    ASSERT_EQ(data->getEncoding(), TextData::UTF8);
    EXPECT_TRUE(data->write(String((dir / "same.txt").c_str())).isEmpty());
    EXPECT_EQ(TempDir::read(dir / "same.txt"), bytes);
    data->insertText(100, 0, u"X");
    EXPECT_TRUE(data->write(String((dir / "edited.txt").c_str())).isEmpty());
    std::string edited = TempDir::read(dir / "edited.txt");
    size_t row100 = 0;
    for (int i = 0; i < 100; ++i) row100 = bytes.find('\n', row100) + 1;
    EXPECT_EQ(edited, bytes.substr(0, row100) + "X" + bytes.substr(row100));
    int status;
    std::string cmp = runProgramOutput({"cmp", source, dir / "edited.txt"}, &status);
    EXPECT_NE(cmp.find("line 101"), std::string::npos) << cmp;
}

// Saving goes through a file beside the target: when it cannot take the
// target's place (here the target is a folder) the target stays as it was,
// no temporary file is left, and the text stays modified.
TEST(TextDataTest, FailedSaveKeepsTargetAndModifiedState) {
    TempDir dir;
    std::string target = dir / "kept";
    ::mkdir(target.c_str(), 0700);
    TempDir::write(target + "/inside.txt", "old\n");
    SmartObject<TextData> data = textOf("new\n");
    data->insertText(0, 0, u"x");
    String reason = data->write(String(target.c_str()));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(data->isModified());
    EXPECT_EQ(TempDir::read(target + "/inside.txt"), "old\n");
    std::string listing = runProgramOutput({"ls", "-A", dir.path()});
    EXPECT_EQ(listing, "kept\n");
}

TEST(TextDataTest, SaveIntoMissingFolderReportsAndKeepsModified) {
    TempDir dir;
    SmartObject<TextData> data = textOf("text\n");
    data->insertText(0, 0, u"x");
    String reason = data->write(String((dir / "no/such/folder/x.txt").c_str()));
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_TRUE(data->isModified());
}

TEST(TextDataTest, ObserversHearChangesUntilRemoved) {
    SmartObject<TextData> data = textOf("a");
    int calls = 0;
    int handle = data->addObserver([&calls] { ++calls; });
    data->insertText(0, 1, u"b");
    data->setModified(false);
    EXPECT_EQ(calls, 2);
    data->removeObserver(handle);
    data->insertText(0, 0, u"c");
    EXPECT_EQ(calls, 2);
}

// Columns of a decoded row as the view lays them out: a tab runs to the
// next stop, every other unit takes one column.
std::vector<int64_t> columnsOf(const std::u16string& text, int tabSize) {
    std::vector<int64_t> columns(1, 0);
    for (char16_t c : text) columns.push_back(c == u'\t' ? (columns.back() / tabSize + 1) * tabSize : columns.back() + 1);
    return columns;
}

// A row's length, its parts and its columns, read from the bytes without
// decoding them, agree with the whole decoded row: ASCII runs long enough
// to be skipped by words, tabs, two-, three- and four-byte sequences (a
// four-byte one is two units, a part may start between them), Latin-1,
// and a row edited.
TEST(TextDataTest, LengthsPartsAndColumnsAgreeWithTheDecodedRow) {
    const std::string ascii = "abcdefghijklmnopqrstuvwxyz0123456789";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"ASCII", ascii + ascii},
        {"tabs", "\tab\t\tcdefghijklmnop\tq" + ascii + "\t"},
        {"UTF-8", ascii + "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC\t\xF0\x9F\x98\x80" + ascii + "\xF0\x9F\x98\x80x"},
        {"Latin-1", ascii + "caf\xE9\t\xFF" + ascii},
        {"empty", ""},
    };
    for (const auto& [name, row] : cases) {
        SCOPED_TRACE(name);
        SmartObject<TextData> data = textOf(row + "\nnext");
        for (bool edited : {false, true}) {
            if (edited) data->insertText(0, 0, u"\t");
            std::u16string whole = data->getRow(0);
            ASSERT_EQ(data->getRowLength(0), static_cast<int>(whole.size()));
            for (size_t from = 0; from <= whole.size() + 1; ++from)
                for (size_t count : {size_t(0), size_t(1), size_t(3), size_t(9), TextData::npos})
                    ASSERT_EQ(data->getRowPart(0, from, count), from < whole.size() ? whole.substr(from, count) : u"")
                        << "from " << from << ", count " << count;
            for (int tabSize : {1, 4, 8}) {
                std::vector<int64_t> columns = columnsOf(whole, tabSize);
                for (size_t unit = 0; unit <= whole.size() + 1; ++unit)
                    ASSERT_EQ(data->columnOf(0, unit, tabSize), columns[std::min(unit, whole.size())]) << "unit " << unit;
                for (int64_t column = 0; column <= columns.back() + 2; ++column) {
                    size_t unit = 0;
                    while (unit < whole.size() && columns[unit + 1] <= column) ++unit;
                    TextData::Place place = data->findColumn(0, column, tabSize);
                    ASSERT_EQ(place.unit, unit) << "column " << column << ", tab size " << tabSize;
                    ASSERT_EQ(place.column, columns[unit]) << "column " << column << ", tab size " << tabSize;
                }
            }
        }
    }
}

// What reading a row decodes is what was asked for: a row's length is
// known without decoding it, and a part of a long row decodes only that
// part.
TEST(TextDataTest, ALongRowsLengthAndPartsDecodeNoMoreThanAskedFor) {
    std::string row;
    for (int i = 0; row.size() < (4u << 20); ++i) row += "int f" + std::to_string(i) + "(void) { return 0; } ";
    row += "\xE2\x82\xAC";
    SmartObject<TextData> data = textOf(row + "\n");
    const uint64_t before = data->getDecodedUnitCount();
    EXPECT_EQ(data->getRowLength(0), static_cast<int>(row.size()) - 2);
    EXPECT_EQ(data->columnOf(0, row.size() - 2, 4), static_cast<int64_t>(row.size()) - 2) << "the end of the row";
    EXPECT_EQ(data->findColumn(0, 3u << 20, 4).unit, 3u << 20);
    EXPECT_EQ(data->getDecodedUnitCount(), before) << "nothing decoded";
    EXPECT_EQ(data->getRowPart(0, row.size() - 15, 100), u"return 0; } \u20AC");
    EXPECT_EQ(data->getDecodedUnitCount() - before, 13u);

    // Typed into, the row is decoded once into a copy of its own that
    // takes every later key where it is typed.
    data->insertText(0, 4, u"x");
    const uint64_t copied = data->getDecodedUnitCount();
    data->insertText(0, 5, u"y");
    data->removeText(0, 3, 0, 4);
    data->undo();
    EXPECT_EQ(data->getDecodedUnitCount(), copied) << "nothing decoded after the row's first edit";
    EXPECT_EQ(data->getText(0, 0, 0, 10), u"int xyf0(v");
    EXPECT_EQ(data->getRowLength(0), static_cast<int>(row.size()));
}

}  // namespace TextDataTestLocal
