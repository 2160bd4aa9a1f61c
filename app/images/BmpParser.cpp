/*
 * Shows a bitmap file as a tree of header records, decodes its pixels into a picture and writes a
 * bitmap held in memory out as a file. The tree side works from two shared field records, which
 * have to be registered before parsing. The picture side reads the headers on its own, checks the
 * format, sets up the colour model and then stores row after row, expanding run-length data first.
 * Both sides and the export take the length of the colour table from bmpColorTableEntries.
 */
#include "images/BmpParser.h"

#include <vector>

#include "images/ImageRecords.h"
#include "io/ByteReader.h"
#include "io/FileStream.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "reflect/Namespace.h"

LARK_IMPLEMENT_CLASS(ObjectBmp, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserBmp, ParserByteArray)

using image_records::attachEnum;
using image_records::newRecord;

namespace BmpParserLocal {
namespace {

SmartObject<ObjectFields> s_fileHeader, s_infoHeader;  // kept to the end of the process

const uint16_t kMagic = 0x4D42;  // "BM"
const size_t kFileHeaderSize = 14, kInfoHeaderSize = 40;

}  // namespace
}  // namespace BmpParserLocal

void registerBitmapRecords() {
    // The info record is assigned last on both paths below, so finding it set means that both are.
    if (BmpParserLocal::s_infoHeader) return;
    // The resource reader may have declared the same two records first.
    if (Namespace* bmp = Namespace::getNamespace(String("Bmp"), false)) {
        ObjectFields* declaredFile = bmp->findRecord(String("FileHeader"));
        ObjectFields* declaredInfo = bmp->findRecord(String("BitmapInfoHeader"));
        // Adopted only as a pair: if just one is declared, both are built anew below.
        if (declaredFile && declaredInfo) {
            BmpParserLocal::s_fileHeader = SmartObject<ObjectFields>(declaredFile);
            BmpParserLocal::s_infoHeader = SmartObject<ObjectFields>(declaredInfo);
            return;
        }
    }
    // Offsets follow the packed file layout: bfSize sits at 2, straight after the two-byte bfType,
    // with no padding between.
    SmartObject<ObjectFields> file = newRecord("Bmp", "FileHeader", 14);
    file->addWord(String("bfType"), 0);
    file->addDword(String("bfSize"), 2);
    file->addWord(String("bfReserved1"), 6);
    file->addWord(String("bfReserved2"), 8);
    file->addDword(String("bfOffBits"), 10);
    file->registerTypeRecord();
    SmartObject<ObjectFields> info = newRecord("Bmp", "BitmapInfoHeader", 40);
    info->addDword(String("biSize"), 0);
    info->addInteger(String("biWidth"), 4);
    info->addInteger(String("biHeight"), 8);
    info->addWord(String("biPlanes"), 12);
    info->addWord(String("biBitCount"), 14);
    info->addDword(String("biCompression"), 16);
    attachEnum(info, "Compression", {{"BI_RGB", 0}, {"BI_RLE8", 1}, {"BI_RLE4", 2}, {"BI_BITFIELDS", 3}});
    info->addDword(String("biSizeImage"), 20);
    info->addInteger(String("biXPelsPerMeter"), 24);
    info->addInteger(String("biYPelsPerMeter"), 28);
    info->addDword(String("biClrUsed"), 32);
    info->addDword(String("biClrImportant"), 36);
    info->registerTypeRecord();
    BmpParserLocal::s_fileHeader = file;
    BmpParserLocal::s_infoHeader = info;
}

// With 4 bits and clrUsed 0 this gives 16, with 8 bits and clrUsed 20 it gives 20, and with 24
// bits 0 whatever clrUsed says. A clrUsed taken from a file comes back without an upper limit, so
// a caller has to hold it against the bytes it really has.
uint32_t bmpColorTableEntries(uint16_t bitCount, uint32_t clrUsed) {
    if (bitCount >= 16) return 0;
    if (clrUsed != 0) return clrUsed;
    return uint32_t(1) << bitCount;
}

