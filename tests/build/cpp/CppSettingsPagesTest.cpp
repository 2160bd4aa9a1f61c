// The C++ settings pages driven as a user drives them: the selection
// dialogs over the default settings, the settings page keeping toolchain
// and configuration of one compiler type, the configuration page's fields
// both ways, and the folder choosers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildTestSupport.h"
#include "IsolatedConfig.h"
#include "build/cpp/CppSettingsPages.h"
#include "larkwin/Testing.h"

namespace CppSettingsPagesTestLocal {

using larkwin::testing::Script;

namespace {

// Reads the entries from the form and not from the settings, so a list the page filled wrongly or
// in another order is seen.
std::vector<std::string> entries(DialogDriver& dialog, int item) {
    std::vector<std::string> out;
    JFormContainer* form = dialog.getForm();
    for (int i = 0; i < form->getEntryCount(item); ++i) out.push_back(text(form->getEntry(item, i)));
    return out;
}

std::vector<std::string> itemTexts(DialogLayout* page) {
    std::vector<std::string> out;
    JFormContainer* form = page->getContainer();
    // Starts at 2, where a page's own items begin, so text k of the result belongs to item k + 2.
    // On the configuration page, for instance, the first "..." is text 6 and therefore item 8.
    for (int i = 2; i < form->getItemCount(); ++i) out.push_back(text(form->getText(i)));
    return out;
}

class CppSettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuildTestClasses();
        // A settings object of the test's own, filled with the defaults, so edits end with the
        // test. The selection dialogs take no settings argument and work on the process-wide
        // object instead.
        m_settings = makeObject<SettingsCppCompiler>();
        m_settings->addDefaultCompilers();
        m_settings->addDefaultTargets();
        m_settings->addDefaultProjects();
    }

    // Looks a toolchain up by its exact name, so the tests need not know its position. Returns -1
    // if there is none, which is no valid index.
    int indexOfCompiler(const char* name) const {
        for (int i = 0; i < m_settings->getCompilerCount(); ++i)
            if (text(m_settings->getCompiler(i)) == name) return i;
        return -1;
    }

    SmartObject<SettingsCppCompiler> m_settings;
};

TEST_F(CppSettingsPagesTest, SelectionDialogsListTheDefaultsWithTheCurrentOneChosen) {
    // Needed because this test goes through getCppCompilerSettings. Declared first, it is still in
    // place when the settings are released at the end.
    IsolatedConfig config;
    // Set before the dialog is made, and different from 0, so that the preselected entry checked
    // below cannot be a mere default.
    getCppCompilerSettings()->m_currentTarget = 2;
    SmartObject<Dlg_SelectTarget> targets = makeObject<Dlg_SelectTarget>();
    EXPECT_EQ(targets->getContainer()->getFocusItem(), Dlg_SelectTarget::kItemChoice);
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Select Target");
        EXPECT_EQ(text(dialog.getForm()->getText(2)), "Targets:");
        EXPECT_EQ(entries(dialog, Dlg_SelectTarget::kItemChoice),
                  (std::vector<std::string>{"Win32 Debug", "Win32 Release", "GNU Win32 Debug", "GNU Win32 Release"}));
        EXPECT_EQ(dialog.getSel(Dlg_SelectTarget::kItemChoice), 2);
        dialog.setSel(Dlg_SelectTarget::kItemChoice, 3);
        EXPECT_TRUE(dialog.ok());
    });
    // doModal returns 1 for OK. The choice is then left in m_selection for the caller to use;
    // storing it in the settings is the caller's business.
    EXPECT_EQ(targets->doModal(), 1);
    EXPECT_EQ(targets->m_selection, 3);
    EXPECT_EQ(getCppCompilerSettings()->m_currentTarget, 2) << "the dialog only answers";

    SmartObject<Dlg_SelectProject> projects = makeObject<Dlg_SelectProject>();
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Select Project");
        EXPECT_EQ(text(dialog.getForm()->getText(2)), "Projects:");
        EXPECT_EQ(entries(dialog, Dlg_SelectProject::kItemChoice),
                  (std::vector<std::string>{"Win32 EXE", "Win32 DLL", "Win32 LIB"}));
        EXPECT_EQ(dialog.getSel(Dlg_SelectProject::kItemChoice), 0);
        // Another entry is chosen before cancelling, so the check on m_selection shows that the
        // choice was discarded and not just left alone.
        dialog.setSel(Dlg_SelectProject::kItemChoice, 1);
        dialog.cancel();
    });
    EXPECT_NE(projects->doModal(), 1);
    EXPECT_EQ(projects->m_selection, 0) << "Cancel keeps the current template";
    EXPECT_EQ(Script::get().getPendingCount(), 0);
    releaseCppCompilerSettings();
}

