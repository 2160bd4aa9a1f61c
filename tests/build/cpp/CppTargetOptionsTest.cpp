// The target options dialog driven as a user drives it: its tabs by the
// compiler type of the target's configuration, the pages filled from the
// target before they show, nothing written on Cancel, every set rewritten
// in order on OK with unknown options kept, edits reaching the target
// alone when its sets are shared, and the "Properties..." command of a
// target opening it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BuildTestSupport.h"
#include "IsolatedConfig.h"
#include "actions/ObjectActions.h"
#include "build/cpp/CppCompilerPages.h"
#include "build/cpp/CppLinkerPages.h"
#include "build/cpp/CppTargetOptions.h"
#include "build/cpp/CppToolPages.h"
#include "build/engine/BuildCommands.h"
#include "larkwin/Testing.h"

namespace CppTargetOptionsTestLocal {

using larkwin::testing::Script;

namespace {

// tabTitles() is compared with this list as a whole, so order and spelling both count: adding,
// renaming or moving a page means editing it. It holds 13 titles, the number the driver-based
// tests below expect from getPageCount() for a Microsoft target.
const std::vector<std::string> kMicrosoftTabs = {"General",     "C++ Language",        "Code Generation", "Customize",
                                                 "Listing files", "Preprocessor",      "Precompiled headers",
                                                 "Optimizations", "Link General",      "Link Input",
                                                 "Link Output", "Resources",           "MIDL"};
// Five titles with no MIDL entry, which is why a GNU target's MTL set has no page that could edit
// it.
const std::vector<std::string> kGnuTabs = {"General", "C/C++ Options", "Preprocessor", "Link", "Resources"};

std::vector<std::string> tabTitles(JTabDialog* dialog) {
    std::vector<std::string> out;
    for (int i = 0; i < dialog->getPageCount(); ++i) out.push_back(text(dialog->getPageTitle(i)));
    return out;
}

// Looks a page up by title so that tests don't depend on its position. It returns -1 when no tab
// has the title. Callers pass the result straight to selectPage() or getPage(), so a renamed tab
// shows up there.
int tabNamed(JTabDialog* dialog, const std::string& title) {
    for (int i = 0; i < dialog->getPageCount(); ++i)
        if (text(dialog->getPageTitle(i)) == title) return i;
    return -1;
}

// Hands back the set object itself, not a copy, so tests can compare addresses to see whether a
// set was replaced and use optionList() to see what it contains. The pointer owns nothing; fetch
// it again after a save.
const BuildParams* setOf(const BuildTarget* target, const char* name) {
    return asKind<BuildParams>(target->getProperty(String(name), false));
}

class CppTargetOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuildTestClasses();
        m_project = makeObject<BuildProject>();
        m_project->m_name = "Hello";
    }
    // A scripted answer still pending means its dialog never opened, and the expectations inside
    // that answer never ran. Without this check such a test would pass silently.
    void TearDown() override {
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        releaseCppCompilerSettings();
    }

    // The configuration goes into the target's name, as in "Hello - GNU Win32 Debug", and the
    // tests vary nothing else to choose the compiler type. Plain properties are added before the
    // sets, and sets keep the order given. The returned pointer is borrowed from m_project, so it
    // must not outlive the fixture.
    BuildTarget* addTarget(const char* configuration, std::vector<SmartObject<BuildParams>> sets,
                           std::vector<std::pair<const char*, const char*>> properties = {}) {
        SmartObject<BuildTarget> target = makeObject<BuildTarget>();
        target->m_name = String("Hello - ") + configuration;
        for (const auto& [name, value] : properties)
            target->addProperty(makeObject<BuildProperty>(String(name), String(value)).get());
        for (SmartObject<BuildParams>& set : sets) target->addProperty(set.get());
        m_project->add(target.get());
        return m_project->getTarget(m_project->getTargetCount() - 1);
    }

    // A Microsoft-style target with all four sets, an option none of the
    // records knows in each, and its folders.
    BuildTarget* microsoftTarget(const char* configuration = "Win32 Debug") {
        // The unknown options zzz, zzres and zzmidl stand ahead of known ones on purpose, so a
        // rewrite that puts them last is visible in the result. An empty option name, as with
        // kernel32.lib, holds a bare input. The resource define is given as a lower-case d and is
        // expected back as D.
        return addTarget(configuration,
                         {makeSet("CPP", 1, false, {{"nologo", ""}, {"W3", ""}, {"D", "WIN32"}, {"zzz", ""}, {"c", ""}}),
                          makeSet<BuildLinkParams, LinkParam>(
                              "LINK32", 1, false, {{"", "kernel32.lib"}, {"nologo", ""}, {"machine", "I386"}, {"zzlink", ""}}),
                          makeSet<BuildRcsParams, RcsParam>("RSC", 1, false, {{"zzres", ""}, {"l", "0x409"}, {"d", "NDEBUG"}}),
                          makeSet("MTL", 1, false, {{"zzmidl", ""}, {"nologo", ""}, {"D", "NDEBUG"}})},
                         {{"Output_Dir", "Debug"}, {"Intermediate_Dir", "Obj"}});
    }

