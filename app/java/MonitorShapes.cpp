#include "java/MonitorShapes.h"

#include <algorithm>

#include "codemodel/BlockC.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "java/Instruction.h"

using codemodel::asKind;

// Shared with the other passes that reshape statements.
namespace sl = statementlists;

namespace MonitorShapesLocal {
namespace {

constexpr int kOpcodeDup = 89;
constexpr int kOpcodeAload = 25;
constexpr int kOpcodeAload0 = 42;
constexpr int kOpcodeAload3 = 45;
constexpr int kOpcodeAstore = 58;
constexpr int kOpcodeAstore0 = 75;
constexpr int kOpcodeAstore3 = 78;
constexpr int kOpcodeAthrow = 191;
constexpr int kOpcodeMonitorEnter = 194;
constexpr int kOpcodeMonitorExit = 195;

Instruction* instructionAt(VectorObject* instructions, int index) {
    return static_cast<Instruction*>(static_cast<Object*>(instructions->get(index)));
}

int32_t pcAt(VectorObject* instructions, int index) {
    return static_cast<int32_t>(instructionAt(instructions, index)->m_pc);
}

// The slot an aload or astore names, or -1 for any other instruction.
int32_t slotOf(Instruction* instruction, int shortFirst, int longForm) {
    const int opcode = instruction->getOpcode();
    if (opcode >= shortFirst && opcode <= shortFirst + 3) return opcode - shortFirst;
    if (opcode != longForm) return -1;
    Local* local = asKind<Local>(static_cast<Object*>(instruction));
    return local ? local->getLocal() : -1;
}

int32_t loadedSlot(Instruction* instruction) { return slotOf(instruction, kOpcodeAload0, kOpcodeAload); }
int32_t storedSlot(Instruction* instruction) { return slotOf(instruction, kOpcodeAstore0, kOpcodeAstore); }

// A goto or a return: where a block's exit goes after its monitorexit.
bool leaves(Instruction* instruction) {
    const int opcode = instruction->getOpcode();
    return opcode == 167 || opcode == 200 || (opcode >= 172 && opcode <= 177);
}

// The index of the instruction at the pc, or -1.
int indexOfPc(VectorObject* instructions, int32_t pc) {
    int low = 0, high = instructions->size();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pcAt(instructions, middle) < pc) low = middle + 1;
        else high = middle;
    }
    return low < instructions->size() && pcAt(instructions, low) == pc ? low : -1;
}

bool isMonitorExit(Object* statement) {
    Instruction* instruction = asKind<Instruction>(statement);
    return instruction && instruction->getOpcode() == kOpcodeMonitorExit;
}

}  // namespace
}  // namespace MonitorShapesLocal

std::vector<MonitorShapes::Block> MonitorShapes::findBlocks(VectorObject* instructions, const std::vector<Entry>& table) {
    std::vector<Block> blocks;
    if (!instructions || table.empty()) return blocks;
    uint64_t steps = 0;
    for (int i = 2; i + 1 < instructions->size() && steps <= kMaxSteps; ++i) {
        if (MonitorShapesLocal::instructionAt(instructions, i)->getOpcode() != MonitorShapesLocal::kOpcodeMonitorEnter) continue;
        Block block;
        if (blockAt(instructions, i, table, block, steps)) blocks.push_back(std::move(block));
    }
    return blocks;
}

// "x dup astore n monitorenter", entries catching any from the body's
// start to the handler "astore t aload n monitorexit aload t athrow", and
// an entry of the handler's own up to its exit.
bool MonitorShapes::blockAt(VectorObject* instructions, int enter, const std::vector<Entry>& table, Block& block,
                            uint64_t& steps) {
    using namespace MonitorShapesLocal;
    if (instructionAt(instructions, enter - 2)->getOpcode() != kOpcodeDup) return false;
    const int32_t slot = storedSlot(instructionAt(instructions, enter - 1));
    const int32_t bodyStart = pcAt(instructions, enter + 1);
    if (slot < 0) return false;
    int32_t handler = -1;
    for (const Entry& entry : table)
        if (entry.any && entry.start == bodyStart && entry.handler != handler) {
            if (handler >= 0) return false;
            handler = entry.handler;
        }
    const int at = handler > bodyStart ? indexOfPc(instructions, handler) : -1;
    if (at < 0 || at + 4 >= instructions->size()) return false;
    const int32_t caught = storedSlot(instructionAt(instructions, at));
    if (caught < 0 || caught == slot || loadedSlot(instructionAt(instructions, at + 1)) != slot ||
        instructionAt(instructions, at + 2)->getOpcode() != kOpcodeMonitorExit ||
        loadedSlot(instructionAt(instructions, at + 3)) != caught ||
        instructionAt(instructions, at + 4)->getOpcode() != kOpcodeAthrow)
        return false;
    std::vector<Entry> pieces;
    int own = 0;
    for (const Entry& entry : table) {
        if (entry.handler != handler) continue;
        if (!entry.any) return false;
        if (entry.start == handler && entry.end > handler && entry.end <= pcAt(instructions, at + 4)) ++own;
        else if (entry.start >= bodyStart && entry.start < entry.end && entry.end <= handler) pieces.push_back(entry);
        else return false;
    }
    const int32_t past = at + 5 < instructions->size() ? pcAt(instructions, at + 5) : INT32_MAX;
    if (own != 1 || !coversBody(instructions, enter, at, slot, pieces, block, steps) ||
        !nestsWith(table, handler, pcAt(instructions, enter - 2), bodyStart, past))
        return false;
    block.enter = instructionAt(instructions, enter);
    block.handler = handler;
    block.handlerExit = instructionAt(instructions, at + 2);
    return true;
}

