/*
 * Drives the debugging mode of a browser: it builds the call stack, locals, "this" and watch panes
 * next to the log, docks a tool bar and turns command ids into calls on the debugger. Events from
 * the debugger's thread are only posted as command ids, and runCommand answers them on the
 * user-interface thread, kStopped with refresh and kEnded with close. The atomic m_debugger is
 * shared by the two threads, while the call stack, the current frame and the marks belong to the
 * user-interface thread. Marks are found again through the call stack they were set from, so they
 * must come off before that stack is replaced or emptied. attach starts the mode, and close,
 * browserEnded and the destructor each take the tool bar down.
 */
#include "DebugState.h"

#include "resources/CommandIds.h"
#include "FileSetBrowser.h"
#include "ObjectTableViewer.h"
#include "ObjectTreeViewer.h"
#include "actions/ObjectActions.h"
#include "debug/DebuggerRecords.h"
#include "debug/MemoryWindow.h"
#include "filesets/FileSet.h"
#include "lang/Number.h"
#include "larkwin/Dialogs.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Grid.h"
#include "larkwin/Layouts.h"
#include "larkwin/Splitter.h"
#include "larkwin/TabSheet.h"

LARK_IMPLEMENT_CLASS(DebugState, CodeObject)

LARK_BEGIN_INTERFACE_MAP(DebugState, CodeObject)
LARK_INTERFACE(DebugState, ActionListener)
LARK_INTERFACE(DebugState, ActionListenerEx)
LARK_END_INTERFACE_MAP()

namespace {

// The debugger's capability bits that the commands need.
constexpr uint32_t kNoFlags = 0;
// The tool bar's picture of "Stop Debugging": the main tool bar's "Go" in
// the low half, the stop sign in the high half.
constexpr int kStopImage = (39 << 16) | 123;
// These pictures use the low half alone, whereas kStopImage packs two: (39 << 16) | 123 = 2556027.
constexpr int kBreakImage = 165;
constexpr int kStepImage = 161;
constexpr int kStepInImage = 160;
constexpr int kStepOutImage = 162;
constexpr int kRunToCursorImage = 163;
// The "Threads" table's columns after the name.
constexpr int kThreadNumberWidth = 8;
// Shared by columns 2 and 3, as kThreadTextWidth is by columns 4 and 5.
constexpr int kThreadCountWidth = 6;
constexpr int kThreadTextWidth = 20;


// The first object of a debugger's answer: the one object, or the first of a list.
Object* firstOf(Object* answer) {
    // A null answer and an empty list both give null, which lets showThreads fall back to the
    // columns of ThreadData.
    if (answer && VectorObject::s_class.isKindOf(answer)) {
        VectorObject* list = static_cast<VectorObject*>(answer);
        return list->size() > 0 ? static_cast<Object*>(list->get(0)) : nullptr;
    }
    return answer;
}

}  // namespace

// --- Construction ---------------------------------------------------------------------------

DebugState::DebugState()
    : m_dataFile(nullptr), m_fileSet(nullptr), m_browser(nullptr), m_debugger(nullptr), m_debuggerEvents(this),
      m_callStackEvents(this), m_frame(0), m_sourceShown(false), m_topMark(nullptr), m_frameMark(nullptr) {}

// An ended browser leaves a running debugger behind: it is stopped here. A
// tool bar still docked would call a listener that is gone, so it goes too.
DebugState::~DebugState() {
    stopDebugger();
    undockToolBar();
    m_toolBar = nullptr;
    // The tree was given the address of m_callStackEvents, a member of this object, so the link is
    // cut before the members go, in case something else still holds the tree.
    if (m_callStackView)
        if (ITreeControl* tree = m_callStackView->getTreeControl()) tree->setViewerEvents(nullptr);
    // The table is released after the grid below, so its link to the grid is cut first.
    if (m_watchTable) m_watchTable->setGrid(nullptr);
    m_panes = nullptr;
    m_callStackView = nullptr;
    m_tabs = nullptr;
    m_localsView = nullptr;
    m_thisView = nullptr;
    m_watchGrid = nullptr;
    m_watchTable = nullptr;
}

