// Scrolling row views: drawing (Graphics, FontMetrics), row markers, the
// notifications of list-like views, and JScrollComponent, the base of
// components that paint themselves in a scrolled area of rows.
#pragma once

#include <map>
#include <vector>

#include "larkwin/Component.h"

class QPainter;

// Sizes of text in a font, in pixels.
class LARKWIN_API FontMetrics {
public:
    // Metrics of a font (null: the default font). Needs the application.
    explicit FontMetrics(Font* font);
    ~FontMetrics();
    FontMetrics(const FontMetrics& other);
    FontMetrics& operator=(const FontMetrics& other);

    int stringWidth(const String& text) const;
    int getHeight() const;
    int getAscent() const;
    // The width of an average character, used for grid column widths.
    int getAverageWidth() const;

private:
    struct Data;
    Data* m_pData;
};

// Draws on a component while it paints. Coordinates are pixels from the
// top-left corner, shifted by translate.
class LARKWIN_API Graphics {
public:
    explicit Graphics(QPainter* painter);
    ~Graphics();
    Graphics(const Graphics&) = delete;
    Graphics& operator=(const Graphics&) = delete;

    void setColor(Color color);
    Color getColor() const { return m_color; }
    // Null: the component's font.
    void setFont(Font* font);
    FontMetrics getFontMetrics() const;
    void fillRect(int x, int y, int width, int height);
    void drawRect(int x, int y, int width, int height);
    void drawLine(int x1, int y1, int x2, int y2);
    // The text with its top-left corner at (x, y).
    void drawString(const String& text, int x, int y);
    void translate(int dx, int dy);
    QPainter* painter() const { return m_pPainter; }

private:
    QPainter* m_pPainter;
    Color m_color;
    SmartObject<Font> m_pFont;
};

// A mark on a row: kind 1 is a dot in the margin, kinds 4 and 7 colour the
// row in the marker's colour. Shared by every view that shows it.
class LARKWIN_API RowMarker : public ObjectRefCount {
    LARK_DECLARE_CLASS(RowMarker)
public:
    enum Kind { MARGIN_DOT = 1, ROW_COLOUR = 4, ROW_COLOUR_ALT = 7 };

    RowMarker() : m_nKind(MARGIN_DOT) {}
    RowMarker(int kind, Color color) : m_nKind(kind), m_color(color) {}

    int getKind() const { return m_nKind; }
    Color getColor() const { return m_color; }
    bool colorsRow() const { return m_nKind == ROW_COLOUR || m_nKind == ROW_COLOUR_ALT; }

private:
    int m_nKind;
    Color m_color;
};

// Markers by 0-based row. Each marker is held counted while it marks a row;
// a row carries a marker at most once. Look-ups cost log(rows marked), so
// views ask only for the rows they paint.
class LARKWIN_API MarkedRows {
public:
    MarkedRows() = default;
    ~MarkedRows();
    MarkedRows(const MarkedRows&) = delete;
    MarkedRows& operator=(const MarkedRows&) = delete;

    // False when the row carries the marker already or is negative.
    bool addRowMarker(int row, RowMarker* marker);
    bool removeRowMarker(int row, RowMarker* marker);
    // Takes the marker off every row.
    void removeAllMarkers(RowMarker* marker);
    void clear();
    bool hasMarker(int row, RowMarker* marker) const;
    // The markers of a row in the order they came; none for an unmarked row.
    const std::vector<RowMarker*>* getMarkers(int row) const;
    int getMarkedRowCount() const { return static_cast<int>(m_rows.size()); }
    // Rows move with inserted (count > 0) or removed (count < 0) rows at a
    // row; markers on removed rows go.
    void shiftRows(int row, int count);
    // The rows row .. row + count become one row at row: it keeps its own
    // markers when keepFirst, takes the last row's when keepLast; markers of
    // the rows between go.
    void joinRows(int row, int count, bool keepFirst, bool keepLast);

private:
    std::map<int, std::vector<RowMarker*>> m_rows;
};

class LARKWIN_API RowsMarkable : public IUnknown {
public:
    virtual void addRowMarker(int row, RowMarker* marker) = 0;
    virtual void removeRowMarker(int row, RowMarker* marker) = 0;
    virtual void removeAll(RowMarker* marker) = 0;

protected:
    ~RowsMarkable() = default;
};

extern LARKWIN_API const IID IID_RowsMarkable;

