/*
 * Keeps a directed graph of named nodes and spreads it over an area by simulation: edges act as
 * springs, and nodes close to each other push apart. Edges refer to their ends by index into the
 * node array, so a node keeps its index until all records are freed. prepareLayout settles
 * degrees, hub links, starting positions and rest lengths. After it, each step runs beginStep,
 * repelRows over every row once and finishStep; they pass the forces on through each node's dx and
 * dy, and positions change only in finishStep.
 */
#include "GraphModel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>

#include "archive/Archive.h"
#include "lang/Math.h"
#include "memory/Memory.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(GraphModel, DataObject)

void GraphModel::getFields(ObjectFields* table) {
    // Only the counts are fields, not the records behind them, so loading can overwrite the counts
    // while the arrays stay as they were.
    FieldTable<GraphModel>(table).addInteger("nnodes", &GraphModel::m_nnodes).addInteger("nedges", &GraphModel::m_nedges);
}

namespace {

const char kHubName[] = "...";
// Nodes this close (squared pixels) push each other apart.
constexpr double kRepulsionRange = 10000.0;
constexpr double kRepulsionPush = 2.0;
// Limit per axis and step, so a node moves at most 5 in x and 5 in y.
constexpr double kMaxMove = 5.0;

template <class T>
T** allocSlots(int32_t count) {
    T** slots = static_cast<T**>(globalAlloc(sizeof(T*) * static_cast<size_t>(count)));
    if (!slots) throw std::bad_alloc();
    std::fill_n(slots, count, nullptr);
    return slots;
}

// The array one growth step larger, the pointers copied, the old one freed.
template <class T>
T** growSlots(T** old, int32_t count, int32_t& capacity, int32_t growth) {
    // Allocated before anything is changed: if this throws, the old array and the capacity still
    // hold.
    T** larger = allocSlots<T>(capacity + growth);
    std::copy_n(old, count, larger);
    globalFree(old);
    capacity += growth;
    return larger;
}

// Stops at 65535; wrapping to 0 would make a busy node look isolated to linkIsolatedNodes.
uint16_t plusOne(uint16_t count) { return count == UINT16_MAX ? count : static_cast<uint16_t>(count + 1); }

}  // namespace

GraphModel::GraphModel()
    : m_ppNodes(nullptr), m_nNodeCapacity(kNodeGrowth), m_nnodes(0), m_ppEdges(nullptr), m_nEdgeCapacity(kEdgeGrowth),
      m_nedges(0) {
    m_ppNodes = allocSlots<GraphNode>(m_nNodeCapacity);
    m_ppEdges = allocSlots<GraphEdge>(m_nEdgeCapacity);
}

GraphModel::~GraphModel() {
    freeRecords();
    globalFree(m_ppNodes);
    globalFree(m_ppEdges);
}

// Nodes were built with placement new and hold a String, so their destructor is called by hand
// before the memory goes; edges are plain numbers. The arrays keep their capacity and can be
// filled again.
void GraphModel::freeRecords() {
    for (int32_t i = 0; i < m_nnodes; ++i) {
        m_ppNodes[i]->~GraphNode();
        globalFree(m_ppNodes[i]);
        m_ppNodes[i] = nullptr;
    }
    for (int32_t i = 0; i < m_nedges; ++i) {
        globalFree(m_ppEdges[i]);
        m_ppEdges[i] = nullptr;
    }
    m_nnodes = 0;
    m_nedges = 0;
    m_nodeIndex.clear();
}

// The records are not archived: a stored model says only how many it had,
// so one that had any cannot come back and is refused rather than left with
// counts its arrays do not hold.
void GraphModel::serialize(Archive& ar) {
    if (!ar.IsLoading()) {
        DataObject::serialize(ar);
        return;
    }
    // The base reads the stored counts over the live ones. These are put back before the check can
    // throw, because the destructor walks the arrays by them.
    int32_t nodes = m_nnodes, edges = m_nedges;
    DataObject::serialize(ar);
    int32_t storedNodes = m_nnodes, storedEdges = m_nedges;
    m_nnodes = nodes;
    m_nedges = edges;
    if (storedNodes != 0 || storedEdges != 0) throwArchiveException(EArchive::kBadFormat, ar.getName());
    // Reached only for an archive that is accepted; a refused one leaves the present records in
    // place.
    freeRecords();
}

namespace {

std::string indexKey(const String& name) {
    const char* text = name.c_str();
    return text ? std::string(text, static_cast<size_t>(name.length())) : std::string();
}

}  // namespace

int32_t GraphModel::indexOf(const String& name) const {
    auto found = m_nodeIndex.find(indexKey(name));
    return found == m_nodeIndex.end() ? -1 : found->second;
}

