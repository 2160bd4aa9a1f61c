// The process allocation functions. Every block is object-aligned, and any
// block handed out here may be given back through globalFree.
#include "memory/Memory.h"

#include <cstdlib>

#include "memory/FixedMemory.h"

void* globalAlloc(size_t size, const char*, int) {
    void* p = nullptr;
    if (posix_memalign(&p, kObjectAlignment, size ? size : 1) != 0) return nullptr;
    return p;
}

void globalFree(void* p) { std::free(p); }

void* globalRealloc(void* p, size_t size) { return std::realloc(p, size); }

void* globalAllocObject(size_t size, const char* file, int line) { return globalAlloc(size, file, line); }
void globalFreeObject(void* p, size_t) { globalFree(p); }
void* globalAllocString(size_t size, const char* file, int line) { return globalAlloc(size, file, line); }
void globalFreeString(void* p, size_t) { globalFree(p); }

void* allocBlock(size_t size) { return globalAlloc(size); }
void freeBlock(void* p) { globalFree(p); }

FixedMemory* allocFixedMemory() { return static_cast<FixedMemory*>(globalAlloc(sizeof(FixedMemory))); }
void freeFixedMemory(FixedMemory* pool) { globalFree(pool); }

void* findSectionData(const void*) { return nullptr; }
