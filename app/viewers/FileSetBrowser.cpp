#include "FileSetBrowser.h"

#include <algorithm>

#include "resources/CommandIds.h"
#include "ClassSetViewers.h"
#include "DebugState.h"
#include "TabFileSetViewer.h"
#include "actions/ObjectActions.h"
#include "resources/ProgramModule.h"
#include "filesets/DiskVolumes.h"
#include "io/Path.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Splitter.h"
#include "larkwin/TabSheet.h"
#include "larkwin/Toolkit.h"
#include "util/FlagScope.h"

LARK_IMPLEMENT_CLASS(FileSetBrowser, CodeObject)

// The four rows, then the top splitter as the aggregate that answers the
// rest (Component above all): the browser and its splitter are one component.
LARK_BEGIN_INTERFACE_MAP(FileSetBrowser, CodeObject)
LARK_INTERFACE(FileSetBrowser, IObjectViewer)
LARK_INTERFACE(FileSetBrowser, ActionListener)
LARK_INTERFACE(FileSetBrowser, ActionListenerEx)
LARK_INTERFACE(FileSetBrowser, IDirectoryCtrl)
{nullptr, static_cast<ptrdiff_t>(reinterpret_cast<char*>(&reinterpret_cast<FileSetBrowser*>(0x1000)->m_splitter) -
                                 reinterpret_cast<char*>(0x1000))},
LARK_END_INTERFACE_MAP()

namespace {


// Whether the node or anything shown within it (cells of splitters, pages
// of tab sheets, children of containers) is one of the ancestors.
bool holdsAny(JComponent* node, const std::vector<JComponent*>& ancestors, int depth) {
    if (!node || depth > 32) return false;
    if (std::find(ancestors.begin(), ancestors.end(), node) != ancestors.end()) return true;
    if (ITabSheet* sheet = queryInterfaceOf<ITabSheet>(static_cast<Component*>(node), IID_ITabSheet)) {
        for (int i = 0; i < sheet->getTabCount(); ++i)
            if (holdsAny(componentObject(sheet->getTabComponent(i)), ancestors, depth + 1)) return true;
    }
    if (ISplitter* split = queryInterfaceOf<ISplitter>(static_cast<Component*>(node), IID_ISplitter)) {
        for (int r = 0; r < split->getRowCount(); ++r)
            for (int c = 0; c < split->getColumnCount(); ++c)
                if (holdsAny(componentObject(split->getComponent(r, c)), ancestors, depth + 1)) return true;
    }
    return false;
}

// Whether the component lies inside the container's component (or is it).
// Tab pages know no parent, so the search goes down from the container to
// any of the component's ancestors.
bool isInside(JComponent* component, Object* container) {
    JComponent* target = container ? componentObject(componentOf(container)) : nullptr;
    if (!component || !target) return false;
    std::vector<JComponent*> ancestors;
    for (JComponent* at = component; at; at = at->getParent()) {
        if (at == target) return true;
        ancestors.push_back(at);
    }
    return holdsAny(target, ancestors, 0);
}

}  // namespace

// --- Construction ------------------------------------------------------------------------

FileSetBrowser::FileSetBrowser()
    : m_treeEvents(this), m_selection(this), m_ownerNotify(this), m_logHandler(this), m_listListener(this),
      m_folderListener(this), m_childrenObserver(this), m_log(nullptr), m_pActions(nullptr), m_pListening(nullptr) {
    m_logViewer = createObjectAs<LogViewer>(String("LogViewer"));
    if (m_logViewer) m_log = static_cast<ILogViewer*>(m_logViewer.get());
    m_tree = createObjectAs<FileSetTreeViewer>(String("FileSetTreeViewer"));
    if (ITreeControl* tree = treeControl()) {
        // Dragging nodes onto others moves them; only this tree handles drops.
        if (IDynamicTree* dynamic = interfaceOf<IDynamicTree>(m_tree.get(), IID_IDynamicTree)) dynamic->setDragRows(true);
        tree->setViewerEvents(&m_treeEvents);
        tree->addTreeListener(&m_folderListener);  // after the tree viewer's own
    }
    if (m_tree) {
        if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_tree.get(), IID_ItemSelectable))
            selectable->addItemListener(&m_selection);
        m_tree->setOwnerInterface(&m_ownerNotify);
    }
    if (m_logViewer) {
        SmartObject<Font> font = makeObject<Font>(String("Courier New"), 0, 10);
        if (Component* log = m_logViewer->getComponent()) log->setFont(font.get());
        m_log->setItemHandler(&m_logHandler);
    }
    m_splitter = globalRuntime()->createCodeObject(String("JSplitter"), static_cast<IObjectViewer*>(this));
    toggleLogPane(true);
    setObjectActions(globalObjectActions());
}

