#include "containers/Cab.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "containers/FormatSignatures.h"
#include "containers/InflateSink.h"
#include "containers/MszipDecoder.h"
#include "containers/SpanNumbers.h"
#include "containers/Zip.h"
#include "io/ByteReader.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

LARK_IMPLEMENT_CLASS(ObjectCab, ObjectByteArray)
LARK_IMPLEMENT_CLASS(ParserCab, ParserByteArray)
LARK_IMPLEMENT_CLASS(ViewerCab, ParserByteArray)
LARK_IMPLEMENT_DATA_OBJECT(CabDataFile, DataFile)
LARK_IMPLEMENT_DATA_OBJECT(CabFileSet, FileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootCabFileSet, CabFileSet)
LARK_IMPLEMENT_CLASS(CabFileSetType, ArchiveFileSetType)

SmartObject<ObjectFields> CabRecords::Header;
SmartObject<ObjectFields> CabRecords::Reserved;
SmartObject<ObjectFields> CabRecords::Folder;
SmartObject<ObjectFields> CabRecords::Entry;
SmartObject<ObjectFields> CabRecords::Data;

namespace CabLocal {
namespace {
using namespace CabLayout;

const char kNamespace[] = "Cab";

struct NamedValue {
    const char* name;
    int32_t value;
};

const NamedValue kHeaderFlags[] = {{"FLAG_HASPREV", 1}, {"FLAG_HASNEXT", 2}, {"FLAG_RESERVE", 4}};
const NamedValue kCompression[] = {
    {"COMPTYPE_NONE", 0}, {"COMPTYPE_MSZIP", 1}, {"COMPTYPE_QUANTUM", 2}, {"COMPTYPE_LZX", 3}, {"COMPTYPE_MASK", 15}};
const NamedValue kFilePosition[] = {{"FILE_FIRST", 0},
                                    {"FILE_NEXT", 1},
                                    {"FILE_CONTINUED_PREV_AND_NEXT", 65535},
                                    {"FILE_CONTINUED_TO_NEXT", 65534},
                                    {"FILE_CONTINUED_FROM_PREV", 65533}};
const NamedValue kAttributes[] = {{"ATTRIB_READONLY", 1}, {"ATTRIB_HIDDEN", 2},     {"ATTRIB_SYSTEM", 4},
                                  {"ATTRIB_VOLUME", 8},   {"ATTRIB_DIRECTORY", 16}, {"ATTRIB_ARCHIVE", 32},
                                  {"ATTRIB_EXEC", 64},    {"ATTRIB_UTF_NAME", 128}};

SmartObject<ObjectFields> newRecord(const char* name, int32_t size) {
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String(name);
    record->setNamespace(String(kNamespace));
    record->m_size = size;
    return record;
}

template <size_t N>
Enum* addEnum(ObjectFields* record, const char* name, const NamedValue (&values)[N]) {
    if (Enum* known = record->m_ns->getEnum(String(name))) return known;
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    for (const NamedValue& v : values) e->addValue(String(v.name), v.value);
    record->m_ns->addEnum(e.get());
    return e.get();
}

// The header's flags: each named bit on its own, the rest unnamed.
SmartObject<TypeFlags> headerFlagsType() {
    SmartObject<TypeFlags> flags = makeObject<TypeFlags>();
    flags->setType(String("word"));
    for (const NamedValue& bit : kHeaderFlags) flags->addBitfield(String(bit.name), 1);
    flags->addBitfield(String("reserved"), 13);
    return flags;
}

void buildHeader() {
    SmartObject<ObjectFields> r = newRecord("Header", kHeaderSize);
    r->addDword(String("signature"), 0);
    r->addDword(String("header_checksum"), 4);
    r->addDword(String("cab_size"), 8);
    r->addDword(String("folders_checksum"), 12);
    r->addDword(String("file_offset"), 16);
    r->addDword(String("file_checksum"), 20);
    r->addByte(String("version_minor"), 24);
    r->addByte(String("version_major"), 25);
    r->addWord(String("folder_count"), 26);
    r->addWord(String("file_count"), 28);
    addEnum(r, "HeaderFlags", kHeaderFlags);
    r->addField(String("flags"), headerFlagsType().get(), 30);
    r->addWord(String("setID"), 32);
    r->addWord(String("cabinet_index"), 34);
    r->registerTypeRecord();
    CabRecords::Header = r;
}

void buildRecords() {
    buildHeader();
    SmartObject<ObjectFields> reserved = newRecord("Reserved", kReservedSize);
    reserved->addWord(String("header_reserved"), 0);
    reserved->addByte(String("folder_reserved"), 2);
    reserved->addByte(String("data_reserved"), 3);
    reserved->registerTypeRecord();
    CabRecords::Reserved = reserved;

    SmartObject<ObjectFields> folder = newRecord("Folder", kFolderSize);
    folder->addDword(String("data_offset"), 0);
    folder->addWord(String("block_count"), 4);
    folder->addWord(String("compress_type"), 6);
    folder->setEnum(String(), addEnum(folder, "CompressionStart", kCompression));
    folder->registerTypeRecord();
    CabRecords::Folder = folder;

    SmartObject<ObjectFields> entry = newRecord("Entry", kEntryFixedSize + 1);
    entry->addDword(String("size_uncompressed"), 0);
    entry->addDword(String("folder_offset"), 4);
    entry->addWord(String("folder_index"), 8);
    entry->setEnum(String(), addEnum(entry, "FilePosition", kFilePosition));
    entry->addWord(String("date"), 10);
    entry->addWord(String("time"), 12);
    entry->addWord(String("attribs"), 14);
    entry->setEnum(String(), addEnum(entry, "EntryAttributes", kAttributes));
    entry->addField(String("file_name"), makeObject<TypeCString>().get(), 16);
    entry->registerTypeRecord();
    CabRecords::Entry = entry;

    SmartObject<ObjectFields> data = newRecord("Data", kDataSize);
    data->addDword(String("checksum"), 0);
    data->addWord(String("size_compressed"), 4);
    data->addWord(String("size_uncompressed"), 6);
    data->registerTypeRecord();
    CabRecords::Data = data;
}

// The length of the zero-terminated text at an offset, or -1 when no zero
// ends it inside the bytes.
int64_t cstringLength(const uint8_t* base, uint32_t size, uint32_t offset) {
    if (offset >= size) return -1;
    const void* zero = std::memchr(base + offset, 0, size - offset);
    return zero ? static_cast<const uint8_t*>(zero) - (base + offset) : -1;
}

bool isCabinet(const uint8_t* base, uint32_t size, uint32_t at) {
    return uint64_t(at) + kHeaderSize <= size && u32(base, size, at) == FormatSignature::kCabinet;
}

}  // namespace
}  // namespace CabLocal

