// A class file read beside the parsed one is parsed from a copy that the
// result's records and byte blocks hold, as they hold a parsed file's
// bytes: the reader's own bytes go once the parse ends, the result stays.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "io/MemoryFile.h"

inline SmartObject<StreamByteArray> heldCopy(const std::vector<uint8_t>& bytes) {
    SmartObject<StreamByteArray> copy = makeObject<StreamByteArray>();
    copy->write(bytes.data(), 0, static_cast<int>(std::min<size_t>(bytes.size(), INT32_MAX)));
    return copy;
}
