/*
 * Presents a source object as rows in the grid control. show() gets the source, setRows() flattens
 * it into one vector, and the grid is then sized to that vector plus a header row. The grid pulls
 * the contents back out: text through getRow() and its record, images through the cell provider.
 * One row record and one cell object are reused for each request, so an answer holds only until
 * the next one. Grid rows and columns count from 1 for data, while the vectors behind them count
 * from 0.
 */
#include "ObjectTableViewer.h"

#include <cinttypes>
#include <cstdio>

#include "actions/DocViewers.h"
#include "actions/ObjectActions.h"
#include "lang/Number.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "util/Date.h"
#include "util/LinkedList.h"
#include "util/OrderedVector.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(VectorObjectTable, CodeObject)
LARK_IMPLEMENT_CLASS(ObjectTableViewer, ComponentEx)

LARK_BEGIN_INTERFACE_MAP(VectorObjectTable, CodeObject)
LARK_INTERFACE(VectorObjectTable, IBrowseTable)
LARK_INTERFACE(VectorObjectTable, IBrowseRecord)
LARK_END_INTERFACE_MAP()

// --- Formatting ---------------------------------------------------------------------

String formatGroupedInteger(int64_t value) {
    char text[48];
    // The leading group is printed unpadded and the later ones padded to three digits, so zeros
    // inside the number survive: 2005007 gives 2, then 2005 % 1000 = 5 as "005", then "007", hence
    // "2,005,007". Values below 1000, negative ones included, take the last branch and get no
    // commas.
    if (value >= 1000000)
        std::snprintf(text, sizeof text, "%" PRId64 ",%03d,%03d", value / 1000000, static_cast<int>(value / 1000 % 1000),
                      static_cast<int>(value % 1000));
    else if (value >= 1000)
        std::snprintf(text, sizeof text, "%d,%03d", static_cast<int>(value / 1000), static_cast<int>(value % 1000));
    else
        std::snprintf(text, sizeof text, "%" PRId64, value);
    return String(text);
}

// --- VectorObjectTable --------------------------------------------------------------

VectorObjectTable::VectorObjectTable()
    : m_pActions(nullptr), m_pNames(nullptr), m_pRows(nullptr), m_nCurrentRow(-1), m_record(this),
      m_pValues(nullptr), m_pFilter(nullptr) {}

// Only the names, rows and values carry a reference. The dispatcher and the filter are plain
// pointers that their setters store without AddRef, so they must outlive their use here.
VectorObjectTable::~VectorObjectTable() {
    if (m_pNames) m_pNames->Release();
    if (m_pRows) m_pRows->Release();
    if (m_pValues) m_pValues->Release();
}

void VectorObjectTable::setColumnNames(VectorString* names) {
    // The new reference is taken before the old one is dropped, so passing the vector already held
    // cannot destroy it. Null just removes the names.
    if (names) names->AddRef();
    if (m_pNames) m_pNames->Release();
    m_pNames = names;
}

int VectorObjectTable::getNameCount() const { return m_pNames ? m_pNames->size() : 0; }

int VectorObjectTable::getRowCount() { return m_pRows ? m_pRows->size() : 0; }

Object* VectorObjectTable::getRowObject(int row) const {
    if (!m_pRows || row < 0 || row >= m_pRows->size()) return nullptr;
    return static_cast<Object*>(m_pRows->get(row));
}

// Expects m_pRows to be empty already, as setRows() leaves it, because it overwrites the pointer
// without releasing it. Null elements leave the table without rows.
void VectorObjectTable::takeElements(VectorObject* elements, bool share) {
    if (!elements) return;
    // Sharing keeps the caller's vector itself, so later changes to that vector show up in the
    // table. A filter rules this out, since leaving elements out must not alter the source; the
    // accepted ones are copied instead.
    if (share && !m_pFilter) {
        elements->AddRef();
        m_pRows = elements;
        return;
    }
    m_pRows = makeObject<VectorObject>().detach();
    m_pRows->ensureCapacity(elements->size());
    for (int i = 0; i < elements->size(); ++i) {
        Object* element = static_cast<Object*>(elements->get(i));
        if (!m_pFilter || m_pFilter->includeObject(element)) m_pRows->add(element);
    }
}

