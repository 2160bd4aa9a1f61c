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
#include "java/StatementLists.h"
#include "lang/StringBuffer.h"

using codemodel::asKind;

// Shared with the other passes that reshape statements.
namespace sl = statementlists;

namespace {

// A part of the statement before it: an else part, a catch or a finally.
bool isTrailingPart(Object* statement) {
    return sl::isElsePart(statement) || asKind<CatchC>(statement) || asKind<FinallyC>(statement);
}

}  // namespace

int LoopShapes::run(VectorObject* statements) {
    if (!statements) return 0;
    const int made = makeLoops(statements);
    if (m_stopped || makeBlocks(statements) == 0 || m_stopped) return made;
    return made + makeLoops(statements);
}

int LoopShapes::makeLoops(VectorObject* statements) {
    m_gotoCount.clear();
    const std::vector<Object*> lists = listsOf(statements);
    if (m_stopped) return 0;
    int made = 0;
    // A block's lists come after it: the reverse order takes inner loops
    // first.
    for (auto list = lists.rbegin(); list != lists.rend() && !m_stopped; ++list) {
        const int count = sl::countOf(*list);
        for (int i = count - 1; i >= 0 && !m_stopped; --i) {
            if (!sl::isLabel(sl::itemOf(*list, i)) || (i > 0 && sl::isLabel(sl::itemOf(*list, i - 1)))) continue;
            if (tryLoopAt(*list, i)) ++made;
        }
    }
    return made;
}

// The labelled blocks, inner lists first and each list's labels in order,
// so that a block of a later label holds those of the earlier.
int LoopShapes::makeBlocks(VectorObject* statements) {
    m_gotoCount.clear();
    const std::vector<Object*> lists = listsOf(statements);
    if (m_stopped) return 0;
    int made = 0;
    for (auto list = lists.rbegin(); list != lists.rend() && !m_stopped; ++list) {
        for (int i = 0; i < sl::countOf(*list) && !m_stopped; ++i) {
            if (!sl::isLabel(sl::itemOf(*list, i))) continue;
            const int at = tryBlockAt(*list, i);
            if (at >= 0) ++made, i = at;
        }
    }
    return made;
}

// The shortest run of statements right before the label that holds every
// goto to it and every goto to the labels among its statements, and that
// does not begin in an if chain; the index of what replaced them, or -1.
int LoopShapes::tryBlockAt(Object* list, int label) {
    const int32_t pc = pcOf(sl::itemOf(list, label));
    const int total = m_gotoCount[pc];
    if (total == 0) return -1;
    Contents region;
    std::map<int32_t, int> inside;
    for (int j = label - 1; j >= 0; --j) {
        const size_t from = region.jumps.size();
        collect(sl::itemOf(list, j), list, region);
        if (!region.complete) return -1;
        for (size_t k = from; k < region.jumps.size(); ++k) ++inside[pcOf(region.jumps[k].jump)];
        if (inside[pc] < total || isTrailingPart(sl::itemOf(list, j))) continue;
        m_steps += region.labels.size();
        if (m_steps > kMaxSteps) {
            m_stopped = true;
            return -1;
        }
        bool closed = true;
        for (int32_t named : region.labels) closed = closed && inside[named] == m_gotoCount[named];
        if (closed) return makeBlock(list, j, label, region);
    }
    return -1;
}

