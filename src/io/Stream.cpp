/*
 * Wraps one stream in another, either passing calls straight through or holding bytes in a buffer
 * between the caller and the inner stream. The filter classes hold a counted reference to the
 * inner stream and reach it through inner(), which throws when there is none. Buffered reads and
 * skips meet in readStream, which empties the buffer before it asks for more and keeps marked
 * bytes until the mark's limit is passed. Buffered writes collect in doWrite and leave through
 * flush when the buffer fills. Exceptions are thrown as pointers, so a handler that does not
 * rethrow one must delete it.
 */
#include "io/Stream.h"

#include <cstring>

#include "lang/Throwable.h"
#include "memory/Memory.h"

// Checks only the signs of off and len and that b is there; the array's real size is unknown here,
// so the caller answers for off + len fitting. A null b passes when len is 0.
void checkStreamBuffer(const void* b, int off, int len) {
    if (off < 0 || len < 0) throw new ArrayIndexOutOfBoundsException();
    if (!b && len > 0) throw new NullPointerException();
}

// ---------------------------------------------------------------------------
// FilterInputStream

LARK_IMPLEMENT_CLASS(FilterInputStream, CodeObject)
LARK_BEGIN_INTERFACE_MAP(FilterInputStream, CodeObject)
LARK_INTERFACE(FilterInputStream, InputStream)
LARK_END_INTERFACE_MAP()

FilterInputStream::FilterInputStream(InputStream* in) : m_pIn(in) {
    // The stream shares ownership of the inner one: this reference is given back in the
    // destructor, not in close().
    if (m_pIn) m_pIn->AddRef();
}

FilterInputStream::~FilterInputStream() {
    if (m_pIn) m_pIn->Release();
}

// A stream made by name has no inner stream until someone sets one.
InputStream* FilterInputStream::inner() const {
    if (!m_pIn) throw new NullPointerException(String::borrowConstant("in"));
    return m_pIn;
}

int FilterInputStream::read(unsigned char* b, int off, int len) { return inner()->read(b, off, len); }
int FilterInputStream::read(unsigned char* b, int len) { return inner()->read(b, len); }
int FilterInputStream::read() { return inner()->read(); }
int32_t FilterInputStream::skip(int32_t n) { return inner()->skip(n); }
int FilterInputStream::available() { return inner()->available(); }
void FilterInputStream::close() { inner()->close(); }
void FilterInputStream::mark(int readlimit) { inner()->mark(readlimit); }
void FilterInputStream::reset() { inner()->reset(); }
bool FilterInputStream::markSupported() { return inner()->markSupported(); }

FilterInputStream* FilterInputStream::cast(IUnknown* unknown) {
    return static_cast<FilterInputStream*>(CodeObject::objectPtr(unknown));
}

// ---------------------------------------------------------------------------
// FilterOutputStream

LARK_IMPLEMENT_CLASS(FilterOutputStream, CodeObject)
LARK_BEGIN_INTERFACE_MAP(FilterOutputStream, CodeObject)
LARK_INTERFACE(FilterOutputStream, OutputStream)
LARK_END_INTERFACE_MAP()

FilterOutputStream::FilterOutputStream(OutputStream* out) : m_pOut(out) {
    if (m_pOut) m_pOut->AddRef();
}

FilterOutputStream::~FilterOutputStream() {
    if (m_pOut) m_pOut->Release();
}

OutputStream* FilterOutputStream::inner() const {
    if (!m_pOut) throw new NullPointerException(String::borrowConstant("out"));
    return m_pOut;
}

void FilterOutputStream::write(const unsigned char* b, int off, int len) { inner()->write(b, off, len); }
void FilterOutputStream::write(const unsigned char* b, int len) { inner()->write(b, len); }
void FilterOutputStream::write(int b) { inner()->write(b); }
void FilterOutputStream::flush() { inner()->flush(); }
void FilterOutputStream::close() { inner()->close(); }

FilterOutputStream* FilterOutputStream::cast(IUnknown* unknown) {
    return static_cast<FilterOutputStream*>(CodeObject::objectPtr(unknown));
}

// ---------------------------------------------------------------------------
// BufferedInputStream

LARK_IMPLEMENT_ABSTRACT_CLASS(BufferedInputStream, FilterInputStream)
LARK_BEGIN_INTERFACE_MAP(BufferedInputStream, FilterInputStream)
LARK_INTERFACE(BufferedInputStream, SeekableInputStream)
LARK_END_INTERFACE_MAP()

