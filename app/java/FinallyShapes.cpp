/*
 * Recovers try/finally statements in two stages, first from the bytecode and then in the statement
 * lists built from it. findBlocks works on the instructions and the exception table alone and
 * hands on pcs; run looks up the labels with those pcs and moves their statements into a TryC and
 * a FinallyC. For each block, findHandler, findCopies, checkBody and bodyEnds run in that order,
 * since the later ones read what the earlier ones put in the Region. They alter no statement, so a
 * refused block leaves the lists as they were, and makeTry alone edits. The blocks share one step
 * count, and once it is used up no further block is tried.
 */
#include "java/FinallyShapes.h"

#include <algorithm>
#include <string>

#include "codemodel/BlockC.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "java/Instruction.h"

using codemodel::asKind;

// Shared with the other passes that reshape statements.
namespace sl = statementlists;

namespace FinallyShapesLocal {
namespace {

constexpr int kOpcodeAload = 25;
// The short forms are four opcodes in a row with the slot built in, 42..45 for the loads and
// 75..78 for the stores, so only the first of each run is named.
constexpr int kOpcodeAload0 = 42;
constexpr int kOpcodeAstore = 58;
constexpr int kOpcodeAstore0 = 75;
constexpr int kOpcodeAthrow = 191;
constexpr int kOpcodeGoto = 167;
constexpr int kOpcodeGotoWide = 200;
constexpr int kOpcodeReturn = 177;

// The cast is unchecked: the list must hold nothing but Instructions, and the index must lie
// within it.
Instruction* instructionAt(VectorObject* instructions, int index) {
    return static_cast<Instruction*>(static_cast<Object*>(instructions->get(index)));
}

int32_t pcAt(VectorObject* instructions, int index) { return static_cast<int32_t>(instructionAt(instructions, index)->m_pc); }

// The local slot a load or store names, or -1 when the instruction is neither form. With
// shortFirst 75, opcode 77 gives slot 2; the long form reads the slot from its operand.
int32_t slotOf(Instruction* instruction, int shortFirst, int longForm) {
    const int opcode = instruction->getOpcode();
    if (opcode >= shortFirst && opcode <= shortFirst + 3) return opcode - shortFirst;
    if (opcode != longForm) return -1;
    Local* local = asKind<Local>(static_cast<Object*>(instruction));
    return local ? local->getLocal() : -1;
}

// Binary search, so the instructions must stand in rising pc order. A pc inside an instruction is
// not found: with pcs 0, 1 and 4, pc 4 gives index 2, while pc 3 also stops at 2, sees 4 there and
// gives -1.
int indexOfPc(VectorObject* instructions, int32_t pc) {
    int low = 0, high = instructions->size();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pcAt(instructions, middle) < pc) low = middle + 1;
        else high = middle;
    }
    return low < instructions->size() && pcAt(instructions, low) == pc ? low : -1;
}

// The listing line but its pc: a branch shows its offset from its pc, so
// two copies of one code read alike wherever they stand.
std::string withoutPc(Instruction* instruction) {
    // "12   goto 5" becomes "goto 5". Digits are skipped first and blanks after them, so the width
    // of the pc column does not matter.
    const String line = instruction->toString();
    std::string text(line.c_str(), static_cast<size_t>(line.length()));
    size_t at = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    while (at < text.size() && text[at] == ' ') ++at;
    return text.substr(at);
}

bool isGoto(int opcode) { return opcode == kOpcodeGoto || opcode == kOpcodeGotoWide; }

// The target of a branch, or -1 when the instruction is none.
int64_t targetOf(Instruction* instruction) {
    // Added in 64 bits, so that a large offset cannot wrap round to a pc that looks valid.
    Branch* branch = asKind<Branch>(static_cast<Object*>(instruction));
    return branch ? int64_t(instruction->m_pc) + branch->m_offset : -1;
}

// A load of a value that a return takes: iload ... aload in either form.
bool isValueLoad(int opcode) { return (opcode >= 21 && opcode <= 25) || (opcode >= 26 && opcode <= 45); }
// 177 is left out, since a plain return takes no value and so has no load before it.
bool isValueReturn(int opcode) { return opcode >= 172 && opcode <= 176; }

