/*
 * Builds and runs the modal pages that edit the C++ tool settings. Constructors add form items in
 * a fixed order; layout, updateData and the action handlers then address those items by number, so
 * the order of the add calls and the kItem constants must change together. updateData(false)
 * copies the edited object into the fields and updateData(true) copies the fields back. The
 * settings page opens the toolchain and configuration pages on the entries chosen in it, and a
 * change listener keeps those two choices of one compiler type. The toolchain page also keeps
 * working copies of its folder lists, which reach the toolchain only on save.
 */
#include "build/cpp/CppSettingsPages.h"

#include <cstdlib>

#include "build/BuildModel.h"
#include "build/CppCompilerSettings.h"
#include "build/cpp/OptionPageForms.h"
#include "larkwin/Prompts.h"
#include "larkwin/Tree.h"
#include "larkwin/Values.h"
#include "lang/StringBuffer.h"
#include "props/ObjectValue.h"
#include "util/StringTokenizer.h"
#include "viewers/ObjectTreeViewer.h"

LARK_IMPLEMENT_CLASS(Dlg_SelectTarget, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_SelectProject, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_SettingsCppCompiler, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_CppTarget, DialogLayout)
LARK_IMPLEMENT_CLASS(Vector_BuildProject, ObjectVector)
LARK_IMPLEMENT_CLASS(Vector_CppTarget, ObjectVector)
LARK_IMPLEMENT_CLASS(Vector_CppCompilerObject, ObjectVector)

namespace CppSettingsPagesLocal {
namespace {

using optionpage::chooseFolderFor;
using optionpage::setWidth;
using optionpage::startForm;

constexpr int kFieldColumns = 28;
constexpr int kBrowseWidth = 16;
constexpr int kBrowseHeight = 13;
// The position in this array is the value stored in m_compilerType, because the pages pass that
// field straight to setSel and take it back from getSel. Reordering the names would change the
// meaning of stored settings.
const char* const kCompilerTypeNames[] = {"Microsoft/Intel C/C++", "GNU C/C++"};

// A null entry becomes an empty row instead of being skipped, so the row numbers of a choice stay
// equal to the indexes in the settings' lists.
String textOf(Object* object) { return object ? object->toString() : String(); }

// A label, a text field and its "..." button, whose id is its item number.
void addFolderRow(JFormContainer* form, const char* label) {
    form->addLabel(String(label), 0);
    form->addTextField(kFieldColumns);
    // getItemCount() is read before the button exists, so it is the number the button is about to
    // get. On the settings page the "Path" label is item 8, its field 9 and its button 10, and the
    // button's id is 10 too.
    form->addButton(String("..."), false, form->getItemCount());
}

// The field below its label, the button right of the field.
void placeFolderRow(JFormContainer* form, int label) {
    form->alignBelow(label + 1, label, 1);
    form->alignRight(label + 2, label + 1, 4);
    form->setItemSize(label + 2, kBrowseWidth, kBrowseHeight);
}

void placeButtons(JFormContainer* form, int adjust) {
    form->setDefaultBounds(JFormContainer::IDOK_ITEM, adjust, 0, 0);
    form->alignBelow(JFormContainer::IDCANCEL_ITEM, JFormContainer::IDOK_ITEM, 4);
}

bool isBrowseButton(JFormContainer* form, int id) {
    // Works only on forms where a button's id is its item number. Id 10 of the settings page
    // passes because item 9 is a text field; "Compiler..." with id 17 does not, because item 16 is
    // itself a button.
    return id > 2 && id < form->getItemCount() && form->getItemKind(id) == FORM_BUTTON &&
           form->getItemKind(id - 1) == FORM_TEXT_FIELD;
}

void addCompilerTypeChoice(JFormContainer* form) {
    form->addLabel(String("Compiler Type"), 0);
    form->addChoice();
    // The choice was added last, so its number is the count less one; the names are then added to
    // that item.
    int item = form->getItemCount() - 1;
    for (const char* name : kCompilerTypeNames) form->add(item, String(name));
}

// Label 2 and the choice 3 of the two selection dialogs.
void layoutSelection(JFormContainer* form) {
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    // The bounds are read only to keep the choice's own height while its width is set to 160.
    RectangleOb choice = form->getItemBounds(3);
    form->setItemSize(3, 160, choice.m_nHeight);
    placeButtons(form, -12);
}

}  // namespace
}  // namespace CppSettingsPagesLocal

