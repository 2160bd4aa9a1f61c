/*
 * Keeps key and value slots of run-time types in a chained hash table, and wraps it in collection
 * classes that hand the slots out as pointers or Strings. Storing hashes the key, looks for its
 * entry with getAssoc and, if there is none, makes one with newAssoc and links it with addAssoc.
 * The bucket array comes into being with the first entry and goes when the last is freed. An entry
 * remembers its full hash and its bucket; resizing relies on the first and walking on the second,
 * so whatever relinks an entry must keep them right.
 */
#include "util/HashTable.h"

#include "lang/StringBuffer.h"
#include "lang/Throwable.h"
#include "memory/FixedMemory.h"

namespace {

// The position before the first entry.
__Position* const kBeforeFirst = reinterpret_cast<__Position*>(~static_cast<uintptr_t>(0));

// Accepts a null slot, so a pointer lookup returns null both for an absent key and for a stored
// null. loadString needs a real slot, and its callers test for one first.
void* loadPointer(const void* slot) { return slot ? *static_cast<void* const*>(slot) : nullptr; }
const String& loadString(const void* slot) { return *static_cast<const String*>(slot); }

}  // namespace

// ---------------------------------------------------------------------------
// HashTableImpl

HashTableImpl::HashTableImpl(int) : m_pHashTable(nullptr), m_nHashTableSize(kDefaultHashSize), m_nCount(0) {}

// Only the types change: slots already made are not converted. The types of a table that holds
// entries must therefore stay the same, or its slots would be compared and destroyed as the wrong
// kind.
void HashTableImpl::setTypes(int keyCode, int valueCode) {
    m_keyType.setType(keyCode);
    m_valueType.setType(valueCode);
}

void HashTableImpl::setTypes(ITypeMethods* keyMethods, ITypeMethods* valueMethods) {
    m_keyType.setType(keyMethods);
    m_valueType.setType(valueMethods);
}

HashTableImpl::Assoc** HashTableImpl::allocBuckets(uint32_t n) {
    size_t bytes = static_cast<size_t>(n) * sizeof(Assoc*);
    Assoc** buckets = static_cast<Assoc**>(globalAllocObject(bytes, "HashTableImpl", 0));
    if (!buckets) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    // A null head marks an empty chain, which every walk relies on.
    std::memset(buckets, 0, bytes);
    return buckets;
}

void HashTableImpl::freeBuckets() {
    if (!m_pHashTable) return;
    // The size passed must be the one that the array was allocated with, so m_nHashTableSize may
    // change only after this call. The entries themselves are not released.
    globalFreeObject(m_pHashTable, static_cast<size_t>(m_nHashTableSize) * sizeof(Assoc*));
    m_pHashTable = nullptr;
}

// A size of 0 is ignored. Since only the bucket array is replaced, the table must hold no entries,
// or they would be lost with their chains.
void HashTableImpl::initHashTable(uint32_t n, bool allocate) {
    if (n == 0) return;
    freeBuckets();
    if (allocate) m_pHashTable = allocBuckets(n);
    m_nHashTableSize = n;
}

void HashTableImpl::setHashSize(uint32_t n) {
    if (n == 0 || n == m_nHashTableSize) return;
    // Without buckets there is nothing to relink; newAssoc will allocate the new size when an
    // entry arrives.
    if (!m_pHashTable) {
        m_nHashTableSize = n;
        return;
    }
    // Relink every entry into the new buckets, keeping each chain's order.
    Assoc** buckets = allocBuckets(n);
    // The last entry of each new chain, so that appending takes one step and needs no walk down
    // the chain.
    Assoc** tails = static_cast<Assoc**>(globalAlloc(static_cast<size_t>(n) * sizeof(Assoc*)));
    if (!tails) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    std::memset(tails, 0, static_cast<size_t>(n) * sizeof(Assoc*));
    for (uint32_t b = 0; b < m_nHashTableSize; ++b) {
        for (Assoc* e = m_pHashTable[b]; e;) {
            Assoc* next = e->next;
            // The stored hash is reused, so no key is hashed again. An entry with hash 35 moves
            // from bucket 1 of 17 to bucket 5 of 10.
            uint32_t bucket = e->hash % n;
            e->bucket = bucket;
            e->next = nullptr;
            if (tails[bucket])
                tails[bucket]->next = e;
            else
                buckets[bucket] = e;
            tails[bucket] = e;
            e = next;
        }
    }
    globalFree(tails);
    // Must come before the new size is set, as it frees the old array by its old size.
    freeBuckets();
    m_pHashTable = buckets;
    m_nHashTableSize = n;
}

