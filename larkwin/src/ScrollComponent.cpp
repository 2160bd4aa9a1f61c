/*
 * Implements a pane of equally high rows whose scrolling and input come from a Qt RowArea. The
 * component holds the scroll position in rows and horizontal steps, and its setters limit the
 * values and pass them to the widget through syncScrollBars. In the other direction the widget
 * calls a ScrollClient, which paints background, markers and rows, turns Qt mouse events into the
 * component's own, and reports user scrolling through scrolledTo. Row markers are kept by row
 * number in MarkedRows, which holds a reference for each entry. Without a peer the values are just
 * stored, and applyState hands them to the widget later.
 */
#include "larkwin/ScrollComponent.h"

#include <QApplication>
#include <QDateTime>
#include <QFontMetrics>
#include <QImage>
#include <algorithm>

#include "RowArea.h"

const IID IID_RowsMarkable = {0x5A3C0200, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x20}};
const IID IID_IViewerEvents = {0x5A3C0201, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x21}};
const IID IID_IScrollContainer = {0x5A3C0202, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x22}};
static RegisterIIDHelper s_registerRowsMarkable("RowsMarkable", &IID_RowsMarkable);
static RegisterIIDHelper s_registerViewerEvents("IViewerEvents", &IID_IViewerEvents);
static RegisterIIDHelper s_registerScrollContainer("IScrollContainer", &IID_IScrollContainer);

LARK_IMPLEMENT_CLASS(RowMarker, ObjectRefCount)
LARK_IMPLEMENT_CLASS(JScrollComponent, JContainer)
LARK_BEGIN_INTERFACE_MAP(JScrollComponent, JContainer)
LARK_INTERFACE(JScrollComponent, RowsMarkable)
LARK_END_INTERFACE_MAP()

// --- FontMetrics --------------------------------------------------------------------

struct FontMetrics::Data {
    QFont font;
};

// Each FontMetrics owns its Data, so copies are deep and the destructor frees nothing that another
// object uses.
FontMetrics::FontMetrics(Font* font) : m_pData(new Data{toQFont(font)}) {}
FontMetrics::~FontMetrics() { delete m_pData; }
FontMetrics::FontMetrics(const FontMetrics& other) : m_pData(new Data(*other.m_pData)) {}
FontMetrics& FontMetrics::operator=(const FontMetrics& other) {
    *m_pData = *other.m_pData;
    return *this;
}

int FontMetrics::stringWidth(const String& text) const { return QFontMetrics(m_pData->font).horizontalAdvance(toQString(text)); }
int FontMetrics::getHeight() const { return QFontMetrics(m_pData->font).height(); }
int FontMetrics::getAscent() const { return QFontMetrics(m_pData->font).ascent(); }
// At least 1, so that a caller can divide by it even for a font that reports no average width.
int FontMetrics::getAverageWidth() const { return std::max(1, QFontMetrics(m_pData->font).averageCharWidth()); }

// --- Graphics -------------------------------------------------------------------------

Graphics::Graphics(QPainter* painter) : m_pPainter(painter) { m_pPainter->setPen(Qt::black); }
Graphics::~Graphics() = default;

// The colour is kept twice: the pen serves lines, outlines and text, while fillRect reads m_color.
// Setting just the painter's pen would leave fills in the old colour.
void Graphics::setColor(Color color) {
    m_color = color;
    m_pPainter->setPen(toQColor(color));
}

void Graphics::setFont(Font* font) {
    m_pFont = font;
    m_pPainter->setFont(toQFont(font));
}

FontMetrics Graphics::getFontMetrics() const { return FontMetrics(m_pFont.get()); }

void Graphics::fillRect(int x, int y, int width, int height) { m_pPainter->fillRect(x, y, width, height, toQColor(m_color)); }

void Graphics::drawRect(int x, int y, int width, int height) {
    // Without this a brush left on the painter would fill the inside. With a pen one pixel wide,
    // Qt's outline for a width of 10 and a height of 5 covers 11 by 6 pixels.
    m_pPainter->setBrush(Qt::NoBrush);
    m_pPainter->drawRect(x, y, width, height);
}

void Graphics::drawLine(int x1, int y1, int x2, int y2) { m_pPainter->drawLine(x1, y1, x2, y2); }

