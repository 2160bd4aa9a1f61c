/*
 * Turns one decoded instruction into assembly text at the end of a buffer the caller supplies.
 * writeInstruction writes the mnemonic, pads, and hands each operand on: a register id becomes its
 * name, another kind letter becomes a number or constant, and the rest is built as a memory
 * reference from ModR/M, SIB and displacement. The decoder is only read, so its decode must be
 * finished before the first call. Text is only appended, never taken back.
 */
#include "x86/decoder/X86Listing.h"

#include "lang/StringBuffer.h"
#include "x86/decoder/X86Decoder.h"

namespace {

constexpr int kOperandColumn = 20;
constexpr int kEndColumn = 32;
const char s_digits[] = "0123456789abcdef";

}  // namespace

// Blanks are copied in blocks of at most 32, the length of s_blanks. Text that already reaches the
// column gets none, so long operands run on past it.
void X86Listing::padTo(int column) {
    static const char s_blanks[] = "                                ";
    int missing = column - m_buffer.length();
    while (missing > 0) {
        int count = missing < 32 ? missing : 32;
        m_buffer.append(s_blanks, 0, count);
        missing -= count;
    }
}

void X86Listing::writeHex(uint32_t value, Width width, bool isSigned) {
    if (isSigned && static_cast<int32_t>(value) < 0) {
        m_buffer.append("- ");
        // Unsigned negation is defined for every value: 0xFFFFFFFE becomes 2, and 0x80000000 stays
        // as it is.
        value = 0u - value;
    }
    // The count stops at 8, which keeps the shift below 32. The value 0x1f needs two digits and
    // gets four at word width; zero still gets one.
    int digits = 1;
    while (digits < 8 && (value >> (4 * digits))) ++digits;
    int minimum = width == wordWidth ? 4 : width == dwordWidth ? 8 : 1;
    if (digits < minimum) digits = minimum;
    char text[10] = {'0', 'x'};
    for (int i = 0; i < digits; ++i) text[2 + i] = s_digits[(value >> (4 * (digits - 1 - i))) & 0xF];
    m_buffer.append(text, 0, 2 + digits);
}

void X86Listing::writeInstruction() {
    const X86OpcodeEntry* row = m_decoder.getRow();
    // Without a row there are no operands to ask for, so this text ends here and is not padded.
    if (!row) {
        m_buffer.append("Unknown ");
        if (m_decoder.hasOperandSizePrefix()) m_buffer.append("0x66 ");
        writeHex(m_decoder.getOpcode(), byteWidth, false);
        return;
    }
    m_buffer.append(row->getMnemonic());
    padTo(kOperandColumn);
    writeOperands();
    padTo(kEndColumn);
}

// IMUL with an immediate writes its two-operand form when the destination
// and the source are one register.
void X86Listing::writeOperands() {
    int count = m_decoder.getOperandCount();
    if (count == 0) return;
    int reg1 = m_decoder.getRegister(1);
    // The row found for 6B and 69 is the IMUL with three operands, so a product of EAX and 5 kept
    // in EAX arrives with two equal registers.
    bool shortImul = count == 3 && m_decoder.getRow()->m_nMnemonic == mnIMUL && m_decoder.getRow()->isInteger() &&
                     reg1 >= 0 && reg1 == m_decoder.getRegister(2);
    writeOperand(1);
    for (int n = 2; n <= count; ++n) {
        if (shortImul && n == 2) continue;
        m_buffer.append(',');
        writeOperand(n);
    }
}

void X86Listing::writeOperand(int n) {
    int reg = m_decoder.getRegister(n);
    if (reg >= 0) {
        m_buffer.append(X86Decoder::getRegisterName(reg));
        return;
    }
    writeValue(n);
}

