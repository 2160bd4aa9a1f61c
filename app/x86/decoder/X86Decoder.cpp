#include "x86/decoder/X86Decoder.h"

#include <initializer_list>
#include <iterator>

#include "io/ByteReader.h"
#include "x86/decoder/Instruction.h"

namespace {

constexpr uint8_t kOperandSizePrefix = 0x66;
constexpr uint8_t kAddressSizePrefix = 0x67;
constexpr uint8_t kTwoByteEscape = 0x0F;
constexpr uint8_t kRepNePrefix = 0xF2;
constexpr uint8_t kRepPrefix = 0xF3;

// The segment override of a prefix byte (1 ES ... 6 GS), or 0.
int segmentOverride(uint8_t b) {
    switch (b) {
    case 0x26: return 1;
    case 0x2E: return 2;
    case 0x36: return 3;
    case 0x3E: return 4;
    case 0x64: return 5;
    case 0x65: return 6;
    default: return 0;
    }
}

int modOf(uint8_t modrm) { return modrm >> 6; }
int regOf(uint8_t modrm) { return (modrm >> 3) & 7; }
int rmOf(uint8_t modrm) { return modrm & 7; }

// Register names by id; ids without a name stay empty.
struct RegisterNames {
    String names[x86RegisterCount];
    RegisterNames() {
        static const char* const s_texts[x86RegisterCount] = {
            "AL", "CL", "DL", "BL", "AH", "CH", "DH", "BH",
            "AX", "CX", "DX", "BX", "SP", "BP", "SI", "DI",
            "EAX", "ECX", "EDX", "EBX", "ESP", "EBP", "ESI", "EDI",
            "ES", "CS", "SS", "DS", "FS", "GS", nullptr, nullptr,
            "ST0", "ST1", "ST2", "ST3", "ST4", "ST5", "ST6", "ST7",
            nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "TR6", "TR7",
            "DR0", "DR1", "DR2", "DR3", nullptr, nullptr, "DR6", "DR7",
            "CR0", "CR1", "CR2", "CR3", nullptr, nullptr, nullptr, nullptr,
            "MM0", "MM1", "MM2", "MM3", "MM4", "MM5", "MM6", "MM7",
            "XMM0", "XMM1", "XMM2", "XMM3", "XMM4", "XMM5", "XMM6", "XMM7",
        };
        for (int i = 0; i < x86RegisterCount; ++i)
            if (s_texts[i]) names[i] = String(s_texts[i]);
    }
};

// Made on first use, so that callers in other start-up code find them.
const RegisterNames& registerNames() {
    static const RegisterNames s_names;
    return s_names;
}

bool isCategory(const ClassHelper* cls, std::initializer_list<const ClassHelper*> categories) {
    for (const ClassHelper* category : categories)
        if (cls == category) return true;
    return false;
}

// Rows whose r/m operand is memory only ('R', 'S') do not match register
// forms, which encode other instructions (FCMOVcc in DA and DB) or none (LEA
// with a register). PUSH and POP keep theirs: FF F0 and 8F C0 are real.
bool isMemoryOnly(const X86OpcodeEntry* row) {
    if (row->isInteger() && (row->m_nMnemonic == mnPUSH || row->m_nMnemonic == mnPOP)) return false;
    for (uint8_t kind : row->m_operands)
        if (kind == 'R' || kind == 'S') return true;
    return false;
}

bool isSystemMove(const X86OpcodeEntry* row) {
    if (row->m_nMap != x86MapTwoByte) return false;
    for (uint8_t kind : row->m_operands)
        if (kind == 'G' || kind == 'H' || kind == 'I') return true;
    return false;
}

}  // namespace

void X86Decoder::reset() {
    X86OpcodeTable::buildIndex();
    m_pRow = nullptr;
    m_nOpcode = 0;
    m_nModRM = 0;
    m_nSIB = 0;
    m_nPrefix = defaultSize32 | operandSize32 | addressSize32;
    m_nDisplacement = 0;
    m_nImmediate = 0;
    m_nImmediate2 = 0;
    m_nSelector = 0;
}

