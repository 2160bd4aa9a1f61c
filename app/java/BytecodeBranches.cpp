// Jumps: a conditional branch becomes a carrier of its condition, stated
// as what holds when the branch is not taken; a forward branch opens an if
// block over the code up to its target, and a then-part that ends in a
// forward goto opens an else (or else-if) part up to the goto's target.
// Every other jump stays a goto to the decimal pc of its target, where a
// label stands; a lookupswitch becomes a switch whose cases hold gotos.
#include <algorithm>
#include <vector>

#include "codemodel/BlockC.h"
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
constexpr int kGotoWideOpcode = 200;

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
    m_lastCondition = ValueInfo{m_index, m_poppedDepth + 1, m_poppedWeight + 1};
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
        SmartObject<Object> tested = pop();
        auto compared = m_compares.find(tested.get());
        if (compared != m_compares.end()) {
            // The branch tests a compare's result against 0: the same test
            // between the compare's own operands.
            CompareInfo info = compared->second;
            m_compares.erase(compared);
            return compareCondition(info, comparison);
        }
        left = wrapped(tested.get());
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

// A branch tests the compare's result r against 0 with the operator given
// (the test under which it is not taken). Between numbers a op b is the
// same test; a NaN makes every comparison but != false, which matches r op 0
// only where r's NaN value fails it too (javac picks the compare that
// does). Where it does not, the test is written !(a op' b) with op' the
// opposite, true for a NaN as r op 0 is.
SmartObject<ExpressionC> BytecodeDecompiler::compareCondition(const CompareInfo& info, int comparison) {
    auto test = [&](int op) {
        SmartObject<LogicalExpressionC> made = makeObject<LogicalExpressionC>();
        made->setDictionary(m_dictionary);
        made->setLeft(info.left.get());
        made->m_operator = Token(static_cast<uint32_t>(op), tokenOperator);
        made->setRight(info.right.get());
        return made;
    };
    SmartObject<LogicalExpressionC> direct = test(comparison);
    const bool ordering = comparison != OperatorId::kEqual && comparison != OperatorId::kNotEqual;
    if (!info.floating || !ordering) return SmartObject<ExpressionC>(direct.get());
    const int nanResult = info.nanIsGreater ? 1 : -1;
    if (!compareHolds(nanResult, comparison)) {
        m_nanTests.insert(direct.get());
        return SmartObject<ExpressionC>(direct.get());
    }
    SmartObject<LogicalExpressionC> opposite = test(CodeOperator::negateComparison(comparison));
    m_nanTests.insert(opposite.get());
    return SmartObject<ExpressionC>(negatedTest(opposite.get()).get());
}

bool BytecodeDecompiler::compareHolds(int value, int comparison) {
    switch (comparison) {
    case OperatorId::kEqual: return value == 0;
    case OperatorId::kNotEqual: return value != 0;
    case OperatorId::kLess: return value < 0;
    case OperatorId::kLessEqual: return value <= 0;
    case OperatorId::kGreater: return value > 0;
    case OperatorId::kGreaterEqual: return value >= 0;
    default: return false;
    }
}

// "test == false": a comparison the negation turns round by its operator.
SmartObject<LogicalExpressionC> BytecodeDecompiler::negatedTest(ExpressionC* test) {
    SmartObject<ConstantIdentifierC> no = makeObject<ConstantIdentifierC>();
    no->setDictionary(m_dictionary);
    no->m_name = Token(KeywordId::kFalse, tokenKeyword);
    SmartObject<LogicalExpressionC> made = makeObject<LogicalExpressionC>();
    made->setDictionary(m_dictionary);
    made->setLeft(test);
    made->m_operator = Token(static_cast<uint32_t>(OperatorId::kEqual), tokenOperator);
    made->setRight(no.get());
    return made;
}

void BytecodeDecompiler::negateCondition(ConditionalC* conditional) {
    if (isNegatable(conditional->m_condition)) negateExpression(conditional->m_condition);
}

bool BytecodeDecompiler::isNegatable(ExpressionC* condition) {
    LogicalExpressionC* test = asKind<LogicalExpressionC>(condition);
    if (!test || !test->m_operator.isValid() || !test->m_operator.isType(tokenOperator)) return false;
    const int id = static_cast<int>(test->m_operator.id());
    if (id == OperatorId::kLogicalAnd || id == OperatorId::kLogicalOr) return isNegatable(test->m_left) && isNegatable(test->m_right);
    return CodeOperator::negateComparison(id) != 0;
}

