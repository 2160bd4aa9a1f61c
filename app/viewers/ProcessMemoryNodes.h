// The inspector's views of the allocator: "Memory Map" with its counters,
// the fixed-size pools (all of them, the size classes of the string and
// object heaps, every block of every class pool), the section heap with
// its free lists, the live allocations by size, the allocation timing test
// and the address space of the process region by region.
//
// Nodes refer to the allocator's live structures by address and own none
// of them; every list is read when its node opens.
#pragma once

#include "core/Uncounted.h"
#include "ProcessViewer.h"

class FixedMemory;
class FixedMemoryPool;
class MemoryBlock;
struct MemoryInfo;

class ObjectMemoryMap : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectMemoryMap)
public:
    String toString() const override { return String("Memory Map"); }
    SmartObject<VectorObject> getChildren() override;
};

class ObjectShowFixedMemory : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectShowFixedMemory)
public:
    String toString() const override { return String("Fixed Memory"); }
    SmartObject<VectorObject> getChildren() override;
};

// The size-class pools of a pool set that have ever allocated.
class ObjectFixedMemoryPool : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectFixedMemoryPool)
public:
    ObjectFixedMemoryPool() : m_pClass(nullptr), m_pPool(nullptr) {}
    ObjectFixedMemoryPool(IClass* cls, FixedMemoryPool* pool) : m_pClass(cls), m_pPool(pool) {}
    SmartObject<VectorObject> getChildren() override;

    static SmartObject<VectorObject> listPools(IClass* cls, FixedMemoryPool* pool);

    IClass* m_pClass;          // not owned
    FixedMemoryPool* m_pPool;  // not owned
};

class ObjectMemStrings : public ObjectFixedMemoryPool {
    LARK_DECLARE_CLASS(ObjectMemStrings)
public:
    ObjectMemStrings();
    String toString() const override { return String("Strings"); }
};

class ObjectMemObjects : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectMemObjects)
public:
    ObjectMemObjects();
    String toString() const override { return String("Objects"); }
    SmartObject<VectorObject> getChildren() override { return ObjectFixedMemoryPool::listPools(m_pClass, m_pPool); }

    IClass* m_pClass;          // not owned
    FixedMemoryPool* m_pPool;  // not owned
};

// "Blocks": every block of every class pool, filled by the tree.
class ObjectMemBlocks : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectMemBlocks)
public:
    String toString() const override { return String("Blocks"); }
};

// "name[data size] = count": one pool, its blocks as children.
class ObjectFixedMemory : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectFixedMemory)
public:
    ObjectFixedMemory() : m_pClass(nullptr), m_pPool(nullptr) {}
    ObjectFixedMemory(IClass* cls, FixedMemory* pool) : m_pClass(cls), m_pPool(pool) {}
    String toString() const override;
    SmartObject<VectorObject> getChildren() override;
    bool hasProperties() override { return true; }
    SmartObject<VectorObject> getProperties() override;

    IClass* m_pClass;      // not owned, may be null
    FixedMemory* m_pPool;  // not owned
};

// One pool block: "0x<start> - 0x<end>, Size = n bytes".
class ObjectMemoryBlock : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectMemoryBlock)
public:
    ObjectMemoryBlock() : m_pClass(nullptr), m_pPool(nullptr), m_pBlock(nullptr), m_index(0) {}
    ObjectMemoryBlock(IClass* cls, FixedMemory* pool, MemoryBlock* block, const String& name, int32_t index);
    String toString() const override;
    bool hasChildren() override { return false; }
    bool hasProperties() override { return true; }
    SmartObject<VectorObject> getProperties() override;

    int getSize() const;
    const void* getStart() const { return m_pBlock; }
    SmartObject<VectorObject> getElements() const;
    // Appends the live elements of one block: objects of an object class as
    // themselves (the vector itself as a reference), anything else as a
    // reference to its address.
    static void collectElements(IClass* cls, FixedMemory* pool, MemoryBlock* block, Vector* out);

    IClass* m_pClass;        // not owned, may be null
    FixedMemory* m_pPool;    // not owned
    MemoryBlock* m_pBlock;   // not owned
    String m_name;
    int32_t m_index;
};

// Orders block nodes by the address of their block.
class MemoryBlockCompare final : public Uncounted<ICompare> {
public:
    int compare(void* element, void* key) override;
};

// One ObjectFixedMemory (no class) for every pool that exists.
SmartObject<VectorObject> listFixedMemories();

// The descriptor that lets the string heap be listed like a class pool.
IClass* string8Class();

// --- The section heap, allocation counts and the address space --------------------

class ObjectHeapMemory : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectHeapMemory)
public:
    String toString() const override { return String("Heap Memory"); }
    SmartObject<VectorObject> getChildren() override;
};

class ObjectHeapSection : public ProcessObjectBase {
    LARK_DECLARE_CLASS(ObjectHeapSection)
public:
    ObjectHeapSection() : m_pSection(nullptr), m_size(0), m_id(-1), m_bFree(false), m_extra(0) {}
    explicit ObjectHeapSection(const void* section);
    String toString() const override;

    const void* m_pSection;  // not owned
    uint32_t m_size;
    int32_t m_id;
    bool m_bFree;
    uint8_t m_extra;
};

class ObjectShowGlobalMemory : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectShowGlobalMemory)
public:
    String toString() const override { return String("Global Memory"); }
};

class ObjectVirtualMemory : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectVirtualMemory)
public:
    String toString() const override { return String("Virtual Memory"); }
    SmartObject<VectorObject> getChildren() override;

    // The line of one region.
    static String regionText(const MemoryInfo& info);
    // " NAME" for each set bit from 0 to 10.
    static String protectionNames(uint32_t protect);
    static String stateName(uint32_t state);
    static String typeName(uint32_t type);
};

class ObjectVirtualMemoryBlock : public ProcessObjectBase {
    LARK_DECLARE_CLASS(ObjectVirtualMemoryBlock)
public:
    ObjectVirtualMemoryBlock() : m_address(0), m_size(0) {}
    ObjectVirtualMemoryBlock(const String& text, uint64_t address, uint64_t size)
        : m_text(text), m_address(address), m_size(size) {}
    String toString() const override { return m_text; }

    String m_text;
    uint64_t m_address;
    uint64_t m_size;
};

// --- The allocation timing test ------------------------------------------------------

class ObjectMemoryTest : public ProcessObjectCollection {
    LARK_DECLARE_CLASS(ObjectMemoryTest)
public:
    String toString() const override { return String("Memory Test"); }
    // Runs the five timed loops and answers their lines.
    SmartObject<VectorObject> getChildren() override;
};

void registerProcessMemoryNodeClasses();
void registerProcessHeapNodeClasses();
