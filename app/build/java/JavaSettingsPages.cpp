/*
 * Builds the two settings pages and moves values between their controls and the settings object.
 * Controls are addressed by number, and the numbers follow from the order in which the
 * constructors add them, so the add calls, the item enums and the layout code must change
 * together. The constructors only create controls; updateData fills them or stores them, and
 * layout places them. Rows common to both pages come from shared helpers, which each page calls
 * before adding or placing its own.
 */
#include "build/java/JavaSettingsPages.h"

#include "build/JavaSettings.h"
#include "larkwin/Values.h"
#include "larkwin/Prompts.h"

LARK_IMPLEMENT_CLASS(Dlg_SettingsJavaCompile, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_SettingsJavaRun, DialogLayout)

namespace JavaSettingsPagesLocal {
namespace {

constexpr int kFieldColumns = 24;
constexpr int kBrowseWidth = 16;
constexpr int kBrowseHeight = 13;
// The position in this list is the stored debug value: choosing "Vars" saves 2.
const char* const kDebugInfoNames[] = {"All", "Lines", "Vars", "Source"};

// ---------------------------------------------------------------------------
// Both pages

// Items 2 to 9: label, field and "..." for the folder and the class path,
// then the program's label and field.
void addFolderAndProgramRows(JFormContainer* form, const String& title, const String& programLabel) {
    form->setTitle(title);
    form->setFont(makeObject<Font>(String("MS Sans Serif"), 0, 9).get());
    // OK and Cancel are added first and take the first two numbers, so the label after them is
    // item 2 and its field is kJavaItemRootDir, 3. An item inserted here would shift every later
    // number.
    form->addOkCancelButtons();
    form->addLabel(String("Root Directory"), 0);
    form->addTextField(kFieldColumns);
    form->addButton(String("..."), false, kJavaItemRootDirBrowse);
    form->addLabel(String("Class Path"), 0);
    form->addTextField(kFieldColumns);
    form->addButton(String("..."), false, kJavaItemClassPathBrowse);
    form->addLabel(programLabel, 0);
    form->addTextField(kFieldColumns);
}

// Each item is placed against one that already has its place, so the calls must keep this order.
// The labels 2, 5 and 8 form one column, and the fields and the "..." buttons hang below those of
// the first row.
void layoutFolderAndProgramRows(JFormContainer* form) {
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignRight(kJavaItemRootDir, 2, 20);
    form->alignRight(kJavaItemRootDirBrowse, kJavaItemRootDir, 4);
    form->setItemSize(kJavaItemRootDirBrowse, kBrowseWidth, kBrowseHeight);
    form->alignBelow(5, 2, 9);
    form->alignBelow(kJavaItemClassPath, kJavaItemRootDir, 6);
    form->alignBelow(kJavaItemClassPathBrowse, kJavaItemRootDirBrowse, 4);
    form->setItemSize(kJavaItemClassPathBrowse, kBrowseWidth, kBrowseHeight);
    form->alignBelow(8, 5, 9);
    form->alignBelow(kJavaItemProgram, kJavaItemClassPath, 6);
}

void layoutButtons(JFormContainer* form) {
    // Cancel is placed from OK, so the bounds of OK must be set first.
    form->setDefaultBounds(JFormContainer::IDOK_ITEM, -8, 0, 0);
    form->alignBelow(JFormContainer::IDCANCEL_ITEM, JFormContainer::IDOK_ITEM, 4);
}

void chooseFolderFor(DialogLayout* page, int button) {
    // Other ids are dropped here because the field is found as button - 1: button 4 serves field 3
    // and button 7 serves field 6. A new "..." button must therefore be added directly after its
    // field.
    if (button != kJavaItemRootDirBrowse && button != kJavaItemClassPathBrowse) return;
    DirDialog chooser(page->getText(button - 1));
    if (chooser.doModal() == 1) page->setText(button - 1, chooser.getFolder());
}

}  // namespace
}  // namespace JavaSettingsPagesLocal

// ---------------------------------------------------------------------------
// Java Compiler

Dlg_SettingsJavaCompile::Dlg_SettingsJavaCompile(SettingsJavaCompile* settings) : m_pSettings(settings) {
    JavaSettingsPagesLocal::addFolderAndProgramRows(m_pForm.get(), String("Java Compiler"), String("Compiler"));
    // The checkboxes become items 10 to 13, the label 14 and the choice 15, as the enum expects.
    // The names can be added only once the choice exists.
    m_pForm->addCheckbox(String("Show Depricated APIs"));
    m_pForm->addCheckbox(String("No Warnings"));
    m_pForm->addCheckbox(String("Verbose"));
    m_pForm->addCheckbox(String("Optimize"));
    m_pForm->addLabel(String("Debug Info"), 0);
    m_pForm->addChoice();
    for (const char* name : JavaSettingsPagesLocal::kDebugInfoNames) m_pForm->add(kItemDebugInfo, String(name));
}

