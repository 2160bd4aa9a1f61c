/*
 * Fills the grids of the runtime inspector and turns grid selections back into objects. Each
 * viewer sets widths and names by column number, so the code that builds a row and the code that
 * lays out columns must agree on the order. For object rows, DataObjectTableViewer resolves the
 * shown class, builds its field table, hands both to its DataObjectTable and lays out columns from
 * the same fields before the base class shows the rows. DataObjectTable then turns each row into a
 * text, the field values and, for a tracked element, its place of allocation. The class list can
 * be narrowed by a base class chosen in a small dialog.
 */
#include "InspectorTables.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "resources/CommandIds.h"
#include "ProcessClassNodes.h"
#include "ProcessMemoryNodes.h"
#include "actions/ObjectActions.h"
#include "io/Path.h"
#include "lang/Number.h"
#include "larkwin/Images.h"
#include "larkwin/Menu.h"
#include "memory/FixedMemory.h"
#include "reflect/DataValue.h"
#include "reflect/FixedObject.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"

// Each pair repeats a class and its base as the header declares them; keep the two in step.
LARK_IMPLEMENT_CLASS(FixedMemoryTableViewer, ObjectTableViewer)
LARK_IMPLEMENT_CLASS(ClassTableViewer, ObjectTableViewer)
LARK_IMPLEMENT_CLASS(DataObjectTable, VectorObjectTable)
LARK_IMPLEMENT_CLASS(DataObjectTableViewer, ObjectTableViewer)
LARK_IMPLEMENT_CLASS(DlgClassFilter, DialogLayout)

namespace InspectorTablesLocal {
namespace {

constexpr int kAlignRight = 5;
constexpr int kLastColumnWidth = 1000;
constexpr int kAddressWidth = 16;
// A row read from a copy of its bytes: at most this many bytes are copied.
constexpr size_t kMaxRawRow = 4096;

// The columns widened to all they show, so that no class name, base class
// or schema reads cut; the unnamed last column takes what is left.
void fitColumns(ObjectTableViewer* viewer) {
    if (IGridView* view = viewer->getGridView()) view->fitColumnsToTexts();
}

// Vertical lines only, and both columns and rows resizable.
void setGridLook(ObjectTableViewer* viewer) {
    // Constructors call this too; without a grid view it does nothing.
    if (IGridView* view = viewer->getGridView()) {
        view->setGridLines(0, 1);
        view->setResizable(1, 1);
    }
}

// Null for a null class, a class without an allocator and a pool that is not tracking. The column
// setup and the row values both ask here, so the three allocation columns and their values appear
// under the same condition.
FixedMemory* trackingPoolOf(IClass* cls) {
    FixedMemory* pool = cls ? cls->getAllocator() : nullptr;
    return pool && pool->isTracking() ? pool : nullptr;
}

bool isReference(TypeBase* type) { return type && TypeReference::s_class.isKindOf(type); }
// A null type is no reference, so it is not a weak one either.
bool isWeakReference(TypeBase* type) {
    return isReference(type) && !static_cast<TypeReference*>(type)->m_strong;
}

SmartObject<Object> addressObject(const void* p) {
    return SmartObject<Object>(makeObject<ObjectReference>(const_cast<void*>(p)).get());
}

// One field's value: an enumeration's name when it names the value, a
// reference that may not be followed as its address, else the value.
SmartObject<Object> fieldValue(ObjectFields* fields, FixedObject& view, int index, bool raw) {
    // A field without type or data gives null, which formatValue shows as an empty cell.
    if (!view.m_pType || !view.m_pValue) return SmartObject<Object>();
    // The pointer's bytes are copied out and shown as an address; the target itself is not
    // touched. Strong references in live objects skip this branch and go on to toObject.
    if (isReference(view.m_pType) && (raw || isWeakReference(view.m_pType))) {
        void* target = nullptr;
        std::memcpy(&target, view.m_pValue, sizeof target);
        return target ? addressObject(target) : SmartObject<Object>();
    }
    if (Enum* e = fields->getEnum(fields->getFieldName(index))) {
        String name = e->getName(view.getInt());
        // A value the enumeration has no name for falls through and is shown as the plain value.
        if (!name.isEmpty()) return SmartObject<Object>(makeObject<ObjectString>(name).get());
    }
    return view.toObject();
}

}  // namespace
}  // namespace InspectorTablesLocal