// The exchange takes the pointer and leaves null in one step, so a second call, such as the
// destructor's after browserEnded, finds nothing to stop. The listener is removed before stop so
// that the end of the run is not reported to an object that may already be going away.
void DebugState::stopDebugger() {
    if (IDebugger* debugger = m_debugger.exchange(nullptr)) {
        debugger->removeListener(&m_debuggerEvents);
        debugger->stop();
    }
}

// m_browser is cleared last because undockToolBar reaches the dispatcher through it; cleared
// earlier, the tool bar would stay in the dispatcher's group.
void DebugState::browserEnded() {
    stopDebugger();
    undockToolBar();
    m_toolBar = nullptr;
    m_browser = nullptr;
}

void registerDebugStateClass() {
    registerDebuggerModelClasses();
    // Only the browser makes the panes, directly: the class stays out of the registry.
    DebugState::initClass();
    DebugState::s_interfaceMap.registerInterfaceMap();
    DebugState::s_class.setElementsPerBlock(4);
}

// Made on the first call and kept for the rest of the program, since detach takes it out of its
// SmartObject. One shared object also means that unmarkFrame passes the very marker that markFrame
// added.
RowMarker* DebugState::getTopFrameMarker() {
    static RowMarker* s_marker = makeObject<RowMarker>(RowMarker::ROW_COLOUR, Color::yellow).detach();
    return s_marker;
}

// Green shows the selected frame when it is not the top one; frame 0 keeps its yellow mark
// meanwhile.
RowMarker* DebugState::getFrameMarker() {
    static RowMarker* s_marker = makeObject<RowMarker>(RowMarker::ROW_COLOUR, Color::green).detach();
    return s_marker;
}

ISplitter* DebugState::getPanes() const { return interfaceOf<ISplitter>(m_panes.get(), IID_ISplitter); }
ITabSheet* DebugState::getTabs() const { return interfaceOf<ITabSheet>(m_tabs.get(), IID_ITabSheet); }
Component* DebugState::getWatchGrid() const { return componentOf(m_watchGrid.get()); }
// Null once browserEnded has cleared m_browser, so code that calls the dispatcher tests the result
// first.
ObjectActions* DebugState::dispatcher() const { return m_browser ? m_browser->getObjectActions() : nullptr; }

// --- The debugger's thread ------------------------------------------------------------------

// Only a plain store and a post: the panes are the user-interface thread's.
void DebugState::DebuggerEvents::runEnded() {
    // The pointer is cleared before the post, so a command handled in between, and kEnded itself,
    // already finds no debugger.
    m_pOwner->m_debugger.store(nullptr, std::memory_order_release);
    m_pOwner->postCommand(kEnded);
}

// The argument is dropped: refresh later asks the debugger itself for the stack and locals, on the
// user-interface thread.
void DebugState::DebuggerEvents::stopped(Object*) { m_pOwner->postCommand(kStopped); }

// The id travels as decimal text because an ActionEvent carries its command as a string.
// actionPerformed parses it back, so posted events and tool bar buttons go through the same switch
// in runCommand.
void DebugState::postCommand(int id) {
    // No component as the source: the components are counted and asked on
    // the user-interface thread only, and the command needs none.
    SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, static_cast<int>(ActionEvent::ACTION_PERFORMED),
                                                             Integer::toString(static_cast<int32_t>(id)));
    SmartObject<RunnableAction> action = makeObject<RunnableAction>(static_cast<ActionListener*>(this), event.get());
    EventQueue::invokeLater(action.get());
}

// --- Commands ---------------------------------------------------------------------------------

bool DebugState::isSuspended() {
    // Read once into a local, so that the null test and the call use the same pointer even if the
    // debugger's thread clears m_debugger in between.
    IDebugger* debugger = getDebugger();
    return debugger && debugger->isSuspended();
}

