// The dialogs of revision control through the dialog driver: the option
// dialogs laid out from their templates, the revision prompt, and the two
// settings pages with the server entry. Every field goes to the control at
// its position and comes back from it; the Advanced button folds and opens
// Get and Check Out; the Servers page changes the registry only as asked.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "Registration.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "resources/ProgramModule.h"
#include "revisions/SettingsPages.h"
#include "revisions/VcDialogs.h"
#include "revisions/workspace/ArchiveServers.h"

namespace VcDialogsTestLocal {

using larkwin::testing::Script;

namespace {

std::string text(const String& s) { return s.c_str(); }

// A field of a dialog and the position of its control. Exactly one of the
// pointers is set.
struct Binding {
    // Index of the control in the form, the same number that the form's getText, getSel and
    // getBoolean and the driver's setters take.
    int position;
    bool* flag = nullptr;
    String* text = nullptr;
    int* choice = nullptr;
};

// One dialog of the exchange tests. Calling make builds a new dialog and fills the vector with
// pointers into its fields, so the bindings are valid only while the returned dialog is held.
struct ExchangeCase {
    const char* name;
    std::function<SmartObject<DialogLayout>(std::vector<Binding>&)> make;
};

// These three helpers each set one pointer and leave the other two null, which keeps the rule that
// a Binding has a single target.
Binding flagAt(int position, bool* field) { return Binding{position, field, nullptr, nullptr}; }
Binding textAt(int position, String* field) { return Binding{position, nullptr, field, nullptr}; }
Binding choiceAt(int position, int* field) { return Binding{position, nullptr, nullptr, field}; }

// Gives dialogs of different classes one common type for the tables and loops. The parameter is
// taken by value, so it holds the object while the second SmartObject is made from the raw
// pointer.
template <class Dialog>
SmartObject<DialogLayout> made(SmartObject<Dialog> dialog) {
    return SmartObject<DialogLayout>(dialog.get());
}

// The positions have gaps because only controls bound to a field are listed. In DlgCheckIn, for
// instance, 0 and 1 are OK and Cancel, and 5, 7 and 9 are labels. A new field needs a line here to
// be covered by both directions of the exchange test.
const ExchangeCase kExchangeCases[] = {
    {"DlgMultiYesNo",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgMultiYesNo>();
         // Position 6 is a label rather than an input, yet its text is exchanged in both
         // directions like that of a text field.
         fields = {textAt(6, &d->m_strMessage)};
         return made(d);
     }},
    {"DlgCheckIn",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgCheckIn>();
         fields = {flagAt(2, &d->m_bRecursive),      flagAt(3, &d->m_bKeepCheckedOut), flagAt(4, &d->m_bRemoveLocalCopy),
                   textAt(6, &d->m_strVersion),      textAt(8, &d->m_strLabel),        textAt(10, &d->m_strComment),
                   flagAt(11, &d->m_bSkip)};
         return made(d);
     }},
    {"DlgGet",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgGet>();
         // The same positions serve DlgCheckOut below, as both dialogs share the item numbers of
         // GetOptionsDialog.
         fields = {flagAt(2, &d->m_bRecursive), flagAt(3, &d->m_bOption), textAt(5, &d->m_strVersion),
                   choiceAt(7, &d->m_nReplaceWritable), flagAt(8, &d->m_bSkip)};
         return made(d);
     }},
    {"DlgCheckOut",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgCheckOut>();
         fields = {flagAt(2, &d->m_bRecursive), flagAt(3, &d->m_bOption), textAt(5, &d->m_strVersion),
                   choiceAt(7, &d->m_nReplaceWritable), flagAt(8, &d->m_bSkip)};
         return made(d);
     }},
    {"DlgUndoCheckOut",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgUndoCheckOut>();
         fields = {flagAt(2, &d->m_bRecursive), choiceAt(4, &d->m_nLocalCopy), flagAt(5, &d->m_bSkip)};
         return made(d);
     }},
    {"DlgGetRevision",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgGetRevision>();
         fields = {textAt(3, &d->m_strRevision)};
         return made(d);
     }},
    {"DlgSettings",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgSettings>();
         fields = {textAt(3, &d->m_strUserName), textAt(5, &d->m_strPassword)};
         return made(d);
     }},
    {"DlgServerEntry",
     [](std::vector<Binding>& fields) {
         auto d = makeObject<DlgServerEntry>();
         fields = {textAt(3, &d->m_strName), textAt(5, &d->m_strLocation)};
         return made(d);
     }},
};

class VcDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    // Runs before every test and is paired with exit() in TearDown. A derived fixture that
    // overrides SetUp has to call this one first, as ServersPageTest does.
    void SetUp() override { globalCodeModule().init(nullptr); }
    void TearDown() override { globalCodeModule().exit(); }
};

