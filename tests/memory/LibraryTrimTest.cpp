// The C library's trim runs on the trimming thread only: a free that makes
// it due, on whatever thread, asks for it and goes on, and the trim still
// happens, unless an arena holds too many free chunks of a page or more to
// trim.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "memory/GlobalMemory.h"
#include "memory/LibraryTrim.h"

// The C library's own allocator: a sanitizer build puts one of its own in
// front of malloc, whose chunks never reach the arenas the trim walks.
extern "C" void* __libc_malloc(size_t size);
extern "C" void __libc_free(void* block);

namespace LibraryTrimTestLocal {

namespace {

struct FreeOutcome {
    uint64_t trimsDue = 0;
    uint64_t trimsRunHere = 0;
};

// Takes and frees half of a small heap's commit: the free makes a trim due.
FreeOutcome freeHalfTheHeap() {
    FreeOutcome outcome;
    MemoryPool heap(64u << 20, 512);
    void* big = heap.alloc(16u << 20);
    EXPECT_NE(big, nullptr);
    heap.free(big);
    outcome.trimsDue = heap.getLibraryTrimCount();
    outcome.trimsRunHere = LibraryTrim::getRunOnThisThreadCount();
    return outcome;
}

TEST(LibraryTrimTest, AFreeThatMakesATrimDueLeavesItToTheTrimmingThread) {
    for (bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "a worker's free" : "the test thread's free");
        LibraryTrim::waitUntilIdle();
        uint64_t doneBefore = LibraryTrim::getDoneCount();
        FreeOutcome outcome;
        if (onWorker) {
            std::thread worker([&outcome] { outcome = freeHalfTheHeap(); });
            worker.join();
        } else {
            outcome = freeHalfTheHeap();
        }
        EXPECT_EQ(outcome.trimsDue, 1u);
        EXPECT_EQ(outcome.trimsRunHere, 0u);
        LibraryTrim::waitUntilIdle();
        EXPECT_GE(LibraryTrim::getDoneCount(), doneBefore + 1);
        EXPECT_EQ(LibraryTrim::getRunOnThisThreadCount(), 0u);
    }
}

// Requests made while a trim runs fold into one next trim: the trims done
// never outnumber the requests, and one is done after the last of them.
TEST(LibraryTrimTest, RequestsFoldAndTheLastIsServed) {
    constexpr uint64_t kRequests = 50;
    LibraryTrim::waitUntilIdle();
    uint64_t doneBefore = LibraryTrim::getDoneCount();
    for (uint64_t i = 0; i < kRequests; ++i) LibraryTrim::request();
    LibraryTrim::waitUntilIdle();
    uint64_t done = LibraryTrim::getDoneCount() - doneBefore;
    EXPECT_GE(done, 1u);
    EXPECT_LE(done, kRequests);
    EXPECT_EQ(LibraryTrim::getRunOnThisThreadCount(), 0u);
}

// Chunks of three pages, each followed by a small one that keeps the next
// from merging with it when it is freed; the small ones are past the sizes
// the allocator caches per thread, so they merge back at once.
struct Fragments {
    std::vector<void*> pages;
    std::vector<void*> spacers;
};

Fragments fragmentTheArena(size_t chunks) {
    Fragments made;
    for (size_t i = 0; i < chunks; ++i) {
        made.pages.push_back(__libc_malloc(3 * 4096));
        made.spacers.push_back(__libc_malloc(2048));
    }
    for (void*& page : made.pages) __libc_free(page);
    return made;
}

struct TrimCounts {
    uint64_t done;
    uint64_t leftOut;
};

TrimCounts trimCounts() { return {LibraryTrim::getDoneCount(), LibraryTrim::getLeftOutCount()}; }

TrimCounts requestAndWait() {
    LibraryTrim::request();
    LibraryTrim::waitUntilIdle();
    return trimCounts();
}

// An arena that holds more free chunks of a page or more than a trim may
// walk under its lock is not trimmed; once they have merged, it is. On a
// thread of its own, so that the chunks lie in an arena the test's other
// cases do not take from.
TEST(LibraryTrimTest, AnArenaOfTooManyFreePageChunksIsNotTrimmed) {
    std::thread worker([] {
        LibraryTrim::waitUntilIdle();
        TrimCounts before = trimCounts();
        Fragments made = fragmentTheArena(2 * LibraryTrim::kMostPageChunks);
        TrimCounts fragmented = requestAndWait();
        EXPECT_EQ(fragmented.done, before.done);
        EXPECT_EQ(fragmented.leftOut, before.leftOut + 1);
        for (void* spacer : made.spacers) __libc_free(spacer);
        TrimCounts merged = requestAndWait();
        EXPECT_EQ(merged.done, fragmented.done + 1);
        EXPECT_EQ(merged.leftOut, fragmented.leftOut);
    });
    worker.join();
}

// A forked child has no trimming thread of its parent's: its own trims
// still run, on a thread of its own. The alarm bounds a child that would
// wait for a thread it lacks.
TEST(LibraryTrimTest, AForkedChildTrimsOnAThreadOfItsOwn) {
    LibraryTrim::request();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(60);
        uint64_t doneBefore = LibraryTrim::getDoneCount();
        FreeOutcome outcome = freeHalfTheHeap();
        LibraryTrim::waitUntilIdle();
        if (outcome.trimsDue != 1 || outcome.trimsRunHere != 0) _exit(2);
        _exit(LibraryTrim::getDoneCount() > doneBefore ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: trimmed on the freeing thread, 3: no trim done";
}

}  // namespace

}  // namespace LibraryTrimTestLocal
