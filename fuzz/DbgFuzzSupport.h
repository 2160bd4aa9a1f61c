// Pieces the debug-data fuzz targets share: registration, and a walk that
// reads every node's text, every record's fields and every hex-dump line.
#pragma once

#include "filesets/ParserByteArray.h"
#include "props/ObjectProperties.h"
#include "winbin/debug/ParseDBG.h"

namespace dbgfuzz {

inline void registerOnce() {
    static bool s_registered = false;
    if (s_registered) return;
    s_registered = true;
    registerBinaryParserClasses();
    registerParseDBG();
}

inline void walkAll(Object* node, int depth = 0) {
    if (!node || depth > 64) return;
    node->toString();
    if (!ObjectItem::s_class.isKindOf(node)) return;
    auto* item = static_cast<ObjectItem*>(node);
    if (item->hasProperties()) {
        SmartObject<VectorObject> properties = item->getProperties();
        for (int i = 0; properties && i < properties->size(); ++i)
            walkAll(static_cast<Object*>(properties->get(i)), depth + 1);
    }
    if (!ObjectCollection::s_class.isKindOf(node)) return;
    auto* collection = static_cast<ObjectCollection*>(node);
    if (!collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); ++i) walkAll(static_cast<Object*>(children->get(i)), depth + 1);
}

inline SmartObject<ObjectVector> newRoot() { return makeObject<ObjectVector>(String("root")); }

}  // namespace dbgfuzz
