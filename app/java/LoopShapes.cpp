#include "java/LoopShapes.h"

#include <algorithm>

#include "codemodel/BlockC.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "java/Instruction.h"
#include "java/JavaNodes.h"

using codemodel::asKind;

namespace {

// The jumps among the opcodes: if<cond>, goto, jsr, ret and the switches,
// ifnull, ifnonnull, goto_w and jsr_w.
bool isJumpOpcode(int opcode) { return (opcode >= 153 && opcode <= 171) || (opcode >= 198 && opcode <= 201); }

bool isLabel(Object* statement) { return asKind<LabelStatementC>(statement) && !asKind<GotoStatementC>(statement); }

bool isElsePart(Object* statement) { return asKind<ElseIfConditionalC>(statement) || asKind<ElseConditionalC>(statement); }

// A list of statements: the method's own (a VectorObject) or a block's.
int countOf(Object* list) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) return block->getChildCount();
    return static_cast<VectorObject*>(list)->size();
}

Object* itemOf(Object* list, int index) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) return block->getChild(index);
    return static_cast<Object*>(static_cast<VectorObject*>(list)->get(index));
}

void setItem(Object* list, int index, Object* statement) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) block->m_objects.set(index, statement);
    else static_cast<VectorObject*>(list)->set(index, statement);
}

void eraseItems(Object* list, int index, int count) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) {
        for (int i = 0; i < count; ++i) block->m_objects.remove(index);
    } else {
        static_cast<VectorObject*>(list)->remove(index, count);
    }
}

void insertItem(Object* list, int index, Object* statement) {
    if (ObjectBlock* block = asKind<ObjectBlock>(list)) block->m_objects.add(index, statement);
    else static_cast<VectorObject*>(list)->add(index, statement);
}

// A statement moved out of a block that no longer holds it.
void reparent(Object* statement, Object* from, Object* to) {
    ObjectTokenized* node = asKind<ObjectTokenized>(statement);
    if (node && node->m_parent == from) node->m_parent = to;
}

bool endsControl(Object* statement) {
    return asKind<GotoStatementC>(statement) || asKind<ReturnStatementC>(statement) ||
           asKind<ThrowStatementC>(statement) || asKind<BreakStatementC>(statement) ||
           asKind<ContinueStatementC>(statement);
}

}  // namespace

int LoopShapes::run(VectorObject* statements) {
    if (!statements) return 0;
    const std::vector<Object*> lists = listsOf(statements);
    if (m_stopped) return 0;
    int made = 0;
    // A block's lists come after it: the reverse order takes inner loops
    // first.
    for (auto list = lists.rbegin(); list != lists.rend() && !m_stopped; ++list) {
        const int count = countOf(*list);
        for (int i = count - 1; i >= 0 && !m_stopped; --i) {
            if (!isLabel(itemOf(*list, i)) || (i > 0 && isLabel(itemOf(*list, i - 1)))) continue;
            if (tryLoopAt(*list, i)) ++made;
        }
    }
    return made;
}

// Every list of the method, each before the lists of its blocks, with the
// count of the gotos to each label. A jump left as an instruction (the
// method's end read as is, or an instruction no rule models) names labels
// the count cannot see: such a method is left as it is (m_stopped).
std::vector<Object*> LoopShapes::listsOf(VectorObject* statements) {
    std::vector<Object*> lists;
    std::vector<std::pair<Object*, int>> open{{statements, 0}};
    while (!open.empty() && !m_stopped) {
        const auto [list, depth] = open.back();
        open.pop_back();
        lists.push_back(list);
        const int count = countOf(list);
        for (int i = 0; i < count && !m_stopped; ++i) {
            Object* statement = itemOf(list, i);
            if (++m_steps > kMaxSteps) m_stopped = true;
            if (GotoStatementC* jump = asKind<GotoStatementC>(statement)) {
                ++m_gotoCount[pcOf(jump)];
            } else if (ObjectBlock* block = asKind<ObjectBlock>(statement)) {
                if (depth >= kMaxDepth) m_stopped = true;
                open.emplace_back(block, depth + 1);
            } else if (Instruction* instruction = asKind<Instruction>(statement)) {
                if (isJumpOpcode(instruction->getOpcode())) m_stopped = true;
            } else if (ObjectVector* group = asKind<ObjectVector>(statement)) {
                for (int k = 0; k < group->size(); ++k) {
                    Instruction* part = asKind<Instruction>(group->getObject(k));
                    if (part && isJumpOpcode(part->getOpcode())) m_stopped = true;
                }
            }
        }
    }
    return lists;
}

