// Cabinet files (the MSCF format) read in place. ParserCab builds a tree of
// folders and files (RootCabFileSet, CabFileSet, CabDataFile) from the file
// records' path names; its driver, CabFileSetType, extracts a member by
// reading its folder's blocks. ViewerCab shows the records.
//
// Every number is little-endian. Counts and offsets are taken as stored but
// no read passes the end of the bytes: a walk that would stops with what it
// has read. Stored and MSZIP folders are extracted (a stored block is its
// data as it stands, both its sizes equal); Quantum and LZX folders give no
// stream. An extraction stays inside its folder's blocks
// (each at most 32 KB of output) and a block that does not decode gives no
// stream at all. Each folder keeps where its last extraction stopped, so
// extracting the members of a folder in order decodes it once.
#pragma once

#include <cstdint>
#include <vector>

#include "filesets/ArchiveFileSetType.h"
#include "filesets/ArchiveNodes.h"
#include "filesets/FileSet.h"
#include "filesets/MemFileSet.h"
#include "filesets/ParserByteArray.h"

class ObjectFields;

// The record tables of the namespace "Cab", built once on first need.
struct CabRecords {
    static SmartObject<ObjectFields> Header;
    static SmartObject<ObjectFields> Reserved;
    static SmartObject<ObjectFields> Folder;
    static SmartObject<ObjectFields> Entry;
    static SmartObject<ObjectFields> Data;

    static void ensureRegistered();
};

namespace CabLayout {
constexpr uint32_t kHeaderSize = 36;
constexpr uint32_t kReservedSize = 4;
constexpr uint32_t kFolderSize = 8;
constexpr uint32_t kEntryFixedSize = 16;
constexpr uint32_t kDataSize = 8;
constexpr uint16_t kFlagHasPrev = 1;
constexpr uint16_t kFlagHasNext = 2;
constexpr uint16_t kFlagReserve = 4;
constexpr uint16_t kCompressNone = 0;
constexpr uint16_t kCompressMszip = 1;
constexpr uint32_t kWindowSize = 32768;
// Header offsets.
constexpr uint32_t kCabinetSize = 8;
constexpr uint32_t kFileOffset = 16;
constexpr uint32_t kFolderCount = 26;
constexpr uint32_t kFileCount = 28;
constexpr uint32_t kFlags = 30;
// Folder offsets.
constexpr uint32_t kDataOffset = 0;
constexpr uint32_t kBlockCount = 4;
constexpr uint32_t kCompressType = 6;
// Entry offsets.
constexpr uint32_t kSizeUncompressed = 0;
constexpr uint32_t kFolderOffset = 4;
constexpr uint32_t kFolderIndex = 8;
}  // namespace CabLayout

class ObjectCab : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectCab)
public:
    ObjectCab();
    ~ObjectCab() override;

    // The file record of an index the parse handed out; null for any other.
    const uint8_t* getEntry(int32_t index) const;
    int32_t getEntryCount() const { return static_cast<int32_t>(m_entryOffsets.size()); }
    // The folder record of a file record's folder index; null when the
    // cabinet has no such folder.
    const uint8_t* getFolder(uint32_t index) const;
    uint32_t dataReserveSize() const;
    const uint8_t* base() const;
    uint32_t size() const { return m_nSize; }

    const uint8_t* m_header;
    uint32_t m_nSize;          // bytes from the header to the end
    const uint8_t* m_reserve;  // null without the reserve flag
    std::vector<const uint8_t*> m_folders;
    std::vector<uint32_t> m_entryOffsets;

    // Where each folder's decoding stands, made on first extraction.
    struct FolderCursor;
    std::vector<FolderCursor>* m_cursors;  // owned
    RootMemFileSet* m_decompressed;        // owned, made on first use
};

class ParserCab : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserCab)
public:
    ParserCab();
    ~ParserCab() override;

    SmartObject<Object> parse(const String& fileName) override;

    ObjectCab* m_cab;  // one reference held
    FileSet* m_root;   // RootCabFileSet, one reference held

private:
    void checkCabinetSize();
    bool readHeader();
    void readFolders();
    void readEntries();
};

class ViewerCab : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerCab)
public:
    ViewerCab();
    ~ViewerCab() override;

    SmartObject<Object> parse(const String& fileName) override;

    ObjectByteArray* m_result;  // one reference held
    const uint8_t* m_header;
    const uint8_t* m_reserve;

private:
    bool fits(uint64_t length) const { return uint64_t(m_pos) + length <= m_size; }
    bool readHeaderGroup(ObjectVector* result);
    void readFolderGroup(ObjectVector* result, uint8_t folderReserve, uint8_t dataReserve);
    void readDataBlocks(ObjectVector* folder, uint32_t dataOffset, uint16_t blockCount, uint8_t dataReserve);
    void readEntries(ObjectVector* result);
};

class CabDataFile : public ArchiveDataFile {
    LARK_DECLARE_DATA_OBJECT(CabDataFile)
public:
    using ArchiveDataFile::ArchiveDataFile;
};

class CabFileSet : public FileSet {
    LARK_DECLARE_DATA_OBJECT(CabFileSet)
public:
    using FileSet::FileSet;
};

class RootCabFileSet : public ArchiveRoot<CabFileSet> {
    LARK_DECLARE_DATA_OBJECT(RootCabFileSet)
public:
    using ArchiveRoot::ArchiveRoot;
    void setArchive(ObjectCab* cab);
};

// The driver of a cabinet's tree: reads only; changes are made to the tree
// in memory.
class CabFileSetType : public ArchiveReaderType<ArchiveTreeType<CabFileSet, CabDataFile>, ObjectCab> {
    LARK_DECLARE_CLASS(CabFileSetType)
public:
    // The file record of a data file of this tree, or null.
    const uint8_t* entryOf(DataFile* file) const;

    // A member's length is its stated size, -1 without a record; it exists
    // when that size is above 0.
    ArchiveEntryFacts describeEntry(DataFile* file) override;
    InputStreamPtr openEntry(DataFile* file) override;
};

// One member's extraction: a stream with a byte view (IByteArray) of the
// member's bytes, which past the memory limit of InflateSink lie in a
// temporary file (onDisk then says so).
struct CabExtractor {
    // The member's bytes, or null for a folder neither stored nor MSZIP, a folder
    // index of no folder here, data outside the folder's blocks or a block
    // that does not decode.
    static InputStreamPtr extract(ObjectCab* cab, const uint8_t* entry);
    // The same; without bytes, failure says why, followed by the member's
    // name ("Unexpected end of compressed data: a\one.txt").
    static InputStreamPtr extract(ObjectCab* cab, const uint8_t* entry, String* failure, bool* onDisk = nullptr);
};

// Registers CabDataFile, CabFileSet, RootCabFileSet, ObjectCab, ParserCab
// and ViewerCab.
void registerCabParser();
