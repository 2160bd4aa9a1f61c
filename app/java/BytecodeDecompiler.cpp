// The frame of the decompiler: its state, the walk over the instructions,
// the operand stack with what each value came from, the names of local
// slots and the labels. The rules per instruction are in BytecodeRules.cpp,
// conditions, if/else, gotos and switches in BytecodeBranches.cpp.
#include "java/BytecodeDecompiler.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>

#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "codemodel/StatementC.h"
#include "codemodel/CodeTables.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "java/BytecodeTyping.h"
#include "java/Instruction.h"
#include "java/JavaNodes.h"
#include "java/LoopShapes.h"
#include "java/TryShapes.h"
#include "lang/StringBuffer.h"

LARK_IMPLEMENT_CLASS(BytecodeDecompiler, StackObject)

using codemodel::asKind;

BytecodeDecompiler::BytecodeDecompiler()
    : m_labels(nullptr), m_typeCache(nullptr), m_dynamicCalls(nullptr), m_file(nullptr), m_dictionary(nullptr), m_method(nullptr), m_instructions(nullptr),
      m_output(nullptr), m_current(nullptr), m_index(-1), m_nextPc(-1), m_pendingDeclaration(nullptr),
      m_firstLocalSlot(0), m_poppedDepth(0), m_poppedWeight(0), m_nesting(0), m_lastCondition{-1, 0, 0}, m_lowWater(0), m_readTarget(-1), m_lastStatement(-1), m_statementBefore(-1), m_bCut(false), m_cutIndex(-1),
      m_cutStatement(nullptr) {}

// The destructor gives back one reference for each member set through holdReference. m_labels is
// not among them: it is only pointed at, so the list it names has to outlive the walk.
BytecodeDecompiler::~BytecodeDecompiler() {
    if (m_cutStatement) m_cutStatement->Release();
    if (m_pendingDeclaration) m_pendingDeclaration->Release();
    if (m_output) m_output->Release();
    if (m_instructions) m_instructions->Release();
    if (m_method) m_method->Release();
    if (m_dictionary) m_dictionary->Release();
    if (m_file) m_file->Release();
}

void BytecodeDecompiler::setDictionary(TokenDictionary* dictionary) { holdReference(m_dictionary, dictionary); }

void BytecodeDecompiler::setFile(ObjectFileC* file) { holdReference(m_file, file); }

// The slot table is laid out at once from the method's static flag and parameters, so these must
// be complete before the method is set. A null method leaves the table empty, and local numbering
// then starts at slot 0.
void BytecodeDecompiler::setMethod(MethodC* method) {
    holdReference(m_method, method);
    layoutSlots();
}

// The accounting starts afresh with one set per instruction, none of them reached. The sets are
// indexed by position in this vector and not by pc.
void BytecodeDecompiler::setInstructions(VectorObject* instructions) {
    holdReference(m_instructions, instructions);
    const int count = getInstructionCount();
    m_sets.reset(count);
    m_reached.assign(count, 0);
}

int BytecodeDecompiler::getInstructionCount() const { return m_instructions ? m_instructions->size() : 0; }

// The pointer is borrowed from the vector. Callers keep the index between 0 and the count, and
// check for an empty method first.
Instruction* BytecodeDecompiler::instructionAt(int index) const {
    return static_cast<Instruction*>(static_cast<Object*>(m_instructions->get(index)));
}

int32_t BytecodeDecompiler::pcAt(int index) const { return static_cast<int32_t>(instructionAt(index)->m_pc); }

// With no instructions this is true from the start, since m_index is -1 and the count less one is
// -1 as well. The walk over an empty method therefore ends before it reads anything.
bool BytecodeDecompiler::isLast() const { return m_index >= getInstructionCount() - 1; }

// ------------------------------------------------------------------- walk

