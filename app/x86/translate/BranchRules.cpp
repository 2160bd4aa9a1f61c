// Control flow of the assembly pass: conditional blocks with conditions
// rebuilt from the flags setter, bodies, else-blocks, gotos, switches over
// jump tables, fragments translated inline and SETcc.
#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "lang/Number.h"
#include "x86/analysis/MethodTracer.h"
#include "x86/decoder/Instruction.h"
#include "x86/decoder/X86Decoder.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/translate/Parser_IntelVM.h"
#include "x86/translate/TranslatedCode.h"

using codemodel::asKind;

namespace BranchRulesLocal {
namespace {

// The dictionary is set before the node is handed out, so callers can fill it at once. It may be
// null, as when conditionFromFlags gets a setter that is not an ObjectTokenized.
template <class T>
SmartObject<T> makeNode(TokenDictionary* dictionary) {
    SmartObject<T> node = makeObject<T>();
    node->setDictionary(dictionary);
    return node;
}

// The number a local goto's label stands for, or -1.
int64_t labelValue(GotoStatementC* jump) {
    // Jumps into another method carry no local offset, so they give -1 and checkClosingGoto leaves
    // them alone.
    if (!jump || asKind<GotoMethodPE>(jump) || !jump->m_label.isNumber()) return -1;
    String text = jump->tokenToString(jump->m_label);
    // Eight hex digits fit 32 bits, so the int64_t sum cannot overflow and -1 stays free as the
    // failure value.
    if (text.length() == 0 || text.length() > 8) return -1;
    int64_t value = 0;
    for (int i = 0; i < text.length(); ++i) {
        char c = static_cast<char>(text.charAt(i));
        // Labels are read as lowercase hex: "1a4" gives 1, then 26, then 420. An uppercase letter
        // makes the whole label fail.
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace
}  // namespace BranchRulesLocal

// A conditional jump skips the code after it, so the body runs under the opposite condition: code
// 4, jump if equal, gives kNotEqual. Signed and unsigned forms share an operator, as codes 2 and
// 12 both give kGreaterEqual. Zero means there is no comparison to express, as for the overflow
// and parity codes.
int Parser_IntelVM::negatedCondition(int code) {
    using namespace OperatorId;
    static const int s_table[17] = {0,         0,     kGreaterEqual, kLess, kNotEqual, kEqual,
                                    kGreater,  kLessEqual, kGreaterEqual, kLess, 0, 0,
                                    kGreaterEqual, kLess, kGreater, kLessEqual, 0};
    return code >= 0 && code <= 16 ? s_table[code] : 0;
}

int32_t Parser_IntelVM::jumpDisplacement(x86::Instruction*, X86Decoder& decoder) const {
    uint32_t value = decoder.getImmediate(1);
    // Short forms must be sign-extended or a backward jump would look like a long forward one: a
    // one-byte 0xFE is -2, not 254.
    switch (decoder.getImmediateSize()) {
    case 1: return static_cast<int8_t>(value);
    case 2: return static_cast<int16_t>(value);
    default: return static_cast<int32_t>(value);
    }
}

// ---------------------------------------------------------------------------
// Conditions

SmartObject<ExpressionC> Parser_IntelVM::conditionFromFlags(Object* setter, int op) {
    // The setter's kind decides the operands. A kind not handled below yields a condition with an
    // operator but no operands.
    ObjectTokenized* node = asKind<ObjectTokenized>(setter);
    SmartObject<LogicalExpressionC> condition = BranchRulesLocal::makeNode<LogicalExpressionC>(node ? node->getDictionary() : nullptr);
    condition->m_operator = Token(static_cast<uint32_t>(op), tokenOperator);
    SmartObject<ExpressionC> zero;
    if (m_state->m_pool) zero = SmartObject<ExpressionC>(m_state->m_pool->getConstantInteger(0).get());
    // Assignments come before the general binary case because they also pass as BinaryExpressionC
    // in buildCondition. What is compared with zero is the assigned left side, not the two
    // operands.
    if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(setter)) {
        condition->setLeft(assignment->m_left);
        condition->setRight(zero);
    } else if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(setter)) {
        if (binary->m_operator.isOperator(OperatorId::kAnd)) {
            // ANDing a value with itself tests the value, so x & x becomes a comparison of x with
            // 0. With different operands the whole AND is compared, as in (x & 4) != 0.
            condition->setLeft(binary->m_left == binary->m_right ? binary->m_left : binary);
            condition->setRight(zero);
        } else {
            condition->setLeft(binary->m_left);
            condition->setRight(binary->m_right);
        }
    } else if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(setter)) {
        condition->setLeft(unary->m_expression);
        condition->setRight(zero);
    }
    return SmartObject<ExpressionC>(condition.get());
}

