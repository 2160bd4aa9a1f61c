#include "memory/FixedMemory.h"

#include <chrono>

#include <cinttypes>
#include <cstdio>

#include "core/Class.h"
#include "core/Module.h"
#include "lang/String.h"
#include "memory/GlobalMemory.h"

// ---------------------------------------------------------------------------
// MemoryBlock

size_t MemoryBlock::getHeaderSize(int n) {
    return alignUp(sizeof(MemoryBlock) + 4 * ((n + 31) / 32), kObjectAlignment);
}

size_t MemoryBlock::getSize(int n, size_t stride) { return n * stride + getHeaderSize(n); }

// The bitmap changes under the pool's lock and, for pools with thread caches
// in front, without it; so every change of a word is one atomic step.
static uint32_t loadBits(const uint32_t* word) { return __atomic_load_n(word, __ATOMIC_RELAXED); }

int MemoryBlock::allocElement(int n) {
    uint32_t* bits = bitmap();
    for (int word = 0; word < (n + 31) / 32; ++word) {
        for (uint32_t value = loadBits(&bits[word]); value != 0xFFFFFFFFu; value = loadBits(&bits[word])) {
            int bit = __builtin_ctz(~value);
            int i = word * 32 + bit;
            if (i >= n) return -1;
            if (!(__atomic_fetch_or(&bits[word], 1u << bit, __ATOMIC_RELAXED) & (1u << bit))) return i;
        }
    }
    return -1;
}

bool MemoryBlock::allocIndex(int, int i) {
    __atomic_fetch_or(&bitmap()[i / 32], 1u << (i % 32), __ATOMIC_RELAXED);
    return true;
}

void MemoryBlock::freeIndex(int, int i) { __atomic_fetch_and(&bitmap()[i / 32], ~(1u << (i % 32)), __ATOMIC_RELAXED); }
bool MemoryBlock::isIndexSet(int, int i) { return (loadBits(&bitmap()[i / 32]) >> (i % 32)) & 1u; }

bool MemoryBlock::clearIndex(int, int i) {
    uint32_t mask = 1u << (i % 32);
    return __atomic_fetch_and(&bitmap()[i / 32], ~mask, __ATOMIC_RELAXED) & mask;
}

int MemoryBlock::getAllocCount(int n) {
    int count = 0;
    for (int word = 0; word < (n + 31) / 32; ++word) {
        uint32_t bits = loadBits(&bitmap()[word]);
        if (word == (n - 1) / 32 && n % 32) bits &= (1u << (n % 32)) - 1;
        count += __builtin_popcount(bits);
    }
    return count;
}

int MemoryBlock::getNextIndex(int n, int i) {
    for (int j = i + 1; j < n; ++j)
        if (isIndexSet(n, j)) return j;
    return -1;
}

MemoryBlock* MemoryBlock::newBlock(MemoryBlock* previous, int n, size_t stride) {
    void* storage = allocBlock(getSize(n, stride));
    if (!storage) return nullptr;
    MemoryBlock* block = static_cast<MemoryBlock*>(storage);
    block->m_pNext = previous;
    block->m_pPrevious = nullptr;
    block->setOwner(nullptr);
    block->m_pFree = nullptr;
    block->m_pNextOpen = nullptr;
    block->m_pPreviousOpen = nullptr;
    block->m_nUsed = 0;
    block->m_bOpen = false;
    std::memset(block->bitmap(), 0, 4 * ((n + 31) / 32));
    return block;
}

MemoryBlock* MemoryBlock::free() {
    MemoryBlock* next = m_pNext;
    // The memory goes back to the heap: no later look-up may take it for a block.
    setOwner(nullptr);
    freeBlock(this);
    return next;
}

namespace {

// A key chosen anew in each process (the addresses move with each start),
// so that memory the caller wrote holds a block's mark or a cached
// element's mark only by a chance of one in 2^64.
uintptr_t processKey() {
    static const uintptr_t s_key = [] {
        static int s_anchor;
        uint64_t seed = reinterpret_cast<uintptr_t>(&s_anchor) ^
                        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        seed = (seed ^ (seed >> 31)) * 0x9E3779B97F4A7C15ull;
        return static_cast<uintptr_t>((seed ^ (seed >> 29)) | 1);
    }();
    return s_key;
}

}  // namespace

