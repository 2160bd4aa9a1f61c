/*
 * Builds the main window's content, routes its commands, and loads and saves the workspace. The
 * constructor makes the dispatcher, the tab sheet and the tabs in that order, and the destructor
 * cuts the callbacks before it releases them. A command or state query is tried here first, then
 * on the selected tab, the dispatcher and the focused component. Loading, saving, the browsers and
 * the settings dialog share one counted workspace root, which is null before the first load and
 * after a failed one. Unsaved workspace changes show as a difference between two texts of the
 * tree; changed build projects are found through their cached parse.
 */
#include "Wendle.h"

#include <sys/stat.h>

#include <functional>

#include "actions/IObjectAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActionContext.h"
#include "actions/ObjectActions.h"
#include "build/BuildModel.h"
#include "build/engine/BuildTreeActions.h"
#include "core/Module.h"
#include "filesets/FileSetType.h"
#include "filesets/NamedFileSet.h"
#include "io/Path.h"
#include "lang/Throwable.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"
#include "larkwin/Bars.h"
#include "larkwin/Component.h"
#include "larkwin/Dialogs.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Prompts.h"
#include "larkwin/Values.h"
#include "larkwin/TabSheet.h"
#include "revisions/SettingsPages.h"
#include "resources/CommandIds.h"
#include "viewers/ComponentEx.h"
#include "viewers/FileSetBrowser.h"
#include "viewers/FileSetViewers.h"

LARK_IMPLEMENT_CLASS(Wendle, CodeObject)
LARK_BEGIN_INTERFACE_MAP(Wendle, CodeObject)
    LARK_INTERFACE(Wendle, ISaveFile)
    LARK_INTERFACE(Wendle, ActionListener)
    LARK_INTERFACE(Wendle, ActionListenerEx)
    LARK_INTERFACE(Wendle, ActionEventSource)
    LARK_AGGREGATE_MEMBER(Wendle, m_pTabSheet)
    LARK_AGGREGATE_MEMBER(Wendle, m_pWorkspace)
LARK_END_INTERFACE_MAP()

