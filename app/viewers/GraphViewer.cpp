/*
 * Runs the spring layout of a graph on a background thread while the window thread paints it and
 * lets the mouse move or pin nodes. A new model is prepared, then start() creates a thread whose
 * loop runs passes; a pass begins a step, repels rows slice by slice, finishes the step, publishes
 * a snapshot and asks for a repaint. Both sides share the model, the cached layout size and the
 * thread pointer under one recursive mutex, and the snapshot has a mutex of its own. A paint that
 * gets the model draws it live and also syncs the scroll bars; otherwise it draws the snapshot.
 * Stopping means clearing the thread pointer under the mutex, waking the thread and joining it
 * with the mutex released.
 */
#include "GraphViewer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <unordered_map>
#include <thread>

LARK_IMPLEMENT_CLASS(GraphViewer, JContainer)

LARK_BEGIN_INTERFACE_MAP(GraphViewer, JContainer)
LARK_INTERFACE(GraphViewer, IObjectViewer)
LARK_END_INTERFACE_MAP()

const Color GraphViewer::s_selectedColor = Color::pink;
const Color GraphViewer::s_pinnedColor = Color::red;
const Color GraphViewer::s_sinkColor = Color(220, 180, 70);
const Color GraphViewer::s_sourceColor = Color(100, 220, 100);
const Color GraphViewer::s_innerColor = Color(250, 220, 100);

GraphViewer::GraphViewer()
    : m_runner(this), m_pModel(nullptr), m_pThread(nullptr), m_pLayoutSize(nullptr), m_pDragged(nullptr),
      m_bSavedFixed(false), m_bScrollPending(false), m_bFirstScreenPending(true), m_nPasses(0) {
    // detach() leaves the new object's reference with the member. Starting from an empty model
    // means the other methods can use m_pModel without a null check.
    m_pModel = makeObject<GraphModel>().detach();
}

// The thread goes first: its loop uses the model, the mutex and m_runner, so none of them may go
// away before the join.
GraphViewer::~GraphViewer() {
    stopThread();
    dropLayoutSize();
    if (m_pModel) m_pModel->Release();
    m_pModel = nullptr;
}

// The kind check must come before the static_cast, which checks nothing itself.
void GraphViewer::setObject(Object* object) {
    if (object && GraphModel::s_class.isKindOf(object)) setModel(static_cast<GraphModel*>(object));
}

void GraphViewer::setModel(GraphModel* model) {
    if (!model) return;
    // Stopped before the lock is taken, because the join waits for a thread that may itself need
    // m_lock to notice the stop.
    stopThread();
    {
        std::unique_lock<std::recursive_mutex> lock = holdModel();
        holdReference(m_pModel, model);
        // The dragged node is a record of the old model, so the pointer must not outlive the
        // switch. A drag under way simply ends: later drag and release events find no node.
        m_pDragged = nullptr;
        m_pModel->prepareLayout();
        // The cached size was derived from the old model's node count; dropping it makes the next
        // getLayoutSize compute a new one.
        dropLayoutSize();
        m_bFirstScreenPending = true;
        m_bScatterPending = true;
    }
    {
        std::lock_guard<std::mutex> lock(m_publishedLock);
        // Without this, a paint that misses the lock before the new model's first whole step would
        // show the old graph; now it shows the bare background.
        m_pPublished.reset();
    }
    start();
}

// The old thread is woken and joined before the new one exists, so at most
// one thread lays out at a time.
void GraphViewer::start() {
    stopThread();
    // The local reference keeps the thread object valid through thread->start(), even if the
    // member's own reference is given up in between.
    SmartObject<Thread> thread = makeObject<Thread>(&m_runner);
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        // Set before the thread starts, since runLayout leaves at once when m_pThread does not
        // name its thread.
        m_pThread = SmartObject<Thread>(thread).detach();
    }
    thread->start();
}

// Callers must not hold m_lock: the mutex is recursive, so an outer hold would survive the inner
// release and the join could wait forever. Calling it with no thread is harmless.
void GraphViewer::stopThread() {
    Thread* old = nullptr;
    {
        std::unique_lock<std::recursive_mutex> lock = holdModel();
        old = m_pThread;
        // Clearing the pointer is the stop signal. It happens under m_lock, the lock the waiting
        // thread tests its condition under, so the notify below cannot fall unnoticed between that
        // test and the wait.
        m_pThread = nullptr;
    }
    m_wake.notify_all();
    if (!old) return;
    // A thread cannot join itself; if the layout thread is the one stopping, it just gives up the
    // reference and leaves its loop at the next check.
    if (old != Thread::currentThread()) old->join();
    old->Release();
}

