// The debugger panes of the workspace browser and their watch list, driven
// by a debugger of the tests' own: command states while the program runs,
// stops and ends; line marks in the source viewer and the call stack;
// reports from a debugger thread reaching the panes through the event
// queue; the watch grid over names kept per file. Pictures of the panes go
// to test-output.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Registration.h"
#include "TempDir.h"
#include "actions/ObjectActions.h"
#include "debug/DebuggerRecords.h"
#include "debug/ObjectDebugger.h"
#include "filesets/FileSetType.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/Splitter.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/TextViewer.h"
#include "larkwin/Tree.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"
#include "resources/CommandIds.h"
#include "viewers/DebugState.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/ObjectTableViewer.h"
#include "viewers/ObjectTreeViewer.h"
#include "viewers/TabDataFileViewer.h"

namespace DebugPanesTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// An object variable of a class, as the debugger answers.
SmartObject<Object> objectOfClass(const char* className) {
    // Only the class name is filled in, so a watch row for this object can show nothing but that
    // name; the watch test expects "java.lang.String" in the value column.
    SmartObject<VarDataObject> object = makeObject<VarDataObject>();
    object->m_strTypeClassName = className;
    return SmartObject<Object>(object.get());
}

// A String may hold a null pointer, and building a std::string from null is undefined, so null
// becomes the empty text here.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// A command travels as its id in decimal text, the same form getCommandState() and getState()
// take, e.g. "1053".
SmartObject<ActionEvent> command(int id) {
    return makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String(std::to_string(id).c_str()));
}

// A debugger that answers from fixed data and writes down what it was asked.
class FakeDebugger : public WithInterfaces<CodeObject, IDebugger> {
public:
    // Written by the worker threads of reportStop() and reportEnd() and read on the test's thread,
    // hence atomic. Tests also set it directly to change the state without any report being
    // posted.
    std::atomic<bool> suspended{false};
    // All three abilities are on at first; the command-state test takes them away to see which
    // commands depend on them.
    uint32_t flags = IDebugger::kClasses | IDebugger::kRegistersAndMemory | IDebugger::kConsole;
    // A plain pointer that keeps nothing alive. It is null before the panes register and again
    // after removeListener(), so the reporting threads must check it.
    std::atomic<IDebuggerListener*> listener{nullptr};
    SmartObject<VectorObject> frames = makeObject<VectorObject>();
    SmartObject<VectorObject> threads = makeObject<VectorObject>();
    // Answers for evaluate(), keyed by the exact expression text. A name without an entry
    // evaluates to a null object.
    std::map<std::string, SmartObject<Object>> values;
    // Calls in the order they came, with the argument after a space where one is recorded, e.g.
    // "moveStackFrame 1" or "dump this". Tests clear it so that an earlier call cannot satisfy a
    // later check.
    std::vector<std::string> calls;

    // Index and method name both use the size before the frame is added, so the first frame is
    // number 0, "method0". The line counts from 1 as in an editor; -1 goes with a frame that has
    // no source.
    void addFrame(const std::string& path, const std::string& file, int line) {
        SmartObject<CallStackItem> frame = makeObject<CallStackItem>();
        frame->m_index = frames->size();
        frame->m_strMethodName = String(("method" + std::to_string(frames->size())).c_str());
        frame->m_strPath = String(path.c_str());
        frame->m_strFileName = String(file.c_str());
        frame->m_line = line;
        frames->add(static_cast<Object*>(frame.get()));
    }
    // Compares whole entries: "dump" alone does not find "dump this".
    bool called(const std::string& call) const { return std::find(calls.begin(), calls.end(), call) != calls.end(); }

    String getName() override { return String("Fake"); }
    uint32_t getFlags() override { return flags; }
    void showConsole() override { calls.push_back("showConsole"); }
    void setListener(IDebuggerListener* l) override { listener = l; }
    // Clears the listener whichever one is passed, since the fake holds a single one. The record
    // lets a test see that the panes signed off.
    void removeListener(IDebuggerListener*) override {
        calls.push_back("removeListener");
        listener = nullptr;
    }
    bool isSuspended() override { return suspended; }
    // Stays false even after reportEnd(); the end of a run is told through runEnded() alone.
    bool isFinished() override { return false; }
    // Hands out the same vector at every stop, so repeated stops report the same frames unless a
    // test adds some.
    SmartObject<Object> getCallStack() override { return SmartObject<Object>(static_cast<Object*>(frames.get())); }
    // A plain string instead of real variables: the stop test recognises it by its text in the
    // locals view.
    SmartObject<Object> getLocals() override { return SmartObject<Object>(makeObject<ObjectString>(String("locals")).get()); }
    SmartObject<Object> getClasses() override { return SmartObject<Object>(); }
    SmartObject<Object> getRegisters() override { return SmartObject<Object>(); }
    // The request is recorded before the lookup, so names without a value count as asked too.
    SmartObject<Object> evaluate(const String& expression) override {
        calls.push_back("dump " + text(expression));
        auto found = values.find(text(expression));
        return found == values.end() ? SmartObject<Object>() : found->second;
    }
    void expandVariable(VarDataObject*) override {}
    bool readMemory(uint32_t, int, uint8_t*) override { return false; }
    void moveStackFrame(int n) override { calls.push_back("moveStackFrame " + std::to_string(n)); }
    SmartObject<Object> getThreads() override { return SmartObject<Object>(static_cast<Object*>(threads.get())); }
    ThreadData* getActiveThread() override { return nullptr; }
    void setActiveThread(ThreadData*) override {}
    void suspendThread(ThreadData*) override {}
    void resumeThread(ThreadData*) override {}
    void terminateThread(ThreadData*) override {}
    void setBreakpoint(const String&, int) override {}
    void clearBreakpoint(const String&, int) override {}
    // The stepping and resuming calls go through run(), which makes the program count as running
    // again until the next reportStop().
    void stepOver() override { run("stepOver"); }
    void stepOut() override { run("stepOut"); }
    void stepInto() override { run("stepInto"); }
    void runToLocation(const String&, int) override { run("runToLine"); }
    void resume() override { run("resume"); }
    // Only recorded: the program does not become suspended until a test calls reportStop(), just
    // as a real break takes effect later than the request.
    void breakExecution() override { calls.push_back("suspend"); }
    void stop() override { calls.push_back("stop"); }

