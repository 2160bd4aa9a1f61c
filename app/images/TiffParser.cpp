/*
 * Turns the bytes of a TIFF file into a tree of records: the header, then one directory group that
 * holds a group for each entry it could read. The ParserTiff constructor has the shared record
 * layouts built, parse calls step until it fails, and whatever lies behind the position reached is
 * added as one binary block. The current position m_pos carries the walk from call to call, and
 * m_swap is set from the byte-order mark before wordAt and dwordAt are used.
 */
#include "images/TiffParser.h"

#include "images/ImageRecords.h"
#include "io/ByteReader.h"
#include "props/ObjectCollection.h"

LARK_IMPLEMENT_CLASS(ObjectTiff, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserTiff, ParserByteArray)

using image_records::attachEnum;
using image_records::newRecord;

namespace TiffParserLocal {
namespace {

struct TiffRecords {
    SmartObject<ObjectFields> fileHeader, directory, imageEntry, photometric;
};
TiffRecords* s_records = nullptr;  // built once, kept to the end of the process

const uint16_t kLittle = 0x4949, kBig = 0x4D4D;  // "II", "MM"

// Indexed by tag - 254, with nullptr for a number that has no name: tag 259 takes index 5,
// "Compression".
const char* const kNames254[] = {
    "NewSubfileType", "SubfileType", "ImageWidth", "ImageLength", "BitsPerSample", "Compression", nullptr, nullptr,
    "PhotometricInterpretation", "Threshholding", "CellWidth", "CellLength", "FillOrder", nullptr, nullptr,
    "DocumentName", "ImageDescription", "Make", "Model", "StripOffsets", "Orientation", nullptr, nullptr,
    "SamplesPerPixel", "RowsPerStrip", "StripByteCounts", "MinSampleValue", "MaxSampleValue", "XResolution",
    "YResolution", "PlanarConfiguration", "PageName", "XPosition", "YPosition", "FreeOffsets", "FreeByteCounts",
    "GrayResponseUnit", "GrayResponseCurve", "T4Options", "T6Options", nullptr, nullptr, "ResolutionUnit",
    "PageNumber", nullptr, nullptr, nullptr, "TransferFunction", nullptr, nullptr, nullptr, "Software", "DateTime",
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "Artist", "HostComputer", "Predictor",
    "WhitePoint", "PrimaryChromaticities", "ColorMap", "HalftoneHints", "TileWidth", "TileLength", "TileOffsets",
    "TileByteCounts", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "InkSet", "InkNames", "NumberOfInks",
    nullptr, "DotRange", "TargetPrinter", "ExtraSamples", "SampleFormat", "SMinSampleValue", "SMaxSampleValue",
    "TransferRange"};
const char* const kNames512[] = {"JPEGProc", "JPEGInterchangeFormat", "JPEGInterchangeFormatLength",
                                 "JPEGRestartInterval", nullptr, "JPEGLosslessPredictors", "JPEGPointTransforms",
                                 "JPEGQTables", "JPEGDCTables", "JPEGACTables", nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr, nullptr, "YCbCrCoefficients", "YCbCrSubSampling",
                                 "YCbCrPositioning", "ReferenceBlackWhite"};
// A dropped or extra entry would shift the names after it, and a short table would let
// getTiffTagName read past its end. The counts are 89 here and 21 below.
static_assert(sizeof kNames254 / sizeof kNames254[0] == 342 - 254 + 1);
static_assert(sizeof kNames512 / sizeof kNames512[0] == 532 - 512 + 1);

}  // namespace
}  // namespace TiffParserLocal

String getTiffTagName(uint16_t tag) {
    const char* name = nullptr;
    if (tag >= 254 && tag <= 342) name = TiffParserLocal::kNames254[tag - 254];
    else if (tag >= 512 && tag <= 532) name = TiffParserLocal::kNames512[tag - 512];
    else if (tag == 33432) name = "Copyright";
    // A gap inside a table and a tag outside both tables end alike, as an empty string, which step
    // replaces with the record's own name.
    return name ? String(name) : String();
}

