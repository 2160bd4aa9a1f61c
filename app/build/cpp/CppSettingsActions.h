// The C++ tool settings as objects of the workbench: the settings object
// named "C++ Compiler" with its values as properties, a context menu with
// "Properties..." and its page as a page of the workbench's settings; a
// toolchain and a configuration each with "Properties..." opening its page.
// In a tree the settings open into their three lists: the toolchains, the
// configurations and the project templates, each template with the project
// menu of the build tree (where "Copy Project" is).
#pragma once

#include "actions/ObjectActionContext.h"
#include "core/Class.h"

class ObjectActions;

class SettingsCppCompilerActions : public ObjectActionHandler {
public:
    static constexpr int kImageIndex = 118;

    void getName(String& name, ObjectActionContext*) override;
    bool hasProperties(ObjectActionContext*) override { return true; }
    // The current toolchain, configuration and template by name, then the
    // three extra folder lists.
    void getProperties(SmartObject<VectorObject>& properties, ObjectActionContext* ctx) override;
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getColumnNames(SmartObject<VectorObject>& names, ObjectActionContext*) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext*) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = kImageIndex; }
};

// A toolchain (CppCompilerObject) or a configuration (CppTarget): its name,
// and "Properties..." opening its page.
template <class Settings, class Page>
class CppSettingsEntryActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext*) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) override;
};

// Stands for the C++ settings among the workbench's option objects: the
// settings page is made over the process-wide settings only when the
// settings dialog asks for it, so a start that never opens it creates no
// settings.
class CppSettingsOptions : public CodeObject {
    LARK_DECLARE_CLASS(CppSettingsOptions)
};

// In the settings tab it opens into the lists of the process-wide settings,
// made only when the node is opened.
class CppSettingsOptionsActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext*) override;
    bool hasChildren(ObjectActionContext*) override { return true; }
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    void getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext*) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
    void getOptionsPage(SmartObject<Object>& page, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override {
        index = SettingsCppCompilerActions::kImageIndex;
    }
};

class SettingsCppCompiler;
// The three list nodes over the settings' own lists (not copies): the
// toolchains ("Compilers"), the configurations ("Targets") and the project
// templates ("Projects").
SmartObject<VectorObject> getCppSettingsLists(SettingsCppCompiler* settings);

// Puts the four handlers into the dispatcher (made on the first call).
void registerCppSettingsActions(ObjectActions* actions);
// Offers the C++ settings among the option objects (a CppSettingsOptions),
// so that the settings dialog shows their page; the exit takes it out.
void addCppSettingsOptions(ObjectActions* actions);
void removeCppSettingsOptions(ObjectActions* actions);
