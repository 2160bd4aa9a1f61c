/*
 * Holds the x86 instruction set as constant rows and finds the row that describes an opcode.
 * buildIndex enters the rows once, in a fixed order, into eight maps of 256 slots. A slot is null,
 * a row, or a group node that chooses by the reg field of ModR/M; a group entry can lead on to an
 * r/m node, which separates register forms from memory forms. Lookups by map and opcode come after
 * the build, and a group node found there is asked with the ModR/M byte. The row then supplies its
 * mnemonic text, operator id and function name.
 */
#include "x86/decoder/X86OpcodeTable.h"

#include <iterator>
#include <mutex>

#include "codemodel/CodeTables.h"
#include "x86/decoder/Instruction.h"

namespace X86OpcodeTableLocal {
namespace {
using namespace x86;

// Letters '=' to 'Z'.
const X86OperandKind s_kinds[] = {
    {'=', 8, false, false, false, true, true},    // rel8
    {'>', 2, false, false, false, true, true},    // rel16/32
    {'?', 3, false, false, false, true, false},   // far pointer immediate
    {'@', 8, true, false, false, false, false},   // 8-bit register
    {'A', 16, true, false, false, false, false},  // 16-bit register
    {'B', 32, true, false, false, false, false},  // 32-bit register
    {'C', 1, true, false, false, false, false},   // register of operand size
    {'D', 2, true, false, false, false, false},   // 16/32-bit register
    {'E', 1, false, false, false, false, false},  // accumulator
    {'F', 16, true, false, true, false, false},   // segment register
    {'G', 32, true, false, true, false, false},   // control register
    {'H', 32, true, false, true, false, false},   // debug register
    {'I', 32, true, false, true, false, false},   // test register
    {'J', 8, false, false, false, true, false},   // unsigned imm8
    {'K', 8, false, false, false, true, true},    // signed imm8
    {'L', 16, false, false, false, true, false},  // imm16
    {'M', 1, false, false, false, true, false},   // immediate of operand size
    {'N', 8, false, true, false, false, false},   // r/m8
    {'O', 16, false, true, false, false, false},  // r/m16
    {'P', 1, false, true, false, false, false},   // r/m of operand size
    {'Q', 2, false, true, false, false, false},   // r/m16/32
    {'R', 2, false, true, false, false, false},   // r/m16/32, memory forms
    {'S', 3, false, true, false, false, false},   // m16:32
    {'T', 1, false, false, false, false, true},   // memory offset
    {'U', 0, false, false, false, false, false},  // the constant 3
    {'V', 0, false, false, false, false, false},  // the constant 1
    {'W', 0, false, true, false, false, false},   // x87 ST(i) or memory
    {'X', 0, false, true, false, false, false},   // MMX operand
    {'Y', 0, true, false, false, false, false},   // XMM register (reg field)
    {'Z', 0, false, true, false, false, false},   // XMM register or memory
};

// A mnemonic number is the place of its name in this list counted from 1: AAA is 1 and ADD is 6.
// The texts must keep the order of the mn constants, so a new name goes to the same place on both
// sides. Some names, such as CMPS and RET, belong to no row below. Others, such as JE and JZ, are
// two names for one opcode, and the order of the rows decides which of them a lookup finds.
const char* const s_integerNameTexts[] = {
    "AAA", "AAD", "AAM", "AAS", "ADC", "ADD", "AND", "ARPL", "BOUND", "BSF", "BSR", "BSWAP", "BT", "BTC",
    "BTR", "BTS", "CALL", "CBW", "CDQ", "CLC", "CLD", "CLI", "CLTS", "CMC", "CMOV", "CMP", "CMPS", "CMPSB",
    "CMPSD", "CMPSW", "CMPXCHG", "CMPXCHG8B", "CWD", "CWDE", "DAA", "DAS", "DEC", "DIV", "ENTER", "HLT",
    "IDIV", "IMUL", "IN", "INC", "INS", "INSB", "INSD", "INSW", "INT", "INTO", "IRET", "IRETD", "JA", "JAE",
    "JB", "JBE", "JC", "JCXZ", "JE", "JECXZ", "JG", "JGE", "JL", "JLE", "JMP", "JNA", "JNAE", "JNB", "JNBE",
    "JNC", "JNE", "JNG", "JNGE", "JNL", "JNLE", "JNO", "JNP", "JNS", "JNZ", "JO", "JP", "JPE", "JPO", "JS",
    "JZ", "LAHF", "LAR", "LDS", "LEA", "LEAVE", "LES", "LFS", "LGDT", "LGS", "LIDT", "LLDT", "LMSW", "LOCK",
    "LODS", "LODSB", "LODSD", "LODSW", "LOOP", "LOOPE", "LOOPNE", "LOOPNZ", "LOOPZ", "LSL", "LSS", "LTR",
    "MOV", "MOVS", "MOVSB", "MOVSD", "MOVSW", "MOVSX", "MOVZX", "MUL", "NEG", "NOP", "NOT", "OR", "OUT",
    "OUTS", "OUTSB", "OUTSD", "OUTSW", "PADDB", "PADDD", "PADDSB", "PADDSW", "PADDW", "POP", "POPA", "POPAD",
    "POPF", "POPFD", "PSUBB", "PSUBD", "PSUBQ", "PSUBSB", "PSUBSW", "PSUBW", "PUSH", "PUSHA", "PUSHAD",
    "PUSHF", "PUSHFD", "RCL", "RCR", "RDMSR", "RDPMC", "RDTSC", "REP", "REPE", "REPNE", "REPNZ", "REPZ",
    "RET", "RETF", "RETN", "ROL", "ROR", "SAHF", "SAL", "SAR", "SBB", "SCAS", "SCASB", "SCASD", "SCASW",
    "SETA", "SETAE", "SETB", "SETBE", "SETC", "SETE", "SETG", "SETGE", "SETL", "SETLE", "SETNA", "SETNAE",
    "SETNB", "SETNBE", "SETNC", "SETNE", "SETNG", "SETNGE", "SETNL", "SETNLE", "SETNO", "SETNP", "SETNS",
    "SETNZ", "SETO", "SETP", "SETPE", "SETPO", "SETS", "SETZ", "SGDT", "SHL", "SHLD", "SHR", "SHRD", "SIDT",
    "SLDT", "SMSW", "STC", "STD", "STI", "STOS", "STOSB", "STOSD", "STOSW", "STR", "SUB", "SYSENTER",
    "SYSEXIT", "TEST", "VERR", "VERW", "WAIT", "WRMSR", "XADD", "XCHG", "XLAT", "XLATB", "XOR",
    "CMOVO", "CMOVNO", "CMOVNAE", "CMOVNC", "CMOVZ", "CMOVNZ", "CMOVNA", "CMOVNBE", "CMOVS", "CMOVNS", "CMOVPE",
    "CMOVPO", "CMOVNGE", "CMOVNL", "CMOVNG", "CMOVNLE", "CPUID",
};

// Numbered from 1 like the integer names but separately, so 3 is FADD here and AAM there. A number
// has a meaning only together with its list, and the map of the row decides which list that is.
// Names with and without the leading wait, such as FSTCW and FNSTCW, both have rows, and these two
// rows carry the same opcode and ModR/M pattern, so the index can keep just one of them.
const char* const s_fpNameTexts[] = {
    "F2XM1", "FABS", "FADD", "FADDP", "FBLD", "FBSTP", "FCHS", "FCLEX", "FCOM", "FCOMI", "FCOMIP", "FCOMP",
    "FCOMPP", "FCOS", "FDECSTP", "FDIV", "FDIVP", "FDIVR", "FDIVRP", "FFREE", "FIADD", "FICOM", "FICOMP",
    "FIDIV", "FIDIVR", "FILD", "FIMUL", "FINCSTP", "FINIT", "FIST", "FISTP", "FISUB", "FISUBR", "FLD", "FLD1",
    "FLDCW", "FLDENV", "FLDL2E", "FLDL2T", "FLDLG2", "FLDLN2", "FLDPI", "FLDZ", "FMUL", "FMULP", "FNCLEX",
    "FNINIT", "FNOP", "FNSAVE", "FNSTCW", "FNSTENV", "FNSTSW", "FPATAN", "FPREM", "FPREM1", "FPTAN",
    "FRNDINT", "FRSTOR", "FSAVE", "FSCALE", "FSIN", "FSINCOS", "FSQRT", "FST", "FSTCW", "FSTENV", "FSTP",
    "FSTSW", "FSUB", "FSUBP", "FSUBPR", "FSUBR", "FTST", "FUCOM", "FUCOMI", "FUCOMIP", "FUCOMP", "FUCOMPP",
    "FWAIT", "FXAM", "FXCH", "FXTRACT", "FYL2X", "FYL2XP1",
    "FCMOVB", "FCMOVE", "FCMOVBE", "FCMOVU", "FCMOVNB", "FCMOVNE", "FCMOVNBE", "FCMOVNU",
};

// The third list with a numbering of its own. CMPSD, MOVSD and PADDB stand both here and in the
// integer list and mean different instructions: the integer MOVSD copies a string element, while
// this one moves a scalar double. PADDB works on MMX operands there and on XMM operands here. Two
// mnemonic numbers can therefore be compared only when both rows use the same list.
const char* const s_extensionNameTexts[] = {
    "ADDPD", "ADDPS", "ADDSD", "ADDSS", "ANDNPD", "ANDNPS", "ANDPD", "ANDPS", "CMPPD", "CMPPS", "CMPSD",
    "CMPSS", "COMISD", "COMISS", "CVTDQ2PD", "CVTDQ2PS", "CVTPD2DQ", "CVTPD2PS", "CVTPS2DQ", "CVTPS2PD",
    "CVTSD2SI", "CVTSD2SS", "CVTSI2SD", "CVTSI2SS", "CVTSS2SD", "CVTSS2SI", "CVTTPD2DQ", "CVTTPS2DQ",
    "CVTTSD2SI", "CVTTSS2SI", "DIVPD", "DIVPS", "DIVSD", "DIVSS", "EMMS", "FXRSTOR", "FXSAVE", "LDMXCSR",
    "LFENCE", "LZCNT", "MAXPD", "MAXPS", "MAXSD", "MAXSS", "MFENCE", "MINPD", "MINPS", "MINSD", "MINSS",
    "MOVAPD", "MOVAPS", "MOVD", "MOVDQA", "MOVDQU", "MOVHLPS", "MOVHPD", "MOVHPS", "MOVLHPS", "MOVLPD",
    "MOVLPS", "MOVMSKPD", "MOVMSKPS", "MOVNTDQ", "MOVNTPS", "MOVQ", "MOVSD", "MOVSS", "MOVUPD", "MOVUPS",
    "MULPD", "MULPS", "MULSD", "MULSS", "ORPD", "ORPS", "PACKSSDW", "PACKSSWB", "PACKUSWB", "PADDB", "PADDD",
    "PADDQ", "PADDSB", "PADDSW", "PADDUSB", "PADDUSW", "PADDW", "PAND", "PANDN", "PAUSE", "PAVGB", "PAVGW",
    "PCMPEQB", "PCMPEQD", "PCMPEQW", "PCMPGTB", "PCMPGTD", "PCMPGTW", "PEXTRW", "PINSRW", "PMADDWD", "PMAXSW",
    "PMAXUB", "PMINSW", "PMINUB", "PMOVMSKB", "PMULHUW", "PMULHW", "PMULLW", "PMULUDQ", "POPCNT", "POR",
    "PREFETCHNTA", "PREFETCHT0", "PREFETCHT1", "PREFETCHT2", "PSADBW", "PSHUFD", "PSHUFHW", "PSHUFLW", "PSLLD",
    "PSLLDQ", "PSLLQ", "PSLLW", "PSRAD", "PSRAW", "PSRLD", "PSRLDQ", "PSRLQ", "PSRLW", "PSUBB", "PSUBD",
    "PSUBQ", "PSUBSB", "PSUBSW", "PSUBUSB", "PSUBUSW", "PSUBW", "PUNPCKHBW", "PUNPCKHDQ", "PUNPCKHQDQ",
    "PUNPCKHWD", "PUNPCKLBW", "PUNPCKLDQ", "PUNPCKLQDQ", "PUNPCKLWD", "PXOR", "RDRAND", "RDSEED", "SFENCE",
    "SHUFPD", "SHUFPS", "SQRTPD", "SQRTPS", "SQRTSD", "SQRTSS", "STMXCSR", "SUBPD", "SUBPS", "SUBSD", "SUBSS",
    "TZCNT", "UCOMISD", "UCOMISS", "UNPCKHPD", "UNPCKHPS", "UNPCKLPD", "UNPCKLPS", "XORPD", "XORPS",
};

// Counted from 0, and the place is also the low part of a fixed-register operand kind. AX stands
// at 2, so kind 0x82 in a row means AX; CL at 8 gives 0x88, DX at 25 gives 0x99, EAX at 26 gives
// 0x9A and ST0 at 42 gives 0xAA. A name moved or inserted before ST7 would change the meaning of
// the rows that use such kinds, and s_ids in getFixedRegister has to follow the same order. The MM
// names after ST7 have no place in s_ids.
const char* const s_registerListTexts[] = {
    "AH", "AL", "AX", "BH", "BL", "BP", "BX", "CH", "CL", "CR0", "CR1", "CR2", "CR3", "CS", "CX", "DH", "DI",
    "DL", "DR0", "DR1", "DR2", "DR3", "DR6", "DR7", "DS", "DX", "EAX", "EBP", "EBX", "ECX", "EDI", "EDX",
    "ESI", "ES", "ESP", "FS", "GS", "SI", "SP", "SS", "TR6", "TR7", "ST0", "ST1", "ST2", "ST3", "ST4", "ST5",
    "ST6", "ST7", "MM0", "MM1", "MM2", "MM3", "MM4", "MM5", "MM6", "MM7",
};

// A row lists mnemonic, up to three operand kinds, map, opcode, ModR/M pattern, flags and category
// class. Order matters. Of plain rows with one opcode the last is kept, so 74 gives JZ, not JE,
// and 6B gives the IMUL with three operands. Of group rows with one reg value and a pattern below
// C0 the first is kept, so D0 with reg 4 gives SAL, not SHL. Row 0 is a placeholder whose slot ADD
// takes over. Rows with map 0x08 are 16-bit twins of a 32-bit row, as CBW is of CWDE.
const X86OpcodeEntry s_integerRows[] = {
    {0, {0, 0, 0}, 0x00, 0x00, 0x00, 0x00, &Instruction::s_class},
    {mnAAA, {0, 0, 0}, 0x00, 0x37, 0x00, 0x00, &Instruction::s_class},
    {mnAAD, {0, 0, 0}, 0x00, 0xD5, 0x08, 0x01, &Instruction::s_class},
    {mnAAM, {0, 0, 0}, 0x00, 0xD4, 0x08, 0x01, &Instruction::s_class},
    {mnADC, {'E', 'M', 0}, 0x00, 0x14, 0x00, 0x08, &Arithmetic::s_class},
    {mnADC, {'Q', 'K', 0}, 0x00, 0x83, 0x10, 0x01, &Arithmetic::s_class},
    {mnADC, {'P', 'M', 0}, 0x00, 0x80, 0x10, 0x09, &Arithmetic::s_class},
    {mnADC, {'P', 'C', 0}, 0x00, 0x10, 0x00, 0x0C, &Arithmetic::s_class},
    {mnADC, {'C', 'P', 0}, 0x00, 0x12, 0x00, 0x0A, &Arithmetic::s_class},
    {mnADD, {'Q', 'K', 0}, 0x00, 0x83, 0x00, 0x01, &Arithmetic::s_class},
    {mnADD, {'E', 'M', 0}, 0x00, 0x04, 0x00, 0x08, &Arithmetic::s_class},
    {mnADD, {'P', 'M', 0}, 0x00, 0x80, 0x00, 0x09, &Arithmetic::s_class},
    {mnADD, {'C', 'P', 0}, 0x00, 0x02, 0x00, 0x0A, &Arithmetic::s_class},
    {mnADD, {'P', 'C', 0}, 0x00, 0x00, 0x00, 0x0C, &Arithmetic::s_class},
    {mnAND, {'Q', 'K', 0}, 0x00, 0x83, 0x20, 0x01, &Logical::s_class},
    {mnAND, {'E', 'M', 0}, 0x00, 0x24, 0x00, 0x08, &Logical::s_class},
    {mnAND, {'P', 'M', 0}, 0x00, 0x80, 0x20, 0x09, &Logical::s_class},
    {mnAND, {'C', 'P', 0}, 0x00, 0x22, 0x00, 0x0A, &Logical::s_class},
    {mnAND, {'P', 'C', 0}, 0x00, 0x20, 0x00, 0x0C, &Logical::s_class},
    {mnARPL, {'O', 'A', 0}, 0x00, 0x63, 0x00, 0x04, &Instruction::s_class},
    {mnBOUND, {'D', 'R', 0}, 0x00, 0x62, 0x00, 0x02, &Instruction::s_class},
    {mnBSF, {'D', 'Q', 0}, 0x01, 0xBC, 0x00, 0x02, &Bit::s_class},
    {mnBSR, {'D', 'Q', 0}, 0x01, 0xBD, 0x00, 0x02, &Bit::s_class},
    {mnBSWAP, {'C', 0, 0}, 0x01, 0xC8, 0x00, 0x10, &Bit::s_class},
    {mnBT, {'Q', 'D', 0}, 0x01, 0xA3, 0x00, 0x04, &Bit::s_class},
    {mnBT, {'Q', 'J', 0}, 0x01, 0xBA, 0x20, 0x01, &Bit::s_class},
    {mnBTC, {'Q', 'D', 0}, 0x01, 0xBB, 0x00, 0x04, &Bit::s_class},
    {mnBTC, {'Q', 'J', 0}, 0x01, 0xBA, 0x38, 0x01, &Bit::s_class},
    {mnBTR, {'Q', 'D', 0}, 0x01, 0xB3, 0x00, 0x04, &Bit::s_class},
    {mnBTR, {'Q', 'J', 0}, 0x01, 0xBA, 0x30, 0x01, &Bit::s_class},
    {mnBTS, {'Q', 'D', 0}, 0x01, 0xAB, 0x00, 0x04, &Bit::s_class},
    {mnBTS, {'Q', 'J', 0}, 0x01, 0xBA, 0x28, 0x01, &Bit::s_class},
    {mnCALL, {'>', 0, 0}, 0x00, 0xE8, 0x00, 0x00, &Call::s_class},
    {mnCALL, {'Q', 0, 0}, 0x00, 0xFF, 0x10, 0x01, &Call::s_class},
    {mnCALL, {'?', 0, 0}, 0x00, 0x9A, 0x00, 0x00, &Call::s_class},
    {mnCALL, {'S', 0, 0}, 0x00, 0xFF, 0x18, 0x01, &Call::s_class},
    {mnCBW, {0, 0, 0}, 0x08, 0x98, 0x00, 0x00, &Convert::s_class},
    {mnCWDE, {0, 0, 0}, 0x00, 0x98, 0x00, 0x00, &Convert::s_class},
    {mnCLC, {0, 0, 0}, 0x00, 0xF8, 0x00, 0x00, &Flags::s_class},
    {mnCLD, {0, 0, 0}, 0x00, 0xFC, 0x00, 0x00, &Flags::s_class},
    {mnCLI, {0, 0, 0}, 0x00, 0xFA, 0x00, 0x00, &Flags::s_class},
    {mnCLTS, {0, 0, 0}, 0x01, 0x06, 0x00, 0x00, &Instruction::s_class},
    {mnCMC, {0, 0, 0}, 0x00, 0xF5, 0x00, 0x00, &Flags::s_class},
    {mnCMP, {'Q', 'K', 0}, 0x00, 0x83, 0x38, 0x01, &Compare::s_class},
    {mnCMP, {'E', 'M', 0}, 0x00, 0x3C, 0x00, 0x08, &Compare::s_class},
    {mnCMP, {'P', 'M', 0}, 0x00, 0x80, 0x38, 0x09, &Compare::s_class},
    {mnCMP, {'C', 'P', 0}, 0x00, 0x3A, 0x00, 0x0A, &Compare::s_class},
    {mnCMP, {'P', 'C', 0}, 0x00, 0x38, 0x00, 0x0C, &Compare::s_class},
    {mnCMPSB, {0, 0, 0}, 0x00, 0xA6, 0x00, 0x00, &StringCompare::s_class},
    {mnCMPSD, {0, 0, 0}, 0x00, 0xA7, 0x00, 0x00, &StringCompare::s_class},
    {mnCMPSW, {0, 0, 0}, 0x08, 0xA7, 0x00, 0x00, &StringCompare::s_class},
    {mnCMPXCHG, {'P', 'C', 0}, 0x01, 0xB0, 0x00, 0x0C, &Instruction::s_class},
    {mnCMPXCHG8B, {0x9A, 'P', 0}, 0x01, 0xC7, 0x08, 0x01, &Instruction::s_class},
    {mnCWD, {0, 0, 0}, 0x08, 0x99, 0x00, 0x00, &Convert::s_class},
    {mnCDQ, {0, 0, 0}, 0x00, 0x99, 0x00, 0x00, &Convert::s_class},
    {mnDAA, {0, 0, 0}, 0x00, 0x27, 0x00, 0x00, &Instruction::s_class},
    {mnDAS, {0, 0, 0}, 0x00, 0x2F, 0x00, 0x00, &Instruction::s_class},
    {mnDEC, {'D', 0, 0}, 0x00, 0x48, 0x00, 0x10, &UnaryOp::s_class},
    {mnDEC, {'P', 0, 0}, 0x00, 0xFE, 0x08, 0x09, &UnaryOp::s_class},
    {mnDIV, {'E', 'P', 0}, 0x00, 0xF6, 0x30, 0x09, &MulDiv::s_class},
    {mnENTER, {'L', 'J', 0}, 0x00, 0xC8, 0x00, 0x00, &Instruction::s_class},
    {mnHLT, {0, 0, 0}, 0x00, 0xF4, 0x00, 0x00, &Special::s_class},
    {mnIDIV, {'E', 'P', 0}, 0x00, 0xF6, 0x38, 0x09, &MulDiv::s_class},
    {mnIMUL, {'E', 'P', 0}, 0x00, 0xF6, 0x28, 0x09, &MulDiv::s_class},
    {mnIMUL, {'D', 'Q', 0}, 0x01, 0xAF, 0x00, 0x02, &MulDiv::s_class},
    {mnIMUL, {'D', 'K', 0}, 0x00, 0x6B, 0x00, 0x02, &MulDiv::s_class},
    {mnIMUL, {'D', 'Q', 'K'}, 0x00, 0x6B, 0x00, 0x02, &MulDiv::s_class},
    {mnIMUL, {'D', 'M', 0}, 0x00, 0x69, 0x00, 0x02, &MulDiv::s_class},
    {mnIMUL, {'D', 'Q', 'M'}, 0x00, 0x69, 0x00, 0x02, &MulDiv::s_class},
    {mnIN, {'E', 'J', 0}, 0x00, 0xE4, 0x00, 0x08, &IO::s_class},
    {mnIN, {'E', 0x99, 0}, 0x00, 0xEC, 0x00, 0x08, &IO::s_class},
    {mnINC, {'D', 0, 0}, 0x00, 0x40, 0x00, 0x10, &UnaryOp::s_class},
    {mnINC, {'P', 0, 0}, 0x00, 0xFE, 0x00, 0x09, &UnaryOp::s_class},
    {mnINSB, {0, 0, 0}, 0x00, 0x6C, 0x00, 0x00, &StringInst::s_class},
    {mnINSD, {0, 0, 0}, 0x00, 0x6D, 0x00, 0x00, &StringInst::s_class},
    {mnINSW, {0, 0, 0}, 0x08, 0x6D, 0x00, 0x00, &StringInst::s_class},
    {mnINT, {'U', 0, 0}, 0x00, 0xCC, 0x00, 0x00, &Interrupt::s_class},
    {mnINT, {'J', 0, 0}, 0x00, 0xCD, 0x00, 0x00, &Interrupt::s_class},
    {mnINTO, {0, 0, 0}, 0x00, 0xCE, 0x00, 0x00, &Interrupt::s_class},
    {mnIRET, {0, 0, 0}, 0x08, 0xCF, 0x00, 0x00, &Interrupt::s_class},
    {mnIRETD, {0, 0, 0}, 0x00, 0xCF, 0x00, 0x00, &Interrupt::s_class},
    {mnJA, {'=', 0, 0}, 0x00, 0x77, 0x00, 0x00, &If::s_class},
    {mnJA, {'>', 0, 0}, 0x01, 0x87, 0x00, 0x00, &If::s_class},
    {mnJAE, {'=', 0, 0}, 0x00, 0x73, 0x00, 0x00, &If::s_class},
    {mnJAE, {'>', 0, 0}, 0x01, 0x83, 0x00, 0x00, &If::s_class},
    {mnJB, {'=', 0, 0}, 0x00, 0x72, 0x00, 0x00, &If::s_class},
    {mnJB, {'>', 0, 0}, 0x01, 0x82, 0x00, 0x00, &If::s_class},
    {mnJBE, {'=', 0, 0}, 0x00, 0x76, 0x00, 0x00, &If::s_class},
    {mnJBE, {'>', 0, 0}, 0x01, 0x86, 0x00, 0x00, &If::s_class},
    {mnJC, {'=', 0, 0}, 0x00, 0x72, 0x00, 0x00, &If::s_class},
    {mnJC, {'>', 0, 0}, 0x01, 0x82, 0x00, 0x00, &If::s_class},
    {mnJCXZ, {'=', 0, 0}, 0x00, 0xE3, 0x00, 0x00, &If::s_class},
    {mnJNBE, {'=', 0, 0}, 0x00, 0x77, 0x00, 0x00, &If::s_class},
    {mnJNBE, {'>', 0, 0}, 0x01, 0x87, 0x00, 0x00, &If::s_class},
    {mnJNB, {'=', 0, 0}, 0x00, 0x73, 0x00, 0x00, &If::s_class},
    {mnJNB, {'>', 0, 0}, 0x01, 0x83, 0x00, 0x00, &If::s_class},
    {mnJNC, {'=', 0, 0}, 0x00, 0x73, 0x00, 0x00, &If::s_class},
    {mnJNC, {'>', 0, 0}, 0x01, 0x83, 0x00, 0x00, &If::s_class},
    {mnJNA, {'=', 0, 0}, 0x00, 0x76, 0x00, 0x00, &If::s_class},
    {mnJNA, {'>', 0, 0}, 0x01, 0x86, 0x00, 0x00, &If::s_class},
    {mnJNAE, {'=', 0, 0}, 0x00, 0x72, 0x00, 0x00, &If::s_class},
    {mnJNAE, {'>', 0, 0}, 0x01, 0x82, 0x00, 0x00, &If::s_class},
    {mnJECXZ, {'=', 0, 0}, 0x00, 0xE3, 0x00, 0x00, &If::s_class},
    {mnJE, {'=', 0, 0}, 0x00, 0x74, 0x00, 0x00, &If::s_class},
    {mnJE, {'>', 0, 0}, 0x01, 0x84, 0x00, 0x00, &If::s_class},
    {mnJG, {'=', 0, 0}, 0x00, 0x7F, 0x00, 0x00, &If::s_class},
    {mnJG, {'>', 0, 0}, 0x01, 0x8F, 0x00, 0x00, &If::s_class},
    {mnJGE, {'=', 0, 0}, 0x00, 0x7D, 0x00, 0x00, &If::s_class},
    {mnJGE, {'>', 0, 0}, 0x01, 0x8D, 0x00, 0x00, &If::s_class},
    {mnJNL, {'=', 0, 0}, 0x00, 0x7D, 0x00, 0x00, &If::s_class},
    {mnJNL, {'>', 0, 0}, 0x01, 0x8D, 0x00, 0x00, &If::s_class},
    {mnJL, {'=', 0, 0}, 0x00, 0x7C, 0x00, 0x00, &If::s_class},
    {mnJL, {'>', 0, 0}, 0x01, 0x8C, 0x00, 0x00, &If::s_class},
    {mnJNGE, {'=', 0, 0}, 0x00, 0x7C, 0x00, 0x00, &If::s_class},
    {mnJNGE, {'>', 0, 0}, 0x01, 0x8C, 0x00, 0x00, &If::s_class},
    {mnJLE, {'=', 0, 0}, 0x00, 0x7E, 0x00, 0x00, &If::s_class},
    {mnJLE, {'>', 0, 0}, 0x01, 0x8E, 0x00, 0x00, &If::s_class},
    {mnJNG, {'=', 0, 0}, 0x00, 0x7E, 0x00, 0x00, &If::s_class},
    {mnJNG, {'>', 0, 0}, 0x01, 0x8E, 0x00, 0x00, &If::s_class},
    {mnJNE, {'=', 0, 0}, 0x00, 0x75, 0x00, 0x00, &If::s_class},
    {mnJNE, {'>', 0, 0}, 0x01, 0x85, 0x00, 0x00, &If::s_class},
    {mnJNLE, {'=', 0, 0}, 0x00, 0x7F, 0x00, 0x00, &If::s_class},
    {mnJNLE, {'>', 0, 0}, 0x01, 0x8F, 0x00, 0x00, &If::s_class},
    {mnJNO, {'=', 0, 0}, 0x00, 0x71, 0x00, 0x00, &If::s_class},
    {mnJNO, {'>', 0, 0}, 0x01, 0x81, 0x00, 0x00, &If::s_class},
    {mnJNP, {'=', 0, 0}, 0x00, 0x7B, 0x00, 0x00, &If::s_class},
    {mnJNP, {'>', 0, 0}, 0x01, 0x8B, 0x00, 0x00, &If::s_class},
    {mnJNS, {'=', 0, 0}, 0x00, 0x79, 0x00, 0x00, &If::s_class},
    {mnJNS, {'>', 0, 0}, 0x01, 0x89, 0x00, 0x00, &If::s_class},
    {mnJNZ, {'=', 0, 0}, 0x00, 0x75, 0x00, 0x00, &If::s_class},
    {mnJNZ, {'>', 0, 0}, 0x01, 0x85, 0x00, 0x00, &If::s_class},
    {mnJO, {'=', 0, 0}, 0x00, 0x70, 0x00, 0x00, &If::s_class},
    {mnJO, {'>', 0, 0}, 0x01, 0x80, 0x00, 0x00, &If::s_class},
    {mnJP, {'=', 0, 0}, 0x00, 0x7A, 0x00, 0x00, &If::s_class},
    {mnJP, {'>', 0, 0}, 0x01, 0x8A, 0x00, 0x00, &If::s_class},
    {mnJPO, {'=', 0, 0}, 0x00, 0x7B, 0x00, 0x00, &If::s_class},
    {mnJPO, {'>', 0, 0}, 0x01, 0x8B, 0x00, 0x00, &If::s_class},
    {mnJPE, {'=', 0, 0}, 0x00, 0x7A, 0x00, 0x00, &If::s_class},
    {mnJPE, {'>', 0, 0}, 0x01, 0x8A, 0x00, 0x00, &If::s_class},
    {mnJS, {'=', 0, 0}, 0x00, 0x78, 0x00, 0x00, &If::s_class},
    {mnJS, {'>', 0, 0}, 0x01, 0x88, 0x00, 0x00, &If::s_class},
    {mnJZ, {'=', 0, 0}, 0x00, 0x74, 0x00, 0x00, &If::s_class},
    {mnJZ, {'>', 0, 0}, 0x01, 0x84, 0x00, 0x00, &If::s_class},
    {mnJMP, {'=', 0, 0}, 0x00, 0xEB, 0x00, 0x00, &Jump::s_class},
    {mnJMP, {'>', 0, 0}, 0x00, 0xE9, 0x00, 0x00, &Jump::s_class},
    {mnJMP, {'Q', 0, 0}, 0x00, 0xFF, 0x20, 0x01, &Jump::s_class},
    {mnJMP, {'?', 0, 0}, 0x00, 0xEA, 0x00, 0x00, &Jump::s_class},
    {mnJMP, {'S', 0, 0}, 0x00, 0xFF, 0x28, 0x01, &Jump::s_class},
    {mnLAHF, {0, 0, 0}, 0x00, 0x9F, 0x00, 0x00, &Flags::s_class},
    {mnLAR, {'C', 'Q', 0}, 0x01, 0x02, 0x00, 0x02, &Instruction::s_class},
    {mnLEA, {'D', 'R', 0}, 0x00, 0x8D, 0x00, 0x02, &GetAddress::s_class},
    {mnLEAVE, {0, 0, 0}, 0x00, 0xC9, 0x00, 0x00, &Instruction::s_class},
    {mnLGDT, {'S', 0, 0}, 0x01, 0x01, 0x10, 0x01, &Instruction::s_class},
    {mnLIDT, {'S', 0, 0}, 0x01, 0x01, 0x18, 0x01, &Instruction::s_class},
    {mnLDS, {'D', 'S', 0}, 0x00, 0xC5, 0x00, 0x02, &DataTransfer::s_class},
    {mnLSS, {'D', 'S', 0}, 0x01, 0xB2, 0x00, 0x02, &DataTransfer::s_class},
    {mnLES, {'D', 'S', 0}, 0x00, 0xC4, 0x00, 0x02, &DataTransfer::s_class},
    {mnLFS, {'D', 'S', 0}, 0x01, 0xB4, 0x00, 0x02, &DataTransfer::s_class},
    {mnLGS, {'D', 'S', 0}, 0x01, 0xB5, 0x00, 0x02, &DataTransfer::s_class},
    {mnLLDT, {'O', 0, 0}, 0x01, 0x00, 0x10, 0x01, &Instruction::s_class},
    {mnLMSW, {'O', 0, 0}, 0x01, 0x01, 0x30, 0x01, &Instruction::s_class},
    {mnLOCK, {0, 0, 0}, 0x00, 0xF0, 0x00, 0x00, &Special::s_class},
    {mnLODSB, {0, 0, 0}, 0x00, 0xAC, 0x00, 0x00, &Instruction::s_class},
    {mnLODSD, {0, 0, 0}, 0x00, 0xAD, 0x00, 0x00, &Instruction::s_class},
    {mnLODSW, {0, 0, 0}, 0x08, 0xAD, 0x00, 0x00, &Instruction::s_class},
    {mnLOOP, {'=', 0, 0}, 0x00, 0xE2, 0x00, 0x00, &Instruction::s_class},
    {mnLOOPE, {'=', 0, 0}, 0x00, 0xE1, 0x00, 0x00, &Instruction::s_class},
    {mnLOOPZ, {'=', 0, 0}, 0x00, 0xE1, 0x00, 0x00, &Instruction::s_class},
    {mnLOOPNE, {'=', 0, 0}, 0x00, 0xE0, 0x00, 0x00, &Instruction::s_class},
    {mnLOOPNZ, {'=', 0, 0}, 0x00, 0xE0, 0x00, 0x00, &Instruction::s_class},
    {mnLSL, {'C', 'Q', 0}, 0x01, 0x03, 0x00, 0x02, &Instruction::s_class},
    {mnLTR, {'O', 0, 0}, 0x01, 0x00, 0x18, 0x01, &Instruction::s_class},
    {mnMOV, {'E', 'T', 0}, 0x00, 0xA0, 0x00, 0x08, &Move::s_class},
    {mnMOV, {'T', 'E', 0}, 0x00, 0xA2, 0x00, 0x08, &Move::s_class},
    {mnMOV, {'@', 'J', 0}, 0x00, 0xB0, 0x00, 0x10, &Move::s_class},
    {mnMOV, {'D', 'M', 0}, 0x00, 0xB8, 0x00, 0x10, &Move::s_class},
    {mnMOV, {'C', 'P', 0}, 0x00, 0x8A, 0x00, 0x0A, &Move::s_class},
    {mnMOV, {'P', 'C', 0}, 0x00, 0x88, 0x00, 0x0C, &Move::s_class},
    {mnMOV, {'P', 'M', 0}, 0x00, 0xC6, 0x00, 0x0A, &Move::s_class},
    {mnMOV, {'O', 'F', 0}, 0x00, 0x8C, 0x00, 0x04, &Move::s_class},
    {mnMOV, {'F', 'O', 0}, 0x00, 0x8E, 0x00, 0x02, &Move::s_class},
    {mnMOV, {'B', 'G', 0}, 0x01, 0x20, 0x00, 0x04, &Move::s_class},
    {mnMOV, {'G', 'B', 0}, 0x01, 0x22, 0x00, 0x02, &Move::s_class},
    {mnMOV, {'B', 'H', 0}, 0x01, 0x21, 0x00, 0x04, &Move::s_class},
    {mnMOV, {'H', 'B', 0}, 0x01, 0x23, 0x00, 0x02, &Move::s_class},
    {mnMOV, {'B', 'I', 0}, 0x01, 0x24, 0x00, 0x04, &Move::s_class},
    {mnMOV, {'I', 'B', 0}, 0x01, 0x26, 0x00, 0x02, &Move::s_class},
    {mnMOVSB, {0, 0, 0}, 0x00, 0xA4, 0x00, 0x00, &StringMove::s_class},
    {mnMOVSD, {0, 0, 0}, 0x00, 0xA5, 0x00, 0x00, &StringMove::s_class},
    {mnMOVSW, {0, 0, 0}, 0x08, 0xA5, 0x00, 0x00, &StringMove::s_class},
    {mnMOVSX, {'B', 'O', 0}, 0x01, 0xBF, 0x00, 0x02, &Move::s_class},
    {mnMOVSX, {'D', 'N', 0}, 0x01, 0xBE, 0x00, 0x02, &Move::s_class},
    {mnMOVZX, {'B', 'O', 0}, 0x01, 0xB7, 0x00, 0x02, &Move::s_class},
    {mnMOVZX, {'D', 'N', 0}, 0x01, 0xB6, 0x00, 0x02, &Move::s_class},
    {mnMUL, {'E', 'P', 0}, 0x00, 0xF6, 0x20, 0x09, &MulDiv::s_class},
    {mnNEG, {'P', 0, 0}, 0x00, 0xF6, 0x18, 0x09, &UnaryOp::s_class},
    {mnNOP, {'Q', 0, 0}, 0x01, 0x1F, 0x00, 0x01, &Instruction::s_class},
    {mnNOP, {0, 0, 0}, 0x00, 0x90, 0x00, 0x00, &Instruction::s_class},
    {mnNOT, {'P', 0, 0}, 0x00, 0xF6, 0x10, 0x09, &UnaryOp::s_class},
    {mnOR, {'Q', 'K', 0}, 0x00, 0x83, 0x08, 0x01, &Logical::s_class},
    {mnOR, {'E', 'M', 0}, 0x00, 0x0C, 0x00, 0x08, &Logical::s_class},
    {mnOR, {'P', 'M', 0}, 0x00, 0x80, 0x08, 0x09, &Logical::s_class},
    {mnOR, {'C', 'P', 0}, 0x00, 0x0A, 0x00, 0x0A, &Logical::s_class},
    {mnOR, {'P', 'C', 0}, 0x00, 0x08, 0x00, 0x0C, &Logical::s_class},
    {mnOUT, {'J', 'E', 0}, 0x00, 0xE6, 0x00, 0x08, &IO::s_class},
    {mnOUT, {0x99, 'E', 0}, 0x00, 0xEE, 0x00, 0x08, &IO::s_class},
    {mnOUTSB, {0, 0, 0}, 0x00, 0x6E, 0x00, 0x00, &StringInst::s_class},
    {mnOUTSD, {0, 0, 0}, 0x00, 0x6F, 0x00, 0x00, &StringInst::s_class},
    {mnOUTSW, {0, 0, 0}, 0x08, 0x6F, 0x00, 0x00, &StringInst::s_class},
    {mnPADDB, {'X', 'P', 0}, 0x01, 0xFC, 0x00, 0x02, &Instruction::s_class},
    {mnPADDD, {'X', 'P', 0}, 0x01, 0xFE, 0x00, 0x02, &Instruction::s_class},
    {mnPADDSB, {'X', 'P', 0}, 0x01, 0xEC, 0x00, 0x02, &Instruction::s_class},
    {mnPADDSW, {'X', 'P', 0}, 0x01, 0xED, 0x00, 0x02, &Instruction::s_class},
    {mnPADDW, {'X', 'P', 0}, 0x01, 0xFD, 0x00, 0x02, &Instruction::s_class},
    {mnPOP, {'R', 0, 0}, 0x00, 0x8F, 0x00, 0x01, &Pop::s_class},
    {mnPOP, {'D', 0, 0}, 0x00, 0x58, 0x00, 0x10, &Pop::s_class},
    {mnPOP, {0x98, 0, 0}, 0x00, 0x1F, 0x00, 0x00, &Pop::s_class},
    {mnPOP, {0xA1, 0, 0}, 0x00, 0x07, 0x00, 0x00, &Pop::s_class},
    {mnPOP, {0xA7, 0, 0}, 0x00, 0x17, 0x00, 0x00, &Pop::s_class},
    {mnPOP, {0xA3, 0, 0}, 0x01, 0xA1, 0x00, 0x00, &Pop::s_class},
    {mnPOP, {0xA4, 0, 0}, 0x01, 0xA9, 0x00, 0x00, &Pop::s_class},
    {mnPOPA, {0, 0, 0}, 0x00, 0x61, 0x00, 0x00, &Pop::s_class},
    {mnPOPAD, {0, 0, 0}, 0x00, 0x61, 0x00, 0x00, &Pop::s_class},
    {mnPOPF, {0, 0, 0}, 0x00, 0x9D, 0x00, 0x00, &Pop::s_class},
    {mnPOPFD, {0, 0, 0}, 0x00, 0x9D, 0x00, 0x00, &Pop::s_class},
    {mnPSUBB, {'X', 'P', 0}, 0x01, 0xF8, 0x00, 0x02, &Instruction::s_class},
    {mnPSUBD, {'X', 'P', 0}, 0x01, 0xFA, 0x00, 0x02, &Instruction::s_class},
    {mnPSUBQ, {'X', 'P', 0}, 0x01, 0xFB, 0x00, 0x02, &Instruction::s_class},
    {mnPSUBSB, {'X', 'P', 0}, 0x01, 0xE8, 0x00, 0x02, &Instruction::s_class},
    {mnPSUBSW, {'X', 'P', 0}, 0x01, 0xE9, 0x00, 0x02, &Instruction::s_class},
    {mnPSUBW, {'X', 'P', 0}, 0x01, 0xF9, 0x00, 0x02, &Instruction::s_class},
    {mnPUSH, {'R', 0, 0}, 0x00, 0xFF, 0x30, 0x01, &Push::s_class},
    {mnPUSH, {'D', 0, 0}, 0x00, 0x50, 0x00, 0x10, &Push::s_class},
    {mnPUSH, {'K', 0, 0}, 0x00, 0x6A, 0x00, 0x00, &Push::s_class},
    {mnPUSH, {'M', 0, 0}, 0x00, 0x68, 0x00, 0x00, &Push::s_class},
    {mnPUSH, {0x8D, 0, 0}, 0x00, 0x0E, 0x00, 0x00, &Push::s_class},
    {mnPUSH, {0xA7, 0, 0}, 0x00, 0x16, 0x00, 0x00, &Push::s_class},
    {mnPUSH, {0x98, 0, 0}, 0x00, 0x1E, 0x00, 0x00, &Push::s_class},
    {mnPUSH, {0xA1, 0, 0}, 0x00, 0x06, 0x00, 0x00, &Push::s_class},
    {mnPUSH, {0xA3, 0, 0}, 0x01, 0xA0, 0x00, 0x00, &Push::s_class},
    {mnPUSH, {0xA4, 0, 0}, 0x01, 0xA8, 0x00, 0x00, &Push::s_class},
    {mnPUSHA, {0, 0, 0}, 0x00, 0x60, 0x00, 0x00, &Push::s_class},
    {mnPUSHAD, {0, 0, 0}, 0x00, 0x60, 0x00, 0x00, &Push::s_class},
    {mnPUSHF, {0, 0, 0}, 0x00, 0x9C, 0x00, 0x00, &Push::s_class},
    {mnPUSHFD, {0, 0, 0}, 0x00, 0x9C, 0x00, 0x00, &Push::s_class},
    {mnRCL, {'P', 'V', 0}, 0x00, 0xD0, 0x10, 0x09, &Shift::s_class},
    {mnRCL, {'P', 0x88, 0}, 0x00, 0xD2, 0x10, 0x09, &Shift::s_class},
    {mnRCL, {'P', 'J', 0}, 0x00, 0xC0, 0x10, 0x09, &Shift::s_class},
    {mnRCR, {'P', 'V', 0}, 0x00, 0xD0, 0x18, 0x09, &Shift::s_class},
    {mnRCR, {'P', 0x88, 0}, 0x00, 0xD2, 0x18, 0x09, &Shift::s_class},
    {mnRCR, {'P', 'J', 0}, 0x00, 0xC0, 0x18, 0x09, &Shift::s_class},
    {mnRDMSR, {0, 0, 0}, 0x01, 0x32, 0x00, 0x00, &Instruction::s_class},
    {mnRDPMC, {0, 0, 0}, 0x01, 0x33, 0x00, 0x00, &Instruction::s_class},
    {mnRDTSC, {0, 0, 0}, 0x01, 0x31, 0x00, 0x00, &Instruction::s_class},
    {mnREP, {0, 0, 0}, 0x00, 0xF3, 0x00, 0x00, &StringRepeat::s_class},
    {mnREPE, {0, 0, 0}, 0x00, 0xF3, 0x00, 0x00, &StringRepeat::s_class},
    {mnREPNE, {0, 0, 0}, 0x00, 0xF2, 0x00, 0x00, &StringRepeat::s_class},
    {mnRETN, {0, 0, 0}, 0x00, 0xC3, 0x00, 0x00, &Return::s_class},
    {mnRETN, {'L', 0, 0}, 0x00, 0xC2, 0x00, 0x00, &Return::s_class},
    {mnRETF, {0, 0, 0}, 0x00, 0xCB, 0x00, 0x00, &Return::s_class},
    {mnRETF, {'L', 0, 0}, 0x00, 0xCA, 0x00, 0x00, &Return::s_class},
    {mnROL, {'P', 'V', 0}, 0x00, 0xD0, 0x00, 0x09, &Shift::s_class},
    {mnROL, {'P', 0x88, 0}, 0x00, 0xD2, 0x00, 0x09, &Shift::s_class},
    {mnROL, {'P', 'J', 0}, 0x00, 0xC0, 0x00, 0x09, &Shift::s_class},
    {mnROR, {'P', 'V', 0}, 0x00, 0xD0, 0x08, 0x09, &Shift::s_class},
    {mnROR, {'P', 0x88, 0}, 0x00, 0xD2, 0x08, 0x09, &Shift::s_class},
    {mnROR, {'P', 'J', 0}, 0x00, 0xC0, 0x08, 0x09, &Shift::s_class},
    {mnSAHF, {0, 0, 0}, 0x00, 0x9E, 0x00, 0x00, &Flags::s_class},
    {mnSAL, {'P', 'V', 0}, 0x00, 0xD0, 0x20, 0x09, &Shift::s_class},
    {mnSAL, {'P', 0x88, 0}, 0x00, 0xD2, 0x20, 0x09, &Shift::s_class},
    {mnSAL, {'P', 'J', 0}, 0x00, 0xC0, 0x20, 0x09, &Shift::s_class},
    {mnSAR, {'P', 'V', 0}, 0x00, 0xD0, 0x38, 0x09, &Shift::s_class},
    {mnSAR, {'P', 0x88, 0}, 0x00, 0xD2, 0x38, 0x09, &Shift::s_class},
    {mnSAR, {'P', 'J', 0}, 0x00, 0xC0, 0x38, 0x09, &Shift::s_class},
    {mnSHL, {'P', 'V', 0}, 0x00, 0xD0, 0x20, 0x09, &Shift::s_class},
    {mnSHL, {'P', 0x88, 0}, 0x00, 0xD2, 0x20, 0x09, &Shift::s_class},
    {mnSHL, {'P', 'J', 0}, 0x00, 0xC0, 0x20, 0x09, &Shift::s_class},
    {mnSHR, {'P', 'V', 0}, 0x00, 0xD0, 0x28, 0x09, &Shift::s_class},
    {mnSHR, {'P', 0x88, 0}, 0x00, 0xD2, 0x28, 0x09, &Shift::s_class},
    {mnSHR, {'P', 'J', 0}, 0x00, 0xC0, 0x28, 0x09, &Shift::s_class},
    {mnSBB, {'Q', 'K', 0}, 0x00, 0x83, 0x18, 0x01, &Arithmetic::s_class},
    {mnSBB, {'E', 'M', 0}, 0x00, 0x1C, 0x00, 0x08, &Arithmetic::s_class},
    {mnSBB, {'P', 'M', 0}, 0x00, 0x80, 0x18, 0x09, &Arithmetic::s_class},
    {mnSBB, {'C', 'P', 0}, 0x00, 0x1A, 0x00, 0x0A, &Arithmetic::s_class},
    {mnSBB, {'P', 'C', 0}, 0x00, 0x18, 0x00, 0x0C, &Arithmetic::s_class},
    {mnSCASB, {0, 0, 0}, 0x00, 0xAE, 0x00, 0x00, &StringInst::s_class},
    {mnSCASD, {0, 0, 0}, 0x00, 0xAF, 0x00, 0x00, &StringInst::s_class},
    {mnSCASW, {0, 0, 0}, 0x08, 0xAF, 0x00, 0x00, &StringInst::s_class},
    {mnSETA, {'N', 0, 0}, 0x01, 0x97, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETAE, {'N', 0, 0}, 0x01, 0x93, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETB, {'N', 0, 0}, 0x01, 0x92, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETBE, {'N', 0, 0}, 0x01, 0x96, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETC, {'N', 0, 0}, 0x01, 0x92, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETE, {'N', 0, 0}, 0x01, 0x94, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETG, {'N', 0, 0}, 0x01, 0x9F, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETGE, {'N', 0, 0}, 0x01, 0x9D, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETL, {'N', 0, 0}, 0x01, 0x9C, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETLE, {'N', 0, 0}, 0x01, 0x9E, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNA, {'N', 0, 0}, 0x01, 0x96, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNAE, {'N', 0, 0}, 0x01, 0x92, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNB, {'N', 0, 0}, 0x01, 0x93, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNBE, {'N', 0, 0}, 0x01, 0x97, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNC, {'N', 0, 0}, 0x01, 0x93, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNE, {'N', 0, 0}, 0x01, 0x95, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNG, {'N', 0, 0}, 0x01, 0x9E, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNGE, {'N', 0, 0}, 0x01, 0x9C, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNL, {'N', 0, 0}, 0x01, 0x9D, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNLE, {'N', 0, 0}, 0x01, 0x9F, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNO, {'N', 0, 0}, 0x01, 0x91, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNP, {'N', 0, 0}, 0x01, 0x9B, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNS, {'N', 0, 0}, 0x01, 0x99, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETNZ, {'N', 0, 0}, 0x01, 0x95, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETO, {'N', 0, 0}, 0x01, 0x90, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETP, {'N', 0, 0}, 0x01, 0x9A, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETPE, {'N', 0, 0}, 0x01, 0x9A, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETPO, {'N', 0, 0}, 0x01, 0x9B, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETS, {'N', 0, 0}, 0x01, 0x98, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSETZ, {'N', 0, 0}, 0x01, 0x94, 0x00, 0x40, &FlagsToAL::s_class},
    {mnSGDT, {'S', 0, 0}, 0x01, 0x01, 0x00, 0x01, &Instruction::s_class},
    {mnSIDT, {'S', 0, 0}, 0x01, 0x01, 0x08, 0x01, &Instruction::s_class},
    {mnSHLD, {'Q', 'D', 'J'}, 0x01, 0xA4, 0x00, 0x04, &Instruction::s_class},
    {mnSHLD, {'Q', 'D', 0x88}, 0x01, 0xA5, 0x00, 0x04, &Instruction::s_class},
    {mnSHRD, {'Q', 'D', 'J'}, 0x01, 0xAC, 0x00, 0x04, &Instruction::s_class},
    {mnSHRD, {'Q', 'D', 0x88}, 0x01, 0xAD, 0x00, 0x04, &Instruction::s_class},
    {mnSLDT, {'O', 0, 0}, 0x01, 0x00, 0x00, 0x01, &Instruction::s_class},
    {mnSTR, {'O', 0, 0}, 0x01, 0x00, 0x08, 0x01, &Instruction::s_class},
    {mnVERR, {'O', 0, 0}, 0x01, 0x00, 0x20, 0x01, &Instruction::s_class},
    {mnVERW, {'O', 0, 0}, 0x01, 0x00, 0x28, 0x01, &Instruction::s_class},
    {mnSMSW, {'O', 0, 0}, 0x01, 0x01, 0x20, 0x01, &Instruction::s_class},
    {mnSTC, {0, 0, 0}, 0x00, 0xF9, 0x00, 0x00, &Flags::s_class},
    {mnSTI, {0, 0, 0}, 0x00, 0xFB, 0x00, 0x00, &Flags::s_class},
    {mnSTD, {0, 0, 0}, 0x00, 0xFD, 0x00, 0x00, &Flags::s_class},
    {mnSTOSB, {0, 0, 0}, 0x00, 0xAA, 0x00, 0x00, &StringStore::s_class},
    {mnSTOSD, {0, 0, 0}, 0x00, 0xAB, 0x00, 0x00, &StringStore::s_class},
    {mnSTOSW, {0, 0, 0}, 0x08, 0xAB, 0x00, 0x00, &StringStore::s_class},
    {mnSUB, {'Q', 'K', 0}, 0x00, 0x83, 0x28, 0x01, &Arithmetic::s_class},
    {mnSUB, {'E', 'M', 0}, 0x00, 0x2C, 0x00, 0x08, &Arithmetic::s_class},
    {mnSUB, {'P', 'M', 0}, 0x00, 0x80, 0x28, 0x09, &Arithmetic::s_class},
    {mnSUB, {'C', 'P', 0}, 0x00, 0x2A, 0x00, 0x0A, &Arithmetic::s_class},
    {mnSUB, {'P', 'C', 0}, 0x00, 0x28, 0x00, 0x0C, &Arithmetic::s_class},
    {mnSYSENTER, {0, 0, 0}, 0x01, 0x34, 0x00, 0x00, &Instruction::s_class},
    {mnSYSEXIT, {0, 0, 0}, 0x01, 0x35, 0x00, 0x00, &Instruction::s_class},
    {mnTEST, {'E', 'M', 0}, 0x00, 0xA8, 0x00, 0x08, &Compare::s_class},
    {mnTEST, {'P', 'M', 0}, 0x00, 0xF6, 0x00, 0x09, &Compare::s_class},
    {mnTEST, {'C', 'P', 0}, 0x00, 0x84, 0x00, 0x0A, &Compare::s_class},
    {mnWAIT, {0, 0, 0}, 0x00, 0x9B, 0x00, 0x00, &Special::s_class},
    {mnWRMSR, {0, 0, 0}, 0x01, 0x30, 0x00, 0x00, &Instruction::s_class},
    {mnXADD, {'P', 'C', 0}, 0x01, 0xC0, 0x00, 0x0C, &Instruction::s_class},
    {mnXCHG, {'A', 0x82, 0}, 0x00, 0x90, 0x00, 0x10, &DataTransfer::s_class},
    {mnXCHG, {0x82, 'A', 0}, 0x00, 0x90, 0x00, 0x20, &DataTransfer::s_class},
    {mnXCHG, {'B', 0x9A, 0}, 0x00, 0x90, 0x00, 0x10, &DataTransfer::s_class},
    {mnXCHG, {0x9A, 'B', 0}, 0x00, 0x90, 0x00, 0x20, &DataTransfer::s_class},
    {mnXCHG, {'P', 'C', 0}, 0x00, 0x86, 0x00, 0x0C, &DataTransfer::s_class},
    {mnXCHG, {'C', 'P', 0}, 0x00, 0x86, 0x00, 0x0A, &DataTransfer::s_class},
    {mnXLAT, {'F', 0, 0}, 0x00, 0xD7, 0x00, 0x00, &Instruction::s_class},
    {mnXLATB, {0, 0, 0}, 0x00, 0xD7, 0x00, 0x00, &Instruction::s_class},
    {mnXOR, {'Q', 'K', 0}, 0x00, 0x83, 0x30, 0x01, &Logical::s_class},
    {mnXOR, {'E', 'M', 0}, 0x00, 0x34, 0x00, 0x08, &Logical::s_class},
    {mnXOR, {'P', 'M', 0}, 0x00, 0x80, 0x30, 0x09, &Logical::s_class},
    {mnXOR, {'C', 'P', 0}, 0x00, 0x32, 0x00, 0x0A, &Logical::s_class},
    {mnXOR, {'P', 'C', 0}, 0x00, 0x30, 0x00, 0x0C, &Logical::s_class},
    {mnCMOVO, {'D', 'Q', 0}, 0x01, 0x40, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNO, {'D', 'Q', 0}, 0x01, 0x41, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNAE, {'D', 'Q', 0}, 0x01, 0x42, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNC, {'D', 'Q', 0}, 0x01, 0x43, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVZ, {'D', 'Q', 0}, 0x01, 0x44, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNZ, {'D', 'Q', 0}, 0x01, 0x45, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNA, {'D', 'Q', 0}, 0x01, 0x46, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNBE, {'D', 'Q', 0}, 0x01, 0x47, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVS, {'D', 'Q', 0}, 0x01, 0x48, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNS, {'D', 'Q', 0}, 0x01, 0x49, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVPE, {'D', 'Q', 0}, 0x01, 0x4A, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVPO, {'D', 'Q', 0}, 0x01, 0x4B, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNGE, {'D', 'Q', 0}, 0x01, 0x4C, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNL, {'D', 'Q', 0}, 0x01, 0x4D, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNG, {'D', 'Q', 0}, 0x01, 0x4E, 0x00, 0x02, &Instruction::s_class},
    {mnCMOVNLE, {'D', 'Q', 0}, 0x01, 0x4F, 0x00, 0x02, &Instruction::s_class},
    {mnCPUID, {0, 0, 0}, 0x01, 0xA2, 0x00, 0x00, &Instruction::s_class},
};

// Apart from the placeholder and FWAIT, the opcode is one of D8 to DF and the ModR/M pattern does
// the rest. Below C0 only its reg field counts: D9 with 0x28 is FLDCW. From C0 up the row is for
// register forms, either one exact byte, as E1 for FABS, or with flag 0x80 all eight r/m values,
// as DC C0 to C7 for FADD. Of two rows for one exact byte the later is kept, so DB E2 gives
// FNCLEX; of two patterns below C0 with one reg value the earlier is kept, so D9 with 0x38 gives
// FNSTCW.
const X86OpcodeEntry s_fpRows[] = {
    {0, {0, 0, 0}, 0x10, 0x00, 0x00, 0x00, &FP::s_class},
    {fpF2XM1, {0xAA, 0, 0}, 0x10, 0xD9, 0xF0, 0x01, &FPFunction::s_class},
    {fpFABS, {0xAA, 0, 0}, 0x10, 0xD9, 0xE1, 0x01, &FPFunction::s_class},
    {fpFADD, {0xAA, 'P', 0}, 0x10, 0xD8, 0x00, 0x01, &FPArithmetic::s_class},
    {fpFADD, {0xAA, 'P', 0}, 0x10, 0xDC, 0x00, 0x01, &FPArithmetic::s_class},
    {fpFADD, {'W', 0xAA, 0}, 0x10, 0xDC, 0xC0, 0x81, &FPArithmetic::s_class},
    {fpFADDP, {'W', 0xAA, 0}, 0x10, 0xDE, 0xC0, 0x81, &FPArithmetic::s_class},
    {fpFBLD, {'P', 0, 0}, 0x10, 0xDF, 0x20, 0x01, &FP::s_class},
    {fpFBSTP, {0xAA, 'R', 0}, 0x10, 0xDF, 0x30, 0x01, &FP::s_class},
    {fpFCHS, {0xAA, 0, 0}, 0x10, 0xD9, 0xE0, 0x01, &FPUnaryOp::s_class},
    {fpFCLEX, {0, 0, 0}, 0x10, 0xDB, 0xE2, 0x01, &FP::s_class},
    {fpFCOM, {0xAA, 'P', 0}, 0x10, 0xD8, 0x10, 0x01, &FPCompare::s_class},
    {fpFCOM, {0xAA, 'R', 0}, 0x10, 0xDC, 0x10, 0x01, &FPCompare::s_class},
    {fpFCOMI, {0xAA, 'W', 0}, 0x10, 0xDB, 0xF0, 0x81, &FPArithmetic::s_class},
    {fpFCOMIP, {0xAA, 'W', 0}, 0x10, 0xDF, 0xF0, 0x81, &FPArithmetic::s_class},
    {fpFCOMP, {0xAA, 'P', 0}, 0x10, 0xD8, 0x18, 0x01, &FP::s_class},
    {fpFCOMP, {0xAA, 'R', 0}, 0x10, 0xDC, 0x18, 0x01, &FP::s_class},
    {fpFCOMPP, {0, 0, 0}, 0x10, 0xDE, 0xD9, 0x01, &FP::s_class},
    {fpFCOS, {0xAA, 0, 0}, 0x10, 0xD9, 0xFF, 0x01, &FPFunction::s_class},
    {fpFDECSTP, {0xAA, 0, 0}, 0x10, 0xD9, 0xF6, 0x01, &FP::s_class},
    {fpFDIV, {0xAA, 'P', 0}, 0x10, 0xD8, 0x30, 0x01, &FPArithmetic::s_class},
    {fpFDIV, {0xAA, 'P', 0}, 0x10, 0xDC, 0x30, 0x01, &FPArithmetic::s_class},
    {fpFDIV, {'W', 0xAA, 0}, 0x10, 0xDC, 0xF8, 0x81, &FPArithmetic::s_class},
    {fpFDIVP, {'W', 0xAA, 0}, 0x10, 0xDE, 0xF8, 0x81, &FPArithmetic::s_class},
    {fpFDIVR, {0xAA, 'P', 0}, 0x10, 0xD8, 0x38, 0x01, &FPArithmetic::s_class},
    {fpFDIVR, {0xAA, 'P', 0}, 0x10, 0xDC, 0x38, 0x01, &FPArithmetic::s_class},
    {fpFDIVR, {'W', 0xAA, 0}, 0x10, 0xDC, 0xF0, 0x81, &FPArithmetic::s_class},
    {fpFDIVRP, {'W', 0xAA, 0}, 0x10, 0xDE, 0xF0, 0x81, &FPArithmetic::s_class},
    {fpFFREE, {'W', 0, 0}, 0x10, 0xDD, 0xC0, 0x81, &FP::s_class},
    {fpFIADD, {0xAA, 'R', 0}, 0x10, 0xDA, 0x00, 0x01, &FPArithmetic::s_class},
    {fpFIADD, {0xAA, 'R', 0}, 0x10, 0xDE, 0x00, 0x01, &FPArithmetic::s_class},
    {fpFIDIV, {0xAA, 'R', 0}, 0x10, 0xDA, 0x30, 0x01, &FPArithmetic::s_class},
    {fpFIDIV, {0xAA, 'R', 0}, 0x10, 0xDE, 0x30, 0x01, &FPArithmetic::s_class},
    {fpFIDIVR, {0xAA, 'R', 0}, 0x10, 0xDA, 0x38, 0x01, &FPArithmetic::s_class},
    {fpFIDIVR, {0xAA, 'R', 0}, 0x10, 0xDE, 0x38, 0x01, &FPArithmetic::s_class},
    {fpFIMUL, {0xAA, 'R', 0}, 0x10, 0xDA, 0x08, 0x01, &FPArithmetic::s_class},
    {fpFIMUL, {0xAA, 'R', 0}, 0x10, 0xDE, 0x08, 0x01, &FPArithmetic::s_class},
    {fpFISUB, {0xAA, 'R', 0}, 0x10, 0xDA, 0x20, 0x01, &FPArithmetic::s_class},
    {fpFISUB, {0xAA, 'R', 0}, 0x10, 0xDE, 0x20, 0x01, &FPArithmetic::s_class},
    {fpFISUBR, {0xAA, 'R', 0}, 0x10, 0xDA, 0x28, 0x01, &FPArithmetic::s_class},
    {fpFISUBR, {0xAA, 'R', 0}, 0x10, 0xDE, 0x28, 0x01, &FPArithmetic::s_class},
    {fpFICOM, {0xAA, 'R', 0}, 0x10, 0xDA, 0x10, 0x01, &FP::s_class},
    {fpFICOM, {0xAA, 'R', 0}, 0x10, 0xDE, 0x10, 0x01, &FP::s_class},
    {fpFICOMP, {0xAA, 'R', 0}, 0x10, 0xDA, 0x18, 0x01, &FP::s_class},
    {fpFICOMP, {0xAA, 'R', 0}, 0x10, 0xDE, 0x18, 0x01, &FP::s_class},
    {fpFILD, {0xAA, 'R', 0}, 0x10, 0xDB, 0x00, 0x01, &FP::s_class},
    {fpFILD, {0xAA, 'R', 0}, 0x10, 0xDF, 0x00, 0x01, &FP::s_class},
    {fpFILD, {0xAA, 'R', 0}, 0x10, 0xDF, 0x28, 0x01, &FP::s_class},
    {fpFINCSTP, {0xAA, 0, 0}, 0x10, 0xD9, 0xF7, 0x01, &FP::s_class},
    {fpFINIT, {0, 0, 0}, 0x10, 0xDB, 0xE3, 0x01, &FP::s_class},
    {fpFIST, {0xAA, 'R', 0}, 0x10, 0xDB, 0x10, 0x01, &FP::s_class},
    {fpFIST, {0xAA, 'R', 0}, 0x10, 0xDF, 0x10, 0x01, &FP::s_class},
    {fpFISTP, {0xAA, 'R', 0}, 0x10, 0xDB, 0x18, 0x01, &FP::s_class},
    {fpFISTP, {0xAA, 'R', 0}, 0x10, 0xDF, 0x18, 0x01, &FP::s_class},
    {fpFISTP, {0xAA, 'R', 0}, 0x10, 0xDF, 0x38, 0x01, &FP::s_class},
    {fpFLD, {0xAA, 'P', 0}, 0x10, 0xD9, 0x00, 0x01, &FPLoadStore::s_class},
    {fpFLD, {0xAA, 'P', 0}, 0x10, 0xDD, 0x00, 0x01, &FPLoadStore::s_class},
    {fpFLD, {0xAA, 'P', 0}, 0x10, 0xDB, 0x28, 0x01, &FPLoadStore::s_class},
    {fpFLD1, {0xAA, 0, 0}, 0x10, 0xD9, 0xE8, 0x01, &FPLoadConstant::s_class},
    {fpFLDL2E, {0xAA, 0, 0}, 0x10, 0xD9, 0xEA, 0x01, &FPLoadConstant::s_class},
    {fpFLDL2T, {0xAA, 0, 0}, 0x10, 0xD9, 0xE9, 0x01, &FPLoadConstant::s_class},
    {fpFLDLG2, {0xAA, 0, 0}, 0x10, 0xD9, 0xEC, 0x01, &FPLoadConstant::s_class},
    {fpFLDLN2, {0xAA, 0, 0}, 0x10, 0xD9, 0xED, 0x01, &FPLoadConstant::s_class},
    {fpFLDPI, {0xAA, 0, 0}, 0x10, 0xD9, 0xEB, 0x01, &FPLoadConstant::s_class},
    {fpFLDZ, {0xAA, 0, 0}, 0x10, 0xD9, 0xEE, 0x01, &FPLoadConstant::s_class},
    {fpFLDCW, {0xAA, 'R', 0}, 0x10, 0xD9, 0x28, 0x01, &FP::s_class},
    {fpFLDENV, {0xAA, 'R', 0}, 0x10, 0xD9, 0x20, 0x01, &FP::s_class},
    {fpFMUL, {0xAA, 'P', 0}, 0x10, 0xD8, 0x08, 0x01, &FPArithmetic::s_class},
    {fpFMUL, {0xAA, 'P', 0}, 0x10, 0xDC, 0x08, 0x01, &FPArithmetic::s_class},
    {fpFMUL, {'W', 0xAA, 0}, 0x10, 0xDC, 0xC8, 0x81, &FPArithmetic::s_class},
    {fpFMULP, {'W', 0xAA, 0}, 0x10, 0xDE, 0xC8, 0x81, &FPArithmetic::s_class},
    {fpFNCLEX, {0, 0, 0}, 0x10, 0xDB, 0xE2, 0x01, &FP::s_class},
    {fpFNINIT, {0, 0, 0}, 0x10, 0xDB, 0xE3, 0x01, &FP::s_class},
    {fpFNOP, {0, 0, 0}, 0x10, 0xD9, 0xD0, 0x01, &FP::s_class},
    {fpFNSAVE, {0xAA, 'R', 0}, 0x10, 0xDD, 0x30, 0x01, &FP::s_class},
    {fpFNSTCW, {0xAA, 'R', 0}, 0x10, 0xD9, 0x38, 0x01, &FP::s_class},
    {fpFNSTENV, {0xAA, 'R', 0}, 0x10, 0xD9, 0x30, 0x01, &FP::s_class},
    {fpFNSTSW, {0xAA, 'R', 0}, 0x10, 0xDD, 0x38, 0x01, &FP::s_class},
    {fpFPATAN, {0xAA, 0, 0}, 0x10, 0xD9, 0xF3, 0x01, &FPFunction::s_class},
    {fpFPTAN, {0xAA, 0, 0}, 0x10, 0xD9, 0xF2, 0x01, &FPFunction::s_class},
    {fpFRNDINT, {0xAA, 0, 0}, 0x10, 0xD9, 0xFC, 0x01, &FPFunction::s_class},
    {fpFPREM, {0xAA, 0, 0}, 0x10, 0xD9, 0xF8, 0x01, &FP::s_class},
    {fpFPREM1, {0xAA, 0, 0}, 0x10, 0xD9, 0xF5, 0x01, &FP::s_class},
    {fpFRSTOR, {0xAA, 'R', 0}, 0x10, 0xDD, 0x20, 0x01, &FP::s_class},
    {fpFSAVE, {0xAA, 'R', 0}, 0x10, 0xDD, 0x30, 0x01, &FP::s_class},
    {fpFSCALE, {0xAA, 0, 0}, 0x10, 0xD9, 0xFD, 0x01, &FP::s_class},
    {fpFSIN, {0xAA, 0, 0}, 0x10, 0xD9, 0xFE, 0x01, &FPFunction::s_class},
    {fpFSINCOS, {0xAA, 0, 0}, 0x10, 0xD9, 0xFB, 0x01, &FPFunction::s_class},
    {fpFSQRT, {0xAA, 0, 0}, 0x10, 0xD9, 0xFA, 0x01, &FPFunction::s_class},
    {fpFST, {'R', 0xAA, 0}, 0x10, 0xD9, 0x10, 0x01, &FP::s_class},
    {fpFST, {'P', 0, 0}, 0x10, 0xDD, 0x10, 0x01, &FP::s_class},
    {fpFSTCW, {0xAA, 'R', 0}, 0x10, 0xD9, 0x38, 0x01, &FP::s_class},
    {fpFSTENV, {0xAA, 'R', 0}, 0x10, 0xD9, 0x30, 0x01, &FP::s_class},
    {fpFSTP, {'R', 0xAA, 0}, 0x10, 0xD9, 0x18, 0x01, &FPLoadStore::s_class},
    {fpFSTP, {'P', 0xAA, 0}, 0x10, 0xDD, 0x18, 0x01, &FPLoadStore::s_class},
    {fpFSTP, {'R', 0xAA, 0}, 0x10, 0xDB, 0x38, 0x01, &FPLoadStore::s_class},
    {fpFSTSW, {0xAA, 'R', 0}, 0x10, 0xDD, 0x38, 0x01, &FP::s_class},
    {fpFSTSW, {0x82, 0, 0}, 0x10, 0xDF, 0xE0, 0x01, &FP::s_class},
    {fpFSUB, {0xAA, 'P', 0}, 0x10, 0xD8, 0x20, 0x01, &FPArithmetic::s_class},
    {fpFSUB, {0xAA, 'P', 0}, 0x10, 0xDC, 0x20, 0x01, &FPArithmetic::s_class},
    {fpFSUB, {'W', 0xAA, 0}, 0x10, 0xDC, 0xE8, 0x81, &FPArithmetic::s_class},
    {fpFSUBP, {'W', 0xAA, 0}, 0x10, 0xDE, 0xE8, 0x81, &FPArithmetic::s_class},
    {fpFSUBR, {0xAA, 'P', 0}, 0x10, 0xD8, 0x28, 0x01, &FPArithmetic::s_class},
    {fpFSUBR, {'W', 0xAA, 0}, 0x10, 0xDC, 0x28, 0x01, &FPArithmetic::s_class},
    {fpFSUBR, {'W', 0xAA, 0}, 0x10, 0xDC, 0xE0, 0x81, &FPArithmetic::s_class},
    {fpFSUBPR, {'W', 0xAA, 0}, 0x10, 0xDE, 0xE0, 0x81, &FPArithmetic::s_class},
    {fpFTST, {0xAA, 0, 0}, 0x10, 0xD9, 0xE4, 0x01, &FP::s_class},
    {fpFUCOM, {'W', 0xAA, 0}, 0x10, 0xDD, 0xE0, 0x81, &FP::s_class},
    {fpFUCOMI, {0xAA, 'W', 0}, 0x10, 0xDB, 0xE8, 0x81, &FPArithmetic::s_class},
    {fpFUCOMIP, {0xAA, 'W', 0}, 0x10, 0xDF, 0xE8, 0x81, &FPArithmetic::s_class},
    {fpFUCOMP, {'W', 0xAA, 0}, 0x10, 0xDD, 0xE8, 0x81, &FP::s_class},
    {fpFUCOMPP, {0xAA, 0, 0}, 0x10, 0xDA, 0xE9, 0x01, &FP::s_class},
    {fpFWAIT, {0, 0, 0}, 0x10, 0x9B, 0x00, 0x00, &FP::s_class},
    {fpFXAM, {0xAA, 0, 0}, 0x10, 0xD9, 0xE5, 0x01, &FP::s_class},
    {fpFXCH, {0xAA, 'W', 0}, 0x10, 0xD9, 0x08, 0x01, &FP::s_class},
    {fpFXTRACT, {0xAA, 0, 0}, 0x10, 0xD9, 0xF4, 0x01, &FP::s_class},
    {fpFYL2X, {0, 0, 0}, 0x10, 0xD9, 0xF1, 0x01, &FPFunction::s_class},
    {fpFYL2XP1, {0xAA, 0, 0}, 0x10, 0xD9, 0xF9, 0x01, &FPFunction::s_class},    {fpFCMOVB, {0xAA, 'W', 0}, 0x10, 0xDA, 0xC0, 0x81, &FP::s_class},
    {fpFCMOVE, {0xAA, 'W', 0}, 0x10, 0xDA, 0xC8, 0x81, &FP::s_class},
    {fpFCMOVBE, {0xAA, 'W', 0}, 0x10, 0xDA, 0xD0, 0x81, &FP::s_class},
    {fpFCMOVU, {0xAA, 'W', 0}, 0x10, 0xDA, 0xD8, 0x81, &FP::s_class},
    {fpFCMOVNB, {0xAA, 'W', 0}, 0x10, 0xDB, 0xC0, 0x81, &FP::s_class},
    {fpFCMOVNE, {0xAA, 'W', 0}, 0x10, 0xDB, 0xC8, 0x81, &FP::s_class},
    {fpFCMOVNBE, {0xAA, 'W', 0}, 0x10, 0xDB, 0xD0, 0x81, &FP::s_class},
    {fpFCMOVNU, {0xAA, 'W', 0}, 0x10, 0xDB, 0xD8, 0x81, &FP::s_class},
};

// The extension block: no prefix (SSE, MMX moves, MXCSR, fences,
// prefetches), then 66 0F (SSE2 on XMM registers), F2 0F and F3 0F.
const X86OpcodeEntry s_extensionRows[] = {
    {exMOVUPS, {'Y', 'Z', 0}, x86MapExtension, 0x10, 0x00, 0x02, &Instruction::s_class},
    {exUNPCKLPS, {'Y', 'Z', 0}, x86MapExtension, 0x14, 0x00, 0x02, &Instruction::s_class},
    {exUNPCKHPS, {'Y', 'Z', 0}, x86MapExtension, 0x15, 0x00, 0x02, &Instruction::s_class},
    {exMOVAPS, {'Y', 'Z', 0}, x86MapExtension, 0x28, 0x00, 0x02, &Instruction::s_class},
    {exUCOMISS, {'Y', 'Z', 0}, x86MapExtension, 0x2E, 0x00, 0x02, &Instruction::s_class},
    {exCOMISS, {'Y', 'Z', 0}, x86MapExtension, 0x2F, 0x00, 0x02, &Instruction::s_class},
    {exSQRTPS, {'Y', 'Z', 0}, x86MapExtension, 0x51, 0x00, 0x02, &Instruction::s_class},
    {exANDPS, {'Y', 'Z', 0}, x86MapExtension, 0x54, 0x00, 0x02, &Instruction::s_class},
    {exANDNPS, {'Y', 'Z', 0}, x86MapExtension, 0x55, 0x00, 0x02, &Instruction::s_class},
    {exORPS, {'Y', 'Z', 0}, x86MapExtension, 0x56, 0x00, 0x02, &Instruction::s_class},
    {exXORPS, {'Y', 'Z', 0}, x86MapExtension, 0x57, 0x00, 0x02, &Instruction::s_class},
    {exADDPS, {'Y', 'Z', 0}, x86MapExtension, 0x58, 0x00, 0x02, &Instruction::s_class},
    {exMULPS, {'Y', 'Z', 0}, x86MapExtension, 0x59, 0x00, 0x02, &Instruction::s_class},
    {exCVTPS2PD, {'Y', 'Z', 0}, x86MapExtension, 0x5A, 0x00, 0x02, &Instruction::s_class},
    {exCVTDQ2PS, {'Y', 'Z', 0}, x86MapExtension, 0x5B, 0x00, 0x02, &Instruction::s_class},
    {exSUBPS, {'Y', 'Z', 0}, x86MapExtension, 0x5C, 0x00, 0x02, &Instruction::s_class},
    {exMINPS, {'Y', 'Z', 0}, x86MapExtension, 0x5D, 0x00, 0x02, &Instruction::s_class},
    {exDIVPS, {'Y', 'Z', 0}, x86MapExtension, 0x5E, 0x00, 0x02, &Instruction::s_class},
    {exMAXPS, {'Y', 'Z', 0}, x86MapExtension, 0x5F, 0x00, 0x02, &Instruction::s_class},
    {exMOVUPS, {'Z', 'Y', 0}, x86MapExtension, 0x11, 0x00, 0x04, &Instruction::s_class},
    {exMOVLPS, {'Z', 'Y', 0}, x86MapExtension, 0x13, 0x00, 0x04, &Instruction::s_class},
    {exMOVHPS, {'Z', 'Y', 0}, x86MapExtension, 0x17, 0x00, 0x04, &Instruction::s_class},
    {exMOVAPS, {'Z', 'Y', 0}, x86MapExtension, 0x29, 0x00, 0x04, &Instruction::s_class},
    {exMOVNTPS, {'Z', 'Y', 0}, x86MapExtension, 0x2B, 0x00, 0x04, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x00, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xC0, 0x81, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x08, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xC8, 0x81, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x10, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xD0, 0x81, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x18, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xD8, 0x81, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x20, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xE0, 0x81, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x28, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xE8, 0x81, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x30, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xF0, 0x81, &Instruction::s_class},
    {exMOVLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0x38, 0x01, &Instruction::s_class},
    {exMOVHLPS, {'Y', 'Z', 0}, x86MapExtension, 0x12, 0xF8, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x00, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xC0, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x08, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xC8, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x10, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xD0, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x18, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xD8, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x20, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xE0, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x28, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xE8, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x30, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xF0, 0x81, &Instruction::s_class},
    {exMOVHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0x38, 0x01, &Instruction::s_class},
    {exMOVLHPS, {'Y', 'Z', 0}, x86MapExtension, 0x16, 0xF8, 0x81, &Instruction::s_class},
    {exMOVMSKPS, {'B', 'Z', 0}, x86MapExtension, 0x50, 0x00, 0x02, &Instruction::s_class},
    {exRDRAND, {'Q', 0, 0}, x86MapExtension, 0xC7, 0xF0, 0x81, &Instruction::s_class},
    {exRDSEED, {'Q', 0, 0}, x86MapExtension, 0xC7, 0xF8, 0x81, &Instruction::s_class},
    {exCMPPS, {'Y', 'Z', 'J'}, x86MapExtension, 0xC2, 0x00, 0x02, &Instruction::s_class},
    {exSHUFPS, {'Y', 'Z', 'J'}, x86MapExtension, 0xC6, 0x00, 0x02, &Instruction::s_class},
    {exMOVD, {'X', 'Q', 0}, x86MapExtension, 0x6E, 0x00, 0x02, &Instruction::s_class},
    {exMOVD, {'Q', 'X', 0}, x86MapExtension, 0x7E, 0x00, 0x04, &Instruction::s_class},
    {exMOVQ, {'X', 'P', 0}, x86MapExtension, 0x6F, 0x00, 0x02, &Instruction::s_class},
    {exMOVQ, {'P', 'X', 0}, x86MapExtension, 0x7F, 0x00, 0x04, &Instruction::s_class},
    {exEMMS, {0, 0, 0}, x86MapExtension, 0x77, 0x00, 0x00, &Instruction::s_class},
    {exFXSAVE, {'R', 0, 0}, x86MapExtension, 0xAE, 0x00, 0x01, &Instruction::s_class},
    {exFXRSTOR, {'R', 0, 0}, x86MapExtension, 0xAE, 0x08, 0x01, &Instruction::s_class},
    {exLDMXCSR, {'R', 0, 0}, x86MapExtension, 0xAE, 0x10, 0x01, &Instruction::s_class},
    {exSTMXCSR, {'R', 0, 0}, x86MapExtension, 0xAE, 0x18, 0x01, &Instruction::s_class},
    {exLFENCE, {0, 0, 0}, x86MapExtension, 0xAE, 0xE8, 0x81, &Instruction::s_class},
    {exMFENCE, {0, 0, 0}, x86MapExtension, 0xAE, 0xF0, 0x81, &Instruction::s_class},
    {exSFENCE, {0, 0, 0}, x86MapExtension, 0xAE, 0xF8, 0x81, &Instruction::s_class},
    {exPREFETCHNTA, {'R', 0, 0}, x86MapExtension, 0x18, 0x00, 0x01, &Instruction::s_class},
    {exPREFETCHT0, {'R', 0, 0}, x86MapExtension, 0x18, 0x08, 0x01, &Instruction::s_class},
    {exPREFETCHT1, {'R', 0, 0}, x86MapExtension, 0x18, 0x10, 0x01, &Instruction::s_class},
    {exPREFETCHT2, {'R', 0, 0}, x86MapExtension, 0x18, 0x18, 0x01, &Instruction::s_class},
    {exMOVUPD, {'Y', 'Z', 0}, x86MapExtension66, 0x10, 0x00, 0x02, &Instruction::s_class},
    {exMOVLPD, {'Y', 'Z', 0}, x86MapExtension66, 0x12, 0x00, 0x02, &Instruction::s_class},
    {exUNPCKLPD, {'Y', 'Z', 0}, x86MapExtension66, 0x14, 0x00, 0x02, &Instruction::s_class},
    {exUNPCKHPD, {'Y', 'Z', 0}, x86MapExtension66, 0x15, 0x00, 0x02, &Instruction::s_class},
    {exMOVHPD, {'Y', 'Z', 0}, x86MapExtension66, 0x16, 0x00, 0x02, &Instruction::s_class},
    {exMOVAPD, {'Y', 'Z', 0}, x86MapExtension66, 0x28, 0x00, 0x02, &Instruction::s_class},
    {exUCOMISD, {'Y', 'Z', 0}, x86MapExtension66, 0x2E, 0x00, 0x02, &Instruction::s_class},
    {exCOMISD, {'Y', 'Z', 0}, x86MapExtension66, 0x2F, 0x00, 0x02, &Instruction::s_class},
    {exSQRTPD, {'Y', 'Z', 0}, x86MapExtension66, 0x51, 0x00, 0x02, &Instruction::s_class},
    {exANDPD, {'Y', 'Z', 0}, x86MapExtension66, 0x54, 0x00, 0x02, &Instruction::s_class},
    {exANDNPD, {'Y', 'Z', 0}, x86MapExtension66, 0x55, 0x00, 0x02, &Instruction::s_class},
    {exORPD, {'Y', 'Z', 0}, x86MapExtension66, 0x56, 0x00, 0x02, &Instruction::s_class},
    {exXORPD, {'Y', 'Z', 0}, x86MapExtension66, 0x57, 0x00, 0x02, &Instruction::s_class},
    {exADDPD, {'Y', 'Z', 0}, x86MapExtension66, 0x58, 0x00, 0x02, &Instruction::s_class},
    {exMULPD, {'Y', 'Z', 0}, x86MapExtension66, 0x59, 0x00, 0x02, &Instruction::s_class},
    {exCVTPD2PS, {'Y', 'Z', 0}, x86MapExtension66, 0x5A, 0x00, 0x02, &Instruction::s_class},
    {exCVTPS2DQ, {'Y', 'Z', 0}, x86MapExtension66, 0x5B, 0x00, 0x02, &Instruction::s_class},
    {exSUBPD, {'Y', 'Z', 0}, x86MapExtension66, 0x5C, 0x00, 0x02, &Instruction::s_class},
    {exMINPD, {'Y', 'Z', 0}, x86MapExtension66, 0x5D, 0x00, 0x02, &Instruction::s_class},
    {exDIVPD, {'Y', 'Z', 0}, x86MapExtension66, 0x5E, 0x00, 0x02, &Instruction::s_class},
    {exMAXPD, {'Y', 'Z', 0}, x86MapExtension66, 0x5F, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKLBW, {'Y', 'Z', 0}, x86MapExtension66, 0x60, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKLWD, {'Y', 'Z', 0}, x86MapExtension66, 0x61, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKLDQ, {'Y', 'Z', 0}, x86MapExtension66, 0x62, 0x00, 0x02, &Instruction::s_class},
    {exPACKSSWB, {'Y', 'Z', 0}, x86MapExtension66, 0x63, 0x00, 0x02, &Instruction::s_class},
    {exPCMPGTB, {'Y', 'Z', 0}, x86MapExtension66, 0x64, 0x00, 0x02, &Instruction::s_class},
    {exPCMPGTW, {'Y', 'Z', 0}, x86MapExtension66, 0x65, 0x00, 0x02, &Instruction::s_class},
    {exPCMPGTD, {'Y', 'Z', 0}, x86MapExtension66, 0x66, 0x00, 0x02, &Instruction::s_class},
    {exPACKUSWB, {'Y', 'Z', 0}, x86MapExtension66, 0x67, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKHBW, {'Y', 'Z', 0}, x86MapExtension66, 0x68, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKHWD, {'Y', 'Z', 0}, x86MapExtension66, 0x69, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKHDQ, {'Y', 'Z', 0}, x86MapExtension66, 0x6A, 0x00, 0x02, &Instruction::s_class},
    {exPACKSSDW, {'Y', 'Z', 0}, x86MapExtension66, 0x6B, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKLQDQ, {'Y', 'Z', 0}, x86MapExtension66, 0x6C, 0x00, 0x02, &Instruction::s_class},
    {exPUNPCKHQDQ, {'Y', 'Z', 0}, x86MapExtension66, 0x6D, 0x00, 0x02, &Instruction::s_class},
    {exMOVDQA, {'Y', 'Z', 0}, x86MapExtension66, 0x6F, 0x00, 0x02, &Instruction::s_class},
    {exPCMPEQB, {'Y', 'Z', 0}, x86MapExtension66, 0x74, 0x00, 0x02, &Instruction::s_class},
    {exPCMPEQW, {'Y', 'Z', 0}, x86MapExtension66, 0x75, 0x00, 0x02, &Instruction::s_class},
    {exPCMPEQD, {'Y', 'Z', 0}, x86MapExtension66, 0x76, 0x00, 0x02, &Instruction::s_class},
    {exPSRLW, {'Y', 'Z', 0}, x86MapExtension66, 0xD1, 0x00, 0x02, &Instruction::s_class},
    {exPSRLD, {'Y', 'Z', 0}, x86MapExtension66, 0xD2, 0x00, 0x02, &Instruction::s_class},
    {exPSRLQ, {'Y', 'Z', 0}, x86MapExtension66, 0xD3, 0x00, 0x02, &Instruction::s_class},
    {exPADDQ, {'Y', 'Z', 0}, x86MapExtension66, 0xD4, 0x00, 0x02, &Instruction::s_class},
    {exPMULLW, {'Y', 'Z', 0}, x86MapExtension66, 0xD5, 0x00, 0x02, &Instruction::s_class},
    {exPSUBUSB, {'Y', 'Z', 0}, x86MapExtension66, 0xD8, 0x00, 0x02, &Instruction::s_class},
    {exPSUBUSW, {'Y', 'Z', 0}, x86MapExtension66, 0xD9, 0x00, 0x02, &Instruction::s_class},
    {exPMINUB, {'Y', 'Z', 0}, x86MapExtension66, 0xDA, 0x00, 0x02, &Instruction::s_class},
    {exPAND, {'Y', 'Z', 0}, x86MapExtension66, 0xDB, 0x00, 0x02, &Instruction::s_class},
    {exPADDUSB, {'Y', 'Z', 0}, x86MapExtension66, 0xDC, 0x00, 0x02, &Instruction::s_class},
    {exPADDUSW, {'Y', 'Z', 0}, x86MapExtension66, 0xDD, 0x00, 0x02, &Instruction::s_class},
    {exPMAXUB, {'Y', 'Z', 0}, x86MapExtension66, 0xDE, 0x00, 0x02, &Instruction::s_class},
    {exPANDN, {'Y', 'Z', 0}, x86MapExtension66, 0xDF, 0x00, 0x02, &Instruction::s_class},
    {exPAVGB, {'Y', 'Z', 0}, x86MapExtension66, 0xE0, 0x00, 0x02, &Instruction::s_class},
    {exPSRAW, {'Y', 'Z', 0}, x86MapExtension66, 0xE1, 0x00, 0x02, &Instruction::s_class},
    {exPSRAD, {'Y', 'Z', 0}, x86MapExtension66, 0xE2, 0x00, 0x02, &Instruction::s_class},
    {exPAVGW, {'Y', 'Z', 0}, x86MapExtension66, 0xE3, 0x00, 0x02, &Instruction::s_class},
    {exPMULHUW, {'Y', 'Z', 0}, x86MapExtension66, 0xE4, 0x00, 0x02, &Instruction::s_class},
    {exPMULHW, {'Y', 'Z', 0}, x86MapExtension66, 0xE5, 0x00, 0x02, &Instruction::s_class},
    {exCVTTPD2DQ, {'Y', 'Z', 0}, x86MapExtension66, 0xE6, 0x00, 0x02, &Instruction::s_class},
    {exPSUBSB, {'Y', 'Z', 0}, x86MapExtension66, 0xE8, 0x00, 0x02, &Instruction::s_class},
    {exPSUBSW, {'Y', 'Z', 0}, x86MapExtension66, 0xE9, 0x00, 0x02, &Instruction::s_class},
    {exPMINSW, {'Y', 'Z', 0}, x86MapExtension66, 0xEA, 0x00, 0x02, &Instruction::s_class},
    {exPOR, {'Y', 'Z', 0}, x86MapExtension66, 0xEB, 0x00, 0x02, &Instruction::s_class},
    {exPADDSB, {'Y', 'Z', 0}, x86MapExtension66, 0xEC, 0x00, 0x02, &Instruction::s_class},
    {exPADDSW, {'Y', 'Z', 0}, x86MapExtension66, 0xED, 0x00, 0x02, &Instruction::s_class},
    {exPMAXSW, {'Y', 'Z', 0}, x86MapExtension66, 0xEE, 0x00, 0x02, &Instruction::s_class},
    {exPXOR, {'Y', 'Z', 0}, x86MapExtension66, 0xEF, 0x00, 0x02, &Instruction::s_class},
    {exPSLLW, {'Y', 'Z', 0}, x86MapExtension66, 0xF1, 0x00, 0x02, &Instruction::s_class},
    {exPSLLD, {'Y', 'Z', 0}, x86MapExtension66, 0xF2, 0x00, 0x02, &Instruction::s_class},
    {exPSLLQ, {'Y', 'Z', 0}, x86MapExtension66, 0xF3, 0x00, 0x02, &Instruction::s_class},
    {exPMULUDQ, {'Y', 'Z', 0}, x86MapExtension66, 0xF4, 0x00, 0x02, &Instruction::s_class},
    {exPMADDWD, {'Y', 'Z', 0}, x86MapExtension66, 0xF5, 0x00, 0x02, &Instruction::s_class},
    {exPSADBW, {'Y', 'Z', 0}, x86MapExtension66, 0xF6, 0x00, 0x02, &Instruction::s_class},
    {exPSUBB, {'Y', 'Z', 0}, x86MapExtension66, 0xF8, 0x00, 0x02, &Instruction::s_class},
    {exPSUBW, {'Y', 'Z', 0}, x86MapExtension66, 0xF9, 0x00, 0x02, &Instruction::s_class},
    {exPSUBD, {'Y', 'Z', 0}, x86MapExtension66, 0xFA, 0x00, 0x02, &Instruction::s_class},
    {exPSUBQ, {'Y', 'Z', 0}, x86MapExtension66, 0xFB, 0x00, 0x02, &Instruction::s_class},
    {exPADDB, {'Y', 'Z', 0}, x86MapExtension66, 0xFC, 0x00, 0x02, &Instruction::s_class},
    {exPADDW, {'Y', 'Z', 0}, x86MapExtension66, 0xFD, 0x00, 0x02, &Instruction::s_class},
    {exPADDD, {'Y', 'Z', 0}, x86MapExtension66, 0xFE, 0x00, 0x02, &Instruction::s_class},
    {exMOVUPD, {'Z', 'Y', 0}, x86MapExtension66, 0x11, 0x00, 0x04, &Instruction::s_class},
    {exMOVLPD, {'Z', 'Y', 0}, x86MapExtension66, 0x13, 0x00, 0x04, &Instruction::s_class},
    {exMOVHPD, {'Z', 'Y', 0}, x86MapExtension66, 0x17, 0x00, 0x04, &Instruction::s_class},
    {exMOVAPD, {'Z', 'Y', 0}, x86MapExtension66, 0x29, 0x00, 0x04, &Instruction::s_class},
    {exMOVDQA, {'Z', 'Y', 0}, x86MapExtension66, 0x7F, 0x00, 0x04, &Instruction::s_class},
    {exMOVQ, {'Z', 'Y', 0}, x86MapExtension66, 0xD6, 0x00, 0x04, &Instruction::s_class},
    {exMOVNTDQ, {'Z', 'Y', 0}, x86MapExtension66, 0xE7, 0x00, 0x04, &Instruction::s_class},
    {exMOVD, {'Y', 'Q', 0}, x86MapExtension66, 0x6E, 0x00, 0x02, &Instruction::s_class},
    {exMOVD, {'Q', 'Y', 0}, x86MapExtension66, 0x7E, 0x00, 0x04, &Instruction::s_class},
    {exMOVMSKPD, {'B', 'Z', 0}, x86MapExtension66, 0x50, 0x00, 0x02, &Instruction::s_class},
    {exPMOVMSKB, {'B', 'Z', 0}, x86MapExtension66, 0xD7, 0x00, 0x02, &Instruction::s_class},
    {exPSHUFD, {'Y', 'Z', 'J'}, x86MapExtension66, 0x70, 0x00, 0x02, &Instruction::s_class},
    {exCMPPD, {'Y', 'Z', 'J'}, x86MapExtension66, 0xC2, 0x00, 0x02, &Instruction::s_class},
    {exSHUFPD, {'Y', 'Z', 'J'}, x86MapExtension66, 0xC6, 0x00, 0x02, &Instruction::s_class},
    {exPINSRW, {'Y', 'Q', 'J'}, x86MapExtension66, 0xC4, 0x00, 0x02, &Instruction::s_class},
    {exPEXTRW, {'B', 'Z', 'J'}, x86MapExtension66, 0xC5, 0x00, 0x02, &Instruction::s_class},
    {exPSRLW, {'Z', 'J', 0}, x86MapExtension66, 0x71, 0x10, 0x01, &Instruction::s_class},
    {exPSRAW, {'Z', 'J', 0}, x86MapExtension66, 0x71, 0x20, 0x01, &Instruction::s_class},
    {exPSLLW, {'Z', 'J', 0}, x86MapExtension66, 0x71, 0x30, 0x01, &Instruction::s_class},
    {exPSRLD, {'Z', 'J', 0}, x86MapExtension66, 0x72, 0x10, 0x01, &Instruction::s_class},
    {exPSRAD, {'Z', 'J', 0}, x86MapExtension66, 0x72, 0x20, 0x01, &Instruction::s_class},
    {exPSLLD, {'Z', 'J', 0}, x86MapExtension66, 0x72, 0x30, 0x01, &Instruction::s_class},
    {exPSRLQ, {'Z', 'J', 0}, x86MapExtension66, 0x73, 0x10, 0x01, &Instruction::s_class},
    {exPSRLDQ, {'Z', 'J', 0}, x86MapExtension66, 0x73, 0x18, 0x01, &Instruction::s_class},
    {exPSLLQ, {'Z', 'J', 0}, x86MapExtension66, 0x73, 0x30, 0x01, &Instruction::s_class},
    {exPSLLDQ, {'Z', 'J', 0}, x86MapExtension66, 0x73, 0x38, 0x01, &Instruction::s_class},
    {exMOVSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x10, 0x00, 0x02, &Instruction::s_class},
    {exSQRTSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x51, 0x00, 0x02, &Instruction::s_class},
    {exADDSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x58, 0x00, 0x02, &Instruction::s_class},
    {exMULSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x59, 0x00, 0x02, &Instruction::s_class},
    {exCVTSD2SS, {'Y', 'Z', 0}, x86MapExtensionF2, 0x5A, 0x00, 0x02, &Instruction::s_class},
    {exSUBSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x5C, 0x00, 0x02, &Instruction::s_class},
    {exMINSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x5D, 0x00, 0x02, &Instruction::s_class},
    {exDIVSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x5E, 0x00, 0x02, &Instruction::s_class},
    {exMAXSD, {'Y', 'Z', 0}, x86MapExtensionF2, 0x5F, 0x00, 0x02, &Instruction::s_class},
    {exCVTPD2DQ, {'Y', 'Z', 0}, x86MapExtensionF2, 0xE6, 0x00, 0x02, &Instruction::s_class},
    {exMOVSD, {'Z', 'Y', 0}, x86MapExtensionF2, 0x11, 0x00, 0x04, &Instruction::s_class},
    {exCVTSI2SD, {'Y', 'Q', 0}, x86MapExtensionF2, 0x2A, 0x00, 0x02, &Instruction::s_class},
    {exCVTTSD2SI, {'D', 'Z', 0}, x86MapExtensionF2, 0x2C, 0x00, 0x02, &Instruction::s_class},
    {exCVTSD2SI, {'D', 'Z', 0}, x86MapExtensionF2, 0x2D, 0x00, 0x02, &Instruction::s_class},
    {exPSHUFLW, {'Y', 'Z', 'J'}, x86MapExtensionF2, 0x70, 0x00, 0x02, &Instruction::s_class},
    {exCMPSD, {'Y', 'Z', 'J'}, x86MapExtensionF2, 0xC2, 0x00, 0x02, &Instruction::s_class},
    {exMOVSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x10, 0x00, 0x02, &Instruction::s_class},
    {exSQRTSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x51, 0x00, 0x02, &Instruction::s_class},
    {exADDSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x58, 0x00, 0x02, &Instruction::s_class},
    {exMULSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x59, 0x00, 0x02, &Instruction::s_class},
    {exCVTSS2SD, {'Y', 'Z', 0}, x86MapExtensionF3, 0x5A, 0x00, 0x02, &Instruction::s_class},
    {exCVTTPS2DQ, {'Y', 'Z', 0}, x86MapExtensionF3, 0x5B, 0x00, 0x02, &Instruction::s_class},
    {exSUBSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x5C, 0x00, 0x02, &Instruction::s_class},
    {exMINSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x5D, 0x00, 0x02, &Instruction::s_class},
    {exDIVSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x5E, 0x00, 0x02, &Instruction::s_class},
    {exMAXSS, {'Y', 'Z', 0}, x86MapExtensionF3, 0x5F, 0x00, 0x02, &Instruction::s_class},
    {exMOVDQU, {'Y', 'Z', 0}, x86MapExtensionF3, 0x6F, 0x00, 0x02, &Instruction::s_class},
    {exMOVQ, {'Y', 'Z', 0}, x86MapExtensionF3, 0x7E, 0x00, 0x02, &Instruction::s_class},
    {exCVTDQ2PD, {'Y', 'Z', 0}, x86MapExtensionF3, 0xE6, 0x00, 0x02, &Instruction::s_class},
    {exMOVSS, {'Z', 'Y', 0}, x86MapExtensionF3, 0x11, 0x00, 0x04, &Instruction::s_class},
    {exMOVDQU, {'Z', 'Y', 0}, x86MapExtensionF3, 0x7F, 0x00, 0x04, &Instruction::s_class},
    {exCVTSI2SS, {'Y', 'Q', 0}, x86MapExtensionF3, 0x2A, 0x00, 0x02, &Instruction::s_class},
    {exCVTTSS2SI, {'D', 'Z', 0}, x86MapExtensionF3, 0x2C, 0x00, 0x02, &Instruction::s_class},
    {exCVTSS2SI, {'D', 'Z', 0}, x86MapExtensionF3, 0x2D, 0x00, 0x02, &Instruction::s_class},
    {exPSHUFHW, {'Y', 'Z', 'J'}, x86MapExtensionF3, 0x70, 0x00, 0x02, &Instruction::s_class},
    {exCMPSS, {'Y', 'Z', 'J'}, x86MapExtensionF3, 0xC2, 0x00, 0x02, &Instruction::s_class},
    {exPAUSE, {0, 0, 0}, x86MapExtensionF3Plain, 0x90, 0x00, 0x00, &Instruction::s_class},
    {exPOPCNT, {'D', 'Q', 0}, x86MapExtensionF3, 0xB8, 0x00, 0x02, &Instruction::s_class},
    {exTZCNT, {'D', 'Q', 0}, x86MapExtensionF3, 0xBC, 0x00, 0x02, &Instruction::s_class},
    {exLZCNT, {'D', 'Q', 0}, x86MapExtensionF3, 0xBD, 0x00, 0x02, &Instruction::s_class},
};

// The accessors integerRows, fpRows and extensionRows answer bare pointers, so these constants are
// what states the length of each array. A row added or removed without changing its constant stops
// the build here instead of leaving a loop over the rows too short or too long.
static_assert(std::size(s_integerRows) == kX86IntegerRowCount);
static_assert(std::size(s_fpRows) == kX86FPRowCount);
static_assert(std::size(s_extensionRows) == kX86ExtensionRowCount);
// Numbering starts at 1, so the last constant of a list equals the number of its names. The check
// catches a name or a constant added on one side alone. It cannot see the order: two swapped texts
// still compile and give two instructions the wrong name, so a change inside a list has to be
// compared place by place.
static_assert(std::size(s_integerNameTexts) == mnCPUID);
static_assert(std::size(s_fpNameTexts) == fpFCMOVNU);
static_assert(std::size(s_extensionNameTexts) == exXORPS);

// The names are built at start-up, before any decode.
struct NameLists {
    // The sizes come from the text arrays themselves, so the loops below and the range checks in
    // the name getters follow a longer list without another number to maintain.
    String integer[sizeof(s_integerNameTexts) / sizeof(s_integerNameTexts[0])];
    String fp[sizeof(s_fpNameTexts) / sizeof(s_fpNameTexts[0])];
    String extension[sizeof(s_extensionNameTexts) / sizeof(s_extensionNameTexts[0])];
    String registers[sizeof(s_registerListTexts) / sizeof(s_registerListTexts[0])];
    // The answer for a number outside a list. Keeping it here lets the getters return a reference
    // in every case.
    String empty;
    NameLists() {
        // Text i becomes element i in all four loops, so the Strings keep the numbering of the
        // texts: mnemonic n is element n - 1, and a register name keeps its place counted from 0.
        for (size_t i = 0; i < std::size(integer); ++i) integer[i] = String(s_integerNameTexts[i]);
        for (size_t i = 0; i < std::size(fp); ++i) fp[i] = String(s_fpNameTexts[i]);
        for (size_t i = 0; i < std::size(extension); ++i) extension[i] = String(s_extensionNameTexts[i]);
        for (size_t i = 0; i < std::size(registers); ++i) registers[i] = String(s_registerListTexts[i]);
    }
};

// The lists are constructed by the first call, and the language guarantees that this happens once
// even when several threads make that call together. Afterwards they are only read and last until
// the program ends, which is why the getters can hand out references into them instead of copies.
const NameLists& names() {
    static const NameLists s_names;
    return s_names;
}

// The index: eight maps of 256 slots (one-byte, x87, two-byte, operand
// size, then 66 0F, F3 0F, F2 0F and F3 alone), and the nodes they point
// at, which live as long as the process. The rows need 36 group nodes and
// 57 r/m nodes.
struct Index {
    // A slot is untyped because it can point at a row or at a group node, and null means that the
    // map has no instruction with that opcode. Whoever reads a slot has to find out which of the
    // three it is before casting it.
    const void* maps[8][256] = {};
    // X86OpcodeTable::insert hands these out, one for each slot whose rows are told apart by reg.
    // A group row that covers a pair of opcodes needs two, as 80 and 81 do. The array never grows
    // or moves, so the addresses stored in the slots stay valid.
    X86GroupNode groups[64];
    // newRmNode hands these out, one for each reg value that has a row for register forms. The
    // opcodes 0F 12 and 0F 16 alone take eight each: there the memory form and the register form
    // have different names, MOVLPS and MOVHLPS for example, so each reg value needs a node to
    // separate them.
    X86RmNode rmNodes[96];
    // This counter and the next one are the place of the next free node and only go up. When rows
    // are added, the number of nodes they need must stay within the 64 and 96 places above.
    int groupCount = 0;
    int rmCount = 0;
};

// Filled inside buildIndex and only read after that, which is why lookup and find take no lock.
// Code that changed a slot later would break this for every thread that is decoding.
Index s_index;
// Ties the filling of s_index to a single run: a thread that arrives while another is still
// building waits in buildIndex until the index is complete.
std::once_flag s_indexBuilt;

// Turns the map number of a row into the first subscript of Index::maps. Both insert and lookup go
// through this function, so a row is looked for in the same map it was entered in, whatever values
// the map constants have.
int mapIndex(uint8_t map) {
    switch (map) {
    case x86MapOneByte: return 0;
    case x86MapX87: return 1;
    // Extension forms without a prefix share the map of the other 0F opcodes. For 0F C7 they even
    // share a group node: CMPXCHG8B sits at reg 1 from the integer rows, RDRAND and RDSEED at reg
    // 6 and 7 from the extension rows. Apart from such groups, an opcode should appear in just one
    // of the two tables, because a plain extension row replaces an integer row in the same slot.
    case x86MapTwoByte: case x86MapExtension: return 2;
    // Here the 66 is part of the opcode and not a change of operand size. 0F FC is PADDB on MMX
    // operands and 66 0F FC is PADDB on XMM operands; with one map for both, the second would push
    // out the first.
    case x86MapExtension66: return 4;
    case x86MapExtensionF3: return 5;
    case x86MapExtensionF2: return 6;
    // Holds PAUSE alone, the bytes F3 90. Its opcode byte follows the F3 directly, without 0F
    // between them, so it cannot share the map of the F3 0F forms, where a slot stands for the
    // byte after 0F.
    case x86MapExtensionF3Plain: return 7;
    // Every other map number ends here, among them the 0x08 of the 16-bit rows. Opcode 98 shows
    // the use: CBW is entered in this map and CWDE in the one-byte map, so both remain and the
    // operand size chooses between them.
    default: return 3;
    }
}

// A group entry holds a row or an r/m node, and the first byte it points at tells which. The tag
// must therefore stay the first member of X86RmNode, and no row may begin with a byte equal to
// kTag. Null answers false, so callers treat an empty entry like a row and pass the null on.
bool isRmNode(const void* slot) {
    return slot && *static_cast<const uint8_t*>(slot) == X86RmNode::kTag;
}

// Takes the next free node and keeps what the group entry held before as its default row. The
// argument is a row or null but never a node, because the caller has asked isRmNode first, and the
// cast relies on that. A null default can be filled later: at D9 with reg 4 the row of FABS
// creates the node, and FLDENV, further down the table, becomes its default.
X86RmNode* newRmNode(const void* defaultRow) {
    X86RmNode* node = &s_index.rmNodes[s_index.rmCount++];
    node->m_pDefault = static_cast<const X86OpcodeEntry*>(defaultRow);
    return node;
}

// An exact register row, or one standing for every r/m value, enters the
// r/m node of its slot; r/m entries already filled stay.
void insertRegisterRow(X86GroupNode* node, const X86OpcodeEntry* row) {
    // ModR/M is mod in the top two bits, reg in the next three and r/m in the last three. For FABS
    // the pattern E1 is 11 100 001, so reg is 4 and r/m is 1.
    int reg = (row->m_nModRM >> 3) & 7;
    // The first register row turns the entry into an r/m node, and a row already there moves into
    // the node as default. At DC with reg 0 the memory form of FADD comes first; the row with
    // pattern C0 then creates the node, keeps the memory form as default and fills all eight r/m
    // places with the ST(i) form.
    if (!isRmNode(node->m_slots[reg])) node->m_slots[reg] = newRmNode(node->m_slots[reg]);
    // Slots are declared const because most of them point at constant rows. The node itself lies
    // in s_index, which is not const, so writing to it through this cast is allowed.
    X86RmNode* rm = static_cast<X86RmNode*>(const_cast<void*>(node->m_slots[reg]));
    if (!(row->m_nFlags & x86AllRegisters)) {
        // An exact row takes its place without asking, so of two rows for the same byte the later
        // one stays. DB E3 first receives FINIT and then FNINIT, and a lookup gives FNINIT.
        rm->m_rows[row->m_nModRM & 7] = row;
        return;
    }
    // Only empty places are filled, which makes an exact row win in either order: one entered
    // earlier is kept here, and one entered later overwrites its single place.
    for (const X86OpcodeEntry*& entry : rm->m_rows)
        if (!entry) entry = row;
}

}  // namespace
}  // namespace X86OpcodeTableLocal

