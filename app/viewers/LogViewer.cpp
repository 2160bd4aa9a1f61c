#include "LogViewer.h"

#include <mutex>

#include "resources/CommandIds.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "util/Vector.h"

const IID IID_ILogViewer = {0xC3F7CDCB, 0x245D, 0x11D0, {0xBB, 0xA6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}};
static RegisterIIDHelper s_registerLogViewer("ILogViewer", &IID_ILogViewer);

LARK_IMPLEMENT_CLASS(LogViewer, ObjectTreeViewer)

LARK_BEGIN_INTERFACE_MAP(LogViewer, ComponentEx)
LARK_INTERFACE(LogViewer, ILogViewer)
LARK_END_INTERFACE_MAP()

namespace LogViewerLocal {
namespace {

// --- Object actions of log lines and logs -------------------------------------------

class LogItemActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override { name = ctx->m_pObject->toString(); }
    bool hasChildren(ObjectActionContext* ctx) override { return line(ctx)->getChildCount() > 0; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override {
        LogItem* item = line(ctx);
        children = makeObject<VectorObject>();
        for (int i = 0;; ++i) {
            SmartObject<LogItem> child = item->getChild(i);
            if (!child) break;
            children->add(child.get());
        }
    }
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override {
        menu = SmartObject<Menu>(makeObject<PopupMenu>().get());
        menu->addSeparator();
        addStandardMenuItems(menu.get(), kMenuWithDelete);
        ctx->setConsumed();
    }
    int getCommandState(const String& command, ObjectActionContext* ctx) override {
        if (!command.equals(String("1103"))) return STATE_NOT_HANDLED;
        return ctx->m_pParent ? STATE_DISABLED : STATE_ENABLED;
    }
    void getImageIndex(int& index, ObjectActionContext* ctx, int) override {
        if (FileLocationLogItem::s_class.isKindOf(ctx->m_pObject))
            index = LogViewer::kFileLocationImage;
        else
            index = ctx->m_pActions && ctx->m_pActions->hasChildren(ctx) ? -1 : ObjectActions::kDefaultImage;
    }

private:
    static LogItem* line(ObjectActionContext* ctx) { return static_cast<LogItem*>(ctx->m_pObject); }
};

class ProjectLogActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override { name = ctx->m_pObject->toString(); }
    bool hasChildren(ObjectActionContext* ctx) override { return log(ctx)->getCount() > 0; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override {
        ProjectLog* shown = log(ctx);
        children = makeObject<VectorObject>();
        for (int i = 0;; ++i) {
            SmartObject<LogItem> item = shown->getItem(i);
            if (!item) break;
            children->add(item.get());
        }
    }

private:
    static ProjectLog* log(ObjectActionContext* ctx) { return static_cast<ProjectLog*>(ctx->m_pObject); }
};

}  // namespace
}  // namespace LogViewerLocal

// --- LogViewer ------------------------------------------------------------------------

LogViewer::LogViewer()
    : m_listener(this), m_pRelay(nullptr), m_pHandler(nullptr), m_bFollow(true), m_pLog(nullptr),
      m_pGroup(nullptr), m_pLastParent(nullptr), m_pLastParentNode(nullptr) {
    // The lines are roots; none of them opens by itself.
    m_bExpandFirstRoot = false;
}

LogViewer::~LogViewer() { detach(); }

void LogViewer::attach(ProjectLog* log) {
    m_pRelay = makeObject<UiThreadLogViewer>(&m_listener).detach();
    m_pRelay->setSliceEnd([this] { followNoted(); });
    log->addLogViewer(m_pRelay);
}

void LogViewer::detach() {
    if (!m_pRelay) return;
    // Calls still queued reach nobody.
    m_pRelay->detach();
    if (m_pLog) m_pLog->removeLogViewer(m_pRelay);
    m_pRelay->Release();
    m_pRelay = nullptr;
}