// ---------------------------------------------------------------------------
// Select Target / Select Project

Dlg_SelectTarget::Dlg_SelectTarget() : m_selection(0) {
    SettingsCppCompiler* settings = getCppCompilerSettings();
    optionpage::startForm(m_pForm.get(), "Select Target");
    m_pForm->addLabel(String("Targets:"), 0);
    m_pForm->addChoice();
    // Rows are added in list order, so the selected row is directly the index kept in m_selection.
    for (int i = 0; i < settings->getTargetCount(); ++i) m_pForm->add(kItemChoice, CppSettingsPagesLocal::textOf(settings->getTarget(i)));
    m_selection = settings->m_currentTarget;
    m_pForm->setFocusItem(kItemChoice);
}

// Saving only moves the chosen row into m_selection. The dialog does not change m_currentTarget;
// acting on the choice is left to whoever opened it.
void Dlg_SelectTarget::updateData(bool save) {
    if (save) m_selection = getSel(kItemChoice);
    else setSel(kItemChoice, m_selection);
}

void Dlg_SelectTarget::layout() { CppSettingsPagesLocal::layoutSelection(m_pForm.get()); }

Dlg_SelectProject::Dlg_SelectProject() : m_selection(0) {
    SettingsCppCompiler* settings = getCppCompilerSettings();
    optionpage::startForm(m_pForm.get(), "Select Project");
    m_pForm->addLabel(String("Projects:"), 0);
    m_pForm->addChoice();
    // As in the target dialog, row and list index are the same number, which lets m_currentProject
    // serve as the initial selection.
    for (int i = 0; i < settings->getProjectCount(); ++i) m_pForm->add(kItemChoice, CppSettingsPagesLocal::textOf(settings->getProject(i)));
    m_selection = settings->m_currentProject;
    m_pForm->setFocusItem(kItemChoice);
}

void Dlg_SelectProject::updateData(bool save) {
    if (save) m_selection = getSel(kItemChoice);
    else setSel(kItemChoice, m_selection);
}

void Dlg_SelectProject::layout() { CppSettingsPagesLocal::layoutSelection(m_pForm.get()); }

// ---------------------------------------------------------------------------
// The settings page

Dlg_SettingsCppCompiler::Dlg_SettingsCppCompiler(SettingsCppCompiler* settings) : m_settings(settings) {
    optionpage::startForm(m_pForm.get(), "C++ Compiler");
    m_pForm->addLabel(String("Current Compiler"), 0);
    m_pForm->addChoice();
    m_pForm->addLabel(String("Current Target"), 0);
    m_pForm->addChoice();
    m_pForm->addLabel(String("Current Project"), 0);
    m_pForm->addChoice();
    CppSettingsPagesLocal::addFolderRow(m_pForm.get(), "Path");
    CppSettingsPagesLocal::addFolderRow(m_pForm.get(), "Library Path");
    CppSettingsPagesLocal::addFolderRow(m_pForm.get(), "Include Path");
    // The chosen toolchain and configuration open on pages of their own.
    m_pForm->addButton(String("Compiler..."), false, kActionEditCompiler);
    m_pForm->addButton(String("Target..."), false, kActionEditTarget);
    // Without settings the page still gets all its items, so the numbering holds, but the three
    // choices stay empty and updateData does nothing.
    if (m_settings) {
        for (int i = 0; i < m_settings->getCompilerCount(); ++i)
            add(kItemCompiler, CppSettingsPagesLocal::textOf(m_settings->getCompiler(i)));
        for (int i = 0; i < m_settings->getTargetCount(); ++i) add(kItemTarget, CppSettingsPagesLocal::textOf(m_settings->getTarget(i)));
        for (int i = 0; i < m_settings->getProjectCount(); ++i) add(kItemProject, CppSettingsPagesLocal::textOf(m_settings->getProject(i)));
    }
    // Added after the choices are filled, so filling them cannot reach actionPerformed while the
    // page is still being built.
    m_pForm->addActionListener(&m_choices);
}