// The finally part's code: its jumps stay within it (or go to its end),
// and it neither returns, throws, switches nor calls a subroutine.
bool isPlainFinally(VectorObject* instructions, int from, int to) {
    const int32_t first = pcAt(instructions, from);
    const int32_t end = pcAt(instructions, to);
    for (int k = from; k < to; ++k) {
        Instruction* instruction = instructionAt(instructions, k);
        const int opcode = instruction->getOpcode();
        if ((opcode >= 168 && opcode <= 177) || opcode == kOpcodeAthrow || opcode == 201) return false;
        if (!sl::isJumpOpcode(opcode)) continue;
        // A target equal to end is let through: there the part completes and the rethrow begins. A
        // jump that is no Branch gives -1, which lies below first and is refused.
        const int64_t target = targetOf(instruction);
        if (target < first || target > end) return false;
    }
    return true;
}

// A statement a finally part here may not hold: a jump or label, a
// listing line, a declaration (copies declare only where first met).
bool keepsFinallyApart(Object* statement) {
    return asKind<GotoStatementC>(statement) || sl::isLabel(statement) || asKind<Instruction>(statement) ||
           asKind<ObjectVector>(statement) || asKind<VariableC>(statement);
}

}  // namespace
}  // namespace FinallyShapesLocal

std::vector<FinallyShapes::Block> FinallyShapes::findBlocks(VectorObject* instructions, const std::vector<Entry>& table) {
    std::vector<Block> blocks;
    if (!instructions || table.empty()) return blocks;
    // Several entries may name one handler; the set has each handler examined once, in rising pc
    // order.
    std::set<int32_t> handlers;
    for (const Entry& entry : table)
        if (entry.any) handlers.insert(entry.handler);
    // One count for all the handlers. When it runs out, the blocks found so far are still
    // returned.
    uint64_t steps = 0;
    for (int32_t handler : handlers) {
        if (steps > kMaxSteps) break;
        Block block;
        if (blockAt(instructions, handler, table, block, steps)) blocks.push_back(std::move(block));
    }
    return blocks;
}

