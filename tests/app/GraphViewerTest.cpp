// The graph viewer: its layout size and scroll ranges, the colours of nodes
// and edges, dragging and pinning with the mouse, the layout thread's life
// (stopped and joined with the viewer, never outliving its model), and the
// class graph of Debian's maven-core jar shown offscreen, grabbed into
// test-output and dragged by a scripted mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "FrameShow.h"
#include "ClassSetJarSupport.h"
#include "Registration.h"
#include "WaitUntil.h"
#include "larkwin/Frame.h"
#include "larkwin/TestSeams.h"
#include "viewers/ClassSetViewers.h"
#include "viewers/GraphViewer.h"

namespace GraphViewerTestLocal {

using namespace larkwin::testing;

namespace {

String name(const std::string& text) { return String(text.c_str()); }

// Links each node to the one before it: n1 to n0, n2 to n1 and so on. The last node has only an
// outgoing edge, n0 only an incoming one, the rest both. A count below 2 adds no edge.
SmartObject<GraphModel> chain(int nodes) {
    SmartObject<GraphModel> model = makeObject<GraphModel>();
    for (int i = 1; i < nodes; ++i) model->addEdge(name("n" + std::to_string(i)), name("n" + std::to_string(i - 1)));
    return model;
}

// Builds a fresh, unconsumed left-button event with the viewer as its source. The coordinates are
// the component's own, so in a scrolled view they differ from a node's layout position.
SmartObject<MouseEvent> mouse(GraphViewer* viewer, int id, int x, int y, int clicks) {
    return makeObject<MouseEvent>(static_cast<Object*>(static_cast<JComponent*>(viewer)), id, 0, MouseEvent::BUTTON1_MASK, x, y,
                                  clicks, false);
}

// Release returns the count left after undoing the AddRef, which is the count before the call. The
// caller must hold a reference itself. While a layout thread runs, the result is only a snapshot.
ULONG countOf(Object* object) {
    object->AddRef();
    return object->Release();
}

// Packs a colour as an opaque pixel so that it can be compared with grabbed ones: (250, 220, 100)
// becomes 0xFFFADC64.
uint32_t argb(Color color) { return 0xFF000000u | (color.getRed() << 16) | (color.getGreen() << 8) | color.getBlue(); }

// Reads the model inside a slice of a step, where the viewer holds it: the
// layout thread moves the nodes between slices.
template <class Read>
bool readHeld(GraphViewer* viewer, Read read) {
    // Atomic because the probe sets it on the layout thread while this thread polls it.
    std::atomic<bool> done{false};
    viewer->setSliceProbe([&] {
        // The probe may run for many slices, but the read happens in one only. Later slices must
        // not write the caller's variables again while the caller is using them.
        if (done.load()) return;
        read();
        // Stored after the read, so a caller that sees true also sees the plain variables the read
        // filled in.
        done.store(true);
    });
    bool ran = waitFor([&done] { return done.load(); });
    // The probe refers to locals of this call, so it is taken out before returning, also when the
    // wait timed out.
    viewer->setSliceProbe(nullptr);
    return ran;
}

class GraphViewerTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void TearDown() override {
        // Frames are closed while the fixture still holds them, then released, and the events this
        // leaves behind are drained before the next test. The test body's own viewer reference is
        // already gone by now.
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        drainEvents();
    }
    // Keeps the frame until TearDown, which closes every frame still in the list. A test that
    // closes one itself has to take it out of the list.
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }
    std::vector<SmartObject<Object>> m_frames;
};

}  // namespace

TEST_F(GraphViewerTest, TheLayoutAreaCoversTheVisibleAreaAndScrollsInTenPixelSteps) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    viewer->setModel(chain(30).get());
    // Thirty nodes at 10 pixels each ask for 300 by 300. Each side takes the larger of that and
    // the visible area: max(500, 300) = 500 and max(200, 300) = 300. The scroll ranges are one
    // more than the steps that fit: 500 / 10 + 1 = 51 and 300 / 10 + 1 = 31.
    SmartObject<Dimension> size = viewer->computeLayoutSize(Dimension(500, 200));
    EXPECT_EQ(size->getWidth(), 500);
    EXPECT_EQ(size->getHeight(), 300);
    EXPECT_EQ(viewer->getHorzIncrement(), 10);
    EXPECT_EQ(viewer->getHorzMax(), 51);
    EXPECT_EQ(viewer->getRowHeight(), 10);
    EXPECT_EQ(viewer->getRowCount(), 31);

    SmartObject<GraphViewer> roomy = makeObject<GraphViewer>();
    roomy->setModel(chain(30).get());
    // Read before the size is computed, to have something to compare with: 800 by 600 exceeds the
    // 300 by 300 the nodes need on both sides.
    int increment = roomy->getHorzIncrement(), max = roomy->getHorzMax(), rows = roomy->getRowCount();
    size = roomy->computeLayoutSize(Dimension(800, 600));
    EXPECT_EQ(size->getWidth(), 800);
    EXPECT_EQ(size->getHeight(), 600);
    EXPECT_EQ(roomy->getHorzIncrement(), increment) << "a graph that fits leaves the scroll settings alone";
    EXPECT_EQ(roomy->getHorzMax(), max);
    EXPECT_EQ(roomy->getRowCount(), rows);
}

