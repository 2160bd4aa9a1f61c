// The nodes of a parsed executable's structure tree that belong to the PE
// readers: the named list node, the numbered node of one section, and the
// base-relocation block and entry, which show each relocation with the
// function of the program model it points to. SectionTable turns a table
// of 40-byte section headers into a "Sections" list.
//
// Base-relocation block: VirtualAddress (4), SizeOfBlock (4), then
// (SizeOfBlock - 8) / 2 entries of 16 bits (type in the top 4 bits, offset
// in the page in the low 12). Nothing is read outside the bytes the
// walker hands over; a block that reaches past them shows the entries that
// are there.
#pragma once

#include <cstddef>
#include <cstdint>

#include "props/ObjectCollection.h"

class ObjectFilePE;

class ObjectVectorPE : public ObjectVector {
    LARK_DECLARE_CLASS(ObjectVectorPE)
public:
    ObjectVectorPE() {}
    explicit ObjectVectorPE(const String& name) : ObjectVector(name) {}
};

// Shown as "1 = .text". It has no class record of its own: it answers
// ObjectVectorPE's and lives in the global heap.
class ObjectPESectionEntry : public ObjectVectorPE {
public:
    ObjectPESectionEntry(const String& text, int index) : m_text(text), m_index(index) {}

    String toString() const override;

    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    String m_text;
    int32_t m_index;
};

class ObjectPERelocationBlock : public ObjectVectorPE {
    LARK_DECLARE_CLASS(ObjectPERelocationBlock)
public:
    static constexpr uint16_t kHighLow = 3;

    ObjectPERelocationBlock() : m_data(nullptr), m_nLength(0), m_file(nullptr) {}

    // "1000 - 4": the block's address in hexadecimal and its entry count.
    String toString() const override;
    bool hasChildren() override { return true; }
    // The header record, the objects the relocations point to and one node
    // per entry; made anew on every call.
    SmartObject<VectorObject> getChildren() override;

    // Sets the block's bytes: length counts the bytes there are from data on.
    void setData(const uint8_t* data, size_t length);
    uint32_t getVirtualAddress() const;
    // (SizeOfBlock - 8) / 2, 0 below 8 bytes.
    int getEntryCount() const;
    // False for an entry outside the bytes.
    bool getEntry(int i, uint16_t* entry) const;

    const uint8_t* m_data;  // the block in the parsed bytes, not owned
    size_t m_nLength;       // bytes at m_data
    ObjectFilePE* m_file;   // not counted

private:
    void addRelocationObjects(VectorObject* children);
};

class ObjectPERelocationEntry : public ObjectAggregateWeak {
    LARK_DECLARE_CLASS(ObjectPERelocationEntry)
public:
    ObjectPERelocationEntry() : m_owner(nullptr), m_nEntry(0), m_nTarget(0), m_bHasTarget(false) {}

    // "0xa10 HIGHLOW - 0x1234", or the method's text after " - ".
    String toString() const override;

    ObjectPERelocationBlock* m_owner;  // not counted
    uint16_t m_nEntry;                 // the entry as stored
    uint32_t m_nTarget;                // stored word less the image base, for a HIGHLOW entry
    bool m_bHasTarget;                 // the word could be read
};

// A table of 40-byte section headers.
struct SectionTable {
    static constexpr int kHeaderSize = 40;

    const uint8_t* m_headers = nullptr;  // not owned
    int32_t m_tableSize = 0;             // 0 until known
    size_t m_nAvailable = 0;             // bytes readable at m_headers

    void init(const uint8_t* headers, int size, size_t available);
    int getSize(int count);
    // The "Sections" list, one numbered entry per header from 1; a header
    // cut short ends the list.
    SmartObject<ObjectVectorPE> buildSections(int count);
    // Adds the entry of the header at the offset; answers 40, or 0 when the
    // header is not all there.
    int appendSection(ObjectVectorPE* list, int index, int offset);
};

// Enters ObjectVectorPE, ObjectPERelocationEntry and ObjectPERelocationBlock
// into the class registry, in that order.
void registerPETreeClasses();