// Enabled while stopped and the debugger offers what the command needs.
int DebugState::suspendedState(uint32_t flagsNeeded) {
    IDebugger* debugger = getDebugger();
    if (!debugger || !debugger->isSuspended()) return STATE_DISABLED;
    // Every needed bit must be present: needing binary 110 with flags 010 leaves 010, which
    // differs from 110, so the command is disabled. With kNoFlags the comparison is 0 == 0, and
    // being suspended is enough.
    return (debugger->getFlags() & flagsNeeded) == flagsNeeded ? STATE_ENABLED : STATE_DISABLED;
}

int DebugState::getCommandState(const String& command) {
    IDebugger* debugger = getDebugger();
    switch (parseCommandId(command)) {
    case CommandId::kGo:
    case CommandId::kStep:
    case CommandId::kStepInto:
    case CommandId::kStepOut:
    case CommandId::kThreads:
        return suspendedState(kNoFlags);
    // Offered whether the program runs or is suspended, unlike "Break Execution", which needs it
    // running.
    case CommandId::kStopDebugging:
        return debugger ? STATE_ENABLED : STATE_DISABLED;
    // The answer depends on the viewer that has the focus, so the browser is asked instead of the
    // debugger.
    case CommandId::kRunToCursor:
        return m_browser ? m_browser->getFocusedCommandState(command) : STATE_NOT_HANDLED;
    case CommandId::kBreakExecution:
        return debugger && !debugger->isSuspended() ? STATE_ENABLED : STATE_DISABLED;
    case CommandId::kRegisters:
    case CommandId::kMemory:
        return suspendedState(IDebugger::kRegistersAndMemory);
    case CommandId::kModules:
        return suspendedState(IDebugger::kClasses);
    // The console does not need a suspended program, only a debugger that has the capability bit.
    case CommandId::kConsole:
        return debugger && (debugger->getFlags() & IDebugger::kConsole) ? STATE_ENABLED : STATE_DISABLED;
    default:
        return STATE_NOT_HANDLED;
    }
}

void DebugState::actionPerformed(ActionEvent* event) {
    if (!event) return;
    // Closing makes the browser let us go while this call still runs.
    SmartObject<DebugState> self(this);
    // An id that runCommand does not know returns false, and then no update of the command states
    // is posted.
    if (!runCommand(parseCommandId(event->getActionCommand()), event)) return;
    if (ObjectActions* actions = dispatcher()) actions->postUpdate();
}

// True means that the id belongs here, even when there was no debugger to act on it; false is kept
// for unknown ids.
bool DebugState::runCommand(int id, ActionEvent* event) {
    IDebugger* debugger = getDebugger();
    switch (id) {
    case CommandId::kGo:
        // The marked rows describe a stopped program, so they come off before it runs on. This
        // also sets m_frame back to 0, and the next stop starts again from the top frame.
        clearMarks();
        if (debugger) debugger->resume();
        return true;
    case CommandId::kStopDebugging:
        // Unlike stopDebugger, this leaves the listener and m_debugger in place, so runEnded can
        // still arrive and bring about close through kEnded.
        if (debugger) debugger->stop();
        return true;
    case CommandId::kStep:
        clearMarks();
        if (debugger) debugger->stepOver();
        return true;
    case CommandId::kStepInto:
        clearMarks();
        if (debugger) debugger->stepInto();
        return true;
    case CommandId::kStepOut:
        clearMarks();
        if (debugger) debugger->stepOut();
        return true;
    case CommandId::kRunToCursor:
        clearMarks();
        // The cursor belongs to the focused viewer, so the event is handed on whole and the
        // debugger is not called from here.
        if (m_browser) m_browser->forwardToFocused(event);
        return true;
    case CommandId::kBreakExecution:
        if (debugger) debugger->breakExecution();
        return true;
    case CommandId::kThreads:
        if (debugger) showThreads();
        return true;
    case CommandId::kRegisters:
        if (debugger) showRegisters();
        return true;
    case CommandId::kMemory:
        if (debugger) showMemory();
        return true;
    case CommandId::kDisassembly:
        return true;
    case CommandId::kModules:
        if (debugger) showModules();
        return true;
    case CommandId::kConsole:
        if (debugger) debugger->showConsole();
        return true;
    // A stop posted just before the run ended may be handled after it; refresh then finds no
    // debugger and only clears the marks.
    case kStopped:
        toFront();
        refresh();
        return true;
    case kEnded:
        close();
        return true;
    default:
        return false;
    }
}

