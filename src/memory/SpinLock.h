// A lock for short sections: one exchange to take, one store to give back.
// Not re-entrant; a holder that waits longer than a few spins yields its
// processor, so nothing that may block belongs under it.
#pragma once

#include <sched.h>

class SpinLock {
public:
    void lock() {
        for (int spins = 0; __atomic_exchange_n(&m_bLocked, true, __ATOMIC_ACQUIRE); ++spins) {
            while (__atomic_load_n(&m_bLocked, __ATOMIC_RELAXED)) {
                if (++spins > 64) {
                    sched_yield();
                    spins = 0;
                }
            }
        }
    }
    void unlock() { __atomic_store_n(&m_bLocked, false, __ATOMIC_RELEASE); }

private:
    bool m_bLocked = false;
};

// Holds a spin lock for a scope; a null lock locks nothing.
class SpinGuard {
public:
    explicit SpinGuard(SpinLock* lock) : m_pLock(lock) {
        if (m_pLock) m_pLock->lock();
    }
    ~SpinGuard() {
        if (m_pLock) m_pLock->unlock();
    }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

private:
    SpinLock* m_pLock;
};
