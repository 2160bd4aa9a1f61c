/*
 * Builds the seven option pages for the C++ compiler and moves values between their controls and a
 * CppOptionRecord. A constructor adds the items in a fixed order, layout places them by item
 * number, and updateData pairs item numbers with fields of the record through a FieldExchange. The
 * item number ties the three together, so adding, removing or reordering an item means adapting
 * the numbers in layout and the kItem constants as well. The constructors store the record without
 * reading it; its values are first used in updateData. A page without a record can still be built
 * and laid out, and its updateData does nothing.
 */
#include "build/cpp/CppCompilerPages.h"

#include <algorithm>

#include "build/CppOptionRecord.h"
#include "build/cpp/OptionPageForms.h"

// Each class named here is also registered in registerCppCompilerPageClasses at the end; a new
// page needs an entry in both places.
LARK_IMPLEMENT_CLASS(Dlg_CppCodeGeneration, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_CppLanguage, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_CppCustomize, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_CppListing, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_CppPreprocessor, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_CppPrecompiled, DialogLayout)
LARK_IMPLEMENT_CLASS(Dlg_CppOptimizations, DialogLayout)

using optionpage::addChoice;
using optionpage::addLabel;
using optionpage::FieldExchange;
using optionpage::placeButtons;
using optionpage::setWidth;
using optionpage::startForm;

namespace {

// A column of items, each below the one before with its own gap.
void placeColumn(JFormContainer* form, int first, std::initializer_list<int> gaps) {
    // The first item must already have its place: it is not moved here, and the others hang from
    // it one after another. With first 2 and gaps {1, 8}, item 3 goes 1 below item 2 and item 4
    // goes 8 below item 3, so the number of gaps is the number of items placed.
    int item = first;
    for (int gap : gaps) {
        form->alignBelow(item + 1, item, gap);
        ++item;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Code Generation

Dlg_CppCodeGeneration::Dlg_CppCodeGeneration(CppOptionRecord* record) : m_pRecord(record) {
    // Numbers follow the order of the add calls, and the first item added after startForm is 2.
    // The labels are therefore items 2, 4, 6 and 8 and the choices 3, 5, 7 and 9, an alternation
    // that layout counts on.
    JFormContainer* form = m_pForm.get();
    startForm(form, "Code Generation");
    addLabel(form, "Processor:");
    addChoice(form, {"Blend*", "80386", "80486", "Pentium", "Pentium Pro, II and III", "Pentium 4 or Athlon"});
    addLabel(form, "Use run-time library:");
    addChoice(form, {"None", "Single-Threaded", "Multithreaded", "Multithreaded DLL", "Debug Single-Threaded",
                     "Debug Multithreaded", "Debug Multithreaded DLL"});
    addLabel(form, "Calling convention:");
    addChoice(form, {"__cdecl", "__fastcall", "__stdcall"});
    addLabel(form, "Struct member alignment:");
    addChoice(form, {"1 Byte", "2 Bytes", "4 Bytes", "8 Bytes*", "16 Bytes"});
    form->setFocusItem(2);
}

// The same lines serve whichever direction save selects. The choice calls pass only an item and a
// field, no table of values, so the order of a list's texts in the constructor must stay in step
// with the values the record uses.
void Dlg_CppCodeGeneration::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.choice(kItemProcessor, m_pRecord->m_processor);
    exchange.choice(kItemRuntimeLibrary, m_pRecord->m_runtimeLibrary);
    exchange.choice(kItemCallingConvention, m_pRecord->m_callingConvention);
    exchange.choice(kItemStructAlignment, m_pRecord->m_structAlignment);
}

// Two rows of two label-over-choice pairs.
void Dlg_CppCodeGeneration::layout() {
    JFormContainer* form = m_pForm.get();
    // The step of 2 passes over the labels between the choices. Widths come before the placing
    // because choices 5 and 9 are set to the right of choices 3 and 7, and so depend on how wide
    // those are.
    for (int choice = kItemProcessor; choice <= kItemStructAlignment; choice += 2) setWidth(form, choice, 128);
    // Item 2 is the anchor: the other items are placed from it, directly or through one another,
    // so it has to be positioned first.
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 1);
    // The right-hand pair is placed choice first, then its label above it. Starting from label 4
    // beside label 2 would make the column depend on the width of a label text instead of the
    // common choice width.
    form->alignRight(5, 3, 12);
    form->alignAbove(4, 5, 1);
    // The second row hangs from choice 3 and repeats the same order: left label, left choice,
    // right choice, right label.
    form->alignBelow(6, 3, 4);
    form->alignBelow(7, 6, 1);
    form->alignRight(9, 7, 12);
    form->alignAbove(8, 9, 1);
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// C++ Language

Dlg_CppLanguage::Dlg_CppLanguage(CppOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "C++ Language");
    // The boxes become items 2 to 7 in the order of these texts.
    for (const char* text : {"Enable C++ Exception Handling", "Enable Run-Time Type Information (RTTI)",
                             "Disable construction displacements", "Disable language extensions",
                             "Enable function-level linking", "Eliminate duplicate strings"})
        form->addCheckbox(String(text));
    form->setFocusItem(2);
}

// The "Disable" boxes pair with fields that are negative themselves, so a ticked box and a true
// field mean the same and nothing is inverted.
void Dlg_CppLanguage::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.flag(kItemExceptionHandling, m_pRecord->m_exceptionHandling);
    exchange.flag(kItemRtti, m_pRecord->m_rtti);
    exchange.flag(kItemNoConstructionDisplacements, m_pRecord->m_noConstructionDisplacements);
    exchange.flag(kItemNoLanguageExtensions, m_pRecord->m_noLanguageExtensions);
    exchange.flag(kItemFunctionLevelLinking, m_pRecord->m_functionLevelLinking);
    exchange.flag(kItemEliminateDuplicateStrings, m_pRecord->m_eliminateDuplicateStrings);
}

