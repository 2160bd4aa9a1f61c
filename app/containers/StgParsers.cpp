/*
 * Turns the bytes of a compound file into objects, in two forms: a folder tree for browsing, or a
 * tree of the raw header, table, directory and stream records. Both parsers register the record
 * types first, hand the bytes to an ObjectStg, and go on only when its header binds, since the
 * tables and the directory are reached through it. Each parser keeps a reference to the ObjectStg
 * of its latest run. New files take the same road: a minimal image is written into a mapping and
 * then parsed like a file that was opened.
 */
#include "containers/StgParsers.h"

#include <algorithm>
#include <cstring>

#include "io/ByteReader.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/ReplacementFile.h"
#include "lang/Throwable.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"

LARK_IMPLEMENT_CLASS(ParserStg, ParserByteArray)
LARK_IMPLEMENT_CLASS(ViewerStg, ParserByteArray)

SmartObject<ObjectFields> StgRecords::Header;
SmartObject<ObjectFields> StgRecords::Fat;
SmartObject<ObjectFields> StgRecords::DirEntry;

namespace StgParsersLocal {
namespace {
using namespace StgLayout;

const char kNamespace[] = "Stg";
const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kRecordSectorSize = 512;

// The namespace is set here, before a caller adds anything, because addEnum goes through the
// record's m_ns at once. The size is the whole record in bytes, so the fields added later have to
// fit in it.
SmartObject<ObjectFields> newRecord(const char* name, int32_t size) {
    SmartObject<ObjectFields> record = makeObject<ObjectFields>();
    record->m_name = String(name);
    record->m_size = size;
    record->setNamespace(String(kNamespace));
    return record;
}

// An enum already known under this name is returned as it is and the given values are ignored, so
// one name must stand for one set of values. The result is a plain pointer: the local reference
// ends on return, and the namespace has to keep the enum alive.
Enum* addEnum(ObjectFields* record, const char* name, std::initializer_list<std::pair<const char*, int32_t>> values) {
    if (Enum* known = record->m_ns->getEnum(String(name))) return known;
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    for (const auto& [text, value] : values) e->addValue(String(text), value);
    record->m_ns->addEnum(e.get());
    return e.get();
}

void buildHeader() {
    SmartObject<ObjectFields> r = newRecord("Header", 512);
    r->addArray(String("signature"), String("byte"), 8, 0x00);
    r->addArray(String("guid"), String("byte"), 16, 0x08);
    // Offsets are given by hand and must follow the field sizes: six words of 2 bytes from 0x18
    // end at 0x24, where the dwords begin.
    const std::pair<const char*, int32_t> words[] = {{"minor_version", 0x18}, {"dll_version", 0x1A}, {"byte_order", 0x1C},
                                                     {"sector_shift", 0x1E},  {"mini_sector_shift", 0x20}, {"reserved1", 0x22}};
    for (const auto& [name, at] : words) r->addWord(String(name), at);
    const std::pair<const char*, int32_t> dwords[] = {{"reserved2", 0x24}, {"reserved3", 0x28},    {"fat_count", 0x2C},
                                                      {"dir_start", 0x30}, {"df_signature", 0x34}, {"mini_stream_max", 0x38},
                                                      {"mini_fat_start", 0x3C}};
    for (const auto& [name, at] : dwords) r->addDword(String(name), at);
    r->addInteger(String("mini_fat_count"), 0x40);
    r->addDword(String("di_fat_start"), 0x44);
    r->addInteger(String("di_fat_count"), 0x48);
    // 109 entries of 4 bytes are 436 bytes, and 0x4C is 76, so the array ends at 512, the size of
    // the record.
    r->addArray(String("fat_chain"), String("dword"), 109, 0x4C);
    r->registerTypeRecord();
    StgRecords::Header = r;
}

void buildDirEntry() {
    SmartObject<ObjectFields> r = newRecord("DirEntry", 128);
    // Both enums are fetched before the fields, as setEnum below needs the finished pointers.
    Enum* types = addEnum(r, "StorageType",
                          {{"INVALID", 0}, {"STORAGE", 1}, {"STREAM", 2}, {"LOCKBYTES", 3}, {"PROPERTY", 4}, {"ROOT", 5}});
    Enum* colours = addEnum(r, "NodeColor", {{"red_node", 0}, {"black_node", 1}});
    // 32 units of 2 bytes fill the first 0x40 bytes, so name_length follows directly.
    r->addArray(String("name"), String("jchar"), 32, 0x00);
    r->addWord(String("name_length"), 0x40);
    r->addByte(String("type"), 0x42);
    r->setEnum(String(), types);
    r->addByte(String("node_color"), 0x43);
    r->setEnum(String(), colours);
    r->addInteger(String("left_sibling"), 0x44);
    r->addInteger(String("right_sibling"), 0x48);
    r->addInteger(String("child"), 0x4C);
    r->addArray(String("guid"), String("byte"), 16, 0x50);
    r->addDword(String("user_flags"), 0x60);
    // A Windows FILETIME takes 8 bytes: 0x64 leads to 0x6C for the second time, and that one ends
    // at 0x74, where sector_start begins.
    r->addField(String("create_time"), makeObject<TypeWinNTFiletime>().get(), 0x64);
    r->addField(String("modify_time"), makeObject<TypeWinNTFiletime>().get(), 0x6C);
    r->addDword(String("sector_start"), 0x74);
    r->addDword(String("size"), 0x78);
    r->addWord(String("reserved"), 0x7C);
    r->addWord(String("padding"), 0x7E);
    r->registerTypeRecord();
    StgRecords::DirEntry = r;
}

// The size is tested before the bytes, so memcmp never reads past a short buffer. Only position 0
// is accepted, because the comparison is made at the base and not at the position.
bool hasSignature(const uint8_t* base, uint32_t size, uint32_t position) {
    return position == 0 && size >= kHeaderSize && std::memcmp(base, kSignature, 8) == 0;
}

// A file that starts as a compound file but ends before its header does.
bool isCutHeader(const uint8_t* base, uint32_t size, uint32_t position) {
    // Eight bytes are the least that can be compared with the signature. The size range lies just
    // below the one hasSignature takes, so no file can satisfy both.
    return position == 0 && size >= 8 && size < kHeaderSize && std::memcmp(base, kSignature, 8) == 0;
}

}  // namespace
}  // namespace StgParsersLocal

