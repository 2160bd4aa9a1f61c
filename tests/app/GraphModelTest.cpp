// The graph model and its spring layout: array growth, edges and their rest
// lengths, the hub for isolated nodes, each phase of a layout step with the
// numbers worked out by hand, nearest-node picking and the archive form,
// which refuses a stored graph whose records it cannot restore.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "HeapFiller.h"
#include "MessageCapture.h"
#include "Registration.h"
#include "TempDir.h"
#include "lang/OutOfMemory.h"
#include "viewers/GraphModel.h"
#include "viewers/GraphViewer.h"

namespace GraphModelTestLocal {

namespace {

String name(const std::string& text) { return String(text.c_str()); }

// Every test gets an empty model and a 1000 x 1000 area, wide enough that the clamp leaves the
// positions used with it alone. Tests about the clamp bring smaller areas.
class GraphModelTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerGraphClasses(); }
    SmartObject<GraphModel> m_model = makeObject<GraphModel>();
    SmartObject<Dimension> m_area = makeObject<Dimension>(1000, 1000);
};

// A lone node somewhere in the middle of a large area, so neither springs,
// repulsion nor the clamp act on it.
GraphNode* loneNode(GraphModel* model) {
    // getNode adds the node if the name is new and places it at (200, 200); the position is then
    // set by hand.
    GraphNode* node = model->getNode(name("lone"));
    node->x = 500;
    node->y = 500;
    return node;
}

}  // namespace

// With the heap full a node, an edge or a hub that cannot be had reads as
// the heap running out, whatever form the failure takes, and leaves the
// graph as it was; with room again the same calls succeed.
TEST_F(GraphModelTest, WhatTheFullHeapRefusesReadsAsRunningOutAndLeavesTheGraphAsItWas) {
    // The three names are built while there is still room, so that the calls on the model are what
    // meets the full heap.
    const String a = name("a"), b = name("b"), c = name("c");
    m_model->getNode(a);
    {
        // The inner block ends the filler's life, which is what gives the later calls room again.
        HeapFiller filler;
        filler.fillAll();
        EXPECT_TRUE(ranOutOfMemory([&] { m_model->getNode(b); }));
        // Here the new node c is needed as well as the edge. The counts checked after the block
        // prove that neither stays behind when the call fails.
        EXPECT_TRUE(ranOutOfMemory([&] { m_model->addEdge(a, c, 10); }));
        EXPECT_TRUE(ranOutOfMemory([&] { m_model->prepareLayout(); })) << "the hub of the lone node";
    }
    EXPECT_EQ(m_model->getNodeCount(), 1);
    EXPECT_EQ(m_model->getEdgeCount(), 0);
    EXPECT_EQ(m_model->indexOf(b), -1);
    m_model->addEdge(a, c, 10);
    EXPECT_EQ(m_model->getNodeCount(), 2);
    EXPECT_EQ(m_model->getEdgeCount(), 1);
}

// Nodes grow in steps of 100 and edges in steps of 200: the 101st node takes the capacity from 100
// to 200, the 201st edge from 200 to 400 and the 201st node from 200 to 300.
TEST_F(GraphModelTest, ArraysGrowByTheirStepsAndKeepEveryIndex) {
    EXPECT_EQ(m_model->getNodeCapacity(), 100);
    EXPECT_EQ(m_model->getEdgeCapacity(), 200);
    for (int i = 0; i < 101; ++i) m_model->getNode(name("n" + std::to_string(i)));
    EXPECT_EQ(m_model->getNodeCapacity(), 200);
    EXPECT_EQ(m_model->getNodeCount(), 101);
    // i % 101 names only nodes that already exist, so the edge array grows while the node count
    // stays at 101.
    for (int i = 0; i < 201; ++i) m_model->addEdge(name("n" + std::to_string(i % 101)), name("n0"));
    EXPECT_EQ(m_model->getEdgeCapacity(), 400);
    EXPECT_EQ(m_model->getEdgeCount(), 201);
    for (int i = 0; i < 101; ++i) EXPECT_EQ(m_model->indexOf(name("n" + std::to_string(i))), i);
    // The node that fills the array and the one that grows it again.
    for (int i = 101; i < 200; ++i) m_model->getNode(name("n" + std::to_string(i)));
    GraphNode* grown = m_model->getNode(name("n200"));
    EXPECT_EQ(m_model->getNodeCapacity(), 300);
    // The pointer returned by the call that grew the array must point to the node's place in the
    // grown one.
    EXPECT_EQ(grown, m_model->nodeAt(200));
    EXPECT_TRUE(grown->name.equals(name("n200")));
    // Edge 200 starts at 200 % 101 = 99, and must still do so after the node array has grown
    // again.
    EXPECT_EQ(m_model->edgeAt(200)->from, 200 % 101);
}

