// The grid control and its cell properties. The grid never copies the
// table: each paint reads the rows on screen, one record at a time, and
// lets each record go before it asks for the next.
#include "larkwin/Grid.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPointer>
#include <algorithm>
#include <cmath>

#include "Peers.h"
#include "RowArea.h"
#include "larkwin/Testing.h"
#include "larkwin/ImageList.h"

const IID IID_ICellProperties = {0x5A3C0220, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x40}};
const IID IID_ICellProvider = {0x5A3C0221, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x41}};
const IID IID_IGridControl = {0x5A3C0222, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x42}};
const IID IID_IGridTable = {0x5A3C0223, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x43}};
const IID IID_IGridView = {0x5A3C0224, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x44}};
const IID IID_IGridDraw = {0x5A3C0225, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x45}};
static RegisterIIDHelper s_registerICellProperties("ICellProperties", &IID_ICellProperties);
static RegisterIIDHelper s_registerICellProvider("ICellProvider", &IID_ICellProvider);
static RegisterIIDHelper s_registerIGridControl("IGridControl", &IID_IGridControl);
static RegisterIIDHelper s_registerIGridTable("IGridTable", &IID_IGridTable);
static RegisterIIDHelper s_registerIGridView("IGridView", &IID_IGridView);
static RegisterIIDHelper s_registerIGridDraw("IGridDraw", &IID_IGridDraw);

LARK_IMPLEMENT_CLASS(GridCellImpl, CodeObject)
LARK_BEGIN_INTERFACE_MAP(GridCellImpl, CodeObject)
LARK_INTERFACE(GridCellImpl, ICellProperties)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(JGridControl, JComponent)
LARK_BEGIN_INTERFACE_MAP(JGridControl, JComponent)
LARK_INTERFACE(JGridControl, IGridControl)
LARK_INTERFACE(JGridControl, IGridTable)
LARK_INTERFACE(JGridControl, IGridView)
LARK_INTERFACE(JGridControl, IGridDraw)
LARK_INTERFACE(JGridControl, RowsMarkable)
LARK_END_INTERFACE_MAP()

// --- GridCellImpl ------------------------------------------------------------------

GridCellImpl::~GridCellImpl() {
    if (m_pFont) m_pFont->Release();
}

void GridCellImpl::setFont(Font* font) {
    // The new reference is taken before the old one is dropped, so setting the font already held
    // cannot destroy it. Null clears the font.
    if (font) font->AddRef();
    if (m_pFont) m_pFont->Release();
    m_pFont = font;
}

// Returns whether a background was set and writes the colour only then. The result lets layer tell
// a cell set to white from one that leaves the colour below it alone.
bool GridCellImpl::getBackground(Color* color) {
    if (m_bBackground && color) *color = m_background;
    return m_bBackground;
}

// These are the values that layer reads as not set, so a cell in this state changes nothing when
// it is laid over another.
void GridCellImpl::reset() {
    m_nAlignment = 0;
    m_nImage = -1;
    setFont(nullptr);
    m_bBold = false;
    m_text = Color::black;
    m_background = Color::white;
    m_bBackground = false;
}

// --- The widget --------------------------------------------------------------------

namespace {

// A column's width counts characters of this width: a digit's, so that a
// column of N characters holds N digits (a face's own average runs
// narrower than its digits and letters, and would cut sizes and
// addresses a column was sized for).
int characterWidth(const QFont& font) {
    QFontMetrics metrics(font);
    // The floor of 1 keeps sizeColumn from dividing by zero. With an average of 6 and a digit of 7
    // pixels the unit is 7, so a column of 10 characters starts out 70 wide.
    return std::max({1, metrics.averageCharWidth(), metrics.horizontalAdvance(QLatin1Char('0'))});
}

// Keys of the property layers in the grid's table of cells.
constexpr int kAllColumns = -3;
// The row part of the key for properties of a whole column. It is negative, so it cannot meet a
// real cell.
constexpr int kColumnRow = -2;
constexpr float kDefaultWidth = 10.0f;
// A width of this size or more, whatever its sign, is a mark and not a measure: the column takes
// what the others leave.
constexpr float kRestWidth = 1000.0f;
const QColor kHeaderColour(0xE0, 0xE0, 0xE0);
const QColor kLineColour(0xC0, 0xC0, 0xC0);
const QColor kTrack(0xE8, 0xF0, 0xFF);

// The column fills the upper 32 bits and the row the lower. The unsigned cast stops a negative row
// from spreading its sign over the column: column 1 with row -2 gives 0x1FFFFFFFE.
long long cellKey(int column, int row) { return (static_cast<long long>(column) << 32) ^ static_cast<unsigned>(row); }

// The line editor over a cell being edited: Enter or leaving it keeps the
// text, Escape drops it.
class CellEditor : public QLineEdit {
public:
    CellEditor(QWidget* parent, std::function<void(bool)> done) : QLineEdit(parent), m_done(std::move(done)) {
        // Qt sends this signal for Enter and also when the field loses the focus.
        QObject::connect(this, &QLineEdit::editingFinished, this, [this] { finish(true); });
    }
    // Reports once. The callback is moved out before it runs, because it leads to dropEditor,
    // which calls finish again; that second call then finds nothing to do.
    void finish(bool keep) {
        if (!m_done) return;
        std::function<void(bool)> done = std::move(m_done);
        m_done = nullptr;
        done(keep);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) {
            finish(false);
            return;
        }
        QLineEdit::keyPressEvent(event);
    }

private:
    std::function<void(bool)> m_done;
};

