// What each byte is to a reader of text lines: ordinary, a line end (CR,
// LF), the end of the input (NUL) or a control character (codes 1-7,
// 14-31 and 127). Tab, backspace, vertical tab and form feed are ordinary.
#pragma once

#include <cstdint>

namespace line_bytes {

enum ByteKind : uint8_t { kOrdinary, kLineEnd, kInputEnd, kControl };

struct ByteKinds {
    uint8_t kind[256];
    constexpr ByteKinds() : kind{} {
        for (int c = 1; c <= 7; ++c) kind[c] = kControl;
        for (int c = 14; c <= 31; ++c) kind[c] = kControl;
        kind[127] = kControl;
        kind[0] = kInputEnd;
        kind[uint8_t('\r')] = kLineEnd;
        kind[uint8_t('\n')] = kLineEnd;
    }
};

inline constexpr ByteKinds s_byteKinds;

}  // namespace line_bytes
