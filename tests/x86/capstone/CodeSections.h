// The code section of a COFF object or of a PE image, read with the checked
// byte reader. COFF: a 20-byte file header (machine, section count, ...,
// optional-header size at 16) and 40-byte section headers after the
// optional header (name[8], virtual size, virtual address, raw size, raw
// offset, ...). A PE image puts "PE\0\0" and that header at the offset kept
// at 0x3C of its MS-DOS header.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "io/ByteReader.h"

struct CodeSection {
    bool found = false;
    uint32_t virtualAddress = 0;
    std::vector<uint8_t> bytes;
};

inline std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every section marked as code (0x20 in its characteristics), in table
// order: ".text" of an image, ".text" and the ".text$name" sections of an
// object's inline functions.
inline std::vector<CodeSection> findCodeSections(const std::vector<uint8_t>& file) {
    std::vector<CodeSection> sections;
    ByteReader in(file.data(), file.size());
    uint16_t magic = 0;
    size_t header = 0;
    bool image = in.peekU16(0, &magic) && magic == 0x5A4D;
    if (image) {
        uint32_t peOffset = 0, signature = 0;
        if (!in.peekU32(0x3C, &peOffset) || !in.peekU32(peOffset, &signature) || signature != 0x4550) return sections;
        header = size_t(peOffset) + 4;
    }
    uint16_t count = 0, optional = 0;
    if (!in.peekU16(header + 2, &count) || !in.peekU16(header + 16, &optional)) return sections;
    size_t table = header + 20 + optional;
    for (uint16_t i = 0; i < count; ++i) {
        ByteReader entry;
        uint32_t virtualSize = 0, address = 0, rawSize = 0, rawOffset = 0, flags = 0;
        if (!in.seek(table + size_t(i) * 40) || !in.readSub(40, &entry)) return sections;
        entry.skip(8);
        entry.readU32(&virtualSize);
        entry.readU32(&address);
        entry.readU32(&rawSize);
        entry.readU32(&rawOffset);
        entry.seek(36);
        entry.readU32(&flags);
        if (!(flags & 0x20)) continue;
        uint32_t size = image && virtualSize && virtualSize < rawSize ? virtualSize : rawSize;
        if (!ByteReader::contains(file.size(), rawOffset, size)) continue;
        CodeSection section;
        section.found = true;
        section.virtualAddress = address;
        section.bytes.assign(file.begin() + rawOffset, file.begin() + rawOffset + size);
        sections.push_back(std::move(section));
    }
    return sections;
}