class GridClient : public RowAreaClient {
public:
    explicit GridClient(JGridControl* owner) : m_pOwner(owner) {}
    ~GridClient() override { dropEditor(); }

    // The client exists before its area, since the area is built around it; GridPeer fills this in
    // right after. Until then the code that measures or edits has to cope with null.
    void setArea(RowArea* area) { m_pArea = area; }
    // Opens the line editor over an editable cell on screen.
    bool beginEdit(GridCell cell, const QString& text);
    // Keeps the editor's text in the cell (or drops it) and closes it.
    void endEdit(bool keep);
    bool isEditing() const { return !m_pEditor.isNull(); }
    QString editText() const { return m_pEditor ? m_pEditor->text() : QString(); }

    void paintArea(QPainter& painter, const QRect& area) override;
    // The header row counts as grid row 0 but does not scroll, so it is left out.
    int scrollRowCount() override { return std::max(0, m_pOwner->getGridRowCount() - 1); }
    int horizontalRange(int viewportWidth) override { return std::max(0, totalWidth(viewportWidth) - viewportWidth); }
    int horizontalStep() override { return 16; }
    int fixedHeight() override { return m_pOwner->getRowHeight(); }
    int scrollRowHeight() override { return m_pOwner->getRowHeight(); }
    void scrolled(int topRow, int horizontal) override { m_pOwner->scrolledTo(topRow, horizontal); }
    bool mouseInput(QMouseEvent* event, int clicks) override;
    bool keyInput(QKeyEvent* event) override;
    void contextMenu(const QPoint& at) override {
        GridCell cell = cellAt(at);
        // The row under the pointer is selected first, so the menu applies to it. Right of the
        // last column cellAt gives column -1, which clears the selection; over the header the
        // selection stays as it was.
        if (cell.row >= 1) m_pOwner->setSelectedCell(cell.column, cell.row);
        m_pOwner->firePopup();
    }

private:
    int averageWidth(const QPainter* painter = nullptr) { return characterWidth(painter ? painter->font() : QApplication::font()); }
    int viewWidth() { return m_pArea ? m_pArea->viewport()->width() : 0; }
    int totalWidth(int viewportWidth) {
        int sum = 0, avg = averageWidth();
        for (int c = 0; c < m_pOwner->getGridColumnCount(); ++c) sum += m_pOwner->getColumnPixels(c, avg, viewportWidth);
        return sum;
    }
    GridCell cellAt(const QPoint& at);
    int columnEdgeAt(int x);
    bool sizeColumn(QMouseEvent* event);
    QRect cellRect(GridCell cell);
    void dropEditor();
    void paintRow(QPainter& painter, int row, int y, const QRect& area);
    void paintCell(QPainter& painter, int column, int row, const QRect& rect, const String& text);

    JGridControl* m_pOwner;
    // The grid row under the mouse, or -1 when there is none. It is coloured only while row
    // tracking is on.
    int m_nTrackRow = -1;
    RowArea* m_pArea = nullptr;
    QPointer<CellEditor> m_pEditor;
    GridCell m_editing{-1, -1};
    // The column whose right edge the user drags in the header row, where
    // the drag began and the column's width then.
    int m_nSizing = -1;
    int m_nSizingFrom = 0;
    int m_nSizingPixels = 0;
};

QRect GridClient::cellRect(GridCell cell) {
    int height = m_pOwner->getRowHeight();
    int first = m_pOwner->getTopRow();
    // A row scrolled off above the top has no place on screen; the empty rectangle makes beginEdit
    // refuse it.
    if (cell.row < first || !m_pArea) return QRect();
    // Measured as the cells are painted: in the viewport's font.
    int avg = characterWidth(m_pArea->viewport()->font());
    int x = -m_pOwner->getHorzPos(), width = m_pArea->viewport()->width();
    for (int c = 0; c < cell.column; ++c) x += m_pOwner->getColumnPixels(c, avg, width);
    // The added 1 leaves room for the header line. With top row 5 and lines of 20 pixels, row 7
    // starts at (7 - 5 + 1) * 20 = 60.
    return QRect(x, (cell.row - first + 1) * height, m_pOwner->getColumnPixels(cell.column, avg, width), height);
}

bool GridClient::beginEdit(GridCell cell, const QString& text) {
    // An editor still open keeps its text first, which may change the table, so whether the new
    // cell is editable is asked only afterwards.
    endEdit(true);
    if (!m_pArea || !m_pOwner->isCellEditable(cell.column, cell.row)) return false;
    // Scrolls before measuring, because cellRect depends on the top row.
    m_pOwner->ensureCellVisible(cell.column, cell.row);
    QRect rect = cellRect(cell);
    if (rect.isEmpty()) return false;
    m_editing = cell;
    m_pEditor = new CellEditor(m_pArea->viewport(), [this](bool keep) { endEdit(keep); });
    m_pEditor->setFont(m_pArea->font());
    m_pEditor->setText(text);
    m_pEditor->setGeometry(rect);
    m_pEditor->show();
    m_pEditor->setFocus();
    return true;
}

// The editor goes before the table hears the text: the table may resize
// the grid, which ends editing again.
void GridClient::endEdit(bool keep) {
    if (m_pEditor.isNull()) return;
    // Both are copied now, since dropEditor resets the cell and gives up the editor.
    GridCell cell = m_editing;
    QString text = m_pEditor->text();
    dropEditor();
    if (m_pArea) m_pArea->setFocus();
    if (keep) {
        // Storing the text calls into the table, and what that sets off may release the grid.
        SmartObject<JGridControl> hold(m_pOwner);
        m_pOwner->editCell(cell.column, cell.row, fromQString(text));
    }
}

