// Little-endian numbers at offsets of a span of a container's bytes, for
// walkers that read a damaged or missing field as 0 and go on.
#pragma once

#include <cstdint>

#include "io/ByteReader.h"

template <class T>
T littleEndianAt(const uint8_t* base, uint32_t size, uint64_t offset) {
    if (!base || !ByteReader::contains(size, offset, sizeof(T))) return 0;
    return static_cast<T>(ByteReader::decode(base + offset, sizeof(T), ByteReader::littleEndian));
}

inline uint16_t u16(const uint8_t* base, uint32_t size, uint64_t offset) {
    return littleEndianAt<uint16_t>(base, size, offset);
}
inline uint32_t u32(const uint8_t* base, uint32_t size, uint64_t offset) {
    return littleEndianAt<uint32_t>(base, size, offset);
}
inline uint64_t u64(const uint8_t* base, uint32_t size, uint64_t offset) {
    return littleEndianAt<uint64_t>(base, size, offset);
}