// Comparisons turn into their opposites; "and" and "or" exchange over
// negated operands. A comparison of floating values is false for a NaN
// either way round, so it takes "== false" instead; the tidying at the end
// writes that as "!".
void BytecodeDecompiler::negateExpression(ExpressionC* condition) {
    LogicalExpressionC* test = asKind<LogicalExpressionC>(condition);
    if (!test || !test->m_operator.isValid() || !test->m_operator.isType(tokenOperator)) return;
    const int id = static_cast<int>(test->m_operator.id());
    int negated = 0;
    if (id == OperatorId::kLogicalAnd || id == OperatorId::kLogicalOr) {
        negateExpression(test->m_left);
        negateExpression(test->m_right);
        negated = id == OperatorId::kLogicalAnd ? OperatorId::kLogicalOr : OperatorId::kLogicalAnd;
    } else if (m_nanTests.count(test) != 0) {
        // The comparison moves into a copy of itself, and this node becomes
        // "copy == false".
        SmartObject<LogicalExpressionC> copy = makeObject<LogicalExpressionC>();
        copy->setDictionary(m_dictionary);
        copy->setLeft(test->m_left);
        copy->m_operator = test->m_operator;
        copy->setRight(test->m_right);
        m_nanTests.erase(test);
        m_nanTests.insert(copy.get());
        SmartObject<LogicalExpressionC> shape = negatedTest(copy.get());
        test->setLeft(shape->m_left);
        test->setRight(shape->m_right);
        negated = OperatorId::kEqual;
    } else {
        negated = CodeOperator::negateComparison(id);
    }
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
    const ValueInfo condition = m_lastCondition;
    SmartObject<IfConditionalC> head = makeObject<IfConditionalC>();
    head->setDictionary(m_dictionary);
    head->setCondition(conditional->m_condition);
    list->add(head.get());
    ConditionalC* current = head.get();
    updateNextPc();
    Branch* branch = branchOf(conditional);
    int32_t target = branch ? branch->getTarget() : -1;
    if (m_readTarget >= 0) target = m_readTarget;
    target = throughClosingJump(target, stopPc);
    int32_t elseEnd = -1;
    int32_t onward = -1;
    ++m_nesting;
    const int32_t partPc = branch ? static_cast<int32_t>(branch->m_pc) : -1;
    const bool staysJump = !branch || branch->getOffset() < 0 || m_nesting > kMaxNesting ||
                           takeElseParts(current, target, elseEnd, onward, condition, partPc, stopPc, list);
    --m_nesting;
    if (!staysJump) {
        if (onward >= 0) list->add(gotoStatement(onward).get());
        return;
    }
    negateCondition(current);
    current->add(gotoStatement(target).get());
}