void CabRecords::ensureRegistered() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    CabLocal::buildRecords();
}

// ---------------------------------------------------------------------------
// ObjectCab

struct ObjectCab::FolderCursor {
    bool m_bStarted = false;
    uint32_t m_nextBlock = 0;       // index of the next block to decode
    uint64_t m_nextOffset = 0;      // its offset in the cabinet
    uint64_t m_windowStart = 0;     // folder offset of the window's first byte
    uint32_t m_windowLength = 0;    // bytes the window holds
    std::vector<uint8_t> m_window;  // the last decoded block
    int64_t m_total = -1;           // the folder's bytes by its block headers; -1 until counted
};

ObjectCab::ObjectCab() : m_header(nullptr), m_nSize(0), m_reserve(nullptr), m_cursors(nullptr), m_decompressed(nullptr) {}

ObjectCab::~ObjectCab() {
    // The tree goes first: its driver points back here.
    clear();
    if (m_decompressed) m_decompressed->Release();
    delete m_cursors;
}

const uint8_t* ObjectCab::base() const { return m_header; }

const uint8_t* ObjectCab::getEntry(int32_t index) const {
    if (!m_header || index < 0 || index >= getEntryCount()) return nullptr;
    return m_header + m_entryOffsets[index];
}

const uint8_t* ObjectCab::getFolder(uint32_t index) const { return index < m_folders.size() ? m_folders[index] : nullptr; }