uintptr_t MemoryBlock::markFor(const FixedMemory* owner) const {
    uintptr_t place = reinterpret_cast<uintptr_t>(this);
    return (place * 0x9E3779B97F4A7C15ull) ^ reinterpret_cast<uintptr_t>(owner) ^ processKey();
}

void MemoryBlock::setOwner(FixedMemory* owner) {
    m_pOwner = owner;
    __atomic_store_n(&m_nMark, owner ? markFor(owner) : 0, __ATOMIC_RELAXED);
}

// Read from any memory of the heap that a masked address points at.
bool MemoryBlock::isMarkedFor(const FixedMemory* owner) const {
    return __atomic_load_n(&m_nMark, __ATOMIC_RELAXED) == markFor(owner);
}

void MemoryBlock::freeDataChain() {
    for (MemoryBlock* block = this; block;) block = block->free();
}

// ---------------------------------------------------------------------------
// FixedMemory

// Element data is padded to a pointer, the tracking record follows it, and
// the stride keeps every element object-aligned.
static size_t dataSizeOf(int elementSize) { return alignUp(static_cast<size_t>(elementSize), sizeof(void*)); }

FixedMemory::FixedMemory(const char* name, int elementSize, int elementsPerBlock, bool tracking, bool bookkeeping)
    : m_name(name),
      m_bTracking(tracking),
      m_bBookkeeping(bookkeeping),
      m_nElementsPerBlock(elementsPerBlock > 0 ? elementsPerBlock : 1),
      m_nElementSize(elementSize),
      m_nBlockCount(0),
      m_nAllocCount(0),
      m_nFreeCount(0),
      m_pFirstBlock(nullptr),
      m_pOpen(nullptr),
      m_pLastOpen(nullptr),
      m_nEmptyBlocks(0),
      m_nWalks(0),
      m_bSynchronized(false),
      m_pfnGiveBack(nullptr),
      m_nStride(alignUp(dataSizeOf(elementSize) + (tracking ? sizeof(MemoryTrackData) : 0), kObjectAlignment)),
      m_nHeaderSize(static_cast<uint32_t>(MemoryBlock::getHeaderSize(m_nElementsPerBlock))),
      m_nBlockBytes(static_cast<uint32_t>(MemoryBlock::getSize(m_nElementsPerBlock, m_nStride))),
      m_nBlockMask(~static_cast<uintptr_t>(blockAlignment(m_nBlockBytes) - 1)),
      m_nStrideInverse(~uint64_t(0) / m_nStride + 1) {}

FixedMemory::~FixedMemory() { removeAll(); }

void* FixedMemory::operator new(size_t) { return allocFixedMemory(); }
void* FixedMemory::operator new(size_t, const char*, int) { return allocFixedMemory(); }
void FixedMemory::operator delete(void* p) { freeFixedMemory(static_cast<FixedMemory*>(p)); }
void FixedMemory::operator delete(void* p, const char*, int) { freeFixedMemory(static_cast<FixedMemory*>(p)); }

// A free element: next free element in its first word, its block in the second.
struct FreeElement {
    void* next;
    MemoryBlock* block;
};

// A new block goes in front of the chain and of the blocks with free
// elements, its elements on its own free list in address order.
void FixedMemory::threadNewBlock(MemoryBlock* block) {
    block->setOwner(this);
    if (MemoryBlock* next = m_pFirstBlock) next->m_pPrevious = block;
    // Published with release order: walks read the chain without the lock.
    __atomic_store_n(&m_pFirstBlock, block, __ATOMIC_RELEASE);
    __atomic_store_n(&m_nBlockCount, m_nBlockCount + 1, __ATOMIC_RELAXED);
    void* next = nullptr;
    for (int i = m_nElementsPerBlock - 1; i >= 0; --i) {
        FreeElement* element = static_cast<FreeElement*>(block->getElement(m_nElementsPerBlock, i, m_nStride));
        element->next = next;
        element->block = block;
        next = element;
    }
    block->m_pFree = next;
    ++m_nEmptyBlocks;
    openBlock(block, true);
}

