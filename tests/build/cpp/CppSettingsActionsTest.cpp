// The C++ settings as the workbench offers them: a settings object named
// "C++ Compiler" among the option objects, with its values, "Properties..."
// and an embedded page; a toolchain and a configuration each opening its
// own page. What the pages save is what the next build uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BuildTestSupport.h"
#include "IsolatedConfig.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "build/cpp/CppSettingsActions.h"
#include "build/cpp/CppSettingsPages.h"
#include "build/engine/BuildCommands.h"
#include "viewers/DataObjectActions.h"
#include "viewers/PropertyObjectActions.h"
#include "larkwin/Menu.h"
#include "larkwin/Testing.h"
#include "util/Vector.h"

namespace CppSettingsActionsTestLocal {

using larkwin::testing::Script;

namespace {

// A null list gives an empty result, so a missing list fails a comparison with the expected texts
// and does not crash the test.
std::vector<std::string> texts(VectorObject* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->size(); ++i) out.push_back(text(static_cast<Object*>(list->get(i))->toString()));
    return out;
}

// The texts are returned raw, with the shortcut after a tab, so an expected entry has to be
// written like "Copy\t(Ctrl+C)". A null menu gives an empty list.
std::vector<std::string> menuTexts(Menu* menu) {
    std::vector<std::string> out;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) out.push_back(text(menu->getItem(i)->getText()));
    return out;
}

class CppSettingsActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuildTestClasses();
        Script::get().clear();
        // The cast gives the null pointer the registry type, which settles the constructor
        // argument. The handlers needed are then registered by hand, here and in the tests that
        // want more.
        m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        registerCppSettingsActions(m_actions.get());
        // The process-wide settings outlive a test in the module registry:
        // each test starts them from what it relies on.
        m_settings = getCppCompilerSettings();
        // Covers the three path strings and the three current indexes. Changes to the toolchains
        // or configurations themselves are not undone here, so a test that edits those needs a
        // settings object of its own.
        m_settings->m_strPath = m_settings->m_strLibraryPath = m_settings->m_strIncludePath = String();
        m_settings->m_currentCompiler = m_settings->m_currentTarget = m_settings->m_currentProject = 0;
    }
    void TearDown() override {
        // Checked before the clear below, which would otherwise hide a scripted answer that no
        // dialog ever asked for. The log is printed to show how far the test got.
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        Script::get().clear();
        m_actions = nullptr;
        releaseCppCompilerSettings();
    }

    // As a member it is built before SetUp runs and destroyed after TearDown, so both fetching and
    // releasing the process-wide settings happen while it is in place.
    IsolatedConfig m_config;
    SmartObject<ObjectActions> m_actions;
    // A plain pointer that owns nothing. SetUp points it at the process-wide settings, and one
    // test redirects it to a local object.
    SettingsCppCompiler* m_settings = nullptr;
};

