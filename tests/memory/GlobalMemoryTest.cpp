/*
 * Exercises the process-wide heap together with the object pools, string pools and block allocator
 * that draw on it. The heap is shared by the whole process and keeps its counters from test to
 * test, so the tests note a counter first and compare against that value instead of expecting
 * absolute numbers. Single-threaded cases cover size limits, tracking records and address lookup;
 * two more move blocks between threads and check that the sums still balance. The dump written at
 * exit is checked in a child process, because it needs a process that really ends.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "core/Class.h"
#include "memory/GlobalMemory.h"
#include "util/OrderedVector.h"

namespace GlobalMemoryTestLocal {

namespace {

GlobalMemory& heap() { return globalMemory(); }
using Section = MemoryPool::Section;
// A section's header lies directly before its data, so stepping back by the header size reaches
// it. This holds only for the start of a section's data; an element of a pool has no such header
// of its own.
Section* sectionOf(void* data) { return reinterpret_cast<Section*>(static_cast<char*>(data) - MemoryPool::kHeaderSize); }

// Walks the sections without taking a lock, so call it only while no other thread uses the heap.
// The stress test does so before its threads start and after they are joined.
int allocatedSections() {
    int count = 0;
    for (Section* s = heap().getFirstSection(); s; s = heap().getNextSection(s)) count += !MemoryPool::isFree(s);
    return count;
}

// Adds up the elements in use over the size classes. Unlike the byte counters, this asks the pools
// themselves, so it gives the stress test a second, independent account.
int liveElements(FixedMemoryPool* pool) {
    int count = 0;
    for (int i = 0; i < FixedMemoryPool::kClassCount; ++i) count += pool->getClassPool(i)->getElementCount();
    return count;
}

class StressObject : public ObjectRefCount {
    LARK_DECLARE_CLASS(StressObject)
public:
    // The stress test overwrites just these bytes with its mark, which leaves the reference count
    // and the rest of the object intact for the delete.
    char m_payload[40];
};

LARK_IMPLEMENT_CLASS(StressObject, ObjectRefCount)

}  // namespace

TEST(GlobalMemoryTest, ObjectRequestsBySize) {
    EXPECT_EQ(globalAllocObject(0), nullptr);  // a size class below the first
    FixedMemoryPool* objects = heap().getObjectHeap();
    struct Case {
        size_t size;
        int classIndex;  // -1: the heap itself
    };
    // Classes step by 4 bytes: 13 rounds up to 16, which is class 3, and 511 rounds up to 512,
    // class 127. An object of exactly 512 bytes already goes to the heap, though class 127 would
    // have room for it.
    for (Case c : {Case{1, 0}, Case{13, 3}, Case{511, 127}, Case{512, -1}, Case{5000, -1}}) {
        SCOPED_TRACE(c.size);
        int32_t objectSize = heap().getObjectAllocSize();
        int32_t allocSize = heap().getAllocSize();
        void* p = globalAllocObject(c.size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kObjectAlignment, 0u);
        if (c.classIndex >= 0) {
            EXPECT_TRUE(objects->getClassPool(c.classIndex)->isElement(p));
            // The counter moves by the size of the class, not of the request: 13 bytes add (3 + 1)
            // * 4 = 16.
            EXPECT_EQ(heap().getObjectAllocSize(), objectSize + (c.classIndex + 1) * 4);
        } else {
            // The heap may hand out more than was asked, so the test reads the real size back and
            // expects the counter to move by that.
            EXPECT_GE(heap().getSize(p), static_cast<int32_t>(c.size));
            EXPECT_EQ(heap().getAllocSize(), allocSize + heap().getSize(p));
        }
        globalFreeObject(p, c.size);
        EXPECT_EQ(heap().getObjectAllocSize(), objectSize);
        EXPECT_EQ(heap().getAllocSize(), allocSize);
    }
}

// Class allocators hand odd-sized objects and exceptions to globalFree
// whichever allocator gave them.
TEST(GlobalMemoryTest, GlobalFreeTakesBackEveryKindOfBlock) {
    int32_t objectFrees = heap().getObjectFreeCount();
    int32_t objectSize = heap().getObjectAllocSize();
    void* pooled = globalAllocObject(40);
    globalFree(pooled);
    // The free is booked under objects although it came in through the general call, so the
    // address alone must have led to the right pool.
    EXPECT_EQ(heap().getObjectFreeCount(), objectFrees + 1);
    EXPECT_EQ(heap().getObjectAllocSize(), objectSize);
    EXPECT_EQ(globalAllocObject(40), pooled);  // back on its pool's free list
    globalFreeObject(pooled, 40);

    int32_t frees = heap().getFreeCount();
    void* plain = globalAlloc(40);
    globalFree(plain);
    EXPECT_EQ(heap().getFreeCount(), frees + 1);
    globalFree(plain);  // a second free does nothing
    // Null and an address on the stack are ignored as well; the free count below covers all three
    // calls.
    globalFree(nullptr);
    int local = 0;
    globalFree(&local);
    EXPECT_EQ(heap().getFreeCount(), frees + 1);
}

TEST(GlobalMemoryTest, HeapCountersReturnToWhereTheyWere) {
    int32_t size = heap().getAllocSize();
    int32_t count = heap().getAllocCount();
    void* p = globalAlloc(1000, "here.cpp", 3);
    MemoryTrackData* record = MemoryPool::getTrackData(sectionOf(p));
    // The record is tested for null first because the checks after it read through it.
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->file, "here.cpp");
    EXPECT_EQ(record->tag, 1);
    EXPECT_EQ(heap().getAllocSize(), size + heap().getSize(p));
    EXPECT_EQ(heap().getAllocCount(), count + 1);
    // The peak can never lie below the current total, whatever earlier tests allocated.
    EXPECT_GE(heap().getPeakAllocSize(), heap().getTotalAllocSize());
    globalFree(p);
    EXPECT_EQ(heap().getAllocSize(), size);
}

// Counts made on another thread show while it runs and stay after it ends;
// blocks it made and this thread frees balance out.
TEST(GlobalMemoryTest, CountsOfOtherThreadsAreSummed) {
    int32_t strings = heap().getStringAllocCount(), stringFrees = heap().getStringFreeCount();
    int32_t stringSize = heap().getStringAllocSize();
    int32_t objects = heap().getObjectAllocCount();
    std::vector<void*> made;
    std::mutex step;
    // Taken before the worker starts, so that the worker is sure to block on it at its end and
    // cannot exit before the counts have been read.
    std::unique_lock<std::mutex> hold(step);
    std::mutex doneLock;
    bool done = false;
    std::thread worker([&] {
        // The worker alone touches the list until it sets the flag; the main thread uses it only
        // after the join, so the list needs no lock of its own.
        for (int i = 0; i < 100; ++i) made.push_back(globalAllocString(40));
        for (int i = 0; i < 30; ++i) globalFreeString(made[i], 40);
        globalFreeObject(globalAllocObject(24), 24);
        {
            std::lock_guard<std::mutex> guard(doneLock);
            done = true;
        }
        std::lock_guard<std::mutex> wait(step);  // stays alive until the main thread has looked
    });
    // Polls a flag instead of joining: the worker is waiting for the mutex held here, so a join at
    // this point would never return.
    for (;;) {
        std::lock_guard<std::mutex> guard(doneLock);
        if (done) break;
    }
    // These checks must not leave the test early: destroying a thread that has not been joined
    // terminates the process.
    EXPECT_EQ(heap().getStringAllocCount(), strings + 100);
    EXPECT_EQ(heap().getStringFreeCount(), stringFrees + 30);
    // 100 strings made and 30 freed leave 70 * 40 = 2800 bytes. As 40 is a multiple of 4, no
    // rounding enters the sum.
    EXPECT_EQ(heap().getStringAllocSize(), stringSize + 70 * 40);
    EXPECT_EQ(heap().getObjectAllocCount(), objects + 1);
    hold.unlock();
    worker.join();
    // The allocation count only rises; frees are counted separately. It must therefore still stand
    // at 100 more once the thread and its own counts are gone.
    EXPECT_EQ(heap().getStringAllocCount(), strings + 100);
    // The remaining 70 are freed by a thread that did not make them, which brings the frees to 30
    // + 70 = 100 and the size back to its start.
    for (int i = 30; i < 100; ++i) globalFreeString(made[i], 40);
    EXPECT_EQ(heap().getStringFreeCount(), stringFrees + 100);
    EXPECT_EQ(heap().getStringAllocSize(), stringSize);
}

TEST(GlobalMemoryTest, StringsUpTo512BytesComeFromTheirPool) {
    int32_t size = heap().getStringAllocSize();
    int32_t count = heap().getStringAllocCount();
    int32_t frees = heap().getStringFreeCount();
    void* small = globalAllocString(510);
    // 510 rounds up to 512, the last class.
    EXPECT_TRUE(heap().getStringHeap()->getClassPool(127)->isElement(small));
    // One byte above the largest class, so this string gets a heap section of its own, labelled
    // with a fixed name in place of a source file.
    void* large = globalAllocString(513);
    MemoryTrackData* record = MemoryPool::getTrackData(sectionOf(large));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->file, "String");
    EXPECT_EQ(record->line, 0);
    // Both strings count as string allocations, wherever their memory came from.
    EXPECT_EQ(heap().getStringAllocCount(), count + 2);
    globalFreeString(small, 510);
    globalFreeString(large, 513);
    EXPECT_EQ(heap().getStringAllocSize(), size);
    EXPECT_EQ(heap().getStringFreeCount(), frees + 2);
    EXPECT_EQ(globalAllocString(0), nullptr);
}

TEST(GlobalMemoryTest, PoolBlocksAreTrackedAndFoundByAddress) {
    int32_t blocks = heap().getBlockAllocCount();
    int32_t blockSize = heap().getBlockAllocSize();
    void* block = allocBlock(1000);
    MemoryTrackData* record = MemoryPool::getTrackData(sectionOf(block));
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->file, "Block");
    EXPECT_EQ(heap().getBlockAllocCount(), blocks + 1);
    EXPECT_EQ(heap().getBlockAllocSize(), blockSize + heap().getSize(block));
    // An address in the middle of the block is enough to find its start.
    EXPECT_EQ(findPoolBlock(static_cast<char*>(block) + 500), block);
    EXPECT_EQ(findSectionData(static_cast<char*>(block) + 500), block);
    void* plain = globalAlloc(1000);
    EXPECT_EQ(findPoolBlock(static_cast<char*>(plain) + 500), nullptr);  // not a pool block
    // This lookup accepts any heap section, while the one above answers only for pool blocks.
    EXPECT_EQ(findSectionData(static_cast<char*>(plain) + 500), plain);
    globalFree(plain);
    freeBlock(block);
    EXPECT_EQ(heap().getBlockAllocSize(), blockSize);
}

// A pool of many blocks finds each element's block, and accepts only
// blocks of its own.
TEST(GlobalMemoryTest, ManyBlockPoolsFindTheirOwnBlocks) {
    FixedMemory pool("many", 24, 4, false, true);
    FixedMemory other("other", 24, 4, false, true);
    std::vector<void*> elements;
    for (int i = 0; i < 40; ++i) elements.push_back(pool.alloc());
    void* foreign = other.alloc();
    // Four elements fit in a block, so 40 elements take 10 blocks.
    EXPECT_EQ(pool.getBlockCount(), 10);
    for (void* p : elements) EXPECT_TRUE(pool.isElement(p));
    EXPECT_FALSE(pool.isElement(foreign));
    // Eight bytes into a 24-byte element is inside one of the pool's blocks, but not at the start
    // of an element.
    EXPECT_FALSE(pool.isElement(static_cast<char*>(elements[0]) + 8));
    // Catches the message a pool with bookkeeping writes about an unknown element.
    TraceCapture trace;
    EXPECT_FALSE(pool.free(foreign));
    for (void* p : elements) EXPECT_TRUE(pool.free(p));
    EXPECT_EQ(pool.getElementCount(), 0);
}

TEST(GlobalMemoryTest, MemoryInfoDescribesRegions) {
    MemoryInfo info;
    int local = 0;
    ASSERT_TRUE(GlobalMemory::getMemoryInfo(&local, &info));
    EXPECT_EQ(info.state, MEM_COMMIT);
    EXPECT_EQ(info.protect, PAGE_READWRITE);
    EXPECT_EQ(info.type, MEM_PRIVATE);
    // The base is the start of the region, so it lies at or below the address asked about.
    EXPECT_LE(info.baseAddress, static_cast<void*>(&local));

    // The code of a function belongs to a loaded module, hence image memory that can be read and
    // executed but not written.
    ASSERT_TRUE(GlobalMemory::getMemoryInfo(reinterpret_cast<void*>(&globalAlloc), &info));
    EXPECT_EQ(info.type, MEM_IMAGE);
    EXPECT_EQ(info.protect, PAGE_EXECUTE_READ);

    // The heap's reserved, uncommitted tail.
    char* reserved = static_cast<char*>(heap().getBase()) + heap().getSize() - 4096;
    ASSERT_TRUE(GlobalMemory::getMemoryInfo(reserved, &info));
    EXPECT_EQ(info.state, MEM_RESERVE);
    EXPECT_EQ(info.protect, PAGE_NOACCESS);

    // The page at address zero is unmapped, yet the query succeeds and describes it as a free
    // region. It fails only for an address outside the user range, as 2^48 is below.
    ASSERT_TRUE(GlobalMemory::getMemoryInfo(nullptr, &info));
    EXPECT_EQ(info.state, MEM_FREE);
    EXPECT_EQ(info.baseAddress, nullptr);
    EXPECT_FALSE(GlobalMemory::getMemoryInfo(reinterpret_cast<void*>(uintptr_t(1) << 48), &info));
}

// Threads allocate and free through the heap, the pools and a class
// allocator, hand blocks to each other, and check that no block was ever
// handed out twice; afterwards every counter is back where it was.
TEST(GlobalMemoryTest, ThreadsLoseNothing) {
    constexpr int kThreads = 6;
    constexpr int kSteps = 20000;
    // The third kind is allocated as an object but given back through the general free. The last
    // name is the number of kinds, used to draw one at random.
    enum Kind { kHeap, kObject, kObjectToGlobalFree, kString, kClassObject, kKinds };
    struct Block {
        Kind kind;
        size_t size;
        unsigned char* data;
        // The byte the whole block is filled with. It travels with the block, so whichever thread
        // frees it can check the contents.
        unsigned char mark;
    };
    std::mutex exchangeLock;
    std::vector<Block> exchange;

    delete new StressObject;  // the class pool and its monitor stay; they are not the test's
    int32_t allocSize = heap().getAllocSize(), objectSize = heap().getObjectAllocSize();
    int32_t stringSize = heap().getStringAllocSize();
    // Allocations and frees are both running totals, so their difference is what is still open and
    // can be compared after the run.
    int32_t heapOpen = heap().getAllocCount() - heap().getFreeCount();
    int32_t objectOpen = heap().getObjectAllocCount() - heap().getObjectFreeCount();
    int32_t blockOpen = heap().getBlockAllocCount() - heap().getBlockFreeCount();
    int sections = allocatedSections();
    int objectElements = liveElements(heap().getObjectHeap());
    int stringElements = liveElements(heap().getStringHeap());

    // Had the same memory been given to two holders, the later fill would have replaced the
    // earlier mark. Marks are random bytes, so two holders can agree by chance, but over this many
    // steps an overlap is unlikely to stay hidden.
    auto release = [](const Block& b) {
        for (size_t i = 0; i < b.size; ++i)
            if (b.data[i] != b.mark) {
                ADD_FAILURE() << "block overwritten";
                // Leaves only the loop: the block is still freed, so a damaged block does not
                // upset the counters as well.
                break;
            }
        switch (b.kind) {
            case kHeap: globalFree(b.data); break;
            case kObject: globalFreeObject(b.data, b.size); break;
            case kObjectToGlobalFree: globalFree(b.data); break;
            case kString: globalFreeString(b.data, b.size); break;
            // The block points at the payload inside the object, so the member's offset is taken
            // off again to get the object to delete.
            default: delete reinterpret_cast<StressObject*>(b.data - memberOffset(&StressObject::m_payload)); break;
        }
    };
    auto work = [&](int seed) {
        // A fixed seed for each thread repeats its random choices from run to run; how the threads
        // interleave still varies.
        std::mt19937 random(seed);
        std::vector<Block> mine;
        for (int step = 0; step < kSteps; ++step) {
            // Holding at most 64 blocks keeps each thread freeing as well as allocating, so that
            // memory is reused all the time.
            if (mine.size() < 64 && random() % 2 == 0) {
                // The size starts between 8 and 4096 bytes; all kinds but the plain heap block
                // narrow it below.
                Block b{static_cast<Kind>(random() % kKinds), 8 + random() % 4089, nullptr,
                        static_cast<unsigned char>(random())};
                switch (b.kind) {
                    case kHeap: b.data = static_cast<unsigned char*>(globalAlloc(b.size)); break;
                    case kObject:
                    case kObjectToGlobalFree:
                        // Gives 1 to 600 bytes, on both sides of the limit where objects move from
                        // the pools to the heap. Strings get 1 to 700 for the same reason.
                        b.size = 1 + b.size % 600;
                        b.data = static_cast<unsigned char*>(globalAllocObject(b.size));
                        break;
                    case kString:
                        b.size = 1 + b.size % 700;
                        b.data = static_cast<unsigned char*>(globalAllocString(b.size));
                        break;
                    default:
                        b.size = sizeof(StressObject::m_payload);
                        b.data = reinterpret_cast<unsigned char*>((new StressObject)->m_payload);
                        break;
                }
                // A failed assertion returns from this thread's work only. The blocks it still
                // holds are then not released, so the totals at the end would be off too.
                ASSERT_NE(b.data, nullptr);
                std::memset(b.data, b.mark, b.size);
                mine.push_back(b);
            } else if (!mine.empty()) {
                size_t at = random() % mine.size();
                Block b = mine[at];
                mine.erase(mine.begin() + at);
                if (random() % 4 == 0) {
                    std::lock_guard<std::mutex> guard(exchangeLock);
                    exchange.push_back(b);  // another thread frees it
                    // Ownership has passed to the list, so the block must not be released here.
                    // The step also skips the pick-up below.
                    continue;
                }
                release(b);
            }
            if (step % 16 == 0) {
                std::vector<Block> taken;
                {
                    std::lock_guard<std::mutex> guard(exchangeLock);
                    // Swapping empties the shared list in one short step, and the blocks are
                    // checked and freed after the lock is dropped, so the threads meet in the
                    // allocators and not at this mutex.
                    taken.swap(exchange);
                }
                for (const Block& b : taken) release(b);
            }
        }
        for (const Block& b : mine) release(b);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(work, i + 1);
    // The shared list is read without its lock after this, which is allowed only once every worker
    // has ended.
    for (std::thread& t : threads) t.join();
    // Blocks handed over after the last pick-up are still in the list and have to be freed before
    // the counters are compared.
    for (const Block& b : exchange) release(b);

    EXPECT_EQ(heap().getAllocSize(), allocSize);
    EXPECT_EQ(heap().getObjectAllocSize(), objectSize);
    EXPECT_EQ(heap().getStringAllocSize(), stringSize);
    EXPECT_EQ(heap().getAllocCount() - heap().getFreeCount(), heapOpen);
    EXPECT_EQ(heap().getObjectAllocCount() - heap().getObjectFreeCount(), objectOpen);
    EXPECT_EQ(liveElements(heap().getObjectHeap()), objectElements);
    EXPECT_EQ(liveElements(heap().getStringHeap()), stringElements);
    EXPECT_EQ(StressObject::s_class.getObjectCount(), 0);
    // The only sections added are the pools' new blocks.
    EXPECT_EQ(allocatedSections() - sections, heap().getBlockAllocCount() - heap().getBlockFreeCount() - blockOpen);
}

// A child process leaks a little and exits: the pools report their live
// elements, then the heap dumps its sections, all on the trace output.
TEST(GlobalMemoryTest, ExitDumpsThePoolsThenTheHeap) {
    ChildTrace child = traceInChild([] {
        new String("exit dump text");
        globalAllocObject(24);
        globalAlloc(100, "leak.cpp", 7);
        // A normal exit runs the exit handlers and static destructors; the three allocations above
        // are left open on purpose for the dumps to find.
        exit(0);
    });
    const std::string& text = child.text;
    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0) << text;

    size_t terminating = text.find("libLarkobj.so Terminating!\r\n");
    size_t strings = text.find("\r\nStrings FixedMemoryPool terminating\r\n");
    size_t objects = text.find("\r\nObjects FixedMemoryPool terminating\r\n");
    size_t memory = text.find("\r\nMemoryPool : 0x");
    ASSERT_NE(terminating, std::string::npos) << text;
    // A text that is not found gives npos, the largest position, so each comparison also fails
    // when its left-hand text is missing. The last one needs a check of its own.
    EXPECT_LT(terminating, strings);
    EXPECT_LT(strings, objects);
    EXPECT_LT(objects, memory);
    EXPECT_NE(memory, std::string::npos);
    // Cuts out the part between two headings, so that a match in another pool's dump does not
    // count.
    std::string stringDump = text.substr(strings, objects - strings);
    EXPECT_NE(stringDump.find("\tString : exit dump text\r\n"), std::string::npos) << stringDump;
    EXPECT_NE(stringDump.find("Number of leaks = "), std::string::npos);
    std::string objectDump = text.substr(objects, memory - objects);
    EXPECT_NE(objectDump.find("Element Size = 24\r\n\r\n\t0x"), std::string::npos) << objectDump;
    std::string heapDump = text.substr(memory);
    size_t record = heapDump.find("leak.cpp(7) : \r\n{");
    ASSERT_NE(record, std::string::npos) << heapDump;
    // The dump shows the size of the section, not of the request: 100 bytes appear as 112. The
    // search starts at the record so that another leak's size is not taken for it.
    EXPECT_NE(heapDump.find("}, Size = 112, at = 0x", record), std::string::npos);
    EXPECT_NE(heapDump.find("\r\nTotal Memory Leaks : "), std::string::npos);
    // The first and last match are at the same place, so the summary is not printed twice.
    EXPECT_EQ(heapDump.rfind("\r\nTotal number of sections : "), heapDump.find("\r\nTotal number of sections : "));
    EXPECT_EQ(heapDump.substr(heapDump.size() - 4), "\r\n\r\n");
}

TEST(GlobalMemoryTest, AllocCountsBySize) {
    const int size = 3 * 4096 + 48;  // an unusual size, above every pool
    SparseArray* before = globalMemory().getAllocCounts();
    // The array stores the counts themselves in its pointer slots, so the value is cast back to a
    // number and never followed. It is read before the allocations to allow for sections of this
    // size already in use.
    intptr_t start = reinterpret_cast<intptr_t>(before->get(size));
    void* a = globalAlloc(size);
    void* b = globalAlloc(size);
    SparseArray* after = globalMemory().getAllocCounts();
    EXPECT_EQ(reinterpret_cast<intptr_t>(after->get(size)), start + 2);
    globalFree(a);
    globalFree(b);
    // The caller owns each array it gets and must release it.
    before->Release();
    after->Release();
}

}  // namespace GlobalMemoryTestLocal
