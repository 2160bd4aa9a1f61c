#include "revisions/engine/RcsExpand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "io/FileException.h"
#include "io/FileStream.h"
#include "io/MemoryFile.h"
#include "io/OsLayer.h"
#include "io/Path.h"
#include "lang/Runtime.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

namespace RcsExpandLocal {
namespace {

constexpr size_t kReadBlock = 65536;

// A new in-memory stream, written and then read back from its start.
SmartObject<StreamByteArray> newBuffer() {
    SmartObject<StreamByteArray> buffer(new StreamByteArray());
    buffer->Release();
    return buffer;
}

InputStreamPtr asInput(StreamByteArray* buffer) {
    buffer->reset();
    return InputStreamPtr(static_cast<InputStream*>(buffer));
}

void writeBytes(OutputStream* out, const char* data, int length) {
    if (length > 0) out->write(reinterpret_cast<const unsigned char*>(data), 0, length);
}

// A file beside the working file, made new (O_EXCL) so that an existing
// file of that name is never overwritten: base + suffix, or, when that name
// is taken, base + suffix + "." and a unique tail. Removed with the object.
class TemporaryFile {
public:
    TemporaryFile(const String& base, const char* suffix) {
        std::string path = toOsPath(base) + suffix;
        m_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (m_fd < 0 && errno == EEXIST) {
            path += ".XXXXXX";
            m_fd = ::mkostemp(path.data(), O_CLOEXEC);
        }
        if (m_fd < 0) FileException::ThrowErrno(errno, String(path.c_str()));
        m_path = path;
    }
    ~TemporaryFile() {
        closeFile();
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    String path() const { return String(m_path.c_str(), static_cast<int>(m_path.size())); }
    void write(const unsigned char* data, size_t length) {
        while (length > 0) {
            const ssize_t written = ::write(m_fd, data, length);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) FileException::ThrowErrno(errno ? errno : EIO, path());
            data += written;
            length -= static_cast<size_t>(written);
        }
    }
    void writeAll(InputStream* in) {
        unsigned char block[kReadBlock];
        for (int n; (n = in->read(block, 0, static_cast<int>(sizeof block))) > 0;) write(block, static_cast<size_t>(n));
        closeFile();
    }
    void closeFile() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    std::string m_path;
    int m_fd = -1;
};

bool isKeywordNameEnd(char c) { return c == ':' || c == '$'; }

// The keyword name that starts after a "$" at `at`: up to the first ":"
// when it comes before the closing "$", else up to that "$". Answers the
// index of the closing "$", or -1.
int keywordAfter(const String& line, int at, int& nameEnd) {
    const int closing = line.indexOf('$', at + 1);
    if (closing < 0) return -1;
    nameEnd = at + 1;
    while (nameEnd < closing && !isKeywordNameEnd(line.charAt(nameEnd))) ++nameEnd;
    return closing;
}

const char* const s_keywords[] = {"Author", "Date",     "Header",   "Id",     "Locker",
                                  "Log",    "RCSfile", "Revision", "Source", "State"};

}  // namespace
}  // namespace RcsExpandLocal

// ---------------------------------------------------------------------------
// StreamLineReader

// The block is made on the first read of lines: a text copied whole never
// needs it.
StreamLineReader::StreamLineReader(InputStream* in) : m_pStream(in) {
    if (m_pStream) m_pStream->AddRef();
    else m_bInputDone = true;
}

StreamLineReader::~StreamLineReader() {
    if (m_pStream) m_pStream->Release();
}

bool StreamLineReader::fill() {
    m_nStart = m_nEnd = 0;
    if (m_bInputDone) return false;
    if (m_buffer.empty()) m_buffer.resize(RcsExpandLocal::kReadBlock);
    const int n = m_pStream->read(m_buffer.data(), 0, static_cast<int>(m_buffer.size()));
    if (n <= 0) {
        m_bInputDone = true;
        return false;
    }
    m_nEnd = static_cast<size_t>(n);
    return true;
}

void StreamLineReader::readLine(String& line) {
    m_line.clear();
    for (;;) {
        if (m_nStart == m_nEnd && !fill()) {
            m_bEOF = true;
            break;
        }
        const unsigned char* begin = m_buffer.data() + m_nStart;
        const void* lineEnd = std::memchr(begin, '\n', m_nEnd - m_nStart);
        const size_t stop = lineEnd ? static_cast<size_t>(static_cast<const unsigned char*>(lineEnd) - m_buffer.data())
                                    : m_nEnd;
        if (lineEnd && m_line.empty()) {
            line = String(reinterpret_cast<const char*>(begin), static_cast<int>(stop - m_nStart));
            m_nStart = stop + 1;
            return;
        }
        m_line.append(reinterpret_cast<const char*>(begin), stop - m_nStart);
        m_nStart = lineEnd ? stop + 1 : stop;
        if (lineEnd) break;
    }
    line = String(m_line.data(), static_cast<int>(m_line.size()));
}

