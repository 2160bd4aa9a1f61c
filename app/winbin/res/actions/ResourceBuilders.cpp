/*
 * Turns dialog and menu resources into live forms and popup menus, or into Java AWT source. For
 * dialogs, readControls reduces each template item to a ControlInfo, from which createDialogForm
 * adds components and writeDialogJava prints constructor calls, so both work from the same kinds
 * and titles. For menus, addMenuChildren recurses into a MenuHelper, while JavaMenuWriter queues
 * the submenus and writes one method for each. The save functions run the writers inside
 * replaceFile and name the class after the file.
 */
#include "winbin/res/actions/ResourceBuilders.h"

#include <string>

#include "codemodel/CodeWriter.h"
#include "io/FileSystem.h"
#include "io/ReplacementFile.h"
#include "lang/Throwable.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Forms.h"
#include "larkwin/Layouts.h"
#include "larkwin/Menu.h"
#include "larkwin/Values.h"
#include "util/Vector.h"
#include "winbin/dialogs/Win32DialogTemplate.h"
#include "winbin/res/ResourceObjects.h"
#include "winbin/res/ResourceTables.h"

namespace {

// A first word of 0xFFFF in a template's class or title field means that a 16-bit ordinal follows
// instead of text.
constexpr uint16_t kOrdinal = 0xFFFF;
// The low four bits of a button's style hold one type number, not separate flags, so they are
// compared as a whole.
constexpr uint32_t kButtonTypeMask = 0xF;
constexpr uint32_t kEditMultiline = 0x4;

enum class ControlKind { button, defaultButton, checkbox, radio, group, textField, textArea, label, list, scrollbar, choice, other };

// The defaults describe an item too short to read: kind other, no text, and an empty rectangle at
// the origin. Coordinates are kept in the template's dialog units.
struct ControlInfo {
    ControlKind kind = ControlKind::other;
    String text;
    int x = 0, y = 0, cx = 0, cy = 0;
    uint32_t id = 0;
};

// Reads a little-endian 16-bit value byte by byte, so alignment does not matter. The sign is kept:
// FE FF reads as -2, for a control placed left of or above the origin.
int16_t shortAt(const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); }

// The offset after an ordinal-or-string field, at most size.
uint32_t skipField(const uint8_t* p, uint32_t size, uint32_t at) {
    // An ordinal takes four bytes, so FF FF 80 00 at offset 18 gives 22. If its second word is cut
    // off, the end of the bytes is returned.
    if (at + 2 <= size && (p[at] | p[at + 1] << 8) == kOrdinal) return at + 4 <= size ? at + 4 : size;
    while (at + 2 <= size && (p[at] | p[at + 1]) != 0) at += 2;
    // The loop stops on the zero word, which is skipped too: the text OK at offset 22 takes six
    // bytes and gives 28. Text without a terminator gives size, which leaves nothing for a
    // following field.
    return at + 2 <= size ? at + 2 : size;
}

// The class text picks the family and the style refines it. A button style of 0x50010009 has type
// 9, an automatic radio button, and becomes radio; types not listed become plain buttons.
ControlKind kindOf(const String& classText, uint32_t style) {
    if (classText.equals(String("Button"))) {
        switch (style & kButtonTypeMask) {
            case 1: return ControlKind::defaultButton;
            case 2: case 3: case 5: case 6: return ControlKind::checkbox;
            case 4: case 9: return ControlKind::radio;
            case 7: return ControlKind::group;
            default: return ControlKind::button;
        }
    }
    if (classText.equals(String("Edit"))) return style & kEditMultiline ? ControlKind::textArea : ControlKind::textField;
    if (classText.equals(String("Static"))) return ControlKind::label;
    if (classText.equals(String("List box"))) return ControlKind::list;
    if (classText.equals(String("Scroll bar"))) return ControlKind::scrollbar;
    if (classText.equals(String("Combo box"))) return ControlKind::choice;
    return ControlKind::other;
}

// The control's place, class and title, read inside its bytes.
ControlInfo readControl(Win32DialogItem* item) {
    ControlInfo info;
    const uint8_t* p = item->getData();
    uint32_t size = item->getSize();
    // Fixed part of an item before its class field: 18 bytes in the classic layout and 24 in the
    // extended one. The position starts at 8 or 12, since the extended item has a help identifier
    // ahead of its two style words.
    uint32_t header = item->isExtended() ? 24 : 18;
    uint32_t pos = item->isExtended() ? 12 : 8;
    if (size < header) return info;
    info.x = shortAt(p + pos), info.y = shortAt(p + pos + 2), info.cx = shortAt(p + pos + 4), info.cy = shortAt(p + pos + 6);
    info.id = item->getId();
    info.kind = kindOf(item->getClassText(), item->getStyle());
    // The title follows the class (an ordinal, or a string to its terminator).
    uint32_t at = skipField(p, size, header);
    // A title given as an ordinal names a resource, such as the icon of a static control, so the
    // text stays empty.
    if (at + 2 <= size && (p[at] | p[at + 1] << 8) != kOrdinal) info.text = utf16Text(p + at, size - at);
    return info;
}

