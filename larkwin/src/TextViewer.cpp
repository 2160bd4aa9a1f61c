/*
 * Shows text in a scrolling widget and edits it. TextFileViewer holds the caret, the selection
 * anchor, the top row and the markers, while the characters and the undo history live in a
 * TextData it observes. TextView, the Qt widget behind it, turns keys and mouse positions into
 * calls on the viewer, and the viewer changes the data or moves the caret. Data changes come back
 * through dataChanged, which clamps the positions and calls syncView to refresh the scroll bars
 * and redraw. Painting reads from the viewer and its data just the part of a row that fits in the
 * view. Tab size, margin, line numbers and auto indent are one set of options shared by the views.
 */
#include "larkwin/TextViewer.h"

// Before Qt's headers: the library's tables use words Qt takes as macros.
#include "token/Tokenizer.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <set>
#include <vector>

#include "Peers.h"
#include "StreamBytes.h"
#include "io/FileSystem.h"
#include "io/Stream.h"
#include "larkwin/Bars.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Menu.h"
#include "larkwin/Toolkit.h"
#include "lang/Throwable.h"

const IID IID_StateListener = {0x5A3C0080, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x80}};
static RegisterIIDHelper s_registerStateListener("StateListener", &IID_StateListener);

// ActionListener is entered in the map by hand, with an offset taken by way of ActionListenerEx.
LARK_IMPLEMENT_CLASS(TextViewerOptions, CodeObject)
LARK_IMPLEMENT_CLASS(TextFileViewer, JComponent)
LARK_BEGIN_INTERFACE_MAP(TextFileViewer, JComponent)
LARK_INTERFACE(TextFileViewer, ISaveIOStream)
LARK_INTERFACE(TextFileViewer, ISaveFile)
LARK_INTERFACE(TextFileViewer, ActionListenerEx)
LARK_INTERFACE(TextFileViewer, RowsMarkable)
{&IID_ActionListener, interfaceOffset<TextFileViewer, ActionListener, ActionListenerEx>()},
LARK_END_INTERFACE_MAP()
LARK_IMPLEMENT_CLASS(TextFileEditor, TextFileViewer)

namespace {

// Views alive, so that a change of the shared settings repaints them.
std::set<TextFileViewer*>& liveViews() {
    // Allocated once and not freed, so a view destroyed while the program exits can still erase
    // itself from the set.
    static std::set<TextFileViewer*>* s_views = new std::set<TextFileViewer*>;
    return *s_views;
}

// Made by the first getGlobalOptions and dropped by releaseGlobalOptions. A call after the release
// makes a new object, so settings changed before it are lost.
TextViewerOptions* s_pOptions = nullptr;

String toString16(const std::u16string& text) {
    return fromQString(QString::fromStdU16String(text));
}

std::u16string fromString16(const String& text) { return toQString(text).toStdU16String(); }

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Scrolls the view sideways so that the column of the row shows.
void showCaretColumn(QWidget* view, int row, int column);

}  // namespace

// --- Settings --------------------------------------------------------------------------

void TextViewerOptions::setTabSize(int size) {
    // At least 1, because the column arithmetic in rowSpan divides by the tab size.
    m_nTabSize = std::max(1, size);
    changed();
}

void TextViewerOptions::setLeftMargin(int margin) {
    m_nLeftMargin = std::max(0, margin);
    changed();
}

void TextViewerOptions::setShowLineNumbers(bool show) {
    m_bShowLineNumbers = show;
    changed();
}

void TextViewerOptions::setAutoIndent(bool autoIndent) {
    m_bAutoIndent = autoIndent;
    changed();
}

void TextViewerOptions::changed() {
    for (TextFileViewer* view : liveViews()) view->repaint();
}

TextViewerOptions* TextFileViewer::getGlobalOptions() {
    if (!s_pOptions) s_pOptions = new TextViewerOptions;
    return s_pOptions;
}

void TextFileViewer::releaseGlobalOptions() {
    // Released, not deleted, as others may hold a reference. The pointer is cleared so that the
    // next getGlobalOptions does not return the released object.
    if (s_pOptions) s_pOptions->Release();
    s_pOptions = nullptr;
}

// --- The view's text -----------------------------------------------------------------------

struct TextFileViewer::Listeners {
    // Plain pointers that the view neither owns nor deletes: a listener has to be removed before
    // it is destroyed.
    std::vector<StateListener*> list;
};

// A view has a text from the start, an empty one here, which is why the other methods use m_pData
// without a null test.
TextFileViewer::TextFileViewer()
    : m_nObserver(0), m_nCaretRow(0), m_nCaretColumn(0), m_nAnchorRow(0), m_nAnchorColumn(0), m_nTopRow(0),
      m_bEditable(true), m_bLastModified(false), m_bMatchCase(false), m_pStateListeners(new Listeners) {
    liveViews().insert(this);
    attach(makeObject<TextData>().get());
}

// Both observers capture this, and the TextData may live on in other hands, so they are taken off
// before the view is gone.
TextFileViewer::~TextFileViewer() {
    removeNotify();
    liveViews().erase(this);
    if (m_pData) {
        m_pData->removeObserver(m_nObserver);
        m_pData->removeRowsObserver(m_nRowsObserver);
    }
    delete m_pStateListeners;
}

// Swaps the observed text and puts caret, anchor and top row back to the start. The observer ids
// belong to the data that gave them out, so they are removed from the old data before m_pData is
// replaced.
void TextFileViewer::attach(TextData* data) {
    if (m_pData) {
        m_pData->removeObserver(m_nObserver);
        m_pData->removeRowsObserver(m_nRowsObserver);
    }
    m_pData = data;
    m_nObserver = m_pData->addObserver([this] { dataChanged(); });
    m_nRowsObserver = m_pData->addRowsObserver(
        [this](int row, int count, bool keepFirst, bool keepLast) { rowsMoved(row, count, keepFirst, keepLast); });
    m_nCaretRow = m_nCaretColumn = m_nAnchorRow = m_nAnchorColumn = m_nTopRow = 0;
    // Taken over before dataChanged, which then sees no turn of the modified state and stays
    // quiet. setTextData tells the listeners itself, once.
    m_bLastModified = m_pData->isModified();
    dataChanged();
}

// Null stands for an empty text. The listeners are told even when the modified state is the same
// as before, since the text behind it is another one.
void TextFileViewer::setTextData(TextData* data) {
    attach(data ? data : makeObject<TextData>().get());
    notifyState();
}

void TextFileViewer::setRowTokenizer(RowTokenizer* rows) { m_pData->setRowTokenizer(rows); }

RowTokenizer* TextFileViewer::getRowTokenizer() const { return m_pData->getRowTokenizer(); }