int StreamLineReader::copyTo(OutputStream* out) {
    if (out && m_nEnd > m_nStart)
        RcsExpandLocal::writeBytes(out, reinterpret_cast<const char*>(m_buffer.data() + m_nStart), static_cast<int>(m_nEnd - m_nStart));
    m_nStart = m_nEnd = 0;
    if (!m_bInputDone) {
        unsigned char block[RcsExpandLocal::kReadBlock];
        for (int n; (n = m_pStream->read(block, 0, static_cast<int>(sizeof block))) > 0;)
            if (out) out->write(block, 0, n);
        m_bInputDone = true;
    }
    m_bEOF = true;
    return 0;
}

void StreamLineReader::transferLines(int n, OutputStream* out) {
    size_t pending = m_nStart;
    auto flush = [&] {
        if (out) RcsExpandLocal::writeBytes(out, reinterpret_cast<const char*>(m_buffer.data() + pending), static_cast<int>(m_nStart - pending));
    };
    for (int i = 1; i <= n; ++i) {
        bool ended = false;
        size_t lineBytes = 0;
        for (;;) {
            if (m_nStart == m_nEnd) {
                flush();
                if (!fill()) {
                    m_bEOF = true;
                    ended = true;
                    break;
                }
                pending = 0;
            }
            const unsigned char* begin = m_buffer.data() + m_nStart;
            const void* lineEnd = std::memchr(begin, '\n', m_nEnd - m_nStart);
            if (lineEnd) {
                m_nStart = static_cast<size_t>(static_cast<const unsigned char*>(lineEnd) - m_buffer.data()) + 1;
                break;
            }
            lineBytes += m_nEnd - m_nStart;
            m_nStart = m_nEnd;
        }
        if (ended && (i < n || !lineBytes)) throw new ERcsEdit(7);
        if (ended) return;
    }
    flush();
}

// ---------------------------------------------------------------------------
// StreamLineWriter and KeywordLineWriter

StreamLineWriter::StreamLineWriter(OutputStream* out) : m_pStream(out) {
    if (m_pStream) {
        m_pStream->AddRef();
    } else {
        OutputStreamPtr buffer = newByteArrayStream();
        m_pStream = buffer.get();
        m_pStream->AddRef();
    }
}

StreamLineWriter::~StreamLineWriter() {
    m_pStream->flush();
    m_pStream->Release();
}

void StreamLineWriter::writeLine(const String& line, unsigned char newline) {
    RcsExpandLocal::writeBytes(m_pStream, line.c_str(), line.length());
    if (newline) m_pStream->write('\n');
}

InputStreamPtr StreamLineWriter::getInputStream() {
    m_pStream->flush();
    InputStreamPtr in(static_cast<IUnknown*>(m_pStream));
    if (in) in->reset();
    return in;
}

KeywordLineWriter::~KeywordLineWriter() {
    if (m_pStream) m_pStream->flush();
}

void KeywordLineWriter::writeLine(const String& line, unsigned char newline) {
    const String text = line.isEmpty() ? line : m_pExpand->expandLine(line, m_pDelta, m_bLog != 0);
    RcsExpandLocal::writeBytes(m_pStream, text.c_str(), text.length());
    if (newline) m_pStream->write('\n');
}

// ---------------------------------------------------------------------------
// EditScriptApplier

namespace RcsExpandLocal {
namespace {

void skipBlanks(const char* text, int length, int& at) {
    while (at < length && (text[at] == ' ' || text[at] == '\t')) ++at;
}

// The text of a command line from `from` on, for an error.
String tailOf(const char* text, int length, int from) {
    return from < length ? String(text + from, length - from) : String();
}

// Digits at `at` into value; false when there are none. Raises ERcsEdit 4
// when the number does not fit 32 bits.
bool readNumber(const char* text, int length, int& at, int32_t& value) {
    const int start = at;
    int64_t number = 0;
    while (at < length && text[at] >= '0' && text[at] <= '9') {
        if (number > INT32_MAX / 10) throw new ERcsEdit(4, tailOf(text, length, at));
        number = number * 10 + (text[at] - '0');
        if (number > INT32_MAX) throw new ERcsEdit(4, tailOf(text, length, at));
        ++at;
    }
    value = static_cast<int32_t>(number);
    return at > start;
}

}  // namespace
}  // namespace RcsExpandLocal

