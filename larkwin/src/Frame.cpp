/*
 * Implements the application's top-level window on a QMainWindow, together with the process-wide
 * list of such windows. A frame can be filled before its widget exists: title, bounds, menu bar,
 * accelerators and children are kept in the object, and applyState replays them once the peer is
 * made. A close by the user or by the program ends in windowClosed, which copies the widget's
 * state back, lets the widget go and drops the list's reference to the frame. The list holds each
 * frame by that counted reference, and when the main frame closes the application's loop is told
 * to quit.
 */
#include "larkwin/Frame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <algorithm>
#include <vector>

#include "MenuBarPeer.h"
#include "Peers.h"
#include "larkwin/Bars.h"
#include "larkwin/EventQueue.h"
#include "larkwin/MenuBar.h"
#include "larkwin/Testing.h"
#include "larkwin/WinApp.h"

const IID IID_Frame = {0x5A3C0040, 0x6B1E, 0x4C2A, {0x9E, 0x51, 0x4C, 0x61, 0x72, 0x6B, 0x77, 0x40}};
static RegisterIIDHelper s_registerFrame("Frame", &IID_Frame);

LARK_IMPLEMENT_CLASS(JFrameAutoClose, JWindow)
LARK_BEGIN_INTERFACE_MAP(JFrameAutoClose, JContainer)
LARK_INTERFACE(JFrameAutoClose, Frame)
LARK_END_INTERFACE_MAP()

namespace {

// The frame's window: tells the frame when the user closes it.
class FrameWidget : public QMainWindow {
public:
    explicit FrameWidget(JFrameAutoClose* frame) : m_pFrame(frame) {
        // Bars move by dragging only; their places are the frame's to keep.
        setContextMenuPolicy(Qt::NoContextMenu);
        setCentralWidget(new QWidget);
    }

