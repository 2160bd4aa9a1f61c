/*
 * Runs the application around one content object, made by the name "Wendle", which sits in the
 * main frame. initInstance builds everything in a fixed order and ends by loading the workspace
 * named in the settings. Commands then reach actionPerformed as texts holding an id: onCommand
 * answers the application's own, and the rest go on to the content; state queries take the same
 * path through getCommandState. m_bBusy marks the time spent inside the content, so that nothing
 * is passed round in a circle. Whatever replaces the workspace or ends the program first goes
 * through saveChangedWorkspace, whose false answer stops it.
 */
#include "WendleApp.h"


#include "AboutDialog.h"
#include "DesktopOpen.h"
#include "resources/ProgramModule.h"
#include "Registration.h"
#include "Wendle.h"
#include "build/BuildModel.h"
#include "SettingsStore.h"
#include "actions/ActionRegistry.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileLists.h"
#include "filesets/FileSet.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Prompts.h"
#include "lang/Throwable.h"
#include "resources/ProgramResources.h"
#include "resources/CommandIds.h"
#include "util/FlagScope.h"
#include "viewers/ComponentEx.h"

LARK_IMPLEMENT_CLASS_WITH(WendleApp, "JWinApp", (void)storage)
LARK_BEGIN_INTERFACE_MAP(WendleApp, CodeObject)
LARK_INTERFACE(WendleApp, ActionListenerEx)
{&IID_ActionListener, interfaceOffset<WendleApp, ActionListener, ActionListenerEx>()},
LARK_END_INTERFACE_MAP()

// The one instance is made by WinMain, never by name: the class is not
// registered, and its pool holds few objects.
static const bool s_wendleAppPool = (WendleApp::s_class.setElementsPerBlock(4), true);