// Fields to controls: each text lands at its own position; each flag set
// alone checks its own box and no other; a choice selects its entry.
void checkFilling(const ExchangeCase& c) {
    // The fields are given their values before prepare(), which carries them to the controls.
    // Later changes need updateData(false), which the second half uses.
    std::vector<Binding> fields;
    SmartObject<DialogLayout> dialog = c.make(fields);
    for (const Binding& b : fields) {
        // The position is part of the text, so two swapped controls are noticed: the control at 8
        // must show "text at 8" and not "text at 6".
        if (b.text) *b.text = String("text at ") + String::valueOf(b.position);
        // Entry 2 exists in each of the lists, which have four entries, and differs from the
        // initial selection 0, so a choice that was never transferred fails.
        if (b.choice) *b.choice = 2;
    }
    dialog->prepare();
    JFormContainer* form = dialog->getContainer();
    for (const Binding& b : fields) {
        if (b.text) { EXPECT_EQ(text(form->getText(b.position)), "text at " + std::to_string(b.position)) << b.position; }
        if (b.choice) { EXPECT_EQ(form->getSel(b.position), 2) << b.position; }
        // No flag has been touched so far, so this checks that each box starts unchecked.
        if (b.flag) { EXPECT_FALSE(form->getBoolean(b.position)) << b.position; }
    }
    // One round for each flag, comparing every box in each round. DlgCheckIn has flags at 2, 3, 4
    // and 11, so it takes four rounds of four comparisons, and a flag wired to a neighbour's box
    // shows up in two places.
    for (const Binding& set : fields) {
        if (!set.flag) continue;
        // Both loops run by reference over the same vector, so equal addresses mean the same
        // binding. This clears the flag of the previous round while it sets the new one.
        for (const Binding& b : fields)
            if (b.flag) *b.flag = &b == &set;
        // Passing false moves fields to controls on the dialog already prepared; without this call
        // the boxes would still show the previous round.
        dialog->updateData(false);
        for (const Binding& b : fields)
            if (b.flag) { EXPECT_EQ(form->getBoolean(b.position), &b == &set) << "set " << set.position << ", at " << b.position; }
    }
}

// Controls to fields, as a user fills them and presses OK.
void checkReading(const ExchangeCase& c) {
    // Each round ticks a single box, the one whose ordinal among the flags is flagged. A new
    // dialog is made every time because OK ends the one before. DlgUndoCheckOut has flags at 2 and
    // 5: round 0 ticks 2, round 1 ticks 5, and then the loop ends.
    for (size_t flagged = 0;; ++flagged) {
        std::vector<Binding> fields;
        SmartObject<DialogLayout> dialog = c.make(fields);
        dialog->prepare();
        DialogDriver driver(dialog.get());
        size_t flags = 0;
        for (const Binding& b : fields) {
            if (b.text) driver.setText(b.position, String("typed ") + String::valueOf(b.position));
            // Entry 3 is the last of the four, and differs both from the initial 0 and from the 2
            // used when filling.
            if (b.choice) driver.setSel(b.position, 3);
            // The counter advances for every flag, so exactly one box gets true, and after the
            // loop flags holds the number of boxes.
            if (b.flag) driver.setBoolean(b.position, flags++ == flagged);
        }
        // A fatal failure leaves only this helper; the calling test goes on with the next dialog.
        ASSERT_TRUE(driver.ok());
        EXPECT_EQ(driver.getResult(), IDOK);
        // Counts the flags again in the same order as above, so the ordinals agree with those used
        // for ticking.
        size_t seen = 0;
        for (const Binding& b : fields) {
            if (b.text) { EXPECT_EQ(text(*b.text), "typed " + std::to_string(b.position)) << b.position; }
            if (b.choice) { EXPECT_EQ(*b.choice, 3) << b.position; }
            if (b.flag) { EXPECT_EQ(*b.flag, seen++ == flagged) << "box " << flagged << ", field at " << b.position; }
        }
        // Tested at the end so that a dialog without flags still gets one round for its texts and
        // choices: with flags 0, 1 >= 0 stops after the first.
        if (flagged + 1 >= flags) break;
    }
}

TEST_F(VcDialogsTest, EveryFieldGoesToItsControlAndComesBack) {
    for (const ExchangeCase& c : kExchangeCases) {
        // Names the dialog in failures raised inside the two helpers, whose own messages give only
        // positions.
        SCOPED_TRACE(c.name);
        checkFilling(c);
        checkReading(c);
    }
}

// Cancel reads nothing back.
TEST_F(VcDialogsTest, CancelKeepsTheFields) {
    SmartObject<DlgCheckIn> dialog = makeObject<DlgCheckIn>();
    dialog->m_strComment = String("first");
    dialog->prepare();
    DialogDriver driver(dialog.get());
    // The control now says "second" while the field still holds "first". Only reading back would
    // make them equal, so the checks after cancel() show whether that happened.
    driver.setText(DlgCheckIn::ITEM_COMMENT, String("second"));
    driver.setBoolean(DlgCheckIn::ITEM_RECURSIVE, true);
    driver.cancel();
    EXPECT_EQ(driver.getResult(), IDCANCEL);
    EXPECT_EQ(text(dialog->m_strComment), "first");
    EXPECT_FALSE(dialog->m_bRecursive);
}

