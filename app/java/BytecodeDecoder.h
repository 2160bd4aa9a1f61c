// Decodes one method's code array into instruction objects, in code order,
// and gathers the branch targets into a sorted set for the decompiler's
// labels.
//
// Code grammar (big-endian): opcode u1, then the entry's operand bytes:
//   pool index   u1 (ldc) or u2 (invokeinterface: u2 index, u1 count, u1 0)
//   local        u1 (iinc: u1 local, s1 increment)
//   branch       s2, or s4 for goto_w and jsr_w
//   wide         prefix: the next load, store or ret takes a u2 local,
//                iinc a u2 local and an s2 increment
//   lookupswitch 0-3 bytes padding to a multiple of 4 from the code's
//                start, s4 default, s4 count, count x (s4 match, s4 offset)
//   tableswitch  padding, s4 default, s4 low, s4 high, (high-low+1) x s4
//   multianewarray u2 class index, u1 dimensions
//   opcode 186   four operand bytes in today's class files; skipped
//
// Decoding stops, keeping what came before, at an opcode without an entry,
// an operand that runs past the end, a negative pair count, a high below
// the low, or a wide prefix before an instruction it cannot widen. It never
// reads outside the code bytes.
#pragma once

#include <vector>

#include "io/ByteReader.h"
#include "java/Instruction.h"

class VectorObject;

class BytecodeDecoder {
public:
    // The pool's position i holds the entry of pool index i+1; null for none.
    explicit BytecodeDecoder(VectorObject* pool = nullptr);
    ~BytecodeDecoder();
    BytecodeDecoder(const BytecodeDecoder&) = delete;
    BytecodeDecoder& operator=(const BytecodeDecoder&) = delete;

    // A new vector of the instructions of the code, one reference each.
    SmartObject<VectorObject> decodeAll(const uint8_t* code, int32_t length);
    // The instruction at the current position, or null where decoding stops.
    SmartObject<Instruction> decodeOne();
    // Adds the instruction's branch targets to the sorted set.
    void addTargets(Instruction* instruction);

    const std::vector<int32_t>& getTargets() const { return m_targets; }
    int32_t getPosition() const { return m_pos; }

private:
    SmartObject<Instruction> decodeOperands(InstructionType* type, uint8_t opcode);
    SmartObject<Instruction> decodeLookupSwitch();
    SmartObject<Instruction> decodeTableSwitch();
    SmartObject<Instruction> decodePoolOperand(InstructionType* type);
    SmartObject<Instruction> decodeMultiArray();
    SmartObject<Instruction> decodeLocalOperand(InstructionType* type);
    SmartObject<Instruction> decodeWidened(InstructionType* type);
    SmartObject<Instruction> decodeBranch(InstructionType* type);
    SmartObject<Instruction> decodeBySize(InstructionType* type);
    bool skipPadding();
    bool readS32(int32_t* out);
    void addTarget(int32_t target);
    Object* poolEntry(uint16_t index) const;

    ByteReader m_reader;
    const uint8_t* m_code;
    int32_t m_length;
    int32_t m_pos;
    VectorObject* m_pool;  // one reference, or null
    std::vector<int32_t> m_targets;
    bool m_bWidePending;  // the previous instruction was a wide prefix
};
