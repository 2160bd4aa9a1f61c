// The tree and grid controls at a million rows, offscreen: a tree whose root
// opens lazily to 1,000,000 items and a grid over a 1,000,000-row browse
// table, each filled, painted once, scrolled to row 900,000 (which carries
// a row marker) and painted again; beside Qt's own QTreeView and QTableView
// over lazy models of the same size. Run by hand: build/bench/ControlsBench
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lang/Number.h"
#include "larkwin/Frame.h"
#include "larkwin/Grid.h"
#include "larkwin/PeerTimings.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Tree.h"
#include "larkwin/WinApp.h"

namespace {

// Times the tree and grid controls at a million rows beside Qt's own views. main starts Qt and
// runs three rounds; in each, timeTree and timeGrid create a control by class name, connect it to
// the sources defined here, show it in a frame and force paints by grabbing pixels. Those sources
// live on the stack of the timing functions, so each control is detached before its frame closes
// and the function returns. The results travel as PeerTimes to report, which prints ours, Qt's and
// the ratios.
constexpr int kRows = 1000000;
constexpr int kFarRow = 900000;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// For objects that live on the stack: the counts are fixed at 1, so no Release can delete them,
// and whoever makes one must keep it alive for as long as it is used. QueryInterface offers no
// interface and clears the result.
#define UNCOUNTED_IUNKNOWN                                \
    HRESULT QueryInterface(REFIID, void** ppv) override { \
        *ppv = nullptr;                                   \
        return E_NOINTERFACE;                             \
    }                                                     \
    ULONG AddRef() override { return 1; }                 \
    ULONG Release() override { return 1; }

// Holds each item counted, as the viewers' models do.
class HoldingPolicy : public ITreeItemPolicy {
public:
    UNCOUNTED_IUNKNOWN
    void take(Object* object) override { object->AddRef(); }
    // Gives back the reference that take added, so the two calls must balance for each item.
    void drop(Object* object) override { object->Release(); }
};

// Opens the root to kRows items, each an Integer made on the spot, or all
// showing one shared object (the cost of the model and control alone).
class Filler : public ITreeListener, public ITreeItemProvider {
public:
    // Both pointers are borrowed and must outlive the filler. A null shared object means a new
    // Integer for every row.
    Filler(ITree* tree, Object* shared) : m_pTree(tree), m_pShared(shared) {}
    UNCOUNTED_IUNKNOWN
    bool isExpandable(TreeNode* node) override { return m_pTree->getNodeLevel(node) == 0; }
    void expandNode(TreeNode* node) override {
        // Only the root, at level 0, is filled, and only while it is empty. Opening it again or
        // calling refillNode therefore adds no second million.
        if (m_pTree->getChildCount(node) > 0 || m_pTree->getNodeLevel(node) != 0) return;
        for (int i = 0; i < kRows; ++i) {
            if (m_pShared) {
                m_pTree->addItem(m_pShared, node);
                continue;
            }
            // This reference ends with each turn of the loop; the item lives on through the one
            // the tree takes by way of HoldingPolicy.
            SmartObject<Integer> item = makeObject<Integer>(i);
            m_pTree->addItem(item.get(), node);
        }
    }
    // The children stay in the model, so the next expandNode finds them and returns at once.
    void collapseNode(TreeNode*) override {}
    void refillNode(TreeNode* node) override { expandNode(node); }
    String getItemText(TreeNode*, Object* object) override { return String("Item ") + object->toString(); }
    int getItemImageIndex(TreeNode*, Object*, int) override { return -1; }
    Image* getItemImage(TreeNode*, Object*, int) override { return nullptr; }

private:
    ITree* m_pTree;
    Object* m_pShared;
};

// One object is both the table and its current row, so no row is ever stored. getRow notes the row
// and returns the object itself, which makes a record good only until the next getRow: after
// getRow(900000), getText(1) gives "r900000c1".
class Table : public IBrowseTable, public IBrowseRecord {
public:
    UNCOUNTED_IUNKNOWN
    int getRowCount() override { return kRows; }
    IBrowseRecord* getRow(int row) override {
        // Counts calls, so a row that is asked for twice counts twice.
        ++reads;
        m_nRow = row;
        return this;
    }
    int getColumnCount() override { return 5; }
    String getText(int column) override { return String(("r" + std::to_string(m_nRow) + "c" + std::to_string(column)).c_str()); }
    int reads = 0;

private:
    int m_nRow = -1;
};

// The column titles; its column count has to agree with the one in Table.
class HeaderRecord : public IBrowseRecord {
public:
    UNCOUNTED_IUNKNOWN
    int getColumnCount() override { return 5; }
    String getText(int column) override { return String(("Column " + std::to_string(column)).c_str()); }
};

// Returns the object that owns the frame; the Frame pointer inside is a plain one. The caller
// keeps the result until closeFrame, or the window could go away in the middle of a measurement.
SmartObject<Object> showInFrame(Component* component) {
    SmartObject<Object> frameObject = globalRuntime()->createObject(String("JFrameAutoClose"));
    Frame* frame = queryInterfaceOf<Frame>(frameObject.get(), IID_Frame);
    frame->setBounds(0, 0, kWidth, kHeight);
    frame->add(component, "Center");
    frame->show();
    larkwin::testing::drainEvents();
    return frameObject;
}

void closeFrame(Object* frameObject) {
    queryInterfaceOf<Frame>(frameObject, IID_Frame)->close();
    larkwin::testing::drainEvents();
}

larkwin::testing::PeerTimes timeTree(bool sharedObject) {
    larkwin::testing::PeerTimes times;
    // Declared before the model and so destroyed after it, which leaves it there for items dropped
    // when the model goes.
    HoldingPolicy policy;
    auto start = std::chrono::steady_clock::now();
    SmartObject<Object> controlObject = globalRuntime()->createObject(String("JTreeControl"));
    SmartObject<Object> modelObject = globalRuntime()->createObject(String("Tree"));
    auto* control = static_cast<JTreeControl*>(controlObject.get());
    auto* model = static_cast<Tree*>(modelObject.get());
    model->setItemPolicy(&policy);
    SmartObject<Integer> shared = makeObject<Integer>(7);
    Filler filler(model, sharedObject ? shared.get() : nullptr);
    control->setItemProvider(&filler);
    control->addTreeListener(&filler);
    // A null parent makes this item the root. It is row 0, the row that expandRow opens below.
    model->addItem(makeObject<Integer>(-1).get(), nullptr);
    control->setTree(model);
    SmartObject<Object> frame = showInFrame(control);
    // Opening the root makes the filler add its million items, so this call carries most of the
    // work of the fill.
    control->expandRow(0);
    times.fillMs = millisSince(start);
    auto filled = std::chrono::steady_clock::now();
    // Grabbing the pixels forces the control to paint now, inside the timed span.
    larkwin::testing::grabComponentPixels(control);
    times.paintMs = millisSince(filled);
    // Still measured from the first start, so it covers the fill and the paint together.
    times.firstPaintMs = millisSince(start);
    start = std::chrono::steady_clock::now();
    SmartObject<RowMarker> marker = makeObject<RowMarker>(4, Color(0x8000));
    control->addRowMarker(kFarRow, marker);
    // The root takes row 0, so row 900,000 shows the item with index 899,999.
    control->ensureRowVisible(kFarRow);
    larkwin::testing::grabComponentPixels(control);
    times.scrollPaintMs = millisSince(start);
    // Done while the model, filler and policy still exist, so closing the frame cannot reach them
    // through the control.
    control->setTree(nullptr);
    closeFrame(frame);
    return times;
}

larkwin::testing::PeerTimes timeGrid(int* reads) {
    larkwin::testing::PeerTimes times;
    Table table;
    HeaderRecord header;
    auto start = std::chrono::steady_clock::now();
    SmartObject<Object> gridObject = globalRuntime()->createObject(String("JGridControl"));
    auto* grid = static_cast<JGridControl*>(gridObject.get());
    grid->setHeaderRecord(&header);
    grid->setBrowseTable(&table);
    // Only creation and connection are timed here, since the table makes its rows on request.
    // Showing the frame falls into paintMs below, whereas timeTree counts it as part of the fill.
    times.fillMs = millisSince(start);
    auto filled = std::chrono::steady_clock::now();
    SmartObject<Object> frame = showInFrame(grid);
    larkwin::testing::grabComponentPixels(grid);
    times.paintMs = millisSince(filled);
    times.firstPaintMs = millisSince(start);
    start = std::chrono::steady_clock::now();
    SmartObject<RowMarker> marker = makeObject<RowMarker>(4, Color(0x80));
    grid->addRowMarker(kFarRow, marker);
    grid->ensureCellVisible(1, kFarRow + 1);
    larkwin::testing::grabComponentPixels(grid);
    times.scrollPaintMs = millisSince(start);
    *reads = table.reads;
    // Detaches the grid while table and header, both locals, are still alive.
    grid->setObject(nullptr);
    closeFrame(frame);
    return times;
}

void report(const char* ours, const larkwin::testing::PeerTimes& a, const char* peer, const larkwin::testing::PeerTimes& b) {
    const char* format = "  %-12s fill %7.1f ms, then first paint %6.1f ms (%7.1f ms in all), scroll to row %d + paint %6.1f ms\n";
    std::printf(format, ours, a.fillMs, a.paintMs, a.firstPaintMs, kFarRow, a.scrollPaintMs);
    std::printf(format, peer, b.fillMs, b.paintMs, b.firstPaintMs, kFarRow, b.scrollPaintMs);
    // Above 1 means ours is faster: 600 ms for Qt against 300 ms for ours prints 2.00.
    std::printf("  ratio (peer time / ours): in all %.2f, first paint after the fill %.2f, scroll + paint %.2f\n",
                b.firstPaintMs / a.firstPaintMs, b.paintMs / a.paintMs, b.scrollPaintMs / a.scrollPaintMs);
}

class BenchApp : public JWinApp {};

}  // namespace