void GridClient::dropEditor() {
    m_editing = GridCell{-1, -1};
    if (m_pEditor.isNull()) return;
    CellEditor* editor = m_pEditor.data();
    // Cleared before finish runs. The callback re-enters endEdit with false, finds no editor and
    // returns, so the drop cannot recurse.
    m_pEditor = nullptr;
    editor->finish(false);  // no second report when it loses the focus
    editor->hide();
    // Deletion waits because this may be running inside one of the editor's own signals or key
    // events.
    editor->deleteLater();
}

// Row 0 is the header, row -1 lies below the last row and column -1 lies right of the last column.
// With top row 5 and lines of 20 pixels, a y of 45 gives 5 + (45 - 20) / 20 = row 6.
GridCell GridClient::cellAt(const QPoint& at) {
    int height = m_pOwner->getRowHeight();
    int row = at.y() < height ? 0 : m_pOwner->getTopRow() + (at.y() - height) / height;
    if (row >= m_pOwner->getGridRowCount()) row = -1;
    int x = -m_pOwner->getHorzPos(), avg = averageWidth(), view = viewWidth();
    for (int c = 0; c < m_pOwner->getGridColumnCount(); ++c) {
        int w = m_pOwner->getColumnPixels(c, avg, view);
        if (at.x() >= x && at.x() < x + w) return GridCell{c, row};
        x += w;
    }
    return GridCell{-1, row};
}

// The column whose right edge lies within a few pixels of x, when the user
// may size it: neither the fixed first column nor the one that takes the
// rest of the width.
int GridClient::columnEdgeAt(int x) {
    int edge = -m_pOwner->getHorzPos(), avg = averageWidth();
    for (int c = 0; c < m_pOwner->getGridColumnCount(); ++c) {
        edge += m_pOwner->getColumnPixels(c, avg, 0);
        float width = m_pOwner->getColumnWidth(c);
        // Three pixels on either side count as the edge. A negative width marks a fixed column and
        // zero one that takes no room, so neither can be dragged.
        if (std::abs(x - edge) <= 3 && c > 0 && width > 0 && !m_pOwner->takesRest(c)) return c;
    }
    return -1;
}

// Dragging the right edge of a header cell sizes its column, so a column
// whose texts are cut can be widened.
bool GridClient::sizeColumn(QMouseEvent* event) {
    int x = static_cast<int>(event->position().x());
    // Once a drag has begun it consumes each mouse event until the button is released, so no cell
    // is selected on the way.
    if (m_nSizing >= 0) {
        if (event->type() == QEvent::MouseMove && (event->buttons() & Qt::LeftButton)) {
            // Measured from the start of the drag and not from the last move, so rounding does not
            // add up. A column of 70 pixels dragged from x 200 to 230 becomes 100; the floor of 4
            // keeps its width above zero.
            int pixels = std::max(4, m_nSizingPixels + x - m_nSizingFrom);
            // Widths are stored in characters, so the pixels are divided by the unit: 100 pixels
            // at 7 each are about 14.3 characters.
            m_pOwner->setColumnWidth(m_nSizing, static_cast<float>(pixels) / static_cast<float>(averageWidth()));
            m_pOwner->repaint();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_nSizing = -1;
        }
        return true;
    }
    if (event->type() != QEvent::MouseButtonPress || event->button() != Qt::LeftButton) return false;
    // Only a press in the header line starts a drag; the same place further down belongs to the
    // cells.
    if (!m_pOwner->isColumnResizable() || event->position().y() >= m_pOwner->getRowHeight()) return false;
    int column = columnEdgeAt(x);
    if (column < 0) return false;
    m_nSizing = column;
    m_nSizingFrom = x;
    m_nSizingPixels = m_pOwner->getColumnPixels(column, averageWidth(), 0);
    return true;
}

void GridClient::paintArea(QPainter& painter, const QRect& area) {
    painter.fillRect(area, Qt::white);
    int height = m_pOwner->getRowHeight();
    for (int i = 0; (i + 1) * height < area.height() + height; ++i) {
        int row = m_pOwner->getTopRow() + i;
        if (row >= m_pOwner->getGridRowCount()) break;
        paintRow(painter, row, (i + 1) * height, area);
    }
    // The header is painted last and at y 0 whatever the top row is, so it stays in place while
    // the rows scroll beneath it.
    if (m_pOwner->getGridRowCount() > 0) paintRow(painter, 0, 0, area);
}

// One row: the record is read once, its texts kept while the cells paint.
void GridClient::paintRow(QPainter& painter, int row, int y, const QRect& area) {
    std::vector<String> texts;
    // A row whose record cannot be read stays blank. The header is painted even without a header
    // record, with empty texts.
    if (row > 0 && !m_pOwner->readRow(row, &texts)) return;
    if (row == 0) m_pOwner->readRow(0, &texts);
    int height = m_pOwner->getRowHeight(), avg = averageWidth(&painter);
    QRect line(0, y, area.width(), height);
    // The track colour goes first, markers that colour the row cover it, and the cells paint their
    // own backgrounds over both.
    if (row > 0 && m_pOwner->getTrackRow() && row == m_nTrackRow) painter.fillRect(line, kTrack);
    if (row > 0)
        if (const std::vector<RowMarker*>* markers = m_pOwner->getMarkedRows().getMarkers(row - 1))
            for (RowMarker* marker : *markers)
                if (marker->colorsRow()) painter.fillRect(line, markerColor(marker));
    int x = -m_pOwner->getHorzPos();
    for (int c = 0; c < m_pOwner->getGridColumnCount() && x < area.width(); ++c) {
        int w = m_pOwner->getColumnPixels(c, avg, area.width());
        // Columns scrolled off to the left and columns without width only move x along; the loop
        // ends at the right edge.
        if (x + w > 0 && w > 0) {
            String text = c < static_cast<int>(texts.size()) ? texts[c] : String();
            paintCell(painter, c, row, QRect(x, y, w, height), text);
        }
        x += w;
    }
    // The dots come after the cells, whose backgrounds would otherwise hide them.
    if (row > 0)
        if (const std::vector<RowMarker*>* markers = m_pOwner->getMarkedRows().getMarkers(row - 1))
            for (RowMarker* marker : *markers)
                if (!marker->colorsRow()) paintMarginDot(painter, line, marker);
}