bool EditScriptApplier::parseCommand(const String& line, EditCommand& command) {
    return parseCommand(line.c_str(), line.length(), command);
}

bool EditScriptApplier::parseCommand(const char* text, int length, EditCommand& command) {
    if (length == 0) throw new ERcsEdit(3, String());
    const bool insertion = text[0] == 'a';
    int at = 1;
    RcsExpandLocal::skipBlanks(text, length, at);
    command.line = 0;
    RcsExpandLocal::readNumber(text, length, at, command.line);
    RcsExpandLocal::skipBlanks(text, length, at);
    const int countStart = at;
    command.count = 0;
    const bool hasCount = RcsExpandLocal::readNumber(text, length, at, command.count);
    if (!hasCount) throw new ERcsEdit(3, RcsExpandLocal::tailOf(text, length, at + 1));
    if (at < length) throw new ERcsEdit(3, RcsExpandLocal::tailOf(text, length, at + 1));
    if (command.count == 0) throw new ERcsEdit(3, RcsExpandLocal::tailOf(text, length, countStart + 1));
    if (static_cast<int64_t>(command.line) + command.count > INT32_MAX) throw new ERcsEdit(4, RcsExpandLocal::tailOf(text, length, 1));
    return insertion;
}

// A command line without a line end at the very end of the script is
// still a command; only an empty last line ends the script.
void EditScriptApplier::apply(LineInputStream* old, LineOutputStream* out) {
    int64_t current = 1;
    String line;
    while (!m_pScript->isEOF()) {
        m_pScript->readLine(line);
        if (m_pScript->isEOF() && line.isEmpty()) break;
        EditCommand command;
        const bool insertion = EditScriptApplier::parseCommand(line, command);
        const int64_t k = command.line - current + (insertion ? 1 : 0);
        if (k < 0) throw new ERcsEdit(insertion ? 6 : 5, line);
        if (old && k > 0) RcsExpand::copyLines(old, out, static_cast<int>(k));
        current += k;
        if (insertion) {
            RcsExpand::copyLines(m_pScript, out, command.count);
            m_nInserted += command.count;
        } else {
            if (old) RcsExpand::copyLines(old, nullptr, command.count);
            m_nDeleted += command.count;
            current += command.count;
        }
    }
    if (old) RcsExpand::copyStream(old, out);
}

// ---------------------------------------------------------------------------
// RcsExpand: lines

void RcsExpand::copyStream(LineInputStream* in, LineOutputStream* out) {
    auto* reader = dynamic_cast<StreamLineReader*>(in);
    auto* writer = dynamic_cast<StreamLineWriter*>(out);
    if (reader && (writer || !out)) {
        reader->copyTo(writer ? writer->getStream() : nullptr);
        return;
    }
    String line;
    while (!in->isEOF()) {
        in->readLine(line);
        if (out) out->writeLine(line, in->isEOF() ? 0 : 1);
    }
}

// A line that would be nothing at all at the end of the input does not
// exist: a text or script short by even one demanded line is ERcsEdit 7.
void RcsExpand::copyLines(LineInputStream* in, LineOutputStream* out, int n) {
    if (n == -1) {
        copyStream(in, out);
        return;
    }
    auto* reader = dynamic_cast<StreamLineReader*>(in);
    auto* writer = dynamic_cast<StreamLineWriter*>(out);
    if (reader && (writer || !out)) {
        reader->transferLines(n, writer ? writer->getStream() : nullptr);
        return;
    }
    String line;
    for (int i = 1; i <= n; ++i) {
        in->readLine(line);
        const bool ended = in->isEOF();
        if (ended && (i < n || line.isEmpty())) throw new ERcsEdit(7);
        if (out) out->writeLine(line, ended ? 0 : 1);
        if (ended) return;
    }
}

void RcsExpand::copyStream(InputStream* in, OutputStream* out) {
    unsigned char block[RcsExpandLocal::kReadBlock];
    for (int n; (n = in->read(block, 0, static_cast<int>(sizeof block))) > 0;) out->write(block, 0, n);
}

// ---------------------------------------------------------------------------
// RcsExpand: construction

RcsExpand::RcsExpand() = default;

RcsExpand::RcsExpand(const String& name, DeltaArchive* archive, unsigned char lockerFlag)
    : m_bLocker(lockerFlag), m_nMode(archive ? archive->m_nExpand : kModeKey), m_strPath(name) {
    int at = Path::getLastSeparatorIndex(name);
    if (at < 0) at = name.lastIndexOf(':');
    m_strFileName = at < 0 ? name : name.substring(at + 1);
}

