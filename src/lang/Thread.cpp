/*
 * Runs Thread objects on POSIX threads and keeps both sides alive while they are in use.
 * Thread::start creates a peer on demand and hands it the target; the peer launches a pthread
 * whose entry function publishes the current Thread, runs the target, announces the end and drops
 * the reference taken at start. Two monitors are involved: the Thread's guards its state and peer
 * pointer, the peer's guards the handle, thread id and priority and carries the end notification.
 * Joins wait on the peer's monitor first and call pthread_join only once the end has been seen.
 */
#include "lang/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <cxxabi.h>

#include "core/Uncounted.h"
#include "lang/Throwable.h"
#include "memory/Memory.h"

namespace {

constexpr int kNormalPriority = 5;
// Nice steps per platform priority step (lowest -2, normal 0, highest 2).
constexpr int kNiceStep = 5;

// Only the two extremes differ from normal: 1 gives -2, 10 gives 2, and 2 to 9 all give 0.
int platformPriority(int priority) {
    if (priority == 1) return -2;
    if (priority == 10) return 2;
    return 0;
}

class PosixThreadPeer;

// What the new thread needs, handed over through the heap.
struct StartRecord {
    PosixThreadPeer* peer;
    // Borrowed, not counted here: the reference start takes on the Thread keeps it valid, as the
    // Thread either holds the target or is the Runnable itself.
    Runnable* runnable;
};

class PosixThreadPeerFactory final : public IThreadPeerFactory {
public:
    PosixThreadPeerFactory();
    ~PosixThreadPeerFactory();

    IThreadPeer* createThreadPeer(Thread* thread) override;
    Thread* currentThread() override { return static_cast<Thread*>(pthread_getspecific(m_key)); }
    // The kernel's thread id rather than a pthread_t, the same kind of number that setpriority
    // takes.
    uint32_t currentThreadId() override { return static_cast<uint32_t>(gettid()); }
    void yield() override { sched_yield(); }
    void sleep(int32_t ms, int32_t ns) override;

    void setCurrentThread(Thread* thread) { pthread_setspecific(m_key, thread); }
    // Nice values run against priorities, hence the subtraction. With a base of 0, priority 10
    // gives -10 and priority 1 gives 10.
    int niceFor(int priority) const { return m_nBaseNice - kNiceStep * platformPriority(priority); }

private:
    pthread_key_t m_key;
    int m_nBaseNice;
};

// Built on first use, so the key and base nice value exist before any caller needs them, whatever
// the order of static initialisation.
PosixThreadPeerFactory& peerFactory() {
    static PosixThreadPeerFactory s_factory;
    return s_factory;
}

// One platform thread. Its end is announced on the peer's monitor so that
// joins can time out, and the thread is reaped by the first join that sees
// it ended (or detached when the peer goes first).
class PosixThreadPeer final : public SelfCounted<IThreadPeer> {
public:
    explicit PosixThreadPeer(Thread* thread)
        : m_pThread(thread), m_nRunningId(0), m_bHasHandle(false), m_bRunning(false),
          m_nPriority(kNormalPriority) {}

    ~PosixThreadPeer() override {
        if (m_bHasHandle) pthread_detach(m_handle);
    }

    static void* operator new(size_t size) { return globalAllocObject(size); }
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p) { globalFreeObject(p, sizeof(PosixThreadPeer)); }
    static void operator delete(void*, void*) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return s_interfaceMap.QueryInterface(this, this, &iid, ppv); }

    void start(Runnable* runnable) override;
    void join(int32_t ms, int32_t ns) override;
    void setPriority(int priority) override;
    // Atomic, so it can be read without the monitor; the acquire load pairs with the release
    // stores in start and end.
    bool isAlive() override { return __atomic_load_n(&m_bRunning, __ATOMIC_ACQUIRE); }

    static const InterfaceMapEntry s_interfaceEntries[];
    static InterfaceMap s_interfaceMap;

private:
    static void* entry(void* argument);
    static bool createWithStack(pthread_t* handle, StartRecord* record);
    void begin();
    void end();
    void applyPriority();

    Thread* m_pThread;
    // Kernel id of the running thread, 0 before begin and after end; guarded by m_monitor.
    uint32_t m_nRunningId;
    pthread_t m_handle;
    // True while m_handle still has to be joined or detached. Whoever clears it under the monitor
    // takes over that duty, which may be carried out only once.
    bool m_bHasHandle;
    bool m_bRunning;  // from start until run has ended
    int m_nPriority;  // applied as soon as the thread runs
    SyncObject m_monitor;
};

const InterfaceMapEntry PosixThreadPeer::s_interfaceEntries[] = {{&IID_IThreadPeer, 0}, {nullptr, -1}};
InterfaceMap PosixThreadPeer::s_interfaceMap("PosixThreadPeer", nullptr, PosixThreadPeer::s_interfaceEntries);