// The pieces cover the body but what follows each monitorexit on the
// lock's local: other locals' "aload monitorexit" and a goto or return.
bool MonitorShapes::coversBody(VectorObject* instructions, int enter, int handler, int32_t slot,
                               const std::vector<Entry>& pieces, Block& block, uint64_t& steps) {
    using namespace MonitorShapesLocal;
    bool exited = false;
    for (int k = enter + 1; k < handler; ++k) {
        if (++steps > kMaxSteps) return false;
        Instruction* instruction = instructionAt(instructions, k);
        const int32_t pc = pcAt(instructions, k);
        const bool covered = std::any_of(pieces.begin(), pieces.end(), [pc](const Entry& e) { return pc >= e.start && pc < e.end; });
        const bool exit = instruction->getOpcode() == kOpcodeMonitorExit;
        if (exit && loadedSlot(instructionAt(instructions, k - 1)) == slot) {
            if (!covered) return false;
            block.exits.insert(instruction);
            exited = true;
        } else if (covered) {
            exited = false;
        } else if (!exited) {
            return false;
        } else if (leaves(instruction)) {
            exited = false;
        } else if (!exit && !(loadedSlot(instruction) >= 0 && k + 1 < handler &&
                              instructionAt(instructions, k + 1)->getOpcode() == kOpcodeMonitorExit)) {
            return false;
        }
    }
    return !block.exits.empty();
}

// Every other entry whose handler stands in the block lies inside the
// body. Entries whose handlers stand outside are the passes' around it:
// a try is made only of whole statements, which the block keeps whole.
bool MonitorShapes::nestsWith(const std::vector<Entry>& table, int32_t handler, int32_t from, int32_t bodyStart,
                              int32_t past) {
    for (const Entry& entry : table) {
        if (entry.handler == handler || entry.handler < from || entry.handler >= past) continue;
        if (entry.start < bodyStart || entry.end > handler || entry.handler >= handler) return false;
    }
    return true;
}

int MonitorShapes::run(VectorObject* statements, std::vector<Block> blocks) {
    if (!statements || blocks.empty()) return 0;
    m_top = statements;
    // A block inside another begins after it.
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        return static_cast<Instruction*>(a.enter)->m_pc > static_cast<Instruction*>(b.enter)->m_pc;
    });
    int made = 0;
    for (const Block& block : blocks) {
        if (m_stopped) break;
        if (tryBlock(statements, block)) ++made;
    }
    return made;
}

bool MonitorShapes::step() {
    if (++m_steps > kMaxSteps) m_stopped = true;
    return !m_stopped;
}

int32_t MonitorShapes::pcOf(Object* label) const { return sl::labelPc(m_dictionary, label); }

bool MonitorShapes::tryBlock(VectorObject* statements, const Block& block) {
    m_scan = sl::scanJumps(statements, m_dictionary, m_steps, kMaxSteps, kMaxDepth);
    if (m_scan.stopped) {
        m_stopped = true;
        return false;
    }
    Region region;
    if (!findEnter(block, region) || !findHandler(block, region) || !checkBody(block, region) || !bodyEnds(region))
        return false;
    makeBlock(region);
    return true;
}

