#include "ReplyLineReader.h"

#include <poll.h>

#include <cerrno>
#include <string>

#include "io/FileStream.h"
#include "lang/Thread.h"
#include "lang/Throwable.h"

namespace {

constexpr int kReadPiece = 4096;

// Tab, line feed, form feed and the codes 8 to 12 pass; CR and LF end lines
// before this is asked.
bool isControl(int c) { return c == 0 || (c >= 1 && c <= 7) || (c >= 14 && c <= 31) || c == 127; }

}  // namespace

ReplyLineReader::ReplyLineReader()
    : m_prompt(">"), m_bracketPrompt(true), m_pushback(kNone), m_atEnd(false), m_lineEnded(false), m_bufferAt(0) {}

ReplyLineReader::~ReplyLineReader() = default;

void ReplyLineReader::setInput(InputStream* input) {
    m_input = InputStreamPtr(input);
    m_nPipeHandle = handleOf(input);
    m_pushback = kNone;
    m_atEnd = false;
    m_lineEnded = false;
    m_buffer.clear();
    m_bufferAt = 0;
}

int ReplyLineReader::available() {
    int buffered = static_cast<int>(m_buffer.size() - m_bufferAt) + (m_pushback != kNone ? 1 : 0);
    if (buffered > 0) return buffered;
    if (!m_input) {
        m_atEnd = true;
        return -1;
    }
    int waiting = m_input->available();
    if (waiting < 0) m_atEnd = true;
    return waiting;
}

// The descriptor of a pipe or file stream, else -1. The stream is asked
// through its interface whether it is one, so any implementation of the
// interface may be read. It is asked once, when the input is set: the reply
// thread and a query wait on the stream at once, and the question counts
// the stream's references, which only one thread may do.
int ReplyLineReader::handleOf(InputStream* input) {
    FileInputStream* file = FileInputStream::cast(input);
    return file ? file->getFD().getFD() : -1;
}

int ReplyLineReader::pipeHandle() const { return m_nPipeHandle; }

void ReplyLineReader::waitForInput(int ms) {
    int handle = pipeHandle();
    if (handle < 0) {
        Thread::sleep(ms);
        return;
    }
    struct pollfd watch = {handle, POLLIN, 0};
    while (::poll(&watch, 1, ms) < 0 && errno == EINTR) {
    }
}

int ReplyLineReader::skipAvailable() {
    m_pushback = kNone;
    m_buffer.clear();
    m_bufferAt = 0;
    int waiting = available();
    if (waiting <= 0) return waiting;
    fillBuffer();
    int dropped = static_cast<int>(m_buffer.size());
    m_buffer.clear();
    return dropped;
}

bool ReplyLineReader::fillBuffer() {
    if (!m_input) return false;
    m_buffer.resize(kReadPiece);
    int got = m_input->read(m_buffer.data(), 0, kReadPiece);
    m_buffer.resize(got > 0 ? static_cast<size_t>(got) : 0);
    m_bufferAt = 0;
    return got > 0;
}

int ReplyLineReader::nextByte() {
    if (m_pushback != kNone) {
        int c = m_pushback;
        m_pushback = kNone;
        return c;
    }
    if (m_bufferAt >= m_buffer.size() && !fillBuffer()) return -1;
    return m_buffer[m_bufferAt++];
}

// "> " when the prompt is ">", and a thread's name with its frame number
// such as "main[1]". The bracketed part must be a number and the word the
// whole line so far: "args = instance of java.lang.String[0] (id=424)" is a
// variable line that jdb ends properly, not a prompt.
bool ReplyLineReader::isPromptEnd(const std::string& line) const {
    const char* prompt = m_prompt.c_str() ? m_prompt.c_str() : "";
    if (line == prompt) return true;
    if (!m_bracketPrompt || line.size() <= 3 || line.back() != ']' || line.find(' ') != std::string::npos) return false;
    size_t open = line.rfind('[');
    if (open == std::string::npos || open == 0 || open + 2 > line.size() - 1) return false;
    for (size_t i = open + 1; i + 1 < line.size(); ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    return true;
}

String ReplyLineReader::readLine() {
    m_lineEnded = false;
    std::string line;
    for (;;) {
        int c = nextByte();
        if (c < 0) {
            m_atEnd = true;
            break;
        }
        if (c == '\r') {
            int after = nextByte();
            if (after < 0) m_atEnd = true;
            else if (after != '\n') m_pushback = after;
            m_lineEnded = true;
            break;
        }
        if (c == '\n') {
            m_lineEnded = true;
            break;
        }
        if (c == ' ' && isPromptEnd(line)) {
            line.push_back(' ');
            break;
        }
        if (isControl(c)) throw new Exception(String("Non-printable character"));
        line.push_back(static_cast<char>(c));
        // A line without end is cut rather than held without bound; the
        // part read counts as an ended line, never as a prompt.
        if (static_cast<int>(line.size()) >= kMaxLineLength) {
            m_lineEnded = true;
            break;
        }
    }
    return String(line.data(), static_cast<int>(line.size()));
}