    // The debugger's thread reports: a stop, or the end.
    void reportStop() {
        // The flag is set before the listener is called, so whoever reacts to the report already
        // finds the debugger suspended. The pointer is read once into a local, so the check and
        // the call use the same value.
        std::thread worker([this] {
            suspended = true;
            if (IDebuggerListener* l = listener) l->stopped(nullptr);
        });
        // After the join the listener's call has returned, and what it posted waits in the queue
        // until the test drains it. A listener that waited for the user-interface thread here
        // would hang, because that thread is blocked in this join.
        worker.join();
    }
    void reportEnd() {
        std::thread worker([this] {
            // Cleared first, so an ended program does not look like a stopped one while the
            // listener runs.
            suspended = false;
            if (IDebuggerListener* l = listener) l->runEnded();
        });
        worker.join();
    }

private:
    void run(const char* what) {
        // Records the call and then marks the program as running, so the commands that need a stop
        // turn disabled right after a step.
        calls.push_back(what);
        suspended = false;
    }
};

// The "Threads" table's columns, as the debugger's object actions give them.
class ThreadColumns : public ObjectActionHandler {
public:
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) override {
        // The caller's reference is pointed at a new list, so names already in it are replaced
        // rather than extended.
        names = makeObject<VectorObject>();
        for (const char* name : {"Id", "Priority", "Suspend Count", "Function", "State"})
            names->add(static_cast<Object*>(makeObject<ObjectString>(String(name)).get()));
    }
};

// Builds a watch list in the form setModule() takes, keeping the order given.
SmartObject<VectorString> names(std::initializer_list<const char*> list) {
    SmartObject<VectorString> made = makeObject<VectorString>();
    for (const char* name : list) made->add(String(name));
    return made;
}

std::vector<std::string> namesOf(Object* kept) {
    std::vector<std::string> out;
    // Nothing kept, or an object of another kind, reads as an empty list. The kind check has to
    // precede the cast below, which checks nothing itself.
    if (!kept || !VectorString::s_class.isKindOf(kept)) return out;
    VectorString* list = static_cast<VectorString*>(kept);
    for (int i = 0; i < list->size(); ++i) out.push_back(text(list->get(i)));
    return out;
}