// Stream objects come four to a pool block.
static const bool s_streamPoolSizes = (FilterInputStream::s_class.setElementsPerBlock(4),
                                       FilterOutputStream::s_class.setElementsPerBlock(4),
                                       BufferedInputStream::s_class.setElementsPerBlock(4), true);

// Never answers null. The caller owns the block and must give it back with globalFree.
static unsigned char* allocBuffer(int size) {
    void* block = globalAlloc(static_cast<size_t>(size));
    if (!block) throw new OutOfMemoryError();
    return static_cast<unsigned char*>(block);
}

BufferedInputStream::BufferedInputStream(InputStream* in, int size)
    : WithInterfaces(in), m_pBuf(nullptr), m_nCapacity(0), m_nInitialSize(0), m_nCount(0),
      m_nMarkLimit(0), m_nMarkPos(-1), m_nPos(0) {
    // If this or the allocation throws, the base part is already built, so its destructor still
    // releases the reference to in.
    if (size <= 0) throw new IllegalArgumentException(String::borrowConstant("size"));
    m_pBuf = allocBuffer(size);
    m_nCapacity = m_nInitialSize = size;
}

BufferedInputStream::~BufferedInputStream() {
    if (m_pBuf) globalFree(m_pBuf);
}

// A null m_pBuf is the mark of a closed stream; close() sets it.
void BufferedInputStream::checkOpen() const {
    if (!m_pBuf) throw new IOException(String::borrowConstant("stream closed"));
}

int BufferedInputStream::read(unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    return readStream(b, off, len);
}

int BufferedInputStream::read(unsigned char* b, int len) { return read(b, 0, len); }

int BufferedInputStream::read() {
    unsigned char byte;
    return readStream(&byte, 0, 1) == 1 ? byte : -1;
}

// A null array tells readStream to count the bytes without copying them. At the end of the stream
// the answer is therefore -1, not 0; a zero or negative n gives 0.
int32_t BufferedInputStream::skip(int32_t n) { return readStream(nullptr, 0, n); }

int BufferedInputStream::available() { return inner()->available() + (m_nCount - m_nPos); }

void BufferedInputStream::close() {
    if (m_pBuf) globalFree(m_pBuf);
    m_pBuf = nullptr;
    // With the counts at zero and the mark gone, nothing can point into the freed block: later
    // reads fail in checkOpen and reset() finds no mark.
    m_nCapacity = m_nCount = m_nPos = 0;
    m_nMarkPos = -1;
    inner()->close();
}

bool BufferedInputStream::markSupported() { return true; }

void BufferedInputStream::mark(int readlimit) {
    // -1 is allowed and means that the mark has no limit; readStream tests for it before comparing
    // distances.
    if (readlimit < -1) throw new IllegalArgumentException(String::borrowConstant("readlimit"));
    checkOpen();
    if (m_nMarkPos >= 0) dropMark();
    m_nMarkPos = m_nPos;
    m_nMarkLimit = readlimit;
}

void BufferedInputStream::reset() {
    if (m_nMarkPos < 0) throw new IOException(String::borrowConstant("mark not set"));
    // The mark stays set, so the same bytes can be read again and reset() called again.
    m_nPos = m_nMarkPos;
}

// Positions count from the mark, which the first seek puts at the buffer's
// start; only bytes already in the buffer can be reached.
void BufferedInputStream::seek(int32_t pos) {
    if (m_nMarkPos >= 0 && pos < m_nMarkPos) throw new IOException(String::borrowConstant("seek past mark position"));
    checkOpen();
    int32_t markpos = m_nMarkPos >= 0 ? m_nMarkPos : 0;
    int32_t target = pos - markpos;
    if (target < 0 || target > m_nCount) throw new IOException(String::borrowConstant("seek past buffered data"));
    m_nMarkPos = markpos;
    m_nPos = target;
    // Without a limit, reading on does not drop the mark, and the bytes from it stay in the buffer
    // for later seeks.
    m_nMarkLimit = -1;
}

int32_t BufferedInputStream::tell() { return m_nPos; }
bool BufferedInputStream::lengthSupported() { return false; }
int32_t BufferedInputStream::length() { return m_nPos; }

// The buffer's size is not for callers to set: on an open stream it changes only in growForMark
// and shrinkBuffer.
void BufferedInputStream::setBufferSize(int) {
    throw new Throwable(String::borrowConstant("BufferedInputStream::setBufferSize: deprecated function"));
}

void BufferedInputStream::growBuffer() {
    throw new Throwable(String::borrowConstant("BufferedInputStream::growBuffer: deprecated function"));
}