bool GraphViewer::isLayoutRunning() const {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_pThread && m_pThread->isAlive();
}

void GraphViewer::addNotify() {
    JScrollComponent::addNotify();
    start();
}

void GraphViewer::removeNotify() {
    stopThread();
    JScrollComponent::removeNotify();
}

void GraphViewer::setBounds(int x, int y, int width, int height) {
    JScrollComponent::setBounds(x, y, width, height);
    std::unique_lock<std::recursive_mutex> lock = holdModel();
    // The layout size is at least the visible area, so a resize makes the cached one stale. A pass
    // already under way keeps its own reference and finishes with the old size.
    dropLayoutSize();
}

void GraphViewer::dropLayoutSize() {
    if (m_pLayoutSize) m_pLayoutSize->Release();
    m_pLayoutSize = nullptr;
}

// --- Layout ---------------------------------------------------------------------------

SmartObject<Dimension> GraphViewer::getLayoutSize() {
    // runPass and update call this with m_lock already held, which works because the mutex is
    // recursive.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_pLayoutSize) return SmartObject<Dimension>(m_pLayoutSize);
    // The layout thread never asks the window system: it takes the visible
    // area the last paint saw.
    bool onLayoutThread = m_pThread && Thread::currentThread() == m_pThread;
    Dimension visible = onLayoutThread ? m_visible : getItemListSize();
    // An empty area is not cached, so a later call tries again once there is something to lay out
    // in.
    if (visible.m_nWidth <= 0 || visible.m_nHeight <= 0) return SmartObject<Dimension>();
    SmartObject<Dimension> size = computeLayoutSize(visible);
    // The copy gives the member a reference of its own, separate from the one returned.
    m_pLayoutSize = SmartObject<Dimension>(size).detach();
    return size;
}

// Takes the larger of model and visible size on each axis separately. A model size of 1000 x 1000
// in a visible 1200 x 600 gives 1200 x 1000; the height does not fit, so the ranges become 1200 /
// 10 + 1 = 121 columns and 1000 / 10 + 1 = 101 rows.
SmartObject<Dimension> GraphViewer::computeLayoutSize(const Dimension& visible) {
    SmartObject<Dimension> size = m_pModel->getLayoutSize();
    bool larger = size->m_nWidth > visible.m_nWidth || size->m_nHeight > visible.m_nHeight;
    if (size->m_nWidth <= visible.m_nWidth) size->m_nWidth = visible.m_nWidth;
    if (size->m_nHeight <= visible.m_nHeight) size->m_nHeight = visible.m_nHeight;
    if (larger) {
        setHorzIncrement(kScrollStep);
        setHorzMax(size->m_nWidth / kScrollStep + 1);
        setRowHeight(kScrollStep);
        setRowCount(size->m_nHeight / kScrollStep + 1);
        // The scroll bars follow only on the UI thread: the next paint syncs.
        m_bScrollPending = true;
    }
    return size;
}

void GraphViewer::setSliceProbe(std::function<void()> probe) {
    std::unique_lock<std::recursive_mutex> lock = holdModel();
    m_sliceProbe = std::move(probe);
}

int32_t GraphViewer::sliceRows(int32_t nodeCount) {
    // Guards the division, and also the clamp, whose upper bound must not be below its lower one.
    if (nodeCount <= 0) return 1;
    // With 5000 nodes, 1048576 / 5000 gives 209 rows, so a step takes 24 slices; with 1000 nodes
    // the quotient 1048 is clamped to 1000 and one slice does them all. Above 1048576 nodes the
    // quotient is 0 and the clamp to 1 keeps the loop advancing.
    return static_cast<int32_t>(std::clamp<int64_t>(kSlicePairs / nodeCount, 1, nodeCount));
}

bool GraphViewer::layoutPass() { return runPass(nullptr); }

