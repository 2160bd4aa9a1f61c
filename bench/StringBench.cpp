// String construction and comparison against std::string, and pool
// allocation against malloc. The "Texts" runs make Strings from characters
// as a tokenizer meets them: 20,000 pieces of one buffer, 5,000 names that
// repeat among them and one in ten a line met once, all kept until the
// round ends, as a parser keeps its texts; the "FreshTexts" runs do the same
// with texts of 1 to 64 characters that do not repeat. Ratios are printed
// at the end.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "BenchRatio.h"

#include "lang/String.h"
#include "memory/FixedMemory.h"

// Measures the library's String and FixedMemory pool against std::string and malloc, both sides of
// a pair running the same loop so that only the type differs. The short runs draw on this word
// list; the text runs cut their pieces from one large buffer that a function-local static builds
// once from a fixed seed, so both sides see the same bytes and the building stays outside the
// timed loop. main pairs the runs by function name, so renaming a benchmark means changing its
// string there too.
static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "VectorString", "HashTableString",
                                     "a rather longer text that is still well under the 8-bit length limit"};

static void BM_StringConstruct(benchmark::State& state) {
    size_t i = 0;
    for (auto _ : state) {
        // The mask goes round the eight words, so it is right only while kWords has exactly eight
        // entries.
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
    // Two separate objects made from the longest word: equal texts give a comparison no early
    // mismatch to stop at.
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
    // Allocated before the loop, so the vector's own memory is not timed. Holding 256 blocks at
    // once keeps an allocator from just handing the last freed block straight back.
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
        // Must stay equal to the 48 given to the pool in BM_PoolAllocFree, or the pair no longer
        // compares like with like.
        for (auto& p : live) p = std::malloc(48);
        for (auto p : live) std::free(p);
    }
    state.SetItemsProcessed(state.iterations() * live.size());
}
BENCHMARK(BM_MallocFree);

namespace {

constexpr int kPieces = 20000;
constexpr int kNames = 5000;

// Offsets, unlike pointers, stay valid while chars grows and reallocates. At 32 bits they limit
// the buffer to 4 GB.
struct Texts {
    std::string chars;
    std::vector<std::pair<uint32_t, uint32_t>> pieces;  // offset, length
};

std::string randomName(std::mt19937& random) {
    static const char* const kPrefixes[] = {"", "m_", "get", "set", "is", "s_", "p", "on"};
    std::string name = kPrefixes[random() % 8];
    for (int n = 3 + static_cast<int>(random() % 14); n > 0; --n) {
        // Of 40 values, 26 give a small letter, 10 give A to J and 4 an underscore: 30 becomes 'A'
        // + 4, an E.
        uint32_t r = random() % 40;
        name += r < 26 ? static_cast<char>('a' + r) : r < 36 ? static_cast<char>('A' + r - 26) : '_';
    }
    return name;
}

std::string uniqueLine(std::mt19937& random, int index) {
    std::string line = "    result = compute(" + std::to_string(index) + ", ";
    for (int n = 20 + static_cast<int>(random() % 60); n > 0; --n) line += static_cast<char>(' ' + random() % 95);
    return line + ");";
}

const Texts& tokenizerTexts() {
    static const Texts s_texts = [] {
        std::mt19937 random(11);
        std::vector<std::string> names;
        for (int i = 0; i < kNames; ++i) names.push_back(randomName(random));
        Texts texts;
        for (int i = 0; i < kPieces; ++i) {
            // Pieces 9, 19, 29 and so on are lines, 2,000 in all; the other 18,000 draw from 5,000
            // names, about 3.6 uses a name.
            std::string piece = i % 10 == 9 ? uniqueLine(random, i) : names[random() % kNames];
            // Recorded before the append, so the offset is the piece's start. The blank added
            // after it is outside the length: a first piece of 5 characters is {0, 5} and the next
            // starts at 6.
            texts.pieces.push_back({static_cast<uint32_t>(texts.chars.size()), static_cast<uint32_t>(piece.size())});
            texts.chars += piece;
            texts.chars += ' ';
        }
        return texts;
    }();
    return s_texts;
}

template <class Text>
void makeKeptTexts(benchmark::State& state) {
    const Texts& texts = tokenizerTexts();
    std::vector<Text> kept;
    kept.reserve(kPieces);
    for (auto _ : state) {
        for (const auto& [offset, length] : texts.pieces)
            kept.emplace_back(texts.chars.data() + offset, static_cast<int>(length));
        benchmark::DoNotOptimize(kept.data());
        // Destroying the round's texts is part of the measured time. The vector keeps its
        // capacity, so later rounds do not time its growth either.
        kept.clear();
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
}

void BM_StringTexts(benchmark::State& state) { makeKeptTexts<String>(state); }
void BM_StdStringTexts(benchmark::State& state) { makeKeptTexts<std::string>(state); }

// Texts a long file gives: 1,048,576 pieces of 1 to 64 characters, hardly
// any two alike, taken 20,000 a round in turn, so that a text comes back
// only after fifty rounds, long after anything a round let go was reused.
constexpr int kFreshPieces = 1 << 20;

const Texts& freshTexts() {
    static const Texts s_texts = [] {
        std::mt19937 random(19);
        Texts texts;
        // Lengths of 1 to 64 average 32.5, so 34 a piece leaves a little to spare and the buffer
        // should not need to be copied as it grows.
        texts.chars.reserve(size_t(kFreshPieces) * 34);
        for (int i = 0; i < kFreshPieces; ++i) {
            uint32_t length = 1 + random() % 64;
            texts.pieces.push_back({static_cast<uint32_t>(texts.chars.size()), length});
            for (uint32_t n = 0; n < length; ++n) {
                uint32_t r = random() % 64;
                texts.chars += r < 26 ? char('a' + r) : r < 52 ? char('A' + r - 26) : r < 62 ? char('0' + r - 52) : '_';
            }
        }
        return texts;
    }();
    return s_texts;
}

template <class Text>
void makeFreshTexts(benchmark::State& state) {
    const Texts& texts = freshTexts();
    std::vector<Text> kept;
    kept.reserve(kPieces);
    // Kept across rounds, so each goes on where the last stopped. The 53rd round starts at
    // 1,040,000, takes the last 8,576 pieces and wraps to the front for the other 11,424.
    size_t next = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPieces; ++i, next = (next + 1) % texts.pieces.size()) {
            const auto& [offset, length] = texts.pieces[next];
            kept.emplace_back(texts.chars.data() + offset, static_cast<int>(length));
        }
        benchmark::DoNotOptimize(kept.data());
        kept.clear();
    }
    state.SetItemsProcessed(state.iterations() * kPieces);
}

void BM_StringFreshTexts(benchmark::State& state) { makeFreshTexts<String>(state); }
void BM_StdStringFreshTexts(benchmark::State& state) { makeFreshTexts<std::string>(state); }

}  // namespace

BENCHMARK(BM_StringTexts);
BENCHMARK(BM_StdStringTexts);
BENCHMARK(BM_StringFreshTexts);
BENCHMARK(BM_StdStringFreshTexts);

int main(int argc, char** argv) {
    // In each pair our benchmark comes first and its peer second.
    return bench::runWithRatios(argc, argv,
                                {{"BM_StringConstruct", "BM_StdStringConstruct"},
                                 {"BM_StringEquals", "BM_StdStringEquals"},
                                 {"BM_PoolAllocFree", "BM_MallocFree"},
                                 {"BM_StringTexts", "BM_StdStringTexts"},
                                 {"BM_StringFreshTexts", "BM_StdStringFreshTexts"}});
}
