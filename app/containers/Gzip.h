// gzip files: ViewerGzip shows the header records of a file, ParserGzip
// finds the compressed data of its first member, and decompressGzip
// inflates every member into one memory file, as gzip -d does. GzipWriter
// writes one data file as one member.
//
//   member  1F 8B method:1 flags:1 mtime:4 xfl:1 os:1
//           [xlen:2 extra[xlen]] [name\0] [comment\0] [crc16:2]
//           deflate data, crc32:4, isize:4
// Every number is little-endian. A member whose trailer is followed by the
// magic is followed by another member; anything else after a member's
// deflate data (zero padding, appended bytes, or the 4-byte check value
// that older writers left there) is not inflated. The
// optional parts are bounded by the bytes: a name or comment that runs to
// the end stops there, and the data then start at the end.
#pragma once

#include <cstdint>

#include "containers/MappedOutput.h"
#include "filesets/MemFileSet.h"
#include "filesets/ParserByteArray.h"

class ObjectFields;

// The record tables of the namespace "Gzip", built once on first need.
struct GzipRecords {
    static SmartObject<ObjectFields> Header;
    static SmartObject<ObjectFields> Extra;

    static void ensureRegistered();
};

namespace GzipLayout {
constexpr uint32_t kHeaderSize = 10;
constexpr uint8_t kMagic0 = 0x1F;
constexpr uint8_t kMagic1 = 0x8B;
constexpr uint8_t kMethodDeflate = 8;
constexpr uint8_t kFlagText = 0x01;
constexpr uint8_t kFlagHeaderCrc = 0x02;
constexpr uint8_t kFlagExtra = 0x04;
constexpr uint8_t kFlagName = 0x08;
constexpr uint8_t kFlagComment = 0x10;
constexpr uint8_t kOsNtfs = 11;
constexpr uint32_t kTrailerSize = 8;
}  // namespace GzipLayout

// One member; its pointers point into the file's bytes.
class GzipMember : public ObjectCollection {
    LARK_DECLARE_CLASS(GzipMember)
public:
    GzipMember() : m_header(nullptr), m_data(nullptr), m_size(0) {}

    const uint8_t* m_header;
    const uint8_t* m_data;  // the first byte after the header's optional parts
    uint32_t m_size;        // from m_data to the end of the bytes
};

class ObjectGzip : public ObjectByteArray {
    LARK_DECLARE_CLASS(ObjectGzip)
public:
    ObjectGzip();
    ~ObjectGzip() override;

    // Null for an index outside the list.
    GzipMember* getMember(int32_t index) const;

    VectorObject* m_members;  // owned, of GzipMember; not children
};

class ParserGzip : public ParserByteArray {
    LARK_DECLARE_CLASS(ParserGzip)
public:
    ParserGzip();
    ~ParserGzip() override;

    // The file with its first member; null when the bytes do not start
    // with the gzip magic.
    SmartObject<Object> parse(const String& fileName) override;
    void readMember();

    ObjectGzip* m_result;  // one reference held
};

class ViewerGzip : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerGzip)
public:
    ViewerGzip();
    ~ViewerGzip() override;

    // The header records, the name, comment and header check, and the
    // compressed data as one binary node; null without the magic.
    SmartObject<Object> parse(const String& fileName) override;

    ObjectGzip* m_result;  // one reference held

private:
    bool fits(uint32_t size) const { return uint64_t(m_pos) + size <= m_size; }
    void readTextProperty(ObjectVector* group, const char* name);
};

// Whether the bytes start with the gzip magic.
bool isGzipMagic(const uint8_t* data, uint32_t size);

// The first member of the bytes inflated into a memory file named after the
// path without its extension, whose parent is the "Memory" root. Null when
// the bytes are not gzip. The data go into an InflateSink that holds to the
// length the trailer states: past the memory limit they are kept in a
// temporary file (onDisk then says so). Throws IOException, naming the
// path, for damaged or truncated data, for data longer than the sink may
// take (the message gives the limit) and when the memory cannot be had.
SmartObject<MemDataFile> decompressGzip(const String& path, IByteArray* bytes, bool* onDisk = nullptr);

// Writes a data file as one gzip member: the fixed header (no optional
// parts, os "ntfs"), raw deflate data at level 8, and the CRC-32 and length
// of the data. The output is cut to exactly the member.
class GzipWriter {
public:
    GzipWriter();
    ~GzipWriter();

    // Throws IOException when the output is the input file itself or when
    // the input cannot be read; what was written by then stays.
    void writeDataFile(DataFile* file, const String& path);
    // The bytes written by the last writeDataFile.
    uint32_t getLength() const { return m_nOffset; }

    static constexpr int kLevel = 8;

private:
    void open(const String& path);
    void release();

    MappedOutput m_output;
    uint32_t m_nOffset;
};

// Registers GzipMember, ObjectGzip, ParserGzip and ViewerGzip.
void registerGzipClasses();