SmartObject<VectorObject> BytecodeDecompiler::decompile() {
    SmartObject<VectorObject> output = makeObject<VectorObject>();
    holdReference(m_output, output.get());
    // The synchronized and finally blocks are found in the raw instructions before the walk. Their
    // pcs must be among the labels by then, because the later passes look for those labels in the
    // finished statements.
    std::vector<MonitorShapes::Block> monitors = monitorBlocks();
    std::vector<FinallyShapes::Block> finals = FinallyShapes::findBlocks(m_instructions, anyEntries());
    labelHandlerRanges(monitors, finals);
    // No instruction has pc -1, so this range has no stop and the walk runs until the code ends or
    // is cut.
    decompileRange(output, -1);
    if (m_bCut) appendRemainder(output);
    appendLeftovers(output);
    if (holdsRunawayStatement(output)) {
        // Values a dup shared may still have grown past what any reader
        // can take when written out place by place: the method is shown as
        // its instructions, as they are.
        output = makeObject<VectorObject>();
        holdReference(m_output, output.get());
        // Cutting at 0 moves the end back to the first instruction, so the whole method goes into
        // the fresh vector. It also leaves m_bCut set, which keeps the shape passes below from
        // running over bare instructions.
        cutAt(0);
        appendRemainder(output);
    }
    // This object lives beyond the block below because its finish() has to wait until typing has
    // run.
    TryShapes tries(m_dictionary, &m_caught, typeNamed(String("Throwable")));
    // The passes build on each other's output in this order: tries, synchronized blocks, finally
    // parts, then loops. A method that was cut skips them all, as its tail is instructions and not
    // statements.
    if (!m_bCut) {
        makeTryShapes(tries, output);
        makeMonitorShapes(std::move(monitors), output);
        makeFinallyShapes(std::move(finals), output);
        LoopShapes(m_dictionary).run(output);
    }
    BytecodeTyping typing(m_dictionary, m_method);
    typing.setStores(&m_storeKinds, &m_nameKinds);
    typing.setCaught(&m_caught);
    typing.setConcatenations(&m_concatCalls);
    typing.run(output);
    tries.finish();
    keepUndeclaredLocals();
    return output;
}

// The starts and handlers of the ranges that catch classes, the handlers
// of the synchronized blocks, and the starts, handlers and copies of the
// finally parts are labelled for the passes that find them among the
// statements.
void BytecodeDecompiler::labelHandlerRanges(const std::vector<MonitorShapes::Block>& monitors,
                                            const std::vector<FinallyShapes::Block>& finals) {
    if (!m_handlerRanges || m_handlerRanges->empty()) return;
    std::vector<TryShapes::Handler> table;
    // The last field is simply true here: the walk that fills m_emptyStackPcs has not run yet. The
    // real test is made in makeTryShapes, so a range may get labels and still not become a try.
    for (const HandlerRange& range : *m_handlerRanges)
        table.push_back(TryShapes::Handler{range.start, range.end, range.handler,
                                           range.caught ? typeOfClass(range.caught) : SmartObject<TypeBase>(), true});
    m_rangeLabels = TryShapes::labelledPcs(table);
    for (const MonitorShapes::Block& block : monitors) m_rangeLabels.push_back(block.handler);
    for (const FinallyShapes::Block& block : finals) {
        m_rangeLabels.insert(m_rangeLabels.end(), {block.start, block.handler});
        m_rangeLabels.insert(m_rangeLabels.end(), block.copies.begin(), block.copies.end());
    }
    // The branch targets set from outside are merged in before m_labels is turned to the joined
    // list; otherwise the walk would lose them.
    if (m_labels) m_rangeLabels.insert(m_rangeLabels.end(), m_labels->begin(), m_labels->end());
    // addLabel searches this list with lower_bound, which needs it sorted. It also writes one
    // label per entry, so a pc that is both a handler and a branch target must stand here only
    // once.
    std::sort(m_rangeLabels.begin(), m_rangeLabels.end());
    m_rangeLabels.erase(std::unique(m_rangeLabels.begin(), m_rangeLabels.end()), m_rangeLabels.end());
    m_labels = &m_rangeLabels;
}

