/*
 * Delivers one HTTP body from a connection stream, delimited by a byte count or by chunks. In
 * length mode m_nRemaining counts the whole body down; in chunked mode it counts the current
 * chunk, and readChunked() fetches the next size line once it reaches 0. m_bEnded stops further
 * reads, and finish() adds m_bComplete when the end was reached properly, while a cut-off or
 * corrupt body sets m_bEnded alone. The mode and limit must be set before the first read, because
 * a new stream has a count of 0 and would finish at once.
 */
#include "net/HTTPInputStream.h"

#include "lang/Number.h"
#include "lang/Throwable.h"

const IID IID_IHTTPInputStream = {0x5C0E7A31, 0x9D2B, 0x4F6A, {0x8B, 0x14, 0x27, 0xE9, 0x60, 0xA3, 0x4D, 0x1F}};
static RegisterIIDHelper s_registerHTTPInputStream("IHTTPInputStream", &IID_IHTTPInputStream);

LARK_IMPLEMENT_CLASS(HTTPInputStreamImpl, ObjectRefCount)
LARK_BEGIN_INTERFACE_MAP(HTTPInputStreamImpl, CodeObject)
LARK_INTERFACE(HTTPInputStreamImpl, InputStream)
LARK_INTERFACE(HTTPInputStreamImpl, IHTTPInputStream)
LARK_END_INTERFACE_MAP()

namespace {

// The value 0 to 15 of a hex digit: 'b' gives 98 - 97 + 10 = 11. The -1 for other bytes is how
// readChunkSize() notices that the digits are over.
int hexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A body cut off by the end of the connection is a failure, not an end.
[[noreturn]] void throwCutOff() { throw new IOException(String("HTTP body ended early")); }

}  // namespace

HTTPInputStreamImpl::HTTPInputStreamImpl(InputStream* source)
    : m_pSource(source), m_nRemaining(0), m_bEnded(0), m_bChunked(0), m_bComplete(0) {}

HTTPInputStreamImpl::~HTTPInputStreamImpl() { close(); }

void HTTPInputStreamImpl::create(IHTTPInputStream** out, InputStream* source) {
    if (!source) throw new NullPointerException();
    *out = static_cast<IHTTPInputStream*>(new HTTPInputStreamImpl(source));
}

void HTTPInputStreamImpl::setLimit(int32_t count) {
    // In chunked mode m_nRemaining belongs to the current chunk, and a count from outside would
    // move the place where the next size line is expected.
    if (m_bChunked) throw new Throwable(String("not in chunked state"));
    m_nRemaining = count;
}

void HTTPInputStreamImpl::mark(int) { throw new Throwable(String("not supported")); }

void HTTPInputStreamImpl::reset() { throw new Throwable(String("not supported")); }

int HTTPInputStreamImpl::available() {
    if (m_bEnded || !m_pSource) return 0;
    int ready = m_pSource->available();
    // With 500 bytes ready at the source and 120 left, the answer is 120. Between two chunks
    // m_nRemaining is 0, so the answer is 0 even if another chunk is waiting.
    return ready < m_nRemaining ? ready : (m_nRemaining > 0 ? m_nRemaining : 0);
}

void HTTPInputStreamImpl::corrupted() {
    // Set before the throw, so that later reads return -1 instead of parsing on from an unknown
    // position.
    m_bEnded = 1;
    throw new Throwable(String("chunked HTTP input is corrupted"));
}

int HTTPInputStreamImpl::sourceByte() {
    try {
        return m_pSource->read();
    } catch (...) {
        m_bEnded = 1;
        throw;
    }
}

// The next byte of a chunk-size line or of the trailer, the count-th of it:
// too long a section is corrupt, and the source ending inside it is an
// I/O failure.
int HTTPInputStreamImpl::chunkLineByte(int32_t count) {
    if (count > kMaxChunkLine) corrupted();
    int c = sourceByte();
    if (c < 0) {
        m_bEnded = 1;
        throw new IOException();
    }
    return c;
}

int HTTPInputStreamImpl::read() {
    if (m_bEnded) return -1;
    if (m_bChunked) {
        unsigned char byte;
        return readChunked(&byte, 0, 1) == 1 ? byte : -1;
    }
    // An empty body ends here without touching the source, whose next bytes would belong to the
    // next answer.
    if (m_nRemaining <= 0) {
        finish();
        return -1;
    }
    int c = m_pSource->read();
    if (c < 0) {
        m_bEnded = 1;
        // Integer::MAX_VALUE marks an unknown length, for which the end of the connection is the
        // regular end of the body.
        if (m_nRemaining != Integer::MAX_VALUE) throwCutOff();
        return -1;
    }
    // Finishing with the last byte, not on the read after it, makes isComplete() true as soon as
    // the caller has the whole body.
    if (m_nRemaining != Integer::MAX_VALUE && --m_nRemaining == 0) finish();
    return c;
}

int HTTPInputStreamImpl::read(unsigned char* b, int off, int len) {
    if (m_bEnded) return -1;
    checkStreamBuffer(b, off, len);
    if (m_bChunked) return readChunked(b, off, len);
    if (m_nRemaining <= 0) {
        finish();
        return -1;
    }
    // Keeps the next answer's bytes in the source: a 4096-byte buffer with 100 left asks for 100.
    int want = len < m_nRemaining ? len : m_nRemaining;
    int n = m_pSource->read(b, off, want);
    if (n < 0) {
        m_bEnded = 1;
        if (m_nRemaining != Integer::MAX_VALUE) throwCutOff();
        return -1;
    }
    if (m_nRemaining != Integer::MAX_VALUE) {
        m_nRemaining -= n;
        if (m_nRemaining < 1) finish();
    }
    return n;
}