// ---------------------------------------------------------------------------
// FixedMemoryTableViewer

FixedMemoryTableViewer::FixedMemoryTableViewer() {
    setColumnWidth(1, 20);
    for (int column = 2; column <= 8; ++column) setColumn(column, 8, InspectorTablesLocal::kAlignRight);
    setColumn(9, 6, InspectorTablesLocal::kAlignRight);
    setColumnWidth(10, InspectorTablesLocal::kLastColumnWidth);
    InspectorTablesLocal::setGridLook(this);
}

FixedMemoryTableViewer::~FixedMemoryTableViewer() {}

VectorString* FixedMemoryTableViewer::getColumnList() {
    // Built on the first call and shared afterwards. The list gives up its smart pointer and is
    // kept for the life of the program, so callers must not release it.
    static VectorString* s_names = [] {
        VectorString* names = makeObject<VectorString>().detach();
        for (const char* name : {"Name", "Element Size", "Object Count", "Alloc Calls", "Free Calls", "Block Count",
                                 "Block Size", "Free Count", "Tracking"})
            names->add(String(name));
        return names;
    }();
    return s_names;
}

void FixedMemoryTableViewer::show() {
    setColumnNames(getColumnList());
    ObjectTableViewer::show();
    // Fitting measures the texts, so it comes after the base class has shown the rows.
    InspectorTablesLocal::fitColumns(this);
}

// ---------------------------------------------------------------------------
// ClassTableViewer

ClassTableViewer::ClassTableViewer() : m_pFilterClass(nullptr) {
    setColumnWidth(1, 20);
    for (int column = 2; column <= 5; ++column) setColumn(column, 6, InspectorTablesLocal::kAlignRight);
    setColumnWidth(6, 20);
    setColumn(7, 6, InspectorTablesLocal::kAlignRight);
    // Wide enough for a whole 64-bit address: addresses are never cut.
    setColumn(8, InspectorTablesLocal::kAddressWidth, InspectorTablesLocal::kAlignRight);
    setColumnWidth(9, InspectorTablesLocal::kLastColumnWidth);
    InspectorTablesLocal::setGridLook(this);
}

ClassTableViewer::~ClassTableViewer() {}

// The columns come from the description of ObjectClass, while the constructor sets widths by
// number: a change in the order of those fields needs the same change there.
void ClassTableViewer::setupColumns() { setColumnsFromClass(&ObjectClass::s_class); }

void ClassTableViewer::show() {
    ObjectTableViewer::show();
    InspectorTablesLocal::fitColumns(this);
}

SmartObject<PopupMenu> ClassTableViewer::getViewerMenu() {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Filter..."), kFilterCommand);
    return SmartObject<PopupMenu>(helper.getPopup());
}

void ClassTableViewer::setFilterName(const String& name) {
    // A null from findClass clears the filter just as empty text does. Setting the filter already
    // in force returns before the refresh.
    IClass* filter = name.isEmpty() ? nullptr : globalRuntime()->findClass(name);
    if (filter == m_pFilterClass) return;
    m_pFilterClass = filter;
    if (VectorObjectTable* table = getTable()) table->setFilter(m_pFilterClass ? getObjectFilter() : nullptr);
    refresh();
}

bool ClassTableViewer::handleViewerCommand(int id) {
    if (id != kFilterCommand) return false;
    SmartObject<DlgClassFilter> dialog = makeObject<DlgClassFilter>();
    if (m_pFilterClass) dialog->m_strClassName = m_pFilterClass->getClassName();
    // The dialog starts with the current filter's name, and its text is taken over only when
    // doModal returns 1; otherwise the filter stays as it was.
    if (dialog->doModal() == 1) setFilterName(dialog->m_strClassName);
    return true;
}