// The choice the user did not touch follows the one changed, to the first
// entry of the same compiler type.
TEST_F(CppSettingsPagesTest, ToolchainAndConfigurationFollowEachOther) {
    const int vs98 = indexOfCompiler("Microsoft Visual Studio 98");
    const int mingw = indexOfCompiler("MinGW Gcc");
    const int toolkit = indexOfCompiler("Microsoft Visual C++ Toolkit 2003");
    ASSERT_GE(vs98, 0);
    ASSERT_GE(mingw, 0);
    struct Case {
        const char* what;
        int compiler, target;  // shown before the change
        int item, value;       // the change
        int wantCompiler, wantTarget;
    };
    // Traced: MinGW chosen beside target 0 moves the target to 2, the first GNU one. Target 3
    // chosen beside VS98 moves the toolchain to MinGW. Target 1 beside the toolkit moves nothing,
    // since both are Microsoft, so the toolkit must not fall back to the first toolchain of its
    // type. Choosing the toolkit beside target 2 brings target 0.
    const Case cases[] = {
        {"MinGW while Win32 Debug", vs98, 0, Dlg_SettingsCppCompiler::kItemCompiler, mingw, mingw, 2},
        {"GNU Win32 Release while VS98", vs98, 0, Dlg_SettingsCppCompiler::kItemTarget, 3, mingw, 3},
        {"Win32 Release while Microsoft", toolkit, 0, Dlg_SettingsCppCompiler::kItemTarget, 1, toolkit, 1},
        {"a Microsoft toolchain while GNU", mingw, 2, Dlg_SettingsCppCompiler::kItemCompiler, toolkit, toolkit, 0},
    };
    for (const Case& c : cases) {
        // The starting pair is stored before the page is made. Each case sets both indexes, so it
        // does not depend on the case before it.
        m_settings->m_currentCompiler = c.compiler;
        m_settings->m_currentTarget = c.target;
        SmartObject<Dlg_SettingsCppCompiler> page = makeObject<Dlg_SettingsCppCompiler>(m_settings.get());
        Script::get().answerDialog([&](DialogDriver& dialog) {
            // Goes through the dialog driver, as a user's choice does, and so sets off the
            // follow-up in the other choice. The next test calls setSel on the page itself to
            // leave that out.
            dialog.setSel(c.item, c.value);
            EXPECT_EQ(dialog.getSel(Dlg_SettingsCppCompiler::kItemCompiler), c.wantCompiler) << c.what;
            EXPECT_EQ(dialog.getSel(Dlg_SettingsCppCompiler::kItemTarget), c.wantTarget) << c.what;
            dialog.cancel();
        });
        page->doModal();
        // The follow-up has changed what the page shows, possibly in both choices, but the
        // settings must stay as they were until the page is saved.
        EXPECT_EQ(m_settings->m_currentCompiler, c.compiler) << c.what << ": Cancel changes nothing";
        EXPECT_EQ(m_settings->m_currentTarget, c.target) << c.what;
    }
}

