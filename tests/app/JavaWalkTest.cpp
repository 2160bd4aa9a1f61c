// The walk of a new user with a fresh start's settings: a compile error of
// javac or gcc, double-clicked (or Enter) in the log of the "Workspace" tab,
// opens its file at its line, also when the file is no node of the
// workspace; Counter.java, linked into the workspace, builds, runs with its
// output in the log, and debugs to a stop whose Threads window fills every
// column.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AppTestSupport.h"
#include "ArchiveBytes.h"
#include "CounterProgram.h"
#include "PeerCache.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Wendle.h"
#include "actions/FileSetActions.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "build/java/JavaLogItems.h"
#include "build/log/CppOutputParser.h"
#include "debug/ObjectDebugger.h"
#include "debug/jdb/DebuggerImpl.h"
#include "debug/jdb/JavaDebugger.h"
#include "filesets/NamedFileSet.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/TextViewer.h"
#include "larkwin/Tree.h"
#include "resources/CommandIds.h"
#include "revisions/workspace/Project.h"
#include "viewers/DebugState.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/ObjectTableViewer.h"
#include "viewers/TabDataFileViewer.h"

namespace JavaWalkTestLocal {

using namespace larkwin::testing;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

constexpr int kWorkspaceTab = 0;
constexpr int kFilesTab = 1;
constexpr int kEnter = 10;

JTreeControl* controlOf(ITreeControl* tree) { return static_cast<JTreeControl*>(CodeObject::objectPtr(tree)); }

// The command as the main menu or a key gives it to the main window.
void command(WendleApp* app, int id) {
    SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String::valueOf(id));
    app->actionPerformed(event.get());
    drainEvents();
}

// --- The sources and what the real tools say about them ----------------------------------------

// Counter.java with a line javac refuses, and a C++ file with a line g++
// refuses, each with what the tool printed, kept in a folder shared by the
// test processes; the tools name the files by their full paths there.
struct BrokenSources {
    std::string folder;
    std::string javaFile;
    std::string cppFile;
    std::string javacOutput;
    std::string gccOutput;
};

constexpr const char* kBrokenCpp = "int main() {\n    int counter = 0;\n    return counter + missing;\n}\n";
constexpr int kJavacErrorLine = kCounterLoopLine;
constexpr int kGccErrorLine = 3;

const BrokenSources& brokenSources() {
    static BrokenSources s_sources;
    if (s_sources.folder.empty()) {
        std::string folder = sharedPeerOutput(brokenCounterSource() + kBrokenCpp, {"javac", "g++"}, [](const std::string& dir) {
            std::filesystem::create_directories(dir + "/java");
            TempDir::write(dir + "/java/Counter.java", brokenCounterSource());
            TempDir::write(dir + "/broken.cpp", kBrokenCpp);
            ProgramResult javac =
                runProgram({"javac", "-d", dir + "/out", dir + "/java/Counter.java"}, ProgramErrors::merged);
            ProgramResult gcc = runProgram({"g++", "-c", "-o", dir + "/broken.o", dir + "/broken.cpp"}, ProgramErrors::merged);
            TempDir::write(dir + "/javac.txt", javac.output);
            TempDir::write(dir + "/gcc.txt", gcc.output);
            return javac.status != 0 && gcc.status != 0;
        });
        s_sources.folder = folder;
        s_sources.javaFile = folder + "/java/Counter.java";
        s_sources.cppFile = folder + "/broken.cpp";
        s_sources.javacOutput = TempDir::read(folder + "/javac.txt");
        s_sources.gccOutput = TempDir::read(folder + "/gcc.txt");
    }
    return s_sources;
}

// --- The workspace ---------------------------------------------------------------------------------

FileSetBrowser* workspaceOf(Wendle* content) { return dynamic_cast<FileSetBrowser*>(content->getWorkspaceBrowser()); }

// A file of the disk linked at the top of the workspace, as "Add File
// Link..." on the workspace's root does with the file chosen in its dialog.
DataFile* linkIntoWorkspace(Wendle* content, const std::string& path) {
    FileSetBrowser* workspace = workspaceOf(content);
    ITreeControl* tree = workspace->getTree()->getTreeControl();
    tree->selectRow(0);
    workspace->getTree()->getComponent()->requestFocus();
    drainEvents();
    Script::get().answerFileDialog(String(path.c_str()));
    Script::get().answerPopup(kCommandAddFileLink);
    workspace->showPopupMenu();
    drainEvents();
    RootProject* root = content->getWorkspaceRoot();
    return root ? root->findFile(String(std::filesystem::path(path).filename().c_str())) : nullptr;
}