// A large graph gathered far from the origin: the first screen scrolls to
// where its nodes are instead of showing an empty corner.
TEST_F(GraphViewerTest, TheFirstScreenOfALargeGraphShowsItsNodes) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    SmartObject<GraphModel> model = chain(400);
    viewer->setModel(model.get());
    // Without a frame the viewer has no visible area, so its running thread moves nothing while
    // the positions are written. The chain's 400 nodes form a grid of 20 columns 15 pixels apart
    // and rows 12 pixels apart, about 285 by 228 pixels, small enough for one screen.
    for (int i = 0; i < model->getNodeCount(); ++i) {
        GraphNode* node = model->nodeAt(i);
        node->x = 3000 + (i % 20) * 15;
        node->y = 3200 + (i / 20) * 12;
        // Pinning keeps the layout from pulling the grid apart, and gives the boxes the pinned
        // colour that is counted below.
        node->fixed = true;
    }
    Component* component = static_cast<JComponent*>(viewer.get());
    showInFrame(component, 500, 400);
    ASSERT_TRUE(waitFor([&] { return viewer->getPassCount() > 2; }));
    drainEvents();
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = viewer->paintToPixels(&width, &height);
    ASSERT_GT(width, 0);
    // Scroll positions count steps, not pixels: position 300 with an increment of 10 puts the left
    // edge at 3000.
    const int left = viewer->getHorzPos() * viewer->getHorzIncrement();
    const int top = viewer->getTopRow() * viewer->getRowHeight();
    int shown = 0;
    for (int i = 0; i < model->getNodeCount(); ++i) {
        const GraphNode* node = model->nodeAt(i);
        shown += node->x >= left && node->x < left + width && node->y >= top && node->y < top + height ? 1 : 0;
    }
    EXPECT_GT(shown, 100) << "scrolled to " << left << ", " << top;
    int boxes = 0;
    for (uint32_t pixel : pixels) boxes += pixel == argb(GraphViewer::s_pinnedColor) ? 1 : 0;
    EXPECT_GT(boxes, 1000) << "node boxes are painted";

    // The user's own scrolling stays where it is put.
    viewer->setHorzPos(0);
    viewer->setTopRow(0);
    viewer->repaint();
    drainEvents();
    // Another paint gives the viewer the chance to jump back to the nodes; both positions must
    // still be 0 after it.
    viewer->paintToPixels(&width, &height);
    EXPECT_EQ(viewer->getHorzPos(), 0);
    EXPECT_EQ(viewer->getTopRow(), 0);
}

TEST_F(GraphViewerTest, WithoutAVisibleAreaTheLoopRunsButLaysNothingOut) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    SmartObject<GraphModel> model = chain(3);
    viewer->setModel(model.get());
    double x = model->nodeAt(0)->x, y = model->nodeAt(0)->y;
    EXPECT_TRUE(viewer->isLayoutRunning());
    // The pass count grows even when a pass lays nothing out, so it shows that the loop is alive,
    // not that nodes have moved.
    EXPECT_TRUE(waitUntil([&] { return viewer->getPassCount() >= 2; }));
    EXPECT_FALSE(viewer->layoutPass());
    EXPECT_DOUBLE_EQ(model->nodeAt(0)->x, x);
    EXPECT_DOUBLE_EQ(model->nodeAt(0)->y, y);
}