RcsExpand::RcsExpand(const RcsExpand& other)
    : m_bLocker(other.m_bLocker), m_nMode(other.m_nMode), m_strFileName(other.m_strFileName),
      m_strPath(other.m_strPath), m_buffer(other.m_buffer) {}

RcsExpand& RcsExpand::operator=(const RcsExpand& other) {
    m_bLocker = other.m_bLocker;
    m_nMode = other.m_nMode;
    m_strFileName = other.m_strFileName;
    m_strPath = other.m_strPath;
    m_buffer = other.m_buffer;
    return *this;
}

RcsExpand::~RcsExpand() = default;

// ---------------------------------------------------------------------------
// RcsExpand: revisions

void RcsExpand::applyDiff(LineInputStream* script, LineInputStream* old, LineOutputStream* out, Delta* delta) {
    EditScriptApplier applier(script);
    applier.apply(old, out);
    if (delta) delta->setTextMetrics(applier.getInsertedLines(), applier.getDeletedLines());
}

void RcsExpand::readTextMetrics(LineInputStream* script, Delta* delta) { applyDiff(script, nullptr, nullptr, delta); }

InputStreamPtr RcsExpand::getRevision(RevisionText* text, Delta* delta, InputStream* base, OutputStream* out) {
    Held<LineInputStream> stored(text->getText(delta, static_cast<unsigned char>(0)));
    Held<StreamLineWriter> writer(new StreamLineWriter(out));
    if (base) {
        Held<StreamLineReader> old(new StreamLineReader(base));
        applyDiff(stored.get(), old.get(), writer.get(), delta);
    } else {
        copyStream(stored.get(), writer.get());
    }
    return writer->getInputStream();
}

void RcsExpand::expandRevision(RevisionText* text, Delta* delta, InputStream* base, OutputStream* out) {
    Held<LineInputStream> stored(text->getText(delta, static_cast<unsigned char>(1)));
    Held<KeywordLineWriter> writer(new KeywordLineWriter(this, delta, 1, out));
    if (base) {
        Held<StreamLineReader> old(new StreamLineReader(base));
        applyDiff(stored.get(), old.get(), writer.get(), delta);
    } else {
        copyStream(stored.get(), writer.get());
    }
}

// ---------------------------------------------------------------------------
// RcsExpand: rebuilding along a chain

namespace RcsExpandLocal {
namespace {

// One line of a text being rebuilt: its bytes, with the line end when it
// has one, in a stored text that the chain holds.
struct LineSpan {
    const unsigned char* data;
    size_t length;
    bool endsLine() const { return data[length - 1] == '\n'; }
};

// A stored text read whole, or a script's line by line.
class BytesReader {
public:
    BytesReader(const unsigned char* data, size_t length) : m_pData(data), m_nLength(length) {}
    // The next line without its line end, as a LineInputStream reads it:
    // at the end what was left, and true.
    bool readLine(const unsigned char*& line, size_t& length) {
        line = m_pData + m_nAt;
        const void* end = std::memchr(line, '\n', m_nLength - m_nAt);
        if (!end) {
            length = m_nLength - m_nAt;
            m_nAt = m_nLength;
            return true;
        }
        length = static_cast<size_t>(static_cast<const unsigned char*>(end) - line);
        m_nAt += length + 1;
        return false;
    }

private:
    const unsigned char* m_pData;
    size_t m_nLength;
    size_t m_nAt = 0;
};

void splitLines(const unsigned char* data, size_t length, std::vector<LineSpan>& lines) {
    for (size_t at = 0; at < length;) {
        const void* end = std::memchr(data + at, '\n', length - at);
        const size_t stop = end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - data) + 1 : length;
        lines.push_back(LineSpan{data + at, stop - at});
        at = stop;
    }
}

// The text of a revision on its way along the chain, as line spans into
// the stored texts read so far. A script is applied to the spans the way
// EditScriptApplier applies it to streams, with the same errors, so no
// line's bytes are copied from one revision to the next.
class ChainText {
public:
    void start(SmartObject<StreamByteArray> text) {
        m_lines.clear();
        const unsigned char* data = hold(std::move(text));
        splitLines(data, m_nLastLength, m_lines);
        m_bUnended = !m_lines.empty() && !m_lines.back().endsLine();
    }