// Whether the instructions from one pc to before another only leave: a
// goto or a return, which a try's body may end with where its range ends
// before them, as javac's ranges do. More than a few is no such end.
bool BytecodeDecompiler::onlyLeavesBetween(int32_t from, int32_t to) const {
    constexpr int kMaxLeaving = 4;
    // Binary search for the first instruction at or after the pc. With pcs 0, 1, 4, 7 and from =
    // 4, high drops to 2, low rises to 2, and the scan starts at index 2.
    int low = 0, high = getInstructionCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pcAt(middle) < from) low = middle + 1;
        else high = middle;
    }
    // Each instruction counts toward the limit, nops included, so a fifth one before the end gives
    // false. Where the range already ends at its handler, the loop has nothing to look at and the
    // answer is true.
    for (int i = low, seen = 0; i < getInstructionCount() && pcAt(i) < to; ++i, ++seen) {
        const int opcode = instructionAt(i)->getOpcode();
        const bool leaves = opcode == 167 || opcode == 200 || (opcode >= 172 && opcode <= 177);  // goto, goto_w, returns
        if (seen >= kMaxLeaving || (!leaves && !makesNothing(instructionAt(i)))) return false;
    }
    return true;
}

void BytecodeDecompiler::makeTryShapes(TryShapes& tries, VectorObject* output) {
    if (!m_handlerRanges || m_handlerRanges->empty()) return;
    // The body of a range ends where its first handler begins.
    std::map<std::pair<int32_t, int32_t>, int32_t> bodyEnds;
    // Several catches of one try share start and end but have their own handlers. For a range 0 to
    // 10 with handlers at 20 and 15, the body end kept is 15.
    for (const HandlerRange& range : *m_handlerRanges) {
        auto [at, added] = bodyEnds.emplace(std::make_pair(range.start, range.end), range.handler);
        if (!added) at->second = std::min(at->second, range.handler);
    }
    std::vector<TryShapes::Handler> table;
    for (const HandlerRange& range : *m_handlerRanges) {
        const int32_t bodyEnd = bodyEnds[{range.start, range.end}];
        SmartObject<TypeBase> type = range.caught ? typeOfClass(range.caught) : SmartObject<TypeBase>();
        // A class the pool does not name leaves its range as it is.
        if (range.caught && !type) return;
        table.push_back(TryShapes::Handler{range.start, range.end, range.handler, type,
                                           m_emptyStackPcs.count(range.start) && onlyLeavesBetween(range.end, bodyEnd)});
    }
    const int last = getInstructionCount() - 1;
    if (last >= 0 && instructionAt(last)->getOpcode() == 177) tries.setMethodEnd(pcAt(last));  // return
    tries.run(output, table);
}

std::vector<MonitorShapes::Entry> BytecodeDecompiler::anyEntries() const {
    std::vector<MonitorShapes::Entry> table;
    if (!m_handlerRanges) return table;
    // An entry without a caught class catches everything, which is how the handlers of
    // synchronized and finally blocks appear in the table. The fourth field passes that on.
    for (const HandlerRange& range : *m_handlerRanges)
        table.push_back(MonitorShapes::Entry{range.start, range.end, range.handler, range.caught == nullptr});
    return table;
}

std::vector<MonitorShapes::Block> BytecodeDecompiler::monitorBlocks() const {
    return MonitorShapes::findBlocks(m_instructions, anyEntries());
}

void BytecodeDecompiler::makeFinallyShapes(std::vector<FinallyShapes::Block> finals, VectorObject* output) {
    if (finals.empty()) return;
    FinallyShapes shapes(m_dictionary, &m_caught);
    const int last = getInstructionCount() - 1;
    if (last >= 0 && instructionAt(last)->getOpcode() == 177) shapes.setMethodEnd(pcAt(last));  // return
    shapes.run(output, std::move(finals));
}

void BytecodeDecompiler::makeMonitorShapes(std::vector<MonitorShapes::Block> monitors, VectorObject* output) {
    if (monitors.empty()) return;
    MonitorShapes shapes(m_dictionary, &m_caught);
    const int last = getInstructionCount() - 1;
    if (last >= 0 && instructionAt(last)->getOpcode() == 177) shapes.setMethodEnd(pcAt(last));  // return
    shapes.run(output, std::move(monitors));
}

