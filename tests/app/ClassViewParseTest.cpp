// The "ClassView" tab of a folder of 20,000 C files: the files are parsed on
// the worker while the window stays live, the status bar counts them, the
// tree shows the classes parsed so far while the rest are still parsing,
// "Stop Parsing" ends the run with what it has, and the log holds a timed
// line. The Diagram comes only with a finished class graph. A smaller
// folder picked next is parsed to its end. Parsed to its
// end, the big folder's memory goes back to the heap once it is dropped. An
// item's menu offers the viewer's options too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "CallListener.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "FrameShow.h"
#include "GeneratedUnits.h"
#include "HeapFiller.h"
#include "Wendle.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "actions/ActionRegistry.h"
#include "actions/BackgroundWork.h"
#include "actions/IObjectAction.h"
#include "actions/ObjectActionContext.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "actions/SlicedRelease.h"
#include "core/Uncounted.h"
#include "lang/Throwable.h"
#include "larkwin/Bars.h"
#include "larkwin/Menu.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "memory/GlobalMemory.h"
#include "text/ParseStop.h"
#include "text/TokenizerCode.h"
#include "viewers/ClassSetViewers.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/GraphModel.h"
#include "viewers/GraphViewer.h"
#include "viewers/TabFileSetViewer.h"

namespace ClassViewParseTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

constexpr int kFiles = 20000;
constexpr int kSmallFiles = 150;
constexpr int kStopAfter = 300;

// The "Files" count of the viewer's "Statistics" item, or -1.
int filesShown(CppJavaClassSetViewer* viewer) {
    ITree* model = viewer->getModel();
    for (int i = 0; model && i < model->getRootCount(); ++i) {
        auto* statistics = dynamic_cast<ObjectVector*>(model->getNodeObject(model->getRoot(i)));
        if (!statistics || text(statistics->m_name) != "Statistics") continue;
        for (int j = 0; j < statistics->size(); ++j) {
            std::string line = text(statistics->getObject(j)->toString());
            if (line.rfind("Files", 0) == 0) return std::stoi(line.substr(line.find_first_of("0123456789")));
        }
    }
    return -1;
}

// The classes the tree's "Statistics" lists.
int classesShown(CppJavaClassSetViewer* viewer) {
    ITree* model = viewer->getModel();
    for (int i = 0; model && i < model->getRootCount(); ++i) {
        auto* statistics = dynamic_cast<ObjectVector*>(model->getNodeObject(model->getRoot(i)));
        if (!statistics || text(statistics->m_name) != "Statistics") continue;
        for (int j = 0; j < statistics->size(); ++j)
            if (auto* list = dynamic_cast<ObjectVector*>(statistics->getObject(j)); list && text(list->m_name) == "Classes")
                return list->size();
    }
    return 0;
}

std::string allLines(ProjectLog* log) {
    std::string out;
    for (int i = 0; i < log->getCount(); ++i) out += text(log->getItem(i)->toString()) + "\n";
    return out;
}

int countLines(ProjectLog* log, const std::string& start) {
    int count = 0;
    for (int i = 0; i < log->getCount(); ++i)
        if (text(log->getItem(i)->toString()).rfind(start, 0) == 0) ++count;
    return count;
}

// `count` C files in the folder, each with a struct and a function of its own.
void writeSources(const std::string& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        TempDir::write(folder + "/unit" + std::to_string(i) + ".c",
                       "struct record" + std::to_string(i) + " { int key; char name[16]; };\nint count" +
                           std::to_string(i) + "(void) { return " + std::to_string(i) + "; }\n");
}

// A folder of small C files as a big project has them: each includes a
// system header and has a struct, a one-line static function and a
// function with a loop of its own.
void writeCFiles(const std::string& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        TempDir::write(folder + "/rec" + n + ".c",
                       "#include <stdio.h>\nstruct rec" + n + " { int a; double b; };\nstatic int twice" + n +
                           "(int x) { return 2 * x; }\nint sum" + n +
                           "(const int* v, int n) {\n    int total = 0;\n    for (int i = 0; i < n; ++i)\n"
                           "        total += twice" + n + "(v[i]);\n    return total;\n}\n");
    }
}

// The classes collected so far by the running parse or the last one.
int classesCollected(CppJavaClassSetViewer* viewer) { return viewer->getClassSet().getClasses()->size(); }

// A folder of small Java classes that all implement Runnable.
void writeRunnableClasses(const std::string& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        TempDir::write(folder + "/Job" + n + ".java",
                       "public class Job" + n + " implements Runnable {\n    private int count;\n"
                       "    public void run() { count += " + n + "; }\n}\n");
    }
}

// A folder viewer of its own, shown in a new frame, over folders as the
// Files tab would give them: the program's disk tree is left as it was.
struct OwnFolderViewer {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<Object> made = globalRuntime()->createObject(String("TabFileSetViewer"));
    TabFileSetViewer* folder = dynamic_cast<TabFileSetViewer*>(made.get());
    SmartObject<Object> frame;

    SmartObject<RootFileSet> root(const std::string& path) const {
        return makeObject<RootFileSet>(String(path.c_str()), static_cast<IFileSetActions*>(driver.get()));
    }
    // Shown with the owner's commands, over the folder.
    void show(ObjectActions* owner, RootFileSet* shown) {
        folder->setOwner(owner);
        frame = showInNewFrame(queryInterfaceOf<Component>(made.get(), IID_Component), 900, 600);
        folder->setObject(shown);
    }
    CppJavaClassSetViewer* classes() const { return dynamic_cast<CppJavaClassSetViewer*>(folder->getClassViewer()); }
    void close() {
        folder->setObject(nullptr);
        queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        drainEvents();
    }
};

// A folder of kJobs Runnable classes, shown in a viewer of its own over a
// started program: the set-up of the tests of the Diagram and the run.
// A started program showing a folder of the test's own in a folder viewer.
struct FolderShown {
    TempDir dir;
    std::optional<StartedApp> app;
    std::optional<OwnFolderViewer> viewer;
    Wendle* content = nullptr;
    SmartObject<RootFileSet> root;
    TabFileSetViewer* folder = nullptr;
    CppJavaClassSetViewer* classes = nullptr;
    ITabSheet* sheet = nullptr;

    // Starts the program and shows the folder of that name; call it through
    // ASSERT_NO_FATAL_FAILURE once every file the test needs is written.
    void show(const std::string& name) {
        app.emplace();
        content = dynamic_cast<Wendle*>((*app)->getContent());
        ASSERT_NE(content, nullptr);
        viewer.emplace();
        root = viewer->root(dir / name);
        folder = viewer->folder;
        ASSERT_NE(folder, nullptr);
        viewer->show(content->getObjectActions(), root.get());
        classes = viewer->classes();
        ASSERT_NE(classes, nullptr);
        sheet = folder->getTabSheet();
    }
};