// A project with two Java sources, a browser over it in a main window with
// a docking layout, and the fake debugger current.
//   src/Main.java (30 lines)   src/Util.java (30 lines)
class DebugPanesFixture : public testing::Test {
protected:
    // Runs once before the first test of this fixture, ahead of any creation of objects by class
    // name in SetUp().
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        fs::create_directories(m_dir / "src");
        std::string lines;
        for (int i = 1; i <= 30; ++i) lines += "    int line" + std::to_string(i) + ";\n";
        TempDir::write(m_dir / "src/Main.java", "class Main {\n" + lines + "}\n");
        TempDir::write(m_dir / "src/Util.java", "class Util {\n" + lines + "}\n");
        m_actions = makeObject<ObjectActions>();
        // Registers the column names under the class of the rows. A thread list without rows can
        // get its columns from nowhere else.
        m_actions->put(&ThreadData::s_class, &m_threadColumns);
        m_debugger = makeObject<FakeDebugger>();
        m_browser = createObjectAs<FileSetBrowser>(String("FileSetBrowser"));
        m_browser->setObjectActions(m_actions.get());
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
        m_browser->setObject(m_root.get());
    }
    void TearDown() override {
        // The debugger is dropped before the browser so that nothing global still refers to it
        // once the fixture's members go.
        globalObjectDebugger()->setDebugger(nullptr);
        m_browser = nullptr;
        // The windows close after the browser reference is released and before the queue is
        // drained, so that events posted by closing are handled here and not in the next test.
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        drainEvents();
        // The watch lists live in the global object debugger and would outlast the test. They are
        // removed last, because ending a run can still store names there.
        globalObjectDebugger()->removeModule(String(srcPath("Main.java").c_str()));
        globalObjectDebugger()->removeModule(String(srcPath("Util.java").c_str()));
        globalObjectDebugger()->removeModule(String(srcPath("").c_str()));
    }
    // The main window: a docking layout, optionally with a tool bar on top.
    Frame* showInMainWindow(bool toolBarOnTop) {
        SmartObject<Object> frame = globalRuntime()->createObject(String("JFrameAutoClose"));
        Frame* f = queryInterfaceOf<Frame>(frame.get(), IID_Frame);
        SmartObject<JDockingLayout> docking = makeObject<JDockingLayout>();
        // The layout must be in place before anything is added, since "North" and "Center" below
        // are its constraints.
        f->setLayout(docking.get());
        if (toolBarOnTop) {
            // Occupies the top edge, which is what pushes the panes' own tool bar to the
            // right-hand side.
            m_mainToolBar = makeObject<JToolBar>();
            m_mainToolBar->addItem(1050, 123, String("Go"));
            f->add(static_cast<Component*>(m_mainToolBar.get()), "North");
        }
        f->add(m_browser->getComponent(), "Center");
        f->setBounds(0, 0, 1000, 700);
        f->show();
        drainEvents();
        // This reference keeps the window alive behind the raw pointer returned, and lets
        // TearDown() close it.
        m_frames.push_back(frame);
        return f;
    }
    // The result doubles as the key of a file's watch list, so it must match, character for
    // character, the key the panes build. That is why the file name is joined with "/" while the
    // folder comes from the path's own text.
    std::string srcPath(const std::string& name) const {
        std::string folder = (fs::path(m_dir.path()) / "src").string();
        return name.empty() ? folder : folder + "/" + name;
    }
    ITreeControl* tree() { return m_browser->getTree()->getTreeControl(); }
    // Finds a row by its shown text. Rows inside collapsed folders are not counted among the
    // tree's rows, so the parent has to be expanded first; -1 means no such row.
    int rowOf(const std::string& shown) {
        JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree()));
        for (int row = 0; row < tree()->getRowCount(); ++row) {
            int index = -1;
            Image* image = nullptr;
            if (text(control->rowText(row, &index, &image)) == shown) return row;
        }
        return -1;
    }
    // Selects a node of src (or src itself) and starts debugging it.
    DebugState* debug(const std::string& name) {
        int src = rowOf("src");
        // On the first call src is hidden under the collapsed root, row 0. A second run within one
        // test finds it at once and skips this.
        if (src < 0) {
            tree()->expandRow(0);
            src = rowOf("src");
        }
        // Without this, Main.java and Util.java have no rows and rowOf(name) below would give -1.
        tree()->expandRow(src);
        tree()->selectRow(name.empty() ? src : rowOf(name));
        // Set anew on every call because the end of a run makes the global object debugger forget
        // it. It must precede the Go command, which starts the panes on the current debugger.
        globalObjectDebugger()->setDebugger(m_debugger.get());
        m_browser->actionPerformed(command(CommandId::kGo).get());
        // The browser owns the panes; this pointer is good only until the end of the run has been
        // handled, after which getDebugState() gives null.
        return m_browser->getDebugState();
    }
    // Three frames: Main.java:5, Util.java:12 (folder left to the file
    // set), Main.java:20; a fourth without a source file.
    void fillFrames() {
        m_debugger->addFrame(srcPath(""), "Main.java", 5);
        m_debugger->addFrame("", "Util.java", 12);
        m_debugger->addFrame(srcPath(""), "Main.java", 20);
        m_debugger->addFrame("", "", -1);
    }
    // Returns a reference into the live tree control, so each call sees the marks as they are now.
    MarkedRows& stackMarks(DebugState* panes) {
        return static_cast<JTreeControl*>(CodeObject::objectPtr(panes->getCallStackView()->getTreeControl()))->getMarkedRows();
    }
    // Null when no viewer is open or the current one is not a text viewer; the kind check guards
    // the cast.
    TabDataFileViewer* sourceViewer() {
        Object* viewer = m_browser->getCurrentViewer();
        return viewer && TabDataFileViewer::s_class.isKindOf(viewer) ? static_cast<TabDataFileViewer*>(viewer) : nullptr;
    }
    std::string shownFile() {
        TabDataFileViewer* viewer = sourceViewer();
        Object* file = viewer ? viewer->getObject() : nullptr;
        return file ? text(file->toString()) : "";
    }
    // Must be called only while a source viewer is current, since sourceViewer() may be null and
    // is not checked here. Marks belong to the file shown, so a test first makes sure which file
    // that is.
    MarkedRows& sourceMarks() { return sourceViewer()->getEditor()->getMarkedRows(); }
    JGridControl* watchGrid(DebugState* panes) { return static_cast<JGridControl*>(componentObject(panes->getWatchGrid())); }

    // Declared first and so destroyed last: the folder stays on disk until the browser and its
    // file set are gone.
    TempDir m_dir;
    // SetUp() passes its address to m_actions. Standing before m_actions, it is destroyed after
    // it, so the address stays good for as long as the fixture's own reference does.
    ThreadColumns m_threadColumns;
    SmartObject<ObjectActions> m_actions;
    SmartObject<FakeDebugger> m_debugger;
    SmartObject<FileSetBrowser> m_browser;
    SmartObject<RootFileSet> m_root;
    SmartObject<JToolBar> m_mainToolBar;
    // Holds the windows made by showInMainWindow(); windows the panes open by themselves are not
    // in it and must be closed by the test that opened them.
    std::vector<SmartObject<Object>> m_frames;
};

}  // namespace

// --- Command states ---------------------------------------------------------------------------

TEST_F(DebugPanesFixture, CommandStatesFollowTheDebuggerWhileItRunsStopsAndEnds) {
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    struct Case {
        // One expected state per phase of a run: the program running, stopped with all abilities,
        // stopped with none, and ended.
        int id;
        int running, suspended, suspendedWithoutFlags, ended;
    };
    // Here 1 is enabled and 3 is disabled, while the ids with 0 answer the same in every phase.
    // For example 1053, Step, goes 3, 1, 1, 3, and 1057, Break Execution, is its opposite with 1,
    // 3, 3, 3. Ids 1059, 1060 and 1062 fall from 1 to 3 once the flags are cleared, so they need
    // an ability as well as a stop.
    const Case cases[] = {
        {1050, 3, 1, 1, 3}, {1051, 1, 1, 1, 3}, {1052, 0, 0, 0, 0}, {1053, 3, 1, 1, 3}, {1054, 3, 1, 1, 3},
        {1055, 3, 1, 1, 3}, {1057, 1, 3, 3, 3}, {1058, 3, 1, 1, 3}, {1059, 3, 1, 3, 3}, {1060, 3, 1, 3, 3},
        {1061, 0, 0, 0, 0}, {1062, 3, 1, 3, 3}, {1063, 0, 0, 0, 0}, {1066, 0, 0, 0, 0}, {1067, 1, 1, 3, 3},
        {1049, 0, 0, 0, 0}, {1068, 0, 0, 0, 0},
    };
    // The member pointer picks the column, so one loop checks all the ids for whichever phase is
    // asked.
    auto states = [&](int Case::*column) {
        for (const Case& c : cases)
            EXPECT_EQ(panes->getCommandState(String(std::to_string(c.id).c_str())), c.*column) << "command " << c.id;
    };
    states(&Case::running);
    m_debugger->suspended = true;
    states(&Case::suspended);
    // No event is sent after this change, so the next round passes only if the flags are read
    // afresh at each question.
    m_debugger->flags = 0;
    states(&Case::suspendedWithoutFlags);
    // With the console as the single ability and the program running, 1067 must depend on the flag
    // alone and not on a stop.
    m_debugger->flags = IDebugger::kConsole;
    m_debugger->suspended = false;
    EXPECT_EQ(panes->getCommandState(String("1067")), 1) << "the console opens while the program runs";
    m_debugger->reportEnd();
    // The raw pointer would dangle if the browser let go of the panes; this reference keeps them
    // alive for the last round.
    SmartObject<DebugState> held(panes);  // 101 is still queued
    states(&Case::ended);
}