// Converts each supported kind of source to a vector; an object of any other kind becomes a single
// row of its own. The old rows go first, so a null source is also the way to empty the table.
bool VectorObjectTable::setRows(Object* source) {
    if (m_pRows) m_pRows->Release();
    m_pRows = nullptr;
    if (!source) return false;
    if (VectorObject::s_class.isKindOf(source)) {
        takeElements(static_cast<VectorObject*>(source), true);
    } else if (ObjectCollection::s_class.isKindOf(source)) {
        SmartObject<VectorObject> children = static_cast<ObjectCollection*>(source)->getChildren();
        takeElements(children.get(), true);
    } else if (LinkedListObject::s_class.isKindOf(source)) {
        LinkedListObject* list = static_cast<LinkedListObject*>(source);
        SmartObject<VectorObject> elements = makeObject<VectorObject>();
        elements->ensureCapacity(list->size());
        // The loop has no step of its own because getNext() returns the element and moves pos on,
        // ending the loop when pos becomes null.
        for (__Position* pos = list->getFirstEntry(); pos;) elements->add(list->getNext(pos));
        takeElements(elements.get(), false);
    } else if (OrderedVector::s_class.isKindOf(source)) {
        OrderedVector* ordered = static_cast<OrderedVector*>(source);
        SmartObject<VectorObject> elements = makeObject<VectorObject>();
        elements->ensureCapacity(ordered->size());
        for (int i = 0; i < ordered->size(); ++i) elements->add(ordered->get(i));
        takeElements(elements.get(), false);
    } else {
        m_pRows = makeObject<VectorObject>().detach();
        m_pRows->add(source);
    }
    // Can be false for a source that has elements, when the filter turned all of them down.
    return getRowCount() > 0;
}

IBrowseRecord* VectorObjectTable::getRow(int row) {
    Object* object = getRowObject(row);
    // The values of the previous row go even if the new row turns out not to exist, so a record
    // obtained earlier then reports no columns.
    if (m_pValues) m_pValues->Release();
    m_pValues = nullptr;
    if (!object) return nullptr;
    SmartObject<VectorObject> values = getRowValues(object);
    // Without values from the dispatcher the object stands in as its own single value, so column 1
    // shows the object's own text.
    if (!values) {
        values = makeObject<VectorObject>();
        values->add(object);
    }
    m_pValues = values.detach();
    m_nCurrentRow = row;
    return &m_record;
}

// An empty result means "no values" and makes getRow() fall back to the object itself. That covers
// a missing dispatcher as well as a property that is not a vector.
SmartObject<VectorObject> VectorObjectTable::getRowValues(Object* row) {
    if (!m_pActions || !row) return SmartObject<VectorObject>();
    ObjectActionContext ctx(row, m_pActions);
    SmartObject<Object> values = m_pActions->getObjectProperty(&ctx);
    if (!values || !VectorObject::s_class.isKindOf(values.get())) return SmartObject<VectorObject>();
    return SmartObject<VectorObject>(static_cast<VectorObject*>(values.get()));
}

// The kinds with a special format are tested before the general toString(): an Integer of 12345
// becomes "12,345", and a string is used unchanged. Null gives empty text.
String VectorObjectTable::formatValue(Object* value) {
    if (!value) return String();
    if (ObjectString::s_class.isKindOf(value)) return static_cast<ObjectString*>(value)->m_string;
    if (Date::s_class.isKindOf(value)) return DateFormat::format(static_cast<Date*>(value));
    if (Integer::s_class.isKindOf(value)) return formatGroupedInteger(static_cast<Integer*>(value)->intValue());
    return value->toString();
}

int VectorObjectTable::RowRecord::getColumnCount() {
    return m_pOwner->m_pValues ? m_pOwner->m_pValues->size() : 0;
}

String VectorObjectTable::RowRecord::getText(int column) {
    // Column 0 has no text, so column 1 reads value 0 and the last valid column equals the number
    // of values.
    if (column < 1 || column > getColumnCount()) return String();
    return m_pOwner->formatValue(static_cast<Object*>(m_pOwner->m_pValues->get(column - 1)));
}

// Three names make five columns: 0 is blank, 1 to 3 carry the names, and 4 is blank because
// getText() returns nothing past the last name.
int VectorObjectTable::getColumnCount() { return getNameCount() > 0 ? getNameCount() + 2 : 0; }

String VectorObjectTable::getText(int column) {
    if (column < 1 || column > getNameCount()) return String();
    return m_pNames->get(column - 1);
}

