/*
 * Holds the program's menu, message, bitmap and dialog data as constant tables and gathers them
 * into one ResourceBuilder. The tables refer to each other by pointer and count: a menu or dialog
 * definition points at its array of lines, and programResources() passes the definition arrays on
 * to the builder. The first call of programResources() does that work and later calls return the
 * same object. Two things come from elsewhere: paintImageStrip draws the bitmap, and the revision
 * dialogs arrive as a finished array with its own count.
 */
#include "ProgramResources.h"

#include "DialogStyles.h"
#include "Pictures.h"
#include "RevisionDialogTemplates.h"
#include "core/resources/ResourceBuilder.h"
#include "resources/CommandIds.h"

namespace ProgramResourcesLocal {
namespace {
using namespace CommandId;

// Shortens the line kinds in the menu table. Nesting comes from the order of lines, not from the
// indentation: a Popup opens a level and an End closes the innermost open one. "Recent Workspaces"
// therefore needs its own End before the one that closes "&File"; drop either and the following
// menus land a level too deep. Popup, Separator and End lines carry id 0, as they send no command.
// Text after a tab is caption only, so changing "Ctrl+N" here changes what is shown and not which
// key works.
typedef MenuLine L;

// The main frame's menu bar; the program adds further items at start-up.
const MenuLine kMainMenu[] = {
    {L::Popup, "&File", 0},
        {L::Item, "&New Workspace\tCtrl+N", kNewWorkspace},
        {L::Item, "&Open Workspace...\tCtrl+O", kOpenWorkspace},
        {L::Item, "&Save Workspace\tCtrl+S", kSaveWorkspace},
        {L::Item, "Save Workspace &As...", kSaveWorkspaceAs},
        {L::Separator, nullptr, 0},
        {L::Item, "&Print...\tCtrl+P", kPrint},
        {L::Item, "Print Pre&view", kPrintPreview},
        {L::Item, "P&rint Setup...", kPrintSetup},
        {L::Separator, nullptr, 0},
        {L::Popup, "Recent Workspaces", 0},
            {L::Separator, nullptr, 0},
        {L::End, nullptr, 0},
        {L::Separator, nullptr, 0},
        {L::Item, "E&xit", kExit},
    {L::End, nullptr, 0},
    {L::Popup, "&Edit", 0},
        {L::Item, "&Undo\tCtrl+Z", kUndo},
        {L::Item, "&Redo\tCtrl+Y", kRedo},
        {L::Separator, nullptr, 0},
        {L::Item, "Cu&t\tCtrl+X", kCut},
        {L::Item, "&Copy\tCtrl+C", kCopy},
        {L::Item, "&Paste\tCtrl+V", kPaste},
        {L::Separator, nullptr, 0},
        {L::Item, "Find...\tCtrl+F", kFind},
        {L::Item, "Find In Files...", kFindInFiles},
    {L::End, nullptr, 0},
    {L::Popup, "&View", 0},
        {L::Item, "&Toolbar", kShowToolBar},
        {L::Item, "&Status Bar", kShowStatusBar},
    {L::End, nullptr, 0},
    {L::Popup, "&Tools", 0},
        {L::Separator, nullptr, 0},
    {L::End, nullptr, 0},
    {L::Popup, "&Help", 0},
        {L::Item, "&Help", kHelp},
        {L::Separator, nullptr, 0},
        {L::Item, "&About Wendle...", kAbout},
    {L::End, nullptr, 0},
};

// The line count is taken from the array itself, so menu lines can be added or removed without a
// number to update. This works because kMainMenu is a real array here; through a pointer the same
// division would give a wrong count. The menu's number, 129, is also that of the "Folder
// Properties" dialog. The two reach the builder through addMenus and addDialogs, so a number
// identifies a resource only together with its kind.
const MenuDefinition kMenus[] = {
    {kMainMenuId, kMainMenu, sizeof kMainMenu / sizeof kMainMenu[0]},
};

// The ODBC layer's messages: error code c is string c + 61080.
const StringResource kStrings[] = {
    {62081, "Attempt to connect to datasource failed"},
    {62082, "Recordset supports forward movement only."},
    {62083, "Attempt to open a table failed - there were no columns to retrieve were specified."},
    {62084, "Unexpected column data types were returned from query."},
    {62085, "Attempt to Update or Delete failed."},
    {62086, "Multiple rows were updated."},
    {62087, "Operation failed, no current record."},
    {62088, "No rows were affected by the update or delete operation."},
    {62089, "Recordset is read-only"},
    {62090, "ODBC driver doesn't support the LongBinary data model."},
    {62091, "Attempt to load required component ODBC32.DLL failed."},
    {62092, "ODBC driver does not support dynasets."},
    {62093, "ODBC static cursors required for snapshot support."},
    {62094, "ODBC driver incompatible with these database classes (API_CONFORMANCE >= SQL_OAC_LEVEL1 required)."},
    {62095, "ODBC driver incompatible with these database classes (SQL_CONFORMANCE >= SQL_OSC_MINIMUM required)."},
    {62096, "Attempt to scroll past end or before beginning of data."},
    {62097, "Dynasets not supported by ODBC driver."},
    {62098, "ODBC Level 2 compliant driver required."},
    {62099, "Positioned updates not supported by ODBC driver."},
    {62100, "Requested lock mode is not supported."},
    {62101, "Data truncated."},
    {62102, "Error retrieving record."},
    {62103, "A required ODBC entry point was not found.  Make sure ODBC is installed correctly."},
    {62104, "Update or Delete failed."},
    {62105, "Dynamic cursors not supported by ODBC driver."},
    {62106, "Invalid field name or field index."},
    {62107, "Bookmarks not supported for ODBC driver."},
    {62108, "Bookmarks not enabled on recordset."},
    {62109, "<Deleted>"},
};

// "File Properties": the items in the order of DlgDataFile's item numbers.
const DialogItemLine kFilePropertiesItems[] = {
    {kButton, "OK", 1, kChild | kTab | 0x1, 163, 7, 50, 14},
    {kButton, "Cancel", 2, kChild | kTab, 163, 24, 50, 14},
    {kStatic, "Name", 0xFFFF, kChild | kGroup, 7, 9, 40, 8},
    {kEdit, "", 1000, kChild | kBorder | kTab, 50, 7, 105, 12},
    {kStatic, "Path", 0xFFFF, kChild | kGroup, 7, 26, 40, 8},
    {kEdit, "", 1001, kChild | kBorder | kTab | kDisabled, 50, 24, 105, 12},
    {kStatic, "Modified:", 0xFFFF, kChild | kGroup, 7, 45, 40, 8},
    {kStatic, "Last Modified Date", 1002, kChild | kGroup, 50, 45, 105, 8},
    {kStatic, "Created:", 0xFFFF, kChild | kGroup, 7, 58, 40, 8},
    {kStatic, "Created Date", 1003, kChild | kGroup, 50, 58, 105, 8},
    {kStatic, "Size:", 0xFFFF, kChild | kGroup, 7, 71, 40, 8},
    {kStatic, "Size", 1004, kChild | kGroup, 50, 71, 105, 8},
    {kButton, "Attributes", 0xFFFF, kChild | 0x7, 7, 88, 148, 52},
    {kButton, "Read-only", 1005, kChild | kTab | 0x3, 15, 100, 60, 10},
    {kButton, "Hidden", 1006, kChild | kTab | 0x3, 15, 112, 60, 10},
    {kButton, "Archive", 1007, kChild | kTab | 0x3, 15, 124, 60, 10},
};

// Added to an edit's usual styles for the two description fields. ES_WANTRETURN makes Enter start
// a new line in the field; without it Enter would press the dialog's default button, OK, and close
// the dialog in mid-text.
constexpr uint32_t kMultiLine = 0x4 | 0x40 | 0x1000 | 0x00200000;  // ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL

// "Folder Properties" of a version-controlled folder (DlgProject).
const DialogItemLine kFolderPropertiesItems[] = {
    {kButton, "OK", 1, kChild | kTab | 0x1, 180, 7, 50, 14},
    {kButton, "Cancel", 2, kChild | kTab, 180, 24, 50, 14},
    {kStatic, "Name", 0xFFFF, kChild | kGroup, 7, 9, 40, 8},
    {kEdit, "", 1000, kChild | kBorder | kTab, 50, 7, 122, 12},
    {kStatic, "Path", 0xFFFF, kChild | kGroup, 7, 26, 40, 8},
    {kEdit, "", 1002, kChild | kBorder | kTab | kDisabled, 50, 24, 122, 12},
    {kButton, "Path...", 3, kChild | kTab, 180, 41, 50, 14},
    {kStatic, "Description", 0xFFFF, kChild | kGroup, 7, 43, 60, 8},
    {kEdit, "", 1001, kChild | kBorder | kTab | kMultiLine, 7, 54, 165, 40},
    {kStatic, "Default directory for archive files", 0xFFFF, kChild | kGroup, 7, 101, 165, 8},
    {kEdit, "", 1008, kChild | kBorder | kTab, 7, 112, 165, 12},
    {kButton, "&Browse...", 1005, kChild | kTab, 180, 111, 50, 14},
};

// "File Link Properties" of a version-controlled file link (DlgSourceFile).
const DialogItemLine kFileLinkPropertiesItems[] = {
    {kButton, "OK", 1, kChild | kTab | 0x1, 201, 7, 50, 14},
    {kButton, "Cancel", 2, kChild | kTab, 201, 24, 50, 14},
    {kStatic, "Name", 0xFFFF, kChild | kGroup, 7, 9, 40, 8},
    {kEdit, "", 1000, kChild | kBorder | kTab, 50, 7, 143, 12},
    {kStatic, "Path", 0xFFFF, kChild | kGroup, 7, 26, 40, 8},
    {kEdit, "", 1007, kChild | kBorder | kTab, 50, 24, 143, 12},
    {kButton, "Browse...", 1027, kChild | kTab, 201, 41, 50, 14},
    {kStatic, "Modified:", 0xFFFF, kChild | kGroup, 7, 44, 40, 8},
    {kStatic, "Last Modified Date", 0xFFFF, kChild | kGroup, 50, 44, 143, 8},
    {kStatic, "Created:", 0xFFFF, kChild | kGroup, 7, 56, 40, 8},
    {kStatic, "Created Date", 0xFFFF, kChild | kGroup, 50, 56, 143, 8},
    {kStatic, "Size:", 0xFFFF, kChild | kGroup, 7, 68, 40, 8},
    {kStatic, "Size", 0xFFFF, kChild | kGroup, 50, 68, 143, 8},
    {kStatic, "Attributes", 0xFFFF, kChild | kGroup, 7, 82, 40, 8},
    {kButton, "Read-only", 1028, kChild | kTab | 0x3, 50, 81, 45, 10},
    {kButton, "Hidden", 1029, kChild | kTab | 0x3, 100, 81, 45, 10},
    {kButton, "Archive", 1030, kChild | kTab | 0x3, 150, 81, 45, 10},
    {kStatic, "Description", 0xFFFF, kChild | kGroup, 7, 96, 60, 8},
    {kEdit, "", 1001, kChild | kBorder | kTab | kMultiLine, 7, 107, 186, 36},
    {kStatic, "Source Archive", 0xFFFF, kChild | kGroup, 7, 150, 80, 8},
    {kStatic, "Status:", 0xFFFF, kChild | kGroup, 7, 162, 40, 8},
    {kStatic, "Status Value", 0xFFFF, kChild | kGroup, 50, 162, 143, 8},
    {kEdit, "", 1006, kChild | kBorder | kTab, 7, 176, 186, 12},
    {kButton, "Browse...", 1005, kChild | kTab, 201, 175, 50, 14},
};

// Positions and sizes are in dialog units, which Windows derives from the dialog's font, so a
// change of "MS Sans Serif" 8 rescales the whole layout. Each width leaves 7 units right of the
// button column: 163 + 50 + 7 = 220, 180 + 50 + 7 = 237 and 201 + 50 + 7 = 258. Item ids are local
// to a dialog: 1005 is the "Read-only" box in "File Properties" but a browse button in the other
// two, and 1001 is the path in the first but the description in the others.
const DialogDefinition kDialogs[] = {
    {kFilePropertiesDialogId, kDialogStyle, 0, 0, 220, 147, "File Properties", 8, "MS Sans Serif", kFilePropertiesItems,
     sizeof kFilePropertiesItems / sizeof kFilePropertiesItems[0]},
    {kFolderPropertiesDialogId, kDialogStyle, 0, 0, 237, 146, "Folder Properties", 8, "MS Sans Serif",
     kFolderPropertiesItems, sizeof kFolderPropertiesItems / sizeof kFolderPropertiesItems[0]},
    {kFileLinkPropertiesDialogId, kDialogStyle, 0, 0, 258, 202, "File Link Properties", 8, "MS Sans Serif",
     kFileLinkPropertiesItems, sizeof kFileLinkPropertiesItems / sizeof kFileLinkPropertiesItems[0]},
};

// The strip is 166 * 16 = 2656 pixels wide and 16 high, so cell n starts at x = 16 * n and the
// last one, 165, at 2640. The row stores the address of paintImageStrip, not pixels; nothing is
// painted while this table is set up. Width and painter must agree on the cell count, which is why
// both sizes come from the constants in Pictures.h.
const BitmapDefinition kBitmaps[] = {
    {kImageStripId, kPictureCellCount * kPictureCellSize, kPictureCellSize, paintImageStrip},
};

}  // namespace
}  // namespace ProgramResourcesLocal

