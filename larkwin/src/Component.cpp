/*
 * Holds the state of components apart from their Qt widgets, which are made on demand. Setters
 * store a value and pass it on if a widget exists; getPeer creates the peer and applyState copies
 * the stored state into it. Containers own references to their children and attach the children's
 * widgets when their own is made. A property on each component's widget leads back from Qt to the
 * component, which getWindow and getFocusOwner rely on.
 */
#include "larkwin/Component.h"

#include <QApplication>
#include <algorithm>
#include <QVariant>
#include <vector>

#include "Peers.h"
#include "larkwin/Layouts.h"
#include "larkwin/Testing.h"

const IID IID_Component = {0x5A3C0030, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x30}};
const IID IID_Container = {0x5A3C0031, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x31}};
static RegisterIIDHelper s_registerComponent("Component", &IID_Component);
static RegisterIIDHelper s_registerContainer("Container", &IID_Container);

LARK_IMPLEMENT_CLASS(JComponent, CodeObject)
LARK_BEGIN_INTERFACE_MAP(JComponent, CodeObject)
LARK_INTERFACE(JComponent, Component)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(JContainer, JComponent)
LARK_BEGIN_INTERFACE_MAP(JContainer, JComponent)
LARK_INTERFACE(JContainer, Container)
LARK_END_INTERFACE_MAP()

LARK_IMPLEMENT_CLASS(JWindow, JContainer)

static const char kComponentProperty[] = "larkwinComponent";

// Gives null for a null component and for one whose object is not a JComponent, so callers need
// only test the result. No reference is added.
JComponent* componentObject(Component* component) {
    if (!component) return nullptr;
    CodeObject* object = CodeObject::objectPtr(component);
    return object && JComponent::s_class.isKindOf(object) ? static_cast<JComponent*>(object) : nullptr;
}

namespace {

// Components asking their outer objects on this thread: the outer asks its
// aggregates in turn, and the component must not ask back.
thread_local std::vector<const JComponent*> t_askingOuter;

}  // namespace

// The component's own interfaces come first, then those of the outer object. If the outer asks
// this component in turn, the nested call finds it in t_askingOuter and returns its own failure,
// where it would otherwise recurse without end.
HRESULT JComponent::QueryInterface(REFIID iid, void** ppv) {
    HRESULT result = CodeObject::QueryInterface(iid, ppv);
    if (result == S_OK || !m_pOuter) return result;
    if (std::find(t_askingOuter.begin(), t_askingOuter.end(), this) != t_askingOuter.end()) return result;
    t_askingOuter.push_back(this);
    result = m_pOuter->QueryInterface(iid, ppv);
    // Nested calls have removed their entries by now, so the last entry is this component's.
    t_askingOuter.pop_back();
    return result;
}

// --- Listeners -------------------------------------------------------------------

struct JComponent::Listeners {
    // A listener's kind is the address of its IID, not the value, so adding, removing and counting
    // must all use the same IID object. Listeners are kept without a reference.
    std::vector<std::pair<const IID*, IUnknown*>> entries;

    void add(const IID& kind, IUnknown* listener) {
        if (listener) entries.emplace_back(&kind, listener);
    }
    // Takes out one entry per call: a listener added twice for a kind needs two removals.
    void remove(const IID& kind, IUnknown* listener) {
        for (auto it = entries.begin(); it != entries.end(); ++it)
            if (it->first == &kind && it->second == listener) {
                entries.erase(it);
                return;
            }
    }
};

int JComponent::getListenerCount(const IID& kind) const {
    int n = 0;
    for (auto& entry : m_pListeners->entries) n += entry.first == &kind ? 1 : 0;
    return n;
}

IUnknown* JComponent::getListener(const IID& kind, int index) const {
    // The index counts only entries of the given kind, as it is lowered only on a match. With key,
    // mouse and key listeners stored, key index 1 is the third entry; an index out of range gives
    // null.
    for (auto& entry : m_pListeners->entries)
        if (entry.first == &kind && index-- == 0) return entry.second;
    return nullptr;
}

