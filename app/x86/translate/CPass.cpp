// The C pass: the parsed statements replayed on a fresh machine state into
// a "C++" block. Pushes, pops and register assignments only move values;
// stores, calls, conditions and returns are written with the values the
// registers hold.
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/VariableC.h"
#include "lang/Number.h"
#include "reflect/Type.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"

#include <cctype>
#include <string>

using codemodel::asKind;

namespace CPassLocal {
namespace {

// The running number from m_state->m_retCounter is appended, so a counter of 3 names the result
// ret_3.
constexpr const char* kResultPrefix = "ret_";
// A register value larger than this is not carried forward: repeated
// arithmetic on one register would otherwise build a tree that doubles with
// every step (ADD EAX,EAX).
constexpr int kMaxValueNodes = 48;

// Gives the new node its dictionary before anything else is set on it. The makers in this file go
// through here rather than calling makeObject directly for expression and statement nodes.
template <class T>
SmartObject<T> makeNode(TokenDictionary* dictionary) {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(dictionary);
    return node;
}

Token operatorToken(int op) { return Token(static_cast<uint32_t>(op), tokenOperator); }

// Counts tree nodes but gives up at the limit, so a huge tree costs no more than a small one. The
// right side gets only what the left side leaves over, which keeps the result at or below the
// limit. A caller that must tell "exactly 48" from "more" therefore passes 49 and checks for a
// result above 48.
int countNodes(const Object* expression, int limit) {
    if (!expression || limit <= 0) return 0;
    if (const BinaryExpressionC* binary = asKind<BinaryExpressionC>(expression)) {
        int left = countNodes(binary->m_left, limit - 1);
        return 1 + left + countNodes(binary->m_right, limit - 1 - left);
    }
    if (const UnaryExpressionC* unary = asKind<UnaryExpressionC>(expression))
        return 1 + countNodes(unary->m_expression, limit - 1);
    // Any other kind of node counts as one, whatever it holds inside.
    return 1;
}

// Register ids below x86EAX are the partial registers, while m_regs is indexed from x86EAX upward.
// A negative id means "not a register" and is not narrow.
bool isNarrow(int reg) { return reg >= 0 && reg < x86EAX; }

// The resolving methods return an empty pointer when they have no better value to offer. This
// keeps the original expression in that case, so a made node does not lose an operand.
SmartObject<ExpressionC> orElse(SmartObject<ExpressionC> value, ExpressionC* fallback) {
    return value ? value : SmartObject<ExpressionC>(fallback);
}

SmartObject<ExpressionC> makeReference(TokenDictionary* dictionary, ExpressionC* left, int op, ExpressionC* right) {
    SmartObject<ReferenceExpressionC> reference = makeNode<ReferenceExpressionC>(dictionary);
    reference->setLeft(left);
    reference->m_operator = operatorToken(op);
    reference->setRight(right);
    return SmartObject<ExpressionC>(reference.get());
}

}  // namespace
}  // namespace CPassLocal

// Takes counted references, so the saved values outlive later changes to m_regs. Only the register
// values are copied: m_stack, m_espWords and m_ebpWords are not part of the snapshot.
Parser_IntelVM::RegisterFile Parser_IntelVM::saveRegisters() const {
    RegisterFile saved;
    for (int i = 0; i < kRegisterCount; ++i) saved.values[i] = SmartObject<ExpressionC>(m_regs[i]);
    return saved;
}

void Parser_IntelVM::restoreRegisters(const RegisterFile& saved) {
    for (int i = 0; i < kRegisterCount; ++i) holdReference(m_regs[i], saved.values[i].get());
}

// ESP and EBP keep the frame: the stack's bookkeeping follows them apart.
void Parser_IntelVM::mergeRegisters(const RegisterFile& other) {
    // Keeps a register only if both paths left the very same node in it. The comparison is by
    // pointer, so two equal trees built separately count as different. A register that differs
    // becomes null, meaning unknown, and later uses are written with the register's own name.
    for (int i = 0; i < kRegisterCount; ++i) {
        if (i + x86EAX == x86ESP || i + x86EAX == x86EBP) continue;
        if (m_regs[i] != other.values[i].get()) holdReference(m_regs[i], static_cast<ExpressionC*>(nullptr));
    }
}

// Tells whether control cannot run past the end of a block, judged by its last child alone and
// following nested BlockC blocks down. An empty or null block runs on. A block that ends in a
// conditional also counts as running on, which makes the caller merge registers rather than trust
// one path.
bool Parser_IntelVM::endsFlow(Object* list) {
    ObjectBlock* block = asKind<ObjectBlock>(list);
    Object* last = block && block->getChildCount() > 0 ? block->getChild(block->getChildCount() - 1) : nullptr;
    if (BlockC* inner = asKind<BlockC>(last)) return endsFlow(inner);
    return asKind<ReturnStatementC>(last) || asKind<GotoStatementC>(last) || asKind<SwitchC>(last) ||
           (last && x86::Return::s_class.isKindOf(last));
}

// Walks the untranslated tree ahead of the translation, because a backward goto comes after its
// label and would otherwise be unknown when the label is reached.
void Parser_IntelVM::collectGotoTargets(Object* statement) {
    if (GotoStatementC* jump = asKind<GotoStatementC>(statement)) {
        if (!asKind<GotoMethodPE>(jump)) m_gotoTargets.insert(std::string(jump->tokenToString(jump->m_label).c_str()));
        return;
    }
    // A conditional can keep its body in m_code as well as among its children, so the walk takes
    // the code slot here and then goes on to the child list below.
    if (ConditionalC* conditional = asKind<ConditionalC>(statement))
        if (conditional->m_code) collectGotoTargets(conditional->m_code);
    if (ObjectBlock* block = asKind<ObjectBlock>(statement))
        for (int i = 0; i < block->getChildCount(); ++i) collectGotoTargets(block->getChild(i));
}

