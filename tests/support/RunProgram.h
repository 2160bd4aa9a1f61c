// Runs a helper program for a test: an argument vector, never a shell, so no
// path or text a test passes can change what runs. The program is found on
// PATH when its name has no '/'. Its output comes back as bytes; its exit
// status is the code it exited with, or -1 when it could not run or was
// killed.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

struct ProgramResult {
    int status = -1;
    std::string output;
    bool ok() const { return status == 0; }
};

enum class ProgramErrors {
    passThrough,  // standard error stays the test's own
    merged,       // standard error is part of the output
    discarded,
};

// This process's environment with the variables of `environment`
// ("NAME=value") added or replaced.
inline std::vector<std::string> mergedEnvironment(const std::vector<std::string>& environment) {
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        const char* equals = std::strchr(*entry, '=');
        size_t nameLength = equals ? static_cast<size_t>(equals - *entry) + 1 : std::strlen(*entry);
        bool replaced = false;
        for (const std::string& added : environment) replaced |= added.compare(0, nameLength, *entry, nameLength) == 0;
        if (!replaced) variables.push_back(*entry);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    return variables;
}

// A command of the JDK's javac, javap or java whose virtual machine
// compiles its own code with the first tier of its JIT only and collects on
// one thread: what the tool writes is the same byte for byte, and javac
// over a few sources or a few hundred takes a third to a half of the
// processor time, which would mostly go to the JIT's second tier. The
// launchers of javac and javap pass an option on with -J.
inline std::vector<std::string> withFirstTierJit(const std::vector<std::string>& command) {
    static const char* const s_vmOptions[] = {"-XX:TieredStopAtLevel=1", "-XX:+UseSerialGC"};
    if (command.empty()) return command;
    const std::string& program = command.front();
    size_t slash = program.rfind('/');
    std::string name = program.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name != "javac" && name != "javap" && name != "java") return command;
    std::vector<std::string> firstTier{program};
    for (const char* option : s_vmOptions) firstTier.push_back((name == "java" ? "" : "-J") + std::string(option));
    firstTier.insert(firstTier.end(), command.begin() + 1, command.end());
    return firstTier;
}

// `environment` adds or replaces variables ("NAME=value") for the program.
inline ProgramResult runProgram(const std::vector<std::string>& arguments,
                                ProgramErrors errors = ProgramErrors::passThrough,
                                const std::vector<std::string>& environment = {}) {
    ProgramResult result;
    if (arguments.empty()) return result;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    std::vector<std::string> variables = mergedEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    if (errors == ProgramErrors::merged) posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    if (errors == ProgramErrors::discarded) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (!failed) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
            if (n > 0) result.output.append(buffer, static_cast<size_t>(n));
            else if (errno != EINTR) break;
        }
    }
    ::close(pipeEnds[0]);
    if (failed) return result;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// The program's standard output alone; its exit status through `status`.
inline std::string runProgramOutput(const std::vector<std::string>& arguments, int* status = nullptr) {
    ProgramResult result = runProgram(arguments);
    if (status) *status = result.status;
    return result.output;
}

inline bool programExists(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }
