// libFuzzer target: decodes arbitrary bytes as a folder of MSZIP blocks.
// The first byte splits the rest into blocks; the window is kept between
// them as the cabinet reader keeps it. A crash or a sanitizer report is a
// fault; -1 answers are clean refusals.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/MszipDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    size_t blockSize = 16 + size_t(data[0]) * 64;
    std::vector<uint8_t> window(MszipDecoder::kWindowSize);
    for (size_t at = 1; at < size; at += blockSize) {
        size_t length = size - at < blockSize ? size - at : blockSize;
        std::vector<uint8_t> block(data + at, data + at + length);
        MszipDecoder::decompressBlock(block.data(), static_cast<int>(block.size()), window.data());
    }
    return 0;
}