FileSetBrowser::~FileSetBrowser() {
    if (m_debugState) m_debugState->browserEnded();
    m_debugState = nullptr;
    stopListening();
    if (ITreeControl* tree = treeControl()) {
        tree->setViewerEvents(nullptr);
        tree->removeTreeListener(&m_folderListener);
    }
    if (m_tree) {
        if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_tree.get(), IID_ItemSelectable))
            selectable->removeItemListener(&m_selection);
        m_tree->setOwnerInterface(nullptr);
    }
    if (m_log) m_log->setItemHandler(nullptr);
    if (auto* dock = dynamic_cast<JDockContainer*>(m_logDock.get()))
        dock->removeCloseListener(static_cast<ActionListenerEx*>(this));
    m_outer = nullptr;
    m_inner = nullptr;
    if (m_splitter) m_splitter->setOuter(nullptr);
    m_splitter = nullptr;
}

void registerFileSetBrowserClass() {
    registerLogViewer(nullptr);
    registerDebugStateClass();
    registerFileSetTreeViewerClass();
    FileSetBrowser::registerCodeObject();
    FileSetBrowser::s_class.setElementsPerBlock(4);
}

ISplitter* FileSetBrowser::getSplitter() const { return interfaceOf<ISplitter>(m_splitter.get(), IID_ISplitter); }
ISplitter* FileSetBrowser::getInner() const { return interfaceOf<ISplitter>(m_inner.get(), IID_ISplitter); }
ISplitter* FileSetBrowser::getOuter() const { return interfaceOf<ISplitter>(m_outer.get(), IID_ISplitter); }
Component* FileSetBrowser::getComponent() const { return componentOf(m_splitter.get()); }

// --- IObjectViewer and IDirectoryCtrl ------------------------------------------------------

void FileSetBrowser::setObject(Object* root) {
    if (!m_tree) return;
    m_tree->setObject(root);
    if (!root || !m_pActions || !m_pActions->getRecentFiles()) return;
    addListNodes();
    listenToLists();
}

// The two lists as top-level nodes after the root, once each.
void FileSetBrowser::addListNodes() {
    ITree* model = m_tree->getModel();
    if (!model) return;
    for (Object* list : {static_cast<Object*>(m_pActions->getModifiedFiles()), static_cast<Object*>(m_pActions->getRecentFiles())}) {
        if (list && !model->findNode(list, nullptr)) model->addItem(list, nullptr);
    }
}

void FileSetBrowser::listenToLists() {
    if (m_pListening == m_pActions) return;
    stopListening();
    if (ModifiedFiles* modified = m_pActions->getModifiedFiles()) modified->listeners().add(&m_listListener);
    if (RecentFiles* recent = m_pActions->getRecentFiles()) recent->listeners().add(&m_listListener);
    ObjectActions::addChildrenObserver(&m_childrenObserver);
    m_pListening = m_pActions;
}

// Browsers may go before the dispatcher: the lists must not call a gone one.
void FileSetBrowser::stopListening() {
    if (!m_pListening) return;
    if (ModifiedFiles* modified = m_pListening->getModifiedFiles()) modified->listeners().remove(&m_listListener);
    if (RecentFiles* recent = m_pListening->getRecentFiles()) recent->listeners().remove(&m_listListener);
    ObjectActions::removeChildrenObserver(&m_childrenObserver);
    m_pListening = nullptr;
}

void FileSetBrowser::setObjectActions(ObjectActions* actions) {
    if (actions == m_pActions) return;
    if (m_pListening && m_pListening != actions) stopListening();
    m_pActions = actions;
    if (m_tree) m_tree->setObjectActions(actions);
    if (m_logViewer) m_logViewer->setObjectActions(actions);
    if (actions && m_log) m_log->setLog(actions->getProjectLog(), nullptr);
}

void FileSetBrowser::setShowFiles(bool show) {
    if (m_tree) m_tree->setShowFiles(show);
}

void FileSetBrowser::setOption(bool option) {
    if (m_tree) m_tree->setOption(option);
}

// The disk's tree has no list nodes, but its file rows still show the
// modified mark as files are edited and saved.
bool FileSetBrowser::setDirectory(const String& path, const String& extensions) {
    if (!m_tree || !m_tree->setDirectory(path, extensions)) return false;
    if (m_pActions) listenToLists();
    return true;
}