// Stops at the first item the template cannot deliver and keeps the controls read so far.
std::vector<ControlInfo> readControls(Win32DialogTemplate* dialog) {
    std::vector<ControlInfo> controls;
    for (int i = 0; i < dialog->getItemCount(); ++i) {
        SmartObject<Win32DialogItem> item = dialog->getItem(i);
        if (!item) break;
        controls.push_back(readControl(item.get()));
    }
    return controls;
}

// Dialog units of the common 8-point font: 6 by 13 pixels to 4 by 8 units.
int pixelsX(int units) { return units * 3 / 2; }
// Multiplying before dividing keeps the precision: 14 units give 182 / 8 = 22 pixels, with the
// fraction dropped.
int pixelsY(int units) { return units * 13 / 8; }

// Frames, labels and unknown controls all become Label, which at least keeps their text and place
// in the generated dialog.
const char* javaClassOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::button: case ControlKind::defaultButton: return "Button";
        case ControlKind::checkbox: case ControlKind::radio: return "Checkbox";
        case ControlKind::textField: return "TextField";
        case ControlKind::textArea: return "TextArea";
        case ControlKind::list: return "List";
        case ControlKind::scrollbar: return "Scrollbar";
        case ControlKind::choice: return "Choice";
        default: return "Label";
    }
}

// Must agree with javaClassOf: the AWT classes List, Scrollbar and Choice have no constructor that
// takes a title, so a text argument would not compile.
bool takesText(ControlKind kind) {
    return kind != ControlKind::list && kind != ControlKind::scrollbar && kind != ControlKind::choice;
}

// A menu text without its '&' marks and key text.
String menuLabel(const String& text) {
    std::string out;
    for (int i = 0; i < text.length(); ++i) {
        char c = text.charAt(i);
        // Whatever follows the tab is the shortcut text and is dropped. "Save && E&xit\tCtrl+S"
        // gives "Save & Exit".
        if (c == '\t') break;
        if (c == '&') {
            // A doubled mark stands for one real '&', so the second is consumed here; a single
            // one, even at the end, just disappears.
            if (i + 1 < text.length() && text.charAt(i + 1) == '&') out.push_back('&'), ++i;
            continue;
        }
        out.push_back(c);
    }
    return String(out.data(), static_cast<int>(out.size()));
}

// Writes a menu bar class with one static method per popup. Calls to the methods are written first
// and the methods later, which works because queue fixes each number when the call is written. One
// writer serves one class, since the queue is not cleared.
class JavaMenuWriter {
public:
    explicit JavaMenuWriter(OutputStream* out) { m_writer.setOutput(out); }

    void writeClass(MenuResource* menu, const String& className) {
        m_writer.writeLine("import java.awt.*;");
        m_writer.newLine();
        m_writer.writeLine(String("public class ") + className);
        m_writer.writeLine("{");
        m_writer.indent();
        m_writer.writeLine("public static MenuBar init()");
        m_writer.writeLine("{");
        m_writer.indent();
        m_writer.writeLine("MenuBar bar = new MenuBar();");
        std::vector<MenuResource*> popups;
        SmartObject<VectorObject> children = menu->getChildren();
        // Only popups go on the bar; plain items at the top level are left out, as an AWT MenuBar
        // accepts menus alone.
        for (int i = 0; children && i < children->size(); ++i)
            if (auto* popup = dynamic_cast<MenuResource*>(static_cast<Object*>(children->get(i))))
                m_writer.writeLine(String("bar.add(") + queue(popup) + ");");
        m_writer.writeLine("return bar;");
        m_writer.unindent();
        m_writer.writeLine("}");
        // writeMenuMethod appends the submenus it meets to m_popups, so the size must be read
        // again on each pass and an iterator would not survive. With two popups on the bar, a
        // submenu of the first becomes newMenu3().
        for (size_t next = 0; next < m_popups.size(); ++next) writeMenuMethod(next);
        m_writer.unindent();
        m_writer.writeLine("}");
    }

private:
    // The method that builds the pop-up, numbered in the order met.
    String queue(MenuResource* popup) {
        m_popups.push_back(popup);
        // The number is the size after the push, so entry 0 is newMenu1; writeMenuMethod adds 1 to
        // its index to match.
        return String(("newMenu" + std::to_string(m_popups.size()) + "()").c_str());
    }

