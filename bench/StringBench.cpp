// String construction and comparison against std::string, and pool
// allocation against malloc.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lang/String.h"
#include "memory/FixedMemory.h"

static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "VectorString", "HashTableString",
                                     "a rather longer text that is still well under the 8-bit length limit"};

static void BM_StringConstruct(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        String s(kWords[i++ & 7]);
        benchmark::DoNotOptimize(s.c_str());
    }
}
BENCHMARK(BM_StringConstruct);

static void BM_StdStringConstruct(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        std::string s(kWords[i++ & 7]);
        benchmark::DoNotOptimize(s.data());
    }
}
BENCHMARK(BM_StdStringConstruct);

static void BM_StringEquals(benchmark::State& state) {
    String a(kWords[7]), b(kWords[7]);
    for (auto _ : state) benchmark::DoNotOptimize(a.equals(b));
}
BENCHMARK(BM_StringEquals);

static void BM_StdStringEquals(benchmark::State& state) {
    std::string a(kWords[7]), b(kWords[7]);
    for (auto _ : state) benchmark::DoNotOptimize(a == b);
}
BENCHMARK(BM_StdStringEquals);

static void BM_PoolAllocFree(benchmark::State& state) {
    FixedMemory pool("bench", 48, 128, false, true);
    std::vector<void*> live(256);
    for (auto _ : state) {
        for (auto& p : live) p = pool.alloc();
        for (auto p : live) pool.free(p);
    }
    state.SetItemsProcessed(state.iterations() * live.size());
}
BENCHMARK(BM_PoolAllocFree);

static void BM_MallocFree(benchmark::State& state) {
    std::vector<void*> live(256);
    for (auto _ : state) {
        for (auto& p : live) p = std::malloc(48);
        for (auto p : live) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * live.size());
}
BENCHMARK(BM_MallocFree);
