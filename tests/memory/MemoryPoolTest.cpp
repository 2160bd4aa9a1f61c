#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "TraceCapture.h"
#include "memory/GlobalMemory.h"

namespace MemoryPoolTestLocal {

namespace {

using MemoryPoolSection = MemoryPool::Section;

char* base(MemoryPool& heap) { return static_cast<char*>(heap.getBase()); }
MemoryPoolSection* sectionOfMemoryPool(void* data) { return reinterpret_cast<MemoryPoolSection*>(static_cast<char*>(data) - MemoryPool::kHeaderSize); }

int listFor(const MemoryPool& heap, uint32_t size) {
    if (size < heap.getSplitThreshold()) return 0;
    uint32_t index = (size - heap.getSplitThreshold()) / 32 + 1;
    return index < 31 ? static_cast<int>(index) : 31;
}

// Checks the structure against a walk: sections tile the area, free
// neighbours are always merged, every free section sits in the list of its
// size (the top section last in list 31) and the counts agree.
void expectConsistent(MemoryPool& heap) {
    std::set<const MemoryPoolSection*> freeSections;
    uint32_t total = 0;
    bool previousFree = false;
    const MemoryPoolSection* last = nullptr;
    for (MemoryPoolSection* s = heap.getFirstSection(); s; s = heap.getNextSection(s)) {
        total += MemoryPool::getSectionSize(s);
        bool isFree = MemoryPool::isFree(s);
        EXPECT_FALSE(isFree && previousFree) << "unmerged neighbours at " << s;
        if (isFree) freeSections.insert(s);
        previousFree = isFree;
        last = s;
    }
    EXPECT_EQ(total, heap.getSize());
    std::set<const MemoryPoolSection*> listed;
    for (int i = 0; i < MemoryPool::kFreeListCount; ++i) {
        for (MemoryPoolSection* s = heap.getFirstFreeSection(i); s; s = MemoryPool::getNextFreeSection(s)) {
            EXPECT_TRUE(listed.insert(s).second);
            bool isTop = s == last && i == 31 && !MemoryPool::getNextFreeSection(s);
            if (!isTop) { EXPECT_EQ(listFor(heap, MemoryPool::getSectionSize(s)), i); }
        }
    }
    EXPECT_EQ(listed, freeSections);
    EXPECT_EQ(heap.getFreeSectionCount(), static_cast<int32_t>(freeSections.size()));
}

// findSectionData against a plain walk, at the first, middle and last byte
// of every section.
void expectMapAgrees(MemoryPool& heap) {
    for (MemoryPoolSection* s = heap.getFirstSection(); s; s = heap.getNextSection(s)) {
        char* start = reinterpret_cast<char*>(s);
        void* expected = MemoryPool::isFree(s) ? nullptr : MemoryPool::getSectionData(s);
        for (char* p : {start, start + MemoryPool::getSectionSize(s) / 2, start + MemoryPool::getSectionSize(s) - 1}) {
            if (p - base(heap) >= static_cast<ptrdiff_t>(heap.getCommitSize())) continue;
            EXPECT_EQ(heap.findSectionData(p), expected) << "offset " << (p - base(heap));
        }
    }
}

// A heap that hands out sections at a multiple of an alignment, as the
// process heap does for pool blocks.
struct AligningHeap : MemoryPool {
    using MemoryPool::MemoryPool;
    void* allocAligned(size_t size, uint32_t alignment, bool tracked = false) {
        int32_t dataSize = 0;
        return allocAlignedSection(size, alignment, tracked, 1, tracked ? "aligned" : nullptr, 0, &dataSize);
    }
};

}  // namespace

TEST(MemoryPoolTest, FreshHeapSplitsTheTopFromTheFront) {
    MemoryPool heap(1 << 20, 512);
    ASSERT_NE(heap.getBase(), nullptr);
    EXPECT_EQ(heap.getCommitSize(), 4096u);
    EXPECT_EQ(heap.getFirstFreeSection(31), heap.getFirstSection());
    EXPECT_EQ(heap.getFirstFreeSection(32), nullptr);
    EXPECT_EQ(heap.getFirstFreeSection(-1), nullptr);

    void* p = heap.alloc(100);
    // 100 + 16 header, rounded to 16: a section of 128 at the base.
    EXPECT_EQ(p, base(heap) + 16);
    MemoryPoolSection* s = sectionOfMemoryPool(p);
    EXPECT_EQ(MemoryPool::getSectionSize(s), 128);
    EXPECT_EQ(MemoryPool::getDataSize(s), 112);
    EXPECT_EQ(heap.getSize(p), 112);
    EXPECT_EQ(MemoryPool::getSectionId(s), 1);
    EXPECT_EQ(heap.getSplitCount(), 1);
    MemoryPoolSection* top = heap.getNextSection(s);
    EXPECT_TRUE(MemoryPool::isFree(top));
    EXPECT_EQ(MemoryPool::getSectionId(top), -1);
    EXPECT_EQ(heap.getFirstFreeSection(31), top);
    EXPECT_EQ(MemoryPool::getSectionSize(top), (1 << 20) - 128);
    expectConsistent(heap);
}

TEST(MemoryPoolTest, SmallRemaindersAreTakenWholeAndMiddleOnesPassedOver) {
    MemoryPool heap(1 << 20, 512);
    // A free section of 1024 bytes between two allocated ones.
    void* hole = heap.alloc(1024 - 16);
    void* guard = heap.alloc(64);
    ASSERT_EQ(heap.free(hole), 1008);
    MemoryPoolSection* free1024 = sectionOfMemoryPool(hole);
    ASSERT_TRUE(MemoryPool::isFree(free1024));

    struct Case {
        size_t request;
        bool takesHole;
        int padding;  // in 16-byte units
    };
    // need = request + 16 rounded to 16; the remainder decides.
    for (Case c : {Case{1008, true, 0}, Case{992, true, 1}, Case{976, true, 2}, Case{960, false, 0},
                   Case{600, false, 0}}) {
        SCOPED_TRACE(c.request);
        void* p = heap.alloc(c.request);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p == hole, c.takesHole);
        if (c.takesHole) {
            EXPECT_EQ(MemoryPool::getSectionSize(sectionOfMemoryPool(p)), 1024);
            EXPECT_EQ(heap.getSize(p), 1024 - 16 - 16 * c.padding);
        } else {
            EXPECT_TRUE(MemoryPool::isFree(free1024));  // a remainder of 48 to 511 bytes is passed over
            EXPECT_GT(p, guard);
        }
        heap.free(p);
        expectConsistent(heap);
    }
    // The bins pass over a section of the wrong size without looking at it:
    // the last request looked at the top section alone.
    EXPECT_EQ(heap.getLastSearchCount(), 1);
}

