// Live dialogs: FormDialogBuilder fills a form of the window layer from a
// template walk, one item per dialog item, and hands each item whose style
// the form cannot express a Win32WindowCreate for its native window. Sizes
// and bounds reach the form in dialog units. The program's own dialogs are
// Win32DialogLayout objects built from the program's dialog resources.
#pragma once

#include "core/Object.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "winbin/dialogs/DialogBuilder.h"

class DialogResource;

class FormDialogBuilder : public DialogBuilder {
public:
    // The form is the caller's.
    explicit FormDialogBuilder(JFormContainer* form) : m_pForm(form), m_pCurrent(nullptr) {}
    ~FormDialogBuilder() override;
    FormDialogBuilder(const FormDialogBuilder&) = delete;
    FormDialogBuilder& operator=(const FormDialogBuilder&) = delete;

    void beginDialog(const String&) override {}
    void headerDone() override {}
    void endConstructor() override {}
    void beginLayout() override {}
    void endLayout() override {}
    void endDialog() override {}
    void setTitle(const String& title) override { m_pForm->setTitle(title); }
    void setFixedSize(Dimension* size) override;
    void setFont(Font* font) override;
    void setBackground(int colour) override;
    void addButton(const String& text, bool isDefault, int id) override;
    void addTextField(int columns, char echo) override;
    void addTextArea(int rows, int columns) override;
    void addChoice() override;
    void addListBox(int rows, bool multipleSelection) override;
    void addScrollbar(int orientation) override;
    void addLabel(const String& text, int alignment) override;
    void addStatic(const String& text, int style) override;
    void addCheckbox(const String& text) override;
    void addRadioButton(const String& text) override;
    void setComponentProps(bool tabStop, bool group, bool border) override;
    void setItemBounds(int item, RectangleOb* bounds) override;
    void setEnabled(bool enabled) override;
    void setVisible(bool visible) override;
    void attachNativeWindow(DialogItemStyle* style, const String& nativeClass) override;

    // The component added last, or null; no reference.
    Component* getCurrent() const { return m_pCurrent; }

private:
    // Keeps the new component (counted) as the current one.
    void keep(Component* added);

    JFormContainer* m_pForm;
    Component* m_pCurrent;  // one reference held
};

// The dialog resource as a form, owned by the caller; null without a template.
SmartObject<JFormContainer> createDialogForm(DialogResource* dialog);
// The form of the first registered module's RT_DIALOG resource of the id;
// null when no module has it.
SmartObject<JFormContainer> loadDialogForm(int id);
// A preview of the dialog in a window of its own, shown without waiting;
// null when the resource gives no form.
SmartInterface<Dialog, &IID_Dialog> showDialogResource(DialogResource* dialog);

// A dialog laid out from the program's dialog template of an id. Without
// such a template the dialog keeps an empty form of its own.
class Win32DialogLayout : public DialogLayout {
    LARK_DECLARE_CLASS(Win32DialogLayout)
public:
    Win32DialogLayout() {}
    explicit Win32DialogLayout(int id);
};

void registerLiveDialogClasses();
