// The compound-file engine: a small file system inside one file, read and
// written in place over the file's bytes.
//
//   header   512 bytes: signature, versions, sector shifts, table counts,
//            the first 109 allocation-table sector numbers
//   sector n at (n + 1) * sector size (512 bytes in version 3, 4096 in 4)
//   FAT      one 32-bit entry per sector: the next sector of its chain, or
//            FREESECT, ENDOFCHAIN, FATSECT, DIFSECT
//   DIFAT    the table sectors past the header's 109, in a chain of sectors
//            whose last entry links the next
//   mini FAT one entry per 64-byte mini sector of the mini stream (the
//            root entry's chain); streams below the cutoff live there
//   directory 128-byte entries along a chain; the children of a storage
//            form a binary tree through the entries' sibling links
// Every structure is reached through an offset into the bytes, checked
// against their length before use, so a remapped or grown file needs no
// pointer fix-ups and no read passes the end. Chains and trees are walked
// with a bound and a record of what was visited: a cycle ends the walk.
// Every number is little-endian.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"

class FileSet;
class ObjectStg;

namespace StgLayout {
constexpr uint32_t kHeaderSize = 512;
constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kNoEntry = 0xFFFFFFFFu;
constexpr uint32_t kEntrySize = 128;
constexpr int kHeaderTableParts = 109;
constexpr int kMaxNameLength = 31;
// Header fields.
constexpr uint32_t kMajorVersion = 0x1A;
constexpr uint32_t kSectorShift = 0x1E;
constexpr uint32_t kMiniSectorShift = 0x20;
constexpr uint32_t kTableCount = 0x2C;
constexpr uint32_t kFirstDirectorySector = 0x30;
constexpr uint32_t kMiniCutoff = 0x38;
constexpr uint32_t kFirstMiniTableSector = 0x3C;
constexpr uint32_t kMiniTableCount = 0x40;
constexpr uint32_t kFirstDifatSector = 0x44;
constexpr uint32_t kDifatCount = 0x48;
constexpr uint32_t kTableParts = 0x4C;
// Directory entry fields.
constexpr uint32_t kNameLength = 0x40;
constexpr uint32_t kType = 0x42;
constexpr uint32_t kColour = 0x43;
constexpr uint32_t kLeft = 0x44;
constexpr uint32_t kRight = 0x48;
constexpr uint32_t kChild = 0x4C;
constexpr uint32_t kStateBits = 0x60;
constexpr uint32_t kCreationTime = 0x64;
constexpr uint32_t kModificationTime = 0x6C;
constexpr uint32_t kStartSector = 0x74;
constexpr uint32_t kSize = 0x78;
constexpr uint32_t kSizeHigh = 0x7C;
// Entry types.
constexpr uint8_t kTypeStorage = 1;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;
constexpr uint32_t kCompressedState = 8;
constexpr uint16_t kCompressedMark = 9;
constexpr uint16_t kPlainMark = 3;
}  // namespace StgLayout

class StgBase : public ObjectCollection {
    LARK_DECLARE_CLASS(StgBase)
public:
    StgBase() {}
};

// The sector allocation table. Its parts are the sectors that hold it; a
// free cache per part lists the part's free entries, lowest last, built on
// first need.
class StgFat : public StgBase {
    LARK_DECLARE_CLASS(StgFat)
public:
    StgFat() : m_owner(nullptr), m_nSectorSize(512), m_nUnitSize(512) {}
    StgFat(ObjectStg* owner, uint32_t sectorSize, uint32_t unitSize);

    // File offset of a unit; -1 when it has none.
    virtual int64_t getUnitOffset(uint32_t unit);
    // The sector holding part k, or -1.
    virtual int32_t getTableSector(int32_t k);
    virtual int32_t getTableSectorCount();
    virtual void ensureUnit(uint32_t unit);
    // Creates part k; answers its sector. Throws IOException past the
    // engine's limits.
    virtual int32_t addTableSector(int32_t k);

    // File offset of part k, or -1.
    int64_t getTableSectorOffset(int32_t k);
    // File offset of part k when its first entry lies in the file, or -1.
    int64_t getTablePartStart(int32_t k);
    int32_t freeCount(int32_t k);
    int32_t findTableSectorWithFree(int32_t minimum);
    // Takes a free unit, from part k when it has one; marks it ENDOFCHAIN.
    int32_t allocUnit(bool preferPart, int32_t k);
    // A unit linked after last, which must end its chain; -1 otherwise.
    int32_t appendUnit(uint32_t last);
    // Appends the chain from start; ends at a special value, a missing
    // part, a unit met before, or as many units as the table can have.
    void readChain(uint32_t start, std::vector<uint32_t>& list);
    void freeChain(std::vector<uint32_t>& list, size_t keep);

