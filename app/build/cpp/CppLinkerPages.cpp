/*
 * Builds four dialog pages over a linker option record and copies values between their controls
 * and that record. A constructor adds controls in a fixed order, and that order gives them their
 * item numbers. The kItem constants, updateData and layout rely on the same numbers, so a control
 * added, dropped or moved means changing them together. updateData carries values to the record
 * when save is true and to the controls when it is false, so an edit stays in the page until it is
 * saved.
 */
#include "build/cpp/CppLinkerPages.h"

#include <algorithm>
#include <string>

#include "build/ToolOptionRecords.h"
#include "build/cpp/OptionPageForms.h"

LARK_IMPLEMENT_CLASS(Dlg_DevGeneral, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_LinkGeneral, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_LinkInput, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_LinkOutput, DialogLayout)

using optionpage::addChoice;
using optionpage::addLabel;
using optionpage::FieldExchange;
using optionpage::placeButtons;
using optionpage::setWidth;
using optionpage::startForm;

namespace CppLinkerPagesLocal {
namespace {

constexpr int kBrowseWidth = 16;
constexpr int kBrowseHeight = 13;

// The label, the field and its "..." button, whose action is its item.
void addFolderRow(JFormContainer* form, const char* label) {
    addLabel(form, label);
    form->addTextField(32);
    // The count is read before the button is added, so it equals the number the button is about to
    // get: in the first row the label is 2, the field 3 and the button 4. processAction relies on
    // this match.
    form->addButton(String("..."), false, form->getItemCount());
}

// An entry per value of the list: blanks for underscores, and a '*' after
// the first, the value the linker is given by default.
String subsystemEntry(int index) {
    // The changed text is for display: the choice and the record exchange an index, so an entry
    // need not keep the linker's spelling.
    std::string entry = linkSubsystemName(index);
    std::replace(entry.begin(), entry.end(), '_', ' ');
    if (index == 0) entry += '*';
    return String(entry.c_str());
}

}  // namespace
}  // namespace CppLinkerPagesLocal

// ---------------------------------------------------------------------------
// General

Dlg_DevGeneral::Dlg_DevGeneral(LinkOptionRecord* record) : m_pRecord(record) {
    // The first label is item 2, so the four rows take items 2 to 4, 5 to 7, 8 to 10 and 11 to 13.
    JFormContainer* form = m_pForm.get();
    startForm(form, "General");
    CppLinkerPagesLocal::addFolderRow(form, "Output Bin Directory:");
    CppLinkerPagesLocal::addFolderRow(form, "Output Lib Directory:");
    CppLinkerPagesLocal::addFolderRow(form, "Intermediate Directory:");
    CppLinkerPagesLocal::addFolderRow(form, "Include Path:");
    form->setFocusItem(2);
}

void Dlg_DevGeneral::updateData(bool save) {
    if (!m_pRecord) return;
    // The direction is given once, so one list of fields serves both loading and saving.
    FieldExchange exchange(this, save);
    exchange.text(kItemOutputDir, m_pRecord->m_strOutputDir);
    exchange.text(kItemOutputLibDir, m_pRecord->m_strOutputLibDir);
    exchange.text(kItemIntermediateDir, m_pRecord->m_strIntermediateDir);
    exchange.text(kItemIncludePath, m_pRecord->m_strIncludePath);
}

// The chosen folder reaches the record only when the page is saved.
void Dlg_DevGeneral::processAction(int id) {
    if (id >= m_pForm->getItemCount()) return;  // a bare page has no buttons
    // A button's number is its field's plus one, so 4, 7, 10 and 13 open a chooser: id 7 matches
    // field 6, the library folder. Other ids do nothing.
    for (int field : {kItemOutputDir, kItemOutputLibDir, kItemIntermediateDir, kItemIncludePath})
        if (id == field + 1) optionpage::chooseFolderFor(this, id);
}

