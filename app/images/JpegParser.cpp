/*
 * Breaks the bytes of a JPEG file into a tree of labelled nodes and notes where the MCUs of its
 * scans begin. parse calls readSegment until it returns false; each call handles one marker, and
 * the reader it picks both shows the segment's fields and stores tables, frame and scan values in
 * the ObjectJpeg. Order matters, as a scan is decoded with the frame, Huffman tables and restart
 * interval read before it. That decoding serves to find byte offsets, from which the nodes at the
 * end make rows and tiles when asked for children.
 */
#include "images/JpegParser.h"

#include <string>

#include "images/ImageRecords.h"
#include "io/ByteReader.h"
#include "larkwin/Images.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

// The two node classes have constructors that take an owner, so their factory expressions pass
// null. Their methods read the tile list through m_pOwner, so an instance made that way needs an
// owner before its children are asked for.
LARK_IMPLEMENT_CLASS(ObjectJpeg, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserJpeg, ParserByteArray)
LARK_IMPLEMENT_CLASS(JpegTile, ObjectBinaryVector)
LARK_IMPLEMENT_CLASS_WITH(JpegDataNode, "ObjectCollection", new (storage) JpegDataNode(nullptr))
LARK_IMPLEMENT_CLASS_WITH(JpegTileRow, "ObjectCollection", new (storage) JpegTileRow(nullptr, 0))

using image_records::attachEnum;
using image_records::newRecord;

// ---------------------------------------------------------------- records