// --- Layout --------------------------------------------------------------------------------

// The focus goes back where it was, or to the tree when it was in the log.
Component* FileSetBrowser::focusToRestore() {
    Component* top = getComponent();
    JWindow* window = top ? top->getWindow() : nullptr;
    JComponent* owner = window ? window->getFocusOwner() : nullptr;
    if (!owner) return nullptr;
    if (isInside(owner, m_splitter.get()) && !isInside(owner, m_inner.get())) return treeComponent();
    return owner;
}

void FileSetBrowser::toggleLogPane(bool addLog) {
    Component* refocus = focusToRestore();
    SmartObject<Object> oldInner = m_inner;
    if (!m_outer) {
        m_inner = globalRuntime()->createObject(String("JSplitter"));
        m_outer = static_cast<Object*>(m_splitter.get());
    } else {
        m_outer = nullptr;
        m_inner = static_cast<Object*>(m_splitter.get());
    }
    // The old inner split lets its cells go before they move.
    if (oldInner && oldInner.get() != m_inner.get())
        if (ISplitter* old = interfaceOf<ISplitter>(oldInner.get(), IID_ISplitter)) {
            old->setSplit(1, 1, 0);
            old->setComponent(0, 0, nullptr);
        }
    placeInnerCells();
    if (ISplitter* outer = getOuter()) {
        outer->setSplit(2, 1, 0);
        outer->setRowHeight(0, kTopRowHeight);
        outer->setPanePosition(2, 2);
        outer->setComponent(0, 0, componentOf(m_inner.get()));
        if (addLog) addLogPane();
        if (ISplitter* inner = getInner()) inner->setPanePosition(0, 0);
    }
    if (refocus) refocus->requestFocus();
}

void FileSetBrowser::placeInnerCells() {
    ISplitter* inner = getInner();
    if (!inner) return;
    inner->setSplit(1, 2, 0);
    inner->setColumnWidth(0, kTreeWidth);
    inner->setComponent(0, 0, treeComponent());
    inner->setComponent(0, 1, componentOf(m_current.get()));
}

void FileSetBrowser::addLogPane() {
    ISplitter* outer = getOuter();
    if (!outer || !m_logViewer) return;
    if (auto* old = dynamic_cast<JDockContainer*>(m_logDock.get()))
        old->removeCloseListener(static_cast<ActionListenerEx*>(this));
    SmartObject<JDockContainer> dock = makeObject<JDockContainer>(m_logViewer->getComponent(), false);
    dock->setComponentBorder(1);
    dock->addCloseListener(static_cast<ActionListenerEx*>(this), String("2200"));
    m_logDock = static_cast<Object*>(dock.get());
    outer->setComponent(1, 0, static_cast<Component*>(dock.get()));
}

// --- Selection ---------------------------------------------------------------------------------

void FileSetBrowser::Selection::itemStateChanged(ItemEvent*) {
    ITreeControl* tree = m_pOwner->treeControl();
    if (!tree) return;
    CursorHelper wait = globalCodeModule().setWaitCursor();
    m_pOwner->showSelection(tree->getSelectedObject());
}

// The kept viewer of a kind shows the object; the other kind's shows none,
// unless a selection made while the kept one read its object came after
// this one: the other viewer may then be showing that selection.
Object* FileSetBrowser::keptViewer(SmartObject<Object>& kept, SmartObject<Object>& other, Object* object) {
    const uint32_t selection = m_nSelections;
    if (!kept) {
        SmartObject<Object> made = m_pActions ? m_pActions->getViewerFor(object) : SmartObject<Object>();
        // The window stays live while a viewer reads its object: a selection
        // made meanwhile made the kept viewer already, and it came later.
        if (!kept) kept = made;
    } else if (IObjectViewer* viewer = viewerOf(kept.get()))
        viewer->setObject(object);
    if (selection != m_nSelections) return kept.get();
    if (IObjectViewer* viewer = viewerOf(other.get())) viewer->setObject(nullptr);
    return kept.get();
}

Object* FileSetBrowser::tableViewer(Object* list) {
    if (!m_tableViewer) {
        m_tableViewer = globalRuntime()->createObject(String("FileSetTableViewer"));
        if (IObjectViewer* viewer = viewerOf(m_tableViewer.get())) viewer->setOwner(m_pActions);
    }
    if (IObjectViewer* viewer = viewerOf(m_tableViewer.get())) viewer->setObject(list);
    return m_tableViewer.get();
}

