/*
 * Reads and skips over a borrowed block by advancing the caller's position, so nothing here keeps
 * state of its own.
 */
#include "io/ByteArray.h"

#include <cstring>

#include "io/Stream.h"

int copyFromBlock(const unsigned char* data, int32_t length, int32_t& position, unsigned char* b, int off, int len) {
    int32_t left = bytesLeft(length, position);
    int n = len < left ? len : left;
    // A negative len or an empty rest ends here, before the cast to size_t could turn it into a
    // huge count.
    if (n <= 0 || !data) return 0;
    std::memcpy(b + off, data + position, static_cast<size_t>(n));
    position += n;
    return n;
}

int readByteFromBlock(const unsigned char* data, int32_t length, int32_t& position) {
    if (bytesLeft(length, position) < 1 || !data) return -1;
    return data[position++];
}

int readFromBlock(const unsigned char* data, int32_t length, int32_t& position, unsigned char* b, int off, int len) {
    // Has to come first, because copyFromBlock checks neither b nor off.
    checkStreamBuffer(b, off, len);
    int n = copyFromBlock(data, length, position, b, off, len);
    return n < 1 ? -1 : n;
}

int32_t skipInBlock(int32_t length, int32_t& position, int32_t n) {
    int32_t left = bytesLeft(length, position);
    int32_t passed = n < left ? n : left;
    if (passed < 1) return -1;
    position += passed;
    return passed;
}
