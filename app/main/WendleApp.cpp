#include "WendleApp.h"

#include <charconv>

#include "ProgramModule.h"
#include "Registration.h"
#include "SettingsStore.h"
#include "actions/ObjectActions.h"
#include "larkwin/Prompts.h"
#include "resources/ProgramResources.h"

LARK_IMPLEMENT_CLASS_WITH(WendleApp, "JWinApp", (void)storage)
LARK_BEGIN_INTERFACE_MAP(WendleApp, CodeObject)
LARK_INTERFACE(WendleApp, ActionListenerEx)
{&IID_ActionListener, interfaceOffset<WendleApp, ActionListener, ActionListenerEx>()},
LARK_END_INTERFACE_MAP()

// The one instance is made by WinMain, never by name: the class is not
// registered, and its pool holds few objects.
static const bool s_wendleAppPool = (WendleApp::s_class.setElementsPerBlock(4), true);

namespace {

// Command ids of the application.
enum Command {
    kCheckForUpdates = 2203,
    kWebSite = 2205,
    kCloseAll = 2206,
    kNewWorkspace = 57600,
    kOpenWorkspace = 57601,
    kFileClose = 57602,
    kSaveWorkspace = 57603,
    kSaveWorkspaceAs = 57604,
    kRecentWorkspace = 57616,
    kAbout = 57664,
    kExit = 57665,
    kHelp = 57670,
    kShowToolBar = 59392,
    kShowStatusBar = 59393,
};

// Menu positions in the bar.
enum { kFileMenu = 0, kViewMenu = 2, kToolsMenu = 3, kHelpMenu = 4 };

struct MenuEntry {
    const char* text;  // null for a separator
    int id;
};

const MenuEntry kViewItems[] = {
    {"View Log", 2200},      {nullptr, 0},      {"View As Text", 1101}, {"View Detached", 1102},
    {"Properties...", 1100}, {nullptr, 0},      {"Recursive", 2201},    {"Settings...", 2202},
    {nullptr, 0},            {"Close All", 2206},
};

const MenuEntry kToolsItems[] = {
    {"Compile", 1004}, {"Build", 1002}, {"Stop Build", 1003}, {"Run\tCtrl+F5", 1005},
};

const MenuEntry kDebugItems[] = {
    {"Go\tF5", 1050},         {"Insert/Remove Breakpoint\tF9", 1052}, {"Stop Debugging", 1051},
    {"Break Execution", 1057}, {nullptr, 0},                          {"Step", 1053},
    {"Step Into", 1054},      {"Step Out", 1055},                     {"Run to Cursor", 1056},
    {nullptr, 0},             {"Modules...", 1062},                   {"Threads...", 1058},
    {"Registers...", 1059},   {"Memory...", 1060},                    {"Disassembly...", 1061},
    {"Console...", 1067},     {nullptr, 0},
};

const MenuEntry kToolsTail[] = {
    {"Format", 1110}, {nullptr, 0}, {"Create TAR...", 1012}, {"Create GZIP...", 1011}, {nullptr, 0},
    {"Format", 1000}, {"Clean", 1006},
};

const MenuEntry kHelpItems[] = {
    {nullptr, 0}, {"Tavrel Web Site", 2205}, {"Check for Software Updates", 2203},
};

template <size_t N>
void appendItems(MenuHelper& helper, const MenuEntry (&entries)[N]) {
    for (const MenuEntry& entry : entries) {
        if (entry.text)
            helper.addItem(String::borrowConstant(entry.text), entry.id);
        else
            helper.addSeparator();
    }
}

struct AcceleratorEntry {
    int key;
    bool control;
    int id;
};

const AcceleratorEntry kAccelerators[] = {
    {'C', true, 57634},  {'V', true, 57637},  {'X', true, 57635},  {'Y', true, 57644},
    {'Z', true, 57643},  {'F', true, 57636},  {'H', true, 57641},  {KeyEvent::VK_F4, false, 58128},
    {KeyEvent::VK_F5, false, 1050}, {KeyEvent::VK_F5, true, 1005}, {'N', true, 57600}, {'O', true, 57601},
    {'P', true, 57607},  {'S', true, 57603},  {KeyEvent::VK_F1, false, 57670}, {KeyEvent::VK_F1, true, 57670},
};

struct ToolEntry {
    int id;     // -1 with image -2: a separator
    int image;
    const char* tip;  // null: added without a tip
};

constexpr ToolEntry kSeparator = {JToolBar::NO_COMMAND, JToolBar::SEPARATOR_IMAGE, nullptr};

const ToolEntry kToolItems[] = {
    {57600, 130, "New Workspace"},   {57601, 131, "Open Workspace"},  kSeparator,
    {57856, 132, "Save (Ctrl+S)"},   {57613, 128, "Save All"},        kSeparator,
    {57635, 133, "Cut (Ctrl+X)"},    {57634, 134, "Copy (Ctrl+C)"},   {57637, 135, "Paste (Ctrl+V)"},
    kSeparator,
    {57643, 115, "Undo (Ctrl+Z)"},   {57644, 116, "Redo (Ctrl+Y)"},   kSeparator,
    {57607, 136, nullptr},           kSeparator,
    {57858, 110, "Find"},            {57636, 111, "Find in Files (Ctrl+F)"}, kSeparator,
    {1102, 140, "View Detached"},    {1100, 117, "Properties"},       {1110, 155, "Format"},
    kSeparator,
    {1004, 120, "Compile"},          {1002, 121, "Build"},            {1003, 125, "Stop Build"},
    {1005, 122, "Run (Ctrl+F5)"},    {1050, 123, "Go (F5)"},          {1052, 124, "Insert/Remove Breakpoint (F9)"},
    kSeparator,
    {2201, 150, "Recursive"},        {2202, 118, "Settings"},         kSeparator,
    {57670, 139, "Help"},            {2203, 99, "Check for Software Updates"}, {2205, 59, "Tavrel Web Site"},
    {JToolBar::NO_COMMAND, 138, nullptr},
};

// The print button has no tip and starts disabled.
constexpr int kPrintCommand = 57607;

int parseCommand(const String& text) {
    int id = 0;
    const char* begin = text.c_str();
    auto result = std::from_chars(begin, begin + text.length(), id);
    return result.ec == std::errc() && result.ptr == begin + text.length() ? id : 0;
}

template <class T>
void releaseAndClear(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

const String& WendleApp::workspaceFilter() {
    static String* s_filter = new String("Workspace Files (*.src)|*.src|All Files (*.*)|*.*||");
    return *s_filter;
}

WendleApp::WendleApp(CodeModule::Handle)
    : m_pStatusBar(nullptr), m_pToolBar(nullptr), m_pObjectActions(nullptr), m_pFrame(nullptr), m_pContent(nullptr),
      m_pSaveFile(nullptr), m_pSettings(nullptr), m_bBusy(false) {
    registerWendleSettingsClass();
    JWinApp::initInstance();
}

WendleApp::~WendleApp() {
    // The tool bar outlives the application in the global dispatcher.
    if (m_pToolBar) m_pToolBar->setActionListener(nullptr);
    releaseAndClear(m_pSaveFile);
    releaseAndClear(m_pContent);
    releaseAndClear(m_pFrame);
    releaseAndClear(m_pToolBar);
    releaseAndClear(m_pStatusBar);
}

Frame* WendleApp::getFrame() const { return queryInterfaceOf<Frame>(m_pFrame, IID_Frame); }

bool WendleApp::initInstance() {
    registerAllModules();
    loadSettings();
    ObjectActions* global = globalObjectActions();
    global->initMenusAndImages(kMainMenuId, kImageStripId);

    m_pToolBar = new JToolBar;
    m_pToolBar->setImageList(global->getImageList());
    global->addToolBar(m_pToolBar);

    m_pContent = globalRuntime()->createObject(String("Wendle")).detach();
    if (ActionEventSource* source = queryInterfaceOf<ActionEventSource>(m_pContent, IID_ActionEventSource))
        source->addActionListener(asListener());

    m_pFrame = globalRuntime()->createObject(String("JFrameAutoClose")).detach();
    Frame* frame = getFrame();
    if (!frame) {
        globalCodeModule().trace("WendleApp : the main frame cannot be made\n");
        return false;
    }
    JDockingLayout* docking = new JDockingLayout;
    frame->setLayout(docking);
    docking->Release();

    MenuBar* menuBar = global->getMenuBar();
    if (menuBar) createMenus(menuBar);
    addAccelerators(frame);
    frame->setMenuBar(menuBar);

    if (Component* content = queryInterfaceOf<Component>(m_pContent, IID_Component))
        frame->add(content, JBorderLayout::CENTER);

    createToolBar(m_pToolBar);
    m_pToolBar->setActionListener(asListener());
    frame->add(m_pToolBar, m_pSettings->m_strToolbarPos.c_str());
    const String& position = m_pSettings->m_strToolbarPos;
    m_pToolBar->setHorizontal(!position.equals(String::borrowConstant(JBorderLayout::WEST)) &&
                              !position.equals(String::borrowConstant(JBorderLayout::EAST)));
    m_pToolBar->setVisible(m_pSettings->isShowToolBar());

    m_pStatusBar = new JStatusBar;
    m_pStatusBar->setText(String("Ready"));
    frame->add(m_pStatusBar, JBorderLayout::SOUTH);
    m_pStatusBar->setVisible(m_pSettings->isShowStatusBar());

    frame->setBounds(m_pSettings->m_x, m_pSettings->m_y, m_pSettings->m_width, m_pSettings->m_height);
    SmartObject<Font> font = makeObject<Font>(m_pSettings->m_fontName, Font::PLAIN, m_pSettings->m_fontSize);
    frame->setFont(font);
    frame->setTitle(globalCodeModule().getName());

    setSaveFile(queryInterfaceOf<ISaveFile>(m_pContent, IID_ISaveFile));

    // The content's own dispatcher takes over once the content answers for
    // its viewers; until then the global one keeps the states.
    m_pObjectActions = global;
    m_pObjectActions->updateCommandStates();
    frame->show();
    return true;
}

void WendleApp::loadSettings() {
    m_pSettings = findStoredSettings();
    if (m_pSettings) return;
    SmartObject<WendleSettings> settings = makeObject<WendleSettings>();
    storeSettings(settings);
    m_pSettings = settings;
    m_pSettings->m_x = 50;
    m_pSettings->m_y = 20;
    m_pSettings->m_width = 880;
    m_pSettings->m_height = 680;
    m_pSettings->m_fontName = String("MS Sans Serif");
    m_pSettings->m_fontSize = 9;
    m_pSettings->m_strToolbarPos = String(JBorderLayout::WEST);
    m_pSettings->m_flags = WendleSettings::SHOW_TOOL_BAR | WendleSettings::SHOW_STATUS_BAR;
}

bool WendleApp::OnIdle(int count) {
    if (count == 0 && m_pObjectActions && m_pObjectActions->getPendingUpdates() > 0)
        m_pObjectActions->updateCommandStates();
    return JWinApp::OnIdle(count);
}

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
    if (!position.isEmpty()) m_pSettings->m_strToolbarPos = position;
}

void WendleApp::setSaveFile(ISaveFile* saveFile) {
    if (saveFile != m_pSaveFile) {
        if (saveFile) saveFile->AddRef();
        if (m_pSaveFile) m_pSaveFile->Release();
        m_pSaveFile = saveFile;
    }
    if (!m_pSaveFile) return;
    m_pSaveFile->loadFile(m_pSettings->m_fileName);
    m_pSettings->setFileName(m_pSettings->m_fileName);
}

// --- Menus, accelerators, tool bar -----------------------------------------------------------

void WendleApp::createMenus(MenuBar* menuBar) {
    MenuHelper view(menuBar->getMenu(kViewMenu));
    appendItems(view, kViewItems);

    MenuHelper tools(menuBar->getMenu(kToolsMenu));
    tools.remove(0);
    appendItems(tools, kToolsItems);
    MenuHelper debug(tools.addMenu(String("Debug")));
    appendItems(debug, kDebugItems);
    appendItems(tools, kToolsTail);

    MenuHelper help(menuBar->getMenu(kHelpMenu));
    appendItems(help, kHelpItems);

    Menu* file = menuBar->getMenu(kFileMenu);
    MenuItem* recentItem = file ? file->getItem(file->getItemCount() - 3) : nullptr;
    if (Menu* recent = recentItem ? recentItem->asMenu() : nullptr) {
        MenuHelper helper(recent);
        helper.remove(0);
        helper.addItem(m_pSettings->m_fileName, kRecentWorkspace);
    }
}

void WendleApp::addAccelerators(Frame* frame) {
    for (const AcceleratorEntry& entry : kAccelerators)
        frame->addAccelerator(String::valueOf(entry.id), entry.key, entry.control, false);
}

void WendleApp::createToolBar(JToolBar* toolBar) {
    for (const ToolEntry& entry : kToolItems) {
        if (entry.tip)
            toolBar->addItem(entry.id, entry.image, String::borrowConstant(entry.tip));
        else
            toolBar->addItem(entry.id, entry.image);
    }
    toolBar->setItemEnabled(kPrintCommand, false);
    SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), Font::PLAIN, 9);
    toolBar->setFont(font);
}

