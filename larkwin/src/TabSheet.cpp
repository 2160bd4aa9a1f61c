/*
 * Shows components as the pages of a Qt tab widget. Pages, images, spacing and the selected index
 * are kept in the sheet itself, so they can be set before a widget exists; applyState copies them
 * into the widget, and several setters run it again while there is a peer. A click reaches
 * selectionChanged through Qt's signal, a call from code goes through setSelectedIndex, and both
 * end in fireSelection, which tells the listeners. m_bFilling is set while code adds or removes
 * pages of the widget, or Qt's signals would pass for clicks.
 */
#include "larkwin/TabSheet.h"

#include <QTabBar>
#include <QTabWidget>
#include <algorithm>
#include <vector>

#include "Peers.h"
#include "larkwin/ImageList.h"

const IID IID_ITabSheet = {0x5A3C0090, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x90}};
static RegisterIIDHelper s_registerTabSheet("ITabSheet", &IID_ITabSheet);

LARK_IMPLEMENT_CLASS(JTabStrip, JComponent)
LARK_IMPLEMENT_CLASS(JTabSheet, JComponent)
LARK_BEGIN_INTERFACE_MAP(JTabSheet, JComponent)
LARK_INTERFACE(JTabSheet, ITabSheet)
LARK_INTERFACE(JTabSheet, ItemSelectable)
LARK_END_INTERFACE_MAP()

struct JTabSheet::Pages {
    struct Page {
        SmartObject<JComponent> component;
        String title;
        // Index into the image list; a negative value means a tab without an icon.
        int image;
    };
    std::vector<Page> list;
    // Plain pointers with no reference taken, so a listener must be removed before it goes away.
    std::vector<ItemListener*> listeners;
};

namespace {

class TabWidget : public QTabWidget {
public:
    explicit TabWidget(JTabSheet* sheet) : m_pSheet(sheet) {
        connect(this, &QTabWidget::currentChanged, this, [this](int index) {
            if (m_pSheet && !m_bFilling) m_pSheet->selectionChanged(index);
        });
    }
    // After this the signal handler finds no sheet and does nothing, so a widget being torn down
    // cannot call into it.
    void detach() { m_pSheet = nullptr; }
    bool m_bFilling = false;

private:
    JTabSheet* m_pSheet;
};

}  // namespace

void JTabStrip::setFont(Font* font) {
    JComponent::setFont(font);
    if (m_pSheet) static_cast<JTabSheet*>(m_pSheet)->stripChanged();
}

JTabSheet::JTabSheet() : m_pPages(new Pages), m_pImages(nullptr), m_nSelected(-1), m_spacing{0, 0, 0, 0, 0} {
    m_pStrip = makeObject<JTabStrip>();
    m_pStrip->setSheet(this);
}

JTabSheet::~JTabSheet() {
    // The strip may be held elsewhere and outlive the sheet; without this its setFont would reach
    // a dead object.
    m_pStrip->setSheet(nullptr);
    // Walks the page list, so it has to come before the list is deleted.
    removeNotify();
    if (m_pImages) m_pImages->Release();
    delete m_pPages;
}

void JTabSheet::setSpacing(int left, int top, int right, int bottom, int flat) {
    int values[5] = {left, top, right, bottom, flat};
    std::copy(values, values + 5, m_spacing);
    if (hasPeer()) applyState();
}

void JTabSheet::setImageList(ImageList* images) {
    // The new list is taken before the old one is released, so setting the same list again cannot
    // free it.
    if (images) images->AddRef();
    if (m_pImages) m_pImages->Release();
    m_pImages = images;
    if (hasPeer()) applyState();
}

int JTabSheet::addTab(Component* component, const String& title, int image) {
    JComponent* object = componentObject(component);
    if (!object) return -1;
    m_pPages->list.push_back({SmartObject<JComponent>(object), title, image});
    int index = getTabCount() - 1;
    if (hasPeer()) applyState();
    // The first tab becomes the selection, and listeners hear of it even when no widget exists
    // yet.
    if (m_nSelected < 0) {
        m_nSelected = 0;
        fireSelection();
    }
    return index;
}

void JTabSheet::removeTab(int index) {
    if (index < 0 || index >= getTabCount()) return;
    JComponent* page = m_pPages->list[index].component.get();
    if (hasPeer()) {
        auto* tabs = static_cast<TabWidget*>(m_pPeer->widget());
        tabs->m_bFilling = true;
        tabs->removeTab(index);
        tabs->m_bFilling = false;
    }
    page->removeNotify();
    m_pPages->list.erase(m_pPages->list.begin() + index);
    // Removing the selected tab picks the one that moves into its place, or the new last one;
    // removing an earlier tab only shifts the index. With three tabs and 2 selected, removing 2 or
    // 0 gives 1; removing the only tab left gives -1.
    int selected = std::min(m_nSelected, getTabCount() - 1);
    if (index < m_nSelected) selected = m_nSelected - 1;
    if (selected != m_nSelected || index == m_nSelected) {
        m_nSelected = selected;
        if (hasPeer()) applyState();
        fireSelection();
    }
}

