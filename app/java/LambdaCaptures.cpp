/*
 * Works in two passes over one method's statement tree. The first counts how often each local or
 * parameter is stored and gathers the names in use; the second goes through each statement list
 * again, collects the lambdas and stores of one statement's expression, and puts copies before
 * that statement where a captured variable has too many stores. Both passes share walkExpression,
 * and whether a Stretch is passed tells it which pass is running. Counts, names, finished lambdas,
 * steps and the failure flag live in the object and are not reset between calls.
 */
#include "java/LambdaCaptures.h"

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "lang/StringBuffer.h"

using codemodel::asKind;

namespace {

std::string nameOf(const VariableC* variable) {
    return std::string(variable->m_name.c_str(), static_cast<size_t>(variable->m_name.length()));
}

// A null variable answers false, so callers may pass a name's m_var unchecked.
bool isLocalOrParameter(const VariableC* variable) {
    return variable && (variable->m_scope == scopeLocal || variable->m_scope == scopeParameter);
}

// The variable a name of a local or parameter stands for, else null.
VariableC* localNamed(Object* value) {
    FieldIdentifierC* name = asKind<FieldIdentifierC>(value);
    return name && isLocalOrParameter(name->m_var) ? name->m_var : nullptr;
}

// The argument positions of the lambda that javac reads as captured
// locals: a body's captured values after the receiver, or the bound
// receiver of a reference written as a lambda.
std::pair<int, int> capturedRange(const LambdaC* lambda) {
    const int count = lambda->m_params.size();
    // The range is half open. With five arguments of which two are captured it is {3, 5},
    // positions 3 and 4; the last return's {0, 0} is empty, so copyBefore's loop does nothing.
    if (lambda->m_form == LambdaC::kBody) return {count - lambda->m_captured, count};
    if (lambda->m_form == LambdaC::kAdapted && !lambda->m_unbound && lambda->m_qualifier.isEmpty() && count == 1)
        return {0, 1};
    return {0, 0};
}

// A statement's own expression: what it evaluates before any statement it
// holds.
ExpressionC* ownExpression(Object* statement) {
    // A case is answered before the other kinds are tried, so its expression is neither counted
    // nor searched for lambdas.
    if (asKind<SwitchCaseC>(statement)) return nullptr;
    if (ConditionalC* conditional = asKind<ConditionalC>(statement)) return conditional->m_condition;
    if (KeywordExpressionStatementC* keyword = asKind<KeywordExpressionStatementC>(statement)) return keyword->m_expression;
    if (VariableInitializerC* initializer = asKind<VariableInitializerC>(statement)) return initializer->m_exp;
    return asKind<ExpressionC>(statement);
}

// Such a part must follow the part before it directly, so no statement can be inserted in front of
// it.
bool continuesChain(Object* statement) {
    return asKind<ElseIfConditionalC>(statement) || asKind<ElseConditionalC>(statement);
}

}  // namespace

bool LambdaCaptures::copyCaptures(MethodC* method) {
    if (!method) return false;
    // Parameter names are taken first, as freshName must not make a name that is already in use.
    if (method->m_params)
        for (int i = 0; i < method->m_params->getCount(); ++i)
            if (VariableC* parameter = method->m_params->getParameter(i)) m_names.insert(nameOf(parameter));
    // The count must cover the whole method before any copy is made, because a store further down
    // also keeps a variable from being effectively final. A failure here returns with the tree
    // untouched.
    countStores(method->m_objects, 0);
    if (m_failed) return false;
    copyInList(method, 0);
    return !m_failed;
}

// Both passes draw on one budget, a step for each statement and each expression visited. Once
// m_failed is set, from whatever cause, this answers false, which ends the loops that test it.
bool LambdaCaptures::step() {
    if (++m_steps > kMaxSteps) m_failed = true;
    return !m_failed;
}

void LambdaCaptures::countStores(ObjectGroup& list, int depth) {
    // No return is needed here: step() answers false once m_failed is set, so the loop below never
    // enters its body.
    if (depth > kMaxDepth) m_failed = true;
    for (int i = 0; i < list.size() && step(); ++i) {
        Object* statement = list.get(i);
        if (VariableC* local = asKind<VariableC>(statement)) m_names.insert(nameOf(local));
        if (VariableInitializerC* initializer = asKind<VariableInitializerC>(statement); initializer && initializer->m_var) {
            m_names.insert(nameOf(initializer->m_var));
            // A declaration counts as a store only when it gives a value: "int x;" leaves the
            // count at 0, "int x = 5;" makes it 1.
            if (initializer->m_exp) ++m_stores[initializer->m_var];
        }
        // The null stretch makes noteStore add to m_stores. Statements held inside this one are
        // left to the recursion below, so their stores are not counted twice.
        walkExpression(ownExpression(statement), nullptr, depth + 1);
        if (ObjectBlock* block = asKind<ObjectBlock>(statement)) countStores(block->m_objects, depth + 1);
    }
}

