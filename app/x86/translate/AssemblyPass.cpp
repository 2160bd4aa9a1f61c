// The assembly pass: the walk over a function's bytes, the dispatch of
// each instruction to its rule, pushes, pops, returns, frames, exception
// frames and string operations, and the method's parse that runs both
// passes.
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/Expressions.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "io/ByteReader.h"
#include "lang/Number.h"
#include "larkwin/IntegerSet.h"
#include "reflect/Type.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"

#include <map>
#include <vector>

using codemodel::asKind;

namespace {

template <class T>
SmartObject<T> makeNode(TokenDictionary* dictionary) {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(dictionary);
    return node;
}

// The return statement of every function without a return type; made on
// first use and kept until the program ends.
ReturnStatementC* emptyReturn() {
    static ReturnStatementC* s_empty = [] {
        SmartObject<ReturnStatementC> made = makeObject<ReturnStatementC>();
        // This reference is kept on purpose and not given back: the local smart pointer lets go of
        // its own when the lambda ends, and the object has to outlive it.
        made->AddRef();
        return made.get();
    }();
    return s_empty;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

Parser_IntelVM::Parser_IntelVM(MethodPE* method, Pass)
    : m_state(nullptr), m_espWords(0), m_ebpWords(0), m_bEspLost(0), m_bEbpLost(0), m_regs{}, m_nameBuffer(128),
      m_target(nullptr), m_block(nullptr), m_nDepth(0), m_rootBlock(nullptr), m_listing(nullptr), m_statements(nullptr), m_labels(nullptr),
      m_nextLabel(0), m_codeBase(nullptr), m_codeSize(0), m_sectionStart(0), m_start(0), m_length(0), m_offset(0),
      m_saveEsp(nullptr), m_restoreEsp(nullptr), m_flagsSetter(nullptr) {
    initState(method);
    resetState();
    setMethod(method);
}

// Serves parseBranch: stack, registers and position are copied so the branch can change them
// freely, while state, listing, statements and labels are shared through counted references. The
// step counters lie in the shared state, so branches draw on the same allowance as the code around
// them. m_target starts as null and is set by parseBlock.
Parser_IntelVM::Parser_IntelVM(const Parser_IntelVM& other)
    : m_state(nullptr), m_espWords(other.m_espWords), m_ebpWords(other.m_ebpWords), m_bEspLost(other.m_bEspLost),
      m_bEbpLost(other.m_bEbpLost), m_regs{}, m_nameBuffer(128), m_target(nullptr), m_block(nullptr),
      m_nDepth(other.m_nDepth), m_rootBlock(nullptr), m_listing(nullptr), m_statements(nullptr), m_inlined(other.m_inlined),
      m_labels(nullptr), m_nextLabel(other.m_nextLabel), m_codeBase(other.m_codeBase), m_codeSize(other.m_codeSize),
      m_sectionStart(other.m_sectionStart), m_start(other.m_start), m_length(other.m_length),
      m_offset(other.m_offset), m_saveEsp(nullptr), m_restoreEsp(nullptr), m_flagsSetter(nullptr) {
    holdReference(m_state, other.m_state);
    // Each word copied is a step: branches over a deep stack cost their
    // copies, and a pass that copies without end stops.
    m_state->m_work += other.m_stack.size();
    m_stack.copy(&other.m_stack);
    copyRegisters(other);
    holdReference(m_listing, other.m_listing);
    holdReference(m_statements, other.m_statements);
    holdReference(m_labels, other.m_labels);
    holdReference(m_saveEsp, other.m_saveEsp);
    holdReference(m_restoreEsp, other.m_restoreEsp);
    holdReference(m_flagsSetter, other.m_flagsSetter);
}

Parser_IntelVM::~Parser_IntelVM() {
    holdReference(m_flagsSetter, static_cast<Object*>(nullptr));
    holdReference(m_restoreEsp, static_cast<Object*>(nullptr));
    holdReference(m_saveEsp, static_cast<Object*>(nullptr));
    holdReference(m_labels, static_cast<IntegerSet*>(nullptr));
    holdReference(m_statements, static_cast<VectorObject*>(nullptr));
    holdReference(m_listing, static_cast<AsmBlockC*>(nullptr));
    m_blockCache.clear();
    releaseRegisters();
    m_stack.clear();
    holdReference(m_state, static_cast<Parser_IntelVM_State*>(nullptr));
}

// Places the parser at the method's first byte. The early returns leave m_length at 0, which
// translateMethod takes to mean that there is nothing to walk.
void Parser_IntelVM::setMethod(MethodPE* method) {
    holdReference(m_labels, method->m_setLabels);
    m_nextLabel = 0;
    m_start = method->m_offset;
    m_length = 0;
    m_offset = 0;
    m_codeBase = nullptr;
    m_codeSize = 0;
    m_sectionStart = 0;
    ObjectFilePE* file = method->m_pFile;
    const SectionPE* section = file ? file->getSection(method->m_offset) : nullptr;
    if (!section || !section->hasBytes(method->m_offset)) return;
    ByteReader all(section->m_pBytes, section->m_nLength);
    ByteReader bytes;
    if (!all.seek(section->m_nFileOffset) || !all.readSub(section->m_nRawSize, &bytes)) return;
    // The code base is the section's first byte, not the method's, so the method's code begins at
    // m_codeBase + (m_start - m_sectionStart). m_offset counts from the method's start.
    m_codeBase = bytes.data();
    m_codeSize = static_cast<uint32_t>(bytes.length());
    m_sectionStart = section->m_nStart;
    // For a section at 0x1000 with 0x60 bytes and a method at 0x1040 of size 0x30, first is 0x40
    // and the length is cut to 0x20.
    uint32_t first = m_start - m_sectionStart;
    if (first >= m_codeSize) return;
    // Only bytes that are there are walked.
    m_length = std::min(method->m_size, m_codeSize - first);
}

// ---------------------------------------------------------------------------
// The walk

void Parser_IntelVM::parseAsm() {
    SmartObject<AsmBlockC> listing = makeNode<AsmBlockC>(m_state->m_dictionary);
    holdReference(m_listing, listing.get());
    SmartObject<VectorObject> statements = makeObject<VectorObject>();
    holdReference(m_statements, statements.get());
    m_offset = 0;
    // This has to run before the walk: the label of a backward jump lies before the jump itself,
    // and the walk has passed that place by the time it meets the jump.
    addJumpLabels();
    parseBlock(m_statements, -1);
    closeMethod();
}

// The labels of the method's offset set, and a label at every target of a
// relative jump inside the method: the analysis may not have met every
// jump, and every local goto needs its label. Only the instructions the
// walk can reach within its steps are looked at.
void Parser_IntelVM::addJumpLabels() {
    // The labels go into a new set, so the ranges stored in the method itself are not changed;
    // m_labels is switched to the new set at the end.
    SmartObject<IntegerSet> labels = makeObject<IntegerSet>();
    for (int i = 0; m_labels && i < m_labels->getRangeCount(); ++i)
        labels->addRange(m_labels->getRange(i)->m_nFirst, m_labels->getRange(i)->m_nLast);
    uint32_t first = m_start - m_sectionStart;
    X86Decoder decoder;
    int64_t count = 0;
    for (uint32_t at = 0; at < m_length && count++ < m_state->m_workLimit;) {
        ++m_state->m_scanned;
        decoder.reset();
        // At least one byte is consumed even when decoding yields no length, which guarantees that
        // the loop ends. The decoder is given the bytes up to the end of the section, as an
        // instruction may reach past m_length.
        int length = std::max(decoder.decode(m_codeBase + first + at, m_codeSize - first - at), 1);
        const X86OpcodeEntry* row = decoder.getRow();
        at += static_cast<uint32_t>(length);
        bool jump = row && row->m_pClass && row->m_pClass->isDerivedFrom(&x86::Jump::s_class);
        if (!jump || !decoder.isImmediateOperand(1) || decoder.hasMemoryOperand() || decoder.getOperandKind(1) == '?')
            continue;
        // A relative jump counts from the instruction after it, and at already points there. A
        // 2-byte jump at 0x10 with displacement -4 leads to 0x0E. The sum is done in 64 bits so
        // that a target before the method shows as negative instead of wrapping.
        int64_t target = static_cast<int64_t>(at) + jumpDisplacement(nullptr, decoder);
        if (target >= 0 && target < static_cast<int64_t>(m_length))
            labels->addRange(static_cast<int32_t>(target), static_cast<int32_t>(target));
    }
    holdReference(m_labels, labels.get());
}

// Walks from the current offset to stop, to the end of the method (stop below 0) or until the
// steps run out, adding what it makes to target. Calls nest through the if translation, so the
// former target is put back at the end.
void Parser_IntelVM::parseBlock(VectorObject* target, int stop) {
    VectorObject* saved = m_target;
    // The rules look back at statements already in m_target and take some out again to form
    // groups, so it must be the same list that is added to below.
    m_target = target;
    ++m_nDepth;
    // takeStep comes last, so no step is spent when the walk is already at its end.
    while (m_offset < m_length && (stop < 0 || m_offset != static_cast<uint32_t>(stop)) && takeStep()) {
        // The label is added ahead of the statement, so that a goto lands before the code of its
        // offset.
        addLabel();
        SmartObject<Object> statement = parseNext();
        if (IntelIfConditionalC* block = asKind<IntelIfConditionalC>(statement.get())) {
            // Nothing is added here for a conditional: translateIf gets the block and the stop of
            // this walk and carries on from there.
            translateIf(block, stop);
            continue;
        }
        if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(statement.get()))
            statement = refineAssignment(assignment);
        else if (x86::StringInst::s_class.isKindOf(statement.get()))
            statement = translateString(static_cast<x86::Instruction*>(statement.get()));
        // An instruction such as NOP, or a run of data that was skipped, yields no statement.
        if (statement) target->add(statement.get());
    }
    --m_nDepth;
    m_target = saved;
}

// Uses up at most one label range per call, once the walk has reached the start of that range. The
// label's text is the offset from the method's start in hex.
void Parser_IntelVM::addLabel() {
    if (!m_labels || m_nextLabel >= m_labels->getRangeCount()) return;
    const IntegerRange* range = m_labels->getRange(m_nextLabel);
    if (!range || range->m_nFirst > static_cast<int32_t>(m_offset)) return;
    SmartObject<LabelStatementC> label = makeNode<LabelStatementC>(m_state->m_dictionary);
    if (m_state->m_dictionary) label->m_label = m_state->m_dictionary->getNumberToken(Integer::toHexString(m_offset));
    if (m_target) m_target->add(label.get());
    ++m_nextLabel;
}

// Passes over bytes that are data inside the code, up to the next label. They are recorded in the
// listing alone. When no label lies ahead there is no known end, so it returns null and parseNext
// decodes the bytes as an instruction.
SmartObject<Object> Parser_IntelVM::skipData() {
    const IntegerRange* range =
        m_labels && m_nextLabel < m_labels->getRangeCount() ? m_labels->getRange(m_nextLabel) : nullptr;
    if (!range || range->m_nFirst <= static_cast<int32_t>(m_offset)) return SmartObject<Object>();
    // At offset 0x20 with the next label at 0x2C, 12 bytes are taken; a label past the method's
    // end cuts the run at m_length.
    uint32_t end = std::min(static_cast<uint32_t>(range->m_nFirst), m_length);
    SmartObject<ObjectBinaryVector> data =
        makeObject<ObjectBinaryVector>(m_codeBase + (m_start - m_sectionStart), m_offset, static_cast<int32_t>(end - m_offset));
    if (m_listing) m_listing->add(data.get());
    // This may lie past m_length, and the loop in parseBlock then ends.
    m_offset = static_cast<uint32_t>(range->m_nFirst);
    return SmartObject<Object>(data.get());
}

SmartObject<Object> Parser_IntelVM::parseNext() {
    ObjectFilePE* file = m_state->m_objectFile;
    // A relocation on the first byte means that an address is stored here, as in a table between
    // code, and not an opcode. The null result has no statement, yet m_offset has moved on.
    if (file && file->isRelocated(m_start + m_offset))
        if (skipData()) return SmartObject<Object>();
    // The listing's instructions count from the function's first byte, as
    // its labels and gotos do.
    uint32_t first = m_start - m_sectionStart;
    const uint8_t* base = m_codeBase + first;
    uint32_t size = m_codeSize - first;
    SmartObject<x86::Instruction> instruction = x86::Instruction::create(base, size, m_offset);
    X86Decoder decoder;
    decoder.reset();
    int length = m_offset < size ? decoder.decode(base + m_offset, size - m_offset) : 0;
    if (m_listing) m_listing->add(instruction.get());
    // While the rule runs, m_offset still names this instruction. After parseNext returns it names
    // the next one, which refineAssignment needs when it reads ahead.
    SmartObject<Object> statement = translateInstruction(instruction, decoder);
    // A failed decode still moves the walk on by one byte, so it can't stay in place.
    m_offset += static_cast<uint32_t>(std::max(length, 1));
    return statement;
}

// Sends an instruction to its rule by class, with the first match winning. What no rule takes
// stays assembly through keepInstruction, which also drops the register values that may have
// changed.
SmartObject<Object> Parser_IntelVM::translateInstruction(x86::Instruction* instruction, X86Decoder& decoder) {
    using namespace x86;
    const X86OpcodeEntry* row = decoder.getRow();
    // Rows that are not integer instructions get 0, so their numbers can't be mistaken for
    // mnMOVSX, mnNOP, mnLEAVE or mnENTER.
    int mnemonic = row && row->isInteger() ? row->m_nMnemonic : 0;
    int op = row ? row->getOperator() : 0;
    if (Push::s_class.isKindOf(instruction)) return pushStatement(instruction, decoder);
    if (Pop::s_class.isKindOf(instruction)) return popStatement(instruction, decoder);
    if (Convert::s_class.isKindOf(instruction)) return conversionStatement(instruction, decoder);
    if (UnaryOp::s_class.isKindOf(instruction)) return unaryStatement(instruction, decoder, op);
    if (Move::s_class.isKindOf(instruction))
        return mnemonic == mnMOVSX ? signExtensionStatement(instruction, decoder)
                                   : assignmentStatement(instruction, decoder, OperatorId::kAssign);
    if (GetAddress::s_class.isKindOf(instruction)) return addressStatement(instruction, decoder);
    if (Compare::s_class.isKindOf(instruction)) return compareExpression(instruction, decoder);
    // The form with two operands is not taken here and goes on to the tests below.
    if (MulDiv::s_class.isKindOf(instruction) && decoder.getOperandCount() != 2) return mulDivStatement(instruction, decoder);
    if (Arithmetic::s_class.isKindOf(instruction) || Logical::s_class.isKindOf(instruction) ||
        Shift::s_class.isKindOf(instruction))
        return assignmentStatement(instruction, decoder, op);
    if (Call::s_class.isKindOf(instruction)) {
        SmartObject<Object> call = translateCall(instruction, decoder);
        // A call whose result is not assigned leaves the scratch registers
        // unknown.
        if (!asKind<AssignmentExpressionC>(call.get()))
            for (int reg : {x86EAX, x86ECX, x86EDX}) setRegister(reg, nullptr);
        return call;
    }
    // This must come before the Jump test, because a conditional jump is a kind of Jump as well,
    // and translateJump would otherwise get it. parseBlock recognises the block returned here and
    // splits the walk.
    if (If::s_class.isKindOf(instruction)) return SmartObject<Object>(makeObject<IntelIfConditionalC>(instruction).get());
    if (Jump::s_class.isKindOf(instruction)) return translateJump(instruction, decoder);
    if (Return::s_class.isKindOf(instruction)) return returnStatement(decoder);
    if (FP::s_class.isKindOf(instruction)) return floatingPointStatement(instruction, decoder);
    if (!row) return keepInstruction(instruction);
    if (mnemonic == mnNOP) return SmartObject<Object>();
    if (FlagsToAL::s_class.isKindOf(instruction)) return translateSetFlag(instruction, decoder);
    if (mnemonic == mnLEAVE || mnemonic == mnENTER) {
        // LEAVE does the work of mov esp, ebp and pop ebp, and ENTER saves EBP and sets up the
        // frame, so they get the group names that refineAssignment gives to the two-instruction
        // forms.
        SmartObject<AsmCodeVector> group =
            makeObject<AsmCodeVector>(String(mnemonic == mnLEAVE ? "Restore ESP" : "Save ESP"));
        group->addObject(instruction);
        return SmartObject<Object>(group.get());
    }
    return keepInstruction(instruction);
}

// An instruction that stays assembly may have written registers: what they
// held is no longer known.
SmartObject<Object> Parser_IntelVM::keepInstruction(x86::Instruction* instruction) {
    forgetWritten(instruction);
    return SmartObject<Object>(instruction);
}

void Parser_IntelVM::forgetWritten(x86::Instruction* instruction) {
    X86Decoder decoder;
    // The instruction is decoded again from its own bytes, as a caller such as translateString has
    // no decoder to pass on.
    if (instruction->m_offset < instruction->m_nSize)
        decoder.decode(instruction->m_base + instruction->m_offset, instruction->m_nSize - instruction->m_offset);
    // Bytes without an opcode row could have written anything, so the six general registers are
    // dropped. ESP and EBP are left alone here and below.
    if (!decoder.getRow()) {
        for (int reg : {x86EAX, x86ECX, x86EDX, x86EBX, x86ESI, x86EDI}) setRegister(reg, nullptr);
        return;
    }
    // These two are written without being named as operands, so the loop below would miss them.
    if (x86::MulDiv::s_class.isKindOf(instruction)) {
        setRegister(x86EAX, nullptr);
        setRegister(x86EDX, nullptr);
    }
    // Both operand registers are dropped, though one may only be read. Forgetting a value too
    // early loses a replacement, while keeping an outdated one would put a wrong value into later
    // code.
    for (int n = 1; n <= 2; ++n) {
        int reg = decoder.getRegister(n);
        if (reg >= 0 && reg != x86ESP && reg != x86EBP) setRegister(reg, nullptr);
    }
}

// MUL and DIV of one operand work on EDX:EAX and stay assembly; IMUL with
// an immediate multiplies its second operand by it.
SmartObject<Object> Parser_IntelVM::mulDivStatement(x86::Instruction* instruction, X86Decoder& decoder) {
    // Three operands mean destination, source and constant: imul eax, ecx, 12 becomes eax = ecx *
    // 12.
    if (decoder.getOperandCount() != 3) return keepInstruction(instruction);
    TokenDictionary* dictionary = m_state->m_dictionary;
    SmartObject<ArithmeticExpressionC> product = makeNode<ArithmeticExpressionC>(dictionary);
    product->setLeft(operandExpression(instruction, decoder, 2));
    product->m_operator = Token(OperatorId::kStar, tokenOperator);
    product->setRight(operandExpression(instruction, decoder, 3));
    SmartObject<AssignmentExpressionC> assignment = makeNode<AssignmentExpressionC>(dictionary);
    assignment->setLeft(operandExpression(instruction, decoder, 1));
    assignment->m_operator = Token(OperatorId::kAssign, tokenOperator);
    assignment->setRight(product);
    recordAssignment(assignment);
    return SmartObject<Object>(assignment.get());
}

// ---------------------------------------------------------------------------
// Pushes, pops and returns

SmartObject<Object> Parser_IntelVM::pushStatement(x86::Instruction* instruction, X86Decoder& decoder) {
    // The operand is built before the push changes the stack, since an address based on ESP counts
    // from its value before the push.
    SmartObject<ExpressionC> operand = operandExpression(instruction, decoder, 1);
    Object* value = operand.get();
    if (asKind<RegisterIdentifierC>(operand.get())) {
        // The simulated stack gets the value the register holds, while the statement keeps the
        // register. After eax = 5, push eax puts 5 on m_stack but still reads as a push of eax.
        // With no known value, or the uninitialized marker, the register itself is pushed.
        ExpressionC* held = getRegisterOf(operand);
        if (held && held != m_state->m_uninitialized) value = held;
    }
    m_stack.push(value);
    SmartObject<PushAsm> push = makeNode<PushAsm>(m_state->m_dictionary);
    push->setObject(operand);
    return SmartObject<Object>(push.get());
}

SmartObject<Object> Parser_IntelVM::popStatement(x86::Instruction* instruction, X86Decoder& decoder) {
    SmartObject<ExpressionC> operand = operandExpression(instruction, decoder, 1);
    SmartObject<Object> value = m_stack.pop();
    int reg = registerIdOf(operand);
    // Moves the value from the simulated stack into the register, so a register saved by a push
    // gets its former value back. A popped object that is not an expression makes the register
    // unknown; a pop to memory changes no register.
    if (reg >= 0) setRegister(reg, asKind<ExpressionC>(value.get()));
    SmartObject<PopAsm> pop = makeNode<PopAsm>(m_state->m_dictionary);
    pop->setObject(operand);
    return SmartObject<Object>(pop.get());
}

SmartObject<Object> Parser_IntelVM::returnStatement(X86Decoder& decoder) {
    noteReturn(decoder);
    MethodPE* method = m_state->m_method;
    // The return type is read at each RET, so inferResultFromReturns has to set it before the walk
    // begins.
    if (!method->m_returnType) return SmartObject<Object>(emptyReturn());
    SmartObject<ReturnStatementC> ret = makeNode<ReturnStatementC>(m_state->m_dictionary);
    SmartObject<ExpressionC> value;
    // The order decides where the result is taken from: a result in extra stack words goes first,
    // then ST0 for a double, and EAX for the rest.
    if (method->m_flagsPE & MethodPE::kExtraStackWordsMask)
        value = stackReturnIdentifier(0);
    else if (isTypeOf(TypeDouble::s_class, method->m_returnType))
        value = SmartObject<ExpressionC>(registerIdentifier(x86ST0).get());
    else
        value = SmartObject<ExpressionC>(registerIdentifier(x86EAX).get());
    ret->setExpression(value);
    return SmartObject<Object>(ret.get());
}

// ---------------------------------------------------------------------------
// Assignments, frames and exception frames

SmartObject<Object> Parser_IntelVM::refineAssignment(AssignmentExpressionC* assignment) {
    // Runs right after parseNext, so the last element of m_target is the statement before this one
    // and m_offset is already at the next instruction. Both frame patterns below rest on that.
    SmartObject<Object> self(assignment);
    ExpressionC* left = assignment->m_left;
    ExpressionC* right = assignment->m_right;
    if (!assignment->m_operator.isOperator(OperatorId::kAssign)) {
        // A register combined with itself by XOR is zero whatever it held, so eax ^= eax becomes
        // eax = 0. It is recorded again, since the first record was made for the XOR form.
        if (left && left == right && assignment->m_operator.isOperator(OperatorId::kXorAssign) && m_state->m_pool) {
            assignment->setRight(m_state->m_pool->getConstantInteger(0));
            assignment->m_operator = Token(OperatorId::kAssign, tokenOperator);
            recordAssignment(assignment);
        }
        return self;
    }
    int dest = registerIdOf(left), source = registerIdOf(right);
    // Looks for mov ebp, esp directly after a push, the usual start of a function, and folds the
    // two into one Save ESP group.
    if (dest == x86EBP && source == x86ESP && m_target && m_target->size() > 0 &&
        asKind<PushAsm>(static_cast<Object*>(m_target->get(m_target->size() - 1)))) {
        // This reference keeps the push alive when remove takes it out of the list on the next
        // line, until the group holds it.
        SmartObject<Object> push(static_cast<Object*>(m_target->get(m_target->size() - 1)));
        m_target->remove(m_target->size() - 1, 1);
        SmartObject<AsmCodeVector> group = makeObject<AsmCodeVector>(String("Save ESP"));
        group->addObject(push);
        group->addObject(assignment);
        if (!m_saveEsp) holdReference(m_saveEsp, static_cast<Object*>(group.get()));
        return SmartObject<Object>(m_saveEsp);
    }
    if (dest == x86ESP && source == x86EBP && m_offset < m_length) {
        // Reads one instruction ahead to see whether pop ebp follows. This moves m_offset, and the
        // instruction can't be handed back, so both outcomes below must account for it.
        SmartObject<Object> next = parseNext();
        PopAsm* pop = asKind<PopAsm>(next.get());
        if (pop && registerIdOf(pop->m_object) == x86EBP) {
            SmartObject<AsmCodeVector> group = makeObject<AsmCodeVector>(String("Restore ESP"));
            group->addObject(assignment);
            group->addObject(pop);
            // The first group found is kept and returned from then on, so several exits of a
            // method share one object.
            if (!m_restoreEsp) holdReference(m_restoreEsp, static_cast<Object*>(group.get()));
            return SmartObject<Object>(m_restoreEsp);
        }
        // The pair did not match: the assignment is added here, before the instruction that was
        // read ahead, to keep their order, and that instruction is returned in its place.
        if (m_target) m_target->add(assignment);
        return next;
    }
    if (asKind<TaskIdentifierC>(left)) return groupTry(assignment);
    return self;
}

// Folds the set-up of an exception frame into one group called try. The usual run is push -1, push
// handler, eax = fs:[0], push eax, and last fs:[0] = esp, which is the assignment passed in. That
// makes at least four statements before it.
SmartObject<Object> Parser_IntelVM::groupTry(AssignmentExpressionC* assignment) {
    SmartObject<Object> self(assignment);
    TaskIdentifierC* head = asKind<TaskIdentifierC>(assignment->m_left);
    int count = m_target ? m_target->size() : 0;
    if (!head || head->m_offset != 0 || count < 4) return self;
    Object* last = static_cast<Object*>(m_target->get(count - 1));
    if (!asKind<PushAsm>(last)) return self;
    bool handler = false, scope = false, read = false;
    int first = count - 1;
    // Walks back from the push of the old frame. The nearest push counts as the handler and the
    // ones before it are tested for -1; the read of the old frame may stand between them. In the
    // usual run, first ends at count - 4.
    for (int i = count - 2; i >= 0 && !(scope && read); --i) {
        Object* statement = static_cast<Object*>(m_target->get(i));
        if (PushAsm* push = asKind<PushAsm>(statement)) {
            first = i;
            if (!handler) {
                handler = true;
            } else {
                Integer* value = static_cast<Integer*>(integerConstantOf(push->m_object));
                scope = value && value->intValue() == -1;
            }
        } else if (AssignmentExpressionC* step = asKind<AssignmentExpressionC>(statement)) {
            first = i;
            read = true;
            if (!asKind<TaskIdentifierC>(step->m_right)) break;
        } else {
            break;
        }
    }
    // Up to here the target is unchanged, so a run that doesn't match leaves its statements where
    // they are.
    if (!scope || !read) return self;
    SmartObject<AsmCodeVector> group = makeObject<AsmCodeVector>(String("try"));
    // The group takes its references before remove drops those of the list; the other order could
    // free the statements.
    for (int i = first; i < count; ++i) group->addObject(static_cast<Object*>(m_target->get(i)));
    group->addObject(assignment);
    m_target->remove(first, count - first);
    return SmartObject<Object>(group.get());
}

// ---------------------------------------------------------------------------
// String instructions

SmartObject<Object> Parser_IntelVM::translateString(x86::Instruction* instruction) {
    using namespace x86;
    bool store = StringStore::s_class.isKindOf(instruction);
    bool move = StringMove::s_class.isKindOf(instruction);
    bool compare = StringCompare::s_class.isKindOf(instruction);
    // Other string instructions, such as a scan, have no call form here and stay assembly.
    if (!store && !move && !compare) return keepInstruction(instruction);
    const char* name = store ? "StringStore" : move ? "StringMove" : "StringCompare";
    TokenDictionary* dictionary = m_state->m_dictionary;
    SmartObject<CallExpressionC> call = makeNode<CallExpressionC>(dictionary);
    if (dictionary) call->m_name = dictionary->getToken(String(name));
    // A store takes its value from EAX, while a move and a compare read through ESI. The call gets
    // the destination, the source and the count, in that order.
    int source = store ? x86EAX : x86ESI;
    for (int reg : {static_cast<int>(x86EDI), source, static_cast<int>(x86ECX)})
        call->m_params.add(registerIdentifier(reg).get());
    SmartObject<Object> result(call.get());
    int count = m_target ? m_target->size() : 0;
    // Three assignments and a repeat prefix right before the instruction are its set-up, as in edi
    // = p, ecx = 10, eax = 0, rep. They are folded with the call into one group, whatever the
    // order of the three. With anything else among them, the call stands alone.
    if (!compare && count >= 4 && StringRepeat::s_class.isKindOf(static_cast<Object*>(m_target->get(count - 1)))) {
        bool setUp = true;
        for (int i = count - 4; i < count - 1; ++i) {
            int reg = assignedRegisterOf(static_cast<Object*>(m_target->get(i)));
            setUp = setUp && (reg == x86ECX || reg == x86EDI || reg == source);
        }
        if (setUp) {
            SmartObject<AsmCodeVector> group = makeObject<AsmCodeVector>(String(name));
            for (int i = count - 4; i < count; ++i) group->addObject(static_cast<Object*>(m_target->get(i)));
            group->addObject(call.get());
            m_target->remove(count - 4, 4);
            result = SmartObject<Object>(group.get());
        }
    }
    // The instruction counts ECX down under a repeat prefix, so the value it held before can't be
    // used further on.
    setRegister(x86ECX, nullptr);
    setRegister(x86ESI, nullptr);
    if (!store) setRegister(x86EDI, nullptr);
    return result;
}

// ---------------------------------------------------------------------------
// The end of the walk and branch copies

void Parser_IntelVM::closeMethod() {
    // Code that ends without a return, goto or switch runs on into what follows. A final goto to
    // the address where the walk stopped shows this, also when the walk stopped early because its
    // steps ran out.
    if (!m_statements || m_statements->size() == 0) return;
    Object* last = static_cast<Object*>(m_statements->get(m_statements->size() - 1));
    if (asKind<ReturnStatementC>(last) || asKind<GotoStatementC>(last) || asKind<SwitchC>(last) ||
        x86::Return::s_class.isKindOf(last))
        return;
    SmartObject<Object> jump = gotoAddress(m_start + m_offset);
    m_statements->add(jump.get());
}

// Walks a branch on a copy, so the registers and stack it changes don't leak into the code after
// it. What comes back is the position, the next label and the frame groups.
void Parser_IntelVM::parseBranch(VectorObject* target, int stop) {
    Parser_IntelVM copy(*this);
    copy.parseBlock(target, stop);
    if (!m_labels) holdReference(m_labels, copy.m_labels);
    // The first prologue and epilogue groups stay the method's, wherever
    // they were met.
    if (!m_saveEsp) holdReference(m_saveEsp, copy.m_saveEsp);
    if (!m_restoreEsp) holdReference(m_restoreEsp, copy.m_restoreEsp);
    // The caller goes on where the branch stopped. Without these two lines the same bytes would be
    // walked again and their labels placed twice.
    m_nextLabel = copy.m_nextLabel;
    m_offset = copy.m_offset;
}

// ---------------------------------------------------------------------------
// The method's parse

namespace {

// One instruction of a function for the result scan.
struct ScannedInstruction {
    uint32_t offset = 0;
    uint32_t end = 0;
    // Null for bytes without an opcode row; isKind then answers false for each class asked about.
    ClassHelper* kind = nullptr;
    bool writesEax = false;   // EAX, AX, AL or AH is the destination
    bool readsEaxAsAddress = false;
    // Offsets count from the function's first byte, and -1 also covers a jump that leaves the
    // function.
    int64_t target = -1;      // a relative jump's target in the function
};

bool isKind(const ScannedInstruction& item, ClassHelper& kind) {
    return item.kind && item.kind->isDerivedFrom(&kind);
}

// A function that returns a single byte may set AL alone, so a write to a part counts like one to
// the whole register.
bool isEaxPart(int reg) { return reg == x86EAX || reg == x86AX || reg == x86AL || reg == x86AH; }

// The first instructions of the code, at most count of them.
std::vector<ScannedInstruction> scanInstructions(const uint8_t* code, uint32_t length, int64_t count) {
    std::vector<ScannedInstruction> items;
    X86Decoder decoder;
    for (uint32_t at = 0; at < length && static_cast<int64_t>(items.size()) < count;) {
        decoder.reset();
        ScannedInstruction item;
        item.offset = at;
        // Moving on by at least one byte keeps the loop from standing still on bytes that don't
        // decode.
        at += static_cast<uint32_t>(std::max(decoder.decode(code + at, length - at), 1));
        item.end = at;
        const X86OpcodeEntry* row = decoder.getRow();
        item.kind = row ? row->m_pClass : nullptr;
        using namespace x86;
        // These kinds write their first operand. A compare is ruled out below even if its class
        // derives from one of them, since it changes flags and not its operand. A first operand in
        // memory doesn't count either.
        const bool writer = isKind(item, Move::s_class) || isKind(item, GetAddress::s_class) ||
                            isKind(item, Arithmetic::s_class) || isKind(item, Logical::s_class) ||
                            isKind(item, Shift::s_class) || isKind(item, Convert::s_class) ||
                            isKind(item, UnaryOp::s_class) || isKind(item, FlagsToAL::s_class);
        item.writesEax = writer && !isKind(item, Compare::s_class) && !decoder.isMemoryOperand(1) &&
                         isEaxPart(decoder.getRegister(1));
        // Both operands are looked at, as EAX may be the base or index on either side: mov [eax],
        // edx and mov ecx, [ebx+eax] both set the flag.
        for (int n = 1; n <= 2; ++n)
            if (decoder.isMemoryOperand(n) && (decoder.getBaseRegister(n) == x86EAX ||
                                               (decoder.hasSIB() && decoder.getIndexRegister() == x86EAX)))
                item.readsEaxAsAddress = true;
        if (isKind(item, Jump::s_class) && decoder.isImmediateOperand(1) && !decoder.hasMemoryOperand()) {
            // The displacement is signed in its own width: the single byte 0xFC means -4, not 252.
            int32_t d = static_cast<int32_t>(decoder.getImmediate(1));
            if (decoder.getImmediateSize() == 1) d = static_cast<int8_t>(d);
            else if (decoder.getImmediateSize() == 2) d = static_cast<int16_t>(d);
            const int64_t target = static_cast<int64_t>(at) + d;
            if (target >= 0 && target < static_cast<int64_t>(length)) item.target = target;
        }
        items.push_back(item);
    }
    return items;
}

// Whether EAX holds a value the function made when one of its RETs runs:
// walking back from each RET along every path (the instructions before it,
// and the jumps to each instruction passed), the first instruction that
// writes EAX is met before any call, and EAX is not used as an address
// between it and the RET (then it held a pointer the function worked
// through, not its result). Each instruction is walked from once, so the
// scan is linear in the function's size; only the instructions the walk
// can reach (at most count) are scanned.
bool setsEaxBeforeReturn(const uint8_t* code, uint32_t length, int64_t count, int64_t* scanned) {
    const std::vector<ScannedInstruction> items = scanInstructions(code, length, count);
    *scanned += static_cast<int64_t>(items.size());
    // Maps a target offset to the jumps that lead there, so the walk back can follow them without
    // searching the whole list for each instruction.
    std::map<uint32_t, std::vector<size_t>> jumpsTo;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].target >= 0) jumpsTo[static_cast<uint32_t>(items[i].target)].push_back(i);
    }
    // A point to walk back from: the instruction before which EAX is
    // looked for, and whether EAX was used as an address after it.
    std::vector<std::pair<size_t, bool>> work;
    // Seen is kept apart for the two states of addressed, because a walk that fails with EAX used
    // as an address may succeed without it. An instruction is therefore passed at most once in
    // each state.
    std::vector<bool> seen[2] = {std::vector<bool>(items.size(), false), std::vector<bool>(items.size(), false)};
    for (size_t i = 0; i < items.size(); ++i)
        if (isKind(items[i], x86::Return::s_class)) work.emplace_back(i, false);
    while (!work.empty()) {
        auto [i, addressed] = work.back();
        work.pop_back();
        for (;;) {
            // The jumps that reach this instruction are paths to it too.
            auto jumps = jumpsTo.find(items[i].offset);
            if (jumps != jumpsTo.end())
                for (size_t source : jumps->second)
                    if (!seen[addressed][source]) {
                        seen[addressed][source] = true;
                        work.emplace_back(source, addressed);
                    }
            // The start of the function was reached without a write, so on this path EAX is still
            // what the caller left in it.
            if (i == 0) break;
            const ScannedInstruction& before = items[--i];
            using namespace x86;
            // A return or an unconditional jump doesn't run on into the next instruction, so no
            // path comes from there. After a call EAX holds the callee's value, which is no
            // evidence of a result made here.
            if (isKind(before, Return::s_class) || (isKind(before, Jump::s_class) && !isKind(before, If::s_class)) ||
                isKind(before, Call::s_class))
                break;
            // The write is tested before the address use of the same instruction, so mov eax,
            // [eax+4] followed by RET counts as a result. With mov eax, [ecx], then mov [eax], edx
            // and RET, addressed is already set and the path proves nothing.
            if (before.writesEax) {
                if (!addressed) return true;
                break;
            }
            addressed = addressed || before.readsEaxAsAddress;
            // Another walk has already gone on from here in the same state; without this test a
            // loop in the code would be followed without end.
            if (seen[addressed][i]) break;
            seen[addressed][i] = true;
        }
    }
    return false;
}

