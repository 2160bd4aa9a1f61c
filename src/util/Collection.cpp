/*
 * Carries out the slot operations that the typed collections share, describes the collections'
 * layouts in field tables and registers both. A CollectionImpl holds a method set and that set's
 * kind flags; the flags decide whether a run of slots can be handled as plain words or needs a
 * call into the set for each slot. The layout functions take a base offset, so a structure's
 * fields can be listed for the structure alone or for its place inside a helper class.
 * Registration goes from the basic structures to the collections built on them, and deregistration
 * takes the tables down from the other end.
 */
#include "util/Collection.h"

#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/OrderedVector.h"
#include "util/Vector.h"
#include "reflect/ObjectFields.h"

// ---------------------------------------------------------------------------
// CollectionImpl

CollectionImpl::CollectionImpl() : m_type(mapType(2)), m_nKind(m_type->getType()) {}

void CollectionImpl::setType(int code) { setType(mapType(code)); }

// Keeps m_nKind in step with m_type, because the element operations branch on the cached flags and
// then call the set. A null leaves both as they were: setType(8) gets null from mapType and
// changes nothing.
void CollectionImpl::setType(ITypeMethods* methods) {
    if (!methods) return;
    m_type = methods;
    m_nKind = methods->getType();
}

ITypeMethods* CollectionImpl::mapType(int code) {
    switch (code) {
        case 0: return getObjectMethods();
        case 1: return getObjectWeakRefMethods();
        case 2: return getReferenceMethods();
        case 3: return getDwordSlotMethods();
        case 4: return getIntSlotMethods();
        case 5: return getStringMethods();
        case 6: return getStringNoCaseMethods();
        case 7: return getStringWeakMethods();
        default: return nullptr;
    }
}

// Expects raw memory or slots already destructed, since whatever the slots held is overwritten
// without being released.
void CollectionImpl::constructElements(void* p, int n) const {
    if (n <= 0) return;
    if (n == 1)
        *static_cast<void**>(p) = nullptr;
    else
        std::memset(p, 0, static_cast<size_t>(n) * kSlotSize);
    // Without this flag the zeroed word is already the finished value, a null pointer or 0. With
    // it, construct is called on a slot that is already zero.
    if (!(m_nKind & kMethodsConstruct)) return;
    for (int i = 0; i < n; ++i) m_type->construct(slotAt(p, i));
}

void CollectionImpl::destructElements(void* p, int n) const {
    uint32_t kind = m_nKind;
    // Kinds with neither flag own nothing through their slots, so even a long array of them is
    // dropped without being read.
    if (!(kind & (kMethodsConstruct | kMethodsReferences))) return;
    // What a slot holds (a buffer, an object) is loaded a few slots ahead:
    // in a long array each is a cache miss. For other kinds a harmless hint.
    constexpr int kAhead = 8;
    for (int i = 0; i < n; ++i) {
        char* slot = slotAt(p, i);
        // The bound keeps the read inside the array: with n = 10, only i = 0 and i = 1 look ahead,
        // to slots 8 and 9.
        if (i + kAhead < n) __builtin_prefetch(*reinterpret_cast<void* const*>(slotAt(p, i + kAhead)));
        // The reference goes first, while the slot still holds its value; destruct ends the slot
        // itself. The memory is neither freed nor cleared here.
        if (kind & kMethodsReferences) m_type->remove(slot);
        if (kind & kMethodsConstruct) m_type->destruct(slot);
    }
}

// Copies by one of two routes. Kinds with the assign flag go slot by slot from the lowest up, so
// where the ranges overlap dst must lie below src, or a slot would be overwritten before it is
// read. Other kinds move as raw words, which allows overlap either way, but the old words in dst
// are replaced without a remove.
void CollectionImpl::copyElements(void* dst, const void* src, int n) const {
    if (n <= 0) return;
    uint32_t kind = m_nKind;
    if (kind & kMethodsAssign) {
        for (int i = 0; i < n; ++i) m_type->assign(slotAt(dst, i), slotAt(src, i));
        return;
    }
    std::memmove(dst, src, static_cast<size_t>(n) * kSlotSize);
    // The raw move duplicated the pointers, so each copy in dst needs a reference of its own; the
    // source slots keep theirs.
    if (kind & kMethodsReferences)
        for (int i = 0; i < n; ++i) m_type->add(slotAt(dst, i));
}

