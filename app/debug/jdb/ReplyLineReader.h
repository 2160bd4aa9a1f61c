// Reads the replies of a console debugger line by line. A line ends at LF,
// at CR (CR LF counts once), at the end of the stream, or at a prompt: the
// prompt text followed by a blank at the start of a line ("> "), or a word
// ending in a bracketed number followed by a blank ("main[1] "), which the debugger prints
// without a line end. The line collected grows as needed; control
// characters other than tab, form feed and the codes 8 to 12 make the read
// fail, so what a debugger prints can never pose as two lines or smuggle
// terminal controls into the log.
//
// readLine waits on the stream for the rest of a line; hasLine says,
// without waiting, whether a line can be read now, so a caller that holds
// a lock can wait for the rest of a line without it.
#pragma once

#include <string>
#include <vector>

#include "core/Class.h"
#include "io/Stream.h"

class ReplyLineReader : public ObjectRefCount {
public:
    // Longer lines are cut there; the rest comes as the next line.
    static constexpr int kMaxLineLength = 1 << 20;

    ReplyLineReader();
    ~ReplyLineReader() override;

    // Replaces the stream and forgets any state of the old one.
    void setInput(InputStream* input);
    // Bytes readable without waiting; -1 (and at end from then on) once
    // the stream has ended.
    int available();
    // The next line without its end; throws an Exception
    // "Non-printable character" at a control character.
    String readLine();
    // Whether readLine can end without waiting: what the stream holds now
    // is taken in, and a line end, a prompt, a refused character, a line
    // of the longest length or the stream's end lies in what was taken.
    // Never waits. A stream that never makes its reader wait (no pipe)
    // always has a line.
    bool hasLine();
    // Waits at most ms milliseconds for bytes: on a pipe until one arrives,
    // on other streams the whole time.
    void waitForInput(int ms);
    // Drops what was read and not taken, and what the stream holds now,
    // without waiting for more: the count dropped from the stream, or -1
    // once it has ended.
    int skipAvailable();

    bool isAtEnd() const { return m_atEnd; }
    // The last line ended with LF or CR (not at a prompt or the stream's end).
    bool isLineEnded() const { return m_lineEnded; }

    String m_prompt;
    bool m_bracketPrompt;

private:
    // The next byte, or -1 at the end of the stream.
    int nextByte();
    bool fillBuffer();
    // Appends what the stream holds now to the bytes not yet taken.
    void takeWaitingBytes();
    // The line so far (blankSeen: it holds a blank) ends at a blank.
    bool isPromptEnd(const char* line, size_t length, bool blankSeen) const;
    int pipeHandle() const;
    static int handleOf(InputStream* input);
    // The descriptor is one whose reads wait for a writer (a pipe, a
    // socket, a terminal).
    static bool mayWait(int handle);

    InputStreamPtr m_input;
    int m_nPipeHandle = -1;
    bool m_bMayWait = false;
    bool m_skipLineFeed;  // the last line ended with CR: an LF right after belongs to it
    bool m_atEnd;
    bool m_streamEnded;   // the stream said it has no more; the buffer holds the rest
    bool m_lineEnded;
    std::vector<unsigned char> m_buffer;  // read from the stream, not yet taken
    size_t m_bufferAt;
};
