/*
 * Gathers the program's fixed resources into one table: the main menu, the message strings of the
 * ODBC layer and the picture strip. The data stands in constant arrays, and programResources hands
 * them to a ResourceBuilder with their lengths, once, on its first call. Later calls return the
 * same table. The picture strip is entered as a painting function together with its size, not as
 * stored pixels.
 */
#include "ProgramResources.h"

#include "CommandIds.h"
#include "Pictures.h"
#include "core/resources/ResourceBuilder.h"

namespace {

// The short name keeps the menu rows readable. Nesting in a menu comes from the rows and not from
// the indentation: a Popup row opens a level and an End row closes it, so the two must balance. In
// kMainMenu the End after the separator closes "Recent Workspaces", and the End after "E&xit"
// closes "&File".
typedef MenuLine L;
using namespace CommandId;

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

// The line count is taken from the array itself, so rows can be added to kMainMenu without
// changing a number here.
const MenuResource kMenus[] = {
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

// The strip is one cell high and kPictureCellCount cells wide; paintImageStrip must fill exactly
// this area, so its layout and these two constants change together.
const BitmapResource kBitmaps[] = {
    {kImageStripId, kPictureCellCount * kPictureCellSize, kPictureCellSize, paintImageStrip},
};

}  // namespace

// The table stays with this function; callers get a plain pointer and must not delete it.
ResourceTable* programResources() {
    // A local static is built on the first call, and the language makes a second thread wait until
    // it is complete. It is held by pointer and not deleted, so it can still be used while other
    // static objects are destroyed at exit.
    static ResourceBuilder* s_table = [] {
        ResourceBuilder* table = new ResourceBuilder;
        table->addMenus(kMenus, sizeof kMenus / sizeof kMenus[0])
            .addStrings(kStrings, sizeof kStrings / sizeof kStrings[0])
            .addBitmaps(kBitmaps, sizeof kBitmaps / sizeof kBitmaps[0]);
        return table;
    }();
    return s_table;
}
