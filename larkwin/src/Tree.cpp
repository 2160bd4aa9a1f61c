// The tree model: nodes in doubly linked sibling lists, so adding, removing
// and moving cost the same at any size.
#include "larkwin/Tree.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "HugePages.h"

const IID IID_ITree = {0x5A3C0210, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x30}};
const IID IID_IBrowseTree = {0x5A3C0211, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x31}};
const IID IID_ITreeItemPolicy = {0x5A3C0212, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x32}};
const IID IID_ITreeListener = {0x5A3C0213, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x33}};
static RegisterIIDHelper s_registerITree("ITree", &IID_ITree);
static RegisterIIDHelper s_registerIBrowseTree("IBrowseTree", &IID_IBrowseTree);
static RegisterIIDHelper s_registerITreeItemPolicy("ITreeItemPolicy", &IID_ITreeItemPolicy);
static RegisterIIDHelper s_registerITreeListener("ITreeListener", &IID_ITreeListener);

LARK_IMPLEMENT_CLASS(Tree, CodeObject)
LARK_BEGIN_INTERFACE_MAP(Tree, CodeObject)
LARK_INTERFACE(Tree, ITree)
LARK_INTERFACE(Tree, IBrowseTree)
LARK_END_INTERFACE_MAP()

struct TreeNode {
    // Taken and dropped through the policy when there is one; without a policy the tree merely
    // stores the pointer.
    Object* object = nullptr;
    TreeNode* parent = nullptr;
    TreeNode* first = nullptr;
    TreeNode* last = nullptr;
    // Also chains the free list while the node is unused.
    TreeNode* next = nullptr;
    TreeNode* prev = nullptr;
    intptr_t data = 0;
    // Direct children only, kept in step by link and unlink.
    int children = 0;
    bool expanded = false;
};
static_assert(sizeof(TreeNode) == 64, "a node fills one cache line");

namespace {

// Small trees take blocks of normal pages; once a tree is large, its blocks
// are huge pages of their own, so that a node opening to a million items
// costs a few dozen page faults instead of sixteen thousand.
constexpr size_t kNodesPerBlock = 4096;
using larkwin_detail::kHugePage;
constexpr size_t kNodesPerHugeBlock = kHugePage / sizeof(TreeNode);

TreeNode* newBlock(size_t nodes) {
    // The node count alone picks the allocator, and freeBlock repeats this test, so both must see
    // the same count for a block.
    if (nodes < kNodesPerHugeBlock) return static_cast<TreeNode*>(::operator new(sizeof(TreeNode) * nodes));
    // Aligned to a whole huge page so that one can back the block. The advice that follows may be
    // refused, and the memory then still works with normal pages.
    void* block = std::aligned_alloc(kHugePage, kHugePage);
    if (!block) throw std::bad_alloc();
    ::madvise(block, kHugePage, MADV_HUGEPAGE);
    return static_cast<TreeNode*>(block);
}

}  // namespace

// In a namespace of this file's own: the layer's sources are compiled
// together, and the heap's freeBlock is seen there too.
namespace TreeLocal {
namespace {
void freeBlock(TreeNode* block, size_t nodes) {
    if (nodes < kNodesPerHugeBlock) ::operator delete(block);
    else std::free(block);
}
}  // namespace
}  // namespace TreeLocal

Tree::Tree() : m_pFreeNodes(nullptr), m_pRootHead(nullptr), m_pRootTail(nullptr), m_nRoots(0), m_nNodes(0), m_pPolicy(nullptr) {}

// Observers go first, so the removal below notifies nobody. The blocks go last, because removeAll
// still walks the nodes inside them and drops their objects.
Tree::~Tree() {
    m_observers.clear();
    removeAll();
    for (size_t i = 0; i < m_blocks.size(); ++i) TreeLocal::freeBlock(m_blocks[i], blockSize(i));
}

// Freed nodes first, then the next unused node of the newest block.
TreeNode* Tree::newNode(Object* object) {
    TreeNode* node = m_pFreeNodes;
    if (node) {
        m_pFreeNodes = node->next;
    } else {
        // The counter covers the newest block only; older ones are full. Eight small blocks hold 8
        // * 4096 = 32768 nodes, so with no freed nodes to reuse, the next one opens the first huge
        // block.
        if (m_blocks.empty() || m_nBlockUsed == blockSize(m_blocks.size() - 1)) {
            // Raw storage: each node is built when it is handed out.
            m_blocks.reserve(m_blocks.size() + 1);
            // The size before the push is the new block's index. The room reserved above means the
            // push cannot throw and leak the block.
            m_blocks.push_back(newBlock(blockSize(m_blocks.size())));
            m_nBlockUsed = 0;
        }
        node = new (&m_blocks.back()[m_nBlockUsed++]) TreeNode;
    }
    *node = TreeNode();
    node->object = object;
    ++m_nNodes;
    return node;
}

