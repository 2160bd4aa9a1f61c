/*
 * Checks that work posted to the event queue waits until a thread calls runPending, which runs it
 * there and returns how many actions it ran. Listeners record what reaches them, so each test
 * posts, runs or discards, then compares the record. The queue is reached through static calls and
 * shared by the tests, so each one leaves it empty; the first counts on that when it expects
 * exactly 200 pending.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CallListener.h"
#include "CountingDouble.h"
#include "TraceCapture.h"
#include "core/Uncounted.h"
#include "larkwin/EventQueue.h"
#include "lang/Throwable.h"

namespace EventQueueTestLocal {

namespace {

// Records the command texts it receives, and on which thread.
class Recording : public Uncounted<ActionListener> {
public:
    // Throws before recording, so a failing command leaves no entry in either vector. The vectors
    // have no lock: posting threads never touch them, only the thread that runs the queue.
    void actionPerformed(ActionEvent* event) override {
        std::string command = event->getActionCommand().c_str();
        if (command == "throw") throw new IllegalStateException(String("posted failure"));
        // An int is no Throwable, so this reaches the handling for unknown exceptions.
        if (command == "throw-other") throw 42;
        commands.push_back(command);
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> commands;
    std::vector<std::thread::id> threads;
};

void post(ActionListener* listener, const char* command) { postTo(listener, command); }

}  // namespace

TEST(EventQueueTest, PostsRunInOrderOnTheThreadThatRunsThem) {
    Recording listener;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&listener, t] {
            // The command text is a temporary that dies at the end of this statement, long before
            // the action runs.
            for (int i = 0; i < 50; ++i) post(&listener, (std::to_string(t) + ":" + std::to_string(i)).c_str());
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_TRUE(listener.commands.empty());  // nothing runs until the UI thread asks
    EXPECT_EQ(EventQueue::getPendingCount(), 200);
    EXPECT_EQ(EventQueue::runPending(), 200);
    ASSERT_EQ(listener.commands.size(), 200u);
    // Each thread's posts keep their order.
    int next[4] = {};
    // Threads may interleave freely; only the order within one thread is checked. "3:17" gives t =
    // 3, and "17" must equal next[3], which then moves to 18. One digit is enough for t because
    // there are four threads.
    for (const std::string& command : listener.commands) {
        int t = command[0] - '0';
        EXPECT_EQ(command.substr(2), std::to_string(next[t]++));
    }
    for (std::thread::id id : listener.threads) EXPECT_EQ(id, std::this_thread::get_id());
}

TEST(EventQueueTest, PostsMadeWhileRunningWaitForTheNextRound) {
    struct Reposting : Recording {
        void actionPerformed(ActionEvent* event) override {
            Recording::actionPerformed(event);
            // Only the first run posts again; without the size check every round would queue
            // another.
            if (commands.size() == 1) post(this, "later");
        }
    } listener;
    post(&listener, "first");
    EXPECT_EQ(EventQueue::runPending(), 1);
    EXPECT_EQ(EventQueue::runPending(), 1);
    EXPECT_EQ((std::vector<std::string>{"first", "later"}), listener.commands);
}

TEST(EventQueueTest, DiscardDropsUnrun) {
    Recording listener;
    post(&listener, "a");
    post(&listener, "b");
    EventQueue::discardPending();
    EXPECT_EQ(EventQueue::runPending(), 0);
    EXPECT_TRUE(listener.commands.empty());
}

TEST(EventQueueTest, AFailingPostDoesNotStopTheOthers) {
    Recording listener;
    post(&listener, "throw");
    post(&listener, "throw-other");
    post(&listener, "after");
    TraceCapture trace;
    // Actions that throw still count as run, hence 3 with one command recorded.
    EXPECT_EQ(EventQueue::runPending(), 3);
    EXPECT_EQ(listener.commands, std::vector<std::string>{"after"});
    EXPECT_EQ(trace.lines(), "IllegalStateException::posted failure\nError : posted action failed\n");
}

TEST(EventQueueTest, ActionHoldsItsListenerAndEvent) {
    struct Counted : CountingDouble<ActionListener> {
        void actionPerformed(ActionEvent*) override {}
    } listener;
    ActionEvent* event = new ActionEvent(nullptr, 1001, String("x"));
    RunnableAction* action = new RunnableAction(&listener, event);
    EXPECT_EQ(listener.refs(), 2);
    EXPECT_EQ(event->getRefCount(), 2);
    EventQueue::invokeLater(action);
    // Gives up the test's reference before the run, so the queue's own reference must keep the
    // action alive. Once it has run, both counts fall back to 1.
    action->Release();
    EventQueue::runPending();
    EXPECT_EQ(listener.refs(), 1);
    EXPECT_EQ(event->getRefCount(), 1);
    event->Release();
}

}  // namespace EventQueueTestLocal
