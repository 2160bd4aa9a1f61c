// The trimming thread: requests set a flag under one lock, the thread takes
// it, trims with the lock released, and wakes whoever waits for it to be
// idle. Its state is made once and never destroyed, so a free during the
// process's last destructors finds it still whole. A forked child has no
// trimming thread and may find the lock held by it: its state starts anew.
//
// The allocator's trim locks each arena in turn and gives back the pages
// of every free chunk of a page or more in it, one system call each, those
// given back before included; every call flushes each processor the
// process runs on. The window's thread takes the first arena's lock at its
// every allocation, and the other arenas' when it frees what a worker
// made, so an arena of a thousand such chunks held it for most of a second
// (Find in Files replacing a search's rows). A trim therefore runs only
// while no arena holds more than kMostPageChunks of them, read from the
// allocator's own report of its free lists, which counts them in memory
// under each lock in turn; otherwise it is left out, and the next request
// looks again.
#include "memory/LibraryTrim.h"

#include <malloc.h>
#include <pthread.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    uint64_t leftOut = 0;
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

// The least size of a chunk whose trim may give back a page: a page and
// a chunk's header.
size_t pageChunkSize() {
    static const size_t s_nSize = static_cast<size_t>(sysconf(_SC_PAGESIZE)) + 2 * sizeof(size_t);
    return s_nSize;
}

// The number a report line gives for the attribute, 0 when it has none.
size_t reportNumber(const char* line, const char* attribute) {
    const char* at = std::strstr(line, attribute);
    return at ? std::strtoull(at + std::strlen(attribute), nullptr, 10) : 0;
}

// Counts, arena by arena, the free chunks of the report's lists whose
// largest is a page chunk or more (each list's count, an upper bound), and
// answers the greatest count.
size_t greatestPageChunkCount(FILE* report) {
    size_t greatest = 0;
    size_t arena = 0;
    char line[512];
    while (std::fgets(line, sizeof line, report)) {
        if (std::strstr(line, "<heap ")) {
            arena = 0;
        } else if (std::strstr(line, "<size ") || std::strstr(line, "<unsorted ")) {
            if (reportNumber(line, " to=\"") >= pageChunkSize()) arena += reportNumber(line, " count=\"");
        } else if (std::strstr(line, "</heap>")) {
            if (arena > greatest) greatest = arena;
        }
    }
    return greatest;
}

// The allocator's report, written to memory and read back: a line per
// list of free chunks, a bounded number of lists per arena. When no report
// can be had, the count is taken as too great.
size_t arenaPageChunkCount() {
    char* text = nullptr;
    size_t length = 0;
    FILE* stream = open_memstream(&text, &length);
    if (!stream) return SIZE_MAX;
    int written = malloc_info(0, stream);
    std::fclose(stream);
    size_t greatest = SIZE_MAX;
    if (written == 0 && text) {
        if (FILE* report = fmemopen(text, length, "r")) {
            greatest = greatestPageChunkCount(report);
            std::fclose(report);
        }
    }
    std::free(text);
    return greatest;
}

// True when the trim ran.
bool trimNow() {
    if (arenaPageChunkCount() > LibraryTrim::kMostPageChunks) return false;
    ++t_nTrimsRun;
    malloc_trim(0);
    return true;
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
        bool ran = trimNow();
        guard.lock();
        state.running = false;
        ++(ran ? state.done : state.leftOut);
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

uint64_t LibraryTrim::getLeftOutCount() {
    TrimmerState& state = trimmerState();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.leftOut;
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
