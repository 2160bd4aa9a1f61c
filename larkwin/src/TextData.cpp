/*
 * Keeps a text as rows over the bytes it was loaded from: a row points at its bytes until it is
 * edited, then at its own UTF-16 copy in m_edited. Rows are decoded when asked for, and toBytes
 * writes untouched rows back byte for byte. insertText and removeText work through rawInsert and
 * rawRemove and record what they did; undo and redo replay those records through the same two.
 * Both keep the row tokenizer in step, rows moved first and then retokenized, and the public edits
 * end in changed, which calls the observers.
 */
#include "larkwin/TextData.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "HugePages.h"
#include "StreamBytes.h"
#include "io/ByteReader.h"
#include "io/ReplacementFile.h"
#include "io/Stream.h"
#include "larkwin/EventQueue.h"
#include "lang/Throwable.h"
#include "token/Tokenizer.h"

LARK_IMPLEMENT_CLASS(TextData, CodeObject)
LARK_BEGIN_INTERFACE_MAP(TextData, CodeObject)
LARK_INTERFACE(TextData, ISaveFile)
LARK_END_INTERFACE_MAP()

namespace {

constexpr uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
// Spare units reserved behind a fully decoded row, so the first keys typed into its copy do not
// reallocate it.
constexpr size_t kEditRoom = 1024;

// Length of the well-formed UTF-8 sequence at p (1-4), or 0.
size_t sequenceLength(const uint8_t* p, size_t left) {
    uint8_t b = p[0];
    if (b < 0x80) return 1;
    size_t n;
    uint32_t low;
    // C0 and C1 could only start overlong forms and are refused at once. low is the smallest value
    // that needs n bytes: E0 80 80 gives 0, which is below 0x800 and fails the check further down.
    if (b >= 0xC2 && b <= 0xDF) n = 2, low = 0x80;
    else if (b >= 0xE0 && b <= 0xEF) n = 3, low = 0x800;
    else if (b >= 0xF0 && b <= 0xF4) n = 4, low = 0x10000;
    else return 0;
    if (left < n) return 0;
    // The mask keeps the lead byte's own bits, five, four or three of them. C3 A9 starts with 3
    // and becomes 3 << 6 | 0x29, which is 0xE9.
    uint32_t value = b & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        value = value << 6 | (p[i] & 0x3F);
    }
    // Surrogates have no valid form in UTF-8, and F4 90 80 80 would give 0x110000, past the last
    // code point.
    if (value < low || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return n;
}

// Tests the top bits of eight bytes at once; the caller makes sure that eight are there. The
// memcpy allows p any alignment.
bool isAscii8(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return (word & 0x8080808080808080ULL) == 0;
}

bool hasTab8(const uint8_t* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    // The XOR turns a tab into a zero byte. Subtracting 1 from each byte then sets the top bit of
    // a zero byte, and ~word keeps bytes that had it already from counting.
    word ^= 0x0909090909090909ULL;
    return ((word - 0x0101010101010101ULL) & ~word & 0x8080808080808080ULL) != 0;
}

// UTF-16 units of well-formed UTF-8 (or of Latin-1) bytes, at most
// INT32_MAX: every byte but a continuation byte starts one, a four-byte
// sequence two.
uint32_t countUnits(const uint8_t* p, uint64_t n, bool latin1) {
    uint64_t units = 0;
    if (latin1) {
        units = n;
    } else {
        for (uint64_t i = 0; i < n;) {
            if (i + 8 <= n && isAscii8(p + i)) {
                units += 8, i += 8;
                continue;
            }
            // E2 82 AC adds 1, 0 and 0, so one unit; F0 9F 98 80 adds 2, 0, 0 and 0, the two
            // halves of a surrogate pair.
            units += ((p[i] & 0xC0) != 0x80) + (p[i] >= 0xF0);
            ++i;
        }
    }
    // Row lengths are handed out as int, so a longer row is cut to what an int can hold.
    return static_cast<uint32_t>(std::min<uint64_t>(units, INT32_MAX));
}

// Expects a code point up to 0x10FFFF that is no surrogate; encode replaces lone surrogates before
// it calls this. 0x20AC comes out as E2 82 AC.
void appendUtf8(uint32_t c, std::vector<uint8_t>* out) {
    if (c < 0x80) {
        out->push_back(static_cast<uint8_t>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<uint8_t>(0xC0 | c >> 6));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<uint8_t>(0xE0 | c >> 12));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<uint8_t>(0xF0 | c >> 18));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 12 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c >> 6 & 0x3F)));
        out->push_back(static_cast<uint8_t>(0x80 | (c & 0x3F)));
    }
}

