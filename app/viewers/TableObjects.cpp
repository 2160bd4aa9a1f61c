/*
 * Stores a table as a vector of reference-counted records and reaches each record through
 * QueryInterface, once for browsing and once for editing. Rows count from 0 and columns from 1,
 * and a position out of range is ignored or answered with null or an empty text. Record_Objects
 * keeps a value object per column and turns it into text on reading, while Record_Strings turns
 * values into text on writing. The column count has to be set before rows are made, since a record
 * gets its width when it is created and setting a cell does not widen it.
 */
#include "TableObjects.h"

#include "props/ObjectValue.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(Table_Objects, CodeObject)
LARK_IMPLEMENT_CLASS(Record_Objects, CodeObject)
LARK_IMPLEMENT_CLASS(Record_Strings, CodeObject)

LARK_BEGIN_INTERFACE_MAP(Table_Objects, CodeObject)
LARK_INTERFACE(Table_Objects, IBrowseTable)
LARK_INTERFACE(Table_Objects, IEditTable)
LARK_END_INTERFACE_MAP()

LARK_BEGIN_INTERFACE_MAP(Record_Objects, CodeObject)
LARK_INTERFACE(Record_Objects, IBrowseRecord)
LARK_INTERFACE(Record_Objects, IEditRecord)
LARK_END_INTERFACE_MAP()

LARK_BEGIN_INTERFACE_MAP(Record_Strings, CodeObject)
LARK_INTERFACE(Record_Strings, IBrowseRecord)
LARK_INTERFACE(Record_Strings, IEditRecord)
LARK_END_INTERFACE_MAP()

namespace TableObjectsLocal {
namespace {

// A pointer found here carries the reference QueryInterface added, so each caller must release it
// or pass it on. Null stands for both a missing object and a missing interface.
template <class I>
I* ask(IUnknown* unknown, REFIID iid) {
    void* found = nullptr;
    if (!unknown || unknown->QueryInterface(iid, &found) != S_OK) return nullptr;
    return static_cast<I*>(found);
}

}  // namespace
}  // namespace TableObjectsLocal

// --- Table_Objects ----------------------------------------------------------------------

Table_Objects::Table_Objects() : m_nColumns(0), m_pRows(makeObject<VectorObject>().detach()) {}

Table_Objects::~Table_Objects() { m_pRows->Release(); }

int Table_Objects::getRowCount() { return m_pRows->size(); }

// The caller owns a reference to the record and has to release it.
IBrowseRecord* Table_Objects::getRow(int row) {
    if (row < 0 || row >= m_pRows->size()) return nullptr;
    return TableObjectsLocal::ask<IBrowseRecord>(static_cast<Object*>(m_pRows->get(row)), IID_IBrowseRecord);
}

IEditRecord* Table_Objects::newRow() {
    Record_Objects* record = makeObject<Record_Objects>(m_nColumns).detach();
    return static_cast<IEditRecord*>(record);  // the record's first reference
}

// Record_Strings starts without columns and its setText() ignores positions it lacks, so the texts
// are added up front. With m_nColumns at 2, columns 1 and 2 can be set afterwards and column 3 is
// ignored.
IEditRecord* Table_Objects::newStringRow() {
    Record_Strings* record = makeObject<Record_Strings>().detach();
    for (int i = 0; i < m_nColumns; ++i) record->addText(String(""));
    return static_cast<IEditRecord*>(record);
}

// Stores the object behind the interface, so that getRow() and editRecord() can ask it for either
// side later. The caller keeps its own reference and still has to release it. Returns the new
// row's index, or -1 when nothing was added.
int Table_Objects::addRow(IEditRecord* record) {
    if (!record) return -1;
    IBrowseRecord* browse = TableObjectsLocal::ask<IBrowseRecord>(record, IID_IBrowseRecord);
    if (browse) browse->Release();
    CodeObject* identity = CodeObject::objectPtr(record);
    if (!identity) return -1;
    m_pRows->add(static_cast<Object*>(identity));
    return m_pRows->size() - 1;
}

IEditRecord* Table_Objects::removeRow(int row) {
    if (row < 0 || row >= m_pRows->size()) return nullptr;
    Object* identity = static_cast<Object*>(m_pRows->get(row));
    // Taken before the vector lets go of the record, which might otherwise be destroyed by the
    // removal.
    IEditRecord* record = TableObjectsLocal::ask<IEditRecord>(identity, IID_IEditRecord);  // the caller's reference
    m_pRows->remove(row, 1);
    return record;
}

// The pointer is borrowed: it is good only while the row stays in the table, and must not be
// released by the caller.
IEditRecord* Table_Objects::editRecord(int row) {
    if (row < 0 || row >= m_pRows->size()) return nullptr;
    IEditRecord* record = TableObjectsLocal::ask<IEditRecord>(static_cast<Object*>(m_pRows->get(row)), IID_IEditRecord);
    if (record) record->Release();  // the table keeps the record alive
    return record;
}

void Table_Objects::setText(int row, int column, const String& text) {
    if (IEditRecord* record = editRecord(row)) record->setText(column, text);
}

void Table_Objects::setValue(int row, int column, Object* value) {
    if (IEditRecord* record = editRecord(row)) record->setValue(column, value);
}

// --- Record_Objects ---------------------------------------------------------------------

Record_Objects::Record_Objects() : m_pValues(makeObject<VectorObject>().detach()) {}

Record_Objects::Record_Objects(int columns) : Record_Objects() {
    if (columns > 0) m_pValues->setSize(columns);
}

Record_Objects::~Record_Objects() { m_pValues->Release(); }

int Record_Objects::getColumnCount() { return m_pValues->size(); }

String Record_Objects::getText(int column) {
    // Columns are 1-based but the vector is 0-based: with 3 values, column 3 reads index 2, while
    // 0 and 4 give an empty text.
    if (column < 1 || column > m_pValues->size()) return String();
    Object* value = static_cast<Object*>(m_pValues->get(column - 1));
    return value ? value->toString() : String();
}

void Record_Objects::setText(int column, const String& text) {
    if (column < 1 || column > m_pValues->size()) return;
    // The new ObjectString's own reference ends with this statement, so the vector's reference is
    // what keeps it.
    m_pValues->set(column - 1, makeObject<ObjectString>(text).get());
}

void Record_Objects::setValue(int column, Object* value) {
    if (column < 1 || column > m_pValues->size()) return;
    m_pValues->set(column - 1, value);
}

// --- Record_Strings ---------------------------------------------------------------------

Record_Strings::Record_Strings() : m_pTexts(nullptr) {}

Record_Strings::~Record_Strings() {
    if (m_pTexts) m_pTexts->Release();
}

int Record_Strings::getColumnCount() { return m_pTexts ? m_pTexts->size() : 0; }

String Record_Strings::getText(int column) {
    // The count is 0 while there is no vector, so this check also guards the null pointer.
    if (column < 1 || column > getColumnCount()) return String();
    return m_pTexts->get(column - 1);
}

void Record_Strings::setText(int column, const String& text) {
    if (column < 1 || column > getColumnCount()) return;
    m_pTexts->set(column - 1, text);
}

void Record_Strings::setValue(int column, Object* value) {
    setText(column, value ? value->toString() : String());
}

// The only way a record of texts grows; the first call creates the vector.
void Record_Strings::addText(const String& text) {
    if (!m_pTexts) m_pTexts = makeObject<VectorString>().detach();
    m_pTexts->add(text);
}
