// What the symbol handler needs of a PE image file: its preferred base and
// size, the section table (to turn relative addresses into file offsets),
// the CodeView record of the debug directory that names the program
// database, and the export directory.
//
// MS-DOS header: "MZ", e_lfanew (u32) at 60. PE header: "PE\0\0", the 20-byte
// COFF header, the optional header (magic 0x10B PE32 or 0x20B PE32+) with
// its data directories (0 exports, 6 debug), then 40-byte section headers.
// Debug directory entries are 28 bytes; type 2 (CodeView) points at an
// "RSDS" record: GUID (16), age (u32), path of the database (zero-ended).
// Export directory: Name at 12, Base at 16, NumberOfFunctions at 20,
// NumberOfNames at 24, then the RVAs of the function, name and ordinal
// tables. Every read is bounded by the file; a table that leads outside it
// is cut where it leaves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pdb {

struct ImageSection {
    uint32_t rva;
    uint32_t virtualSize;
    uint32_t fileOffset;
    uint32_t fileSize;
};

struct ImageExport {
    std::string name;  // empty for an export by ordinal only
    uint32_t ordinal;
    uint32_t rva;
    bool forwarder;
};

class PeImageInfo {
public:
    // False when the bytes are not a PE image.
    bool read(const uint8_t* data, size_t size);
    // The file offset of a relative address, false outside every section's
    // bytes (the headers count as a section of their own).
    bool rvaToOffset(uint32_t rva, uint32_t* offset) const;

    uint16_t m_machine = 0;
    uint32_t m_timeDateStamp = 0;
    uint32_t m_checkSum = 0;
    uint64_t m_imageBase = 0;
    uint32_t m_imageSize = 0;
    uint32_t m_headersSize = 0;
    std::vector<ImageSection> m_sections;
    // CodeView record of the debug directory.
    bool m_hasCodeView = false;
    uint8_t m_guid[16] = {};
    uint32_t m_age = 0;
    std::string m_pdbPath;
    // Exports.
    std::string m_exportName;
    uint32_t m_exportDirectoryRva = 0;
    std::vector<ImageExport> m_exports;

private:
    bool readHeaders(const uint8_t* data, size_t size, uint32_t* directories, uint32_t* directoryCount,
                     uint32_t* sectionTable, uint16_t* sectionCount);
    void readDebugDirectory(const uint8_t* data, size_t size, uint32_t rva, uint32_t length);
    void readExports(const uint8_t* data, size_t size, uint32_t rva, uint32_t length);
    std::string readName(const uint8_t* data, size_t size, uint32_t rva) const;
};

}  // namespace pdb
