/*
 * Turns dialog resources into forms of live components. createDialogForm is the shared route: it
 * fetches the template, makes an empty form and lets a DialogTemplateWalker drive a
 * FormDialogBuilder that fills it. Each add call makes its component the current one, and the
 * calls for properties, enabling, visibility and the native window then act on that component, so
 * they must follow the add they belong to. loadDialogForm first finds the resource by id, while
 * showDialogResource and Win32DialogLayout put the finished form into a dialog.
 */
#include "winbin/dialogs/forms/LiveDialogs.h"

#include <algorithm>

#include "core/Module.h"
#include "larkwin/Layouts.h"
#include "larkwin/Values.h"
#include "winbin/dialogs/Win32DialogTemplate.h"
#include "winbin/dialogs/forms/Win32WindowCreate.h"
#include "winbin/res/ResourceObjects.h"

LARK_IMPLEMENT_CLASS(Win32DialogLayout, DialogLayout)

// ---------------------------------------------------------------------------
// The builder

FormDialogBuilder::~FormDialogBuilder() {
    if (m_pCurrent) m_pCurrent->Release();
}

// The new component is counted before the old one is released, so passing the current component
// again cannot free it in between. Null clears the current component, and later property calls
// then do nothing instead of changing an earlier item.
void FormDialogBuilder::keep(Component* added) {
    if (added) added->AddRef();
    if (m_pCurrent) m_pCurrent->Release();
    m_pCurrent = added;
}

void FormDialogBuilder::setFixedSize(Dimension* size) {
    if (size) m_pForm->setFixedSize(*size);
}

// The form measures dialog units in its font, so it lays itself out again.
void FormDialogBuilder::setFont(Font* font) {
    m_pForm->setFont(font);
    m_pForm->validate();
}

void FormDialogBuilder::setBackground(int colour) { m_pForm->setBackground(Color(static_cast<uint32_t>(colour))); }

void FormDialogBuilder::addButton(const String& text, bool isDefault, int id) {
    keep(m_pForm->addButton(text, isDefault, id));
}

// An echo of 0 sets no echo character. Another value goes to the field just added, which has index
// 2 when the form now holds 3 items.
void FormDialogBuilder::addTextField(int columns, char echo) {
    keep(m_pForm->addTextField(columns));
    if (echo != 0) m_pForm->setEchoChar(m_pForm->getItemCount() - 1, echo);
}

void FormDialogBuilder::addTextArea(int rows, int columns) { keep(m_pForm->addTextArea(rows, columns)); }

void FormDialogBuilder::addChoice() { keep(m_pForm->addChoice()); }

void FormDialogBuilder::addListBox(int rows, bool multipleSelection) {
    keep(m_pForm->addListBox(rows, multipleSelection));
}

void FormDialogBuilder::addScrollbar(int orientation) { keep(m_pForm->addScrollbar(orientation == 0)); }

void FormDialogBuilder::addLabel(const String& text, int alignment) { keep(m_pForm->addLabel(text, alignment)); }

void FormDialogBuilder::addStatic(const String& text, int) { keep(m_pForm->addStatic(text)); }

void FormDialogBuilder::addCheckbox(const String& text) { keep(m_pForm->addCheckbox(text)); }

void FormDialogBuilder::addRadioButton(const String& text) { keep(m_pForm->addRadioButton(text)); }

// The form knows tab stops and borders; groups of radio buttons are not
// kept apart by the layer, so the group flag has nothing to set.
void FormDialogBuilder::setComponentProps(bool tabStop, bool, bool border) {
    // Without a current component the last index could belong to an item from an earlier add, so
    // nothing is set.
    if (!m_pCurrent) return;
    // Every item the builder adds is the form's last one.
    m_pForm->setItemProps(m_pForm->getItemCount() - 1, false, false, tabStop);
    // A border is only ever switched on here; false leaves the component as the form made it.
    if (border) m_pForm->setBorder(m_pCurrent);
}

// A combo box's height in a template spans its dropped-down list; the box
// itself keeps a choice's own height, or it would cover the items below.
void FormDialogBuilder::setItemBounds(int item, RectangleOb* bounds) {
    if (!bounds) return;
    // Works on a copy, so the caller's rectangle keeps the template's height. For a choice 12
    // units high, a template height of 60 becomes 12, while 10 stays 10. The form's own height has
    // to be read before the new bounds overwrite it.
    RectangleOb placed = *bounds;
    if (m_pForm->getItemKind(item) == FORM_CHOICE)
        placed.m_nHeight = std::min(placed.m_nHeight, m_pForm->getItemBounds(item).m_nHeight);
    m_pForm->setItemBounds(item, placed);
}