    // Declared before m_project, so it is constructed first and destroyed last: the isolated
    // configuration is in place for the project's whole life.
    IsolatedConfig m_config;
    SmartObject<BuildProject> m_project;
};

TEST_F(CppTargetOptionsTest, TabsFollowTheCompilerTypeOfTheConfiguration) {
    // Type 0 goes with the Microsoft tabs and type 1 with the GNU tabs. The last row covers the
    // fallback: a configuration name that isn't known is treated as type 0.
    struct Row {
        const char* configuration;
        int32_t type;
        const std::vector<std::string>* tabs;
    } rows[] = {
        {"Win32 Debug", 0, &kMicrosoftTabs},
        {"Win32 Release", 0, &kMicrosoftTabs},
        {"GNU Win32 Debug", 1, &kGnuTabs},
        {"GNU Win32 Release", 1, &kGnuTabs},
        {"No Such Configuration", 0, &kMicrosoftTabs},
    };
    for (const Row& row : rows) {
        // The targets carry no sets at all, so this also shows that the dialog can be built when
        // there is nothing to read.
        SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(addTarget(row.configuration, {})));
        EXPECT_EQ(text(dialog->getTitle()), "C++ Target Compiler Options");
        EXPECT_EQ(dialog->getCompilerType(), row.type) << row.configuration;
        EXPECT_EQ(tabTitles(dialog.get()), *row.tabs) << row.configuration;
        // The MIDL record exists only for type 0, in step with the MIDL tab.
        EXPECT_EQ(dialog->getMidlRecord() != nullptr, row.type == 0) << row.configuration;
    }
}

TEST_F(CppTargetOptionsTest, PagesShowTheTargetBeforeTheDialogShows) {
    BuildTarget* target = microsoftTarget();
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(target));
    // Page indexes are taken from the dialog up front, because the answer below works through the
    // driver alone.
    int general = tabNamed(dialog.get(), "General");
    int preprocessor = tabNamed(dialog.get(), "Preprocessor");
    int customize = tabNamed(dialog.get(), "Customize");
    // The answer is queued here and runs inside doModal(), so it has to be registered first. Its
    // captures are by reference, which works because doModal() is called in the same scope.
    Script::get().answerDialog([&](DialogDriver& driver) {
        EXPECT_EQ(text(driver.getTitle()), "C++ Target Compiler Options");
        EXPECT_EQ(driver.getPageCount(), 13);
        driver.selectPage(general);
        EXPECT_EQ(text(driver.getText(Dlg_DevGeneral::kItemOutputDir)), "Debug");
        EXPECT_EQ(text(driver.getText(Dlg_DevGeneral::kItemIntermediateDir)), "Obj");
        driver.selectPage(preprocessor);
        EXPECT_EQ(text(driver.getText(Dlg_CppPreprocessor::kItemDefines)), "WIN32");
        driver.selectPage(customize);
        // Of the five options in the CPP set, only zzz belongs to no other page, so it alone lands
        // here, written with a leading dash.
        EXPECT_EQ(text(driver.getText(Dlg_CppCustomize::kItemCustomOptions)), "-zzz");
        driver.cancel();
    });
    // doModal() returns 2 after Cancel and 1 after OK.
    EXPECT_EQ(dialog->doModal(), 2);
}

TEST_F(CppTargetOptionsTest, CancelWritesNothing) {
    BuildTarget* target = microsoftTarget();
    // Remembers the property objects themselves, so replacing one is noticed even if the new one
    // reads the same. Equal sets can be one interned object, which is why the modified flags are
    // checked as well.
    std::vector<BuildProperty*> before;
    for (int i = 0; i < target->m_properties.size(); ++i) before.push_back(target->getPropertyAt(i));
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(target));
    int general = tabNamed(dialog.get(), "General");
    Script::get().answerDialog([&](DialogDriver& driver) {
        driver.selectPage(general);
        // Gives Cancel a real edit to discard; without it the test would only show that an
        // untouched dialog writes nothing.
        driver.setText(Dlg_DevGeneral::kItemOutputDir, String("Elsewhere"));
        driver.cancel();
    });
    dialog->doModal();
    // Has to stop the test on a mismatch, since the loop below indexes the target by the old
    // count.
    ASSERT_EQ(target->m_properties.size(), static_cast<int>(before.size()));
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(target->getPropertyAt(static_cast<int>(i)), before[i]) << i;
    EXPECT_FALSE(target->m_isModified);
    EXPECT_FALSE(m_project->m_isModified);
}