    void writeMenuMethod(size_t index) {
        // The pointer is copied out because queue may reallocate the vector while this method is
        // still using the popup.
        MenuResource* popup = m_popups[index];
        m_writer.writeLine(String(("static Menu newMenu" + std::to_string(index + 1) + "()").c_str()));
        m_writer.writeLine("{");
        m_writer.indent();
        m_writer.writeLine(String("Menu container = new Menu(") + javaLiteral(menuLabel(popup->getText())) + ");");
        SmartObject<VectorObject> children = popup->getChildren();
        for (int i = 0; children && i < children->size(); ++i) {
            Object* child = static_cast<Object*>(children->get(i));
            if (auto* sub = dynamic_cast<MenuResource*>(child))
                m_writer.writeLine(String("container.add(") + queue(sub) + ");");
            else if (auto* item = dynamic_cast<MenuItemResource*>(child))
                m_writer.writeLine(item->isSeparator() ? String("container.addSeparator();")
                                                       : String("container.add(new MenuItem(") +
                                                             javaLiteral(menuLabel(item->getText())) + "));");
        }
        m_writer.writeLine("return container;");
        m_writer.unindent();
        m_writer.writeLine("}");
    }

    CodeWriter m_writer;
    // Unowned pointers, which rely on the popups staying alive after the child list that supplied
    // them has been released.
    std::vector<MenuResource*> m_popups;
};

// Adds the children in order and recurses into submenus. Texts are passed on with their '&' marks
// and key text, unlike in the Java source, where menuLabel strips them.
void addMenuChildren(MenuHelper& helper, MenuResource* menu, int depth) {
    SmartObject<VectorObject> children = menu->getChildren();
    for (int i = 0; children && i < children->size(); ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        if (auto* sub = dynamic_cast<MenuResource*>(child)) {
            SmartObject<Menu> made = helper.addMenu(sub->getText());
            MenuHelper inner(made.get());
            // The depth limit bounds the recursion; a submenu beyond it still appears, but empty.
            if (depth < 64) addMenuChildren(inner, sub, depth + 1);
        } else if (auto* item = dynamic_cast<MenuItemResource*>(child)) {
            if (item->isSeparator())
                helper.addSeparator();
            else
                helper.addItem(item->getText(), item->getId());
        }
    }
}

String classNameOf(const String& path) {
    String name = path;
    int slash = name.lastIndexOf('/');
    int backslash = name.lastIndexOf('\\');
    // The later of the two separators wins, so paths that mix both work: "out/src\MyMenu.java"
    // leaves "MyMenu.java".
    if (backslash > slash) slash = backslash;
    if (slash >= 0) name = name.substring(slash + 1);
    int dot = name.lastIndexOf('.');
    // The test against 0 keeps a name that starts with its only dot from becoming empty.
    return dot > 0 ? name.substring(0, dot - 1) : name;
}

}  // namespace

String javaLiteral(const String& text) {
    std::string out("\"");
    // The cast to uint8_t keeps characters above 0x7F from being sign-extended where char is
    // signed: 0xE9 would otherwise arrive as 0xFFFFFFE9.
    for (int i = 0; i < text.length(); ++i) appendLiteralChar(out, static_cast<uint8_t>(text.charAt(i)));
    out.push_back('"');
    return String(out.data(), static_cast<int>(out.size()));
}

// ---------------------------------------------------------------------------
// Dialogs

SmartObject<JFormContainer> createDialogForm(DialogResource* dialog) {
    SmartObject<Win32DialogTemplate> made = dialog ? dialog->createTemplate() : SmartObject<Win32DialogTemplate>();
    // The smallest template headers are 26 bytes in the extended layout and 18 in the classic one;
    // a shorter template, or none, gives a null form.
    if (!made || made->getSize() < (made->isExtended() ? 26u : 18u)) return SmartObject<JFormContainer>();
    SmartObject<JFormContainer> form = makeObject<JFormContainer>();
    form->setTitle(made->getCaption());
    for (const ControlInfo& control : readControls(made.get())) {
        Component* added = nullptr;
        switch (control.kind) {
            case ControlKind::button: added = form->addButton(control.text, false, static_cast<int>(control.id)); break;
            case ControlKind::defaultButton: added = form->addButton(control.text, true, static_cast<int>(control.id)); break;
            case ControlKind::checkbox: added = form->addCheckbox(control.text); break;
            case ControlKind::radio: added = form->addRadioButton(control.text); break;
            case ControlKind::group: added = form->addFrame(control.text, 0); break;
            case ControlKind::textField: added = form->addTextField(0); break;
            case ControlKind::textArea: added = form->addTextArea(0, 0); break;
            case ControlKind::list: added = form->addListBox(0, false); break;
            case ControlKind::scrollbar: added = form->addScrollbar(control.cx > control.cy); break;
            case ControlKind::choice: added = form->addChoice(); break;
            case ControlKind::label: added = form->addLabel(control.text, 0); break;
            default: added = form->addStatic(control.text); break;
        }
        // The bounds are passed in the template's own units, without the pixel conversion that
        // writeDialogJava applies.
        if (added) added->setBounds(control.x, control.y, control.cx, control.cy);
    }
    return form;
}