void StgRecords::ensureRegistered() {
    static bool s_registered = false;
    if (s_registered) return;
    // The flag is set before the building starts, so a call that comes in while the records are
    // being built returns at once instead of registering them twice.
    s_registered = true;
    StgParsersLocal::buildHeader();
    SmartObject<ObjectFields> fat = StgParsersLocal::newRecord("Fat", 512);
    // 128 entries of 4 bytes fill the 512-byte record exactly.
    fat->addArray(String("sector"), String("dword"), 128, 0);
    fat->registerTypeRecord();
    Fat = fat;
    StgParsersLocal::buildDirEntry();
}

// Null comes back for a null file, for one without a root yet, and for a root of another class, so
// callers need just one test.
RootStgFileSet* rootFileSetOf(ObjectStg* stg) { return stg ? dynamic_cast<RootStgFileSet*>(stg->m_pRootFileSet) : nullptr; }

// ---------------------------------------------------------------------------
// ParserStg

ParserStg::~ParserStg() {
    if (m_stg) m_stg->Release();
}

SmartObject<Object> ParserStg::parse(const String& fileName) {
    StgRecords::ensureRegistered();
    SmartObject<ObjectStg> stg = makeObject<ObjectStg>();
    // A parser can be used again: the reference from an earlier run is given up before the new one
    // is taken. The new object stays in m_stg even when this run ends in a null result.
    if (m_stg) m_stg->Release();
    m_stg = stg.get();
    m_stg->AddRef();
    stg->init(fileName, m_pBytes);
    // Noted before the refusal below, so that a caller who gets null can still learn that the file
    // was cut and not simply of another kind.
    if (StgParsersLocal::isCutHeader(m_pBase, m_size, m_pos)) noteDamage(String("its header is cut short"));
    if (!StgParsersLocal::hasSignature(m_pBase, m_size, m_pos) || !stg->bindHeader()) return SmartObject<Object>();
    // Moves past the header and the table sectors: one table sector gives 512 * (1 + 1) = 1024. A
    // negative count is taken as 0, since it would turn into a huge number in the unsigned sum,
    // and the 64-bit product cannot overflow.
    advance(uint64_t(StgParsersLocal::kRecordSectorSize) * (1 + uint64_t(std::max(stg->m_pFat->getTableSectorCount(), 0))));
    stg->readDirectory();
    // The entries that can be read still show; the caller says what is lost.
    String damage = stg->findDamage();
    if (!damage.isEmpty()) noteDamage(damage);
    SmartObject<RootStgFileSet> root = makeObject<RootStgFileSet>(String("Storage"));
    root->init(stg);
    // rootFileSetOf finds the folder tree through this member, while addObject makes the same tree
    // the file's child.
    stg->m_pRootFileSet = root.get();
    stg->addObject(root);
    return stg;
}