// A selection other than the folder shown ends the folder's ClassView run
// first, as Stop Parsing does: the new viewer's work on the worker would
// otherwise wait for the whole run before it showed anything.
void FileSetBrowser::stopFolderParse(Object* object) {
    auto* folder = dynamic_cast<TabFileSetViewer*>(m_fileSetViewer.get());
    if (!object || !folder || folder->getObject() == object) return;
    if (auto* classes = dynamic_cast<CppJavaClassSetViewer*>(folder->getClassViewer())) classes->stopParsing();
}

Object* FileSetBrowser::showSelection(Object* object) {
    const uint32_t selection = ++m_nSelections;
    stopFolderParse(object);
    SmartObject<Object> result;
    if (!object) {
        result = nullptr;
    } else if (FileSet::s_class.isKindOf(object)) {
        result = keptViewer(m_fileSetViewer, m_dataFileViewer, object);
    } else if (DataFile::s_class.isKindOf(object)) {
        result = keptViewer(m_dataFileViewer, m_fileSetViewer, object);
        if (RecentFiles* recent = m_pActions ? m_pActions->getRecentFiles() : nullptr) recent->add(object);
    } else if (ObjectVector::s_class.isKindOf(object)) {
        result = tableViewer(object);
    } else if (m_pActions) {
        result = m_pActions->getViewerFor(object);
    }
    // A selection made while the viewer read its object was shown after
    // this one, and stays.
    const bool overtaken = selection != m_nSelections;
    if (!overtaken) showOnRight(result.get());
    if (ITreeControl* tree = treeControl()) tree->updateRow(-1);
    if (m_pActions) m_pActions->postUpdate();
    return overtaken ? nullptr : result.get();
}

void FileSetBrowser::showOnRight(Object* viewer) {
    if (viewer == m_current.get()) return;
    m_current = viewer;
    if (ISplitter* inner = getInner()) inner->setComponent(0, 1, componentOf(viewer));
}

Object* FileSetBrowser::nodeObject(TreeNode* node) const {
    ITree* model = m_tree ? m_tree->getModel() : nullptr;
    return model && node ? model->getNodeObject(node) : nullptr;
}

// A closed folder keeps its files until it opens again: the viewer
// showing it goes on listing them.
void FileSetBrowser::folderClosed(TreeNode*) {}

// A folder opened is read anew: the viewer showing it, or showing nothing
// while it is chosen in the tree, lists what it holds now.
void FileSetBrowser::folderOpened(TreeNode* node) {
    Object* folder = nodeObject(node);
    ITreeControl* tree = treeControl();
    IObjectViewer* viewer = viewerOf(m_current.get());
    if (!folder || !tree || !viewer) return;
    Object* shown = viewer->getObject();
    if (shown != folder && (shown || tree->getSelectedObject() != folder)) return;
    viewer->setObject(nullptr);
    viewer->setObject(folder);
}

// --- Contexts, opening, after-command ------------------------------------------------------------

void FileSetBrowser::fillContext(ObjectActionContext& ctx) {
    ctx.m_pActions = m_pActions;
    if (ITreeControl* tree = treeControl()) {
        int row = tree->getSelectedRow();
        if (row != -1) {
            ctx.m_pObject = tree->getRowObject(row);
            int parent = tree->getParentRow(row);
            if (parent >= 0) ctx.m_pParent = tree->getRowObject(parent);
        }
    }
    ctx.m_pOwner = getComponent();
}

void FileSetBrowser::openSelected(KeyEvent* event) {
    ObjectActionContext ctx;
    fillContext(ctx);
    if (!ctx.m_pObject || !m_pActions) return;
    SmartObject<Object> held(ctx.m_pObject);
    m_pActions->keyPressed(&ctx, event);
    afterCommand(ctx.m_flags, &ctx);
}

void FileSetBrowser::activateSelected() {
    Component* top = getComponent();
    SmartObject<KeyEvent> enter = makeObject<KeyEvent>(top ? CodeObject::objectPtr(top) : nullptr, KeyEvent::KEY_PRESSED,
                                                       0, 0, KeyEvent::VK_ENTER, KeyEvent::CHAR_UNDEFINED);
    openSelected(enter.get());
}