void Parser_IntelVM::translateStatements(VectorObject* list, ObjectBlock* block) {
    if (!list) return;
    // Only the outermost call finds no root block. It scans the whole statement list for goto
    // targets once, before the first statement is translated; nested calls reuse that set.
    if (!m_rootBlock) {
        m_rootBlock = block;
        for (int i = 0; i < list->size(); ++i) collectGotoTargets(static_cast<Object*>(list->get(i)));
    }
    // m_block is where materialize writes, so it must name the block being filled and go back to
    // the outer one when a nested list is done.
    ObjectBlock* saved = m_block;
    m_block = block;
    ++m_nDepth;
    for (int i = 0; i < list->size(); ++i) {
        // The translation may itself add assignments to m_block. The returned statement is added
        // only afterwards, so those assignments stand in front of it, in the order the machine
        // needs.
        SmartObject<Object> statement = translateStatement(static_cast<Object*>(list->get(i)), block);
        if (statement) block->add(statement.get());
    }
    --m_nDepth;
    m_block = saved;
}

// Translates one element and returns the statement to write, or an empty pointer when the element
// only changed the register and stack state. The order of the tests matters: assignments are
// caught before the general binary case, and the catch-all for statements comes after the kinds
// that need special treatment.
SmartObject<Object> Parser_IntelVM::translateStatement(Object* element, ObjectBlock* block) {
    // When takeStep refuses, the element is left out and the machine state stays as it is.
    if (!takeStep()) return SmartObject<Object>();
    if (PushAsm* push = asKind<PushAsm>(element)) {
        ExpressionC* value = getRegisterOf(push->m_object);
        // The value is fixed at the time of the push. After PUSH EAX with EAX holding ret_0, a
        // later MOV EAX,5 does not change the argument, which stays ret_0. Where no register value
        // is known, the pushed expression itself goes on the stack.
        m_stack.push(value ? value : push->m_object);
        return SmartObject<Object>();
    }
    if (PopAsm* pop = asKind<PopAsm>(element)) {
        SmartObject<Object> value = m_stack.pop();
        int reg = registerIdOf(pop->m_object);
        // A popped object that is no expression leaves the register unknown. A pop into something
        // other than a register still removes the value from m_stack.
        if (reg >= 0) setRegister(reg, asKind<ExpressionC>(value.get()));
        return SmartObject<Object>();
    }
    if (asKind<UnaryOpAsm>(element)) return SmartObject<Object>();
    if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(element))
        return translateAssignment(assignment);
    if (asKind<BinaryExpressionC>(element)) return translateBinary(element);
    if (asKind<UnaryExpressionC>(element)) return translateUnary(element);
    if (CallExpressionC* call = asKind<CallExpressionC>(element)) {
        SmartObject<CallExpressionC> translated = translateCallC(call);
        // A callee may change EAX, ECX and EDX under the usual x86 conventions, so their values
        // end here, while EBX, ESI and EDI are carried on. This has to follow translateCallC,
        // which may still read the object from ECX.
        for (int reg : {x86EAX, x86ECX, x86EDX}) setRegister(reg, nullptr);
        return SmartObject<Object>(translated.get());
    }
    if (IntelIfConditionalC* conditional = asKind<IntelIfConditionalC>(element)) return translateIfC(conditional);
    if (ElseConditionalC* other = asKind<ElseConditionalC>(element)) {
        // The else part starts where the if-block's condition was tested;
        // after it, the paths through both parts meet.
        SmartObject<ElseConditionalC> made = CPassLocal::makeNode<ElseConditionalC>(m_state->m_dictionary);
        // Copied to locals because an if nested in the else part runs translateIfC again and
        // overwrites both members.
        const RegisterFile afterThen = m_afterThen;
        const bool thenFallsThrough = m_thenFallsThrough;
        restoreRegisters(m_beforeIf);
        SmartObject<VectorObject> list = other->m_objects.getChildren();
        // Past kMaxDepth the else block is still made but stays empty, which bounds the recursion.
        if (list && m_nDepth < kMaxDepth) translateStatements(list, made);
        if (endsFlow(other)) restoreRegisters(thenFallsThrough ? afterThen : m_beforeIf);
        else if (thenFallsThrough) mergeRegisters(afterThen);
        return SmartObject<Object>(made.get());
    }
    // Paths that jump to a label meet the one that runs into it.
    if (LabelStatementC* label = asKind<LabelStatementC>(element); label && !asKind<GotoStatementC>(label)) {
        // A label that no collected goto names is reached only from above, so the values carried
        // so far still hold. At a real target the other paths may bring different values, and the
        // registers are written by name from here on. ESP and EBP are exempt, as in
        // mergeRegisters.
        if (m_gotoTargets.count(std::string(label->tokenToString(label->m_label).c_str())))
            for (int reg = x86EAX; reg <= x86EDI; ++reg)
                if (reg != x86ESP && reg != x86EBP) setRegister(reg, nullptr);
        return SmartObject<Object>(element);
    }
    if (asKind<SwitchC>(element)) return translateSwitchC(element);
    if (asKind<ReturnStatementC>(element)) {
        MethodPE* method = m_state->m_method;
        SmartObject<ReturnStatementC> ret = CPassLocal::makeNode<ReturnStatementC>(m_state->m_dictionary);
        // For a method with a return type other than void, the result is whatever EAX holds at
        // this point. With EAX unknown the statement names the register itself.
        if (method->m_returnType && !isTypeOf(TypeVoid::s_class, method->m_returnType)) {
            ExpressionC* value = getRegister(x86EAX);
            SmartObject<ExpressionC> expression;
            // The carried value is translated once more so that registers inside it are replaced
            // too. For kinds that give no statement, such as a plain name, orElse keeps the value
            // as it is.
            if (value) expression = CPassLocal::orElse(SmartObject<ExpressionC>(asKind<ExpressionC>(translateStatement(value, block).get())), value);
            else expression = SmartObject<ExpressionC>(registerIdentifier(x86EAX).get());
            ret->setExpression(expression);
        }
        return SmartObject<Object>(ret.get());
    }
    if (AsmCodeVector* group = asKind<AsmCodeVector>(element)) return applyGroup(group);
    if (VariableC* local = asKind<VariableC>(element)) {
        adoptLocal(local);
        return SmartObject<Object>();
    }
    // Remaining statements, gotos among them, are placed in the C block as the same object, not as
    // a copy.
    if (asKind<StatementC>(element)) return SmartObject<Object>(element);
    if (x86::Instruction* instruction = asKind<x86::Instruction>(element)) {
        // This runs even for instructions that write nothing into the block, because registers
        // they change must not keep an outdated value.
        forgetWritten(instruction);
        // A call the assembly pass could not resolve stays as its instruction.
        if (x86::Call::s_class.isKindOf(element)) return SmartObject<Object>(element);
    }
    return SmartObject<Object>();
}