void FormDialogBuilder::setEnabled(bool enabled) {
    if (m_pCurrent) m_pCurrent->setEnabled(enabled);
}

void FormDialogBuilder::setVisible(bool visible) {
    if (m_pCurrent) m_pCurrent->setVisible(visible);
}

void FormDialogBuilder::attachNativeWindow(DialogItemStyle* style, const String& nativeClass) {
    // The cast gives null both for no current component and for one that is not a JFormItem;
    // neither gets a creator.
    auto* item = dynamic_cast<JFormItem*>(m_pCurrent);
    if (!style || !item) return;
    SmartObject<Win32WindowCreate> creator = makeObject<Win32WindowCreate>();
    creator->m_strClassName = nativeClass;
    creator->m_nStyle = style->style;
    creator->m_nExStyle = style->exStyle;
    creator->m_nHandledMask = style->handledMask;
    item->setWindowCreate(creator.get());
}

// ---------------------------------------------------------------------------
// Entry points

SmartObject<JFormContainer> createDialogForm(DialogResource* dialog) {
    SmartObject<Win32DialogTemplate> made = dialog ? dialog->getDialogTemplate() : SmartObject<Win32DialogTemplate>();
    // No dialog and a dialog without a template end alike, before a form is made.
    if (!made) return SmartObject<JFormContainer>();
    SmartObject<JFormContainer> form = makeObject<JFormContainer>();
    // The builder only borrows the form, which is declared first and therefore outlives it.
    FormDialogBuilder builder(form.get());
    DialogTemplateWalker(&builder).walk(made.get(), String());
    return form;
}

SmartObject<JFormContainer> loadDialogForm(int id) {
    CodeModule* module = globalModuleRegistry()->findResourceModule(id, RT_DIALOG);
    if (!module) return SmartObject<JFormContainer>();
    // The resource object is needed only while the form is built; it is released on return and the
    // form goes to the caller.
    SmartObject<DialogResource> resource = makeObject<DialogResource>();
    resource->setModuleResource(module, RT_DIALOG, static_cast<uintptr_t>(id), 0);
    return createDialogForm(resource.get());
}

SmartInterface<Dialog, &IID_Dialog> showDialogResource(DialogResource* dialog) {
    SmartObject<JFormContainer> form = createDialogForm(dialog);
    if (!form) return SmartInterface<Dialog, &IID_Dialog>();
    SmartObject<Object> window = globalRuntime()->createObject(String("JDialog"));
    // Asks the new window for its Dialog interface; a window that does not offer it gives an empty
    // result, returned below.
    SmartInterface<Dialog, &IID_Dialog> shown(static_cast<IUnknown*>(window.get()));
    if (!shown) return shown;
    shown->setModal(false);
    shown->setLayout(makeObject<BorderLayout>(0, 0).get());
    shown->add(form.get(), "Center");
    shown->setResizable(true);
    shown->setTitle(form->getTitle());
    // The native window is created before measuring, because the insets depend on its frame.
    shown->addNotify();
    Dimension preferred = form->getPreferredSize();
    Insets insets = shown->getInsets();
    // The window size is the form's preferred size plus the frame: 300 x 200 with insets of 4
    // left, right and bottom and 23 on top gives 308 x 227.
    shown->setSize(preferred.m_nWidth + insets.left + insets.right, preferred.m_nHeight + insets.top + insets.bottom);
    shown->show();
    return shown;
}

// ---------------------------------------------------------------------------
// The program's own dialogs

Win32DialogLayout::Win32DialogLayout(int id) {
    // Without a form the constructor returns early, so the form of the base class stays in place
    // with its owner untouched.
    SmartObject<JFormContainer> form = loadDialogForm(id);
    if (!form) return;
    // The form of the template replaces the empty one; the dialog runs the
    // form's protocol (OK, Cancel, other buttons and boxes).
    m_pForm->setOwnerDialog(nullptr);
    // The old form had to be detached before this assignment, since m_pForm no longer reaches it
    // afterwards. The new form gets its owner only once it is in place.
    m_pForm = form;
    m_pForm->setOwnerDialog(this);
}

void registerLiveDialogClasses() { Win32DialogLayout::registerClass(); }