// Reads the prefixes and the first other byte: 0 when an opcode follows,
// else the length of what was read. A repeated prefix ends the instruction
// at once with length 1, the prefix being its opcode.
int X86Decoder::readPrefixes(ByteReader& in, uint8_t* opcode, bool* seen66, bool* seen67) {
    uint8_t b;
    while (in.readU8(&b)) {
        m_nOpcode = b;
        int segment = segmentOverride(b);
        if (b == kOperandSizePrefix) {
            if (*seen66) return 1;
            *seen66 = true;
        } else if (b == kAddressSizePrefix) {
            if (*seen67) return 1;
            *seen67 = true;
        } else if (segment) {
            if (m_nPrefix & segmentMask) return 1;
            m_nPrefix |= segment;
        } else {
            *opcode = b;
            return 0;
        }
    }
    return static_cast<int>(in.offset());
}

// The slot of the opcode, flipping the sizes the prefixes ask for. A 66
// prefix before a one-byte opcode without a slot looks the opcode up in the
// operand-size map instead, and then flips nothing. A 66 before a two-byte
// opcode of the 66 0F map is part of that opcode and flips nothing either.
const void* X86Decoder::findSlot(ByteReader& in, uint8_t opcode, bool seen66, bool seen67) {
    uint8_t map = x86MapOneByte;
    if (opcode == kTwoByteEscape) {
        if (!in.readU8(&opcode)) return nullptr;
        m_nOpcode = opcode;
        map = x86MapTwoByte;
        const void* sse2 = seen66 ? X86OpcodeTable::lookup(x86MapExtension66, opcode) : nullptr;
        if (sse2) {
            if (seen67) m_nPrefix &= ~addressSize32;
            return sse2;
        }
    } else if (opcode >= 0xD8 && opcode <= 0xDF) {
        map = x86MapX87;
    }
    const void* slot = X86OpcodeTable::lookup(map, opcode);
    if (!slot && seen66 && map == x86MapOneByte) return X86OpcodeTable::lookup(x86MapOperandSize, opcode);
    if (slot && seen66) m_nPrefix &= ~operandSize32;
    if (seen67) m_nPrefix &= ~addressSize32;
    return slot;
}

bool X86Decoder::readModRM(ByteReader& in) {
    if (!m_pRow->hasModRM()) return true;
    if (!in.readU8(&m_nModRM)) return false;
    // Moves to and from control, debug and test registers ignore the mod
    // bits: the other operand is always the register of the r/m field.
    if (isSystemMove(m_pRow)) m_nModRM |= 0xC0;
    if (modOf(m_nModRM) != 3 && rmOf(m_nModRM) == 4) return in.readU8(&m_nSIB);
    return true;
}

bool X86Decoder::readDisplacement(ByteReader& in) {
    int size = getDisplacementSize();
    if (size == 1) {
        uint8_t b;
        if (!in.readU8(&b)) return false;
        m_nDisplacement = static_cast<int8_t>(b);
    } else if (size == 4) {
        uint32_t v;
        if (!in.readU32LE(&v)) return false;
        m_nDisplacement = static_cast<int32_t>(v);
    }
    return true;
}

// One immediate of 1, 2 or 4 bytes; a far pointer's offset and selector;
// ENTER's 16-bit size and 8-bit level.
bool X86Decoder::readImmediates(ByteReader& in) {
    int total = getImmediateSize();
    uint8_t b;
    uint16_t w;
    uint32_t d;
    switch (total) {
    case 0: return true;
    case 1: if (!in.readU8(&b)) return false; m_nImmediate = b; return true;
    case 2: if (!in.readU16LE(&w)) return false; m_nImmediate = w; return true;
    case 4:
        if (!in.readU32LE(&d)) return false;
        m_nImmediate = d;
        // A far pointer with 16-bit operand size: 16-bit offset, selector.
        if (m_pRow->m_operands[0] == '?') {
            m_nImmediate = d & 0xFFFF;
            m_nSelector = static_cast<uint16_t>(d >> 16);
        }
        return true;
    case 3:
        if (!in.readU16LE(&w) || !in.readU8(&b)) return false;
        m_nImmediate = w;
        m_nImmediate2 = b;
        return true;
    case 6:
        if (!in.readU32LE(&d) || !in.readU16LE(&w)) return false;
        m_nImmediate = d;
        m_nSelector = w;
        return true;
    default: return in.skip(total);
    }
}