// The full hashes are compared first, so keys that merely share a bucket cost no key comparison:
// among 17 buckets, hashes 1 and 18 both lie in bucket 1, but only an equal hash reaches
// compareElements.
HashTableImpl::Assoc* HashTableImpl::getAssoc(const void* key, uint32_t hash) const {
    if (!m_pHashTable) return nullptr;
    for (Assoc* e = m_pHashTable[hash % m_nHashTableSize]; e; e = e->next)
        if (e->hash == hash && m_keyType.compareElements(getKey(e), key)) return e;
    return nullptr;
}

// Needs the bucket array, which newAssoc has made by then. It looks for no duplicates: if a load
// links the same key twice, getAssoc finds the entry linked last, as it is nearer the head.
void HashTableImpl::addAssoc(Assoc* e, uint32_t hash) {
    uint32_t bucket = hash % m_nHashTableSize;
    e->hash = hash;
    e->bucket = bucket;
    e->next = m_pHashTable[bucket];
    m_pHashTable[bucket] = e;
}

HashTableImpl::Assoc* HashTableImpl::newAssoc() {
    if (!m_pHashTable) m_pHashTable = allocBuckets(m_nHashTableSize);
    Assoc* e = static_cast<Assoc*>(hashTableAssocPool().alloc());
    if (!e) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    // The entry counts from here on but is in no chain until addAssoc. A caller that gives up in
    // between must hand it to freeAssoc, as loadEntries does.
    ++m_nCount;
    m_keyType.constructElements(getKey(e), 1);
    m_valueType.constructElements(getValue(e), 1);
    return e;
}

// Does not unlink, so the entry must already be out of its chain.
void HashTableImpl::freeAssoc(Assoc* e) {
    m_valueType.destructElements(getValue(e), 1);
    m_keyType.destructElements(getKey(e), 1);
    hashTableAssocPool().free(e);
    // The last entry takes the bucket array with it, so pointers into the array are dead after
    // this call.
    if (--m_nCount == 0) clear();
}

void HashTableImpl::put(const void* key, const void* value) {
    uint32_t hash = m_keyType.hashKey(key);
    Assoc* e = getAssoc(key, hash);
    // An existing entry keeps its key and its place and has only its value overwritten, so putting
    // a key twice leaves the count unchanged.
    if (!e) {
        e = newAssoc();
        m_keyType.assignElements(getKey(e), key);
        addAssoc(e, hash);
    }
    m_valueType.assignElements(getValue(e), value);
}

// The result points into the entry itself. It holds until the entry is freed; setHashSize relinks
// entries without moving them and leaves it valid.
void* HashTableImpl::get(const void* key) const {
    if (!m_pHashTable) return nullptr;
    Assoc* e = getAssoc(key, m_keyType.hashKey(key));
    return e ? getValue(e) : nullptr;
}

bool HashTableImpl::lookup(const void* key, void*& value) const {
    // On a miss, value keeps what the caller had in it.
    void* found = get(key);
    if (!found) return false;
    value = found;
    return true;
}

