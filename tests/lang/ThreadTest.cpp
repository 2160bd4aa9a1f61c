#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "Throws.h"
#include "lang/Thread.h"

namespace ThreadTestLocal {

namespace {

// A target that records what it saw while running.
class Recorder : public SharedCount<WithInterfaces<CodeObject, Runnable>> {
public:
    void run() override {
        ++m_nRuns;
        m_pCurrent = Thread::currentThread();
        m_nId = Thread::currentThreadId();
        m_nNice = getpriority(PRIO_PROCESS, 0);
    }
    int refCount() const { return __atomic_load_n(&m_nRefCount, __ATOMIC_ACQUIRE); }

    std::atomic<int> m_nRuns{0};
    Thread* m_pCurrent = nullptr;
    uint32_t m_nId = 0;
    int m_nNice = 0;
};

// A thread that overrides run and waits for a go-ahead before it ends.
class GatedThread : public Thread {
public:
    void run() override {
        SyncLock lock(&m_gate);
        m_bRunning = true;
        m_gate.notifyAll();
        while (!m_bOpen) m_gate.wait(-1, 0);
        m_nNice = getpriority(PRIO_PROCESS, 0);
    }
    void waitUntilRunning() {
        SyncLock lock(&m_gate);
        while (!m_bRunning) m_gate.wait(-1, 0);
    }
    void open() {
        SyncLock lock(&m_gate);
        m_bOpen = true;
        m_gate.notifyAll();
    }

