/*
 * Shows the state of the running process as a tree with a detail pane beside it. ProcessTree
 * creates the roots in fillRoots and fills many nodes when they are expanded; its vector of class
 * nodes is shared with the root "Classes". A selection change goes through SelectionListener to
 * showSelection, which picks a table, a memory view or an empty pane. Memory views take a range
 * from memoryRangeOf and copy it with copyReadableMemory, so an unreadable page shortens the view.
 * Registration must come before the first ProcessViewer, whose constructor creates the tree and
 * class table by name.
 */
#include "ProcessViewer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "ComponentEx.h"
#include "InspectorTables.h"
#include "ProcessClassNodes.h"
#include "ProcessMemoryNodes.h"
#include "actions/ObjectActions.h"
#include "core/Module.h"
#include "filesets/MemFileSet.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Splitter.h"
#include "memory/GlobalMemory.h"
#include "util/LinkedList.h"

LARK_IMPLEMENT_CLASS(ProcessObjectBase, ObjectValue)
LARK_IMPLEMENT_CLASS(ProcessObjectCollection, ObjectCollectionValue)
LARK_IMPLEMENT_CLASS(ProcessObjectVector, ObjectVector)
LARK_IMPLEMENT_CLASS(ObjectClasses, ProcessObjectVector)
LARK_IMPLEMENT_CLASS(ProcessTree, ObjectTreeViewer)
LARK_IMPLEMENT_CLASS(ProcessViewer, CodeObject)

// No rows and no base map: the splitter answers every interface, so the
// viewer and its window are one component.
const InterfaceMapEntry ProcessViewer::s_interfaceEntries[] = {LARK_AGGREGATE_MEMBER(ProcessViewer, m_pSplitter){
    nullptr, -1}};
InterfaceMap ProcessViewer::s_interfaceMap("ProcessViewer", nullptr, ProcessViewer::s_interfaceEntries);

namespace {


constexpr int kComClassImage = 24;
constexpr int kInterfaceImage = 26;
constexpr int kCodeModuleImage = 73;
constexpr int kTreePaneWidth = 300;
// Module nodes supply a start address but no length, so their view asks for a fixed 64 KiB and
// shows less if the copy meets an unreadable page.
constexpr uint64_t kModuleViewSize = 65536;

}  // namespace

// ---------------------------------------------------------------------------
// Node bases

ObjectClasses::ObjectClasses(const String& name, OrderedVector* classes) : ProcessObjectVector(name), m_pClasses(classes) {
    // The list belongs to the tree as well, so this node takes its own reference and the
    // destructor gives it back.
    if (m_pClasses) m_pClasses->AddRef();
}

ObjectClasses::~ObjectClasses() {
    if (m_pClasses) m_pClasses->Release();
}

String ObjectClasses::toString() const {
    // The count is read at the time of the call, so the label follows the shared list: with 12
    // class nodes the root "Classes" reads "Classes(12)", and without a list it ends in "(0)".
    return m_name + "(" + String::valueOf(m_pClasses ? m_pClasses->size() : 0) + ")";
}

// ---------------------------------------------------------------------------
// ProcessTree

ProcessTree::ProcessTree()
    : m_pClasses(makeObject<OrderedVector>().detach()), m_pInterfaces(makeObject<OrderedVector>().detach()),
      m_pComClasses(makeObject<OrderedVector>().detach()), m_pClassesRoot(nullptr), m_pInheritanceRoot(nullptr),
      m_pInterfacesRoot(nullptr) {
    setExpandFirstRoot(false);
}

ProcessTree::~ProcessTree() {
    // The model goes first, so that no node refers to a node object any longer.
    clear();
    clearNodeVectors();
    // The constructor detached these vectors from their smart pointers, which left one reference
    // on each for the tree to release.
    m_pClasses->Release();
    m_pInterfaces->Release();
    m_pComClasses->Release();
}

void ProcessTree::clearNodeVectors() {
    m_pClasses->clear();
    m_pInterfaces->clear();
    m_pComClasses->clear();
}

ObjectClass* ProcessTree::findClassNode(const String& name) const {
    // The cast is unchecked, so m_pClasses must hold nothing but ObjectClass nodes.
    return static_cast<ObjectClass*>(static_cast<Object*>(m_pClasses->find(name)));
}

