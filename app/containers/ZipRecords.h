// The records of ZIP archives, the record walk shared by the ZIP parsers,
// and ViewerZip, which shows an archive as a tree of its records.
//
// Every number is little-endian. A record is recognised by the 32-bit value
// at its start; anything else ends a walk, and the viewer shows the bytes
// from there on as one binary node. No read passes the end of the bytes.
#pragma once

#include <cstdint>

#include "filesets/ParserByteArray.h"

class ObjectFields;

// The record tables of the namespace "Zip", built once on first need.
struct ZipRecords {
    static SmartObject<ObjectFields> FileHeader;
    static SmartObject<ObjectFields> ExtraHeader;
    static SmartObject<ObjectFields> DataDescriptor;
    static SmartObject<ObjectFields> CentralDir;
    static SmartObject<ObjectFields> DigitalSignature;
    static SmartObject<ObjectFields> Zip64EndOfCentralDir;
    static SmartObject<ObjectFields> Zip64EndOfCentralDirLocator;
    static SmartObject<ObjectFields> EndOfCentralDir;

    static void ensureRegistered();
};

// Fixed sizes and field offsets the parsers and the writer use.
namespace ZipLayout {
constexpr uint32_t kLocalHeaderSize = 30;
constexpr uint32_t kCentralHeaderSize = 46;
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kZip64EndRecordSize = 56;
constexpr uint32_t kZip64LocatorSize = 20;
constexpr uint16_t kFlagDataDescriptor = 0x0008;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// Local header offsets.
constexpr uint32_t kLocalFlags = 6;
constexpr uint32_t kLocalMethod = 8;
constexpr uint32_t kLocalTime = 10;
constexpr uint32_t kLocalDate = 12;
constexpr uint32_t kLocalCrc = 14;
constexpr uint32_t kLocalCompressedSize = 18;
constexpr uint32_t kLocalUncompressedSize = 22;
constexpr uint32_t kLocalNameLength = 26;
constexpr uint32_t kLocalExtraLength = 28;
}  // namespace ZipLayout

// What the 32-bit value at a position starts.
enum class ZipRecordKind { localHeader, centralDir, digitalSignature, endOfCentralDir, zip64End, zip64Locator, spanningMarker, none };

// The record at an offset of the bytes; none when fewer than 4 bytes remain.
ZipRecordKind readRecordAt(const uint8_t* base, uint32_t size, uint32_t offset);

// The length of an entry's data that starts at dataStart, from its local
// header at headerOffset: the stated compressed size (cut at the end of the
// bytes), or for an entry written with sizes after its data (bit 3) the
// distance to the next local or central header found by a search at every
// byte, or to the end of the bytes.
uint32_t skipFileData(const uint8_t* base, uint32_t size, uint32_t headerOffset, uint32_t dataStart);

class ViewerZip : public ParserByteArray {
    LARK_DECLARE_CLASS(ViewerZip)
public:
    ViewerZip();
    ~ViewerZip() override;

    SmartObject<Object> parse(const String& fileName) override;

    ObjectByteArray* m_result;  // one reference held

private:
    bool fits(ObjectFields* fields);
    void readEntryNode(ObjectVector* result);
    void readExtraField(ObjectVector* entry, uint32_t length);
    void readZip64Node(ObjectVector* result);
};