bool PosixThreadPeer::createWithStack(pthread_t* handle, StartRecord* record) {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return false;
    // The size is set explicitly so that Thread::kStackBytes holds whatever the process default
    // is. The attributes are destroyed on success and failure alike; a created thread no longer
    // needs them.
    bool created = pthread_attr_setstacksize(&attributes, Thread::kStackBytes) == 0 &&
                   pthread_create(handle, &attributes, &PosixThreadPeer::entry, record) == 0;
    pthread_attr_destroy(&attributes);
    return created;
}

void PosixThreadPeer::start(Runnable* runnable) {
    StartRecord* record = static_cast<StartRecord*>(globalAlloc(sizeof(StartRecord)));
    if (!record) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    record->peer = this;
    record->runnable = runnable;
    // The running thread's reference is taken before it can run, so that it
    // can never drop a reference it does not yet hold.
    m_pThread->AddRef();
    // Set before the thread exists. Set afterwards, it could overwrite the false stored by a
    // thread that had already ended, and an unlimited join would then wait for ever.
    __atomic_store_n(&m_bRunning, true, __ATOMIC_RELEASE);
    pthread_t handle;
    if (!createWithStack(&handle, record)) {
        // Undoes the preparations in full, since no thread will run to free the record or drop the
        // reference.
        __atomic_store_n(&m_bRunning, false, __ATOMIC_RELEASE);
        globalFree(record);
        m_pThread->Release();
        throw new Throwable(String("Failed to create thread"));
    }
    SyncLock lock(&m_monitor);
    m_handle = handle;
    m_bHasHandle = true;
}

void* PosixThreadPeer::entry(void* argument) {
    // Copies the record and frees it at once, so that nothing run later has to clean it up.
    StartRecord record = *static_cast<StartRecord*>(argument);
    globalFree(argument);
    PosixThreadPeer* peer = record.peer;
    peer->begin();
    // Ends the thread the same way however run leaves.
    struct Ending {
        PosixThreadPeer* peer;
        ~Ending() {
            // The Thread pointer is fetched first and released last: that release may destroy the
            // Thread and with it the peer, so nothing may touch the peer afterwards.
            Thread* thread = peer->m_pThread;
            peer->end();
            thread->Release();
        }
    } ending{peer};
    intptr_t code = 0;
    try {
        record.runnable->run();
    } catch (Throwable* e) {
        // An exception must not leave a thread's entry function, as that would terminate the
        // process. The caught Throwable is a heap object and is deleted here.
        Throwable::Delete(e);
        code = -1;
    } catch (abi::__forced_unwind&) {
        // glibc carries out pthread_exit and cancellation by unwinding with this exception. It has
        // to be rethrown, because swallowing it in the handler below would abort the process.
        throw;
    } catch (...) {
        code = -1;
    }
    return reinterpret_cast<void*>(code);
}

void PosixThreadPeer::begin() {
    {
        // The id and the stored priority are handled under one lock, so a concurrent setPriority
        // either is picked up here or finds the id and applies itself.
        SyncLock lock(&m_monitor);
        m_nRunningId = static_cast<uint32_t>(gettid());
        applyPriority();
    }
    peerFactory().setCurrentThread(m_pThread);
}

void PosixThreadPeer::end() {
    peerFactory().setCurrentThread(nullptr);
    SyncLock lock(&m_monitor);
    m_nRunningId = 0;
    // Cleared under the monitor, together with the notification, so that a joiner cannot check the
    // flag, miss the wake-up and then sleep.
    __atomic_store_n(&m_bRunning, false, __ATOMIC_RELEASE);
    m_monitor.notifyAll();
}

// A refused change (raising priority without the right) is ignored.
void PosixThreadPeer::applyPriority() {
    // On Linux a nice value belongs to a single thread, so passing a thread id changes just that
    // one. With id 0 the call would hit the caller instead, hence the test. The caller must hold
    // m_monitor.
    if (m_nRunningId != 0) setpriority(PRIO_PROCESS, m_nRunningId, peerFactory().niceFor(m_nPriority));
}

void PosixThreadPeer::setPriority(int priority) {
    SyncLock lock(&m_monitor);
    m_nPriority = priority;
    applyPriority();
}

// Only the thread's end notifies the peer's monitor, so one timed wait
// either sees the end or times out.
void PosixThreadPeer::join(int32_t ms, int32_t ns) {
    bool reap = false;
    pthread_t handle;
    {
        SyncLock lock(&m_monitor);
        try {
            if (ms == -1) {
                while (isAlive()) m_monitor.wait(-1, 0);
            } else if (isAlive()) {
                m_monitor.wait(ms, ns);
            }
        } catch (IllegalMonitorStateException* e) {
            Throwable::Delete(e);
            throw new Throwable(String("Join failed"));
        }
        if (isAlive()) return;  // timed out: everything stays as it was
        // Claims the handle under the lock: of several joiners that see the end, one reaps and the
        // others find the flag cleared.
        reap = m_bHasHandle;
        handle = m_handle;
        m_bHasHandle = false;
    }
    // Done outside the monitor, since it waits for the thread's remaining steps after end,
    // including the release of its Thread, which can run destructors.
    if (reap) pthread_join(handle, nullptr);
}

