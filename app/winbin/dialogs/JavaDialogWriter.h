// Java AWT source of a dialog: the builder that turns each walk step into
// lines of a class extending FixedDialogLayout. The constructor adds the
// components to the form variable m_form (declared by the base class); the
// layout method gives the fixed size and every item's bounds in dialog
// units. Texts are written as Java literals (quotes, backslashes and
// control characters escaped); lines end with CR LF and are indented with
// tabs.
#pragma once

#include "codemodel/CodeWriter.h"
#include "winbin/dialogs/DialogBuilder.h"

class OutputStream;

class JavaDialogWriter : public DialogBuilder {
public:
    explicit JavaDialogWriter(OutputStream* out);
    // Flushes and lets go of the stream.
    ~JavaDialogWriter() override;
    JavaDialogWriter(const JavaDialogWriter&) = delete;
    JavaDialogWriter& operator=(const JavaDialogWriter&) = delete;

    void beginDialog(const String& className) override;
    void headerDone() override {}
    void endConstructor() override;
    void beginLayout() override;
    void endLayout() override;
    void endDialog() override;
    void setTitle(const String& title) override;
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
    void attachNativeWindow(DialogItemStyle*, const String&) override {}

private:
    // "// kind", then "comp = m_form.method(" left open for the arguments.
    void beginAdd(const char* kind, const char* method);
    void closeBlock();

    CodeWriter m_writer;
    String m_strCompVar;
    String m_strFormVar;
};

// The Java source of a template: one walk with a JavaDialogWriter.
void writeDialogTemplateSource(Win32DialogTemplate* dialog, const String& className, OutputStream* out);
