// "tokenize" and "parse" of every file under /usr/include through the file-
// action registry, once cold (every file tokenized and parsed) and once
// cached (every answer served from the results kept per file), one top
// folder at a time, side by side
// with wc(1) counting the words of the same files, in the same run. The
// parser of C files is the framework's block parser until the language
// parsers come. Then both as whole processes, three alternating runs:
// find and wc writing to /dev/null, and this program started again to read
// the tree and tokenize and parse every file once (cold).
//   build/bench/FileActionBench [folder]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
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

using bench::Clock;
using bench::millisSince;

struct Totals {
    int files = 0;
    int parsed = 0;
};

// A folder's own files through "tokenize" then "parse".
void runFiles(IActionRegistry* registry, FileSet* set, Totals& totals) {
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
}

// Every file of the tree, depth first.
void runTree(IActionRegistry* registry, FileSet* set, Totals& totals) {
    runFiles(registry, set, totals);
    if (LinkedListObject* sets = set->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;)
            runTree(registry, static_cast<FileSet*>(sets->getNext(pos)), totals);
}

// Forgets the kept results of a tree's files.
void dropResults(ActionRegistryImpl* registry, FileSet* set) {
    if (LinkedListObject* files = set->getLoadedFiles())
        for (__Position* pos = files->getFirstEntry(); pos;) registry->removeCacheObject(files->getNext(pos));
    if (LinkedListObject* sets = set->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;)
            dropResults(registry, static_cast<FileSet*>(sets->getNext(pos)));
}

double timeRun(IActionRegistry* registry, FileSet* set, Totals& totals) {
    Clock::time_point start = Clock::now();
    runTree(registry, set, totals);
    return millisSince(start);
}

// The top folder's own files, then each sub-folder whole: cold, cached
// (unless `cachedToo` is false), then its results dropped, so that the kept
// results of the whole tree need not fit in the object heap at once.
void runInParts(ActionRegistryImpl* registry, FileSet* root, Totals& cold, Totals& cached, double& coldTime,
                double& cachedTime, bool cachedToo = true) {
    std::vector<FileSet*> parts;
    if (LinkedListObject* sets = root->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) parts.push_back(static_cast<FileSet*>(sets->getNext(pos)));
    auto runPart = [&](FileSet* part, bool filesOnly) {
        Totals c, k;
        if (filesOnly) {
            Clock::time_point start = Clock::now();
            runFiles(registry, part, c);
            coldTime += millisSince(start);
            start = Clock::now();
            if (cachedToo) runFiles(registry, part, k);
            cachedTime += millisSince(start);
        } else {
            coldTime += timeRun(registry, part, c);
            if (cachedToo) cachedTime += timeRun(registry, part, k);
        }
        cold.files += c.files;
        cold.parsed += c.parsed;
        cached.files += k.files;
        cached.parsed += k.parsed;
        if (filesOnly) {
            if (LinkedListObject* files = part->getLoadedFiles())
                for (__Position* pos = files->getFirstEntry(); pos;) registry->removeCacheObject(files->getNext(pos));
        } else {
            dropResults(registry, part);
        }
    };
    runPart(root, true);
    for (FileSet* part : parts) runPart(part, false);
}

std::vector<std::string> wcCommand(const std::string& folder) {
    return {"find", folder, "-type", "f", "-exec", "wc", "-w", "{}", "+"};
}

}  // namespace

int main(int argc, char** argv) {
    bool wholeProcess = bench::isOwnProcessRun(argc, argv);
    // As a whole process: "cold" and the folder.
    int first = wholeProcess ? 3 : 1;
    std::string folder = argc > first ? argv[first] : "/usr/include";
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
    Totals cold, cached;
    double coldTime = 0, cachedTime = 0;
    if (wholeProcess) {
        runInParts(registry, root.get(), cold, cached, coldTime, cachedTime, false);
        return cold.parsed > 0 ? 0 : 1;
    }

    Clock::time_point wcStart = Clock::now();
    ProgramResult wc = runProgram(wcCommand(folder));
    double wcTime = millisSince(wcStart);

    runInParts(registry, root.get(), cold, cached, coldTime, cachedTime);
    std::printf("%-40s %10s\n", folder.c_str(), "time");
    std::printf("%-40s %8.1f ms\n", "find -exec wc -w (peer)", wcTime);
    std::printf("%-40s %8.1f ms  %d files, %d parsed\n", "tokenize+parse, cold", coldTime, cold.files, cold.parsed);
    std::printf("%-40s %8.1f ms  %d files, %d parsed\n", "tokenize+parse, cached", cachedTime, cached.files,
                cached.parsed);
    std::printf("ratio (peer time / ours): cold %.2f, cached %.2f; cold / cached %.1f\n", wcTime / coldTime,
                wcTime / cachedTime, coldTime / cachedTime);
    (void)wc;

    std::vector<double> wcProcess, ourProcess;
    for (int round = 0; round < 3; ++round) {
        Clock::time_point start = Clock::now();
        bench::runPeer(wcCommand(folder));
        wcProcess.push_back(millisSince(start));
        ourProcess.push_back(bench::ownProcessMillis("cold", {folder}));
    }
    bench::reportWholeProcesses("tokenize+parse, cold", ourProcess, wcProcess, "find -exec wc -w");
    return 0;
}
