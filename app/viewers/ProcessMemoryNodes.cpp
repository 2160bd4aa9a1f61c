/*
 * Turns the allocator's counters, fixed-size pools and their blocks into rows for the inspector
 * tree. Control goes down one level at a time: a set of pools lists ObjectFixedMemory nodes, each
 * of those lists ObjectMemoryBlock nodes, and a block yields its live elements through
 * collectElements. The class passed in at the top travels down the same path and decides at the
 * bottom whether an element is shown as an object or only as an address. Walks over a pool's
 * blocks run inside a PoolWalk. ProcessTree::addMemoryBlocks skips the upper levels and lists the
 * blocks of all class pools in address order.
 */
#include "ProcessMemoryNodes.h"

#include "ProcessClassNodes.h"
#include "lang/Number.h"
#include "lang/String.h"
#include "lang/StringBuffer.h"
#include "memory/GlobalMemory.h"
#include "memory/Memory.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_CLASS(ObjectMemoryMap, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectShowFixedMemory, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectFixedMemoryPool, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectMemStrings, ObjectFixedMemoryPool)
LARK_IMPLEMENT_CLASS(ObjectMemObjects, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectMemBlocks, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectFixedMemory, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectMemoryBlock, ProcessObjectCollection)

namespace ProcessMemoryNodesLocal {
namespace {

// Takes 64 bits so that the 32-bit counters and the 64-bit totals share one formatter.
String decimal(int64_t value) { return Long::toString(value); }

// Calls visit(element) for every live element of one block, while the
// block is still one of the pool's.
template <class Visit>
void forEachElement(FixedMemory* pool, MemoryBlock* block, Visit visit) {
    // The walk is opened before the membership test and stays open until the last visit, so the
    // test and the loop belong to the same walk.
    PoolWalk walk(pool);
    // Nodes keep bare block addresses, so the pool is asked about the address before anything is
    // read through it. A block the pool does not hold gives no visits at all.
    if (!pool->holdsBlock(block)) return;
    int n = pool->getBlockSize();
    size_t stride = static_cast<size_t>(pool->getElementSize());
    // Indexes run over live elements only and -1 ends the loop. The next index is looked up after
    // visit returns, so the visitor must leave the current element and its block in place.
    for (int i = block->getFirstIndex(n); i != -1; i = block->getNextIndex(n, i)) visit(block->getElement(n, i, stride));
}

// Calls visit(pool) for every fixed-size pool: the live elements of the
// descriptor pool.
template <class Visit>
void forEachPool(Visit visit) {
    // Pool descriptors are themselves elements of a fixed-size pool, so walking that one pool
    // finds the others. The element visitor runs inside the outer walk, which means two walks of
    // the descriptor pool are open at once.
    FixedMemory* descriptors = globalMemory().getFixedMemoryObjects();
    PoolWalk walk(descriptors);
    for (MemoryBlock* block = walk.first(); block; block = block->getNext())
        forEachElement(descriptors, block, [&](void* element) { visit(static_cast<FixedMemory*>(element)); });
}

// With 10 allocations, 4 frees and size 256 the text after the label is "10 - 4 = 6, Size = 256
// bytes". One operand is widened before the subtraction, so the difference cannot overflow 32
// bits.
String counterLine(const char* label, int32_t allocs, int32_t frees, int32_t size) {
    return String(label) + decimal(allocs) + " - " + decimal(frees) + " = " + decimal(int64_t(allocs) - frees) +
           ", Size = " + decimal(size) + " bytes";
}

// --- The "String8" descriptor ----------------------------------------------------

// The shared character buffers of String as a class, so that the string
// heap lists like a class pool. Its field table follows our buffer layout:
// the table pointer, the count, an 8-bit length and the first characters.
class String8Class : public ClassHelper {
public:
    String8Class() {
        init(String("String8"), String(), kInstanceSize, nullptr);
        // The buffers do not derive from Object, so they must not be cast to it; collectElements
        // asks isObject() before it makes that cast.
        setNotObject();
        setSchema(kSchemaNotSerializable);
        setFields(makeFields());
    }
    // The address may be anything the inspector was pointed at, so it is checked before it is
    // read. An address that fails the check and a buffer without text both give an empty string.
    String toString(const void* object) override {
        if (!isLiveString(object)) return String();
        const char* text = charArrayText(object);
        return text ? String(text) : String();
    }
    // Both factories answer null, so no buffer can be made through this descriptor; it only
    // describes those that exist.
    void* createObject(const char*, int) override { return nullptr; }
    void* createObject() override { return nullptr; }

private:
    // With 8-byte pointers this is 16: 8 for the table pointer, 4 for the count, 1 for the length
    // and 3 for the characters that makeFields names.
    static constexpr int kInstanceSize = sizeof(void*) + 8;

