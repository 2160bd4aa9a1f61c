// Threads in the manner of Java: a Thread runs a target Runnable or its own
// overridden run on a platform thread made by a process-wide factory.
#pragma once

#include "core/Class.h"
#include "core/SharedCount.h"
#include "lang/SyncObject.h"

class LARKOBJ_API Runnable : public IUnknown {
public:
    virtual void run() = 0;

protected:
    ~Runnable() = default;
};

// The platform thread behind a Thread. Joins take milliseconds (-1: no
// limit) and nanoseconds.
class LARKOBJ_API IThreadPeer : public IUnknown {
public:
    virtual void start(Runnable* runnable) = 0;
    virtual void join(int32_t ms, int32_t ns) = 0;
    virtual void setPriority(int priority) = 0;
    virtual bool isAlive() = 0;

protected:
    ~IThreadPeer() = default;
};

class Thread;

class LARKOBJ_API IThreadPeerFactory {
public:
    virtual IThreadPeer* createThreadPeer(Thread* thread) = 0;
    virtual Thread* currentThread() = 0;
    virtual uint32_t currentThreadId() = 0;
    virtual void yield() = 0;
    virtual void sleep(int32_t ms, int32_t ns) = 0;

protected:
    ~IThreadPeerFactory() = default;
};

LARKOBJ_API IThreadPeerFactory* globalThreadPeerFactory();

// Priorities run from 1 (lowest) to 10 (highest); 5 is normal.
// Counted atomically: the running thread drops its reference on its own.
class LARKOBJ_API Thread : public SharedCount<WithInterfaces<CodeObject, Runnable>> {
    LARK_DECLARE_CLASS(Thread)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Every thread started here has this stack, whatever the process's
    // stack limit says (an unlimited one would give glibc's 2 MB): readers
    // of outside text bound their nesting to fit it.
    static constexpr size_t kStackBytes = size_t(8) << 20;

    explicit Thread(Runnable* target = nullptr);
    ~Thread() override;
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts once; a second start throws IllegalThreadStateException.
    void start();
    // Runs the target when there is one; subclasses override it with their work.
    void run() override;
    void join(int32_t ms = -1, int32_t ns = 0);
    bool isAlive();
    int getPriority() const { return m_nPriority; }
    void setPriority(int priority);

    // The Thread running the caller, or null on a thread not started here.
    static Thread* currentThread();
    static uint32_t currentThreadId();
    static void yield();
    // Throws a Throwable "Interrupted" when a signal ends the sleep early.
    static void sleep(int32_t ms, int32_t ns = 0);

private:
    void stop();

    SyncObject m_monitor;
    IThreadPeer* m_pPeer;
    int32_t m_nPriority;
    int32_t m_nState;  // 0 new, 1 started, 2 joined or stopped
    Runnable* m_pTarget;
};
