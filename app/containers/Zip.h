// ZIP archives read in place: ParserZip lists the entries of an archive in
// the order of their local headers and builds a tree of folders and files
// (RootZipFileSet, ZipFileSet, ZipDataFile) that reads the entries through
// its driver, ZipFileSetType. A whole central directory is the listing: only
// its bytes are read, and an entry's local header is read when the entry is
// opened, so listing costs the same whatever the members hold. Without one
// (cut short, no end record, zip64 sizes) the local headers are walked.
//
// What an entry's data are:
//   - the local header's compressed size, cut at the end of the bytes;
//   - for an entry whose sizes follow its data (flag bit 3, every jar) the
//     sizes and CRC of its central directory header, else those of the data
//     descriptor found after the data;
//   - method 0 is copied, method 8 inflated, any other gives no data.
// Inflating never trusts a stated size for memory: the output grows as data
// arrive, into an InflateSink that takes no more than the stated size
// (memory's limit when none is stated) and keeps what passes that limit in
// a temporary file; a byte more than stated fails the entry. Entries whose
// local headers lie inside an earlier entry's header and data share its
// data: they are damaged and give none. A CRC-32 that
// does not match the bytes fails the entry. Entry names become tree paths
// without empty, "." or ".." parts, drive prefixes or leading separators.
// A damaged archive (cut short, an overwritten header, no end record)
// still gives every entry that can be read; getDamage says what is wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "filesets/ArchiveFileSetType.h"
#include "filesets/ArchiveNodes.h"
#include "filesets/FileSet.h"
#include "filesets/MemFileSet.h"
#include "filesets/ParserByteArray.h"

class DecoderInput;
class ObjectZip;
class ZipFileSetType;

// One entry of an archive; its pointers point into the archive's bytes.
class ZipFile : public ObjectCollection {
    LARK_DECLARE_CLASS(ZipFile)
public:
    ZipFile();

    // The stored bytes as a stream, read in place.
    InputStreamPtr openStoredStream();
    // The entry inflated, as a stream with a byte view (IByteArray); throws
    // IOException for damaged data, a wrong CRC, data past the stated size
    // and an entry that shares its data. onDisk tells whether the data went
    // past the memory limit into a temporary file.
    InputStreamPtr readInflated(bool* onDisk = nullptr);
    InputStreamPtr openInflatedStream();
    // A memory file named after the entry holding its bytes (inflated or
    // stored by its method); null for any other method. onDisk tells
    // whether the bytes went past the memory limit into a temporary file.
    SmartObject<MemDataFile> decompress(bool* onDisk = nullptr);

    // The entry's bytes by method: stored, inflated, or null.
    InputStreamPtr openStream();
    bool isDirectoryEntry() const;
    // An entry listed from the central directory finds its data through its
    // local header on first use; throws IOException when that header is
    // not there.
    void findData();

    const uint8_t* m_header;
    String m_name;
    const uint8_t* m_extra;
    const uint8_t* m_data;
    uint32_t m_size;
    // What the entry says of itself, the central directory's word taking
    // precedence for entries whose sizes follow their data.
    uint16_t m_method;
    uint16_t m_flags;
    uint32_t m_crc;
    uint32_t m_uncompressedSize;
    bool m_bKnownSizes;  // false: no size is known to check
    bool m_bKnownCrc;    // false: no CRC is known to check
    bool m_bOverlaps;    // its header lies inside an earlier entry's data
    // Set while the local header is still to be read: the end of the
    // archive's bytes.
    const uint8_t* m_pDataPending;

private:
    void checkInflated(IByteArray* bytes) const;
    int readInflatedStep(DecoderInput* decoder, uint8_t* data, int length) const;
};

class ObjectZip : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectZip)
public:
    ObjectZip();
    ~ObjectZip() override;

    int getEntryCount() const { return m_entries ? m_entries->size() : 0; }
    // Null for an index outside the list.
    ZipFile* getEntry(int32_t index) const;
    SmartObject<MemDataFile> decompressEntry(DataFile* file, bool* onDisk = nullptr);
    void setDecompressedParent(DataFile* file);

    VectorObject* m_entries;         // owned, of ZipFile
    RootMemFileSet* m_decompressed;  // owned, made on first use
};

class ParserZip : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserZip)
public:
    ParserZip();
    ~ParserZip() override;

    SmartObject<Object> parse(const String& fileName) override;
    void readEntry();

    FileSet* m_root;       // RootZipFileSet, one reference held
    ObjectZip* m_archive;  // one reference held

private:
    struct CentralEntry;
    // False when the archive has no end of central directory record.
    bool readCentralDirectory();
    // The listing from a whole central directory; false when it is not
    // whole or needs zip64 fields.
    bool listFromCentralDirectory();
    bool isWholeCentralDirectory() const;
    bool skipUnknownBytes();
    void noteCutEntry(const ZipFile* entry, uint64_t stated, uint32_t remaining);
    void takeLocalSizes(ZipFile* entry, uint32_t header, uint16_t extraLength);
    bool readZip64Sizes(const uint8_t* extra, uint16_t length, uint64_t& compressed, uint64_t& uncompressed);
    void takeCentralSizes(ZipFile* entry, uint32_t headerOffset);
    void skipDataDescriptor(ZipFile* entry);
    void addToTree(ZipFile* entry, int32_t index);
    void skipZip64End();

    // Local header offset to central header offset, in header order.
    std::vector<std::pair<uint32_t, uint32_t>>* m_central;
    // Places the entries in the tree during a parse.
    std::unique_ptr<ArchivePathCursor> m_cursor;
    // The entry count the end record states.
    uint32_t m_nStatedEntries = 0;
};

class ZipDataFile : public ArchiveDataFile {
    LARK_DECLARE_DATA_OBJECT(ZipDataFile)
public:
    using ArchiveDataFile::ArchiveDataFile;
};

class ZipFileSet : public ArchiveEntryNode<FileSet> {
    LARK_DECLARE_DATA_OBJECT(ZipFileSet)
public:
    using ArchiveEntryNode::ArchiveEntryNode;
};

class RootZipFileSet : public ArchiveRoot<ZipFileSet> {
    LARK_DECLARE_DATA_OBJECT(RootZipFileSet)
public:
    using ArchiveRoot::ArchiveRoot;
    void setArchive(ObjectZip* archive);
};

// The driver of an archive's tree. Nothing reaches the archive's bytes but
// reads; changes are made to the tree in memory only.
class ZipFileSetType : public ArchiveReaderType<ArchiveTreeType<ZipFileSet, ZipDataFile>, ObjectZip> {
    LARK_DECLARE_CLASS(ZipFileSetType)
public:
    // The entry of a data file of this tree, or null.
    ZipFile* entryOf(DataFile* file) const;

    // An entry's length is its inflated size; it exists while the archive
    // holds it.
    ArchiveEntryFacts describeEntry(DataFile* file) override;
    InputStreamPtr openEntry(DataFile* file) override;
};

// An input stream over memory that someone else owns; null when it cannot
// be opened.
InputStreamPtr openMemoryStream(const uint8_t* address, uint32_t length);

// The tree path of an entry name: '/' between parts, with empty, "." and
// ".." parts and a drive prefix dropped.
String zipTreePath(const String& entryName);
// Whether a name is a tree path as it stands: '/' between parts, none of
// them empty, "." or "..", and no '\\' or drive in front.
bool isZipTreePath(const char* text, int length);

// Registers ZipFile, ObjectZip, ZipDataFile, ZipFileSet, RootZipFileSet,
// ParserZip and ViewerZip.
void registerZipParser();
