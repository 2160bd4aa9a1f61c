#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TraceCapture.h"
#include "memory/FixedMemory.h"
#include "memory/GlobalMemory.h"
#include "memory/Memory.h"
#include "util/Vector.h"

namespace FixedMemoryTestLocal {

TEST(FixedMemoryTest, BlocksHandOutElementsInAddressOrder) {
    FixedMemory pool("test", 20, 32, false, true);
    char* first = static_cast<char*>(pool.alloc());
    char* second = static_cast<char*>(pool.alloc());
    EXPECT_EQ(pool.getBlockCount(), 1);
    EXPECT_EQ(second - first, pool.getElementSize());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % kObjectAlignment, 0u);
    EXPECT_EQ(pool.getElementCount(), 2);
    EXPECT_TRUE(pool.free(first));
    EXPECT_EQ(pool.alloc(), first);  // last freed, first handed out
    EXPECT_EQ(MemoryBlock::getSize(32, 32), 32u * 32 + MemoryBlock::getHeaderSize(32));
}

TEST(FixedMemoryTest, TrackingRecordFollowsTheData) {
    FixedMemory pool("tracked", 20, 32, true, true);
    void* p = pool.alloc("file.cpp", 12);
    MemoryTrackData* record = pool.getTrackData(p);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(record), static_cast<char*>(p) + 24);
    EXPECT_STREQ(record->file, "file.cpp");
    EXPECT_EQ(record->line, 12);
    EXPECT_EQ(record->tag, 1);
    EXPECT_EQ(FixedMemory("plain", 20, 32, false, true).getTrackData(p), nullptr);
}

TEST(FixedMemoryTest, BitmapWalk) {
    alignas(16) unsigned char storage[512] = {};
    MemoryBlock* block = reinterpret_cast<MemoryBlock*>(storage);
    block->allocIndex(40, 32);
    EXPECT_EQ(block->getNextIndex(40, 31), 32);
    block->bitmap()[1] |= 1u << 10;  // index 42, beyond n
    EXPECT_EQ(block->getNextIndex(40, 39), -1);
    EXPECT_EQ(block->getAllocCount(40), 1);
    EXPECT_EQ(block->allocElement(40), 0);
}

TEST(FixedMemoryTest, BadAndDoubleFreesAreCaught) {
    FixedMemory pool("checked", 32, 8, false, true);
    void* p = pool.alloc();
    int outside = 0;
    TraceCapture trace;
    EXPECT_FALSE(pool.free(&outside));
    EXPECT_EQ(trace.lines().rfind("Attempting to free unknown object, Size = 32, Address = 0x", 0), 0u);
    EXPECT_TRUE(pool.free(p));
    EXPECT_TRUE(pool.free(p));  // noticed, not put on the free list twice
    void* a = pool.alloc();
    void* b = pool.alloc();
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.getFreeCount(), 1);
}

TEST(FixedMemoryTest, LeakDump) {
    FixedMemory pool("leaky", 24, 8, false, true);
    void* a = pool.alloc();
    pool.alloc();
    pool.free(a);
    TraceCapture trace;
    pool.memoryDump(0);
    std::string text = trace.lines();
    EXPECT_EQ(text.rfind("Element Size = 24\n\n\t0x", 0), 0u) << text;
    EXPECT_NE(text.find(" : \n\nNumber of leaks = 1\n"), std::string::npos) << text;
}