// The list of blocks with free elements: blocks that gain a free element go
// in front, where the next elements are taken, and empty ones behind, so
// that the blocks in use fill up and the empty ones stay empty.
void FixedMemory::openBlock(MemoryBlock* block, bool first) {
    if (block->m_bOpen) return;
    block->m_bOpen = true;
    if (first) {
        block->m_pPreviousOpen = nullptr;
        block->m_pNextOpen = m_pOpen;
        if (m_pOpen)
            m_pOpen->m_pPreviousOpen = block;
        else
            m_pLastOpen = block;
        m_pOpen = block;
    } else {
        block->m_pNextOpen = nullptr;
        block->m_pPreviousOpen = m_pLastOpen;
        if (m_pLastOpen)
            m_pLastOpen->m_pNextOpen = block;
        else
            m_pOpen = block;
        m_pLastOpen = block;
    }
}

void FixedMemory::closeBlock(MemoryBlock* block) {
    if (!block->m_bOpen) return;
    block->m_bOpen = false;
    if (block->m_pPreviousOpen)
        block->m_pPreviousOpen->m_pNextOpen = block->m_pNextOpen;
    else
        m_pOpen = block->m_pNextOpen;
    if (block->m_pNextOpen)
        block->m_pNextOpen->m_pPreviousOpen = block->m_pPreviousOpen;
    else
        m_pLastOpen = block->m_pPreviousOpen;
    block->m_pNextOpen = block->m_pPreviousOpen = nullptr;
}

// Takes an empty block out of the pool; the caller gives it to the heap.
void FixedMemory::unlinkBlock(MemoryBlock* block) {
    closeBlock(block);
    MemoryBlock* next = block->m_pNext;
    if (block->m_pPrevious)
        __atomic_store_n(&block->m_pPrevious->m_pNext, next, __ATOMIC_RELEASE);
    else
        __atomic_store_n(&m_pFirstBlock, next, __ATOMIC_RELEASE);
    if (next) next->m_pPrevious = block->m_pPrevious;
    block->m_pNext = block->m_pPrevious = nullptr;
    __atomic_store_n(&m_nBlockCount, m_nBlockCount - 1, __ATOMIC_RELAXED);
    --m_nEmptyBlocks;
}

MemoryBlock* FixedMemory::putBack(MemoryBlock* block, int index, void* element) {
    block->freeIndex(m_nElementsPerBlock, index);
    FreeElement* free = static_cast<FreeElement*>(element);
    free->next = block->m_pFree;
    free->block = block;
    block->m_pFree = free;
    openBlock(block, true);
    if (--block->m_nUsed > 0) return nullptr;
    ++m_nEmptyBlocks;
    if (m_nEmptyBlocks <= kKeptEmptyBlocks || m_nWalks > 0) {
        closeBlock(block);
        openBlock(block, false);
        return nullptr;
    }
    unlinkBlock(block);
    return block;
}

// From the end of the list, where the empty blocks wait.
MemoryBlock* FixedMemory::takeSurplusBlocks() {
    MemoryBlock* chain = nullptr;
    for (MemoryBlock* block = m_pLastOpen; block && block->m_nUsed == 0 && m_nEmptyBlocks > kKeptEmptyBlocks;) {
        MemoryBlock* previous = block->m_pPreviousOpen;
        unlinkBlock(block);
        block->m_pNext = chain;
        chain = block;
        block = previous;
    }
    return chain;
}

void FixedMemory::freeBlocks(MemoryBlock* chain) {
    while (chain) chain = chain->free();
}

void* FixedMemory::alloc(const char* file, int line) {
    SpinGuard guard(lockOf());
    MemoryBlock* block = m_pOpen;
    if (!block) {
        block = MemoryBlock::newBlock(m_pFirstBlock, m_nElementsPerBlock, m_nStride);
        if (!block) return nullptr;
        threadNewBlock(block);
    }
    void* element = block->m_pFree;
    block->m_pFree = static_cast<FreeElement*>(element)->next;
    if (block->m_nUsed++ == 0) --m_nEmptyBlocks;
    if (!block->m_pFree) closeBlock(block);
    block->allocIndex(m_nElementsPerBlock, elementIndex(block, element));
    // The next element handed out is loaded now, while the caller fills
    // this one: freed elements lie anywhere in the block, and the list's
    // head would otherwise miss the cache on the following call.
    __builtin_prefetch(block->m_pFree, 1);
    if (m_bTracking) {
        MemoryTrackData* record = reinterpret_cast<MemoryTrackData*>(static_cast<char*>(element) + dataSizeOf(m_nElementSize));
        record->file = file;
        record->line = line;
        record->tag = 1;
    }
    ++m_nAllocCount;
    return element;
}