void JComponent::addFocusListener(FocusListener* l) { m_pListeners->add(IID_FocusListener, l); }
void JComponent::removeFocusListener(FocusListener* l) { m_pListeners->remove(IID_FocusListener, l); }
void JComponent::addKeyListener(KeyListener* l) { m_pListeners->add(IID_KeyListener, l); }
void JComponent::removeKeyListener(KeyListener* l) { m_pListeners->remove(IID_KeyListener, l); }
void JComponent::addMouseListener(MouseListener* l) { m_pListeners->add(IID_MouseListener, l); }
void JComponent::removeMouseListener(MouseListener* l) { m_pListeners->remove(IID_MouseListener, l); }
void JComponent::addMouseMotionListener(MouseMotionListener* l) { m_pListeners->add(IID_MouseMotionListener, l); }
void JComponent::removeMouseMotionListener(MouseMotionListener* l) { m_pListeners->remove(IID_MouseMotionListener, l); }

// --- JComponent ----------------------------------------------------------------------

JComponent::JComponent()
    : m_pPeer(nullptr), m_pParent(nullptr), m_pFont(nullptr), m_bBackgroundSet(false), m_bBoundsSet(false),
      m_bVisible(true), m_bEnabled(true), m_pListeners(new Listeners) {}

JComponent::~JComponent() {
    delete m_pPeer;
    if (m_pFont) m_pFont->Release();
    delete m_pListeners;
}

// A peer can outlive its widget, so a peer without one counts as none and getPeer replaces it.
bool JComponent::hasPeer() const { return m_pPeer && m_pPeer->widget(); }

ComponentPeer* JComponent::getPeer() {
    if (hasPeer()) return m_pPeer;
    if (!QApplication::instance()) return nullptr;  // no widgets without the application
    assertUiThread();
    delete m_pPeer;
    m_pPeer = createPeer();
    if (m_pPeer && m_pPeer->widget()) {
        // Stored as a JComponent pointer. Code that reads the property must cast back to exactly
        // that type, since a void pointer does not adjust for other base classes.
        m_pPeer->widget()->setProperty(kComponentProperty, QVariant::fromValue(static_cast<void*>(this)));
        applyState();
    }
    return m_pPeer;
}

// Only the widget goes. The values set on the component remain, so a later getPeer can apply them
// to a new one.
void JComponent::removeNotify() {
    delete m_pPeer;
    m_pPeer = nullptr;
}

ComponentPeer* JComponent::createPeer() { return new ComponentPeer(this, new QWidget); }

void JComponent::applyState() {
    QWidget* widget = m_pPeer->widget();
    if (m_pFont) widget->setFont(toQFont(m_pFont));
    // Without the flag, a component that was never given a colour would paint the default one over
    // its parent.
    if (m_bBackgroundSet) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, toQColor(m_background));
        widget->setPalette(palette);
        widget->setAutoFillBackground(true);
    }
    widget->setEnabled(m_bEnabled);
    // Only hiding is done here. Showing a widget that has no parent yet would open it as a window
    // of its own, so addChildPeer or setVisible does that.
    if (!m_bVisible) widget->setHidden(true);
    if (m_bBoundsSet) widget->setGeometry(m_bounds.m_x, m_bounds.m_y, m_bounds.m_nWidth, m_bounds.m_nHeight);
}

void JComponent::setBounds(int x, int y, int width, int height) {
    m_bounds = RectangleOb(x, y, width, height);
    m_bBoundsSet = true;
    if (hasPeer()) m_pPeer->widget()->setGeometry(x, y, width, height);
}

RectangleOb JComponent::getBounds() {
    if (!hasPeer()) return m_bounds;
    // The widget's geometry counts once it exists, since a layout can move it away from the bounds
    // last set.
    QRect r = m_pPeer->widget()->geometry();
    return RectangleOb(r.x(), r.y(), r.width(), r.height());
}

Dimension JComponent::getSize() {
    RectangleOb r = getBounds();
    return Dimension(r.m_nWidth, r.m_nHeight);
}

Dimension JComponent::getPreferredSize() {
    if (!hasPeer()) return Dimension(m_bounds.m_nWidth, m_bounds.m_nHeight);
    QSize s = m_pPeer->widget()->sizeHint();
    return Dimension(s.width(), s.height());
}

