/*
 * Writes a ZIP archive in one pass over a growing mapped file. writeFileSet opens the output,
 * appends one local entry per file, then builds the central directory by reading those local
 * headers back, and closes with the end record. m_nOffset is the end of what is written so far and
 * moves in placeAt, which space for headers, names and compressed data goes through.
 * m_localOffsets links the two halves: it lists where the local headers start, and its size
 * becomes the entry count. A pointer into the mapping holds good just until the next length
 * change, so later edits go by offset.
 */
#include "containers/ZipWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "containers/Compression.h"
#include "containers/FormatSignatures.h"
#include "containers/Zip.h"
#include "containers/ZipRecords.h"
#include "io/FileException.h"
#include "io/ByteReader.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "io/Path.h"

namespace ZipWriterLocal {
namespace {
using namespace ZipLayout;

// The ZIP format counts versions in tens, so 20 means 2.0, the version that deflated entries need.
constexpr uint16_t kVersion = 20;
constexpr int kLevel = 8;
constexpr int kInitialReserve = 512;

void put16(unsigned char* at, uint32_t value) { ByteReader::encode(value & 0xFFFF, at, 2, ByteReader::littleEndian); }

void put32(unsigned char* at, uint32_t value) { ByteReader::encode(value, at, 4, ByteReader::littleEndian); }

uint16_t get16(const unsigned char* at) {
    return static_cast<uint16_t>(ByteReader::decode(at, 2, ByteReader::littleEndian));
}

// An entry's time as MS-DOS keeps it: local time, as zip and unzip read it,
// in two-second steps from 1980 to 2107.
struct DosStamp {
    uint16_t time;
    uint16_t date;
};

constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;
constexpr DosStamp kEarliestDosStamp = {0, (1 << 5) | 1};  // 1980-01-01 00:00:00
// The top of the field's range: 29 two-second steps are 58 seconds, so this is 2107-12-31
// 23:59:58.
constexpr DosStamp kLatestDosStamp = {(23 << 11) | (59 << 5) | 29, ((kLastDosYear - kFirstDosYear) << 9) | (12 << 5) | 31};

// Packs the local time into bit fields. 2024-03-15 13:45:30 gives time 13<<11 | 45<<5 | 15 = 28079
// and date 44<<9 | 3<<5 | 15 = 22639. Years outside the range are clamped, because the year has
// just seven bits and would spill or go negative.
DosStamp dosStampOf(int64_t seconds) {
    time_t when = static_cast<time_t>(seconds);
    struct tm local {};
    if (!localtime_r(&when, &local)) return kEarliestDosStamp;
    int year = local.tm_year + 1900;
    if (year < kFirstDosYear) return kEarliestDosStamp;
    if (year > kLastDosYear) return kLatestDosStamp;
    DosStamp stamp;
    // tm_sec can be 60 in a leap second; held to 59 it gives step 29, the last one that stands for
    // a real second.
    stamp.time = static_cast<uint16_t>((local.tm_hour << 11) | (local.tm_min << 5) | (std::min(local.tm_sec, 59) / 2));
    stamp.date = static_cast<uint16_t>(((year - kFirstDosYear) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
    return stamp;
}

// A file that keeps no time (a member of an archive in memory) is dated at
// the earliest time the field can hold.
DosStamp dosStampOf(DataFile* file) {
    int64_t seconds = 0;
    return modificationSecondsOf(file, &seconds) ? dosStampOf(seconds) : kEarliestDosStamp;
}

}  // namespace
}  // namespace ZipWriterLocal

ZipWriter::ZipWriter() : m_nOffset(0) {}

ZipWriter::~ZipWriter() { release(); }

bool ZipWriter::isInsideSet(FileSet* set, const String& path) {
    String setPath = set->getPath();
    if (setPath.isEmpty()) return false;
    // Compares the path, then its parent folders one by one, so whole names are matched: for
    // "/a/b/c.zip" it tries that path, "/a/b" and "/a". Each turn cuts at the last separator, so
    // the text gets shorter and the loop ends.
    for (String place = path; !place.isEmpty();) {
        if (samePath(place, setPath)) return true;
        int last = Path::getLastSeparatorIndex(place);
        if (last <= 0) break;
        place = String(place.c_str(), last);
    }
    return false;
}

void ZipWriter::writeFileSet(FileSet* set, const String& path) {
    // Checked before open(), which empties the file at the path; a refused path leaves what is
    // there untouched.
    if (isInsideSet(set, path)) throw new IOException(String("The archive cannot be written inside the folder it holds: ") + path);
    try {
        open(path);
        SmartObject<VectorObject> files = set->copyFiles();
        for (int i = 0; i < files->size(); ++i) writeLocalEntry(static_cast<DataFile*>(static_cast<Object*>(files->get(i))));
        // Taken after the last local entry and before the first central header, so that the end
        // record can get the directory's size by subtraction.
        uint32_t centralStart = m_nOffset;
        for (uint32_t offset : m_localOffsets) writeCentralHeader(offset);
        writeEndRecord(centralStart, static_cast<uint32_t>(m_localOffsets.size()));
    } catch (FileException* e) {
        // m_output adds the path to the exception before release() lets the output go.
        FileException* named = m_output.namedForPath(e);
        release();
        throw named;
    } catch (...) {
        release();
        throw;
    }
    m_output.commit();
}

void ZipWriter::open(const String& path) {
    m_output.open(path);
    m_output.file()->setLength(0);
    m_output.file()->ensureLength(ZipWriterLocal::kInitialReserve);
    m_output.file()->setLength(0);
    m_nOffset = 0;
    m_localOffsets.clear();
}

void ZipWriter::release() { m_output.release(); }

// Grows the file by size bytes at the offset and answers where they go;
// the mapping may move with each length change.
unsigned char* ZipWriter::placeAt(uint32_t size) {
    // Summed in 64 bits so that it cannot wrap: 2,000,000,000 + 3,000,000,000 would come out as
    // 705,032,704 in 32 bits and pass the check. The limit is INT32_MAX because setLength takes an
    // int.
    uint64_t end = uint64_t(m_nOffset) + size;
    if (end > INT32_MAX) throw new IOException(String("Archive too large"));
    m_output.file()->setLength(static_cast<int>(end));
    ByteArrayPtr bytes(m_output.file());
    unsigned char* at = bytes->getData() + m_nOffset;
    m_nOffset = static_cast<uint32_t>(end);
    return at;
}

// The entry is named as the readers name what they find: a name that
// would climb out of the folder it is unpacked into ("../x", "/etc/x") keeps
// only its plain parts, and a name with none ("..") is left out.
void ZipWriter::writeLocalEntry(DataFile* file) {
    String name = zipTreePath(file->m_strFileName);
    if (name.isEmpty()) return;
    InputStreamPtr stream;
    ByteArrayPtr contents = readDataFileContents(file, stream);
    // Gives an empty file a valid pointer to hand to the checksum and the encoder, with a length
    // of 0.
    static const unsigned char s_nothing[1] = {0};
    int length = contents->getLength();
    const unsigned char* data = length > 0 ? contents->getData() : s_nothing;
    uint32_t headerOffset = m_nOffset;
    // Recorded after the empty-name return, so skipped files count neither in the directory nor in
    // the end record.
    m_localOffsets.push_back(headerOffset);
    unsigned char* header = placeAt(ZipLayout::kLocalHeaderSize);
    std::memset(header, 0, ZipLayout::kLocalHeaderSize);
    ZipWriterLocal::put32(header, FormatSignature::kZipLocalHeader);
    ZipWriterLocal::put16(header + 4, ZipWriterLocal::kVersion);
    ZipWriterLocal::put16(header + ZipLayout::kLocalMethod, ZipLayout::kMethodDeflated);
    ZipWriterLocal::DosStamp stamp = ZipWriterLocal::dosStampOf(file);
    ZipWriterLocal::put16(header + ZipLayout::kLocalTime, stamp.time);
    ZipWriterLocal::put16(header + ZipLayout::kLocalDate, stamp.date);
    ZipWriterLocal::put32(header + ZipLayout::kLocalCrc, crcOf(data, static_cast<uint32_t>(std::max(length, 0))));
    ZipWriterLocal::put32(header + ZipLayout::kLocalUncompressedSize, static_cast<uint32_t>(length));
    ZipWriterLocal::put16(header + ZipLayout::kLocalNameLength, static_cast<uint32_t>(name.length()));
    std::memcpy(placeAt(static_cast<uint32_t>(name.length())), name.c_str(), static_cast<size_t>(name.length()));
    SmartObject<EncoderOutput> encoder = makeObject<EncoderOutput>(m_output.stream(), ZipWriterLocal::kLevel);
    encoder->startRaw();
    encoder->write(data, 0, length);
    encoder->finish();
    uint32_t compressed = static_cast<uint32_t>(encoder->getCompressedSize());
    // The encoder wrote through the stream, which leaves m_nOffset behind; this moves it past the
    // compressed data so that the next header follows it.
    placeAt(compressed);
    ByteArrayPtr bytes(m_output.file());
    // The compressed size is known once the encoder has finished. By then the mapping may have
    // moved, so the header is found again by its offset and not through the old pointer.
    ZipWriterLocal::put32(bytes->getData() + headerOffset + ZipLayout::kLocalCompressedSize, compressed);
}

void ZipWriter::writeCentralHeader(uint32_t localOffset) {
    ByteArrayPtr bytes(m_output.file());
    uint16_t nameLength = ZipWriterLocal::get16(bytes->getData() + localOffset + ZipLayout::kLocalNameLength);
    unsigned char* central = placeAt(ZipLayout::kCentralHeaderSize);
    bytes = ByteArrayPtr(m_output.file());
    const unsigned char* local = bytes->getData() + localOffset;
    std::memset(central, 0, ZipLayout::kCentralHeaderSize);
    ZipWriterLocal::put32(central, FormatSignature::kZipCentralDirectory);
    ZipWriterLocal::put16(central + 4, ZipWriterLocal::kVersion);
    // From the version needed on, both headers hold the same fields in the same order, with the
    // central ones two bytes further along. Local bytes 4 to 29 land on central bytes 6 to 31,
    // including the sizes, so the local header must be complete by now.
    std::memcpy(central + 6, local + 4, 26);  // version needed .. extra length
    ZipWriterLocal::put32(central + 42, localOffset);
    unsigned char* name = placeAt(nameLength);
    bytes = ByteArrayPtr(m_output.file());
    std::memmove(name, bytes->getData() + localOffset + ZipLayout::kLocalHeaderSize, nameLength);
}

void ZipWriter::writeEndRecord(uint32_t centralStart, uint32_t count) {
    // The count fields have 16 bits, and put16 would store 65536 as 0.
    if (count > 0xFFFF) throw new IOException(String("Too many files for one archive"));
    uint32_t centralSize = m_nOffset - centralStart;
    unsigned char* end = placeAt(ZipLayout::kEndRecordSize);
    std::memset(end, 0, ZipLayout::kEndRecordSize);
    ZipWriterLocal::put32(end, FormatSignature::kZipEndOfCentralDirectory);
    ZipWriterLocal::put16(end + 8, count);
    ZipWriterLocal::put16(end + 10, count);
    ZipWriterLocal::put32(end + 12, centralSize);
    ZipWriterLocal::put32(end + 16, centralStart);
}