namespace WendleAppLocal {
namespace {

// Command ids of the application.
using namespace CommandId;

// Menu positions in the bar.
enum { kFileMenu = 0, kEditMenu = 1, kViewMenu = 2, kToolsMenu = 3, kHelpMenu = 4 };

// A separator is written {nullptr, 0}: appendItems tests the text alone, so the id beside a null
// text is not read.
struct MenuEntry {
    const char* text;  // null for a separator
    int id;
};

// Under Find In Files: ends the searches that run.
const MenuEntry kEditItems[] = {
    {"Stop Find In Files", kStopFindInFiles},
};

const MenuEntry kViewItems[] = {
    {"View Log", kViewLog}, {nullptr, 0}, {"View As Text", kViewAsText}, {"View Detached", kViewDetached},
    {"Properties...", kProperties}, {nullptr, 0}, {"Recursive", kRecursive}, {"Settings...", kSettings},
    {nullptr, 0}, {"Close All", kCloseAll},
};

// createMenus puts these first in the Tools menu, then the Debug submenu, then kToolsTail; that is
// why the menu has two tables. The text after a tab only shows the shortcut. The key itself is
// bound in kAccelerators, so a shortcut has to be changed in both places.
const MenuEntry kToolsItems[] = {
    {"Compile", kCompile}, {"Build", kBuild}, {"Stop Build", kStopBuild}, {"Run\tCtrl+F5", kRun},
};

const MenuEntry kDebugItems[] = {
    {"Go\tF5", kGo}, {"Insert/Remove Breakpoint\tF9", kToggleBreakpoint}, {"Stop Debugging", kStopDebugging},
    {"Break Execution", kBreakExecution}, {nullptr, 0}, {"Step", kStep}, {"Step Into", kStepInto},
    {"Step Out", kStepOut}, {"Run to Cursor", kRunToCursor}, {nullptr, 0}, {"Modules...", kModules},
    {"Threads...", kThreads}, {"Registers...", kRegisters}, {"Memory...", kMemory},
    {"Disassembly...", kDisassembly}, {"Console...", kConsole}, {nullptr, 0},
};

// Two entries in this menu read "Format" but send different commands, kFormat and kFormatAll; only
// the id tells them apart.
const MenuEntry kToolsTail[] = {
    {"Format", kFormat}, {nullptr, 0}, {"Create TAR...", kCreateTar}, {"Create GZIP...", kCreateGzip},
    {nullptr, 0}, {"Format", kFormatAll}, {"Clean", kClean},
};

// The leading separator divides these entries from the ones already in the Help menu when
// createMenus runs.
const MenuEntry kHelpItems[] = {
    {nullptr, 0}, {"Tavrel Web Site", kWebSite}, {"Check for Software Updates", kCheckForUpdates},
};

// Check items like those the menu resource brings, so a command answered as
// checked (View Log, Recursive) shows its mark.
template <size_t N>
void appendItems(MenuHelper& helper, const MenuEntry (&entries)[N]) {
    // The array is taken by reference, so N comes from the table and the loop covers all of it; a
    // table can grow without a count to keep in step.
    for (const MenuEntry& entry : entries) {
        if (entry.text)
            helper.addCheckItem(String::borrowConstant(entry.text), entry.id);
        else
            helper.addSeparator();
    }
}

// A key may stand in the table once with control and once without: F5 alone sends kGo, Ctrl+F5
// sends kRun.
struct AcceleratorEntry {
    int key;
    bool control;
    int id;
};

// Function key codes follow one another, so VK_F1 + 8 is F9, the key shown beside the breakpoint
// command in the Debug menu and in its tool tip.
const AcceleratorEntry kAccelerators[] = {
    {'C', true, kCopy}, {'V', true, kPaste}, {'X', true, kCut}, {'Y', true, kRedo}, {'Z', true, kUndo},
    {'F', true, kFindInFiles}, {'H', true, kReplace}, {KeyEvent::VK_F4, false, kNextPane},
    {KeyEvent::VK_F5, false, kGo}, {KeyEvent::VK_F5, true, kRun}, {KeyEvent::VK_F1 + 8, false, kToggleBreakpoint},
    {'N', true, kNewWorkspace},
    {'O', true, kOpenWorkspace}, {'P', true, kPrint}, {'S', true, kSaveWorkspace},
    {KeyEvent::VK_F1, false, kHelp}, {KeyEvent::VK_F1, true, kHelp},
};

struct ToolEntry {
    int id;     // -1 with image -2: a separator
    int image;
    const char* tip;  // null: added without a tip
};

// Its null tip makes createToolBar add it through the addItem without a tip, as it does for the
// print button.
constexpr ToolEntry kSeparator = {JToolBar::NO_COMMAND, JToolBar::SEPARATOR_IMAGE, nullptr};

// The order here is the order on the bar. The image numbers pick from the image list that
// initInstance sets on the bar, so an entry can be moved without touching its number.
const ToolEntry kToolItems[] = {
    {kNewWorkspace, 130, "New Workspace"}, {kOpenWorkspace, 131, "Open Workspace"}, kSeparator,
    {kSave, 132, "Save (Ctrl+S)"}, {kSaveAll, 128, "Save All"}, kSeparator,
    {kCut, 133, "Cut (Ctrl+X)"}, {kCopy, 134, "Copy (Ctrl+C)"}, {kPaste, 135, "Paste (Ctrl+V)"}, kSeparator,
    {kUndo, 115, "Undo (Ctrl+Z)"}, {kRedo, 116, "Redo (Ctrl+Y)"}, kSeparator,
    {kPrint, 136, nullptr}, kSeparator,
    {kFind, 110, "Find"}, {kFindInFiles, 111, "Find in Files (Ctrl+F)"}, kSeparator,
    {kViewDetached, 140, "View Detached"}, {kProperties, 117, "Properties"}, {kFormat, 155, "Format"},
    kSeparator,
    {kCompile, 120, "Compile"}, {kBuild, 121, "Build"}, {kStopBuild, 125, "Stop Build"},
    {kRun, 122, "Run (Ctrl+F5)"}, {kGo, 123, "Go (F5)"},
    {kToggleBreakpoint, 124, "Insert/Remove Breakpoint (F9)"}, kSeparator,
    {kRecursive, 150, "Recursive"}, {kSettings, 118, "Settings"}, kSeparator,
    {kHelp, 139, "Help"}, {kCheckForUpdates, 99, "Check for Software Updates"},
    {kWebSite, 59, "Tavrel Web Site"}, {JToolBar::NO_COMMAND, 138, nullptr},
};

// The print button has no tip and starts disabled.
constexpr int kPrintCommand = kPrint;

// Takes the pointer by reference so that the caller's own variable becomes null; a second call on
// it then does nothing.
template <class T>
void releaseAndClear(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace
}  // namespace WendleAppLocal

// Descriptions and patterns alternate between single bars, and a double bar ends the list. The
// string is made on the first call and not deleted, so the returned reference stays good until the
// process ends.
const String& WendleApp::workspaceFilter() {
    static String* s_filter = new String("Workspace Files (*.src)|*.src|All Files (*.*)|*.*||");
    return *s_filter;
}

// The pointers stay null until initInstance fills them, so code that can run before then has to
// test them.
WendleApp::WendleApp(CodeModule::Handle)
    : m_pStatusBar(nullptr), m_pToolBar(nullptr), m_pObjectActions(nullptr), m_pFrame(nullptr), m_pContent(nullptr),
      m_pSaveFile(nullptr), m_pSettings(nullptr), m_bBusy(false), m_strWebSite("https://tavrel.example") {
    // The settings class is registered here, ahead of loadSettings, which looks for a stored
    // object of that class.
    registerWendleSettingsClass();
    // The qualified name runs the base step alone. An unqualified call would run
    // WendleApp::initInstance in the middle of construction.
    JWinApp::initInstance();
}

// Gives back the five references the object holds. m_pSettings and m_pObjectActions are plain
// pointers without a reference of their own and must not be released here.
WendleApp::~WendleApp() {
    // The tool bar outlives the application in the global dispatcher.
    if (m_pToolBar) m_pToolBar->setActionListener(nullptr);
    WendleAppLocal::releaseAndClear(m_pSaveFile);
    WendleAppLocal::releaseAndClear(m_pContent);
    WendleAppLocal::releaseAndClear(m_pFrame);
    WendleAppLocal::releaseAndClear(m_pToolBar);
    WendleAppLocal::releaseAndClear(m_pStatusBar);
}

// Asks the held object for its Frame interface on each call. Callers test the result for null and
// do not release it.
Frame* WendleApp::getFrame() const { return queryInterfaceOf<Frame>(m_pFrame, IID_Frame); }

// The steps lean on each other: the settings give the positions, sizes and file name used further
// down, initMenusAndImages comes before the image list and menu bar are fetched, and the frame is
// shown last, once it is filled.
bool WendleApp::initInstance() {
    registerAllModules();
    loadSettings();
    ObjectActions* global = globalObjectActions();
    global->initMenusAndImages(kMainMenuId, kImageStripId);

    m_pToolBar = new JToolBar;
    m_pToolBar->setImageList(global->getImageList());
    global->addToolBar(m_pToolBar);

    // detach hands the reference over to the raw member, and the destructor gives it back. The
    // frame below is held in the same way.
    m_pContent = globalRuntime()->createObject(String("Wendle")).detach();
    // From here on, action events of the content arrive in actionPerformed.
    if (ActionEventSource* source = queryInterfaceOf<ActionEventSource>(m_pContent, IID_ActionEventSource))
        source->addActionListener(asListener());

    m_pFrame = globalRuntime()->createObject(String("JFrameAutoClose")).detach();
    Frame* frame = getFrame();
    // On this way out the tool bar and the content are already made; they stay in their members
    // for the destructor to release.
    if (!frame) {
        globalCodeModule().trace("WendleApp : the main frame cannot be made\n");
        return false;
    }
    JDockingLayout* docking = new JDockingLayout;
    frame->setLayout(docking);
    // Gives up the reference that came from new. Later code reaches the layout through the frame,
    // as saveFrameState does with getLayout.
    docking->Release();

    MenuBar* menuBar = global->getMenuBar();
    // The menus are filled before the bar is handed to the frame.
    if (menuBar) createMenus(menuBar);
    addAccelerators(frame);
    frame->setMenuBar(menuBar);

    if (Component* content = queryInterfaceOf<Component>(m_pContent, IID_Component))
        frame->add(content, JBorderLayout::CENTER);

    createToolBar(m_pToolBar);
    // The listener is a plain pointer back to this object, which is why the destructor takes it
    // off again.
    m_pToolBar->setActionListener(asListener());
    frame->add(m_pToolBar, m_pSettings->m_strToolbarPos.c_str());
    const String& position = m_pSettings->m_strToolbarPos;
    // West and east are the upright edges, so a bar docked there must not be horizontal. The
    // default position WEST gives setHorizontal(false); any position other than these two gives
    // true.
    m_pToolBar->setHorizontal(!position.equals(String::borrowConstant(JBorderLayout::WEST)) &&
                              !position.equals(String::borrowConstant(JBorderLayout::EAST)));
    m_pToolBar->setVisible(m_pSettings->isShowToolBar());

    m_pStatusBar = new JStatusBar;
    m_pStatusBar->setText(String(JStatusBar::kReadyText));
    frame->add(m_pStatusBar, JBorderLayout::SOUTH);
    m_pStatusBar->setVisible(m_pSettings->isShowStatusBar());

    frame->setBounds(m_pSettings->m_x, m_pSettings->m_y, m_pSettings->m_width, m_pSettings->m_height);
    SmartObject<Font> font = makeObject<Font>(m_pSettings->m_fontName, Font::PLAIN, m_pSettings->m_fontSize);
    frame->setFont(font);
    frame->setTitle(globalCodeModule().getName());

    // Loads the workspace named in the settings, so it needs both the settings and the content in
    // place. After a first start that name is empty, and loadFile is called with an empty name.
    setSaveFile(queryInterfaceOf<ISaveFile>(m_pContent, IID_ISaveFile));

    // The content's own dispatcher keeps the states; without a content that
    // answers for its viewers the global one does.
    IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(m_pContent, IID_IObjectViewer);
    // Until this line m_pObjectActions is null. OnIdle, outOfMemoryCaught and onCommand test it
    // for that reason.
    m_pObjectActions = viewer && viewer->getOwner() ? viewer->getOwner() : global;
    m_pObjectActions->updateCommandStates();
    frame->show();
    return true;
}

void WendleApp::loadSettings() {
    // Stored settings are used just as they are; the defaults below apply only when none are
    // found.
    m_pSettings = findStoredSettings();
    if (m_pSettings) return;
    SmartObject<WendleSettings> settings = makeObject<WendleSettings>();
    // m_pSettings takes no reference and the local one ends with this method, so afterwards the
    // object lives by what the store holds.
    storeSettings(settings);
    m_pSettings = settings;
    // The first window has its corner at 50, 20 and measures 880 by 680, so it reaches to 930
    // across and 700 down.
    m_pSettings->m_x = 50;
    m_pSettings->m_y = 20;
    m_pSettings->m_width = 880;
    m_pSettings->m_height = 680;
    m_pSettings->m_fontName = String("MS Sans Serif");
    m_pSettings->m_fontSize = 9;
    m_pSettings->m_strToolbarPos = String(JBorderLayout::WEST);
    m_pSettings->m_flags = WendleSettings::SHOW_TOOL_BAR | WendleSettings::SHOW_STATUS_BAR;
}

// Refreshes only on the call with count 0 and only when updates are pending, so several commands
// handled before the program falls idle can share one refresh. The base class still gets every
// call, and its result is the one returned.
bool WendleApp::OnIdle(int count) {
    if (count == 0 && m_pObjectActions && m_pObjectActions->getPendingUpdates() > 0)
        m_pObjectActions->updateCommandStates();
    return JWinApp::OnIdle(count);
}

void WendleApp::outOfMemoryCaught() {
    // Cached results are the storage that can always be made again.
    dropCachedResults();
    // A message that exists already is used, so no new text has to be put together while storage
    // is short. The cache is dropped first because the log and the status bar may need room to
    // take the line.
    const String& line = OutOfMemoryError::ms_message;
    if (ProjectLog* log = m_pObjectActions ? m_pObjectActions->getProjectLog() : nullptr) log->addText(line);
    if (m_pStatusBar) m_pStatusBar->setText(line);
}

// Copies the frame's state into the settings object, so it has to run while the frame and its bars
// still exist. A missing bar is recorded as not shown.
void WendleApp::saveFrameState() {
    Frame* frame = getFrame();
    if (!frame || !m_pSettings) return;
    RectangleOb bounds = frame->getBounds();
    m_pSettings->m_x = bounds.getX();
    m_pSettings->m_y = bounds.getY();
    m_pSettings->m_width = bounds.getWidth();
    m_pSettings->m_height = bounds.getHeight();
    m_pSettings->setShowToolBar(m_pToolBar && m_pToolBar->isVisible());
    m_pSettings->setShowStatusBar(m_pStatusBar && m_pStatusBar->isVisible());
    DockingManager* docking = queryInterfaceOf<DockingManager>(frame->getLayout(), IID_DockingManager);
    String position = docking && m_pToolBar ? docking->getPosition(m_pToolBar) : String();
    // An empty position, which is also what a layout without a DockingManager gives, leaves the
    // earlier one standing, so the next start still has a place to dock the bar.
    if (!position.isEmpty()) m_pSettings->m_strToolbarPos = position;
}

// Holds one reference to the save file and gives back the one before. Passing the same object
// again keeps the reference but loads the file once more; passing null only lets the old one go.
void WendleApp::setSaveFile(ISaveFile* saveFile) {
    if (saveFile != m_pSaveFile) {
        if (saveFile) saveFile->AddRef();
        if (m_pSaveFile) m_pSaveFile->Release();
        m_pSaveFile = saveFile;
    }
    if (!m_pSaveFile) return;
    m_pSaveFile->loadFile(m_pSettings->m_fileName);
    // Setting the name to itself leaves it unchanged, but a name that is not empty moves to the
    // end of the recent list.
    m_pSettings->setFileName(m_pSettings->m_fileName);
}

// --- Menus, accelerators, tool bar -----------------------------------------------------------

void WendleApp::createMenus(MenuBar* menuBar) {
    // Menus are found by their position in the bar, so the menu enum must match the order in the
    // resource.
    MenuHelper edit(menuBar->getMenu(WendleAppLocal::kEditMenu));
    WendleAppLocal::appendItems(edit, WendleAppLocal::kEditItems);

    MenuHelper view(menuBar->getMenu(WendleAppLocal::kViewMenu));
    WendleAppLocal::appendItems(view, WendleAppLocal::kViewItems);

    MenuHelper tools(menuBar->getMenu(WendleAppLocal::kToolsMenu));
    // Drops the item that stands first in the Tools menu before this code adds its own.
    tools.remove(0);
    WendleAppLocal::appendItems(tools, WendleAppLocal::kToolsItems);
    // addMenu is called between the two tables, which places Debug after "Run" and before
    // "Format".
    MenuHelper debug(tools.addMenu(String("Debug")));
    WendleAppLocal::appendItems(debug, WendleAppLocal::kDebugItems);
    WendleAppLocal::appendItems(tools, WendleAppLocal::kToolsTail);

    MenuHelper help(menuBar->getMenu(WendleAppLocal::kHelpMenu));
    WendleAppLocal::appendItems(help, WendleAppLocal::kHelpItems);

    Menu* file = menuBar->getMenu(WendleAppLocal::kFileMenu);
    // The recent files submenu is expected third from the end: in a File menu of 10 items that is
    // index 7. Items added at the end of that menu shift it. When the item found there is no
    // submenu, the step is skipped.
    MenuItem* recentItem = file ? file->getItem(file->getItemCount() - 3) : nullptr;
    if (Menu* recent = recentItem ? recentItem->asMenu() : nullptr) {
        MenuHelper helper(recent);
        helper.remove(0);
        // The item's text is the file path itself, and onCommand reads the path back from it, so
        // the text must not be decorated.
        helper.addItem(m_pSettings->m_fileName, CommandId::kRecentWorkspace);
    }
}

void WendleApp::addAccelerators(Frame* frame) {
    // The id travels as text: valueOf writes it here, and actionPerformed turns it back into a
    // number with parseCommandId.
    for (const WendleAppLocal::AcceleratorEntry& entry : WendleAppLocal::kAccelerators)
        frame->addAccelerator(String::valueOf(entry.id), entry.key, entry.control, false);
}

void WendleApp::createToolBar(JToolBar* toolBar) {
    for (const WendleAppLocal::ToolEntry& entry : WendleAppLocal::kToolItems) {
        if (entry.tip)
            toolBar->addItem(entry.id, entry.image, String::borrowConstant(entry.tip));
        else
            toolBar->addItem(entry.id, entry.image);
    }
    // Has to follow the loop, since the button must be on the bar before it can be disabled.
    toolBar->setItemEnabled(WendleAppLocal::kPrintCommand, false);
    SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), Font::PLAIN, 9);
    toolBar->setFont(font);
}