bool FixedMemory::free(void* p) {
    MemoryBlock* emptied = nullptr;
    FreeOutcome outcome = takeBack(p, &emptied);
    // Traced and given to the heap after the lock is given back: both may
    // allocate.
    freeBlocks(emptied);
    if (outcome == kFreed) return true;
    if (m_bBookkeeping) reportRefusedFree(p, outcome == kUnknown);
    // A second free of the same element stays off the free list, so that it
    // is never handed out twice.
    return outcome == kAlreadyFree;
}

// Every pool checks a free against its blocks' bitmaps, with bookkeeping or
// without: an element counted back twice would let a block with elements
// in use go back to the heap.
FixedMemory::FreeOutcome FixedMemory::takeBack(void* p, MemoryBlock** emptied) {
    SpinGuard guard(lockOf());
    int index = -1;
    MemoryBlock* block = findBlock(p, &index);
    if (!block) return kUnknown;
    if (!block->isIndexSet(m_nElementsPerBlock, index)) return kAlreadyFree;
    *emptied = putBack(block, index, p);
    ++m_nFreeCount;
    return kFreed;
}

namespace {

// A cached element's second word holds its block masked with the process
// key, so that a second free of an element waiting in a cache is told from
// an element in use.
MemoryBlock* maskedBlock(MemoryBlock* block) {
    return reinterpret_cast<MemoryBlock*>(reinterpret_cast<uintptr_t>(block) ^ processKey());
}

}  // namespace

FixedMemory::CachedFree FixedMemory::markCachedFree(void* p) {
    int index = -1;
    MemoryBlock* block = m_bBookkeeping ? findBlock(p, &index) : nullptr;
    if (!block || !block->isIndexSet(m_nElementsPerBlock, index)) return kNotCachable;
    FreeElement* element = static_cast<FreeElement*>(p);
    MemoryBlock* mark = maskedBlock(block);
    if (element->block == mark) return kFreedTwice;
    element->block = mark;
    return kCached;
}

void FixedMemory::markCachedInUse(void* element) { static_cast<FreeElement*>(element)->block = nullptr; }

void FixedMemory::reportSecondFree(void* p) { reportRefusedFree(p, false); }

void FixedMemory::reportRefusedFree(void* p, bool unknown) {
    char text[96];
    formatC(text, sizeof text, "Attempting to free %s object, Size = %d, Address = 0x%" PRIxPTR "\n",
            unknown ? "unknown" : "a free", m_nElementSize, reinterpret_cast<uintptr_t>(p));
    libraryModule().trace(text);
}

// The elements read as in use while they waited: they are marked free in
// their blocks now, in one lock section; blocks left empty go to the heap
// after it.
void FixedMemory::returnCached(void* first, int32_t allocs, int32_t frees) {
    MemoryBlock* emptied = nullptr;
    {
        SpinGuard guard(lockOf());
        for (void* element = first; element;) {
            FreeElement* free = static_cast<FreeElement*>(element);
            void* next = free->next;
            MemoryBlock* block = maskedBlock(free->block);
            if (MemoryBlock* empty = putBack(block, elementIndex(block, element), element)) {
                empty->m_pNext = emptied;
                emptied = empty;
            }
            element = next;
        }
        m_nAllocCount += allocs;
        m_nFreeCount += frees;
    }
    freeBlocks(emptied);
}

// The index of the element that starts at p in the block, or -1 when p is
// no element start (blocks are far below 4 GB, so 32 bits do).
int FixedMemory::elementIndex(const MemoryBlock* block, const void* p) const {
    uintptr_t offset = static_cast<uintptr_t>(static_cast<const char*>(p) - reinterpret_cast<const char*>(block));
    if (offset < m_nHeaderSize || offset >= m_nBlockBytes) return -1;
    uint32_t inElements = static_cast<uint32_t>(offset) - m_nHeaderSize;
    // Exact for any 32-bit offset: the rounding error of the inverse stays
    // below one stride's share of 2^64.
    auto index = static_cast<uint32_t>((static_cast<unsigned __int128>(inElements) * m_nStrideInverse) >> 64);
    return inElements == index * static_cast<uint32_t>(m_nStride) ? static_cast<int>(index) : -1;
}

