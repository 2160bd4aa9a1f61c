// The text of a file as rows, kept so that saving writes back the very bytes
// of every row nobody edited.
//
// The file's bytes stay as they were read; a row is a span of them plus its
// line end (LF, CR LF, or none on the last row). A file that ends with a line
// end has a last, empty row after it, where the caret can go. The bytes are
// UTF-8 when the whole file is valid UTF-8 (an initial byte-order mark is
// kept aside and written back), else Latin-1, one character per byte. Only a
// row the user edits is decoded into a copy of its own; saving encodes such
// rows in the file's encoding (in a Latin-1 file, characters above U+00FF
// are written as UTF-8, since Latin-1 cannot hold them) and copies all
// others byte for byte.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "io/SaveInterfaces.h"
#include "larkwin/Larkwin.h"

class InputStream;
class RowTokenizer;

// As the companion of a file in the list of modified files, the text saves
// itself to the file ("Save All").
class LARKWIN_API TextData : public WithInterfaces<CodeObject, ISaveFile> {
    LARK_DECLARE_CLASS(TextData)
    LARK_DECLARE_INTERFACE_MAP()
public:
    enum Encoding { UTF8 = 0, LATIN1 = 1 };
    enum LineEnd : uint8_t { EOL_NONE = 0, EOL_LF = 1, EOL_CRLF = 2 };
    static constexpr size_t npos = static_cast<size_t>(-1);

    TextData();
    ~TextData() override;

    // Takes the file's bytes; the text is unmodified afterwards.
    void setBytes(std::vector<uint8_t>&& bytes);
    void setBytes(const uint8_t* data, size_t length);
    Encoding getEncoding() const { return m_encoding; }
    bool hasByteOrderMark() const { return m_bBom; }

    int getRowCount() const { return static_cast<int>(m_rows.size()); }
    // A row's text as UTF-16, at most maxUnits units of it.
    std::u16string getRow(int row, size_t maxUnits = npos) const;
    // At most maxUnits units of a row's text from its unit `from` on.
    std::u16string getRowPart(int row, size_t from, size_t maxUnits) const;
    // In UTF-16 units, known without reading the row (at most INT32_MAX).
    int getRowLength(int row) const;
    // Where a row's units stand on screen, tabs taken to the next multiple
    // of tabSize and every other unit one column wide: the first unit that
    // reaches past the column (the row's length when none does) and the
    // column it starts at. The row's bytes are walked, nothing is decoded.
    struct Place {
        size_t unit;
        int64_t column;
    };
    Place findColumn(int row, int64_t column, int tabSize) const;
    // The column the row's unit starts at (its end for a unit past it).
    int64_t columnOf(int row, size_t unit, int tabSize) const;
    // Units of text the rows' readers have decoded so far: what showing
    // and reading rows cost.
    uint64_t getDecodedUnitCount() const { return m_nDecodedUnits.load(std::memory_order_relaxed); }
    LineEnd getLineEnd(int row) const;
    bool isRowEdited(int row) const;
    // A row an edit made (a line end typed or lines pasted).
    bool isRowInserted(int row) const;

    // --- Locked rows: text shown between the rows (another revision's
    // lines), never saved; while any exists the text takes no edits and
    // no undo, so positions kept for undo stay right ---------------------
    // Inserts before the row (the row count: at the end); answers its row.
    int insertLockedRow(int row, const std::u16string& text);
    void removeLockedRows();
    bool isRowLocked(int row) const;
    int getLockedRowCount() const { return m_nLocked; }
    // The most bytes of any row as read (edited rows by their length).
    size_t getLongestRow() const { return m_nLongest; }

    // --- Edits; positions are (row, UTF-16 column), clamped to the text -----
    // Inserts text that may hold line ends ("\n" or "\r\n"); answers the
    // position after it.
    std::pair<int, int> insertText(int row, int column, const std::u16string& text);
    // Removes from (row1, col1) up to (row2, col2).
    void removeText(int row1, int col1, int row2, int col2);
    std::u16string getText(int row1, int col1, int row2, int col2) const;
    // The whole text with "\n" between rows.
    std::u16string getAllText() const;

    bool canUndo() const { return m_nDone > 0 && m_nLocked == 0; }
    bool canRedo() const { return m_nDone < m_undo.size() && m_nLocked == 0; }
    // Answer the position of the caret after the step, or (-1, -1).
    std::pair<int, int> undo();
    std::pair<int, int> redo();

    bool isModified() const;
    void setModified(bool modified);

    // The bytes a save writes.
    std::vector<uint8_t> toBytes() const;
    // Writes the text through a file beside the path renamed over it; on
    // failure the target is unchanged, the text stays modified and the answer
    // is the reason (else "").
    String write(const String& path);
    // ISaveFile: writes the text to the path and marks it unmodified; a
    // failure throws an IOException that names the path and the reason, so
    // the one who asked for the save can tell the user.
    bool saveFile(const String& path) override;
    // Reads the file's bytes as the text; false when they cannot be read.
    bool loadFile(const String& path) override;
    // The same for a stream's bytes. A text no view shows yet may be loaded
    // on another thread: it tells only its own observers.
    bool loadStream(InputStream* in);