// m_choices is a member of this class and is destroyed before the inherited part that holds
// m_pForm. The form must let go of the listener here, or it would keep a pointer to a dead object.
Dlg_SettingsCppCompiler::~Dlg_SettingsCppCompiler() { m_pForm->removeActionListener(&m_choices); }

void Dlg_SettingsCppCompiler::updateData(bool save) {
    if (!m_settings) return;
    if (save) {
        m_settings->m_currentCompiler = getSel(kItemCompiler);
        m_settings->m_currentTarget = getSel(kItemTarget);
        m_settings->m_currentProject = getSel(kItemProject);
        m_settings->m_strPath = getText(kItemPath);
        m_settings->m_strLibraryPath = getText(kItemLibraryPath);
        m_settings->m_strIncludePath = getText(kItemIncludePath);
        // The stored configuration agrees with the stored toolchain.
        m_settings->setCurrentCompiler(m_settings->getCurrentCompiler());
        return;
    }
    setSel(kItemCompiler, m_settings->m_currentCompiler);
    setSel(kItemTarget, m_settings->m_currentTarget);
    setSel(kItemProject, m_settings->m_currentProject);
    setText(kItemPath, m_settings->m_strPath);
    setText(kItemLibraryPath, m_settings->m_strLibraryPath);
    setText(kItemIncludePath, m_settings->m_strIncludePath);
}

void Dlg_SettingsCppCompiler::processAction(int id) {
    // Browsing needs only the form, so it comes before the test for settings and works on a page
    // that has none.
    if (CppSettingsPagesLocal::isBrowseButton(m_pForm.get(), id)) optionpage::chooseFolderFor(this, id);
    if (!m_settings) return;
    if (id == kActionEditCompiler) {
        // The row selected at this moment counts, not the stored m_currentCompiler. The opened
        // page saves straight into the toolchain object, so cancelling the settings page
        // afterwards does not undo what was saved there.
        if (CppCompilerObject* compiler = m_settings->getCompiler(getSel(kItemCompiler)))
            makeObject<Dlg_CppCompilerObject>(compiler)->doModal();
    } else if (id == kActionEditTarget) {
        if (CppTarget* target = m_settings->getTarget(getSel(kItemTarget))) makeObject<Dlg_CppTarget>(target)->doModal();
    }
}

void Dlg_SettingsCppCompiler::actionPerformed(ActionEvent* event) {
    if (!event || !m_settings) return;
    // The action command is the item number as text, so "3" is the toolchain choice and "5" the
    // configuration choice. Text that is no number gives 0 and is turned away by the next line.
    int source = std::atoi(event->getActionCommand().c_str());
    if (source != kItemCompiler && source != kItemTarget) return;
    CppCompilerObject* compiler = m_settings->getCompiler(getSel(kItemCompiler));
    CppTarget* target = m_settings->getTarget(getSel(kItemTarget));
    // With one of the two unselected there is nothing to agree with.
    if (!compiler || !target || compiler->m_compilerType == target->m_compilerType) return;
    // The choice the user touched wins and the other one moves. If a toolchain of type 1 is picked
    // while the configuration has type 0, the configuration choice goes to indexOfTargetType(1).
    // Once the types agree the method returns early, so an event raised by this setSel would end
    // there.
    if (source == kItemCompiler) setSel(kItemTarget, m_settings->indexOfTargetType(compiler->m_compilerType));
    else setSel(kItemCompiler, m_settings->indexOfCompilerType(target->m_compilerType));
}

void Dlg_SettingsCppCompiler::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    // Labels 2, 4 and 6 each have their choice at the next number. The last round places item 8,
    // the first folder label, which the next loop starts from.
    for (int label = 2; label <= 6; label += 2) {
        form->alignBelow(label + 1, label, 1);
        optionpage::setWidth(form, label + 1, 228);
        form->alignBelow(label + 2, label + 1, 8);
    }
    // A folder row takes three numbers, so labels 8 and 11 lead to 11 and 14. Row 14 is placed
    // after the loop because buttons follow it, not another label. Each item is aligned to ones
    // placed before it, so the order of these calls matters.
    for (int label = 8; label <= 11; label += 3) {
        CppSettingsPagesLocal::placeFolderRow(form, label);
        form->alignBelow(label + 3, label + 1, 4);
    }
    CppSettingsPagesLocal::placeFolderRow(form, 14);
    form->alignBelow(kActionEditCompiler, 15, 8);
    form->alignRight(kActionEditTarget, kActionEditCompiler, 4);
    CppSettingsPagesLocal::placeButtons(form, -8);
}

// ---------------------------------------------------------------------------
// One configuration

Dlg_CppTarget::Dlg_CppTarget(CppTarget* target) : m_target(target) {
    optionpage::startForm(m_pForm.get(), "Target");
    m_pForm->addLabel(String("Name"), 0);
    m_pForm->addTextField(CppSettingsPagesLocal::kFieldColumns);
    CppSettingsPagesLocal::addCompilerTypeChoice(m_pForm.get());
    CppSettingsPagesLocal::addFolderRow(m_pForm.get(), "Output Bin Directory");
    CppSettingsPagesLocal::addFolderRow(m_pForm.get(), "Output Lib Directory");
    CppSettingsPagesLocal::addFolderRow(m_pForm.get(), "Intermediate Directory");
    CppSettingsPagesLocal::addFolderRow(m_pForm.get(), "Include Path");
}

void Dlg_CppTarget::updateData(bool save) {
    if (!m_target) return;
    // texts and items run in parallel: entry i of one belongs to entry i of the other, and the
    // loop bound of 5 must follow when a field is added to both.
    String* texts[] = {&m_target->m_strName, &m_target->m_strOutputDir, &m_target->m_strOutputLibDir,
                       &m_target->m_strIntermediateDir, &m_target->m_strIncludePath};
    const int items[] = {kItemName, kItemOutputDir, kItemOutputLibDir, kItemIntermediateDir, kItemIncludePath};
    for (int i = 0; i < 5; ++i) {
        if (save) *texts[i] = getText(items[i]);
        else setText(items[i], *texts[i]);
        // Only the first round, the name, goes on to the compiler type. On save an empty selection
        // (below 0) keeps the type the configuration already has.
        if (i != 0) continue;
        // The compiler type comes second, after the name.
        if (!save) setSel(kItemCompilerType, m_target->m_compilerType);
        else if (getSel(kItemCompilerType) >= 0) m_target->m_compilerType = getSel(kItemCompilerType);
    }
}

void Dlg_CppTarget::processAction(int id) {
    if (CppSettingsPagesLocal::isBrowseButton(m_pForm.get(), id)) optionpage::chooseFolderFor(this, id);
}

void Dlg_CppTarget::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    form->alignBelow(4, 3, 8);
    form->alignBelow(5, 4, 1);
    optionpage::setWidth(form, 5, 128);
    form->alignBelow(6, 5, 8);
    // Rows 6, 9 and 12 each place the label three numbers on, ending with 15, whose row is placed
    // after the loop.
    for (int label = 6; label <= 12; label += 3) {
        CppSettingsPagesLocal::placeFolderRow(form, label);
        form->alignBelow(label + 3, label + 1, 4);
    }
    CppSettingsPagesLocal::placeFolderRow(form, 15);
    CppSettingsPagesLocal::placeButtons(form, -8);
}

// ---------------------------------------------------------------------------
// One toolchain

LARK_IMPLEMENT_CLASS(Dlg_CppCompilerObject, DialogLayout)

namespace CppSettingsPagesLocal {
namespace {

// Same order as the kPath enum, since the selected row is used as the folder kind and as the index
// into m_pathTexts.
const char* const kPathKindNames[] = {"Path", "Include Path", "Library Path", "Source Path"};
// Same order as the action enum: button i gets the id kActionAdd + i, so "Add..." is 10 and "Up"
// is 14. These ids are not item numbers, unlike those of the "..." buttons on the other pages.
const char* const kPathButtonNames[] = {"Add...", "Edit...", "Remove", "Down", "Up"};

void addProgramRow(JFormContainer* form, const char* label) {
    form->addLabel(String(label), 0);
    form->addTextField(16);
}

}  // namespace
}  // namespace CppSettingsPagesLocal