// Indices follow first mention, the source before the target: a is 0, b is 1, and c becomes 2 with
// the second edge. An edge added without a length gets 50.
TEST_F(GraphModelTest, AddEdgeAppendsSourceThenTargetWithTheLengthAsDouble) {
    GraphEdge* edge = m_model->addEdge(name("a"), name("b"), 7);
    EXPECT_EQ(m_model->indexOf(name("a")), 0);
    EXPECT_EQ(m_model->indexOf(name("b")), 1);
    EXPECT_EQ(m_model->indexOf(name("c")), -1);
    EXPECT_DOUBLE_EQ(edge->length, 7.0);
    for (int i = 0; i < 2; ++i) {
        GraphNode* node = m_model->nodeAt(i);
        EXPECT_DOUBLE_EQ(node->x, 200.0);
        EXPECT_DOUBLE_EQ(node->y, 200.0);
        EXPECT_FALSE(node->fixed);
    }
    EXPECT_DOUBLE_EQ(m_model->addEdge(name("b"), name("c"))->length, 50.0);
    EXPECT_EQ(m_model->findOrAddNode(name("c")), 2);
    EXPECT_EQ(m_model->getNode(name("a")), m_model->nodeAt(0)) << "names are unique";
    EXPECT_EQ(m_model->indexOf(name("A")), -1) << "lookup is case-sensitive";
}

// Repeated edges are not merged, so a to b twice gives 2 at both ends, and an edge from c to
// itself counts once as incoming and once as outgoing. The counts are read after computeDegrees
// has filled them in.
TEST_F(GraphModelTest, DegreesCountEveryEdgeOnceAtEachEnd) {
    m_model->addEdge(name("a"), name("b"));
    m_model->addEdge(name("a"), name("b"));
    m_model->addEdge(name("c"), name("c"));
    m_model->computeDegrees();
    EXPECT_EQ(m_model->getNode(name("a"))->outCount, 2);
    EXPECT_EQ(m_model->getNode(name("b"))->inCount, 2);
    EXPECT_EQ(m_model->getNode(name("c"))->inCount, 1);
    EXPECT_EQ(m_model->getNode(name("c"))->outCount, 1);
}

// With a and b joined, no node is alone and no hub appears. In the second model a, b, x and y take
// the indices 0 to 3, so the hub "..." becomes 4, and the edges of x and y follow the first one as
// 1 and 2.
TEST_F(GraphModelTest, PrepareLinksOnlyIsolatedNodesToOnePinnedHub) {
    m_model->addEdge(name("a"), name("b"));
    m_model->prepareLayout();
    EXPECT_EQ(m_model->indexOf(name("...")), -1);

    SmartObject<GraphModel> isolated = makeObject<GraphModel>();
    isolated->addEdge(name("a"), name("b"));
    isolated->getNode(name("x"));
    isolated->getNode(name("y"));
    isolated->prepareLayout();
    int hub = isolated->indexOf(name("..."));
    ASSERT_EQ(hub, 4);
    EXPECT_TRUE(isolated->nodeAt(hub)->fixed);
    EXPECT_DOUBLE_EQ(isolated->nodeAt(hub)->x, 200.0);
    EXPECT_DOUBLE_EQ(isolated->nodeAt(hub)->y, 200.0);
    ASSERT_EQ(isolated->getEdgeCount(), 3) << "one edge per isolated node, none from the hub to itself";
    for (int i = 1; i < 3; ++i) {
        GraphEdge* edge = isolated->edgeAt(i);
        EXPECT_EQ(edge->to, hub);
        // Edge 1 starts at x, node 2, and edge 2 at y, node 3.
        EXPECT_EQ(edge->from, i + 1);
        EXPECT_DOUBLE_EQ(edge->length, 50.0) << "hub in-degree 2: 0 x 150 + 50";
    }
    // The hub's own count is up to date as well, though its edges were added during prepareLayout.
    EXPECT_EQ(isolated->nodeAt(hub)->inCount, 2);
}

