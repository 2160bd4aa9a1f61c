// The process heap: a section heap over reserved address space with graded
// free lists, size bins that find a fitting free section in a few steps,
// and a page map; beside it the pools for small objects and strings. Every
// heap and pool locks a monitor of its own.
#pragma once

#include <atomic>

#include "memory/FixedMemory.h"

class SyncObject;
class SparseArray;
struct ThreadSectionCache;
struct ObjectReturn;

// A section heap. Sections tile the area in address order; each starts with
// a 16-byte header (size with state and padding, the previous section's
// size, then the id or the free-list links). Every free section but the top
// is also in the size bin of its size: one bin per 16 bytes below 4 KB,
// sixteen per power of two above, with a bitmap of the bins that hold any,
// so an allocation looks at a handful of sections however many are free.
class LARKOBJ_API MemoryPool {
public:
    struct Section;

    static constexpr uint32_t kPageSize = 4096;
    static constexpr int kFreeListCount = 32;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kNoSection = 0xCDCDCDCDu;
    static constexpr int kExactBins = 256;
    static constexpr int kBinCount = kExactBins + 20 * 16;
    static constexpr int kBinWords = (kBinCount + 63) / 64;
    // A free carries a return of free pages on by at most this many ranges
    // given back; the rest goes on at later frees.
    static constexpr int kPageReturnsPerStep = 128;

    MemoryPool(uint32_t areaSize, uint32_t splitThreshold);
    virtual ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* alloc(size_t size);
    // Tracked: the section ends with a record of file, line and tag.
    void* alloc(size_t size, int32_t tag, const char* file, int line);
    // The freed section's data size, or 0 when p is no allocated section's data.
    int32_t free(void* p);
    int32_t getSize(const void* p);
    void* findSectionData(const void* p);

    // Section walk; meant for a heap that no other thread changes meanwhile.
    Section* getFirstSection() const;
    Section* getNextSection(const Section* section) const;
    static bool isFree(const Section* section);
    static bool hasTrackData(const Section* section);
    static int32_t getDataSize(const Section* section);
    static int32_t getSectionSize(const Section* section);
    static int32_t getSectionId(const Section* section);
    static void* getSectionData(const Section* section);
    Section* getFirstFreeSection(int index) const;
    static Section* getNextFreeSection(const Section* section);
    static MemoryTrackData* getTrackData(const Section* section);

    uint32_t getSize() const { return m_nAreaSize; }
    uint32_t getSplitThreshold() const { return m_nSplitThreshold; }
    uint32_t getCommitSize() const { return m_nCommitSize; }
    void* getBase() const { return m_pBase; }
    // True when [first, end) lies in the committed area, which may be read
    // without the lock.
    bool isCommitted(const void* first, const void* end) const {
        const char* base = m_pBase;
        return first >= base && end <= base + __atomic_load_n(&m_nCommitSize, __ATOMIC_RELAXED);
    }
    int32_t getAllocCallCount() const {
        return static_cast<int32_t>(m_nAllocIds.load(std::memory_order_relaxed) -
                                    static_cast<uint32_t>(unusedAllocIds()));
    }
    int32_t getFreeSectionCount() const {
        returnCachedSections();
        return m_nFreeSections;
    }
    int32_t getMaxSearchCount() const { return m_nMaxSearch; }
    float getAveSearchCount() const { return m_fAveSearch; }
    int32_t getLastSearchCount() const { return m_nLastSearch; }
    int32_t getSplitCount() const { return m_nSplits; }
    // Ranges of free pages given back to the system so far.
    uint64_t getPageReturnCount() const { return m_nPageReturns; }
    // Times the C library's allocator was to give back its free pages.
    uint64_t getLibraryTrimCount() const { return m_nLibraryTrims; }
    // Whether free pages are due to go back: a return is under way.
    bool hasPagesToReturn() const { return __atomic_load_n(&m_nReturnBin, __ATOMIC_RELAXED) >= 0; }
    // Gives back at most mostReturns ranges of the return under way; true
    // while it is still under way.
    bool returnPagesStep(int mostReturns);
    // While one lives, frees give back no pages: a return they make due
    // waits for returnPagesStep, so that work freeing much at once (a
    // slice of a model let go of) pays for no return of its own.
    class ReturnsDeferred {
    public:
        explicit ReturnsDeferred(MemoryPool& heap) : m_heap(heap) {
            m_heap.m_nReturnsDeferred.fetch_add(1, std::memory_order_relaxed);
        }
        ~ReturnsDeferred() { m_heap.m_nReturnsDeferred.fetch_sub(1, std::memory_order_relaxed); }
        ReturnsDeferred(const ReturnsDeferred&) = delete;
        ReturnsDeferred& operator=(const ReturnsDeferred&) = delete;

