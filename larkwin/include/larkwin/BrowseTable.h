// The table interfaces the grid reads and edits through. Their identifiers
// belong to the object library; the models that answer them live with the
// viewers.
#pragma once

#include "core/Object.h"
#include "lang/String.h"

class IBrowseRecord : public IUnknown {
public:
    virtual int getColumnCount() = 0;
    // 1-based; empty text outside 1 to the column count.
    virtual String getText(int column) = 0;

protected:
    ~IBrowseRecord() = default;
};

class IBrowseTable : public IUnknown {
public:
    virtual int getRowCount() = 0;
    // The record of a 0-based row with a reference for the caller, or null
    // outside the rows.
    virtual IBrowseRecord* getRow(int row) = 0;

protected:
    ~IBrowseTable() = default;
};

class IEditRecord : public IUnknown {
public:
    virtual bool canEdit() = 0;
    virtual void setText(int column, const String& text) = 0;
    virtual void setValue(int column, Object* value) = 0;

protected:
    ~IEditRecord() = default;
};

class IEditTable : public IUnknown {
public:
    virtual IEditRecord* newRow() = 0;
    virtual int addRow(IEditRecord* record) = 0;
    // Takes a 0-based row out and hands its record over with a reference;
    // null for a bad row.
    virtual IEditRecord* removeRow(int row) = 0;
    virtual bool isCellEditable(int row, int column) = 0;
    virtual void setText(int row, int column, const String& text) = 0;
    virtual void setValue(int row, int column, Object* value) = 0;

protected:
    ~IEditTable() = default;
};