// Chooses the link's row in the workspace tree, the tree focused, as a
// click on it does.
bool chooseInWorkspace(Wendle* content, DataFile* file) {
    FileSetBrowser* workspace = workspaceOf(content);
    ITreeControl* tree = workspace->getTree()->getTreeControl();
    if (!tree->isRowExpanded(0)) tree->expandRow(0);
    for (int row = 0; row < tree->getRowCount(); ++row) {
        if (tree->getRowObject(row) != file) continue;
        tree->selectRow(row);
        activateWindowOf(workspace->getTree()->getComponent());
        workspace->getTree()->getComponent()->requestFocus();
        drainEvents();
        return true;
    }
    return false;
}

// --- Error rows ------------------------------------------------------------------------------------

enum class Tool { kJavac, kGcc };
enum class Gesture { kDoubleClick, kEnter };

struct ErrorRowCase {
    const char* name;
    Tool tool;
    bool linked;  // the file is a link of the workspace; else only on disk
    Gesture gesture;
};

// Empties the window's log as its "Clear" does, its viewers told.
void clearLog(ObjectActions* actions) {
    ProjectLog* log = actions->getProjectLog();
    while (log->getCount() > 0) log->removeItem(log->getItem(0).get());
}

// The tool's lines read into the window's log as a build reads them.
void logToolOutput(ObjectActions* actions, Tool tool, const std::string& output) {
    SmartObject<LogItem> step = makeObject<LogItem>(String(tool == Tool::kJavac ? "build Counter.java" : "build broken"));
    LogContext context(actions->getProjectLog(), step.get());
    if (tool == Tool::kJavac) {
        parseJavacOutput(archiveInput(output).get(), context);
        return;
    }
    GnuOutputParser gnu;
    gnu.readToolOutput(archiveInput(output).get(), context, true);
}

// The log row of the first error that names the file, opened as the case's
// gesture opens it.
bool openErrorRow(FileSetBrowser* browser, const std::string& file, Gesture gesture) {
    ITreeControl* log = browser->getLogViewer()->getTreeControl();
    for (int row = 0; row < log->getRowCount(); ++row) {
        if (!log->isRowExpanded(row) && log->isRowExpandable(row)) log->expandRow(row);
        Object* line = log->getRowObject(row);
        if (!line || !FileLocationLogItem::s_class.isKindOf(line)) continue;
        if (text(static_cast<FileLocationLogItem*>(line)->getFileName()) != file) continue;
        log->selectRow(row);
        log->ensureRowVisible(row);
        drainEvents();
        JTreeControl* control = controlOf(log);
        if (gesture == Gesture::kEnter) return pressKey(control, kEnter, 0);
        int height = control->getRowHeight();
        return clickAt(control, 60, (row - log->getTopRow()) * height + height / 2, 2, false);
    }
    return false;
}

// The file a viewer shows and the line its editor's selection starts on.
struct Landing {
    std::string file;
    int line = -1;
};

Landing landingOf(Object* viewer) {
    Landing landing;
    auto* shown = dynamic_cast<TabDataFileViewer*>(viewer);
    auto* file = shown ? dynamic_cast<DataFile*>(shown->getObject()) : nullptr;
    if (!file) return landing;
    landing.file = text(file->getPath());
    int row1 = -1, col1 = -1, row2 = -1, col2 = -1;
    shown->getEditor()->getSelectionRange(&row1, &col1, &row2, &col2);
    landing.line = row1 + 1;
    return landing;
}

