// Trees: the item model "Tree" (ITree), addressed by node handles, and the
// control "JTreeControl" (ITreeControl, IDynamicTree, ItemSelectable) that
// shows a model as rows, 0-based from the top, asking its item provider for
// texts and icons and its tree listeners for expand marks and for children
// when a node first opens. The control keeps the list of shown rows only;
// nodes under collapsed items cost nothing, so a model of a million nodes
// opens at once.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "larkwin/ScrollComponent.h"

class Image;
class ImageList;

// A node of a tree model; opaque to its users.
struct TreeNode;

// Lets a model take and drop references on its item objects.
class LARKWIN_API ITreeItemPolicy : public IUnknown {
public:
    virtual void take(Object* object) = 0;
    virtual void drop(Object* object) = 0;

protected:
    ~ITreeItemPolicy() = default;
};

// Texts and icons of items; the state is 1 for the selected row, else 0.
// The three questions come first, the reference operations after them.
class LARKWIN_API ITreeItemProvider {
public:
    virtual String getItemText(TreeNode* node, Object* object) = 0;
    // An image-list index (low 16 bits, overlay in the high 16), or -1 to
    // use getItemImage.
    virtual int getItemImageIndex(TreeNode* node, Object* object, int state) = 0;
    // A picture of the item's own, or null for none; no reference.
    virtual Image* getItemImage(TreeNode* node, Object* object, int state) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;

protected:
    ~ITreeItemProvider() = default;
};

// Told when nodes open and close; asked whether a node has an expand mark.
class LARKWIN_API ITreeListener : public IUnknown {
public:
    virtual bool isExpandable(TreeNode* node) = 0;
    virtual void expandNode(TreeNode* node) = 0;
    virtual void collapseNode(TreeNode* node) = 0;
    // Fills a node again after its children were dropped.
    virtual void refillNode(TreeNode* node) = 0;

protected:
    ~ITreeListener() = default;
};

// A model's changes, for the controls that show it.
class LARKWIN_API ITreeObserver {
public:
    // The items under a parent (null: the roots) changed: added, removed,
    // moved or given another object.
    virtual void treeChanged(TreeNode* parent) = 0;
    // Before the node and everything under it go.
    virtual void nodeRemoving(TreeNode* node) = 0;
    // A node was opened or closed.
    virtual void nodeExpanded(TreeNode* node) = 0;

protected:
    ~ITreeObserver() = default;
};

class LARKWIN_API ITree : public IUnknown {
public:
    virtual int getRootCount() = 0;
    virtual TreeNode* getRoot(int index) = 0;
    virtual int getChildCount(TreeNode* node) = 0;
    virtual TreeNode* getParentNode(TreeNode* node) = 0;
    virtual TreeNode* getFirstChild(TreeNode* node) = 0;
    virtual TreeNode* getNextSibling(TreeNode* node) = 0;
    virtual TreeNode* getPreviousSibling(TreeNode* node) = 0;
    virtual Object* getNodeObject(TreeNode* node) = 0;
    // Replaces the item's object (the policy takes the new, drops the old).
    virtual void setNodeObject(TreeNode* node, Object* object) = 0;
    virtual int getNodeLevel(TreeNode* node) = 0;
    virtual void removeNode(TreeNode* node) = 0;
    virtual void removeChildren(TreeNode* node) = 0;
    virtual void removeAll() = 0;
    virtual int getNodeCount() = 0;
    // Appends an item under the parent (null: a root); the policy takes it.
    virtual TreeNode* addItem(Object* object, TreeNode* parent) = 0;
    // Inserts an item under the parent after a sibling (null: first).
    virtual TreeNode* insertItem(Object* object, TreeNode* parent, TreeNode* after) = 0;
    // Puts a new item between a node and its parent; answers the new item.
    virtual TreeNode* insertParent(TreeNode* node, Object* object) = 0;
    // Moves a node with everything under it below a new parent (null: to
    // the roots) after a sibling (null: first). False when the new parent
    // lies under the node.
    virtual bool moveNode(TreeNode* node, TreeNode* parent, TreeNode* after) = 0;
    // The first node showing the object, searched in row order from the
    // start node (null: the first root), the start included.
    virtual TreeNode* findNode(Object* object, TreeNode* start) = 0;
    virtual TreeNode* nextNode(TreeNode* node) = 0;
    // The next row's node with only open nodes entered (null: the first
    // root); the level is kept up to date.
    virtual TreeNode* nextShownNode(TreeNode* node, int* level) = 0;
    virtual void setItemPolicy(ITreeItemPolicy* policy) = 0;
    virtual ITreeItemPolicy* getItemPolicy() = 0;
    // A word of the caller's on each node.
    virtual void setNodeData(TreeNode* node, intptr_t data) = 0;
    virtual intptr_t getNodeData(TreeNode* node) = 0;
    virtual void addTreeObserver(ITreeObserver* observer) = 0;
    virtual void removeTreeObserver(ITreeObserver* observer) = 0;
    // Per-node state the control keeps with the model.
    virtual bool isNodeExpanded(TreeNode* node) = 0;
    virtual void setNodeExpanded(TreeNode* node, bool expanded) = 0;

protected:
    ~ITree() = default;
};