// ---------------------------------------------------------------------------
// ViewerStg

ViewerStg::~ViewerStg() {
    if (m_streams) m_streams->Release();
    if (m_stg) m_stg->Release();
}

SmartObject<Object> ViewerStg::parse(const String& fileName) {
    StgRecords::ensureRegistered();
    // Tested before anything is replaced, so a refused file leaves the objects of an earlier run
    // in place.
    if (!StgParsersLocal::hasSignature(m_pBase, m_size, m_pos)) return SmartObject<Object>();
    SmartObject<ObjectStg> stg = makeObject<ObjectStg>();
    if (m_stg) m_stg->Release();
    m_stg = stg.get();
    m_stg->AddRef();
    if (m_streams) m_streams->Release();
    // Cleared so that readDirectoryRecords makes a fresh group; otherwise streams of this file
    // would join those of the file before.
    m_streams = nullptr;
    stg->init(fileName, m_pBytes);
    if (!stg->bindHeader()) return SmartObject<Object>();
    // Reads at m_pos, which is still 0 because the signature test accepts no other position.
    readRecord(stg, StgRecords::Header);
    readTables(stg);
    readDirectoryRecords(stg);
    // The record readers moved m_pos about, so the start of the remaining bytes is worked out
    // anew. With one table sector it is 1024, and a file of 2048 bytes gets a block of 1024; a
    // file that ends there or earlier gets none.
    uint64_t tables = uint64_t(StgParsersLocal::kRecordSectorSize) * (1 + uint64_t(std::max(stg->m_pFat->getTableSectorCount(), 0)));
    if (tables < m_size) {
        m_pos = static_cast<uint32_t>(tables);
        addBinaryBlock(stg, String(), static_cast<int>(m_size - m_pos));
    }
    return stg;
}

void ViewerStg::readTables(ObjectStg* stg) {
    SmartObject<ObjectVector> fat = makeObject<ObjectVector>(String("FAT"));
    stg->addObject(fat);
    // Parts past the header's and the double-indirect chain's do not exist,
    // whatever count the header states.
    int32_t parts = std::min<int64_t>(stg->m_pFat->getTableSectorCount(), int64_t(StgLayout::kHeaderTableParts) + int64_t(stg->m_difat.size()));
    for (int32_t k = 0; k < parts; ++k) {
        int64_t offset = stg->m_pFat->getTableSectorOffset(k);
        // A part with no offset, or one not wholly inside the file, is passed over and the loop
        // goes on, so later parts still show. The sign is tested before the cast, which would make
        // a negative offset huge.
        if (offset < 0 || !fitsAt(uint64_t(offset), StgParsersLocal::kRecordSectorSize)) continue;
        m_pos = static_cast<uint32_t>(offset);
        readRecord(fat, StgRecords::Fat);
    }
    int64_t mini = stg->getMiniTableOffset();
    if (mini >= 0) {
        SmartObject<ObjectVector> group = makeObject<ObjectVector>(String("Mini FAT"));
        stg->addObject(group);
        // The group is added before this test, so a mini table that lies outside the file shows as
        // an empty group.
        if (fitsAt(uint64_t(mini), StgParsersLocal::kRecordSectorSize)) {
            m_pos = static_cast<uint32_t>(mini);
            addBinaryBlock(group, String(), StgParsersLocal::kRecordSectorSize);
        }
    }
}

