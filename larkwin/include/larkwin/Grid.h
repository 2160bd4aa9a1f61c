// The grid control "JGridControl": rows read one at a time through a browse
// table, only the rows on screen, under a header row 0 taken from a header
// record; column 0 holds row headers (the models leave it empty). Cell looks
// come from "GridCellImpl" objects: per cell from a cell provider, per
// column, for all columns, or the header row. Column widths are floats in
// average characters; a negative width is fixed (the user cannot drag it),
// 1000 or more takes the rest of the width.
#pragma once

#include <map>
#include <vector>

#include "larkwin/BrowseTable.h"
#include "larkwin/ScrollComponent.h"

class ImageList;
class IEditTable;

class LARKWIN_API ICellProperties : public IUnknown {
public:
    enum Alignment { ALIGN_LEFT = 4, ALIGN_CENTER = 5, ALIGN_RIGHT = 6 };

    virtual void setAlignment(int alignment) = 0;
    virtual int getAlignment() = 0;
    // -1 for none.
    virtual void setImageIndex(int index) = 0;
    virtual int getImageIndex() = 0;
    virtual void setFont(Font* font) = 0;
    // No reference; null for the grid's font.
    virtual Font* getFont() = 0;
    virtual void setBold(bool bold) = 0;
    virtual bool isBold() = 0;
    virtual void setTextColor(Color color) = 0;
    virtual Color getTextColor() = 0;
    virtual void setBackground(Color color) = 0;
    virtual bool getBackground(Color* color) = 0;
    // Back to the defaults: left, no image, no font, black on no colour.
    virtual void reset() = 0;

protected:
    ~ICellProperties() = default;
};

// Asked for the looks of each cell as it is painted.
class LARKWIN_API ICellProvider : public IUnknown {
public:
    // Properties with a reference for the grid, or null for the defaults.
    virtual ICellProperties* getCellProperties(int column, int row) = 0;

protected:
    ~ICellProvider() = default;
};

extern LARKWIN_API const IID IID_ICellProperties;
extern LARKWIN_API const IID IID_ICellProvider;

