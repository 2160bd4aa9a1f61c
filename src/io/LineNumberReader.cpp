#include "io/LineNumberReader.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "io/LineBytes.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

namespace {

// For source text: control characters are text like any other byte, so a
// stray escape or delete byte reaches the tokenizer instead of failing the
// file.
struct TextByteKinds : line_bytes::ByteKinds {
    constexpr TextByteKinds() {
        for (uint8_t& k : kind)
            if (k == line_bytes::kControl) k = line_bytes::kOrdinary;
    }
};
constexpr TextByteKinds s_textByteKinds;

// The index of the first byte in [from, end) that is not ordinary, or end.
// Sixteen bytes are tested at a time for the candidates (codes up to 31 and
// 127); only those are looked up, as tabs and the like are ordinary.
int firstNonOrdinary(const uint8_t* kinds, const char* bytes, int from, int end) {
    auto isOrdinary = [kinds](char c) { return kinds[static_cast<unsigned char>(c)] == line_bytes::kOrdinary; };
    int i = from;
#ifdef __SSE2__
    const __m128i highestLow = _mm_set1_epi8(31);
    const __m128i del = _mm_set1_epi8(127);
    for (; end - i >= 16; i += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, highestLow), block);
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(block, del))));
        for (; mask != 0; mask &= mask - 1) {
            int at = i + __builtin_ctz(mask);
            if (!isOrdinary(bytes[at])) return at;
        }
    }
#endif
    for (; i < end; ++i)
        if (!isOrdinary(bytes[i])) return i;
    return end;
}

}  // namespace

LineNumberReader::LineNumberReader(InputStream* in, bool controlsAreText)
    : m_pIn(in),
      m_pByteKinds(controlsAreText ? s_textByteKinds.kind : line_bytes::s_byteKinds.kind),
      m_nBegin(0),
      m_nEnd(0),
      m_nLineNumber(0),
      m_bEndOfFile(false),
      m_bStreamDone(!in) {
    if (m_pIn) m_pIn->AddRef();
}

LineNumberReader::~LineNumberReader() {
    if (m_pIn) m_pIn->Release();
}

// Moves the bytes not yet handed out to the front, grows the buffer when
// they fill it, and reads the next block behind them. False at the end of
// the stream.
bool LineNumberReader::fillBuffer() {
    if (m_bStreamDone) return false;
    int kept = m_nEnd - m_nBegin;
    if (m_nBegin > 0 && kept > 0) std::memmove(m_buffer.data(), m_buffer.data() + m_nBegin, kept);
    m_nBegin = 0;
    m_nEnd = kept;
    // One byte spare for the NUL a view ends with.
    if (static_cast<size_t>(kept) + kBlockSize + 1 > m_buffer.size()) m_buffer.resize(kept + kBlockSize + 1);
    int got = m_pIn->read(reinterpret_cast<unsigned char*>(m_buffer.data()), kept, kBlockSize);
    if (got <= 0) {
        m_bStreamDone = true;
        return false;
    }
    m_nEnd += got;
    return true;
}

int LineNumberReader::findLineStop(int from) {
    for (;;) {
        int stop = firstNonOrdinary(m_pByteKinds, m_buffer.data(), from, m_nEnd);
        if (stop < m_nEnd) return stop;
        int scanned = m_nEnd - m_nBegin;
        if (!fillBuffer()) return -1;
        from = m_nBegin + scanned;
    }
}

// The line's characters stay where they were read; the byte that ended
// them becomes the view's NUL. A CR at the end of the bytes read first
// fetches the byte after it, which decides whether an LF belongs to it.
int LineNumberReader::readLineView(const char** chars) {
    int stop = findLineStop(m_nBegin);
    if (stop >= 0 && m_buffer[stop] == '\r' && stop + 1 == m_nEnd) {
        int offset = stop - m_nBegin;
        fillBuffer();
        stop = m_nBegin + offset;
    }
    if (stop < 0) {
        stop = m_nEnd;
        m_bEndOfFile = true;
        if (static_cast<size_t>(stop) >= m_buffer.size()) m_buffer.resize(stop + 1);
    }
    int start = m_nBegin;
    char ended = stop < m_nEnd ? m_buffer[stop] : 0;
    m_nBegin = stop < m_nEnd ? stop + 1 : stop;
    if (m_pByteKinds[static_cast<unsigned char>(ended)] == line_bytes::kControl)
        throw new Exception(String::borrowConstant("Non-printable character"));
    if (ended == 0) m_bEndOfFile = true;
    if (ended == '\r') takeAfterCarriageReturn();
    m_buffer[stop] = '\0';
    ++m_nLineNumber;
    *chars = m_buffer.data() + start;
    return stop - start;
}

// After a CR: an LF belongs to it; a NUL or the end of the input ends the
// input; any other byte starts the next line.
void LineNumberReader::takeAfterCarriageReturn() {
    if (m_nBegin == m_nEnd) {
        m_bEndOfFile = true;
        return;
    }
    char after = m_buffer[m_nBegin];
    if (after == '\n') {
        ++m_nBegin;
    } else if (after == 0) {
        ++m_nBegin;
        m_bEndOfFile = true;
    }
}

String LineNumberReader::readLine(bool joinContinuation) {
    const char* chars;
    int length = readLineView(&chars);
    if (!joinContinuation || length == 0 || chars[length - 1] != '\\') return String(chars, length);
    // Continued lines are joined in a loop: an empty line ends the joining.
    StringBuffer joined(0);
    while (length > 0 && chars[length - 1] == '\\') {
        joined.append(chars, 0, length - 1);
        length = readLineView(&chars);
    }
    joined.append(chars, 0, length);
    return joined.toString();
}

String LineNumberReader::nextNonEmptyLine() {
    while (!m_bEndOfFile) {
        String line = readLine(true);
        if (!line.isEmpty()) return line;
    }
    return String();
}

int LineNumberReader::available() {
    int inStream = m_pIn && !m_bStreamDone ? m_pIn->available() : 0;
    return (m_nEnd - m_nBegin) + (inStream > 0 ? inStream : 0);
}