// The forms of the templates: title, size, and each position's kind, id
// and text.
TEST_F(VcDialogsTest, TheOptionDialogsAreBuiltFromTheirTemplates) {
    // What is expected at one position. For kinds other than buttons the id is a filler 0 and is
    // not compared.
    struct Item {
        int position;
        int kind;
        int id;  // buttons only
        const char* text;
    };
    struct Case {
        SmartObject<DialogLayout> dialog;
        const char* title;
        int width, height, count;
        std::vector<Item> items;
    };
    // The items that the Get and Check Out dialogs have in common. Position 3 is left out because
    // its caption differs; each copy below appends its own. The order of the list does not matter,
    // since items are looked up by position.
    const std::vector<Item> getItems = {
        {0, FORM_BUTTON, 1, "OK"},           {1, FORM_BUTTON, 2, "Cancel"},         {2, FORM_CHECKBOX, 0, "&Recursive"},
        {4, FORM_LABEL, 0, "Version"},       {5, FORM_TEXT_FIELD, 0, ""},           {6, FORM_LABEL, 0, "Replace Writable:"},
        {7, FORM_CHOICE, 0, ""},             {8, FORM_CHECKBOX, 0, "&Skip this dialog"}, {9, FORM_BUTTON, 1019, "&Advanced <<"},
    };
    std::vector<Item> checkOutItems = getItems;
    checkOutItems.push_back({3, FORM_CHECKBOX, 0, "&Don't get local copy"});
    std::vector<Item> onlyGetItems = getItems;
    onlyGetItems.push_back({3, FORM_CHECKBOX, 0, "&Make Writable"});
    // The number before the items is the full item count of the form. DlgMultiYesNo has 7 but
    // lists 6: its position 5 is counted without being described.
    const Case cases[] = {
        {made(makeObject<DlgMultiYesNo>()), "Source Delta", 250, 73, 7,
         {{0, FORM_BUTTON, 1, "&Yes"},
          {1, FORM_BUTTON, 2, "&No"},
          {2, FORM_BUTTON, 3, "Yes &All"},
          {3, FORM_BUTTON, 4, "N&o All"},
          {4, FORM_BUTTON, 5, "&Cancel"},
          {6, FORM_LABEL, 0, ""}}},
        {made(makeObject<DlgCheckIn>()), "Check In Options", 206, 165, 12,
         {{0, FORM_BUTTON, 1, "OK"},
          {1, FORM_BUTTON, 2, "Cancel"},
          {2, FORM_CHECKBOX, 0, "&Recursive"},
          {3, FORM_CHECKBOX, 0, "&Keep checked out"},
          {4, FORM_CHECKBOX, 0, "Remove &local copy"},
          {5, FORM_LABEL, 0, "Version"},
          {6, FORM_TEXT_FIELD, 0, ""},
          {7, FORM_LABEL, 0, "Label"},
          {8, FORM_TEXT_FIELD, 0, ""},
          {9, FORM_LABEL, 0, "Comment"},
          {10, FORM_TEXT_AREA, 0, ""},
          {11, FORM_CHECKBOX, 0, "&Skip this dialog"}}},
        {made(makeObject<DlgGet>()), "Get Options", 222, 97, 10, onlyGetItems},
        {made(makeObject<DlgCheckOut>()), "Check Out Options", 222, 93, 10, checkOutItems},
        {made(makeObject<DlgUndoCheckOut>()), "Undo Check Out Options", 187, 68, 6,
         {{0, FORM_BUTTON, 1, "OK"},
          {1, FORM_BUTTON, 2, "Cancel"},
          {2, FORM_CHECKBOX, 0, "&Recursive"},
          {3, FORM_LABEL, 0, "&Local copy"},
          {4, FORM_CHOICE, 0, ""},
          {5, FORM_CHECKBOX, 0, "Skip this dialog"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The form is looked at without prepare(), so title, captions and sizes must be there as
        // soon as the dialog is constructed.
        JFormContainer* form = c.dialog->getContainer();
        EXPECT_EQ(text(form->getTitle()), c.title);
        // Fatal, because the loops below index the form by position.
        ASSERT_EQ(form->getItemCount(), c.count);
        EXPECT_EQ(form->getFormSize().m_nWidth, c.width);
        EXPECT_EQ(form->getFormSize().m_nHeight, c.height);
        for (const Item& item : c.items) {
            EXPECT_EQ(form->getItemKind(item.position), item.kind) << item.position;
            if (item.kind == FORM_BUTTON) { EXPECT_EQ(form->getItemId(item.position), item.id) << item.position; }
            EXPECT_EQ(text(form->getText(item.position)), item.text) << item.position;
        }
        // Every item lies inside the template's size.
        for (int i = 0; i < form->getItemCount(); ++i) {
            // Only the right and lower edges are compared. An item at x 150 with width 50 ends at
            // 200 and fits the Check In form, which is 206 wide.
            RectangleOb r = form->getItemBounds(i);
            EXPECT_LE(r.m_x + r.m_nWidth, c.width) << i;
            EXPECT_LE(r.m_y + r.m_nHeight, c.height) << i;
        }
    }
}

// Reads the entries of a choice in their order, so that a whole list can be compared at once.
std::vector<std::string> entriesOf(JFormContainer* form, int item) {
    std::vector<std::string> entries;
    for (int i = 0; i < form->getEntryCount(item); ++i) entries.push_back(text(form->getEntry(item, i)));
    return entries;
}

TEST_F(VcDialogsTest, TheListsOfferTheirFourChoicesAndStartAtTheFirst) {
    const std::vector<std::string> replace = {"Ask", "Replace", "Skip", "Merge"};
    for (SmartObject<DialogLayout> dialog : {made(makeObject<DlgGet>()), made(makeObject<DlgCheckOut>())}) {
        dialog->prepare();
        EXPECT_EQ(entriesOf(dialog->getContainer(), GetOptionsDialog::ITEM_REPLACE_WRITABLE), replace);
        // The bound field was not set, so this is the initial choice of a new dialog: entry 0,
        // "Ask".
        EXPECT_EQ(dialog->getContainer()->getSel(GetOptionsDialog::ITEM_REPLACE_WRITABLE), 0);
    }
    SmartObject<DlgUndoCheckOut> undo = makeObject<DlgUndoCheckOut>();
    undo->prepare();
    EXPECT_EQ(entriesOf(undo->getContainer(), DlgUndoCheckOut::ITEM_LOCAL_COPY),
              (std::vector<std::string>{"Default", "Replace", "Delete", "Leave"}));
    EXPECT_EQ(undo->getContainer()->getSel(DlgUndoCheckOut::ITEM_LOCAL_COPY), 0);
    // Showing the dialog again keeps four entries.
    undo->prepare();
    // Guards against prepare() appending to a list that is already filled, which would give eight
    // entries here.
    EXPECT_EQ(undo->getContainer()->getEntryCount(DlgUndoCheckOut::ITEM_LOCAL_COPY), 4);
}

// Folded, the dialog ends under the Advanced button and hides what lies
// below; opened again it has its full height and shows everything.
TEST_F(VcDialogsTest, AdvancedFoldsTheDialogAndOpensItAgain) {
    for (SmartObject<DialogLayout> dialog : {made(makeObject<DlgGet>()), made(makeObject<DlgCheckOut>())}) {
        // The cast is unchecked; it holds because both dialogs of the loop derive from
        // GetOptionsDialog. A dialog added to the loop must do so too.
        auto* options = static_cast<GetOptionsDialog*>(dialog.get());
        dialog->prepare();
        JFormContainer* form = dialog->getContainer();
        SCOPED_TRACE(text(form->getTitle()));
        // The full height and the button's bounds are taken before the first press, since the
        // folded and reopened sizes are both measured against them.
        const int full = form->getFormSize().m_nHeight;
        RectangleOb advanced = form->getItemBounds(GetOptionsDialog::ITEM_ADVANCED);
        EXPECT_TRUE(options->isExpanded());
        DialogDriver driver(dialog.get());

        ASSERT_TRUE(driver.press(GetOptionsDialog::ID_ADVANCED));
        EXPECT_FALSE(options->isExpanded());
        // The caption is replaced on each press. The template starts with "&Advanced <<", while
        // the texts set by folding and opening have neither the ampersand nor the blank.
        EXPECT_EQ(text(form->getText(GetOptionsDialog::ITEM_ADVANCED)), "Advanced>>");
        // The folded height is the lower edge of the button plus one margin, so it follows the
        // button if the template moves it.
        EXPECT_EQ(form->getFormSize().m_nHeight, advanced.m_y + advanced.m_nHeight + JFormContainer::MARGIN);
        EXPECT_LT(form->getFormSize().m_nHeight, full);
        for (int item : {0, 1, 2, 3, 8, 9}) EXPECT_TRUE(form->isItemShown(item)) << item;
        // Items 4 to 7 are the version and replace-writable labels with their controls. The skip
        // box at 8 and the button at 9 stay, although their positions are higher.
        for (int item : {4, 5, 6, 7}) EXPECT_FALSE(form->isItemShown(item)) << item;

        ASSERT_TRUE(driver.press(GetOptionsDialog::ID_ADVANCED));
        EXPECT_TRUE(options->isExpanded());
        EXPECT_EQ(text(form->getText(GetOptionsDialog::ITEM_ADVANCED)), "Advanced<<");
        EXPECT_EQ(form->getFormSize().m_nHeight, full);
        for (int item = 0; item < form->getItemCount(); ++item) EXPECT_TRUE(form->isItemShown(item)) << item;

        // Folded or not, OK reads every field.
        ASSERT_TRUE(driver.press(GetOptionsDialog::ID_ADVANCED));
        // The version field is hidden at this point. Its text must still reach m_strVersion, so
        // folding may hide controls but must not take them out of the exchange.
        driver.setText(GetOptionsDialog::ITEM_VERSION, String("1.4"));
        ASSERT_TRUE(driver.ok());
        EXPECT_EQ(text(options->m_strVersion), "1.4");
    }
}

TEST_F(VcDialogsTest, EachAnswerOfTheQuestionOverSeveralFilesEndsWithItsCode) {
    // Pairs the id of the pressed button with the result of doModal(). The first four ids come
    // back unchanged, but Cancel, with id 5, ends with 2 just like No, so a caller cannot tell
    // these two apart.
    const struct {
        int button;
        int result;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 2}};
    for (const auto& c : cases) {
        SmartObject<DlgMultiYesNo> dialog = makeObject<DlgMultiYesNo>();
        dialog->m_strMessage = String("Replace the writable file a.c?");
        std::string shown;
        // The answer is queued before doModal(), which runs it while the dialog is up. Capturing
        // by reference works because the locals outlive that call.
        Script::get().answerDialog([&](DialogDriver& driver) {
            shown = text(driver.getText(DlgMultiYesNo::ITEM_MESSAGE));
            driver.press(c.button);
        });
        EXPECT_EQ(dialog->doModal(), c.result) << c.button;
        EXPECT_EQ(shown, "Replace the writable file a.c?");
    }
}

// The form dialogs: labels level with their fields, OK and Cancel right of
// them.
TEST_F(VcDialogsTest, FormDialogsSetTheirLabelsBesideTheirFields) {
    for (SmartObject<DialogLayout> dialog :
         {made(makeObject<DlgGetRevision>()), made(makeObject<DlgServerEntry>()), made(makeObject<DlgSettings>())}) {
        dialog->prepare();
        JFormContainer* form = dialog->getContainer();
        SCOPED_TRACE(text(form->getTitle()));
        RectangleOb ok = form->getItemBounds(0);
        // Labels and fields alternate from position 2 on, after OK and Cancel, so a field at an
        // odd position has its label just before it. A form with six items is checked at 3 and 5,
        // one with four items only at 3.
        for (int field = 3; field < form->getItemCount(); field += 2) {
            RectangleOb label = form->getItemBounds(field - 1);
            RectangleOb box = form->getItemBounds(field);
            // With the next check, this keeps the label within the height of its field: it may
            // start lower and end higher, but must not stick out.
            EXPECT_GE(label.m_y, box.m_y) << field;
            EXPECT_LE(label.m_y + label.m_nHeight, box.m_y + box.m_nHeight) << field;
            EXPECT_LE(label.m_x + label.m_nWidth, box.m_x) << field;
            EXPECT_LT(box.m_x + box.m_nWidth, ok.m_x) << field;
        }
        RectangleOb cancel = form->getItemBounds(1);
        EXPECT_EQ(cancel.m_x, ok.m_x);
        // Cancel stands under OK with a gap of 4, the same gap that the Servers page keeps between
        // its buttons.
        EXPECT_EQ(cancel.m_y, ok.m_y + ok.m_nHeight + 4);
    }
    SmartObject<DlgGetRevision> revision = makeObject<DlgGetRevision>();
    EXPECT_EQ(text(revision->getTitle()), "Get Revision");
    EXPECT_EQ(text(revision->getContainer()->getText(2)), "Revision:");
    SmartObject<DlgServerEntry> entry = makeObject<DlgServerEntry>();
    EXPECT_EQ(text(entry->getTitle()), "Settings");
    EXPECT_EQ(text(entry->getContainer()->getText(2)), "Name:");
    EXPECT_EQ(text(entry->getContainer()->getText(4)), "URL:");
}

TEST_F(VcDialogsTest, TheOptionDialogsAreRegisteredClasses) {
    for (const char* name :
         {"DlgMultiYesNo", "DlgCheckIn", "DlgGet", "DlgCheckOut", "DlgUndoCheckOut", "DlgGetRevision", "DlgSettings", "DlgServers"}) {
        // Creates each dialog from its class name alone, which works only if registerAll() has
        // registered it. The local variable hides the helper template of the same name inside this
        // loop.
        SmartObject<Object> made = globalRuntime()->createObject(String(name));
        ASSERT_TRUE(made) << name;
        // The created object must report the name it was asked for, so a name registered for the
        // wrong class is noticed.
        EXPECT_EQ(text(made->getClass()->getClassName()), name);
        EXPECT_NE(dynamic_cast<DialogLayout*>(made.get()), nullptr) << name;
    }
}

// --- The Servers page ------------------------------------------------------------------

class ServersPageTest : public VcDialogsTest {
protected:
    // The order matters: the base sets up the module first, the registry is filled before the page
    // gets it, and the tree is fetched once prepare() has run. The tests rely on starting with
    // "local" and "team", in that order.
    void SetUp() override {
        VcDialogsTest::SetUp();
        m_servers = makeObject<ServerRegistry>();
        m_servers->add(String("local"), String("/srv/archives"));
        m_servers->add(String("team"), String("/srv/team"));
        m_page = makeObject<DlgServers>();
        m_page->setServers(m_servers.get());
        m_page->prepare();
        m_tree = queryInterfaceOf<ITreeControl>(m_page->getListViewer(), IID_ITreeControl);
        ASSERT_NE(m_tree, nullptr);
    }

    // "name=location" of each server, in order.
    std::string registry() const {
        std::string out;
        for (int i = 0; i < m_servers->getCount(); ++i)
            out += std::string(i ? "," : "") + m_servers->getAt(i)->m_strName.c_str() + "=" + m_servers->getAt(i)->m_strLocation.c_str();
        return out;
    }
    // Selects the first row whose server has this name. Rows without an object are passed over.
    // FAIL() ends only this helper, so the test itself goes on with the old selection after the
    // failure is recorded.
    void select(const char* name) {
        for (int row = 0; row < m_tree->getRowCount(); ++row) {
            // The cast is unchecked, so it relies on every object in the rows being a ServerInfo.
            auto* server = static_cast<ServerInfo*>(m_tree->getRowObject(row));
            if (server && text(server->m_strName) == name) return m_tree->selectRow(row);
        }
        FAIL() << "no row " << name;
    }
    // The press must be accepted even when the action has nothing to work on, as with Edit or
    // Remove without a selection; only its effect differs.
    void press(int action) {
        DialogDriver driver(m_page.get());
        ASSERT_TRUE(driver.press(action));
    }
    // Queues the answer for the next entry dialog, so it has to be called before the press that
    // opens it. The lambda copies the pointers and not the texts, which must therefore live until
    // the dialog is answered; string literals do.
    static void answerEntry(const char* name, const char* location, bool ok) {
        Script::get().answerDialog([=](DialogDriver& dialog) {
            dialog.setText(DlgServerEntry::ITEM_NAME, String(name));
            dialog.setText(DlgServerEntry::ITEM_LOCATION, String(location));
            if (ok)
                dialog.ok();
            else
                dialog.cancel();
        });
    }

    // The registry is shared with the page, so the tests can compare what the page did with the
    // registry's own contents.
    SmartObject<ServerRegistry> m_servers;
    SmartObject<DlgServers> m_page;
    ITreeControl* m_tree = nullptr;
};

TEST_F(ServersPageTest, ThePageShowsTheServersBesideItsButtons) {
    JFormContainer* form = m_page->getContainer();
    EXPECT_EQ(text(m_page->getTitle()), "Settings");
    EXPECT_EQ(form->getItemKind(DlgServers::ITEM_LIST), FORM_COMPONENT);
    const struct {
        int item;
        int id;
        const char* text;
    } buttons[] = {{3, 3, "Add..."}, {4, 4, "Edit..."}, {5, 5, "Remove..."}};
    // Starts at item 1, Cancel, and then moves to the button just checked, so Add, Edit and Remove
    // form one column below Cancel.
    int above = 1;
    for (const auto& b : buttons) {
        EXPECT_EQ(form->getItemId(b.item), b.id);
        EXPECT_EQ(text(form->getText(b.item)), b.text);
        RectangleOb r = form->getItemBounds(b.item), prior = form->getItemBounds(above);
        EXPECT_EQ(r.m_y, prior.m_y + prior.m_nHeight + 4) << b.text;
        EXPECT_EQ(r.m_x, prior.m_x) << b.text;
        above = b.item;
    }
    RectangleOb list = form->getItemBounds(DlgServers::ITEM_LIST);
    EXPECT_EQ(list.m_x, JFormContainer::MARGIN);
    EXPECT_EQ(list.m_y, JFormContainer::MARGIN);
    EXPECT_EQ(list.m_nWidth, DlgServers::LIST_WIDTH);
    EXPECT_EQ(list.m_nHeight, DlgServers::LIST_HEIGHT);
    EXPECT_LT(list.m_x + list.m_nWidth, form->getItemBounds(0).m_x);
    EXPECT_EQ(m_tree->getRowCount(), 2);
}

// An empty name, an empty location and a cancelled dialog each leave the registry alone. All cases
// work on the same registry, so each expected text includes what earlier rows added, and the
// successful row comes last.
TEST_F(ServersPageTest, AddTakesAServerOnlyWithANameAndALocation) {
    const struct {
        const char* name;
        const char* location;
        bool ok;
        const char* after;
    } cases[] = {
        {"", "/srv/x", true, "local=/srv/archives,team=/srv/team"},
        {"x", "", true, "local=/srv/archives,team=/srv/team"},
        {"x", "/srv/x", false, "local=/srv/archives,team=/srv/team"},
        {"x", "/srv/x", true, "local=/srv/archives,team=/srv/team,x=/srv/x"},
    };
    for (const auto& c : cases) {
        answerEntry(c.name, c.location, c.ok);
        press(DlgServers::ACTION_ADD);
        EXPECT_EQ(registry(), c.after) << c.name << "|" << c.location << "|" << c.ok;
        // The list must follow the registry after every press, whether or not a server was added.
        EXPECT_EQ(m_tree->getRowCount(), m_servers->getCount());
    }
    // No queued answer is left over, so the entry dialog did open in all four rounds, including
    // those that changed nothing.
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

TEST_F(ServersPageTest, EditShowsTheServerAndRenamesItInTheRegistry) {
    // Nothing selected: no dialog.
    m_tree->clearSelection();
    press(DlgServers::ACTION_EDIT);
    EXPECT_EQ(registry(), "local=/srv/archives,team=/srv/team");

    select("team");
    std::string shownName, shownLocation;
    // Reads both fields before overwriting them, which shows that the dialog was filled from the
    // selected server.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        shownName = text(dialog.getText(DlgServerEntry::ITEM_NAME));
        shownLocation = text(dialog.getText(DlgServerEntry::ITEM_LOCATION));
        dialog.setText(DlgServerEntry::ITEM_NAME, String("shared"));
        dialog.setText(DlgServerEntry::ITEM_LOCATION, String("/srv/shared"));
        dialog.ok();
    });
    press(DlgServers::ACTION_EDIT);
    EXPECT_EQ(shownName, "team");
    EXPECT_EQ(shownLocation, "/srv/team");
    EXPECT_EQ(registry(), "local=/srv/archives,shared=/srv/shared");
    // The old name must be gone from the lookup as well. Checking the listed text alone would not
    // show whether find() still knows "team".
    EXPECT_EQ(m_servers->find(String("team")), nullptr);
    ASSERT_NE(m_servers->find(String("shared")), nullptr);

    // Cancel, or a field emptied, keeps the server as it was.
    for (auto [name, location, ok] : {std::tuple{"other", "/srv/other", false}, std::tuple{"", "/srv/other", true},
                                      std::tuple{"other", "", true}}) {
        // Selected anew in each round, so the check does not depend on the selection outlasting
        // the previous edit.
        select("shared");
        answerEntry(name, location, ok);
        press(DlgServers::ACTION_EDIT);
        EXPECT_EQ(registry(), "local=/srv/archives,shared=/srv/shared") << name << "|" << location;
    }
}

TEST_F(ServersPageTest, RemoveAsksAndOnlyYesRemoves) {
    m_tree->clearSelection();
    press(DlgServers::ACTION_REMOVE);  // nothing selected: no question
    EXPECT_EQ(registry(), "local=/srv/archives,team=/srv/team");

    // Both ways of declining are tried. The answer is queued before the press, because the press
    // is what raises the question.
    for (int answer : {IDNO, IDCANCEL}) {
        select("team");
        Script::get().answerMessageBox(answer);
        press(DlgServers::ACTION_REMOVE);
        EXPECT_EQ(registry(), "local=/srv/archives,team=/srv/team") << answer;
    }
    // The log keeps the questions asked, so this also checks that the message names the selected
    // server.
    EXPECT_NE(Script::get().getLog().find("Are you sure you want to delete team server?"), std::string::npos)
        << Script::get().getLog();

    select("team");
    Script::get().answerMessageBox(IDYES);
    press(DlgServers::ACTION_REMOVE);
    EXPECT_EQ(registry(), "local=/srv/archives");
    EXPECT_EQ(m_servers->find(String("team")), nullptr);
    EXPECT_EQ(m_tree->getRowCount(), 1);
}

// On a tab of the "Settings" dialog, whose OK and Cancel serve every page,
// the page's buttons start at the top, beside the list.
TEST_F(ServersPageTest, OnATabTheButtonsStartBesideTheTopOfTheList) {
    // A page of its own is used because the one from SetUp has already been prepared as a dialog
    // standing alone, where the buttons begin below Cancel.
    SmartObject<DlgServers> page = makeObject<DlgServers>();
    SmartObject<JTabDialog> tabs = makeObject<JTabDialog>();
    tabs->add(String("Servers"), page.get(), -1);
    // Called once the page has been added, so that the layout checked below is the one it has as a
    // tab.
    tabs->loadData();
    JFormContainer* form = page->getContainer();
    // Item 1 is the page's own Cancel, which is hidden inside the tab dialog and leaves its room
    // to the buttons.
    EXPECT_FALSE(form->isItemVisible(1));
    EXPECT_EQ(form->getItemBounds(DlgServers::ITEM_ADD).m_y, form->getItemBounds(DlgServers::ITEM_LIST).m_y);
    EXPECT_GT(form->getItemBounds(DlgServers::ITEM_ADD).m_x, DlgServers::LIST_WIDTH);
}

// Without a registry the buttons do nothing and ask nothing.
TEST_F(ServersPageTest, WithoutARegistryTheButtonsChangeNothing) {
    // The registry is taken away after prepare(), and the list must be empty at once, without
    // another prepare().
    m_page->setServers(nullptr);
    EXPECT_EQ(m_tree->getRowCount(), 0);
    for (int action : {DlgServers::ACTION_ADD, DlgServers::ACTION_EDIT, DlgServers::ACTION_REMOVE}) press(action);
    // Nothing was scripted for these presses. An empty log shows that neither a dialog nor a
    // message box came up.
    EXPECT_EQ(Script::get().getLog(), "");
}

// Separates the stored text from the displayed one: getText() still gives "secret", while the
// field shows six stars for its six characters.
TEST_F(VcDialogsTest, ThePasswordShowsAStarForEveryCharacter) {
    SmartObject<DlgSettings> page = makeObject<DlgSettings>();
    page->m_strPassword = String("secret");
    page->prepare();
    JFormContainer* form = page->getContainer();
    EXPECT_EQ(form->getEchoChar(DlgSettings::ITEM_PASSWORD), '*');
    // An echo character of 0 means that the text is shown as it is, which the check with "ann"
    // confirms.
    EXPECT_EQ(form->getEchoChar(DlgSettings::ITEM_USER_NAME), 0);
    EXPECT_EQ(text(form->getText(DlgSettings::ITEM_PASSWORD)), "secret");
    EXPECT_EQ(larkwin::testing::shownFieldText(form, DlgSettings::ITEM_PASSWORD), "******");
    EXPECT_EQ(larkwin::testing::shownFieldText(form, DlgSettings::ITEM_USER_NAME), "");
    page->m_strUserName = String("ann");
    // The page is already prepared, so the new user name reaches its control only through this
    // call.
    page->updateData(false);
    EXPECT_EQ(larkwin::testing::shownFieldText(form, DlgSettings::ITEM_USER_NAME), "ann");
}

}  // namespace