// Rows of a text: "\n" ends a row; a "\r" is a character of its row (a row
// of the file may end in one before its CR LF).
std::vector<std::u16string> splitLines(const std::u16string& text) {
    // Starts with one line, so the result is never empty and has one line more than the text has
    // "\n": "a\n" gives "a" and an empty line. Callers use lines[0] and back() unchecked.
    std::vector<std::u16string> lines(1);
    for (char16_t c : text) {
        if (c == u'\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Text the user types or pastes may end its lines with CR LF.
std::u16string withoutCarriageReturns(const std::u16string& text) {
    // Only a "\r" directly before a "\n" is dropped; a lone one stays as a character of its row.
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')) out += text[i];
    return out;
}

using larkwin_detail::adviseHugePages;

// Lets the rows' old tokens go a piece per posted event, with input and
// painting between the pieces.
class ReleaseWaitingTokens : public RunnableAction {
public:
    explicit ReleaseWaitingTokens(RowTokenizer* rows) : m_rows(rows) {}
    void run() override {
        m_rows->releaseWaiting(RowTokenizer::kReleasePiece);
        // Posts itself again as long as tokens wait. The smart pointer keeps the tokenizer alive
        // between the pieces, even if the text has let go of it.
        if (m_rows->getWaitingTokenCount() > 0) EventQueue::invokeLater(this);
    }

private:
    SmartObject<RowTokenizer> m_rows;
};

}  // namespace

bool isValidUtf8(const uint8_t* data, size_t length) {
    size_t i = 0;
    while (i < length) {
        // Runs of ASCII go eight bytes at a time.
        while (i + 8 <= length) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        // ASCII whose length is a multiple of eight ends exactly here; without this check the next
        // line would read past the data.
        if (i >= length) break;
        size_t n = sequenceLength(data + i, length - i);
        if (!n) return false;
        i += n;
    }
    return true;
}

TextData::TextData()
    : m_nDone(0), m_nSavedAt(0), m_bForcedModified(false), m_encoding(UTF8), m_bBom(false),
      m_defaultEol(EOL_LF), m_nLongest(0), m_nNextObserver(1) {
    // Even an empty text gets one empty row. clamp and getAllText depend on there being a row at
    // all.
    index();
}

TextData::~TextData() {
    if (m_pRowTokenizer) m_pRowTokenizer->Release();
}

void TextData::setBytes(const uint8_t* data, size_t length) {
    std::vector<uint8_t> bytes(data, data + length);
    setBytes(std::move(bytes));
}

// Another text: tokens of the old one no longer belong to it.
void TextData::setBytes(std::vector<uint8_t>&& bytes) {
    if (m_pRowTokenizer) m_pRowTokenizer->Release();
    m_pRowTokenizer = nullptr;
    m_bytes = std::move(bytes);
    m_edited.clear();
    // The recorded edits name rows and columns of the old text and would damage the new one.
    m_undo.clear();
    m_nDone = 0;
    m_nSavedAt = 0;
    m_bForcedModified = false;
    index();
    // Comes last, so observers that read the text find the new rows.
    changed();
}

// Splits the bytes into rows at LF; a CR before the LF belongs to the line
// end. The encoding is decided for the whole file.
void TextData::index() {
    m_rows.clear();
    m_nLocked = 0;
    m_nLongest = 0;
    ByteReader bytes(m_bytes.data(), m_bytes.size());
    m_bBom = bytes.has(3) && std::memcmp(m_bytes.data(), kBom, 3) == 0;
    // A single malformed sequence anywhere makes the whole file Latin-1, where each byte is one
    // character.
    m_encoding = isValidUtf8(m_bytes.data(), m_bytes.size()) ? UTF8 : LATIN1;
    // In Latin-1 the three mark bytes are ordinary text and stay in the first row.
    if (m_encoding != UTF8) m_bBom = false;
    size_t start = m_bBom ? 3 : 0;
    const uint8_t* base = m_bytes.data();
    size_t size = m_bytes.size();
    m_defaultEol = EOL_NONE;
    // Counted first, so the rows are made in one allocation.
    size_t count = 1;
    // Counts one row more than there are LFs, the number the loop below makes: "a\nb" and "a\n"
    // both give 2.
    for (const uint8_t* p = base + start; p < base + size; ++count) {
        p = static_cast<const uint8_t*>(std::memchr(p, '\n', base + size - p));
        if (!p) break;
        ++p;
    }
    m_rows.reserve(count);
    adviseHugePages(m_rows.data(), count * sizeof(Row));
    while (true) {
        const void* found = start < size ? std::memchr(base + start, '\n', size - start) : nullptr;
        // What follows the last LF is a row without a line end, empty if the text ends in LF.
        // Writing it adds nothing, so the file's ending is kept as it was.
        if (!found) {
            m_rows.push_back({start, static_cast<uint64_t>(size - start), EOL_NONE, -1});
            m_rows.back().units = countUnits(base + start, size - start, m_encoding == LATIN1);
            // Measured in bytes here and in units once a row is edited. A unit takes at least one
            // byte, so the value is an upper bound on the row length, not the exact longest row.
            m_nLongest = std::max(m_nLongest, size - start);
            break;
        }
        size_t lf = static_cast<const uint8_t*>(found) - base;
        // The test against start keeps the look back inside this row; an LF at the very beginning
        // has no byte before it.
        bool crlf = lf > start && base[lf - 1] == '\r';
        // For "ab\r\n" at 0, lf is 3, the length 2, and the next row starts at 4.
        size_t length = lf - start - (crlf ? 1 : 0);
        uint8_t eol = crlf ? EOL_CRLF : EOL_LF;
        // The first line end in the file decides what new lines get; a file without any gets LF.
        if (m_defaultEol == EOL_NONE) m_defaultEol = eol;
        m_rows.push_back({start, static_cast<uint64_t>(length), eol, -1});
        m_rows.back().units = countUnits(base + start, length, m_encoding == LATIN1);
        m_nLongest = std::max(m_nLongest, length);
        start = lf + 1;
    }
    if (m_defaultEol == EOL_NONE) m_defaultEol = EOL_LF;
}

std::u16string TextData::decode(const Row& row, size_t from, size_t maxUnits) const {
    std::u16string text;
    const uint8_t* p = m_bytes.data() + row.start;
    size_t n = row.length;
    // One byte is one unit here, so from and maxUnits index the bytes directly.
    if (m_encoding == LATIN1) {
        size_t count = from < n ? std::min(n - from, maxUnits) : 0;
        text.resize(count);
        for (size_t i = 0; i < count; ++i) text[i] = p[from + i];
        m_nDecodedUnits.fetch_add(count, std::memory_order_relaxed);
        return text;
    }
    // from counts units, not bytes, so the start has to be found by walking. In a long ASCII row
    // from 20 skips two words, leaving i at 16 and skip at 4, and put drops those four.
    size_t i = 0, skip = from;
    while (skip >= 8 && i + 8 <= n && isAscii8(p + i)) i += 8, skip -= 8;
    // A whole row decoded may become an edited row's copy: room for the
    // keys typed into it, which then do not move all of it.
    text.reserve(std::min(n - i, maxUnits) + (maxUnits == npos ? kEditRoom : 0));
    // Drops single units, so a start between the halves of a surrogate pair yields text that
    // begins with the second half.
    auto put = [&](char16_t unit) {
        if (skip > 0) --skip;
        else text += unit;
    };
    while (i < n && text.size() < maxUnits) {
        if (skip == 0 && i + 8 <= n && maxUnits - text.size() >= 8 && isAscii8(p + i)) {
            // A run of ASCII, eight units at a time.
            size_t at = text.size();
            text.resize(at + 8);
            for (size_t k = 0; k < 8; ++k) text[at + k] = p[i + k];
            i += 8;
            continue;
        }
        size_t len = sequenceLength(p + i, n - i);
        if (!len) len = 1;  // cannot happen in a validated file
        uint32_t c = p[i];
        if (len > 1) {
            c = p[i] & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) c = c << 6 | (p[i + k] & 0x3F);
        }
        if (c >= 0x10000) {
            // 0x1F600 becomes 0xF600, whose upper ten bits give D83D and lower ten DE00.
            c -= 0x10000;
            put(static_cast<char16_t>(0xD800 + (c >> 10)));
            put(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            put(static_cast<char16_t>(c));
        }
        i += len;
    }
    // A surrogate pair started one unit before the limit runs over it by one and is cut here.
    if (text.size() > maxUnits) text.resize(maxUnits);
    m_nDecodedUnits.fetch_add(text.size(), std::memory_order_relaxed);
    return text;
}

// A row's units at their columns: ASCII without tabs goes eight bytes at a
// time, as far as stop allows.
template <class Stop>
TextData::Place TextData::walkColumns(int row, int tabSize, Stop stop) const {
    // stop is asked with a unit's index, column and width before the walk passes it; when it
    // answers true, at stays on that unit. If it never does, at is the end of the row.
    Place at{0, 0};
    if (row < 0 || row >= getRowCount()) return at;
    // A tab size of 0 or less would divide by zero or walk backwards.
    const int64_t tab = std::max(1, tabSize);
    auto step = [&](bool isTab) {
        // A tab reaches to the next multiple of tab: at column 10 with size 8 it is (1 + 1) * 8 -
        // 10 = 6 wide.
        int64_t width = isTab ? (at.column / tab + 1) * tab - at.column : 1;
        if (stop(at.unit, at.column, width)) return true;
        ++at.unit;
        at.column += width;
        return false;
    };
    const Row& r = m_rows[row];
    if (r.edited >= 0) {
        for (char16_t c : m_edited[r.edited])
            if (step(c == u'\t')) return at;
        return at;
    }
    const uint8_t* p = m_bytes.data() + r.start;
    const uint64_t n = r.length;
    for (uint64_t i = 0; i < n;) {
        // Only the last of the eight units is asked about. That holds because a stop condition,
        // once true, stays true further along the row; a new one must do the same.
        if (i + 8 <= n && isAscii8(p + i) && !hasTab8(p + i) && !stop(at.unit + 7, at.column + 7, 1)) {
            i += 8, at.unit += 8, at.column += 8;
            continue;
        }
        uint8_t b = p[i];
        if (m_encoding == LATIN1 || b < 0x80) {
            if (step(b == '\t')) return at;
            ++i;
            continue;
        }
        // The lead byte alone gives the length, since the bytes passed isValidUtf8 when they were
        // indexed.
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        // A four-byte sequence is two units and takes two columns, so the walk may stop between
        // them.
        if (step(false) || (length == 4 && step(false))) return at;
        i += length;
    }
    return at;
}

// Finds the unit that covers the column: with a tab of size 8 at the start of the row, columns 0
// to 7 all give unit 0. Past the end it gives the end of the row.
TextData::Place TextData::findColumn(int row, int64_t column, int tabSize) const {
    return walkColumns(row, tabSize, [column](size_t, int64_t start, int64_t width) { return start + width > column; });
}

// The column where the unit starts, or the row's full width if the unit lies beyond its end.
int64_t TextData::columnOf(int row, size_t unit, int tabSize) const {
    return walkColumns(row, tabSize, [unit](size_t at, int64_t, int64_t) { return at >= unit; }).column;
}

void TextData::encode(const std::u16string& text, std::vector<uint8_t>* out) const {
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The reverse of the split in decode: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // Half a pair on its own cannot be written in UTF-8, so the replacement character
            // takes its place.
            c = 0xFFFD;
        }
        if (m_encoding == LATIN1 && c <= 0xFF)
            out->push_back(static_cast<uint8_t>(c));
        else
            appendUtf8(c, out);
    }
}