// Reads the shape outward from one handler: its table entries, the store, the finally part up to
// the rethrow, then the gaps between the entries. copies is filled along the way, so after false
// the block may be half filled and has to be dropped, as findBlocks does.
bool FinallyShapes::blockAt(VectorObject* instructions, int32_t handler, const std::vector<Entry>& table, Block& block,
                            uint64_t& steps) {
    using namespace FinallyShapesLocal;
    const int at = indexOfPc(instructions, handler);
    const int count = instructions->size();
    // Covers a handler pc that starts no instruction (-1) as well as a handler with nothing before
    // it to be the body or nothing after its store.
    if (at < 1 || at + 1 >= count) return false;
    std::vector<Entry> pieces;
    for (const Entry& entry : table) {
        if (entry.handler != handler) continue;
        // javac may cover the handler's own store of the exception.
        if (entry.any && entry.start == handler && entry.end <= pcAt(instructions, at + 1)) continue;
        // One typed, empty or overreaching entry refuses the whole handler, as the remaining ones
        // would no longer describe everything that leads to it.
        if (!entry.any || entry.start >= entry.end || entry.end > handler) return false;
        pieces.push_back(entry);
    }
    std::sort(pieces.begin(), pieces.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });
    // Entries that merely touch are refused too: between two of them there must be room for a
    // copy.
    for (size_t i = 0; i + 1 < pieces.size(); ++i)
        if (pieces[i].end >= pieces[i + 1].start) return false;
    if (pieces.empty()) return false;
    const int32_t thrown = slotOf(instructionAt(instructions, at), kOpcodeAstore0, kOpcodeAstore);
    if (thrown < 0) return false;
    // Stops at the first load of the stored exception. With the handler at index 10 and that load
    // at 14, the finally part is 11..13 and length below is 3.
    int end = at + 1;
    while (end + 1 < count && end - at <= kMaxFinally && slotOf(instructionAt(instructions, end), kOpcodeAload0, kOpcodeAload) != thrown)
        ++end;
    steps += static_cast<uint64_t>(end - at);
    // The load is tested again because the scan may have ended on its length bound instead. A
    // finally part that itself loads the slot stops the scan early and fails here for want of an
    // athrow after it.
    if (end + 1 >= count || end == at + 1 || instructionAt(instructions, end + 1)->getOpcode() != kOpcodeAthrow ||
        slotOf(instructionAt(instructions, end), kOpcodeAload0, kOpcodeAload) != thrown || !isPlainFinally(instructions, at + 1, end))
        return false;
    const int length = end - at - 1;
    std::vector<std::string> code;
    for (int k = at + 1; k < end; ++k) code.push_back(withoutPc(instructionAt(instructions, k)));
    const int32_t start = pieces.front().start;
    // The pc behind the athrow, or -1 when the athrow is the last instruction.
    const int32_t after = end + 2 < count ? pcAt(instructions, end + 2) : -1;
    // Each gap runs from an entry's end to the next entry's start, the last one to the handler.
    // Entries 0..10 and 14..20 with handler 24 give the gaps 10..14 and 20..24.
    for (size_t i = 0; i < pieces.size(); ++i) {
        const int from = indexOfPc(instructions, pieces[i].end);
        const int to = i + 1 < pieces.size() ? indexOfPc(instructions, pieces[i + 1].start) : at;
        if (from < 0 || to < 0) return false;
        if (from == to) {
            // The body's last way out is a throw, which the handler takes.
            if (i + 1 == pieces.size() && instructionAt(instructions, at - 1)->getOpcode() == kOpcodeAthrow) continue;
            return false;
        }
        // Room for the copy and one leaving instruction, or two for a load and a return: with a
        // length of 3, a gap of 4 or 5 instructions.
        if (to - from < length + 1 || to - from > length + 2) return false;
        for (int k = 0; k < length; ++k) {
            if (++steps > kMaxSteps) return false;
            if (withoutPc(instructionAt(instructions, from + k)) != code[k]) return false;
        }
        Instruction* leaving = instructionAt(instructions, from + length);
        const int opcode = leaving->getOpcode();
        if (to - from == length + 1) {
            const int64_t target = targetOf(leaving);
            // With code behind the handler, a goto to anywhere from start up to after is no way
            // out, since it would stay in the try or enter its handler.
            const bool out = target == after || target < start || (after >= 0 ? target >= after : target > handler);
            if (opcode != kOpcodeReturn && !(isGoto(opcode) && out)) return false;
        } else if (!isValueLoad(opcode) || !isValueReturn(instructionAt(instructions, from + length + 1)->getOpcode())) {
            return false;
        }
        block.copies.push_back(pieces[i].end);
    }
    // A body that leaves only by a throw has no copy to compare the handler's code with.
    if (block.copies.empty()) return false;
    // Other handlers in the try stand in the part of the body their
    // ranges lie in.
    const int32_t past = after >= 0 ? after : INT32_MAX;
    for (const Entry& entry : table) {
        if (entry.handler == handler || entry.handler < start || entry.handler >= past) continue;
        // Range and handler must lie in the same piece. With a piece 0..30, an entry 5..12 handled
        // at 20 is held; handled at 32 it is not.
        const bool held = std::any_of(pieces.begin(), pieces.end(), [&entry](const Entry& piece) {
            return entry.start >= piece.start && entry.end <= piece.end && entry.handler >= piece.start &&
                   entry.handler < piece.end;
        });
        if (!held) return false;
    }
    block.start = start;
    block.handler = handler;
    return true;
}

// Takes the blocks by value because it sorts them. The outermost list is kept in m_top for
// bodyEnds, which has to know whether a try stands at the very end of the method.
int FinallyShapes::run(VectorObject* statements, std::vector<Block> blocks) {
    if (!statements || blocks.empty()) return 0;
    m_top = statements;
    // A try inside another begins after it, or where it does with its
    // handler first.
    std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        // Starts 4 and 9 are handled as 9, then 4; two tries that both start at 4, with handlers
        // 20 and 40, as 20, then 40.
        return a.start != b.start ? a.start > b.start : a.handler < b.handler;
    });
    int made = 0;
    for (const Block& block : blocks) {
        if (m_stopped) break;
        if (tryBlock(statements, block)) ++made;
    }
    return made;
}

// Counts one step of a walk. m_stopped stays set once the limit is passed, so the walk in progress
// fails and run leaves its loop.
bool FinallyShapes::step() {
    if (++m_steps > kMaxSteps) m_stopped = true;
    return !m_stopped;
}

int32_t FinallyShapes::pcOf(Object* label) const { return sl::labelPc(m_dictionary, label); }

