/*
 * Decodes little-endian UTF-16 into UTF-8. readUtf16Text asks readUtf16Character for one character
 * at a time until the units, the bytes or a NUL end the text, and appendUtf8 encodes each one.
 */
#include "winbin/dialogs/Utf16Text.h"

#include "io/ByteReader.h"
#include "lang/UnicodeString.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void appendUtf8(std::string& out, uint32_t character) {
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) character = kReplacement;
    appendUtf8Sequence(out, character);
}

// The outputs are set only when true is returned. The pair D83D DE00 gives 0x10000 + (0x3D << 10)
// + 0x200 = 0x1F600.
bool readUtf16Character(ByteReader& reader, uint32_t unitsLeft, uint32_t* character, uint32_t* units) {
    uint16_t unit = 0;
    if (unitsLeft == 0 || !reader.readU16LE(&unit)) return false;
    *units = 1;
    *character = isHighSurrogate(unit) || isLowSurrogate(unit) ? kReplacement : unit;
    if (!isHighSurrogate(unit) || unitsLeft < 2) return true;
    // A high surrogate takes the low one after it, else stands alone.
    size_t at = reader.offset();
    uint16_t low = 0;
    if (!reader.readU16LE(&low)) return true;
    if (!isLowSurrogate(low)) {
        // The unit just read is a character of its own, so it is put back for the next call.
        reader.seek(at);
        return true;
    }
    *units = 2;
    *character = 0x10000 + ((uint32_t{unit} - 0xD800) << 10) + (uint32_t{low} - 0xDC00);
    return true;
}

std::string readUtf16Text(ByteReader& reader, uint32_t count) {
    std::string text;
    uint32_t character = 0, units = 0;
    // A character never takes more units than are left, so count - read cannot drop below zero.
    for (uint32_t read = 0; readUtf16Character(reader, count - read, &character, &units); read += units) {
        if (character == 0) break;
        appendUtf8(text, character);
    }
    return text;
}