// Values are not hashed, so this visits every entry until one matches.
bool HashTableImpl::containsValue(const void* value) const {
    if (!m_pHashTable) return false;
    for (uint32_t b = 0; b < m_nHashTableSize; ++b)
        for (Assoc* e = m_pHashTable[b]; e; e = e->next)
            if (m_valueType.compareElements(value, getValue(e))) return true;
    return false;
}

bool HashTableImpl::remove(const void* key) {
    if (!m_pHashTable) return false;
    uint32_t hash = m_keyType.hashKey(key);
    // link is the address of the pointer that leads to the entry, be it a bucket head or a
    // previous entry's next, so both are unlinked the same way.
    for (Assoc** link = &m_pHashTable[hash % m_nHashTableSize]; *link; link = &(*link)->next) {
        Assoc* e = *link;
        if (e->hash != hash || !m_keyType.compareElements(getKey(e), key)) continue;
        *link = e->next;
        // The walk ends here because link may point into a bucket array that freeAssoc has just
        // released.
        freeAssoc(e);
        return true;
    }
    return false;
}

namespace {

// Entries in bucket order for a table being emptied, each read only after
// its chain's previous entry: the walk runs ahead of the releases, so an
// entry's link is read before the entry goes. The heads of buckets further
// on are loaded early, as entries lie in the order they were made, not in
// bucket order.
class DyingEntries {
public:
    using Assoc = HashTableImpl::Assoc;
    static constexpr uint32_t kBucketsAhead = 16;

    DyingEntries(Assoc** buckets, uint32_t count) : m_pBuckets(buckets), m_nCount(count), m_nBucket(0), m_pNext(nullptr) {}

    Assoc* next() {
        if (m_pNext) {
            Assoc* e = m_pNext;
            m_pNext = e->next;
            return e;
        }
        while (m_nBucket < m_nCount) {
            uint32_t b = m_nBucket++;
            // The bound keeps the early read inside the array: with 17 buckets only bucket 0 looks
            // ahead, to bucket 16.
            if (b + kBucketsAhead < m_nCount) __builtin_prefetch(m_pBuckets[b + kBucketsAhead]);
            if (Assoc* e = m_pBuckets[b]) {
                m_pNext = e->next;
                return e;
            }
        }
        // Further calls return null again, which clear needs both to fill a window larger than the
        // table and to drain it.
        return nullptr;
    }

private:
    Assoc** m_pBuckets;
    uint32_t m_nCount;
    uint32_t m_nBucket;
    Assoc* m_pNext;
};

// What releasing an entry reads first: the key's and the value's targets
// (a buffer or an object, for the kinds that hold one; any other slot
// makes a harmless hint).
void prefetchTargets(HashTableImpl::Assoc* e) {
    __builtin_prefetch(e->key);
    __builtin_prefetch(e->value);
}

}  // namespace

// Released a few entries behind the walk, whose loads of the coming entries
// and their keys and values overlap with the releases: in a large table
// each of them is a cache miss.
void HashTableImpl::clear() {
    if (m_pHashTable) {
        // Detached first, so that a value released on the way sees an empty table.
        Assoc** buckets = m_pHashTable;
        // m_nHashTableSize is left as it is, so a table that is filled again gets as many buckets
        // as before.
        uint32_t count = m_nHashTableSize;
        m_pHashTable = nullptr;
        m_nCount = 0;
        constexpr int kAhead = 8;
        Assoc* window[kAhead];
        DyingEntries entries(buckets, count);
        for (Assoc*& slot : window) {
            slot = entries.next();
            if (slot) prefetchTargets(slot);
        }
        // The window is a ring whose slots are refilled as their entries are released. With 10
        // entries it starts with 1 to 8; 9 and 10 take the slots of 1 and 2, nulls the rest, and
        // the first null met after 10 ends the loop. Entries are thus released in the order of the
        // walk.
        for (int i = 0;; i = (i + 1) % kAhead) {
            Assoc* e = window[i];
            if (!e) break;
            Assoc* ahead = entries.next();
            if (ahead) prefetchTargets(ahead);
            window[i] = ahead;
            m_valueType.destructElements(getValue(e), 1);
            m_keyType.destructElements(getKey(e), 1);
            hashTableAssocPool().free(e);
        }
        globalFreeObject(buckets, static_cast<size_t>(count) * sizeof(Assoc*));
    }
    m_nCount = 0;
}