// The letter itself is the index: 'J' is 0x4A and '=' is 0x3D, so 'J' reads entry 13. For this to
// hold, s_kinds needs exactly one entry for each character code from '=' to 'Z', in code order and
// without gaps; a new kind can be added only at an end of the range, together with the limits
// tested here.
const X86OperandKind* X86OperandKind::find(uint8_t kind) {
    // Null covers the 0 that marks an unused operand and also the fixed-register kinds from 0x80
    // up, which have no entry in s_kinds. A caller that passes the kinds of a row as they stand
    // has to test the answer before using it.
    if (kind < '=' || kind > 'Z') return nullptr;
    return &X86OpcodeTableLocal::s_kinds[kind - '='];
}

// Enters a row under the reg value of its ModR/M pattern. A pattern of C0 or more describes
// register forms and goes into the r/m node of that entry. Below C0, only the reg field of the
// pattern is used, and the row serves each form that no register row claims: 83 with pattern 0x38
// describes CMP with a register as well as CMP with memory.
void X86GroupNode::insert(const X86OpcodeEntry* row) {
    if ((row->m_nModRM & 0xC0) == 0xC0) {
        X86OpcodeTableLocal::insertRegisterRow(this, row);
        return;
    }
    int reg = (row->m_nModRM >> 3) & 7;
    // Taken by reference, so that the assignment below changes the entry of the node and not a
    // copy of its pointer.
    const void*& slot = m_slots[reg];
    // There are three cases. An empty entry takes the row. An r/m node takes it as default if it
    // has none yet. An entry that already holds a row is left as it is, so the first row stays: at
    // D0 with reg 4 that is SAL, and SHL with the same pattern 0x20 comes later and has no effect.
    // This is the opposite of plain opcodes, where the last row stays.
    if (!slot) {
        slot = row;
    } else if (X86OpcodeTableLocal::isRmNode(slot)) {
        X86RmNode* rm = static_cast<X86RmNode*>(const_cast<void*>(slot));
        // Here too the first row stays. At D9 with reg 6 the register row of F2XM1 creates the
        // node without a default, FNSTENV then becomes the default, and FSTENV, which follows with
        // the same pattern 0x30, is passed over.
        if (!rm->m_pDefault) rm->m_pDefault = row;
    }
}

