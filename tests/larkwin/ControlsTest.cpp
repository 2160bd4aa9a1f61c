// Trees, grids, splitters, dock containers, scroll components, row markers,
// popups and posts from other threads, as widgets (offscreen). Grabs go to
// the build tree's test-output for a person to look at.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FrameShow.h"
#include "TestApp.h"
#include "core/Uncounted.h"
#include "lang/Number.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/ImageList.h"
#include "larkwin/Menu.h"
#include "larkwin/ScrollComponent.h"
#include "larkwin/Splitter.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/TextViewer.h"
#include "larkwin/Tree.h"

namespace ControlsTestLocal {

using namespace larkwin::testing;

namespace {

// --- Helpers the controls call back -------------------------------------------------

// Fills a node with `fanOut` children the first time it opens, to `depth`.
class LazyFiller : public Uncounted<ITreeListener, ITreeItemProvider> {
public:
    // The tree is kept as a plain pointer, so it must live as long as the callbacks can run. A
    // fan-out of 3 with depth 2 gives one root, 3 children and 3 grandchildren under each child
    // that is opened.
    LazyFiller(ITree* tree, int fanOut, int depth) : m_pTree(tree), m_nFanOut(fanOut), m_nDepth(depth) {}

    // Levels count from 0 at the roots: with depth 2, nodes of levels 0 and 1 can open and level 2
    // holds the leaves.
    bool isExpandable(TreeNode* node) override { return m_pTree->getNodeLevel(node) < m_nDepth; }
    // The counter goes up before the check for children, so reopening a filled node is counted
    // though it adds nothing. The tests read `expands` as the number of calls, not of fills.
    void expandNode(TreeNode* node) override {
        ++expands;
        if (m_pTree->getChildCount(node) > 0) return;
        for (int i = 0; i < m_nFanOut; ++i) {
            // The local reference ends with each pass of the loop, so the tree's item policy must
            // take its own in addItem for the object to live on.
            SmartObject<Integer> child = makeObject<Integer>(i);
            m_pTree->addItem(child.get(), node);
        }
    }
    void collapseNode(TreeNode* node) override {
        ++collapses;
        // With the children gone, the next expandNode finds a count of 0 and fills the node anew;
        // otherwise it returns early and the old items stay.
        if (dropOnCollapse) m_pTree->removeChildren(node);
    }
    void refillNode(TreeNode* node) override { expandNode(node); }

    String getItemText(TreeNode*, Object* object) override { return String("Item ") + object->toString(); }
    int getItemImageIndex(TreeNode* node, Object*, int) override { return m_pTree->getNodeLevel(node) == 0 ? 3 : -1; }
    Image* getItemImage(TreeNode*, Object*, int) override { return nullptr; }

    int expands = 0;
    int collapses = 0;
    bool dropOnCollapse = false;

private:
    ITree* m_pTree;
    int m_nFanOut;
    int m_nDepth;
};

// Takes and drops counted references, as a viewer holding its items does.
class CountingPolicy : public Uncounted<ITreeItemPolicy> {
public:
    // Each take must be matched by one drop of the same object; a test compares both counters
    // after emptying a tree to see that no reference is left over or released twice.
    void take(Object* object) override {
        object->AddRef();
        ++taken;
    }
    void drop(Object* object) override {
        object->Release();
        ++dropped;
    }
    int taken = 0;
    int dropped = 0;
};

// Notes each viewer event in a field of its own, so that a test can tell opening by key from
// activation by mouse. An open without a key event is recorded as -1.
class EventRecorder : public Uncounted<IListListener> {
public:
    void openSelected(KeyEvent* event) override { opens.push_back(event ? event->getKeyCode() : -1); }
    void showPopupMenu() override { ++popups; }
    void activateSelected() override { ++activations; }
    void viewerNotify(int row) override { notified.push_back(row); }

    std::vector<int> opens;
    int popups = 0;
    int activations = 0;
    std::vector<int> notified;
};

// The items are kept as plain pointers without a reference, good for comparing identities while a
// row or the model still holds the object.
class SelectionRecorder : public Uncounted<ItemListener> {
public:
    void itemStateChanged(ItemEvent* event) override { items.push_back(event->getItem()); }
    std::vector<Object*> items;
};

// Copies the command texts and ids out of each event, so nothing here depends on the event
// afterwards. Only the thread of the latest call is kept, and the fields have no lock: tests read
// them on the thread the calls are expected on.
class CommandRecorder : public Uncounted<ActionListener> {
public:
    void actionPerformed(ActionEvent* event) override {
        commands.push_back(event->getActionCommand().c_str());
        ids.push_back(event->getID());
        onThread = std::this_thread::get_id();
    }
    std::vector<std::string> commands;
    std::vector<int> ids;
    std::thread::id onThread;
};

// A table of `rows` rows made up on demand: column c of row r reads
// "r<r>c<c>"; it counts the rows it was asked for and can be edited.
class SyntheticTable : public Uncounted<IBrowseTable, IEditTable> {
public:
    SyntheticTable(int rows, int columns) : m_nRows(rows), m_record(columns) {}

    // The casts matter because the two interfaces are separate bases with their own addresses;
    // storing `this` directly would hand out the wrong one. No reference is taken, as the table
    // lives on the test's stack.
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        *ppv = nullptr;
        if (isEqualIID(&iid, &IID_IBrowseTable)) *ppv = static_cast<IBrowseTable*>(this);
        if (isEqualIID(&iid, &IID_IEditTable)) *ppv = static_cast<IEditTable*>(this);
        return *ppv ? S_OK : E_NOINTERFACE;
    }

    int getRowCount() override { return m_nRows; }
    // One record serves every row and is refilled on each call, so a returned pointer describes
    // the row asked for last. Rows out of range give null and are not counted as reads.
    IBrowseRecord* getRow(int row) override {
        if (row < 0 || row >= m_nRows) return nullptr;
        ++reads;
        m_record.row = row;
        // Asking count first keeps operator[] from entering an empty text into the map for each
        // row that is merely read.
        m_record.edited = edits.count(row) ? edits[row] : String();
        return &m_record;
    }

    IEditRecord* newRow() override { return nullptr; }
    int addRow(IEditRecord*) override { return -1; }
    // Only the row count shrinks. Texts are made from row numbers, so after a removal the shown
    // texts end one row earlier and do not tell which row went; `removed` records that. The
    // returned record is one shared object.
    IEditRecord* removeRow(int row) override {
        if (row < 0 || row >= m_nRows) return nullptr;
        --m_nRows;
        removed.push_back(row);
        return &m_removed;
    }
    bool isCellEditable(int, int column) override { return column == 2; }
    void setText(int row, int column, const String& text) override {
        if (column == 2) edits[row] = text;
    }
    void setValue(int, int, Object*) override {}