// The cases fit a sum: 150 for every full 4 edges into the source, plus 50, 75, 100 or 150 as the
// target has fewer than 5, at least 5, at least 10 or at least 15. For 9 and 12 that is 2 x 150 +
// 100 = 400.
TEST_F(GraphModelTest, RestLengthsFollowTheInDegreesOfBothEnds) {
    struct Case {
        int sourceIn, targetIn;
        double length;
    } cases[] = {{0, 0, 50}, {0, 4, 50}, {0, 5, 75}, {3, 9, 75}, {4, 10, 250}, {9, 12, 400}, {8, 15, 450}, {0, 40, 150}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GraphModel::restLength(c.sourceIn, c.targetIn), c.length) << c.sourceIn << " " << c.targetIn;

    // The same through a prepared model: s has 9 incoming edges, t 12.
    for (int i = 0; i < 9; ++i) m_model->addEdge(name("in" + std::to_string(i)), name("s"));
    // Eleven edges here and the one from s below make the 12 that enter t. The length 1 given to
    // that edge is replaced by prepareLayout.
    for (int i = 0; i < 11; ++i) m_model->addEdge(name("other" + std::to_string(i)), name("t"));
    GraphEdge* edge = m_model->addEdge(name("s"), name("t"), 1);
    m_model->prepareLayout();
    EXPECT_DOUBLE_EQ(edge->length, 400.0);
}

// The bottom row lies 10 above the height, 300 - 10 = 290. The sink's x is checked only as a
// range, from 50 up to but not including the width, while the source must land exactly on its
// sink.
TEST_F(GraphModelTest, ScatterPutsLeavesOnTheBottomRowAndSourcesOnTheirSinks) {
    m_model->addEdge(name("source"), name("sink"));
    m_model->getNode(name("pinned"))->fixed = true;
    // Scattering goes by which nodes have outgoing edges, so the degrees have to be computed
    // first.
    m_model->computeDegrees();
    SmartObject<Dimension> size = makeObject<Dimension>(400, 300);
    m_model->scatterNodes(size.get());
    GraphNode* sink = m_model->getNode(name("sink"));
    GraphNode* source = m_model->getNode(name("source"));
    EXPECT_DOUBLE_EQ(sink->y, 290.0);
    EXPECT_GE(sink->x, 50.0);
    EXPECT_LT(sink->x, 400.0);
    EXPECT_DOUBLE_EQ(source->x, sink->x);
    EXPECT_DOUBLE_EQ(source->y, sink->y);
    EXPECT_DOUBLE_EQ(m_model->getNode(name("pinned"))->x, 200.0) << "pinned nodes keep their place";
}

TEST_F(GraphModelTest, AStretchedSpringPullsBothEndsByTheWorkedOutAmount) {
    // Distance 200, rest 50: f = (50 - 200) / (200 x 3) = -0.25, so each end
    // gains 50 towards the other, moves by the cap of 5 and keeps half.
    m_model->addEdge(name("a"), name("b"), 50);
    GraphNode* a = m_model->nodeAt(0);
    GraphNode* b = m_model->nodeAt(1);
    a->x = 100;
    a->y = 100;
    b->x = 300;
    b->y = 100;
    m_model->layoutStep(m_area.get());
    EXPECT_DOUBLE_EQ(a->x, 105);
    EXPECT_DOUBLE_EQ(b->x, 295);
    // Exactly half of 50 also shows that nodes 200 apart do not repel each other; any push would
    // change the figure.
    EXPECT_DOUBLE_EQ(a->dx, 25);
    EXPECT_DOUBLE_EQ(b->dx, -25);
    EXPECT_DOUBLE_EQ(a->y, 100);
}

// Nodes on the same point have no direction to be pushed in, so a random one is drawn, with
// neither part negative. The test can therefore check only its signs and its length. The far node
// is 400 away on both axes, about 566 in all, and gets no push.
TEST_F(GraphModelTest, CoincidentNodesGetARandomPushOfLengthTwoAndFarNodesNone) {
    GraphNode* a = m_model->getNode(name("a"));
    GraphNode* b = m_model->getNode(name("b"));
    GraphNode* far = m_model->getNode(name("far"));
    a->x = b->x = 300;
    a->y = b->y = 300;
    far->x = 700;
    far->y = 700;
    m_model->layoutStep(m_area.get());
    for (GraphNode* node : {a, b}) {
        EXPECT_GE(node->dx, 0);
        EXPECT_GE(node->dy, 0);
        // A push of 2, truncated below 2 on each axis (no move), then halved.
        EXPECT_NEAR(std::hypot(node->dx, node->dy), 1.0, 1e-9);
        EXPECT_DOUBLE_EQ(node->x, 300);
    }
    EXPECT_DOUBLE_EQ(far->dx, 0);
    EXPECT_DOUBLE_EQ(far->dy, 0);
}