// Keeps the markers on their text when rows come or go. A positive count shifts them down from the
// row, so 2 becomes shiftRows(row, 2); otherwise rows were joined and the sign is dropped, so -3
// becomes joinRows(row, 3, ...) with the two keep flags passed on.
void TextFileViewer::rowsMoved(int row, int count, bool keepFirst, bool keepLast) {
    if (m_markedRows.getMarkedRowCount() == 0) return;
    if (count > 0) m_markedRows.shiftRows(row, count);
    else m_markedRows.joinRows(row, -count, keepFirst, keepLast);
    repaint();
}

// Keeps the caret inside the text and tells the listeners when the
// modified state turned.
void TextFileViewer::dataChanged() {
    // The clamps need at least one row, as std::clamp is undefined when its upper bound lies below
    // the lower one. Rows are clamped before columns because a column's limit is the length of the
    // row it ends up on.
    int rows = m_pData->getRowCount();
    m_nCaretRow = std::clamp(m_nCaretRow, 0, rows - 1);
    m_nAnchorRow = std::clamp(m_nAnchorRow, 0, rows - 1);
    m_nCaretColumn = std::clamp(m_nCaretColumn, 0, m_pData->getRowLength(m_nCaretRow));
    m_nAnchorColumn = std::clamp(m_nAnchorColumn, 0, m_pData->getRowLength(m_nAnchorRow));
    m_nTopRow = std::clamp(m_nTopRow, 0, std::max(0, rows - 1));
    if (m_pData->isModified() != m_bLastModified) {
        // Stored before the listeners run, so a listener that changes the text again is compared
        // with the new state and does not set off the same notice twice.
        m_bLastModified = m_pData->isModified();
        notifyState();
    }
    syncView();
}

void TextFileViewer::notifyState() {
    // Works on a copy, so a listener may add or remove listeners while it is called. One removed
    // during the round is still called in that round.
    std::vector<StateListener*> listeners = m_pStateListeners->list;
    for (StateListener* listener : listeners) listener->stateChanged(this);
}

// Null is ignored. A listener added twice is called twice, and removeStateListener takes out both
// entries at once.
void TextFileViewer::addStateListener(StateListener* listener) {
    if (listener) m_pStateListeners->list.push_back(listener);
}