// The marker only says that there is something to read; the first getNextAssoc finds the entry.
// Null means an empty table, or later the end of the walk.
__Position* HashTableImpl::getFirstAssoc() const { return m_nCount > 0 ? kBeforeFirst : nullptr; }

HashTableImpl::Assoc* HashTableImpl::firstInBucketsFrom(uint32_t bucket) const {
    for (uint32_t b = bucket; b < m_nHashTableSize; ++b)
        if (m_pHashTable[b]) return m_pHashTable[b];
    return nullptr;
}

// pos must not be null. It is moved on before the entry is handed out, so the caller may remove
// that entry and go on, but not the one that pos now names. With entries in buckets 2 and 5, the
// first call gives that of bucket 2 and leaves pos at the other; the second leaves it null.
void HashTableImpl::getNextAssoc(__Position*& pos, void** key, void** value) const {
    Assoc* e = pos == kBeforeFirst ? firstInBucketsFrom(0) : reinterpret_cast<Assoc*>(pos);
    Assoc* next = e->next ? e->next : firstInBucketsFrom(e->bucket + 1);
    pos = reinterpret_cast<__Position*>(next);
    if (key) *key = getKey(e);
    if (value) *value = getValue(e);
}

String HashTableImpl::toString() const {
    StringBuffer text(64);
    text.append("Map ").append(getKeyType()->getName()).append(" to ").append(getValueType()->getName());
    text.append(" Size = ").append(static_cast<int>(m_nCount));
    return text.toString();
}

// ---------------------------------------------------------------------------
// The collection objects. HashTable's and HashTableString's descriptors live
// with the class registry, which is built on them.

LARK_IMPLEMENT_CLASS(HashTableHelper, CollectionBase)
LARK_IMPLEMENT_CLASS(HashTableStringString, HashTableString)
LARK_IMPLEMENT_CLASS(HashTableMapString, HashTable)

HashTableHelper::~HashTableHelper() {}

// The table takes the address of a slot, not its content, so the pointer key is passed by the
// address of the parameter holding it.
void* HashTable::get(void* key) const { return loadPointer(m_table.get(&key)); }

void HashTable::getNextAssoc(__Position*& pos, void** key, void** value) const {
    AssocSlots slots = nextSlots(pos);
    if (key) *key = loadPointer(slots.key);
    if (value) *value = loadPointer(slots.value);
}

// The String is itself the slot, so its own address is passed.
void* HashTableString::get(const String& key) const { return loadPointer(m_table.get(&key)); }

void HashTableString::getNextAssoc(__Position*& pos, String* key, void** value) const {
    AssocSlots slots = nextSlots(pos);
    if (key) *key = loadString(slots.key);
    if (value) *value = loadPointer(slots.value);
}

String HashTableStringString::get(const String& key) const {
    void* slot = m_table.get(&key);
    // An absent key gives an empty String, which looks the same as a stored empty one.
    return slot ? loadString(slot) : String();
}

void HashTableStringString::getNextAssoc(__Position*& pos, String* key, String* value) const {
    AssocSlots slots = nextSlots(pos);
    if (key) *key = loadString(slots.key);
    if (value) *value = loadString(slots.value);
}

String HashTableMapString::get(void* key) const {
    void* slot = m_table.get(&key);
    return slot ? loadString(slot) : String();
}

// Either output may be null when the caller does not want it; pos moves on all the same.
void HashTableMapString::getNextAssoc(__Position*& pos, void** key, String* value) const {
    AssocSlots slots = nextSlots(pos);
    if (key) *key = loadPointer(slots.key);
    if (value) *value = loadString(slots.value);
}