void ProcessTree::fillRoots() {
    if (!m_pModel) return;
    // A new model gets every list again.
    clearNodeVectors();
    // The root gets the same vector that the tree fills, not a snapshot, so nodes added later show
    // up in its count and in the class table.
    m_pClassesRoot = m_pModel->addItem(makeObject<ObjectClasses>(String("Classes"), m_pClasses).get(), nullptr);
    m_pInheritanceRoot = m_pModel->addItem(makeObject<ProcessObjectVector>(String("Inheritance")).get(), nullptr);
    m_pInterfacesRoot = m_pModel->addItem(makeObject<ProcessObjectVector>(String("Interfaces")).get(), nullptr);
    refreshClasses();
    fillCodeObjects();
    fillCodeModules();
    m_pModel->addItem(makeObject<ObjectMemoryMap>().get(), nullptr);
    m_pModel->addItem(makeObject<ObjectAllocatedClasses>(m_pClasses).get(), nullptr);
    m_pModel->addItem(makeObject<ObjectVirtualMemory>().get(), nullptr);
}

namespace {

void collectMap(InterfaceMap* map, void* list) { static_cast<std::vector<InterfaceMap*>*>(list)->push_back(map); }

}  // namespace

void ProcessTree::fillCodeObjects() {
    std::vector<InterfaceMap*> maps;
    // The maps are gathered first because the root's label contains their number, and the root
    // must exist before the nodes can be placed beneath it.
    globalRuntime()->forEachInterfaceMap(&collectMap, &maps);
    m_pComClasses->clear();
    String name = String("Code Objects (") + String::valueOf(static_cast<int>(maps.size())) + ")";
    TreeNode* root = m_pModel->addItem(makeObject<ProcessObjectVector>(name).get(), nullptr);
    for (InterfaceMap* map : maps) {
        SmartObject<ObjectComClass> node = makeObject<ObjectComClass>(map);
        // Kept in the registry's order, not sorted.
        m_pComClasses->getVector()->add(node.get());
        TreeNode* item = m_pModel->addItem(node.get(), root);
        // The interfaces go beneath the code object's own tree node, so that node has to be added
        // first.
        addInterfaces(map, item);
    }
}

void ProcessTree::fillCodeModules() {
    SmartObject<LinkedList> modules = makeObject<LinkedList>();
    globalModuleRegistry()->getModules(modules.get());
    String name = String("Code Modules (") + String::valueOf(modules->size()) + ")";
    TreeNode* root = m_pModel->addItem(makeObject<ProcessObjectVector>(name).get(), nullptr);
    // getNext also moves pos on, which is why the loop header has no step of its own.
    for (__Position* pos = modules->getFirstEntry(); pos;) {
        CodeModule* module = static_cast<CodeModule*>(modules->getNext(pos));
        if (module) m_pModel->addItem(makeObject<ObjectCodeModule>(module).get(), root);
    }
}

// Picks an image by the kind of the object; kinds not listed here, and a null object, are left to
// the base class.
int ProcessTree::getItemImageIndex(TreeNode* node, Object* object, int state) {
    if (asKind<ObjectComClass>(object)) return kComClassImage;
    if (asKind<ObjectInterface>(object)) return kInterfaceImage;
    if (asKind<ObjectCodeModule>(object)) return kCodeModuleImage;
    return ObjectTreeViewer::getItemImageIndex(node, object, state);
}

Image* ProcessTree::getItemImage(TreeNode*, Object*, int) { return nullptr; }

bool ProcessTree::isExpandable(TreeNode* node) {
    Object* object = m_pModel && node ? m_pModel->getNodeObject(node) : nullptr;
    // The tree does not fill these two kinds on expansion, so they can open only if children were
    // already placed beneath them. The test comes before the one for ObjectClass, so a node that
    // is both kinds is judged by its child count.
    if (asKind<ObjectString>(object) || asKind<ObjectClass2>(object)) return m_pModel->getChildCount(node) > 0;
    // Class details are not built until the node opens, so the answer cannot depend on the current
    // child count, which may still be 0.
    if (asKind<ObjectClass>(object)) return true;
    return ObjectTreeViewer::isExpandable(node);
}

