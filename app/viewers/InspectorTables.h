// The runtime inspector's tables: the registered classes (with a filter by
// base class), the fixed-size pools, and the live objects of a class or of
// one pool block with every declared field of each object, followed by
// where it was allocated when its pool tracks allocations.
//
// Rows that are addresses rather than objects known to be alive (elements
// of the string heap, raw blocks) are read from a checked copy of their
// bytes: a reference field is shown as its address and never followed.
#pragma once

#include "ObjectTableViewer.h"
#include "larkwin/Dialogs.h"

class ObjectFields;

class FixedMemoryTableViewer : public ObjectTableViewer {
    LARK_DECLARE_CLASS(FixedMemoryTableViewer)
public:
    FixedMemoryTableViewer();
    ~FixedMemoryTableViewer() override;
    void show() override;

    static VectorString* getColumnList();
};

class ClassTableViewer : public ObjectTableViewer {
    LARK_DECLARE_CLASS(ClassTableViewer)
public:
    static constexpr int kFilterCommand = 1206;

    ClassTableViewer();
    ~ClassTableViewer() override;
    void show() override;
    SmartObject<PopupMenu> getViewerMenu() override;
    bool handleViewerCommand(int id) override;
    bool includeObject(Object* object) override;
    void setupColumns() override;

    IClass* getFilterClass() const { return m_pFilterClass; }
    // The filter as the dialog's OK sets it: empty text clears it.
    void setFilterName(const String& name);

private:
    IClass* m_pFilterClass;  // not owned
};

// The values of each row read through the class's field descriptions.
class DataObjectTable : public VectorObjectTable {
    LARK_DECLARE_CLASS(DataObjectTable)
public:
    DataObjectTable();
    ~DataObjectTable() override;

    void setClassFields(IClass* cls, ObjectFields* fields);
    SmartObject<VectorObject> getRowValues(Object* row) override;
    String formatValue(Object* value) override;

private:
    void addFieldValues(VectorObject* values, IClass* cls, const void* data, bool raw);

    IClass* m_pClass;         // not owned
    ObjectFields* m_pFields;  // owned
};

class DataObjectTableViewer : public ObjectTableViewer {
    LARK_DECLARE_CLASS(DataObjectTableViewer)
public:
    DataObjectTableViewer();
    ~DataObjectTableViewer() override;
    void show() override;
    Object* getSelectedObject() override;
    bool handleLocalCommand(int id) override;
    void showPopupMenu() override;
    SmartObject<Object> getRowSource() override;

    ObjectFields* getFields() const { return m_pFields; }

private:
    IClass* shownClass() const;
    void setupFieldColumns(IClass* cls);

    ObjectFields* m_pFields;  // owned
};

class DlgClassFilter : public DialogLayout {
    LARK_DECLARE_CLASS(DlgClassFilter)
public:
    enum { ITEM_OK = 0, ITEM_CANCEL = 1, ITEM_LABEL = 2, ITEM_NAME = 3 };

    DlgClassFilter();
    void updateData(bool save) override;
    void layout() override;

    String m_strClassName;
};

void registerInspectorTableClasses();
