/*
 * Walks the machine code of one method and infers its size, calling convention, stack parameters,
 * callees, switch tables and jump targets. run starts the walk and afterwards turns the collected
 * offsets and addresses into links between functions. Instructions are decoded and handled by
 * category, which updates a simulated stack and a set of defined registers. The fall-through of a
 * forward conditional jump is walked by a copy of the tracer, which shares the offsets and entry
 * states and is merged back. Doubtful code uses up credit, which prologues and relocations earn,
 * and a walk whose room drops to zero has failed.
 */
#include "x86/analysis/MethodTracer.h"

#include "codemodel/ModelHelpers.h"
#include "codemodel/CodeTables.h"

using codemodel::asKind;
#include "codemodel/VariableC.h"
#include "larkwin/IntegerSet.h"
#include "reflect/Type.h"
#include "x86/analysis/CodeAnalyzer.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86OpcodeTable.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/StaticObjectPE.h"

// One record per call met on the path: recordCall fills it with the state of the stack,
// readResultRegister takes the latest to type a result, and inferFromCallSites goes through them
// to explain an unbalanced stack.
LARK_IMPLEMENT_CLASS(MethodCallData, ObjectRefCount)

namespace {

constexpr uint32_t kAllOnes = 0xFFFFFFFFu;
// Register numbers run in three groups of eight, bytes from 0, words from 8 and dwords from 16,
// and the number is also the bit in definedRegisters. So number / 8 gives the width, and EAX - 8
// is AX.
constexpr int kEAX = 16, kECX = 17, kEDX = 18, kESP = 20, kEBP = 21, kAX = 8, kDX = 10, kAL = 0;

bool isCategory(const X86Decoder& decoder, ClassHelper& category) {
    const X86OpcodeEntry* row = decoder.getRow();
    return row && row->m_pClass == &category;
}

bool isStringInstruction(const X86Decoder& decoder) {
    const X86OpcodeEntry* row = decoder.getRow();
    return row && row->m_pClass && row->m_pClass != &x86::StringRepeat::s_class &&
           (row->m_pClass == &x86::StringInst::s_class || row->m_pClass == &x86::StringStore::s_class ||
            row->m_pClass == &x86::StringMove::s_class || row->m_pClass == &x86::StringCompare::s_class);
}

// The integer mnemonic; -1 for no row and for x87 and extension rows.
int mnemonicOf(const X86Decoder& decoder) {
    const X86OpcodeEntry* row = decoder.getRow();
    return row && row->isInteger() ? row->m_nMnemonic : -1;
}

bool isExport(Object* method) { return MethodPEExport::s_class.isKindOf(method); }

}  // namespace

// room starts as the recorded size, which bounds the walk, and nextRelocation at -1 makes the
// first step look the relocation up. stackDepth counts the bytes pushed since entry, so at 0 ESP
// points at the return address. The frame is unknown until EBP is set from ESP.
MethodTracer::MethodTracer(MethodPE* traced)
    : method(traced), file(traced->m_pFile), trusted(0), hasThis(0), offsets(nullptr), limit(kAllOnes), ecxRead(0),
      retPop(0), ended(0), offset(0), room(static_cast<int32_t>(traced->m_size)), instructionCount(0),
      maxInstructions(kAllOnes), probeMethod(nullptr), credit(0), confirmedCalls(0), nextRelocation(-1), stackDepth(0),
      pushCount(0), popCount(0), localDwords(0), frameDepth(0), stackUnknown(0), frameUnknown(1),
      definedRegisters(1u << kESP), m_entries(std::make_shared<std::map<int32_t, EntryState>>()), m_bOwnsOffsets(true),
      m_bReturn(false), m_nDepth(0) {
    // With call type 3 ECX counts as defined on entry and no stack slot is set aside for the
    // object. Otherwise a method that is not static has it in the first slot, which accessMemory
    // takes off before it numbers the parameters.
    hasThis = !traced->isStatic() && traced->m_callType != 3;
    if (traced->m_callType == 3) definedRegisters |= 1u << kECX;
}

// A branch tracer shares the offset set, the probe method and the groups of
// its parent; only the parent releases what it made.
MethodTracer::MethodTracer(const MethodTracer& other)
    : method(other.method), file(other.file), trusted(other.trusted), hasThis(other.hasThis),
      newMethods(other.newMethods), offsets(other.offsets), limit(other.limit), ecxRead(other.ecxRead), retPop(0),
      ended(0), offset(other.offset), room(other.room), instructionCount(other.instructionCount),
      maxInstructions(other.maxInstructions), probeMethod(other.probeMethod), credit(other.credit),
      confirmedCalls(other.confirmedCalls), nextRelocation(other.nextRelocation), stackDepth(other.stackDepth),
      pushCount(other.pushCount), popCount(other.popCount), localDwords(other.localDwords),
      frameDepth(other.frameDepth), stackUnknown(other.stackUnknown), frameUnknown(other.frameUnknown),
      definedRegisters(other.definedRegisters), calls(other.calls), m_entries(other.m_entries), m_bOwnsOffsets(false),
      m_bReturn(false), m_nDepth(other.m_nDepth + 1) {
    if (probeMethod) probeMethod->AddRef();
}

MethodTracer::~MethodTracer() {
    if (m_bOwnsOffsets) delete offsets;
    if (probeMethod) probeMethod->Release();
}

void MethodTracer::addOffset(int32_t value) {
    if (!offsets) offsets = new IntegerSet();
    offsets->addRange(value, value);
}

// ---------------------------------------------------------------------------
// The run and the trace loop

void MethodTracer::run(bool isTrusted) {
    offset = 0;
    trusted = isTrusted;
    trace();
    continueAtTargets();
    // A failed trace leaves a size of 0 and undoes the links of the functions it made; none of its
    // jump targets are applied.
    if (room <= 0) {
        method->m_size = 0;
        dropNewMethods();
        return;
    }
    if (offset >= 0 && static_cast<uint32_t>(offset) < method->m_size) method->m_size = static_cast<uint32_t>(offset);
    // When the last path ran on without a return or a jump, control falls into whatever comes
    // next: a method at 0x1000 of size 0x40 gets 0x1040 as a target.
    if (!ended) targets.insert(method->m_offset + method->m_size);
    // This must come before applyTargets, since it moves the offsets past the new end into
    // targets. applyTargets in turn may add to newMethods, so the code pages are filled last.
    removeOffsetsFrom(method->m_size);
    applyTargets();
    for (int i = 0; i < newMethods.size(); ++i)
        if (MethodPE* created = asKind<MethodPE>(newMethods.get(i)))
            if (!file->addToCodePage(created)) created->detachFromPeers();
}

// Code past the end of the last path that the method's own jumps reach
// (a switch's cases, the part a conditional jump skips past a return) is
// the method's too, when nothing but filler stands between: the trace goes
// on there, with the stack as the jump left it.
void MethodTracer::continueAtTargets() {
    while (room > 0 && isFullTrace() && offsets && offset >= 0) {
        int32_t next = -1;
        for (int i = 0; i < offsets->getRangeCount() && next < 0; ++i) {
            const IntegerRange* range = offsets->getRange(i);
            // A range can begin before the end of the traced code; its part from offset on still
            // counts, so 0x20 to 0x24 with offset at 0x22 gives 0x22.
            if (range->m_nLast >= offset) next = std::max(range->m_nFirst, offset);
        }
        if (next < 0 || next >= room || static_cast<uint32_t>(next) >= limit || !isFillerBetween(offset, next)) return;
        enterAt(next);
        trace();
    }
}

