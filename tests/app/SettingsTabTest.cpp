// The main window's "Settings" tab as a user meets it: the C++ settings
// open into their toolchains, configurations and project templates, and a
// template's context menu copies it into a new project of the user's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "Wendle.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "build/BuildModel.h"
#include "build/engine/BuildTreeActions.h"
#include "larkwin/Dialogs.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "revisions/workspace/Project.h"
#include "viewers/ObjectTreeViewer.h"

namespace SettingsTabTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

int rowOf(ITreeControl* tree, const std::string& wanted) {
    std::vector<std::string> rows = treeRows(tree);
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] == wanted) return static_cast<int>(i);
    return -1;
}

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

}  // namespace

// Settings tab, "C++ Compiler", "Projects", a template, "Copy Project": the
// name asked, then the file; the new project holds the template's targets
// under its own name, the template stays as it was, and the user, still on
// the Settings tab, is told which sources the copy compiles.
TEST(SettingsTabTest, ATemplateIsCopiedFromItsContextMenu) {
    fs::path dir = fs::temp_directory_path() / ("mirovex-settings-tab-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string copyPath = (dir / "Shapes.tavproj").string();
    startLikeANewProcess();
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        ITabSheet* tabs = content->getTabSheet();
        ASSERT_NE(tabs, nullptr);
        int settingsTab = tabOf(tabs, "Settings");
        ASSERT_GE(settingsTab, 0);
        tabs->setSelectedIndex(settingsTab);
        drainEvents();
        ObjectTreeViewer* viewer = dynamic_cast<ObjectTreeViewer*>(
            queryInterfaceOf<IObjectViewer>(tabs->getSelectedObject(), IID_IObjectViewer));
        ASSERT_NE(viewer, nullptr);
        ITreeControl* tree = viewer->getTreeControl();
        ASSERT_NE(tree, nullptr);
        EXPECT_EQ(treeRows(tree), std::vector<std::string>{"C++ Compiler"});

        tree->expandRow(0);
        ASSERT_GE(rowOf(tree, "  Projects (3)"), 0) << testing::PrintToString(treeRows(tree));
        EXPECT_GE(rowOf(tree, "  Compilers (8)"), 0);
        EXPECT_GE(rowOf(tree, "  Targets (4)"), 0);
        tree->expandRow(rowOf(tree, "  Projects (3)"));
        int templateRow = rowOf(tree, "    Win32 DLL");
        ASSERT_GE(templateRow, 0) << testing::PrintToString(treeRows(tree));
        EXPECT_GE(rowOf(tree, "    Win32 EXE"), 0);
        EXPECT_GE(rowOf(tree, "    Win32 LIB"), 0);
        tree->selectRow(templateRow);
        drainEvents();
        BuildProject* templ = dynamic_cast<BuildProject*>(viewer->getSelectedObject());
        ASSERT_NE(templ, nullptr);

        Script::get().clear();
        Script::get().answerPopup(1117);
        Script::get().answerDialog([](DialogDriver& dialog) {
            EXPECT_EQ(text(dialog.getTitle()), "Copy Project");
            EXPECT_EQ(text(dialog.getText(Dlg_BuildProject::kItemName)), "Win32 DLL");
            dialog.setText(Dlg_BuildProject::kItemName, String("Shapes"));
            dialog.ok();
        });
        Script::get().answerFileDialog(String(copyPath.c_str()));
        viewer->showPopupMenu();
        std::string log = Script::get().getLog();
        EXPECT_NE(log.find("Copy Project"), std::string::npos) << log;
        EXPECT_EQ(log.find("|Build|"), std::string::npos) << "a template is not built: " << log;
        EXPECT_NE(log.find(fileName(copyPath)), std::string::npos) << "the file proposed by the new name: " << log;
        EXPECT_EQ(Script::get().getPendingCount(), 0) << log;
        Script::get().clear();

        EXPECT_EQ(text(templ->m_name), "Win32 DLL") << "the template stays as it was";
        EXPECT_EQ(templ->getTargetCount(), 4);
        EXPECT_GE(rowOf(tree, "    Win32 DLL"), 0);

        // Which sources the copy compiles is told where the user is: in the
        // status bar, and in the log of the window's own tabs.
        const std::string notice = text(copiedProjectNotice(String("Shapes"), String(copyPath.c_str())));
        EXPECT_EQ(text(app->getStatusBar()->getText()), notice);
        ProjectLog* windowLog = content->getObjectActions()->getProjectLog();
        ASSERT_GT(windowLog->getCount(), 0);
        EXPECT_EQ(text(windowLog->getItem(windowLog->getCount() - 1)->toString()), notice);

        // The copy is in the open workspace, linked to its file.
        ASSERT_TRUE(content->getWorkspaceRoot());
        DataFile* link = content->getWorkspaceRoot()->findFile(String("Shapes.tavproj"));
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(text(link->getPath()), copyPath);
    });
    SmartObject<BuildProject> copy = loadBuildProject(String(copyPath.c_str()));
    ASSERT_TRUE(copy) << copyPath;
    EXPECT_EQ(text(copy->m_name), "Shapes");
    ASSERT_EQ(copy->getTargetCount(), 4);
    EXPECT_EQ(text(copy->getTarget(0)->m_name), "Shapes - Win32 Debug");
    EXPECT_TRUE(copy->getTarget(0)->getProperty(String("LINK32"), false)) << "the option sets come along";
    fs::remove_all(dir);
}

}  // namespace SettingsTabTestLocal