void JTabSheet::removeAll() {
    while (getTabCount() > 0) removeTab(getTabCount() - 1);
}

int JTabSheet::getTabCount() { return static_cast<int>(m_pPages->list.size()); }

void JTabSheet::setSelectedIndex(int index) {
    if (index < 0 || index >= getTabCount() || index == m_nSelected) return;
    m_nSelected = index;
    // The index is already stored, so the signal this raises finds nothing new in selectionChanged
    // and the listeners are told once.
    if (hasPeer()) static_cast<TabWidget*>(m_pPeer->widget())->setCurrentIndex(index);
    fireSelection();
}

Object* JTabSheet::getSelectedObject() {
    Component* component = getSelectedComponent();
    return component ? CodeObject::objectPtr(component) : nullptr;
}

Component* JTabSheet::getTabComponent(int index) {
    return index >= 0 && index < getTabCount() ? m_pPages->list[index].component.get() : nullptr;
}

String JTabSheet::getTitle(int index) { return index >= 0 && index < getTabCount() ? m_pPages->list[index].title : String(); }

Component* JTabSheet::getTabStrip() { return m_pStrip.get(); }

void JTabSheet::setTitle(int index, const String& title) {
    if (index < 0 || index >= getTabCount()) return;
    m_pPages->list[index].title = title;
    if (hasPeer()) static_cast<QTabWidget*>(m_pPeer->widget())->setTabText(index, toQString(title));
}

void JTabSheet::addItemListener(ItemListener* listener) {
    if (listener) m_pPages->listeners.push_back(listener);
}

void JTabSheet::removeItemListener(ItemListener* listener) {
    auto& list = m_pPages->listeners;
    list.erase(std::remove(list.begin(), list.end(), listener), list.end());
}

void JTabSheet::fireSelection() {
    SmartObject<ItemEvent> event = makeObject<ItemEvent>(this, m_nSelected, getSelectedObject(), static_cast<int>(ItemEvent::SELECTED));
    // A copy, so a listener may add or remove listeners while it is being told.
    std::vector<ItemListener*> listeners = m_pPages->listeners;
    for (ItemListener* listener : listeners) listener->itemStateChanged(event);
}

void JTabSheet::selectionChanged(int index) {
    if (index == m_nSelected) return;
    m_nSelected = index;
    fireSelection();
}

void JTabSheet::stripChanged() {
    if (hasPeer() && m_pStrip->getFont()) static_cast<QTabWidget*>(m_pPeer->widget())->tabBar()->setFont(toQFont(m_pStrip->getFont()));
}

void JTabSheet::removeNotify() {
    if (m_pPeer && m_pPeer->widget()) static_cast<TabWidget*>(m_pPeer->widget())->detach();
    for (auto& page : m_pPages->list) page.component->removeNotify();
    JComponent::removeNotify();
}

ComponentPeer* JTabSheet::createPeer() { return new ComponentPeer(this, new TabWidget(this)); }

// Puts every page into the widget in order, then the selection.
void JTabSheet::applyState() {
    JComponent::applyState();
    auto* tabs = static_cast<TabWidget*>(m_pPeer->widget());
    tabs->m_bFilling = true;
    tabs->setContentsMargins(m_spacing[0], m_spacing[1], m_spacing[2], m_spacing[3]);
    tabs->setDocumentMode(m_spacing[4] != 0);
    for (int i = 0; i < getTabCount(); ++i) {
        Pages::Page& page = m_pPages->list[i];
        QWidget* widget = widgetOf(page.component.get());
        if (!widget) continue;
        QIcon icon = m_pImages && page.image >= 0 ? iconOf(m_pImages, static_cast<uint32_t>(page.image)) : QIcon();
        // A page already in the widget only gets its icon again; one not there yet is inserted.
        int at = tabs->indexOf(widget);
        if (at < 0)
            tabs->insertTab(i, widget, icon, toQString(page.title));
        else
            tabs->setTabIcon(at, icon);
    }
    if (m_nSelected >= 0) tabs->setCurrentIndex(m_nSelected);
    // Only the selected page shows: a page made visible behind it would
    // paint over it.
    for (int i = 0; i < tabs->count(); ++i) tabs->widget(i)->setVisible(tabs->widget(i) == tabs->currentWidget());
    tabs->m_bFilling = false;
    // A new widget starts with its own font, so the strip's font is put on again.
    stripChanged();
}

void registerTabSheetClasses() {
    JTabStrip::registerClass();
    JTabSheet::registerCodeObject();
}