namespace JpegParserLocal {
namespace {

// Field descriptions shared by all parsers. frame, scan and restartInterval begin with the
// segment's size word themselves; the readers of other segments append section first to step over
// it.
struct JpegRecords {
    SmartObject<ObjectFields> jfif, section, adobe, frame, component, scan, scanComponent, scanProgressive,
        quantTable, huffmanTable, restartInterval, jpegFile;
};
JpegRecords* s_records = nullptr;  // built once, kept to the end of the process

const char kNs[] = "Jpeg";

// The names of the marker codes, in the order the enumeration adds them:
// the SOF family, DHT, DAC, RST0-7, SOI ... EXP, APP0-15, JPG0-13, COM.
void declareMarkerEnum(ObjectFields* record) {
    // The enumeration belongs to the namespace, not to one record, so a second call leaves the
    // existing one alone.
    if (record->m_ns->getEnum(String("Marker"))) return;
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String("Marker");
    auto add = [&](const std::string& name, int code) { e->addValue(String(name.c_str()), code); };
    // Index i stands for code 0xC0 + i. The null entries at 4 and 12 are 0xC4 and 0xCC, which are
    // no frame headers and are added below as DHT and DAC.
    const char* sof[] = {"SOF0", "SOF1", "SOF2", "SOF3", nullptr, "SOF5", "SOF6", "SOF7",
                         "JPG",  "SOF9", "SOF10", "SOF11", nullptr, "SOF13", "SOF14", "SOF15"};
    for (int i = 0; i < 16; ++i)
        if (sof[i]) add(sof[i], 0xC0 + i);
    add("DHT", 0xC4);
    add("DAC", 0xCC);
    for (int i = 0; i < 8; ++i) add("RST" + std::to_string(i), 0xD0 + i);
    const char* d8[] = {"SOI", "EOI", "SOS", "DQT", "DNL", "DRI", "DHP", "EXP"};
    for (int i = 0; i < 8; ++i) add(d8[i], 0xD8 + i);
    for (int i = 0; i < 16; ++i) add("APP" + std::to_string(i), 0xE0 + i);
    for (int i = 0; i < 14; ++i) add("JPG" + std::to_string(i), 0xF0 + i);
    add("COM", 0xFE);
    record->m_ns->addEnum(e);
}

// The enumeration must already be in the namespace. sectionRecord puts it there, so that record
// has to be built before one that calls this.
void attachMarker(ObjectFields* record) { record->setEnum(String(), record->m_ns->getEnum(String("Marker"))); }

// A byte cut into two nibbles, the low one named first.
void addNibbles(ObjectFields* record, const char* name, const char* low, const char* high, int32_t offset) {
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("byte"));
    flags->addBitfield(String(low), 4);
    flags->addBitfield(String(high), 4);
    record->addField(String(name), flags, offset);
}

SmartObject<ObjectFields> jfifRecord() {
    // The number passed with the name is the record's length in bytes, here 9 because the last
    // field is one byte at offset 8. Offsets are packed as in the file, without alignment.
    // appendRecord moves the position by that length, so adding a field means changing both.
    SmartObject<ObjectFields> r = newRecord(kNs, "JFIF", 9);
    r->addByte(String("major_version"), 0);
    r->addByte(String("minor_version"), 1);
    r->addByte(String("density_unit"), 2);
    r->addWord(String("X_density"), 3);
    r->addWord(String("Y_density"), 5);
    r->addByte(String("thumbnail_width"), 7);
    r->addByte(String("thumbnail_height"), 8);
    return r;
}

SmartObject<ObjectFields> sectionRecord() {
    SmartObject<ObjectFields> r = newRecord(kNs, "Section", 2);
    r->addWord(String("size"), 0);
    // The first record built with marker codes in mind declares them here; jpegFileRecord later
    // looks the enumeration up.
    declareMarkerEnum(r);
    return r;
}

SmartObject<ObjectFields> adobeRecord() {
    // Starts one byte into the version. The APP14 identifier has no terminator of its own, so the
    // zero at which readCStringBounded stops is the high byte of the two-byte version number, and
    // the low byte is the first one left.
    SmartObject<ObjectFields> r = newRecord(kNs, "Adobe", 6);
    addNibbles(r, "version", "minor_version", "major_version", 0);
    r->addWord(String("flags0"), 1);
    r->addWord(String("flags1"), 3);
    r->addByte(String("trans"), 5);
    return r;
}

SmartObject<ObjectFields> frameRecord() {
    // Covers the fixed part of the header: 2 bytes of size, 1 of precision, 2 each of height and
    // width, 1 of component count. The 3-byte component records follow it in the file.
    SmartObject<ObjectFields> r = newRecord(kNs, "Frame", 8);
    r->addWord(String("size"), 0);
    r->addByte(String("precision"), 2);
    r->addWord(String("height"), 3);
    r->addWord(String("width"), 5);
    r->addByte(String("components"), 7);
    return r;
}

SmartObject<ObjectFields> componentRecord() {
    SmartObject<ObjectFields> r = newRecord(kNs, "Component", 3);
    r->addByte(String("id"), 0);
    addNibbles(r, "sampling", "vert_sampling", "horz_sampling", 1);
    r->addByte(String("quant_table_id"), 2);
    return r;
}

SmartObject<ObjectFields> scanRecord() {
    SmartObject<ObjectFields> r = newRecord(kNs, "Scan", 3);
    r->addWord(String("size"), 0);
    r->addByte(String("components"), 2);
    return r;
}

SmartObject<ObjectFields> scanComponentRecord() {
    SmartObject<ObjectFields> r = newRecord(kNs, "ScanComponent", 2);
    r->addByte(String("id"), 0);
    // The AC table id is the low nibble and the DC id the high one: 0x10 means DC table 1 and AC
    // table 0.
    addNibbles(r, "enthropy", "enthropyAC", "enthropyDC", 1);
    return r;
}

SmartObject<ObjectFields> scanProgressiveRecord() {
    SmartObject<ObjectFields> r = newRecord(kNs, "ScanProgressive", 3);
    r->addByte(String("start"), 0);
    r->addByte(String("end"), 1);
    addNibbles(r, "approximation", "approximationLow", "approximationHigh", 2);
    return r;
}

SmartObject<ObjectFields> quantTableRecord() {
    SmartObject<ObjectFields> r = newRecord(kNs, "QuantTable", 1);
    addNibbles(r, "id", "tableId", "precision", 0);
    return r;
}

SmartObject<ObjectFields> huffmanTableRecord() {
    // One class and id byte plus sixteen counts make 17 bytes. The symbols have no fixed number,
    // so readHuffmanTable adds them as separate blocks.
    SmartObject<ObjectFields> r = newRecord(kNs, "HuffmanTable", 17);
    addNibbles(r, "id", "tableId", "tableClass", 0);
    r->addArray(String("bit_lengths"), String("byte"), 16, 1);
    return r;
}

SmartObject<ObjectFields> restartIntervalRecord() {
    SmartObject<ObjectFields> r = newRecord(kNs, "RestartInterval", 4);
    r->addWord(String("size"), 0);
    r->addWord(String("restart_interval"), 2);
    return r;
}

// The head of a JFIF file: SOI, APP0 with its identifier and header, and
// the marker after it.
SmartObject<ObjectFields> jpegFileRecord(ObjectFields* section, ObjectFields* jfif) {
    SmartObject<ObjectFields> r = newRecord(kNs, "JpegFile", -1);
    // The identifier is a zero-terminated text, so what comes after it has no fixed place. Hence
    // the size of -1, the flag, and offsets of -1 from that field on.
    r->m_flags |= ObjectFields::kVariableSize;
    r->addByte(String("marker_1"), 0);
    r->addByte(String("soi_marker"), 1);
    attachMarker(r);
    r->addByte(String("marker_2"), 2);
    r->addByte(String("jfif_marker"), 3);
    attachMarker(r);
    r->addAllFields(section);
    r->addField(String("id"), makeObject<TypeCString>(), -1);
    r->addRecord(String("jfif"), jfif, -1);
    r->addByte(String("marker_3"), -1);
    r->addByte(String("third_marker"), -1);
    attachMarker(r);
    return r;
}

}  // namespace
}  // namespace JpegParserLocal

