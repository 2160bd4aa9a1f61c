#include "java/LocalWebs.h"

#include <algorithm>
#include <string>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "java/JavaNodes.h"
#include "lang/StringBuffer.h"

using codemodel::asKind;

namespace {

std::string plainText(const String& text) { return std::string(text.c_str(), static_cast<size_t>(text.length())); }

void joinInto(std::map<VariableC*, std::set<int>>& into, const std::map<VariableC*, std::set<int>>& from) {
    for (const auto& [variable, stores] : from) into[variable].insert(stores.begin(), stores.end());
}

bool isLeaf(ExpressionC* expression) {
    return asKind<IdentifierExpressionC>(expression) || asKind<NamespaceIdentifierC>(expression) ||
           asKind<ConstantC>(expression) || asKind<ConstantExpressionC>(expression) ||
           asKind<JavaExpressionC>(expression) || asKind<ClassExpressionC>(expression) ||
           asKind<MethodIdentifierC>(expression);
}

}  // namespace

bool LocalWebs::split(VectorObject* statements) {
    if (!statements) return false;
    Reaching state;
    walkList(*statements, statements, state, 0);
    if (m_failed) return false;
    applyWebs(statements);
    return true;
}

bool LocalWebs::splits(VariableC* variable) const {
    return variable && variable->m_scope == scopeLocal && m_stores.count(variable) > 0;
}

// The method's own list holds if chains as its blocks do.
void LocalWebs::walkList(VectorObject& list, Object* owner, Reaching& state, int depth) {
    ObjectGroup group;
    for (int i = 0; i < list.size(); ++i) group.add(static_cast<Object*>(list.get(i)));
    walkList(group, owner, state, depth);
}

void LocalWebs::walkList(ObjectGroup& list, Object* owner, Reaching& state, int depth) {
    if (depth > kMaxDepth) {
        m_failed = true;
        return;
    }
    for (int i = 0; i < list.size() && !m_failed; ++i) {
        LabelStatementC* label = asKind<LabelStatementC>(list.get(i));
        if (label && !asKind<GotoStatementC>(label) && !label->m_label.isNumber() && i + 1 < list.size())
            m_loopNames[list.get(i + 1)] = plainText(label->tokenToString(label->m_label));
        if (asKind<IfConditionalC>(list.get(i))) {
            m_statement = list.get(i);
            m_list = owner;
            walkIfChain(list, i, owner, state, depth);
        } else if (asKind<TryC>(list.get(i))) {
            walkTry(list, i, state, depth);
        } else {
            walkStatement(list.get(i), owner, state, depth);
        }
    }
}

void LocalWebs::walkStatement(Object* statement, Object* owner, Reaching& state, int depth) {
    if (++m_steps > kMaxSteps) m_failed = true;
    if (m_failed || !statement || asKind<VariableC>(statement) || asKind<ObjectComment>(statement)) return;
    // A label no goto names is left over from the branches' recovery; a
    // goto ends the walk.
    if (asKind<LabelStatementC>(statement) && !asKind<GotoStatementC>(statement)) return;
    m_statement = statement;
    m_list = owner;
    if (ConditionalC* loop = asKind<WhileLoopC>(statement) ? static_cast<ConditionalC*>(statement)
                             : asKind<DoLoopC>(statement) ? static_cast<ConditionalC*>(statement) : nullptr) {
        walkLoop(loop, owner, state, depth);
        return;
    }
    if (BlockC* block = asKind<BlockC>(statement)) {
        walkBlock(block, state, depth);
        return;
    }
    if (LoopExits* loop = namedLoop(statement)) {
        joinInto(asKind<BreakStatementC>(statement) ? loop->breaks : loop->continues, state);
        state.clear();
        return;
    }
    if (BreakLabelStatementC* out = asKind<BreakLabelStatementC>(statement)) {
        const std::string named = plainText(out->tokenToString(out->m_label)) + " :";
        auto block = std::find_if(m_blocks.rbegin(), m_blocks.rend(),
                                  [&](const BlockExit& exit) { return plainText(exit.block->getName()) == named; });
        if (block == m_blocks.rend()) {
            m_failed = true;
            return;
        }
        joinInto(block->breaks, state);
        state.clear();
        return;
    }
    if (asKind<BreakStatementC>(statement) || asKind<ContinueStatementC>(statement)) {
        if (m_loops.empty() || asKind<ContinueLabelStatementC>(statement)) {
            m_failed = true;
            return;
        }
        joinInto(asKind<BreakStatementC>(statement) ? m_loops.back().breaks : m_loops.back().continues, state);
        state.clear();
        return;
    }
    if (ReturnStatementC* exit = asKind<ReturnStatementC>(statement)) {
        walkExpression(exit->m_expression, state, depth + 1);
        state.clear();
        return;
    }
    if (ThrowStatementC* thrown = asKind<ThrowStatementC>(statement)) {
        walkExpression(thrown->m_expression, state, depth + 1);
        state.clear();
        return;
    }
    ExpressionC* expression = asKind<ExpressionC>(statement);
    if (!expression || asKind<GotoStatementC>(statement) || asKind<LabelStatementC>(statement)) {
        m_failed = true;
        return;
    }
    AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(expression);
    FieldIdentifierC* target = assignment ? asKind<FieldIdentifierC>(assignment->m_left) : nullptr;
    if (target && splits(target->m_var) && assignment->m_operator.isOperator(OperatorId::kAssign)) {
        walkExpression(assignment->m_right, state, depth + 1);
        store(target, state, true);
        return;
    }
    walkExpression(expression, state, depth + 1);
}