SmartObject<Object> Parser_IntelVM::translateAssignment(AssignmentExpressionC* assignment) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    TaskIdentifierC* taskRight = asKind<TaskIdentifierC>(assignment->m_right);
    TaskIdentifierC* taskLeft = asKind<TaskIdentifierC>(assignment->m_left);
    // An assignment from or to a TaskIdentifierC at offset 0 is left out of the C block, and the
    // registers keep their values.
    if ((taskRight && taskRight->m_offset == 0) || (taskLeft && taskLeft->m_offset == 0)) return SmartObject<Object>();
    int op = static_cast<int>(assignment->m_operator.value());
    CallExpressionC* call = asKind<CallExpressionC>(assignment->m_right);
    // True when the callee is known or the call is of a more specific kind than CallExpressionC. A
    // plain call without a method is one the pass built itself, and it is handled as an ordinary
    // value further down.
    bool bound = call && (call->m_method || call->getClass() != &CallExpressionC::s_class);
    if (bound && m_state->m_pool && dictionary) {
        // The call is written once, as ret_N = call, and EAX then carries only the name ret_N.
        // Carrying the call itself would repeat it at each later use of EAX.
        SmartObject<IdentifierExpressionC> result = callResult(call);
        SmartObject<AssignmentExpressionC> made = CPassLocal::makeNode<AssignmentExpressionC>(dictionary);
        made->setLeft(result);
        made->m_operator = assignment->m_operator;
        // Must come before ECX is cleared below, because a member call may take its object from
        // there.
        made->setRight(translateCallC(call));
        setRegister(x86EAX, result);
        setRegister(x86ECX, nullptr);
        return SmartObject<Object>(made.get());
    }
    // The right side is resolved before the target register changes, so an operand that reads the
    // target sees its old value.
    SmartObject<ExpressionC> value;
    if (call)
        value = SmartObject<ExpressionC>(translateCallC(call).get());
    else
        value = CPassLocal::orElse(resolveOperand(assignment->m_right), assignment->m_right);
    int reg = registerIdOf(assignment->m_left);
    if (reg == x86ESP || reg == x86EBP) return adjustStackRegister(reg, op, value);
    if (reg >= 0) {
        // Gives the plain operator behind a compound one, as + for +=, or zero when there is none.
        // Zero leads to the last branch, where the operation is written out instead of being
        // folded.
        int plain = binaryOperatorOf(op);
        if (op == OperatorId::kAssign || op == OperatorId::kAnd) {
            setRegister(reg, value);
            // For a full register the value is only carried and no statement is written. For a
            // narrow one the assignment is also written, by the code at the end of the method.
            if (!CPassLocal::isNarrow(reg)) return SmartObject<Object>();
        } else if (plain) {
            // Folds the operation into the carried value: with EAX holding x, ADD EAX,4 leaves x +
            // 4 in EAX and writes nothing. An unknown register enters the tree under its own name.
            ExpressionC* current = getRegister(reg);
            SmartObject<ArithmeticExpressionC> combined = CPassLocal::makeNode<ArithmeticExpressionC>(dictionary);
            combined->setLeft(current ? current : static_cast<ExpressionC*>(registerIdentifier(reg).get()));
            combined->m_operator = CPassLocal::operatorToken(plain);
            combined->setRight(value);
            // Repeated ADD EAX,EAX starting from a single node gives 3, 7, 15 and 31 nodes, all
            // carried. The fifth would give 63, over the limit, so it is written out instead. The
            // limit passed is one above the maximum so that a larger tree can be recognised.
            if (!CPassLocal::isNarrow(reg) && CPassLocal::countNodes(combined, CPassLocal::kMaxValueNodes + 1) <= CPassLocal::kMaxValueNodes) {
                setRegister(reg, combined);
                return SmartObject<Object>();
            }
            // The order matters: materialize reads the carried value, so clearing the register
            // first would leave nothing to write. Afterwards the register is unknown here, and
            // later code refers to it by name.
            materialize(reg);
            setRegister(reg, nullptr);
        } else {
            materialize(reg);
            setRegister(reg, nullptr);
        }
    }
    SmartObject<AssignmentExpressionC> made = CPassLocal::makeNode<AssignmentExpressionC>(dictionary);
    // A register on the left stays a register. A memory operand is resolved, so its base register
    // is replaced by the value it holds.
    made->setLeft(reg >= 0 ? assignment->m_left : CPassLocal::orElse(resolveOperand(assignment->m_left), assignment->m_left).get());
    made->m_operator = assignment->m_operator;
    made->setRight(value);
    return SmartObject<Object>(made.get());
}

