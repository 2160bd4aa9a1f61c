// A vector kept in sorted order and searched by halving, and a sparse array
// of word values in blocks of 256.
#pragma once

#include "core/Uncounted.h"
#include "util/Vector.h"

// Orders an element of a vector against a key: below 0 when the element
// sorts before the key, 0 when equal, above 0 when after.
class LARKOBJ_API ICompare : public IUnknown {
public:
    virtual int compare(void* element, void* key) = 0;

protected:
    ~ICompare() = default;
};

extern LARKOBJ_API const IID IID_ICompare;

// The default comparer: the element type's value order (for objects, their
// texts).
class LARKOBJ_API CompareType final : public SelfCounted<ICompare> {
public:
    explicit CompareType(ITypeMethods* methods) : m_type(methods) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override;
    int compare(void* element, void* key) override;
    InterfaceMap* getInterfaceMap() const;

    static void* operator new(size_t size);
    static void operator delete(void* p);

    static const InterfaceMapEntry s_interfaceEntries[];
    static InterfaceMap s_interfaceMap;

private:
    ~CompareType() override = default;

    ITypeMethods* m_type;
};

class LARKOBJ_API OrderedVector : public CollectionBase {
    LARK_DECLARE_DATA_OBJECT(OrderedVector)
public:
    OrderedVector();
    OrderedVector(Vector* v, ICompare* c);
    ~OrderedVector() override;

    void init(Vector* v, ICompare* c);
    // An index of an element equal to the key; -1 for a null key; else
    // -2 - p, where p is the position that keeps the order.
    int findIndex(void* key) const;
    int add(void* p);
    void* find(const String& key) const;
    void* get(int i) const;
    void remove(int i);
    int size() const { return m_pVector->size(); }
    void clear() { m_pVector->clear(); }
    void ensureCapacity(int n) { m_pVector->ensureCapacity(n); }
    Vector* getVector() const { return m_pVector; }

protected:
    // The same search against a text: -1 for an empty key.
    int findIndex(const String& key) const;

private:
    template <class Compare>
    int search(Compare compareAt) const;

    ICompare* m_pCompare;
    Vector* m_pVector;
};

class LARKOBJ_API SparseArray : public CollectionBase {
    LARK_DECLARE_DATA_OBJECT(SparseArray)
public:
    static constexpr int kShift = 8;

    SparseArray() : m_nShift(kShift) {}
    ~SparseArray() override;

    void* get(int i) const;
    void* Get(int i) const { return get(i); }
    void set(int i, void* value);
    void setAtGrow(int i, void* value);
    int add(void* value);
    int size() const;
    int GetCount() const;
    int GetNextIndex(int i) const;
    int GetPrevIndex(int i) const;
    int GetHeadPosition() const { return GetNextIndex(-1); }
    int GetTailPosition() const { return GetPrevIndex(size()); }
    void* GetNext(int& pos) const;
    void* GetPrev(int& pos) const;
    void removeAll();
    void trimToSize();
    // Blocks in the slots cut off are released.
    void setSize(int n);

private:
    Vector* blockAt(int b) const;

    VectorImpl m_blocks;  // element b: the block for indexes b << shift on, or null
    int32_t m_nShift;
};
