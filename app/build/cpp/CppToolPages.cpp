/*
 * Builds four option pages as numbered forms, each bound to one option record. A constructor adds
 * the controls in a fixed order, and that order gives the item numbers by which updateData and
 * layout find them, so adding, removing or moving a control means changing all three together with
 * the header's enum. updateData runs both ways: it fills the controls from the record, or with
 * save set stores them into it. Nothing here touches the build target itself; the dialog writes
 * the records back after the pages have stored.
 */
#include "build/cpp/CppToolPages.h"

#include "build/CppOptionRecord.h"
#include "build/ToolOptionRecords.h"
#include "build/cpp/OptionPageForms.h"

LARK_IMPLEMENT_CLASS(Dlg_Resources, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_Midl, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_GnuCpp, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_GnuLink, DialogLayout)

using optionpage::addChoice;
using optionpage::addLabel;
using optionpage::FieldExchange;
using optionpage::placeButtons;
using optionpage::startForm;

namespace {

// Items 4 to 11, which "Resources" and "MIDL" share: definitions, undefined
// symbols with their box, include folders and the standard folders' box.
void addSymbolsAndFolders(JFormContainer* form, const char* includeLabel) {
    // The numbers hold only if the caller has added exactly one label and one choice (items 2 and
    // 3) after startForm, which takes 0 and 1 for the buttons. The checkbox comes before its text
    // field, so the box is 7 and the field 8.
    addLabel(form, "Preprocessor definitions:");
    form->addTextField(32);
    addLabel(form, "Undefined symbols:");
    form->addCheckbox(String("Undefine all symbols"));
    form->addTextField(32);
    addLabel(form, includeLabel);
    form->addTextField(32);
    form->addCheckbox(String("Ignore standard include paths"));
}

// Label 2 and its choice, then the shared items, the box 7 beside its
// label 6.
void placeSymbolsAndFolders(JFormContainer* form) {
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    form->alignBelow(4, 3, 4);
    form->alignBelow(5, 4, 1);
    form->alignBelow(6, 5, 4);
    // Must come before the next step, which reads the bounds of items 6 and 7 to find the lower
    // edge. If the box ends 4 units below the label, field 8 gets a gap of 1 + 4 = 5 from the
    // label; if it ends higher, the gap stays 1.
    form->alignRight(7, 6, 20);
    optionpage::placeBelowLabelAndBox(form, 8, 6, 7, 1);
    form->alignBelow(9, 8, 4);
    form->alignBelow(10, 9, 1);
    form->alignBelow(11, 10, 4);
}

}  // namespace

// ---------------------------------------------------------------------------
// Resources

Dlg_Resources::Dlg_Resources(ResourceOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Resources");
    addLabel(form, "Language:");
    int languages = addChoice(form, {});
    // Entries go in by table index, because the record keeps the selected position as its
    // language: entry 0 must be resourceLanguage(0), and so on.
    for (int i = 0; i < kResourceLanguageCount; ++i) form->add(languages, String(resourceLanguage(i).name));
    addSymbolsAndFolders(form, "Additional resource include directories:");
    form->setFocusItem(kItemLanguage);
}

// "Undefine all symbols" becomes the resource compiler's "u" switch (for the
// GNU resource compiler, "-undef" handed to its preprocessor).
void Dlg_Resources::updateData(bool save) {
    // A page from the default constructor has no record, so both directions leave everything as it
    // is.
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.choice(kItemLanguage, m_pRecord->m_language);
    exchange.text(kItemDefines, m_pRecord->m_strDefines);
    exchange.flag(kItemUndefineAll, m_pRecord->m_undefineAll);
    exchange.text(kItemUndefines, m_pRecord->m_strUndefines);
    exchange.text(kItemIncludeDirs, m_pRecord->m_strIncludeDirs);
    exchange.flag(kItemIgnoreStandardIncludes, m_pRecord->m_ignoreStandardIncludes);
}

