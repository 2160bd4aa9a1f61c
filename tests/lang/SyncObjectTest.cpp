#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Throws.h"
#include "lang/SyncObject.h"

namespace SyncObjectTestLocal {

namespace {

template <class F>
bool throwsIllegalMonitorState(F f) {
    return throwsA<IllegalMonitorStateException>(f);
}

// A list of ids, filled under its own monitor; waitFor blocks until it holds n.
class Progress {
public:
    void add(int id) {
        SyncLock lock(&m_monitor);
        m_ids.push_back(id);
        m_monitor.notifyAll();
    }
    std::vector<int> waitFor(size_t n) {
        SyncLock lock(&m_monitor);
        while (m_ids.size() < n) m_monitor.wait(-1, 0);
        return m_ids;
    }

private:
    SyncObject m_monitor;
    std::vector<int> m_ids;
};

}  // namespace

TEST(SyncObjectTest, OnlyTheOwnerMayWaitOrNotify) {
    SyncObject monitor;
    EXPECT_TRUE(throwsIllegalMonitorState([&] { monitor.notify(); }));
    EXPECT_TRUE(throwsIllegalMonitorState([&] { monitor.notifyAll(); }));
    EXPECT_TRUE(throwsIllegalMonitorState([&] { monitor.wait(0, 0); }));
    SyncLock lock(&monitor);
    EXPECT_FALSE(throwsIllegalMonitorState([&] { monitor.notify(); }));
    // Another thread is not the owner while this one holds the monitor.
    bool threw = false;
    std::thread other([&] { threw = throwsIllegalMonitorState([&] { monitor.notify(); }); });
    other.join();
    EXPECT_TRUE(threw);
}

TEST(SyncObjectTest, ZeroWaitTimesOutAtOnceStillOwning) {
    SyncObject monitor;
    SyncLock lock(&monitor);
    monitor.wait(0, 0);
    monitor.wait(0, 999999);  // under a millisecond is no time
    EXPECT_FALSE(throwsIllegalMonitorState([&] { monitor.notify(); }));
}

// Three threads wait in turn; notify wakes the one that began waiting last,
// notifyAll the rest.
TEST(SyncObjectTest, NotifyWakesTheMostRecentWaiterFirst) {
    SyncObject monitor;
    Progress waiting, woken;
    std::vector<std::thread> threads;
    for (int id = 1; id <= 3; ++id) {
        threads.emplace_back([&, id] {
            SyncLock lock(&monitor);
            waiting.add(id);
            monitor.wait(-1, 0);  // releases the monitor only by waiting
            woken.add(id);
        });
        waiting.waitFor(id);
        // Taking the monitor proves the thread is in its wait.
        SyncLock lock(&monitor);
    }
    {
        SyncLock lock(&monitor);
        monitor.notify();
    }
    EXPECT_EQ(woken.waitFor(1), std::vector<int>({3}));
    {
        SyncLock lock(&monitor);
        monitor.notify();
    }
    EXPECT_EQ(woken.waitFor(2), std::vector<int>({3, 2}));
    {
        SyncLock lock(&monitor);
        monitor.notifyAll();
    }
    std::vector<int> all = woken.waitFor(3);
    EXPECT_EQ(all[2], 1);
    for (std::thread& t : threads) t.join();
}

// A waiter that timed out has left the list: the next notify reaches the
// thread that is still waiting.
TEST(SyncObjectTest, TimedOutWaitersLeaveTheList) {
    SyncObject monitor;
    Progress waiting, woken;
    std::thread waiter([&] {
        SyncLock lock(&monitor);
        waiting.add(1);
        monitor.wait(-1, 0);
        woken.add(1);
    });
    waiting.waitFor(1);
    {
        SyncLock lock(&monitor);
        monitor.wait(1, 0);  // nobody notifies this one: it times out
        monitor.notify();
    }
    EXPECT_EQ(woken.waitFor(1), std::vector<int>({1}));
    waiter.join();
}

// Waiting inside a nested enter releases every entry and restores them.
TEST(SyncObjectTest, NestedEntriesAreReleasedByWaitAndRestored) {
    SyncObject monitor;
    Progress started;
    monitor.lock();
    monitor.lock();
    EXPECT_TRUE(monitor.tryLock());
    monitor.unlock();
    std::thread notifier([&] {
        started.add(1);
        SyncLock lock(&monitor);
        monitor.notify();
    });
    started.waitFor(1);
    monitor.wait(-1, 0);  // only returns once the notifier could enter
    monitor.unlock();
    EXPECT_FALSE(throwsIllegalMonitorState([&] { monitor.notify(); }));  // still entered once
    monitor.unlock();
    EXPECT_TRUE(throwsIllegalMonitorState([&] { monitor.notify(); }));
    notifier.join();
    bool entered = false;
    std::thread other([&] {
        entered = monitor.tryLock();
        if (entered) monitor.unlock();
    });
    other.join();
    EXPECT_TRUE(entered);
}

}  // namespace SyncObjectTestLocal
