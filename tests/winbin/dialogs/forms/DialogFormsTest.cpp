// Dialog and menu resources made live and written as Java: resources that
// windres compiles here (and hand-made ones) are read with the resource
// reader; their Java source must compile with javac (dialogs against the
// tests' own stand-ins in java/, menus against the real AWT); forms get
// their items and native window creators; native styles are merged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "DialogTemplateBytes.h"
#include "ResourceTestSupport.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "core/Module.h"
#include "io/MemoryFile.h"
#include "larkwin/Forms.h"
#include "larkwin/Menu.h"
#include "larkwin/WindowCreate.h"
#include "winbin/dialogs/Win32DialogTemplate.h"
#include "winbin/dialogs/forms/DialogSource.h"
#include "winbin/dialogs/forms/LiveDialogs.h"
#include "winbin/dialogs/forms/MenuSource.h"
#include "winbin/dialogs/forms/Win32WindowCreate.h"
#include "winbin/res/ResourceObjects.h"

namespace DialogFormsTestLocal {

namespace {

// The resource compiler the set-up installs (binutils-mingw-w64-i686); a
// .res file is the same whatever target the compiler was built for.
const std::string kWindres = "/usr/bin/i686-w64-mingw32-windres";
// Runs by full path. A test that needs javac fails, rather than being skipped, when this program
// does not exist.
const std::string kJavac = "/usr/bin/javac";

// Copies by length, so a zero character inside the text is kept instead of ending it.
std::string str(const String& s) { return std::string(s.data(), size_t(s.length())); }

// A resource file of the given entries (type, id, bytes), after the empty
// first entry.
std::string resFile(const std::vector<std::tuple<uint16_t, uint16_t, std::string>>& entries) {
    using namespace dialogbytes;
    std::string b;
    // The header adds up to 32 bytes, the value written as its second number: two 4-byte sizes,
    // two words each for type and id, then 4, 2, 2, 4 and 4 bytes. 0xFFFF before the type and the
    // id says that a number follows, not a name. The data size is taken before padding, and align4
    // then brings the buffer to a multiple of four for the next header.
    auto entry = [&](uint16_t type, uint16_t id, const std::string& data) {
        put32(b, uint32_t(data.size())), put32(b, 32);
        put16(b, 0xFFFF), put16(b, type), put16(b, 0xFFFF), put16(b, id);
        put32(b, 0), put16(b, 0x30), put16(b, 0x409), put32(b, 0), put32(b, 0);
        b += data;
        align4(b);
    };
    entry(0, 0, "");
    for (const auto& e : entries) entry(std::get<0>(e), std::get<1>(e), std::get<2>(e));
    return b;
}

// Answers an empty string for a file that cannot be opened as well as for an empty one. The saving
// test at the end relies on this to see that no file with content was left behind.
std::string readFile(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (!f) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// Depth-first search for the first object of class T. The node itself is tested first, then what
// childrenOf gives, then the elements if the node is an ObjectVector. The root counts as depth 0
// and nodes deeper than 5 are not looked at. The result is a plain pointer into the tree, so the
// tree must outlive it.
template <class T>
T* findIn(Object* node, int depth = 0) {
    if (!node || depth > 5) return nullptr;
    if (T::s_class.isKindOf(node)) return static_cast<T*>(node);
    for (Object* child : childrenOf(node))
        if (T* found = findIn<T>(child, depth + 1)) return found;
    if (ObjectVector::s_class.isKindOf(node)) {
        auto* list = static_cast<ObjectVector*>(node);
        for (int i = 0; i < list->size(); ++i)
            if (T* found = findIn<T>(list->getObject(i), depth + 1)) return found;
    }
    return nullptr;
}

class DialogFormsTest : public ::testing::Test {
protected:
    // The resource classes have to be registered before a test parses anything, so a derived
    // fixture must call this first in its own SetUp.
    void SetUp() override { registerResourceTestClasses(); }

    // Parses resource-file bytes; the tree stays alive with the fixture.
    ObjectByteArray* parse(const std::string& bytes) {
        // Both the bytes and the parsed root go into members before the plain pointer is returned.
        // If either were a local, the pointers the tests take out of the tree would rest on
        // objects already let go.
        m_arrays.push_back(byteArrayOf(bytes));
        ParseRES parser;
        parser.setByteArray(m_arrays.back().get());
        m_roots.push_back(parser.parseResFile(String("t.res")));
        return m_roots.back().get();
    }

    template <class Write>
    static std::string written(Write write) {
        // Runs the given writer on a fresh memory stream, then asks the same object for its
        // IByteArray interface to reach what was written. The bytes are copied into the string
        // before the stream is released on return.
        OutputStreamPtr stream = newByteArrayStream();
        write(stream.get());
        SmartInterface<IByteArray, &IID_IByteArray> bytes(stream.get());
        return std::string(reinterpret_cast<const char*>(bytes->getData()), size_t(bytes->getLength()));
    }

    // javac over the sources (name, text) and, with stand-ins, the tests'
    // own AWT stand-ins; the compiler's messages on failure.
    std::string compile(const std::vector<std::pair<std::string, std::string>>& sources, bool standIns) {
        std::vector<std::string> arguments{kJavac, "-d", m_dir / "classes"};
        for (const auto& source : sources) {
            TempDir::write(m_dir / source.first, source.second);
            arguments.push_back(m_dir / source.first);
        }
        if (standIns)
            for (const char* name : {"Component.java", "DialogForm.java", "FixedDialogLayout.java"})
                arguments.push_back(std::string(MIROVEX_FORMS_JAVA) + "/" + name);
        // Output and error messages are merged, so whatever javac prints is in the text a failing
        // expectation shows.
        ProgramResult result = runProgram(arguments, ProgramErrors::merged);
        // An empty string means success, and the callers compare with "". The suffix keeps a
        // failure from looking like success when javac fails without printing anything; output of
        // a successful run is dropped.
        return result.ok() ? std::string() : result.output + " (javac failed)";
    }

    // Members are destroyed in reverse order, so the roots are released before the byte arrays
    // they were parsed from.
    std::vector<SmartInterface<IByteArray, &IID_IByteArray>> m_arrays;
    std::vector<SmartObject<ObjectByteArray>> m_roots;
    TempDir m_dir;
};

// --- Resources that windres compiled ---------------------------------------

const char* const kScript = R"(100 MENU
BEGIN
  POPUP "&File"
  BEGIN
    MENUITEM "&Open...\tCtrl+O", 101
    MENUITEM "Save &As\tCtrl+Shift+S", 102
    MENUITEM SEPARATOR
    POPUP "&Recent\tCtrl+R"
    BEGIN
      MENUITEM "Item &1", 103
    END
    MENUITEM "E&xit\tAlt+F4", 104
  END
  POPUP "&Help"
  BEGIN
    MENUITEM "Say ""hi"" \\ &now\tCtrl+-", 105
  END
END
200 DIALOG 10, 20, 200, 120
STYLE 0x80C800C8
CAPTION "A ""quoted"" \\ title"
FONT 8, "MS Shell Dlg"
BEGIN
  DEFPUSHBUTTON "OK", 1, 140, 10, 50, 14
  PUSHBUTTON "Cancel", 2, 140, 30, 50, 14, NOT 0x10000
  LTEXT "Name:", -1, 10, 10, 40, 8
  EDITTEXT 1001, 50, 10, 80, 12, 0x20
  EDITTEXT 1002, 10, 30, 120, 40, 0x4 | 0x200000
  AUTOCHECKBOX "Check", 1003, 10, 75, 60, 10
  AUTORADIOBUTTON "Radio", 1004, 10, 88, 60, 10, 0x20000
  CONTROL "Three", 1005, "Button", 0x6 | 0x10000, 80, 75, 60, 10
  GROUPBOX "Group", -1, 5, 70, 140, 45
  LISTBOX 1006, 150, 50, 40, 30, 0x800 | 0x800000
  COMBOBOX 1007, 150, 85, 40, 50, 0x3 | 0x200000
  COMBOBOX 1008, 150, 100, 40, 50, 0x2
  SCROLLBAR 1009, 10, 110, 100, 8
  ICON 1, 1010, 180, 5, 16, 16
  CONTROL "", 1011, "RichEdit20A", 0x10000, 10, 115, 50, 4, 0x200
END
201 DIALOGEX 0, 0, 120, 40
STYLE 0x80C800C8
CAPTION "Extended"
FONT 9, "Tahoma", 700, 1
BEGIN
  DEFPUSHBUTTON "OK", 1, 10, 10, 50, 14
  CTEXT "Centred", 2, 10, 28, 100, 8
END
)";

class WindresFormsTest : public DialogFormsTest {
protected:
    // Compiles kScript into a .res file and parses it anew for each test. A failed ASSERT here
    // keeps the test body from running, so the bodies may use m_dialogs[0], m_dialogs[1] and
    // m_menu without checking them.
    void SetUp() override {
        DialogFormsTest::SetUp();
        ASSERT_TRUE(programExists(kWindres)) << kWindres << " is missing: run scripts/setup.sh";
        // No preprocessor runs: styles are numbers.
        TempDir::write(m_dir / "forms.rc", kScript);
        // With cat as the preprocessor the script passes through unchanged, so it can hold no
        // macros or includes.
        ProgramResult made = runProgram({kWindres, "--preprocessor=cat", "-i", m_dir / "forms.rc", "-o",
                                         m_dir / "forms.res", "-O", "res"},
                                        ProgramErrors::merged);
        ASSERT_TRUE(made.ok()) << made.output;
        std::string bytes = readFile(m_dir / "forms.res");
        ObjectByteArray* root = parse(bytes);
        ASSERT_TRUE(root);
        for (Object* node : {static_cast<Object*>(root)}) collect(node, 0);
        // Tests pick dialogs by position: index 0 is dialog 200 of the script and index 1 is the
        // extended dialog 201. Another dialog in kScript means changing this count.
        ASSERT_EQ(m_dialogs.size(), 2u);
        ASSERT_TRUE(m_menu);
    }

