// Small value arrays of 8-, 16- and 32-bit elements, embedded by value in
// their owners and not counted. A zeroed array is empty and valid; owners
// read and write the elements and the count directly, and free the storage
// themselves. Storage grows by at least 8 elements at a time.
#pragma once

#include <cstdint>

struct ByteArray {
    int32_t m_nCapacity;
    uint8_t* m_pData;  // null while the capacity is 0
    int32_t m_nCount;

    // Room for at least n elements; the elements in use are kept.
    void ensureCapacity(int32_t n);
    void freeStorage();
};

struct ShortArray {
    int32_t m_nCapacity;
    int16_t* m_pData;
    int32_t m_nCount;

    void ensureCapacity(int32_t n);
    void freeStorage();
    // On an array in ascending order of the 16-bit words taken unsigned
    // (relocation entries keep their type in the top bits): the index of
    // value, or the one's complement of the index where it belongs.
    int32_t binarySearch(uint16_t value) const;
    // Inserts value in its sorted place unless it is there already.
    void addSorted(uint16_t value);
    void add(uint16_t value);
};

struct IntArray {
    int32_t m_nCapacity;
    int32_t* m_pData;
    int32_t m_nCount;

    void ensureCapacity(int32_t n);
    void freeStorage();
    // On an array in ascending order: the index of value, or the one's
    // complement of the index where it belongs.
    int32_t binarySearch(int32_t value) const;
    // Inserts value in its sorted place unless it is there already.
    void addSorted(int32_t value);
};