// Step 3 of the recovery; true when the part being filled stays a jump.
// A part whose value meets the other path's becomes a conditional
// expression: the if block leaves the list and the chain ends; an else-if
// block leaves it and the else part goes on with the value.
bool BytecodeDecompiler::takeElseParts(ConditionalC*& current, int32_t& target, int32_t& elseEnd, int32_t& onward,
                                       ValueInfo condition, int32_t partPc, int32_t stopPc, VectorObject* list) {
    ConditionalC* previous = nullptr;
    for (;;) {
        if (m_nextPc == stopPc || m_bCut) return m_nextPc == stopPc;
        const int32_t base = stackBase();
        const int32_t outerLow = m_lowWater;
        m_lowWater = base;
        SmartObject<VectorObject> body = makeObject<VectorObject>();
        joinShortCircuit(current, target, condition, stopPc, body);
        // A branch that leaves the code around it keeps its jump: a block
        // ending there would send the taken path on at the range's end.
        if (m_nextPc == stopPc || (!previous && stopPc > 0 && target > stopPc)) {
            m_lowWater = std::min(outerLow, m_lowWater);
            return true;
        }
        const int32_t limit = stopPc > 0 && target > stopPc ? stopPc : target;
        decompileRange(body, limit);
        current->initObjects(body);
        updateNextPc();
        const int32_t low = m_lowWater;
        m_lowWater = std::min(outerLow, low);
        if (m_bCut) return false;
        if (isValueJoin(current, base, low)) {
            const int32_t join = previous && (stopPc < 0 || elseEnd < stopPc) ? elseEnd : stopPc;
            if (!settleValueJoin(current, target, base, low, condition, join, previous != nullptr, list) || !previous)
                return false;
            current = previous;
        } else {
            const int count = current->getChildCount();
            const bool jumpsOn = count > 0 && asKind<GotoStatementC>(current->getChild(count - 1));
            if (!closePart(current, target, elseEnd, onward, partPc, stopPc)) {
                if (previous && !jumpsOn && m_nextPc < elseEnd && (stopPc < 0 || elseEnd <= stopPc))
                    nestInElse(current, elseEnd, list);
                return false;
            }
        }
        // A jump from elsewhere (a loop's jump back to its head) that names
        // where the else part begins names the labels at its start.
        SmartObject<VectorObject> heads = makeObject<VectorObject>();
        if (isNamedOutside(m_nextPc, partPc)) addLabel(heads.get());
        // What reading the next statement declares goes into the else part
        // with it: between the if block and its else nothing may stand.
        SmartObject<VectorObject> lead = makeObject<VectorObject>();
        SmartObject<Object> next = nextStatement(lead.get(), elseEnd);
        for (int i = 0; i < heads->size(); ++i) lead->add(static_cast<Object*>(heads->get(i)));
        if (!next) {
            for (int i = 0; i < lead->size(); ++i) list->add(static_cast<Object*>(lead->get(i)));
            return false;
        }
        JavaConditionalC* nested = asKind<JavaConditionalC>(next.get());
        Branch* nestedBranch = nested ? branchOf(nested) : nullptr;
        const int32_t nestedTarget = m_readTarget >= 0 ? m_readTarget : nestedBranch ? nestedBranch->getTarget() : -1;
        // A branch past the chain's end opens no else-if: its part would
        // take in code after the end. Nor does one that comes after a
        // declaration. It starts a plain else part.
        if (nested && (nestedTarget > elseEnd || lead->size() > 0)) {
            SmartObject<VectorObject> rest = lead;
            VectorObject* saved = m_current;
            m_current = rest.get();
            ifElse(nested, elseEnd, rest.get());
            m_current = saved;
            decompileRange(rest, elseEnd);
            SmartObject<ElseConditionalC> part = makeObject<ElseConditionalC>();
            part->setDictionary(m_dictionary);
            part->initObjects(rest);
            list->add(part.get());
            return false;
        }
        if (nested) {
            SmartObject<ElseIfConditionalC> part = makeObject<ElseIfConditionalC>();
            part->setDictionary(m_dictionary);
            part->setCondition(nested->m_condition);
            list->add(part.get());
            previous = current;
            current = part.get();
            condition = m_lastCondition;
            partPc = nestedBranch ? static_cast<int32_t>(nestedBranch->m_pc) : -1;
            target = throughClosingJump(nestedTarget, stopPc);
            if (!nestedBranch || nestedBranch->getOffset() < 0) return true;
            continue;
        }
        SmartObject<VectorObject> rest = lead;
        rest->add(next.get());
        decompileRange(rest, elseEnd);
        SmartObject<ElseConditionalC> part = makeObject<ElseConditionalC>();
        part->setDictionary(m_dictionary);
        part->initObjects(rest);
        list->add(part.get());
        return false;
    }
}

// An else-if part that does not jump to the chain's end, and whose own
// target comes before that end: the code from its target to the end runs
// only when no part before it was taken. The part becomes an else part
// holding it as an if block followed by that code.
void BytecodeDecompiler::nestInElse(ConditionalC* part, int32_t elseEnd, VectorObject* list) {
    const int at = list->indexOf(part);
    if (at < 0) return;
    SmartObject<IfConditionalC> inner = makeObject<IfConditionalC>();
    inner->setDictionary(m_dictionary);
    inner->setCondition(part->m_condition);
    SmartObject<VectorObject> body = makeObject<VectorObject>();
    for (int i = 0; i < part->getChildCount(); ++i) body->add(part->getChild(i));
    inner->initObjects(body);
    SmartObject<VectorObject> rest = makeObject<VectorObject>();
    rest->add(inner.get());
    decompileRange(rest, elseEnd);
    SmartObject<ElseConditionalC> elsePart = makeObject<ElseConditionalC>();
    elsePart->setDictionary(m_dictionary);
    elsePart->initObjects(rest);
    list->set(at, elsePart.get());
}