void registerTiffRecords() {
    if (TiffParserLocal::s_records) return;
    TiffParserLocal::TiffRecords* k = new TiffParserLocal::TiffRecords;
    // These 8 bytes are also the least that step asks for before it reads a header.
    k->fileHeader = newRecord("Tiff", "FileHeader", 8);
    k->fileHeader->addWord(String("byte_order"), 0);
    k->fileHeader->addWord(String("signature"), 2);
    k->fileHeader->addDword(String("first_idf"), 4);
    k->fileHeader->registerTypeRecord();
    k->directory = newRecord("Tiff", "Directory", 2);
    k->directory->addWord(String("entry_count"), 0);
    k->directory->registerTypeRecord();
    // The entry size, 2 + 2 + 4 + 4 = 12, must agree with the 12 bytes step requires for each
    // entry.
    k->imageEntry = newRecord("Tiff", "ImageEntry", 12);
    k->imageEntry->addWord(String("tag"), 0);
    k->imageEntry->addWord(String("field_type"), 2);
    attachEnum(k->imageEntry, "TiffFieldType",
               {{"typeByte", 1}, {"typeAscii", 2}, {"typeWord", 3}, {"typeDword", 4}, {"typeRational", 5},
                {"typeChar", 6}, {"typeUndefined", 7}, {"typeShort", 8}, {"typeInt", 9},
                {"typeSignedRational", 10}, {"typeFloat", 11}, {"typeDouble", 12}});
    k->imageEntry->addDword(String("value_count"), 4);
    k->imageEntry->addDword(String("value_offset"), 8);
    k->imageEntry->registerTypeRecord();
    k->photometric = newRecord("Tiff", "PhotometricInterpretation", 2);
    k->photometric->addWord(String("color"), 0);
    attachEnum(k->photometric, "PhotometricInterpretation",
               {{"white_is_zero", 0}, {"black_is_zero", 1}, {"RGB", 2}, {"palette", 3}, {"transparencyMask", 4},
                {"CMYK", 5}, {"YCbCr", 6}, {"CIELab", 8}});
    k->photometric->registerTypeRecord();
    // Set last, so s_records never points to a half-filled set.
    TiffParserLocal::s_records = k;
}

ParserTiff::ParserTiff() {
    m_swap = 0;
    // step dereferences s_records without a test, so the records must exist before a parse.
    registerTiffRecords();
}

// Neither m_pBase nor m_size is set here; the bytes must be in place before the call.
SmartObject<Object> ParserTiff::parse(const String& fileName) {
    SmartObject<ObjectTiff> tiff = makeObject<ObjectTiff>();
    m_pResult = tiff;
    tiff->init(fileName, m_pBytes);
    m_pos = 0;
    // A successful step leaves the position just behind the header, so the next round looks for
    // another header there. Normally it finds none, and the rest, directory bytes included,
    // becomes the binary block.
    while (m_pos < m_size && step(tiff)) {
    }
    if (m_pos < m_size) addBinaryBlock(tiff, String(), static_cast<int>(m_size - m_pos));
    return SmartObject<Object>(tiff.get());
}

// Reads the header and the first directory, then returns to just after the
// header. A directory outside the bytes ends the walk; entries are shown as
// far as they lie inside them.
bool ParserTiff::step(ObjectTiff* tiff) {
    // A failure before the header group is added leaves m_pos alone, so the bytes from here on all
    // go into the binary block.
    if (m_size - m_pos < 8) return false;
    // Each mark is one byte repeated, so it reads the same in either byte order and can be tested
    // before the order is known.
    uint16_t order = static_cast<uint16_t>(ByteReader::decode(m_pBase + m_pos, 2, ByteReader::littleEndian));
    if (order != TiffParserLocal::kLittle && order != TiffParserLocal::kBig) return false;
    m_swap = order == TiffParserLocal::kBig;
    // Needs m_swap from the line above: the bytes 00 2A after "MM" are 42 only when read high byte
    // first.
    if (wordAt(m_pos + 2) != 42) return false;
    tiff->m_pHeader = m_pBase + m_pos;
    uint32_t directory = dwordAt(m_pos + 4);
    tiff->addObject(readGroup(TiffParserLocal::s_records->fileHeader));
    // Taken after readGroup has moved past the header, not before; otherwise parse would meet the
    // same header again and never end.
    uint32_t resume = m_pos;
    // The first test keeps the subtraction from wrapping. With 100 bytes, a directory at 98 still
    // has room for its count, one at 99 does not. The header group stays in the tree either way.
    if (directory > m_size || m_size - directory < 2) return false;
    m_pos = directory;
    tiff->m_pDirectory = m_pBase + m_pos;
    uint16_t count = wordAt(m_pos);
    SmartObject<ObjectVector> group = readGroup(TiffParserLocal::s_records->directory);
    tiff->addObject(group);
    // The count comes from the file and may be too large, so the bytes left also bound the loop: a
    // count of 5 with 30 bytes left gives two entries.
    for (uint16_t i = 0; i < count && m_size - m_pos >= 12; ++i) {
        // These pointers lead into the file's bytes and own nothing.
        tiff->m_entries.push_back(m_pBase + m_pos);
        // The tag has to be read before readGroup moves m_pos past the entry.
        String name = getTiffTagName(wordAt(m_pos));
        group->addObject(readGroup(name.length() ? name : TiffParserLocal::s_records->imageEntry->m_name, TiffParserLocal::s_records->imageEntry));
    }
    m_pos = resume;
    return true;
}

void registerTiffParser() {
    ObjectTiff::registerClass();
    ParserTiff::registerClass();
    ParserTiff::s_class.setElementsPerBlock(4);
}