namespace WendleLocal {
namespace {

// Empties a counted slot; the old object goes after the slot is cleared.
template <class T>
void releaseAndClear(T*& slot) {
    holdReference(slot, static_cast<T*>(nullptr));
}

// The window whose workspace takes the projects copied from templates: the
// one made last.
Wendle* s_pWorkspaceWindow = nullptr;

// A copied project becomes a file link at the top of the open workspace.
// Its notice goes to the window's own log and, since the command comes
// from a tab without a log pane, to the status bar too.
void linkCopiedProject(const String& file, const String& notice) {
    if (!s_pWorkspaceWindow) return;
    // Adds nothing when the root is missing or already has a file of that name; the notice is
    // shown either way.
    s_pWorkspaceWindow->linkFileAtTop(file);
    s_pWorkspaceWindow->getObjectActions()->getProjectLog()->addText(notice);
    if (JStatusBar* bar = JStatusBar::getMain()) bar->setText(notice);
}

// --- What a save keeps ------------------------------------------------------
// One line per node the workspace holds, so that two states compare as
// texts. Statuses and dates are left out, since browsing changes them; so
// are the children of a folder whose driver lists the disk, which the next
// start lists again. The workspace's own driver lists nothing by itself:
// what its folders hold came from the user (links, folders, scans).

void appendField(std::string& out, const String& text) {
    // The separator ends every field, an empty one too, so that "ab", "c" and "a", "bc" give
    // different texts. A null text adds the separator alone.
    if (text.c_str()) out.append(text.c_str(), static_cast<size_t>(text.length()));
    out += '\x1f';
}

// A set without a driver, or with a driver of another kind, counts as not listed, so its children
// do enter the saved text.
bool isListedFromDisk(FileSet* set) {
    SmartObject<IFileSetActions> driver = set->getType();
    auto* type = dynamic_cast<FileSetType*>(driver.get());
    return type && type->isDiskType();
}

// Writes one line: the kind letter (R root, S folder, F file), the class name, the path, then the
// fields of each class below that the node belongs to. A field added here makes its edits count as
// unsaved work, so it must not be one that browsing changes.
void describeNode(std::string& out, char kind, Object* node, const String& path) {
    out += kind;
    appendField(out, node->getClass()->getClassName());
    appendField(out, path);
    if (auto* set = asKind<NamedFileSet>(node)) {
        appendField(out, set->m_strName);
        appendField(out, set->m_strPath);
    }
    if (auto* file = asKind<NamedDataFile>(node)) {
        appendField(out, file->m_strName);
        appendField(out, file->m_strPath);
    }
    if (auto* project = asKind<Project>(node)) appendField(out, project->m_strDescription);
    out += '\n';
}

void describeChildren(std::string& out, FileSet* set) {
    // The folder itself already has its line from the caller; only what lies below it is left out.
    if (isListedFromDisk(set)) return;
    // The recursion takes this lock again on the same thread, so it has to be a recursive one.
    // Holding it keeps the lists from changing under the positions that walk them. The order of
    // the lists goes into the text, so the same children in another order compare as a change.
    std::lock_guard<std::recursive_mutex> hold(fileSetLock());
    if (LinkedListObject* sets = set->getLoadedFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) {
            auto* child = static_cast<FileSet*>(sets->getNext(pos));
            describeNode(out, 'S', child, child->getRootRelativePath());
            describeChildren(out, child);
        }
    if (LinkedListObject* files = set->getLoadedFiles())
        for (__Position* pos = files->getFirstEntry(); pos;) {
            auto* file = static_cast<DataFile*>(files->getNext(pos));
            describeNode(out, 'F', file, file->getRootRelativePath());
        }
}

// Project files whose parse gives a build project: Visual C++ projects and
// workspaces, and our own.
bool isProjectFileName(const String& name) {
    // Lower case first, so that "MAIN.DSP" is taken like "main.dsp".
    String extension = Path::getExtension(name).toLowerCase();
    return extension.equals(String::borrowConstant("dsp")) || extension.equals(String::borrowConstant("dsw")) ||
           extension.equals(String::borrowConstant("tavproj"));
}

// Takes a parse result that is either one project or a workspace of several. A project is kept
// once, compared by address: one reached through its own file and again through a workspace is
// added a single time if both parses hold the same object.
void collectChanged(Object* parsed, std::vector<SmartObject<BuildProject>>& out) {
    auto add = [&out](BuildProject* project) {
        if (!project || !project->m_isModified) return;
        for (const SmartObject<BuildProject>& known : out)
            if (known.get() == project) return;
        out.emplace_back(project);
    };
    add(asKind<BuildProject>(parsed));
    if (auto* workspace = asKind<BuildWorkspace>(parsed))
        for (int i = 0; i < workspace->getProjectCount(); ++i) add(workspace->getProject(i));
}

// Over copies: what the visit does must not run under the trees' lock.
void forEachLoadedFile(FileSet* set, const std::function<void(DataFile*)>& visit) {
    // Goes depth first, a folder's subfolders before its own files. Unlike describeChildren it
    // also enters folders listed from the disk, so a changed project found there is not missed.
    SmartObject<VectorObject> sets = set->copyLoadedFileSets();
    for (int i = 0; i < sets->size(); ++i) forEachLoadedFile(static_cast<FileSet*>(static_cast<Object*>(sets->get(i))), visit);
    SmartObject<VectorObject> files = set->copyLoadedFiles();
    for (int i = 0; i < files->size(); ++i) visit(static_cast<DataFile*>(static_cast<Object*>(files->get(i))));
}

}  // namespace
}  // namespace WendleLocal

