// The worker thread and background action runs: a private copy of the
// starter's context and log position, cancelling, failures that end up in
// the log instead of ending the process, references held for the whole run,
// and four workers writing into one log while the UI thread reads it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ActionsTestSupport.h"
#include "actions/ActionOptions.h"
#include "actions/ActionThread.h"
#include "lang/Throwable.h"
#include "larkwin/EventQueue.h"
#include "larkwin/TestSeams.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

namespace ActionThreadTestLocal {

namespace {

// Runs the UI thread's queue until the condition holds, and once more after.
template <class Done>
bool pumpUntil(Done done) {
    bool held = larkwin::testing::waitFor(done);
    EventQueue::runPending();
    return held;
}

// Counts how many of its kind are alive.
class Tracked : public ObjectRefCount {
public:
    explicit Tracked(const char* text) : m_text(text) { ++s_alive; }
    ~Tracked() override { --s_alive; }
    String toString() const override { return String(m_text); }
    static inline std::atomic<int> s_alive{0};

private:
    const char* m_text;
};

// A background action whose work on each element is scripted.
class Background : public ActionOptions {
public:
    Background() { m_flags = kRecursive | kNoNestedDialog | kBackground; }
    bool showDialog() override { return true; }
    String getName() override { return String("find"); }
    int performOn(ObjectActionContext* ctx) override {
        String text = ctx->m_pObject->toString();
        if (ctx->m_pLog) ctx->m_pLog->addText("saw " + text);
        if (text.equals(String("cancel"))) ctx->m_flags |= ObjectActionContext::kCancelled;
        if (text.equals(String("throw"))) throw 5;
        if (text.equals(String("throwable"))) throw new IOException(String("disk gone"));
        if (m_pGate) m_pGate->wait(false);
        return 0;
    }
    void finished(ObjectActionContext* ctx) override {
        finishedFlags = ctx->m_flags;
        m_done = true;
        m_done.notify_all();
    }
    void waitDone() { m_done.wait(false); }

    std::atomic<bool>* m_pGate = nullptr;
    std::atomic<bool> m_done{false};
    int finishedFlags = -1;
};

SmartObject<ObjectVector> collectionOf(std::initializer_list<const char*> texts) {
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("files"));
    for (const char* text : texts) list->addObject(makeObject<LogItem>(String(text)).get());
    return list;
}

class ActionThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerLogClasses();
        EventQueue::discardPending();
    }

    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
};

TEST_F(ActionThreadTest, TheWorkerWritesThroughItsOwnCopyOfTheLogPosition) {
    Background action;
    SmartObject<ObjectVector> files = collectionOf({"a.c", "b.c"});
    ObjectActionContext ctx(files, m_actions);
    {
        // The starter's position is a local that is gone when the worker writes.
        LogContext local(m_actions->getProjectLog(), makeObject<LogItem>(String("search")));
        ctx.m_pLog = &local;
        SmartObject<Object> result;
        action.perform(result, &ctx);
        EXPECT_TRUE(result.isNull());
        EXPECT_EQ(ctx.m_flags, ObjectActionContext::kConsumed);
        ctx.m_pLog = nullptr;
    }
    action.waitDone();
    ASSERT_TRUE(pumpUntil([&] { return m_actions->getRefCount() == 1; }));
    SmartObject<LogItem> search = m_actions->getProjectLog()->getItem(0);
    ASSERT_TRUE(search);
    ASSERT_EQ(search->getChildCount(), 2);
    EXPECT_STREQ(search->getChild(0)->toString().c_str(), "saw a.c");
    EXPECT_STREQ(search->getChild(1)->toString().c_str(), "saw b.c");
    EXPECT_EQ(action.finishedFlags, ObjectActionContext::kConsumed);
    EXPECT_EQ(m_actions->getPendingUpdates(), 0);  // the run's refresh request ran
}

