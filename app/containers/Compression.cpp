/*
 * Inflates bytes pulled from a source stream and deflates bytes pushed into a target stream, each
 * through a 1024-byte buffer around one zlib state. On the way in, read drives inflate, refill
 * supplies more input, and a small state remembers whether the data ended properly or was cut off.
 * On the way out, write feeds deflate, full buffers go to the target, and finish ends the stream
 * and readies the deflater for another. Raw mode has to be chosen before the first byte passes,
 * since it throws away the zlib state and starts a new one.
 */
#include "containers/Compression.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace CompressionLocal {
namespace {

const char kDeflateFailed[] = "Deflate failed";
// Also the text thrown when EncoderOutput is given a null target.
const char kNoSource[] = "Input stream has not been initialized";
const char kTruncated[] = "Unexpected end of compressed data";
const int kReadAllStep = 4096;

// The zeroed memory matters: zlib takes null allocator fields as a request for its default ones.
// The struct comes from calloc, so the destructors give it back with std::free after zlib has
// ended the stream.
z_stream* newZStream() {
    z_stream* z = static_cast<z_stream*>(std::calloc(1, sizeof(z_stream)));
    if (!z) throw new OutOfMemoryError(String("zlib stream"));
    return z;
}

}  // namespace
}  // namespace CompressionLocal

LARK_IMPLEMENT_CLASS(Decoder, CodeObject)
LARK_IMPLEMENT_ABSTRACT_CLASS(DecoderInput, Decoder)
LARK_BEGIN_INTERFACE_MAP(DecoderInput, Decoder)
LARK_INTERFACE(DecoderInput, InputStream)
LARK_END_INTERFACE_MAP()
LARK_IMPLEMENT_ABSTRACT_CLASS(EncoderOutput, CodeObject)
LARK_BEGIN_INTERFACE_MAP(EncoderOutput, CodeObject)
LARK_INTERFACE(EncoderOutput, OutputStream)
LARK_END_INTERFACE_MAP()

// ---------------------------------------------------------------- Decoder

int Decoder::read(unsigned char*, int, int) { return -1; }

// Reads until the decoder answers the end, so that a damaged stream's
// exception reaches the caller instead of a silently short result.
void Decoder::readAll(IGrowableByteArray* sink) {
    int total = 0;
    for (;;) {
        // Checked before the sink grows, so that total + 4096 stays within an int.
        if (total > INT_MAX - CompressionLocal::kReadAllStep) throw new IOException(String("Decoded data too large"));
        sink->ensureCapacity(total + CompressionLocal::kReadAllStep);
        // getData is asked again in each round because growing may move the bytes. The length is
        // raised only after the read, so reserved but unfilled room does not count as data.
        int count = read(sink->getData(), total, CompressionLocal::kReadAllStep);
        if (count <= 0) break;
        total += count;
        sink->setLength(total);
    }
}

InputStreamPtr Decoder::toInputStream() {
    OutputStreamPtr stream = newByteArrayStream();
    // A second view of the same stream object: readAll fills it as a byte array, and the caller
    // then gets it as an input stream.
    SmartInterface<IGrowableByteArray, &IID_IGrowableByteArray> bytes(stream.get());
    readAll(bytes);
    return InputStreamPtr(stream.get());
}

// ----------------------------------------------------------- DecoderInput

DecoderInput::DecoderInput(InputStream* source) : m_pSource(source), m_pInflater(nullptr), m_state(reading) {
    if (!source) throw new NullPointerException(String(CompressionLocal::kNoSource));
    source->AddRef();
    // Marks the source before any byte is taken from it; reset relies on this mark to go back to
    // the start of the compressed data.
    source->mark(0);
    m_pInflater = CompressionLocal::newZStream();
    if (inflateInit(m_pInflater) != Z_OK) throw new IOException(String("Decoder initialization failed"));
}

DecoderInput::~DecoderInput() {
    if (m_pInflater) {
        inflateEnd(m_pInflater);
        std::free(m_pInflater);
    }
    if (m_pSource) m_pSource->Release();
}

// Negative window bits tell zlib to expect neither header nor checksum. The state is built anew,
// so input already buffered would be lost.
int DecoderInput::startRaw() {
    inflateEnd(m_pInflater);
    *m_pInflater = z_stream();
    int result = inflateInit2(m_pInflater, -MAX_WBITS);
    if (result != Z_OK) throw new IOException(String("Decoder initialization failed"));
    return result;
}