    int reads = 0;
    std::map<int, String> edits;
    std::vector<int> removed;

private:
    struct Record : public Uncounted<IBrowseRecord> {
        explicit Record(int columns) : columns(columns) {}
        int getColumnCount() override { return columns; }
        // Columns count from 1, so column 0 and those past the last are empty. Row 0, column 1
        // reads "r0c1"; in column 2 an edited text takes the place of the made-up one, unless it
        // is empty.
        String getText(int column) override {
            if (column < 1 || column > columns) return String();
            if (column == 2 && !edited.isEmpty()) return edited;
            return String(("r" + std::to_string(row) + "c" + std::to_string(column)).c_str());
        }
        int columns;
        int row = 0;
        String edited;
    };
    struct Removed : public Uncounted<IEditRecord> {
        bool canEdit() override { return true; }
        void setText(int, const String&) override {}
        void setValue(int, Object*) override {}
    };
    int m_nRows;
    Record m_record;
    Removed m_removed;
};

// Always five columns, whatever the table below has: the first and last names are empty, and the
// range check guards the index into the array.
class Header : public Uncounted<IBrowseRecord> {
public:
    int getColumnCount() override { return 5; }
    String getText(int column) override {
        static const char* names[] = {"", "Name", "Size", "Type", ""};
        return column >= 0 && column < 5 ? String(names[column]) : String();
    }
};

// Gives looks to column 1 of the data rows only; null for other cells and for the header row
// leaves them without looks of their own. One cell object is changed and handed out again for each
// request, so its values hold until the next one.
class CellLooks : public Uncounted<ICellProvider> {
public:
    CellLooks() { m_cell = makeObject<GridCellImpl>(); }
    ICellProperties* getCellProperties(int column, int row) override {
        ++asked;
        if (column != 1 || row < 1) return nullptr;
        // The picture follows the row number in a cycle of five: row 7 gets picture 2, row 10 gets
        // picture 0.
        m_cell->setImageIndex(row % 5);
        // The pointer handed out carries a reference of its own, beside the one m_cell keeps.
        m_cell->AddRef();
        return m_cell.get();
    }
    int asked = 0;

private:
    SmartObject<GridCellImpl> m_cell;
};

// --- Fixture ----------------------------------------------------------------------

class ControlsTest : public testing::Test {
protected:
    void SetUp() override { m_app = makeObject<TestApp>(); }
    // Covers tests that ended early or opened no frame; after an earlier closeFrames the list is
    // empty and the loop does nothing. The application object goes last, when no frame needs it
    // any more.
    void TearDown() override {
        closeFrames();
        m_app = nullptr;
    }
    // Closes the frames (and so lets their controls go) while the helpers
    // on the test's stack still live.
    void closeFrames() {
        // The frames are closed while m_frames still holds them, then released, and the queue is
        // drained at the end so that events left behind by closing run now and not in a later
        // test.
        for (auto& frame : m_frames) frameOf(frame.get())->close();
        m_frames.clear();
        drainEvents();
    }
    static Frame* frameOf(Object* frame) { return queryInterfaceOf<Frame>(frame, IID_Frame); }

    // The frame is kept in m_frames, so it stays open until closeFrames; a test may show several
    // components one after another.
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }

    // Creates the object by its registered class name, as the program's runtime does, so the
    // registration is tested too. The cast is not checked: T has to be the class the name stands
    // for. A failed creation is reported and gives a null pointer.
    template <class T>
    static SmartObject<T> made(const char* className) {
        SmartObject<Object> object = globalRuntime()->createObject(String(className));
        EXPECT_TRUE(object) << className;
        return SmartObject<T>(static_cast<T*>(object.get()));
    }

    // A model that holds its items, as the viewers' models do.
    SmartObject<Tree> makeModel() {
        SmartObject<Tree> model = made<Tree>("Tree");
        model->setItemPolicy(&m_policy);
        return model;
    }

    // Declared first and therefore destroyed last: a model still held through a frame can drop its
    // items through this policy until m_frames has gone.
    CountingPolicy m_policy;
    SmartObject<TestApp> m_app;
    std::vector<SmartObject<Object>> m_frames;
};

// A colour of a picture (0xAARRGGBB) against a layer colour (0x00BBGGRR).
bool sameColour(uint32_t argb, Color color) {
    // The two formats hold red and blue at opposite ends, so the parts are compared one by one and
    // alpha is ignored. Color(0x80) is a dark red and matches 0xFF800000; Color(0x8000) is a green
    // and matches 0xFF008000.
    return ((argb >> 16) & 0xFF) == static_cast<uint32_t>(color.getRed()) &&
           ((argb >> 8) & 0xFF) == static_cast<uint32_t>(color.getGreen()) &&
           (argb & 0xFF) == static_cast<uint32_t>(color.getBlue());
}

// Counts pixel lines, not rows of a control, down the single column x. A marked row 18 pixels high
// adds up to 18.
int rowsWithColour(const Pixels& pixels, int x, Color color) {
    int n = 0;
    for (int y = 0; y < pixels.height; ++y) n += sameColour(pixels.at(x, y), color) ? 1 : 0;
    return n;
}

// --- Tree model ---------------------------------------------------------------------

TEST_F(ControlsTest, TreeModelKeepsOrderAndTakesAndDropsThroughItsPolicy) {
    SmartObject<Tree> tree = made<Tree>("Tree");
    CountingPolicy policy;
    tree->setItemPolicy(&policy);
    SmartObject<Integer> a = makeObject<Integer>(1), b = makeObject<Integer>(2), c = makeObject<Integer>(3);
    TreeNode* na = tree->addItem(a, nullptr);
    TreeNode* nb = tree->addItem(b, nullptr);
    TreeNode* nc = tree->addItem(c, na);
    EXPECT_EQ(2, tree->getRootCount());
    EXPECT_EQ(1, tree->getChildCount(na));
    EXPECT_EQ(na, tree->getParentNode(nc));
    EXPECT_EQ(nullptr, tree->getParentNode(na));
    // One reference is the test's own, the other was taken by the policy in addItem.
    EXPECT_EQ(2, a->getRefCount());
    EXPECT_EQ(nc, tree->findNode(c, nullptr));
    // Object a sits in na, which is not under nb, so a search from nb must miss it.
    EXPECT_EQ(nullptr, tree->findNode(a, nb)) << "the search starts at the start node";

    // insertParent puts a new item between a node and its parent.
    SmartObject<Integer> p = makeObject<Integer>(9);
    TreeNode* np = tree->insertParent(nc, p);
    EXPECT_EQ(np, tree->getParentNode(nc));
    EXPECT_EQ(na, tree->getParentNode(np));
    // The chain is now na at level 0, np at 1 and nc at 2.
    EXPECT_EQ(2, tree->getNodeLevel(nc));

    // A node cannot move under itself; it can move to the roots.
    EXPECT_FALSE(tree->moveNode(na, np, nullptr));
    // The node moves with its child: np, still holding nc, becomes the third root, right after nb.
    EXPECT_TRUE(tree->moveNode(np, nullptr, nb));
    EXPECT_EQ(3, tree->getRootCount());
    EXPECT_EQ(np, tree->getNextSibling(nb));

    // Changing a node's object drops the old one and takes the new one. Object b is back to the
    // test's reference alone, while c is now held twice, by nc and by nb.
    tree->setNodeObject(nb, c);
    EXPECT_EQ(1, b->getRefCount());
    tree->removeNode(np);  // with nc under it
    // Removing np took nc along, which leaves na and nb.
    EXPECT_EQ(2, tree->getNodeCount());
    tree->removeAll();
    // Five of each: a, b, c and p were taken on entry and c once more by setNodeObject; b was
    // dropped there, p and c with np, and a and c by removeAll.
    EXPECT_EQ(policy.taken, policy.dropped);
    EXPECT_EQ(1, a->getRefCount());
    EXPECT_EQ(1, c->getRefCount());
}

// --- Tree control ---------------------------------------------------------------------