void LogViewer::setLog(ProjectLog* log, LogItem* group) {
    if (log == m_pLog && group == m_pGroup) return;
    if (log != m_pLog) detach();
    m_pLog = log;
    m_pGroup = group;
    setObject(group ? static_cast<Object*>(group) : static_cast<Object*>(log));
    if (ITreeControl* tree = getTreeControl()) tree->setScrollHints(-1, 200);
}

// The lines of the shown level become the roots. Listening starts afresh
// with the snapshot, under the log's lock, so that no line is missed and
// none comes twice.
void LogViewer::show() {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    m_nFollowedTop = -1;
    m_pFollowNode = nullptr;
    if (m_pLog) {
        detach();
        attach(m_pLog);
    }
    ObjectTreeViewer::show();
}

void LogViewer::fillRoots() {
    if (!m_pModel) return;
    for (int i = 0;; ++i) {
        SmartObject<LogItem> line = m_pGroup ? m_pGroup->getChild(i) : m_pLog ? m_pLog->getItem(i) : nullptr;
        if (!line) break;
        m_pModel->addItem(line.get(), nullptr);
    }
}

// The line that got the last line added is asked again for the next (the
// hits of a search under their line): its node finds its row through the
// control's index instead of a search through every row below it. The
// node is only a key: a node that went has no row, and a row whose line is
// another is not taken.
int LogViewer::findRow(LogItem* item) {
    ITreeControl* tree = getTreeControl();
    if (!tree || !item) return -1;
    if (item == m_pLastParent && m_pLastParentNode) {
        int row = tree->getNodeRow(m_pLastParentNode);
        if (row >= 0 && tree->getRowObject(row) == item) return row;
    }
    for (int row = tree->getRowCount() - 1; row >= 0; --row)
        if (tree->getRowObject(row) == item) return row;
    return -1;
}

void LogViewer::itemAdded(LogItem* parent, LogItem* item) {
    ITreeControl* tree = getTreeControl();
    if (!tree || !m_pModel || !item) return;
    int row = -1;
    if (!parent || parent == m_pGroup) {
        if (!parent && m_pGroup) return;  // not a line of the group
        m_pModel->addItem(item, nullptr);
        row = tree->getRowCount() - 1;
    } else {
        int parentRow = findRow(parent);
        TreeNode* parentNode = parentRow >= 0 ? tree->getRowNode(parentRow) : m_pModel->findNode(parent, nullptr);
        if (!parentNode) return;
        m_pLastParent = parent;
        m_pLastParentNode = parentNode;
        // An unopened parent fills from the log when it opens. While the
        // view follows the log, a line on show that gets lines of its own
        // (the hits of a search) opens to show them.
        if (!m_pModel->isNodeExpanded(parentNode) && m_pModel->getChildCount(parentNode) == 0) {
            if (parentRow < 0) return;
            if (!m_bFollow || !tree->isRowVisible(parentRow)) {
                tree->updateRow(parentRow);
                return;
            }
            // Opened as it is, not filled from the log: lines the log holds
            // already come with their own notices.
            m_pModel->setNodeExpanded(parentNode, true);
            TreeNode* node = m_pModel->addItem(item, parentNode);
            noteFollow(tree->locateRow(node, parentRow, 0));
            return;
        }
        TreeNode* node = m_pModel->addItem(item, parentNode);
        row = parentRow >= 0 ? tree->locateRow(node, parentRow, 0) : tree->getRowCount() - 1;
    }
    noteFollow(row);
}

// A user who scrolled up stays where he is. A page that got a row shorter
// since the last line was followed (a long line brought the horizontal
// scroll bar) still follows: the view is where following left it. Whether
// to follow is decided at the first row of a slice, while the view is as
// the user left it; the view scrolls once, to the slice's last row, when
// the slice is in (scrolling for every row cost the window most of a
// slice's time).
void LogViewer::noteFollow(int row) {
    ITreeControl* tree = getTreeControl();
    if (row <= 0 || !m_bFollow) return;
    if (!m_pFollowNode) {
        bool leftAsFollowed = m_nFollowedTop >= 0 && tree->getTopRow() == m_nFollowedTop;
        if (!tree->isRowVisible(row - 1) && !leftAsFollowed) return;
    }
    m_pFollowNode = tree->getRowNode(row);
}

