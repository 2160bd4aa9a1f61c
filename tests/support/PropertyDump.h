// The texts of a property-object tree as lines, indented two spaces per
// level: a node's text, then its properties, then its children.
#pragma once

#include <string>
#include <vector>

#include "props/ObjectCollection.h"

inline void dumpProperties(Object* node, const std::string& indent, std::vector<std::string>& lines, int depth = 8) {
    if (!node) {
        lines.push_back(indent + "<null>");
        return;
    }
    lines.push_back(indent + node->toString().c_str());
    if (depth == 0) return;
    auto dumpList = [&](const SmartObject<VectorObject>& list) {
        for (int i = 0; list && i < list->size(); ++i)
            dumpProperties(static_cast<Object*>(list->get(i)), indent + "  ", lines, depth - 1);
    };
    if (ObjectItem::s_class.isKindOf(node)) dumpList(static_cast<ObjectItem*>(node)->getProperties());
    if (ObjectCollection::s_class.isKindOf(node)) dumpList(static_cast<ObjectCollection*>(node)->getChildren());
}

inline std::vector<std::string> dumpProperties(Object* node) {
    std::vector<std::string> lines;
    dumpProperties(node, "", lines);
    return lines;
}

// The texts of a list's entries and of everything below them.
inline std::vector<std::string> dumpList(VectorObject* list) {
    std::vector<std::string> lines;
    for (int i = 0; list && i < list->size(); ++i) dumpProperties(static_cast<Object*>(list->get(i)), "", lines);
    return lines;
}