// Padding between functions and inside them: nop in its forms, int3, and
// the moves and address loads of a register onto itself that assemblers
// align with.
bool MethodTracer::isFillerBetween(int32_t from, int32_t to) const {
    X86Decoder decoder;
    for (int32_t at = from; at < to;) {
        ByteReader bytes;
        decoder.reset();
        if (!file->getReader(method->m_offset + static_cast<uint32_t>(at), &bytes) || bytes.length() == 0) return false;
        const int length = decoder.decode(bytes.data(), bytes.length());
        const X86OpcodeEntry* row = decoder.getRow();
        // An instruction that runs past the target is not filler, so the last one has to end
        // exactly there.
        if (length <= 0 || !row || at + length > to) return false;
        const int mnemonic = row->isInteger() ? row->m_nMnemonic : -1;
        bool filler = mnemonic == mnNOP || decoder.getOpcode() == 0xCC;
        // lea esi,[esi+0], also with a SIB byte that names no index.
        if (mnemonic == mnLEA && decoder.getOperandCount() == 2 && decoder.isMemoryOperand(2)) {
            const int base = decoder.hasSIB() ? decoder.getSIBBaseRegister() : decoder.getBaseRegister(2);
            filler = decoder.getDisplacement() == 0 && (!decoder.hasSIB() || decoder.getIndexRegister() == kESP || decoder.getIndexRegister() < 0) &&
                     base >= 0 && base == decoder.getRegister(1);
        }
        if (mnemonic == mnMOV && decoder.getOperandCount() == 2 && !decoder.isMemoryOperand(1) && !decoder.isMemoryOperand(2) &&
            !decoder.isImmediateOperand(2))
            filler = decoder.getRegister(1) == decoder.getRegister(2) && decoder.getRegister(1) >= 0;
        if (!filler) return false;
        at += length;
    }
    return true;
}

// emplace keeps the first state noted for a target, so a later jump to it with another stack
// changes nothing. The map is shared with the branch tracers, so what a branch notes is there for
// continueAtTargets.
void MethodTracer::noteEntry(int32_t target) {
    m_entries->emplace(target, EntryState{stackDepth, pushCount, popCount, localDwords, frameDepth, stackUnknown,
                                          frameUnknown, definedRegisters});
}

// A new path at the target: the stack as the jump there left it, or, where
// no jump said, not known.
void MethodTracer::enterAt(int32_t target) {
    offset = target;
    ended = 0;
    // trace stops after one instruction while this flag is set, so it has to be cleared for a new
    // path.
    m_bReturn = false;
    auto found = m_entries->find(target);
    if (found == m_entries->end()) {
        // The depths keep the values of the last path, but with both flags set accessMemory
        // derives no parameters from them.
        stackUnknown = 1;
        frameUnknown = 1;
        return;
    }
    const EntryState& state = found->second;
    stackDepth = state.stackDepth;
    pushCount = state.pushCount;
    popCount = state.popCount;
    localDwords = state.localDwords;
    frameDepth = state.frameDepth;
    stackUnknown = state.stackUnknown;
    frameUnknown = state.frameUnknown;
    definedRegisters = state.definedRegisters;
}

// The functions made for call targets go with the tracer unless a page
// holds them: none may stay linked with the functions they met.
void MethodTracer::dropNewMethods() {
    for (int i = 0; i < newMethods.size(); ++i)
        if (MethodPE* created = asKind<MethodPE>(newMethods.get(i))) created->detachFromPeers();
}

// Jump targets at or past the end belong to whatever follows the method.
void MethodTracer::removeOffsetsFrom(uint32_t size) {
    if (!offsets) return;
    // Going from the back keeps the remaining indexes valid after a removal, and as the ranges
    // ascend, the first one that starts inside the method ends the loop.
    for (int i = offsets->getRangeCount() - 1; i >= 0; --i) {
        const IntegerRange* range = offsets->getRange(i);
        if (static_cast<uint32_t>(range->m_nFirst) < size) break;
        targets.insert(method->m_offset + static_cast<uint32_t>(range->m_nFirst));
        offsets->removeRangeIndex(i);
    }
}

void MethodTracer::applyTargets() {
    for (uint32_t address : targets) {
        MethodPE* target = getTargetMethod(address);
        if (!target && address < method->m_offset) {
            MethodPE* before = asKind<MethodPE>(file->findObjectAtOrBefore(address));
            if (before && !isExport(before) && before->m_callType == 6) target = file->getMethodAt(address, true);
        }
        if (!target) {
            file->addLabel(address, method);
            continue;
        }
        target->addJumpFrom(method, address - target->m_offset);
        method->addJumpInto(target);
        // A function not yet sized that is reached by a jump gets call type 6, which keeps
        // inferAtReturn from deducing a convention for it. Exports are left alone on both sides of
        // the jump.
        if (!isExport(target) && target->m_size == 0 && !isExport(method) && method->m_callType != 6)
            target->m_callType = 6;
    }
}

// Follows one path until it ends, fails or reaches room. ended is cleared before each step, so a
// path that just runs up to room leaves 0, which run takes as code that goes on into the next
// function.
void MethodTracer::trace() {
    X86Decoder decoder;
    bool repeatBefore = false;
    bool firstOnPath = true;
    while (offset < room) {
        ended = 0;
        if (instructionCount >= maxInstructions) return;
        // limit is the start of a switch table inside the method. Code does not run into it, so
        // the path counts as ended there.
        if (static_cast<uint32_t>(offset) >= limit) {
            offset = static_cast<int32_t>(limit);
            ended = 1;
            return;
        }
        if (!stepInstruction(decoder, repeatBefore, firstOnPath)) return;
        firstOnPath = false;
        if (ended || room <= 0 || m_bReturn) return;
    }
}

