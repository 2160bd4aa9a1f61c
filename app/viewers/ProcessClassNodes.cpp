/*
 * Makes the inspector's nodes for registered classes and fills the tree's class, inheritance and
 * interface branches with them. refreshClasses rebuilds the shared lists m_pClasses and
 * m_pInterfaces when the runtime's class count no longer matches, and the detail and allocation
 * branches reuse the nodes in those lists instead of making their own. addInheritance puts a class
 * below its base whichever of the two arrives first. The handlers at the end turn a class or a
 * pool into a row of cells, whose order has to agree with the column headings of its table.
 */
#include "ProcessClassNodes.h"

#include "ComponentEx.h"
#include "ProcessMemoryNodes.h"
#include "actions/ObjectActions.h"
#include "core/Module.h"
#include "lang/Number.h"
#include "larkwin/Menu.h"
#include "memory/FixedMemory.h"
#include "odbc/OdbcSchemaWriter.h"
#include "reflect/ObjectFields.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"

// The second argument names the base class, which is what lets an ObjectClass2 from the
// inheritance tree pass the isKindOf test for ObjectClass in classOfRow.
LARK_IMPLEMENT_CLASS(ObjectClass, ProcessObjectBase)
LARK_IMPLEMENT_CLASS(ObjectClass2, ObjectClass)
LARK_IMPLEMENT_CLASS(ObjectInterface, ProcessObjectBase)
LARK_IMPLEMENT_CLASS(ObjectComClass, ProcessObjectBase)
LARK_IMPLEMENT_CLASS(ObjectCodeModule, ProcessObjectBase)
LARK_IMPLEMENT_CLASS(ObjectAllocatedClasses, ProcessObjectCollection)