std::u16string TextData::getRow(int row, size_t maxUnits) const {
    if (row < 0 || row >= getRowCount()) return std::u16string();
    const Row& r = m_rows[row];
    if (r.edited >= 0) {
        const std::u16string& text = m_edited[r.edited];
        return maxUnits < text.size() ? text.substr(0, maxUnits) : text;
    }
    return decode(r, 0, maxUnits);
}

std::u16string TextData::getRowPart(int row, size_t from, size_t maxUnits) const {
    if (row < 0 || row >= getRowCount()) return std::u16string();
    const Row& r = m_rows[row];
    if (r.edited >= 0) {
        const std::u16string& text = m_edited[r.edited];
        // substr throws when its start is past the end, so such a start is answered with an empty
        // text.
        return from < text.size() ? text.substr(from, maxUnits) : std::u16string();
    }
    return decode(r, from, maxUnits);
}

int TextData::getRowLength(int row) const {
    if (row < 0 || row >= getRowCount()) return 0;
    const Row& r = m_rows[row];
    if (r.edited >= 0) return static_cast<int>(m_edited[r.edited].size());
    // Counted when the text was indexed, so asking for a length decodes nothing.
    return static_cast<int>(r.units);
}

TextData::LineEnd TextData::getLineEnd(int row) const {
    return row >= 0 && row < getRowCount() ? static_cast<LineEnd>(m_rows[row].eol) : EOL_NONE;
}

