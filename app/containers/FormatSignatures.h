// The first four bytes of the container formats, as the little-endian
// 32-bit values the parsers compare with the start of their data.
#pragma once

#include <cstdint>

namespace FormatSignature {

constexpr uint32_t fromChars(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kRiff = fromChars('R', 'I', 'F', 'F');
constexpr uint32_t kList = fromChars('L', 'I', 'S', 'T');
constexpr uint32_t kCabinet = fromChars('M', 'S', 'C', 'F');
constexpr uint32_t kMailStore = fromChars('\xCF', '\xAD', '\x12', '\xFE');
constexpr uint32_t kMailStoreMessages = fromChars('\xC5', '\xFD', '\x74', '\x6F');
constexpr uint32_t kZipLocalHeader = fromChars('P', 'K', 3, 4);
constexpr uint32_t kZipCentralDirectory = fromChars('P', 'K', 1, 2);
constexpr uint32_t kZipDigitalSignature = fromChars('P', 'K', 5, 5);
constexpr uint32_t kZipEndOfCentralDirectory = fromChars('P', 'K', 5, 6);
constexpr uint32_t kZip64EndOfCentralDirectory = fromChars('P', 'K', 6, 6);
constexpr uint32_t kZip64Locator = fromChars('P', 'K', 6, 7);
constexpr uint32_t kZipSpanningMarker = fromChars('P', 'K', '0', '0');

}  // namespace FormatSignature