// Behind every read and skip (b null): delivers from the buffer, refills it
// or reads past it, and falls short of len only at the end of the stream.
int BufferedInputStream::readStream(unsigned char* b, int off, int len) {
    checkOpen();
    int total = 0;
    while (len > 0) {
        int buffered = m_nCount - m_nPos;
        if (buffered > 0) {
            int n = len < buffered ? len : buffered;
            if (b) std::memcpy(b + off, m_pBuf + m_nPos, static_cast<size_t>(n));
            m_nPos += n;
            off += n;
            total += n;
            len -= n;
            // The limit counts bytes read since the mark: with the mark at 10 and a limit of 100,
            // position 110 keeps it and 111 drops it. Only then may a grown buffer shrink, since
            // shrinking discards everything before m_nPos.
            if (m_nMarkPos >= 0 && m_nMarkLimit != -1 && m_nPos - m_nMarkPos > m_nMarkLimit) {
                dropMark();
                shrinkBuffer();
            }
            continue;
        }
        // The buffer is used up here. fillBuffer answers 0 when it has refilled the buffer, and
        // the next round copies from there; a positive answer counts bytes already put into b, and
        // a negative one means the end.
        int result = b ? fillBuffer(b, off, len) : inner()->skip(len);
        if (result < 0) break;
        // A skip that passes nothing would otherwise repeat for ever.
        if (!b && result == 0) break;
        off += result;
        total += result;
        len -= result;
    }
    // -1 is kept for an end met before the first byte. A read cut short answers what it got, and a
    // request for 0 bytes answers 0.
    return total == 0 && len > 0 ? -1 : total;
}

int BufferedInputStream::fillBuffer(unsigned char* b, int off, int len) {
    int avail = inner()->available();
    return m_nMarkPos < 0 ? fillWithoutMark(b, off, len, avail) : fillWithMark(len, avail);
}

// Small reads refill the buffer with what is available; large ones go
// straight into the caller's array.
int BufferedInputStream::fillWithoutMark(unsigned char* b, int off, int len, int avail) {
    // Every buffered byte has been delivered and no mark needs them, so the buffer can be filled
    // from its start again.
    m_nPos = m_nCount = 0;
    // With a capacity of 1024 and 5000 bytes available, a read of 10 loads 1024 and answers 0, and
    // readStream then copies the 10. A read of 1024 or more, or one asking for all that is
    // available, skips the buffer.
    if (len < avail && len < m_nCapacity) {
        int want = avail < m_nCapacity ? avail : m_nCapacity;
        while (m_nCount < want) {
            int n = inner()->read(m_pBuf, m_nCount, want - m_nCount);
            if (n < 0) break;
            m_nCount += n;
        }
        return m_nCount > 0 ? 0 : -1;
    }
    int delivered = 0;
    while (delivered < len) {
        int n = inner()->read(b, off + delivered, len - delivered);
        if (n < 0) break;
        delivered += n;
    }
    return delivered > 0 ? delivered : -1;
}

// With a mark every byte from the mark on stays in the buffer.
int BufferedInputStream::fillWithMark(int len, int avail) {
    // Takes what is available even when the caller wants less, but at least len, so that one pass
    // can satisfy the read.
    int need = len > avail ? len : avail;
    if (m_nCapacity - m_nCount < need) growForMark(need);
    int arrived = 0;
    while (arrived < need) {
        int n = inner()->read(m_pBuf, m_nCount, need - arrived);
        if (n < 0) break;
        m_nCount += n;
        arrived += n;
    }
    // 0 sends readStream back to the buffer. Bytes that came before the end still count as
    // success; the end is then reported by the next call.
    return arrived > 0 ? 0 : -1;
}

// Doubles the capacity until the bytes from the mark on and the needed ones fit, then moves the
// mark to 0. With capacity 8, count 8, mark 6 and need 20, two bytes are kept: 16 leaves room for
// 14, so the size becomes 32, and count and position become 2.
void BufferedInputStream::growForMark(int need) {
    int kept = m_nCount - m_nMarkPos;
    // Counted in 64 bits so that doubling cannot overflow before the check against INT32_MAX.
    int64_t size = 2 * static_cast<int64_t>(m_nCapacity);
    while (size - kept < need) size *= 2;
    if (size > INT32_MAX) throw new OutOfMemoryError();
    int markpos = m_nMarkPos;
    // Comes before the positions change: if the allocation throws, buffer, count and mark still
    // agree.
    replaceBuffer(static_cast<int>(size), markpos, m_nCount);
    m_nCount -= markpos;
    m_nPos -= markpos;
    m_nMarkPos = 0;
}

void BufferedInputStream::dropMark() {
    m_nMarkPos = -1;
    m_nMarkLimit = 0;
}

