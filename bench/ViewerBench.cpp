// Time to first paint of a 100 MB file in the text editor and the binary
// viewer, offscreen, beside the time wc -l takes to read the same file once
// (the least any viewer must do). Each round also times ours as a whole
// process, as wc is: this program started again to start the window layer,
// load the file into the viewer, paint it once and exit.
// Run by hand: build/bench/ViewerBench
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"
#include "larkwin/WinApp.h"

extern char** environ;

namespace {

constexpr size_t kSize = 100u << 20;

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Source-like lines of varied length, and bytes of every value.
std::string makeFile(const std::string& path, bool text) {
    std::ifstream existing(path, std::ios::binary | std::ios::ate);
    if (existing && static_cast<size_t>(existing.tellg()) == kSize) return path;
    std::string bytes;
    bytes.reserve(kSize);
    uint32_t seed = 12345;
    for (int line = 0; bytes.size() < kSize; ++line) {
        seed = seed * 1103515245 + 12345;
        if (text) {
            bytes += "\tint value" + std::to_string(line) + " = compute(" + std::to_string(seed % 100000) + ");";
            bytes.append(seed % 40, ' ');
            bytes += "// note\n";
        } else {
            for (int i = 0; i < 16; ++i) bytes += static_cast<char>(seed >> (i % 4 * 8));
        }
    }
    bytes.resize(kSize);
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

double runWc(const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    const char* argv[] = {"wc", "-l", path.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", 1, 0);
    pid_t pid;
    if (posix_spawnp(&pid, "wc", &actions, nullptr, const_cast<char**>(argv), environ) != 0) return -1;
    posix_spawn_file_actions_destroy(&actions);
    int status;
    waitpid(pid, &status, 0);
    return seconds(start);
}

// Loads the file into the viewer, shows it in a frame and paints it once.
template <class Viewer>
double firstPaint(const char* className, const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    SmartObject<Object> object = globalRuntime()->createObject(String(className));
    Viewer* viewer = static_cast<Viewer*>(object.get());
    if (!viewer->loadFile(String(path.c_str()))) return -1;
    SmartObject<Object> frameObject = globalRuntime()->createObject(String("JFrameAutoClose"));
    Frame* frame = queryInterfaceOf<Frame>(frameObject.get(), IID_Frame);
    frame->setBounds(0, 0, 800, 600);
    frame->add(viewer, "Center");
    frame->show();
    larkwin::testing::drainEvents();
    larkwin::testing::Pixels pixels = larkwin::testing::grabPixels(viewer);
    double elapsed = seconds(start);
    frame->close();
    larkwin::testing::drainEvents();
    return pixels.width > 0 ? elapsed : -1;
}

class BenchApp : public JWinApp {};

// As a whole process: "text" or "binary" and the file.
int paintPiece(const std::string& piece, const std::string& path) {
    double painted = piece == "text"     ? firstPaint<TextFileEditor>("TextFileEditor", path)
                     : piece == "binary" ? firstPaint<BinaryFileViewer>("BinaryFileViewer", path)
                                         : -1;
    return painted > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    larkwin::testing::startApplication();
    SmartObject<BenchApp> app = makeObject<BenchApp>();
    if (bench::isOwnProcessRun(argc, argv)) return argc > 3 ? paintPiece(argv[2], argv[3]) : 2;
    std::string text = makeFile(MIROVEX_BENCH_DIR "/viewer-100mb.txt", true);
    std::string binary = makeFile(MIROVEX_BENCH_DIR "/viewer-100mb.bin", false);
    runWc(text);  // warm the page cache for both sides
    runWc(binary);
    std::vector<double> wcTexts, editors, editorProcess, wcBinaries, viewers, viewerProcess;
    for (int round = 0; round < 3; ++round) {
        double wcText = runWc(text);
        double editor = firstPaint<TextFileEditor>("TextFileEditor", text);
        editorProcess.push_back(bench::ownProcessMillis("text", {text}));
        double wcBinary = runWc(binary);
        double viewer = firstPaint<BinaryFileViewer>("BinaryFileViewer", binary);
        viewerProcess.push_back(bench::ownProcessMillis("binary", {binary}));
        wcTexts.push_back(wcText * 1000);
        editors.push_back(editor * 1000);
        wcBinaries.push_back(wcBinary * 1000);
        viewers.push_back(viewer * 1000);
        std::printf("round %d: TextFileEditor first paint %.0f ms (wc -l %.0f ms, peer time / ours %.2f); "
                    "BinaryFileViewer first paint %.0f ms (wc -l %.0f ms, peer time / ours %.2f)\n",
                    round + 1, editor * 1000, wcText * 1000, wcText / editor, viewer * 1000, wcBinary * 1000,
                    wcBinary / viewer);
    }
    std::printf("medians, peer time / ours: TextFileEditor %.2f, BinaryFileViewer %.2f\n",
                bench::median(wcTexts) / bench::median(editors), bench::median(wcBinaries) / bench::median(viewers));
    bench::reportWholeProcesses("TextFileEditor first paint", editorProcess, wcTexts, "wc -l");
    bench::reportWholeProcesses("BinaryFileViewer first paint", viewerProcess, wcBinaries, "wc -l");
    return 0;
}
