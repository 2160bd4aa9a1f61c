// The code analysis of the MinGW C++ runtime (libstdc++-6.dll, i686): wall
// time and peak memory of building the model and running the analysis,
// beside objdump -d over the same file (the peer decodes every byte of the
// code once, which is the least the analysis does). Then ours as a whole
// process (this program started again to build and analyse the model)
// beside objdump's time.
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CodeSections.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "text/TokenizerCode.h"
#include "x86/model/PEImageModel.h"
#include "x86/model/PagePE.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs objdump -d on the file with its output thrown away; the seconds, or
// -1 when it could not run.
double timeObjdump(const std::string& path) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execlp("objdump", "objdump", "-d", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return seconds(start);
}

std::string findRuntime() {
    for (const char* path : {"/usr/lib/gcc/i686-w64-mingw32/12-win32/libstdc++-6.dll",
                             "/usr/lib/gcc/i686-w64-mingw32/12-posix/libstdc++-6.dll"})
        if (std::filesystem::exists(path)) return path;
    return std::string();
}

}  // namespace

int main(int argc, char** argv) {
    bool wholeProcess = bench::isOwnProcessRun(argc, argv);  // "analyze" and the file
    std::string path = wholeProcess ? (argc > 3 ? argv[3] : "") : argc > 1 ? argv[1] : findRuntime();
    if (path.empty()) {
        std::printf("libstdc++-6.dll (i686) not found; pass a PE file\n");
        return 0;
    }
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    std::vector<uint8_t> bytes = readFileBytes(path);
    if (wholeProcess) {
        SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
        if (!model) return 1;
        model->analyze();
        return 0;
    }
    auto start = std::chrono::steady_clock::now();
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    if (!model) {
        std::printf("%s: no PE image\n", path.c_str());
        return 1;
    }
    double built = seconds(start);
    start = std::chrono::steady_clock::now();
    model->analyze();
    double analysed = seconds(start);
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    int methods = model->m_nMethodCount;
    double peer = timeObjdump(path);
    std::printf("%s: %zu bytes, text %u bytes\n", path.c_str(), bytes.size(), model->m_secText.m_nRawSize);
    std::printf("model built in %.3f s, analysed in %.3f s, %d functions named fn_, %d padding bytes\n", built,
                analysed, methods, model->m_nPaddingBytes);
    std::printf("peak memory %.1f MB\n", usage.ru_maxrss / 1024.0);
    if (peer > 0)
        std::printf("objdump -d: %.3f s; ratio (peer time / ours) %.2f\n", peer, peer / (built + analysed));
    double ours = bench::ownProcessMillis("analyze", {path}) / 1000;
    if (peer > 0 && ours > 0)
        std::printf("whole processes: ours %.3f s, objdump -d %.3f s, ratio %.2f\n", ours, peer, peer / ours);
    return 0;
}