TEST_F(DebugPanesFixture, TheBrowserAsksThePanesFirstAndSwallowsWhatTheyDisable) {
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    // The program is running at this point, so Step is off. The browser's answer has to come from
    // the panes.
    EXPECT_EQ(m_browser->getState(String("1053")), STATE_DISABLED);
    m_browser->actionPerformed(command(CommandId::kStep).get());
    EXPECT_FALSE(m_debugger->called("stepOver")) << "a disabled command is neither run nor passed on";
    m_browser->actionPerformed(command(CommandId::kBreakExecution).get());
    EXPECT_TRUE(m_debugger->called("suspend"));
    // Changed without a report: the same Step command now goes through because the panes ask the
    // debugger at the moment of the command.
    m_debugger->suspended = true;
    m_browser->actionPerformed(command(CommandId::kStep).get());
    EXPECT_TRUE(m_debugger->called("stepOver"));
    EXPECT_EQ(m_browser->getState(String("2200")), STATE_CHECKED) << "the browser still answers its own commands";
}

// --- Stops, marks and frames ---------------------------------------------------------------------

TEST_F(DebugPanesFixture, AStopMarksTheLineAndTheTopFrameAndOlderFramesGetTheGreenMark) {
    fillFrames();
    showInMainWindow(false);
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    // The report only queues a command; the call stack, the marks and the views are filled when
    // the queue is drained.
    m_debugger->reportStop();
    drainEvents();

    ASSERT_EQ(panes->getCallStack().size(), 4);
    EXPECT_EQ(shownFile(), "Main.java");
    ASSERT_TRUE(panes->isSourceShown());
    RowMarker* yellow = DebugState::getTopFrameMarker();
    RowMarker* green = DebugState::getFrameMarker();
    EXPECT_TRUE(sourceMarks().hasMarker(4, yellow)) << "line 5 is row 4";
    EXPECT_TRUE(stackMarks(panes).hasMarker(0, yellow));
    EXPECT_TRUE(m_debugger->called("dump this"));
    // The fake's getLocals() gives this text, so finding it proves the view was filled from the
    // debugger at the stop.
    EXPECT_EQ(text(panes->getLocalsView()->getObject()->toString()), "locals");

    // Frame 1 lies in Util.java, looked up in the debugged file's set.
    m_debugger->calls.clear();
    // The selection comes first because selectFrame() takes the frame from the row selected in the
    // call stack.
    panes->getCallStackView()->getTreeControl()->selectRow(1);
    panes->selectFrame();
    EXPECT_TRUE(m_debugger->called("moveStackFrame 1"));
    EXPECT_EQ(shownFile(), "Util.java");
    EXPECT_TRUE(sourceMarks().hasMarker(11, green));
    EXPECT_TRUE(stackMarks(panes).hasMarker(1, green));

    // Frame 2: the green mark moves back into Main.java, the yellow one stays.
    panes->getCallStackView()->getTreeControl()->selectRow(2);
    panes->selectFrame();
    EXPECT_EQ(shownFile(), "Main.java");
    EXPECT_TRUE(sourceMarks().hasMarker(19, green));
    // Main.java was left for Util.java in between, so the yellow mark had to survive the change of
    // file.
    EXPECT_TRUE(sourceMarks().hasMarker(4, yellow));
    // At most one frame carries the green mark: choosing frame 2 takes it off frame 1.
    EXPECT_FALSE(stackMarks(panes).hasMarker(1, green));
    EXPECT_TRUE(stackMarks(panes).hasMarker(2, green));
    EXPECT_FALSE(grab(m_browser->getComponent(), "debugpanes-frame-2").empty());

    // The frame already shown asks the debugger nothing.
    m_debugger->calls.clear();
    // Row 2 is still selected, so nothing changes; an empty record shows that neither
    // moveStackFrame() nor any evaluation was repeated.
    panes->selectFrame();
    EXPECT_TRUE(m_debugger->calls.empty());

    // Back to the top frame: no green mark anywhere, yellow kept.
    panes->getCallStackView()->getTreeControl()->selectRow(0);
    panes->selectFrame();
    EXPECT_FALSE(sourceMarks().hasMarker(19, green));
    EXPECT_FALSE(stackMarks(panes).hasMarker(2, green));
    EXPECT_TRUE(stackMarks(panes).hasMarker(0, yellow));
    EXPECT_TRUE(sourceMarks().hasMarker(4, yellow));

    // A frame without a source file: only its call-stack row is marked.
    panes->getCallStackView()->getTreeControl()->selectRow(3);
    panes->selectFrame();
    // Frame 3 has neither a file name nor a usable line (-1), so the viewer has no line to show.
    EXPECT_FALSE(panes->isSourceShown());
    EXPECT_TRUE(stackMarks(panes).hasMarker(3, green));

    // A step clears every mark before the debugger runs.
    m_browser->actionPerformed(command(CommandId::kStep).get());
    EXPECT_TRUE(m_debugger->called("stepOver"));
    EXPECT_EQ(stackMarks(panes).getMarkedRowCount(), 0);
    EXPECT_FALSE(sourceMarks().hasMarker(4, yellow));
    // The frame was 3 before the step. It goes back to 0 at once, so the next stop starts from the
    // top frame and not from a stale choice.
    EXPECT_EQ(panes->getFrame(), 0);
    m_debugger->reportStop();
    drainEvents();
    EXPECT_EQ(panes->getFrame(), 0);
    EXPECT_TRUE(stackMarks(panes).hasMarker(0, yellow));
}