// Runs its body once; later calls see s_records and return. section and jfif must be built before
// jpegFile, which takes them in.
void registerJpegRecords() {
    if (JpegParserLocal::s_records) return;
    JpegParserLocal::JpegRecords* k = new JpegParserLocal::JpegRecords;
    k->jfif = JpegParserLocal::jfifRecord();
    k->jfif->registerTypeRecord();
    k->section = JpegParserLocal::sectionRecord();
    k->section->registerTypeRecord();
    k->adobe = JpegParserLocal::adobeRecord();
    k->adobe->registerTypeRecord();
    k->frame = JpegParserLocal::frameRecord();
    k->frame->registerTypeRecord();
    k->component = JpegParserLocal::componentRecord();
    k->component->registerTypeRecord();
    k->scan = JpegParserLocal::scanRecord();
    k->scan->registerTypeRecord();
    k->scanComponent = JpegParserLocal::scanComponentRecord();
    k->scanComponent->registerTypeRecord();
    k->scanProgressive = JpegParserLocal::scanProgressiveRecord();
    k->scanProgressive->registerTypeRecord();
    k->quantTable = JpegParserLocal::quantTableRecord();
    k->quantTable->registerTypeRecord();
    k->huffmanTable = JpegParserLocal::huffmanTableRecord();
    k->huffmanTable->registerTypeRecord();
    k->restartInterval = JpegParserLocal::restartIntervalRecord();
    k->restartInterval->registerTypeRecord();
    k->jpegFile = JpegParserLocal::jpegFileRecord(k->section, k->jfif);
    k->jpegFile->registerTypeRecord();
    // Set last, so that the pointer is not seen before all twelve records exist.
    JpegParserLocal::s_records = k;
}

// ----------------------------------------------------------------- object

ObjectJpeg::ObjectJpeg()
    : m_restartInterval(0), m_lastTileLength(0), m_mcusPerRow(0), m_scanData(0), m_scanDataLength(0),
      m_pData(nullptr), m_nSize(0) {
    // A slot holds the file offset of its table once a DHT segment defines it; kNoTable marks
    // slots not yet defined.
    for (uint32_t& ref : m_tableRefs) ref = JpegScanRecord::kNoTable;
}