// The monitorenter in its list, after the store of the lock.
bool MonitorShapes::findEnter(const Block& block, Region& region) {
    for (Object* list : m_scan.lists) {
        const int count = sl::countOf(list);
        for (int i = 0; i < count; ++i) {
            if (!step()) return false;
            if (sl::itemOf(list, i) != block.enter) continue;
            if (i < 1) return false;
            AssignmentExpressionC* store = asKind<AssignmentExpressionC>(sl::itemOf(list, i - 1));
            FieldIdentifierC* local = store ? asKind<FieldIdentifierC>(store->m_left) : nullptr;
            if (!local || !local->m_var || local->m_var->m_scope != scopeLocal || !store->m_operator.isOperator(OperatorId::kAssign) ||
                !isLockExpression(store->m_right, 0))
                return false;
            region.list = list;
            region.first = i;
            return true;
        }
    }
    return false;
}

// A local, a parameter, this, a static field or a field of one
// of those: nothing the typing or the webs of locals must look into.
bool MonitorShapes::isLockExpression(Object* value, int depth) const {
    if (!value || depth > 8) return false;
    if (asKind<FieldIdentifierC>(value) || asKind<NamespaceIdentifierC>(value)) return true;
    if (ConstantIdentifierC* name = asKind<ConstantIdentifierC>(value)) return name->m_name.isKeyword(KeywordId::kThis);
    ReferenceExpressionC* field = asKind<ReferenceExpressionC>(value);
    return field && asKind<FieldIdentifierC>(field->m_right) && isLockExpression(field->m_left, depth + 1);
}

int MonitorShapes::indexOfLabel(Object* list, int from, int32_t pc) {
    const int count = sl::countOf(list);
    for (int i = from; i < count; ++i) {
        if (!step()) return -1;
        Object* statement = sl::itemOf(list, i);
        if (sl::isLabel(statement) && pcOf(statement) == pc) return i;
    }
    return -1;
}

// The handler after the body: its declarations and labels, the store of
// the exception, the handler's monitorexit and the throw of what it
// stored. No goto names its labels.
bool MonitorShapes::findHandler(const Block& block, Region& region) {
    const int at = indexOfLabel(region.list, region.first + 1, block.handler);
    if (at < 0) return false;
    int start = at;
    while (start > region.first + 1) {
        Object* before = sl::itemOf(region.list, start - 1);
        if (!sl::isLabel(before) && !asKind<VariableC>(before)) break;
        --start;
    }
    int j = start;
    const int count = sl::countOf(region.list);
    for (; j < count; ++j) {
        Object* statement = sl::itemOf(region.list, j);
        if (asKind<VariableC>(statement)) continue;
        if (!sl::isLabel(statement)) break;
        if (m_scan.gotoCount.count(pcOf(statement)) && m_scan.gotoCount[pcOf(statement)] != 0) return false;
    }
    if (j + 2 >= count) return false;
    AssignmentExpressionC* store = asKind<AssignmentExpressionC>(sl::itemOf(region.list, j));
    if (!store || store->m_right || !m_caught->count(store)) return false;
    FieldIdentifierC* caught = asKind<FieldIdentifierC>(store->m_left);
    if (!caught || sl::itemOf(region.list, j + 1) != block.handlerExit) return false;
    ThrowStatementC* rethrow = asKind<ThrowStatementC>(sl::itemOf(region.list, j + 2));
    FieldIdentifierC* thrown = rethrow ? asKind<FieldIdentifierC>(rethrow->m_expression) : nullptr;
    if (!thrown || thrown->m_var != caught->m_var) return false;
    region.handler = start;
    region.past = j + 3;
    region.caught = m_caught->at(store).get();
    return region.handler > region.first + 1;
}

// Whether the statement at the index comes after a monitorexit of the
// block, past other monitor lines.
bool MonitorShapes::afterExit(const Block& block, Object* list, int index) const {
    for (int j = index - 1; j >= 0; --j) {
        Object* statement = sl::itemOf(list, j);
        if (block.exits.count(statement)) return true;
        if (!MonitorShapesLocal::isMonitorExit(statement)) return false;
    }
    return false;
}

// Whether a statement that ends control follows the one at the index,
// past monitor lines.
bool MonitorShapes::leavesAfter(Object* list, int index) const {
    const int count = sl::countOf(list);
    for (int j = index + 1; j < count; ++j) {
        Object* statement = sl::itemOf(list, j);
        if (!MonitorShapesLocal::isMonitorExit(statement)) return sl::endsControl(statement);
    }
    return false;
}

// The body's statements, in every block they hold: each exit is followed
// by a leaving statement, each return and goto out comes after an exit,
// and no goto from outside names a label inside.
bool MonitorShapes::checkBody(const Block& block, Region& region) {
    Walk walk;
    if (!checkList(block, region, region.list, region.first + 1, region.handler, 0, walk)) return false;
    if (region.exits.size() != block.exits.size()) return false;
    for (int32_t pc : walk.labels)
        if (walk.inside[pc] != m_scan.gotoCount[pc]) return false;
    for (const auto& [owner, index] : walk.jumps) {
        const int32_t target = pcOf(sl::itemOf(owner, index));
        if (!walk.labels.count(target) && !afterExit(block, owner, index)) return false;
    }
    return true;
}

