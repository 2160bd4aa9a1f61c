// The JDK settings in the workbench: the two pages with their labels and
// option bits, the folder choosers, and the handlers' names, properties,
// commands and icons.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassMenuAction.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "build/JavaSettings.h"
#include "build/java/JavaFileActions.h"
#include "build/java/JavaLogItems.h"
#include "build/java/JavaSettingsActions.h"
#include "build/java/JavaSettingsPages.h"
#include "larkwin/Menu.h"
#include "larkwin/TestSeams.h"
#include "util/Vector.h"

namespace JavaSettingsPagesTestLocal {

using larkwin::testing::Script;

namespace {

// A String can hand back a null c_str(), and building a std::string from null is undefined, so
// null is read as "". The expectations below therefore cannot tell a null text from an empty one.
std::string text(const String& value) { return value.c_str() ? value.c_str() : ""; }

// Flattens a list of objects into their toString() texts, so that a whole list is compared in one
// expectation. A null list gives an empty vector, which then fails the comparison instead of
// crashing the test.
std::vector<std::string> texts(VectorObject* list) {
    std::vector<std::string> out;
    for (int i = 0; list && i < list->size(); ++i) out.push_back(text(static_cast<Object*>(list->get(i))->toString()));
    return out;
}

// Works on settings objects of its own, not on the shared ones behind getJavaCompileSettings() and
// getJavaRunSettings(), so an edit here cannot reach another test. gtest builds a new fixture for
// each test, and the texts a test does not set itself, such as "javac" or "c:/jdk1.3/bin", are the
// defaults of a newly made object.
class JavaSettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // There is no file-action registry in this fixture, so null is passed; the handlers under
        // test go into m_actions two lines down, which has to exist by then.
        registerJavaTools(nullptr);
        m_actions = makeObject<ObjectActions>();
        registerJavaObjectActions(m_actions.get());
        m_compile = makeObject<SettingsJavaCompile>();
        m_run = makeObject<SettingsJavaRun>();
    }

    // The texts of a page's items from the first label on.
    static std::vector<std::string> itemTexts(DialogLayout* page) {
        std::vector<std::string> out;
        // Items 0 and 1 are left out because the labels start at item 2. An index into the
        // returned vector is thus the item number less 2: the compiler page's 14 texts are items 2
        // to 15.
        JFormContainer* form = page->getContainer();
        for (int i = 2; i < form->getItemCount(); ++i) out.push_back(text(form->getText(i)));
        return out;
    }

    SmartObject<ObjectActions> m_actions;
    SmartObject<SettingsJavaCompile> m_compile;
    SmartObject<SettingsJavaRun> m_run;
};

