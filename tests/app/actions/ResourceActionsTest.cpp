// The resource actions over resources of a hand-made .res file: popups,
// command states, icons, "Save Data..." through a scripted save dialog,
// and the Java source of string tables, menus and dialogs, which javac
// compiles (dialogs against the stand-ins of the dialog tests).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ObjectActions.h"
#include "io/MemoryFile.h"
#include "larkwin/Events.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"
#include "props/ObjectProperties.h"
#include "util/Vector.h"
#include "winbin/res/ParseRES.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceTables.h"
#include "winbin/res/actions/ResourceActions.h"
#include "winbin/dialogs/forms/DialogSource.h"
#include "winbin/dialogs/forms/MenuSource.h"

namespace ResourceActionsTestLocal {

namespace {

// The helpers at the top compose a .res image byte by byte, and the fixture parses it anew for
// each test into a tree of resources held by m_root. The tests pick resources out of that tree by
// class and drive them through the global action registry or a handler, with file prompts answered
// in advance by a script. Generated Java is captured in memory, compared as text and given to
// javac. Many expected values follow from ids, sizes and the order of entries in the composed
// image, so a change there must be carried into the tests.
const std::string kJavac = "/usr/bin/javac";

// The low byte goes first, so 0x0409 is stored as 09 04; put32 builds on this and writes the low
// half first.
void put16(std::string& b, uint16_t v) { b.push_back(char(v)), b.push_back(char(v >> 8)); }
void put32(std::string& b, uint32_t v) { put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16)); }
void putText(std::string& b, const char* text) {
    // The cast to uint8_t keeps a char above 0x7F from being sign-extended into a wrong 16-bit
    // unit.
    for (; *text; ++text) put16(b, uint8_t(*text));
    put16(b, 0);
}

// One .res entry: a header of 32 bytes, then the data. Type and name are numeric ids, each marked
// by a leading 0xFFFF. The size field counts the data without the zeros that pad the entry to a
// multiple of 4, so the next header starts aligned.
std::string entry(uint16_t type, uint16_t name, const std::string& data) {
    std::string b;
    put32(b, static_cast<uint32_t>(data.size())), put32(b, 32);
    put16(b, 0xFFFF), put16(b, type), put16(b, 0xFFFF), put16(b, name);
    put32(b, 0), put16(b, 0x30), put16(b, 0x409), put32(b, 0), put32(b, 0);
    b += data;
    while (b.size() % 4) b.push_back(0);
    return b;
}

// A string block holds exactly 16 slots, each a length word followed by that many characters with
// no terminator. An unused slot is still written, as a zero length, since a string's id depends on
// its position.
std::string stringBlock() {
    std::string b;
    for (int i = 0; i < 16; ++i) {
        const char* text = i == 5 ? "Open" : i == 6 ? "Say \"hi\"\\now" : "";
        put16(b, uint16_t(std::strlen(text)));
        for (const char* c = text; *c; ++c) put16(b, uint8_t(*c));
    }
    return b;
}

// A popup (flag 0x10) has no id word, while a plain item has one between its flags and text. Flag
// 0x80 marks the last entry of a level, so 0x90 is a popup that closes the top level, and its
// children follow it. The item with flags, id and text all zero is a separator and also ends the
// first popup.
std::string menu() {
    std::string b;
    put16(b, 0), put16(b, 0);
    put16(b, 0x10), putText(b, "&File");
    put16(b, 0), put16(b, 101), putText(b, "&Open\tCtrl+O");
    put16(b, 0x80), put16(b, 0), put16(b, 0);
    put16(b, 0x90), putText(b, "\"Quoted\"");
    put16(b, 0x80), put16(b, 102), putText(b, "Back\\slash");
    return b;
}

std::string dialog() {
    std::string b;
    // The style has bit 0x40 set, which is why a point size and a font name follow the title. The
    // 2 is the number of controls and must match those written below.
    put32(b, 0x80C800C0), put32(b, 0), put16(b, 2);
    for (int v : {0, 0, 120, 60}) put16(b, uint16_t(v));
    put16(b, 0), put16(b, 0), putText(b, "Find \"it\""), put16(b, 8), putText(b, "Sans");
    while (b.size() % 4) b.push_back(0);
    // Each control starts on a multiple of 4 bytes, hence the padding before it. Its class is
    // given as 0xFFFF and a number, 0x80 for a button and 0x81 for an edit field, and the last
    // word says that no extra data follows.
    put32(b, 0x50010001), put32(b, 0);
    for (int v : {5, 40, 40, 14}) put16(b, uint16_t(v));
    put16(b, 1), put16(b, 0xFFFF), put16(b, 0x80), putText(b, "OK"), put16(b, 0);
    while (b.size() % 4) b.push_back(0);
    put32(b, 0x50810080), put32(b, 0);
    for (int v : {5, 5, 100, 12}) put16(b, uint16_t(v));
    put16(b, 1001), put16(b, 0xFFFF), put16(b, 0x81), put16(b, 0), put16(b, 0);
    return b;
}

