// "tokenize" and "parse" of every file under /usr/include through the file-
// action registry, once cold (every file tokenized and parsed) and once
// cached (every answer served from the results kept per file), side by side
// with wc(1) counting the words of the same files, in the same run. The
// parser of C files is the framework's block parser until the language
// parsers come.
//   build/bench/FileActionBench [folder]
#include <chrono>
#include <cstdio>
#include <string>

#include "RunProgram.h"
#include "actions/ActionRegistry.h"
#include "actions/FileActions.h"
#include "codemodel/ObjectTokenized.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerText.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Totals {
    int files = 0;
    int parsed = 0;
};

// Every file of the tree, depth first, through "tokenize" then "parse".
void runTree(IActionRegistry* registry, FileSet* set, Totals& totals) {
    if (LinkedListObject* files = set->getLoadedFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            ObjectActionContext ctx;
            ctx.m_pObject = file;
            SmartObject<Object> tokens, tree;
            registry->performAction(tokens, "tokenize", &ctx);
            ObjectActionContext parseCtx;
            parseCtx.m_pObject = file;
            registry->performAction(tree, "parse", &parseCtx);
            ++totals.files;
            if (tree) ++totals.parsed;
        }
    }
    if (LinkedListObject* sets = set->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;)
            runTree(registry, static_cast<FileSet*>(sets->getNext(pos)), totals);
}

double timeRun(IActionRegistry* registry, FileSet* root, Totals& totals) {
    totals = Totals();
    Clock::time_point start = Clock::now();
    runTree(registry, root, totals);
    return millisSince(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "/usr/include";
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerDiskVolumesClasses();
    registerLogClasses();
    registerTokenObjectClasses();
    registerParserFrameworkClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTextClasses();
    ActionRegistryImpl* registry = installActionRegistry();
    registerTokenizeAction(registry);
    static TextParseAction parse(registry);
    parse.addClass({2, 3}, "TextParser");
    registry->addAction(&parse);

    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.c_str()), driver.get());
    root->scan(true, true);

    Clock::time_point wcStart = Clock::now();
    ProgramResult wc = runProgram({"find", folder, "-type", "f", "-exec", "wc", "-w", "{}", "+"});
    double wcTime = millisSince(wcStart);

    Totals cold, cached;
    double coldTime = timeRun(registry, root.get(), cold);
    double cachedTime = timeRun(registry, root.get(), cached);
    std::printf("%-40s %10s\n", folder.c_str(), "time");
    std::printf("%-40s %8.1f ms\n", "find -exec wc -w (peer)", wcTime);
    std::printf("%-40s %8.1f ms  %d files, %d parsed\n", "tokenize+parse, cold", coldTime, cold.files, cold.parsed);
    std::printf("%-40s %8.1f ms  %d files, %d parsed\n", "tokenize+parse, cached", cachedTime, cached.files,
                cached.parsed);
    std::printf("ratio cold / wc: %.2f, cached / wc: %.2f, cold / cached: %.1f\n", coldTime / wcTime,
                cachedTime / wcTime, coldTime / cachedTime);
    (void)wc;
    return 0;
}