// Here y is the top of the text, while Qt wants the baseline, so the ascent is added: y 10 with an
// ascent of 12 draws at baseline 22.
void Graphics::drawString(const String& text, int x, int y) {
    m_pPainter->drawText(x, y + QFontMetrics(m_pPainter->font()).ascent(), toQString(text));
}

void Graphics::translate(int dx, int dy) { m_pPainter->translate(dx, dy); }

// --- MarkedRows --------------------------------------------------------------------

MarkedRows::~MarkedRows() { clear(); }

// Holds one reference for each row and marker pair. A negative row, a null marker or a pair
// already present is refused with false and takes no reference, so a marker stands at most once in
// a row.
bool MarkedRows::addRowMarker(int row, RowMarker* marker) {
    if (row < 0 || !marker || hasMarker(row, marker)) return false;
    marker->AddRef();
    m_rows[row].push_back(marker);
    return true;
}

bool MarkedRows::removeRowMarker(int row, RowMarker* marker) {
    auto found = m_rows.find(row);
    if (found == m_rows.end()) return false;
    auto& list = found->second;
    auto at = std::find(list.begin(), list.end(), marker);
    if (at == list.end()) return false;
    list.erase(at);
    // Rows without markers leave the map, so getMarkers gives either null or a list with at least
    // one entry.
    if (list.empty()) m_rows.erase(found);
    // Released last, since this may be the final reference and the marker may be gone afterwards.
    marker->Release();
    return true;
}

// One search per row is enough because addRowMarker refuses duplicates. Each row that held the
// marker gives back one reference.
void MarkedRows::removeAllMarkers(RowMarker* marker) {
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        auto& list = it->second;
        auto at = std::find(list.begin(), list.end(), marker);
        if (at != list.end()) {
            list.erase(at);
            marker->Release();
        }
        // Erasing returns the next entry, which keeps the loop valid when a row becomes empty.
        it = list.empty() ? m_rows.erase(it) : std::next(it);
    }
}

void MarkedRows::clear() {
    for (auto& entry : m_rows)
        for (RowMarker* marker : entry.second) marker->Release();
    m_rows.clear();
}

bool MarkedRows::hasMarker(int row, RowMarker* marker) const {
    const std::vector<RowMarker*>* list = getMarkers(row);
    return list && std::find(list->begin(), list->end(), marker) != list->end();
}

const std::vector<RowMarker*>* MarkedRows::getMarkers(int row) const {
    auto found = m_rows.find(row);
    return found == m_rows.end() ? nullptr : &found->second;
}

// Moves markers when rows are inserted (count above 0) or removed (count below 0) at row. With row
// 5 and count -2, markers on rows 5 and 6 are released, row 7 becomes 5, and rows before 5 stay.
// With count 3, row 5 becomes 8.
void MarkedRows::shiftRows(int row, int count) {
    if (count == 0) return;
    // A second map is built because changing keys in place could run into rows not yet moved.
    // Lists are moved, not copied, so their references go along without AddRef or Release.
    std::map<int, std::vector<RowMarker*>> moved;
    for (auto& entry : m_rows) {
        int at = entry.first;
        if (at >= row && count < 0 && at < row - count) {
            for (RowMarker* marker : entry.second) marker->Release();
            continue;
        }
        moved[at >= row ? at + count : at] = std::move(entry.second);
    }
    m_rows.swap(moved);
}

// Joins row and the count rows after it into one. With row 4 and count 2, rows 4 to 6 become row 4
// and row 7 becomes 5. Markers of row 4 stay if keepFirst, those of row 6 if keepLast, and those
// of row 5 are released.
void MarkedRows::joinRows(int row, int count, bool keepFirst, bool keepLast) {
    if (count <= 0 || row < 0) return;
    std::vector<RowMarker*> last;
    // The last row's list must be taken out first, or shiftRows below would release its markers
    // with the removed rows.
    if (auto found = m_rows.find(row + count); found != m_rows.end() && keepLast) {
        last = std::move(found->second);  // the references move with them
        m_rows.erase(found);
    }
    if (!keepFirst)
        if (auto found = m_rows.find(row); found != m_rows.end()) {
            for (RowMarker* marker : found->second) marker->Release();
            m_rows.erase(found);
        }
    shiftRows(row + 1, -count);
    for (RowMarker* marker : last) {
        // addRowMarker takes a reference of its own, so the one carried in last is given back
        // next. If the joined row already has the marker, the add is refused and the Release still
        // balances the count.
        addRowMarker(row, marker);
        marker->Release();
    }
}