    // Cuts the way back to the frame. The window is deleted later than the close that ends it, so
    // without this a late event could reach a frame that is already gone.
    void detach() { m_pFrame = nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override {
        // The user's close asks first; the program's own close does not.
        if (m_pFrame && !m_pFrame->mayClose()) {
            // A refused close event leaves the window open, and the frame's state is untouched.
            event->ignore();
            return;
        }
        QMainWindow::closeEvent(event);
        // Only an accepted close tears the frame down. windowClosed detaches this window, so
        // m_pFrame is null when it returns.
        if (event->isAccepted() && m_pFrame) m_pFrame->windowClosed();
    }

private:
    JFrameAutoClose* m_pFrame;
};

}  // namespace

// A position that matches none of the four edges goes to the top, because a main window has no
// central tool bar area.
Qt::ToolBarArea toolBarAreaOf(const char* position) {
    const char* p = JBorderLayout::normalize(position);
    if (std::strcmp(p, JBorderLayout::NORTH) == 0) return Qt::TopToolBarArea;
    if (std::strcmp(p, JBorderLayout::SOUTH) == 0) return Qt::BottomToolBarArea;
    if (std::strcmp(p, JBorderLayout::EAST) == 0) return Qt::RightToolBarArea;
    if (std::strcmp(p, JBorderLayout::WEST) == 0) return Qt::LeftToolBarArea;
    return Qt::TopToolBarArea;
}

// Reverses toolBarAreaOf for the four edges; any other area value reads as north.
const char* positionOfToolBarArea(Qt::ToolBarArea area) {
    switch (area) {
    case Qt::BottomToolBarArea: return JBorderLayout::SOUTH;
    case Qt::LeftToolBarArea: return JBorderLayout::WEST;
    case Qt::RightToolBarArea: return JBorderLayout::EAST;
    default: return JBorderLayout::NORTH;
    }
}

// --- Accelerators ---------------------------------------------------------------

struct JFrameAutoClose::Accelerators {
    struct Entry {
        String command;
        int key;
        bool control;
        bool shift;
    };
    // Kept for the frame's whole life, because shortcuts can only be installed on a window and
    // applyState needs the list when the window is made.
    std::vector<Entry> entries;
};

int JFrameAutoClose::getAcceleratorCount() const { return static_cast<int>(m_pAccelerators->entries.size()); }

static void installShortcut(JFrameAutoClose* frame, QWidget* window, const String& command, int key, bool control, bool shift) {
    int qtKey = qtKeyOf(key);
    // A key without a Qt counterpart gets no shortcut, though its entry still counts in
    // getAcceleratorCount.
    if (!qtKey) return;
    QKeyCombination combination(Qt::KeyboardModifiers((control ? Qt::ControlModifier : Qt::NoModifier) |
                                                      (shift ? Qt::ShiftModifier : Qt::NoModifier)),
                                Qt::Key(qtKey));
    // The window is the shortcut's parent, so the shortcut goes with it and needs no cleanup by
    // the frame.
    QShortcut* shortcut = new QShortcut(QKeySequence(combination), window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [frame, command] { frame->sendCommand(command); });
}

// With a window the shortcut is installed at once; without one the stored entry waits for
// applyState. Either way an entry is installed once for a window.
void JFrameAutoClose::addAccelerator(const String& command, int key, bool control, bool shift) {
    m_pAccelerators->entries.push_back({command, key, control, shift});
    larkwin::testing::Recorder::get().accelerators.push_back({command.c_str(), key, control, shift});
    if (hasPeer()) installShortcut(this, m_pPeer->widget(), command, key, control, shift);
}

// --- The frame ----------------------------------------------------------------------

JFrameAutoClose::JFrameAutoClose()
    : m_pMenuBar(nullptr), m_bClosed(false), m_bClosingByProgram(false), m_pAccelerators(new Accelerators) {
    BorderLayout* layout = new BorderLayout;
    JContainer::setLayout(layout);
    layout->Release();
    ++larkwin::testing::Recorder::get().framesMade;
    // The list takes its own reference here, so a frame stays alive without another owner until
    // windowClosed removes it. The first frame added also becomes the main one.
    JAppContext::get()->addFrame(this);
}

JFrameAutoClose::~JFrameAutoClose() {
    // Comes first, so that nothing the widget does during the rest of the destructor calls back
    // into a half-destroyed frame.
    if (m_pPeer && m_pPeer->widget()) static_cast<FrameWidget*>(m_pPeer->widget())->detach();
    removeAll();
    if (m_pMenuBar) m_pMenuBar->Release();
    delete m_pAccelerators;
}

ComponentPeer* JFrameAutoClose::createPeer() {
    FrameWidget* window = new FrameWidget(this);
    // The engine is not stored here: addChildPeer finds it again as the central widget's layout
    // and casts it to this type.
    new BorderLayoutEngine(window->centralWidget(), m_pLayout ? m_pLayout->getHgap() : 0,
                           m_pLayout ? m_pLayout->getVgap() : 0);
    return new ComponentPeer(this, window);
}

void JFrameAutoClose::applyState() {
    FrameWidget* window = static_cast<FrameWidget*>(m_pPeer->widget());
    window->setWindowTitle(toQString(m_strTitle));
    if (m_pFont) window->setFont(toQFont(m_pFont));
    // Without bounds set by the program the window keeps the place and size that Qt chooses.
    if (m_bBoundsSet) {
        window->move(m_bounds.m_x, m_bounds.m_y);
        window->resize(m_bounds.m_nWidth, m_bounds.m_nHeight);
    }
    // The same menu bar is passed in again: setMenuBar then skips the change of references and
    // only attaches the bar to the new window.
    if (m_pMenuBar) setMenuBar(m_pMenuBar);
    for (auto& entry : m_pAccelerators->entries)
        installShortcut(this, window, entry.command, entry.key, entry.control, entry.shift);
    for (int i = 0; i < getComponentCount(); ++i) {
        Component* child = getComponent(i);
        addChildPeer(componentObject(child), getConstraint(child));
    }
}

// With a docking layout, tool bars go to the frame's bar areas, where the
// user can move them, and the status bar to the frame's foot; everything
// else is laid out in the frame's content.
void JFrameAutoClose::addChildPeer(JComponent* child, const String& position) {
    FrameWidget* window = static_cast<FrameWidget*>(m_pPeer->widget());
    QWidget* widget = widgetOf(child);
    // A child without a widget has nothing to place yet.
    if (!widget) return;
    bool docking = m_pLayout && m_pLayout->isDocking();
    if (docking && JToolBar::s_class.isKindOf(child)) {
        window->addToolBar(toolBarAreaOf(position.c_str()), static_cast<QToolBar*>(widget));
    } else if (docking && JStatusBar::s_class.isKindOf(child)) {
        window->setStatusBar(static_cast<QStatusBar*>(widget));
    } else {
        static_cast<BorderLayoutEngine*>(window->centralWidget()->layout())->addWidget(widget, position);
    }
    // Qt hides a widget when it gets a new parent, so the child's own visibility is applied after
    // it has been placed.
    widget->setVisible(child->isVisible());
}

// The user may have dragged a tool bar to another edge, so while the window exists its actual area
// wins over the position stored at add.
String JFrameAutoClose::getConstraint(Component* component) {
    JComponent* child = componentObject(component);
    if (child && hasPeer() && JToolBar::s_class.isKindOf(child) && child->hasPeer()) {
        QMainWindow* window = static_cast<QMainWindow*>(m_pPeer->widget());
        QToolBar* bar = static_cast<QToolBar*>(child->getPeer()->widget());
        // A bar laid out in the content has another parent and no bar area, so it falls through to
        // the stored position.
        if (bar->parentWidget() == window) return String(positionOfToolBarArea(window->toolBarArea(bar)));
    }
    return JContainer::getConstraint(component);
}

void JFrameAutoClose::setLayout(LayoutManager* layout) { JContainer::setLayout(layout); }
void JFrameAutoClose::add(Component* component, const char* position) { JContainer::add(component, position); }
void JFrameAutoClose::remove(Component* component) { JContainer::remove(component); }

void JFrameAutoClose::setMenuBar(MenuBar* menuBar) {
    if (menuBar != m_pMenuBar) {
        // The new bar gains its reference before the old one loses its own, and the guard above
        // leaves the count alone when both are the same.
        if (menuBar) menuBar->AddRef();
        if (m_pMenuBar) m_pMenuBar->Release();
        m_pMenuBar = menuBar;
    }
    JMenuBarEx* bar = m_pMenuBar ? static_cast<JMenuBarEx*>(CodeObject::objectPtr(m_pMenuBar)) : nullptr;
    // The cast above is unchecked, so the runtime class decides here whether the pointer may be
    // used as a JMenuBarEx.
    if (bar && !JMenuBarEx::s_class.isKindOf(bar)) bar = nullptr;
    if (bar) bar->setCommandTarget(this);
    if (!hasPeer()) return;
    QMainWindow* window = static_cast<QMainWindow*>(m_pPeer->widget());
    MenuBarPeer* peer = bar ? bar->getPeer() : nullptr;
    if (peer && peer->widget() && window->menuBar() != peer->widget()) window->setMenuBar(peer->widget());
}

void JFrameAutoClose::setBounds(int x, int y, int width, int height) {
    m_bounds = RectangleOb(x, y, width, height);
    m_bBoundsSet = true;
    if (!hasPeer()) return;
    m_pPeer->widget()->move(x, y);
    m_pPeer->widget()->resize(width, height);
}

RectangleOb JFrameAutoClose::getBounds() {
    if (!hasPeer()) return m_bounds;
    QWidget* window = m_pPeer->widget();
    // Position includes the window system's border and size does not, the same measures that move
    // and resize take, so these bounds can be applied again unchanged.
    return RectangleOb(window->x(), window->y(), window->width(), window->height());
}

void JFrameAutoClose::setFont(Font* font) { JComponent::setFont(font); }

void JFrameAutoClose::setTitle(const String& title) {
    m_strTitle = title;
    if (hasPeer()) m_pPeer->widget()->setWindowTitle(toQString(title));
}

void JFrameAutoClose::show() {
    // windowClosed has already given the widget up for deletion, so a closed frame is not shown
    // again.
    if (m_bClosed) return;
    m_bVisible = true;
    if (!getPeer()) return;
    m_pPeer->widget()->show();
    m_pPeer->widget()->raise();
}

void JFrameAutoClose::toFront() { JWindow::toFront(); }

void JFrameAutoClose::close() {
    if (m_bClosed) return;
    if (hasPeer()) {
        SmartObject<JFrameAutoClose> keep(this);  // closing may drop the last reference
        // The former value is restored instead of false, so that a nested close does not end the
        // outer one's exemption from the question in mayClose.
        bool outer = m_bClosingByProgram;
        m_bClosingByProgram = true;
        m_pPeer->widget()->close();  // the widget reports back through windowClosed
        m_bClosingByProgram = outer;
    } else {
        // Without a widget there is no close event to report back, so the end of the frame is run
        // directly.
        windowClosed();
    }
}

// Only the main frame has something to ask: whether the application may end.
bool JFrameAutoClose::mayClose() {
    if (m_bClosingByProgram || m_bClosed || JAppContext::get()->getMainFrame() != this) return true;
    JWinApp* app = JWinApp::getApp();
    return !app || app->saveAllModified();
}

void JFrameAutoClose::dispose() { close(); }

void JFrameAutoClose::sizeToContent() {
    if (!hasPeer() || m_bClosed) return;
    constexpr int kMinWidth = 400, kMinHeight = 300;
    QMainWindow* window = static_cast<QMainWindow*>(m_pPeer->widget());
    QWidget* content = window->centralWidget();
    // What the window needs besides its content. A window 600 high with a content of 540 adds 60
    // to the natural height.
    QSize around = window->size() - content->size();  // menu, bars
    QSize wanted = naturalSizeOf(content) + around;
    QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    QSize frame = window->frameGeometry().size() - window->size();  // the window system's border
    // At most nine tenths of the screen, border included: a room of 1920 and a border of 16 allow
    // 1728 - 16 = 1712. The inner max keeps the upper limit from falling below the minimum on a
    // small screen, which std::clamp does not permit.
    int width = std::clamp(wanted.width(), kMinWidth, std::max(kMinWidth, room.width() * 9 / 10 - frame.width()));
    int height = std::clamp(wanted.height(), kMinHeight, std::max(kMinHeight, room.height() * 9 / 10 - frame.height()));
    // Pulls the window back until its right edge is on screen. With a room from 0 to 1919, a width
    // of 800 and a border of 16, an x of 1500 becomes 1103. A window wider than the room starts at
    // its left edge.
    int x = std::clamp(window->x(), room.left(), std::max(room.left(), room.right() - width - frame.width()));
    int y = std::clamp(window->y(), room.top(), std::max(room.top(), room.bottom() - height - frame.height()));
    window->resize(width, height);
    window->move(x, y);
    m_bounds = RectangleOb(x, y, width, height);
    m_bBoundsSet = true;
}

// Copies what the user changed in the window back into the object. It has to run while the widgets
// exist, because getBounds and getConstraint read them.
void JFrameAutoClose::snapshot() {
    if (!hasPeer()) return;
    m_bounds = getBounds();
    m_bBoundsSet = true;
    if (m_pLayout && JDockingLayout::s_class.isKindOf(m_pLayout)) {
        JDockingLayout* docking = static_cast<JDockingLayout*>(m_pLayout);
        for (int i = 0; i < getComponentCount(); ++i)
            docking->remember(getComponent(i), getConstraint(getComponent(i)));
    }
    for (int i = 0; i < getComponentCount(); ++i) {
        JComponent* child = componentObject(getComponent(i));
        if (JToolBar::s_class.isKindOf(child))
            static_cast<JToolBar*>(child)->setHorizontal(static_cast<JToolBar*>(child)->isHorizontal());
    }
}

void JFrameAutoClose::windowClosed() {
    if (m_bClosed) return;
    // removeFrame below may drop the last reference, and the main-frame check still follows.
    SmartObject<JFrameAutoClose> keep(this);
    snapshot();
    // Set before the teardown, so that a close arriving from within it returns at once.
    m_bClosed = true;
    m_bVisible = false;
    // Read now, because removeFrame clears the main frame.
    bool wasMain = JAppContext::get()->getMainFrame() == this;
    // The window goes once Qt is done with its close event.
    if (m_pPeer && m_pPeer->widget()) {
        FrameWidget* window = static_cast<FrameWidget*>(m_pPeer->widget());
        window->detach();
        window->hide();
        window->deleteLater();
    }
    removeAll();
    JAppContext::get()->removeFrame(this);
    if (wasMain) JAppContext::quit();
}

void JFrameAutoClose::sendCommand(const String& command) {
    JWinApp* app = JWinApp::getApp();
    // Commands go to the application object if it listens for actions; otherwise they are dropped.
    // The event names this frame as its source.
    ActionListener* listener = app ? queryInterfaceOf<ActionListener>(app, IID_ActionListener) : nullptr;
    if (!listener) return;
    SmartObject<ActionEvent> event =
        makeObject<ActionEvent>(this, ActionEvent::ACTION_PERFORMED, command);
    listener->actionPerformed(event);
}

// --- The application's frames ---------------------------------------------------------------

struct JAppContext::Frames {
    // Each pointer here stands for one reference taken in addFrame and given back in removeFrame;
    // main is a plain pointer without one.
    std::vector<JFrameAutoClose*> list;
    JFrameAutoClose* main = nullptr;
};

static JAppContext* s_context = nullptr;

JAppContext* JAppContext::get() {
    if (!s_context) {
        s_context = new JAppContext;
        s_context->m_pFrames = new Frames;
    }
    return s_context;
}

void JAppContext::quit() {
    // Events still waiting are dropped before the loop is told to stop.
    EventQueue::discardPending();
    if (JWinApp* app = JWinApp::getApp()) app->quitLoop();
}

int JAppContext::getFrameCount() const { return static_cast<int>(m_pFrames->list.size()); }

JFrameAutoClose* JAppContext::getFrame(int index) const {
    return index >= 0 && index < getFrameCount() ? m_pFrames->list[index] : nullptr;
}

JFrameAutoClose* JAppContext::getMainFrame() const { return m_pFrames->main; }

// A frame that is not in the list still becomes main, but the list stays as it is. With A, B, C in
// the list, choosing C gives C, A, B.
void JAppContext::setMainFrame(JFrameAutoClose* frame) {
    m_pFrames->main = frame;
    // The main frame leads the list.
    auto& list = m_pFrames->list;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == frame) {
            list.erase(list.begin() + i);
            list.insert(list.begin(), frame);
            return;
        }
}

void JAppContext::addFrame(JFrameAutoClose* frame) {
    frame->AddRef();
    m_pFrames->list.push_back(frame);
    if (!m_pFrames->main) m_pFrames->main = frame;
}

void JAppContext::removeFrame(JFrameAutoClose* frame) {
    auto& list = m_pFrames->list;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == frame) {
            list.erase(list.begin() + i);
            if (m_pFrames->main == frame) m_pFrames->main = nullptr;
            // Comes last, as it may destroy the frame. No other frame is promoted when the main
            // one goes; main stays null until addFrame or setMainFrame fills it.
            frame->Release();
            return;
        }
}

void JAppContext::closeAll() {
    while (!m_pFrames->list.empty()) {
        // Taken from the back, so a main frame at the head of the list closes after the others.
        JFrameAutoClose* frame = m_pFrames->list.back();
        frame->close();
        // A frame that is still listed after its close is removed by hand, or the loop would not
        // end. Only the pointer is compared, as the frame may be gone by then.
        if (!m_pFrames->list.empty() && m_pFrames->list.back() == frame) removeFrame(frame);
    }
}

void registerFrameClasses() { JFrameAutoClose::registerCodeObject(); }