bool FileSetBrowser::afterCommand(int flags, ObjectActionContext* ctx) {
    if (!(flags & ObjectActionContext::kConsumed)) return false;
    ITreeControl* tree = treeControl();
    int row = tree ? tree->getSelectedRow() : -1;
    if (tree && (flags & ObjectActionContext::kRemoved)) {
        if (IObjectViewer* viewer = viewerOf(m_current.get())) viewer->setObject(nullptr);
        Object* object = ctx ? ctx->m_pObject : nullptr;
        SmartObject<Object> held(object);
        tree->removeRow(row);
        if (object && DataFile::s_class.isKindOf(object) && m_pActions && m_pActions->getRecentFiles())
            m_pActions->getRecentFiles()->remove(object);
    } else if (tree && (flags & ObjectActionContext::kChildrenChanged)) {
        if (IObjectViewer* viewer = viewerOf(m_current.get())) viewer->setObject(nullptr);
        tree->collapseRow(row);
        tree->expandRow(row);
    } else if (tree) {
        tree->updateRow(row);
    }
    if (m_pActions) m_pActions->postUpdate();
    return true;
}

// --- Context menu ----------------------------------------------------------------------------

void FileSetBrowser::showPopupMenu() {
    ObjectActionContext ctx;
    fillContext(ctx);
    bool onItem = ctx.m_pObject != nullptr;
    MenuHelper helper;
    helper.newPopup();
    bool recursive = m_pActions && m_pActions->isRecursive();
    if (ctx.m_pObject) {
        SmartObject<Object> held(ctx.m_pObject);
        SmartObject<Menu> menu = m_pActions ? m_pActions->getPopupMenu(&ctx) : SmartObject<Menu>();
        if (!menu) return;
        helper.addAll(menu.get());
        if (FileSet::s_class.isKindOf(ctx.m_pObject)) {
            helper.addSeparator();
            helper.addCheckItem(String("Recursive"), CommandId::kRecursive);
            helper.setState(CommandId::kRecursive, recursive ? STATE_CHECKED : STATE_ENABLED);
        }
    } else {
        helper.addCheckItem(String("View Log"), CommandId::kViewLog);
        helper.addCheckItem(String("Recursive"), CommandId::kRecursive);
        helper.addSeparator();
        helper.addItem(String("Settings..."), CommandId::kSettings);
        helper.setState(CommandId::kRecursive, recursive ? STATE_CHECKED : STATE_ENABLED);
        helper.setState(CommandId::kViewLog, m_outer ? STATE_CHECKED : STATE_ENABLED);
    }
    // Selecting the item may have shown a viewer that took the focus.
    m_bTreeMenu = onItem;
    helper.show(treeComponent(), -1, -1, static_cast<ActionListenerEx*>(this));
    m_bTreeMenu = false;
}

// --- Drag and drop ---------------------------------------------------------------------------

bool FileSetBrowser::moveNode(Object* source, FileSet* receiver) {
    if (FileSet::s_class.isKindOf(source)) {
        FileSet* set = static_cast<FileSet*>(source);
        // A folder never goes into itself or below itself.
        if (receiver->isInside(set)) return false;
        return receiver->moveFileSetHere(set);
    }
    if (DataFile::s_class.isKindOf(source)) return receiver->moveFileHere(static_cast<DataFile*>(source));
    return false;
}

void FileSetBrowser::viewerNotify(int row) {
    ITreeControl* tree = treeControl();
    if (!tree) return;
    // The row the mouse dragged; the selected one when the control has none.
    IDynamicTree* dynamic = interfaceOf<IDynamicTree>(m_tree.get(), IID_IDynamicTree);
    int sourceRow = dynamic && dynamic->getDraggedRow() >= 0 ? dynamic->getDraggedRow() : tree->getSelectedRow();
    Object* source = sourceRow >= 0 ? tree->getRowObject(sourceRow) : nullptr;
    Object* target = tree->getRowObject(row);
    if (!source || !target || source == target) return;
    FileSet* receiver = nullptr;
    int refreshRow = -1;
    if (FileSet::s_class.isKindOf(target)) {
        receiver = static_cast<FileSet*>(target);
        refreshRow = row;
    } else if (DataFile::s_class.isKindOf(target)) {
        receiver = static_cast<DataFile*>(target)->getParent();
        refreshRow = tree->getParentRow(row);
    }
    if (!receiver) return;
    SmartObject<Object> heldSource(source), heldReceiver(receiver);
    try {
        if (!moveNode(source, receiver)) return;
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
        return;
    }
    tree->removeRow(sourceRow);
    refreshAfterDrop(refreshRow);
}

