// Where the bytes of an image's section lie: the image's bytes, the
// section's file offset in them, its start address, the size of its address
// range (virtual size) and how many of those addresses have bytes behind
// them (raw size). Addresses past the raw size, the section's virtual tail,
// have no content.
//
// No pointer is ever made outside the bytes: an address becomes an offset
// into the bytes only after it is checked against the raw size and the
// length of the bytes, and only then a pointer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/ByteReader.h"

struct SectionPE {
    const uint8_t* m_pBytes = nullptr;  // the image's bytes; not owned, null when absent
    size_t m_nLength = 0;               // bytes at m_pBytes
    uint32_t m_nFileOffset = 0;         // of the section's first byte in m_pBytes
    uint32_t m_nStart = 0;              // address of the section
    uint32_t m_nVirtualSize = 0;        // addresses [start, start + virtual size) belong to it
    uint32_t m_nRawSize = 0;            // the first raw-size of them have bytes

    // A record whose raw size is cut to what the bytes hold and to the
    // virtual size.
    static SectionPE make(const uint8_t* bytes, size_t length, uint32_t fileOffset, uint32_t start,
                          uint32_t virtualSize, uint32_t rawSize);

    bool isPresent() const { return m_pBytes != nullptr; }
    bool holds(uint32_t address) const { return address - m_nStart < m_nVirtualSize; }
    bool hasBytes(uint32_t address) const { return isPresent() && address - m_nStart < m_nRawSize; }
    // Both records reach every address through the same byte.
    bool sameMapping(const SectionPE& other) const;
    // A reader over the bytes from the address to the end of the raw part;
    // false when the address has no bytes.
    bool readerAt(uint32_t address, ByteReader* out) const;
    // The 32-bit little-endian word at the address, when all four bytes are
    // there.
    bool readDword(uint32_t address, uint32_t* out) const;
    // The address of a byte given by its offset in the image's bytes; false
    // when the offset lies outside the raw part.
    bool fileOffsetToAddress(size_t offset, uint32_t* address) const;
};
