/*
 * Redirects trace output for tests. A TraceCapture makes itself the sink and puts the former one
 * back when destroyed, so nested captures must end in reverse order; traceInChild instead has a
 * forked child write its trace down a pipe.
 */
#include "TraceCapture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

TraceCapture::TraceCapture() {
    getTraceSink(&m_previousSink, &m_previousContext);
    setTraceSink(&TraceCapture::receive, this);
}

TraceCapture::~TraceCapture() { setTraceSink(m_previousSink, m_previousContext); }

void TraceCapture::receive(const char* piece, void* context) {
    TraceCapture* self = static_cast<TraceCapture*>(context);
    self->m_text += piece;
    if (self->m_nPieces++) self->m_pieces += '|';
    self->m_pieces += piece;
}

std::string TraceCapture::lines() const {
    std::string out;
    for (size_t i = 0; i < m_text.size(); ++i) {
        if (m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') continue;
        out += m_text[i];
    }
    return out;
}

ChildTrace traceInChild(void (*body)()) {
    ChildTrace result;
    int fds[2];
    if (pipe(fds) != 0) return result;
    pid_t child = fork();
    if (child < 0) {
        close(fds[0]);
        close(fds[1]);
        return result;
    }
    if (child == 0) {
        close(fds[0]);
        // Static, because a lambda without captures can still reach it.
        static int s_out = fds[1];
        setTraceSink([](const char* piece, void*) { (void)!write(s_out, piece, std::strlen(piece)); }, nullptr);
        body();
        _exit(0);
    }
    // The parent must drop its own write end first; otherwise read would never report end of file
    // and the loop would hang.
    close(fds[1]);
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) result.text.append(buffer, n);
    close(fds[0]);
    waitpid(child, &result.status, 0);
    return result;
}
