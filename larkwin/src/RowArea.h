// The widget behind the layer's row views (tree, grid, scroll components):
// a scrolled area that scrolls by rows vertically and by pixels (or steps)
// horizontally and hands painting and input to its client. Only the rows
// on screen are ever painted, so views of any size scroll at once.
#pragma once

#include <QAbstractScrollArea>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "Peers.h"
#include "larkwin/ScrollComponent.h"

// The fill behind a selected row or cell.
inline const QColor kSelectionColour(0x33, 0x66, 0xCC);

class RowAreaClient {
public:
    virtual ~RowAreaClient() = default;
    virtual void paintArea(QPainter& painter, const QRect& area) = 0;
    // Rows scrolled by the vertical bar, and the horizontal range in steps.
    virtual int scrollRowCount() = 0;
    virtual int horizontalRange(int viewportWidth) = 0;
    virtual int horizontalStep() { return 1; }
    // Pixels above the scrolled rows (a fixed header).
    virtual int fixedHeight() { return 0; }
    virtual int scrollRowHeight() = 0;
    virtual void scrolled(int topRow, int horizontal) = 0;
    // Input; true when handled.
    virtual bool mouseInput(QMouseEvent*, int /*clicks*/) { return false; }
    virtual bool keyInput(QKeyEvent*) { return false; }
    virtual void contextMenu(const QPoint&) {}
    virtual void focusChanged(bool) {}
};

class RowArea : public QAbstractScrollArea, public ContentSized {
public:
    explicit RowArea(RowAreaClient* client) : m_pClient(client) {
        setFocusPolicy(Qt::StrongFocus);
        viewport()->setMouseTracking(false);
        setContextMenuPolicy(Qt::DefaultContextMenu);
    }
    void detach() { m_pClient = nullptr; }
    RowAreaClient* client() const { return m_pClient; }

    QSize contentSize() const override {
        if (!m_pClient) return sizeHint();
        constexpr int kScreenfulOfRows = 60;
        int rows = std::min(m_pClient->scrollRowCount(), kScreenfulOfRows);
        int frame = 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
        return QSize(m_pClient->horizontalRange(0) + frame,
                     m_pClient->fixedHeight() + rows * std::max(1, m_pClient->scrollRowHeight()) + frame);
    }

    int rowsPerPage() const {
        if (!m_pClient) return 1;
        int h = std::max(1, m_pClient->scrollRowHeight());
        return std::max(1, (viewport()->height() - m_pClient->fixedHeight()) / h);
    }

    // Brings the bars in line with the client's size and position.
    void sync(int topRow, int horizontal) {
        if (!m_pClient) return;
        m_bSyncing = true;
        int page = rowsPerPage();
        verticalScrollBar()->setRange(0, std::max(0, m_pClient->scrollRowCount() - page));
        verticalScrollBar()->setPageStep(page);
        verticalScrollBar()->setSingleStep(1);
        verticalScrollBar()->setValue(topRow);
        horizontalScrollBar()->setRange(0, std::max(0, m_pClient->horizontalRange(viewport()->width())));
        horizontalScrollBar()->setSingleStep(std::max(1, m_pClient->horizontalStep()));
        horizontalScrollBar()->setPageStep(std::max(1, viewport()->width()));
        horizontalScrollBar()->setValue(horizontal);
        m_bSyncing = false;
        viewport()->update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(viewport());
        if (m_pClient) m_pClient->paintArea(painter, viewport()->rect());
    }
    // A view made taller may hold every row: the bar's range shrinks and
    // takes its value with it. The client follows, or the rows above its
    // old top would stay out of reach of the bar and the wheel.
    void resizeEvent(QResizeEvent* event) override {
        QAbstractScrollArea::resizeEvent(event);
        if (!m_pClient) return;
        int top = verticalScrollBar()->value(), left = horizontalScrollBar()->value();
        sync(top, left);
        int newTop = verticalScrollBar()->value(), newLeft = horizontalScrollBar()->value();
        if (newTop != top || newLeft != left) m_pClient->scrolled(newTop, newLeft);
    }
    void scrollContentsBy(int, int) override {
        if (m_pClient && !m_bSyncing) m_pClient->scrolled(verticalScrollBar()->value(), horizontalScrollBar()->value());
        viewport()->update();
    }
    void mousePressEvent(QMouseEvent* event) override { mouse(event, 1); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { mouse(event, 2); }
    void mouseReleaseEvent(QMouseEvent* event) override { mouse(event, 1); }
    void mouseMoveEvent(QMouseEvent* event) override { mouse(event, 1); }
    void keyPressEvent(QKeyEvent* event) override {
        if (!m_pClient || !m_pClient->keyInput(event)) QAbstractScrollArea::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusInEvent(event);
        if (m_pClient) m_pClient->focusChanged(true);
    }
    void focusOutEvent(QFocusEvent* event) override {
        QAbstractScrollArea::focusOutEvent(event);
        if (m_pClient) m_pClient->focusChanged(false);
    }

private:
    void mouse(QMouseEvent* event, int clicks) {
        if (!m_pClient || !m_pClient->mouseInput(event, clicks)) event->ignore();
    }

    RowAreaClient* m_pClient;
    bool m_bSyncing = false;
};

inline void RowArea::contextMenuEvent(QContextMenuEvent* event) {
    if (m_pClient) m_pClient->contextMenu(event->pos());
}

// Repaints the rows of a row view's widget; posted from other threads.
inline void repaintRows(ComponentPeer* peer) {
    if (!peer || !peer->widget()) return;
    QPointer<QWidget> viewport = static_cast<QAbstractScrollArea*>(peer->widget())->viewport();
    runOnUiThread([viewport] {
        if (viewport) viewport->update();
    });
}

inline QColor markerColor(const RowMarker* marker) { return toQColor(marker->getColor()); }

// A marker of kind 1: a round dot at the left of its row.
inline void paintMarginDot(QPainter& painter, const QRect& row, const RowMarker* marker) {
    int d = std::max(4, std::min(row.height() - 4, 10));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(markerColor(marker));
    painter.drawEllipse(row.x() + 2, row.y() + (row.height() - d) / 2, d, d);
    painter.restore();
}