bool MonitorShapes::checkList(const Block& block, Region& region, Object* list, int from, int to, int depth, Walk& walk) {
    if (depth > kMaxDepth) return false;
    for (int i = from; i < to; ++i) {
        if (!step()) return false;
        Object* statement = sl::itemOf(list, i);
        if (block.exits.count(statement)) {
            if (!leavesAfter(list, i)) return false;
            region.exits.emplace_back(statement, list);
        } else if (GotoStatementC* jump = asKind<GotoStatementC>(statement)) {
            ++walk.inside[pcOf(jump)];
            walk.jumps.emplace_back(list, i);
        } else if (sl::isLabel(statement)) {
            walk.labels.insert(pcOf(statement));
        } else if (asKind<ReturnStatementC>(statement)) {
            if (!afterExit(block, list, i)) return false;
        } else if (asKind<BreakStatementC>(statement) || asKind<ContinueStatementC>(statement)) {
            return false;
        } else if (ObjectBlock* nested = asKind<ObjectBlock>(statement)) {
            if (!checkList(block, region, nested, 0, nested->getChildCount(), depth + 1, walk)) return false;
        }
    }
    return true;
}

// The body ends with the goto to the statement after the handler, which
// goes, or leaves some other way.
bool MonitorShapes::bodyEnds(Region& region) {
    const int last = region.handler - 1;
    if (last <= region.first) return false;
    Object* statement = sl::itemOf(region.list, last);
    GotoStatementC* jump = asKind<GotoStatementC>(statement);
    if (!jump) return sl::endsControl(statement);
    const int32_t target = pcOf(jump);
    const int count = sl::countOf(region.list);
    for (int j = region.past; j < count && sl::isLabel(sl::itemOf(region.list, j)); ++j)
        if (pcOf(sl::itemOf(region.list, j)) == target) region.droppedJump = jump;
    // The return that ends the method, which no statement shows.
    if (target == m_endPc && !m_scan.labelList.count(m_endPc) && region.list == m_top && region.past == count)
        region.droppedJump = jump;
    return true;
}

// The synchronized block takes the place of the store of the lock, the
// body and the handler; the handler's declarations come before it.
void MonitorShapes::makeBlock(Region& region) {
    AssignmentExpressionC* store = static_cast<AssignmentExpressionC*>(sl::itemOf(region.list, region.first - 1));
    SmartObject<SynchronizedBlockC> locked = makeObject<SynchronizedBlockC>();
    locked->setDictionary(m_dictionary);
    locked->setExpression(static_cast<ExpressionC*>(store->m_right));
    // The exits in nested lists go where they stand, last first.
    for (auto at = region.exits.rbegin(); at != region.exits.rend(); ++at) {
        if (at->second == region.list) continue;
        Object* list = at->second;
        for (int j = 0; j < sl::countOf(list); ++j)
            if (sl::itemOf(list, j) == at->first) {
                sl::eraseItems(list, j, 1);
                break;
            }
    }
    std::set<Object*> dropped;
    for (const auto& [exit, list] : region.exits)
        if (list == region.list) dropped.insert(exit);
    if (region.droppedJump) dropped.insert(region.droppedJump);
    std::vector<SmartObject<Object>> body, kept;
    for (int j = region.first + 1; j < region.handler; ++j) {
        Object* statement = sl::itemOf(region.list, j);
        if (!dropped.count(statement)) body.emplace_back(statement);
    }
    // A declaration of the handler's local stays for its other stores; its
    // class is the one caught when it has none other.
    for (int j = region.handler; j < region.past; ++j) {
        VariableC* declared = asKind<VariableC>(sl::itemOf(region.list, j));
        if (!declared) continue;
        if (!declared->m_type) declared->setType(region.caught);
        kept.emplace_back(declared);
    }
    SmartObject<VectorObject> contents = makeObject<VectorObject>();
    for (const SmartObject<Object>& statement : body) {
        sl::reparent(statement.get(), region.list, locked.get());
        contents->add(statement.get());
    }
    locked->initObjects(contents.get());
    // Before the block: after it they could not be reached when it cannot
    // complete normally.
    int at = region.first - 1;
    sl::eraseItems(region.list, at, region.past - at);
    for (const SmartObject<Object>& declaration : kept) sl::insertItem(region.list, at++, declaration.get());
    sl::insertItem(region.list, at, locked.get());
}
