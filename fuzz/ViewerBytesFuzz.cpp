// Outside bytes as the viewers take them: as text (rows, encoding, edits,
// saving back) and as a picture (a packed DIB given its file header, then
// every format the window system reads). Unedited text must come back byte
// for byte; an edit and its undo must too. Marks on rows and rows of
// tokens follow every edit: no mark ever lies past the last row, and the
// tokens keep one row per row of the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "larkwin/ImageViewer.h"
#include "larkwin/ScrollComponent.h"
#include "larkwin/TextData.h"
#include "token/Tokenizer.h"

namespace {

void checkText(const uint8_t* data, size_t size) {
    SmartObject<TextData> text = makeObject<TextData>();
    text->setBytes(data, size);
    std::vector<uint8_t> back = text->toBytes();
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
    int rows = text->getRowCount();
    int row = size ? data[0] % rows : 0;
    int column = size > 1 ? data[1] % (text->getRowLength(row) + 1) : 0;
    text->insertText(row, column, u"x\r\ny\u00E9\U0001F600");
    text->removeText(0, 1, rows / 2, 1);
    text->undo();
    text->undo();
    back = text->toBytes();
    if (back.size() != size || (size && std::memcmp(back.data(), data, size) != 0)) std::abort();
}

void checkRowsInStep(TextData* text, RowTokenizer* rows, const MarkedRows& marks) {
    int count = text->getRowCount();
    if (rows->getRowCount() != count) std::abort();
    for (int row = count; row < count + 4; ++row)
        if (marks.getMarkers(row)) std::abort();
}

// The bytes as Latin-1 text typed into an empty text with a tokenizer, a
// mark on every third row, then edits the bytes choose, with undo and redo.
void checkRowsFollowEdits(const uint8_t* data, size_t size) {
    SmartObject<TextData> text = makeObject<TextData>();
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokenizer(makeObject<TokenizerDefault>());
    text->setRowTokenizer(rows);
    MarkedRows marks;
    text->addRowsObserver([&marks](int row, int count, bool keepFirst, bool keepLast) {
        if (count > 0) marks.shiftRows(row, count);
        else marks.joinRows(row, -count, keepFirst, keepLast);
    });
    std::u16string typed = u"first\n" + std::u16string(data, data + size);
    text->insertText(0, 0, typed);
    SmartObject<RowMarker> marker = makeObject<RowMarker>(1, Color(0x80));
    for (int row = 0; row < text->getRowCount(); row += 3) marks.addRowMarker(row, marker);
    checkRowsInStep(text, rows, marks);
    for (size_t i = 0; i + 3 < size && i < 64; i += 4) {
        int rowCount = text->getRowCount();
        int row = data[i + 1] % rowCount;
        int column = data[i + 2] % (text->getRowLength(row) + 1);
        switch (data[i] % 5) {
        case 0: text->insertText(row, column, u"a\nb\n"); break;
        case 1: text->removeText(row, column, std::min(rowCount - 1, row + data[i + 3] % 4), data[i + 3]); break;
        case 2: text->undo(); break;
        case 3: text->redo(); break;
        default: text->insertText(row, column, u"\n"); break;
        }
        checkRowsInStep(text, rows, marks);
    }
    marks.clear();
}

void checkPicture(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file;
    if (bmpFileOfPackedDib(data, size, &file)) {
        uint32_t offset;
        std::memcpy(&offset, file.data() + 10, 4);
        if (file.size() != size + 14 || offset > file.size()) std::abort();
    }
    SmartObject<Image> image = decodeImage(data, size);
    if (image && (image->getWidth() <= 0 || image->getHeight() <= 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    checkText(data, size);
    checkRowsFollowEdits(data, size);
    checkPicture(data, size);
    return 0;
}