// The folder "jobs" of 300 classes that implement Runnable.
struct JobsFolderShown : FolderShown {
    static constexpr int kJobs = 300;

    JobsFolderShown() { writeRunnableClasses(dir / "jobs", kJobs); }
    void show() { FolderShown::show("jobs"); }
};

// On the worker: posts `command` to the probe on the window's thread, again
// and again, until the probe has done its step.
void postUntil(CallListener& probe, const char* command, const std::atomic<bool>& stepDone) {
    waitUntil(
        [&] {
            if (stepDone) return true;
            postTo(&probe, command);
            return false;
        },
        std::chrono::milliseconds(10));
}

// A parsed hook that holds the worker once it has parsed `at` files, posting
// `command` to the probe on the window's thread until the probe has done its
// step.
std::function<void(int)> holdWorkerAt(int at, CallListener& probe, const char* command,
                                      const std::atomic<bool>& stepDone) {
    return [at, &probe, command, &stepDone](int parsed) {
        if (parsed != at) return;
        postUntil(probe, command, stepDone);
    };
}

// Starts a run with `start` while the worker is held as holdWorkerAt does,
// then lets the window take in everything the run handed over.
void runHoldingWorkerAt(int at, CallListener& probe, const char* command, const std::atomic<bool>& stepDone,
                        const std::function<void()>& start) {
    CppJavaClassSetViewer::setParsedHook(holdWorkerAt(at, probe, command, stepDone));
    start();
    CppJavaClassSetViewer::setParsedHook({});
    drainEvents();
}

// What the UI thread saw while the worker waited after kStopAfter files.
struct Seen {
    std::atomic<bool> done{false};
    std::string status;
    int filesInTree = -1;
    bool stopOffered = false;
    bool openedMeanwhile = false;
};

}  // namespace

TEST(ClassViewParseTest, AFolderOf20000FilesParsesOnTheWorkerFillsAsItGoesAndStops) {
    TempDir dir;
    writeSources(dir / "src", kFiles);
    writeSources(dir / "small", kSmallFiles);
    StartedApp app;
    auto* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    OwnFolderViewer viewer;
    SmartObject<RootFileSet> src = viewer.root(dir / "src");
    SmartObject<RootFileSet> small = viewer.root(dir / "small");
    TabFileSetViewer* folder = viewer.folder;
    ASSERT_NE(folder, nullptr);
    viewer.show(content->getObjectActions(), src.get());
    CppJavaClassSetViewer* classes = viewer.classes();
    ASSERT_NE(classes, nullptr);

    // After kStopAfter files the worker waits until the UI thread, handling
    // events meanwhile, shows them in the tree; the test then stops the run
    // through the viewer's menu.
    Seen seen;
    CallListener probe([&](ActionEvent*) {
        if (seen.done || filesShown(classes) != kStopAfter) return;
        seen.status = text(app->getStatusBar()->getText());
        seen.filesInTree = filesShown(classes);
        // A top-level item opens while the parse runs, and stays open as
        // the tree is built anew.
        ITreeControl* tree = classes->getTreeControl();
        tree->expandRow(0);
        seen.openedMeanwhile = tree->isRowExpanded(0);
        SmartObject<PopupMenu> menu = classes->getViewerMenu();
        seen.stopOffered = MenuHelper(menu.get()).findItem(CppJavaClassSetViewer::kStopParsing) != nullptr;
        classes->handleViewerCommand(CppJavaClassSetViewer::kStopParsing);
        seen.done = true;
    });
    CppJavaClassSetViewer::setParsedHook([&](int parsed) {
        if (parsed != kStopAfter) return;
        postUntil(probe, "probe", seen.done);
    });
    folder->getTabSheet()->setSelectedIndex(1);  // "ClassView": returns once the run ended
    CppJavaClassSetViewer::setParsedHook({});
    drainEvents();
    ASSERT_TRUE(seen.done) << "the tree showed the first files while the rest were parsing";
    EXPECT_EQ(seen.filesInTree, kStopAfter);
    EXPECT_EQ(seen.status, "Parsing " + (dir / "src") + ": " + std::to_string(kStopAfter) + " of " +
                               std::to_string(kFiles) + " files...");
    EXPECT_TRUE(seen.stopOffered);
    EXPECT_TRUE(seen.openedMeanwhile);
    EXPECT_TRUE(classes->getTreeControl()->isRowExpanded(0)) << "still open once the run ended";
    EXPECT_FALSE(BackgroundWork::isRunning());
    EXPECT_FALSE(classes->isParsing());
    EXPECT_EQ(text(app->getStatusBar()->getText()), "Ready");
    // Stopped: what was parsed stays shown, the rest is not parsed.
    int stoppedAt = filesShown(classes);
    EXPECT_GE(stoppedAt, kStopAfter);
    EXPECT_LT(stoppedAt, kFiles);
    EXPECT_EQ(classesShown(classes), stoppedAt);
    ProjectLog* log = content->getObjectActions()->getProjectLog();
    // One timed line for the stopped run, saying how far it got.
    EXPECT_EQ(countLines(log, "Parsed " + (dir / "src")), 0);
    EXPECT_EQ(countLines(log, "Stopped parsing " + (dir / "src") + " after " + std::to_string(stoppedAt) + " of " +
                                  std::to_string(kFiles) + " files ("),
              1);

    // Another folder picked with "ClassView" open: its run goes to the end,
    // every file and class.
    folder->setObject(small.get());
    drainEvents();
    EXPECT_EQ(filesShown(classes), kSmallFiles);
    EXPECT_EQ(classesShown(classes), kSmallFiles);
    EXPECT_EQ(countLines(log, "Parsed " + (dir / "small") + " ("), 1);
    EXPECT_EQ(countLines(log, "Stopped parsing " + (dir / "small")), 0);
    EXPECT_EQ(text(app->getStatusBar()->getText()), "Ready");
    viewer.close();
}