int32_t LoopShapes::pcOf(Object* label) const {
    return m_dictionary->getIntValue(static_cast<LabelStatementC*>(label)->m_label);
}

// The gotos and labels under a statement, with the list each goto stands
// in.
void LoopShapes::collect(Object* statement, Object* owner, Contents& contents) {
    std::vector<std::pair<Object*, Object*>> open{{statement, owner}};
    std::vector<std::pair<bool, int>> context{{false, 0}};  // in a switch, depth
    while (!open.empty()) {
        const auto [node, list] = open.back();
        const auto [inSwitch, depth] = context.back();
        open.pop_back();
        context.pop_back();
        if (++m_steps > kMaxSteps || depth > kMaxDepth) {
            m_stopped = m_steps > kMaxSteps;
            contents.complete = false;
            return;
        }
        if (GotoStatementC* jump = asKind<GotoStatementC>(node)) {
            contents.jumps.push_back(Jump{jump, list, inSwitch});
        } else if (isLabel(node)) {
            contents.labels.push_back(pcOf(node));
        } else if (ObjectBlock* block = asKind<ObjectBlock>(node)) {
            const bool switched = inSwitch || asKind<SwitchC>(block) != nullptr;
            for (int i = block->getChildCount() - 1; i >= 0; --i) {
                open.emplace_back(block->getChild(i), block);
                context.emplace_back(switched, depth + 1);
            }
        }
    }
}

// The loop whose head is the run of labels at the index, when it is one.
bool LoopShapes::tryLoopAt(Object* list, int head) {
    Run run;
    if (!readRun(list, head, run) || !hasOneWayIn(run)) return false;
    const int count = countOf(list);
    std::set<int32_t> follows;
    for (int j = run.last + 1; j < count && isLabel(itemOf(list, j)); ++j) follows.insert(pcOf(itemOf(list, j)));
    std::set<int32_t> continues;
    const Shape shape = shapeOf(list, run, continues);
    GotoStatementC* dropped = endingJump(list, run, shape);
    // Every other goto continues or breaks.
    bool breaks = false;
    for (const Jump& jump : run.region.jumps) {
        if (jump.jump == dropped) continue;
        const int32_t pc = pcOf(jump.jump);
        if (continues.count(pc)) continue;
        if (!follows.count(pc) || jump.inSwitch) return false;
        breaks = true;
    }
    rewriteJumps(run.region, continues, dropped);
    makeLoop(list, run.first, run.last, shape, dropped, breaks);
    eraseItems(list, head, run.first - head);
    return true;
}

// The head's labels and the statements from the first after them to the
// last that names one (an if chain taken whole), with what they hold. The
// walk stops once every goto to the head is found.
bool LoopShapes::readRun(Object* list, int head, Run& run) {
    const int count = countOf(list);
    int total = 0;
    for (run.first = head; run.first < count && isLabel(itemOf(list, run.first)); ++run.first) {
        run.heads.insert(pcOf(itemOf(list, run.first)));
        total += m_gotoCount[pcOf(itemOf(list, run.first))];
    }
    if (run.first >= count || total == 0 || isElsePart(itemOf(list, run.first))) return false;
    Contents& region = run.region;
    run.last = -1;
    int found = 0;
    size_t jumpsKept = 0, labelsKept = 0;
    for (int j = run.first; j < count && found < total; ++j) {
        const size_t from = region.jumps.size();
        collect(itemOf(list, j), list, region);
        if (!region.complete) return false;
        for (size_t k = from; k < region.jumps.size(); ++k)
            if (run.heads.count(pcOf(region.jumps[k].jump))) ++found, run.last = j;
        if (run.last == j) jumpsKept = region.jumps.size(), labelsKept = region.labels.size();
    }
    if (run.last < 0) return false;
    region.jumps.resize(jumpsKept);
    region.labels.resize(labelsKept);
    while (run.last + 1 < count && isElsePart(itemOf(list, run.last + 1))) {
        collect(itemOf(list, ++run.last), list, region);
        if (!region.complete) return false;
    }
    return true;
}