// A null owner, as layoutPass gives, skips the stop checks. With an owner, each time the mutex is
// taken again the pass first checks that it is still the current thread.
bool GraphViewer::runPass(Thread* owner) {
    SmartObject<Dimension> size;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (owner && m_pThread != owner) return false;
        // Counted before the size is known, so a pass that finds no visible area and lays out
        // nothing counts too.
        ++m_nPasses;
        // This reference lasts for the whole pass, so setBounds may drop the cached size between
        // slices without pulling it from under finishStep.
        size = getLayoutSize();
        if (!size) return false;
        // The model scattered its nodes before the viewer knew its area; the
        // first pass spreads them over the whole area the view shows, so the
        // layout starts from the view instead of a pile in its corner.
        if (m_bScatterPending) {
            m_bScatterPending = false;
            m_pModel->scatterNodes(size.get());
        }
        m_pModel->beginStep();
    }
    // Each pair comparison reads positions only the mouse changes between
    // slices, so an undisturbed sliced step is the whole step.
    for (int32_t row = 0;;) {
        // Must run before m_lock is taken: spinning here with the mutex held would keep out the
        // very waiter whose count has to drop.
        yieldToWindow();
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (owner && m_pThread != owner) return false;
        if (m_sliceProbe) m_sliceProbe();
        // When row reaches the count, one more round with its own hold of the mutex finishes the
        // step. Finishing and publishing share that hold, so the snapshot shows the positions
        // exactly as the step left them.
        const int32_t count = m_pModel->getNodeCount();
        if (row < count) {
            row = m_pModel->repelRows(row, sliceRows(count));
            continue;
        }
        m_pModel->finishStep(size.get());
        publish();
        break;
    }
    repaint();
    return true;
}

// A mutex does not queue its waiters: a thread that lets go and takes it
// again at once may keep the window waiting for many slices.
void GraphViewer::yieldToWindow() {
    while (m_nWindowWaiting.load() > 0) std::this_thread::yield();
}

// The count goes up before blocking, so the layout thread sees the waiter while it waits, and down
// once the mutex is held. The caller owns the returned lock and releases it by letting it go out
// of scope.
std::unique_lock<std::recursive_mutex> GraphViewer::holdModel() {
    ++m_nWindowWaiting;
    std::unique_lock<std::recursive_mutex> lock(m_lock);
    --m_nWindowWaiting;
    return lock;
}

// Runs while the thread member names this thread; the wait between passes
// ends early when the viewer stops the thread.
void GraphViewer::runLayout() {
    Thread* self = Thread::currentThread();
    SmartObject<GraphModel> model;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_pThread != self) return;
        model = m_pModel;
    }
    for (;;) {
        // The answer is not needed: a pass that found no visible area is tried again after the
        // wait, and a stop is caught by the check below.
        runPass(self);
        std::unique_lock<std::recursive_mutex> lock(m_lock);
        if (m_pThread != self) return;
        // The wait releases m_lock, so paints and the mouse get the model meanwhile. The condition
        // is tested again on each wake-up, so a spurious one does not cut the pause short.
        m_wake.wait_for(lock, std::chrono::milliseconds(kStepMilliseconds), [&] { return m_pThread != self; });
        if (m_pThread != self) return;
    }
}

// Under m_lock: the positions and colours after a whole step.
void GraphViewer::publish() {
    // A fresh object is built each time instead of changing the last one, since a paint may still
    // be reading that through its own shared pointer.
    auto published = std::make_shared<Published>();
    const int32_t nodes = m_pModel->getNodeCount(), edges = m_pModel->getEdgeCount();
    published->nodes.reserve(static_cast<size_t>(nodes));
    for (int32_t i = 0; i < nodes; ++i) {
        const GraphNode* node = m_pModel->nodeAt(i);
        published->nodes.push_back(
            PublishedNode{static_cast<int>(node->x), static_cast<int>(node->y), nodeColor(node), node->name});
    }
    published->edges.reserve(static_cast<size_t>(edges));
    published->restLengths.reserve(static_cast<size_t>(edges));
    for (int32_t i = 0; i < edges; ++i) {
        const GraphEdge* edge = m_pModel->edgeAt(i);
        published->edges.emplace_back(edge->from, edge->to);
        published->restLengths.push_back(edge->length);
    }
    std::lock_guard<std::mutex> lock(m_publishedLock);
    // m_publishedLock is held just for the swap and is taken inside m_lock; keep that order, and
    // never take m_lock while holding it.
    m_pPublished = std::move(published);
}

// --- Painting -------------------------------------------------------------------------