void Parser_IntelVM::buildCondition(IntelIfConditionalC* block) {
    x86::If* jump = asKind<x86::If>(block->m_branch);
    // LOOP counts ECX down: no flags setter decides it.
    if (!jump || x86::Loop::s_class.isKindOf(jump)) return;
    int op = negatedCondition(jump->m_condition);
    // Without an operator the block keeps no condition, and both the flags setter and the
    // statement list stay untouched.
    if (!op) return;
    int i = findFlagsSetter();
    // The setter is held in a member so that it survives removal from the list and can serve a
    // later jump that finds no setter of its own.
    if (i >= 0) holdReference(m_flagsSetter, static_cast<Object*>(m_target->get(i)));
    Object* setter = m_flagsSetter;
    if (!setter) return;
    if (asKind<BinaryExpressionC>(setter)) {
        block->setCondition(conditionFromFlags(setter, op));
        // A pure comparison has moved into the condition, so its statement goes. An assignment
        // stays because it also changes a value.
        if (i >= 0 && !asKind<AssignmentExpressionC>(setter)) m_target->remove(i, 1);
    } else if (asKind<UnaryExpressionC>(setter)) {
        block->setCondition(conditionFromFlags(setter, op));
    }
}

// ---------------------------------------------------------------------------
// Conditional jumps

void Parser_IntelVM::translateIf(IntelIfConditionalC* block, int stop) {
    SmartObject<IntelIfConditionalC> held(block);
    // This has to come before the block joins m_target, since it searches that list for the setter
    // and may remove an entry by index.
    buildCondition(block);
    m_target->add(block);
    x86::Instruction* jump = block->m_branch;
    X86Decoder decoder;
    if (jump && jump->m_offset < jump->m_nSize) decoder.decode(jump->m_base + jump->m_offset, jump->m_nSize - jump->m_offset);
    int64_t d = jumpDisplacement(jump, decoder);
    // The displacement counts from the next instruction, so m_offset must already stand past the
    // jump here, unlike in translateJump, which adds the length itself.
    int64_t t = static_cast<int64_t>(m_offset) + d;
    // Past the depth limit a forward jump stays a goto, as a backward one.
    if (d < 0 || t >= static_cast<int64_t>(m_length) || m_nDepth >= kMaxDepth) {
        // The condition was built for a fall-through body. Here the body is the goto itself, so
        // the condition is turned back to the one under which the jump is taken.
        block->negateCondition();
        addGotoTo(block, static_cast<int>(t));
        if (block->m_code) checkClosingGoto(block, stop, m_offset);
        return;
    }
    int e = static_cast<int>(t);
    // The body may not run past the enclosing block: with t = 0x30 and stop = 0x28 parsing ends at
    // 0x28. The unclipped t still goes to checkClosingGoto, which needs the real jump target.
    if (stop > 0 && stop < e) e = stop;
    SmartObject<VectorObject> body = makeObject<VectorObject>();
    parseBranch(body, e);
    block->initObjects(body);
    checkClosingGoto(block, stop, static_cast<uint32_t>(t));
}

