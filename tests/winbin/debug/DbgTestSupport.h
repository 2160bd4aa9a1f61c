// Shared by the debug-data tests: little-endian byte building, and the
// texts of the nodes ParseDBG makes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "props/ObjectCollection.h"
#include "props/ObjectProperties.h"
#include "util/Vector.h"

namespace dbgtest {

class Bytes {
public:
    Bytes& u8(uint8_t v) {
        m_data.push_back(v);
        return *this;
    }
    Bytes& u16(uint16_t v) { return u8(v & 0xFF).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Bytes& text(const std::string& s) {
        m_data.insert(m_data.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n) {
        m_data.resize(m_data.size() + n, 0);
        return *this;
    }
    Bytes& append(const Bytes& other) {
        m_data.insert(m_data.end(), other.m_data.begin(), other.m_data.end());
        return *this;
    }
    void put32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) m_data[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    size_t size() const { return m_data.size(); }
    const uint8_t* data() const { return m_data.data(); }
    std::vector<uint8_t>& vector() { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

inline std::string textOf(Object* object) { return object ? object->toString().c_str() : "<null>"; }

// A group's own name (without its count), any other node's text.
inline std::string nameOf(Object* object) {
    if (object && ObjectVector::s_class.isKindOf(object)) return static_cast<ObjectVector*>(object)->m_name.c_str();
    return textOf(object);
}

// The children a group holds; they stay alive through it. (Other nodes
// make their children anew on each call, so they are not listed here.)
inline std::vector<Object*> childrenOf(Object* node) {
    std::vector<Object*> out;
    if (!node || !ObjectVector::s_class.isKindOf(node)) return out;
    auto* group = static_cast<ObjectVector*>(node);
    for (int i = 0; i < group->size(); ++i) out.push_back(group->getObject(i));
    return out;
}

inline std::vector<std::string> childTexts(Object* node) {
    std::vector<std::string> out;
    for (Object* child : childrenOf(node)) out.push_back(nameOf(child));
    return out;
}

// The "name = value" texts of a record node's fields.
inline std::vector<std::string> fieldTexts(Object* record) {
    std::vector<std::string> out;
    if (!record || !ObjectProperties::s_class.isKindOf(record)) return out;
    SmartObject<VectorObject> list = static_cast<ObjectProperties*>(record)->getProperties();
    for (int i = 0; list && i < list->size(); ++i) out.push_back(textOf(static_cast<Object*>(list->get(i))));
    return out;
}

// The value after "name = " among a record's fields, or "<none>".
inline std::string field(Object* record, const std::string& name) {
    for (const std::string& text : fieldTexts(record))
        if (text.rfind(name + " = ", 0) == 0) return text.substr(name.size() + 3);
    return "<none>";
}

// The child at an index, or null.
inline Object* childAt(Object* node, size_t index) {
    std::vector<Object*> children = childrenOf(node);
    return index < children.size() ? children[index] : nullptr;
}

// The first child whose name is the one given, or null.
inline Object* childNamed(Object* node, const std::string& text) {
    for (Object* child : childrenOf(node))
        if (nameOf(child) == text) return child;
    return nullptr;
}

}  // namespace dbgtest