// One column, a wider gap before "Disable language extensions".
void Dlg_CppLanguage::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    // The five gaps place items 3 to 7; the third one, 16, belongs to item 5.
    placeColumn(form, 2, {8, 8, 16, 8, 8});
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Customize

Dlg_CppCustomize::Dlg_CppCustomize(CppOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Customize");
    addLabel(form, "Warning level:");
    addChoice(form, {"None", "Level 1*", "Level 2", "Level 3", "Level 4"});
    // These boxes are items 4 to 7, after the warning label and its choice; the custom options
    // label and text area follow as 8 and 9.
    for (const char* text : {"Warnings as errors", "Enable minimal rebuild", "Enable incremental compilation",
                             "Suppress startup banner and information messages"})
        form->addCheckbox(String(text));
    addLabel(form, "Custom options:");
    form->addTextArea(5, 40);
    form->setFocusItem(2);
}

void Dlg_CppCustomize::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.choice(kItemWarningLevel, m_pRecord->m_warningLevel);
    exchange.flag(kItemWarningsAsErrors, m_pRecord->m_warningsAsErrors);
    exchange.flag(kItemMinimalRebuild, m_pRecord->m_minimalRebuild);
    exchange.flag(kItemIncrementalCompilation, m_pRecord->m_incrementalCompilation);
    exchange.flag(kItemNoLogo, m_pRecord->m_noLogo);
    exchange.text(kItemCustomOptions, m_pRecord->m_strCustomOptions);
}

void Dlg_CppCustomize::layout() {
    JFormContainer* form = m_pForm.get();
    setWidth(form, kItemWarningLevel, 96);
    form->setDefaultBounds(2, 0, 0, 0);
    // The seven gaps place items 3 to 9. A gap of 1 keeps a control close under its label, while
    // the two gaps of 16 set off new groups at item 5, "Enable minimal rebuild", and item 8,
    // "Custom options:".
    placeColumn(form, 2, {1, 8, 16, 8, 8, 16, 1});
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Listing files

Dlg_CppListing::Dlg_CppListing(CppOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Listing files");
    // A check box comes first here, so the labels have the odd numbers 3, 5 and 7 and their
    // controls 4, 6 and 8.
    form->addCheckbox(String("Generate browse info"));
    addLabel(form, "Intermediate browse info file destination:");
    form->addTextField(25);
    addLabel(form, "Listing file type:");
    addChoice(form, {"No-Listing", "Assembly-Only Listing", "Assembly with Machine Code", "Assembly with Source Code",
                     "Assembly, Machine Code and Source"});
    addLabel(form, "Listing file name:");
    form->addTextField(27);
    form->setFocusItem(2);
}

void Dlg_CppListing::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    // The browse file's text is exchanged whether or not this box is ticked, so clearing the box
    // does not by itself drop the name.
    exchange.flag(kItemBrowseInfo, m_pRecord->m_browseInfo);
    exchange.text(kItemBrowseInfoFile, m_pRecord->m_strBrowseInfoFile);
    exchange.choice(kItemListingType, m_pRecord->m_listingType);
    exchange.text(kItemListingFile, m_pRecord->m_strListingFile);
}

