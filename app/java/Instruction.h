// One decoded JVM instruction: its pc (offset of the opcode byte from the
// start of the method's code), a counted reference to the shared entry of
// its opcode, and its operands in the form of its class. Each renders
// itself as one line of the bytecode listing:
//
//     "0    aload_0"            pc, blanks up to 5 characters, mnemonic
//     "5    iload _4"           local-variable number
//     "7    iinc 1 _2"          increment, then local-variable number
//     "1    invokespecial  #1"  pool index (the entry's text before it)
//     "2    ldc  Const#7"
//     "10   goto -2"            offset from the pc, signed
//     "20   lookupswitch 36 2"  default offset and pair count
//     "20   tableswitch 44 0 3" default offset, low and high
//
// Operands are printed unsigned except branch and switch offsets.
#pragma once

#include <vector>

#include "java/InstructionType.h"

class StringBuffer;

class Instruction : public DataObject {
    LARK_DECLARE_DATA_OBJECT(Instruction)
public:
    Instruction() : m_type(nullptr), m_pc(0) {}
    ~Instruction() override;

    String toString() const override;

    // Holds the shared entry with a reference of its own.
    void setType(InstructionType* type) { holdReference(m_type, type); }
    int getOpcode() const { return m_type ? m_type->m_opcode : -1; }

    InstructionType* m_type;  // one reference
    uint32_t m_pc;

protected:
    // A text buffer holding the pc, its padding and the mnemonic.
    void appendPrefix(StringBuffer& text) const;
};

// bipush, newarray, ret.
class ByteInst : public Instruction {
    LARK_DECLARE_CLASS(ByteInst)
public:
    ByteInst() : m_byte(0) {}

    String toString() const override;

    uint8_t m_byte;
};

// The loads and stores that name their local; after a wide prefix the
// number has 16 bits, and m_byte keeps its low byte.
class Local : public ByteInst {
    LARK_DECLARE_CLASS(Local)
public:
    Local() : m_local(0), m_bWide(false) {}

    String toString() const override;

    void setLocal(uint16_t local) {
        m_local = local;
        m_byte = static_cast<uint8_t>(local);
    }
    uint16_t getLocal() const { return m_local; }

    uint16_t m_local;
    bool m_bWide;  // decoded after a wide prefix
};

// iinc: the increment is one byte, or two after a wide prefix; the listing
// shows it unsigned in its width, getIncrement gives the value the JVM adds.
class Inc : public Local {
    LARK_DECLARE_CLASS(Inc)
public:
    Inc() : m_increment(0) {}

    String toString() const override;

    int32_t getIncrement() const {
        return m_bWide ? static_cast<int16_t>(m_increment) : static_cast<int8_t>(m_increment);
    }

    uint16_t m_increment;
};

// sipush (and ret after a wide prefix).
class ShortInst : public Instruction {
    LARK_DECLARE_CLASS(ShortInst)
public:
    ShortInst() : m_short(0) {}

    String toString() const override;

    uint16_t m_short;
};

// An instruction whose operand is a constant-pool index.
class ObjectInst : public ShortInst {
    LARK_DECLARE_CLASS(ObjectInst)
public:
    ObjectInst() : m_poolEntry(nullptr) {}

    String toString() const override;

    Object* m_poolEntry;  // the parser's entry for the index, or null; not owned

protected:
    // " entry" when there is one, then the marker and the index.
    String poolText(const char* marker) const;
};

// ldc, ldc_w, ldc2_w.
class Constant : public ObjectInst {
    LARK_DECLARE_CLASS(Constant)
public:
    Constant() {}

    String toString() const override;
};

// A branch: the offset is relative to the pc. The short forms keep their
// 16 bits in m_short as well; goto_w and jsr_w have 32-bit offsets.
class Branch : public ShortInst {
    LARK_DECLARE_CLASS(Branch)
public:
    Branch() : m_offset(0) {}

    String toString() const override;

    void setOffset(int32_t offset) {
        m_offset = offset;
        m_short = static_cast<uint16_t>(offset);
    }
    int32_t getOffset() const { return m_offset; }
    // pc + offset, wrapping as the 32-bit sum does.
    int32_t getTarget() const { return static_cast<int32_t>(m_pc + static_cast<uint32_t>(m_offset)); }

    int32_t m_offset;
};

// The match-offset pairs are copied out of the code bytes, so that the
// instruction stays whole after the class file's bytes are let go.
class LookupSwitch : public Instruction {
    LARK_DECLARE_CLASS(LookupSwitch)
public:
    LookupSwitch() : m_default(0), m_pairCount(0) {}

    String toString() const override;

    int32_t getMatch(int index) const { return m_pairs[2 * index]; }
    int32_t getOffset(int index) const { return m_pairs[2 * index + 1]; }

    int32_t m_default;
    int32_t m_pairCount;
    std::vector<int32_t> m_pairs;  // match, offset, match, offset ...
};

// The jump offsets are copied out of the code bytes like a lookupswitch's
// pairs: offset i goes with the key m_low + i.
class TableSwitch : public Instruction {
    LARK_DECLARE_CLASS(TableSwitch)
public:
    TableSwitch() : m_default(0), m_low(0), m_high(0) {}

    String toString() const override;

    int32_t m_default;
    int32_t m_low;
    int32_t m_high;
    std::vector<int32_t> m_offsets;
};

// multianewarray: the array class by its pool index, and how many of its
// dimensions the stack gives.
class MultiArrayInst : public ObjectInst {
    LARK_DECLARE_CLASS(MultiArrayInst)
public:
    MultiArrayInst() : m_dimensions(0) {}

    uint8_t m_dimensions;
};