TEST_F(GraphViewerTest, NodesAndEdgesAreColouredByTheirEdgesPinsAndStretch) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    SmartObject<GraphModel> model = makeObject<GraphModel>();
    model->addEdge(name("source"), name("inner"));
    model->addEdge(name("inner"), name("sink"));
    model->getNode(name("lonely"));
    viewer->setModel(model.get());
    EXPECT_EQ(viewer->nodeColor(model->getNode(name("source"))), GraphViewer::s_sourceColor);
    EXPECT_EQ(viewer->nodeColor(model->getNode(name("inner"))), GraphViewer::s_innerColor);
    EXPECT_EQ(viewer->nodeColor(model->getNode(name("sink"))), GraphViewer::s_sinkColor);
    // A pin takes precedence over the colour the edges would give, as the inner node shows next:
    // the same node turns red once it is fixed.
    EXPECT_EQ(viewer->nodeColor(model->getNode(name("..."))), Color::red) << "the hub is pinned";
    model->getNode(name("inner"))->fixed = true;
    EXPECT_EQ(viewer->nodeColor(model->getNode(name("inner"))), Color::red);
    EXPECT_EQ(GraphViewer::s_sinkColor, Color(220, 180, 70));
    EXPECT_EQ(GraphViewer::s_sourceColor, Color(100, 220, 100));
    EXPECT_EQ(GraphViewer::s_innerColor, Color(250, 220, 100));

    // The colour depends on how far the drawn length is from the rest length, in either direction:
    // 9.9 off is black, 15 off is pink, 20 and more is red.
    struct Case {
        double drawn, rest;
        Color color;
    } cases[] = {{59.9, 50, Color::black}, {40.1, 50, Color::black}, {65, 50, Color::pink}, {35, 50, Color::pink},
                 {70, 50, Color::red}, {10, 50, Color::red}};
    for (const Case& c : cases) EXPECT_EQ(GraphViewer::edgeColor(c.drawn, c.rest), c.color) << c.drawn;
}

TEST_F(GraphViewerTest, TheMouseDragsTheNearestNodeAndADoubleClickTogglesItsPin) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    SmartObject<GraphModel> model = makeObject<GraphModel>();
    SmartObject<MouseEvent> none = mouse(viewer.get(), MouseEvent::MOUSE_PRESSED, 10, 10, 1);
    viewer->mousePressed(none.get());
    EXPECT_FALSE(none->isConsumed()) << "a viewer without nodes leaves the press alone";

    model->addEdge(name("a"), name("b"));
    viewer->setModel(model.get());
    viewer->removeNotify();  // no layout thread moves the nodes under the test
    GraphNode* a = model->getNode(name("a"));
    GraphNode* b = model->getNode(name("b"));
    a->x = 100;
    a->y = 100;
    b->x = 300;
    b->y = 100;
    b->fixed = true;

    // From (5000, 5000), b at (300, 100) is slightly nearer than a at (100, 100): the squared
    // distances are 46,100,000 and 48,020,000.
    SmartObject<MouseEvent> press = mouse(viewer.get(), MouseEvent::MOUSE_PRESSED, 5000, 5000, 1);
    viewer->mousePressed(press.get());
    EXPECT_TRUE(press->isConsumed());
    EXPECT_EQ(viewer->getDraggedNode(), b) << "the nearest node however far";
    EXPECT_DOUBLE_EQ(b->x, 5000);
    // Being dragged outranks being pinned: b is fixed here and would otherwise be red.
    EXPECT_EQ(viewer->nodeColor(b), Color::pink);
    viewer->mouseDragged(mouse(viewer.get(), MouseEvent::MOUSE_DRAGGED, 250, 60, 1).get());
    EXPECT_DOUBLE_EQ(b->x, 250);
    EXPECT_DOUBLE_EQ(b->y, 60);
    // The release moves the node once more, to its own point, before letting go; hence 260 and not
    // the 250 of the last drag.
    viewer->mouseReleased(mouse(viewer.get(), MouseEvent::MOUSE_RELEASED, 260, 70, 1).get());
    EXPECT_EQ(viewer->getDraggedNode(), nullptr);
    EXPECT_TRUE(b->fixed) << "a node pinned before the drag stays pinned";
    EXPECT_DOUBLE_EQ(b->x, 260);

    // The drag of b cannot show that holding a node pins it, as b was pinned already. Node a
    // starts unpinned, so its flag must turn on with the press and off with the release.
    viewer->mousePressed(mouse(viewer.get(), MouseEvent::MOUSE_PRESSED, 100, 100, 1).get());
    EXPECT_TRUE(a->fixed) << "held nodes are pinned";
    viewer->mouseReleased(mouse(viewer.get(), MouseEvent::MOUSE_RELEASED, 120, 100, 1).get());
    EXPECT_FALSE(a->fixed) << "and let go as they were";

    // Two pixels to the right of b, which lies at (260, 70). A press that began a drag would move
    // b to 262, so an unchanged 260 tells the toggle from a drag.
    SmartObject<MouseEvent> twice = mouse(viewer.get(), MouseEvent::MOUSE_PRESSED, 262, 70, 2);
    viewer->mousePressed(twice.get());
    EXPECT_TRUE(twice->isConsumed());
    EXPECT_FALSE(b->fixed) << "a double click unpins";
    EXPECT_DOUBLE_EQ(b->x, 260) << "and does not move the node";
    SmartObject<Dimension> area = makeObject<Dimension>(1000, 1000);
    // The steps are run by hand on this thread, which works because removeNotify above ended the
    // layout thread.
    model->layoutStep(area.get());
    model->layoutStep(area.get());
    EXPECT_NE(b->x, 260) << "an unpinned node moves again";
}

