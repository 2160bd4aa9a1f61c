/*
 * Turns the byte array of a Java method into a list of Instruction objects and collects the code
 * positions that jumps lead to. decodeAll drives the work: decodeOne reads an opcode and looks up
 * its InstructionType, decodeOperands picks the decoder for the operands, and addTargets then
 * records where the finished instruction may jump. The decoders share one reader, so each must
 * consume exactly its own operands for the next opcode to be found. A null instruction means the
 * bytes could not be decoded and ends the run.
 */
#include "java/BytecodeDecoder.h"

#include <algorithm>

#include "util/Vector.h"

namespace {

constexpr uint8_t kOpcodeInvokeDynamic = 186;
constexpr uint8_t kOpcodeWide = 196;
constexpr uint8_t kOpcodeRet = 169;
constexpr uint8_t kOpcodeJsrWide = 201;
// The operand bytes of opcode 186, which the table leaves without any.
constexpr size_t kInvokeDynamicOperandSize = 4;
constexpr size_t kSwitchWordSize = 4;
constexpr size_t kPairSize = 8;

template <class T>
SmartObject<Instruction> made(T* instruction) {
    return SmartObject<Instruction>::adopt(instruction);
}

}  // namespace

BytecodeDecoder::BytecodeDecoder(VectorObject* pool)
    : m_code(nullptr), m_length(0), m_pos(0), m_pool(pool), m_bWidePending(false) {
    // The decoder keeps its own reference until the destructor. A null pool is accepted; poolEntry
    // then returns null for every index.
    if (m_pool) m_pool->AddRef();
}

BytecodeDecoder::~BytecodeDecoder() {
    if (m_pool) m_pool->Release();
}

// Returns the instructions decoded up to the end or the first failure, so the list may cover only
// part of the code. A null array or a length of zero or less gives an empty list.
SmartObject<VectorObject> BytecodeDecoder::decodeAll(const uint8_t* code, int32_t length) {
    m_code = code;
    m_length = code && length > 0 ? length : 0;
    m_reader = ByteReader(m_code, static_cast<size_t>(m_length), ByteReader::bigEndian);
    m_pos = 0;
    m_bWidePending = false;
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    while (m_pos < m_length) {
        SmartObject<Instruction> instruction = decodeOne();
        if (!instruction) break;
        // Needs the pc and type that decodeOne has just set, since switch offsets are relative to
        // the pc.
        addTargets(instruction.get());
        list->add(instruction.get());
    }
    return list;
}

SmartObject<Instruction> BytecodeDecoder::decodeOne() {
    const size_t pc = m_reader.offset();
    uint8_t opcode = 0;
    if (!m_reader.readU8(&opcode)) return SmartObject<Instruction>();
    InstructionType* type = InstructionType::get(opcode);
    SmartObject<Instruction> instruction;
    if (type) instruction = decodeOperands(type, opcode);
    // The position follows the reader even when decoding failed, and operand bytes are already
    // counted in it.
    m_pos = static_cast<int32_t>(m_reader.offset());
    if (!instruction) return instruction;
    instruction->m_pc = static_cast<uint32_t>(pc);
    instruction->setType(type);
    return instruction;
}

// The rules are tried in this order; no branch entry has the pool or local
// flag.
SmartObject<Instruction> BytecodeDecoder::decodeOperands(InstructionType* type, uint8_t opcode) {
    // Must come first: after a wide prefix the operands are longer than m_size says, so the usual
    // size check and decoders do not apply.
    if (m_bWidePending) return decodeWidened(type);
    if (opcode == kOpcodeWide) {
        // The prefix becomes an instruction of its own in the list, and the flag carries over to
        // the next decodeOne call. The widened instruction therefore has a pc one above that of
        // its prefix.
        m_bWidePending = true;
        return made(new Instruction);
    }
    if (opcode == kOpcodeInvokeDynamic) {
        if (!m_reader.skip(kInvokeDynamicOperandSize)) return SmartObject<Instruction>();
        return made(new Instruction);
    }
    // Both switches vary in length, so they are picked out here among the entries of size 0; the
    // rest have no operands to read.
    if (type->m_size == 0) {
        if (LookupSwitchType::s_class.isKindOf(type)) return decodeLookupSwitch();
        if (TableSwitchType::s_class.isKindOf(type)) return decodeTableSwitch();
        return made(new Instruction);
    }
    // This check covers the whole operand, which is why the decoders below ignore the results of
    // their reads.
    if (!m_reader.has(type->m_size)) return SmartObject<Instruction>();
    // Tested ahead of the pool flag because decodePoolOperand would skip the dimensions byte
    // instead of storing it.
    if (NewObjectArrayType::s_class.isKindOf(type)) return decodeMultiArray();
    if (type->m_usesConstantPool) return decodePoolOperand(type);
    if (type->m_usesLocal) return decodeLocalOperand(type);
    if (BranchType::s_class.isKindOf(type)) return decodeBranch(type);
    return decodeBySize(type);
}

