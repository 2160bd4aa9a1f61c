#include "winbin/dialogs/Utf16Text.h"

#include "io/ByteReader.h"

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void appendUtf8(std::string& out, uint32_t character) {
    if (character > 0x10FFFF || (character >= 0xD800 && character <= 0xDFFF)) character = kReplacement;
    if (character < 0x80) {
        out.push_back(static_cast<char>(character));
    } else if (character < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (character >> 6)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else if (character < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (character >> 12)));
        out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (character >> 18)));
        out.push_back(static_cast<char>(0x80 | ((character >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((character >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (character & 0x3F)));
    }
}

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
    for (uint32_t read = 0; readUtf16Character(reader, count - read, &character, &units); read += units) {
        if (character == 0) break;
        appendUtf8(text, character);
    }
    return text;
}