Wendle::Wendle()
    : m_pTabSheet(nullptr), m_pWorkspace(nullptr), m_pFiles(nullptr), m_pArchives(nullptr), m_pOdbc(nullptr),
      m_pRegistry(nullptr), m_pWin32(nullptr), m_pProcess(nullptr), m_pSettings(nullptr), m_pRoot(nullptr),
      m_pObjectActions(nullptr), m_tabListener(this) {
    // The dispatcher must exist before the sheet, which takes its image list, and before the tabs,
    // whose viewers get it as owner. The forwarding needs the finished tabs.
    createObjectActions();
    createTabSheet();
    addTabs();
    forwardLocations(true);
    // Listening starts once the tabs are in place, so selections made while they are added ask for
    // no update.
    if (ItemSelectable* tabs = queryInterfaceOf<ItemSelectable>(m_pTabSheet, IID_ItemSelectable))
        tabs->addItemListener(&m_tabListener);
    WendleLocal::s_pWorkspaceWindow = this;
    setCopiedProjectHandler(&WendleLocal::linkCopiedProject);
}

Wendle::~Wendle() {
    forwardLocations(false);
    // Only the window made last owns the handler. When an older one goes, the newer one keeps
    // receiving copied projects.
    if (WendleLocal::s_pWorkspaceWindow == this) {
        WendleLocal::s_pWorkspaceWindow = nullptr;
        setCopiedProjectHandler(nullptr);
    }
    if (ItemSelectable* tabs = queryInterfaceOf<ItemSelectable>(m_pTabSheet, IID_ItemSelectable))
        tabs->removeItemListener(&m_tabListener);
    ObjectActions* global = globalObjectActions();
    // The global dispatcher outlives this window, and a later window may have put its own listener
    // there; only our own is taken out.
    if (global && global->getFallbackListener() == ownListener()) global->setFallbackListener(nullptr);
    for (Object** tab : {&m_pWorkspace, &m_pFiles, &m_pArchives, &m_pOdbc, &m_pRegistry, &m_pWin32, &m_pProcess,
                         &m_pSettings})
        WendleLocal::releaseAndClear(*tab);
    WendleLocal::releaseAndClear(m_pRoot);
    if (m_pTabSheet) {
        // The sheet was made with this object as its outer. Anyone still holding the sheet after
        // the release would otherwise have a pointer to a destroyed object.
        m_pTabSheet->setOuter(nullptr);
        WendleLocal::releaseAndClear(m_pTabSheet);
    }
    // Cut for the same reason as the sheet's outer: another holder may keep the dispatcher alive
    // longer than this window.
    if (m_pObjectActions) m_pObjectActions->setFallbackListener(nullptr);
    WendleLocal::releaseAndClear(m_pObjectActions);
}

// --- Construction ------------------------------------------------------------------------------

void Wendle::createObjectActions() {
    m_pObjectActions = makeObject<ObjectActions>().detach();
    m_pObjectActions->setRecursive(false);
    m_pObjectActions->copyGlobalActions();
    m_pObjectActions->setFallbackListener(ownListener());
    m_pObjectActions->setDocViewerRegistry(nullptr);
    // The global dispatcher falls back to this window too, so with several windows the one made
    // last gets what it leaves unhandled.
    if (ObjectActions* global = globalObjectActions()) global->setFallbackListener(ownListener());
}

void Wendle::createTabSheet() {
    SmartObject<CodeObject> sheet =
        globalRuntime()->createCodeObject(String("JTabSheet"), static_cast<Object*>(this));
    // Null when the sheet could not be made. The tab objects are still created then, but addTab
    // has nowhere to show them.
    m_pTabSheet = sheet.detach();
    ITabSheet* tabs = getTabSheet();
    if (!tabs) return;
    tabs->setSpacing(6, 6, 6, 6, 0);
    tabs->setImageList(m_pObjectActions->getImageList());
    if (Component* strip = tabs->getTabStrip())
        strip->setFont(makeObject<Font>(String("MS Sans Serif"), Font::PLAIN, 10));
}

// The pointer is borrowed: callers must neither release it nor keep it longer than this object.
ITabSheet* Wendle::getTabSheet() const {
    if (!m_pTabSheet) return nullptr;
    void* found = nullptr;
    if (m_pTabSheet->QueryInterface(IID_ITabSheet, &found) != S_OK || !found) return nullptr;
    ITabSheet* tabs = static_cast<ITabSheet*>(found);
    tabs->Release();  // the sheet lives as long as the content
    return tabs;
}