TEST_F(CppSettingsPagesTest, SettingsPageSavesItsFieldsAndAgreesInCompilerType) {
    SmartObject<Dlg_SettingsCppCompiler> page = makeObject<Dlg_SettingsCppCompiler>(m_settings.get());
    EXPECT_EQ(itemTexts(page.get()),
              (std::vector<std::string>{"Current Compiler", "", "Current Target", "", "Current Project", "", "Path",
                                        "", "...", "Library Path", "", "...", "Include Path", "", "...", "Compiler...",
                                        "Target..."}));
    // Set after the page was made. The page has to read its fields when it opens, or pressing OK
    // would write the older empty path over this one.
    m_settings->m_strPath = "/opt/bin";
    // Opening and pressing OK changes nothing.
    Script::get().answerDialog([](DialogDriver& dialog) { EXPECT_TRUE(dialog.ok()); });
    page->doModal();
    EXPECT_EQ(m_settings->m_currentCompiler, 0);
    EXPECT_EQ(m_settings->m_currentTarget, 0);
    EXPECT_EQ(text(m_settings->m_strPath), "/opt/bin");

    // Different types stored by a page that never heard the change: the
    // first configuration of the toolchain's type wins.
    const int mingw = indexOfCompiler("MinGW Gcc");
    // prepare fills the page without running a dialog, and updateData(true) below saves it;
    // between them the test can set combinations a user could not reach.
    page->prepare();
    page->setSel(Dlg_SettingsCppCompiler::kItemCompiler, mingw);
    // Target 1 is "Win32 Release", of the Microsoft type, while the toolchain just chosen is GNU.
    // The two disagree on purpose when the page is saved.
    page->setSel(Dlg_SettingsCppCompiler::kItemTarget, 1);
    page->setSel(Dlg_SettingsCppCompiler::kItemProject, 2);
    page->setText(Dlg_SettingsCppCompiler::kItemLibraryPath, String("/usr/lib/mingw"));
    page->setText(Dlg_SettingsCppCompiler::kItemIncludePath, String("/usr/include/mingw"));
    page->updateData(true);
    EXPECT_EQ(m_settings->m_currentCompiler, mingw);
    // The toolchain wins: index 1 is replaced by 2, "GNU Win32 Debug", the first configuration of
    // the GNU type.
    EXPECT_EQ(m_settings->m_currentTarget, 2);
    EXPECT_EQ(m_settings->m_currentProject, 2);
    EXPECT_EQ(text(m_settings->m_strLibraryPath), "/usr/lib/mingw");
    EXPECT_EQ(text(m_settings->m_strIncludePath), "/usr/include/mingw");
}

// "Compiler..." and "Target..." open the pages of the entries chosen on the
// page (not yet saved), and what those pages save reaches the entries.
TEST_F(CppSettingsPagesTest, SettingsPageOpensTheChosenToolchainAndConfiguration) {
    const int mingw = indexOfCompiler("MinGW Gcc");
    SmartObject<Dlg_SettingsCppCompiler> page = makeObject<Dlg_SettingsCppCompiler>(m_settings.get());
    // All three answers are queued before doModal, because the second and third dialogs open from
    // inside the first one's script, at the two press calls. The order of those calls must match
    // the order of the answers.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        dialog.setSel(Dlg_SettingsCppCompiler::kItemCompiler, mingw);
        EXPECT_TRUE(dialog.press(Dlg_SettingsCppCompiler::kActionEditCompiler));
        EXPECT_TRUE(dialog.press(Dlg_SettingsCppCompiler::kActionEditTarget));
        EXPECT_TRUE(dialog.ok());
    });
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(Dlg_CppCompilerObject::kItemName)), "MinGW Gcc");
        EXPECT_EQ(text(dialog.getText(Dlg_CppCompilerObject::kItemCompiler)), "gcc.exe");
        dialog.setText(Dlg_CppCompilerObject::kItemCompiler, String("x86_64-w64-mingw32-gcc"));
        dialog.setText(Dlg_CppCompilerObject::kItemLibrarian, String("x86_64-w64-mingw32-ar"));
        EXPECT_TRUE(dialog.ok());
    });
    Script::get().answerDialog([](DialogDriver& dialog) {
        // Only the toolchain was chosen on the settings page. This name shows that the button
        // opens the configuration now selected there, not index 0, which the settings still hold
        // at this moment.
        EXPECT_EQ(text(dialog.getText(Dlg_CppTarget::kItemName)), "GNU Win32 Debug") << "the configuration followed";
        dialog.setText(Dlg_CppTarget::kItemIntermediateDir, String("obj"));
        dialog.cancel();
    });
    EXPECT_EQ(page->doModal(), 1);
    EXPECT_EQ(Script::get().getPendingCount(), 0);
    EXPECT_EQ(m_settings->m_currentCompiler, mingw);
    // The toolchain page ended with OK, so its edits are on the settings' own entry. The
    // configuration page was cancelled, so its intermediate folder must still be the default.
    EXPECT_EQ(text(m_settings->getCompiler(mingw)->m_strCompiler), "x86_64-w64-mingw32-gcc");
    EXPECT_EQ(text(m_settings->getCompiler(mingw)->m_strLibrarian), "x86_64-w64-mingw32-ar");
    EXPECT_EQ(text(m_settings->getTarget(2)->m_strIntermediateDir), "Debug/Gnu") << "Cancel keeps the configuration";
}

