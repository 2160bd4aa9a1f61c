#include "ObjectTreeViewer.h"

#include <algorithm>
#include <deque>

#include "actions/BackgroundWork.h"

#include "actions/DocViewers.h"
#include "actions/ObjectActions.h"
#include "codemodel/ObjectTokenized.h"
#include "larkwin/EventQueue.h"
#include "larkwin/ImageList.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "util/FlagScope.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(ObjectTreeViewer, ComponentEx)

// A node's elements past the first kChildrenAtOnce, in order, added
// kChildrenPerSlice at a time from posted events. Adding stops for good
// once the node or a node above it goes, the node is filled anew or
// emptied, or the viewer shows another model. The model, the viewer and
// the lists are held until then.
class ObjectTreeViewer::LaterChildren : public RunnableAction, private ITreeObserver {
public:
    LaterChildren(ObjectTreeViewer* owner, TreeNode* node)
        : m_owner(owner), m_pModel(owner->m_pModel), m_pNode(node), m_nShows(owner->m_nShows) {
        m_pModel->AddRef();
        m_pModel->addTreeObserver(this);
        m_owner->m_later.push_back(this);
    }
    ~LaterChildren() override {
        std::vector<LaterChildren*>& later = m_owner->m_later;
        later.erase(std::remove(later.begin(), later.end(), this), later.end());
        m_pModel->removeTreeObserver(this);
        m_pModel->Release();
    }
    LaterChildren(const LaterChildren&) = delete;
    LaterChildren& operator=(const LaterChildren&) = delete;

    TreeNode* getNode() const { return m_pNode; }
    size_t getWaitingCount() const {
        size_t count = 0;
        for (const Part& part : m_parts) count += static_cast<size_t>(std::max(0, part.elements->size() - part.next));
        return count;
    }
    void add(VectorObject* elements, int from, FileFilter* filter) {
        if (!m_pNode || from >= elements->size()) return;
        m_parts.push_back({SmartObject<VectorObject>(elements), from, SmartObject<FileFilter>(filter)});
        post();
    }
    void add(Object* child) {
        SmartObject<VectorObject> one = makeObject<VectorObject>();
        one->add(child);
        add(one.get(), 0, nullptr);
    }
    void stop() {
        m_pNode = nullptr;
        m_parts.clear();
    }
    void run() override {
        m_bPosted = false;
        SmartObject<LaterChildren> keep(this);
        // What background work changes is read only once it has ended.
        if (isCurrent() && BackgroundWork::isRunning() && m_owner->waitsForBackgroundWork()) {
            FlagScope running(m_bRunning);
            BackgroundWork::waitForRunning();
        }
        if (!isCurrent()) {
            stop();
            return;
        }
        try {
            addSlice();
        } catch (Throwable* e) {
            stop();
            if (m_owner->m_pActions) m_owner->m_pActions->logThrowable(e);
            Throwable::Delete(e);
        }
        if (!m_parts.empty()) post();
    }

private:
    struct Part {
        SmartObject<VectorObject> elements;
        int next;
        SmartObject<FileFilter> filter;
    };

    bool isCurrent() const { return m_pNode && m_owner->m_pModel == m_pModel && m_owner->m_nShows == m_nShows; }
    void post() {
        if (m_bPosted || m_bRunning || m_parts.empty()) return;
        EventQueue::invokeLater(this);
        m_bPosted = true;
    }
    void addSlice() {
        FlagScope running(m_bRunning);
        for (int looked = 0; looked < kChildrenPerSlice && m_pNode && !m_parts.empty();) {
            Part& part = m_parts.front();
            if (part.next >= part.elements->size()) {
                m_parts.pop_front();
                continue;
            }
            Object* element = static_cast<Object*>(part.elements->get(part.next++));
            ++looked;
            if (!part.filter || part.filter->accept(element)) m_pModel->addItem(element, m_pNode);
        }
    }
    void treeChanged(TreeNode*) override {}
    void nodeExpanded(TreeNode*) override {}
    void nodeRemoving(TreeNode* removed) override {
        for (TreeNode* at = m_pNode; at; at = m_pModel->getParentNode(at))
            if (at == removed) {
                stop();
                return;
            }
    }

