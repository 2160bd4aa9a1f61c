/*
 * Walks a menu resource tree with one child iterator and produces either Java source or a live
 * pop-up menu. For source, a node's children are written first, with a numbered newMenu call for
 * each pop-up, and the methods of those pop-ups follow, recursively. Calls and methods match only
 * because both passes meet the pop-ups in the same order. For the live menu, each pop-up gets its
 * own MenuHelper, and the option bits set the enabled and checked state, which the source leaves
 * out.
 */
#include "winbin/dialogs/forms/MenuSource.h"

#include "io/Path.h"
#include "io/ReplacementFile.h"
#include "util/Vector.h"
#include "winbin/res/ResourceObjects.h"

namespace {

// Bits of a menu entry's option word.
constexpr uint16_t kGrayedOrDisabled = 0x03;  // MF_GRAYED, MF_DISABLED
constexpr uint16_t kChecked = 0x08;           // MF_CHECKED

// A pop-up of the tree, or null.
MenuResource* asPopup(Object* child) {
    return child && MenuResource::s_class.isKindOf(child) ? static_cast<MenuResource*>(child) : nullptr;
}

MenuItemResource* asItem(Object* child) {
    return child && MenuItemResource::s_class.isKindOf(child) ? static_cast<MenuItemResource*>(child) : nullptr;
}

// A null node or a node without a child list visits nothing. The list is held for the whole loop.
// A null entry does reach visit, where asPopup and asItem both turn it down.
template <class Visit>
void forEachChild(MenuResource* node, Visit visit) {
    SmartObject<VectorObject> children = node ? node->getChildren() : SmartObject<VectorObject>();
    for (int i = 0; children && i < children->size(); ++i) visit(static_cast<Object*>(children->get(i)));
}

// For these characters KeyEvent has a constant spelled VK_ plus the character itself, which is how
// writeShortcut builds the name.
bool isShortcutKey(char key) { return (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'); }

// The key and shift of a key text such as "Ctrl+Shift+S" after the tab;
// false when the text has none Java can name.
bool shortcutOf(const String& text, char* key, bool* shift) {
    // For "Save &As", a tab and "Ctrl+Shift+S", the tab is at 8, the key after the last '+' is
    // 'S', and "shift" is found at 14, so shift is true.
    int tab = text.indexOf('\t');
    if (tab < 0 || text.indexOf('+') < 0) return false;
    // A '+' that stands only before the tab gives no key, because the rest then still contains the
    // tab. "Ctrl+F5" leaves "F5", which is too long, and a text ending in '+' leaves nothing.
    String keyText = text.substring(text.lastIndexOf('+') + 1);
    if (keyText.length() != 1) return false;
    *key = keyText.toUpperCase().charAt(0);
    // On this false return *key already holds the rejected character and *shift is unset, so
    // callers may use them only after true.
    if (!isShortcutKey(*key)) return false;
    String lower = text.toLowerCase();
    int from = tab + 1;
    if (lower.indexOf(String("ctrl"), from) == from) ++from;
    *shift = lower.indexOf(String("shift"), from) >= 0;
    return true;
}

}  // namespace

String stripMenuText(const String& text) {
    String label = text;
    int amp = label.indexOf('&');
    if (amp >= 0) label = label.substring(0, amp - 1) + label.substring(amp + 1);
    // The tab is looked up after the '&' has gone, since removing it moves the tab.
    int tab = label.indexOf('\t');
    return tab >= 0 ? label.substring(0, tab - 1) : label;
}

// ---------------------------------------------------------------------------
// Java source

JavaMenuWriter::JavaMenuWriter(OutputStream* out)
    : m_nNextMenu(1), m_strContainerVar("container"), m_strMenuVar("menu"), m_strMenuItemVar("menuItem"),
      m_strShortcutVar("shortcut") {
    m_writer.setOutput(out);
}

void JavaMenuWriter::closeBlock() {
    m_writer.unindent();
    m_writer.writeLine("}");
}

// Leaves the class's brace open and the indent raised; the last closeBlock of writeMenuClass ends
// both.
void JavaMenuWriter::writeHeader(const String& className) {
    m_writer.writeLine("import java.awt.*;");
    m_writer.writeLine("import java.awt.event.KeyEvent;");
    m_writer.newLine();
    m_writer.writeLine(String("class ") + className);
    m_writer.writeLine("{");
    m_writer.indent();
}

void JavaMenuWriter::writeMenuClass(MenuResource* menu, const String& className) {
    writeHeader(className);
    m_writer.writeLine("public static MenuBar init()");
    m_writer.writeLine("{");
    m_writer.indent();
    m_writer.writeLine("MenuBar menuBar = new MenuBar();");
    // Taken before writeChildren moves the counter on. With pop-ups File and Edit the calls are
    // newMenu1 and newMenu2; a pop-up inside File then becomes newMenu3, and the methods come out
    // in the order 1, 3, 2.
    uint32_t first = m_nNextMenu;
    writeChildren(menu, String("menuBar"), false);
    m_writer.writeLine("return menuBar;");
    closeBlock();
    // The pop-up methods start after init is closed, because Java methods cannot nest. A null menu
    // still gives a complete class with an empty menu bar.
    writeSubMenus(menu, first);
    closeBlock();
}

void JavaMenuWriter::writeChildren(MenuResource* node, const String& container, bool shortcutDeclared) {
    // The variables are declared once per method and assigned again for each child, so a child
    // must be added to the container before the next one is written.
    m_writer.writeDeclaration(String("Menu"), m_strMenuVar);
    m_writer.writeDeclaration(String("MenuItem"), m_strMenuItemVar);
    if (!shortcutDeclared) m_writer.writeDeclaration(String("MenuShortcut"), m_strShortcutVar);
    forEachChild(node, [&](Object* child) {
        if (asPopup(child)) {
            // Only pop-ups use up a number; items and separators leave the counter alone, just as
            // writeSubMenus skips them.
            uint32_t number = m_nNextMenu++;
            m_writer.writeComment(String("Sub Menu"));
            m_writer.writeLine(m_strMenuVar + " = newMenu" + String::valueOf(static_cast<int>(number)) + "();");
            m_writer.writeLine(container + ".add(" + m_strMenuVar + ");");
        } else if (MenuItemResource* item = asItem(child)) {
            if (item->isSeparator()) {
                m_writer.writeComment(String("Separator"));
                m_writer.writeLine(container + ".addSeparator();");
                // Leaves only this visit; the loop goes on with the next child.
                return;
            }
            writeMenuItem(item);
            m_writer.writeLine(container + ".add(" + m_strMenuItemVar + ");");
        }
    });
}

void JavaMenuWriter::writeMenuItem(MenuItemResource* item) {
    String text = item->getText();
    m_writer.writeComment(String("MenuItem"));
    m_writer.writeAssignmentStart(m_strMenuItemVar);
    m_writer.write("new MenuItem(");
    m_writer.writeQuoted(stripMenuText(text));
    m_writer.endCall();
    // Uses the full text, since the label has lost its key text. writeShortcut has to write its
    // assignment before the line that uses the variable.
    if (writeShortcut(text)) m_writer.writeLine(m_strMenuItemVar + ".setShortcut(" + m_strShortcutVar + ");");
    m_writer.writeMethodCall(m_strMenuItemVar, String("setActionCommand"), false);
    // The resource id becomes the action command in decimal, so id 40001 is the string "40001".
    m_writer.writeQuoted(String::valueOf(static_cast<int>(item->getId())));
    m_writer.endCall();
}

bool JavaMenuWriter::writeShortcut(const String& text) {
    char key = 0;
    bool shift = false;
    // The test precedes all output, so a text without a usable key leaves no half-written line.
    if (!shortcutOf(text, &key, &shift)) return false;
    m_writer.writeAssignmentStart(m_strShortcutVar);
    m_writer.write(String("new MenuShortcut(KeyEvent.VK_") + String(key, 1));
    m_writer.writeComma();
    m_writer.writeBoolean(shift);
    m_writer.endCall();
    return true;
}

void JavaMenuWriter::writeNewMenu(MenuResource* popup, uint32_t number) {
    String text = popup->getText();
    m_writer.newLine();
    m_writer.writeLine(String("public static Menu newMenu") + String::valueOf(static_cast<int>(number)) + "()");
    m_writer.writeLine("{");
    m_writer.indent();
    m_writer.writeComment(String("MenuResource"));
    m_writer.writeAssignmentStart(String("Menu ") + m_strContainerVar);
    m_writer.write("new Menu(");
    m_writer.writeQuoted(stripMenuText(text));
    m_writer.endCall();
    // The pop-up's own shortcut comes before the children's declarations,
    // so its method declares the variable first.
    char key = 0;
    bool shift = false;
    // Parsed here only to decide on the declaration; writeShortcut parses the text again for the
    // values.
    bool hasShortcut = shortcutOf(text, &key, &shift);
    if (hasShortcut) {
        m_writer.writeDeclaration(String("MenuShortcut"), m_strShortcutVar);
        writeShortcut(text);
        m_writer.writeLine(m_strContainerVar + ".setShortcut(" + m_strShortcutVar + ");");
    }
    m_writer.writeComment(String("Add children"));
    uint32_t first = m_nNextMenu;
    // Passing hasShortcut on keeps writeChildren from declaring the variable a second time, which
    // Java rejects within one method.
    writeChildren(popup, m_strContainerVar, hasShortcut);
    m_writer.writeLine(String("return ") + m_strContainerVar + ";");
    closeBlock();
    writeSubMenus(popup, first);
}

// A node's direct pop-ups were numbered one after the other by its
// children block, so they take first, first + 1, ... here.
void JavaMenuWriter::writeSubMenus(MenuResource* node, uint32_t first) {
    uint32_t number = first;
    forEachChild(node, [&](Object* child) {
        if (MenuResource* popup = asPopup(child)) writeNewMenu(popup, number++);
    });
}

void writeMenuSource(MenuResource* menu, const String& className, OutputStream* out) {
    // A new writer for each call starts the numbering at newMenu1 again.
    JavaMenuWriter(out).writeMenuClass(menu, className);
}

bool saveMenuSource(MenuResource* menu, const String& path) {
    String className = Path::getName(path);
    replaceFile(path, [&](OutputStream* out) { writeMenuSource(menu, className, out); });
    return true;
}

// ---------------------------------------------------------------------------
// The live pop-up menu

SmartObject<PopupMenu> createMenuPopup(MenuResource* menu) {
    MenuHelper helper;
    // The pop-up must exist before the children are added through the helper.
    helper.newPopup();
    addMenuResourceChildren(helper, menu);
    return SmartObject<PopupMenu>(helper.getPopup());
}

void addMenuResourceChildren(MenuHelper& helper, MenuResource* menu) {
    forEachChild(menu, [&](Object* child) {
        if (MenuResource* popup = asPopup(child)) {
            SmartObject<Menu> added = helper.addMenu(popup->getText());
            added->setEnabled((popup->getFlags() & kGrayedOrDisabled) == 0);
            // The inner helper adds to the new menu, so deeper entries land there and not beside
            // it; added keeps that menu alive during the recursion.
            MenuHelper inner(added.get());
            addMenuResourceChildren(inner, popup);
        } else if (MenuItemResource* item = asItem(child)) {
            addMenuResourceItem(helper, item);
        }
    });
}

// An item shows its option word: grayed or disabled, and checked.
void addMenuResourceItem(MenuHelper& helper, MenuItemResource* item) {
    if (item->isSeparator()) {
        helper.addSeparator();
        return;
    }
    // Every item is made as a check item, checked or not, so that setState can apply. Flags 0x09
    // give a disabled, checked item: 0x09 & 0x03 is 1 and 0x09 & 0x08 is 8.
    SmartObject<MenuItem> added = helper.addCheckItem(item->getText(), item->getId());
    added->setEnabled((item->getFlags() & kGrayedOrDisabled) == 0);
    added->setState((item->getFlags() & kChecked) != 0);
}
