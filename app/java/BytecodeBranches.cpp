// Jumps: a conditional branch becomes a carrier of its condition, stated
// as what holds when the branch is not taken; a forward branch opens an if
// block over the code up to its target, and a then-part that ends in a
// forward goto opens an else (or else-if) part up to the goto's target.
// Every other jump stays a goto to the decimal pc of its target, where a
// label stands; a lookupswitch becomes a switch whose cases hold gotos.
#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "java/BytecodeDecompiler.h"
#include "java/Instruction.h"
#include "java/JavaNodes.h"

using codemodel::asKind;

namespace {

constexpr int kIfNullOpcode = 198;

// By the branch's condition: the comparison under which it is not taken.
const int kNegatedComparison[] = {
    0,
    OperatorId::kNotEqual,      // taken when equal
    OperatorId::kEqual,         // not equal
    OperatorId::kGreaterEqual,  // less
    OperatorId::kLess,          // greater or equal
    OperatorId::kLessEqual,     // greater
    OperatorId::kGreater,       // less or equal
};

Branch* branchOf(JavaConditionalC* conditional) { return asKind<Branch>(conditional->m_keyword); }

}  // namespace

SmartObject<JavaConditionalC> BytecodeDecompiler::conditionalBranch(Instruction* instruction) {
    SmartObject<JavaConditionalC> conditional = makeObject<JavaConditionalC>();
    conditional->setDictionary(m_dictionary);
    conditional->setKeyword(instruction);
    conditional->setCondition(makeCondition(instruction).get());
    return conditional;
}

// One-operand tests compare with 0, or with null for ifnull and ifnonnull,
// so that negateCondition turns each into the test under which the branch
// is taken.
SmartObject<ExpressionC> BytecodeDecompiler::makeCondition(Instruction* instruction) {
    BranchType* type = static_cast<BranchType*>(instruction->m_type);
    const int condition = type->m_condition <= BranchType::kLessEqual ? type->m_condition : 0;
    SmartObject<ExpressionC> right;
    SmartObject<ExpressionC> left;
    int comparison = kNegatedComparison[condition];
    if (IfNullType::s_class.isKindOf(static_cast<Object*>(type))) {
        left = popWrapped();
        SmartObject<ConstantIdentifierC> null = makeObject<ConstantIdentifierC>();
        null->setDictionary(m_dictionary);
        null->m_name = Token(KeywordId::kNull, tokenKeyword);
        right = SmartObject<ExpressionC>(null.get());
        comparison = type->m_opcode == kIfNullOpcode ? OperatorId::kNotEqual : OperatorId::kEqual;
    } else if (IfZeroType::s_class.isKindOf(static_cast<Object*>(type))) {
        left = popWrapped();
        right = SmartObject<ExpressionC>(m_file->getObjectPool()->getConstantExpression(int32_t(0)).get());
    } else {
        right = popWrapped();
        left = popWrapped();
    }
    SmartObject<LogicalExpressionC> test = makeObject<LogicalExpressionC>();
    test->setDictionary(m_dictionary);
    test->setLeft(left.get());
    if (comparison != 0) test->m_operator = Token(static_cast<uint32_t>(comparison), tokenOperator);
    test->setRight(right.get());
    return SmartObject<ExpressionC>(test.get());
}

void BytecodeDecompiler::negateCondition(ConditionalC* conditional) {
    LogicalExpressionC* test = asKind<LogicalExpressionC>(conditional->m_condition);
    if (!test || !test->m_operator.isValid() || !test->m_operator.isType(tokenOperator)) return;
    const int negated = CodeOperator::negateComparison(test->m_operator.id());
    if (negated != 0) test->m_operator = Token(static_cast<uint32_t>(negated), tokenOperator);
}

SmartObject<GotoStatementC> BytecodeDecompiler::gotoStatement(int32_t pc) {
    SmartObject<GotoStatementC> jump = makeObject<GotoStatementC>();
    jump->setDictionary(m_dictionary);
    jump->m_label = m_dictionary->getNumberToken(pc);
    return jump;
}

