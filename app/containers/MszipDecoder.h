// MSZIP: the block compression of cabinet files. A data block is the two
// bytes "CK" followed by raw DEFLATE data (RFC 1951). Every block but the
// last of a folder decodes to exactly 32768 bytes, and its back-references
// may reach into the previous block's output, which the caller keeps in the
// same 32 KB window between blocks.
//
// The inflater is our own (cabinet decoding does not go through zlib). It
// reads no byte past the block's stated length and writes no byte past the
// window: a block that would do either is bad data.
#pragma once

#include <cstdint>

#include "containers/Compression.h"

class MszipDecoder : public Decoder {
    LARK_DECLARE_CLASS(MszipDecoder)
public:
    static const int kWindowSize = 32768;

    // Decodes one block into window[0...]. Answers the input bytes taken
    // (the "CK" bytes and every byte fetched for the bit buffer), or -1 for
    // bad data.
    static int decompressBlock(const uint8_t* block, int blockLength, uint8_t* window);
};
