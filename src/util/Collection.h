// What every typed collection shares: slots in raw memory whose behaviour
// comes from a method set chosen by an element-type code, and the counted
// base class of the collection objects.
//
// Element-type codes:
//   0 owned Object pointer (one reference per element)   4 integer
//   1 weak Object pointer                                5 String
//   2 plain pointer, never dereferenced                  6 String shown lower-cased
//   3 unsigned value                                     7 String held without a reference
//
// In memory every slot is one pointer-sized word, whatever the code: values
// of codes 2 to 4 are words (void*, uintptr_t, intptr_t), and a value pointer
// handed to a collection points to such a word, an Object pointer or a
// String. Archived forms keep four bytes per element.
#pragma once

#include "core/Class.h"
#include "reflect/DataObject.h"
#include "reflect/TypeMethods.h"

class FixedMemory;

class LARKOBJ_API CollectionImpl {
public:
    static constexpr int kSlotSize = sizeof(void*);
    // Bytes per element in every archived form, and in the collections' texts.
    static constexpr int kArchivedElementSize = 4;

    CollectionImpl();

    // An unknown code keeps the current set: every operation needs one.
    void setType(int code);
    void setType(ITypeMethods* methods);
    ITypeMethods* getType() const { return m_type; }
    // The set's kind flags, read once when the set is chosen.
    uint32_t getKind() const { return m_nKind; }
    static ITypeMethods* mapType(int code);
    int size() const { return kSlotSize; }

    void constructElements(void* p, int n) const;
    void destructElements(void* p, int n) const;
    void copyElements(void* dst, const void* src, int n) const;
    void serializeElements(Archive& ar, void* p, int n) const;
    int indexOf(const void* value, const void* first, int from, int to) const;
    bool isSameElements(const void* a, const void* b) const { return m_type->isSame(a, b); }
    bool compareElements(const void* a, const void* b) const { return m_type->equals(a, b); }
    void assignElements(void* dst, const void* value) const { m_type->assign(dst, value); }
    uint32_t hashKey(const void* value) const { return static_cast<uint32_t>(m_type->hashKey(value)); }

    static char* slotAt(void* p, int i) { return static_cast<char*>(p) + static_cast<ptrdiff_t>(i) * kSlotSize; }
    static const char* slotAt(const void* p, int i) {
        return static_cast<const char*>(p) + static_cast<ptrdiff_t>(i) * kSlotSize;
    }

    // The layout: "m_type" as a weak interface field.
    LARK_DECLARE_RECORD_FIELDS()
    static int32_t typeOffset() { return memberOffset(&CollectionImpl::m_type); }

protected:
    ITypeMethods* m_type;
    uint32_t m_nKind;
};

// The code that describes a set in an archive (codes 6 and 7 as 5), or 255.
LARKOBJ_API uint8_t typeCodeOf(ITypeMethods* methods);

class LARKOBJ_API CollectionBase : public ObjectRefCount {
    LARK_DECLARE_CLASS(CollectionBase)
public:
    CollectionBase() {}
    ~CollectionBase() override;
};

// The two entry pools that every linked list and every hash table share.
// Both are made once, during the library's static initialisation, and live
// for the whole process.
LARKOBJ_API FixedMemory& hashTableAssocPool();
LARKOBJ_API FixedMemory& linkedListEntryPool();

// Registers the collection classes and their field tables in their fixed
// order; the exit list detaches and releases the tables.
LARKOBJ_API void registerCollectionClasses();
LARKOBJ_API void deregisterCollectionClasses();
