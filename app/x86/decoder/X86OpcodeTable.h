// The opcode table of the 32-bit x86 decoder: one constant row per
// instruction form, the operand kinds the rows use, the register and
// mnemonic name lists, and the 256-slot index maps built from the rows once
// per process. Three blocks of rows: the integer block, the x87 block and
// the extension block (the SSE and SSE2 forms compilers emit, and the later
// integer forms behind 0F and an F3 prefix), each with its own name list.
//
// A row names its mnemonic (1-based in the integer or the x87 list), up to
// three operand kinds, the map it lives in, its opcode byte, for group rows
// the ModR/M pattern that selects it, its flags and the category class that
// an instruction object of the row gets. An index slot is empty, a row, or a
// node: nodes start with a tag byte (0xFF group node, 0xFE r/m node) that no
// mnemonic number reaches, so the first byte tells them apart.
#pragma once

#include <cstdint>

#include "core/Class.h"
#include "lang/String.h"

// Integer mnemonic numbers: positions in the integer name list.
enum X86Mnemonic : uint8_t {
    mnAAA = 1, mnAAD, mnAAM, mnAAS, mnADC, mnADD, mnAND, mnARPL, mnBOUND, mnBSF, mnBSR, mnBSWAP, mnBT, mnBTC,
    mnBTR, mnBTS, mnCALL, mnCBW, mnCDQ, mnCLC, mnCLD, mnCLI, mnCLTS, mnCMC, mnCMOV, mnCMP, mnCMPS, mnCMPSB,
    mnCMPSD, mnCMPSW, mnCMPXCHG, mnCMPXCHG8B, mnCWD, mnCWDE, mnDAA, mnDAS, mnDEC, mnDIV, mnENTER, mnHLT,
    mnIDIV, mnIMUL, mnIN, mnINC, mnINS, mnINSB, mnINSD, mnINSW, mnINT, mnINTO, mnIRET, mnIRETD, mnJA, mnJAE,
    mnJB, mnJBE, mnJC, mnJCXZ, mnJE, mnJECXZ, mnJG, mnJGE, mnJL, mnJLE, mnJMP, mnJNA, mnJNAE, mnJNB, mnJNBE,
    mnJNC, mnJNE, mnJNG, mnJNGE, mnJNL, mnJNLE, mnJNO, mnJNP, mnJNS, mnJNZ, mnJO, mnJP, mnJPE, mnJPO, mnJS,
    mnJZ, mnLAHF, mnLAR, mnLDS, mnLEA, mnLEAVE, mnLES, mnLFS, mnLGDT, mnLGS, mnLIDT, mnLLDT, mnLMSW, mnLOCK,
    mnLODS, mnLODSB, mnLODSD, mnLODSW, mnLOOP, mnLOOPE, mnLOOPNE, mnLOOPNZ, mnLOOPZ, mnLSL, mnLSS, mnLTR,
    mnMOV, mnMOVS, mnMOVSB, mnMOVSD, mnMOVSW, mnMOVSX, mnMOVZX, mnMUL, mnNEG, mnNOP, mnNOT, mnOR, mnOUT,
    mnOUTS, mnOUTSB, mnOUTSD, mnOUTSW, mnPADDB, mnPADDD, mnPADDSB, mnPADDSW, mnPADDW, mnPOP, mnPOPA, mnPOPAD,
    mnPOPF, mnPOPFD, mnPSUBB, mnPSUBD, mnPSUBQ, mnPSUBSB, mnPSUBSW, mnPSUBW, mnPUSH, mnPUSHA, mnPUSHAD,
    mnPUSHF, mnPUSHFD, mnRCL, mnRCR, mnRDMSR, mnRDPMC, mnRDTSC, mnREP, mnREPE, mnREPNE, mnREPNZ, mnREPZ,
    mnRET, mnRETF, mnRETN, mnROL, mnROR, mnSAHF, mnSAL, mnSAR, mnSBB, mnSCAS, mnSCASB, mnSCASD, mnSCASW,
    mnSETA, mnSETAE, mnSETB, mnSETBE, mnSETC, mnSETE, mnSETG, mnSETGE, mnSETL, mnSETLE, mnSETNA, mnSETNAE,
    mnSETNB, mnSETNBE, mnSETNC, mnSETNE, mnSETNG, mnSETNGE, mnSETNL, mnSETNLE, mnSETNO, mnSETNP, mnSETNS,
    mnSETNZ, mnSETO, mnSETP, mnSETPE, mnSETPO, mnSETS, mnSETZ, mnSGDT, mnSHL, mnSHLD, mnSHR, mnSHRD, mnSIDT,
    mnSLDT, mnSMSW, mnSTC, mnSTD, mnSTI, mnSTOS, mnSTOSB, mnSTOSD, mnSTOSW, mnSTR, mnSUB, mnSYSENTER,
    mnSYSEXIT, mnTEST, mnVERR, mnVERW, mnWAIT, mnWRMSR, mnXADD, mnXCHG, mnXLAT, mnXLATB, mnXOR,
    // The conditional moves, named as the SETcc rows that decode.
    mnCMOVO, mnCMOVNO, mnCMOVNAE, mnCMOVNC, mnCMOVZ, mnCMOVNZ, mnCMOVNA, mnCMOVNBE, mnCMOVS, mnCMOVNS,
    mnCMOVPE, mnCMOVPO, mnCMOVNGE, mnCMOVNL, mnCMOVNG, mnCMOVNLE, mnCPUID,
};

// x87 mnemonic numbers: positions in the x87 name list.
enum X87Mnemonic : uint8_t {
    fpF2XM1 = 1, fpFABS, fpFADD, fpFADDP, fpFBLD, fpFBSTP, fpFCHS, fpFCLEX, fpFCOM, fpFCOMI, fpFCOMIP,
    fpFCOMP, fpFCOMPP, fpFCOS, fpFDECSTP, fpFDIV, fpFDIVP, fpFDIVR, fpFDIVRP, fpFFREE, fpFIADD, fpFICOM,
    fpFICOMP, fpFIDIV, fpFIDIVR, fpFILD, fpFIMUL, fpFINCSTP, fpFINIT, fpFIST, fpFISTP, fpFISUB, fpFISUBR,
    fpFLD, fpFLD1, fpFLDCW, fpFLDENV, fpFLDL2E, fpFLDL2T, fpFLDLG2, fpFLDLN2, fpFLDPI, fpFLDZ, fpFMUL,
    fpFMULP, fpFNCLEX, fpFNINIT, fpFNOP, fpFNSAVE, fpFNSTCW, fpFNSTENV, fpFNSTSW, fpFPATAN, fpFPREM, fpFPREM1,
    fpFPTAN, fpFRNDINT, fpFRSTOR, fpFSAVE, fpFSCALE, fpFSIN, fpFSINCOS, fpFSQRT, fpFST, fpFSTCW, fpFSTENV,
    fpFSTP, fpFSTSW, fpFSUB, fpFSUBP, fpFSUBPR, fpFSUBR, fpFTST, fpFUCOM, fpFUCOMI, fpFUCOMIP, fpFUCOMP,
    fpFUCOMPP, fpFWAIT, fpFXAM, fpFXCH, fpFXTRACT, fpFYL2X, fpFYL2XP1,
    fpFCMOVB, fpFCMOVE, fpFCMOVBE, fpFCMOVU, fpFCMOVNB, fpFCMOVNE, fpFCMOVNBE, fpFCMOVNU,
};

