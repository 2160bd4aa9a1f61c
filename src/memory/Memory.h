// The allocation functions every class allocator and buffer goes through.
#pragma once

#include <bit>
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
// Short text buffers may be kept aside for reuse after their last release.
// The figures count a kept buffer as freed and a reused one as allocated
// again, though the pool sees neither: the holder tallies both and hands
// the tallies over (sizes rounded as the pool rounds them), and a kept
// buffer given back at last is not counted a second time.
LARKOBJ_API void globalCountKeptStrings(int32_t reused, int32_t kept, int32_t sizeChange);
LARKOBJ_API void globalFreeKeptString(void* p, size_t size);
constexpr size_t pooledStringSize(size_t size) { return (size + 3) & ~size_t(3); }
// Whoever keeps string-pool elements aside names the function that gives
// them back and hands over its tallies; it runs before anything walks,
// counts or dumps those pools, and before the string figures are read.
LARKOBJ_API void setStringPoolHolder(void (*giveBack)());

// Pool blocks and the storage of pools themselves. A block starts at a
// multiple of blockAlignment of its size, so that the block holding an
// element is found from the element's address alone.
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

constexpr size_t blockAlignment(size_t size) { return std::bit_ceil(size < kObjectAlignment ? kObjectAlignment : size); }
