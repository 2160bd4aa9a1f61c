// A fingerprint of a parsed tree: the bytes the result cache would store
// for it (every archived field of every node) followed by every node's
// text and class, depth first, hashed with 64-bit FNV-1a. Two trees with
// the same fingerprint hold the same nodes, fields and texts; a test pins
// the fingerprint of trees whose making changed in how, not in what.
#pragma once

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "archive/Archive.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

namespace fingerprint {

inline void appendTexts(Object* node, std::string& out) {
    out += node->toString().c_str();
    out += '|';
    out += node->getClass()->getClassName().c_str();
    out += '\n';
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    if (!collection || !collection->hasChildren()) return;
    SmartObject<VectorObject> all = collection->getChildren();
    for (int i = 0; i < all->size(); i++) appendTexts(static_cast<Object*>(all->get(i)), out);
}

// The archive of the tree, then its texts, appended to out.
inline void appendTree(Object* root, std::string& out) {
    {
        Archive ar(new BytesMedium(&out), String("file.obj"), 0);
        ar.writeObject(root);
    }
    appendTexts(root, out);
}

inline uint64_t hash(const std::string& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

// The fingerprint of the trees parse makes of the sources, in order: parse
// returns what keeps a tree alive and root names the member holding the
// tree. A source that gives no tree fails the test and yields 0.
template <typename Sources, typename Parse, typename Parsed, typename Tree>
uint64_t ofTrees(const Sources& sources, Parse parse, Tree Parsed::*root) {
    std::string trees;
    for (const std::string& source : sources) {
        Parsed parsed = parse(source);
        Object* tree = parsed.*root;
        if (!tree) {
            ADD_FAILURE() << "no tree of source:\n" << source.substr(0, 200);
            return 0;
        }
        appendTree(tree, trees);
    }
    return hash(trees);
}

}  // namespace fingerprint
