// The debugger panes of the workspace browser over the Java debugger and
// the JDK's jdb: "Go" on a Java source with a breakpoint starts jdb, the
// program stops at the line, the panes show the call stack and the locals
// of the stopped program (a picture goes to test-output), and "Stop
// Debugging" ends the session and gives the debug action back.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <filesystem>
#include <thread>

#include "AppTestSupport.h"
#include "Registration.h"
#include "RunProgram.h"
#include "JavaFooSource.h"
#include "TempDir.h"
#include "actions/IObjectAction.h"
#include "actions/ObjectActions.h"
#include "debug/DebuggerRecords.h"
#include "debug/DebuggerWindows.h"
#include "build/java/JavaSettingsActions.h"
#include "debug/jdb/JavaDebugger.h"
#include "filesets/FileSetType.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/Layouts.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "resources/CommandIds.h"
#include "util/Vector.h"
#include "viewers/DebugState.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/ObjectTableViewer.h"
#include "viewers/ObjectTreeViewer.h"

namespace DebugPanesJdbTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

SmartObject<ActionEvent> command(int id) {
    return makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String(std::to_string(id).c_str()));
}

class DebugPanesJdbTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        registerJavaDebugAction(nullptr);
        fs::create_directories(m_dir / "src");
        TempDir::write(m_dir / "src/Foo.java", kFooSource);
        ProgramResult compiled =
            runProgram({"javac", "-g", "-d", m_dir / "src", m_dir / "src/Foo.java"}, ProgramErrors::merged);
        ASSERT_TRUE(compiled.ok()) << compiled.output;
        // The browser's own dispatcher offers "debug"; the program's
        // registry stays as the other tests expect it.
        m_actions = makeObject<ObjectActions>();
        m_actions->putAction(getJavaDebugAction());
        registerDebuggerActions(m_actions.get());
        m_browser = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
        m_browser->setObjectActions(m_actions.get());
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
        m_browser->setObject(m_root.get());
        globalObjectDebugger()->clearBreakpoints();
        // jdb answers as it can on a loaded machine; the replies are judged, not their speed.
        DebuggerImpl::setReplyWaitsLimited(false);
    }
    void TearDown() override {
        if (JavaDebugger* debugger = getActiveJavaDebugger()) debugger->stop();
        pumpUntil([] { return getActiveJavaDebugger() == nullptr; });
        DebuggerImpl::setReplyWaitsLimited(true);
        globalObjectDebugger()->clearBreakpoints();
        m_browser = nullptr;
        if (m_frame) queryInterfaceOf<Frame>(m_frame.get(), IID_Frame)->close();
        drainEvents();
    }
    void showInMainWindow() {
        m_frame = globalRuntime()->createObject(String("JFrameAutoClose"));
        Frame* frame = queryInterfaceOf<Frame>(m_frame.get(), IID_Frame);
        SmartObject<JDockingLayout> docking = makeObject<JDockingLayout>();
        frame->setLayout(docking.get());
        frame->add(m_browser->getComponent(), "Center");
        frame->setBounds(0, 0, 1100, 760);
        frame->show();
        drainEvents();
    }
    ITreeControl* tree() { return m_browser->getTree()->getTreeControl(); }
    // Opens the tree down to the file in src and selects it; false when a
    // row is not there.
    bool selectSource(const std::string& name) {
        tree()->expandRow(0);
        int src = rowOf("src");
        if (src < 0) return false;
        tree()->expandRow(src);
        int file = rowOf(name);
        if (file < 0) return false;
        tree()->selectRow(file);
        return true;
    }
    int rowOf(const std::string& shown) {
        JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree()));
        for (int row = 0; row < tree()->getRowCount(); ++row) {
            int index = -1;
            Image* image = nullptr;
            if (text(control->rowText(row, &index, &image)) == shown) return row;
        }
        return -1;
    }
    std::vector<std::string> rowsOf(ObjectTreeViewer* viewer) {
        std::vector<std::string> rows;
        ITreeControl* control = viewer ? viewer->getTreeControl() : nullptr;
        JTreeControl* tree = control ? static_cast<JTreeControl*>(CodeObject::objectPtr(control)) : nullptr;
        for (int row = 0; tree && row < control->getRowCount(); ++row) {
            int index = -1;
            Image* image = nullptr;
            rows.push_back(text(tree->rowText(row, &index, &image)));
        }
        return rows;
    }

    TempDir m_dir;
    SmartObject<ObjectActions> m_actions;
    SmartObject<FileSetBrowser> m_browser;
    SmartObject<RootFileSet> m_root;
    SmartObject<Object> m_frame;
};