// --- Commands ---------------------------------------------------------------------------------------

void WendleApp::actionPerformed(ActionEvent* event) {
    // While the content works on a command, events it sends back to this listener are dropped;
    // otherwise they would be passed to it again without end.
    if (m_bBusy || !event) return;
    if (onCommand(parseCommandId(event->getActionCommand()))) return;
    ActionListener* content = queryInterfaceOf<ActionListener>(m_pContent, IID_ActionListener);
    if (!content) return;
    // The flag covers just the call into the content, not onCommand above.
    FlagScope busy(m_bBusy);
    content->actionPerformed(event);
}

// The result says whether the id belongs to the application, not whether the command succeeded: a
// cancelled Exit still returns true. False sends the event on to the content.
bool WendleApp::onCommand(int id) {
    switch (id) {
    case CommandId::kCloseAll: {
        JAppContext* context = JAppContext::get();
        // Runs from the last frame down, so that a frame leaving the list does not shift those
        // still to be visited: of frames 0 to 3, closing 3 leaves 0 to 2 in place. The main frame
        // stays open.
        for (int i = context->getFrameCount() - 1; i >= 0; --i) {
            JFrameAutoClose* frame = context->getFrame(i);
            if (frame && frame != context->getMainFrame()) frame->close();
        }
        break;
    }
    case CommandId::kNewWorkspace: openWorkspace(String()); break;
    case CommandId::kOpenWorkspace: {
        SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
        FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
        if (!prompt) break;
        prompt->setFilter(workspaceFilter());
        prompt->setOwner(queryInterfaceOf<Component>(m_pFrame, IID_Component));
        prompt->show();
        // The test for an empty path matters: openWorkspace takes an empty name as a request for a
        // new workspace, so a cancelled prompt must not get there.
        if (!prompt->getPath().isEmpty()) openWorkspace(prompt->getPath());
        break;
    }
    case CommandId::kFileClose: globalCodeModule().messageBox(String("File Close")); break;
    case CommandId::kSaveWorkspace:
        if (!m_pSettings->m_fileName.isEmpty())
            saveWorkspace(m_pSettings->m_fileName);
        else
            saveWorkspaceAs();
        break;
    case CommandId::kSaveWorkspaceAs: saveWorkspaceAs(); break;
    case CommandId::kRecentWorkspace: {
        Frame* frame = getFrame();
        MenuBar* bar = frame ? frame->getMenuBar() : nullptr;
        MenuHelper first(bar ? bar->getMenu(0) : nullptr);
        MenuItem* item = first.findItem(CommandId::kRecentWorkspace);
        // An empty text is stopped here for the same reason as in Open Workspace: it would start a
        // new workspace.
        if (item && !item->getText().isEmpty()) openWorkspace(item->getText());
        break;
    }
    case CommandId::kExit:
        // Nothing has been hidden or closed at this point, so a false answer leaves the program as
        // it was, apart from files already saved.
        if (!saveAllModified()) break;
        // The window goes at once; what ends the program after it takes a
        // while on a busy disk.
        showWindow(false);
        JAppContext::quit();
        break;
    case CommandId::kAbout: makeObject<DlgAbout>(globalCodeModule().getName())->doModal(); break;
    case CommandId::kHelp: openHelp(); break;
    case CommandId::kCheckForUpdates: openWebPage(String("products_wendle_update.html")); break;
    case CommandId::kWebSite: openWebPage(String()); break;
    case CommandId::kShowToolBar: toggle(m_pToolBar); break;
    case CommandId::kShowStatusBar: toggle(m_pStatusBar); break;
    default: return false;
    }
    // Asks for a refresh of the command states after each command handled here; OnIdle carries it
    // out.
    if (m_pObjectActions) m_pObjectActions->postUpdate();
    return true;
}