// The name of a call's result, declared as a local of the callee's return
// type (a dword when it has none) before the assignment that sets it.
SmartObject<IdentifierExpressionC> Parser_IntelVM::callResult(CallExpressionC* call) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    // The buffer is a member reused between calls, so it is emptied before the name is put
    // together.
    m_nameBuffer.setLength(0);
    m_nameBuffer.append(CPassLocal::kResultPrefix).append(static_cast<int>(m_state->m_retCounter++));
    const String name = m_nameBuffer.toString();
    SmartObject<VariableC> variable = makeObject<VariableC>();
    variable->setDictionary(nullptr, dictionary);
    MethodC* callee = call->m_method;
    // A callee declared void counts as having no return type here, since the code does assign its
    // result.
    if (callee && callee->m_returnType && !isTypeOf(TypeVoid::s_class, callee->m_returnType))
        variable->setType(callee->m_returnType);
    else
        variable->setType(TypeBase::getBasicType(TypeDword::s_name));
    variable->m_name = name;
    declareLocal(variable.get());
    return m_state->m_pool->getIdentifier(dictionary->getIdentifierToken(name));
}

// A compound assignment written out works on the register's value: the
// value carried so far is written first, or it would be lost.
void Parser_IntelVM::materialize(int reg) {
    ExpressionC* value = getRegister(reg);
    SmartObject<RegisterIdentifierC> identifier = registerIdentifier(reg);
    // There is nothing to write when the register is unknown, holds the uninitialized marker or
    // already holds its own name, which would give EAX = EAX. Without a current block there is no
    // place to write to.
    if (!m_block || !value || value == m_state->m_uninitialized || value == identifier.get()) return;
    SmartObject<AssignmentExpressionC> made = CPassLocal::makeNode<AssignmentExpressionC>(m_state->m_dictionary);
    made->setLeft(identifier);
    made->m_operator = CPassLocal::operatorToken(OperatorId::kAssign);
    made->setRight(value);
    // Goes straight into the current block and so lands ahead of the statement now being
    // translated, which translateStatements adds only after it returns.
    m_block->add(made.get());
}

// Handles changes to ESP and EBP. Constant steps only move the word counters, plain assignments
// only move values, and anything else is written out with the register forgotten.
SmartObject<Object> Parser_IntelVM::adjustStackRegister(int reg, int op, ExpressionC* value) {
    Integer* constant = static_cast<Integer*>(integerConstantOf(value));
    if (constant && (op == OperatorId::kMinusAssign || op == OperatorId::kPlusAssign)) {
        // The counters grow as the stack grows downward: SUB ESP,12 adds 3 words and ADD ESP,8
        // takes away 2. The division drops a remainder, so 6 bytes count as one word.
        int32_t words = constant->intValue() / 4;
        (reg == x86ESP ? m_espWords : m_ebpWords) += op == OperatorId::kMinusAssign ? words : -words;
        return SmartObject<Object>();
    }
    if (op == OperatorId::kAssign || op == OperatorId::kAnd) {
        setRegister(reg, value);
        return SmartObject<Object>();
    }
    // After any other operator the result cannot be followed, so the register becomes unknown
    // before the assignment is written with its name. The caller's reference keeps value alive
    // across this.
    setRegister(reg, nullptr);
    SmartObject<AssignmentExpressionC> made = CPassLocal::makeNode<AssignmentExpressionC>(m_state->m_dictionary);
    made->setLeft(registerIdentifier(reg));
    made->m_operator = CPassLocal::operatorToken(op);
    made->setRight(value);
    return SmartObject<Object>(made.get());
}

