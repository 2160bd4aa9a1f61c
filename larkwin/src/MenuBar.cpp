/*
 * Turns the menu model into Qt menus and sends the chosen ids back. A JMenuBarEx keeps its
 * top-level menus inside one hidden Menu and makes its MenuBarPeer on demand; changes to the list
 * of menus then rebuild the peer, while changes inside a menu appear when it next opens. A choice
 * runs from the QAction through the callback to itemChosen and on to the target as a command.
 * MenuHelper::show uses the same filling for pop-up menus, but waits for the choice and returns
 * it.
 */
#include "larkwin/MenuBar.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <functional>

#include "MenuBarPeer.h"
#include "Peers.h"
#include "larkwin/Frame.h"
#include "larkwin/Testing.h"

const IID IID_MenuBar = {0x5A3C0050, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x50}};
static RegisterIIDHelper s_registerMenuBar("MenuBar", &IID_MenuBar);

LARK_IMPLEMENT_CLASS(JMenuBarEx, CodeObject)
LARK_BEGIN_INTERFACE_MAP(JMenuBarEx, CodeObject)
LARK_INTERFACE(JMenuBarEx, MenuBar)
LARK_END_INTERFACE_MAP()

// --- Widgets from the model ---------------------------------------------------------

// The menu is made again each time it opens, so it always shows the model's
// items, texts and states. An item's check mark shows only while checked.
void fillMenu(QMenu* menu, Menu* model, const std::function<void(int)>& chosen) {
    // clear() removes the actions but not the QMenu children behind submenus, which would pile up
    // with each opening, so they are deleted first.
    qDeleteAll(menu->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    menu->clear();
    for (int i = 0; i < model->getItemCount(); ++i) {
        MenuItem* item = model->getItem(i);
        if (item->isSeparator()) {
            menu->addSeparator();
        } else if (Menu* sub = item->asMenu()) {
            QMenu* child = menu->addMenu(toQString(sub->getText()));
            child->setEnabled(sub->isEnabled());
            // Nested menus are filled here, in one go with their parent, and get no refresh
            // handler of their own.
            fillMenu(child, sub, chosen);
        } else {
            QAction* action = menu->addAction(toQString(item->getText()));
            action->setEnabled(item->isEnabled());
            if (item->getState()) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            int id = item->getId();
            action->setData(id);
            // The id is captured by value, so the action does not need the model item later. With
            // the menu as context, the connection ends when the menu is destroyed.
            QObject::connect(action, &QAction::triggered, menu, [chosen, id] { chosen(id); });
        }
    }
}

MenuBarPeer::MenuBarPeer(JMenuBarEx* bar) : m_pBar(bar), m_widget(new QMenuBar) { rebuild(); }

// The QPointer is null if Qt has already deleted the bar along with its window, and deleting null
// does nothing.
MenuBarPeer::~MenuBarPeer() { delete m_widget.data(); }

void MenuBarPeer::rebuild() {
    QMenuBar* bar = m_widget.data();
    if (!bar) return;
    qDeleteAll(bar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly));
    bar->clear();
    JMenuBarEx* owner = m_pBar;
    for (int i = 0; i < owner->getMenuCount(); ++i) {
        // This reference is captured by the handler below, so the model menu lives as long as the
        // QMenu that shows it, even after it is removed from the bar.
        SmartObject<Menu> model(owner->getMenu(i));
        QMenu* menu = bar->addMenu(toQString(model->getText()));
        auto chosen = [owner](int id) { owner->itemChosen(id); };
        fillMenu(menu, model, chosen);
        // The handler repeats the fill just before each opening, so texts and states changed since
        // then are shown without a rebuild of the bar.
        QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, model, chosen] { fillMenu(menu, model, chosen); });
    }
}

// --- The bar --------------------------------------------------------------------------

JMenuBarEx::JMenuBarEx() : m_pMenus(new Menu), m_pPeer(nullptr), m_pTarget(nullptr) {}

JMenuBarEx::~JMenuBarEx() {
    // The peer goes first, as its widgets call back into this bar and read its menus.
    delete m_pPeer;
    m_pMenus->Release();
}

