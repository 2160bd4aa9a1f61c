// Archives written to and read back from memory, for round-trip tests.
#pragma once

#include <string>

#include "archive/Archive.h"
#include "io/MemoryFile.h"
#include "lang/String.h"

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