uint32_t ObjectCab::dataReserveSize() const { return m_reserve ? m_reserve[3] : 0; }

// ---------------------------------------------------------------------------
// ParserCab

ParserCab::ParserCab() : m_cab(nullptr), m_root(nullptr) { CabRecords::ensureRegistered(); }

ParserCab::~ParserCab() {
    if (m_root) m_root->Release();
    if (m_cab) m_cab->Release();
}

SmartObject<Object> ParserCab::parse(const String& fileName) {
    if (!m_pBase || !CabLocal::isCabinet(m_pBase, m_size, m_pos)) return SmartObject<Object>();
    SmartObject<ObjectCab> cab = startArchiveTree<ObjectCab, RootCabFileSet>(fileName, m_pBytes, "Cab", m_cab, m_root);
    m_strDamage = String();
    checkCabinetSize();
    if (readHeader()) {
        readFolders();
        readEntries();
    } else {
        noteDamage(String("its header is cut short"));
    }
    return cab;
}

// A cabinet states its own length: fewer bytes than that is a cut file.
void ParserCab::checkCabinetSize() {
    uint32_t stated = u32(m_pBase + m_pos, CabLayout::kHeaderSize, CabLayout::kCabinetSize);
    uint32_t present = m_size - m_pos;
    if (stated <= present) return;
    char text[96];
    std::snprintf(text, sizeof text, "it is cut short (%u of its %u bytes)", present, stated);
    noteDamage(String(text));
}

// The header, the reserve sizes and the neighbours' names; false when they
// run past the end of the bytes.
bool ParserCab::readHeader() {
    m_cab->m_header = m_pBase + m_pos;
    m_cab->m_nSize = m_size - m_pos;
    uint16_t flags = wordAt(m_pos + CabLayout::kFlags);
    advance(CabLayout::kHeaderSize);
    if (flags & CabLayout::kFlagReserve) {
        if (uint64_t(m_pos) + CabLayout::kReservedSize > m_size) return false;
        m_cab->m_reserve = m_pBase + m_pos;
        uint16_t headerReserve = wordAt(m_pos);
        advance(CabLayout::kReservedSize);
        advance(headerReserve);
    }
    int names = ((flags & CabLayout::kFlagHasPrev) ? 2 : 0) + ((flags & CabLayout::kFlagHasNext) ? 2 : 0);
    for (int i = 0; i < names; ++i) {
        int64_t length = CabLocal::cstringLength(m_pBase, m_size, m_pos);
        if (length < 0) return false;
        advance(uint64_t(length) + 1);
    }
    return m_pos <= m_size;
}

void ParserCab::readFolders() {
    const uint8_t* header = m_cab->m_header;
    uint16_t count = u16(header, CabLayout::kHeaderSize, CabLayout::kFolderCount);
    uint8_t reserve = m_cab->m_reserve ? m_cab->m_reserve[2] : 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (uint64_t(m_pos) + CabLayout::kFolderSize > m_size) {
            noteDamage(String("its list of folders is cut short"));
            return;
        }
        m_cab->m_folders.push_back(m_pBase + m_pos);
        advance(uint64_t(CabLayout::kFolderSize) + reserve);
    }
}