    uint32_t entriesPerPart() const { return m_nSectorSize / 4; }
    // The table's entry for a unit; FREESECT when its part is missing. A
    // part cut short by the file's end still gives the entries it holds.
    uint32_t getEntry(uint32_t unit);
    bool setEntry(uint32_t unit, uint32_t value);

    ObjectStg* m_owner;  // not counted
    std::vector<std::vector<uint32_t>> m_free;
    std::vector<bool> m_freeBuilt;
    uint32_t m_nSectorSize;
    uint32_t m_nUnitSize;
};

class StgStream;
class StgSectorChain;

// The mini table: units are mini sectors of the root entry's stream; the
// table's parts are a chain of regular sectors.
class StgMiniFat : public StgFat {
    LARK_DECLARE_CLASS(StgMiniFat)
public:
    StgMiniFat() : m_tableChain(nullptr), m_miniStream(nullptr) {}
    StgMiniFat(ObjectStg* owner, uint32_t sectorSize, uint32_t unitSize);
    ~StgMiniFat() override;

    int64_t getUnitOffset(uint32_t unit) override;
    int32_t getTableSector(int32_t k) override;
    int32_t getTableSectorCount() override;
    void ensureUnit(uint32_t unit) override;
    int32_t addTableSector(int32_t k) override;

    void setMiniStream(StgStream* stream);

    StgSectorChain* m_tableChain;  // owned
    StgStream* m_miniStream;       // one reference held
};

// An ordered list of units and the table that owns them.
class StgSectorChain : public StgBase {
    LARK_DECLARE_CLASS(StgSectorChain)
public:
    StgSectorChain() : m_table(nullptr) {}
    explicit StgSectorChain(StgFat* table) : m_table(table) {}

    bool hasChildren() override { return true; }
    SmartObject<VectorObject> getChildren() override;

    uint8_t* getSectorAddress(int32_t i);
    int64_t getSectorOffset(int32_t i);
    uint8_t* getSectorAddressGrowing(int32_t i);
    int32_t appendSector();
    void setSize(uint32_t bytes);
    uint32_t unitSize() const { return m_table ? m_table->m_nUnitSize : 512; }
    int32_t count() const { return static_cast<int32_t>(m_sectors.size()); }

    std::vector<uint32_t> m_sectors;
    StgFat* m_table;  // not counted
};

class StgDirectory : public StgSectorChain {
    LARK_DECLARE_CLASS(StgDirectory)
public:
    StgDirectory() : m_owner(nullptr) {}
    StgDirectory(ObjectStg* owner, StgFat* table) : StgSectorChain(table), m_owner(owner) {}

    // Offset of the entry, or -1.
    int64_t getEntryOffset(int32_t id) const;
    int32_t allocEntry();
    void rebuildFreeList();

    ObjectStg* m_owner;              // not counted
    std::vector<uint32_t> m_entries;  // entry id to its offset; 0: none
    std::vector<uint32_t> m_freeIds;
};

class StgStream : public StgSectorChain {
    LARK_DECLARE_CLASS(StgStream)
public:
    StgStream() : m_nEntryId(-1), m_nEntryOffset(0), m_owner(nullptr) {}
    String toString() const override;

    bool isCompressed() const;
    uint32_t getSize() const;
    void updateSize(uint32_t newSize);
    void copyFrom(StgStream* other, uint32_t size);
    // Bytes at a position of the stream; answers the count copied.
    uint32_t read(uint32_t position, uint8_t* buffer, uint32_t count);
    // Writes at a position, growing the chain; raises the size.
    void write(uint32_t position, const uint8_t* data, uint32_t count);

    int32_t m_nEntryId;
    String m_name;
    uint32_t m_nEntryOffset;  // of its directory entry
    ObjectStg* m_owner;       // not counted
};

class StgStorage : public StgBase {
    LARK_DECLARE_CLASS(StgStorage)
public:
    StgStorage() : m_nValue(0) {}
    String toString() const override { return m_name; }

    String m_name;
    int32_t m_nValue;
};