// Follows m_flags through the page in both directions. Bit 0 is deprecation, bit 1 no warnings,
// bit 2 verbose, bit 3 optimize, and bits 4 and 5 together hold the index of the debug choice.
// 0x35 is 11 0101 in binary: deprecation and verbose on, the other two off, choice 3.
TEST_F(JavaSettingsPagesTest, CompilerPageShowsTheStoredBitsAndSavesOneBitAtATime) {
    m_compile->m_flags = 0x35;
    SmartObject<Dlg_SettingsJavaCompile> page = makeObject<Dlg_SettingsJavaCompile>(m_compile.get());
    EXPECT_EQ(text(page->getTitle()), "Java Compiler");
    // The page has not been prepared yet, so the edit fields are still "" here; the stored texts
    // show up only after prepare() below.
    EXPECT_EQ(itemTexts(page.get()),
              (std::vector<std::string>{"Root Directory", "", "...", "Class Path", "", "...", "Compiler", "",
                                        "Show Depricated APIs", "No Warnings", "Verbose", "Optimize", "Debug Info", ""}));
    JFormContainer* form = page->getContainer();
    // Item 15 is the last one on the page, the choice beside "Debug Info". Its entries are in the
    // order of their index, which is the value kept in bits 4 and 5.
    EXPECT_EQ(form->getItemKind(15), FORM_CHOICE);
    std::vector<std::string> choices;
    for (int i = 0; i < form->getEntryCount(15); ++i) choices.push_back(text(form->getEntry(15, i)));
    EXPECT_EQ(choices, (std::vector<std::string>{"All", "Lines", "Vars", "Source"}));

    page->prepare();
    EXPECT_EQ(text(page->getText(kJavaItemRootDir)), "c:/jdk1.3/bin");
    EXPECT_EQ(text(page->getText(kJavaItemProgram)), "javac");
    EXPECT_TRUE(page->getBoolean(Dlg_SettingsJavaCompile::kItemDeprecation));
    EXPECT_FALSE(page->getBoolean(Dlg_SettingsJavaCompile::kItemNoWarnings));
    EXPECT_TRUE(page->getBoolean(Dlg_SettingsJavaCompile::kItemVerbose));
    EXPECT_FALSE(page->getBoolean(Dlg_SettingsJavaCompile::kItemOptimize));
    EXPECT_EQ(page->getSel(Dlg_SettingsJavaCompile::kItemDebugInfo), 3) << "Source";

    // Setting a control changes the page alone; updateData(true) then carries it to the settings.
    // Only bit 2 goes, so 0x35 becomes 0x31 and the neighbouring bits stay as they were.
    page->setBoolean(Dlg_SettingsJavaCompile::kItemVerbose, false);
    page->updateData(true);
    EXPECT_EQ(m_compile->m_flags, 0x31);

    // Bits 6 and 7 survive a save.
    m_compile->m_flags = 0xF5;
    // With false the exchange runs from the settings to the page, which brings in the flags just
    // assigned behind the page's back.
    page->updateData(false);
    page->setBoolean(Dlg_SettingsJavaCompile::kItemVerbose, false);
    page->setBoolean(Dlg_SettingsJavaCompile::kItemOptimize, true);
    page->setSel(Dlg_SettingsJavaCompile::kItemDebugInfo, 2);
    page->setText(kJavaItemProgram, String("javac17"));
    page->updateData(true);
    // From 0xF5, verbose off gives 0xF1, optimize on gives 0xF9, and choice 2 in place of 3 clears
    // bit 4, which gives 0xE9. The top two bits have no control and must come through from the
    // stored value.
    EXPECT_EQ(m_compile->m_flags, 0xE9);
    EXPECT_EQ(text(m_compile->m_strCompiler), "javac17");
    EXPECT_EQ(text(m_compile->m_strDebugger), "jdb") << "no control on the page";
}

// The two pages share the kJavaItem ids, and kJavaItemProgram is whatever program the page is
// about: "java" here, "javac" on the compiler page.
TEST_F(JavaSettingsPagesTest, RunPageExchangesItsFourTexts) {
    SmartObject<Dlg_SettingsJavaRun> page = makeObject<Dlg_SettingsJavaRun>(m_run.get());
    EXPECT_EQ(text(page->getTitle()), "Java Run");
    EXPECT_EQ(itemTexts(page.get()), (std::vector<std::string>{"Root Directory", "", "...", "Class Path", "", "...",
                                                               "Run Java", "", "Applet Viewer", ""}));
    page->prepare();
    EXPECT_EQ(text(page->getText(kJavaItemProgram)), "java");
    EXPECT_EQ(text(page->getText(Dlg_SettingsJavaRun::kItemAppletViewer)), "appletviewer");
    page->setText(kJavaItemClassPath, String("/srv/classes"));
    page->setText(Dlg_SettingsJavaRun::kItemAppletViewer, String("viewer"));
    page->updateData(true);
    EXPECT_EQ(text(m_run->m_strClassPath), "/srv/classes");
    EXPECT_EQ(text(m_run->m_strAppletViewer), "viewer");
    // Root Directory was not edited, so the save writes back the text that prepare() had loaded.
    EXPECT_EQ(text(m_run->m_strRootDir), "c:/jdk1.3/bin");
}

