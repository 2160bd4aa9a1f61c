// The Counter program of the Java walks (tests/support/java/Counter.java):
// a loop that counts five rounds. Tests copy it into a folder of their own.
#pragma once

#include <string>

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
