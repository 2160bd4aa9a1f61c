// A small image laid out in a byte vector for the model's tests: text at
// 0x1000 (file offset 0x400), read-only data at 0x2000 (0x1400), data at
// 0x3000 (0x2400), each 0x1000 bytes with every byte there, image base
// 0x400000 and size 0x5000. Bytes are written by address.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "x86/model/MethodPE.h"
#include "x86/model/ObjectFilePE.h"
#include "x86/model/PagePE.h"
#include "x86/model/StaticObjectPE.h"

void registerModelTestClasses();

inline std::string str(const String& text) { return std::string(text.c_str(), text.length()); }

struct SmallImage {
    static constexpr uint32_t kBase = 0x400000;
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x3400, 0);
    SmartObject<ObjectFilePE> model;

    SmallImage() {
        registerModelTestClasses();
        model = makeObject<ObjectFilePE>();
        model->setImageRange(kBase, 0x5000);
        model->setTextSection(section(0x1000));
        model->setReadOnlyDataSection(section(0x2000));
        model->setDataSection(section(0x3000));
    }
    SectionPE section(uint32_t start, uint32_t size = 0x1000) const {
        return SectionPE::make(bytes.data(), bytes.size(), fileOffset(start), start, size, size);
    }
    static uint32_t fileOffset(uint32_t address) { return address - 0x1000 + 0x400; }
    void put(uint32_t address, std::initializer_list<uint8_t> values) {
        std::memcpy(&bytes[fileOffset(address)], values.begin(), values.size());
    }
    void putDword(uint32_t address, uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[fileOffset(address) + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    void putText(uint32_t address, const char* text) { std::memcpy(&bytes[fileOffset(address)], text, strlen(text)); }
    // A function of the given size at the address, in its code page.
    MethodPE* function(uint32_t address, uint32_t size) {
        SmartObject<MethodPE> method = model->newMethod(String(), address);
        method->m_size = size;
        model->addToCodePage(method);
        return method.get();
    }
};