    static ObjectFields* makeFields() {
        // detach() gives up the smart pointer's hold, so the table outlives this function and goes
        // to setFields as a plain pointer.
        ObjectFields* fields = makeObject<ObjectFields>().detach();
        fields->m_name = String("ClassString");
        fields->m_size = 64;
        // Offsets follow from the pointer size. With 8-byte pointers the count is at 8, the length
        // at 12 and the characters at 13, 14 and 15, which ends exactly at kInstanceSize. A change
        // to the buffer layout must be made in both places.
        constexpr int32_t count = sizeof(void*);
        fields->addInterface(String("v-table"), String("ICharArray"), 0);
        fields->addInteger(String("m_dwRef"), count);
        fields->addByte(String("m_dataLength"), count + 4);
        fields->addAsciiChar(String("char[0]"), count + 5);
        fields->addAsciiChar(String("char[1]"), count + 6);
        fields->addAsciiChar(String("char[2]"), count + 7);
        fields->registerTypeRecord();
        return fields;
    }
    // Only an element in use of the string heap is read as a buffer.
    static bool isLiveString(const void* object) {
        // Goes from the address to its block, from the block to the owning pool, and lets that
        // pool decide whether the address is an element. An address outside the pools stops at the
        // null block.
        MemoryBlock* block = findPoolBlock(object);
        FixedMemory* pool = block ? block->getOwner() : nullptr;
        return pool && pool->isElementOf(block, object);
    }
};

}  // namespace
}  // namespace ProcessMemoryNodesLocal

IClass* string8Class() {
    // Created on the first call and never deleted, so nodes can keep the plain pointer for the
    // life of the process.
    static ProcessMemoryNodesLocal::String8Class* s_class = new ProcessMemoryNodesLocal::String8Class;
    return s_class;
}

// ---------------------------------------------------------------------------
// "Memory Map"

SmartObject<VectorObject> ObjectMemoryMap::getChildren() {
    // The counters are read one by one while rows are being built, so the lines are not a single
    // snapshot: creating one row may already change a figure that a later row reports.
    GlobalMemory& memory = globalMemory();
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    children->ensureCapacity(32);
    auto add = [&](SmartObject<Object> child) { children->add(child.get()); };
    add(makeObject<ObjectString>(String("Total Allocated = ") + ProcessMemoryNodesLocal::decimal(memory.getTotalAllocSize()) + ", Peak = " +
                                 ProcessMemoryNodesLocal::decimal(memory.getPeakAllocSize())));
    add(makeObject<ObjectString>(
        ProcessMemoryNodesLocal::counterLine("Global alloc calls : ", memory.getAllocCount(), memory.getFreeCount(), memory.getAllocSize())));
    add(makeObject<ObjectString>(ProcessMemoryNodesLocal::counterLine("Block alloc calls : ", memory.getBlockAllocCount(),
                                             memory.getBlockFreeCount(), memory.getBlockAllocSize())));
    add(makeObject<ObjectString>(ProcessMemoryNodesLocal::counterLine("String alloc calls : ", memory.getStringAllocCount(),
                                             memory.getStringFreeCount(), memory.getStringAllocSize())));
    add(makeObject<ObjectString>(ProcessMemoryNodesLocal::counterLine("Object alloc calls : ", memory.getObjectAllocCount(),
                                             memory.getObjectFreeCount(), memory.getObjectAllocSize())));
    add(makeObject<ObjectShowFixedMemory>());
    add(makeObject<ObjectShowGlobalMemory>());
    add(makeObject<ObjectMemStrings>());
    add(makeObject<ObjectMemObjects>());
    add(makeObject<ObjectMemBlocks>());
    add(makeObject<ObjectHeapMemory>());
    add(makeObject<ObjectMemoryTest>());
    return children;
}