TEST(JavaWalkTest, ACompileErrorRowOpensItsLineFromTheWorkspaceTab) {
    const BrokenSources& sources = brokenSources();
    ASSERT_NE(sources.javacOutput.find(sources.javaFile + ":" + std::to_string(kJavacErrorLine) + ":"), std::string::npos)
        << sources.javacOutput;
    ASSERT_NE(sources.gccOutput.find(sources.cppFile + ":" + std::to_string(kGccErrorLine) + ":"), std::string::npos)
        << sources.gccOutput;
    // The files are linked by the cases that want them linked, after the
    // cases that want them outside.
    const ErrorRowCase cases[] = {
        {"javac, a file outside the workspace, double click", Tool::kJavac, false, Gesture::kDoubleClick},
        {"g++, a file outside the workspace, Enter", Tool::kGcc, false, Gesture::kEnter},
        {"javac, a link of the workspace, double click", Tool::kJavac, true, Gesture::kDoubleClick},
        {"g++, a link of the workspace, Enter", Tool::kGcc, true, Gesture::kEnter},
    };
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        ObjectActions* actions = app->getObjectActions();
        ITabSheet* tabs = content->getTabSheet();
        FileSetBrowser* workspace = workspaceOf(content);
        FileSetBrowser* files = dynamic_cast<FileSetBrowser*>(content->getFilesBrowser());
        ASSERT_TRUE(workspace && files);
        for (const ErrorRowCase& c : cases) {
            const std::string& file = c.tool == Tool::kJavac ? sources.javaFile : sources.cppFile;
            int line = c.tool == Tool::kJavac ? kJavacErrorLine : kGccErrorLine;
            tabs->setSelectedIndex(kWorkspaceTab);
            drainEvents();
            DataFile* link = nullptr;
            if (c.linked) {
                link = content->getWorkspaceRoot()->findFile(String(std::filesystem::path(file).filename().c_str()));
                if (!link) link = linkIntoWorkspace(content, file);
                ASSERT_TRUE(link) << c.name;
                // Another file is shown first, so that the jump has to change it.
                files->showSelection(nullptr);
                workspace->showSelection(nullptr);
            }
            clearLog(actions);
            logToolOutput(actions, c.tool, c.tool == Tool::kJavac ? sources.javacOutput : sources.gccOutput);
            drainEvents();
            ASSERT_TRUE(openErrorRow(workspace, file, c.gesture)) << c.name;
            drainEvents();
            if (c.linked) {
                EXPECT_EQ(tabs->getSelectedIndex(), kWorkspaceTab) << c.name << ": the workspace shows its own link";
                Landing landing = landingOf(workspace->getCurrentViewer());
                EXPECT_EQ(landing.file, file) << c.name;
                EXPECT_EQ(landing.line, line) << c.name;
            } else {
                EXPECT_EQ(tabs->getSelectedIndex(), kFilesTab) << c.name << ": a file outside opens in the Files tab";
                Landing landing = landingOf(files->getCurrentViewer());
                EXPECT_EQ(landing.file, file) << c.name;
                EXPECT_EQ(landing.line, line) << c.name;
            }
            if (c.tool == Tool::kJavac && c.linked) {
                EXPECT_FALSE(grabWindowOf(workspace->getComponent(), "javawalk-javac-error-row").empty());
            }
            if (c.tool == Tool::kGcc && !c.linked) {
                EXPECT_FALSE(grabWindowOf(files->getComponent(), "javawalk-gcc-error-row").empty());
            }
        }
    });
}

// A line that names no regular file leads nowhere, whichever tab shows it.
TEST(JavaWalkTest, AnErrorRowOfAFileThatIsNoneOpensNothing) {
    TempDir dir;
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        ITabSheet* tabs = content->getTabSheet();
        FileSetBrowser* workspace = workspaceOf(content);
        ObjectActions* actions = app->getObjectActions();
        for (const std::string& path : {dir / "missing.java", dir.path(), std::string("/dev/zero")}) {
            tabs->setSelectedIndex(kWorkspaceTab);
            drainEvents();
            clearLog(actions);
            logToolOutput(actions, Tool::kJavac, path + ":3: error: x\n");
            drainEvents();
            Object* before = workspace->getCurrentViewer();
            ASSERT_TRUE(openErrorRow(workspace, path, Gesture::kDoubleClick)) << path;
            drainEvents();
            EXPECT_EQ(tabs->getSelectedIndex(), kWorkspaceTab) << path;
            EXPECT_EQ(workspace->getCurrentViewer(), before) << path;
        }
    });
}

// --- Counter from the workspace ---------------------------------------------------------------------

// The text of every entry of the log, depth first.
void collectTexts(LogItem* item, std::vector<std::string>& texts) {
    for (int i = 0; item && i < item->getChildCount(); ++i) {
        SmartObject<LogItem> child = item->getChild(i);
        texts.push_back(text(child->toString()));
        collectTexts(child.get(), texts);
    }
}

std::string logText(ObjectActions* actions) {
    ProjectLog* log = actions->getProjectLog();
    std::vector<std::string> texts;
    for (int i = 0; i < log->getCount(); ++i) {
        SmartObject<LogItem> item = log->getItem(i);
        texts.push_back(text(item->toString()));
        collectTexts(item.get(), texts);
    }
    std::string all;
    for (const std::string& line : texts) all += line + "\n";
    return all;
}

// The entry of the log whose text starts with the prefix, or none.
SmartObject<LogItem> entryStartingWith(ObjectActions* actions, const std::string& prefix) {
    ProjectLog* log = actions->getProjectLog();
    for (int i = log->getCount() - 1; i >= 0; --i) {
        SmartObject<LogItem> item = log->getItem(i);
        if (text(item->getText()).rfind(prefix, 0) == 0) return item;
    }
    return SmartObject<LogItem>();
}

// The rows of the Threads window by the column names of its header.
std::vector<std::map<std::string, std::string>> threadRows(ObjectTableViewer* viewer) {
    std::vector<std::map<std::string, std::string>> rows;
    VectorObjectTable* table = viewer ? viewer->getTable() : nullptr;
    if (!table) return rows;
    for (int r = 0; r < table->getRowCount(); ++r) {
        IBrowseRecord* record = table->getRow(r);
        std::map<std::string, std::string> row;
        for (int c = 1; record && c <= table->getNameCount(); ++c) row[text(table->getText(c))] = text(record->getText(c));
        rows.push_back(row);
    }
    return rows;
}

