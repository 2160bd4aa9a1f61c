// Menu 129 and the items the program adds, read back through the window
// layer and compared, item by item, with the menus the workbench shows.
#include <gtest/gtest.h>

#include "AppTestSupport.h"
#include "resources/ProgramModule.h"
#include "larkwin/MenuBar.h"
#include "resources/ProgramResources.h"

namespace MainMenuTestLocal {

namespace {

// Reads a menu bar back as text and checks it against two tables, one for the bar loaded from its
// resource alone and one for the bar of a started program. Both tests hand their bar to compare,
// which walks the table and checks each menu's title and then its describeMenu text. In that text
// an item is a line of title and command id, "-" is a separator, and a submenu opens with "[" and
// closes with "]". The first test initialises and exits the code module itself, while the second
// leaves start-up to StartedApp.
struct Expected {
    // Passed to getMenu as the index, so a row is matched by this number and not by its place in
    // the table.
    int position;
    const char* title;
    const char* items;  // describeMenu's form
};

// Menu resource 129 as it ships.
const Expected kResource[] = {
    {0, "&File",
     "&New Workspace\tCtrl+N=57600\n&Open Workspace...\tCtrl+O=57601\n&Save Workspace\tCtrl+S=57603\n"
     "Save Workspace &As...=57604\n-\n&Print...\tCtrl+P=57607\nPrint Pre&view=57609\nP&rint Setup...=57606\n-\n"
     "Recent Workspaces[\n-\n]\n-\nE&xit=57665\n"},
    {1, "&Edit",
     "&Undo\tCtrl+Z=57643\n&Redo\tCtrl+Y=57644\n-\nCu&t\tCtrl+X=57635\n&Copy\tCtrl+C=57634\n"
     "&Paste\tCtrl+V=57637\n-\nFind...\tCtrl+F=57858\nFind In Files...=57636\n"},
    {2, "&View", "&Toolbar=59392\n&Status Bar=59393\n"},
    {3, "&Tools", "-\n"},
    {4, "&Help", "&Help=57670\n-\n&About Wendle...=57664\n"},
};

// The menu bar after start-up has added the program's items.
const Expected kStarted[] = {
    {0, "&File",
     "&New Workspace\tCtrl+N=57600\n&Open Workspace...\tCtrl+O=57601\n&Save Workspace\tCtrl+S=57603\n"
     "Save Workspace &As...=57604\n-\n&Print...\tCtrl+P=57607\nPrint Pre&view=57609\nP&rint Setup...=57606\n-\n"
     "Recent Workspaces[\n=57616\n]\n-\nE&xit=57665\n"},
    {1, "&Edit",
     "&Undo\tCtrl+Z=57643\n&Redo\tCtrl+Y=57644\n-\nCu&t\tCtrl+X=57635\n&Copy\tCtrl+C=57634\n"
     "&Paste\tCtrl+V=57637\n-\nFind...\tCtrl+F=57858\nFind In Files...=57636\nStop Find In Files=2207\n"},
    {2, "&View",
     "&Toolbar=59392\n&Status Bar=59393\nView Log=2200\n-\nView As Text=1101\nView Detached=1102\n"
     "Properties...=1100\n-\nRecursive=2201\nSettings...=2202\n-\nClose All=2206\n"},
    {3, "&Tools",
     "Compile=1004\nBuild=1002\nStop Build=1003\nRun\tCtrl+F5=1005\nDebug[\nGo\tF5=1050\n"
     "Insert/Remove Breakpoint\tF9=1052\nStop Debugging=1051\nBreak Execution=1057\n-\nStep=1053\n"
     "Step Into=1054\nStep Out=1055\nRun to Cursor=1056\n-\nModules...=1062\nThreads...=1058\n"
     "Registers...=1059\nMemory...=1060\nDisassembly...=1061\nConsole...=1067\n-\n]\nFormat=1110\n-\n"
     "Create TAR...=1012\nCreate GZIP...=1011\n-\nFormat=1000\nClean=1006\n"},
    {4, "&Help", "&Help=57670\n-\n&About Wendle...=57664\n-\nTavrel Web Site=2205\nCheck for Software Updates=2203\n"},
};

// The array reference fixes the table at five rows at compile time. A failed ASSERT leaves this
// function but not the calling test, so the caller's clean-up still runs.
void compare(MenuBar* bar, const Expected (&expected)[5]) {
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->getMenuCount(), 5);
    for (const Expected& menu : expected) {
        SCOPED_TRACE(menu.title);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(bar->getMenu(menu.position)->getText().c_str(), menu.title);
        EXPECT_EQ(describeMenu(bar->getMenu(menu.position)), menu.items);
    }
}

}  // namespace

TEST(MainMenuTest, ResourceReadsBackAsShipped) {
    CodeModule& module = globalCodeModule();
    module.init(nullptr);
    SmartObject<Object> object = globalRuntime()->createObject(String("JMenuBarEx"));
    MenuBar* bar = queryInterfaceOf<MenuBar>(object, IID_MenuBar);
    ASSERT_NE(bar, nullptr);
    // The resource id is passed to load as decimal text.
    EXPECT_TRUE(bar->load(String::valueOf(kMainMenuId)));
    compare(bar, kResource);
    module.exit();
}

TEST(MainMenuTest, StartUpAddsTheProgramsItems) {
    StartedApp app;
    Frame* frame = app->getFrame();
    ASSERT_NE(frame, nullptr);
    compare(frame->getMenuBar(), kStarted);
}

}  // namespace MainMenuTestLocal