// Recursive over a folder tree, the folders below the one shown are listed
// by the worker, not by the window's thread before the worker starts: a
// deep tree would hold the window while it is read. Every source below is
// still parsed, once.
TEST(ClassViewParseTest, RecursiveClassViewListsTheFoldersBelowOnTheWorker) {
    TempDir dir;
    writeSources(dir / "top/a", kSmallFiles);
    writeSources(dir / "top/b", kSmallFiles);
    StartedApp app;
    auto* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    ObjectActions* actions = content->getObjectActions();
    actions->setRecursive(true);
    OwnFolderViewer viewer;
    SmartObject<RootFileSet> top = viewer.root(dir / "top");
    viewer.show(actions, top.get());
    std::vector<bool> listedWhenTheWorkerBegan;
    BackgroundWork::setWorkerHook([&] {
        if (!listedWhenTheWorkerBegan.empty()) return;
        for (const char* name : {"a", "b"}) {
            FileSet* below = top->findFileSet(String(name));
            listedWhenTheWorkerBegan.push_back(below && below->getLoadedFiles() != nullptr);
        }
    });
    viewer.folder->getTabSheet()->setSelectedIndex(1);  // "ClassView": returns once the run ended
    BackgroundWork::setWorkerHook({});
    drainEvents();
    actions->setRecursive(false);
    EXPECT_EQ(listedWhenTheWorkerBegan, (std::vector<bool>{false, false}));
    CppJavaClassSetViewer* classes = viewer.classes();
    ASSERT_NE(classes, nullptr);
    EXPECT_EQ(filesShown(classes), 2 * kSmallFiles);
    EXPECT_EQ(classesShown(classes), 2 * kSmallFiles);
    ProjectLog* log = content->getObjectActions()->getProjectLog();
    EXPECT_EQ(countLines(log, "Parsed " + (dir / "top") + " ("), 1);
    viewer.close();
}

// The heap's own counters before the folder is read and after it is
// dropped: each file's model, tokens and dictionary go with it. A number of
// a file's own (each file returns one) stays among the constants every file
// shares, but none keeps its file's dictionary (over a kilobyte each): a
// few thousand files show such a leak well above what the pools keep.
TEST(ClassViewParseTest, AFolderOfManyFilesGivesTheHeapBackItsMemoryOnceDropped) {
    constexpr int kHeapFiles = 3000;
    // What a file's own number leaves among the shared constants, with its
    // share of their table's growth (about 350 bytes measured), at most.
    constexpr int32_t kSharedConstant = 400;
    constexpr int32_t kKeptBlocks = 1 << 20;  // the one empty block each pool keeps
    TempDir dir;
    writeSources(dir / "src", kHeapFiles);
    StartedApp app;
    auto* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    GlobalMemory& heap = globalMemory();
    const int32_t start = heap.getTotalAllocSize();
    const int dictionaries = TokenDictionaryCpp::s_class.getObjectCount();
    int32_t held = 0;
    {
        OwnFolderViewer viewer;
        SmartObject<RootFileSet> src = viewer.root(dir / "src");
        TabFileSetViewer* folder = viewer.folder;
        ASSERT_NE(folder, nullptr);
        viewer.show(content->getObjectActions(), src.get());
        folder->getTabSheet()->setSelectedIndex(1);  // "ClassView", parsed to the end
        drainEvents();
        CppJavaClassSetViewer* classes = viewer.classes();
        ASSERT_NE(classes, nullptr);
        EXPECT_EQ(filesShown(classes), kHeapFiles);
        EXPECT_EQ(TokenDictionaryCpp::s_class.getObjectCount() - dictionaries, kHeapFiles) << "each file's, cached";
        held = heap.getTotalAllocSize() - start;
        viewer.close();
    }
    drainEvents();
    EXPECT_EQ(TokenDictionaryCpp::s_class.getObjectCount(), dictionaries);
    // What stays: the shared constants and the one empty block each pool
    // keeps.
    EXPECT_LT(heap.getTotalAllocSize() - start, kHeapFiles * kSharedConstant + kKeptBlocks)
        << "of " << held << " bytes held while shown";
}

// "Refresh" while a folder parses stops that run and starts it again once
// the first has ended: the first parses no file after the refresh, the log
// says it stopped before the new run's line, and when the new run has ended
// the status bar says "Ready" again, not the count of the run it replaced,
// and every file is shown. "Stop Parsing" is offered on the items' menus as
// well while a run goes on, and ends it from there.
TEST(ClassViewParseTest, RefreshWhileParsingEndsWithTheStatusBarReadyAndStopIsOnEveryMenu) {
    constexpr int kCount = 400;
    constexpr int kRefreshAfter = 100;
    TempDir dir;
    fs::create_directories(dir / "src");
    for (int i = 0; i < kCount; ++i)
        TempDir::write(dir / ("src/unit" + std::to_string(i) + ".c"), "struct record" + std::to_string(i) + " { int key; };\n");
    StartedApp app;
    auto* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    OwnFolderViewer viewer;
    SmartObject<RootFileSet> src = viewer.root(dir / "src");
    TabFileSetViewer* folder = viewer.folder;
    ASSERT_NE(folder, nullptr);
    viewer.show(content->getObjectActions(), src.get());
    CppJavaClassSetViewer* classes = viewer.classes();
    ASSERT_NE(classes, nullptr);

    // First run: refreshed once it has shown what it parsed so far.
    std::atomic<bool> refreshed{false};
    std::string statusBefore;
    CallListener refresh([&](ActionEvent*) {
        if (refreshed || filesShown(classes) < kRefreshAfter) return;
        statusBefore = text(app->getStatusBar()->getText());
        refreshed = true;
        classes->handleViewerCommand(DataClassSetViewer::kRefresh);
    });
    std::atomic<int> filesParsed{0};
    CppJavaClassSetViewer::setParsedHook([&](int parsed) {
        ++filesParsed;
        if (parsed != kRefreshAfter || refreshed) return;
        postUntil(refresh, "refresh", refreshed);
    });
    ProjectLog* log = content->getObjectActions()->getProjectLog();
    int logged = log->getCount();
    folder->getTabSheet()->setSelectedIndex(1);
    CppJavaClassSetViewer::setParsedHook({});
    drainEvents();
    ASSERT_TRUE(refreshed.load());
    EXPECT_EQ(filesParsed.load(), kRefreshAfter + kCount) << "the first run took no file after the refresh";
    std::vector<std::string> lines;
    for (int i = logged; i < log->getCount(); ++i) {
        std::string line = text(log->getItem(i)->toString());
        lines.push_back(line.substr(0, line.find(" (")));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Stopped parsing " + (dir / "src") + " after " +
                                                   std::to_string(kRefreshAfter) + " of " + std::to_string(kCount) + " files",
                                               "Parsed " + (dir / "src")}));
    EXPECT_EQ(statusBefore.rfind("Parsing ", 0), 0u) << statusBefore;
    EXPECT_FALSE(BackgroundWork::isRunning());
    EXPECT_FALSE(classes->isParsing());
    EXPECT_EQ(text(app->getStatusBar()->getText()), "Ready");
    EXPECT_EQ(filesShown(classes), kCount);

    // Second run: stopped from the menu of an item of the tree.
    std::atomic<bool> stopped{false};
    bool offered = false;
    CallListener stop([&](ActionEvent*) {
        if (stopped || filesShown(classes) < kRefreshAfter) return;
        ITreeControl* tree = classes->getTreeControl();
        tree->selectRow(0);
        SmartObject<Menu> menu = classes->buildPopupMenu();
        offered = menu && MenuHelper(menu.get()).findItem(CppJavaClassSetViewer::kStopParsing) != nullptr;
        SmartObject<ActionEvent> chosen = makeObject<ActionEvent>(
            classes, static_cast<int>(ActionEvent::ACTION_PERFORMED), String::valueOf(CppJavaClassSetViewer::kStopParsing));
        classes->actionPerformed(chosen.get());
        stopped = true;
    });
    CppJavaClassSetViewer::setParsedHook([&](int parsed) {
        if (parsed != kRefreshAfter || stopped) return;
        postUntil(stop, "stop", stopped);
    });
    classes->handleViewerCommand(DataClassSetViewer::kRefresh);
    CppJavaClassSetViewer::setParsedHook({});
    drainEvents();
    ASSERT_TRUE(stopped.load());
    EXPECT_TRUE(offered) << "Stop Parsing on an item's menu";
    EXPECT_FALSE(classes->isParsing());
    EXPECT_LT(filesShown(classes), kCount);
    EXPECT_EQ(text(app->getStatusBar()->getText()), "Ready");
    // Once the run has ended the items' menus no longer offer it.
    classes->getTreeControl()->selectRow(0);
    SmartObject<Menu> after = classes->buildPopupMenu();
    EXPECT_FALSE(after && MenuHelper(after.get()).findItem(CppJavaClassSetViewer::kStopParsing));
    viewer.close();
}