// offset is that of the class and id byte, the same value readHuffmanTable keeps in m_tableRefs,
// so a kept offset is enough to load a table again.
void loadJpegHuffmanTable(JpegHuffmanTable& table, const uint8_t* data, size_t size, uint32_t offset) {
    ByteReader r(data, size);
    uint8_t counts[16] = {};
    // The counts begin one byte after the class and id byte. The sum is made in size_t so that it
    // is not cut to 32 bits where size_t is wider.
    if (!r.seek(size_t(offset) + 1) || !r.readBytes(counts, 16)) {
        // With no symbols available, load has nothing to read through the null pointer.
        table.load(counts, nullptr, 0);
        return;
    }
    // The symbols directly follow the counts. The limit is the end of the file's bytes, so a cut
    // table loads with its missing symbols counted as missing.
    table.load(counts, r.data() + r.offset(), r.remaining());
}

// ----------------------------------------------------------------- parser

ParserJpeg::ParserJpeg() : m_label(32), m_segmentStart(0), m_segmentEnd(0) {
    // JPEG stores words high byte first; appendRecord hands this flag on when it shows fields.
    m_swap = 1;
    registerJpegRecords();
}

SmartObject<Object> ParserJpeg::parse(const String& fileName) {
    SmartObject<ObjectJpeg> jpeg = makeObject<ObjectJpeg>();
    m_pResult = jpeg;
    jpeg->init(fileName, m_pBytes);
    jpeg->m_pData = m_pBase;
    jpeg->m_nSize = m_size;
    m_pos = 0;
    // Coefficients of a file parsed earlier must not leak into this one. The store is dropped
    // again after the loop, since its planes are needed only while scans are being walked.
    m_pWalkStore = SmartObject<JpegCoefficients>();
    while (m_pos < m_size && readSegment()) {
    }
    m_pWalkStore = SmartObject<JpegCoefficients>();
    // Whatever the loop did not take, such as bytes after EOI or from a byte that is no marker on,
    // is kept as one unnamed block. A file not starting with 0xFF becomes a single such block.
    if (m_pos < m_size) addBinaryBlock(jpeg, String(), static_cast<int>(m_size - m_pos));
    return SmartObject<Object>(jpeg.get());
}

// Reads one marker and its segment, with the position on the marker's 0xFF. False ends the parse:
// at EOI, at a byte that is no marker, or where too few bytes are left.
bool ParserJpeg::readSegment() {
    if (m_pBase[m_pos] != 0xFF || m_size - m_pos < 2) return false;
    uint8_t m = m_pBase[m_pos + 1];
    uint32_t markerStart = m_pos;
    m_pos += 2;
    // SOI and EOI have no length word, so both are dealt with before beginSegment would read one.
    if (m == 0xD8) return true;
    if (m == 0xD9) {
        m_pResult->addString(String("EOI"));
        return false;
    }
    if (!beginSegment()) {
        // Go back to the marker, so that parse includes it in the trailing block.
        m_pos = markerStart;
        return false;
    }
    // The order of the tests matters: 0xE0 and 0xEE come before the APP range, and the DHT and
    // decodable SOF codes before the wide SOF range. That range is left with 0xC3, 0xC5-0xC7,
    // 0xC9-0xCB and 0xCD-0xCF, frames that are shown but not decoded.
    if (m == 0xE0) readJfif();
    else if (m == 0xEE) readAdobe();
    else if (m >= 0xE1 && m <= 0xEF) readApp(m);
    else if (m >= 0xF1 && m <= 0xFD) readMiscSegment("Jpeg");
    else if (m == 0xFE) readComment();
    else if (m == 0xC4) readHuffmanTables();
    else if (m == 0xDB) readQuantTables();
    else if (m == 0xC0 || m == 0xC1 || m == 0xC2) readFrame(m);
    else if (m == 0xDD) readRestartInterval();
    else if (m == 0xDA) readScan(), readScanData();
    else if (m >= 0xC0 && m <= 0xCF && m != 0xC8 && m != 0xCC) readMiscSegment("SOF");
    else if (m >= 0xD0 && m <= 0xD7) readMiscSegment("Rst");
    else readMiscSegment("Misc");
    return true;
}

bool ParserJpeg::beginSegment() {
    if (m_size - m_pos < 2) return false;
    m_segmentStart = m_pos;
    // The length counts its own two bytes: a segment starting at 4 with length 16 ends at 20. The
    // end is not checked against m_size, which is why the table loops test both limits.
    m_segmentEnd = m_segmentStart + wordAt(m_pos);
    return true;
}