// Rewrites an operand with the values the registers hold now. It builds new nodes rather than
// changing the parsed ones, and returns the expression itself where nothing applies. The result is
// empty for a null operand or a register without a known value, so callers wrap it in orElse.
SmartObject<ExpressionC> Parser_IntelVM::resolveOperand(ExpressionC* expression) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    ObjectFilePE* file = m_state->m_objectFile;
    if (!expression) return SmartObject<ExpressionC>();
    if (asKind<RegisterIdentifierC>(expression)) return SmartObject<ExpressionC>(getRegisterOf(expression));
    if (IndirectIdentifierC* memory = asKind<IndirectIdentifierC>(expression)) {
        ExpressionC* base = getRegister(memory->m_regId);
        ExpressionC* object = base ? base : static_cast<ExpressionC*>(registerIdentifier(memory->m_regId).get());
        if (asKind<StackIdentifierC>(memory)) {
            SmartObject<ExpressionC> slot = stackOperand(memory->m_regId, memory->m_index);
            // When the base is the stack marker, the slot's own name says enough. For any other
            // base the slot is written as a member of that object, with a dot.
            if (base && base == m_state->m_stackConstant) return slot;
            return CPassLocal::makeReference(dictionary, object, OperatorId::kDot, slot);
        }
        // Memory reached through a register becomes a member access on the register's value: with
        // ECX holding p, a read through ECX is written as p->field. An unknown base leaves the
        // register's name on the left.
        return CPassLocal::makeReference(dictionary, object, OperatorId::kArrow, memberField(base, memory->m_regId, memory->m_index));
    }
    if (IndirectAddressIdentifierC* memory = asKind<IndirectAddressIdentifierC>(expression)) {
        VariableC* variable = file ? asKind<VariableC>(file->getStaticType(memory->m_address)) : nullptr;
        // An address without a known static variable, or a translation without an object file,
        // leaves the operand as it was parsed.
        if (!variable) return SmartObject<ExpressionC>(expression);
        SmartObject<FieldIdentifierC> field = CPassLocal::makeNode<FieldIdentifierC>(dictionary);
        field->m_var = variable;
        return SmartObject<ExpressionC>(field.get());
    }
    if (AddressIdentifierC* address = asKind<AddressIdentifierC>(expression)) {
        VariableC* variable = file ? asKind<VariableC>(file->getStaticType(address->m_address)) : nullptr;
        // Only a static variable that belongs to a namespace can be written as scope::name, and
        // the pool must exist to supply the scope's identifier. Otherwise the address stays.
        if (!variable || !variable->m_static || !variable->m_namespace || !m_state->m_pool)
            return SmartObject<ExpressionC>(expression);
        SmartObject<FieldIdentifierC> field = CPassLocal::makeNode<FieldIdentifierC>(dictionary);
        field->m_var = variable;
        SmartObject<NamespaceIdentifierC> space = m_state->m_pool->getNamespaceIdentifier(variable->m_namespace);
        return CPassLocal::makeReference(dictionary, space, OperatorId::kScope, field);
    }
    if (Integer* constant = static_cast<Integer*>(integerConstantOf(expression))) {
        // A constant that equals the address of a known static variable is replaced by that
        // variable. Zero is never looked up, so an ordinary 0 stays a number.
        VariableC* variable = constant->intValue() != 0 && file
                                  ? asKind<VariableC>(file->getStaticType(static_cast<uint32_t>(constant->intValue())))
                                  : nullptr;
        if (!variable) return SmartObject<ExpressionC>(expression);
        SmartObject<FieldIdentifierC> field = CPassLocal::makeNode<FieldIdentifierC>(dictionary);
        field->m_var = variable;
        return SmartObject<ExpressionC>(field.get());
    }
    // Operators over registers (NEG EAX gives EAX = -EAX) are written with
    // the registers' values, or the value would name the register itself.
    if (asKind<PreUnaryExpressionC>(expression) || asKind<CastExpressionC>(expression))
        return SmartObject<ExpressionC>(asKind<ExpressionC>(translateUnary(expression).get()));
    // Both sides are resolved recursively into a new node of the same kind, since the parsed tree
    // may be read again and must keep its register names.
    if (asKind<ArithmeticExpressionC>(expression) || asKind<LogicalExpressionC>(expression)) {
        BinaryExpressionC* binary = static_cast<BinaryExpressionC*>(expression);
        SmartObject<BinaryExpressionC> made =
            asKind<ArithmeticExpressionC>(expression)
                ? SmartObject<BinaryExpressionC>(CPassLocal::makeNode<ArithmeticExpressionC>(dictionary).get())
                : SmartObject<BinaryExpressionC>(CPassLocal::makeNode<LogicalExpressionC>(dictionary).get());
        made->setLeft(CPassLocal::orElse(resolveOperand(binary->m_left), binary->m_left));
        made->m_operator = binary->m_operator;
        made->setRight(CPassLocal::orElse(resolveOperand(binary->m_right), binary->m_right));
        return SmartObject<ExpressionC>(made.get());
    }
    return SmartObject<ExpressionC>(expression);
}

// Used for comparisons and other binary expressions that stand alone, such as the conditions
// translateIfC passes in. The operator is kept, and each side that cannot be resolved is reused as
// parsed.
SmartObject<Object> Parser_IntelVM::translateBinary(Object* expression) {
    BinaryExpressionC* binary = static_cast<BinaryExpressionC*>(expression);
    SmartObject<BinaryExpressionC> made = CPassLocal::makeNode<BinaryExpressionC>(m_state->m_dictionary);
    made->setLeft(CPassLocal::orElse(resolveOperand(binary->m_left), binary->m_left));
    made->m_operator = binary->m_operator;
    made->setRight(CPassLocal::orElse(resolveOperand(binary->m_right), binary->m_right));
    return SmartObject<Object>(made.get());
}

SmartObject<Object> Parser_IntelVM::translateUnary(Object* expression) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    if (CastExpressionC* cast = asKind<CastExpressionC>(expression)) {
        SmartObject<CastExpressionC> made = CPassLocal::makeNode<CastExpressionC>(dictionary);
        holdReference(made->m_dataType, cast->m_dataType);
        made->setExpression(CPassLocal::orElse(resolveOperand(cast->m_expression), cast->m_expression));
        return SmartObject<Object>(made.get());
    }
    if (PreUnaryExpressionC* unary = asKind<PreUnaryExpressionC>(expression)) {
        SmartObject<PreUnaryExpressionC> made = CPassLocal::makeNode<PreUnaryExpressionC>(dictionary);
        made->m_operator = unary->m_operator;
        made->setExpression(CPassLocal::orElse(resolveOperand(unary->m_expression), unary->m_expression));
        return SmartObject<Object>(made.get());
    }
    // Unary expressions that are neither casts nor prefix operators are returned unchanged, with
    // any registers in them still named.
    return SmartObject<Object>(expression);
}

