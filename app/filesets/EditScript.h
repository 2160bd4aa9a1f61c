// The edit script between a working file and a revision of its archive, in
// the RCS form GNU "diff -n" writes (line numbers are the working file's,
// 1-based):
//   dN C      lines N .. N+C-1 are in the working file only
//   aN C      the next C lines of the script (lines of the revision) follow
//             line N of the working file (N may be 0: before the first)
// Empty command lines are skipped. Reading stops silently at an unknown
// command letter or a blank before the third character; a command line
// shorter than four characters, a number that is not one, or a row or a
// count outside the text is corrupt: it is reported and nothing of it is
// applied. Commands before it stay applied.
#pragma once

#include <functional>

#include "core/Class.h"

class InputStream;

class EditScriptReader {
public:
    // Rows first..last (0-based, inclusive) of the shown text, where the
    // working file's rows have moved down by the revision lines inserted
    // so far.
    typedef std::function<void(int first, int last)> MarkRows;
    // One revision line to insert before the shown row.
    typedef std::function<void(int row, const String& line)> InsertRow;

    enum Result { kDone, kStopped, kCorrupt };

    // rowCount: the working file's rows as shown before any insertion.
    EditScriptReader(int rowCount, MarkRows mark, InsertRow insert);

    // Reads the script to its end or to its first bad line.
    Result read(InputStream* script);
    // The command line that was corrupt.
    const String& getCorruptLine() const { return m_corrupt; }

private:
    class Lines;
    Result readCommand(Lines& lines, const String& line);

    int m_nRows;
    int m_nOffset;  // revision lines inserted so far
    MarkRows m_mark;
    InsertRow m_insert;
    String m_corrupt;
};
