/*
 * Shows bytes as a scrollable hexadecimal dump. BinaryFileViewer holds the bytes, the top row and
 * the caret and formats the rows; BinaryView paints them and turns scrolling, keys and clicks into
 * setTopRow and setCaret calls. State flows back to the scroll bars through syncView and sync. The
 * bytes are either owned in m_owned or read in place from a stream that m_source holds, and
 * m_pData points at whichever is in use.
 */
#include "larkwin/BinaryViewer.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>

#include "Peers.h"
#include "StreamBytes.h"
#include "io/ByteArray.h"
#include "io/FileSystem.h"
#include "io/Stream.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(BinaryFileViewer, JComponent)
LARK_BEGIN_INTERFACE_MAP(BinaryFileViewer, JComponent)
LARK_INTERFACE(BinaryFileViewer, ISaveIOStream)
LARK_INTERFACE(BinaryFileViewer, ISaveFile)
LARK_END_INTERFACE_MAP()

namespace {

const char kHex[] = "0123456789ABCDEF";

class BinaryView : public QAbstractScrollArea {
public:
    explicit BinaryView(BinaryFileViewer* viewer) : m_pViewer(viewer) {
        setFocusPolicy(Qt::StrongFocus);
        QFont font = toQFont(nullptr);
        font.setFamily(QStringLiteral("DejaVu Sans Mono"));
        font.setStyleHint(QFont::TypeWriter);
        setFont(font);
    }

