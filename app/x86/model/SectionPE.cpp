/*
 * Clips a section's raw part to the bytes that exist, then converts between addresses and byte
 * offsets inside that part. The lookups test an address or offset against the bounds set by make
 * before they form a reader or a result.
 */
#include "x86/model/SectionPE.h"

SectionPE SectionPE::make(const uint8_t* bytes, size_t length, uint32_t fileOffset, uint32_t start,
                          uint32_t virtualSize, uint32_t rawSize) {
    SectionPE section;
    section.m_pBytes = bytes;
    section.m_nLength = bytes ? length : 0;
    section.m_nFileOffset = fileOffset;
    section.m_nStart = start;
    section.m_nVirtualSize = virtualSize;
    size_t available = fileOffset <= section.m_nLength ? section.m_nLength - fileOffset : 0;
    if (rawSize > available) rawSize = static_cast<uint32_t>(available);
    if (rawSize > virtualSize) rawSize = virtualSize;
    section.m_nRawSize = rawSize;
    return section;
}

bool SectionPE::sameMapping(const SectionPE& other) const {
    // Each difference may wrap below zero, but unsigned wrapping is the same on both sides, so
    // equal results still mean the same shift from address to byte offset.
    return m_pBytes == other.m_pBytes && m_nFileOffset - m_nStart == other.m_nFileOffset - other.m_nStart;
}

bool SectionPE::readerAt(uint32_t address, ByteReader* out) const {
    if (!hasBytes(address)) return false;
    uint32_t inSection = address - m_nStart;
    size_t offset = size_t(m_nFileOffset) + inSection;
    // hasBytes has shown inSection to be below the raw size, so the count is at least 1.
    size_t count = m_nRawSize - inSection;
    if (!ByteReader::contains(m_nLength, offset, count)) return false;
    ByteReader whole(m_pBytes, m_nLength);
    return whole.seek(offset) && whole.readSub(count, out);
}

bool SectionPE::readDword(uint32_t address, uint32_t* out) const {
    ByteReader in;
    return readerAt(address, &in) && in.readU32LE(out);
}

bool SectionPE::fileOffsetToAddress(size_t offset, uint32_t* address) const {
    if (!isPresent() || offset < m_nFileOffset || offset - m_nFileOffset >= m_nRawSize) return false;
    *address = m_nStart + static_cast<uint32_t>(offset - m_nFileOffset);
    return true;
}
