// The process heap and its pools against malloc and new: each thread keeps
// 1024 live blocks and replaces a random one per iteration with a block of
// a random size from 8 to 4096 bytes, and (the "Small" runs) from 8 to 512
// bytes, the blocks a tokenizer and a parser ask for. The "ParserMix" runs
// build and drop a model as a parser does: 16,384 blocks of 8 to 512 bytes
// (small ones commoner), seven in ten kept until the model goes and the
// rest dropped a few blocks later. The "BlockAmongFree" runs take pool
// blocks (200 bytes at a multiple of 256, as a pool asks for them) while the
// heap holds 1,000 to 100,000 free sections of sizes that may or may not
// hold such a block, against aligned_alloc among as many free chunks: the
// time of a take must not grow with the free sections. Ratios to malloc are
// printed at the end.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "BenchRatio.h"
#include "memory/GlobalMemory.h"
#include "memory/Memory.h"

namespace {

constexpr size_t kSlots = 1024;
constexpr size_t kTable = 1 << 16;

constexpr uint32_t kLargest = 4096;
constexpr uint32_t kLargestSmall = 512;

struct Workload {
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> slots;
};

Workload makeWorkload(uint32_t largest) {
    Workload w;
    std::mt19937 random(7);
    for (size_t i = 0; i < kTable; ++i) {
        w.sizes.push_back(8 + random() % (largest - 7));
        w.slots.push_back(random() % kSlots);
    }
    return w;
}

const Workload& workload(uint32_t largest) {
    static const Workload s_large = makeWorkload(kLargest);
    static const Workload s_small = makeWorkload(kLargestSmall);
    return largest == kLargestSmall ? s_small : s_large;
}

template <class Alloc, class Free>
void churn(benchmark::State& state, Alloc alloc, Free release, uint32_t largest = kLargest) {
    const Workload& w = workload(largest);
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

void BM_MallocSmall(benchmark::State& state) {
    churn(state, [](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); }, kLargestSmall);
}

void BM_GlobalAllocSmall(benchmark::State& state) {
    churn(state, [](size_t n) { return globalAlloc(n); }, [](void* p, size_t) { globalFree(p); }, kLargestSmall);
}

void BM_GlobalAllocObjectSmall(benchmark::State& state) {
    churn(state, [](size_t n) { return globalAllocObject(n); }, [](void* p, size_t n) { globalFreeObject(p, n); },
          kLargestSmall);
}

struct MixStep {
    uint32_t size;
    bool temporary;
};

const std::vector<MixStep>& parserMix() {
    static const std::vector<MixStep> s_steps = [] {
        std::mt19937 random(3);
        std::vector<MixStep> steps;
        for (int i = 0; i < 16384; ++i) {
            uint32_t size = 8 + (random() % 4 == 0 ? random() % 505 : random() % 89);
            steps.push_back({size, random() % 10 < 3});
        }
        return steps;
    }();
    return s_steps;
}

template <class Alloc, class Free>
void buildAndDrop(benchmark::State& state, Alloc alloc, Free release) {
    struct Held {
        void* p = nullptr;
        uint32_t size = 0;
    };
    const std::vector<MixStep>& steps = parserMix();
    std::vector<Held> kept;
    kept.reserve(steps.size());
    Held young[8];
    for (auto _ : state) {
        size_t next = 0;
        for (const MixStep& step : steps) {
            Held block{alloc(step.size), step.size};
            static_cast<char*>(block.p)[0] = 1;
            if (!step.temporary) {
                kept.push_back(block);
                continue;
            }
            Held& slot = young[next++ % 8];
            if (slot.p) release(slot.p, slot.size);
            slot = block;
        }
        for (Held& slot : young) {
            if (slot.p) release(slot.p, slot.size);
            slot = Held{};
        }
        for (const Held& block : kept) release(block.p, block.size);
        kept.clear();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(steps.size()));
}

void BM_MallocParserMix(benchmark::State& state) {
    buildAndDrop(state, [](size_t n) { return std::malloc(n); }, [](void* p, size_t) { std::free(p); });
}

void BM_GlobalAllocParserMix(benchmark::State& state) {
    buildAndDrop(state, [](size_t n) { return globalAlloc(n); }, [](void* p, size_t) { globalFree(p); });
}

void BM_GlobalAllocObjectParserMix(benchmark::State& state) {
    buildAndDrop(state, [](size_t n) { return globalAllocObject(n); },
                 [](void* p, size_t n) { globalFreeObject(p, n); });
}

constexpr size_t kBlockSize = 200;
constexpr size_t kBlockAlignment = 256;
constexpr int kBlocksAtOnce = 16;

// Leaves count free pieces of 240 to 495 bytes between kept 32-byte blocks,
// made and dropped by alloc and release; answers the kept ones.
template <class Alloc, class Free>
std::vector<void*> fragment(int count, Alloc alloc, Free release) {
    std::mt19937 random(11);
    std::vector<void*> pieces, kept;
    for (int i = 0; i < count; ++i) {
        pieces.push_back(alloc(240 + random() % 256));
        kept.push_back(alloc(32));
    }
    for (void* p : pieces) release(p);
    return kept;
}

template <class Take, class Give>
void takeBlocks(benchmark::State& state, Take take, Give give) {
    void* blocks[kBlocksAtOnce];
    for (auto _ : state) {
        for (void*& block : blocks) {
            block = take();
            static_cast<char*>(block)[0] = 1;
        }
        for (void* block : blocks) give(block);
    }
    state.SetItemsProcessed(state.iterations() * kBlocksAtOnce);
}

void BM_AlignedAllocAmongFree(benchmark::State& state) {
    std::vector<void*> kept = fragment(static_cast<int>(state.range(0)), [](size_t n) { return std::malloc(n); },
                                       [](void* p) { std::free(p); });
    takeBlocks(state, [] { return std::aligned_alloc(kBlockAlignment, kBlockSize); }, [](void* p) { std::free(p); });
    for (void* p : kept) std::free(p);
}

void BM_GlobalAllocBlockAmongFree(benchmark::State& state) {
    std::vector<void*> kept = fragment(static_cast<int>(state.range(0)), [](size_t n) { return globalAlloc(n); },
                                       [](void* p) { globalFree(p); });
    // The freed pieces wait in this thread's cache; a figure of free
    // sections gives them back to the heap's bins first.
    state.counters["free sections"] = globalMemory().getFreeSectionCount();
    takeBlocks(state, [] { return allocBlock(kBlockSize); }, [](void* p) { freeBlock(p); });
    for (void* p : kept) globalFree(p);
}

}  // namespace

BENCHMARK(BM_Malloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_New)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAlloc)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAllocObject)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocSmall)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAllocSmall)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAllocObjectSmall)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocParserMix)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAllocParserMix)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_GlobalAllocObjectParserMix)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_AlignedAllocAmongFree)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();
BENCHMARK(BM_GlobalAllocBlockAmongFree)->Arg(1000)->Arg(10000)->Arg(100000)->UseRealTime();

int main(int argc, char** argv) {
    return bench::runWithRatios(argc, argv,
                                {{"BM_GlobalAlloc", "BM_Malloc"},
                                 {"BM_GlobalAllocObject", "BM_Malloc"},
                                 {"BM_GlobalAllocSmall", "BM_MallocSmall"},
                                 {"BM_GlobalAllocObjectSmall", "BM_MallocSmall"},
                                 {"BM_GlobalAllocParserMix", "BM_MallocParserMix"},
                                 {"BM_GlobalAllocObjectParserMix", "BM_MallocParserMix"},
                                 {"BM_GlobalAllocBlockAmongFree", "BM_AlignedAllocAmongFree"}});
}