    // Answers the inserted and deleted line counts.
    void apply(SmartObject<StreamByteArray> script, int& inserted, int& deleted) {
        const unsigned char* data = hold(std::move(script));
        BytesReader reader(data, m_nLastLength);
        m_next.clear();
        size_t oldAt = 0;
        int64_t current = 1;
        inserted = deleted = 0;
        auto takeOld = [&](int64_t count, bool keep) {
            if (count > static_cast<int64_t>(m_lines.size() - oldAt)) throw new ERcsEdit(7);
            if (keep) m_next.insert(m_next.end(), m_lines.begin() + static_cast<ptrdiff_t>(oldAt),
                                    m_lines.begin() + static_cast<ptrdiff_t>(oldAt + static_cast<size_t>(count)));
            oldAt += static_cast<size_t>(count);
        };
        for (bool ended = false; !ended;) {
            const unsigned char* line;
            size_t length;
            ended = reader.readLine(line, length);
            if (ended && length == 0) break;
            EditCommand command;
            const char* text = reinterpret_cast<const char*>(line);
            const bool insertion = EditScriptApplier::parseCommand(text, static_cast<int>(length), command);
            const int64_t k = command.line - current + (insertion ? 1 : 0);
            if (k < 0) throw new ERcsEdit(insertion ? 6 : 5, String(text, static_cast<int>(length)));
            takeOld(k, true);
            current += k;
            if (insertion) {
                ended = takeScriptLines(reader, command.count);
                inserted += command.count;
            } else {
                takeOld(command.count, false);
                deleted += command.count;
                current += command.count;
            }
        }
        takeOld(static_cast<int64_t>(m_lines.size() - oldAt), true);
        m_lines.swap(m_next);
    }

    // A line left without its line end in the middle runs on into the next
    // one, as it does when the text is read back as bytes.
    // Only the last line of a stored text can lack its line end, so the
    // lines are looked at only when such a line was taken.
    void joinUnendedLines() {
        if (!m_bUnended) return;
        for (size_t i = 0; i + 1 < m_lines.size();) {
            if (m_lines[i].endsLine()) {
                ++i;
                continue;
            }
            SmartObject<StreamByteArray> joined = newBuffer();
            joined->write(m_lines[i].data, 0, static_cast<int>(m_lines[i].length));
            joined->write(m_lines[i + 1].data, 0, static_cast<int>(m_lines[i + 1].length));
            const unsigned char* data = hold(std::move(joined));
            m_lines[i] = LineSpan{data, m_nLastLength};
            m_lines.erase(m_lines.begin() + static_cast<ptrdiff_t>(i + 1));
        }
        m_bUnended = !m_lines.empty() && !m_lines.back().endsLine();
    }

    // Stored texts whose lines are mostly gone are let go: the lines still
    // in use are copied together once the texts held reach twice their
    // size (and a megabyte).
    // The lines are summed only when the texts held pass the bound for the
    // size last summed.
    void keepHeldBounded() {
        if (m_nHeldBytes <= 2 * m_nInUse + kHeldSlack) return;
        m_nInUse = 0;
        for (const LineSpan& line : m_lines) m_nInUse += line.length;
        if (m_nHeldBytes <= 2 * m_nInUse + kHeldSlack) return;
        SmartObject<StreamByteArray> copy = newBuffer();
        writeTo(copy.get());
        std::vector<SmartObject<StreamByteArray>> old;
        old.swap(m_held);
        m_nHeldBytes = 0;
        m_lines.clear();
        start(std::move(copy));
    }

    const std::vector<LineSpan>& lines() const { return m_lines; }

    void writeTo(OutputStream* out) const {
        for (const LineSpan& line : m_lines) out->write(line.data, 0, static_cast<int>(line.length));
    }

private:
    // A script's insertion: the lines as copyLines reads them, the last
    // one of the script without a line end when it has none. Answers
    // whether the script ended with them.
    bool takeScriptLines(BytesReader& reader, int count) {
        for (int i = 1; i <= count; ++i) {
            const unsigned char* line;
            size_t length;
            const bool ended = reader.readLine(line, length);
            if (ended && (i < count || length == 0)) throw new ERcsEdit(7);
            m_next.push_back(LineSpan{line, length + (ended ? 0 : 1)});
            if (ended) {
                m_bUnended = true;
                return true;
            }
        }
        return false;
    }

    const unsigned char* hold(SmartObject<StreamByteArray> bytes) {
        m_nLastLength = static_cast<size_t>(bytes->getLength());
        m_nHeldBytes += m_nLastLength;
        // An empty text may have no buffer at all.
        static const unsigned char s_none = 0;
        const unsigned char* data = m_nLastLength > 0 ? bytes->getData() : &s_none;
        m_held.push_back(std::move(bytes));
        return data;
    }

