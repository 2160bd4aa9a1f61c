// Pools of equal-sized elements taken from blocks of the heap, with an
// in-use bitmap per block for checked frees and leak reports.
//
// Each block keeps its own free elements and a count of those in use, and
// the pool a list of the blocks that have free elements. Elements are
// handed out from the first block of that list, so the elements in use
// gather in few blocks, and a block whose elements have all come back goes
// back to the heap: the pool keeps one such block for the next request and
// returns the others, so that the heap's room serves whatever comes next
// rather than staying with the sizes of work done earlier.
#pragma once

#include "core/Object.h"
#include "memory/Memory.h"
#include "memory/SpinLock.h"

class Vector;

// The tracking record behind an element of a tracking pool.
struct MemoryTrackData {
    const char* file;
    int32_t line;
    int32_t tag;
};

// A pool block: links to the next (older) and previous block of the pool,
// the pool that owns it, the owner's mark, the block's free elements, its
// place in the pool's list of blocks with free elements, the count of its
// elements in use, the in-use bitmap, then the elements, starting at an
// object-aligned offset. The owner lets a pointer found in a block through
// the heap's page map be given back to its pool. A block starts at a
// multiple of blockAlignment of its size, so a pool finds the block of an
// element by masking its address; the mark, bound to the block's place, the
// owner and a key of the process, tells a block of that pool from any other
// memory there.
class LARKOBJ_API MemoryBlock {
public:
    static size_t getHeaderSize(int n);
    static size_t getSize(int n, size_t stride);
    char* getData(int n) { return reinterpret_cast<char*>(this) + getHeaderSize(n); }
    void* getElement(int n, int i, size_t stride) { return getData(n) + i * stride; }
    int getIndex(int n, size_t stride, const void* p) {
        return static_cast<int>((static_cast<const char*>(p) - getData(n)) / static_cast<ptrdiff_t>(stride));
    }
    int allocElement(int n);
    bool allocIndex(int n, int i);
    void freeIndex(int n, int i);
    // Clears the bit; answers whether it was set.
    bool clearIndex(int n, int i);
    bool isIndexSet(int n, int i);
    int getAllocCount(int n);
    int getFirstIndex(int n) { return getNextIndex(n, -1); }
    int getNextIndex(int n, int i);
    static MemoryBlock* newBlock(MemoryBlock* previous, int n, size_t stride);
    MemoryBlock* free();
    void freeDataChain();
    MemoryBlock* getNext() const { return __atomic_load_n(&m_pNext, __ATOMIC_ACQUIRE); }
    FixedMemory* getOwner() const { return m_pOwner; }
    void setOwner(FixedMemory* owner);
    bool isMarkedFor(const FixedMemory* owner) const;
    uint32_t* bitmap() { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(this) + sizeof(MemoryBlock)); }
    // Elements handed out and not given back (those waiting in a thread's
    // cache count as handed out).
    int32_t getUsedCount() const { return m_nUsed; }

private:
    friend class FixedMemory;
    uintptr_t markFor(const FixedMemory* owner) const;

    MemoryBlock* m_pNext;
    MemoryBlock* m_pPrevious;
    FixedMemory* m_pOwner;
    uintptr_t m_nMark;
    void* m_pFree;
    MemoryBlock* m_pNextOpen;      // the pool's blocks with free elements
    MemoryBlock* m_pPreviousOpen;
    int32_t m_nUsed;
    bool m_bOpen;
};

class LARKOBJ_API FixedMemory {
public:
    FixedMemory(const char* name, int elementSize, int elementsPerBlock, bool tracking, bool bookkeeping);
    ~FixedMemory();
    FixedMemory& operator=(const FixedMemory& other) = default;

    static void* operator new(size_t size);
    static void* operator new(size_t size, const char* file, int line);
    static void* operator new(size_t, void* where) { return where; }
    static void operator delete(void* p);
    static void operator delete(void* p, const char* file, int line);
    static void operator delete(void*, void*) {}

