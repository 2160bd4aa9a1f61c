#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include "CallListener.h"
#include "FrameShow.h"
#include "TestApp.h"
#include "WaitUntil.h"
#include "core/Uncounted.h"
#include "lang/Number.h"
#include "lang/OutOfMemory.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/Larkwin.h"
#include "larkwin/TestLoopPass.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Toolkit.h"
#include "larkwin/Tree.h"

namespace WinAppTestLocal {

using namespace larkwin::testing;

namespace {

void post(ActionListener* listener) { postTo(listener, "0"); }

}  // namespace

TEST(WinAppTest, IdleCountStartsAfterInputAndRisesWhileAnswered) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    EXPECT_EQ(JWinApp::getApp(), app.get());
    EXPECT_EQ(runIdle(), 2);  // 0 answers true, 1 answers false
    EXPECT_EQ(runIdle(), 0);  // nothing happened since
    Message key = {Message::KEY, nullptr};
    app->inputArrived(&key);
    Message paint = {Message::PAINT, nullptr};
    app->inputArrived(&paint);
    EXPECT_EQ(runIdle(), 2);
    EXPECT_EQ(app->idleCounts, (std::vector<int>{0, 1, 0, 1}));
}

TEST(WinAppTest, RunEndsOnQuitAndDropsWaitingPosts) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    int ran = 0;
    CallListener quit([&ran](ActionEvent*) {
        ++ran;
        JAppContext::quit();
    });
    CallListener late([&ran](ActionEvent*) { ran += 100; });
    post(&quit);
    post(&late);  // dropped: the application quit before it ran
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(app->isQuitting());
    EXPECT_FALSE(app->idleCounts.empty());
    EXPECT_EQ(app->idleCounts.front(), 0);
    EXPECT_EQ(EventQueue::getPendingCount(), 0);
}

// The loop takes the post while the poster still runs, with no join
// between them: what the poster wrote before it posted is what the action
// reads.
TEST(WinAppTest, PostsFromOtherThreadsRunOnTheUiThread) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    std::thread::id ranOn;
    std::string written, read;
    CallListener record([&](ActionEvent*) {
        ranOn = std::this_thread::get_id();
        read = written;
    });
    std::thread worker([&] {
        written = "before the post";
        post(&record);
    });
    bool ran = waitFor([&ranOn] { return ranOn != std::thread::id(); });
    worker.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(read, "before the post");
}

// A posted action that posts the next one (a log's slices of rows) gets one
// pass of the loop each, with input and painting between, however many
// other posts came while the first waited.
TEST(WinAppTest, AChainOfPostsRunsOneLinkPerPass) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    drainEvents();
    constexpr int kLinks = 6;
    constexpr int kOtherPosts = 4;
    int links = 0;
    CallListener chain([&links, &chain](ActionEvent*) {
        if (++links < kLinks) post(&chain);
    });
    CallListener other([](ActionEvent*) {});
    post(&chain);
    for (int i = 0; i < kOtherPosts; ++i) post(&other);
    std::vector<int> linksPerPass;
    for (int pass = 0; pass < 2 * kLinks && links < kLinks; ++pass) {
        int before = links;
        sendPostedEventsOnce();
        linksPerPass.push_back(links - before);
    }
    EXPECT_EQ(linksPerPass, std::vector<int>(kLinks, 1));
    EXPECT_EQ(EventQueue::getPendingCount(), 0);
}

TEST(WinAppTest, WaitCursorNestsAcrossThreads) {
    {
        CursorHelper outer;
        CursorHelper inner;
        EXPECT_EQ(Recorder::get().waitCursorDepth, 2);
    }
    EXPECT_EQ(Recorder::get().waitCursorDepth, 0);
    EXPECT_EQ(Recorder::get().maxWaitCursorDepth, 2);
    std::thread worker([] { CursorHelper cursor; });
    worker.join();
    ASSERT_TRUE(waitFor([] { return Recorder::get().maxWaitCursorDepth == 2 && Recorder::get().waitCursorDepth == 0; }));
}

