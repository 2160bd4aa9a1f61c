// Listing /usr/include recursively into the file-set model, side by side
// with find(1) printing each entry's size and date (the same facts the
// model takes of each file), in the same run. Median of seven alternating
// runs each; releasing the model afterwards is not counted. Then both as
// whole processes: find writing to /dev/null, and this program started
// again to read the folder into its model.
//   build/bench/FileSetScanBench [folder]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "RunProgram.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"

namespace {

constexpr int kRuns = 7;

using bench::Clock;
using bench::median;
using bench::millisSince;

double timeFind(const std::string& folder, size_t* lines) {
    Clock::time_point start = Clock::now();
    ProgramResult run = runProgram({"find", folder, "-printf", "%s %T@\n"});
    double elapsed = millisSince(start);
    *lines = static_cast<size_t>(std::count(run.output.begin(), run.output.end(), '\n'));
    return elapsed;
}

double timeScan(const std::string& folder, int* files) {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.c_str()), driver.get());
    Clock::time_point start = Clock::now();
    root->scan(true, true);
    *files = root->countAllFiles();
    return millisSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    bool wholeProcess = bench::isOwnProcessRun(argc, argv);
    int first = wholeProcess ? 3 : 1;  // as a whole process: "scan" and the folder
    std::string folder = argc > first ? argv[first] : "/usr/include";
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerDiskVolumesClasses();
    std::vector<double> findTimes, scanTimes, findProcess, scanProcess;
    size_t lines = 0;
    int files = 0;
    if (wholeProcess) {
        timeScan(folder, &files);
        return files > 0 ? 0 : 1;
    }
    timeScan(folder, &files);  // warms the caches for both
    for (int i = 0; i < kRuns; ++i) {
        findTimes.push_back(timeFind(folder, &lines));
        scanTimes.push_back(timeScan(folder, &files));
        Clock::time_point start = Clock::now();
        bench::runPeer({"find", folder, "-printf", "%s %T@\n"});
        findProcess.push_back(millisSince(start));
        scanProcess.push_back(bench::ownProcessMillis("scan", {folder}));
    }
    double findMedian = median(findTimes), scanMedian = median(scanTimes);
    std::printf("%-34s %10s %10s\n", folder.c_str(), "median", "entries");
    std::printf("%-34s %8.1f ms %10zu\n", "find -printf '%s %T@\\n'", findMedian, lines);
    std::printf("%-34s %8.1f ms %10d files\n", "FileSet::scan(true, true)", scanMedian, files);
    std::printf("ratio (peer time / ours): %.2f\n", findMedian / scanMedian);
    bench::reportWholeProcesses("scan", scanProcess, findProcess, "find -printf");
    return 0;
}
