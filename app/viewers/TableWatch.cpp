/*
 * Keeps a list of watched names beside their values, as rows of texts with a name column and a
 * value column. load() and save() exchange the names with the global debugger under a key, and
 * values are evaluated only while the program is stopped. The last row is kept empty for typing:
 * filling it appends another, and it cannot be removed. The grid has one row more than the table,
 * so each change in the number of rows is followed by a resize.
 */
#include "TableWatch.h"

#include "debug/DebuggerRecords.h"
#include "debug/ObjectDebugger.h"
#include "props/ObjectValue.h"
#include "util/Vector.h"

namespace TableWatchLocal {
namespace {

// The current debugger while the program is stopped, else none.
IDebugger* stoppedDebugger() {
    IDebugger* debugger = globalObjectDebugger()->getDebugger();
    return debugger && debugger->isSuspended() ? debugger : nullptr;
}

}  // namespace
}  // namespace TableWatchLocal

// Names typed without a file to key them by are not kept.
Table_Watch::~Table_Watch() {
    if (m_modified && !m_key.isEmpty()) save(m_key);
}

// --- Loading and saving -----------------------------------------------------------------

void Table_Watch::load(const String& key) {
    m_key = key;
    int names = 0;
    if (VectorString* list = globalObjectDebugger()->getModule(key)) {
        for (int i = 0; i < list->size(); ++i) {
            int row = appendEmptyRow();
            // Calls the base class directly: this class's setText() would mark the list modified,
            // evaluate the name and append another empty row each time.
            Table_Objects::setText(row, kNameColumn, list->get(i));
            ++names;
        }
    }
    appendEmptyRow();
    // Three names fill rows 0 to 2 and the empty row is row 3; those 4 rows and the grid's extra
    // one make 5.
    resizeGrid(names + 2);
}

void Table_Watch::save(const String& key) {
    ObjectDebugger* debugger = globalObjectDebugger();
    if (getRowCount() == 0) {
        debugger->removeModule(key);
        return;
    }
    SmartObject<VectorString> names = makeObject<VectorString>();
    for (int row = 0; row < getRowCount(); ++row) {
        String name = nameAt(row);
        // Leaves out the empty row at the end and any name that was blanked.
        if (!name.isEmpty()) names->add(name);
    }
    debugger->setModule(key, names.get());
}

// --- Values -------------------------------------------------------------------------------

void Table_Watch::refresh() {
    IDebugger* debugger = TableWatchLocal::stoppedDebugger();
    // While the program runs, the values of the last stop stay on display.
    if (!debugger) return;
    for (int row = 0; row < getRowCount(); ++row) {
        String name = nameAt(row);
        if (!name.isEmpty()) setValue(row, evaluate(debugger, name).get(), false);
    }
    if (m_grid) m_grid->redraw();
}

// Shows the text of a VarDataOther and the class name of a VarDataObject. Anything else, null
// included, leaves the shown value null and so blanks the cell.
void Table_Watch::setValue(int row, Object* value, bool redraw) {
    SmartObject<ObjectString> shown;
    if (value && VarDataOther::s_class.isKindOf(value))
        shown = makeObject<ObjectString>(static_cast<VarDataOther*>(value)->m_strValue);
    else if (value && VarDataObject::s_class.isKindOf(value))
        shown = makeObject<ObjectString>(static_cast<VarDataObject*>(value)->m_strTypeClassName);
    Table_Objects::setValue(row, kValueColumn, static_cast<Object*>(shown.get()));
    if (redraw) redrawValue(row);
}

SmartObject<Object> Table_Watch::evaluate(IDebugger* debugger, const String& name) {
    String expression = debuggerConsoleText(name);
    if (expression.isEmpty()) return SmartObject<Object>();
    return debugger->evaluate(expression);
}

// --- Editing --------------------------------------------------------------------------------

bool Table_Watch::isCellEditable(int row, int column) {
    return TableWatchLocal::stoppedDebugger() && column == kNameColumn && row <= getRowCount();
}

void Table_Watch::setText(int row, int column, const String& text) {
    Table_Objects::setText(row, column, text);
    if (column == kNameColumn) {
        m_modified = true;
        IDebugger* debugger = text.isEmpty() ? nullptr : TableWatchLocal::stoppedDebugger();
        if (debugger) {
            setValue(row, evaluate(debugger, text).get(), true);
        } else {
            // A name that cannot be evaluated now must not keep the value of the name it replaced.
            Table_Objects::setValue(row, kValueColumn, nullptr);
            redrawValue(row);
        }
    }
    int count = getRowCount();
    if (row == count - 1 && !text.isEmpty()) {
        appendEmptyRow();
        // The count was taken before the append: typing into row 3 of 4 gives 5 rows and a grid of
        // 6.
        resizeGrid(count + 2);
    }
}

IEditRecord* Table_Watch::removeRow(int row) {
    int count = getRowCount();
    if (row == count - 1) return nullptr;
    IEditRecord* removed = Table_Objects::removeRow(row);
    if (!removed) return nullptr;
    m_modified = true;
    // Again the count from before: removing one of 4 rows leaves 3, and the grid needs 4.
    resizeGrid(count);
    return removed;
}

int Table_Watch::appendEmptyRow() {
    IEditRecord* record = newStringRow();
    int row = addRow(record);
    record->Release();  // the table holds the row now
    return row;
}

// --- Steps ---------------------------------------------------------------------------------

String Table_Watch::nameAt(int row) {
    // getRow() hands out a reference, released below once the name has been copied.
    IBrowseRecord* record = getRow(row);
    if (!record) return String();
    String name = record->getText(kNameColumn);
    record->Release();
    return name;
}

void Table_Watch::resizeGrid(int rows) {
    if (m_grid) m_grid->setGridSize(rows, kGridColumns);
}

void Table_Watch::redrawValue(int row) {
    // The column comes first here, unlike in setGridSize(). Table row 0 is drawn in grid row 1.
    if (m_grid) m_grid->redrawCell(kValueColumn, row + 1);
}