// The window comes forward on the user-interface thread, where the
// browser's components may be walked.
void DebugState::toFront() {
    Component* top = m_browser ? m_browser->getComponent() : nullptr;
    if (JWindow* window = top ? top->getWindow() : nullptr) window->toFront();
}

// --- Panes -----------------------------------------------------------------------------------

void DebugState::attach() {
    // Listening may begin before the panes exist, because a stop is merely posted and its refresh
    // waits in the event queue until layout is done.
    if (IDebugger* debugger = getDebugger()) debugger->setListener(&m_debuggerEvents);
    layout();
}

// Null when the browser, its log or the log's component is missing; the caller passes that on to
// setFont as it is.
Font* DebugState::paneFont() const {
    LogViewer* log = m_browser ? m_browser->getLogViewer() : nullptr;
    Component* component = log ? log->getComponent() : nullptr;
    return component ? component->getFont() : nullptr;
}

// Returns an empty pointer when the class cannot be created, so the callers test the viewer before
// using it. The font may be null, as showModules and showRegisters pass it.
SmartObject<ObjectTreeViewer> DebugState::newTreeViewer(Font* font) {
    SmartObject<ObjectTreeViewer> viewer = createObjectAs<ObjectTreeViewer>(String("ObjectTreeViewer"));
    if (!viewer) return viewer;
    viewer->setObjectActions(dispatcher());
    if (Component* component = viewer->getComponent()) component->setFont(font);
    return viewer;
}

void DebugState::layout() {
    // placePanes, dockToolBar and styleWatchGrid use m_browser without a test of their own and
    // rely on this one.
    if (!m_browser) return;
    // A hidden log pane is opened first, since the log gives the panes their font and is then
    // moved into their third cell.
    if (!m_browser->isLogPaneShown()) m_browser->toggleLogPane(false);
    Font* font = paneFont();
    m_panes = globalRuntime()->createObject(String("JSplitter"));
    if (ISplitter* panes = getPanes()) panes->setPanePosition(0, 0);
    m_callStackView = newTreeViewer(font);
    if (ITreeControl* tree = m_callStackView ? m_callStackView->getTreeControl() : nullptr)
        tree->setViewerEvents(&m_callStackEvents);
    m_tabs = globalRuntime()->createObject(String("JTabSheet"));
    m_localsView = newTreeViewer(font);
    m_thisView = newTreeViewer(font);
    makeWatchGrid(font);
    if (ITabSheet* tabs = getTabs()) {
        tabs->addTab(m_localsView ? m_localsView->getComponent() : nullptr, String("Locals"));
        tabs->addTab(m_thisView ? m_thisView->getComponent() : nullptr, String("this"));
        tabs->addTab(getWatchGrid(), String("Watch"));
    }
    placePanes();
    dockToolBar();
}

// An editable grid of names and values over the watch table.
void DebugState::makeWatchGrid(Font* font) {
    // One grid object is asked for three interfaces. If one is missing the method ends before
    // m_watchTable is made, which is why the table is tested for null elsewhere.
    m_watchGrid = globalRuntime()->createObject(String("JGridControl"));
    IGridView* view = interfaceOf<IGridView>(m_watchGrid.get(), IID_IGridView);
    IGridTable* table = interfaceOf<IGridTable>(m_watchGrid.get(), IID_IGridTable);
    IGridControl* control = interfaceOf<IGridControl>(m_watchGrid.get(), IID_IGridControl);
    if (!view || !table || !control) return;
    view->setRowHeaders(1);
    // A provisional size; the final number of rows is known only after the table has been loaded.
    view->setGridSize(2, Table_Watch::kGridColumns);
    view->setResizable(1, 0);
    view->setAutoSize(0);
    view->setSelectionMode(1);
    table->setColumnWidth(Table_Watch::kNameColumn, 20.0f);
    control->setEditable(1);
    SmartObject<Record_Strings> header = makeObject<Record_Strings>();
    header->addText(String("Name"));
    header->addText(String("Value"));
    table->setHeaderRecord(static_cast<IBrowseRecord*>(header.get()));

    m_watchTable = makeObject<Table_Watch>();
    m_watchTable->setGrid(view);
    // Matches the two texts in the header record, "Name" and "Value".
    m_watchTable->m_nColumns = 2;
    String key = watchKey();
    if (!key.isEmpty())
        m_watchTable->load(key);
    else
        m_watchTable->appendEmptyRow();  // nothing to keep, but still a row to type into
    table->setBrowseTable(static_cast<IBrowseTable*>(m_watchTable.get()));
    // The grid counts its columns from the header record's texts, which
    // leave out the row-header column 0.
    view->setGridSize(m_watchTable->getRowCount() + 1, Table_Watch::kGridColumns);
    styleWatchGrid(font);
}