// No goto outside the run names its head or a label inside it.
bool LoopShapes::hasOneWayIn(const Run& run) {
    std::map<int32_t, int> inside;
    for (const Jump& jump : run.region.jumps) ++inside[pcOf(jump.jump)];
    for (int32_t pc : run.heads)
        if (inside[pc] != m_gotoCount[pc]) return false;
    for (int32_t pc : run.region.labels)
        if (inside[pc] != m_gotoCount[pc]) return false;
    return true;
}

// The goto back to the head that the loop makes needless: the one ending
// the while's if block, the do loop's test, or the run itself; or none.
GotoStatementC* LoopShapes::endingJump(Object* list, const Run& run, Shape shape) {
    if (shape == Shape::kWhile) {
        ObjectBlock* test = nullptr;
        for (int j = run.first; j <= run.last && !test; ++j) test = asKind<IfConditionalC>(itemOf(list, j));
        return static_cast<GotoStatementC*>(test->getChild(test->getChildCount() - 1));
    }
    if (shape == Shape::kDoWhile)
        return static_cast<GotoStatementC*>(static_cast<ObjectBlock*>(itemOf(list, run.last))->getChild(0));
    GotoStatementC* ending = asKind<GotoStatementC>(itemOf(list, run.last));
    return ending && run.heads.count(pcOf(ending)) ? ending : nullptr;
}

// Which loop the run from first to last makes, and the labels a goto
// names to continue it.
LoopShapes::Shape LoopShapes::shapeOf(Object* list, const Run& run, std::set<int32_t>& continues) {
    const int first = run.first, last = run.last;
    const std::set<int32_t>& heads = run.heads;
    std::vector<Object*> code;
    for (int j = first; j <= last; ++j)
        if (!asKind<VariableC>(itemOf(list, j))) code.push_back(itemOf(list, j));
    auto namesHead = [&](Object* statement) {
        GotoStatementC* jump = asKind<GotoStatementC>(statement);
        return jump && heads.count(pcOf(jump)) != 0;
    };
    IfConditionalC* test = code.empty() ? nullptr : asKind<IfConditionalC>(code.back());
    if (test && code.size() == 1 && test->getChildCount() > 0 && test->m_condition &&
        namesHead(test->getChild(test->getChildCount() - 1))) {
        continues = heads;
        return Shape::kWhile;
    }
    if (test && test->getChildCount() == 1 && test->m_condition && namesHead(test->getChild(0)) &&
        itemOf(list, last) == test) {
        int backs = 0;
        for (const Jump& jump : run.region.jumps) backs += heads.count(pcOf(jump.jump)) != 0;
        if (backs == 1) {
            for (int j = last - 1; j >= first && isLabel(itemOf(list, j)); --j) continues.insert(pcOf(itemOf(list, j)));
            return Shape::kDoWhile;
        }
    }
    continues = heads;
    return Shape::kEndless;
}

// Each goto but the one the loop makes needless becomes a continue or a
// break where it stands.
void LoopShapes::rewriteJumps(Contents& region, const std::set<int32_t>& continues, GotoStatementC* dropped) {
    for (const Jump& jump : region.jumps) {
        const int32_t pc = pcOf(jump.jump);
        --m_gotoCount[pc];
        if (jump.jump == dropped) continue;
        SmartObject<KeywordStatementC> made = makeJump(continues.count(pc) != 0);
        ObjectBlock* block = asKind<ObjectBlock>(jump.owner);
        const int at = block ? block->m_objects.indexOf(jump.jump)
                             : static_cast<VectorObject*>(jump.owner)->indexOf(jump.jump, 0);
        if (at >= 0) setItem(jump.owner, at, made.get());
    }
}