// Padding is counted from the start of the code array.
bool BytecodeDecoder::skipPadding() {
    // The opcode is already consumed here. For a switch at pc 5 the offset is 6, the misalignment
    // 2, and two bytes are skipped to reach 8.
    const size_t misalignment = m_reader.offset() % kSwitchWordSize;
    return misalignment == 0 || m_reader.skip(kSwitchWordSize - misalignment);
}

bool BytecodeDecoder::readS32(int32_t* out) {
    uint32_t word = 0;
    if (!m_reader.readU32(&word)) return false;
    *out = static_cast<int32_t>(word);
    return true;
}

SmartObject<Instruction> BytecodeDecoder::decodeLookupSwitch() {
    int32_t defaultOffset = 0, pairCount = 0;
    if (!skipPadding() || !readS32(&defaultOffset) || !readS32(&pairCount) || pairCount < 0)
        return SmartObject<Instruction>();
    const uint8_t* pairs = nullptr;
    const size_t pairBytes = static_cast<size_t>(pairCount) * kPairSize;
    if (!m_reader.readView(pairBytes, &pairs)) return SmartObject<Instruction>();
    LookupSwitch* instruction = new LookupSwitch;
    instruction->m_default = defaultOffset;
    instruction->m_pairCount = pairCount;
    // Match values and offsets lie alternately in one flat array, so 3 pairs take 24 bytes and
    // become 6 integers.
    instruction->m_pairs.resize(static_cast<size_t>(pairCount) * 2);
    for (size_t i = 0; i < instruction->m_pairs.size(); ++i)
        instruction->m_pairs[i] = static_cast<int32_t>(ByteReader::decode(pairs + i * 4, 4, ByteReader::bigEndian));
    return made(instruction);
}

SmartObject<Instruction> BytecodeDecoder::decodeTableSwitch() {
    int32_t defaultOffset = 0, low = 0, high = 0;
    if (!skipPadding() || !readS32(&defaultOffset) || !readS32(&low) || !readS32(&high) || high < low)
        return SmartObject<Instruction>();
    // Widened to 64 bits because the range from -2147483648 to 2147483647 holds 4294967296 values,
    // which 32 bits cannot count.
    const uint64_t jumpCount = static_cast<uint64_t>(static_cast<int64_t>(high) - low + 1);
    // Checked before the vector is allocated, so the count is bounded by the bytes left: with 10
    // remaining, at most 2 offsets pass.
    if (jumpCount > m_reader.remaining() / kSwitchWordSize) return SmartObject<Instruction>();
    std::vector<int32_t> offsets(static_cast<size_t>(jumpCount));
    for (int32_t& offset : offsets)
        if (!readS32(&offset)) return SmartObject<Instruction>();
    TableSwitch* instruction = new TableSwitch;
    instruction->m_default = defaultOffset;
    instruction->m_low = low;
    instruction->m_high = high;
    instruction->m_offsets = std::move(offsets);
    return made(instruction);
}

Object* BytecodeDecoder::poolEntry(uint16_t index) const {
    // Pool indexes start at 1 while the vector starts at 0, so index 1 reads slot 0 and index 0
    // has no entry.
    if (!m_pool || index < 1 || index > m_pool->size()) return nullptr;
    return static_cast<Object*>(m_pool->get(index - 1));
}

SmartObject<Instruction> BytecodeDecoder::decodePoolOperand(InstructionType* type) {
    uint16_t index = 0;
    // ldc has a one-byte index, the other pool instructions a two-byte one.
    if (type->m_size >= 2) {
        m_reader.readU16(&index);
    } else {
        uint8_t narrow = 0;
        m_reader.readU8(&narrow);
        index = narrow;
    }
    // invokeinterface: the count and the zero byte after the index.
    m_reader.skip(type->m_size >= 2 ? type->m_size - 2u : 0u);
    ObjectInst* instruction = PushConstantType::s_class.isKindOf(type) ? new Constant : new ObjectInst;
    instruction->m_short = index;
    instruction->m_poolEntry = poolEntry(index);
    return made(instruction);
}

// multianewarray: u2 class index, u1 dimensions.
SmartObject<Instruction> BytecodeDecoder::decodeMultiArray() {
    MultiArrayInst* instruction = new MultiArrayInst;
    m_reader.readU16(&instruction->m_short);
    m_reader.readU8(&instruction->m_dimensions);
    instruction->m_poolEntry = poolEntry(instruction->m_short);
    return made(instruction);
}

SmartObject<Instruction> BytecodeDecoder::decodeLocalOperand(InstructionType* type) {
    uint8_t local = 0;
    m_reader.readU8(&local);
    if (IncType::s_class.isKindOf(type)) {
        uint8_t increment = 0;
        m_reader.readU8(&increment);
        Inc* instruction = new Inc;
        instruction->setLocal(local);
        instruction->m_increment = increment;
        return made(instruction);
    }
    Local* instruction = new Local;
    instruction->setLocal(local);
    return made(instruction);
}

