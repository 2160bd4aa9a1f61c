#include "StreamBytes.h"

#include <sys/mman.h>

#include <algorithm>

#include "io/FileStream.h"
#include "io/Stream.h"

namespace {

constexpr size_t kHugePage = 2u << 20;

// Large buffers ask for huge pages before they are first touched: filling
// 100 MB page by page costs more in faults than in copying.
void sizeBuffer(std::vector<uint8_t>* out, size_t size) {
    out->clear();
    out->shrink_to_fit();
    out->reserve(size);
    uintptr_t start = reinterpret_cast<uintptr_t>(out->data());
    uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    uintptr_t last = (start + size) & ~(kHugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    out->resize(size);
}

}  // namespace

void readWholeStream(InputStream* in, std::vector<uint8_t>* out) {
    size_t hint = static_cast<size_t>(std::max(0, in->available()));
    // One byte more than announced, so the end shows without growing.
    sizeBuffer(out, std::max<size_t>(hint + 1, 1u << 16));
    size_t used = 0;
    while (true) {
        if (used == out->size()) out->resize(out->size() * 2);
        int want = static_cast<int>(std::min<size_t>(out->size() - used, 1u << 30));
        int n = in->read(out->data() + used, want);
        if (n <= 0) break;
        used += static_cast<size_t>(n);
    }
    out->resize(used);
}

void readWholeFile(const String& path, std::vector<uint8_t>* out) {
    SmartObject<FileInputStream> in = makeObject<FileInputStream>(path);
    readWholeStream(in.get(), out);
    in->close();
}