// Gives -1 both when the label is not in the list and when the steps run out; callers refuse the
// block either way.
int FinallyShapes::indexOfLabel(Object* list, int from, int32_t pc) {
    const int count = sl::countOf(list);
    for (int i = from; i < count; ++i) {
        if (!step()) return -1;
        Object* statement = sl::itemOf(list, i);
        if (sl::isLabel(statement) && pcOf(statement) == pc) return i;
    }
    return -1;
}

bool FinallyShapes::tryBlock(VectorObject* statements, const Block& block) {
    // Scanned anew for each block, because a try made before has moved statements and the old
    // lists and places no longer hold.
    m_scan = sl::scanJumps(statements, m_dictionary, m_steps, kMaxSteps, kMaxDepth);
    if (m_scan.stopped) {
        m_stopped = true;
        return false;
    }
    auto start = m_scan.labelList.find(block.start);
    if (start == m_scan.labelList.end()) return false;
    Region region;
    region.list = start->second;
    region.first = indexOfLabel(region.list, 0, block.start);
    if (region.first < 0) return false;
    // The labels at the start stay in front of the try, so a goto from outside to the try's
    // beginning still finds its label and does not count as a jump into the body.
    const int count = sl::countOf(region.list);
    while (region.first < count && sl::isLabel(sl::itemOf(region.list, region.first))) ++region.first;
    if (!findHandler(block, region) || !findCopies(block, region) || !checkBody(region) || !bodyEnds(region)) return false;
    makeTry(region);
    return true;
}

// The handler after the body: its declarations and labels, the store of
// the exception, the finally part's statements and the throw of what it
// stored. No goto names its labels.
bool FinallyShapes::findHandler(const Block& block, Region& region) {
    const int at = indexOfLabel(region.list, region.first, block.handler);
    if (at < 0) return false;
    int start = at;
    // Labels and declarations just before the handler's label belong to the handler; left in the
    // body, they would hide its real last statement from bodyEnds.
    while (start > region.first) {
        Object* before = sl::itemOf(region.list, start - 1);
        if (!sl::isLabel(before) && !asKind<VariableC>(before)) break;
        --start;
    }
    const int count = sl::countOf(region.list);
    int j = start;
    for (; j < count; ++j) {
        Object* statement = sl::itemOf(region.list, j);
        if (asKind<VariableC>(statement)) continue;
        if (!sl::isLabel(statement)) break;
        // The handler is to be entered by an exception alone; a goto to one of its labels would
        // lose its target when the handler goes.
        if (m_scan.gotoCount.count(pcOf(statement)) && m_scan.gotoCount[pcOf(statement)] != 0) return false;
    }
    if (j >= count) return false;
    AssignmentExpressionC* store = asKind<AssignmentExpressionC>(sl::itemOf(region.list, j));
    FieldIdentifierC* caught = store ? asKind<FieldIdentifierC>(store->m_left) : nullptr;
    // The store of a caught exception is an assignment without a right side, and it must be a key
    // of m_caught, which supplies the type.
    if (!caught || store->m_right || !m_caught->count(store)) return false;
    int k = j + 1;
    for (; k < count; ++k) {
        if (!step()) return false;
        Object* statement = sl::itemOf(region.list, k);
        ThrowStatementC* rethrow = asKind<ThrowStatementC>(statement);
        FieldIdentifierC* thrown = rethrow ? asKind<FieldIdentifierC>(rethrow->m_expression) : nullptr;
        // The rethrow is recognised by its variable, which must be the one the store filled; a
        // throw of anything else falls to the test below and refuses the block.
        if (thrown && thrown->m_var == caught->m_var) break;
        if (FinallyShapesLocal::keepsFinallyApart(statement) || sl::endsControl(statement) || asKind<ObjectBlock>(statement))
            return false;
    }
    // Refused when no rethrow was found or when nothing stands between the store and it.
    if (k >= count || k == j + 1) return false;
    // With the store at index 7, the finally part at 8 and 9 and the throw at 10, finallyFirst is
    // 8, count 2 and past 11.
    region.handler = start;
    region.finallyFirst = j + 1;
    region.count = k - j - 1;
    region.past = k + 1;
    region.caught = m_caught->at(store).get();
    return region.handler > region.first;
}

