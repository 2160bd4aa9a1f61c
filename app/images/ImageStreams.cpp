/*
 * Wraps a block of memory in a stream by passing its address, as hexadecimal text, to a MemoryFile
 * in place of a file name.
 */
#include "images/ImageStreams.h"

#include <cinttypes>
#include <cstdio>

#include "io/ByteArray.h"
#include "io/MemoryFile.h"

InputStreamPtr openMemoryStream(const uint8_t* data, size_t length) {
    // Longer blocks are refused because setLength is given an int.
    if (!data || length > size_t(INT32_MAX)) return InputStreamPtr();
    SmartObject<Object> object = globalRuntime()->createObject(String("MemoryFile"));
    SmartInterface<IMemMapFile, &IID_IMemMapFile> file(object.get());
    char address[32];
    std::snprintf(address, sizeof address, "%" PRIxPTR, reinterpret_cast<uintptr_t>(data));
    if (!file || !file->open(String(address), 0)) return InputStreamPtr();
    file->setLength(static_cast<int>(length));
    return InputStreamPtr(file.get());
}