// --- The debugger's thread ------------------------------------------------------------------------

TEST_F(DebugPanesFixture, ReportsFromTheDebuggerThreadArriveAsPostedCommands) {
    fillFrames();
    Frame* window = showInMainWindow(false);
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    // Counted while the panes' tool bar is registered, so one less is expected once they are
    // closed.
    int toolBars = m_actions->getToolBarCount();
    EXPECT_EQ(m_debugger->listener.load() != nullptr, true);

    // 100: posted, not run on the debugger's thread.
    m_debugger->reportStop();
    // The reporting thread has already finished here, so an empty call stack shows that the refill
    // was postponed and not merely slow.
    EXPECT_EQ(panes->getCallStack().size(), 0) << "the panes are refilled only on the user-interface thread";
    EXPECT_GE(EventQueue::getPendingCount(), 1);
    EXPECT_TRUE(waitFor([&] { return panes->getCallStack().size() == 4; }));
    EXPECT_TRUE(stackMarks(panes).hasMarker(0, DebugState::getTopFrameMarker()));

    // Several stops from several threads arrive in order, each a refresh.
    for (int i = 0; i < 3; ++i) m_debugger->reportStop();
    drainEvents();
    // Four and not sixteen: each stop replaces the frames instead of adding to them.
    EXPECT_EQ(panes->getCallStack().size(), 4);

    // 101: the debugger is forgotten at once; the panes go on the UI thread.
    m_debugger->reportEnd();
    // Cleared straight from the debugger's thread, before any event is handled. Commands given
    // while the panes are still open then find no debugger to call.
    EXPECT_EQ(panes->getDebugger(), nullptr);
    EXPECT_EQ(m_browser->getDebugState(), panes) << "closing waits for the user-interface thread";
    // Falls between the end of the run and the closing of the panes: the panes still receive the
    // command and must not pass it on.
    m_browser->actionPerformed(command(CommandId::kGo).get());
    EXPECT_FALSE(m_debugger->called("resume")) << "an ended debugger is not called";
    EXPECT_TRUE(waitFor([&] { return m_browser->getDebugState() == nullptr; }));

    // The log is back in the bottom row with its close button, the tool bar gone.
    auto* dock = dynamic_cast<JDockContainer*>(componentObject(m_browser->getOuter()->getComponent(1, 0)));
    ASSERT_TRUE(dock);
    EXPECT_EQ(componentObject(dock->getDockedComponent()), componentObject(m_browser->getLogViewer()->getComponent()));
    EXPECT_TRUE(dock->hasCaption());
    EXPECT_EQ(m_browser->getState(String("2200")), STATE_CHECKED);
    EXPECT_EQ(m_actions->getToolBarCount(), toolBars - 1);
    // The window was made without a tool bar of its own, so one found here could only be the
    // panes'.
    JContainer* frame = static_cast<JContainer*>(componentObject(queryInterfaceOf<Component>(window, IID_Component)));
    for (int i = 0; i < frame->getComponentCount(); ++i)
        EXPECT_FALSE(dynamic_cast<JToolBar*>(componentObject(frame->getComponent(i)))) << "no tool bar stays behind";
    EXPECT_FALSE(m_debugger->called("stop")) << "an ended debugger is not stopped again";
}

TEST_F(DebugPanesFixture, ABrowserThatEndsFirstStopsTheDebuggerAndTakesItsToolBarAlong) {
    showInMainWindow(false);
    ASSERT_TRUE(debug("Main.java"));
    int toolBars = m_actions->getToolBarCount();
    m_debugger->reportStop();  // still queued when the browser goes
    // The windows go before the browser, as when a user closes the program in the middle of a run.
    for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
    m_frames.clear();
    m_browser = nullptr;
    // Signing off matters as much as stopping: a later report would otherwise reach panes that are
    // gone.
    EXPECT_TRUE(m_debugger->called("removeListener"));
    EXPECT_TRUE(m_debugger->called("stop"));
    EXPECT_EQ(m_actions->getToolBarCount(), toolBars - 1);
    drainEvents();  // the queued stop finds panes without a browser's window
    // Asks every registered tool bar for its states again, which would touch the panes' bar if it
    // were still on the list.
    m_actions->updateCommandStates();
}

// --- Layout and tool bar --------------------------------------------------------------------------

