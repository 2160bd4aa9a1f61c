// The process heap and its pools against malloc and new: each thread keeps
// 1024 live blocks and replaces a random one per iteration with a block of
// a random size from 8 to 4096 bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "memory/Memory.h"

namespace {

constexpr size_t kSlots = 1024;
constexpr size_t kTable = 1 << 16;

struct Workload {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> slots;
};

const Workload& workload() {
    static const Workload s_workload = [] {
        Workload w;
        std::mt19937 random(7);
        for (size_t i = 0; i < kTable; ++i) {
            w.sizes.push_back(8 + random() % 4089);
            w.slots.push_back(random() % kSlots);
        }
        return w;
    }();
    return s_workload;
}

template <class Alloc, class Free>
void churn(benchmark::State& state, Alloc alloc, Free release) {
    const Workload& w = workload();
    struct Slot {
        void* p;
        uint32_t size;
    };
    std::vector<Slot> slots(kSlots, Slot{nullptr, 0});
    size_t i = static_cast<size_t>(state.thread_index()) * 4099;
    for (auto _ : state) {
        Slot& slot = slots[w.slots[i % kTable]];
        if (slot.p) release(slot.p, slot.size);
        uint32_t size = w.sizes[i % kTable];
        slot.p = alloc(size);
        slot.size = size;
        static_cast<char*>(slot.p)[0] = 1;
        ++i;
    }
    for (Slot& slot : slots)
        if (slot.p) release(slot.p, slot.size);
    state.SetItemsProcessed(state.iterations());
}

void BM_Malloc(benchmark::State& state) {
    churn(state, [](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); });
}

void BM_New(benchmark::State& state) {
    churn(state, [](size_t n) { return static_cast<void*>(new char[n]); },
          [](void* p, size_t) { delete[] static_cast<char*>(p); });
}

void BM_GlobalAlloc(benchmark::State& state) {
    churn(state, [](size_t n) { return globalAlloc(n); }, [](void* p, size_t) { globalFree(p); });
}

void BM_GlobalAllocObject(benchmark::State& state) {
    churn(state, [](size_t n) { return globalAllocObject(n); }, [](void* p, size_t n) { globalFreeObject(p, n); });
}

}  // namespace

BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_New)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAlloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAllocObject)->Threads(1)->Threads(4)->UseRealTime();