// The if block, then else-if and else parts while the then-parts end in
// forward gotos; a branch that cannot open a block stays a jump: an if
// block under the branch's own condition holding a goto to its target.
void BytecodeDecompiler::ifElse(JavaConditionalC* conditional, int32_t stopPc, VectorObject* list) {
    SmartObject<IfConditionalC> head = makeObject<IfConditionalC>();
    head->setDictionary(m_dictionary);
    head->setCondition(conditional->m_condition);
    list->add(head.get());
    ConditionalC* current = head.get();
    updateNextPc();
    Branch* branch = branchOf(conditional);
    int32_t target = branch ? branch->getTarget() : -1;
    int32_t elseEnd = -1;
    ++m_nesting;
    const bool staysJump = !branch || branch->getOffset() < 0 || m_nesting > kMaxNesting ||
                           takeElseParts(current, target, elseEnd, stopPc, list);
    --m_nesting;
    if (!staysJump) return;
    negateCondition(current);
    current->add(gotoStatement(target).get());
}

// Step 3 of the recovery; true when the part being filled stays a jump.
bool BytecodeDecompiler::takeElseParts(ConditionalC*& current, int32_t& target, int32_t& elseEnd, int32_t stopPc,
                                       VectorObject* list) {
    for (;;) {
        if (m_nextPc == stopPc || m_bCut) return m_nextPc == stopPc;
        const int32_t limit = stopPc > 0 && target > stopPc ? stopPc : target;
        SmartObject<VectorObject> body = makeObject<VectorObject>();
        decompileRange(body, limit);
        current->initObjects(body);
        updateNextPc();
        const int count = current->getChildCount();
        GotoStatementC* jump = count > 0 ? asKind<GotoStatementC>(current->getChild(count - 1)) : nullptr;
        if (!jump) return false;
        SmartObject<GotoStatementC> held(jump);
        const int32_t to = m_dictionary->getIntValue(jump->m_label);
        if (elseEnd == -1) elseEnd = to;
        if (to == target) {
            current->remove(jump);
            m_current->add(jump);
            return false;
        }
        if (to <= m_nextPc) return false;
        if (to == elseEnd) current->remove(jump);
        if (stopPc >= 0 && m_nextPc >= stopPc) return false;
        SmartObject<Object> next = nextStatement(list, elseEnd);
        if (!next) return false;
        if (JavaConditionalC* nested = asKind<JavaConditionalC>(next.get())) {
            SmartObject<ElseIfConditionalC> part = makeObject<ElseIfConditionalC>();
            part->setDictionary(m_dictionary);
            part->setCondition(nested->m_condition);
            list->add(part.get());
            current = part.get();
            Branch* branch = branchOf(nested);
            target = branch ? branch->getTarget() : -1;
            if (!branch || branch->getOffset() < 0) return true;
            continue;
        }
        SmartObject<VectorObject> rest = makeObject<VectorObject>();
        rest->add(next.get());
        decompileRange(rest, elseEnd);
        SmartObject<ElseConditionalC> part = makeObject<ElseConditionalC>();
        part->setDictionary(m_dictionary);
        part->initObjects(rest);
        list->add(part.get());
        return false;
    }
}

SmartObject<SwitchC> BytecodeDecompiler::lookupSwitch(Instruction* instruction) {
    LookupSwitch* lookup = static_cast<LookupSwitch*>(instruction);
    SmartObject<SwitchC> choice = makeObject<SwitchC>();
    choice->setDictionary(m_dictionary);
    choice->setCondition(popWrapped().get());
    const int pairs = std::min<int>(lookup->m_pairCount, static_cast<int>(lookup->m_pairs.size() / 2));
    const int32_t pc = static_cast<int32_t>(lookup->m_pc);
    for (int i = 0; i < pairs; ++i) {
        SmartObject<SwitchCaseC> entry = makeObject<SwitchCaseC>();
        entry->setDictionary(m_dictionary);
        entry->setCondition(m_file->getObjectPool()->getConstantExpression(lookup->getMatch(i)).get());
        entry->add(gotoStatement(static_cast<int32_t>(static_cast<uint32_t>(pc) + lookup->getOffset(i))).get());
        choice->add(entry.get());
    }
    if (lookup->m_default != 0) {
        SmartObject<DefaultCaseC> fallback = makeObject<DefaultCaseC>();
        fallback->setDictionary(m_dictionary);
        fallback->add(gotoStatement(static_cast<int32_t>(static_cast<uint32_t>(pc) + lookup->m_default)).get());
        choice->add(fallback.get());
    }
    return choice;
}