// Opening and confirming rewrites each set by its record: known options in
// the write rules' order, unknown ones kept (C++ and linker at the end of
// the set, resource and MIDL after the record's own).
TEST_F(CppTargetOptionsTest, OkWithoutChangesKeepsEveryOption) {
    BuildTarget* target = microsoftTarget();
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(target));
    Script::get().answerDialog([](DialogDriver& driver) { EXPECT_TRUE(driver.ok()); });
    EXPECT_EQ(dialog->doModal(), 1);
    std::string cpp = optionList(setOf(target, "CPP"));
    std::string link = optionList(setOf(target, "LINK32"));
    // The set was built with zzz ahead of c, so finding it in the last three characters shows that
    // it was moved to the end.
    EXPECT_EQ(cpp.substr(cpp.size() - 3), "zzz") << cpp;
    for (const char* option : {"nologo", "W3", "D=WIN32", "c"}) EXPECT_NE(cpp.find(option), std::string::npos) << cpp;
    EXPECT_EQ(link.substr(link.size() - 6), "zzlink") << link;
    for (const char* option : {"kernel32.lib", "nologo", "machine=I386"})
        EXPECT_NE(link.find(option), std::string::npos) << link;
    // optionList() joins entries with "; " and writes a value after "=". The input order was
    // zzres, l, d; the record's own l and D now come first and zzres follows.
    EXPECT_EQ(optionList(setOf(target, "RSC")), "l=0x409; D=NDEBUG; zzres");
    EXPECT_EQ(optionList(setOf(target, "MTL")), "nologo; D=NDEBUG; zzmidl");
    EXPECT_EQ(text(target->getPropertyValue(String("Output_Dir"))), "Debug");
    // Confirming marks both the target and its project as modified even though no control was
    // changed.
    EXPECT_TRUE(target->m_isModified);
    EXPECT_TRUE(m_project->m_isModified);

    // A second round gives the same sets: the write is stable.
    std::vector<std::string> first;
    for (const char* name : {"CPP", "LINK32", "RSC", "MTL"}) first.push_back(optionList(setOf(target, name)));
    // A fresh dialog is needed so that the second round reads the sets the first one wrote rather
    // than values already loaded.
    SmartObject<Dlg_CppTargetOptions> again(new Dlg_CppTargetOptions(target));
    Script::get().answerDialog([](DialogDriver& driver) { driver.ok(); });
    again->doModal();
    std::vector<std::string> second;
    for (const char* name : {"CPP", "LINK32", "RSC", "MTL"}) second.push_back(optionList(setOf(target, name)));
    EXPECT_EQ(first, second);
}

// Edits on several pages reach the sets and folders; a set shared with
// another target changes on the edited target alone.
TEST_F(CppTargetOptionsTest, EditsReachTheTargetAlone) {
    BuildTarget* edited = microsoftTarget();
    BuildTarget* other = microsoftTarget("Win32 Release");
    // The test depends on this sharing: if the two targets held separate sets, leaving the other
    // one alone would prove nothing. Hence an assertion that stops the test.
    ASSERT_EQ(setOf(edited, "CPP"), setOf(other, "CPP")) << "equal sets are one interned object";
    // Kept as text because a pointer to the shared set would show any change made in place and
    // compare equal to itself.
    std::string otherCpp = optionList(setOf(other, "CPP"));
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(edited));
    int general = tabNamed(dialog.get(), "General");
    int preprocessor = tabNamed(dialog.get(), "Preprocessor");
    int resources = tabNamed(dialog.get(), "Resources");
    Script::get().answerDialog([&](DialogDriver& driver) {
        driver.selectPage(general);
        driver.setText(Dlg_DevGeneral::kItemOutputDir, String("Out"));
        driver.setText(Dlg_DevGeneral::kItemIncludePath, String("inc"));
        driver.selectPage(preprocessor);
        // The field takes a comma-separated list. Each entry becomes its own D option, so this one
        // should be written as "D=WIN32; D=_DEBUG".
        driver.setText(Dlg_CppPreprocessor::kItemDefines, String("WIN32,_DEBUG"));
        driver.selectPage(resources);
        driver.setText(Dlg_Resources::kItemDefines, String("_DEBUG"));
        driver.ok();
    });
    dialog->doModal();
    std::string cpp = optionList(setOf(edited, "CPP"));
    EXPECT_NE(cpp.find("D=WIN32; D=_DEBUG"), std::string::npos) << cpp;
    // The typed define replaces NDEBUG instead of joining it, while the language option and the
    // unknown zzres survive.
    EXPECT_EQ(optionList(setOf(edited, "RSC")), "l=0x409; D=_DEBUG; zzres");
    EXPECT_EQ(text(edited->getPropertyValue(String("Output_Dir"))), "Out");
    EXPECT_EQ(text(edited->getPropertyValue(String("Include_Path"))), "inc") << "a folder the target lacked is kept";
    EXPECT_EQ(optionList(setOf(other, "CPP")), otherCpp);
    EXPECT_EQ(text(other->getPropertyValue(String("Output_Dir"))), "Debug");
    EXPECT_FALSE(other->m_isModified);
}