SmartObject<VectorObject> ObjectShowFixedMemory::getChildren() {
    // The sums are finished before the first property node is made, so the four figures describe
    // the same pass over the pools.
    int32_t pools = 0;
    int64_t total = 0, allocated = 0;
    ProcessMemoryNodesLocal::forEachPool([&](FixedMemory* pool) {
        if (pool->getBlockCount() <= 0) return;
        ++pools;
        // Counts data bytes, not the stride between elements. A pool with data size 32, 100
        // elements per block and 3 blocks adds 9600 to the total; with 250 elements live it adds
        // 8000 to allocated, leaving 1600 free. The first factor is widened so the product is
        // computed in 64 bits.
        total += int64_t(pool->getElementDataSize()) * pool->getBlockSize() * pool->getBlockCount();
        allocated += int64_t(pool->getElementDataSize()) * pool->getElementCount();
    });
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    auto add = [&](const char* name, int64_t value) {
        children->add(makeObject<ObjectPropLong>(String(name), value).get());
    };
    children->add(makeObject<ObjectPropInt>(String("Fixed Memory Count"), pools).get());
    add("Total Memory", total);
    add("Allocated Memory", allocated);
    add("Free Memory", total - allocated);
    return children;
}

SmartObject<VectorObject> listFixedMemories() {
    SmartObject<VectorObject> pools = makeObject<VectorObject>();
    // Pools without blocks are listed too, unlike in the count above. With no class given, the
    // elements further down are shown as addresses.
    ProcessMemoryNodesLocal::forEachPool([&](FixedMemory* pool) { pools->add(makeObject<ObjectFixedMemory>(nullptr, pool).get()); });
    return pools;
}

// ---------------------------------------------------------------------------
// Pool sets, pools and blocks

SmartObject<VectorObject> ObjectFixedMemoryPool::listPools(IClass* cls, FixedMemoryPool* set) {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    for (int i = 0; set && set->isInitialized() && i < FixedMemoryPool::kClassCount; ++i) {
        FixedMemory* pool = set->getClassPool(i);
        if (pool && pool->getAllocCount() > 0) children->add(makeObject<ObjectFixedMemory>(cls, pool).get());
    }
    return children;
}

SmartObject<VectorObject> ObjectFixedMemoryPool::getChildren() { return listPools(m_pClass, m_pPool); }

// Only the class and the heap differ from the base, whose getChildren does the listing. The set
// pointer is taken once, here, but its state is tested again each time the node opens.
ObjectMemStrings::ObjectMemStrings() : ObjectFixedMemoryPool(string8Class(), globalMemory().getStringHeap()) {}

ObjectMemObjects::ObjectMemObjects() : m_pClass(&ObjectRefCount::s_class), m_pPool(globalMemory().getObjectHeap()) {}

String ObjectFixedMemory::toString() const {
    if (!m_pPool) return String();
    return String(m_pPool->getName()) + "[" + ProcessMemoryNodesLocal::decimal(m_pPool->getElementDataSize()) + "] = " +
           ProcessMemoryNodesLocal::decimal(m_pPool->getElementCount());
}

SmartObject<VectorObject> ObjectFixedMemory::getChildren() {
    SmartObject<VectorObject> blocks = makeObject<VectorObject>();
    // Numbers start at 1 and give the block's place in this walk. They are not an identity: the
    // same block can get another number when the node is opened again.
    int32_t number = 1;
    String name(m_pPool ? m_pPool->getName() : "");
    PoolWalk walk(m_pPool);
    for (MemoryBlock* block = walk.first(); block; block = block->getNext())
        blocks->add(makeObject<ObjectMemoryBlock>(m_pClass, m_pPool, block, name, number++).get());
    return blocks;
}

SmartObject<VectorObject> ObjectFixedMemory::getProperties() {
    SmartObject<VectorObject> properties = makeObject<VectorObject>();
    if (!m_pPool) return properties;
    // Read in one go: making the nodes below may take elements of this pool.
    FixedMemory* pool = m_pPool;
    // "Total Free Size" is a number of elements, not bytes: 3 blocks of 100 with 250 live give 50.
    const int32_t values[] = {pool->getElementDataSize(),
                              pool->getElementCount(),
                              pool->getAllocCount(),
                              pool->getFreeCount(),
                              pool->getBlockCount(),
                              pool->getBlockSize(),
                              pool->getBlockSize() * pool->getBlockCount() - pool->getElementCount(),
                              pool->isTracking() ? 1 : 0};
    // Paired with values by position, so an entry added or moved in one array needs the same
    // change in the other, and the loop bound of 8 must follow.
    const char* const names[] = {"Element Data Size", "Element Count", "Allocated Count", "Free Count",
                                 "Block Count",       "Block Size",    "Total Free Size", "Is Tracking"};
    properties->add(makeObject<ObjectPropString>(String("Name"), String(pool->getName())).get());
    for (int i = 0; i < 8; ++i) properties->add(makeObject<ObjectPropInt>(String(names[i]), values[i]).get());
    return properties;
}

// Without an explicit pool the class's own allocator is used. If that is missing too, m_pPool
// stays null and getSize answers 0.
ObjectMemoryBlock::ObjectMemoryBlock(IClass* cls, FixedMemory* pool, MemoryBlock* block, const String& name,
                                     int32_t index)
    : m_pClass(cls), m_pPool(pool ? pool : (cls ? cls->getAllocator() : nullptr)), m_pBlock(block), m_name(name),
      m_index(index) {}

// Worked out from the pool's current block and element sizes, without reading the block itself.
// Zero means that the pool or the block is missing, and toString then leaves out the end address.
int ObjectMemoryBlock::getSize() const {
    if (!m_pPool || !m_pBlock) return 0;
    return static_cast<int>(MemoryBlock::getSize(m_pPool->getBlockSize(), static_cast<size_t>(m_pPool->getElementSize())));
}

String ObjectMemoryBlock::toString() const {
    String text = ObjectReference::toString(m_pBlock);
    int size = getSize();
    if (size == 0) return text;
    // The cast makes the addition count in bytes. The end is one past the last byte: a block at
    // 0x1000 of 512 bytes ends at 0x1200.
    const char* end = reinterpret_cast<const char*>(m_pBlock) + size;
    return text + " - " + ObjectReference::toString(end) + ", Size = " + ProcessMemoryNodesLocal::decimal(size) + " bytes";
}

SmartObject<VectorObject> ObjectMemoryBlock::getProperties() {
    SmartObject<VectorObject> properties = makeObject<VectorObject>();
    int size = getSize();
    int n = m_pPool ? m_pPool->getBlockSize() : 0;
    auto add = [&](const char* name, int32_t value) {
        properties->add(makeObject<ObjectPropInt>(String(name), value).get());
    };
    properties->add(makeObject<ObjectPropString>(String("type"), m_name).get());
    add("index", m_index);
    properties->add(makeObject<ObjectReference>(static_cast<void*>(m_pBlock)).get());
    // Start and end are both added as references; when the size is 0 they show the same address.
    properties->add(makeObject<ObjectReference>(static_cast<void*>(reinterpret_cast<char*>(m_pBlock) + size)).get());
    add("element size", m_pPool ? m_pPool->getElementSize() : 0);
    add("size", n);
    add("element count", m_pBlock && n > 0 ? m_pBlock->getAllocCount(n) : 0);
    add("alloc size", size);
    return properties;
}

