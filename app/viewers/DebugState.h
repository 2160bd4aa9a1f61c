// The panes of one debugging run inside a file-set browser: a tab sheet
// with "Locals", "this" and "Watch", the call stack, and the project log in
// the browser's bottom row, a debug tool bar docked into the main window,
// and the debug commands (1050 to 1067) while the run lasts. The current
// line is marked yellow in the source viewer and the call stack, an older
// frame the user selected green.
//
// The debugger reports on its own thread. There the panes only forget an
// ended debugger and post a command to the user-interface thread: 100 when
// the program stopped, 101 when the debugger ended. Everything else runs on
// the user-interface thread. A posted command holds a reference to the
// panes, so the reference count is atomic.
#pragma once

#include <atomic>

#include "core/Uncounted.h"
#include "ComponentEx.h"
#include "core/SharedCount.h"
#include "TableWatch.h"
#include "debug/ObjectDebugger.h"
#include "larkwin/Bars.h"
#include "util/ObjectGroup.h"

class DataFile;
class FileSet;
class FileSetBrowser;
class ITabSheet;
class ISplitter;
class ObjectTreeViewer;
class RowMarker;

class DebugState : public SharedCount<WithInterfaces<CodeObject, ActionListenerEx>> {
    LARK_DECLARE_CLASS(DebugState)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The commands posted from the debugger's thread; the debug commands
    // the main window's menus and tool bars send are CommandId's (1050 to
    // 1067).
    enum Command {
        kStopped = 100,
        kEnded = 101,
    };

    // Counted atomically: the debugger's thread makes posts that hold the panes.
    DebugState();
    ~DebugState() override;

    // --- Commands -------------------------------------------------------------
    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override { return getCommandState(command); }
    int getCommandState(const String& command);

    // Registers with the debugger, then builds the panes. The browser sets
    // the data file, file set, browser and debugger first.
    void attach();
    // Hands the command to the user-interface thread; callable from any thread.
    void postCommand(int id);

    // --- Steps -------------------------------------------------------------------
    void layout();
    void createToolBar();
    // After a stop: the call stack, the top frame and the watch values.
    void refresh();
    void showFrame(int frame);
    void selectFrame();
    // Marks a frame's row in the source viewer and the call stack; answers
    // the source viewer's marks (none when the source was not shown).
    RowsMarkable* markFrame(RowMarker* marker, int frame);
    void unmarkFrame(RowMarker* marker, int frame, RowsMarkable* source);
    void clearMarks();
    // After the debugger ended: marks and tool bar go, the log comes back
    // and the browser lets the panes go.
    void close();
    // The browser ends while the debugger runs: the debugger is stopped and
    // the tool bar goes. A command still queued may keep the panes a little
    // longer; they no longer reach the browser.
    void browserEnded();
    // The windows of a stopped program; each answers the viewer it showed.
    SmartObject<Object> showThreads();
    SmartObject<Object> showModules();
    SmartObject<Object> showRegisters();
    void showMemory();

    // The process-wide markers of the top frame (yellow) and an older frame
    // (green).
    static RowMarker* getTopFrameMarker();
    static RowMarker* getFrameMarker();

    // --- Set by the browser before attach --------------------------------------------
    DataFile* m_dataFile;        // none when a file set is debugged
    FileSet* m_fileSet;
    FileSetBrowser* m_browser;
    // The debugger, none once it ended; written from the debugger's thread.
    std::atomic<IDebugger*> m_debugger;

    // --- What the browser and the tests read ---------------------------------------------
    IDebugger* getDebugger() const { return m_debugger.load(std::memory_order_acquire); }
    JToolBar* getToolBar() const { return m_toolBar.get(); }
    ISplitter* getPanes() const;
    ITabSheet* getTabs() const;
    ObjectTreeViewer* getCallStackView() const { return m_callStackView.get(); }
    ObjectTreeViewer* getLocalsView() const { return m_localsView.get(); }
    ObjectTreeViewer* getThisView() const { return m_thisView.get(); }
    Component* getWatchGrid() const;
    Table_Watch* getWatchTable() const { return m_watchTable.get(); }
    const ObjectGroup& getCallStack() const { return m_callStack; }
    int getFrame() const { return m_frame; }
    bool isSourceShown() const { return m_sourceShown; }
    RowsMarkable* getTopMark() const { return m_topMark; }
    RowsMarkable* getFrameMark() const { return m_frameMark; }

private:
    void showOnItsOwn(Object* viewer, Component* component, const String& title);
    // The debugger's listener: posts only; not counted.
    class DebuggerEvents : public MemberOf<DebugState, IDebuggerListener> {
    public:
        using MemberOf::MemberOf;
        void runStarted() override {}
        void runEnded() override;
        void stopped(Object* entry) override;
    };
    // The call stack's tree: activating a frame shows it; not counted.
    class CallStackEvents : public MemberOf<DebugState, IViewerEvents> {
    public:
        using MemberOf::MemberOf;
        void openSelected(KeyEvent*) override {}
        void showPopupMenu() override {}
        void activateSelected() override { m_pOwner->selectFrame(); }
        void viewerNotify(int) override {}
    };

    // Runs one command; false when it is not one of ours.
    bool runCommand(int id, ActionEvent* event);
    void stopDebugger();
    void toFront();
    bool isSuspended();
    int suspendedState(uint32_t flagsNeeded);
    ObjectActions* dispatcher() const;
    Font* paneFont() const;
    SmartObject<ObjectTreeViewer> newTreeViewer(Font* font);
    void makeWatchGrid(Font* font);
    void styleWatchGrid(Font* font);
    void placePanes();
    void dockToolBar();
    void undockToolBar();
    String watchKey() const;
    // Frame i when it is a call-stack record, else none.
    class CallStackItem* frameAt(int frame) const;
    RowsMarkable* sourceTarget() const;
    RowsMarkable* stackTarget() const;

    DebuggerEvents m_debuggerEvents;
    CallStackEvents m_callStackEvents;

    SmartObject<JToolBar> m_toolBar;
    SmartObject<Object> m_panes;
    SmartObject<ObjectTreeViewer> m_callStackView;
    SmartObject<Object> m_tabs;
    SmartObject<ObjectTreeViewer> m_localsView;
    SmartObject<ObjectTreeViewer> m_thisView;
    SmartObject<Object> m_watchGrid;
    ObjectGroup m_callStack;
    int m_frame;
    bool m_sourceShown;
    RowsMarkable* m_topMark;    // not counted
    RowsMarkable* m_frameMark;  // not counted
    SmartObject<Table_Watch> m_watchTable;
};

void registerDebugStateClass();