void TextFileViewer::removeStateListener(StateListener* listener) {
    auto& list = m_pStateListeners->list;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

bool TextFileViewer::loadStream(InputStream* in) {
    // Read into a new TextData first, so a stream that fails leaves the shown text, the caret and
    // the undo history as they were.
    SmartObject<TextData> data = makeObject<TextData>();
    if (!data->loadStream(in)) return false;
    setTextData(data.get());
    return true;
}

// Writes the bytes but leaves the modified state alone, unlike Write. An empty text writes nothing
// and still counts as success.
bool TextFileViewer::saveStream(OutputStream* out) {
    if (!out) return false;
    std::vector<uint8_t> bytes = m_pData->toBytes();
    try {
        if (!bytes.empty()) out->write(bytes.data(), static_cast<int>(bytes.size()));
    } catch (Throwable* e) {
        // The exception arrives as a pointer, so the handler has to dispose of it.
        Throwable::Delete(e);
        return false;
    }
    return true;
}

bool TextFileViewer::loadFile(const String& path) {
    std::vector<uint8_t> bytes;
    // A failed read returns before anything changes: the old text and the old path both stay.
    if (!tryReadWholeFile(path, &bytes)) return false;
    SmartObject<TextData> data = makeObject<TextData>();
    data->setBytes(std::move(bytes));
    setTextData(data.get());
    m_strPath = path;
    return true;
}

bool TextFileViewer::Write(const String& path) {
    // An empty reason means success. On failure the user sees the reason, and both the modified
    // state and the path are kept, so the text still counts as unsaved.
    String reason = m_pData->write(path);
    if (!reason.isEmpty()) {
        promptModule().messageBox(String("Cannot save ") + path + ": " + reason, MB_OK | MB_ICONERROR);
        return false;
    }
    m_pData->setModified(false);
    m_strPath = path;
    return true;
}

bool TextFileViewer::isModified() const { return m_pData->isModified(); }
void TextFileViewer::setModified(bool modified) { m_pData->setModified(modified); }

// --- Caret and selection -------------------------------------------------------------------

void TextFileViewer::setCaretPos(int row, int column) { moveCaret(row, column, false); }

// The one place that moves the caret by user action, so callers may pass positions outside the
// text: Up on the first row asks for row -1 and gets 0. The column is cut to the new row's length,
// so going from column 40 to a row of 10 units lands at 10, and the 40 is not remembered. Without
// extendSelection the anchor follows, which is what clears a selection.
void TextFileViewer::moveCaret(int row, int column, bool extendSelection) {
    m_nCaretRow = std::clamp(row, 0, m_pData->getRowCount() - 1);
    m_nCaretColumn = std::clamp(column, 0, m_pData->getRowLength(m_nCaretRow));
    if (!extendSelection) {
        m_nAnchorRow = m_nCaretRow;
        m_nAnchorColumn = m_nCaretColumn;
    }
    ensureCaretVisible();
    repaint();
}

// The first move puts caret and anchor together and the second leaves the anchor behind. The caret
// therefore ends at the second position, and findNext relies on that to go on after a match.
void TextFileViewer::setSelection(int row1, int col1, int row2, int col2) {
    moveCaret(row1, col1, false);
    moveCaret(row2, col2, true);
}

bool TextFileViewer::hasSelection() const { return m_nAnchorRow != m_nCaretRow || m_nAnchorColumn != m_nCaretColumn; }

std::u16string TextFileViewer::getSelectedText() const {
    // The anchor may lie after the caret, when the selection was made backwards, so the two ends
    // are passed in either order.
    return m_pData->getText(m_nAnchorRow, m_nAnchorColumn, m_nCaretRow, m_nCaretColumn);
}

void TextFileViewer::setTopRow(int row) {
    m_nTopRow = std::clamp(row, 0, std::max(0, m_pData->getRowCount() - 1));
    syncView();
}

int TextFileViewer::getRowsPerPage() const {
    // Without a widget there is no height to measure, and 20 rows are assumed. With one, the
    // result counts whole rows and is at least 1, so that paging moves even in a very low view.
    if (!m_pPeer || !m_pPeer->widget()) return 20;
    auto* area = static_cast<QAbstractScrollArea*>(m_pPeer->widget());
    int lineHeight = QFontMetrics(area->font()).lineSpacing();
    return std::max(1, area->viewport()->height() / std::max(1, lineHeight));
}

// Scrolls as little as needed. With top row 0 and a page of 20, a caret on row 20 gives top row 20
// - 20 + 1 = 1, which makes row 20 the last whole row shown.
void TextFileViewer::ensureCaretVisible() {
    int page = getRowsPerPage();
    if (m_nCaretRow < m_nTopRow)
        setTopRow(m_nCaretRow);
    else if (m_nCaretRow >= m_nTopRow + page)
        setTopRow(m_nCaretRow - page + 1);
    // Sideways comes last: setTopRow runs sync, which sets the horizontal range afresh and would
    // undo a range that showColumn had widened.
    if (hasPeer()) showCaretColumn(m_pPeer->widget(), m_nCaretRow, m_nCaretColumn);
}

// --- Editing ----------------------------------------------------------------------------------

void TextFileViewer::replaceSelection(const std::u16string& text) {
    // Typing, pasting, cutting and new lines all pass through here, so this test is what keeps a
    // view that is not editable from changing its text.
    if (!m_bEditable) return;
    if (hasSelection()) {
        // The earlier end, compared by row and then by column. It is worked out before the
        // removal, because dataChanged may clamp caret and anchor once the text gets shorter.
        auto from = std::min(std::make_pair(m_nAnchorRow, m_nAnchorColumn), std::make_pair(m_nCaretRow, m_nCaretColumn));
        m_pData->removeText(m_nAnchorRow, m_nAnchorColumn, m_nCaretRow, m_nCaretColumn);
        m_nCaretRow = from.first;
        m_nCaretColumn = from.second;
    }
    std::pair<int, int> end = m_pData->insertText(m_nCaretRow, m_nCaretColumn, text);
    // insertText gives the position after the new text. Moving there without extending also brings
    // the anchor along, so no selection is left, even when the text was empty.
    moveCaret(end.first, end.second, false);
}

void TextFileViewer::typeText(const std::u16string& text) { replaceSelection(text); }

void TextFileViewer::newLine() {
    std::u16string text = u"\n";
    if (getGlobalOptions()->getAutoIndent()) {
        // Takes the row just up to the caret, so the new row gets no more indent than stands
        // before it. In a row that starts with four blanks, a caret at column 2 gives a new row
        // with two.
        std::u16string row = m_pData->getRow(m_nCaretRow, static_cast<size_t>(m_nCaretColumn));
        size_t blanks = 0;
        while (blanks < row.size() && isBlank(row[blanks])) ++blanks;
        text += row.substr(0, blanks);
    }
    replaceSelection(text);
}

// Removes the selection if there is one, else the unit before the caret. At column 0 the line
// break before the row goes instead, and at the very start of the text nothing happens.
void TextFileViewer::deleteBackward() {
    if (!m_bEditable) return;
    if (hasSelection()) {
        replaceSelection(std::u16string());
        return;
    }
    if (m_nCaretColumn > 0) {
        m_pData->removeText(m_nCaretRow, m_nCaretColumn - 1, m_nCaretRow, m_nCaretColumn);
        moveCaret(m_nCaretRow, m_nCaretColumn - 1, false);
    } else if (m_nCaretRow > 0) {
        // Read before the removal, since afterwards the upper row also holds the joined text. If
        // that row was "abc", the caret goes to column 3, where the two parts meet.
        int column = m_pData->getRowLength(m_nCaretRow - 1);
        m_pData->removeText(m_nCaretRow - 1, column, m_nCaretRow, 0);
        moveCaret(m_nCaretRow - 1, column, false);
    }
}

// The caret stays where it is, so moveCaret is not needed. At a row's end the next row is joined
// to this one, and at the end of the last row nothing happens.
void TextFileViewer::deleteForward() {
    if (!m_bEditable) return;
    if (hasSelection()) {
        replaceSelection(std::u16string());
        return;
    }
    if (m_nCaretColumn < m_pData->getRowLength(m_nCaretRow))
        m_pData->removeText(m_nCaretRow, m_nCaretColumn, m_nCaretRow, m_nCaretColumn + 1);
    else if (m_nCaretRow + 1 < m_pData->getRowCount())
        m_pData->removeText(m_nCaretRow, m_nCaretColumn, m_nCaretRow + 1, 0);
}

// --- Commands --------------------------------------------------------------------------------

// The next occurrence after the caret, wrapping once around the text.
void TextFileViewer::findNext() {
    if (m_strFind.empty()) return;
    // Key and rows go through the same folding, so case is ignored unless m_bMatchCase is set.
    auto fold = [this](std::u16string s) {
        if (!m_bMatchCase) s = QString::fromStdU16String(s).toCaseFolded().toStdU16String();
        return s;
    };
    std::u16string key = fold(m_strFind);
    int rows = m_pData->getRowCount();
    // One pass more than there are rows, because the caret's row is searched twice. With 3 rows
    // and the caret on row 1, the order is 1, 2, 0, 1: first from the caret on, and at the end
    // from column 0.
    for (int i = 0; i <= rows; ++i) {
        int row = (m_nCaretRow + i) % rows;
        std::u16string text = fold(m_pData->getRow(row));
        size_t from = i == 0 ? static_cast<size_t>(m_nCaretColumn) : 0;
        size_t at = text.find(key, from);
        // On the last pass a match counts only if it starts before the caret, as the rest of that
        // row was searched in the first pass.
        if (at != std::u16string::npos && (i < rows || at < static_cast<size_t>(m_nCaretColumn))) {
            setSelection(row, static_cast<int>(at), row, static_cast<int>(at + key.size()));
            return;
        }
    }
    getDefaultToolkit()->beep();
    if (JStatusBar* status = JStatusBar::getMain())
        status->setText(String("Cannot find the string '") + toString16(m_strFind) + String("'"));
}

// Returns true for a command it knows, even if there was nothing to do, and false for an id that
// is not its own.
bool TextFileViewer::action(int id) {
    switch (id) {
    case CMD_EDIT_COPY:
    case CMD_EDIT_CUT:
        // Copying without a selection leaves the clipboard as it is, instead of emptying it.
        if (!hasSelection()) return true;
        getDefaultToolkit()->setClipboardText(toString16(getSelectedText()));
        // In a view that is not editable replaceSelection does nothing, so a cut then acts as a
        // copy.
        if (id == CMD_EDIT_CUT) replaceSelection(std::u16string());
        return true;
    case CMD_EDIT_PASTE: replaceSelection(fromString16(getDefaultToolkit()->getClipboardText())); return true;
    case CMD_EDIT_SELECT_ALL: {
        int last = m_pData->getRowCount() - 1;
        setSelection(0, 0, last, m_pData->getRowLength(last));
        return true;
    }
    case CMD_EDIT_UNDO:
    case CMD_EDIT_REDO: {
        if (!m_bEditable) return true;
        auto caret = id == CMD_EDIT_UNDO ? m_pData->undo() : m_pData->redo();
        // A negative row means there is no place to go to, and the caret stays.
        if (caret.first >= 0) moveCaret(caret.first, caret.second, false);
        return true;
    }
    case CMD_EDIT_FIND: {
        SmartObject<DlgFind> dialog = makeObject<DlgFind>(0);
        // Offers the selected text as the key, or the last one sought. Cancelling the dialog keeps
        // both the old key and the old case setting.
        dialog->setText(toString16(hasSelection() ? getSelectedText() : m_strFind));
        dialog->setOption(1, m_bMatchCase);
        if (dialog->doModal() == IDOK) {
            m_strFind = fromString16(dialog->getText());
            m_bMatchCase = dialog->getOption(1);
            findNext();
        }
        return true;
    }
    case CMD_EDIT_FIND_NEXT: findNext(); return true;
    default: return false;
    }
}

// Follows the tests made in action and replaceSelection, so that a menu does not offer what would
// have no effect. A command added to action needs its state here too.
int TextFileViewer::getCommandState(int id) const {
    switch (id) {
    case CMD_EDIT_COPY: return hasSelection() ? STATE_ENABLED : STATE_DISABLED;
    case CMD_EDIT_CUT: return hasSelection() && m_bEditable ? STATE_ENABLED : STATE_DISABLED;
    case CMD_EDIT_PASTE: return m_bEditable ? STATE_ENABLED : STATE_DISABLED;
    case CMD_EDIT_UNDO: return m_bEditable && m_pData->canUndo() ? STATE_ENABLED : STATE_DISABLED;
    case CMD_EDIT_REDO: return m_bEditable && m_pData->canRedo() ? STATE_ENABLED : STATE_DISABLED;
    case CMD_EDIT_SELECT_ALL:
    case CMD_EDIT_FIND: return STATE_ENABLED;
    case CMD_EDIT_FIND_NEXT: return m_strFind.empty() ? STATE_DISABLED : STATE_ENABLED;
    default: return STATE_NOT_HANDLED;
    }
}

// Commands arrive as the decimal text of their id; getState reads them the same way.
void TextFileViewer::actionPerformed(ActionEvent* event) { action(std::atoi(event->getActionCommand().c_str())); }

int TextFileViewer::getState(const String& command) { return getCommandState(std::atoi(command.c_str())); }

// The keys named after the tabs are acted on by TextView, in isEditingKey and in the table of
// keyPressEvent, so the three have to agree.
void TextFileViewer::fillMenu(Menu* menu) {
    MenuHelper helper(menu);
    helper.addItem(String("&Undo\tCtrl+Z"), CMD_EDIT_UNDO);
    helper.addItem(String("&Redo\tCtrl+Y"), CMD_EDIT_REDO);
    helper.addSeparator();
    helper.addItem(String("Cu&t\tCtrl+X"), CMD_EDIT_CUT);
    helper.addItem(String("&Copy\tCtrl+C"), CMD_EDIT_COPY);
    helper.addItem(String("&Paste\tCtrl+V"), CMD_EDIT_PASTE);
    helper.addSeparator();
    helper.addItem(String("Select &All\tCtrl+A"), CMD_EDIT_SELECT_ALL);
    helper.addItem(String("&Find...\tCtrl+F"), CMD_EDIT_FIND);
    helper.addItem(String("Find &Next\tF3"), CMD_EDIT_FIND_NEXT);
    // Last, when the items whose state it sets are in the menu.
    MenuHelper::updateState(menu, this);
}

void TextFileViewer::popupMenu(ActionListener* listener, bool) {
    MenuHelper helper;
    helper.newPopup();
    fillMenu(helper.getPopup());
    // Without a listener of the caller's the view listens itself, and the chosen item comes back
    // through actionPerformed to action.
    helper.show(this, -1, -1, listener ? listener : static_cast<ActionListener*>(this));
}

// The scroll area's own update leaves its viewport, where the rows and the
// margin's markers are drawn, as it was.
void TextFileViewer::repaint() {
    if (!m_pPeer || !m_pPeer->widget()) return;
    // The update may run later, on the UI thread, when the widget is already gone. The QPointer is
    // null by then, where a plain pointer would dangle.
    QPointer<QWidget> viewport = static_cast<QAbstractScrollArea*>(m_pPeer->widget())->viewport();
    runOnUiThread([viewport] {
        if (viewport) viewport->update();
    });
}

void TextFileViewer::addRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.addRowMarker(row, marker)) repaint();
}

