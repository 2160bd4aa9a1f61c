/*
 * Feeds short byte sequences to the x86 decoder and compares the results with values written out
 * by hand. Most cases sit in one parameter table, where decodeBytes decodes the bytes and renders
 * the listing, and the test compares length and text. The other tests cover what text can't show:
 * truncated input, operand queries, condition codes, redundant encodings, and a large
 * pseudo-random buffer decoded at each offset. Every case decodes with its own X86Decoder, so the
 * cases do not depend on each other's order.
 */
#include <gtest/gtest.h>
#include "ParamName.h"

#include "DecoderTestSupport.h"

namespace DecoderTestLocal {

namespace {

struct TextCase {
    std::vector<uint8_t> bytes;
    // Bytes the decoder consumes, which may be fewer than supplied: 66 66 90 expects 1, because
    // the second 66 ends the instruction.
    int length;
    // Expected listing with trailing blanks removed, as decodeBytes strips them. A row without
    // operands is therefore the bare mnemonic, and row("REPE") and "REPE" expect the same text.
    std::string text;
};

// Test names show the listing, not the case's bytes in memory.
void PrintTo(const TextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Empty on purpose: it only binds the TextCase parameter type to the TEST_P below and to the table
// that instantiates it.
class DecoderText : public ::testing::TestWithParam<TextCase> {};

TEST_P(DecoderText, LengthAndListing) {
    const TextCase& c = GetParam();
    Decoded d = decodeBytes(c.bytes);
    // EXPECT rather than ASSERT, so a wrong length still lets the text comparison run and show
    // what was decoded.
    EXPECT_EQ(d.length, c.length);
    EXPECT_EQ(d.text, c.text);
    // An unknown instruction has no row, so the decoder's stored length is compared only when a
    // row was found. In the other case the return value of decode is the one length checked.
    if (d.decoder.getRow()) { EXPECT_EQ(d.decoder.getLength(), c.length); }
}

// Each entry gives the bytes, the consumed length and the listing. For 8B 45 FC, ModR/M 45 means
// mod 01, reg EAX and base EBP, and FC is the 8-bit displacement -4, hence EAX,SS:[EBP-4]. The
// displacements 1000 and -1000 are expected as signed decimals, but 0x1000 as hex after a spaced
// plus. EB FE reads as a relative -2. New entries can go anywhere, since only the index in the
// test name depends on the position.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecoderText,
    ::testing::Values(
        // Prefixes: a repeated one ends the instruction at once.
        TextCase{{0x66, 0x66, 0x90}, 1, "Unknown 0x66"},
        TextCase{{0x2E, 0x3E, 0x8B, 0x00}, 1, "Unknown 0x3e"},
        TextCase{{0x66, 0xFF, 0xF8}, 2, "Unknown 0x66 0xff"},
        TextCase{{0xFF, 0xF8}, 1, "Unknown 0xff"},
        TextCase{{0x0F, 0x0B}, 2, "Unknown 0xb"},
        // Memory operands.
        TextCase{{0x64, 0xA1, 0, 0, 0, 0}, 6, row("MOV", "EAX,FS:[0x00000000]")},
        TextCase{{0xA0, 0x00, 0x50, 0x40, 0x00}, 5, row("MOV", "AL,DS:[0x405000]")},
        TextCase{{0x8B, 0x04, 0x00}, 3, row("MOV", "EAX,DS:[EAX + EAX]")},
        TextCase{{0xFF, 0x15, 0x00, 0x10, 0x40, 0x00}, 6, row("CALL", "DS:[0x00401000]")},
        TextCase{{0xFF, 0x24, 0x85, 0x00, 0x10, 0x40, 0x00}, 7, row("JMP", "DS:[0x00401000 + EAX*4]")},
        TextCase{{0xFF, 0x1D, 0x00, 0x10, 0x40, 0x00}, 6, row("CALL", "DS:[0x00401000]")},
        TextCase{{0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00}, 7, row("CALL", "0x0008:[0x12345678]")},
        TextCase{{0x66, 0x9A, 0x34, 0x12, 0x08, 0x00}, 6, row("CALL", "0x0008:[0x00001234]")},
        TextCase{{0x8B, 0x45, 0x08}, 3, row("MOV", "EAX,SS:[EBP+8]")},
        TextCase{{0x8B, 0x45, 0xFC}, 3, row("MOV", "EAX,SS:[EBP-4]")},
        TextCase{{0x8B, 0x85, 0x00, 0x10, 0x00, 0x00}, 6, row("MOV", "EAX,SS:[EBP + 0x00001000]")},
        TextCase{{0x8B, 0x80, 0xE8, 0x03, 0x00, 0x00}, 6, row("MOV", "EAX,DS:[EAX+1000]")},
        TextCase{{0x8B, 0x80, 0x18, 0xFC, 0xFF, 0xFF}, 6, row("MOV", "EAX,DS:[EAX-1000]")},
        TextCase{{0x8B, 0x80, 0x00, 0xF0, 0xFF, 0xFF}, 6, row("MOV", "EAX,DS:[EAX + 0xfffff000]")},
        TextCase{{0x8B, 0x04, 0xB3}, 3, row("MOV", "EAX,DS:[EBX + ESI*4]")},
        TextCase{{0x8B, 0x44, 0x24, 0x04}, 4, row("MOV", "EAX,SS:[ESP+4]")},
        TextCase{{0x26, 0x89, 0x08}, 3, row("MOV", "ES:[EAX],ECX")},
        // Conditional moves, x87 conditional moves, SSE and SSE2 forms with
        // their 66, F2 or F3 prefix, and the F3 forms of the bit counts.
        TextCase{{0x0F, 0x44, 0xC2}, 3, row("CMOVZ", "EAX,EDX")},
        TextCase{{0x0F, 0x4F, 0x44, 0x24, 0x0C}, 5, row("CMOVNLE", "EAX,SS:[ESP+12]")},
        TextCase{{0x66, 0x0F, 0x42, 0xC1}, 4, row("CMOVNAE", "AX,CX")},
        TextCase{{0xDA, 0xC9}, 2, row("FCMOVE", "ST0,ST1")},
        TextCase{{0xDB, 0xD1}, 2, row("FCMOVNBE", "ST0,ST1")},
        TextCase{{0xDA, 0x06}, 2, row("FIADD", "ST0,DS:[ESI]")},
        TextCase{{0xF2, 0x0F, 0x10, 0x44, 0x24, 0x0C}, 6, row("MOVSD", "XMM0,SS:[ESP+12]")},
        TextCase{{0xF2, 0x0F, 0x11, 0x04, 0x24}, 5, row("MOVSD", "SS:[ESP],XMM0")},
        TextCase{{0xF3, 0x0F, 0x58, 0xC1}, 4, row("ADDSS", "XMM0,XMM1")},
        TextCase{{0xF2, 0x0F, 0x2C, 0x44, 0x24, 0x04}, 6, row("CVTTSD2SI", "EAX,SS:[ESP+4]")},
        TextCase{{0xF2, 0x0F, 0x2A, 0xC1}, 4, row("CVTSI2SD", "XMM0,ECX")},
        TextCase{{0x66, 0x0F, 0x6E, 0xC0}, 4, row("MOVD", "XMM0,EAX")},
        TextCase{{0x66, 0x0F, 0x7E, 0xC8}, 4, row("MOVD", "EAX,XMM1")},
        TextCase{{0x66, 0x0F, 0xD6, 0x04, 0x24}, 5, row("MOVQ", "SS:[ESP],XMM0")},
        TextCase{{0x66, 0x0F, 0xEF, 0xC0}, 4, row("PXOR", "XMM0,XMM0")},
        TextCase{{0x66, 0x0F, 0x70, 0xC1, 0x1B}, 5, row("PSHUFD", "XMM0,XMM1,0x1b")},
        TextCase{{0x66, 0x0F, 0x73, 0xD8, 0x08}, 5, row("PSRLDQ", "XMM0,0x8")},
        TextCase{{0x66, 0x0F, 0xFE, 0xC1}, 4, row("PADDD", "XMM0,XMM1")},
        TextCase{{0x0F, 0x28, 0xC1}, 3, row("MOVAPS", "XMM0,XMM1")},
        TextCase{{0x0F, 0x57, 0xC0}, 3, row("XORPS", "XMM0,XMM0")},
        TextCase{{0x0F, 0x16, 0xC1}, 3, row("MOVLHPS", "XMM0,XMM1")},
        TextCase{{0x0F, 0x16, 0x00}, 3, row("MOVHPS", "XMM0,DS:[EAX]")},
        TextCase{{0xF3, 0x0F, 0x6F, 0x00}, 4, row("MOVDQU", "XMM0,DS:[EAX]")},
        TextCase{{0xF3, 0x0F, 0xBC, 0xC0}, 4, row("TZCNT", "EAX,EAX")},
        TextCase{{0xF3, 0x0F, 0xB8, 0xC1}, 4, row("POPCNT", "EAX,ECX")},
        TextCase{{0x0F, 0xAE, 0x5C, 0x24, 0x0C}, 5, row("STMXCSR", "SS:[ESP+12]")},
        TextCase{{0x0F, 0xAE, 0xF0}, 3, row("MFENCE")},
        TextCase{{0x0F, 0xC7, 0xF0}, 3, row("RDRAND", "EAX")},
        TextCase{{0x0F, 0x1F, 0x44, 0x00, 0x00}, 5, row("NOP", "DS:[EAX + EAX+0]")},
        TextCase{{0x0F, 0xA2}, 2, row("CPUID")},
        TextCase{{0xF3, 0x90}, 2, row("PAUSE")},
        TextCase{{0x66, 0xF3, 0x0F, 0xB8, 0xC1}, 5, row("POPCNT", "AX,CX")},
        // F2 and F3 stay instructions of their own before anything else.
        TextCase{{0xF3, 0xA5}, 1, row("REPE")},
        TextCase{{0xF3, 0x0F, 0xA2}, 1, row("REPE")},
        TextCase{{0xF2, 0x0F}, 1, row("REPNE")},
        TextCase{{0xF3}, 1, row("REPE")},
        // Immediates and relative targets.
        TextCase{{0x6A, 0xFF}, 2, row("PUSH", "- 0x1")},
        TextCase{{0x68, 0xFF, 0xFF, 0xFF, 0xFF}, 5, row("PUSH", "0xffffffff")},
        TextCase{{0x83, 0xC0, 0xFF}, 3, row("ADD", "EAX,- 0x1")},
        TextCase{{0xB8, 0x05, 0, 0, 0}, 5, row("MOV", "EAX,0x00000005")},
        TextCase{{0xB0, 0x7F}, 2, row("MOV", "AL,0x7f")},
        TextCase{{0x66, 0xB8, 0x34, 0x12}, 4, row("MOV", "AX,0x1234")},
        TextCase{{0xC2, 0x08, 0x00}, 3, row("RETN", "0x0008")},
        TextCase{{0xEB, 0xFE}, 2, row("JMP", "rel - 0x2")},
        TextCase{{0xE9, 0x10, 0, 0, 0}, 5, row("JMP", "rel 0x00000010")},
        TextCase{{0xE8, 0xFB, 0xFF, 0xFF, 0xFF}, 5, row("CALL", "rel - 0x00000005")},
        TextCase{{0xC8, 0x10, 0x00, 0x01}, 4, row("ENTER", "0x0010,0x1")},
        TextCase{{0xCC}, 1, row("INT", "3")},
        TextCase{{0xD1, 0xE0}, 2, row("SAL", "EAX,1")},
        TextCase{{0xD3, 0xF8}, 2, row("SAR", "EAX,CL")},
        // Shared slots and the decisions about them.
        TextCase{{0x90}, 1, "NOP"},
        TextCase{{0x91}, 1, row("XCHG", "EAX,ECX")},
        TextCase{{0x97}, 1, row("XCHG", "EAX,EDI")},
        TextCase{{0x87, 0xCA}, 2, row("XCHG", "ECX,EDX")},
        TextCase{{0x98}, 1, "CWDE"},
        TextCase{{0x66, 0x98}, 2, "CWDE"},
        TextCase{{0x99}, 1, "CDQ"},
        TextCase{{0x6B, 0xC0, 0x05}, 3, row("IMUL", "EAX,0x5")},
        TextCase{{0x6B, 0xC1, 0x05}, 3, row("IMUL", "EAX,ECX,0x5")},
        TextCase{{0x6B, 0xC1, 0xFB}, 3, row("IMUL", "EAX,ECX,- 0x5")},
        TextCase{{0x69, 0xD2, 0x00, 0x01, 0, 0}, 6, row("IMUL", "EDX,0x00000100")},
        TextCase{{0x69, 0x45, 0x08, 0x00, 0x01, 0, 0}, 7, row("IMUL", "EAX,SS:[EBP+8],0x00000100")},
        TextCase{{0xD5, 0x0A}, 2, "AAD"},
        TextCase{{0xD4, 0x0A}, 2, "AAM"},
        TextCase{{0xD5, 0x00}, 1, "Unknown 0xd5"},
        TextCase{{0xF3, 0xA5}, 1, "REPE"},
        TextCase{{0x66, 0xA5}, 2, "MOVSD"},
        TextCase{{0x66, 0x8B, 0xC0}, 3, row("MOV", "AX,AX")},
        // x87: register forms name ST(i).
        TextCase{{0xD8, 0xC1}, 2, row("FADD", "ST0,ST1")},
        TextCase{{0xDE, 0xC1}, 2, row("FADDP", "ST1,ST0")},
        TextCase{{0xDC, 0xC1}, 2, row("FADD", "ST1,ST0")},
        TextCase{{0xDC, 0xCA}, 2, row("FMUL", "ST2,ST0")},
        TextCase{{0xDC, 0xE1}, 2, row("FSUBR", "ST1,ST0")},
        TextCase{{0xDC, 0xE9}, 2, row("FSUB", "ST1,ST0")},
        TextCase{{0xDC, 0xF1}, 2, row("FDIVR", "ST1,ST0")},
        TextCase{{0xDC, 0xF9}, 2, row("FDIV", "ST1,ST0")},
        TextCase{{0xDC, 0x26}, 2, row("FSUB", "ST0,DS:[ESI]")},
        TextCase{{0xDC, 0x2E}, 2, row("FSUBR", "DS:[ESI],ST0")},
        TextCase{{0xDE, 0xC9}, 2, row("FMULP", "ST1,ST0")},
        TextCase{{0xDE, 0xE1}, 2, row("FSUBPR", "ST1,ST0")},
        TextCase{{0xDE, 0xE9}, 2, row("FSUBP", "ST1,ST0")},
        TextCase{{0xDE, 0xF1}, 2, row("FDIVRP", "ST1,ST0")},
        TextCase{{0xDE, 0xF9}, 2, row("FDIVP", "ST1,ST0")},
        TextCase{{0xDE, 0x06}, 2, row("FIADD", "ST0,DS:[ESI]")},
        TextCase{{0xDE, 0x0E}, 2, row("FIMUL", "ST0,DS:[ESI]")},
        TextCase{{0xDE, 0x26}, 2, row("FISUB", "ST0,DS:[ESI]")},
        TextCase{{0xDE, 0x2E}, 2, row("FISUBR", "ST0,DS:[ESI]")},
        TextCase{{0xDE, 0x36}, 2, row("FIDIV", "ST0,DS:[ESI]")},
        TextCase{{0xDE, 0x3E}, 2, row("FIDIVR", "ST0,DS:[ESI]")},
        TextCase{{0xDE, 0xD9}, 2, "FCOMPP"},
        TextCase{{0xDB, 0xE3}, 2, "FNINIT"},
        TextCase{{0xDB, 0xE2}, 2, "FNCLEX"},
        TextCase{{0xD9, 0xF1}, 2, "FYL2X"},
        TextCase{{0xD9, 0xF9}, 2, row("FYL2XP1", "ST0")},
        TextCase{{0xDB, 0xE8}, 2, row("FUCOMI", "ST0,ST0")},
        TextCase{{0xDF, 0xE9}, 2, row("FUCOMIP", "ST0,ST1")},
        TextCase{{0xDB, 0xF3}, 2, row("FCOMI", "ST0,ST3")},
        TextCase{{0xDD, 0xE2}, 2, row("FUCOM", "ST2,ST0")},
        TextCase{{0xDD, 0xC4}, 2, row("FFREE", "ST4")},
        TextCase{{0xDA, 0xE9}, 2, row("FUCOMPP", "ST0")},
        TextCase{{0xDF, 0xE0}, 2, row("FSTSW", "AX")},
        TextCase{{0xD9, 0x7D, 0xFE}, 3, row("FNSTCW", "ST0,SS:[EBP-2]")},
        TextCase{{0xD9, 0xC9}, 2, row("FXCH", "ST0,ST1")},
        TextCase{{0xDD, 0xD8}, 2, row("FSTP", "ST0,ST0")},
        TextCase{{0xDD, 0x5D, 0xF8}, 3, row("FSTP", "SS:[EBP-8],ST0")},
        TextCase{{0x9B}, 1, "WAIT"},
        // Control and debug register moves ignore the mod bits.
        TextCase{{0x0F, 0x20, 0xC0}, 3, row("MOV", "EAX,CR0")},
        TextCase{{0x0F, 0x22, 0x1D}, 3, row("MOV", "CR3,EBP")},
        TextCase{{0x0F, 0x21, 0xF8}, 3, row("MOV", "EAX,DR7")},
        // MMX operands name MM registers.
        TextCase{{0x0F, 0xFC, 0xC1}, 3, row("PADDB", "MM0,MM1")},
        TextCase{{0x0F, 0xF8, 0x08}, 3, row("PSUBB", "MM1,DS:[EAX]")}),
    [](const auto& info) {
        // Test names must be unique and made of letters, digits and underscores, so the bytes are
        // written as hex. The index is needed as well, because F3 A5 appears twice in the table.
        std::string name = "Bytes";
        // Room for the underscore, two hex digits and the terminating zero. snprintf returns 3,
        // which is the count append takes from the buffer.
        char hex[4];
        for (uint8_t b : info.param.bytes) name.append(hex, std::snprintf(hex, sizeof hex, "_%02X", b));
        return name + "_" + std::to_string(info.index);
    });

// Instructions cut off by the end of the bytes are unknown and read
// nothing past the end.
TEST(Decoder, TruncatedInstructionsAreUnknown) {
    struct Case {
        std::vector<uint8_t> bytes;
        // Length reported for the cut-off bytes, not that of the complete instruction. E8 00 00
        // lacks two of its four target bytes and reports 1; 0F 84 01 reports 2, its two opcode
        // bytes.
        int length;
    } cases[] = {
        {{0xE8, 0x00, 0x00}, 1}, {{0x8B}, 1},        {{0x0F}, 1},      {{0x66}, 1},
        {{0x66, 0x2E}, 2},       {{0xFF}, 1},        {{0x8B, 0x84}, 1}, {{0x8B, 0x44, 0x24}, 1},
        {{0x9A, 1, 2, 3, 4, 5}, 1}, {{0x0F, 0x84, 1}, 2},
    };
    for (const Case& c : cases) {
        // Copied to the heap with nothing after it, so a sanitizer sees any
        // read past the end.
        std::vector<uint8_t> exact(c.bytes);
        exact.shrink_to_fit();
        X86Decoder decoder;
        EXPECT_EQ(decoder.decode(exact.data(), exact.size()), c.length) << int(c.bytes[0]);
        // A null row is how the decoder marks an unknown instruction; the length alone would not
        // tell, since complete one-byte instructions also return 1.
        EXPECT_EQ(decoder.getRow(), nullptr) << int(c.bytes[0]);
    }
    X86Decoder decoder;
    // Empty input returns 0, while every cut-off case above returns at least 1. A caller that
    // steps by the length must therefore test for the end itself.
    EXPECT_EQ(decoder.decode(nullptr, 0), 0);
}

TEST(Decoder, OperandQueries) {
    // ModR/M 04 asks for a SIB byte, and SIB 00 means base EAX, index EAX, scale 1. Operands are
    // numbered from 1 with the destination first, so the memory operand is number 2.
    Decoded sib = decodeBytes({0x8B, 0x04, 0x00});
    EXPECT_EQ(sib.decoder.getBaseRegister(2), x86EAX);
    EXPECT_EQ(sib.decoder.getIndexRegister(), x86EAX);
    EXPECT_EQ(sib.decoder.getScale(), 1);
    EXPECT_TRUE(sib.decoder.hasSIB());
    EXPECT_FALSE(sib.decoder.hasSIBNoBase());

    // ModR/M 15 has mod 00 and r/m 101, which means a 32-bit address with no base register. The
    // bytes 00 10 40 00 are little-endian, giving 0x401000.
    Decoded call = decodeBytes({0xFF, 0x15, 0x00, 0x10, 0x40, 0x00});
    EXPECT_TRUE(call.decoder.isDirectAddress());
    EXPECT_TRUE(call.decoder.hasAbsoluteAddress());
    EXPECT_EQ(call.decoder.getBaseRegister(1), x86None);
    EXPECT_EQ(call.decoder.getDisplacement(), 0x401000);

    // SIB 85 splits into scale 4, index EAX and base 101. Under mod 00 that base value means no
    // base but a 32-bit displacement, so the base query gives x86None while the index is still
    // reported.
    Decoded table = decodeBytes({0xFF, 0x24, 0x85, 0x00, 0x10, 0x40, 0x00});
    EXPECT_TRUE(table.decoder.hasSIBNoBase());
    EXPECT_EQ(table.decoder.getScale(), 4);
    EXPECT_EQ(table.decoder.getSIBBaseRegister(), x86None);
    EXPECT_EQ(table.decoder.getIndexRegister(), x86EAX);

    // This far call reads its target from memory, so the four address bytes are a displacement and
    // no immediate follows.
    Decoded far = decodeBytes({0xFF, 0x1D, 0x00, 0x10, 0x40, 0x00});
    EXPECT_EQ(far.decoder.getImmediateSize(), 0);

    // Here the far target is in the instruction itself: first the 32-bit offset, then the 16-bit
    // selector. Reading them in the other order would mix up the two values.
    Decoded ptr = decodeBytes({0x9A, 0x78, 0x56, 0x34, 0x12, 0x08, 0x00});
    EXPECT_EQ(ptr.decoder.getImmediate(1), 0x12345678u);
    EXPECT_EQ(ptr.decoder.getSelector(), 8);

    // A1 has no ModR/M byte; the address follows the opcode directly and counts as operand 2. The
    // 64 prefix replaces the default data segment with FS.
    Decoded offset = decodeBytes({0x64, 0xA1, 0, 0, 0, 0});
    EXPECT_TRUE(offset.decoder.hasAbsoluteAddress());
    EXPECT_TRUE(offset.decoder.isMemoryOperand(2));
    EXPECT_EQ(offset.decoder.getSegmentRegister(), x86FS);

    // The 66 prefix narrows the same register number from EAX to AX.
    Decoded word = decodeBytes({0x66, 0x8B, 0xC0});
    EXPECT_EQ(word.decoder.getRegister(1), x86AX);
    EXPECT_TRUE(word.decoder.hasOperandSizePrefix());
    // The listing prints MOVSD for this word-sized form too, so the operand size query is what
    // tells the two apart.
    Decoded movsd = decodeBytes({0x66, 0xA5});
    EXPECT_FALSE(movsd.decoder.isOperandSize32());

    // The byte FB is -5 and is sign-extended to 32 bits, so the immediate reads 0xFFFFFFFB rather
    // than 0xFB.
    Decoded imul = decodeBytes({0x6B, 0xC1, 0xFB});
    EXPECT_EQ(imul.decoder.getOperandCount(), 3);
    EXPECT_EQ(imul.decoder.getRegister(1), x86EAX);
    EXPECT_EQ(imul.decoder.getRegister(2), x86ECX);
    EXPECT_EQ(imul.decoder.getImmediate(3), 0xFFFFFFFBu);

    // Header: the 66 and 2E prefixes, opcode, ModR/M and SIB; then four
    // displacement bytes and a 16-bit immediate.
    Decoded parts = decodeBytes({0x66, 0x2E, 0xC7, 0x84, 0x88, 0x10, 0, 0, 0, 0x34, 0x12});
    EXPECT_EQ(parts.length, 11);
    // The parts add up: header 5 and displacement 4 put the immediate at offset 9, and its 2 bytes
    // end the instruction at 11. The 66 prefix is what shortens the immediate from 4 bytes to 2.
    EXPECT_EQ(parts.decoder.getHeaderLength(), 5);
    EXPECT_EQ(parts.decoder.getDisplacementSize(), 4);
    EXPECT_EQ(parts.decoder.getImmediateOffset(), 9);
    EXPECT_EQ(parts.decoder.getImmediateSize(), 2);
    EXPECT_EQ(parts.text, row("MOV", "CS:[EAX + ECX*4+16],0x1234"));
    Decoded twoByte = decodeBytes({0x0F, 0xB6, 0x45, 0xFF});
    // Both opcode bytes and the ModR/M byte count as header; the final FF is the displacement -1.
    EXPECT_EQ(twoByte.decoder.getHeaderLength(), 3);
    EXPECT_EQ(twoByte.text, row("MOVZX", "EAX,SS:[EBP-1]"));

    // ENTER carries two immediates, a 16-bit one followed by an 8-bit one, so they are asked for
    // as operands 1 and 2.
    Decoded enter = decodeBytes({0xC8, 0x10, 0x00, 0x01});
    EXPECT_EQ(enter.decoder.getImmediate(1), 0x10u);
    EXPECT_EQ(enter.decoder.getImmediate(2), 1u);

    // The stack segment for EBP and ESP bases, the data segment otherwise.
    EXPECT_EQ(decodeBytes({0x8B, 0x45, 0x08}).decoder.getSegmentRegister(), x86SS);
    EXPECT_EQ(decodeBytes({0x8B, 0x44, 0x24, 0x04}).decoder.getSegmentRegister(), x86SS);
    // With mod 00, r/m 101 is a bare address and not EBP, so the data segment applies.
    EXPECT_EQ(decodeBytes({0x8B, 0x05, 0, 0, 0, 0}).decoder.getSegmentRegister(), x86DS);
    // SIB 25 has no index, and its base 101 under mod 00 means no base, so this is DS too. The
    // next case uses the same SIB under mod 01, where 101 is EBP, and expects SS.
    EXPECT_EQ(decodeBytes({0x8B, 0x04, 0x25, 0, 0, 0, 0}).decoder.getSegmentRegister(), x86DS);
    EXPECT_EQ(decodeBytes({0x8B, 0x44, 0x25, 0}).decoder.getSegmentRegister(), x86SS);
}

TEST(Decoder, ConditionsAndByteForms) {
    struct Case {
        std::vector<uint8_t> bytes;
        // The low four bits of the opcode for conditional jumps and SETcc: 74 gives 4, 0F 8F gives
        // 15, 0F 9C gives 12. JECXZ tests a register instead of flags and gets 16, just past that
        // range.
        int condition;
    } cases[] = {{{0x74, 0x05}, 4}, {{0x0F, 0x8F, 0, 0, 0, 0}, 15}, {{0xE3, 0x10}, 16}, {{0x70, 0}, 0},
                 {{0x0F, 0x9C, 0xC0}, 12}};
    for (const Case& c : cases) EXPECT_EQ(decodeBytes(c.bytes).decoder.getCondition(), c.condition);
    // Bit 0 of these opcodes selects the size: 88 and 8A have it clear and work on bytes, 89 has
    // it set.
    EXPECT_TRUE(decodeBytes({0x88, 0xC1}).decoder.isByteForm());
    EXPECT_FALSE(decodeBytes({0x89, 0xC1}).decoder.isByteForm());
    EXPECT_TRUE(decodeBytes({0x8A, 0xC1}).decoder.isByteForm());
}

TEST(Decoder, UnusualEncodings) {
    struct Case {
        std::vector<uint8_t> bytes;
        // True for a zero displacement the encoding could do without, and for arithmetic between
        // memory and the same register that addresses it. In 01 00 both ModR/M register fields are
        // 0, so it is unusual; in 01 08 they are 1 and 0, so it is not. Zero-filled memory decodes
        // as 00 00, which is among the unusual ones.
        bool unusual;
    } cases[] = {
        {{0x8D, 0x76, 0x00}, true},          // LEA ESI,[ESI+0]
        {{0x00, 0x00}, true},                // ADD [EAX],AL
        {{0x8D, 0x74, 0x26, 0x00}, true},    // LEA ESI,[ESI+0] with a SIB
        {{0x8D, 0xB6, 0, 0, 0, 0}, true},    // a 32-bit zero displacement
        {{0x8B, 0x45, 0x08}, false},
        {{0x8B, 0x45, 0x00}, false},         // EBP needs its displacement
        {{0x8B, 0x44, 0x24, 0x00}, false},   // so does ESP
        {{0x01, 0x00}, true},
        {{0x01, 0x08}, false},               // reg differs from r/m
        {{0x89, 0x00}, false},               // a move, not arithmetic
        {{0x8B, 0xC0}, false},               // register form
    };
    // The failure message prints the first two bytes in decimal, so every case in this list needs
    // at least two bytes.
    for (const Case& c : cases)
        EXPECT_EQ(decodeBytes(c.bytes).decoder.isUnusualEncoding(), c.unusual) << int(c.bytes[0]) << " " << int(c.bytes[1]);
}

// Every offset of a random buffer decodes without reading outside it; the
// sanitizer build checks the reads.
TEST(Decoder, RandomBufferStaysInside) {
    std::vector<uint8_t> bytes(1 << 20);
    // A fixed seed gives the same buffer on every run, so a failing offset can be reproduced.
    uint32_t state = 12345;
    for (uint8_t& b : bytes) {
        // Linear congruential step that relies on unsigned wraparound at 32 bits. The byte is
        // taken from bits 16 to 23, because the low bits of such a generator repeat after short
        // periods.
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 16);
    }
    StringBuffer buffer(64);
    for (size_t offset = 0; offset < bytes.size(); ++offset) {
        X86Decoder decoder;
        // Passes only what remains after the offset. Near the end this shrinks to a single byte,
        // so truncated instructions are exercised here as well.
        int length = decoder.decode(bytes.data() + offset, bytes.size() - offset);
        // A length below 1 would stop a caller that steps through code by length from advancing,
        // and the next check keeps such a step inside the buffer.
        ASSERT_GE(length, 1);
        ASSERT_LE(static_cast<size_t>(length), bytes.size() - offset);
        if (decoder.getRow()) { ASSERT_EQ(decoder.getLength(), length) << offset; }
        // Writes the listing at every 64th offset only, 16384 times for this buffer, which limits
        // the cost of formatting.
        if ((offset & 63) == 0) {
            // The buffer is shared by the iterations, so it is emptied before each listing;
            // otherwise the text would pile up.
            buffer.setLength(0);
            X86Listing(decoder, buffer).writeInstruction();
        }
    }
}

}  // namespace

}  // namespace DecoderTestLocal