// --- ObjectTableViewer --------------------------------------------------------------

ObjectTableViewer::ObjectTableViewer() : m_cellProvider(this), m_pTable(nullptr), m_pCell(nullptr) {
    // The control has to exist first, since the steps below reach it through its interfaces.
    createControl("JGridControl");
    // The grid's setObject(none) drops any table, so the model comes after.
    setupGrid();
    setTable(makeObject<VectorObjectTable>().get());
    if (Component* component = getComponent()) component->addFocusListener(getFocusListener());
    // While this constructor runs, virtual calls stop at this class, so a subclass's
    // setupColumns() is not reached from here.
    setObjectActions(globalObjectActions());
}

// The grid was given pointers to the cell provider, which is a member of this object, and to the
// table. They are taken back before the table is released and the members go.
ObjectTableViewer::~ObjectTableViewer() {
    if (Component* component = getComponent()) component->removeFocusListener(getFocusListener());
    if (IGridDraw* draw = controlInterface<IGridDraw>(IID_IGridDraw)) draw->setCellProvider(nullptr);
    if (IGridControl* grid = controlInterface<IGridControl>(IID_IGridControl)) grid->setViewerEvents(nullptr);
    if (IGridTable* table = getGridTable()) {
        table->setBrowseTable(nullptr);
        table->setHeaderRecord(nullptr);
    }
    if (m_pTable) m_pTable->Release();
    if (m_pCell) m_pCell->Release();
}

void ObjectTableViewer::setupGrid() {
    if (IGridView* view = getGridView()) {
        view->setRowHeaders(0);
        view->setResizable(1, 0);
        view->setAutoSize(0);
        view->setSelectionMode(2);
    }
    if (IGridControl* grid = controlInterface<IGridControl>(IID_IGridControl)) {
        grid->setObject(nullptr);
        grid->setViewerEvents(getViewerEvents());
    }
    if (IGridTable* table = getGridTable()) table->setFixedColumnWidth(0, -0.9f);
    if (IGridDraw* draw = controlInterface<IGridDraw>(IID_IGridDraw)) draw->setCellProvider(&m_cellProvider);
    SmartObject<Object> cell = globalRuntime()->createObject(String("GridCellImpl"));
    void* found = nullptr;
    // The reference from QueryInterface is kept in m_pCell until the destructor. If the class or
    // interface is not available, m_pCell stays null and cells simply get no properties.
    if (cell && cell->QueryInterface(IID_ICellProperties, &found) == S_OK) m_pCell = static_cast<ICellProperties*>(found);
}

void ObjectTableViewer::setTable(VectorObjectTable* table) {
    if (table) table->AddRef();
    if (m_pTable) m_pTable->Release();
    m_pTable = table;
    if (!m_pTable) return;
    // The model gets its dispatcher before the grid can browse it, because getRowValues() returns
    // nothing without one.
    m_pTable->setObjectActions(m_pActions);
    if (IGridTable* grid = getGridTable()) {
        grid->setBrowseTable(m_pTable);
        grid->setHeaderRecord(m_pTable);
    }
}

void ObjectTableViewer::setObjectActions(ObjectActions* actions) {
    ComponentEx::setObjectActions(actions);
    if (IGridDraw* draw = controlInterface<IGridDraw>(IID_IGridDraw))
        draw->setImageList(actions ? actions->getImageList() : nullptr);
    // Comes last so that a subclass choosing its columns here works after the base class has
    // received the new dispatcher.
    setupColumns();
}

void ObjectTableViewer::setColumnsFromClass(IClass* cls) {
    if (!m_pActions || !m_pTable || !cls) return;
    ObjectActionHandler* handler = m_pActions->getHandler(cls);
    SmartObject<VectorObject> names;
    ObjectActionContext ctx(nullptr, m_pActions);
    if (handler) handler->getColumnNames(names, &ctx);
    SmartObject<VectorString> texts;
    if (names) {
        texts = makeObject<VectorString>();
        for (int i = 0; i < names->size(); ++i) texts->add(static_cast<Object*>(names->get(i))->toString());
    }
    // With no handler or no names, texts is null and this clears the old names; show() then uses
    // its layout without names.
    m_pTable->setColumnNames(texts.get());
    m_pTable->setObjectActions(m_pActions);
}

