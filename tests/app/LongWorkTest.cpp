// Long work runs on the worker thread while the window stays live: a big
// folder read, a DLL's "Code" node analysed and a 100 MB text tokenized,
// each under the wait cursor, with the status bar naming the work beside a
// running bar and a timed line in the log. The UI thread handles events
// meanwhile, and a second request made then waits its turn or is refused,
// never run twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <fstream>
#include <thread>
#include <utility>

#include "AppTestSupport.h"
#include "CallListener.h"
#include "TempDir.h"
#include "WaitUntil.h"
#include "Wendle.h"
#include "FrameCatcher.h"
#include "FrameShow.h"
#include "GeneratedUnits.h"
#include "RunProgram.h"
#include "actions/ActionRegistry.h"
#include "actions/BackgroundWork.h"
#include "actions/FileWork.h"
#include "actions/SlicedRelease.h"
#include "core/DestroyedCount.h"
#include "actions/FileSetActions.h"
#include "actions/ObjectActionContext.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "lang/OutOfMemory.h"
#include "larkwin/Bars.h"
#include "larkwin/EventQueue.h"
#include "larkwin/BinaryViewer.h"
#include "resources/CommandIds.h"
#include "text/ParseStop.h"
#include "text/TokenizerCode.h"
#include "token/Tokenizer.h"
#include "viewers/TabFileSetViewer.h"
#include "viewers/ClassSetViewers.h"
#include "viewers/ObjectDependencies.h"
#include "memory/GlobalMemory.h"
#include "resources/ProgramModule.h"
#include "HeapFiller.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/ObjectTreeViewer.h"
#include "viewers/TabDataFileViewer.h"
#include "actions/ActionMenus.h"
#include "actions/TextCatcher.h"
#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"

namespace LongWorkTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Holds the worker at the start of each piece of work until the UI thread
// has run a post (a UI thread that sat waiting for the worker would never
// run it), and lets the test act on the UI thread at that moment.
class UiProbe {
public:
    explicit UiProbe(std::function<void()> onUi)
        : m_onUi(std::move(onUi)), m_listener([this](ActionEvent*) { ran(); }) {
        BackgroundWork::setWorkerHook([this] { waitForTheUiThread(); });
    }
    ~UiProbe() {
        BackgroundWork::setWorkerHook({});
        m_active = false;
        drainEvents();  // a post still queued must not reach a gone probe
    }
    int handled() const { return m_handled; }

private:
    void ran() {
        if (!m_active) return;
        ++m_handled;  // first: what the test does may wait for this very work
        m_onUi();
    }
    void waitForTheUiThread() {
        int before = m_handled;
        postTo(&m_listener, "probe");
        waitUntil([&] { return m_handled != before; });
    }

    std::function<void()> m_onUi;
    CallListener m_listener;
    std::atomic<int> m_handled{0};
    bool m_active = true;
};

// What the window showed while the work ran.
struct Seen {
    std::string status;
    bool busy = false;
    int waitCursor = 0;
    bool running = false;
};

ITreeControl* treeOf(Component* component) {
    return component ? queryInterfaceOf<ITreeControl>(component, IID_ITreeControl) : nullptr;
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

class LongWorkTest : public testing::Test {
protected:
    void SetUp() override {
        m_content = dynamic_cast<Wendle*>(m_app->getContent());
        ASSERT_NE(m_content, nullptr);
        m_content->getTabSheet()->setSelectedIndex(1);
        m_files = dynamic_cast<FileSetBrowser*>(m_content->getFilesBrowser());
        ASSERT_NE(m_files, nullptr);
        m_disk = m_files->getTree()->getTreeControl();
    }
    // Opens the folders of an absolute path in the Files tree; the row of
    // its last part, or -1. The disk volumes are shared by the process, so
    // a folder another test read already is closed and opened once more to
    // read it again when a part made since is missing.
    int openPath(const fs::path& path) {
        int level = 1;
        int row = childRow(m_disk, level, "/");
        for (const fs::path& part : path.relative_path()) {
            if (row < 0) return -1;
            m_disk->expandRow(row);
            int child = childRow(m_disk, level + 1, part.string());
            if (child < 0) {
                m_disk->collapseRow(row);
                m_disk->expandRow(row);
                child = childRow(m_disk, level + 1, part.string());
            }
            row = child;
            ++level;
        }
        return row;
    }
    // Shows the file and its "Objects" tab; the tab's tree, or none.
    ITreeControl* showObjectsTab(const fs::path& file) {
        int row = openPath(file);
        if (row < 0) return nullptr;
        m_disk->selectRow(row);
        drainEvents();
        TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
        ITabSheet* sheet = viewer ? viewer->getTabSheet() : nullptr;
        for (int i = 0; sheet && i < sheet->getTabCount(); ++i) {
            if (text(sheet->getTitle(i)) != "Objects") continue;
            sheet->setSelectedIndex(i);
            drainEvents();
            return treeOf(sheet->getTabComponent(i));
        }
        return nullptr;
    }
    // Selects a file in the Files tree, its folder opened first, and lets
    // the work that shows it end; the status bar's text each time the
    // worker held for the UI thread.
    void selectUnderProbe(const fs::path& file, std::vector<std::string>* statuses) {
        int top = openPath(file.parent_path());
        ASSERT_GE(top, 0);
        m_disk->expandRow(top);
        int row = childRow(m_disk, m_disk->getRowLevel(top) + 1, file.filename().string());
        ASSERT_GE(row, 0);
        UiProbe probe([&] { statuses->push_back(seeNow().status); });
        m_disk->selectRow(row);
        drainEvents();
    }
    Seen seeNow() {
        Seen seen;
        seen.status = text(m_app->getStatusBar()->getText());
        seen.busy = m_app->getStatusBar()->isBusy();
        seen.waitCursor = Recorder::get().waitCursorDepth;
        seen.running = BackgroundWork::isRunning();
        return seen;
    }
    void expectDoneAndQuiet() {
        EXPECT_FALSE(BackgroundWork::isRunning());
        EXPECT_EQ(text(m_app->getStatusBar()->getText()), "Ready");
        EXPECT_FALSE(m_app->getStatusBar()->isBusy());
        EXPECT_TRUE(waitFor([] { return Recorder::get().waitCursorDepth == 0; }));
    }

    // Runs the program's loop with `start` posted to it. At a parse's
    // kExitAtPoll-th poll the worker has Exit chosen on the window's
    // thread, and then holds until the stop is due: the window, quitting,
    // runs no more events, and sets the stop between its waits. The last
    // poll of any parse, or 0.
    static constexpr int kExitAtPoll = 3;
    int runExitingWhileParsing(const std::function<void()>& start) {
        std::atomic<bool> exited{false};
        CallListener exit([&](ActionEvent*) {
            exited = true;  // first: Exit may wait for this very work
            m_app->onCommand(CommandId::kExit);
        });
        std::atomic<int> lastPoll{0};
        ParseStop::setPollHook([&](int polls) {
            lastPoll = polls;
            if (polls != kExitAtPoll) return;
            postTo(&exit, "exit");
            waitUntil([&] { return exited.load(); });
            waitUntil([] { return ParseStop::dueNow(); });
        });
        CallListener begin([&](ActionEvent*) { start(); });
        postTo(&begin, "start");
        EXPECT_EQ(m_app->run(), 0) << "the loop returned";
        ParseStop::setPollHook({});
        EXPECT_TRUE(exited.load());
        EXPECT_TRUE(m_app->isQuitting());
        return lastPoll.load();
    }
    // The row of the file or folder in the opened folder, or -1.
    int rowIn(const fs::path& folder, const std::string& name) {
        int top = openPath(folder);
        if (top < 0) return -1;
        m_disk->expandRow(top);
        return childRow(m_disk, m_disk->getRowLevel(top) + 1, name);
    }
    std::vector<std::string> tabTitles(ITabSheet* sheet) {
        std::vector<std::string> titles;
        for (int i = 0; sheet && i < sheet->getTabCount(); ++i) titles.push_back(text(sheet->getTitle(i)));
        return titles;
    }

    StartedApp m_app;
    Wendle* m_content = nullptr;
    FileSetBrowser* m_files = nullptr;
    ITreeControl* m_disk = nullptr;
};

}  // namespace

// A wait left by a throw (the window ran out of storage while it waited)
// asks the work to stop and joins the worker before the caller's locals
// go: the work, which reads them, has ended once the throw arrives.
TEST_F(LongWorkTest, AWaitLeftByAThrowStopsAndJoinsTheWorkerFirst) {
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false};
    auto work = [&] {
        started = true;
        // Until asked to stop; the wait's guard ends a worker never asked.
        waitUntil([&] { return stop.load(); });
        ended = true;
    };
    auto whileWaiting = [&] {
        if (started) throwOutOfMemory();
    };
    bool ranOut = ranOutOfMemory([&] {
        BackgroundWork::run(String("Held"), m_content->getObjectActions(), work, 0, whileWaiting, [&] { stop = true; });
    });
    EXPECT_TRUE(ranOut);
    EXPECT_TRUE(stop.load()) << "the work was asked to stop";
    EXPECT_TRUE(ended.load()) << "the worker was joined before the throw went on";
    expectDoneAndQuiet();
}

// A wait left by a throw while the work waits for the window's answer to a
// question: the window, which runs no events while it joins the worker,
// refuses the question (the answer of a box closed unanswered) instead of
// joining a worker that waits for it for ever.
TEST_F(LongWorkTest, AQuestionTheWorkAsksWhileAThrowJoinsItIsRefused) {
    // The question goes to the window, not to the test's script.
    struct RealPrompts {
        RealPrompts() { Script::get().uninstall(); }
        ~RealPrompts() { Script::get().install(); }
    } real;
    std::atomic<bool> windowWaits{false};
    std::atomic<int> answer{0};
    auto work = [&] {
        // Asked once the window waits in whileWaiting, so that the question
        // is queued and not yet shown when the wait is left.
        waitUntil([&] { return windowWaits.load(); });
        answer = globalCodeModule().messageBox(String("Replace the file?"), MB_YESNOCANCEL | MB_ICONQUESTION);
    };
    auto whileWaiting = [&] {
        windowWaits = true;
        waitUntil([] { return EventQueue::getPendingCount() > 0; });
        throw new Throwable(String("The wait was left"));
    };
    bool left = false;
    try {
        BackgroundWork::run(String("Asking"), m_content->getObjectActions(), work, 0, whileWaiting);
    } catch (Throwable* e) {
        left = true;
        Throwable::Delete(e);
    }
    drainEvents();  // the refused question, still queued, shows nothing
    EXPECT_TRUE(left);
    EXPECT_EQ(answer.load(), IDCANCEL) << "the worker was answered, and joined";
    expectDoneAndQuiet();
}

TEST_F(LongWorkTest, ABigFolderIsReadOnTheWorkerAndAFolderPickedMeanwhileIsShownAfterIt) {
    TempDir dir;
    fs::create_directories(dir / "many");
    fs::create_directories(dir / "few");
    for (int i = 0; i < 3000; ++i) TempDir::write(dir / ("many/file" + std::to_string(i) + ".txt"), "x");
    TempDir::write(dir / "few/only.txt", "y");
    int top = openPath(fs::path(dir.path()));
    ASSERT_GE(top, 0);
    m_disk->expandRow(top);
    int many = childRow(m_disk, m_disk->getRowLevel(top) + 1, "many");
    int few = childRow(m_disk, m_disk->getRowLevel(top) + 1, "few");
    ASSERT_GE(many, 0);
    ASSERT_GE(few, 0);

    Seen seen;
    UiProbe probe([&] {
        if (probe.handled() > 1) return;
        seen = seeNow();
        m_disk->selectRow(few);  // the second request, queued behind the first
    });
    m_disk->selectRow(many);
    drainEvents();
    EXPECT_GE(probe.handled(), 1) << "the UI thread handled events while the folder was read";
    EXPECT_TRUE(seen.running);
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.status, "Listed " + (dir / "many") + "...");
    EXPECT_GE(seen.waitCursor, 1);
    expectDoneAndQuiet();
    IObjectViewer* shown = queryInterfaceOf<IObjectViewer>(m_files->getCurrentViewer(), IID_IObjectViewer);
    ASSERT_NE(shown, nullptr);
    FileSet* set = dynamic_cast<FileSet*>(shown->getObject());
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(text(set->toString()), "few") << "the folder picked last is the one shown";
    FileSet* read = set->getParent()->findFileSet(String("many"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->getFileCount(), 3000) << "every file of the big folder, once";
}

// A file picked while a big folder is read is shown, not the folder: the
// folder's selection, which the window's events overtook, does not put its
// viewer back over the file's once the folder has been read.
TEST_F(LongWorkTest, AFilePickedWhileAFolderIsReadStaysShownAfterIt) {
    TempDir dir;
    fs::create_directories(dir / "many");
    for (int i = 0; i < 3000; ++i) TempDir::write(dir / ("many/file" + std::to_string(i) + ".txt"), "x");
    TempDir::write(dir / "note.txt", "y");
    int top = openPath(fs::path(dir.path()));
    ASSERT_GE(top, 0);
    m_disk->expandRow(top);
    int many = childRow(m_disk, m_disk->getRowLevel(top) + 1, "many");
    int note = childRow(m_disk, m_disk->getRowLevel(top) + 1, "note.txt");
    ASSERT_GE(many, 0);
    ASSERT_GE(note, 0);

    std::string status;
    UiProbe probe([&] {
        if (probe.handled() > 1) return;
        status = seeNow().status;
        m_disk->selectRow(note);  // picked while the folder is read
    });
    m_disk->selectRow(many);
    drainEvents();
    EXPECT_EQ(status, "Listed " + (dir / "many") + "...");
    expectDoneAndQuiet();
    TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(viewer, nullptr) << "the folder's viewer was put back over the file's";
    DataFile* shown = dynamic_cast<DataFile*>(viewer->getObject());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(text(shown->toString()), "note.txt");
}

// Exit chosen while a picked source file is parsed on the worker: the
// parse ends where it finds the stop, reading on to no other poll, and the
// program's loop returns rather than waiting out the parse with no window. The stopped parse gives the file no model, and none is kept as
// the file's.
TEST_F(LongWorkTest, ExitWhileAFileIsParsedEndsTheParseAndTheLoop) {
    TempDir dir;
    TempDir::write(dir / "Long.java", units::longClass(20000, "java"));
    int row = rowIn(fs::path(dir.path()), "Long.java");
    ASSERT_GE(row, 0);
    int lastPoll = runExitingWhileParsing([&] { m_disk->selectRow(row); });
    EXPECT_EQ(lastPoll, kExitAtPoll) << "the parse ended before another poll";
    TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(viewer, nullptr);
    DataFile* file = dynamic_cast<DataFile*>(viewer->getObject());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(text(file->toString()), "Long.java");
    std::vector<std::string> titles = tabTitles(viewer->getTabSheet());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "ClassView"), 0) << "no model of a stopped parse";
    ObjectActions* actions = m_content->getObjectActions();
    auto* registry = dynamic_cast<ActionRegistryImpl*>(actions->getActionRegistry());
    ASSERT_NE(registry, nullptr);
    ObjectActionContext ctx(file, actions);
    EXPECT_FALSE(registry->hasCachedObject(String("parse"), &ctx)) << "nothing kept as the file's model";
    ProjectLog* log = actions->getProjectLog();
    EXPECT_EQ(countLines(log, (dir / "Long.java") + " could not be parsed"), 0) << allLines(log);
}

// Exit chosen while a folder's ClassView parses a file of it: the same
// stop, the same end of the loop, and the run's line says how far it got.
TEST_F(LongWorkTest, ExitWhileAFoldersClassViewParsesEndsTheRunAndTheLoop) {
    TempDir dir;
    fs::create_directories(dir / "long");
    TempDir::write(dir / "long/Long.java", units::longClass(20000, "java"));
    int row = rowIn(fs::path(dir.path()), "long");
    ASSERT_GE(row, 0);
    m_disk->selectRow(row);
    drainEvents();
    TabFileSetViewer* folder = dynamic_cast<TabFileSetViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(folder, nullptr);
    int lastPoll = runExitingWhileParsing([&] { folder->getTabSheet()->setSelectedIndex(1); });  // "ClassView"
    EXPECT_EQ(lastPoll, kExitAtPoll) << "the parse ended before another poll";
    ProjectLog* log = m_content->getObjectActions()->getProjectLog();
    EXPECT_EQ(countLines(log, "Stopped parsing " + (dir / "long") + " after 0 of 1 files"), 1) << allLines(log);
}

// A file picked while a folder's ClassView parses stops that run first, as
// Stop Parsing does, within the file it parses: the file's own parse, which
// waits for the running one, then comes at once rather than after the
// whole folder. The run's line says it stopped, and the file is
// shown.
TEST_F(LongWorkTest, AFilePickedWhileAFoldersClassViewParsesStopsThatRunFirst) {
    constexpr int kPickAtPoll = 3;
    TempDir dir;
    fs::create_directories(dir / "long");
    TempDir::write(dir / "long/Long.java", units::longClass(20000, "java"));
    TempDir::write(dir / "Small.java", "class Small { int size; }\n");
    int folderRow = rowIn(fs::path(dir.path()), "long");
    int fileRow = rowIn(fs::path(dir.path()), "Small.java");
    ASSERT_GE(folderRow, 0);
    ASSERT_GE(fileRow, 0);
    m_disk->selectRow(folderRow);
    drainEvents();
    TabFileSetViewer* folder = dynamic_cast<TabFileSetViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(folder, nullptr);

    std::atomic<bool> picked{false};
    CallListener pick([&](ActionEvent*) {
        picked = true;  // first: the file's parse waits for the folder's
        m_disk->selectRow(fileRow);
    });
    std::atomic<int> folderPolls{0};
    ParseStop::setPollHook([&](int polls) {
        if (picked) return;  // the file's own parse
        folderPolls = polls;
        if (polls != kPickAtPoll) return;
        postTo(&pick, "pick");
        waitUntil([&] { return picked.load(); });
        // The pick stops the run before the file's viewer reads the file;
        // that viewer waits meanwhile for this parse to end.
        waitUntil([] { return ParseStop::dueNow(); });
    });
    folder->getTabSheet()->setSelectedIndex(1);  // "ClassView": returns once the run ended
    ParseStop::setPollHook({});
    drainEvents();
    ASSERT_TRUE(picked.load());
    EXPECT_EQ(folderPolls.load(), kPickAtPoll) << "the folder's parse ended before another poll";
    ProjectLog* log = m_content->getObjectActions()->getProjectLog();
    EXPECT_EQ(countLines(log, "Stopped parsing " + (dir / "long") + " after 0 of 1 files"), 1) << allLines(log);
    TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(viewer, nullptr);
    DataFile* shown = dynamic_cast<DataFile*>(viewer->getObject());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(text(shown->toString()), "Small.java");
    std::vector<std::string> titles = tabTitles(viewer->getTabSheet());
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "ClassView"), 1) << "the file parsed whole";
    expectDoneAndQuiet();
}

fs::path mingwRuntimeDll() {
    for (const char* folder : {"/usr/lib/gcc/i686-w64-mingw32/12-win32", "/usr/lib/gcc/i686-w64-mingw32/12-posix"})
        if (fs::exists(fs::path(folder) / "libstdc++-6.dll")) return fs::path(folder) / "libstdc++-6.dll";
    return fs::path();
}

TEST_F(LongWorkTest, ADllsCodeNodeIsAnalysedOnTheWorkerOnce) {
    fs::path dll = mingwRuntimeDll();
    ASSERT_FALSE(dll.empty()) << "MinGW's i686 libstdc++-6.dll (package g++-mingw-w64-i686) is missing";
    ITreeControl* tree = showObjectsTab(dll);
    ASSERT_NE(tree, nullptr);
    int code = findRow(tree, "Code");
    ASSERT_GE(code, 0);
    auto* model = dynamic_cast<ObjectFilePE*>(tree->getRowObject(code));
    ASSERT_NE(model, nullptr);
    ASSERT_FALSE(model->isAnalyzed());

    Seen seen;
    bool analysedMeanwhile = true;
    UiProbe probe([&] {
        seen = seeNow();
        analysedMeanwhile = model->isAnalyzed();
        tree->expandRow(code);  // a second request while the first runs: refused
    });
    tree->expandRow(code);
    EXPECT_EQ(probe.handled(), 1) << "the UI thread handled events while the module was analysed";
    EXPECT_FALSE(analysedMeanwhile);
    EXPECT_TRUE(seen.running);
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.status, "Analysed " + dll.string() + "...");
    EXPECT_GE(seen.waitCursor, 1);
    expectDoneAndQuiet();
    EXPECT_TRUE(model->isAnalyzed());
    EXPECT_TRUE(tree->isRowExpanded(code));
    int statistics = findRow(tree, "Function Statistics", code);
    EXPECT_GT(statistics, code);
    EXPECT_EQ(findRow(tree, "Function Statistics", statistics + 1), -1) << "the node was filled once";
    ProjectLog* log = m_content->getObjectActions()->getProjectLog();
    EXPECT_EQ(countLines(log, "Analysed " + dll.string() + " ("), 1) << allLines(log);
}

// The largest function of an analysed module.
MethodPE* largestFunction(ObjectFilePE* model) {
    MethodPE* largest = nullptr;
    for (int p = 0; model->m_vecPages && p < model->m_vecPages->size(); ++p) {
        CodePagePE* page = dynamic_cast<CodePagePE*>(static_cast<Object*>(model->m_vecPages->get(p)));
        for (int i = 0; page && i < page->size(); ++i)
            if (MethodPE* method = dynamic_cast<MethodPE*>(page->getObject(i)))
                if (method->isInCode() && (!largest || method->m_size > largest->m_size)) largest = method;
    }
    return largest;
}

// View Formatted of a function translates it on the worker: the window
// answers meanwhile, the text shows once the translation is whole.
TEST_F(LongWorkTest, AFunctionIsTranslatedOnTheWorkerAndItsTextShownAfter) {
    fs::path dll = mingwRuntimeDll();
    ASSERT_FALSE(dll.empty()) << "MinGW's i686 libstdc++-6.dll (package g++-mingw-w64-i686) is missing";
    ITreeControl* tree = showObjectsTab(dll);
    ASSERT_NE(tree, nullptr);
    int code = findRow(tree, "Code");
    ASSERT_GE(code, 0);
    auto* model = dynamic_cast<ObjectFilePE*>(tree->getRowObject(code));
    ASSERT_NE(model, nullptr);
    tree->expandRow(code);
    drainEvents();
    ASSERT_TRUE(model->isAnalyzed());
    MethodPE* method = largestFunction(model);
    ASSERT_NE(method, nullptr);
    const std::string name = text(method->getName());

    ObjectActions* actions = m_content->getObjectActions();
    SmartObject<TextCatcher> viewers = makeObject<TextCatcher>();
    actions->setDocViewerRegistry(viewers.get());
    Seen seen;
    bool translatedMeanwhile = true;
    int openedMeanwhile = -1;
    UiProbe probe([&] {
        seen = seeNow();
        translatedMeanwhile = method->m_pCBlock != nullptr;
        openedMeanwhile = viewers->m_opened;
    });
    ObjectActionContext ctx(method, actions);
    EXPECT_TRUE(actions->performCommand(&ctx, kCommandViewFormatted) & ObjectActionContext::kConsumed);
    actions->setDocViewerRegistry(nullptr);
    EXPECT_EQ(probe.handled(), 1) << "the UI thread handled events while the function was translated";
    EXPECT_FALSE(translatedMeanwhile);
    EXPECT_EQ(openedMeanwhile, 0);
    EXPECT_TRUE(seen.running);
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.status, "Translated " + name + "...");
    EXPECT_GE(seen.waitCursor, 1);
    expectDoneAndQuiet();
    EXPECT_NE(method->m_pCBlock, nullptr);
    EXPECT_EQ(viewers->m_opened, 1);
    EXPECT_NE(viewers->m_text.find(name + "("), std::string::npos) << viewers->m_text.substr(0, 400);
    ProjectLog* log = actions->getProjectLog();
    EXPECT_EQ(countLines(log, "Translated " + name + " ("), 1) << allLines(log);
}

// A module's function statistics walk all of its pages: counted on the
// worker, once.
TEST_F(LongWorkTest, AModulesFunctionStatisticsAreCountedOnTheWorker) {
    fs::path dll = mingwRuntimeDll();
    ASSERT_FALSE(dll.empty()) << "MinGW's i686 libstdc++-6.dll (package g++-mingw-w64-i686) is missing";
    ITreeControl* tree = showObjectsTab(dll);
    ASSERT_NE(tree, nullptr);
    int code = findRow(tree, "Code");
    ASSERT_GE(code, 0);
    tree->expandRow(code);
    drainEvents();
    int statistics = findRow(tree, "Function Statistics", code);
    ASSERT_GT(statistics, code);

    std::vector<std::string> statuses;
    UiProbe probe([&] {
        statuses.push_back(seeNow().status);
        tree->expandRow(statistics);  // asked again meanwhile: waits, counts nothing twice
    });
    tree->expandRow(statistics);
    drainEvents();
    EXPECT_EQ(statuses, std::vector<std::string>{"Counted Function Statistics..."})
        << "the UI thread handled events while the functions were counted, once";
    expectDoneAndQuiet();
    EXPECT_TRUE(tree->isRowExpanded(statistics));
    EXPECT_EQ(findRow(tree, "Function Count", statistics), statistics + 1);
    EXPECT_EQ(findRow(tree, "Function Count", statistics + 2), -1) << "the node was filled once";
}

// The scale: a 100 MB text, tokenized for its colours.
TEST_F(LongWorkTest, A100MegabyteTextIsTokenizedOnTheWorkerAndAFilePickedMeanwhileComesNext) {
    TempDir dir;
    {
        std::ofstream out(dir / "big.txt", std::ios::binary);
        std::string line = "for (int i = 0; i < count; ++i) { total += table[i] * factor; } // a row\n";
        for (size_t written = 0; written < (100u << 20); written += line.size()) out << line;
    }
    TempDir::write(dir / "small.txt", "small\n");
    int top = openPath(fs::path(dir.path()));
    ASSERT_GE(top, 0);
    m_disk->expandRow(top);
    int big = childRow(m_disk, m_disk->getRowLevel(top) + 1, "big.txt");
    int small = childRow(m_disk, m_disk->getRowLevel(top) + 1, "small.txt");
    ASSERT_GE(big, 0);
    ASSERT_GE(small, 0);

    Seen seen;
    std::vector<std::string> statuses;
    UiProbe probe([&] {
        statuses.push_back(seeNow().status);
        if (probe.handled() > 1) return;
        seen = seeNow();
        m_disk->selectRow(small);  // the second request waits its turn
    });
    m_disk->selectRow(big);
    drainEvents();
    EXPECT_GE(probe.handled(), 1) << "the UI thread handled events while the text was tokenized";
    // The viewer's 100 MB are read and split into rows on the worker too.
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Reading the file..."), statuses.end())
        << "the UI thread handled events while the text was read";
    EXPECT_TRUE(seen.running);
    EXPECT_TRUE(seen.busy);
    EXPECT_EQ(seen.status, "tokenize " + (dir / "big.txt") + "...");
    EXPECT_GE(seen.waitCursor, 1);
    expectDoneAndQuiet();
    ProjectLog* log = m_content->getObjectActions()->getProjectLog();
    EXPECT_EQ(countLines(log, "tokenize " + (dir / "big.txt") + " ("), 1);
    TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(viewer, nullptr);
    DataFile* shown = dynamic_cast<DataFile*>(viewer->getObject());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(text(shown->toString()), "small.txt") << "the file picked last is the one shown";
    EXPECT_EQ(viewer->getEditor()->getTextData()->getRowCount(), 2);
}

// The texts of the row's children, in row order.
std::vector<std::string> childTexts(ITreeControl* tree, int parent) {
    std::vector<std::string> texts;
    const int level = tree->getRowLevel(parent) + 1;
    for (int row = parent + 1; row < tree->getRowCount() && tree->getRowLevel(row) >= level; ++row)
        if (tree->getRowLevel(row) == level) texts.push_back(rowText(tree, row));
    return texts;
}

// A class with a member class and an anonymous one, as javac writes it.
void compileOuter(const TempDir& dir) {
    TempDir::write(dir / "Outer.java",
                   "public class Outer {\n  private int v;\n  class Inner { int get() { return v; } }\n"
                   "  Runnable r = new Runnable() { public void run() { v++; } };\n}\n");
    ProgramResult javac = runProgram({"javac", "-d", dir.path(), dir / "Outer.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
}

// A class file's parse reads the class files of the classes nested in it
// (megabytes, whatever its own size), so even a small one is parsed on the
// worker while the window handles events, and its model holds them.
TEST_F(LongWorkTest, ASmallClassFileIsParsedOnTheWorkerWithItsNestedClasses) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(compileOuter(dir));

    std::vector<std::string> statuses;
    ASSERT_NO_FATAL_FAILURE(selectUnderProbe(dir / "Outer.class", &statuses));
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "parse " + (dir / "Outer.class") + "..."), statuses.end())
        << "the UI thread handled events while the class was parsed";
    expectDoneAndQuiet();
    ITreeControl* tree = showObjectsTab(dir / "Outer.class");
    ASSERT_NE(tree, nullptr);
    for (int row = 0; row < tree->getRowCount() && row < 100; ++row) tree->expandRow(row);
    std::string rows;
    for (const std::string& row : treeRows(tree)) rows += row + "\n";
    EXPECT_NE(rows.find("Inner"), std::string::npos) << rows;
}

// Opening a class file's node in the Files tree parses it as its viewer
// does: on the worker, nested classes and all, while the window handles
// events. The node opened again meanwhile is filled once, by the first.
TEST_F(LongWorkTest, AClassFilesNodeOpenedInTheFilesTreeIsParsedOnTheWorkerAndFilledOnce) {
    TempDir dir;
    ASSERT_NO_FATAL_FAILURE(compileOuter(dir));
    int top = openPath(fs::path(dir.path()));
    ASSERT_GE(top, 0);
    m_disk->expandRow(top);
    int outer = childRow(m_disk, m_disk->getRowLevel(top) + 1, "Outer.class");
    ASSERT_GE(outer, 0);

    Seen seen;
    UiProbe probe([&] {
        seen = seeNow();
        m_disk->collapseRow(outer);
        m_disk->expandRow(outer);
    });
    m_disk->expandRow(outer);
    drainEvents();
    EXPECT_EQ(probe.handled(), 1) << "the UI thread handled events while the class was parsed, once";
    EXPECT_EQ(seen.status, "parse " + (dir / "Outer.class") + "...");
    EXPECT_TRUE(seen.busy);
    EXPECT_GE(seen.waitCursor, 1);
    expectDoneAndQuiet();
    ASSERT_TRUE(m_disk->isRowExpanded(outer));
    std::vector<std::string> children = childTexts(m_disk, outer);
    ASSERT_FALSE(children.empty());
    std::sort(children.begin(), children.end());
    EXPECT_EQ(std::adjacent_find(children.begin(), children.end()), children.end()) << "a child shown twice";
    const int level = m_disk->getRowLevel(outer) + 1;
    for (int row = outer + 1; row < m_disk->getRowCount() && m_disk->getRowLevel(row) >= level && row < outer + 60;
         ++row)
        m_disk->expandRow(row);
    std::string rows;
    for (const std::string& row : treeRows(m_disk)) rows += row + "\n";
    EXPECT_NE(rows.find("Inner"), std::string::npos) << rows;
}

// A node that goes while its file is parsed (its folder closed, which lets
// go of the folder's nodes) is given nothing once the parse ends; the file's
// node, shown anew, opens with the parse's result.
TEST_F(LongWorkTest, AFilesNodeThatGoesWhileItsFileIsParsedIsGivenNothing) {
    TempDir dir;
    std::string source = "class Big {\n";
    for (int i = 0; source.size() < (1u << 20); ++i) source += "  int m" + std::to_string(i) + "() { return 1; }\n";
    TempDir::write(dir / "Big.java", source + "}\n");
    int top = openPath(fs::path(dir.path()));
    ASSERT_GE(top, 0);
    m_disk->expandRow(top);
    int big = childRow(m_disk, m_disk->getRowLevel(top) + 1, "Big.java");
    ASSERT_GE(big, 0);

    {
        UiProbe probe([&] { m_disk->collapseRow(top); });
        m_disk->expandRow(big);
        drainEvents();
        EXPECT_EQ(probe.handled(), 1) << "the UI thread handled events while the file was parsed";
    }
    expectDoneAndQuiet();
    ITree* model = m_files->getTree()->getModel();
    int reachable = 0;
    for (TreeNode* node = model->nextNode(nullptr); node; node = model->nextNode(node)) ++reachable;
    EXPECT_EQ(model->getNodeCount(), reachable) << "a node was added under the node that went";
    EXPECT_FALSE(m_disk->isRowExpanded(top));
    m_disk->expandRow(top);
    big = childRow(m_disk, m_disk->getRowLevel(top) + 1, "Big.java");
    ASSERT_GE(big, 0);
    EXPECT_FALSE(m_disk->isRowExpanded(big));
    m_disk->expandRow(big);
    drainEvents();
    expectDoneAndQuiet();
    std::vector<std::string> children = childTexts(m_disk, big);
    EXPECT_EQ(std::count(children.begin(), children.end(), "class Big"), 1) << "the file's node shows its class once";
}

// A source of few bytes but many tokens, all on one line: its rows of
// tokens are split from its tokens on the worker, with its text read there
// too, and colour the text once it is shown.
TEST_F(LongWorkTest, ALineOfManyTokensIsSplitIntoRowsOnTheWorker) {
    TempDir dir;
    std::string source = "class Big {";
    for (int i = 0; source.size() < (300u << 10); ++i) source += " int m" + std::to_string(i) + "() { return 1; }";
    TempDir::write(dir / "Big.java", source + " }\n");
    ASSERT_LT(source.size(), kFileWorkBytes) << "a file small enough to be read on the window's thread";

    std::vector<std::string> statuses;
    ASSERT_NO_FATAL_FAILURE(selectUnderProbe(dir / "Big.java", &statuses));
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "Read " + (dir / "Big.java") + "..."), statuses.end())
        << ::testing::PrintToString(statuses);
    expectDoneAndQuiet();
    TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(viewer, nullptr);
    TextData* data = viewer->getEditor()->getTextData();
    ASSERT_EQ(data->getRowCount(), 2);
    EXPECT_EQ(data->getRowLength(0), static_cast<int>(source.size()) + 2);
    RowTokenizer* rows = viewer->getEditor()->getRowTokenizer();
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(rows->getRowTokens(0), nullptr);
    EXPECT_GE(rows->getRowTokens(0)->size(), kRowSplitTokens) << "the line's tokens, split from the file's";
}

namespace {

// The tree of the shown file's model tab, that tab selected.
ObjectTreeViewer* modelTreeOfShownFile(FileSetBrowser* browser, const std::string& title) {
    auto* shown = dynamic_cast<TabDataFileViewer*>(browser->getCurrentViewer());
    ITabSheet* sheet = shown ? shown->getTabSheet() : nullptr;
    for (int i = 0; sheet && i < sheet->getTabCount(); ++i) {
        if (text(sheet->getTitle(i)) != title) continue;
        sheet->setSelectedIndex(i);
        drainEvents();
        return dynamic_cast<ObjectTreeViewer*>(queryInterfaceOf<IObjectViewer>(sheet->getSelectedObject(), IID_IObjectViewer));
    }
    return nullptr;
}

// Runs the viewer's posted slices one event at a time until none waits;
// the most nodes one of them made.
int runChildSlices(ObjectTreeViewer* viewer) {
    int most = 0;
    for (int i = 0; i < 1000 && viewer->getWaitingChildCount() > 0; ++i) {
        int before = viewer->getModel()->getNodeCount();
        EventQueue::runPending();
        most = std::max(most, viewer->getModel()->getNodeCount() - before);
    }
    return most;
}

}  // namespace

// A source of many declarations shows its model with the first of them
// made in the event that shows it; the rest come in slices between events,
// each a bounded count, in the source's order, and a tree shown anew
// meanwhile takes none of the last show's.
TEST_F(LongWorkTest, AModelOfManyDeclarationsIsShownInSlicesBetweenEvents) {
    constexpr int kDeclarations = 3 * ObjectTreeViewer::kChildrenAtOnce + 100;
    auto declared = [](int i) {
        std::string number = std::to_string(i);
        return "value_" + std::string(5 - number.size(), '0') + number + "(int a, long b)";
    };
    TempDir dir;
    std::string source;
    for (int i = 0; i < kDeclarations; ++i) source += "int " + declared(i) + ";\n";
    TempDir::write(dir / "many.c", source);
    int row = openPath(dir / "many.c");
    ASSERT_GE(row, 0);
    m_disk->selectRow(row);
    drainEvents();
    ObjectTreeViewer* viewer = modelTreeOfShownFile(m_files, "ClassView");
    ASSERT_NE(viewer, nullptr);
    SmartObject<Object> model(viewer->getObject());
    ASSERT_TRUE(model);

    for (int show = 0; show < 2; ++show) {
        viewer->refresh();
        ASSERT_NE(viewer->getModel(), nullptr);
        // The file's node, its pool and the first declarations.
        EXPECT_LE(viewer->getModel()->getNodeCount(), 2 + ObjectTreeViewer::kChildrenAtOnce)
            << "nodes made in the event that showed the tree";
        EXPECT_GT(viewer->getWaitingChildCount(), 0u);
        if (show == 0) EventQueue::runPending();  // one slice, then the tree is shown anew
    }
    EXPECT_LE(runChildSlices(viewer), ObjectTreeViewer::kChildrenPerSlice);
    EXPECT_EQ(viewer->getWaitingChildCount(), 0u);

    ITreeControl* tree = viewer->getTreeControl();
    ASSERT_EQ(tree->getRowCount(), 2 + kDeclarations) << "each declaration once";
    EXPECT_EQ(rowText(tree, 0), "many.c");
    EXPECT_EQ(rowText(tree, 1), "ObjectPoolC");
    int wrong = 0;
    for (int i = 0; i < kDeclarations; ++i)
        if (rowText(tree, 2 + i) != declared(i) && ++wrong < 5) ADD_FAILURE() << "row " << 2 + i << ": " << rowText(tree, 2 + i);
    EXPECT_EQ(wrong, 0) << "declarations out of their order or captions";
}

// A big binary file is shown where it lies, in its mapping: nothing is read
// or copied before the viewer shows it, so there is no reading to wait for,
// and the viewer's bytes are the file's.
TEST_F(LongWorkTest, ABigBinaryFileIsShownInPlace) {
    TempDir dir;
    std::string bytes(3u << 20, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 7919) >> 5);
    TempDir::write(dir / "blob.bin", bytes);

    std::vector<std::string> statuses;
    ASSERT_NO_FATAL_FAILURE(selectUnderProbe(dir / "blob.bin", &statuses));
    EXPECT_EQ(std::find(statuses.begin(), statuses.end(), "Reading the file..."), statuses.end())
        << "nothing was read to show the file";
    expectDoneAndQuiet();
    TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(viewer, nullptr);
    ITabSheet* sheet = viewer->getTabSheet();
    ASSERT_GT(sheet->getTabCount(), 0);
    auto* shown = dynamic_cast<BinaryFileViewer*>(sheet->getTabComponent(0));
    ASSERT_NE(shown, nullptr) << text(sheet->getTitle(0));
    ASSERT_EQ(shown->getByteCount(), bytes.size());
    EXPECT_TRUE(std::string(shown->getBytes().begin(), shown->getBytes().end()) == bytes);
}

// "View Decompressed" of a 300 MB tar that tar and gzip packed: the data
// are inflated on the worker while the window stays live, the log times it
// and says that they passed memory's limit, and the decompressed tar opens
// in a frame of its own as the tree of its members.
TEST_F(LongWorkTest, AHundredsOfMegabytesTarGzViewsDecompressedAsItsTree) {
    TempDir dir;
    fs::create_directories(dir / "src/big");
    TempDir::write(dir / "src/small.txt", "hello from the tar\n");
    for (const char* name : {"src/big/one.bin", "src/big/two.bin"})
        std::ofstream(dir / name, std::ios::binary).seekp((150 << 20) - 1).put('z');
    ProgramResult packed = runProgram({"tar", "-C", dir.path(), "-czf", dir / "big.tar.gz", "src"}, ProgramErrors::merged);
    ASSERT_TRUE(packed.ok()) << packed.output;
    fs::remove_all(dir / "src");
    int top = openPath(fs::path(dir.path()));
    ASSERT_GE(top, 0);
    m_disk->expandRow(top);
    int gz = childRow(m_disk, m_disk->getRowLevel(top) + 1, "big.tar.gz");
    ASSERT_GE(gz, 0);
    m_disk->selectRow(gz);
    drainEvents();
    TabDataFileViewer* viewer = dynamic_cast<TabDataFileViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(viewer, nullptr);
    DataFile* file = dynamic_cast<DataFile*>(viewer->getObject());
    ASSERT_NE(file, nullptr);

    ObjectActions* actions = m_content->getObjectActions();
    SmartObject<FrameCatcher> catcher = makeObject<FrameCatcher>();
    catcher->copyFromGlobal();
    actions->setDocViewerRegistry(catcher.get());
    Seen seen;
    UiProbe probe([&] {
        if (probe.handled() == 1) seen = seeNow();
    });
    ObjectActionContext ctx(file, actions);
    actions->performCommand(&ctx, kCommandViewDecompressed);
    drainEvents();
    EXPECT_GE(probe.handled(), 1) << "the UI thread handled events while the data were inflated";
    EXPECT_TRUE(seen.running);
    EXPECT_EQ(seen.status, "Decompressed " + (dir / "big.tar.gz") + "...");
    EXPECT_GE(seen.waitCursor, 1);
    expectDoneAndQuiet();
    ProjectLog* log = actions->getProjectLog();
    EXPECT_EQ(countLines(log, "Decompressed " + (dir / "big.tar.gz") + " ("), 1) << allLines(log);
    EXPECT_EQ(countLines(log, (dir / "big.tar.gz") + ": "), 1) << allLines(log);
    EXPECT_NE(allLines(log).find(" bytes decompressed, more than the 64 MiB kept in memory; they are read from a temporary file"),
              std::string::npos) << allLines(log);

    ASSERT_EQ(catcher->m_frames.size(), 1u);
    Container* frame = queryInterfaceOf<Container>(catcher->m_frames[0].get(), IID_Container);
    ASSERT_TRUE(frame && frame->getComponentCount() == 1);
    ITabSheet* sheet = queryInterfaceOf<ITabSheet>(frame->getComponent(0), IID_ITabSheet);
    ASSERT_TRUE(sheet);
    ITreeControl* tree = nullptr;
    for (int i = 0; i < sheet->getTabCount(); ++i) {
        if (text(sheet->getTitle(i)) != "Objects") continue;
        sheet->setSelectedIndex(i);
        drainEvents();
        tree = treeOf(sheet->getTabComponent(i));
    }
    ASSERT_NE(tree, nullptr);
    // The tree's rows down to the small member: the tar, its folder tree,
    // "src" and the file.
    for (int row = 0; row < tree->getRowCount() && findRow(tree, "small.txt") < 0; ++row) {
        tree->expandRow(row);
        drainEvents();
    }
    EXPECT_GE(findRow(tree, "small.txt"), 0) << ::testing::PrintToString(treeRows(tree));
    EXPECT_GE(findRow(tree, "big"), 0) << ::testing::PrintToString(treeRows(tree));
    catcher->closeFrames();
    actions->setDocViewerRegistry(nullptr);
}

namespace {

// `count` C files in the folder, each with a struct and a function of its own.
void writeCSources(const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i)
        TempDir::write(folder / ("unit" + std::to_string(i) + ".c"),
                       "struct record" + std::to_string(i) + " { int key; char name[16]; };\nint count" +
                           std::to_string(i) + "(void) { return " + std::to_string(i) + "; }\n");
}

// The parsed files' models alive: each has a dictionary of its own.
int liveModels() { return TokenDictionaryCpp::s_class.getObjectCount(); }
// The nodes a class view made for files, classes and the names they use.
int liveClassViewNodes() {
    return ObjectDependencies::s_class.getObjectCount() + ObjectVectorUnknown::s_class.getObjectCount();
}

// What the window freed in each slice of what it let go of, counted.
class SliceWatch {
public:
    SliceWatch() {
        SlicedRelease::resetFigures();
        SlicedRelease::setSliceHook([this](bool after) {
            int models = liveModels(), nodes = liveClassViewNodes();
            uint64_t objects = destroyedObjectCount();
            if (!after) {
                m_models = models;
                m_nodes = nodes;
                m_objects = objects;
                m_pageReturns = globalMemory().getPageReturnCount();
                return;
            }
            mostModels = std::max(mostModels, m_models - models);
            mostNodes = std::max(mostNodes, m_nodes - nodes);
            mostObjects = std::max(mostObjects, objects - m_objects);
            modelsFreed += m_models - models;
            nodesFreed += m_nodes - nodes;
            objectsFreed += objects - m_objects;
            mostPageReturns = std::max(mostPageReturns, globalMemory().getPageReturnCount() - m_pageReturns);
        });
    }
    ~SliceWatch() { SlicedRelease::setSliceHook({}); }
    // Runs the posted slices until none is left (a bound against a hang).
    static bool finishBetweenEvents() {
        for (int i = 0; i < 1000 && SlicedRelease::getPendingCount() > 0; ++i) drainEvents();
        return SlicedRelease::getPendingCount() == 0;
    }

    int mostModels = 0;  // in one slice
    int mostNodes = 0;
    uint64_t mostObjects = 0;
    int modelsFreed = 0;  // in all slices
    int nodesFreed = 0;
    uint64_t objectsFreed = 0;
    uint64_t mostPageReturns = 0;  // ranges of free pages the heap gave back in one slice

private:
    int m_models = 0;
    int m_nodes = 0;
    uint64_t m_objects = 0;
    uint64_t m_pageReturns = 0;
};

}  // namespace

// A folder parsed for its "ClassView" and left: closing the folder above it
// in the Files tree shows that folder instead, and the class view's nodes
// for the parsed files go; opening it again reads it anew, and the parsed
// files' models go. Each goes a slice at a time from events of its own, no
// slice freeing more than SlicedRelease::kSlice, the event that drops them
// next to nothing; in the end all of it is gone and the heap has its
// storage back.
TEST_F(LongWorkTest, AParsedFolderLeftIsFreedInSlicesBetweenEvents) {
    constexpr int kFiles = 1000;
    // What a file's own number leaves among the constants every file
    // shares, at most, and the one empty block each pool keeps (as the
    // ClassView's heap test has them).
    constexpr int64_t kSharedConstant = 400;
    constexpr int64_t kKeptBlocks = 1 << 20;
    constexpr int kSlice = static_cast<int>(SlicedRelease::kSlice);
    TempDir dir;
    writeCSources(dir / "top/src", kFiles);
    ASSERT_FALSE(m_content->getObjectActions()->isRecursive()) << "the folder above shows no file of its own";
    SlicedRelease::finish();
    const int models = liveModels();
    const int nodes = liveClassViewNodes();
    GlobalMemory& heap = globalMemory();
    const int64_t heapBefore = heap.getTotalAllocSize();

    int top = openPath(dir / "top");
    ASSERT_GE(top, 0);
    m_disk->expandRow(top);
    int src = childRow(m_disk, m_disk->getRowLevel(top) + 1, "src");
    ASSERT_GE(src, 0);
    m_disk->selectRow(src);
    drainEvents();
    auto* folder = dynamic_cast<TabFileSetViewer*>(m_files->getCurrentViewer());
    ASSERT_NE(folder, nullptr);
    folder->getTabSheet()->setSelectedIndex(1);  // "ClassView", parsed to the end
    drainEvents();
    ASSERT_EQ(liveModels() - models, kFiles);
    const int made = liveClassViewNodes() - nodes;
    ASSERT_GE(made, kFiles) << "a node for each file at least";

    {
        SliceWatch watch;
        int before = liveClassViewNodes();
        m_disk->collapseRow(top);
        EXPECT_EQ(text(folder->getObject()->toString()), "top") << "the folder above is shown";
        EXPECT_LT(before - liveClassViewNodes() - watch.nodesFreed, kSlice) << "the closing event itself";
        EXPECT_GT(SlicedRelease::getPendingCount(), 0u) << "the rest waits for later events";
        ASSERT_TRUE(SliceWatch::finishBetweenEvents());
        EXPECT_EQ(liveClassViewNodes(), nodes) << "every node the class view made";
        EXPECT_LE(watch.mostNodes, kSlice);
        EXPECT_GE(watch.nodesFreed, made - kSlice);
        EXPECT_EQ(liveModels() - models, kFiles) << "the closed folder keeps its files until it opens again";
    }
    {
        SliceWatch watch;
        m_disk->expandRow(top);  // read anew: the files of the old reading go
        ASSERT_TRUE(SliceWatch::finishBetweenEvents());
        EXPECT_EQ(liveModels(), models) << "every parsed file's model";
        EXPECT_EQ(watch.modelsFreed, kFiles) << "all of them between events, none in the opening event";
        EXPECT_LE(watch.mostModels, kSlice);
        EXPECT_GE(SlicedRelease::getSliceCount(), static_cast<size_t>(kFiles / kSlice));
        EXPECT_LE(SlicedRelease::getLargestSlice(), SlicedRelease::kSlice);
    }
    EXPECT_LT(heap.getTotalAllocSize() - heapBefore, kFiles * kSharedConstant + kKeptBlocks);
}

namespace {

// A folder viewer of its own in a frame of its own, as the Files tab's.
struct FolderWindow {
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<Object> made = globalRuntime()->createObject(String("TabFileSetViewer"));
    TabFileSetViewer* folder = dynamic_cast<TabFileSetViewer*>(made.get());
    SmartObject<Object> frame;

    SmartObject<RootFileSet> root(const fs::path& path) const {
        return makeObject<RootFileSet>(String(path.c_str()), static_cast<IFileSetActions*>(driver.get()));
    }
    void show(ObjectActions* owner, RootFileSet* shown) {
        folder->setOwner(owner);
        frame = showInNewFrame(queryInterfaceOf<Component>(made.get(), IID_Component), 900, 600);
        folder->setObject(shown);
    }
    CppJavaClassSetViewer* classes() const { return dynamic_cast<CppJavaClassSetViewer*>(folder->getClassViewer()); }
    // The frame closed and the viewer let go of, as a closed window's.
    void close() {
        queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        frame = nullptr;
        folder = nullptr;
        made = nullptr;
    }
};

}  // namespace

// However a big class view is let go of (Refresh, another folder picked,
// its window closed, another folder picked with the heap nearly full), its
// nodes go a slice at a time between events, none in the event that lets go
// of them, and in the end every one is gone.
TEST_F(LongWorkTest, AClassViewLetGoOfIsFreedInSlicesHoweverItGoes) {
    constexpr int kFiles = 400;
    constexpr int kSlice = static_cast<int>(SlicedRelease::kSlice);
    struct Case {
        const char* how;
        std::function<void(FolderWindow&, RootFileSet* other)> leave;
        bool madeAnew;  // the same folder's nodes made again
        bool heapShort = false;  // within a few megabytes of the heap's end
    };
    const Case cases[] = {
        {"Refresh", [](FolderWindow& window, RootFileSet*) {
             window.classes()->handleViewerCommand(DataClassSetViewer::kRefresh);
         }, true},
        {"another folder", [](FolderWindow& window, RootFileSet* other) { window.folder->setObject(other); }, false},
        {"window closed", [](FolderWindow& window, RootFileSet*) { window.close(); }, false},
        {"another folder, the heap short of room",
         [](FolderWindow& window, RootFileSet* other) { window.folder->setObject(other); }, false, true},
    };
    TempDir dir;
    writeCSources(dir / "src", kFiles);
    writeCSources(dir / "other", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        SlicedRelease::finish();
        const int nodes = liveClassViewNodes();
        FolderWindow window;
        SmartObject<RootFileSet> src = window.root(dir / "src");
        SmartObject<RootFileSet> other = window.root(dir / "other");
        window.show(m_content->getObjectActions(), src.get());
        window.folder->getTabSheet()->setSelectedIndex(1);  // "ClassView", parsed to the end
        drainEvents();
        const int made = liveClassViewNodes() - nodes;
        ASSERT_GE(made, kFiles) << "a node for each file at least";

        HeapFiller filler;
        if (c.heapShort)
            filler.fillTo(static_cast<int64_t>(globalMemory().getSize()) - CppJavaClassSetViewer::kHeapReserve -
                              (int64_t{8} << 20),
                          4096);
        SliceWatch watch;
        int before = liveClassViewNodes();
        int madeAgain = c.madeAnew ? made : 0;
        c.leave(window, other.get());
        filler.release();
        EXPECT_LT(before + madeAgain - liveClassViewNodes() - watch.nodesFreed, kSlice) << "the event itself";
        EXPECT_GT(SlicedRelease::getPendingCount(), 0u) << "the rest waits for later events";
        ASSERT_TRUE(SliceWatch::finishBetweenEvents());
        EXPECT_LE(watch.mostNodes, kSlice);
        EXPECT_GE(SlicedRelease::getSliceCount(), static_cast<size_t>(made / kSlice));
        if (window.folder) window.close();
        ASSERT_TRUE(SliceWatch::finishBetweenEvents());
        EXPECT_EQ(liveClassViewNodes(), nodes) << "every node the class view made";
    }
}

// A run frees what the last view let go of before it parses, seconds of
// slices after a view that filled the heap: meanwhile the status bar names
// the run, busy, where it said the window was ready; once the run has
// ended it says so again.
TEST_F(LongWorkTest, ARunFreeingTheLastViewFirstSaysItIsParsing) {
    constexpr int kFiles = 400;
    TempDir dir;
    writeCSources(dir / "src", kFiles);
    writeCSources(dir / "other", 1);
    SlicedRelease::finish();
    FolderWindow window;
    SmartObject<RootFileSet> src = window.root(dir / "src");
    SmartObject<RootFileSet> other = window.root(dir / "other");
    window.show(m_content->getObjectActions(), src.get());
    window.folder->getTabSheet()->setSelectedIndex(1);  // "ClassView", parsed to the end
    drainEvents();
    CppJavaClassSetViewer* classes = window.classes();
    ASSERT_NE(classes, nullptr);
    JStatusBar* bar = JStatusBar::getMain();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(text(bar->getText()), text(String(JStatusBar::kReadyText)));

    // The bar as the first slice of the run's own begins: the run frees
    // before anything else.
    std::optional<std::pair<std::string, bool>> seen;
    int slicesInRun = 0;
    SlicedRelease::setSliceHook([&](bool after) {
        if (after || !classes->isParsing()) return;
        ++slicesInRun;
        if (!seen) seen.emplace(text(bar->getText()), bar->isBusy());
    });
    window.folder->setObject(other.get());
    drainEvents();
    SlicedRelease::setSliceHook({});
    ASSERT_TRUE(SliceWatch::finishBetweenEvents());
    ASSERT_GT(slicesInRun, 1) << "the run waited for the last view to go";
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->first, "Parsing " + (dir / "other") + "...");
    EXPECT_TRUE(seen->second) << "busy";
    EXPECT_EQ(text(bar->getText()), text(String(JStatusBar::kReadyText))) << "the run has ended";
    EXPECT_FALSE(bar->isBusy());
    window.close();
    ASSERT_TRUE(SliceWatch::finishBetweenEvents());
}

namespace {

// `count` C files in the folder, each of `declarations` structs and
// functions: a file's model is thousands of objects.
void writeBigCSources(const fs::path& folder, int count, int declarations) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        std::string source;
        for (int k = 0; k < declarations; ++k) {
            std::string name = std::to_string(i) + "_" + std::to_string(k);
            source += "struct record" + name + " { int key; char name[16]; };\nint count" + name +
                      "(int step) { return step + " + std::to_string(k) + "; }\n";
        }
        TempDir::write(folder / ("big" + std::to_string(i) + ".c"), source);
    }
}

}  // namespace

// Big parsed files let go of: however many objects one file's model holds,
// a slice frees no more than its budget and the largest piece a model is
// opened into (a declaration, a list or table of the file's pool), which
// is far below one file's model. In the end every model and node is gone.
TEST_F(LongWorkTest, ABigModelLetGoOfIsFreedInBoundedPieces) {
    constexpr int kFiles = 16;
    constexpr int kDeclarations = 1000;
    TempDir dir;
    writeBigCSources(dir / "src", kFiles, kDeclarations);
    SlicedRelease::finish();
    const int models = liveModels();
    const int nodes = liveClassViewNodes();
    FolderWindow window;
    SmartObject<RootFileSet> src = window.root(dir / "src");
    window.show(m_content->getObjectActions(), src.get());
    window.folder->getTabSheet()->setSelectedIndex(1);  // "ClassView", parsed to the end
    drainEvents();
    ASSERT_EQ(liveModels() - models, kFiles);

    std::optional<SliceWatch> watch(std::in_place);
    const uint64_t before = destroyedObjectCount();
    window.close();
    src = nullptr;
    const uint64_t inTheEvent = destroyedObjectCount() - before;
    const bool finished = SliceWatch::finishBetweenEvents();
    const uint64_t mostFreed = watch->mostObjects, freed = watch->objectsFreed;
    watch.reset();
    ASSERT_TRUE(finished);
    EXPECT_EQ(liveModels(), models) << "every parsed file's model";
    EXPECT_EQ(liveClassViewNodes(), nodes) << "every node the class view made";

    const uint64_t perFile = freed / kFiles;
    EXPECT_GT(perFile, uint64_t{10} * kDeclarations) << "a file's model is big";
    EXPECT_LT(inTheEvent, perFile) << "the closing event frees less than one file";
    EXPECT_LE(mostFreed, SlicedRelease::kSliceWork + perFile / 8) << "no piece near a whole file";
    EXPECT_LE(mostFreed, SlicedRelease::kSliceWork + SlicedRelease::getLargestReferenceWork());
    EXPECT_LE(SlicedRelease::getLargestSliceWork(),
              SlicedRelease::kSliceWork + SlicedRelease::getLargestReferenceWork());
    EXPECT_GE(SlicedRelease::getSliceCount(), static_cast<size_t>(freed / SlicedRelease::kSliceWork));
}

// Big parsed files let go of leave the heap with thousands of free
// sections whose pages are to go back: no slice that frees them gives back
// more than a slice's share of pages, and once the slices are done every
// page due has gone back.
TEST_F(LongWorkTest, ABigModelLetGoOfGivesItsPagesBackInSlicesOfTheirOwn) {
    constexpr int kFiles = 32;
    constexpr int kDeclarations = 1000;
    TempDir dir;
    writeBigCSources(dir / "src", kFiles, kDeclarations);
    SlicedRelease::finish();
    GlobalMemory& heap = globalMemory();
    FolderWindow window;
    SmartObject<RootFileSet> src = window.root(dir / "src");
    window.show(m_content->getObjectActions(), src.get());
    window.folder->getTabSheet()->setSelectedIndex(1);  // "ClassView", parsed to the end
    drainEvents();

    std::optional<SliceWatch> watch(std::in_place);
    const uint64_t returnsBefore = heap.getPageReturnCount();
    window.close();
    src = nullptr;
    const bool finished = SliceWatch::finishBetweenEvents();
    for (int i = 0; i < 1000 && heap.hasPagesToReturn(); ++i) drainEvents();
    const uint64_t mostReturns = watch->mostPageReturns;
    watch.reset();
    ASSERT_TRUE(finished);
    EXPECT_FALSE(heap.hasPagesToReturn()) << "every page due has gone back";
    EXPECT_GT(heap.getPageReturnCount() - returnsBefore, uint64_t{2} * SlicedRelease::kPageReturnsPerSlice);
    EXPECT_LE(mostReturns, static_cast<uint64_t>(SlicedRelease::kPageReturnsPerSlice));
}

namespace {

// One C file parsed to the end in a "ClassView" of its own folder, then
// its window closed: the objects the slices freed in all and in the
// largest slice. Every model goes.
void parseAndLetGoOf(Wendle* content, const std::string& source, uint64_t& freed, uint64_t& mostFreed) {
    TempDir dir;
    fs::create_directories(dir / "src");
    TempDir::write(dir / "src/long.c", source);
    SlicedRelease::finish();
    const int models = liveModels();
    FolderWindow window;
    SmartObject<RootFileSet> src = window.root(dir / "src");
    window.show(content->getObjectActions(), src.get());
    window.folder->getTabSheet()->setSelectedIndex(1);
    drainEvents();
    ASSERT_EQ(liveModels() - models, 1);

    std::optional<SliceWatch> watch(std::in_place);
    window.close();
    src = nullptr;
    const bool finished = SliceWatch::finishBetweenEvents();
    mostFreed = watch->mostObjects;
    freed = watch->objectsFreed;
    watch.reset();
    ASSERT_TRUE(finished);
    EXPECT_EQ(liveModels(), models) << "the parsed file's model";
}

}  // namespace

// A parsed function of thousands of statements let go of, the statements
// directly in its body or in the body of an "if" or a loop: the body goes
// a statement at a time, so no slice frees much more than its budget, far
// less than the function.
TEST_F(LongWorkTest, ALongFunctionLetGoOfIsFreedAStatementAtATime) {
    constexpr int kLength = 4000;
    struct Case {
        const char* name;
        const char* open;
        const char* close;
    };
    const Case cases[] = {{"body", "", ""},
                          {"if", "    if (total > 0) {\n", "    }\n"},
                          {"loop", "    while (total < 100) {\n", "    }\n"},
                          {"block", "    {\n", "    }\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = std::string("int many(int total) {\n") + c.open;
        for (int k = 0; k < kLength; ++k) source += "    total = total * 3 + " + std::to_string(k) + ";\n";
        source += std::string(c.close) + "    return total;\n}\n";
        uint64_t freed = 0, mostFreed = 0;
        ASSERT_NO_FATAL_FAILURE(parseAndLetGoOf(m_content, source, freed, mostFreed));

        EXPECT_GT(freed, uint64_t{2} * SlicedRelease::kSliceWork) << "the function is big";
        EXPECT_LE(mostFreed, SlicedRelease::kSliceWork + freed / 16) << "no slice near the whole function";
    }
}

// A statement of one chain of a hundred thousand operators let go of, as
// an assignment, a return or a local's initial value, in parentheses or
// not: the chain goes a piece at a time, so no slice frees much more than
// its budget, far less than the statement.
TEST_F(LongWorkTest, ALongExpressionLetGoOfIsFreedAPieceAtATime) {
    constexpr int kOperands = 100000;
    struct Case {
        const char* name;
        const char* open;
        const char* close;
    };
    const Case cases[] = {{"assignment", "    total = ", ";\n"},
                          {"return", "    return ", ";\n"},
                          {"initial value", "    int sum = ", ";\n    total = sum;\n"},
                          {"in parentheses", "    total = -(", ");\n"}};
    std::string chain = "total";
    for (int k = 1; k < kOperands; ++k) chain += " + total";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string source = std::string("int many(int total) {\n") + c.open + chain + c.close + "    return total;\n}\n";
        uint64_t freed = 0, mostFreed = 0;
        ASSERT_NO_FATAL_FAILURE(parseAndLetGoOf(m_content, source, freed, mostFreed));

        EXPECT_GT(freed, uint64_t{kOperands}) << "the expression is big";
        EXPECT_LE(mostFreed, SlicedRelease::kSliceWork + freed / 16) << "no slice near the whole expression";
        EXPECT_LE(SlicedRelease::getLargestReferenceWork(), 2 * SlicedRelease::kExpressionPiece)
            << "no reference freed more than a piece of it";
    }
}

// The parse cache let go of (a run that filled the heap, the loop's answer
// to a full heap) goes as a dying file's results do: none in the event
// that drops it, every model a slice at a time after.
TEST_F(LongWorkTest, DroppedCachedResultsAreFreedInSlicesBetweenEvents) {
    constexpr int kFiles = 300;
    TempDir dir;
    writeCSources(dir / "src", kFiles);
    dropCachedResults();  // what earlier tests left cached
    SlicedRelease::finish();
    const int models = liveModels();
    FolderWindow window;
    SmartObject<RootFileSet> src = window.root(dir / "src");
    window.show(m_content->getObjectActions(), src.get());
    window.folder->getTabSheet()->setSelectedIndex(1);  // "ClassView", parsed to the end
    drainEvents();
    // The window closed: its class view goes, the files (held here) keep
    // their results.
    window.close();
    ASSERT_TRUE(SliceWatch::finishBetweenEvents());
    ASSERT_EQ(liveModels() - models, kFiles);

    SliceWatch watch;
    EXPECT_EQ(dropCachedResults(), kFiles);
    EXPECT_EQ(liveModels() - models, kFiles) << "none freed in the dropping event";
    EXPECT_GT(SlicedRelease::getPendingCount(), 0u);
    ASSERT_TRUE(SliceWatch::finishBetweenEvents());
    EXPECT_EQ(liveModels(), models);
    EXPECT_EQ(watch.modelsFreed, kFiles) << "all of them in slices";
    EXPECT_LE(watch.mostModels, static_cast<int>(SlicedRelease::kSlice));
}

}  // namespace LongWorkTestLocal
