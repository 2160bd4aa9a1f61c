#include "memory/FixedMemory.h"

#include <sched.h>

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "core/Module.h"
#include "lang/String.h"
#include "lang/SyncObject.h"

// ---------------------------------------------------------------------------
// MemoryBlock

size_t MemoryBlock::getHeaderSize(int n) {
    return alignUp(sizeof(MemoryBlock) + 4 * ((n + 31) / 32), kObjectAlignment);
}

size_t MemoryBlock::getSize(int n, size_t stride) { return n * stride + getHeaderSize(n); }

int MemoryBlock::allocElement(int n) {
    uint32_t* bits = bitmap();
    for (int word = 0; word < (n + 31) / 32; ++word) {
        uint32_t value = __atomic_load_n(&bits[word], __ATOMIC_RELAXED);
        if (value == 0xFFFFFFFFu) continue;
        for (int bit = 0; bit < 32; ++bit) {
            int i = word * 32 + bit;
            if (i >= n) return -1;
            if (!(value & (1u << bit))) {
                __atomic_fetch_or(&bits[word], 1u << bit, __ATOMIC_RELAXED);
                return i;
            }
        }
    }
    return -1;
}

// The bits change with atomic operations: a thread's pool cache sets and
// clears its elements' bits without the pool's lock.
bool MemoryBlock::allocIndex(int, int i) {
    __atomic_fetch_or(&bitmap()[i / 32], 1u << (i % 32), __ATOMIC_RELAXED);
    return true;
}

void MemoryBlock::freeIndex(int, int i) { __atomic_fetch_and(&bitmap()[i / 32], ~(1u << (i % 32)), __ATOMIC_RELAXED); }
bool MemoryBlock::isIndexSet(int, int i) { return (__atomic_load_n(&bitmap()[i / 32], __ATOMIC_RELAXED) >> (i % 32)) & 1u; }

