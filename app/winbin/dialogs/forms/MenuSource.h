// The two outputs of a menu resource tree (a MenuResource for the menu and
// each pop-up, a MenuItemResource for each item): a live pop-up menu of the
// window layer, whose texts keep their '&' and key text, and Java AWT
// source: a class whose static init builds the MenuBar, and one static
// newMenu method per pop-up, numbered from 1 in the order the pop-ups are
// met. In the source a label loses its first '&' and the key text after a
// tab; a key text ending in "+" and one letter or digit becomes a
// MenuShortcut (with shift when the key text holds "shift").
#pragma once

#include "codemodel/CodeWriter.h"
#include "larkwin/Menu.h"

class MenuItemResource;
class MenuResource;
class OutputStream;

class JavaMenuWriter {
public:
    explicit JavaMenuWriter(OutputStream* out);
    JavaMenuWriter(const JavaMenuWriter&) = delete;
    JavaMenuWriter& operator=(const JavaMenuWriter&) = delete;

    void writeMenuClass(MenuResource* menu, const String& className);

private:
    void writeHeader(const String& className);
    // The declarations, then each child; shortcutDeclared: the method has
    // declared the shortcut variable already.
    void writeChildren(MenuResource* node, const String& container, bool shortcutDeclared);
    void writeMenuItem(MenuItemResource* item);
    // The shortcut assignment of a one-character key text; false (and
    // nothing written) for none.
    bool writeShortcut(const String& text);
    void writeNewMenu(MenuResource* popup, uint32_t number);
    void writeSubMenus(MenuResource* node, uint32_t first);
    void closeBlock();

    CodeWriter m_writer;
    uint32_t m_nNextMenu;
    String m_strContainerVar;
    String m_strMenuVar;
    String m_strMenuItemVar;
    String m_strShortcutVar;
};

void writeMenuSource(MenuResource* menu, const String& className, OutputStream* out);
// The class is named after the file; file-system exceptions reach the caller.
bool saveMenuSource(MenuResource* menu, const String& path);
// The text without its first '&' and without what follows a tab.
String stripMenuText(const String& text);

// A live pop-up menu of the resource's pop-ups and items, owned by the caller.
SmartObject<PopupMenu> createMenuPopup(MenuResource* menu);
void addMenuResourceChildren(MenuHelper& helper, MenuResource* menu);
void addMenuResourceItem(MenuHelper& helper, MenuItemResource* item);