namespace {

// The places of a value's parts as its text writes them, each part
// counted in every place it stands; a part a dup shared is counted once
// and its count reused. Saturates past the limit.
uint64_t placesOf(Object* node, std::unordered_map<Object*, uint64_t>& counted, uint64_t limit) {
    // Null counts 0 and a node that is no expression counts 1. An expression counts 1 plus its
    // parts: if a shared part has 3 places, a sum of that part with itself has 1 + 3 + 3 = 7.
    // Repeated sharing thus doubles the text with each step while adding only one node.
    ExpressionC* expression = codemodel::asKind<ExpressionC>(node);
    if (!expression) return node ? 1 : 0;
    auto found = counted.find(expression);
    if (found != counted.end()) return found->second;
    counted[expression] = limit + 1;  // a part that held itself would never end
    uint64_t places = 1;
    // Both terms are at most limit + 1 before they are added, so the sum cannot overflow and is
    // cut back to limit + 1. That value means too large, whatever the true size.
    auto add = [&](Object* part) { places = std::min(limit + 1, places + placesOf(part, counted, limit)); };
    if (BinaryExpressionC* binary = codemodel::asKind<BinaryExpressionC>(expression)) {
        add(binary->m_left);
        add(binary->m_right);
    } else if (QuestionExpressionC* choice = codemodel::asKind<QuestionExpressionC>(expression)) {
        add(choice->m_condition);
        add(choice->m_valueTrue);
        add(choice->m_valueFalse);
    } else if (UnaryExpressionC* unary = codemodel::asKind<UnaryExpressionC>(expression)) {
        add(unary->m_expression);
    } else if (NewClassExpressionC* creation = codemodel::asKind<NewClassExpressionC>(expression)) {
        add(creation->m_constructor);
    } else if (CallExpressionC* call = codemodel::asKind<CallExpressionC>(expression)) {
        for (int i = 0; i < call->m_params.size(); ++i) add(call->m_params.get(i));
    } else if (NewArrayExpressionC* array = codemodel::asKind<NewArrayExpressionC>(expression)) {
        for (int i = 0; i < array->m_arrays.size(); ++i) add(array->m_arrays.get(i));
        InitStructC* values = codemodel::asKind<InitStructC>(array->m_initStruct);
        for (int i = 0; values && i < values->m_values.size(); ++i) add(values->m_values.get(i));
    } else if (ArrayElementC* element = codemodel::asKind<ArrayElementC>(expression)) {
        add(element->m_object);
        for (int i = 0; i < element->m_array.size(); ++i) add(element->m_array.get(i));
    }
    // This replaces the placeholder set above. The entry is looked up again since the recursion
    // may have added others to the map.
    counted[expression] = places;
    return places;
}

}  // namespace

// A statement whose text would hold more places than kMaxStatementWeight.
bool BytecodeDecompiler::holdsRunawayStatement(VectorObject* statements) {
    // The counts are shared by all statements, so a value used in several of them is walked once.
    // Nested blocks go onto an explicit list instead of being recursed into, so block nesting does
    // not use up the call stack.
    std::unordered_map<Object*, uint64_t> counted;
    std::vector<Object*> open;
    for (int i = 0; i < statements->size(); ++i) open.push_back(static_cast<Object*>(statements->get(i)));
    while (!open.empty()) {
        Object* statement = open.back();
        open.pop_back();
        uint64_t places = 0;
        if (KeywordExpressionStatementC* keyword = codemodel::asKind<KeywordExpressionStatementC>(statement))
            places = placesOf(keyword->m_expression, counted, kMaxStatementWeight);
        else if (ConditionalC* conditional = codemodel::asKind<ConditionalC>(statement))
            places = placesOf(conditional->m_condition, counted, kMaxStatementWeight);
        else if (codemodel::asKind<ExpressionC>(statement))
            places = placesOf(statement, counted, kMaxStatementWeight);
        else if (ObjectVector* group = codemodel::asKind<ObjectVector>(statement))
            for (int i = 0; i < group->size(); ++i) places += placesOf(group->getObject(i), counted, kMaxStatementWeight);
        if (places > kMaxStatementWeight) return true;
        // This test stands apart from the chain above, so a statement that has an expression and
        // is also a block gets both: its own expression is weighed and its children are queued.
        if (ObjectBlock* block = codemodel::asKind<ObjectBlock>(statement))
            for (int i = 0; i < block->getChildCount(); ++i) open.push_back(block->getChild(i));
    }
    return false;
}