void Dlg_Resources::layout() {
    placeSymbolsAndFolders(m_pForm.get());
    placeButtons(m_pForm.get());
}

// ---------------------------------------------------------------------------
// MIDL

Dlg_Midl::Dlg_Midl(MidlOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "MIDL");
    addLabel(form, "Environment:");
    // The position is the stored value: "win32" is 0 and "Power Mac" is 1, so reordering the
    // entries would change what existing records mean.
    addChoice(form, {"win32", "Power Mac"});
    addSymbolsAndFolders(form, "Additional include directories:");
    // These become items 12, 13 and 14, matching kItemNoLogo, kItemTypeLib and kItemStubsOicf;
    // "Generate proxy" is the box behind m_stubsOicf.
    for (const char* text : {"Nologo", "TypeLib", "Generate proxy"}) form->addCheckbox(String(text));
    form->setFocusItem(kItemEnvironment);
}

// The environment becomes the interface compiler's "env" switch and
// "Undefine all symbols" its "u" switch.
void Dlg_Midl::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.choice(kItemEnvironment, m_pRecord->m_environment);
    exchange.text(kItemDefines, m_pRecord->m_strDefines);
    exchange.flag(kItemUndefineAll, m_pRecord->m_undefineAll);
    exchange.text(kItemUndefines, m_pRecord->m_strUndefines);
    exchange.text(kItemIncludeDirs, m_pRecord->m_strIncludeDirs);
    exchange.flag(kItemIgnoreStandardIncludes, m_pRecord->m_ignoreStandardIncludes);
    exchange.flag(kItemNoLogo, m_pRecord->m_noLogo);
    exchange.flag(kItemTypeLib, m_pRecord->m_typeLib);
    exchange.flag(kItemStubsOicf, m_pRecord->m_stubsOicf);
}

void Dlg_Midl::layout() {
    JFormContainer* form = m_pForm.get();
    placeSymbolsAndFolders(form);
    // The three boxes hang in a chain from item 11, so the shared items have to be placed first.
    form->alignBelow(kItemNoLogo, kItemIgnoreStandardIncludes, 8);
    form->alignBelow(kItemTypeLib, kItemNoLogo, 2);
    form->alignBelow(kItemStubsOicf, kItemTypeLib, 2);
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// C/C++ Options (GNU)

Dlg_GnuCpp::Dlg_GnuCpp(CppOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "C/C++ Options");
    addLabel(form, "Custom options:");
    form->addTextArea(5, 40);
    form->setFocusItem(kItemCustomOptions);
}

// Works because this form has just the label as item 2 and the text area as item 3, the two
// numbers the shared placement uses.
void Dlg_GnuCpp::layout() { optionpage::placeLabelAboveField(m_pForm.get()); }

void Dlg_GnuCpp::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange(this, save).text(kItemCustomOptions, m_pRecord->m_strCustomOptions);
}

// ---------------------------------------------------------------------------
// Link (GNU)

Dlg_GnuLink::Dlg_GnuLink(LinkOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Link");
    addLabel(form, "Output file name:");
    form->addTextField(40);
    addLabel(form, "Object/library modules:");
    form->addTextField(40);
    addLabel(form, "Custom options:");
    form->addTextArea(5, 40);
    form->setFocusItem(2);
}

void Dlg_GnuLink::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    // The fields are the odd items 3, 5 and 7, since each follows its own label.
    exchange.text(kItemOutFile, m_pRecord->m_strOutFile);
    exchange.text(kItemModules, m_pRecord->m_strModules);
    exchange.text(kItemCustomOptions, m_pRecord->m_strCustomOptions);
}

void Dlg_GnuLink::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    form->alignBelow(4, 3, 4);
    form->alignBelow(5, 4, 1);
    // The wider gap of 16, against 4 between the fields above, sets the custom options apart as a
    // separate section.
    form->alignBelow(6, 5, 16);
    form->alignBelow(kItemCustomOptions, 6, 1);
    placeButtons(form);
}
