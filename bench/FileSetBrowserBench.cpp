// The workspace browser over a folder of 100,000 files, offscreen: the time
// from setting the directory to the first paint of the open folder, and
// from selecting a file in it to its viewer shown; beside them ls(1)
// listing the same folder with each file's size and date (what the model
// takes of each file), in the same run. Median of five alternating runs.
// Each run also times opening the folder as a whole process, as ls is
// timed: this program started again to start the window layer, open the
// folder in the browser, paint it once and exit.
//   build/bench/FileSetBrowserBench [files]
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "Registration.h"
#include "RunProgram.h"
#include "actions/ObjectActions.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/WinApp.h"
#include "viewers/FileSetBrowser.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;

class BenchApp : public JWinApp {};

using bench::Clock;
using bench::median;
using bench::millisSince;

void makeFolder(const fs::path& folder, int files) {
    fs::create_directories(folder / "big");
    for (int i = 0; i < files; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "file%06d.c", i);
        std::ofstream(folder / "big" / name) << "int x;\n";
    }
}

double timeLs(const fs::path& folder) {
    Clock::time_point start = Clock::now();
    runProgram({"ls", "-l", "--time-style=+%s", (folder / "big").string()});
    return millisSince(start);
}

// Opening the folder and painting it, then (when `select` is given)
// selecting its last file.
void timeBrowser(const fs::path& folder, double* open, double* select) {
    SmartObject<FileSetBrowser> browser = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
    SmartObject<Object> frame = globalRuntime()->createObject(String("JFrameAutoClose"));
    Frame* f = queryInterfaceOf<Frame>(frame.get(), IID_Frame);
    f->setBounds(0, 0, 1000, 700);
    f->add(browser->getComponent(), "Center");
    f->show();
    larkwin::testing::drainEvents();
    Clock::time_point start = Clock::now();
    browser->setDirectory(String(folder.c_str()), String());
    ITreeControl* tree = browser->getTree()->getTreeControl();
    tree->expandRow(1);
    larkwin::testing::drainEvents();
    larkwin::testing::grabPixels(browser->getComponent());
    *open = millisSince(start);
    if (select) {
        start = Clock::now();
        tree->selectRow(tree->getRowCount() - 1);
        larkwin::testing::drainEvents();
        larkwin::testing::grabPixels(browser->getComponent());
        *select = millisSince(start);
    }
    f->close();
    larkwin::testing::drainEvents();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    larkwin::testing::startApplication();
    SmartObject<BenchApp> app = makeObject<BenchApp>();
    registerAll();
    // As a whole process: "open" and the folder that holds "big".
    if (bench::isOwnProcessRun(argc, argv)) {
        double open = 0;
        if (argc > 3) timeBrowser(argv[3], &open, nullptr);
        return open > 0 ? 0 : 1;
    }
    int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    fs::path folder = fs::temp_directory_path() / ("mirovex-browser-bench-" + std::to_string(getpid()));
    makeFolder(folder, files);
    std::vector<double> lsTimes, openTimes, selectTimes, lsProcess, openProcess;
    for (int run = 0; run < kRuns; ++run) {
        lsTimes.push_back(timeLs(folder));
        double open = 0, select = 0;
        timeBrowser(folder, &open, &select);
        openTimes.push_back(open);
        selectTimes.push_back(select);
        Clock::time_point start = Clock::now();
        bench::runPeer({"ls", "-l", "--time-style=+%s", (folder / "big").string()});
        lsProcess.push_back(millisSince(start));
        openProcess.push_back(bench::ownProcessMillis("open", {folder.string()}));
    }
    fs::remove_all(folder);
    double ls = median(lsTimes), open = median(openTimes), select = median(selectTimes);
    std::printf("%d files in one folder\n", files);
    std::printf("  ls -l:                        %8.1f ms\n", ls);
    std::printf("  browser open and first paint: %8.1f ms (peer time / ours %.2f)\n", open, ls / open);
    std::printf("  select a file, viewer shown:  %8.1f ms\n", select);
    bench::reportWholeProcesses("open the folder and paint it", openProcess, lsProcess, "ls -l");
    return 0;
}