// m_current is saved and put back so that ranges can nest. The loop goes on while statements given
// back are waiting, even if the last instruction has been read.
void BytecodeDecompiler::decompileRange(VectorObject* list, int32_t stopPc) {
    VectorObject* saved = m_current;
    m_current = list;
    while ((!m_readAhead.empty() || !isLast()) && !m_bCut) {
        // The pc has to be taken before the statement is read, as a statement starts at its first
        // instruction and not at the one that completes it. For loads at 0 and 1, an add at 2 and
        // a store at 3, the label belongs to pc 0.
        updateNextPc();
        // A try may begin only where no value computed before it waits.
        if (m_readAhead.empty() ? isEmpty() : m_readAhead.front().sizeBefore == 0) m_emptyStackPcs.insert(m_nextPc);
        SmartObject<Object> statement = nextStatement(list, stopPc);
        // Null means that stopPc was reached, the method was cut, or the code ended with no
        // further statement. No label is added in these cases.
        if (!statement) break;
        addLabel(list);
        if (JavaConditionalC* conditional = asKind<JavaConditionalC>(statement.get()))
            ifElse(conditional, stopPc, list);
        else
            list->add(statement.get());
    }
    m_current = saved;
}

Instruction* BytecodeDecompiler::nextInstruction() {
    if (isLast()) return nullptr;
    ++m_index;
    return instructionAt(m_index);
}

// The pc of what is read next: a statement given back, or the instruction
// after the last one read.
void BytecodeDecompiler::updateNextPc() {
    if (!m_readAhead.empty())
        m_nextPc = m_readAhead.front().pc;
    else
        m_nextPc = m_index + 1 < getInstructionCount() ? pcAt(m_index + 1) : -1;
}

// Instructions that make no statement (nop, the wide prefix) lead into the
// statement after them: the targets among them are labels of that
// statement too.
void BytecodeDecompiler::addLabel(VectorObject* list) {
    if (!m_labels || m_nextPc < 0) return;
    int32_t last = m_nextPc;
    int low = 0, high = getInstructionCount();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (pcAt(middle) < m_nextPc) low = middle + 1;
        else high = middle;
    }
    while (low + 1 < getInstructionCount() && makesNothing(instructionAt(low))) ++low;
    // The labels taken are those from m_nextPc up to the first instruction that does something.
    // With a nop at 8 and a load at 9, targets 8 and 9 both get a label in front of the same
    // statement.
    if (low < getInstructionCount()) last = std::max(last, pcAt(low));
    for (auto at = std::lower_bound(m_labels->begin(), m_labels->end(), m_nextPc); at != m_labels->end() && *at <= last; ++at) {
        SmartObject<LabelStatementC> label = makeObject<LabelStatementC>();
        label->setDictionary(m_dictionary);
        label->m_label = m_dictionary->getNumberToken(*at);
        list->add(label.get());
    }
}

bool BytecodeDecompiler::makesNothing(Instruction* instruction) {
    const int opcode = instruction->getOpcode();
    return opcode == 0 || opcode == 196;  // nop, wide
}