void FileSetBrowser::refreshAfterDrop(int row) {
    ITreeControl* tree = treeControl();
    if (!tree || row < 0 || row >= tree->getRowCount()) return;
    if (tree->isRowExpanded(row)) {
        tree->collapseRow(row);
        tree->expandRow(row);
    } else {
        tree->updateRow(row);
    }
}

// --- Lists and log lines ------------------------------------------------------------------------

// As a command that changed a node's children leaves it: read again, open.
void FileSetBrowser::childrenChanged(Object* object) {
    ITreeControl* tree = treeControl();
    ITree* model = m_tree ? m_tree->getModel() : nullptr;
    TreeNode* node = model ? model->findNode(object, nullptr) : nullptr;
    int row = node && tree ? tree->locateRow(node, 0, 0) : -1;
    if (row < 0) return;
    tree->collapseRow(row);
    tree->expandRow(row);
}

namespace {

// Runs after the command that changed the children has ended, so the view
// that ran it is done before this tree changes its rows and selection.
class ShowChildrenAnew : public RunnableAction {
public:
    ShowChildrenAnew(FileSetBrowser* browser, Object* changed) : m_browser(browser), m_changed(changed) {}
    void run() override { m_browser->showChildrenAnew(m_changed.get()); }

private:
    SmartObject<FileSetBrowser> m_browser;
    SmartObject<Object> m_changed;
};

}  // namespace

void FileSetBrowser::ChildrenObserver::childrenChanged(Object* object) {
    EventQueue::invokeLater(makeObject<ShowChildrenAnew>(m_pOwner, object).get());
}

// The node's own object, or the parse result of the file it shows: a
// parsed file shows that result's children below its own node.
bool FileSetBrowser::showsObject(TreeNode* node, Object* object) const {
    ITree* model = m_tree->getModel();
    Object* shown = model->getNodeObject(node);
    if (shown == object) return true;
    IActionRegistry* registry = m_pActions ? m_pActions->getActionRegistry() : nullptr;
    if (!shown || !registry || !DataFile::s_class.isKindOf(shown)) return false;
    ObjectActionContext ctx(shown, m_pActions);
    SmartObject<Object> parsed;
    registry->getCachedObject(parsed, String("parse"), &ctx);
    return parsed.get() == object;
}

// Only nodes that were filled hold children that may be out of date.
void FileSetBrowser::showChildrenAnew(Object* changed) {
    ITree* model = m_tree ? m_tree->getModel() : nullptr;
    if (!model || !changed) return;
    std::vector<TreeNode*> showing;
    for (TreeNode* node = model->nextNode(nullptr); node; node = model->nextNode(node))
        if (model->getChildCount(node) > 0 && showsObject(node, changed)) showing.push_back(node);
    for (TreeNode* node : showing) readChildrenAgain(node);
}

// A node out of sight is emptied and read when it opens next.
void FileSetBrowser::readChildrenAgain(TreeNode* node) {
    ITreeControl* tree = treeControl();
    ITree* model = m_tree->getModel();
    int row = tree ? tree->locateRow(node, 0, 0) : -1;
    bool open = row >= 0 && tree->isRowExpanded(row);
    if (open) tree->collapseRow(row);
    model->removeChildren(node);
    model->setNodeExpanded(node, false);
    if (open) tree->expandRow(row);
    else if (row >= 0) tree->updateRow(row);
}

void FileSetBrowser::listChanged(Object* list, int) {
    ITreeControl* tree = treeControl();
    ITree* model = m_tree ? m_tree->getModel() : nullptr;
    TreeNode* node = model ? model->findNode(list, nullptr) : nullptr;
    int row = node && tree ? tree->locateRow(node, 0, 0) : -1;
    // A file's row shows whether it is listed as modified (" *").
    if (tree && row < 0 && tree->getRowCount() > 0) tree->updateRow(0);
    if (row < 0) return;
    if (tree->isRowExpanded(row)) {
        tree->collapseRow(row);
        tree->expandRow(row);
    } else {
        tree->updateRow(row);
    }
}

void FileSetBrowser::handleItem(LogItem* item) {
    if (!item || !FileLocationLogItem::s_class.isKindOf(item)) return;
    auto* location = static_cast<FileLocationLogItem*>(item);
    if (openFileLocation(location->getFileName(), location->getLineNumber())) return;
    if (m_forwarder) m_forwarder(location->getFileName(), location->getLineNumber());
}

