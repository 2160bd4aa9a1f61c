// Runs the machine's compilers on generated source in a scratch folder:
// the answer is the command's exit status, its output kept for messages.
#pragma once

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"

typedef ProgramResult CommandResult;

// Error messages are part of the output kept.
inline CommandResult runCommand(const std::vector<std::string>& arguments) {
    return runProgram(arguments, ProgramErrors::merged);
}

// Source text in a file of the folder, compiled for syntax only.
inline CommandResult checkCppSyntax(const TempDir& dir, const std::string& name, const std::string& source) {
    TempDir::write(dir / name, source);
    return runCommand({"g++", "-std=c++17", "-fsyntax-only", "-Wall", "-Werror", dir / name});
}

// Other classes the source uses are found in the same folder.
inline CommandResult compileJava(const TempDir& dir, const std::string& name, const std::string& source) {
    TempDir::write(dir / name, source);
    return runCommand({"javac", "-nowarn", "-sourcepath", dir.path(), "-d", dir.path(), dir / name});
}