TEST_F(CppSettingsPagesTest, ConfigurationPageRoundTripsEveryField) {
    CppTarget* target = m_settings->getTarget(2);
    SmartObject<Dlg_CppTarget> page = makeObject<Dlg_CppTarget>(target);
    EXPECT_EQ(itemTexts(page.get()),
              (std::vector<std::string>{"Name", "", "Compiler Type", "", "Output Bin Directory", "", "...",
                                        "Output Lib Directory", "", "...", "Intermediate Directory", "", "...",
                                        "Include Path", "", "..."}));
    // Copied into plain strings, so that saving the page cannot change the values being compared
    // against.
    const std::string before[] = {text(target->m_strName), text(target->m_strOutputDir),
                                  text(target->m_strOutputLibDir), text(target->m_strIntermediateDir),
                                  text(target->m_strIncludePath)};
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_EQ(entries(dialog, Dlg_CppTarget::kItemCompilerType),
                  (std::vector<std::string>{"Microsoft/Intel C/C++", "GNU C/C++"}));
        // Entry 1 is the GNU type, and it must match the configuration at index 2; the index in
        // this choice and the position in the settings are unrelated.
        EXPECT_EQ(dialog.getSel(Dlg_CppTarget::kItemCompilerType), 1);
        EXPECT_EQ(text(dialog.getText(Dlg_CppTarget::kItemName)), "GNU Win32 Debug");
        EXPECT_EQ(text(dialog.getText(Dlg_CppTarget::kItemOutputDir)), before[1]);
        EXPECT_TRUE(dialog.ok());
    });
    page->doModal();
    const std::string after[] = {text(target->m_strName), text(target->m_strOutputDir),
                                 text(target->m_strOutputLibDir), text(target->m_strIntermediateDir),
                                 text(target->m_strIncludePath)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << "open and OK, field " << i;

    struct Row {
        int item;
        const char* value;
        // The pointer to member ties each item to the field it must be saved in, so two fields
        // swapped in the page would fail both the save and the reload check.
        String CppTarget::*field;
    };
    const Row rows[] = {
        {Dlg_CppTarget::kItemName, "Linux Debug", &CppTarget::m_strName},
        {Dlg_CppTarget::kItemOutputDir, "out/bin", &CppTarget::m_strOutputDir},
        {Dlg_CppTarget::kItemOutputLibDir, "out/lib", &CppTarget::m_strOutputLibDir},
        {Dlg_CppTarget::kItemIntermediateDir, "out/obj", &CppTarget::m_strIntermediateDir},
        {Dlg_CppTarget::kItemIncludePath, "/usr/include;/opt/include", &CppTarget::m_strIncludePath},
    };
    // The same page object is run a second time. All fields get different values in one go, so one
    // stored in the wrong place cannot go unnoticed.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        for (const Row& row : rows) dialog.setText(row.item, String(row.value));
        dialog.setSel(Dlg_CppTarget::kItemCompilerType, 0);
        EXPECT_TRUE(dialog.ok());
    });
    page->doModal();
    for (const Row& row : rows) EXPECT_EQ(text(target->*row.field), row.value);
    EXPECT_EQ(target->m_compilerType, kCompilerTypeMicrosoft);

    // And back: a fresh page shows what was saved.
    SmartObject<Dlg_CppTarget> again = makeObject<Dlg_CppTarget>(target);
    // A new page is used since the old one still holds the typed texts in its items; this one can
    // only get them from the target.
    again->prepare();
    for (const Row& row : rows) EXPECT_EQ(text(again->getText(row.item)), row.value);
    EXPECT_EQ(again->getSel(Dlg_CppTarget::kItemCompilerType), 0);
}