// Finds an if-else by the goto that ends the body. Labels and target are both offsets from the
// method start. With target 0x20, a closing goto 0x20 is redundant and dropped, a goto 0x40 means
// that the code up to 0x40 is the else-part, and a goto to a lower offset is kept.
void Parser_IntelVM::checkClosingGoto(IntelIfConditionalC* block, int stop, uint32_t target) {
    int count = block->getChildCount();
    GotoStatementC* last = count > 0 ? asKind<GotoStatementC>(block->getChild(count - 1)) : nullptr;
    int64_t h = BranchRulesLocal::labelValue(last);
    if (h < 0 || h < target) return;
    if (h == target) {
        block->m_objects.remove(count - 1);
        return;
    }
    // A goto out of the function is no jump over an else-part.
    if (h >= m_length || (stop >= 0 && m_offset >= static_cast<uint32_t>(stop))) return;
    // The goto is removed once the else-block takes over its meaning. The else is appended to
    // m_target after the if, which translateIf added before parsing the body.
    block->m_objects.remove(count - 1);
    SmartObject<ElseConditionalC> other = BranchRulesLocal::makeNode<ElseConditionalC>(m_state->m_dictionary);
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    parseBlock(list, static_cast<int>(h));
    other->initObjects(list);
    m_target->add(other.get());
}

void Parser_IntelVM::addGotoTo(ConditionalC* block, int offset) {
    // The offset may be negative or past the end. Unsigned addition wraps to the right address:
    // start 0x1000 and offset -0x10 give 0xFF0.
    SmartObject<Object> jump = gotoAddress(m_start + static_cast<uint32_t>(offset));
    GotoMethodPE* into = asKind<GotoMethodPE>(jump.get());
    MethodPE* fragment = into ? asKind<MethodPE>(into->m_method) : nullptr;
    // Code is attached just when the goto lands on the fragment's first instruction, since a jump
    // into its middle would not run the whole of it. The goto is added in either case.
    if (fragment && into->m_address == fragment->m_offset && (fragment->m_callType == 5 || fragment->m_callType == 6))
        if (SmartObject<BlockC> code = inlineFragment(fragment))
            holdReference(block->m_code, static_cast<ObjectBlock*>(code.get()));
    block->add(jump.get());
}

// Translates a fragment once and hands the same block to later callers. An empty result means that
// it is still being translated or that the depth limit was reached, and the caller is left with
// the plain goto.
SmartObject<BlockC> Parser_IntelVM::inlineFragment(MethodPE* method) {
    if (!m_inlined) m_inlined = std::make_shared<std::map<MethodPE*, Inlined>>();
    auto found = m_inlined->find(method);
    if (found != m_inlined->end()) return found->second.complete ? found->second.block : SmartObject<BlockC>();
    // Nothing is recorded on this path, so a later call from a shallower level can still translate
    // the fragment.
    if (m_nDepth >= kMaxDepth) return SmartObject<BlockC>();
    // The entry is stored before parsing and marked complete afterwards. A fragment that jumps
    // back to itself then finds the incomplete entry and gets no block, which ends the recursion.
    SmartObject<BlockC> block = BranchRulesLocal::makeNode<BlockC>(m_state->m_dictionary);
    (*m_inlined)[method].block = block;
    {
        Parser_IntelVM copy(*this);
        copy.setMethod(method);
        copy.parseAsm();
        block->initObjects(copy.getStatements());
    }
    (*m_inlined)[method].complete = true;
    return block;
}

// ---------------------------------------------------------------------------
// Jumps and switches

