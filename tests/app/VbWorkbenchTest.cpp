// Visual Basic files opened in the workbench: forms, classes and modules
// (file type 9) and projects (type 14) are parsed by the registered
// parsers into class trees, and the file's view gains the tab of its model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Registration.h"
#include "FolderFilesTest.h"
#include "TempDir.h"
#include "actions/IObjectAction.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSetType.h"
#include "revisions/workspace/Project.h"
#include "langs/vb/ModelVB.h"
#include "larkwin/TabSheet.h"
#include "props/ObjectCollection.h"
#include "viewers/TabDataFileViewer.h"

namespace VbWorkbenchTestLocal {

namespace {

// A String may hold a null c_str(), and building a std::string from null is undefined, so null
// becomes the empty string here.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Puts a CR before each LF, so "a\nb" becomes "a\r\nb". The input must use bare LF, because a line
// already ended by CR LF would get a second CR.
std::string crlf(const std::string& lines) {
    std::string out;
    for (char c : lines) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

class VbWorkbenchTest : public FolderFilesTest {
protected:
    static void SetUpTestSuite() { registerAll(); }
    // The file written with the lines ended by CR LF.
    DataFile* file(const std::string& name, const std::string& lines) {
        return FolderFilesTest::file(name, crlf(lines));
    }

    // Runs the action registered as "parse" with the file as its context. The result starts out
    // null and stays so unless the action fills it; callers notice because dynamic_cast of a null
    // pointer gives null and their ASSERT_TRUE stops the test.
    SmartObject<Object> parse(DataFile* shown) {
        ObjectActionContext ctx(shown, m_actions.get());
        SmartObject<Object> result;
        globalActionRegistry()->performAction(result, String("parse"), &ctx);
        return result;
    }

    // Opens the file in a newly created viewer and reads the tab titles from left to right. A
    // viewer without a tab sheet gives an empty list, which then fails the comparison instead of
    // crashing.
    std::vector<std::string> tabsOf(DataFile* shown) {
        SmartObject<TabDataFileViewer> view = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        view->setOwner(m_actions.get());
        view->showFile(shown);
        std::vector<std::string> tabs;
        ITabSheet* sheet = view->getTabSheet();
        for (int i = 0; sheet && i < sheet->getTabCount(); ++i) tabs.push_back(text(sheet->getTitle(i)));
        return tabs;
    }
};

// Counts direct children only, without descending into them. A null block gives 0, and a child of
// a class derived from T counts too, since the test is a dynamic_cast.
template <class T>
int countOf(ObjectBlock* block) {
    int count = 0;
    for (int i = 0; block && i < block->getChildCount(); i++) count += dynamic_cast<T*>(block->getChild(i)) ? 1 : 0;
    return count;
}

}  // namespace

TEST_F(VbWorkbenchTest, SourcesOfEveryExtensionOpenAsClassTrees) {
    const char* form = "VERSION 5.00\nBegin VB.Form frmMain\n   Caption = \"Main\"\n   Begin VB.CommandButton cmdOK\n"
                       "      Caption = \"OK\"\n   End\nEnd\nAttribute VB_Name = \"frmMain\"\n";
    const char* control = "VERSION 5.00\nBegin VB.UserControl Gauge\n   ScaleWidth = 3600\nEnd\n";
    const char* cls = "VERSION 1.0 CLASS\nBEGIN\n  MultiUse = -1  'True\nEND\nAttribute VB_Name = \"Account\"\n";
    const char* module = "Attribute VB_Name = \"Globals\"\nPublic Sub Main()\nEnd Sub\n";
    struct Case {
        const char* name;
        const char* text;
        // True where exactly one ClassVB is expected directly under the root. The .bas module is
        // the one case without it: its root must hold none.
        bool hasClass;
    } cases[] = {{"frmMain.frm", form, true}, {"Gauge.ctl", control, true}, {"Designer.dsr", form, true},
                 {"Account.cls", cls, true},  {"Globals.bas", module, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFile* source = file(c.name, c.text);
        ASSERT_TRUE(source);
        SmartObject<Object> tree = parse(source);
        auto* root = dynamic_cast<ObjectFileVB*>(tree.get());
        ASSERT_TRUE(root);
        EXPECT_EQ(countOf<ClassVB>(root), c.hasClass ? 1 : 0);
        // The titles are compared exactly and in order, so the blank at the end of "Token
        // Dictionary " is part of what is expected.
        EXPECT_EQ(tabsOf(source), (std::vector<std::string>{"View", "Objects", "Token Dictionary "}));
    }
}

TEST_F(VbWorkbenchTest, ProjectsOpenAsTrees) {
    // The second Form line stands under a section header, yet it is expected among the forms as
    // well: frmMain.frm and frmAbout.frm make the size of 2 checked below.
    DataFile* project = file("Ledger.vbp", "Type=Exe\nForm=frmMain.frm\nModule=Globals; Globals.bas\n"
                                           "[MS Transaction Server]\nForm=frmAbout.frm\n");
    ASSERT_TRUE(project);
    SmartObject<Object> tree = parse(project);
    auto* root = dynamic_cast<ObjectFileBlock*>(tree.get());
    ASSERT_TRUE(root);
    // Fatal on purpose, because the next step takes child 2 by its index.
    ASSERT_EQ(root->getChildCount(), 7);
    auto* forms = dynamic_cast<ObjectVector*>(root->getChild(2));
    ASSERT_TRUE(forms);
    EXPECT_EQ(text(forms->m_name), "Forms");
    EXPECT_EQ(forms->size(), 2);
    // An empty project still has to give a root object, but one with no children, unlike the seven
    // of the filled project.
    DataFile* empty = file("Empty.vbp", "");
    SmartObject<Object> nothing = parse(empty);
    auto* emptyRoot = dynamic_cast<ObjectFileBlock*>(nothing.get());
    ASSERT_TRUE(emptyRoot);
    EXPECT_EQ(emptyRoot->getChildCount(), 0);
}

}  // namespace VbWorkbenchTestLocal
