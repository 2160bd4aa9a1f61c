/*
 * Walks the blocks of a GIF file once, front to back, for two purposes. ParserGif fills an
 * ObjectGif with pointers into the file's bytes, where a later image replaces an earlier one, so
 * the last image remains; ViewerGif builds a tree of named records over the same blocks and puts
 * what it could not read in a final binary block. Both keep their place in m_pos, use fits to test
 * what is left, and stop at a block or extension label they do not know. The record layouts are
 * built once in s_records, and buildGifProperties uses them to show a parsed ObjectGif.
 */
#include "images/GifParser.h"

#include <initializer_list>
#include <utility>

#include "images/ImageRecords.h"
#include "io/ByteArray.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"

LARK_IMPLEMENT_DATA_OBJECT(ObjectGif, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserGif, ParserByteArray)
LARK_IMPLEMENT_CLASS(ViewerGif, ParserByteArray)

using image_records::newRecord;

void ObjectGif::getFields(ObjectFields* table) {
    FieldTable<ObjectGif>(table)
        .addPointer("m_colorTable", "byte", 1, &ObjectGif::m_colorTable)
        .addPointer("m_imageColorTable", "byte", 1, &ObjectGif::m_imageColorTable)
        .addByte("m_lzwCodeSize", &ObjectGif::m_lzwCodeSize)
        .addInteger("m_imageSize", &ObjectGif::m_imageSize)
        .addPointer("m_imageStart", "byte", 1, &ObjectGif::m_imageStart);
}

namespace GifParserLocal {
namespace {

struct GifRecords {
    SmartObject<ObjectFields> fileHeader, extension, application, comment, graphicControl, plainText, image,
        trailer, gifFile;
};
GifRecords* s_records = nullptr;  // built once, kept to the end of the process

// The block sizes include the introducer and, for extensions, the label. An application block is 3
// leading bytes, 8 of id and 3 of author, 14 in all; the file header is counted from after the 6
// bytes of signature and version.
const uint32_t kFileHeaderSize = 7, kImageSize = 10, kPlainTextSize = 15, kCommentSize = 2,
               kApplicationSize = 14, kGraphicControlSize = 8;

// A flags byte cut into bit fields from bit 0 up.
void addFlags(ObjectFields* r, const char* name, int32_t offset,
              std::initializer_list<std::pair<const char*, int>> bits) {
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("byte"));
    // The order of the list decides the bit positions: in the file header 3, 1, 3 and 1 bits fill
    // the byte, so flags 0xF7 read as table bits 7, unsorted, resolution 7, table present.
    for (const auto& [field, count] : bits) flags->addBitfield(String(field), count);
    r->addField(String(name), flags, offset);
}

void addBytes(ObjectFields* r, std::initializer_list<std::pair<const char*, int32_t>> fields) {
    for (const auto& [name, offset] : fields) r->addByte(String(name), offset);
}

void addWords(ObjectFields* r, std::initializer_list<std::pair<const char*, int32_t>> fields) {
    for (const auto& [name, offset] : fields) r->addWord(String(name), offset);
}

SmartObject<ObjectFields> fileHeaderRecord() {
    SmartObject<ObjectFields> r = newRecord("Gif", "FileHeader", 7);
    addWords(r, {{"width", 0}, {"height", 2}});
    addFlags(r, "flags", 4,
             {{"global_color_table_bits", 3}, {"global_color_table_sorted", 1}, {"color_resolution", 3},
              {"has_global_color_table", 1}});
    addBytes(r, {{"background_color_index", 5}, {"pixel_aspect_ratio", 6}});
    return r;
}

SmartObject<ObjectFields> applicationRecord() {
    SmartObject<ObjectFields> r = newRecord("Gif", "Application", 14);
    addBytes(r, {{"signature", 0}, {"label", 1}, {"size", 2}});
    r->addArray(String("app_id"), String("byte"), 8, 3);
    r->addArray(String("app_author"), String("byte"), 3, 11);
    return r;
}

SmartObject<ObjectFields> graphicControlRecord() {
    SmartObject<ObjectFields> r = newRecord("Gif", "GraphicControl", 8);
    addBytes(r, {{"signature", 0}, {"label", 1}, {"size", 2}});
    addFlags(r, "flags", 3, {{"has_transparency", 1}, {"need_user_input", 1}, {"disposal_method", 3}});
    r->addWord(String("delay_time"), 4);
    addBytes(r, {{"transparency_index", 6}, {"block_terminator", 7}});
    return r;
}

SmartObject<ObjectFields> plainTextRecord() {
    SmartObject<ObjectFields> r = newRecord("Gif", "PlainText", 15);
    addBytes(r, {{"signature", 0}, {"label", 1}, {"size", 2}});
    addWords(r, {{"grid_left", 3}, {"grid_top", 5}, {"grid_width", 7}, {"grid_height", 9}});
    addBytes(r, {{"cell_width", 11}, {"cell_height", 12}, {"foreground_color", 13}, {"background_color", 14}});
    return r;
}

SmartObject<ObjectFields> imageRecord() {
    SmartObject<ObjectFields> r = newRecord("Gif", "Image", 10);
    r->addByte(String("signature"), 0);
    addWords(r, {{"left", 1}, {"top", 3}, {"width", 5}, {"height", 7}});
    addFlags(r, "flags", 9,
             {{"local_color_table_bits", 3}, {"unused", 2}, {"local_color_table_sorted", 1}, {"interlaced", 1},
              {"has_local_color_table", 1}});
    return r;
}

SmartObject<ObjectFields> gifFileRecord(ObjectFields* header) {
    // The record has no fixed size, hence -1 and the flag below; its three fields cover the first
    // 13 bytes of the file.
    SmartObject<ObjectFields> r = newRecord("Gif", "GifFile", -1);
    r->m_flags |= ObjectFields::kVariableSize;
    r->addArray(String("signature"), String("char"), 3, 0);
    r->addArray(String("version"), String("char"), 3, 3);
    r->addRecord(String("header"), header, 6);
    return r;
}

SmartObject<ObjectFields> signatureAndLabel(const char* name) {
    SmartObject<ObjectFields> r = newRecord("Gif", name, 2);
    addBytes(r, {{"signature", 0}, {"label", 1}});
    return r;
}

}  // namespace
}  // namespace GifParserLocal

