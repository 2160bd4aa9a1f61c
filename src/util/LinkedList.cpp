/*
 * Builds, walks and takes apart a doubly linked list whose elements are handled as untyped slots.
 * Single inserts funnel through addBefore or addAfter into linkNew, which takes an entry from the
 * shared pool, joins it to its neighbours and then assigns the value. Removal runs the other way:
 * the neighbours are joined first, then freeEntry destroys the element and returns the entry to
 * the pool. The count moves with newEntry and freeEntry, so code that merely relinks entries
 * leaves it alone.
 */
#include "util/LinkedList.h"

#include "lang/Throwable.h"
#include "memory/FixedMemory.h"

// ---------------------------------------------------------------------------
// LinkedListImpl

LinkedListImpl::Entry* LinkedListImpl::newEntry(Entry* previous, Entry* next) {
    Entry* e = static_cast<Entry*>(linkedListEntryPool().alloc());
    if (!e) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    e->prev = previous;
    e->next = next;
    // Pool memory is raw, so the slot is constructed here before linkNew assigns to it.
    constructElements(&e->data, 1);
    ++m_nCount;
    return e;
}

void LinkedListImpl::freeEntry(Entry* e) {
    destructElements(&e->data, 1);
    linkedListEntryPool().free(e);
    --m_nCount;
}

void LinkedListImpl::setTail(Entry* e) {
    if (m_pNodeTail)
        m_pNodeTail->next = e;
    else
        m_pNodeHead = e;
    m_pNodeTail = e;
}

// pos must not be null on entry. It comes back as the following entry, or null after the last one,
// while the result is the slot of the entry it named before.
void* LinkedListImpl::getNext(__Position*& pos) const {
    Entry* e = entry(pos);
    pos = position(e->next);
    return &e->data;
}

void* LinkedListImpl::getPrev(__Position*& pos) const {
    Entry* e = entry(pos);
    pos = position(e->prev);
    return &e->data;
}

__Position* LinkedListImpl::addFirst(const void* value) { return addBefore(getFirstEntry(), value); }
__Position* LinkedListImpl::addLast(const void* value) { return addAfter(getLastEntry(), value); }

// A null pos stands for the head. In an empty list that is null too, so the new entry gets no
// neighbours and linkNew makes it both head and tail.
__Position* LinkedListImpl::addBefore(__Position* pos, const void* value) {
    Entry* at = entry(pos ? pos : getFirstEntry());
    return linkNew(at ? at->prev : nullptr, at, value);
}

__Position* LinkedListImpl::addAfter(__Position* pos, const void* value) {
    Entry* at = entry(pos ? pos : getLastEntry());
    return linkNew(at, at ? at->next : nullptr, value);
}

// A new entry between two neighbours (null at either end), holding a copy
// of the value.
__Position* LinkedListImpl::linkNew(Entry* previous, Entry* next, const void* value) {
    Entry* e = newEntry(previous, next);
    if (previous)
        previous->next = e;
    else
        m_pNodeHead = e;
    if (next)
        next->prev = e;
    else
        m_pNodeTail = e;
    assignElements(&e->data, value);
    return position(e);
}

void LinkedListImpl::addFirst(const LinkedListImpl* other) {
    if (!other) return;
    // Walking back from other's tail keeps other's order at our head; a list
    // added to itself stops at its old head.
    Entry* first = other->m_pNodeHead;
    // Adding [a, b] to itself gives [b, a, b], then [a, b, a, b]. By then the old a has a copy
    // before it, so without the stop at first the walk would run on into the copies.
    for (Entry* e = other->m_pNodeTail; e; e = e->prev) {
        addFirst(&e->data);
        if (e == first) break;
    }
}

void LinkedListImpl::addLast(const LinkedListImpl* other) {
    if (!other) return;
    Entry* last = other->m_pNodeTail;  // a list appended to itself stops at its old tail
    for (Entry* e = other->m_pNodeHead; e; e = e->next) {
        addLast(&e->data);
        if (e == last) break;
    }
}

// A null position is ignored, which makes removeFirst and removeLast harmless on an empty list.
void LinkedListImpl::remove(__Position* pos) {
    Entry* e = entry(pos);
    if (!e) return;
    if (e->prev)
        e->prev->next = e->next;
    else
        m_pNodeHead = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        m_pNodeTail = e->prev;
    freeEntry(e);
}

void LinkedListImpl::removeFirst() { remove(getFirstEntry()); }
void LinkedListImpl::removeLast() { remove(getLastEntry()); }

void LinkedListImpl::clear() {
    // Unlinked first, so that an element released on the way sees an empty list.
    Entry* e = m_pNodeHead;
    m_pNodeHead = m_pNodeTail = nullptr;
    while (e) {
        // The link is read before freeEntry, since the entry belongs to the pool afterwards.
        Entry* next = e->next;
        freeEntry(e);
        e = next;
    }
}

// The search begins with the entry behind after, or at the head when after is null; after itself
// is not tested.
__Position* LinkedListImpl::find(const void* value, __Position* after) const {
    for (Entry* e = after ? entry(after)->next : m_pNodeHead; e; e = e->next)
        if (isSameElements(value, &e->data)) return position(e);
    return nullptr;
}

__Position* LinkedListImpl::findIndex(int i) const {
    if (i < 0 || i >= m_nCount) return nullptr;
    Entry* e;
    // Walks from the nearer end. With 5 entries, index 2 takes two steps from the head, and index
    // 3 takes 5 - 1 - 3 = 1 step back from the tail.
    if (i <= m_nCount / 2) {
        e = m_pNodeHead;
        while (i-- > 0) e = e->next;
    } else {
        e = m_pNodeTail;
        for (int steps = m_nCount - 1 - i; steps > 0; --steps) e = e->prev;
    }
    return position(e);
}

// Moves the run first..last without copying elements, so positions and the count stay as they are.
// In [a, b, c, d], moving b..c after d gives [a, d, b, c]. first must not come after last, and
// after must lie outside the run, because it is used as an anchor once the run is cut out.
void LinkedListImpl::moveSubList(__Position* firstPos, __Position* lastPos, __Position* afterPos) {
    Entry* first = entry(firstPos);
    Entry* last = entry(lastPos);
    Entry* after = entry(afterPos);
    if (!first || !last) return;
    // Cut the run out.
    if (first->prev)
        first->prev->next = last->next;
    else
        m_pNodeHead = last->next;
    if (last->next)
        last->next->prev = first->prev;
    else
        m_pNodeTail = first->prev;
    // Put it back after `after`, or at the head.
    if (after) {
        last->next = after->next;
        if (after->next)
            after->next->prev = last;
        else
            m_pNodeTail = last;
        after->next = first;
        first->prev = after;
    } else {
        // If the run was the whole list, the cut left head and tail null, and the tail has to be
        // set again here.
        last->next = m_pNodeHead;
        if (m_pNodeHead)
            m_pNodeHead->prev = last;
        else
            m_pNodeTail = last;
        first->prev = nullptr;
        m_pNodeHead = first;
    }
}

// ---------------------------------------------------------------------------
// The collection objects

LARK_IMPLEMENT_CLASS(LinkedListHelper, CollectionBase)
LARK_IMPLEMENT_CLASS(LinkedList, LinkedListHelper)
LARK_IMPLEMENT_CLASS(LinkedListObject, LinkedListHelper)
LARK_IMPLEMENT_CLASS(LinkedListString, LinkedListHelper)

LinkedListHelper::~LinkedListHelper() {}

void LinkedListHelper::serialize(Archive& ar) {
    CollectionBase::serialize(ar);
    m_list.serialize(ar);
}