SmartObject<KeywordStatementC> LoopShapes::makeJump(bool isContinue) {
    SmartObject<KeywordStatementC> made;
    if (isContinue) made = SmartObject<KeywordStatementC>(makeObject<ContinueStatementC>().get());
    else made = SmartObject<KeywordStatementC>(makeObject<BreakStatementC>().get());
    made->setDictionary(m_dictionary);
    return made;
}

// The loop takes the place of the statements from first to last; the
// locals declared among them are declared before it.
void LoopShapes::makeLoop(Object* list, int first, int last, Shape shape, GotoStatementC* dropped, bool breaks) {
    std::vector<SmartObject<Object>> held;
    for (int j = first; j <= last; ++j) held.emplace_back(itemOf(list, j));
    SmartObject<ConditionalC> loop;
    if (shape == Shape::kDoWhile) loop = SmartObject<ConditionalC>(makeObject<DoLoopC>().get());
    else loop = SmartObject<ConditionalC>(makeObject<WhileLoopC>().get());
    loop->setDictionary(m_dictionary);
    SmartObject<VectorObject> body = makeObject<VectorObject>();
    std::vector<Object*> declarations;
    for (size_t j = 0; j < held.size(); ++j) {
        Object* statement = held[j].get();
        if (asKind<VariableC>(statement)) {
            declarations.push_back(statement);
        } else if (shape == Shape::kWhile) {
            ConditionalC* test = static_cast<ConditionalC*>(statement);
            loop->setCondition(test->m_condition);
            for (int i = 0; i < test->getChildCount(); ++i) {
                Object* child = test->getChild(i);
                if (child == dropped) continue;
                reparent(child, test, loop.get());
                body->add(child);
            }
        } else if (shape == Shape::kDoWhile && j + 1 == held.size()) {
            loop->setCondition(static_cast<ConditionalC*>(statement)->m_condition);
        } else if (statement != dropped) {
            reparent(statement, list, loop.get());
            body->add(statement);
        }
    }
    if (shape == Shape::kEndless) {
        SmartObject<ConstantIdentifierC> always = makeObject<ConstantIdentifierC>();
        always->setDictionary(m_dictionary);
        always->m_name = Token(KeywordId::kTrue, tokenKeyword);
        loop->setCondition(always.get());
        const bool runsOn = !dropped && (body->size() == 0 || mayCompleteNormally(body.get(), body->size() - 1));
        if (runsOn) body->add(makeJump(false).get());
        else if (!breaks) m_endless.insert(loop.get());
    }
    loop->initObjects(body.get());
    eraseItems(list, first, last - first + 1);
    int at = first;
    for (Object* declaration : declarations) insertItem(list, at++, declaration);
    insertItem(list, at, loop.get());
}

// Whether the statement at the index, the last of its list, may run on
// past its end. Unsure (past a bound, or a statement not known to end
// there) is yes: a break that cannot be reached changes no meaning.
bool LoopShapes::mayCompleteNormally(Object* list, int index) {
    std::vector<std::pair<Object*, int>> open{{list, index}};
    while (!open.empty()) {
        const auto [owner, at] = open.back();
        open.pop_back();
        if (++m_steps > kMaxSteps) return true;
        Object* statement = itemOf(owner, at);
        if (endsControl(statement) || m_endless.count(statement)) continue;
        if (!asKind<ElseConditionalC>(statement)) return true;
        // A chain ending in an else runs on where any of its parts does.
        int j = at;
        for (; j >= 0; --j) {
            ObjectBlock* part = asKind<ObjectBlock>(itemOf(owner, j));
            if (!part || part->getChildCount() == 0) return true;
            open.emplace_back(part, part->getChildCount() - 1);
            if (asKind<IfConditionalC>(part)) break;
            if (!isElsePart(part)) return true;
        }
        if (j < 0) return true;
    }
    return false;
}