    SyncObject m_gate;
    bool m_bRunning = false;
    bool m_bOpen = false;
    int m_nNice = 0;
};

int ownNice() { return getpriority(PRIO_PROCESS, 0); }

}  // namespace

TEST(ThreadTest, RunsItsTargetOnAThreadOfItsOwn) {
    SmartObject<Recorder> target = makeObject<Recorder>();
    SmartObject<Thread> thread = makeObject<Thread>(target);
    EXPECT_EQ(target->refCount(), 2);  // the thread keeps its target
    EXPECT_EQ(Thread::currentThread(), nullptr);
    thread->start();
    thread->join(-1, 0);
    EXPECT_EQ(target->m_nRuns, 1);
    EXPECT_EQ(target->m_pCurrent, thread.get());
    EXPECT_NE(target->m_nId, Thread::currentThreadId());
    EXPECT_NE(target->m_nId, 0u);
    EXPECT_FALSE(thread->isAlive());
    thread->join(-1, 0);  // returns at once
    thread = nullptr;
    EXPECT_EQ(target->refCount(), 1);
}

TEST(ThreadTest, StartsOnceOnly) {
    SmartObject<Thread> thread = makeObject<Thread>();
    thread->start();  // no target, no override: runs nothing
    EXPECT_TRUE(throwsA<IllegalThreadStateException>([&] { thread->start(); }));
    thread->join(-1, 0);
    EXPECT_TRUE(throwsA<IllegalThreadStateException>([&] { thread->start(); }));
}

TEST(ThreadTest, AnOverriddenRunIsTheThreadsWork) {
    SmartObject<GatedThread> thread = makeObject<GatedThread>();
    thread->start();
    thread->waitUntilRunning();
    EXPECT_TRUE(thread->isAlive());
    thread->join(0, 0);  // times out and leaves the thread running
    EXPECT_TRUE(thread->isAlive());
    thread->open();
    thread->join(-1, 0);
    EXPECT_FALSE(thread->isAlive());
}

// Readers bound their nesting to this stack, so every thread has it,
// whatever stack limit the process was started with.
TEST(ThreadTest, EveryThreadHasTheStackReadersAreBoundedFor) {
    class StackReader : public Thread {
    public:
        void run() override {
            pthread_attr_t attributes;
            if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
            pthread_attr_getstacksize(&attributes, &m_nStackBytes);
            pthread_attr_destroy(&attributes);
        }
        size_t m_nStackBytes = 0;
    };
    SmartObject<StackReader> thread = makeObject<StackReader>();
    thread->start();
    thread->join(-1, 0);
    EXPECT_EQ(thread->m_nStackBytes, Thread::kStackBytes);
}

TEST(ThreadTest, TheRunnablePartAnswersForTheThread) {
    SmartObject<Thread> thread = makeObject<Thread>();
    void* part = nullptr;
    ASSERT_EQ(thread->QueryInterface(IID_Runnable, &part), S_OK);
    EXPECT_EQ(part, static_cast<Runnable*>(thread.get()));
    static_cast<Runnable*>(part)->Release();
    EXPECT_EQ(Thread::s_class.getBaseClassName().c_str(), std::string("ObjectRefCount"));
    EXPECT_EQ(globalRuntime()->findClass(String("Thread")), nullptr);  // not registered by name
}

// Priorities become nice values; lowering always works, raising may be
// refused and is then ignored.
TEST(ThreadTest, PrioritiesMapToNiceValues) {
    int base = ownNice();
    SmartObject<Recorder> target = makeObject<Recorder>();
    SmartObject<Thread> low = makeObject<Thread>(target);
    low->setPriority(1);
    EXPECT_EQ(low->getPriority(), 1);
    low->start();
    low->join(-1, 0);
    EXPECT_EQ(target->m_nNice, std::min(base + 10, 19));

    SmartObject<GatedThread> later = makeObject<GatedThread>();
    later->start();
    later->waitUntilRunning();
    later->setPriority(1);
    later->open();
    later->join(-1, 0);
    EXPECT_EQ(later->m_nNice, std::min(base + 10, 19));

    SmartObject<Recorder> highTarget = makeObject<Recorder>();
    SmartObject<Thread> high = makeObject<Thread>(highTarget);
    high->setPriority(10);
    high->start();
    high->join(-1, 0);
    EXPECT_TRUE(highTarget->m_nNice == base - 10 || highTarget->m_nNice == base) << highTarget->m_nNice;
}

// Whatever run throws ends the thread quietly.
TEST(ThreadTest, ExceptionsEndTheThreadQuietly) {
    class Thrower : public Thread {
    public:
        explicit Thrower(bool throwable) : m_bThrowable(throwable) {}
        void run() override {
            if (m_bThrowable) throw new Exception(String("from run"));
            throw 42;
        }
        bool m_bThrowable;
    };
    for (bool throwable : {true, false}) {
        SmartObject<Thread> thread = makeObject<Thrower>(throwable);
        thread->start();
        thread->join(-1, 0);
        EXPECT_FALSE(thread->isAlive());
    }
}

// The running thread holds its Thread: the owner may let go at once.
TEST(ThreadTest, TheRunningThreadKeepsItsThreadAlive) {
    static SyncObject s_monitor;
    static bool s_destroyed = false;
    static uint32_t s_tid = 0;
    class Leaving : public GatedThread {
    public:
        void run() override {
            s_tid = Thread::currentThreadId();
            GatedThread::run();
        }
        ~Leaving() override {
            SyncLock lock(&s_monitor);
            s_destroyed = true;
            s_monitor.notifyAll();
        }
    };
    Thread* thread = new Leaving;
    thread->start();
    static_cast<GatedThread*>(thread)->waitUntilRunning();
    EXPECT_EQ(thread->Release(), 1u);  // the running thread's reference remains
    static_cast<GatedThread*>(thread)->open();
    // Nothing left to join: the thread ends and frees itself.
    {
        SyncLock lock(&s_monitor);
        while (!s_destroyed) s_monitor.wait(-1, 0);
    }
    // The platform thread is detached; let it finish before the process may end.
    while (syscall(SYS_tgkill, getpid(), s_tid, 0) == 0) Thread::sleep(1, 0);
}

TEST(ThreadTest, SleepAndYieldReturn) {
    Thread::sleep(0, 1500000);
    Thread::sleep(-5, 0);
    Thread::yield();
}

// A signal handled on a sleeping thread ends its sleep with "Interrupted".
TEST(ThreadTest, SleepEndedBySignalThrowsInterrupted) {
    struct sigaction action = {}, previous = {};
    action.sa_handler = [](int) {};
    sigaction(SIGUSR1, &action, &previous);
    class Sleeper : public Thread {
    public:
        void run() override {
            m_handle = pthread_self();
            __atomic_store_n(&m_bReady, true, __ATOMIC_RELEASE);
            try {
                Thread::sleep(60000, 0);
            } catch (Throwable* e) {
                m_message = e->getMessage().c_str();
                Throwable::Delete(e);
            }
            __atomic_store_n(&m_bDone, true, __ATOMIC_RELEASE);
        }
        pthread_t m_handle{};
        bool m_bReady = false;
        bool m_bDone = false;
        std::string m_message;
    };
    SmartObject<Sleeper> sleeper = makeObject<Sleeper>();
    sleeper->start();
    while (!__atomic_load_n(&sleeper->m_bReady, __ATOMIC_ACQUIRE)) Thread::yield();
    // Repeated until it lands inside the sleep.
    while (!__atomic_load_n(&sleeper->m_bDone, __ATOMIC_ACQUIRE)) {
        pthread_kill(sleeper->m_handle, SIGUSR1);
        Thread::sleep(1, 0);
    }
    sleeper->join(-1, 0);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(sleeper->m_message, "Interrupted");
}

}  // namespace ThreadTestLocal
