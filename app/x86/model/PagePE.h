// The 4096-byte pages of the program model. A page keeps the decoded
// objects whose start lies in it, sorted by address, the entries of its
// base-relocation block as stored, and the offsets inside it that
// relocated words point to. Its kind is fixed when it is made: a code page
// orders objects by start and finds exact starts only; a data page finds
// the static object that contains an address.
#pragma once

#include "filesets/PlainArrays.h"
#include "props/ObjectCollection.h"

class ObjectFilePE;
class MethodPE;
struct SectionPE;

class PagePE : public ObjectVector {
    LARK_DECLARE_CLASS(PagePE)
public:
    PagePE();
    ~PagePE() override;

    // The page's start address in lower-case hexadecimal.
    String toString() const override;

    // The record of the section that holds the page; none here.
    virtual const SectionPE* getSectionBias() const { return nullptr; }
    // Orders an object of the page against a key: below 0 when it sorts
    // before, 0 when it answers for the key, above 0 after.
    virtual int compare(Object* element, int32_t key) const;

    // The index of an object answering for the key, or -2 minus the index
    // of the first object sorting after it.
    int search(int32_t key) const;
    void insert(Object* object, int32_t key);
    Object* find(int32_t key) const;
    uint32_t getStart() const { return static_cast<uint32_t>(m_nPage) << 12; }

    int32_t nextRelocationTarget(uint32_t address) const;
    int32_t nextRelocation(uint32_t address) const;

    int32_t m_nPage;               // address >> 12; -1 until the model sets it
    ShortArray m_arrRelocations;   // the block's entries as stored, in block order
    ShortArray m_arrRelocationTargets;  // offsets pointed to, sorted, no duplicates
    ObjectFilePE* m_pFile;         // not counted
};

class CodePagePE : public PagePE {
    LARK_DECLARE_CLASS(CodePagePE)
public:
    CodePagePE() {}

    const SectionPE* getSectionBias() const override;
    int compare(Object* element, int32_t key) const override;

    // The method starting at the address, or the entry of a jump table
    // starting there.
    MethodPE* findMethodAt(uint32_t address) const;
};

class DataPagePE : public PagePE {
    LARK_DECLARE_CLASS(DataPagePE)
public:
    DataPagePE() {}

    // With " Data", and " Read-Only" below the data section.
    String toString() const override;
    const SectionPE* getSectionBias() const override;
    int compare(Object* element, int32_t key) const override;
};