// Lists the top level only, without entering submenus. A null popup gives an empty list, and a
// separator shows up as an empty text.
std::vector<std::string> itemsOf(Menu* popup) {
    std::vector<std::string> items;
    for (int i = 0; popup && i < popup->getItemCount(); ++i) items.push_back(popup->getItem(i)->getText().c_str());
    return items;
}

class ResourceActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // These registrations run before every test, so they are repeated when several tests share
        // a process. They come before the parsing below.
        registerBinaryParserClasses();
        registerParseRES();
        installPromptHooks();
        registerResourceActions(globalObjectActions());
        // Opens with an entry of no type, name or data, the 32-byte marker that begins a 32-bit
        // .res file. The string block is filed under name 7, from which the string ids are
        // derived.
        std::string bytes = entry(0, 0, "") + entry(6, 7, stringBlock()) + entry(4, 1, menu()) + entry(5, 2, dialog());
        std::string bitmap(40, '\0');
        // A 40-byte bitmap header for 2 by 2 pixels, 1 plane and 24 bits. A row takes 2 * 3 = 6
        // bytes, padded to 8, so two rows make the 16 bytes of pixels.
        bitmap[0] = 40, bitmap[4] = 2, bitmap[8] = 2, bitmap[12] = 1, bitmap[14] = 24;
        bitmap += std::string(16, '\x7f');
        // The entry without data must stay last: the save test looks for it under the last object
        // of the root.
        bytes += entry(2, 3, bitmap) + entry(10, 4, "");
        OutputStreamPtr stream = newByteArrayStream();
        stream->write(reinterpret_cast<const uint8_t*>(bytes.data()), 0, static_cast<int>(bytes.size()));
        m_bytes = SmartInterface<IByteArray, &IID_IByteArray>(stream.get());
        ParseRES parser;
        parser.setByteArray(m_bytes.get());
        // The content comes from the byte array set above; the test writes no file called t.res.
        m_root = parser.parseResFile(String("t.res"));
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_root
        // without checking it.
        ASSERT_TRUE(m_root);
    }

    // The first resource object of the class under the root's entries.
    template <class T>
    T* find() {
        // Walks exactly two levels, the root's nodes and their children, and casts each node
        // without a check. The result is null when no child matches.
        for (int i = 0; i < m_root->size(); ++i) {
            auto* node = static_cast<ObjectVector*>(m_root->getObject(i));
            for (int j = 0; j < node->size(); ++j)
                if (T::s_class.isKindOf(node->getObject(j))) return static_cast<T*>(node->getObject(j));
        }
        return nullptr;
    }

    // The cast is unchecked, so this suits only objects whose registered handler is a
    // ResourceObjectActions.
    ResourceObjectActions* handlerOf(Object* object) {
        return static_cast<ResourceObjectActions*>(globalObjectActions()->findHandler(object));
    }

    // Declared before m_root and therefore destroyed after it, so the bytes outlast the parsed
    // tree.
    SmartInterface<IByteArray, &IID_IByteArray> m_bytes;
    SmartObject<ObjectByteArray> m_root;
    TempDir m_dir;
};

// Takes a plain function pointer, so a lambda passed here cannot capture. That is why the tests
// below hand over their resource through a static variable.
std::string javaOf(void (*write)(OutputStream*)) {
    OutputStreamPtr stream = newByteArrayStream();
    write(stream.get());
    SmartInterface<IByteArray, &IID_IByteArray> bytes(stream.get());
    return std::string(reinterpret_cast<const char*>(bytes->getData()), bytes->getLength());
}

// The source and the class files land in the same directory. The name matters, because javac
// insists that a public class sits in a file named after it.
bool compiles(const TempDir& dir, const std::string& name, const std::string& source) {
    TempDir::write(dir / name, source);
    return runProgram({kJavac, "-d", dir.path(), dir / name}, ProgramErrors::merged).ok();
}

}  // namespace