TEST_F(ActionThreadTest, ACancelledElementStopsTheWalk) {
    Background action;
    SmartObject<ObjectVector> files = collectionOf({"a.c", "cancel", "c.c"});
    ObjectActionContext ctx(files, m_actions);
    LogContext top(m_actions->getProjectLog());
    ctx.m_pLog = &top;
    SmartObject<Object> result;
    action.perform(result, &ctx);
    action.waitDone();
    ASSERT_TRUE(pumpUntil([&] { return m_actions->getRefCount() == 1; }));
    EXPECT_EQ(logLines(m_actions->getProjectLog()), (std::vector<std::string>{"saw a.c", "saw cancel"}));
    EXPECT_EQ(action.finishedFlags, ObjectActionContext::kConsumed | ObjectActionContext::kCancelled);
    EXPECT_EQ(ctx.m_flags, ObjectActionContext::kConsumed);  // the starter's copy is not touched
}

TEST_F(ActionThreadTest, AThrowingActionIsLoggedAndTheProcessGoesOn) {
    struct Case {
        const char* element;
        const char* line;
    };
    const Case cases[] = {
        {"throw", "Error : Action [find] on object [throw] failed"},
        {"throwable", "IOException::disk gone"},
    };
    for (const Case& c : cases) {
        SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        Background action;
        SmartObject<LogItem> element = makeObject<LogItem>(String(c.element));
        ObjectActionContext ctx(element, actions);
        SmartObject<Object> result;
        action.perform(result, &ctx);
        ASSERT_TRUE(pumpUntil([&] { return actions->getRefCount() == 1; }));
        EXPECT_EQ(logLines(actions->getProjectLog()), std::vector<std::string>{c.line});
        EXPECT_FALSE(action.m_done);  // the run ended before finished
    }
}

// The starter lets go of everything while the worker still runs.
TEST_F(ActionThreadTest, TheWorkerHoldsWhatItUsesUntilTheUiThreadTakesItBack) {
    Background action;
    std::atomic<bool> gate{false};
    action.m_pGate = &gate;
    {
        SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        SmartObject<Tracked> target = makeObject<Tracked>("the file");
        SmartObject<Tracked> parent = makeObject<Tracked>("its folder");
        ObjectActionContext ctx(target, actions);
        ctx.m_pParent = parent;
        SmartObject<Object> result;
        action.perform(result, &ctx);
    }
    EXPECT_EQ(Tracked::s_alive, 2);
    gate = true;
    gate.notify_all();
    action.waitDone();
    ASSERT_TRUE(pumpUntil([&] { return Tracked::s_alive == 0; }));
}

TEST_F(ActionThreadTest, AThreadWithoutTargetRunsItsOwnOperation) {
    class Counting : public ActionThread {
    public:
        Counting() : ActionThread(nullptr, operation(&Counting::work)) {}
        void work(ObjectActionContext* ctx) {
            ctx->setConsumed();
            ran = true;
        }
        std::atomic<bool> ran{false};
    };
    SmartObject<Counting> thread = makeObject<Counting>();
    ObjectActionContext ctx(nullptr, m_actions);
    ctx.m_flags = ObjectActionContext::kCancelled;
    thread->start(&ctx);
    thread->join();
    EXPECT_TRUE(thread->ran);
    EXPECT_EQ(thread->getContext()->m_flags, ObjectActionContext::kConsumed);  // started cleared
    EXPECT_EQ(thread->getContext()->m_pLog, nullptr);
    EXPECT_EQ(thread->getLogContext().getLog(), nullptr);
    EXPECT_EQ(ctx.m_flags, ObjectActionContext::kCancelled);
    pumpUntil([&] { return m_actions->getRefCount() == 1; });
}

// A joined worker (the statistics views' and the background work's way)
// gives its references back at the join: no queue needs to run, and the
// release still queued finds nothing left.
TEST_F(ActionThreadTest, AJoinedWorkerGivesBackWhatItHeldWithoutTheQueue) {
    class Holding : public Tracked {
    public:
        Holding() : Tracked("target") {}
        void work(ObjectActionContext*) {}
    };
    {
        SmartObject<Holding> target = makeObject<Holding>();
        SmartObject<ActionThread> thread = makeObject<ActionThread>(target.get(), ActionThread::operation(&Holding::work));
        ObjectActionContext ctx(target, m_actions);
        thread->start(&ctx);
        thread->join();
        EXPECT_EQ(target->getRefCount(), 1);
        EXPECT_EQ(m_actions->getRefCount(), 1);
    }
    EXPECT_EQ(Tracked::s_alive, 0);
    EXPECT_EQ(EventQueue::getPendingCount(), 1);
    EventQueue::runPending();
    EXPECT_EQ(m_actions->getRefCount(), 1);
}