Color GraphViewer::nodeColor(const GraphNode* node) const {
    // The order decides: a held node is also fixed, so the drag test has to come before the pin
    // test. A node with neither outgoing nor incoming edges gets the sink colour.
    if (node == m_pDragged) return s_selectedColor;
    if (node->fixed) return s_pinnedColor;
    if (node->outCount == 0) return s_sinkColor;
    if (node->inCount == 0) return s_sourceColor;
    return s_innerColor;
}

Color GraphViewer::edgeColor(double drawnLength, double restLength) {
    // The difference is cut to whole pixels and counts the same for stretching and squeezing. For
    // a rest length of 50, drawn lengths of 59.9, 65 and 70 give 9, 15 and 20: black, pink and
    // red.
    int stretch = static_cast<int>(std::fabs(drawnLength - restLength));
    if (stretch < 10) return Color::black;
    if (stretch < 20) return Color::pink;
    return Color::red;
}

void GraphViewer::update(Graphics* g) {
    if (!g) return;
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::try_to_lock);
    m_bPublishedPaint = !lock.owns_lock();
    if (!lock.owns_lock()) {
        paintPublished(g);
        return;
    }
    Dimension visible = getItemListSize();
    // Stored under m_lock for the layout thread, which reads it in getLayoutSize.
    m_visible = visible;
    SmartObject<Dimension> layout = getLayoutSize();
    // Comes after getLayoutSize, which may have just set the flag, and before translate and
    // viewRect, so a scroll position chosen here already applies to this paint.
    if (m_bScrollPending) {
        m_bScrollPending = false;
        syncScrollBars();
        if (layout) showFirstScreen(visible, *layout);
    }
    g->setColor(getBackground());
    g->fillRect(0, 0, visible.m_nWidth + 1, visible.m_nHeight + 1);
    g->setFont(getFont());
    translate(g);
    m_view = viewRect(visible);
    // Edges run between node centres and are drawn first, so the boxes cover their ends.
    for (int32_t i = 0; i < m_pModel->getEdgeCount(); ++i) drawEdge(g, m_pModel->edgeAt(i));
    FontMetrics metrics = g->getFontMetrics();
    drawNodes(g, m_view, m_pModel->getNodeCount(), metrics, [&](int32_t i) {
        const GraphNode* node = m_pModel->nodeAt(i);
        return NodeLook{static_cast<int>(node->x), static_cast<int>(node->y), nodeColor(node), &node->name};
    });
}

// The scroll bars wait for a paint that holds the model; this one only
// draws what the last whole step left.
void GraphViewer::paintPublished(Graphics* g) {
    std::shared_ptr<const Published> published;
    {
        std::lock_guard<std::mutex> lock(m_publishedLock);
        // Copying the pointer keeps this picture alive while it is drawn, even if the layout
        // thread publishes a newer one; the lock need not be held for the drawing.
        published = m_pPublished;
    }
    Dimension visible = getItemListSize();
    g->setColor(getBackground());
    g->fillRect(0, 0, visible.m_nWidth + 1, visible.m_nHeight + 1);
    if (!published) return;
    g->setFont(getFont());
    translate(g);
    const ViewRect view = viewRect(visible);
    for (size_t i = 0; i < published->edges.size(); ++i) {
        const PublishedNode& from = published->nodes[static_cast<size_t>(published->edges[i].first)];
        const PublishedNode& to = published->nodes[static_cast<size_t>(published->edges[i].second)];
        if (!view.meets(from.x, from.y, to.x, to.y)) continue;
        double dx = from.x - to.x, dy = from.y - to.y;
        g->setColor(edgeColor(std::sqrt(dx * dx + dy * dy), published->restLengths[i]));
        g->drawLine(from.x, from.y, to.x, to.y);
    }
    FontMetrics metrics = g->getFontMetrics();
    drawNodes(g, view, static_cast<int32_t>(published->nodes.size()), metrics, [&](int32_t i) {
        const PublishedNode& node = published->nodes[static_cast<size_t>(i)];
        return NodeLook{node.x, node.y, node.color, &node.name};
    });
}