namespace {

// A file of the loaded tree whose own path is the path: a link of a
// virtual folder lies elsewhere than its folder's path says. The folders
// are not read from the disk for this. The lists are walked in place, under
// the lock of the trees.
DataFile* findLoadedFileAt(FileSet* set, const String& path, int depth) {
    if (!set || depth > 64) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(fileSetLock());
    if (LinkedListObject* files = set->getLoadedFiles()) {
        for (__Position* pos = files->getFirstEntry(); pos;) {
            auto* file = static_cast<DataFile*>(files->getNext(pos));
            if (file && Path::cleanupPath(file->getPath()).equals(path)) return file;
        }
    }
    if (LinkedListObject* sets = set->getLoadedFileSets()) {
        for (__Position* pos = sets->getFirstEntry(); pos;)
            if (DataFile* file = findLoadedFileAt(static_cast<FileSet*>(sets->getNext(pos)), path, depth + 1))
                return file;
    }
    return nullptr;
}

}  // namespace

// Only files under the browser's own root open: a path from tool output
// never reaches anything else here.
bool FileSetBrowser::openFileLocation(const String& path, int line) {
    Object* root = getObject();
    if (!root || path.isEmpty()) return false;
    DataFile* file = nullptr;
    if (FileSet::s_class.isKindOf(root)) {
        String cleaned = Path::cleanupPath(path);
        file = static_cast<FileSet*>(root)->findFileByFullPath(cleaned, true);
        if (!file) file = findLoadedFileAt(static_cast<FileSet*>(root), cleaned, 0);
    } else if (DiskVolumes::s_class.isKindOf(root)) {
        // The drive roots keep the disk's own separator ("/"), so the path
        // is taken as it is written.
        file = static_cast<DiskVolumes*>(root)->findFile(path);
    }
    if (!file) return false;
    showLocation(file, line);
    return true;
}

void FileSetBrowser::showLocation(Object* object, int line) {
    CursorHelper wait = globalCodeModule().setWaitCursor();
    SmartObject<Object> held(object);
    Object* viewer = showSelection(object);
    if (!viewer) return;
    if (IObjectViewer* shown = viewerOf(viewer)) {
        SmartObject<Integer> where = makeObject<Integer>(line);
        shown->revealObject(where.get());
    }
    if (Component* component = componentOf(viewer)) component->requestFocus();
}

// The state of a command the dispatcher knows by name (or its fallback
// listener knows), asked without an object.
int FileSetBrowser::namedCommandState(const String& command) {
    ObjectActionContext ctx(nullptr, m_pActions);
    return m_pActions->getCommandState(&ctx, command);
}

// --- Commands --------------------------------------------------------------------------------

int FileSetBrowser::getCommandState(const String& command) {
    if (m_debugState)
        if (int state = m_debugState->getCommandState(command)) return state;
    int id = parseCommandId(command);
    switch (id) {
    case CommandId::kViewLog:
        return m_outer ? STATE_CHECKED : STATE_ENABLED;
    case CommandId::kGo: {
        ObjectActionContext ctx;
        fillContext(ctx);
        if (!ctx.m_pObject || !m_pActions) return STATE_NOT_HANDLED;
        return m_pActions->getActionState(&ctx, String("debug")) ? STATE_ENABLED : STATE_NOT_HANDLED;
    }
    case CommandId::kSaveAll: {
        ModifiedFiles* modified = m_pActions ? m_pActions->getModifiedFiles() : nullptr;
        return modified && modified->size() > 0 ? STATE_ENABLED : STATE_DISABLED;
    }
    case CommandId::kNextPane:
        return m_logViewer ? m_logViewer->getState(command) : STATE_NOT_HANDLED;
    default:
        break;
    }
    if (!m_pActions) return STATE_NOT_HANDLED;
    if (int state = namedCommandState(command)) return state;
    Component* tree = treeComponent();
    if (tree && (tree->hasFocus() || m_bTreeMenu)) {
        ObjectActionContext ctx;
        fillContext(ctx);
        return m_pActions->getCommandState(&ctx, command);
    }
    return m_current ? getFocusedCommandState(command) : STATE_NOT_HANDLED;
}

bool FileSetBrowser::handleOwnCommand(int id, ActionEvent* event) {
    switch (id) {
    case CommandId::kViewLog:
        toggleLogPane(true);
        break;
    case CommandId::kGo:
        startDebugging();
        break;
    case CommandId::kSaveAll:
        saveAll();
        break;
    case CommandId::kNextPane:
        if (m_logViewer) m_logViewer->actionPerformed(event);
        break;
    default:
        return false;
    }
    if (m_pActions) m_pActions->postUpdate();
    return true;
}