// The tabs in their fixed order; a class this program does not have is
// left out with its tab.
void Wendle::addTabs() {
    m_pWorkspace = addTab("FileSetBrowser", "Workspace", kWorkspaceImage, true);
    m_pFiles = addTab("FileSetBrowser", "Files", kFilesImage, true);
    // Directory mode over the whole disk.
    if (IDirectoryCtrl* directory = queryInterfaceOf<IDirectoryCtrl>(m_pFiles, IID_IDirectoryCtrl))
        directory->setDirectory(String(), String());
    m_pArchives = addTab("FileSetBrowser", "Archives", kArchivesImage, true);
    m_pOdbc = addTab("OdbcDataSourceBrowser", "ODBC", kOdbcImage, true);
    m_pRegistry = addTab("RegistryViewer", "Registry", kRegistryImage, false);
    m_pWin32 = addTab("WindowsViewer", "Win32", kWin32Image, false);
    m_pSettings = addTab("SettingsViewer", "Settings", kSettingsImage, false);
    m_pProcess = addTab("ProcessViewer", "Process", -1, false);
}

// An owned viewer gets the dispatcher before its component goes into the sheet. The reference
// returned belongs to the caller, who keeps it in a member that the destructor releases. An object
// without a Component interface is still returned, only without a tab.
Object* Wendle::addTab(const char* className, const char* title, int image, bool owned) {
    if (!globalRuntime()->findClass(String(className))) return nullptr;  // not in this program
    SmartObject<Object> made = globalRuntime()->createObject(String(className));
    if (!made) return nullptr;
    if (owned)
        if (IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(made.get(), IID_IObjectViewer))
            viewer->setOwner(m_pObjectActions);
    ITabSheet* tabs = getTabSheet();
    Component* component = queryInterfaceOf<Component>(made.get(), IID_Component);
    if (tabs && component) tabs->addTab(component, String(title), image);
    return made.detach();
}

// Command states depend on the selected tab, which getCommandState asks, so another tab makes the
// shown ones stale.
void Wendle::tabChanged() { m_pObjectActions->postUpdate(); }

// Turning it off sets an empty forwarder. The function captures this without a reference, so a
// browser that outlives the window must not keep it.
void Wendle::forwardLocations(bool on) {
    FileSetBrowser::LocationForwarder forwarder;
    if (on) forwarder = [this](const String& path, int line) { return showInFilesTab(path, line); };
    for (Object* tab : {m_pWorkspace, m_pArchives})
        if (FileSetBrowser* browser = asKind<FileSetBrowser>(tab)) browser->setLocationForwarder(forwarder);
}