// Does not look for the name first: emplace would keep an older entry, and the new record could
// not be found by name. findOrAddNode makes that check.
int32_t GraphModel::appendNode(const String& name) {
    if (m_nnodes == m_nNodeCapacity) m_ppNodes = growSlots(m_ppNodes, m_nnodes, m_nNodeCapacity, kNodeGrowth);
    void* memory = globalAlloc(sizeof(GraphNode));
    if (!memory) throw std::bad_alloc();
    m_ppNodes[m_nnodes] = new (memory) GraphNode{kStartPosition, kStartPosition, 0.0, 0.0, false, 0, 0, name};
    m_nodeIndex.emplace(indexKey(name), m_nnodes);
    return m_nnodes++;
}

int32_t GraphModel::findOrAddNode(const String& name) {
    int32_t index = indexOf(name);
    return index >= 0 ? index : appendNode(name);
}

// The index first: appending may move the array.
GraphNode* GraphModel::getNode(const String& name) {
    int32_t index = findOrAddNode(name);
    return m_ppNodes[index];
}

// Names not yet known become nodes. Repeated calls add parallel edges, each counted and each
// pulling. The length given holds until prepareLayout replaces it. The returned pointer survives
// growth, since only the slots move.
GraphEdge* GraphModel::addEdge(const String& from, const String& to, int length) {
    int32_t source = findOrAddNode(from);
    int32_t target = findOrAddNode(to);
    if (m_nedges == m_nEdgeCapacity) m_ppEdges = growSlots(m_ppEdges, m_nedges, m_nEdgeCapacity, kEdgeGrowth);
    GraphEdge* edge = static_cast<GraphEdge*>(globalAlloc(sizeof(GraphEdge)));
    if (!edge) throw std::bad_alloc();
    *edge = GraphEdge{source, target, static_cast<double>(length)};
    m_ppEdges[m_nedges++] = edge;
    return edge;
}

void GraphModel::computeDegrees() {
    for (int32_t i = 0; i < m_nnodes; ++i) {
        m_ppNodes[i]->outCount = 0;
        m_ppNodes[i]->inCount = 0;
    }
    for (int32_t i = 0; i < m_nedges; ++i) {
        GraphEdge* edge = m_ppEdges[i];
        m_ppNodes[edge->to]->inCount = plusOne(m_ppNodes[edge->to]->inCount);
        m_ppNodes[edge->from]->outCount = plusOne(m_ppNodes[edge->from]->outCount);
    }
}

// The hub is appended during the walk and reached by it with its counters
// still zero; it is not linked to itself (such a link would pull nothing).
void GraphModel::linkIsolatedNodes() {
    GraphNode* hub = nullptr;
    // The bound is read anew each round, so it takes in the appended hub. With A and B isolated, A
    // creates the hub at index 2, both get linked, and index 2 is skipped.
    for (int32_t i = 0; i < m_nnodes; ++i) {
        GraphNode* node = m_ppNodes[i];
        if (node->outCount != 0 || node->inCount != 0 || node == hub) continue;
        if (!hub) {
            hub = getNode(String(kHubName));
            hub->x = kStartPosition;
            hub->y = kStartPosition;
            hub->fixed = true;
            // An isolated node already named "..." becomes the hub itself.
            if (hub == node) continue;
        }
        addEdge(node->name, String(kHubName), kHubLength);
    }
}

SmartObject<Dimension> GraphModel::getLayoutSize() const { return makeObject<Dimension>(10 * m_nnodes, 10 * m_nnodes); }

void GraphModel::scatterNodes(const Dimension* size) {
    double width = size->m_nWidth, height = size->m_nHeight;
    for (int32_t i = 0; i < m_nnodes; ++i) {
        GraphNode* node = m_ppNodes[i];
        if (node->fixed) continue;
        node->x = Math::random() * (width - 50) + 50;
        // A node with no outgoing and fewer than four incoming edges starts near the bottom: at
        // 290 for a height of 300.
        if (node->outCount == 0 && node->inCount < 4)
            node->y = height - 10;
        else
            node->y = Math::random() * (height - 50) + 50;
    }
    // A source starts on its sink, so that the push apart lays them out
    // around it.
    for (int32_t i = 0; i < m_nedges; ++i) {
        // A source with several sinks ends up on the one whose edge comes last.
        GraphNode* from = m_ppNodes[m_ppEdges[i]->from];
        GraphNode* to = m_ppNodes[m_ppEdges[i]->to];
        if (to->outCount == 0 && !from->fixed) {
            from->x = to->x;
            from->y = to->y;
        }
    }
}

// The integer division makes steps of four: sourceIn 9 gives 2 * 150 = 300, and targetIn 7 adds
// 75, so 375.
double GraphModel::restLength(int sourceIn, int targetIn) {
    double a = (sourceIn / 4) * 150.0;
    if (targetIn < 5) return a + 50;
    if (targetIn < 10) return a + 75;
    if (targetIn < 15) return a + 100;
    return a + 150;
}

void GraphModel::prepareLayout() {
    computeDegrees();
    linkIsolatedNodes();
    // Counted again because the hub links changed the degrees that scatterNodes and restLength
    // read.
    computeDegrees();
    SmartObject<Dimension> size = getLayoutSize();
    scatterNodes(size.get());
    for (int32_t i = 0; i < m_nedges; ++i) {
        GraphEdge* edge = m_ppEdges[i];
        edge->length = restLength(m_ppNodes[edge->from]->inCount, m_ppNodes[edge->to]->inCount);
    }
}

