// The assembly text of a decoded instruction: the mnemonic padded to column
// 20, the operands without blanks between them, padded to column 32.
// Columns count from the start of the buffer, so text the caller wrote
// before counts. Numbers are hexadecimal ("0x1f", "- 0x2", "0x00401000"),
// memory operands name their segment ("SS:[EBP-4]", "DS:[EBX + ESI*4]").
#pragma once

#include <cstdint>

class StringBuffer;
class X86Decoder;

class X86Listing {
public:
    enum Width { byteWidth, wordWidth, dwordWidth };

    X86Listing(const X86Decoder& decoder, StringBuffer& buffer) : m_decoder(decoder), m_buffer(buffer) {}

    void writeInstruction();
    void writeOperands();
    void writeOperand(int n);
    // "0x" and lower-case digits, zero-padded to 4 digits for words and 8
    // for double words; a signed value below zero (as 32 bits) is "- " and
    // its magnitude.
    void writeHex(uint32_t value, Width width, bool isSigned);

private:
    void padTo(int column);
    void writeValue(int n);
    void writeMemory();
    void writeSegment(int segment);
    void writeDisplacementPart();

    const X86Decoder& m_decoder;
    StringBuffer& m_buffer;
};