// ----------------------------------------------------------------- parser

ParserBmp::ParserBmp() {
    m_swap = 0;
    // step reads both headers through these records, so they must exist before the first parse.
    registerBitmapRecords();
}

// Calls step from offset 0 for as long as it finds a pair of headers. After an ordinary bitmap's
// headers the next try lands on pixel data, which normally lacks the magic, so step fails and the
// rest becomes one unnamed block. A file that is no bitmap ends up entirely in that block.
SmartObject<Object> ParserBmp::parse(const String& fileName) {
    SmartObject<ObjectBmp> bmp = makeObject<ObjectBmp>();
    bmp->init(fileName, m_pBytes);
    m_pos = 0;
    while (m_pos < m_size && step(bmp)) {
    }
    if (m_pos < m_size) addBinaryBlock(bmp, String(), static_cast<int>(m_size - m_pos));
    return SmartObject<Object>(bmp.get());
}

// Both headers must lie whole in the bytes; the colour table is shown as
// far as it goes.
bool ParserBmp::step(ObjectBmp* bmp) {
    // The length test comes first, so the magic is never read past the end. The subtraction cannot
    // wrap, because parse calls step only while m_pos is below m_size.
    if (m_size - m_pos < BmpParserLocal::kFileHeaderSize + BmpParserLocal::kInfoHeaderSize || wordAt(m_pos) != BmpParserLocal::kMagic) return false;
    bmp->addObject(readGroup(String("File Header"), BmpParserLocal::s_fileHeader));
    // The start is kept because reading the group moves m_pos on; 14 and 32 below are the offsets
    // of biBitCount and biClrUsed from here.
    uint32_t info = m_pos;
    SmartObject<ObjectVector> infoNode = readGroup(String("File Header"), BmpParserLocal::s_infoHeader);
    bmp->addObject(infoNode);
    uint32_t entries = bmpColorTableEntries(wordAt(info + 14), dwordAt(info + 32));
    if (entries) {
        // Multiplied in 64 bits: 0x40000000 entries would give 0 in 32 bits. The cap is there
        // because the block length is an int.
        uint64_t bytes = uint64_t(entries) * 4;
        addBinaryBlock(infoNode, String("ColorTable"), bytes > INT32_MAX ? INT32_MAX : static_cast<int>(bytes));
    }
    return true;
}

// ---------------------------------------------------------------- picture