// Whether the statement at the index of the list stands in the body: in
// its list between its ends, or in a block that does.
bool FinallyShapes::insideBody(const Region& region, Object* list, int index) const {
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
        if (list == region.list) return index >= region.first && index < region.handler;
        auto place = m_scan.places.find(list);
        if (place == m_scan.places.end()) return false;
        // From here on the index is the enclosing block's place in its parent, so the test at
        // region.list is made on the statement there that contains the copy.
        list = place->second.parent;
        index = place->second.index;
    }
    return false;
}

// Each copy: its label in the body, the finally part's statements in the
// same text, then the statement that leaves.
bool FinallyShapes::findCopies(const Block& block, Region& region) {
    for (int32_t pc : block.copies) {
        auto held = m_scan.labelList.find(pc);
        if (held == m_scan.labelList.end()) return false;
        Object* list = held->second;
        const int at = indexOfLabel(list, 0, pc);
        // makeTry removes the copy's label, so no goto may name it.
        if (at < 0 || !insideBody(region, list, at) || m_scan.gotoCount[pc] != 0) return false;
        // A statement must still follow the copy, the one that leaves.
        if (at + 1 + region.count >= sl::countOf(list)) return false;
        for (int k = 0; k < region.count; ++k) {
            if (!step()) return false;
            Object* copied = sl::itemOf(list, at + 1 + k);
            Object* own = sl::itemOf(region.list, region.finallyFirst + k);
            if (copied->getClass() != own->getClass() || !copied->toString().equals(own->toString())) return false;
        }
        Object* leaving = sl::itemOf(list, at + 1 + region.count);
        if (!asKind<GotoStatementC>(leaving) && !asKind<ReturnStatementC>(leaving)) return false;
        // Kept as pointers, since indexes shift when an earlier copy is erased from the same list.
        region.copies.push_back(Region::Copy{list, sl::itemOf(list, at), leaving});
    }
    return true;
}

// The body's statements, in every block they hold: every return and goto
// out is a copy's, and no goto from outside names a label inside.
bool FinallyShapes::checkBody(Region& region) {
    std::set<int32_t> labels;
    std::map<int32_t, int> inside;
    std::vector<Object*> leaving;
    if (!checkList(region, region.list, region.first, region.handler, 0, labels, inside, leaving)) return false;
    // A label with more gotos in the whole method than in the body is jumped to from outside: 3 in
    // all against 2 inside refuses the block.
    for (int32_t pc : labels)
        if (inside[pc] != m_scan.gotoCount[pc]) return false;
    std::set<Object*> copied;
    for (const Region::Copy& copy : region.copies) copied.insert(copy.leaving);
    for (Object* statement : leaving) {
        GotoStatementC* jump = asKind<GotoStatementC>(statement);
        // A goto to a label of the body stays within the try and needs no copy before it.
        if (jump && labels.count(pcOf(jump))) continue;
        if (!copied.count(statement)) return false;
    }
    return true;
}

// Collects for checkBody to judge: the labels, the gotos counted by target, and the gotos and
// returns themselves. from and to bound the outermost list only; nested blocks are walked whole.
// Any break or continue refuses the body, even one whose loop lies inside it, as its target is not
// worked out here.
bool FinallyShapes::checkList(Region& region, Object* list, int from, int to, int depth, std::set<int32_t>& labels,
                              std::map<int32_t, int>& inside, std::vector<Object*>& leaving) {
    if (depth > kMaxDepth) return false;
    for (int i = from; i < to; ++i) {
        if (!step()) return false;
        Object* statement = sl::itemOf(list, i);
        if (GotoStatementC* jump = asKind<GotoStatementC>(statement)) {
            ++inside[pcOf(jump)];
            leaving.push_back(statement);
        } else if (sl::isLabel(statement)) {
            labels.insert(pcOf(statement));
        } else if (asKind<ReturnStatementC>(statement)) {
            leaving.push_back(statement);
        } else if (asKind<BreakStatementC>(statement) || asKind<ContinueStatementC>(statement)) {
            return false;
        } else if (ObjectBlock* nested = asKind<ObjectBlock>(statement)) {
            if (!checkList(region, nested, 0, nested->getChildCount(), depth + 1, labels, inside, leaving)) return false;
        }
    }
    return true;
}

