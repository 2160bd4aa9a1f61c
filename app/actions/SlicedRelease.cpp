#include "SlicedRelease.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <utility>

#include "BackgroundWork.h"
#include "codemodel/BlockC.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/MethodC.h"
#include "codemodel/UnnamedBlockC.h"
#include "core/DestroyedCount.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "larkwin/EventQueue.h"
#include "memory/GlobalMemory.h"
#include "lang/OutOfMemory.h"
#include "larkwin/WinApp.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

namespace {

class ReleaseSlice;

struct Queue {
    std::mutex lock;
    std::deque<Object*> held;  // one reference each
    // The post that runs the next slice, or none: a post dropped unrun
    // clears it as it goes, so the next hand-over posts again.
    ReleaseSlice* posted = nullptr;
    // Classes opened as lists, each with what it gives beyond its children.
    std::vector<std::pair<IClass*, SlicedRelease::HandOver>> listClasses{{&ObjectVector::s_class, nullptr}};
    // While work that wants the room frees what waits between events, a
    // slice posts no next one: the wait's ticks pace the slices.
    int driven = 0;
    size_t largestSlice = 0;
    size_t largestSliceWork = 0;
    size_t largestReferenceWork = 0;
    size_t slices = 0;
    std::function<void(bool)> hook;
};

Queue& queue() {
    static Queue* s_queue = new Queue;
    return *s_queue;
}

class ReleaseSlice : public RunnableAction {
public:
    ~ReleaseSlice() override { forget(); }
    void run() override {
        forget();
        SlicedRelease::releaseSlice();
    }

private:
    void forget() {
        Queue& q = queue();
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.posted == this) q.posted = nullptr;
    }
};

// Whatever a test or a start-up left queued goes before the process's
// classes report what is still alive.
void finishAtExit() { SlicedRelease::finish(); }

// Slices are run by the window application's events: without one (a tool,
// a test of the models), off its thread, or once it quits, nothing waits.
// Work that wants the room at once frees the rest first, between events
// (releaseBetweenEvents).
bool releasesAtOnce() {
    JWinApp* app = JWinApp::getApp();
    return !app || app->isQuitting() || !EventQueue::isUiThread();
}

// Whether the caller's reference is the only one: releasing any other frees
// nothing, and is done at once.
bool isLastReference(Object* object) {
    ULONG count = object->AddRef();
    object->Release();
    return count == 2;
}

// The post is made before the flag is set: a heap without room for it
// leaves the flag clear, and what is queued waits for the next hand-over or
// the end.
// The caller holds the queue's lock.
auto findListClass(Queue& q, IClass* cls) {
    return std::find_if(q.listClasses.begin(), q.listClasses.end(),
                        [cls](const auto& entry) { return entry.first == cls; });
}

void postSlice() {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.posted || (q.held.empty() && !globalMemory().hasPagesToReturn()) || q.driven > 0) return;
    }
    SmartObject<ReleaseSlice> slice = makeObject<ReleaseSlice>();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.posted) return;
        q.posted = slice.get();
    }
    EventQueue::invokeLater(slice.get());
}

// Whether the object is opened as a list, and what its class gives beyond
// its children.
bool isList(Object* object, SlicedRelease::HandOver* handOver) {
    IClass* cls = object->getClass();
    *handOver = nullptr;
    if (cls == &VectorObject::s_class) return true;
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    auto found = findListClass(q, cls);
    if (found == q.listClasses.end()) return false;
    *handOver = found->second;
    return true;
}

// The children only the list holds, a reference each; the list is left
// empty.
void openList(Object* list, std::vector<Object*>& parts) {
    auto take = [&parts](Object* child) {
        if (!child || !isLastReference(child)) return;
        child->AddRef();
        parts.push_back(child);
    };
    if (list->getClass() == &VectorObject::s_class) {
        auto* vector = static_cast<VectorObject*>(list);
        parts.reserve(parts.size() + static_cast<size_t>(vector->size()));
        for (int i = 0; i < vector->size(); ++i) take(static_cast<Object*>(vector->get(i)));
        vector->clear();
    } else {
        auto* vector = static_cast<ObjectVector*>(list);
        parts.reserve(parts.size() + static_cast<size_t>(vector->size()));
        for (int i = 0; i < vector->size(); ++i) take(vector->getObject(i));
        vector->clear();
    }
}