void FileSetBrowser::saveAll() {
    ModifiedFiles* modified = m_pActions ? m_pActions->getModifiedFiles() : nullptr;
    if (!modified) return;
    ObjectActionContext ctx(modified, m_pActions);
    ctx.m_bRecursive = m_pActions->isRecursive();
    m_pActions->performCommand(&ctx, CommandId::kSaveAll);
}

void FileSetBrowser::actionPerformed(ActionEvent* event) {
    if (!event) return;
    String command = event->getActionCommand();
    // The debugger panes own their commands; one they disable goes nowhere.
    if (SmartObject<DebugState> panes = m_debugState) {
        int state = panes->getCommandState(command);
        if (state != STATE_NOT_HANDLED) {
            if (state != STATE_DISABLED) panes->actionPerformed(event);
            return;
        }
    }
    if (handleOwnCommand(parseCommandId(command), event)) return;
    if (!m_pActions) return;
    if (namedCommandState(command) != STATE_NOT_HANDLED) {
        m_pActions->actionPerformed(event);
        return;
    }
    Component* tree = treeComponent();
    if (tree && (tree->hasFocus() || m_bTreeMenu)) {
        ObjectActionContext ctx;
        fillContext(ctx);
        SmartObject<Object> held(ctx.m_pObject);
        LogContext log(m_pActions->getProjectLog());
        ctx.m_pLog = &log;
        m_pActions->actionPerformed(&ctx, event);
        afterCommand(ctx.m_flags, &ctx);
        return;
    }
    if (m_current) forwardToFocused(event);
}

// --- Focus routing ------------------------------------------------------------------------------

namespace {

ActionListenerEx* listenerOf(IUnknown* object) {
    return queryInterfaceOf<ActionListenerEx>(object, IID_ActionListenerEx);
}

}  // namespace

int FileSetBrowser::getFocusedCommandState(const String& command) {
    Component* top = getComponent();
    JWindow* window = top ? top->getWindow() : nullptr;
    JComponent* owner = window ? window->getFocusOwner() : nullptr;
    if (!owner || m_bForwarding) return STATE_NOT_HANDLED;
    FlagScope forwarding(m_bForwarding);
    if (isInside(owner, m_current.get()))
        if (ActionListenerEx* viewer = listenerOf(m_current.get()))
            if (int state = viewer->getState(command)) return state;
    ActionListenerEx* own = listenerOf(static_cast<Component*>(owner));
    return own ? own->getState(command) : STATE_NOT_HANDLED;
}

void FileSetBrowser::forwardToFocused(ActionEvent* event) {
    Component* top = getComponent();
    JWindow* window = top ? top->getWindow() : nullptr;
    JComponent* owner = window ? window->getFocusOwner() : nullptr;
    if (!owner || m_bForwarding) return;
    FlagScope forwarding(m_bForwarding);
    String command = event->getActionCommand();
    if (isInside(owner, m_current.get()))
        if (ActionListenerEx* viewer = listenerOf(m_current.get()))
            if (viewer->getState(command) != STATE_NOT_HANDLED) {
                viewer->actionPerformed(event);
                return;
            }
    if (ActionListenerEx* own = listenerOf(static_cast<Component*>(owner))) own->actionPerformed(event);
}

// --- Debug ---------------------------------------------------------------------------------------

// Runs the file action "debug" on the selected file or folder; the action
// makes the debugger current.
void FileSetBrowser::startDebugging() {
    ITreeControl* tree = treeControl();
    Object* object = tree ? tree->getSelectedObject() : nullptr;
    if (!object || !m_pActions) return;
    if (!DataFile::s_class.isKindOf(object) && !FileSet::s_class.isKindOf(object)) return;
    CursorHelper wait = globalCodeModule().setWaitCursor();
    SmartObject<Object> held(object);
    m_pActions->runAction(String("debug"), object, true, nullptr);
    IDebugger* debugger = globalObjectDebugger()->getDebugger();
    if (!debugger) return;
    SmartObject<DebugState> panes = makeObject<DebugState>();
    if (DataFile::s_class.isKindOf(object)) {
        panes->m_dataFile = static_cast<DataFile*>(object);
        panes->m_fileSet = panes->m_dataFile->getParent();
    } else {
        panes->m_fileSet = static_cast<FileSet*>(object);
    }
    panes->m_browser = this;
    panes->m_debugger = debugger;
    m_debugState = panes;
    panes->attach();
}

void FileSetBrowser::dropDebugState() { m_debugState = nullptr; }
