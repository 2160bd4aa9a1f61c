// The archived forms of the collections. Loading never trusts a count: slots
// are made as their elements arrive, so a count that the input cannot back
// ends in EArchive long before it could exhaust memory.
#include "archive/Archive.h"
#include "io/ByteReader.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/ObjectGroup.h"
#include "util/Vector.h"

namespace {

// Elements made ahead of the input at most, when a vector is loaded.
constexpr int kLoadStep = 4096;
// Raw elements are archived four bytes each.
constexpr int kRawSize = CollectionImpl::kArchivedElementSize;

[[noreturn]] void badFormat(Archive& ar) { throwArchiveException(EArchive::kBadFormat, ar.getName()); }

// A count read for something held in an int-sized field.
int readElementCount(Archive& ar) {
    uint32_t n = ar.readCount();
    if (n > static_cast<uint32_t>(INT32_MAX)) badFormat(ar);
    return static_cast<int>(n);
}

}  // namespace

// In a namespace of this file's own: the library's sources are compiled
// together, and another of them has a helper of this name.
namespace CollectionArchiveLocal {
namespace {
// The raw block: four bytes per element (the low half of each slot word),
// least significant byte first and never swapped; read back zero-extended,
// or sign-extended for the int set. Kept out of line: its buffer must not
// weigh on the stack of nested object reads.
__attribute__((noinline)) void serializeRaw(Archive& ar, void* p, int n, bool isSigned) {
    uint8_t block[kRawSize * 256];
    for (int done = 0; done < n;) {
        int count = n - done < 256 ? n - done : 256;
        uint32_t bytes = static_cast<uint32_t>(count * kRawSize);
        if (ar.IsStoring()) {
            for (int i = 0; i < count; ++i) {
                uintptr_t word;
                std::memcpy(&word, CollectionImpl::slotAt(p, done + i), sizeof word);
                ByteReader::encode(word, block + i * kRawSize, kRawSize, ByteReader::littleEndian);
            }
            ar.write(block, bytes);
        } else {
            if (ar.read(block, bytes) != bytes) throwArchiveException(EArchive::kEndOfFile, ar.getName());
            ByteReader raw(block, bytes);
            for (int i = 0; i < count; ++i) {
                uint32_t low = raw.u32();
                uintptr_t word = isSigned ? static_cast<uintptr_t>(static_cast<intptr_t>(static_cast<int32_t>(low))) : low;
                std::memcpy(CollectionImpl::slotAt(p, done + i), &word, sizeof word);
            }
        }
        done += count;
    }
}
}  // namespace
}  // namespace CollectionArchiveLocal

// With the serialize flag, each slot through the set's serialize; otherwise
// the raw block.
void CollectionImpl::serializeElements(Archive& ar, void* p, int n) const {
    if (n <= 0) return;
    if (m_nKind & kMethodsSerialize) {
        for (int i = 0; i < n; ++i) m_type->serialize(slotAt(p, i), ar);
        return;
    }
    CollectionArchiveLocal::serializeRaw(ar, p, n, m_type == getIntSlotMethods() || m_type == getIntMethods());
}

namespace {

// A refused load empties the collection: what it holds may hold it in turn
// (an element that refers back to the list being read), and such a cycle
// would keep the half-read graph alive once the archive lets go of it.
template <class Collection, class Load>
void clearingOnRefusal(Collection& collection, Load load) {
    try {
        load();
    } catch (...) {
        collection.clear();
        throw;
    }
}

}  // namespace

// The count, then the elements. Loading replaces the contents: existing
// elements are overwritten, those beyond the count destroyed.
void VectorImpl::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeCount(static_cast<uint32_t>(m_size));
        serializeElements(ar, m_data, m_size);
        return;
    }
    int n = readElementCount(ar);
    clearingOnRefusal(*this, [&] {
        if (n <= m_size) {
            setSize(n);
            serializeElements(ar, m_data, n);
            return;
        }
        serializeElements(ar, m_data, m_size);
        while (m_size < n) {
            int from = m_size;
            setSize(n - from < kLoadStep ? n : from + kLoadStep);
            serializeElements(ar, get(from), m_size - from);
        }
    });
}

// The count, then the elements from head to tail. Loading appends.
void LinkedListImpl::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeCount(static_cast<uint32_t>(m_nCount));
        for (Entry* e = m_pNodeHead; e; e = e->next) serializeElements(ar, &e->data, 1);
        return;
    }
    int n = readElementCount(ar);
    clearingOnRefusal(*this, [&] {
        for (int i = 0; i < n; ++i) {
            Entry* e = newEntry(m_pNodeTail, nullptr);
            setTail(e);
            serializeElements(ar, &e->data, 1);
        }
    });
}

namespace {

// The set that an archived type code names for one half of a table now
// typed `current` and holding `count` entries:
// - the code names one of the eight element types;
// - a String half stays String (the String-keyed and String-valued tables
//   hand their slots out as Strings), and a key half of words or objects
//   does not become String (its callers pass words to be hashed, not
//   Strings);
// - a table holding entries keeps the types its slots were made with.
ITypeMethods* archivedType(Archive& ar, uint8_t code, ITypeMethods* current, int count, bool isKey) {
    ITypeMethods* methods = CollectionImpl::mapType(code);
    if (!methods) badFormat(ar);
    uint8_t currentCode = typeCodeOf(current);
    bool wasString = currentCode == 5, isString = code == 5;
    if (wasString != isString && (wasString || isKey)) badFormat(ar);
    if (count == 0) return methods;
    if (currentCode != code) badFormat(ar);
    return current;
}

}  // namespace

// The count, the key and the value type codes, then per bucket from 0 and
// per chain from its head: key, value. Loading adds to the table and links
// each entry at the head of its chain; the bucket count is not archived.
void HashTableImpl::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeCount(static_cast<uint32_t>(m_nCount));
        ar.writeByte(typeCodeOf(getKeyType()));
        ar.writeByte(typeCodeOf(getValueType()));
        if (!m_pHashTable) return;
        for (uint32_t b = 0; b < m_nHashTableSize; ++b) {
            for (Assoc* e = m_pHashTable[b]; e; e = e->next) {
                m_keyType.serializeElements(ar, getKey(e), 1);
                m_valueType.serializeElements(ar, getValue(e), 1);
            }
        }
        return;
    }
    int n = readElementCount(ar);
    uint8_t keyCode = ar.readByte();
    uint8_t valueCode = ar.readByte();
    ITypeMethods* keys = archivedType(ar, keyCode, getKeyType(), m_nCount, true);
    ITypeMethods* values = archivedType(ar, valueCode, getValueType(), m_nCount, false);
    setTypes(keys, values);
    bool objectKeys = keyCode <= 1;
    clearingOnRefusal(*this, [&] { loadEntries(ar, n, objectKeys); });
}

void HashTableImpl::loadEntries(Archive& ar, int n, bool objectKeys) {
    for (int i = 0; i < n; ++i) {
        Assoc* e = newAssoc();
        try {
            m_keyType.serializeElements(ar, getKey(e), 1);
            m_valueType.serializeElements(ar, getValue(e), 1);
            // An object key is hashed through the object itself.
            if (objectKeys && !*static_cast<void**>(getKey(e))) badFormat(ar);
        } catch (...) {
            freeAssoc(e);
            throw;
        }
        addAssoc(e, m_keyType.hashKey(getKey(e)));
    }
}

// The content as one object reference: null, the single object or the
// vector of several. Loading empties the group and keeps the reference that
// the archive hands over.
void ObjectGroup::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << m_pContent;
        return;
    }
    clear();
    m_pContent = ar.readObject();
}
