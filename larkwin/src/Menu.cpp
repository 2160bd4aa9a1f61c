/*
 * Keeps the model of menus as reference-counted trees of items, free of widgets, and gives the
 * ways to build, search and update them. A Menu holds one reference to each of its items, and as a
 * Menu is itself a MenuItem, a submenu is stored like an ordinary entry. MenuHelper holds a
 * reference to one menu and passes work on to it; with no menu set, its calls do nothing or return
 * an empty result. readMenuTemplate builds the same tree from binary template data.
 */
#include "larkwin/Menu.h"

#include <cstdlib>
#include <cstring>

#include "io/ByteReader.h"
#include "memory/Memory.h"

const IID IID_PopupMenu = {0x5A3C0010, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x10}};
static RegisterIIDHelper s_registerPopupMenu("PopupMenu", &IID_PopupMenu);

LARK_IMPLEMENT_CLASS(MenuItem, CodeObject)
LARK_IMPLEMENT_CLASS(CheckboxMenuItem, MenuItem)
LARK_IMPLEMENT_CLASS(Menu, MenuItem)
LARK_IMPLEMENT_CLASS(PopupMenu, Menu)
LARK_BEGIN_INTERFACE_MAP(PopupMenu, CodeObject)
LARK_INTERFACE_SELF(PopupMenu)
LARK_END_INTERFACE_MAP()

// --- Items -----------------------------------------------------------------

MenuItem* MenuItem::newSeparator() {
    // The caller owns the reference that comes with the new item and must release it, as
    // addSeparator does once the menu has taken its own.
    MenuItem* item = new MenuItem;
    item->m_bSeparator = true;
    return item;
}

// The command is the id in decimal, the same form in which a chosen item's id is sent on, so a
// listener can compare the two.
String MenuItem::getActionCommand() const { return String::valueOf(m_nId); }

// --- Menus -----------------------------------------------------------------

Menu::~Menu() { removeAll(); globalFree(m_pItems); }

void Menu::insert(int index, MenuItem* item) {
    if (!item) return;
    // An index out of range appends instead of failing: inserting at -1 or at 10 into a menu of 3
    // puts the item at 3.
    if (index < 0 || index > m_nCount) index = m_nCount;
    if (m_nCount == m_nCapacity) {
        // Room starts at 8 and doubles, to 16, 32 and so on, so a run of adds seldom copies the
        // array.
        int capacity = m_nCapacity ? m_nCapacity * 2 : 8;
        MenuItem** items = static_cast<MenuItem**>(globalAlloc(sizeof(MenuItem*) * capacity));
        if (m_nCount) std::memcpy(items, m_pItems, sizeof(MenuItem*) * m_nCount);
        globalFree(m_pItems);
        m_pItems = items;
        m_nCapacity = capacity;
    }
    // The ranges overlap, which memmove allows and memcpy does not. With 5 items and index 2,
    // three pointers move up by one.
    std::memmove(m_pItems + index + 1, m_pItems + index, sizeof(MenuItem*) * (m_nCount - index));
    item->AddRef();
    m_pItems[index] = item;
    ++m_nCount;
}

void Menu::add(MenuItem* item) { insert(m_nCount, item); }

void Menu::addSeparator() {
    MenuItem* separator = MenuItem::newSeparator();
    add(separator);
    separator->Release();
}

void Menu::remove(int index) {
    if (index < 0 || index >= m_nCount) return;
    MenuItem* item = m_pItems[index];
    std::memmove(m_pItems + index, m_pItems + index + 1, sizeof(MenuItem*) * (m_nCount - index - 1));
    --m_nCount;
    // Released last, since this may destroy the item: by now the array and the count no longer
    // refer to it.
    item->Release();
}

// Goes from the end, so no pointers have to be moved down. The destructor relies on this to give
// back the references before it frees the array.
void Menu::removeAll() {
    while (m_nCount > 0) remove(m_nCount - 1);
}

// The pointer comes without a reference of its own, so a caller that keeps it past the item's
// removal must add one.
MenuItem* Menu::getItem(int index) const { return index >= 0 && index < m_nCount ? m_pItems[index] : nullptr; }