void JComponent::setFont(Font* font) {
    // Referencing the new font first keeps it alive when it is the one already set.
    if (font) font->AddRef();
    if (m_pFont) m_pFont->Release();
    m_pFont = font;
    if (hasPeer()) m_pPeer->widget()->setFont(toQFont(font));
}

void JComponent::setBackground(Color color) {
    m_background = color;
    m_bBackgroundSet = true;
    if (hasPeer()) applyState();
}

void JComponent::setVisible(bool visible) {
    m_bVisible = visible;
    if (hasPeer()) m_pPeer->widget()->setVisible(visible);
}

bool JComponent::isShowing() { return hasPeer() && m_pPeer->widget()->isVisible(); }

void JComponent::setEnabled(bool enabled) {
    m_bEnabled = enabled;
    if (hasPeer()) m_pPeer->widget()->setEnabled(enabled);
}

void JComponent::requestFocus() {
    if (hasPeer()) m_pPeer->widget()->setFocus();
}

bool JComponent::hasFocus() { return hasPeer() && m_pPeer->widget()->hasFocus(); }

void JComponent::repaint() {
    if (!m_pPeer) return;
    // The update may run later on the UI thread. The QPointer turns null if the widget is
    // destroyed before then, and the update is skipped.
    QPointer<QWidget> widget = m_pPeer->widget();
    runOnUiThread([widget] {
        if (widget) widget->update();
    });
}

// The parent chain ends below the window where a component has no parent
// link (a tab sheet's pages have none); the widget it shows in still knows
// its window.
JWindow* JComponent::getWindow() {
    JComponent* top = this;
    for (JComponent* c = this; c; c = c->m_pParent) {
        if (JWindow::s_class.isKindOf(c)) return static_cast<JWindow*>(c);
        top = c;
    }
    // The topmost component's widget is the only remaining link to the window, so without one the
    // answer is null.
    if (!top->m_pPeer || !top->m_pPeer->widget()) return nullptr;
    void* shown = top->m_pPeer->widget()->window()->property(kComponentProperty).value<void*>();
    JComponent* window = static_cast<JComponent*>(shown);
    return window && JWindow::s_class.isKindOf(window) ? static_cast<JWindow*>(window) : nullptr;
}

// --- JContainer -------------------------------------------------------------------------

struct JContainer::Children {
    // Each entry owns one reference to its child, taken in add and given back in remove, and keeps
    // the position for when the widgets are made again.
    std::vector<std::pair<JComponent*, String>> entries;
};

JContainer::JContainer() : m_pLayout(nullptr), m_pChildren(new Children) {}

JContainer::~JContainer() {
    // Children may live on through other references, so they are detached while the list still
    // exists and do not keep a pointer to a destroyed parent.
    removeAll();
    if (m_pLayout) m_pLayout->Release();
    delete m_pChildren;
}

void JContainer::setLayout(LayoutManager* layout) {
    if (layout == m_pLayout) return;
    if (layout) layout->AddRef();
    if (m_pLayout) m_pLayout->Release();
    m_pLayout = layout;
    if (m_pLayout && JDockingLayout::s_class.isKindOf(m_pLayout))
        static_cast<JDockingLayout*>(m_pLayout)->setContainer(this);
    // A new layout takes effect when the widget is made again.
    if (hasPeer()) {
        // The new peer's applyState attaches the children again at their stored positions.
        removeNotify();
        getPeer();
    }
}

int JContainer::indexOf(Component* component) {
    JComponent* child = componentObject(component);
    for (size_t i = 0; i < m_pChildren->entries.size(); ++i)
        if (m_pChildren->entries[i].first == child) return static_cast<int>(i);
    return -1;
}

void JContainer::add(Component* component, const char* position) {
    JComponent* child = componentObject(component);
    if (!child || child == this) return;
    // A component has one parent at a time. Adding a child that is already here therefore moves it
    // to the end with its new position.
    if (JComponent* old = child->getParent()) {
        Container* oldContainer = queryInterfaceOf<Container>(static_cast<Component*>(old), IID_Container);
        if (oldContainer) oldContainer->remove(component);
    }
    String where(position && *position ? JBorderLayout::normalize(position) : JBorderLayout::CENTER);
    child->AddRef();
    child->setParent(this);
    m_pChildren->entries.emplace_back(child, where);
    if (hasPeer()) addChildPeer(child, where);
}