TEST_F(GraphViewerTest, TheLayoutThreadIsJoinedAndLetsGoOfItsModel) {
    SmartObject<GraphModel> first = chain(5);
    SmartObject<GraphModel> second = chain(5);
    {
        SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
        viewer->setModel(first.get());
        // A finished pass proves that the thread has started and taken its reference; counting
        // earlier could find only two.
        ASSERT_TRUE(waitUntil([&] { return viewer->getPassCount() >= 1; }));
        EXPECT_EQ(countOf(first.get()), 3u) << "test, viewer and layout thread";
        // The count is checked straight afterwards without waiting, so setModel has to join the
        // old thread before it returns.
        viewer->setModel(second.get());
        EXPECT_EQ(countOf(first.get()), 1u) << "the old thread was joined and dropped its model";
        EXPECT_TRUE(viewer->isLayoutRunning());
        viewer->removeNotify();
        EXPECT_FALSE(viewer->isLayoutRunning());
        EXPECT_EQ(countOf(second.get()), 2u);
        viewer->start();
        // The new thread may take its reference only after start has returned, so the count is
        // awaited. The exact check that follows rules out a reference too many.
        EXPECT_TRUE(waitUntil([&] { return countOf(second.get()) >= 3; }));
        EXPECT_EQ(countOf(second.get()), 3u);
    }
    EXPECT_EQ(countOf(second.get()), 1u) << "destroying the viewer joined its thread";
}

TEST_F(GraphViewerTest, TheViewerIsMadeByNameAndTakesOnlyGraphModels) {
    SmartObject<Object> made = globalRuntime()->createObject(String("GraphViewer"));
    ASSERT_TRUE(made);
    IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(made.get(), IID_IObjectViewer);
    ASSERT_TRUE(viewer);
    // A borrowed pointer, used only to see that a vector and a null leave the first model in
    // place. It is not used once a real graph has replaced that model.
    Object* empty = viewer->getObject();
    ASSERT_TRUE(empty) << "a new viewer holds an empty model";
    SmartObject<ObjectVector> other = makeObject<ObjectVector>(String("not a graph"));
    viewer->setObject(other.get());
    viewer->setObject(nullptr);
    EXPECT_EQ(viewer->getObject(), empty);
    SmartObject<GraphModel> model = chain(2);
    viewer->setObject(model.get());
    EXPECT_EQ(viewer->getObject(), static_cast<Object*>(model.get()));
    EXPECT_EQ(viewer->getOwner(), nullptr);
    EXPECT_EQ(queryInterfaceOf<RowsMarkable>(made.get(), IID_RowsMarkable), nullptr)
        << "the map lies over the container's, not the scroll component's";
}