// F2 or F3, 0F and an opcode of the F2 0F or F3 0F map, or F3 and an
// opcode of the F3 one-byte map (PAUSE): one instruction whose prefix is
// part of its opcode. Anything else leaves F2 and F3 to be the instructions
// of their own that they are, and reads nothing.
const void* X86Decoder::findMandatoryPrefixSlot(ByteReader& in, uint8_t opcode, bool seen66, bool seen67) {
    if (opcode != kRepNePrefix && opcode != kRepPrefix) return nullptr;
    uint8_t escape = 0, second = 0;
    if (!in.peekU8(in.offset(), &escape)) return nullptr;
    const void* slot = opcode == kRepPrefix ? X86OpcodeTable::lookup(x86MapExtensionF3Plain, escape) : nullptr;
    if (slot) {
        in.skip(1);
    } else {
        if (escape != kTwoByteEscape || !in.peekU8(in.offset() + 1, &second)) return nullptr;
        slot = X86OpcodeTable::lookup(opcode == kRepPrefix ? x86MapExtensionF3 : x86MapExtensionF2, second);
        if (!slot) return nullptr;
        in.skip(2);
        escape = second;
    }
    // A 66 before them still sets the operand size (POPCNT of a word).
    m_nOpcode = escape;
    if (seen66) m_nPrefix &= ~operandSize32;
    if (seen67) m_nPrefix &= ~addressSize32;
    return slot;
}

int X86Decoder::decode(const uint8_t* bytes, size_t length) {
    ByteReader in(bytes, length);
    if (in.atEnd()) return 0;
    uint8_t opcode = 0;
    bool seen66 = false, seen67 = false;
    if (int cut = readPrefixes(in, &opcode, &seen66, &seen67)) return cut;
    const void* slot = findMandatoryPrefixSlot(in, opcode, seen66, seen67);
    if (!slot) slot = findSlot(in, opcode, seen66, seen67);
    if (!slot) return static_cast<int>(in.offset());
    const X86OpcodeEntry* row = static_cast<const X86OpcodeEntry*>(slot);
    uint8_t modrm = 0;
    bool hasModRM = X86OpcodeTable::isGroupNode(slot) || row->hasModRM();
    if (hasModRM && !in.peekU8(in.offset(), &modrm)) return static_cast<int>(in.offset());
    if (X86OpcodeTable::isGroupNode(slot)) row = static_cast<const X86GroupNode*>(slot)->find(modrm);
    if (!row || (modOf(modrm) == 3 && isMemoryOnly(row))) return static_cast<int>(in.offset());
    m_pRow = row;
    size_t header = in.offset();
    if (!readModRM(in) || !readDisplacement(in) || !readImmediates(in)) {
        // Cut off by the end of the bytes: nothing the table knows.
        m_pRow = nullptr;
        return static_cast<int>(header);
    }
    return static_cast<int>(in.offset());
}

int X86Decoder::getHeaderLength() const {
    int length = 1 + hasOperandSizePrefix() + hasAddressSizePrefix() + ((m_nPrefix & segmentMask) ? 1 : 0);
    if (!m_pRow) return length;
    length += m_pRow->getEscapeLength();
    if (m_pRow->hasModRM()) ++length;
    if (hasSIB()) ++length;
    return length;
}

int X86Decoder::getLength() const { return getHeaderLength() + getDisplacementSize() + getImmediateSize(); }

int X86Decoder::getDisplacementSize() const {
    if (!m_pRow) return 0;
    if (hasMemoryOperand()) {
        int mod = modOf(m_nModRM), rm = rmOf(m_nModRM);
        if (mod == 1) return 1;
        if (mod == 2) return 4;
        if (rm == 5) return 4;
        if (rm == 4 && (m_nSIB & 7) == 5) return 4;
        return 0;
    }
    if (m_pRow->hasModRM()) return 0;
    return (m_pRow->m_operands[0] == 'T' || m_pRow->m_operands[1] == 'T') ? 4 : 0;
}

