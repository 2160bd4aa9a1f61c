// The per-thread section caches in front of the process heap: what a thread
// keeps cached is gone to its users, free to every walk, dump and figure,
// and back in the heap when the thread ends.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "lang/SyncObject.h"
#include "memory/GlobalMemory.h"
#include "util/OrderedVector.h"

namespace SectionCacheTestLocal {

namespace {

GlobalMemory& heapSectionCache() { return globalMemory(); }
using SectionCacheSection = MemoryPool::Section;

// The state bits of the header word in front of a block's data; a block
// that a thread keeps cached reads 3 there.
uint32_t headerState(const void* data) {
    uint32_t word;
    std::memcpy(&word, static_cast<const char*>(data) - MemoryPool::kHeaderSize, sizeof word);
    return word & 3u;
}
constexpr uint32_t kCachedState = 3;

// The freed blocks the thread's cache took. A section on a page that also
// holds a pool block goes straight back to the heap instead, so where the
// heap placed earlier tests' pool blocks decides a few; most are cached.
std::vector<void*> cachedOnes(const std::vector<void*>& freed) {
    std::vector<void*> cached;
    for (void* p : freed)
        if (headerState(p) == kCachedState) cached.push_back(p);
    EXPECT_GE(cached.size() * 2, freed.size());
    return cached;
}

// Runs work on a thread that then waits, cached blocks and all, until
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

// Sizes above the pools that the caches take, with one of each.
const size_t kSizes[] = {600, 1000, 1030, 2048, 4000, 8000};

// A block of n bytes that a thread's cache takes when it is freed. A page
// that ever held several pool blocks at once sends its sections straight
// back to the heap, and earlier tests' pools decide which pages did; so the
// block is tried on this thread's emptied cache first and taken back from
// it, and blocks the heap took straight back are left aside meanwhile.
// Null when none was found.
void* cacheableBlock(size_t n) {
    constexpr int kMostTries = 256;
    heapSectionCache().getFreeSectionCount();
    std::vector<void*> refused;
    void* found = nullptr;
    for (int i = 0; i < kMostTries && !found; ++i) {
        void* p = globalAlloc(n);
        globalFree(p);
        if (headerState(p) != kCachedState) {
            refused.push_back(globalAlloc(n));
            continue;
        }
        found = globalAlloc(n);  // the cache's only section that fits
        EXPECT_EQ(found, p);
    }
    for (void* p : refused) globalFree(p);
    return found;
}

intptr_t countOf(SparseArray* counts, int size) { return reinterpret_cast<intptr_t>(counts->get(size)); }

}  // namespace

// A block freed on a thread goes to that thread's cache whoever made it; the
// figures drop at once, and a walk sees the block free.
TEST(SectionCacheTest, BlockFreedOnAnotherThreadIsGoneAtOnce) {
    std::vector<void*> blocks;
    for (size_t n : kSizes) blocks.push_back(cacheableBlock(n));
    for (void* p : blocks) ASSERT_NE(p, nullptr) << "no cacheable section";
    SparseArray* before = heapSectionCache().getAllocCounts();
    int32_t size = heapSectionCache().getAllocSize();
    int32_t frees = heapSectionCache().getFreeCount();
    ParkedThread freer([&] {
        for (void* p : blocks) globalFree(p);
    });
    for (void* p : blocks) EXPECT_EQ(headerState(p), kCachedState);
    int32_t freed = 608 + 1008 + 1040 + 2048 + 4000 + 8000;  // their data sizes
    EXPECT_EQ(heapSectionCache().getAllocSize(), size - freed);
    EXPECT_EQ(heapSectionCache().getFreeCount(), frees + static_cast<int32_t>(blocks.size()));
    heapSectionCache().getFreeSectionCount();  // a figure of free sections takes the caches back first
    for (void* p : blocks) {
        EXPECT_NE(headerState(p), kCachedState);
        EXPECT_EQ(heapSectionCache().findSectionData(p), nullptr);
    }
    SparseArray* after = heapSectionCache().getAllocCounts();
    int32_t dataSize = 1008;  // of a 1000-byte block
    EXPECT_EQ(countOf(after, dataSize), countOf(before, dataSize) - 1);
    before->Release();
    after->Release();
}

// An allocation that a cached section fits reports the same data size, id
// count and figures as a section cut to measure.
TEST(SectionCacheTest, CachedSectionsServeLikeFreshOnes) {
    // A cache that an earlier test left near its byte limit would give the
    // freed sections' lists back at once.
    heapSectionCache().getFreeSectionCount();
    void* fresh = globalAlloc(1000);
    int32_t freshSize = heapSectionCache().getSize(fresh);
    void* wider = globalAlloc(1030);  // a section 32 bytes longer
    globalFree(fresh);
    globalFree(wider);
    ASSERT_EQ(headerState(wider), kCachedState);
    int32_t size = heapSectionCache().getAllocSize();
    int32_t calls = heapSectionCache().getAllocCallCount();
    void* again = globalAlloc(1000);
    void* second = globalAlloc(1000);
    EXPECT_NE(again, second);
    EXPECT_EQ(heapSectionCache().getAllocCallCount(), calls + 2);
    EXPECT_EQ(heapSectionCache().getSize(again), freshSize);
    EXPECT_EQ(heapSectionCache().getSize(second), freshSize);
    EXPECT_EQ(heapSectionCache().getAllocSize(), size + 2 * freshSize);
    EXPECT_GE(heapSectionCache().getPeakAllocSize(), heapSectionCache().getTotalAllocSize());
    // A tracked request takes a cached section too, record and all.
    globalFree(again);
    void* tracked = globalAlloc(1000, "cache.cpp", 9);
    MemoryTrackData* record = MemoryPool::getTrackData(
        reinterpret_cast<SectionCacheSection*>(static_cast<char*>(tracked) - MemoryPool::kHeaderSize));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->file, "cache.cpp");
    EXPECT_EQ(record->line, 9);
    globalFree(tracked);
    globalFree(second);
    EXPECT_EQ(heapSectionCache().getAllocSize(), size);
}

