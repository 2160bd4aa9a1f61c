#include <gtest/gtest.h>

#include <thread>

#include "CallListener.h"
#include "TestApp.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Toolkit.h"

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

TEST(WinAppTest, PostsFromOtherThreadsRunOnTheUiThread) {
    SmartObject<TestApp> app = makeObject<TestApp>();
    std::thread::id ranOn;
    CallListener record([&ranOn](ActionEvent*) { ranOn = std::this_thread::get_id(); });
    std::thread worker([&record] { post(&record); });
    worker.join();
    ASSERT_TRUE(waitFor([&ranOn] { return ranOn != std::thread::id(); }, 5000));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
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
    ASSERT_TRUE(waitFor([] { return Recorder::get().maxWaitCursorDepth == 2 && Recorder::get().waitCursorDepth == 0; }, 5000));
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