namespace {

// Labels built once and shared by every expansion.
struct DetailLabels {
    String interfaces{"Interfaces"};
    String schema{"Schema"};
    String classPointer{"Class Pointer"};
    String objectSize{"Object Size"};
    String objectCount{"Object Count"};
    String allocationCount{"Allocation Count"};
    String freeCount{"Free Count"};
};

// Allocated on first use and never deleted, so no destructor takes the labels away while the
// process shuts down.
const DetailLabels& detailLabels() {
    static const DetailLabels* s_labels = new DetailLabels;
    return *s_labels;
}

constexpr int kInheritanceHashSize = 1009;

// Null selects saveClassTable in performCommand; setTableWriter replaces it for the whole process,
// not for one handler.
ObjectClassActions::TableWriter s_tableWriter = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// Nodes

String ObjectClass::toString() const { return m_pClass ? m_pClass->getClassName() : String(); }

// A base that is not registered is still named, so that the inheritance
// tree shows it as a text node with its subclasses.
String ObjectClass::getBaseName() const {
    IClass* base = m_pClass ? m_pClass->getBaseClass() : nullptr;
    if (base) return base->getClassName();
    // Reached when there is no base class object: a ClassHelper may still know the base by name.
    // With m_pClass null the cast gives null too, and the name comes out empty.
    auto* helper = dynamic_cast<ClassHelper*>(m_pClass);
    return helper ? helper->getBaseClassName() : String();
}

// Walks the pool block by block and lets collectElements append each block's objects to the one
// result vector. A class without an allocator contributes no pool.
SmartObject<VectorObject> ObjectClass::getInstances() const {
    SmartObject<VectorObject> objects = makeObject<VectorObject>();
    FixedMemory* pool = m_pClass ? m_pClass->getAllocator() : nullptr;
    PoolWalk walk(pool);
    for (MemoryBlock* block = walk.first(); block; block = block->getNext())
        ObjectMemoryBlock::collectElements(m_pClass, pool, block, objects.get());
    return objects;
}

String ObjectComClass::toString() const { return m_pMap ? String(m_pMap->getName()) : String(); }

String ObjectCodeModule::toString() const {
    if (!m_pModule) return String();
    return m_pModule->getName() + " : " + ObjectReference::toString(m_pModule->getId());
}

// The vector is shared with its other holders, not copied, so later changes to the class list show
// up in getChildren. The reference taken here is given back in the destructor.
ObjectAllocatedClasses::ObjectAllocatedClasses(OrderedVector* classes) : m_pClasses(classes) {
    if (m_pClasses) m_pClasses->AddRef();
}

ObjectAllocatedClasses::~ObjectAllocatedClasses() {
    if (m_pClasses) m_pClasses->Release();
}

SmartObject<VectorObject> ObjectAllocatedClasses::getChildren() {
    SmartObject<VectorObject> nodes = makeObject<VectorObject>();
    // The result holds the list's own nodes, not copies. The pointer test inside the loop
    // condition makes an object built by the default constructor answer with an empty vector.
    for (int i = 0; m_pClasses && i < m_pClasses->size(); ++i) {
        ObjectClass* node = static_cast<ObjectClass*>(static_cast<Object*>(m_pClasses->get(i)));
        if (node && node->m_pClass && node->m_pClass->getAllocator()) nodes->add(node);
    }
    return nodes;
}

// ---------------------------------------------------------------------------
// The tree's class, inheritance and interface roots

void ProcessTree::addClass(IClass* cls, void* tree) {
    // forEachClass passes its second argument back as an untyped pointer; refreshClasses gives it
    // the tree itself, which makes this cast valid.
    ProcessTree* self = static_cast<ProcessTree*>(tree);
    // Class names are unique in m_pClasses: a second class with a name already listed is dropped,
    // because the inheritance tree and the base lookup both go by name.
    if (!cls || self->findClassNode(cls->getClassName())) return;
    self->m_pClasses->add(makeObject<ObjectClass>(cls).get());
}

void ProcessTree::refreshClasses() {
    IRuntime* runtime = globalRuntime();
    // Equal counts are taken to mean that nothing was registered since the last fill, which keeps
    // the open nodes as they are. Otherwise everything is rebuilt from the start.
    if (runtime->getClassCount() == m_pClasses->size()) return;
    m_pClasses->clear();
    m_pInterfaces->clear();
    // Without a model the lists stay empty, so the count differs again on the next call and the
    // fill is done then.
    if (!m_pModel) return;
    // The old rows have to go before the new ones are added, or each class would be listed twice.
    // A root that was not made is skipped.
    for (TreeNode* root : {m_pClassesRoot, m_pInheritanceRoot, m_pInterfacesRoot})
        if (root) m_pModel->removeChildren(root);
    runtime->forEachClass(&ProcessTree::addClass, this);
    for (int i = 0; i < m_pClasses->size(); ++i)
        m_pModel->addItem(static_cast<Object*>(m_pClasses->get(i)), m_pClassesRoot);

    // Maps a class name to its node in the inheritance tree, placeholders included. It lives for
    // this one fill, since the nodes it points to are removed by the next.
    SmartObject<HashTableString> placed = makeObject<HashTableString>();
    placed->setHashSize(kInheritanceHashSize);
    for (int i = 0; i < m_pClasses->size(); ++i)
        addInheritance(static_cast<ObjectClass*>(static_cast<Object*>(m_pClasses->get(i))), m_pInheritanceRoot, *placed);

    SmartObject<LinkedListString> names = makeObject<LinkedListString>();
    runtime->getIIDNames(names.get());
    for (__Position* pos = names->getFirstEntry(); pos;) {
        String name = names->getNext(pos);
        // A name given more than once by the runtime gets a single node, which addInterfaces later
        // finds by that name.
        if (!m_pInterfaces->find(name)) m_pInterfaces->add(makeObject<ObjectInterface>(name).get());
    }
    // Done in a separate loop once the list is complete, so that the rows follow the vector's
    // order and not the order in which the names came.
    for (int i = 0; i < m_pInterfaces->size(); ++i)
        m_pModel->addItem(static_cast<Object*>(m_pInterfaces->get(i)), m_pInterfacesRoot);
}

// Places one class by name, with a text node standing in for a base not seen yet. If B with base A
// comes first, a text node A is made under the root and B goes below it; when A itself comes, that
// text node becomes A's class node and B stays where it is.
void ProcessTree::addInheritance(ObjectClass* node, TreeNode* root, HashTableString& placed) {
    if (!node || !m_pModel) return;
    String name = node->toString();
    String base = node->getBaseName();
    // Replacing the object in the existing node keeps the subclasses already hanging below it.
    if (TreeNode* here = static_cast<TreeNode*>(placed.get(name))) {
        // A subclass placed earlier made a placeholder for this class.
        m_pModel->setNodeObject(here, makeObject<ObjectClass2>(node->m_pClass).get());
        // A class without a base is already in its right place, since its placeholder was made
        // directly under the root.
        if (base.isEmpty()) return;
        if (TreeNode* baseNode = static_cast<TreeNode*>(placed.get(base))) {
            // The base was placed in the meantime, so the node moves below it together with its
            // subclasses.
            m_pModel->moveNode(here, baseNode, nullptr);
        } else {
            // The base is still unknown: a text node for it is slipped in between this node and
            // its present parent, and is recorded so that the base can take it over later.
            TreeNode* holder = m_pModel->insertParent(here, makeObject<ObjectString>(base).get());
            placed.put(base, holder);
        }
        return;
    }
    TreeNode* parent = root;
    if (!base.isEmpty()) {
        parent = static_cast<TreeNode*>(placed.get(base));
        if (!parent) {
            parent = m_pModel->addItem(makeObject<ObjectString>(base).get(), root);
            placed.put(base, parent);
        }
    }
    // Recorded under the class's own name, so that subclasses arriving later find it as their base
    // and need no placeholder.
    placed.put(name, m_pModel->addItem(makeObject<ObjectClass2>(node->m_pClass).get(), parent));
}

void ProcessTree::addInterfaces(const InterfaceMap* map, TreeNode* parent) {
    if (!map || !m_pModel) return;
    SmartObject<LinkedListString> names = makeObject<LinkedListString>();
    map->getInterfaceNames(names.get());
    for (__Position* pos = names->getFirstEntry(); pos;) {
        String name = names->getNext(pos);
        Object* known = static_cast<Object*>(m_pInterfaces->find(name));
        // A listed interface is shown by its shared node; a name the runtime did not report is
        // still shown, as plain text.
        if (known)
            m_pModel->addItem(known, parent);
        else
            m_pModel->addItem(makeObject<ObjectString>(name).get(), parent);
    }
}

// Adds the rows of an opened class: base, interfaces, fields, figures and then the pool's blocks.
// Parts the class does not have are left out, so the position of a row differs from class to
// class.
void ProcessTree::addClassDetails(ObjectClass* node, TreeNode* parent) {
    IClass* cls = node ? node->m_pClass : nullptr;
    if (!cls || !m_pModel) return;
    const DetailLabels& labels = detailLabels();
    // Only a base found in the class list gets a row here, and it is the same node object that the
    // class list shows.
    if (IClass* base = cls->getBaseClass())
        if (ObjectClass* baseNode = findClassNode(base->getClassName())) m_pModel->addItem(baseNode, parent);
    if (InterfaceMap* map = cls->getInterfaceMap()) {
        TreeNode* interfaces = m_pModel->addItem(makeObject<ObjectString>(labels.interfaces).get(), parent);
        addInterfaces(map, interfaces);
    }
    if (ObjectFields* fields = cls->getFields()) m_pModel->addItem(fields, parent);
    auto addInt = [&](const String& label, int32_t value) {
        m_pModel->addItem(makeObject<ObjectPropInt>(label, value).get(), parent);
    };
    addInt(labels.schema, static_cast<int32_t>(cls->getSchema()));
    m_pModel->addItem(makeObject<ObjectPropString>(labels.classPointer, ObjectReference::toString(cls)).get(), parent);
    addInt(labels.objectSize, cls->getObjectSize());
    addInt(labels.objectCount, cls->getObjectCount());
    addInt(labels.allocationCount, cls->getAllocCount());
    addInt(labels.freeCount, cls->getFreeCount());
    FixedMemory* pool = cls->getAllocator();
    // Blocks are numbered from 1 in the order of the walk, so a number belongs to this expansion
    // and not to the block.
    int32_t number = 1;
    PoolWalk walk(pool);
    for (MemoryBlock* block = walk.first(); block; block = block->getNext())
        m_pModel->addItem(makeObject<ObjectMemoryBlock>(cls, pool, block, String(), number++).get(), parent);
}

void ProcessTree::addAllocatedClasses(TreeNode* parent) {
    // Brings m_pClasses up to date first, since this branch may be opened before the class list
    // was ever filled.
    refreshClasses();
    if (!m_pModel) return;
    for (int i = 0; i < m_pClasses->size(); ++i) {
        ObjectClass* node = static_cast<ObjectClass*>(static_cast<Object*>(m_pClasses->get(i)));
        if (node->m_pClass && node->m_pClass->getAllocator()) m_pModel->addItem(node, parent);
    }
}

// ---------------------------------------------------------------------------
// The class rows' handler

namespace {

// Made once, gone at the process's end.
ObjectString* sharedEmptyValue() {
    static SmartObject<ObjectString> s_empty = makeObject<ObjectString>();
    return s_empty.get();
}

// The headings stand in the order in which getRowValues adds its cells; a column added or moved in
// one has to be changed in the other.
VectorObject* columnNames() {
    static SmartObject<VectorObject> s_names = [] {
        SmartObject<VectorObject> names = makeObject<VectorObject>();
        for (const char* name : {"Class", "Size", "Count", "Allocs", "Frees", "Base Class", "Schema", "Pointer"})
            names->add(makeObject<ObjectString>(String(name)).get());
        return names;
    }();
    return s_names.get();
}

// Gives null for a missing context, a missing object or an object that is no class node, so the
// callers need just one test before they use the class.
IClass* classOfRow(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    if (!object || !ObjectClass::s_class.isKindOf(object)) return nullptr;
    return static_cast<ObjectClass*>(object)->m_pClass;
}

// Writes the class's table into the data source "TestDatabase", opened for
// the command; a refused statement or connection is shown to the user.
void saveClassTable(IClass* cls, ObjectActionContext*) {
    // A class without field descriptions has no columns to write, so the command ends before a
    // writer is made.
    ObjectFields* fields = cls->getFields();
    if (!fields) return;
    OdbcSchemaWriter writer;
    writer.createTable(fields);
}

}  // namespace

SmartObject<VectorObject> ObjectClassActions::getRowValues(IClass* cls) {
    SmartObject<VectorObject> values = makeObject<VectorObject>();
    if (!cls) return values;
    ObjectString* empty = sharedEmptyValue();
    int count = cls->getObjectCount();
    // A negative object count marks a class whose objects are not counted, and then all three
    // count cells are blank. The test looks at count and not at value, so the three are blank or
    // filled together.
    auto counted = [&](int value) -> Object* {
        return count < 0 ? static_cast<Object*>(empty) : makeObject<Integer>(value).detach();
    };
    values->add(makeObject<ObjectString>(cls->getClassName()).get());
    values->add(makeObject<Integer>(cls->getObjectSize()).get());
    for (int value : {count, cls->getAllocCount(), cls->getFreeCount()}) {
        Object* cell = counted(value);
        values->add(cell);
        // detach passed on the reference of a new Integer, which is released once the vector has
        // the cell. The shared empty value came without such a reference and must not be released
        // here.
        if (cell != empty) cell->Release();
    }
    values->add(makeObject<ObjectString>(ObjectClass(cls).getBaseName()).get());
    // A class that cannot be serialized has no schema number to show, so its cell is blank.
    if (cls->getSchema() == kSchemaNotSerializable)
        values->add(empty);
    else
        values->add(makeObject<Integer>(static_cast<int32_t>(cls->getSchema())).get());
    values->add(makeObject<ObjectString>(ObjectReference::toString(cls)).get());
    return values;
}

void ObjectClassActions::getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) {
    properties = getRowValues(classOfRow(ctx));
}