// A second free of a cached block changes nothing, and the block is handed
// out once only; two threads freeing one block at once count one free.
TEST(SectionCacheTest, DoubleFreeThroughTheCacheIsRefused) {
    void* p = globalAlloc(2000);
    int32_t size = heapSectionCache().getAllocSize();
    int32_t frees = heapSectionCache().getFreeCount();
    globalFree(p);
    globalFree(p);
    globalFreeObject(p, 2000);
    EXPECT_EQ(heapSectionCache().getFreeCount(), frees + 1);
    int32_t freed = size - heapSectionCache().getAllocSize();
    EXPECT_EQ(freed, 2000);
    void* a = globalAlloc(2000);
    void* b = globalAlloc(2000);
    EXPECT_NE(a, b);
    globalFree(a);
    globalFree(b);

    for (int round = 0; round < 200; ++round) {
        void* shared = globalAlloc(3000);
        int32_t before = heapSectionCache().getFreeCount();
        std::atomic<int> ready{0};
        auto race = [&] {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            globalFree(shared);
        };
        std::thread one(race), two(race);
        one.join();
        two.join();
        ASSERT_EQ(heapSectionCache().getFreeCount(), before + 1) << "round " << round;
    }
}

// A thread that ends gives its cache back to the heap without any walk.
TEST(SectionCacheTest, EndingThreadGivesItsCacheBack) {
    std::vector<void*> blocks;
    std::vector<void*> cached;
    std::thread worker([&] {
        for (int i = 0; i < 40; ++i) blocks.push_back(globalAlloc(700 + 16 * i));
        for (void* p : blocks) globalFree(p);
        cached = cachedOnes(blocks);
    });
    worker.join();
    for (void* p : cached) EXPECT_NE(headerState(p), kCachedState);

    // Many short threads, each ending with a full cache, lose nothing.
    int32_t size = heapSectionCache().getAllocSize();
    int32_t open = heapSectionCache().getAllocCount() - heapSectionCache().getFreeCount();
    for (int t = 0; t < 16; ++t) {
        std::thread brief([t] {
            std::vector<void*> mine;
            for (int i = 0; i < 300; ++i) mine.push_back(globalAlloc(520 + (i * 37 + t * 11) % 7000));
            for (void* p : mine) globalFree(p);
        });
        brief.join();
    }
    EXPECT_EQ(heapSectionCache().getAllocSize(), size);
    EXPECT_EQ(heapSectionCache().getAllocCount() - heapSectionCache().getFreeCount(), open);
}