    SmartObject<ObjectTreeViewer> m_owner;
    ITree* m_pModel;
    TreeNode* m_pNode;  // null once adding stopped
    uint32_t m_nShows;
    std::deque<Part> m_parts;
    bool m_bPosted = false;
    bool m_bRunning = false;
};

// The dispatcher fills a node through this view of the model. A handler may
// wait for work on the worker while the window handles events (a class
// file's parse), and meanwhile the node may go (its folder read again, the
// tree shown anew): from then on nothing is read from it or added under it.
// The model is held, so a tree shown anew meanwhile leaves it whole. Past
// kChildrenAtOnce elements, what the node is given waits for later slices.
class ObjectTreeViewer::Filling : public ObjectTree, private ITreeObserver {
public:
    Filling(ObjectTreeViewer* owner, TreeNode* node) : m_pOwner(owner), m_pModel(owner->m_pModel), m_pNode(node) {
        m_pModel->AddRef();
        m_pModel->addTreeObserver(this);
    }
    ~Filling() {
        m_pModel->removeTreeObserver(this);
        m_pModel->Release();
    }
    Filling(const Filling&) = delete;
    Filling& operator=(const Filling&) = delete;

    // Whether this filling, its node still there, fills the node.
    bool fills(TreeNode* node) const { return m_pNode && m_pNode == node; }
    Node getParentNode(Node node) override {
        return m_pNode ? m_pModel->getParentNode(static_cast<TreeNode*>(node)) : nullptr;
    }
    Object* getNodeObject(Node node) override {
        return m_pNode ? m_pModel->getNodeObject(static_cast<TreeNode*>(node)) : nullptr;
    }
    void addChild(Object* child, Node parent) override {
        if (!m_pNode) return;
        if (LaterChildren* later = laterFor(parent)) later->add(child);
        else m_pModel->addItem(child, static_cast<TreeNode*>(parent));
    }
    void addChildren(VectorObject* elements, FileFilter* filter, Node parent) override {
        if (!m_pNode || !elements) return;
        if (parent != m_pNode) {
            ObjectTree::addChildren(elements, filter, parent);
            return;
        }
        int next = 0;
        if (!m_later) {
            for (; next < elements->size() && m_nLooked < kChildrenAtOnce && m_pNode; ++next, ++m_nLooked) {
                Object* element = static_cast<Object*>(elements->get(next));
                if (!filter || filter->accept(element)) m_pModel->addItem(element, m_pNode);
            }
            if (next >= elements->size() || !m_pNode) return;
            m_later = makeObject<LaterChildren>(m_pOwner, m_pNode);
        }
        m_later->add(elements, next, filter);
    }

private:
    // The slices of the filled node, once its first elements are in: what
    // comes after them waits its turn.
    LaterChildren* laterFor(Node parent) const { return parent == m_pNode && m_later ? m_later.get() : nullptr; }
    void treeChanged(TreeNode*) override {}
    void nodeExpanded(TreeNode*) override {}
    // Told before a node and everything under it go, while the model is whole.
    void nodeRemoving(TreeNode* removed) override {
        for (TreeNode* at = m_pNode; at; at = m_pModel->getParentNode(at))
            if (at == removed) {
                m_pNode = nullptr;
                return;
            }
    }

    ObjectTreeViewer* m_pOwner;
    ITree* m_pModel;
    TreeNode* m_pNode;  // null once the node went
    int m_nLooked = 0;  // elements of lists looked at so far
    SmartObject<LaterChildren> m_later;
};

// The viewer's include filter as the dispatcher asks it.
class ObjectTreeViewer::Accept : public FileFilter {
public:
    explicit Accept(IObjectFilter* filter) : m_pFilter(filter) {}
    bool accept(Object* object) override { return m_pFilter->includeObject(object); }

private:
    IObjectFilter* m_pFilter;
};

ObjectTreeViewer::ObjectTreeViewer()
    : m_provider(this), m_policy(this), m_listener(this), m_pModel(nullptr), m_bShowComments(false),
      m_bHoldReferences(true), m_bDropCollapsedChildren(true), m_bExpandFirstRoot(true),
      m_bModelHolds(true) {
    createControl("JTreeControl");
    if (ITreeControl* tree = getTreeControl()) {
        tree->setItemProvider(&m_provider);
        tree->setViewerEvents(getViewerEvents());
        tree->addTreeListener(&m_listener);
    }
    if (ItemSelectable* selectable = controlInterface<ItemSelectable>(IID_ItemSelectable))
        selectable->addItemListener(getItemListener());
    if (Component* component = getComponent()) component->addFocusListener(getFocusListener());
    setObjectActions(globalObjectActions());
}