// --- Commands ---------------------------------------------------------------------------------------

void WendleApp::actionPerformed(ActionEvent* event) {
    if (m_bBusy || !event) return;
    if (onCommand(parseCommand(event->getActionCommand()))) return;
    ActionListener* content = queryInterfaceOf<ActionListener>(m_pContent, IID_ActionListener);
    if (!content) return;
    m_bBusy = true;
    content->actionPerformed(event);
    m_bBusy = false;
}

bool WendleApp::onCommand(int id) {
    switch (id) {
    case kCloseAll: {
        JAppContext* context = JAppContext::get();
        for (int i = context->getFrameCount() - 1; i >= 0; --i) {
            JFrameAutoClose* frame = context->getFrame(i);
            if (frame && frame != context->getMainFrame()) frame->close();
        }
        break;
    }
    case kNewWorkspace: openWorkspace(String()); break;
    case kOpenWorkspace: {
        SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
        FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
        if (!prompt) break;
        prompt->setFilter(workspaceFilter());
        prompt->setOwner(queryInterfaceOf<Component>(m_pFrame, IID_Component));
        prompt->show();
        if (!prompt->getPath().isEmpty()) openWorkspace(prompt->getPath());
        break;
    }
    case kFileClose: globalCodeModule().messageBox(String("File Close")); break;
    case kSaveWorkspace:
        if (!m_pSettings->m_fileName.isEmpty())
            saveWorkspace(m_pSettings->m_fileName);
        else
            saveWorkspaceAs();
        break;
    case kSaveWorkspaceAs: saveWorkspaceAs(); break;
    case kRecentWorkspace: {
        Frame* frame = getFrame();
        MenuBar* bar = frame ? frame->getMenuBar() : nullptr;
        MenuHelper first(bar ? bar->getMenu(0) : nullptr);
        MenuItem* item = first.findItem(kRecentWorkspace);
        if (item && !item->getText().isEmpty()) openWorkspace(item->getText());
        break;
    }
    case kExit: JAppContext::quit(); break;
    case kShowToolBar: toggle(m_pToolBar); break;
    case kShowStatusBar: toggle(m_pStatusBar); break;
    default: return false;
    }
    if (m_pObjectActions) m_pObjectActions->postUpdate();
    return true;
}

