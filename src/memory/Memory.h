// The allocation functions every class allocator and buffer goes through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/Object.h"

class FixedMemory;
class MemoryBlock;

// General blocks; globalFree takes back any block that globalAlloc or
// globalAllocObject gave.
LARKOBJ_API void* globalAlloc(size_t size, const char* file = nullptr, int line = 0);
LARKOBJ_API void globalFree(void* p);
LARKOBJ_API void* globalRealloc(void* p, size_t size);

// Small objects, freed with the size they were taken with.
LARKOBJ_API void* globalAllocObject(size_t size, const char* file = nullptr, int line = 0);
LARKOBJ_API void globalFreeObject(void* p, size_t size);

// Character buffers of strings.
LARKOBJ_API void* globalAllocString(size_t size, const char* file = nullptr, int line = 0);
LARKOBJ_API void globalFreeString(void* p, size_t size);

// Pool blocks and the storage of pools themselves.
LARKOBJ_API void* allocBlock(size_t size);
LARKOBJ_API void freeBlock(void* p);
LARKOBJ_API FixedMemory* allocFixedMemory();
LARKOBJ_API void freeFixedMemory(FixedMemory* pool);

// The data of the heap section that holds the pointer, found through the
// heap's page map, or null.
LARKOBJ_API void* findSectionData(const void* p);
// The pool block that holds the pointer, or null.
LARKOBJ_API MemoryBlock* findPoolBlock(const void* p);

// Every object is at least this aligned.
constexpr size_t kObjectAlignment = 16;
constexpr size_t alignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }
