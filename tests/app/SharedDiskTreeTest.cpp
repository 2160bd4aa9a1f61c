// The "Files" tab's disk tree is shared by two threads: Find In Files walks
// it on the worker and ClassView parses its headers there, while the
// window's thread paints it, closes and opens its folders (a folder opened
// again is read anew) and refreshes it. Over the real /usr/include, with
// thousands of headers in hundreds of folders, every run made while the
// window is busy with the same folders gives what a run with an idle window
// gives, and the hits are lines `grep -rnw` finds there too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "CallListener.h"
#include "RunProgram.h"
#include "Wendle.h"
#include "actions/ActionOptions.h"
#include "actions/FindAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Prompts.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "larkwin/WinApp.h"
#include "viewers/ClassSetViewers.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"
#include "viewers/TabFileSetViewer.h"

namespace SharedDiskTreeTestLocal {

using namespace larkwin::testing;

namespace {

constexpr const char* kWord = "inflateEnd";
constexpr const char* kFolder = "/usr/include";
constexpr int kBusyRuns = 3;
// The walk waits, at every this many folders, until the window's thread
// has begun another round, so rounds run all through it on any machine.
constexpr int kFoldersPerRound = 24;
// A parse waits likewise at every this many files.
constexpr int kFilesPerRound = 8;
// The sub-folders each round closes and opens again.
constexpr size_t kReopened = 3;

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// The rounds of the window's thread, and the worker's side of the pacing:
// it lets the worker go on while a round runs, or once one has begun after
// it asked. (A round that opens a node while a parse runs waits there for
// the parse, which is then let go at once.)
class Rounds {
public:
    void begin() {
        ++m_begun;
        m_inRound.store(true);
    }
    void end() { m_inRound.store(false); }
    void setPacing(bool on) { m_pacing.store(on); }
    // On the worker. The wait is bounded: a window's thread that stopped
    // making rounds lets the worker go on after a while.
    void waitForNext() {
        int seen = m_begun.load();
        for (int i = 0; i < 4000 && m_pacing.load() && !m_inRound.load() && m_begun.load() == seen; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

private:
    std::atomic<int> m_begun{0};
    std::atomic<bool> m_inRound{false};
    std::atomic<bool> m_pacing{false};
};

Rounds& rounds() {
    static Rounds s_rounds;
    return s_rounds;
}

// The walk's folder listing with the pacing in front of it.
FolderListing& realListing() {
    static FolderListing s_listing;
    return s_listing;
}

std::atomic<int>& foldersListed() {
    static std::atomic<int> s_count{0};
    return s_count;
}

SmartObject<VectorObject> pacedFiles(Object* folder) {
    if (++foldersListed() % kFoldersPerRound == 0) rounds().waitForNext();
    return realListing().getFiles(folder);
}

// Installs the paced listing for its life; the registration hub's listing
// is put back after.
class PacedWalks {
public:
    PacedWalks() {
        realListing() = fileSetFolderListing();
        FolderListing paced = realListing();
        paced.getFiles = &pacedFiles;
        setFolderListing(paced);
    }
    ~PacedWalks() {
        rounds().setPacing(false);
        setFolderListing(realListing());
    }
};

// The "Files" tab of a started program, opened at /usr/include.
class FilesTab {
public:
    explicit FilesTab(WendleApp* app) : m_content(dynamic_cast<Wendle*>(app->getContent())) {
        ITabSheet* tabs = m_content ? m_content->getTabSheet() : nullptr;
        if (tabs) tabs->setSelectedIndex(tabOf(tabs, "Files"));
        m_browser = m_content ? dynamic_cast<FileSetBrowser*>(m_content->getFilesBrowser()) : nullptr;
        m_tree = m_browser ? m_browser->getTree()->getTreeControl() : nullptr;
    }
    bool valid() const { return m_tree != nullptr; }
    ITreeControl* tree() const { return m_tree; }
    FileSetBrowser* browser() const { return m_browser; }
    ProjectLog* log() const { return m_content->getObjectActions()->getProjectLog(); }

    // Opens "/", "usr" and "include"; the row of "include", -1 when missing.
    int openIncludeFolder() {
        int level = 1;
        int row = -1;
        for (const char* name : {"/", "usr", "include"}) {
            row = childRow(m_tree, level++, name);
            if (row < 0) return -1;
            m_tree->expandRow(row);
            drainEvents();
        }
        return row;
    }
    int includeRow() const { return childRow(m_tree, 3, "include"); }

    // One round of what the window does with the tree while a worker runs:
    // the folder (when asked) and the first of its sub-folders are closed
    // and opened again, every row is asked its text and whether it opens,
    // and the tree is redrawn and painted. A round asked for while one runs
    // (from the events an opening handles) is left out.
    void busyRound(bool reopenFolder) {
        if (m_bInRound) return;
        m_bInRound = true;
        rounds().begin();
        int include = includeRow();
        if (include >= 0 && reopenFolder) {
            m_tree->collapseRow(include);
            m_tree->expandRow(include);
        }
        // From the last chosen up, so that opening one moves none still to come.
        std::vector<int> subfolders;
        for (int row = include + 1; include >= 0 && row < m_tree->getRowCount() && m_tree->getRowLevel(row) > 3; ++row)
            if (m_tree->getRowLevel(row) == 4 && m_tree->isRowExpandable(row) && subfolders.size() < kReopened)
                subfolders.push_back(row);
        for (auto row = subfolders.rbegin(); row != subfolders.rend(); ++row) {
            m_tree->expandRow(*row);
            m_tree->collapseRow(*row);
            m_tree->expandRow(*row);
            m_tree->collapseRow(*row);
        }
        for (int row = 0; row < m_tree->getRowCount(); ++row) {
            rowText(m_tree, row);
            m_tree->isRowExpandable(row);
        }
        m_tree->updateRow(-1);
        grabComponentPixels(m_browser->getTree()->getComponent());
        drainEvents();
        rounds().end();
        m_bInRound = false;
    }

    // Starts Find In Files on the selected row through its context menu,
    // subfolders included; the search runs on the worker.
    void startFind(int row) {
        m_tree->selectRow(row);
        drainEvents();
        m_searchBefore = latestSearch();
        scriptFindInFiles(kWord);
        m_browser->showPopupMenu();
    }

    // Runs Find In Files on the row while the window does nothing but wait
    // for it; the hits.
    std::vector<std::string> findWithWindowIdle(int row) {
        startFind(row);
        JWinApp::runEventsUntil([&] { return findEnded(); });
        return lastSearch();
    }

    // The hits of the last search once its count line came, as
    // "path:line:text"; empty while it runs.
    bool findEnded() const { return !lastSearch().empty(); }
    std::vector<std::string> lastSearch() const {
        ProjectLog* log = this->log();
        // A search replaces the one before it in the log: a new one has begun
        // once the latest search line is another.
        if (latestSearch().get() == m_searchBefore.get()) return {};
        for (int i = log->getCount() - 1; i >= 0; --i) {
            SmartObject<LogItem> timing = log->getItem(i);
            if (text(timing->toString()).rfind(std::string("Searching for '") + kWord, 0) != 0) continue;
            int children = timing->getChildCount();
            if (children == 0 || text(timing->getChild(children - 1)->toString()).find(" been found") == std::string::npos)
                return {};
            std::vector<std::string> lines;
            for (int c = 0; c < children; ++c) lines.push_back(text(timing->getChild(c)->toString()));
            return lines;
        }
        return {};
    }

private:
    SmartObject<LogItem> latestSearch() const {
        ProjectLog* log = this->log();
        for (int i = log->getCount() - 1; i >= 0; --i) {
            SmartObject<LogItem> line = log->getItem(i);
            if (text(line->toString()).rfind("Searching for '", 0) == 0) return line;
        }
        return SmartObject<LogItem>();
    }

    Wendle* m_content;
    FileSetBrowser* m_browser = nullptr;
    ITreeControl* m_tree = nullptr;
    SmartObject<LogItem> m_searchBefore;  // held: a new search's line is never taken for it
    bool m_bInRound = false;
};

// A started program whose Files tab is opened at /usr/include, the walks of
// its folders paced while it lives.
struct OpenedInclude {
    StartedApp app;
    FilesTab files{app.get()};
    PacedWalks paced;
    int include = files.valid() ? files.openIncludeFolder() : -1;
};

// A hit line "path(row, column):text" as grep -n writes it: "path:row:text".
std::string asGrepLine(const std::string& hit) {
    size_t open = hit.find('('), comma = hit.find(", ", open), close = hit.find("):", comma);
    if (close == std::string::npos) return hit;
    return hit.substr(0, open) + ":" + hit.substr(open + 1, comma - open - 1) + ":" + hit.substr(close + 2);
}

std::set<std::string> grepLines() {
    ProgramResult grep = runProgram({"grep", "-rnwI", kWord, kFolder});
    std::set<std::string> lines;
    std::istringstream out(grep.output);
    for (std::string line; std::getline(out, line);) lines.insert(line);
    return lines;
}

// The "Statistics" lines of a class view ("Files 175", "Classes 12", ...).
std::vector<std::string> statistics(CppJavaClassSetViewer* viewer) {
    std::vector<std::string> lines;
    ITree* model = viewer->getModel();
    for (int i = 0; model && i < model->getRootCount(); ++i) {
        auto* shown = dynamic_cast<ObjectVector*>(model->getNodeObject(model->getRoot(i)));
        if (!shown || text(shown->m_name) != "Statistics") continue;
        for (int j = 0; j < shown->size(); ++j) lines.push_back(text(shown->getObject(j)->toString()));
    }
    return lines;
}

class SharedDiskTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        foldersListed() = 0;
        rounds().setPacing(false);
    }
    void TearDown() override {
        CppJavaClassSetViewer::setParsedHook({});
        drainEvents();
    }
};

}  // namespace

// A search over /usr/include with subfolders, first with the window idle,
// then again and again while the window closes, opens, reads anew and
// paints the same folders: every run lists the same hits.
TEST_F(SharedDiskTreeTest, FindInFilesWalksTheTreeTheWindowReopensAndPaints) {
    OpenedInclude opened;
    FilesTab& files = opened.files;
    ASSERT_TRUE(files.valid());
    int include = opened.include;
    ASSERT_GE(include, 0) << ::testing::PrintToString(treeRows(files.tree()));

    std::vector<std::string> quiet = files.findWithWindowIdle(include);
    ASSERT_GE(quiet.size(), 3u) << "zlib.h declares " << kWord;
    EXPECT_EQ(quiet.back(), std::to_string(quiet.size() - 1) + " occurrences have been found");
    std::set<std::string> grep = grepLines();
    for (size_t i = 0; i + 1 < quiet.size(); ++i)
        EXPECT_EQ(grep.count(asGrepLine(quiet[i])), 1u) << quiet[i] << " is a line grep finds";

    for (int run = 0; run < kBusyRuns; ++run) {
        SCOPED_TRACE("busy run " + std::to_string(run));
        include = files.includeRow();
        ASSERT_GE(include, 0);
        rounds().setPacing(true);
        files.startFind(include);
        int made = 0;
        while (!files.findEnded()) {
            files.busyRound(true);
            ++made;
        }
        rounds().setPacing(false);
        EXPECT_GT(made, 0);
        EXPECT_EQ(files.lastSearch(), quiet);
    }
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
}

// ClassView parses the headers of /usr/include on the worker while a
// search walks the same folders on another and the window reopens and
// paints them: each parse shows what the parse with an idle window showed,
// and the search its hits.
TEST_F(SharedDiskTreeTest, ClassViewParsesWhileFindWalksAndTheWindowReopensTheTree) {
    OpenedInclude opened;
    FilesTab& files = opened.files;
    ASSERT_TRUE(files.valid());
    int include = opened.include;
    ASSERT_GE(include, 0) << ::testing::PrintToString(treeRows(files.tree()));
    files.tree()->selectRow(include);
    drainEvents();
    auto* folder = dynamic_cast<TabFileSetViewer*>(files.browser()->getCurrentViewer());
    ASSERT_NE(folder, nullptr);
    auto* classes = dynamic_cast<CppJavaClassSetViewer*>(folder->getClassViewer());
    ASSERT_NE(classes, nullptr);
    ITabSheet* sheet = folder->getTabSheet();
    std::vector<std::string> hits = files.findWithWindowIdle(include);
    ASSERT_GE(hits.size(), 2u);

    // The reference: a parse run again with the window idle (the first
    // parse of a folder counts a few class methods fewer than every later one).
    sheet->setSelectedIndex(tabOf(sheet, "ClassView"));  // returns once the parse ended
    classes->handleViewerCommand(DataClassSetViewer::kRefresh);
    drainEvents();
    std::vector<std::string> quiet = statistics(classes);
    ASSERT_GE(quiet.size(), 2u);
    EXPECT_EQ(quiet[1].rfind("Files = ", 0), 0u) << ::testing::PrintToString(quiet);
    EXPECT_NE(quiet[1], "Files = 0");

    // The window's rounds come from the worker's parse: every few files it
    // posts one and goes on once it has begun. The shown folder stays open,
    // so that the parse is not started again.
    CallListener round([&](ActionEvent*) { files.busyRound(false); });
    CppJavaClassSetViewer::setParsedHook([&](int parsed) {
        if (parsed % kFilesPerRound != 0) return;
        postTo(&round, "round");
        rounds().waitForNext();
    });
    for (int run = 0; run < kBusyRuns; ++run) {
        SCOPED_TRACE("busy run " + std::to_string(run));
        rounds().setPacing(true);
        files.startFind(files.includeRow());
        classes->handleViewerCommand(DataClassSetViewer::kRefresh);  // returns once the parse ended
        while (!files.findEnded()) files.busyRound(false);
        rounds().setPacing(false);
        drainEvents();
        EXPECT_EQ(statistics(classes), quiet);
        EXPECT_EQ(files.lastSearch(), hits);
    }
    EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
}

}  // namespace SharedDiskTreeTestLocal