bool TextData::isRowEdited(int row) const { return row >= 0 && row < getRowCount() && m_rows[row].edited >= 0; }

bool TextData::isRowInserted(int row) const { return row >= 0 && row < getRowCount() && m_rows[row].inserted; }

bool TextData::isRowLocked(int row) const { return row >= 0 && row < getRowCount() && m_rows[row].locked; }

// A locked row is shown among the others but left out by toBytes, and insertText and removeText do
// nothing while there is one. The row is clamped, so the row count itself appends at the end.
int TextData::insertLockedRow(int row, const std::u16string& text) {
    int at = std::clamp(row, 0, getRowCount());
    Row locked{0, 0, m_defaultEol, -1};
    locked.locked = 1;
    m_rows.insert(m_rows.begin() + at, locked);
    std::u16string line = withoutCarriageReturns(text);
    std::replace(line.begin(), line.end(), u'\n', u' ');  // one row
    setRowText(at, std::move(line));
    ++m_nLocked;
    // The tokenizer must have the new row before retokenize sets its string.
    rowsMoved(at, 1, false, false);
    retokenize(at, at);
    changed();
    return at;
}

void TextData::removeLockedRows() {
    if (m_nLocked == 0) return;
    // From the bottom, so the rows of those told stay where they were.
    for (int row = getRowCount() - 1; row >= 0; --row)
        if (m_rows[row].locked) rowsMoved(row, -1, false, true);
    // The rows left are copied in one pass, since erasing them one by one would move the tail each
    // time.
    std::vector<Row> kept;
    kept.reserve(m_rows.size() - static_cast<size_t>(m_nLocked));
    for (Row& r : m_rows) {
        // Only the text in m_edited is emptied and its slot stays, because other rows refer to
        // their slots by index.
        if (!r.locked) kept.push_back(r);
        else if (r.edited >= 0) m_edited[r.edited].clear();
    }
    m_rows.swap(kept);
    m_nLocked = 0;
    changed();
}