ObjectTreeViewer::~ObjectTreeViewer() {
    if (ITreeControl* tree = getTreeControl()) {
        tree->setTree(nullptr);
        tree->removeTreeListener(&m_listener);
        tree->setItemProvider(nullptr);
        tree->setViewerEvents(nullptr);
    }
    if (ItemSelectable* selectable = controlInterface<ItemSelectable>(IID_ItemSelectable))
        selectable->removeItemListener(getItemListener());
    if (Component* component = getComponent()) component->removeFocusListener(getFocusListener());
    if (m_pModel) m_pModel->Release();
    m_pModel = nullptr;
}

void ObjectTreeViewer::show() {
    clear();
    SmartObject<Object> made = globalRuntime()->createObject(String("Tree"));
    void* found = nullptr;
    if (!made || made->QueryInterface(IID_ITree, &found) != S_OK || !found) return;
    m_pModel = static_cast<ITree*>(found);
    m_bModelHolds = m_bHoldReferences;
    m_pModel->setItemPolicy(&m_policy);
    // A filling that keeps the window live may see the viewer cleared or
    // shown again meanwhile: that model is then gone, and so is this show.
    SmartObject<ObjectTreeViewer> keep(this);
    uint32_t shown = ++m_nShows;
    fillRoots();
    if (shown != m_nShows || !m_pModel) return;
    if (m_pModel->getRootCount() == 0 && !m_pObject) {
        clear();
        return;
    }
    ITreeControl* tree = getTreeControl();
    if (!tree) return;
    tree->setTree(m_pModel);
    bool vector = m_pObject && VectorObject::s_class.isKindOf(m_pObject);
    if (m_bExpandFirstRoot && !vector && m_pModel->getRootCount() > 0) tree->expandRow(0);
}

void ObjectTreeViewer::clear() {
    ++m_nShows;
    if (ITreeControl* tree = getTreeControl()) tree->setTree(nullptr);
    if (m_pModel) {
        ITree* model = m_pModel;
        m_pModel = nullptr;
        model->Release();
    }
}

void ObjectTreeViewer::fillRoots() {
    if (!m_pObject || !m_pModel) return;
    if (!VectorObject::s_class.isKindOf(m_pObject)) {
        m_pModel->addItem(m_pObject, nullptr);
        return;
    }
    VectorObject* elements = static_cast<VectorObject*>(m_pObject);
    for (int i = 0; i < elements->size(); ++i) m_pModel->addItem(static_cast<Object*>(elements->get(i)), nullptr);
}

void ObjectTreeViewer::setObjectActions(ObjectActions* actions) {
    ComponentEx::setObjectActions(actions);
    if (ITreeControl* tree = getTreeControl()) tree->setImageList(actions ? actions->getImageList() : nullptr);
}

Object* ObjectTreeViewer::parentObject(TreeNode* node) {
    TreeNode* parent = m_pModel && node ? m_pModel->getParentNode(node) : nullptr;
    return parent ? m_pModel->getNodeObject(parent) : nullptr;
}

bool ObjectTreeViewer::isExpandable(TreeNode* node) {
    if (!m_pActions || !m_pModel || !node) return false;
    ObjectActionContext ctx(m_pModel->getNodeObject(node), m_pActions);
    ctx.m_pParent = parentObject(node);
    return m_pActions->hasChildren(&ctx) || m_pActions->hasProperties(&ctx);
}

void ObjectTreeViewer::expandNode(TreeNode* node) {
    if (!m_pActions || !m_pModel || !node || m_pModel->getChildCount(node) > 0) return;
    SmartObject<ObjectTreeViewer> keep(this);
    SmartObject<Object> object(m_pModel->getNodeObject(node));
    // What background work changes (a module's model, a big text's tokens)
    // is read only once it has ended; the node may have gone meanwhile.
    if (BackgroundWork::isRunning() && waitsForBackgroundWork()) {
        BackgroundWork::waitForRunning();
        if (!m_pModel || m_pModel->findNode(object.get(), nullptr) != node || m_pModel->getChildCount(node) > 0) return;
    }
    // A node opened again while its first filling waits is filled by that one.
    for (const Filling* filling : m_fillings)
        if (filling->fills(node)) return;
    stopLaterChildren(node);
    Filling filling(this, node);
    m_fillings.push_back(&filling);
    struct Unlisted {
        std::vector<const Filling*>& fillings;
        ~Unlisted() { fillings.pop_back(); }
    } unlisted{m_fillings};
    SmartObject<Accept> accept = makeObject<Accept>(getObjectFilter());
    m_pActions->expandNode(object.get(), &filling, node, accept.get());
}