void ObjectClassActions::getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) {
    names = SmartObject<VectorObject>(columnNames());
}

void ObjectClassActions::getRow(SmartObject<Object>& row, ObjectActionContext* ctx) {
    // For an object that is no class node the row is left as the caller passed it, whereas
    // getProperties answers with an empty vector.
    if (IClass* cls = classOfRow(ctx)) row = SmartObject<Object>(getRowValues(cls).get());
}

void ObjectClassActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Save As Archive..."), kSaveAsArchive);
    helper.addItem(String("Save To Table"), kSaveToTable);
    helper.addItem(String("Save As XML..."), kSaveAsXml);
    menu = SmartObject<Menu>(helper.getMenu());
    ctx->setConsumed();
}

int ObjectClassActions::getCommandState(const String& command, ObjectActionContext*) {
    int id = parseCommandId(command);
    // Relies on the three ids being consecutive, 1 to 3; a command added to the menu has to extend
    // this range.
    return id >= kSaveAsArchive && id <= kSaveAsXml ? 1 : 0;
}

void ObjectClassActions::performCommand(ObjectActionContext* ctx, int command) {
    switch (command) {
    case kSaveToTable:
        // The context is marked consumed even if no class was found, so the command is not offered
        // to another handler.
        if (IClass* cls = classOfRow(ctx)) (s_tableWriter ? s_tableWriter : &saveClassTable)(cls, ctx);
        ctx->setConsumed();
        break;
    case kSaveAsArchive:
    case kSaveAsXml:
        // Offered by the menu; nothing to write them with yet.
        ctx->setConsumed();
        break;
    default:
        break;
    }
}