// The body ends with the goto to the statement after the handler, which
// goes, or with a copy's leaving statement, or a throw.
bool FinallyShapes::bodyEnds(Region& region) {
    const int last = region.handler - 1;
    if (last < region.first) return false;
    Object* statement = sl::itemOf(region.list, last);
    // Control never runs off the end of such a body, so there is no goto to look for.
    if (asKind<ThrowStatementC>(statement)) return true;
    const bool copied = std::any_of(region.copies.begin(), region.copies.end(),
                                    [statement](const Region::Copy& copy) { return copy.leaving == statement; });
    if (!copied) return false;
    GotoStatementC* jump = asKind<GotoStatementC>(statement);
    if (!jump) return true;
    const int32_t target = pcOf(jump);
    const int count = sl::countOf(region.list);
    // The goto can go when it names one of the labels right behind the handler, because completing
    // the try leads there anyway. One with another target stays as a jump out of the body.
    for (int j = region.past; j < count && sl::isLabel(sl::itemOf(region.list, j)); ++j)
        if (pcOf(sl::itemOf(region.list, j)) == target) region.droppedJump = jump;
    // The method's end may have no label. The goto to it can go only if nothing follows the
    // handler in the outermost list.
    if (target == m_endPc && !m_scan.labelList.count(m_endPc) && region.list == m_top && region.past == count)
        region.droppedJump = jump;
    return true;
}

// The try and its finally part take the place of the body and the
// handler; the copies go where they stand, and the handler's
// declarations come before the try.
void FinallyShapes::makeTry(Region& region) {
    // Statements in region.list are only marked here and taken out in one erase further down, so
    // the region's indexes stay right until then.
    std::set<Object*> dropped;
    if (region.droppedJump) dropped.insert(region.droppedJump);
    for (const Region::Copy& copy : region.copies) {
        if (copy.list == region.list) {
            const int at = [&] {
                for (int j = region.first; j < region.handler; ++j)
                    if (sl::itemOf(region.list, j) == copy.label) return j;
                return -1;
            }();
            // Marks the label and the count statements after it; the leaving statement stays in
            // the body.
            for (int k = 0; at >= 0 && k <= region.count; ++k) dropped.insert(sl::itemOf(region.list, at + k));
            continue;
        }
        for (int j = 0; j < sl::countOf(copy.list); ++j)
            if (sl::itemOf(copy.list, j) == copy.label) {
                // A copy in a nested list can be erased at once, as that moves no index of
                // region.list.
                sl::eraseItems(copy.list, j, region.count + 1);
                break;
            }
    }
    SmartObject<ConditionalC> body(makeObject<TryC>().get());
    SmartObject<ConditionalC> last(makeObject<FinallyC>().get());
    SmartObject<VectorObject> bodyStatements = makeObject<VectorObject>();
    SmartObject<VectorObject> finallyStatements = makeObject<VectorObject>();
    std::vector<SmartObject<Object>> kept;
    for (int j = region.first; j < region.handler; ++j) {
        Object* statement = sl::itemOf(region.list, j);
        if (dropped.count(statement)) continue;
        sl::reparent(statement, region.list, body.get());
        bodyStatements->add(statement);
    }
    for (int k = 0; k < region.count; ++k) {
        Object* statement = sl::itemOf(region.list, region.finallyFirst + k);
        sl::reparent(statement, region.list, last.get());
        finallyStatements->add(statement);
    }
    for (int j = region.handler; j < region.past; ++j) {
        VariableC* declared = asKind<VariableC>(sl::itemOf(region.list, j));
        if (!declared) continue;
        // A declaration without a type takes that of the caught exception; one that has a type
        // keeps it.
        if (!declared->m_type) declared->setType(region.caught);
        // Holds a reference, so the declaration outlives the erase below and can be inserted
        // again.
        kept.emplace_back(declared);
    }
    body->setDictionary(m_dictionary);
    body->initObjects(bodyStatements.get());
    last->setDictionary(m_dictionary);
    last->initObjects(finallyStatements.get());
    // Before the try: after it they could not be reached when it cannot
    // complete normally.
    sl::eraseItems(region.list, region.first, region.past - region.first);
    // With first at 3 and two declarations, these go to 3 and 4, the try to 5 and its finally part
    // to 6, directly behind it.
    int at = region.first;
    for (const SmartObject<Object>& declaration : kept) sl::insertItem(region.list, at++, declaration.get());
    sl::insertItem(region.list, at, body.get());
    sl::insertItem(region.list, at + 1, last.get());
}