Dlg_CppCompilerObject::Dlg_CppCompilerObject(CppCompilerObject* compiler) : m_compiler(compiler), m_pathKind(0) {
    optionpage::startForm(m_pForm.get(), "Compiler");
    m_pForm->addLabel(String("Name"), 0);
    m_pForm->addTextField(CppSettingsPagesLocal::kFieldColumns);
    CppSettingsPagesLocal::addCompilerTypeChoice(m_pForm.get());
    m_pForm->addFrame(String("Programs"), 0);
    CppSettingsPagesLocal::addProgramRow(m_pForm.get(), "CPP");
    CppSettingsPagesLocal::addProgramRow(m_pForm.get(), "LINK");
    CppSettingsPagesLocal::addProgramRow(m_pForm.get(), "LIB");
    CppSettingsPagesLocal::addProgramRow(m_pForm.get(), "RC");
    CppSettingsPagesLocal::addProgramRow(m_pForm.get(), "IDL");
    m_pForm->addLabel(String("Folders"), 0);
    m_pForm->addChoice();
    for (const char* name : CppSettingsPagesLocal::kPathKindNames) add(kItemPathKind, String(name));
    m_pForm->addLabel(String("Folder List"), 0);
    // The member holds the viewer for the page's lifetime, because the list, the selection and the
    // row changes all go through interfaces queried from it later.
    m_listView = SmartObject<CodeObject>(makeObject<ObjectTreeViewer>().get());
    if (Component* list = queryInterfaceOf<Component>(m_listView.get(), IID_Component)) {
        m_pForm->addComponent(list);
        m_pForm->setBorder(list);
    }
    for (int i = 0; i < 5; ++i) m_pForm->addButton(String(CppSettingsPagesLocal::kPathButtonNames[i]), false, kActionAdd + i);
    m_pForm->addActionListener(&m_choices);
}

// As on the settings page, the listener is a member and goes before the form does, so it has to be
// taken off first.
Dlg_CppCompilerObject::~Dlg_CppCompilerObject() { m_pForm->removeActionListener(&m_choices); }

// Needs a non-null m_compiler, which updateData checks before calling. Null comes back only for a
// number outside the four kinds; the callers loop below kPathKindCount and dereference the result
// directly.
String* Dlg_CppCompilerObject::fieldOfKind(int kind) const {
    switch (kind) {
    case kPathProgram: return &m_compiler->m_strBinPath;
    case kPathInclude: return &m_compiler->m_strIncludePath;
    case kPathLibrary: return &m_compiler->m_strLibPath;
    case kPathSource: return &m_compiler->m_strSourcePath;
    default: return nullptr;
    }
}

void Dlg_CppCompilerObject::updateData(bool save) {
    if (!m_compiler) return;
    String* programs[] = {&m_compiler->m_strName,     &m_compiler->m_strCompiler,         &m_compiler->m_strLinker,
                          &m_compiler->m_strLibrarian, &m_compiler->m_strResourceCompiler, &m_compiler->m_strMidl};
    const int items[] = {kItemName, kItemCompiler, kItemLinker, kItemLibrarian, kItemResourceCompiler, kItemMidl};
    if (save) {
        for (int i = 0; i < 6; ++i) *programs[i] = getText(items[i]);
        if (getSel(kItemCompilerType) >= 0) m_compiler->m_compilerType = getSel(kItemCompilerType);
        m_pathKind = getSel(kItemPathKind);
        // The shown kind has its latest edits only in m_pathList, while the other kinds were put
        // into m_pathTexts when they were left. Joining the shown list first makes all four texts
        // current before the loop copies them to the toolchain.
        storeShownList();
        for (int kind = 0; kind < kPathKindCount; ++kind) *fieldOfKind(kind) = m_pathTexts[kind];
        return;
    }
    // All four kinds are copied at once, so changing the kind later reads m_pathTexts and never
    // the toolchain. loadShownList depends on these copies and has to follow them.
    for (int kind = 0; kind < kPathKindCount; ++kind) m_pathTexts[kind] = *fieldOfKind(kind);
    loadShownList();
    for (int i = 0; i < 6; ++i) setText(items[i], *programs[i]);
    setSel(kItemCompilerType, m_compiler->m_compilerType);
    setSel(kItemPathKind, m_pathKind);
    showList();
}