void ObjectTreeViewer::collapseNode(TreeNode* node) {
    if (!m_bDropCollapsedChildren || !m_pModel || !node) return;
    Object* object = m_pModel->getNodeObject(node);
    if (object && ObjectCollection::s_class.isKindOf(object)) {
        stopLaterChildren(node);
        m_pModel->removeChildren(node);
    }
}

// A node filled anew or emptied takes nothing more from its last filling.
void ObjectTreeViewer::stopLaterChildren(TreeNode* node) {
    for (LaterChildren* later : m_later)
        if (later->getNode() == node) later->stop();
}

size_t ObjectTreeViewer::getWaitingChildCount() const {
    size_t count = 0;
    for (const LaterChildren* later : m_later) count += later->getWaitingCount();
    return count;
}

String ObjectTreeViewer::getItemText(TreeNode* node, Object* object) {
    if (!object) return String();
    if (!m_pActions) return object->toString();
    ObjectActionContext ctx(object, m_pActions);
    ctx.m_pParent = parentObject(node);
    return m_pActions->getDisplayName(&ctx);
}

int ObjectTreeViewer::getItemImageIndex(TreeNode*, Object* object, int state) {
    if (!m_pActions || !object) return -1;
    ObjectActionContext ctx(object, m_pActions);
    return m_pActions->getImageIndex(&ctx, state);
}

Image* ObjectTreeViewer::getItemImage(TreeNode*, Object* object, int state) {
    if (!m_pActions || !object) return nullptr;
    ObjectActionContext ctx(object, m_pActions);
    // The control takes no reference: the picture stays until the next one.
    m_lastImage = m_pActions->getImage(&ctx, state);
    return m_lastImage.get();
}

bool ObjectTreeViewer::includeObject(Object* object) {
    if (!object) return false;
    if (ObjectComment::s_class.isKindOf(object)) return m_bShowComments;
    return true;
}

Object* ObjectTreeViewer::getSelectedObject() {
    ITreeControl* tree = getTreeControl();
    return tree ? tree->getSelectedObject() : nullptr;
}

Object* ObjectTreeViewer::getSelectedParent() {
    ITreeControl* tree = getTreeControl();
    if (!tree) return nullptr;
    int row = tree->getSelectedRow();
    if (row < 0) return nullptr;
    int parent = tree->getParentRow(row);
    return parent >= 0 ? tree->getRowObject(parent) : nullptr;
}

bool ObjectTreeViewer::afterCommand(int flags) {
    if (!(flags & ObjectActionContext::kConsumed)) return false;
    ITreeControl* tree = getTreeControl();
    if (!tree) return true;
    int row = tree->getSelectedRow();
    if (flags & ObjectActionContext::kRemoved) {
        tree->removeRow(row);
    } else if (flags & ObjectActionContext::kChildrenChanged) {
        tree->collapseRow(row);
        tree->expandRow(row);
    } else if (flags & 8) {
        int parent = tree->getParentRow(row);
        tree->collapseRow(parent);
        tree->expandRow(parent);
    } else {
        tree->updateRow(row);
    }
    return true;
}

void registerObjectTreeViewer(IDocViewerRegistryConfig* registry) {
    // Static: the registry keeps a plain pointer to it for the life of the process.
    static ClassDocViewer s_entry(String("ObjectTreeViewer"));
    if (registry) registry->registerClass(&Object::s_class, &s_entry);
    // The viewers built on the tree ask for it too; its class goes in once.
    if (globalRuntime()->findClass(ObjectTreeViewer::s_className) == &ObjectTreeViewer::s_class) return;
    registerComponentExClass();
    ObjectTreeViewer::registerClass();
    ObjectTreeViewer::s_class.setElementsPerBlock(32);
}
