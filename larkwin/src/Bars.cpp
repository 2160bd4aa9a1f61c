/*
 * Turns stored tool bar items and status text into Qt widgets. Setters change the stored state
 * first and touch the widget only when there is one, so a bar can be filled before it has a peer;
 * applyState then carries the whole state over. Clicks go from a QAction through itemClicked to
 * the listener, while updateState works the other way and asks the listener for the state of each
 * command.
 */
#include "larkwin/Bars.h"

#include <QAction>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <vector>

#include "Peers.h"
#include "larkwin/Frame.h"
#include "larkwin/ImageList.h"

LARK_IMPLEMENT_CLASS(JToolBar, JComponent)
LARK_IMPLEMENT_CLASS(JStatusBar, JComponent)

// --- The tool bar -------------------------------------------------------------------

struct JToolBar::Items {
    struct Item {
        int id;
        int image;
        String tip;
        bool enabled;
        bool checked;
    };
    std::vector<Item> list;

    // The first item wins when ids repeat. NO_COMMAND matches nothing, so separators and plain
    // pictures cannot be enabled, checked or clicked through their id.
    Item* find(int id) {
        for (Item& item : list)
            if (item.id == id && id != NO_COMMAND) return &item;
        return nullptr;
    }
};

JToolBar::JToolBar() : m_pItems(new Items), m_pImages(nullptr), m_pListener(nullptr), m_bHorizontal(true) {}

JToolBar::~JToolBar() {
    if (m_pImages) m_pImages->Release();
    delete m_pItems;
}

void JToolBar::setImageList(ImageList* images) {
    // The new list gains its reference before the old one loses its own, so setting the same list
    // again cannot destroy it in between.
    if (images) images->AddRef();
    if (m_pImages) m_pImages->Release();
    m_pImages = images;
    if (hasPeer()) applyState();
}

void JToolBar::addItem(int id, int image, const String& tip) {
    m_pItems->list.push_back({id, image, tip, true, false});
    if (hasPeer()) applyState();
}

void JToolBar::addItem(int id, int image) { addItem(id, image, String()); }

void JToolBar::setItemEnabled(int id, bool enabled) {
    Items::Item* item = m_pItems->find(id);
    if (!item || item->enabled == enabled) return;
    item->enabled = enabled;
    if (hasPeer()) applyState();
}

bool JToolBar::isItemEnabled(int id) const {
    Items::Item* item = m_pItems->find(id);
    return item && item->enabled;
}

bool JToolBar::isItemChecked(int id) const {
    Items::Item* item = m_pItems->find(id);
    return item && item->checked;
}

void JToolBar::setActionListener(ActionListener* listener) { m_pListener = listener; }

void JToolBar::updateState() {
    ActionListenerEx* listener = queryInterfaceOf<ActionListenerEx>(m_pListener, IID_ActionListenerEx);
    if (!listener) return;
    bool changed = false;
    for (Items::Item& item : m_pItems->list) {
        if (item.id == NO_COMMAND) continue;
        int state = listener->getState(String::valueOf(item.id));
        // A checked command counts as enabled too: STATE_CHECKED makes both flags true. A state
        // other than these two turns the item off.
        bool enabled = state == STATE_ENABLED || state == STATE_CHECKED;
        bool checked = state == STATE_CHECKED;
        changed |= enabled != item.enabled || checked != item.checked;
        item.enabled = enabled;
        item.checked = checked;
    }
    // applyState replaces every button, so it runs once after the loop and only when some item
    // really changed.
    if (changed && hasPeer()) applyState();
}

void JToolBar::setHorizontal(bool horizontal) {
    m_bHorizontal = horizontal;
    if (hasPeer()) static_cast<QToolBar*>(m_pPeer->widget())->setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
}

bool JToolBar::isHorizontal() {
    if (hasPeer()) return static_cast<QToolBar*>(m_pPeer->widget())->orientation() == Qt::Horizontal;
    return m_bHorizontal;
}

int JToolBar::getItemCount() const { return static_cast<int>(m_pItems->list.size()); }

int JToolBar::getItemId(int index) const {
    return index >= 0 && index < getItemCount() ? m_pItems->list[index].id : NO_COMMAND;
}

int JToolBar::getItemImage(int index) const {
    return index >= 0 && index < getItemCount() ? m_pItems->list[index].image : SEPARATOR_IMAGE;
}

