// Cuts the bytes of an input stream into lines of 8-bit text: CR, LF and
// CR LF end a line, a NUL byte ends the input, control characters are
// refused, and lines ending in a backslash can be joined with the next.
// The bytes are read a block at a time; a line can be handed out as a view
// into the reader's buffer, so callers that do not keep it make no String.
#pragma once

#include <vector>

#include "io/Stream.h"

class LARKOBJ_API LineNumberReader : public ObjectRefCount {
public:
    // Bytes asked of the stream at a time; a longer line grows the buffer.
    static constexpr int kBlockSize = 65536;

    // With controlsAreText the codes otherwise refused are kept in the
    // line like any other byte (source text that a tokenizer reads).
    explicit LineNumberReader(InputStream* in, bool controlsAreText = false);
    ~LineNumberReader() override;

    // The next line without its line end; with joinContinuation a line
    // ending in '\' loses the backslash and has the next line appended.
    String readLine(bool joinContinuation);
    // The next physical line as characters in the reader's buffer, with a
    // NUL after them; valid until the next read. Answers the length.
    int readLineView(const char** chars);
    // The next line that is not empty; empty once the input has run out.
    String nextNonEmptyLine();
    bool isEndOfFile() const { return m_bEndOfFile; }
    // Physical lines read so far.
    int getLineNumber() const { return m_nLineNumber; }
    // Bytes not yet handed out: those read ahead and those still in the
    // stream.
    int available();

private:
    // The index of the first byte at or after from that ends or refuses a
    // line, reading more of the stream as needed; -1 at the end of input.
    int findLineStop(int from);
    bool fillBuffer();
    void takeAfterCarriageReturn();

    InputStream* m_pIn;
    const uint8_t* m_pByteKinds;  // what each byte does to a line
    std::vector<char> m_buffer;
    int32_t m_nBegin;  // first byte not yet handed out
    int32_t m_nEnd;    // end of the bytes read
    int32_t m_nLineNumber;
    bool m_bEndOfFile;
    bool m_bStreamDone;
};