    void* alloc(const char* file, int line);
    void* alloc() { return alloc(nullptr, 0); }
    bool free(void* p);
    MemoryBlock* getBlock(const void* p) const;
    // True while the block is one of this pool's: a block kept by a viewer
    // may have gone back to the heap since.
    bool holdsBlock(const MemoryBlock* block) const;
    bool isElement(const void* p) const { return getBlock(p) != nullptr; }
    // True when p is the start of an element of this pool's block.
    bool isElementOf(MemoryBlock* block, const void* p) const;
    MemoryTrackData* getTrackData(const void* p) const;
    int getElementCount() const;
    int getElementSize() const { return static_cast<int>(m_nStride); }
    int getElementDataSize() const { return m_nElementSize; }
    const char* getName() const { return m_name; }
    bool isTracking() const { return m_bTracking; }
    bool hasBookkeeping() const { return m_bBookkeeping; }
    // Alloc and free calls so far, with those that elements kept aside stand for.
    int getAllocCount() const {
        returnHeldElements();
        return m_nAllocCount;
    }
    int getFreeCount() const {
        returnHeldElements();
        return m_nFreeCount;
    }
    int getBlockCount() const { return m_nBlockCount; }
    int getBlockSize() const { return m_nElementsPerBlock; }
    // The start of a walk over the blocks: elements kept aside by a holder
    // go back first, so the walk sees them free. Blocks may go back to the
    // heap as their elements do: a walk while other threads free elements
    // of the pool goes through a PoolWalk.
    MemoryBlock* getFirstBlock() const {
        returnHeldElements();
        return firstBlock();
    }
    int getEmptyBlockCount() const { return m_nEmptyBlocks; }
    void setElementHolder(void (*giveBack)()) { __atomic_store_n(&m_pfnGiveBack, giveBack, __ATOMIC_RELEASE); }
    void returnHeldElements() const {
        if (void (*giveBack)() = __atomic_load_n(&m_pfnGiveBack, __ATOMIC_ACQUIRE)) giveBack();
    }
    void startSynchronizing();
    void stopSynchronizing();
    void removeAll();
    void memoryDump(int mode) const;
    void Release();

    // For a thread's cache in front of a bookkeeping pool. An element freed
    // into the cache stays marked in use in its block while it waits there,
    // so that neither freeing nor taking it back changes the bitmap (one
    // atomic step on a shared line per call); its second word holds its
    // block, masked, which also tells a second free of it. Walks, dumps and
    // figures have the caches give their elements back first
    // (returnHeldElements), which marks them free. kNotCachable: p is no
    // element of ours in use, and the caller takes the pool's own free,
    // which refuses and reports it; kFreedTwice: p waits in a cache already
    // (reported with reportSecondFree, and kept once). Elements the cache
    // gives back come as a chain linked through their first word, with the
    // alloc and free calls the cache served for the pool.
    enum CachedFree { kCached, kNotCachable, kFreedTwice };
    CachedFree markCachedFree(void* p);
    void markCachedInUse(void* element);
    void reportSecondFree(void* p);
    void returnCached(void* first, int32_t allocs, int32_t frees);

private:
    friend class PoolWalk;
    enum FreeOutcome { kFreed, kUnknown, kAlreadyFree };
    // Empty blocks a pool keeps for the next requests; further ones go back.
    static constexpr int kKeptEmptyBlocks = 1;

    void threadNewBlock(MemoryBlock* block);
    FreeOutcome takeBack(void* p, MemoryBlock** emptied);
    // The block's element goes back to the block; answers the block when it
    // is now an empty block the pool gives back (unlinked, for the caller to
    // free once the lock is given back).
    MemoryBlock* putBack(MemoryBlock* block, int index, void* element);
    void openBlock(MemoryBlock* block, bool first);
    void closeBlock(MemoryBlock* block);
    void unlinkBlock(MemoryBlock* block);
    // Unlinks the empty blocks beyond those kept; answers them as a chain.
    MemoryBlock* takeSurplusBlocks();
    static void freeBlocks(MemoryBlock* chain);
    void beginWalk() const;
    void endWalk() const;
    void reportRefusedFree(void* p, bool unknown);
    MemoryBlock* firstBlock() const { return __atomic_load_n(&m_pFirstBlock, __ATOMIC_ACQUIRE); }
    MemoryBlock* findBlock(const void* p, int* index) const;
    int elementIndex(const MemoryBlock* block, const void* p) const;
    // The pool's lock once it synchronizes, else null. Every call holds it
    // only for a few list and bitmap steps.
    SpinLock* lockOf() const { return __atomic_load_n(&m_bSynchronized, __ATOMIC_ACQUIRE) ? &m_lock : nullptr; }