bool ClassTableViewer::includeObject(Object* object) {
    if (!m_pFilterClass) return true;
    // With a filter set, rows that are not ObjectClass objects, or that hold no class, are hidden.
    if (!object || !ObjectClass::s_class.isKindOf(object)) return false;
    IClass* cls = static_cast<ObjectClass*>(object)->m_pClass;
    return cls && cls->isDerivedFrom(m_pFilterClass);
}

// ---------------------------------------------------------------------------
// DataObjectTable

DataObjectTable::DataObjectTable() : m_pClass(nullptr), m_pFields(nullptr) {}

DataObjectTable::~DataObjectTable() {
    if (m_pFields) m_pFields->Release();
}

void DataObjectTable::setClassFields(IClass* cls, ObjectFields* fields) {
    m_pClass = cls;
    // The new table is referenced before the old one is released, so passing the table already
    // held cannot destroy it in between.
    if (fields) fields->AddRef();
    if (m_pFields) m_pFields->Release();
    m_pFields = fields;
}

// Adds the values of cls first, then those of each base class in turn. With null data it still
// adds one null per field, so that the allocation values after them stay in their own columns.
void DataObjectTable::addFieldValues(VectorObject* values, IClass* cls, const void* data, bool raw) {
    for (IClass* c = cls; c; c = c->getBaseClass()) {
        ObjectFields* fields = c->getFields();
        if (!fields) continue;
        // Each class has its own field table, so the view is made anew for each step up the bases,
        // over the same data.
        FixedObject view(fields, data);
        for (int i = 0; i < fields->getFieldCount(); ++i) {
            if (!data) {
                values->add(nullptr);
                continue;
            }
            view.initField(i);
            values->add(InspectorTablesLocal::fieldValue(fields, view, i, raw).get());
        }
    }
}

SmartObject<VectorObject> DataObjectTable::getRowValues(Object* row) {
    SmartObject<VectorObject> values = makeObject<VectorObject>();
    if (!row) return values;
    // Without a set class, the row's own class describes it.
    IClass* cls = m_pClass ? m_pClass : row->getClass();
    const void* target = row;
    bool raw = false;
    // An ObjectReference row stands for the address it holds, unless ObjectReference is itself the
    // class on show: then the row is an ordinary object.
    if (m_pClass && ObjectReference::s_class.isKindOf(row) && row->getClass() != m_pClass) {
        target = static_cast<ObjectReference*>(row)->toPointer();
        raw = true;
    }
    // An element named by its address is read from a copy: the text of an
    // object class is not asked of memory that is not known to be an object.
    String text = raw ? (cls->isObject() ? String() : cls->toString(target)) : cls->toString(target);
    values->add(makeObject<ObjectString>(text).get());
    if (raw) {
        // A negative object size counts as 0, and at least 64 bytes are asked for: a size of 24
        // gives 64, a size of 200 stays 200.
        size_t wanted = std::min<size_t>(std::max<size_t>(static_cast<size_t>(std::max(cls->getObjectSize(), 0)), 64),
                                         InspectorTablesLocal::kMaxRawRow);
        std::vector<unsigned char> copy(wanted);
        // A partial copy is not used: if the address is null or fewer bytes than wanted could be
        // read, all fields of the row are empty.
        bool whole = target && copyReadableMemory(target, copy.data(), wanted) == wanted;
        addFieldValues(values.get(), cls, whole ? copy.data() : nullptr, true);
    } else {
        addFieldValues(values.get(), cls, target, false);
    }
    FixedMemory* pool = InspectorTablesLocal::trackingPoolOf(cls);
    // Tracking data is asked for only when the pool owns the address. Other rows end after their
    // fields; as these three values come last, leaving them out shifts nothing.
    if (pool && target && pool->isElement(target)) {
        MemoryTrackData* track = pool->getTrackData(target);
        String file = track && track->file ? Path::getFileName(String(track->file)) : String();
        values->add(makeObject<ObjectString>(file).get());
        values->add(makeObject<Integer>(track ? track->line : 0).get());
        values->add(InspectorTablesLocal::addressObject(target).get());
    }
    return values;
}