// A dump and the heap's figures, taken while another thread holds cached
// blocks, show those blocks free.
TEST(SectionCacheTest, DumpWhileAnotherThreadHoldsCachedBlocks) {
    std::vector<void*> blocks;
    ParkedThread holder([&] {
        for (size_t n : kSizes) blocks.push_back(globalAlloc(n, "held.cpp", 5));
        for (void* p : blocks) globalFree(p);
    });
    std::vector<void*> cached = cachedOnes(blocks);
    TraceCapture capture;
    heapSectionCache().memoryDump();
    for (void* p : cached) {
        char at[40];
        std::snprintf(at, sizeof at, "at = 0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p) - 16));
        EXPECT_EQ(capture.text().find(at), std::string::npos) << at;
    }
    EXPECT_EQ(capture.text().find("held.cpp"), std::string::npos);
    // Every section the walk reports as free is on a free list, and the
    // count agrees.
    int walked = 0, listed = 0;
    {
        SyncLock lock(heapSectionCache().getSectionMonitor());
        for (SectionCacheSection* s = heapSectionCache().getFirstSection(); s; s = heapSectionCache().getNextSection(s)) walked += MemoryPool::isFree(s);
        for (int i = 0; i < MemoryPool::kFreeListCount; ++i)
            for (SectionCacheSection* s = heapSectionCache().getFirstFreeSection(i); s; s = MemoryPool::getNextFreeSection(s)) ++listed;
    }
    EXPECT_EQ(walked, listed);
    EXPECT_EQ(heapSectionCache().getFreeSectionCount(), listed);
}

// At exit, blocks that a still running thread keeps cached are no leaks.
TEST(SectionCacheTest, ExitDumpLeavesOutCachedBlocks) {
    ChildTrace child = traceInChild([] {
        static std::mutex s_forever;
        s_forever.lock();
        static std::atomic<bool> s_cached{false};
        std::thread([] {
            for (int i = 0; i < 10; ++i) globalFree(globalAlloc(900 + i, "cached.cpp", 1));
            s_cached = true;
            s_forever.lock();  // never returns
        }).detach();
        while (!s_cached) std::this_thread::yield();
        globalAlloc(100, "leak.cpp", 7);
        exit(0);
    });
    const std::string& text = child.text;
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << text;
    size_t memory = text.find("\r\nMemoryPool : 0x");
    ASSERT_NE(memory, std::string::npos) << text;
    std::string heapDump = text.substr(memory);
    EXPECT_NE(heapDump.find("leak.cpp(7) : \r\n{"), std::string::npos) << heapDump;
    EXPECT_EQ(heapDump.find("cached.cpp"), std::string::npos) << heapDump;
}

int32_t sectionId(const void* data) {
    return MemoryPool::getSectionId(
        reinterpret_cast<const SectionCacheSection*>(static_cast<const char*>(data) - MemoryPool::kHeaderSize));
}

// Threads that allocate at once number their sections apart (each thread in
// its own call order) and keep their counts and sizes to themselves; every
// figure read afterwards adds up, and a thread allocating alone again
// numbers its sections one after another.
TEST(SectionCacheTest, ThreadsAllocatingAtOnceKeepIdsAndFiguresExact) {
    constexpr int kThreads = 4, kRounds = 20000, kKept = 24;
    int32_t calls = heapSectionCache().getAllocCallCount();
    int32_t size = heapSectionCache().getAllocSize();
    std::vector<std::vector<void*>> kept(kThreads);
    std::atomic<int> disorders{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &kept, &disorders] {
            std::vector<void*> live(64, nullptr);
            int32_t lastId = 0;
            for (int i = 0; i < kRounds; ++i) {
                void*& slot = live[(i * 7 + t) % live.size()];
                globalFree(slot);
                slot = globalAlloc(520 + (i * 131 + t * 17) % 3500);
                int32_t id = sectionId(slot);
                if (id <= lastId) ++disorders;
                lastId = id;
            }
            for (size_t i = 0; i < live.size(); ++i)
                if (i < kKept) kept[t].push_back(live[i]);
                else globalFree(live[i]);
        });
    for (std::thread& thread : threads) thread.join();

    EXPECT_EQ(disorders.load(), 0);
    EXPECT_EQ(heapSectionCache().getAllocCallCount(), calls + kThreads * kRounds);
    std::vector<int32_t> ids;
    int32_t keptSize = 0;
    for (auto& blocks : kept)
        for (void* p : blocks) {
            ids.push_back(sectionId(p));
            keptSize += heapSectionCache().getSize(p);
        }
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << "two live sections share an id";
    EXPECT_EQ(heapSectionCache().getAllocSize(), size + keptSize);
    EXPECT_GE(heapSectionCache().getPeakAllocSize(), heapSectionCache().getTotalAllocSize());
    for (auto& blocks : kept)
        for (void* p : blocks) globalFree(p);
    EXPECT_EQ(heapSectionCache().getAllocSize(), size);

    // Alone again: past the first new run, each id is one more than the last.
    std::vector<void*> mine;
    int jumps = 0;
    for (int i = 0; i < 300; ++i) {
        mine.push_back(globalAlloc(600));
        if (i > 0 && sectionId(mine[i]) != sectionId(mine[i - 1]) + 1) ++jumps;
    }
    EXPECT_LE(jumps, 1);
    int32_t last = sectionId(mine.back());
    for (void* p : mine) globalFree(p);
    void* next = globalAlloc(600);
    EXPECT_EQ(sectionId(next), last + 1);
    globalFree(next);
}

