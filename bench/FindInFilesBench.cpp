// Find in Files of "int" over /usr/include against grep -rnw over the same
// tree, in the same run; a plain program printing both times and the ratio.
// The search runs one top folder at a time and the tokens it kept are then
// dropped, so that the whole tree's tokens need not fit in the heap at once.
//   build/bench/FindInFilesBench [folder] [word]
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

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

using Clock = std::chrono::steady_clock;

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void dropResults(ActionRegistryImpl* registry, FileSet* set, bool recursive) {
    if (LinkedListObject* files = set->getLoadedFiles())
        for (__Position* pos = files->getFirstEntry(); pos;) registry->removeCacheObject(files->getNext(pos));
    if (!recursive) return;
    if (LinkedListObject* sets = set->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;)
            dropResults(registry, static_cast<FileSet*>(sets->getNext(pos)), true);
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "/usr/include";
    std::string word = argc > 2 ? argv[2] : "int";
    registerFileSetTypeClasses();
    registerFileSetClasses();
    registerLogClasses();
    registerTokenObjectClasses();
    registerTokenizerCodeClasses();
    registerTokenizerTextClasses();
    setFolderListing(fileSetFolderListing());
    ActionRegistryImpl* registry = installActionRegistry();
    registerTokenizeAction(registry);
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(registry));

    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.c_str()), driver.get());
    root->scan(true, true);

    Clock::time_point grepStart = Clock::now();
    ProgramResult grep = runProgram({"grep", "-rnwI", word, folder});
    double grepTime = millisSince(grepStart);
    long grepLines = 0;
    for (char c : grep.output) grepLines += c == '\n';

    FindAction find;
    find.m_strText = String(word.c_str());
    std::vector<std::pair<FileSet*, bool>> parts = {{root.get(), false}};
    if (LinkedListObject* sets = root->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) parts.push_back({static_cast<FileSet*>(sets->getNext(pos)), true});
    double findTime = 0;
    long hits = 0;
    for (auto [part, recursive] : parts) {
        find.m_count = 0;
        find.m_flags = recursive ? (find.m_flags | ActionOptions::kRecursive) : (find.m_flags & ~ActionOptions::kRecursive);
        ObjectActionContext ctx(part, actions.get());
        ctx.m_pOptions = &find;
        Clock::time_point start = Clock::now();
        find.run(&ctx);
        findTime += millisSince(start);
        hits += find.m_count;
        dropResults(registry, part, recursive);
        ProjectLog* log = actions->getProjectLog();
        while (log->getCount() > 0) log->removeLast();
    }
    std::printf("find in files '%s' over %s: %ld hits in %.0f ms\n", word.c_str(), folder.c_str(), hits, findTime);
    std::printf("grep -rnwI: %ld lines in %.0f ms\n", grepLines, grepTime);
    std::printf("ratio find/grep: %.2f (peer time / ours %.2f)\n", grepTime > 0 ? findTime / grepTime : 0.0,
                findTime > 0 ? grepTime / findTime : 0.0);
    return 0;
}