void LogViewer::followNoted() {
    ITreeControl* tree = getTreeControl();
    TreeNode* node = m_pFollowNode;
    m_pFollowNode = nullptr;
    // The node is only a key: one that went meanwhile has no row.
    int row = tree && node ? tree->getNodeRow(node) : -1;
    if (row <= 0) return;
    tree->ensureRowVisible(row);
    m_nFollowedTop = tree->getTopRow();
}

void LogViewer::itemChanged(LogItem* item) {
    int row = findRow(item);
    if (row >= 0) getTreeControl()->updateRow(row);
}

void LogViewer::itemRemoved(LogItem* item) {
    int row = findRow(item);
    if (row >= 0 && m_pModel) m_pModel->removeNode(getTreeControl()->getRowNode(row));
}

SmartObject<PopupMenu> LogViewer::getViewerMenu() {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Clear"), kClearCommand);
    helper.addItem(String("View As Text"), kViewAsTextCommand);
    helper.addItem(String("View Log"), CommandId::kViewLog);
    helper.setState(CommandId::kViewLog, STATE_ENABLED);
    return SmartObject<PopupMenu>(helper.getPopup());
}

void LogViewer::openNextLine() {
    ITreeControl* tree = getTreeControl();
    if (!m_pHandler || !tree) return;
    int row = tree->getSelectedRow() + 1;
    LogItem* line = nullptr;
    if (row < tree->getRowCount()) {
        tree->selectRow(row);
        tree->ensureRowVisible(row);
        line = static_cast<LogItem*>(tree->getRowObject(row));
    }
    m_pHandler->handleItem(line);
}

bool LogViewer::handleLocalCommand(int id) {
    switch (id) {
    case CommandId::kNextPane:
        openNextLine();
        return m_pHandler != nullptr;
    case kClearCommand:
        if (!m_pLog) return false;
        {
            std::lock_guard<std::recursive_mutex> guard(logLock());
            while (m_pLog->getCount() > 0) m_pLog->removeLast();
        }
        show();
        return true;
    case kViewAsTextCommand: {
        if (!m_pActions || !m_pLog) return false;
        ObjectActionContext ctx(m_pLog, m_pActions);
        m_pActions->performCommand(&ctx, kCommandViewAsText);
        return true;
    }
    case kDeleteCommand: {
        Object* selected = getSelectedObject();
        if (!m_pLog || !selected) return false;
        m_pLog->removeItem(static_cast<LogItem*>(selected));
        return true;
    }
    default:
        return false;
    }
}

void LogViewer::openSelected(KeyEvent* event) {
    if (!m_pHandler) return;
    int key = event ? event->getKeyCode() : KeyEvent::VK_ENTER;
    if (key == KeyEvent::VK_ENTER)
        m_pHandler->handleItem(static_cast<LogItem*>(getSelectedObject()));
    else if (key == KeyEvent::VK_F4)
        openNextLine();
    else
        ComponentEx::openSelected(event);
}

void LogViewer::activateSelected() {
    if (m_pHandler)
        m_pHandler->handleItem(static_cast<LogItem*>(getSelectedObject()));
    else
        ComponentEx::activateSelected();
}

void registerLogViewer(ObjectActions* actions) {
    static LogViewerLocal::LogItemActions* s_itemActions = new LogViewerLocal::LogItemActions;
    static LogViewerLocal::ProjectLogActions* s_logActions = new LogViewerLocal::ProjectLogActions;
    // The browser's registration asks for the classes too; they go in once.
    if (globalRuntime()->findClass(LogViewer::s_className) != &LogViewer::s_class) {
        registerLogClasses();
        registerObjectTreeViewer(nullptr);
        LogViewer::registerCodeObject();
        LogViewer::s_class.setElementsPerBlock(4);
    }
    if (!actions) return;
    actions->put(&LogItem::s_class, s_itemActions);
    actions->put(&ProjectLog::s_class, s_logActions);
}
