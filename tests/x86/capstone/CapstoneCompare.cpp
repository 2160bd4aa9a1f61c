/*
 * Steps two decoders over the same bytes and compares what they say wherever both start an
 * instruction. sweep keeps one cursor per decoder and moves the one that is behind; when they
 * meet, ourLength leaves the merged instruction in the X86Decoder, and compareOne checks length,
 * mnemonic and then operands. Both operand lists are brought to one form, lower-case register
 * names and 32-bit values, before they are matched. The capstone side is read from m_insn, which
 * each cs_disasm_iter call overwrites, so a comparison has to finish before sweep decodes again.
 */
#include "CapstoneCompare.h"

#include <cstring>

namespace {

// Our mnemonic and capstone's for the same instruction, where they differ
// in more than case.
const std::map<std::string, std::string>& synonyms() {
    // Must stay a single shared map: compareOne tests an iterator from one call of synonyms()
    // against end() from another, which is valid only within the same container.
    static const std::map<std::string, std::string> s_map = {
        {"JZ", "je"},         {"JNZ", "jne"},       {"JNAE", "jb"},        {"JNC", "jae"},     {"JNA", "jbe"},
        {"JNBE", "ja"},       {"JPE", "jp"},        {"JPO", "jnp"},        {"JNGE", "jl"},     {"JNL", "jge"},
        {"JNG", "jle"},       {"JNLE", "jg"},       {"SETZ", "sete"},      {"SETNZ", "setne"}, {"SETNAE", "setb"},
        {"SETNC", "setae"},   {"SETNA", "setbe"},   {"SETNBE", "seta"},    {"SETPE", "setp"},  {"SETPO", "setnp"},
        {"SETNGE", "setl"},   {"SETNL", "setge"},   {"SETNG", "setle"},    {"SETNLE", "setg"}, {"SAL", "shl"},
        {"RETN", "ret"},      {"LOOPZ", "loope"},   {"LOOPNZ", "loopne"},  {"PUSHAD", "pushal"},
        {"POPAD", "popal"},   {"FSUBPR", "fsubrp"}, {"FSTSW", "fnstsw"},   {"XLATB", "xlatb"},
        {"CMOVZ", "cmove"},   {"CMOVNZ", "cmovne"}, {"CMOVNAE", "cmovb"},  {"CMOVNC", "cmovae"},
        {"CMOVNA", "cmovbe"}, {"CMOVNBE", "cmova"}, {"CMOVPE", "cmovp"},   {"CMOVPO", "cmovnp"},
        {"CMOVNGE", "cmovl"}, {"CMOVNL", "cmovge"}, {"CMOVNG", "cmovle"},  {"CMOVNLE", "cmovg"},
    };
    return s_map;
}

// Gives a register id the spelling cs_reg_name uses, so that operands can be compared as strings:
// x86ST0 + 3 becomes "st(3)", other names are put in lower case.
std::string registerText(int id) {
    if (id >= x86ST0 && id < x86ST0 + 8) return "st(" + std::to_string(id - x86ST0) + ")";
    std::string name = X86Decoder::getRegisterName(id).c_str();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// A null row, an opcode the table does not know, counts as no prefix and so ends the merging loop
// in ourLength.
bool isPrefixRow(const X86Decoder& d) {
    const X86OpcodeEntry* row = d.getRow();
    return row && row->isInteger() &&
           (row->m_nMnemonic == mnLOCK || row->m_nMnemonic == mnREPE || row->m_nMnemonic == mnREPNE ||
            row->m_nMnemonic == mnREP);
}

// Operands capstone leaves implicit: the accumulator of MUL and DIV, ST0
// of the x87 rows, EDX:EAX of CMPXCHG8B, the 3 of INT 3.
bool isImplicit(const X86Decoder& d, int n) {
    // The row is used without a null check; sweep calls compareOne, and through it this, only when
    // getRow() gave a row.
    uint8_t kind = d.getOperandKind(n);
    const X86OpcodeEntry* row = d.getRow();
    if (kind == 'E' && row->isInteger() &&
        (row->m_nMnemonic == mnMUL || row->m_nMnemonic == mnIMUL || row->m_nMnemonic == mnDIV ||
         row->m_nMnemonic == mnIDIV))
        return true;
    if (kind == 'U') return true;
    int fixed = X86OpcodeTable::getFixedRegister(kind);
    if (fixed == x86ST0) return true;
    // EAX is dropped for CMPXCHG8B only; in other instructions a fixed EAX operand stays in the
    // list and has to match.
    return fixed == x86EAX && row->m_nMnemonic == mnCMPXCHG8B && row->isInteger();
}

bool isBaseByteForm(const X86Decoder& d) {
    const X86OpcodeEntry* row = d.getRow();
    return row->isInteger() && (row->m_nMnemonic == mnAAM || row->m_nMnemonic == mnAAD);
}

}  // namespace

std::string CapstoneComparison::Operand::text() const {
    // Used for the failure report alone; equality goes by the fields. An address with base ebp, no
    // index and displacement -8 prints as "[ebp+*0+-8]", and capstone's side may show another
    // scale there and still be equal.
    std::ostringstream out;
    if (type == 1) out << reg;
    if (type == 2) out << "0x" << std::hex << imm;
    if (type == 3) out << segment << "[" << base << "+" << index << "*" << scale << "+" << disp << "]";
    return out.str();
}

// The length of our instruction, a LOCK or REP merged with what follows.
int CapstoneComparison::ourLength(const uint8_t* p, size_t n, X86Decoder& d, int* prefixBytes) {
    *prefixBytes = 0;
    d.reset();
    int length = d.decode(p, n);
    // A prefix that is the last byte stays an instruction of its own, since nothing follows to
    // merge it with. For a one-byte REP before a one-byte MOVSB in a longer buffer, prefixBytes
    // becomes 1 and the result is 2. On return d describes the instruction after the prefixes,
    // which is what compareOne needs.
    while (isPrefixRow(d) && static_cast<size_t>(*prefixBytes + length) < n) {
        *prefixBytes += length;
        d.reset();
        length = d.decode(p + *prefixBytes, n - *prefixBytes);
    }
    return *prefixBytes + length;
}

std::vector<CapstoneComparison::Operand> CapstoneComparison::ourOperands(const X86Decoder& d, uint32_t address,
                                                                         int length) {
    std::vector<Operand> operands;
    for (int n = 1; n <= d.getOperandCount(); ++n) {
        Operand o;
        uint8_t kind = d.getOperandKind(n);
        int reg = d.getRegister(n);
        if (reg >= 0) {
            o.type = 1;
            o.reg = registerText(reg);
        } else if (kind == '?') {
            // A far pointer: capstone shows the selector and the offset.
            o.type = 2;
            o.imm = d.getSelector();
            operands.push_back(o);
            // The same Operand is pushed again below with the offset, so this one table operand
            // fills two list entries, selector first.
            o.imm = d.getImmediate(n);
        } else if (kind == '=' || kind == '>') {
            o.type = 2;
            // Branches count from the end of the instruction: at address 0x10 with length 2 and
            // displacement -4 the target is 0x0E. The length has to include merged prefix bytes,
            // and unsigned 32-bit arithmetic makes backward branches wrap correctly.
            o.imm = address + length + d.getImmediate(n);
        } else if (d.isImmediateOperand(n) || kind == 'V' || kind == 'U') {
            o.type = 2;
            o.imm = kind == 'V' ? 1 : kind == 'U' ? 3 : d.getImmediate(n);
        } else if (d.isMemoryOperand(n)) {
            o.type = 3;
            int base = d.getBaseRegister(n);
            if (base >= 0) o.base = registerText(base);
            // Without an index the scale stays 0; operator== ignores the scale in that case, so a
            // different default from capstone does no harm.
            if (d.hasSIB() && kind != 'T') {
                int index = d.getIndexRegister();
                if (index >= 0) o.index = registerText(index);
                o.scale = d.getScale();
            }
            o.disp = d.getDisplacement();
            // The segment is filled in only for an override prefix. An empty one matches whatever
            // capstone names.
            if (d.getPrefixes() & X86Decoder::segmentMask) o.segment = registerText(d.getSegmentRegister());
        }
        // An operand that fits no case goes in with type 0, which keeps later operands at their
        // positions for the erase below.
        operands.push_back(o);
    }
    // Drop implicit operands while we have more than capstone shows.
    size_t theirs = m_insn->detail->x86.op_count;
    // Runs from the last operand down so that an erase does not shift the positions still to be
    // visited. It stops as soon as the counts match, so an implicit operand that capstone does
    // list is kept.
    for (int n = d.getOperandCount(); n >= 1 && operands.size() > theirs; --n)
        if (isImplicit(d, n)) operands.erase(operands.begin() + (n - 1));
    return operands;
}

std::vector<CapstoneComparison::Operand> CapstoneComparison::theirOperands() {
    std::vector<Operand> operands;
    const cs_x86& x86 = m_insn->detail->x86;
    for (int i = 0; i < x86.op_count; ++i) {
        const cs_x86_op& op = x86.operands[i];
        Operand o;
        if (op.type == X86_OP_REG) {
            o.type = 1;
            o.reg = cs_reg_name(m_handle, op.reg);
        } else if (op.type == X86_OP_IMM) {
            o.type = 2;
            // Capstone holds immediates in 64 bits; cutting them to 32 makes a sign-extended -1
            // equal to our 0xFFFFFFFF.
            o.imm = static_cast<uint32_t>(op.imm);
        } else if (op.type == X86_OP_MEM) {
            o.type = 3;
            if (op.mem.base != X86_REG_INVALID) o.base = cs_reg_name(m_handle, op.mem.base);
            if (op.mem.index != X86_REG_INVALID) o.index = cs_reg_name(m_handle, op.mem.index);
            if (op.mem.segment != X86_REG_INVALID) o.segment = cs_reg_name(m_handle, op.mem.segment);
            o.scale = op.mem.scale;
            // The same narrowing for displacements: 0xFFFFFFF8 and -8 both end up as -8.
            o.disp = static_cast<int32_t>(op.mem.disp);
        }
        operands.push_back(o);
    }
    return operands;
}

// Fills *why even when the answer is true; sweep uses the text only after a failure.
bool CapstoneComparison::compareOne(const X86Decoder& d, uint32_t address, int length, std::string* why) {
    std::string ours = d.getRow()->getMnemonic().c_str();
    std::string theirs = m_insn->mnemonic;
    // The space at the end of each prefix matters: without it "rep" would also match the start of
    // "repe cmpsb" and leave a broken mnemonic.
    for (const char* prefix : {"lock ", "rep ", "repe ", "repne ", "repz ", "repnz "})
        if (theirs.rfind(prefix, 0) == 0) theirs = theirs.substr(std::strlen(prefix));
    // Extension rows skip the synonyms and are just put in lower case. For the others JZ turns
    // into "je", while ADD, which has no entry, turns into "add".
    auto synonym = d.getRow()->isExtension() ? synonyms().end() : synonyms().find(ours);
    std::string expected = synonym != synonyms().end() ? synonym->second : lower(ours);
    // Far calls and jumps (through "?" or "S" operands).
    uint8_t kind = d.getOperandKind(1);
    if ((kind == '?' || kind == 'S') && (ours == "CALL" || ours == "JMP")) expected = "l" + lower(ours);
    if (kind == 'U') expected = "int3";
    std::ostringstream out;
    out << std::hex << "0x" << address << " " << ours << " / " << m_insn->mnemonic << " " << m_insn->op_str;
    *why = out.str();
    // Checked before the operands because branch targets are computed from the length.
    if (static_cast<int>(m_insn->size) != length) {
        *why += " (length " + std::to_string(length) + " vs " + std::to_string(m_insn->size) + ")";
        return false;
    }
    if (expected != theirs) return false;
    // String instructions: capstone spells out the operands the table
    // leaves implicit.
    static const char* const s_strings[] = {"movs", "stos", "lods", "scas", "cmps", "ins", "outs"};
    // The operand count keeps look-alikes out: "movsx" also starts with "movs", but it has
    // operands and goes on to the full comparison.
    for (const char* s : s_strings)
        if (theirs.rfind(s, 0) == 0 && d.getOperandCount() == 0) return true;
    std::vector<Operand> a = ourOperands(d, address, length), b = theirOperands();
    // ENTER's nesting level is an unsigned byte; capstone sign-extends it.
    if (ours == "ENTER" && b.size() == 2) b[1].imm &= 0xFF;
    bool commutes = ours == "TEST" || ours == "XCHG";
    // TEST and XCHG mean the same with their operands swapped, so eax, ecx matches ecx, eax.
    if (commutes && a.size() == 2 && b.size() == 2 && a[0] == b[1] && a[1] == b[0]) return true;
    // The sizes are compared first because this form of std::equal reads as many elements from b
    // as a has.
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) return true;
    *why += " ours:";
    for (const Operand& o : a) *why += " " + o.text();
    *why += " theirs:";
    for (const Operand& o : b) *why += " " + o.text();
    return false;
}