// The slots that hold an expression node's operands, or a statement's one
// expression; how many. Exact classes only, as for the blocks below.
int operandSlotsOf(Object* node, ExpressionC** slots[3]) {
    IClass* cls = node->getClass();
    static IClass* const s_binaries[] = {&BinaryExpressionC::s_class, &ReferenceExpressionC::s_class,
                                         &LogicalExpressionC::s_class, &ArithmeticExpressionC::s_class,
                                         &AssignmentExpressionC::s_class};
    static IClass* const s_unaries[] = {&UnaryExpressionC::s_class,     &OperatorExpressionC::s_class,
                                        &PreUnaryExpressionC::s_class,  &PostUnaryExpressionC::s_class,
                                        &DataTypeExpressionC::s_class,  &InstanceofC::s_class,
                                        &CastExpressionC::s_class,      &ParenthesesExpressionC::s_class,
                                        &SizeofExpressionC::s_class};
    static IClass* const s_keywordStatements[] = {&KeywordExpressionStatementC::s_class, &ReturnStatementC::s_class,
                                                  &ThrowStatementC::s_class, &DeleteStatementC::s_class};
    auto among = [cls](const auto& classes) {
        return std::find(std::begin(classes), std::end(classes), cls) != std::end(classes);
    };
    if (among(s_binaries)) {
        auto* binary = static_cast<BinaryExpressionC*>(node);
        slots[0] = &binary->m_left;
        slots[1] = &binary->m_right;
        return 2;
    }
    if (among(s_unaries)) {
        slots[0] = &static_cast<UnaryExpressionC*>(node)->m_expression;
        return 1;
    }
    if (cls == &QuestionExpressionC::s_class) {
        auto* question = static_cast<QuestionExpressionC*>(node);
        slots[0] = &question->m_condition;
        slots[1] = &question->m_valueTrue;
        slots[2] = &question->m_valueFalse;
        return 3;
    }
    if (among(s_keywordStatements)) {
        slots[0] = &static_cast<KeywordExpressionStatementC*>(node)->m_expression;
        return 1;
    }
    if (cls == &VariableInitializerC::s_class) {
        slots[0] = &static_cast<VariableInitializerC*>(node)->m_exp;
        return 1;
    }
    return 0;
}

// An operand slot and the node holding it.
struct HeldOperand {
    Object* holder;
    ExpressionC** slot;
};

// Cuts the operand from its holder: the slot's reference joins parts when
// it is the last one, else is let go of. Parts has room for it.
void cutOperand(const HeldOperand& held, std::vector<Object*>& parts) {
    ExpressionC* operand = *held.slot;
    *held.slot = nullptr;
    if (operand->m_parent == held.holder) operand->m_parent = nullptr;
    if (isLastReference(operand))
        parts.push_back(operand);
    else
        operand->Release();
}

// An expression, or a statement of one, walked from its top through the
// operands only it holds, kExpressionPiece nodes at most: those go with
// it. When it has more, every operand the walk left waiting is cut from
// its holder and joins parts, to be opened the same way in turn; so a
// chain as long as its source ("a + b + c ..." of a hundred thousand
// operands) goes a piece at a time, and one of a few nodes goes whole.
bool openExpression(Object* top, std::vector<Object*>& parts) {
    ExpressionC** slots[3];
    int count = operandSlotsOf(top, slots);
    if (count == 0) return false;
    std::vector<HeldOperand> waiting;
    for (int i = 0; i < count; ++i) waiting.push_back({top, slots[i]});
    size_t reached = 1;
    while (!waiting.empty() && reached < SlicedRelease::kExpressionPiece) {
        HeldOperand held = waiting.back();
        waiting.pop_back();
        ExpressionC* operand = *held.slot;
        if (!operand) continue;
        ++reached;
        if (!isLastReference(operand)) continue;  // it outlives the expression
        count = operandSlotsOf(operand, slots);
        for (int i = 0; i < count; ++i) waiting.push_back({operand, slots[i]});
    }
    parts.reserve(parts.size() + waiting.size());
    for (const HeldOperand& held : waiting)
        if (*held.slot) cutOperand(held, parts);
    return true;
}