void Dlg_SettingsJavaCompile::updateData(bool save) {
    if (!m_pSettings) return;
    // The bits stand in the order of the checkbox ids, since both loops step through the two
    // together: i = 2 joins kJavaCompileVerbose with item 12. A page without settings neither
    // loads nor stores.
    static const uint8_t kBits[] = {kJavaCompileDeprecation, kJavaCompileNoWarnings, kJavaCompileVerbose,
                                    kJavaCompileOptimize};
    if (save) {
        m_pSettings->m_strRootDir = getText(kJavaItemRootDir);
        m_pSettings->m_strClassPath = getText(kJavaItemClassPath);
        m_pSettings->m_strCompiler = getText(kJavaItemProgram);
        for (int i = 0; i < 4; ++i) m_pSettings->setFlag(kBits[i], getBoolean(kItemDeprecation + i));
        // No selection leaves the stored value.
        if (getSel(kItemDebugInfo) >= 0) m_pSettings->setDebugInfo(getSel(kItemDebugInfo));
        return;
    }
    setText(kJavaItemRootDir, m_pSettings->m_strRootDir);
    setText(kJavaItemClassPath, m_pSettings->m_strClassPath);
    setText(kJavaItemProgram, m_pSettings->m_strCompiler);
    for (int i = 0; i < 4; ++i) setBoolean(kItemDeprecation + i, m_pSettings->hasFlag(kBits[i]));
    setSel(kItemDebugInfo, m_pSettings->getDebugInfo());
}

void Dlg_SettingsJavaCompile::processAction(int id) { JavaSettingsPagesLocal::chooseFolderFor(this, id); }

void Dlg_SettingsJavaCompile::layout() {
    JavaSettingsPagesLocal::layoutFolderAndProgramRows(m_pForm.get());
    // The switches form two columns: deprecation above verbose, and no warnings above optimize.
    // Item 14 is the "Debug Info" label, which has no name in the enum.
    m_pForm->alignBelow(kItemDeprecation, 8, 10);
    m_pForm->alignRight(kItemNoWarnings, kItemDeprecation, 20);
    m_pForm->alignBelow(kItemVerbose, kItemDeprecation, 6);
    m_pForm->alignBelow(kItemOptimize, kItemNoWarnings, 6);
    m_pForm->alignBelow(14, kItemVerbose, 8);
    m_pForm->alignRight(kItemDebugInfo, 14, 16);
    // The label is moved after the choice was aligned with it; the other way round, the choice
    // would be aligned with the moved label.
    m_pForm->moveItem(14, 0, 2);
    JavaSettingsPagesLocal::layoutButtons(m_pForm.get());
}

// ---------------------------------------------------------------------------
// Java Run

Dlg_SettingsJavaRun::Dlg_SettingsJavaRun(SettingsJavaRun* settings) : m_pSettings(settings) {
    JavaSettingsPagesLocal::addFolderAndProgramRows(m_pForm.get(), String("Java Run"), String("Run Java"));
    // These become items 10 and 11, directly after the shared rows, and the field must match
    // kItemAppletViewer.
    m_pForm->addLabel(String("Applet Viewer"), 0);
    m_pForm->addTextField(JavaSettingsPagesLocal::kFieldColumns);
}

void Dlg_SettingsJavaRun::updateData(bool save) {
    if (!m_pSettings) return;
    // Fields and items are paired by index, so one loop serves both directions: at i = 3 the
    // applet viewer's path goes with item 11. Pointers are used so that saving writes into the
    // settings object and not into copies.
    String* fields[] = {&m_pSettings->m_strRootDir, &m_pSettings->m_strClassPath, &m_pSettings->m_strJava,
                        &m_pSettings->m_strAppletViewer};
    const int items[] = {kJavaItemRootDir, kJavaItemClassPath, kJavaItemProgram, kItemAppletViewer};
    for (int i = 0; i < 4; ++i) {
        if (save) *fields[i] = getText(items[i]);
        else setText(items[i], *fields[i]);
    }
}

void Dlg_SettingsJavaRun::processAction(int id) { JavaSettingsPagesLocal::chooseFolderFor(this, id); }

void Dlg_SettingsJavaRun::layout() {
    JavaSettingsPagesLocal::layoutFolderAndProgramRows(m_pForm.get());
    // Item 10 is the "Applet Viewer" label; it and its field continue the columns of the shared
    // rows, which must be placed before them.
    m_pForm->alignBelow(10, 8, 9);
    m_pForm->alignBelow(kItemAppletViewer, kJavaItemProgram, 6);
    JavaSettingsPagesLocal::layoutButtons(m_pForm.get());
}
