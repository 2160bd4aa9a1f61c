// A directed graph of named nodes with a position for every node, laid out
// one step at a time by a spring model: every edge pulls its ends towards
// its rest length, nodes closer than 100 pixels push each other apart, and
// a node moves by whole pixels (2 to 5 per axis per step) or not at all.
// Builders fill a model through getNode and addEdge before a viewer shows
// it; nodes and edges are never removed, and a node's index never changes.
//
// Only the two counts are fields of the class; the node and edge records
// are not part of the archived form, so an archive naming nodes or edges
// cannot be restored and is refused.
//
// The viewer's layout thread holds the model it lays out, so the model
// counts its references atomically.
#pragma once

#include <string>
#include <unordered_map>

#include "larkwin/Values.h"
#include "core/SharedCount.h"
#include "reflect/DataObject.h"

// A node record, owned by its model.
struct GraphNode {
    double x;
    double y;
    double dx;  // pending displacement
    double dy;
    bool fixed;  // pinned: the layout step does not move it
    uint16_t outCount;
    uint16_t inCount;
    String name;  // unique within the model; also the label
};

// An edge record, owned by its model: node indexes and the rest length.
struct GraphEdge {
    int32_t from;
    int32_t to;
    double length;
};

class GraphModel : public SharedCount<DataObject> {
    LARK_DECLARE_DATA_OBJECT(GraphModel)
public:
    static constexpr int32_t kNodeGrowth = 100;
    static constexpr int32_t kEdgeGrowth = 200;
    static constexpr int kDefaultLength = 50;
    static constexpr int kHubLength = 100;
    static constexpr double kStartPosition = 200.0;

    GraphModel();
    ~GraphModel() override;
    GraphModel(const GraphModel&) = delete;
    GraphModel& operator=(const GraphModel&) = delete;

    // Loading refuses an archive whose counts name records it cannot hold.
    void serialize(Archive& ar) override;

    // The node of the name, appended at (200, 200) when there is none.
    GraphNode* getNode(const String& name);
    // Finds or appends the source, then the target, and appends the edge.
    GraphEdge* addEdge(const String& from, const String& to, int length);
    GraphEdge* addEdge(const String& from, const String& to) { return addEdge(from, to, kDefaultLength); }
    int32_t indexOf(const String& name) const;
    int32_t findOrAddNode(const String& name);

    void computeDegrees();
    // Links every node without edges to a pinned hub named "...".
    void linkIsolatedNodes();
    // 10 x node count square; one reference for the caller.
    SmartObject<Dimension> getLayoutSize() const;
    void scatterNodes(const Dimension* size);
    // Degrees, hub, scattered start positions and rest lengths by in-degree.
    void prepareLayout();
    void layoutStep(const Dimension* size);
    // A step in three parts, so a caller may let go of the model between
    // slices of the repulsion rows: beginStep, then repelRows until it
    // answers the node count, then finishStep. Run back to back they do
    // exactly what layoutStep does.
    void beginStep();
    // The push apart on the nodes from first on, at most count of them;
    // answers the index after the last node done.
    int32_t repelRows(int32_t first, int32_t count);
    void finishStep(const Dimension* size);
    // The first of the nearest nodes, however far; none without nodes.
    GraphNode* findNearest(int x, int y) const;

    int32_t getNodeCount() const { return m_nnodes; }
    int32_t getEdgeCount() const { return m_nedges; }
    int32_t getNodeCapacity() const { return m_nNodeCapacity; }
    int32_t getEdgeCapacity() const { return m_nEdgeCapacity; }
    GraphNode* nodeAt(int32_t index) const { return m_ppNodes[index]; }
    GraphEdge* edgeAt(int32_t index) const { return m_ppEdges[index]; }

    // The rest length of an edge from the in-degrees of its ends.
    static double restLength(int sourceIn, int targetIn);

private:
    int32_t appendNode(const String& name);
    void addSprings();
    void repelNode(GraphNode* node, int32_t index);
    void moveNodes();
    void clampNodes(const Dimension* size);
    void freeRecords();

    GraphNode** m_ppNodes;  // owned, with their records
    int32_t m_nNodeCapacity;
    int32_t m_nnodes;
    GraphEdge** m_ppEdges;  // owned, with their records
    int32_t m_nEdgeCapacity;
    int32_t m_nedges;
    // Name -> node index: finding a node takes a look-up, not a walk of
    // every node, so building a graph of many classes stays linear.
    std::unordered_map<std::string, int32_t> m_nodeIndex;
};