    private:
        MemoryPool& m_heap;
    };
    int32_t getMergeCount() const {
        returnCachedSections();
        return m_nMerges;
    }

    void startSynchronizing();
    void stopSynchronizing();
    void clearAll();
    void memoryDump() const;
    // The monitor a walk over the sections holds (null before the heap
    // synchronizes): readers on one thread see whole sections only. Asking
    // for it, like starting a walk, first takes back the sections that
    // threads keep cached, so the walk sees them free.
    SyncObject* getSectionMonitor() const {
        returnCachedSections();
        return m_pMonitor;
    }

protected:
    // The allocation and free behind the public forms; dataSize receives the
    // section's data size. freeSection answers false for anything that is not
    // an allocated section's data.
    // countSize: the section's data size joins the counted size in the same
    // step that numbers the call.
    void* allocSection(size_t size, bool tracked, int32_t tag, const char* file, int line, int32_t* dataSize,
                       bool countSize = false);
    // The same with the data at a multiple of alignment (a power of two of
    // at least 16): the space before it stays a free section of its own.
    void* allocAlignedSection(size_t size, uint32_t alignment, bool tracked, int32_t tag, const char* file, int line,
                              int32_t* dataSize);
    bool freeSection(void* p, int32_t* dataSize, bool findByMap = false);
    int32_t sizeOfData(const void* p, bool findByMap);
    // The allocated section holding p; the caller holds the monitor.
    Section* findSection(const void* p) const;
    SyncObject* getMonitor() const { return m_pMonitor; }
    // Gives sections that a heap in front of this one keeps back, before any
    // walk or figure that depends on which sections are free.
    virtual void returnCachedSections() const {}
    // The same when an allocation under the monitor finds no room: true
    // when sections may have come back, so that the search is worth
    // repeating.
    virtual bool takeBackCachedSections() { return false; }
    bool isSectionData(const void* p, bool checkNeighbour = true) const;
    // Has the trimming thread ask the C library's allocator to give back its
    // free pages when this heap, giving back its own, found it due; the
    // caller holds no monitor.
    void trimLibraryAllocatorIfDue();
    // Frees an allocated section (the caller holds the monitor), merging it
    // with free neighbours.
    void releaseSection(Section* section);
    uint32_t offsetOf(const Section* section) const;
    static uint32_t sectionSizeFor(size_t size, bool tracked);
    // Numbers an allocation call (a failed one too). The process heap also
    // counts the data size it hands out; a plain heap counts no sizes.
    virtual int32_t nextAllocId(int32_t countedSize = 0);
    // Takes count ids from the shared count at once; answers the first.
    int32_t takeAllocIds(int32_t count) {
        return static_cast<int32_t>(m_nAllocIds.fetch_add(static_cast<uint32_t>(count), std::memory_order_relaxed)) +
               1;
    }
    // Ids taken from the shared count that no section carries yet.
    virtual int32_t unusedAllocIds() const { return 0; }

private:
    int freeListIndex(uint32_t size) const;
    int listOf(const Section* section) const;
    void insertFree(Section* section);
    void removeFree(Section* section);
    void replaceTop(Section* top, Section* section);
    Section* nextOf(const Section* section) const;
    bool inArea(const Section* section) const;
    bool commitArea(uint32_t end);
    bool commitMap(uint32_t page);
    Section* takeSection(Section* candidate, uint32_t need, uint32_t state);
    Section* takeFit(uint32_t need, uint32_t state, int* looked);
    Section* findFit(uint32_t need, int* looked) const;
    Section* findInBin(int bin, uint32_t least, uint32_t most, int* looked) const;
    Section* takeAlignedFit(uint32_t need, uint32_t alignment, uint32_t state, int* looked);
    Section* findAlignedFit(uint32_t need, uint32_t alignment, int* looked, uint32_t* start, uint32_t* size) const;
    bool alignedPlace(const Section* candidate, uint32_t need, uint32_t alignment, uint32_t* start,
                      uint32_t* size) const;
    Section* takeAlignedSection(Section* candidate, uint32_t start, uint32_t size, uint32_t need, uint32_t state);
    void* finishAllocation(Section* section, bool tracked, int32_t tag, const char* file, int line, int32_t* dataSize,
                           bool countSize, int looked);
    static int binOf(uint32_t size);
    int firstBinFrom(int bin) const;
    Section* binHead(int bin) const;
    Section* binNext(const Section* section) const;
    void enterBin(Section* section);
    void leaveBin(Section* section);
    void countSearch(int looked);
    void markAllocated(Section* section, uint32_t size, uint32_t state, uint32_t padding);
    void countFreed(uint32_t size);
    void startPageReturn();
    void continuePageReturn(int mostReturns);
    void setReturnBin(int32_t bin) { __atomic_store_n(&m_nReturnBin, bin, __ATOMIC_RELAXED); }
    bool passForReturn(Section** section);
    void noteLibraryTrim();
    void returnPagesOf(const Section* section);
    void enterMap(const Section* section);
    void removeMap(const Section* section);
    void release();