void ParserCab::readEntries() {
    const uint8_t* header = m_cab->m_header;
    uint32_t start = static_cast<uint32_t>(header - m_pBase);
    uint16_t count = u16(header, CabLayout::kHeaderSize, CabLayout::kFileCount);
    uint64_t at = uint64_t(start) + u32(header, CabLayout::kHeaderSize, CabLayout::kFileOffset);
    for (uint16_t i = 0; i < count; ++i) {
        int64_t length = -1;
        if (at + CabLayout::kEntryFixedSize <= m_size) length = CabLocal::cstringLength(m_pBase, m_size, static_cast<uint32_t>(at + CabLayout::kEntryFixedSize));
        if (length < 0) {
            noteDamage(String("its list of files is cut short"));
            return;
        }
        int32_t index = m_cab->getEntryCount();
        m_cab->m_entryOffsets.push_back(static_cast<uint32_t>(at - start));
        String name(reinterpret_cast<const char*>(m_pBase + at + CabLayout::kEntryFixedSize), static_cast<int>(length));
        at += CabLayout::kEntryFixedSize + uint64_t(length) + 1;
        String path = zipTreePath(name);
        if (path.isEmpty()) continue;
        if (CabDataFile* file = dynamic_cast<CabDataFile*>(m_root->getOrCreateFileByPath(path))) file->m_entryIndex = index;
    }
}

// ---------------------------------------------------------------------------
// ViewerCab

ViewerCab::ViewerCab() : m_result(nullptr), m_header(nullptr), m_reserve(nullptr) { CabRecords::ensureRegistered(); }

ViewerCab::~ViewerCab() {
    if (m_result) m_result->Release();
}

SmartObject<Object> ViewerCab::parse(const String& fileName) {
    if (!m_pBase || !CabLocal::isCabinet(m_pBase, m_size, m_pos)) return SmartObject<Object>();
    SmartObject<ObjectByteArray> result = makeObject<ObjectByteArray>();
    if (m_result) m_result->Release();
    m_result = result.get();
    m_result->AddRef();
    result->init(fileName, m_pBytes);
    m_reserve = nullptr;
    if (readHeaderGroup(result)) {
        uint16_t count = wordAt(static_cast<uint32_t>(m_header - m_pBase) + CabLayout::kFolderCount);
        uint8_t folderReserve = m_reserve ? m_reserve[2] : 0;
        uint8_t dataReserve = m_reserve ? m_reserve[3] : 0;
        for (uint16_t i = 0; i < count && fits(CabLayout::kFolderSize); ++i) readFolderGroup(result, folderReserve, dataReserve);
        readEntries(result);
    }
    if (m_pos < m_size) addBinaryBlock(result, String(), static_cast<int>(m_size - m_pos));
    return result;
}

bool ViewerCab::readHeaderGroup(ObjectVector* result) {
    m_header = m_pBase + m_pos;
    uint16_t flags = wordAt(m_pos + CabLayout::kFlags);
    SmartObject<ObjectVector> group = readGroup(String("Header"), CabRecords::Header);
    result->addObject(group);
    if (flags & CabLayout::kFlagReserve) {
        if (!fits(CabLayout::kReservedSize)) return false;
        m_reserve = m_pBase + m_pos;
        uint16_t headerReserve = wordAt(m_pos);
        readRecord(group, CabRecords::Reserved);
        if (headerReserve > 0) addBinaryBlock(group, String("header_reserved"), headerReserve);
    }
    const char* names[4] = {"Previous CAB", "Previous Disk", "Next CAB", "Next Disk"};
    for (int i = 0; i < 4; ++i) {
        if (!(flags & (i < 2 ? CabLayout::kFlagHasPrev : CabLayout::kFlagHasNext))) continue;
        if (CabLocal::cstringLength(m_pBase, m_size, m_pos) < 0) return false;
        readCStringProperty(group, String(names[i]));
    }
    return m_pos < m_size;
}

void ViewerCab::readFolderGroup(ObjectVector* result, uint8_t folderReserve, uint8_t dataReserve) {
    uint32_t folderAt = m_pos;
    SmartObject<ObjectVector> group = readGroup(String("Folder"), CabRecords::Folder);
    result->addObject(group);
    uint32_t start = static_cast<uint32_t>(m_header - m_pBase);
    uint32_t saved = m_pos;
    uint64_t dataOffset = uint64_t(start) + dwordAt(folderAt + CabLayout::kDataOffset);
    if (dataOffset <= m_size) readDataBlocks(group, static_cast<uint32_t>(dataOffset), wordAt(folderAt + CabLayout::kBlockCount), dataReserve);
    m_pos = saved;
    if (folderReserve > 0) addBinaryBlock(result, String("folder_reserved"), folderReserve);
}

