// The template walker over templates made byte by byte: the builder calls
// each kind of item gives, standard and extended forms alike, what a
// template cut short still gives, and the Java source of a dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "DialogTemplateBytes.h"
#include "core/Module.h"
#include "core/resources/ResourceBuilder.h"
#include "io/MemoryFile.h"
#include "larkwin/Values.h"
#include "winbin/dialogs/DialogBuilder.h"
#include "winbin/dialogs/JavaDialogWriter.h"
#include "winbin/dialogs/Win32DialogTemplate.h"

namespace DialogTemplateWalkerTestLocal {

namespace {

std::string str(const String& s) { return std::string(s.data(), size_t(s.length())); }
std::string num(long v) { return std::to_string(v); }
std::string flag(bool b) { return b ? "true" : "false"; }

// Every call as one text.
class RecordingBuilder : public DialogBuilder {
public:
    std::vector<std::string> calls;

    void beginDialog(const String& name) override { calls.push_back("beginDialog(" + str(name) + ")"); }
    void headerDone() override { calls.push_back("headerDone"); }
    void endConstructor() override { calls.push_back("endConstructor"); }
    void beginLayout() override { calls.push_back("beginLayout"); }
    void endLayout() override { calls.push_back("endLayout"); }
    void endDialog() override { calls.push_back("endDialog"); }
    void setTitle(const String& title) override { calls.push_back("setTitle(" + str(title) + ")"); }
    void setFixedSize(Dimension* d) override { calls.push_back("setFixedSize(" + num(d->m_nWidth) + "," + num(d->m_nHeight) + ")"); }
    // A null font gets a text of its own, so a dialog without font fields still leaves its setFont
    // call in the list.
    void setFont(Font* f) override {
        calls.push_back(f ? "setFont(" + str(f->getName()) + "," + num(f->getStyle()) + "," + num(f->getSize()) + ")"
                          : "setFont(none)");
    }
    void setBackground(int c) override { calls.push_back("setBackground(" + num(c) + ")"); }
    void addButton(const String& t, bool d, int id) override { calls.push_back("addButton(" + str(t) + "," + flag(d) + "," + num(id) + ")"); }
    // No echo character is shown as 0, a masked field by the character itself.
    void addTextField(int c, char e) override { calls.push_back("addTextField(" + num(c) + "," + (e ? std::string(1, e) : "0") + ")"); }
    void addTextArea(int r, int c) override { calls.push_back("addTextArea(" + num(r) + "," + num(c) + ")"); }
    void addChoice() override { calls.push_back("addChoice"); }
    void addListBox(int r, bool m) override { calls.push_back("addListBox(" + num(r) + "," + flag(m) + ")"); }
    void addScrollbar(int o) override { calls.push_back("addScrollbar(" + num(o) + ")"); }
    void addLabel(const String& t, int a) override { calls.push_back("addLabel(" + str(t) + "," + num(a) + ")"); }
    void addStatic(const String& t, int n) override { calls.push_back("addStatic(" + str(t) + "," + num(n) + ")"); }
    void addCheckbox(const String& t) override { calls.push_back("addCheckbox(" + str(t) + ")"); }
    void addRadioButton(const String& t) override { calls.push_back("addRadioButton(" + str(t) + ")"); }
    void setComponentProps(bool t, bool g, bool b) override {
        calls.push_back("setComponentProps(" + flag(t) + "," + flag(g) + "," + flag(b) + ")");
    }
    void setItemBounds(int i, RectangleOb* r) override {
        calls.push_back("setItemBounds(" + num(i) + "," + num(r->m_x) + "," + num(r->m_y) + "," + num(r->m_nWidth) + "," +
                        num(r->m_nHeight) + ")");
    }
    void setEnabled(bool b) override { calls.push_back("setEnabled(" + flag(b) + ")"); }
    void setVisible(bool b) override { calls.push_back("setVisible(" + flag(b) + ")"); }
    // %#x puts 0x before nonzero values only, so style 6, mask 0xf and extended style 0 come out
    // as attach(BUTTON,0x6,0xf,0). The text is cut at 95 characters, which the short class names
    // used here stay well below.
    void attachNativeWindow(DialogItemStyle* s, const String& c) override {
        char text[96];
        std::snprintf(text, sizeof text, "attach(%s,%#x,%#x,%#x)", str(c).c_str(), s->style, s->handledMask, s->exStyle);
        calls.push_back(text);
    }
};

constexpr uint32_t kChildVisible = WS_CHILD | WS_VISIBLE;

SmartObject<Win32DialogTemplate> templateOf(const std::string& bytes, uint32_t size) {
    return makeObject<Win32DialogTemplate>(reinterpret_cast<const uint8_t*>(bytes.data()), size);
}

// The name D is not in the bytes: it is handed to walk and comes back in beginDialog(D).
std::vector<std::string> walkCalls(const std::string& bytes) {
    SmartObject<Win32DialogTemplate> made = templateOf(bytes, uint32_t(bytes.size()));
    RecordingBuilder builder;
    DialogTemplateWalker(&builder).walk(made.get(), String("D"));
    return builder.calls;
}

// Only the calls an item made: between headerDone and endConstructor.
std::vector<std::string> itemCalls(const TestItem& item, bool extended = false) {
    // Style 0 leaves out the font fields. Title and size can be anything, since their calls fall
    // outside the part that is kept.
    TestDialog dialog{0, "T", 0, 0, 100, 50, 0, "", 400, 0, {item}};
    std::vector<std::string> calls = walkCalls(templateBytes(dialog, extended));
    // Both marks have to be in the list, since begin + 1 steps past the first one. The walk gives
    // them even for a dialog with no items. Bounds are set after endConstructor, so no
    // setItemBounds shows up in the result.
    auto begin = std::find(calls.begin(), calls.end(), "headerDone");
    auto end = std::find(calls.begin(), calls.end(), "endConstructor");
    return std::vector<std::string>(begin + 1, end);
}

// A label and a default button, with the 0x40 bit in the style so that the font fields are
// written. Several tests rest on these numbers and on the count of two items, so a change here
// means new expected values there.
TestDialog aboutDialog() {
    return TestDialog{0x80C800C0, "About", 0, 0, 150, 60, 8, "MS Sans Serif", 400, 0,
                      {{0x82, "", "Hello", 0xFFFF, kChildVisible | WS_GROUP, 0, 10, 10, 100, 8},
                       {0x80, "", "OK", 1, kChildVisible | WS_TABSTOP | 1, 0, 50, 30, 50, 14}}};
}

typedef std::vector<std::string> Calls;

// The calls come in two rounds: the constructor part makes the components, then the layout part
// places them. setItemBounds names an item by its position and not by its id: the label has id
// 0xFFFF but index 0.
TEST(DialogTemplateWalker, AWholeWalkCallsTheBuilderInOrder) {
    EXPECT_EQ(walkCalls(templateBytes(aboutDialog(), false)),
              (Calls{"beginDialog(D)", "setTitle(About)", "setFont(MS Sans Serif,0,8)", "headerDone",
                     "addLabel(Hello,0)", "addButton(OK,true,1)", "endConstructor", "beginLayout",
                     "setFixedSize(150,60)", "setItemBounds(0,10,10,100,8)", "setItemBounds(1,50,30,50,14)",
                     "endLayout", "endDialog"}));
    // This style lacks the 0x40 bit, so there is no font, yet setFont is still called; so is
    // setTitle with the empty title. Having no items leaves nothing between headerDone and
    // endConstructor.
    TestDialog empty{0x80C80000, "", 0, 0, 40, 20, 0, "", 400, 0, {}};
    EXPECT_EQ(walkCalls(templateBytes(empty, true)),
              (Calls{"beginDialog(D)", "setTitle()", "setFont(none)", "headerDone", "endConstructor", "beginLayout",
                     "setFixedSize(40,20)", "endLayout", "endDialog"}));
}

TEST(DialogTemplateWalker, ExtendedFormDiffersOnlyInTheFontStyle) {
    TestDialog dialog = aboutDialog();
    // The standard form has no place for weight and italic: templateBytes leaves both out there,
    // and the font style stays 0.
    dialog.weight = 700, dialog.italic = 1;
    Calls standard = walkCalls(templateBytes(dialog, false));
    Calls extended = walkCalls(templateBytes(dialog, true));
    // Has to hold before the loop, which indexes both lists with one counter.
    ASSERT_EQ(standard.size(), extended.size());
    // rfind at position 0 tests the start of the text alone, so just the setFont call is left out
    // of the comparison.
    for (size_t i = 0; i < standard.size(); ++i)
        if (standard[i].rfind("setFont", 0) != 0) {
            EXPECT_EQ(standard[i], extended[i]);
        }
    // Style 3 is bold (1) plus italic (2), as java.awt.Font counts them. Index 2 is the call after
    // beginDialog and setTitle.
    EXPECT_EQ(extended[2], "setFont(MS Sans Serif,3,8)");
    EXPECT_EQ(standard[2], "setFont(MS Sans Serif,0,8)");
}

struct ItemCase {
    // Printed when the case fails, since the calls alone may not tell which row it was.
    const char* what;
    TestItem item;
    // The whole list in order, as itemCalls returns it: an extra call fails the case as much as a
    // missing one.
    Calls calls;
};

// Class names are matched with their case: Button gives addButton, while BUTTON falls to a label
// showing the class name, plus an attach call. An ordinal of no known class shows as its decimal
// number, 0x99 as 153. attach is expected where the plain component can't stand for the control: a
// three-state box (6) or a drop-down combo (2) keeps its low style bits there, and extended style
// 0x200 brings the call even to a push button that otherwise needs none.
TEST(DialogTemplateWalker, EachKindOfItemGivesItsCalls) {
    // The base style of the rows. The disabled hidden field leaves WS_VISIBLE out, and so expects
    // setVisible(false) besides setEnabled(false).
    const uint32_t v = kChildVisible;
    // setComponentProps is expected where tab stop or group differ from what the kind normally
    // has: a push button with WS_TABSTOP gives no such call, one without it gives
    // (false,false,false), and a static text needs the call when WS_GROUP is missing. Field sizes
    // follow from the item's bounds: width 81 gives 81 / 4 = 20 columns and width 40 gives 10,
    // while an area of 200 by 40 gives 50 columns and 40 / 8 = 5 rows.
    const ItemCase cases[] = {
        {"push button with a tab stop", {0x80, "", "Go", 7, v | WS_TABSTOP, 0, 1, 2, 3, 4}, {"addButton(Go,false,7)"}},
        {"push button without a tab stop", {0x80, "", "Go", 7, v, 0, 1, 2, 3, 4},
         {"addButton(Go,false,7)", "setComponentProps(false,false,false)"}},
        {"aligned push button", {0x80, "", "Go", 7, v | WS_TABSTOP | 0x300 | 0xC00, 0, 1, 2, 3, 4}, {"addButton(Go,false,7)"}},
        {"auto check box", {0x80, "", "Box", 8, v | WS_TABSTOP | 3, 0, 1, 2, 3, 4}, {"addCheckbox(Box)"}},
        {"radio button", {0x80, "", "One", 9, v | WS_TABSTOP | WS_GROUP | 9, 0, 1, 2, 3, 4},
         {"addRadioButton(One)", "setComponentProps(true,true,false)"}},
        {"three-state box keeps its type", {0x80, "", "Tri", 10, v | WS_TABSTOP | 6, 0, 1, 2, 3, 4},
         {"addButton(Tri,false,0)", "attach(BUTTON,0x6,0xf,0)"}},
        {"group box", {0x80, "", "Group", 11, v | WS_GROUP | 7, 0, 1, 2, 3, 4}, {"addStatic(Group,0)"}},
        {"owner-drawn button with a border", {0x80, "", "Own", 11, v | WS_BORDER | 11, 0, 1, 2, 3, 4},
         {"addStatic(Own,0)", "setComponentProps(false,false,false)"}},
        {"user button", {0x80, "", "User", 12, v | WS_TABSTOP | 8, 0, 1, 2, 3, 4},
         {"addLabel(User,0)", "attach(BUTTON,0x8,0xf,0)"}},
        {"class named Button", {0, "Button", "Named", 13, v | WS_TABSTOP, 0, 1, 2, 3, 4}, {"addButton(Named,false,13)"}},
        {"class named BUTTON", {0, "BUTTON", "Upper", 14, v | WS_TABSTOP, 0, 1, 2, 3, 4},
         {"addLabel(BUTTON,0)", "attach(BUTTON,0,0,0)"}},
        {"rich edit", {0, "RichEdit20A", "", 15, v | WS_TABSTOP | 0x4, 0, 1, 2, 3, 4},
         {"addLabel(RichEdit20A,0)", "attach(RichEdit20A,0x4,0,0)"}},
        {"unknown ordinal", {0x99, "", "", 16, v | WS_TABSTOP, 0, 1, 2, 3, 4}, {"addLabel(153,0)", "attach(153,0,0,0)"}},
        {"left static with a group", {0x82, "", "Hi", 0xFFFF, v | WS_GROUP, 0, 1, 2, 3, 4}, {"addLabel(Hi,0)"}},
        {"right static", {0x82, "", "Hi", 0xFFFF, v | 2, 0, 1, 2, 3, 4},
         {"addLabel(Hi,2)", "setComponentProps(false,false,false)"}},
        {"static icon", {0x82, "", "", 17, v | WS_GROUP | 3, 0, 1, 2, 3, 4}, {"addLabel(,0)", "attach(STATIC,0x3,0x1f,0)"}},
        {"vertical scroll bar", {0x84, "", "", 18, v | 1, 0, 1, 2, 3, 4},
         {"addScrollbar(1)", "setComponentProps(false,false,false)"}},
        {"extended-selection list", {0x83, "", "", 19, v | WS_TABSTOP | WS_BORDER | 0x800, 0, 1, 2, 3, 4},
         {"addListBox(4,true)"}},
        {"drop-down list", {0x85, "", "", 20, v | WS_TABSTOP | WS_VSCROLL | 3, 0, 1, 2, 3, 4}, {"addChoice"}},
        {"drop-down combo keeps its type", {0x85, "", "", 20, v | WS_TABSTOP | 2, 0, 1, 2, 3, 4},
         {"addChoice", "attach(COMBOBOX,0x2,0x3,0)"}},
        {"password field", {0x81, "", "", 21, v | WS_TABSTOP | WS_BORDER | 0x20, 0, 1, 2, 81, 12}, {"addTextField(20,*)"}},
        {"multi-line field", {0x81, "", "", 22, v | WS_TABSTOP | 0x4, 0, 1, 2, 200, 40},
         {"addTextArea(5,50)", "attach(EDIT,0x4,0,0)"}},
        {"disabled hidden field", {0x81, "", "", 23, WS_CHILD | WS_DISABLED | WS_TABSTOP, 0, 1, 2, 40, 12},
         {"addTextField(10,0)", "setEnabled(false)", "setVisible(false)"}},
        {"any extended style", {0x80, "", "Go", 7, v | WS_TABSTOP, 0x200, 1, 2, 3, 4},
         {"addButton(Go,false,7)", "attach(BUTTON,0,0xf,0x200)"}},
    };
    for (const ItemCase& c : cases) {
        EXPECT_EQ(itemCalls(c.item), c.calls) << c.what;
        // One expected list serves both forms: the wider id and the swapped style fields of the
        // extended item must not show in the calls.
        EXPECT_EQ(itemCalls(c.item, true), c.calls) << c.what << " (extended)";
    }
}

// The program's own strings answer ordinal titles.
TEST(DialogTemplateWalker, AnOrdinalTitleIsTheProgramsString) {
    static const StringResource kStrings[] = {{77, "From the table"}};
    ResourceBuilder table;
    table.addStrings(kStrings, 1);
    CodeModule module(String("walker-test"));
    module.setResources(&table);
    // The registry is shared with the other tests, so the old main module is kept to be put back
    // at the end.
    CodeModule* previous = globalModuleRegistry()->getMainModule();
    globalModuleRegistry()->setMainModule(&module);
    TestItem item{0x80, "", "", 5, kChildVisible | WS_TABSTOP, 0, 1, 2, 3, 4};
    // Set by hand because the braces above leave it at 0. putItem then writes 0xFFFF and 77 in
    // place of the empty text.
    item.textOrdinal = 77;
    // EXPECT and not ASSERT, which would return at once and skip the line that puts the old module
    // back.
    EXPECT_EQ(itemCalls(item), (Calls{"addButton(From the table,false,5)"}));
    // module and table end with this scope, so the registry must let go of them before that.
    globalModuleRegistry()->setMainModule(previous);
}

TEST(Win32DialogTemplate, ItemBoundariesAndMeasuredSizeAgree) {
    TestDialog dialog = aboutDialog();
    // Odd string lengths and creation data push the next item to padding.
    dialog.items[0].text = "Odd";
    dialog.items[0].creationData = std::string("\x01\x02\x03", 3);
    dialog.items.push_back({0, "MyClass", "xy", 3, kChildVisible, 0, 1, 2, 3, 4});
    for (bool extended : {false, true}) {
        std::string bytes = templateBytes(dialog, extended);
        SmartObject<Win32DialogTemplate> given = templateOf(bytes, uint32_t(bytes.size()));
        bytes.append(64, '\x55');  // what lies after the template is not measured
        SmartObject<Win32DialogTemplate> measured = templateOf(bytes, 0);
        // The builder adds nothing after the last item, so the length of the string before the
        // append is the very size that measuring has to find.
        EXPECT_EQ(measured->getSize(), given->getSize());
        // A wrong count ends the test here, before the items are fetched by index.
        ASSERT_EQ(given->getItemCount(), 3);
        std::vector<std::string> classes;
        for (int i = 0; i < 3; ++i) {
            SmartObject<Win32DialogItem> item = given->getItem(i);
            // Counted from the template's start, as align4 pads, and not from the address of the
            // buffer.
            EXPECT_EQ((item->getData() - given->getData()) % 4, 0);
            classes.push_back(str(item->getClassName()));
        }
        // Ordinals come back as display names, 0x82 as Static and 0x80 as Button; a class given by
        // name comes back as written.
        EXPECT_EQ(classes, (std::vector<std::string>{"Static", "Button", "MyClass"}));
        // The fixed fields, then 4 bytes for 0xFFFF and the ordinal, 8 for "Odd" with its
        // terminator, 2 for the data count and 3 of data: 35 in the standard form, 41 in the
        // extended one. The padding up to the next item, 1 or 3 bytes, is not part of the size.
        EXPECT_EQ(given->getItem(0)->getSize(), (extended ? 24u : 18u) + 4 + 8 + 2 + 3);
        // An index past the end or below 0 gives an empty pointer.
        EXPECT_FALSE(given->getItem(3));
        EXPECT_FALSE(given->getItem(-1));
        EXPECT_EQ(str(given->getItem(2)->getText()), "xy");
    }
}

// Every prefix of a template reads inside its bytes; an item cut short
// shows what it has.
TEST(Win32DialogTemplate, ATemplateCutShortShowsWhatIsThere) {
    TestDialog dialog = aboutDialog();
    for (bool extended : {false, true}) {
        std::string bytes = templateBytes(dialog, extended);
        // (A size of 0 would ask the template to measure itself.)
        for (size_t n = 1; n <= bytes.size(); ++n) {
            // The cut is a string of its own, so the rest of the template does not lie behind it,
            // where a read too far would still find sensible bytes.
            std::string cut = bytes.substr(0, n);
            SmartObject<Win32DialogTemplate> made = templateOf(cut, uint32_t(n));
            // A cut can fall before or inside the header's own count, so no exact number is asked
            // for, just no more items than the full template has.
            EXPECT_LE(made->getItemCount(), 2);
            RecordingBuilder builder;
            DialogTemplateWalker(&builder).walk(made.get(), String("D"));
            // The walk has to run to its end at every length, so that a builder isn't left with a
            // dialog half open.
            EXPECT_EQ(builder.calls.back(), "endDialog");
        }
        // The last item lost its final word: it is still there, with its text.
        std::string cut = bytes.substr(0, bytes.size() - 2);
        // The lost word is the button's creation data count, the last thing putItem writes for it,
        // so the id and text before it are whole.
        SmartObject<Win32DialogTemplate> made = templateOf(cut, uint32_t(cut.size()));
        ASSERT_EQ(made->getItemCount(), 2);
        EXPECT_EQ(str(made->getItem(1)->getText()), "OK");
        EXPECT_EQ(made->getItem(1)->getId(), 1u);
    }
    // A null pointer has to read as an empty template even though the size claims 10 bytes.
    SmartObject<Win32DialogTemplate> none = makeObject<Win32DialogTemplate>(nullptr, 10);
    EXPECT_EQ(none->getItemCount(), 0);
    EXPECT_FALSE(none->getFont());
    EXPECT_EQ(str(none->getTitle()), "");
}

// Writes the source to a stream in memory, then takes the bytes from that same stream. The length
// is passed along, so the text needs no terminator.
std::string javaOf(const std::string& bytes, const char* className) {
    SmartObject<Win32DialogTemplate> made = templateOf(bytes, uint32_t(bytes.size()));
    OutputStreamPtr stream = newByteArrayStream();
    writeDialogTemplateSource(made.get(), String(className), stream.get());
    SmartInterface<IByteArray, &IID_IByteArray> written(stream.get());
    return std::string(reinterpret_cast<const char*>(written->getData()), size_t(written->getLength()));
}

TEST(JavaDialogWriter, TheAboutDialogIsWrittenByteForByte) {
    // The constructor holds the components and layout() the bounds, in the order of the builder
    // calls of a walk. Lines end in CR LF, and the blank line between the two methods keeps its
    // tab.
    const char* expected =
        "import java.awt.*;\r\n"
        "\r\n"
        "class MyDialog extends FixedDialogLayout\r\n"
        "{\r\n"
        "\tpublic MyDialog()\r\n"
        "\t{\r\n"
        "\t\tComponent comp;\r\n"
        "\t\tm_form.setTitle(\"About\");\r\n"
        "\t\tm_form.setFont(new Font(\"MS Sans Serif\", 0, 8));\r\n"
        "\t\t// Label\r\n"
        "\t\tcomp = m_form.addLabel(\"Hello\", 0);\r\n"
        "\t\t// Button\r\n"
        "\t\tcomp = m_form.addButton(\"OK\", true, 1);\r\n"
        "\t}\r\n"
        "\t\r\n"
        "\tpublic void layout()\r\n"
        "\t{\r\n"
        "\t\tm_form.setFixedSize(new Dimension(150, 60));\r\n"
        "\t\tm_form.setItemBounds(0, new Rectangle(10, 10, 100, 8));\r\n"
        "\t\tm_form.setItemBounds(1, new Rectangle(50, 30, 50, 14));\r\n"
        "\t}\r\n"
        "}\r\n";
    EXPECT_EQ(javaOf(templateBytes(aboutDialog(), false), "MyDialog"), expected);
    // The dialog has weight 400 and no italic, so the font style is 0 in the extended form too and
    // one text fits both.
    EXPECT_EQ(javaOf(templateBytes(aboutDialog(), true), "MyDialog"), expected);
}

TEST(JavaDialogWriter, TextsAreJavaLiteralsAndFieldsKeepTheirLines) {
    // The title has quotes, a backslash and a tab, which must be written as escapes to stay one
    // valid Java literal. The style lacks the 0x40 bit, so no setFont line is due.
    TestDialog dialog{0x80C80000, "Say \"hi\" \\ now\t!", 0, 0, 100, 50, 0, "", 400, 0,
                      {{0x81, "", "", 3, kChildVisible | WS_TABSTOP | 0x20, 0, 1, 2, 80, 12},
                       {0x81, "", "", 4, kChildVisible | WS_TABSTOP | 0x4, 0, 1, 2, 200, 40}}};
    std::string java = javaOf(templateBytes(dialog, false), "D");
    EXPECT_NE(java.find("\t\tm_form.setTitle(\"Say \\\"hi\\\" \\\\ now\\t!\");\r\n"), std::string::npos) << java;
    EXPECT_EQ(java.find("setFont"), std::string::npos) << java;
    // Style 0x20 becomes a separate setEchoChar line after the field is made; width 80 gives 80 /
    // 4 = 20 columns.
    EXPECT_NE(java.find("\t\t// EditBox\r\n\t\tcomp = m_form.addTextField(20);\r\n\t\tcomp.setEchoChar('*');\r\n"),
              std::string::npos)
        << java;
    // Rows come before columns: 40 / 8 = 5, then 200 / 4 = 50.
    EXPECT_NE(java.find("\t\tcomp = m_form.addTextArea(5, 50);\r\n"), std::string::npos) << java;
}

}  // namespace

}  // namespace DialogTemplateWalkerTestLocal
