// Runs the machine's compilers on generated source in a scratch folder:
// the answer is the command's exit status, its output kept for messages.
#pragma once

#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include "TempDir.h"

struct CommandResult {
    int status = -1;
    std::string output;
    bool ok() const { return status == 0; }
};

// A path as one quoted shell word.
inline std::string shellWord(const std::string& path) {
    std::string word(1, '\'');
    word += path;
    word += '\'';
    return word;
}

inline CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Source text in a file of the folder, compiled for syntax only.
inline CommandResult checkCppSyntax(const TempDir& dir, const std::string& name, const std::string& source) {
    TempDir::write(dir / name, source);
    return runCommand("g++ -std=c++17 -fsyntax-only -Wall -Werror " + shellWord(dir / name));
}

// Other classes the source uses are found in the same folder.
inline CommandResult compileJava(const TempDir& dir, const std::string& name, const std::string& source) {
    TempDir::write(dir / name, source);
    return runCommand("javac -nowarn -sourcepath " + shellWord(dir.path()) + " -d " + shellWord(dir.path()) + " " +
                      shellWord(dir / name));
}
