// The workspace browser over a folder of 100,000 files, offscreen: the time
// from setting the directory to the first paint of the open folder, and
// from selecting a file in it to its viewer shown; beside them ls(1)
// listing the same folder with each file's size and date (what the model
// takes of each file), in the same run. Median of five alternating runs.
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

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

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

// Opening the folder and painting it, then selecting its last file.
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
    start = Clock::now();
    tree->selectRow(tree->getRowCount() - 1);
    larkwin::testing::drainEvents();
    larkwin::testing::grabPixels(browser->getComponent());
    *select = millisSince(start);
    f->close();
    larkwin::testing::drainEvents();
}

}  // namespace

int main(int argc, char** argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 100000;
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    larkwin::testing::startApplication();
    SmartObject<BenchApp> app = makeObject<BenchApp>();
    registerAll();
    fs::path folder = fs::temp_directory_path() / ("mirovex-browser-bench-" + std::to_string(getpid()));
    makeFolder(folder, files);
    std::vector<double> lsTimes, openTimes, selectTimes;
    for (int run = 0; run < kRuns; ++run) {
        lsTimes.push_back(timeLs(folder));
        double open = 0, select = 0;
        timeBrowser(folder, &open, &select);
        openTimes.push_back(open);
        selectTimes.push_back(select);
    }
    fs::remove_all(folder);
    double ls = median(lsTimes), open = median(openTimes), select = median(selectTimes);
    std::printf("%d files in one folder\n", files);
    std::printf("  ls -l:                        %8.1f ms\n", ls);
    std::printf("  browser open and first paint: %8.1f ms (%.2f x ls)\n", open, open / ls);
    std::printf("  select a file, viewer shown:  %8.1f ms\n", select);
    return 0;
}