// Every used slot of the directory chain; every stream met goes into the
// "Streams" group, which joins the file with its first stream. The root's
// chain, the mini stream, is no stream of the file's own.
void ViewerStg::readDirectoryRecords(ObjectStg* stg) {
    SmartObject<ObjectVector> directory = makeObject<ObjectVector>(String("Directory"));
    stg->addObject(directory);
    // Fills m_entries, so it has to run before the list is used below.
    stg->readDirectory();
    const std::vector<uint32_t>& entries = stg->m_pDirectory->m_entries;
    for (size_t id = 0; id < entries.size(); ++id) {
        // The index is the entry's id and the value its offset in the file. Skipped slots still
        // count, which keeps the ids right for entryType and getStream.
        if (entries[id] == 0 || !fitsAt(entries[id], StgLayout::kEntrySize)) continue;
        m_pos = entries[id];
        readRecord(directory, StgRecords::DirEntry);
        uint8_t type = stg->entryType(static_cast<int32_t>(id));
        // Entries with a type below kTypeStream, and the root, are shown as records only.
        if (type < StgLayout::kTypeStream || type == StgLayout::kTypeRoot) continue;
        StgStream* stream = stg->getStream(static_cast<int32_t>(id));
        if (!stream) continue;
        if (!m_streams) {
            // Made with the first stream, so a file without streams gets no such group. detach
            // hands the new object's reference to the member, and the destructor or the next parse
            // releases it.
            m_streams = makeObject<ObjectVector>(String("Streams")).detach();
            stg->addObject(m_streams);
        }
        m_streams->addObject(stream);
    }
}

// ---------------------------------------------------------------------------
// New files

SmartObject<ObjectStg> initStgFile(const String& name, IMemMapFile* file) {
    ByteArrayPtr bytes(file);
    if (!file || !bytes) return SmartObject<ObjectStg>();
    // Room for four sectors of 512 bytes: the header, then sectors 0, 1 and 2 at 512, 1024 and
    // 1536.
    file->setLength(2048);
    uint8_t* data = bytes->getData();
    if (!data || bytes->getLength() < 2048) return SmartObject<ObjectStg>();
    // Fields not written below rely on reading as zero, whatever the mapping held before.
    std::memset(data, 0, 2048);
    auto put16 = [&](uint32_t at, uint16_t v) { ByteReader::encode(v, data + at, 2, ByteReader::littleEndian); };
    auto put32 = [&](uint32_t at, uint32_t v) { ByteReader::encode(v, data + at, 4, ByteReader::littleEndian); };
    std::memcpy(data, StgParsersLocal::kSignature, 8);
    put16(0x18, 0x003E);
    put16(StgLayout::kMajorVersion, StgLayout::kPlainMark);
    put16(0x1C, 0xFFFE);
    // The shifts are powers of two: 1 << 9 gives sectors of 512 bytes and 1 << 6 mini sectors of
    // 64.
    put16(StgLayout::kSectorShift, 9);
    put16(StgLayout::kMiniSectorShift, 6);
    put32(StgLayout::kTableCount, 1);
    put32(StgLayout::kFirstDirectorySector, 1);
    put32(StgLayout::kMiniCutoff, 4096);
    put32(StgLayout::kFirstMiniTableSector, StgLayout::kEndOfChain);
    put32(StgLayout::kFirstDifatSector, StgLayout::kEndOfChain);
    // The first part names sector 0 as the table's place; the loop marks the other header slots
    // free, since a zero left there would name sector 0 again.
    put32(StgLayout::kTableParts, 0);
    for (uint32_t k = 1; k < StgLayout::kHeaderTableParts; ++k) put32(StgLayout::kTableParts + 4 * k, StgLayout::kFreeSect);
    // The table describes itself first: entry 0 marks its own sector, entry 1 at 516 ends the
    // directory's chain after one sector, and entries 2 to 127 are free.
    put32(512, StgLayout::kFatSect);
    put32(516, StgLayout::kEndOfChain);
    for (uint32_t e = 2; e < 128; ++e) put32(512 + 4 * e, StgLayout::kFreeSect);
    SmartObject<ParserStg> parser = makeObject<ParserStg>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> parsed = parser->parse(name);
    SmartObject<ObjectStg> stg(dynamic_cast<ObjectStg*>(parsed.get()));
    if (!stg) return stg;
    stg->createRootAndMiniTable();
    // parse built the folder tree before the root entry was made, so the tree is set up once more
    // from the directory as it now stands.
    if (RootStgFileSet* root = rootFileSetOf(stg)) root->init(stg);
    file->flush();
    return stg;
}