String DataObjectTable::formatValue(Object* value) { return value ? value->toString() : String(); }

// ---------------------------------------------------------------------------
// DataObjectTableViewer

DataObjectTableViewer::DataObjectTableViewer() : m_pFields(nullptr) {
    // show() finds this table again by a dynamic_cast to DataObjectTable; with another kind of
    // table the fields would not be passed on.
    setTable(makeObject<DataObjectTable>().get());
}

DataObjectTableViewer::~DataObjectTableViewer() {
    if (m_pFields) m_pFields->Release();
}

// An ObjectClass or a memory block stands for the class it holds, any other object for its own
// class. Null without an object.
IClass* DataObjectTableViewer::shownClass() const {
    if (!m_pObject) return nullptr;
    if (ObjectClass::s_class.isKindOf(m_pObject)) return static_cast<ObjectClass*>(m_pObject)->m_pClass;
    if (ObjectMemoryBlock::s_class.isKindOf(m_pObject)) return static_cast<ObjectMemoryBlock*>(m_pObject)->m_pClass;
    return m_pObject->getClass();
}

SmartObject<Object> DataObjectTableViewer::getRowSource() {
    // Only a memory block or a class supplies rows here; for any other object the source is null,
    // though its class still sets the columns.
    if (m_pObject && ObjectMemoryBlock::s_class.isKindOf(m_pObject))
        return SmartObject<Object>(static_cast<ObjectMemoryBlock*>(m_pObject)->getElements().get());
    if (m_pObject && ObjectClass::s_class.isKindOf(m_pObject))
        return SmartObject<Object>(static_cast<ObjectClass*>(m_pObject)->getInstances().get());
    return SmartObject<Object>();
}

void DataObjectTableViewer::setupFieldColumns(IClass* cls) {
    SmartObject<VectorString> names = makeObject<VectorString>();
    names->add(String("Object"));
    setColumnWidth(1, 20);
    int column = 2;
    // Field i stands in column i + 2, after the object's text in column 1; getSelectedObject
    // reverses this. With 3 fields and a tracking pool, the fields take columns 2 to 4, the
    // allocation 5 to 7, and the unnamed filler is column 8.
    for (int i = 0; m_pFields && i < m_pFields->getFieldCount(); ++i, ++column) {
        names->add(m_pFields->getFieldName(i));
        TypeBase* type = m_pFields->getFieldType(i);
        if (type && TypeString::s_class.isKindOf(type))
            setColumnWidth(column, 20);
        else if (type && TypeNumber::s_class.isKindOf(type))
            setColumn(column, TypeDword::s_class.isKindOf(type) ? 10 : 6, InspectorTablesLocal::kAlignRight);
        else if (InspectorTablesLocal::isReference(type))
            setColumn(column, 12, InspectorTablesLocal::kAlignRight);
        else
            setColumnWidth(column, 5);
    }
    if (InspectorTablesLocal::trackingPoolOf(cls)) {
        for (const char* name : {"File Name", "Line", "Pointer"}) names->add(String(name));
        setColumnWidth(column++, 12);
        setColumnWidth(column++, 6);
        setColumnWidth(column++, 8);
    }
    setColumnWidth(column, InspectorTablesLocal::kLastColumnWidth);
    InspectorTablesLocal::setGridLook(this);
    setColumnNames(names.get());
}

void DataObjectTableViewer::show() {
    IClass* cls = shownClass();
    ObjectFields* all = cls ? cls->getAllFields() : nullptr;  // a new table
    // The viewer keeps the reference that came with the new table and drops its old one. The
    // DataObjectTable takes a reference of its own in setClassFields, so each side releases
    // separately.
    if (m_pFields) m_pFields->Release();
    m_pFields = all;
    if (auto* table = dynamic_cast<DataObjectTable*>(getTable())) table->setClassFields(cls, m_pFields);
    setupFieldColumns(cls);
    // Last, because the rows are read through the class and shown under the columns set above.
    ObjectTableViewer::show();
}

