/*
 * Builds a form at run time for whatever fields an object's class lists, and runs it modally. The
 * constructor fetches the field table and adds the items, and updateData and layout later walk
 * that same table to fill and place them. All three find an item by its id, so the order in which
 * items are added must match the ids in the header.
 */
#include "DlgDataObject.h"

#include "larkwin/Forms.h"
#include "reflect/DataObject.h"
#include "reflect/FixedObject.h"
#include "reflect/ObjectFields.h"
#include "viewers/DataObjectActions.h"

LARK_IMPLEMENT_CLASS(DlgDataObject, DialogLayout)

namespace {

// The text field's width in characters.
constexpr int kValueColumns = 12;
// Dialog units per character of a label, and the gap after the labels.
constexpr int kUnitsPerCharacter = 4;
constexpr int kLabelGap = 8;
constexpr int kLabelRowGap = 7;
// A label row is as high as a field row: field height 12 + gap 4 = 9 + 7.
constexpr int kLabelHeight = 9;
constexpr int kValueRowGap = 4;
constexpr int kButtonGap = -8;
constexpr int kCancelBelowOk = 4;

}  // namespace

DlgDataObject::DlgDataObject() : m_pObject(nullptr), m_pFields(nullptr), m_nLabelWidth(0), m_bReadOnly(1) {}

DlgDataObject::DlgDataObject(DataObject* object)
    : m_pObject(object), m_pFields(nullptr), m_nLabelWidth(0), m_bReadOnly(1) {
    IClass* cls = object ? object->getClass() : nullptr;
    // The table arrives with a reference that the destructor gives back. Without an object or
    // class it stays null, and the loops over the fields do nothing.
    if (cls) m_pFields = cls->getAllFields();
    m_pForm->setTitle(String("DataObject"));
    SmartObject<Font> font = makeObject<Font>(String("MS Sans Serif"), 0, 9);
    m_pForm->setFont(font.get());
    m_pForm->addOkCancelButtons();
    String className = cls ? cls->getClassName() : String();
    // Starts the maximum that addFieldItems raises for longer field names; layout needs the final
    // value.
    m_nLabelWidth = className.length();
    m_pForm->addLabel(className, 0);
    m_pForm->addLabel(describe(object), 0);
    addFieldItems();
}

DlgDataObject::~DlgDataObject() {
    if (m_pFields) m_pFields->Release();
}

String DlgDataObject::describe(DataObject* object) {
    IClass* cls = object ? object->getClass() : nullptr;
    if (!cls) return String();
    String text = cls->toString(static_cast<Object*>(object));
    // A text of 40 characters stays whole; one of 41 keeps indexes 0 to 39 and gains the dots.
    if (text.length() <= kDescriptionLength) return text;
    // substring takes its last index inclusively.
    return text.substring(0, kDescriptionLength - 1) + " ...";
}

void DlgDataObject::addFieldItems() {
    for (int k = 0; m_pFields && k < m_pFields->getFieldCount(); ++k) {
        String name = m_pFields->getFieldName(k);
        if (name.length() > m_nLabelWidth) m_nLabelWidth = name.length();
        m_pForm->addLabel(name, 0);
        m_pForm->setItemProps(nameItem(k), false, false, false);
        // Labels step down as far as the fields beside them do.
        m_pForm->setItemSize(nameItem(k), m_pForm->getItemBounds(nameItem(k)).getWidth(), kLabelHeight);
        m_pForm->addTextField(kValueColumns);
        m_pForm->setItemProps(valueItem(k), true, false, true);
    }
}

// Only the controls are filled: the dialog never writes to the object.
void DlgDataObject::updateData(bool save) {
    if (save || !m_pFields || !m_pObject) return;
    FixedObject view(m_pFields, static_cast<Object*>(m_pObject));
    for (int i = 0; i < m_pFields->getFieldCount(); ++i) {
        // The one view is moved to field i before its text is read.
        view.initField(i);
        m_pForm->setText(valueItem(i), view.getString());
    }
}

void DlgDataObject::layout() {
    m_pForm->setDefaultBounds(ITEM_CLASS_NAME, 0, 0, 0);
    // A longest label of 10 characters starts this column at 10 * 4 + 8 = 48.
    m_pForm->setDefaultBounds(ITEM_DESCRIPTION, m_nLabelWidth * kUnitsPerCharacter + kLabelGap, 0, 0);
    for (int k = 0; m_pFields && k < m_pFields->getFieldCount(); ++k) {
        // Two ids back is the item above in the same column: name 4 goes below the class name 2,
        // value 5 below the description 3.
        m_pForm->alignBelow(nameItem(k), nameItem(k) - 2, kLabelRowGap);
        m_pForm->alignBelow(valueItem(k), valueItem(k) - 2, kValueRowGap);
    }
    m_pForm->setDefaultBounds(JFormContainer::IDOK_ITEM, kButtonGap, 0, 0);
    m_pForm->alignRelative(JFormContainer::IDCANCEL_ITEM, JFormContainer::IDOK_ITEM, 0, kCancelBelowOk);
}

// The dialog does not count the object, so the caller must keep it alive until doModal returns.
// The owner is ignored.
void showDataObjectDialog(DataObject* object, Component*) {
    if (!object) return;
    SmartObject<DlgDataObject> dialog = makeObject<DlgDataObject>(object);
    dialog->doModal();
}

void registerDataObjectDialog() {
    DlgDataObject::registerClass();
    DlgDataObject::s_class.setElementsPerBlock(32);
    setDataObjectPropertiesDialog(&showDataObjectDialog);
}