// "if (a) ... else if (b) ... else ...": each condition is tested where the
// ones before it failed; what reaches the chain's end is what reaches the
// end of any part, or the last failed test when there is no else.
void LocalWebs::walkIfChain(ObjectGroup& group, int& index, Object* owner, Reaching& state, int depth) {
    // A store in a condition is declared before the chain.
    Object* chain = group.get(index);
    Reaching tested = state;
    Reaching after;
    bool finalElse = false;
    for (int i = index; i < group.size() && !m_failed; ++i) {
        ConditionalC* part = asKind<ConditionalC>(group.get(i));
        const bool head = i == index;
        if (!part || (head ? !asKind<IfConditionalC>(part) : !asKind<ElseIfConditionalC>(part) && !asKind<ElseConditionalC>(part)))
            break;
        index = i;
        m_statement = chain;
        m_list = owner;
        if (asKind<ElseConditionalC>(part)) finalElse = true;
        else walkExpression(part->m_condition, tested, depth + 1);
        Reaching inside = tested;
        walkList(part->m_objects, part, inside, depth + 1);
        joinInto(after, inside);
        if (finalElse) break;
    }
    if (!finalElse) joinInto(after, tested);
    state.swap(after);
}

// "try ... catch ... finally ...": a catch may begin wherever the body
// throws, so what reaches it is what reaches the try joined with every
// store made in the body, at any depth; a finally part, wherever the body
// or a catch throws or ends; what reaches the end is what reaches the end
// of the finally part, or of the body or any catch.
void LocalWebs::walkTry(ObjectGroup& group, int& index, Reaching& state, int depth) {
    ConditionalC* body = static_cast<ConditionalC*>(group.get(index));
    m_tries.push_back(state);
    walkList(body->m_objects, body, state, depth + 1);
    Reaching caught = std::move(m_tries.back());
    m_tries.pop_back();
    // An enclosing try's catches may begin inside this one too.
    if (!m_tries.empty()) joinInto(m_tries.back(), caught);
    Reaching after = state;
    // What may reach a finally part where the body or a catch threw.
    Reaching thrown = caught;
    for (int i = index + 1; i < group.size() && !m_failed && asKind<CatchC>(group.get(i)); ++i) {
        index = i;
        CatchC* part = static_cast<CatchC*>(group.get(i));
        Reaching inside = caught;
        m_tries.push_back(inside);
        walkList(part->m_objects, part, inside, depth + 1);
        joinInto(thrown, m_tries.back());
        m_tries.pop_back();
        if (!m_tries.empty()) joinInto(m_tries.back(), thrown);
        joinInto(after, inside);
    }
    // A finally part runs after the body or a catch ended, or threw.
    if (index + 1 < group.size() && !m_failed && asKind<FinallyC>(group.get(index + 1))) {
        ++index;
        FinallyC* part = static_cast<FinallyC*>(group.get(index));
        joinInto(after, thrown);
        walkList(part->m_objects, part, after, depth + 1);
    }
    state.swap(after);
}

