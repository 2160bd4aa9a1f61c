/*
 * Turns the bytes of an image file into the plain members of PeImageInfo. read has readHeaders
 * check the signatures and locate the section table and the data directories, then collects the
 * sections, and last reads the debug and export directories. That order is needed because both
 * directories are given as relative addresses, which rvaToOffset can map only once m_headersSize
 * and m_sections are filled. A damaged directory does not make read fail; what was read before the
 * damage stays.
 */
#include "winbin/debug/PeImageInfo.h"

#include <algorithm>

#include "io/ByteReader.h"
#include "winbin/debug/PdbFile.h"

namespace pdb {

namespace {

constexpr uint32_t kCodeView = 2;
constexpr uint32_t kRsds = 0x53445352;  // "RSDS"
constexpr uint32_t kDebugEntrySize = 28;
// Export tables longer than this are taken as damage.
constexpr uint32_t kMaxExports = 1 << 20;

}  // namespace

// The signatures and the first COFF fields are read in sequence, the rest is peeked at offsets
// from the start of the file. In a PE32 header with 16 directories, these begin 96 bytes into the
// optional header and end at 96 + 16 * 8 = 224.
bool PeImageInfo::readHeaders(const uint8_t* data, size_t size, uint32_t* directories, uint32_t* directoryCount,
                              uint32_t* sectionTable, uint16_t* sectionCount) {
    ByteReader reader(data, size);
    uint16_t mz = 0, optionalSize = 0, magic = 0;
    uint32_t peOffset = 0, signature = 0;
    if (!reader.readU16(&mz) || mz != 0x5A4D || !reader.peekU32(60, &peOffset) || !reader.seek(peOffset) ||
        !reader.readU32(&signature) || signature != 0x00004550)
        return false;
    size_t coff = reader.offset();
    if (!reader.readU16(&m_machine) || !reader.readU16(sectionCount) || !reader.readU32(&m_timeDateStamp) ||
        !reader.peekU16(coff + 16, &optionalSize))
        return false;
    size_t optional = coff + 20;
    if (!reader.peekU16(optional, &magic) || (magic != 0x10B && magic != 0x20B)) return false;
    bool plus = magic == 0x20B;
    uint32_t base32 = 0;
    // PE32 has another 4-byte field at 24 and its base at 28; PE32+ uses all eight bytes from 24
    // for the base. Both end at 32, so the fields at 56, 60 and 64 need no distinction.
    if (plus ? !reader.peekU64(optional + 24, &m_imageBase) : !reader.peekU32(optional + 28, &base32)) return false;
    if (!plus) m_imageBase = base32;
    if (!reader.peekU32(optional + 56, &m_imageSize) || !reader.peekU32(optional + 60, &m_headersSize) ||
        !reader.peekU32(optional + 64, &m_checkSum) || !reader.peekU32(optional + (plus ? 108 : 92), directoryCount))
        return false;
    *directories = static_cast<uint32_t>(optional + (plus ? 112 : 96));
    *directoryCount = std::min<uint32_t>(*directoryCount, 16);
    // Directories that overrun the declared optional header are dropped together; the image still
    // loads, without exports or CodeView record.
    if (*directories + *directoryCount * 8u > optional + optionalSize) *directoryCount = 0;
    *sectionTable = static_cast<uint32_t>(optional + optionalSize);
    return true;
}

bool PeImageInfo::read(const uint8_t* data, size_t size) {
    uint32_t directories = 0, directoryCount = 0, sectionTable = 0;
    uint16_t sectionCount = 0;
    if (!readHeaders(data, size, &directories, &directoryCount, &sectionTable, &sectionCount)) return false;
    ByteReader reader(data, size);
    for (uint16_t i = 0; i < sectionCount; ++i) {
        ImageSection section{};
        // A table cut short by the end of the file keeps the sections read before the cut.
        size_t at = sectionTable + i * 40u;
        if (!reader.peekU32(at + 8, &section.virtualSize) || !reader.peekU32(at + 12, &section.rva) ||
            !reader.peekU32(at + 16, &section.fileSize) || !reader.peekU32(at + 20, &section.fileOffset))
            break;
        m_sections.push_back(section);
    }
    uint32_t rva = 0, length = 0;
    // Entries are 8 bytes, so directory 6 lies at 6 * 8 = 48 and needs a count of at least 7.
    if (directoryCount > 6 && reader.peekU32(directories + 48, &rva) && reader.peekU32(directories + 52, &length))
        readDebugDirectory(data, size, rva, length);
    if (directoryCount > 0 && reader.peekU32(directories, &rva) && reader.peekU32(directories + 4, &length))
        readExports(data, size, rva, length);
    return true;
}

bool PeImageInfo::rvaToOffset(uint32_t rva, uint32_t* offset) const {
    // The headers are mapped at the start of the image as they lie in the file, so address and
    // offset are equal.
    if (rva < m_headersSize) return *offset = rva, true;
    for (const ImageSection& section : m_sections) {
        uint32_t extent = std::max(section.virtualSize, section.fileSize);
        if (rva >= section.rva && rva - section.rva < extent) {
            // The tail of a section beyond its file bytes exists in memory alone. With rva 0x1000,
            // virtualSize 0x3000, fileSize 0x200 and fileOffset 0x400, address 0x1010 gives 0x410,
            // while 0x1200 gives false.
            if (rva - section.rva >= section.fileSize) return false;
            *offset = section.fileOffset + (rva - section.rva);
            return true;
        }
    }
    return false;
}

void PeImageInfo::readDebugDirectory(const uint8_t* data, size_t size, uint32_t rva, uint32_t length) {
    uint32_t offset = 0;
    if (!rvaToOffset(rva, &offset)) return;
    ByteReader reader(data, size);
    for (uint32_t at = 0; at + kDebugEntrySize <= length; at += kDebugEntrySize) {
        uint32_t type = 0, dataSize = 0, pointer = 0, magic = 0;
        // The field at 24 is already a file offset, so pointer is used below without rvaToOffset.
        if (!reader.peekU32(offset + at + 12, &type) || !reader.peekU32(offset + at + 16, &dataSize) ||
            !reader.peekU32(offset + at + 24, &pointer))
            return;
        if (type != kCodeView) continue;
        ByteReader record;
        if (!reader.seek(pointer) || !reader.readSub(std::min<size_t>(dataSize, reader.remaining()), &record)) continue;
        if (!record.readU32(&magic) || magic != kRsds || !record.readBytes(m_guid, sizeof m_guid) ||
            !record.readU32(&m_age) || !readCString(record, &m_pdbPath))
            continue;
        // Set only after the whole record was read. A record that breaks off may have left bytes
        // in m_guid or m_age, so test this flag before using them.
        m_hasCodeView = true;
        return;
    }
}

std::string PeImageInfo::readName(const uint8_t* data, size_t size, uint32_t rva) const {
    uint32_t offset = 0;
    std::string name;
    ByteReader reader(data, size);
    if (rvaToOffset(rva, &offset) && reader.seek(offset)) readCString(reader, &name);
    return name;
}

// Names point at functions through the ordinal table; a function without a
// name is exported by ordinal. A function address inside the directory is a
// forwarder's text.
void PeImageInfo::readExports(const uint8_t* data, size_t size, uint32_t rva, uint32_t length) {
    uint32_t offset = 0;
    ByteReader reader(data, size);
    uint32_t nameRva = 0, base = 0, functionCount = 0, nameCount = 0, functions = 0, names = 0, ordinals = 0;
    if (!rva || !rvaToOffset(rva, &offset) || !reader.peekU32(offset + 12, &nameRva) ||
        !reader.peekU32(offset + 16, &base) || !reader.peekU32(offset + 20, &functionCount) ||
        !reader.peekU32(offset + 24, &nameCount) || !reader.peekU32(offset + 28, &functions) ||
        !reader.peekU32(offset + 32, &names) || !reader.peekU32(offset + 36, &ordinals))
        return;
    m_exportDirectoryRva = rva;
    m_exportName = readName(data, size, nameRva);
    // Each table entry takes at least two bytes of the file.
    functionCount = std::min({functionCount, kMaxExports, static_cast<uint32_t>(size / 4)});
    nameCount = std::min(nameCount, static_cast<uint32_t>(size / 4));
    std::vector<std::string> functionNames(functionCount);
    for (uint32_t i = 0; i < std::min(nameCount, kMaxExports); ++i) {
        uint32_t nameOffset = 0, ordinalOffset = 0, entry = 0;
        uint16_t ordinal = 0;
        // Both entries are mapped anew for each name, so the loop stops where either table leaves
        // the file's bytes.
        if (!rvaToOffset(names + i * 4, &nameOffset) || !rvaToOffset(ordinals + i * 2, &ordinalOffset) ||
            !reader.peekU32(nameOffset, &entry) || !reader.peekU16(ordinalOffset, &ordinal))
            break;
        // The ordinal table holds indices into the function table, without the base: with base 5,
        // an entry of 2 names function 2, which is exported as ordinal 7. If several names lead to
        // one function, the last one stays.
        if (ordinal < functionCount) functionNames[ordinal] = readName(data, size, entry);
    }
    for (uint32_t i = 0; i < functionCount; ++i) {
        uint32_t at = 0, address = 0;
        if (!rvaToOffset(functions + i * 4, &at) || !reader.peekU32(at, &address)) break;
        // A zero address is a gap in the ordinals. Skipping it does not shift later ones, as the
        // ordinal comes from i.
        if (address == 0) continue;
        bool forwarder = address >= rva && address - rva < length;
        m_exports.push_back({functionNames[i], base + i, address, forwarder});
    }
}

}  // namespace pdb