TEST_F(DebugPanesFixture, ThePanesFillTheBottomRowAndTheToolBarDocksOnTopOrAtTheRight) {
    // Switches the log pane off first, so that the check below can tell the panes turned the
    // bottom row on.
    m_browser->actionPerformed(command(CommandId::kViewLog).get());
    ASSERT_FALSE(m_browser->isLogPaneShown());
    showInMainWindow(false);
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    EXPECT_TRUE(m_browser->isLogPaneShown()) << "the panes switch the bottom row on";
    EXPECT_EQ(componentObject(m_browser->getOuter()->getComponent(1, 0)),
              componentObject(queryInterfaceOf<Component>(panes->getPanes(), IID_Component)));
    ISplitter* row = panes->getPanes();
    ASSERT_EQ(row->getRowCount(), 1);
    ASSERT_EQ(row->getColumnCount(), 3);
    // Gives null when the column does not hold a docking container, so a wrong layout fails the
    // comparison instead of crashing.
    auto docked = [&](int column) {
        auto* dock = dynamic_cast<JDockContainer*>(componentObject(row->getComponent(0, column)));
        return dock ? componentObject(dock->getDockedComponent()) : nullptr;
    };
    EXPECT_EQ(docked(1), componentObject(panes->getCallStackView()->getComponent()));
    EXPECT_EQ(docked(2), componentObject(m_browser->getLogViewer()->getComponent()));
    ITabSheet* tabs = panes->getTabs();
    ASSERT_EQ(tabs->getTabCount(), 3);
    EXPECT_EQ(text(tabs->getTitle(0)), "Locals");
    EXPECT_EQ(text(tabs->getTitle(1)), "this");
    EXPECT_EQ(text(tabs->getTitle(2)), "Watch");

    JToolBar* bar = panes->getToolBar();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isHorizontal());
    JWindow* window = m_browser->getComponent()->getWindow();
    EXPECT_EQ(text(window->getConstraint(static_cast<Component*>(bar))), "North");
    // Each item becomes "id:image:tip", so one comparison covers the order, pictures and texts of
    // the whole bar.
    std::vector<std::string> items;
    for (int i = 0; i < bar->getItemCount(); ++i)
        items.push_back(std::to_string(bar->getItemId(i)) + ":" + std::to_string(bar->getItemImage(i)) + ":" +
                        text(bar->getItemTip(i)));
    // The first image number packs two values: 39 * 65536 + 123 = 2556027, so the item reads
    // "1051:2556027:Stop Debugging".
    EXPECT_EQ(items, (std::vector<std::string>{"1051:" + std::to_string((39 << 16) | 123) + ":Stop Debugging",
                                                "1057:165:Break Execution", "-1:-2:", "1053:161:Step", "1054:160:Step In",
                                                "1055:162:Step Out", "1056:163:Run to Cursor"}));
    drainEvents();
    EXPECT_FALSE(grab(static_cast<Component*>(window), "debugpanes-toolbar").empty());
    // The tool bar reaches the panes: a click while stopped steps.
    m_debugger->suspended = true;
    // Setting the flag by hand posts nothing, so the bar has to be told to ask for its states
    // again before its buttons are checked.
    m_actions->updateCommandStates();
    EXPECT_TRUE(bar->isItemEnabled(CommandId::kStep));
    EXPECT_FALSE(bar->isItemEnabled(CommandId::kBreakExecution));
    // A disabled button would not do here: the click must travel from the bar through the command
    // to the debugger's stepOver().
    EXPECT_TRUE(clickToolButton(bar, CommandId::kStep));
    EXPECT_TRUE(m_debugger->called("stepOver"));
}

TEST_F(DebugPanesFixture, WithSomethingOnTopTheToolBarStandsAtTheRight) {
    showInMainWindow(true);
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes && panes->getToolBar());
    EXPECT_FALSE(panes->getToolBar()->isHorizontal());
    JWindow* window = m_browser->getComponent()->getWindow();
    EXPECT_EQ(text(window->getConstraint(static_cast<Component*>(panes->getToolBar()))), "East");
}

TEST_F(DebugPanesFixture, WithoutADockingLayoutThereIsNoToolBar) {
    // The browser is never put into a main window in this test, so there is no docking layout to
    // take a tool bar.
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    EXPECT_FALSE(panes->getToolBar());
    EXPECT_EQ(panes->getCommandState(String("1051")), STATE_ENABLED) << "the menus still reach the commands";
}

// --- Windows of a stopped program -------------------------------------------------------------------

TEST_F(DebugPanesFixture, AnEmptyThreadListStillHasTheThreadColumns) {
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    m_debugger->suspended = true;
    // The fake's thread list is empty, so the five columns checked below come from ThreadColumns
    // and not from a row.
    SmartObject<Object> shown = panes->showThreads();
    ASSERT_TRUE(shown);
    // One reference is the test's own; more than one means that the window holds the viewer too.
    EXPECT_GT(static_cast<ObjectTableViewer*>(shown.get())->getRefCount(), 1)
        << "the window keeps its viewer, which would empty the window when it went";
    VectorString* columns = static_cast<ObjectTableViewer*>(shown.get())->getTable()->getColumnNames();
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->size(), 5);
    EXPECT_EQ(text(columns->get(0)), "Id");
    EXPECT_FALSE(panes->showModules()) << "no modules, no window";
    // Unlike the modules, the registers get a window even though the fake answers with a null
    // object.
    SmartObject<Object> registers = panes->showRegisters();
    ASSERT_TRUE(registers);
    EXPECT_GT(static_cast<ObjectTreeViewer*>(registers.get())->getRefCount(), 1);
    Font* font = static_cast<ObjectTreeViewer*>(registers.get())->getComponent()->getFont();
    ASSERT_TRUE(font);
    EXPECT_EQ(text(font->getName()), "Courier New");
    m_browser->actionPerformed(command(CommandId::kConsole).get());
    EXPECT_TRUE(m_debugger->called("showConsole"));
    // The windows were shown on their own; they close as a user closes them.
    for (Object* viewer : {shown.get(), registers.get()}) {
        JWindow* window = static_cast<ComponentEx*>(viewer)->getComponent()->getWindow();
        ASSERT_TRUE(window);
        EXPECT_EQ(text(queryInterfaceOf<Frame>(static_cast<Component*>(window), IID_Frame)->getTitle()),
                  viewer == shown.get() ? "Threads" : "Registers");
        queryInterfaceOf<Frame>(static_cast<Component*>(window), IID_Frame)->close();
    }
}