void X86Listing::writeValue(int n) {
    uint8_t kind = m_decoder.getOperandKind(n);
    uint32_t imm = m_decoder.getImmediate(n);
    Width operandWidth = m_decoder.isOperandSize32() ? dwordWidth : wordWidth;
    switch (kind) {
    case '=': m_buffer.append("rel "); writeHex(imm, byteWidth, true); return;
    case '>':
        // A 16-bit distance is read zero-extended; its sign is bit 15.
        if (operandWidth == wordWidth) imm = static_cast<uint32_t>(static_cast<int16_t>(imm));
        m_buffer.append("rel ");
        writeHex(imm, operandWidth, true);
        return;
    case 'J': writeHex(imm, byteWidth, false); return;
    case 'K': writeHex(imm, byteWidth, true); return;
    case 'L': writeHex(imm, wordWidth, false); return;
    case 'M': writeHex(imm, m_decoder.isByteForm() ? byteWidth : operandWidth, false); return;
    case '?':
        writeHex(m_decoder.getSelector(), wordWidth, false);
        m_buffer.append(":[");
        writeHex(imm, m_decoder.isAddressSize32() ? dwordWidth : wordWidth, false);
        m_buffer.append(']');
        return;
    case 'T':
        writeSegment(m_decoder.getSegmentRegister());
        m_buffer.append('[');
        writeHex(static_cast<uint32_t>(m_decoder.getDisplacement()),
                 m_decoder.isByteForm() ? byteWidth : operandWidth, true);
        m_buffer.append(']');
        return;
    case 'U': m_buffer.append('3'); return;
    case 'V': m_buffer.append('1'); return;
    default: break;
    }
    if (m_decoder.isMemoryOperand(n)) {
        writeMemory();
        return;
    }
    m_buffer.append("xxx");
}

void X86Listing::writeSegment(int segment) {
    m_buffer.append(X86Decoder::getRegisterName(segment));
    m_buffer.append(':');
}

void X86Listing::writeMemory() {
    uint8_t modrm = m_decoder.getModRM();
    int mod = modrm >> 6, rm = modrm & 7;
    writeSegment(m_decoder.getSegmentRegister());
    m_buffer.append('[');
    uint32_t displacement = static_cast<uint32_t>(m_decoder.getDisplacement());
    // r/m 4 announces a SIB byte; r/m 5 with mod 00 is a bare 32-bit address in place of the base.
    if (rm != 4) {
        if (mod == 0 && rm == 5)
            writeHex(displacement, dwordWidth, false);
        else
            m_buffer.append(X86Decoder::getRegisterName(rm + (m_decoder.isAddressSize32() ? x86EAX : x86AX)));
    } else {
        uint8_t sib = m_decoder.getSIB();
        if ((sib & 7) == 5 && mod == 0)
            writeHex(displacement, dwordWidth, false);
        else
            m_buffer.append(X86Decoder::getRegisterName(x86EAX + (sib & 7)));
        int index = (sib >> 3) & 7;
        // Index 4 means no index register. The top two bits are the scale as a power of two, so 2
        // gives 1 << 2, written as *4.
        if (index != 4) {
            m_buffer.append(" + ");
            m_buffer.append(X86Decoder::getRegisterName(x86EAX + index));
            if (sib >> 6) {
                m_buffer.append('*');
                m_buffer.append(static_cast<char>('0' + (1 << (sib >> 6))));
            }
        }
    }
    writeDisplacementPart();
    m_buffer.append(']');
}

// mod 01: a sign and the decimal value; mod 10 the same within -1000..1000,
// else " + " and eight hexadecimal digits.
void X86Listing::writeDisplacementPart() {
    int mod = m_decoder.getModRM() >> 6;
    int32_t value = m_decoder.getDisplacement();
    // With mod 00 any address was already written where the base would stand; mod 11 has no memory
    // operand.
    if (mod == 0 || mod == 3) return;
    if (mod == 2 && (value < -1000 || value > 1000)) {
        m_buffer.append(" + ");
        writeHex(static_cast<uint32_t>(value), dwordWidth, false);
        return;
    }
    m_buffer.append(value < 0 ? '-' : '+');
    m_buffer.append(static_cast<int>(value < 0 ? -value : value));
}