// Answers the row for a ModR/M byte, or null when the group has none for it. The reg field chooses
// the entry. If that is a row, mod and r/m play no part: F8 after 83 has reg 7 and gives CMP, and
// so does 38. Only an r/m node looks at the rest of the byte.
const X86OpcodeEntry* X86GroupNode::find(uint8_t modrm) const {
    const void* slot = m_slots[(modrm >> 3) & 7];
    // An empty entry is not a node either and leaves here as null. FF with reg 2 gives CALL, while
    // FE with reg 2 has no row and gives null.
    if (!X86OpcodeTableLocal::isRmNode(slot)) return static_cast<const X86OpcodeEntry*>(slot);
    const X86RmNode* rm = static_cast<const X86RmNode*>(slot);
    // A memory form never uses the rows for single r/m values. The default is null when the entry
    // has register rows alone: 0F AE with reg 5 is LFENCE as a register form and has no row as a
    // memory form.
    if ((modrm & 0xC0) != 0xC0) return rm->m_pDefault;
    const X86OpcodeEntry* exact = rm->m_rows[modrm & 7];
    // A register form without a row of its own gets the default, which can be null as well. At DB
    // with reg 4 there are rows for E2 and E3 alone and no default, so E2 gives FNCLEX and E0
    // gives null.
    return exact ? exact : rm->m_pDefault;
}

