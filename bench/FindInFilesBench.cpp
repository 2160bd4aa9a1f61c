// Find in Files of "int" over /usr/include against grep -rnw over the same
// tree, in the same run; a plain program printing both times and the ratio.
// The search runs over the whole folder as the command does, reading the
// folders as it goes. Then both again as whole processes (ours: this
// program started again, reading the tree and searching it).
//   build/bench/FindInFilesBench [folder] [word]
#include <chrono>
#include <cstdio>
#include <filesystem>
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

// The folder searched as Find in Files does it from the folder's node: the
// walk reads each folder as it comes to it. Answers the hits, and the
// search's own time in millis.
long findInTree(ActionRegistryImpl* registry, const std::string& folder, const std::string& word, double* millis) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(registry));
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.c_str()), driver.get());
    FindAction find;
    find.m_strText = String(word.c_str());
    find.m_count = 0;
    ObjectActionContext ctx(root.get(), actions.get());
    ctx.m_pOptions = &find;
    Clock::time_point start = Clock::now();
    find.run(&ctx);
    *millis = millisSince(start);
    dropResults(registry, root.get(), true);
    ProjectLog* log = actions->getProjectLog();
    while (log->getCount() > 0) log->removeLast();
    return find.m_count;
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
    std::printf("ratio, peer time over ours (grep / find in files): %.2f\n", findTime > 0 ? grepTime / findTime : 0.0);
    // Both as the user waits: grep writing its lines to a file, and this
    // program started again to read the tree and search it. Not to
    // /dev/null: GNU grep, seeing its output thrown away, stops reading each
    // file at its first match.
    std::string grepOut = (std::filesystem::temp_directory_path() / "find-in-files-bench-grep.txt").string();
    bench::PeerRun toFile;
    toFile.output = grepOut.c_str();
    Clock::time_point start = Clock::now();
    bench::runPeer({"grep", "-rnwI", word, folder}, toFile);
    double grepProcess = millisSince(start);
    std::error_code ignored;
    std::filesystem::remove(grepOut, ignored);
    double ourProcess = bench::ownProcessMillis("find", {folder, word});
    bench::reportWholeProcesses("find in files", {ourProcess}, {grepProcess}, "grep -rnwI");
    return 0;
}