// Each statement's expression is one stretch; an else-if's condition
// stretches back to its chain's head, where its copies go.
void LambdaCaptures::copyInList(ObjectBlock* block, int depth) {
    if (depth > kMaxDepth) {
        m_failed = true;
        return;
    }
    int head = -1;
    std::set<VariableC*> chainStored;
    for (int i = 0; i < block->getChildCount() && step(); ++i) {
        Object* statement = block->getChild(i);
        const bool chained = head >= 0 && continuesChain(statement);
        if (!chained) chainStored.clear();
        // The index of the "if" that opens the current chain, or -1 outside one. An else part
        // keeps it; a statement of another kind clears it.
        head = asKind<IfConditionalC>(statement) ? i : chained ? head : -1;
        Stretch stretch;
        walkExpression(ownExpression(statement), &stretch, depth + 1);
        // A copy for a later condition goes before the whole chain, so a variable stored by an
        // earlier condition would be copied too soon. Carrying those stores along makes copyBefore
        // skip it.
        stretch.stored.insert(chainStored.begin(), chainStored.end());
        chainStored = stretch.stored;
        // A loop's test runs again each time round: a copy before the loop
        // would hold the first value only, so its lambdas keep the variable.
        const bool loopTest = asKind<WhileLoopC>(statement) || asKind<DoLoopC>(statement);
        const int inserted =
            stretch.lambdas.empty() || loopTest ? 0 : copyBefore(block, head >= 0 ? head : i, stretch);
        // Moves both indexes back onto the statements they stood for. With the "if" at 3 and its
        // else-if at 4, one copy inserts two statements at 3, so i becomes 6 and head 5; otherwise
        // the same statements would be visited again.
        i += inserted;
        if (head >= 0) head += inserted;
        if (ObjectBlock* inner = asKind<ObjectBlock>(statement)) copyInList(inner, depth + 1);
    }
}

void LambdaCaptures::walkExpression(ExpressionC* expression, Stretch* stretch, int depth) {
    if (!expression || m_failed) return;
    if (depth > kMaxDepth || !step()) {
        m_failed = true;
        return;
    }
    // A node a dup copied stands in several places, and is counted in
    // each: the text stores the variable in each.
    if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(expression)) {
        // Whatever the assignment's operator, it counts as one store.
        noteStore(assignment->m_left, stretch);
    } else if (OperatorExpressionC* unary = asKind<OperatorExpressionC>(expression)) {
        if (unary->m_operator.isOperator(OperatorId::kIncrement) || unary->m_operator.isOperator(OperatorId::kDecrement))
            noteStore(unary->m_expression, stretch);
    } else if (LambdaC* lambda = asKind<LambdaC>(expression); lambda && stretch) {
        stretch->lambdas.push_back(lambda);
    }
    walkChildren(expression, stretch, depth);
}

// Kinds not listed here end the walk at that node without failing it. List entries that are no
// ExpressionC arrive as null, which walkExpression passes over.
void LambdaCaptures::walkChildren(ExpressionC* expression, Stretch* stretch, int depth) {
    if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(expression)) {
        walkExpression(binary->m_left, stretch, depth + 1);
        walkExpression(binary->m_right, stretch, depth + 1);
    } else if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(expression)) {
        walkExpression(unary->m_expression, stretch, depth + 1);
    } else if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(expression)) {
        walkExpression(choice->m_condition, stretch, depth + 1);
        walkExpression(choice->m_valueTrue, stretch, depth + 1);
        walkExpression(choice->m_valueFalse, stretch, depth + 1);
    } else if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(expression)) {
        walkExpression(creation->m_constructor, stretch, depth + 1);
    } else if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(expression)) {
        for (int i = 0; i < array->m_arrays.size(); ++i) walkExpression(asKind<ExpressionC>(array->m_arrays.get(i)), stretch, depth + 1);
        walkExpression(asKind<ExpressionC>(array->m_initStruct), stretch, depth + 1);
    } else if (InitStructC* values = asKind<InitStructC>(expression)) {
        for (int i = 0; i < values->m_values.size(); ++i) walkExpression(asKind<ExpressionC>(values->m_values.get(i)), stretch, depth + 1);
    } else if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        walkExpression(element->m_object, stretch, depth + 1);
        for (int i = 0; i < element->m_array.size(); ++i) walkExpression(asKind<ExpressionC>(element->m_array.get(i)), stretch, depth + 1);
    } else if (CallExpressionC* call = asKind<CallExpressionC>(expression)) {
        if (ObjectCallC* onObject = asKind<ObjectCallC>(call)) walkExpression(onObject->m_object, stretch, depth + 1);
        for (int i = 0; i < call->m_params.size(); ++i) walkExpression(asKind<ExpressionC>(call->m_params.get(i)), stretch, depth + 1);
    }
}