TEST_F(CppSettingsActionsTest, SettingsAreAPageOfTheWorkbenchSettings) {
    addCppSettingsOptions(m_actions.get());
    SmartObject<VectorObject> options = m_actions->getOptionObjects();
    ASSERT_EQ(options->size(), 1);
    // The option object is a different object from the settings it stands for, so each gets its
    // own context; both must show the same name.
    Object* offered = static_cast<Object*>(options->get(0));
    ObjectActionContext offeredCtx(offered, m_actions.get());
    EXPECT_EQ(text(m_actions->getDisplayName(&offeredCtx)), "C++ Compiler");
    EXPECT_EQ(m_actions->getImageIndex(&offeredCtx), SettingsCppCompilerActions::kImageIndex);
    ObjectActionContext ctx(m_settings, m_actions.get());
    EXPECT_EQ(text(m_actions->getDisplayName(&ctx)), "C++ Compiler");

    // The embedded page edits the process-wide settings when its host saves.
    SmartObject<Object> page = m_actions->getOptionsPage(offered);
    auto* settingsPage = dynamic_cast<Dlg_SettingsCppCompiler*>(page.get());
    ASSERT_TRUE(settingsPage);
    // An embedded page is saved by its host through updateData, so its own OK button has to be
    // hidden.
    EXPECT_FALSE(settingsPage->getContainer()->isItemVisible(JFormContainer::IDOK_ITEM));
    settingsPage->prepare();
    settingsPage->setSel(Dlg_SettingsCppCompiler::kItemCompiler, m_settings->indexOfCompilerType(kCompilerTypeGnu));
    settingsPage->updateData(true);
    EXPECT_EQ(text(m_settings->getCurrentCompiler()->m_strName), "MinGW Gcc");
    // The target was not touched on the page. It followed the toolchain to the first configuration
    // of the GNU type when the page was saved.
    EXPECT_EQ(text(m_settings->getCurrentTargetName()), "GNU Win32 Debug");

    // Read from the settings after the save, hence the MinGW values. The project is still index 0,
    // "Win32 EXE", and an empty path keeps its name and equals sign.
    SmartObject<VectorObject> properties = m_actions->getProperties(&ctx);
    EXPECT_EQ(texts(properties.get()),
              (std::vector<std::string>{"Current Compiler = MinGW Gcc", "Current Target = GNU Win32 Debug",
                                        "Current Project = Win32 EXE", "Path = ", "Library Path = ",
                                        "Include Path = "}));
    removeCppSettingsOptions(m_actions.get());
    EXPECT_EQ(m_actions->getOptionObjects()->size(), 0) << "the exit takes the page out";
    // The column names are the left-hand sides of the property texts above, in the same order; a
    // property added to one list has to be added to the other.
    EXPECT_EQ(texts(m_actions->getColumnNames(&ctx).get()),
              (std::vector<std::string>{"Current Compiler", "Current Target", "Current Project", "Path",
                                        "Library Path", "Include Path"}));
}

TEST_F(CppSettingsActionsTest, PropertiesOpensThePageOfEachObject) {
    // This test edits a toolchain and a configuration, which SetUp does not reset. Working on a
    // local object keeps those edits out of the process-wide settings used by the other tests.
    SmartObject<SettingsCppCompiler> own = makeObject<SettingsCppCompiler>();
    own->addDefaultCompilers();
    own->addDefaultTargets();
    own->addDefaultProjects();
    // From here on m_settings points at the local object, which ends with the test. That works
    // because TearDown does not go through the pointer.
    m_settings = own.get();
    CppCompilerObject* mingw = m_settings->getCompiler(m_settings->indexOfCompilerType(kCompilerTypeGnu));
    // Index 3 is the last of the four default configurations, "GNU Win32 Release".
    CppTarget* release = m_settings->getTarget(3);
    Object* objects[] = {m_settings, mingw, release};
    for (Object* object : objects) {
        ObjectActionContext ctx(object, m_actions.get());
        EXPECT_EQ(m_actions->getCommandState(&ctx, String("1100")), 1);
        EXPECT_EQ(menuTexts(m_actions->getPopupMenu(&ctx).get()),
                  (std::vector<std::string>{"Copy\t(Ctrl+C)", "View As Text", "View Detached", "Properties..."}));
    }
    ObjectActionContext compilerCtx(mingw, m_actions.get());
    ObjectActionContext targetCtx(release, m_actions.get());
    EXPECT_EQ(text(m_actions->getDisplayName(&compilerCtx)), "MinGW Gcc");
    EXPECT_EQ(text(m_actions->getDisplayName(&targetCtx)), "GNU Win32 Release");

    // The three answers are used up in the order they are queued, one for each dialog, so they
    // must stand in the order of the objects array: settings, toolchain, configuration.
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "C++ Compiler");
        dialog.setText(Dlg_SettingsCppCompiler::kItemPath, String("/opt/cross/bin"));
        EXPECT_TRUE(dialog.ok());
    });
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(Dlg_CppCompilerObject::kItemLinker, String("gcc"));
        EXPECT_TRUE(dialog.ok());
    });
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(Dlg_CppTarget::kItemOutputDir, String("bin"));
        EXPECT_TRUE(dialog.ok());
    });
    for (Object* object : objects) {
        ObjectActionContext ctx(object, m_actions.get());
        // The result is masked because it is a set of flags; only the consumed bit matters to this
        // check, whatever else is set.
        EXPECT_EQ(m_actions->performCommand(&ctx, kCommandProperties) & ObjectActionContext::kConsumed,
                  ObjectActionContext::kConsumed);
    }
    EXPECT_EQ(text(m_settings->m_strPath), "/opt/cross/bin");
    EXPECT_EQ(text(mingw->m_strLinker), "gcc");
    EXPECT_EQ(text(release->m_strOutputDir), "bin");
}

