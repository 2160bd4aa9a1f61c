#include "ObjectTreeViewer.h"

#include "actions/BackgroundWork.h"

#include "actions/DocViewers.h"
#include "actions/ObjectActions.h"
#include "codemodel/ObjectTokenized.h"
#include "larkwin/ImageList.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(ObjectTreeViewer, ComponentEx)

// The dispatcher fills a node through this view of the model. A handler may
// wait for work on the worker while the window handles events (a class
// file's parse), and meanwhile the node may go (its folder read again, the
// tree shown anew): from then on nothing is read from it or added under it.
// The model is held, so a tree shown anew meanwhile leaves it whole.
class ObjectTreeViewer::Filling : public ObjectTree, private ITreeObserver {
public:
    Filling(ITree* model, TreeNode* node) : m_pModel(model), m_pNode(node) {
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
        if (m_pNode) m_pModel->addItem(child, static_cast<TreeNode*>(parent));
    }

private:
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

    ITree* m_pModel;
    TreeNode* m_pNode;  // null once the node went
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
    Filling filling(m_pModel, node);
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
    if (object && ObjectCollection::s_class.isKindOf(object)) m_pModel->removeChildren(node);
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