// Steps 3.4 to 3.9: what the goto that ends a part says; true when an else
// part follows.
bool BytecodeDecompiler::closePart(ConditionalC* current, int32_t target, int32_t& elseEnd, int32_t& onward,
                                   int32_t partPc, int32_t stopPc) {
    const int count = current->getChildCount();
    GotoStatementC* jump = count > 0 ? asKind<GotoStatementC>(current->getChild(count - 1)) : nullptr;
    if (!jump) return false;
    SmartObject<GotoStatementC> held(jump);
    int32_t to = m_dictionary->getIntValue(jump->m_label);
    // The code after the part is reached by a jump from before the chain
    // too (a try's body that jumps past its catch, which ends in this
    // chain): it follows the chain, and the part keeps its goto.
    if (to != target && partPc >= 0 && m_nextPc >= 0) {
        const std::vector<int32_t>& sources = jumpsTo(m_nextPc);
        if (!sources.empty() && sources.front() < partPc) return false;
    }
    // The part leaves the loop whose jump back ends the code around the
    // chain: the goto stays, a break, and the loop's code after the chain
    // stays in the loop's body.
    if (stopPc > 0 && to > stopPc && endsInJumpBack(stopPc)) return false;
    // A part that jumps back to the head of the loop around the chain goes
    // where the chain's end goes: the loop's own jump back stands there.
    if (to <= m_nextPc) {
        const int32_t back = endingJumpBack(stopPc, to);
        if (back < 0) return false;
        to = back;
    }
    to = throughClosingJump(to, stopPc);
    // The then-part jumps past the end of the code around the chain, which
    // ends in no jump there but cannot run on into that end (it throws or
    // returns): the else part ends with that code, and the jump follows
    // the chain, where only the parts that jump reach it (an enclosing
    // part reads it as its own end).
    if (elseEnd == -1 && stopPc > 0 && to > stopPc && m_nextPc < stopPc && !runsOnInto(stopPc)) {
        elseEnd = stopPc;
        onward = to;
        current->remove(jump);
        return true;
    }
    // A later part that jumps there too leaves the chain to that jump.
    if (onward >= 0 && to == onward && m_nextPc < elseEnd) {
        current->remove(jump);
        return true;
    }
    if (elseEnd == -1) elseEnd = to;
    if (to == target) {
        current->remove(jump);
        m_current->add(jump);
        return false;
    }
    if (to <= m_nextPc) return false;
    // The goto to the chain's end goes only when an else part follows
    // here; otherwise it is the only trace of the jump over that code.
    if (stopPc >= 0 && m_nextPc >= stopPc) return false;
    // With a jump after the chain, a part must not fall into it.
    if (to == elseEnd && onward < 0) current->remove(jump);
    return true;
}

// Whether the instruction before the pc can go on to it: anything but a
// throw, a return or a goto.
bool BytecodeDecompiler::runsOnInto(int32_t pc) const {
    int low = std::max(m_index, 0), high = getInstructionCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pcAt(middle) < pc) low = middle + 1;
        else high = middle;
    }
    if (low <= m_index || low >= getInstructionCount() || pcAt(low) != pc) return true;
    InstructionType* type = instructionAt(low - 1)->m_type;
    const Object* family = static_cast<Object*>(type);
    return !type || !(ThrowType::s_class.isKindOf(family) || ReturnType::s_class.isKindOf(family) ||
                      GotoType::s_class.isKindOf(family));
}

bool BytecodeDecompiler::endsInJumpBack(int32_t pc) const {
    int low = std::max(m_index, 0), high = getInstructionCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pcAt(middle) < pc) low = middle + 1;
        else high = middle;
    }
    if (low <= m_index || low >= getInstructionCount() || pcAt(low) != pc) return false;
    Instruction* last = instructionAt(low - 1);
    Branch* jump = asKind<Branch>(static_cast<Object*>(last));
    return jump && last->m_type && GotoType::s_class.isKindOf(static_cast<Object*>(last->m_type)) &&
           jump->getTarget() <= static_cast<int32_t>(last->m_pc);
}