void TextFileViewer::removeRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.removeRowMarker(row, marker)) repaint();
}

void TextFileViewer::removeAll(RowMarker* marker) {
    m_markedRows.removeAllMarkers(marker);
    repaint();
}

// The caret and the selection stay on their text as locked rows come and go.
int TextFileViewer::insertLockedRow(int row, const std::u16string& text) {
    int at = m_pData->insertLockedRow(row, text);
    // Uses the row the data reports, which need not be the one asked for. With the caret on row 5,
    // a row put in at 5 pushes it to 6, while one put in at 6 leaves it.
    if (at <= m_nCaretRow) ++m_nCaretRow;
    if (at <= m_nAnchorRow) ++m_nAnchorRow;
    return at;
}

void TextFileViewer::deleteLockedRows() {
    // Counts the locked rows above caret and anchor while they are still there. With rows 2 and 4
    // locked, a caret on row 5 goes to 3. A caret on locked row 4 also goes to 3, which is where
    // the row after it ends up, since its own row is not counted.
    int caretShift = 0, anchorShift = 0;
    for (int row = 0; row < m_pData->getRowCount(); ++row)
        if (m_pData->isRowLocked(row)) {
            caretShift += row < m_nCaretRow ? 1 : 0;
            anchorShift += row < m_nAnchorRow ? 1 : 0;
        }
    // Kept in locals across the removal, during which dataChanged may clamp the members.
    int caret = m_nCaretRow - caretShift, anchor = m_nAnchorRow - anchorShift;
    m_pData->removeLockedRows();
    m_nCaretRow = std::clamp(caret, 0, m_pData->getRowCount() - 1);
    m_nAnchorRow = std::clamp(anchor, 0, m_pData->getRowCount() - 1);
    m_nCaretColumn = std::min(m_nCaretColumn, m_pData->getRowLength(m_nCaretRow));
    m_nAnchorColumn = std::min(m_nAnchorColumn, m_pData->getRowLength(m_nAnchorRow));
    repaint();
}

// Turns the grey background on or off in paintEvent; the locked rows themselves stay in the text
// and in the row count.
void TextFileViewer::showLockedRows(bool show) {
    m_bShowLocked = show;
    repaint();
}

void TextFileViewer::showUpdatedRows(bool show) {
    m_bShowUpdated = show;
    repaint();
}

void TextFileViewer::showInsertedRows(bool show) {
    m_bShowInserted = show;
    repaint();
}

void TextFileViewer::addListListener(IListListener* listener) {
    if (listener) m_listListeners.push_back(listener);
}

void TextFileViewer::removeListListener(IListListener* listener) {
    m_listListeners.erase(std::remove(m_listListeners.begin(), m_listListeners.end(), listener), m_listListeners.end());
}

// Gives a key to the list listeners before the view uses it. True means the key is dealt with and
// keyPressEvent must stop. Without listeners the view behaves as a plain editor.
bool TextFileViewer::offerKey(int keyCode, int modifiers, int keyChar) {
    if (m_listListeners.empty()) return false;
    // A listener may close the view while it handles the key; this reference keeps the object
    // alive until the method returns.
    SmartObject<TextFileViewer> keep(this);
    SmartObject<KeyEvent> event = makeObject<KeyEvent>(this, KeyEvent::KEY_PRESSED, 0, modifiers, keyCode, keyChar);
    std::vector<IListListener*> listeners = m_listListeners;
    for (IListListener* listener : listeners) {
        listener->openSelected(event);
        if (event->isConsumed()) return true;
    }
    // F1 to F12 are held back even if no listener consumed them, so in a view with list listeners
    // F3 does not reach the search in keyPressEvent.
    return keyCode >= KeyEvent::VK_F1 && keyCode <= KeyEvent::VK_F12;
}