// The instruction after a wide prefix: a load, a store or ret with a 16-bit
// local, or iinc with a 16-bit local and increment. Nothing else may follow.
SmartObject<Instruction> BytecodeDecoder::decodeWidened(InstructionType* type) {
    // Cleared before any check, so the prefix affects one instruction only, even if that one is
    // refused.
    m_bWidePending = false;
    const bool isInc = IncType::s_class.isKindOf(type);
    const bool isRet = type->m_opcode == kOpcodeRet;
    if (!type->m_usesLocal && !isRet) return SmartObject<Instruction>();
    uint16_t local = 0, increment = 0;
    if (!m_reader.has(isInc ? 4 : 2)) return SmartObject<Instruction>();
    m_reader.readU16(&local);
    if (isRet) {
        ShortInst* instruction = new ShortInst;
        instruction->m_short = local;
        return made(instruction);
    }
    // Inc is handled through its Local base, so both forms share the setLocal call below. The
    // local index precedes the increment in the code.
    Local* instruction = isInc ? new Inc : new Local;
    if (isInc) {
        m_reader.readU16(&increment);
        static_cast<Inc*>(instruction)->m_increment = increment;
    }
    instruction->setLocal(local);
    instruction->m_bWide = true;
    return made(instruction);
}

SmartObject<Instruction> BytecodeDecoder::decodeBranch(InstructionType* type) {
    Branch* instruction = new Branch;
    if (WideBranchType::s_class.isKindOf(type)) {
        int32_t offset = 0;
        readS32(&offset);
        instruction->setOffset(offset);
    } else {
        uint16_t offset = 0;
        m_reader.readU16(&offset);
        // The cast restores the sign of a backward jump: 0xFFFD becomes -3 rather than 65533.
        instruction->setOffset(static_cast<int16_t>(offset));
    }
    return made(instruction);
}

// Handles what no earlier rule claimed. Values are stored as raw unsigned bits, so the operand of
// bipush -1 is kept as 255; sizes other than 1 and 2 are skipped without being stored.
SmartObject<Instruction> BytecodeDecoder::decodeBySize(InstructionType* type) {
    if (type->m_size == 1) {
        ByteInst* instruction = new ByteInst;
        m_reader.readU8(&instruction->m_byte);
        return made(instruction);
    }
    if (type->m_size == 2) {
        ShortInst* instruction = new ShortInst;
        m_reader.readU16(&instruction->m_short);
        return made(instruction);
    }
    m_reader.skip(type->m_size);
    return made(new Instruction);
}

void BytecodeDecoder::addTarget(int32_t target) {
    // m_targets stays sorted and free of duplicates: adding 12 to {4, 20} gives {4, 12, 20}, and
    // adding it again changes nothing.
    auto at = std::lower_bound(m_targets.begin(), m_targets.end(), target);
    if (at == m_targets.end() || *at != target) m_targets.insert(at, target);
}

// Conditional branches, goto and goto_w name a label, as do the offsets and
// the default of both switches; jsr and jsr_w add none.
void BytecodeDecoder::addTargets(Instruction* instruction) {
    if (!instruction || !instruction->m_type) return;
    InstructionType* type = instruction->m_type;
    const bool isJump = GotoType::s_class.isKindOf(type) || IfType::s_class.isKindOf(type) ||
                        (WideBranchType::s_class.isKindOf(type) && type->m_opcode != kOpcodeJsrWide);
    if (isJump && Branch::s_class.isKindOf(instruction)) {
        addTarget(static_cast<Branch*>(instruction)->getTarget());
    } else if (LookupSwitch::s_class.isKindOf(instruction)) {
        LookupSwitch* lookup = static_cast<LookupSwitch*>(instruction);
        // Unsigned addition wraps, so negative offsets work without signed overflow: pc 40 plus
        // 0xFFFFFFF6 (-10) gives 30.
        const uint32_t pc = lookup->m_pc;
        for (int i = 0; i < lookup->m_pairCount; ++i)
            addTarget(static_cast<int32_t>(pc + static_cast<uint32_t>(lookup->getOffset(i))));
        if (lookup->m_default != 0) addTarget(static_cast<int32_t>(pc + static_cast<uint32_t>(lookup->m_default)));
    } else if (TableSwitch::s_class.isKindOf(instruction)) {
        TableSwitch* table = static_cast<TableSwitch*>(instruction);
        const uint32_t pc = table->m_pc;
        for (int32_t offset : table->m_offsets) addTarget(static_cast<int32_t>(pc + static_cast<uint32_t>(offset)));
        // A default offset of 0 adds no target.
        if (table->m_default != 0) addTarget(static_cast<int32_t>(pc + static_cast<uint32_t>(table->m_default)));
    }
}
