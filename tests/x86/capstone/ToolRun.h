// Runs an outside tool with an argument vector (no shell), its output sent
// to a file so that a failure can be shown; the answer is the exit status,
// -1 when the tool could not be started.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

struct ToolResult {
    int status = -1;
    std::string output;
    bool ok() const { return status == 0; }
};

// Starts a tool; -1 when it could not be started.
inline pid_t startTool(const std::vector<std::string>& args, const std::string& logPath) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Waits for a started tool and reads its output.
inline ToolResult finishTool(pid_t pid, const std::string& logPath) {
    ToolResult result;
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream log(logPath);
    std::stringstream text;
    text << log.rdbuf();
    result.output = text.str();
    return result;
}

inline ToolResult runTool(const std::vector<std::string>& args, const std::string& logPath) {
    return finishTool(startTool(args, logPath), logPath);
}

// True when a program of that name is on the search path.
inline bool haveTool(const std::string& name) {
    const char* path = getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}
