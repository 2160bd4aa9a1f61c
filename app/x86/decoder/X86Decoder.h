// The decoder of one 32-bit x86 instruction into a small value state: the
// row of the opcode table that describes it, the opcode, ModR/M and SIB
// bytes, the prefixes, the displacement and the immediates. Every part of
// the subsystem that looks at machine code does so through this state.
//
// Instruction grammar as read here:
//   prefix*  (66, 67, 26 2E 36 3E 64 65; each at most once)
//   opcode   (0F and a second byte for the two-byte map; D8-DF the x87 map)
//   ModR/M   (when the row has one) SIB (memory form with r/m 100)
//   displacement (0, 1 or 4 bytes)  immediates (0 to 6 bytes)
// F0, F2 and F3 are instructions of their own (LOCK, REPNE, REPE), except
// where F2 or F3 and 0F begin an SSE form, whose opcode they are part of;
// a 66 before an SSE2 form is part of its opcode the same way.
// Decoding never reads past the bytes it is given: an instruction cut off by
// the end is unknown, with the bytes read before the cut as its length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lang/String.h"
#include "x86/decoder/X86OpcodeTable.h"

class ByteReader;

class X86Decoder {
public:
    // Prefix flags.
    enum : uint8_t {
        segmentMask = 0x07,     // 0 none, 1 ES, 2 CS, 3 SS, 4 DS, 5 FS, 6 GS
        operandSize32 = 0x08,
        addressSize32 = 0x10,
        defaultSize32 = 0x20,
    };

    X86Decoder() { reset(); }

    // Builds the index once, then clears the state for the next decode.
    void reset();
    // Decodes the instruction at the start of the bytes; answers its length
    // (at least 1 when any byte is there, 0 for no bytes).
    int decode(const uint8_t* bytes, size_t length);

    const X86OpcodeEntry* getRow() const { return m_pRow; }
    uint8_t getOpcode() const { return m_nOpcode; }
    uint8_t getModRM() const { return m_nModRM; }
    uint8_t getSIB() const { return m_nSIB; }
    uint8_t getPrefixes() const { return m_nPrefix; }
    int32_t getDisplacement() const { return m_nDisplacement; }
    uint16_t getSelector() const { return m_nSelector; }

    bool hasOperandSizePrefix() const { return ((m_nPrefix >> 3) ^ (m_nPrefix >> 5)) & 1; }
    bool hasAddressSizePrefix() const { return ((m_nPrefix >> 4) ^ (m_nPrefix >> 5)) & 1; }
    bool isOperandSize32() const { return (m_nPrefix & operandSize32) != 0; }
    bool isAddressSize32() const { return (m_nPrefix & addressSize32) != 0; }

    int getLength() const;
    int getHeaderLength() const;
    int getImmediateOffset() const { return getHeaderLength() + getDisplacementSize(); }
    int getDisplacementSize() const;
    int getImmediateSize() const;
    int getOperandImmediateSize(uint8_t kind) const;

    int getOperandCount() const;
    uint8_t getOperandKind(int n) const;
    int getRegister(int n) const;
    bool isMemoryOperand(int n) const;
    bool isImmediateOperand(int n) const;
    uint32_t getImmediate(int n) const;
    int getBaseRegister(int n) const;
    int getSIBBaseRegister() const;
    int getIndexRegister() const;
    int getScale() const;
    bool hasMemoryOperand() const;
    bool hasSIB() const;
    bool hasSIBNoBase() const;
    bool isDirectAddress() const;
    bool hasAbsoluteAddress() const;
    int getSegmentRegister() const;
    bool isByteForm() const;
    int getCondition() const;
    bool isUnusualEncoding() const;

    // The name of a register id; empty for ids without a name or outside
    // the table.
    static const String& getRegisterName(int id);

private:
    int readPrefixes(ByteReader& in, uint8_t* opcode, bool* seen66, bool* seen67);
    const void* findSlot(ByteReader& in, uint8_t opcode, bool seen66, bool seen67);
    const void* findMandatoryPrefixSlot(ByteReader& in, uint8_t opcode, bool seen66, bool seen67);
    bool readModRM(ByteReader& in);
    bool readDisplacement(ByteReader& in);
    bool readImmediates(ByteReader& in);
    int registerFor(int size, int number) const;
    int kindSize(uint8_t kind) const;

    const X86OpcodeEntry* m_pRow;
    uint8_t m_nOpcode;
    uint8_t m_nModRM;
    uint8_t m_nSIB;
    uint8_t m_nPrefix;
    int32_t m_nDisplacement;
    uint32_t m_nImmediate;
    uint32_t m_nImmediate2;  // the second immediate of ENTER
    uint16_t m_nSelector;
};