ComparisonStats CapstoneComparison::sweep(const std::vector<uint8_t>& code, const std::string& label) {
    ComparisonStats stats;
    size_t ours = 0, theirs = 0, n = code.size();
    X86Decoder d;
    int ourLen = 0, prefixBytes = 0;
    while (ours < n && theirs < n) {
        // Catches up without comparing. With ours at 4 and theirs at 6, a two-byte instruction
        // brings both to 6 and comparing resumes there.
        if (ours < theirs) {
            ours += ourLength(code.data() + ours, n - ours, d, &prefixBytes);
            continue;
        }
        // cs_disasm_iter advances the pointer, size and address it is given, so it gets fresh
        // copies and theirs moves by theirLen instead.
        const uint8_t* p = code.data() + theirs;
        size_t left = n - theirs;
        uint64_t address = theirs;
        bool decoded = cs_disasm_iter(m_handle, &p, &left, &address, m_insn);
        // Bytes capstone rejects are passed one at a time.
        size_t theirLen = decoded ? m_insn->size : 1;
        if (ours == theirs) {
            ourLen = ourLength(code.data() + ours, n - ours, d, &prefixBytes);
            std::string name = decoded ? m_insn->mnemonic : "";
            // F3 before an opcode can make another instruction (PAUSE,
            // TZCNT, POPCNT), one the table does not know.
            bool prefixed = prefixBytes > 0 && (name == "pause" || name == "tzcnt" || name == "lzcnt" ||
                                                name == "popcnt");
            // When neither side decodes the bytes, no counter changes.
            if ((!d.getRow() || prefixed) && decoded) {
                ++stats.outside;
                ++stats.outsideMnemonics[m_insn->mnemonic];
            } else if (d.getRow() && !decoded) {
                ++stats.oursOnly;
            } else if (d.getRow() && decoded) {
                ++stats.compared;
                std::string why;
                if (compareOne(d, static_cast<uint32_t>(ours), ourLen, &why)) {
                    ++stats.agreed;
                } else if ((d.hasOperandSizePrefix() && d.getOperandCount() == 0) || d.hasAddressSizePrefix() ||
                           isBaseByteForm(d)) {
                    // 66 98, 66 99 and the 66 string forms keep their
                    // 32-bit names (the one-byte map has rows for them);
                    // a 67 prefix changes register names, not the ModR/M
                    // rules; AAM and AAD read their base byte as a ModR/M.
                    ++stats.keptAsWritten;
                } else if (stats.disagreements.size() < 40) {
                    // Past 40 entries the text is dropped, but the mismatch still shows as
                    // compared exceeding agreed plus keptAsWritten.
                    stats.disagreements.push_back(label + " " + why);
                }
            }
            ours += ourLen;
        }
        theirs += theirLen;
    }
    return stats;
}