TEST_F(CppTargetOptionsTest, GnuTargetLeavesItsMidlSetAlone) {
    BuildTarget* target = addTarget("GNU Win32 Debug",
                                    {makeSet("CPP", 1, false, {{"D", "WIN32"}, {"g", ""}, {"Wall", ""}}),
                                     makeSet<BuildLinkParams, LinkParam>("LINK32", 1, false, {{"", "-lkernel32"}}),
                                     makeSet("MTL", 1, false, {{"nologo", ""}, {"zzmidl", ""}})});
    // Taken before the dialog runs; the same address afterwards shows that the set was not
    // replaced.
    const BuildParams* midl = setOf(target, "MTL");
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(target));
    int options = tabNamed(dialog.get(), "C/C++ Options");
    Script::get().answerDialog([&](DialogDriver& driver) {
        EXPECT_EQ(driver.getPageCount(), 5);
        driver.selectPage(options);
        // The define is left out here because the Preprocessor page shows it; the remaining
        // options appear with dashes, separated by spaces.
        EXPECT_EQ(text(driver.getText(Dlg_GnuCpp::kItemCustomOptions)), "-g -Wall");
        driver.setText(Dlg_GnuCpp::kItemCustomOptions, String("-g -O2"));
        driver.ok();
    });
    dialog->doModal();
    EXPECT_EQ(setOf(target, "MTL"), midl);
    // The typed text replaces the old custom options: Wall is gone, O2 is added, and the define
    // nobody touched is written ahead of them.
    EXPECT_EQ(optionList(setOf(target, "CPP")), "D=WIN32; g; O2");
    // The linker input has an empty option name, so its text begins with "=", and the dash is part
    // of the value.
    EXPECT_EQ(optionList(setOf(target, "LINK32")), "=-lkernel32");
}

// The pages store their controls before the sets are written, and only on
// OK: a dialog whose saveData never ran writes nothing.
TEST_F(CppTargetOptionsTest, OnlyConfirmingSaves) {
    BuildTarget* target = microsoftTarget();
    const BuildParams* cpp = setOf(target, "CPP");
    SmartObject<Dlg_CppTargetOptions> dialog(new Dlg_CppTargetOptions(target));
    // No modal loop runs in this test, so the pages must be filled by hand before one is edited.
    dialog->loadData();
    DialogLayout* page = dialog->getPage(tabNamed(dialog.get(), "Preprocessor"));
    page->setText(Dlg_CppPreprocessor::kItemDefines, String("CHANGED"));
    // The edit lives only in the page's control at this point; the target still holds the very
    // same set object.
    EXPECT_EQ(setOf(target, "CPP"), cpp);
    // Runs the confirming path without doModal(), which is enough to store the controls and write
    // the sets.
    EXPECT_TRUE(dialog->pressOk());
    EXPECT_NE(optionList(setOf(target, "CPP")).find("D=CHANGED"), std::string::npos);
}

TEST_F(CppTargetOptionsTest, PropertiesOfATargetOpenTheDialog) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    registerBuildActions(actions.get());
    BuildTarget* target = microsoftTarget();
    // Queued before the command is performed, because performCommand() does not return until the
    // dialog has closed.
    Script::get().answerDialog([](DialogDriver& driver) {
        EXPECT_EQ(text(driver.getTitle()), "C++ Target Compiler Options");
        EXPECT_EQ(driver.getPageCount(), 13);
        driver.cancel();
    });
    ObjectActionContext ctx(target, actions.get());
    // The state query takes the command id as a string, while performCommand() takes the same id
    // as a number.
    EXPECT_EQ(actions->getCommandState(&ctx, String("1100")), 1);
    // The command counts as consumed even though the dialog was cancelled.
    EXPECT_EQ(actions->performCommand(&ctx, 1100), ObjectActionContext::kConsumed);
    EXPECT_NE(Script::get().getLog().find("C++ Target Compiler Options"), std::string::npos) << Script::get().getLog();
}

}  // namespace

}  // namespace CppTargetOptionsTestLocal
