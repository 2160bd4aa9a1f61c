// Helper programs that run beside a test, started with an argument vector,
// never a shell.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "RunProgram.h"

// A helper program that runs beside the test (a server, say) until the
// object goes: it is then sent SIGTERM and waited for. Its output goes to
// the file given, or nowhere; its input comes from the file given (opened
// for reading and writing, so that a FIFO opens at once), or from nothing;
// `environment` adds or replaces variables ("NAME=value").
class BackgroundProgram {
public:
    explicit BackgroundProgram(const std::vector<std::string>& arguments, const std::string& outputFile = "/dev/null",
                               const std::string& inputFile = "/dev/null",
                               const std::vector<std::string>& environment = {}) {
        if (arguments.empty()) return;
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> variables = mergedEnvironment(environment);
        std::vector<char*> envp;
        for (std::string& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        posix_spawn_file_actions_addopen(&actions, 0, inputFile.c_str(), O_RDWR, 0);
        if (posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProgram() { stop(); }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    bool started() const { return m_pid > 0; }
    // Still running (not exited, not waited for).
    bool running() {
        if (m_pid <= 0) return false;
        int status = 0;
        if (::waitpid(m_pid, &status, WNOHANG) == 0) return true;
        m_pid = -1;
        return false;
    }
    // Waits for the program to end by itself: its exit code, or -1 when it
    // was killed or never ran.
    int wait() {
        if (m_pid <= 0) return -1;
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    void stop() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
};
