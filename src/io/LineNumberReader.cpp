#include "io/LineNumberReader.h"

#include "lang/StringBuffer.h"
#include "lang/Throwable.h"

LineNumberReader::LineNumberReader(InputStream* in)
    : m_pIn(in), m_cPending(0), m_nLineNumber(0), m_bEndOfFile(false) {
    if (m_pIn) m_pIn->AddRef();
}

LineNumberReader::~LineNumberReader() {
    if (m_pIn) m_pIn->Release();
}

// Codes 0-7, 14-31 and 127; tab, backspace, vertical tab and form feed
// are ordinary characters here.
bool LineNumberReader::isControl(int c) { return (c >= 0 && c <= 7) || (c >= 14 && c <= 31) || c == 127; }

// A character kept back after a CR comes first.
int LineNumberReader::nextCharacter() {
    if (m_cPending) {
        int c = static_cast<unsigned char>(m_cPending);
        m_cPending = 0;
        return c;
    }
    if (!m_pIn) return -1;
    return m_pIn->read();
}

// One line up to its end. Lines longer than the line buffer continue in a
// growing buffer, so nothing is cut and nothing overruns.
String LineNumberReader::readPhysicalLine() {
    char line[kLineBufferSize];
    int used = 0;
    StringBuffer overflow(0);
    for (;;) {
        int c = nextCharacter();
        if (c == '\r') {
            int after = m_pIn ? m_pIn->read() : -1;
            if (after == -1 || after == 0)
                m_bEndOfFile = true;
            else if (after != '\n')
                m_cPending = static_cast<char>(after);
            break;
        }
        if (c == '\n') break;
        if (c == -1 || c == 0) {
            m_bEndOfFile = true;
            break;
        }
        if (isControl(c)) throw new Exception(String::borrowConstant("Non-printable character"));
        if (used == kLineBufferSize - 1) {
            overflow.append(line, 0, used);
            used = 0;
        }
        line[used++] = static_cast<char>(c);
    }
    ++m_nLineNumber;
    if (overflow.length() == 0) return String(line, used);
    overflow.append(line, 0, used);
    return overflow.toString();
}

// Continued lines are joined in a loop: an empty line ends the joining.
String LineNumberReader::readLine(bool joinContinuation) {
    String line = readPhysicalLine();
    if (!joinContinuation) return line;
    StringBuffer joined(0);
    while (!line.isEmpty() && line.charAt(line.length() - 1) == '\\') {
        joined.append(line.data(), 0, line.length() - 1);
        line = readPhysicalLine();
    }
    if (joined.length() == 0) return line;
    joined.append(line);
    return joined.toString();
}

String LineNumberReader::nextNonEmptyLine() {
    while (!m_bEndOfFile) {
        String line = readLine(true);
        if (!line.isEmpty()) return line;
    }
    return String();
}
