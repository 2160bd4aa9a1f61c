/*
 * Checks the opcode table from two sides. Some tests decode bytes and look at the row the decoder
 * chose, through mnemonicOf or decodeBytes; others walk the row arrays and name lookups directly.
 * Fixed counts and ids tie the rows to the name lists, so adding or removing a mnemonic means
 * updating the numbers here. The tests only read the table and can run in any order.
 */
#include <gtest/gtest.h>

#include <set>

#include "DecoderTestSupport.h"
#include "x86/decoder/Instruction.h"

namespace OpcodeTableTestLocal {

namespace {

// Returns an empty string when no row matches, which is how the cases below state that an encoding
// is unknown. The result is a std::string, so the text outlives the local decoder.
std::string mnemonicOf(const std::vector<uint8_t>& bytes) {
    Decoded d = decodeBytes(bytes);
    return d.decoder.getRow() ? d.decoder.getRow()->getMnemonic().c_str() : "";
}

// Opcode slots that several rows share decode as the table's rules say.
TEST(OpcodeTable, SharedSlotOutcomes) {
    // Ordered by condition code, because the index is added to the opcode base. Index 4 is JZ and
    // stands for 74, 0F 84 and 0F 94.
    const char* jumps[16] = {"JO", "JNO", "JNAE", "JNC", "JZ", "JNZ", "JNA", "JNBE",
                             "JS", "JNS", "JPE", "JPO", "JNGE", "JNL", "JNG", "JNLE"};
    for (int c = 0; c < 16; ++c) {
        EXPECT_EQ(mnemonicOf({static_cast<uint8_t>(0x70 + c), 0}), jumps[c]);
        EXPECT_EQ(mnemonicOf({0x0F, static_cast<uint8_t>(0x80 + c), 0, 0, 0, 0}), jumps[c]);
        // Adding 1 to the pointer skips the leading J, so JZ becomes SETZ.
        EXPECT_EQ(mnemonicOf({0x0F, static_cast<uint8_t>(0x90 + c), 0xC0}), std::string("SET") + (jumps[c] + 1));
    }
    struct Case {
        std::vector<uint8_t> bytes;
        // Mnemonic of the expected row, empty for none. Many pairs share an opcode and differ only
        // in ModR/M: DE 00 addresses memory and is FIADD, while DE C0 names a register and is
        // FADDP. In D9 30 and D9 38 the middle three bits, 6 and 7, choose between FNSTENV and
        // FNSTCW.
        const char* mnemonic;
    } cases[] = {
        {{0xE3, 0}, "JECXZ"},        {{0xE1, 0}, "LOOPZ"},        {{0xE0, 0}, "LOOPNZ"},
        {{0xE2, 0}, "LOOP"},         {{0xF3}, "REPE"},            {{0xF2}, "REPNE"},
        {{0xF0}, "LOCK"},            {{0x60}, "PUSHAD"},          {{0x61}, "POPAD"},
        {{0x9C}, "PUSHFD"},          {{0x9D}, "POPFD"},           {{0xD7}, "XLATB"},
        {{0x90}, "NOP"},             {{0x93}, "XCHG"},            {{0xC1, 0xE0, 2}, "SAL"},
        {{0xD0, 0x20}, "SAL"},       {{0xD3, 0xE8}, "SHR"},       {{0xD9, 0x30}, "FNSTENV"},
        {{0xD9, 0x38}, "FNSTCW"},    {{0xDD, 0x30}, "FNSAVE"},    {{0xDD, 0x38}, "FNSTSW"},
        {{0xDE, 0x00}, "FIADD"},     {{0xDE, 0xC0}, "FADDP"},     {{0xDE, 0x08}, "FIMUL"},
        {{0xDE, 0xC8}, "FMULP"},     {{0xDE, 0x20}, "FISUB"},     {{0xDE, 0xE0}, "FSUBPR"},
        {{0xDE, 0x28}, "FISUBR"},    {{0xDE, 0xE8}, "FSUBP"},     {{0xDE, 0x30}, "FIDIV"},
        {{0xDE, 0xF0}, "FDIVRP"},    {{0xDE, 0x38}, "FIDIVR"},    {{0xDE, 0xF8}, "FDIVP"},
        {{0xDE, 0x10}, "FICOM"},     {{0xDE, 0x18}, "FICOMP"},    {{0xDE, 0xD9}, "FCOMPP"},
        {{0xDA, 0x00}, "FIADD"},     {{0xDB, 0x28}, "FLD"},       {{0xDF, 0x28}, "FILD"},
        {{0x0F, 0xBA, 0xE0, 1}, "BT"}, {{0x0F, 0xBA, 0xF8, 1}, "BTC"}, {{0x0F, 0xC7, 0x08}, "CMPXCHG8B"},
        {{0x0F, 0xA2}, "CPUID"},     {{0x0F, 0x44, 0xC1}, "CMOVZ"}, {{0x0F, 0x28, 0xC1}, "MOVAPS"},
        {{0xD9, 0xD1}, ""},          {{0x0F, 0x0B}, ""},          {{0x0F, 0xC7, 0x30}, ""},
        {{0xDA, 0xC0}, "FCMOVB"},    {{0xDA, 0x00}, "FIADD"},     {{0xDB, 0xD8}, "FCMOVNU"},
        {{0xDB, 0x00}, "FILD"},      {{0x0F, 0x12, 0xC1}, "MOVHLPS"}, {{0x0F, 0x12, 0x01}, "MOVLPS"},
    };
    // One-byte cases such as F3 have no second byte, so the message prints 0 for it.
    for (const Case& c : cases) EXPECT_EQ(mnemonicOf(c.bytes), c.mnemonic) << int(c.bytes[0]) << " " << int(c.bytes.size() > 1 ? c.bytes[1] : 0);
}

TEST(OpcodeTable, RowsNamesAndClasses) {
    // Sets rather than counters, because several rows can carry the same mnemonic and only
    // distinct ones are counted.
    std::set<int> integerMnemonics, fpMnemonics;
    for (int i = 0; i < kX86IntegerRowCount; ++i) {
        const X86OpcodeEntry& row = X86OpcodeTable::integerRows()[i];
        ASSERT_NE(row.m_pClass, nullptr) << i;
        EXPECT_FALSE(row.isX87());
        // Row 0 has mnemonic 0 and no name to check, but it still needs a class, which is why that
        // assertion comes first.
        if (i == 0) {
            EXPECT_EQ(row.m_nMnemonic, 0);
            continue;
        }
        EXPECT_FALSE(row.getMnemonic().isEmpty()) << i;
        integerMnemonics.insert(row.m_nMnemonic);
    }
    for (int i = 0; i < kX86FPRowCount; ++i) {
        const X86OpcodeEntry& row = X86OpcodeTable::fpRows()[i];
        EXPECT_TRUE(row.isX87());
        // The class is FP itself or names FP as its immediate base; a class derived more deeply
        // would fail.
        EXPECT_TRUE(row.m_pClass == &x86::FP::s_class || std::string(row.m_pClass->getBaseClassName().c_str()) == "x86::FP") << i;
        // Row 0 is left out of the count here too.
        if (i > 0) fpMnemonics.insert(row.m_nMnemonic);
    }
    std::set<int> extensionMnemonics;
    for (int i = 0; i < kX86ExtensionRowCount; ++i) {
        const X86OpcodeEntry& row = X86OpcodeTable::extensionRows()[i];
        EXPECT_TRUE(row.isExtension() && !row.isInteger() && !row.isX87()) << i;
        // Extension rows have no classes of their own and no operator, unlike many integer and x87
        // rows.
        EXPECT_EQ(row.m_pClass, &x86::Instruction::s_class) << i;
        EXPECT_FALSE(row.getMnemonic().isEmpty()) << i;
        EXPECT_EQ(row.getOperator(), 0) << i;
        extensionMnemonics.insert(row.m_nMnemonic);
    }
    // Every x87 and extension name has a row; of the integer names twelve
    // have none.
    EXPECT_EQ(fpMnemonics.size(), 92u);
    // 235 mnemonics with rows and the 12 without make 247, which agrees with the empty name
    // expected at id 248 below.
    EXPECT_EQ(integerMnemonics.size(), 235u);
    // Comparing the count with exXORPS works while the ids run from 1 up to it without gaps; the
    // id after it has an empty name.
    EXPECT_EQ(extensionMnemonics.size(), static_cast<size_t>(exXORPS));
    for (int unused : {mnAAS, mnCMOV, mnCMPS, mnINS, mnLODS, mnMOVS, mnOUTS, mnREPNZ, mnREPZ, mnRET, mnSCAS, mnSTOS})
        EXPECT_EQ(integerMnemonics.count(unused), 0u) << unused;
    EXPECT_STREQ(X86OpcodeTable::getIntegerName(mnXOR).c_str(), "XOR");
    EXPECT_STREQ(X86OpcodeTable::getFPName(fpFSUBPR).c_str(), "FSUBPR");
    // Ids outside the list, at either end, give an empty name.
    EXPECT_STREQ(X86OpcodeTable::getIntegerName(0).c_str(), "");
    EXPECT_STREQ(X86OpcodeTable::getIntegerName(231).c_str(), "CMOVO");
    EXPECT_STREQ(X86OpcodeTable::getIntegerName(248).c_str(), "");
    EXPECT_STREQ(X86OpcodeTable::getFPName(85).c_str(), "FCMOVB");
    EXPECT_STREQ(X86OpcodeTable::getFPName(93).c_str(), "");
    EXPECT_STREQ(X86OpcodeTable::getExtensionName(exMOVSD).c_str(), "MOVSD");
    EXPECT_STREQ(X86OpcodeTable::getExtensionName(exXORPS + 1).c_str(), "");
}

TEST(OpcodeTable, RegisterNames) {
    struct Case {
        // Ids come in groups of eight: the group's start plus the register number. EDI is 16 + 7 =
        // 23 and CR3 is 56 + 3 = 59. Unused numbers inside a group, negative ids and ids past the
        // last group give an empty name.
        int id;
        const char* name;
    } cases[] = {{0, "AL"},   {4, "AH"},   {7, "BH"},   {8, "AX"},   {15, "DI"},  {16, "EAX"}, {23, "EDI"},
                 {24, "ES"},  {29, "GS"},  {30, ""},    {31, ""},    {32, "ST0"}, {39, "ST7"}, {40, ""},
                 {45, ""},    {46, "TR6"}, {47, "TR7"}, {48, "DR0"}, {51, "DR3"}, {52, ""},    {54, "DR6"},
                 {55, "DR7"}, {56, "CR0"}, {59, "CR3"}, {60, ""},    {63, ""},    {64, "MM0"}, {71, "MM7"},
                 {72, "XMM0"}, {79, "XMM7"}, {80, ""},    {-1, ""},    {-100, ""},  {1000, ""}};
    for (const Case& c : cases) EXPECT_STREQ(X86Decoder::getRegisterName(c.id).c_str(), c.name) << c.id;
    // Fixed-register kinds: 0x80 + the position in the alphabetical list.
    EXPECT_EQ(X86OpcodeTable::getFixedRegister(0x80), x86AH);
    EXPECT_EQ(X86OpcodeTable::getFixedRegister(0x80 + 26), x86EAX);
    EXPECT_EQ(X86OpcodeTable::getFixedRegister(0x80 + 42), x86ST0);
    // 0xB1 is position 49, seven after ST0 at 42, so it is ST7. The next two checks lie just
    // outside the accepted range on either side.
    EXPECT_EQ(X86OpcodeTable::getFixedRegister(0xB1), x86ST0 + 7);
    EXPECT_EQ(X86OpcodeTable::getFixedRegister(0xB2), x86None);
    EXPECT_EQ(X86OpcodeTable::getFixedRegister(0x7F), x86None);
    // Cross-checks two tables: the id a position maps to must have the same name as the list holds
    // at that position, so reordering one of them alone fails here.
    for (int n = 0; n < kX86FixedRegisterCount; ++n) {
        int id = X86OpcodeTable::getFixedRegister(static_cast<uint8_t>(0x80 + n));
        EXPECT_STREQ(X86Decoder::getRegisterName(id).c_str(), X86OpcodeTable::getRegisterListName(n).c_str()) << n;
    }
}

TEST(OpcodeTable, OperatorsAndFunctionNames) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* op;
        // No case has both an operator and a function name; register moves such as 89 C0 have
        // neither.
        const char* function;
    } cases[] = {
        {{0xD9, 0x00}, "=", ""},        {{0xD9, 0xE8}, "=", ""},       {{0x01, 0xC0}, "+=", ""},
        {{0x89, 0xC0}, "", ""},         {{0x29, 0xC0}, "-=", ""},      {{0x19, 0xC0}, "-=", ""},
        {{0x39, 0xC0}, "-", ""},        {{0xF7, 0xD8}, "-", ""},       {{0x48}, "--", ""},
        {{0x40}, "++", ""},             {{0xF7, 0xD0}, "~", ""},       {{0x85, 0xC0}, "&", ""},
        {{0x31, 0xC0}, "^=", ""},       {{0x09, 0xC0}, "|=", ""},      {{0x21, 0xC0}, "&=", ""},
        {{0xF7, 0xF1}, "/=", ""},       {{0xF7, 0xE1}, "*=", ""},      {{0xD1, 0xE0}, "<<=", ""},
        {{0x0F, 0xA4, 0xC0, 1}, "<<=", ""}, {{0xD1, 0xF8}, ">>=", ""}, {{0xD8, 0xC1}, "+=", ""},
        {{0xDE, 0xC9}, "*=", ""},       {{0xDE, 0xE9}, "-=", ""},      {{0xD9, 0xE0}, "-", ""},
        {{0xDE, 0xF9}, "/=", ""},       {{0xD9, 0xFA}, "", "sqrt"},    {{0xD9, 0xF0}, "", "pow2_1"},
        {{0xD9, 0xE1}, "", "abs"},      {{0xD9, 0xFF}, "", "cos"},     {{0xD9, 0xF3}, "", "atan"},
        {{0xD9, 0xF2}, "", "tan"},      {{0xD9, 0xFC}, "", "round"},   {{0xD9, 0xFE}, "", "sin"},
        {{0xD9, 0xFB}, "", "sincos"},   {{0xD9, 0xF1}, "", "log2"},    {{0xD9, 0xF9}, "", "log2_1"},
        {{0xDD, 0xD8}, "", ""},
    };
    // getOperator returns an index into this list, so the order is part of the check: "+=" is 18,
    // and 0 means no operator.
    static const char* const s_operatorTexts[] = {
        "", "!", "!=", "\"", "#", "##", "%", "%=", "&", "&&", "&=", "'", "(", ")", "*", "*=", "+", "++", "+=",
        ",", "-", "--", "-=", "->", "->*", ".", ".*", "...", "/", "/*", "//", "/=", ":", "::", ";", "<", "<<",
        "<<=", "<=", "=", "==", ">", ">=", ">>", ">>=", ">>>", ">>>=", "?", "[", "[]", "\\", "]", "^", "^=", "{", "|",
        "|=", "||", "}", "~",
    };
    for (const Case& c : cases) {
        Decoded d = decodeBytes(c.bytes);
        ASSERT_NE(d.decoder.getRow(), nullptr);
        int op = d.decoder.getRow()->getOperator();
        // Fatal, so an operator number past the list ends the test before it is used as an index.
        ASSERT_LT(op, static_cast<int>(std::size(s_operatorTexts)));
        EXPECT_STREQ(s_operatorTexts[op], c.op) << d.text;
        EXPECT_STREQ(d.decoder.getRow()->getFunctionName().c_str(), c.function) << d.text;
    }
    // The x87 mapping alone.
    EXPECT_EQ(decodeBytes({0x01, 0xC0}).decoder.getRow()->getFPOperator(), 0);
}

}  // namespace

}  // namespace OpcodeTableTestLocal
