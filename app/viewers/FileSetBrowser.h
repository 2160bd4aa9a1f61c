// The workspace pane of the main window: the tree of file sets and data
// files on the left, the viewer of the selected item on the right, and the
// project log underneath, in splitters. Created by class name
// ("FileSetBrowser"); the browser and its top splitter answer as one
// component. It turns selection, keys, double clicks, context menus, drag
// and drop and commands into object actions of the dispatcher, and opens the
// file and line of a log entry.
//
// Layout: with the log pane on, the top splitter has two rows (the first
// 450 pixels high) holding an inner split and the docked log; the inner
// split has two columns (the first 300 pixels wide) holding the tree and the
// viewer. With the log pane off the top splitter is the inner split itself.
#pragma once

#include <functional>

#include "core/Uncounted.h"
#include "FileSetViewers.h"
#include "actions/ObjectActions.h"
#include "LogViewer.h"
#include "filesets/FileLists.h"
#include "larkwin/Splitter.h"

class DebugState;

class FileSetBrowser : public WithInterfaces<CodeObject, IObjectViewer, ActionListenerEx, IDirectoryCtrl> {
    LARK_DECLARE_CLASS(FileSetBrowser)
    LARK_DECLARE_INTERFACE_MAP()
public:
    static constexpr int kTreeWidth = 300;
    static constexpr int kTopRowHeight = 450;

    FileSetBrowser();
    ~FileSetBrowser() override;

    // --- IObjectViewer ------------------------------------------------------------
    Object* getObject() override { return m_tree ? m_tree->getObject() : nullptr; }
    // The root of the tree, followed by the dispatcher's Modified Files and
    // Recent Files lists as two more top-level nodes.
    void setObject(Object* root) override;
    ObjectActions* getOwner() override { return m_pActions; }
    void setOwner(ObjectActions* actions) override { setObjectActions(actions); }
    void setObjectActions(ObjectActions* actions);

    // --- IDirectoryCtrl: passed to the tree -----------------------------------
    void setShowFiles(bool show) override;
    void setOption(bool option) override;
    bool setDirectory(const String& path, const String& extensions) override;

    // --- Commands -----------------------------------------------------------------
    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override { return getCommandState(command); }
    int getCommandState(const String& command);

    // --- Steps, public for the debugger panes and the tests ------------------------
    // Shows the object on the right; answers the right-hand viewer, or none
    // when a selection made while the viewer read the object came after it.
    Object* showSelection(Object* object);
    void toggleLogPane(bool addLog);
    void addLogPane();
    bool afterCommand(int flags, ObjectActionContext* ctx);
    void fillContext(ObjectActionContext& ctx);
    void openSelected(KeyEvent* event);
    void activateSelected();
    void showPopupMenu();
    // The dragged (selected) node dropped on a row.
    void viewerNotify(int row);
    void listChanged(Object* list, int index);
    // A node's children changed outside the tree: its row is read again
    // and shown open.
    void childrenChanged(Object* node);
    // A command in another view changed the object's children: every node
    // that shows the object, or a file whose parse result it is, reads its
    // children again; an open node stays open.
    void showChildrenAnew(Object* changed);
    // A log line that leads to a file: opened here when the file is under
    // the root, else handed to the location forwarder.
    void handleItem(LogItem* item);
    // The file of a full path under the root, shown at the line. A file of
    // the tree is found by its path where it lies: a link of the workspace
    // by its own folder on disk.
    bool openFileLocation(const String& path, int line);
    // Where a log line goes whose file is not under this browser's root:
    // the main window gives the "Workspace" and "Archives" tabs one that
    // shows it in the "Files" tab. None by default.
    using LocationForwarder = std::function<bool(const String& path, int line)>;
    void setLocationForwarder(LocationForwarder forwarder) { m_forwarder = std::move(forwarder); }
    void showLocation(Object* object, int line);
    int getFocusedCommandState(const String& command);
    void forwardToFocused(ActionEvent* event);
    void startDebugging();