// --- The helper --------------------------------------------------------------

MenuHelper::MenuHelper(Menu* menu) : m_pMenu(menu) {
    if (m_pMenu) m_pMenu->AddRef();
}

MenuHelper::~MenuHelper() {
    if (m_pMenu) m_pMenu->Release();
}

void MenuHelper::setMenu(Menu* menu) {
    if (menu == m_pMenu) return;
    // The new menu is referenced before the old one is released: it may be a submenu that only the
    // old menu keeps alive.
    if (menu) menu->AddRef();
    if (m_pMenu) m_pMenu->Release();
    m_pMenu = menu;
}

void MenuHelper::newPopup() {
    PopupMenu* popup = new PopupMenu;
    setMenu(popup);
    // setMenu has taken its own reference, so the one from creation is given back and the helper
    // is left as the popup's owner.
    popup->Release();
}

PopupMenu* MenuHelper::getPopup() const {
    return m_pMenu && PopupMenu::s_class.isKindOf(m_pMenu) ? static_cast<PopupMenu*>(m_pMenu) : nullptr;
}

SmartObject<MenuItem> MenuHelper::addItem(const String& text, int id) {
    // The item is made and returned even when there is no menu to add it to; then the returned
    // reference alone keeps it alive.
    SmartObject<MenuItem> item = makeObject<MenuItem>(text, id);
    if (m_pMenu) m_pMenu->add(item);
    return item;
}

SmartObject<MenuItem> MenuHelper::addCheckItem(const String& text, int id) {
    SmartObject<MenuItem> item = makeObject<CheckboxMenuItem>(text, id);
    if (m_pMenu) m_pMenu->add(item);
    return item;
}

void MenuHelper::addSeparator() {
    if (m_pMenu) m_pMenu->addSeparator();
}

SmartObject<Menu> MenuHelper::addMenu(const String& text) {
    SmartObject<Menu> menu = makeObject<Menu>(text);
    if (m_pMenu) m_pMenu->add(menu);
    return menu;
}

void MenuHelper::addAll(Menu* other) {
    // Adding a menu to itself is refused because the count is read again on each pass, and the
    // loop would never catch up with it.
    if (!m_pMenu || !other || other == m_pMenu) return;
    // The items are shared, not copied, so a later change of state shows in both menus.
    for (int i = 0; i < other->getItemCount(); ++i) m_pMenu->add(other->getItem(i));
}

static MenuItem* findIn(Menu* menu, int id) {
    for (int i = 0; i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        // The search goes into a submenu where it stands, so the first match in display order
        // wins. A submenu's own id is not compared, and separators are passed over.
        if (Menu* sub = item->asMenu()) {
            if (MenuItem* found = findIn(sub, id)) return found;
        } else if (!item->isSeparator() && item->getId() == id) {
            return item;
        }
    }
    return nullptr;
}

MenuItem* MenuHelper::findItem(int id) const { return m_pMenu ? findIn(m_pMenu, id) : nullptr; }

void MenuHelper::remove(int index) {
    if (m_pMenu) m_pMenu->remove(index);
}

int MenuHelper::getItemCount() const { return m_pMenu ? m_pMenu->getItemCount() : 0; }

String MenuHelper::getText(int index) const {
    MenuItem* item = m_pMenu ? m_pMenu->getItem(index) : nullptr;
    return item ? item->getText() : String();
}

void MenuHelper::setItemState(MenuItem* item, int state) {
    if (!item) return;
    // A checked item is also enabled. A state other than STATE_ENABLED and STATE_CHECKED leaves
    // the item disabled and unchecked.
    item->setEnabled(state == STATE_ENABLED || state == STATE_CHECKED);
    item->setState(state == STATE_CHECKED);
}

void MenuHelper::setState(int id, int state) { setItemState(findItem(id), state); }

void MenuHelper::updateState(Menu* menu, ActionListenerEx* listener) {
    if (!menu || !listener) return;
    for (int i = 0; i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        // For a submenu only the entries inside it are asked about; the enabled state of the
        // submenu itself stays as it was.
        if (Menu* sub = item->asMenu())
            updateState(sub, listener);
        else if (!item->isSeparator())
            setItemState(item, listener->getState(item->getActionCommand()));
    }
}

