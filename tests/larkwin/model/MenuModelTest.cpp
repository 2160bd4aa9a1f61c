/*
 * Exercises menus without a window: reading them from a resource template, building them through
 * MenuHelper, updating item states and showing a pop-up. Most tests turn the resulting menu into
 * one line of text with describe and compare that, so order, nesting, ids and marks are checked
 * together. Pop-up answers come from the process-wide Script, which has to be given them before
 * show is called.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/Uncounted.h"
#include "core/resources/ResourceBuilder.h"
#include "larkwin/Menu.h"
#include "larkwin/Testing.h"

namespace MenuModelTestLocal {

namespace {

typedef MenuLine L;

// The menu as one line of text: items "text=id", separators "-", sub-menus
// "text[...]", check marks "*", disabled items "!".
std::string describe(Menu* menu) {
    // Calls itself for each sub-menu, so nesting shows as nested brackets. A sub-menu prints only
    // its text and contents; the marks for state and disabling are added to plain items alone.
    std::string out;
    for (int i = 0; i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (i) out += ",";
        if (item->isSeparator()) {
            out += "-";
        } else if (Menu* sub = item->asMenu()) {
            out += std::string(sub->getText().c_str()) + "[" + describe(sub) + "]";
        } else {
            out += std::string(item->getText().c_str()) + "=" + std::to_string(item->getId());
            if (item->getState()) out += "*";
            if (!item->isEnabled()) out += "!";
        }
    }
    return out;
}

// A flat list in which Popup opens a level and End closes the innermost open one. "Recent"
// therefore holds just a separator, and "E&xit" belongs to "&File" again. Each Popup needs its
// End.
const MenuLine kLines[] = {
    {L::Popup, "&File", 0}, {L::Item, "&Open\tCtrl+O", 10}, {L::Separator, nullptr, 0},
    {L::Popup, "Recent", 0}, {L::Separator, nullptr, 0}, {L::End, nullptr, 0}, {L::Item, "E&xit", 11},
    {L::End, nullptr, 0}, {L::Popup, "&View", 0}, {L::Item, "&Toolbar", 12}, {L::End, nullptr, 0},
};
const MenuDefinition kMenus[] = {{42, kLines, sizeof kLines / sizeof kLines[0]}};

const ResourceEntry* menuEntry() {
    // Built on the first call and kept for the rest of the run, so the entry and its data stay
    // valid after the function returns.
    static ResourceBuilder* table = [] {
        ResourceBuilder* t = new ResourceBuilder;
        t->addMenus(kMenus, 1);
        return t;
    }();
    return table->find(RT_MENU, 42);
}

// Command states by id, answered as the application would.
class StateTable : public Uncounted<ActionListenerEx> {
public:
    void actionPerformed(ActionEvent*) override {}
    // A command not in the table answers 0, which the state test expects to disable the item. The
    // counter shows how many items were asked about.
    int getState(const String& command) override {
        ++asked;
        auto found = states.find(command.c_str());
        return found == states.end() ? 0 : found->second;
    }
    std::map<std::string, int> states;
    int asked = 0;
};

}  // namespace

TEST(MenuModelTest, TemplateReadsBackInOrder) {
    const ResourceEntry* entry = menuEntry();
    ASSERT_NE(entry, nullptr);
    SmartObject<Menu> bar = makeObject<Menu>();
    ASSERT_TRUE(readMenuTemplate(entry->data, entry->size, bar));
    EXPECT_EQ(describe(bar), "&File[&Open\tCtrl+O=10,-,Recent[-],E&xit=11],&View[&Toolbar=12]");
    // Items of a menu resource can carry a check mark.
    EXPECT_TRUE(bar->getItem(1)->asMenu()->getItem(0)->isCheckable());
    // The action command is the item's id as decimal text, the form in which StateTable looks up
    // its states.
    EXPECT_STREQ(bar->getItem(0)->asMenu()->getItem(0)->getActionCommand().c_str(), "10");
}

TEST(MenuModelTest, DamagedTemplatesAddNothing) {
    const ResourceEntry* entry = menuEntry();
    ASSERT_NE(entry, nullptr);
    // Every cut short of the whole template is damaged; none may crash.
    for (uint32_t size = 0; size < entry->size; ++size) {
        // A fresh menu for each length shows that a failed read leaves nothing behind, even when
        // the cut comes after several complete items.
        SmartObject<Menu> bar = makeObject<Menu>();
        EXPECT_FALSE(readMenuTemplate(entry->data, size, bar)) << size;
        EXPECT_EQ(bar->getItemCount(), 0) << size;
    }
    static const uint8_t wrongVersion[] = {1, 0, 0, 0, 0x80, 0, 1, 0, 'A', 0, 0, 0};
    SmartObject<Menu> bar = makeObject<Menu>();
    EXPECT_FALSE(readMenuTemplate(wrongVersion, sizeof wrongVersion, bar));
    // A size of 10 with no data, so the refusal has to come from the null pointer and not from the
    // length.
    EXPECT_FALSE(readMenuTemplate(nullptr, 10, bar));
}

TEST(MenuModelTest, HelperBuildsFindsAndRemoves) {
    MenuHelper helper;
    helper.newPopup();
    ASSERT_NE(helper.getPopup(), nullptr);
    void* out = nullptr;
    EXPECT_EQ(helper.getPopup()->QueryInterface(IID_PopupMenu, &out), S_OK);
    // Compared as raw addresses: the bases of an object can lie at different offsets, so the casts
    // name the one path to IUnknown that the result must match.
    EXPECT_EQ(out, static_cast<void*>(static_cast<IUnknown*>(static_cast<Object*>(helper.getPopup()))));
    // Balances the reference that a successful QueryInterface adds.
    helper.getPopup()->Release();

    SmartObject<MenuItem> first = helper.addItem(String("One"), 1);
    EXPECT_EQ(first->getRefCount(), 2);  // the menu's and the caller's
    helper.addSeparator();
    // Wraps the new sub-menu in a helper of its own, so "Two" goes inside "More" and not beside
    // it.
    MenuHelper sub(helper.addMenu(String("More")));
    sub.addItem(String("Two"), 2);
    helper.addCheckItem(String("Three"), 3);
    EXPECT_EQ(describe(helper.getMenu()), "One=1,-,More[Two=2],Three=3");
    // The search goes down into sub-menus: id 2 exists only inside "More".
    EXPECT_EQ(helper.findItem(2), sub.getMenu()->getItem(0));
    EXPECT_EQ(helper.findItem(0), nullptr);  // separators have no command
    EXPECT_EQ(helper.findItem(99), nullptr);
    EXPECT_STREQ(helper.getText(2).c_str(), "More");

    // Removal is by position, not id: 1 is the separator, while 17 is past the end and changes
    // nothing.
    helper.remove(1);
    helper.remove(17);
    EXPECT_EQ(describe(helper.getMenu()), "One=1,More[Two=2],Three=3");

    MenuHelper other;
    other.newPopup();
    other.addAll(helper.getMenu());
    EXPECT_EQ(describe(other.getMenu()), "One=1,More[Two=2],Three=3");
}

TEST(MenuModelTest, StatesEnableAndCheckOnlyCheckItems) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Plain"), 1);
    helper.addCheckItem(String("Check"), 2);
    MenuHelper sub(helper.addMenu(String("Sub")));
    sub.addCheckItem(String("Deep"), 3);
    helper.addItem(String("Off"), 4);
    helper.addItem(String("Unknown"), 5);

    StateTable table;
    // Id 5 is left out on purpose to get the answer 0. "Plain" is given the checked state but must
    // show no mark, as it is not a check item.
    table.states = {{"1", STATE_CHECKED}, {"2", STATE_CHECKED}, {"3", STATE_ENABLED}, {"4", STATE_DISABLED}};
    MenuHelper::updateState(helper.getMenu(), &table);
    // State 2 checks only check items; 0 and 3 disable.
    EXPECT_EQ(describe(helper.getMenu()), "Plain=1,Check=2*,Sub[Deep=3],Off=4!,Unknown=5!");
    // Five questions for ids 1 to 5: "Deep" is asked about inside its sub-menu, and the "Sub"
    // entry itself is not.
    EXPECT_EQ(table.asked, 5);

    // setState changes one item by its id: "Check" loses its mark but stays enabled, and "Plain"
    // is disabled.
    helper.setState(2, STATE_ENABLED);
    helper.setState(1, STATE_DISABLED);
    EXPECT_EQ(describe(helper.getMenu()), "Plain=1!,Check=2,Sub[Deep=3],Off=4!,Unknown=5!");
    // A null menu or listener must simply be accepted; there is nothing to compare afterwards.
    MenuHelper::updateState(nullptr, &table);
    MenuHelper::updateState(helper.getMenu(), nullptr);
}

// Without an application a pop-up takes its answer from the script.
TEST(MenuModelTest, PopupAnswersFromTheScript) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Open"), 7);
    helper.addSeparator();
    helper.addItem(String("Close"), 8);

    struct Listener : Uncounted<ActionListener> {
        void actionPerformed(ActionEvent* event) override { commands += std::string(event->getActionCommand().c_str()) + ";"; }
        std::string commands;
    } listener;
    larkwin::testing::Script& script = larkwin::testing::Script::get();
    // Answers are used in the order given: the first show picks id 8, the second is dismissed with
    // 0. A dismissed pop-up sends no command, so the listener hears only "8;".
    script.answerPopup(8);
    script.answerPopup(0);
    EXPECT_EQ(helper.show(nullptr, -1, -1, &listener), 8);
    EXPECT_EQ(helper.show(nullptr, 3, 4, &listener), 0);
    EXPECT_EQ(listener.commands, "8;");
    EXPECT_EQ(script.getLog(), "popup: Open|-|Close -> 8\npopup: Open|-|Close -> 0\n");
}

}  // namespace MenuModelTestLocal