// --- The watch list ----------------------------------------------------------------------------------

TEST_F(DebugPanesFixture, TheWatchGridLoadsTheFilesNamesAndShowsTheirValuesAtEachStop) {
    String key(srcPath("Main.java").c_str());
    // Stored before debugging starts, because the watch table loads its names when the panes are
    // set up.
    globalObjectDebugger()->setModule(key, names({"count", "name", "list"}).get());
    // Three kinds of answer: a value with its own text, an object known by its class name, and a
    // plain string that is not a variable at all.
    m_debugger->values["count"] = SmartObject<Object>(makeObject<VarDataOther>(String("3")).get());
    m_debugger->values["name"] = objectOfClass("java.lang.String");
    m_debugger->values["list"] = SmartObject<Object>(makeObject<ObjectString>(String("not a value")).get());
    fillFrames();
    showInMainWindow(false);
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    Table_Watch* table = panes->getWatchTable();
    JGridControl* grid = watchGrid(panes);
    EXPECT_EQ(text(table->getKey()), text(key));
    EXPECT_EQ(table->getRowCount(), 4) << "three names and the entry row";
    // One more than the table, for the heading. Table row r is grid row r + 1, so the entry row is
    // table row 3 and grid row 4.
    EXPECT_EQ(grid->getGridRowCount(), 5);
    EXPECT_EQ(grid->getGridColumnCount(), 3);
    // The column comes first and the row second: names are in column 1, values in column 2, and
    // row 0 is the heading.
    EXPECT_EQ(text(grid->getCellText(1, 0)), "Name");
    EXPECT_EQ(text(grid->getCellText(2, 0)), "Value");
    EXPECT_EQ(text(grid->getCellText(1, 2)), "name");
    EXPECT_FALSE(grid->isCellEditable(1, 4)) << "nothing is edited while the program runs";

    m_debugger->reportStop();
    drainEvents();
    EXPECT_EQ(text(grid->getCellText(2, 1)), "3");
    EXPECT_EQ(text(grid->getCellText(2, 2)), "java.lang.String");
    EXPECT_EQ(text(grid->getCellText(2, 3)), "") << "a value of another kind shows nothing";
    EXPECT_FALSE(grid->isCellEditable(2, 1)) << "values are not edited";

    // A name typed into the entry row shows its value and adds a new entry row.
    m_debugger->values["total"] = SmartObject<Object>(makeObject<VarDataOther>(String("42")).get());
    EXPECT_TRUE(grid->editCell(1, 4, String("total")));
    EXPECT_EQ(text(grid->getCellText(2, 4)), "42");
    EXPECT_EQ(table->getRowCount(), 5);
    EXPECT_EQ(grid->getGridRowCount(), 6);

    // Clearing a name clears its value; the row stays until removed.
    EXPECT_TRUE(grid->editCell(1, 1, String("")));
    EXPECT_EQ(text(grid->getCellText(2, 1)), "");
    EXPECT_EQ(table->getRowCount(), 5);

    // The entry row is never removed; another row is.
    EXPECT_EQ(table->removeRow(4), nullptr);
    // Grid row 3 is "list". After its removal the table holds the cleared row, "name", "total" and
    // the entry row, which makes four.
    grid->setSelectedCell(1, 3);
    EXPECT_TRUE(grid->removeSelectedRow());
    EXPECT_EQ(table->getRowCount(), 4);
    EXPECT_EQ(grid->getGridRowCount(), 5);
    EXPECT_TRUE(table->isModified());

    if (ITabSheet* tabs = panes->getTabs()) tabs->setSelectedIndex(2);
    drainEvents();
    EXPECT_FALSE(grab(m_browser->getComponent(), "debugpanes-watch").empty());

    // The run ends: the edited names are kept for the file, empty ones not.
    m_debugger->reportEnd();
    EXPECT_TRUE(waitFor([&] { return m_browser->getDebugState() == nullptr; }));
    // "count" was cleared and "list" removed, so two names remain, in their order in the grid.
    EXPECT_EQ(namesOf(globalObjectDebugger()->getModule(key)), (std::vector<std::string>{"name", "total"}));
}

TEST_F(DebugPanesFixture, TheUserTypesANameIntoTheEntryRowAndEscapeDropsAnEdit) {
    m_debugger->values["t"] = SmartObject<Object>(makeObject<VarDataOther>(String("7")).get());
    showInMainWindow(false);
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    m_debugger->reportStop();
    drainEvents();
    panes->getTabs()->setSelectedIndex(2);
    drainEvents();
    JGridControl* grid = watchGrid(panes);
    Component* component = panes->getWatchGrid();
    // No names are kept for this file, so the first row under the heading is already the entry
    // row.
    grid->setSelectedCell(1, 1);
    ASSERT_TRUE(pressKey(component, 'T', 0));
    ASSERT_TRUE(grid->isEditing()) << "typing opens the cell's editor";
    // The key that opens the editor is not lost: it becomes the first character, in lower case
    // because no modifier is held.
    EXPECT_EQ(text(grid->getEditText()), "t");
    EXPECT_FALSE(grab(component, "debugpanes-watch-editing").empty());
    ASSERT_TRUE(pressKey(component, KeyEvent::VK_ENTER, 0));
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(text(grid->getCellText(1, 1)), "t");
    EXPECT_EQ(text(grid->getCellText(2, 1)), "7");
    // The heading, the row for "t" and the fresh entry row.
    EXPECT_EQ(grid->getGridRowCount(), 3) << "a new entry row";

    grid->setSelectedCell(1, 1);
    // The key after F1, that is F2, opens the editor with the text already there, where a typed
    // letter would have started a new one.
    ASSERT_TRUE(pressKey(component, KeyEvent::VK_F1 + 1, 0));
    EXPECT_EQ(text(grid->getEditText()), "t");
    ASSERT_TRUE(pressKey(component, KeyEvent::VK_ESCAPE, 0));
    EXPECT_FALSE(grid->isEditing());
    EXPECT_EQ(text(grid->getCellText(1, 1)), "t") << "Escape keeps the old text";

    grid->setSelectedCell(2, 1);
    EXPECT_FALSE(pressKey(component, 'X', 0) && grid->isEditing()) << "values are not typed over";
    m_debugger->suspended = false;
    // Row 2 is the entry row, which accepted typing while the program was stopped; the running
    // program is the only difference now.
    grid->setSelectedCell(1, 2);
    pressKey(component, 'X', 0);
    EXPECT_FALSE(grid->isEditing()) << "nothing is edited while the program runs";
}

