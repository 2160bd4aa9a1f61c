// The C library's trim runs on the trimming thread only: a free that makes
// it due, on whatever thread, asks for it and goes on, and the trim still
// happens.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "memory/GlobalMemory.h"
#include "memory/LibraryTrim.h"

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