// The chosen folder replaces the whole field; a cancelled chooser changes
// nothing; each button serves the field right before it.
TEST_F(CppSettingsPagesTest, FolderButtonsServeTheFieldBeforeThem) {
    SmartObject<Dlg_CppTarget> page = makeObject<Dlg_CppTarget>(m_settings->getTarget(0));
    page->prepare();
    const int fields[] = {Dlg_CppTarget::kItemOutputDir, Dlg_CppTarget::kItemOutputLibDir,
                          Dlg_CppTarget::kItemIntermediateDir, Dlg_CppTarget::kItemIncludePath};
    for (int field : fields) {
        // Two folders in the field make the difference between replacing and appending visible:
        // after choosing, the whole text must be "/chosen".
        page->setText(field, String("/a;/b"));
        Script::get().answerFolderDialog(String(""));
        // The button's item number is the field's plus one, and press takes that number. The
        // cancelled chooser goes first, while the original text is still there to be kept.
        page->press(field + 1);
        EXPECT_EQ(text(page->getText(field)), "/a;/b") << field;
        Script::get().answerFolderDialog(String("/chosen"));
        page->press(field + 1);
        EXPECT_EQ(text(page->getText(field)), "/chosen") << field;
    }
    // The log shows that the chooser was given the field's full text to start from, both folders
    // included.
    EXPECT_NE(Script::get().getLog().find("/a;/b"), std::string::npos) << Script::get().getLog();

    SmartObject<Dlg_SettingsCppCompiler> settings = makeObject<Dlg_SettingsCppCompiler>(m_settings.get());
    settings->prepare();
    Script::get().answerFolderDialog(String("/usr/local/include"));
    settings->press(Dlg_SettingsCppCompiler::kItemIncludePath + 1);
    EXPECT_EQ(text(settings->getText(Dlg_SettingsCppCompiler::kItemIncludePath)), "/usr/local/include");
    // The settings page has three such buttons. The path field staying empty shows that the chosen
    // folder did not land in another button's field.
    EXPECT_TRUE(settings->getText(Dlg_SettingsCppCompiler::kItemPath).isEmpty());
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

// Gives the entries of the folder kind currently selected on the page, in the order shown; the
// other kinds are not included.
std::vector<std::string> shownPaths(Dlg_CppCompilerObject* page) {
    std::vector<std::string> out;
    for (int i = 0; i < page->getPathCount(); ++i) out.push_back(text(page->getPath(i)));
    return out;
}

// Edits of one folder kind survive switching to another; saving joins the
// entries with ';' into the field of the kind's row of the kind table.
TEST_F(CppSettingsPagesTest, ToolchainFolderListsSurviveSwitchingKinds) {
    CppCompilerObject* compiler = m_settings->getCompiler(0);
    const std::string bin = text(compiler->m_strBinPath);
    const std::string lib = text(compiler->m_strLibPath);
    SmartObject<Dlg_CppCompilerObject> page = makeObject<Dlg_CppCompilerObject>(compiler);
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getText(Dlg_CppCompilerObject::kItemCompiler)), "cl.exe");
        EXPECT_EQ(text(dialog.getText(Dlg_CppCompilerObject::kItemMidl)), "midl.exe");
        EXPECT_EQ(entries(dialog, Dlg_CppCompilerObject::kItemPathKind),
                  (std::vector<std::string>{"Path", "Include Path", "Library Path", "Source Path"}));
        dialog.setSel(Dlg_CppCompilerObject::kItemPathKind, Dlg_CppCompilerObject::kPathInclude);
        // The first default toolchain has three include folders. The count is the base for the 4
        // expected after adding one.
        EXPECT_EQ(page->getPathCount(), 3) << text(compiler->m_strIncludePath);
        // Queued from inside the running dialog, just before the press that uses it, so the
        // chooser gets this answer.
        Script::get().answerFolderDialog(String("/usr/include/extra"));
        EXPECT_TRUE(dialog.press(Dlg_CppCompilerObject::kActionAdd));
        dialog.setSel(Dlg_CppCompilerObject::kItemPathKind, Dlg_CppCompilerObject::kPathLibrary);
        // The first library entry is the text up to the first semicolon. Without a semicolon find
        // gives npos and substr returns the whole text; with no entries both sides are empty.
        EXPECT_EQ(page->getPathCount() > 0 ? text(page->getPath(0)) : std::string(),
                  lib.substr(0, lib.find(';')));
        dialog.setSel(Dlg_CppCompilerObject::kItemPathKind, Dlg_CppCompilerObject::kPathInclude);
        // Back on the include folders the added one must still be there, at the end of the list at
        // index 3, although nothing has been saved yet.
        EXPECT_EQ(page->getPathCount(), 4);
        EXPECT_EQ(text(page->getPath(3)), "/usr/include/extra");
        EXPECT_TRUE(dialog.ok());
    });
    // The script above has been queued but not run, so this is still the text from before the
    // edit. Moving the line below doModal would make the comparison add the folder twice.
    const std::string include = text(compiler->m_strIncludePath);
    page->doModal();
    EXPECT_EQ(text(compiler->m_strIncludePath), include + ";/usr/include/extra");
    EXPECT_EQ(text(compiler->m_strLibPath), lib) << "the library list is not the include list";
    EXPECT_EQ(text(compiler->m_strBinPath), bin);
}

