// With the heap used up, making an object or a text throws OutOfMemoryError
// that a caller can catch, and the library goes on working once storage is
// given back. Run in a child process: the heap is the process's own.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "lang/Throwable.h"
#include "memory/Memory.h"
#include "util/Vector.h"

namespace OutOfMemoryTestLocal {

namespace {

// Takes every block the heap can give, biggest first.
std::vector<void*> exhaustHeap() {
    std::vector<void*> blocks;
    for (size_t size = size_t{1} << 24; size >= 16; size /= 2)
        while (void* block = globalAlloc(size)) blocks.push_back(block);
    return blocks;
}

// Each step must throw OutOfMemoryError; the exit code names the first that did not.
int runWithoutStorage() {
    std::vector<void*> blocks = exhaustHeap();
    int failed = 0;
    auto expectOutOfMemory = [&](int step, auto make) {
        try {
            make();
            if (!failed) failed = step;
        } catch (Throwable* e) {
            if (!OutOfMemoryError::s_class.isKindOf(e) && !failed) failed = step;
            Throwable::Delete(e);
        }
    };
    expectOutOfMemory(10, [] {
        std::vector<SmartObject<VectorObject>> kept;
        for (;;) kept.push_back(makeObject<VectorObject>());  // until the pool has no block left
    });
    expectOutOfMemory(11, [] {
        std::string text(70000, 'x');
        String copy(text.c_str(), static_cast<int>(text.size()));
    });
    for (void* block : blocks) globalFree(block);
    SmartObject<VectorObject> after = makeObject<VectorObject>();
    if (!after && !failed) failed = 12;
    String text("made again");
    if (!text.equals(String("made again")) && !failed) failed = 13;
    return failed;
}

TEST(OutOfMemoryTest, AnObjectOrTextWithoutStorageThrowsAndTheHeapRecovers) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(runWithoutStorage());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step that did not throw OutOfMemoryError";
}

}  // namespace

}  // namespace OutOfMemoryTestLocal
