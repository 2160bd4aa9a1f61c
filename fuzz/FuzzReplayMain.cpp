// Replays a fuzz target's corpus in an ordinary build, so that every input
// that once found a fault is run again by ctest. After the corpus files it
// feeds a fixed series of pseudo-random inputs (the same every run), which
// keeps a target with a thin corpus exercised too.
//   <target>Replay [corpus-folder-or-file ...]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr int kRandomInputs = 256;
constexpr size_t kMaxRandomSize = 4096;

void runFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

int runPath(const std::filesystem::path& path) {
    if (std::filesystem::is_regular_file(path)) {
        runFile(path);
        return 1;
    }
    int count = 0;
    if (!std::filesystem::is_directory(path)) return 0;
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        runFile(file);
        ++count;
    }
    return count;
}

void runRandomInputs() {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    std::vector<uint8_t> bytes;
    for (int i = 0; i < kRandomInputs; ++i) {
        bytes.resize(next() % kMaxRandomSize);
        for (auto& b : bytes) b = static_cast<uint8_t>(next());
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    }
}

}  // namespace

int main(int argc, char** argv) {
    int files = 0;
    for (int i = 1; i < argc; ++i) files += runPath(argv[i]);
    runRandomInputs();
    std::printf("%d corpus inputs and %d generated inputs replayed\n", files, kRandomInputs);
    return 0;
}
