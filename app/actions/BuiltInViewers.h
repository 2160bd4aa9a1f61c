// The window layer's text editor and binary viewer as document viewers, and
// the settings all text views share as an object of the workbench: browsed
// as a node named "Editor" with four properties, edited in a modal dialog
// through "Properties...".
#pragma once

#include "DocViewers.h"
#include "ObjectActionContext.h"
#include "larkwin/Dialogs.h"
#include "larkwin/TextViewer.h"

class ObjectActions;

// The text editor's entry; its settings are the text views' shared ones.
class TextEditorDocViewer : public ClassDocViewer {
    LARK_DECLARE_CLASS(TextEditorDocViewer)
public:
    TextEditorDocViewer() : ClassDocViewer(String("TextFileEditor")) {}
    SmartObject<Object> getOptions() override;
};

// Edits a settings object: the four values are copied when the dialog is
// made, and go back into the object only when OK saves them.
class DlgTextViewerOptions : public DlgEditorTabs {
    LARK_DECLARE_CLASS(DlgTextViewerOptions)
public:
    DlgTextViewerOptions() {}
    explicit DlgTextViewerOptions(TextViewerOptions* options);

    void updateData(bool save) override;
    TextViewerOptions* getOptions() const { return m_pOptions.get(); }

private:
    SmartObject<TextViewerOptions> m_pOptions;
};

// The handler of TextViewerOptions.
class TextViewerOptionsActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 3;

    void getName(String& name, ObjectActionContext*) override { name = String("Editor"); }
    bool hasProperties(ObjectActionContext*) override { return true; }
    // "Tab Size", "Left Margin", "Show Line Numbers", "Auto Indent" with
    // their current values (the switches as 0 or 1).
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    // The four names, built once and shared.
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) override;
    bool hasChildren(ObjectActionContext*) override { return false; }
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    // Only "Properties..." is handled here.
    int getCommandState(const String& command, ObjectActionContext*) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    // A new dialog on the object, not shown.
    void getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) override;
};

void registerTextViewerOptionsActions(ObjectActions* actions);
void unregisterTextViewerOptionsActions(ObjectActions* actions);
// By name only: no extension, class or generic binding.
void registerTextFileEditorViewer(IDocViewerRegistryConfig* registry);
void registerBinaryFileViewer(IDocViewerRegistryConfig* registry);
