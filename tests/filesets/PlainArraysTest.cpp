/*
 * Exercises growable arrays of plain values that start zeroed and manage one block of storage
 * each. ensureCapacity enlarges the block and keeps the elements, addSorted builds on it to hold
 * ascending values without duplicates, and binarySearch relies on that order. The storage is not
 * freed by a destructor, so each test ends by freeing it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "filesets/PlainArrays.h"

namespace PlainArraysTestLocal {

namespace {

std::vector<int32_t> contents(const IntArray& a) { return std::vector<int32_t>(a.m_pData, a.m_pData + a.m_nCount); }

// Capacities after each request, from a zeroed array.
TEST(PlainArraysTest, GrowthIsTheShortfallButAtLeastEight) {
    struct Step {
        int32_t request;
        int32_t capacity;
    };
    // The array grows by the larger of 8 and the shortfall. From 20 a request for 21 lacks only 1,
    // so it grows by 8 to 28; from 28 a request for 100 lacks 72 and gets exactly 100.
    const Step steps[] = {{0, 0}, {1, 8}, {8, 8}, {20, 20}, {21, 28}, {28, 28}, {100, 100}, {101, 108}};
    IntArray ints{};
    ByteArray bytes{};
    ShortArray shorts{};
    for (const Step& step : steps) {
        ints.ensureCapacity(step.request);
        bytes.ensureCapacity(step.request);
        shorts.ensureCapacity(step.request);
        EXPECT_EQ(ints.m_nCapacity, step.capacity) << step.request;
        EXPECT_EQ(bytes.m_nCapacity, step.capacity) << step.request;
        EXPECT_EQ(shorts.m_nCapacity, step.capacity) << step.request;
    }
    ints.freeStorage();
    bytes.freeStorage();
    // ShortArray has no freeStorage of its own; its owner frees it.
    IntArray probe{};
    // The capacity is halved because an int takes the space of two shorts. The probe takes over
    // the block, so shorts must not be used after this.
    probe.m_nCapacity = shorts.m_nCapacity / 2;
    probe.m_pData = reinterpret_cast<int32_t*>(shorts.m_pData);
    probe.freeStorage();
}

TEST(PlainArraysTest, GrowingKeepsTheElementsInUse) {
    ByteArray bytes{};
    bytes.ensureCapacity(3);
    for (int i = 0; i < 3; ++i) bytes.m_pData[bytes.m_nCount++] = static_cast<uint8_t>(0xA0 + i);
    bytes.ensureCapacity(50);
    EXPECT_EQ(bytes.m_nCount, 3);
    EXPECT_EQ(bytes.m_pData[0], 0xA0);
    EXPECT_EQ(bytes.m_pData[2], 0xA2);
    bytes.freeStorage();
    EXPECT_EQ(bytes.m_nCapacity, 0);
    EXPECT_EQ(bytes.m_pData, nullptr);
    EXPECT_EQ(bytes.m_nCount, 0);
}

TEST(PlainArraysTest, FreeingAZeroedArrayLeavesItZeroed) {
    IntArray a{};
    a.freeStorage();
    EXPECT_EQ(a.m_nCapacity, 0);
    EXPECT_EQ(a.m_pData, nullptr);
    EXPECT_EQ(a.m_nCount, 0);
}

TEST(PlainArraysTest, AddSortedKeepsAscendingUniqueValues) {
    struct Case {
        std::vector<int32_t> added;
        std::vector<int32_t> expected;
    };
    // The extreme values guard the comparison: subtracting one from the other would overflow and
    // give the wrong order.
    const Case cases[] = {
        {{5, 1, 3, 5}, {1, 3, 5}},
        {{-1, 7, -100, 0, 7, -1}, {-100, -1, 0, 7}},
        {{INT32_MAX, INT32_MIN, 0}, {INT32_MIN, 0, INT32_MAX}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        IntArray a{};
        for (int32_t v : c.added) a.addSorted(v);
        EXPECT_EQ(contents(a), c.expected);
        a.freeStorage();
    }
}

TEST(PlainArraysTest, AddSortedAppendsALargestValueInPlace) {
    IntArray a{};
    for (int32_t v = 0; v < 8; ++v) a.addSorted(v * 10);
    int32_t* before = a.m_pData;
    // Eight values fill the capacity of 8, so the ninth moves the block and makes room for 16. The
    // tenth fits and the address stays.
    a.addSorted(1000);  // the ninth value makes the array grow
    EXPECT_NE(a.m_pData, before);
    EXPECT_EQ(a.m_nCapacity, 16);
    int32_t* grown = a.m_pData;
    a.addSorted(2000);
    EXPECT_EQ(a.m_pData, grown);
    EXPECT_EQ(contents(a), (std::vector<int32_t>{0, 10, 20, 30, 40, 50, 60, 70, 1000, 2000}));
    a.freeStorage();
}

TEST(PlainArraysTest, BinarySearchAnswersPlaceOrComplement) {
    IntArray a{};
    EXPECT_EQ(a.binarySearch(4), -1);
    for (int32_t v : {2, 4, 6}) a.addSorted(v);
    EXPECT_EQ(a.binarySearch(4), 1);
    // A missing value gives the complement of the place where it belongs: 5 belongs at index 2,
    // between 4 and 6, so the answer is ~2 = -3. The result is negative even for place 0, which is
    // also why the empty array above answers -1.
    EXPECT_EQ(a.binarySearch(1), ~0);
    EXPECT_EQ(a.binarySearch(5), ~2);
    EXPECT_EQ(a.binarySearch(7), ~3);
    a.freeStorage();
}

}  // namespace

}  // namespace PlainArraysTestLocal