SmartObject<Object> BytecodeDecompiler::nextStatement(VectorObject* list, int32_t stopPc) {
    // A statement given back is handed out again together with the condition, target and low stack
    // mark noted for it, so the caller sees the state that belongs to it and not that of the last
    // instruction read.
    if (!m_readAhead.empty() && !m_bCut) {
        ReadAhead first = m_readAhead.front();
        m_readAhead.pop_front();
        m_nextPc = first.pc;
        m_lastCondition = first.condition;
        m_readTarget = first.target;
        m_lowWater = std::min(m_lowWater, first.low);
        return first.statement;
    }
    m_readTarget = -1;
    while (!m_bCut && !isLast()) {
        Instruction* instruction = nextInstruction();
        // The index steps back so that the instruction at stopPc stays unread and whoever
        // continues after this range gets it first.
        if (static_cast<int32_t>(instruction->m_pc) == stopPc) {
            --m_index;
            return SmartObject<Object>();
        }
        // Depth and weight are gathered per instruction: push() derives the new value from what
        // this same instruction popped. Without the reset, values popped earlier would count
        // again.
        resetPopped();
        SmartObject<Object> statement = handleInstruction(instruction, list);
        if (m_bCut) return SmartObject<Object>();
        // An instruction that gives no statement has only changed the stack or other state, so the
        // loop reads on. Marking the index marks its whole set, which includes the instructions
        // that produced the values it took.
        if (statement) {
            markReached(m_index);
            m_statementBefore = m_lastStatement;
            m_lastStatement = m_index;
            if (m_readAgain) {
                // A value was kept in a local first; the instruction's own
                // rule comes next.
                m_readAgain = false;
                --m_index;
            }
            return statement;
        }
    }
    return SmartObject<Object>();
}

// ------------------------------------------------------------------ stack

void BytecodeDecompiler::push(Object* value) {
    // The new value is one deeper than the deepest value popped and weighs one more than all of
    // them together. Two loads have depth 1 and weight 1 each; an add that pops both pushes depth
    // 2 and weight 3.
    ValueInfo info{m_index, m_poppedDepth + 1, m_poppedWeight + 1};
    if (info.depth > kMaxExpressionDepth || info.weight > kMaxExpressionWeight) {
        // The value is not pushed, and the method ends at this instruction, which then opens the
        // remainder shown as instructions.
        cut(m_index >= 0 ? instructionAt(m_index) : nullptr);
        return;
    }
    StackObject::push(value);
    // m_info runs parallel to the stack, entry for entry. Whatever moves, adds or removes a value
    // has to do the same here.
    m_info.push_back(info);
}

SmartObject<Object> BytecodeDecompiler::pop() {
    // An empty stack gives null and does not cut the method, so callers have to deal with a
    // missing value themselves.
    if (isEmpty()) return SmartObject<Object>();
    notePopped(m_info.back());
    m_info.pop_back();
    SmartObject<Object> value = StackObject::pop();
    // The mark keeps the smallest size seen, which tells whether a stretch of code took values
    // that were there before it began. From size 3, two pops and a push leave size 2 but a mark of
    // 1.
    m_lowWater = std::min(m_lowWater, size());
    return value;
}

void BytecodeDecompiler::giveBack(std::vector<ReadAhead>& statements) {
    // The statements go in front of those already waiting and keep their own order, so they are
    // the next to be read.
    m_readAhead.insert(m_readAhead.begin(), statements.begin(), statements.end());
    if (!statements.empty()) m_nextPc = statements.front().pc;
}

// Both values meet in the instruction; fewer than two ends the method.
void BytecodeDecompiler::swap() {
    if (size() < 2) {
        cut(instructionAt(m_index));
        return;
    }
    const int top = size() - 1;
    SmartObject<Object> upper(static_cast<Object*>(get(top)));
    SmartObject<Object> lower(static_cast<Object*>(get(top - 1)));
    set(top, lower.get());
    set(top - 1, upper.get());
    // The producers move with their values. Since nothing is popped here, the swap has to join
    // both producers to itself by hand, or it would not be accounted for when the values are used.
    std::swap(m_info[top], m_info[top - 1]);
    joinSets(m_info[top].producer, m_index);
    joinSets(m_info[top - 1].producer, m_index);
}

void BytecodeDecompiler::drop(int n) {
    for (int i = 0; i < n && !isEmpty(); ++i) pop();
}