// The header row in bold, the rest in the log's font.
void DebugState::styleWatchGrid(Font* font) {
    // Needs no null test, because makeWatchGrid calls this only after it has found the same
    // interface.
    IGridTable* table = interfaceOf<IGridTable>(m_watchGrid.get(), IID_IGridTable);
    if (ICellProperties* columns = table->getColumnCell(-3, -2)) columns->setFont(font);
    if (ICellProperties* header = table->getColumnCell(-3, 0)) {
        header->setAlignment(ICellProperties::ALIGN_LEFT);
        Component* top = m_browser->getComponent();
        if (Font* topFont = top ? top->getFont() : nullptr) {
            // The bold font takes its name and size from the browser's component, not from the log
            // font used for the other cells.
            SmartObject<Font> bold = makeObject<Font>(topFont->getName(), Font::BOLD, topFont->getSize());
            header->setFont(bold.get());
        }
    }
    if (Component* grid = getWatchGrid()) grid->setFont(font);
}

// The data file goes before the file set, so two data files with different paths keep separate
// watch lists even within one file set. An empty key makes makeWatchGrid start with a single empty
// row instead of loading.
String DebugState::watchKey() const {
    if (m_dataFile) return m_dataFile->getPath();
    if (m_fileSet) return m_fileSet->getPath();
    return String();
}

// One row of three docked cells in the browser's bottom row.
void DebugState::placePanes() {
    ISplitter* panes = getPanes();
    ISplitter* outer = m_browser->getOuter();
    // Leaves the browser's own layout untouched when either splitter is missing.
    if (!panes || !outer) return;
    panes->setSplit(1, 3, 0);
    SmartObject<JDockContainer> tabs = makeObject<JDockContainer>(componentOf(m_tabs.get()), false);
    SmartObject<JDockContainer> stack =
        makeObject<JDockContainer>(m_callStackView ? m_callStackView->getComponent() : nullptr, false);
    stack->setComponentBorder(1);
    LogViewer* log = m_browser->getLogViewer();
    // The log's component moves from the browser into this dock, which is why close has to call
    // addLogPane afterwards.
    SmartObject<JDockContainer> logDock = makeObject<JDockContainer>(log ? log->getComponent() : nullptr, false);
    logDock->setComponentBorder(1);
    panes->setComponent(0, 0, static_cast<Component*>(tabs.get()));
    panes->setComponent(0, 1, static_cast<Component*>(stack.get()));
    panes->setComponent(0, 2, static_cast<Component*>(logDock.get()));
    // Only row 1 of the outer splitter is replaced; what stands in row 0 stays.
    outer->setComponent(1, 0, componentOf(m_panes.get()));
}

// --- Tool bar ----------------------------------------------------------------------------------

void DebugState::createToolBar() {
    // The items carry the ids that getCommandState and runCommand switch on, so a new button needs
    // its id in both.
    m_toolBar = makeObject<JToolBar>();
    m_toolBar->addItem(CommandId::kStopDebugging, kStopImage, String("Stop Debugging"));
    m_toolBar->addItem(CommandId::kBreakExecution, kBreakImage, String("Break Execution"));
    m_toolBar->addItem(JToolBar::NO_COMMAND, JToolBar::SEPARATOR_IMAGE);
    m_toolBar->addItem(CommandId::kStep, kStepImage, String("Step"));
    m_toolBar->addItem(CommandId::kStepInto, kStepInImage, String("Step In"));
    m_toolBar->addItem(CommandId::kStepOut, kStepOutImage, String("Step Out"));
    m_toolBar->addItem(CommandId::kRunToCursor, kRunToCursorImage, String("Run to Cursor"));
}