namespace WendleLocal {
namespace {

// A device, a pipe or a folder named by a tool's line is never opened: a
// viewer would wait on it for ever.
bool isRegularFile(const String& path) {
    // stat follows symbolic links, so a link to a regular file passes, while one to a device or a
    // folder, or a dangling one, does not.
    struct stat info;
    return !path.isEmpty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace
}  // namespace WendleLocal

bool Wendle::showInFilesTab(const String& path, int line) {
    FileSetBrowser* files = asKind<FileSetBrowser>(m_pFiles);
    ITabSheet* tabs = getTabSheet();
    if (!files || !tabs || !WendleLocal::isRegularFile(path)) return false;
    // The tab is chosen before the file is opened, so the old index is kept to go back to if
    // opening fails.
    int shown = tabs->getSelectedIndex();
    Component* filesTab = componentOf(m_pFiles);
    for (int i = 0; i < tabs->getTabCount(); ++i)
        if (tabs->getTabComponent(i) == filesTab) tabs->setSelectedIndex(i);
    if (files->openFileLocation(path, line)) return true;
    tabs->setSelectedIndex(shown);
    return false;
}

// --- Listeners ---------------------------------------------------------------------------------

void Wendle::addActionListener(ActionListener* listener) { m_pObjectActions->setFallbackListener(listener); }

// There is one listener slot, and adding replaces what it held. Removing A after B was added
// therefore changes nothing; removing B puts this window back, not A.
void Wendle::removeActionListener(ActionListener* listener) {
    if (m_pObjectActions->getFallbackListener() == listener) m_pObjectActions->setFallbackListener(ownListener());
}

// --- Commands ----------------------------------------------------------------------------------

Object* Wendle::selectedTabObject() const {
    ITabSheet* tabs = getTabSheet();
    return tabs ? tabs->getSelectedObject() : nullptr;
}

ActionListenerEx* Wendle::focusedListener() const {
    JComponent* sheet = componentObject(queryInterfaceOf<Component>(m_pTabSheet, IID_Component));
    JWindow* window = sheet ? sheet->getWindow() : nullptr;
    JComponent* focused = window ? window->getFocusOwner() : nullptr;
    // Focus on the sheet itself counts as none: the sheet has this object as its outer, so asking
    // it for a listener could lead straight back here.
    if (!focused || focused == sheet) return nullptr;
    return queryInterfaceOf<ActionListenerEx>(static_cast<Object*>(focused), IID_ActionListenerEx);
}

void Wendle::actionPerformed(ActionEvent* event) {
    if (!event) return;
    String command = event->getActionCommand();
    switch (parseCommandId(command)) {
    case CommandId::kSettings:
        showSettings();
        m_pObjectActions->postUpdate();
        return;
    case CommandId::kRecursive:
        m_pObjectActions->setRecursive(!m_pObjectActions->isRecursive());
        m_pObjectActions->postUpdate();
        return;
    default: break;
    }
    // A tab that listens ends the route, even if it does nothing with the command. getCommandState
    // asks in the same order; change the two together, or a command's shown state may come from
    // another object than the one that runs it.
    if (ActionListener* tab = queryInterfaceOf<ActionListener>(selectedTabObject(), IID_ActionListener)) {
        tab->actionPerformed(event);
        return;
    }
    ObjectActionContext ctx(nullptr, m_pObjectActions);
    // Asking for the state tells whether the dispatcher knows the command without running it. Any
    // answer but STATE_NOT_HANDLED keeps the command from the focused component.
    if (m_pObjectActions->getCommandState(&ctx, command) != STATE_NOT_HANDLED) {
        m_pObjectActions->actionPerformed(event);
        return;
    }
    if (ActionListenerEx* focused = focusedListener()) focused->actionPerformed(event);
}

int Wendle::getCommandState(const String& command) {
    switch (parseCommandId(command)) {
    case CommandId::kSettings: return STATE_ENABLED;
    case CommandId::kRecursive: return m_pObjectActions->isRecursive() ? STATE_CHECKED : STATE_ENABLED;
    default: break;
    }
    // The tab's answer is final, also when it is STATE_NOT_HANDLED; the dispatcher is asked only
    // if the tab has no such interface.
    if (ActionListenerEx* tab = queryInterfaceOf<ActionListenerEx>(selectedTabObject(), IID_ActionListenerEx))
        return tab->getState(command);
    ObjectActionContext ctx(nullptr, m_pObjectActions);
    if (int state = m_pObjectActions->getCommandState(&ctx, command)) return state;
    ActionListenerEx* focused = focusedListener();
    return focused ? focused->getState(command) : STATE_NOT_HANDLED;
}

// --- The workspace -----------------------------------------------------------------------------

bool Wendle::saveFile(const String& fileName) {
    // A workspace that failed to load is no workspace: writing an empty
    // one would destroy the file the user still has.
    if (!m_pRoot) return false;
    bool saved = DataObject::saveObject(m_pRoot, fileName);
    // After a failed save the old text stays, so the workspace still counts as changed.
    if (saved) {
        m_pObjectActions->getProjectLog()->addText(String("Saved ") + fileName);
        rememberSavedState();
    }
    return saved;
}

bool Wendle::loadFile(const String& fileName) {
    if (fileName.isEmpty()) {
        setWorkspaceRoot(makeObject<RootProject>(String("$/"), nullptr).get());
    } else {
        SmartObject<Object> loaded = DataObject::loadObject(&RootProject::s_class, fileName);
        // A file that cannot be loaded, or holds an object of another class, gives null here, and
        // the earlier root is dropped. The function still returns true; callers see the failure in
        // the null root and the log line.
        setWorkspaceRoot(dynamic_cast<RootProject*>(loaded.get()));
        m_pObjectActions->getProjectLog()->addText(String(m_pRoot ? "Opened " : "Failed to load ") + fileName);
    }
    if (m_pRoot) m_pRoot->addFileTypes(false);
    // Taken after the file types are added, so that whatever loading itself does to the tree does
    // not count as a change by the user.
    rememberSavedState();
    showRootInBrowsers();
    return true;
}

void Wendle::setWorkspaceRoot(RootProject* root) { holdReference(m_pRoot, root); }

void Wendle::showRootInBrowsers() {
    // A null root is passed on as well, so that the tab stops showing the earlier tree.
    if (IObjectViewer* workspace = queryInterfaceOf<IObjectViewer>(m_pWorkspace, IID_IObjectViewer))
        workspace->setObject(m_pRoot);
    if (!m_pRoot) return;
    if (IObjectViewer* archives = queryInterfaceOf<IObjectViewer>(m_pArchives, IID_IObjectViewer))
        archives->setObject(m_pRoot->getServer());
}

// --- Work not yet saved -------------------------------------------------------------------------

std::string Wendle::workspaceState() {
    // Empty only without a root: a loaded workspace gives at least its separators and the root's
    // line.
    if (!m_pRoot) return std::string();
    std::string out;
    // A user name not set stands for the login name, which is what asking
    // for it keeps.
    WendleLocal::appendField(out, m_pRoot->m_userName.isEmpty() ? getLoginUserName() : m_pRoot->m_userName);
    WendleLocal::appendField(out, m_pRoot->m_server);
    WendleLocal::describeNode(out, 'R', m_pRoot, String());
    WendleLocal::describeChildren(out, m_pRoot);
    return out;
}

// Each call walks the whole loaded tree again, so the cost grows with the workspace. Without a
// root there is nothing saveFile would write, hence no change.
bool Wendle::isWorkspaceChanged() { return m_pRoot && workspaceState() != m_savedState; }

std::vector<SmartObject<BuildProject>> Wendle::changedProjects() {
    std::vector<SmartObject<BuildProject>> changed;
    IActionRegistry* registry = m_pObjectActions->getActionRegistry();
    if (!m_pRoot || !registry) return changed;
    WendleLocal::forEachLoadedFile(m_pRoot, [&](DataFile* file) {
        // Checked by name first, so that no other file is put through the parse.
        if (!WendleLocal::isProjectFileName(file->m_strFileName)) return;
        ObjectActionContext ctx(file, m_pObjectActions);
        SmartObject<Object> parsed;
        // The modified mark lives in the parsed object in memory, not in the file, so the cached
        // object is asked for; a fresh parse would not carry the user's edits.
        registry->getCachedObject(parsed, String("parse"), &ctx);
        WendleLocal::collectChanged(parsed.get(), changed);
    });
    return changed;
}

bool Wendle::saveChangedProjects() {
    // The list is complete before the first save, so links added to the tree on the way do not
    // disturb the loop. A failure or a cancelled prompt stops at that project; those written
    // before it stay saved.
    for (const SmartObject<BuildProject>& project : changedProjects()) {
        if (isProjectFileOfOurs(project->m_fileName)) {
            if (!saveProjectTo(project.get(), project->m_fileName)) return false;
            continue;
        }
        SmartObject<Object> made = globalRuntime()->createObject(String("JFileDialog"));
        FileDialog* prompt = queryInterfaceOf<FileDialog>(made, IID_FileDialog);
        if (!prompt) return false;
        prompt->setMode(FileDialog::SAVE);
        prompt->setFilter(String(projectFileFilter()));
        prompt->setFile(proposedProjectFile(project.get()));
        prompt->show();
        String path = prompt->getPath();
        if (path.isEmpty() || !saveProjectTo(project.get(), path)) return false;
        // Linked only after the file was written, so a failed save leaves no link behind.
        linkFileAtTop(path);
    }
    return true;
}

// The workspace tree shows the new link at once.
void Wendle::linkFileAtTop(const String& file) {
    String name = Path::getFileName(file);
    // Links are told apart by bare name: with /a/x.tavproj linked, /b/x.tavproj gets no link of
    // its own.
    if (!m_pRoot || m_pRoot->findFile(name)) return;
    DataFile* link = m_pRoot->getOrCreateFile(name);
    // The link was made from the name alone; the folder the file lies in has to be set separately.
    if (NamedDataFile* named = asKind<NamedDataFile>(link)) named->setDirectory(Path::getPath(file));
    if (auto* browser = dynamic_cast<FileSetBrowser*>(m_pWorkspace)) browser->childrenChanged(m_pRoot);
}

// --- Settings ----------------------------------------------------------------------------------

void Wendle::showSettings() {
    SmartObject<JTabDialog> dialog = makeObject<JTabDialog>();
    dialog->setTitle(String("Settings"));
    dialog->setImageList(m_pObjectActions->getImageList());
    SmartObject<DlgSettings> user = makeObject<DlgSettings>();
    // After a failed load there is no login to show.
    if (m_pRoot) {
        user->m_strUserName = m_pRoot->getUserName();
        user->m_strPassword = m_pRoot->m_password;
        user->m_strServer = m_pRoot->m_server;
    }
    user->setServerNames(archiveServerNames());
    dialog->add(String("User"), user.get(), -1);
    dialog->add(String("Servers"), makeObject<DlgServers>().get(), -1);
    addOptionPages(dialog.get());
    // Any result but 1 leaves before the login is touched, because the page holds copies of the
    // root's values.
    if (dialog->getPageCount() == 0 || dialog->doModal() != 1) return;
    // What was confirmed is kept at once: a session that ends badly later
    // (killed, out of memory) no longer takes the choices with it.
    globalModuleRegistry()->saveSettings();
    if (!m_pRoot) return;
    // The login belongs to the workspace, not to the settings just saved. A new user name or
    // server makes isWorkspaceChanged true until the workspace is saved.
    m_pRoot->setLogin(user->m_strServer, user->m_strUserName, user->m_strPassword);
    if (IObjectViewer* archives = queryInterfaceOf<IObjectViewer>(m_pArchives, IID_IObjectViewer))
        archives->setObject(m_pRoot->getServer());
}

std::vector<String> Wendle::archiveServerNames() {
    std::vector<String> names;
    ServerRegistry* servers = globalProtocolRegistry()->getServers();
    // Without a server registry the list is empty. Null entries are skipped, so a position here
    // need not match the registry's: A, null, B gives A at 0 and B at 1, not 2.
    for (int i = 0; servers && i < servers->getCount(); ++i)
        if (ServerInfo* entry = servers->getAt(i)) names.push_back(entry->m_strName);
    return names;
}

void Wendle::addOptionPages(JTabDialog* dialog) {
    SmartObject<VectorObject> options = m_pObjectActions->getOptionObjects();
    for (int i = 0; options && i < options->size(); ++i) {
        Object* object = static_cast<Object*>(options->get(i));
        ObjectActionContext ctx(object, m_pObjectActions);
        ctx.m_bRecursive = m_pObjectActions->isRecursive();
        SmartObject<Object> page = m_pObjectActions->getOptionsPage(object);
        DialogLayout* layout = dynamic_cast<DialogLayout*>(page.get());
        // An object with no page, or with one that is not a dialog layout, is passed over, so
        // there can be fewer pages than option objects.
        if (!layout) continue;
        dialog->add(m_pObjectActions->getDisplayName(&ctx), layout, m_pObjectActions->getImageIndex(&ctx));
    }
}