TEST_F(CppSettingsPagesTest, ToolchainPageOpenAndOkOrCancelChangeNothing) {
    // Index 7 is the last of the eight default toolchains and is of the GNU type, which the page
    // shows as entry 1. A type saved as the default 0 would be noticed at the end.
    CppCompilerObject* compiler = m_settings->getCompiler(7);
    const std::string before[] = {text(compiler->m_strBinPath), text(compiler->m_strIncludePath),
                                  text(compiler->m_strLibPath), text(compiler->m_strSourcePath),
                                  text(compiler->m_strCompiler)};
    SmartObject<Dlg_CppCompilerObject> page = makeObject<Dlg_CppCompilerObject>(compiler);
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(dialog.getSel(Dlg_CppCompilerObject::kItemCompilerType), 1);
        EXPECT_TRUE(dialog.ok());
    });
    page->doModal();
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(Dlg_CppCompilerObject::kItemCompiler, String("g++"));
        Script::get().answerFolderDialog(String("/opt/bin"));
        // Both a text field and a folder list are edited before cancelling. The list is kept by
        // the page apart from the text items, so it needs its own proof that Cancel drops it.
        dialog.press(Dlg_CppCompilerObject::kActionAdd);
        dialog.cancel();
    });
    page->doModal();
    const std::string after[] = {text(compiler->m_strBinPath), text(compiler->m_strIncludePath),
                                 text(compiler->m_strLibPath), text(compiler->m_strSourcePath),
                                 text(compiler->m_strCompiler)};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(after[i], before[i]) << i;
    EXPECT_EQ(compiler->m_compilerType, kCompilerTypeGnu);
}

// Entries joined with ';', an empty piece dropped; moves at the ends and
// actions without a selection change nothing.
TEST_F(CppSettingsPagesTest, ToolchainFolderListButtons) {
    SmartObject<CppCompilerObject> compiler = makeObject<CppCompilerObject>();
    // The leading semicolon yields an empty piece in front of the two folders. The page drops it
    // when loading, so saving writes "c:/a;c:/b" without it.
    compiler->m_strBinPath = ";c:/a;c:/b";
    SmartObject<Dlg_CppCompilerObject> page = makeObject<Dlg_CppCompilerObject>(compiler.get());
    page->prepare();
    EXPECT_EQ(shownPaths(page.get()), (std::vector<std::string>{"c:/a", "c:/b"}));
    page->updateData(true);
    EXPECT_EQ(text(compiler->m_strBinPath), "c:/a;c:/b");

    page->prepare();
    ASSERT_EQ(page->getSelectedPath(), -1);
    // No folder answer is queued here, so "Edit" without a selection must return without opening a
    // chooser.
    for (int action : {Dlg_CppCompilerObject::kActionEdit, Dlg_CppCompilerObject::kActionRemove,
                       Dlg_CppCompilerObject::kActionMoveDown, Dlg_CppCompilerObject::kActionMoveUp})
        page->press(action);
    EXPECT_EQ(shownPaths(page.get()), (std::vector<std::string>{"c:/a", "c:/b"})) << "no selection";

    struct Case {
        int select, action;
        std::vector<std::string> want;
    };
    // The cases build on one another, so their order matters. Starting from a, b: the first two
    // moves are at the ends and do nothing, the third gives b, a, the fourth restores a, b, and
    // removing entry 0 leaves b.
    const Case cases[] = {
        {0, Dlg_CppCompilerObject::kActionMoveUp, {"c:/a", "c:/b"}},
        {1, Dlg_CppCompilerObject::kActionMoveDown, {"c:/a", "c:/b"}},
        {0, Dlg_CppCompilerObject::kActionMoveDown, {"c:/b", "c:/a"}},
        {1, Dlg_CppCompilerObject::kActionMoveUp, {"c:/a", "c:/b"}},
        {0, Dlg_CppCompilerObject::kActionRemove, {"c:/b"}},
    };
    for (const Case& c : cases) {
        // Selected anew for each case, so none of them depends on which entry an action leaves
        // selected.
        page->selectPath(c.select);
        page->press(c.action);
        EXPECT_EQ(shownPaths(page.get()), c.want) << c.select << " " << c.action;
    }
    page->selectPath(0);
    Script::get().answerFolderDialog(String(""));
    // One entry, "c:/b", is left from the cases above. The cancelled chooser must keep it; the
    // next answer replaces it in place and adds nothing.
    page->press(Dlg_CppCompilerObject::kActionEdit);
    EXPECT_EQ(shownPaths(page.get()), (std::vector<std::string>{"c:/b"})) << "cancelled chooser";
    Script::get().answerFolderDialog(String("/srv/b"));
    page->press(Dlg_CppCompilerObject::kActionEdit);
    EXPECT_EQ(shownPaths(page.get()), (std::vector<std::string>{"/srv/b"}));
    EXPECT_NE(Script::get().getLog().find("c:/b"), std::string::npos) << "preset: " << Script::get().getLog();
    page->updateData(true);
    EXPECT_EQ(text(compiler->m_strBinPath), "/srv/b");
}

