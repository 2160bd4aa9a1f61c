// The doubly linked list, walked by position: a position names one entry and
// stays valid while that entry is in the list. Entries come from one pool
// shared by all lists.
#pragma once

#include "util/Collection.h"

// Opaque position of an entry (its address); null is no entry.
struct __Position;

// The untyped core of the lists. Values go in as the address of a slot and come out as the address
// of the slot inside the entry; the element type held by CollectionImpl decides how slots are
// constructed, assigned, compared and destroyed. Callers must therefore pass an address that
// matches the type set.
class LARKOBJ_API LinkedListImpl : public CollectionImpl {
public:
    struct Entry {
        // Null in the tail entry, as prev is in the head entry.
        Entry* next;
        Entry* prev;
        // The element lives in this word itself: a pointer for LinkedListOf, a String object for
        // LinkedListString.
        void* data;  // one slot of the element type
    };

    LinkedListImpl() : m_pNodeHead(nullptr), m_pNodeTail(nullptr), m_nCount(0) {}
    // The number is ignored; no entries are reserved.
    explicit LinkedListImpl(int) : LinkedListImpl() {}
    ~LinkedListImpl() { clear(); }
    // Two lists never share entries.
    LinkedListImpl(const LinkedListImpl&) = delete;
    LinkedListImpl& operator=(const LinkedListImpl&) = delete;

    int size() const { return m_nCount; }
    // Null when the list is empty, so it can start a walk without a size check.
    __Position* getFirstEntry() const { return position(m_pNodeHead); }
    __Position* getLastEntry() const { return position(m_pNodeTail); }
    // The list must not be empty.
    void* getFirst() const { return &m_pNodeHead->data; }
    void* getLast() const { return &m_pNodeTail->data; }
    // Walk: start from getFirstEntry and call this while the position is not null. The position
    // has already moved on at return, so the entry just returned may be removed, but the one pos
    // now names may not.
    void* getNext(__Position*& pos) const;
    void* getPrev(__Position*& pos) const;
    // The position is not checked: it must name an entry still in a list. The address returned is
    // good until that entry is removed.
    void* get(__Position* pos) const { return &entry(pos)->data; }
    void* getData(__Position* pos) const { return get(pos); }
    // Assigns over the element in place, so the entry keeps its position and the count does not
    // change.
    void set(__Position* pos, const void* value) { assignElements(&entry(pos)->data, value); }

    __Position* addFirst(const void* value);
    __Position* addLast(const void* value);
    __Position* addBefore(__Position* pos, const void* value);
    __Position* addAfter(__Position* pos, const void* value);
    void addFirst(const LinkedListImpl* other);
    void addLast(const LinkedListImpl* other);

    void remove(__Position* pos);
    void removeFirst();
    void removeLast();
    void clear();

    // To visit every match, pass null first and then the position last returned, until the result
    // is null.
    __Position* find(const void* value, __Position* after) const;
    __Position* findIndex(int i) const;
    void moveSubList(__Position* first, __Position* last, __Position* after);
    void serialize(Archive& ar);

    LARK_DECLARE_RECORD_FIELDS()
    // The list's own fields, placed from base, its links with that pointer count.
    static void addFields(ObjectFields* table, int32_t base, int32_t pointerCount);

protected:
    // A position is the entry's address under another type, so both conversions are plain casts
    // and null stays null.
    static __Position* position(Entry* e) { return reinterpret_cast<__Position*>(e); }
    static Entry* entry(__Position* pos) { return reinterpret_cast<Entry*>(pos); }
    Entry* newEntry(Entry* previous, Entry* next);
    __Position* linkNew(Entry* previous, Entry* next, const void* value);
    // Does not touch the neighbours; the caller must have unlinked the entry already.
    void freeEntry(Entry* e);
    void setTail(Entry* e);

    Entry* m_pNodeHead;
    Entry* m_pNodeTail;
    int32_t m_nCount;
};

// The collection object around a LinkedListImpl. It forwards what does not depend on the element
// type; the derived classes add access to the values and choose the type in their constructors,
// while the list is still empty.
class LARKOBJ_API LinkedListHelper : public CollectionBase {
    LARK_DECLARE_DATA_OBJECT(LinkedListHelper)
public:
    LinkedListHelper() {}
    explicit LinkedListHelper(int) {}
    ~LinkedListHelper() override;

    void serialize(Archive& ar) override;