TEST(WinAppTest, ToolkitScreenBellAndClipboard) {
    Toolkit* toolkit = getDefaultToolkit();
    setScreenSize(800, 600);
    EXPECT_TRUE(toolkit->getScreenSize().equals(new Dimension(800, 600)));
    setScreenSize(0, 0);
    EXPECT_GT(toolkit->getScreenSize().getWidth(), 0);
    toolkit->beep();
    EXPECT_EQ(Recorder::get().beeps, 1);
    toolkit->setClipboardText(String("copied text"));
    EXPECT_STREQ(toolkit->getClipboardText().c_str(), "copied text");
    EXPECT_EQ(Recorder::get().clipboard, std::vector<std::string>{"copied text"});
}

// A worker's call into the window system takes its turn among the worker's
// posts: the action it posts next reads the clipboard the call set.
TEST(WinAppTest, CallFromWorkerRunsBetweenItsPosts) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    Toolkit* toolkit = getDefaultToolkit();
    toolkit->setClipboardText(String("before the worker"));
    std::optional<std::string> read;
    CallListener readBack([&](ActionEvent*) { read = toolkit->getClipboardText().c_str(); });
    std::thread worker([&] {
        toolkit->setClipboardText(String("from the worker"));
        post(&readBack);
    });
    bool ran = waitFor([&read] { return read.has_value(); });
    worker.join();
    ASSERT_TRUE(ran);
    EXPECT_EQ(*read, "from the worker");
}

namespace {

// Prompts shown as the user meets them, not answered by the script.
struct RealPrompts {
    RealPrompts() { Script::get().uninstall(); }
    ~RealPrompts() { Script::get().install(); }
};

constexpr uint32_t kYesNoCancel = MB_YESNOCANCEL | MB_ICONQUESTION;
// Far above any wait for the box to show: the answer never depends on time.
constexpr int kBoxShowsWithin = 10 * 60 * 1000;

}  // namespace

// A worker's question shows on the UI thread and the worker waits for the
// answer given there. The window closing while the box shows does not cut
// the wait short: the box has begun, and the answer still reaches the worker.
TEST(WinAppTest, AWorkersQuestionWaitsForTheAnswerGivenOnTheUiThread) {
    RealPrompts real;
    SmartObject<TestApp> app = makeObject<TestApp>();
    std::thread::id shownOn;
    afterModalShows(
        [&shownOn] {
            shownOn = std::this_thread::get_id();
            JAppContext::quit();
            typeIntoModal("\n");  // the default button: Yes
        },
        kBoxShowsWithin);
    std::atomic<int> answer{0};
    std::thread asking([&answer] { answer = larkwinModule().messageBox(String("Save the file?"), kYesNoCancel); });
    bool answered = waitFor([&answer] { return answer.load() != 0; });
    asking.join();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(sawModal());
    EXPECT_EQ(shownOn, std::this_thread::get_id());
    EXPECT_EQ(answer.load(), IDYES);
}

// A worker that asks while the window closes, or once it has closed, is
// refused, with the answer of a box closed unanswered, instead of waiting
// for a loop that no longer runs: the UI thread here joins the worker
// without running a single event.
TEST(WinAppTest, AWorkersQuestionIsRefusedOnceTheWindowCloses) {
    RealPrompts real;
    SmartObject<TestApp> app = makeObject<TestApp>();
    std::atomic<int> waiting{0};
    std::thread asking([&waiting] { waiting = larkwinModule().messageBox(String("Save the file?"), kYesNoCancel); });
    ASSERT_TRUE(waitUntil([] { return EventQueue::getPendingCount() > 0; }));
    JAppContext::quit();
    asking.join();
    int late = 0;
    std::thread askingLate([&late] { late = larkwinModule().messageBox(String("Save the file?"), kYesNoCancel); });
    askingLate.join();
    EXPECT_EQ(waiting.load(), IDCANCEL);
    EXPECT_EQ(late, IDCANCEL);
    EXPECT_EQ(EventQueue::getPendingCount(), 0) << "nothing left to show";
}

