// A Win32 resource as the image exports see it: its bytes and their size.
// A bitmap resource is a device-independent bitmap that starts with its
// info header.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Object.h"

class ResourceObject : public CodeObject {
public:
    ResourceObject() {}
    // Keeps its own copy of the bytes.
    ResourceObject(const uint8_t* data, size_t size) : m_data(data, data + size) {}

    const uint8_t* getData() const { return m_data.data(); }
    uint32_t getSize() const { return uint32_t(m_data.size()); }

    std::vector<uint8_t> m_data;
};