TEST(JavaWalkTest, CounterRunsAndDebugsFromTheWorkspaceWithAFreshStartsSettings) {
    TempDir dir;
    TempDir::write(dir / "Counter.java", counterSource());
    std::vector<std::string> expected = counterOutputOfJava();
    ASSERT_EQ(expected.size(), 6u);
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        ObjectActions* actions = app->getObjectActions();
        FileSetBrowser* workspace = workspaceOf(content);
        DataFile* counter = linkIntoWorkspace(content, dir / "Counter.java");
        ASSERT_TRUE(counter) << "linked";

        // Build, then Run (Ctrl+F5): the program's lines in the log.
        ASSERT_TRUE(chooseInWorkspace(content, counter));
        command(app, kCommandBuild);
        ASSERT_TRUE(std::filesystem::exists(dir / "Counter.class")) << logText(actions);
        command(app, kCommandRun);
        ASSERT_TRUE(pumpUntil([&] {
            SmartObject<LogItem> run = entryStartingWith(actions, "run Counter.java");
            return run && run->getChildCount() >= static_cast<int>(expected.size());
        })) << logText(actions);
        SmartObject<LogItem> run = entryStartingWith(actions, "run Counter.java");
        std::vector<std::string> printed;
        for (int i = 0; i < run->getChildCount(); ++i) printed.push_back(text(run->getChild(i)->toString()));
        EXPECT_EQ(printed, expected) << logText(actions);

        // jdb answers as it can on a loaded machine; the replies are judged,
        // not their speed.
        struct RepliesAwaited {
            RepliesAwaited() { DebuggerImpl::setReplyWaitsLimited(false); }
            ~RepliesAwaited() { DebuggerImpl::setReplyWaitsLimited(true); }
        } repliesAwaited;

        // A breakpoint in the loop (F9 on its line in the source), then Go (F5).
        auto* source = dynamic_cast<TabDataFileViewer*>(workspace->getCurrentViewer());
        ASSERT_TRUE(source);
        source->getEditor()->setCaretPos(kCounterLoopLine - 1, 0);
        SmartObject<ActionEvent> toggle = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED,
                                                                  String::valueOf(CommandId::kToggleBreakpoint));
        source->actionPerformed(toggle.get());
        ASSERT_TRUE(globalObjectDebugger()->getFileBreakpoints(counter->getPath())) << "the breakpoint is kept";
        ASSERT_TRUE(chooseInWorkspace(content, counter));
        command(app, CommandId::kGo);
        DebugState* panes = workspace->getDebugState();
        ASSERT_TRUE(panes) << logText(actions);
        ASSERT_TRUE(pumpUntil([&] { return panes->getCallStack().size() > 0; })) << logText(actions);

        // The Threads window: every column filled, the name alone in Name.
        command(app, CommandId::kThreads);
        SmartObject<Object> shown = panes->showThreads();
        auto rows = threadRows(dynamic_cast<ObjectTableViewer*>(shown.get()));
        ASSERT_GE(rows.size(), 2u);
        bool mainSeen = false;
        for (auto& row : rows) {
            for (const char* column : {"Id", "Priority", "Group", "Name", "Class", "State"})
                EXPECT_FALSE(row[column].empty()) << column << " of " << row["Name"];
            EXPECT_NE(row["Priority"], "0") << row["Name"];
            if (row["Name"] != "main") continue;
            mainSeen = true;
            EXPECT_EQ(row["Group"], "main");
            EXPECT_EQ(row["Priority"], "5");
            EXPECT_EQ(row["Class"], "java.lang.Thread");
            EXPECT_EQ(row["State"], "running");
            EXPECT_EQ(row["Sub State"], "at breakpoint");
        }
        EXPECT_TRUE(mainSeen);
        EXPECT_FALSE(grabWindowOf(dynamic_cast<ObjectTableViewer*>(shown.get())->getComponent(), "javawalk-threads").empty());

        // Go on to the next round's stop (jdb passes the first round's line
        // on among its own messages), then stop.
        command(app, CommandId::kGo);
        ASSERT_TRUE(pumpUntil([&] {
            std::vector<std::string> locals = treeRows(panes->getLocalsView()->getTreeControl());
            return std::find(locals.begin(), locals.end(), "round = 2") != locals.end();
        })) << logText(actions);
        command(app, CommandId::kStopDebugging);
        ASSERT_TRUE(pumpUntil([] { return getActiveJavaDebugger() == nullptr; }));
        globalObjectDebugger()->clearBreakpoints();
    });
}

}  // namespace

}  // namespace JavaWalkTestLocal
