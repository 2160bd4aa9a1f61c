// Shared by the resource tests: bytes as a byte array, parsing them with
// the resource reader, and the texts of a tree's nodes.
#pragma once

#include <string>
#include <vector>

#include "io/MemoryFile.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"
#include "winbin/res/ParseRES.h"
#include "winbin/res/ResourceModel.h"

inline SmartInterface<IByteArray, &IID_IByteArray> byteArrayOf(const std::string& bytes) {
    OutputStreamPtr stream = newByteArrayStream();
    if (!bytes.empty()) stream->write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return SmartInterface<IByteArray, &IID_IByteArray>(stream.get());
}

inline void registerResourceTestClasses() {
    registerBinaryParserClasses();
    registerParseRES();
    registerResourceClasses();
}

inline std::string textOf(Object* object) { return object ? object->toString().c_str() : "<null>"; }

inline std::vector<Object*> childrenOf(Object* node) {
    std::vector<Object*> out;
    if (!node || !ObjectCollection::s_class.isKindOf(node)) return out;
    SmartObject<VectorObject> list = static_cast<ObjectCollection*>(node)->getChildren();
    // The nodes stay alive through their parents, which the tests keep.
    for (int i = 0; list && i < list->size(); ++i) out.push_back(static_cast<Object*>(list->get(i)));
    return out;
}

inline std::vector<std::string> textsOf(const SmartObject<VectorObject>& list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->size(); ++i) out.push_back(textOf(static_cast<Object*>(list->get(i))));
    return out;
}

inline std::vector<std::string> childTexts(Object* node) {
    std::vector<std::string> out;
    for (Object* child : childrenOf(node)) out.push_back(textOf(child));
    return out;
}

// The first child of the class, or null.
template <class T>
T* firstChildOf(Object* node) {
    for (Object* child : childrenOf(node))
        if (T::s_class.isKindOf(child)) return static_cast<T*>(child);
    return nullptr;
}

// The value after "name = " among the texts, or "".
inline std::string valueOf(const std::vector<std::string>& texts, const std::string& name) {
    for (const std::string& text : texts)
        if (text.rfind(name + " = ", 0) == 0) return text.substr(name.size() + 3);
    return std::string();
}

// Every text below a list, properties and children, depth first.
inline void dumpTextsInto(Object* node, std::vector<std::string>& out, int depth) {
    if (!node || depth > 12) return;
    out.push_back(textOf(node));
    if (ObjectItem::s_class.isKindOf(node)) {
        SmartObject<VectorObject> properties = static_cast<ObjectItem*>(node)->getProperties();
        for (int i = 0; properties && i < properties->size(); ++i)
            dumpTextsInto(static_cast<Object*>(properties->get(i)), out, depth + 1);
    }
    if (ObjectCollection::s_class.isKindOf(node)) {
        SmartObject<VectorObject> children = static_cast<ObjectCollection*>(node)->getChildren();
        for (int i = 0; children && i < children->size(); ++i)
            dumpTextsInto(static_cast<Object*>(children->get(i)), out, depth + 1);
    }
}

inline std::vector<std::string> dumpTexts(const SmartObject<VectorObject>& list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->size(); ++i) dumpTextsInto(static_cast<Object*>(list->get(i)), out, 0);
    return out;
}