// Enters a row in each slot its opcode stands for. A plain row overwrites what the slot held,
// while a group row joins the node it shares with the other rows of that opcode. The result
// depends on the order of the calls, and buildIndex is the place that fixes this order.
void X86OpcodeTable::insert(const X86OpcodeEntry* row) {
    int count = 1;
    // With a register number in the low three bits of the opcode, one row covers eight opcodes:
    // INC stands for 40 to 47. A pair is two neighbours, commonly the byte form and the word or
    // double word form, as ADD with 04 and 05. The register flags are tested first, so they would
    // decide for a row that had both.
    if (row->m_nFlags & (x86RegInOpcode1 | x86RegInOpcode2))
        count = 8;
    else if (row->m_nFlags & x86Pair)
        count = 2;
    const void** map = X86OpcodeTableLocal::s_index.maps[X86OpcodeTableLocal::mapIndex(row->m_nMap)];
    for (int i = 0; i < count; ++i) {
        // The mask keeps the place within the 256 slots of the map for whatever opcode and count a
        // row brings.
        const void*& slot = map[(row->m_nOpcode + i) & 0xFF];
        // Of plain rows with one opcode the last stays: 72 receives JB, then JC, then JNAE, and a
        // lookup gives JNAE. The assignment would replace a group node just as well, so the rows
        // of one opcode in one map have to be either all plain or all group rows.
        if (!(row->m_nFlags & x86Group)) {
            slot = row;
            continue;
        }
        // The first group row of a slot creates the node and the following ones find it there. FE
        // and FF have separate nodes although INC and DEC enter both; for that reason CALL, JMP
        // and PUSH can be added at FF without appearing at FE. A plain row already in the slot
        // would be lost at this point.
        if (!isGroupNode(slot)) slot = &X86OpcodeTableLocal::s_index.groups[X86OpcodeTableLocal::s_index.groupCount++];
        // The cast removes a const that belongs to the slot type alone; the node is part of
        // s_index and may be changed.
        static_cast<X86GroupNode*>(const_cast<void*>(slot))->insert(row);
    }
}