namespace BmpParserLocal {
namespace {

const char kBadBitmap[] = "Unsupported bitmap format";

struct BmpInfo {
    uint32_t pixelOffset, headerSize, compression, clrUsed;
    int32_t width, height;
    uint16_t bitCount;
    bool topDown;
    // The height is widened before it is negated, so no negative value can overflow: -480 gives
    // 480 rows.
    uint32_t rows() const { return uint32_t(topDown ? -int64_t(height) : height); }
};

// The reads follow the order of the fields in the file, so none can be moved or dropped. On return
// the width is positive and the height is neither 0 nor INT32_MIN, which the size arithmetic of
// the decoder relies on.
BmpInfo readBmpInfo(ByteReader& r) {
    BmpInfo info;
    if (r.u16() != kMagic) throw new IllegalArgumentException(String("Not a bitmap file"));
    // The file size and the two reserved words are passed over.
    r.u32();
    r.u32();
    info.pixelOffset = r.u32();
    info.headerSize = r.u32();
    // Longer headers are let through, since they begin with the same 40 bytes; the shorter old
    // form has other field sizes and is refused.
    if (info.headerSize < kInfoHeaderSize) throw new IllegalArgumentException(String(kBadBitmap));
    info.width = int32_t(r.u32());
    info.height = int32_t(r.u32());
    r.u16();
    info.bitCount = r.u16();
    info.compression = r.u32();
    // Passes over the image size and the two resolutions.
    r.skip(12);
    info.clrUsed = r.u32();
    info.topDown = info.height < 0;
    if (info.width <= 0 || info.height == 0 || info.height == INT32_MIN)
        throw new IllegalArgumentException(String("Picture size out of range"));
    return info;
}

// Decodes RLE8 or RLE4 into one index per byte, bottom row first as stored.
// Runs that leave the picture are cut; a short stream leaves index 0.
std::vector<uint8_t> expandRle(ByteReader& r, const BmpInfo& info, uint32_t rows) {
    size_t width = size_t(info.width);
    std::vector<uint8_t> out(width * rows, 0);
    bool four = info.compression == 2;
    size_t x = 0, y = 0;
    // x moves on even beyond the right edge, so an overlong run is dropped and does not wrap into
    // the next row. Only the escape codes below change y.
    auto put = [&](uint8_t v) {
        if (x < width && y < rows) out[y * width + x] = v;
        ++x;
    };
    uint8_t count, value;
    while (y < rows && r.readU8(&count) && r.readU8(&value)) {
        if (count) {
            // A 4-bit run alternates between the two halves of the byte, high half first: count 5
            // with value 0x3A gives 3, 10, 3, 10, 3.
            for (unsigned i = 0; i < count; ++i) put(four ? uint8_t((i & 1) ? value & 15 : value >> 4) : value);
        } else if (value == 0) {
            x = 0, ++y;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            // A jump to the right and on by dy rows; the pixels jumped over keep index 0.
            uint8_t dx = 0, dy = 0;
            if (!r.readU8(&dx) || !r.readU8(&dy)) break;
            x += dx, y += dy;
        } else {
            // Here value counts literal pixels. The reader stays at the first literal byte during
            // the loop, which picks bytes by index, and moves on only in the skip afterwards.
            size_t bytes = four ? (value + 1) / 2 : value;
            for (unsigned i = 0; i < value; ++i) {
                uint8_t b = 0;
                if (!r.has(1)) break;
                if (four) {
                    size_t at = r.offset() + i / 2;
                    b = at < r.length() ? r.data()[at] : 0;
                    b = (i & 1) ? b & 15 : b >> 4;
                } else {
                    b = r.data()[r.offset() + i < r.length() ? r.offset() + i : r.offset()];
                }
                put(b);
            }
            // Literals are padded to an even number of bytes: five 4-bit pixels take 3 bytes, so 4
            // are skipped.
            if (!r.skip(bytes + (bytes & 1))) break;
        }
    }
    return out;
}

}  // namespace
}  // namespace BmpParserLocal