const std::vector<int32_t>& BytecodeDecompiler::jumpsTo(int32_t target) {
    if (!m_jumpSourcesMade) {
        m_jumpSourcesMade = true;
        for (int i = 0; i < getInstructionCount(); ++i) {
            Instruction* instruction = instructionAt(i);
            const int32_t pc = static_cast<int32_t>(instruction->m_pc);
            if (Branch* branch = asKind<Branch>(static_cast<Object*>(instruction))) {
                const Object* family = static_cast<Object*>(instruction->m_type);
                if (family && (GotoType::s_class.isKindOf(family) || IfType::s_class.isKindOf(family) ||
                               instruction->getOpcode() == kGotoWideOpcode))
                    m_jumpSources[branch->getTarget()].push_back(pc);
            } else if (LookupSwitch* lookup = asKind<LookupSwitch>(static_cast<Object*>(instruction))) {
                const int pairs = std::min<int>(lookup->m_pairCount, static_cast<int>(lookup->m_pairs.size() / 2));
                for (int k = 0; k < pairs; ++k)
                    m_jumpSources[static_cast<int32_t>(lookup->m_pc + static_cast<uint32_t>(lookup->getOffset(k)))].push_back(pc);
                m_jumpSources[static_cast<int32_t>(lookup->m_pc + static_cast<uint32_t>(lookup->m_default))].push_back(pc);
            } else if (TableSwitch* table = asKind<TableSwitch>(static_cast<Object*>(instruction))) {
                for (int32_t offset : table->m_offsets)
                    m_jumpSources[static_cast<int32_t>(table->m_pc + static_cast<uint32_t>(offset))].push_back(pc);
                m_jumpSources[static_cast<int32_t>(table->m_pc + static_cast<uint32_t>(table->m_default))].push_back(pc);
            }
        }
    }
    static const std::vector<int32_t> s_none;
    auto found = m_jumpSources.find(target);
    return found == m_jumpSources.end() ? s_none : found->second;
}

bool BytecodeDecompiler::isNamedOutside(int32_t target, int32_t from) {
    if (from < 0 || target < 0) return false;
    const std::vector<int32_t>& sources = jumpsTo(target);
    return std::any_of(sources.begin(), sources.end(), [&](int32_t pc) { return pc < from || pc >= target; });
}

// A jump past the range around it, where the range ends in a goto to the
// same place (javac sends a nested if's branch or part straight on to where
// the enclosing part's own goto goes), goes to that goto instead: the
// enclosing part reads it as its end.
int32_t BytecodeDecompiler::throughClosingJump(int32_t target, int32_t stopPc) const {
    if (stopPc <= 0 || target <= stopPc) return target;
    const int32_t closing = endingJumpBack(stopPc, target);
    return closing > m_nextPc ? closing : target;
}

int32_t BytecodeDecompiler::endingJumpBack(int32_t stopPc, int32_t target) const {
    if (stopPc <= 0 || m_index < 0) return -1;
    // The instructions are in pc order: the last one before stopPc.
    int low = m_index, high = getInstructionCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pcAt(middle) < stopPc) low = middle + 1;
        else high = middle;
    }
    const int last = low - 1;
    if (last <= m_index || (low < getInstructionCount() && pcAt(low) != stopPc)) return -1;
    Instruction* instruction = instructionAt(last);
    Branch* jump = asKind<Branch>(static_cast<Object*>(instruction));
    if (!jump || !instruction->m_type || !GotoType::s_class.isKindOf(static_cast<Object*>(instruction->m_type)) ||
        jump->getTarget() != target)
        return -1;
    return pcAt(last);
}

// The stack size where the statement read next begins: values that
// statements given back pushed when they were read are not yet there.
int32_t BytecodeDecompiler::stackBase() const { return m_readAhead.empty() ? size() : m_readAhead.front().sizeBefore; }

