// The shared menu items, their states from the dispatcher, commands handed
// up to the parent object, and icons by file type.
#include <gtest/gtest.h>

#include <map>

#include "ActionsTestSupport.h"
#include "actions/ActionMenus.h"
#include "filesets/FileType.h"
#include "larkwin/Menu.h"
#include "props/ObjectCollection.h"

namespace ActionMenusTestLocal {

namespace {

// Compares menus, command states and icon numbers with tables of expected values. itemsOf turns a
// menu into "text=command" strings, so that its items and their order are checked in one
// comparison. StateHandler plays the command handler of a class: put binds it to that class, its
// map answers state queries, and it records what it is told to perform. The state and parent tests
// reach it through an ObjectActionContext, which joins an object to its ObjectActions; the icon
// test needs neither.
std::vector<std::string> itemsOf(Menu* menu) {
    std::vector<std::string> items;
    for (int i = 0; i < menu->getItemCount(); ++i)
        items.push_back(std::string(menu->getItem(i)->getText().c_str()) + "=" + menu->getItem(i)->getActionCommand().c_str());
    return items;
}

TEST(ActionMenusTest, StandardItemsFollowTheFlags) {
    const std::vector<std::string> base = {"Copy\t(Ctrl+C)=57634", "View As Text=1101", "View Detached=1102"};
    struct Case {
        int flags;
        std::vector<std::string> more;
    };
    // Flag 1 adds Properties and flag 2 adds Delete. With 3 both come, Delete first, so the order
    // does not follow the bit values.
    const Case cases[] = {
        {0, {}},
        {1, {"Properties...=1100"}},
        {2, {"Delete=1103"}},
        {3, {"Delete=1103", "Properties...=1100"}},
    };
    for (const Case& c : cases) {
        SmartObject<Menu> menu = makeObject<Menu>();
        addStandardMenuItems(menu, c.flags);
        std::vector<std::string> expected = base;
        expected.insert(expected.end(), c.more.begin(), c.more.end());
        EXPECT_EQ(itemsOf(menu), expected) << c.flags;
    }
    SmartObject<Menu> formatted = makeObject<Menu>();
    addFormattedMenuItems(formatted);
    EXPECT_EQ(itemsOf(formatted), (std::vector<std::string>{"View Formatted=1110", "Save Formatted...=1115"}));
}

class StateHandler : public ObjectActionHandler {
public:
    std::map<std::string, int> states;
    std::vector<std::string> performed;
    // States are looked up by the command number as text, while performCommand gets it as an int.
    // A command not in the map has state 0.
    int getCommandState(const String& command, ObjectActionContext*) override {
        auto found = states.find(command.c_str());
        return found == states.end() ? 0 : found->second;
    }
    void performCommand(ObjectActionContext* ctx, int command) override {
        // Records the child the command was handed up for, as in "1103 for field", or "-" when the
        // context has no child.
        performed.push_back(std::to_string(command) + " for " + (ctx->m_pChild ? ctx->m_pChild->toString().c_str() : "-"));
        ctx->m_flags |= ObjectActionContext::kConsumed | ObjectActionContext::kChildrenChanged;
    }
};

TEST(ActionMenusTest, MenuStatesComeFromTheCommandStates) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    StateHandler handler;
    // Commands 2, 4 and 5 share state 2, but 2 goes to a plain item and the others to check items,
    // so only those two may end up checked.
    handler.states = {{"1", 1}, {"2", 2}, {"3", 3}, {"4", 2}, {"5", 2}};
    actions->put(&LogItem::s_class, &handler);
    SmartObject<LogItem> object = makeObject<LogItem>(String("x"));
    ObjectActionContext ctx(object, actions);

    SmartObject<Menu> menu = makeObject<Menu>();
    MenuHelper helper(menu);
    // Id 0 has no entry in the handler's map and so gets state 0.
    for (int id : {1, 2, 3, 0}) helper.addItem(String("item"), id);
    helper.addSeparator();
    SmartObject<Menu> sub = helper.addMenu(String("More"));
    MenuHelper subHelper(sub);
    subHelper.addCheckItem(String("checked"), 4);
    subHelper.addCheckItem(String("enabled"), 1);
    helper.addCheckItem(String("check"), 5);
    // Gives neighbouring items opposite settings beforehand. Item 1 starts disabled and must end
    // enabled, item 2 the other way round, so an update that did nothing would be noticed.
    for (int i = 0; i < menu->getItemCount(); ++i) menu->getItem(i)->setEnabled(i % 2 == 0);

