// Random edits of a tree model shown by a tree control (no widgets), and of
// row markers: the bytes choose the operations and their nodes and rows.
// After every step the control's rows must be the model's open nodes in
// order; at the end every object must be back to its own one reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lang/Number.h"
#include "larkwin/ScrollComponent.h"
#include "larkwin/Tree.h"

namespace {

// A read position over the input, which it does not own. Reading past the end gives 0 instead of
// failing, so an edit begun on the last byte still completes, with zeros for the operands it
// lacks.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    int next() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// The policy lives on the stack of the fuzz entry, so its own AddRef and Release do nothing and
// return a constant. Only take and drop count for real, on the item's object, which lets the
// reference check at the end notice a take without its drop.
class Policy : public ITreeItemPolicy {
public:
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    void take(Object* object) override { object->AddRef(); }
    void drop(Object* object) override { object->Release(); }
};

// Fills an opened node with as many items as the next byte says (0-3).
class Filler : public ITreeListener {
public:
    Filler(ITree* tree, Bytes& bytes, std::vector<SmartObject<Integer>>& objects) : m_pTree(tree), m_bytes(bytes), m_objects(objects) {}
    HRESULT QueryInterface(REFIID, void** ppv) override {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    bool isExpandable(TreeNode*) override { return true; }
    // A node that already has children is left alone, so opening it again adds no second set. The
    // limit is tested before the loop, not within it: a tree of 200 nodes passes and can grow to
    // 203.
    void expandNode(TreeNode* node) override {
        if (m_pTree->getChildCount(node) > 0 || m_pTree->getNodeCount() > 200) return;
        // The first byte gives the count and one more byte is read per item: 7 gives three items.
        // Once the input has run out the count is 0 and the node stays empty.
        for (int i = m_bytes.next() % 4; i > 0; --i) m_pTree->addItem(m_objects[m_bytes.next() % m_objects.size()].get(), node);
    }
    void collapseNode(TreeNode* node) override {
        // An odd byte empties the node, so its next expansion fills it afresh; an even one keeps
        // the children for reopening.
        if (m_bytes.next() % 2) m_pTree->removeChildren(node);
    }
    void refillNode(TreeNode* node) override { expandNode(node); }

private:
    ITree* m_pTree;
    Bytes& m_bytes;
    std::vector<SmartObject<Integer>>& m_objects;
};

// The pointers hold only until an edit removes nodes, so each edit collects a new list.
std::vector<TreeNode*> allNodes(ITree* tree) {
    std::vector<TreeNode*> nodes;
    for (TreeNode* node = tree->nextNode(nullptr); node; node = tree->nextNode(node)) nodes.push_back(node);
    return nodes;
}

// Null comes back for an empty list and for multiples of 8, so calls also get a null node
// regularly. Otherwise the byte wraps around the list: 10 with four nodes picks index 2.
TreeNode* pick(const std::vector<TreeNode*>& nodes, int byte) {
    if (nodes.empty() || byte % 8 == 0) return nullptr;
    return nodes[static_cast<size_t>(byte) % nodes.size()];
}

// The control's rows against a walk of the model through its open nodes.
void check(ITree* tree, JTreeControl* control) {
    int row = 0;
    std::vector<std::pair<TreeNode*, int>> pending;
    for (TreeNode* root = tree->getFirstChild(nullptr); root; root = tree->getNextSibling(root)) pending.emplace_back(root, 0);
    std::vector<std::pair<TreeNode*, int>> order;
    // Depth-first without recursion: the front entry is the next row, and an open node's children
    // go in ahead of its siblings. With roots A and B, and C under the open A, pending goes from
    // A, B to C, B, giving A at level 0, C at 1, B at 0.
    while (!pending.empty()) {
        auto [node, level] = pending.front();
        pending.erase(pending.begin());
        order.emplace_back(node, level);
        if (!tree->isNodeExpanded(node)) continue;
        std::vector<std::pair<TreeNode*, int>> children;
        for (TreeNode* child = tree->getFirstChild(node); child; child = tree->getNextSibling(child)) children.emplace_back(child, level + 1);
        pending.insert(pending.begin(), children.begin(), children.end());
    }
    // The counts are compared first, so the row numbers used below are within the control's range.
    if (control->getRowCount() != static_cast<int>(order.size())) std::abort();
    for (auto& [node, level] : order) {
        if (control->getRowNode(row) != node || control->getRowLevel(row) != level) std::abort();
        if (control->getRowObject(row) != tree->getNodeObject(node)) std::abort();
        ++row;
    }
    // Only the upper bound is tested; a negative value passes, as -1 is among the rows that edit
    // selects.
    int selected = control->getSelectedRow();
    if (selected >= control->getRowCount()) std::abort();
}

void edit(Bytes& bytes, Tree* tree, JTreeControl* control, MarkedRows& marks, std::vector<SmartObject<Integer>>& objects,
          RowMarker* marker) {
    std::vector<TreeNode*> nodes = allNodes(tree);
    Object* object = objects[static_cast<size_t>(bytes.next()) % objects.size()].get();
    // The declarators are evaluated left to right, so the same input always replays the same edit.
    // The listener may take further bytes while the operation runs.
    int op = bytes.next() % 15, a = bytes.next(), b = bytes.next();
    // At least 1, because the row operations use it as a divisor even when the control shows no
    // rows.
    int rows = std::max(1, control->getRowCount());
    switch (op) {
    case 0: if (tree->getNodeCount() < 200) tree->addItem(object, pick(nodes, a)); break;
    case 1: {
        TreeNode* after = pick(nodes, a);
        if (tree->getNodeCount() < 200) tree->insertItem(object, after ? tree->getParentNode(after) : nullptr, after);
        break;
    }
    case 2: tree->removeNode(pick(nodes, a)); break;
    case 3: tree->removeChildren(pick(nodes, a)); break;
    case 4: if (tree->getNodeCount() < 200) tree->insertParent(pick(nodes, a), object); break;
    case 5: {
        TreeNode* parent = pick(nodes, b);
        TreeNode* after = pick(nodes, a ^ b);
        // The third pick reuses both bytes through a ^ b. It is passed on only if it really is a
        // child of the chosen parent; otherwise the call gets null.
        tree->moveNode(pick(nodes, a), parent, after && tree->getParentNode(after) == parent ? after : nullptr);
        break;
    }
    case 6: tree->setNodeObject(pick(nodes, a), object); break;
    case 7: control->expandRow(a % rows); break;
    case 8: control->collapseRow(a % rows); break;
    // Covers -1 up to the last row: with five rows, a % 6 - 1 runs from -1 to 4.
    case 9: control->selectRow(a % (rows + 1) - 1); break;
    case 10: control->removeRow(a % rows); break;
    case 11: tree->findNode(object, pick(nodes, a)); break;
    case 12: control->locateRow(pick(nodes, a), b % rows, b & 1); break;
    case 13: {
        // Runs from -2 to 61, so negative rows and rows beyond the tree's are tried too.
        int row = a % 64 - 2;
        (b & 1) ? marks.addRowMarker(row, marker) : marks.removeRowMarker(row, marker);
        break;
    }
    default: marks.shiftRows(a % 64, b % 9 - 4); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    Bytes bytes(data, size);
    std::vector<SmartObject<Integer>> objects;
    for (int i = 0; i < 8; ++i) objects.push_back(makeObject<Integer>(i));
    SmartObject<RowMarker> marker = makeObject<RowMarker>(4, Color::yellow);
    // Declared outside the inner block so that it outlives the tree that points to it.
    Policy policy;
    {
        SmartObject<Tree> tree = makeObject<Tree>();
        tree->setItemPolicy(&policy);
        SmartObject<JTreeControl> control = makeObject<JTreeControl>();
        Filler filler(tree.get(), bytes, objects);
        control->addTreeListener(&filler);
        control->setTree(tree.get());
        MarkedRows marks;
        while (bytes.more()) {
            edit(bytes, tree.get(), control.get(), marks, objects, marker.get());
            check(tree.get(), control.get());
        }
        control->setTree(nullptr);
        tree->removeAll();
    }
    // The tree, control and marks are gone by now, leaving the vector's reference as the only one.
    // A higher count means a reference was kept, a lower one that too many were released.
    for (auto& object : objects)
        if (object->getRefCount() != 1) std::abort();
    if (marker->getRefCount() != 1) std::abort();
    return 0;
}