// Branches that follow with no statement between them join the condition:
// next to each other, a branch to the same target as the one before adds
// "and" (the code after runs when neither is taken), a branch that the one
// before jumps over adds "or" (taking that one reaches the code after the
// second at once). Joined branches join on with the ones before them, so
// (a || b) && c and a && (b || c) come out whole. What does not join is
// given back, to be read again as the part's first statements.
void BytecodeDecompiler::joinShortCircuit(ConditionalC* current, int32_t& target, ValueInfo& condition, int32_t stopPc,
                                          VectorObject* body) {
    updateNextPc();
    std::vector<ReadAhead> pending;
    for (;;) {
        const int32_t limit = stopPc > 0 && target > stopPc ? stopPc : target;
        if (m_nextPc < 0 || m_nextPc == limit || m_bCut) break;
        const int32_t at = m_nextPc;
        const int32_t before = stackBase();
        const int32_t outerLow = m_lowWater;
        m_lowWater = before;
        SmartObject<Object> next = nextStatement(body, limit);
        const int32_t low = m_lowWater;
        m_lowWater = std::min(outerLow, low);
        if (!next) break;
        updateNextPc();
        JavaConditionalC* conditional = asKind<JavaConditionalC>(next.get());
        Branch* branch = conditional ? branchOf(conditional) : nullptr;
        const int32_t to = m_readTarget >= 0 ? m_readTarget : branch ? branch->getTarget() : -1;
        pending.push_back(ReadAhead{next, at, m_nextPc, to, m_lastCondition, before, low});
        if (!branch || branch->getOffset() < 0) break;
        while (!pending.empty()) {
            const ReadAhead& right = pending.back();
            const bool merged = pending.size() >= 2
                                    ? joinCondition(static_cast<ConditionalC*>(static_cast<Object*>(pending[pending.size() - 2].statement.get())),
                                                    pending[pending.size() - 2].target, pending[pending.size() - 2].condition, right)
                                    : joinCondition(current, target, condition, right);
            if (!merged) break;
            if (pending.size() >= 2) pending[pending.size() - 2].after = right.after;
            pending.pop_back();
        }
    }
    giveBack(pending);
}

// Joins the branch read ahead to the condition on its left.
bool BytecodeDecompiler::joinCondition(ConditionalC* left, int32_t& target, ValueInfo& condition, const ReadAhead& right) {
    JavaConditionalC* next = asKind<JavaConditionalC>(right.statement.get());
    Branch* branch = next ? branchOf(next) : nullptr;
    ExpressionC* first = left->m_condition;
    ExpressionC* second = next ? next->m_condition : nullptr;
    if (!branch || branch->getOffset() < 0 || !first || !second) return false;
    const bool both = right.target == target;
    if (!both && target != right.after) return false;
    const uint32_t depth = std::max(condition.depth, right.condition.depth) + 1;
    if (depth > kMaxExpressionDepth || !isNegatable(first) || !isNegatable(second)) return false;
    if (!both) negateExpression(first);
    SmartObject<LogicalExpressionC> joined = makeObject<LogicalExpressionC>();
    joined->setDictionary(m_dictionary);
    joined->setLeft(first);
    joined->m_operator = Token(static_cast<uint32_t>(both ? OperatorId::kLogicalAnd : OperatorId::kLogicalOr), tokenOperator);
    joined->setRight(second);
    left->setCondition(joined.get());
    condition.depth = depth;
    condition.weight = std::min<uint32_t>(condition.weight + right.condition.weight + 1, kMaxExpressionWeight + 1);
    target = right.target;
    return true;
}

namespace {

// A goto is a label statement too.
bool isLabel(Object* statement) { return asKind<LabelStatementC>(statement) && !asKind<GotoStatementC>(statement); }

// The statements of a part but its labels: a label inside a value's code
// marks a target of the branches the value is made of.
std::vector<Object*> withoutLabels(VectorObject* list) {
    std::vector<Object*> kept;
    for (int i = 0; list && i < list->size(); ++i) {
        Object* statement = static_cast<Object*>(list->get(i));
        if (!isLabel(statement)) kept.push_back(statement);
    }
    return kept;
}

std::vector<Object*> withoutLabels(ObjectBlock* block) {
    std::vector<Object*> kept;
    for (int i = 0; i < block->getChildCount(); ++i)
        if (!isLabel(block->getChild(i))) kept.push_back(block->getChild(i));
    return kept;
}

}  // namespace

// The part just read ends with a goto forward, and the value on top of
// the stack was made after the statement before that goto: the part's path
// meets the other one with the value. (Values below it, or made before a
// statement, are others: the rules leave some for good, as putstatic does.)
bool BytecodeDecompiler::isValueJoin(ConditionalC* current, int32_t base, int32_t low) {
    if (size() <= base || low < base) return false;
    const std::vector<Object*> code = withoutLabels(current);
    GotoStatementC* jump = code.empty() ? nullptr : asKind<GotoStatementC>(code.back());
    return jump && m_dictionary->getIntValue(jump->m_label) > m_nextPc && m_info.back().producer > m_statementBefore;
}

