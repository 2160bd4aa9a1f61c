#include <gtest/gtest.h>

#include <string>

#include "RunProgram.h"

namespace LibraryExitTestLocal {

namespace {

// The trace without the heap's figures, which vary from build to build, and
// with plain line ends.
std::string withoutFigures(const std::string& trace) {
    static const char* const kFigures[] = {"MemoryPool : 0x", "Total number of alloc calls : ",
                                           "Total commited size : ", "Search count (Ave/Max): "};
    std::string kept;
    for (size_t start = 0; start < trace.size();) {
        size_t end = trace.find('\n', start);
        end = end == std::string::npos ? trace.size() : end + 1;
        std::string line = trace.substr(start, end - start);
        bool figure = false;
        for (const char* prefix : kFigures) figure |= line.rfind(prefix, 0) == 0;
        if (!figure)
            for (char c : line)
                if (c != '\r') kept += c;
        start = end;
    }
    return kept;
}

}  // namespace

// A program that only loads and unloads the library leaves nothing behind:
// every object, pool, monitor and heap section the library made for itself
// is given back before the exit dump.
TEST(LibraryExitTest, BareProgramTracesNoLeak) {
    ProgramResult bare = runProgram({BARE_LIBRARY_PROGRAM}, ProgramErrors::merged, {"MIROVEX_TRACE=stderr"});
    ASSERT_EQ(bare.status, 0) << bare.output;
    EXPECT_EQ(withoutFigures(bare.output),
              "libLarkobj.so Initializing!\n"
              "libLarkobj.so Terminating!\n"
              "\nStrings FixedMemoryPool terminating\n"
              "\nObjects FixedMemoryPool terminating\n"
              "\n"
              "Total number of sections : 1\n\n")
        << bare.output;
}

}  // namespace LibraryExitTestLocal
