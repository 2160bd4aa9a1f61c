// ByteReader: a cursor over bytes that came from outside (a file, an
// archive, a resource, a wire). Every read is checked against the length
// before a pointer into the bytes exists, so a short or lying input is a
// failed read, never a read past the end.
//
// Offsets are relative to the start of the bytes given. Numbers are read in
// the reader's byte order (little-endian unless set) or in an explicit one.
// Two families of reads:
//   bool readU32(uint32_t*)   fails and leaves the cursor where it was;
//   uint32_t u32()            throws EOFException* (callers whose contract
//                             is to throw, as the library's readers do).
// A failed read never moves the cursor and never writes its output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/Object.h"

class LARKOBJ_API ByteReader {
public:
    enum ByteOrder { littleEndian, bigEndian };

    ByteReader() : m_pData(nullptr), m_nLength(0), m_nOffset(0), m_order(littleEndian) {}
    ByteReader(const void* data, size_t length, ByteOrder order = littleEndian)
        : m_pData(static_cast<const uint8_t*>(data)), m_nLength(data ? length : 0), m_nOffset(0), m_order(order) {}

    // True when [offset, offset + size) lies inside a buffer of the length;
    // written so that no sum can wrap.
    static bool contains(size_t length, size_t offset, size_t size) {
        return offset <= length && size <= length - offset;
    }

    size_t length() const { return m_nLength; }
    size_t offset() const { return m_nOffset; }
    size_t remaining() const { return m_nLength - m_nOffset; }
    bool atEnd() const { return m_nOffset == m_nLength; }
    ByteOrder byteOrder() const { return m_order; }
    void setByteOrder(ByteOrder order) { m_order = order; }
    // The start of the bytes; for callers that hand the whole span on.
    const uint8_t* data() const { return m_pData; }

    // Moves to an offset inside the bytes or to their end.
    bool seek(size_t offset) {
        if (offset > m_nLength) return false;
        m_nOffset = offset;
        return true;
    }
    bool skip(size_t count) {
        if (count > remaining()) return false;
        m_nOffset += count;
        return true;
    }
    bool has(size_t count) const { return count <= remaining(); }

    bool readU8(uint8_t* out) { return readNumber(out, 1, m_order); }
    bool readU16(uint16_t* out) { return readNumber(out, 2, m_order); }
    bool readU32(uint32_t* out) { return readNumber(out, 4, m_order); }
    bool readU64(uint64_t* out) { return readNumber(out, 8, m_order); }
    bool readU16LE(uint16_t* out) { return readNumber(out, 2, littleEndian); }
    bool readU32LE(uint32_t* out) { return readNumber(out, 4, littleEndian); }
    bool readU64LE(uint64_t* out) { return readNumber(out, 8, littleEndian); }
    bool readU16BE(uint16_t* out) { return readNumber(out, 2, bigEndian); }
    bool readU32BE(uint32_t* out) { return readNumber(out, 4, bigEndian); }
    bool readU64BE(uint64_t* out) { return readNumber(out, 8, bigEndian); }

    // Copies a run of bytes.
    bool readBytes(void* out, size_t count) {
        if (!has(count)) return false;
        if (count) std::memcpy(out, m_pData + m_nOffset, count);
        m_nOffset += count;
        return true;
    }
    // Hands out a pointer to a run of bytes that is known to be there.
    bool readView(size_t count, const uint8_t** out) {
        if (!has(count)) return false;
        *out = m_pData + m_nOffset;
        m_nOffset += count;
        return true;
    }
    // A reader over a run of these bytes, starting at its own offset 0.
    bool readSub(size_t count, ByteReader* out) {
        const uint8_t* start;
        if (!readView(count, &start)) return false;
        *out = ByteReader(start, count, m_order);
        return true;
    }
    // Reads at an offset without moving the cursor.
    bool peekU8(size_t offset, uint8_t* out) const { return peekNumber(offset, out, 1, m_order); }
    bool peekU16(size_t offset, uint16_t* out) const { return peekNumber(offset, out, 2, m_order); }
    bool peekU32(size_t offset, uint32_t* out) const { return peekNumber(offset, out, 4, m_order); }
    bool peekU64(size_t offset, uint64_t* out) const { return peekNumber(offset, out, 8, m_order); }

    // The throwing family.
    uint8_t u8() { uint8_t v; if (!readU8(&v)) throwPastEnd(1); return v; }
    uint16_t u16() { uint16_t v; if (!readU16(&v)) throwPastEnd(2); return v; }
    uint32_t u32() { uint32_t v; if (!readU32(&v)) throwPastEnd(4); return v; }
    uint64_t u64() { uint64_t v; if (!readU64(&v)) throwPastEnd(8); return v; }
    void bytes(void* out, size_t count) { if (!readBytes(out, count)) throwPastEnd(count); }
    const uint8_t* view(size_t count) { const uint8_t* p = nullptr; if (!readView(count, &p)) throwPastEnd(count); return p; }
    void skipOrThrow(size_t count) { if (!skip(count)) throwPastEnd(count); }
    void seekOrThrow(size_t offset) { if (!seek(offset)) throwPastEnd(0); }

    // Numbers decoded from a run already checked by the caller.
    static uint64_t decode(const uint8_t* bytes, size_t size, ByteOrder order) {
        uint64_t value = 0;
        if (order == littleEndian)
            for (size_t i = size; i-- > 0;) value = value << 8 | bytes[i];
        else
            for (size_t i = 0; i < size; ++i) value = value << 8 | bytes[i];
        return value;
    }

    // The bytes of a number in a byte order, for writers that keep the
    // readers' layouts.
    static void encode(uint64_t value, uint8_t* bytes, size_t size, ByteOrder order) {
        for (size_t i = 0; i < size; ++i) {
            size_t at = order == littleEndian ? i : size - 1 - i;
            bytes[at] = static_cast<uint8_t>(value >> (8 * i));
        }
    }

    // Throws EOFException* naming the offset and the size that did not fit.
    [[noreturn]] void throwPastEnd(size_t size) const;

private:
    template <class T>
    bool readNumber(T* out, size_t size, ByteOrder order) {
        if (!peekNumber(m_nOffset, out, size, order)) return false;
        m_nOffset += size;
        return true;
    }
    template <class T>
    bool peekNumber(size_t offset, T* out, size_t size, ByteOrder order) const {
        if (!contains(m_nLength, offset, size)) return false;
        *out = static_cast<T>(decode(m_pData + offset, size, order));
        return true;
    }

    const uint8_t* m_pData;
    size_t m_nLength;
    size_t m_nOffset;
    ByteOrder m_order;
};