// With listeners present the menu is theirs, and true keeps the view from opening its own.
bool TextFileViewer::offerPopupMenu() {
    if (m_listListeners.empty()) return false;
    std::vector<IListListener*> listeners = m_listListeners;
    for (IListListener* listener : listeners) listener->showPopupMenu();
    return true;
}

void TextFileViewer::scrolledTo(int row) {
    // The scroll bar reports here. The test ends the circle in which setTopRow moves the bar and
    // the bar reports back.
    if (row == m_nTopRow) return;
    setTopRow(row);
    if (m_pScrollContainer) m_pScrollContainer->paneScrolled(this, m_nTopRow, 0);
}

// Wide enough for the highest row number and one more character, and at least three digits, so the
// text does not shift while a file grows to 999 rows. For 1234 rows and 8 pixel characters: (4 +
// 1) * 8 + 4 = 44. Zero when line numbers are off.
int TextFileViewer::getGutterWidth(int charWidth) const {
    if (!getGlobalOptions()->getShowLineNumbers()) return 0;
    int digits = 1;
    for (int n = m_pData->getRowCount(); n >= 10; n /= 10) ++digits;
    return (std::max(digits, 3) + 1) * charWidth + 4;
}

// --- The widget ------------------------------------------------------------------------------

namespace {

// The units of a row that reach into the view, with the column each starts
// at (one more for the end of the last): only these are decoded, however
// long the row.
struct RowSpan {
    // columns has one entry more than text, also for an empty span, so front() and back() are
    // valid on a span made by rowSpan.
    size_t first = 0;
    std::u16string text;
    std::vector<int64_t> columns;

    size_t end() const { return first + text.size(); }
    // The column of a unit of the row, clamped to the span.
    int64_t columnAt(size_t unit) const { return columns[std::clamp(unit, first, end()) - first]; }
};

RowSpan rowSpan(const TextData* data, int row, int64_t fromColumn, size_t maxUnits, int tabSize) {
    RowSpan span;
    TextData::Place place = data->findColumn(row, fromColumn, tabSize);
    span.first = place.unit;
    span.text = data->getRowPart(row, place.unit, maxUnits);
    span.columns.resize(span.text.size() + 1);
    int64_t column = place.column;
    for (size_t i = 0; i < span.text.size(); ++i) {
        span.columns[i] = column;
        // A tab reaches to the next multiple of the tab size: with size 4, a tab at column 5 ends
        // at 8, and one at column 8 ends at 12.
        column = span.text[i] == u'\t' ? (column / tabSize + 1) * tabSize : column + 1;
    }
    span.columns[span.text.size()] = column;
    return span;
}

// The colour of a token's text.
const QColor kCommentColour(0x00, 0x80, 0x00);

QColor tokenColour(const Token& token) {
    // The first test that holds decides the colour, so the order matters for a token that passes
    // more than one.
    if (token.isCommentType()) return kCommentColour;
    if (token.isKeyword() || token.isPreKeyword()) return QColor(0x00, 0x00, 0xFF);
    if (token.isStringType() || token.isChar() || token.isPreString()) return QColor(0xA3, 0x15, 0x15);
    if (token.isNumber()) return QColor(0x09, 0x86, 0x58);
    return QColor(Qt::black);
}

// Colours of the span's characters from the row's tokens, as far as the
// tokens spell the row's text (a row edited without a tokenizer, or tokens
// the dictionary writes otherwise, stop the colouring); empty without
// tokens. The tokens are walked from the row's start, so past
// TextData::kStyledUnits units a row is shown plain: a long row is coloured
// at the cost of that many units at most.
std::vector<QRgb> tokenColours(const TextData* data, int row, const RowSpan& span) {
    RowTokenizer* rows = data->getRowTokenizer();
    TokenArray* tokens = rows ? rows->getRowTokens(row) : nullptr;
    if (!tokens || span.first >= TextData::kStyledUnits) return {};
    // Read from the row's start, not from the span's, because a token's place is known just by
    // adding up the lengths of those before it.
    std::u16string text = data->getRow(row, std::min(span.end(), TextData::kStyledUnits));
    std::vector<QRgb> colours(span.text.size(), QColor(Qt::black).rgb());
    // Units [from, to) of the row take the colour, as far as the span has them.
    auto paint = [&](size_t from, size_t to, QRgb colour) {
        // Cuts the range to the span and turns it into indexes of colours: for a span that starts
        // at unit 100, a token at 95 to 105 colours the entries 0 to 4.
        from = std::max(from, span.first);
        to = std::min(to, span.end());
        if (from >= to) return;
        auto first = colours.begin() + static_cast<long>(from - span.first);
        std::fill(first, first + static_cast<long>(to - from), colour);
    };
    size_t at = 0;
    for (int i = 0, n = tokens->size(); i < n && at < text.size(); ++i) {
        const Token& token = tokens->at(i);
        if (token.isNewLine()) break;
        if (rows->isLineCommentStart(token)) {
            // The rest of the row is the comment, whatever words it holds.
            paint(at, span.end(), kCommentColour.rgb());
            break;
        }
        String bytes = rows->getTokenString(token);
        // A token's text comes as bytes in the data's encoding, and has to be decoded before its
        // length counts in the same units as the row.
        QString piece = data->getEncoding() == TextData::UTF8 ? QString::fromUtf8(bytes.data(), bytes.length())
                                                             : QString::fromLatin1(bytes.data(), bytes.length());
        std::u16string spelled = piece.toStdU16String();
        // The last token may go on past the part that was read, so just the units that are there
        // are compared.
        size_t length = std::min(spelled.size(), text.size() - at);
        // The tokens have to cover the row without gaps, blanks included. At the first difference
        // the places of the later ones are unknown, and the rest stays black.
        if (text.compare(at, length, spelled, 0, length) != 0) break;
        paint(at, at + length, tokenColour(token).rgb());
        at += length;
    }
    return colours;
}

const QColor kLockedRow(0xE4, 0xE4, 0xE4);
const QColor kUpdatedRow(0xE0, 0xA0, 0x00);
const QColor kInsertedRow(0x00, 0xA0, 0x40);

// The widget of a TextFileViewer. It keeps no caret or selection of its own and asks the viewer
// each time. Places are counted in rows of lineHeight and columns of charWidth; the vertical bar
// counts rows, the horizontal one pixels.
class TextView : public QAbstractScrollArea, public ContentSized {
public:
    explicit TextView(TextFileViewer* viewer) : m_pViewer(viewer) {
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setCursor(Qt::IBeamCursor);
        QFont font = toQFont(nullptr);
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::TypeWriter);
        setFont(font);
    }
    // Brings the scroll bars in line with the text, the view's size and the top row. Needed after
    // a change of any of them, and it may be called repeatedly.
    void sync() {
        if (!m_pViewer) return;
        TextData* data = m_pViewer->getTextData();
        int page = std::max(1, viewport()->height() / lineHeight());
        verticalScrollBar()->setRange(0, std::max(0, data->getRowCount() - page));
        verticalScrollBar()->setPageStep(page);
        if (verticalScrollBar()->value() != m_pViewer->getTopRow()) verticalScrollBar()->setValue(m_pViewer->getTopRow());
        // The row length is capped at 1 << 20 columns before it is multiplied, so that the width
        // in pixels fits an int.
        int width = textLeft(0) + static_cast<int>(std::min<size_t>(data->getLongestRow(), 1 << 20)) * charWidth() + charWidth();
        horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
        horizontalScrollBar()->setPageStep(viewport()->width());
        horizontalScrollBar()->setSingleStep(charWidth());
        viewport()->update();
    }