constexpr int kStressLines = 10000;

// Writes numbered lines at the context's log position.
class Writer : public ObjectRefCount {
public:
    void write(ObjectActionContext* ctx) {
        LogContext* log = ctx->m_pLog;
        for (int i = 0; i < kStressLines; ++i) log->add(makeObject<LogItem>(m_prefix + String::valueOf(i)));
        ctx->m_pActions->postUpdate();
        ++s_done;
    }
    String m_prefix;
    static inline std::atomic<int> s_done{0};
};

// Four workers log 10,000 lines each into one project log, two of them
// nested under a group of their own, while the UI thread reads the log and
// runs its queue. Every line arrives, each worker's in its order.
TEST_F(ActionThreadTest, FourWorkersAndAReaderShareOneLog) {
    constexpr int kWorkers = 4;
    constexpr int kLines = 10000;
    Writer::s_done = 0;
    RecordingLogViewer viewer;
    ProjectLog* log = m_actions->getProjectLog();
    std::atomic<int> added{0};
    class Counter : public RecordingLogViewer {
    public:
        explicit Counter(std::atomic<int>& n) : m_n(n) {}
        void itemAdded(LogItem*, LogItem*) override { ++m_n; }
        void itemChanged(LogItem*) override {}
        std::atomic<int>& m_n;
    } counter(added);
    log->addLogViewer(&counter);
    // A window's listener: every call reaches it on this (the UI) thread.
    class WindowSide : public RecordingLogViewer {
    public:
        void itemAdded(LogItem*, LogItem*) override {
            ++added;
            offThread += std::this_thread::get_id() != m_ui;
        }
        void itemChanged(LogItem*) override {}
        std::thread::id m_ui = std::this_thread::get_id();
        int added = 0;
        int offThread = 0;
    } window;
    SmartObject<UiThreadLogViewer> relay = makeObject<UiThreadLogViewer>(&window);
    log->addLogViewer(relay);

    SmartObject<Writer> writers[kWorkers];
    for (int w = 0; w < kWorkers; ++w) {
        writers[w] = makeObject<Writer>();
        writers[w]->m_prefix = String::valueOf(w) + ":";
        LogContext position(log);
        if (w >= 2) position = LogContext(log, makeObject<TimeLogItem>(String("group ") + String::valueOf(w)));
        ObjectActionContext ctx(writers[w], m_actions);
        ctx.m_pLog = &position;
        SmartObject<ActionThread> thread =
            makeObject<ActionThread>(writers[w], ActionThread::operation(&Writer::write));
        thread->start(&ctx);
    }
    int reads = 0;
    ASSERT_TRUE(pumpUntil([&] {
        int count = log->getCount();
        if (count > 0) reads += log->getItem(count - 1)->toString().length() > 0;
        return Writer::s_done == kWorkers;
    }));
    ASSERT_TRUE(pumpUntil([&] { return m_actions->getRefCount() == 1; }));
    log->removeLogViewer(&counter);
    log->removeLogViewer(relay);
    while (EventQueue::runPending() > 0) {
    }
    relay->detach();
    EXPECT_EQ(window.added, kWorkers * kStressLines + 2);
    EXPECT_EQ(window.offThread, 0);

    EXPECT_GT(reads, 0);
    EXPECT_EQ(added, kWorkers * kLines + 2);
    std::vector<int> next(kWorkers, 0);
    auto check = [&](LogItem* item) {
        std::string text = item->toString().c_str();
        int w = text[0] - '0';
        ASSERT_TRUE(w >= 0 && w < kWorkers) << text;
        EXPECT_EQ(text, std::to_string(w) + ":" + std::to_string(next[w]));
        ++next[w];
    };
    for (int i = 0; i < log->getCount(); ++i) {
        SmartObject<LogItem> item = log->getItem(i);
        if (item->getClass() == &TimeLogItem::s_class) {
            for (int j = 0; j < item->getChildCount(); ++j) check(item->getChild(j));
        } else {
            check(item);
        }
    }
    EXPECT_EQ(next, std::vector<int>(kWorkers, kLines));
}

}  // namespace

}  // namespace ActionThreadTestLocal