// --- JScrollComponent ----------------------------------------------------------------

namespace {

class ScrollClient : public RowAreaClient {
public:
    explicit ScrollClient(JScrollComponent* owner) : m_pOwner(owner) {}

    // Order matters here: the background would cover the markers, and the markers would cover the
    // text, if they came later.
    void paintArea(QPainter& painter, const QRect& area) override {
        Graphics g(&painter);
        g.setColor(m_pOwner->getBackground());
        g.fillRect(area.x(), area.y(), area.width(), area.height());
        paintMarkers(painter, area);
        // Component drawing starts with black as both fill colour and pen, whatever the background
        // and markers used.
        g.setColor(Color::black);
        m_pOwner->update(&g);
    }
    // The widget asks for these values through the client, so the component remains the one place
    // where they are kept.
    int scrollRowCount() override { return m_pOwner->getRowCount(); }
    int horizontalRange(int) override { return std::max(0, m_pOwner->getHorzMax()); }
    int scrollRowHeight() override { return m_pOwner->getRowHeight(); }
    void scrolled(int topRow, int horizontal) override { m_pOwner->scrolledTo(topRow, horizontal); }
    bool mouseInput(QMouseEvent* event, int clicks) override;

private:
    // Row colours under the rows on screen, margin dots at their left.
    void paintMarkers(QPainter& painter, const QRect& area) {
        // Counts rows from the top of the view. With top row 10, height 16 and an area 40 high, i
        // runs over 0, 1 and 2 and covers rows 10 to 12, the last one partly visible.
        int height = m_pOwner->getRowHeight(), top = m_pOwner->getTopRow();
        for (int i = 0; i * height < area.height(); ++i) {
            const std::vector<RowMarker*>* markers = m_pOwner->getMarkedRows().getMarkers(top + i);
            if (!markers) continue;
            for (RowMarker* marker : *markers) {
                QRect row(0, i * height, area.width(), height);
                if (marker->colorsRow()) painter.fillRect(row, markerColor(marker));
                else paintMarginDot(painter, row, marker);
            }
        }
    }

    JScrollComponent* m_pOwner;
};

bool ScrollClient::mouseInput(QMouseEvent* event, int clicks) {
    // A handler may drop the last outside reference to the component; this one keeps it alive
    // until the event has been delivered.
    SmartObject<JScrollComponent> keep(m_pOwner);
    // Pressed is the starting value, so a double click event from Qt also arrives as a press, with
    // its number in clicks.
    int id = MouseEvent::MOUSE_PRESSED;
    if (event->type() == QEvent::MouseButtonRelease) id = MouseEvent::MOUSE_RELEASED;
    if (event->type() == QEvent::MouseMove) id = event->buttons() ? MouseEvent::MOUSE_DRAGGED : MouseEvent::MOUSE_MOVED;
    int mods = modifiersOf(event->modifiers());
    if (event->buttons() & Qt::LeftButton) mods |= MouseEvent::BUTTON1_MASK;
    if (event->buttons() & Qt::RightButton) mods |= MouseEvent::BUTTON3_MASK;
    QPoint at = event->position().toPoint();
    bool popup = event->button() == Qt::RightButton && id == MouseEvent::MOUSE_PRESSED;
    SmartObject<MouseEvent> e = makeObject<MouseEvent>(m_pOwner, id, QDateTime::currentMSecsSinceEpoch(), mods, at.x(), at.y(), clicks, popup);
    switch (id) {
    case MouseEvent::MOUSE_PRESSED: m_pOwner->mousePressed(e); break;
    case MouseEvent::MOUSE_RELEASED:
        m_pOwner->mouseReleased(e);
        // A click is delivered after the release, in this order, from the same event object.
        m_pOwner->mouseClicked(e);
        break;
    case MouseEvent::MOUSE_DRAGGED: m_pOwner->mouseDragged(e); break;
    default: m_pOwner->mouseMoved(e); break;
    }
    return true;
}

class ScrollPeer : public ComponentPeer {
public:
    ScrollPeer(JScrollComponent* owner, ScrollClient* client) : ComponentPeer(owner, new RowArea(client)), m_pClient(client) {}
    ~ScrollPeer() override {
        // The widget is detached before the client is deleted, so it cannot call a dead client
        // while the base class finishes with it.
        if (auto* area = static_cast<RowArea*>(widget())) area->detach();
        delete m_pClient;
    }

private:
    ScrollClient* m_pClient;
};

// The cast relies on ScrollPeer, which creates its widget as a RowArea.
RowArea* areaOf(ComponentPeer* peer) { return peer ? static_cast<RowArea*>(peer->widget()) : nullptr; }

}  // namespace