    // The text's size, up to a screenful of rows and columns.
    QSize contentSize() const override {
        if (!m_pViewer) return sizeHint();
        TextData* data = m_pViewer->getTextData();
        int rows = std::min(data->getRowCount(), 60);
        int columns = static_cast<int>(std::min<size_t>(data->getLongestRow(), 160));
        int frame = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
        return QSize(textLeft(0) + (columns + 1) * charWidth() + frame, rows * lineHeight() + frame);
    }

    // The horizontal scroll that shows the row's column, with a character
    // to spare on either side.
    void showColumn(int row, int column) {
        if (!m_pViewer) return;
        // Sets the ranges for the present text first, as the maximum may be raised below and a
        // sync after that would take it back.
        sync();
        TextData* data = m_pViewer->getTextData();
        int tab = TextFileViewer::getGlobalOptions()->getTabSize();
        int64_t at = data->columnOf(row, static_cast<size_t>(std::max(0, column)), tab);
        // Half of INT_MAX leaves room for the character widths added below without overflow.
        int x = static_cast<int>(std::min<int64_t>(at * charWidth(), INT_MAX / 2));
        int textWidth = viewport()->width() - textLeft(0);
        int scroll = horizontalScrollBar()->value();
        // With 8 pixel characters, 400 pixels for text and no scroll, column 60 is at x = 480. As
        // 480 + 16 > 400, the scroll becomes 96, and the caret shows at 384 with two characters'
        // room to its right.
        if (x - charWidth() < scroll)
            scroll = std::max(0, x - charWidth());
        else if (x + 2 * charWidth() > scroll + textWidth)
            scroll = x + 2 * charWidth() - textWidth;
        // The range from sync can end short of this column, and setValue would then cut the scroll
        // to it.
        if (scroll > horizontalScrollBar()->maximum()) horizontalScrollBar()->setMaximum(scroll);
        horizontalScrollBar()->setValue(scroll);
    }

protected:
    // Tab goes into the text of an editable view, not to the next control.
    bool focusNextPrevChild(bool next) override {
        // False tells Qt that the focus did not move, and the Tab then arrives in keyPressEvent as
        // an ordinary key.
        if (m_pViewer && m_pViewer->isEditable()) return false;
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    // This and charWidth are used as divisors, hence at least 1.
    int lineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }
    int charWidth() const { return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'))); }
    // The font drawn with: each character advances by exactly charWidth, the
    // whole pixels every column, caret and run position is counted in, so a
    // run of one colour ends where the next one starts.
    QFont columnFont() const {
        QFont drawn = font();
        qreal advance = QFontMetricsF(drawn).horizontalAdvance(QLatin1Char('0'));
        // For a font that advances 7.8 pixels where charWidth is 8, this adds 0.2 to each
        // character.
        drawn.setLetterSpacing(QFont::AbsoluteSpacing, charWidth() - advance);
        return drawn;
    }
    // The x of column 0 in the viewport, negative once scrolled far enough: with a gutter of 44, a
    // margin of 4 and a scroll of 100 it is -52. With scroll 0 it is the room taken up left of the
    // text.
    int textLeft(int scroll) const {
        return m_pViewer->getGutterWidth(charWidth()) + TextFileViewer::getGlobalOptions()->getLeftMargin() - scroll;
    }

    void paintEvent(QPaintEvent*) override;
    void paintMarginDots(QPainter& painter, int rows, int lineHeight);
    void paintRowText(QPainter& painter, const RowSpan& span, const std::vector<QRgb>& colours, int64_t left, int baseline,
                      int charWidth);
    void paintChangeBars(QPainter& painter, int rows, int lineHeight, int gutter);
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        sync();
    }
    // Both bars end here. A sideways scroll finds the vertical value equal to the top row and just
    // redraws. The whole viewport is redrawn because the gutter stays in place while the text
    // moves.
    void scrollContentsBy(int, int) override {
        if (m_pViewer && verticalScrollBar()->value() != m_pViewer->getTopRow()) m_pViewer->scrolledTo(verticalScrollBar()->value());
        viewport()->update();
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (!m_pViewer) return;
        auto [row, column] = positionAt(event->position().toPoint());
        m_pViewer->moveCaret(row, column, event->modifiers() & Qt::ShiftModifier);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A drag extends from the anchor set by the press. Past the upper or lower edge positionAt
        // gives rows outside the view, and moveCaret scrolls to them.
        if (!m_pViewer || !(event->buttons() & Qt::LeftButton)) return;
        auto [row, column] = positionAt(event->position().toPoint());
        m_pViewer->moveCaret(row, column, true);
    }
    void contextMenuEvent(QContextMenuEvent*) override {
        if (m_pViewer && !m_pViewer->offerPopupMenu()) m_pViewer->popupMenu(nullptr, false);
    }
    void keyPressEvent(QKeyEvent* event) override;
    // The text's own editing keys (Ctrl+F among them) reach it before the
    // window's accelerators can take them.
    bool event(QEvent* event) override {
        if (event->type() == QEvent::ShortcutOverride && isEditingKey(static_cast<QKeyEvent*>(event))) {
            event->accept();
            return true;
        }
        return QAbstractScrollArea::event(event);
    }
    void focusInEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusInEvent(event);
        // The caret is drawn only with the focus, so gaining and losing it both need a redraw.
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusOutEvent(event);
        viewport()->update();
    }

private:
    std::pair<int, int> positionAt(QPoint point) const;
    bool navigate(QKeyEvent* event);
    static bool isEditingKey(const QKeyEvent* event) {
        // Other modifier bits, such as the keypad's, are masked out. The match is exact:
        // Ctrl+Shift+C is not claimed and stays free for the window.
        Qt::KeyboardModifiers mods = event->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        if (event->key() == Qt::Key_F3) return mods == Qt::NoModifier;
        if (mods != Qt::ControlModifier) return false;
        switch (event->key()) {
        case Qt::Key_C: case Qt::Key_X: case Qt::Key_V: case Qt::Key_Z: case Qt::Key_Y: case Qt::Key_A: case Qt::Key_F:
            return true;
        default: return false;
        }
    }

    TextFileViewer* m_pViewer;
};