// The gotos to the label break out of a block of the statements from
// first to just before it, declared "block_<pc>"; the label goes, and so
// does a goto to it ending those statements, which the block makes
// needless. The locals declared among them are declared before it.
int LoopShapes::makeBlock(Object* list, int first, int label, Contents& region) {
    const int32_t pc = pcOf(sl::itemOf(list, label));
    // Declarations between a goto and its label do not keep it.
    int end = label - 1;
    while (end > first && asKind<VariableC>(sl::itemOf(list, end))) --end;
    GotoStatementC* ending = asKind<GotoStatementC>(sl::itemOf(list, end));
    GotoStatementC* dropped = ending && pcOf(ending) == pc ? ending : nullptr;
    StringBuffer text(24);
    text.append("block_").append(pc);
    const Token name = m_dictionary->getToken(text.toString());
    int breaks = 0;
    for (const Jump& jump : region.jumps) {
        if (pcOf(jump.jump) != pc) continue;
        --m_gotoCount[pc];
        if (jump.jump == dropped) continue;
        SmartObject<BreakLabelStatementC> made = makeObject<BreakLabelStatementC>();
        made->setDictionary(m_dictionary);
        made->m_label = name;
        ObjectBlock* block = asKind<ObjectBlock>(jump.owner);
        const int at = block ? block->m_objects.indexOf(jump.jump)
                             : static_cast<VectorObject*>(jump.owner)->indexOf(jump.jump, 0);
        if (at >= 0) sl::setItem(jump.owner, at, made.get()), ++breaks;
    }
    sl::eraseItems(list, label, 1);
    if (dropped) sl::eraseItems(list, end, 1), --label;
    if (breaks == 0) return label - 1;
    std::vector<SmartObject<Object>> held;
    for (int j = first; j < label; ++j) held.emplace_back(sl::itemOf(list, j));
    SmartObject<BlockC> block = makeObject<BlockC>();
    block->setDictionary(m_dictionary);
    text.append(" :");
    block->m_name = m_dictionary->getToken(text.toString());
    std::vector<Object*> declarations;
    for (const SmartObject<Object>& statement : held) {
        if (asKind<VariableC>(statement.get())) {
            declarations.push_back(statement.get());
            continue;
        }
        sl::reparent(statement.get(), list, block.get());
        block->m_objects.add(statement.get());
    }
    sl::eraseItems(list, first, label - first);
    int at = first;
    for (Object* declaration : declarations) sl::insertItem(list, at++, declaration);
    sl::insertItem(list, at, block.get());
    return at;
}

// Every list of the method, each before the lists of its blocks, with the
// count of the gotos to each label. A jump left as an instruction (the
// method's end read as is, or an instruction no rule models) names labels
// the count cannot see: such a method is left as it is (m_stopped).
std::vector<Object*> LoopShapes::listsOf(VectorObject* statements) {
    sl::JumpScan scan = sl::scanJumps(statements, m_dictionary, m_steps, kMaxSteps, kMaxDepth);
    m_gotoCount = std::move(scan.gotoCount);
    m_labelList = std::move(scan.labelList);
    m_places = std::move(scan.places);
    if (scan.stopped) m_stopped = true;
    return std::move(scan.lists);
}

int32_t LoopShapes::pcOf(Object* label) const { return sl::labelPc(m_dictionary, label); }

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
        } else if (sl::isLabel(node)) {
            contents.labels.push_back(pcOf(node));
        } else if (ObjectBlock* block = asKind<ObjectBlock>(node)) {
            const bool switched = inSwitch || asKind<SwitchC>(block) || asKind<WhileLoopC>(block) ||
                                  asKind<DoLoopC>(block) || asKind<ForLoopC>(block);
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
    const int count = sl::countOf(list);
    std::set<int32_t> follows;
    for (int j = run.last + 1; j < count && sl::isLabel(sl::itemOf(list, j)); ++j) follows.insert(pcOf(sl::itemOf(list, j)));
    std::set<int32_t> continues;
    const Shape shape = shapeOf(list, run, continues);
    GotoStatementC* dropped = endingJump(list, run, shape);
    // Every other goto continues or breaks, naming the loop from within a
    // loop or switch inside it, or leaves for a list around.
    bool breaks = false, named = false;
    for (const Jump& jump : run.region.jumps) {
        if (jump.jump == dropped) continue;
        const int32_t pc = pcOf(jump.jump);
        const bool continuing = continues.count(pc) != 0;
        if (!continuing && !follows.count(pc)) {
            if (!leavesOutward(list, run, pc)) return false;
            continue;
        }
        named = named || jump.inSwitch;
        breaks = breaks || !continuing;
    }
    Token name;
    if (named) {
        StringBuffer text(24);
        text.append("loop_").append(*run.heads.begin());
        name = m_dictionary->getToken(text.toString());
    }
    rewriteJumps(run.region, continues, follows, dropped, name);
    makeLoop(list, run.first, run.last, shape, dropped, breaks, name);
    sl::eraseItems(list, head, run.first - head);
    return true;
}