// Stop Parsing pressed while the parser is inside a file ends that file's
// parse at its next declaration, before its token readers poll again: the
// file counts as not parsed, and nothing of it is kept, so the next run
// parses it whole.
TEST(ClassViewParseTest, StopParsingEndsTheParseOfTheFileBeingParsed) {
    constexpr int kMethods = 20000;
    constexpr int kStopAtPoll = 3;
    FolderShown shown;
    fs::create_directories(shown.dir / "long");
    TempDir::write(shown.dir / "long/Long.java", units::longClass(kMethods, "java"));
    ASSERT_NO_FATAL_FAILURE(shown.show("long"));
    std::atomic<bool> stopped{false};
    CallListener stop([&](ActionEvent*) {
        if (stopped) return;
        shown.classes->handleViewerCommand(CppJavaClassSetViewer::kStopParsing);
        stopped = true;
    });
    std::atomic<int> lastPoll{0};
    ParseStop::setPollHook([&](int polls) {
        lastPoll = polls;
        if (polls != kStopAtPoll) return;
        postUntil(stop, "stop", stopped);
    });
    ProjectLog* log = shown.content->getObjectActions()->getProjectLog();
    shown.sheet->setSelectedIndex(1);  // "ClassView": returns once the run ended
    ParseStop::setPollHook({});
    drainEvents();
    ASSERT_TRUE(stopped.load());
    EXPECT_EQ(lastPoll.load(), kStopAtPoll) << "the parse ended before another poll";
    EXPECT_EQ(countLines(log, "Stopped parsing " + (shown.dir / "long") + " after 0 of 1 files"), 1);
    EXPECT_EQ(classesShown(shown.classes), 0);
    EXPECT_FALSE(shown.classes->isParsing());
    EXPECT_EQ(text((*shown.app)->getStatusBar()->getText()), "Ready");

    shown.classes->handleViewerCommand(DataClassSetViewer::kRefresh);
    drainEvents();
    EXPECT_EQ(filesShown(shown.classes), 1);
    EXPECT_EQ(classesShown(shown.classes), 1) << "parsed whole, not taken from a cache";
    shown.viewer->close();
}

// Once an item of the ClassView is clicked, its menu still offers the
// viewer's options: "Recurse" chosen from an item's menu takes in the
// nested folder's classes, shows its check mark there, and "Refresh" from
// the same menu parses again.
TEST(ClassViewParseTest, AnItemsMenuOffersTheViewersOptionsAndRecurseFromItWorks) {
    TempDir dir;
    fs::create_directories(dir / "src/nested");
    TempDir::write(dir / "src/top.c", "struct top { int key; };\n");
    TempDir::write(dir / "src/nested/inner.c", "struct inner { int key; };\n");
    Script::get().clear();
    StartedApp app;
    auto* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    ObjectActions* actions = content->getObjectActions();
    ASSERT_FALSE(actions->isRecursive());
    OwnFolderViewer viewer;
    SmartObject<RootFileSet> src = viewer.root(dir / "src");
    TabFileSetViewer* folder = viewer.folder;
    ASSERT_NE(folder, nullptr);
    viewer.show(actions, src.get());
    folder->getTabSheet()->setSelectedIndex(1);
    drainEvents();
    CppJavaClassSetViewer* classes = viewer.classes();
    ASSERT_NE(classes, nullptr);
    ASSERT_EQ(classesShown(classes), 1);
    Component* tree = classes->getComponent();

    struct Step {
        int chosen;
        bool recursive;
        int classes;
    };
    const Step steps[] = {
        {DataClassSetViewer::kRecurse, true, 2},
        {DataClassSetViewer::kRefresh, true, 2},
        {DataClassSetViewer::kRecurse, false, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.chosen);
        Script::get().clear();
        Script::get().answerPopup(step.chosen);
        ASSERT_TRUE(clickAt(tree, 40, 8, 1, true)) << "a right click on the first item";
        drainEvents();
        std::string shown = Script::get().getLog();
        EXPECT_NE(shown.find("Copy"), std::string::npos) << "the item's own menu: " << shown;
        EXPECT_NE(shown.find("Recurse|Include Variables|Include Method Parameters|Show Interfaces|Show Include Files|Refresh"),
                  std::string::npos)
            << shown;
        EXPECT_EQ(actions->isRecursive(), step.recursive);
        EXPECT_EQ(classesShown(classes), step.classes);
        classes->getTreeControl()->selectRow(0);
        SmartObject<Menu> menu = classes->buildPopupMenu();
        ASSERT_TRUE(menu);
        MenuItem* recurse = MenuHelper(menu.get()).findItem(DataClassSetViewer::kRecurse);
        ASSERT_NE(recurse, nullptr);
        EXPECT_EQ(recurse->getState() != 0, step.recursive) << "the check mark follows the switch";
    }
    EXPECT_EQ(Script::get().getPendingCount(), 0);
    Script::get().clear();
    viewer.close();
}

