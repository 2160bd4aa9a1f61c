// Loading the debug information of a larger clang-built DLL side by side with
// llvm-pdbutil-14 in the same run. The DLL is generated here: 24 C sources
// of 50 structures and 150 functions each (parameters, locals, loops,
// globals of pointer and structure types), compiled by clang-14 with
// CodeView and linked by lld-link-14 with /debug. Ours: a module node loaded
// through the symbol handler (source files, every named type with its
// members, every symbol with its type chain, the locals of every function)
// plus the lines of every source file. Peer: `llvm-pdbutil-14 dump
// --symbols --types` of the same database. Median of three alternating runs;
// then both as whole processes (ours: this program started again to load the
// module and its lines, and exit).
//   build/bench/PdbBench
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "winbin/debug/DebugSymbolHandler.h"
#include "winbin/debug/DebugSymbols.h"

#include "BenchRatio.h"

namespace {

constexpr int kRuns = 3;
constexpr int kFiles = 24;
constexpr int kStructs = 50;
constexpr int kFunctions = 150;
using bench::Clock;
using bench::median;
using bench::millisSince;
using bench::runPeer;

std::string source(int file) {
    std::string text;
    std::string f = std::to_string(file);
    for (int i = 0; i < kStructs; ++i) {
        std::string s = "S" + f + "_" + std::to_string(i);
        text += "struct " + s + " { int a; double b; char *c; struct " + s + " *next; int arr[8]; unsigned bits : 4; };\n";
        text += "struct " + s + " g" + s + ";\n";
    }
    text += "char **names" + f + ";\nenum E" + f + " { A" + f + ", B" + f + " = 7, C" + f + " };\n";
    for (int j = 0; j < kFunctions; ++j) {
        std::string s = "S" + f + "_" + std::to_string(j % kStructs);
        text += "int f" + f + "_" + std::to_string(j) + "(struct " + s + " *p, int x) {\n  int local = x * " +
                std::to_string(j) + ";\n  for (int i = 0; i < x; ++i) {\n    local += p->a + p->arr[i & 7];\n  }\n" +
                "  return local;\n}\n";
    }
    if (file == 0) text += "int _fltused = 0;\nint _DllMainCRTStartup(void *h, unsigned r, void *x) { return 1; }\n";
    return text;
}

bool buildDll(const std::string& dir) {
    std::vector<std::string> link = {"lld-link-14", "/dll", "/debug", "/noentry", "/nodefaultlib", "/machine:x86",
                                     "/out:" + dir + "/big.dll", "/pdb:" + dir + "/big.pdb"};
    for (int file = 0; file < kFiles; ++file) {
        std::string name = dir + "/f" + std::to_string(file);
        std::ofstream(name + ".c") << source(file);
        if (runPeer({"clang-14", "-gcodeview", "-g", "--target=i686-pc-windows-msvc", "-c", name + ".c", "-o", name + ".obj"}, {.discardErrors = true}))
            return false;
        link.push_back(name + ".obj");
    }
    return runPeer(link, {.discardErrors = true}) == 0;
}

// The whole module as the browser would open it, and every file's lines.
size_t loadOurs(const std::string& dll) {
    SmartObject<ModulePE> module = makeObject<ModulePE>();
    module->m_strName = String(dll.c_str());
    module->load();
    size_t lines = 0;
    for (int i = 0; i < module->m_files.size(); ++i) {
        SourceFilePE* file = static_cast<SourceFilePE*>(module->m_files.get(i));
        file->loadLines();
        lines += static_cast<size_t>(file->m_lines.size());
    }
    size_t count = static_cast<size_t>(module->m_functions.size() + module->m_data.size() + module->m_types.size()) + lines;
    DebugSymbolHandler& handler = globalDebugSymbolHandler();
    handler.unloadModule(module->m_base);
    return count;
}

}  // namespace

int main(int argc, char** argv) {
    registerDebugSymbolClasses();
    // As a whole process: "load" and the DLL.
    if (bench::isOwnProcessRun(argc, argv)) {
        size_t objects = argc > 3 ? loadOurs(argv[3]) : 0;
        globalDebugSymbolHandler().cleanup();
        return objects > 0 ? 0 : 1;
    }
    char templ[] = "/tmp/pdb-bench-XXXXXX";
    const char* made = mkdtemp(templ);
    if (!made) return 1;
    std::string dir = made;
    if (!buildDll(dir)) {
        std::printf("clang-14 or lld-link-14 could not build the DLL; nothing measured\n");
        std::filesystem::remove_all(dir);
        return 0;
    }
    std::printf("database: %.1f MiB\n", std::filesystem::file_size(dir + "/big.pdb") / 1048576.0);
    std::vector<double> ours, peer, ourProcess;
    size_t objects = 0;
    for (int i = 0; i < kRuns; ++i) {
        Clock::time_point start = Clock::now();
        objects = loadOurs(dir + "/big.dll");
        ours.push_back(millisSince(start));
        start = Clock::now();
        int status = runPeer({"llvm-pdbutil-14", "dump", "--symbols", "--types", dir + "/big.pdb"}, {.discardErrors = true});
        peer.push_back(millisSince(start));
        if (status != 0) std::printf("llvm-pdbutil-14 failed (%d)\n", status);
        ourProcess.push_back(bench::ownProcessMillis("load", {dir + "/big.dll"}));
    }
    std::printf("symbol handler: %.1f ms (%zu objects)\nllvm-pdbutil-14 dump --symbols --types: %.1f ms\n"
                "ratio (peer time / ours): %.2f\n",
                median(ours), objects, median(peer), median(peer) / median(ours));
    bench::reportWholeProcesses("load the debug information", ourProcess, peer, "llvm-pdbutil-14 dump");
    globalDebugSymbolHandler().cleanup();
    std::filesystem::remove_all(dir);
    return 0;
}
