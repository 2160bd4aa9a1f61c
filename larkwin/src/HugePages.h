// Huge-page advice for the large buffers of the controls: a list or text of
// millions of rows fills tens of megabytes at once, and asking for huge
// pages before the first write spares most of the page faults.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace larkwin_detail {

constexpr size_t kHugePage = size_t{2} << 20;

// Advises the whole huge pages inside [data, data + size); smaller ranges
// are left alone.
inline void adviseHugePages(const void* data, size_t size) {
    uintptr_t start = reinterpret_cast<uintptr_t>(data);
    uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace larkwin_detail