void registerGifRecords() {
    // Later calls return here. The pointer is set at the very end, so it never shows a half-built
    // set.
    if (GifParserLocal::s_records) return;
    GifParserLocal::GifRecords* k = new GifParserLocal::GifRecords;
    k->fileHeader = GifParserLocal::fileHeaderRecord();
    k->fileHeader->registerTypeRecord();
    k->extension = GifParserLocal::signatureAndLabel("Extension");
    k->extension->registerTypeRecord();
    k->application = GifParserLocal::applicationRecord();
    k->application->registerTypeRecord();
    k->comment = GifParserLocal::signatureAndLabel("Comment");
    k->comment->registerTypeRecord();
    k->graphicControl = GifParserLocal::graphicControlRecord();
    k->graphicControl->registerTypeRecord();
    k->plainText = GifParserLocal::plainTextRecord();
    k->plainText->registerTypeRecord();
    k->image = GifParserLocal::imageRecord();
    k->image->registerTypeRecord();
    k->trailer = newRecord("Gif", "Trailer", 1);
    k->trailer->addByte(String("signature"), 0);
    k->trailer->registerTypeRecord();
    k->gifFile = GifParserLocal::gifFileRecord(k->fileHeader);
    k->gifFile->registerTypeRecord();
    GifParserLocal::s_records = k;
}

// Builds the records on first use, then compares the wanted name with each; an unknown name gives
// null.
ObjectFields* gifRecord(const char* name) {
    registerGifRecords();
    String wanted(name);
    for (ObjectFields* r : {GifParserLocal::s_records->fileHeader.get(), GifParserLocal::s_records->extension.get(), GifParserLocal::s_records->application.get(),
                            GifParserLocal::s_records->comment.get(), GifParserLocal::s_records->graphicControl.get(), GifParserLocal::s_records->plainText.get(),
                            GifParserLocal::s_records->image.get(), GifParserLocal::s_records->trailer.get(), GifParserLocal::s_records->gifFile.get()})
        if (r->m_name.equals(wanted)) return r;
    return nullptr;
}

// ------------------------------------------------------------ walk steps