void ProcessTree::expandNode(TreeNode* node) {
    // A node that already has children is left alone; filling it again would list them twice.
    if (!m_pModel || !node || m_pModel->getChildCount(node) > 0) return;
    Object* object = m_pModel->getNodeObject(node);
    // Must stay ahead of the ObjectClass test, or a node of both kinds would receive class
    // details.
    if (asKind<ObjectClass2>(object)) return;
    if (asKind<ObjectClass>(object))
        addClassDetails(static_cast<ObjectClass*>(object), node);
    else if (asKind<ObjectAllocatedClasses>(object))
        addAllocatedClasses(node);
    else if (asKind<ObjectMemBlocks>(object))
        addMemoryBlocks(node);
    else if (asKind<ObjectShowGlobalMemory>(object))
        addAllocationCounts(node);
    else if (asKind<ObjectMemoryTest>(object))
        startMemoryTest(node);
    else
        ObjectTreeViewer::expandNode(node);
}

void ProcessTree::collapseNode(TreeNode* node) {
    Object* object = m_pModel && node ? m_pModel->getNodeObject(node) : nullptr;
    // The lists that the tree placed itself stay.
    if (asKind<ProcessObjectVector>(object) || asKind<ObjectClass2>(object)) return;
    ObjectTreeViewer::collapseNode(node);
}

// ---------------------------------------------------------------------------
// ProcessViewer

void ProcessViewer::SelectionListener::itemStateChanged(ItemEvent*) {
    // The event's content is not used; the selection is read from the tree control itself, and no
    // tree or no control counts as no selection.
    ITreeControl* tree = m_pOwner->m_pTree ? m_pOwner->m_pTree->getTreeControl() : nullptr;
    m_pOwner->showSelection(tree ? tree->getSelectedObject() : nullptr);
}

ProcessViewer::ProcessViewer()
    : m_listener(this), m_pTree(nullptr), m_pSplitter(nullptr), m_pDetailView(nullptr), m_pMemoryFiles(nullptr),
      m_pClassTable(nullptr), m_pActions(nullptr) {
    // The dispatcher comes first because the tree and the table viewers are given a pointer to it.
    // The global actions are copied in before the process actions are registered on top.
    m_pActions = makeObject<ObjectActions>().detach();
    m_pActions->copyGlobalActions();
    registerProcessActions(m_pActions);

    // The splitter is created with this viewer as its outer object; the destructor undoes that
    // link before it lets the splitter go.
    m_pSplitter = globalRuntime()->createCodeObject(String("JSplitter"), static_cast<Object*>(this)).detach();
    if (ISplitter* split = interfaceOf<ISplitter>(m_pSplitter, IID_ISplitter)) {
        split->setSplit(1, 2, 0);
        split->setColumnWidth(0, kTreePaneWidth);
    }

    m_pTree = createObjectAs<ProcessTree>(String("ProcessTree")).detach();
    if (m_pTree) {
        // The listener is a member of this viewer and not a counted object, so the destructor has
        // to take it off the tree again.
        if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_pTree, IID_ItemSelectable))
            selectable->addItemListener(&m_listener);
        m_pTree->setObjectActions(m_pActions);
        m_pTree->setObject(makeObject<ObjectString>(String("Root")).get());
        if (ISplitter* split = interfaceOf<ISplitter>(m_pSplitter, IID_ISplitter))
            split->setComponent(0, 0, m_pTree->getComponent());
    }

    m_pMemoryFiles = makeObject<RootMemFileSet>(String("Memory"), nullptr).detach();
    // One class table serves the viewer's whole life and is refilled in showSelection, whereas the
    // other detail views are made anew for a selection.
    m_pClassTable = globalRuntime()->createObject(String("ClassTableViewer")).detach();
    if (IObjectViewer* table = viewerOf(m_pClassTable)) table->setOwner(m_pActions);
}