// What a row view tells its viewer: Enter and the other keys on the
// selection (the key event), a context menu, a double click that activates
// a row (a single click only selects), and rows dropped on a row. The four notifications
// come first, the reference operations after them.
class LARKWIN_API IViewerEvents {
public:
    virtual void openSelected(KeyEvent* event) = 0;
    virtual void showPopupMenu() = 0;
    virtual void activateSelected() = 0;
    virtual void viewerNotify(int row) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    virtual HRESULT QueryInterface(REFIID iid, void** ppv) = 0;

protected:
    ~IViewerEvents() = default;
};

// The same four notifications, from scrolled views of rows.
class LARKWIN_API IListListener : public IViewerEvents {
protected:
    ~IListListener() = default;
};

extern LARKWIN_API const IID IID_IViewerEvents;

class JScrollComponent;

// Keeps the panes of one container scrolling together: panes in a row
// share their top row, panes in a column their horizontal position.
class LARKWIN_API IScrollContainer : public IUnknown {
public:
    virtual void paneScrolled(Component* pane, int topRow, int horizontal) = 0;

protected:
    ~IScrollContainer() = default;
};

extern LARKWIN_API const IID IID_IScrollContainer;

// A component that paints itself over a scrolled area: the area holds
// getRowCount rows of getRowHeight pixels vertically and getHorzMax steps of
// getHorzIncrement pixels horizontally; update paints, translate shifts
// drawing (and points) by the scroll position. Mouse input comes to the
// virtual mouse operations, with the click count.
class LARKWIN_API JScrollComponent : public WithInterfaces<JContainer, RowsMarkable> {
    LARK_DECLARE_CLASS(JScrollComponent)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JScrollComponent();
    ~JScrollComponent() override;

    virtual void addNotify();
    void removeNotify() override;
    // Paints the visible area; the default fills it with the background.
    virtual void update(Graphics* g);
    void repaint() override;
    void setBounds(int x, int y, int width, int height) override;
    virtual void mouseClicked(MouseEvent* event);
    virtual void mousePressed(MouseEvent* event);
    virtual void mouseReleased(MouseEvent* event);
    virtual void mouseEntered(MouseEvent* event);
    virtual void mouseExited(MouseEvent* event);
    virtual void mouseDragged(MouseEvent* event);
    virtual void mouseMoved(MouseEvent* event);

    // The visible area's size (0 x 0 before the component is shown).
    Dimension getItemListSize();
    void setHorzIncrement(int pixels);
    int getHorzIncrement() const { return m_nHorzIncrement; }
    void setHorzMax(int steps);
    int getHorzMax() const { return m_nHorzMax; }
    void setRowHeight(int pixels);
    int getRowHeight() const { return m_nRowHeight; }
    void setRowCount(int rows);
    int getRowCount() const { return m_nRowCount; }
    int getTopRow() const { return m_nTopRow; }
    void setTopRow(int row);
    int getHorzPos() const { return m_nHorzPos; }
    void setHorzPos(int steps);
    // Whole rows that fit the visible area (at least 1).
    int getRowsPerPage();
    void ensureRowVisible(int row);
    // Shifts drawing by the scroll position, so the caller draws in the
    // coordinates of the whole area.
    void translate(Graphics* g);
    // Turns a point of the visible area into one of the whole area.
    void translate(int* x, int* y) const;

    void addRowMarker(int row, RowMarker* marker) override;
    void removeRowMarker(int row, RowMarker* marker) override;
    void removeAll(RowMarker* marker) override;
    MarkedRows& getMarkedRows() { return m_markedRows; }

    void addListListener(IListListener* listener);
    void removeListListener(IListListener* listener);
    int getListListenerCount() const { return static_cast<int>(m_listListeners.size()); }
    IListListener* getListListener(int index) const { return m_listListeners[index]; }
    void setScrollContainer(IScrollContainer* container) { m_pScrollContainer = container; }
    IScrollContainer* getScrollContainer() const { return m_pScrollContainer; }

    // Paints into a picture of the visible area's size, as the widget does
    // (for tests and benches without a screen); 0xAARRGGBB, rows top first.
    std::vector<uint32_t> paintToPixels(int* width, int* height);

    // For the widget.
    void scrolledTo(int topRow, int horzPos);
    void syncScrollBars();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    int m_nHorzIncrement;
    int m_nHorzMax;
    int m_nRowHeight;
    int m_nRowCount;
    int m_nTopRow;
    int m_nHorzPos;
    MarkedRows m_markedRows;
    std::vector<IListListener*> m_listListeners;
    IScrollContainer* m_pScrollContainer;
};

LARKWIN_API void registerScrollComponentClasses();