    static constexpr size_t kHeldSlack = size_t(1) << 20;

    std::vector<SmartObject<StreamByteArray>> m_held;
    size_t m_nHeldBytes = 0;
    size_t m_nInUse = 0;
    // A line without its line end may stand before the last line.
    bool m_bUnended = false;
    size_t m_nLastLength = 0;
    std::vector<LineSpan> m_lines;
    std::vector<LineSpan> m_next;
};

SmartObject<StreamByteArray> storedBytes(RevisionText* text, Delta* delta, unsigned char readLog) {
    Held<LineInputStream> stored(text->getText(delta, readLog));
    SmartObject<StreamByteArray> bytes = newBuffer();
    stored->copyTo(bytes.get());
    return bytes;
}

}  // namespace
}  // namespace RcsExpandLocal

// Writes the lines as KeywordLineWriter writes them: a line without a "$"
// stands as it is.
void RcsExpand::writeExpandedLines(const void* chainText, Delta* delta, OutputStream* out) {
    for (const RcsExpandLocal::LineSpan& line : static_cast<const RcsExpandLocal::ChainText*>(chainText)->lines()) {
        const bool ended = line.endsLine();
        const int length = static_cast<int>(line.length) - (ended ? 1 : 0);
        const char* text = reinterpret_cast<const char*>(line.data);
        if (length > 0 && m_nMode != kModeBinary && std::memchr(text, '$', static_cast<size_t>(length))) {
            const String expanded = expandLine(String(text, length), delta, true);
            RcsExpandLocal::writeBytes(out, expanded.c_str(), expanded.length());
            if (ended) out->write('\n');
        } else {
            out->write(line.data, 0, static_cast<int>(line.length));
        }
    }
}

// The head's full text is split into lines once; each script of the chain
// then edits the line list, and the target's text is written from it.
void RcsExpand::buildRevision(RevisionText* text, LinkedListObject* chain, Delta* target, OutputStream* out,
                              unsigned char expand) {
    RcsExpandLocal::ChainText lines;
    __Position* pos = chain->getFirstEntry();
    const bool fromHead = !pos || chain->get(pos) == target;
    if (!fromHead) {
        lines.start(RcsExpandLocal::storedBytes(text, static_cast<Delta*>(chain->getNext(pos)), 0));
        while (pos && chain->get(pos) != target) {
            Delta* delta = static_cast<Delta*>(chain->getNext(pos));
            int inserted = 0;
            int deleted = 0;
            lines.apply(RcsExpandLocal::storedBytes(text, delta, 0), inserted, deleted);
            delta->setTextMetrics(inserted, deleted);
            lines.joinUnendedLines();
            lines.keepHeldBounded();
        }
    }
    SmartObject<StreamByteArray> stored = RcsExpandLocal::storedBytes(text, target, expand ? 1 : 0);
    if (fromHead) {
        lines.start(stored);
    } else {
        int inserted = 0;
        int deleted = 0;
        lines.apply(stored, inserted, deleted);
        target->setTextMetrics(inserted, deleted);
    }
    if (!out) return;
    if (expand)
        writeExpandedLines(&lines, target, out);
    else
        lines.writeTo(out);
    out->flush();
}

void RcsExpand::buildTwoRevisions(RevisionText* text, Delta* first, Delta* second, OutputStream* out1,
                                  OutputStream* out2, LinkedListObject* chain) {
    InputStreamPtr base;
    bool firstDone = first == nullptr;
    for (__Position* pos = chain->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(chain->getNext(pos));
        const bool isHead = !base;
        if (delta == second && firstDone) {
            if (isHead) return;  // only the head: nothing is written
            Held<LineInputStream> stored(text->getText(delta, delta));
            Held<StreamLineWriter> writer(new StreamLineWriter(out2));
            Held<StreamLineReader> old(new StreamLineReader(base.get()));
            applyDiff(stored.get(), old.get(), writer.get(), delta);
            return;
        }
        Held<LineInputStream> stored(text->getText(delta, delta));
        Held<StreamLineWriter> writer(new StreamLineWriter());
        if (isHead) {
            copyStream(stored.get(), writer.get());
        } else {
            Held<StreamLineReader> old(new StreamLineReader(base.get()));
            applyDiff(stored.get(), old.get(), writer.get(), delta);
        }
        base = writer->getInputStream();
        if (delta == first) {
            copyStream(base.get(), out1);
            out1->flush();
            base->reset();
            firstDone = true;
        }
    }
}