// Builds a new call of the same kind, with its object and arguments taken from the register and
// stack state. Apart from calls through a register and calls the pass made itself, it consumes
// values from m_stack, so a call must be translated once, in program order.
SmartObject<CallExpressionC> Parser_IntelVM::translateCallC(CallExpressionC* call) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    if (RegisterCallC* through = asKind<RegisterCallC>(call)) {
        ExpressionC* value = through->m_address ? getRegister(through->m_address->m_regId) : nullptr;
        if (!value || !dictionary) return SmartObject<CallExpressionC>(call);
        SmartObject<CallExpressionC> made = CPassLocal::makeNode<CallExpressionC>(dictionary);
        // The text of the register's value becomes the name being called. No parameter list is
        // known here, so no arguments are collected and m_stack is left alone.
        made->m_name = dictionary->getIdentifierToken(value->toString());
        return made;
    }
    MethodPE* method = asKind<MethodPE>(call->m_method);
    SmartObject<CallExpressionC> made;
    if (ObjectCallC* member = asKind<ObjectCallC>(call)) {
        SmartObject<ObjectCallC> object = CPassLocal::makeNode<ObjectCallC>(dictionary);
        object->m_operator = member->m_operator;
        SmartObject<ExpressionC> target;
        // Call type 3 passes the object in ECX. Other non-static methods take it from the top of
        // the stack, and a static or unknown method keeps the object written in the call.
        if (method && method->m_callType == 3) {
            ExpressionC* value = getRegister(x86ECX);
            target = value ? CPassLocal::orElse(resolveOperand(value), value) : SmartObject<ExpressionC>(registerIdentifier(x86ECX).get());
        } else if (method && !method->isStatic()) {
            // Popping the object here leaves only the real arguments on top for collectArguments,
            // so this must happen before that call.
            target = SmartObject<ExpressionC>(asKind<ExpressionC>(m_stack.pop().get()));
        } else {
            target = CPassLocal::orElse(resolveOperand(member->m_object), member->m_object);
        }
        holdReference(object->m_object, target.get());
        made = SmartObject<CallExpressionC>(object.get());
    } else if (NamespaceCallC* scoped = asKind<NamespaceCallC>(call)) {
        SmartObject<NamespaceCallC> copy = CPassLocal::makeNode<NamespaceCallC>(dictionary);
        copy->m_namespace = scoped->m_namespace;
        made = SmartObject<CallExpressionC>(copy.get());
    } else if (asKind<GlobalCallC>(call)) {
        made = SmartObject<CallExpressionC>(CPassLocal::makeNode<GlobalCallC>(dictionary).get());
    } else if (IndirectCallC* indirect = asKind<IndirectCallC>(call)) {
        SmartObject<IndirectCallC> copy = CPassLocal::makeNode<IndirectCallC>(dictionary);
        copy->m_var = indirect->m_var;
        made = SmartObject<CallExpressionC>(copy.get());
    } else {
        made = CPassLocal::makeNode<CallExpressionC>(dictionary);
    }
    made->m_method = call->m_method;
    made->m_name = call->m_name;
    if (!call->m_method && call->getClass() == &CallExpressionC::s_class) {
        // Calls the pass made itself (string operations, x87 functions)
        // keep their arguments, with the values the registers hold.
        for (int i = 0; i < call->m_params.size(); ++i) {
            ExpressionC* argument = asKind<ExpressionC>(call->m_params.get(i));
            made->m_params.add(CPassLocal::orElse(resolveOperand(argument), argument).get());
        }
        return made;
    }
    collectArguments(made);
    return made;
}

void Parser_IntelVM::collectArguments(CallExpressionC* call) {
    MethodC* method = call->m_method;
    if (!method || !method->m_params) {
        // Without a parameter list nobody knows how many words the callee takes, so nothing is
        // popped. For an unknown or imported callee m_bEspLost records that the stack position can
        // no longer be relied on.
        if (!method || MethodPEImport::s_class.isKindOf(method)) m_bEspLost = 1;
        return;
    }
    int n = method->getParameterCount();
    int s = m_stack.size();
    // Never reads more values than the stack holds; the shortfall is filled in at the end.
    int k = std::min(n, s);
    for (int j = 0; j < k; ++j) {
        SmartObject<Object> value;
        // The first argument was pushed last, so reading starts at the top. For call type 1 the
        // values stay on the stack: with 3 entries and 2 parameters, entries 2 and 1 are read and
        // all 3 remain. For the other types each value is popped.
        if (method->m_callType == 1)
            value = SmartObject<Object>(static_cast<Object*>(m_stack.get(s - 1 - j)));
        else
            value = m_stack.pop();
        ExpressionC* argument = asKind<ExpressionC>(value.get());
        if (argument) call->m_params.add(CPassLocal::orElse(resolveOperand(argument), argument).get());
    }
    // Keeps the argument count equal to the parameter count. With 3 parameters and 1 value on the
    // stack, two uninitialized markers follow the real argument.
    for (int j = k; j < n; ++j) call->m_params.add(m_state->m_uninitialized);
}

SmartObject<Object> Parser_IntelVM::translateIfC(IntelIfConditionalC* statement) {
    TokenDictionary* dictionary = m_state->m_dictionary;
    SmartObject<ConditionalC> made;
    if (statement->m_condition) {
        SmartObject<IfConditionalC> conditional = CPassLocal::makeNode<IfConditionalC>(dictionary);
        // The condition is translated before the body, so it shows the register values at the
        // moment of the test.
        SmartObject<Object> condition = translateStatement(statement->m_condition, m_block);
        conditional->setCondition(asKind<ExpressionC>(condition.get()) ? static_cast<ExpressionC*>(condition.get())
                                                                        : statement->m_condition);
        made = SmartObject<ConditionalC>(conditional.get());
    } else if (SmartObject<ExpressionC> flags = flagsCondition(statement)) {
        SmartObject<IfConditionalC> conditional = CPassLocal::makeNode<IfConditionalC>(dictionary);
        conditional->setCondition(flags);
        made = SmartObject<ConditionalC>(conditional.get());
    } else {
        // With neither a condition nor a readable flag test, the block keeps the branch
        // instruction itself.
        made = SmartObject<ConditionalC>(CPassLocal::makeNode<IntelIfConditionalC>(dictionary).get());
        holdReference(static_cast<IntelIfConditionalC*>(made.get())->m_branch, statement->m_branch);
    }
    // The body runs only when the condition holds: after the block, a
    // register the body changed holds its value only if the body ends in
    // a jump or a return (then the block is left as it was entered).
    const RegisterFile before = saveRegisters();
    translateBody(statement, made);
    // These members tell a following else part where to start and what to merge with. They are set
    // only after the body, because an if inside the body sets them as well; the local copy is not
    // affected.
    m_beforeIf = before;
    m_afterThen = saveRegisters();
    // Judged on the parsed body, so the answer does not depend on whether the C body was cached or
    // cut off by the depth limit.
    m_thenFallsThrough = !endsFlow(statement->m_code ? statement->m_code : static_cast<ObjectBlock*>(statement));
    if (m_thenFallsThrough) mergeRegisters(before);
    else restoreRegisters(before);
    return SmartObject<Object>(made.get());
}

