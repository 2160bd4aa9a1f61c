// The per-thread caches in front of the pools: an element a thread keeps
// cached is free to every walk, dump and figure, caught when freed twice,
// and back in its pool when the thread ends.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "memory/GlobalMemory.h"

namespace {

// A synchronizing pool of its own, so that no other user moves its figures.
// Its blocks span more than a page, so that no page of the heap ever holds
// so many blocks that the section caches pass over it in later tests.
class TestPool {
public:
    explicit TestPool(int elementsPerBlock = 128, bool bookkeeping = true)
        : m_pPool(new (allocFixedMemory()) FixedMemory("PoolCacheTest", 40, elementsPerBlock, false, bookkeeping)) {
        m_pPool->startSynchronizing();
    }
    ~TestPool() { drop(); }
    void drop() {
        if (!m_pPool) return;
        m_pPool->~FixedMemory();
        freeFixedMemory(m_pPool);
        m_pPool = nullptr;
    }
    FixedMemory* operator->() const { return m_pPool; }
    FixedMemory* get() const { return m_pPool; }

private:
    FixedMemory* m_pPool;
};

// The elements a walk over the pool's blocks finds in use.
int liveInWalk(FixedMemory* pool) {
    int live = 0, n = pool->getBlockSize();
    for (MemoryBlock* block = pool->getFirstBlock(); block; block = block->getNext())
        for (int i = block->getFirstIndex(n); i >= 0; i = block->getNextIndex(n, i)) ++live;
    return live;
}

// Runs work on a thread that then waits, cached elements and all, until
// release() lets it end.
class ParkedThread {
public:
    template <class Work>
    explicit ParkedThread(Work work) {
        m_thread = std::thread([this, work] {
            work();
            std::unique_lock<std::mutex> lock(m_lock);
            m_bWorked = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_bReleased; });
        });
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_bWorked; });
    }
    ~ParkedThread() { release(); }
    void release() {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_bReleased = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

private:
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_bWorked = false;
    bool m_bReleased = false;
};

}  // namespace

// Elements made on one thread and freed on another sit in the freeing
// thread's cache: free at once to figures and walks, and handed out again.
TEST(PoolCacheTest, ElementsFreedOnAnotherThread) {
    TestPool pool;
    std::vector<void*> elements;
    for (int i = 0; i < 100; ++i) elements.push_back(pool->alloc());
    EXPECT_EQ(pool->getElementCount(), 100);
    ParkedThread freer([&] {
        for (void* p : elements) EXPECT_TRUE(pool->free(p));
    });
    EXPECT_EQ(pool->getElementCount(), 0);
    EXPECT_EQ(liveInWalk(pool.get()), 0);
    EXPECT_EQ(pool->getAllocCount(), 100);
    EXPECT_EQ(pool->getFreeCount(), 100);
    std::set<void*> again;
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(again.insert(pool->alloc()).second);
    EXPECT_EQ(pool->getBlockCount(), 1);  // 100 elements of 128 a block, reused
    for (void* p : again) pool->free(p);
}

// A thread that ends gives its cached elements back to the pool unasked:
// the next user takes them rather than a fresh block.
TEST(PoolCacheTest, EndingThreadGivesItsElementsBack) {
    TestPool pool;
    std::thread worker([&] {
        std::vector<void*> elements;
        for (int i = 0; i < 128; ++i) elements.push_back(pool->alloc());
        for (void* p : elements) pool->free(p);
    });
    worker.join();
    ASSERT_EQ(pool->getBlockCount(), 1);
    std::vector<void*> elements;
    for (int i = 0; i < 128; ++i) elements.push_back(pool->alloc());
    EXPECT_EQ(pool->getBlockCount(), 1);
    EXPECT_EQ(pool->getElementCount(), 128);
    for (void* p : elements) pool->free(p);
    EXPECT_EQ(pool->getAllocCount(), 256);
    EXPECT_EQ(pool->getFreeCount(), 256);
}

// A dump and a walk while another thread keeps freed elements cached list
// the live ones only.
TEST(PoolCacheTest, DumpAndWalkWhileAnotherThreadHoldsCachedElements) {
    TestPool pool;
    std::vector<void*> kept;
    ParkedThread holder([&] {
        std::vector<void*> elements;
        for (int i = 0; i < 10; ++i) elements.push_back(pool->alloc());
        for (int i = 0; i < 10; ++i) {
            if (i % 2)
                kept.push_back(elements[i]);
            else
                pool->free(elements[i]);
        }
    });
    TraceCapture trace;
    pool->memoryDump(0);
    EXPECT_NE(trace.lines().find("Number of leaks = 5"), std::string::npos) << trace.lines();
    EXPECT_EQ(liveInWalk(pool.get()), 5);
    EXPECT_EQ(pool->getElementCount(), 5);
    holder.release();
    for (void* p : kept) pool->free(p);
    EXPECT_EQ(pool->getElementCount(), 0);
}