int32_t HTTPInputStreamImpl::skip(int32_t n) {
    if (m_bEnded) return -1;
    if (m_bChunked) return readChunked(nullptr, 0, n);
    int32_t want = n < m_nRemaining ? n : m_nRemaining;
    if (want > 0) {
        int32_t skipped = m_pSource->skip(want);
        if (m_nRemaining == Integer::MAX_VALUE) {
            // Read to the end of the connection: a short skip met that end.
            if (skipped < want) m_nRemaining = 0;
        } else if (skipped < want) {
            m_bEnded = 1;
            throwCutOff();
        } else {
            m_nRemaining -= skipped;
        }
    }
    if (m_nRemaining <= 0) finish();
    return 0;
}

// The hexadecimal size of the next chunk: one or more hex digits, then
// blanks or tabs, then an optional ";" extension that runs to the end of
// the line; a CR may stand before the LF. Anything else is corrupt.
int32_t HTTPInputStreamImpl::readChunkSize() {
    // 64 bits, because a size that passed the check may still grow to 0x7FFFFFFF * 16 + 15 before
    // it is checked again.
    int64_t size = 0;
    int digits = 0;
    bool afterDigits = false;  // blanks seen behind the digits
    bool extension = false;
    bool carriageReturn = false;
    for (int32_t count = 0;; count++) {
        int c = chunkLineByte(count);
        if (c == '\n') break;
        if (extension) continue;
        if (carriageReturn) corrupted();
        int digit = hexValue(c);
        // "1A" gives 1, then 1 * 16 + 10 = 26. In "1 A" the blank has closed the number, so the A
        // falls through to corrupted().
        if (digit >= 0 && !afterDigits) {
            size = size * 16 + digit;
            if (size > 0x7FFFFFFF) corrupted();
            digits++;
            continue;
        }
        if (digits == 0) corrupted();
        if (c == ';') extension = true;
        else if (c == ' ' || c == '\t') afterDigits = true;
        else if (c == '\r') carriageReturn = true;
        else corrupted();
    }
    // Catches a line that is only a LF, which leaves the loop before the check on digits inside
    // it.
    if (digits == 0) corrupted();
    // The trailer has to be consumed before finish(), or its lines would be taken for the start of
    // the next answer.
    if (size == 0) {
        readTrailer();
        finish();
    }
    return static_cast<int32_t>(size);
}

// The CR LF behind a chunk's data.
void HTTPInputStreamImpl::readChunkEnd() {
    for (;;) {
        int c = sourceByte();
        if (c == '\n') return;
        if (c == '\r') continue;
        m_bEnded = 1;
        if (c < 0) throw new IOException();
        corrupted();
    }
}

// Trailer fields after the last chunk are read and dropped up to the empty
// line that ends the body.
void HTTPInputStreamImpl::readTrailer() {
    // Bytes of the current line without its CR, so that CR LF alone counts as empty. The loop's
    // count runs on across lines and so limits the whole trailer.
    int32_t lineBytes = 0;
    for (int32_t count = 0;; count++) {
        int c = chunkLineByte(count);
        if (c == '\r') continue;
        if (c == '\n') {
            if (lineBytes == 0) return;
            lineBytes = 0;
            continue;
        }
        lineBytes++;
    }
}

// A request for 10 bytes over chunks of 4 and 8 moves 4, passes the line end and the next size
// line, then moves 6 and leaves m_nRemaining at 2.
int32_t HTTPInputStreamImpl::readChunked(unsigned char* buffer, int32_t offset, int32_t length) {
    int32_t total = 0;
    try {
        while (length > 0) {
            if (m_bEnded) return total > 0 ? total : -1;
            if (m_nRemaining <= 0) {
                m_nRemaining = readChunkSize();
                // Bytes already moved are reported first; the next call finds m_bEnded set and
                // returns -1.
                if (m_nRemaining == 0) return total > 0 ? total : -1;
            }
            int32_t want = length < m_nRemaining ? length : m_nRemaining;
            int32_t got = buffer ? m_pSource->read(buffer, offset, want) : m_pSource->skip(want);
            if (got < 0) {
                m_bEnded = 1;
                throwCutOff();
            }
            m_nRemaining -= got;
            length -= got;
            total += got;
            offset += got;
            // Taking the line end right away keeps the rule that m_nRemaining == 0 means a size
            // line comes next.
            if (m_nRemaining == 0) readChunkEnd();
        }
    } catch (...) {
        m_bEnded = 1;
        throw;
    }
    return total;
}

void HTTPInputStreamImpl::close() {
    if (m_bEnded || !m_pSource) return;
    try {
        if (!m_bChunked) {
            skip(m_nRemaining);
        } else {
            while (readChunked(nullptr, 0, Integer::MAX_VALUE) >= 0) {
            }
        }
    } catch (Throwable* e) {
        // After a failure the position in the source is unknown, so the source is closed rather
        // than left for another answer. The exceptions are deleted here because the destructor
        // also calls close() and must not throw them on.
        m_bEnded = 1;
        Throwable::Delete(e);
        try {
            m_pSource->close();
        } catch (Throwable* again) {
            Throwable::Delete(again);
        }
    }
}