class ObjectStg : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectStg)
public:
    ObjectStg();
    ~ObjectStg() override;

    // Binds the object to the header at the start of its bytes: the tables
    // and the directory chain. False for bytes that are no compound file
    // this engine reads (signature, sector sizes).
    bool bindHeader();
    // Fills the entry table from the directory chain, one entry per used
    // slot, and rebuilds the free list.
    void readDirectory();
    // What of the file lies past its end, in words: the first structure
    // met (double-indirect table, allocation table, directory, mini table,
    // mini stream, then the streams of the tree) that is not all there;
    // empty for a file that is whole. Call after readDirectory.
    String findDamage();
    // Every structure is reached through offsets, so a moved mapping needs
    // nothing taken again.
    void updateBase() override {}

    // Bytes of the file: an address for [offset, offset + size), or null.
    uint8_t* address(uint64_t offset, uint64_t size);
    uint32_t length();
    uint32_t read32(uint64_t offset);
    uint16_t read16(uint64_t offset);
    bool write32(uint64_t offset, uint32_t value);
    bool write16(uint64_t offset, uint16_t value);
    void writeByte(uint64_t offset, uint8_t value);
    uint32_t sectorSize() const { return m_pFat ? m_pFat->m_nSectorSize : 512; }
    // Grows the mapped file to at least the length; false when it cannot.
    bool growTo(uint64_t length);

    // Entries.
    int64_t getEntry(int32_t id) const { return m_pDirectory ? m_pDirectory->getEntryOffset(id) : -1; }
    uint8_t entryType(int32_t id);
    uint32_t entryField(int32_t id, uint32_t field);
    String entryName(int32_t id);
    StgStream* openStream(const String& name, int32_t id, uint32_t size);
    StgStream* getStream(int32_t id);
    int32_t createEntry(const String& name, int32_t parentId);
    int32_t createStreamEntry(const String& name, int32_t parentId, uint32_t sizeHint);
    int32_t createStorage(const String& name, int32_t parentId);
    void renameEntry(int32_t id, const String& newName, int32_t parentId);
    void deleteEntry(int32_t id, int32_t parentId);
    void createRootAndMiniTable();
    // Makes the mini table and opens the root's stream as the mini stream
    // when the file has none yet. Throws without a root entry.
    void ensureMiniTable();
    // Ends a rewrite of a stream with the count of bytes written: the entry
    // holds exactly that many, the chain is cut to them, and the stream
    // moves into the mini stream below the cutoff and out of it at the
    // cutoff or above. Nothing written leaves the stream as it was.
    // Answers the stream now open for the entry.
    StgStream* commitStream(int32_t id, uint32_t written);
    void setCompressed(bool compressed);
    bool isCompressed();
    int64_t getMiniTableOffset();
    void setEntryName(uint32_t entryOffset, const String& name);
    // The children of a storage in tree order; a cycle or a link outside
    // the table ends the walk there.
    void forEachChild(int32_t storageId, const std::function<void(int32_t)>& visit);
    void forEachChild(int32_t storageId, std::vector<bool>& seen, const std::function<void(int32_t)>& visit);
    // Every entry below a storage once, parents before their children, with
    // its parent's id; an entry met a second time (a link back up the tree
    // or across it) is passed over.
    void forEachEntry(int32_t storageId, const std::function<void(int32_t id, int32_t parentId)>& visit);
    // The id of the named child of a storage, or -1.
    int32_t findChild(int32_t storageId, const String& name);

    // Tree operations.
    void insertIntoTree(int32_t id, int32_t nodeId);
    void insertIntoStorage(int32_t id, int32_t parentId);
    void removeFromTree(int32_t id, int32_t nodeId);
    void removeFromStorage(int32_t id, int32_t parentId);
    int32_t detach(int32_t id);
    // Tree order: name length first, then the names with A-Z folded.
    int compareEntries(uint32_t a, uint32_t b);

    FileSet* m_pRootFileSet;       // the "Storage" tree, held as a child; not counted
    StgFat* m_pFat;                // owned
    StgMiniFat* m_pMiniFat;        // owned; null without a mini table
    StgDirectory* m_pDirectory;    // owned
    VectorObject* m_streams;       // owned, StgStream by entry id
    std::vector<int32_t> m_difat;  // the table sectors past the header's

private:
    void readDifat();
    // The text for a structure at an offset that is not all in the file;
    // empty when [offset, offset + size) is.
    String cutText(const char* what, uint64_t offset, uint64_t size);
    // The first of the sectors, up to count of them, that is not all in the
    // file, in words; empty when all are.
    String firstCut(const char* what, const std::vector<uint32_t>& sectors, uint64_t count);
    String findTableDamage();
    String findStreamDamage();
    uint64_t sectorOffset(uint32_t sector) const { return (uint64_t(sector) + 1) * sectorSize(); }
    int32_t linkOf(int32_t id, uint32_t field);
};

// Registers StgBase, StgFat, StgMiniFat, StgSectorChain, StgDirectory,
// StgStream, StgStorage and ObjectStg.
void registerStgClasses();
