// The model of the debugger panes' watch grid: one row per watched name,
// column 1 the name the user typed, column 2 its value while the program
// is stopped, and one empty entry row always last. Grid row 0 is the
// header, so record i is grid row i + 1. The names are kept per debugged
// file or file set in the process-wide debugger object.
#pragma once

#include "TableObjects.h"
#include "larkwin/Grid.h"

class IDebugger;

class Table_Watch : public Table_Objects {
public:
    // The grid's columns: row headers, "Name", "Value".
    static constexpr int kGridColumns = 3;
    static constexpr int kNameColumn = 1;
    static constexpr int kValueColumn = 2;

    Table_Watch() : m_grid(nullptr), m_modified(false) {}
    // Saves the names under the key when they were edited.
    ~Table_Watch() override;

    // --- IEditTable -----------------------------------------------------------------
    // The entry row is never removed (none is answered).
    IEditRecord* removeRow(int row) override;
    // Names only, and only while the current debugger is stopped.
    bool isCellEditable(int row, int column) override;
    void setText(int row, int column, const String& text) override;

    // Appends a new empty row made by newStringRow.
    virtual int appendEmptyRow();

    // Fills the rows with the names kept under the key, then the entry row.
    void load(const String& key);
    // Keeps the non-empty names under the key (none removes the key).
    void save(const String& key);
    // Evaluates every name again while the current debugger is stopped.
    void refresh();
    using Table_Objects::setValue;
    // Shows a debugger's value in column 2 of a row: a plain value's text,
    // an object's class name, else nothing.
    void setValue(int row, Object* value, bool redraw);

    // Set by the panes; not counted.
    void setGrid(IGridView* grid) { m_grid = grid; }
    IGridView* getGrid() const { return m_grid; }
    String getKey() const { return m_key; }
    bool isModified() const { return m_modified; }

private:
    String nameAt(int row);
    // The debugger's value of a name, none for a name that is empty once it
    // is made fit for the debugger console.
    SmartObject<Object> evaluate(IDebugger* debugger, const String& name);
    void resizeGrid(int rows);
    void redrawValue(int row);

    IGridView* m_grid;
    String m_key;
    bool m_modified;
};