TEST_F(ControlsTest, TreeFillsLazilyThroughItsCallbacksAndReportsViewerEvents) {
    SmartObject<JTreeControl> control = made<JTreeControl>("JTreeControl");
    SmartObject<Tree> model = makeModel();
    LazyFiller filler(model.get(), 3, 2);
    EventRecorder events;
    SelectionRecorder selection;
    // The same helper supplies the texts and fills the nodes, so it is registered in both roles.
    control->setItemProvider(&filler);
    control->addTreeListener(&filler);
    control->setViewerEvents(&events);
    control->addItemListener(&selection);
    SmartObject<Integer> root = makeObject<Integer>(100);
    model->addItem(root, nullptr);
    control->setTree(model.get());
    showInFrame(control.get(), 400, 300);

    ASSERT_EQ(1, control->getRowCount());
    // The mark comes from isExpandable alone; asking for it must not fill the node, which the next
    // line checks.
    EXPECT_TRUE(control->isRowExpandable(0)) << "the listener gives the expand mark before any child exists";
    EXPECT_EQ(0, filler.expands);
    control->expandRow(0);
    control->expandRow(0);
    EXPECT_EQ(1, filler.expands) << "an open node is not filled again";
    // The root and its three children.
    ASSERT_EQ(4, control->getRowCount());
    EXPECT_EQ(0, control->getParentRow(2));
    EXPECT_EQ(-1, control->getParentRow(0));
    EXPECT_EQ(1, control->getRowLevel(3));

    // Clicking the expand mark of row 1 opens it; the rows below move down.
    int height = control->getRowHeight();
    // Across, this skips a margin of 2 pixels and one indent, row 1 being at level 1, then goes 6
    // pixels into the mark. Down, it is the middle of the second row.
    ASSERT_TRUE(clickAt(control.get(), 2 + control->getIndentWidth() + 6, height + height / 2, 1, false));
    // Three more rows under row 1, on top of the four before.
    EXPECT_EQ(7, control->getRowCount());
    EXPECT_TRUE(control->isRowExpanded(1));
    EXPECT_FALSE(control->isRowExpandable(2)) << "level 2 is the last";

    // A click only selects (viewers open a file's Properties on activation);
    // a double click activates, Enter opens with its key.
    ASSERT_TRUE(clickAt(control.get(), 120, 2 * height + height / 2, 1, false));
    EXPECT_EQ(2, control->getSelectedRow());
    EXPECT_EQ(control->getRowObject(2), control->getSelectedObject());
    ASSERT_FALSE(selection.items.empty());
    EXPECT_EQ(control->getRowObject(2), selection.items.back());
    EXPECT_EQ(events.activations, 0);
    EXPECT_TRUE(events.opens.empty());
    // The same point as the click before, now with a click count of 2. The activation counter goes
    // from 0 to 1, so the earlier single click has added nothing to it.
    ASSERT_TRUE(clickAt(control.get(), 120, 2 * height + height / 2, 2, false));
    EXPECT_EQ(events.activations, 1);
    EXPECT_TRUE(events.opens.empty()) << "the mouse activates, it does not open";
    ASSERT_TRUE(pressKey(control.get(), KeyEvent::VK_ENTER, 0));
    ASSERT_EQ(events.opens.size(), 1u);
    EXPECT_EQ(KeyEvent::VK_ENTER, events.opens.back());
    // The last argument makes it a click for the context menu. It lands on row 0 while row 2 is
    // selected, so the selection has to move.
    ASSERT_TRUE(clickAt(control.get(), 120, height / 2, 1, true));
    EXPECT_EQ(1, events.popups);
    EXPECT_EQ(0, control->getSelectedRow()) << "the context menu selects the row under the pointer";

    grab(control.get(), "tree-lazy");

    // Collapsing keeps the items unless the listener drops them.
    control->collapseRow(1);
    EXPECT_EQ(4, control->getRowCount());
    control->expandRow(1);
    // The three calls are the root, the click on the mark, and this reopening. The last found its
    // children in place and added none.
    EXPECT_EQ(3, filler.expands);
    EXPECT_EQ(7, control->getRowCount());
    filler.dropOnCollapse = true;
    control->collapseRow(1);
    // The row is still there but its node is empty, because the listener dropped the children on
    // collapse.
    EXPECT_EQ(0, model->getChildCount(control->getRowNode(1)));
    control->expandRow(1);
    EXPECT_EQ(7, control->getRowCount()) << "a dropped node fills again";
    control->setTree(nullptr);
    EXPECT_EQ(0, control->getRowCount());
    closeFrames();
}