void BytecodeDecompiler::notePopped(const ValueInfo& info) {
    if (info.producer >= 0 && m_index >= 0) joinSets(info.producer, m_index);
    m_poppedDepth = std::max(m_poppedDepth, info.depth);
    // The weight stops at one past the limit, so popping many heavy values cannot wrap the
    // counter, and push() still sees that the limit was passed.
    m_poppedWeight = std::min<uint32_t>(m_poppedWeight + info.weight, kMaxExpressionWeight + 1);
}

void BytecodeDecompiler::resetPopped() {
    m_poppedDepth = 0;
    m_poppedWeight = 0;
}

// ----------------------------------------------------------------- locals

// Slot of each parameter: instance methods keep slot 0 for this; long and
// double take two slots.
void BytecodeDecompiler::layoutSlots() {
    // Each slot holds a 1-based parameter number, with 0 for this. An instance method taking int,
    // long, int gives 0, 1, 2, 2, 3, so its first local slot is 5; a static method taking one
    // double gives 1, 1 and starts at 2.
    m_paramNumber.clear();
    if (!m_method) return;
    if (!m_method->m_static) m_paramNumber.push_back(0);
    const int count = m_method->getParameterCount();
    for (int i = 0; i < count; ++i) {
        VariableC* parameter = m_method->m_params->getParameter(i);
        TypeBase* type = parameter ? parameter->m_type : nullptr;
        m_paramNumber.push_back(i + 1);
        if (isTypeOf(TypeLong::s_class, type) || isTypeOf(TypeDouble::s_class, type)) m_paramNumber.push_back(i + 1);
    }
    m_firstLocalSlot = static_cast<int32_t>(m_paramNumber.size());
}

SmartObject<ExpressionC> BytecodeDecompiler::localExpression(int slot) {
    if (slot >= 0 && slot < m_firstLocalSlot && m_paramNumber[slot] == 0) {
        SmartObject<ConstantIdentifierC> self = makeObject<ConstantIdentifierC>();
        self->setDictionary(m_dictionary);
        self->m_name = Token(KeywordId::kThis, tokenKeyword);
        return SmartObject<ExpressionC>(self.get());
    }
    VariableC* variable = nullptr;
    if (slot >= 0 && slot < m_firstLocalSlot) {
        variable = m_method->m_params->getParameter(m_paramNumber[slot] - 1);
    } else {
        // Locals are numbered from 1 after the parameters and stored one lower. With the first
        // local slot at 5, slot 7 is var_3 at position 2 of m_locals.
        const int number = slot - m_firstLocalSlot + 1;
        if (number - 1 < m_locals.size()) variable = static_cast<VariableC*>(m_locals.get(number - 1));
        if (!variable) {
            SmartObject<VariableC> local = makeObject<VariableC>();
            StringBuffer name(16);
            name.append("var_").append(number);
            local->m_name = name.toString();
            local->m_scope = scopeLocal;
            m_locals.setAtGrow(number - 1, local.get());
            if (static_cast<int>(m_declared.size()) < number) m_declared.resize(number, 0);
            // A new local waits here until declarePending places it in a list. Should another new
            // local come first, it takes this place, and the earlier one stays marked as
            // undeclared for keepUndeclaredLocals.
            holdReference(m_pendingDeclaration, local.get());
            variable = local.get();
        }
    }
    SmartObject<FieldIdentifierC> name = makeObject<FieldIdentifierC>();
    name->setDictionary(m_dictionary);
    name->m_var = variable;
    return SmartObject<ExpressionC>(name.get());
}

void BytecodeDecompiler::declarePending(VectorObject* list) {
    if (!m_pendingDeclaration) return;
    list->add(m_pendingDeclaration);
    // The position found is 0-based and matches m_declared, which localExpression grows along with
    // m_locals.
    const int number = m_locals.indexOf(m_pendingDeclaration);
    if (number >= 0) m_declared[number] = 1;
    m_pendingDeclaration->Release();
    m_pendingDeclaration = nullptr;
}

// Names in the statements refer to their locals without a reference, so a
// local that no declaration holds is kept by the file's pool of free
// variables, which lives as long as the statements.
void BytecodeDecompiler::keepUndeclaredLocals() {
    for (int i = 0; i < m_locals.size(); ++i) {
        VariableC* local = static_cast<VariableC*>(m_locals.get(i));
        if (local && !m_declared[i] && m_file) m_file->getObjectPool()->addField(local);
    }
}