    // Walks down through ObjectVector nodes only, unlike findIn, which also follows childrenOf. It
    // gathers every dialog it meets in tree order but keeps just the first menu. Nodes deeper than
    // 6 are ignored.
    void collect(Object* node, int depth) {
        if (!node || depth > 6) return;
        if (DialogResource::s_class.isKindOf(node)) m_dialogs.push_back(static_cast<DialogResource*>(node));
        if (!m_menu && MenuResource::s_class.isKindOf(node)) m_menu = static_cast<MenuResource*>(node);
        if (ObjectVector::s_class.isKindOf(node)) {
            auto* list = static_cast<ObjectVector*>(node);
            for (int i = 0; i < list->size(); ++i) collect(list->getObject(i), depth + 1);
        }
    }

    // Plain pointers into the tree that the base fixture holds in m_roots.
    std::vector<DialogResource*> m_dialogs;
    MenuResource* m_menu = nullptr;
};

// Looks for single lines of the written source before compiling it, so a wrong argument shows up
// even where javac would accept it. For example, edit 1002 of 120 by 40 units must become
// addTextArea(5, 30), which matches 8 units a row and 4 units a column. The quotes and the
// backslash in the title must come out escaped for Java.
TEST_F(WindresFormsTest, DialogSourceCompilesWithJavac) {
    std::string standard = written([&](OutputStream* out) { writeDialogSource(m_dialogs[0], String("StandardDialog"), out); });
    std::string extended = written([&](OutputStream* out) { writeDialogSource(m_dialogs[1], String("ExtendedDialog"), out); });
    for (const char* line :
         {"\t\tm_form.setTitle(\"A \\\"quoted\\\" \\\\ title\");\r\n", "\t\tm_form.setFont(new Font(\"MS Shell Dlg\", 0, 8));\r\n",
          "\t\tcomp = m_form.addButton(\"OK\", true, 1);\r\n", "\t\tm_form.setComponentProps(comp, false, false, false);\r\n",
          "\t\tcomp.setEchoChar('*');\r\n", "\t\tcomp = m_form.addTextArea(5, 30);\r\n",
          "\t\tcomp = m_form.addLabel(\"BUTTON\", 0);\r\n", "\t\tcomp = m_form.addStatic(\"Group\", 0);\r\n",
          "\t\tcomp = m_form.addListBox(4, true);\r\n", "\t\tcomp = m_form.addChoice();\r\n",
          "\t\tcomp = m_form.addScrollbar(0);\r\n", "\t\tcomp = m_form.addLabel(\"RICHEDIT20A\", 0);\r\n",
          "\t\tm_form.setFixedSize(new Dimension(200, 120));\r\n"})
        EXPECT_NE(standard.find(line), std::string::npos) << line << "\n" << standard;
    // Font style 3 is Java's BOLD (1) plus ITALIC (2), from the weight 700 and the italic flag 1
    // in the script's FONT line. The plain dialog, whose FONT line has neither, gets style 0.
    EXPECT_NE(extended.find("new Font(\"Tahoma\", 3, 9)"), std::string::npos) << extended;
    // The 1 is Label.CENTER in AWT, from CTEXT.
    EXPECT_NE(extended.find("comp = m_form.addLabel(\"Centred\", 1);"), std::string::npos) << extended;
    // Checked after the text comparisons, so those still report when javac is absent.
    if (!programExists(kJavac)) FAIL() << "javac is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(compile({{"StandardDialog.java", standard}, {"ExtendedDialog.java", extended}}, true), "") << standard;
}

TEST_F(WindresFormsTest, MenuSourceCompilesWithJavac) {
    // The script holds the cases that are easy to get wrong: a pop-up with its own shortcut
    // (Recent), a text with quotes and a backslash, and keys that give no shortcut (Alt+F4 and
    // Ctrl+-). For these last two the expected text has setActionCommand directly after the new
    // item, so a shortcut line in between would break the match.
    std::string java = written([&](OutputStream* out) { writeMenuSource(m_menu, String("MyMenu"), out); });
    for (const char* line : {"\t\tmenuItem = new MenuItem(\"Open...\");\r\n",
                             "\t\tshortcut = new MenuShortcut(KeyEvent.VK_O, false);\r\n",
                             "\t\tshortcut = new MenuShortcut(KeyEvent.VK_S, true);\r\n",
                             "\t\tmenuItem = new MenuItem(\"Exit\");\r\n\t\tmenuItem.setActionCommand(\"104\");\r\n",
                             "\t\tMenu container = new Menu(\"Recent\");\r\n\t\tMenuShortcut shortcut;\r\n"
                             "\t\tshortcut = new MenuShortcut(KeyEvent.VK_R, false);\r\n\t\tcontainer.setShortcut(shortcut);\r\n",
                             "\t\tmenuItem = new MenuItem(\"Say \\\"hi\\\" \\\\ now\");\r\n\t\tmenuItem.setActionCommand(\"105\");\r\n"})
        EXPECT_NE(java.find(line), std::string::npos) << line << "\n" << java;
    if (!programExists(kJavac)) FAIL() << "javac is not installed (scripts/setup.sh installs it)";
    EXPECT_EQ(compile({{"MyMenu.java", java}}, false), "") << java;
}

TEST_F(WindresFormsTest, FormsGetTheItemsAndNativeWindowCreators) {
    SmartObject<JFormContainer> form = createDialogForm(m_dialogs[0]);
    ASSERT_TRUE(form);
    EXPECT_EQ(str(form->getTitle()), "A \"quoted\" \\ title");
    // The items keep the order of the script's lines, and every index below counts on it: 3 is the
    // password field, 4 the multi-line edit, 10 and 11 the combo boxes, 13 the icon and 14 the
    // rich edit. A control inserted into kScript shifts all that follow.
    ASSERT_EQ(form->getItemCount(), 15);
    EXPECT_EQ(form->getItemKind(0), FORM_BUTTON);
    EXPECT_EQ(form->getItemId(0), 1);
    EXPECT_EQ(form->getItemKind(3), FORM_TEXT_FIELD);
    EXPECT_EQ(form->getEchoChar(3), '*');
    EXPECT_EQ(form->getItemKind(4), FORM_TEXT_AREA);
    EXPECT_EQ(form->getItemKind(5), FORM_CHECKBOX);
    EXPECT_EQ(form->getItemKind(6), FORM_RADIO_BUTTON);
    EXPECT_EQ(form->getItemKind(8), FORM_STATIC);
    EXPECT_EQ(form->getItemKind(9), FORM_LIST_BOX);
    EXPECT_EQ(form->getItemKind(10), FORM_CHOICE);
    EXPECT_EQ(form->getItemKind(12), FORM_SCROLLBAR);
    RectangleOb bounds = form->getItemBounds(4);
    EXPECT_EQ(str(bounds.toString()), str(RectangleOb(10, 30, 120, 40).toString()));
    EXPECT_EQ(form->getFormSize().m_nWidth, 200);
    EXPECT_EQ(form->getFormSize().m_nHeight, 120);
    // A combo box's template height spans its dropped-down list: the box
    // keeps a choice's own height and leaves the one below uncovered.
    RectangleOb combo = form->getItemBounds(10);
    // The script gives this box a height of 50, which from y 85 would reach 135 and cover the next
    // box at 100. With a height of 12 it ends at 97.
    EXPECT_EQ(str(combo.toString()), str(RectangleOb(150, 85, 40, 12).toString()));
    EXPECT_LE(combo.m_y + combo.m_nHeight, form->getItemBounds(11).m_y);

    // Which items carry a creator, and of which native class. windres
    // writes the class of a CONTROL line as an upper-case name, which is a
    // class of its own (a label with a native window); a list box keeps
    // LBS_NOTIFY, a drop-down combo box its type.
    std::vector<std::string> creators;
    // A component that is not a JFormItem, or an item without a creator, is passed over. The index
    // goes into the text, so one comparison checks both which items have a creator and its class.
    for (int i = 0; i < form->getItemCount(); ++i) {
        auto* item = dynamic_cast<JFormItem*>(form->getItemComponent(i));
        auto* creator = item ? static_cast<Win32WindowCreate*>(item->getWindowCreate()) : nullptr;
        if (creator) creators.push_back(std::to_string(i) + ":" + str(creator->m_strClassName));
    }
    // Style bits decide within a class. Edit 3 is a single line and has no creator while the
    // multi-line edit 4 has one; combo box 10 is a drop-down list (0x3) and has none while the
    // drop-down box 11 (0x2) has one.
    EXPECT_EQ(creators, (std::vector<std::string>{"4:EDIT", "7:BUTTON", "9:LISTBOX", "11:COMBOBOX", "13:STATIC", "14:RICHEDIT20A"}));

    // The icon's kept type replaces the low five bits the layer asks for.
    auto* icon = dynamic_cast<JFormItem*>(form->getItemComponent(13));
    IWindowCreate* creator = icon->getWindowCreate();
    // WindowRect holds edges, not a size: left 1, top 2, right 11 and bottom 22 must reach the
    // host as width 11 - 1 = 10 and height 22 - 2 = 20.
    WindowHandle window = creator->createEx(0, WindowRect{1, 2, 11, 22}, 1010, WS_CHILD | WS_VISIBLE | 0x1, 0);
    ASSERT_NE(window, 0u);
    EXPECT_EQ(creator->getWindow(), window);
    // Finds, by its handle, the request that the current window host recorded, which shows the
    // styles after merging.
    const NativeWindowRequest* made = findRecordedWindow(window);
    ASSERT_TRUE(made);
    EXPECT_EQ(str(made->className), "STATIC");
    // The asked 0x1 lies in the low five bits and gives way to 0x3, the icon type. WS_CHILD and
    // WS_VISIBLE lie outside them and pass through.
    EXPECT_EQ(made->style, WS_CHILD | WS_VISIBLE | 0x3);
    EXPECT_EQ(made->width, 10);
    EXPECT_EQ(made->height, 20);
    EXPECT_EQ(made->id, 1010);

    // The rich edit's extended style joins the one asked for.
    auto* rich = dynamic_cast<JFormItem*>(form->getItemComponent(14));
    // This short form takes only a parent and an id, so the request carries WS_CHILD alone as its
    // style, and zeros for position and size.
    window = rich->getWindowCreate()->create(0, 1011);
    made = findRecordedWindow(window);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->exStyle, 0x200u);
    EXPECT_EQ(made->style, WS_CHILD);
    EXPECT_EQ(made->x + made->y + made->width + made->height, 0);
}

// --- Native styles ------------------------------------------------------------

TEST(Win32WindowCreate, KeptBitsReplaceTheHandledRangeOrAreAdded) {
    // The kept bits replace the masked range only if they overlap it; otherwise they are just
    // added. For kept 0x2, mask 0x3 and asked 0x3, the low bits of the request are cleared and 0x2
    // is put in. That row is the one that tells replacing from a plain OR, which would give 0x3.
    // The row with kept 0x100 shows the other side: it misses mask 0xF, so the asked 0x1 survives.
    struct Case {
        uint32_t kept, mask, asked, expected;
    } cases[] = {
        {0x3, 0x1F, WS_CHILD | WS_VISIBLE | 0x1, WS_CHILD | WS_VISIBLE | 0x3},  // static icon over SS_CENTER
        {0x6, 0xF, WS_CHILD | 0x2, WS_CHILD | 0x6},                            // three-state over a check box
        {0x2, 0x3, WS_CHILD | 0x3, WS_CHILD | 0x2},                            // drop-down over a drop-down list
        {0x4, 0x0, WS_CHILD | 0x80, WS_CHILD | 0x84},                          // multi-line edit: added
        {0x100, 0xF, WS_CHILD | 0x1, WS_CHILD | 0x101},                        // outside the range: added
        {0x0, 0xF, WS_CHILD | 0x1, WS_CHILD | 0x1},
    };
    for (const Case& c : cases) {
        SmartObject<Win32WindowCreate> creator = makeObject<Win32WindowCreate>();
        creator->m_strClassName = String("BUTTON");
        creator->m_nStyle = c.kept, creator->m_nHandledMask = c.mask, creator->m_nExStyle = 0x4;
        // The extended style has no mask: the creator's 0x4 and the asked 0x1 are joined to 0x5.
        WindowHandle window = creator->createWindow(7, WindowRect{0, 0, 5, 5}, 3, c.asked, 0x1);
        const NativeWindowRequest* made = findRecordedWindow(window);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->style, c.expected) << std::hex << c.kept << " " << c.mask << " " << c.asked;
        EXPECT_EQ(made->exStyle, 0x5u);
        EXPECT_EQ(made->parent, 7u);
        // The creator passes itself as the creation parameter of the window.
        EXPECT_EQ(made->param, static_cast<void*>(creator.get()));
    }
    SmartObject<Win32WindowCreate> creator = makeObject<Win32WindowCreate>();
    // The interface is asked for through the CodeObject base, and a creator that has made no
    // window yet answers 0.
    SmartInterface<IWindowCreate, &IID_IWindowCreate> asInterface(static_cast<CodeObject*>(creator.get()));
    ASSERT_TRUE(asInterface);
    EXPECT_EQ(asInterface->getWindow(), 0u);
}

