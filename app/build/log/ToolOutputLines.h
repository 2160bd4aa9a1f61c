// Cuts the output of a tool (a compiler, a linker, a program run from the
// workbench) into lines for the project log, within bounds that hold
// whatever the tool prints: a line keeps its first kMaxLineLength bytes and
// says how many it lost; a run hands out at most kMaxLines non-empty lines,
// and the rest is read to the end (so the tool never blocks on a full pipe)
// and only counted. Memory stays within one block and one kept line.
//
// Lines: CR, LF and CR LF end a line; a NUL byte ends the output; the codes
// 1-7, 14-31 and 127 are refused with the exception "Non-printable
// character", which ends the reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lang/String.h"

class InputStream;
class LogContext;

class ToolOutputLines {
public:
    static constexpr int kMaxLineLength = 4096;
    static constexpr int kMaxLines = 5000;
    static constexpr int kBlockSize = 65536;

    explicit ToolOutputLines(InputStream* in);

    // The next non-empty line, cut when it is too long. False at the end of
    // the output, and once kMaxLines lines were handed out: then the rest
    // has been read and counted.
    bool next(String& line);
    // Non-empty lines read but not handed out.
    int64_t getLinesLeftOut() const { return m_linesLeftOut; }
    // After the last next: a line that counts what was left out, under the
    // context; nothing when nothing was.
    void addLeftOutLine(const LogContext& context) const;

    // The text a cut line ends with: " ... [line cut: N more bytes]".
    static String cutNote(int64_t bytesLost);

private:
    enum class Stop { kLine, kInputEnd };
    // Reads one physical line into m_line (its first bytes) and
    // m_bytesLost; kInputEnd when the output ended before a line end.
    Stop readPhysicalLine();
    bool fill();
    // After a CR: an LF belongs to it.
    void skipLineFeed();
    void drain();
    String takeLine();

    InputStream* m_pIn;  // not counted: the caller holds the stream
    std::vector<unsigned char> m_block;
    int m_nBegin;
    int m_nEnd;
    bool m_bEnded;
    std::string m_line;
    int64_t m_bytesLost;
    int m_linesOut;
    int64_t m_linesLeftOut;
};