// The model as a browser of objects: children of an object's node.
class LARKWIN_API IBrowseTree : public IUnknown {
public:
    virtual int getChildObjects(TreeNode* node, std::vector<Object*>* out) = 0;

protected:
    ~IBrowseTree() = default;
};

extern LARKWIN_API const IID IID_ITree;
extern LARKWIN_API const IID IID_IBrowseTree;
extern LARKWIN_API const IID IID_ITreeItemPolicy;
extern LARKWIN_API const IID IID_ITreeListener;

class LARKWIN_API Tree : public WithInterfaces<CodeObject, ITree, IBrowseTree> {
    LARK_DECLARE_CLASS(Tree)
    LARK_DECLARE_INTERFACE_MAP()
public:
    Tree();
    ~Tree() override;

    int getRootCount() override;
    TreeNode* getRoot(int index) override;
    int getChildCount(TreeNode* node) override;
    TreeNode* getParentNode(TreeNode* node) override;
    TreeNode* getFirstChild(TreeNode* node) override;
    TreeNode* getNextSibling(TreeNode* node) override;
    TreeNode* getPreviousSibling(TreeNode* node) override;
    Object* getNodeObject(TreeNode* node) override;
    void setNodeObject(TreeNode* node, Object* object) override;
    int getNodeLevel(TreeNode* node) override;
    void removeNode(TreeNode* node) override;
    void removeChildren(TreeNode* node) override;
    void removeAll() override;
    int getNodeCount() override { return m_nNodes; }
    TreeNode* addItem(Object* object, TreeNode* parent) override;
    TreeNode* insertItem(Object* object, TreeNode* parent, TreeNode* after) override;
    TreeNode* insertParent(TreeNode* node, Object* object) override;
    bool moveNode(TreeNode* node, TreeNode* parent, TreeNode* after) override;
    TreeNode* findNode(Object* object, TreeNode* start) override;
    TreeNode* nextNode(TreeNode* node) override;
    TreeNode* nextShownNode(TreeNode* node, int* level) override;
    void setItemPolicy(ITreeItemPolicy* policy) override { m_pPolicy = policy; }
    ITreeItemPolicy* getItemPolicy() override { return m_pPolicy; }
    void setNodeData(TreeNode* node, intptr_t data) override;
    intptr_t getNodeData(TreeNode* node) override;
    void addTreeObserver(ITreeObserver* observer) override;
    void removeTreeObserver(ITreeObserver* observer) override;
    bool isNodeExpanded(TreeNode* node) override;
    void setNodeExpanded(TreeNode* node, bool expanded) override;
    int getChildObjects(TreeNode* node, std::vector<Object*>* out) override;

private:
    TreeNode* childrenHead(TreeNode* parent);
    void link(TreeNode* node, TreeNode* parent, TreeNode* after);
    void unlink(TreeNode* node);
    void destroy(TreeNode* node);
    void changed(TreeNode* parent);
    TreeNode* newNode(Object* object);
    void freeNode(TreeNode* node);
    static size_t blockSize(size_t index);

    // Nodes come from blocks, so a million of them cost a few allocations.
    std::vector<TreeNode*> m_blocks;
    size_t m_nBlockUsed = 0;
    TreeNode* m_pFreeNodes;
    TreeNode* m_pRootHead;
    TreeNode* m_pRootTail;
    int m_nRoots;
    int m_nNodes;
    ITreeItemPolicy* m_pPolicy;
    std::vector<ITreeObserver*> m_observers;
};

