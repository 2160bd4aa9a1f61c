// HashTableString and VectorObject against std::unordered_map and
// std::vector: insert, look-up and iteration of 1e5 and 1e6 elements.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "util/HashTable.h"
#include "util/Vector.h"

namespace {

// Measures the program's hash table and object vector beside the standard containers, using Google
// Benchmark. keysFor and objectsFor make the input once and keep it for the life of the process,
// so both sides work on the same data. Whatever stands before a "for (auto _ : state)" loop is
// setup and is not timed; containers declared inside the loop are built, filled and destroyed on
// the clock. The registrations at the end choose the sizes, which have to fit the two key sets.
constexpr uint32_t kHashSizes[] = {100003, 1000003};

// Keeps the table just under one key per bucket: 100,000 keys in 100,003 buckets, or 1,000,000 in
// 1,000,003.
uint32_t bucketsFor(int64_t n) { return n <= 100000 ? kHashSizes[0] : kHashSizes[1]; }

// The same keys for both sides, made once per size.
struct Keys {
    explicit Keys(int64_t n) {
        // The fixed seed gives the same keys in every run.
        std::mt19937 random(1);
        for (int64_t i = 0; i < n; ++i) {
            // 1000003 is prime, so the first number differs for every i below it and no key occurs
            // twice: i = 1 gives 7919, and i = 127 gives 1005713 % 1000003 = 5710. The product
            // passes 32 bits for large i, hence the 64-bit index.
            std::string text = "key/" + std::to_string(i * 7919 % 1000003) + "/" + std::to_string(random() % 1000);
            strings.push_back(text);
            texts.emplace_back(text.c_str());
        }
        order.resize(n);
        for (int64_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
        // A permutation, so a pass over it looks up each key once, but not in the order of
        // insertion, which would favour memory laid out in that order.
        std::shuffle(order.begin(), order.end(), random);
    }
    std::vector<std::string> strings;
    std::vector<String> texts;
    std::vector<int> order;  // look-ups in a shuffled order
};

// The first call builds both sets, whichever size it asks for; callers make that call before their
// timed loop. A set has 100,000 or 1,000,000 keys whatever n is, so code that walks a whole set
// must be run with exactly one of those sizes.
const Keys& keysFor(int64_t n) {
    static Keys* small = new Keys(100000);
    static Keys* large = new Keys(1000000);
    return n <= 100000 ? *small : *large;
}

// Turns an index into a pointer-sized value that is never dereferenced. Adding 1 keeps index 0
// from becoming a null pointer.
void* word(int64_t i) { return reinterpret_cast<void*>(static_cast<intptr_t>(i + 1)); }

void fillTable(HashTableString& table, const Keys& keys) {
    for (size_t i = 0; i < keys.texts.size(); ++i) table.put(keys.texts[i], word(i));
}

void fillMap(std::unordered_map<std::string, void*>& map, const Keys& keys) {
    // emplace would leave an existing key alone, but the keys are distinct, so every call inserts.
    for (size_t i = 0; i < keys.strings.size(); ++i) map.emplace(keys.strings[i], word(i));
}

// ---------------------------------------------------------------------------
// Hash tables

void BM_HashTableString_Insert(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0));
    for (auto _ : state) {
        // Made anew in each iteration, so giving it its buckets and destroying it are part of the
        // measured time.
        HashTableString table;
        table.setHashSize(bucketsFor(state.range(0)));
        fillTable(table, keys);
        benchmark::DoNotOptimize(table.size());
    }
    // Each iteration handles range(0) elements, so the reported rate is per element and can be
    // compared across sizes.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMap_Insert(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0));
    for (auto _ : state) {
        std::unordered_map<std::string, void*> map;
        // The counterpart of setHashSize above: with room reserved, the map does not rehash while
        // it is filled.
        map.reserve(state.range(0));
        fillMap(map, keys);
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashTableString_Lookup(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0));
    HashTableString table;
    table.setHashSize(bucketsFor(state.range(0)));
    fillTable(table, keys);
    // Every key was inserted during setup, so only successful look-ups are measured.
    for (auto _ : state)
        for (int i : keys.order) benchmark::DoNotOptimize(table.get(keys.texts[i]));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMap_Lookup(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0));
    std::unordered_map<std::string, void*> map;
    // Filled without reserve, so the bucket count is the one the map grew to; that growth is not
    // timed.
    fillMap(map, keys);
    for (auto _ : state)
        for (int i : keys.order) benchmark::DoNotOptimize(map.find(keys.strings[i]));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_HashTableString_Iterate(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0));
    HashTableString table;
    table.setHashSize(bucketsFor(state.range(0)));
    fillTable(table, keys);
    for (auto _ : state) {
        // Adding up the values makes the loop read every entry, and DoNotOptimize below keeps the
        // compiler from dropping the sum.
        uintptr_t sum = 0;
        for (__Position* pos = table.getFirstAssoc(); pos;) {
            void* value;
            // Moves pos on to the next entry, and the loop ends when it becomes null. The null
            // argument stands in the key's place, as only the value is wanted.
            table.getNextAssoc(pos, nullptr, &value);
            sum += reinterpret_cast<uintptr_t>(value);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdUnorderedMap_Iterate(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0));
    std::unordered_map<std::string, void*> map;
    fillMap(map, keys);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (auto& entry : map) sum += reinterpret_cast<uintptr_t>(entry.second);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// A table left at its 17 buckets: what an owner that never calls
// setHashSize gets.
void BM_HashTableString_InsertDefaultBuckets(benchmark::State& state) {
    // Always the small set, of which only the first range(0) keys are used, so the argument must
    // not exceed 100,000. At 50,000 keys the 17 buckets hold about 2,941 each on average.
    const Keys& keys = keysFor(100000);
    for (auto _ : state) {
        HashTableString table;
        for (int64_t i = 0; i < state.range(0); ++i) table.put(keys.texts[i], word(i));
        benchmark::DoNotOptimize(table.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---------------------------------------------------------------------------
// Vectors of owned objects

std::vector<Object*>& objectsFor(int64_t n) {
    // Grows to the largest n asked for so far and never shrinks, so it may hold more than n
    // objects. Callers therefore stop at range(0), not at its size.
    static std::vector<Object*>* s_objects = new std::vector<Object*>;
    while (static_cast<int64_t>(s_objects->size()) < n) s_objects->push_back(new ObjectRefCount);
    return *s_objects;
}

void BM_VectorObject_Append(benchmark::State& state) {
    std::vector<Object*>& objects = objectsFor(state.range(0));
    for (auto _ : state) {
        VectorObject v;
        for (int64_t i = 0; i < state.range(0); ++i) v.add(objects[i]);
        benchmark::DoNotOptimize(v.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VectorObject_AppendReserved(benchmark::State& state) {
    std::vector<Object*>& objects = objectsFor(state.range(0));
    for (auto _ : state) {
        VectorObject v;
        // The only difference from BM_VectorObject_Append, so the gap between the two is the cost
        // of growing step by step.
        v.ensureCapacity(static_cast<int>(state.range(0)));
        for (int64_t i = 0; i < state.range(0); ++i) v.add(objects[i]);
        benchmark::DoNotOptimize(v.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdVectorSmartObject_Append(benchmark::State& state) {
    std::vector<Object*>& objects = objectsFor(state.range(0));
    for (auto _ : state) {
        std::vector<SmartObject<Object>> v;
        for (int64_t i = 0; i < state.range(0); ++i) v.emplace_back(objects[i]);
        benchmark::DoNotOptimize(v.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VectorObject_Lookup(benchmark::State& state) {
    // Needed only for its shuffled order. The indices run up to the size of the key set, so
    // range(0) must equal that size or v.get would be asked for elements past the end.
    const Keys& keys = keysFor(state.range(0));
    std::vector<Object*>& objects = objectsFor(state.range(0));
    VectorObject v;
    for (int64_t i = 0; i < state.range(0); ++i) v.add(objects[i]);
    for (auto _ : state)
        for (int i : keys.order) benchmark::DoNotOptimize(v.get(i));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdVectorSmartObject_Lookup(benchmark::State& state) {
    const Keys& keys = keysFor(state.range(0));
    std::vector<Object*>& objects = objectsFor(state.range(0));
    // Ends at range(0) because an earlier benchmark may have made the shared list longer.
    std::vector<SmartObject<Object>> v(objects.begin(), objects.begin() + state.range(0));
    for (auto _ : state)
        for (int i : keys.order) benchmark::DoNotOptimize(v[i].get());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_VectorObject_Iterate(benchmark::State& state) {
    std::vector<Object*>& objects = objectsFor(state.range(0));
    VectorObject v;
    for (int64_t i = 0; i < state.range(0); ++i) v.add(objects[i]);
    for (auto _ : state) {
        uintptr_t sum = 0;
        // The size is read once before the loop, so only get is repeated for each element.
        for (int i = 0, n = v.size(); i < n; ++i) sum += reinterpret_cast<uintptr_t>(v.get(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdVectorSmartObject_Iterate(benchmark::State& state) {
    std::vector<Object*>& objects = objectsFor(state.range(0));
    std::vector<SmartObject<Object>> v(objects.begin(), objects.begin() + state.range(0));
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (const SmartObject<Object>& object : v) sum += reinterpret_cast<uintptr_t>(object.get());
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// Arg arrives as state.range(0). It must be 100,000 or 1,000,000 here, because fillTable and
// fillMap insert a whole key set.
BENCHMARK(BM_HashTableString_Insert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_Insert)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashTableString_Lookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_Lookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashTableString_Iterate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdUnorderedMap_Iterate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// Smaller sizes work here because this benchmark puts only the first range(0) keys.
BENCHMARK(BM_HashTableString_InsertDefaultBuckets)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorObject_Append)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorObject_AppendReserved)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorSmartObject_Append)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorObject_Lookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorSmartObject_Lookup)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VectorObject_Iterate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdVectorSmartObject_Iterate)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
