/*
 * Words the failure of the throwing reads from size, offset and length, and raises it as an
 * EOFException.
 */
#include "io/ByteReader.h"

#include <cinttypes>
#include <cstdio>

#include "lang/Throwable.h"

void ByteReader::throwPastEnd(size_t size) const {
    char text[96];
    std::snprintf(text, sizeof text, "Read of %zu bytes at offset %zu passes the end (%zu bytes)",
                  size, m_nOffset, m_nLength);
    throw new EOFException(String(text));
}