// The window takes the worker's results a slice at a time between its
// events: with hundreds parsed while the window was busy, no collection
// takes more than the slice, and every class ends up under the one
// interface they implement.
TEST(ClassViewParseTest, ABacklogOfParsedFilesIsCollectedInSlices) {
    constexpr int kCount = 5 * static_cast<int>(CppJavaClassSetViewer::kCollectSlice);
    FolderShown shown;
    writeRunnableClasses(shown.dir / "jobs", kCount);
    ASSERT_NO_FATAL_FAILURE(shown.show("jobs"));
    CppJavaClassSetViewer* classes = shown.classes;

    // The window is kept busy from the first file until the worker has
    // parsed them all, so they wait for it in one backlog.
    std::atomic<int> parsedSoFar{0};
    std::atomic<bool> held{false};
    CallListener busy([&](ActionEvent*) {
        held = true;
        waitUntil([&] { return parsedSoFar.load() >= kCount; });
    });
    CppJavaClassSetViewer::setParsedHook([&](int parsed) {
        parsedSoFar = parsed;
        if (parsed == 1) postTo(&busy, "busy");
    });
    shown.sheet->setSelectedIndex(1);
    CppJavaClassSetViewer::setParsedHook({});
    drainEvents();
    ASSERT_TRUE(held.load());
    EXPECT_EQ(parsedSoFar.load(), kCount);
    EXPECT_EQ(classes->getLargestSlice(), static_cast<int>(CppJavaClassSetViewer::kCollectSlice));
    EXPECT_EQ(filesShown(classes), kCount);
    EXPECT_EQ(classesShown(classes), kCount);
    // "Runnable" is not defined in the folder: its placeholder holds every class.
    ITree* model = classes->getModel();
    ObjectVector* inheritance = nullptr;
    for (int i = 0; i < model->getRootCount(); ++i)
        if (auto* root = dynamic_cast<ObjectVector*>(model->getNodeObject(model->getRoot(i)));
            root && text(root->m_name) == "Inheritance")
            inheritance = root;
    ASSERT_NE(inheritance, nullptr);
    ASSERT_EQ(inheritance->size(), 1);
    auto* runnable = dynamic_cast<ObjectVector*>(inheritance->getObject(0));
    ASSERT_NE(runnable, nullptr);
    EXPECT_EQ(text(runnable->m_name), "Runnable");
    EXPECT_EQ(runnable->size(), kCount);
    shown.viewer->close();
}

// With the heap all but used up, a ClassView parse stops where the heap's
// reserve begins instead of ending the program: the log and the status bar
// say so, what was parsed stays shown, and once storage is back a Refresh
// parses the whole folder.
TEST(ClassViewParseTest, AnExhaustedHeapStopsTheParseWithALogLineAndTheWindowGoesOn) {
    constexpr int kCount = 1500;
    constexpr int64_t kLeftForTheParse = 2 << 20;
    FolderShown src;
    writeCFiles(src.dir / "src", kCount);
    ASSERT_NO_FATAL_FAILURE(src.show("src"));
    CppJavaClassSetViewer* classes = src.classes;
    ProjectLog* log = src.content->getObjectActions()->getProjectLog();

    // The heap filled up to its reserve, less a little for the parse.
    HeapFiller filler;
    filler.fillTo(static_cast<int64_t>(globalMemory().getSize()) - CppJavaClassSetViewer::kHeapReserve - kLeftForTheParse,
                  4096);
    src.sheet->setSelectedIndex(1);
    drainEvents();
    int shown = filesShown(classes);
    filler.release();
    EXPECT_GT(shown, 0) << "the files parsed before the heap ran short stay shown";
    EXPECT_LT(shown, kCount);
    EXPECT_EQ(classesShown(classes), shown);
    const std::string line = "Stopped parsing " + (src.dir / "src") + " after " + std::to_string(shown) + " of " +
                             std::to_string(kCount) + " files" + CppJavaClassSetViewer::kOutOfMemoryNote;
    EXPECT_EQ(countLines(log, line + " ("), 1);
    EXPECT_EQ(countLines(log, "Parsed "), 0) << "the stopped run is not reported as whole";
    EXPECT_EQ(text((*src.app)->getStatusBar()->getText()), line);
    EXPECT_FALSE(classes->isParsing());

    // The window goes on: with the storage back, Refresh parses every file.
    classes->handleViewerCommand(DataClassSetViewer::kRefresh);
    drainEvents();
    EXPECT_EQ(filesShown(classes), kCount);
    EXPECT_EQ(classesShown(classes), kCount);
    EXPECT_EQ(countLines(log, "Stopped parsing"), 1);
    src.viewer->close();
}

// The results cached for a folder parsed earlier are what fills the heap
// when another folder's run runs out: that run lets the cache go (what it
// shows keeps its own results), a slice at a time between events rather
// than in the run's event, so a Refresh, with the heap otherwise as full as
// before, parses the whole folder.
TEST(ClassViewParseTest, ARunThatRanOutLetsTheCacheGoSoTheNextRunFindsRoom) {
    constexpr int kCount = 1500;
    constexpr int kCached = 2 * kCount;
    constexpr int64_t kLeftForTheParse = 2 << 20;
    FolderShown src;
    writeCFiles(src.dir / "cached", kCached);
    writeCFiles(src.dir / "src", kCount);
    ASSERT_NO_FATAL_FAILURE(src.show("cached"));
    src.sheet->setSelectedIndex(1);
    drainEvents();
    ASSERT_EQ(filesShown(src.classes), kCached);
    // Back to "Files" and on to the other folder: the first one's results
    // stay cached with its files.
    src.sheet->setSelectedIndex(0);
    SmartObject<RootFileSet> other = src.viewer->root(src.dir / "src");
    src.folder->setObject(other.get());
    drainEvents();

    HeapFiller filler;
    filler.fillTo(static_cast<int64_t>(globalMemory().getSize()) - CppJavaClassSetViewer::kHeapReserve - kLeftForTheParse,
                  4096);
    // The parsed files' models freed in slices, counted by their dictionaries.
    int freedInSlices = 0, atSliceStart = 0;
    SlicedRelease::setSliceHook([&](bool after) {
        int live = TokenDictionaryCpp::s_class.getObjectCount();
        if (after)
            freedInSlices += atSliceStart - live;
        else
            atSliceStart = live;
    });
    src.sheet->setSelectedIndex(1);
    drainEvents();
    for (int i = 0; i < 1000 && SlicedRelease::getPendingCount() > 0; ++i) drainEvents();
    SlicedRelease::setSliceHook({});
    CppJavaClassSetViewer* classes = src.viewer->classes();
    ASSERT_NE(classes, nullptr);
    ProjectLog* log = src.content->getObjectActions()->getProjectLog();
    ASSERT_EQ(countLines(log, "Stopped parsing " + (src.dir / "src") + " after "), 1) << "the heap ran short";
    const int stoppedAt = filesShown(classes);
    EXPECT_EQ(ActionCacheObject::s_class.getObjectCount(), 0) << "every file's cache entry let go";
    EXPECT_GE(freedInSlices, kCached) << "the cached folder's models went a slice at a time";

    // A heap that earlier tests cut into small pieces may not hold the whole
    // folder even so; the cache's storage is back whatever the order.
    classes->handleViewerCommand(DataClassSetViewer::kRefresh);
    drainEvents();
    EXPECT_GT(filesShown(classes), stoppedAt) << "the cache gave its storage back";
    filler.release();
    src.viewer->close();
}