// Docked at the top of the main window, or vertical at its right side when
// something holds the top already. Only a docking layout takes a tool bar.
void DebugState::dockToolBar() {
    Component* top = m_browser->getComponent();
    JWindow* window = top ? top->getWindow() : nullptr;
    DockingManager* docking = window ? interfaceOf<DockingManager>(window->getLayout(), IID_DockingManager) : nullptr;
    // Returning before createToolBar leaves m_toolBar null, which undockToolBar takes to mean that
    // there is nothing to remove.
    if (!docking) return;
    createToolBar();
    ObjectActions* actions = dispatcher();
    if (actions) m_toolBar->setImageList(actions->getImageList());
    m_toolBar->setActionListener(static_cast<ActionListener*>(this));
    if (actions) actions->addToolBar(m_toolBar.get());
    // Searched before the new bar is added, or the bar would find itself at "North".
    bool northTaken = false;
    for (int i = 0; i < window->getComponentCount(); ++i)
        if (docking->getPosition(window->getComponent(i)).equals(String("North"))) northTaken = true;
    if (northTaken) m_toolBar->setHorizontal(false);
    window->add(static_cast<Component*>(m_toolBar.get()), northTaken ? "East" : "North");
    window->repaint();
}

// The tool bar leaves the dispatcher's refreshed group and the window.
void DebugState::undockToolBar() {
    // The callers set m_toolBar to null afterwards, so a later teardown ends here.
    if (!m_toolBar) return;
    if (ObjectActions* actions = dispatcher()) actions->removeToolBar(m_toolBar.get());
    m_toolBar->setActionListener(nullptr);
    Component* bar = static_cast<Component*>(m_toolBar.get());
    // The bar's own parent is used, not the browser's window, so removal does not depend on
    // m_browser. m_toolBar still holds the bar while the container lets it go.
    if (JComponent* parent = m_toolBar->getParent()) {
        if (Container* container = interfaceOf<Container>(parent, IID_Container)) container->remove(bar);
        parent->repaint();
    }
}

// --- Stops and frames -----------------------------------------------------------------------------

void DebugState::refresh() {
    // Must come before the new stack is fetched: the old marks are located by the line numbers in
    // the old m_callStack.
    clearMarks();
    IDebugger* debugger = getDebugger();
    if (!debugger) return;
    m_callStack = debugger->getCallStack();
    if (m_callStackView) m_callStackView->setObject(m_callStack);
    // Goes before the top mark because showFrame opens the source and sets m_sourceShown, and
    // sourceTarget needs both to find the viewer to mark.
    showFrame(0);
    m_topMark = markFrame(getTopFrameMarker(), 0);
    if (m_watchTable) m_watchTable->refresh();
}

// getLocals and evaluate take no frame number, so the debugger must already stand on this frame.
// selectFrame moves it there first, and refresh asks for frame 0 just after a stop.
void DebugState::showFrame(int frame) {
    if (IDebugger* debugger = getDebugger()) {
        if (m_localsView) m_localsView->setObject(debugger->getLocals().get());
        if (m_thisView) m_thisView->setObject(debugger->evaluate(String("this")).get());
    }
    // Reset first, so that a frame without a file name does not put its mark into whatever viewer
    // happens to be current.
    m_sourceShown = false;
    CallStackItem* item = frameAt(frame);
    if (item && !item->m_strFileName.isEmpty() && m_browser) {
        // The frame's own folder wins, then that of the file set. With an empty m_strPath, a file
        // set at "a/b" and the file name "c.src", the path becomes "a/b/c.src".
        String folder = !item->m_strPath.isEmpty() ? item->m_strPath : m_fileSet ? m_fileSet->getPath() : String();
        String path = folder + String("/") + item->m_strFileName;
        m_sourceShown = m_browser->openFileLocation(path, item->m_line);
    }
    // The old mark is taken from the viewer remembered in m_frameMark, since opening the source
    // may have changed the current viewer. Frame 0 is left out because its mark is the top mark,
    // which stays until clearMarks.
    if (m_frame > 0) {
        unmarkFrame(getFrameMarker(), m_frame, m_frameMark);
        m_frameMark = nullptr;
    }
    if (frame > 0) m_frameMark = markFrame(getFrameMarker(), frame);
    // Set only now, because the unmarking above still needs the previous frame number.
    m_frame = frame;
    if (ObjectActions* actions = dispatcher()) actions->updateCommandStates();
}