// Halves a grown buffer while the unread bytes still fit, stopping at the initial size. Growth
// only doubles, so halving lands on that size exactly: from 64 with an initial 8 and 5 unread
// bytes, it goes through 32 and 16 to 8. The mark must be dropped first, as it is not moved along.
void BufferedInputStream::shrinkBuffer() {
    int rem = m_nCount - m_nPos;
    if (!(m_nInitialSize < m_nCapacity && rem <= m_nCapacity / 2)) return;
    int size = m_nCapacity / 2;
    while (size / 2 >= rem && size > m_nInitialSize) size /= 2;
    replaceBuffer(size, m_nPos, m_nCount);
    m_nCount = rem;
    m_nPos = 0;
}

// Moves the bytes from..to to the start of a new buffer of the given size;
// the old buffer stays when the new one cannot be had.
void BufferedInputStream::replaceBuffer(int size, int from, int to) {
    // Only the block and the capacity change here; the caller must shift m_nCount, m_nPos and the
    // mark to match.
    unsigned char* grown = allocBuffer(size);
    if (to > from) std::memcpy(grown, m_pBuf + from, static_cast<size_t>(to - from));
    globalFree(m_pBuf);
    m_pBuf = grown;
    m_nCapacity = size;
}

// ---------------------------------------------------------------------------
// BufferedOutputStream

BufferedOutputStream::BufferedOutputStream(OutputStream* out, int size)
    : FilterOutputStream(out), m_pBuf(nullptr), m_nCapacity(0), m_nCount(0) {
    if (size < 1) throw new IllegalArgumentException(String::borrowConstant("size"));
    m_pBuf = allocBuffer(size);
    m_nCapacity = size;
}

// Dropping the stream still delivers what was written; a failure can only
// be swallowed here.
BufferedOutputStream::~BufferedOutputStream() {
    if (m_nCount > 0 && m_pOut) {
        try {
            // Hands the bytes to the inner stream without flushing it. This must happen here,
            // while the base class still holds its reference.
            writeBuffer();
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    if (m_pBuf) globalFree(m_pBuf);
}

void BufferedOutputStream::write(const unsigned char* b, int off, int len) {
    checkStreamBuffer(b, off, len);
    doWrite(b + off, len);
}

void BufferedOutputStream::write(const unsigned char* b, int len) { write(b, 0, len); }

void BufferedOutputStream::write(int b) {
    unsigned char byte = static_cast<unsigned char>(b);
    doWrite(&byte, 1);
}

void BufferedOutputStream::writeBuffer() {
    if (m_nCount == 0) return;
    int count = m_nCount;
    inner()->write(m_pBuf, 0, count);
    // Cleared only after the write has returned: if it throws, the bytes stay buffered and the
    // next flush sends them again from the start.
    m_nCount = 0;
}

void BufferedOutputStream::flush() {
    // The buffer goes first, so that the inner flush covers these bytes too.
    writeBuffer();
    inner()->flush();
}

// Closing writes out what is still buffered: dropping it would lose data.
void BufferedOutputStream::close() {
    try {
        flush();
    } catch (Throwable*) {
        // The inner stream is closed even when the flush fails, and the caller still gets the
        // flush's exception.
        inner()->close();
        throw;
    }
    inner()->close();
}

// len must not exceed the free room; doWrite sees to that.
void BufferedOutputStream::append(const unsigned char* b, int len) {
    std::memcpy(m_pBuf + m_nCount, b, static_cast<size_t>(len));
    m_nCount += len;
    // Flushing as soon as the buffer is full leaves room for the next piece. A subclass's flush
    // must therefore still empty the buffer, or doWrite would go round for ever with no room.
    if (m_nCount == m_nCapacity) flush();
}

// Fills the buffer piece by piece; each full buffer goes out through the
// object's own flush, so a subclass's flush runs.
void BufferedOutputStream::doWrite(const unsigned char* b, int len) {
    if (!m_pBuf) throw new IOException(String::borrowConstant("stream closed"));
    while (len > 0) {
        // With capacity 8 and 6 bytes held, writing 5 adds 2, flushes, and keeps the other 3. If
        // an earlier flush failed, room is 0: append then copies nothing and tries the flush again
        // before new bytes are taken.
        int room = m_nCapacity - m_nCount;
        int n = len < room ? len : room;
        append(b, n);
        b += n;
        len -= n;
    }
}

void registerStreamClasses() {
    FilterInputStream::registerCodeObject();
    BufferedInputStream::registerCodeObject();
    FilterOutputStream::registerCodeObject();
}