// The blocks end at the end of the bytes, whatever the count says.
void ViewerCab::readDataBlocks(ObjectVector* folder, uint32_t dataOffset, uint16_t blockCount, uint8_t dataReserve) {
    m_pos = dataOffset;
    for (uint16_t i = 0; i < blockCount && fits(CabLayout::kDataSize); ++i) {
        uint16_t compressed = wordAt(m_pos + 4);
        readRecord(folder, CabRecords::Data);
        if (dataReserve > 0) addBinaryBlock(folder, String("data_reserved"), dataReserve);
        addBinaryBlock(folder, String("compressed_data"), compressed);
        if (m_pos >= m_size) break;
    }
}

void ViewerCab::readEntries(ObjectVector* result) {
    uint32_t start = static_cast<uint32_t>(m_header - m_pBase);
    uint64_t at = uint64_t(start) + dwordAt(start + CabLayout::kFileOffset);
    uint16_t count = wordAt(start + CabLayout::kFileCount);
    if (at > m_size) return;
    m_pos = static_cast<uint32_t>(at);
    for (uint16_t i = 0; i < count && fits(CabLayout::kEntryFixedSize); ++i) {
        int64_t length = CabLocal::cstringLength(m_pBase, m_size, m_pos + CabLayout::kEntryFixedSize);
        if (length < 0) return;
        String name(reinterpret_cast<const char*>(m_pBase + m_pos + CabLayout::kEntryFixedSize), static_cast<int>(length));
        ObjectProperties* record = addRecord(result, CabRecords::Entry);
        record->m_name = name;
        advance(CabLayout::kEntryFixedSize + uint64_t(length) + 1);
    }
}

// ---------------------------------------------------------------------------
// The tree

void RootCabFileSet::setArchive(ObjectCab* cab) {
    driveArchive<CabFileSetType>(cab);
}

void CabDataFile::getFields(ObjectFields* table) { addEntryIndexField<CabDataFile>(table); }

void CabFileSet::getFields(ObjectFields*) {}

void RootCabFileSet::getFields(ObjectFields* table) { addDriverField<RootCabFileSet>(table); }

// ---------------------------------------------------------------------------
// CabFileSetType

const uint8_t* CabFileSetType::entryOf(DataFile* file) const {
    CabDataFile* cabFile = dynamic_cast<CabDataFile*>(file);
    return cabFile && m_archive ? m_archive->getEntry(cabFile->m_entryIndex) : nullptr;
}

ArchiveEntryFacts CabFileSetType::describeEntry(DataFile* file) {
    const uint8_t* entry = entryOf(file);
    int32_t length = entry ? static_cast<int32_t>(u32(entry, CabLayout::kEntryFixedSize, CabLayout::kSizeUncompressed)) : -1;
    return {dynamic_cast<CabDataFile*>(file) != nullptr, length, length > 0};
}

InputStreamPtr CabFileSetType::openEntry(DataFile* file) {
    const uint8_t* entry = entryOf(file);
    if (!entry) return InputStreamPtr();
    return CabExtractor::extract(m_archive, entry);
}

// ---------------------------------------------------------------------------
// CabExtractor

