// The menu model: items, check items, menus, pop-up menus and the helper
// that builds them and keeps their states. The model is the truth; the
// widgets are made from it whenever a menu opens.
#pragma once

#include "larkwin/Events.h"

class Menu;
class Component;

// A command item; its command text is the decimal command id. A separator
// is an item of its own kind with no text and id 0.
class LARKWIN_API MenuItem : public CodeObject {
    LARK_DECLARE_CLASS(MenuItem)
public:
    MenuItem() : m_nId(0), m_bEnabled(true), m_bChecked(false), m_bSeparator(false) {}
    MenuItem(const String& text, int id) : m_strText(text), m_nId(id), m_bEnabled(true), m_bChecked(false), m_bSeparator(false) {}
    static MenuItem* newSeparator();

    String getText() const { return m_strText; }
    void setText(const String& text) { m_strText = text; }
    int getId() const { return m_nId; }
    String getActionCommand() const;
    bool isSeparator() const { return m_bSeparator; }
    bool isEnabled() const { return m_bEnabled; }
    void setEnabled(bool enabled) { m_bEnabled = enabled; }
    // Only check items show a check mark.
    virtual bool isCheckable() const { return false; }
    bool getState() const { return m_bChecked; }
    void setState(bool checked) { m_bChecked = checked && isCheckable(); }
    virtual Menu* asMenu() { return nullptr; }
    String toString() const override { return m_strText; }

protected:
    String m_strText;
    int m_nId;
    bool m_bEnabled;
    bool m_bChecked;
    bool m_bSeparator;
};

class LARKWIN_API CheckboxMenuItem : public MenuItem {
    LARK_DECLARE_CLASS(CheckboxMenuItem)
public:
    CheckboxMenuItem() {}
    CheckboxMenuItem(const String& text, int id) : MenuItem(text, id) {}
    bool isCheckable() const override { return true; }
};

// A menu is an item too, so menus nest. It holds a reference to each item.
class LARKWIN_API Menu : public MenuItem {
    LARK_DECLARE_CLASS(Menu)
public:
    Menu() {}
    explicit Menu(const String& text) : MenuItem(text, 0) {}
    ~Menu() override;

    void add(MenuItem* item);
    void insert(int index, MenuItem* item);
    void addSeparator();
    void remove(int index);
    void removeAll();
    int getItemCount() const { return m_nCount; }
    // The item at an index, no reference added; null past the end.
    MenuItem* getItem(int index) const;
    Menu* asMenu() override { return this; }

private:
    MenuItem** m_pItems = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
};

// A menu shown on its own at a point (context menus).
class LARKWIN_API PopupMenu : public Menu {
    LARK_DECLARE_CLASS(PopupMenu)
    LARK_DECLARE_INTERFACE_MAP()
public:
    PopupMenu() {}
};

extern LARKWIN_API const IID IID_PopupMenu;

// Builds and updates menus; holds a reference to the menu it works on.
class LARKWIN_API MenuHelper {
public:
    MenuHelper() : m_pMenu(nullptr) {}
    explicit MenuHelper(Menu* menu);
    ~MenuHelper();
    MenuHelper(const MenuHelper&) = delete;
    MenuHelper& operator=(const MenuHelper&) = delete;

    // Starts a fresh pop-up menu and works on it.
    void newPopup();
    // The menu worked on when it is a pop-up menu, else null; no reference.
    PopupMenu* getPopup() const;
    Menu* getMenu() const { return m_pMenu; }
    void setMenu(Menu* menu);

    // The new item, one reference for the caller.
    SmartObject<MenuItem> addItem(const String& text, int id);
    SmartObject<MenuItem> addCheckItem(const String& text, int id);
    void addSeparator();
    // A new sub-menu appended under the text; a second helper fills it.
    SmartObject<Menu> addMenu(const String& text);
    // Appends every item of another menu (the items are shared).
    void addAll(Menu* other);
    // The first item with the command id, searching sub-menus; no reference.
    MenuItem* findItem(int id) const;
    void remove(int index);
    int getItemCount() const;
    String getText(int index) const;

    // Sets enabled and checked from a command state: enabled for 1 and 2,
    // checked for 2 on check items.
    void setState(int id, int state);
    static void setItemState(MenuItem* item, int state);
    // Asks the listener the state of every command item, sub-menus included.
    static void updateState(Menu* menu, ActionListenerEx* listener);

    // Shows the menu modally at (x, y) of the owner, or at the pointer for
    // (-1, -1). The chosen command goes to the listener as an ActionEvent and
    // is answered; 0 when the menu was dismissed.
    int show(Component* owner, int x, int y, ActionListener* listener);

private:
    Menu* m_pMenu;
};

// Reads a menu template (the Windows RT_MENU layout) into the menus of a bar,
// appended to out in order. Command items become check items, as every item
// of a menu resource can carry a check mark. False for a damaged template,
// which adds nothing.
LARKWIN_API bool readMenuTemplate(const uint8_t* data, uint32_t size, Menu* out);

LARKWIN_API void registerMenuClasses();