TEST_F(DebugPanesFixture, EachFileAndFileSetHasItsOwnListAndAnUneditedRunWritesNothing) {
    globalObjectDebugger()->setModule(String(srcPath("Util.java").c_str()), names({"u"}).get());
    globalObjectDebugger()->setModule(String(srcPath("").c_str()), names({"a", "b"}).get());
    DebugState* panes = debug("Util.java");
    ASSERT_TRUE(panes);
    // The one name kept for Util.java plus the entry row; the folder's two names do not mix in.
    EXPECT_EQ(panes->getWatchTable()->getRowCount(), 2);
    m_debugger->reportStop();
    drainEvents();
    m_debugger->reportEnd();
    drainEvents();
    EXPECT_FALSE(m_browser->getDebugState());
    // The fake has no value for "u", so it evaluates to nothing during the run, and that must not
    // cost the file its name.
    EXPECT_EQ(namesOf(globalObjectDebugger()->getModule(String(srcPath("Util.java").c_str()))),
              (std::vector<std::string>{"u"})) << "names that no longer evaluate stay kept";

    // A second run in the same browser, this time on the folder, so new panes load the list kept
    // under the folder's path.
    panes = debug("");
    ASSERT_TRUE(panes);
    EXPECT_EQ(text(panes->getWatchTable()->getKey()), srcPath("")) << "a file set is keyed by its path";
    // The names "a" and "b" plus the entry row.
    EXPECT_EQ(panes->getWatchTable()->getRowCount(), 3);
}

TEST_F(DebugPanesFixture, PanesWithoutAFileStillHaveAnEntryRowButKeepNothing) {
    globalObjectDebugger()->setDebugger(m_debugger.get());
    SmartObject<DebugState> panes = makeObject<DebugState>();
    // The panes are built by hand here, without the Go command, so the browser and the debugger
    // must be set before attach() uses them.
    panes->m_browser = m_browser.get();
    panes->m_debugger = static_cast<IDebugger*>(m_debugger.get());
    panes->attach();
    JGridControl* grid = watchGrid(panes.get());
    EXPECT_EQ(panes->getWatchTable()->getRowCount(), 1);
    EXPECT_EQ(grid->getGridRowCount(), 2);
    EXPECT_EQ(grid->getGridColumnCount(), 3);
    // Needed for the edit below, because the grid refuses edits while the program runs.
    m_debugger->suspended = true;
    EXPECT_TRUE(grid->editCell(1, 1, String("kept")));
    EXPECT_EQ(text(grid->getCellText(1, 1)), "kept");
    EXPECT_EQ(grid->getGridRowCount(), 3);
    // The test's reference goes first and the browser after it, so the browser is the last to let
    // go of the grid.
    panes = nullptr;
    m_browser = nullptr;  // the grid and its table go with the browser
    EXPECT_EQ(globalObjectDebugger()->getModule(String("")), nullptr);
}

TEST_F(DebugPanesFixture, WatchNamesReachTheDebuggerAsOneConsoleLine) {
    // The first name loses its line end and is sent as "xcont"; the second consists of control
    // characters alone, so nothing is left to send.
    globalObjectDebugger()->setModule(String(srcPath("Main.java").c_str()), names({"x\ncont", "\r\t\x7f"}).get());
    DebugState* panes = debug("Main.java");
    ASSERT_TRUE(panes);
    m_debugger->reportStop();
    drainEvents();
    EXPECT_TRUE(m_debugger->called("dump xcont"));
    EXPECT_FALSE(m_debugger->called("dump ")) << "a name of control characters alone is not sent";
    JGridControl* grid = watchGrid(panes);
    // Two names are kept, so grid row 3 is the entry row. A line end let through would make "quit"
    // a console command of its own.
    EXPECT_TRUE(grid->editCell(1, 3, String("y\r\nquit")));
    EXPECT_TRUE(m_debugger->called("dump yquit"));
    // Goes through every recorded call, so a control character in any expression sent during the
    // test is found.
    for (const std::string& call : m_debugger->calls)
        EXPECT_EQ(call.find_first_of("\r\n\t\x7f"), std::string::npos) << call;
}

TEST(DebuggerConsoleText, DropsLineEndsAndControlCharacters) {
    // Only the control characters themselves go: the tab is dropped but the space after it stays,
    // and the escape byte is dropped while the printable "[2J" remains. Bytes above 0x7f are kept,
    // so the UTF-8 letter at the end of the last case stays whole.
    const std::pair<std::string, std::string> cases[] = {
        {"count", "count"}, {"a\nquit", "aquit"}, {"a\r\nb", "ab"}, {"\t x", " x"},
        {"\x1b[2J", "[2J"}, {"del\x7f", "del"}, {"", ""}, {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(debuggerConsoleText(String(c.first.c_str()))), c.second) << c.first;
}

}  // namespace DebugPanesTestLocal