void TextData::setRowText(int row, std::u16string&& text) {
    Row& r = m_rows[row];
    // Only grows; shortening the longest row does not lower it.
    m_nLongest = std::max(m_nLongest, text.size());
    if (r.edited < 0) {
        r.edited = static_cast<int32_t>(m_edited.size());
        m_edited.push_back(std::move(text));
    } else {
        m_edited[r.edited] = std::move(text);
    }
}

std::u16string& TextData::editedRow(int row) {
    // The first edit copies the row out of the bytes, later ones reuse the copy. The reference
    // returned lasts only until another row gets a slot, as that may move m_edited.
    if (m_rows[row].edited < 0) setRowText(row, getRow(row));
    return m_edited[m_rows[row].edited];
}

std::pair<int, int> TextData::clamp(int row, int column) const {
    row = std::clamp(row, 0, getRowCount() - 1);
    // The column is limited by the row already clamped, so a row past the end still gets a column
    // that exists.
    column = std::clamp(column, 0, getRowLength(row));
    return {row, column};
}

// The end of a text placed at row and column: at 4, 7 "ab" ends at 4, 9 and "ab\ncde" at 5, 3.
std::pair<int, int> TextData::endOf(int row, int column, const std::u16string& text) const {
    std::vector<std::u16string> lines = splitLines(text);
    if (lines.size() == 1) return {row, column + static_cast<int>(lines[0].size())};
    return {row + static_cast<int>(lines.size()) - 1, static_cast<int>(lines.back().size())};
}

// The first line joins the head of the row, the last the tail; rows in
// between are new and end with the file's usual line end.
std::pair<int, int> TextData::rawInsert(int row, int column, const std::u16string& text, const std::vector<uint8_t>* ends) {
    std::vector<std::u16string> lines = splitLines(text);
    if (lines.size() == 1) {
        // In the row's own copy: a key typed into a long row moves its tail.
        std::u16string& current = editedRow(row);
        current.insert(static_cast<size_t>(column), lines[0]);
        m_nLongest = std::max(m_nLongest, current.size());
        retokenize(row, row);
        return {row, column + static_cast<int>(lines[0].size())};
    }
    std::u16string current = getRow(row);
    std::u16string tail = current.substr(column);
    // The end of the split row goes to the last new line. "X\nY" put at 2 into "abcd" with CR LF
    // makes "abX" with the first of ends, or the default, and "Ycd" with CR LF.
    uint8_t eol = m_rows[row].eol;
    auto endOfLine = [&](size_t k) { return ends && k < ends->size() ? (*ends)[k] : m_defaultEol; };
    setRowText(row, current.substr(0, column) + lines[0]);
    m_rows[row].eol = endOfLine(0);
    Row made{0, 0, m_defaultEol, -1};
    made.inserted = 1;
    m_rows.insert(m_rows.begin() + row + 1, lines.size() - 1, made);
    for (size_t i = 1; i < lines.size(); ++i) {
        int at = row + static_cast<int>(i);
        m_rows[at].eol = i + 1 == lines.size() ? eol : endOfLine(i);
        setRowText(at, i + 1 == lines.size() ? lines[i] + tail : std::move(lines[i]));
    }
    // Lines typed at the start of a row push that row's line down; typed
    // inside it, the row stays and the new rows follow it.
    int added = static_cast<int>(lines.size()) - 1;
    rowsMoved(column == 0 ? row : row + 1, added, true, true);
    retokenize(row, row + added);
    return {row + added, static_cast<int>(lines.back().size())};
}