// Overwrites m_bufInput, so it may run only when avail_in is 0. False means the source gave no
// more bytes.
bool DecoderInput::refill() {
    int count = m_pSource->read(m_bufInput, kBufferSize);
    if (count <= 0) return false;
    m_pInflater->next_in = m_bufInput;
    m_pInflater->avail_in = static_cast<uInt>(count);
    return true;
}

// The source ended inside the compressed data: the bytes of this call are
// answered, and the next call reports the damage.
int DecoderInput::endOfSource(int produced) {
    m_state = truncated;
    if (produced > 0) return produced;
    throw new IOException(String(CompressionLocal::kTruncated));
}

int DecoderInput::read(unsigned char* buffer, int offset, int length) {
    if (!buffer) throw new IllegalArgumentException();
    if (!m_pInflater || !m_pSource) throw new IllegalStateException(String("Decoder not initialized"));
    checkStreamBuffer(buffer, offset, length);
    if (m_state == atEnd) return -1;
    if (m_state == truncated) throw new IOException(String(CompressionLocal::kTruncated));
    if (length == 0) return 0;
    m_pInflater->next_out = buffer + offset;
    m_pInflater->avail_out = static_cast<uInt>(length);
    for (;;) {
        // Counted before the refill because an earlier round may have placed bytes already; if the
        // source then ends, endOfSource must hand those over.
        int produced = length - static_cast<int>(m_pInflater->avail_out);
        if (m_pInflater->avail_in == 0 && !refill()) return endOfSource(produced);
        int result = inflate(m_pInflater, Z_SYNC_FLUSH);
        produced = length - static_cast<int>(m_pInflater->avail_out);
        // The end is remembered in m_state, so bytes decoded in this call are answered now and -1
        // follows on the next. Input left after the stream's end stays unread in the buffer.
        if (result == Z_STREAM_END) {
            m_state = atEnd;
            return produced > 0 ? produced : -1;
        }
        // Z_BUF_ERROR only says that no progress was possible, so it is handled like Z_OK: a full
        // buffer is answered, otherwise the loop goes round for more input.
        if (result == Z_OK || result == Z_BUF_ERROR) {
            if (m_pInflater->avail_out == 0) return length;
            continue;
        }
        throw new IOException(String(CompressionLocal::kDeflateFailed));
    }
}

int DecoderInput::read() {
    unsigned char byte = 0;
    return read(&byte, 0, 1) == 1 ? byte : -1;
}

// Answers the bytes actually passed over, fewer than n at the end.
int32_t DecoderInput::skip(int32_t n) {
    if (n < 1) return n;
    // Compressed data cannot be jumped over, so the bytes are decoded and dropped. Skipping 2500
    // bytes takes reads of 1024, 1024 and 452.
    unsigned char scratch[kBufferSize];
    int32_t skipped = 0;
    while (skipped < n) {
        int chunk = n - skipped < kBufferSize ? n - skipped : kBufferSize;
        int count = read(scratch, 0, chunk);
        if (count <= 0) break;
        skipped += count;
    }
    return skipped;
}

// Starts decoding again from the source's mark, set at construction.
void DecoderInput::reset() {
    m_pSource->reset();
    // inflateReset keeps the window bits, so a raw decoder stays raw. The buffered input belongs
    // to the old position and is dropped below.
    inflateReset(m_pInflater);
    m_pInflater->next_in = nullptr;
    m_pInflater->avail_in = 0;
    m_state = reading;
}

// ---------------------------------------------------------- EncoderOutput

EncoderOutput::EncoderOutput(OutputStream* target, int level)
    : m_pTarget(target), m_pDeflater(nullptr), m_nLevel(level), m_bClean(true), m_nCompressedSize(0) {
    if (!target) throw new NullPointerException(String(CompressionLocal::kNoSource));
    target->AddRef();
    m_pDeflater = CompressionLocal::newZStream();
    if (deflateInit(m_pDeflater, level) != Z_OK) throw new IOException(String("Encoder initialization failed"));
    m_pDeflater->next_out = m_bufOutput;
    m_pDeflater->avail_out = kBufferSize;
}