// One instruction of the loop; false ends the trace (a failure or a cut).
bool MethodTracer::stepInstruction(X86Decoder& decoder, bool& repeatBefore, bool firstOnPath) {
    // A relocation covers the four bytes of an address, which sit behind an opcode, so one at the
    // very start of an instruction hints at data. suspect may only be called in that case, because
    // each call costs credit.
    if (offset == nextRelocation && suspect()) return false;
    // nextRelocation is a cached offset within the method, looked up again only after the walk has
    // passed it. With none left it becomes the largest offset, which the walk cannot pass.
    if (offset > nextRelocation) {
        uint32_t here = method->m_offset + static_cast<uint32_t>(offset);
        int32_t next = file->isRelocated(here) ? static_cast<int32_t>(here) : file->nextRelocation(here);
        nextRelocation = next < 0 ? -1 : static_cast<int32_t>(static_cast<uint32_t>(next) - method->m_offset);
        if (next < 0) nextRelocation = 0x7FFFFFFF;
    }
    ByteReader bytes;
    uint32_t address = method->m_offset + static_cast<uint32_t>(offset);
    decoder.reset();
    int length = 0;
    if (file->getReader(address, &bytes) && bytes.length() > 0)
        length = decoder.decode(bytes.data(), bytes.length());
    ++instructionCount;
    // Bytes that cannot be decoded are stepped over one at a time, as long as the trace has the
    // evidence to go on.
    offset += length > 0 ? length : 1;
    if (!decoder.getRow()) return !suspect();
    if (decoder.isUnusualEncoding() && suspect()) return false;
    if (offset > room && suspect()) return false;
    // The instruction ends inside a relocated address: with a relocation at 0x12, an end at 0x13
    // to 0x15 cuts it, while 0x16 is a normal end. An untrusted trace fails at once, whatever its
    // credit; a trusted one is cut back to the relocation. With no relocation left the first test
    // is false, so the sum cannot overflow.
    if (nextRelocation < offset && offset < nextRelocation + 4) {
        if (!trusted) {
            fail();
            return false;
        }
        offset = nextRelocation;
        ended = 1;
        return false;
    }
    // The repeat prefix is decoded as an instruction of its own, so the flag carries it over to
    // this step. A string instruction after it is evidence for code, anything else is doubtful.
    if (repeatBefore) {
        repeatBefore = false;
        if (isStringInstruction(decoder)) {
            ++credit;
            return true;
        }
        if (suspect()) return false;
    }
    if (isCategory(decoder, x86::StringRepeat::s_class)) {
        repeatBefore = true;
        return true;
    }
    handleInstruction(decoder, firstOnPath);
    return room > 0;
}

void MethodTracer::handleInstruction(X86Decoder& decoder, bool firstOnPath) {
    const X86OpcodeEntry* row = decoder.getRow();
    ClassHelper* category = row->m_pClass;
    int mnemonic = row->isInteger() ? row->m_nMnemonic : -1;
    if (mnemonic == mnLEAVE) {
        // ESP takes the value of EBP and then EBP is popped: after the usual prologue frameDepth
        // is 4, so the depth returns to 0.
        stackDepth = frameDepth;
        stackUnknown = frameUnknown;
        popStack(4);
    } else if (mnemonic == mnENTER) {
        stackDepth += 4;
        frameDepth = stackDepth;
        ++pushCount;
        frameUnknown = stackUnknown;
        if (instructionCount == 1) ++credit;
    } else if (category == &x86::Push::s_class) {
        // The operand is looked at before the depth changes, because push [esp+8] uses ESP as it
        // was before the push.
        if (decoder.getOperandCount() >= 1) {
            if (decoder.isMemoryOperand(1)) accessMemory(decoder, 1);
            else if (decoder.isImmediateOperand(1)) checkImmediate(decoder);
        }
        stackDepth += 4;
        ++pushCount;
        // push ebp as the first instruction begins a prologue and sets the credit to 1;
        // writeRegister makes it 2 when mov ebp,esp follows.
        if (instructionCount == 1 && decoder.getOperandCount() >= 1 && decoder.getRegister(1) == kEBP) credit = 1;
    } else if (category == &x86::Pop::s_class) {
        // The pop is counted before the operand is written, since an address based on ESP is
        // formed after ESP has moved.
        popStack(4);
        ++popCount;
        if (decoder.getOperandCount() >= 1) writeOperand(decoder);
    } else if (category == &x86::Compare::s_class) {
        readOperand(decoder, 1);
        readOperand(decoder, 2);
    } else if (category == &x86::MulDiv::s_class) {
        // The source is read before the destination is written:
        // `mov ecx, [ecx+4]` reads the ECX it was given.
        readOperand(decoder, 2);
        int written = writeOperand(decoder);
        // The wide forms of multiply and divide also write a partner register: with EAX it is EDX,
        // with AX it is DX, and with AL the whole of AX.
        if (written == kEAX) definedRegisters |= 1u << kEDX;
        else if (written == kAX) definedRegisters |= 1u << kDX;
        else if (written == kAL) definedRegisters |= 1u << kAX;
    } else if (category == &x86::Move::s_class || category == &x86::GetAddress::s_class ||
               category == &x86::Arithmetic::s_class || category == &x86::Logical::s_class ||
               category == &x86::Shift::s_class) {
        readOperand(decoder, 2);
        writeOperand(decoder);
    } else if (category == &x86::UnaryOp::s_class) {
        writeOperand(decoder);
    } else if (category == &x86::Call::s_class) {
        handleCall(decoder);
    } else if (category == &x86::If::s_class) {
        handleConditional(decoder);
    } else if (category == &x86::Convert::s_class) {
        handleConvert(decoder);
    } else if (category == &x86::Return::s_class) {
        handleReturn(decoder);
    } else if (category == &x86::Jump::s_class) {
        handleJump(decoder, firstOnPath);
    }
}

void MethodTracer::handleReturn(const X86Decoder& decoder) {
    uint32_t n = decoder.getOperandCount() >= 1 && decoder.isImmediateOperand(1) ? (decoder.getImmediate(1) & 0xFFFF) : 0;
    // ret 0x50 would release 20 dwords, so in a method with 3 known parameters it is doubtful. A
    // trace that survives the doubt counts such a return as releasing nothing.
    if (n >= 0x50 && static_cast<int>(n / 4) > method->getParameterCount()) {
        if (suspect()) return;
        retPop = 0;
    } else {
        retPop = n;
    }
    inferAtReturn();
    ended = 1;
}