// The part just read left a value on the stack where its path meets the
// other one. When the then-part is one value and a goto to the join, and
// the code from the branch target to the join is one value too (or, for a
// ?: nested in a part of an outer one, a value and a goto to the same
// join, which the outer part then ends with), the block leaves the list
// and a conditional expression takes its place on the stack. Anything
// else ends the method's decompilation at the first instruction not yet
// written, since statements past the join would mix both paths' values.
// stopPc is where the code around the branch ends.
bool BytecodeDecompiler::settleValueJoin(ConditionalC* current, int32_t target, int32_t base, int32_t low,
                                         ValueInfo condition, int32_t stopPc, bool inElse, VectorObject* list) {
    const std::vector<Object*> thenCode = withoutLabels(current);
    GotoStatementC* jump = thenCode.size() == 1 ? asKind<GotoStatementC>(thenCode[0]) : nullptr;
    const int32_t join = jump ? m_dictionary->getIntValue(jump->m_label) : -1;
    const bool shaped = low >= base && size() == base + 1 && m_nextPc == target && join > m_nextPc &&
                        (!inElse || stopPc < 0 || join <= stopPc) && m_info.back().depth < kMaxExpressionDepth &&
                        condition.depth < kMaxExpressionDepth;
    if (!shaped) {
        cutAt(m_index + 1);
        return false;
    }
    const int32_t end = stopPc >= 0 && join > stopPc ? stopPc : join;
    const ValueInfo thenInfo = m_info.back();
    SmartObject<Object> thenValue = pop();
    const int32_t elseStart = m_index + 1;
    const int32_t outerLow = m_lowWater;
    m_lowWater = base;
    SmartObject<VectorObject> elsePart = makeObject<VectorObject>();
    decompileRange(elsePart, end);
    updateNextPc();
    const int32_t elseLow = m_lowWater;
    m_lowWater = std::min(outerLow, elseLow);
    const std::vector<Object*> elseCode = withoutLabels(elsePart.get());
    GotoStatementC* onward = elseCode.size() == 1 ? asKind<GotoStatementC>(elseCode[0]) : nullptr;
    const bool chained = onward && end < join && m_dictionary->getIntValue(onward->m_label) == join;
    const bool valued = !m_bCut && m_nextPc == end && elseLow >= base && size() == base + 1 && (elseCode.empty() || chained);
    if (!valued) {
        StackObject::push(thenValue.get());
        m_info.push_back(thenInfo);
        cutAt(elseStart);
        return false;
    }
    const ValueInfo elseInfo = m_info.back();
    SmartObject<Object> elseValue = pop();
    SmartObject<QuestionExpressionC> question = makeObject<QuestionExpressionC>();
    question->setDictionary(m_dictionary);
    question->setCondition(current->m_condition);
    question->setValueTrue(wrapped(thenValue.get()).get());
    question->setValueFalse(wrapped(elseValue.get()).get());
    const int at = list->indexOf(current);
    if (at >= 0) list->remove(at, 1);
    m_poppedDepth = std::max({condition.depth, thenInfo.depth, elseInfo.depth});
    m_poppedWeight = std::min<uint32_t>(condition.weight + thenInfo.weight + elseInfo.weight, kMaxExpressionWeight + 1);
    push(question.get());
    if (chained) list->add(onward);
    return !m_bCut;
}

// Keys whose offset is the default's go to the default anyway and get no
// case of their own.
SmartObject<SwitchC> BytecodeDecompiler::tableSwitch(Instruction* instruction) {
    TableSwitch* table = static_cast<TableSwitch*>(instruction);
    SmartObject<SwitchC> choice = makeObject<SwitchC>();
    choice->setDictionary(m_dictionary);
    choice->setCondition(popWrapped().get());
    const int32_t pc = static_cast<int32_t>(table->m_pc);
    for (size_t i = 0; i < table->m_offsets.size(); ++i) {
        if (table->m_offsets[i] == table->m_default) continue;
        SmartObject<SwitchCaseC> entry = makeObject<SwitchCaseC>();
        entry->setDictionary(m_dictionary);
        const int32_t key = static_cast<int32_t>(static_cast<int64_t>(table->m_low) + static_cast<int64_t>(i));
        entry->setCondition(m_file->getObjectPool()->getConstantExpression(key).get());
        entry->add(gotoStatement(static_cast<int32_t>(static_cast<uint32_t>(pc) + table->m_offsets[i])).get());
        choice->add(entry.get());
    }
    SmartObject<DefaultCaseC> fallback = makeObject<DefaultCaseC>();
    fallback->setDictionary(m_dictionary);
    fallback->add(gotoStatement(static_cast<int32_t>(static_cast<uint32_t>(pc) + table->m_default)).get());
    choice->add(fallback.get());
    return choice;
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