// Expects an ordered range inside the text. Returns the line ends it took away, one for each "\n"
// of the removed text, so that undo can put mixed line ends back; within one row there are none.
std::vector<uint8_t> TextData::rawRemove(int row1, int col1, int row2, int col2) {
    std::vector<uint8_t> ends;
    if (row1 == row2) {
        editedRow(row1).erase(static_cast<size_t>(col1), static_cast<size_t>(col2 - col1));
        retokenize(row1, row1);
        return ends;
    }
    for (int r = row1; r < row2; ++r) ends.push_back(m_rows[r].eol);
    std::u16string head = getRow(row1).substr(0, col1);
    std::u16string tail = getRow(row2).substr(col2);
    // The joined row ends as its last row did, which is what rawInsert expects when it splits the
    // row again.
    uint8_t eol = m_rows[row2].eol;
    if (row2 > row1) m_rows.erase(m_rows.begin() + row1 + 1, m_rows.begin() + row2 + 1);
    // Says which row's tokens survive. Removing from 2, 0 to 4, 0 leaves no head, so rows 2 and 3
    // go and the tokens of row 4 move up; if head and tail are both empty, the first row stays.
    bool keepFirst = !head.empty() || tail.empty(), keepLast = !tail.empty();
    setRowText(row1, head + tail);
    m_rows[row1].eol = eol;
    if (row2 > row1) rowsMoved(row1, row1 - row2, keepFirst, keepLast);
    retokenize(row1, row1);
    return ends;
}

void TextData::record(Edit&& edit) {
    // A new edit after some undos drops the edits that could have been redone. If the text was
    // saved at 5 and undone to 3, that state is among them.
    m_undo.resize(m_nDone);
    if (m_nSavedAt > static_cast<long>(m_nDone)) m_nSavedAt = -1;  // the saved state can no longer come back
    m_undo.push_back(std::move(edit));
    ++m_nDone;
}

std::pair<int, int> TextData::insertText(int row, int column, const std::u16string& typed) {
    auto [r, c] = clamp(row, column);
    if (m_nLocked > 0) return {r, c};
    std::u16string text = withoutCarriageReturns(typed);
    if (text.empty()) return {r, c};
    std::pair<int, int> end = rawInsert(r, c, text, nullptr);
    std::vector<uint8_t> ends;
    // Read back from the rows after the insertion, so redo gives the new lines the same ends.
    for (int row = r; row < end.first; ++row) ends.push_back(m_rows[row].eol);
    record({r, c, std::u16string(), text, std::vector<uint8_t>(), ends});
    changed();
    return end;
}

void TextData::removeText(int row1, int col1, int row2, int col2) {
    auto from = clamp(row1, col1);
    auto to = clamp(row2, col2);
    if (to < from) std::swap(from, to);
    if (from == to || m_nLocked > 0) return;
    // Has to be taken before rawRemove, while the text is still there.
    std::u16string removed = getText(from.first, from.second, to.first, to.second);
    std::vector<uint8_t> ends = rawRemove(from.first, from.second, to.first, to.second);
    record({from.first, from.second, removed, std::u16string(), ends, std::vector<uint8_t>()});
    changed();
}

std::u16string TextData::getText(int row1, int col1, int row2, int col2) const {
    auto from = clamp(row1, col1);
    auto to = clamp(row2, col2);
    if (to < from) std::swap(from, to);
    // Reads just the part asked for, without making a copy of the whole row.
    if (from.first == to.first) return getRowPart(from.first, from.second, to.second - from.second);
    std::u16string text = getRow(from.first).substr(from.second);
    // Rows are joined with a plain "\n" whatever their own ends are; an edit keeps those
    // separately.
    for (int r = from.first + 1; r < to.first; ++r) text += u'\n' + getRow(r);
    text += u'\n' + getRow(to.first).substr(0, to.second);
    return text;
}