void Dlg_DevGeneral::layout() {
    JFormContainer* form = m_pForm.get();
    // Item 2 is the anchor. The others are placed from an item already in position, so the order
    // of the calls matters.
    form->setDefaultBounds(2, 0, 0, 0);
    for (int label = 2; label <= 11; label += 3) {
        form->alignBelow(label + 1, label, 1);
        form->alignRight(label + 2, label + 1, 4);
        form->setItemSize(label + 2, CppLinkerPagesLocal::kBrowseWidth, CppLinkerPagesLocal::kBrowseHeight);
        // The next row hangs from this row's field. The last row has none after it: 11 + 3 = 14
        // would be past the last item, 13.
        if (label < 11) form->alignBelow(label + 3, label + 1, 4);
    }
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Link General

Dlg_LinkGeneral::Dlg_LinkGeneral(LinkOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Link General");
    addLabel(form, "Output file name:");
    form->addTextField(32);
    addLabel(form, "Object/library modules:");
    form->addTextField(32);
    // These become items 6 to 9, so the texts must keep the order of kItemDebug, kItemIncremental,
    // kItemProfile and kItemMap; swapping two texts alone would store each tick in the other's
    // field.
    for (const char* text : {"Generate debug info", "Link Incrementally", "Enable profiling", "Generate map file"})
        form->addCheckbox(String(text));
    addLabel(form, "Custom options:");
    form->addTextArea(5, 40);
    form->setFocusItem(2);
}

void Dlg_LinkGeneral::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.text(kItemOutFile, m_pRecord->m_strOutFile);
    exchange.text(kItemModules, m_pRecord->m_strModules);
    exchange.flag(kItemDebug, m_pRecord->m_debug);
    exchange.flag(kItemIncremental, m_pRecord->m_incremental);
    exchange.flag(kItemProfile, m_pRecord->m_profile);
    exchange.flag(kItemMap, m_pRecord->m_map);
    exchange.text(kItemCustomOptions, m_pRecord->m_strCustomOptions);
}

void Dlg_LinkGeneral::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    form->alignBelow(4, 3, 4);
    form->alignBelow(5, 4, 1);
    form->alignBelow(kItemDebug, 5, 8);
    form->alignBelow(kItemIncremental, kItemDebug, 4);
    form->alignBelow(kItemProfile, kItemIncremental, 4);
    // The map box opens a second column beside the debug box, so the label of the custom options
    // hangs from kItemProfile, the lowest box of the first column.
    form->alignRight(kItemMap, kItemDebug, 12);
    form->alignBelow(10, kItemProfile, 16);
    form->alignBelow(kItemCustomOptions, 10, 1);
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Link Input

Dlg_LinkInput::Dlg_LinkInput(LinkOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Link Input");
    addLabel(form, "Ignore libraries:");
    // Added between the label and its text field, the box is item 3 and the field item 4.
    form->addCheckbox(String("Ignore all default libraries"));
    form->addTextField(32);
    addLabel(form, "Force symbol references:");
    form->addTextField(32);
    addLabel(form, "Additional library path:");
    form->addTextField(32);
    form->setFocusItem(2);
}

void Dlg_LinkInput::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.flag(kItemIgnoreAllDefaultLibs, m_pRecord->m_ignoreAllDefaultLibs);
    exchange.text(kItemIgnoreLibs, m_pRecord->m_strIgnoreLibs);
    exchange.text(kItemForceSymbols, m_pRecord->m_strForceSymbols);
    exchange.text(kItemLibPath, m_pRecord->m_strLibPath);
}

// The box beside its label; the field below the taller of the two.
void Dlg_LinkInput::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignRight(kItemIgnoreAllDefaultLibs, 2, 20);
    optionpage::placeBelowLabelAndBox(form, kItemIgnoreLibs, 2, kItemIgnoreAllDefaultLibs, 1);
    // Label 5 goes under field 4 and label 7 under field 6; each then gets its own field, 6 or 8,
    // below it.
    for (int label = 5; label <= 7; label += 2) {
        form->alignBelow(label, label - 1, 4);
        form->alignBelow(label + 1, label, 1);
    }
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Link Output