namespace {

// The heap running out as either side reports it: the library's error
// thrown as a pointer, or the standard library's.
enum class Exhaustion { LibraryError, StandardError };

[[noreturn]] void runOut(Exhaustion kind) {
    if (kind == Exhaustion::LibraryError) throwOutOfMemory();
    throw std::bad_alloc();
}

// A selection handler that runs out of storage while armed.
class RunningOutOnSelection : public Uncounted<ItemListener> {
public:
    void itemStateChanged(ItemEvent*) override {
        ++calls;
        if (armed) runOut(*armed);
    }
    std::optional<Exhaustion> armed;
    int calls = 0;
};

// Rows named by their objects.
class PlainRows : public Uncounted<ITreeItemProvider> {
public:
    String getItemText(TreeNode*, Object* object) override { return object->toString(); }
    int getItemImageIndex(TreeNode*, Object*, int) override { return -1; }
    Image* getItemImage(TreeNode*, Object*, int) override { return nullptr; }
};

}  // namespace

// A heap that runs out in a posted action or in the handler of a click ends
// that piece of work only: the application is told once for each, and the
// next action and the next click are handled as ever.
TEST(WinAppTest, AHeapThatRunsOutInAnEventOrAPostEndsThatPieceAndTheLoopGoesOn) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    SmartObject<Object> made = globalRuntime()->createObject(String("JTreeControl"));
    auto* control = static_cast<JTreeControl*>(made.get());
    ASSERT_NE(control, nullptr);
    SmartObject<Object> model = globalRuntime()->createObject(String("Tree"));
    auto* tree = static_cast<Tree*>(model.get());
    std::vector<SmartObject<Integer>> items;  // the model holds no references
    for (int i = 0; i < 4; ++i) {
        items.push_back(makeObject<Integer>(i));
        tree->addItem(items.back().get(), nullptr);
    }
    PlainRows rows;
    control->setItemProvider(&rows);
    control->setTree(tree);
    RunningOutOnSelection selection;
    control->addItemListener(&selection);
    SmartObject<Object> frame = showInNewFrame(control, 300, 200);
    const int rowHeight = control->getRowHeight();

    int reports = 0;
    int row = 0;
    for (Exhaustion kind : {Exhaustion::LibraryError, Exhaustion::StandardError}) {
        SCOPED_TRACE(kind == Exhaustion::LibraryError ? "OutOfMemoryError" : "std::bad_alloc");
        CallListener failing([kind](ActionEvent*) { runOut(kind); });
        int after = 0;
        CallListener next([&after](ActionEvent*) { ++after; });
        post(&failing);
        post(&next);
        drainEvents();
        EXPECT_EQ(app->outOfMemoryReports, ++reports) << "the posted action";
        EXPECT_EQ(after, 1) << "the action after it ran";

        selection.armed = kind;
        int calls = selection.calls;
        ASSERT_TRUE(clickAt(control, 40, row * rowHeight + rowHeight / 2, 1, false));
        drainEvents();
        EXPECT_GT(selection.calls, calls) << "the click reached the handler";
        EXPECT_EQ(app->outOfMemoryReports, ++reports) << "the click";
        selection.armed.reset();
        ++row;
        ASSERT_TRUE(clickAt(control, 40, row * rowHeight + rowHeight / 2, 1, false));
        drainEvents();
        EXPECT_EQ(control->getSelectedRow(), row) << "the next click selects as ever";
        EXPECT_EQ(app->outOfMemoryReports, reports);
        ++row;
    }
    control->removeItemListener(&selection);
    queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
    drainEvents();
}

// An idle pass, which the window system starts outside any event, that
// runs out of storage leaves the loop running: a post made after it still
// ends the loop.
TEST(WinAppTest, AHeapThatRunsOutInAnIdlePassLeavesTheLoopRunning) {
    for (Exhaustion kind : {Exhaustion::LibraryError, Exhaustion::StandardError}) {
        SmartObject<TestApp> app = makeObject<TestApp>();
        std::atomic<bool> failed{false};
        app->idleFailure = [&failed, kind] {
            failed = true;
            runOut(kind);
        };
        CallListener quit([](ActionEvent*) { JAppContext::quit(); });
        // Posted from another thread once the pass failed, so the loop is
        // woken from its wait; the wait's guard ends a loop that never
        // idles.
        std::thread poster([&failed, &quit] {
            waitUntil([&failed] { return failed.load(); });
            post(&quit);
        });
        EXPECT_EQ(app->run(), 0);
        poster.join();
        EXPECT_TRUE(failed.load());
        EXPECT_EQ(app->outOfMemoryReports, 1);
        EXPECT_TRUE(app->isQuitting());
    }
}

}  // namespace WinAppTestLocal