JScrollComponent::JScrollComponent()
    : m_nHorzIncrement(1), m_nHorzMax(0), m_nRowHeight(16), m_nRowCount(0), m_nTopRow(0), m_nHorzPos(0),
      m_pScrollContainer(nullptr) {
    m_background = Color::white;
}

// Runs while this class's members still exist, because the client of a live widget calls back into
// them.
JScrollComponent::~JScrollComponent() { JScrollComponent::removeNotify(); }

void JScrollComponent::addNotify() { getPeer(); }

void JScrollComponent::removeNotify() { JContainer::removeNotify(); }

// Draws nothing itself; paintArea has already put down background and markers when it calls this.
void JScrollComponent::update(Graphics*) {}

void JScrollComponent::repaint() { repaintRows(m_pPeer); }

void JScrollComponent::setBounds(int x, int y, int width, int height) { JContainer::setBounds(x, y, width, height); }

void JScrollComponent::mouseClicked(MouseEvent*) {}
void JScrollComponent::mousePressed(MouseEvent*) {}
void JScrollComponent::mouseReleased(MouseEvent*) {}
void JScrollComponent::mouseEntered(MouseEvent*) {}
void JScrollComponent::mouseExited(MouseEvent*) {}
void JScrollComponent::mouseDragged(MouseEvent*) {}
void JScrollComponent::mouseMoved(MouseEvent*) {}

// The size of the viewport, without scroll bars, or 0 by 0 when there is no widget.
Dimension JScrollComponent::getItemListSize() {
    RowArea* area = hasPeer() ? areaOf(m_pPeer) : nullptr;
    if (!area) return Dimension(0, 0);
    return Dimension(area->viewport()->width(), area->viewport()->height());
}

void JScrollComponent::setHorzIncrement(int pixels) {
    m_nHorzIncrement = std::max(1, pixels);
    syncScrollBars();
}

void JScrollComponent::setHorzMax(int steps) {
    m_nHorzMax = std::max(0, steps);
    // A smaller range pulls the position back with it: position 8 with a new maximum of 5 becomes
    // 5.
    m_nHorzPos = std::min(m_nHorzPos, m_nHorzMax);
    syncScrollBars();
}

void JScrollComponent::setRowHeight(int pixels) {
    // Never below 1: getRowsPerPage divides by it, and the marker loop would not end with a height
    // of 0.
    m_nRowHeight = std::max(1, pixels);
    syncScrollBars();
}

void JScrollComponent::setRowCount(int rows) {
    m_nRowCount = std::max(0, rows);
    // Keeps the top row on an existing row. Shrinking to 10 rows moves top row 12 to 9; with 0
    // rows the inner result is -1 and the outer limit makes it 0.
    m_nTopRow = std::max(0, std::min(m_nTopRow, m_nRowCount - 1));
    syncScrollBars();
}

void JScrollComponent::setTopRow(int row) {
    m_nTopRow = std::max(0, std::min(row, std::max(0, m_nRowCount - 1)));
    syncScrollBars();
}

void JScrollComponent::setHorzPos(int steps) {
    m_nHorzPos = std::max(0, std::min(steps, m_nHorzMax));
    syncScrollBars();
}

// Counts whole rows, but at least 1, also without a widget: a view 100 high with rows of 16 gives
// 6.
int JScrollComponent::getRowsPerPage() {
    Dimension size = getItemListSize();
    return std::max(1, size.m_nHeight / m_nRowHeight);
}

