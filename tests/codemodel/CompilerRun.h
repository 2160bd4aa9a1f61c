// Runs the machine's compilers on generated source in a scratch folder:
// the answer is the command's exit status, its output kept for messages.
#pragma once

#include <string>
#include <vector>

#include "PeerCache.h"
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

// A fixed source compiled as it stands, the check that comes before
// anything is written back from it: compiled once per build tree (only a
// clean compile is kept), its status and messages read back after that.
inline CommandResult compiledAsWritten(const std::string& name, const std::string& source, bool java) {
    std::string folder = sharedPeerOutput(name + "\n" + (java ? "java\n" : "c++\n") + source,
                                          {java ? "javac" : "g++"}, [&](const std::string& dir) {
        TempDir::write(dir + "/" + name, source);
        CommandResult result =
            java ? runCommand({"javac", "-nowarn", "-sourcepath", dir, "-d", dir, dir + "/" + name})
                 : runCommand({"g++", "-std=c++17", "-fsyntax-only", "-Wall", "-Werror", dir + "/" + name});
        TempDir::write(dir + "/status", std::to_string(result.status));
        TempDir::write(dir + "/output", result.output);
        return result.ok();
    });
    CommandResult result;
    std::string status = TempDir::read(folder + "/status");
    result.status = status.empty() ? -1 : std::stoi(status);
    result.output = TempDir::read(folder + "/output");
    return result;
}