// Integer rows in table order, then the last NOP row once more (the XCHG
// rows took 90 over), then the x87 rows.
void X86OpcodeTable::buildIndex() {
    // The first caller fills the index while callers from other threads wait, and on return each
    // of them sees it complete. A repeated call does nothing but check the flag, so it can be made
    // before every decode.
    std::call_once(X86OpcodeTableLocal::s_indexBuilt, [] {
        const X86OpcodeEntry* nop = nullptr;
        // Table order is used as it stands, because it settles which row stays where several share
        // an opcode. Sorting the rows, by name for instance, would change the mnemonics that a
        // lookup gives.
        for (const X86OpcodeEntry& row : X86OpcodeTableLocal::s_integerRows) {
            insert(&row);
            // There are two NOP rows, 0F 1F first and the one-byte 90 after it, and the assignment
            // keeps the later. The row for 90 has to remain the last of them in the table, since
            // it is the one that must be entered again below.
            if (row.m_nMnemonic == mnNOP) nop = &row;
        }
        // The XCHG rows with a register in the opcode cover 90 to 97, so after the loop 90 would
        // read as an exchange of EAX with itself. Entering NOP again takes back that one slot; 91
        // to 97 stay with the last of those XCHG rows, which has EAX as first operand.
        if (nop) insert(nop);
        // These rows have a map of their own and cannot disturb the integer rows. Their order
        // among themselves still matters, as for FNSTCW and FSTCW, which share one pattern.
        for (const X86OpcodeEntry& row : X86OpcodeTableLocal::s_fpRows) insert(&row);
        // Rows without a prefix go into the map that the integer rows have already filled. At 0F
        // C7 they find the group node of CMPXCHG8B and add their own reg values to it. The rows
        // with 66, F2 or F3 go into separate maps.
        for (const X86OpcodeEntry& row : X86OpcodeTableLocal::s_extensionRows) insert(&row);
    });
}