void DebugState::selectFrame() {
    ITreeControl* tree = m_callStackView ? m_callStackView->getTreeControl() : nullptr;
    if (!tree) return;
    int frame = tree->getSelectedRow();
    // A negative row means no selection. Choosing the shown frame again does nothing, so the
    // source is not opened anew.
    if (frame < 0 || frame == m_frame) return;
    // The debugger is moved by a difference, not to an absolute frame: from frame 1 to 4 passes 3,
    // and from 4 back to 0 passes -4. m_frame must therefore always match the debugger's position.
    if (IDebugger* debugger = getDebugger()) debugger->moveStackFrame(frame - m_frame);
    showFrame(frame);
}

CallStackItem* DebugState::frameAt(int frame) const {
    // Indexes out of range and items of another class both end as null, so callers can pass a
    // frame number unchecked and test only the result.
    Object* item = frame >= 0 && frame < m_callStack.size() ? m_callStack.get(frame) : nullptr;
    return item && CallStackItem::s_class.isKindOf(item) ? static_cast<CallStackItem*>(item) : nullptr;
}

RowsMarkable* DebugState::sourceTarget() const {
    // Without a source opened for the frame, the current viewer shows something unrelated and must
    // not be marked.
    if (!m_sourceShown || !m_browser) return nullptr;
    return interfaceOf<RowsMarkable>(m_browser->getCurrentViewer(), IID_RowsMarkable);
}

RowsMarkable* DebugState::stackTarget() const {
    return interfaceOf<RowsMarkable>(static_cast<Object*>(m_callStackView.get()), IID_RowsMarkable);
}

// Marks the frame in the source and in the stack pane, as far as each is there, and returns the
// source target. The caller keeps that pointer so that unmarkFrame later works on the same viewer.
RowsMarkable* DebugState::markFrame(RowMarker* marker, int frame) {
    RowsMarkable* source = sourceTarget();
    RowsMarkable* stack = stackTarget();
    if (!source && !stack) return nullptr;
    if (CallStackItem* item = frameAt(frame)) {
        if (source) source->addRowMarker(item->m_line - 1, marker);
        if (stack) {
            stack->addRowMarker(frame, marker);
            if (ITreeControl* tree = m_callStackView->getTreeControl()) tree->updateRow(frame);
        }
    }
    return source;
}

// Needs the same m_callStack as when the mark was set, because the source row is worked out from
// the frame's line again. A null source still lets the stack pane's row be unmarked.
void DebugState::unmarkFrame(RowMarker* marker, int frame, RowsMarkable* source) {
    RowsMarkable* stack = stackTarget();
    if (m_callStack.size() == 0 || (!source && !stack)) return;
    CallStackItem* item = frameAt(frame);
    if (!item) return;
    if (source) source->removeRowMarker(item->m_line - 1, marker);
    if (stack) {
        stack->removeRowMarker(frame, marker);
        if (ITreeControl* tree = m_callStackView->getTreeControl()) tree->updateRow(frame);
    }
}

// Repeating the call is harmless: once the stack is empty, unmarkFrame returns at once. Both marks
// must come off before m_callStack is cleared, or their rows could no longer be found.
void DebugState::clearMarks() {
    unmarkFrame(getTopFrameMarker(), 0, m_topMark);
    if (m_frame > 0) unmarkFrame(getFrameMarker(), m_frame, m_frameMark);
    m_topMark = nullptr;
    m_frameMark = nullptr;
    m_callStack.clear();
    m_frame = 0;
}