namespace CabLocal {
namespace {

const char kTruncated[] = "Unexpected end of compressed data";
const char kDeflateFailed[] = "Deflate failed";
const char kStoredSizesDiffer[] = "A stored block's two sizes differ";
const char kUnknownMethod[] = "Only stored and MSZIP folders can be decompressed";

bool isReadableMethod(uint16_t compressType) { return compressType == kCompressNone || compressType == kCompressMszip; }

// Puts one block's payload into the window: a stored block as it stands
// (both its sizes agree), an MSZIP block decoded.
const char* unpackBlock(uint16_t compressType, const uint8_t* payload, uint16_t compressed, uint16_t uncompressed,
                        uint8_t* window) {
    if (compressType == kCompressNone) {
        if (compressed != uncompressed) return kStoredSizesDiffer;
        std::memcpy(window, payload, compressed);
        return nullptr;
    }
    return MszipDecoder::decompressBlock(payload, compressed, window) < 0 ? kDeflateFailed : nullptr;
}

// Decodes the folder's next block into the cursor's window; answers null,
// or why it cannot: there is none, it lies outside the bytes or it does
// not decode.
const char* decodeNextBlock(ObjectCab* cab, const uint8_t* folder, ObjectCab::FolderCursor& cursor) {
    const uint8_t* base = cab->base();
    uint32_t size = cab->size();
    if (cursor.m_nextBlock >= u16(folder, kFolderSize, kBlockCount)) return kTruncated;
    uint64_t at = cursor.m_nextOffset;
    uint64_t payload = at + kDataSize + cab->dataReserveSize();
    if (payload > size) return kTruncated;
    uint16_t compressed = u16(base, size, at + 4);
    uint16_t uncompressed = u16(base, size, at + 6);
    if (payload + compressed > size) return kTruncated;
    if (uncompressed > kWindowSize) return kDeflateFailed;
    cursor.m_windowStart += cursor.m_windowLength;
    cursor.m_windowLength = 0;
    const uint16_t compressType = u16(folder, kFolderSize, kCompressType);
    if (const char* why = unpackBlock(compressType, base + payload, compressed, uncompressed, cursor.m_window.data()))
        return why;
    cursor.m_windowLength = uncompressed;
    cursor.m_nextBlock += 1;
    cursor.m_nextOffset = payload + compressed;
    return nullptr;
}

void restart(const uint8_t* folder, ObjectCab::FolderCursor& cursor) {
    cursor.m_bStarted = true;
    cursor.m_nextBlock = 0;
    cursor.m_nextOffset = u32(folder, kFolderSize, kDataOffset);
    cursor.m_windowStart = 0;
    cursor.m_windowLength = 0;
    cursor.m_window.assign(kWindowSize, 0);
}

// Copies [offset, offset + length) of the folder's data into the sink,
// decoding forward from where the cursor stands; answers null, or why a
// block could not be decoded.
const char* copyFolderRange(ObjectCab* cab, const uint8_t* folder, ObjectCab::FolderCursor& cursor, uint64_t offset,
                     uint32_t length, InflateSink& sink) {
    if (!cursor.m_bStarted || offset < cursor.m_windowStart) restart(folder, cursor);
    uint32_t written = 0;
    while (written < length) {
        uint64_t at = offset + written;
        uint64_t windowEnd = cursor.m_windowStart + cursor.m_windowLength;
        if (at >= cursor.m_windowStart && at < windowEnd) {
            uint32_t room = 0;
            uint8_t* into = sink.room(&room);
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>({windowEnd - at, length - written, room}));
            std::memcpy(into, cursor.m_window.data() + (at - cursor.m_windowStart), n);
            sink.commit(n);
            written += n;
            continue;
        }
        if (const char* failure = decodeNextBlock(cab, folder, cursor)) {
            cursor.m_bStarted = false;
            return failure;
        }
    }
    return nullptr;
}

// The bytes the folder's blocks say they hold, counting the blocks that lie
// inside the cabinet.
int64_t folderTotal(ObjectCab* cab, const uint8_t* folder) {
    const uint8_t* base = cab->base();
    uint32_t size = cab->size();
    uint16_t count = u16(folder, kFolderSize, kBlockCount);
    uint64_t at = u32(folder, kFolderSize, kDataOffset);
    int64_t total = 0;
    for (uint16_t i = 0; i < count; ++i) {
        uint64_t payload = at + kDataSize + cab->dataReserveSize();
        if (payload > size) break;
        uint16_t compressed = u16(base, size, at + 4);
        if (payload + compressed > size) break;
        total += std::min<uint32_t>(u16(base, size, at + 6), kWindowSize);
        at = payload + compressed;
    }
    return total;
}

// The member's stored name, for messages.
String memberName(ObjectCab* cab, const uint8_t* entry) {
    uint64_t offset = uint64_t(entry - cab->base()) + kEntryFixedSize;
    int64_t length = offset < cab->size() ? cstringLength(cab->base(), cab->size(), static_cast<uint32_t>(offset)) : -1;
    return length < 0 ? String() : String(reinterpret_cast<const char*>(entry + kEntryFixedSize), static_cast<int>(length));
}

}  // namespace
}  // namespace CabLocal

