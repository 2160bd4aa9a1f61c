// The generic viewer: any object as a tree whose nodes fill the first time
// they open, from the properties and children that the dispatcher's
// handlers give for the node's object. Texts and icons come from the
// dispatcher too. Bound to class Object, so every object without a more
// specific viewer opens here; the log and file-set trees derive from it.
#pragma once

#include <vector>

#include "core/Uncounted.h"
#include "ComponentEx.h"
#include "larkwin/Tree.h"

class ObjectTreeViewer : public ComponentEx {
    LARK_DECLARE_CLASS(ObjectTreeViewer)
public:
    // A node opened takes at most kChildrenAtOnce of the elements its
    // handlers list at once; the rest follow in order from posted events,
    // kChildrenPerSlice elements each, so a node of hundreds of thousands
    // of children (a big source's declarations) never holds the window
    // for long.
    static constexpr int kChildrenAtOnce = 4096;
    static constexpr int kChildrenPerSlice = 4096;

    ObjectTreeViewer();
    ~ObjectTreeViewer() override;

    void show() override;
    void clear() override;
    Object* getSelectedObject() override;
    Object* getSelectedParent() override;
    bool afterCommand(int flags) override;
    void setObjectActions(ObjectActions* actions) override;
    bool includeObject(Object* object) override;

    virtual void fillRoots();
    virtual String getItemText(TreeNode* node, Object* object);
    virtual int getItemImageIndex(TreeNode* node, Object* object, int state);
    virtual Image* getItemImage(TreeNode* node, Object* object, int state);
    virtual bool isExpandable(TreeNode* node);
    virtual void expandNode(TreeNode* node);
    virtual void collapseNode(TreeNode* node);
    virtual void refillNode(TreeNode* node) { expandNode(node); }

    ITreeControl* getTreeControl() const { return controlInterface<ITreeControl>(IID_ITreeControl); }
    ITree* getModel() const { return m_pModel; }

    void setShowComments(bool show) { m_bShowComments = show; }
    bool getShowComments() const { return m_bShowComments; }
    // Takes effect with the next model (show or refresh).
    void setHoldReferences(bool hold) { m_bHoldReferences = hold; }
    void setDropCollapsedChildren(bool drop) { m_bDropCollapsedChildren = drop; }
    void setExpandFirstRoot(bool expand) { m_bExpandFirstRoot = expand; }
    // Elements of opened nodes still waiting for their slices.
    size_t getWaitingChildCount() const;

protected:
    // The object of the node's parent, none for a root.
    Object* parentObject(TreeNode* node);
    // Whether a node opened while background work runs waits for its end:
    // the work may be changing what the node shows.
    virtual bool waitsForBackgroundWork() const { return true; }

private:
    class ItemProvider : public Uncounted<ITreeItemProvider> {
    public:
        explicit ItemProvider(ObjectTreeViewer* owner) : m_pOwner(owner) {}
        String getItemText(TreeNode* node, Object* object) override { return m_pOwner->getItemText(node, object); }
        int getItemImageIndex(TreeNode* node, Object* object, int state) override {
            return m_pOwner->getItemImageIndex(node, object, state);
        }
        Image* getItemImage(TreeNode* node, Object* object, int state) override {
            return m_pOwner->getItemImage(node, object, state);
        }

    private:
        ObjectTreeViewer* m_pOwner;
    };
    class ItemPolicy : public Uncounted<ITreeItemPolicy> {
    public:
        explicit ItemPolicy(ObjectTreeViewer* owner) : m_pOwner(owner) {}
        void take(Object* object) override {
            if (object && m_pOwner->m_bModelHolds) object->AddRef();
        }
        void drop(Object* object) override {
            if (object && m_pOwner->m_bModelHolds) object->Release();
        }

    private:
        ObjectTreeViewer* m_pOwner;
    };
    class Listener : public Uncounted<ITreeListener> {
    public:
        explicit Listener(ObjectTreeViewer* owner) : m_pOwner(owner) {}
        bool isExpandable(TreeNode* node) override { return m_pOwner->isExpandable(node); }
        void expandNode(TreeNode* node) override { m_pOwner->expandNode(node); }
        void collapseNode(TreeNode* node) override { m_pOwner->collapseNode(node); }
        void refillNode(TreeNode* node) override { m_pOwner->refillNode(node); }

    private:
        ObjectTreeViewer* m_pOwner;
    };
    // The model as the dispatcher fills it.
    class Filling;
    class Accept;
    // A node's elements past the first ones, added from posted events.
    class LaterChildren;
    void stopLaterChildren(TreeNode* node);

    SmartObject<Image> m_lastImage;
    ItemProvider m_provider;
    ItemPolicy m_policy;
    Listener m_listener;

protected:
    ITree* m_pModel;  // owned
    bool m_bShowComments;
    bool m_bHoldReferences;
    bool m_bDropCollapsedChildren;
    bool m_bExpandFirstRoot;
    // holdReferences as it was when the model was made: a model drops
    // exactly what it took.
    bool m_bModelHolds;
    uint32_t m_nShows = 0;  // counts shows and clears

private:
    // The fillings under way, innermost last: one may wait for the worker
    // while the window opens other nodes.
    std::vector<const Filling*> m_fillings;
    // The nodes whose elements wait for slices; each unlists itself as it
    // goes.
    std::vector<LaterChildren*> m_later;
};

// Binds the viewer to class Object and registers its class.
void registerObjectTreeViewer(IDocViewerRegistryConfig* registry);