class LARKWIN_API ITreeControl : public IUnknown {
public:
    virtual void setViewerEvents(IViewerEvents* events) = 0;
    // A second receiver of the same notifications.
    virtual void addViewerEvents(IViewerEvents* events) = 0;
    virtual void setItemProvider(ITreeItemProvider* provider) = 0;
    virtual ITreeItemProvider* getItemProvider() = 0;
    // The model shown (held counted); null empties the control.
    virtual void setTree(ITree* tree) = 0;
    virtual void addTreeListener(ITreeListener* listener) = 0;
    virtual void setImageList(ImageList* images) = 0;
    virtual void removeTreeListener(ITreeListener* listener) = 0;
    // Column hints: a column (-1 the tree column) and its width in pixels.
    virtual void setScrollHints(int column, int width) = 0;
    virtual TreeNode* getRowNode(int row) = 0;
    // No reference; null outside the rows.
    virtual Object* getRowObject(int row) = 0;
    // -1 for a top-level row.
    virtual int getParentRow(int row) = 0;
    virtual int getRowLevel(int row) = 0;
    virtual int getNodeRow(TreeNode* node) = 0;
    // The row of a node, searched from a row; with reveal set the node's
    // parents open first so it gets a row. -1 when not found.
    virtual int locateRow(TreeNode* node, int startRow, int reveal) = 0;
    virtual int getTopRow() = 0;
    // -1 when none.
    virtual int getSelectedRow() = 0;
    virtual Object* getSelectedObject() = 0;
    virtual void selectRow(int row) = 0;
    virtual void clearSelection() = 0;
    virtual int getRowCount() = 0;
    virtual int getRowsPerPage() = 0;
    // Asks text and icon again; -1 for every row.
    virtual void updateRow(int row) = 0;
    // Removes the row's item with everything under it from the model.
    virtual void removeRow(int row) = 0;
    virtual void expandRow(int row) = 0;
    virtual void collapseRow(int row) = 0;
    virtual bool isRowExpandable(int row) = 0;
    virtual bool isRowExpanded(int row) = 0;
    virtual bool isRowVisible(int row) = 0;
    virtual void ensureRowVisible(int row) = 0;
    virtual ITree* getTree() = 0;

protected:
    ~ITreeControl() = default;
};

// The rows as the user rearranges them: with drag rows on, rows dropped on
// a row are reported to the viewer events (viewerNotify(row)).
class LARKWIN_API IDynamicTree : public IUnknown {
public:
    virtual void setDragRows(bool drag) = 0;
    virtual bool getDragRows() = 0;
    // The row dragged last, -1 when none.
    virtual int getDraggedRow() = 0;
    // Drops the dragged row on a row, as the mouse does.
    virtual void dropOnRow(int draggedRow, int targetRow) = 0;

protected:
    ~IDynamicTree() = default;
};

extern LARKWIN_API const IID IID_ITreeControl;
extern LARKWIN_API const IID IID_IDynamicTree;

