// Sets of inclusive integer ranges kept in ascending order, free of Qt:
// code ranges, jump-target offsets, label sets and switch-table ranges of
// the disassembler live in them.
//
// Adding a range merges it with the ranges it overlaps and with nothing
// else: [0, 3] and [4, 7] stay two ranges, so that two adjacent jump
// targets keep a label each.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Class.h"
#include "core/Object.h"

// One range, both ends inclusive.
struct IntegerRange {
    int32_t m_nFirst;
    int32_t m_nLast;

    bool contains(int32_t value) const { return value >= m_nFirst && value <= m_nLast; }
};

class IntegerSet : public ObjectRefCount {
    LARK_DECLARE_CLASS(IntegerSet)
public:
    IntegerSet() {}

    // A range whose last value is below its first is taken with its ends
    // swapped.
    void addRange(int32_t first, int32_t last);
    int getRangeCount() const { return static_cast<int>(m_ranges.size()); }
    // The index-th range, or none past the last; valid until the set
    // changes.
    const IntegerRange* getRange(int index) const;
    // The range holding the value, or none.
    const IntegerRange* findRange(int32_t value) const;
    bool contains(int32_t value) const { return findRange(value) != nullptr; }
    // Removes the index-th range; an index outside the set changes nothing.
    void removeRangeIndex(int index);

private:
    // The index of the first range whose last value is at or above value.
    size_t lowerIndex(int32_t value) const;

    std::vector<IntegerRange> m_ranges;  // ascending, no two overlapping
};

void registerIntegerSetClasses();