void LambdaCaptures::noteStore(ExpressionC* target, Stretch* stretch) {
    VariableC* variable = localNamed(target);
    if (!variable) return;
    // The second pass records the store in its stretch only. Adding to m_stores again would bring
    // a local stored once to 2 and have it copied needlessly.
    if (stretch)
        stretch->stored.insert(variable);
    else
        ++m_stores[variable];
}

bool LambdaCaptures::isEffectivelyFinal(VariableC* variable) const {
    auto found = m_stores.find(variable);
    const int stores = found == m_stores.end() ? 0 : found->second;
    // A parameter already has its value on entry, so a single store is one too many; a local is
    // allowed the one that first sets it. A variable missing from the map has no stores.
    return stores <= (variable->m_scope == scopeParameter ? 0 : 1);
}

int LambdaCaptures::copyBefore(ObjectBlock* block, int index, const Stretch& stretch) {
    int inserted = 0;
    // Shared by the lambdas of this stretch, so two that capture the same variable name one copy.
    std::map<VariableC*, VariableC*> copies;
    for (LambdaC* lambda : stretch.lambdas) {
        if (!m_done.insert(lambda).second) continue;
        const auto [first, end] = capturedRange(lambda);
        for (int i = first; i < end; ++i) {
            VariableC* variable = localNamed(lambda->m_params.get(i));
            // The copy's declaration needs the variable's type, so a variable without one is left
            // alone.
            if (!variable || !variable->m_type || isEffectivelyFinal(variable) || stretch.stored.count(variable)) continue;
            VariableC*& copy = copies[variable];
            // Adding inserted puts each new pair after the earlier ones: the first copy goes in at
            // index, the second at index + 2, both still ahead of the statement.
            if (!copy) copy = makeCopy(block, index + inserted, variable, inserted);
            SmartObject<FieldIdentifierC> name = makeObject<FieldIdentifierC>();
            name->setDictionary(m_dictionary);
            name->m_var = copy;
            // Replaces the argument in the lambda alone; other uses of the variable keep their own
            // name nodes.
            lambda->m_params.set(i, name.get());
        }
    }
    return inserted;
}

// "T copy; copy = variable;" before the statement at the index.
VariableC* LambdaCaptures::makeCopy(ObjectBlock* block, int index, VariableC* variable, int& inserted) {
    SmartObject<VariableC> copy = makeObject<VariableC>();
    copy->m_name = freshName(variable);
    copy->m_scope = scopeLocal;
    copy->setType(variable->m_type);
    SmartObject<FieldIdentifierC> target = makeObject<FieldIdentifierC>();
    target->setDictionary(m_dictionary);
    target->m_var = copy.get();
    SmartObject<FieldIdentifierC> value = makeObject<FieldIdentifierC>();
    value->setDictionary(m_dictionary);
    value->m_var = variable;
    SmartObject<AssignmentExpressionC> store = makeObject<AssignmentExpressionC>();
    store->setDictionary(m_dictionary);
    store->setLeft(target.get());
    store->m_operator = Token(static_cast<uint32_t>(OperatorId::kAssign), tokenOperator);
    store->setRight(value.get());
    // The declaration goes in first and its store directly after it, which is why inserted grows
    // by 2.
    block->insert(index, copy.get());
    block->insert(index + 1, store.get());
    inserted += 2;
    // The second pass skips the inserted statements, so the copy's one store is entered by hand.
    ++m_stores[copy.get()];
    return copy.get();
}

String LambdaCaptures::freshName(VariableC* variable) {
    for (int n = 1;; ++n) {
        StringBuffer name(32);
        name.append(variable->m_name).append("_copy").append(n);
        const String made = name.toString();
        // The insert both tests the name and reserves it. If var_3_copy1 is taken, the next turn
        // tries var_3_copy2, and a later call cannot get the same name.
        if (m_names.insert(std::string(made.c_str(), static_cast<size_t>(made.length()))).second) return made;
    }
}