// Small objects a thread frees wait in its cache for the next request of
// their size: the pool's figures, walks and double-free checks read as if
// they had gone straight back, and an ending thread hands them over.
TEST(SectionCacheTest, CachedObjectsReadAsFreedByTheirPool) {
    constexpr size_t kSize = 48;
    FixedMemory* pool = heapSectionCache().getObjectHeap()->getClassPool(FixedMemoryPool::classIndex(kSize));
    ASSERT_NE(pool, nullptr);
    int allocs = pool->getAllocCount(), frees = pool->getFreeCount(), live = pool->getElementCount();

    void* p = globalAllocObject(kSize);
    globalFreeObject(p, kSize);
    EXPECT_EQ(pool->getElementCount(), live);
    EXPECT_EQ(pool->getAllocCount(), allocs + 1);
    EXPECT_EQ(pool->getFreeCount(), frees + 1);
    {
        TraceCapture trace;
        globalFreeObject(p, kSize);
        EXPECT_EQ(trace.lines().rfind("Attempting to free a free object, Size = 48, Address = 0x", 0), 0u)
            << trace.lines();
    }
    EXPECT_EQ(pool->getFreeCount(), frees + 1);

    void* again = globalAllocObject(kSize);
    EXPECT_EQ(again, p);  // the thread's own freed element comes back first
    EXPECT_EQ(pool->getElementCount(), live + 1);
    EXPECT_EQ(pool->getAllocCount(), allocs + 2);

    // Freed on a thread that then waits: gone from the pool's count at once.
    ParkedThread holder([again] { globalFreeObject(again, kSize); });
    EXPECT_EQ(pool->getElementCount(), live);
    EXPECT_EQ(pool->getFreeCount(), frees + 2);
    holder.release();
    // Many elements freed on threads that end are all the pool's again.
    std::vector<void*> many;
    for (int i = 0; i < 200; ++i) many.push_back(globalAllocObject(kSize));
    std::thread([&many] {
        for (void* q : many) globalFreeObject(q, kSize);
    }).join();
    EXPECT_EQ(pool->getElementCount(), live);
    EXPECT_EQ(pool->getAllocCount(), allocs + 202);
    EXPECT_EQ(pool->getFreeCount(), frees + 202);
}