// Enough for a test to look at one table; a long session keeps no more.
constexpr size_t kRecordedCutCells = 1000;

void GridClient::paintCell(QPainter& painter, int column, int row, const QRect& rect, const String& text) {
    SmartObject<GridCellImpl> looks = makeObject<GridCellImpl>();
    m_pOwner->cellLooks(column, row, looks);
    GridCell selected{-1, -1};
    bool hasSelection = m_pOwner->getSelectedCell(&selected);
    // Mode 2 marks the whole row except column 0; otherwise just the one cell is marked. The
    // header row does not show a selection.
    bool isSelected = hasSelection && row == selected.row && row > 0 &&
                      (m_pOwner->getSelectionMode() == 2 ? column > 0 : column == selected.column);
    Color background;
    // Later fills cover earlier ones: the header grey, then the cell's own background, then the
    // selection.
    if (row == 0 || column == 0) painter.fillRect(rect, kHeaderColour);
    if (looks->getBackground(&background)) painter.fillRect(rect, toQColor(background));
    if (isSelected) painter.fillRect(rect, kSelectionColour);
    QFont font = looks->getFont() ? toQFont(looks->getFont()) : painter.font();
    if (looks->isBold()) font.setBold(true);
    painter.save();
    painter.setFont(font);
    painter.setClipRect(rect);
    // Three pixels of margin on the left. A picture takes 16 more and a gap of 2, and
    // fitColumnsToTexts counts with the same sizes.
    int x = rect.x() + 3;
    if (looks->getImageIndex() >= 0 && m_pOwner->getImageList()) {
        QPixmap picture = iconOf(m_pOwner->getImageList(), static_cast<uint32_t>(looks->getImageIndex())).pixmap(16, 16);
        painter.drawPixmap(x, rect.y() + (rect.height() - 16) / 2, 16, 16, picture);
        x += 18;
    }
    Qt::Alignment align = Qt::AlignLeft;
    if (looks->getAlignment() == ICellProperties::ALIGN_CENTER) align = Qt::AlignHCenter;
    if (looks->getAlignment() == ICellProperties::ALIGN_RIGHT) align = Qt::AlignRight;
    painter.setPen(isSelected ? QColor(Qt::white) : toQColor(looks->getTextColor()));
    // With row headers on, column 0 shows the grid row's number in place of the record's text,
    // starting with 1 for the table's first row.
    QString shown = column == 0 && row > 0 && m_pOwner->hasRowHeaders() ? QString::number(row) : toQString(text);
    // QRect::right is the last pixel inside, so a cell at x 0 with a width of 70 leaves 69 - 2 - 3
    // = 64 pixels for its text.
    QRect textArea(x, rect.y(), rect.right() - 2 - x, rect.height());
    // A text wider than its cell ends in an ellipsis instead of losing its
    // start to the cell's edge: a size of "90,388,890" never reads "88,890".
    if (painter.fontMetrics().horizontalAdvance(shown) > textArea.width()) {
        std::vector<std::string>& cut = larkwin::testing::Recorder::get().cutCellTexts;
        if (cut.size() < kRecordedCutCells && !shown.isEmpty()) cut.push_back(shown.toStdString());
        shown = painter.fontMetrics().elidedText(shown, Qt::ElideRight, std::max(0, textArea.width()));
    }
    painter.drawText(textArea, align | Qt::AlignVCenter, shown);
    // Drops the clip and the font before the lines are drawn, so that neither carries over to the
    // next cell.
    painter.restore();
    painter.setPen(kLineColour);
    if (m_pOwner->hasGridLines(true) || row == 0) painter.drawLine(rect.left(), rect.bottom(), rect.right(), rect.bottom());
    if (m_pOwner->hasGridLines(false) || row == 0) painter.drawLine(rect.right(), rect.top(), rect.right(), rect.bottom());
}

bool GridClient::mouseInput(QMouseEvent* event, int clicks) {
    // The calls below reach listeners and the table, which may let go of the grid while this
    // method still uses it.
    SmartObject<JGridControl> keep(m_pOwner);
    // Asked first, so that a press on a column's edge sizes the column and does not count as a
    // click in a cell.
    if (sizeColumn(event)) return true;
    GridCell cell = cellAt(event->position().toPoint());
    if (event->type() == QEvent::MouseMove) {
        // Repaints only when the mouse enters another row, not for each pixel it moves.
        if (m_pOwner->getTrackRow() && cell.row != m_nTrackRow) {
            m_nTrackRow = cell.row;
            m_pOwner->repaint();
        }
        return true;
    }
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return true;
    // A press in the header or beside the cells leaves the selection alone.
    if (cell.row < 1 || cell.column < 0) return true;
    m_pOwner->setSelectedCell(cell.column, cell.row);
    // A double click edits a cell that allows it and activates the row otherwise.
    if (clicks == 2 && event->button() == Qt::LeftButton && m_pOwner->isCellEditable(cell.column, cell.row))
        beginEdit(cell, toQString(m_pOwner->getCellText(cell.column, cell.row)));
    else if (clicks == 2 && event->button() == Qt::LeftButton) m_pOwner->fireActivate();
    return true;
}