// --- End ------------------------------------------------------------------------------------------

void DebugState::close() {
    clearMarks();
    undockToolBar();
    m_toolBar = nullptr;
    if (m_browser) {
        m_browser->addLogPane();
        // Comes last because the browser gives up its hold on this object here; the log must be
        // back in its place by then.
        m_browser->dropDebugState();
    }
}

// --- Windows of a stopped program -------------------------------------------------------------------

// The window shows the viewer's component; the viewer stays with it until
// the window closes, since a viewer that goes empties its component.
void DebugState::showOnItsOwn(Object* viewer, Component* component, const String& title) {
    ObjectActions* actions = dispatcher();
    // Without a dispatcher no window opens, though the callers still return the viewer they made.
    if (!actions) return;
    actions->keepUntilClosed(actions->showViewer(component, title).get(), viewer);
}

SmartObject<Object> DebugState::showThreads() {
    IDebugger* debugger = getDebugger();
    SmartObject<ObjectTableViewer> viewer = makeObject<ObjectTableViewer>();
    viewer->setObjectActions(dispatcher());
    SmartObject<Object> threads = debugger ? debugger->getThreads() : SmartObject<Object>();
    Object* first = firstOf(threads.get());
    // The columns follow the class of the first thread, so a debugger's own thread class shows its
    // own fields; with no threads, ThreadData still gives the table its headings.
    viewer->setColumnsFromClass(first ? first->getClass() : &ThreadData::s_class);
    viewer->setColumn(1, kThreadNumberWidth, ICellProperties::ALIGN_CENTER);
    viewer->setColumn(2, kThreadCountWidth, ICellProperties::ALIGN_CENTER);
    viewer->setColumn(3, kThreadCountWidth, ICellProperties::ALIGN_CENTER);
    viewer->setColumnWidth(4, kThreadTextWidth);
    viewer->setColumnWidth(5, kThreadTextWidth);
    viewer->setObject(threads.get());
    // The widths above are the least; a column is as wide as what it holds
    // (a group "system", a state "cond. waiting"), and the window that
    // sizes itself to the table shows it whole where the screen allows.
    if (IGridView* grid = viewer->getGridView()) grid->fitColumnsToTexts();
    showOnItsOwn(viewer.get(), viewer->getComponent(), String("Threads"));
    return SmartObject<Object>(static_cast<Object*>(viewer.get()));
}

SmartObject<Object> DebugState::showModules() {
    IDebugger* debugger = getDebugger();
    SmartObject<Object> modules = debugger ? debugger->getClasses() : SmartObject<Object>();
    // Without a list no window opens, unlike "Threads" and "Registers", which open even when they
    // have nothing to show.
    if (!modules) return SmartObject<Object>();
    SmartObject<ObjectTreeViewer> viewer = newTreeViewer(nullptr);
    if (!viewer) return SmartObject<Object>();
    viewer->setObject(modules.get());
    showOnItsOwn(viewer.get(), viewer->getComponent(), String("Modules"));
    return SmartObject<Object>(static_cast<Object*>(viewer.get()));
}

SmartObject<Object> DebugState::showRegisters() {
    IDebugger* debugger = getDebugger();
    SmartObject<ObjectTreeViewer> viewer = newTreeViewer(nullptr);
    if (!viewer) return SmartObject<Object>();
    viewer->setObject(debugger ? debugger->getRegisters().get() : nullptr);
    SmartObject<Font> font = makeObject<Font>(String("Courier New"), Font::PLAIN, 10);
    // Replaces the null font given to newTreeViewer; Courier New has a fixed width, so values of
    // equal length line up.
    if (Component* component = viewer->getComponent()) component->setFont(font.get());
    showOnItsOwn(viewer.get(), viewer->getComponent(), String("Registers"));
    return SmartObject<Object>(static_cast<Object*>(viewer.get()));
}

void DebugState::showMemory() {
    // No debugger is passed to the dialog; runCommand has tested that there is one before it calls
    // this.
    SmartObject<Dlg_Memory> dialog = makeObject<Dlg_Memory>();
    dialog->doBrowse();
}
