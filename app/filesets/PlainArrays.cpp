/*
 * Grows, searches and fills small arrays of 8-, 16- and 32-bit values. The arrays share two
 * templates, one that moves the elements to a larger block and one that gives the block back, so
 * they follow the same growth and failure rules. addSorted relies on ascending order and keeps it;
 * ShortArray::add appends without looking at the order, so a search afterwards is valid only if
 * the values arrived sorted.
 */
#include "filesets/PlainArrays.h"

#include <cstring>

#include "lang/Throwable.h"
#include "memory/Memory.h"

namespace {

constexpr int32_t kMinimumGrowth = 8;

// Grows storage of elements of type T as the arrays share it: by the
// missing elements, but at least 8. A failed allocation leaves it as it was.
template <class T>
void growStorage(int32_t& capacity, T*& data, int32_t count, int32_t n) {
    if (n <= capacity) return;
    // From capacity 8, a need for 9 is raised to a growth of 8 and gives 16; a need for 40 grows
    // by 32 to exactly 40.
    int32_t growth = n - capacity;
    if (growth < kMinimumGrowth) growth = kMinimumGrowth;
    int64_t newCapacity = static_cast<int64_t>(capacity) + growth;
    // The limit is on bytes, not elements, and is tested before anything changes.
    if (newCapacity > INT32_MAX / static_cast<int64_t>(sizeof(T))) throw new OutOfMemoryError();
    T* grown = static_cast<T*>(globalAllocObject(static_cast<size_t>(newCapacity) * sizeof(T)));
    if (!grown) throw new OutOfMemoryError();
    if (data) {
        if (count > 0) std::memcpy(grown, data, static_cast<size_t>(count) * sizeof(T));
        // The allocator is told the old size, so the capacity must not be updated before this
        // call.
        globalFreeObject(data, static_cast<size_t>(capacity) * sizeof(T));
    }
    data = grown;
    capacity = static_cast<int32_t>(newCapacity);
}

template <class T>
void freeStorageOf(int32_t& capacity, T*& data, int32_t& count) {
    if (data) globalFreeObject(data, static_cast<size_t>(capacity) * sizeof(T));
    // Leaves a valid empty array that can grow again or be freed twice.
    capacity = 0;
    data = nullptr;
    count = 0;
}

}  // namespace

void ByteArray::ensureCapacity(int32_t n) { growStorage(m_nCapacity, m_pData, m_nCount, n); }
void ByteArray::freeStorage() { freeStorageOf(m_nCapacity, m_pData, m_nCount); }

void ShortArray::ensureCapacity(int32_t n) { growStorage(m_nCapacity, m_pData, m_nCount, n); }
void ShortArray::freeStorage() { freeStorageOf(m_nCapacity, m_pData, m_nCount); }

int32_t ShortArray::binarySearch(uint16_t value) const {
    int32_t low = 0;
    int32_t high = m_nCount - 1;
    while (low <= high) {
        int32_t middle = low + (high - low) / 2;
        // Signed, 0x8001 would be negative and sort before 1.
        uint16_t at = static_cast<uint16_t>(m_pData[middle]);
        if (at < value)
            low = middle + 1;
        else if (at > value)
            high = middle - 1;
        else
            return middle;
    }
    // In 10, 20, 30 a search for 25 ends with low at 2 and returns -3. The complement is negative
    // even for place 0, so it cannot be mistaken for an index.
    return ~low;
}

void ShortArray::addSorted(uint16_t value) {
    int32_t at = binarySearch(value);
    if (at >= 0) return;
    at = ~at;
    ensureCapacity(m_nCount + 1);
    if (at < m_nCount)
        std::memmove(m_pData + at + 1, m_pData + at, static_cast<size_t>(m_nCount - at) * sizeof(int16_t));
    m_pData[at] = static_cast<int16_t>(value);
    ++m_nCount;
}

void ShortArray::add(uint16_t value) {
    // Grows by half when full: a long run of appends stays linear.
    if (m_nCount == m_nCapacity) ensureCapacity(m_nCount + 1 + m_nCount / 2);
    m_pData[m_nCount++] = static_cast<int16_t>(value);
}

void IntArray::ensureCapacity(int32_t n) { growStorage(m_nCapacity, m_pData, m_nCount, n); }
void IntArray::freeStorage() { freeStorageOf(m_nCapacity, m_pData, m_nCount); }

int32_t IntArray::binarySearch(int32_t value) const {
    int32_t low = 0;
    int32_t high = m_nCount - 1;
    while (low <= high) {
        int32_t middle = low + (high - low) / 2;
        if (m_pData[middle] < value)
            low = middle + 1;
        else if (m_pData[middle] > value)
            high = middle - 1;
        else
            return middle;
    }
    return ~low;
}

void IntArray::addSorted(int32_t value) {
    int32_t at = binarySearch(value);
    if (at >= 0) return;
    at = ~at;
    // Must come before the move below, as it may replace the data pointer.
    ensureCapacity(m_nCount + 1);
    if (at < m_nCount)
        std::memmove(m_pData + at + 1, m_pData + at, static_cast<size_t>(m_nCount - at) * sizeof(int32_t));
    m_pData[at] = value;
    ++m_nCount;
}