// Answers the slot itself: null for an opcode without a row, a row, or a group node that still has
// to be asked with the ModR/M byte. For the maps of the 0F forms, the opcode is the byte after 0F.
// buildIndex must have run before, because until then each slot is null and no instruction would
// be known. An opcode of type uint8_t cannot reach past the 256 slots.
const void* X86OpcodeTable::lookup(uint8_t map, uint8_t opcode) {
    return X86OpcodeTableLocal::s_index.maps[X86OpcodeTableLocal::mapIndex(map)][opcode];
}

// The pointer leads to the first element of a constant array whose length is the row count
// constant checked above. Element 0 of the integer rows, and of the x87 rows below, is a
// placeholder with mnemonic 0 and no operands, so instructions start at element 1.
const X86OpcodeEntry* X86OpcodeTable::integerRows() { return X86OpcodeTableLocal::s_integerRows; }
const X86OpcodeEntry* X86OpcodeTable::fpRows() { return X86OpcodeTableLocal::s_fpRows; }
// This table has no placeholder: element 0 is already an instruction, MOVUPS.
const X86OpcodeEntry* X86OpcodeTable::extensionRows() { return X86OpcodeTableLocal::s_extensionRows; }

// Takes an mn constant and reads the element before it, so 6 gives element 5, ADD. The 0 of the
// placeholder row and numbers past the end of the list give the empty String, and the caller never
// has to deal with a missing object.
const String& X86OpcodeTable::getIntegerName(int mnemonic) {
    const X86OpcodeTableLocal::NameLists& lists = X86OpcodeTableLocal::names();
    if (mnemonic < 1 || mnemonic > static_cast<int>(std::size(lists.integer))) return lists.empty;
    return lists.integer[mnemonic - 1];
}