// Returns false when the form or the window cannot be made, before anything is shown. The window
// is not modal, unlike the generated Java dialog.
bool showDialogResource(DialogResource* dialog) {
    SmartObject<JFormContainer> form = createDialogForm(dialog);
    if (!form) return false;
    SmartObject<Object> window = globalRuntime()->createObject(String("JDialog"));
    SmartInterface<Dialog, &IID_Dialog> shown(static_cast<IUnknown*>(window.get()));
    if (!shown) return false;
    shown->setModal(false);
    shown->setLayout(makeObject<BorderLayout>(0, 0).get());
    shown->add(form.get(), "Center");
    shown->setTitle(form->getTitle());
    // The form is already inside the window when addNotify runs, and its preferred size is asked
    // for after that to set the window's size before it is shown.
    shown->addNotify();
    SmartObject<Dimension> size = SmartObject<Dimension>::adopt(new Dimension(form->getPreferredSize()));
    shown->setSize(size->m_nWidth, size->m_nHeight);
    shown->show();
    return true;
}

// A null dialog or template still gives a complete class, with an empty title and no controls.
void writeDialogJava(DialogResource* dialog, const String& className, OutputStream* out) {
    SmartObject<Win32DialogTemplate> made = dialog ? dialog->createTemplate() : SmartObject<Win32DialogTemplate>();
    CodeWriter writer;
    writer.setOutput(out);
    writer.writeLine("import java.awt.*;");
    writer.newLine();
    writer.writeLine(String("public class ") + className + " extends Dialog");
    writer.writeLine("{");
    writer.indent();
    writer.writeLine(String("public ") + className + "(Frame parent)");
    writer.writeLine("{");
    writer.indent();
    writer.writeLine(String("super(parent, ") + javaLiteral(made ? made->getCaption() : String()) + ", true);");
    // Without a layout manager AWT leaves the components where setBounds puts them; a layout would
    // move them.
    writer.writeLine("setLayout(null);");
    int number = 0;
    for (const ControlInfo& control : made ? readControls(made.get()) : std::vector<ControlInfo>()) {
        // Variables are named c1, c2 and so on by position, because control identifiers may repeat
        // or be missing from the title text.
        std::string name = "c" + std::to_string(++number);
        String type(javaClassOf(control.kind));
        String arguments = takesText(control.kind) ? javaLiteral(control.text) : String();
        writer.writeLine(type + " " + name.c_str() + " = new " + type + "(" + arguments + ");");
        writer.writeLine(String((name + ".setBounds(" + std::to_string(pixelsX(control.x)) + ", " +
                                 std::to_string(pixelsY(control.y)) + ", " + std::to_string(pixelsX(control.cx)) + ", " +
                                 std::to_string(pixelsY(control.cy)) + ");").c_str()));
        writer.writeLine(String(("add(" + name + ");").c_str()));
    }
    writer.unindent();
    writer.writeLine("}");
    writer.unindent();
    writer.writeLine("}");
}

// Java requires a public class to carry the name of its file, so the class name comes from the
// path. Exceptions are thrown as pointers, so the handler has to release the one it catches before
// it reports false.
bool saveDialogJava(DialogResource* dialog, const String& path) {
    try {
        replaceFile(path, [&](OutputStream* out) { writeDialogJava(dialog, classNameOf(path), out); });
        return true;
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Menus

SmartObject<Menu> createMenuPopup(MenuResource* menu) {
    // A null menu gives an empty popup rather than a null one.
    MenuHelper helper;
    helper.newPopup();
    if (menu) addMenuChildren(helper, menu, 0);
    return SmartObject<Menu>(helper.getMenu());
}

// A null menu writes nothing at all, not even an empty class.
void writeMenuJava(MenuResource* menu, const String& className, OutputStream* out) {
    if (!menu) return;
    JavaMenuWriter(out).writeClass(menu, className);
}

// Unlike saveDialogJava, this lets an exception from replaceFile or the writer pass to the caller.
void saveMenuJava(MenuResource* menu, const String& path) {
    replaceFile(path, [&](OutputStream* out) { writeMenuJava(menu, classNameOf(path), out); });
}
