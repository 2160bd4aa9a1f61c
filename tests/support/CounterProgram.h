// The Counter program of the Java walks (tests/support/java/Counter.java):
// a loop that counts five rounds. Tests copy it into a folder of their own.
#pragma once

#include <string>
#include <vector>

#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"

// The line in the loop where a stop shows the counter.
constexpr int kCounterLoopLine = 7;

inline std::string counterSource() {
    return TempDir::read(std::string(MIROVEX_SOURCE_DIR) + "/tests/support/java/Counter.java");
}

// The source with a line that javac refuses ("cannot find symbol") in
// place of the loop's line.
inline std::string brokenCounterSource() {
    std::string source = counterSource();
    size_t at = source.find("            total += round;");
    if (at != std::string::npos) source.replace(at, 27, "            total += missing;");
    return source;
}

// What java prints for Counter, run by hand on the class javac made.
inline std::vector<std::string> counterOutputOfJava() {
    std::string dir = sharedPeerOutput(counterSource(), {"javac", "java"}, [](const std::string& folder) {
        TempDir::write(folder + "/Counter.java", counterSource());
        ProgramResult javac = runProgram({"javac", "-d", folder, folder + "/Counter.java"}, ProgramErrors::merged);
        ProgramResult java = runProgram({"java", "-cp", folder, "Counter"}, ProgramErrors::merged);
        TempDir::write(folder + "/output.txt", java.output);
        return javac.ok() && java.ok();
    });
    std::vector<std::string> lines;
    std::string output = TempDir::read(dir + "/output.txt");
    for (size_t at = 0, end; (end = output.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(output.substr(at, end - at));
    return lines;
}