ProcessViewer::~ProcessViewer() {
    if (m_pTree) {
        // Someone else may still hold a reference to the tree, and it must not call a listener
        // that dies with this viewer.
        if (ItemSelectable* selectable = interfaceOf<ItemSelectable>(m_pTree, IID_ItemSelectable))
            selectable->removeItemListener(&m_listener);
    }
    if (m_pSplitter) {
        // The link back is cut before the release, so a splitter that outlives this viewer does
        // not point to a destroyed outer object.
        m_pSplitter->setOuter(nullptr);
        m_pSplitter->Release();
        m_pSplitter = nullptr;
    }
    // The class table may also be the current detail view. That is no double release, because
    // setDetailView took a reference of its own.
    if (m_pClassTable) m_pClassTable->Release();
    if (m_pMemoryFiles) m_pMemoryFiles->Release();
    if (m_pDetailView) m_pDetailView->Release();
    if (m_pTree) m_pTree->Release();
    // The dispatcher goes last: every view above keeps a plain pointer to it.
    if (m_pActions) m_pActions->Release();
}

void ProcessViewer::setDetailView(Object* view) {
    // Choosing the current view again changes nothing. This happens when the selection moves
    // between the class lists, which share one table.
    if (view == m_pDetailView) return;
    // The pane switches to the new component while the old view is still referenced; releasing
    // first could destroy a view that the splitter still shows.
    if (ISplitter* split = interfaceOf<ISplitter>(m_pSplitter, IID_ISplitter)) split->setComponent(0, 1, componentOf(view));
    if (view) view->AddRef();
    if (m_pDetailView) m_pDetailView->Release();
    m_pDetailView = view;
}

SmartObject<Object> ProcessViewer::makeTableViewer(const char* className, Object* shown) {
    SmartObject<Object> viewer = globalRuntime()->createObject(String(className));
    // The owner is set before the object, so the viewer has its dispatcher by the time it receives
    // something to show. If the class cannot be made or is no viewer, the result is returned as it
    // is.
    if (IObjectViewer* view = viewerOf(viewer.get())) {
        view->setOwner(m_pActions);
        view->setObject(shown);
    }
    return viewer;
}

void ProcessViewer::showSelection(Object* object) {
    if (!object) {
        setDetailView(nullptr);
        return;
    }
    if (asKind<ObjectClasses>(object) || asKind<ObjectAllocatedClasses>(object)) {
        SmartObject<Object> rows;
        if (asKind<ObjectClasses>(object))
            rows = SmartObject<Object>(static_cast<ObjectClasses*>(object)->getClassNodes());
        else
            rows = SmartObject<Object>(static_cast<ObjectAllocatedClasses*>(object)->getChildren().get());
        // Both class lists share this table; they differ only in the rows, which are the tree's
        // own vector for ObjectClasses and the node's children for ObjectAllocatedClasses.
        if (IObjectViewer* table = viewerOf(m_pClassTable)) {
            // The same list may have changed since it was shown.
            table->setObject(nullptr);
            table->setObject(rows.get());
        }
        setDetailView(m_pClassTable);
        return;
    }
    if (asKind<ObjectClass>(object) || asKind<ObjectMemoryBlock>(object)) {
        // The temporary smart pointer lasts until the end of the statement, by which time
        // setDetailView has taken its own reference.
        setDetailView(makeTableViewer("DataObjectTableViewer", object).get());
        return;
    }
    if (asKind<ObjectShowFixedMemory>(object)) {
        setDetailView(makeTableViewer("FixedMemoryTableViewer", listFixedMemories().get()).get());
        return;
    }
    // Everything else is tried as a memory range; a node without one yields a null view, which
    // empties the pane.
    setDetailView(makeMemoryView(object).get());
}

SmartObject<Object> ProcessViewer::makeMemoryView(Object* node) {
    MemoryRange range = memoryRangeOf(node);
    if (!range.start || !m_pMemoryFiles) return SmartObject<Object>();
    // Files are named after the start address, so selecting the same address again asks for the
    // same file and copyData gives it fresh bytes.
    DataFile* file = m_pMemoryFiles->getOrCreateFile(ObjectReference::toString(range.start));
    MemDataFile* memory = dynamic_cast<MemDataFile*>(file);
    if (!memory) return SmartObject<Object>();
    // Caps the buffer at 16 MiB: a region of 1 GiB still allocates and copies no more than that.
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(range.size, kMaxMemoryView));
    std::vector<unsigned char> bytes(wanted);
    size_t copied = wanted ? copyReadableMemory(range.start, bytes.data(), wanted) : 0;
    // Passes the number of bytes actually copied, not the size of the buffer, so the zeros behind
    // a short copy are not shown as memory.
    memory->copyData(bytes.data(), static_cast<uint32_t>(copied));
    return globalObjectActions()->getViewerFor(memory);
}