// ---------------------------------------------------------------------------
// RcsExpand: comparing

int RcsExpand::keywordCode(const char* name, size_t length) {
    for (int i = 0; i < static_cast<int>(sizeof RcsExpandLocal::s_keywords / sizeof RcsExpandLocal::s_keywords[0]); ++i)
        if (std::strlen(RcsExpandLocal::s_keywords[i]) == length && std::memcmp(RcsExpandLocal::s_keywords[i], name, length) == 0) return i + 1;
    return kNone;
}

// Only the values of the table's keywords are skipped: at a "$" in both
// lines that opens the same keyword, both jump past their closing "$";
// any other "$" is an ordinary character.
int RcsExpand::compareLines(const String& a, const String& b) {
    int i = 0;
    int j = 0;
    const int lengthA = a.length();
    const int lengthB = b.length();
    const char* textA = a.c_str();
    const char* textB = b.c_str();
    while (i < lengthA && j < lengthB) {
        if (textA[i] == '$' && textB[j] == '$') {
            int endA = 0;
            int endB = 0;
            const int closeA = RcsExpandLocal::keywordAfter(a, i, endA);
            const int closeB = RcsExpandLocal::keywordAfter(b, j, endB);
            if (closeA >= 0 && closeB >= 0 && endA - i == endB - j &&
                std::memcmp(textA + i + 1, textB + j + 1, static_cast<size_t>(endA - i - 1)) == 0 &&
                keywordCode(textA + i + 1, static_cast<size_t>(endA - i - 1)) != kNone) {
                i = closeA + 1;
                j = closeB + 1;
                continue;
            }
        }
        if (textA[i] != textB[j]) return 1;
        ++i;
        ++j;
    }
    return i == lengthA && j == lengthB ? 0 : 1;
}

int RcsExpand::compareRevisions(InputStream* a, InputStream* b, const String&, Delta*) {
    Held<StreamLineReader> first(new StreamLineReader(a));
    Held<StreamLineReader> second(new StreamLineReader(b));
    String lineA;
    String lineB;
    while (!first->isEOF() && !second->isEOF()) {
        first->readLine(lineA);
        second->readLine(lineB);
        if (compareLines(lineA, lineB)) return 1;
    }
    return first->isEOF() && second->isEOF() ? 0 : 1;
}

// ---------------------------------------------------------------------------
// RcsExpand: diff

// "diff -a -n -- FILE1 FILE2" from an argument vector. Exit 0 (same) and
// 1 (different) are results; anything else, a program that cannot start,
// or an empty script for texts that differ is ERcsEdit 2, so a failed diff
// never passes for an empty script. The script is read whole before the
// child is waited for.
InputStreamPtr RcsExpand::runDiff(const String& file1, const String& file2) {
    std::vector<String> arguments{String("diff"), String("-a"), String("-n"), String("--"),
                                  String(toOsPath(file1).c_str()), String(toOsPath(file2).c_str())};
    ProcessPtr process = Runtime::getRuntime()->exec(arguments, String());
    InputStream* output = process ? process->getInputStream() : nullptr;
    if (!output) {
        if (process) process->waitFor();
        throw new ERcsEdit(2);
    }
    SmartObject<StreamByteArray> script = RcsExpandLocal::newBuffer();
    copyStream(output, script.get());
    const int status = process->waitFor();
    if (status != 0 && status != 1) throw new ERcsEdit(2);
    if (status == 1 && script->getLength() == 0) throw new ERcsEdit(2);
    return RcsExpandLocal::asInput(script.get());
}

InputStreamPtr RcsExpand::runDiff(const String& base, InputStream* work, const String& other, unsigned char reverse) {
    struct RemoveOther {
        String path;
        ~RemoveOther() { ::unlink(toOsPath(path).c_str()); }
    } removeOther{other};
    RcsExpandLocal::TemporaryFile working(base, "_w1");
    working.writeAll(work);
    return reverse ? runDiff(working.path(), other) : runDiff(other, working.path());
}

InputStreamPtr RcsExpand::diffTexts(const String& base, InputStream* from, InputStream* to) {
    RcsExpandLocal::TemporaryFile old(base, "_r1");
    old.writeAll(from);
    old.closeFile();
    return runDiff(base, to, old.path(), 0);
}

