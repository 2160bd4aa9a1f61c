// The pages of the C++ tool settings: picking a configuration or a project
// template, the settings page proper (current toolchain, configuration and
// template, the extra folder lists), one configuration, and one toolchain
// with an editor for its four folder lists. Each page edits the object it
// holds, and only when it saves; toolchain and configuration of the
// settings page are kept of one compiler type.
#pragma once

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
    Dlg_SettingsCppCompiler() : Dlg_SettingsCppCompiler(nullptr) {}
    explicit Dlg_SettingsCppCompiler(SettingsCppCompiler* settings);
    ~Dlg_SettingsCppCompiler() override;

    void updateData(bool save) override;
    // A "..." button: a folder chooser preset with the field before it.
    void processAction(int id) override;
    void layout() override;
    // A choice changed: the other of toolchain and configuration follows
    // to the first entry of the same compiler type.
    void actionPerformed(ActionEvent* event);

    SettingsCppCompiler* m_settings;  // not owned

private:
    class Choices : public ActionListener {
    public:
        explicit Choices(Dlg_SettingsCppCompiler* owner) : m_pOwner(owner) {}
        HRESULT QueryInterface(REFIID, void** ppv) override {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        ULONG AddRef() override { return 1; }
        ULONG Release() override { return 1; }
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
