// The executable parser side by side with llvm-readobj-14 in the same run:
// every .dll and .exe of the 32-bit MinGW runtime packages parsed into its
// tree (headers, sections, imports, exports, relocations and the program
// model) and walked, against one `llvm-readobj-14 --coff-imports
// --coff-exports --coff-basereloc --sections` over the same files. Median of
// three alternating runs, then ours as a whole process (this program
// started again, reading the images itself) beside the peer.
//   build/bench/ParserPEBench [folder...]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codemodel/ObjectTokenized.h"
#include "io/MemoryFile.h"
#include "text/TokenizerCode.h"
#include "winbin/pe/ParserPE.h"
#include "x86/model/ObjectFilePE.h"

#include "BenchRatio.h"

namespace {

constexpr int kRuns = 3;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

int walk(Object* node, int depth) {
    if (!node || depth > 64) return 0;
    node->toString();
    int count = 1;
    if (!ObjectCollection::s_class.isKindOf(node)) return count;
    SmartObject<VectorObject> children = static_cast<ObjectCollection*>(node)->getChildren();
    for (int i = 0; children && i < children->size(); ++i)
        count += walk(static_cast<Object*>(children->get(i)), depth + 1);
    return count;
}

std::vector<std::string> findImages(const std::vector<std::string>& folders) {
    std::vector<std::string> found;
    for (const std::string& folder : folders) {
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
            std::string ext = it->path().extension().string();
            if (it->is_regular_file() && (ext == ".dll" || ext == ".exe")) found.push_back(it->path().string());
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Every image parsed into its tree and the tree walked; answers the nodes.
long parseAll(const std::vector<std::string>& files, const std::vector<std::vector<uint8_t>>& contents) {
    long nodes = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        OutputStreamPtr stream = newByteArrayStream();
        stream->write(contents[i].data(), 0, static_cast<int>(contents[i].size()));
        SmartInterface<IByteArray, &IID_IByteArray> bytes(stream.get());
        SmartObject<Object> tree = PEParseAction::parse(27, String(files[i].c_str()), bytes.get());
        nodes += walk(tree.get(), 0);
    }
    return nodes;
}

}  // namespace

int main(int argc, char** argv) {
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    registerBinaryParserClasses();
    registerPEParser(nullptr);
    bool wholeProcess = bench::isOwnProcessRun(argc, argv);  // "parse" and the folders
    std::vector<std::string> folders(argv + (wholeProcess ? 3 : 1), argv + argc);
    if (folders.empty()) folders = {"/usr/lib/gcc/i686-w64-mingw32", "/usr/i686-w64-mingw32"};
    std::vector<std::string> files = findImages(folders);
    std::vector<std::vector<uint8_t>> contents;
    size_t total = 0;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        contents.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        total += contents.back().size();
    }
    if (files.empty()) {
        std::fprintf(stderr, "no .dll or .exe found\n");
        return 1;
    }
    if (wholeProcess) return parseAll(files, contents) > 0 ? 0 : 1;
    std::vector<std::string> peer = {"llvm-readobj-14", "--coff-imports", "--coff-exports", "--coff-basereloc",
                                     "--sections"};
    peer.insert(peer.end(), files.begin(), files.end());
    std::vector<double> ours, theirs;
    long nodes = 0;
    for (int runIndex = 0; runIndex < kRuns; ++runIndex) {
        Clock::time_point start = Clock::now();
        nodes = parseAll(files, contents);
        ours.push_back(millisSince(start));
        start = Clock::now();
        if (runPeer(peer, {.discardErrors = true}) != 0) std::fprintf(stderr, "llvm-readobj-14 failed\n");
        theirs.push_back(millisSince(start));
    }
    double a = median(ours), b = median(theirs);
    std::printf("%zu images, %.1f MB, %ld tree nodes\n", files.size(), total / 1048576.0, nodes);
    std::printf("ParserPE (tree + model + walk): %8.1f ms\n", a);
    std::printf("llvm-readobj-14:                %8.1f ms\n", b);
    std::printf("ratio (peer time / ours): %.2f\n", b / a);
    // Ours as a whole process reads the images from disk too, as the peer does.
    bench::reportWholeProcesses("ParserPE", {bench::ownProcessMillis("parse", folders)}, theirs, "llvm-readobj-14");
    return 0;
}