bool GridClient::keyInput(QKeyEvent* event) {
    SmartObject<JGridControl> keep(m_pOwner);
    // What applies when nothing is selected, since getSelectedCell then leaves the value alone.
    // Down leads from row 0 to row 1, while F2 and typing find no editable cell in row 0.
    GridCell cell{1, 0};
    m_pOwner->getSelectedCell(&cell);
    int rows = m_pOwner->getGridRowCount(), page = m_pOwner->getRowsPerPage();
    if (isEditing()) {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
            endEdit(event->key() != Qt::Key_Escape);
            return true;
        }
        // Other keys are reported as not handled here while a text is being edited.
        return false;
    }
    // F2 edits the selected cell's text; typing replaces it.
    if (event->key() == Qt::Key_F2 && m_pOwner->isCellEditable(cell.column, cell.row))
        return beginEdit(cell, toQString(m_pOwner->getCellText(cell.column, cell.row)));
    // Printable text counts as typing only without Ctrl, Alt or Meta, so that shortcuts do not
    // open the editor.
    bool typed = !event->text().isEmpty() && event->text().at(0).isPrint() &&
                 !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed && m_pOwner->isCellEditable(cell.column, cell.row)) return beginEdit(cell, event->text());
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        SmartObject<KeyEvent> key = makeObject<KeyEvent>(m_pOwner, KeyEvent::KEY_PRESSED, QDateTime::currentMSecsSinceEpoch(),
                                                         modifiersOf(event->modifiers()), KeyEvent::VK_ENTER, KeyEvent::CHAR_UNDEFINED);
        m_pOwner->fireOpen(key);
        return true;
    }
    case Qt::Key_Delete: m_pOwner->removeSelectedRow(); return true;
    case Qt::Key_Up: cell.row = std::max(1, cell.row - 1); break;
    case Qt::Key_Down: cell.row = std::min(rows - 1, cell.row + 1); break;
    case Qt::Key_PageUp: cell.row = std::max(1, cell.row - page); break;
    case Qt::Key_PageDown: cell.row = std::min(rows - 1, cell.row + page); break;
    case Qt::Key_Home: cell.row = 1; break;
    case Qt::Key_End: cell.row = rows - 1; break;
    case Qt::Key_Left: cell.column = std::max(1, cell.column - 1); break;
    case Qt::Key_Right: cell.column = std::min(m_pOwner->getGridColumnCount() - 1, cell.column + 1); break;
    default: return false;
    }
    // In a grid with no table rows, Down and End arrive at row 0; this check keeps the header from
    // being selected.
    if (cell.row >= 1) {
        m_pOwner->setSelectedCell(cell.column, cell.row);
        m_pOwner->ensureCellVisible(cell.column, cell.row);
    }
    return true;
}

class GridPeer : public ComponentPeer {
public:
    GridPeer(JGridControl* owner, GridClient* client) : ComponentPeer(owner, new RowArea(client)), m_pClient(client) {
        // Qt reports moves without a pressed button only when tracking is on, and the highlighted
        // row under the mouse depends on them.
        static_cast<RowArea*>(widget())->viewport()->setMouseTracking(true);
        client->setArea(static_cast<RowArea*>(widget()));
    }
    ~GridPeer() override {
        // The area is cut from the client before the client is deleted. The widget may already be
        // gone, hence the test.
        if (auto* area = static_cast<RowArea*>(widget())) area->detach();
        delete m_pClient;
    }

private:
    GridClient* m_pClient;
};

}  // namespace

// --- JGridControl --------------------------------------------------------------------

JGridControl::JGridControl()
    : m_pTable(nullptr), m_pHeader(nullptr), m_pProvider(nullptr), m_pEvents(nullptr), m_pImages(nullptr), m_nRows(1),
      m_nColumns(0), m_nTopRow(1), m_nHorzPos(0), m_selected{-1, -1}, m_nSelectionMode(1), m_bRowHeaders(false),
      m_bTrackRow(false), m_bHorizontalLines(true), m_bVerticalLines(true), m_bResizeColumns(true), m_bAutoSize(false),
      m_bEditable(false), m_nRowReads(0) {
    m_background = Color::white;
}

JGridControl::~JGridControl() {
    // The peer is taken down first, while the table, header and images it paints from are still
    // held.
    removeNotify();
    if (m_pTable) m_pTable->Release();
    if (m_pHeader) m_pHeader->Release();
    if (m_pImages) m_pImages->Release();
}

void JGridControl::setObject(Object* object) {
    IBrowseTable* table = nullptr;
    IBrowseRecord* header = nullptr;
    if (object) {
        // One object may serve as table, header or both. An interface it lacks leaves its pointer
        // null, which clears that part of the grid.
        object->QueryInterface(IID_IBrowseTable, reinterpret_cast<void**>(&table));
        object->QueryInterface(IID_IBrowseRecord, reinterpret_cast<void**>(&header));
    }
    // The header comes first because it sets the column count, which setBrowseTable then passes on
    // with the new row count.
    setHeaderRecord(header);
    setBrowseTable(table);
    // QueryInterface handed out these references; the setters have taken their own by now.
    if (table) table->Release();
    if (header) header->Release();
    if (!object) setGridSize(1, 0);
}