// Builds the table on the first call. globalCodeModule() asks for it during static initialisation,
// when a builder at namespace scope in this file might not have been constructed yet; a static
// inside the function is ready whenever it is first needed.
ResourceTable* programResources() {
    static ResourceBuilder* s_table = [] {
        // The static is a plain pointer, so no destructor runs for the builder at exit through it,
        // and the table does not depend on the order in which other statics are destroyed.
        ResourceBuilder* table = new ResourceBuilder;
        // Each call returns something the next can be chained on, and the second addDialogs adds
        // five dialogs to the three from this file, with no id in common. The last count has to
        // come from kRevisionDialogTemplateCount: its array is declared in the header without a
        // size, so sizeof would not compile here.
        table->addMenus(ProgramResourcesLocal::kMenus, sizeof ProgramResourcesLocal::kMenus / sizeof ProgramResourcesLocal::kMenus[0])
            .addStrings(ProgramResourcesLocal::kStrings, sizeof ProgramResourcesLocal::kStrings / sizeof ProgramResourcesLocal::kStrings[0])
            .addBitmaps(ProgramResourcesLocal::kBitmaps, sizeof ProgramResourcesLocal::kBitmaps / sizeof ProgramResourcesLocal::kBitmaps[0])
            .addDialogs(ProgramResourcesLocal::kDialogs, sizeof ProgramResourcesLocal::kDialogs / sizeof ProgramResourcesLocal::kDialogs[0])
            .addDialogs(kRevisionDialogTemplates, kRevisionDialogTemplateCount);
        return table;
    }();
    // Callers get the ResourceTable base and not the builder, so adding resources stays inside
    // this function.
    return s_table;
}