// A goto to a label outside the run that stands in the run's list or in a
// list around it: a break or continue of an outer loop, or of a block.
bool LoopShapes::leavesOutward(Object* list, const Run& run, int32_t pc) {
    if (run.heads.count(pc) || std::find(run.region.labels.begin(), run.region.labels.end(), pc) != run.region.labels.end())
        return false;
    auto standing = m_labelList.find(pc);
    if (standing == m_labelList.end()) return false;
    Object* around = list;
    for (int depth = 0; around && depth <= kMaxDepth; ++depth) {
        if (around == standing->second) return true;
        auto place = m_places.find(around);
        around = place == m_places.end() ? nullptr : place->second.parent;
    }
    return false;
}

// The head's labels and the statements from the first after them to the
// last that names one (an if chain taken whole), with what they hold. The
// walk stops once every goto to the head is found.
bool LoopShapes::readRun(Object* list, int head, Run& run) {
    const int count = sl::countOf(list);
    int total = 0;
    for (run.first = head; run.first < count && sl::isLabel(sl::itemOf(list, run.first)); ++run.first) {
        run.heads.insert(pcOf(sl::itemOf(list, run.first)));
        total += m_gotoCount[pcOf(sl::itemOf(list, run.first))];
    }
    if (run.first >= count || total == 0 || isTrailingPart(sl::itemOf(list, run.first))) return false;
    Contents& region = run.region;
    run.last = -1;
    int found = 0;
    size_t jumpsKept = 0, labelsKept = 0;
    for (int j = run.first; j < count && found < total; ++j) {
        const size_t from = region.jumps.size();
        collect(sl::itemOf(list, j), list, region);
        if (!region.complete) return false;
        for (size_t k = from; k < region.jumps.size(); ++k)
            if (run.heads.count(pcOf(region.jumps[k].jump))) ++found, run.last = j;
        if (run.last == j) jumpsKept = region.jumps.size(), labelsKept = region.labels.size();
    }
    if (run.last < 0) return false;
    region.jumps.resize(jumpsKept);
    region.labels.resize(labelsKept);
    while (run.last + 1 < count && isTrailingPart(sl::itemOf(list, run.last + 1))) {
        collect(sl::itemOf(list, ++run.last), list, region);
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
        for (int j = run.first; j <= run.last && !test; ++j) test = asKind<IfConditionalC>(sl::itemOf(list, j));
        return static_cast<GotoStatementC*>(test->getChild(test->getChildCount() - 1));
    }
    if (shape == Shape::kDoWhile)
        return static_cast<GotoStatementC*>(static_cast<ObjectBlock*>(sl::itemOf(list, run.last))->getChild(0));
    GotoStatementC* ending = asKind<GotoStatementC>(sl::itemOf(list, run.last));
    return ending && run.heads.count(pcOf(ending)) ? ending : nullptr;
}

// Which loop the run from first to last makes, and the labels a goto
// names to continue it.
LoopShapes::Shape LoopShapes::shapeOf(Object* list, const Run& run, std::set<int32_t>& continues) {
    const int first = run.first, last = run.last;
    const std::set<int32_t>& heads = run.heads;
    std::vector<Object*> code;
    for (int j = first; j <= last; ++j)
        if (!asKind<VariableC>(sl::itemOf(list, j))) code.push_back(sl::itemOf(list, j));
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
        sl::itemOf(list, last) == test) {
        int backs = 0;
        for (const Jump& jump : run.region.jumps) backs += heads.count(pcOf(jump.jump)) != 0;
        if (backs == 1) {
            for (int j = last - 1; j >= first && sl::isLabel(sl::itemOf(list, j)); --j) continues.insert(pcOf(sl::itemOf(list, j)));
            return Shape::kDoWhile;
        }
    }
    continues = heads;
    return Shape::kEndless;
}