    updateMenuStates(menu, &ctx);
    struct Expect {
        MenuItem* item;
        bool enabled;
        bool checked;
    };
    // The separator is item 4 and the submenu item 5, which makes the last check item number 6.
    // The submenu's items are expected to change through the same single call.
    const Expect expected[] = {
        {menu->getItem(0), true, false},  {menu->getItem(1), true, false},  // state 2, no check item
        {menu->getItem(2), false, false}, {menu->getItem(3), false, false}, // 3, and 0
        {sub->getItem(0), true, true},    {sub->getItem(1), true, false},
        {menu->getItem(6), true, true},
    };
    for (const Expect& e : expected) {
        EXPECT_EQ(e.item->isEnabled(), e.enabled) << e.item->getText().c_str() << e.item->getId();
        EXPECT_EQ(e.item->getState(), e.checked) << e.item->getText().c_str() << e.item->getId();
    }
}

TEST(ActionMenusTest, ACommandIsHandedUpOneLevelOnly) {
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    StateHandler parentHandler;
    parentHandler.states = {{"1103", 1}};
    // The handler is bound to the parent's class only; nothing is bound for LogItem, the class of
    // the field.
    actions->put(&ObjectVector::s_class, &parentHandler);
    SmartObject<ObjectVector> parent = makeObject<ObjectVector>(String("class"));
    SmartObject<LogItem> field = makeObject<LogItem>(String("field"));

    ObjectActionContext ctx(field, actions);
    ctx.m_pParent = parent;
    EXPECT_EQ(getParentCommandState(&ctx, String("1103")), 1);
    performParentCommand(&ctx, 1103);
    EXPECT_EQ(parentHandler.performed, std::vector<std::string>{"1103 for field"});
    // What the parent's handler set in its flags has to arrive in the context of the field that
    // handed the command up.
    EXPECT_EQ(ctx.m_flags, ObjectActionContext::kConsumed | ObjectActionContext::kChildrenChanged);

    ObjectActionContext handed(field, actions);
    handed.m_pParent = parent;
    // A child in the context marks a command that was already handed up once. Its state is then 0
    // and the handler is not called again, so performed stays at one entry.
    handed.m_pChild = field;
    EXPECT_EQ(getParentCommandState(&handed, String("1103")), 0);
    performParentCommand(&handed, 1103);
    EXPECT_EQ(parentHandler.performed.size(), 1u);
    // Without a parent the state is simply 0.
    ObjectActionContext orphan(field, actions);
    EXPECT_EQ(getParentCommandState(&orphan, String("1103")), 0);
}

// Rows of the file-type table: extension, code and flag byte.
TEST(ActionMenusTest, FileIconsFollowTheTypeTable) {
    struct Case {
        const char* ext;
        int code;
        int flags;
        int index;
    };
    // The code alone does not settle the index: code 15 gives 51 with flags 0x09, but -1, no
    // image, with 0x11 or 0x41.
    const Case cases[] = {
        {"class", 6, 0x1a, 97}, {"exe", 26, 0x1a, 74}, {"dll", 27, 0x1a, 73}, {"pdf", 49, 0x42, 57},
        {"doc", 54, 0x42, 54},  {"xls", 55, 0x42, 56}, {"mdb", 62, 0x4a, 55}, {"src", 63, 0x42, 50},
        {"tavproj", 63, 0x12, 50}, {"gz", 59, 0x3a, 75}, {"zip", 51, 0x3a, 75}, {"psd", 45, 0x22, 58},
        {"jpg", 40, 0x22, 78},  {"png", 43, 0x22, 76}, {"avi", 47, 0x2a, 53}, {"wav", 46, 0x32, 53},
        {"ocx", 28, 0x1a, -1},  {"c", 3, 0x09, 93},    {"rc", 4, 0x11, 95},   {"java", 5, 0x09, 96},
        {"bas", 9, 0x09, 80},   {"dsw", 12, 0x11, 50}, {"dsp", 13, 0x11, 50}, {"html", 19, 0x41, 52},
        {"aspx", 19, 0x11, 52}, {"xml", 20, 0x41, 90}, {"cs", 8, 0x09, 51},   {"idl", 15, 0x09, 51},
        {"def", 15, 0x11, -1},  {"txt", 15, 0x41, -1}, {"", 64, 0x00, -1},
    };
    // Uses the bare numbers, so it does not depend on the type table that is set up next.
    for (const Case& c : cases) EXPECT_EQ(getFileTypeImageIndex(c.code, c.flags), c.index) << c.ext;
    // The same icons through the program's own type table.
    initFileTypeTable();
    for (const Case& c : cases) {
        // The empty extension is not looked up, and one the table does not know is passed over.
        FileType* type = *c.ext ? findFileType(String(c.ext)) : nullptr;
        if (!type) continue;
        EXPECT_EQ(type->m_typeCode, c.code) << c.ext;
        EXPECT_EQ(type->getFlags(), c.flags) << c.ext;
        EXPECT_EQ(getFileTypeImageIndex(type), c.index) << c.ext;
    }
    EXPECT_EQ(getFileTypeImageIndex(static_cast<const FileType*>(nullptr)), -1);
}

}  // namespace

}  // namespace ActionMenusTestLocal