void JGridControl::setBrowseTable(IBrowseTable* table) {
    endEdit(false);  // a text typed for the old table must not reach the new one
    if (table) table->AddRef();
    if (m_pTable) m_pTable->Release();
    m_pTable = table;
    m_selected = GridCell{-1, -1};
    m_nTopRow = 1;
    // One line more than the table has, for the header: ten records make eleven grid rows.
    if (table) setGridSize(table->getRowCount() + 1, m_nColumns);
    else repaint();
}

void JGridControl::setHeaderRecord(IBrowseRecord* header) {
    if (header) header->AddRef();
    if (m_pHeader) m_pHeader->Release();
    m_pHeader = header;
    if (header) setGridSize(m_nRows, header->getColumnCount());
    else repaint();
}

// The width is stored with its sign, and it is the negative sign that makes a column fixed: -6 is
// six characters wide and cannot be dragged.
void JGridControl::setFixedColumnWidth(int column, float width) {
    if (column >= 0) m_widths[column] = width;
    syncView();
}

// A column nobody sized has no entry, and asking does not create one: column 0 counts as 4
// characters, any other as 10.
float JGridControl::getColumnWidth(int column) {
    auto found = m_widths.find(column);
    return found == m_widths.end() ? (column == 0 ? 4.0f : kDefaultWidth) : found->second;
}

// Keeps a fixed column fixed; other columns take the width as given.
void JGridControl::setColumnWidth(int column, float width) {
    if (column < 0) return;
    auto found = m_widths.find(column);
    bool fixed = found != m_widths.end() && found->second < 0;
    // The new size takes over the old sign, so 12 given to a column stored as -6 becomes -12.
    m_widths[column] = fixed ? -std::fabs(width) : width;
    syncView();
}

// Makes the entry on first use. The map owns the cell, and the plain pointer returned carries no
// reference of its own.
GridCellImpl* JGridControl::cellAt(std::map<long long, SmartObject<GridCellImpl>>& cells, int column, int row) {
    SmartObject<GridCellImpl>& cell = cells[cellKey(column, row)];
    if (!cell) cell = makeObject<GridCellImpl>();
    return cell.get();
}

ICellProperties* JGridControl::getColumnCell(int column, int row) {
    // The limits let the negative layer keys through, so a caller can set the looks of a whole
    // column or of all columns here.
    if (column < kAllColumns || row < kColumnRow) return nullptr;
    return cellAt(m_cells, column, row);
}

// Copies only what differs from the values that reset leaves. An upper layer can therefore add
// bold or a colour, but cannot take bold away or turn a coloured text black again.
void JGridControl::layer(ICellProperties* from, GridCellImpl* out) {
    if (!from) return;
    if (from->getAlignment()) out->setAlignment(from->getAlignment());
    if (from->getImageIndex() >= 0) out->setImageIndex(from->getImageIndex());
    if (from->getFont()) out->setFont(from->getFont());
    if (from->isBold()) out->setBold(true);
    if (from->getTextColor() != Color::black) out->setTextColor(from->getTextColor());
    Color background;
    if (from->getBackground(&background)) out->setBackground(background);
}

// Goes from the general to the particular, each layer overriding the one before: all columns, this
// column, the header row, the cell itself and last the provider. A column aligned right and a cell
// set bold give text that is both.
void JGridControl::cellLooks(int column, int row, GridCellImpl* out) {
    // Looks up without creating, so painting does not fill the map with empty cells.
    auto find = [this](int c, int r) -> GridCellImpl* {
        auto found = m_cells.find(cellKey(c, r));
        return found == m_cells.end() ? nullptr : found->second.get();
    };
    layer(find(kAllColumns, kColumnRow), out);
    layer(find(column, kColumnRow), out);
    if (row == 0) layer(find(kAllColumns, 0), out);
    layer(find(column, row), out);
    if (m_pProvider) {
        ICellProperties* given = m_pProvider->getCellProperties(column, row);
        if (given) {
            layer(given, out);
            // The provider's answer comes with a reference that is given back here.
            given->Release();
        }
    }
}

void JGridControl::setRowHeaders(int show) {
    m_bRowHeaders = show != 0;
    repaint();
}

void JGridControl::setSelectionMode(int mode) {
    m_nSelectionMode = mode == 2 ? 2 : 1;
    repaint();
}

void JGridControl::setGridSize(int rows, int columns) {
    // The row count includes the header, so it does not go below 1.
    m_nRows = std::max(1, rows);
    m_nColumns = std::max(0, columns);
    // A selection outside the new size is cleared, not moved to the nearest cell.
    if (m_selected.row >= m_nRows || m_selected.column >= m_nColumns) m_selected = GridCell{-1, -1};
    // Row 0 is not a scrollable row, so the top row is at least 1, even when the header is the
    // only row.
    m_nTopRow = std::max(1, std::min(m_nTopRow, m_nRows - 1));
    syncView();
}

void JGridControl::setGridLines(int horizontal, int vertical) {
    m_bHorizontalLines = horizontal != 0;
    m_bVerticalLines = vertical != 0;
    repaint();
}

void JGridControl::setResizable(int columns, int) { m_bResizeColumns = columns != 0; }

void JGridControl::beginResize() { m_selected = GridCell{-1, -1}; }

bool JGridControl::getSelectedCell(GridCell* cell) {
    if (m_selected.row < 0 || m_selected.column < 0) return false;
    if (cell) *cell = m_selected;
    return true;
}

void JGridControl::setSelectedCell(int column, int row) {
    if (row < 0 || row >= m_nRows || column < 0 || column >= m_nColumns) {
        m_selected = GridCell{-1, -1};
    } else {
        m_selected = GridCell{column, row};
    }
    repaint();
}

