// The settings pages of the JDK tools: "Java Compiler" (folder, class path,
// compiler and the option switches) and "Java Run" (folder, class path,
// launcher and applet viewer). Each edits the settings object it was made
// on; the "..." buttons choose a folder for the text field before them.
#pragma once

#include "larkwin/Dialogs.h"

class SettingsJavaCompile;
class SettingsJavaRun;

// The form items both pages share, by id.
enum JavaSettingsPageItem {
    kJavaItemRootDir = 3,
    kJavaItemRootDirBrowse = 4,
    kJavaItemClassPath = 6,
    kJavaItemClassPathBrowse = 7,
    kJavaItemProgram = 9,
};

class Dlg_SettingsJavaCompile : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_SettingsJavaCompile)
public:
    enum { kItemDeprecation = 10, kItemNoWarnings = 11, kItemVerbose = 12, kItemOptimize = 13, kItemDebugInfo = 15 };

    // Made by name: the controls without a settings object.
    Dlg_SettingsJavaCompile() : Dlg_SettingsJavaCompile(nullptr) {}
    explicit Dlg_SettingsJavaCompile(SettingsJavaCompile* settings);

    void updateData(bool save) override;
    // A "..." button: a folder chooser preset with the field before it; OK
    // replaces the field's whole text.
    void processAction(int id) override;
    void layout() override;

private:
    SettingsJavaCompile* m_pSettings;  // not owned
};

class Dlg_SettingsJavaRun : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_SettingsJavaRun)
public:
    enum { kItemAppletViewer = 11 };

    Dlg_SettingsJavaRun() : Dlg_SettingsJavaRun(nullptr) {}
    explicit Dlg_SettingsJavaRun(SettingsJavaRun* settings);

    void updateData(bool save) override;
    // A "..." button: a folder chooser preset with the field before it; OK
    // replaces the field's whole text.
    void processAction(int id) override;
    void layout() override;

private:
    SettingsJavaRun* m_pSettings;  // not owned
};