namespace StgParsersLocal {
namespace {

// A file that holds bytes is never made a compound file.
bool holdsBytes(const String& path) {
    if (!globalFileSystem()->exists(path)) return false;
    FileFindPtr info = globalFileSystem()->getFileInfo(path);
    // When the file exists but its details cannot be had, it counts as holding bytes, so doubt
    // leaves it untouched.
    return !info || info->getLength() > 0;
}

}  // namespace
}  // namespace StgParsersLocal

// The compound file is made beside the file and takes its place once it is
// whole, and only while the file is still missing or empty: a failure, or
// bytes that came into the file meanwhile, leave the file as it was. The
// open file stays the compound file's backing, under the file's name.
SmartObject<ObjectStg> createStgFile(const String& path) {
    try {
        if (StgParsersLocal::holdsBytes(path)) return SmartObject<ObjectStg>();
        ReplacementFile replacement(path);
        OutputStreamPtr output = replacement.openOutputStream();
        SmartInterface<IMemMapFile, &IID_IMemMapFile> file(output.get());
        SmartObject<ObjectStg> stg = file ? initStgFile(path, file.get()) : SmartObject<ObjectStg>();
        // Asked a second time just before the commit, because making the image takes time in which
        // another program may have written to the path. Returning without commit leaves the file
        // there as it was.
        if (!stg || StgParsersLocal::holdsBytes(path)) return SmartObject<ObjectStg>();
        replacement.commit();
        return stg;
    } catch (Throwable* e) {
        // The exception arrives as an owned pointer and must be freed here; the caller only sees
        // null.
        Throwable::Delete(e);
        return SmartObject<ObjectStg>();
    }
}

// Each stage that yields nothing ends in null: no file, no byte array behind its stream, or bytes
// the parser refuses. The last case needs no test, as dynamic_cast passes null through.
SmartObject<ObjectStg> openStgFileSet(DataFile* file, Object*) {
    if (!file) return SmartObject<ObjectStg>();
    InputStreamPtr stream = file->getInputStream();
    ByteArrayPtr bytes(stream.get());
    if (!bytes) return SmartObject<ObjectStg>();
    SmartObject<ParserStg> parser = makeObject<ParserStg>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> parsed = parser->parse(file->getPath());
    return SmartObject<ObjectStg>(dynamic_cast<ObjectStg*>(parsed.get()));
}

void registerStgEngineClasses() {
    registerStgClasses();
    registerStgFileSetClasses();
    ParserStg::initClass();
    // Set between initClass and registerClass, so the class is registered with its block size
    // already in place.
    ParserStg::s_class.setElementsPerBlock(4);
    ParserStg::registerClass();
    ViewerStg::initClass();
    ViewerStg::s_class.setElementsPerBlock(4);
    ViewerStg::registerClass();
}
