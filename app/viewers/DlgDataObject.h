// The property dialog of any data object: its class name, a one-line
// description, and one label and text field per declared field of its
// class and bases, filled with the field's value as text. Built from the
// class's field table alone, so no class needs code of its own to be shown.
// The dialog is read-only: OK writes nothing back to the object.
#pragma once

#include "larkwin/Dialogs.h"

class DataObject;
class ObjectFields;

class DlgDataObject : public DialogLayout {
    LARK_DECLARE_CLASS(DlgDataObject)
public:
    // Item ids: the field at index k has its name at 4 + 2k and its value
    // at 5 + 2k.
    enum { ITEM_CLASS_NAME = 2, ITEM_DESCRIPTION = 3, ITEM_FIRST_FIELD_NAME = 4, ITEM_FIRST_FIELD_VALUE = 5 };
    // Longer descriptions are cut to this many characters and " ...".
    static constexpr int kDescriptionLength = 40;

    // For the class record only: an empty dialog.
    DlgDataObject();
    explicit DlgDataObject(DataObject* object);
    ~DlgDataObject() override;

    void updateData(bool save) override;
    void layout() override;

    static int nameItem(int field) { return ITEM_FIRST_FIELD_NAME + 2 * field; }
    static int valueItem(int field) { return ITEM_FIRST_FIELD_VALUE + 2 * field; }
    // The object's description as the dialog shows it.
    static String describe(DataObject* object);

    DataObject* m_pObject;   // not counted
    ObjectFields* m_pFields;  // one reference, or null
    int32_t m_nLabelWidth;    // characters of the longest label
    uint8_t m_bReadOnly;

private:
    void addFieldItems();
};

// Shows the dialog modally for "Properties..." of a data object.
void showDataObjectDialog(DataObject* object, Component* owner);

// Registers the class and installs the dialog as the data objects'
// "Properties...".
void registerDataObjectDialog();
