// Outside bytes as the viewers take them: as text (rows, encoding, edits,
// saving back) and as a picture (a packed DIB given its file header, then
// every format the window system reads). Unedited text must come back byte
// for byte; an edit and its undo must too.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "larkwin/ImageViewer.h"
#include "larkwin/TextData.h"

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
    checkPicture(data, size);
    return 0;
}