namespace GifParserLocal {
namespace {

// The first test keeps the unsigned subtraction from wrapping, and comparing with the bytes left
// avoids adding a large count to the position. At position 95 of 100, a count of 5 fits and 6 does
// not.
bool fits(const ParserByteArray& p, uint64_t count) { return p.m_pos <= p.m_size && count <= p.m_size - p.m_pos; }

// Passes over sub-blocks and their terminator; false when the data end
// first (the position is then the end).
bool skipSubBlocks(ParserByteArray& p) {
    // The bytes 03 a b c 00 take two passes: 3 data bytes are skipped, then the zero count returns
    // true with the position just after it.
    while (fits(p, 1)) {
        uint8_t count = p.readByte();
        if (count == 0) return true;
        // A count that promises more than is left ends the loop, and the position goes to the end,
        // so the caller's walk stops there.
        if (!fits(p, count)) break;
        p.advance(count);
    }
    p.m_pos = p.m_size;
    return false;
}

// The size of a fixed extension record, or 0 for a label that ends the walk.
uint32_t extensionSize(uint8_t label) {
    switch (label) {
        case gif::kPlainText: return kPlainTextSize;
        case gif::kComment: return kCommentSize;
        case gif::kApplication: return kApplicationSize;
        case gif::kGraphicControl: return kGraphicControlSize;
        // Zero can mark an unknown label because every known record has at least 2 bytes.
        default: return 0;
    }
}

// Bytes of a plain text extension beyond the 12 its record shows.
uint32_t plainTextRest(const ParserByteArray& p, uint32_t start) {
    // The caller has checked that the 15 record bytes are present, so the size byte can be read. A
    // size of 15 leaves 3 bytes; 12 or less leaves none.
    uint8_t size = p.byteAt(start + 2);
    return size > 12 ? size - 12u : 0;
}

}  // namespace
}  // namespace GifParserLocal

// ---------------------------------------------------------------- ParserGif

ParserGif::ParserGif() {
    m_swap = 0;
    registerGifRecords();
}

SmartObject<Object> ParserGif::parse(const String& fileName) {
    SmartObject<ObjectGif> gif = makeObject<ObjectGif>();
    m_pResult = gif;
    gif->init(fileName, m_pBytes);
    m_pos = 0;
    if (!GifParserLocal::fits(*this, 3) || !readFixedString(3).equals(String("GIF"))) {
        // A file without the signature gives null, and the rejected object is not kept as the
        // result either.
        m_pResult = SmartObject<ObjectGif>();
        return SmartObject<Object>();
    }
    // Version and header are checked together, 10 bytes. From here on a short file still returns
    // the object, holding what was found so far.
    if (!GifParserLocal::fits(*this, 3 + GifParserLocal::kFileHeaderSize)) return SmartObject<Object>(gif.get());
    advance(3);
    gif->m_fileHeader = m_pBase + m_pos;
    advance(GifParserLocal::kFileHeaderSize);
    if (gif::hasGlobalTable(gif->m_fileHeader)) {
        uint32_t bytes = gif::colorTableBytes(gif::globalTableBits(gif->m_fileHeader));
        // A cut table is not recorded and ends the parse, so m_colorTable is set only when all its
        // bytes are there.
        if (!GifParserLocal::fits(*this, bytes)) return SmartObject<Object>(gif.get());
        gif->m_colorTable = m_pBase + m_pos;
        advance(bytes);
    }
    // Each step that returns true has moved at least one byte forward, so the loop ends.
    while (m_pos < m_size && step(gif)) {
    }
    return SmartObject<Object>(gif.get());
}

bool ParserGif::step(ObjectGif* gif) {
    uint8_t block = byteAt(m_pos);
    // The trailer does not stop the walk; blocks after it are read as well, until the end or an
    // unknown byte.
    if (block == gif::kTrailer) {
        advance(1);
        return true;
    }
    if (block == gif::kImage) return readImage(gif);
    if (block != gif::kExtension || !GifParserLocal::fits(*this, 2)) return false;
    uint32_t size = GifParserLocal::extensionSize(byteAt(m_pos + 1));
    if (size == 0 || !GifParserLocal::fits(*this, size)) return false;
    // Taken before advance, while m_pos still points at the start of the record.
    uint32_t rest = size == GifParserLocal::kPlainTextSize ? GifParserLocal::plainTextRest(*this, m_pos) : 0;
    advance(size);
    // This record already contains its terminator as byte 7, so there are no sub-blocks to skip.
    if (size == GifParserLocal::kGraphicControlSize) return true;
    if (!GifParserLocal::fits(*this, rest)) return false;
    advance(rest);
    return GifParserLocal::skipSubBlocks(*this);
}