TEST_F(ResourceActionsTest, PopupsListTheCommandsOfEachKind) {
    auto popupOf = [](Object* object) {
        ObjectActionContext ctx(object, globalObjectActions());
        SmartObject<Menu> popup = globalObjectActions()->getPopupMenu(&ctx);
        return itemsOf(popup);
    };
    std::vector<std::string> standard{"Copy\t(Ctrl+C)", "View As Text", "View Detached"};
    // Takes the list by value, so each expectation gets its own copy with the shared tail
    // appended.
    auto with = [&](std::vector<std::string> first) {
        first.insert(first.end(), standard.begin(), standard.end());
        return first;
    };
    ASSERT_TRUE(find<BitmapResource>());
    EXPECT_EQ(popupOf(find<BitmapResource>()),
              with({"Show...", "Save As BMP...", "Convert To GIF...", "Test Save Image...", "", "Save Data...", "View Data", ""}));
    EXPECT_EQ(popupOf(find<StringTableResource>()),
              with({"Show...", "View As Java Class", "Save As Java Class...", "", "Save Data...", "View Data", ""}));
    SmartObject<ResourceProperty> property = makeObject<ResourceProperty>(String("a"), String("b"));
    EXPECT_EQ(popupOf(property.get()), with({"Save Data...", "View Data", ""}));

    ResourceObjectActions* handler = handlerOf(find<BitmapResource>());
    ASSERT_TRUE(handler);
    ObjectActionContext ctx(find<BitmapResource>(), globalObjectActions());
    for (const char* on : {"1", "6"}) EXPECT_EQ(handler->getCommandState(String(on), &ctx), 1);
    // Text that is no number, or is empty, is answered with 0 just like an unsupported command
    // number.
    for (const char* off : {"7", "0", "x", "", "1100"}) EXPECT_EQ(handler->getCommandState(String(off), &ctx), 0);
}

TEST_F(ResourceActionsTest, TreeIconsFollowTheResourceKind) {
    auto indexOf = [](Object* object, int open) {
        ObjectActionContext ctx(object, globalObjectActions());
        // Starting at -1 makes a handler that leaves the index untouched fail the comparison.
        int index = -1;
        static_cast<ResourceObjectActions*>(globalObjectActions()->findHandler(object))->getImageIndex(index, &ctx, open);
        return index;
    };
    EXPECT_EQ(indexOf(find<StringTableResource>(), 0), 105);
    EXPECT_EQ(indexOf(find<StringTableResource>(), 1), 105);
    EXPECT_EQ(indexOf(find<BitmapResource>(), 0), 76);
    EXPECT_EQ(indexOf(find<DialogResource>(), 0), 101);
    EXPECT_EQ(indexOf(find<MenuResource>(), 0), 100);
    SmartObject<ResourceType> folder = makeObject<ResourceType>(5);
    // Only the folder's icon differs between closed and open; the string table above gives 105 for
    // both.
    EXPECT_EQ(indexOf(folder.get(), 0), 0);
    EXPECT_EQ(indexOf(folder.get(), 1), 1);
    SmartObject<ResourceProperty> property = makeObject<ResourceProperty>();
    EXPECT_EQ(indexOf(property.get(), 0), 20);
}

TEST_F(ResourceActionsTest, SaveDataWritesTheBytesOrNothing) {
    StringTableResource* table = find<StringTableResource>();
    ASSERT_TRUE(table);
    std::string out = m_dir / "table.bin";
    // The answer has to be scripted before the command runs, because the prompt comes up inside
    // performCommand.
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    ObjectActionContext ctx(table, globalObjectActions());
    globalObjectActions()->performCommand(&ctx, ResourceObjectActions::kSaveData);
    EXPECT_TRUE(ctx.isConsumed());
    EXPECT_EQ(TempDir::read(out), std::string(reinterpret_cast<const char*>(table->getData()), table->getSize()));

    // A resource of size 0 makes an empty file; a cancelled prompt none.
    ResourceObject* empty = nullptr;
    auto* node = static_cast<ObjectVector*>(m_root->getObject(m_root->size() - 1));
    for (int j = 0; j < node->size(); ++j)
        if (ResourceObject::s_class.isKindOf(node->getObject(j))) empty = static_cast<ResourceObject*>(node->getObject(j));
    ASSERT_TRUE(empty);
    std::string emptyOut = m_dir / "empty.bin";
    larkwin::testing::Script::get().answerFileDialog(String(emptyOut.c_str()));
    ObjectActionContext onEmpty(empty, globalObjectActions());
    globalObjectActions()->performCommand(&onEmpty, ResourceObjectActions::kSaveData);
    // Existence is checked on its own, so that a missing file cannot pass for an empty one.
    EXPECT_EQ(::access(emptyOut.c_str(), F_OK), 0);
    EXPECT_TRUE(TempDir::read(emptyOut).empty());
    // An empty answer plays the cancelled prompt, and the command still counts as consumed.
    larkwin::testing::Script::get().answerFileDialog(String());
    ObjectActionContext cancelled(table, globalObjectActions());
    globalObjectActions()->performCommand(&cancelled, ResourceObjectActions::kSaveData);
    EXPECT_TRUE(cancelled.isConsumed());

    // Enter on a string table does nothing; command 7 is nobody's.
    ObjectActionContext other(table, globalObjectActions());
    // Calls the handler directly, so the context shows what this handler alone made of the
    // command.
    handlerOf(table)->performCommand(&other, 7);
    EXPECT_FALSE(other.isConsumed());
}

