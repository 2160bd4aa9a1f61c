// The growable array: VectorImpl is the embeddable array itself, VectorHelper
// and its subclasses are the counted collection objects around one.
#pragma once

#include "util/Collection.h"

// Elements live in fixed-size slots and are handled through the type methods, so values go in and
// out as addresses. Slot addresses become stale when the block is replaced by growing or trimming.
class LARKOBJ_API VectorImpl : public CollectionImpl {
public:
    VectorImpl() : m_data(nullptr), m_size(0), m_capacity(0), m_nAllocated(0) {}
    // Clearing destroys the elements but keeps the block; the trim that follows frees it, because
    // the size is then 0.
    ~VectorImpl();
    // Two arrays never share a block.
    VectorImpl(const VectorImpl&) = delete;
    VectorImpl& operator=(const VectorImpl&) = delete;

    // Slot addresses; indexes are not checked.
    void* get(int i) const { return slotAt(m_data, i); }
    void* getElement(int i) const { return get(i); }
    void* elementAt(int i) const { return get(i); }
    void* firstElement() const { return get(0); }
    // Needs a non-empty array, since the index would otherwise be -1.
    void* lastElement() const { return get(m_size - 1); }

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    int capacity() const { return m_capacity; }
    void* elements() const { return m_data; }

    // At size and capacity 800 a request for 801 gives 900, and one for 1000 gives exactly 1000.
    // At 8192 the capacity becomes 9216 in a block of 12288 slots, so the next three steps move
    // nothing.
    void ensureCapacity(int n);
    void setSize(int n);
    void trimToSize();
    void clear();
    void removeAll() { clear(); }
    // The count is cut to what exists: at size 5, remove(3, 10) removes two elements.
    void remove(int index, int count);
    bool removeElement(const void* value);

    int add(const void* value);
    void addElement(const void* value) { add(value); }
    // Inserts count copies of one value. An index past the end leaves default elements between: at
    // size 3, add(5, v, 2) fills 5 and 6 and gives size 7.
    void add(int index, const void* value, int count);
    void insertElementAt(const void* value, int index) { add(index, value, 1); }
    void add(int index, const VectorImpl* other);
    // Returns the index of the first appended element, which is the old size.
    int addAll(const VectorImpl& other);
    // Replaces the contents but not the element type, which has to be set beforehand.
    void copy(const VectorImpl& other);
    // The slot must already exist; setAtGrow is the form that extends the array.
    void set(int i, const void* value) { assignElements(get(i), value); }
    void setElementAt(const void* value, int i) { set(i, value); }
    void setAtGrow(int i, const void* value);

    int indexOf(const void* value, int from) const;
    // A start of 0 or out of range means the last element.
    int lastIndexOf(const void* value, int from) const;
    bool contains(const void* value) const { return indexOf(value, 0) != -1; }

    String toString() const;
    void serialize(Archive& ar);

    LARK_DECLARE_RECORD_FIELDS()
    // The array's own fields, placed from base.
    static void addFields(ObjectFields* table, int32_t base);

private:
    // Moves raw bytes without constructing or destroying, so callers destroy the target slots
    // first and construct the vacated ones afterwards.
    void moveSlots(int to, int from, int count);

    // Needs slots >= m_size and leaves m_capacity for the caller to update.
    void replaceBlock(int slots, int line);

    char* m_data;
    int32_t m_size;
    // Keeps m_size <= m_capacity <= m_nAllocated.
    int32_t m_capacity;
    // Slots in the block; beyond m_capacity only once growth steps are
    // capped (see ensureCapacity).
    int32_t m_nAllocated;
};

class LARKOBJ_API VectorHelper : public CollectionBase {
    LARK_DECLARE_DATA_OBJECT(VectorHelper)
public:
    VectorHelper() {}
    ~VectorHelper() override;

    String toString() const override { return m_vector.toString(); }
    void serialize(Archive& ar) override { m_vector.serialize(ar); }

    void setType(int code) { m_vector.setType(code); }
    void setType(ITypeMethods* methods) { m_vector.setType(methods); }
    ITypeMethods* getType() const { return m_vector.getType(); }
    int size() const { return m_vector.size(); }
    bool isEmpty() const { return m_vector.isEmpty(); }
    void setSize(int n) { m_vector.setSize(n); }
    void trimToSize() { m_vector.trimToSize(); }
    void clear() { m_vector.clear(); }
    void removeAll() { m_vector.clear(); }
    void ensureCapacity(int n) { m_vector.ensureCapacity(n); }
    void remove(int index, int count) { m_vector.remove(index, count); }
    void* elements() const { return m_vector.elements(); }

    // Gives access to slot addresses, where Vector::get returns the word stored in the slot.
    VectorImpl& getImpl() { return m_vector; }
    const VectorImpl& getImpl() const { return m_vector; }

protected:
    VectorImpl m_vector;
};

// Untyped pointers (element type 2 unless changed right after construction).
class LARKOBJ_API Vector : public VectorHelper {
    LARK_DECLARE_CLASS(Vector)
public:
    Vector() {}

    // Reads the slot unchecked and adds no reference, even for a VectorObject.
    void* get(int i) const { return *static_cast<void**>(m_vector.get(i)); }
    int indexOf(void* p) const { return m_vector.indexOf(&p, 0); }
    int indexOf(void* p, int from) const { return m_vector.indexOf(&p, from); }
    int lastIndexOf(void* p, int from) const { return m_vector.lastIndexOf(&p, from); }
    // The 0 makes the search start at the last element.
    int lastIndexOf(void* p) const { return m_vector.lastIndexOf(&p, 0); }
    void set(int i, void* p) { m_vector.set(i, &p); }
    void setAtGrow(int i, void* p) { m_vector.setAtGrow(i, &p); }
    void add(void* p) { m_vector.add(&p); }
    void add(int i, void* p) { m_vector.add(i, &p, 1); }
    void addAll(const Vector* other) { m_vector.addAll(other->m_vector); }
    void copy(const Vector* other) { m_vector.copy(other->m_vector); }
};

// Owned Object pointers: the vector holds one reference per non-null element.
class LARKOBJ_API VectorObject : public Vector {
    LARK_DECLARE_CLASS(VectorObject)
public:
    // The type is set while the array is still empty, so no slot is handled under two types.
    VectorObject() { m_vector.setType(0); }
};

class LARKOBJ_API VectorString : public VectorHelper {
    LARK_DECLARE_CLASS(VectorString)
public:
    VectorString() { m_vector.setType(5); }

    // Returns a String of its own, so the result does not depend on the slot afterwards.
    String get(int i) const { return *static_cast<String*>(m_vector.get(i)); }
    int indexOf(const String& s) const { return m_vector.indexOf(&s, 0); }
    void set(int i, const String& s) { m_vector.set(i, &s); }
    void setAtGrow(int i, const String& s) { m_vector.setAtGrow(i, &s); }
    void add(const String& s) { m_vector.add(&s); }
    void add(int i, const String& s) { m_vector.add(i, &s, 1); }
    void addAll(const VectorString* other) { m_vector.addAll(other->m_vector); }
    void copy(const VectorString* other) { m_vector.copy(other->m_vector); }
};