// Scrolls as little as needed. With top row 0 and 10 rows per page, row 12 gives top row 3, so
// that rows 3 to 12 show; a row already in view changes nothing.
void JScrollComponent::ensureRowVisible(int row) {
    if (row < m_nTopRow) setTopRow(row);
    else if (row >= m_nTopRow + getRowsPerPage()) setTopRow(row - getRowsPerPage() + 1);
}

// Shifts drawing from content to view coordinates. With top row 3 and height 16, content moves up
// by 48 pixels.
void JScrollComponent::translate(Graphics* g) {
    if (g) g->translate(-m_nHorzPos * m_nHorzIncrement, -m_nTopRow * m_nRowHeight);
}

// The inverse, for points such as the mouse position: with the same values y 10 becomes 58, which
// lies in row 3. Either pointer may be null.
void JScrollComponent::translate(int* x, int* y) const {
    if (x) *x += m_nHorzPos * m_nHorzIncrement;
    if (y) *y += m_nTopRow * m_nRowHeight;
}

void JScrollComponent::addRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.addRowMarker(row, marker)) repaint();
}

void JScrollComponent::removeRowMarker(int row, RowMarker* marker) {
    if (m_markedRows.removeRowMarker(row, marker)) repaint();
}

void JScrollComponent::removeAll(RowMarker* marker) {
    m_markedRows.removeAllMarkers(marker);
    // removeAllMarkers does not tell whether it found anything, so this repaints in either case.
    repaint();
}

void JScrollComponent::addListListener(IListListener* listener) {
    if (listener) m_listListeners.push_back(listener);
}

void JScrollComponent::removeListListener(IListListener* listener) {
    // Removes every entry of the listener, also when it was added more than once.
    m_listListeners.erase(std::remove(m_listListeners.begin(), m_listListeners.end(), listener), m_listListeners.end());
}

std::vector<uint32_t> JScrollComponent::paintToPixels(int* width, int* height) {
    Dimension size = getItemListSize();
    // At least one pixel each way, since a QPainter cannot work on an empty image.
    QImage image(std::max(1, size.m_nWidth), std::max(1, size.m_nHeight), QImage::Format_ARGB32);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        RowArea* area = hasPeer() ? areaOf(m_pPeer) : nullptr;
        if (area) {
            // A painter on an image does not take the widget's font by itself, so it is set to
            // match the screen.
            painter.setFont(area->font());
            area->client()->paintArea(painter, image.rect());
        }
    }
    *width = image.width();
    *height = image.height();
    // Pixels go in line by line from the top; the one at x, y ends up at index y * width + x.
    std::vector<uint32_t> out(static_cast<size_t>(image.width()) * image.height());
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(reinterpret_cast<const uint32_t*>(image.constScanLine(y)), image.width(), out.begin() + static_cast<size_t>(y) * image.width());
    return out;
}

// The widget reports a position it already has, so the values are stored without going through
// syncScrollBars again. The container is told last, when the getters already give the new
// position.
void JScrollComponent::scrolledTo(int topRow, int horzPos) {
    m_nTopRow = topRow;
    m_nHorzPos = horzPos;
    if (m_pScrollContainer) m_pScrollContainer->paneScrolled(this, topRow, horzPos);
}

// Off the UI thread the widget must not be touched directly, so the stored values stay and a
// repaint is asked for instead.
void JScrollComponent::syncScrollBars() {
    if (!hasPeer() || !isUiThread()) {
        repaint();
        return;
    }
    areaOf(m_pPeer)->sync(m_nTopRow, m_nHorzPos);
}

// The peer takes ownership of the client and deletes it in its destructor.
ComponentPeer* JScrollComponent::createPeer() { return new ScrollPeer(this, new ScrollClient(this)); }

void JScrollComponent::applyState() {
    JComponent::applyState();
    // Hands over a position that may have been set before the widget existed.
    areaOf(m_pPeer)->sync(m_nTopRow, m_nHorzPos);
}

void registerScrollComponentClasses() {
    registerSharedClass<RowMarker>();
    JScrollComponent::registerCodeObject();
}