void JGridControl::redrawCell(int, int) { repaint(); }

void JGridControl::setTopRow(int row) {
    m_nTopRow = std::max(1, std::min(row, m_nRows - 1));
    syncView();
}

// Scrolls vertically only, and no further than needed. With ten rows to a page and top row 1, row
// 15 moves the top to 15 - 10 + 1 = 6, so rows 6 to 15 are shown.
void JGridControl::ensureCellVisible(int, int row) {
    if (row < 1) return;
    if (row < m_nTopRow) setTopRow(row);
    else if (row >= m_nTopRow + getRowsPerPage()) setTopRow(row - getRowsPerPage() + 1);
}

void JGridControl::setImageList(ImageList* images) {
    if (images) images->AddRef();
    if (m_pImages) m_pImages->Release();
    m_pImages = images;
    repaint();
}

void JGridControl::addRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.addRowMarker(row, marker)) repaint();
}

void JGridControl::removeRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.removeRowMarker(row, marker)) repaint();
}

void JGridControl::removeAll(RowMarker* marker) {
    m_markedRows.removeAllMarkers(marker);
    repaint();
}

void JGridControl::repaint() { repaintRows(m_pPeer); }

void JGridControl::removeNotify() { JComponent::removeNotify(); }

IEditTable* JGridControl::editTable() {
    // Editing needs both the grid's switch and a table that offers IEditTable; callers take null
    // to mean read-only.
    if (!m_bEditable || !m_pTable) return nullptr;
    IEditTable* edit = nullptr;
    if (m_pTable->QueryInterface(IID_IEditTable, reinterpret_cast<void**>(&edit)) != S_OK) return nullptr;
    edit->Release();  // the table holds it
    return edit;
}

bool JGridControl::isCellEditable(int column, int row) {
    IEditTable* edit = editTable();
    // The header and column 0 are not editable. The table counts its rows from 0, so the row is
    // shifted by one, while the column is passed as it is.
    return edit && row >= 1 && row < m_nRows && column >= 1 && column < m_nColumns && edit->isCellEditable(row - 1, column);
}

bool JGridControl::editCell(int column, int row, const String& text) {
    // Asked again here, because the table may have changed since the editor was opened.
    if (!isCellEditable(column, row)) return false;
    editTable()->setText(row - 1, column, text);
    repaint();
    return true;
}

bool JGridControl::removeSelectedRow() {
    IEditTable* edit = editTable();
    if (!edit || m_selected.row < 1) return false;
    IEditRecord* record = edit->removeRow(m_selected.row - 1);
    if (!record) return false;
    record->Release();
    // Has the markers below the removed row move up with their records.
    m_markedRows.shiftRows(m_selected.row - 1, -1);
    int row = m_selected.row;
    setGridSize(m_pTable->getRowCount() + 1, m_nColumns);
    // The selection keeps its place and so falls on the record that moved up. If the last row was
    // removed the place no longer exists, and setGridSize has cleared the selection.
    if (row < m_nRows) m_selected.row = row;
    return true;
}

// The line editor of the peer's widget, none before the grid is shown.
static GridClient* editorClient(JGridControl* grid, ComponentPeer* peer) {
    if (!peer || !grid->isEditable()) return nullptr;
    // Relies on createPeer building a RowArea around a GridClient; a peer of another kind would
    // break these casts.
    return static_cast<GridClient*>(static_cast<RowArea*>(peer->widget())->client());
}

bool JGridControl::beginEdit(int column, int row) {
    GridClient* client = hasPeer() ? editorClient(this, m_pPeer) : nullptr;
    return client && client->beginEdit(GridCell{column, row}, toQString(getCellText(column, row)));
}

bool JGridControl::isEditing() {
    GridClient* client = hasPeer() ? editorClient(this, m_pPeer) : nullptr;
    return client && client->isEditing();
}

String JGridControl::getEditText() {
    GridClient* client = hasPeer() ? editorClient(this, m_pPeer) : nullptr;
    return client ? fromQString(client->editText()) : String();
}

void JGridControl::endEdit(bool keep) {
    if (GridClient* client = hasPeer() ? editorClient(this, m_pPeer) : nullptr) client->endEdit(keep);
}

String JGridControl::getCellText(int column, int row) {
    std::vector<String> texts;
    // The whole record is read for a single text. A row that cannot be read or a column out of
    // range gives an empty string.
    if (!readRow(row, &texts) || column < 0 || column >= static_cast<int>(texts.size())) return String();
    return texts[column];
}

// Row 0 from the header, others from the table's record of row - 1.
bool JGridControl::readRow(int row, std::vector<String>* texts) {
    IBrowseRecord* record = nullptr;
    if (row == 0) {
        record = m_pHeader;
        // The header is held by the grid, so it gets an extra reference to match the Release
        // below, which serves both kinds of record.
        if (record) record->AddRef();
    } else if (m_pTable && row > 0 && row < m_nRows) {
        record = m_pTable->getRow(row - 1);
        ++m_nRowReads;
    }
    // A missing header counts as read and leaves the texts as they were; a missing table record is
    // a failure.
    if (!record) return row == 0;
    texts->resize(static_cast<size_t>(m_nColumns));
    for (int c = 0; c < m_nColumns; ++c) (*texts)[c] = record->getText(c);
    record->Release();
    return true;
}

int JGridControl::getRowHeight() {
    // Fonts cannot be measured without an application object, so the smallest height stands in.
    if (!QApplication::instance()) return 18;
    QFontMetrics metrics(hasPeer() ? m_pPeer->widget()->font() : toQFont(m_pFont));
    // Two pixels above and below the text, but at least 18 in all, which leaves room for the
    // 16-pixel pictures.
    return std::max(18, metrics.height() + 4);
}