void Dlg_CppCompilerObject::storeShownList() {
    if (m_pathKind < 0 || m_pathKind >= kPathKindCount) return;
    StringBuffer joined(128);
    for (int i = 0; i < m_pathList.size(); ++i) {
        // The separator goes in only once there is text before it, so "C:\inc" and "D:\sdk" become
        // "C:\inc;D:\sdk" with no semicolon at either end.
        if (joined.length() > 0) joined.append(';');
        joined.append(m_pathList.get(i)->toString());
    }
    m_pathTexts[m_pathKind] = joined.toString();
}

// Turns the text of the current kind into one ObjectString per folder. With a kind outside the
// range the list ends up empty, so the view never keeps rows of an earlier kind.
void Dlg_CppCompilerObject::loadShownList() {
    ObjectGroup list;
    if (m_pathKind >= 0 && m_pathKind < kPathKindCount) {
        StringTokenizer pieces(m_pathTexts[m_pathKind], String(";"));
        for (int count = pieces.countTokens(); count > 0; --count)
            list.add(makeObject<ObjectString>(pieces.nextToken()).get());
    }
    m_pathList = list;
}

// The view is given nothing first: it keeps its rows while the object shown
// is the same.
void Dlg_CppCompilerObject::showList() {
    IObjectViewer* viewer = queryInterfaceOf<IObjectViewer>(m_listView.get(), IID_IObjectViewer);
    if (!viewer) return;
    viewer->setObject(nullptr);
    viewer->setObject(static_cast<Object*>(m_pathList));
}

void Dlg_CppCompilerObject::actionPerformed(ActionEvent* event) {
    if (!event || std::atoi(event->getActionCommand().c_str()) != kItemPathKind) return;
    int kind = getSel(kItemPathKind);
    if (kind == m_pathKind) return;
    // This must run while m_pathKind still names the old kind. Going from "Path" (0) to "Library
    // Path" (2), the list is joined into m_pathTexts[0] and only then is m_pathTexts[2] split;
    // with the assignment first, the old folders would overwrite the library ones.
    storeShownList();
    m_pathKind = kind;
    loadShownList();
    showList();
}

String Dlg_CppCompilerObject::getPath(int index) const {
    Object* entry = index >= 0 && index < m_pathList.size() ? m_pathList.get(index) : nullptr;
    return entry ? entry->toString() : String();
}

// The row number is used as an index into m_pathList by the edit, remove and move methods, each of
// which checks its range first.
int Dlg_CppCompilerObject::getSelectedPath() const {
    ITreeControl* tree = queryInterfaceOf<ITreeControl>(m_listView.get(), IID_ITreeControl);
    return tree ? tree->getSelectedRow() : -1;
}

void Dlg_CppCompilerObject::selectPath(int index) {
    if (ITreeControl* tree = queryInterfaceOf<ITreeControl>(m_listView.get(), IID_ITreeControl)) tree->selectRow(index);
}

void Dlg_CppCompilerObject::processAction(int id) {
    switch (id) {
    case kActionAdd: addPath(); break;
    case kActionEdit: editPath(); break;
    case kActionRemove: removePath(); break;
    case kActionMoveDown: movePath(1); break;
    case kActionMoveUp: movePath(-1); break;
    default: break;
    }
}

void Dlg_CppCompilerObject::addPath() {
    DirDialog chooser{String()};
    // Any result other than 1 leaves the list as it was. A chosen folder goes to the end, and only
    // the working list changes until the page saves.
    if (chooser.doModal() != 1) return;
    m_pathList.add(makeObject<ObjectString>(chooser.getFolder()).get());
    showList();
}

