// Disjoint sets of the numbers 0..size()-1 (union-find with path halving).
// Joining keeps the lower root as the root of the joined set, so the set
// of the first element made stays named by it.
#pragma once

#include <algorithm>
#include <vector>

class DisjointSets {
public:
    // count sets of one element each, the old ones dropped.
    void reset(int count) {
        m_parent.resize(static_cast<size_t>(std::max(count, 0)));
        for (int i = 0; i < size(); ++i) m_parent[static_cast<size_t>(i)] = i;
    }

    // A new set of one element; its number.
    int add() {
        m_parent.push_back(size());
        return size() - 1;
    }

    int size() const { return static_cast<int>(m_parent.size()); }
    bool holds(int element) const { return element >= 0 && element < size(); }

    // The root of element's set; element must be held.
    int find(int element) {
        while (m_parent[static_cast<size_t>(element)] != element) {
            int& parent = m_parent[static_cast<size_t>(element)];
            parent = m_parent[static_cast<size_t>(parent)];
            element = parent;
        }
        return element;
    }

    // Joins the sets of a and b (both held); the root of the joined set.
    int join(int a, int b) {
        const int first = find(a), second = find(b);
        const int kept = std::min(first, second);
        m_parent[static_cast<size_t>(std::max(first, second))] = kept;
        return kept;
    }

private:
    std::vector<int> m_parent;
};
