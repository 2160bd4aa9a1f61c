// The process allocation functions, all on the process heap and its pools.
#include "memory/Memory.h"

#include <cstring>

#include "memory/GlobalMemory.h"

// globalAlloc and globalFree stand beside the process heap in
// GlobalMemory.cpp, where their calls into it are direct.

// The old block's size: a heap section's data, or a pool element's.
static size_t blockDataSize(void* p) {
    if (int32_t size = globalMemory().getSize(p)) return static_cast<size_t>(size);
    MemoryBlock* block = findPoolBlock(p);
    FixedMemory* owner = block ? block->getOwner() : nullptr;
    return owner && owner->isElementOf(block, p) ? static_cast<size_t>(owner->getElementDataSize()) : 0;
}

void* globalRealloc(void* p, size_t size) {
    if (!p) return globalAlloc(size);
    void* fresh = globalAlloc(size);
    if (!fresh) return nullptr;
    size_t old = blockDataSize(p);
    std::memcpy(fresh, p, old < size ? old : size);
    globalFree(p);
    return fresh;
}

void* globalAllocObject(size_t size, const char* file, int line) { return globalMemory().allocObject(size, file, line); }
void globalFreeObject(void* p, size_t size) { globalMemory().freeObject(p, size); }
void* globalAllocString(size_t size, const char*, int) { return globalMemory().allocString(size); }
void globalFreeString(void* p, size_t size) { globalMemory().freeString(p, size); }
void globalCountKeptStrings(int32_t reused, int32_t kept, int32_t sizeChange) {
    globalMemory().countKeptStrings(reused, kept, sizeChange);
}
void globalFreeKeptString(void* p, size_t size) { globalMemory().freeKeptString(p, size); }
void setStringPoolHolder(void (*giveBack)()) { globalMemory().getStringHeap()->setElementHolder(giveBack); }

void* allocBlock(size_t size) { return globalMemory().allocBlock(size); }
void freeBlock(void* p) { globalMemory().freeBlock(p); }

FixedMemory* allocFixedMemory() { return globalMemory().allocFixedMemory(); }
void freeFixedMemory(FixedMemory* pool) { globalMemory().freeFixedMemory(pool); }

void* findSectionData(const void* p) { return globalMemory().findSectionData(p); }
MemoryBlock* findPoolBlock(const void* p) { return globalMemory().findBlock(p); }