// Takes fp constants and nothing else. The function cannot notice a number from another list: 3
// gives FADD here although it was meant as the integer AAM. getMnemonic makes the right choice
// from the map of the row.
const String& X86OpcodeTable::getFPName(int mnemonic) {
    const X86OpcodeTableLocal::NameLists& lists = X86OpcodeTableLocal::names();
    if (mnemonic < 1 || mnemonic > static_cast<int>(std::size(lists.fp))) return lists.empty;
    return lists.fp[mnemonic - 1];
}

// Takes ex constants: 6 is ANDNPS here, while the same number is ADD among the integer names.
// Numbers outside 1 to the size of the list give the empty String, as in the other two getters.
const String& X86OpcodeTable::getExtensionName(int mnemonic) {
    const X86OpcodeTableLocal::NameLists& lists = X86OpcodeTableLocal::names();
    if (mnemonic < 1 || mnemonic > static_cast<int>(std::size(lists.extension))) return lists.empty;
    return lists.extension[mnemonic - 1];
}

// Counts from 0, unlike the mnemonic getters, since 0 is a name here, AH, and not a mark for none.
// The index of a fixed-register kind is the kind less 0x80, so 0x99 gives 25, which is DX.
const String& X86OpcodeTable::getRegisterListName(int index) {
    const X86OpcodeTableLocal::NameLists& lists = X86OpcodeTableLocal::names();
    if (index < 0 || index >= static_cast<int>(std::size(lists.registers))) return lists.empty;
    return lists.registers[index];
}