// A host that makes nothing leaves the window 0.
TEST(Win32WindowCreate, AFailedCreationAnswersZero) {
    struct NoWindows : INativeWindowHost {
        WindowHandle createWindowEx(const NativeWindowRequest&) override { return 0; }
    } none;
    // The host is shared by the whole process and none lives on this stack frame, so the previous
    // host must be back before the test returns. The checks in between are EXPECTs because a
    // failing ASSERT would leave early and skip that.
    INativeWindowHost* previous = setNativeWindowHost(&none);
    SmartObject<Win32WindowCreate> creator = makeObject<Win32WindowCreate>();
    EXPECT_EQ(creator->create(0, 1), 0u);
    EXPECT_EQ(creator->getWindow(), 0u);
    setNativeWindowHost(previous == &none ? nullptr : previous);
}

// --- Hand-made resources -------------------------------------------------------

std::string menuBytes(const std::vector<std::tuple<int, int, std::string>>& lines) {
    // (flags, id or -1 for a pop-up, text)
    using namespace dialogbytes;
    std::string b;
    // The two zero words are the menu template's header: its version and the count of extra header
    // bytes.
    put16(b, 0), put16(b, 0);
    for (const auto& line : lines) {
        put16(b, uint32_t(std::get<0>(line)));
        // A pop-up line has no id word in this format; its text follows the flags directly.
        // Writing one would shift everything after it.
        if (std::get<1>(line) >= 0) put16(b, uint32_t(std::get<1>(line)));
        putText(b, std::get<2>(line));
    }
    return b;
}