// An image cut short in its data keeps what is there. One cut before the
// end of its local colour table is not recorded, so the descriptor never
// promises a table that is not in the bytes.
bool ParserGif::readImage(ObjectGif* gif) {
    if (!GifParserLocal::fits(*this, GifParserLocal::kImageSize)) return false;
    const uint8_t* descriptor = m_pBase + m_pos;
    uint32_t tableBytes = gif::hasLocalTable(descriptor) ? gif::colorTableBytes(gif::localTableBits(descriptor)) : 0;
    // Descriptor and table are checked in one go, before any field changes; a failure leaves the
    // previous image in place.
    if (!GifParserLocal::fits(*this, GifParserLocal::kImageSize + uint64_t(tableBytes))) return false;
    gif->m_imageDescriptor = descriptor;
    advance(GifParserLocal::kImageSize);
    if (tableBytes) {
        // Written only for images with a local table, so the descriptor's flag, not this pointer,
        // says whether one applies.
        gif->m_imageColorTable = m_pBase + m_pos;
        advance(tableBytes);
    }
    // Reset first, so an image that ends before its code size byte does not keep the data of the
    // one before it.
    gif->m_lzwCodeSize = 0;
    gif->m_imageStart = nullptr;
    gif->m_imageSize = 0;
    if (!GifParserLocal::fits(*this, 1)) return false;
    gif->m_lzwCodeSize = readByte();
    uint32_t start = m_pos;
    gif->m_imageStart = m_pBase + start;
    bool whole = GifParserLocal::skipSubBlocks(*this);
    // The size includes the count bytes and the terminator: 03 a b c 00 gives 5. For cut data it
    // reaches to the end of the file.
    gif->m_imageSize = int32_t(m_pos - start);
    return whole;
}

// ---------------------------------------------------------------- ViewerGif

ViewerGif::ViewerGif() {
    m_swap = 0;
    // The steps below use s_records without testing it, so it must exist before parse.
    registerGifRecords();
}

SmartObject<Object> ViewerGif::parse(const String& fileName) {
    m_pos = 0;
    if (!GifParserLocal::fits(*this, 3) || !readFixedString(3).equals(String("GIF"))) return SmartObject<Object>();
    SmartObject<ObjectByteArray> root = makeObject<ObjectByteArray>();
    m_pResult = root;
    root->init(fileName, m_pBytes);
    bool whole = GifParserLocal::fits(*this, 3 + GifParserLocal::kFileHeaderSize);
    if (whole) {
        SmartObject<ObjectVector> header = makeObject<ObjectVector>(String("File Header"));
        root->addObject(header);
        readFixedStringProperty(header, String("Version"), 3);
        // Kept before readRecord moves the position; the flags are needed afterwards for the
        // colour table.
        const uint8_t* descriptor = m_pBase + m_pos;
        readRecord(header, GifParserLocal::s_records->fileHeader);
        if (gif::hasGlobalTable(descriptor)) whole = addColorTable(header, gif::globalTableBits(descriptor));
    }
    while (whole && m_pos < m_size && step(root)) {
    }
    // Whatever the walk did not take, including a cut header or table, is shown as one binary
    // block.
    if (m_pos < m_size) addBinaryBlock(root, String(), int(m_size - m_pos));
    return SmartObject<Object>(root.get());
}

bool ViewerGif::step(ObjectByteArray* root) {
    uint8_t block = byteAt(m_pos);
    if (block == gif::kTrailer) {
        readRecord(root, GifParserLocal::s_records->trailer);
        return true;
    }
    if (block == gif::kImage) return showImage(root);
    if (block == gif::kExtension) return showExtension(root);
    return false;
}

