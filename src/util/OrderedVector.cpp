/*
 * Keeps pointers in sorted order inside a Vector, and stores sparse words in blocks that are
 * created on first write. OrderedVector lookups and insertion share one binary search, whose
 * negative results encode where a missing key belongs. Nothing here sorts, so a vector handed in
 * must already be in the comparer's order. SparseArray splits an index into block number and
 * offset, and its walks skip missing blocks and null words.
 */
#include "util/OrderedVector.h"

#include "memory/Memory.h"

const IID IID_ICompare = {0x6D1C3E42, 0x7A52, 0x4B0E, {0x9F, 0x11, 0x2C, 0x5B, 0x8E, 0x40, 0x71, 0x03}};

// ---------------------------------------------------------------------------
// CompareType

const InterfaceMapEntry CompareType::s_interfaceEntries[] = {{&IID_ICompare, 0}, {nullptr, -1}};
InterfaceMap CompareType::s_interfaceMap("CompareType", nullptr, CompareType::s_interfaceEntries);

HRESULT CompareType::QueryInterface(REFIID iid, void** ppv) { return s_interfaceMap.QueryInterface(this, this, &iid, ppv); }
// The type methods compare slots, so the addresses of the two words are passed, not the words
// themselves.
int CompareType::compare(void* element, void* key) { return m_type->compare(&element, static_cast<const void*>(&key)); }
InterfaceMap* CompareType::getInterfaceMap() const { return &s_interfaceMap; }
void* CompareType::operator new(size_t size) { return globalAlloc(size); }
void CompareType::operator delete(void* p) { globalFree(p); }

// ---------------------------------------------------------------------------
// OrderedVector

LARK_IMPLEMENT_CLASS(OrderedVector, CollectionBase)

OrderedVector::OrderedVector() : m_pCompare(nullptr), m_pVector(nullptr) { init(nullptr, nullptr); }

OrderedVector::OrderedVector(Vector* v, ICompare* c) : m_pCompare(nullptr), m_pVector(nullptr) { init(v, c); }

OrderedVector::~OrderedVector() {
    if (m_pCompare) m_pCompare->Release();
    if (m_pVector) m_pVector->Release();
}

// New references are taken before old ones are released, so passing the held comparer again does
// not destroy it. A null vector brings a new empty VectorObject.
void OrderedVector::init(Vector* v, ICompare* c) {
    if (!v || v != m_pVector) {
        if (v)
            v->AddRef();
        else
            v = new VectorObject;  // takes the creation reference
        if (m_pVector) m_pVector->Release();
        m_pVector = v;
    }
    // The default comparer takes its type from m_pVector, so the vector must be settled first.
    ICompare* compare = c;
    if (compare)
        compare->AddRef();
    else
        compare = new CompareType(m_pVector->getType());
    if (m_pCompare) m_pCompare->Release();
    m_pCompare = compare;
}