namespace WendleAppLocal {
namespace {

// A DataFile gives its path, another object its toString, and null an empty text. The cast is
// valid only behind the isKindOf test.
String pathOfListed(Object* file) {
    if (file && DataFile::s_class.isKindOf(file)) return static_cast<DataFile*>(file)->getPath();
    return file ? file->toString() : String();
}

// One line per file, as the prompts name them.
String listedPaths(ModifiedFiles* files) {
    String lines;
    // Each path brings its own line break in front, so the list can be joined straight onto a
    // question or message that has none at its end.
    for (int i = 0; i < files->size(); ++i) lines = lines + String("\n") + pathOfListed(files->getObject(i));
    return lines;
}

}  // namespace
}  // namespace WendleAppLocal

// Unsaved texts are offered for saving as "Save All" saves them, then the
// changed workspace; a file that cannot be written keeps the program open,
// with the log saying why.
bool WendleApp::saveAllModified() { return saveModifiedFiles() && saveChangedWorkspace(); }

bool WendleApp::saveModifiedFiles() {
    ModifiedFiles* modified = m_pObjectActions ? m_pObjectActions->getModifiedFiles() : nullptr;
    if (!modified || modified->size() == 0) return true;
    int answer = globalCodeModule().messageBox(String("Save changes to these files?\n") + WendleAppLocal::listedPaths(modified),
                                               MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) return true;
    // Whatever is neither Yes nor No counts as Cancel and keeps the program running.
    if (answer != IDYES) return false;
    // The user chose to end: the window goes while the files are written,
    // and comes back only if one of them cannot be.
    showWindow(false);
    ObjectActionContext ctx(modified, m_pObjectActions);
    m_pObjectActions->performCommand(&ctx, CommandId::kSaveAll);
    // The list doubles as the result: this relies on Save All taking each file it has written out
    // of the same list. What is left could not be saved, and the message below names exactly that.
    if (modified->size() == 0) return true;
    showWindow(true);
    globalCodeModule().messageBox(String("These files could not be saved; the log says why:\n") + WendleAppLocal::listedPaths(modified),
                                  MB_OK | MB_ICONERROR);
    m_pObjectActions->postUpdate();
    return false;
}