// Each goto but the one the loop makes needless becomes a continue or a
// break where it stands.
void LoopShapes::rewriteJumps(Contents& region, const std::set<int32_t>& continues, const std::set<int32_t>& follows,
                              GotoStatementC* dropped, const Token& name) {
    for (const Jump& jump : region.jumps) {
        const int32_t pc = pcOf(jump.jump);
        if (jump.jump != dropped && !continues.count(pc) && !follows.count(pc)) continue;  // leaves for a list around
        --m_gotoCount[pc];
        if (jump.jump == dropped) continue;
        SmartObject<KeywordStatementC> made = makeJump(continues.count(pc) != 0, jump.inSwitch ? name : Token());
        ObjectBlock* block = asKind<ObjectBlock>(jump.owner);
        const int at = block ? block->m_objects.indexOf(jump.jump)
                             : static_cast<VectorObject*>(jump.owner)->indexOf(jump.jump, 0);
        if (at >= 0) sl::setItem(jump.owner, at, made.get());
    }
}

SmartObject<KeywordStatementC> LoopShapes::makeJump(bool isContinue, const Token& name) {
    SmartObject<KeywordStatementC> made;
    if (name.isValid() && isContinue) {
        SmartObject<ContinueLabelStatementC> named = makeObject<ContinueLabelStatementC>();
        named->m_label = name;
        made = SmartObject<KeywordStatementC>(named.get());
    } else if (name.isValid()) {
        SmartObject<BreakLabelStatementC> named = makeObject<BreakLabelStatementC>();
        named->m_label = name;
        made = SmartObject<KeywordStatementC>(named.get());
    } else if (isContinue) {
        made = SmartObject<KeywordStatementC>(makeObject<ContinueStatementC>().get());
    } else {
        made = SmartObject<KeywordStatementC>(makeObject<BreakStatementC>().get());
    }
    made->setDictionary(m_dictionary);
    return made;
}

// The loop takes the place of the statements from first to last; the
// locals declared among them are declared before it.
void LoopShapes::makeLoop(Object* list, int first, int last, Shape shape, GotoStatementC* dropped, bool breaks,
                          const Token& name) {
    std::vector<SmartObject<Object>> held;
    for (int j = first; j <= last; ++j) held.emplace_back(sl::itemOf(list, j));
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
                sl::reparent(child, test, loop.get());
                body->add(child);
            }
        } else if (shape == Shape::kDoWhile && j + 1 == held.size()) {
            loop->setCondition(static_cast<ConditionalC*>(statement)->m_condition);
        } else if (statement != dropped) {
            sl::reparent(statement, list, loop.get());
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
    sl::eraseItems(list, first, last - first + 1);
    int at = first;
    for (Object* declaration : declarations) sl::insertItem(list, at++, declaration);
    if (name.isValid()) {
        SmartObject<LabelStatementC> label = makeObject<LabelStatementC>();
        label->setDictionary(m_dictionary);
        label->m_label = name;
        sl::insertItem(list, at++, label.get());
    }
    sl::insertItem(list, at, loop.get());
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
        Object* statement = sl::itemOf(owner, at);
        if (sl::endsControl(statement) || m_endless.count(statement)) continue;
        if (!asKind<ElseConditionalC>(statement)) return true;
        // A chain ending in an else runs on where any of its parts does.
        int j = at;
        for (; j >= 0; --j) {
            ObjectBlock* part = asKind<ObjectBlock>(sl::itemOf(owner, j));
            if (!part || part->getChildCount() == 0) return true;
            open.emplace_back(part, part->getChildCount() - 1);
            if (asKind<IfConditionalC>(part)) break;
            if (!sl::isElsePart(part)) return true;
        }
        if (j < 0) return true;
    }
    return false;
}