TEST_F(GraphViewerTest, TheClassGraphOfMavenCorePaintsAndFollowsAScriptedDrag) {
    JarFileSet jar("/usr/share/java/maven-core-3.x.jar");
    ASSERT_FALSE(jar.classes.empty());
    SmartObject<CppJavaClassSetViewer> classes = makeObject<CppJavaClassSetViewer>();
    classes->setObjectActions(jar.actions.get());
    // Set before the files are handed over and the graph is asked for, so that variables count in
    // it.
    classes->getClassSet().m_bIncludeVariables = true;
    classes->setObject(jar.fileSet.get());
    SmartObject<GraphModel> graph = getClassGraph(classes.get());
    // At 10 pixels a node, more than 400 nodes make an area over 4000 pixels square, far larger
    // than the frame, so the test has to scroll to find anything.
    ASSERT_GT(graph->getNodeCount(), 400);

    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    viewer->setModel(graph.get());
    Component* component = static_cast<JComponent*>(viewer.get());
    showInFrame(component, 1000, 750);
    ASSERT_TRUE(waitFor([&] { return viewer->getPassCount() > 5; }));
    // The area is 10 pixels a node square: scroll to where the classes
    // gather, around java.lang.Object.
    GraphNode* hub = graph->getNode(String("Object"));
    int hubX = 0, hubY = 0;
    auto readHub = [&] {
        hubX = static_cast<int>(hub->x);
        hubY = static_cast<int>(hub->y);
    };
    ASSERT_TRUE(readHeld(viewer.get(), readHub));
    // Puts the node near the middle of the 1000 by 750 frame: 50 steps are 500 pixels and 37 rows
    // are 370. With hubX at 2300 the position is 230 - 50 = 180, so the view starts at 1800. Near
    // the origin it stops at 0.
    viewer->setHorzPos(std::max(0, hubX / 10 - 50));
    viewer->setTopRow(std::max(0, hubY / 10 - 37));
    ASSERT_TRUE(waitFor([&] { return viewer->getPassCount() > 12; }));
    drainEvents();
    std::string path = grab(component, "graph-maven-core");
    EXPECT_FALSE(path.empty());

    Pixels pixels = grabComponentPixels(component);
    ASSERT_GT(pixels.width, 100);
    int boxes = 0;
    uint32_t colours[] = {argb(GraphViewer::s_sinkColor), argb(GraphViewer::s_sourceColor), argb(GraphViewer::s_innerColor)};
    for (uint32_t pixel : pixels.argb)
        for (uint32_t colour : colours) boxes += pixel == colour ? 1 : 0;
    EXPECT_GT(boxes, 500) << "node boxes are painted";

    // Drag whichever node lies nearest to a point on screen to another point.
    int pinned = 0;
    for (int i = 0; i < graph->getNodeCount(); ++i) pinned += graph->nodeAt(i)->fixed ? 1 : 0;
    // Read again, because the passes since the scroll may have moved the node.
    ASSERT_TRUE(readHeld(viewer.get(), readHub));
    // From layout to screen coordinates by taking off the scrolled distance; dropX and dropY below
    // go the other way. At position 180, a drop at 600 on screen is 2400 in the layout.
    int fromX = hubX - viewer->getHorzPos() * 10;
    int fromY = hubY - viewer->getTopRow() * 10;
    ASSERT_TRUE(dragFromTo(component, fromX, fromY, 600, 400));
    drainEvents();
    const int dropX = 600 + viewer->getHorzPos() * viewer->getHorzIncrement();
    const int dropY = 400 + viewer->getTopRow() * viewer->getRowHeight();
    // Stays -1 if no node is found, which then fails the distance check.
    double movedX = -1;
    ASSERT_TRUE(readHeld(viewer.get(), [&] {
        if (GraphNode* moved = graph->findNearest(dropX, dropY)) movedX = moved->x;
    }));
    // The tolerance leaves room for the layout to move the node between the release and the read.
    EXPECT_NEAR(movedX, dropX, 12);
    EXPECT_EQ(viewer->getDraggedNode(), nullptr);
    // Comparing totals finds a node left pinned by the drag without having to know which node was
    // picked up.
    int pinnedAfter = 0;
    for (int i = 0; i < graph->getNodeCount(); ++i) pinnedAfter += graph->nodeAt(i)->fixed ? 1 : 0;
    EXPECT_EQ(pinnedAfter, pinned) << "the dragged node got its pin back";
    grab(component, "graph-maven-core-dragged");
}

TEST_F(GraphViewerTest, PaintingDraggingAndNewModelsRunBesideTheLayoutThread) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    Component* component = static_cast<JComponent*>(viewer.get());
    // The chain is a temporary: after this statement the test holds no reference, and the model
    // lives on through the viewer.
    viewer->setModel(chain(150).get());
    showInFrame(component, 500, 400);
    // Rounds 0, 3, 6 and 9 swap in chains of 100, 130, 160 and 190 nodes, so threads are stopped
    // and started between paints and drags. Each round ends its drag with a release, and the short
    // sleep lets the layout thread work in between.
    for (int round = 0; round < 12; ++round) {
        if (round % 3 == 0) viewer->setModel(chain(100 + round * 10).get());
        int width = 0, height = 0;
        viewer->paintToPixels(&width, &height);
        viewer->mousePressed(mouse(viewer.get(), MouseEvent::MOUSE_PRESSED, 50 + round, 60, 1).get());
        for (int step = 0; step < 5; ++step)
            viewer->mouseDragged(mouse(viewer.get(), MouseEvent::MOUSE_DRAGGED, 60 + step * 20, 80, 1).get());
        viewer->mouseReleased(mouse(viewer.get(), MouseEvent::MOUSE_RELEASED, 200, 200, 1).get());
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        drainEvents();
    }
    EXPECT_TRUE(viewer->isLayoutRunning());
    EXPECT_EQ(viewer->getDraggedNode(), nullptr);
    EXPECT_GT(viewer->getPassCount(), 0);
}