// "..." beside a field: the chosen folder replaces the whole text, also a
// class path of several entries; a cancelled chooser changes nothing.
TEST_F(JavaSettingsPagesTest, FolderButtonsReplaceTheWholeFieldOrNothing) {
    m_compile->m_strClassPath = "/a:/b";
    SmartObject<Dlg_SettingsJavaCompile> page = makeObject<Dlg_SettingsJavaCompile>(m_compile.get());
    page->prepare();
    // The answer has to be queued before the press, because the chooser takes it while press() is
    // running.
    Script::get().answerFolderDialog(String("/opt/classes"));
    page->press(kJavaItemClassPathBrowse);
    EXPECT_EQ(text(page->getText(kJavaItemClassPath)), "/opt/classes");
    EXPECT_NE(Script::get().getLog().find("/a:/b"), std::string::npos) << "preset with the field: " << Script::get().getLog();
    Script::get().answerFolderDialog(String(""));
    page->press(kJavaItemClassPathBrowse);
    EXPECT_EQ(text(page->getText(kJavaItemClassPath)), "/opt/classes");
    Script::get().answerFolderDialog(String("/usr/lib/jvm/bin"));
    page->press(kJavaItemRootDirBrowse);
    EXPECT_EQ(text(page->getText(kJavaItemRootDir)), "/usr/lib/jvm/bin");
    // Three presses have changed the page by now, but updateData(true) was not called, so the
    // object still holds its first class path.
    EXPECT_EQ(text(m_compile->m_strClassPath), "/a:/b") << "only a save writes the settings";

    SmartObject<Dlg_SettingsJavaRun> run = makeObject<Dlg_SettingsJavaRun>(m_run.get());
    run->prepare();
    Script::get().answerFolderDialog(String("/srv/classes"));
    run->press(kJavaItemClassPathBrowse);
    EXPECT_EQ(text(run->getText(kJavaItemClassPath)), "/srv/classes");
    // An answer left over would mean that one of the presses opened no chooser.
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

TEST_F(JavaSettingsPagesTest, HandlersNameListAndIconTheSettings) {
    ObjectActionContext compile(m_compile.get(), m_actions.get());
    ObjectActionContext run(m_run.get(), m_actions.get());
    EXPECT_EQ(text(m_actions->getDisplayName(&compile)), "Java Compiler");
    EXPECT_EQ(text(m_actions->getDisplayName(&run)), "Java Run");
    EXPECT_EQ(m_actions->getImageIndex(&compile), 97);
    EXPECT_EQ(m_actions->getImageIndex(&run), 96);
    EXPECT_TRUE(m_actions->hasProperties(&compile));

    // 0x3A is 11 1010 in binary: bits 1 and 3 are on, bits 0 and 2 off, and the debug choice is 3.
    // The property list shows that choice as its index, not as the word "Source" that the page
    // offers.
    m_compile->m_flags = 0x3A;
    m_compile->m_strClassPath = "/c";
    SmartObject<VectorObject> properties = m_actions->getProperties(&compile);
    EXPECT_EQ(texts(properties.get()),
              (std::vector<std::string>{"Root Directory = c:/jdk1.3/bin", "Class Path = /c", "Compiler = javac",
                                        "Show Depricated APIs = 0", "No Warnings = 1", "Verbose = 0", "Optimize = 1",
                                        "Debug Info = 3"}));
    SmartObject<VectorObject> names = m_actions->getColumnNames(&compile);
    // The first list is still held by names during the second call, so equal pointers do mean the
    // same list and not a new one at a freed address.
    EXPECT_EQ(names.get(), m_actions->getColumnNames(&compile).get()) << "one shared list";
    EXPECT_EQ(texts(names.get()), (std::vector<std::string>{"Root Directory", "Class Path", "Compiler",
                                                            "Show Depricated APIs", "No Warnings", "Verbose",
                                                            "Optimize", "Debug Info"}));
    // The temporary smart pointer lives until the end of the full expression, so the raw pointer
    // given to texts() stays valid while the list is read.
    EXPECT_EQ(texts(m_actions->getProperties(&run).get()),
              (std::vector<std::string>{"Root Directory = c:/jdk1.3/bin", "Class Path = ", "Run Java = java",
                                        "Applet Viewer = appletviewer"}));
    EXPECT_EQ(texts(m_actions->getColumnNames(&run).get()),
              (std::vector<std::string>{"Root Directory", "Class Path", "Run Java", "Applet Viewer"}));

    // The values are copies: the settings change, the old list does not.
    m_compile->m_strClassPath = "/d";
    EXPECT_EQ(texts(properties.get())[1], "Class Path = /c");

    for (ObjectActionContext* ctx : {&compile, &run}) {
        EXPECT_EQ(m_actions->getCommandState(ctx, String("1100")), 1);
        EXPECT_EQ(m_actions->getCommandState(ctx, String("1")), 1);
        EXPECT_EQ(m_actions->getCommandState(ctx, String("1101")), 0);
        SmartObject<Menu> popup = m_actions->getPopupMenu(ctx);
        ASSERT_TRUE(popup);
        std::vector<std::string> items;
        for (int i = 0; i < popup->getItemCount(); ++i) items.push_back(text(popup->getItem(i)->getText()));
        // Exactly four items: with no action filed for the object, the menu has no trailing
        // separator either.
        EXPECT_EQ(items, (std::vector<std::string>{"Copy\t(Ctrl+C)", "View As Text", "View Detached", "Properties..."}));
    }
}

// A settings object's menu ends with the actions filed under a command id
// that take it: a plain item, or a checked one for an action that is on.
TEST_F(JavaSettingsPagesTest, SettingsMenusEndWithTheObjectsActionMenus) {
    // The actions are static so that they outlive m_actions, which is released with the fixture,
    // after the locals of the test body are gone.
    static ClassMenuAction s_export("Export Settings", &SettingsJavaCompile::s_class);
    static ClassMenuAction s_pinned("Pinned", &SettingsJavaCompile::s_class, 2);
    // Filed like the other two but for the class of a log entry, so it must be missing from the
    // menu of the compiler settings.
    static ClassMenuAction s_elsewhere("Elsewhere", &JavaLogItem::s_class);
    // A repeated run meets the actions of the first.
    s_export.m_performed = 0;
    m_actions->putAction(&s_export, String("4801"));
    m_actions->putAction(&s_pinned, String("4802"));
    m_actions->putAction(&s_elsewhere, String("4803"));
    ObjectActionContext compile(m_compile.get(), m_actions.get());
    SmartObject<Menu> popup = m_actions->getPopupMenu(&compile);
    ASSERT_TRUE(popup);
    std::vector<std::string> items;
    for (int i = 0; i < popup->getItemCount(); ++i)
        items.push_back(popup->getItem(i)->isSeparator() ? "-" : text(popup->getItem(i)->getText()));
    EXPECT_EQ(items, (std::vector<std::string>{"Copy\t(Ctrl+C)", "View As Text", "View Detached", "Properties...", "-",
                                               "Export Settings", "Pinned"}));
    // Item 4 is the separator, so the filed actions are items 5 and 6. The id filed as the text
    // "4801" comes back as the number 4801, and performCommand() finds the action by that number.
    EXPECT_EQ(popup->getItem(5)->getId(), 4801);
    EXPECT_FALSE(popup->getItem(5)->getState());
    EXPECT_TRUE(popup->getItem(6)->getState()) << "an action that is on is checked";
    m_actions->performCommand(&compile, 4801);
    EXPECT_EQ(s_export.m_performed, 1) << "the item runs its action";

    ObjectActionContext run(m_run.get(), m_actions.get());
    // Four items again: where no action fits, the separator is left out along with the actions.
    EXPECT_EQ(m_actions->getPopupMenu(&run)->getItemCount(), 4) << "no action takes the run settings";
}

// The detail entries show their text with the Java icon; an error entry is
// left to the handlers of the file-location entries.
TEST_F(JavaSettingsPagesTest, JavaLogEntriesShowTheirTextAndIcon) {
    SmartObject<SymbolLogItem> symbol = makeObject<SymbolLogItem>(String("class Bar"));
    SmartObject<NoteLogItem> note = makeObject<NoteLogItem>(String("x"));
    SmartObject<JavaErrorLogItem> error = makeObject<JavaErrorLogItem>(String("A.java"), 3, String("e"));
    ObjectActionContext symbolCtx(symbol.get(), m_actions.get());
    ObjectActionContext noteCtx(note.get(), m_actions.get());
    ObjectActionContext errorCtx(error.get(), m_actions.get());
    EXPECT_EQ(text(m_actions->getDisplayName(&symbolCtx)), "symbol = class Bar");
    EXPECT_EQ(m_actions->getImageIndex(&symbolCtx), 97);
    EXPECT_EQ(text(m_actions->getDisplayName(&noteCtx)), "Note = x");
    EXPECT_EQ(m_actions->getImageIndex(&noteCtx), 97);
    // Only the difference from the Java icon is checked, since the icon itself is up to other
    // handlers.
    EXPECT_NE(m_actions->getImageIndex(&errorCtx), 97);
    EXPECT_TRUE(globalRuntime()->createObject(String("JavaWarningLogItem"))) << "made by name for saved logs";
}

// "Properties..." edits the settings in a modal page; the options page is
// a page on the same object with its OK and Cancel hidden.
TEST_F(JavaSettingsPagesTest, PropertiesCommandAndOptionsPageEditTheSameObject) {
    m_compile->m_flags = 0x35;
    // The function is queued now and runs later, inside performCommand(), while the modal page is
    // open; the driver acts as the user.
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Java Compiler");
        EXPECT_TRUE(dialog.getBoolean(Dlg_SettingsJavaCompile::kItemVerbose));
        dialog.setBoolean(Dlg_SettingsJavaCompile::kItemVerbose, false);
        EXPECT_TRUE(dialog.ok());
    });
    ObjectActionContext ctx(m_compile.get(), m_actions.get());
    // The result is masked because it may carry other flags besides kConsumed.
    EXPECT_EQ(m_actions->performCommand(&ctx, kCommandProperties) & ObjectActionContext::kConsumed,
              ObjectActionContext::kConsumed);
    // OK has saved the page: 0x35 without bit 2 is 0x31.
    EXPECT_EQ(m_compile->m_flags, 0x31);

    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(Dlg_SettingsJavaRun::kItemAppletViewer, String("x"));
        dialog.cancel();
    });
    ObjectActionContext runCtx(m_run.get(), m_actions.get());
    m_actions->performCommand(&runCtx, kCommandProperties);
    // Cancel drops the typed "x", so the default text is still there.
    EXPECT_EQ(text(m_run->m_strAppletViewer), "appletviewer");

    // The smart pointer has to stay in scope, as runPage below is only a raw pointer into the same
    // page.
    SmartObject<Object> page = m_actions->getOptionsPage(m_run.get());
    auto* runPage = dynamic_cast<Dlg_SettingsJavaRun*>(page.get());
    ASSERT_TRUE(runPage);
    EXPECT_FALSE(runPage->getContainer()->isItemVisible(JFormContainer::IDOK_ITEM));
    EXPECT_FALSE(runPage->getContainer()->isItemVisible(JFormContainer::IDCANCEL_ITEM));
    runPage->prepare();
    runPage->setText(kJavaItemProgram, String("java17"));
    // With OK and Cancel hidden, the page does not save by its own buttons; whoever shows it calls
    // updateData(true), as is done here.
    runPage->updateData(true);
    EXPECT_EQ(text(m_run->m_strJava), "java17");
    EXPECT_TRUE(dynamic_cast<Dlg_SettingsJavaCompile*>(m_actions->getOptionsPage(m_compile.get()).get()));
    // Both queued dialog answers were used, so each of the two commands did open its page.
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

}  // namespace

}  // namespace JavaSettingsPagesTestLocal