// The model's owners whose parts may outlive them: each clears the links
// its destructor would clear, so a part freed later points at nothing
// gone. Exact classes only; a kind derived from one may need its parts in
// its own destructor, and is freed whole.
bool openModel(Object* owner, std::vector<Object*>& parts) {
    IClass* cls = owner->getClass();
    if (cls == &ObjectFileC::s_class) {
        static_cast<ObjectFileC*>(owner)->handOverParts(parts);
        return true;
    }
    if (cls == &ObjectPoolC::s_class) {
        static_cast<ObjectPoolC*>(owner)->handOverParts(parts);
        return true;
    }
    // Declarations, and the bodies of functions and of their statements:
    // a function of thousands of statements goes one statement at a time.
    static IClass* const s_blocks[] = {
        &NamespaceC::s_class,      &ClassC::s_class,         &StructC::s_class,         &UnionC::s_class,
        &InterfaceC::s_class,      &EnumClassC::s_class,     &MethodC::s_class,         &OperatorMethodC::s_class,
        &TemplateMethodC::s_class, &UnnamedBlockC::s_class,  &StatementsBlockC::s_class, &StaticBlockC::s_class,
        &ExternCBlockC::s_class,   &IfConditionalC::s_class, &ElseConditionalC::s_class, &ElseIfConditionalC::s_class,
        &ForLoopC::s_class,        &WhileLoopC::s_class,     &DoLoopC::s_class,         &SwitchC::s_class,
        &SwitchCaseC::s_class,     &DefaultCaseC::s_class,   &TryC::s_class,            &FinallyC::s_class,
        &CatchC::s_class};
    if (std::find(std::begin(s_blocks), std::end(s_blocks), cls) == std::end(s_blocks))
        return openExpression(owner, parts);
    static_cast<ObjectBlock*>(owner)->handOverChildren(parts);
    return true;
}

// An owner about to go gives the parts only it holds to the front of the
// queue, so they go in the next slices, before the rest; it is left empty.
// Answers how many parts moved. The openers make room for the list of
// parts before they change anything: without room the owner goes whole,
// and parts that find no room in the queue go at once.
size_t open(Object* owner) {
    std::vector<Object*> parts;
    bool opened = false;
    bool full = ranOutOfMemory([&] {
        SlicedRelease::HandOver handOver = nullptr;
        if (isList(owner, &handOver)) {
            parts.reserve(1);
            if (handOver) handOver(owner, parts);
            openList(owner, parts);
            opened = true;
        } else {
            opened = openModel(owner, parts);
        }
    });
    // Parts taken before the heap ran out go now.
    if (full)
        for (Object* part : parts) part->Release();
    if (full || !opened || parts.empty()) return 0;
    Queue& q = queue();
    bool queued = !ranOutOfMemory([&] {
        std::lock_guard<std::mutex> guard(q.lock);
        q.held.insert(q.held.begin(), parts.begin(), parts.end());
    });
    if (!queued)
        for (Object* part : parts) part->Release();
    return parts.size();
}

// What releasing the reference cost: the objects it freed and the parts it
// moved to the queue.
size_t releaseOne(Object* object) {
    uint64_t before = destroyedObjectCount();
    size_t moved = isLastReference(object) ? open(object) : 0;
    object->Release();
    return moved + static_cast<size_t>(destroyedObjectCount() - before);
}

Object* takeNext() {
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.held.empty()) return nullptr;
    Object* next = q.held.front();
    q.held.pop_front();
    return next;
}

}  // namespace

// Never throws: destructors hand over what they held. Without room to
// queue it the object is released at once, as before; without room for the
// post it waits for the next hand-over's post or the end.
void SlicedRelease::add(SmartObject<Object> object) {
    if (!object || releasesAtOnce() || !isLastReference(object.get())) return;  // released as the argument goes
    static const bool s_atExit = std::atexit(finishAtExit) == 0;
    (void)s_atExit;
    bool queued = !ranOutOfMemory([&object] {
        std::lock_guard<std::mutex> guard(queue().lock);
        queue().held.push_back(object.get());
    });
    if (!queued) return;
    object.detach();
    ranOutOfMemory(postSlice);
}

void SlicedRelease::add(std::vector<SmartObject<Object>>& objects) {
    for (SmartObject<Object>& object : objects) add(std::move(object));
    objects.clear();
}

void SlicedRelease::addListClass(IClass* listClass, HandOver handOver) {
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (findListClass(q, listClass) != q.listClasses.end()) return;
    q.listClasses.emplace_back(listClass, handOver);
}

