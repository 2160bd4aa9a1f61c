// An input stream over memory that another object owns (a memory file made
// by class name and opened on the memory's address), for decoders that read
// parts of a parsed file in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "io/Stream.h"

// Null when the memory file cannot be made or opened.
InputStreamPtr openMemoryStream(const uint8_t* data, size_t length);
