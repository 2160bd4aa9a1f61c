/*
 * Describes the five revision dialogs as constant item tables and collects them in one exported
 * array with its count, which programResources() hands to the builder. The item tables stay
 * private to this file; a new dialog needs an id in the header, a table here and a row in the
 * array. Where dialogs share an option they mostly share its item id, such as 1013 for "Recursive"
 * and 1022 for "Skip this dialog".
 */
#include "RevisionDialogTemplates.h"

#include "DialogStyles.h"

namespace {

// Shared by items that are not looked up by id, so several in one dialog may carry it. Text to be
// filled in needs an id of its own, as the message 1010 has.
constexpr int kNoId = 0xFFFF;
constexpr uint32_t kCheckBox = kChild | kTab | kAutoCheckBox;
constexpr uint32_t kField = kChild | kBorder | kTab;

// Five answers in a row under the message, the picture left of it.
const DialogItemLine kSourceDeltaItems[] = {
    {kButton, "&Yes", 1, kChild | kTab | kDefaultPush, 4, 52, 46, 14},
    {kButton, "&No", 2, kChild | kTab, 53, 52, 46, 14},
    {kButton, "Yes &All", 3, kChild | kTab, 102, 52, 46, 14},
    {kButton, "N&o All", 4, kChild | kTab, 151, 52, 46, 14},
    {kButton, "&Cancel", 5, kChild | kTab, 200, 52, 46, 14},
    {kStatic, "", kNoId, kChild | kBitmapStatic, 7, 7, 21, 20},
    {kStatic, "", 1010, kChild | kGroup, 36, 7, 207, 32},
};

// The version field is 1031 here but 1030 in the Get and Check Out tables.
const DialogItemLine kCheckInItems[] = {
    {kButton, "OK", 1, kChild | kTab | kDefaultPush, 149, 7, 50, 14},
    {kButton, "Cancel", 2, kChild | kTab, 149, 24, 50, 14},
    {kButton, "&Recursive", 1013, kCheckBox, 7, 7, 120, 10},
    {kButton, "&Keep checked out", 1014, kCheckBox, 7, 19, 120, 10},
    {kButton, "Remove &local copy", 1015, kCheckBox, 7, 31, 120, 10},
    {kStatic, "Version", kNoId, kChild | kGroup, 7, 48, 34, 8},
    {kEdit, "", 1031, kField, 44, 46, 98, 12},
    {kStatic, "Label", kNoId, kChild | kGroup, 7, 64, 34, 8},
    {kEdit, "", 1032, kField, 44, 62, 98, 12},
    {kStatic, "Comment", kNoId, kChild | kGroup, 7, 80, 40, 8},
    {kEdit, "", 1016, kField | kMultiLineEdit, 7, 90, 192, 52},
    {kButton, "&Skip this dialog", 1022, kCheckBox, 7, 148, 120, 10},
};

// Get and Check Out: the options above the Advanced button stay when the
// dialog folds; the version and the choice for writable files sit below it.
const DialogItemLine kGetItems[] = {
    {kButton, "OK", 1, kChild | kTab | kDefaultPush, 165, 7, 50, 14},
    {kButton, "Cancel", 2, kChild | kTab, 165, 24, 50, 14},
    {kButton, "&Recursive", 1013, kCheckBox, 7, 7, 120, 10},
    {kButton, "&Make Writable", 1018, kCheckBox, 7, 20, 120, 10},
    {kStatic, "Version", kNoId, kChild | kGroup, 7, 64, 62, 8},
    {kEdit, "", 1030, kField, 72, 62, 86, 12},
    {kStatic, "Replace Writable:", kNoId, kChild | kGroup, 7, 80, 62, 8},
    {kComboBox, "", 1020, kChild | kTab | kDropDownList, 72, 78, 86, 60},
    {kButton, "&Skip this dialog", 1022, kCheckBox, 7, 33, 120, 10},
    {kButton, "&Advanced <<", 1019, kChild | kTab, 165, 41, 50, 14},
};

// Matches kGetItems position by position except for the fourth item, 1023 in place of 1018.
// Windows tabs in table order, so the skip box comes after the version and the combo box although
// it is drawn above them.
const DialogItemLine kCheckOutItems[] = {
    {kButton, "OK", 1, kChild | kTab | kDefaultPush, 165, 7, 50, 14},
    {kButton, "Cancel", 2, kChild | kTab, 165, 24, 50, 14},
    {kButton, "&Recursive", 1013, kCheckBox, 7, 7, 120, 10},
    {kButton, "&Don't get local copy", 1023, kCheckBox, 7, 20, 120, 10},
    {kStatic, "Version", kNoId, kChild | kGroup, 7, 64, 62, 8},
    {kEdit, "", 1030, kField, 72, 62, 86, 12},
    {kStatic, "Replace Writable:", kNoId, kChild | kGroup, 7, 78, 62, 8},
    {kComboBox, "", 1020, kChild | kTab | kDropDownList, 72, 76, 86, 60},
    {kButton, "&Skip this dialog", 1022, kCheckBox, 7, 33, 120, 10},
    {kButton, "&Advanced <<", 1019, kChild | kTab, 165, 41, 50, 14},
};

// The combo box's height of 60 includes its dropped list, which is why 28 + 60 may exceed the
// dialog's height of 68. Its label must stay directly before it, since Alt+L on a static moves the
// focus to the next control.
const DialogItemLine kUndoCheckOutItems[] = {
    {kButton, "OK", 1, kChild | kTab | kDefaultPush, 130, 7, 50, 14},
    {kButton, "Cancel", 2, kChild | kTab, 130, 24, 50, 14},
    {kButton, "&Recursive", 1013, kCheckBox, 7, 9, 110, 10},
    {kStatic, "&Local copy", kNoId, kChild | kGroup, 7, 30, 40, 8},
    {kComboBox, "", 1025, kChild | kTab | kDropDownList, 50, 28, 72, 60},
    {kButton, "Skip this dialog", 1022, kCheckBox, 7, 49, 110, 10},
};

// Takes the array by reference, so N is deduced, 6 for kUndoCheckOutItems, and passing a pointer
// fails to compile instead of giving a wrong count.
template <size_t N>
constexpr int countOf(const DialogItemLine (&)[N]) {
    return static_cast<int>(N);
}

}  // namespace

// A const array is normally private to its file; the extern declaration in the included header is
// what makes this one visible to others.
const DialogDefinition kRevisionDialogTemplates[] = {
    {kSourceDeltaDialogId, kDialogStyle, 0, 0, 250, 73, "Source Delta", 8, "MS Sans Serif", kSourceDeltaItems,
     countOf(kSourceDeltaItems)},
    {kCheckInDialogId, kDialogStyle, 0, 0, 206, 165, "Check In Options", 8, "MS Sans Serif", kCheckInItems,
     countOf(kCheckInItems)},
    {kGetDialogId, kDialogStyle, 0, 0, 222, 97, "Get Options", 8, "MS Sans Serif", kGetItems, countOf(kGetItems)},
    {kCheckOutDialogId, kDialogStyle, 0, 0, 222, 93, "Check Out Options", 8, "MS Sans Serif", kCheckOutItems,
     countOf(kCheckOutItems)},
    {kUndoCheckOutDialogId, kDialogStyle, 0, 0, 187, 68, "Undo Check Out Options", 8, "MS Sans Serif",
     kUndoCheckOutItems, countOf(kUndoCheckOutItems)},
};

const int kRevisionDialogTemplateCount = sizeof kRevisionDialogTemplates / sizeof kRevisionDialogTemplates[0];