// A function that no caller showed to return a value, and whose signature
// no decorated name gave, returns EAX when it sets EAX before a RET.
void inferResultFromReturns(MethodPE* method, const Parser_IntelVM& assembly) {
    if (method->m_returnType || (method->m_flagsPE & MethodPE::kSignatureDeclared) || method->m_callType > 4) return;
    // Relies on translateMethod having ruled out an m_length of 0, which also means that the code
    // base is set and the method's first byte lies within the section.
    const uint8_t* code = assembly.m_codeBase + (assembly.m_start - assembly.m_sectionStart);
    Parser_IntelVM_State* state = assembly.getState();
    if (!setsEaxBeforeReturn(code, assembly.m_length, state->m_workLimit, &state->m_scanned)) return;
    SmartObject<TypeBase> dword = TypeBase::getBasicType(TypeDword::s_name);
    if (!dword) return;
    method->m_returnType = dword.get();
    // m_returnType is a plain pointer that counts as an owner, and the smart pointer gives up its
    // own reference on return, so one has to be added.
    method->m_returnType->AddRef();
}

// The last line of a translation that ran out of steps: a comment, so the
// text still compiles.
void noteStopped(ObjectBlock* block, int64_t limit) {
    TokenDictionary* dictionary = block->getDictionary();
    // The note's text is held as a dictionary token, so a block without a dictionary gets no note.
    if (!dictionary) return;
    SmartObject<ObjectComment> note = makeNode<ObjectComment>(dictionary);
    note->m_comments.add(dictionary->getToken(String(" The translation stops here: the rest would take more than ") +
                                              String::valueOf(static_cast<int32_t>(limit)) + String(" steps")));
    block->add(note.get());
}

}  // namespace