int main() {
    // Qt reads this when the application starts, so it must be set before startApplication. A
    // platform chosen by the user is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    larkwin::testing::startApplication();
    SmartObject<BenchApp> app = makeObject<BenchApp>();
    for (int round = 1; round <= 3; ++round) {
        std::printf("round %d\n", round);
        larkwin::testing::PeerTimes tree = timeTree(false);
        // Measured once a round and used as the peer for both kinds of tree items.
        larkwin::testing::PeerTimes qtTree = larkwin::testing::timeQtTreeView(kRows, kFarRow, kWidth, kHeight);
        std::printf("  tree items: a new object each\n");
        report("JTreeControl", tree, "QTreeView", qtTree);
        std::printf("  tree items: one shared object\n");
        report("JTreeControl", timeTree(true), "QTreeView", qtTree);
        int reads = 0;
        larkwin::testing::PeerTimes grid = timeGrid(&reads);
        // The 5 matches the column count of Table, so both grids show the same shape.
        larkwin::testing::PeerTimes qtTable = larkwin::testing::timeQtTableView(kRows, 5, kFarRow, kWidth, kHeight);
        report("JGridControl", grid, "QTableView", qtTable);
        std::printf("  grid rows read through the browse table: %d of %d\n", reads, kRows);
    }
    return 0;
}