class LARKWIN_API GridCellImpl : public WithInterfaces<CodeObject, ICellProperties> {
    LARK_DECLARE_CLASS(GridCellImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    GridCellImpl() { GridCellImpl::reset(); }
    ~GridCellImpl() override;

    void setAlignment(int alignment) override { m_nAlignment = alignment; }
    int getAlignment() override { return m_nAlignment; }
    void setImageIndex(int index) override { m_nImage = index; }
    int getImageIndex() override { return m_nImage; }
    void setFont(Font* font) override;
    Font* getFont() override { return m_pFont; }
    void setBold(bool bold) override { m_bBold = bold; }
    bool isBold() override { return m_bBold; }
    void setTextColor(Color color) override { m_text = color; }
    Color getTextColor() override { return m_text; }
    void setBackground(Color color) override {
        m_background = color;
        m_bBackground = true;
    }
    bool getBackground(Color* color) override;
    void reset() override;

private:
    int m_nAlignment;
    int m_nImage;
    Font* m_pFont = nullptr;
    bool m_bBold;
    Color m_text;
    Color m_background;
    bool m_bBackground;
};

struct GridCell {
    int column;
    int row;
};

class LARKWIN_API IGridControl : public IUnknown {
public:
    // An object answering IBrowseTable (and IBrowseRecord for its header),
    // or null to clear the grid.
    virtual void setObject(Object* object) = 0;
    // 1: cells are edited through the table's IEditTable.
    virtual void setEditable(int editable) = 0;
    virtual void setViewerEvents(IViewerEvents* events) = 0;
    virtual IViewerEvents* getViewerEvents() = 0;

protected:
    ~IGridControl() = default;
};

class LARKWIN_API IGridTable : public IUnknown {
public:
    // Held counted; the row count follows the table's.
    virtual void setBrowseTable(IBrowseTable* table) = 0;
    virtual IBrowseTable* getBrowseTable() = 0;
    // Held counted; gives the column count and the texts of row 0.
    virtual void setHeaderRecord(IBrowseRecord* header) = 0;
    virtual IBrowseRecord* getHeaderRecord() = 0;
    // A width the user cannot change when negative.
    virtual void setFixedColumnWidth(int column, float width) = 0;
    virtual float getColumnWidth(int column) = 0;
    virtual void setColumnWidth(int column, float width) = 0;
    // Properties to set (no reference): row -2 a column's, column -3 all
    // columns', (-3, 0) the header row's, (column, 0) one header cell's,
    // other pairs one cell's.
    virtual ICellProperties* getColumnCell(int column, int row) = 0;

protected:
    ~IGridTable() = default;
};

class LARKWIN_API IGridView : public IUnknown {
public:
    // 1: column 0 shows row numbers.
    virtual void setRowHeaders(int show) = 0;
    // 1: the row under the pointer is lit.
    virtual void setTrackRow(int track) = 0;
    // 1 a cell, 2 a whole row is selected.
    virtual void setSelectionMode(int mode) = 0;
    // Rows include the header row 0.
    virtual void setGridSize(int rows, int columns) = 0;
    virtual int getGridRowCount() = 0;
    virtual int getGridColumnCount() = 0;
    // Horizontal and vertical lines between cells (0 none).
    virtual void setGridLines(int horizontal, int vertical) = 0;
    // Whether the user may drag column widths and row heights.
    virtual void setResizable(int columns, int rows) = 0;
    // Before a new size: editing ends and measured columns are measured again.
    virtual void beginResize() = 0;
    virtual bool getSelectedCell(GridCell* cell) = 0;
    virtual void setSelectedCell(int column, int row) = 0;
    // 1: columns without a width take their header text's width.
    virtual void setAutoSize(int autoSize) = 0;
    virtual void redrawCell(int column, int row) = 0;
    virtual void redraw() = 0;
    // The first data row shown (1 at the top).
    virtual int getTopRow() = 0;
    virtual void setTopRow(int row) = 0;
    virtual void ensureCellVisible(int column, int row) = 0;
    // Widens each column the user may size to its widest text, the
    // header's included, as the grid draws it; no column gets narrower.
    virtual void fitColumnsToTexts() = 0;

protected:
    ~IGridView() = default;
};

class LARKWIN_API IGridDraw : public IUnknown {
public:
    virtual void setImageList(ImageList* images) = 0;
    // Not counted; null for none.
    virtual void setCellProvider(ICellProvider* provider) = 0;
    virtual ICellProvider* getCellProvider() = 0;

protected:
    ~IGridDraw() = default;
};

extern LARKWIN_API const IID IID_IGridControl;
extern LARKWIN_API const IID IID_IGridTable;
extern LARKWIN_API const IID IID_IGridView;
extern LARKWIN_API const IID IID_IGridDraw;

class LARKWIN_API JGridControl
    : public WithInterfaces<JComponent, IGridControl, IGridTable, IGridView, IGridDraw, RowsMarkable> {
    LARK_DECLARE_CLASS(JGridControl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    JGridControl();
    ~JGridControl() override;

    void setObject(Object* object) override;
    void setEditable(int editable) override { m_bEditable = editable != 0; }
    void setViewerEvents(IViewerEvents* events) override { m_pEvents = events; }
    IViewerEvents* getViewerEvents() override { return m_pEvents; }

    void setBrowseTable(IBrowseTable* table) override;
    IBrowseTable* getBrowseTable() override { return m_pTable; }
    void setHeaderRecord(IBrowseRecord* header) override;
    IBrowseRecord* getHeaderRecord() override { return m_pHeader; }
    void setFixedColumnWidth(int column, float width) override;
    float getColumnWidth(int column) override;
    void setColumnWidth(int column, float width) override;
    ICellProperties* getColumnCell(int column, int row) override;

    void setRowHeaders(int show) override;
    void setTrackRow(int track) override { m_bTrackRow = track != 0; }
    void setSelectionMode(int mode) override;
    void setGridSize(int rows, int columns) override;
    int getGridRowCount() override { return m_nRows; }
    int getGridColumnCount() override { return m_nColumns; }
    void setGridLines(int horizontal, int vertical) override;
    void setResizable(int columns, int rows) override;
    void beginResize() override;
    bool getSelectedCell(GridCell* cell) override;
    void setSelectedCell(int column, int row) override;
    void setAutoSize(int autoSize) override { m_bAutoSize = autoSize != 0; }
    void redrawCell(int column, int row) override;
    void redraw() override { repaint(); }
    int getTopRow() override { return m_nTopRow; }
    void setTopRow(int row) override;
    void ensureCellVisible(int column, int row) override;
    void fitColumnsToTexts() override;

    void setImageList(ImageList* images) override;
    void setCellProvider(ICellProvider* provider) override { m_pProvider = provider; }
    ICellProvider* getCellProvider() override { return m_pProvider; }

    // Marks by 0-based data row (grid row 1 is data row 0).
    void addRowMarker(int row, RowMarker* marker) override;
    void removeRowMarker(int row, RowMarker* marker) override;
    void removeAll(RowMarker* marker) override;

    void repaint() override;
    void removeNotify() override;

    // Editing, as the user does it: puts text into a cell through the
    // table's IEditTable when the grid is editable and the table allows it.
    bool editCell(int column, int row, const String& text);
    bool isCellEditable(int column, int row);
    // The user's line editor over a cell of a shown grid: a double click,
    // F2 or typing opens it, Enter or leaving it keeps the text (editCell),
    // Escape drops it.
    bool beginEdit(int column, int row);
    bool isEditing();
    String getEditText();
    void endEdit(bool keep);
    // Delete on the selected row: the table removes it.
    bool removeSelectedRow();

    // For the widget and the tests.
    String getCellText(int column, int row);
    int getRowHeight();
    int getColumnPixels(int column, int averageWidth, int viewportWidth);
    // Whether the column takes the width the others leave.
    bool takesRest(int column);
    int getRowsPerPage();
    int getSelectionMode() const { return m_nSelectionMode; }
    bool getTrackRow() const { return m_bTrackRow; }
    bool hasRowHeaders() const { return m_bRowHeaders; }
    bool hasGridLines(bool horizontal) const { return horizontal ? m_bHorizontalLines : m_bVerticalLines; }
    bool isEditable() const { return m_bEditable; }
    bool isColumnResizable() const { return m_bResizeColumns; }
    ImageList* getImageList() const { return m_pImages; }
    MarkedRows& getMarkedRows() { return m_markedRows; }
    // Rows read through the browse table since the last reset.
    int getRowReadCount() const { return m_nRowReads; }
    void resetRowReadCount() { m_nRowReads = 0; }
    // Reads one grid row (1 or more) into texts; false outside the table.
    bool readRow(int row, std::vector<String>* texts);
    // The looks of a cell, layered: all columns, column, header, provider.
    void cellLooks(int column, int row, GridCellImpl* out);
    void fireOpen(KeyEvent* event);
    void firePopup();
    void fireActivate();
    void scrolledTo(int top, int horizontal) {
        m_nTopRow = top + 1;
        m_nHorzPos = horizontal;
    }
    int getHorzPos() const { return m_nHorzPos; }
    void syncView();

protected:
    ComponentPeer* createPeer() override;
    void applyState() override;

private:
    int headerPixels(int column);
    int ownPixels(int column, int averageWidth);
    GridCellImpl* cellAt(std::map<long long, SmartObject<GridCellImpl>>& cells, int column, int row);
    static void layer(ICellProperties* from, GridCellImpl* out);
    IEditTable* editTable();

    IBrowseTable* m_pTable;
    IBrowseRecord* m_pHeader;
    ICellProvider* m_pProvider;
    IViewerEvents* m_pEvents;
    ImageList* m_pImages;
    int m_nRows;
    int m_nColumns;
    int m_nTopRow;
    int m_nHorzPos;
    GridCell m_selected;
    int m_nSelectionMode;
    bool m_bRowHeaders;
    bool m_bTrackRow;
    bool m_bHorizontalLines;
    bool m_bVerticalLines;
    bool m_bResizeColumns;
    bool m_bAutoSize;
    bool m_bEditable;
    int m_nRowReads;
    std::map<int, float> m_widths;
    std::map<long long, SmartObject<GridCellImpl>> m_cells;
    MarkedRows m_markedRows;
};

LARKWIN_API void registerGridClasses();