void WendleApp::toggle(JComponent* bar) {
    if (bar) bar->setVisible(!bar->isVisible());
}

void WendleApp::saveWorkspaceAs() {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return;
    prompt->setMode(FileDialog::SAVE);
    prompt->setFilter(workspaceFilter());
    if (!m_pSettings->m_fileName.isEmpty()) prompt->setFile(m_pSettings->m_fileName);
    prompt->show();
    String path = prompt->getPath();
    if (path.isEmpty()) return;
    saveWorkspace(path);
    m_pSettings->setFileName(path);
}

int WendleApp::getCommandState(const String& command) {
    if (m_bBusy) return STATE_NOT_HANDLED;
    switch (parseCommand(command)) {
    case kNewWorkspace:
    case kOpenWorkspace:
    case kFileClose:
    case kSaveWorkspace:
    case kSaveWorkspaceAs:
    case kRecentWorkspace:
    case kAbout:
    case kExit:
    case kHelp:
    case kCheckForUpdates:
    case kWebSite: return STATE_ENABLED;
    case kCloseAll: return JAppContext::get()->getFrameCount() <= 1 ? STATE_DISABLED : STATE_ENABLED;
    case kShowToolBar: return m_pToolBar && m_pToolBar->isVisible() ? STATE_CHECKED : STATE_ENABLED;
    case kShowStatusBar: return m_pStatusBar && m_pStatusBar->isVisible() ? STATE_CHECKED : STATE_ENABLED;
    default: break;
    }
    ActionListenerEx* content = queryInterfaceOf<ActionListenerEx>(m_pContent, IID_ActionListenerEx);
    if (!content) return STATE_NOT_HANDLED;
    m_bBusy = true;
    int state = content->getState(command);
    m_bBusy = false;
    return state;
}

void WendleApp::openWorkspace(const String& name) {
    if (!m_pSaveFile || name.equals(m_pSettings->m_fileName)) return;
    m_pSettings->setFileName(name);
    m_pSaveFile->loadFile(m_pSettings->m_fileName);
}

void WendleApp::saveWorkspace(const String& name) {
    if (m_pSaveFile) m_pSaveFile->saveFile(name);
}