SmartObject<Picture> decodeBmpPicture(const uint8_t* data, size_t size) {
    ByteReader r(data, size);
    BmpParserLocal::BmpInfo info = BmpParserLocal::readBmpInfo(r);
    uint32_t rows = info.rows();
    bool rle = info.compression == 1 || info.compression == 2;
    bool supported = (info.compression == 0 && (info.bitCount == 1 || info.bitCount == 4 || info.bitCount == 8 ||
                                                 info.bitCount == 24 || info.bitCount == 32)) ||
                     (info.compression == 1 && info.bitCount == 8) || (info.compression == 2 && info.bitCount == 4);
    if (!supported) throw new IllegalArgumentException(String(BmpParserLocal::kBadBitmap));
    SmartObject<MemoryImage> image = makeObject<MemoryImage>();
    image->setDimensions(info.width, int(rows));
    // Among the supported formats this is non-zero exactly for 1, 4 and 8 bits, so below it also
    // tells indexed rows from direct colour.
    uint32_t entries = bmpColorTableEntries(info.bitCount, info.clrUsed);
    SmartObject<ColorModel> model;
    if (entries) {
        // Counted from the header's own size, so the table is also found behind a header longer
        // than 40 bytes.
        r.seek(BmpParserLocal::kFileHeaderSize + info.headerSize);
        uint64_t available = r.remaining() / 4;
        SmartObject<ColorTable> table = makeObject<ColorTable>();
        table->setBGRAFormat();
        // Limited to the whole entries left in the file: 100 bytes hold 25, even if the header
        // promises 256.
        table->set(r.data() + r.offset(), int(entries < available ? entries : available));
        // expandRle delivers one byte per index, so a 4-bit run-length picture needs an 8-bit
        // model too.
        SmartObject<IndexColorModel> index = makeObject<IndexColorModel>(rle ? 8 : info.bitCount);
        index->setColorTable(table);
        model = index.get();
    } else {
        model = makeObject<ColorModel>(32).get();
    }
    image->setColorModel(model);
    // When the pixel offset cannot be reached, the picture comes back with no pixels stored.
    if (!r.seek(info.pixelOffset)) return image->getImage();
    if (rle) {
        std::vector<uint8_t> indices = BmpParserLocal::expandRle(r, info, rows);
        for (uint32_t y = 0; y < rows; ++y)
            image->setPixels(0, int(rows - 1 - y), info.width, 1, model, indices.data(), int(y * info.width),
                             info.width);
        return image->getImage();
    }
    // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, which take 16
    // bytes. The product can exceed 32 bits for a large width.
    uint64_t stride = ((uint64_t(info.width) * info.bitCount + 31) / 32) * 4;
    std::vector<uint8_t> rgba;
    for (uint32_t y = 0; y < rows; ++y) {
        uint64_t at = uint64_t(info.pixelOffset) + stride * y;
        // A truncated file ends the loop at the first row not wholly present; the rows already
        // stored are kept.
        if (!ByteReader::contains(size, at, stride)) break;
        const uint8_t* row = data + at;
        int target = info.topDown ? int(y) : int(rows - 1 - y);
        if (entries) {
            image->setPixels(0, target, info.width, 1, model, row, 0, int(stride));
            continue;
        }
        size_t step = info.bitCount / 8;
        rgba.resize(size_t(info.width) * 4);
        for (int32_t x = 0; x < info.width; ++x) {
            const uint8_t* p = row + size_t(x) * step;
            uint8_t* o = &rgba[size_t(x) * 4];
            // The file stores blue, green, red. The fourth byte of a 32-bit pixel is ignored and
            // each pixel is made opaque.
            o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = 255;
        }
        image->setPixels(0, target, info.width, 1, model, rgba.data(), 0, info.width * 4);
    }
    return image->getImage();
}

// ----------------------------------------------------------------- export

void saveBitmapAsBmp(const uint8_t* dib, size_t size, const String& path) {
    ByteReader r(dib, size);
    uint32_t headerSize = r.u32();
    r.seek(14);
    uint16_t bitCount = r.u16();
    uint32_t compression = r.u32();
    r.seek(32);
    uint32_t clrUsed = r.u32();
    uint64_t masks = compression == 3 ? 12 : 0;
    // The pixels follow the file header, info header, colour table and any masks: an 8-bit bitmap
    // with a 40-byte header and clrUsed 0 gives 14 + 40 + 1024 = 1078.
    uint64_t offset = BmpParserLocal::kFileHeaderSize + uint64_t(headerSize) + 4 * uint64_t(bmpColorTableEntries(bitCount, clrUsed)) +
                      masks;
    uint8_t header[BmpParserLocal::kFileHeaderSize] = {'B', 'M'};
    uint64_t total = size + BmpParserLocal::kFileHeaderSize;
    // Written byte by byte, lowest first, so the result does not depend on the machine's byte
    // order. Bytes 6 to 9, the reserved words, stay zero from the initialiser.
    for (int i = 0; i < 4; ++i) header[2 + i] = uint8_t(total >> (8 * i));
    for (int i = 0; i < 4; ++i) header[10 + i] = uint8_t(offset >> (8 * i));
    SmartObject<FileOutputStream> out = makeObject<FileOutputStream>(path, false);
    out->write(header, 0, int(BmpParserLocal::kFileHeaderSize));
    out->write(dib, 0, int(size));
    out->flush();
    out->close();
}

void registerBmpParser() {
    ObjectBmp::registerClass();
    ParserBmp::registerClass();
    ParserBmp::s_class.setElementsPerBlock(4);
}