Dlg_LinkOutput::Dlg_LinkOutput(LinkOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Link Output");
    addLabel(form, "Output type:");
    addChoice(form, {"exe", "dll", "vxd", "lib"});
    addLabel(form, "Machine:");
    // The choice starts empty and is filled in index order; sorting or skipping entries would make
    // a stored index name another machine.
    int machines = addChoice(form, {});
    for (int i = 0; i < kLinkMachineCount; ++i) form->add(machines, String(linkMachineName(i)));
    addLabel(form, "Subsystem:");
    int subsystems = addChoice(form, {});
    for (int i = 0; i < kLinkSubsystemCount; ++i) form->add(subsystems, CppLinkerPagesLocal::subsystemEntry(i));
    addLabel(form, "Base address:");
    form->addTextField(13);
    addLabel(form, "Entry-point symbol:");
    form->addTextField(13);
    // Each pass adds a frame, a label, a field, a label and a field: items 12 to 16, then 17 to
    // 21. placeFrame counts on this pattern. The caption's first letter picks the inner labels, so
    // rewording a caption can change them.
    for (const char* frame : {"Stack allocations:", "Version information:"}) {
        form->addFrame(String(frame), 0);
        const bool stack = frame[0] == 'S';
        addLabel(form, stack ? "Reserve:" : "Major:");
        form->addTextField(12);
        addLabel(form, stack ? "Commit:" : "Minor:");
        form->addTextField(12);
    }
    form->setFocusItem(2);
}

void Dlg_LinkOutput::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.choice(kItemOutputType, m_pRecord->m_outputType);
    exchange.choice(kItemMachine, m_pRecord->m_machine);
    exchange.choice(kItemSubsystem, m_pRecord->m_subsystem);
    exchange.text(kItemBaseAddress, m_pRecord->m_strBaseAddress);
    exchange.text(kItemEntryPoint, m_pRecord->m_strEntryPoint);
    exchange.text(kItemStackReserve, m_pRecord->m_strStackReserve);
    exchange.text(kItemStackCommit, m_pRecord->m_strStackCommit);
    exchange.text(kItemVersionMajor, m_pRecord->m_strVersionMajor);
    exchange.text(kItemVersionMinor, m_pRecord->m_strVersionMinor);
}

void Dlg_LinkOutput::layout() {
    JFormContainer* form = m_pForm.get();
    setWidth(form, kItemOutputType, 80);
    setWidth(form, kItemMachine, 80);
    setWidth(form, kItemSubsystem, 168);
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(kItemOutputType, 2, 1);
    form->alignRight(kItemMachine, kItemOutputType, 8);
    form->alignAbove(4, kItemMachine, 1);
    form->alignBelow(6, kItemOutputType, 4);
    form->alignBelow(kItemSubsystem, 6, 1);
    form->alignBelow(8, kItemSubsystem, 4);
    form->alignBelow(kItemBaseAddress, 8, 1);
    form->alignRight(kItemEntryPoint, kItemBaseAddress, 8);
    form->alignAbove(10, kItemEntryPoint, 1);
    // Each frame is filled and sized right after it is placed, because the version frame hangs
    // from the bottom edge of the finished stack frame.
    form->alignBelow(kItemStackFrame, kItemBaseAddress, 8);
    placeFrame(kItemStackFrame);
    form->alignBelow(kItemVersionFrame, kItemStackFrame, 8);
    placeFrame(kItemVersionFrame);
    placeButtons(form);
}

// The frame's first label 10 below the frame's caption and 8 in, its field
// below it, the second pair 8 to the right; the frame then grows to at
// least 176 by 40 so that it holds all four.
void Dlg_LinkOutput::placeFrame(int frame) {
    JFormContainer* form = m_pForm.get();
    const int label = frame + 1, field = frame + 2, secondLabel = frame + 3, secondField = frame + 4;
    RectangleOb box = form->getItemBounds(frame);
    form->alignBelow(label, frame, 10);
    form->moveItem(label, 8, 0);
    form->alignBelow(field, label, 1);
    form->alignRight(secondField, field, 8);
    form->alignAbove(secondLabel, secondField, 1);
    RectangleOb right = form->getItemBounds(secondField);
    RectangleOb bottom = form->getItemBounds(field);
    // The margins are 8 at the right and 6 at the bottom, measured from the frame's corner. With
    // the frame at x 0 and y 100, a second field ending at x 200 gives width 208, while one ending
    // at 150 gives 158, raised to 176; a first field ending at y 140 gives height 46.
    int width = std::max(176, right.m_x + right.m_nWidth + 8 - box.m_x);
    int height = std::max(40, bottom.m_y + bottom.m_nHeight + 6 - box.m_y);
    form->setItemSize(frame, width, height);
}

// A page class added above needs its own line here, or it cannot be made by name.
void registerCppLinkerPageClasses() {
    Dlg_DevGeneral::registerClass();
    Dlg_LinkGeneral::registerClass();
    Dlg_LinkInput::registerClass();
    Dlg_LinkOutput::registerClass();
}