// A conditional jump whose flags no statement before it set tests the
// flags themselves, named as the processor names them: the body runs when
// JO's overflow flag is clear ("!OF"), or, when the body is the jump
// itself (a goto to its target), when the flag is set ("OF").
SmartObject<ExpressionC> Parser_IntelVM::flagsCondition(IntelIfConditionalC* statement) {
    // Indexed by the condition code of the jump. For code 4 a body that runs when the jump is
    // taken gets entry 4, "ZF"; a body the jump skips gets entry 4 ^ 1 = 5, "!ZF".
    static const char* const s_tests[16] = {"OF",       "!OF",      "CF",            "!CF",
                                            "ZF",       "!ZF",      "CF | ZF",       "!(CF | ZF)",
                                            "SF",       "!SF",      "PF",            "!PF",
                                            "SF != OF", "SF == OF", "ZF | SF != OF", "!ZF & SF == OF"};
    x86::If* jump = asKind<x86::If>(statement->m_branch);
    TokenDictionary* dictionary = m_state->m_dictionary;
    if (!jump || !dictionary || !m_state->m_pool) return SmartObject<ExpressionC>();
    const bool loop = x86::Loop::s_class.isKindOf(jump);
    // Code 16 is the test of ECX against zero and has no entry in the table. Higher codes return
    // empty, and translateIfC then keeps the branch instruction.
    if (!loop && jump->m_condition > 16) return SmartObject<ExpressionC>();
    X86Decoder decoder;
    // Decoding is needed for the instruction's length and displacement. The check keeps the
    // decoder from being started past the end of the code.
    if (jump->m_offset < jump->m_nSize) decoder.decode(jump->m_base + jump->m_offset, jump->m_nSize - jump->m_offset);
    // A relative jump counts from the instruction after it: offset 0x10, length 2 and displacement
    // 0x0A give the target 0x1C. The signed 64-bit sum leaves room for backward jumps.
    const int64_t target = static_cast<int64_t>(jump->m_offset) + decoder.getLength() + jumpDisplacement(jump, decoder);
    ObjectBlock* body = statement->m_code ? statement->m_code : static_cast<ObjectBlock*>(statement);
    // Only a body made of exactly one goto can be the jump itself. Its label text is compared
    // below with the target in hexadecimal, so labels must be spelled as toHexString spells them.
    GotoStatementC* only = body->getChildCount() == 1 ? asKind<GotoStatementC>(body->getChild(0)) : nullptr;
    // A body that is the jump itself runs when the jump is taken; the code
    // a forward jump passes over runs when it is not.
    const bool taken = statement->m_code || (only && asKind<GotoMethodPE>(only)) ||
                       (only && std::string(only->tokenToString(only->m_label).c_str()) ==
                                    std::string(Integer::toHexString(static_cast<uint32_t>(target)).c_str()));
    // Codes 2k and 2k + 1 test opposite conditions.
    std::string test = loop                       ? (taken ? "--ECX != 0" : "--ECX == 0")
                       : jump->m_condition == 16 ? (taken ? "ECX == 0" : "ECX != 0")
                                                 : s_tests[taken ? jump->m_condition : jump->m_condition ^ 1];
    // The whole test, such as "ZF | SF != OF", becomes a single identifier and not an expression
    // tree, so later steps cannot look inside it.
    Token name = dictionary->getIdentifierToken(String(test.c_str()));
    return SmartObject<ExpressionC>(m_state->m_pool->getIdentifier(name).get());
}

// The C block of a conditional block's body, or of the fragment it runs
// (its code slot), made once per body.
void Parser_IntelVM::translateBody(ConditionalC* original, ConditionalC* made) {
    ObjectBlock* owner = original->m_code ? original->m_code : original;
    SmartObject<BlockC> body;
    // Conditionals that share a fragment share one BlockC. On a cache hit the statements are not
    // replayed, so registers and stack stay as they are at this point.
    auto cached = m_blockCache.find(owner);
    if (cached != m_blockCache.end()) {
        body = cached->second;
    } else if (owner->getChildCount() > 0 && m_nDepth < kMaxDepth) {
        body = CPassLocal::makeNode<BlockC>(m_state->m_dictionary);
        // Stored before its statements are translated, so a fragment that leads back to itself
        // finds this block instead of recursing without end.
        m_blockCache[owner] = body;
        SmartObject<VectorObject> list = owner->m_objects.getChildren();
        translateStatements(list, body);
    }
    if (body) {
        holdReference(made->m_code, static_cast<ObjectBlock*>(body.get()));
        // The body is also the block's child, so views and writers show it.
        made->add(body.get());
    }
}

