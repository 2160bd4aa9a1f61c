// An editable table model that any grid browses: a list of records, each
// one value object per column (Record_Objects) or one text per column
// (Record_Strings). Owners set the column count, then fill row by row.
#pragma once

#include "larkwin/BrowseTable.h"
#include "core/Class.h"

class VectorObject;
class VectorString;

class Table_Objects : public WithInterfaces<CodeObject, IBrowseTable, IEditTable> {
    LARK_DECLARE_CLASS(Table_Objects)
    LARK_DECLARE_INTERFACE_MAP()
public:
    Table_Objects();
    ~Table_Objects() override;

    // --- IBrowseTable -------------------------------------------------------
    int getRowCount() override;
    IBrowseRecord* getRow(int row) override;

    // --- IEditTable ---------------------------------------------------------
    // A Record_Objects of the column count, not yet added; the caller's.
    IEditRecord* newRow() override;
    int addRow(IEditRecord* record) override;
    IEditRecord* removeRow(int row) override;
    bool isCellEditable(int, int) override { return true; }
    void setText(int row, int column, const String& text) override;
    void setValue(int row, int column, Object* value) override;

    // A Record_Strings of column-count empty texts; the caller's.
    IEditRecord* newStringRow();

    // Set by the owner before it makes rows.
    int m_nColumns;

private:
    // The row's edit side, no reference; null for a bad row.
    IEditRecord* editRecord(int row);

    VectorObject* m_pRows;  // the records' identities, one reference each
};

class Record_Objects : public WithInterfaces<CodeObject, IBrowseRecord, IEditRecord> {
    LARK_DECLARE_CLASS(Record_Objects)
    LARK_DECLARE_INTERFACE_MAP()
public:
    Record_Objects();
    explicit Record_Objects(int columns);
    ~Record_Objects() override;

    int getColumnCount() override;
    String getText(int column) override;
    bool canEdit() override { return true; }
    void setText(int column, const String& text) override;
    void setValue(int column, Object* value) override;

private:
    VectorObject* m_pValues;
};

class Record_Strings : public WithInterfaces<CodeObject, IBrowseRecord, IEditRecord> {
    LARK_DECLARE_CLASS(Record_Strings)
    LARK_DECLARE_INTERFACE_MAP()
public:
    Record_Strings();
    ~Record_Strings() override;

    int getColumnCount() override;
    String getText(int column) override;
    bool canEdit() override { return true; }
    void setText(int column, const String& text) override;
    void setValue(int column, Object* value) override;
    // Appends a column's text.
    void addText(const String& text);

private:
    VectorString* m_pTexts;  // owned, or none before the first text
};