// A large graph is scattered over 10 pixels a node square, so the screen at
// the origin may show none of it while the rest of the area is full.
void GraphViewer::showFirstScreen(const Dimension& visible, const Dimension& layout) {
    // With an empty area the flag stays set and a later paint can still choose; the cell division
    // below also relies on both sides being positive.
    if (!m_bFirstScreenPending || visible.m_nWidth <= 0 || visible.m_nHeight <= 0) return;
    m_bFirstScreenPending = false;
    const int left = getHorzPos() * getHorzIncrement(), top = getTopRow() * getRowHeight();
    std::map<std::pair<int, int>, std::pair<int, std::pair<double, double>>> cells;  // count, sum of x and y
    for (int32_t i = 0; i < m_pModel->getNodeCount(); ++i) {
        const GraphNode* node = m_pModel->nodeAt(i);
        if (node->x >= left && node->x < left + visible.m_nWidth && node->y >= top && node->y < top + visible.m_nHeight)
            return;  // the screen shows a node already
        // Cells are screen-sized: with a visible 800 x 600, a node at (1700, 650) falls in cell
        // (2, 1). On equal counts max_element keeps the first, which in map order is the leftmost
        // cell, then the topmost.
        auto& cell = cells[{static_cast<int>(node->x) / visible.m_nWidth, static_cast<int>(node->y) / visible.m_nHeight}];
        ++cell.first;
        cell.second.first += node->x;
        cell.second.second += node->y;
    }
    auto busiest = std::max_element(cells.begin(), cells.end(),
                                    [](const auto& a, const auto& b) { return a.second.first < b.second.first; });
    if (busiest == cells.end()) return;
    // The screen is centred on the mean of the busiest cell's nodes, kept
    // inside the area.
    const int count = busiest->second.first;
    const int centreX = static_cast<int>(busiest->second.second.first / count);
    const int centreY = static_cast<int>(busiest->second.second.second / count);
    // For a mean of (1900, 900), a visible 800 x 600 and an area of 3000 x 3000, the corner is
    // (1500, 600), giving column 150 and row 60. The inner max keeps the upper bound from going
    // negative when the area is no larger than the screen.
    const int x = std::clamp(centreX - visible.m_nWidth / 2, 0, std::max(0, layout.m_nWidth - visible.m_nWidth));
    const int y = std::clamp(centreY - visible.m_nHeight / 2, 0, std::max(0, layout.m_nHeight - visible.m_nHeight));
    setHorzPos(x / kScrollStep);
    setTopRow(y / kScrollStep);
}

GraphViewer::ViewRect GraphViewer::viewRect(const Dimension& visible) const {
    // Scroll positions count steps, not pixels: position 15 with an increment of 10 puts the left
    // side at 150.
    const int left = getHorzPos() * getHorzIncrement(), top = getTopRow() * getRowHeight();
    return ViewRect{left, top, left + visible.m_nWidth, top + visible.m_nHeight};
}

// A graph of many nodes covers far more than the screen: what lies wholly
// outside the visible part is not drawn.
bool GraphViewer::ViewRect::meets(int x1, int y1, int x2, int y2) const {
    // Compares bounding boxes, borders included. A slanting line may pass although it misses the
    // view, which costs a needless draw, but a line that crosses the view is never left out.
    return std::max(x1, x2) >= left && std::min(x1, x2) <= right && std::max(y1, y2) >= top && std::min(y1, y2) <= bottom;
}

// Relies on m_view, which update sets for the current paint, and on m_lock being held by the
// caller.
void GraphViewer::drawEdge(Graphics* g, const GraphEdge* edge) {
    const GraphNode* from = m_pModel->nodeAt(edge->from);
    const GraphNode* to = m_pModel->nodeAt(edge->to);
    int x1 = static_cast<int>(from->x), y1 = static_cast<int>(from->y);
    int x2 = static_cast<int>(to->x), y2 = static_cast<int>(to->y);
    if (!m_view.meets(x1, y1, x2, y2)) return;
    double dx = x1 - x2, dy = y1 - y2;
    g->setColor(edgeColor(std::sqrt(dx * dx + dy * dy), edge->length));
    g->drawLine(x1, y1, x2, y2);
}

