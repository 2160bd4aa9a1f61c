/*
 * Builds the sample sources with MinGW at several optimization levels, finds the code sections of
 * the results and of an installed libstdc++ DLL, and sweeps each with both decoders. The fixture
 * starts the compilers, waits for them and adds up the statistics per file; expectAgreement then
 * turns the sum into a verdict. Instructions that only one decoder knows do not fail a test.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "CapstoneCompare.h"
#include "CodeSections.h"
#include "TempDir.h"
#include "ToolRun.h"

namespace CapstoneComparisonTestLocal {

namespace {

const char* const kCompilerC = "i686-w64-mingw32-gcc";
const char* const kCompilerCxx = "i686-w64-mingw32-g++";

std::string sourcePath(const char* name) { return std::string(MIROVEX_X86_TEST_DATA) + "/" + name; }

void expectAgreement(const ComparisonStats& stats, const std::string& what) {
    std::string list;
    for (const std::string& d : stats.disagreements) list += "\n  " + d;
    // Goes by the counters, not by the list of disagreements, which is capped at 40.
    EXPECT_EQ(stats.agreed + stats.keptAsWritten, stats.compared) << what << ": " << stats.summary() << list;
    // With no code section found the sums would be 0 == 0 and pass, so at least one compared
    // instruction is required.
    EXPECT_GT(stats.compared, 0) << what;
    std::printf("%s: %s\n", what.c_str(), stats.summary().c_str());
}

ComparisonStats compareFile(CapstoneComparison& cs, const std::string& path) {
    ComparisonStats total;
    for (const CodeSection& section : findCodeSections(readFileBytes(path))) total.add(cs.sweep(section.bytes, path));
    return total;
}

// Objects and DLLs of our own sources; the compilers of one test run at
// the same time.
class MinGWComparison : public ::testing::Test {
protected:
    struct Build {
        const char* source;
        const char* level;
        bool shared;
    };

    void SetUp() override {
        // A missing compiler is a failure, not a skip; a fatal failure in SetUp keeps the test
        // body from running.
        if (!haveTool(kCompilerC) || !haveTool(kCompilerCxx)) FAIL() << "no i686 MinGW compiler (scripts/setup.sh installs it)";
        ASSERT_TRUE(m_cs.ok());
    }

    ComparisonStats compareBuilds(std::initializer_list<Build> builds) {
        std::vector<std::pair<pid_t, std::string>> running;
        for (const Build& b : builds) {
            bool cxx = std::string(b.source).ends_with(".cpp");
            // Level and kind are part of the name, as in "sample.c-O2.dll", so that builds running
            // side by side do not write to the same output or log.
            std::string output = m_dir / (std::string(b.source) + b.level + (b.shared ? ".dll" : ".o"));
            std::vector<std::string> args = {cxx ? kCompilerCxx : kCompilerC, b.level, b.shared ? "-shared" : "-c",
                                             "-o", output, sourcePath(b.source)};
            running.push_back({startTool(args, output + ".log"), output});
        }
        ComparisonStats total;
        for (const auto& [pid, output] : running) {
            // Reached only after all builds have been started. A failed build is reported and left
            // out of the total, and the loop goes on to wait for the rest.
            ToolResult result = finishTool(pid, output + ".log");
            EXPECT_TRUE(result.ok()) << output << "\n" << result.output;
            if (result.ok()) total.add(compareFile(m_cs, output));
        }
        return total;
    }

    TempDir m_dir;
    CapstoneComparison m_cs;
};

// Every instruction the table decodes agrees with capstone.
TEST_F(MinGWComparison, ObjectsAtEachLevel) {
    expectAgreement(compareBuilds({{"sample.c", "-O0", false},
                                   {"sample.c", "-O1", false},
                                   {"sample.c", "-O2", false},
                                   {"sample.cpp", "-O0", false},
                                   {"sample.cpp", "-O2", false}}),
                    "MinGW objects");
}

TEST_F(MinGWComparison, LinkedDlls) {
    expectAgreement(compareBuilds({{"sample.c", "-O2", true}, {"sample.cpp", "-O2", true}}), "MinGW DLLs");
}

// The C++ runtime of Debian's i686 MinGW packages: over a megabyte of code
// the tests did not make.
TEST(LibStdCxxComparison, RuntimeDll) {
    std::string dll;
    // If both files exist the later candidate wins.
    for (const char* candidate : {"/usr/lib/gcc/i686-w64-mingw32/12-win32/libstdc++-6.dll",
                                  "/usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll"})
        if (std::filesystem::exists(candidate)) dll = candidate;
    if (dll.empty()) FAIL() << "no i686 MinGW libstdc++-6.dll (scripts/setup.sh installs it)";
    CapstoneComparison cs;
    ASSERT_TRUE(cs.ok());
    ComparisonStats stats = compareFile(cs, dll);
    expectAgreement(stats, "libstdc++-6.dll");
    // A floor on the amount of code, so that a sweep which reached only a small piece of the DLL
    // cannot pass.
    EXPECT_GT(stats.compared, 100000);
}

}  // namespace

}  // namespace CapstoneComparisonTestLocal
