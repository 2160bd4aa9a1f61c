// MinGW DLLs built here at -O2 with and without SSE2, and the C++ runtime
// DLL of Debian's MinGW packages, disassembled by objdump and by the
// decoder: every function's instruction boundaries and mnemonics agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <utility>

#include "ObjdumpCompare.h"
#include "TempDir.h"
#include "ToolRun.h"

namespace ObjdumpComparisonTestLocal {

namespace {

// Builds DLLs from C and C++ sources, or takes an installed runtime DLL, has objdump list the
// image into a file, and runs every function parsed from that listing through the comparison. The
// counts of all functions add up in one ObjdumpStats, and expectAgreement judges only that total.
// A build has to be finished before its DLL is disassembled, and its log and listing sit beside
// the DLL in the fixture's directory.
const char* const kCompiler = "i686-w64-mingw32-gcc";
const char* const kCompilerCxx = "i686-w64-mingw32-g++";
const char* const kObjdump = "i686-w64-mingw32-objdump";

ObjdumpStats compareImage(const std::string& image, const std::string& listing) {
    // An x86 instruction has at most 15 bytes, so a width of 16 keeps each one on a single line of
    // the listing instead of wrapping its bytes onto a second.
    ToolResult dump = runTool({kObjdump, "-d", "-M", "intel", "--insn-width=16", image}, listing);
    EXPECT_TRUE(dump.ok()) << image;
    ObjdumpStats total;
    if (!dump.ok()) return total;
    const std::string label = std::filesystem::path(image).filename().string();
    for (const ObjdumpFunction& f : objdumpcmp::parseListing(listing)) total.add(objdumpcmp::compareFunction(f, label));
    return total;
}

// The minimum is exclusive and guards against an empty pass: a listing from which nothing was
// parsed has no differences either, and would otherwise count as agreement.
void expectAgreement(const ObjdumpStats& stats, const std::string& what, long minimum) {
    std::printf("%s: %s\n", what.c_str(), stats.summary().c_str());
    EXPECT_GT(stats.instructions, minimum) << what;
    EXPECT_EQ(stats.lengthDiffers, 0) << what;
    EXPECT_EQ(stats.mnemonicDiffers, 0) << what;
}

class ObjdumpComparison : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so a missing tool shows up as
        // a failed test, not a skipped one.
        if (!haveTool(kCompiler) || !haveTool(kCompilerCxx) || !haveTool(kObjdump))
            FAIL() << "no i686 MinGW compiler or objdump (scripts/setup.sh installs it)";
    }
    TempDir m_dir;
};

// The builds run side by side, then each DLL is compared.
TEST_F(ObjdumpComparison, DllsBuiltAtO2) {
    struct Build {
        const char* source;
        std::vector<std::string> flags;
    };
    const std::string data = MIROVEX_X86_OBJDUMP_DATA, samples = MIROVEX_X86_TEST_DATA;
    const Build builds[] = {
        {"kernels.c", {"-O2"}},
        {"kernels.c", {"-O2", "-march=pentium4"}},
        {"kernels.c", {"-O2", "-msse2", "-mfpmath=sse"}},
        {"kernels.c", {"-O3", "-march=pentium4"}},
        {"sample.c", {"-O2", "-march=pentium4"}},
        {"sample.cpp", {"-O2", "-msse2"}},
    };
    std::vector<std::pair<pid_t, std::string>> running;
    int n = 0;
    for (const Build& b : builds) {
        const bool cxx = std::string(b.source).ends_with(".cpp");
        const std::string source = (std::string(b.source) == "kernels.c" ? data : samples) + "/" + b.source;
        // The running number keeps outputs and logs apart: kernels.c is built four times, and the
        // compilers run at the same time.
        const std::string output = m_dir / ("build" + std::to_string(n++) + ".dll");
        std::vector<std::string> args = {cxx ? kCompilerCxx : kCompiler};
        args.insert(args.end(), b.flags.begin(), b.flags.end());
        args.insert(args.end(), {"-shared", "-o", output, source});
        running.push_back({startTool(args, output + ".log"), output});
    }
    ObjdumpStats total;
    for (const auto& [pid, output] : running) {
        ToolResult built = finishTool(pid, output + ".log");
        ASSERT_TRUE(built.ok()) << output << "\n" << built.output;
        total.add(compareImage(output, output + ".lst"));
    }
    expectAgreement(total, "MinGW DLLs", 10000);
}

TEST_F(ObjdumpComparison, RuntimeDll) {
    std::string dll;
    // The loop doesn't stop at a match, so with both DLLs installed the posix one is used.
    for (const char* candidate : {"/usr/lib/gcc/i686-w64-mingw32/12-win32/libstdc++-6.dll",
                                  "/usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll"})
        if (std::filesystem::exists(candidate)) dll = candidate;
    if (dll.empty()) FAIL() << "no i686 MinGW libstdc++-6.dll (scripts/setup.sh installs it)";
    expectAgreement(compareImage(dll, m_dir / "runtime.lst"), "libstdc++-6.dll", 100000);
}

}  // namespace

}  // namespace ObjdumpComparisonTestLocal