std::u16string TextData::getAllText() const {
    int last = getRowCount() - 1;
    return getText(0, 0, last, getRowLength(last));
}

std::pair<int, int> TextData::undo() {
    if (!canUndo()) return {-1, -1};
    // The reference stays valid because rawInsert and rawRemove leave m_undo alone. What was
    // inserted is removed first, then what was removed comes back, and the caret goes behind it.
    const Edit& edit = m_undo[--m_nDone];
    auto end = endOf(edit.row, edit.column, edit.inserted);
    if (!edit.inserted.empty()) rawRemove(edit.row, edit.column, end.first, end.second);
    std::pair<int, int> caret{edit.row, edit.column};
    if (!edit.removed.empty()) caret = rawInsert(edit.row, edit.column, edit.removed, &edit.removedEnds);
    changed();
    return caret;
}

std::pair<int, int> TextData::redo() {
    if (!canRedo()) return {-1, -1};
    // The same with the two texts exchanged; m_nDone is the number of edits in effect and so also
    // the index of the next one to redo.
    const Edit& edit = m_undo[m_nDone++];
    auto end = endOf(edit.row, edit.column, edit.removed);
    if (!edit.removed.empty()) rawRemove(edit.row, edit.column, end.first, end.second);
    std::pair<int, int> caret{edit.row, edit.column};
    if (!edit.inserted.empty()) caret = rawInsert(edit.row, edit.column, edit.inserted, &edit.insertedEnds);
    changed();
    return caret;
}

// Compares positions in the undo list: saved at 3, one edit makes 4 and modified, and undoing it
// makes 3 and unmodified again.
bool TextData::isModified() const { return m_bForcedModified || m_nSavedAt != static_cast<long>(m_nDone); }

void TextData::setModified(bool modified) {
    m_bForcedModified = modified;
    if (!modified) m_nSavedAt = static_cast<long>(m_nDone);
    changed();
}

static void append(std::vector<uint8_t>* out, const uint8_t* data, size_t count) {
    // An empty vector or row may have no data pointer, which memcpy must not be given.
    if (!count) return;
    size_t at = out->size();
    out->resize(at + count);
    std::memcpy(out->data() + at, data, count);
}

std::vector<uint8_t> TextData::toBytes() const {
    static const uint8_t kEnds[] = {'\r', '\n'};
    std::vector<uint8_t> out;
    out.reserve(m_bytes.size() + 16);
    if (m_bBom) append(&out, kBom, 3);
    for (const Row& r : m_rows) {
        if (r.locked) continue;
        if (r.edited >= 0)
            encode(m_edited[r.edited], &out);
        else
            append(&out, m_bytes.data() + r.start, r.length);
        if (r.eol == EOL_CRLF) append(&out, kEnds, 2);
        if (r.eol == EOL_LF) append(&out, kEnds + 1, 1);
    }
    return out;
}

String TextData::write(const String& path) {
    std::vector<uint8_t> bytes = toBytes();
    try {
        replaceFile(path, [&](OutputStream* out) {
            size_t done = 0;
            while (done < bytes.size()) {
                // The stream takes its count as an int, so the bytes go in pieces of at most 1
                // MiB.
                int piece = static_cast<int>(std::min<size_t>(bytes.size() - done, 1 << 20));
                out->write(bytes.data() + done, piece);
                done += piece;
            }
        });
    } catch (Throwable* e) {
        // Read before the exception is deleted, with its description standing in for an empty
        // message.
        String reason = e->getMessage().isEmpty() ? e->toString() : e->getMessage();
        Throwable::Delete(e);
        m_bForcedModified = true;
        changed();
        // An empty string means success to the caller, so a failure must give some words.
        return reason.isEmpty() ? String("the file could not be written") : reason;
    }
    return String();
}

bool TextData::saveFile(const String& path) {
    String reason = write(path);
    if (!reason.isEmpty()) throw new IOException(String("Cannot save ") + path + String(": ") + reason);
    // Only reached after a successful write, so a failed save leaves the text modified.
    setModified(false);
    return true;
}

bool TextData::loadFile(const String& path) {
    std::vector<uint8_t> bytes;
    // Read into a separate buffer, so the present text and its undo list survive a file that
    // cannot be read.
    if (!tryReadWholeFile(path, &bytes)) return false;
    setBytes(std::move(bytes));
    return true;
}

