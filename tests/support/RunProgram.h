// Runs a program from an argument vector (never through a shell) and
// answers what it wrote to its standard output; exit code through status.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

inline std::string runProgramOutput(const std::vector<std::string>& args, int* status = nullptr) {
    std::string output;
    if (status) *status = -1;
    int pipeFds[2];
    if (args.empty() || ::pipe(pipeFds) != 0) return output;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(n));
        int result = 0;
        ::waitpid(pid, &result, 0);
        if (status) *status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    }
    ::close(pipeFds[0]);
    return output;
}

inline bool programExists(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }
