/*
 * Carries out an edit script on a shown text through two callbacks, one marking rows and one
 * inserting them. Each command line goes from read to readCommand, which pulls the text lines of
 * an addition from the same reader. A running offset turns script line numbers into shown rows, so
 * commands must be handled in script order.
 */
#include "filesets/EditScript.h"

#include <cstring>
#include <string>
#include <vector>

#include "io/LineNumberReader.h"

namespace {

// Numbers of a script are at most nine decimal digits, so the sums below
// stay far inside an int.
constexpr size_t kMaxDigits = 9;

// Takes digits only, no sign or blank, and leaves *value alone on failure.
bool parseNumber(const char* text, size_t length, int* value) {
    if (length == 0 || length > kMaxDigits) return false;
    int result = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        result = result * 10 + (text[i] - '0');
    }
    *value = result;
    return true;
}

}  // namespace

class EditScriptReader::Lines {
public:
    explicit Lines(InputStream* in) : m_reader(makeObject<LineNumberReader>(in)) {}
    // False at the end of the script.
    bool next(String* line) {
        if (m_reader->isEndOfFile()) return false;
        *line = m_reader->readLine(false);
        return !(line->isEmpty() && m_reader->isEndOfFile());
    }

private:
    SmartObject<LineNumberReader> m_reader;
};

EditScriptReader::EditScriptReader(int rowCount, MarkRows mark, InsertRow insert)
    : m_nRows(rowCount), m_nOffset(0), m_mark(std::move(mark)), m_insert(std::move(insert)) {}

EditScriptReader::Result EditScriptReader::read(InputStream* script) {
    if (!script) return kDone;
    Lines lines(script);
    String line;
    while (lines.next(&line)) {
        // Empty lines inside an added block never get here: readCommand takes them as text.
        if (line.isEmpty()) continue;
        Result result = readCommand(lines, line);
        if (result != kDone) return result;
    }
    return kDone;
}

EditScriptReader::Result EditScriptReader::readCommand(Lines& lines, const String& line) {
    const char* text = line.c_str();
    size_t length = static_cast<size_t>(line.length());
    m_corrupt = line;
    if (length < 4) return kCorrupt;
    const char* blank = static_cast<const char*>(std::memchr(text, ' ', length));
    if (!blank || blank - text < 2) return kStopped;
    int number = 0, count = 0;
    // For "d12 3" the blank is at 3, giving 3 - 1 = 2 digits for the number and 5 - 2 - 2 = 1 for
    // the count.
    size_t numberLength = static_cast<size_t>(blank - text) - 1;
    if (!parseNumber(text + 1, numberLength, &number) ||
        !parseNumber(blank + 1, length - numberLength - 2, &count) || count < 1)
        return kCorrupt;
    if (text[0] == 'd') {
        // The working file's lines number..number+count-1 must all exist.
        if (number < 1 || number + count - 1 > m_nRows) return kCorrupt;
        // With an offset of 5, "d3 2" marks rows 7 to 8. Marked rows stay in the text, so the
        // offset does not change.
        m_mark(m_nOffset + number - 1, m_nOffset + number + count - 2);
    } else if (text[0] == 'a') {
        if (number > m_nRows) return kCorrupt;
        // The block is gathered whole before the first insertion, so a script that ends inside it
        // inserts none of it.
        std::vector<String> added;
        for (int i = 0; i < count; ++i) {
            String revisionLine;
            if (!lines.next(&revisionLine)) return kCorrupt;
            added.push_back(revisionLine);
        }
        // Line N is row N - 1, so text that follows it goes in before row N; adding i keeps the
        // new lines in script order.
        for (int i = 0; i < count; ++i) m_insert(m_nOffset + number + i, added[static_cast<size_t>(i)]);
        m_nOffset += count;
    } else {
        return kStopped;
    }
    m_corrupt = String();
    return kDone;
}