// The cast holds because createPeer makes a TextView as the widget. Being a free function, it can
// be declared ahead of the class for ensureCaretVisible.
void showCaretColumn(QWidget* view, int row, int column) { static_cast<TextView*>(view)->showColumn(row, column); }

std::pair<int, int> TextView::positionAt(QPoint point) const {
    TextData* data = m_pViewer->getTextData();
    int row = std::clamp(m_pViewer->getTopRow() + point.y() / lineHeight(), 0, data->getRowCount() - 1);
    int x = point.x() - textLeft(horizontalScrollBar()->value());
    if (x < 0) return {row, 0};
    // Rounds to the nearest gap between characters: at 8 pixels each, x = 11 gives (11 + 4) / 8 =
    // 1 and x = 13 gives 2. findColumn then turns the column into a unit of the row, allowing for
    // tabs.
    int target = (x + charWidth() / 2) / charWidth();
    size_t unit = data->findColumn(row, target, TextFileViewer::getGlobalOptions()->getTabSize()).unit;
    return {row, static_cast<int>(std::min<size_t>(unit, INT32_MAX))};
}

// Later layers cover earlier ones, so the order counts: locked row, marker colour, selection, text
// and caret for each row, then the gutter over any text scrolled beneath it, and on top the change
// bars and dots.
void TextView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), Qt::white);
    if (!m_pViewer) return;
    painter.setFont(columnFont());
    TextData* data = m_pViewer->getTextData();
    int lh = lineHeight(), cw = charWidth(), ascent = QFontMetrics(font()).ascent();
    int scroll = horizontalScrollBar()->value();
    int gutter = m_pViewer->getGutterWidth(cw);
    int left = textLeft(scroll);
    int tab = TextFileViewer::getGlobalOptions()->getTabSize();
    // Text placed left of the view is not drawn by the paint engine, nor is
    // it read: the rows are read from the first column that reaches into
    // the view, as many units as columns fit in it.
    int64_t firstColumn = std::max(0, -left) / cw;
    // Two more than fit, for the columns cut off at either edge; the row count below has one more
    // for a row cut off at the bottom.
    size_t maxUnits = static_cast<size_t>(viewport()->width() / cw + 2);
    int rows = viewport()->height() / lh + 1;
    for (int i = 0; i < rows; ++i) {
        int row = m_pViewer->getTopRow() + i;
        if (row >= data->getRowCount()) break;
        int y = i * lh;
        RowSpan span = rowSpan(data, row, firstColumn, maxUnits, tab);
        auto xOf = [&](int64_t column) {
            // Columns of a long row may lie far outside an int. Clamping to one character beyond
            // either edge keeps the value small and the result on screen unchanged.
            return static_cast<int>(std::clamp<int64_t>(left + column * cw, -cw, viewport()->width() + cw));
        };
        if (m_pViewer->isShowingLockedRows() && data->isRowLocked(row)) painter.fillRect(QRect(0, y, viewport()->width(), lh), kLockedRow);
        if (const std::vector<RowMarker*>* markers = m_pViewer->getMarkedRows().getMarkers(row))
            for (RowMarker* marker : *markers)
                if (marker->colorsRow()) painter.fillRect(QRect(0, y, viewport()->width(), lh), toQColor(marker->getColor()));
        if (m_pViewer->hasSelection()) {
            // The selected part of this row; past the row's end its line end.
            int r1, c1, r2, c2;
            m_pViewer->getSelectionRange(&r1, &c1, &r2, &c2);
            if (row >= r1 && row <= r2) {
                size_t from = row == r1 ? static_cast<size_t>(c1) : 0;
                size_t length = static_cast<size_t>(data->getRowLength(row));
                // One past the length when the selection goes on to the next row. The row "abc"
                // then gets to = 4, and the fill ends one column after the text, so the selected
                // line end shows even on an empty row.
                size_t to = row == r2 ? static_cast<size_t>(c2) : length + 1;
                int x1 = xOf(span.columnAt(from));
                int x2 = to > length || to > span.end() ? xOf(span.columns.back() + 1) : xOf(span.columnAt(to));
                painter.fillRect(QRect(x1, y, std::max(0, x2 - x1), lh), QColor(0xB4, 0xD5, 0xFE));
            }
        }
        paintRowText(painter, span, tokenColours(data, row, span), left, y + ascent, cw);
        size_t caret = static_cast<size_t>(m_pViewer->getCaretColumn());
        // Tested against the span because columnAt clamps, and would draw a caret outside the view
        // at its edge.
        if (row == m_pViewer->getCaretPos() && hasFocus() && caret >= span.first && caret <= span.end())
            painter.fillRect(QRect(xOf(span.columnAt(caret)), y, 2, lh), Qt::black);
    }
    if (gutter > 0) {
        painter.fillRect(QRect(0, 0, gutter, viewport()->height()), QColor(0xEE, 0xEE, 0xEE));
        painter.setPen(QColor(0x80, 0x80, 0x80));
        for (int i = 0; i < rows; ++i) {
            int row = m_pViewer->getTopRow() + i;
            if (row >= data->getRowCount()) break;
            painter.drawText(QRect(0, i * lh, gutter - cw, lh), Qt::AlignRight | Qt::AlignVCenter, QString::number(row + 1));
        }
    }
    paintChangeBars(painter, rows, lh, gutter);
    paintMarginDots(painter, rows, lh);
}

// The span's text in black or in runs of one colour each at their columns;
// a tab shows as blanks to its stop, a control character as a dot.
void TextView::paintRowText(QPainter& painter, const RowSpan& span, const std::vector<QRgb>& colours, int64_t left,
                            int baseline, int charWidth) {
    // shown holds one character per column, with tabs spelled out as blanks, so a column minus
    // origin is an index into it.
    const int64_t origin = span.columns.front();
    QString shown;
    shown.reserve(static_cast<qsizetype>(span.columns.back() - origin));
    for (size_t k = 0; k < span.text.size(); ++k) {
        char16_t c = span.text[k];
        if (c == u'\t')
            shown += QString(static_cast<qsizetype>(span.columns[k + 1] - span.columns[k]), QLatin1Char(' '));
        else
            shown += QChar(c < 0x20 ? 0xB7 : c);
    }
    auto xOf = [&](int64_t column) { return static_cast<int>(left + column * charWidth); };
    if (colours.empty()) {
        painter.setPen(Qt::black);
        painter.drawText(xOf(origin), baseline, shown);
        return;
    }
    size_t start = 0;
    // Runs one step past the last colour, so that the final run is drawn too.
    for (size_t k = 1; k <= colours.size(); ++k) {
        if (k < colours.size() && colours[k] == colours[start]) continue;
        painter.setPen(QColor::fromRgb(colours[start]));
        int64_t from = span.columns[start], to = span.columns[k];
        painter.drawText(xOf(from), baseline, shown.mid(static_cast<qsizetype>(from - origin), static_cast<qsizetype>(to - from)));
        start = k;
    }
}