TEST(FixedMemoryTest, SizeClasses) {
    FixedMemoryPool pools;
    pools.init("Sized", false, true);
    struct Case { size_t size; int index; };
    for (Case c : {Case{1, 0}, Case{4, 0}, Case{5, 1}, Case{512, 127}}) {
        EXPECT_EQ(FixedMemoryPool::classIndex(c.size), c.index);
        void* p = pools.alloc(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(pools.getClassPool(c.index)->isElement(p));
        EXPECT_TRUE(pools.free(p, c.size));
    }
    EXPECT_EQ(pools.alloc(0), nullptr);
    EXPECT_EQ(pools.alloc(513), nullptr);
    EXPECT_EQ(pools.getClassPool(0)->getBlockSize(), 128);
    EXPECT_EQ(pools.getClassPool(32)->getBlockSize(), 64);
    EXPECT_EQ(pools.getClassPool(127)->getBlockSize(), 16);
}

TEST(FixedMemoryTest, ObjectCountsByClass) {
    FixedMemoryPool pools;
    pools.init("Counted", false, true);
    void* a = pools.alloc(4);
    void* b = pools.alloc(3);
    void* c = pools.alloc(100);
    SmartObject<Vector> counts = SmartObject<Vector>::adopt(pools.getObjectCounts());
    ASSERT_EQ(counts->size(), FixedMemoryPool::kClassCount);
    EXPECT_STREQ(counts->toString().c_str(), "Type = int Size = 128 Element Size = 4");
    EXPECT_EQ(counts->get(0), reinterpret_cast<void*>(2));
    EXPECT_EQ(counts->get(24), reinterpret_cast<void*>(1));
    EXPECT_EQ(counts->get(1), nullptr);
    for (void* p : {a, b}) pools.free(p, 4);
    pools.free(c, 100);
}

// A pool finds an element's block from the element's address alone: its
// blocks start at a multiple of their size's alignment, and only memory
// that carries the pool's mark for that place counts as one of them, so a
// copy of a block's header elsewhere, or a block given back, is no block.
TEST(FixedMemoryTest, BlocksAreFoundFromTheAddressAndNowhereElse) {
    FixedMemory pool("masked", 48, 16, false, true);
    const size_t alignment = blockAlignment(MemoryBlock::getSize(16, pool.getElementSize()));
    std::vector<void*> elements, plain;
    for (int i = 0; i < 64; ++i) {
        elements.push_back(pool.alloc());
        plain.push_back(globalAlloc(40 + i * 24));  // heap sections between and beside the blocks
    }
    EXPECT_EQ(pool.getBlockCount(), 4);
    for (MemoryBlock* block = pool.getFirstBlock(); block; block = block->getNext())
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    for (void* p : elements) EXPECT_TRUE(pool.isElement(p));
    for (void* p : plain) EXPECT_FALSE(pool.isElement(p));

    char* area = static_cast<char*>(globalAlloc(3 * alignment));
    char* copy = reinterpret_cast<char*>(alignUp(reinterpret_cast<uintptr_t>(area), alignment));
    const size_t header = MemoryBlock::getHeaderSize(16);
    std::memcpy(copy, pool.getBlock(elements[0]), header);
    void* forged = copy + header;
    EXPECT_FALSE(pool.isElement(forged));
    {
        TraceCapture trace;
        EXPECT_FALSE(pool.free(forged));
        EXPECT_EQ(trace.lines().rfind("Attempting to free unknown object, Size = 48, Address = 0x", 0), 0u);
    }
    globalFree(area);
    for (void* p : plain) globalFree(p);
    for (void* p : elements) EXPECT_TRUE(pool.free(p));
    EXPECT_EQ(pool.getElementCount(), 0);
    pool.removeAll();
    EXPECT_FALSE(pool.isElement(elements[0]));
}

namespace {

std::vector<void*> take(FixedMemory& pool, int count) {
    std::vector<void*> elements;
    for (int i = 0; i < count; ++i) elements.push_back(pool.alloc());
    return elements;
}

}  // namespace

// A block whose elements have all come back goes back to the heap; the pool
// keeps one empty block for its next requests. Blocks that still hold an
// element stay, whatever the order of the frees.
TEST(FixedMemoryTest, EmptyBlocksGoBackToTheHeapButOne) {
    struct Case {
        const char* name;
        std::function<bool(int)> freed;  // which of the elements (16 a block) are freed
        int blocksLeft;
    };
    const Case cases[] = {
        {"all", [](int) { return true; }, 1},
        {"all but one a block", [](int i) { return i % 16 != 5; }, 10},
        {"the first half", [](int i) { return i < 80; }, 6},
        {"every other", [](int i) { return i % 2 == 0; }, 10},
    };
    for (const Case& c : cases) {
        for (bool backwards : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (backwards ? ", last first" : ""));
            int32_t heapBefore = globalMemory().getBlockAllocSize();
            FixedMemory pool("returning", 40, 16, false, true);
            std::vector<void*> elements = take(pool, 160);
            EXPECT_EQ(pool.getBlockCount(), 10);
            for (int k = 0; k < 160; ++k) {
                int i = backwards ? 159 - k : k;
                if (c.freed(i)) {
                    EXPECT_TRUE(pool.free(elements[i]));
                }
            }
            EXPECT_EQ(pool.getBlockCount(), c.blocksLeft);
            int live = 0;
            for (int i = 0; i < 160; ++i) live += !c.freed(i);
            EXPECT_EQ(pool.getElementCount(), live);
            // What is still in use is as it was, and the pool serves again.
            for (int i = 0; i < 160; ++i) {
                if (!c.freed(i)) {
                    EXPECT_TRUE(pool.isElement(elements[i]));
                }
            }
            std::vector<void*> again = take(pool, 160);
            for (void* p : again) EXPECT_TRUE(pool.isElement(p));
            pool.removeAll();
            EXPECT_EQ(globalMemory().getBlockAllocSize(), heapBefore);
        }
    }
}

// A walk over the blocks holds them: blocks that empty meanwhile stay until
// the last walk ends, so that the walk never reaches memory the heap took
// back.
TEST(FixedMemoryTest, AWalkKeepsTheBlocksItWalks) {
    FixedMemory pool("walked", 24, 8, false, true);
    pool.startSynchronizing();
    std::vector<void*> elements = take(pool, 64);
    {
        PoolWalk walk(&pool);
        int blocks = 0;
        for (MemoryBlock* block = walk.first(); block; block = block->getNext()) ++blocks;
        EXPECT_EQ(blocks, 8);
        {
            PoolWalk nested(&pool);
            for (void* p : elements) EXPECT_TRUE(pool.free(p));
        }
        EXPECT_EQ(pool.getBlockCount(), 8) << "the outer walk still holds them";
        for (MemoryBlock* block = walk.first(); block; block = block->getNext()) {
            EXPECT_TRUE(pool.holdsBlock(block));
            EXPECT_EQ(block->getUsedCount(), 0);
        }
    }
    EXPECT_EQ(pool.getBlockCount(), 1);
    EXPECT_EQ(pool.getEmptyBlockCount(), 1);
}

// Without bookkeeping a pool still takes back only its own elements, once:
// an element counted back twice would free a block whose elements are in use.
TEST(FixedMemoryTest, APoolWithoutBookkeepingRefusesSecondAndForeignFrees) {
    FixedMemory pool("plain", 32, 4, false, false);
    std::vector<void*> elements = take(pool, 8);
    int outside = 0;
    TraceCapture trace;
    EXPECT_FALSE(pool.free(&outside));
    EXPECT_TRUE(pool.free(elements[0]));
    EXPECT_TRUE(pool.free(elements[0]));
    EXPECT_EQ(pool.getBlockCount(), 2) << "the first block still holds three";
    EXPECT_EQ(trace.lines(), "") << "nothing to report without bookkeeping";
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(pool.free(elements[i]));
    EXPECT_EQ(pool.getBlockCount(), 1);
}

}  // namespace FixedMemoryTestLocal