// Each walk starts from the head's state joined with what came back to it
// on the walk before; the last walk, from a state that no longer grows,
// joins each load with every store that can reach it.
void LocalWebs::walkLoop(ConditionalC* loop, Object* owner, Reaching& state, int depth) {
    Reaching head = state;
    for (int walk = 0; walk < kMaxLoopWalks && !m_failed; ++walk) {
        if (walk > 0) m_seen.clear();
        Reaching back;
        Reaching exit;
        walkLoopOnce(loop, owner, head, back, exit, depth);
        joinInto(back, head);
        if (back == head) {
            state.swap(exit);
            return;
        }
        head.swap(back);
    }
    m_failed = true;
}

// The loop being walked that a break or continue names by its label.
LocalWebs::LoopExits* LocalWebs::namedLoop(Object* statement) {
    Token name;
    if (BreakLabelStatementC* out = asKind<BreakLabelStatementC>(statement)) name = out->m_label;
    else if (ContinueLabelStatementC* on = asKind<ContinueLabelStatementC>(statement)) name = on->m_label;
    else return nullptr;
    const std::string named = plainText(static_cast<ObjectTokenized*>(statement)->tokenToString(name));
    for (auto loop = m_loops.rbegin(); loop != m_loops.rend(); ++loop)
        if (!loop->name.empty() && loop->name == named) return &*loop;
    return nullptr;
}

// A labelled block: what reaches its end joins what reaches its breaks.
void LocalWebs::walkBlock(BlockC* block, Reaching& state, int depth) {
    if (depth > kMaxDepth) {
        m_failed = true;
        return;
    }
    // A synchronized block's lock is read before its statements.
    if (SynchronizedBlockC* locked = asKind<SynchronizedBlockC>(block)) walkExpression(locked->m_exp, state, depth + 1);
    m_blocks.push_back(BlockExit{block, Reaching()});
    walkList(block->m_objects, block, state, depth + 1);
    joinInto(state, m_blocks.back().breaks);
    m_blocks.pop_back();
}

void LocalWebs::walkLoopOnce(ConditionalC* loop, Object* owner, const Reaching& head, Reaching& back, Reaching& exit,
                             int depth) {
    const bool testFirst = asKind<WhileLoopC>(loop) != nullptr;
    Reaching inside = head;
    if (testFirst) {
        m_statement = loop;
        m_list = owner;
        walkExpression(loop->m_condition, inside, depth + 1);
        exit = inside;
    }
    m_loops.emplace_back();
    if (auto name = m_loopNames.find(loop); name != m_loopNames.end()) m_loops.back().name = name->second;
    walkList(loop->m_objects, loop, inside, depth + 1);
    LoopExits exits = std::move(m_loops.back());
    m_loops.pop_back();
    joinInto(inside, exits.continues);
    if (!testFirst) {
        m_statement = loop;
        m_list = owner;
        walkExpression(loop->m_condition, inside, depth + 1);
        exit = inside;
    }
    back = inside;
    joinInto(exit, exits.breaks);
}

void LocalWebs::walkExpression(ExpressionC* expression, Reaching& state, int depth) {
    if (!expression || m_failed) return;
    if (depth > kMaxDepth || ++m_steps > kMaxSteps) {
        m_failed = true;
        return;
    }
    // A node a dup copied stands in several places: one walk is enough.
    if (!m_seen.insert(expression).second) return;
    if (FieldIdentifierC* name = asKind<FieldIdentifierC>(expression)) {
        if (splits(name->m_var)) load(name, state);
        return;
    }
    if (AssignmentExpressionC* assignment = asKind<AssignmentExpressionC>(expression)) {
        FieldIdentifierC* target = asKind<FieldIdentifierC>(assignment->m_left);
        if (target && splits(target->m_var) && assignment->m_operator.isOperator(OperatorId::kAssign)) {
            walkExpression(assignment->m_right, state, depth + 1);
            m_seen.insert(target);
            store(target, state, false);
            return;
        }
    }
    walkChildren(expression, state, depth);
}