bool ViewerGif::showExtension(ObjectByteArray* root) {
    if (!GifParserLocal::fits(*this, 2)) return false;
    uint8_t label = byteAt(m_pos + 1);
    uint32_t size = GifParserLocal::extensionSize(label);
    if (size == 0 || !GifParserLocal::fits(*this, size)) return false;
    if (label == gif::kGraphicControl) {
        readRecord(root, GifParserLocal::s_records->graphicControl);
        return true;
    }
    uint32_t rest = label == gif::kPlainText ? GifParserLocal::plainTextRest(*this, m_pos) : 0;
    // Application is what remains: extensionSize has refused unknown labels, and graphic control
    // has returned.
    ObjectFields* record = label == gif::kPlainText ? GifParserLocal::s_records->plainText.get()
                           : label == gif::kComment ? GifParserLocal::s_records->comment.get()
                                                    : GifParserLocal::s_records->application.get();
    SmartObject<ObjectVector> group = readGroup(record);
    root->addObject(group);
    if (rest) addBinaryBlock(group, String("Rest"), int(rest));
    addSubBlocks(group);
    // True even when the sub-blocks were cut; the position is then at the end, and the loop in
    // parse stops by itself.
    return true;
}

bool ViewerGif::showImage(ObjectByteArray* root) {
    if (!GifParserLocal::fits(*this, GifParserLocal::kImageSize)) return false;
    const uint8_t* descriptor = m_pBase + m_pos;
    SmartObject<ObjectVector> group = readGroup(GifParserLocal::s_records->image);
    // Added before the checks below, so a descriptor whose colour table is cut still appears,
    // while ParserGif::readImage does not record it.
    root->addObject(group);
    if (gif::hasLocalTable(descriptor) && !addColorTable(root, gif::localTableBits(descriptor))) return false;
    if (!GifParserLocal::fits(*this, 1)) return false;
    readByteProperty(group, String("LZW Code Length"));
    addSubBlocks(group);
    return true;
}

// False, with nothing added, when the table runs past the end.
bool ViewerGif::addColorTable(ObjectVector* group, int bits) {
    uint32_t bytes = gif::colorTableBytes(bits);
    if (!GifParserLocal::fits(*this, bytes)) return false;
    SmartObject<ObjectVector> table = makeObject<ObjectVector>(String("Color Table"));
    // The bits field is one less than the real width: 7 gives 256 entries, 0 gives 2.
    table->addIntegerProp(String("Entries"), int32_t(1) << (bits + 1));
    addBinaryBlock(table, String(), int(bytes));
    group->addObject(table);
    return true;
}

// One "SubBlock" node per non-empty sub-block; a cut block shows what is
// there and leaves the position at the end.
void ViewerGif::addSubBlocks(ObjectVector* group) {
    while (GifParserLocal::fits(*this, 1)) {
        uint8_t count = readByte();
        if (count == 0) return;
        addBinaryBlock(group, String("SubBlock"), count);
    }
}

namespace GifParserLocal {
namespace {

// A record of the file, read within the file's bytes (none without them).
// A record the file lacks (a file without an image) keeps its name and
// lists no fields.
SmartObject<ObjectProperties> gifRecordOver(ObjectGif* gif, const char* name, const uint8_t* data) {
    // Without data there is no record type to take a name from, hence the name set by hand.
    SmartObject<ObjectProperties> record = makeObject<ObjectProperties>(data ? gifRecord(name) : nullptr, data);
    record->m_name = String(name);
    IByteArray* bytes = gif->m_pByteArray;
    record->setBounds(bytes ? bytes->getData() : nullptr, bytes ? bytes->getLength() : 0);
    return record;
}

}  // namespace
}  // namespace GifParserLocal

SmartObject<VectorObject> buildGifProperties(ObjectGif* gif) {
    SmartObject<VectorObject> properties = makeObject<VectorObject>();
    if (!gif) return properties;
    properties->add(GifParserLocal::gifRecordOver(gif, "FileHeader", gif->m_fileHeader));
    properties->add(GifParserLocal::gifRecordOver(gif, "Image", gif->m_imageDescriptor));
    // These two values lie outside both records: the code size byte follows the descriptor and any
    // local table, and the image size was counted by readImage.
    properties->add(makeObject<ObjectPropInt>(String("m_lzwCodeSize"), gif->m_lzwCodeSize));
    properties->add(makeObject<ObjectPropInt>(String("m_imageSize"), gif->m_imageSize));
    return properties;
}

void registerGifParser() {
    ObjectGif::registerDataObject();
    ParserGif::registerClass();
    ViewerGif::registerClass();
    ParserGif::s_class.setElementsPerBlock(4);
    ViewerGif::s_class.setElementsPerBlock(4);
}
