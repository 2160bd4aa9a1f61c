#include "lang/SyncObject.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "lang/Throwable.h"
#include "memory/Memory.h"

namespace {

// The calling thread's id, fetched once per thread.
uint32_t callerId() {
    static thread_local __attribute__((tls_model("initial-exec"))) uint32_t s_id = 0;
    if (!s_id) s_id = static_cast<uint32_t>(gettid());
    return s_id;
}

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits while *word holds value, until the monotonic deadline when one is
// given. Answers 0, or the errno of a failed wait.
int futexWait(std::atomic<uint32_t>* word, uint32_t value, const timespec* deadline) {
    long result = syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET | FUTEX_PRIVATE_FLAG, value,
                          deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
    return result == 0 ? 0 : errno;
}

void futexWake(std::atomic<uint32_t>* word, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE | FUTEX_PRIVATE_FLAG, count, nullptr, nullptr, 0);
}

// ms + ns / 1000000 milliseconds from now; a negative time is no time.
timespec deadlineAfter(int32_t ms, int32_t ns) {
    int64_t total = static_cast<int64_t>(ms) + ns / 1000000;
    if (total < 0) total = 0;
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += total / 1000;
    deadline.tv_nsec += (total % 1000) * 1000000;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    return deadline;
}

// A waiting thread's record, on its own stack: linked into the monitor's
// list while it waits, signalled by notify.
struct Waiter {
    Waiter* next;
    std::atomic<uint32_t> signalled;
};

// A futex lock (0 free, 1 held, 2 held with sleepers) with the owner and its
// entry count beside it, so that wait can release every entry and restore
// them afterwards. Every heap and pool takes one around each operation, so
// the uncontended path is kept to one atomic operation each way.
class PosixSyncObjectPeer final : public ISyncObjectPeer {
public:
    PosixSyncObjectPeer() : m_lock(0), m_owner(0), m_nCount(0), m_pWaiters(nullptr) {}

    static void* operator new(size_t size) { return globalAllocObject(size); }
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p) { globalFreeObject(p, sizeof(PosixSyncObjectPeer)); }
    static void operator delete(void*, void*) {}

    void enter() override {
        uint32_t self = callerId();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_nCount;
            return;
        }
        acquire();
        own(self, 1);
    }

    bool tryEnter() override {
        uint32_t self = callerId();
        if (m_owner.load(std::memory_order_relaxed) == self) {
            ++m_nCount;
            return true;
        }
        uint32_t expected = 0;
        if (!m_lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return false;
        own(self, 1);
        return true;
    }

    // Leaving a monitor the caller does not own is ignored.
    void leave() override {
        if (m_owner.load(std::memory_order_relaxed) != callerId() || --m_nCount > 0) return;
        own(0, 0);
        release();
    }

    void notify() override {
        checkOwner();
        if (Waiter* waiter = m_pWaiters) {
            m_pWaiters = waiter->next;
            signal(waiter);
        }
    }

    void notifyAll() override {
        checkOwner();
        while (Waiter* waiter = m_pWaiters) {
            m_pWaiters = waiter->next;
            signal(waiter);
        }
    }

    void wait(int32_t ms, int32_t ns) override {
        checkOwner();
        Waiter waiter;
        waiter.signalled.store(0, std::memory_order_relaxed);
        waiter.next = m_pWaiters;
        m_pWaiters = &waiter;  // the most recent waiter is woken first

        uint32_t self = callerId();
        int32_t count = m_nCount;
        own(0, 0);
        release();
        timespec deadline;
        if (ms != -1) deadline = deadlineAfter(ms, ns);
        int error = 0;
        while (!waiter.signalled.load(std::memory_order_acquire)) {
            error = futexWait(&waiter.signalled, 0, ms == -1 ? nullptr : &deadline);
            if (error == EAGAIN || error == EINTR) error = 0;
            if (error) break;
        }
        acquire();
        own(self, count);
        // A timed-out or failed waiter must not stay linked to a dead stack
        // frame. The notifier signals under the lock, so once we hold it the
        // record is no longer touched.
        bool signalled = waiter.signalled.load(std::memory_order_relaxed);
        if (!signalled) unlink(&waiter);
        if (!signalled && error != ETIMEDOUT)
            throw new IllegalMonitorStateException(IllegalMonitorStateException::ms_message);
    }

private:
    void acquire() {
        uint32_t expected = 0;
        if (m_lock.compare_exchange_strong(expected, 1, std::memory_order_acquire)) return;
        // Contended: spin a little, the holders' work is short, then sleep.
        for (int spin = 0; spin < 100; ++spin) {
            cpuRelax();
            expected = 0;
            if (m_lock.load(std::memory_order_relaxed) == 0 &&
                m_lock.compare_exchange_weak(expected, 1, std::memory_order_acquire))
                return;
        }
        while (m_lock.exchange(2, std::memory_order_acquire) != 0) futexWait(&m_lock, 2, nullptr);
    }

    void release() {
        if (m_lock.exchange(0, std::memory_order_release) == 2) futexWake(&m_lock, 1);
    }

    void own(uint32_t owner, int32_t count) {
        m_owner.store(owner, std::memory_order_relaxed);
        m_nCount = count;
    }

    void checkOwner() const {
        if (m_owner.load(std::memory_order_relaxed) != callerId())
            throw new IllegalMonitorStateException(IllegalMonitorStateException::ms_message);
    }

    static void signal(Waiter* waiter) {
        waiter->signalled.store(1, std::memory_order_release);
        futexWake(&waiter->signalled, 1);
    }

    void unlink(Waiter* waiter) {
        for (Waiter** link = &m_pWaiters; *link; link = &(*link)->next) {
            if (*link == waiter) {
                *link = waiter->next;
                return;
            }
        }
    }

    std::atomic<uint32_t> m_lock;
    std::atomic<uint32_t> m_owner;
    int32_t m_nCount;
    Waiter* m_pWaiters;
};

class PosixSyncObjectFactory final : public ISyncObjectFactory {
public:
    ISyncObjectPeer* createSyncObject() override {
        void* storage = PosixSyncObjectPeer::operator new(sizeof(PosixSyncObjectPeer));
        return storage ? new (storage) PosixSyncObjectPeer : nullptr;
    }

    void destroySyncObject(ISyncObjectPeer* peer) override {
        if (peer) delete static_cast<PosixSyncObjectPeer*>(peer);
    }
};

}  // namespace

ISyncObjectFactory* globalSyncObjectFactory() {
    static PosixSyncObjectFactory s_factory;
    return &s_factory;
}

// ---------------------------------------------------------------------------
// SyncObject

SyncObject::SyncObject() : m_pPeer(globalSyncObjectFactory()->createSyncObject()) {
    if (!m_pPeer) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
}

SyncObject::~SyncObject() { globalSyncObjectFactory()->destroySyncObject(m_pPeer); }

void* SyncObject::operator new(size_t size) { return globalAllocObject(size); }
void SyncObject::operator delete(void* p) { globalFreeObject(p, sizeof(SyncObject)); }

void SyncObject::enter() { m_pPeer->enter(); }
void SyncObject::leave() { m_pPeer->leave(); }
bool SyncObject::tryLock() { return m_pPeer->tryEnter(); }
void SyncObject::notify() { m_pPeer->notify(); }
void SyncObject::notifyAll() { m_pPeer->notifyAll(); }
void SyncObject::wait(int32_t ms, int32_t ns) { m_pPeer->wait(ms, ns); }