// A second free of an element still waiting in the thread's cache (no
// figure or walk in between) is refused and reported like any second free:
// the element is handed out once only, and the figures count one free.
TEST(SectionCacheTest, SecondFreeOfACachedObjectIsRefused) {
    constexpr size_t kSize = 96;
    FixedMemory* pool = heapSectionCache().getObjectHeap()->getClassPool(FixedMemoryPool::classIndex(kSize));
    ASSERT_NE(pool, nullptr);
    int frees = pool->getFreeCount(), live = pool->getElementCount();
    void* p = globalAllocObject(kSize);
    void* other = globalAllocObject(kSize);
    globalFreeObject(p, kSize);
    {
        TraceCapture trace;
        globalFreeObject(p, kSize);
        EXPECT_EQ(trace.lines().rfind("Attempting to free a free object, Size = 96, Address = 0x", 0), 0u)
            << trace.lines();
    }
    void* first = globalAllocObject(kSize);
    void* second = globalAllocObject(kSize);
    EXPECT_EQ(first, p);
    EXPECT_NE(second, p);
    EXPECT_NE(second, other);
    // Taken back and freed untouched, the element is freed as usual: its
    // mark went when the cache handed it out.
    {
        TraceCapture trace;
        globalFreeObject(first, kSize);
        EXPECT_EQ(trace.lines(), "");
    }
    EXPECT_EQ(globalAllocObject(kSize), p);
    globalFreeObject(p, kSize);
    globalFreeObject(second, kSize);
    globalFreeObject(other, kSize);
    EXPECT_EQ(pool->getElementCount(), live);
    EXPECT_EQ(pool->getFreeCount(), frees + 5);
}

// Threads take and free pool objects and sections through their caches
// without a lock while another thread keeps emptying every cache (each
// figure read does): no element or section is ever handed to two users,
// and the figures come out exact.
TEST(SectionCacheTest, CachesEmptiedWhileTheirThreadsWorkHandEachBlockOutOnce) {
    constexpr int kThreads = 3, kRounds = 100000;
    constexpr size_t kSlots = 48;
    FixedMemory* pool = heapSectionCache().getObjectHeap()->getClassPool(FixedMemoryPool::classIndex(64));
    ASSERT_NE(pool, nullptr);
    int live = pool->getElementCount();
    int32_t size = heapSectionCache().getAllocSize();
    std::atomic<bool> done{false};
    std::atomic<int> clashes{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &clashes] {
            struct Held {
                uint64_t* p = nullptr;
                uint64_t tag = 0;
                bool object = false;
            };
            std::vector<Held> held(kSlots);
            auto release = [&clashes](Held& slot) {
                if (slot.p[1] != slot.tag) ++clashes;
                if (slot.object)
                    globalFreeObject(slot.p, 64);
                else
                    globalFree(slot.p);
            };
            for (int i = 0; i < kRounds; ++i) {
                Held& slot = held[(i * 5 + t) % kSlots];
                if (slot.p) release(slot);
                slot.object = i % 3 != 0;
                slot.p = static_cast<uint64_t*>(slot.object ? globalAllocObject(64) : globalAlloc(200 + i % 300));
                slot.tag = (uint64_t(t) << 32) | uint32_t(i);
                slot.p[1] = slot.tag;
            }
            for (Held& slot : held) release(slot);
        });
    std::thread visitor([&done, pool] {
        while (!done.load()) {
            pool->getElementCount();
            heapSectionCache().getFreeSectionCount();
        }
    });
    for (std::thread& thread : threads) thread.join();
    done = true;
    visitor.join();

    EXPECT_EQ(clashes.load(), 0);
    EXPECT_EQ(pool->getElementCount(), live);
    EXPECT_EQ(heapSectionCache().getAllocSize(), size);
}