    // --- What the debugger panes and the tests read -----------------------------------
    FileSetTreeViewer* getTree() const { return m_tree.get(); }
    LogViewer* getLogViewer() const { return m_logViewer.get(); }
    ISplitter* getSplitter() const;
    ISplitter* getInner() const;
    ISplitter* getOuter() const;
    bool isLogPaneShown() const { return !m_outer.isNull(); }
    Object* getCurrentViewer() const { return m_current.get(); }
    Component* getComponent() const;
    ObjectActions* getObjectActions() const { return m_pActions; }
    // The debugger panes while a program is debugged, else none.
    DebugState* getDebugState() const { return m_debugState.get(); }
    // The panes are done: the browser lets them go.
    void dropDebugState();

private:
    class Selection : public MemberOf<FileSetBrowser, ItemListener> {
    public:
        explicit Selection(FileSetBrowser* owner) : MemberOf(owner) {}
        void itemStateChanged(ItemEvent* event) override;
    };
    // The tree viewer's owner: told when the selected object changed.
    class OwnerNotify : public MemberOf<FileSetBrowser, IUnknown> {
    public:
        explicit OwnerNotify(FileSetBrowser* owner) : MemberOf(owner) {}
        virtual void objectChanged() { m_pOwner->afterCommand(ObjectActionContext::kConsumed, nullptr); }
    };
    class LogHandler : public MemberOf<FileSetBrowser, ILogItemHandler> {
    public:
        explicit LogHandler(FileSetBrowser* owner) : MemberOf(owner) {}
        void handleItem(LogItem* item) override { m_pOwner->handleItem(item); }
    };
    // Hears the tree's folders close and open after the tree viewer has
    // dropped or read their children.
    class FolderListener : public MemberOf<FileSetBrowser, ITreeListener> {
    public:
        explicit FolderListener(FileSetBrowser* owner) : MemberOf(owner) {}
        bool isExpandable(TreeNode*) override { return false; }
        void expandNode(TreeNode* node) override { m_pOwner->folderOpened(node); }
        void collapseNode(TreeNode* node) override { m_pOwner->folderClosed(node); }
        void refillNode(TreeNode*) override {}
    };
    // Hears the dispatcher's reports of changed children; the tree is read
    // again once the command that changed them has ended.
    class ChildrenObserver : public ObjectActions::IChildrenObserver {
    public:
        explicit ChildrenObserver(FileSetBrowser* owner) : m_pOwner(owner) {}
        void childrenChanged(Object* object) override;

    private:
        FileSetBrowser* m_pOwner;
    };
    class ListListener : public FileListListener {
    public:
        explicit ListListener(FileSetBrowser* owner) : m_pOwner(owner) {}
        void itemAdded(Object* list, int index) override { m_pOwner->listChanged(list, index); }
        void itemRemoved(Object* list, int index) override { m_pOwner->listChanged(list, index); }

    private:
        FileSetBrowser* m_pOwner;
    };

    ITreeControl* treeControl() const { return m_tree ? m_tree->getTreeControl() : nullptr; }
    Component* treeComponent() const { return m_tree ? m_tree->getComponent() : nullptr; }
    Component* focusToRestore();
    // A closed folder keeps its files, and the viewer showing it its list;
    // the folder is read anew when it opens, and the viewer lists its new
    // files.
    void folderClosed(TreeNode* node);
    void folderOpened(TreeNode* node);
    Object* nodeObject(TreeNode* node) const;
    void placeInnerCells();
    Object* keptViewer(SmartObject<Object>& kept, SmartObject<Object>& other, Object* object);
    void stopFolderParse(Object* object);
    Object* tableViewer(Object* list);
    void showOnRight(Object* viewer);
    bool handleOwnCommand(int id, ActionEvent* event);
    int namedCommandState(const String& command);
    void saveAll();
    void refreshAfterDrop(int row);
    bool showsObject(TreeNode* node, Object* object) const;
    void readChildrenAgain(TreeNode* node);
    bool moveNode(Object* source, FileSet* receiver);
    void listenToLists();
    void stopListening();
    void addListNodes();

    ViewerEventsOf<FileSetBrowser> m_treeEvents;
    Selection m_selection;
    OwnerNotify m_ownerNotify;
    LogHandler m_logHandler;
    ListListener m_listListener;
    FolderListener m_folderListener;
    ChildrenObserver m_childrenObserver;

    SmartObject<CodeObject> m_splitter;  // the aggregate: the browser's component
    SmartObject<Object> m_inner;
    SmartObject<Object> m_outer;          // set while the log pane is on
    SmartObject<FileSetTreeViewer> m_tree;
    // Counted, so that a layout change never puts back a viewer that is gone.
    SmartObject<Object> m_current;
    SmartObject<LogViewer> m_logViewer;
    ILogViewer* m_log;                    // the log viewer's interface, no reference
    ObjectActions* m_pActions;            // not counted
    SmartObject<Object> m_fileSetViewer;
    SmartObject<Object> m_dataFileViewer;
    SmartObject<Object> m_tableViewer;
    SmartObject<Object> m_logDock;
    ObjectActions* m_pListening;          // the dispatcher whose lists hear us
    SmartObject<DebugState> m_debugState;
    LocationForwarder m_forwarder;
    // Set while the tree's context menu is up: what it gives back acts on
    // the tree's item, wherever the focus went meanwhile.
    bool m_bTreeMenu = false;
    // Set while a command or its state goes to the focused component: a
    // focus owner that hands it back to this browser (the main window's tab
    // sheet answers through the window's content) is not asked again.
    bool m_bForwarding = false;
    // Counts the selections shown: one whose viewer kept the window live
    // while it read its object, and which a later selection overtook
    // meanwhile, leaves that later one's viewer in place.
    uint32_t m_nSelections = 0;
};

void registerFileSetBrowserClass();