// The comparisons are strict, so rectangles that just touch do not count as overlapping: one from
// 0 with width 10 and one starting at 10 are apart.
bool intersects(const RectangleOb& a, const RectangleOb& b) {
    return a.m_x < b.m_x + b.m_nWidth && b.m_x < a.m_x + a.m_nWidth && a.m_y < b.m_y + b.m_nHeight &&
           b.m_y < a.m_y + a.m_nHeight;
}

// Here equal edges are allowed, so an item may reach right up to the border of its frame.
bool encloses(const RectangleOb& outer, const RectangleOb& inner) {
    return inner.m_x >= outer.m_x && inner.m_y >= outer.m_y && inner.m_x + inner.m_nWidth <= outer.m_x + outer.m_nWidth &&
           inner.m_y + inner.m_nHeight <= outer.m_y + outer.m_nHeight;
}

// Laid out, no two controls overlap but the frame and what it encloses.
TEST_F(CppSettingsPagesTest, PagesLayOutWithoutOverlap) {
    // The two selection pages read the process-wide settings when they are made, so the
    // configuration has to be isolated before that.
    IsolatedConfig config;
    std::vector<SmartObject<DialogLayout>> pages;
    pages.push_back(makeObject<Dlg_SelectTarget>().get());
    pages.push_back(makeObject<Dlg_SelectProject>().get());
    pages.push_back(makeObject<Dlg_SettingsCppCompiler>(m_settings.get()).get());
    pages.push_back(makeObject<Dlg_CppTarget>(m_settings->getTarget(0)).get());
    pages.push_back(makeObject<Dlg_CppCompilerObject>(m_settings->getCompiler(0)).get());
    for (const SmartObject<DialogLayout>& page : pages) {
        page->prepare();
        JFormContainer* form = page->getContainer();
        const std::string title = text(page->getTitle());
        for (int i = 0; i < form->getItemCount(); ++i) {
            RectangleOb a = form->getItemBounds(i);
            // Checked before the overlap, because two items left at the same spot with no size
            // would not intersect by the strict comparison and would pass unnoticed.
            EXPECT_GT(a.m_nWidth, 0) << title << " item " << i;
            EXPECT_GT(a.m_nHeight, 0) << title << " item " << i;
            for (int j = i + 1; j < form->getItemCount(); ++j) {
                RectangleOb b = form->getItemBounds(j);
                if (form->getItemKind(i) == FORM_FRAME) {
                    // The frame comes before its contents, so j is already past it. Items up to
                    // kItemMidl must lie inside; those after it must stay clear of the frame like
                    // any other pair. An item added to the frame has to be numbered within this
                    // bound.
                    if (j <= Dlg_CppCompilerObject::kItemMidl) {
                        EXPECT_TRUE(encloses(a, b)) << title << " frame " << i << " and " << j;
                        continue;
                    }
                }
                EXPECT_FALSE(intersects(a, b)) << title << " items " << i << " and " << j;
            }
        }
    }
    releaseCppCompilerSettings();
}

// The lists are made bare, so the names come from their types and not from the contents. The
// toolchain list gives an empty text here; its "Compilers" title in the tree does not come from
// this toString.
TEST_F(CppSettingsPagesTest, ListNodesAreNamedAfterTheirLists) {
    EXPECT_EQ(text(makeObject<Vector_BuildProject>()->toString()), "Projects");
    EXPECT_EQ(text(makeObject<Vector_CppTarget>()->toString()), "Targets");
    EXPECT_EQ(text(makeObject<Vector_CppCompilerObject>()->toString()), "");
}

}  // namespace

}  // namespace CppSettingsPagesTestLocal