    const char* m_name;
    bool m_bTracking;
    bool m_bBookkeeping;
    int32_t m_nElementsPerBlock;
    int32_t m_nElementSize;
    int32_t m_nBlockCount;
    int32_t m_nAllocCount;
    int32_t m_nFreeCount;
    MemoryBlock* m_pFirstBlock;
    MemoryBlock* m_pOpen;      // first block with free elements, the one handed out from
    MemoryBlock* m_pLastOpen;  // where blocks that became empty wait
    int32_t m_nEmptyBlocks;
    mutable int32_t m_nWalks;  // walks under way; no block goes back meanwhile
    mutable SpinLock m_lock;
    bool m_bSynchronized;
    void (*m_pfnGiveBack)();
    size_t m_nStride;
    uint32_t m_nHeaderSize;  // of each block
    uint32_t m_nBlockBytes;
    uintptr_t m_nBlockMask;     // an element's address masked with it: its block
    uint64_t m_nStrideInverse;  // 2^64 / stride, rounded up: an offset's element by one multiply
};

// A walk over a pool's blocks that other threads may change meanwhile:
// while a walk lasts the pool gives no block back (blocks that become empty
// wait, and go back when the last walk ends), so every block the walk
// reaches stays the pool's; new blocks join in front of the first.
class LARKOBJ_API PoolWalk {
public:
    explicit PoolWalk(const FixedMemory* pool);
    ~PoolWalk();
    PoolWalk(const PoolWalk&) = delete;
    PoolWalk& operator=(const PoolWalk&) = delete;

    MemoryBlock* first() const { return m_pFirst; }

private:
    const FixedMemory* m_pPool;
    MemoryBlock* m_pFirst;
};

// 128 pools, one per 4-byte size class up to 512 bytes.
class LARKOBJ_API FixedMemoryPool {
public:
    static constexpr int kClassCount = 128;

    FixedMemoryPool() {}
    ~FixedMemoryPool() { clearAll(); }
    FixedMemoryPool& operator=(const FixedMemoryPool& other) = default;

    void init(const char* name, bool tracking, bool bookkeeping);
    bool isInitialized() const { return m_pools[0] != nullptr; }
    static int classIndex(size_t size) { return static_cast<int>((size + 3) / 4) - 1; }
    void* alloc(size_t size) { return alloc(size, nullptr, 0); }
    void* alloc(size_t size, const char* file, int line);
    bool free(void* p, size_t size);
    FixedMemory* getClassPool(int index) const { return m_pools[index]; }
    Vector* getObjectCounts() const;
    void memoryDump(int mode) const;
    void clearAll();
    void startSynchronizing();
    void stopSynchronizing();
    void setElementHolder(void (*giveBack)());
    void returnHeldElements() const {
        if (m_pools[0]) m_pools[0]->returnHeldElements();
    }

private:
    FixedMemory* m_pools[kClassCount] = {};
    const char* m_name = "";
};

// A plain chain of raw blocks.
class LARKOBJ_API Plex {
public:
    static Plex* Create(Plex*& head, int count, int elementSize);
    static Plex* alloc(Plex*& head, int count, int elementSize);
    void FreeDataChain();
    void freeDataChain(int count, int elementSize);
    void* data() { return reinterpret_cast<char*>(this) + kObjectAlignment; }
    Plex* m_pNext;
};
