/*
 * Splits a tool's output into text lines while holding only one block and one shortened line in
 * memory. next asks readPhysicalLine for a line, skips empty ones and has takeLine cut what is too
 * long. The unread bytes of the block lie between m_nBegin and m_nEnd, and m_line with m_bytesLost
 * describes the current line. Once m_bEnded is set no more lines are handed out, and
 * addLeftOutLine can report how many were dropped.
 */
#include "build/log/ToolOutputLines.h"

#include "actions/LogItems.h"
#include "io/LineBytes.h"
#include "io/Stream.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

namespace ToolOutputLinesLocal {
namespace {

using namespace line_bytes;

// The unsigned parameter matters: a byte from 0x80 up must not turn into a negative index.
uint8_t kindOf(unsigned char c) { return s_byteKinds.kind[c]; }

// A line keeps a few bytes past the limit, so that a cut can see whether
// it would split a UTF-8 sequence.
constexpr size_t kLookPast = 3;

// A cut never splits a UTF-8 sequence: it moves back to the sequence's start.
size_t characterBoundary(const std::string& text, size_t at) {
    size_t back = 0;
    // Bytes of the form 10xxxxxx continue a sequence. UTF-8 has at most three of them in a row, so
    // the search stops there even in text of another encoding. With a two-byte character at 9 and
    // 10, a cut at 10 moves to 9.
    while (at > 0 && back < 3 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        --at;
        ++back;
    }
    return at;
}

}  // namespace
}  // namespace ToolOutputLinesLocal

ToolOutputLines::ToolOutputLines(InputStream* in)
    : m_pIn(in), m_block(kBlockSize), m_nBegin(0), m_nEnd(0), m_bEnded(!in), m_bytesLost(0), m_linesOut(0),
      m_linesLeftOut(0) {}

String ToolOutputLines::cutNote(int64_t bytesLost) {
    StringBuffer note(48);
    note.append(" ... [line cut: ").append(std::to_string(bytesLost).c_str()).append(" more bytes]");
    return note.toString();
}

// A read overwrites the block from its start, so this may be called only when m_nBegin has reached
// m_nEnd.
bool ToolOutputLines::fill() {
    if (!m_pIn) return false;
    int got = m_pIn->read(m_block.data(), 0, kBlockSize);
    if (got <= 0) return false;
    m_nBegin = 0;
    m_nEnd = got;
    return true;
}

void ToolOutputLines::skipLineFeed() {
    // The '\r' may have been the last byte of its block, so the next block is fetched to see
    // whether a '\n' belongs to it. Otherwise "\r\n" split across two blocks would count as two
    // line ends.
    if (m_nBegin == m_nEnd && !fill()) {
        m_bEnded = true;
        return;
    }
    if (m_block[m_nBegin] == '\n') ++m_nBegin;
}

ToolOutputLines::Stop ToolOutputLines::readPhysicalLine() {
    m_line.clear();
    m_bytesLost = 0;
    for (;;) {
        if (m_nBegin == m_nEnd && !fill()) {
            m_bEnded = true;
            return Stop::kInputEnd;
        }
        int stop = m_nBegin;
        while (stop < m_nEnd && ToolOutputLinesLocal::kindOf(m_block[stop]) == line_bytes::kOrdinary) ++stop;
        // m_line never grows beyond this sum, so the subtraction cannot wrap. With 3 bytes of room
        // and a piece of 10, 3 are kept and 7 are counted as lost.
        size_t room = kMaxLineLength + ToolOutputLinesLocal::kLookPast - m_line.size();
        size_t piece = static_cast<size_t>(stop - m_nBegin);
        size_t kept = piece < room ? piece : room;
        m_line.append(reinterpret_cast<const char*>(m_block.data()) + m_nBegin, kept);
        m_bytesLost += static_cast<int64_t>(piece - kept);
        m_nBegin = stop;
        // The block ran out in the middle of the line, which goes on in the next one.
        if (stop == m_nEnd) continue;
        unsigned char ended = m_block[stop];
        ++m_nBegin;
        switch (ToolOutputLinesLocal::kindOf(ended)) {
            case line_bytes::kLineEnd:
                if (ended == '\r') skipLineFeed();
                return Stop::kLine;
            case line_bytes::kInputEnd:
                // The text before such a byte is still handed out as a last line; whatever follows
                // the byte is not read.
                m_bEnded = true;
                return Stop::kInputEnd;
            default:
                // The tool may go on writing: its pipe is emptied first, so
                // that whoever waits for the tool's end does not wait forever.
                drain();
                throw new Exception(String::borrowConstant("Non-printable character"));
        }
    }
}

// Counts the non-empty lines up to the end of the output without keeping any.
void ToolOutputLines::drain() {
    // The line being read when drain is called counts as left out if it already has text.
    bool lineHasText = !m_line.empty() || m_bytesLost > 0;
    m_line.clear();
    m_bytesLost = 0;
    for (;;) {
        for (; m_nBegin < m_nEnd; ++m_nBegin) {
            uint8_t kind = ToolOutputLinesLocal::kindOf(m_block[m_nBegin]);
            if (kind == line_bytes::kLineEnd) {
                if (lineHasText) ++m_linesLeftOut;
                lineHasText = false;
            } else {
                // Every byte that is no line end counts as text here, control characters included,
                // so draining cannot throw.
                lineHasText = true;
            }
        }
        if (!fill()) break;
    }
    // A last line without a line end counts too.
    if (lineHasText) ++m_linesLeftOut;
    m_bEnded = true;
}

String ToolOutputLines::takeLine() {
    if (m_line.size() <= static_cast<size_t>(kMaxLineLength))
        return String(m_line.data(), static_cast<int>(m_line.size()));
    // More than the limit is stored at this point, so the index lies inside the text. If 3 bytes
    // are stored past the limit and 7 were lost, a cut at the limit reports 10; moved back by one
    // byte, it reports 11.
    size_t keep = ToolOutputLinesLocal::characterBoundary(m_line, kMaxLineLength);
    int64_t lost = m_bytesLost + static_cast<int64_t>(m_line.size() - keep);
    StringBuffer cut(static_cast<int>(keep) + 48);
    cut.append(m_line.data(), 0, static_cast<int>(keep));
    cut.append(cutNote(lost));
    return cut.toString();
}

bool ToolOutputLines::next(String& line) {
    while (!m_bEnded) {
        Stop stop = readPhysicalLine();
        bool empty = m_line.empty() && m_bytesLost == 0;
        if (empty) {
            // Only an empty line ends the loop here: text before the end of the input is still
            // returned, and the next call then answers false.
            if (stop == Stop::kInputEnd) return false;
            continue;
        }
        if (m_linesOut >= kMaxLines) {
            ++m_linesLeftOut;
            // This line has just been counted, so it is cleared before drain, which would count it
            // again. Draining also lets the tool finish writing rather than block on a full pipe.
            m_line.clear();
            m_bytesLost = 0;
            if (!m_bEnded) drain();
            return false;
        }
        ++m_linesOut;
        line = takeLine();
        return true;
    }
    return false;
}

void ToolOutputLines::addLeftOutLine(const LogContext& context) const {
    if (m_linesLeftOut == 0) return;
    StringBuffer text(64);
    text.append("... ").append(std::to_string(m_linesLeftOut).c_str()).append(" more lines not shown");
    LogContext(context).addText(text.toString());
}