// The browse file's label and field indented under their check box.
void Dlg_CppListing::layout() {
    JFormContainer* form = m_pForm.get();
    setWidth(form, kItemListingType, 168);
    form->setDefaultBounds(2, 0, 0, 0);
    form->alignBelow(3, 2, 4);
    // The label is shifted before field 4 is placed, so the field takes over the indent from it.
    form->moveItem(3, 12, 0);
    form->alignBelow(4, 3, 1);
    form->alignBelow(5, 4, 8);
    // Item 5 was placed under the indented field, so the 12 is taken back here. This has to
    // precede the column below, which starts from item 5 and would otherwise be indented too.
    form->moveItem(5, -12, 0);
    placeColumn(form, 5, {1, 8, 1});
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Preprocessor

Dlg_CppPreprocessor::Dlg_CppPreprocessor(CppOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Preprocessor");
    addLabel(form, "Preprocessor definitions:");
    form->addTextField(32);
    addLabel(form, "Undefined symbols:");
    // The box is added between the label and the field it belongs with: label 4, box 5, field 6.
    form->addCheckbox(String("Undefine all symbols"));
    form->addTextField(32);
    addLabel(form, "Additional include directories:");
    form->addTextField(32);
    form->addCheckbox(String("Ignore standard include paths"));
    form->setFocusItem(2);
}

void Dlg_CppPreprocessor::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.text(kItemDefines, m_pRecord->m_strDefines);
    exchange.flag(kItemUndefineAll, m_pRecord->m_undefineAll);
    exchange.text(kItemUndefines, m_pRecord->m_strUndefines);
    exchange.text(kItemIncludeDirs, m_pRecord->m_strIncludeDirs);
    exchange.flag(kItemIgnoreStandardIncludes, m_pRecord->m_ignoreStandardIncludes);
}

void Dlg_CppPreprocessor::layout() {
    JFormContainer* form = m_pForm.get();
    form->setDefaultBounds(2, 0, 0, 0);
    // Only items 3 and 4 are placed as a column; box 5 shares the row of label 4 and would break
    // the chain.
    placeColumn(form, 2, {1, 4});
    form->alignRight(kItemUndefineAll, 4, 20);
    // The field follows a row of two items, so both the label and the box are given as what it
    // must lie below.
    optionpage::placeBelowLabelAndBox(form, kItemUndefines, 4, kItemUndefineAll, 1);
    // The column resumes from the field and places items 7, 8 and 9.
    placeColumn(form, kItemUndefines, {4, 1, 4});
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Precompiled headers

Dlg_CppPrecompiled::Dlg_CppPrecompiled(CppOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Precompiled headers");
    addLabel(form, "Precompiled headers:");
    addChoice(form, {"Not using precompiled headers", "Automatic use of precompiled headers",
                     "Use precompile header file (.pch)"});
    addLabel(form, "Through header:");
    form->addTextField(18);
    form->setFocusItem(2);
}

void Dlg_CppPrecompiled::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.choice(kItemPchMode, m_pRecord->m_pchMode);
    exchange.text(kItemThroughHeader, m_pRecord->m_strPchThroughHeader);
}

void Dlg_CppPrecompiled::layout() {
    JFormContainer* form = m_pForm.get();
    setWidth(form, kItemPchMode, 192);
    form->setDefaultBounds(2, 0, 0, 0);
    placeColumn(form, 2, {4, 4});
    // The indent is applied before field 5 is placed, so the field lines up with its label. With
    // item 5 in the column above, only the label would move.
    form->moveItem(4, 16, 0);
    form->alignBelow(5, 4, 4);
    placeButtons(form);
}

// ---------------------------------------------------------------------------
// Optimizations

Dlg_CppOptimizations::Dlg_CppOptimizations(CppOptionRecord* record) : m_pRecord(record) {
    JFormContainer* form = m_pForm.get();
    startForm(form, "Optimizations");
    addLabel(form, "Inline function expansion:");
    addChoice(form, {"Disable*", "Only __inline", "Any suitable"});
    addLabel(form, "Debug info:");
    addChoice(form, {"None", "Line numbers only", "C7 Compatible", "Program Database",
                     "Program Database for Edit and Continue"});
    addLabel(form, "Optimizations:");
    addChoice(form, {"Default", "Disable(Debug)", "Minimize Space", "Maximize Speed", "Customize"});
    // These nine boxes are items 8 to 16, and the frame added after them is 17. The first five
    // fill the left column in layout and the other four the right one, and updateData relies on
    // the same order.
    for (const char* text : {"Assume No Aliasing", "Assume Aliasing Across Function Calls", "Enable Global Optimization",
                             "Generate Intrinsic Functions", "Improve Floating Point Consistency", "Favor Small Code",
                             "Favor Fast Code", "Enable Frame Pointer Omission", "Enable Full Optimization"})
        form->addCheckbox(String(text));
    form->addFrame(String("Custom Optimization"), 0);
    form->setFocusItem(2);
}