void JContainer::remove(Component* component) {
    int index = indexOf(component);
    if (index < 0) return;
    JComponent* child = m_pChildren->entries[index].first;
    // The entry goes first, so the list no longer names the child while it is being detached.
    // Release comes last, because it may destroy the child.
    m_pChildren->entries.erase(m_pChildren->entries.begin() + index);
    child->removeNotify();
    child->setParent(nullptr);
    child->Release();
}

void JContainer::removeAll() {
    while (!m_pChildren->entries.empty()) remove(m_pChildren->entries.back().first);
}

bool JContainer::contains(Component* component) { return indexOf(component) >= 0; }

int JContainer::getComponentCount() { return static_cast<int>(m_pChildren->entries.size()); }

Component* JContainer::getComponent(int index) {
    if (index < 0 || index >= getComponentCount()) return nullptr;
    return m_pChildren->entries[index].first;
}

String JContainer::getConstraint(Component* component) {
    int index = indexOf(component);
    return index < 0 ? String() : m_pChildren->entries[index].second;
}

void JContainer::validate() {
    if (hasPeer() && m_pPeer->widget()->layout()) m_pPeer->widget()->layout()->activate();
}

void JContainer::removeNotify() {
    // The children's widgets lie inside this one, and Qt deletes child widgets with their parent,
    // so the children's peers are removed first.
    for (auto& entry : m_pChildren->entries) entry.first->removeNotify();
    JComponent::removeNotify();
}

ComponentPeer* JContainer::createPeer() {
    QWidget* widget = new QWidget;
    // The widget owns the engine, which addChildPeer finds again through layout(); that is why the
    // pointer is not kept here.
    if (m_pLayout) new BorderLayoutEngine(widget, m_pLayout->getHgap(), m_pLayout->getVgap());
    return new ComponentPeer(this, widget);
}

void JContainer::applyState() {
    JComponent::applyState();
    for (auto& entry : m_pChildren->entries) addChildPeer(entry.first, entry.second);
}

// Without a layout, children keep the bounds they were given.
void JContainer::addChildPeer(JComponent* child, const String& position) {
    QWidget* parent = m_pPeer->widget();
    QWidget* widget = widgetOf(child);
    if (!widget) return;
    if (BorderLayoutEngine* engine = dynamic_cast<BorderLayoutEngine*>(parent->layout()))
        engine->addWidget(widget, position);
    else
        widget->setParent(parent);
    // Qt hides a widget when its parent changes, so its visibility has to be set again afterwards.
    widget->setVisible(child->isVisible());
}

// --- JWindow ---------------------------------------------------------------------------------

JWindow::JWindow() { m_bVisible = false; }

void JWindow::toFront() {
    // Counted for the tests even when there is no widget to raise.
    ++larkwin::testing::Recorder::get().toFrontCalls;
    if (!m_pPeer) return;
    QPointer<QWidget> widget = m_pPeer->widget();
    runOnUiThread([widget] {
        if (!widget) return;
        widget->raise();
        widget->activateWindow();
    });
}

// The application's focus widget when it lies in this window, else the
// window's own focus child (the window is not active: a dialog over it, or
// no window manager to activate it).
JComponent* JWindow::getFocusOwner() {
    if (!hasPeer()) return nullptr;
    QWidget* window = m_pPeer->widget();
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused->window() != window) focused = window->focusWidget();
    // The focus may lie on an inner widget that Qt made and that has no property, so the search
    // climbs to the nearest widget that belongs to a component. It stops with null on leaving this
    // window.
    for (QWidget* w = focused; w; w = w->parentWidget()) {
        if (w->window() != window) return nullptr;
        void* component = w->property(kComponentProperty).value<void*>();
        if (component) return static_cast<JComponent*>(component);
    }
    return nullptr;
}

void JWindow::dispose() {
    // Cleared so that a window whose widget is made again does not count as visible. Children and
    // other stored state survive the disposal.
    m_bVisible = false;
    removeNotify();
}

void registerComponentClasses() {
    JComponent::registerCodeObject();
    JContainer::registerCodeObject();
    JWindow::registerClass();
}