namespace {

// A parser's model as the heap sees it: blocks of 8 to 8000 bytes (small
// ones commoner), seven in ten kept until the model goes and the rest
// dropped a few blocks later. Every block is filled whole with a pattern of
// its own and checked when the model is complete, so a block handed to two
// users, or one that overlaps another, shows as a changed byte.
struct ModelBlock {
    uint8_t* p;
    size_t size;
    uint8_t mark;
};

size_t modelSize(std::mt19937& random) {
    switch (random() % 8) {
    case 0:
        return 8 + random() % 7993;
    case 1:
    case 2:
        return 8 + random() % 505;
    default:
        return 8 + random() % 89;
    }
}

ModelBlock takeModelBlock(size_t size, uint8_t mark) {
    auto* p = static_cast<uint8_t*>(globalAlloc(size));
    std::memset(p, mark, size);
    return {p, size, mark};
}

// What went wrong with the model's blocks, or "" when nothing did.
std::string checkModel(std::vector<ModelBlock> blocks) {
    for (const ModelBlock& block : blocks) {
        if (reinterpret_cast<uintptr_t>(block.p) % 16 != 0) return "a block off the 16-byte grid";
        // The data size of a section cut to measure: the request rounded up
        // to 16, at least 16.
        size_t expected = std::max<size_t>(16, (block.size + 15) & ~size_t(15));
        if (static_cast<size_t>(heapSectionCache().getSize(block.p)) != expected) return "a data size not the request's";
        for (size_t i = 0; i < block.size; ++i)
            if (block.p[i] != block.mark) return "a block written by another user";
    }
    std::sort(blocks.begin(), blocks.end(), [](const ModelBlock& a, const ModelBlock& b) { return a.p < b.p; });
    for (size_t i = 1; i < blocks.size(); ++i)
        if (blocks[i - 1].p + heapSectionCache().getSize(blocks[i - 1].p) + MemoryPool::kHeaderSize > blocks[i].p)
            return "two blocks overlap";
    return "";
}

// Builds and drops rounds models; answers the first fault found.
std::string buildAndDropModels(int rounds, unsigned seed) {
    std::mt19937 random(seed);
    for (int round = 0; round < rounds; ++round) {
        std::vector<ModelBlock> kept;
        ModelBlock young[8] = {};
        for (int i = 0; i < 12000; ++i) {
            auto mark = static_cast<uint8_t>(random());
            ModelBlock block = takeModelBlock(modelSize(random), mark);
            if (random() % 10 >= 3) {
                kept.push_back(block);
                continue;
            }
            ModelBlock& slot = young[i % 8];
            if (slot.p) globalFree(slot.p);
            slot = block;
        }
        for (ModelBlock& slot : young)
            if (slot.p) kept.push_back(slot);
        std::string fault = checkModel(kept);
        for (const ModelBlock& block : kept) globalFree(block.p);
        if (!fault.empty()) return fault;
    }
    return "";
}

// Walks the heap under its monitor: free sections never neighbours, every
// one on a free list, and the count agrees.
void expectHeapWhole() {
    int walked = 0, listed = 0, neighbours = 0;
    {
        SyncLock lock(heapSectionCache().getSectionMonitor());
        bool previousFree = false;
        for (SectionCacheSection* s = heapSectionCache().getFirstSection(); s; s = heapSectionCache().getNextSection(s)) {
            bool isFree = MemoryPool::isFree(s);
            neighbours += isFree && previousFree;
            walked += isFree;
            previousFree = isFree;
        }
        for (int i = 0; i < MemoryPool::kFreeListCount; ++i)
            for (SectionCacheSection* s = heapSectionCache().getFirstFreeSection(i); s; s = MemoryPool::getNextFreeSection(s)) ++listed;
    }
    EXPECT_EQ(neighbours, 0) << "free sections left unmerged";
    EXPECT_EQ(walked, listed);
    EXPECT_EQ(heapSectionCache().getFreeSectionCount(), listed);
}

}  // namespace

