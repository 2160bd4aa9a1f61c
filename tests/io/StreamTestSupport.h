// Plain in-memory stream ends for testing the stream classes: a source
// that hands out its bytes in chunks and a sink that records each call.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CountingDouble.h"
#include "io/Stream.h"
#include "lang/Throwable.h"

class ChunkSource : public CountingDouble<InputStream> {
public:
    // At most chunk bytes per read; available reports at most avail (all
    // that is left when avail is negative).
    ChunkSource(std::string data, int chunk, int avail = -1) : m_data(std::move(data)), m_nChunk(chunk), m_nAvail(avail) {}

    int available() override {
        int left = this->left();
        return m_nAvail >= 0 && m_nAvail < left ? m_nAvail : left;
    }
    void close() override { m_bClosed = true; }
    void mark(int) override {}
    bool markSupported() override { return false; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override {
        unsigned char byte;
        return read(&byte, 0, 1) == 1 ? byte : -1;
    }
    int read(unsigned char* b, int off, int len) override {
        int n = std::min({len, m_nChunk, left()});
        if (n <= 0) return left() == 0 ? -1 : 0;
        std::copy(m_data.begin() + m_nPos, m_data.begin() + m_nPos + n, b + off);
        m_nPos += n;
        ++m_nReads;
        return n;
    }
    void reset() override {}
    int32_t skip(int32_t n) override {
        int k = std::min(n, left());
        m_nPos += k;
        return k;
    }

    int left() const { return static_cast<int>(m_data.size()) - m_nPos; }
    int reads() const { return m_nReads; }
    bool closed() const { return m_bClosed; }

private:
    std::string m_data;
    int m_nChunk;
    int m_nAvail;
    int m_nPos = 0;
    int m_nReads = 0;
    bool m_bClosed = false;
};

class RecordingSink : public CountingDouble<OutputStream> {
public:
    void close() override { calls.push_back("close"); }
    void flush() override { calls.push_back("flush"); }
    void write(const unsigned char* b, int len) override { write(b, 0, len); }
    void write(int b) override { write(reinterpret_cast<const unsigned char*>(&b), 0, 1); }
    void write(const unsigned char* b, int off, int len) override {
        std::string piece(reinterpret_cast<const char*>(b) + off, static_cast<size_t>(len));
        calls.push_back("write " + piece);
        bytes += piece;
    }

    std::vector<std::string> calls;
    std::string bytes;
};

// The message of the exception of class E that f throws; "" when none.
template <class E, class F>
std::string thrownMessage(F f) {
    try {
        f();
    } catch (E* e) {
        std::string text = e->getMessage().c_str();
        Throwable::Delete(e);
        return text;
    }
    ADD_FAILURE() << "nothing thrown";
    return "";
}

inline std::string patternBytes(size_t count) {
    std::string bytes(count, '\0');
    uint32_t state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        c = static_cast<char>(state >> 16);
    }
    return bytes;
}

inline const unsigned char* ubytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