// Adds the finished node but does not move the position. The next marker is looked for where the
// reader stopped, so each reader has to consume its segment itself.
void ParserJpeg::endSegment(ObjectVector* node) { m_pResult->addObject(node); }

// The record's fields as far as they lie in the bytes; the position moves
// past the record, never past the end.
void ParserJpeg::appendRecord(ObjectVector* node, ObjectFields* record) {
    SmartObject<VectorObject> fields = makeObject<VectorObject>();
    // The record base comes with the start and size of the whole buffer, since a record can begin
    // close to the end and be cut.
    ObjectProperties::appendObjectFields(fields, record, m_pBase + m_pos, m_swap != 0, m_pBase, m_size);
    node->m_objects.addVector(fields);
    // A record of variable size has a negative m_size and moves the position by nothing.
    advance(uint64_t(record->m_size > 0 ? record->m_size : 0));
    if (m_pos > m_size) m_pos = m_size;
}

void ParserJpeg::restBlock(ObjectVector* node, const char* name) {
    // No block is added when the records have reached or passed the segment's end, as with a
    // length word below 2.
    if (m_segmentEnd > m_pos) addBinaryBlock(node, String(name), int(m_segmentEnd - m_pos));
}

// A zero-terminated text, cut at the end of the bytes.
void ParserJpeg::readCStringBounded(ObjectVector* node) {
    uint32_t start = m_pos;
    while (m_pos < m_size && m_pBase[m_pos] != 0) ++m_pos;
    String text(reinterpret_cast<const char*>(m_pBase + start), int(m_pos - start));
    // Step over the terminator, which is absent when the bytes ran out.
    if (m_pos < m_size) ++m_pos;
    node->addStringProp(String("id"), text);
}

// ------------------------------------------------------------- segments

void ParserJpeg::readQuantTables() {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Quant Tables"));
    appendRecord(node, JpegParserLocal::s_records->section);
    while (m_pos < m_segmentEnd && m_pos < m_size) readQuantTable(node);
    endSegment(node);
}

// The low nibble of the first byte is the table id, the high one its precision. 0x11 is table 1
// with 16-bit entries, hence 128 bytes; 0x01 is table 1 with 64 single bytes.
void ParserJpeg::readQuantTable(ObjectVector* node) {
    uint8_t b = m_pBase[m_pos];
    std::vector<const uint8_t*>& refs = m_pResult->m_quantTableRefs;
    // The list grows to the highest id met, with null for ids not defined. The pointers lead into
    // the parsed bytes, at the precision and id byte, and a later table with the same id replaces
    // the earlier one.
    if (refs.size() <= size_t(b & 0x0F)) refs.resize(size_t(b & 0x0F) + 1, nullptr);
    refs[b & 0x0F] = m_pBase + m_pos;
    SmartObject<ObjectVector> table = makeObject<ObjectVector>(String("Table ") + String::valueOf(b & 0x0F));
    appendRecord(table, JpegParserLocal::s_records->quantTable);
    addBinaryBlock(table, String(), (b & 0xF0) ? 128 : 64);
    node->addObject(table);
}

void ParserJpeg::readHuffmanTables() {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Huffman Tables"));
    appendRecord(node, JpegParserLocal::s_records->section);
    while (m_pos < m_segmentEnd && m_pos < m_size) readHuffmanTable(node);
    endSegment(node);
}