namespace {

std::function<void(bool)> sliceHook() {
    Queue& q = queue();
    std::lock_guard<std::mutex> guard(q.lock);
    return q.hook;
}

// A slice that gives back free pages the heap has due, and frees nothing.
void returnPages() {
    std::function<void(bool)> hook = sliceHook();
    if (hook) hook(false);
    globalMemory().returnPagesStep(SlicedRelease::kPageReturnsPerSlice);
    postSlice();
    if (hook) hook(true);
}

}  // namespace

// Long work on the worker walks live objects of the model's classes (a
// class-file parse seeks shared types among them): nothing is freed while
// it runs, and the slices go on once it has ended (resume). Free pages due
// to go back go first, so the heap gives back what the slices free as they
// go.
size_t SlicedRelease::releaseSlice() {
    if (BackgroundWork::isRunning()) return 0;
    if (globalMemory().hasPagesToReturn()) {
        returnPages();
        return 0;
    }
    Queue& q = queue();
    std::function<void(bool)> hook;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        if (q.held.empty()) return 0;
        hook = q.hook;
    }
    if (hook) hook(false);
    size_t released = 0;
    size_t work = 0;
    size_t largestReference = 0;
    {
        MemoryPool::ReturnsDeferred deferred(globalMemory());
        while (released < kSlice && work < kSliceWork) {
            Object* next = takeNext();
            if (!next) break;
            size_t cost = releaseOne(next);
            largestReference = std::max(largestReference, cost);
            work += cost;
            ++released;
        }
    }
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.largestSlice = std::max(q.largestSlice, released);
        q.largestSliceWork = std::max(q.largestSliceWork, work);
        q.largestReferenceWork = std::max(q.largestReferenceWork, largestReference);
        ++q.slices;
    }
    // Posted after the slice: what it opened is queued now.
    postSlice();
    if (hook) hook(true);
    return released;
}

void SlicedRelease::resume() { ranOutOfMemory(postSlice); }

// An ask of the loop frees one slice, so input and painting come between
// them, and no slice posts the next: the thread rests between them. Long
// work on the worker ends the wait, as it holds the slices.
void SlicedRelease::releaseBetweenEvents(const std::function<bool()>& giveUp) {
    if (getPendingCount() == 0 || !EventQueue::isUiThread()) return;
    Queue& q = queue();
    struct Driven {
        Queue& q;
        explicit Driven(Queue& queue) : q(queue) {
            std::lock_guard<std::mutex> guard(q.lock);
            ++q.driven;
        }
        // What is left when the wait gives up goes on from posted events.
        ~Driven() {
            {
                std::lock_guard<std::mutex> guard(q.lock);
                --q.driven;
            }
            ranOutOfMemory(postSlice);
        }
    } driven(q);
    // After each slice the thread rests at least as long as the slice took,
    // waiting for events: on a busy machine, where a slice takes longer, the
    // rests grow with it.
    using Clock = std::chrono::steady_clock;
    Clock::time_point restEnds = Clock::now();
    JWinApp::runEventsUntil([&giveUp, &restEnds] {
        if ((giveUp && giveUp()) || BackgroundWork::isRunning()) return true;
        Clock::time_point started = Clock::now();
        if (started < restEnds) return false;
        releaseSlice();
        Clock::time_point ended = Clock::now();
        restEnds = ended + (ended - started);
        return getPendingCount() == 0;
    });
}

void SlicedRelease::finish() {
    while (Object* next = takeNext()) releaseOne(next);
}

size_t SlicedRelease::getPendingCount() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().held.size();
}

size_t SlicedRelease::getLargestSlice() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().largestSlice;
}

size_t SlicedRelease::getLargestSliceWork() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().largestSliceWork;
}

size_t SlicedRelease::getLargestReferenceWork() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().largestReferenceWork;
}

size_t SlicedRelease::getSliceCount() {
    std::lock_guard<std::mutex> guard(queue().lock);
    return queue().slices;
}

void SlicedRelease::resetFigures() {
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().largestSlice = 0;
    queue().largestSliceWork = 0;
    queue().largestReferenceWork = 0;
    queue().slices = 0;
}

void SlicedRelease::setSliceHook(const std::function<void(bool after)>& hook) {
    std::lock_guard<std::mutex> guard(queue().lock);
    queue().hook = hook;
}
