// Pieces the fuzz targets share: an archive medium and a stream over the
// input bytes, an archive written back to memory, and a walk that reads
// every text of a property tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "archive/Archive.h"
#include "io/MemoryFile.h"
#include "props/ObjectCollection.h"

// Reads the fuzzer's bytes; writes go nowhere. The archive deletes it.
class BufferMedium final : public IMedium {
public:
    BufferMedium(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    void close() override { delete this; }
    uint32_t read(void* buffer, uint32_t n) override {
        size_t left = m_nSize - m_nPos;
        uint32_t count = left < n ? static_cast<uint32_t>(left) : n;
        if (count) std::memcpy(buffer, m_pData + m_nPos, count);
        m_nPos += count;
        return count;
    }
    void write(const void*, uint32_t) override {}
    void flush() override {}

private:
    const uint8_t* m_pData;
    size_t m_nSize;
    size_t m_nPos = 0;
};

// A stream that reads the fuzzer's bytes.
inline InputStreamPtr streamOver(const uint8_t* data, size_t size) {
    OutputStreamPtr out = newByteArrayStream();
    if (size) out->write(data, 0, static_cast<int>(size));
    return InputStreamPtr(static_cast<IUnknown*>(out.get()));
}

// Writes a loaded root back into an archive in memory, under `name`.
inline void writeBack(Object* root, const char* name) {
    OutputStreamPtr out = newByteArrayStream();
    Archive ar(out.get(), String(name), 0);
    ar.writeObject(root);
}

// The nodes a walk has read, kept alive until it ends so that a node made
// afresh for one visit never shares an address with one read before.
struct WalkSeen {
    std::unordered_set<Object*> nodes;
    std::vector<SmartObject<Object>> kept;
    bool firstVisit(Object* node) {
        if (!nodes.insert(node).second) return false;
        kept.emplace_back(node);
        return true;
    }
};

// Reads the text of every node down to a depth, hex-dump lines included.
// Models point back at their own nodes (a static object's words name other
// static objects, which name it again), so each node is read once: a walk
// is linear in the nodes, never exponential in the depth.
inline void walkTreeOnce(Object* node, int depth, WalkSeen& seen) {
    if (!node || depth > 200 || !seen.firstVisit(node)) return;
    node->toString();
    if (!ObjectCollection::s_class.isKindOf(node)) return;
    SmartObject<VectorObject> children = static_cast<ObjectCollection*>(node)->getChildren();
    for (int i = 0; children && i < children->size(); ++i)
        walkTreeOnce(static_cast<Object*>(children->get(i)), depth + 1, seen);
}

inline void walkTree(Object* node, int depth = 0) {
    WalkSeen seen;
    walkTreeOnce(node, depth, seen);
}

// Reads the text, the properties (record fields included) and the children
// of every node down to a depth.
inline void walkTreeAndProperties(Object* node, int depth = 0) {
    if (!node || depth > 64) return;
    node->toString();
    if (!ObjectItem::s_class.isKindOf(node)) return;
    auto* item = static_cast<ObjectItem*>(node);
    if (item->hasProperties()) {
        SmartObject<VectorObject> properties = item->getProperties();
        for (int i = 0; properties && i < properties->size(); ++i)
            walkTreeAndProperties(static_cast<Object*>(properties->get(i)), depth + 1);
    }
    if (!ObjectCollection::s_class.isKindOf(node)) return;
    auto* collection = static_cast<ObjectCollection*>(node);
    if (!collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); ++i)
        walkTreeAndProperties(static_cast<Object*>(children->get(i)), depth + 1);
}