// A table of class 0 or 1 and id 0 to 3 goes to its slot; others are shown
// but have no slot.
void ParserJpeg::readHuffmanTable(ObjectVector* node) {
    uint32_t start = m_pos;
    uint8_t b = m_pBase[m_pos];
    // Slots 0-3 are DC tables and 4-7 AC tables, the order JpegHuffmanDecoder expects: 0x11, class
    // 1 and id 1, gives 1 + 1 * 4 = 5.
    int slot = (b & 0x0F) + (b >> 4) * 4;
    SmartObject<ObjectVector> table = makeObject<ObjectVector>(String("Table ") + String::valueOf(slot));
    uint8_t counts[16] = {};
    // Counts past the end of the bytes are taken as zero, so they add no symbols below.
    for (int i = 0; i < 16; ++i) counts[i] = start + 1 + i < m_size ? m_pBase[start + 1 + i] : 0;
    appendRecord(table, JpegParserLocal::s_records->huffmanTable);
    if ((b >> 4) <= 1 && (b & 0x0F) <= 3) {
        // Replaces what the slot held. Scans already met have been walked by then, and their
        // records keep the offsets of the tables they used.
        loadJpegHuffmanTable(m_pResult->m_huffmanTables[slot], m_pBase, m_size, start);
        m_pResult->m_tableRefs[slot] = start;
    }
    // One block for each code length, possibly empty. Together they bring the position to the next
    // table in the segment.
    for (int i = 0; i < 16; ++i) addBinaryBlock(table, String(), counts[i]);
    node->addObject(table);
}

void ParserJpeg::readFrame(uint8_t marker) {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Frame ") + String::valueOf(int(marker - 0xC0)));
    uint32_t header = m_pos;
    appendRecord(node, JpegParserLocal::s_records->frame);
    JpegFrameInfo frame;
    ByteReader r(m_pBase, m_size, ByteReader::bigEndian);
    uint16_t height = 0, width = 0;
    uint8_t count = 0;
    // Skips the size word and the precision byte. The reads stop at the first failure, so a cut
    // header leaves frameHeader null and the frame counts as not present.
    if (r.seek(header + 3) && r.readU16(&height) && r.readU16(&width) && r.readU8(&count)) {
        frame.frameHeader = m_pBase + header;
        frame.width = width;
        frame.height = height;
    }
    for (int i = 0; i < count; ++i) {
        uint8_t c[3];
        // Components cut off by the end of the bytes are not stored, so the list can be shorter
        // than the count in the header. A sampling byte of 0x21 gives h = 2 and v = 1.
        if (r.readBytes(c, 3)) frame.components.push_back({c[0], uint8_t(c[1] >> 4), uint8_t(c[1] & 0x0F), c[2]});
        appendRecord(node, JpegParserLocal::s_records->component);
    }
    frame.computeMaxSampling();
    m_pResult->m_scanInfo.frame = frame;
    // The store is laid out for one frame's block grid; the next progressive scan makes a new one
    // for this frame.
    m_pWalkStore = SmartObject<JpegCoefficients>();
    restBlock(node, "Rest");
    endSegment(node);
}

// Replaces the scan values in m_scanInfo and leaves its frame member alone, so the scan belongs to
// the frame read last.
void ParserJpeg::readScan() {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Scan"));
    uint32_t header = m_pos;
    appendRecord(node, JpegParserLocal::s_records->scan);
    JpegScanInfo& scan = m_pResult->m_scanInfo;
    ByteReader r(m_pBase, m_size, ByteReader::bigEndian);
    uint8_t count = 0;
    r.seek(header + 2) && r.readU8(&count);
    // The count as the header states it; components holds just those whose two bytes exist.
    scan.componentCount = count;
    scan.components.clear();
    for (int i = 0; i < count; ++i) {
        uint8_t c[2];
        if (r.readBytes(c, 2)) scan.components.push_back({c[0], uint8_t(c[1] >> 4), uint8_t(c[1] & 0x0F)});
        appendRecord(node, JpegParserLocal::s_records->scanComponent);
    }
    uint8_t spectral[3] = {};
    r.readBytes(spectral, 3);
    // The last byte holds two values: 0x21 means ah = 2 and al = 1, a scan that refines from bit 2
    // to bit 1.
    scan.ss = spectral[0], scan.se = spectral[1], scan.ah = uint8_t(spectral[2] >> 4), scan.al = spectral[2] & 0x0F;
    appendRecord(node, JpegParserLocal::s_records->scanProgressive);
    restBlock(node, "Rest");
    endSegment(node);
}

void ParserJpeg::readRestartInterval() {
    ObjectJpeg* jpeg = m_pResult;
    // Size word and value take four bytes. If they are not all there, the interval in force stays.
    if (m_size - m_pos >= 4) jpeg->m_restartInterval = wordAt(m_pos + 2);
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("DRI"));
    appendRecord(node, JpegParserLocal::s_records->restartInterval);
    restBlock(node, "");
    endSegment(node);
}