// --- As a person sees them ----------------------------------------------------------------

namespace {

using namespace larkwin::testing;

// While an object of this type lives, the script is uninstalled and dialogs open in real windows.
// The destructor installs it again even when a failed assertion leaves the scope early; otherwise
// later tests would wait for prompts that nobody answers.
struct RealPrompts {
    RealPrompts() { Script::get().uninstall(); }
    ~RealPrompts() { Script::get().install(); }
};

// Joins the lines into one text, each ended by a line feed. No lines give "", so comparing with ""
// both tests for no faults and prints the faults when there are some.
std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

// A suite of its own, so the tests that open real windows can be selected or left out by name. It
// inherits the whole set-up, which means registerAll() is called again for this suite and must
// bear repeated calls in one process.
class VcDialogsWindowTest : public VcDialogsTest {};

// Each dialog in a real modal window: every control whole, inside the
// window and clear of the others; pictures go to test-output/.
TEST_F(VcDialogsWindowTest, EveryDialogShowsWhole) {
    SmartObject<DlgMultiYesNo> question = makeObject<DlgMultiYesNo>();
    // A message of two sentences and, below, a comment of two lines make the layout prove itself
    // with real content and not only with empty controls.
    question->m_strMessage =
        String("The file src/workspace/archives/ProjectActions.cpp is writable and differs from the archive. "
               "Replace it with the revision from the archive?");
    SmartObject<DlgCheckIn> checkIn = makeObject<DlgCheckIn>();
    checkIn->m_strComment = String("Mended the label view\nand the status collections.");
    checkIn->m_strVersion = String("1.12");
    const struct {
        SmartObject<DialogLayout> dialog;
        const char* picture;
        const char* title;
    } cases[] = {
        {made(question), "vc-source-delta", "Source Delta"},
        {made(checkIn), "vc-check-in-options", "Check In Options"},
        {made(makeObject<DlgCheckOut>()), "vc-check-out-options", "Check Out Options"},
        {made(makeObject<DlgUndoCheckOut>()), "vc-undo-check-out-options", "Undo Check Out Options"},
        {made(makeObject<DlgGetRevision>()), "vc-get-revision", "Get Revision"},
        {made(makeObject<DlgServerEntry>()), "vc-server-entry", "Settings"},
        {made(makeObject<DlgSettings>()), "vc-settings-user", "Settings"},
        {made(makeObject<DlgServers>()), "vc-settings-servers", "Settings"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        // Declared inside the loop, so the script is back in place after every dialog.
        RealPrompts real;
        std::vector<std::string> faults;
        std::string title;
        // Registered before doModal(), which does not return until the dialog has ended; the
        // title, the layout and the picture can be taken only while the window is up.
        afterModalShows([&] {
            title = modalTitle();
            faults = layoutFaults(nullptr);
            EXPECT_FALSE(grab(c.dialog->getContainer(), c.picture).empty());
        });
        c.dialog->doModal();
        // Without this check an empty list of faults could also mean that the callback never ran.
        EXPECT_TRUE(sawModal());
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(joined(faults), "");
    }
}

// The Get dialog in a real window: folding it makes the window shorter and
// leaves nothing cut or reaching past its edge; opening it restores the
// window's height.
TEST_F(VcDialogsWindowTest, TheGetDialogFoldsAndOpensInItsWindow) {
    SmartObject<DlgGet> get = makeObject<DlgGet>();
    get->m_strVersion = String("1.3");
    RealPrompts real;
    // The three states are recorded inside the callback and compared after the dialog has closed,
    // so all measurements are taken even if an early one is bad.
    std::vector<std::string> openFaults, foldedFaults, reopenedFaults;
    RectangleOb open, folded, reopened;
    afterModalShows([&] {
        openFaults = layoutFaults(nullptr);
        open = windowBoundsOf(nullptr);
        EXPECT_FALSE(grab(get->getContainer(), "vc-get-options-open").empty());
        // Activates the button's item in the form itself, since the scripted driver of the other
        // tests is not used with a real window.
        get->getContainer()->activateItem(GetOptionsDialog::ITEM_ADVANCED);
        // Lets the pending events be handled before measuring; otherwise the window could still
        // have its old size.
        drainEvents();
        foldedFaults = layoutFaults(nullptr);
        folded = windowBoundsOf(nullptr);
        EXPECT_FALSE(grab(get->getContainer(), "vc-get-options-folded").empty());
        get->getContainer()->activateItem(GetOptionsDialog::ITEM_ADVANCED);
        drainEvents();
        reopenedFaults = layoutFaults(nullptr);
        reopened = windowBoundsOf(nullptr);
    });
    get->doModal();
    // Fatal, because the lists and rectangles below have meaning only if the callback ran.
    ASSERT_TRUE(sawModal());
    EXPECT_EQ(joined(openFaults), "");
    EXPECT_EQ(joined(foldedFaults), "");
    EXPECT_EQ(joined(reopenedFaults), "");
    EXPECT_LT(folded.m_nHeight, open.m_nHeight);
    // Folding may change only the height, and reopening must bring back exactly the height
    // measured first.
    EXPECT_EQ(folded.m_nWidth, open.m_nWidth);
    EXPECT_EQ(reopened.m_nHeight, open.m_nHeight);
}

}  // namespace

}  // namespace VcDialogsTestLocal