// The first eight blocks are small; the later ones huge pages.
size_t Tree::blockSize(size_t index) { return index < 8 ? kNodesPerBlock : kNodesPerHugeBlock; }

// Wipes the links, so a caller must have read what it needs from the node. Memory goes back to the
// free list and leaves the tree only in the destructor.
void Tree::freeNode(TreeNode* node) {
    *node = TreeNode();
    node->next = m_pFreeNodes;
    m_pFreeNodes = node;
    --m_nNodes;
}

int Tree::getRootCount() { return m_nRoots; }

TreeNode* Tree::getRoot(int index) {
    if (index < 0 || index >= m_nRoots) return nullptr;
    TreeNode* node = m_pRootHead;
    while (index-- > 0) node = node->next;
    return node;
}

// A null node stands for the tree itself, whose children are the roots; getFirstChild and
// childrenHead follow the same rule.
int Tree::getChildCount(TreeNode* node) { return node ? node->children : m_nRoots; }
TreeNode* Tree::getParentNode(TreeNode* node) { return node ? node->parent : nullptr; }
TreeNode* Tree::getFirstChild(TreeNode* node) { return node ? node->first : m_pRootHead; }
TreeNode* Tree::getNextSibling(TreeNode* node) { return node ? node->next : nullptr; }
TreeNode* Tree::getPreviousSibling(TreeNode* node) { return node ? node->prev : nullptr; }
Object* Tree::getNodeObject(TreeNode* node) { return node ? node->object : nullptr; }

void Tree::setNodeObject(TreeNode* node, Object* object) {
    if (!node || node->object == object) return;
    // The new object is taken before the old one is dropped, so under a counting policy something
    // kept alive only by the old object survives the swap.
    if (m_pPolicy && object) m_pPolicy->take(object);
    Object* old = node->object;
    node->object = object;
    if (m_pPolicy && old) m_pPolicy->drop(old);
    changed(node->parent);
}

int Tree::getNodeLevel(TreeNode* node) {
    // Starts at -1 so that a root comes out as 0, its child as 1, and null as -1.
    int level = -1;
    for (; node; node = node->parent) ++level;
    return level;
}

TreeNode* Tree::childrenHead(TreeNode* parent) { return parent ? parent->first : m_pRootHead; }

// Puts a free node into its parent's list after a sibling (null: first).
void Tree::link(TreeNode* node, TreeNode* parent, TreeNode* after) {
    // References to the end pointers let one body serve both root and child lists. The caller
    // guarantees that the sibling belongs to this parent.
    TreeNode*& head = parent ? parent->first : m_pRootHead;
    TreeNode*& tail = parent ? parent->last : m_pRootTail;
    node->parent = parent;
    node->prev = after;
    // Read before the sibling's next is overwritten below. Putting N after A in A, B gives N the
    // neighbours A and B, then points B back and A forward to N.
    node->next = after ? after->next : head;
    if (node->next) node->next->prev = node;
    else tail = node;
    if (after) after->next = node;
    else head = node;
    ++(parent ? parent->children : m_nRoots);
}

void Tree::unlink(TreeNode* node) {
    TreeNode* parent = node->parent;
    TreeNode*& head = parent ? parent->first : m_pRootHead;
    TreeNode*& tail = parent ? parent->last : m_pRootTail;
    if (node->prev) node->prev->next = node->next;
    else head = node->next;
    if (node->next) node->next->prev = node->prev;
    else tail = node->prev;
    --(parent ? parent->children : m_nRoots);
    // The node's own children and expanded flag stay as they are, so a subtree can be linked
    // elsewhere whole.
    node->parent = node->next = node->prev = nullptr;
}

// Frees a node and everything under it, dropping their objects; iterative,
// so deep chains cannot exhaust the stack.
void Tree::destroy(TreeNode* node) {
    std::vector<TreeNode*> pending{node};
    while (!pending.empty()) {
        TreeNode* current = pending.back();
        pending.pop_back();
        // Children are queued before freeNode wipes this node's links. For a node with children A
        // and B, the order is the node, B with its subtree, then A.
        for (TreeNode* child = current->first; child; child = child->next) pending.push_back(child);
        if (m_pPolicy && current->object) m_pPolicy->drop(current->object);
        freeNode(current);
    }
}

// Called once the links are consistent again; a null parent means the root list changed.
void Tree::changed(TreeNode* parent) {
    for (ITreeObserver* observer : m_observers) observer->treeChanged(parent);
}

void Tree::removeNode(TreeNode* node) {
    if (!node) return;
    // Told before unlinking, so observers can still read the node's position. Only the top of the
    // removed subtree is announced, not its descendants.
    for (ITreeObserver* observer : m_observers) observer->nodeRemoving(node);
    TreeNode* parent = node->parent;
    unlink(node);
    destroy(node);
    changed(parent);
}