// --- Menu templates ------------------------------------------------------------

namespace {

// A menu template: a header (version 0, the size of what follows it), then
// items: 16-bit flags, a 16-bit id unless the item opens a popup, and its
// NUL-ended UTF-16 text; a popup's items follow it, its last flagged 0x80.
class TemplateReader {
public:
    TemplateReader(const uint8_t* data, uint32_t size) : m_reader(data, size) {}

    bool readHeader() {
        uint16_t version, headerSize;
        if (!read16(&version) || !read16(&headerSize) || version != 0) return false;
        // The size in the header says how many bytes to pass over, so a header with extra data
        // before the items is still read.
        return m_reader.skip(headerSize);
    }

    // Reads items until the one flagged as last of its level.
    bool readLevel(Menu* into, int depth) {
        // Limits the recursion that nested popups in the data can cause. The top level is depth 0,
        // so levels 0 to 16 are read and a deeper one fails the whole template.
        if (depth > kMaxDepth) return false;
        for (;;) {
            uint16_t flags, id = 0;
            if (!read16(&flags)) return false;
            bool popup = (flags & 0x10) != 0;
            if (!popup && !read16(&id)) return false;
            String text;
            if (!readText(&text)) return false;
            if (popup) {
                SmartObject<Menu> menu = makeObject<Menu>(text);
                // The submenu is filled before it is added, so a failure inside it leaves nothing
                // half read in the parent.
                if (!readLevel(menu, depth + 1)) return false;
                into->add(menu);
            } else if ((flags & kSeparatorFlag) || ((flags & ~0x80u) == 0 && id == 0 && text.isEmpty())) {
                // Besides the separator flag, an entry with no id, no text and no flag but the end
                // mark counts as a separator, so flags of 0x80 alone give a separator that closes
                // its level.
                into->addSeparator();
            } else {
                SmartObject<MenuItem> item = makeObject<CheckboxMenuItem>(text, id);
                // Either of the two low bits disables the item. Flags of 0x89, which is 0x80 +
                // 0x08 + 0x01, give a disabled, checked item that is the last of its level.
                item->setEnabled((flags & 0x03) == 0);  // MF_GRAYED, MF_DISABLED
                item->setState((flags & 0x08) != 0);     // MF_CHECKED
                into->add(item);
            }
            // Tested after the item is added, as the flagged item still belongs to the level. For
            // a popup these are its own flags; the end marks inside it were used up by the nested
            // call.
            if (flags & 0x80) return true;
        }
    }

private:
    static constexpr int kMaxDepth = 16;
    static constexpr uint16_t kSeparatorFlag = 0x800;

    bool read16(uint16_t* out) { return m_reader.readU16(out); }

    // NUL-ended UTF-16; code units above 255 become '?', as the C locale's
    // conversion to 8-bit text does.
    bool readText(String* out) {
        char buffer[512];
        int length = 0;
        for (;;) {
            uint16_t unit;
            if (!read16(&unit)) return false;
            if (unit == 0) break;
            // A text of exactly 512 units passes, because its NUL is met before this test. One
            // unit more fails the template, and the text is not cut short.
            if (length == static_cast<int>(sizeof buffer)) return false;
            buffer[length++] = unit <= 0xFF ? static_cast<char>(unit) : '?';
        }
        *out = String(buffer, length);
        return true;
    }

    ByteReader m_reader;
};

}  // namespace

bool readMenuTemplate(const uint8_t* data, uint32_t size, Menu* out) {
    if (!data || !out) return false;
    // The items go to a temporary menu first, so bad data leaves the caller's menu untouched. On
    // success they are appended after what it already holds.
    SmartObject<Menu> read = makeObject<Menu>();
    TemplateReader reader(data, size);
    if (!reader.readHeader() || !reader.readLevel(read, 0)) return false;
    for (int i = 0; i < read->getItemCount(); ++i) out->add(read->getItem(i));
    return true;
}

void registerMenuClasses() {
    MenuItem::registerClass();
    CheckboxMenuItem::registerClass();
    Menu::registerClass();
    PopupMenu::registerCodeObject();
}