void LocalWebs::walkChildren(ExpressionC* expression, Reaching& state, int depth) {
    if (isLeaf(expression)) return;
    if (BinaryExpressionC* binary = asKind<BinaryExpressionC>(expression)) {
        walkExpression(binary->m_left, state, depth + 1);
        walkExpression(binary->m_right, state, depth + 1);
    } else if (UnaryExpressionC* unary = asKind<UnaryExpressionC>(expression)) {
        walkExpression(unary->m_expression, state, depth + 1);
    } else if (QuestionExpressionC* choice = asKind<QuestionExpressionC>(expression)) {
        walkExpression(choice->m_condition, state, depth + 1);
        walkExpression(choice->m_valueTrue, state, depth + 1);
        walkExpression(choice->m_valueFalse, state, depth + 1);
    } else if (NewClassExpressionC* creation = asKind<NewClassExpressionC>(expression)) {
        if (creation->m_body) m_failed = true;
        else walkExpression(creation->m_constructor, state, depth + 1);
    } else if (NewArrayExpressionC* array = asKind<NewArrayExpressionC>(expression)) {
        for (int i = 0; i < array->m_arrays.size(); ++i) walkExpression(asKind<ExpressionC>(array->m_arrays.get(i)), state, depth + 1);
        walkExpression(asKind<ExpressionC>(array->m_initStruct), state, depth + 1);
    } else if (InitStructC* values = asKind<InitStructC>(expression)) {
        for (int i = 0; i < values->m_values.size(); ++i) walkExpression(asKind<ExpressionC>(values->m_values.get(i)), state, depth + 1);
    } else if (ArrayElementC* element = asKind<ArrayElementC>(expression)) {
        walkExpression(element->m_object, state, depth + 1);
        for (int i = 0; i < element->m_array.size(); ++i) walkExpression(asKind<ExpressionC>(element->m_array.get(i)), state, depth + 1);
    } else if (CallExpressionC* call = asKind<CallExpressionC>(expression);
               call && !asKind<ObjectCallC>(call) && !asKind<IndirectCallC>(call)) {
        for (int i = 0; i < call->m_params.size(); ++i) walkExpression(asKind<ExpressionC>(call->m_params.get(i)), state, depth + 1);
    } else {
        m_failed = true;
    }
}

// A load joins every store that reaches it into one web.
void LocalWebs::load(FieldIdentifierC* name, Reaching& state) {
    const bool named = m_loadsNamed.insert(name).second;
    std::set<int>& reaching = state[name->m_var];
    if (reaching.empty()) {
        auto orphan = m_orphan.find(name->m_var);
        if (orphan == m_orphan.end()) {
            Store none{name->m_var, nullptr, nullptr};
            m_storesMade.push_back(none);
            m_loaded.push_back(0);
            orphan = m_orphan.emplace(name->m_var, m_webs.add()).first;
        }
        reaching.insert(orphan->second);
    }
    const int first = *reaching.begin();
    for (int other : reaching) {
        m_webs.join(first, other);
        m_loaded[other] = 1;
    }
    if (named) m_names.emplace_back(name, first);
}

int LocalWebs::store(FieldIdentifierC* name, Reaching& state, bool replaces) {
    auto known = m_storeOf.find(name);
    const bool fresh = known == m_storeOf.end();
    const int made = fresh ? m_webs.add() : known->second;
    if (fresh) {
        m_storesMade.push_back(Store{name->m_var, m_statement, m_list});
        m_loaded.push_back(0);
        m_storeOf.emplace(name, made);
        m_names.emplace_back(name, made);
    }
    std::set<int>& reaching = state[name->m_var];
    if (replaces) reaching.clear();
    reaching.insert(made);
    if (!m_tries.empty()) m_tries.back()[name->m_var].insert(made);
    return made;
}