bool TextData::loadStream(InputStream* in) {
    std::vector<uint8_t> bytes;
    if (!tryReadWholeStream(in, &bytes)) return false;
    setBytes(std::move(bytes));
    return true;
}

int TextData::addObserver(const Observer& observer) {
    m_observers.emplace_back(m_nNextObserver, observer);
    // Both kinds of observer draw from one counter, so no number is given twice; each must go back
    // to the remove method of its own kind.
    return m_nNextObserver++;
}

void TextData::removeObserver(int handle) {
    for (auto it = m_observers.begin(); it != m_observers.end(); ++it)
        if (it->first == handle) {
            m_observers.erase(it);
            // The erase has made the iterator invalid, so the loop must not go on.
            return;
        }
}

int TextData::addRowsObserver(const RowsObserver& observer) {
    m_rowsObservers.emplace_back(m_nNextObserver, observer);
    return m_nNextObserver++;
}

void TextData::removeRowsObserver(int handle) {
    for (auto it = m_rowsObservers.begin(); it != m_rowsObservers.end(); ++it)
        if (it->first == handle) {
            m_rowsObservers.erase(it);
            return;
        }
}

// A positive count means rows added at row, a negative one rows removed; the two flags tell
// whether the first and the last row of the range keep their text.
void TextData::rowsMoved(int row, int count, bool keepFirst, bool keepLast) {
    if (RowTokenizer* rows = m_pRowTokenizer) {
        int64_t waiting = rows->getWaitingTokenCount();
        for (int i = 0; i < count; ++i) rows->insertRow(row);
        // Without the first row's text the last row's tokens move up.
        int from = keepFirst ? row + 1 : row;
        for (int i = 0; i < -count; ++i) rows->deleteRow(from);
        releaseLater(waiting);
    }
    std::vector<std::pair<int, RowsObserver>> observers = m_rowsObservers;
    for (auto& entry : observers) entry.second(row, count, keepFirst, keepLast);
}

void TextData::retokenize(int first, int last) {
    if (!m_pRowTokenizer || !m_pRowTokenizer->getTokenizer()) return;
    int64_t waiting = m_pRowTokenizer->getWaitingTokenCount();
    std::vector<uint8_t> bytes;
    for (int row = std::max(0, first); row <= last && row < getRowCount(); ++row) {
        bytes.clear();
        // Only the head of a long row is tokenized, which bounds the cost of a key typed into it.
        encode(getRow(row, 2 * kStyledUnits), &bytes);
        m_pRowTokenizer->setRowString(row, String(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size())), 0);
    }
    releaseLater(waiting);
}

// Old tokens an edit set aside go from posted events, not in the edit.
void TextData::releaseLater(int64_t waitingBefore) {
    // Posts only when this edit added waiting tokens; those already there were left to earlier
    // events.
    if (m_pRowTokenizer && m_pRowTokenizer->getWaitingTokenCount() > waitingBefore)
        EventQueue::invokeLater(makeObject<ReleaseWaitingTokens>(m_pRowTokenizer).get());
}

void TextData::setRowTokenizer(RowTokenizer* rows) {
    if (rows == m_pRowTokenizer) return;
    bool empty = m_bytes.empty() && m_edited.empty() && m_nLocked == 0;
    // Must come before the new tokenizer is stored, because takeTextOf ends in setBytes, which
    // releases the current one and clears the pointer. A text that already has content keeps it.
    if (rows && empty && rows->getRowCount() > 0) takeTextOf(rows);
    if (rows) rows->AddRef();
    if (m_pRowTokenizer) m_pRowTokenizer->Release();
    m_pRowTokenizer = rows;
    changed();
}

// The tokenizer's rows as the text, one line each; a last empty row of
// tokens is the end of the text, as when the rows are written out.
void TextData::takeTextOf(RowTokenizer* rows) {
    std::vector<uint8_t> bytes;
    int count = rows->getRowCount();
    for (int row = 0; row < count; ++row) {
        String text = rows->getRowString(row);
        // Rows "a", "b" and "" become "a\nb\n", which index splits into the same three rows; a
        // line end for the last one would add a fourth.
        if (row + 1 == count && text.isEmpty() && row > 0) break;
        append(&bytes, reinterpret_cast<const uint8_t*>(text.data()), static_cast<size_t>(text.length()));
        bytes.push_back('\n');
    }
    setBytes(std::move(bytes));
}

void TextData::changed() {
    // A copy, so an observer may remove itself or add others while it is called.
    std::vector<std::pair<int, Observer>> observers = m_observers;
    for (auto& entry : observers) entry.second();
}
