// Tar archives: ParserTar turns an archive into a memory tree of its
// members, ViewerTar into a record view of its header blocks, and TarWriter
// writes the data files of a file set into a new archive.
//
//   archive  (header block, data padded to 512 bytes)*, zero blocks
//   header   name[100] mode[8] uid[8] gid[8] size[12] mtime[12] chksum[8]
//            typeflag[1] linkname[100] magic[6] version[2] uname[32]
//            gname[32] devmajor[8] devminor[8] prefix[155] unknown[12]
// Numbers are ASCII octal. The reader checks no magic or checksum: every
// block with a name is a member, every block without one is passed over.
// A member's path is its name field, joined to the prefix field in ustar
// headers, or the name a preceding GNU long-name member or pax header
// gave; those helper members and directory entries make no file. Paths
// become tree paths without empty, "." or ".." parts, so no member lands
// outside the tree. No read passes the end of the bytes: a member's data
// are cut there, and a header block cut by it ends the walk. A later member
// of a path replaces an earlier one, as extracting does.
//
// Symbolic (type 2) and hard (type 1) links become link files: the target
// is the linkname field, or what a GNU long-link member or a pax "linkpath"
// record gave. Once every member is read, each link is followed inside the
// tree (a symbolic target from the link's folder, a hard one from the
// archive's top; links on the way are followed, at most 40 of them) and
// takes the bytes of the file it reaches; one that leads outside the
// archive, to a folder or round in a loop has no bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "containers/MappedOutput.h"
#include "filesets/MemFileSet.h"
#include "filesets/ParserByteArray.h"

class ObjectFields;

// The record table of the namespace "Tar", built once on first need.
struct TarRecords {
    static SmartObject<ObjectFields> FileHeader;

    static void ensureRegistered();
};

namespace TarLayout {
constexpr uint32_t kBlockSize = 512;
constexpr uint32_t kNameSize = 100;
constexpr uint32_t kModeOffset = 100;
constexpr uint32_t kUidOffset = 108;
constexpr uint32_t kGidOffset = 116;
constexpr uint32_t kSizeOffset = 124;
constexpr uint32_t kSizeWidth = 12;
constexpr uint32_t kMtimeOffset = 136;
constexpr uint32_t kChecksumOffset = 148;
constexpr uint32_t kTypeOffset = 156;
constexpr uint32_t kLinkNameOffset = 157;
constexpr uint32_t kMagicOffset = 257;
constexpr uint32_t kVersionOffset = 263;
constexpr uint32_t kUnameOffset = 265;
constexpr uint32_t kGnameOffset = 297;
constexpr uint32_t kDevMajorOffset = 329;
constexpr uint32_t kDevMinorOffset = 337;
constexpr uint32_t kPrefixOffset = 345;
constexpr uint32_t kPrefixSize = 155;
constexpr uint32_t kUnknownOffset = 500;
}  // namespace TarLayout

// One member; its pointers point into the archive's bytes.
class TarFile : public ObjectCollection {
    LARK_DECLARE_CLASS(TarFile)
public:
    TarFile() : m_header(nullptr), m_data(nullptr), m_size(0) {}

    const uint8_t* m_header;
    const uint8_t* m_data;
    int32_t m_size;  // the header's size field
};

class ObjectTar : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectTar)
public:
    ObjectTar();
    ~ObjectTar() override;

    int getEntryCount() const { return m_entries ? m_entries->size() : 0; }
    // Null for an index outside the list.
    TarFile* getEntry(int32_t index) const;

    VectorObject* m_entries;  // owned, of TarFile, in archive order
};

class ParserTar : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserTar)
public:
    ParserTar();
    ~ParserTar() override;

    SmartObject<Object> parse(const String& fileName) override;
    void readEntry();

    RootMemFileSet* m_root;  // one reference held
    ObjectTar* m_archive;    // one reference held

private:
    void addToTree(TarFile* entry, uint8_t type);
    uint32_t dataLength(const TarFile* entry) const;
    // The file node of a tree path, of the kind the member needs; a node of
    // the other kind at that path goes.
    MemDataFile* placeFile(const char* treePath, int length, bool link, const String& target);
    void resolveLinks();

    // Places the members in the tree during a parse.
    std::unique_ptr<ArchivePathCursor> m_cursor;

    String m_strNextPath;  // from a long-name member or pax header, for the next member
    String m_strNextLink;  // from a long-link member or pax header, for the next member
    std::vector<SmartObject<MemLinkFile>> m_links;  // in archive order
};

class ViewerTar : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerTar)
public:
    ViewerTar();
    ~ViewerTar() override;

    SmartObject<Object> parse(const String& fileName) override;
    void readEntry(ObjectTar* parent);

    ObjectTar* m_archive;  // one reference held
};

// The text of a name field: up to its first zero byte, at most width bytes.
String tarFieldText(const uint8_t* field, uint32_t width);
// An octal number field read as strtol reads base 8: leading white space
// skipped, digits up to the first other character or zero byte, 0 when
// there is none; values past the 32-bit range saturate.
int32_t tarOctalValue(const uint8_t* field, uint32_t width);

// Writes the data files directly inside a set, one header block and the
// padded data each; files of sub-folders are not written. Headers are of
// the old form: no magic, type 0, mode 644, owner 1000, the file's time of
// last writing (0 for a file that keeps none). A name
// longer than 100 bytes is written whole in a GNU long-name member
// ("././@LongLink", type 'L', the name and a zero byte as its data) before
// the member, and both headers then take the GNU magic "ustar  ".
class TarWriter {
public:
    TarWriter();
    ~TarWriter();

    // Throws IOException when the path lies inside the set, when a file
    // cannot be read or when the archive would pass 2 GiB.
    void writeFileSet(FileSet* set, const String& path);

    void open(const String& path);
    void writeFile(DataFile* file);
    void release();
    // What the last archive holds: its members and its length in bytes.
    int getEntryCount() const { return m_nEntries; }
    uint32_t getLength() const { return m_nPosition; }

    // The text and its zero byte, no more than width bytes, zeros after.
    static void writeText(const String& text, unsigned char* field, uint32_t width);
    // Octal digits right-aligned behind spaces, cut to width; no terminator.
    static void writeOctal(uint32_t value, unsigned char* field, uint32_t width);
    // The header sum with the checksum field counted as spaces.
    static uint32_t headerChecksum(const unsigned char* header);

    static constexpr uint32_t kMode = 0644;
    static constexpr uint32_t kOwner = 1000;
    static constexpr const char* kLongNameMember = "././@LongLink";
    static constexpr char kLongNameType = 'L';

private:
    unsigned char* headerBlock();
    void fillHeader(unsigned char* header, const String& name, uint32_t length, uint32_t mtime);
    // One header (GNU form with the type when gnu) and the padded data.
    void writeMember(const String& name, char type, const unsigned char* data, uint32_t length, uint32_t mtime,
                     bool gnu);
    // Seconds since 1970 as the field holds them: none before, at most 32 bits.
    static uint32_t mtimeOf(DataFile* file);
    static uint64_t paddedSize(uint64_t length);

    MappedOutput m_output;
    uint32_t m_nPosition;
    int m_nEntries;  // members written, long-name members not counted
};

// Registers TarFile, ObjectTar, ParserTar and ViewerTar.
void registerTarClasses();