// In a tree the settings, and the option object standing for them, open
// into three lists over the settings' own lists; a template there has the
// project menu with "Copy Project" and no build items, and the option
// object's "Properties..." opens the settings page.
TEST_F(CppSettingsActionsTest, SettingsOpenIntoTheirListsWithTheTemplates) {
    // The fixture registers just the C++ settings actions. The lists, the templates and the
    // project menu looked at below need these further registrations.
    registerPropertyObjectActions(m_actions.get());
    registerDataObjectActions(m_actions.get());
    registerBuildActions(m_actions.get());
    addCppSettingsOptions(m_actions.get());
    Object* offered = static_cast<Object*>(m_actions->getOptionObjects()->get(0));
    for (Object* object : {offered, static_cast<Object*>(m_settings)}) {
        ObjectActionContext ctx(object, m_actions.get());
        EXPECT_TRUE(m_actions->hasChildren(&ctx));
        SmartObject<VectorObject> lists = m_actions->getChildren(&ctx);
        // The number in parentheses is the size of the list, here the defaults of the process-wide
        // settings: 8 toolchains, 4 configurations and 3 project templates.
        ASSERT_EQ(texts(lists.get()), (std::vector<std::string>{"Compilers (8)", "Targets (4)", "Projects (3)"}));
        ObjectActionContext projectsCtx(static_cast<Object*>(lists->get(2)), m_actions.get());
        SmartObject<VectorObject> templates = m_actions->getChildren(&projectsCtx);
        ASSERT_TRUE(templates);
        ASSERT_EQ(templates->size(), 3);
        // Compares pointers, not contents: the tree must hand out the templates themselves, so
        // that an edit made there reaches the settings. Copies would pass a comparison by name and
        // fail here.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(templates->get(i), m_settings->getProject(i)) << "the settings' own";
        ObjectActionContext templateCtx(static_cast<Object*>(templates->get(2)), m_actions.get());
        std::vector<std::string> menu = menuTexts(m_actions->getPopupMenu(&templateCtx).get());
        EXPECT_NE(std::find(menu.begin(), menu.end(), "Copy Project"), menu.end()) << testing::PrintToString(menu);
        // A template is no project of the workspace, so the test wants "Copy Project" in its menu
        // but no "Build", even though registerBuildActions has been called.
        EXPECT_EQ(std::find(menu.begin(), menu.end(), "Build"), menu.end());
    }

    ObjectActionContext ctx(offered, m_actions.get());
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1100")), 1);
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "C++ Compiler");
        dialog.setText(Dlg_SettingsCppCompiler::kItemPath, String("/opt/tools/bin"));
        EXPECT_TRUE(dialog.ok());
    });
    EXPECT_EQ(m_actions->performCommand(&ctx, kCommandProperties) & ObjectActionContext::kConsumed,
              ObjectActionContext::kConsumed);
    EXPECT_EQ(text(m_settings->m_strPath), "/opt/tools/bin");
    removeCppSettingsOptions(m_actions.get());
}

}  // namespace

}  // namespace CppSettingsActionsTestLocal