bool FixedMemory::isElementOf(MemoryBlock* block, const void* p) const { return elementIndex(block, p) >= 0; }

// Safe without the lock: the block's header is read only when it lies in
// the heap's committed memory below p, and is taken only when it carries
// this pool's mark for that place.
MemoryBlock* FixedMemory::findBlock(const void* p, int* index) const {
    *index = -1;
    auto* block = reinterpret_cast<MemoryBlock*>(reinterpret_cast<uintptr_t>(p) & m_nBlockMask);
    auto offset = static_cast<uintptr_t>(static_cast<const char*>(p) - reinterpret_cast<const char*>(block));
    if (offset < m_nHeaderSize || offset >= m_nBlockBytes) return nullptr;
    if (!globalMemory().isCommitted(block, p) || !block->isMarkedFor(this)) return nullptr;
    *index = elementIndex(block, p);
    return *index >= 0 ? block : nullptr;
}

bool FixedMemory::holdsBlock(const MemoryBlock* block) const {
    const char* start = reinterpret_cast<const char*>(block);
    return block && (reinterpret_cast<uintptr_t>(block) & ~m_nBlockMask) == 0 &&
           globalMemory().isCommitted(start, start + m_nHeaderSize) && block->isMarkedFor(this);
}

MemoryBlock* FixedMemory::getBlock(const void* p) const {
    int index;
    return findBlock(p, &index);
}

MemoryTrackData* FixedMemory::getTrackData(const void* p) const {
    if (!m_bTracking) return nullptr;
    return reinterpret_cast<MemoryTrackData*>(const_cast<char*>(static_cast<const char*>(p)) + dataSizeOf(m_nElementSize));
}

int FixedMemory::getElementCount() const {
    if (!m_bBookkeeping) return 0;
    PoolWalk walk(this);
    int count = 0;
    for (MemoryBlock* block = walk.first(); block; block = block->getNext()) count += block->getAllocCount(m_nElementsPerBlock);
    return count;
}

void FixedMemory::startSynchronizing() { __atomic_store_n(&m_bSynchronized, true, __ATOMIC_RELEASE); }

void FixedMemory::stopSynchronizing() { __atomic_store_n(&m_bSynchronized, false, __ATOMIC_RELEASE); }

void FixedMemory::removeAll() {
    stopSynchronizing();
    if (m_pFirstBlock) m_pFirstBlock->freeDataChain();
    m_pFirstBlock = nullptr;
    m_nBlockCount = 0;
    m_pOpen = m_pLastOpen = nullptr;
    m_nEmptyBlocks = 0;
}

void FixedMemory::beginWalk() const {
    SpinGuard guard(lockOf());
    ++m_nWalks;
}

void FixedMemory::endWalk() const {
    MemoryBlock* surplus = nullptr;
    {
        SpinGuard guard(lockOf());
        if (--m_nWalks == 0) surplus = const_cast<FixedMemory*>(this)->takeSurplusBlocks();
    }
    freeBlocks(surplus);
}

// ---------------------------------------------------------------------------
// PoolWalk

PoolWalk::PoolWalk(const FixedMemory* pool) : m_pPool(pool), m_pFirst(nullptr) {
    if (!pool) return;
    pool->returnHeldElements();
    pool->beginWalk();
    m_pFirst = pool->firstBlock();
}

PoolWalk::~PoolWalk() {
    if (m_pPool) m_pPool->endWalk();
}