// With three or more candidates, either side of mid keeps at least one, so the range never becomes
// empty; one or two are settled directly. For 10, 20, 30 and key 25, mid 1 is too low, then 30 is
// too high, and -2 - 2 = -4 names position 2.
template <class Compare>
int OrderedVector::search(Compare compareAt) const {
    int n = m_pVector->size();
    if (n == 0) return -2;
    int lo = 0;
    int hi = n - 1;
    for (;;) {
        int mid = (lo + hi) / 2;
        int c = compareAt(mid);
        if (c == 0) return mid;
        if (hi == lo) return c > 0 ? -2 - hi : -3 - hi;
        if (hi == lo + 1) {
            if (c > 0) return -2 - lo;
            int d = compareAt(hi);
            if (d == 0) return hi;
            return d > 0 ? -2 - hi : -3 - hi;
        }
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
}

int OrderedVector::findIndex(void* key) const {
    if (!key) return -1;
    return search([&](int i) { return m_pCompare->compare(m_pVector->get(i), key); });
}

int OrderedVector::findIndex(const String& key) const {
    if (key.isEmpty()) return -1;
    ITypeMethods* type = m_pVector->getType();
    // A text lookup bypasses m_pCompare, so it relies on the elements also being sorted by the
    // type's own comparison.
    return search([&](int i) { return type->compare(m_pVector->getImpl().get(i), key); });
}

int OrderedVector::add(void* p) {
    int r = findIndex(p);
    if (r == -1) return -1;
    // Undoes the encoding: -4 gives position 2. A found index is kept, so a duplicate goes in
    // before the equal element.
    if (r < 0) r = -2 - r;
    m_pVector->add(r, p);
    return r;
}

void* OrderedVector::find(const String& key) const {
    int r = findIndex(key);
    return r >= 0 ? m_pVector->get(r) : nullptr;
}

void* OrderedVector::get(int i) const { return i >= 0 && i < m_pVector->size() ? m_pVector->get(i) : nullptr; }

void OrderedVector::remove(int i) {
    if (get(i)) m_pVector->remove(i, 1);
}

// ---------------------------------------------------------------------------
// SparseArray

LARK_IMPLEMENT_CLASS(SparseArray, CollectionBase)

SparseArray::~SparseArray() { removeAll(); }

Vector* SparseArray::blockAt(int b) const {
    return b >= 0 && b < m_blocks.size() ? *static_cast<Vector**>(m_blocks.get(b)) : nullptr;
}

void* SparseArray::get(int i) const {
    if (i < 0) return nullptr;
    // With a shift of 8, index 600 is block 2, offset 600 - 512 = 88. Offsets past the block's
    // length read as null.
    int b = i >> m_nShift;
    int o = i - (b << m_nShift);
    Vector* block = blockAt(b);
    return block && o < block->size() ? block->get(o) : nullptr;
}

void SparseArray::setAtGrow(int i, void* value) {
    if (i < 0) return;
    int b = i >> m_nShift;
    int o = i - (b << m_nShift);
    if (b >= m_blocks.size()) m_blocks.setSize(b + 1);
    Vector* block = blockAt(b);
    if (!block) {
        block = new Vector;  // the table holds its creation reference
        m_blocks.set(b, &block);
    }
    block->setAtGrow(o, value);
}

// Unlike setAtGrow, this does not extend the table: with one block, index 300 is ignored, while
// 200 is stored even in a shorter block.
void SparseArray::set(int i, void* value) {
    if (i < 0) return;
    int b = i >> m_nShift;
    if (b >= m_blocks.size()) return;
    if (Vector* block = blockAt(b))
        block->setAtGrow(i - (b << m_nShift), value);
    else
        setAtGrow(i, value);
}

int SparseArray::add(void* value) {
    int index = size();
    setAtGrow(index, value);
    return index;
}

// Null words count too: three blocks with 89 slots in the last give 512 + 89 = 601, the index add
// would use.
int SparseArray::size() const {
    int last = m_blocks.size() - 1;
    if (last < 0) return 0;
    Vector* block = blockAt(last);
    return (last << m_nShift) + (block ? block->size() : 0);
}

int SparseArray::GetCount() const {
    int count = 0;
    for (int b = 0; b < m_blocks.size(); ++b) {
        Vector* block = blockAt(b);
        for (int o = 0; block && o < block->size(); ++o)
            if (block->get(o)) ++count;
    }
    return count;
}

int SparseArray::GetNextIndex(int i) const {
    int start = i < 0 ? 0 : i + 1;
    int b = start >> m_nShift;
    for (int o = start - (b << m_nShift); b < m_blocks.size(); ++b, o = 0) {
        Vector* block = blockAt(b);
        for (; block && o < block->size(); ++o)
            if (block->get(o)) return (b << m_nShift) + o;
    }
    return -1;
}

int SparseArray::GetPrevIndex(int i) const {
    int start = i - 1;
    if (start < 0) return -1;
    int b = start >> m_nShift;
    int first = start - (b << m_nShift);
    if (b >= m_blocks.size()) {
        b = m_blocks.size() - 1;
        first = INT32_MAX;  // past the table: its last block is walked whole
    }
    for (; b >= 0; --b, first = INT32_MAX) {
        Vector* block = blockAt(b);
        if (!block) continue;
        for (int o = first < block->size() - 1 ? first : block->size() - 1; o >= 0; --o)
            if (block->get(o)) return (b << m_nShift) + o;
    }
    return -1;
}

// After the last non-null word pos becomes -1. The caller must stop there, since another call
// would start again from the first word.
void* SparseArray::GetNext(int& pos) const {
    void* value = get(pos);
    pos = GetNextIndex(pos);
    return value;
}

void* SparseArray::GetPrev(int& pos) const {
    void* value = get(pos);
    pos = GetPrevIndex(pos);
    return value;
}

void SparseArray::removeAll() { setSize(0); }

void SparseArray::trimToSize() {
    for (int b = 0; b < m_blocks.size(); ++b)
        if (Vector* block = blockAt(b)) block->trimToSize();
    m_blocks.trimToSize();
}

// n counts blocks, not elements: setSize(2) keeps indexes below 512. Blocks are released while the
// table still holds their pointers.
void SparseArray::setSize(int n) {
    if (n < 0) n = 0;
    for (int b = n; b < m_blocks.size(); ++b) {
        if (Vector* block = blockAt(b)) {
            block->clear();
            block->Release();
        }
    }
    m_blocks.setSize(n);
}
