// The labels a tree view shows for every node of a model, read as one
// expanding everything would, with a list of its own rather than by
// recursion, so that a model deeper than any stack can be labelled.
#pragma once

#include <vector>

#include "props/ObjectCollection.h"

namespace stacktest {

// How many nodes were labelled.
inline size_t labelEveryNode(Object* root) {
    size_t count = 0;
    std::vector<SmartObject<Object>> pending;
    if (root) pending.push_back(SmartObject<Object>(root));
    while (!pending.empty()) {
        SmartObject<Object> node = pending.back();
        pending.pop_back();
        (void)node->toString();
        ++count;
        auto* collection = dynamic_cast<ObjectCollection*>(node.get());
        if (!collection || !collection->hasChildren()) continue;
        SmartObject<VectorObject> children = collection->getChildren();
        for (int i = 0; children && i < children->size(); i++)
            pending.push_back(SmartObject<Object>(static_cast<Object*>(children->get(i))));
    }
    return count;
}

}  // namespace stacktest