// Here first points to the slot of element from, not to element 0, while the answer is an index in
// the whole collection. With from = 3, a match in the third slot looked at gives 5. An empty range
// gives -1.
int CollectionImpl::indexOf(const void* value, const void* first, int from, int to) const {
    for (int i = from; i < to; ++i)
        if (m_type->isSame(value, slotAt(first, i - from))) return i;
    return -1;
}

// Recognises a set by its name, not its address, and gives 255 for null or a name not listed.
uint8_t typeCodeOf(ITypeMethods* methods) {
    if (!methods) return 255;
    String name = methods->getName();
    if (name.equals(String("String"))) return 5;
    // The owned and weak object sets are both matched by this name; only the reference flag tells
    // code 0 from code 1.
    if (name.equals(String("Object"))) return (methods->getType() & kMethodsReferences) ? 0 : 1;
    if (name.equals(String("Ref"))) return 2;
    if (name.equals(String("dword"))) return 3;
    if (name.equals(String("int"))) return 4;
    return 255;
}

// ---------------------------------------------------------------------------
// CollectionBase

LARK_IMPLEMENT_CLASS(CollectionBase, ObjectRefCount)

CollectionBase::~CollectionBase() {}

// ---------------------------------------------------------------------------
// Field tables: the layouts of the structures as records of the global
// namespace, and the helper classes' tables. The element names "Entry" and
// "Assoc*" name no type, so each becomes a zero-size binary type.

LARK_IMPLEMENT_RECORD_FIELDS(CollectionImpl)
LARK_IMPLEMENT_RECORD_FIELDS(VectorImpl)
LARK_IMPLEMENT_RECORD_FIELDS(LinkedListImpl)
LARK_IMPLEMENT_RECORD_FIELDS(HashTableImpl)
LARK_IMPLEMENT_FIELDS(VectorHelper)
LARK_IMPLEMENT_FIELDS(LinkedListHelper)
LARK_IMPLEMENT_FIELDS(HashTableHelper)
LARK_IMPLEMENT_FIELDS(OrderedVector)
LARK_IMPLEMENT_FIELDS(SparseArray)

// The method set of a CollectionImpl placed at base.
static void addTypeField(ObjectFields* table, const char* name, int32_t base) {
    FieldTable<>(table).addInterface(name, "ITypeMethods", base + CollectionImpl::typeOffset());
}

void CollectionImpl::getFields(ObjectFields* table) {
    addTypeField(table, "m_type", 0);
    table->setWeakReference(String());
}

// Offsets are counted from the start of the object that holds the vector, and base is the vector's
// place in it. With a base of 16, a member 8 bytes into the vector is recorded at 24.
void VectorImpl::addFields(ObjectFields* table, int32_t base) {
    FieldTable<>(table)
        .addArray("m_data", "byte", 0, base + memberOffset(&VectorImpl::m_data))
        .addInteger("m_size", base + memberOffset(&VectorImpl::m_size))
        .addInteger("m_capacity", base + memberOffset(&VectorImpl::m_capacity));
}

void VectorImpl::getFields(ObjectFields* table) { addFields(table, 0); }

// The caller chooses pointerCount for the two entry pointers: the list's own record passes 1, the
// helper's table 0.
void LinkedListImpl::addFields(ObjectFields* table, int32_t base, int32_t pointerCount) {
    FieldTable<>(table)
        .addPointer("m_pNodeHead", "Entry", pointerCount, base + memberOffset(&LinkedListImpl::m_pNodeHead))
        .addPointer("m_pNodeTail", "Entry", pointerCount, base + memberOffset(&LinkedListImpl::m_pNodeTail))
        .addInteger("m_nCount", base + memberOffset(&LinkedListImpl::m_nCount));
}