Object* DataObjectTableViewer::getSelectedObject() {
    IGridView* view = getGridView();
    VectorObjectTable* table = getTable();
    GridCell cell{};
    // Grid rows count from 1 and table rows from 0. A cell at row 3, column 4 means row object 2
    // and field 2.
    if (!view || !table || !view->getSelectedCell(&cell) || cell.row < 1) return nullptr;
    Object* row = table->getRowObject(cell.row - 1);
    if (!row) return nullptr;
    int field = cell.column - 2;
    // A row named by its address is not read for objects.
    bool raw = ObjectReference::s_class.isKindOf(row) && shownClass() && row->getClass() != shownClass();
    // Only a field column with a strong reference can lead to another object. The first column,
    // the allocation columns, weak references and rows named by address all select the row itself.
    if (cell.column > 1 && !raw && m_pFields && field < m_pFields->getFieldCount() &&
        !InspectorTablesLocal::isWeakReference(m_pFields->getFieldType(field))) {
        FixedObject view(m_pFields, row);
        view.initField(field);
        if (InspectorTablesLocal::isReference(view.m_pType))
            if (Object* target = view.getObject()) return target;
    }
    return row;
}

bool DataObjectTableViewer::handleLocalCommand(int id) {
    // Only the properties command is treated here. Without a selection or actions it goes to
    // handleViewerCommand instead.
    if (id != CommandId::kProperties) return ComponentEx::handleLocalCommand(id);
    Object* selected = getSelectedObject();
    if (!selected || !m_pActions) return handleViewerCommand(id);
    // Keeps the object alive while the command runs, even if the command drops the last other
    // reference to it.
    SmartObject<Object> held(selected);
    ObjectActionContext ctx(selected, m_pActions);
    m_pActions->performCommand(&ctx, id);
    return true;
}

void DataObjectTableViewer::showPopupMenu() {
    if (!m_pActions) return;
    // The selection may be null here, so the menu is also asked for when no row is selected.
    ObjectActionContext ctx(getSelectedObject(), m_pActions);
    SmartObject<Object> held(ctx.m_pObject);
    SmartObject<Menu> menu = m_pActions->getPopupMenu(&ctx);
    if (!menu) return;
    MenuHelper helper(menu.get());
    helper.show(getComponent(), -1, -1, static_cast<ActionListenerEx*>(this));
}

// ---------------------------------------------------------------------------
// DlgClassFilter

DlgClassFilter::DlgClassFilter() {
    m_pForm->setTitle(String("Filter"));
    m_pForm->setFont(makeObject<Font>(String("MS Sans Serif"), 0, 9).get());
    // Items are added in the order of the ITEM_ values: the two buttons, the label, the text
    // field. The other methods address them by those numbers, so keep the order.
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("Class name:"), 0);
    m_pForm->addTextField(16);
}

void DlgClassFilter::updateData(bool save) {
    // Saving copies the field into m_strClassName; otherwise the name goes into the field. The
    // caller sets the name before doModal and reads it afterwards.
    if (save)
        m_strClassName = m_pForm->getText(ITEM_NAME);
    else
        m_pForm->setText(ITEM_NAME, m_strClassName);
}

void DlgClassFilter::layout() {
    m_pForm->setDefaultBounds(ITEM_LABEL, 0, 0, 0);
    m_pForm->alignRight(ITEM_NAME, ITEM_LABEL, 20);
    m_pForm->setDefaultBounds(ITEM_OK, -8, 0, 0);
    m_pForm->alignBelow(ITEM_CANCEL, ITEM_OK, 4);
}

// All five classes get a block size, but only the three viewers are registered here; the table and
// the dialog are created directly with makeObject.
void registerInspectorTableClasses() {
    DataObjectTable::s_class.setElementsPerBlock(32);
    DlgClassFilter::s_class.setElementsPerBlock(4);
    for (ClassHelper* viewer :
         {&FixedMemoryTableViewer::s_class, &ClassTableViewer::s_class, &DataObjectTableViewer::s_class}) {
        viewer->setElementsPerBlock(4);
    }
    FixedMemoryTableViewer::registerClass();
    ClassTableViewer::registerClass();
    DataObjectTableViewer::registerClass();
}