void Dlg_CppCompilerObject::editPath() {
    int index = getSelectedPath();
    auto* entry = index >= 0 && index < m_pathList.size() ? asKind<ObjectString>(m_pathList.get(index)) : nullptr;
    if (!entry) return;
    DirDialog chooser(entry->m_string);
    if (chooser.doModal() != 1) return;
    // The entry is changed in place, so its position stays. showList empties and refills the view,
    // which is why the row is selected again after it.
    entry->m_string = chooser.getFolder();
    showList();
    selectPath(index);
}

void Dlg_CppCompilerObject::removePath() {
    int index = getSelectedPath();
    if (index < 0 || index >= m_pathList.size()) return;
    m_pathList.remove(index);
    showList();
}

void Dlg_CppCompilerObject::movePath(int step) {
    int index = getSelectedPath();
    int target = index + step;
    // index needs its own test: with nothing selected it is -1, and a step of 1 would give the
    // valid-looking target 0. The target test stops the first entry from moving up and the last
    // from moving down.
    if (index < 0 || index >= m_pathList.size() || target < 0 || target >= m_pathList.size()) return;
    // Holds the entry while it is in no list, as the list may have had the last reference to it.
    SmartObject<Object> entry(m_pathList.get(index));
    m_pathList.remove(index);
    // The target needs no correction for the removal. In A, B, C with B at 1, moving down leaves
    // A, C and inserts at 2, giving A, C, B; moving up inserts at 0, giving B, A, C.
    m_pathList.add(target, entry.get());
    showList();
    selectPath(target);
}

void Dlg_CppCompilerObject::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    form->alignBelow(4, 3, 8);
    form->alignBelow(5, 4, 4);
    optionpage::setWidth(form, 5, 128);
    form->alignBelow(kItemFrame, 5, 8);
    // Items 7 to 12 form the left column inside the frame (CPP, LINK, LIB) and 13 to 16 the right
    // one (RC, IDL). Fields sit 2 higher than their labels, and the label at 13, aligned to field
    // 8, is moved 2 down to offset that.
    form->alignBelow(7, kItemFrame, 16);
    form->moveItem(7, 12, 0);
    form->alignRight(8, 7, 16);
    form->moveItem(8, 0, -2);
    form->alignBelow(9, 7, 8);
    form->alignBelow(10, 8, 6);
    form->alignBelow(11, 9, 8);
    form->alignBelow(12, 10, 6);
    form->alignRight(13, 8, 8);
    form->moveItem(13, 0, 2);
    form->alignRight(14, 13, 16);
    form->moveItem(14, 0, -2);
    form->alignBelow(15, 13, 8);
    form->alignBelow(16, 14, 6);
    RectangleOb frame = form->getItemBounds(kItemFrame);
    RectangleOb last = form->getItemBounds(16);
    RectangleOb bottom = form->getItemBounds(12);
    // The frame is sized last, from the final places of its contents: its right edge lies 12 past
    // field 16 and its bottom 12 below field 12. With the frame at x 10 and field 16 at x 200 and
    // 80 wide, the width is 200 + 80 + 12 - 10 = 282. The folder part is aligned to the frame and
    // so has to come after.
    form->setItemSize(kItemFrame, last.m_x + last.m_nWidth + 12 - frame.m_x,
                      bottom.m_y + bottom.m_nHeight + 12 - frame.m_y);
    form->alignBelow(17, kItemFrame, 8);
    form->alignBelow(kItemPathKind, 17, 1);
    optionpage::setWidth(form, kItemPathKind, 128);
    form->alignBelow(19, kItemPathKind, 8);
    form->alignBelow(kItemPathList, 19, 1);
    form->setItemSize(kItemPathList, 244, 80);
    // The list's buttons in a column right of it.
    form->alignRight(kItemPathList + 1, kItemPathList, 4);
    // Items 22 to 25 each hang below the button before them; 21, "Add...", was placed beside the
    // list above.
    for (int i = 2; i <= 5; ++i) form->alignBelow(kItemPathList + i, kItemPathList + i - 1, 4);
    CppSettingsPagesLocal::placeButtons(form, -8);
}
