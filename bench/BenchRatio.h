// A main for Google Benchmark programs that, after the usual table, prints
// the ratio of each of our runs to its peer's run in the same process: the
// peer's time over ours, so 1.00 is as fast as the peer and above it faster.
// Runs pair by name: ours "BM_Ours/8/threads:4" with "BM_Peer/8/threads:4".
// With repetitions the medians are compared.
//
// Below it, what the plain bench programs share: wall-clock timing, the
// median of rounds, running a peer program as a whole process, and timing
// our side the same way: the bench program started again to do one piece
// of its work and exit, so that loading the libraries and starting the
// library are counted as the user waits for them.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Where a peer's output goes: standard output to a file (thrown away
// unless one is named), standard error kept or thrown away, and the folder
// it runs in (ours unless one is named).
struct PeerRun {
    const char* output = "/dev/null";
    const char* folder = nullptr;
    bool discardErrors = false;
};

// Runs a peer program from an argument vector (found on PATH, never through
// a shell) and waits for it: its exit code, or -1 when it could not run or
// was killed. Its output goes to a file rather than through a pipe, so the
// peer is timed as it runs for a user.
inline int runPeer(std::vector<std::string> arguments, const PeerRun& how = {}) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, how.output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (how.discardErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (how.folder) posix_spawn_file_actions_addchdir_np(&actions, how.folder);
    pid_t pid;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The first argument that makes a bench program do one piece of its work
// as a whole process: argv[2] names the piece, the rest are its arguments.
constexpr const char* kOwnProcessFlag = "--whole-process";

inline bool isOwnProcessRun(int argc, char** argv) {
    return argc > 2 && std::strcmp(argv[1], kOwnProcessFlag) == 0;
}

// This program's own path, to start it again; empty when unknown.
inline std::string ownProgram() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// Milliseconds from starting this program again, with the flag, the piece's
// name and its arguments, to its exit; -1 when it failed.
inline double ownProcessMillis(const std::string& piece, std::vector<std::string> arguments = {}) {
    std::string self = ownProgram();
    if (self.empty()) return -1;
    arguments.insert(arguments.begin(), {self, kOwnProcessFlag, piece});
    Clock::time_point start = Clock::now();
    int status = runPeer(arguments);
    double millis = millisSince(start);
    return status == 0 ? millis : -1;
}

// One line with both sides timed as whole processes (medians of rounds).
inline void reportWholeProcesses(const char* what, const std::vector<double>& ours, const std::vector<double>& peer,
                                 const char* peerName) {
    if (ours.empty() || peer.empty()) return;
    double our = median(ours), their = median(peer);
    if (our <= 0) {
        std::printf("%s, whole processes: ours failed\n", what);
        return;
    }
    std::printf("%s, whole processes: ours %.1f ms, %s %.1f ms, ratio %.2f\n", what, our, peerName, their,
                their / our);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            std::string name = run.run_name.str();
            if (run.aggregate_name == "median") m_medians[name] = run.GetAdjustedRealTime();
            else if (run.aggregate_name.empty()) m_times[name] = run.GetAdjustedRealTime();
        }
    }

    // Each of our runs beside its peer's; pairs are (ours, peer) names.
    void printRatios(const std::vector<std::pair<std::string, std::string>>& pairs) const {
        std::printf("\nratio (peer time / our time):\n");
        for (const auto& [ours, peer] : pairs)
            for (const auto& [name, time] : chosen()) {
                if (name.compare(0, ours.size(), ours) != 0 || !isEndOfName(name, ours.size())) continue;
                std::string peerName = peer + name.substr(ours.size());
                auto found = chosen().find(peerName);
                if (found == chosen().end() || time <= 0) continue;
                std::printf("  %-48s vs %-40s %6.2f\n", name.c_str(), peerName.c_str(), found->second / time);
            }
    }

private:
    static bool isEndOfName(const std::string& name, size_t at) { return at == name.size() || name[at] == '/'; }
    const std::map<std::string, double>& chosen() const { return m_medians.empty() ? m_times : m_medians; }

    std::map<std::string, double> m_times;
    std::map<std::string, double> m_medians;
};

inline int runWithRatios(int argc, char** argv, const std::vector<std::pair<std::string, std::string>>& pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(pairs);
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