// Boxes are drawn in node order, so a box under a later one of the same
// centre and at least its width is never seen and is not drawn: thousands
// of nodes may start on one point.
template <class LookAt>
void GraphViewer::drawNodes(Graphics* g, const ViewRect& view, int32_t count, const FontMetrics& metrics, LookAt lookAt) {
    const int h = metrics.getHeight() + 4;
    std::vector<int> widths(static_cast<size_t>(count), -1);  // -1: not drawn
    std::unordered_map<int64_t, int> widestAbove;              // centre -> widest later box
    // Goes backwards so that the later boxes, which end up on top, are known first. For widths 60,
    // 40 and 50 at one centre, 50 is kept, 40 is skipped as hidden and 60 is kept because it
    // sticks out.
    for (int32_t i = count - 1; i >= 0; --i) {
        const NodeLook look = lookAt(i);
        // Tests the height alone first, so stringWidth is not called for nodes above or below the
        // view.
        if (!view.meets(view.left, look.y - h, view.right, look.y + h)) continue;
        const int w = metrics.stringWidth(*look.name) + 10;
        if (!view.meets(look.x - w / 2, look.y - h / 2, look.x + w / 2 + 1, look.y + h / 2 + 1)) continue;
        // Packs both coordinates into one key, x in the high half and y in the low. The unsigned
        // cast stops a negative y from spreading its sign bits over x.
        int& widest = widestAbove.try_emplace((int64_t{look.x} << 32) ^ static_cast<uint32_t>(look.y), -1).first->second;
        if (widest >= w) continue;
        widest = w;
        widths[static_cast<size_t>(i)] = w;
    }
    // The second pass runs forwards to keep the stacking order that the first pass assumed.
    for (int32_t i = 0; i < count; ++i) {
        const int w = widths[static_cast<size_t>(i)];
        if (w < 0) continue;
        const NodeLook look = lookAt(i);
        g->setColor(look.color);
        g->fillRect(look.x - w / 2, look.y - h / 2, w, h);
        g->setColor(Color::black);
        g->drawRect(look.x - w / 2, look.y - h / 2, w, h);
        // The width has 10 pixels of padding and the height 4, so the text starts 5 pixels in from
        // the left and 2 from the top.
        g->drawString(*look.name, look.x - (w - 10) / 2, look.y - (h - 4) / 2);
    }
}

// --- Mouse ----------------------------------------------------------------------------

void GraphViewer::modelPoint(MouseEvent* event, int* x, int* y) const {
    *x = event->getX();
    *y = event->getY();
    translate(x, y);
}

// The caller must hold m_lock and have checked that a node is held.
void GraphViewer::moveDragged(int x, int y) {
    m_pDragged->x = x;
    m_pDragged->y = y;
}

void GraphViewer::mousePressed(MouseEvent* event) {
    if (!event) return;
    int x, y;
    modelPoint(event, &x, &y);
    {
        std::unique_lock<std::recursive_mutex> lock = holdModel();
        // Distance does not matter, so a press anywhere picks up a node as long as the model has
        // one; with a single click that node jumps to the pointer.
        GraphNode* nearest = m_pModel->findNearest(x, y);
        if (!nearest) return;
        if (event->getClickCount() == 1) {
            m_pDragged = nearest;
            // The pin is saved before it is overwritten, so the release can restore it. Fixing the
            // node keeps the layout step from moving it out of the user's hand.
            m_bSavedFixed = nearest->fixed;
            nearest->fixed = true;
            moveDragged(x, y);
        } else {
            // No drag starts here, so the release that follows finds no held node and leaves the
            // new pin as it is.
            nearest->fixed = !nearest->fixed;
        }
    }
    repaint();
    event->consume();
}

void GraphViewer::mouseDragged(MouseEvent* event) {
    if (!event) return;
    int x, y;
    modelPoint(event, &x, &y);
    {
        std::unique_lock<std::recursive_mutex> lock = holdModel();
        // The node may be gone since the press, as setModel clears it; the event is consumed all
        // the same.
        if (m_pDragged) moveDragged(x, y);
    }
    repaint();
    event->consume();
}

void GraphViewer::mouseReleased(MouseEvent* event) {
    if (!event) return;
    int x, y;
    modelPoint(event, &x, &y);
    {
        std::unique_lock<std::recursive_mutex> lock = holdModel();
        if (m_pDragged) {
            moveDragged(x, y);
            // Restores the pin from before the press, so a drag alone does not pin a node: one
            // that was free moves again with the next step.
            m_pDragged->fixed = m_bSavedFixed;
            m_pDragged = nullptr;
        }
    }
    repaint();
    event->consume();
}

void registerGraphClasses() {
    GraphModel::registerDataObject();
    GraphModel::s_class.setElementsPerBlock(32);
    GraphViewer::registerCodeObject();
    GraphViewer::s_class.setElementsPerBlock(4);
}
