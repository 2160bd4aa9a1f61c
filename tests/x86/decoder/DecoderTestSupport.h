// Decoding a few bytes for the decoder tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/StringBuffer.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/decoder/X86Listing.h"

struct Decoded {
    X86Decoder decoder;
    int length = 0;
    std::string text;  // the listing without its trailing blanks
};

inline Decoded decodeBytes(const std::vector<uint8_t>& bytes) {
    Decoded d;
    d.decoder.reset();
    d.length = d.decoder.decode(bytes.data(), bytes.size());
    StringBuffer buffer;
    X86Listing(d.decoder, buffer).writeInstruction();
    d.text.assign(buffer.data(), buffer.length());
    while (!d.text.empty() && d.text.back() == ' ') d.text.pop_back();
    return d;
}

// "MOV" and "EAX,ECX" as the listing writes them: mnemonic padded to 20.
inline std::string row(const std::string& mnemonic, const std::string& operands = "") {
    std::string text = mnemonic;
    if (operands.empty()) return text;
    text.resize(20, ' ');
    return text + operands;
}