// A second free of a cached element is reported and changes nothing; of two
// threads freeing one element at once, one free counts.
TEST(PoolCacheTest, DoubleFreeThroughTheCacheIsCaught) {
    TestPool pool;
    void* p = pool->alloc();
    int frees = pool->getFreeCount();
    TraceCapture trace;
    EXPECT_TRUE(pool->free(p));
    EXPECT_TRUE(pool->free(p));
    EXPECT_NE(trace.lines().find("Attempting to free a free object"), std::string::npos);
    EXPECT_EQ(pool->getFreeCount(), frees + 1);
    void* a = pool->alloc();
    void* b = pool->alloc();
    EXPECT_NE(a, b);
    pool->free(a);
    pool->free(b);

    for (int round = 0; round < 100; ++round) {
        void* shared = pool->alloc();
        int before = pool->getFreeCount();
        std::atomic<int> ready{0};
        auto race = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            pool->free(shared);
        };
        std::thread one(race), two(race);
        one.join();
        two.join();
        ASSERT_EQ(pool->getFreeCount(), before + 1) << "round " << round;
        ASSERT_EQ(pool->getElementCount(), 0) << "round " << round;
    }
}

// After threads mixing allocations and frees, with some still parked, the
// figures are those of a pool without caches.
TEST(PoolCacheTest, FiguresAfterEmptyingMatchTheWork) {
    TestPool pool;
    constexpr int kThreads = 4, kRounds = 3000;
    std::vector<std::vector<void*>> live(kThreads);
    std::vector<std::unique_ptr<ParkedThread>> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.push_back(std::make_unique<ParkedThread>([&, t] {
            uint32_t seed = 12345u + t;
            for (int i = 0; i < kRounds; ++i) {
                seed = seed * 1103515245u + 12345u;
                if (live[t].empty() || (seed >> 16) % 3 != 0)
                    live[t].push_back(pool->alloc());
                else {
                    size_t at = (seed >> 8) % live[t].size();
                    pool->free(live[t][at]);
                    live[t][at] = live[t].back();
                    live[t].pop_back();
                }
            }
        }));
    int liveCount = 0;
    std::set<void*> distinct;
    for (auto& list : live) {
        liveCount += static_cast<int>(list.size());
        distinct.insert(list.begin(), list.end());
    }
    EXPECT_EQ(static_cast<int>(distinct.size()), liveCount);
    EXPECT_EQ(pool->getElementCount(), liveCount);
    EXPECT_EQ(liveInWalk(pool.get()), liveCount);
    EXPECT_EQ(pool->getAllocCount() - pool->getFreeCount(), liveCount);
    EXPECT_EQ(pool->getAllocCount() + pool->getFreeCount(), kThreads * kRounds);
    // Free elements are every element of the blocks that is not live.
    threads.clear();
    for (auto& list : live)
        for (void* p : list) pool->free(p);
    EXPECT_EQ(pool->getElementCount(), 0);
    EXPECT_EQ(pool->getAllocCount(), pool->getFreeCount());
}

// Many pools in use on one thread share its cache's sets; pools pushed out
// of a set give their elements and counts back whole.
TEST(PoolCacheTest, ManyPoolsOnOneThread) {
    std::vector<std::unique_ptr<TestPool>> pools;
    for (int i = 0; i < 300; ++i) pools.push_back(std::make_unique<TestPool>());
    for (int round = 0; round < 3; ++round)
        for (auto& pool : pools) {
            void* a = (*pool)->alloc();
            void* b = (*pool)->alloc();
            ASSERT_NE(a, b);
            (*pool)->free(a);
            if (round < 2) (*pool)->free(b);
        }
    for (auto& pool : pools) {
        EXPECT_EQ((*pool)->getElementCount(), 1);
        EXPECT_EQ((*pool)->getAllocCount(), 6);
        EXPECT_EQ((*pool)->getFreeCount(), 5);
        EXPECT_EQ((*pool)->getBlockCount(), 1);
    }
}

// A pool dropped while another thread keeps its elements cached leaves that
// thread nothing to give back as it ends.
TEST(PoolCacheTest, PoolDroppedWhileAThreadHoldsItsElements) {
    auto pool = std::make_unique<TestPool>();
    ParkedThread holder([&] {
        void* p = (*pool)->alloc();
        (*pool)->free(p);
    });
    EXPECT_EQ((*pool)->getElementCount(), 0);
    pool->drop();
    holder.release();
    TestPool other;
    void* p = other->alloc();
    EXPECT_TRUE(other->free(p));
}

// The process's string pools: a buffer freed on a parked thread is gone
// from the figures and the per-size counts.
TEST(PoolCacheTest, StringPoolFiguresWhileAThreadHoldsCachedBuffers) {
    FixedMemoryPool* strings = globalMemory().getStringHeap();
    FixedMemory* pool = strings->getClassPool(FixedMemoryPool::classIndex(44));
    int elements = pool->getElementCount();
    int frees = pool->getFreeCount();
    int32_t stringFrees = globalMemory().getStringFreeCount();
    void* buffer = globalAllocString(44);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(pool->getElementCount(), elements + 1);
    ParkedThread freer([&] { globalFreeString(buffer, 44); });
    EXPECT_EQ(pool->getElementCount(), elements);
    EXPECT_EQ(pool->getFreeCount(), frees + 1);
    EXPECT_EQ(globalMemory().getStringFreeCount(), stringFrees + 1);
}