    // Called after every change of the text and after every change of the
    // modified state (UI thread); views of the text repaint.
    typedef std::function<void()> Observer;
    int addObserver(const Observer& observer);
    void removeObserver(int handle);

    // Told how an edit moved rows, before the observers above, so that
    // marks on rows can follow their lines. count > 0: count rows came in
    // before the row. count < 0: the rows row .. row - count became one row
    // at row; keepFirst when the first row's text is still in it, keepLast
    // when the last row's is. A removed locked row is the join of it and
    // the row after it, keeping the last.
    typedef std::function<void(int row, int count, bool keepFirst, bool keepLast)> RowsObserver;
    int addRowsObserver(const RowsObserver& observer);
    void removeRowsObserver(int handle);

    // --- Tokens of the rows, for colouring: a row tokenizer holding one row
    // of tokens per row (held counted; null for none). An empty text takes
    // its rows from the tokenizer; afterwards the tokenizer's rows follow
    // every edit, and rows edited are tokenized again. -----------------------
    void setRowTokenizer(RowTokenizer* rows);
    RowTokenizer* getRowTokenizer() const { return m_pRowTokenizer; }
    // A view colours a row from the tokens of its first kStyledUnits units
    // and shows the rest plain, so a row edited is tokenized again up to
    // twice as many units, however long it is. The old tokens of a row of
    // many go from posted events, a piece at a time, not in the edit.
    static constexpr size_t kStyledUnits = 10000;

private:
    struct Row {
        uint64_t start;
        uint64_t length;  // as wide as the offset: no row is cut short
        uint8_t eol;
        int32_t edited;  // index into m_edited, or -1
        uint8_t inserted = 0;  // made by an edit, not read from the file
        uint8_t locked = 0;    // shown only: not saved, not editable
        uint32_t units = 0;    // UTF-16 units of the text read, at most INT32_MAX
    };
    // An edit removed one text and inserted another at a place; the line
    // ends inside each are kept so that undo and redo restore them exactly.
    struct Edit {
        int row;
        int column;
        std::u16string removed;
        std::u16string inserted;
        std::vector<uint8_t> removedEnds;
        std::vector<uint8_t> insertedEnds;
    };

    void index();
    std::u16string decode(const Row& row, size_t from, size_t maxUnits) const;
    // Walks the row's units in order with their columns until stop(unit,
    // column, width) is true; answers where it stopped. stop must stay
    // true once it is, for a later unit at a later column.
    template <class Stop>
    Place walkColumns(int row, int tabSize, Stop stop) const;
    void encode(const std::u16string& text, std::vector<uint8_t>* out) const;
    void setRowText(int row, std::u16string&& text);
    // The row's own copy of its text, made at its first edit.
    std::u16string& editedRow(int row);
    std::pair<int, int> clamp(int row, int column) const;
    std::pair<int, int> endOf(int row, int column, const std::u16string& text) const;
    // The k-th line end the text makes is ends[k] when given, else the
    // file's usual one.
    std::pair<int, int> rawInsert(int row, int column, const std::u16string& text, const std::vector<uint8_t>* ends);
    // Answers the line ends it removed.
    std::vector<uint8_t> rawRemove(int row1, int col1, int row2, int col2);
    void record(Edit&& edit);
    void changed();
    // Tells the rows observers and moves the tokenizer's rows.
    void rowsMoved(int row, int count, bool keepFirst, bool keepLast);
    // Tokenizes the rows first .. last again from their text (as much of a
    // long row as its colours need).
    void retokenize(int first, int last);
    // Posts the release of the rows' old tokens when the waiting ones grew
    // from that count.
    void releaseLater(int64_t waitingBefore);
    void takeTextOf(RowTokenizer* rows);

    std::vector<uint8_t> m_bytes;
    std::vector<Row> m_rows;
    std::vector<std::u16string> m_edited;
    std::vector<Edit> m_undo;
    size_t m_nDone;
    long m_nSavedAt;
    bool m_bForcedModified;
    Encoding m_encoding;
    bool m_bBom;
    uint8_t m_defaultEol;
    size_t m_nLongest;
    std::vector<std::pair<int, Observer>> m_observers;
    int m_nNextObserver;
    int m_nLocked = 0;
    std::vector<std::pair<int, RowsObserver>> m_rowsObservers;
    RowTokenizer* m_pRowTokenizer = nullptr;
    mutable std::atomic<uint64_t> m_nDecodedUnits{0};
};

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates
// or values above U+10FFFF).
LARKWIN_API bool isValidUtf8(const uint8_t* data, size_t length);