TEST(MemoryPoolTest, LargeRemaindersSplitOffTheEnd) {
    MemoryPool heap(1 << 20, 512);
    void* hole = heap.alloc(2048 - 16);
    heap.alloc(64);
    heap.free(hole);
    int splits = heap.getSplitCount();
    void* p = heap.alloc(1024 - 16);
    // The allocation takes the end; the front stays free, listed for its new size.
    EXPECT_EQ(static_cast<char*>(p), static_cast<char*>(hole) + 1024);
    EXPECT_EQ(heap.getSplitCount(), splits + 1);
    MemoryPoolSection* front = sectionOfMemoryPool(hole);
    EXPECT_TRUE(MemoryPool::isFree(front));
    EXPECT_EQ(MemoryPool::getSectionSize(front), 1024);
    EXPECT_EQ(heap.getFirstFreeSection(listFor(heap, 1024)), front);
    // Freeing it merges the two halves again.
    heap.free(p);
    EXPECT_EQ(MemoryPool::getSectionSize(front), 2048);
    expectConsistent(heap);
}

TEST(MemoryPoolTest, FreesMergeWithFreeNeighboursInEitherOrder) {
    for (bool lowerFirst : {true, false}) {
        MemoryPool heap(1 << 20, 512);
        void* a = heap.alloc(200);
        void* b = heap.alloc(300);
        void* c = heap.alloc(400);
        heap.alloc(50);
        int merges = heap.getMergeCount();
        heap.free(lowerFirst ? a : b);
        heap.free(lowerFirst ? b : a);
        EXPECT_EQ(heap.getMergeCount(), merges + 1);
        MemoryPoolSection* merged = sectionOfMemoryPool(a);
        EXPECT_TRUE(MemoryPool::isFree(merged));
        EXPECT_EQ(heap.getNextSection(merged), sectionOfMemoryPool(c));
        expectConsistent(heap);
    }
}

