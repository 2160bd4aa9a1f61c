// The code arrays of a class file's methods, for tests and benchmarks that
// need real bytecode before the class-file reader exists. Every read goes
// through the checked reader; a malformed file gives what was read before
// the fault and sets the failure flag.
//
//   u4 magic, u2 minor, u2 major, u2 pool count, pool entries (tag u1 ...),
//   u2 access, u2 this, u2 super, u2 n + n x u2 interfaces,
//   u2 n fields, u2 n methods: u2 access, u2 name, u2 descriptor,
//   u2 n attributes: u2 name, u4 length, bytes ("Code": u2 max stack,
//   u2 max locals, u4 code length, code bytes, ...)
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "io/ByteReader.h"

struct MethodCode {
    std::string name;
    std::string descriptor;
    std::vector<uint8_t> code;
};

class ClassFileCode {
public:
    explicit ClassFileCode(const std::vector<uint8_t>& bytes) : m_reader(bytes.data(), bytes.size(), ByteReader::bigEndian) {
        m_bOk = readHeader() && readPool() && skipClassInfo() && readMembers(false) && readMembers(true);
    }

    bool ok() const { return m_bOk; }
    // Methods that have a Code attribute, in the file's order.
    const std::vector<MethodCode>& methods() const { return m_methods; }

private:
    bool readHeader() {
        uint32_t magic = 0;
        return m_reader.readU32(&magic) && magic == 0xCAFEBABEu && m_reader.skip(4);
    }

    // Sizes of the entries that hold no text, by tag.
    static int fixedSize(uint8_t tag) {
        switch (tag) {
        case 3: case 4: case 9: case 10: case 11: case 12: case 17: case 18: return 4;
        case 5: case 6: return 8;
        case 7: case 8: case 16: case 19: case 20: return 2;
        case 15: return 3;
        default: return -1;
        }
    }

    bool readPool() {
        uint16_t count = 0;
        if (!m_reader.readU16(&count)) return false;
        m_texts.assign(count, std::string());
        for (int index = 1; index < count; ++index) {
            uint8_t tag = 0;
            if (!m_reader.readU8(&tag)) return false;
            if (tag == 1) {
                uint16_t length = 0;
                const uint8_t* text = nullptr;
                if (!m_reader.readU16(&length) || !m_reader.readView(length, &text)) return false;
                m_texts[index].assign(reinterpret_cast<const char*>(text), length);
                continue;
            }
            const int size = fixedSize(tag);
            if (size < 0 || !m_reader.skip(static_cast<size_t>(size))) return false;
            if (tag == 5 || tag == 6) ++index;  // eight-byte entries take two slots
        }
        return true;
    }

    bool skipClassInfo() {
        uint16_t interfaces = 0;
        return m_reader.skip(6) && m_reader.readU16(&interfaces) && m_reader.skip(2u * interfaces);
    }

    std::string text(uint16_t index) const { return index < m_texts.size() ? m_texts[index] : std::string(); }

    bool readMembers(bool methods) {
        uint16_t count = 0;
        if (!m_reader.readU16(&count)) return false;
        for (int i = 0; i < count; ++i) {
            uint16_t name = 0, descriptor = 0, attributes = 0;
            if (!m_reader.skip(2) || !m_reader.readU16(&name) || !m_reader.readU16(&descriptor) ||
                !m_reader.readU16(&attributes))
                return false;
            MethodCode method{text(name), text(descriptor), {}};
            bool hasCode = false;
            for (int a = 0; a < attributes; ++a)
                if (!readAttribute(method, &hasCode)) return false;
            if (methods && hasCode) m_methods.push_back(method);
        }
        return true;
    }

    bool readAttribute(MethodCode& method, bool* hasCode) {
        uint16_t name = 0;
        uint32_t length = 0;
        ByteReader body;
        if (!m_reader.readU16(&name) || !m_reader.readU32(&length) || !m_reader.readSub(length, &body)) return false;
        if (text(name) != "Code") return true;
        uint32_t codeLength = 0;
        const uint8_t* code = nullptr;
        if (!body.skip(4) || !body.readU32(&codeLength) || !body.readView(codeLength, &code)) return false;
        method.code.assign(code, code + codeLength);
        *hasCode = true;
        return true;
    }

    ByteReader m_reader;
    std::vector<std::string> m_texts;
    std::vector<MethodCode> m_methods;
    bool m_bOk = false;
};
