// Archives written to and read back from memory, for round-trip tests.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "archive/Archive.h"
#include "io/MemoryFile.h"
#include "lang/String.h"
#include "lang/Throwable.h"

// The bytes of an archive holding `root`, written under `name`.
inline std::string archiveBytes(Object* root, const char* name) {
    OutputStreamPtr out = newByteArrayStream();
    {
        Archive ar(out.get(), String(name), 0);
        ar.writeObject(root);
    }
    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    std::string bytes;
    unsigned char buffer[4096];
    for (int n; (n = in->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

// A stream that reads `bytes` back.
inline InputStreamPtr archiveInput(const std::string& bytes) {
    OutputStreamPtr out = newByteArrayStream();
    if (!bytes.empty()) out->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return InputStreamPtr(static_cast<IUnknown*>(out.get()));
}

// The object read back from an archive, or the archive's refusal cause (0
// for none, -1 for another kind of failure).
struct LoadedArchive {
    SmartObject<Object> object;
    int cause = 0;
};

// Reads the root object of the archive in `bytes`, opened under `name`.
inline LoadedArchive loadArchive(const std::string& bytes, const char* name) {
    InputStreamPtr in = archiveInput(bytes);
    LoadedArchive loaded;
    try {
        Archive ar(in.get(), String(name), Archive::kLoading);
        loaded.object = SmartObject<Object>::adopt(ar.readObject());
    } catch (Throwable* e) {
        EArchive* refusal = dynamic_cast<EArchive*>(e);
        loaded.cause = refusal ? refusal->getCause() : -1;
        Throwable::Delete(e);
    }
    return loaded;
}

// Archive bytes in memory: writes append, reads consume from the front.
class BytesMedium final : public IMedium {
public:
    explicit BytesMedium(std::string* bytes) : m_pBytes(bytes) {}
    void close() override { delete this; }
    uint32_t read(void* buffer, uint32_t n) override {
        uint32_t count = static_cast<uint32_t>(std::min<size_t>(n, m_pBytes->size() - m_nPos));
        std::memcpy(buffer, m_pBytes->data() + m_nPos, count);
        m_nPos += count;
        return count;
    }
    void write(const void* buffer, uint32_t n) override { m_pBytes->append(static_cast<const char*>(buffer), n); }
    void flush() override {}

private:
    std::string* m_pBytes;
    size_t m_nPos = 0;
};
