/*
 * Packs codes of changing width into bytes and refills the buffer they are read back from. A
 * written code joins m_pending above the bits already there, drain() moves whole bytes to the
 * buffer, and the virtual flush() empties it. finish() must end the output, since it alone stores
 * the last partial byte. Stream errors stop inside this code, and a reader meets them as the end
 * of its input.
 */
#include "images/LzwCodes.h"

#include <cstring>

#include "lang/Throwable.h"

// ------------------------------------------------------------- BitWriter

void BitWriter::setBuffer(uint8_t* bytes, int32_t capacity) {
    m_pBuffer = bytes;
    m_capacity = capacity < 0 ? 0 : capacity;
    m_count = 0;
    m_pending = 0;
    m_pendingCount = 0;
}

void BitWriter::setCodeWidth(int32_t width) {
    m_width = width;
    // Shifting a 32-bit value by 32 is undefined, so that width gets its mask directly; width 9
    // gives 0x1FF.
    m_mask = width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1;
}

// A full buffer is flushed and the bits stay pending until the next code:
// with codes of at most 12 bits no more than 31 bits can wait.
void BitWriter::drain(bool drainAll) {
    while (m_pendingCount >= 8) {
        if (m_count >= m_capacity) {
            flush();
            if (!drainAll || m_count >= m_capacity) return;
            continue;
        }
        m_pBuffer[m_count++] = uint8_t(m_pending);
        m_pending >>= 8;
        m_pendingCount -= 8;
    }
}

void BitWriter::writeCode(uint32_t code) {
    // With 3 bits waiting and width 9 the code lands in bits 3 to 11; drain() then stores one byte
    // and 4 bits stay.
    m_pending |= (code & m_mask) << m_pendingCount;
    m_pendingCount += m_width;
    drain(false);
}

void BitWriter::writeCodes(const uint8_t* bytes, int32_t n) {
    // The copy cannot flush, so it is taken only when all n bytes fit.
    if (m_width == 8 && m_pendingCount == 0 && n <= m_capacity - m_count) {
        std::memcpy(m_pBuffer + m_count, bytes, size_t(n > 0 ? n : 0));
        m_count += n > 0 ? n : 0;
        return;
    }
    for (int32_t i = 0; i < n; ++i) writeCode(bytes[i]);
}

void BitWriter::finish() {
    drain(true);
    if (m_pendingCount > 0) {
        if (m_count >= m_capacity) flush();
        if (m_count < m_capacity) m_pBuffer[m_count++] = uint8_t(m_pending & 0xFF);
        m_pending = 0;
        m_pendingCount = 0;
    }
    if (m_count > 0) flush();
}

// --------------------------------------------------------- LzwCodeWriter

LzwCodeWriter::LzwCodeWriter(OutputStream* out) : m_pOut(out) { setBuffer(m_bytes, kBufferSize); }

LzwCodeWriter::~LzwCodeWriter() = default;

void LzwCodeWriter::flush() {
    int32_t count = m_count;
    // Cleared before the write, so that a failed write still leaves room and drain() can go on.
    m_count = 0;
    if (!m_pOut || count == 0) return;
    try {
        m_pOut->write(m_bytes, 0, count);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

void LzwCodeWriter::finish() {
    BitWriter::finish();
    if (!m_pOut) return;
    try {
        m_pOut->flush();
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

// --------------------------------------------------------- LzwCodeReader

LzwCodeReader::LzwCodeReader(InputStream* in)
    : m_width(8), m_mask(0xFF), m_pBuffer(m_bytes), m_position(0), m_available(0), m_pendingCount(0), m_pending(0),
      m_pIn(in) {
    fill();
}

LzwCodeReader::~LzwCodeReader() = default;

void LzwCodeReader::setCodeWidth(int32_t width) {
    m_width = width;
    m_mask = (uint32_t(1) << width) - 1;
}

void LzwCodeReader::fill() {
    // Pending bits are left alone, so a code may straddle two fills.
    m_position = 0;
    m_available = 0;
    if (!m_pIn) return;
    try {
        m_available = m_pIn->read(m_pBuffer, 0, kBufferSize);
    } catch (Throwable* e) {
        Throwable::Delete(e);
        m_available = 0;
    }
}
