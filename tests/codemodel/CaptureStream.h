// An output stream that keeps every byte written to it, counts flushes and
// its own references, for checking generated text byte for byte.
#pragma once

#include <string>

#include "CountingDouble.h"
#include "io/Stream.h"

class CaptureStream : public CountingDouble<OutputStream> {
public:
    void close() override {}
    void flush() override { ++m_flushes; }
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override { m_bytes.push_back(static_cast<char>(b)); }
    void write(const unsigned char* b, int off, int len) override {
        m_bytes.append(reinterpret_cast<const char*>(b) + off, len);
        ++m_writes;
    }

    // The bytes written since the last call, taken away.
    std::string take() {
        std::string bytes;
        bytes.swap(m_bytes);
        return bytes;
    }

    std::string m_bytes;
    int m_flushes = 0;
    int m_writes = 0;
};