InputStreamPtr CabExtractor::extract(ObjectCab* cab, const uint8_t* entry) {
    String failure;
    return extract(cab, entry, &failure);
}

// The member's stated size bounds what is decoded: a member past what the
// folder's blocks hold is not here, and the sink takes no more than the
// size, keeping what passes the memory limit in a temporary file.
InputStreamPtr CabExtractor::extract(ObjectCab* cab, const uint8_t* entry, String* failure, bool* onDisk) {
    InputStreamPtr none;
    if (onDisk) *onDisk = false;
    if (!cab || !entry) return none;
    auto fail = [&](const char* why) {
        *failure = String(why) + String(": ") + CabLocal::memberName(cab, entry);
        return none;
    };
    uint32_t length = u32(entry, CabLayout::kEntryFixedSize, CabLayout::kSizeUncompressed);
    uint32_t offset = u32(entry, CabLayout::kEntryFixedSize, CabLayout::kFolderOffset);
    uint16_t folderIndex = u16(entry, CabLayout::kEntryFixedSize, CabLayout::kFolderIndex);
    const uint8_t* folder = cab->getFolder(folderIndex);
    if (!folder) return fail("The member's folder is not in this cabinet");
    if (!CabLocal::isReadableMethod(u16(folder, CabLayout::kFolderSize, CabLayout::kCompressType))) return fail(CabLocal::kUnknownMethod);
    if (!cab->m_cursors) cab->m_cursors = new std::vector<ObjectCab::FolderCursor>();
    if (cab->m_cursors->size() <= folderIndex) cab->m_cursors->resize(folderIndex + 1);
    ObjectCab::FolderCursor& cursor = (*cab->m_cursors)[folderIndex];
    if (cursor.m_total < 0) cursor.m_total = CabLocal::folderTotal(cab, folder);
    if (int64_t(offset) + length > cursor.m_total || length > uint32_t(InflateSink::kMaxLength)) return fail(CabLocal::kTruncated);
    try {
        InflateSink sink(length, InflateSink::Stated::exact);
        if (length > sink.cap()) return fail(sink.overCapText().c_str());
        sink.reserve(length);
        if (const char* why = CabLocal::copyFolderRange(cab, folder, cursor, offset, length, sink)) return fail(why);
        InputStreamPtr bytes = sink.finish();
        if (onDisk) *onDisk = sink.isOnDisk();
        return bytes;
    } catch (OutOfMemoryError* e) {
        // A member larger than memory can hold names itself and the limit.
        String text = e->getMessage();
        Throwable::Delete(e);
        throw new OutOfMemoryError(text + String(": ") + CabLocal::memberName(cab, entry));
    } catch (IOException* e) {
        String text = e->getMessage();
        Throwable::Delete(e);
        return fail(text.c_str());
    }
}

void registerCabParser() {
    CabDataFile::registerDataObject();
    CabFileSet::registerDataObject();
    RootCabFileSet::registerDataObject();
    ObjectCab::initClass();
    ObjectCab::s_class.setElementsPerBlock(4);
    ObjectCab::registerClass();
    ParserCab::initClass();
    ParserCab::s_class.setElementsPerBlock(4);
    ParserCab::registerClass();
    ViewerCab::initClass();
    ViewerCab::s_class.setElementsPerBlock(4);
    ViewerCab::registerClass();
}