PosixThreadPeerFactory::PosixThreadPeerFactory() {
    pthread_key_create(&m_key, nullptr);
    // A nice value of -1 is valid and looks like the error result, so errno is cleared first and
    // decides.
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, 0);
    m_nBaseNice = errno == 0 ? nice : 0;
}

PosixThreadPeerFactory::~PosixThreadPeerFactory() { pthread_key_delete(m_key); }

IThreadPeer* PosixThreadPeerFactory::createThreadPeer(Thread* thread) {
    void* storage = PosixThreadPeer::operator new(sizeof(PosixThreadPeer));
    // Storage is obtained separately so that a null result becomes OutOfMemoryError before the
    // constructor runs on it.
    if (!storage) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    return new (storage) PosixThreadPeer(thread);
}

void PosixThreadPeerFactory::sleep(int32_t ms, int32_t ns) {
    // Nanoseconds count only in whole milliseconds: sleep(1500, 2000000) makes 1502, that is 1 s
    // and 502000000 ns, while 999999 ns adds nothing.
    int64_t total = static_cast<int64_t>(ms) + ns / 1000000;
    if (total < 0) total = 0;
    timespec duration{static_cast<time_t>(total / 1000), static_cast<long>((total % 1000) * 1000000)};
    if (nanosleep(&duration, nullptr) != 0 && errno == EINTR) throw new Throwable(String("Interrupted"));
}

}  // namespace

IThreadPeerFactory* globalThreadPeerFactory() { return &peerFactory(); }

// ---------------------------------------------------------------------------
// Thread

LARK_IMPLEMENT_CLASS(Thread, ObjectRefCount)

const InterfaceMapEntry Thread::s_interfaceEntries[] = {LARK_INTERFACE(Thread, Runnable){nullptr, -1}};
InterfaceMap Thread::s_interfaceMap("Thread", nullptr, Thread::s_interfaceEntries);

Thread::Thread(Runnable* target)
    : m_pPeer(nullptr), m_nPriority(kNormalPriority), m_nState(0), m_pTarget(target) {
    // A Thread that is its own target takes no reference, as counting itself would keep it alive
    // for ever. The destructor repeats the same test to stay balanced.
    if (m_pTarget && m_pTarget != static_cast<Runnable*>(this)) m_pTarget->AddRef();
}

Thread::~Thread() {
    if (m_pPeer) m_pPeer->Release();
    if (m_pTarget && m_pTarget != static_cast<Runnable*>(this)) m_pTarget->Release();
}

void Thread::start() {
    SyncLock lock(&m_monitor);
    if (m_nState != 0) throw new IllegalThreadStateException(IllegalThreadStateException::ms_message);
    if (!m_pPeer) {
        m_pPeer = globalThreadPeerFactory()->createThreadPeer(this);
        if (!m_pPeer) throw new Throwable(String("Failed to create thread"));
        // A new peer already starts at normal priority, so only another value has to be passed on;
        // the peer keeps it until the thread runs.
        if (m_nPriority != kNormalPriority) m_pPeer->setPriority(m_nPriority);
    }
    m_pPeer->start(m_pTarget ? m_pTarget : static_cast<Runnable*>(this));
    // Reached only when the peer has started. If that throws, the state stays 0 and start may be
    // called again with the same peer.
    m_nState = 1;
}

void Thread::run() {
    // Without the second test a Thread that is its own target would call itself endlessly.
    if (m_pTarget && m_pTarget != static_cast<Runnable*>(this)) m_pTarget->run();
}

void Thread::join(int32_t ms, int32_t ns) {
    IThreadPeer* peer;
    {
        SyncLock lock(&m_monitor);
        peer = m_pPeer;
        // The extra reference keeps the peer alive during the wait, which runs without the
        // Thread's monitor so that other calls are not blocked; stop may drop the Thread's own
        // reference meanwhile.
        if (peer) peer->AddRef();
    }
    if (peer) {
        SmartInterface<IThreadPeer, &IID_IThreadPeer> held;
        held.attach(peer);
        peer->join(ms, ns);
    }
    SyncLock lock(&m_monitor);
    m_nState = 2;
}

bool Thread::isAlive() {
    SyncLock lock(&m_monitor);
    return m_pPeer ? m_pPeer->isAlive() : m_nState != 2;
}

void Thread::setPriority(int priority) {
    SyncLock lock(&m_monitor);
    m_nPriority = priority;
    if (m_pPeer) m_pPeer->setPriority(priority);
}

void Thread::stop() {
    {
        SyncLock lock(&m_monitor);
        if (m_pPeer) m_pPeer->Release();
        m_pPeer = nullptr;
        m_nState = 2;
    }
    // Comes after the block because it may destroy this object, including the monitor that the
    // lock still has to leave.
    Release();
}

Thread* Thread::currentThread() { return globalThreadPeerFactory()->currentThread(); }
uint32_t Thread::currentThreadId() { return globalThreadPeerFactory()->currentThreadId(); }
void Thread::yield() { globalThreadPeerFactory()->yield(); }
void Thread::sleep(int32_t ms, int32_t ns) { globalThreadPeerFactory()->sleep(ms, ns); }