void GraphModel::layoutStep(const Dimension* size) {
    if (!size) return;
    beginStep();
    repelRows(0, m_nnodes);
    finishStep(size);
}

void GraphModel::beginStep() { addSprings(); }

// Returns the row to start the next batch from. The count is cut to the rows left: first 90, count
// 50 and 100 nodes end at 100. A row run twice in a step is pushed twice.
int32_t GraphModel::repelRows(int32_t first, int32_t count) {
    int32_t end = first + std::min(count, m_nnodes - first);
    for (int32_t i = std::max(first, 0); i < end; ++i) repelNode(m_ppNodes[i], i);
    return std::max(end, first);
}

void GraphModel::finishStep(const Dimension* size) {
    if (!size) return;
    moveNodes();
    clampNodes(size);
    // Halved, not cleared, so part of the motion carries over: a dx of 8 moves the node 5 and
    // leaves 4.
    for (int32_t i = 0; i < m_nnodes; ++i) {
        m_ppNodes[i]->dx /= 2;
        m_ppNodes[i]->dy /= 2;
    }
}

// A stretched spring pulls both ends together, a compressed one pushes them
// apart.
void GraphModel::addSprings() {
    for (int32_t i = 0; i < m_nedges; ++i) {
        GraphEdge* edge = m_ppEdges[i];
        GraphNode* from = m_ppNodes[edge->from];
        GraphNode* to = m_ppNodes[edge->to];
        double vx = to->x - from->x, vy = to->y - from->y;
        double d = std::sqrt(vx * vx + vy * vy);
        // Avoids dividing by zero. vx and vy are 0 here, so the spring adds nothing and repelNode
        // has to part the ends.
        if (d == 0) d = 0.0001;
        // Each end takes a third of the difference: length 50 at distance 80 gives f = -0.125,
        // which times 80 moves each end's force by 10.
        double f = (edge->length - d) / (d * 3.0);
        to->dx += f * vx;
        to->dy += f * vy;
        from->dx -= f * vx;
        from->dy -= f * vy;
    }
}

// Every pair within 100 pixels: a unit vector away from each neighbour, the
// sum scaled to a push of exactly 2. Coincident nodes part at random.
void GraphModel::repelNode(GraphNode* node, int32_t index) {
    double sx = 0, sy = 0;
    for (int32_t j = 0; j < m_nnodes; ++j) {
        if (j == index) continue;
        double vx = node->x - m_ppNodes[j]->x, vy = node->y - m_ppNodes[j]->y;
        double q = vx * vx + vy * vy;
        if (q == 0) {
            sx += Math::random();
            sy += Math::random();
        } else if (q < kRepulsionRange) {
            double d = std::sqrt(q);
            sx += vx / d;
            sy += vy / d;
        }
    }
    double len2 = sx * sx + sy * sy;
    // Zero when no neighbour is near or the pushes cancel out; there is then no direction to
    // scale.
    if (len2 > 0) {
        double len = std::sqrt(len2);
        node->dx += sx * kRepulsionPush / len;
        node->dy += sy * kRepulsionPush / len;
    }
}

void GraphModel::moveNodes() {
    for (int32_t i = 0; i < m_nnodes; ++i) {
        GraphNode* node = m_ppNodes[i];
        if (node->fixed) continue;
        // The cast drops the fraction and moves of 1 or less are ignored: 1.9 leaves the node
        // still, 2.7 moves it 2, -7.3 moves it -5.
        int ix = static_cast<int>(std::max(-kMaxMove, std::min(kMaxMove, node->dx)));
        if (ix > 1 || ix < -1) node->x += ix;
        int iy = static_cast<int>(std::max(-kMaxMove, std::min(kMaxMove, node->dy)));
        if (iy > 1 || iy < -1) node->y += iy;
    }
}

// Pinned nodes too: a node dragged outside comes back in.
void GraphModel::clampNodes(const Dimension* size) {
    double width = size->m_nWidth, height = size->m_nHeight;
    for (int32_t i = 0; i < m_nnodes; ++i) {
        GraphNode* node = m_ppNodes[i];
        if (node->x < 20)
            node->x = 20;
        else if (node->x > width - 20)
            node->x = width - 20;
        if (node->y < 10)
            node->y = 10;
        else if (node->y > height)
            node->y = height;
    }
}

// Squared distances are enough for comparing. There is no distance limit, the earlier node wins a
// tie, and an empty model gives null.
GraphNode* GraphModel::findNearest(int x, int y) const {
    GraphNode* best = nullptr;
    double bestDistance = DBL_MAX;
    for (int32_t i = 0; i < m_nnodes; ++i) {
        double vx = m_ppNodes[i]->x - x, vy = m_ppNodes[i]->y - y;
        double distance = vx * vx + vy * vy;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = m_ppNodes[i];
        }
    }
    return best;
}