void WendleApp::showWindow(bool shown) {
    if (Component* window = queryInterfaceOf<Component>(m_pFrame, IID_Component)) window->setVisible(shown);
}

// The new state is not stored here; getCommandState and saveFrameState read it from the bar
// itself.
void WendleApp::toggle(JComponent* bar) {
    if (bar) bar->setVisible(!bar->isVisible());
}

bool WendleApp::saveWorkspaceAs() {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return false;
    prompt->setMode(FileDialog::SAVE);
    prompt->setFilter(workspaceFilter());
    if (!m_pSettings->m_fileName.isEmpty()) prompt->setFile(m_pSettings->m_fileName);
    prompt->show();
    String path = prompt->getPath();
    // A cancelled prompt counts as not saved, which makes saveChangedWorkspace keep the open
    // workspace.
    if (path.isEmpty()) return false;
    bool saved = m_pSaveFile && m_pSaveFile->saveFile(path);
    m_pSettings->setFileName(path);
    return saved;
}

namespace WendleAppLocal {
namespace {

constexpr const char* kSaveWorkspaceQuestion = "Save the changed workspace?";

// What the question names: the workspace's file, or that it has none yet,
// and each changed project with its file.
String describeChanges(const String& workspaceFile, bool workspaceChanged,
                       const std::vector<SmartObject<BuildProject>>& projects) {
    // A changed workspace without a file and one changed project A in a.prj give two lines:
    // "Workspace: a new workspace, never saved" and "Project A: a.prj". A workspace that has not
    // changed gets no line, even when its projects do.
    String lines;
    if (workspaceChanged)
        lines = lines + String("\nWorkspace: ") +
                (workspaceFile.isEmpty() ? String("a new workspace, never saved") : workspaceFile);
    for (const SmartObject<BuildProject>& project : projects)
        lines = lines + String("\nProject ") + project->m_name + String(": ") + project->m_fileName;
    return lines;
}

}  // namespace
}  // namespace WendleAppLocal