    uint32_t m_nAreaSize;
    uint32_t m_nSplitThreshold;
    uint32_t m_nCommitSize;
    char* m_pBase;
    Section* m_pFirstSection;
    // The fields above hardly change and are read without the lock; the
    // ones from here on change under it.
    alignas(64) Section* m_pFreeLists[kFreeListCount];
    Section* m_pTopSection;
    // Per bin, the offset of its first section (~0 when empty), and a bit
    // per bin that holds any.
    uint32_t m_nBinHeads[kBinCount];
    uint64_t m_nBinMap[kBinWords];
    SyncObject* m_pMonitor;
    uint32_t m_nMapSize;
    int32_t m_nMapEntriesCommitted;
    int32_t m_nFreeSections;
    int32_t m_nMaxSearch;
    float m_fAveSearch;
    int32_t m_nLastSearch;
    int32_t m_nSplits;
    int32_t m_nMerges;
    uint64_t m_nPageReturns = 0;
    uint64_t m_nLibraryTrims = 0;
    uint64_t m_nFreedSinceTrim = 0;  // section bytes freed before the last returns since the last trim
    uint64_t m_nFreedSinceReturn;  // section bytes freed since free pages last began to go back
    // The return of free pages under way, walked bin by bin: the bin it has
    // reached (-1 when none is under way) and the offset of the next section
    // to pass there (~0: the bin is done), kept right when that section
    // leaves its bin; and the bytes freed since it last went on.
    int32_t m_nReturnBin = -1;
    uint32_t m_nReturnNext = ~0u;
    uint64_t m_nFreedSinceReturnStep = 0;
    std::atomic<int> m_nReturnsDeferred{0};
    std::atomic<bool> m_bLibraryTrimDue{false};

    // Last, on a line of its own: the ids handed out, which number the
    // sections in call order.
    alignas(64) std::atomic<uint32_t> m_nAllocIds;
};

// The region record of the platform's virtual-memory query.
struct MemoryInfo {
    void* baseAddress;
    void* allocationBase;
    uint32_t allocationProtect;
    size_t regionSize;
    uint32_t state;
    uint32_t protect;
    uint32_t type;
};

// Region states, types and protections in the Win32 numbering that the
// inspector's texts are keyed by.
constexpr uint32_t MEM_COMMIT = 0x1000, MEM_RESERVE = 0x2000, MEM_FREE = 0x10000;
constexpr uint32_t MEM_PRIVATE = 0x20000, MEM_MAPPED = 0x40000, MEM_IMAGE = 0x1000000;
constexpr uint32_t PAGE_NOACCESS = 0x01, PAGE_READONLY = 0x02, PAGE_READWRITE = 0x04, PAGE_EXECUTE = 0x10,
                   PAGE_EXECUTE_READ = 0x20, PAGE_EXECUTE_READWRITE = 0x40;

class LARKOBJ_API GlobalMemory : public MemoryPool {
public:
    // Requests below this size go to the pools.
    static constexpr size_t kPooledObjectLimit = 512;

    GlobalMemory();
    ~GlobalMemory() override;

    // Plain heap allocations, counted; tracked when the file is not null.
    void* alloc(size_t size);
    void* alloc(size_t size, int32_t tag, const char* file, int line);
    // Takes back any block of the heap, and any element of a pool block.
    void free(void* p);
    int32_t getSize(const void* p);
    using MemoryPool::getSize;

    void* allocObject(size_t size) { return allocObject(size, nullptr, 0); }
    void* allocObject(size_t size, const char* file, int line);
    void freeObject(void* p, size_t size);
    void* allocString(size_t size);
    void freeString(void* p, size_t size);
    void countKeptStrings(int32_t reused, int32_t kept, int32_t sizeChange);
    void freeKeptString(void* p, size_t size);
    void* allocBlock(size_t size);
    void freeBlock(void* p);
    FixedMemory* allocFixedMemory();
    void freeFixedMemory(FixedMemory* pool);
    // The pool block that holds p (a section made by allocBlock), or null.
    MemoryBlock* findBlock(const void* p);