TEST_F(ResourceActionsTest, StringTableJavaDeclaresOneConstantPerString) {
    StringTableResource* table = find<StringTableResource>();
    ASSERT_TRUE(table);
    static StringTableResource* s_table;
    s_table = table;
    std::string java = javaOf([](OutputStream* out) { writeStringTableJava(s_table, out); });
    // Block 7 starts at id (7 - 1) * 16 = 96, so slots 5 and 6 become str_101 and str_102. The 14
    // empty slots yield no constant, and quotes and backslashes are escaped for Java.
    EXPECT_EQ(java,
              "class MyStringTable\r\n{\r\n\tpublic String str_101 = \"Open\";\r\n"
              "\tpublic String str_102 = \"Say \\\"hi\\\"\\\\now\";\r\n}\r\n");
    // Saved under another name, the class keeps its name; javac takes it
    // once the file is named after the class.
    std::string out = m_dir / "Strings.java";
    larkwin::testing::Script::get().answerFileDialog(String(out.c_str()));
    ObjectActionContext ctx(table, globalObjectActions());
    // On a string table this command saves the Java class, despite the BMP in its name.
    globalObjectActions()->performCommand(&ctx, ResourceObjectActions::kSaveAsBmp);
    EXPECT_EQ(TempDir::read(out), java);
    if (programExists(kJavac)) { EXPECT_TRUE(compiles(m_dir, "MyStringTable.java", java)); }
}

TEST_F(ResourceActionsTest, MenuAndDialogJavaCompile) {
    static MenuResource* s_menu;
    static DialogResource* s_dialog;
    s_menu = find<MenuResource>();
    s_dialog = find<DialogResource>();
    ASSERT_TRUE(s_menu && s_dialog);
    std::string menuJava = javaOf([](OutputStream* out) { writeMenuSource(s_menu, String("MyMenu"), out); });
    // The resource text is "&Open\tCtrl+O"; the ampersand and the shortcut after the tab are
    // dropped.
    EXPECT_NE(menuJava.find("new MenuItem(\"Open\");"), std::string::npos) << menuJava;
    EXPECT_NE(menuJava.find("new Menu(\"\\\"Quoted\\\"\");"), std::string::npos) << menuJava;
    std::string dialogJava = javaOf([](OutputStream* out) { writeDialogSource(s_dialog, String("MyDialog"), out); });
    EXPECT_NE(dialogJava.find("m_form.setTitle(\"Find \\\"it\\\"\");"), std::string::npos) << dialogJava;
    EXPECT_NE(dialogJava.find("comp = m_form.addButton(\"OK\", true, 1);"), std::string::npos) << dialogJava;
    // The edit field is 100 dialog units wide, and a quarter of that gives 25 columns.
    EXPECT_NE(dialogJava.find("comp = m_form.addTextField(25);"), std::string::npos) << dialogJava;
    // FAIL returns from the test, so without javac the popup check at the end is not reached
    // either.
    if (!programExists(kJavac)) FAIL() << "javac is not installed (scripts/setup.sh installs it)";
    EXPECT_TRUE(compiles(m_dir, "MyMenu.java", menuJava)) << menuJava;
    std::string standIns = std::string(MIROVEX_SOURCE_DIR) + "/tests/winbin/dialogs/forms/java/";
    TempDir::write(m_dir / "MyDialog.java", dialogJava);
    EXPECT_TRUE(runProgram({kJavac, "-d", m_dir.path(), m_dir / "MyDialog.java", standIns + "Component.java",
                            standIns + "DialogForm.java", standIns + "FixedDialogLayout.java"},
                           ProgramErrors::merged)
                    .ok())
        << dialogJava;

    // The popup of a menu resource has its pop-ups and items.
    SmartObject<PopupMenu> popup = createMenuPopup(s_menu);
    // The popup keeps the ampersand in its text, and the items inside "&File" are not listed.
    EXPECT_EQ(itemsOf(popup.get()), (std::vector<std::string>{"&File", "\"Quoted\""}));
}

}  // namespace ResourceActionsTestLocal
