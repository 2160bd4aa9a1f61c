// The translation of every function of the MinGW C++ runtime
// (libstdc++-6.dll, i686) into parsed assembly statements and C: functions
// per second and peak memory, beside objdump -d over the same file (the
// peer decodes and prints every instruction once; the translation decodes
// each function's bytes in two walks and builds two statement trees).
// Then ours as a whole process (this program started again) beside it.
// Last, each function of the MinGW DLLs whose translation once ran for
// minutes (libwinpthread-1, libgcc_s_dw2-1, libquadmath-0) translated alone:
// the slowest one per file, beside objdump -d of that file.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "CodeSections.h"
#include "codemodel/BlockC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "codemodel/UnnamedBlockC.h"
#include "text/TokenizerCode.h"
#include "x86/model/MethodPE.h"
#include "x86/model/PEImageModel.h"
#include "x86/model/PagePE.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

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

std::vector<MethodPE*> functionsOf(ObjectFilePE* model) {
    std::vector<MethodPE*> methods;
    for (int p = 0; p < model->m_vecPages->size(); ++p) {
        CodePagePE* page = dynamic_cast<CodePagePE*>(static_cast<Object*>(model->m_vecPages->get(p)));
        for (int i = 0; page && i < page->size(); ++i)
            if (MethodPE* method = dynamic_cast<MethodPE*>(page->getObject(i))) methods.push_back(method);
    }
    return methods;
}

void releaseTranslation(MethodPE* method) {
    holdReference(method->m_pListing, static_cast<AsmBlockC*>(nullptr));
    holdReference(method->m_pParsedAsm, static_cast<ParsedAsmBlockC*>(nullptr));
    holdReference(method->m_pCBlock, static_cast<BlockC*>(nullptr));
}

// Each function of a file translated alone: the slowest, and all together.
void timeEachFunction(const std::string& path) {
    std::vector<uint8_t> bytes = readFileBytes(path);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    if (!model) {
        std::printf("%s: no PE image\n", path.c_str());
        return;
    }
    model->analyze();
    std::vector<MethodPE*> methods = functionsOf(model.get());
    double slowest = 0, total = 0;
    MethodPE* slowestMethod = nullptr;
    for (MethodPE* method : methods) {
        auto start = std::chrono::steady_clock::now();
        method->parse(true);
        double took = seconds(start);
        releaseTranslation(method);
        total += took;
        if (took > slowest) {
            slowest = took;
            slowestMethod = method;
        }
    }
    double peer = timeObjdump(path);
    std::printf("%s: %zu functions in %.3f s; slowest %.4f s (%s, %u bytes); objdump -d %.3f s\n", path.c_str(),
                methods.size(), total, slowest, slowestMethod ? slowestMethod->toString().c_str() : "-",
                slowestMethod ? slowestMethod->m_size : 0u, peer);
}

double peakMegabytes() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
    bool wholeProcess = bench::isOwnProcessRun(argc, argv);  // "translate" and the file
    if (argc > 2 && std::string(argv[1]) == "--each") {  // only the functions of the files named
        registerTokenizerCodeClasses();
        registerTokenObjectClasses();
        registerCodeModelClasses();
        for (int i = 2; i < argc; ++i) timeEachFunction(argv[i]);
        return 0;
    }
    std::string path = wholeProcess ? (argc > 3 ? argv[3] : "") : argc > 1 ? argv[1] : findRuntime();
    if (path.empty()) {
        std::printf("libstdc++-6.dll (i686) not found; pass a PE file\n");
        return 0;
    }
    registerTokenizerCodeClasses();
    registerTokenObjectClasses();
    registerCodeModelClasses();
    std::vector<uint8_t> bytes = readFileBytes(path);
    SmartObject<ObjectFilePE> model = PEImageModel::build(bytes.data(), bytes.size(), false);
    if (!model) {
        std::printf("%s: no PE image\n", path.c_str());
        return 1;
    }
    model->analyze();
    double analysed = peakMegabytes();
    std::vector<MethodPE*> methods = functionsOf(model.get());
    long statements = 0;
    auto start = std::chrono::steady_clock::now();
    for (MethodPE* method : methods) {
        method->parse(true);
        if (method->m_pParsedAsm) statements += method->m_pParsedAsm->getChildCount();
        if (method->m_pCBlock) statements += method->m_pCBlock->getChildCount();
        releaseTranslation(method);
    }
    double translated = seconds(start);
    if (wholeProcess) return methods.empty() ? 1 : 0;
    double peak = peakMegabytes();
    double peer = timeObjdump(path);
    std::printf("%s: %zu functions translated in %.3f s (%.0f functions/s), %ld top-level statements\n", path.c_str(),
                methods.size(), translated, methods.size() / translated, statements);
    std::printf("peak memory %.1f MB (%.1f MB after the analysis)\n", peak, analysed);
    if (peer > 0) std::printf("objdump -d: %.3f s; ratio (peer time / ours) %.2f\n", peer, peer / translated);
    // Ours as a whole process: the model built, analysed and translated.
    double ours = bench::ownProcessMillis("translate", {path}) / 1000;
    if (peer > 0 && ours > 0)
        std::printf("whole processes: ours %.3f s, objdump -d %.3f s, ratio %.2f\n", ours, peer, peer / ours);
    for (const char* each : {"/usr/i686-w64-mingw32/lib/libwinpthread-1.dll",
                             "/usr/lib/gcc/i686-w64-mingw32/12-win32/libgcc_s_dw2-1.dll",
                             "/usr/lib/gcc/i686-w64-mingw32/12-win32/libquadmath-0.dll"})
        if (std::filesystem::exists(each)) timeEachFunction(each);
    return 0;
}