bool JMenuBarEx::load(const String& name) {
    int id = 0;
    for (int i = 0; i < name.length(); ++i) {
        char c = name.charAt(i);
        // Only decimal names are taken. The limit is tested before each further digit, so the id
        // stays at or below 655359 and cannot overflow.
        if (c < '0' || c > '9' || id > 0xFFFF) return false;
        id = id * 10 + (c - '0');
    }
    // An empty name would pass the loop as id 0, so it is turned away here and reported as not
    // found.
    CodeModule* module = name.isEmpty() ? nullptr : globalModuleRegistry()->findResourceModule(id, RT_MENU);
    const ResourceEntry* entry = module ? module->loadMenu(id) : nullptr;
    // The menus read are added to those already in the bar, and a failed read leaves the bar as it
    // was.
    if (!entry || !readMenuTemplate(entry->data, entry->size, m_pMenus)) {
        larkwinModule().trace("JMenuBarEx : menu " + name + " not found\n");
        return false;
    }
    if (m_pPeer) m_pPeer->rebuild();
    return true;
}

Menu* JMenuBarEx::getMenu(int index) {
    MenuItem* item = m_pMenus->getItem(index);
    // An entry of the bar that is not a menu gives null, just as an index out of range does.
    return item ? item->asMenu() : nullptr;
}

void JMenuBarEx::add(Menu* menu) {
    m_pMenus->add(menu);
    if (m_pPeer) m_pPeer->rebuild();
}

void JMenuBarEx::remove(int index) {
    m_pMenus->remove(index);
    if (m_pPeer) m_pPeer->rebuild();
}

void JMenuBarEx::detach() {
    // Only the widget side and the target are dropped. The menus stay, so a later getPeer can
    // build a new widget from them.
    delete m_pPeer;
    m_pPeer = nullptr;
    m_pTarget = nullptr;
}

MenuBarPeer* JMenuBarEx::getPeer() {
    // A peer whose widget Qt has deleted is of no more use and is replaced below. Without an
    // application no widget can exist, so the caller gets null.
    if (m_pPeer && m_pPeer->widget()) return m_pPeer;
    if (!QApplication::instance()) return nullptr;
    assertUiThread();
    delete m_pPeer;
    m_pPeer = new MenuBarPeer(this);
    return m_pPeer;
}

void JMenuBarEx::itemChosen(int id) {
    if (m_pTarget) m_pTarget->sendCommand(String::valueOf(id));
}

// --- Pop-up menus ------------------------------------------------------------------------

static std::string describe(Menu* menu) {
    std::string text;
    for (int i = 0; i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (i) text += "|";
        text += item->isSeparator() ? "-" : item->getText().c_str();
    }
    return text;
}

int MenuHelper::show(Component* owner, int x, int y, ActionListener* listener) {
    if (!m_pMenu) return 0;
    // The pop-up runs its own event loop, in which the helper could be given another menu, so this
    // reference keeps the shown one alive to the end.
    SmartObject<Menu> menu(m_pMenu);
    // 0 stands for no choice: the listener is then not called, so an item needs a nonzero id to be
    // reported.
    int chosen = 0;
    larkwin::testing::Script& script = larkwin::testing::Script::get();
    if (script.isInstalled()) {
        script.takeCode(larkwin::testing::PromptKind::Popup, describe(menu), 0, &chosen);
    } else if (QApplication::instance()) {
        assertUiThread();
        QMenu popup;
        fillMenu(&popup, menu, [&chosen](int id) { chosen = id; });
        QWidget* widget = widgetOf(owner);
        // The point (-1, -1), or an owner without a widget, means the mouse position; other points
        // are taken relative to the owner's widget.
        QPoint at = (x == -1 && y == -1) || !widget ? QCursor::pos() : widget->mapToGlobal(QPoint(x, y));
        // Blocks until the pop-up closes, and by then the callback has stored the chosen id.
        popup.exec(at);
    }
    if (chosen && listener) {
        SmartObject<ActionEvent> event = makeObject<ActionEvent>(menu, ActionEvent::ACTION_PERFORMED, String::valueOf(chosen));
        listener->actionPerformed(event);
    }
    return chosen;
}

void registerMenuBarClasses() { JMenuBarEx::registerCodeObject(); }
