#include "ReplyLineReader.h"

#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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
    : m_prompt(">"), m_bracketPrompt(true), m_skipLineFeed(false), m_atEnd(false), m_streamEnded(false),
      m_lineEnded(false), m_bufferAt(0) {}

ReplyLineReader::~ReplyLineReader() = default;

void ReplyLineReader::setInput(InputStream* input) {
    m_input = InputStreamPtr(input);
    m_nPipeHandle = handleOf(input);
    m_bMayWait = mayWait(m_nPipeHandle);
    m_skipLineFeed = false;
    m_atEnd = false;
    m_streamEnded = false;
    m_lineEnded = false;
    m_buffer.clear();
    m_bufferAt = 0;
}

int ReplyLineReader::available() {
    int buffered = static_cast<int>(m_buffer.size() - m_bufferAt);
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

bool ReplyLineReader::mayWait(int handle) {
    struct stat info;
    if (handle < 0 || ::fstat(handle, &info) != 0) return false;
    return S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode) || S_ISCHR(info.st_mode);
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
    m_skipLineFeed = false;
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
    if (got < 0) m_streamEnded = true;
    return got > 0;
}

// Bytes already held bound what is taken: a line is surely ready once a
// line's longest length waits.
void ReplyLineReader::takeWaitingBytes() {
    if (!m_input || m_streamEnded) return;
    if (m_buffer.size() - m_bufferAt >= static_cast<size_t>(kMaxLineLength)) return;
    int waiting = m_input->available();
    if (waiting < 0) {
        m_streamEnded = true;
        return;
    }
    if (waiting == 0) return;
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_bufferAt));
    m_bufferAt = 0;
    size_t held = m_buffer.size();
    int wanted = std::min(waiting, kMaxLineLength);
    m_buffer.resize(held + static_cast<size_t>(wanted));
    int got = m_input->read(m_buffer.data() + held, 0, wanted);
    if (got < 0) m_streamEnded = true;
    m_buffer.resize(held + (got > 0 ? static_cast<size_t>(got) : 0));
}

// The same walk as readLine's, over the bytes held, taking nothing.
bool ReplyLineReader::hasLine() {
    if (!m_bMayWait) return true;
    takeWaitingBytes();
    const unsigned char* bytes = m_buffer.data();
    size_t start = m_bufferAt, end = m_buffer.size();
    if (m_skipLineFeed && start < end && bytes[start] == '\n') ++start;
    bool blankSeen = false;
    for (size_t i = start; i < end; ++i) {
        int c = bytes[i];
        if (c == '\r' || c == '\n' || isControl(c)) return true;
        if (c == ' ') {
            if (isPromptEnd(reinterpret_cast<const char*>(bytes + start), i - start, blankSeen)) return true;
            blankSeen = true;
        }
        if (i - start + 1 >= static_cast<size_t>(kMaxLineLength)) return true;
    }
    return m_streamEnded;
}

int ReplyLineReader::nextByte() {
    if (m_bufferAt >= m_buffer.size() && !fillBuffer()) return -1;
    return m_buffer[m_bufferAt++];
}

// "> " when the prompt is ">", and a thread's name with its frame number
// such as "main[1]". The bracketed part must be a number and the word the
// whole line so far: "args = instance of java.lang.String[0] (id=424)" is a
// variable line that jdb ends properly, not a prompt.
bool ReplyLineReader::isPromptEnd(const char* line, size_t length, bool blankSeen) const {
    const char* prompt = m_prompt.c_str() ? m_prompt.c_str() : "";
    if (length == std::strlen(prompt) && std::memcmp(line, prompt, length) == 0) return true;
    if (!m_bracketPrompt || blankSeen || length <= 3 || line[length - 1] != ']') return false;
    const void* bracket = ::memrchr(line, '[', length);
    size_t open = bracket ? static_cast<size_t>(static_cast<const char*>(bracket) - line) : 0;
    if (!bracket || open == 0 || open + 2 > length - 1) return false;
    for (size_t i = open + 1; i + 1 < length; ++i)
        if (line[i] < '0' || line[i] > '9') return false;
    return true;
}

// A CR ends its line at once; an LF right after it is dropped when the
// next line is read, so a reader never waits to see what follows a CR.
String ReplyLineReader::readLine() {
    m_lineEnded = false;
    std::string line;
    bool blankSeen = false;
    for (;;) {
        int c = nextByte();
        if (c < 0) {
            m_atEnd = true;
            break;
        }
        bool afterCr = m_skipLineFeed;
        m_skipLineFeed = false;
        if (afterCr && c == '\n' && line.empty()) continue;
        if (c == '\r') {
            m_skipLineFeed = true;
            m_lineEnded = true;
            break;
        }
        if (c == '\n') {
            m_lineEnded = true;
            break;
        }
        if (c == ' ') {
            if (isPromptEnd(line.data(), line.size(), blankSeen)) {
                line.push_back(' ');
                break;
            }
            blankSeen = true;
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