TEST_F(DialogFormsTest, TheWorkedMenuIsWrittenByteForByte) {
    // Flag 0x10 opens a pop-up and 0x80 marks the last entry of its level; 0x90 is both. So Recent
    // is the last entry of File, Item 1 ends Recent, Help is the last entry of the bar and About
    // ends Help. The entry with flags 0, id 0 and no text is a separator.
    std::string menu = menuBytes({{0x10, -1, "&File"},
                                  {0, 100, "&Open...\tCtrl+O"},
                                  {0, 0, ""},
                                  {0x90, -1, "&Recent"},
                                  {0x80, 200, "Item &1"},
                                  {0x90, -1, "&Help"},
                                  {0x80, 300, "&About"}});
    // Resource type 4 is a menu.
    MenuResource* resource = findIn<MenuResource>(parse(resFile({{4, 1, menu}})));
    ASSERT_TRUE(resource);
    // Methods are numbered when a menu refers to them but written depth-first. init names File and
    // Help as 1 and 2, then the body of File meets Recent and names it 3. Hence newMenu3 stands
    // between newMenu1 and newMenu2.
    const char* expected =
        "import java.awt.*;\r\n"
        "import java.awt.event.KeyEvent;\r\n"
        "\r\n"
        "class MyMenu\r\n"
        "{\r\n"
        "\tpublic static MenuBar init()\r\n"
        "\t{\r\n"
        "\t\tMenuBar menuBar = new MenuBar();\r\n"
        "\t\tMenu menu;\r\n"
        "\t\tMenuItem menuItem;\r\n"
        "\t\tMenuShortcut shortcut;\r\n"
        "\t\t// Sub Menu\r\n"
        "\t\tmenu = newMenu1();\r\n"
        "\t\tmenuBar.add(menu);\r\n"
        "\t\t// Sub Menu\r\n"
        "\t\tmenu = newMenu2();\r\n"
        "\t\tmenuBar.add(menu);\r\n"
        "\t\treturn menuBar;\r\n"
        "\t}\r\n"
        "\t\r\n"
        "\tpublic static Menu newMenu1()\r\n"
        "\t{\r\n"
        "\t\t// MenuResource\r\n"
        "\t\tMenu container = new Menu(\"File\");\r\n"
        "\t\t// Add children\r\n"
        "\t\tMenu menu;\r\n"
        "\t\tMenuItem menuItem;\r\n"
        "\t\tMenuShortcut shortcut;\r\n"
        "\t\t// MenuItem\r\n"
        "\t\tmenuItem = new MenuItem(\"Open...\");\r\n"
        "\t\tshortcut = new MenuShortcut(KeyEvent.VK_O, false);\r\n"
        "\t\tmenuItem.setShortcut(shortcut);\r\n"
        "\t\tmenuItem.setActionCommand(\"100\");\r\n"
        "\t\tcontainer.add(menuItem);\r\n"
        "\t\t// Separator\r\n"
        "\t\tcontainer.addSeparator();\r\n"
        "\t\t// Sub Menu\r\n"
        "\t\tmenu = newMenu3();\r\n"
        "\t\tcontainer.add(menu);\r\n"
        "\t\treturn container;\r\n"
        "\t}\r\n"
        "\t\r\n"
        "\tpublic static Menu newMenu3()\r\n"
        "\t{\r\n"
        "\t\t// MenuResource\r\n"
        "\t\tMenu container = new Menu(\"Recent\");\r\n"
        "\t\t// Add children\r\n"
        "\t\tMenu menu;\r\n"
        "\t\tMenuItem menuItem;\r\n"
        "\t\tMenuShortcut shortcut;\r\n"
        "\t\t// MenuItem\r\n"
        "\t\tmenuItem = new MenuItem(\"Item 1\");\r\n"
        "\t\tmenuItem.setActionCommand(\"200\");\r\n"
        "\t\tcontainer.add(menuItem);\r\n"
        "\t\treturn container;\r\n"
        "\t}\r\n"
        "\t\r\n"
        "\tpublic static Menu newMenu2()\r\n"
        "\t{\r\n"
        "\t\t// MenuResource\r\n"
        "\t\tMenu container = new Menu(\"Help\");\r\n"
        "\t\t// Add children\r\n"
        "\t\tMenu menu;\r\n"
        "\t\tMenuItem menuItem;\r\n"
        "\t\tMenuShortcut shortcut;\r\n"
        "\t\t// MenuItem\r\n"
        "\t\tmenuItem = new MenuItem(\"About\");\r\n"
        "\t\tmenuItem.setActionCommand(\"300\");\r\n"
        "\t\tcontainer.add(menuItem);\r\n"
        "\t\treturn container;\r\n"
        "\t}\r\n"
        "}\r\n";
    EXPECT_EQ(written([&](OutputStream* out) { writeMenuSource(resource, String("MyMenu"), out); }), expected);

    // The live pop-up keeps the texts as the template has them.
    SmartObject<PopupMenu> popup = createMenuPopup(resource);
    // Unlike the Java source, which drops the ampersand and the tab part, the live items must hold
    // the raw text.
    ASSERT_TRUE(popup);
    ASSERT_EQ(popup->getItemCount(), 2);
    Menu* file = popup->getItem(0)->asMenu();
    ASSERT_TRUE(file);
    EXPECT_EQ(str(file->getText()), "&File");
    EXPECT_EQ(str(file->getItem(0)->getText()), "&Open...\tCtrl+O");
    EXPECT_EQ(file->getItem(0)->getId(), 100);
    EXPECT_TRUE(file->getItem(1)->isSeparator());
    EXPECT_EQ(str(file->getItem(2)->asMenu()->getItem(0)->getText()), "Item &1");
}