    // This and the next two measures are at least 1, because they serve as divisors and page
    // sizes; a viewport without height still counts as one row.
    int lineHeight() const { return std::max(1, QFontMetrics(font()).lineSpacing()); }
    int charWidth() const { return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0'))); }
    int rowsPerPage() const { return std::max(1, viewport()->height() / lineHeight()); }
    // The font drawn with: each character advances by exactly charWidth,
    // the whole pixels the caret and a click's column are counted in, so
    // the caret stays on its byte however far right the byte stands.
    QFont columnFont() const {
        QFont drawn = font();
        qreal advance = QFontMetricsF(drawn).horizontalAdvance(QLatin1Char('0'));
        // If '0' advances 7.8 pixels and charWidth is 8, 0.2 is added after each character.
        drawn.setLetterSpacing(QFont::AbsoluteSpacing, charWidth() - advance);
        return drawn;
    }

    void sync() {
        int64_t rows = m_pViewer->getRowCount();
        int page = rowsPerPage();
        // With 100 rows and a page of 20 the bar ends at 80, where the last row stands at the
        // bottom.
        int64_t max = std::max<int64_t>(0, rows - page);
        verticalScrollBar()->setRange(0, static_cast<int>(std::min<int64_t>(max, INT_MAX)));
        verticalScrollBar()->setPageStep(page);
        int top = static_cast<int>(std::min<int64_t>(m_pViewer->getTopRow(), INT_MAX));
        // Setting the value leads to scrollContentsBy, which calls setTopRow, which calls sync
        // again. The comparisons here and in scrollContentsBy end that circle once bar and viewer
        // agree.
        if (verticalScrollBar()->value() != top) verticalScrollBar()->setValue(top);
        // Row 0 is the widest, since only the last row can be short of characters. With 8 offset
        // digits and the character column it has 8 + 2 + 49 + 1 + 16 = 76 characters, so 77
        // columns are reserved.
        int width = static_cast<int>(m_pViewer->formatRow(0).size() + 1) * charWidth();
        horizontalScrollBar()->setRange(0, std::max(0, width - viewport()->width()));
        horizontalScrollBar()->setSingleStep(charWidth());
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        painter.fillRect(viewport()->rect(), Qt::white);
        painter.setFont(columnFont());
        int lh = lineHeight(), cw = charWidth(), ascent = QFontMetrics(font()).ascent();
        int left = 4 - horizontalScrollBar()->value();
        int64_t caret = m_pViewer->getCaret();
        // One row more than a page is drawn, for the partly visible one at the bottom.
        for (int i = 0; i <= rowsPerPage(); ++i) {
            int64_t row = m_pViewer->getTopRow() + i;
            if (row >= m_pViewer->getRowCount()) break;
            std::string text = m_pViewer->formatRow(row);
            if (caret >= 0 && caret / BinaryFileViewer::BYTES_PER_ROW == row) {
                int k = static_cast<int>(caret % BinaryFileViewer::BYTES_PER_ROW);
                // Must follow the layout of formatRow. With 8 offset digits, byte 10 starts at
                // column 8 + 2 + 30 + 1 = 41, the 1 being the extra blank after the eighth byte.
                int column = offsetWidth() + 2 + k * 3 + (k >= 8 ? 1 : 0);
                painter.fillRect(QRect(left + column * cw, i * lh, 2 * cw, lh), QColor(0xB4, 0xD5, 0xFE));
            }
            painter.setPen(Qt::black);
            painter.drawText(left, i * lh + ascent, QString::fromLatin1(text.c_str()));
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        sync();
    }
    void scrollContentsBy(int, int) override {
        if (verticalScrollBar()->value() != m_pViewer->getTopRow()) m_pViewer->setTopRow(verticalScrollBar()->value());
        viewport()->update();
    }
    void keyPressEvent(QKeyEvent* event) override {
        int64_t caret = std::max<int64_t>(0, m_pViewer->getCaret());
        int64_t page = static_cast<int64_t>(rowsPerPage()) * BinaryFileViewer::BYTES_PER_ROW;
        switch (event->key()) {
        case Qt::Key_Left: --caret; break;
        case Qt::Key_Right: ++caret; break;
        case Qt::Key_Up: caret -= BinaryFileViewer::BYTES_PER_ROW; break;
        case Qt::Key_Down: caret += BinaryFileViewer::BYTES_PER_ROW; break;
        case Qt::Key_PageUp: caret -= page; break;
        case Qt::Key_PageDown: caret += page; break;
        case Qt::Key_Home: caret = 0; break;
        case Qt::Key_End: caret = static_cast<int64_t>(m_pViewer->getByteCount()) - 1; break;
        default: QAbstractScrollArea::keyPressEvent(event); return;
        }
        // The moves above may leave the valid range. setCaret clamps them, so the row below is
        // taken from getCaret and not from the local value.
        m_pViewer->setCaret(caret);
        int64_t row = m_pViewer->getCaret() / BinaryFileViewer::BYTES_PER_ROW;
        if (row < m_pViewer->getTopRow()) m_pViewer->setTopRow(row);
        // Scrolls just far enough: with 20 rows per page and the caret on row 30, the top becomes
        // 11 and row 30 is the last full one.
        if (row >= m_pViewer->getTopRow() + rowsPerPage()) m_pViewer->setTopRow(row - rowsPerPage() + 1);
    }
    void mousePressEvent(QMouseEvent* event) override {
        int64_t row = m_pViewer->getTopRow() + static_cast<int>(event->position().y()) / lineHeight();
        int column = (static_cast<int>(event->position().x()) - 4 + horizontalScrollBar()->value()) / charWidth() - offsetWidth() - 2;
        if (column < 0) return;
        // Inverse of the column formula in paintEvent. Columns from 25 on lie behind the extra
        // blank, so column 31 gives (31 - 1) / 3 = byte 10. Clicks in the character part give 16
        // or more and are ignored.
        int k = column >= 25 ? (column - 1) / 3 : column / 3;
        if (k >= BinaryFileViewer::BYTES_PER_ROW) return;
        m_pViewer->setCaret(row * BinaryFileViewer::BYTES_PER_ROW + k);
    }

private:
    // The threshold must equal the one in formatRow, or the caret and clicks would be off by eight
    // columns.
    int offsetWidth() const { return m_pViewer->getByteCount() > 0xFFFFFFFFu ? 16 : 8; }

    BinaryFileViewer* m_pViewer;
};

}  // namespace

BinaryFileViewer::BinaryFileViewer() : m_nOption(OPTION_HEX_AND_CHARACTERS), m_nTopRow(0), m_nCaret(-1) {}

// The view reads this object through a plain pointer, so the peer is removed while the viewer's
// members still exist; the base destructor would come too late.
BinaryFileViewer::~BinaryFileViewer() { removeNotify(); }

bool BinaryFileViewer::readStream(InputStream* in, std::vector<uint8_t>* bytes) { return tryReadWholeStream(in, bytes); }

bool BinaryFileViewer::loadStream(InputStream* in) {
    // Viewing in place saves a copy; other streams are read whole. When that fails, the bytes
    // shown before stay.
    if (viewStream(in)) return true;
    std::vector<uint8_t> bytes;
    if (!readStream(in, &bytes)) return false;
    setBytes(std::move(bytes));
    return true;
}

bool BinaryFileViewer::loadFile(const String& path) {
    std::vector<uint8_t> bytes;
    if (!tryReadWholeFile(path, &bytes)) return false;
    setBytes(std::move(bytes));
    return true;
}

void BinaryFileViewer::setBytes(const uint8_t* data, size_t length) { setBytes(std::vector<uint8_t>(data, data + length)); }

void BinaryFileViewer::setBytes(std::vector<uint8_t>&& bytes) {
    m_source = InputStreamPtr();
    m_owned = std::move(bytes);
    m_pData = m_owned.data();
    m_nLength = m_owned.size();
    m_nTopRow = 0;
    m_nCaret = m_nLength == 0 ? -1 : 0;
    syncView();
}

bool BinaryFileViewer::viewStream(InputStream* in) {
    ByteArrayPtr view(in);
    if (!view) return false;
    const int length = view->getLength();
    // The whole array is viewed, so a stream already read from is refused: with 100 bytes of which
    // 90 are available, loadStream copies instead.
    if (length <= 0 || !view->getData() || in->available() != length) return false;
    // Taken before setBytes drops m_source, which may be this very stream. The empty vector also
    // frees owned bytes and resets the top row.
    InputStreamPtr held(in);
    setBytes(std::vector<uint8_t>());
    m_source = held;
    m_pData = view->getData();
    m_nLength = static_cast<size_t>(length);
    m_nCaret = 0;
    syncView();
    return true;
}

void BinaryFileViewer::setOption(int option) {
    m_nOption = option == OPTION_HEX ? OPTION_HEX : OPTION_HEX_AND_CHARACTERS;
    syncView();
}

int64_t BinaryFileViewer::getRowCount() const {
    // Rounds up: 17 bytes make two rows, none make zero.
    return static_cast<int64_t>((m_nLength + BYTES_PER_ROW - 1) / BYTES_PER_ROW);
}

void BinaryFileViewer::setTopRow(int64_t row) {
    m_nTopRow = std::clamp<int64_t>(row, 0, std::max<int64_t>(0, getRowCount() - 1));
    syncView();
}

void BinaryFileViewer::setCaret(int64_t offset) {
    m_nCaret = m_nLength == 0 ? -1 : std::clamp<int64_t>(offset, 0, static_cast<int64_t>(m_nLength) - 1);
    repaint();
}

// Offset, two blanks, 16 bytes in hexadecimal with an extra blank after the
// eighth, then the characters (printable ASCII, else '.').
std::string BinaryFileViewer::formatRow(int64_t row) const {
    int digits = m_nLength > 0xFFFFFFFFu ? 16 : 8;
    std::string text(digits, '0');
    uint64_t offset = static_cast<uint64_t>(row) * BYTES_PER_ROW;
    // Fills the digits from the right, lowest four bits first; row 1 gives 00000010.
    for (int i = digits - 1; i >= 0; --i, offset >>= 4) text[i] = kHex[offset & 0xF];
    text += "  ";
    size_t start = static_cast<size_t>(row) * BYTES_PER_ROW;
    std::string characters;
    for (int k = 0; k < BYTES_PER_ROW; ++k) {
        if (k == 8) text += ' ';
        if (start + k < m_nLength) {
            uint8_t b = m_pData[start + k];
            text += kHex[b >> 4];
            text += kHex[b & 0xF];
            text += ' ';
            characters += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
        } else {
            // Blanks stand in for missing bytes, so the characters of a short last row still line
            // up with those above.
            text += "   ";
        }
    }
    if (m_nOption == OPTION_HEX_AND_CHARACTERS) text += " " + characters;
    return text;
}

ComponentPeer* BinaryFileViewer::createPeer() { return new ComponentPeer(this, new BinaryView(this)); }

void BinaryFileViewer::applyState() {
    JComponent::applyState();
    syncView();
}

void BinaryFileViewer::syncView() {
    if (hasPeer()) static_cast<BinaryView*>(m_pPeer->widget())->sync();
}

void registerBinaryViewerClasses() { BinaryFileViewer::registerCodeObject(); }