// The kind of each web by its root: that of its first load or store whose
// instruction said one (javac reuses a slot for a local of another type).
std::map<int, uint8_t> LocalWebs::webKinds() {
    std::map<int, uint8_t> kinds;
    for (const auto& [name, store] : m_names) {
        auto found = m_nameKinds ? m_nameKinds->find(name) : std::map<const Object*, uint8_t>::const_iterator();
        if (m_nameKinds && found != m_nameKinds->end()) kinds.emplace(m_webs.find(store), found->second);
    }
    return kinds;
}

// The first web of a slot that a load reads keeps its variable, as do
// stores no load reads; each other web gets a variable of its own ("var_3b", "var_3c"
// ...), declared before its first store. Each takes its web's store kind.
// The kind a web's stores give it, or the fallback where they give none.
static uint8_t webKind(const std::map<int, uint8_t>& kinds, int root, uint8_t fallback) {
    auto found = kinds.find(root);
    return found == kinds.end() ? fallback : found->second;
}

void LocalWebs::applyWebs(VectorObject* statements) {
    std::set<int> read;
    for (int i = 0; i < m_webs.size(); ++i)
        if (m_loaded[i]) read.insert(m_webs.find(i));
    std::map<VariableC*, std::vector<int>> webs;  // the roots of each slot, first store first
    std::map<VariableC*, std::vector<int>> unread;
    for (int i = 0; i < m_webs.size(); ++i) {
        if (m_webs.find(i) != i || !m_storesMade[i].statement) continue;
        (read.count(i) ? webs : unread)[m_storesMade[i].variable].push_back(i);
    }
    const std::map<int, uint8_t> kinds = webKinds();
    // A store no load reads whose kind the slot's variable cannot take
    // (a set stored where an int was) gets a variable of its own too.
    for (auto& [variable, roots] : unread) {
        std::vector<int>& kept = webs[variable];
        const uint8_t stored = m_stores[variable];
        const uint8_t slotKind = webKind(kinds, kept.empty() ? roots[0] : kept[0], stored);
        if (kept.empty()) kept.push_back(roots[0]);
        for (int root : roots)
            if (root != kept[0] && (webKind(kinds, root, stored) != slotKind || takesCaught(m_storesMade[root])))
                kept.push_back(root);
    }
    std::map<int, VariableC*> renamed;
    for (auto& [variable, roots] : webs) {
        const uint8_t slotKind = m_stores[variable];
        if (roots.size() > 1) m_stores[variable] = webKind(kinds, roots[0], slotKind);
        for (size_t k = 1; k < roots.size() && k < 26; ++k) {
            SmartObject<VariableC> local = makeObject<VariableC>();
            StringBuffer name(24);
            name.append(variable->m_name).append(static_cast<char>('a' + k));
            local->m_name = name.toString();
            local->m_scope = scopeLocal;
            if (variable->m_type) local->setType(variable->m_type);
            m_stores[local.get()] = webKind(kinds, roots[k], slotKind);
            declareBefore(local.get(), m_storesMade[roots[k]], statements);
            renamed[roots[k]] = local.get();
        }
    }
    for (const auto& [name, store] : m_names) {
        auto found = renamed.find(m_webs.find(store));
        if (found != renamed.end()) name->m_var = found->second;
    }
}

// The store of a catch's parameter into a local, the first statement of
// the catch: the class caught is no class the slot's other webs take.
bool LocalWebs::takesCaught(const Store& store) {
    CatchC* handler = asKind<CatchC>(store.list);
    if (!handler) return false;
    for (int i = 0; i < handler->getChildCount(); ++i) {
        Object* statement = handler->getChild(i);
        if (asKind<VariableC>(statement)) continue;
        return statement == store.statement;
    }
    return false;
}

void LocalWebs::declareBefore(VariableC* variable, const Store& first, VectorObject* statements) {
    if (ObjectBlock* block = asKind<ObjectBlock>(first.list); block && first.list != statements) {
        const int at = block->m_objects.indexOf(first.statement);
        block->insert(std::max(at, 0), variable);
        return;
    }
    int at = statements->indexOf(first.statement);
    statements->add(std::max(at, 0), variable);
}