// ---------------------------------------------------------------------------
// Memory ranges

MemoryRange memoryRangeOf(Object* node) {
    MemoryRange range;
    if (asKind<ObjectVirtualMemoryBlock>(node)) {
        auto* region = static_cast<ObjectVirtualMemoryBlock*>(node);
        range.start = reinterpret_cast<const void*>(static_cast<uintptr_t>(region->m_address));
        range.size = region->m_size;
    } else if (asKind<ObjectCodeModule>(node)) {
        CodeModule* module = static_cast<ObjectCodeModule*>(node)->m_pModule;
        range.start = module ? module->getId() : nullptr;
        range.size = kModuleViewSize;
    } else if (asKind<ObjectHeapMemory>(node)) {
        MemoryPool* heap = globalMemory().getHeap();
        range.start = heap->getFirstSection();
        range.size = heap->getCommitSize();
    } else if (asKind<ObjectHeapSection>(node)) {
        auto* section = static_cast<ObjectHeapSection*>(node);
        range.start = section->m_pSection;
        range.size = section->m_size;
    }
    // Keeps the rule that a range without a start is empty. A module node with a null module, for
    // example, has just been given 65536 bytes and is reset to 0 here.
    if (!range.start) range.size = 0;
    return range;
}

size_t copyReadableMemory(const void* start, void* out, size_t size) {
    constexpr size_t kPage = 4096;
    constexpr size_t kPagesPerCall = 256;
    const uintptr_t base = reinterpret_cast<uintptr_t>(start);
    size_t copied = 0;
    while (copied < size) {
        // One remote piece per page: a read stops at the first piece it cannot
        // take whole, so the copy ends at the first unreadable page.
        iovec remote[kPagesPerCall];
        size_t pieces = 0, planned = 0;
        uintptr_t at = base + copied;
        while (pieces < kPagesPerCall && copied + planned < size) {
            // The first piece ends at a page boundary and later ones start on it. For start 0x1F00
            // and size 8192 the pieces are 256, 4096 and 3840 bytes.
            size_t room = kPage - (at % kPage);
            size_t take = std::min(room, size - copied - planned);
            remote[pieces++] = iovec{reinterpret_cast<void*>(at), take};
            at += take;
            planned += take;
        }
        iovec local{static_cast<char*>(out) + copied, planned};
        // The process reads its own memory through the kernel, so a bad address comes back as an
        // error or a short count instead of a fault.
        ssize_t n = process_vm_readv(getpid(), &local, 1, remote, pieces, 0);
        if (n <= 0) break;
        copied += static_cast<size_t>(n);
        // A short count means that a piece failed, so going on would only meet the same page. In
        // the example above, an unreadable third page gives 256 + 4096 = 4352 bytes.
        if (static_cast<size_t>(n) < planned) break;
    }
    return copied;
}

// ---------------------------------------------------------------------------
// Registration

void registerInspectorNodes(std::initializer_list<ClassHelper*> classes) {
    for (ClassHelper* node : classes) {
        node->registerClass();
        node->setElementsPerBlock(32);
    }
}

// Must run before a ProcessViewer is created: the constructor asks for "ProcessTree" and
// "ClassTableViewer" by name, and showSelection does the same for its tables.
void registerProcessViewerClasses() {
    registerInspectorNodes({&ProcessObjectBase::s_class, &ProcessObjectCollection::s_class,
                              &ProcessObjectVector::s_class, &ObjectClasses::s_class});
    registerProcessClassNodeClasses();
    registerProcessMemoryNodeClasses();
    registerInspectorTableClasses();
    ProcessTree::registerClass();
    ProcessTree::s_class.setElementsPerBlock(4);
    ProcessViewer::registerClass();
    ProcessViewer::s_class.setElementsPerBlock(4);
}
