// The pages of the C++ tool settings: picking a configuration or a project
// template, the settings page proper (current toolchain, configuration and
// template, the extra folder lists), one configuration, and one toolchain
// with an editor for its four folder lists. Each page edits the object it
// holds, and only when it saves; toolchain and configuration of the
// settings page are kept of one compiler type.
#pragma once

#include "core/Uncounted.h"
#include "larkwin/Dialogs.h"
#include "props/ObjectCollection.h"
#include "util/ObjectGroup.h"

class SettingsCppCompiler;
class CppTarget;
class CppCompilerObject;

// Chooses one configuration of the process-wide settings.
class Dlg_SelectTarget : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_SelectTarget)
public:
    enum { kItemChoice = 3 };
    Dlg_SelectTarget();

    void updateData(bool save) override;
    void layout() override;

    int m_selection;  // index in SettingsCppCompiler::m_targets
};

// Chooses one project template of the process-wide settings.
class Dlg_SelectProject : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_SelectProject)
public:
    enum { kItemChoice = 3 };
    Dlg_SelectProject();

    void updateData(bool save) override;
    void layout() override;

    int m_selection;  // index in SettingsCppCompiler::m_projects
};

class Dlg_SettingsCppCompiler : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_SettingsCppCompiler)
public:
    enum {
        kItemCompiler = 3,
        kItemTarget = 5,
        kItemProject = 7,
        kItemPath = 9,
        kItemLibraryPath = 12,
        kItemIncludePath = 15,
    };
    // Buttons after the folder rows (their ids are their item numbers):
    // the page of the chosen toolchain, and of the chosen configuration.
    enum { kActionEditCompiler = 17, kActionEditTarget = 18 };
    Dlg_SettingsCppCompiler() : Dlg_SettingsCppCompiler(nullptr) {}
    explicit Dlg_SettingsCppCompiler(SettingsCppCompiler* settings);
    ~Dlg_SettingsCppCompiler() override;

    void updateData(bool save) override;
    // A "..." button: a folder chooser preset with the field before it;
    // "Compiler..." and "Target...": the page of the chosen entry.
    void processAction(int id) override;
    void layout() override;
    // A choice changed: the other of toolchain and configuration follows
    // to the first entry of the same compiler type.
    void actionPerformed(ActionEvent* event);

    SettingsCppCompiler* m_settings;  // not owned

private:
    class Choices : public Uncounted<ActionListener> {
    public:
        explicit Choices(Dlg_SettingsCppCompiler* owner) : m_pOwner(owner) {}
        void actionPerformed(ActionEvent* event) override { m_pOwner->actionPerformed(event); }

    private:
        Dlg_SettingsCppCompiler* m_pOwner;
    };
    Choices m_choices{this};
};

class Dlg_CppTarget : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppTarget)
public:
    enum {
        kItemName = 3,
        kItemCompilerType = 5,
        kItemOutputDir = 7,
        kItemOutputLibDir = 10,
        kItemIntermediateDir = 13,
        kItemIncludePath = 16,
    };
    Dlg_CppTarget() : Dlg_CppTarget(nullptr) {}
    explicit Dlg_CppTarget(CppTarget* target);

    void updateData(bool save) override;
    // A "..." button: a folder chooser preset with the field before it.
    void processAction(int id) override;
    void layout() override;

    CppTarget* m_target;  // not owned
};

// One toolchain: its programs and, one folder kind at a time, its four
// folder lists. Edits of every kind are kept while the kind changes and
// reach the toolchain only when the page saves.
class Dlg_CppCompilerObject : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_CppCompilerObject)
public:
    enum {
        kItemName = 3,
        kItemCompilerType = 5,
        kItemFrame = 6,
        kItemCompiler = 8,
        kItemLinker = 10,
        kItemLibrarian = 12,
        kItemResourceCompiler = 14,
        kItemMidl = 16,
        kItemPathKind = 18,
        kItemPathList = 20,
    };
    // The folder list buttons, by action id.
    enum { kActionAdd = 10, kActionEdit, kActionRemove, kActionMoveDown, kActionMoveUp };
    // Folder kinds: the order of the kind choice and of m_pathTexts.
    enum { kPathProgram, kPathInclude, kPathLibrary, kPathSource, kPathKindCount };

    Dlg_CppCompilerObject() : Dlg_CppCompilerObject(nullptr) {}
    explicit Dlg_CppCompilerObject(CppCompilerObject* compiler);
    ~Dlg_CppCompilerObject() override;

    void updateData(bool save) override;
    void processAction(int id) override;
    void layout() override;
    // The folder kind changed: the shown list is kept and the other shown.
    void actionPerformed(ActionEvent* event);

    // The shown list's entries, for the page's users and tests.
    int getPathCount() const { return m_pathList.size(); }
    String getPath(int index) const;
    // The row selected in the list view, -1 when none.
    int getSelectedPath() const;
    void selectPath(int index);

    CppCompilerObject* m_compiler;  // not owned

private:
    String* fieldOfKind(int kind) const;
    void storeShownList();
    void loadShownList();
    void showList();
    void addPath();
    void editPath();
    void removePath();
    void movePath(int step);

    class Choices : public Uncounted<ActionListener> {
    public:
        explicit Choices(Dlg_CppCompilerObject* owner) : m_pOwner(owner) {}
        void actionPerformed(ActionEvent* event) override { m_pOwner->actionPerformed(event); }

    private:
        Dlg_CppCompilerObject* m_pOwner;
    };

    String m_pathTexts[kPathKindCount];
    SmartObject<CodeObject> m_listView;
    ObjectGroup m_pathList;           // ObjectString entries of the shown kind
    int m_pathKind;
    Choices m_choices{this};
};

// The list nodes of the settings object's three lists.
class Vector_BuildProject : public ObjectVector {
    LARK_DECLARE_CLASS(Vector_BuildProject)
public:
    Vector_BuildProject() : ObjectVector(String("Projects")) {}
};

class Vector_CppTarget : public ObjectVector {
    LARK_DECLARE_CLASS(Vector_CppTarget)
public:
    Vector_CppTarget() : ObjectVector(String("Targets")) {}
};

class Vector_CppCompilerObject : public ObjectVector {
    LARK_DECLARE_CLASS(Vector_CppCompilerObject)
public:
    Vector_CppCompilerObject() {}
};