TEST_F(DebugPanesJdbTest, ThePanesShowTheStoppedProgramAndStopEndsIt) {
    showInMainWindow();
    std::string source = (fs::path(m_dir.path()) / "src/Foo.java").string();
    globalObjectDebugger()->toggleBreakpoint(String(source.c_str()), String("Foo"), 12);
    ASSERT_TRUE(selectSource("Foo.java"));
    EXPECT_EQ(m_browser->getState(String("1050")), STATE_ENABLED) << "Go debugs a Java source";
    m_browser->actionPerformed(command(CommandId::kGo).get());
    DebugState* panes = m_browser->getDebugState();
    ASSERT_TRUE(panes);
    ASSERT_TRUE(getActiveJavaDebugger());

    ASSERT_TRUE(pumpUntil([&] { return panes->getCallStack().size() > 0; })) << "the program stopped at line 12";
    EXPECT_EQ(rowsOf(panes->getCallStackView()), (std::vector<std::string>{"Foo.bar line 12", "Foo.main line 8"}));
    std::vector<std::string> locals = rowsOf(panes->getLocalsView());
    EXPECT_NE(std::find(locals.begin(), locals.end(), "k = 7"), locals.end());
    EXPECT_NE(std::find(locals.begin(), locals.end(), "n = 3"), locals.end());
    EXPECT_EQ(panes->getCommandState(String("1053")), STATE_ENABLED) << "Step while stopped";
    EXPECT_FALSE(grabWindowOf(m_browser->getComponent(), "debugpanes-jdb-stopped").empty());

    m_browser->actionPerformed(command(CommandId::kStopDebugging).get());
    ASSERT_TRUE(pumpUntil([] { return getActiveJavaDebugger() == nullptr; }));
    EXPECT_EQ(globalObjectDebugger()->getDebugger(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return m_browser->getDebugState() == nullptr; })) << "the panes close";
    EXPECT_EQ(m_browser->getState(String("1050")), STATE_ENABLED) << "the debug action is offered again";
}

// Every line of a log, nested lines after their parent.
void collectLines(LogItem* item, std::vector<std::string>& lines) {
    lines.push_back(text(item->toString()));
    for (int i = 0; i < item->getChildCount(); ++i) collectLines(item->getChild(i).get(), lines);
}

std::vector<std::string> logLines(ProjectLog* log) {
    std::vector<std::string> lines;
    for (int i = 0; i < log->getCount(); ++i) collectLines(log->getItem(i).get(), lines);
    return lines;
}

// A stop in the static main has no `this`: its pane stays empty and the log
// holds no error for it. The stop in the instance method bar shows `this`
// with its fields.
TEST_F(DebugPanesJdbTest, ThisShowsOnlyWhereThereIsOneAndAStaticMethodLogsNoError) {
    showInMainWindow();
    std::string source = (fs::path(m_dir.path()) / "src/Foo.java").string();
    globalObjectDebugger()->toggleBreakpoint(String(source.c_str()), String("Foo"), 5);
    globalObjectDebugger()->toggleBreakpoint(String(source.c_str()), String("Foo"), 12);
    ASSERT_TRUE(selectSource("Foo.java"));
    m_browser->actionPerformed(command(CommandId::kGo).get());
    DebugState* panes = m_browser->getDebugState();
    ASSERT_TRUE(panes);
    auto topFrame = [&] {
        std::vector<std::string> frames = rowsOf(panes->getCallStackView());
        return frames.empty() ? std::string() : frames[0];
    };
    ASSERT_TRUE(pumpUntil([&] { return topFrame() == "Foo.main line 5"; })) << topFrame();
    EXPECT_EQ(rowsOf(panes->getThisView()), std::vector<std::string>{});
    for (const std::string& line : logLines(m_actions->getProjectLog())) {
        EXPECT_EQ(line.find("No 'this'"), std::string::npos) << line;
        EXPECT_EQ(line.find("this = null"), std::string::npos) << line;
    }

    m_browser->actionPerformed(command(CommandId::kGo).get());
    ASSERT_TRUE(pumpUntil([&] { return topFrame() == "Foo.bar line 12"; })) << topFrame();
    std::vector<std::string> shown = rowsOf(panes->getThisView());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].rfind("this", 0), 0u) << shown[0];
    EXPECT_NE(std::find(shown.begin(), shown.end(), "x = 5"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), "s = \"hi there\""), shown.end());

    m_browser->actionPerformed(command(CommandId::kStopDebugging).get());
    ASSERT_TRUE(pumpUntil([] { return getActiveJavaDebugger() == nullptr; }));
}