int X86Decoder::getOperandImmediateSize(uint8_t kind) const {
    const X86OperandKind* k = X86OperandKind::find(kind);
    if (!k || !k->immediate) return 0;
    switch (k->size) {
    case 1: return isByteForm() ? 1 : (isOperandSize32() ? 4 : 2);
    case 2: return isOperandSize32() ? 4 : 2;
    case 3: return isOperandSize32() ? 6 : 4;
    default: return k->size / 8;
    }
}

int X86Decoder::getImmediateSize() const {
    if (!m_pRow) return 0;
    int size = 0;
    for (uint8_t kind : m_pRow->m_operands) size += getOperandImmediateSize(kind);
    return size;
}

int X86Decoder::getOperandCount() const {
    if (!m_pRow) return 0;
    int count = 0;
    while (count < 3 && m_pRow->m_operands[count]) ++count;
    return count;
}

uint8_t X86Decoder::getOperandKind(int n) const {
    if (!m_pRow || n < 1 || n > 3) return 0;
    return m_pRow->m_operands[n - 1];
}

int X86Decoder::registerFor(int size, int number) const {
    switch (size) {
    case 1: return isByteForm() ? number : number + (isOperandSize32() ? 16 : 8);
    case 2: return number + (isOperandSize32() ? 16 : 8);
    case 8: return number;
    case 16: return number + 8;
    case 32: return number + 16;
    default: return x86None;
    }
}

int X86Decoder::getRegister(int n) const {
    uint8_t kind = getOperandKind(n);
    if (!kind) return x86None;
    const X86OperandKind* k = X86OperandKind::find(kind);
    uint8_t flags = m_pRow->m_nFlags;
    if ((n == 1 && (flags & x86RegInOpcode1)) || (n == 2 && (flags & x86RegInOpcode2)))
        return (k && (k->reg || k->rm)) ? registerFor(k->size, m_nOpcode & 7) : x86None;
    // MMX rows: the register of the reg field, and of the r/m field in
    // register forms. XMM operands the same way.
    bool mmx = m_pRow->m_operands[0] == 'X';
    if (kind == 'X') return x86MM0 + regOf(m_nModRM);
    if (kind == 'Y') return x86XMM0 + regOf(m_nModRM);
    if (kind == 'Z') return modOf(m_nModRM) == 3 ? x86XMM0 + rmOf(m_nModRM) : x86None;
    if (kind == 'B' && isSystemMove(m_pRow)) return x86EAX + rmOf(m_nModRM);
    if (k && k->reg) {
        if (!k->special) return registerFor(k->size, regOf(m_nModRM));
        switch (kind) {
        case 'F': return x86ES + regOf(m_nModRM);
        case 'G': return x86ControlRegisters + regOf(m_nModRM);
        case 'H': return x86DebugRegisters + regOf(m_nModRM);
        default: return x86TestRegisters + regOf(m_nModRM);
        }
    }
    if (k && k->rm) {
        if (!m_pRow->hasModRM() || modOf(m_nModRM) != 3) return x86None;
        // Register forms of x87 rows name ST(i).
        if (kind == 'W' || m_pRow->isX87()) return x86ST0 + rmOf(m_nModRM);
        if (mmx) return x86MM0 + rmOf(m_nModRM);
        return registerFor(k->size, rmOf(m_nModRM));
    }
    if (kind == 'E') return registerFor(1, 0);
    if (kind >= kX86FixedRegister) return X86OpcodeTable::getFixedRegister(kind);
    return x86None;
}

bool X86Decoder::isMemoryOperand(int n) const {
    uint8_t kind = getOperandKind(n);
    if (kind == 'T') return true;
    const X86OperandKind* k = X86OperandKind::find(kind);
    return k && k->rm && hasMemoryOperand();
}

bool X86Decoder::isImmediateOperand(int n) const {
    const X86OperandKind* k = X86OperandKind::find(getOperandKind(n));
    return k && k->immediate;
}