// What is pending is cut to a whole number, dropped if below 2 and capped at 5, with the sign
// kept: 2.5 moves 2, 1.9 moves 0 and -40 moves -5. The y axis gets the opposite sign, so each case
// is checked in both directions.
TEST_F(GraphModelTest, MovesAreWholePixelsBetweenTwoAndFive) {
    struct Case {
        double pending, moved;
    } cases[] = {{1.9, 0}, {2.5, 2}, {40, 5}, {-1.9, 0}, {-2.5, -2}, {-40, -5}, {5.0, 5}, {0, 0}};
    for (const Case& c : cases) {
        SmartObject<GraphModel> model = makeObject<GraphModel>();
        GraphNode* node = loneNode(model.get());
        node->dx = c.pending;
        node->dy = -c.pending;
        model->layoutStep(m_area.get());
        EXPECT_DOUBLE_EQ(node->x, 500 + c.moved) << c.pending;
        EXPECT_DOUBLE_EQ(node->y, 500 - c.moved) << c.pending;
        // Halving starts from the full pending value and not from the distance moved: 40 leaves 20
        // although the node went only 5.
        EXPECT_DOUBLE_EQ(node->dx, c.pending / 2) << "the pending displacement is halved";
    }
}

// Being fixed stops the pending 40 from moving the node, but that value is still halved, and a
// pinned node outside the area is still brought in: at width 300, x goes from 295 to 280.
TEST_F(GraphModelTest, APinnedNodeStaysButIsClampedAndDamped) {
    GraphNode* node = loneNode(m_model.get());
    node->fixed = true;
    node->dx = 40;
    m_model->layoutStep(m_area.get());
    EXPECT_DOUBLE_EQ(node->x, 500);
    EXPECT_DOUBLE_EQ(node->dx, 20);
    node->x = 295;
    SmartObject<Dimension> narrow = makeObject<Dimension>(300, 1000);
    m_model->layoutStep(narrow.get());
    EXPECT_DOUBLE_EQ(node->x, 280);
}

// In a 300 x 200 area x is held between 20 and 280 and y between 10 and 200. The margins differ: x
// stays 20 clear of both sides, while y may equal the height, as the last case shows.
TEST_F(GraphModelTest, TheClampKeepsNodesInsideTheArea) {
    struct Case {
        double x, y, clampedX, clampedY;
    } cases[] = {{295, 3, 280, 10}, {5, 150, 20, 150}, {150, 250, 150, 200}, {150, 200, 150, 200}};
    SmartObject<Dimension> size = makeObject<Dimension>(300, 200);
    for (const Case& c : cases) {
        SmartObject<GraphModel> model = makeObject<GraphModel>();
        GraphNode* node = model->getNode(name("n"));
        node->x = c.x;
        node->y = c.y;
        model->layoutStep(size.get());
        EXPECT_DOUBLE_EQ(node->x, c.clampedX) << c.x;
        EXPECT_DOUBLE_EQ(node->y, c.clampedY) << c.y;
    }
}

// An empty model gives null. At x = 200 both nodes are 100 away and the one added first wins; at
// 201 it is 101 against 99. There is no distance limit, so even a point far outside gets a node.
TEST_F(GraphModelTest, TheNearestNodeIsTheFirstOfTheClosestHoweverFar) {
    EXPECT_EQ(m_model->findNearest(10, 10), nullptr);
    GraphNode* left = m_model->getNode(name("left"));
    GraphNode* right = m_model->getNode(name("right"));
    left->x = 100;
    right->x = 300;
    left->y = right->y = 100;
    EXPECT_EQ(m_model->findNearest(200, 100), left);
    EXPECT_EQ(m_model->findNearest(201, 100), right);
    EXPECT_EQ(m_model->findNearest(5000, -5000), right);
}

// 30 nodes give 30 x 10 = 300 for the width and the height alike.
TEST_F(GraphModelTest, TheLayoutSizeIsTenPixelsPerNodeSquare) {
    for (int i = 0; i < 30; ++i) m_model->getNode(name("n" + std::to_string(i)));
    SmartObject<Dimension> size = m_model->getLayoutSize();
    EXPECT_EQ(size->getWidth(), 300);
    EXPECT_EQ(size->getHeight(), 300);
}

