// Reads the replies of a console debugger line by line. A line ends at LF,
// at CR (CR LF counts once), at the end of the stream, or at a prompt: the
// prompt text followed by a blank at the start of a line ("> "), or a word
// ending in a bracketed number followed by a blank ("main[1] "), which the debugger prints
// without a line end. The line collected grows as needed; control
// characters other than tab, form feed and the codes 8 to 12 make the read
// fail, so what a debugger prints can never pose as two lines or smuggle
// terminal controls into the log.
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
    static constexpr int kNone = -1;
    // The next byte, or -1 at the end of the stream.
    int nextByte();
    bool fillBuffer();
    bool isPromptEnd(const std::string& line) const;
    int pipeHandle() const;
    static int handleOf(InputStream* input);

    InputStreamPtr m_input;
    int m_nPipeHandle = -1;
    int m_pushback;  // a byte read after a CR that was not LF
    bool m_atEnd;
    bool m_lineEnded;
    std::vector<unsigned char> m_buffer;  // read from the stream, not yet taken
    size_t m_bufferAt;
};
