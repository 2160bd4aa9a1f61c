// The body of one HTTP answer, read from the connection's stream: either a
// given number of bytes (length mode; a count of Integer::MAX_VALUE reads to
// the end of the connection) or the chunked transfer coding:
//     chunk   = 1*hex-digit *(SP / HTAB) [";" extension] CRLF data CRLF
//     last    = 1*"0" *(SP / HTAB) [";" extension] CRLF *(trailer-field CRLF) CRLF
// The data of the chunks is delivered without their size lines, extensions,
// line ends and trailer fields. A size line of another form (no digit, a
// sign, a stray byte), a chunk size above 0x7FFFFFFF, a size line
// or a trailer section longer than kMaxChunkLine bytes, or another byte
// where a line end is due is "chunked HTTP input is corrupted". Closing
// the stream reads and drops what is left of the body, so that the
// connection can carry the next answer. No buffering of its own: the
// source is the client's buffered connection stream.
#pragma once

#include <cstdint>

#include "core/Class.h"
#include "io/Stream.h"

extern const IID IID_IHTTPInputStream;

class IHTTPInputStream : public InputStream {
public:
    virtual void setChunked(bool chunked) = 0;
    // Length mode only; "not in chunked state" in chunked mode.
    virtual void setLimit(int32_t count) = 0;

protected:
    ~IHTTPInputStream() = default;
};

class HTTPInputStreamImpl : public WithInterfaces<CodeObject, IHTTPInputStream> {
    LARK_DECLARE_CLASS(HTTPInputStreamImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Bytes a size line, a chunk's line end or the trailer section may hold.
    static constexpr int32_t kMaxChunkLine = 64 * 1024;

    HTTPInputStreamImpl() : m_nRemaining(0), m_bEnded(0), m_bChunked(0), m_bComplete(0) {}
    explicit HTTPInputStreamImpl(InputStream* source);
    ~HTTPInputStreamImpl() override;

    // A stream over source, in length mode with nothing to read; the caller
    // owns one reference. A null source throws NullPointerException.
    static void create(IHTTPInputStream** out, InputStream* source);

    void setChunked(bool chunked) override { m_bChunked = chunked ? 1 : 0; }
    void setLimit(int32_t count) override;
    // Whether reads are over: the body was read to its end, or failed.
    bool isEnded() const { return m_bEnded != 0; }
    // Whether the body was read to its end, so that the connection stands
    // just behind it.
    bool isComplete() const { return m_bComplete != 0; }

    int available() override;
    void close() override;
    void mark(int readlimit) override;
    bool markSupported() override { return false; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override;
    int read(unsigned char* b, int off, int len) override;
    void reset() override;
    int32_t skip(int32_t n) override;

    InputStreamPtr m_pSource;
    int32_t m_nRemaining;  // body bytes left (length mode) or of the current chunk
    uint8_t m_bEnded;
    uint8_t m_bChunked;
    uint8_t m_bComplete;

private:
    void finish() { m_bEnded = m_bComplete = 1; }
    int32_t readChunkSize();
    void readChunkEnd();
    void readTrailer();
    // Reads (buffer given) or skips (null) up to length bytes of chunk data;
    // the number moved, or -1 at the end of the body.
    int32_t readChunked(unsigned char* buffer, int32_t offset, int32_t length);
    int sourceByte();
    int chunkLineByte(int32_t count);
    [[noreturn]] void corrupted();
};