SmartObject<Object> Parser_IntelVM::translateSwitchC(Object* statement) {
    SwitchC* original = static_cast<SwitchC*>(statement);
    SmartObject<SwitchC> made = CPassLocal::makeNode<SwitchC>(m_state->m_dictionary);
    // Resolved before any case is translated, while the registers still hold their values at the
    // jump.
    made->setCondition(CPassLocal::orElse(resolveOperand(original->m_condition), original->m_condition));
    // Every case starts where the switch jumps; nothing runs on past it.
    const RegisterFile before = saveRegisters();
    for (int i = 0; i < original->getChildCount(); ++i) {
        restoreRegisters(before);
        made->add(translateCase(original->getChild(i)).get());
    }
    restoreRegisters(before);
    return SmartObject<Object>(made.get());
}

// A case's statements are translated like any block's, so what they name
// is declared where the rest of the translation sees it.
SmartObject<Object> Parser_IntelVM::translateCase(Object* element) {
    SwitchCaseC* original = asKind<SwitchCaseC>(element);
    // Children of the switch that are not cases are passed through as they are.
    if (!original) return SmartObject<Object>(element);
    SmartObject<SwitchCaseC> made = asKind<DefaultCaseC>(element)
                                        ? SmartObject<SwitchCaseC>(CPassLocal::makeNode<DefaultCaseC>(m_state->m_dictionary).get())
                                        : CPassLocal::makeNode<SwitchCaseC>(m_state->m_dictionary);
    made->setCondition(original->m_condition);
    // A case with a code slot goes through translateBody and its cache. Otherwise its children are
    // translated directly into the new case, unless the depth limit is reached.
    if (original->m_code) {
        translateBody(original, made);
    } else {
        SmartObject<VectorObject> list = original->m_objects.getChildren();
        if (list && m_nDepth < kMaxDepth) translateStatements(list, made);
    }
    return SmartObject<Object>(made.get());
}

// Replays a recognised instruction sequence as a whole, chosen by the exact text of its name.
// Groups with any other name write nothing and change nothing.
SmartObject<Object> Parser_IntelVM::applyGroup(AsmCodeVector* group) {
    const String& name = group->m_name;
    if (name.equals(String("Save ESP"))) {
        // EBP takes over ESP's value, and both counters rise by one for the word the sequence
        // pushes. "Restore ESP" is the exact reverse, so the pair leaves the counters where they
        // started.
        setRegister(x86EBP, getRegister(x86ESP));
        ++m_espWords;
        ++m_ebpWords;
    } else if (name.equals(String("Restore ESP"))) {
        setRegister(x86ESP, getRegister(x86EBP));
        --m_espWords;
        --m_ebpWords;
    } else if (name.equals(String("try"))) {
        // The sequence leaves three words on the stack, so a count of 1 becomes 4. The EBP counter
        // is not touched.
        m_espWords += 3;
    } else if (name.equals(String("StringStore")) || name.equals(String("StringMove"))) {
        return translateStringGroup(group);
    }
    return SmartObject<Object>();
}

SmartObject<Object> Parser_IntelVM::translateStringGroup(AsmCodeVector* group) {
    SmartObject<Object> result;
    for (int i = 0; i < group->size(); ++i) {
        Object* element = group->getObject(i);
        if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(element)) {
            // The assignments are replayed for their effect on the registers, which the call after
            // them reads as its arguments. The statement they return is dropped.
            SmartObject<Object> ignored = translateAssignment(assignment);
        } else if (CallExpressionC* call = asKind<CallExpressionC>(element)) {
            result = SmartObject<Object>(translateCallC(call).get());
        }
    }
    // The string operation changes these registers, so their values end here. Clearing them before
    // the loop finishes would take the call's arguments away.
    setRegister(x86ECX, nullptr);
    setRegister(x86ESI, nullptr);
    return result;
}

// Wraps a method's translation as a function node of its own. The parameter list is the method's
// own object, held by reference, so a change to it shows in both.
SmartObject<MethodC> translatedFunction(MethodPE* method) {
    SmartObject<MethodC> function = makeObject<MethodC>();
    function->setDictionary(method->getDictionary());
    function->m_name = method->m_name;
    function->setReturnType(method->m_returnType);
    holdReference(function->m_params, method->m_params);
    function->m_declarationOnly = 0;
    if (ClassC* owner = asKind<ClassC>(method->m_namespace)) function->setNamespace(owner);
    // A method that has no C block gives a function without statements, though it is still marked
    // as a definition and not as a declaration.
    if (method->m_pCBlock) function->m_objects = method->m_pCBlock->m_objects;
    return function;
}

// Returns a typedef line for each of the three short type names that occurs in the text, and an
// empty string when none does. The search works on plain text, so a name inside a string or
// comment counts as well.
String basicTypeDeclarations(const String& text) {
    static const char* const s_types[][2] = {
        {"byte", "unsigned char"}, {"word", "unsigned short"}, {"dword", "unsigned int"}};
    const std::string written(text.c_str(), static_cast<size_t>(text.length()));
    // Follows the line endings of the text, so the declarations can be put in front of it without
    // mixing styles.
    const char* lineEnd = written.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // The cast is needed because isalnum is undefined for negative values, which a plain char may
    // hold.
    auto isWordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::string declarations;
    for (const auto& type : s_types) {
        const std::string name = type[0];
        bool used = false;
        // Only whole words count. In "dword x;" the search finds "word" at position 1, but the d
        // before it rules it out, so only dword is declared. The loop stops at the first real
        // match.
        for (size_t at = written.find(name); at != std::string::npos && !used; at = written.find(name, at + 1))
            used = (at == 0 || !isWordChar(written[at - 1])) &&
                   (at + name.size() >= written.size() || !isWordChar(written[at + name.size()]));
        if (used) declarations += std::string("typedef ") + type[1] + " " + name + ";" + lineEnd;
    }
    return String(declarations.c_str());
}