// The "Threads" window of a program jdb stopped: every column is as wide
// as the texts jdb gives it ("system", "cond. waiting", the handler's class),
// and the window, sizing itself to the table, draws none of them cut.
TEST_F(DebugPanesJdbTest, TheThreadsWindowDrawsEveryTextWhole) {
    TempDir::write(m_dir / "src/Threads.java", kThreadsSource);
    ProgramResult compiled =
        runProgram({"javac", "-g", "-d", m_dir / "src", m_dir / "src/Threads.java"}, ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output;
    registerJavaObjectActions(m_actions.get());
    showInMainWindow();
    std::string source = (fs::path(m_dir.path()) / "src/Threads.java").string();
    globalObjectDebugger()->toggleBreakpoint(String(source.c_str()), String("Threads"), 13);
    ASSERT_TRUE(selectSource("Threads.java"));
    m_browser->actionPerformed(command(CommandId::kGo).get());
    DebugState* panes = m_browser->getDebugState();
    ASSERT_TRUE(panes);
    ASSERT_TRUE(pumpUntil([&] { return panes->getCallStack().size() > 0; })) << "the program stopped at line 13";

    SmartObject<Object> shown = panes->showThreads();
    ASSERT_TRUE(shown);
    auto* viewer = static_cast<ObjectTableViewer*>(shown.get());
    JGridControl* grid = static_cast<JGridControl*>(CodeObject::objectPtr(viewer->getGridTable()));
    ASSERT_GE(grid->getGridRowCount(), 5) << "the header and the threads";
    // Column 0 marks rows; the last column takes the rest of the width.
    std::vector<std::string> header;
    for (int c = 1; c + 1 < grid->getGridColumnCount(); ++c) header.push_back(text(grid->getCellText(c, 0)));
    EXPECT_EQ(header, (std::vector<std::string>{"Id", "Priority", "Group", "Name", "Class", "State", "Sub State"}));
    std::set<std::string> states;
    for (int r = 1; r < grid->getGridRowCount(); ++r) states.insert(text(grid->getCellText(6, r)));
    EXPECT_TRUE(states.count("cond. waiting") && states.count("waiting in a monitor")) << ::testing::PrintToString(states);

    // The test's screen is small: the window is made as wide as a user
    // would make it on a desktop, wider than the table.
    JWindow* window = viewer->getComponent()->getWindow();
    ASSERT_TRUE(window);
    Frame* frame = queryInterfaceOf<Frame>(static_cast<Component*>(window), IID_Frame);
    frame->setBounds(0, 0, 1400, 320);
    drainEvents();
    Recorder::get().cutCellTexts.clear();
    EXPECT_FALSE(grabWindowOf(viewer->getComponent(), "debugpanes-jdb-threads").empty());
    EXPECT_EQ(Recorder::get().cutCellTexts, std::vector<std::string>());
    frame->close();

    m_browser->actionPerformed(command(CommandId::kStopDebugging).get());
    ASSERT_TRUE(pumpUntil([] { return getActiveJavaDebugger() == nullptr; }));
}

}  // namespace

}  // namespace DebugPanesJdbTestLocal
