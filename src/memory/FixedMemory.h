// Pools of equal-sized elements taken from blocks of the heap, with an
// in-use bitmap per block for checked frees and leak reports.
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

// A pool block: link to the next (older) block, the pool that owns it, the
// owner's mark, the in-use bitmap, then the elements, starting at an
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
    MemoryBlock* getNext() const { return m_pNext; }
    FixedMemory* getOwner() const { return m_pOwner; }
    void setOwner(FixedMemory* owner);
    bool isMarkedFor(const FixedMemory* owner) const;
    uint32_t* bitmap() { return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(this) + sizeof(MemoryBlock)); }

private:
    uintptr_t markFor(const FixedMemory* owner) const;

    MemoryBlock* m_pNext;
    FixedMemory* m_pOwner;
    uintptr_t m_nMark;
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
    // go back first, so the walk sees them free.
    MemoryBlock* getFirstBlock() const {
        returnHeldElements();
        return firstBlock();
    }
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
    enum FreeOutcome { kFreed, kUnknown, kAlreadyFree };

    void threadNewBlock(MemoryBlock* block);
    FreeOutcome takeBack(void* p);
    void reportRefusedFree(void* p, bool unknown);
    MemoryBlock* firstBlock() const { return __atomic_load_n(&m_pFirstBlock, __ATOMIC_ACQUIRE); }
    MemoryBlock* blockOfFreeElement(void* element) const;
    MemoryBlock* findBlock(const void* p, int* index) const;
    int elementIndex(const MemoryBlock* block, const void* p) const;
    // The pool's lock once it synchronizes, else null. Every call holds it
    // only for a few list and bitmap steps.
    SpinLock* lockOf() { return __atomic_load_n(&m_bSynchronized, __ATOMIC_ACQUIRE) ? &m_lock : nullptr; }

    const char* m_name;
    bool m_bTracking;
    bool m_bBookkeeping;
    int32_t m_nElementsPerBlock;
    int32_t m_nElementSize;
    int32_t m_nBlockCount;
    int32_t m_nAllocCount;
    int32_t m_nFreeCount;
    MemoryBlock* m_pFirstBlock;
    void* m_pFreeList;
    SpinLock m_lock;
    bool m_bSynchronized;
    void (*m_pfnGiveBack)();
    size_t m_nStride;
    uint32_t m_nHeaderSize;  // of each block
    uint32_t m_nBlockBytes;
    uintptr_t m_nBlockMask;     // an element's address masked with it: its block
    uint64_t m_nStrideInverse;  // 2^64 / stride, rounded up: an offset's element by one multiply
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