// Before the workspace goes: Yes saves what changed (the projects first,
// since saving one under a new name links it into the workspace), No lets
// it go, Cancel keeps everything as it is.
bool WendleApp::saveChangedWorkspace() {
    // The questions below need methods of Wendle itself, not an interface. Content of another
    // class has nothing to ask about, so the caller may go on.
    Wendle* content = dynamic_cast<Wendle*>(m_pContent);
    if (!content || !m_pSaveFile) return true;
    bool changed = content->isWorkspaceChanged();
    std::vector<SmartObject<BuildProject>> projects = content->changedProjects();
    if (!changed && projects.empty()) return true;
    String question = String(WendleAppLocal::kSaveWorkspaceQuestion) + WendleAppLocal::describeChanges(m_pSettings->m_fileName, changed, projects);
    int answer = globalCodeModule().messageBox(question, MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDNO) return true;
    if (answer != IDYES) return false;
    if (!content->saveChangedProjects()) return false;
    // Asks again instead of using the earlier answer: saving a project under a new name can change
    // a workspace that was unchanged before.
    if (!content->isWorkspaceChanged()) return true;
    // A failed save has been reported by the save itself; the program stays.
    if (!m_pSettings->m_fileName.isEmpty()) return m_pSaveFile->saveFile(m_pSettings->m_fileName);
    return saveWorkspaceAs();
}

