// A monitor: a re-entrant lock that heaps, pools and collections lock
// around their work.
#pragma once

#include <pthread.h>

#include "core/Object.h"

class LARKOBJ_API SyncObject : public ObjectSyncRefCount {
public:
    SyncObject();
    ~SyncObject() override;

    void lock();
    void unlock();
    bool tryLock();

private:
    pthread_mutex_t m_mutex;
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