// Extension mnemonic numbers: positions in the extension name list.
enum X86ExtensionMnemonic : uint8_t {
    exADDPD = 1, exADDPS, exADDSD, exADDSS, exANDNPD, exANDNPS, exANDPD, exANDPS, exCMPPD, exCMPPS, exCMPSD,
    exCMPSS, exCOMISD, exCOMISS, exCVTDQ2PD, exCVTDQ2PS, exCVTPD2DQ, exCVTPD2PS, exCVTPS2DQ, exCVTPS2PD,
    exCVTSD2SI, exCVTSD2SS, exCVTSI2SD, exCVTSI2SS, exCVTSS2SD, exCVTSS2SI, exCVTTPD2DQ, exCVTTPS2DQ,
    exCVTTSD2SI, exCVTTSS2SI, exDIVPD, exDIVPS, exDIVSD, exDIVSS, exEMMS, exFXRSTOR, exFXSAVE, exLDMXCSR,
    exLFENCE, exLZCNT, exMAXPD, exMAXPS, exMAXSD, exMAXSS, exMFENCE, exMINPD, exMINPS, exMINSD, exMINSS,
    exMOVAPD, exMOVAPS, exMOVD, exMOVDQA, exMOVDQU, exMOVHLPS, exMOVHPD, exMOVHPS, exMOVLHPS, exMOVLPD,
    exMOVLPS, exMOVMSKPD, exMOVMSKPS, exMOVNTDQ, exMOVNTPS, exMOVQ, exMOVSD, exMOVSS, exMOVUPD, exMOVUPS,
    exMULPD, exMULPS, exMULSD, exMULSS, exORPD, exORPS, exPACKSSDW, exPACKSSWB, exPACKUSWB, exPADDB, exPADDD,
    exPADDQ, exPADDSB, exPADDSW, exPADDUSB, exPADDUSW, exPADDW, exPAND, exPANDN, exPAUSE, exPAVGB, exPAVGW,
    exPCMPEQB, exPCMPEQD, exPCMPEQW, exPCMPGTB, exPCMPGTD, exPCMPGTW, exPEXTRW, exPINSRW, exPMADDWD, exPMAXSW,
    exPMAXUB, exPMINSW, exPMINUB, exPMOVMSKB, exPMULHUW, exPMULHW, exPMULLW, exPMULUDQ, exPOPCNT, exPOR,
    exPREFETCHNTA, exPREFETCHT0, exPREFETCHT1, exPREFETCHT2, exPSADBW, exPSHUFD, exPSHUFHW, exPSHUFLW, exPSLLD,
    exPSLLDQ, exPSLLQ, exPSLLW, exPSRAD, exPSRAW, exPSRLD, exPSRLDQ, exPSRLQ, exPSRLW, exPSUBB, exPSUBD,
    exPSUBQ, exPSUBSB, exPSUBSW, exPSUBUSB, exPSUBUSW, exPSUBW, exPUNPCKHBW, exPUNPCKHDQ, exPUNPCKHQDQ,
    exPUNPCKHWD, exPUNPCKLBW, exPUNPCKLDQ, exPUNPCKLQDQ, exPUNPCKLWD, exPXOR, exRDRAND, exRDSEED, exSFENCE,
    exSHUFPD, exSHUFPS, exSQRTPD, exSQRTPS, exSQRTSD, exSQRTSS, exSTMXCSR, exSUBPD, exSUBPS, exSUBSD, exSUBSS,
    exTZCNT, exUCOMISD, exUCOMISS, exUNPCKHPD, exUNPCKHPS, exUNPCKLPD, exUNPCKLPS, exXORPD, exXORPS,
};

// The maps a row can live in.
enum X86Map : uint8_t {
    x86MapOneByte = 0x00,
    x86MapTwoByte = 0x01,
    x86MapOperandSize = 0x08,
    x86MapX87 = 0x10,
    // Extension block: the two-byte map without a prefix, and the maps of
    // 66 0F, F2 0F and F3 0F, where the prefix is part of the opcode.
    x86MapExtension = 0x20,
    x86MapExtensionF2 = 0x22,
    x86MapExtensionF3 = 0x23,
    x86MapExtensionF3Plain = 0x24,  // F3 and a one-byte opcode (PAUSE)
    x86MapExtension66 = 0x28,
};

// Row flags.
enum X86RowFlags : uint8_t {
    x86Group = 0x01,        // the ModR/M reg field extends the opcode
    x86RegFirst = 0x02,     // ModR/M follows, register operand first
    x86RmFirst = 0x04,      // ModR/M follows, r/m operand first
    x86Pair = 0x08,         // opcode (byte form) and opcode+1 (full size)
    x86RegInOpcode1 = 0x10, // opcode..opcode+7, operand 1 in opcode bits 2-0
    x86RegInOpcode2 = 0x20, // the same with operand 2
    x86RmOnly = 0x40,       // ModR/M follows, r/m operand only
    x86AllRegisters = 0x80, // an exact register row that stands for every r/m value
    x86HasModRM = x86Group | x86RegFirst | x86RmFirst | x86RmOnly,
};

// Register ids.
enum X86Register : int {
    x86None = -1,
    x86AL = 0, x86CL, x86DL, x86BL, x86AH, x86CH, x86DH, x86BH,
    x86AX = 8, x86CX, x86DX, x86BX, x86SP, x86BP, x86SI, x86DI,
    x86EAX = 16, x86ECX, x86EDX, x86EBX, x86ESP, x86EBP, x86ESI, x86EDI,
    x86ES = 24, x86CS, x86SS, x86DS, x86FS, x86GS,
    x86ST0 = 32,
    x86TestRegisters = 40,
    x86DebugRegisters = 48,
    x86ControlRegisters = 56,
    x86MM0 = 64,
    x86XMM0 = 72,
    x86RegisterCount = 80,
};