void ObjectClassActions::setTableWriter(TableWriter writer) { s_tableWriter = writer; }

namespace {

// A pool as a row of the pool table, in the order of its columns.
class ObjectFixedMemoryActions : public ObjectActionHandler {
public:
    void getRow(SmartObject<Object>& row, ObjectActionContext* ctx) override {
        FixedMemory* pool = static_cast<ObjectFixedMemory*>(ctx->m_pObject)->m_pPool;
        if (!pool) return;
        // Read in one go: making the cells may take elements of this pool.
        const int32_t counts[] = {pool->getElementDataSize(), pool->getElementCount(), pool->getAllocCount(),
                                  pool->getFreeCount(),       pool->getBlockCount(),   pool->getBlockSize(),
                                  pool->getBlockSize() * pool->getBlockCount() - pool->getElementCount(),
                                  pool->isTracking() ? 1 : 0};
        SmartObject<VectorObject> values = makeObject<VectorObject>();
        values->add(makeObject<ObjectString>(String(pool->getName())).get());
        for (int32_t value : counts) values->add(makeObject<Integer>(value).get());
        row = SmartObject<Object>(values.get());
    }
};

}  // namespace

void registerProcessActions(ObjectActions* actions) {
    // One handler of each kind serves all dispatchers passed in, so the handlers must keep no
    // state that belongs to a single viewer. They are never deleted.
    static ObjectClassActions* s_handler = new ObjectClassActions;
    static ObjectFixedMemoryActions* s_pools = new ObjectFixedMemoryActions;
    if (!actions) return;
    actions->put(&ObjectClass::s_class, s_handler);
    actions->put(&ObjectFixedMemory::s_class, s_pools);
}

void registerProcessClassNodeClasses() {
    // Names the same six classes as the LARK_IMPLEMENT_CLASS lines at the top; a new node class
    // belongs in both places.
    registerInspectorNodes({&ObjectClass::s_class, &ObjectClass2::s_class, &ObjectInterface::s_class,
                              &ObjectComClass::s_class, &ObjectCodeModule::s_class, &ObjectAllocatedClasses::s_class});
}