    void setType(int code) { m_list.setType(code); }
    void setType(ITypeMethods* methods) { m_list.setType(methods); }
    ITypeMethods* getType() const { return m_list.getType(); }
    int size() const { return m_list.size(); }
    void removeFirst() { m_list.removeFirst(); }
    void removeLast() { m_list.removeLast(); }
    void clear() { m_list.clear(); }
    __Position* getFirstEntry() const { return m_list.getFirstEntry(); }
    __Position* getLastEntry() const { return m_list.getLastEntry(); }
    void remove(__Position* pos) { m_list.remove(pos); }
    __Position* findIndex(int i) const { return m_list.findIndex(i); }
    void moveSubList(__Position* first, __Position* last, __Position* after) { m_list.moveSubList(first, last, after); }
    // Copies of all of other's elements, in other's order, before the head
    // or after the tail.
    void addFirst(const LinkedListHelper* other) { if (other) m_list.addFirst(&other->m_list); }
    // The null test has to come before the address of other's list is formed.
    void addLast(const LinkedListHelper* other) { if (other) m_list.addLast(&other->m_list); }

    // Gives the untyped list, where values are passed and returned as slot addresses instead of
    // typed values.
    LinkedListImpl& getImpl() { return m_list; }
    const LinkedListImpl& getImpl() const { return m_list; }

protected:
    LinkedListImpl m_list;
};

// The typed access that LinkedList (untyped pointers) and LinkedListObject
// (owned Object pointers) share; T is the pointed-to type.
template <class T>
class LinkedListOf : public LinkedListHelper {
public:
    using LinkedListHelper::addFirst;
    using LinkedListHelper::addLast;

    // Reads through the head entry, so the list must not be empty; the same holds for getLast.
    T* getFirst() const { return load(m_list.getFirst()); }
    T* getLast() const { return load(m_list.getLast()); }
    T* getNext(__Position*& pos) const { return load(m_list.getNext(pos)); }
    T* getPrev(__Position*& pos) const { return load(m_list.getPrev(pos)); }
    T* get(__Position* pos) const { return load(m_list.get(pos)); }
    // The list copies from a slot, so it gets the address of the parameter p, not p itself.
    // Passing p would store the first word of the object it points to.
    void set(__Position* pos, T* p) { m_list.set(pos, &p); }
    __Position* addFirst(T* p) { return m_list.addFirst(&p); }
    __Position* addLast(T* p) { return m_list.addLast(&p); }
    __Position* addBefore(__Position* pos, T* p) { return m_list.addBefore(pos, &p); }
    __Position* addAfter(__Position* pos, T* p) { return m_list.addAfter(pos, &p); }
    __Position* find(T* p, __Position* after) const { return m_list.find(&p, after); }

private:
    // The slot holds a T*, so its address is a T**, and one read gives the pointer.
    static T* load(void* slot) { return *static_cast<T**>(slot); }
};

// Sets no element type, so the one CollectionImpl starts with applies until setType is called.
class LARKOBJ_API LinkedList : public LinkedListOf<void> {
    LARK_DECLARE_CLASS(LinkedList)
public:
    LinkedList() {}
    explicit LinkedList(int) {}
};

// Element type 0 makes the list an owner of its objects. The getters still return the bare pointer
// and add no reference, so a caller that removes the entry and goes on using the object needs a
// reference of its own.
class LARKOBJ_API LinkedListObject : public LinkedListOf<Object> {
    LARK_DECLARE_CLASS(LinkedListObject)
public:
    LinkedListObject() { m_list.setType(0); }
    explicit LinkedListObject(int) : LinkedListObject() {}
};

class LARKOBJ_API LinkedListString : public LinkedListHelper {
    LARK_DECLARE_CLASS(LinkedListString)
public:
    // With type 5 the slot is itself a String, which is why the methods below cast the slot to
    // String* and pass &s directly.
    LinkedListString() { m_list.setType(5); }
    explicit LinkedListString(int) : LinkedListString() {}

    using LinkedListHelper::addFirst;
    using LinkedListHelper::addLast;

    // Returned by value, so the result outlives the entry. The list must not be empty.
    String getFirst() const { return *static_cast<String*>(m_list.getFirst()); }
    String getLast() const { return *static_cast<String*>(m_list.getLast()); }
    String getNext(__Position*& pos) const { return *static_cast<String*>(m_list.getNext(pos)); }
    String getPrev(__Position*& pos) const { return *static_cast<String*>(m_list.getPrev(pos)); }
    String get(__Position* pos) const { return *static_cast<String*>(m_list.get(pos)); }
    void set(__Position* pos, const String& s) { m_list.set(pos, &s); }
    __Position* addFirst(const String& s) { return m_list.addFirst(&s); }
    __Position* addLast(const String& s) { return m_list.addLast(&s); }
    __Position* addBefore(__Position* pos, const String& s) { return m_list.addBefore(pos, &s); }
    __Position* addAfter(__Position* pos, const String& s) { return m_list.addAfter(pos, &s); }
    __Position* find(const String& s, __Position* after) const { return m_list.find(&s, after); }
};