// Models built and dropped again and again, on one thread and on four at
// once, mostly through the threads' caches: every block is its own, on the
// grid and of its size, the figures come back exact, and once the caches
// are back every freed section has merged with its free neighbours.
TEST(SectionCacheTest, ModelsDroppedAndBuiltAgainGetBlocksOfTheirOwn) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        int32_t size = heapSectionCache().getAllocSize();
        int32_t calls = heapSectionCache().getAllocCallCount();
        int32_t open = heapSectionCache().getAllocCount() - heapSectionCache().getFreeCount();
        std::vector<std::string> faults(threads);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([t, &faults] { faults[t] = buildAndDropModels(3, 100 + t); });
        for (std::thread& worker : workers) worker.join();
        for (const std::string& fault : faults) EXPECT_EQ(fault, "");
        EXPECT_EQ(heapSectionCache().getAllocSize(), size);
        EXPECT_EQ(heapSectionCache().getAllocCallCount(), calls + threads * 3 * 12000);
        EXPECT_EQ(heapSectionCache().getAllocCount() - heapSectionCache().getFreeCount(), open);
        expectHeapWhole();
    }
    // On this thread too, with its cache still holding the last model.
    EXPECT_EQ(buildAndDropModels(2, 7), "");
    expectHeapWhole();
}

// A thread's cache keeps thousands of sections of one size, not a few
// dozen: a dropped model waits there for the next one.
TEST(SectionCacheTest, CacheKeepsAWholeModelOfOneSize) {
    // Start from empty caches: what earlier tests left there counts against
    // the cache's byte limit and would give this model's list back.
    heapSectionCache().getFreeSectionCount();
    std::vector<void*> blocks;
    for (int i = 0; i < 3000; ++i) blocks.push_back(globalAlloc(600));
    for (void* p : blocks) globalFree(p);
    size_t cached = 0;
    for (void* p : blocks) cached += headerState(p) == kCachedState;
    EXPECT_GE(cached, 2900u);
    // Taken again, the model comes from the cache: the same sections.
    std::vector<void*> again;
    for (int i = 0; i < 3000; ++i) again.push_back(globalAlloc(600));
    std::vector<void*> sortedBefore = blocks, sortedAfter = again;
    std::sort(sortedBefore.begin(), sortedBefore.end());
    std::sort(sortedAfter.begin(), sortedAfter.end());
    std::vector<void*> common;
    std::set_intersection(sortedBefore.begin(), sortedBefore.end(), sortedAfter.begin(), sortedAfter.end(),
                          std::back_inserter(common));
    EXPECT_GE(common.size(), cached);
    for (void* p : again) globalFree(p);
    expectHeapWhole();
}

// When the heap has no room left for a request, the sections the threads'
// caches keep go back to it, merge with their neighbours, and serve the
// request. Run in a child process, as it fills the whole heap.
TEST(SectionCacheTest, AFullHeapTakesBackTheCachesBeforeItRefuses) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::vector<void*> chunks;
        while (void* p = globalAlloc(16u << 20)) chunks.push_back(p);
        std::vector<void*> blocks;
        while (void* p = globalAlloc(8000)) blocks.push_back(p);
        // Three blocks side by side; no other free section holds 16,000 bytes.
        std::sort(blocks.begin(), blocks.end());
        auto next = [](void* p) {
            return static_cast<char*>(p) + MemoryPool::getSectionSize(reinterpret_cast<SectionCacheSection*>(
                                               static_cast<char*>(p) - MemoryPool::kHeaderSize));
        };
        size_t first = 0;
        while (first + 2 < blocks.size() && (next(blocks[first]) != blocks[first + 1] ||
                                             next(blocks[first + 1]) != blocks[first + 2]))
            ++first;
        if (first + 2 >= blocks.size()) _exit(2);
        std::vector<void*> run(blocks.begin() + first, blocks.begin() + first + 3);
        for (void* p : run) globalFree(p);
        for (void* p : run)
            if (headerState(p) != kCachedState) _exit(3);
        int32_t calls = heapSectionCache().getAllocCallCount();
        char* wide = static_cast<char*>(globalAlloc(16000));
        if (!wide) _exit(4);
        if (wide < static_cast<char*>(run[0]) || wide + 16000 > next(run[2])) _exit(5);
        // A request that searched twice is one call, and so is a refused one.
        if (globalAlloc(32u << 20) || heapSectionCache().getAllocCallCount() != calls + 2) _exit(6);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: heap not filled, 3: not cached, 4: refused, 5: elsewhere, 6: calls miscounted";
}

}  // namespace SectionCacheTestLocal
