#include "util/Collection.h"

#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/OrderedVector.h"
#include "util/Vector.h"

// ---------------------------------------------------------------------------
// CollectionImpl

CollectionImpl::CollectionImpl() : m_type(mapType(2)), m_nKind(m_type->getType()) {}

void CollectionImpl::setType(int code) { setType(mapType(code)); }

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

void CollectionImpl::constructElements(void* p, int n) const {
    if (n <= 0) return;
    if (n == 1)
        *static_cast<void**>(p) = nullptr;
    else
        std::memset(p, 0, static_cast<size_t>(n) * kSlotSize);
    if (!(m_nKind & kMethodsConstruct)) return;
    for (int i = 0; i < n; ++i) m_type->construct(slotAt(p, i));
}

void CollectionImpl::destructElements(void* p, int n) const {
    uint32_t kind = m_nKind;
    if (!(kind & (kMethodsConstruct | kMethodsReferences))) return;
    for (int i = 0; i < n; ++i) {
        char* slot = slotAt(p, i);
        if (kind & kMethodsReferences) m_type->remove(slot);
        if (kind & kMethodsConstruct) m_type->destruct(slot);
    }
}

void CollectionImpl::copyElements(void* dst, const void* src, int n) const {
    if (n <= 0) return;
    uint32_t kind = m_nKind;
    if (kind & kMethodsAssign) {
        for (int i = 0; i < n; ++i) m_type->assign(slotAt(dst, i), slotAt(src, i));
        return;
    }
    std::memmove(dst, src, static_cast<size_t>(n) * kSlotSize);
    if (kind & kMethodsReferences)
        for (int i = 0; i < n; ++i) m_type->add(slotAt(dst, i));
}

int CollectionImpl::indexOf(const void* value, const void* first, int from, int to) const {
    for (int i = from; i < to; ++i)
        if (m_type->isSame(value, slotAt(first, i - from))) return i;
    return -1;
}

uint8_t typeCodeOf(ITypeMethods* methods) {
    if (!methods) return 255;
    String name = methods->getName();
    if (name.equals(String("String"))) return 5;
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
// Registration

void registerCollectionClasses() {
    CollectionBase::registerClass();
    VectorHelper::registerClass();
    LinkedListHelper::registerClass();
    HashTableHelper::registerClass();
    Vector::registerClass();
    VectorString::registerClass();
    VectorObject::registerClass();
    OrderedVector::registerClass();
    SparseArray::registerClass();
    LinkedList::registerClass();
    LinkedListObject::registerClass();
    LinkedListString::registerClass();
    HashTable::registerClass();
    HashTableString::registerClass();
    HashTableMapString::registerClass();
    HashTableStringString::registerClass();
}