namespace {

// A "parse" for the folder's interface files only (no parse of the program
// takes them) that runs out of memory, as a parse does on a heap cut into
// pieces too small for it while plenty is still free.
class ParseRunningOutOfMemory final : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return String("parse"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext* ctx) override {
        auto* file = dynamic_cast<DataFile*>(ctx->m_pObject);
        return file && text(file->toString()).ends_with(".idl") ? 1 : 0;
    }
    void perform(SmartObject<Object>&, ObjectActionContext*) override {
        ++m_runs;
        throwOutOfMemory();
    }
    std::atomic<int> m_runs{0};
};

// Files an action with the program's registry for as long as it lives.
struct ActionFiled {
    IObjectAction* action;
    explicit ActionFiled(IObjectAction* a) : action(a) { globalActionRegistry()->addAction(action); }
    ~ActionFiled() { remove(); }
    void remove() {
        if (action) globalActionRegistry()->removeAction(action);
        action = nullptr;
    }
};

}  // namespace

// A file whose parse runs out of memory ends the run there, however much
// the heap still has free: the log and the status bar tell how far it got,
// never that the folder was parsed, and the files after it are not tried.
// Once the parse has storage again, a Refresh parses the folder to its end.
TEST(ClassViewParseTest, AParseThatRunsOutOfMemoryEndsTheRunAndSaysHowFarItGot) {
    constexpr int kSources = 200;
    constexpr int kCount = kSources + 1;
    FolderShown src;
    writeSources(src.dir / "src", kSources);
    // Listed by name, among the C files: some come before it, some after.
    TempDir::write(src.dir / "src/unit5.idl", "interface IShape { HRESULT draw(); };\n");
    ASSERT_NO_FATAL_FAILURE(src.show("src"));
    CppJavaClassSetViewer* classes = src.classes;
    ProjectLog* log = src.content->getObjectActions()->getProjectLog();

    ParseRunningOutOfMemory failing;
    ActionFiled filed(&failing);
    src.sheet->setSelectedIndex(1);
    drainEvents();
    EXPECT_EQ(failing.m_runs.load(), 1);
    const int shown = filesShown(classes);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, kSources) << "the files after the failing one are not parsed";
    EXPECT_EQ(classesShown(classes), shown) << "the files before the failing one stay shown";
    const std::string line = "Stopped parsing " + (src.dir / "src") + " after " + std::to_string(shown) + " of " +
                             std::to_string(kCount) + " files" + CppJavaClassSetViewer::kOutOfMemoryNote;
    EXPECT_EQ(countLines(log, line + " ("), 1) << allLines(log);
    EXPECT_EQ(countLines(log, "Parsed "), 0) << "the stopped run is not reported as whole";
    EXPECT_EQ(text((*src.app)->getStatusBar()->getText()), line);
    EXPECT_FALSE(classes->isParsing());

    filed.remove();
    classes->handleViewerCommand(DataClassSetViewer::kRefresh);
    drainEvents();
    EXPECT_EQ(filesShown(classes), kSources) << "an interface file adds no classes";
    EXPECT_EQ(countLines(log, "Parsed "), 1);
    EXPECT_EQ(countLines(log, "Stopped parsing"), 1);
    src.viewer->close();
}

// The status bar's out-of-memory line belongs to the run that ran out: a
// later run that ends well, over a folder of sources or over one without
// any, replaces it.
TEST(ClassViewParseTest, ALaterRunThatEndsWellReplacesTheOutOfMemoryStatus) {
    constexpr int kSources = 40;
    struct Later {
        const char* folder;
        int sources;
        bool withText;
        int filesCounted;  // -1: a folder without sources shows no counts
    };
    const Later cases[] = {{"sources", kSources, false, kSources}, {"texts", 0, true, -1}, {"empty", 0, false, -1}};
    FolderShown src;
    writeSources(src.dir / "src", kSources);
    TempDir::write(src.dir / "src/unit5.idl", "interface IShape { HRESULT draw(); };\n");
    for (const Later& later : cases) {
        writeSources(src.dir / later.folder, later.sources);
        if (later.withText) TempDir::write(src.dir / (std::string(later.folder) + "/notes.txt"), "no source here\n");
    }
    ASSERT_NO_FATAL_FAILURE(src.show("src"));
    JStatusBar* bar = (*src.app)->getStatusBar();
    for (const Later& later : cases) {
        SCOPED_TRACE(later.folder);
        // The run over "src" runs out of memory at its interface file.
        {
            ParseRunningOutOfMemory failing;
            ActionFiled filed(&failing);
            src.sheet->setSelectedIndex(0);
            src.folder->setObject(src.root.get());
            drainEvents();
            src.sheet->setSelectedIndex(1);
            drainEvents();
            EXPECT_EQ(failing.m_runs.load(), 1);
        }
        CppJavaClassSetViewer* classes = src.viewer->classes();
        ASSERT_NE(classes, nullptr);
        ASSERT_EQ(text(bar->getText()).rfind("Stopped parsing " + (src.dir / "src"), 0), 0u) << text(bar->getText());
        ASSERT_TRUE(text(bar->getText()).ends_with(CppJavaClassSetViewer::kOutOfMemoryNote));

        SmartObject<RootFileSet> other = src.viewer->root(src.dir / later.folder);
        src.folder->setObject(other.get());
        drainEvents();
        EXPECT_EQ(filesShown(classes), later.filesCounted);
        EXPECT_EQ(text(bar->getText()), JStatusBar::kReadyText);
    }
    src.viewer->close();
}