void ParserJpeg::readComment() {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("Comment"));
    uint16_t length = wordAt(m_pos);
    appendRecord(node, JpegParserLocal::s_records->section);
    // The length includes its own two bytes, so 7 means five characters. Lengths below 3 give an
    // empty text, and the next line cuts a length that passes the end of the bytes.
    int count = length - 2 < 1 ? 0 : length - 2;
    if (count > int(m_size - m_pos)) count = int(m_size - m_pos);
    readFixedStringProperty(node, String("Comment"), count);
    endSegment(node);
}

void ParserJpeg::readJfif() {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("JFIF"));
    appendRecord(node, JpegParserLocal::s_records->section);
    readCStringBounded(node);
    appendRecord(node, JpegParserLocal::s_records->jfif);
    restBlock(node, "Rest");
    endSegment(node);
}

void ParserJpeg::readAdobe() {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("App 14"));
    appendRecord(node, JpegParserLocal::s_records->section);
    readCStringBounded(node);
    appendRecord(node, JpegParserLocal::s_records->adobe);
    restBlock(node, "Rest");
    endSegment(node);
}

void ParserJpeg::readApp(uint8_t marker) {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String("App ") + String::valueOf(int(marker - 0xE0)));
    appendRecord(node, JpegParserLocal::s_records->section);
    readCStringBounded(node);
    restBlock(node, "Rest");
    endSegment(node);
}

void ParserJpeg::readMiscSegment(const char* label) {
    SmartObject<ObjectVector> node = makeObject<ObjectVector>(String(label));
    uint16_t length = wordAt(m_pos);
    appendRecord(node, JpegParserLocal::s_records->section);
    if (length > 2) addBinaryBlock(node, String(), length - 2);
    endSegment(node);
}

// ------------------------------------------------------------- scan data

// The data after an SOS header, walked MCU by MCU. A scan met before any
// frame stays unwalked: the walk stops at its first byte. A frame larger
// than a picture may be is refused before anything is walked.
void ParserJpeg::readScanData() {
    ObjectJpeg* jpeg = m_pResult;
    jpeg->m_scanData = m_pos;
    jpeg->m_scanDataLength = int32_t(m_size - m_pos);
    const JpegScanInfo& scan = jpeg->m_scanInfo;
    if (!scan.frame.isPresent()) return;
    // Both sides can be up to 65535, and their product, 4294836225, is too large for a 32-bit int,
    // hence the 64-bit multiplication.
    if (uint64_t(scan.frame.width) * uint64_t(scan.frame.height) > MemoryImage::getPixelLimit())
        throw new IllegalArgumentException(String("Picture size out of range"));
    // Later DHT and DRI segments can change tables and interval between scans, so the record
    // copies what is in force now. It is stored before init, which can throw.
    JpegScanRecord record;
    record.scan = scan;
    for (int i = 0; i < 8; ++i) record.tableRefs[i] = jpeg->m_tableRefs[i];
    record.restartInterval = jpeg->m_restartInterval;
    record.dataOffset = m_pos;
    jpeg->m_scans.push_back(record);
    SmartObject<JpegDecoder> decoder = makeObject<JpegDecoder>();
    // The quantisation tables are null because the walk calls decodeMcuEntropy, which does not
    // dequantise.
    decoder->init(scan, m_pBase + m_pos, m_size - m_pos, jpeg->m_huffmanTables, nullptr, jpeg->m_restartInterval);
    jpeg->m_mcusPerRow = decoder->m_mcusPerRow;
    if (!scan.isSequential()) {
        // Scans of a progressive frame build on one another: a refinement scan must see which
        // coefficients earlier scans made nonzero to know how many bits to read. So one store
        // serves all of them.
        if (!m_pWalkStore) m_pWalkStore = makeObject<JpegCoefficients>(scan.frame);
        decoder->setCoefficientStore(m_pWalkStore);
    }
    walkScanData(*decoder);
}