TEST(MemoryPoolTest, FreeingBelowTheTopGrowsTheTop) {
    MemoryPool heap(1 << 20, 512);
    void* a = heap.alloc(100);
    void* b = heap.alloc(100);
    int freeSections = heap.getFreeSectionCount();
    heap.free(b);
    EXPECT_EQ(heap.getFreeSectionCount(), freeSections);
    EXPECT_EQ(heap.getFirstFreeSection(31), sectionOfMemoryPool(b));
    EXPECT_EQ(MemoryPool::getSectionSize(sectionOfMemoryPool(b)), (1 << 20) - 128);
    heap.free(a);
    EXPECT_EQ(heap.getFirstFreeSection(31), heap.getFirstSection());
    EXPECT_EQ(heap.getNextSection(heap.getFirstSection()), nullptr);
    expectConsistent(heap);
}

TEST(MemoryPoolTest, BadFreesAreRefused) {
    MemoryPool heap(1 << 20, 512);
    char* p = static_cast<char*>(heap.alloc(64));
    int local = 0;
    EXPECT_EQ(heap.free(p + 16), 0);             // inside a section
    EXPECT_EQ(heap.free(&local), 0);             // outside the area
    EXPECT_EQ(heap.free(base(heap) + 100000), 0);  // beyond the committed part
    EXPECT_EQ(heap.free(nullptr), 0);
    EXPECT_EQ(heap.free(p), 64);
    EXPECT_EQ(heap.free(p), 0);                  // second free
    expectConsistent(heap);
}

TEST(MemoryPoolTest, TrackedSectionsCarryTheirRecord) {
    MemoryPool heap(1 << 20, 512);
    void* p = heap.alloc(100, 7, "file.cpp", 12);
    MemoryPoolSection* s = sectionOfMemoryPool(p);
    EXPECT_TRUE(MemoryPool::hasTrackData(s));
    // 100 + 16 header + 16 record, rounded to 16.
    EXPECT_EQ(MemoryPool::getSectionSize(s), 144);
    EXPECT_EQ(MemoryPool::getDataSize(s), 112);
    MemoryTrackData* record = MemoryPool::getTrackData(s);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(record), reinterpret_cast<char*>(s) + 144 - 16);
    EXPECT_STREQ(record->file, "file.cpp");
    EXPECT_EQ(record->line, 12);
    EXPECT_EQ(record->tag, 7);
    EXPECT_EQ(MemoryPool::getTrackData(sectionOfMemoryPool(heap.alloc(10))), nullptr);
}

TEST(MemoryPoolTest, PageMapFindsTheSectionOfAnyAddress) {
    MemoryPool heap(1 << 20, 512);
    char* big = static_cast<char*>(heap.alloc(3 * 4096));
    char* small = static_cast<char*>(heap.alloc(40));
    EXPECT_EQ(heap.findSectionData(big + 5000), big);
    EXPECT_EQ(heap.findSectionData(big - 16), big);  // the header belongs to its section
    EXPECT_EQ(heap.findSectionData(small + 39), small);
    EXPECT_EQ(heap.findSectionData(small + 48), nullptr);  // the top section
    heap.free(big);
    EXPECT_EQ(heap.findSectionData(big + 5000), nullptr);
    EXPECT_EQ(heap.findSectionData(small), small);
    int local = 0;
    EXPECT_EQ(heap.findSectionData(&local), nullptr);
    expectMapAgrees(heap);
}

TEST(MemoryPoolTest, RandomWorkKeepsEveryRule) {
    MemoryPool heap(32 << 20, 512);
    std::mt19937 random(42);
    std::map<char*, size_t> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            size_t size = random() % 3 == 0 ? random() % 20000 : random() % 600;
            bool tracked = random() % 4 == 0;
            char* p = static_cast<char*>(tracked ? heap.alloc(size, 1, "random", step) : heap.alloc(size));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            ASSERT_GE(static_cast<size_t>(heap.getSize(p)), size);
            std::memset(p, step & 0xFF, size);
            live[p] = size;
        } else {
            auto victim = live.begin();
            std::advance(victim, random() % live.size());
            ASSERT_GE(static_cast<size_t>(heap.free(victim->first)), victim->second);
            live.erase(victim);
        }
        if (step % 500 == 0) {
            expectConsistent(heap);
            expectMapAgrees(heap);
        }
    }
    // No two live blocks overlap.
    char* end = nullptr;
    for (auto& [p, size] : live) {
        EXPECT_GE(p, end);
        end = p + size;
    }
    expectConsistent(heap);
    expectMapAgrees(heap);
    for (auto& [p, size] : live) heap.free(p);
    // Everything given back merges into one free top section.
    EXPECT_EQ(heap.getFirstFreeSection(31), heap.getFirstSection());
    EXPECT_EQ(heap.getNextSection(heap.getFirstSection()), nullptr);
    EXPECT_EQ(heap.getFreeSectionCount(), 1);
}