SmartObject<Object> Parser_IntelVM::translateJump(x86::Instruction* instruction, X86Decoder& decoder) {
    ObjectFilePE* file = m_state->m_objectFile;
    const X86OpcodeEntry* row = decoder.getRow();
    // The opcode map is checked too, because the same byte values name other instructions in the
    // extended maps.
    bool relative = row && row->m_nMap == x86MapOneByte && (decoder.getOpcode() == 0xEB || decoder.getOpcode() == 0xE9);
    if (relative)
        return gotoAddress(m_start + m_offset + static_cast<uint32_t>(decoder.getLength()) +
                           static_cast<uint32_t>(jumpDisplacement(instruction, decoder)));
    // An index without a base register is the shape of a jump through a table, with the
    // displacement as the table's address.
    if (decoder.hasMemoryOperand() && decoder.hasSIBNoBase()) return translateSwitch(instruction, decoder);
    if (decoder.hasMemoryOperand() && decoder.isDirectAddress() && file)
        if (MethodPE* target =
                file->getMethodFromPointer(static_cast<uint32_t>(decoder.getDisplacement()) - file->m_nImageBase))
            return gotoMethod(target, target->m_offset);
    return SmartObject<Object>(instruction);
}

SmartObject<Object> Parser_IntelVM::translateSwitch(x86::Instruction* instruction, X86Decoder& decoder) {
    ObjectFilePE* file = m_state->m_objectFile;
    if (!file || !m_state->m_pool) return SmartObject<Object>(instruction);
    uint32_t table = static_cast<uint32_t>(decoder.getDisplacement()) - file->m_nImageBase;
    uint32_t next = m_start + m_offset + static_cast<uint32_t>(decoder.getLength());
    int32_t first = 0, end = 0;
    MethodTracer tracer(m_state->m_method);
    tracer.findJumpTableBounds(next, table, &first, &end);
    MethodTracer::applyIndexBound(file, m_start + m_offset, decoder.getIndexRegister(), &first, &end);
    // The end is exclusive. With no usable range the jump stays as the original instruction
    // instead of becoming a switch without cases.
    if (end <= first) return SmartObject<Object>(instruction);
    TokenDictionary* dictionary = m_state->m_dictionary;
    SmartObject<SwitchC> statement = BranchRulesLocal::makeNode<SwitchC>(dictionary);
    statement->setCondition(registerIdentifier(decoder.getIndexRegister()));
    for (int32_t i = first; i < end; ++i) {
        uint32_t entry = 0;
        // Entries are four bytes wide, and one that cannot be read loses its case while the rest
        // go on.
        if (!file->readDword(table + 4u * static_cast<uint32_t>(i), &entry)) continue;
        SmartObject<SwitchCaseC> item = BranchRulesLocal::makeNode<SwitchCaseC>(dictionary);
        item->setCondition(m_state->m_pool->getConstantInteger(i));
        // Entries hold absolute addresses, while addGotoTo expects an offset from the method
        // start. With image base 0x400000 and start 0x1000, entry 0x401040 becomes 0x40.
        addGotoTo(item, static_cast<int>(entry - file->m_nImageBase - m_start));
        statement->add(item.get());
    }
    return SmartObject<Object>(statement.get());
}

SmartObject<Object> Parser_IntelVM::translateSetFlag(x86::Instruction* instruction, X86Decoder& decoder) {
    int i = findFlagsSetter();
    if (i < 0) return SmartObject<Object>(instruction);
    // SETcc stores the condition itself, so the negation made for jumps is undone: code 4 gives
    // kNotEqual, then kEqual.
    int op = CodeOperator::negateComparison(negatedCondition(decoder.getCondition()));
    if (!op) return SmartObject<Object>(instruction);
    Object* setter = static_cast<Object*>(m_target->get(i));
    SmartObject<AssignmentExpressionC> assignment = BranchRulesLocal::makeNode<AssignmentExpressionC>(m_state->m_dictionary);
    assignment->setLeft(operandExpression(instruction, decoder, 1));
    assignment->m_operator = Token(OperatorId::kAssign, tokenOperator);
    assignment->setRight(conditionFromFlags(setter, op));
    // Removal comes after the condition has taken its operands from the setter, as the list may
    // hold the last reference to it. Assignments and unary expressions stay in the list.
    if (!asKind<AssignmentExpressionC>(setter) && !asKind<UnaryExpressionC>(setter)) m_target->remove(i, 1);
    return SmartObject<Object>(assignment.get());
}