// Register ids of the fixed-register kinds 0x80 + n, n indexing the name
// list from AH to ST7.
int X86OpcodeTable::getFixedRegister(uint8_t kind) {
    // Runs parallel to s_registerListTexts up to ST7: element 26 is x86EAX and text 26 is EAX. The
    // gaps follow the names too, with DR6 coming right after DR3 and the test registers starting
    // at TR6. The ids are constants in a braced list, so an id that does not fit into int8_t stops
    // the build instead of being cut off.
    static const int8_t s_ids[kX86FixedRegisterCount] = {
        x86AH, x86AL, x86AX, x86BH, x86BL, x86BP, x86BX, x86CH, x86CL,
        x86ControlRegisters + 0, x86ControlRegisters + 1, x86ControlRegisters + 2, x86ControlRegisters + 3,
        x86CS, x86CX, x86DH, x86DI, x86DL,
        x86DebugRegisters + 0, x86DebugRegisters + 1, x86DebugRegisters + 2, x86DebugRegisters + 3,
        x86DebugRegisters + 6, x86DebugRegisters + 7,
        x86DS, x86DX, x86EAX, x86EBP, x86EBX, x86ECX, x86EDI, x86EDX, x86ESI, x86ES, x86ESP, x86FS, x86GS,
        x86SI, x86SP, x86SS, x86TestRegisters + 6, x86TestRegisters + 7,
        x86ST0 + 0, x86ST0 + 1, x86ST0 + 2, x86ST0 + 3, x86ST0 + 4, x86ST0 + 5, x86ST0 + 6, x86ST0 + 7,
    };
    // The letter kinds lie below 0x80 and the 0 of an unused operand does too, so both give
    // x86None. Any operand kind of a row can be passed in without asking first whether it names a
    // fixed register.
    if (kind < kX86FixedRegister || kind >= kX86FixedRegister + kX86FixedRegisterCount) return x86None;
    // The row of POP at opcode 07 has kind 0xA1: less 0x80 that is 33, and element 33 is x86ES.
    return s_ids[kind - kX86FixedRegister];
}

// The map of the row chooses the list, because the three numberings overlap: 6 is ADD as an
// integer mnemonic, FBSTP as an x87 one and ANDNPS as an extension. A row with a wrong map would
// therefore show a valid but unrelated name.
const String& X86OpcodeEntry::getMnemonic() const {
    if (isExtension()) return X86OpcodeTable::getExtensionName(m_nMnemonic);
    return isX87() ? X86OpcodeTable::getFPName(m_nMnemonic) : X86OpcodeTable::getIntegerName(m_nMnemonic);
}

// Counts the bytes that come before the opcode byte and are part of the opcode: the 0F and, for
// the extension forms, the 66, F2 or F3 in front of it. BSWAP, 0F C8, gives 1 and the XMM form of
// PADDB, 66 0F FC, gives 2. A length calculation that also counts prefixes must not count such a
// 66, F2 or F3 twice.
int X86OpcodeEntry::getEscapeLength() const {
    switch (m_nMap) {
    case x86MapTwoByte: case x86MapExtension: return 1;
    case x86MapExtension66: case x86MapExtensionF2: case x86MapExtensionF3: return 2;
    // PAUSE is F3 90, so the F3 is the single byte in front of the opcode and there is no 0F to
    // add.
    case x86MapExtensionF3Plain: return 1;
    // In the one-byte, x87 and 16-bit maps the opcode byte comes first. The 66 that selects a
    // 16-bit row such as CBW is not counted here, unlike the 66 of the extension forms.
    default: return 0;
    }
}

// Gives the operator an instruction stands for, or 0 if it has none here. The id says less than
// the mnemonic: ADD and ADC share one, as do DIV and IDIV, SHR and SAR, or SHL and ROL. Where
// carry, sign or rotation matters, the mnemonic has to be read as well.
int X86OpcodeEntry::getOperator() const {
    // The rows of the x87 map are exactly the rows of the FP categories;
    // the extension rows stand for no operator.
    if (isX87()) return getFPOperator();
    // This test and the x87 test above have to come before the switch, whose cases are integer
    // mnemonics. ANDNPS has the number 6, as ADD has, and would otherwise be taken for an
    // addition.
    if (isExtension()) return 0;
    switch (m_nMnemonic) {
    case mnADC: case mnADD: return OperatorId::kPlusAssign;
    case mnAND: return OperatorId::kAndAssign;
    // CMP subtracts but stores nothing except flags, so it gets the plain minus, while SUB further
    // down gets the form that assigns. NEG shares the id for its sign, with one operand instead of
    // two, so the id alone does not tell how many operands there are.
    case mnCMP: case mnNEG: return OperatorId::kMinus;
    case mnDEC: return OperatorId::kDecrement;
    case mnDIV: case mnIDIV: return OperatorId::kDivideAssign;
    case mnIMUL: case mnMUL: return OperatorId::kMultiplyAssign;
    case mnINC: return OperatorId::kIncrement;
    case mnNOT: return OperatorId::kTilde;
    case mnOR: return OperatorId::kOrAssign;
    // Rotates are given the shift ids, and the double shifts SHLD and SHRD join the shift of their
    // direction although they take a third operand. An expression built from the id alone would be
    // right for SHL and not for ROL or RCL.
    case mnRCL: case mnROL: case mnSAL: case mnSHL: case mnSHLD: return OperatorId::kShiftLeftAssign;
    case mnRCR: case mnROR: case mnSAR: case mnSHR: case mnSHRD: return OperatorId::kShiftRightAssign;
    case mnSBB: case mnSUB: return OperatorId::kMinusAssign;
    // TEST relates to AND as CMP does to SUB: the result goes into the flags and is dropped, so
    // the id is the one without assignment.
    case mnTEST: return OperatorId::kAnd;
    case mnXOR: return OperatorId::kXorAssign;
    // Moves, jumps, pushes and the string instructions come here, since they compute nothing that
    // a single operator could show.
    default: return 0;
    }
}

// Works on fp constants, whose numbers overlap with the integer ones, so it gives a sensible
// answer only for x87 rows; getOperator checks that before it calls. As there, 0 means that no
// operator is known for the instruction.
int X86OpcodeEntry::getFPOperator() const {
    switch (m_nMnemonic) {
    case fpFADD: case fpFADDP: case fpFIADD: return OperatorId::kPlusAssign;
    // Subtraction without storing, as for CMP, and the change of sign. FCOM is the one compare
    // listed here: FCOMP, FUCOM and FTST end at 0, so a test for compares cannot rest on this id.
    case fpFCHS: case fpFCOM: return OperatorId::kMinus;
    // The reversed forms FDIVR, FDIVRP and FIDIVR have the id of the straight ones, so the id does
    // not tell which operand is divided by which; the mnemonic does. Nor does it show that FDIVP
    // and FDIVRP pop the stack or that FIDIV and FIDIVR read an integer. The subtractions below
    // are treated in the same way.
    case fpFDIV: case fpFDIVP: case fpFDIVR: case fpFDIVRP: case fpFIDIV: case fpFIDIVR:
        return OperatorId::kDivideAssign;
    case fpFIMUL: case fpFMUL: case fpFMULP: return OperatorId::kMultiplyAssign;
    case fpFISUB: case fpFISUBR: case fpFSUB: case fpFSUBP: case fpFSUBPR: case fpFSUBR:
        return OperatorId::kMinusAssign;
    // Loading a value counts as an assignment to the new top of the stack. Of the constant loads
    // this holds for FLD1 alone; FLDPI, FLDZ and the others answer 0, as do FILD and the stores.
    case fpFLD: case fpFLD1: return OperatorId::kAssign;
    default: return 0;
    }
}

// Gives a name under which an x87 instruction can be read as a function call, or an empty String
// if it has none. Each row with the category FPFunction has a name here, so a new row of that
// category needs a new case as well. The String is returned by value, unlike the mnemonic texts,
// which are references into the lists.
String X86OpcodeEntry::getFunctionName() const {
    // Rows of the other maps must leave before the switch, because their numbers overlap with the
    // fp constants: 2 is FABS here but AAD among the integer mnemonics, which would otherwise be
    // named abs.
    if (!isX87()) return String();
    switch (m_nMnemonic) {
    // F2XM1 computes 2 to the power of x and then subtracts 1; the ending _1 keeps it apart from a
    // plain power.
    case fpF2XM1: return String("pow2_1");
    case fpFABS: return String("abs");
    case fpFCOS: return String("cos");
    // The instruction takes two inputs, the arctangent of ST(1) divided by ST(0), which the short
    // name does not show.
    case fpFPATAN: return String("atan");
    case fpFPTAN: return String("tan");
    case fpFRNDINT: return String("round");
    case fpFSIN: return String("sin");
    // One name for two results: the instruction leaves both the sine and the cosine on the
    // register stack.
    case fpFSINCOS: return String("sincos");
    case fpFSQRT: return String("sqrt");
    case fpFYL2X: return String("log2");
    // Here the 1 is added to x before the logarithm is taken, whereas in pow2_1 it is subtracted
    // from the result. The same ending therefore stands for two different corrections.
    case fpFYL2XP1: return String("log2_1");
    // Reached by arithmetic, loads, stores and compares, and also by FPREM, FSCALE and FXTRACT. An
    // empty name means that the instruction is not shown as a call, not that the row is unknown.
    default: return String();
    }
}