// The space before an aligned section stays free for others: a 16-byte
// gap, too small for a free section, moves the section on to the next
// multiple instead.
TEST(MemoryPoolTest, AlignedSectionsLeaveTheSpaceBeforeThemFree) {
    AligningHeap heap(1 << 20, 512);
    char* first = static_cast<char*>(heap.alloc(200));  // a section of 224 bytes
    ASSERT_EQ(first, base(heap) + 16);
    char* aligned = static_cast<char*>(heap.allocAligned(1000, 256));
    // At base + 256 its header would leave 16 bytes after the first section.
    EXPECT_EQ(aligned, base(heap) + 512);
    EXPECT_EQ(heap.getSize(aligned), 1008);
    MemoryPoolSection* gap = heap.getNextSection(sectionOfMemoryPool(first));
    EXPECT_TRUE(MemoryPool::isFree(gap));
    EXPECT_EQ(MemoryPool::getSectionSize(gap), 512 - 16 - 224);
    // The gap serves a request that fits it.
    char* inGap = static_cast<char*>(heap.alloc(240));
    EXPECT_LT(inGap, aligned);
    expectConsistent(heap);
    expectMapAgrees(heap);
    EXPECT_EQ(heap.free(aligned), 1008);
    EXPECT_EQ(heap.free(inGap), 240);
    EXPECT_EQ(heap.free(first), 208);
    EXPECT_EQ(heap.getFreeSectionCount(), 1);
}

TEST(MemoryPoolTest, RandomAlignedWorkKeepsEveryRule) {
    AligningHeap heap(32 << 20, 512);
    std::mt19937 random(7);
    std::map<char*, size_t> live;
    for (int step = 0; step < 4000; ++step) {
        if (live.empty() || random() % 3 != 0) {
            size_t size = random() % 600 + (random() % 4 == 0 ? random() % 20000 : 0);
            char* p;
            if (random() % 3 == 0) {
                uint32_t alignment = 16u << (random() % 12);
                p = static_cast<char*>(heap.allocAligned(size, alignment, random() % 2 == 0));
                ASSERT_NE(p, nullptr);
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << alignment;
            } else {
                p = static_cast<char*>(heap.alloc(size));
                ASSERT_NE(p, nullptr);
            }
            ASSERT_GE(static_cast<size_t>(heap.getSize(p)), size);
            ASSERT_LT(static_cast<size_t>(heap.getSize(p)), size + 64);
            std::memset(p, step & 0xFF, size);
            live[p] = size;
        } else {
            auto victim = live.begin();
            std::advance(victim, random() % live.size());
            ASSERT_GE(static_cast<size_t>(heap.free(victim->first)), victim->second);
            live.erase(victim);
        }
        if (step % 500 == 0) {
            expectConsistent(heap);
            expectMapAgrees(heap);
        }
    }
    char* end = nullptr;
    for (auto& [p, size] : live) {
        EXPECT_GE(p, end);
        end = p + size;
    }
    expectConsistent(heap);
    expectMapAgrees(heap);
    for (auto& [p, size] : live) heap.free(p);
    EXPECT_EQ(heap.getFirstFreeSection(31), heap.getFirstSection());
    EXPECT_EQ(heap.getFreeSectionCount(), 1);
}

