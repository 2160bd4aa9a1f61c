// A main for Google Benchmark programs that, after the usual table, prints
// the ratio of each of our runs to its peer's run in the same process: the
// peer's time over ours, so 1.00 is as fast as the peer and above it faster.
// Runs pair by name: ours "BM_Ours/8/threads:4" with "BM_Peer/8/threads:4".
// With repetitions the medians are compared.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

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
