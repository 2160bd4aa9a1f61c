// A collection of objects as a table in the grid control: one row per
// object, one column per named value. Column names and row values come from
// the dispatcher's handlers of the row class unless a subclass gives them.
// VectorObjectTable is the model the grid browses.
#pragma once

#include "core/Uncounted.h"
#include "ComponentEx.h"
#include "larkwin/Grid.h"

class VectorString;
class VectorObject;

class VectorObjectTable : public WithInterfaces<CodeObject, IBrowseTable, IBrowseRecord> {
    LARK_DECLARE_CLASS(VectorObjectTable)
    LARK_DECLARE_INTERFACE_MAP()
public:
    VectorObjectTable();
    ~VectorObjectTable() override;

    // --- IBrowseTable -------------------------------------------------------
    int getRowCount() override;
    // The single row record, retargeted at the row; null outside the rows.
    IBrowseRecord* getRow(int row) override;

    // --- IBrowseRecord: the header ------------------------------------------
    // The names plus two, or 0 without names.
    int getColumnCount() override;
    String getText(int column) override;

    // The rows from a vector, collection, list, ordered vector or one object;
    // true when there is at least one row.
    bool setRows(Object* source);
    // No reference; null outside the rows.
    Object* getRowObject(int row) const;
    void setColumnNames(VectorString* names);
    VectorString* getColumnNames() const { return m_pNames; }
    int getNameCount() const;
    void setObjectActions(ObjectActions* actions) { m_pActions = actions; }
    ObjectActions* getObjectActions() const { return m_pActions; }
    void setFilter(IObjectFilter* filter) { m_pFilter = filter; }
    int getCurrentRow() const { return m_nCurrentRow; }

    // The values of a row object, one per column; null for none.
    virtual SmartObject<VectorObject> getRowValues(Object* row);
    virtual String formatValue(Object* value);

private:
    class RowRecord : public StaticUncounted<IBrowseRecord> {
    public:
        explicit RowRecord(VectorObjectTable* owner) : m_pOwner(owner) {}
        int getColumnCount() override;
        String getText(int column) override;

    private:
        VectorObjectTable* m_pOwner;
    };
    void takeElements(VectorObject* elements, bool share);

    ObjectActions* m_pActions;
    VectorString* m_pNames;   // owned
    VectorObject* m_pRows;    // owned
    int m_nCurrentRow;
    RowRecord m_record;
    VectorObject* m_pValues;  // owned: the current row's
    IObjectFilter* m_pFilter;
};

// Integers with digit groups: "1,000", "2,000,000", "1234,567,890".
String formatGroupedInteger(int64_t value);

class ObjectTableViewer : public ComponentEx {
    LARK_DECLARE_CLASS(ObjectTableViewer)
public:
    ObjectTableViewer();
    ~ObjectTableViewer() override;

    void show() override;
    void clear() override;
    Object* getSelectedObject() override;
    Object* getSelectedParent() override { return m_pObject; }
    bool afterCommand(int flags) override;
    void setObjectActions(ObjectActions* actions) override;

    virtual void setupColumns() {}
    // The object whose rows are shown; one reference for the caller.
    virtual SmartObject<Object> getRowSource() { return SmartObject<Object>(m_pObject); }
    // Properties of a cell, with a reference for the grid, or null.
    virtual ICellProperties* getCellProperties(int column, int row);

    void setColumnsFromClass(IClass* cls);
    void setColumnNames(VectorString* names);
    void setColumnWidth(int column, int width);
    void setColumn(int column, int width, int alignment);
    void setTable(VectorObjectTable* table);
    VectorObjectTable* getTable() const { return m_pTable; }
    IGridView* getGridView() const { return controlInterface<IGridView>(IID_IGridView); }
    IGridTable* getGridTable() const { return controlInterface<IGridTable>(IID_IGridTable); }

private:
    class CellProvider : public Uncounted<ICellProvider> {
    public:
        explicit CellProvider(ObjectTableViewer* owner) : m_pOwner(owner) {}
        ICellProperties* getCellProperties(int column, int row) override {
            return m_pOwner->getCellProperties(column, row);
        }

    private:
        ObjectTableViewer* m_pOwner;
    };
    void setupGrid();
    int columnCount() const;

    CellProvider m_cellProvider;
    VectorObjectTable* m_pTable;  // owned
    ICellProperties* m_pCell;     // owned
};

// Binds the viewer to vectors, linked lists and ordered vectors.
void registerObjectTableViewer(IDocViewerRegistryConfig* registry);