// Thousands of free sections of every size between allocated ones: each
// request looks at a handful of them, never walks a list, and takes a free
// section whenever one fits by the remainder rule, leaving the top alone.
TEST(MemoryPoolTest, SearchLooksAtAFewSectionsHoweverManyAreFree) {
    AligningHeap heap(64 << 20, 512);
    std::mt19937 random(5);
    std::vector<void*> blocks;
    for (int i = 0; i < 20000; ++i) blocks.push_back(heap.alloc(16 + random() % 6000));
    for (size_t i = 0; i < blocks.size(); i += 2) heap.free(blocks[i]);
    ASSERT_GT(heap.getFreeSectionCount(), 9000);
    MemoryPoolSection* top = heap.getFirstFreeSection(31);
    while (MemoryPool::getNextFreeSection(top)) top = MemoryPool::getNextFreeSection(top);
    auto anyHoleFits = [&](uint32_t need) {
        for (MemoryPoolSection* s = heap.getFirstSection(); s; s = heap.getNextSection(s)) {
            if (!MemoryPool::isFree(s) || s == top) continue;
            uint32_t size = MemoryPool::getSectionSize(s);
            if (size >= need && (size - need < 33 || size - need >= 512)) return true;
        }
        return false;
    };
    for (uint32_t request = 8; request < 9000; request += 97) {
        SCOPED_TRACE(request);
        bool fits = anyHoleFits((request + 16 + 15) & ~15u);
        char* p = static_cast<char*>(heap.alloc(request));
        ASSERT_NE(p, nullptr);
        EXPECT_LE(heap.getLastSearchCount(), 26);
        EXPECT_EQ(p < reinterpret_cast<char*>(top), fits);
        heap.free(p);
        p = static_cast<char*>(heap.allocAligned(request, 4096));
        ASSERT_NE(p, nullptr);
        EXPECT_LE(heap.getLastSearchCount(), 40);
        heap.free(p);
    }
    EXPECT_LE(heap.getMaxSearchCount(), 40);
    expectConsistent(heap);
}

TEST(MemoryPoolTest, CommitsPageByPageAndEndsAtTheArea) {
    MemoryPool heap(8192, 512);
    EXPECT_EQ(heap.getSize(), 8192u);
    void* a = heap.alloc(5000);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(heap.getCommitSize(), 8192u);
    EXPECT_EQ(heap.alloc(5000), nullptr);  // the top section is too small
    // A request that leaves at most 32 bytes takes the rest of the area.
    uint32_t rest = MemoryPool::getSectionSize(heap.getFirstFreeSection(31));
    void* b = heap.alloc(rest - 16 - 32);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(heap.getFirstFreeSection(31), nullptr);
    EXPECT_EQ(heap.alloc(1), nullptr);
    heap.free(b);
    EXPECT_NE(heap.alloc(1), nullptr);
    expectConsistent(heap);
    EXPECT_EQ(MemoryPool(0, 512).alloc(1), nullptr);
}

TEST(MemoryPoolTest, DumpTexts) {
    MemoryPool heap(8192, 512);
    char text[64];
    {
        TraceCapture trace;
        heap.memoryDump();
        std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(heap.getBase()));
        EXPECT_EQ(trace.lines(), std::string("\nMemoryPool : 0x") + text +
                                     "\nTotal number of alloc calls : 0\n"
                                     "Total commited size : 0x1000 = 4096\n"
                                     "Search count (Ave/Max): 0 / 0\n"
                                     "Total number of sections : 1\n\n");
    }
    void* tracked = heap.alloc(100, 1, "file.cpp", 12);
    void* plain = heap.alloc(40);
    TraceCapture trace;
    heap.memoryDump();
    char first[32], second[32];
    std::snprintf(first, sizeof first, "%" PRIxPTR, reinterpret_cast<uintptr_t>(sectionOfMemoryPool(tracked)));
    std::snprintf(second, sizeof second, "%" PRIxPTR, reinterpret_cast<uintptr_t>(sectionOfMemoryPool(plain)));
    EXPECT_EQ(trace.text(), std::string("\r\nMemoryPool : 0x") + text +
                                "\r\nTotal number of alloc calls : 2\r\n"
                                "Total commited size : 0x1000 = 4096\r\n"
                                "Search count (Ave/Max): 0 / 1\r\n"
                                "file.cpp(12) : \r\n{1}, Size = 112, at = 0x" + first +
                                "\r\n{2}, Size = 48, at = 0x" + second +
                                "\r\nTotal Memory Leaks : 2\r\n"
                                "Total number of sections : 3\r\n\r\n");
}

namespace {

// How many of the pages from first to end (page-aligned) are in memory.
size_t residentPages(const char* first, const char* end) {
    size_t pages = static_cast<size_t>(end - first) / MemoryPool::kPageSize;
    std::vector<unsigned char> resident(pages);
    if (mincore(const_cast<char*>(first), pages * MemoryPool::kPageSize, resident.data()) != 0) return pages;
    size_t count = 0;
    for (unsigned char page : resident) count += page & 1;
    return count;
}

}  // namespace

