// How deep a parsed tree of blocks nests, found with a list of its own
// rather than by recursion, so that a tree deeper than any stack can be
// measured.
#pragma once

#include <utility>
#include <vector>

#include "codemodel/ObjectTokenized.h"

namespace stacktest {

inline int deepestBlock(ObjectBlock* root) {
    int deepest = 0;
    std::vector<std::pair<ObjectBlock*, int>> pending;
    if (root) pending.push_back({root, 1});
    while (!pending.empty()) {
        auto [block, depth] = pending.back();
        pending.pop_back();
        if (depth > deepest) deepest = depth;
        for (int i = 0; i < block->getChildCount(); ++i)
            if (auto* inner = dynamic_cast<ObjectBlock*>(block->getChild(i))) pending.push_back({inner, depth + 1});
    }
    return deepest;
}

}  // namespace stacktest