// The cases must stay in step with onCommand: an id handled there but absent here would have its
// state asked of the content. A query that comes back while the content is answering gets
// STATE_NOT_HANDLED, which ends the circle.
int WendleApp::getCommandState(const String& command) {
    if (m_bBusy) return STATE_NOT_HANDLED;
    switch (parseCommandId(command)) {
    case CommandId::kNewWorkspace:
    case CommandId::kOpenWorkspace:
    case CommandId::kFileClose:
    case CommandId::kSaveWorkspace:
    case CommandId::kSaveWorkspaceAs:
    case CommandId::kRecentWorkspace:
    case CommandId::kAbout:
    case CommandId::kExit:
    case CommandId::kHelp:
    case CommandId::kCheckForUpdates:
    case CommandId::kWebSite: return STATE_ENABLED;
    // The count includes the main frame, which Close All leaves open, so with one frame there is
    // nothing to close.
    case CommandId::kCloseAll: return JAppContext::get()->getFrameCount() <= 1 ? STATE_DISABLED : STATE_ENABLED;
    case CommandId::kShowToolBar: return m_pToolBar && m_pToolBar->isVisible() ? STATE_CHECKED : STATE_ENABLED;
    case CommandId::kShowStatusBar: return m_pStatusBar && m_pStatusBar->isVisible() ? STATE_CHECKED : STATE_ENABLED;
    default: break;
    }
    ActionListenerEx* content = queryInterfaceOf<ActionListenerEx>(m_pContent, IID_ActionListenerEx);
    if (!content) return STATE_NOT_HANDLED;
    FlagScope busy(m_bBusy);
    return content->getState(command);
}