// Right opens a closed row, then moves to its first child; Left closes an
// open row, then moves to its parent.
TEST_F(ControlsTest, TreeArrowKeysOpenCloseAndMoveAlongTheLevels) {
    SmartObject<JTreeControl> control = made<JTreeControl>("JTreeControl");
    SmartObject<Tree> model = makeModel();
    // Two children on each of two levels: the root alone is 1 row, opened 3 rows, and with its
    // first child open 5 rows.
    LazyFiller filler(model.get(), 2, 2);
    control->setItemProvider(&filler);
    control->addTreeListener(&filler);
    SmartObject<Integer> root = makeObject<Integer>(100);
    model->addItem(root, nullptr);
    control->setTree(model.get());
    showInFrame(control.get(), 400, 300);
    control->selectRow(0);

    // A key, then the selected row and the row count expected once it has been handled. Each step
    // starts from the state the step before left.
    struct Step {
        int key;
        int selected;
        int rows;
    };
    const int right = 39, left = 37;
    // Right opens the root (3 rows), moves to row 1, opens it (5 rows), moves to row 2 and then
    // stays, as that is a leaf. Left returns to row 1, closes it (3 rows), moves to the root,
    // closes it (1 row) and then has nothing left to do.
    const Step steps[] = {
        {right, 0, 3}, {right, 1, 3}, {right, 1, 5}, {right, 2, 5}, {right, 2, 5},  // the last level has no children
        {left, 1, 5},  {left, 1, 3},  {left, 0, 3},  {left, 0, 1},  {left, 0, 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        ASSERT_TRUE(pressKey(control.get(), steps[i].key, 0));
        EXPECT_EQ(steps[i].selected, control->getSelectedRow()) << "step " << i;
        EXPECT_EQ(steps[i].rows, control->getRowCount()) << "step " << i;
    }
    closeFrames();
}

TEST_F(ControlsTest, TreeRowsMapToNodesAndHoldTheirObjects) {
    SmartObject<JTreeControl> control = made<JTreeControl>("JTreeControl");
    SmartObject<Tree> model = makeModel();
    LazyFiller filler(model.get(), 2, 3);
    control->setItemProvider(&filler);
    control->addTreeListener(&filler);
    SmartObject<Integer> a = makeObject<Integer>(1), b = makeObject<Integer>(2);
    TreeNode* na = model->addItem(a, nullptr);
    model->addItem(b, nullptr);
    control->setTree(model.get());

    EXPECT_EQ(2, control->getRowCount());
    // The third reference is the test's own variable.
    EXPECT_EQ(3, a->getRefCount()) << "the model and the shown row hold the object";
    control->selectRow(1);
    control->expandRow(0);
    // Two children opened above it, so the row of b went from 1 to 3.
    EXPECT_EQ(3, control->getSelectedRow()) << "the selection follows its node";
    // Opening and closing at once leaves grandchildren in the model that have no rows, which is
    // the state locateRow is tried on next.
    control->expandRow(1);
    control->collapseRow(1);
    TreeNode* deep = model->getFirstChild(model->getFirstChild(na));
    ASSERT_NE(nullptr, deep);
    EXPECT_EQ(-1, control->locateRow(deep, 0, 0)) << "a node under a closed item has no row";
    // The last argument asks for the node to be revealed, where 0 only looks it up. Row 0 is a,
    // row 1 its first child and row 2 the node sought.
    int row = control->locateRow(deep, 0, 1);
    EXPECT_EQ(2, row) << "reveal opens the parents";
    EXPECT_EQ(deep, control->getRowNode(row));
    EXPECT_EQ(model->getNodeObject(deep), control->getRowObject(row));
    // A null node and rows outside the range are answered with -1 or null instead of failing.
    EXPECT_EQ(-1, control->locateRow(nullptr, 0, 0));
    EXPECT_EQ(nullptr, control->getRowNode(99));
    EXPECT_EQ(nullptr, control->getRowObject(-1));

    // Removing a row removes its item and everything under it.
    SmartObject<Integer> held(static_cast<Integer*>(control->getRowObject(1)));
    // The count is taken with the test's own reference already in it, so the difference after
    // removeRow shows only what the tree and the control gave up.
    int32_t before = held->getRefCount();
    control->removeRow(1);
    // Six rows were shown: a, its first child with two items under it, its second child, and b.
    // Removing the first child takes three of them.
    EXPECT_EQ(3, control->getRowCount());
    EXPECT_EQ(before - 2, held->getRefCount()) << "the model's and the row's references go with it";
    control->selectRow(-1);
    EXPECT_EQ(-1, control->getSelectedRow());
    EXPECT_EQ(nullptr, control->getSelectedObject());
    control->setTree(nullptr);
    // The model still holds a, beside the test's variable; only the row's reference went when the
    // control lost its tree.
    EXPECT_EQ(2, a->getRefCount()) << "the row let its reference go";
}

TEST_F(ControlsTest, DraggedRowsAreReportedThroughViewerNotify) {
    SmartObject<JTreeControl> control = made<JTreeControl>("JTreeControl");
    SmartObject<Tree> model = makeModel();
    EventRecorder events;
    control->setViewerEvents(&events);
    // The temporary Integer is gone after the statement, so the model's policy is what keeps the
    // item alive.
    for (int i = 0; i < 5; ++i) model->addItem(makeObject<Integer>(i).get(), nullptr);
    control->setTree(model.get());
    showInFrame(control.get(), 300, 200);
    int h = control->getRowHeight();
    // From the middle of row 0 to the middle of row 3. The same drag is made twice, so only the
    // drag setting can explain the different outcome.
    dragFromTo(control.get(), 60, h / 2, 60, 3 * h + h / 2);
    EXPECT_TRUE(events.notified.empty()) << "without drag rows nothing is reported";
    control->setDragRows(true);
    dragFromTo(control.get(), 60, h / 2, 60, 3 * h + h / 2);
    ASSERT_EQ(1u, events.notified.size());
    // The notification carries the row dropped on; the row the drag began at is asked from the
    // control.
    EXPECT_EQ(3, events.notified[0]);
    EXPECT_EQ(0, control->getDraggedRow());
    closeFrames();
}

TEST_F(ControlsTest, MillionNodeTreeOpensLazilyAndPaintsOnlyShownRows) {
    SmartObject<JTreeControl> control = made<JTreeControl>("JTreeControl");
    SmartObject<Tree> model = makeModel();
    // A million children on one level, so opening the root creates every item at once; what stays
    // lazy is asking for texts.
    LazyFiller filler(model.get(), 1000000, 1);
    control->setItemProvider(&filler);
    control->addTreeListener(&filler);
    model->addItem(makeObject<Integer>(0).get(), nullptr);
    control->setTree(model.get());
    showInFrame(control.get(), 400, 300);
    control->expandRow(0);
    EXPECT_EQ(1000001, control->getRowCount());
    // Reset after the opening, so that the count below covers only the scrolling and the paint.
    control->resetTextRequestCount();
    control->ensureRowVisible(900000);
    EXPECT_TRUE(control->isRowVisible(900000));
    SmartObject<RowMarker> marker = makeObject<RowMarker>(4, Color(0x8000));
    control->addRowMarker(900000, marker);
    Pixels pixels = grabComponentPixels(control.get());
    EXPECT_LT(control->getTextRequestCount(), 100) << "only the rows on screen are asked";
    // The column 30 pixels from the right edge lies past the short item texts, so it shows the
    // row's background.
    EXPECT_GT(rowsWithColour(pixels, pixels.width - 30, Color(0x8000)), 0) << "the marker on row 900,000 paints";
    grab(control.get(), "tree-million");
    closeFrames();
}

// --- Grid ------------------------------------------------------------------------

TEST_F(ControlsTest, GridPullsOnlyShownRowsThroughTheBrowseTableUnderHeaderRowZero) {
    SmartObject<JGridControl> grid = made<JGridControl>("JGridControl");
    SyntheticTable table(1000000, 5);
    Header header;
    CellLooks looks;
    grid->setRowHeaders(0);
    grid->setGridLines(1, 0);
    grid->setAutoSize(0);
    grid->setSelectionMode(2);
    grid->setHeaderRecord(&header);
    grid->setBrowseTable(&table);
    grid->setFixedColumnWidth(0, -0.9f);
    grid->setColumnWidth(1, 12.5f);
    grid->setColumnWidth(4, 1000.0f);
    grid->getColumnCell(2, -2)->setAlignment(ICellProperties::ALIGN_RIGHT);
    grid->getColumnCell(-3, 0)->setBold(true);
    grid->setCellProvider(&looks);
    EventRecorder events;
    grid->setViewerEvents(&events);
    showInFrame(grid.get(), 500, 300);

    // All later row numbers follow from this: grid row n shows table row n - 1, and grid row 0 is
    // the header.
    EXPECT_EQ(1000001, grid->getGridRowCount()) << "the header row comes on top of the table's rows";
    EXPECT_EQ(5, grid->getGridColumnCount());
    EXPECT_STREQ("Name", grid->getCellText(1, 0).c_str());
    EXPECT_STREQ("r0c1", grid->getCellText(1, 1).c_str()) << "grid row 1 is table row 0";
    EXPECT_STREQ("", grid->getCellText(0, 1).c_str()) << "column 0 is not the models'";
    EXPECT_FLOAT_EQ(-0.9f, grid->getColumnWidth(0));
    // A negative width marks a column as fixed, and the mark outlasts a new width: 3.0 is stored
    // as -3.0.
    grid->setColumnWidth(0, 3.0f);
    EXPECT_FLOAT_EQ(-3.0f, grid->getColumnWidth(0)) << "a fixed column stays fixed";

    // Both counters start again here, so they measure a single paint and not the setup or the
    // first showing.
    table.reads = 0;
    looks.asked = 0;
    grab(grid.get(), "grid-million");
    EXPECT_GT(table.reads, 5);
    // The limit lies far above what a grid 300 pixels high shows and far below the million rows,
    // so it fails only if the paint walks through the table.
    EXPECT_LT(table.reads, 60) << "only the rows on screen are read";
    EXPECT_GT(looks.asked, 0) << "the provider is asked per cell";

    // Scroll to row 900,000 and mark it: it paints, still reading few rows.
    SmartObject<RowMarker> marker = makeObject<RowMarker>(4, Color(0x80));
    // Markers count the table's rows and ensureCellVisible the grid's, hence the minus 1: table
    // row 899,999 is grid row 900,000.
    grid->addRowMarker(900000 - 1, marker);
    grid->ensureCellVisible(1, 900000);
    table.reads = 0;
    Pixels pixels = grabComponentPixels(grid.get());
    EXPECT_LT(table.reads, 60);
    EXPECT_GT(rowsWithColour(pixels, pixels.width - 40, Color(0x80)), 0);

    GridCell cell{};
    EXPECT_FALSE(grid->getSelectedCell(&cell));
    int h = grid->getRowHeight();
    // The header stays at the top while the rows scroll, so the second line of the view is the top
    // row, far down the table by now, and not grid row 1.
    clickAt(grid.get(), 60, h + h / 2, 1, false);
    ASSERT_TRUE(grid->getSelectedCell(&cell));
    EXPECT_EQ(grid->getTopRow(), cell.row);
    EXPECT_EQ(1, cell.column);
    EXPECT_EQ(events.activations, 0) << "a click only selects";
    clickAt(grid.get(), 60, h + h / 2, 2, false);
    EXPECT_EQ(events.activations, 1) << "a double click activates";
    EXPECT_TRUE(events.opens.empty());
    // A click in the header line leaves the earlier selection in place, so a selected cell is
    // still reported and its row is not 0.
    clickAt(grid.get(), 60, h / 2, 1, false);
    ASSERT_TRUE(grid->getSelectedCell(&cell));
    EXPECT_NE(0, cell.row) << "the header row is not selectable";
    closeFrames();
}

// A text wider than its cell keeps its start and ends in an ellipsis: in a
// narrow right-aligned column two sizes or dates that differ only in their
// leading characters must not look alike (a size of 90,388,890 reading as
// "...890" like 10,388,890, or a date losing its month).
TEST_F(ControlsTest, GridTextsWiderThanTheirCellKeepTheirStart) {
    SyntheticTable table(4, 2);
    Header header;
    SmartObject<JGridControl> grid = made<JGridControl>("JGridControl");
    const char* texts[] = {"90,388,890", "10,388,890", "12/15/26 02:17 AM", "01/15/26 02:17 AM"};
    // The texts go straight into the map that column 2 reads, without passing through the grid's
    // editing.
    for (int row = 0; row < 4; ++row) table.edits[row] = String(texts[row]);
    grid->setRowHeaders(0);
    grid->setGridLines(0, 0);
    // Columns 0 and 1 get no width and column 3 has no data, so the texts of column 2 are the only
    // thing that can make two data rows differ.
    grid->setFixedColumnWidth(0, 0.0f);
    grid->setColumnWidth(1, 0.0f);
    grid->setColumnWidth(2, 5.0f);
    grid->setColumnWidth(3, 1000.0f);
    grid->getColumnCell(2, -2)->setAlignment(ICellProperties::ALIGN_RIGHT);
    grid->setHeaderRecord(&header);
    grid->setBrowseTable(&table);
    showInFrame(grid.get(), 300, 200);
    grab(grid.get(), "grid-wide-texts");

    Pixels pixels = grabComponentPixels(grid.get());
    int h = grid->getRowHeight();
    ASSERT_GT(pixels.height, 5 * h);
    auto strip = [&](int row) {
        std::vector<uint32_t> out;
        for (int y = row * h; y < (row + 1) * h; ++y)
            for (int x = 0; x < pixels.width; ++x) out.push_back(pixels.at(x, y));
        return out;
    };
    // Grid rows 1 and 2 are compared, then 3 and 4, each pair differing only at the start of its
    // texts. Were the start cut off, both strips of a pair would hold the same pixels.
    for (int row = 1; row <= 3; row += 2)
        EXPECT_NE(strip(row), strip(row + 1)) << texts[row - 1] << " and " << texts[row] << " look alike";
    closeFrames();
    // The frame is closed but the local variable still holds the grid, so its links to the table
    // and header on the stack are taken away by hand.
    grid->setBrowseTable(nullptr);
    grid->setHeaderRecord(nullptr);
}

// Fitting widens each sizable column to its widest text, drawn as the grid
// draws it (a bold header, a picture before the text), so nothing is drawn
// cut; a wider column, the fixed column 0 and the column that takes the
// rest keep their widths.
TEST_F(ControlsTest, FittingColumnsToTheirTextsDrawsNoneCut) {
    SyntheticTable table(4, 4);
    Header header;
    CellLooks looks;
    SmartObject<JGridControl> grid = made<JGridControl>("JGridControl");
    const char* texts[] = {"WWWWWWWWWWWWWWWWWWWW", "cond. waiting", "i", "mmmmmmmmmmmm"};
    for (int row = 0; row < 4; ++row) table.edits[row] = String(texts[row]);
    grid->setRowHeaders(0);
    grid->setFixedColumnWidth(0, -2.0f);
    grid->setColumnWidth(1, 3.0f);  // pictures before its texts
    grid->setColumnWidth(2, 2.0f);
    grid->setColumnWidth(3, 60.0f);
    grid->setColumnWidth(4, 1000.0f);
    grid->getColumnCell(-3, 0)->setBold(true);
    grid->setImageList(newImageList().get());
    grid->setCellProvider(&looks);
    grid->setHeaderRecord(&header);
    grid->setBrowseTable(&table);
    // Called before the grid is in a frame: the widths come from measuring the texts, not from
    // anything already painted.
    grid->fitColumnsToTexts();
    EXPECT_EQ(grid->getColumnWidth(0), -2.0f);
    EXPECT_GT(grid->getColumnWidth(1), 3.0f);
    EXPECT_GT(grid->getColumnWidth(2), 20.0f) << "twenty wide letters";
    EXPECT_EQ(grid->getColumnWidth(3), 60.0f) << "never narrower";
    EXPECT_EQ(grid->getColumnWidth(4), 1000.0f);
    // A second fit must find each text fitting exactly; any margin added on top of the current
    // width would make the columns grow with each call.
    float fitted = grid->getColumnWidth(2);
    grid->fitColumnsToTexts();
    EXPECT_EQ(grid->getColumnWidth(2), fitted) << "fitting twice changes nothing";

    showInFrame(grid.get(), 1200, 200);
    // The recorder is shared by the whole program and may hold cut texts from earlier paints, so
    // it is emptied right before the one that counts.
    Recorder::get().cutCellTexts.clear();
    grab(grid.get(), "grid-fitted-columns");
    // Comparing with an empty list, and not just asking whether it is empty, makes a failure print
    // the texts that were cut.
    EXPECT_EQ(Recorder::get().cutCellTexts, std::vector<std::string>());
    closeFrames();
    grid->setCellProvider(nullptr);
    grid->setBrowseTable(nullptr);
    grid->setHeaderRecord(nullptr);
}

// The user widens a column by dragging the right edge of its header cell,
// unless the grid's columns are not resizable.
TEST_F(ControlsTest, DraggingAHeaderCellsEdgeSizesItsColumn) {
    SyntheticTable table(4, 2);
    Header header;
    SmartObject<JGridControl> grid = made<JGridControl>("JGridControl");
    grid->setRowHeaders(0);
    // With columns 0 and 1 at no width, the first column edge met from the left belongs to column
    // 2.
    grid->setFixedColumnWidth(0, 0.0f);
    grid->setColumnWidth(1, 0.0f);
    grid->setColumnWidth(2, 5.0f);
    grid->setColumnWidth(3, 1000.0f);
    grid->setHeaderRecord(&header);
    grid->setBrowseTable(&table);
    showInFrame(grid.get(), 300, 200);
    int h = grid->getRowHeight();
    // The header's first line after the frame is the right edge of column 2.
    auto edge = [&] {
        Pixels pixels = grabComponentPixels(grid.get());
        // The search starts at 1 to skip the frame's own line. The picture includes that one-pixel
        // frame and mouse points do not, hence the minus 1 in the result and the plus 1 in the
        // height.
        for (int x = 1; x < pixels.width; ++x)
            if (sameColour(pixels.at(x, h / 2 + 1), Color(0xC0C0C0))) return x - 1;  // in the viewport
        return -1;
    };
    int x = edge();
    ASSERT_GT(x, 0);
    // The refused drag comes first: it leaves the width at 5, so the x found before the loop is
    // still the edge when the allowed drag begins.
    for (bool resizable : {false, true}) {
        SCOPED_TRACE(resizable);
        grid->setResizable(resizable ? 1 : 0, 0);
        ASSERT_TRUE(dragFromTo(grid.get(), x, h / 2, x + 60, h / 2));
        drainEvents();
        if (resizable) {
            EXPECT_GT(grid->getColumnWidth(2), 10.0f);
            // The edge is looked up again in a new picture and must have followed the pointer,
            // give or take 2 pixels.
            EXPECT_NEAR(edge(), x + 60, 2);
        } else {
            EXPECT_EQ(grid->getColumnWidth(2), 5.0f);
        }
    }
    closeFrames();
    grid->setBrowseTable(nullptr);
    grid->setHeaderRecord(nullptr);
}

TEST_F(ControlsTest, GridEditsThroughTheTablesEditInterface) {
    SmartObject<JGridControl> grid = made<JGridControl>("JGridControl");
    SyntheticTable table(10, 4);
    Header header;
    EventRecorder events;
    grid->setViewerEvents(&events);
    grid->setHeaderRecord(&header);
    grid->setBrowseTable(&table);
    showInFrame(grid.get(), 400, 300);

    EXPECT_FALSE(grid->editCell(2, 1, String("x"))) << "not editable before setEditable(1)";
    grid->setEditable(1);
    // Column 2 of the first and the last table row can be edited. The refused cells are a column
    // the table does not allow, the header row, row 11 past the ten table rows, and column 0.
    struct Case {
        int column, row;
        bool edits;
    } cases[] = {{2, 1, true}, {2, 10, true}, {1, 1, false}, {2, 0, false}, {2, 11, false}, {0, 3, false}};
    for (const Case& c : cases) EXPECT_EQ(c.edits, grid->editCell(c.column, c.row, String("edited"))) << c.column << "," << c.row;
    EXPECT_STREQ("edited", grid->getCellText(2, 1).c_str());

    // Delete acts on the row of the selected cell, so any column would do here.
    grid->setSelectedCell(1, 4);
    ASSERT_TRUE(pressKey(grid.get(), KeyEvent::VK_DELETE, 0));
    ASSERT_EQ(1u, table.removed.size());
    EXPECT_EQ(3, table.removed[0]) << "grid row 4 is table row 3";
    // Nine table rows are left, plus the header.
    EXPECT_EQ(10, grid->getGridRowCount());
    ASSERT_TRUE(pressKey(grid.get(), KeyEvent::VK_ENTER, 0));
    ASSERT_EQ(1u, events.opens.size());
    EXPECT_EQ(KeyEvent::VK_ENTER, events.opens[0]);

    // Taking the object away also drops the browse table, and the header is the one row that
    // remains.
    grid->setObject(nullptr);
    EXPECT_EQ(1, grid->getGridRowCount());
    EXPECT_EQ(nullptr, grid->getBrowseTable());
    closeFrames();
}

TEST_F(ControlsTest, GridCellImplLayersAndResets) {
    SmartObject<ICellProperties> cell;
    SmartObject<Object> object = globalRuntime()->createObject(String("GridCellImpl"));
    ASSERT_TRUE(object);
    ICellProperties* props = queryInterfaceOf<ICellProperties>(object.get(), IID_ICellProperties);
    ASSERT_NE(nullptr, props);
    EXPECT_EQ(-1, props->getImageIndex());
    props->setAlignment(ICellProperties::ALIGN_CENTER);
    props->setImageIndex(7);
    // The font starts with the test's single reference; the last check of the test expects that
    // count again, so reset has to release the font and not just hide it.
    SmartObject<Font> bold = makeObject<Font>(String("Courier New"), Font::BOLD, 10);
    props->setFont(bold);
    props->setBackground(Color::yellow);
    Color background;
    EXPECT_TRUE(props->getBackground(&background));
    EXPECT_EQ(Color::yellow, background);
    props->reset();
    EXPECT_EQ(0, props->getAlignment());
    EXPECT_EQ(nullptr, props->getFont());
    // False says that no background is set, which a colour value alone could not express.
    EXPECT_FALSE(props->getBackground(&background));
    EXPECT_EQ(1, bold->getRefCount());
}

// --- Splitters and docks ----------------------------------------------------------------

TEST_F(ControlsTest, OneByTwoSplitterGivesItsFirstColumn300Pixels) {
    SmartObject<JSplitter> splitter = made<JSplitter>("JSplitter");
    SmartObject<JTreeControl> left = made<JTreeControl>("JTreeControl");
    SmartObject<JGridControl> right = made<JGridControl>("JGridControl");
    SmartObject<Tree> model = makeModel();
    model->addItem(makeObject<Integer>(1).get(), nullptr);
    left->setTree(model.get());
    splitter->setSplit(1, 2, 0);
    splitter->setColumnWidth(0, 300);
    splitter->setComponent(0, 0, left.get());
    splitter->setComponent(0, 1, right.get());
    splitter->setBarMetrics(2, 2);
    showInFrame(splitter.get(), 800, 500);

    EXPECT_EQ(300, splitter->getColumnWidth(0));
    EXPECT_EQ(300, left->getBounds().m_nWidth);
    // Of 800 pixels the first column takes 300, so nearly 500 remain; the loose limit leaves room
    // for the bar and borders.
    EXPECT_GT(right->getBounds().m_nWidth, 400);
    EXPECT_EQ(left.get(), splitter->getComponent(0, 0));
    // Row 1 does not exist in a split of one row, and asking for it gives null.
    EXPECT_EQ(nullptr, splitter->getComponent(1, 0));
    grab(splitter.get(), "splitter-1x2");

    // An outer split of two rows, 450 pixels for the first.
    SmartObject<JSplitter> outer = made<JSplitter>("JSplitter");
    SmartObject<JDockContainer> dock = makeObject<JDockContainer>(made<JGridControl>("JGridControl").get(), false);
    CommandRecorder closes;
    dock->setComponentBorder(1);
    dock->addCloseListener(&closes, String("2200"));
    outer->setSplit(2, 1, 0);
    outer->setRowHeight(0, 450);
    // The inner splitter already stands in a frame of its own and moves from there into the outer
    // one, so the checks below also cover a component changing its parent.
    outer->setComponent(0, 0, splitter.get());
    outer->setComponent(1, 0, dock.get());
    showInFrame(outer.get(), 800, 650);
    EXPECT_EQ(450, outer->getRowHeight(0));
    EXPECT_EQ(300, left->getBounds().m_nWidth) << "the inner split keeps its column";
    grab(outer.get(), "splitter-2x1-dock");
    dock->close();
    // The listener has been called by the time close returns; no events are drained in between.
    // The command is the text given along with the listener.
    ASSERT_EQ(1u, closes.commands.size());
    EXPECT_EQ("2200", closes.commands[0]);
    EXPECT_EQ(ActionEvent::ACTION_PERFORMED, closes.ids[0]);
    closeFrames();
}

TEST_F(ControlsTest, ACellOutlivesItsSplitterWithoutAParent) {
    SmartObject<JTreeControl> cell = made<JTreeControl>("JTreeControl");
    {
        SmartObject<JSplitter> splitter = made<JSplitter>("JSplitter");
        splitter->setSplit(1, 2, 0);
        splitter->setComponent(0, 1, cell.get());
        EXPECT_EQ(splitter.get(), cell->getParent());
        // The same component is put into a second cell and then removed from the first. Its parent
        // may be cleared only when no cell holds it any more.
        splitter->setComponent(0, 0, cell.get());
        splitter->setComponent(0, 1, nullptr);
        EXPECT_EQ(splitter.get(), cell->getParent()) << "still in cell (0, 0)";
    }
    // The splitter went at the closing brace while the cell lives on, so a parent pointer left in
    // place would point to a destroyed object.
    EXPECT_EQ(nullptr, cell->getParent());
    EXPECT_EQ(nullptr, cell->getWindow());
}

// Notes the position of each pane it is asked for and keeps a reference to it, so that a test can
// count the panes and scroll them. The vectors run in order of creation.
class PaneMaker : public Uncounted<IPaneFactory> {
public:
    void createPane(Component** out, int row, int column) override {
        made.emplace_back(row, column);
        SmartObject<JScrollComponent> pane = makeObject<JScrollComponent>();
        pane->setRowCount(1000);
        // The local pointer lets go when the function returns, so the caller gets a reference of
        // its own.
        pane->AddRef();
        *out = pane.get();
        panes.push_back(pane);
    }
    std::vector<std::pair<int, int>> made;
    std::vector<SmartObject<JScrollComponent>> panes;
};

TEST_F(ControlsTest, DynamicSplitterMakesPanesThroughItsFactoryAndScrollsThemTogether) {
    PaneMaker factory;
    SmartObject<JSplitter> splitter = made<JSplitter>("JSplitter");
    SmartObject<Dimension> size = makeObject<Dimension>(1, 1);
    splitter->setDynamic(2, 2, size, &factory);
    splitter->setPanePosition(0, 0);
    ASSERT_EQ(1u, factory.made.size());
    showInFrame(splitter.get(), 600, 400);
    // Reaching the second row and column needs the other three panes; the first is not made again.
    splitter->setPanePosition(1, 1);
    EXPECT_EQ(4u, factory.made.size());
    splitter->setPanePosition(5, 5);
    EXPECT_EQ(4u, factory.made.size()) << "at most 2 x 2";
    // Without a container a pane would scroll on its own; the splitter is what passes a new
    // position on to the neighbours.
    for (auto& pane : factory.panes) pane->setScrollContainer(splitter.get());
    factory.panes[0]->scrolledTo(40, 0);
    EXPECT_EQ(40, factory.panes[1]->getTopRow()) << "panes of a row share their top row";
    EXPECT_EQ(0, factory.panes[2]->getTopRow());
    grab(splitter.get(), "splitter-dynamic");
    splitter->reset();
    // Back to a single row, with the pane that was made first still in the corner.
    EXPECT_EQ(1, splitter->getRowCount());
    EXPECT_EQ(factory.panes[0].get(), splitter->getComponent(0, 0));
    closeFrames();
}

// --- Scroll components --------------------------------------------------------------

class Chart : public JScrollComponent {
public:
    // The origin is shifted before any drawing, so all coordinates that follow belong to the whole
    // scrolled area. The red box covers x 10 to 49 and y 10 to 29, which the pixel checks rely on.
    void update(Graphics* g) override {
        ++updates;
        paintThread = std::this_thread::get_id();
        translate(g);
        FontMetrics metrics = g->getFontMetrics();
        g->setColor(Color::red);
        g->fillRect(10, 10, 40, 20);
        g->setColor(Color::black);
        // The frame is measured from its text: 10 pixels wider and 4 higher, with the text 5 in
        // and 2 down from its corner.
        g->drawRect(60, 10, metrics.stringWidth(String("node")) + 10, metrics.getHeight() + 4);
        g->drawString(String("node"), 65, 12);
        g->drawLine(0, 80, 100, 120);
    }
    void mousePressed(MouseEvent* event) override {
        presses.push_back(point(event));
        pressClicks.push_back(event->getClickCount());
    }
    void mouseReleased(MouseEvent* event) override { releases.push_back(point(event)); }
    void mouseDragged(MouseEvent* event) override { drags.push_back(point(event)); }
    void mouseClicked(MouseEvent* event) override { clickCounts.push_back(event->getClickCount()); }

    // Mouse points arrive relative to the view; translate adds the scroll position, so they can be
    // compared with what update draws.
    std::pair<int, int> point(MouseEvent* event) {
        int x = event->getX(), y = event->getY();
        translate(&x, &y);
        return {x, y};
    }
    std::vector<std::pair<int, int>> presses, releases, drags;
    std::vector<int> clickCounts;
    std::vector<int> pressClicks;
    // Atomic, so the count holds even if a paint were to run on another thread, which is just what
    // the repaint test looks for.
    std::atomic<int> updates{0};
    std::thread::id paintThread;
};

TEST_F(ControlsTest, RepaintFromAnotherThreadPaintsOnTheUiThread) {
    SmartObject<Chart> chart = makeObject<Chart>();
    showInFrame(chart.get(), 300, 200);
    // The first paint has to be over, or it could be taken for the one the worker asks for.
    ASSERT_TRUE(waitFor([&] { return chart->updates > 0; }));
    int before = chart->updates;
    std::thread worker([&] { chart->repaint(); });
    // While this thread waits in join it handles no events, so repaint must return without waiting
    // for the paint; the paint happens in the wait below.
    worker.join();
    EXPECT_TRUE(waitFor([&] { return chart->updates > before; }));
    EXPECT_EQ(std::this_thread::get_id(), chart->paintThread);
    closeFrames();
}

TEST_F(ControlsTest, ScrollComponentPaintsTranslatesAndReportsTheMouse) {
    SmartObject<Chart> chart = makeObject<Chart>();
    showInFrame(chart.get(), 400, 300);
    Dimension area = chart->getItemListSize();
    EXPECT_GT(area.m_nWidth, 300);
    // One horizontal step and one row are 10 pixels each, which makes the area 1000 by 2000 and
    // gives both directions room to scroll.
    chart->setHorzIncrement(10);
    chart->setHorzMax(100);
    chart->setRowHeight(10);
    chart->setRowCount(200);
    drainEvents();
    Pixels pixels = grabComponentPixels(chart.get());
    EXPECT_TRUE(sameColour(pixels.at(20, 20), Color::red));

    chart->setTopRow(1);  // 10 pixels down
    chart->setHorzPos(1);
    drainEvents();
    pixels = grabComponentPixels(chart.get());
    // After scrolling by 10 in both directions, view point (5, 5) is area point (15, 15), inside
    // the red box, and (45, 15) is (55, 25), past its right side.
    EXPECT_TRUE(sameColour(pixels.at(5, 5), Color::red)) << "drawing shifts by the scroll position";
    EXPECT_FALSE(sameColour(pixels.at(45, 15), Color::red));

    clickAt(chart.get(), 50, 50, 2, false);
    ASSERT_FALSE(chart->presses.empty());
    // The press at (50, 50) plus the scroll of 10 each way.
    EXPECT_EQ(std::make_pair(60, 60), chart->presses.front()) << "points come in the whole area's coordinates";
    EXPECT_EQ(2, chart->pressClicks.back()) << "the second press of a double click";
    dragFromTo(chart.get(), 10, 10, 30, 40);
    ASSERT_FALSE(chart->drags.empty());
    // The drag ended at (30, 40) in the view.
    EXPECT_EQ(std::make_pair(40, 50), chart->drags.back());
    ASSERT_FALSE(chart->releases.empty());
    EXPECT_EQ(std::make_pair(40, 50), chart->releases.back());
    EXPECT_FALSE(chart->clickCounts.empty());

    // Markers: kind 4 colours its row, kind 1 puts a dot in the margin.
    SmartObject<RowMarker> row = makeObject<RowMarker>(4, Color::yellow);
    SmartObject<RowMarker> dot = makeObject<RowMarker>(1, Color(0x80));
    chart->addRowMarker(5, row);
    chart->addRowMarker(5, row);
    chart->addRowMarker(7, dot);
    // Marking row 5 twice with the same marker counts once, so rows 5 and 7 make two.
    EXPECT_EQ(2, chart->getMarkedRows().getMarkedRowCount());
    pixels = grabComponentPixels(chart.get());
    // Row 1 is at the top, so row 5 lies 4 rows down and its middle is at 45; row 7 has its dot at
    // 65, close to the left edge.
    EXPECT_TRUE(sameColour(pixels.at(300, 4 * 10 + 5), Color::yellow));
    EXPECT_TRUE(sameColour(pixels.at(7, 6 * 10 + 5), Color(0x80)));
    grab(chart.get(), "scroll-component");
    // One call clears a marker from all its rows, the next takes it from a single row; both have
    // to give their references back.
    chart->removeAll(row);
    chart->removeRowMarker(7, dot);
    EXPECT_EQ(0, chart->getMarkedRows().getMarkedRowCount());
    EXPECT_EQ(1, row->getRefCount());
    closeFrames();
}

TEST_F(ControlsTest, TextEditorPaintsRowMarkersThroughRowsMarkable) {
    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    editor->typeText(u"first\nsecond\nthird\nfourth");
    // The cast to Component settles which of the editor's base classes the query starts from.
    RowsMarkable* rows = queryInterfaceOf<RowsMarkable>(static_cast<Component*>(editor.get()), IID_RowsMarkable);
    ASSERT_NE(nullptr, rows);
    SmartObject<RowMarker> difference = makeObject<RowMarker>(7, Color(0x8000));
    SmartObject<RowMarker> breakpoint = makeObject<RowMarker>(1, Color(0x80));
    rows->addRowMarker(2, difference);
    rows->addRowMarker(0, breakpoint);
    showInFrame(editor.get(), 400, 200);
    Pixels pixels = grabComponentPixels(editor.get());
    int marked = rowsWithColour(pixels, pixels.width - 30, Color(0x8000));
    EXPECT_GT(marked, 5) << "the difference row is coloured";
    bool dot = false;
    // The dot is looked for in the corner of 16 by 20 pixels, since its exact place depends on the
    // height of a text row. Both loops stop at the first hit.
    for (int y = 0; y < 20 && !dot; ++y)
        for (int x = 0; x < 16 && !dot; ++x) dot = sameColour(pixels.at(x, y), Color(0x80));
    EXPECT_TRUE(dot) << "the breakpoint shows as a dot in the margin of row 0";
    grab(editor.get(), "text-markers");
    // One marker is removed through the rows object and the other through the interface; both work
    // on the same set, so the count must reach 0.
    editor->getMarkedRows().removeAllMarkers(difference);
    rows->removeAll(breakpoint);
    EXPECT_EQ(0, editor->getMarkedRows().getMarkedRowCount());
    EXPECT_EQ(1, difference->getRefCount());
    closeFrames();
}

TEST_F(ControlsTest, TextEditorShowsLockedRowsAndMarksEditedRows) {
    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    editor->typeText(u"first\nsecond\nthird");
    // Typing has set the flag; it is cleared so that the check further down speaks of the locked
    // row alone.
    editor->setModified(false);
    editor->showLockedRows(true);
    editor->showUpdatedRows(true);
    editor->showInsertedRows(true);
    EXPECT_EQ(1, editor->insertLockedRow(1, u"from the archive"));
    // The text had rows 0 to 2 with the caret in row 2; a row put in at 1 moves it to 3, and
    // deleting the locked rows brings it back to 2.
    EXPECT_EQ(3, editor->getCaretPos()) << "the caret stays at the end of \"third\"";
    showInFrame(editor.get(), 400, 200);
    Pixels pixels = grabComponentPixels(editor.get());
    EXPECT_GT(rowsWithColour(pixels, pixels.width - 30, Color(0xE4, 0xE4, 0xE4)), 5) << "the locked row is grey";
    grab(editor.get(), "text-locked-rows");
    EXPECT_FALSE(editor->isModified()) << "locked rows change nothing to save";
    editor->deleteLockedRows();
    EXPECT_EQ(3, editor->getTextData()->getRowCount());
    EXPECT_EQ(2, editor->getCaretPos());
    closeFrames();
}

// Panes of one text, as a data-file viewer makes them.
class TextPanes : public Uncounted<IPaneFactory> {
public:
    TextPanes(TextFileEditor* first, IScrollContainer* container, IListListener* events)
        : m_pFirst(first), m_pContainer(container), m_pEvents(events) {}
    void createPane(Component** out, int row, int column) override {
        // The corner pane is the editor that exists already; the other positions get new editors.
        SmartObject<TextFileEditor> pane = row == 0 && column == 0 ? SmartObject<TextFileEditor>(m_pFirst) : makeObject<TextFileEditor>();
        // A new pane shares the first one's text data and reports to the same listener. The first
        // editor was given its listener by the test, and a second registration could deliver each
        // event twice.
        if (pane.get() != m_pFirst) {
            pane->setTextData(m_pFirst->getTextData());
            pane->addListListener(m_pEvents);
        }
        pane->setScrollContainer(m_pContainer);
        panes.push_back(pane);
        pane->AddRef();
        *out = static_cast<Component*>(pane.get());
    }
    std::vector<SmartObject<TextFileEditor>> panes;

private:
    TextFileEditor* m_pFirst;
    IScrollContainer* m_pContainer;
    IListListener* m_pEvents;
};

TEST_F(ControlsTest, TextPanesOfASplitterShareTheTextTheScrollingAndTheViewerEvents) {
    EventRecorder events;
    SmartObject<TextFileEditor> editor = made<TextFileEditor>("TextFileEditor");
    editor->addListListener(&events);
    std::u16string text;
    for (int i = 1; i <= 200; ++i) text += u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u"\n";
    editor->typeText(text);
    SmartObject<JSplitter> splitter = made<JSplitter>("JSplitter");
    // The splitter is both the holder of the panes and their scroll container, so it must exist
    // before the factory.
    TextPanes factory(editor.get(), splitter.get(), &events);
    SmartObject<Dimension> size = makeObject<Dimension>(1, 1);
    splitter->setDynamic(2, 2, size, &factory);
    splitter->setPanePosition(0, 0);
    showInFrame(splitter.get(), 600, 400);
    splitter->setPanePosition(1, 1);
    ASSERT_EQ(4u, factory.panes.size());
    EXPECT_EQ(editor.get(), factory.panes[0].get());
    EXPECT_EQ(editor->getTextData(), factory.panes[3]->getTextData()) << "one text in every pane";

    factory.panes[1]->scrolledTo(50);  // pane (0, 1)
    EXPECT_EQ(50, editor->getTopRow()) << "panes of a row scroll together";
    EXPECT_EQ(0, factory.panes[2]->getTopRow());

    ASSERT_TRUE(pressKey(editor.get(), KeyEvent::VK_F3, 0));
    ASSERT_EQ(1u, events.opens.size());
    EXPECT_EQ(KeyEvent::VK_F3, events.opens[0]) << "function keys go to the viewer";
    // The count is taken just before the key, so the check does not depend on how typing handles
    // the final line end.
    int rows = editor->getTextData()->getRowCount();
    ASSERT_TRUE(pressKey(editor.get(), KeyEvent::VK_ENTER, 0));
    EXPECT_EQ(rows + 1, editor->getTextData()->getRowCount()) << "other keys still edit";
    clickAt(editor.get(), 100, 20, 1, true);
    EXPECT_EQ(1, events.popups) << "the viewer shows the menu, not the view";
    grab(splitter.get(), "text-panes");
    splitter->reset();
    closeFrames();
}

TEST(MarkedRowsTest, RowsMoveWithInsertedAndRemovedRows) {
    MarkedRows rows;
    SmartObject<RowMarker> m = makeObject<RowMarker>(1, Color::red);
    // A negative row is refused and takes no reference, as the count at the end confirms.
    EXPECT_FALSE(rows.addRowMarker(-1, m));
    for (int row : {2, 5, 9}) EXPECT_TRUE(rows.addRowMarker(row, m));
    rows.shiftRows(3, 2);  // two rows in before row 3
    // Row 2 lies before the insertion and stays; 5 becomes 7 and 9 becomes 11.
    EXPECT_TRUE(rows.hasMarker(2, m));
    EXPECT_TRUE(rows.hasMarker(7, m));
    EXPECT_TRUE(rows.hasMarker(11, m));
    rows.shiftRows(6, -2);  // rows 6 and 7 go
    // The marker on row 7 goes with its row, and the one on 11 moves up to 9.
    EXPECT_FALSE(rows.hasMarker(7, m));
    EXPECT_TRUE(rows.hasMarker(9, m));
    EXPECT_EQ(2, rows.getMarkedRowCount());
    // One reference for each marked row, 2 and 9, and the test's own.
    EXPECT_EQ(3, m->getRefCount());
    rows.clear();
    EXPECT_EQ(1, m->getRefCount());
}

// --- Popups and posts ------------------------------------------------------------------

TEST_F(ControlsTest, ScriptedPopupAnswersTheCommandAsAnActionEvent) {
    SmartObject<JTreeControl> owner = made<JTreeControl>("JTreeControl");
    showInFrame(owner.get(), 200, 200);
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Open"), 1200);
    helper.addSeparator();
    helper.addCheckItem(String("Show Comments"), 1201);
    helper.addItem(String("Delete"), 1202);
    // As the next checks show, state 2 ticks an item and state 3 disables it.
    helper.setState(1201, 2);
    helper.setState(1202, 3);
    EXPECT_TRUE(helper.findItem(1201)->getState());
    EXPECT_FALSE(helper.findItem(1202)->isEnabled());
    CommandRecorder listener;
    // The answer has to be in place before show, which returns only when the popup has been
    // answered.
    Script::get().answerPopup(1201);
    EXPECT_EQ(1201, helper.show(owner.get(), -1, -1, &listener));
    ASSERT_EQ(1u, listener.commands.size());
    EXPECT_EQ("1201", listener.commands[0]);
    EXPECT_EQ(ActionEvent::ACTION_PERFORMED, listener.ids[0]);
    // An answer of 0 stands for closing the popup without a choice; show then returns 0 and the
    // listener keeps its one earlier command.
    Script::get().answerPopup(0);
    EXPECT_EQ(0, helper.show(owner.get(), 10, 10, &listener));
    EXPECT_EQ(1u, listener.commands.size()) << "a dismissed popup sends nothing";
    closeFrames();
}

TEST_F(ControlsTest, InvokeLaterFromAWorkerArrivesOnTheUiThread) {
    CommandRecorder listener;
    std::atomic<bool> posted{false};
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // Event and action are local to each pass, so the queue has to hold them until they
            // run, long after the worker has dropped its references.
            SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String(std::to_string(100 + i).c_str()));
            SmartObject<RunnableAction> action = makeObject<RunnableAction>(&listener, event.get());
            EventQueue::invokeLater(action.get());
        }
        posted = true;
    });
    // The worker ends before this thread handles any event, so the list is filled and read by one
    // thread only and needs no lock.
    worker.join();
    ASSERT_TRUE(posted);
    // Waiting is what lets the queue run; all three actions must arrive before the order is
    // compared.
    EXPECT_TRUE(waitFor([&] { return listener.commands.size() == 3; }));
    EXPECT_EQ((std::vector<std::string>{"100", "101", "102"}), listener.commands) << "in the order posted";
    EXPECT_EQ(std::this_thread::get_id(), listener.onThread);
}

}  // namespace

}  // namespace ControlsTestLocal
