// Variable-width LZW codes packed into bytes least significant bit first,
// as GIF image data holds them. BitWriter packs values into a buffer the
// caller gives (the GIF decoder packs pixel rows with it); LzwCodeWriter
// packs codes into its own 512-byte buffer and hands full buffers to an
// output stream; LzwCodeReader takes codes back from an input stream. The
// width may change between any two codes.
#pragma once

#include <cstdint>

#include "core/Object.h"
#include "io/Stream.h"

class BitWriter : public ObjectRefCount {
public:
    BitWriter() : m_width(8), m_mask(0xFF), m_pending(0), m_pendingCount(0), m_pBuffer(nullptr), m_capacity(0),
                  m_count(0) {}

    void setBuffer(uint8_t* bytes, int32_t capacity);
    void setCodeWidth(int32_t width);
    // Appends the low width bits of the code.
    virtual void writeCode(uint32_t code);
    // Hands the whole bytes on; a plain BitWriter keeps them in its buffer.
    virtual void flush() {}
    // Stores every pending bit (the last byte zero-padded), then flushes.
    virtual void finish();
    // Each byte as one value; a plain copy at width 8 with nothing pending.
    void writeCodes(const uint8_t* bytes, int32_t n);

    int32_t m_width;
    uint32_t m_mask;
    uint32_t m_pending;       // oldest bits lowest
    int32_t m_pendingCount;   // 0 to 31
    uint8_t* m_pBuffer;
    int32_t m_capacity;
    int32_t m_count;

protected:
    // Stores whole pending bytes while there is room; with drainAll a full
    // buffer is flushed and draining goes on.
    void drain(bool drainAll);
};

class LzwCodeWriter : public BitWriter {
public:
    static constexpr int32_t kBufferSize = 512;

    explicit LzwCodeWriter(OutputStream* out);
    ~LzwCodeWriter() override;

    // Failures of the stream are dropped: the bytes are lost, nothing is thrown.
    void flush() override;
    void finish() override;

    OutputStreamPtr m_pOut;
    uint8_t m_bytes[kBufferSize];
};

class LzwCodeReader : public ObjectRefCount {
public:
    static constexpr int32_t kBufferSize = 512;

    explicit LzwCodeReader(InputStream* in);
    ~LzwCodeReader() override;

    void setCodeWidth(int32_t width);
    // The next code, or -1 when the input holds no further whole code.
    int32_t readCode() {
        while (m_pendingCount < m_width) {
            if (m_position >= m_available) {
                fill();
                if (m_position >= m_available) return -1;
            }
            m_pending |= uint32_t(m_pBuffer[m_position++]) << m_pendingCount;
            m_pendingCount += 8;
        }
        int32_t code = int32_t(m_pending & m_mask);
        m_pending >>= m_width;
        m_pendingCount -= m_width;
        return code;
    }
    // Reads up to 512 bytes; a failing stream counts as its end.
    virtual void fill();

    int32_t m_width;
    uint32_t m_mask;
    uint8_t* m_pBuffer;
    int32_t m_position;
    int32_t m_available;  // -1 or 0 once the input is exhausted
    int32_t m_pendingCount;
    uint32_t m_pending;
    InputStreamPtr m_pIn;
    uint8_t m_bytes[kBufferSize];
};