// The custom boxes stay enabled whatever the mode: they take effect only
// with "Customize", which the record decides when it writes.
void Dlg_CppOptimizations::updateData(bool save) {
    if (!m_pRecord) return;
    FieldExchange exchange(this, save);
    exchange.choice(kItemInlineExpansion, m_pRecord->m_inlineExpansion);
    exchange.choice(kItemDebugInfo, m_pRecord->m_debugInfo);
    exchange.choice(kItemOptimization, m_pRecord->m_optimization);
    // The pointers stand in the order of the check box texts in the constructor, since only the
    // position links a box to its field: index 4, for example, joins "Improve Floating Point
    // Consistency" to m_optFloatConsistency. Insert a new option at the same position in both
    // lists.
    bool* custom[] = {&m_pRecord->m_optNoAliasing,      &m_pRecord->m_optAliasingAcrossCalls,
                      &m_pRecord->m_optGlobal,          &m_pRecord->m_optIntrinsics,
                      &m_pRecord->m_optFloatConsistency, &m_pRecord->m_optFavorSmall,
                      &m_pRecord->m_optFavorFast,       &m_pRecord->m_optFramePointerOmission,
                      &m_pRecord->m_optFull};
    // The bound comes from the item constants, not from the array, so the range from
    // kItemFirstCustom to kItemLastCustom must not span more items than the array has entries.
    for (int i = 0; i <= kItemLastCustom - kItemFirstCustom; ++i) exchange.flag(kItemFirstCustom + i, *custom[i]);
}

void Dlg_CppOptimizations::layout() {
    JFormContainer* form = m_pForm.get();
    for (int choice = kItemInlineExpansion; choice <= kItemOptimization; choice += 2) setWidth(form, choice, 192);
    form->setDefaultBounds(2, 0, 0, 0);
    placeColumn(form, 2, {1, 8, 1, 8, 1});
    // The frame gets its position first because the first box is placed from it; it is fitted
    // around the boxes only after both columns stand.
    form->alignBelow(kItemFrame, kItemOptimization, 12);
    form->alignBelow(kItemFirstCustom, kItemFrame, 8);
    form->moveItem(kItemFirstCustom, 10, 8);
    placeColumn(form, kItemFirstCustom, {4, 4, 4, 4});
    // The second column 64 right of the first box, or right of the widest
    // box of the first column when that reaches further.
    const int second = kItemFirstCustom + 5;
    form->alignRight(second, kItemFirstCustom, 64);
    int firstColumnRight = 0;
    for (int item = kItemFirstCustom; item < second; ++item) {
        RectangleOb box = form->getItemBounds(item);
        firstColumnRight = std::max(firstColumnRight, box.m_x + box.m_nWidth);
    }
    // The 8 is the least space kept between the columns. If the first column ends at 190 and the
    // second starts at 174, the overlap is 190 + 8 - 174 = 24 and the second column moves to 198;
    // if the first ends at 160, the result is -6 and nothing moves.
    int overlap = firstColumnRight + 8 - form->getItemBounds(second).m_x;
    if (overlap > 0) form->moveItem(second, overlap, 0);
    // Only the column's top box was shifted, so the other three are placed afterwards and follow
    // it.
    placeColumn(form, second, {4, 4, 4});
    // The two boxes passed are "Enable Frame Pointer Omission" in the right column and the last
    // box of the left column, which has five boxes against four and so reaches lower. Changing the
    // texts or the split between the columns means choosing these two again.
    optionpage::encloseIn(form, kItemFrame, second + 2, second - 1, 8);
    placeButtons(form);
}

// Registers the same seven classes that the macros at the top implement.
void registerCppCompilerPageClasses() {
    Dlg_CppCodeGeneration::registerClass();
    Dlg_CppLanguage::registerClass();
    Dlg_CppCustomize::registerClass();
    Dlg_CppListing::registerClass();
    Dlg_CppPreprocessor::registerClass();
    Dlg_CppPrecompiled::registerClass();
    Dlg_CppOptimizations::registerClass();
}