// A new graph starts spread over the whole area the view shows, not piled
// in the top-left 10 pixels a node square of a small graph.
TEST_F(GraphViewerTest, ANewGraphStartsSpreadOverTheView) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    SmartObject<GraphModel> model = chain(30);
    viewer->setModel(model.get());
    showInFrame(static_cast<JComponent*>(viewer.get()), 800, 600);
    ASSERT_TRUE(waitFor([&] { return viewer->getPassCount() > 2; }));
    grab(static_cast<JComponent*>(viewer.get()), "graph-spread-start");
    // Closed, the view stops its layout thread: the positions stay still.
    queryInterfaceOf<Frame>(m_frames.back().get(), IID_Frame)->close();
    // Taken out of the list so that TearDown does not close the same frame again.
    m_frames.pop_back();
    drainEvents();
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    for (int i = 0; i < model->getNodeCount(); ++i) {
        const GraphNode* node = model->nodeAt(i);
        left = std::min(left, node->x);
        right = std::max(right, node->x);
        top = std::min(top, node->y);
        bottom = std::max(bottom, node->y);
    }
    // At 10 pixels a node, 30 nodes would start within 300 by 300, where neither span could pass.
    // The limits below keep the spread inside the 800 by 600 view.
    EXPECT_GT(right - left, 400) << "from " << left << " to " << right;
    EXPECT_GT(bottom - top, 300) << "from " << top << " to " << bottom;
    EXPECT_LE(right, 800);
    EXPECT_LE(bottom, 600);
}

// A paint while a slice of a step holds the model does not wait for it: it
// draws the picture the last whole step published. The slice is held by the
// probe until the paint has returned; a paint that waited for the model
// would keep it held until the probe's guard against a hang gave up.
TEST_F(GraphViewerTest, APaintNeverWaitsForARunningStep) {
    SmartObject<GraphViewer> viewer = makeObject<GraphViewer>();
    viewer->setModel(chain(40).get());
    showInFrame(static_cast<JComponent*>(viewer.get()), 500, 400);
    ASSERT_TRUE(waitFor([&] { return viewer->getPassCount() > 2; }));
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false, released = false, gaveUp = false;
    viewer->setSliceProbe([&] {
        std::unique_lock<std::mutex> lock(mutex);
        // Only the first slice is held; later ones pass straight through, or the layout would
        // stall again after the release.
        if (held) return;
        held = true;
        changed.notify_all();
        // The wait gives up the test's mutex but stays inside the slice, so the viewer goes on
        // holding the model. It returns false only if the time ran out before the release.
        gaveUp = !changed.wait_for(lock, kHangGuard, [&] { return released; });
    });
    {
        // Painting starts only once the layout thread is known to be inside the held slice, so the
        // two are sure to overlap.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, kHangGuard, [&] { return held; }));
    }
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = viewer->paintToPixels(&width, &height);
    // Noted before the slice is let go, since it describes the latest paint only.
    const bool publishedPaint = viewer->lastPaintWasPublished();
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    viewer->setSliceProbe(nullptr);
    EXPECT_FALSE(gaveUp) << "the paint waited for the held slice";
    EXPECT_TRUE(publishedPaint);
    // The published picture has the chain's nodes: the inner nodes' boxes.
    EXPECT_NE(std::find(pixels.begin(), pixels.end(), argb(GraphViewer::s_innerColor)), pixels.end());
    // Let go, the layout goes on and the next paint holds the model again.
    const int passes = viewer->getPassCount();
    // Asks for more than one further pass, as the first to finish may be the one that was held.
    ASSERT_TRUE(waitFor([&] { return viewer->getPassCount() > passes + 1; }));
    // A single paint may again meet a running slice and draw the published picture, so painting is
    // repeated until one gets hold of the model.
    EXPECT_TRUE(waitFor(
        [&] {
            viewer->paintToPixels(&width, &height);
            return !viewer->lastPaintWasPublished();
        }));
}

}  // namespace GraphViewerTestLocal
