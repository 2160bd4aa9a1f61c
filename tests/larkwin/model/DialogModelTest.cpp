// Dialogs driven through their item model by test scripts, without a
// window system: the OK/Cancel protocol, buttons, nested prompts, pages.
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <string>
#include <vector>

#include "larkwin/Dialogs.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"

namespace DialogModelTestLocal {

using namespace larkwin::testing;

namespace {

// A folder dialog laid out with the calls the folder property dialogs
// make: name and path, the path shown but not edited, and (named folders) a
// Browse... button that asks for a folder.
class FolderDialog : public DialogLayout {
public:
    // Items are numbered in the order they are added: OK 0, Cancel 1, the Name label 2 and its
    // field 3, the Path label 4 and its field 5, Browse... 6. The methods below and the tests
    // address items by these numbers, so an item added in between shifts them all.
    explicit FolderDialog(bool withBrowse) {
        m_pForm->setTitle(String("Directory Properties"));
        m_pForm->addOkCancelButtons();
        m_pForm->addLabel(String("Name"), 0);
        m_pForm->addTextField(20);
        m_pForm->addLabel(String("Path"), 0);
        m_pForm->addTextField(20);
        m_pForm->setItemEnabled(5, false);
        // The 6 passed here is the id that reaches processAction; it equals the button's item
        // index, so tests can use 6 for both.
        if (withBrowse) m_pForm->addButton(String("Browse..."), false, 6);
    }
    // Each call places its first item against its second with the last number as the gap, so the
    // order runs from the labels to the fields and then down the button column.
    void layout() override {
        m_pForm->setDefaultBounds(2, 0, 0, 0);
        m_pForm->alignRight(3, 2, 1);
        m_pForm->alignBelow(4, 2, 8);
        m_pForm->alignBelow(5, 3, 8);
        // Starts the button column: with these defaults OK lands 4 units right of the wider field,
        // and Cancel and Browse... are then hung below it.
        m_pForm->setDefaultBounds(0, -4, 0, 0);
        m_pForm->alignBelow(1, 0, 4);
        // Without Browse... the form has exactly 6 items, 0 to 5, and there is no item 6 to place.
        if (m_pForm->getItemCount() > 6) m_pForm->alignBelow(6, 1, 4);
    }
    // Copies fields to members when save is true and members to fields otherwise. A cancelled
    // dialog never gets the saving call, which is why its edits leave name and path alone.
    void updateData(bool save) override {
        // The conditional yields one of the two counters itself, not a copy, so the increment
        // lands in the member; the parentheses keep ++ from binding to save.
        ++(save ? saves : loads);
        if (save) {
            name = getText(3);
            path = getText(5);
        } else {
            setText(3, name);
            setText(5, path);
        }
    }
    // Returning false refuses OK: the dialog stays open and updateData(true) is not called.
    bool validateData() override { return accept; }
    // Receives the buttons other than OK and Cancel: a press of 6 followed by OK leaves only 6 in
    // actions.
    void processAction(int id) override {
        actions.push_back(id);
        if (id != 6) return;
        // Runs a second modal dialog while the outer one is still open, so a script must have
        // queued an answer for the folder prompt as well.
        DirDialog dialog(path);
        if (dialog.doModal() == IDOK) {
            path = dialog.getFolder();
            // Pushes the new path into item 5 while the dialog is still showing; this counts as
            // one more load.
            updateData(false);
        }
    }