    MemoryPool* getHeap() { return this; }
    // A new SparseArray mapping each data size to the number of allocated
    // sections of that size.
    SparseArray* getAllocCounts();
    FixedMemory* getFixedMemoryObjects() { return &m_global; }
    FixedMemoryPool* getStringHeap() { return &m_strings; }
    FixedMemoryPool* getObjectHeap() { return &m_objects; }
    int32_t getPeakAllocSize() const { return m_nPeakSize.load(std::memory_order_relaxed); }
    int32_t getTotalAllocSize() const { return getAllocSize() + getBlockAllocSize(); }
    int32_t getAllocSize() const;
    int32_t getAllocCount() const;
    int32_t getFreeCount() const;
    int32_t getBlockAllocSize() const { return m_nBlockSize.load(std::memory_order_relaxed); }
    int32_t getBlockAllocCount() const { return m_nBlockCount.load(std::memory_order_relaxed); }
    int32_t getBlockFreeCount() const { return m_nBlockFreeCount.load(std::memory_order_relaxed); }
    int32_t getStringAllocSize() const;
    int32_t getStringAllocCount() const;
    int32_t getStringFreeCount() const;
    int32_t getObjectAllocSize() const;
    int32_t getObjectAllocCount() const;
    int32_t getObjectFreeCount() const;

    static bool getMemoryInfo(const void* address, MemoryInfo* info);

    void startSynchronizing();
    void stopSynchronizing();
    void clearAll();
    // Gives the calling thread's section cache back to the heap; its thread
    // calls it as it ends.
    void retireThreadCache();

protected:
    void returnCachedSections() const override;
    bool takeBackCachedSections() override;
    int32_t nextAllocId(int32_t countedSize = 0) override;
    int32_t unusedAllocIds() const override;

private:
    void* takeCachedSection(size_t size, bool tracked, int32_t tag, const char* file, int line, int32_t* dataSize);
    int cacheFreedSection(void* p, int32_t* dataSize);
    void returnCachedList(ThreadSectionCache* cache, int list, int count);
    void returnWholeCache(ThreadSectionCache* cache);
    void trimThreadCache(ThreadSectionCache* cache, int list);
    void closeSectionCaches();
    void* takeCachedObject(int index);
    bool cacheFreedObject(void* p, int index);
    void giveBackObjects(const ObjectReturn& back);
    void returnObjectCache(ThreadSectionCache* cache);
    static void returnObjectCaches();
    void* allocCounted(size_t size, int32_t tag, const char* file, int line);
    static constexpr int kBlockSlots = 3;
    // Per area page: the data offsets of up to kBlockSlots pool blocks on
    // it, and whether it ever held more at once.
    struct BlockSlots {
        uint32_t offset[kBlockSlots];
        uint32_t crowded;
    };
    void countBlockPages(const void* block, int delta);
    void enterBlockSlot(uint32_t page, uint32_t dataOffset);
    void removeBlockSlot(uint32_t page, uint32_t dataOffset);
    int lookUpBlockSlots(const char* address, MemoryBlock** block) const;
    size_t blockSlotsSize() const;
    bool mayBeInBlock(const void* p) const;
    bool headerMayBeInBlock(const void* p) const;
    void freePoolElement(void* p);
    void notePeak();
    uint32_t takeIdRun(ThreadSectionCache* cache);
    void countSize(int32_t delta);
    void countPendingSize(ThreadSectionCache* cache, int32_t delta);

    // The counts and the pools' sizes are kept per thread and summed when
    // read; so are the heap's counted size (beyond what threads have folded
    // into m_nFoldedSize) and the ids threads hold unused.
    // Read on every allocation and seldom written: a line apart from the
    // heap's id count.
    alignas(64) std::atomic<int32_t> m_nPeakSize{0};
    std::atomic<int64_t> m_nFoldedSize{0};
    std::atomic<uint32_t> m_nRetiredUnusedIds{0};
    std::atomic<int32_t> m_nBlockSize{0};
    alignas(64) uint8_t* m_pBlockPages;  // per area page, the pool blocks on it
    BlockSlots* m_pBlockSlots = nullptr;
    FixedMemory m_global;
    std::atomic<int32_t> m_nBlockCount{0};
    std::atomic<int32_t> m_nBlockFreeCount{0};
    FixedMemoryPool m_strings;
    FixedMemoryPool m_objects;
};

// The process heap.
LARKOBJ_API GlobalMemory& globalMemory();