// Saving works for both graphs; the difference shows on loading. A stored count of zero is
// complete by itself, whereas counts of two nodes and one edge without their records are refused
// with a null result and one message.
TEST_F(GraphModelTest, AnArchiveKeepsAnEmptyGraphAndRefusesOneWithCountsButNoRecords) {
    TempDir dir;
    std::string empty = dir / "empty.src", filled = dir / "filled.src";
    SmartObject<GraphModel> none = makeObject<GraphModel>();
    ASSERT_TRUE(DataObject::saveObject(none.get(), name(empty)));
    SmartObject<Object> loaded = DataObject::loadObject(&GraphModel::s_class, name(empty));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(static_cast<GraphModel*>(loaded.get())->getNodeCount(), 0);

    m_model->addEdge(name("a"), name("b"));
    ASSERT_TRUE(DataObject::saveObject(m_model.get(), name(filled)));
    // Starts listening only now, so the single message counted below comes from the refused load.
    MessageCapture messages;
    EXPECT_FALSE(DataObject::loadObject(&GraphModel::s_class, name(filled)))
        << "two nodes and an edge cannot come back from their counts alone";
    EXPECT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(m_model->getNodeCount(), 2) << "the stored model is untouched";
}

// A step cut into slices of any size, run back to back, moves every node
// exactly as the whole step does. The nodes lie on a grid of distinct
// points 30 pixels apart, so every node has neighbours within range and no
// random push is drawn.
TEST_F(GraphModelTest, ASlicedStepMovesEveryNodeExactlyAsTheWholeStep) {
    // Node i goes to column i % 7 and row i / 7. The added i % 3 and i % 5 make the spacing uneven
    // but stay far below 30, so no two nodes meet; a random push would make the two runs differ.
    auto grid = [](GraphModel* model) {
        for (int i = 1; i < 40; ++i) model->addEdge(name("g" + std::to_string(i)), name("g" + std::to_string(i / 3)));
        for (int i = 0; i < model->getNodeCount(); ++i) {
            model->nodeAt(i)->x = 100 + 30 * (i % 7) + (i % 3);
            model->nodeAt(i)->y = 100 + 30 * (i / 7) + (i % 5);
        }
    };
    SmartObject<GraphModel> whole = makeObject<GraphModel>();
    grid(whole.get());
    for (int step = 0; step < 3; ++step) whole->layoutStep(m_area.get());
    // The sizes cover the edges of the loop: one row at a time, 7 which does not divide the 40
    // nodes, 39 which leaves a single row, all at once, and 1000 which goes past the end.
    for (int32_t slice : {1, 2, 7, 39, 40, 1000}) {
        SmartObject<GraphModel> sliced = makeObject<GraphModel>();
        grid(sliced.get());
        for (int step = 0; step < 3; ++step) {
            // The order is fixed: beginStep, then repelRows until all rows are done, then
            // finishStep, which moves the nodes. repelRows returns the row to go on from, so the
            // loop ends only if every call gets further.
            sliced->beginStep();
            for (int32_t row = 0; row < sliced->getNodeCount();) row = sliced->repelRows(row, slice);
            sliced->finishStep(m_area.get());
        }
        for (int i = 0; i < whole->getNodeCount(); ++i) {
            // EXPECT_EQ asks for identical doubles, without tolerance. Over three steps, even a
            // rounding difference from adding the forces in another order would be carried along.
            EXPECT_EQ(sliced->nodeAt(i)->x, whole->nodeAt(i)->x) << "slice " << slice << " node " << i;
            EXPECT_EQ(sliced->nodeAt(i)->y, whole->nodeAt(i)->y) << "slice " << slice << " node " << i;
            EXPECT_EQ(sliced->nodeAt(i)->dx, whole->nodeAt(i)->dx) << "slice " << slice << " node " << i;
            EXPECT_EQ(sliced->nodeAt(i)->dy, whole->nodeAt(i)->dy) << "slice " << slice << " node " << i;
        }
    }
}

// A slice compares at most its budget of pairs, and at least one node's row.
TEST_F(GraphModelTest, ASliceOfAStepIsBoundedByItsPairBudget) {
    for (int32_t nodes : {1, 2, 100, 20001, 3000000}) {
        const int32_t rows = GraphViewer::sliceRows(nodes);
        EXPECT_GE(rows, 1) << nodes;
        EXPECT_LE(rows, nodes) << nodes;
        // A single row is the least a slice can do, and for a huge graph it may exceed the budget
        // by itself, so the limit is checked only above one row. The product is taken in 64 bits,
        // as rows times nodes can pass the 32-bit range.
        if (rows > 1) {
            EXPECT_LE(int64_t{rows} * nodes, GraphViewer::kSlicePairs) << nodes;
        }
    }
    // 100 rows of 100 nodes are 10000 pairs, which has to fit the budget.
    EXPECT_EQ(GraphViewer::sliceRows(100), 100) << "a small graph steps in one slice";
}

}  // namespace GraphModelTestLocal
