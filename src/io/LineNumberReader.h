// Cuts the bytes of an input stream into lines of 8-bit text: CR, LF and
// CR LF end a line, control characters are refused, and lines ending in a
// backslash can be joined with the next.
#pragma once

#include "io/Stream.h"

class LARKOBJ_API LineNumberReader : public ObjectRefCount {
public:
    // Characters a line collects before it moves on to a growing buffer.
    static constexpr int kLineBufferSize = 4096;

    explicit LineNumberReader(InputStream* in);
    ~LineNumberReader() override;

    // The next line without its line end; with joinContinuation a line
    // ending in '\' loses the backslash and has the next line appended.
    String readLine(bool joinContinuation);
    // The next line that is not empty; empty once the input has run out.
    String nextNonEmptyLine();
    bool isEndOfFile() const { return m_bEndOfFile; }
    // Physical lines read so far.
    int getLineNumber() const { return m_nLineNumber; }

private:
    String readPhysicalLine();
    int nextCharacter();
    static bool isControl(int c);

    InputStream* m_pIn;
    char m_cPending;
    int32_t m_nLineNumber;
    bool m_bEndOfFile;
};
