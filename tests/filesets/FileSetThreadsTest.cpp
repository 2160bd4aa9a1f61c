// One disk tree, /usr/include, used by two threads at once as the program
// uses it: a walk on a worker thread lists every folder and reads every
// file's path, driver and date, while this thread reads, lists, counts,
// reopens and brings files up to date in the same folders. Each walk made
// while this thread is busy finds the files a walk of an untouched tree
// finds, and the tree is left sorted and whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "FileSetTestSupport.h"
#include "util/Vector.h"

namespace FileSetThreadsTestLocal {

namespace {

const char* kTree = "/usr/include";
// The walker waits, at every this many folders, until this thread has made
// another round, so rounds run all through the walk on any machine.
constexpr int kFoldersPerRound = 16;

FileSet* setAt(VectorObject* sets, int i) { return static_cast<FileSet*>(static_cast<Object*>(sets->get(i))); }
DataFile* fileAt(VectorObject* files, int i) { return static_cast<DataFile*>(static_cast<Object*>(files->get(i))); }

// The rounds of the busy thread, and the walker's side of the pacing.
class Rounds {
public:
    void made() { ++m_made; }
    int count() const { return m_made.load(); }
    void waitForNext(const std::atomic<bool>& stop) {
        int seen = m_made.load();
        for (int i = 0; i < 4000 && !stop.load() && m_made.load() == seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    std::atomic<int> m_made{0};
};

// A walk as a long action makes it: the copies of each folder's lists, and
// for each file its path, its driver and its date. The paths come sorted.
class Walker {
public:
    Walker(FileSet* root, Rounds* rounds) : m_root(root), m_rounds(rounds) {}

    void run() {
        FileSetWorkScope working;
        m_started.store(true);
        walk(m_root);
        std::sort(m_paths.begin(), m_paths.end());
        m_done.store(true);
    }
    bool started() const { return m_started.load(); }
    bool done() const { return m_done.load(); }
    const std::vector<std::string>& paths() const { return m_paths; }
    int missingDrivers() const { return m_missingDrivers; }

private:
    void walk(FileSet* folder) {
        if (m_rounds && ++m_folders % kFoldersPerRound == 0) m_rounds->waitForNext(m_done);
        SmartObject<VectorObject> files = folder->copyFiles();
        for (int i = 0; i < files->size(); ++i) {
            DataFile* file = fileAt(files.get(), i);
            if (!file->getType()) ++m_missingDrivers;
            file->getLastModified();
            m_paths.push_back(text(file->getPath()));
        }
        SmartObject<VectorObject> sets = folder->copyFileSets();
        for (int i = 0; i < sets->size(); ++i) walk(setAt(sets.get(), i));
    }

    FileSet* m_root;
    Rounds* m_rounds;
    std::vector<std::string> m_paths;
    int m_folders = 0;
    int m_missingDrivers = 0;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_done{false};
};

// Every set of the tree that is loaded now.
void loadedSets(FileSet* set, std::vector<SmartObject<FileSet>>& out) {
    out.emplace_back(set);
    SmartObject<VectorObject> sets = set->copyLoadedFileSets();
    for (int i = 0; i < sets->size(); ++i) loadedSets(setAt(sets.get(), i), out);
}

// What the window's thread does with one folder in a round.
struct BusyCase {
    const char* name;
    std::function<void(FileSet*)> act;
};

const BusyCase kCases[] = {
    {"painted: names, counts, whether it opens, paths",
     [](FileSet* set) {
         set->toString();
         set->getPath();
         set->hasChildren();
         set->getFileCount();
         set->getFileSetCount();
         set->getCachedFileCount();
     }},
    {"counted over its loaded subtree", [](FileSet* set) { set->countAllFiles(); }},
    {"listed again, as opening it does",
     [](FileSet* set) {
         set->getFileSets();
         set->getFiles();
         set->copyLoadedFiles();
     }},
    {"closed and opened again: the walk keeps what it holds",
     [](FileSet* set) {
         set->unload();
         set->copyFiles();
     }},
    {"its files brought up to date",
     [](FileSet* set) {
         SmartObject<VectorObject> files = set->copyLoadedFiles();
         for (int i = 0; i < files->size() && i < 8; ++i) {
             fileAt(files.get(), i)->getLastModified();
             fileAt(files.get(), i)->getPath();
         }
     }},
};

// Whether every loaded list of the tree is sorted and each child's parent
// is the set that holds it.
bool whole(FileSet* set) {
    std::lock_guard<std::recursive_mutex> hold(fileSetLock());
    for (LinkedListObject* list : {set->getLoadedFileSets(), set->getLoadedFiles()}) {
        String last;
        bool first = true;
        for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;) {
            Object* child = list->getNext(pos);
            String name = child->toString();
            if (!first && compareNodeNames(last, name) >= 0) return false;
            first = false;
            last = name;
            FileSet* parent = FileSet::s_class.isKindOf(child) ? static_cast<FileSet*>(child)->getParent()
                                                                : static_cast<DataFile*>(child)->getParent();
            if (parent != set) return false;
            if (FileSet::s_class.isKindOf(child) && !whole(static_cast<FileSet*>(child))) return false;
        }
    }
    return true;
}

class FileSetThreadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerFileSetTestClasses(); }
};

}  // namespace

TEST_F(FileSetThreadsTest, AWalkOnAWorkerFindsEveryFileWhileThisThreadUsesTheSameFolders) {
    std::vector<std::string> quiet;
    {
        SmartObject<RootFileSet> root = diskRoot(kTree);
        Walker walker(root.get(), nullptr);
        walker.run();
        quiet = walker.paths();
    }
    ASSERT_GT(quiet.size(), 1000u) << kTree << " holds thousands of headers";

    for (const BusyCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SmartObject<RootFileSet> root = diskRoot(kTree);
        Rounds rounds;
        Walker walker(root.get(), &rounds);
        std::thread worker([&] { walker.run(); });
        while (!walker.started()) std::this_thread::yield();
        // The walk waits for the first round: it runs now, and no set lets
        // go of its children.
        EXPECT_FALSE(root->unload());
        int folder = 0;
        while (!walker.done()) {
            std::vector<SmartObject<FileSet>> sets;
            loadedSets(root.get(), sets);
            for (int i = 0; i < 8; ++i) c.act(sets[static_cast<size_t>(folder++) % sets.size()].get());
            rounds.made();
        }
        worker.join();
        EXPECT_GT(rounds.count(), 0);
        EXPECT_EQ(walker.missingDrivers(), 0);
        EXPECT_EQ(walker.paths(), quiet);
        EXPECT_TRUE(whole(root.get()));
        // Once the walk has ended a folder lets go of its children again.
        FileSet* first = setAt(root->copyLoadedFileSets().get(), 0);
        EXPECT_TRUE(first->unload());
        EXPECT_EQ(first->getFileCount() + first->getFileSetCount(), 0);
    }
}

}  // namespace FileSetThreadsTestLocal