class LARKWIN_API JTreeControl
    : public WithInterfaces<JComponent, ITreeControl, IDynamicTree, ItemSelectable, RowsMarkable>,
      public ITreeObserver {
    LARK_DECLARE_CLASS(JTreeControl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JTreeControl();
    ~JTreeControl() override;

    void setViewerEvents(IViewerEvents* events) override;
    void addViewerEvents(IViewerEvents* events) override;
    void setItemProvider(ITreeItemProvider* provider) override { m_pProvider = provider; repaint(); }
    ITreeItemProvider* getItemProvider() override { return m_pProvider; }
    void setTree(ITree* tree) override;
    void addTreeListener(ITreeListener* listener) override;
    void removeTreeListener(ITreeListener* listener) override;
    void setImageList(ImageList* images) override;
    void setScrollHints(int column, int width) override;
    TreeNode* getRowNode(int row) override;
    Object* getRowObject(int row) override;
    int getParentRow(int row) override;
    int getRowLevel(int row) override;
    int getNodeRow(TreeNode* node) override;
    int locateRow(TreeNode* node, int startRow, int reveal) override;
    int getTopRow() override { return m_nTopRow; }
    int getSelectedRow() override;
    Object* getSelectedObject() override;
    void selectRow(int row) override;
    void clearSelection() override;
    int getRowCount() override;
    int getRowsPerPage() override;
    void updateRow(int row) override;
    void removeRow(int row) override;
    void expandRow(int row) override;
    void collapseRow(int row) override;
    bool isRowExpandable(int row) override;
    bool isRowExpanded(int row) override;
    bool isRowVisible(int row) override;
    void ensureRowVisible(int row) override;
    ITree* getTree() override { return m_pTree; }
    void setDragRows(bool drag) override { m_bDragRows = drag; }
    bool getDragRows() override { return m_bDragRows; }
    int getDraggedRow() override { return m_nDragRow; }
    void dropOnRow(int draggedRow, int targetRow) override;
    void addItemListener(ItemListener* listener) override;
    void removeItemListener(ItemListener* listener) override;
    void addRowMarker(int row, RowMarker* marker) override;
    void removeRowMarker(int row, RowMarker* marker) override;
    void removeAll(RowMarker* marker) override;

    void treeChanged(TreeNode* parent) override;
    void nodeRemoving(TreeNode* node) override;
    void nodeExpanded(TreeNode* node) override;
    void removeNotify() override;
    void repaint() override;

    // For the widget and the tests.
    ImageList* getImageList() const { return m_pImages; }
    int getRowHeight();
    int getIndentWidth() const { return 16; }
    int getColumnWidthHint() const { return m_nColumnWidth; }
    void setTopRow(int row);
    // Counted references the control holds on shown objects.
    int getHeldObjectCount() const { return static_cast<int>(m_rows.size()); }
    // Rows made by walks over the whole model since the control was made:
    // a tree that only grows at its end (a log) makes none per added item.
    int64_t getRowsRebuilt() const { return m_nRowsRebuilt; }
    // How many item texts were asked since the last reset (rows painted).
    int getTextRequestCount() const { return m_nTextRequests; }
    void resetTextRequestCount() { m_nTextRequests = 0; }
    String rowText(int row, int* imageIndex, Image** image);
    MarkedRows& getMarkedRows() { return m_markedRows; }
    void fireOpen(KeyEvent* event);
    void firePopup();
    void fireActivate();
    void scrolledTo(int top) { m_nTopRow = top; }
    void syncView();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    struct Row {
        TreeNode* node;
        Object* object;
        int level;
    };
    void ensureRows();
    void rebuildRows();
    // Whether the node has a row: every node above it is open.
    bool isShown(TreeNode* node);
    bool isShownOpen(TreeNode* parent);
    bool appendLastRoot();
    bool appendLastChild(TreeNode* parent);
    // The row of a node through the index of rows, made on first need and
    // grown with appended rows; -1 when the node has no row.
    int indexedRow(TreeNode* node);
    void dropRowIndex();
    void appendShown(TreeNode* node, int level, std::vector<Row>& rows);
    void spliceOpened(int row);
    bool cutClosed(int row);
    void releaseRows(std::vector<Row>& rows);
    bool validRow(int row);
    void fireSelection(int stateChange);
    std::vector<IViewerEvents*> eventReceivers() const;

    ITree* m_pTree;
    ITreeItemProvider* m_pProvider;
    ImageList* m_pImages;
    std::vector<ITreeListener*> m_listeners;
    std::vector<ItemListener*> m_itemListeners;
    IViewerEvents* m_pEvents;
    IViewerEvents* m_pEvents2;
    std::vector<Row> m_rows;
    int m_nRootRows = 0;  // the roots among the rows, while they are current
    std::unordered_map<TreeNode*, int> m_rowIndex;  // valid while m_bRowsIndexed
    bool m_bRowsIndexed = false;
    int m_nScansUnindexed = 0;  // node searches since the index was dropped
    int64_t m_nRowsRebuilt = 0;
    bool m_bRowsDirty;
    // The node being opened or closed by the control, whose rows it
    // splices itself.
    TreeNode* m_pChanging;
    TreeNode* m_pSelected;
    int m_nSelectedRow;
    int m_nTopRow;
    int m_nTextRequests;
    int m_nColumnWidth;
    bool m_bDragRows;
    int m_nDragRow;
    MarkedRows m_markedRows;
};

LARKWIN_API void registerTreeClasses();
LARKWIN_API void registerTreeControlClasses();
