/*
 * Keeps a set of 32-bit integers as closed ranges, sorted and without overlaps. lowerIndex does
 * the binary search that addRange and findRange share, and it depends on that order. addRange
 * preserves it by folding every range it overlaps into the new one.
 */
#include "larkwin/IntegerSet.h"

#include <algorithm>

LARK_IMPLEMENT_CLASS(IntegerSet, ObjectRefCount)

size_t IntegerSet::lowerIndex(int32_t value) const {
    auto at = std::lower_bound(m_ranges.begin(), m_ranges.end(), value,
                               [](const IntegerRange& range, int32_t v) { return range.m_nLast < v; });
    return static_cast<size_t>(at - m_ranges.begin());
}

void IntegerSet::addRange(int32_t first, int32_t last) {
    if (last < first) std::swap(first, last);
    size_t from = lowerIndex(first);
    size_t to = from;
    // Every range from `from` on that starts at or before `last` overlaps.
    while (to < m_ranges.size() && m_ranges[to].m_nFirst <= last) {
        first = std::min(first, m_ranges[to].m_nFirst);
        last = std::max(last, m_ranges[to].m_nLast);
        ++to;
    }
    // With 1-3 and 6-9 stored, adding 2-7 absorbs both and leaves 1-9. Ranges that merely touch,
    // such as 1-3 and 4-6, stay separate.
    m_ranges.erase(m_ranges.begin() + static_cast<ptrdiff_t>(from), m_ranges.begin() + static_cast<ptrdiff_t>(to));
    m_ranges.insert(m_ranges.begin() + static_cast<ptrdiff_t>(from), IntegerRange{first, last});
}

const IntegerRange* IntegerSet::getRange(int index) const {
    if (index < 0 || index >= getRangeCount()) return nullptr;
    return &m_ranges[static_cast<size_t>(index)];
}

const IntegerRange* IntegerSet::findRange(int32_t value) const {
    size_t at = lowerIndex(value);
    if (at < m_ranges.size() && m_ranges[at].contains(value)) return &m_ranges[at];
    return nullptr;
}

void IntegerSet::removeRangeIndex(int index) {
    if (index < 0 || index >= getRangeCount()) return;
    m_ranges.erase(m_ranges.begin() + index);
}

void registerIntegerSetClasses() { IntegerSet::registerClass(); }