// Static, so a block can be listed without building a node for it. Missing arguments append
// nothing, and elements already in out are kept.
void ObjectMemoryBlock::collectElements(IClass* cls, FixedMemory* pool, MemoryBlock* block, Vector* out) {
    if (!pool && cls) pool = cls->getAllocator();
    if (!pool || !block || !out) return;
    // Only a class's own pool is known to hold its objects: a shared heap
    // (the object heap listed under ObjectRefCount) holds raw blocks too,
    // which are listed by address and never touched as objects.
    bool objects = cls && cls->isObject() && pool == cls->getAllocator();
    ProcessMemoryNodesLocal::forEachElement(pool, block, [&](void* element) {
        // When the vector's own class is being listed, out is itself one of the live elements.
        // Adding it as an object would make the vector contain itself.
        if (objects && element != static_cast<void*>(out))
            out->add(static_cast<Object*>(element));
        else
            out->add(makeObject<ObjectReference>(element).get());
    });
}

SmartObject<VectorObject> ObjectMemoryBlock::getElements() const {
    SmartObject<VectorObject> elements = makeObject<VectorObject>();
    collectElements(m_pClass, m_pPool, m_pBlock, elements.get());
    return elements;
}

// The sign of the address difference: a plain difference of 64-bit
// addresses does not fit the answer.
int MemoryBlockCompare::compare(void* element, void* key) {
    // The vector hands back untyped pointers to Object, so the cast goes through Object first and
    // only then down to the block node.
    auto address = [](void* node) {
        return reinterpret_cast<uintptr_t>(static_cast<ObjectMemoryBlock*>(static_cast<Object*>(node))->getStart());
    };
    uintptr_t a = address(element), b = address(key);
    return a < b ? -1 : (a > b ? 1 : 0);
}

void ProcessTree::addMemoryBlocks(TreeNode* parent) {
    if (!m_pModel) return;
    // Static, so the comparator outlives every vector that was given its address.
    static MemoryBlockCompare s_compare;
    SmartObject<OrderedVector> ordered =
        SmartObject<OrderedVector>::adopt(new OrderedVector(makeObject<VectorObject>().get(), &s_compare));
    int64_t objects = 0, allocated = 0, free = 0;
    for (int i = 0; i < m_pClasses->size(); ++i) {
        IClass* cls = static_cast<ObjectClass*>(static_cast<Object*>(m_pClasses->get(i)))->m_pClass;
        FixedMemory* pool = cls ? cls->getAllocator() : nullptr;
        if (!pool) continue;
        // Restarts for each class. After sorting by address, a row's index therefore still tells
        // the block's place in its own pool, not its place in the list.
        int32_t number = 1;
        PoolWalk walk(pool);
        for (MemoryBlock* block = walk.first(); block; block = block->getNext())
            ordered->add(makeObject<ObjectMemoryBlock>(cls, pool, block, cls->getClassName(), number++).get());
        // These byte figures use the full stride, unlike the data sizes summed under "Fixed
        // Memory". With stride 40, 250 live elements out of 3 blocks of 100 give 10000 allocated
        // and 2000 free.
        int64_t count = pool->getElementCount(), stride = pool->getElementSize();
        objects += count;
        allocated += count * stride;
        free += (int64_t(pool->getBlockCount()) * pool->getBlockSize() - count) * stride;
    }
    String line = String("DYNAMIC Object count = ") + ProcessMemoryNodesLocal::decimal(objects) + ", Alloc " + ProcessMemoryNodesLocal::decimal(allocated) + ", Free " +
                  ProcessMemoryNodesLocal::decimal(free);
    // The summary has to wait until all pools are summed, yet goes in ahead of the blocks;
    // collecting them in the ordered vector first makes both possible.
    m_pModel->addItem(makeObject<ObjectString>(line).get(), parent);
    for (int i = 0; i < ordered->size(); ++i) m_pModel->addItem(static_cast<Object*>(ordered->get(i)), parent);
}

void registerProcessMemoryNodeClasses() {
    // The same eight classes as in the LARK_IMPLEMENT_CLASS list at the top. A node class added
    // there needs an entry here too; the heap nodes register through their own function below.
    registerInspectorNodes({&ObjectMemoryMap::s_class, &ObjectShowFixedMemory::s_class,
                              &ObjectFixedMemoryPool::s_class, &ObjectMemStrings::s_class, &ObjectMemObjects::s_class,
                              &ObjectMemBlocks::s_class, &ObjectFixedMemory::s_class, &ObjectMemoryBlock::s_class});
    registerProcessHeapNodeClasses();
}