// Each conversion reads the accumulator at one width and defines the wider register or the upper
// half. An undefined source must come from the last call, so cdq right after a call gives that
// callee a dword result if it has none yet.
void MethodTracer::handleConvert(const X86Decoder& decoder) {
    switch (mnemonicOf(decoder)) {
    case mnCBW:
        if (!isRegisterDefined(kAL)) readResultRegister(kAL, "byte");
        definedRegisters |= 1u << kAX;
        break;
    case mnCWDE:
        if (!isRegisterDefined(kAX)) readResultRegister(kAX, "word");
        definedRegisters |= 1u << kEAX;
        break;
    case mnCWD:
        if (!isRegisterDefined(kAX)) readResultRegister(kAX, "word");
        definedRegisters |= 1u << kDX;
        break;
    case mnCDQ:
        if (!isRegisterDefined(kEAX)) readResultRegister(kEAX, "dword");
        definedRegisters |= 1u << kEDX;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------
// Branches

void MethodTracer::merge(MethodTracer& branch) {
    offset = branch.offset;
    instructionCount = branch.instructionCount;
    confirmedCalls = branch.confirmedCalls;
    credit = branch.credit;
    nextRelocation = branch.nextRelocation;
    newMethods = branch.newMethods;
    offsets = branch.offsets;
    limit = branch.limit;
    ecxRead = branch.ecxRead;
    // A failure in the branch fails the parent too. Otherwise a call into the method's own middle
    // may have shortened it, which lowered only the room of the branch, so the parent's room is
    // brought down to match.
    if (branch.room <= 0) room = 0;
    else room = std::min<int64_t>(room, method->m_size);
    targets.insert(branch.targets.begin(), branch.targets.end());
}

void MethodTracer::handleConditional(const X86Decoder& decoder) {
    int32_t d = static_cast<int32_t>(decoder.getImmediate(1));
    int32_t t = offset + d;
    // Both outcomes of such a jump lead to the next instruction, which real code has little use
    // for.
    if (d == 0) {
        suspect();
        return;
    }
    uint32_t target = method->m_offset + static_cast<uint32_t>(t);
    if (t >= 0 && static_cast<uint32_t>(t) < method->m_size) {
        // Adding the offset before the branch is made also ensures that the set exists, so parent
        // and branch work on the same one.
        addOffset(t);
        if (d > 0 && t < room) {
            // At the depth limit the fall-through is not traced apart; this tracer just walks on
            // through it.
            if (m_nDepth >= kMaxBranchDepth) return;
            MethodTracer branch(*this);
            branch.room = t;
            branch.trace();
            int32_t before = t;
            merge(branch);
            noteEntry(t);
            // With a jump that ends at 0x12 and leads to 0x1A, and a ret that ends at 0x16, offset
            // is 0x16 and the path stops here. continueAtTargets may then resume at 0x1A if the
            // bytes between are filler.
            if (room > 0 && offset < before) {
                // The fall-through path ended before the target: the method
                // ends there, and the target is reached from outside.
                ended = branch.ended;
                m_bReturn = true;
            }
        } else if (d > 0 && hasNoEvidence() && !checkJump(target)) {
            fail();
        }
        return;
    }
    if (d < 0 && isFullTrace()) {
        Object* before = file->findObjectAtOrBefore(target);
        // A jump back out of the method is accepted if an earlier function lies there. Otherwise
        // it costs credit, and the target is kept only if it is inside a static data object.
        if (asKind<MethodPE>(before)) {
            targets.insert(target);
            return;
        }
        if (suspect()) return;
        if (StaticObjectPE* data = asKind<StaticObjectPE>(before))
            if (target - data->m_nAddress < data->m_nSize) targets.insert(target);
        return;
    }
    if (!file->isCodeAddress(target)) {
        suspect();
        return;
    }
    if (hasNoEvidence() && !checkJump(target)) {
        fail();
        return;
    }
    targets.insert(target);
}

void MethodTracer::keepInstruction(uint32_t address, bool callee) {
    if (!isFullTrace()) return;
    ByteReader bytes;
    if (!file->getReader(address, &bytes)) return;
    SmartObject<x86::Instruction> instruction =
        x86::Instruction::create(bytes.data(), static_cast<uint32_t>(bytes.length()), 0);
    // The method holds the instruction itself: a weak link would outlive it.
    if (callee) method->addCallee(instruction.get());
    else method->m_grpJumpInto.add(instruction.get());
}

void MethodTracer::handleJump(const X86Decoder& decoder, bool firstOnPath) {
    uint32_t start = method->m_offset + static_cast<uint32_t>(offset - decoder.getLength());
    if (!decoder.hasMemoryOperand()) {
        if (decoder.getSelector() != 0) {
            if (!trusted) fail();
            else keepInstruction(start, false);
            ended = 1;
            return;
        }
        int32_t d = decoder.getOperandCount() >= 1 && decoder.isImmediateOperand(1)
                        ? static_cast<int32_t>(decoder.getImmediate(1)) : 0;
        if (d == 0) {
            keepInstruction(start, false);
            ended = 1;
            return;
        }
        int32_t t = offset + d;
        uint32_t target = method->m_offset + static_cast<uint32_t>(t);
        if (t < 0 || static_cast<uint32_t>(t) >= method->m_size) {
            if (file->isCodeAddress(target)) targets.insert(target);
            else suspect();
            ended = 1;
            return;
        }
        addOffset(t);
        noteEntry(t);
        // A jump that opens a path, as one to the test at the end of a loop does, does not end it:
        // the walk goes on into the code behind the jump.
        if (offset < room && firstOnPath) return;
        if (!hasNoEvidence() || checkJump(target)) ended = 1;
        else fail();
        return;
    }
    // An index and a displacement without a base make the usual form of a switch jump, as in jmp
    // [eax*4+table].
    if (decoder.hasSIBNoBase()) {
        handleSwitch(decoder);
        return;
    }
    if (decoder.hasAbsoluteAddress()) accessMemory(decoder, 1);
    keepInstruction(start, false);
    ended = 1;
}

void MethodTracer::handleSwitch(const X86Decoder& decoder) {
    // The displacement is an absolute address. One below the image base wraps to a large value, so
    // the single comparison rejects both sides.
    uint32_t table = static_cast<uint32_t>(decoder.getDisplacement()) - file->m_nImageBase;
    ended = 1;
    if (table >= file->m_nImageSize) {
        fail();
        return;
    }
    int32_t first = 0, end = 0;
    // Relocations give a first estimate of the table's bounds, and a compare in front of the jump
    // replaces it when one is found. If the bounds stay empty, the path ends with no table
    // recorded.
    findJumpTableBounds(method->m_offset + static_cast<uint32_t>(offset), table, &first, &end);
    applyIndexBound(file, method->m_offset + static_cast<uint32_t>(offset - decoder.getLength()),
                    decoder.getIndexRegister(), &first, &end);
    if (end <= first) return;
    // A second switch jump right before the table names the table's first
    // entry itself.
    uint32_t firstAddress = table + 4u * static_cast<uint32_t>(first);
    ByteReader before;
    X86Decoder previous;
    // A switch jump is FF 24, an index byte and a 4-byte displacement, which is relocated like a
    // table entry. Decoding from 3 bytes before the first entry therefore shows whether that entry
    // is really a jump's displacement, and if so it is skipped.
    if (firstAddress >= 3 && file->getReader(firstAddress - 3, &before) && before.length() > 0 &&
        previous.decode(before.data(), before.length()) > 0 && isCategory(previous, x86::Jump::s_class) &&
        previous.hasMemoryOperand() && previous.hasSIBNoBase()) {
        firstAddress = static_cast<uint32_t>(previous.getDisplacement()) - file->m_nImageBase;
        ++first;
    }
    uint32_t firstOff = table + 4u * static_cast<uint32_t>(first) - method->m_offset;
    uint32_t endOff = table + 4u * static_cast<uint32_t>(end) - method->m_offset;
    // A table inside the method ends its code: trace stops at limit, so the entries are not
    // decoded as instructions. With several tables the lowest one counts.
    if (firstOff > 0 && firstOff < method->m_size && firstOff < limit) limit = firstOff;
    recordSwitchTable(table, firstOff, endOff, first, end);
}

void MethodTracer::recordSwitchTable(uint32_t table, uint32_t firstOff, uint32_t endOff, int32_t first, int32_t end) {
    if (isFullTrace()) {
        uint32_t start = method->m_offset + firstOff;
        Object* existing = file->findMethod(start);
        if (!existing) {
            file->addAddressTable(start, endOff - firstOff, false);
            if (StaticObjectPE* data = file->addStaticObject(start, endOff - firstOff)) {
                data->addReferrer(method);
                if (VariablePE* variable = file->createVariableFor(data)) {
                    SmartObject<TypeBase> type = file->getSwitchTableType();
                    if (type) variable->setType(type.get());
                }
            }
        } else if (StaticObjectPE* data = asKind<StaticObjectPE>(existing)) {
            data->addReferrer(method);
        }
    }
    for (int32_t i = first; i < end; ++i) {
        uint32_t value = 0;
        if (!file->readDword(table + 4u * static_cast<uint32_t>(i), &value)) break;
        // With an image base of 0x400000 and a method at 0x1000, the value 0x401020 gives the
        // offset 0x20. An address before the method wraps to a large number and so becomes a
        // target. A case inside the method is noted with the stack as it is at the switch jump.
        uint32_t entry = value - file->m_nImageBase - method->m_offset;
        if (entry < method->m_size) {
            addOffset(static_cast<int32_t>(entry));
            noteEntry(static_cast<int32_t>(entry));
        } else {
            targets.insert(value - file->m_nImageBase);
        }
    }
}

void MethodTracer::handleCall(const X86Decoder& decoder) {
    if (decoder.getOpcode() == 0xE8 && !decoder.hasMemoryOperand()) {
        uint32_t target = method->m_offset + static_cast<uint32_t>(offset) + decoder.getImmediate(1);
        if (!file->isCodeAddress(target)) {
            if (!suspect()) stackUnknown = 1;
            return;
        }
        MethodPE* callee = getTargetMethod(target);
        recordCall(callee);
        // Only a callee that already has a size confirms the trace, since one just made for this
        // call proves nothing.
        if (callee && callee->m_size > 0) ++confirmedCalls;
        return;
    }
    if (decoder.hasMemoryOperand() && decoder.isDirectAddress()) {
        uint32_t slot = static_cast<uint32_t>(decoder.getDisplacement()) - file->m_nImageBase;
        if (slot >= file->m_nImageSize) {
            if (!suspect()) stackUnknown = 1;
            return;
        }
        MethodPE* callee = file->getMethodFromPointer(slot);
        recordCall(callee);
        if (callee) ++confirmedCalls;
        return;
    }
    if (!decoder.hasMemoryOperand() && decoder.getSelector() != 0) {
        if (!trusted) fail();
        else recordCall(nullptr);
        return;
    }
    // The callee is known only at run time, so the instruction itself goes into the callee list,
    // and the null record makes the stack unknown.
    keepInstruction(method->m_offset + static_cast<uint32_t>(offset - decoder.getLength()), true);
    recordCall(nullptr);
}

// ---------------------------------------------------------------------------
// Targets and probes

MethodPE* MethodTracer::getTargetMethod(uint32_t address) {
    if (address == method->m_offset) return method;
    if (!file->isCodeAddress(address)) return nullptr;
    uint32_t inside = address - method->m_offset;
    // A function that starts inside this method ends it there: with the method at 0x1000, a call
    // to 0x1080 cuts the size to 0x80, and the room with it if that is larger.
    if (inside < method->m_size) {
        method->m_size = inside;
        if (static_cast<int32_t>(inside) < room) room = static_cast<int32_t>(inside);
    }
    if (Object* found = file->findMethod(address)) return asKind<MethodPE>(found);
    ByteReader thunk;
    // FF 25 is a jump through a memory slot, the form of an import stub; the function behind the
    // slot is returned in its place.
    if (file->getReader(address, &thunk) && thunk.length() >= 6 && thunk.data()[0] == 0xFF && thunk.data()[1] == 0x25) {
        uint32_t pointer = 0;
        if (file->readDword(address + 2, &pointer)) {
            uint32_t slot = pointer - file->m_nImageBase;
            if (slot < file->m_nImageSize)
                if (MethodPE* imported = file->getMethodFromPointer(slot)) return imported;
        }
    }
    for (int i = 0; i < newMethods.size(); ++i) {
        MethodPE* created = asKind<MethodPE>(newMethods.get(i));
        if (created && created->m_offset == address) return created;
    }
    // A function after this one is made at once but stays in newMethods until run puts it on a
    // code page. One before it is asked for only in a full trace, and not where the preceding
    // function has a call type of 4 or less.
    if (address > method->m_offset) {
        SmartObject<MethodPE> created = file->newMethod(String(), address);
        newMethods.add(created.get());
        return created.get();
    }
    if (!isFullTrace()) return nullptr;
    MethodPE* before = asKind<MethodPE>(file->findObjectAtOrBefore(address));
    if (before && before->m_callType <= 4) return nullptr;
    return file->getMethodAt(address, true);
}

// Decides whether an address holds code by tracing a limited number of instructions there. A known
// function passes and other known objects fail; a trace that is not full accepts the address
// unseen, so it starts no probe.
bool MethodTracer::checkJump(uint32_t address) {
    if (!isFullTrace()) return true;
    if (Object* found = file->findMethod(address)) return asKind<MethodPE>(found) != nullptr;
    if (!probeMethod) {
        SmartObject<MethodPE> made = makeObject<MethodPE>();
        made->m_pFile = file;
        made->m_name = file->makeToken(String("CheckJump"));
        // The raw member outlives the smart pointer, so it needs a reference of its own. Later
        // probes reuse the same method object with a new offset.
        probeMethod = made.get();
        probeMethod->AddRef();
    }
    probeMethod->m_offset = address;
    probeMethod->m_size = kProbeRoom;
    MethodTracer probe(probeMethod);
    probe.maxInstructions = kProbeInstructions;
    probe.trusted = 0;
    probe.trace();
    // The probe is no function of the model: its links go with the trace.
    probe.dropNewMethods();
    probeMethod->detachFromPeers();
    if (probe.room <= 0) return false;
    // Evidence met by the probe counts for this trace too, as one credit.
    if (probe.confirmedCalls > 0 || probe.credit > 0) ++credit;
    return true;
}

// cmp r32, imm8 (83 /7 ib), cmp r32, imm32 (81 /7 id) or cmp eax, imm32
// (3D id), then ja or jae, short (77, 73) or near (0F 87, 0F 83), ending
// where the switch jump starts.
void MethodTracer::applyIndexBound(ObjectFilePE* file, uint32_t jumpAddress, int indexRegister, int32_t* first,
                                   int32_t* end) {
    if (indexRegister < kEAX || indexRegister > kEAX + 7) return;
    const int number = indexRegister - kEAX;
    auto byteAt = [&](uint32_t address, int* out) {
        ByteReader bytes;
        if (!file->getReader(address, &bytes) || bytes.length() == 0) return false;
        *out = bytes.data()[0];
        return true;
    };
    auto dwordAt = [&](uint32_t address, int64_t* out) {
        uint32_t value = 0;
        if (!file->readDword(address, &value)) return false;
        *out = static_cast<int32_t>(value);
        return true;
    };
    // The conditional jump is tried in its 2-byte and then its 6-byte form. If neither yields a
    // bound, the limits from the relocations stay as they were.
    for (int jumpLength : {2, 6}) {
        if (jumpAddress < static_cast<uint32_t>(jumpLength) + 5) continue;
        const uint32_t branch = jumpAddress - static_cast<uint32_t>(jumpLength);
        int b0 = 0, b1 = 0;
        if (!byteAt(branch, &b0)) continue;
        bool orEqual = false;
        if (jumpLength == 2 && (b0 == 0x77 || b0 == 0x73)) {
            orEqual = b0 == 0x73;
        } else if (jumpLength == 6 && b0 == 0x0F && byteAt(branch + 1, &b1) && (b1 == 0x87 || b1 == 0x83)) {
            orEqual = b1 == 0x83;
        } else {
            continue;
        }
        int64_t bound = -1;
        int op = 0, modrm = 0, imm8 = 0;
        // 0xF8 plus the register number is the ModRM byte of cmp with that register, so ECX gives
        // 0xF9. The 8-bit constant is sign-extended as the processor does it, and a negative bound
        // is rejected below.
        if (byteAt(branch - 3, &op) && op == 0x83 && byteAt(branch - 2, &modrm) && modrm == 0xF8 + number &&
            byteAt(branch - 1, &imm8))
            bound = static_cast<int8_t>(imm8);
        else if (byteAt(branch - 6, &op) && op == 0x81 && byteAt(branch - 5, &modrm) && modrm == 0xF8 + number)
            dwordAt(branch - 4, &bound);
        else if (number == 0 && byteAt(branch - 5, &op) && op == 0x3D)
            dwordAt(branch - 4, &bound);
        // cmp eax,5 with ja lets 0 to 5 through, so end becomes 6; with jae only 0 to 4 pass and
        // end becomes 5.
        if (orEqual) --bound;
        if (bound < 0 || bound > 0xFFFF) continue;
        *first = 0;
        *end = static_cast<int32_t>(bound) + 1;
        return;
    }
}

void MethodTracer::findJumpTableBounds(uint32_t current, uint32_t table, int32_t* first, int32_t* end) {
    // For a table inside the method, dwords before the end of the switch jump are not taken as
    // entries. A table elsewhere gets no such limits.
    uint32_t lower = current, upper = method->m_offset + method->m_size;
    if (table < method->m_offset || table >= upper) {
        upper = kAllOnes;
        lower = 0;
    }
    int32_t firstReloc = -1, forwardEnd = -1;
    // Entries are absolute addresses, so a run of relocated dwords marks them. The run may begin
    // after index 0, when the lowest case is not 0: relocations at indexes 2 to 5 give firstReloc
    // 2 and forwardEnd 6. The search for its beginning gives up after about 100 dwords.
    for (int32_t i = 0;; ++i) {
        uint32_t a = table + 4u * static_cast<uint32_t>(i);
        if (a >= lower && file->isRelocated(a)) {
            if (firstReloc == -1) firstReloc = i;
            continue;
        }
        if (firstReloc >= 0) {
            forwardEnd = i;
            break;
        }
        if (a >= upper || i > 100 || !file->hasBytes(a)) {
            forwardEnd = -1;
            break;
        }
    }
    int32_t found = 0, k = -1, low = 0;
    for (int32_t steps = 1;; ++k, ++steps) {
        uint32_t a = table + 4u * static_cast<uint32_t>(k);
        if (file->isRelocated(a)) {
            if (found == 0) found = k;
        } else if (found < 0 || (found == 0 && (a < lower || (firstReloc >= 0 && firstReloc <= steps)))) {
            break;
        }
        if (steps >= 99) break;
    }
    low = k + 1;
    if (found == 0) {
        *first = firstReloc;
        *end = forwardEnd;
    } else if (found == -1) {
        *first = low;
        *end = firstReloc == 0 ? forwardEnd : (firstReloc == -1 ? -1 : 0);
    } else if (firstReloc >= 0 && firstReloc <= -found) {
        *first = firstReloc;
        *end = forwardEnd;
    } else {
        *first = low;
        *end = found + 1;
    }
}

// ---------------------------------------------------------------------------
// Evidence

bool MethodTracer::hasNoEvidence() const { return confirmedCalls == 0 && !trusted && credit <= 0; }

// Registers one doubt. Evidence is checked before the credit drops, so with a credit of 1 the
// first doubt passes and the second fails the trace. A trusted trace or one with a confirmed call
// does not fail here. True means that the trace has failed and the caller must stop.
bool MethodTracer::suspect() {
    bool evidence = !hasNoEvidence();
    --credit;
    if (evidence) return false;
    fail();
    return true;
}

// ---------------------------------------------------------------------------
// Stack and registers

bool MethodTracer::isRegisterDefined(int reg) const {
    // A register counts as defined when it or a register containing it is: AL and AH pass if AX or
    // EAX is defined. The reverse does not hold, so a write to AL leaves EAX undefined. Numbers
    // outside the three groups count as defined.
    if (reg < 0 || (reg >> 3) > 2) return true;
    if (reg >= 16) return (definedRegisters >> reg) & 1;
    if (reg >= 8) return ((definedRegisters >> reg) & 1) || ((definedRegisters >> (reg + 8)) & 1);
    return ((definedRegisters >> reg) & 1) || ((definedRegisters >> (8 + (reg & 3))) & 1) ||
           ((definedRegisters >> (16 + (reg & 3))) & 1);
}

void MethodTracer::markIrregular() {
    // Only an undecided method, call type 4, changes to 6; a convention already found stays.
    if (method->m_callType == 4 && !isExport(method)) method->m_callType = 6;
}

// A depth below 0 means that more was popped than the method pushed, which would take the return
// address.
void MethodTracer::popStack(int32_t bytes) {
    stackDepth -= bytes;
    if (method->m_callType != 6 && stackDepth < 0) markIrregular();
}

int MethodTracer::writeOperand(const X86Decoder& decoder) {
    if (decoder.getOperandCount() < 1) return -1;
    if (decoder.isMemoryOperand(1)) {
        accessMemory(decoder, 1);
        return -1;
    }
    if (decoder.isImmediateOperand(1)) {
        checkImmediate(decoder);
        return -1;
    }
    int reg = decoder.getRegister(1);
    if (reg >= 0) writeRegister(decoder, reg);
    return reg;
}

int MethodTracer::readOperand(const X86Decoder& decoder, int n) {
    if (decoder.getOperandCount() < n) return -1;
    if (decoder.isMemoryOperand(n)) {
        accessMemory(decoder, n);
        return -1;
    }
    if (decoder.isImmediateOperand(n)) {
        checkImmediate(decoder);
        return -1;
    }
    int reg = decoder.getRegister(n);
    if (reg >= 0) readRegister(reg);
    return reg;
}

void MethodTracer::writeRegister(const X86Decoder& decoder, int reg) {
    int operands = decoder.getOperandCount();
    bool immediate = operands >= 2 && decoder.isImmediateOperand(2);
    bool arithmetic = isCategory(decoder, x86::Arithmetic::s_class);
    int op = decoder.getRow()->getOperator();
    int source = operands >= 2 && !decoder.isMemoryOperand(2) && !immediate ? decoder.getRegister(2) : -1;
    // add esp,8 releases stack and so does sub esp,-8, as operator and sign are weighed together;
    // sub esp,8 raises the depth by 8 and localDwords by 2. A copy from EBP restores the frame's
    // depth. Other sources, and operations such as and esp,-16, make the depth unknown.
    if (reg == kESP && operands >= 2) {
        definedRegisters |= 1u << kESP;
        if (source == kEBP) {
            stackDepth = frameDepth;
            stackUnknown = frameUnknown;
        } else if (immediate && arithmetic &&
                   (op == OperatorId::kPlusAssign || op == OperatorId::kMinusAssign)) {
            int32_t n = static_cast<int32_t>(decoder.getImmediate(2));
            int32_t v = n < 0 ? -n : n;
            bool releases = (op == OperatorId::kPlusAssign) == (n >= 0);
            if (releases) {
                popStack(v);
                localDwords -= v / 4;
            } else {
                stackDepth += v;
                localDwords += v / 4;
            }
        } else if (!(immediate && arithmetic)) {
            stackUnknown = 1;
        }
        return;
    }
    if (reg == kEBP && operands >= 2) {
        definedRegisters |= 1u << kEBP;
        if (source == kESP) {
            // From here EBP addresses the frame, so the depth at this point is remembered: after
            // push ebp it is 4, and [ebp+8] is then (8 - 4) / 4 = slot 1, the first one above the
            // return address.
            frameDepth = stackDepth;
            frameUnknown = stackUnknown;
            if (instructionCount == 2 && credit == 1) credit = 2;
        } else if (immediate && arithmetic) {
            int32_t n = static_cast<int32_t>(decoder.getImmediate(2));
            // Raising EBP brings it nearer to the stack at entry, so the depth it stands for
            // shrinks.
            if (op == OperatorId::kPlusAssign) frameDepth -= n;
            else if (op == OperatorId::kMinusAssign) frameDepth += n;
        } else {
            frameUnknown = 1;
        }
        return;
    }
    if (reg < 24) definedRegisters |= 1u << reg;
}

// An undefined register got its value from elsewhere. ECX is taken as an argument of this method,
// which can later select call type 3; EAX, AX, AL and EDX are taken as the result of the last
// call. For other registers, or with no call so far, the answer is false, and accessMemory then
// marks the method irregular.
bool MethodTracer::readRegister(int reg) {
    if (isRegisterDefined(reg)) return true;
    switch (reg) {
    case kECX:
        definedRegisters |= 1u << kECX;
        ecxRead = 1;
        return true;
    case kEAX: return readResultRegister(reg, "dword");
    case kAX: return readResultRegister(reg, "word");
    case kAL: return readResultRegister(reg, "byte");
    case kEDX: return readResultRegister(reg, "long");
    default: return false;
    }
}

bool MethodTracer::readResultRegister(int reg, const char* typeName) {
    MethodCallData* last = asKind<MethodCallData>(calls.getLast());
    if (!last) return false;
    MethodPE* callee = last->callee;
    // The first read settles the callee's result type; a type already set or a declared signature
    // is not touched.
    if (callee && !callee->m_returnType && !(callee->m_flagsPE & MethodPE::kSignatureDeclared)) {
        SmartObject<TypeBase> type = TypeBase::getBasicType(String(typeName));
        if (type) {
            callee->m_returnType = type.get();
            callee->m_returnType->AddRef();
        }
    }
    if (reg < 24) definedRegisters |= 1u << reg;
    return true;
}

// An access to a slot shows that at least that many stack parameters exist. An undeclared method
// gets them; for a declared one the surplus is kept in flag bits as extra words and can only grow.
void MethodTracer::stackParameter(int slot) {
    if (!(method->m_flagsPE & MethodPE::kSignatureDeclared)) {
        method->ensureParameters(slot);
        return;
    }
    int extra = slot - stackParameterCount(method);
    if (extra > static_cast<int>(method->m_flagsPE & MethodPE::kExtraStackWordsMask))
        method->m_flagsPE = (method->m_flagsPE & ~MethodPE::kExtraStackWordsMask) | (static_cast<uint32_t>(extra) & 0xFF);
}

void MethodTracer::accessMemory(const X86Decoder& decoder, int n) {
    int base = decoder.getBaseRegister(n);
    int segment = decoder.getSegmentRegister();
    int32_t displacement = decoder.getDisplacement();
    if (segment == x86SS && base == kESP) {
        if (stackUnknown) {
            if (!readRegister(kESP)) markIrregular();
            return;
        }
        // [esp+12] after one push is (12 - 4) / 4 = slot 2, and slot 0 is the return address;
        // hasThis takes off one more. Slots from 40 up are not believed and make the depth
        // unknown.
        int slot = (displacement - stackDepth) / 4 - (hasThis ? 1 : 0);
        if (slot >= 40) stackUnknown = 1;
        else if (slot > 0) stackParameter(slot);
    } else if (segment == x86SS && base == kEBP) {
        if (frameUnknown) {
            if (!readRegister(kEBP)) markIrregular();
            return;
        }
        if (!isRegisterDefined(kEBP)) {
            markIrregular();
            return;
        }
        int slot = (displacement - frameDepth) / 4 - (hasThis ? 1 : 0);
        if (slot >= 40) frameUnknown = 1;
        else if (slot > 0) stackParameter(slot);
    } else if ((segment == x86SS || segment == x86DS) && base >= 0) {
        if (!readRegister(base)) markIrregular();
    } else if (segment == x86DS) {
        if (!decoder.hasAbsoluteAddress()) return;
        // The 4-byte displacement sits at the end of the instruction, before any immediate, so
        // this is its offset. A relocation there is evidence for code; in a file without
        // relocations the address is followed up as data instead.
        int32_t field = offset - decoder.getImmediateSize() - 4;
        if (field == nextRelocation) ++credit;
        else if (file->m_secReloc.m_nVirtualSize == 0) addDataAt(static_cast<uint32_t>(displacement));
    } else if (segment == x86FS) {
        if (base >= 0) readRegister(base);
        else if (displacement == 0 || displacement == 0x18 || displacement == 0x24 || displacement == 0x2C ||
                 displacement == 0x34)
            ++credit;
    }
}

void MethodTracer::checkImmediate(const X86Decoder& decoder) {
    // Without relocations nothing tells an address from a number, so a 4-byte constant is tried as
    // an address, and addDataAt drops it if it points outside the image or into code.
    if (decoder.getImmediateSize() != 4 || file->m_secReloc.m_nVirtualSize != 0) return;
    for (int n = 1; n <= decoder.getOperandCount(); ++n)
        if (decoder.isImmediateOperand(n)) {
            addDataAt(decoder.getImmediate(n));
            return;
        }
}

void MethodTracer::addDataAt(uint32_t absoluteAddress) {
    uint32_t rva = absoluteAddress - file->m_nImageBase;
    if (rva >= file->m_nImageSize || file->isCodeAddress(rva)) return;
    Object* before = file->findObjectAtOrBefore(rva);
    StaticObjectPE* data = asKind<StaticObjectPE>(before);
    if (data && data->m_nAddress == rva) return;
    uint32_t size = 0;
    if (data && rva - data->m_nAddress < data->m_nSize) {
        // An address inside an object splits it: in one at 0x2000 of 0x30 bytes, 0x2010 leaves
        // 0x10 bytes and the new object gets the other 0x20. Outside of known objects the new one
        // is added with size 0.
        size = data->m_nSize - (rva - data->m_nAddress);
        data->m_nSize = rva - data->m_nAddress;
    }
    StaticObjectPE* made = file->addStaticObject(rva, size);
    if (made) CodeAnalyzer(file).classifyStaticObject(made);
}

void MethodTracer::recordCall(MethodPE* callee) {
    SmartObject<MethodCallData> call = makeObject<MethodCallData>();
    // The previous record is fetched before the new one is added, so that the differences count
    // the pushes and pops since the last call.
    MethodCallData* previous = asKind<MethodCallData>(calls.getLast());
    call->callee = callee;
    call->stackDepth = stackDepth;
    call->pushCount = pushCount;
    call->popCount = popCount;
    call->localDwords = localDwords;
    call->pushesSince = pushCount - (previous ? previous->pushCount : 0);
    call->popsSince = popCount - (previous ? previous->popCount : 0);
    call->calleeCallType = callee ? static_cast<uint8_t>(callee->m_callType) : 4;
    call->calleeSettled = callee && (callee->m_flagsPE & 0x600) == 0x600 &&
                          (!hasAggregateResult(callee) || (callee->m_flagsPE & MethodPE::kExtraStackWordsMask) > 0);
    calls.add(call.get());
    // Bit 16 is EAX. Clearing it makes a later read refer to this call's result; a callee whose
    // result type is already known sets it again below.
    definedRegisters &= ~0x10000u;
    if (!callee) {
        stackUnknown = 1;
        return;
    }
    method->addCallee(callee);
    if (callee->m_returnType) definedRegisters |= 0x10000u;
    // Without settled parameters it is not known how much the callee pops, which matters only if
    // something is on the stack.
    if (!(callee->m_flagsPE & (MethodPE::kSignatureDeclared | MethodPE::kParametersSettled))) {
        if (stackDepth > 0) stackUnknown = 1;
        return;
    }
    // Call types 0 and 3 pop their own arguments, so the depth drops here; with type 1 the caller
    // does it later, with add esp or pop.
    if (callee->m_callType == 0 || callee->m_callType == 3) {
        int count = stackParameterCount(callee);
        popStack(4 * count);
        popCount += count;
    } else if (callee->m_callType != 1) {
        stackUnknown = 1;
    }
}

bool MethodTracer::hasAggregateResult(MethodPE* m) {
    return (m->m_flagsPE & MethodPE::kResultDeclared) && m->m_returnType &&
           (isTypeOf(TypeString::s_class, m->m_returnType) || isTypeOf(TypeBinary::s_class, m->m_returnType));
}

int MethodTracer::stackParameterCount(MethodPE* m) {
    int parameters = m->getParameterCount(), count = parameters;
    for (int i = 0; i < parameters; ++i) {
        VariableC* parameter = m->m_params ? m->m_params->getParameter(i) : nullptr;
        TypeBase* type = parameter ? parameter->m_type : nullptr;
        // Each parameter is already counted once, so an 8-byte one adds 8 / 4 - 1 = 1 more dword.
        if (type && !type->isVariableSize() && type->m_size > 4) count += static_cast<int>(type->m_size / 4) - 1;
    }
    return count + static_cast<int>(m->m_flagsPE & MethodPE::kExtraStackWordsMask);
}

void MethodTracer::inferAtReturn() {
    int k = static_cast<int>(retPop / 4);
    int p = stackParameterCount(method);
    // A balanced method returns at depth 0. If the depth differs or is unknown, only an undecided
    // method goes on, and only if its calls explain the difference.
    if (stackDepth != 0 || stackUnknown) {
        if (!(method->m_callType == 4 && stackDepth >= 0 && inferFromCallSites())) return;
    }
    bool declared = (method->m_flagsPE & MethodPE::kSignatureDeclared) != 0;
    auto setExtra = [&](int extra) {
        method->m_flagsPE = (method->m_flagsPE & ~MethodPE::kExtraStackWordsMask) | (static_cast<uint32_t>(extra) & 0xFF);
    };
    switch (method->m_callType) {
    case 0:
        // The object pointer is part of what ret n pops but not of the declared parameters.
        if (declared && hasThis) --k;
        else if (!declared && ecxRead) method->m_callType = 3;
        if (k > p && hasAggregateResult(method)) setExtra(k - p);
        break;
    case 3:
        if (declared && hasThis) --k;
        if (k > p && hasAggregateResult(method)) setExtra(k - p);
        break;
    case 4:
        // ret 8 releases two dwords: the method cleans up itself, so the type is 3 if ECX was read
        // and 0 if not, with two parameters. A plain ret with parameters in use means that the
        // caller cleans up, type 1. With neither the method stays undecided.
        if (k > 0) {
            method->m_callType = ecxRead ? 3 : 0;
            if (k >= p) {
                if (k > p) method->ensureParameters(k);
                method->m_flagsPE |= MethodPE::kParametersSettled;
            }
        } else if (p > 0) {
            method->m_callType = 1;
        }
        break;
    default:
        break;
    }
}

bool MethodTracer::inferFromCallSites() {
    // This holds when nothing was popped and the whole depth comes from pushes: the arguments were
    // then taken off by the callees. A callee not yet settled gets call type 0 and as many
    // parameters as there were pushes since the call before.
    bool pushedOnly = stackDepth / 4 == pushCount - popCount && popCount == 0 && pushCount > 0;
    int counted = 0;
    MethodCallData* remembered = nullptr;
    for (int i = 0; i < calls.size(); ++i) {
        MethodCallData* call = asKind<MethodCallData>(calls.get(i));
        if (!call) continue;
        if (call->callee && call->callee->m_callType != 4 && call->calleeSettled) continue;
        ++counted;
        if (call->callee && !remembered) remembered = call;
        if (!pushedOnly || !call->callee) continue;
        MethodPE* callee = call->callee;
        if ((callee->m_flagsPE & MethodPE::kResultDeclared) && hasAggregateResult(callee)) {
            // The extra word is an argument for the result itself, so one of the pushes is not
            // counted as a parameter.
            uint32_t extra = (callee->m_flagsPE & MethodPE::kExtraStackWordsMask) + 1;
            callee->m_flagsPE = (callee->m_flagsPE & ~MethodPE::kExtraStackWordsMask) | (extra & 0xFF);
            --call->pushesSince;
        }
        if (!(callee->m_flagsPE & MethodPE::kParametersSettled)) {
            callee->m_callType = 0;
            callee->m_flagsPE |= MethodPE::kParametersSettled;
            callee->ensureParameters(call->pushesSince);
        }
    }
    // With more than one open call the difference cannot be assigned to any one of them, and with
    // none there is nothing to explain it.
    if (counted != 1) return false;
    if (pushedOnly || !remembered) return true;
    MethodPE* callee = remembered->callee;
    if (!MethodPEImport::s_class.isKindOf(callee)) return true;
    if (callee->m_flagsPE & MethodPE::kSignatureDeclared) return false;
    // The dwords still on the simulated stack are what the callee must have popped: a depth of 8
    // gives two parameters and call type 0.
    int n = stackDepth / 4;
    if (n == 0) {
        n = remembered->pushCount == remembered->popCount
                ? pushCount - remembered->pushCount - popCount + remembered->popCount : -1;
        if (n == 0) n = -1;
    }
    if (callee->m_callType == 4 && n >= 0) {
        callee->m_callType = stackDepth != 0 ? 0 : 1;
        callee->m_flagsPE |= MethodPE::kParametersSettled;
        callee->ensureParameters(n);
    }
    return true;
}