void Tree::removeChildren(TreeNode* node) {
    if (!node || !node->first) return;
    // All children are announced while the list is still whole, then removed, with a single change
    // notice at the end. A null node does nothing here; removeAll is what clears the roots.
    for (TreeNode* child = node->first; child; child = child->next)
        for (ITreeObserver* observer : m_observers) observer->nodeRemoving(child);
    while (TreeNode* child = node->first) {
        unlink(child);
        destroy(child);
    }
    changed(node);
}

void Tree::removeAll() {
    for (TreeNode* root = m_pRootHead; root; root = root->next)
        for (ITreeObserver* observer : m_observers) observer->nodeRemoving(root);
    while (TreeNode* root = m_pRootHead) {
        unlink(root);
        destroy(root);
    }
    changed(nullptr);
}

TreeNode* Tree::addItem(Object* object, TreeNode* parent) { return insertItem(object, parent, parent ? parent->last : m_pRootTail); }

TreeNode* Tree::insertItem(Object* object, TreeNode* parent, TreeNode* after) {
    // Checked before the policy takes the object, so a refused insert leaves it untouched. A null
    // sibling puts the node first.
    if (after && after->parent != parent) return nullptr;
    if (m_pPolicy && object) m_pPolicy->take(object);
    TreeNode* node = newNode(object);
    link(node, parent, after);
    changed(parent);
    return node;
}

TreeNode* Tree::insertParent(TreeNode* node, Object* object) {
    if (!node) return nullptr;
    if (m_pPolicy && object) m_pPolicy->take(object);
    TreeNode* item = newNode(object);
    TreeNode* parent = node->parent;
    // Both links are read before unlink clears them. With A, N, B the new item lands after A,
    // giving A, item, B with N as the item's only child.
    TreeNode* after = node->prev;
    unlink(node);
    link(item, parent, after);
    link(node, item, nullptr);
    changed(parent);
    return item;
}

bool Tree::moveNode(TreeNode* node, TreeNode* parent, TreeNode* after) {
    if (!node || node == after || (after && after->parent != parent)) return false;
    // Climbs from the target to its root: moving a node below itself would cut the subtree off in
    // a cycle.
    for (TreeNode* up = parent; up; up = up->parent)
        if (up == node) return false;
    TreeNode* from = node->parent;
    unlink(node);
    link(node, parent, after);
    changed(from);
    // A move within one parent is reported once, a move between parents to both sides.
    if (parent != from) changed(parent);
    return true;
}

// The node after this one in row order with every node open.
TreeNode* Tree::nextNode(TreeNode* node) {
    if (!node) return m_pRootHead;
    if (node->first) return node->first;
    // With no children, climbs to the nearest ancestor with a next sibling. For A with children A1
    // and A2, followed by B, the walk is A, A1, A2, B.
    for (; node; node = node->parent)
        if (node->next) return node->next;
    return nullptr;
}

// Like nextNode, but skips the children of collapsed nodes. The level is carried by the caller
// between calls: null resets it to 0, going down adds one, and each step up takes one off, so it
// reads -1 once the walk ends.
TreeNode* Tree::nextShownNode(TreeNode* node, int* level) {
    if (!node) {
        *level = 0;
        return m_pRootHead;
    }
    if (node->expanded && node->first) {
        ++*level;
        return node->first;
    }
    while (node && !node->next) {
        node = node->parent;
        --*level;
    }
    return node ? node->next : nullptr;
}

TreeNode* Tree::findNode(Object* object, TreeNode* start) {
    // The search does not stop at the start node's subtree but runs on to the end of the tree.
    // Objects are compared by pointer.
    for (TreeNode* node = start ? start : m_pRootHead; node; node = nextNode(node))
        if (node->object == object) return node;
    return nullptr;
}

void Tree::setNodeData(TreeNode* node, intptr_t data) {
    if (node) node->data = data;
}

intptr_t Tree::getNodeData(TreeNode* node) { return node ? node->data : 0; }

void Tree::addTreeObserver(ITreeObserver* observer) {
    // A second registration is ignored, so an observer hears each event once.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) m_observers.push_back(observer);
}

void Tree::removeTreeObserver(ITreeObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool Tree::isNodeExpanded(TreeNode* node) { return node && node->expanded; }

void Tree::setNodeExpanded(TreeNode* node, bool expanded) {
    // Setting the same state again is silent; closing a node is reported through the same call as
    // opening it.
    if (!node || node->expanded == expanded) return;
    node->expanded = expanded;
    for (ITreeObserver* observer : m_observers) observer->nodeExpanded(node);
}

int Tree::getChildObjects(TreeNode* node, std::vector<Object*>* out) {
    int n = 0;
    // Appends without clearing the output, and nodes without an object add a null entry, so the
    // count matches the children.
    for (TreeNode* child = childrenHead(node); child; child = child->next, ++n) out->push_back(child->object);
    return n;
}

void registerTreeClasses() { Tree::registerCodeObject(); }