// Checks each text twice, through stripMenuText alone and then in the source written for a whole
// menu. A shortcut comes only from Ctrl, with or without Shift, and a letter or digit, in either
// case; F5, Alt+F4 and Ctrl+= give none. A doubled ampersand stands for one, and a lone one leaves
// an empty label.
TEST(MenuSource, LabelsAndShortcuts) {
    struct Case {
        const char* text;
        const char* label;
        const char* shortcut;  // the assignment line, or "" for none
    } cases[] = {
        {"E&xit\tAlt+F4", "Exit", ""},
        {"Save &As\tCtrl+Shift+S", "Save As", "shortcut = new MenuShortcut(KeyEvent.VK_S, true);"},
        {"&Find\tCtrl+F", "Find", "shortcut = new MenuShortcut(KeyEvent.VK_F, false);"},
        {"A&&B", "A&B", ""},
        {"&Zoom in\tCtrl+=", "Zoom in", ""},
        {"Next\tCtrl+1", "Next", "shortcut = new MenuShortcut(KeyEvent.VK_1, false);"},
        {"lower\tctrl+q", "lower", "shortcut = new MenuShortcut(KeyEvent.VK_Q, false);"},
        {"No key\tF5", "No key", ""},
        {"&", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(str(stripMenuText(String(c.text))), c.label) << c.text;
    }
    SmartObject<MenuResource> popup = makeObject<MenuResource>();
    // Items of a hand-made pop-up: what writeMenuSource writes per item.
    std::string menu;
    {
        std::vector<std::tuple<int, int, std::string>> lines{{0x10, -1, "P"}};
        int id = 1;
        for (const Case& c : cases) lines.emplace_back(0, id++, c.text);
        // The last case must carry the end flag to close pop-up P, so this has to happen after the
        // loop and before Q is added. Q then ends the bar, and its item 99 ends Q.
        std::get<0>(lines.back()) = 0x80;
        lines.emplace_back(0x90, -1, "Q");
        lines.emplace_back(0x80, 99, "x");
        menu = menuBytes(lines);
    }
    // This test has no fixture, so it registers the classes itself and holds the array and the
    // root in locals for as long as resource is used.
    registerResourceTestClasses();
    SmartInterface<IByteArray, &IID_IByteArray> array = byteArrayOf(resFile({{4, 1, menu}}));
    ParseRES parser;
    parser.setByteArray(array.get());
    SmartObject<ObjectByteArray> root = parser.parseResFile(String("m.res"));
    MenuResource* resource = findIn<MenuResource>(root.get());
    ASSERT_TRUE(resource);
    OutputStreamPtr stream = newByteArrayStream();
    writeMenuSource(resource, String("M"), stream.get());
    SmartInterface<IByteArray, &IID_IByteArray> bytes(stream.get());
    std::string java(reinterpret_cast<const char*>(bytes->getData()), size_t(bytes->getLength()));
    // Starts again at 1 to match the ids given while the template was built.
    int id = 1;
    for (const Case& c : cases) {
        // The expected lines form one unbroken piece from the new item to its action command, so a
        // shortcut written for a case that should have none makes the search fail. The label goes
        // in as it is: a case with a quote or backslash would need Java escapes here.
        std::string item = std::string("menuItem = new MenuItem(\"") + c.label + "\");\r\n";
        if (*c.shortcut) item += std::string("\t\t") + c.shortcut + "\r\n\t\tmenuItem.setShortcut(shortcut);\r\n";
        item += "\t\tmenuItem.setActionCommand(\"" + std::to_string(id++) + "\");\r\n";
        EXPECT_NE(java.find(item), std::string::npos) << c.text << "\n" << java;
    }
}

TEST_F(DialogFormsTest, SavingWritesTheClassNamedAfterTheFile) {
    TestDialog dialog{0x80C80000, "Saved", 0, 0, 60, 30, 0, "", 400, 0,
                      {{0x80, "", "OK", 1, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 1, 0, 5, 5, 50, 14}}};
    // Type 5 is a dialog. Its id is 7, which plays no part in the class name.
    DialogResource* resource = findIn<DialogResource>(parse(resFile({{5, 7, templateBytes(dialog, false)}})));
    ASSERT_TRUE(resource);
    EXPECT_TRUE(saveDialogSource(resource, String((m_dir / "Saved.java").c_str())));
    std::string saved = readFile(m_dir / "Saved.java");
    // The class name is the file name without folder and extension, and the file must hold the
    // same bytes as writing to a stream under that name.
    EXPECT_EQ(saved, written([&](OutputStream* out) { writeDialogSource(resource, String("Saved"), out); }));
    EXPECT_NE(saved.find("class Saved extends FixedDialogLayout\r\n"), std::string::npos) << saved;
    // The folder missing does not exist, so the file cannot be created and the call must answer
    // false.
    EXPECT_FALSE(saveDialogSource(resource, String((m_dir / "missing/Other.java").c_str())));
    EXPECT_EQ(readFile(m_dir / "missing/Other.java"), "");
}

}  // namespace

}  // namespace DialogFormsTestLocal
