// Find in Files of "int" over /usr/include against grep -rnw over the same
// tree, in the same run; a plain program printing both times and the ratio.
// The search runs one top folder at a time and the tokens it kept are then
// dropped, so that the whole tree's tokens need not fit in the heap at once.
// Then both again as whole processes (ours: this program started again,
// reading the tree and searching it).
//   build/bench/FindInFilesBench [folder] [word]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "RunProgram.h"
#include "actions/ActionRegistry.h"
#include "actions/FileActions.h"
#include "actions/FindAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "codemodel/ObjectTokenized.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerText.h"

namespace {

using bench::Clock;
using bench::millisSince;

void dropResults(ActionRegistryImpl* registry, FileSet* set, bool recursive) {
    if (LinkedListObject* files = set->getLoadedFiles())
        for (__Position* pos = files->getFirstEntry(); pos;) registry->removeCacheObject(files->getNext(pos));
    if (!recursive) return;
    if (LinkedListObject* sets = set->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;)
            dropResults(registry, static_cast<FileSet*>(sets->getNext(pos)), true);
}

// The folder read into its tree and searched one top folder at a time;
// answers the hits, and the search's own time in millis.
long findInTree(ActionRegistryImpl* registry, const std::string& folder, const std::string& word, double* millis) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(registry));
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.c_str()), driver.get());
    root->scan(true, true);
    FindAction find;
    find.m_strText = String(word.c_str());
    std::vector<std::pair<FileSet*, bool>> parts = {{root.get(), false}};
    if (LinkedListObject* sets = root->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) parts.push_back({static_cast<FileSet*>(sets->getNext(pos)), true});
    *millis = 0;
    long hits = 0;
    for (auto [part, recursive] : parts) {
        find.m_count = 0;
        find.m_flags = recursive ? (find.m_flags | ActionOptions::kRecursive) : (find.m_flags & ~ActionOptions::kRecursive);
        ObjectActionContext ctx(part, actions.get());
        ctx.m_pOptions = &find;
        Clock::time_point start = Clock::now();
        find.run(&ctx);
        *millis += millisSince(start);
        hits += find.m_count;
        dropResults(registry, part, recursive);
        ProjectLog* log = actions->getProjectLog();
        while (log->getCount() > 0) log->removeLast();
    }
    return hits;
}

}  // namespace

int main(int argc, char** argv) {
    bool wholeProcess = bench::isOwnProcessRun(argc, argv);
    // As a whole process: "find", the folder and the word.
    int first = wholeProcess ? 3 : 1;
    std::string folder = argc > first ? argv[first] : "/usr/include";
    std::string word = argc > first + 1 ? argv[first + 1] : "int";
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerLogClasses();
    registerTokenObjectClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTextClasses();
    setFolderListing(fileSetFolderListing());
    ActionRegistryImpl* registry = installActionRegistry();
    registerTokenizeAction(registry);
    double findTime = 0;
    if (wholeProcess) return findInTree(registry, folder, word, &findTime) > 0 ? 0 : 1;

    Clock::time_point grepStart = Clock::now();
    ProgramResult grep = runProgram({"grep", "-rnwI", word, folder});
    double grepTime = millisSince(grepStart);
    long grepLines = 0;
    for (char c : grep.output) grepLines += c == '\n';

    long hits = findInTree(registry, folder, word, &findTime);
    std::printf("find in files '%s' over %s: %ld hits in %.0f ms\n", word.c_str(), folder.c_str(), hits, findTime);
    std::printf("grep -rnwI: %ld lines in %.0f ms\n", grepLines, grepTime);
    std::printf("ratio find/grep: %.2f (peer time / ours %.2f)\n", grepTime > 0 ? findTime / grepTime : 0.0,
                findTime > 0 ? grepTime / findTime : 0.0);
    // Both as the user waits: grep writing its lines to a file, and this
    // program started again to read the tree and search it.
    Clock::time_point start = Clock::now();
    bench::runPeer({"grep", "-rnwI", word, folder});
    double grepProcess = millisSince(start);
    double ourProcess = bench::ownProcessMillis("find", {folder, word});
    bench::reportWholeProcesses("find in files", {ourProcess}, {grepProcess}, "grep -rnwI");
    return 0;
}