// The "Diagram" tab lays out its graph on a thread of its own, so it takes
// the class graph of a finished run only: while a run still adds classes
// to its graph, going from "Files" back to "ClassView" makes no Diagram.
// Once the run ends the Diagram draws every class; a Refresh made while it
// is shown parses into a graph of its own and leaves the drawn one alone.
TEST(ClassViewParseTest, TheDiagramTakesTheClassGraphOnlyOnceTheRunHasEnded) {
    constexpr int kCount = JobsFolderShown::kJobs;
    constexpr int kSwitchAfter = 50;
    JobsFolderShown shown;
    ASSERT_NO_FATAL_FAILURE(shown.show());
    TabFileSetViewer* folder = shown.folder;
    CppJavaClassSetViewer* classes = shown.classes;
    ITabSheet* sheet = shown.sheet;

    // Once the window has collected some classes, the user goes to "Files",
    // back to "ClassView" and on to "Diagram" if there is one; the worker
    // goes on meanwhile, and the window goes on collecting.
    struct Switched {
        std::atomic<bool> done{false};
        bool parsing = false;
        int tabs = 0;
        bool diagram = false;
        int classes = 0;
    };
    auto switchTabs = [&](Switched& seen) {
        return [&](ActionEvent*) {
            if (seen.done || classesCollected(classes) < kSwitchAfter) return;
            sheet->setSelectedIndex(0);
            sheet->setSelectedIndex(1);
            seen.parsing = classes->isParsing();
            seen.tabs = sheet->getTabCount();
            seen.diagram = folder->getDiagram() != nullptr;
            seen.classes = classesCollected(classes);
            if (sheet->getTabCount() == 3) sheet->setSelectedIndex(2);
            seen.done = true;
        };
    };
    Switched first;
    CallListener firstProbe(switchTabs(first));
    // "ClassView": returns once the run ended.
    runHoldingWorkerAt(kSwitchAfter + 10, firstProbe, "switch", first.done, [&] { sheet->setSelectedIndex(1); });
    ASSERT_TRUE(first.done.load());
    EXPECT_TRUE(first.parsing);
    EXPECT_LT(first.classes, kCount);
    EXPECT_EQ(first.tabs, 2) << "no Diagram while the run adds to its graph";
    EXPECT_FALSE(first.diagram);

    // The run has ended: the Diagram draws its graph, every class in it.
    EXPECT_FALSE(classes->isParsing());
    ASSERT_EQ(sheet->getTabCount(), 3);
    auto* diagram = dynamic_cast<GraphViewer*>(folder->getDiagram());
    ASSERT_NE(diagram, nullptr);
    GraphModel* drawn = diagram->getModel();
    EXPECT_EQ(drawn, classes->getClassSet().getClassGraph());
    EXPECT_EQ(classesCollected(classes), kCount);
    for (int i = 0; i < kCount; ++i) ASSERT_GE(drawn->indexOf(String(("Job" + std::to_string(i)).c_str())), 0) << i;
    const int32_t drawnNodes = drawn->getNodeCount();
    const int32_t drawnEdges = drawn->getEdgeCount();
    EXPECT_EQ(drawnNodes, kCount + 1) << "every class and the hub the lone ones hang from";

    // Shown and laid out while a Refresh parses the folder again and the
    // user switches tabs during it: the drawn graph is the finished one.
    sheet->setSelectedIndex(2);
    ASSERT_TRUE(waitFor([&] { return diagram->getPassCount() > 3; }));
    Switched second;
    CallListener secondProbe(switchTabs(second));
    runHoldingWorkerAt(kSwitchAfter + 10, secondProbe, "switch", second.done,
                       [&] { classes->handleViewerCommand(DataClassSetViewer::kRefresh); });
    ASSERT_TRUE(second.done.load());
    EXPECT_TRUE(second.parsing);
    EXPECT_TRUE(second.diagram);
    EXPECT_EQ(folder->getDiagram(), static_cast<Object*>(diagram)) << "one Diagram tab";
    EXPECT_EQ(diagram->getModel(), drawn);
    EXPECT_NE(classes->getClassSet().getClassGraph(), drawn) << "the Refresh parsed into a graph of its own";
    EXPECT_EQ(drawn->getNodeCount(), drawnNodes);
    EXPECT_EQ(drawn->getEdgeCount(), drawnEdges);
    EXPECT_EQ(classesCollected(classes), kCount);
    shown.viewer->close();
}

// Another folder picked while "Files" is chosen and the ClassView's run
// still goes on: the run ends unshown, and no Diagram of its half-made
// graph is left for the new folder; the ClassView chosen again parses the
// new folder and its Diagram draws that folder's classes.
TEST(ClassViewParseTest, AFolderPickedDuringTheRunGetsNoDiagramOfTheOldOne) {
    constexpr int kSwitchAfter = 50;
    JobsFolderShown shown;
    fs::create_directories(shown.dir / "other");
    TempDir::write(shown.dir / "other/Lone.java", "public class Lone {\n}\n");
    ASSERT_NO_FATAL_FAILURE(shown.show());
    SmartObject<RootFileSet> other = shown.viewer->root(shown.dir / "other");
    TabFileSetViewer* folder = shown.folder;
    CppJavaClassSetViewer* classes = shown.classes;
    ITabSheet* sheet = shown.sheet;

    std::atomic<bool> picked{false};
    CallListener pick([&](ActionEvent*) {
        if (picked || classesCollected(classes) < kSwitchAfter) return;
        sheet->setSelectedIndex(0);
        folder->setObject(other.get());
        picked = true;
    });
    runHoldingWorkerAt(kSwitchAfter + 10, pick, "pick", picked, [&] { sheet->setSelectedIndex(1); });
    ASSERT_TRUE(picked.load());
    EXPECT_EQ(folder->getObject(), static_cast<Object*>(other.get()));
    EXPECT_EQ(sheet->getSelectedIndex(), 0);
    EXPECT_EQ(sheet->getTabCount(), 2) << "no Diagram of the folder no longer shown";
    EXPECT_EQ(folder->getDiagram(), nullptr);

    sheet->setSelectedIndex(1);
    drainEvents();
    ASSERT_EQ(sheet->getTabCount(), 3);
    auto* diagram = dynamic_cast<GraphViewer*>(folder->getDiagram());
    ASSERT_NE(diagram, nullptr);
    EXPECT_EQ(diagram->getModel(), classes->getClassSet().getClassGraph());
    EXPECT_GE(diagram->getModel()->indexOf(String("Lone")), 0);
    EXPECT_LT(diagram->getModel()->indexOf(String("Job0")), 0);
    shown.viewer->close();
}

// "Stop Parsing" ends the run, but the window still collects what the
// worker handed over before it unwinds: "ClassView" chosen again in that
// while makes no Diagram yet; the one made once the run has unwound draws
// everything collected.
TEST(ClassViewParseTest, AStoppedRunStillCollectingGetsNoDiagramUntilItHasUnwound) {
    constexpr int kCount = JobsFolderShown::kJobs;
    constexpr int kStopAfter = 50;
    JobsFolderShown shown;
    ASSERT_NO_FATAL_FAILURE(shown.show());
    TabFileSetViewer* folder = shown.folder;
    CppJavaClassSetViewer* classes = shown.classes;
    ITabSheet* sheet = shown.sheet;

    std::atomic<bool> stopped{false};
    bool parsingAfterStop = true;
    bool collectingAfterStop = false;
    int tabsAfterStop = 0;
    CallListener stop([&](ActionEvent*) {
        if (stopped || classesCollected(classes) < kStopAfter) return;
        classes->handleViewerCommand(CppJavaClassSetViewer::kStopParsing);
        parsingAfterStop = classes->isParsing();
        collectingAfterStop = classes->isCollecting();
        sheet->setSelectedIndex(0);
        sheet->setSelectedIndex(1);
        tabsAfterStop = sheet->getTabCount();
        stopped = true;
    });
    runHoldingWorkerAt(kStopAfter + 10, stop, "stop", stopped, [&] { sheet->setSelectedIndex(1); });
    ASSERT_TRUE(stopped.load());
    EXPECT_FALSE(parsingAfterStop);
    EXPECT_TRUE(collectingAfterStop);
    EXPECT_EQ(tabsAfterStop, 2) << "no Diagram while the stopped run still collects";
    EXPECT_FALSE(classes->isCollecting());
    ASSERT_EQ(sheet->getTabCount(), 3);
    auto* diagram = dynamic_cast<GraphViewer*>(folder->getDiagram());
    ASSERT_NE(diagram, nullptr);
    GraphModel* drawn = diagram->getModel();
    EXPECT_EQ(drawn, classes->getClassSet().getClassGraph());
    const int collected = classesCollected(classes);
    EXPECT_GT(collected, kStopAfter);
    EXPECT_LT(collected, kCount);
    EXPECT_EQ(drawn->getNodeCount(), collected + 1) << "every collected class and the hub";
    shown.viewer->close();
}