void LinkedListImpl::getFields(ObjectFields* table) { addFields(table, 0, 1); }

// Serves two tables that differ in more than their base. The helper form records the table size as
// an integer instead of a dword and adds the key and value method sets, which the plain record
// leaves out.
void HashTableImpl::addFields(ObjectFields* table, int32_t base, bool helperForm) {
    FieldTable<> fields(table);
    fields.addArray("m_pHashTable", "Assoc*", 0, base + memberOffset(&HashTableImpl::m_pHashTable));
    int32_t sizeOffset = base + memberOffset(&HashTableImpl::m_nHashTableSize);
    if (helperForm)
        fields.addInteger("m_nHashTableSize", sizeOffset);
    else
        fields.addDword("m_nHashTableSize", sizeOffset);
    fields.addInteger("m_nCount", base + memberOffset(&HashTableImpl::m_nCount));
    if (!helperForm) return;
    addTypeField(table, "m_keyType", base + memberOffset(&HashTableImpl::m_keyType));
    addTypeField(table, "m_valueType", base + memberOffset(&HashTableImpl::m_valueType));
}

void HashTableImpl::getFields(ObjectFields* table) { addFields(table, 0, false); }

// One base serves both the method set and the vector's members, which is right only while the
// CollectionImpl part lies at the very start of m_vector. LinkedListHelper relies on the same
// layout.
void VectorHelper::getFields(ObjectFields* table) {
    int32_t base = memberOffset(&VectorHelper::m_vector);
    addTypeField(table, "m_type", base);
    VectorImpl::addFields(table, base);
}

void LinkedListHelper::getFields(ObjectFields* table) {
    int32_t base = memberOffset(&LinkedListHelper::m_list);
    addTypeField(table, "m_type", base);
    LinkedListImpl::addFields(table, base, 0);
}

// No m_type is added here, unlike in the other two helpers: a hash table has separate sets for
// keys and values, and the helper form adds both.
void HashTableHelper::getFields(ObjectFields* table) {
    HashTableImpl::addFields(table, memberOffset(&HashTableHelper::m_table), true);
}

// The comparer stands where the element type was.
void OrderedVector::getFields(ObjectFields* table) {
    FieldTable<OrderedVector>(table).addInterface("m_type", "ITypeMethods", &OrderedVector::m_pCompare);
}

// The table is registered like the others but lists no fields.
void SparseArray::getFields(ObjectFields*) {}

// ---------------------------------------------------------------------------
// Registration

void registerCollectionClasses() {
    CollectionImpl::registerDataObject();
    VectorImpl::registerDataObject();
    LinkedListImpl::registerDataObject();
    HashTableImpl::registerDataObject();
    CollectionBase::registerClass();
    VectorHelper::registerDataObject();
    LinkedListHelper::registerDataObject();
    HashTableHelper::registerDataObject();
    Vector::registerClass();
    VectorString::registerClass();
    VectorObject::registerClass();
    OrderedVector::registerDataObject();
    SparseArray::registerDataObject();
    LinkedList::registerClass();
    LinkedListObject::registerClass();
    LinkedListString::registerClass();
    HashTable::registerClass();
    HashTableString::registerClass();
    HashTableMapString::registerClass();
    HashTableStringString::registerClass();
}

// Undoes only the registerDataObject calls, one for each; the registerClass calls have no
// counterpart here. The helpers go before the structures they contain, and CollectionImpl,
// registered first, goes last. A table added to the registration needs its line here too.
void deregisterCollectionClasses() {
    SparseArray::deregisterDataObject();
    OrderedVector::deregisterDataObject();
    VectorHelper::deregisterDataObject();
    LinkedListHelper::deregisterDataObject();
    HashTableHelper::deregisterDataObject();
    HashTableImpl::deregisterDataObject();
    LinkedListImpl::deregisterDataObject();
    VectorImpl::deregisterDataObject();
    CollectionImpl::deregisterDataObject();
}
