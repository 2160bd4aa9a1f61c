// A log of 100,000 lines written with the log viewer open, offscreen: lines
// go in batches of 10,000, each batch delivered to the viewer on the UI
// thread and painted; lines per second of the first and the last batch show
// whether a line costs the same at 100,000 lines as at 10. Beside it the
// same lines into the log with no viewer. Run by hand: build/bench/LogViewerBench
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "actions/ObjectActions.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/WinApp.h"
#include "viewers/LogViewer.h"

namespace {

constexpr int kLines = 100000;
constexpr int kBatch = 10000;

class BenchApp : public JWinApp {};

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Lines per second of each batch.
std::vector<double> appendLines(ProjectLog* log, bool drain) {
    std::vector<double> rates;
    for (int done = 0; done < kLines; done += kBatch) {
        auto start = std::chrono::steady_clock::now();
        for (int i = done; i < done + kBatch; ++i) log->addText(String(("line " + std::to_string(i)).c_str()));
        if (drain) larkwin::testing::drainEvents();
        rates.push_back(kBatch / secondsSince(start));
    }
    return rates;
}

}  // namespace

int main() {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    larkwin::testing::startApplication();
    SmartObject<BenchApp> app = makeObject<BenchApp>();
    registerLogViewer(globalObjectActions());
    for (int round = 1; round <= 3; ++round) {
        SmartObject<ProjectLog> alone = makeObject<ProjectLog>();
        std::vector<double> plain = appendLines(alone.get(), false);

        SmartObject<ProjectLog> log = makeObject<ProjectLog>();
        SmartObject<LogViewer> viewer = makeObject<LogViewer>();
        viewer->setLog(log.get(), nullptr);
        SmartObject<Object> frame = globalRuntime()->createObject(String("JFrameAutoClose"));
        Frame* f = queryInterfaceOf<Frame>(frame.get(), IID_Frame);
        f->setBounds(0, 0, 640, 480);
        f->add(viewer->getComponent(), "Center");
        f->show();
        larkwin::testing::drainEvents();
        auto start = std::chrono::steady_clock::now();
        std::vector<double> shown = appendLines(log.get(), true);
        double total = secondsSince(start);
        int rows = viewer->getTreeControl()->getRowCount();
        std::printf("round %d: %d lines with the viewer open in %.2f s (%.0f lines/s), %d rows\n", round, kLines, total,
                    kLines / total, rows);
        std::printf("  first batch %.0f lines/s, last batch %.0f lines/s (last/first %.2f)\n", shown.front(),
                    shown.back(), shown.back() / shown.front());
        std::printf("  the log alone: first batch %.0f lines/s, last batch %.0f lines/s\n", plain.front(),
                    plain.back());
        f->close();
        larkwin::testing::drainEvents();
    }
    return 0;
}