    String name;
    String path;
    bool accept = true;
    int loads = 0;
    int saves = 0;
    std::vector<int> actions;
};

// The starting values are what the tests compare against after a cancel, so changing them here
// changes the expected texts throughout.
SmartObject<FolderDialog> folderDialog(bool withBrowse = false) {
    SmartObject<FolderDialog> dialog = makeObject<FolderDialog>(withBrowse);
    dialog->name = String("src");
    dialog->path = String("/home/user/src");
    return dialog;
}

}  // namespace

// Each row runs the same form through one way of ending it, then compares the result code, the
// name left in the dialog object and the number of saves.
TEST(DialogModelTest, OkCancelAndRefusedOkFollowTheProtocol) {
    struct Case {
        const char* name;
        DialogScript script;
        bool accept;
        int result;
        const char* name_after;
        int saves;
    };
    const std::vector<Case> cases = {
        {"OK saves the edited field", [](DialogDriver& d) { d.setText(3, String("lib")); d.ok(); }, true, IDOK, "lib", 1},
        {"Cancel writes nothing", [](DialogDriver& d) { d.setText(3, String("lib")); d.cancel(); }, true, IDCANCEL, "src", 0},
        {"OK through the button id", [](DialogDriver& d) { d.press(IDOK); }, true, IDOK, "src", 1},
        {"refused OK keeps it open until Cancel", [](DialogDriver& d) {
             // The edit comes before the refused OK, so the row shows that neither the refusal nor
             // the Cancel after it writes "lib" into name.
             d.setText(3, String("lib"));
             EXPECT_FALSE(d.ok());
             EXPECT_FALSE(d.isEnded());
             d.cancel();
         }, false, IDCANCEL, "src", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The script object is shared by all rows; clearing it keeps one row's log lines from
        // satisfying the next row's check.
        Script::get().clear();
        SmartObject<FolderDialog> dialog = folderDialog();
        dialog->accept = c.accept;
        std::string shown;
        // The answer is queued first and runs inside doModal, so capturing the row and the local
        // string by reference is fine.
        Script::get().answerDialog([&](DialogDriver& d) {
            // Taken before the row's own script edits anything, which is why one expected
            // description fits every row.
            shown = d.describe();
            EXPECT_EQ(std::string(d.getText(3).c_str()), "src");
            EXPECT_FALSE(d.isEnabled(5));
            c.script(d);
        });
        EXPECT_EQ(dialog->doModal(), c.result);
        EXPECT_EQ(std::string(dialog->name.c_str()), c.name_after);
        EXPECT_EQ(dialog->saves, c.saves);
        // Fields are loaded once when the dialog opens; neither a refused OK nor an accepted one
        // loads them again.
        EXPECT_EQ(dialog->loads, 1);
        EXPECT_EQ(shown, "Directory Properties [OK|Cancel|Name|src|Path|/home/user/src]");
        EXPECT_NE(Script::get().getLog().find("dialog: Directory Properties"), std::string::npos);
    }
}

// The named-folder form's Browse... asks for a folder; OK there replaces the
// path and the item shows it at once, Cancel leaves it.
TEST(DialogModelTest, ButtonRunsItsActionWithItsOwnScriptedPrompt) {
    for (bool chosen : {true, false}) {
        SCOPED_TRACE(chosen ? "folder chosen" : "folder dialog cancelled");
        Script::get().clear();
        SmartObject<FolderDialog> dialog = folderDialog(true);
        // An empty answer stands for cancelling the folder prompt.
        Script::get().answerFolderDialog(String(chosen ? "/srv/code/" : ""));
        Script::get().answerDialog([&](DialogDriver& d) {
            EXPECT_TRUE(d.press(6));
            // press returns after processAction has finished, nested prompt included, so the
            // result can be read at once. The scripted "/srv/code/" comes back without its
            // trailing slash.
            EXPECT_EQ(std::string(d.getText(5).c_str()), chosen ? "/srv/code" : "/home/user/src");
            d.ok();
        });
        EXPECT_EQ(dialog->doModal(), IDOK);
        EXPECT_EQ(dialog->actions, std::vector<int>{6});
        EXPECT_EQ(std::string(dialog->path.c_str()), chosen ? "/srv/code" : "/home/user/src");
        // Zero shows that both queued answers, the folder's and the dialog's, were used.
        EXPECT_EQ(Script::get().getPendingCount(), 0);
    }
}

TEST(DialogModelTest, UnscriptedDialogOrOneLeftOpenFailsAndAnswersCancel) {
    SmartObject<FolderDialog> dialog = folderDialog();
    int result = 0;
    // The macro passes only if the statement raises exactly one non-fatal failure containing this
    // text, so the misuse is reported without failing this test.
    EXPECT_NONFATAL_FAILURE(result = dialog->doModal(), "unscripted dialog: Directory Properties");
    EXPECT_EQ(result, IDCANCEL);
    Script::get().answerDialog([](DialogDriver& d) { d.setText(3, String("x")); });
    EXPECT_NONFATAL_FAILURE(result = dialog->doModal(), "dialog left open by its script");
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(std::string(dialog->name.c_str()), "src");
    // The cancel matters: without it the dialog would also be reported as left open, and the macro
    // accepts only one failure.
    Script::get().answerDialog([](DialogDriver& d) { d.press(77); d.cancel(); });
    EXPECT_NONFATAL_FAILURE(dialog->doModal(), "no button 77");
}

// Where the placement calls put the items, in dialog units.
TEST(DialogModelTest, PlacementCallsPutItemsRelativeToEachOther) {
    SmartObject<FolderDialog> dialog = folderDialog(true);
    // Lays the items out without showing the dialog, so no scripted answer is needed.
    dialog->prepare();
    JFormContainer* form = dialog->getContainer();
    auto r = [form](int item) { return form->getItemBounds(item); };
    int m = JFormContainer::MARGIN;
    EXPECT_EQ(r(2).m_x, m);
    EXPECT_EQ(r(2).m_y, m);
    EXPECT_EQ(r(3).m_x, r(2).m_x + r(2).m_nWidth + 1);
    EXPECT_EQ(r(3).m_y, r(2).m_y);
    EXPECT_EQ(r(4).m_y, r(2).m_y + r(2).m_nHeight + 8);
    EXPECT_EQ(r(5).m_x, r(3).m_x);
    EXPECT_EQ(r(5).m_y, r(3).m_y + r(3).m_nHeight + 8);
    // OK stands 4 units right of the widest field, at the top margin;
    // Cancel and Browse... follow below it.
    EXPECT_EQ(r(0).m_x, std::max(r(3).m_x + r(3).m_nWidth, r(5).m_x + r(5).m_nWidth) + 4);
    EXPECT_EQ(r(0).m_y, m);
    EXPECT_EQ(r(1).m_x, r(0).m_x);
    EXPECT_EQ(r(1).m_y, r(0).m_y + r(0).m_nHeight + 4);
    EXPECT_EQ(r(6).m_y, r(1).m_y + r(1).m_nHeight + 4);
    Dimension size = form->getFormSize();
    // The form ends one margin beyond the widest button in the right-hand column.
    EXPECT_EQ(size.m_nWidth, std::max(r(0).m_x + r(0).m_nWidth, r(6).m_x + r(6).m_nWidth) + m);
    // The two columns may differ in height; the lower of Browse... and the path field decides.
    EXPECT_EQ(size.m_nHeight, std::max(r(6).m_y + r(6).m_nHeight, r(5).m_y + r(5).m_nHeight) + m);
}

// Indexes again follow the order of adding: OK 0, Cancel 1, checkbox 2, choice 3, list box 4,
// frame 5.
TEST(DialogModelTest, ItemValuesAndEventsByKind) {
    SmartObject<JFormContainer> form = makeObject<JFormContainer>();
    form->addOkCancelButtons();
    Component* check = form->addCheckbox(String("Recursive"));
    form->addChoice();
    form->addListBox(4, false);
    Component* frame = form->addFrame(String("Options"), 0);
    for (const char* s : {"one", "two", "three"}) {
        form->add(3, String(s));
        form->add(4, String(s));
    }
    EXPECT_EQ(form->getItemIndex(check), 2);
    // Adding entries selects nothing; -1 means no selection.
    EXPECT_EQ(form->getSel(3), -1);
    form->setSel(3, 1);
    EXPECT_EQ(std::string(form->getText(3).c_str()), "two");
    // Index 7 is past the three entries, so the list ends up with no selection rather than the
    // nearest entry, and the entries stay.
    form->setSel(4, 7);
    EXPECT_EQ(form->getSel(4), -1);
    EXPECT_EQ(form->getEntryCount(4), 3);

    struct Recorder : WithInterfaces<CodeObject, ActionListener> {
        std::vector<std::string> commands;
        void actionPerformed(ActionEvent* event) override { commands.push_back(event->getActionCommand().c_str()); }
    };
    SmartObject<Recorder> first = makeObject<Recorder>(), second = makeObject<Recorder>();
    form->addActionListener(first.get());
    form->addActionListener(second.get());
    // OK is item 0 but reports "1", the value of IDOK; the checkbox and the list box report their
    // indexes.
    form->activateItem(0);  // OK: its id
    form->activateItem(2);  // a box: its index
    form->activateItem(4);
    EXPECT_EQ(first->commands, (std::vector<std::string>{"1", "2", "4"}));
    EXPECT_EQ(second->commands, first->commands);

    // A frame is a nested form whose Component bounds are its item's.
    JFormContainer* nested = JFormContainer::cast(frame);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(JFormContainer::cast(check), nullptr);
    frame->setBounds(10, 20, 120, 60);
    RectangleOb bounds = form->getItemBounds(5);
    EXPECT_EQ(bounds.m_x, 10);
    EXPECT_EQ(bounds.m_nHeight, 60);
    nested->addRadioButton(String("A"));
    // The nested form counts its items from 0 again, and its event reaches the listeners although
    // they were added only to the outer form.
    nested->activateItem(0);
    EXPECT_EQ(first->commands.back(), "0");
    // A control's own bounds are its item's.
    check->setBounds(1, 2, 30, 10);
    EXPECT_EQ(form->getItemBounds(2).m_nWidth, 30);
    check->setEnabled(false);
    EXPECT_FALSE(form->isItemEnabled(2));
}

TEST(DialogModelTest, FindDialogKeepsTextAndThreeOptions) {
    SmartObject<DlgFind> find = makeObject<DlgFind>(1);
    find->setText(String("int"));
    find->setOption(1, true);
    find->setOption(3, true);
    Script::get().answerDialog([](DialogDriver& d) {
        EXPECT_EQ(std::string(d.getTitle().c_str()), "Find In Files");
        EXPECT_EQ(std::string(d.getText(DlgFind::ITEM_TEXT).c_str()), "int");
        EXPECT_TRUE(d.getBoolean(DlgFind::ITEM_OPTION1));
        EXPECT_FALSE(d.getBoolean(DlgFind::ITEM_OPTION2));
        // For a checkbox, getText gives the label and getBoolean the state.
        EXPECT_EQ(std::string(d.getText(DlgFind::ITEM_OPTION2).c_str()), "Match whole word only");
        d.setText(DlgFind::ITEM_TEXT, String("main"));
        d.setBoolean(DlgFind::ITEM_OPTION1, false);
        d.setBoolean(DlgFind::ITEM_OPTION2, true);
        d.ok();
    });
    EXPECT_EQ(find->doModal(), IDOK);
    EXPECT_EQ(std::string(find->getText().c_str()), "main");
    EXPECT_FALSE(find->getOption(1));
    EXPECT_TRUE(find->getOption(2));
    // The script never touched option 3, so it keeps the value set before the dialog opened.
    EXPECT_TRUE(find->getOption(3));
    // The plain find has no subfolder option to show.
    SmartObject<DlgFind> plain = makeObject<DlgFind>(0);
    EXPECT_FALSE(plain->getContainer()->isItemVisible(DlgFind::ITEM_OPTION3));
    // An empty text is refused with a message, and the dialog stays open.
    Script::get().answerMessageBox(IDOK);
    Script::get().answerDialog([](DialogDriver& d) {
        d.setText(DlgFind::ITEM_TEXT, String(""));
        EXPECT_FALSE(d.ok());
        d.cancel();
    });
    EXPECT_EQ(find->doModal(), IDCANCEL);
    // "main" is left from the accepted run above; the refused empty text did not replace it.
    EXPECT_EQ(std::string(find->getText().c_str()), "main");
    EXPECT_NE(Script::get().getLog().find("Enter the text to find."), std::string::npos);
}

TEST(DialogModelTest, EditorSettingsRefuseNumbersOutOfRange) {
    SmartObject<DlgEditorTabs> tabs = makeObject<DlgEditorTabs>();
    // Both starting values differ from those of the accepted row (3 and true), so a refused row
    // that wrote anything would show.
    tabs->m_nTabSize = 8;
    tabs->m_bAutoIndent = false;
    struct Case {
        const char* tabSize;
        const char* margin;
        bool accepted;
    };
    // The accepted row must stay last: it changes the settings to 3 and true, while every refused
    // row expects 8 and false. Its " 3 " also shows that surrounding spaces are tolerated, unlike
    // the letter in "4x".
    const Case cases[] = {{"0", "4", false}, {"33", "4", false}, {"4x", "4", false}, {"", "4", false},
                          {"4", "-1", false}, {"4", "201", false}, {" 3 ", "0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tabSize) + " / " + c.margin);
        // Only a refusal shows a message box; an answer queued for the accepted row would stay
        // unused and break the final pending count.
        if (!c.accepted) Script::get().answerMessageBox(IDOK);
        Script::get().answerDialog([&](DialogDriver& d) {
            d.setText(DlgEditorTabs::ITEM_TAB_SIZE, String(c.tabSize));
            d.setText(DlgEditorTabs::ITEM_LEFT_MARGIN, String(c.margin));
            d.setBoolean(DlgEditorTabs::ITEM_AUTO_INDENT, true);
            EXPECT_EQ(d.ok(), c.accepted);
            if (!d.isEnded()) d.cancel();
        });
        tabs->doModal();
        EXPECT_EQ(tabs->m_nTabSize, c.accepted ? 3 : 8);
        EXPECT_EQ(tabs->m_bAutoIndent, c.accepted);
    }
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

TEST(DialogModelTest, TabDialogLoadsEveryPageAndSavesAllOrNothing) {
    SmartObject<FolderDialog> user = folderDialog(), servers = folderDialog();
    SmartObject<JTabDialog> dialog = makeObject<JTabDialog>();
    dialog->setTitle(String("Settings"));
    dialog->add(String("User"), user.get(), -1);
    dialog->add(String("Servers"), servers.get(), -1);
    // Pages show no buttons of their own.
    EXPECT_FALSE(user->getContainer()->isItemVisible(0));

    Script::get().answerDialog([](DialogDriver& d) {
        EXPECT_EQ(d.getPageCount(), 2);
        // Item numbers refer to the selected page, the first one at the start; after selectPage(1)
        // the same 3 means the field on Servers.
        d.setText(3, String("me"));
        d.selectPage(1);
        d.setText(3, String("server"));
        d.cancel();
    });
    EXPECT_EQ(dialog->doModal(), IDCANCEL);
    EXPECT_EQ(user->saves + servers->saves, 0);

    // The second page refuses while the first would accept. No save on the first page shows that
    // all pages are validated before any is saved.
    servers->accept = false;
    Script::get().answerDialog([](DialogDriver& d) {
        d.setText(3, String("me"));
        EXPECT_FALSE(d.ok());
        d.cancel();
    });
    EXPECT_EQ(dialog->doModal(), IDCANCEL);
    EXPECT_EQ(user->saves, 0);

    servers->accept = true;
    Script::get().answerDialog([](DialogDriver& d) {
        EXPECT_EQ(std::string(d.getText(3).c_str()), "src");  // loaded again from the data
        d.setText(3, String("me"));
        d.ok();
    });
    EXPECT_EQ(dialog->doModal(), IDOK);
    EXPECT_EQ(std::string(user->name.c_str()), "me");
    EXPECT_EQ(servers->saves, 1);
    // One load for each of the three doModal calls.
    EXPECT_EQ(user->loads, 3);
    EXPECT_NE(Script::get().getLog().find("Settings {User} ["), std::string::npos);
}

// A dialog window that holds a form: the script sees the form's items.
TEST(DialogModelTest, ModalDialogWindowWithAFormIsScripted) {
    SmartObject<Object> object = globalRuntime()->createObject(String("JDialog"));
    ASSERT_TRUE(object);
    Dialog* dialog = queryInterfaceOf<Dialog>(object.get(), IID_Dialog);
    ASSERT_NE(dialog, nullptr);
    SmartObject<JFormContainer> form = makeObject<JFormContainer>();
    form->addButton(String("OK"), true, 0);
    form->addLabel(String("Preview"), 0);
    SmartObject<BorderLayout> layout = makeObject<BorderLayout>(0, 0);
    dialog->setLayout(layout.get());
    dialog->add(form.get(), "Center");
    dialog->setTitle(String("Main"));
    dialog->setModal(true);
    Insets insets = dialog->getInsets();
    // The insets are added so that 200 by 100 remains for the form inside the window's border.
    dialog->setSize(200 + insets.left + insets.right, 100 + insets.top + insets.bottom);
    Script::get().answerDialog([](DialogDriver& d) {
        EXPECT_EQ(std::string(d.getText(1).c_str()), "Preview");
        d.ok();
    });
    // The window is modal, so show runs the script and returns once the script has ended the
    // dialog; the log is complete by the next line.
    dialog->show();
    EXPECT_NE(Script::get().getLog().find("dialog: Main [OK|Preview] -> 1"), std::string::npos) << Script::get().getLog();
}

// Saving under another name: the save-mode file dialog proposes the file's
// name in its folder; the chosen path and its folder come back, "" cancels.
TEST(DialogModelTest, SaveModeFileDialogIsScripted) {
    SmartObject<Object> object = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* dialog = queryInterfaceOf<FileDialog>(object.get(), IID_FileDialog);
    ASSERT_NE(dialog, nullptr);
    dialog->setMode(FileDialog::SAVE);
    dialog->setFilter(String("All Files (*.*)|*.*||"));
    dialog->setFile(String("main.c"));
    dialog->setDirectory(String("/home/user/src"));
    // Two answers for the two show calls below, used in order: a chosen path first, then a cancel.
    Script::get().answerFileDialog(String("/home/user/backup/main.c"));
    Script::get().answerFileDialog(String(""));
    EXPECT_TRUE(dialog->show());
    EXPECT_EQ(std::string(dialog->getPath().c_str()), "/home/user/backup/main.c");
    // The directory follows the chosen file and replaces the folder set before.
    EXPECT_EQ(std::string(dialog->getDirectory().c_str()), "/home/user/backup");
    EXPECT_FALSE(dialog->show());
    EXPECT_EQ(std::string(dialog->getPath().c_str()), "");
    // The log holds the proposed path, the directory and file name joined, and not the path chosen
    // in its place.
    EXPECT_NE(Script::get().getLog().find("save All Files (*.*)|*.*|| /home/user/src/main.c"), std::string::npos)
        << Script::get().getLog();
}

}  // namespace DialogModelTestLocal