void FixedMemory::memoryDump(int mode) const {
    if (!m_bBookkeeping) return;
    PoolWalk walk(this);
    CodeModule& module = libraryModule();
    int leaks = 0;
    char text[128];
    for (MemoryBlock* block = walk.first(); block; block = block->getNext()) {
        for (int i = block->getFirstIndex(m_nElementsPerBlock); i >= 0; i = block->getNextIndex(m_nElementsPerBlock, i)) {
            void* element = block->getElement(m_nElementsPerBlock, i, m_nStride);
            if (leaks++ == 0) {
                formatC(text, sizeof text, "Element Size = %d\n\n", m_nElementSize);
                module.trace(text);
            }
            if (m_bTracking) {
                module.trace("\t");
                MemoryTrackData* record = getTrackData(element);
                if (record && record->file) {
                    formatC(text, sizeof text, "(%d) : \n", record->line);
                    module.trace(record->file);
                    module.trace(text);
                }
                module.trace("\t");
            }
            module.trace("\t");
            if (mode == 1) {
                Object* object = static_cast<Object*>(element);
                int32_t refCount = *reinterpret_cast<int32_t*>(static_cast<char*>(element) + sizeof(void*));
                // The class name only: a leaked object's own text may read
                // objects it refers to, which may be gone by now.
                module.trace("Object : ");
                module.trace(object->getClass()->getClassName());
                formatC(text, sizeof text, ", %d, 0x%" PRIxPTR, refCount, reinterpret_cast<uintptr_t>(element));
                module.trace(text);
            } else if (mode == 2 && charArrayText(element)) {
                module.trace("String : ");
                module.trace(charArrayText(element));
            } else {
                formatC(text, sizeof text, "0x%" PRIxPTR " : ", reinterpret_cast<uintptr_t>(element));
                module.trace(text);
            }
            module.trace("\n");
        }
    }
    if (leaks > 0) {
        formatC(text, sizeof text, "\nNumber of leaks = %d\n", leaks);
        module.trace(text);
    }
}

void FixedMemory::Release() {
    memoryDump(0);
    this->~FixedMemory();
    freeFixedMemory(this);
}

// ---------------------------------------------------------------------------
// FixedMemoryPool

void FixedMemoryPool::init(const char* name, bool tracking, bool bookkeeping) {
    m_name = name;
    for (int i = 0; i < kClassCount; ++i) {
        FixedMemory* storage = allocFixedMemory();
        m_pools[i] = new (storage) FixedMemory(name, (i + 1) * 4, 128 >> (i / 32), tracking, bookkeeping);
    }
}

void* FixedMemoryPool::alloc(size_t size, const char* file, int line) {
    int index = classIndex(size);
    if (size == 0 || index < 0 || index >= kClassCount || !m_pools[index]) return nullptr;
    return m_pools[index]->alloc(file, line);
}

bool FixedMemoryPool::free(void* p, size_t size) {
    int index = classIndex(size);
    if (size == 0 || index < 0 || index >= kClassCount || !m_pools[index]) return false;
    return m_pools[index]->free(p);
}

void FixedMemoryPool::memoryDump(int mode) const {
    CodeModule& module = libraryModule();
    module.trace("\n");
    module.trace(m_name);
    module.trace(" FixedMemoryPool terminating\n");
    for (FixedMemory* pool : m_pools)
        if (pool) pool->memoryDump(mode);
}

void FixedMemoryPool::clearAll() {
    if (!isInitialized()) return;
    for (FixedMemory*& pool : m_pools) {
        pool->~FixedMemory();
        freeFixedMemory(pool);
        pool = nullptr;
    }
}

void FixedMemoryPool::startSynchronizing() {
    for (FixedMemory* pool : m_pools)
        if (pool) pool->startSynchronizing();
}

void FixedMemoryPool::setElementHolder(void (*giveBack)()) {
    for (FixedMemory* pool : m_pools)
        if (pool) pool->setElementHolder(giveBack);
}

void FixedMemoryPool::stopSynchronizing() {
    for (FixedMemory* pool : m_pools)
        if (pool) pool->stopSynchronizing();
}

// ---------------------------------------------------------------------------
// Plex

Plex* Plex::Create(Plex*& head, int count, int elementSize) {
    Plex* block = static_cast<Plex*>(globalAlloc(count * elementSize + kObjectAlignment));
    if (!block) return nullptr;
    block->m_pNext = head;
    head = block;
    return block;
}

Plex* Plex::alloc(Plex*& head, int count, int elementSize) {
    Plex* block = static_cast<Plex*>(globalAllocObject(count * elementSize + kObjectAlignment, "Plex", 0));
    if (!block) return nullptr;
    block->m_pNext = head;
    head = block;
    return block;
}

void Plex::FreeDataChain() {
    for (Plex* block = this; block;) {
        Plex* next = block->m_pNext;
        globalFree(block);
        block = next;
    }
}

void Plex::freeDataChain(int count, int elementSize) {
    for (Plex* block = this; block;) {
        Plex* next = block->m_pNext;
        globalFreeObject(block, count * elementSize + kObjectAlignment);
        block = next;
    }
}