String JToolBar::getItemTip(int index) const {
    return index >= 0 && index < getItemCount() ? m_pItems->list[index].tip : String();
}

void JToolBar::itemClicked(int id) {
    if (!m_pListener || !isItemEnabled(id)) return;
    // The listener may drop the last outside reference to the bar; this one keeps it alive until
    // the call returns.
    SmartObject<JToolBar> keep(this);
    SmartObject<ActionEvent> event =
        makeObject<ActionEvent>(this, ActionEvent::ACTION_PERFORMED, String::valueOf(id));
    m_pListener->actionPerformed(event);
}

ComponentPeer* JToolBar::createPeer() {
    QToolBar* bar = new QToolBar;
    bar->setMovable(true);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return new ComponentPeer(this, bar);
}

// Makes the buttons again from the items: a separator, a picture without a
// command, or a command button; a button without a picture shows its tip.
void JToolBar::applyState() {
    JComponent::applyState();
    QToolBar* bar = static_cast<QToolBar*>(m_pPeer->widget());
    // Pictures are labels placed directly in the bar. They are deleted before the actions are
    // cleared, so that a rebuild does not leave the old ones behind.
    qDeleteAll(bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly));
    bar->clear();
    bar->setOrientation(m_bHorizontal ? Qt::Horizontal : Qt::Vertical);
    for (const Items::Item& item : m_pItems->list) {
        if (item.id == NO_COMMAND && item.image == SEPARATOR_IMAGE) {
            bar->addSeparator();
            continue;
        }
        QIcon icon = iconOf(m_pImages, static_cast<uint32_t>(item.image));
        if (item.id == NO_COMMAND) {
            QLabel* picture = new QLabel;
            picture->setPixmap(icon.pixmap(bar->iconSize()));
            picture->setContentsMargins(3, 3, 3, 3);
            bar->addWidget(picture);
            continue;
        }
        QAction* action = bar->addAction(icon, icon.isNull() ? toQString(item.tip) : QString());
        action->setToolTip(toQString(item.tip));
        action->setEnabled(item.enabled);
        // An unchecked item is not checkable either, so a click on it does not tick the button by
        // itself; the tick comes from the stored state.
        action->setCheckable(item.checked);
        action->setChecked(item.checked);
        // The lambda runs after this loop has ended, so it takes the id by value and not the item.
        // With the bar as context, the connection ends when the bar is destroyed.
        int id = item.id;
        action->setData(id);
        QObject::connect(action, &QAction::triggered, bar, [this, id] { itemClicked(id); });
    }
}

// --- The status bar -----------------------------------------------------------------------

ComponentPeer* JStatusBar::createPeer() {
    QStatusBar* bar = new QStatusBar;
    bar->setSizeGripEnabled(true);
    // The stretch of 1 gives the text the free width; the permanent progress bar stays at the far
    // end.
    bar->addWidget(new QLabel, 1);
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);  // runs without a known end
    progress->setMaximumWidth(160);
    progress->setMaximumHeight(14);
    progress->setTextVisible(false);
    bar->addPermanentWidget(progress);
    return new ComponentPeer(this, bar);
}

void JStatusBar::applyState() {
    JComponent::applyState();
    // createPeer puts one label and one progress bar in the widget, so a search by type is enough
    // to find each.
    if (QLabel* label = m_pPeer->widget()->findChild<QLabel*>()) label->setText(toQString(m_strText));
    if (QProgressBar* progress = m_pPeer->widget()->findChild<QProgressBar*>()) progress->setVisible(m_bBusy);
}

void JStatusBar::setBusy(bool busy) {
    m_bBusy = busy;
    if (hasPeer()) applyState();
}

// Looks only at the main frame's direct children and returns the first status bar, without adding
// a reference. The result is null when there is no main frame or no such child.
JStatusBar* JStatusBar::getMain() {
    JFrameAutoClose* frame = JAppContext::get()->getMainFrame();
    if (!frame) return nullptr;
    for (int i = 0; i < frame->getComponentCount(); ++i) {
        JComponent* child = componentObject(frame->getComponent(i));
        if (child && JStatusBar::s_class.isKindOf(child)) return static_cast<JStatusBar*>(child);
    }
    return nullptr;
}

void JStatusBar::setText(const String& text) {
    m_strText = text;
    if (hasPeer()) applyState();
}

void registerBarClasses() {
    JToolBar::registerClass();
    JStatusBar::registerClass();
}
