#include "util/Vector.h"

#include <algorithm>

#include "lang/Number.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"
#include "memory/Memory.h"
#include "util/ArrayGrowth.h"

namespace {

constexpr size_t kSlot = CollectionImpl::kSlotSize;

char* allocSlots(int count, int line) {
    void* block = globalAllocObject(static_cast<size_t>(count) * kSlot, "VectorImpl", line);
    if (!block) throw new OutOfMemoryError(OutOfMemoryError::ms_message);
    return static_cast<char*>(block);
}

void freeSlots(char* block, int count) {
    if (block) globalFreeObject(block, static_cast<size_t>(count) * kSlot);
}

// A value handed in from this array's own block is read from a copy of its
// word: growing moves the block, and inserting shifts the slots. The element
// itself stays alive (its bytes are moved, not destroyed), so the copy stays
// valid for the set's assign.
struct SlotCopy {
    SlotCopy(const VectorImpl& vector, const void* value) : m_pValue(value) {
        uintptr_t address = reinterpret_cast<uintptr_t>(value);
        uintptr_t first = reinterpret_cast<uintptr_t>(vector.elements());
        if (address >= first && address < first + static_cast<uintptr_t>(vector.capacity()) * kSlot) {
            std::memcpy(&m_word, value, kSlot);
            m_pValue = &m_word;
        }
    }
    const void* get() const { return m_pValue; }

    const void* m_pValue;
    void* m_word = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// VectorImpl

VectorImpl::~VectorImpl() {
    clear();
    trimToSize();
}

// The capacity grows by an eighth of the size, at least 10 and at most 1024
// slots. Past 8192 elements that cap would make appending quadratic (each
// step copies the whole array), so from there the block itself grows by half
// and the capacity steps through it without moving the elements.
void VectorImpl::ensureCapacity(int n) {
    if (n <= m_capacity) return;
    int step = m_size / 8;
    if (step < kMinGrowth) step = kMinGrowth;
    if (step > kMaxGrowth) step = kMaxGrowth;
    int capacity = saturateToInt(static_cast<int64_t>(m_capacity) + step);
    if (n >= capacity) capacity = n;
    if (capacity > m_nAllocated) {
        int slots = capacity;
        if (step == kMaxGrowth) slots = std::max(capacity, saturateToInt(m_capacity + static_cast<int64_t>(m_capacity) / 2));
        replaceBlock(slots, 0);
    }
    m_capacity = capacity;
}

// Moves the elements byte for byte into a block of the given slots (none
// for 0); the line tells growing (0) from trimming (1) in heap records.
void VectorImpl::replaceBlock(int slots, int line) {
    char* block = slots > 0 ? allocSlots(slots, line) : nullptr;
    if (m_size > 0) std::memcpy(block, m_data, static_cast<size_t>(m_size) * kSlot);
    freeSlots(m_data, m_nAllocated);
    m_data = block;
    m_nAllocated = slots;
}

void VectorImpl::setSize(int n) {
    if (n < 0) n = 0;
    int old = m_size;
    if (n <= old) {
        // The size drops first, so that a released element that reaches back
        // into this array sees only live elements.
        if (n == old || !m_data) return;
        m_size = n;
        destructElements(slotAt(m_data, n), old - n);
        return;
    }
    ensureCapacity(n);
    constructElements(slotAt(m_data, old), n - old);
    m_size = n;
}

void VectorImpl::trimToSize() {
    if (m_size == m_nAllocated) return;
    replaceBlock(m_size, 1);
    m_capacity = m_size;
}

void VectorImpl::clear() { setSize(0); }

void VectorImpl::moveSlots(int to, int from, int count) {
    if (count > 0) std::memmove(slotAt(m_data, to), slotAt(m_data, from), static_cast<size_t>(count) * kSlot);
}

void VectorImpl::remove(int index, int count) {
    if (index < 0 || index >= m_size || count <= 0) return;
    if (count > m_size - index) count = m_size - index;
    destructElements(slotAt(m_data, index), count);
    moveSlots(index, index + count, m_size - index - count);
    m_size -= count;
}

bool VectorImpl::removeElement(const void* value) {
    int index = indexOf(value, 0);
    if (index < 0) return false;
    remove(index, 1);
    return true;
}

int VectorImpl::add(const void* value) {
    if (m_size < m_capacity) {
        // Room left: nothing moves, so the value may even be one of ours.
        int index = m_size;
        constructElements(get(index), 1);
        m_size = index + 1;
        assignElements(get(index), value);
        return index;
    }
    SlotCopy source(*this, value);
    int index = m_size;
    setSize(index + 1);
    assignElements(get(index), source.get());
    return index;
}

void VectorImpl::add(int index, const void* value, int count) {
    if (index < 0 || count <= 0) return;
    SlotCopy source(*this, value);
    if (index >= m_size) {
        setSize(index + count);
    } else {
        int old = m_size;
        setSize(old + count);
        destructElements(slotAt(m_data, old), count);
        moveSlots(index + count, index, old - index);
        constructElements(slotAt(m_data, index), count);
    }
    for (int i = 0; i < count; ++i) assignElements(get(index + i), source.get());
}

void VectorImpl::add(int index, const VectorImpl* other) {
    if (!other || other->m_size == 0) return;
    if (other == this) {
        VectorImpl copied;
        copied.setType(m_type);
        copied.copy(*this);
        add(index, &copied);
        return;
    }
    add(index, other->get(0), other->m_size);
    for (int i = 1; i < other->m_size; ++i) assignElements(get(index + i), other->get(i));
}

int VectorImpl::addAll(const VectorImpl& other) {
    int count = other.m_size;  // read first: other may be this array
    int old = m_size;
    setSize(old + count);
    copyElements(slotAt(m_data, old), other.m_data, count);
    return old;
}

void VectorImpl::copy(const VectorImpl& other) {
    if (&other == this) return;
    setSize(0);
    setSize(other.m_size);
    copyElements(m_data, other.m_data, other.m_size);
}

void VectorImpl::setAtGrow(int i, const void* value) {
    if (i < 0) return;
    SlotCopy source(*this, value);
    if (i >= m_size) setSize(i + 1);
    assignElements(get(i), source.get());
}

int VectorImpl::indexOf(const void* value, int from) const {
    if (from < 0) from = 0;
    if (from >= m_size) return -1;
    return CollectionImpl::indexOf(value, slotAt(m_data, from), from, m_size);
}

int VectorImpl::lastIndexOf(const void* value, int from) const {
    int start = from > 0 && from < m_size ? from : m_size - 1;
    for (int i = start; i >= 0; --i)
        if (compareElements(value, get(i))) return i;
    return -1;
}

String VectorImpl::toString() const {
    StringBuffer text(64);
    text.append("Type = ").append(m_type->getName()).append(" Size = ").append(static_cast<int>(m_size));
    text.append(" Element Size = ").append(kArchivedElementSize);
    return text.toString();
}

// ---------------------------------------------------------------------------
// The collection objects

LARK_IMPLEMENT_CLASS(VectorHelper, CollectionBase)
LARK_IMPLEMENT_CLASS(Vector, VectorHelper)
LARK_IMPLEMENT_CLASS(VectorObject, Vector)
LARK_IMPLEMENT_CLASS(VectorString, VectorHelper)

VectorHelper::~VectorHelper() {}