// Opening the file that is open already does nothing; a new workspace (an
// empty name) is made also while the open one has no file yet, so that its
// changes are asked about rather than silently kept.
void WendleApp::openWorkspace(const String& name) {
    if (!m_pSaveFile || (!name.isEmpty() && name.equals(m_pSettings->m_fileName))) return;
    // Comes before the name changes, because saving the old workspace still needs the old name in
    // the settings.
    if (!saveChangedWorkspace()) return;
    m_pSettings->setFileName(name);
    m_pSaveFile->loadFile(m_pSettings->m_fileName);
}

void WendleApp::openWebPage(const String& page) {
    String address = m_strWebSite;
    // The slash is added only together with a page, so an empty page opens the bare address.
    if (!page.isEmpty()) address = address + String("/") + page;
    openOrTell(address);
}

// The help page is installed beside the program.
void WendleApp::openHelp() { openOrTell(globalCodeModule().getFullPath() + String("/wendle_help.html")); }

void WendleApp::openOrTell(const String& target) {
    if (openWithDesktop(target)) return;
    globalCodeModule().messageBox(String("Cannot open ") + target + String(": ") + getDesktopOpener() +
                                  String(" is not installed."));
}

// The result of the save is not passed on; saveChangedWorkspace and saveWorkspaceAs call saveFile
// themselves because they need it.
void WendleApp::saveWorkspace(const String& name) {
    if (m_pSaveFile) m_pSaveFile->saveFile(name);
}
