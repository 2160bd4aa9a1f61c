// The section heap, the live allocations by size, the address space and the
// allocation timing test of the runtime inspector.
#include <cstdlib>
#include <vector>

#include "ProcessMemoryNodes.h"
#include "actions/ActionThread.h"
#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "lang/SyncObject.h"
#include "lang/System.h"
#include "larkwin/EventQueue.h"
#include "resources/ProgramModule.h"
#include "memory/GlobalMemory.h"
#include "memory/Memory.h"
#include "util/OrderedVector.h"

LARK_IMPLEMENT_CLASS(ObjectHeapMemory, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectHeapSection, ProcessObjectBase)
LARK_IMPLEMENT_CLASS(ObjectShowGlobalMemory, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectVirtualMemory, ProcessObjectCollection)
LARK_IMPLEMENT_CLASS(ObjectVirtualMemoryBlock, ProcessObjectBase)
LARK_IMPLEMENT_CLASS(ObjectMemoryTest, ProcessObjectCollection)

namespace ProcessHeapNodesLocal {
namespace {

// Takes 64 bits so that unsigned 32-bit sizes pass through without turning negative.
String decimal(int64_t value) { return Long::toString(value); }

String hex64(int64_t value) {
    // Room enough for the 16 hexadecimal digits of a 64-bit value and the terminating zero.
    char text[24];
    int n = formatC(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
    return String(text, n);
}

// ---------------------------------------------------------------------------
// Heap sections

// What a section showed when it was read, taken under the heap's monitor so
// that no other thread splits or merges sections meanwhile.
struct SectionSnapshot {
    const void* address;
    uint32_t size;
    int32_t id;
    bool free;
    uint8_t extra;
};

// Copies everything a node will show, so that the section itself need not be read again after the
// monitor is released. The caller must hold the monitor.
SectionSnapshot readSection(const MemoryPool::Section* s) {
    SectionSnapshot snapshot{s, static_cast<uint32_t>(MemoryPool::getSectionSize(s)), MemoryPool::getSectionId(s),
                             MemoryPool::isFree(s), 0};
    if (!snapshot.free)
        snapshot.extra = static_cast<uint8_t>((snapshot.size - static_cast<uint32_t>(MemoryPool::getDataSize(s))) % 256);
    return snapshot;
}

// freeLists and freeListNumbers run in parallel: entry i of one belongs to entry i of the other.
// Empty lists are left out, so an index here is not the heap's list number.
struct HeapSnapshot {
    std::vector<std::vector<SectionSnapshot>> freeLists;  // with their list numbers
    std::vector<int> freeListNumbers;
    std::vector<SectionSnapshot> sections;
    int64_t usedSize = 0;
    int32_t freeCount = 0;
};

HeapSnapshot takeHeapSnapshot(MemoryPool* heap) {
    using Section = MemoryPool::Section;
    HeapSnapshot snapshot;
    // Held across both walks, so that the free lists and the section sequence describe the same
    // state of the heap. It is released on return, before any node is made.
    SyncLock lock(heap->getSectionMonitor());
    for (int i = 0; i < MemoryPool::kFreeListCount; ++i) {
        Section* first = heap->getFirstFreeSection(i);
        if (!first) continue;
        std::vector<SectionSnapshot> list;
        for (Section* s = first; s; s = MemoryPool::getNextFreeSection(s)) list.push_back(readSection(s));
        snapshot.freeLists.push_back(std::move(list));
        snapshot.freeListNumbers.push_back(i);
    }
    // Visits free and used sections alike, so the free ones are recorded a second time here.
    // usedSize adds up whole section sizes, not just the data in them.
    for (Section* s = heap->getFirstSection(); s; s = heap->getNextSection(s)) {
        snapshot.sections.push_back(readSection(s));
        if (snapshot.sections.back().free)
            ++snapshot.freeCount;
        else
            snapshot.usedSize += snapshot.sections.back().size;
    }
    return snapshot;
}

}  // namespace
}  // namespace ProcessHeapNodesLocal

// Reads the section directly and without the monitor, so the pointer must be to a section that
// stays in place during the call. ObjectHeapMemory::getChildren avoids this by filling
// default-made nodes from its snapshot.
ObjectHeapSection::ObjectHeapSection(const void* section)
    : m_pSection(section), m_size(0), m_id(-1), m_bFree(false), m_extra(0) {
    auto* s = static_cast<const MemoryPool::Section*>(section);
    m_size = static_cast<uint32_t>(MemoryPool::getSectionSize(s));
    m_id = MemoryPool::getSectionId(s);
    m_bFree = MemoryPool::isFree(s);
    if (!m_bFree) m_extra = static_cast<uint8_t>((m_size - static_cast<uint32_t>(MemoryPool::getDataSize(s))) % 256);
}

String ObjectHeapSection::toString() const {
    StringBuffer text(192);
    if (m_bFree) {
        text.append("Free   ");
    } else {
        String id = ProcessHeapNodesLocal::decimal(m_id);
        text.append(id);
        // Pads the id to seven characters, the width of "Free" with its three spaces, so that the
        // addresses line up: id 42 gets five spaces. A longer id is written whole.
        for (int i = id.length(); i < 7; ++i) text.append(' ');
    }
    text.append(ObjectReference::toString(m_pSection));
    text.append("  Size = ").append(ProcessHeapNodesLocal::decimal(m_size));
    if (!m_bFree) text.append(",  Extra = ").append(ProcessHeapNodesLocal::decimal(m_extra));
    return text.toString();
}

// Lists four summary lines, then one group for each free list in use, then all sections in heap
// order. A free section therefore appears twice, under its list and in the sequence, as two
// separate node objects.
SmartObject<VectorObject> ObjectHeapMemory::getChildren() {
    MemoryPool* heap = globalMemory().getHeap();
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    children->ensureCapacity(256);
    ProcessHeapNodesLocal::HeapSnapshot snapshot = ProcessHeapNodesLocal::takeHeapSnapshot(heap);
    // Section nodes are made after the walk: making them may take heap memory.
    auto sectionNode = [](const ProcessHeapNodesLocal::SectionSnapshot& s) {
        SmartObject<ObjectHeapSection> node = makeObject<ObjectHeapSection>();
        node->m_pSection = s.address;
        node->m_size = s.size;
        node->m_id = s.id;
        node->m_bFree = s.free;
        node->m_extra = s.extra;
        return node;
    };
    SmartObject<ObjectString> summary[4];
    // The summary lines are added empty to hold the first four places and get their texts at the
    // end. This works because the vector refers to the same objects.
    for (auto& line : summary) {
        line = makeObject<ObjectString>();
        children->add(line.get());
    }
    for (size_t i = 0; i < snapshot.freeLists.size(); ++i) {
        SmartObject<ProcessObjectVector> group =
            makeObject<ProcessObjectVector>(String("Free") + ProcessHeapNodesLocal::decimal(snapshot.freeListNumbers[i]));
        for (const ProcessHeapNodesLocal::SectionSnapshot& s : snapshot.freeLists[i]) group->addObject(sectionNode(s).get());
        children->add(group.get());
    }
    for (const ProcessHeapNodesLocal::SectionSnapshot& s : snapshot.sections) children->add(sectionNode(s).get());

    // The section figures come from the snapshot, but the commit size and the search, split and
    // merge counters are read now, after the nodes were made. The two sets can differ by what
    // making the nodes took from the heap.
    uint32_t committed = heap->getCommitSize();
    summary[0]->m_string = String("Commited = 0x") + Integer::toHexString(committed) + " = " + ProcessHeapNodesLocal::decimal(committed) +
                           ", Allocated = 0x" + ProcessHeapNodesLocal::hex64(snapshot.usedSize) + " = " + ProcessHeapNodesLocal::decimal(snapshot.usedSize);
    summary[1]->m_string = String("Sections = ") + ProcessHeapNodesLocal::decimal(static_cast<int64_t>(snapshot.sections.size())) +
                           ", Free Sections = " + ProcessHeapNodesLocal::decimal(snapshot.freeCount);
    StringBuffer search;
    search.append("Search Count Ave/Max/Last = ").append(heap->getAveSearchCount());
    search.append(" / ").append(ProcessHeapNodesLocal::decimal(heap->getMaxSearchCount())).append(" / ").append(ProcessHeapNodesLocal::decimal(heap->getLastSearchCount()));
    summary[2]->m_string = search.toString();
    summary[3]->m_string =
        String("Split/Merge Count = ") + ProcessHeapNodesLocal::decimal(heap->getSplitCount()) + " / " + ProcessHeapNodesLocal::decimal(heap->getMergeCount());
    return children;
}

// ---------------------------------------------------------------------------
// Allocation counts by size

void ProcessTree::addAllocationCounts(TreeNode* parent) {
    if (!m_pModel) return;
    SmartObject<ObjectString> head = makeObject<ObjectString>();
    // The heading has to be the first child, but its totals are known only after the loop, so it
    // is added empty and its text is set last.
    m_pModel->addItem(head.get(), parent);
    // getAllocCounts hands over a reference, which adopt takes without adding another, so the
    // array is released when this method returns.
    SmartObject<SparseArray> counts = SmartObject<SparseArray>::adopt(globalMemory().getAllocCounts());
    int64_t totalCount = 0, totalSize = 0;
    for (int size = 0; counts && size < counts->size(); ++size) {
        // The array's slots hold plain numbers stored as pointers; the index is the size and the
        // slot its count. They must be converted, never dereferenced.
        int64_t count = reinterpret_cast<intptr_t>(counts->get(size));
        if (count == 0) continue;
        // Each entry is labelled with its payload size in bytes.
        m_pModel->addItem(
            makeObject<ObjectString>(String("Count[") + ProcessHeapNodesLocal::decimal(size) + "] = " + ProcessHeapNodesLocal::decimal(count)).get(), parent);
        totalCount += count;
        // Three allocations of 16 bytes give the row "Count[16] = 3" and add 3 to the count and 48
        // to the size.
        totalSize += count * size;
    }
    head->m_string = String("Total count = ") + ProcessHeapNodesLocal::decimal(totalCount) + ", Total size = " + ProcessHeapNodesLocal::decimal(totalSize);
}

// ---------------------------------------------------------------------------
// The address space

namespace ProcessHeapNodesLocal {
namespace {

// The position of a name is the bit number of its Windows PAGE_ constant, from PAGE_NOACCESS as
// bit 0 to PAGE_WRITECOMBINE as bit 10, so the order must not change.
const char* const kProtectionNames[] = {"NOACCESS", "READONLY", "READWRITE", "WRITECOPY", "EXECUTE", "EXECUTE_READ",
                                        "EXECUTE_READWRITE", "EXECUTE_WRITECOPY", "GUARD", "NOCACHE", "WRITECOMBINE"};

// The strings are built on first use and kept for the life of the process, as a walk over the
// address space asks for them once or twice for each region in use.
const std::vector<String>& protectionStrings() {
    static const std::vector<String>* s_names = [] {
        auto* names = new std::vector<String>;
        for (const char* name : kProtectionNames) names->push_back(String(name));
        return names;
    }();
    return *s_names;
}

}  // namespace
}  // namespace ProcessHeapNodesLocal

String ObjectVirtualMemory::protectionNames(uint32_t protect) {
    String text;
    const std::vector<String>& names = ProcessHeapNodesLocal::protectionStrings();
    // Puts a space before each name, which is why regionText writes "Protect =" without one: 0x104
    // gives " READWRITE GUARD". Bits beyond the table are ignored, and 0 gives an empty text.
    for (size_t bit = 0; bit < names.size(); ++bit)
        if (protect & (1u << bit)) text = text + " " + names[bit];
    return text;
}

String ObjectVirtualMemory::stateName(uint32_t state) {
    switch (state) {
    case MEM_COMMIT: return String("Commit");
    case MEM_RESERVE: return String("Reserve");
    case MEM_FREE: return String("Free");
    // A value outside the three known states is shown as its number and not hidden.
    default: return Integer::toHexString(state);
    }
}

String ObjectVirtualMemory::typeName(uint32_t type) {
    switch (type) {
    case MEM_IMAGE: return String("Image");
    case MEM_MAPPED: return String("Mapped");
    case MEM_PRIVATE: return String("Private");
    default: return Integer::toHexString(type);
    }
}

String ObjectVirtualMemory::regionText(const MemoryInfo& info) {
    String text = ObjectReference::toString(info.baseAddress) + ", Size = " +
                  ProcessHeapNodesLocal::decimal(static_cast<int64_t>(info.regionSize / 4096)) + " pages" + ", State = " + stateName(info.state);
    // Windows leaves the type and protection of a free region undefined, so the text stops here.
    if (info.state == MEM_FREE) return text;
    text = text + ", Type = " + typeName(info.type) + ", Protect =" + protectionNames(info.protect);
    // The protection given at allocation is mentioned only where it was changed afterwards, which
    // keeps the usual line short.
    if (info.allocationProtect != info.protect)
        text = text + ", AllocationProtect =" + protectionNames(info.allocationProtect);
    return text;
}

// Walks the address space from 0 upwards, one region at a time, and sorts the regions into groups.
// The walk ends when getMemoryInfo has no further region to report, and the count is added as the
// last line.
SmartObject<VectorObject> ObjectVirtualMemory::getChildren() {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    children->ensureCapacity(32);
    SmartObject<ProcessObjectVector> groups[4];
    const char* names[4] = {"Free", "Image", "Other", "All"};
    for (int i = 0; i < 4; ++i) {
        groups[i] = makeObject<ProcessObjectVector>(String(names[i]));
        children->add(groups[i].get());
    }
    int64_t count = 0;
    uintptr_t address = 0;
    MemoryInfo info{};
    while (GlobalMemory::getMemoryInfo(reinterpret_cast<const void*>(address), &info)) {
        ++count;
        String text = regionText(info);
        uintptr_t base = reinterpret_cast<uintptr_t>(info.baseAddress);
        SmartObject<Object> node;
        // Only committed memory has contents to look at, so only it gets a block node with base
        // and size; reserved and free regions are plain text.
        if (info.state == MEM_COMMIT)
            node = SmartObject<Object>(makeObject<ObjectVirtualMemoryBlock>(text, base, info.regionSize).get());
        else
            node = SmartObject<Object>(makeObject<ObjectString>(text).get());
        // The state is tested before the type because the type means nothing for a free region.
        // Reserved memory is sorted by its type like committed memory, so a reserved private
        // region lands in "Other".
        int group = info.state == MEM_FREE ? 0 : (info.type == MEM_IMAGE ? 1 : 2);
        groups[group]->addObject(node.get());
        // "All" gets the same node object as the specific group, not a second one.
        groups[3]->addObject(node.get());
        uintptr_t next = base + info.regionSize;
        // Continues at the end of the region: base 0x10000 with size 0x3000 leads to 0x13000. The
        // test ends the walk where the sum wraps round at the top of the address space or would
        // not advance, which would otherwise loop forever.
        if (next <= base || next <= address) break;
        address = next;
    }
    children->add(makeObject<ObjectString>(ProcessHeapNodesLocal::decimal(count) + " virtual memory blocks").get());
    return children;
}

// ---------------------------------------------------------------------------
// The allocation timing test

namespace ProcessHeapNodesLocal {
namespace {

// Each timing makes kPasses rounds over kBlocks blocks, one million allocations and as many frees.
// The block arrays live on the stack, so raising kBlocks raises the stack use of the thread that
// runs the test.
constexpr int kBlocks = 1000;
constexpr int kPasses = 1000;

// Allocates a full set of blocks before freeing any, so that the allocator has kBlocks objects
// live at once in each pass. The measured time includes the calls of sizeOf.
int64_t timeObjectPasses(int (*sizeOf)(int index)) {
    void* blocks[kBlocks];
    int32_t sizes[kBlocks];
    int64_t start = System::currentTimeMillis();
    for (int pass = 0; pass < kPasses; ++pass) {
        for (int i = 0; i < kBlocks; ++i) {
            // The size is remembered because globalFreeObject needs the size the block was
            // allocated with, and a random sizeOf would not give it again.
            sizes[i] = sizeOf(i);
            blocks[i] = globalAllocObject(static_cast<size_t>(sizes[i]));
        }
        for (int i = 0; i < kBlocks; ++i) globalFreeObject(blocks[i], static_cast<size_t>(sizes[i]));
    }
    return System::currentTimeMillis() - start;
}

int64_t timeGlobalPasses() {
    void* blocks[kBlocks];
    int64_t start = System::currentTimeMillis();
    for (int pass = 0; pass < kPasses; ++pass) {
        // Sizes grow in steps of 4 from 512 to 4508 bytes, the last being 512 + 4 * 999.
        // globalFree takes no size, so none is kept.
        for (int i = 0; i < kBlocks; ++i) blocks[i] = globalAlloc(static_cast<size_t>(512 + 4 * i));
        for (int i = 0; i < kBlocks; ++i) globalFree(blocks[i]);
    }
    return System::currentTimeMillis() - start;
}

String resultLine(const char* label, int64_t elapsed) {
    return String(label) + decimal(static_cast<int32_t>(elapsed)) + " msec";
}

}  // namespace
}  // namespace ProcessHeapNodesLocal

// Opening the node through the tree runs this on the worker thread by way of MemoryTestRun, so it
// works only on its own data and returns finished lines without touching the model.
SmartObject<VectorObject> ObjectMemoryTest::getChildren() {
    CursorHelper wait = globalCodeModule().setWaitCursor();
    SmartObject<VectorObject> lines = makeObject<VectorObject>();
    lines->ensureCapacity(256);
    auto add = [&](const char* label, int64_t elapsed) {
        lines->add(makeObject<ObjectString>(ProcessHeapNodesLocal::resultLine(label, elapsed)).get());
    };
    // The added 1 keeps a size from being zero: the remainder 0 to 63 becomes 1 to 64.
    add("Object Random 64 = ", ProcessHeapNodesLocal::timeObjectPasses([](int) { return std::rand() % 64 + 1; }));
    add("Object Random 128 = ", ProcessHeapNodesLocal::timeObjectPasses([](int) { return std::rand() % 128 + 1; }));
    add("Object Random 256 = ", ProcessHeapNodesLocal::timeObjectPasses([](int) { return std::rand() % 256 + 1; }));
    // Sizes rise from 1 to 512 and then start again at 1, so the last of the 1000 blocks, index
    // 999, has 488 bytes.
    add("Object Sequential 512 = ", ProcessHeapNodesLocal::timeObjectPasses([](int i) { return i % 512 + 1; }));
    add("Global = ", ProcessHeapNodesLocal::timeGlobalPasses());
    wait.end();
    return lines;
}

namespace ProcessHeapNodesLocal {
namespace {

// One run of the test on the worker thread; the lines go back to the tree
// on the UI thread, which holds the references of the run.
class MemoryTestRun : public WithInterfaces<CodeObject, ActionListener> {
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The references keep tree and node alive while the worker runs, even if the viewer closes
    // meanwhile; the destructor gives them back.
    MemoryTestRun(ProcessTree* tree, ObjectMemoryTest* node) : m_pTree(tree), m_pNode(node) {
        m_pTree->AddRef();
        m_pNode->AddRef();
    }
    // Made on the UI thread, so that the worker touches no count of ours.
    void preparePost() {
        SmartObject<ActionEvent> event = makeObject<ActionEvent>(nullptr, 0, String());
        m_post = SmartObject<RunnableAction>::adopt(new RunnableAction(static_cast<ActionListener*>(this), event.get()));
    }
    ~MemoryTestRun() override {
        m_pNode->Release();
        m_pTree->Release();
    }
    // On the worker thread.
    void run(ObjectActionContext*) {
        // The lines are complete before the post is queued, and the UI thread reads them only when
        // the post runs, so the two threads do not use m_lines at the same time.
        m_lines = m_pNode->getChildren();
        EventQueue::invokeLater(m_post.get());
    }
    // On the UI thread.
    void actionPerformed(ActionEvent*) override {
        m_pTree->takeMemoryTestResults(m_pNode, m_lines.get());
        // The lines are not needed once the tree has seen them, whether it took them or not.
        m_lines = nullptr;
        // The post and this run hold each other; the queue holds the post
        // while it runs, so letting it go here ends the cycle afterwards.
        m_post = nullptr;
    }

private:
    ProcessTree* m_pTree;
    ObjectMemoryTest* m_pNode;
    SmartObject<VectorObject> m_lines;
    SmartObject<RunnableAction> m_post;
};

LARK_BEGIN_INTERFACE_MAP(MemoryTestRun, CodeObject)
LARK_INTERFACE(MemoryTestRun, ActionListener)
LARK_END_INTERFACE_MAP()

}  // namespace
}  // namespace ProcessHeapNodesLocal

// Starts the test for a node in the background and returns at once; the results arrive through
// takeMemoryTestResults. Without a model, or for a node of another kind, nothing happens.
void ProcessTree::startMemoryTest(TreeNode* node) {
    Object* object = m_pModel ? m_pModel->getNodeObject(node) : nullptr;
    if (!object || !ObjectMemoryTest::s_class.isKindOf(object)) return;
    SmartObject<ProcessHeapNodesLocal::MemoryTestRun> run = makeObject<ProcessHeapNodesLocal::MemoryTestRun>(this, static_cast<ObjectMemoryTest*>(object));
    // From here the run and its post hold each other, so the run outlives the local reference
    // until actionPerformed breaks the cycle.
    run->preparePost();
    SmartObject<ActionThread> thread =
        makeObject<ActionThread>(run.get(), ActionThread::operation(&ProcessHeapNodesLocal::MemoryTestRun::run));
    ObjectActionContext ctx(object, m_pActions);
    thread->start(&ctx);
}

// Called on the UI thread when a run is done. The node is looked up again by its object because
// the tree may have been refilled since the start, which would make a remembered TreeNode stale.
void ProcessTree::takeMemoryTestResults(Object* testNode, VectorObject* lines) {
    if (!m_pModel || !lines) return;
    TreeNode* node = m_pModel->findNode(testNode, nullptr);
    // A node closed (or gone) meanwhile runs the test again when it opens.
    if (!node || !m_pModel->isNodeExpanded(node) || m_pModel->getChildCount(node) > 0) return;
    for (int i = 0; i < lines->size(); ++i) m_pModel->addItem(static_cast<Object*>(lines->get(i)), node);
}

void registerProcessHeapNodeClasses() {
    // Names the same six classes as the LARK_IMPLEMENT_CLASS lines of this source; a node class
    // added there belongs here too.
    registerInspectorNodes({&ObjectHeapMemory::s_class, &ObjectHeapSection::s_class, &ObjectShowGlobalMemory::s_class,
                              &ObjectVirtualMemory::s_class, &ObjectVirtualMemoryBlock::s_class,
                              &ObjectMemoryTest::s_class});
}
