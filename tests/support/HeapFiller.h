// Fills the library's heap for a test that needs it (nearly) exhausted: the
// storage is taken in blocks, the largest first, and given back when the
// filler goes or is released.
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "memory/GlobalMemory.h"

class HeapFiller {
public:
    static constexpr size_t kLargestBlock = size_t{1} << 22;

    HeapFiller() = default;
    HeapFiller(const HeapFiller&) = delete;
    HeapFiller& operator=(const HeapFiller&) = delete;
    ~HeapFiller() { release(); }

    // Takes blocks until the heap has `level` bytes in use or no block of
    // `smallest` bytes is left.
    void fillTo(int64_t level, size_t smallest) {
        GlobalMemory& heap = globalMemory();
        for (size_t size = kLargestBlock; size >= smallest; size /= 2)
            while (heap.getTotalAllocSize() + static_cast<int64_t>(size) < level) {
                void* block = heap.alloc(size);
                if (!block) break;
                m_blocks.push_back(block);
            }
    }
    // Takes everything down to the heap's smallest blocks.
    void fillAll() { fillTo(std::numeric_limits<int64_t>::max(), 16); }
    // Gives back `bytes` or a little more, the smallest blocks first.
    void giveBack(int64_t bytes) {
        GlobalMemory& heap = globalMemory();
        while (bytes > 0 && !m_blocks.empty()) {
            bytes -= heap.getSize(m_blocks.back());
            heap.free(m_blocks.back());
            m_blocks.pop_back();
        }
    }
    void release() {
        for (void* block : m_blocks) globalMemory().free(block);
        m_blocks.clear();
    }

private:
    std::vector<void*> m_blocks;
};