// Once enough is freed, the whole pages of large free sections leave the
// process (the system takes them back; they read as zeros when touched
// again), so that a dropped model no longer weighs on its memory. Small
// free sections and memory still taken keep their pages.
TEST(MemoryPoolTest, PagesOfWhatIsFreedLeaveTheProcess) {
    constexpr size_t kBig = 24u << 20;
    MemoryPool heap(64u << 20, 512);
    char* kept = static_cast<char*>(heap.alloc(4096));
    char* big = static_cast<char*>(heap.alloc(kBig));
    char* small = static_cast<char*>(heap.alloc(8192));
    char* after = static_cast<char*>(heap.alloc(4096));
    ASSERT_TRUE(kept && big && small && after);
    for (char* p : {kept, big, small, after}) std::memset(p, 0x5A, p == big ? kBig : (p == small ? 8192 : 4096));
    auto page = [](const char* p) {
        return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(MemoryPool::kPageSize - 1));
    };
    const char* inner = page(big) + MemoryPool::kPageSize;
    const char* innerEnd = page(big + kBig) - MemoryPool::kPageSize;
    heap.free(small);
    heap.free(big);  // with the small one, more than the heap waits for
    EXPECT_EQ(residentPages(inner, innerEnd), 0u);
    EXPECT_EQ(kept[100], 0x5A);
    EXPECT_EQ(after[100], 0x5A);
    // Taken again, the memory serves as before.
    char* again = static_cast<char*>(heap.alloc(kBig));
    ASSERT_NE(again, nullptr);
    std::memset(again, 1, kBig);
    EXPECT_EQ(again[kBig - 1], 1);
    expectConsistent(heap);
}

// Each return gives back what changed since the last one: free sections
// whose pages already went back and that nobody took since are passed
// over, however many there are, and one taken and freed again goes back
// again.
TEST(MemoryPoolTest, AReturnPassesOverSectionsGivenBackBefore) {
    constexpr int kIdle = 64;
    constexpr size_t kIdleSize = 32u << 10;
    constexpr size_t kRound = 16u << 20;  // as much as the heap waits for
    MemoryPool heap(64u << 20, 512);
    std::vector<char*> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(static_cast<char*>(heap.alloc(kIdleSize)));
        ASSERT_NE(heap.alloc(64), nullptr);  // keeps the idle sections apart
    }
    for (char* p : idle) {
        ASSERT_NE(p, nullptr);
        std::memset(p, 0x5A, kIdleSize);
    }
    for (char* p : idle) heap.free(p);
    // Each round frees enough for a return: the top, and what changed.
    auto round = [&heap] {
        uint64_t before = heap.getPageReturnCount();
        void* big = heap.alloc(kRound);
        EXPECT_NE(big, nullptr);
        heap.free(big);
        return heap.getPageReturnCount() - before;
    };
    EXPECT_EQ(round(), uint64_t(kIdle) + 1);
    EXPECT_EQ(round(), 1u);
    EXPECT_EQ(round(), 1u);
    char* again = static_cast<char*>(heap.alloc(kIdleSize));
    ASSERT_NE(std::find(idle.begin(), idle.end(), again), idle.end()) << "an idle section fits best";
    std::memset(again, 1, kIdleSize);
    heap.free(again);
    EXPECT_EQ(round(), 2u);
    auto page = [](const char* p) {
        return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(MemoryPool::kPageSize - 1));
    };
    EXPECT_EQ(residentPages(page(again) + MemoryPool::kPageSize, page(again + kIdleSize)), 0u);
    expectConsistent(heap);
}

namespace {

// Large sections taken apart from each other and written, so each leaves a
// hole of resident pages when freed.
void takeHoles(MemoryPool& heap, int count, size_t size, std::vector<char*>& holes) {
    for (int i = 0; i < count; ++i) {
        holes.push_back(static_cast<char*>(heap.alloc(size)));
        ASSERT_NE(holes.back(), nullptr);
        ASSERT_NE(heap.alloc(64), nullptr);  // keeps the holes apart
        std::memset(holes.back(), 0x5A, size);
    }
}

}  // namespace

