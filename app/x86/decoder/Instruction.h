// Instruction objects of 32-bit x86 code: the code bytes and the offset of
// one instruction in them. The 37 category classes carry no behaviour; they
// are type tags that the analysis tests with the class system's derivation
// check, so that every arithmetic instruction, every conditional jump or
// every x87 instruction is found by one test. Everything else about an
// instruction comes from decoding its bytes again.
//
// These classes live in the x86 namespace and register as "x86::Name": the
// Java bytecode side has an Instruction class of its own, and one class
// registry serves both.
#pragma once

#include <cstdint>

#include "reflect/DataObject.h"

namespace x86 {

class Instruction : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Instruction)
public:
    Instruction() : m_base(nullptr), m_offset(0), m_nSize(0) {}

    // A new object of the category the bytes at offset decode to (a plain
    // Instruction when they decode to nothing); one reference to the caller.
    // Decoding reads nothing at or past size.
    static SmartObject<Instruction> create(const uint8_t* base, uint32_t size, uint32_t offset);

    // The decoded length in bytes, at least 1.
    int getLength() const;
    // "0x" and the offset (at least four hexadecimal digits), four blanks
    // and the instruction text.
    String toString() const override;

    const uint8_t* m_base;  // the code bytes; not owned, must outlive the object
    uint32_t m_offset;      // of the instruction's first byte in m_base
    uint32_t m_nSize;       // bytes readable at m_base
};

#define X86_DECLARE_CATEGORY(X, Base) \
    class X : public Base {           \
        LARK_DECLARE_CLASS(X)         \
    public:                           \
        X() {}                        \
    };

X86_DECLARE_CATEGORY(Push, Instruction)
X86_DECLARE_CATEGORY(Pop, Instruction)
X86_DECLARE_CATEGORY(BinaryOp, Instruction)
X86_DECLARE_CATEGORY(Arithmetic, BinaryOp)
X86_DECLARE_CATEGORY(MulDiv, Arithmetic)
X86_DECLARE_CATEGORY(Logical, BinaryOp)
X86_DECLARE_CATEGORY(Shift, BinaryOp)
X86_DECLARE_CATEGORY(Compare, BinaryOp)
X86_DECLARE_CATEGORY(UnaryOp, Instruction)
X86_DECLARE_CATEGORY(Convert, UnaryOp)
X86_DECLARE_CATEGORY(Call, Instruction)
X86_DECLARE_CATEGORY(Return, Instruction)

class Jump : public Instruction {
    LARK_DECLARE_DATA_OBJECT(Jump)
public:
    Jump() {}
};

// A conditional jump: the condition code of the decoder (0-15 the low
// opcode bits, 16 for JCXZ and JECXZ).
class If : public Jump {
    LARK_DECLARE_CLASS(If)
public:
    If() : m_condition(0) {}
    uint8_t m_condition;
};

X86_DECLARE_CATEGORY(Loop, If)
X86_DECLARE_CATEGORY(DataTransfer, Instruction)
X86_DECLARE_CATEGORY(Move, DataTransfer)
X86_DECLARE_CATEGORY(GetAddress, DataTransfer)
X86_DECLARE_CATEGORY(MoveSystem, DataTransfer)
X86_DECLARE_CATEGORY(Flags, Instruction)
X86_DECLARE_CATEGORY(FlagsToAL, Flags)
X86_DECLARE_CATEGORY(Bit, Instruction)
X86_DECLARE_CATEGORY(IO, Instruction)
X86_DECLARE_CATEGORY(Interrupt, Instruction)
X86_DECLARE_CATEGORY(Special, Instruction)
X86_DECLARE_CATEGORY(StringInst, Instruction)
X86_DECLARE_CATEGORY(StringStore, StringInst)
X86_DECLARE_CATEGORY(StringMove, StringInst)
X86_DECLARE_CATEGORY(StringCompare, StringInst)
X86_DECLARE_CATEGORY(StringRepeat, StringInst)
X86_DECLARE_CATEGORY(FP, Instruction)
X86_DECLARE_CATEGORY(FPLoadStore, FP)
X86_DECLARE_CATEGORY(FPLoadConstant, FP)
X86_DECLARE_CATEGORY(FPArithmetic, FP)
X86_DECLARE_CATEGORY(FPUnaryOp, FP)
X86_DECLARE_CATEGORY(FPFunction, FP)
X86_DECLARE_CATEGORY(FPCompare, FP)

#undef X86_DECLARE_CATEGORY

}  // namespace x86

// Enters Instruction with its field table and every category class into the
// class registry; a second call does nothing.
void registerX86InstructionClasses();