namespace {

// A folder browser over the test's folder as the Files tab shows one: the
// tree of folders beside the viewer of the one picked, in a frame.
struct BrowserShown {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<FileSetBrowser> browser = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
    SmartObject<Object> frame;

    void show(ObjectActions* owner, const std::string& folder) {
        browser->setObjectActions(owner);
        SmartObject<RootFileSet> root =
            makeObject<RootFileSet>(String(folder.c_str()), static_cast<IFileSetActions*>(driver.get()));
        browser->setObject(root.get());
        frame = showInNewFrame(browser->getComponent(), 1000, 700);
    }
    // A click on the row of a folder of the top level, as a user gives it.
    bool clickFolder(const std::string& name) {
        auto* tree = dynamic_cast<JTreeControl*>(browser->getTree()->getTreeControl());
        int row = tree ? childRow(tree, 1, name) : -1;
        if (row < 0) return false;
        int height = tree->getRowHeight();
        return clickAt(tree, 120, row * height + height / 2, 1, false);
    }
    TabFileSetViewer* folder() const { return dynamic_cast<TabFileSetViewer*>(browser->getCurrentViewer()); }
    void close() {
        browser->setObject(nullptr);
        queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        drainEvents();
    }
};

}  // namespace

// The heap runs out while the window takes in a ClassView's results: the
// run ends with what it took in and says so, never as a whole run. A
// folder clicked next, while the heap is still full, ends only that click;
// with storage back the window answers as ever (the folder parses whole)
// and the unsaved workspace saves.
TEST(ClassViewParseTest, AWindowThatRanOutWhileCollectingGoesOnAndItsWorkspaceStillSaves) {
    constexpr int kCount = 8 * static_cast<int>(CppJavaClassSetViewer::kCollectSlice);
    // Room for a few of the backlog's results, far from all of them.
    constexpr int64_t kRoomLeft = 64 << 10;
    TempDir dir;
    writeRunnableClasses(dir / "jobs", kCount);
    writeRunnableClasses(dir / "tmp", 3);
    StartedApp app;
    auto* content = dynamic_cast<Wendle*>(app->getContent());
    ASSERT_NE(content, nullptr);
    ProjectLog* log = content->getObjectActions()->getProjectLog();
    BrowserShown shown;
    shown.show(content->getObjectActions(), dir.path());
    ASSERT_TRUE(shown.clickFolder("jobs"));
    drainEvents();
    TabFileSetViewer* folder = shown.folder();
    ASSERT_NE(folder, nullptr);
    auto* classes = dynamic_cast<CppJavaClassSetViewer*>(folder->getClassViewer());
    ASSERT_NE(classes, nullptr);

    // The window is kept busy until the worker has parsed every file; then
    // the heap is filled but for a little, which taking in the backlog uses up.
    HeapFiller filler;
    std::atomic<int> parsedSoFar{0};
    bool filled = false;
    CallListener busy([&](ActionEvent*) {
        waitUntil([&] { return parsedSoFar.load() >= kCount; });
        filler.fillAll();
        filler.giveBack(kRoomLeft);
        filled = true;
    });
    CppJavaClassSetViewer::setParsedHook([&](int parsed) {
        parsedSoFar = parsed;
        if (parsed == 1) postTo(&busy, "busy");
    });
    // "ClassView" picked as the user does, from the window's loop.
    CallListener pick([&](ActionEvent*) { folder->getTabSheet()->setSelectedIndex(1); });
    postTo(&pick, "pick");
    drainEvents();
    CppJavaClassSetViewer::setParsedHook({});
    ASSERT_TRUE(filled);
    EXPECT_EQ(parsedSoFar.load(), kCount);
    // How much of the backlog fits in the room left depends on what else
    // the heap holds: none at all shows no tree, and the line says 0.
    const int collected = std::max(filesShown(classes), 0);
    EXPECT_LT(collected, kCount) << "the backlog cannot fit";
    const std::string stopped = "Stopped parsing " + (dir / "jobs") + " after " + std::to_string(collected) + " of " +
                                std::to_string(kCount) + " files" + CppJavaClassSetViewer::kOutOfMemoryNote;
    EXPECT_EQ(countLines(log, stopped + " ("), 1) << allLines(log);
    EXPECT_EQ(countLines(log, "Parsed "), 0) << "the partial run is not reported as whole";
    EXPECT_FALSE(classes->isParsing());
    EXPECT_FALSE(BackgroundWork::isRunning());

    // Another folder clicked with the heap full to the last block.
    filler.fillAll();
    ASSERT_TRUE(shown.clickFolder("tmp"));
    drainEvents();
    filler.release();
    EXPECT_FALSE(classes->isParsing());
    EXPECT_FALSE(BackgroundWork::isRunning());

    // Storage back: the window answers, the big folder parses whole.
    ASSERT_TRUE(shown.clickFolder("jobs"));
    drainEvents();
    ASSERT_EQ(shown.folder(), folder);
    EXPECT_EQ(folder->getTabSheet()->getSelectedIndex(), 1);
    EXPECT_EQ(filesShown(classes), kCount);
    EXPECT_EQ(classesShown(classes), kCount);
    EXPECT_EQ(countLines(log, "Parsed " + (dir / "jobs") + " ("), 1);
    EXPECT_EQ(text(app->getStatusBar()->getText()).rfind("Parsing", 0), std::string::npos);

    // The workspace, changed and not saved, saves.
    content->linkFileAtTop(String((dir / "tmp/Job0.java").c_str()));
    const std::string saved = dir / "saved.src";
    app->saveWorkspace(String(saved.c_str()));
    EXPECT_GT(fs::file_size(saved), 0u);
    EXPECT_EQ(countLines(log, "Saved " + saved), 1);
    shown.close();
}

}  // namespace ClassViewParseTestLocal