// The header's text with the room a cell leaves around it.
int JGridControl::headerPixels(int column) {
    if (!m_pHeader || !QApplication::instance()) return 0;
    String title = m_pHeader->getText(column);
    return title.isEmpty() ? 0 : QFontMetrics(QApplication::font()).horizontalAdvance(toQString(title)) + 8;
}

bool JGridControl::takesRest(int column) { return std::fabs(getColumnWidth(column)) >= kRestWidth; }

// A column's own width: its characters, never less than its title, so no
// header reads "Co..." for "Count".
int JGridControl::ownPixels(int column, int averageWidth) {
    float width = std::fabs(getColumnWidth(column));
    // A column that takes the rest falls back on the default width as its least size.
    if (width >= kRestWidth) return static_cast<int>(kDefaultWidth * averageWidth);
    // With auto sizing, a column nobody gave a width is as wide as its title.
    if (m_bAutoSize && m_widths.find(column) == m_widths.end() && m_pHeader && QApplication::instance())
        return headerPixels(column);
    int pixels = static_cast<int>(std::lround(width * averageWidth));
    // Zero stays zero, so a column of no width is not brought back by its title. At 7 pixels a
    // character, a width of 4 gives 28, but a title that needs 48 makes it 48.
    return pixels > 0 ? std::max(pixels, headerPixels(column)) : 0;
}

int JGridControl::getColumnPixels(int column, int averageWidth, int viewportWidth) {
    if (!takesRest(column)) return ownPixels(column, averageWidth);
    int used = 0;
    for (int c = 0; c < m_nColumns; ++c)
        if (c != column) used += ownPixels(c, averageWidth);
    // In a view of 500 pixels where the others use 180, the column gets 320. In a view of 200 only
    // 20 would be left, so it keeps its own width and the grid scrolls sideways.
    return std::max(ownPixels(column, averageWidth), viewportWidth - used);
}

// Measured as paintCell draws: the cell's own font (bold where asked), its
// picture and the space on either side of the text, in units of the
// average character width that turns column widths into pixels.
void JGridControl::fitColumnsToTexts() {
    if (!QApplication::instance() || m_nColumns == 0) return;
    // The same space that paintCell leaves: 3 pixels on the left, 2 on the right, and 1 because
    // QRect::right lies inside the cell.
    constexpr int kTextMargins = 3 + 2 + 1;
    constexpr int kPictureWidth = 18;
    QFont base = hasPeer() ? m_pPeer->widget()->font() : toQFont(m_pFont);
    int avg = std::max(1, QFontMetrics(base).averageCharWidth());
    std::vector<int> widest(static_cast<size_t>(m_nColumns), 0);
    std::vector<String> texts;
    // Starts with the header row and reads the whole table, one record at a time, so the cost
    // grows with the row count.
    for (int row = 0; row < m_nRows; ++row) {
        texts.clear();
        if (!readRow(row, &texts)) continue;
        for (int c = 0; c < m_nColumns && c < static_cast<int>(texts.size()); ++c) {
            SmartObject<GridCellImpl> looks = makeObject<GridCellImpl>();
            cellLooks(c, row, looks);
            QFont font = looks->getFont() ? toQFont(looks->getFont()) : base;
            if (looks->isBold()) font.setBold(true);
            int pixels = QFontMetrics(font).horizontalAdvance(toQString(texts[c])) + kTextMargins;
            if (looks->getImageIndex() >= 0 && m_pImages) pixels += kPictureWidth;
            widest[static_cast<size_t>(c)] = std::max(widest[static_cast<size_t>(c)], pixels);
        }
    }
    // Column 0 keeps its width.
    for (int c = 1; c < m_nColumns; ++c) {
        float width = getColumnWidth(c);
        if (width <= 0 || width >= kRestWidth) continue;  // fixed, or taking the rest
        // Rounded up, so that the text fits: 75 pixels at 7 each need 11 characters, not 10.7.
        // Columns are only widened here, never narrowed.
        float needed = std::ceil(static_cast<float>(widest[static_cast<size_t>(c)]) / static_cast<float>(avg));
        if (needed > width) m_widths[c] = needed;
    }
    syncView();
}

int JGridControl::getRowsPerPage() {
    if (!hasPeer()) return 20;
    return static_cast<RowArea*>(m_pPeer->widget())->rowsPerPage();
}

void JGridControl::fireOpen(KeyEvent* event) {
    if (m_pEvents) m_pEvents->openSelected(event);
}

void JGridControl::firePopup() {
    if (m_pEvents) m_pEvents->showPopupMenu();
}

void JGridControl::fireActivate() {
    if (m_pEvents) m_pEvents->activateSelected();
}

void JGridControl::syncView() {
    // Without a widget, or on another thread, nothing is pushed to the view. The values stay in
    // the fields, and applyState hands them over when a widget is made.
    if (!hasPeer() || !isUiThread()) return;
    // The area counts scrollable rows from 0, while the grid's first table row is 1.
    static_cast<RowArea*>(m_pPeer->widget())->sync(m_nTopRow - 1, m_nHorzPos);
}

// The peer takes over the client and deletes it in its destructor.
ComponentPeer* JGridControl::createPeer() { return new GridPeer(this, new GridClient(this)); }

void JGridControl::applyState() {
    JComponent::applyState();
    syncView();
}

void registerGridClasses() {
    GridCellImpl::registerCodeObject();
    JGridControl::registerCodeObject();
}
