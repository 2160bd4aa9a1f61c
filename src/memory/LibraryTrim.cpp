// The trimming thread: requests set a flag under one lock, the thread takes
// it, trims with the lock released, and wakes whoever waits for it to be
// idle. Its state is made once and never destroyed, so a free during the
// process's last destructors finds it still whole. A forked child has no
// trimming thread and may find the lock held by it: its state starts anew.
#include "memory/LibraryTrim.h"

#include <malloc.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

struct TrimmerState {
    std::mutex lock;
    std::condition_variable wake;  // a request came or the thread is to end
    std::condition_variable idle;  // a trim ended with none asked for
    pthread_t thread{};
    bool started = false;
    bool pending = false;
    bool running = false;
    bool ending = false;
    uint64_t done = 0;
};

thread_local uint64_t t_nTrimsRun = 0;

alignas(TrimmerState) unsigned char s_trimmerStorage[sizeof(TrimmerState)];

void startAnewInChild() { new (s_trimmerStorage) TrimmerState; }

TrimmerState& trimmerState() {
    static TrimmerState* s_pState = [] {
        TrimmerState* state = new (s_trimmerStorage) TrimmerState;
        pthread_atfork(nullptr, nullptr, startAnewInChild);
        return state;
    }();
    return *s_pState;
}

void trimNow() {
    ++t_nTrimsRun;
    malloc_trim(0);
}

void* runTrims(void*) {
    TrimmerState& state = trimmerState();
    std::unique_lock<std::mutex> guard(state.lock);
    for (;;) {
        state.wake.wait(guard, [&state] { return state.pending || state.ending; });
        if (!state.pending) break;
        state.pending = false;
        state.running = true;
        guard.unlock();
        trimNow();
        guard.lock();
        state.running = false;
        ++state.done;
        if (!state.pending) state.idle.notify_all();
    }
    state.idle.notify_all();
    return nullptr;
}

void shutdownAtExit() { LibraryTrim::shutdown(); }

}  // namespace

void LibraryTrim::request() {
    TrimmerState& state = trimmerState();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.ending) return;
    if (!state.started) {
        // Without a thread the trim is dropped, never run here.
        if (pthread_create(&state.thread, nullptr, runTrims, nullptr) != 0) return;
        state.started = true;
        std::atexit(shutdownAtExit);
    }
    state.pending = true;
    state.wake.notify_one();
}

void LibraryTrim::waitUntilIdle() {
    TrimmerState& state = trimmerState();
    std::unique_lock<std::mutex> guard(state.lock);
    state.idle.wait(guard, [&state] { return state.ending || (!state.pending && !state.running); });
}

uint64_t LibraryTrim::getDoneCount() {
    TrimmerState& state = trimmerState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.done;
}

uint64_t LibraryTrim::getRunOnThisThreadCount() { return t_nTrimsRun; }

void LibraryTrim::shutdown() {
    TrimmerState& state = trimmerState();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.ending) return;
        state.ending = true;
        state.pending = false;
    }
    state.wake.notify_one();
    state.idle.notify_all();
    if (state.started && !pthread_equal(state.thread, pthread_self())) pthread_join(state.thread, nullptr);
}