// A bar at the right of the margin beside rows edited or made by edits.
void TextView::paintChangeBars(QPainter& painter, int rows, int lineHeight, int gutter) {
    TextData* data = m_pViewer->getTextData();
    for (int i = 0; i < rows; ++i) {
        int row = m_pViewer->getTopRow() + i;
        if (row >= data->getRowCount()) break;
        // Locked rows get no bar. For the others, inserted wins over edited where both apply and
        // both are shown.
        if (data->isRowLocked(row)) continue;
        QRect bar(std::max(0, gutter - 4), i * lineHeight, 3, lineHeight);
        if (m_pViewer->isShowingInsertedRows() && data->isRowInserted(row)) painter.fillRect(bar, kInsertedRow);
        else if (m_pViewer->isShowingUpdatedRows() && data->isRowEdited(row)) painter.fillRect(bar, kUpdatedRow);
    }
}

// Kind 1 markers: a dot at the left edge of their rows, over the margin.
void TextView::paintMarginDots(QPainter& painter, int rows, int lineHeight) {
    for (int i = 0; i < rows; ++i) {
        const std::vector<RowMarker*>* markers = m_pViewer->getMarkedRows().getMarkers(m_pViewer->getTopRow() + i);
        if (!markers) continue;
        for (RowMarker* marker : *markers) {
            if (marker->colorsRow()) continue;
            // Between 4 and 10 pixels: a line height of 16 gives 10, placed 3 pixels down, and one
            // of 12 gives 8. Dots on the same row share one place, so the last marker's colour is
            // on top.
            int d = std::max(4, std::min(lineHeight - 4, 10));
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(toQColor(marker->getColor()));
            painter.drawEllipse(2, i * lineHeight + (lineHeight - d) / 2, d, d);
            painter.restore();
        }
    }
}

// Works out where the key would lead and leaves the limits to moveCaret, so row may be -1 or past
// the end here. False means the key does not move the caret, and keyPressEvent goes on with it.
bool TextView::navigate(QKeyEvent* event) {
    TextData* data = m_pViewer->getTextData();
    bool shift = event->modifiers() & Qt::ShiftModifier;
    bool control = event->modifiers() & Qt::ControlModifier;
    int row = m_pViewer->getCaretPos(), column = m_pViewer->getCaretColumn();
    int page = m_pViewer->getRowsPerPage();
    switch (event->key()) {
    case Qt::Key_Left:
        if (column > 0) --column;
        else if (row > 0) column = data->getRowLength(--row);
        break;
    case Qt::Key_Right:
        if (column < data->getRowLength(row)) ++column;
        else if (row + 1 < data->getRowCount()) ++row, column = 0;
        break;
    case Qt::Key_Up: --row; break;
    case Qt::Key_Down: ++row; break;
    // Top row and caret move by the same page, so away from the text's ends the caret keeps its
    // height on the screen.
    case Qt::Key_PageUp: row -= page; m_pViewer->setTopRow(m_pViewer->getTopRow() - page); break;
    case Qt::Key_PageDown: row += page; m_pViewer->setTopRow(m_pViewer->getTopRow() + page); break;
    case Qt::Key_Home: column = 0; if (control) row = 0; break;
    case Qt::Key_End:
        // Row before column, as the column is the length of the row arrived at.
        if (control) row = data->getRowCount() - 1;
        column = data->getRowLength(std::clamp(row, 0, data->getRowCount() - 1));
        break;
    default: return false;
    }
    m_pViewer->moveCaret(row, column, shift);
    return true;
}

// The order decides who gets a key: list listeners, Ctrl shortcuts, caret movement, editing keys,
// then typed text. What is left goes to the scroll area.
void TextView::keyPressEvent(QKeyEvent* event) {
    if (!m_pViewer) return;
    QString typed = event->text();
    int keyChar = typed.size() == 1 && typed.at(0).unicode() >= 32 ? typed.at(0).unicode() : KeyEvent::CHAR_UNDEFINED;
    // Returns without touching the viewer again, since a listener may have closed it.
    if (m_pViewer->offerKey(keyCodeOf(event->key()), modifiersOf(event->modifiers()), keyChar)) return;
    bool control = event->modifiers() & Qt::ControlModifier;
    static const struct { int key; int command; } shortcuts[] = {
        {Qt::Key_C, CMD_EDIT_COPY}, {Qt::Key_X, CMD_EDIT_CUT}, {Qt::Key_V, CMD_EDIT_PASTE}, {Qt::Key_Z, CMD_EDIT_UNDO},
        {Qt::Key_Y, CMD_EDIT_REDO}, {Qt::Key_A, CMD_EDIT_SELECT_ALL}, {Qt::Key_F, CMD_EDIT_FIND},
    };
    if (control)
        for (auto& s : shortcuts)
            if (event->key() == s.key) {
                m_pViewer->action(s.command);
                return;
            }
    if (navigate(event)) return;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: m_pViewer->newLine(); return;
    case Qt::Key_Backspace: m_pViewer->deleteBackward(); return;
    case Qt::Key_Delete: m_pViewer->deleteForward(); return;
    case Qt::Key_F3: m_pViewer->action(CMD_EDIT_FIND_NEXT); return;
    case Qt::Key_Tab: m_pViewer->typeText(u"\t"); return;
    default: break;
    }
    QString text = event->text();
    // Without the test for Ctrl, a combination not in the table could put its letter into the
    // text.
    if (!control && !text.isEmpty() && text[0].isPrint()) {
        m_pViewer->typeText(text.toStdU16String());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

}  // namespace

// syncView and showCaretColumn cast the peer's widget to TextView, so it has to be one.
ComponentPeer* TextFileViewer::createPeer() { return new ComponentPeer(this, new TextView(this)); }

void TextFileViewer::applyState() {
    JComponent::applyState();
    syncView();
}

void TextFileViewer::syncView() {
    // Without a peer there is nothing to refresh; the positions are kept in the viewer's members.
    if (hasPeer()) static_cast<TextView*>(m_pPeer->widget())->sync();
}

void TextFileViewer::getSelectionRange(int* row1, int* col1, int* row2, int* col2) const {
    auto from = std::make_pair(m_nAnchorRow, m_nAnchorColumn), to = std::make_pair(m_nCaretRow, m_nCaretColumn);
    // Orders the ends by row, then column: an anchor at (5, 2) with the caret at (3, 7) gives 3,
    // 7, 5, 2. paintEvent counts on the first row not being after the last.
    if (to < from) std::swap(from, to);
    *row1 = from.first;
    *col1 = from.second;
    *row2 = to.first;
    *col2 = to.second;
}

void registerTextViewerClasses() {
    TextData::registerClass();
    TextViewerOptions::registerClass();
    TextFileViewer::registerCodeObject();
    TextFileEditor::registerClass();
}