// The first fixed-register kind; kind 0x80 + n is register name n.
constexpr uint8_t kX86FixedRegister = 0x80;
constexpr int kX86FixedRegisterCount = 50;
constexpr int kX86IntegerRowCount = 378;
// The x87 block ends its DC rows with the register forms DC C0+i ... F8+i
// (FADD, FMUL, FSUBR, FSUB, FDIVR, FDIV of ST(i) and ST0), whose destination
// is ST(i) and whose subtract and divide run the other way from the
// memory forms of the same slots.
constexpr int kX86FPRowCount = 126;
constexpr int kX86ExtensionRowCount = 223;

// One operand kind, keyed by its letter ('=' to 'Z'; 'Y' and 'Z' are the
// XMM register of the reg field and the XMM register or memory of r/m).
struct X86OperandKind {
    char letter;
    uint8_t size;     // 8, 16, 32 bits; 1 operand size with byte form; 2 without;
                      // 3 far pointer; 0 none
    bool reg;         // from the ModR/M reg field
    bool rm;          // from the ModR/M r/m field
    bool special;     // a segment, control, debug or test register
    bool immediate;   // bytes follow the instruction
    bool isSigned;

    // The record of a letter kind, or null for a fixed register or no kind.
    static const X86OperandKind* find(uint8_t kind);
};

struct X86OpcodeEntry {
    uint8_t m_nMnemonic;
    uint8_t m_operands[3];
    uint8_t m_nMap;
    uint8_t m_nOpcode;
    uint8_t m_nModRM;
    uint8_t m_nFlags;
    ClassHelper* m_pClass;

    bool hasModRM() const { return (m_nFlags & x86HasModRM) != 0; }
    bool isX87() const { return m_nMap == x86MapX87; }
    bool isExtension() const { return (m_nMap & x86MapExtension) != 0; }
    // A row of the integer block, whose mnemonic number is an X86Mnemonic.
    bool isInteger() const { return !isX87() && !isExtension(); }
    // The bytes before the opcode byte that the row's map stands for: the
    // 0F escape, and the 66, F2 or F3 of an extension map.
    int getEscapeLength() const;
    // The mnemonic text: from the x87 list for rows of the x87 map.
    const String& getMnemonic() const;
    // The operator id of the code model that the instruction stands for, or
    // 0: the x87 mapping for x87 category rows, else the integer mapping.
    int getOperator() const;
    int getFPOperator() const;
    // The C function of an x87 function instruction, else empty.
    String getFunctionName() const;
};

// A group: eight slots by the ModR/M reg field.
struct X86GroupNode {
    static constexpr uint8_t kTag = 0xFF;
    uint8_t m_nTag = kTag;
    const void* m_slots[8] = {};

    void insert(const X86OpcodeEntry* row);
    const X86OpcodeEntry* find(uint8_t modrm) const;
};

// The register forms of one group slot: a default row and eight rows by the
// r/m field.
struct X86RmNode {
    static constexpr uint8_t kTag = 0xFE;
    uint8_t m_nTag = kTag;
    const X86OpcodeEntry* m_pDefault = nullptr;
    const X86OpcodeEntry* m_rows[8] = {};
};

class X86OpcodeTable {
public:
    // Fills the index maps once per process; later calls return at once.
    static void buildIndex();
    // Enters one row into its map for every opcode it covers.
    static void insert(const X86OpcodeEntry* row);
    // The slot of an opcode in a map: empty, a row or a group node.
    static const void* lookup(uint8_t map, uint8_t opcode);
    static bool isGroupNode(const void* slot) {
        return slot && *static_cast<const uint8_t*>(slot) == X86GroupNode::kTag;
    }

    static const X86OpcodeEntry* integerRows();  // kX86IntegerRowCount rows
    static const X86OpcodeEntry* fpRows();       // kX86FPRowCount rows
    static const X86OpcodeEntry* extensionRows();  // kX86ExtensionRowCount rows
    static const String& getIntegerName(int mnemonic);
    static const String& getFPName(int mnemonic);
    static const String& getExtensionName(int mnemonic);
    // Fixed-register kind to register id; -1 outside 0x80..0xB1.
    static int getFixedRegister(uint8_t kind);
    // Register name list index to text (58 names), empty outside.
    static const String& getRegisterListName(int index);
};