int MemoryBlock::getAllocCount(int n) {
    int count = 0;
    for (int word = 0; word < (n + 31) / 32; ++word) {
        uint32_t bits = __atomic_load_n(&bitmap()[word], __ATOMIC_RELAXED);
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
    block->m_pOwner = nullptr;
    std::memset(block->bitmap(), 0, 4 * ((n + 31) / 32));
    return block;
}

MemoryBlock* MemoryBlock::free() {
    MemoryBlock* next = m_pNext;
    freeBlock(this);
    return next;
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
      m_pFreeList(nullptr),
      m_pMonitor(nullptr),
      m_nStride(alignUp(dataSizeOf(elementSize) + (tracking ? sizeof(MemoryTrackData) : 0), kObjectAlignment)),
      m_nHeaderSize(static_cast<uint32_t>(MemoryBlock::getHeaderSize(m_nElementsPerBlock))),
      m_nBlockBytes(static_cast<uint32_t>(MemoryBlock::getSize(m_nElementsPerBlock, m_nStride))) {}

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

void FixedMemory::threadNewBlock(MemoryBlock* block) {
    block->setOwner(this);
    // Published with release order: getBlock walks the chain without the lock.
    __atomic_store_n(&m_pFirstBlock, block, __ATOMIC_RELEASE);
    __atomic_store_n(&m_nBlockCount, m_nBlockCount + 1, __ATOMIC_RELAXED);
    void* next = m_pFreeList;
    for (int i = m_nElementsPerBlock - 1; i >= 0; --i) {
        FreeElement* element = static_cast<FreeElement*>(block->getElement(m_nElementsPerBlock, i, m_nStride));
        element->next = next;
        element->block = block;
        next = element;
    }
    m_pFreeList = next;
}

MemoryBlock* FixedMemory::blockOfFreeElement(void* element) const {
    return static_cast<FreeElement*>(element)->block;
}

void* FixedMemory::allocLocked(const char* file, int line) {
    SyncLock lock(m_pMonitor);
    if (!m_pFreeList) {
        MemoryBlock* block = MemoryBlock::newBlock(m_pFirstBlock, m_nElementsPerBlock, m_nStride);
        if (!block) return nullptr;
        threadNewBlock(block);
    }
    void* element = m_pFreeList;
    m_pFreeList = static_cast<FreeElement*>(element)->next;
    takeElement(element, file, line);
    __atomic_store_n(&m_nAllocCount, m_nAllocCount + 1, __ATOMIC_RELAXED);
    return element;
}

// Marks a free element taken and records where.
void FixedMemory::takeElement(void* element, const char* file, int line) {
    if (m_bBookkeeping) {
        MemoryBlock* block = blockOfFreeElement(element);
        block->allocIndex(m_nElementsPerBlock, elementIndex(block, element));
    }
    if (m_bTracking) {
        MemoryTrackData* record = reinterpret_cast<MemoryTrackData*>(static_cast<char*>(element) + dataSizeOf(m_nElementSize));
        record->file = file;
        record->line = line;
        record->tag = 1;
    }
}

static void traceBadFree(const char* what, int size, const void* p) {
    char text[96];
    formatC(text, sizeof text, "Attempting to free %s, Size = %d, Address = 0x%" PRIxPTR "\n", what, size,
            reinterpret_cast<uintptr_t>(p));
    libraryModule().trace(text);
}

bool FixedMemory::freeLocked(void* p) {
    MemoryBlock* block = nullptr;
    if (m_bBookkeeping) {
        int index = -1;
        block = findBlock(p, &index);
        if (!block) {
            traceBadFree("unknown object", m_nElementSize, p);
            return false;
        }
        // Clearing the bit decides between two frees of the same element:
        // the second keeps it off the free list, so that it is never handed
        // out twice.
        uint32_t mask = 1u << (index % 32);
        if (!(__atomic_fetch_and(&block->bitmap()[index / 32], ~mask, __ATOMIC_RELAXED) & mask)) {
            traceBadFree("a free object", m_nElementSize, p);
            return true;
        }
    }
    SyncLock lock(m_pMonitor);
    FreeElement* element = static_cast<FreeElement*>(p);
    element->next = m_pFreeList;
    element->block = block;
    m_pFreeList = element;
    __atomic_store_n(&m_nFreeCount, m_nFreeCount + 1, __ATOMIC_RELAXED);
    return true;
}

// The index of the element that starts at p in the block, or -1 when p is
// no element start (blocks are far below 4 GB, so 32 bits do).
int FixedMemory::elementIndex(const MemoryBlock* block, const void* p) const {
    uintptr_t offset = static_cast<uintptr_t>(static_cast<const char*>(p) - reinterpret_cast<const char*>(block));
    if (offset < m_nHeaderSize || offset >= m_nBlockBytes) return -1;
    uint32_t inElements = static_cast<uint32_t>(offset) - m_nHeaderSize;
    uint32_t stride = static_cast<uint32_t>(m_nStride);
    uint32_t index = inElements / stride;
    return inElements == index * stride ? static_cast<int>(index) : -1;
}

bool FixedMemory::isElementOf(MemoryBlock* block, const void* p) const { return elementIndex(block, p) >= 0; }

// Safe without the lock: blocks are only ever added at the front of the
// chain, and a published block never changes its link.
MemoryBlock* FixedMemory::findBlock(const void* p, int* index) const {
    MemoryBlock* block = nullptr;
    if (__atomic_load_n(&m_nBlockCount, __ATOMIC_RELAXED) > 5) {
        // Many blocks: ask the heap's page map, and accept only a block of ours.
        block = findPoolBlock(p);
        if (block && block->getOwner() != this) block = nullptr;
    } else {
        const char* address = static_cast<const char*>(p);
        for (MemoryBlock* b = __atomic_load_n(&m_pFirstBlock, __ATOMIC_ACQUIRE); b; b = b->getNext()) {
            if (address > reinterpret_cast<const char*>(b) && address < reinterpret_cast<const char*>(b) + m_nBlockBytes) {
                block = b;
                break;
            }
        }
    }
    *index = block ? elementIndex(block, p) : -1;
    return *index >= 0 ? block : nullptr;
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
    returnCachedElements();
    int count = 0;
    for (MemoryBlock* block = getFirstBlock(); block; block = block->getNext()) count += block->getAllocCount(m_nElementsPerBlock);
    return count;
}

void FixedMemory::startSynchronizing() {
    if (!m_pMonitor) m_pMonitor = new SyncObject;
}

// The monitor may live in this very pool: unhook it before freeing it.
// Without it the pool takes no cached elements, so the caches give theirs
// back first.
void FixedMemory::stopSynchronizing() {
    returnCachedElements();
    SyncObject* monitor = m_pMonitor;
    m_pMonitor = nullptr;
    if (monitor) monitor->Release();
}

void FixedMemory::removeAll() {
    forgetCachedElements();
    stopSynchronizing();
    if (m_pFirstBlock) m_pFirstBlock->freeDataChain();
    m_pFirstBlock = nullptr;
    m_nBlockCount = 0;
    m_pFreeList = nullptr;
}

void FixedMemory::memoryDump(int mode) const {
    if (!m_bBookkeeping) return;
    CodeModule& module = libraryModule();
    int leaks = 0;
    char text[128];
    for (MemoryBlock* block = getFirstBlock(); block; block = block->getNext()) {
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
                module.trace("Object : ");
                module.trace(object->toString());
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
// Per-thread pool caches. A thread keeps, per pool it uses, a short list of
// free elements that it takes and gives back without the pool's lock; the
// list refills from the pool and gives back to it in batches under one lock.
// A cached element is free in its block's bitmap, so no walk or dump ever
// shows it as live, and a second free of it is caught as before. The counts
// of what went through a cache fold into the pool when the cache gives its
// elements back: before every figure, walk or dump of the pool, when the
// pool stops synchronizing, when a set of the cache is needed for another
// pool, and when the thread ends.
//
// Lock order: the registry, then a cache's own lock (which its thread takes
// alone on the fast path), then a pool's monitor. Nothing that holds a
// pool's monitor takes a cache lock or the registry.

namespace {

constexpr int kPoolCacheWays = 4;
constexpr int kPoolCacheSets = 64;
constexpr int kPoolCacheSlots = kPoolCacheWays * kPoolCacheSets;
constexpr int kPoolCacheBytes = 16384;  // per pool, in elements' strides

}  // namespace

struct PoolCacheSlot {
    FixedMemory* pool;
    void* first;
    int32_t count;
    int32_t allocs;
    int32_t frees;
};

struct ThreadPoolCache {
    std::atomic<bool> busy{false};
    ThreadPoolCache* next = nullptr;
    ThreadPoolCache* previous = nullptr;
    uint32_t victim = 0;
    PoolCacheSlot slots[kPoolCacheSlots] = {};

    void lock() {
        while (busy.exchange(true, std::memory_order_acquire)) sched_yield();
    }
    void unlock() { busy.store(false, std::memory_order_release); }
    static int setOf(const FixedMemory* pool) {
        uint64_t key = reinterpret_cast<uintptr_t>(pool) >> 4;
        return static_cast<int>((key * 0x9E3779B97F4A7C15ull) >> 58) % kPoolCacheSets;
    }
    PoolCacheSlot* find(const FixedMemory* pool) {
        PoolCacheSlot* set = &slots[setOf(pool) * kPoolCacheWays];
        for (int way = 0; way < kPoolCacheWays; ++way)
            if (set[way].pool == pool) return &set[way];
        return nullptr;
    }
};

namespace {

struct PoolCacheRegistry {
    std::mutex lock;
    ThreadPoolCache* first = nullptr;
};

// Never freed: threads may end while the process exits.
PoolCacheRegistry& poolCacheRegistry() {
    static PoolCacheRegistry* s_registry = new PoolCacheRegistry;
    return *s_registry;
}

thread_local __attribute__((tls_model("initial-exec"))) ThreadPoolCache* t_pPoolCache = nullptr;
thread_local __attribute__((tls_model("initial-exec"))) bool t_bPoolCacheRetired = false;
std::atomic<bool> s_bPoolCachesClosed{false};
// Caches ever made: until the first, no figure has anything to take back.
std::atomic<bool> s_bPoolCachesUsed{false};

struct PoolCacheRetirer {
    ~PoolCacheRetirer() {
        if (t_pPoolCache) FixedMemory::retireThreadCache();
        t_bPoolCacheRetired = true;
    }
    void arm() {}
};
thread_local PoolCacheRetirer t_poolCacheRetirer;

// The calling thread's cache, made on first use; null while the thread ends
// and after the caches have closed.
ThreadPoolCache* threadPoolCache() {
    ThreadPoolCache* cache = t_pPoolCache;
    if (cache) return cache;
    if (t_bPoolCacheRetired || s_bPoolCachesClosed.load(std::memory_order_relaxed)) return nullptr;
    void* storage = std::malloc(sizeof(ThreadPoolCache));
    if (!storage) return nullptr;
    cache = new (storage) ThreadPoolCache;
    PoolCacheRegistry& registry = poolCacheRegistry();
    {
        std::lock_guard<std::mutex> guard(registry.lock);
        cache->next = registry.first;
        if (registry.first) registry.first->previous = cache;
        registry.first = cache;
        s_bPoolCachesUsed.store(true, std::memory_order_relaxed);
    }
    t_pPoolCache = cache;
    t_poolCacheRetirer.arm();
    return cache;
}

}  // namespace

// Elements a pool lets one thread keep: a batch is half of it.
int FixedMemory::cacheLimit() const {
    int limit = kPoolCacheBytes / static_cast<int>(m_nStride);
    return limit < 8 ? 8 : (limit > 64 ? 64 : limit);
}

// The slot of this pool in the cache (locked by the caller), claiming one of
// its set, and emptying another pool's slot when all are taken. That pool
// is alive: dropping a pool clears its slots under this cache's lock first.
PoolCacheSlot* FixedMemory::claimSlot(ThreadPoolCache* cache, FixedMemory* pool) {
    if (PoolCacheSlot* slot = cache->find(pool)) return slot;
    PoolCacheSlot* set = &cache->slots[ThreadPoolCache::setOf(pool) * kPoolCacheWays];
    PoolCacheSlot* slot = nullptr;
    for (int way = 0; way < kPoolCacheWays && !slot; ++way)
        if (!set[way].pool) slot = &set[way];
    if (!slot) {
        slot = &set[cache->victim++ % kPoolCacheWays];
        slot->pool->returnSlot(slot, -1);
    }
    *slot = PoolCacheSlot{pool, nullptr, 0, 0, 0};
    return slot;
}

// Gives back count elements of the slot (all when count < 0) and folds its
// counts into the pool; the caller holds the slot's cache lock.
void FixedMemory::returnSlot(PoolCacheSlot* slot, int count) {
    SyncLock lock(m_pMonitor);
    if (count < 0) count = slot->count;
    for (; count > 0 && slot->first; --count) {
        FreeElement* element = static_cast<FreeElement*>(slot->first);
        slot->first = element->next;
        --slot->count;
        element->next = m_pFreeList;
        m_pFreeList = element;
    }
    __atomic_store_n(&m_nAllocCount, m_nAllocCount + slot->allocs, __ATOMIC_RELAXED);
    __atomic_store_n(&m_nFreeCount, m_nFreeCount + slot->frees, __ATOMIC_RELAXED);
    slot->allocs = 0;
    slot->frees = 0;
}

// Takes a batch of free elements, making a block when there are none.
bool FixedMemory::refillSlot(PoolCacheSlot* slot) {
    SyncLock lock(m_pMonitor);
    if (!m_pFreeList) {
        MemoryBlock* block = MemoryBlock::newBlock(m_pFirstBlock, m_nElementsPerBlock, m_nStride);
        if (!block) return false;
        threadNewBlock(block);
    }
    for (int batch = cacheLimit() / 2; batch > 0 && m_pFreeList; --batch) {
        FreeElement* element = static_cast<FreeElement*>(m_pFreeList);
        m_pFreeList = element->next;
        element->next = slot->first;
        slot->first = element;
        ++slot->count;
    }
    return true;
}

void* FixedMemory::alloc(const char* file, int line) {
    ThreadPoolCache* cache = m_pMonitor ? threadPoolCache() : nullptr;
    if (!cache || s_bPoolCachesClosed.load(std::memory_order_relaxed)) return allocLocked(file, line);
    cache->lock();
    PoolCacheSlot* slot = claimSlot(cache, this);
    if (!slot->first && !refillSlot(slot)) {
        cache->unlock();
        return nullptr;
    }
    FreeElement* element = static_cast<FreeElement*>(slot->first);
    slot->first = element->next;
    --slot->count;
    ++slot->allocs;
    takeElement(element, file, line);
    cache->unlock();
    return element;
}

bool FixedMemory::free(void* p) {
    ThreadPoolCache* cache = m_pMonitor ? threadPoolCache() : nullptr;
    if (!cache || s_bPoolCachesClosed.load(std::memory_order_relaxed)) return freeLocked(p);
    MemoryBlock* block = nullptr;
    if (m_bBookkeeping) {
        int index = -1;
        block = findBlock(p, &index);
        if (!block) {
            traceBadFree("unknown object", m_nElementSize, p);
            return false;
        }
        uint32_t mask = 1u << (index % 32);
        if (!(__atomic_fetch_and(&block->bitmap()[index / 32], ~mask, __ATOMIC_RELAXED) & mask)) {
            traceBadFree("a free object", m_nElementSize, p);
            return true;
        }
    }
    FreeElement* element = static_cast<FreeElement*>(p);
    element->block = block;
    cache->lock();
    PoolCacheSlot* slot = claimSlot(cache, this);
    element->next = slot->first;
    slot->first = element;
    ++slot->frees;
    if (++slot->count > cacheLimit()) returnSlot(slot, slot->count - cacheLimit() / 2);
    cache->unlock();
    return true;
}

void FixedMemory::returnCachedElements() const {
    if (!s_bPoolCachesUsed.load(std::memory_order_relaxed) || s_bPoolCachesClosed.load(std::memory_order_relaxed))
        return;
    FixedMemory* self = const_cast<FixedMemory*>(this);
    PoolCacheRegistry& registry = poolCacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (ThreadPoolCache* cache = registry.first; cache; cache = cache->next) {
        cache->lock();
        if (PoolCacheSlot* slot = cache->find(this)) self->returnSlot(slot, -1);
        cache->unlock();
    }
}

// The pool is going away with its blocks: its slots are dropped unreturned.
void FixedMemory::forgetCachedElements() {
    if (!s_bPoolCachesUsed.load(std::memory_order_relaxed)) return;
    PoolCacheRegistry& registry = poolCacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    for (ThreadPoolCache* cache = registry.first; cache; cache = cache->next) {
        cache->lock();
        if (PoolCacheSlot* slot = cache->find(this)) *slot = PoolCacheSlot{};
        cache->unlock();
    }
}

// Every slot back to its pool; the caller holds the registry, so no pool of
// a slot can be dropped meanwhile.
void FixedMemory::returnWholeCache(ThreadPoolCache* cache) {
    cache->lock();
    for (PoolCacheSlot& slot : cache->slots)
        if (slot.pool) slot.pool->returnSlot(&slot, -1);
    cache->unlock();
}

void FixedMemory::retireThreadCache() {
    ThreadPoolCache* cache = t_pPoolCache;
    t_pPoolCache = nullptr;
    t_bPoolCacheRetired = true;
    if (!cache) return;
    PoolCacheRegistry& registry = poolCacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (!s_bPoolCachesClosed.load(std::memory_order_relaxed)) returnWholeCache(cache);
    if (cache->previous)
        cache->previous->next = cache->next;
    else
        registry.first = cache->next;
    if (cache->next) cache->next->previous = cache->previous;
    cache->~ThreadPoolCache();
    std::free(cache);
}

void FixedMemory::closeThreadCaches() {
    PoolCacheRegistry& registry = poolCacheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    if (s_bPoolCachesClosed.load(std::memory_order_relaxed)) return;
    for (ThreadPoolCache* cache = registry.first; cache; cache = cache->next) returnWholeCache(cache);
    s_bPoolCachesClosed.store(true, std::memory_order_relaxed);
}

int FixedMemory::getAllocCount() const {
    returnCachedElements();
    return __atomic_load_n(&m_nAllocCount, __ATOMIC_RELAXED);
}

int FixedMemory::getFreeCount() const {
    returnCachedElements();
    return __atomic_load_n(&m_nFreeCount, __ATOMIC_RELAXED);
}

MemoryBlock* FixedMemory::getFirstBlock() const {
    returnCachedElements();
    return __atomic_load_n(&m_pFirstBlock, __ATOMIC_ACQUIRE);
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
