// Captures the library's trace output for the length of a scope.
#pragma once

#include <string>

#include <sys/types.h>

#include "core/Module.h"

class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    // Everything traced so far, pieces joined, CR LF kept.
    const std::string& text() const { return m_text; }
    // The same with CR LF folded back to LF, for readable expectations.
    std::string lines() const;
    const std::string& pieces() const { return m_pieces; }  // pieces separated by '|'
    int pieceCount() const { return m_nPieces; }
    void clear() { m_text.clear(); m_pieces.clear(); m_nPieces = 0; }

private:
    static void receive(const char* piece, void* self);

    std::string m_text;
    std::string m_pieces;
    int m_nPieces = 0;
    TraceSink m_previousSink = nullptr;
    void* m_previousContext = nullptr;
};

// Runs `body` in a forked child whose trace output goes down a pipe; the
// body ends the child itself (normally through exit). Answers the child's
// whole trace text and its wait status.
struct ChildTrace {
    std::string text;
    int status = -1;
};
ChildTrace traceInChild(void (*body)());
