// Monitors: a re-entrant lock with wait and notify, over a platform monitor
// made by a process-wide factory. Heaps, pools and threads lock through them.
#pragma once

#include "core/Object.h"

// The platform monitor behind a SyncObject. Waits take milliseconds (-1: no
// limit) and nanoseconds.
class LARKOBJ_API ISyncObjectPeer {
public:
    virtual void enter() = 0;
    virtual void leave() = 0;
    virtual void notify() = 0;
    virtual void notifyAll() = 0;
    virtual void wait(int32_t ms, int32_t ns) = 0;
    virtual bool tryEnter() = 0;

protected:
    ~ISyncObjectPeer() = default;
};

class LARKOBJ_API ISyncObjectFactory {
public:
    virtual ISyncObjectPeer* createSyncObject() = 0;
    virtual void destroySyncObject(ISyncObjectPeer* peer) = 0;

protected:
    ~ISyncObjectFactory() = default;
};

LARKOBJ_API ISyncObjectFactory* globalSyncObjectFactory();

class LARKOBJ_API SyncObject : public ObjectSyncRefCount {
public:
    SyncObject();
    ~SyncObject() override;
    SyncObject(const SyncObject&) = delete;
    SyncObject& operator=(const SyncObject&) = delete;

    // Storage from the object heap, also during the heap's own start-up.
    static void* operator new(size_t size);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void*, void*) {}

    // Entering is re-entrant; each lock needs its unlock.
    void lock() { m_pPeer->enter(); }
    void unlock() { m_pPeer->leave(); }
    bool tryLock();

    // The caller must own the monitor, or IllegalMonitorStateException is
    // thrown. notify wakes the most recent waiter first.
    void notify();
    void notifyAll();
    void wait(int32_t ms = -1, int32_t ns = 0);

protected:
    void enter();
    void leave();

private:
    ISyncObjectPeer* m_pPeer;
};

// Holds a monitor for the length of a scope; a null monitor locks nothing.
class SyncLock {
public:
    explicit SyncLock(SyncObject* monitor) : m_pMonitor(monitor) { if (m_pMonitor) m_pMonitor->lock(); }
    ~SyncLock() { if (m_pMonitor) m_pMonitor->unlock(); }
    SyncLock(const SyncLock&) = delete;
    SyncLock& operator=(const SyncLock&) = delete;

private:
    SyncObject* m_pMonitor;
};