EncoderOutput::~EncoderOutput() {
    if (m_pDeflater && m_pTarget) {
        // Ends a stream that is still open. Nothing may be thrown out of a destructor, so a
        // failure is deleted here; callers who need to see it call finish themselves.
        try {
            finish();
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }
    if (m_pDeflater) {
        deflateEnd(m_pDeflater);
        std::free(m_pDeflater);
    }
    if (m_pTarget) m_pTarget->Release();
}

void EncoderOutput::startRaw() {
    deflateEnd(m_pDeflater);
    *m_pDeflater = z_stream();
    // The level from construction is kept, while the negative window bits leave out the zlib
    // header and checksum.
    if (deflateInit2(m_pDeflater, m_nLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw new IOException(String(CompressionLocal::kDeflateFailed));
    m_pDeflater->next_out = m_bufOutput;
    m_pDeflater->avail_out = kBufferSize;
}

void EncoderOutput::checkReady() const {
    if (!m_pDeflater || !m_pTarget) throw new NullPointerException(String("Encoder has not been initialized"));
}

// Writes the whole buffer, so it is right only when avail_out is 0; a partly filled one is written
// by finishStream.
void EncoderOutput::drainBuffer() {
    m_pTarget->write(m_bufOutput, 0, kBufferSize);
    m_pDeflater->next_out = m_bufOutput;
    m_pDeflater->avail_out = kBufferSize;
}

// After a failure the deflater starts over and what was buffered is gone.
void EncoderOutput::recover() {
    // deflateReset keeps level and window bits, so raw mode lasts. finish also ends here after
    // success, which makes the encoder ready for the next stream.
    deflateReset(m_pDeflater);
    m_pDeflater->next_out = m_bufOutput;
    m_pDeflater->avail_out = kBufferSize;
    m_bClean = true;
}

void EncoderOutput::write(const unsigned char* buffer, int offset, int length) {
    checkReady();
    checkStreamBuffer(buffer, offset, length);
    // Set even for a length of 0, so an empty write followed by finish still produces a valid
    // empty stream.
    m_bClean = false;
    m_pDeflater->next_in = const_cast<unsigned char*>(buffer) + offset;
    m_pDeflater->avail_in = static_cast<uInt>(length);
    try {
        while (m_pDeflater->avail_in > 0) {
            if (deflate(m_pDeflater, Z_NO_FLUSH) != Z_OK) throw new IOException(String(CompressionLocal::kDeflateFailed));
            // Draining right after deflate means that every call of deflate starts with free room
            // in the buffer.
            if (m_pDeflater->avail_out == 0) drainBuffer();
        }
    } catch (Throwable*) {
        recover();
        throw;
    }
}

void EncoderOutput::write(int value) {
    unsigned char byte = static_cast<unsigned char>(value);
    write(&byte, 0, 1);
}

void EncoderOutput::finishStream() {
    m_pDeflater->next_in = nullptr;
    m_pDeflater->avail_in = 0;
    for (;;) {
        int result = deflate(m_pDeflater, Z_FINISH);
        // Z_OK with a full buffer means that more output is waiting. With 2500 bytes left and an
        // empty buffer, two drains of 1024 are followed by a last write of 452.
        if (result == Z_OK && m_pDeflater->avail_out == 0) {
            drainBuffer();
            continue;
        }
        if (result != Z_STREAM_END) throw new IOException(String(CompressionLocal::kDeflateFailed));
        int filled = kBufferSize - static_cast<int>(m_pDeflater->avail_out);
        if (filled) m_pTarget->write(m_bufOutput, 0, filled);
        m_pTarget->flush();
        return;
    }
}

void EncoderOutput::finish() {
    if (m_bClean) return;
    checkReady();
    try {
        finishStream();
    } catch (Throwable*) {
        recover();
        throw;
    }
    // Must be read before recover, because deflateReset sets total_out back to 0.
    m_nCompressedSize = static_cast<int32_t>(m_pDeflater->total_out);
    recover();
}

// Goes straight to the target and does not end the compressed stream, so finish comes first.
void EncoderOutput::close() { m_pTarget->close(); }

// Flushes the target only; bytes still held by the deflater or in m_bufOutput stay there until the
// buffer fills or finish runs.
void EncoderOutput::flush() { m_pTarget->flush(); }

uint32_t crcOf(const uint8_t* data, uint32_t length) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // The running crc is passed on from step to step, so the result equals that of a single call.
    // A length of 0x90000000 takes two steps of 2^30 bytes and one of 2^28; a length of 0 gives
    // zlib's starting value.
    const uint32_t kStep = 1u << 30;
    for (uint32_t done = 0; done < length;) {
        uint32_t n = std::min(kStep, length - done);
        crc = crc32(crc, data + done, n);
        done += n;
    }
    return static_cast<uint32_t>(crc);
}