// Thousands of large free sections, each freed by itself between taken
// ones, as a big model let go of leaves the heap: no one free gives back
// more than a step's ranges, however many sections changed since the last
// return, and as frees go on every one of them goes back all the same.
TEST(MemoryPoolTest, AFreeGivesBackAStepOfAFragmentedHeapAtMost) {
    constexpr int kHoles = 2048;
    constexpr size_t kHoleSize = 32u << 10;
    constexpr size_t kRound = 16u << 20;
    constexpr int kMostRounds = 64;
    MemoryPool heap(256u << 20, 512);
    std::vector<char*> holes;
    ASSERT_NO_FATAL_FAILURE(takeHoles(heap, kHoles, kHoleSize, holes));
    uint64_t most = 0;
    auto freeCounted = [&heap, &most](void* p) {
        uint64_t before = heap.getPageReturnCount();
        heap.free(p);
        most = std::max(most, heap.getPageReturnCount() - before);
    };
    auto page = [](const char* p) {
        return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(MemoryPool::kPageSize - 1));
    };
    auto residentHoles = [&] {
        int count = 0;
        for (const char* hole : holes)
            count += residentPages(page(hole) + MemoryPool::kPageSize, page(hole + kHoleSize)) > 0;
        return count;
    };
    for (char* p : holes) freeCounted(p);
    EXPECT_GT(residentHoles(), 0) << "the last return goes on at later frees";
    // Later frees: a big block taken from the top and given back, a round
    // at a time.
    int rounds = 0;
    for (; rounds < kMostRounds && residentHoles() > 0; ++rounds) {
        void* big = heap.alloc(kRound);
        ASSERT_NE(big, nullptr);
        freeCounted(big);
    }
    EXPECT_EQ(residentHoles(), 0);
    EXPECT_LE(most, static_cast<uint64_t>(MemoryPool::kPageReturnsPerStep));
    EXPECT_GE(heap.getPageReturnCount(), static_cast<uint64_t>(kHoles));
    expectConsistent(heap);
}

// Frees made while returns are deferred give back nothing, however much
// they make due; the return then goes on only in the steps asked for, each
// within its count, until every freed section has gone back.
TEST(MemoryPoolTest, DeferredReturnsGoBackInTheStepsAskedFor) {
    constexpr int kHoles = 512;
    constexpr size_t kHoleSize = 32u << 10;
    constexpr int kStep = 10;
    MemoryPool heap(256u << 20, 512);
    std::vector<char*> holes;
    ASSERT_NO_FATAL_FAILURE(takeHoles(heap, kHoles, kHoleSize, holes));
    void* big = heap.alloc(16u << 20);
    ASSERT_NE(big, nullptr);
    {
        MemoryPool::ReturnsDeferred deferred(heap);
        for (char* p : holes) heap.free(p);
        heap.free(big);
        EXPECT_EQ(heap.getPageReturnCount(), 0u);
        EXPECT_TRUE(heap.hasPagesToReturn());
    }
    uint64_t most = 0;
    int steps = 0;
    for (; steps < kHoles && heap.hasPagesToReturn(); ++steps) {
        uint64_t before = heap.getPageReturnCount();
        heap.returnPagesStep(kStep);
        most = std::max(most, heap.getPageReturnCount() - before);
    }
    EXPECT_FALSE(heap.hasPagesToReturn());
    EXPECT_LE(most, static_cast<uint64_t>(kStep));
    EXPECT_GE(steps, kHoles / kStep);
    auto page = [](const char* p) {
        return reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(MemoryPool::kPageSize - 1));
    };
    for (const char* hole : holes)
        EXPECT_EQ(residentPages(page(hole) + MemoryPool::kPageSize, page(hole + kHoleSize)), 0u);
    expectConsistent(heap);
}

// The C library's allocator is asked to trim once the heap has freed half
// of what it holds committed since the last trim: at every return while
// the heap is small, seldom once it holds much.
TEST(MemoryPoolTest, TheLibraryTrimsAsOftenAsHalfTheHeapIsFreed) {
    constexpr size_t kRound = 16u << 20;
    struct Case {
        size_t held;
        int rounds;
        uint64_t trims;
    };
    for (const Case& c : {Case{0, 3, 3}, Case{96u << 20, 8, 2}}) {
        SCOPED_TRACE(c.held);
        MemoryPool heap(256u << 20, 512);
        ASSERT_TRUE(c.held == 0 || heap.alloc(c.held));
        for (int i = 0; i < c.rounds; ++i) {
            void* big = heap.alloc(kRound);
            ASSERT_NE(big, nullptr);
            heap.free(big);
        }
        EXPECT_EQ(heap.getLibraryTrimCount(), c.trims);
    }
}

}  // namespace MemoryPoolTestLocal