// Records where every MCU starts; the walk goes on after the scan where the
// reader stopped, at the marker that ends the data.
void ParserJpeg::walkScanData(JpegDecoder& decoder) {
    ObjectJpeg* jpeg = m_pResult;
    uint32_t base = m_pos;
    int total = decoder.totalMcus();
    // The stall test ends the walk early when data runs out: once more than a row's worth of MCUs
    // have used padding, the remaining ones are not recorded.
    for (int i = 0; i < total && !decoder.isStalled(); ++i) {
        // Taken before decoding, as the byte holding the next unread bit. An MCU may begin in the
        // middle of a byte, so neighbours can share one, and an MCU lying within a single byte can
        // have the same start as the next.
        jpeg->m_tileStarts.push_back(base + uint32_t(decoder.position()));
        decoder.decodeMcuEntropy();
    }
    size_t end = base + decoder.position();
    m_pos = uint32_t(end < m_size ? end : m_size);
    // The last MCU has no following start to measure against, so its length runs to where the
    // reader stopped.
    if (!jpeg->m_tileStarts.empty()) jpeg->m_lastTileLength = int32_t(m_pos - jpeg->m_tileStarts.back());
    jpeg->addObject(makeObject<JpegDataNode>(jpeg));
}

// ------------------------------------------------------------------ nodes

bool JpegDataNode::hasChildren() { return m_pOwner->m_mcusPerRow > 0 && !m_pOwner->m_tileStarts.empty(); }

SmartObject<VectorObject> JpegDataNode::getChildren() {
    SmartObject<VectorObject> rows = makeObject<VectorObject>();
    // Also keeps the division below from dividing by zero, as the value is 0 until a scan has been
    // set up.
    if (m_pOwner->m_mcusPerRow <= 0) return rows;
    // Counts whole rows: 25 starts at 10 per row give 2 rows.
    int count = int(m_pOwner->m_tileStarts.size() / size_t(m_pOwner->m_mcusPerRow));
    for (int r = 0; r < count; ++r) rows->add(makeObject<JpegTileRow>(m_pOwner, r).get());
    return rows;
}

String JpegTileRow::toString() const {
    // The tile number is the index of the row's first tile: row 3 at 10 per row shows 30.
    return String("Row = ") + String::valueOf(m_row) + String(" - Tile =") +
           String::valueOf(m_row * m_pOwner->m_mcusPerRow);
}

// Each tile spans to the next recorded start; the last one has the length
// the walk measured. A tile never reaches past the bytes.
SmartObject<VectorObject> JpegTileRow::getChildren() {
    SmartObject<VectorObject> tiles = makeObject<VectorObject>();
    const std::vector<uint32_t>& starts = m_pOwner->m_tileStarts;
    if (starts.empty()) return tiles;
    uint32_t base = starts[0], size = m_pOwner->m_nSize;
    for (int j = 0; j < m_pOwner->m_mcusPerRow; ++j) {
        size_t i = size_t(m_row) * size_t(m_pOwner->m_mcusPerRow) + size_t(j);
        if (i >= starts.size()) break;
        uint32_t start = starts[i];
        // Signed 64-bit, so that a following start that lies lower gives a negative length, set to
        // 0 below, instead of a huge unsigned one. With starts 600 and 640 and a last length of
        // 30, the tiles are 40 and 30 bytes long.
        int64_t length = i + 1 < starts.size() ? int64_t(starts[i + 1]) - start : m_pOwner->m_lastTileLength;
        if (start > size) start = size;
        if (length < 0) length = 0;
        if (length > int64_t(size - start)) length = size - start;
        SmartObject<JpegTile> tile = makeObject<JpegTile>();
        // Offsets are relative to the first recorded start: the tiles starting at 600 and 640 get
        // offsets 0 and 40.
        tile->init(m_pOwner->m_pData + base, start >= base ? start - base : 0, int32_t(length));
        tile->m_pOwner = m_pOwner;
        tiles->add(tile.get());
    }
    return tiles;
}

// The record descriptions are not registered here; the ParserJpeg constructor sees to that.
void registerJpegParser() {
    ObjectJpeg::registerClass();
    ParserJpeg::registerClass();
    JpegTile::registerClass();
    ParserJpeg::s_class.setElementsPerBlock(4);
}
