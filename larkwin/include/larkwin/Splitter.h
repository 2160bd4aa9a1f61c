// Splitters and dock containers. "JSplitter" holds components in a grid of
// cells with sizes in pixels that the user can drag; as a dynamic splitter
// it makes its panes (at most 2 x 2) through a pane factory, all showing one
// document, and keeps their scrolling together. JDockContainer frames one
// component, can float in a window of its own and come back, and tells its
// close listeners when the user closes it.
#pragma once

#include <vector>

#include "larkwin/ScrollComponent.h"

// Makes the pane of a dynamic splitter at a row and column; the pane comes
// back through out with a reference for the splitter.
class LARKWIN_API IPaneFactory : public IUnknown {
public:
    virtual void createPane(Component** out, int row, int column) = 0;

protected:
    ~IPaneFactory() = default;
};

class LARKWIN_API ISplitter : public IUnknown {
public:
    // A grid of rows x columns cells; flags 0. Cells beyond the new grid
    // let their components go.
    virtual void setSplit(int rows, int columns, int flags) = 0;
    virtual int getRowCount() = 0;
    virtual int getColumnCount() = 0;
    // The size of the first columns / rows in pixels; the last takes the rest.
    virtual void setColumnWidth(int column, int pixels) = 0;
    virtual void setRowHeight(int row, int pixels) = 0;
    virtual int getColumnWidth(int column) = 0;
    virtual int getRowHeight(int row) = 0;
    // Puts a component into a cell (held counted); null empties the cell.
    virtual void setComponent(int row, int column, Component* component) = 0;
    // No reference; null for an empty cell.
    virtual Component* getComponent(int row, int column) = 0;
    // Width of the bars between cells and the margin around them, pixels.
    virtual void setBarMetrics(int barWidth, int margin) = 0;
    // Makes a dynamic splitter of at most maxRows x maxColumns panes, each at
    // least minimumSize in pixels (null: any size), made by the factory.
    virtual void setDynamic(int maxRows, int maxColumns, Dimension* minimumSize, IPaneFactory* factory) = 0;
    // Dynamic splitters: shows the panes up to and including the position,
    // making the ones missing; (0, 0) is a single pane.
    virtual void setPanePosition(int row, int column) = 0;
    // Back to one empty cell; a dynamic splitter keeps its pane (0, 0).
    virtual void reset() = 0;

protected:
    ~ISplitter() = default;
};

extern LARKWIN_API const IID IID_ISplitter;
extern LARKWIN_API const IID IID_IPaneFactory;

class LARKWIN_API JSplitter : public WithInterfaces<JComponent, ISplitter, IScrollContainer> {
    LARK_DECLARE_CLASS(JSplitter)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JSplitter();
    ~JSplitter() override;

    void setSplit(int rows, int columns, int flags) override;
    int getRowCount() override { return m_nRows; }
    int getColumnCount() override { return m_nColumns; }
    void setColumnWidth(int column, int pixels) override;
    void setRowHeight(int row, int pixels) override;
    int getColumnWidth(int column) override;
    int getRowHeight(int row) override;
    void setComponent(int row, int column, Component* component) override;
    Component* getComponent(int row, int column) override;
    void setBarMetrics(int barWidth, int margin) override;
    void setDynamic(int maxRows, int maxColumns, Dimension* minimumSize, IPaneFactory* factory) override;
    void setPanePosition(int row, int column) override;
    void reset() override;
    void paneScrolled(Component* pane, int topRow, int horizontal) override;

    void removeNotify() override;
    bool isDynamic() const { return m_pFactory != nullptr; }
    // Widths or heights the user dragged, for the widget.
    void sizesDragged(int row, const std::vector<int>& sizes);

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    JComponent* cell(int row, int column) const;
    void resizeCells(int rows, int columns);
    void detachCells();

    int m_nRows;
    int m_nColumns;
    std::vector<SmartObject<JComponent>> m_cells;
    std::vector<int> m_columnWidths;
    std::vector<int> m_rowHeights;
    int m_nBarWidth;
    int m_nMargin;
    int m_nMaxRows;
    int m_nMaxColumns;
    IPaneFactory* m_pFactory;
    bool m_bSyncing;
};

// Frames one component; with a caption (or a close listener) a strip on top
// holds a close button. Closing sends each close listener an ActionEvent
// with the listener's command text; the listener decides what goes.
class LARKWIN_API JDockContainer : public JContainer {
    LARK_DECLARE_CLASS(JDockContainer)
public:
    JDockContainer() : JDockContainer(nullptr, false) {}
    JDockContainer(Component* component, bool caption);
    ~JDockContainer() override;

    // Border width around the component in pixels (0 none).
    void setComponentBorder(int width);
    int getComponentBorder() const { return m_nBorder; }
    void addCloseListener(ActionListener* listener, const String& command);
    void removeCloseListener(ActionListener* listener);
    // Closes as the close button does.
    void close();
    Component* getDockedComponent() { return getComponent(0); }
    bool hasCaption() const { return m_bCaption || !m_closeListeners.empty(); }
    // Floats in a window of its own over the frame (the cells beside it take
    // its room), or comes back to its place; the caption's float button
    // does the same. Closing the floating window is closing the container.
    void setFloating(bool floating);
    bool isFloating() const { return m_bFloating; }
    void removeNotify() override;

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;
    void addChildPeer(JComponent* child, const String& position) override;

private:
    int m_nBorder;
    bool m_bCaption;
    bool m_bFloating = false;
    std::vector<std::pair<ActionListener*, String>> m_closeListeners;
};

LARKWIN_API void registerSplitterClasses();