uint32_t X86Decoder::getImmediate(int n) const {
    uint8_t kind = getOperandKind(n);
    // The second immediate operand of a row (ENTER's level) has its own value.
    bool second = false;
    for (int i = 1; i < n; ++i)
        if (isImmediateOperand(i)) second = true;
    uint32_t value = second ? m_nImmediate2 : m_nImmediate;
    if (kind == '=' || kind == 'K') return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(value)));
    return value;
}

int X86Decoder::getBaseRegister(int n) const {
    if (!isMemoryOperand(n) || getOperandKind(n) == 'T') return x86None;
    int mod = modOf(m_nModRM), rm = rmOf(m_nModRM);
    int base;
    if (rm == 4) {
        base = m_nSIB & 7;
        if (base == 5 && mod == 0) return x86None;
    } else {
        if (rm == 5 && mod == 0) return x86None;
        base = rm;
    }
    return base + (isAddressSize32() ? 16 : 8);
}

int X86Decoder::getSIBBaseRegister() const {
    int base = m_nSIB & 7;
    if (base == 5 && modOf(m_nModRM) == 0) return x86None;
    return x86EAX + base;
}

int X86Decoder::getIndexRegister() const {
    int index = (m_nSIB >> 3) & 7;
    return index == 4 ? x86None : x86EAX + index;
}

int X86Decoder::getScale() const {
    if (((m_nSIB >> 3) & 7) == 4) return 0;
    return 1 << (m_nSIB >> 6);
}

bool X86Decoder::hasMemoryOperand() const { return m_pRow && m_pRow->hasModRM() && modOf(m_nModRM) != 3; }
bool X86Decoder::hasSIB() const { return hasMemoryOperand() && rmOf(m_nModRM) == 4; }
bool X86Decoder::hasSIBNoBase() const { return hasSIB() && (m_nSIB & 7) == 5; }

bool X86Decoder::isDirectAddress() const {
    return m_pRow && m_pRow->hasModRM() && modOf(m_nModRM) == 0 && rmOf(m_nModRM) == 5;
}

bool X86Decoder::hasAbsoluteAddress() const {
    return isDirectAddress() || getOperandKind(1) == 'T' || getOperandKind(2) == 'T';
}

int X86Decoder::getSegmentRegister() const {
    int segment = m_nPrefix & segmentMask;
    if (segment) return 23 + segment;
    int mod = modOf(m_nModRM), rm = rmOf(m_nModRM), base = m_nSIB & 7;
    if ((rm == 5 && mod != 0) || (rm == 4 && base == 4) || (rm == 4 && base == 5 && mod != 0)) return x86SS;
    return x86DS;
}

bool X86Decoder::isByteForm() const { return m_pRow && (m_pRow->m_nFlags & x86Pair) && !(m_nOpcode & 1); }

int X86Decoder::getCondition() const {
    if (m_pRow && m_pRow->isInteger() && (m_pRow->m_nMnemonic == mnJCXZ || m_pRow->m_nMnemonic == mnJECXZ)) return 16;
    return m_nOpcode & 0x0F;
}

// Encodings that compilers do not emit and padding does: a zero
// displacement spelled out, or "op [reg],reg" over the same register
// number as in 00 00.
bool X86Decoder::isUnusualEncoding() const {
    if (!hasMemoryOperand()) return false;
    int mod = modOf(m_nModRM), rm = rmOf(m_nModRM);
    int base = rm == 4 ? (m_nSIB & 7) : rm;
    if ((mod == 1 || mod == 2) && m_nDisplacement == 0 && base != 4 && base != 5) return true;
    if (mod != 0 || !(m_pRow->m_nFlags & x86RmFirst) || regOf(m_nModRM) != rm || rm == 4 || rm == 5) return false;
    using namespace x86;
    return isCategory(m_pRow->m_pClass, {&Arithmetic::s_class, &MulDiv::s_class, &Logical::s_class, &Shift::s_class});
}

const String& X86Decoder::getRegisterName(int id) {
    static const String s_noName;
    if (id < 0 || id >= x86RegisterCount) return s_noName;
    return registerNames().names[id];
}
