// The runtime inspector: the main window's "Process" tab. A splitter holds
// a tree of inspector nodes on the left (ProcessTree) and, on the right, a
// detail view that follows the selection: a class table, a table of live
// objects, the table of fixed-size pools, or the bytes of a memory range in
// the data-file viewer.
//
// Every inspector node is a property object, so the generic tree viewer
// shows it through the property-object protocol; the tree overrides only
// the nodes that it fills in place. The class, interface and code-object
// nodes live as long as the tree; every other list is built from the live
// structures when its node opens, and dropped when it closes.
//
// Memory ranges are never read in place: their bytes are copied with a
// checked read, so a range that is unreadable (or was released after it was
// listed) shows as fewer bytes, never as a fault.
#pragma once

#include <initializer_list>

#include "core/Uncounted.h"
#include "ObjectTreeViewer.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "util/OrderedVector.h"

class ObjectActions;
class ObjectClass;
class InterfaceMap;
class HashTableString;
class RootMemFileSet;

// The three bases add nothing but their classes, so that the viewer can
// tell inspector nodes from other property objects.
class ProcessObjectBase : public ObjectValue {
    LARK_DECLARE_CLASS(ProcessObjectBase)
public:
    ProcessObjectBase() {}
};

class ProcessObjectCollection : public ObjectCollectionValue {
    LARK_DECLARE_CLASS(ProcessObjectCollection)
public:
    ProcessObjectCollection() {}
    // Every inspector collection opens without asking its children first.
    bool hasChildren() override { return true; }
};

// A named list that the tree fills itself; shown by its name alone.
class ProcessObjectVector : public ObjectVector {
    LARK_DECLARE_CLASS(ProcessObjectVector)
public:
    ProcessObjectVector() {}
    explicit ProcessObjectVector(const String& name) : ObjectVector(name) {}
    String toString() const override { return m_name; }
};

// The root "Classes": its name and the number of class nodes.
class ObjectClasses : public ProcessObjectVector {
    LARK_DECLARE_CLASS(ObjectClasses)
public:
    ObjectClasses() : m_pClasses(nullptr) {}
    ObjectClasses(const String& name, OrderedVector* classes);
    ~ObjectClasses() override;
    String toString() const override;
    OrderedVector* getClassNodes() const { return m_pClasses; }

private:
    OrderedVector* m_pClasses;  // counted
};

class ProcessTree : public ObjectTreeViewer {
    LARK_DECLARE_CLASS(ProcessTree)
public:
    ProcessTree();
    ~ProcessTree() override;

    void fillRoots() override;
    int getItemImageIndex(TreeNode* node, Object* object, int state) override;
    Image* getItemImage(TreeNode* node, Object* object, int state) override;
    bool isExpandable(TreeNode* node) override;
    void expandNode(TreeNode* node) override;
    void collapseNode(TreeNode* node) override;

    // --- Tree building of the class, interface and module nodes ----------------
    void refreshClasses();
    void addInheritance(ObjectClass* node, TreeNode* root, HashTableString& placed);
    void addInterfaces(const InterfaceMap* map, TreeNode* parent);
    void addClassDetails(ObjectClass* node, TreeNode* parent);
    void addAllocatedClasses(TreeNode* parent);
    // --- Memory nodes ------------------------------------------------------------
    void addMemoryBlocks(TreeNode* parent);
    void addAllocationCounts(TreeNode* parent);
    // The allocation timing test runs on the worker thread; its lines go
    // beneath the node when they come back, if the node is still open.
    void startMemoryTest(TreeNode* node);
    void takeMemoryTestResults(Object* testNode, VectorObject* lines);

    OrderedVector* getClassNodes() const { return m_pClasses; }
    OrderedVector* getInterfaceNodes() const { return m_pInterfaces; }
    ObjectClass* findClassNode(const String& name) const;

private:
    static void addClass(IClass* cls, void* tree);
    void fillCodeObjects();
    void fillCodeModules();
    void clearNodeVectors();

    OrderedVector* m_pClasses;     // owned
    OrderedVector* m_pInterfaces;  // owned
    OrderedVector* m_pComClasses;  // owned
    TreeNode* m_pClassesRoot;
    TreeNode* m_pInheritanceRoot;
    TreeNode* m_pInterfacesRoot;
};

class ProcessViewer : public CodeObject {
    LARK_DECLARE_CLASS(ProcessViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Memory views copy at most this many bytes of a range.
    static constexpr uint64_t kMaxMemoryView = 16u << 20;

    ProcessViewer();
    ~ProcessViewer() override;

    void showSelection(Object* object);
    void setDetailView(Object* view);

    Object* getDetailView() const { return m_pDetailView; }
    ProcessTree* getTree() const { return m_pTree; }
    Object* getClassTable() const { return m_pClassTable; }
    RootMemFileSet* getMemoryFiles() const { return m_pMemoryFiles; }
    ObjectActions* getActions() const { return m_pActions; }

private:
    class SelectionListener : public Uncounted<ItemListener> {
    public:
        explicit SelectionListener(ProcessViewer* owner) : m_pOwner(owner) {}
        void itemStateChanged(ItemEvent* event) override;

    private:
        ProcessViewer* m_pOwner;
    };

    SmartObject<Object> makeTableViewer(const char* className, Object* shown);
    SmartObject<Object> makeMemoryView(Object* node);

    SelectionListener m_listener;
    ProcessTree* m_pTree;            // owned
    CodeObject* m_pSplitter;         // owned; the aggregate that answers every interface
    Object* m_pDetailView;           // owned, or null
    RootMemFileSet* m_pMemoryFiles;  // owned
    Object* m_pClassTable;           // owned
    ObjectActions* m_pActions;       // owned
};

// A memory range that a node stands for, empty when it has none.
struct MemoryRange {
    const void* start = nullptr;
    uint64_t size = 0;
};
MemoryRange memoryRangeOf(Object* node);

// Copies the readable bytes from the start of a range: the copy ends before
// the first page that cannot be read. Answers the number of bytes copied.
size_t copyReadableMemory(const void* start, void* out, size_t size);

// The viewer, the tree and the inspector's table viewers, made by name.
void registerProcessViewerClasses();
// Node classes are made directly, yet registered all the same: a class's
// chain of bases is found by name in the registry, and the dispatcher and
// isKindOf walk that chain. 32 nodes per allocation block.
void registerInspectorNodes(std::initializer_list<ClassHelper*> classes);