// Returns the steps taken by the passes that ran, or 0 when there was nothing to translate, in
// which case scanned is not written. With translate false, only the assembly form is made.
int64_t translateMethod(MethodPE* method, bool translate, int64_t* scanned) {
    if (!method || method->m_size == 0 || !method->isInCode()) return 0;
    Parser_IntelVM assembly(method, Parser_IntelVM::assemblyPass);
    if (assembly.m_length == 0) return 0;
    const int64_t limit = Parser_IntelVM::workLimit(assembly.m_length);
    assembly.getState()->m_workLimit = limit;
    // Runs after the limit is set, because the limit bounds its scan, and before parseAsm, because
    // the return statements depend on the type it finds.
    inferResultFromReturns(method, assembly);
    assembly.parseAsm();
    holdReference(method->m_pListing, assembly.getListing());
    SmartObject<ParsedAsmBlockC> parsed = makeNode<ParsedAsmBlockC>(method->getDictionary());
    parsed->initObjects(assembly.getStatements());
    if (assembly.outOfSteps()) noteStopped(parsed, limit);
    holdReference(method->m_pParsedAsm, parsed.get());
    const int64_t assemblySteps = assembly.getState()->m_work;
    if (scanned) *scanned = assembly.getState()->m_scanned;
    if (!translate || method->m_callType > 4) {
        // Drops a C++ block left from an earlier parse, so that it can't be shown next to a newer
        // assembly form.
        holdReference(method->m_pCBlock, static_cast<BlockC*>(nullptr));
        return assemblySteps;
    }
    SmartObject<BlockC> block = makeNode<BlockC>(method->getDictionary());
    block->setName(String("C++"));
    // The second pass has a parser of its own on the same method, so registers and stack start
    // afresh. It works from the statements of the first pass and gets the same limit, counted
    // separately.
    Parser_IntelVM cPass(method, Parser_IntelVM::cPass);
    cPass.getState()->m_workLimit = limit;
    cPass.translateStatements(assembly.getStatements(), block);
    // If the assembly pass was cut short, the C++ pass had only part of the statements to work
    // from, so its block gets the note as well, even when its own steps sufficed.
    if (assembly.outOfSteps() || cPass.outOfSteps()) noteStopped(block, limit);
    holdReference(method->m_pCBlock, block.get());
    // Adds to the count stored after the first pass, so the caller gets the sum of both.
    if (scanned) *scanned += cPass.getState()->m_scanned;
    return assemblySteps + cPass.getState()->m_work;
}