void ObjectTableViewer::setColumnNames(VectorString* names) {
    if (!m_pTable) return;
    m_pTable->setColumnNames(names);
    m_pTable->setObjectActions(m_pActions);
}

void ObjectTableViewer::setColumnWidth(int column, int width) {
    if (IGridTable* table = getGridTable()) table->setColumnWidth(column, static_cast<float>(width));
}

void ObjectTableViewer::setColumn(int column, int width, int alignment) {
    setColumnWidth(column, width);
    if (IGridTable* table = getGridTable())
        if (ICellProperties* cell = table->getColumnCell(column, -2)) cell->setAlignment(alignment);
}

int ObjectTableViewer::columnCount() const {
    int names = m_pTable ? m_pTable->getNameCount() : 0;
    return names > 0 ? names + 2 : 0;
}

void ObjectTableViewer::show() {
    SmartObject<Object> source = getRowSource();
    // setRows() does the loading inside this condition, so a source that yields no rows ends in
    // clear() just like a missing source.
    if (!source || !m_pTable || !m_pTable->setRows(source.get())) {
        clear();
        return;
    }
    int columns = columnCount();
    if (columns == 0) {
        // Column 0 stays empty, so the row's own text needs column 1 too.
        m_pTable->setObjectActions(m_pActions);
        columns = 2;
    }
    if (IGridView* view = getGridView()) {
        view->beginResize();
        // The extra row is the header: 10 objects need 11 grid rows, with object 0 in row 1.
        view->setGridSize(m_pTable->getRowCount() + 1, columns);
    }
}

void ObjectTableViewer::clear() {
    if (m_pTable) m_pTable->setRows(nullptr);
    if (IGridView* view = getGridView()) view->setGridSize(1, columnCount());
}

// Only column 1 of a data row carries an image. The same cell object is rewritten on each call,
// and the AddRef supplies the reference the grid receives. Without a dispatcher the image index is
// -1.
ICellProperties* ObjectTableViewer::getCellProperties(int column, int row) {
    if (column != 1 || row < 1 || !m_pCell || !m_pTable) return nullptr;
    Object* object = m_pTable->getRowObject(row - 1);
    if (!object) return nullptr;
    int index = -1;
    if (m_pActions) {
        ObjectActionContext ctx(object, m_pActions);
        index = m_pActions->getImageIndex(&ctx, 0);
    }
    m_pCell->setImageIndex(index);
    m_pCell->AddRef();
    return m_pCell;
}

Object* ObjectTableViewer::getSelectedObject() {
    IGridView* view = getGridView();
    GridCell cell{};
    if (!view || !m_pTable || !view->getSelectedCell(&cell)) return nullptr;
    // Row 0 is the header and selects nothing; grid row 1 is object 0.
    if (cell.row < 1 || cell.row > m_pTable->getRowCount()) return nullptr;
    return m_pTable->getRowObject(cell.row - 1);
}

bool ObjectTableViewer::afterCommand(int flags) {
    bool consumed = (flags & ObjectActionContext::kConsumed) != 0;
    // Only a consumed command that removed something or changed children reloads the rows. Other
    // consumed commands still return true but leave the grid as it is.
    if (consumed && (flags & (ObjectActionContext::kRemoved | ObjectActionContext::kChildrenChanged))) {
        clear();
        show();
    }
    return consumed;
}

// The bindings come before the early return, so each non-null registry passed in gets them, even
// when the classes are already registered.
void registerObjectTableViewer(IDocViewerRegistryConfig* registry) {
    // Static: the registry keeps a plain pointer to it for the life of the process.
    static ClassDocViewer s_entry(String("ObjectTableViewer"));
    if (registry) {
        registry->registerClass(&VectorObject::s_class, &s_entry);
        registry->registerClass(&LinkedListObject::s_class, &s_entry);
        registry->registerClass(&OrderedVector::s_class, &s_entry);
    }
    // The file sets' table viewer asks for it too; its classes go in once.
    if (globalRuntime()->findClass(ObjectTableViewer::s_className) == &ObjectTableViewer::s_class) return;
    VectorObjectTable::registerCodeObject();
    VectorObjectTable::s_class.setElementsPerBlock(4);
    registerComponentExClass();
    ObjectTableViewer::registerClass();
    ObjectTableViewer::s_class.setElementsPerBlock(4);
}