InputStreamPtr RcsExpand::getDiff(RevisionText* text, const String& base, Delta* target, LinkedListObject* chain,
                                  InputStream* work, unsigned char reverse) {
    SmartObject<StreamByteArray> stored = RcsExpandLocal::newBuffer();
    buildRevision(text, chain, target, stored.get(), 0);
    SmartObject<StreamByteArray> working = RcsExpandLocal::newBuffer();
    copyStream(work, working.get());
    stored->reset();
    working->reset();
    if (compareRevisions(working.get(), stored.get(), String(), nullptr) == 0) return InputStreamPtr();
    RcsExpandLocal::TemporaryFile revision(base, "_r1");
    revision.write(stored->getData(), static_cast<size_t>(stored->getLength()));
    revision.closeFile();
    working->reset();
    return runDiff(base, working.get(), revision.path(), reverse);
}

InputStreamPtr RcsExpand::getDiffInBuffer(RevisionText* text, const String& base, Delta* target,
                                          LinkedListObject* chain, InputStream* work, unsigned char reverse) {
    InputStreamPtr script = getDiff(text, base, target, chain, work, reverse);
    if (script) return script;
    SmartObject<StreamByteArray> empty = RcsExpandLocal::newBuffer();
    return RcsExpandLocal::asInput(empty.get());
}

// ---------------------------------------------------------------------------
// Keyword expansion

bool RcsExpand::showsLocker(Delta* delta) const {
    return !delta->m_strLockedBy.isEmpty() && (m_bLocker || m_nMode == kModeKeyValueLocker);
}

String RcsExpand::logHeader(Delta* delta) const {
    static const char kUnlogged[] = "checked in with -k by ";
    if (delta->m_strLog.startsWith(String(kUnlogged))) return String();
    return String("Revision ") + delta->getNumber().toString() + String(" ") + delta->getDateString() +
           String(" ") + delta->m_strAuthor + String(" ") + delta->m_strLog;
}

String RcsExpand::keywordValue(int code, Delta* delta) const {
    switch (code) {
        case kAuthor: return delta->m_strAuthor;
        case kDate: return delta->getDateString();
        case kHeader:
        case kId: {
            String value = (code == kHeader ? m_strPath : m_strFileName) + String(" ") +
                           delta->getNumber().toString() + String(" ") + delta->getDateString() + String(" ") +
                           delta->m_strAuthor + String(" ") + delta->m_strState;
            if (showsLocker(delta)) value = value + String(" ") + delta->m_strLockedBy;
            return value;
        }
        case kLocker: return showsLocker(delta) ? delta->m_strLockedBy : String();
        case kLog:
        case kRCSfile: return m_strFileName;
        case kRevision: return delta->getNumber().toString();
        case kSource: return m_strPath;
        case kState: return delta->m_strState;
        default: return String();
    }
}

// Each round looks at the remaining text R from position p: a keyword
// between two "$" has its value replaced by the mode's form and R moves
// past its closing "$"; a name that is no keyword is left as it stands.
String RcsExpand::expandLine(const String& line, Delta* delta, bool log) {
    if (line.indexOf('$') < 0 || m_nMode == kModeBinary) return line;
    m_buffer.setLength(0);
    std::string rest(line.c_str(), static_cast<size_t>(line.length()));
    std::string result;
    size_t p = 0;
    while (!rest.empty()) {
        const size_t a = rest.find('$', p);
        if (a == std::string::npos || rest.size() - a < 4) break;
        const size_t b = rest.find('$', a + 1);
        if (b == std::string::npos) break;
        const size_t c = rest.find(':', a + 1);
        const bool hasColon = c != std::string::npos && c < b;
        const size_t nameEnd = hasColon ? c : b;
        const int code = keywordCode(rest.data() + a + 1, nameEnd - a - 1);
        if (code == kNone || (m_nMode == kModeKey && !hasColon)) {
            p = b + 1;
            continue;
        }
        if (m_nMode == kModeKey) {
            result.append(rest, 0, c + 1);
            result += '$';
        } else {
            result.append(rest, 0, a + 1);
            if (m_nMode == kModeKeyValue || m_nMode == kModeKeyValueLocker) {
                result.append(rest, a + 1, nameEnd - a - 1);
                result += ": ";
            }
            if (log && code == kLog) {
                const String header = logHeader(delta);
                result.append(header.c_str(), static_cast<size_t>(header.length()));
            } else {
                const String value = keywordValue(code, delta);
                result.append(value.c_str(), static_cast<size_t>(value.length()));
                result += ' ';
            }
            result += '$';
        }
        rest.erase(0, b + 1);
        p = 0;
    }
    result += rest;
    m_buffer.append(result.c_str(), 0, static_cast<int>(result.size()));
    return String(result.c_str(), static_cast<int>(result.size()));
}