// ------------------------------------------------------------ end of code

void BytecodeDecompiler::cut(Instruction* instruction) {
    // The first cut stands, since the instructions after it were not turned into statements. Only
    // cutAt may change it afterwards.
    if (m_bCut) return;
    m_bCut = true;
    m_cutIndex = m_index;
    holdReference(m_cutStatement, static_cast<Object*>(instruction));
}

// A later cut may move the end back to where a part began, so that what
// the part read is shown as instructions rather than lost.
void BytecodeDecompiler::cutAt(int32_t index) {
    // The end moves only backwards: after a cut at 9, cutAt(4) sets it to 4, and a later cutAt(12)
    // changes nothing.
    if (m_bCut && index >= m_cutIndex) return;
    m_bCut = true;
    m_cutIndex = index;
    if (index >= 0 && index < getInstructionCount()) holdReference(m_cutStatement, static_cast<Object*>(instructionAt(index)));
}

// The instruction the method ended at and every one after it, as they are.
void BytecodeDecompiler::appendRemainder(VectorObject* output) {
    // A cut made before any instruction was read has index -1, hence the lower bound of 0. Each
    // instruction shown counts as reached, and m_index ends on the last one so that isLast()
    // holds.
    for (int i = std::max(m_cutIndex, 0); i < getInstructionCount(); ++i) {
        output->add(instructionAt(i));
        markReached(i);
    }
    m_index = getInstructionCount() - 1;
}

// Values no instruction took stay visible after the last statement.
void BytecodeDecompiler::appendLeftovers(VectorObject* output) {
    // The values are written from the bottom of the stack up, in the order they were pushed.
    // Statements, instructions and groups can stand in the list as they are, while a bare
    // expression needs wrapping.
    for (int i = 0; i < size(); ++i) {
        Object* value = static_cast<Object*>(get(i));
        if (!value) continue;
        markReached(m_info[i].producer);
        if (asKind<StatementC>(value) || asKind<Instruction>(value) || asKind<ObjectVector>(value))
            output->add(value);
        else
            output->add(wrapped(value).get());
    }
    removeAll();
    m_info.clear();
}

ReturnStatementC* BytecodeDecompiler::sharedReturn() {
    // One object serves every caller and is handed out without a reference of its own. A change
    // made to it would show wherever it is used; it is released when the program exits.
    static ReturnStatementC* s_return = nullptr;
    if (!s_return) {
        s_return = new ReturnStatementC();
        std::atexit([] {
            s_return->Release();
            s_return = nullptr;
        });
    }
    return s_return;
}

// ------------------------------------------------------------- accounting

void BytecodeDecompiler::joinSets(int32_t a, int32_t b) {
    // A flag counts only at the root of its set, and join() picks the root. Both flags are
    // therefore read before joining and their union is stored at the new root. An index outside
    // the sets, such as the -1 of a value without a producer, is ignored.
    if (!m_sets.holds(a) || !m_sets.holds(b)) return;
    const uint8_t reached = m_reached[m_sets.find(a)] | m_reached[m_sets.find(b)];
    m_reached[m_sets.join(a, b)] = reached;
}

void BytecodeDecompiler::markReached(int32_t index) {
    if (m_sets.holds(index)) m_reached[m_sets.find(index)] = 1;
}

bool BytecodeDecompiler::isAccounted(int index) {
    // If the instruction at 5 takes a value produced at 3, the two share a set, and marking 5
    // makes 3 accounted for too.
    return m_sets.holds(index) && m_reached[m_sets.find(index)] != 0;
}

void registerBytecodeDecompilerClasses() {
    static bool s_bRegistered = false;
    if (s_bRegistered) return;
    // The flag is set before the calls, so a repeated call does nothing. The base class is
    // registered ahead of the class derived from it.
    s_bRegistered = true;
    registerStackObjectClass();
    BytecodeDecompiler::registerClass();
}
