/*
 * Expands PackBits data from a stream that is read ahead in blocks of up to 512 bytes. read()
 * alternates between taking a header and delivering its run, and keeps the run's state and
 * remaining count in members, so the caller's buffer may end anywhere inside a run. The end of the
 * source is normal between runs and an error within one.
 */
#include "images/PackBits.h"

#include <algorithm>
#include <cstring>

#include "lang/Throwable.h"

namespace {
const char kUnexpectedEnd[] = "Unexpected end-of-file.";
}

BufferedDecoder::BufferedDecoder(InputStream* source)
    : m_buffer(2 * kUnit), m_available(0), m_position(0), m_runState(betweenRuns), m_repeatCount(0),
      m_literalCount(0), m_pSource(source) {}

BufferedDecoder::~BufferedDecoder() = default;

bool BufferedDecoder::ensureByte() {
    if (m_position < m_available) return true;
    m_position = 0;
    m_available = m_pSource ? m_pSource->read(m_buffer.data(), 0, int(m_buffer.size())) : -1;
    // Both 0 and -1 count as no byte; the position is then not below m_available, so the next call
    // asks the source again.
    return m_available > 0;
}

uint8_t RleDecoder::nextByteInRun() {
    if (!ensureByte()) throw new Exception(String(kUnexpectedEnd));
    return m_buffer[size_t(m_position++)];
}

int RleDecoder::read(unsigned char* buffer, int offset, int length) {
    if (length <= 0) return 0;
    checkStreamBuffer(buffer, offset, length);
    unsigned char* out = buffer + offset;
    int n = 0;
    while (n < length) {
        if (m_runState == betweenRuns) {
            if (!ensureByte()) return n == 0 ? -1 : n;
            int8_t header = int8_t(m_buffer[size_t(m_position++)]);
            // Skipped here because 1 - header would otherwise ask for 129 copies.
            if (header == -128) continue;
            if (header < 0) {
                m_runState = inRepeat;
                m_repeatValue = nextByteInRun();
                // Header -3 gives 4 copies, while header 2 gives 3 literals below.
                m_repeatCount = 1 - header;
            } else {
                m_runState = inLiteral;
                m_literalCount = header + 1;
            }
        }
        if (m_runState == inRepeat) {
            int count = std::min(m_repeatCount, length - n);
            std::memset(out + n, m_repeatValue, size_t(count));
            n += count;
            m_repeatCount -= count;
            // Copies are left over only when the output is full; the state stays inRepeat, so the
            // next read() takes no header.
            if (m_repeatCount > 0) return n;
        } else {
            int count = std::min(m_literalCount, length - n);
            while (count > 0) {
                if (!ensureByte()) throw new Exception(String(kUnexpectedEnd));
                int piece = std::min(count, m_available - m_position);
                std::memcpy(out + n, m_buffer.data() + m_position, size_t(piece));
                m_position += piece;
                n += piece;
                count -= piece;
                m_literalCount -= piece;
            }
            if (m_literalCount > 0) return n;
        }
        m_runState = betweenRuns;
    }
    return n;
}

void RleDecoder::reset() {
    m_available = 0;
    m_position = 0;
    m_runState = betweenRuns;
    m_repeatCount = 0;
    m_literalCount = 0;
    m_repeatValue = 0;
}
