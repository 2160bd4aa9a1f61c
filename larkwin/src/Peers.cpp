/*
 * Joins the component layer to Qt: it turns widget input into listener events, converts values
 * between the two sides, and brings work to the UI thread. Each ComponentPeer puts a
 * ListenerBridge on its widget, which asks the owner for its listeners as events arrive. Calls
 * from other threads go through EventQueue, either posted and forgotten or waited for. Waiting
 * calls share one lock, one signal and a round number, so a UI thread that closes or joins another
 * thread can refuse those not yet begun.
 */
#include "Peers.h"

#include <QApplication>
#include <QDateTime>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QThread>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "larkwin/EventQueue.h"

// --- Listener bridge -------------------------------------------------------------

namespace {

// Hands the widget's input to the component's listeners; a consumed event
// goes no further.
class ListenerBridge : public QObject {
public:
    // The widget is the bridge's parent and deletes it. The owner is held as a plain pointer, so
    // it must outlast the widget.
    ListenerBridge(JComponent* owner, QObject* parent) : QObject(parent), m_pOwner(owner) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            return focus(event->type() == QEvent::FocusIn);
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return key(static_cast<QKeyEvent*>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            return mouse(static_cast<QMouseEvent*>(event));
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    int count(const IID& kind) const { return m_pOwner->getListenerCount(kind); }

    bool focus(bool gained) {
        if (!count(IID_FocusListener)) return false;
        // A listener may drop the last outside reference to the component, so it is held until the
        // loop is done.
        SmartObject<JComponent> keep(m_pOwner);
        SmartObject<FocusEvent> e = makeObject<FocusEvent>(m_pOwner, gained ? FocusEvent::FOCUS_GAINED : FocusEvent::FOCUS_LOST);
        // The count is read again on each pass, as a listener may remove itself or others while it
        // is being called.
        for (int i = 0; i < count(IID_FocusListener); ++i) {
            FocusListener* l = static_cast<FocusListener*>(m_pOwner->getListener(IID_FocusListener, i));
            gained ? l->focusGained(e) : l->focusLost(e);
        }
        // Focus events are not held back, since the widget itself needs them to keep its focus
        // state right.
        return false;
    }

    bool key(QKeyEvent* event) {
        if (!count(IID_KeyListener)) return false;
        SmartObject<JComponent> keep(m_pOwner);
        bool pressed = event->type() == QEvent::KeyPress;
        int64_t when = QDateTime::currentMSecsSinceEpoch();
        int mods = modifiersOf(event->modifiers());
        QString text = event->text();
        // Only a single UTF-16 unit from 32 up counts as a character. Return's control code, a key
        // without text and a character made of two units give CHAR_UNDEFINED.
        int ch = text.size() == 1 && text.at(0).unicode() >= 32 ? text.at(0).unicode() : KeyEvent::CHAR_UNDEFINED;
        SmartObject<KeyEvent> e = makeObject<KeyEvent>(
            m_pOwner, pressed ? KeyEvent::KEY_PRESSED : KeyEvent::KEY_RELEASED, when, mods, keyCodeOf(event->key()), ch);
        for (int i = 0; i < count(IID_KeyListener) && !e->isConsumed(); ++i) {
            KeyListener* l = static_cast<KeyListener*>(m_pOwner->getListener(IID_KeyListener, i));
            pressed ? l->keyPressed(e) : l->keyReleased(e);
        }
        // A press that yields a character is followed by a typed event, unless a listener consumed
        // the press. Pressing "a" gives KEY_PRESSED with code 65 and character 97, then KEY_TYPED
        // with code 0 and character 97.
        if (pressed && ch != KeyEvent::CHAR_UNDEFINED && !e->isConsumed()) {
            SmartObject<KeyEvent> typed = makeObject<KeyEvent>(m_pOwner, KeyEvent::KEY_TYPED, when, mods, 0, ch);
            for (int i = 0; i < count(IID_KeyListener) && !typed->isConsumed(); ++i)
                static_cast<KeyListener*>(m_pOwner->getListener(IID_KeyListener, i))->keyTyped(typed);
            return typed->isConsumed();
        }
        return e->isConsumed();
    }

    bool mouse(QMouseEvent* event) {
        bool move = event->type() == QEvent::MouseMove;
        // Moves have a listener kind of their own, so without motion listeners the frequent move
        // events end at the test below.
        const IID& kind = move ? IID_MouseMotionListener : IID_MouseListener;
        if (!count(kind)) return false;
        SmartObject<JComponent> keep(m_pOwner);
        int id = MouseEvent::MOUSE_PRESSED;
        if (event->type() == QEvent::MouseButtonRelease) id = MouseEvent::MOUSE_RELEASED;
        // A move with a button held is a drag, which decides the listener method called below.
        if (move) id = event->buttons() ? MouseEvent::MOUSE_DRAGGED : MouseEvent::MOUSE_MOVED;
        // Qt sends the second press of a double click as its own event type. It goes on as
        // MOUSE_PRESSED with a click count of 2.
        int clicks = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        int mods = modifiersOf(event->modifiers());
        if (event->buttons() & Qt::LeftButton) mods |= MouseEvent::BUTTON1_MASK;
        if (event->buttons() & Qt::MiddleButton) mods |= MouseEvent::BUTTON2_MASK;
        if (event->buttons() & Qt::RightButton) mods |= MouseEvent::BUTTON3_MASK;
        QPoint at = event->position().toPoint();
        // Only the press of the right button asks for a pop-up menu, so its release does not ask a
        // second time.
        bool popup = event->button() == Qt::RightButton && event->type() == QEvent::MouseButtonPress;
        SmartObject<MouseEvent> e = makeObject<MouseEvent>(
            m_pOwner, id, QDateTime::currentMSecsSinceEpoch(), mods, at.x(), at.y(), clicks, popup);
        for (int i = 0; i < count(kind) && !e->isConsumed(); ++i) {
            IUnknown* l = m_pOwner->getListener(kind, i);
            if (move) {
                MouseMotionListener* m = static_cast<MouseMotionListener*>(l);
                id == MouseEvent::MOUSE_DRAGGED ? m->mouseDragged(e) : m->mouseMoved(e);
            } else if (id == MouseEvent::MOUSE_PRESSED) {
                static_cast<MouseListener*>(l)->mousePressed(e);
            } else {
                static_cast<MouseListener*>(l)->mouseReleased(e);
                // The click follows the release on the same listener and with the same event
                // object, so consuming the release also holds back the click.
                if (!e->isConsumed()) static_cast<MouseListener*>(l)->mouseClicked(e);
            }
        }
        return e->isConsumed();
    }

    JComponent* m_pOwner;
};

}  // namespace

// A peer without a widget is allowed: it gets no bridge, and widgetOf then returns null for its
// component.
ComponentPeer::ComponentPeer(JComponent* owner, QWidget* widget) : m_pOwner(owner), m_widget(widget), m_pBridge(nullptr) {
    if (widget) {
        m_pBridge = new ListenerBridge(owner, widget);
        widget->installEventFilter(m_pBridge);
    }
}

// The bridge is a child of the widget and is deleted with it.
ComponentPeer::~ComponentPeer() { delete m_widget.data(); }

QWidget* widgetOf(JComponent* component) {
    if (!component) return nullptr;
    ComponentPeer* peer = component->getPeer();
    return peer ? peer->widget() : nullptr;
}

QWidget* widgetOf(Component* component) { return widgetOf(componentObject(component)); }

// --- Conversions ---------------------------------------------------------------------

// 8-bit text holds bytes; UTF-8 is what file names and most texts are here.
QString toQString(const String& text) { return QString::fromUtf8(text.c_str(), text.length()); }

String fromQString(const QString& text) {
    // The length is passed on in bytes, not characters: an "é" counts as two.
    QByteArray bytes = text.toUtf8();
    return String(bytes.constData(), static_cast<int>(bytes.size()));
}

QFont toQFont(Font* font) {
    // The application's font supplies what the given one leaves open: an empty name or a size of
    // zero or less keeps the default. Bold and italic are set either way.
    QFont qfont = QApplication::font();
    if (!font) return qfont;
    if (!font->getName().isEmpty()) qfont.setFamily(toQString(font->getName()));
    if (font->getSize() > 0) qfont.setPointSize(font->getSize());
    qfont.setBold(font->isBold());
    qfont.setItalic(font->isItalic());
    return qfont;
}

QColor toQColor(Color color) { return QColor(color.getRed(), color.getGreen(), color.getBlue()); }

QImage toQImage(const Image* image) {
    if (!image || !image->getPixels()) return QImage();
    QImage out(image->getWidth(), image->getHeight(), QImage::Format_ARGB32);
    // Pixels are copied a row at a time, since QImage decides where its lines begin. The index is
    // widened first, so y times width cannot overflow an int in a large image.
    for (int y = 0; y < image->getHeight(); ++y)
        std::memcpy(out.scanLine(y), image->getPixels() + static_cast<size_t>(y) * image->getWidth(),
                    static_cast<size_t>(image->getWidth()) * 4);
    return out;
}

QIcon iconOf(ImageList* images, uint32_t iconValue) {
    if (!images) return QIcon();
    SmartObject<Image> image = images->getIcon(iconValue);
    return image ? QIcon(QPixmap::fromImage(toQImage(image))) : QIcon();
}

// --- Keys -------------------------------------------------------------------------------

namespace {

struct KeyPair {
    int qt;
    int code;
};

// Serves both directions, and the first match wins, so order matters where codes repeat. Return
// and Enter both give 10, while 10 gives back Return.
const KeyPair kKeys[] = {
    {Qt::Key_Return, 10}, {Qt::Key_Enter, 10},     {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9},
    {Qt::Key_Escape, 27}, {Qt::Key_Space, 32},     {Qt::Key_PageUp, 33},   {Qt::Key_PageDown, 34},
    {Qt::Key_End, 35},    {Qt::Key_Home, 36},      {Qt::Key_Left, 37},     {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},  {Qt::Key_Down, 40},      {Qt::Key_Delete, 127},  {Qt::Key_Insert, 155},
};

}  // namespace

int keyCodeOf(int qtKey) {
    // For letters and digits Qt's key values are the ASCII codes, so they pass through unchanged
    // in both directions.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)) return qtKey;
    // Function keys run in sequence on both sides, so F3 becomes VK_F1 + 2. A key found in neither
    // the ranges nor the table gives 0.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return KeyEvent::VK_F1 + (qtKey - Qt::Key_F1);
    for (const KeyPair& pair : kKeys)
        if (pair.qt == qtKey) return pair.code;
    return 0;
}

int qtKeyOf(int keyCode) {
    if ((keyCode >= 'A' && keyCode <= 'Z') || (keyCode >= '0' && keyCode <= '9')) return keyCode;
    if (keyCode >= KeyEvent::VK_F1 && keyCode <= KeyEvent::VK_F12) return Qt::Key_F1 + (keyCode - KeyEvent::VK_F1);
    for (const KeyPair& pair : kKeys)
        if (pair.code == keyCode) return pair.qt;
    return 0;
}

int modifiersOf(Qt::KeyboardModifiers modifiers) {
    int out = 0;
    if (modifiers & Qt::ShiftModifier) out |= InputEvent::SHIFT_MASK;
    if (modifiers & Qt::ControlModifier) out |= InputEvent::CTRL_MASK;
    if (modifiers & Qt::MetaModifier) out |= InputEvent::META_MASK;
    if (modifiers & Qt::AltModifier) out |= InputEvent::ALT_MASK;
    return out;
}

// --- Threads ----------------------------------------------------------------------------

bool isUiThread() {
    QCoreApplication* app = QCoreApplication::instance();
    // Before the application exists and after it is gone, each thread counts as the UI thread, so
    // calls then run where they are made.
    return !app || QThread::currentThread() == app->thread();
}

// The check vanishes from builds without Qt's assertions, so callers cannot rely on it to stop a
// wrong call.
void assertUiThread() { Q_ASSERT_X(isUiThread(), "larkwin", "UI objects are used on the UI thread only"); }

namespace {

// A call from another thread takes the layer's one queue of posts: its lock
// hands the call's captures over to the UI thread in plain sight of a race
// detector, and the call keeps its place among the actions posted around it.
class PostedCall : public RunnableAction {
public:
    explicit PostedCall(const std::function<void()>& call) : m_call(call) {}

    // Left in the queue past the application, it has no window system to call.
    void run() override {
        if (QCoreApplication::instance()) m_call();
    }

private:
    std::function<void()> m_call;
};

}  // namespace

// On the UI thread the call has finished on return. From another thread it is only posted, so what
// it captures by reference must live until it has run; runOnUiThreadAndWait is for captures that
// do not.
void runOnUiThread(const std::function<void()>& call) {
    if (isUiThread())
        call();
    else
        EventQueue::invokeLater(makeObject<PostedCall>(call).get());
}

namespace {

// The calls whose askers wait share one lock and one signal: the lock hands
// the call's outcome back to the asker, and a closing UI thread refuses, at
// one stroke, every call that has not begun, as does one that starts to
// join another thread. A call that has begun runs to
// its end, as it may use what its asker holds.
struct CallWaits {
    std::mutex lock;
    std::condition_variable changed;
    bool closing = false;
    int joining = 0;  // the UI thread's waits for other threads now under way
    // Counts the closings and joins: a call asked in an earlier round is
    // refused.
    uint64_t round = 0;
};

CallWaits& callWaits() {
    static CallWaits* s_waits = new CallWaits;  // outlives the threads that wait
    return *s_waits;
}

// Goes from WAITING to RUNNING to ENDED, or from WAITING straight to REFUSED, and the last two are
// final. Both fields are read and changed under the lock in CallWaits once the call is posted.
struct CallWait {
    enum State { WAITING, RUNNING, ENDED, REFUSED };
    State state = WAITING;
    uint64_t round = 0;
};

// Runs on the UI thread what a waiting asker handed over; its end, or its
// being dropped unrun, is told to the asker.
class WaitedCall : public RunnableAction {
public:
    // The wait record is shared with the asker, so it stays valid whichever of the two lets go
    // first.
    WaitedCall(const std::function<void()>& call, const std::shared_ptr<CallWait>& wait)
        : m_call(call), m_wait(wait) {}

    // Covers a call the queue drops without running, whose asker would otherwise wait for ever.
    // After a normal run the state is already final and this changes nothing.
    ~WaitedCall() override { end(CallWait::REFUSED); }

    void run() override {
        if (!begin()) return;
        // A throw out of the call still ends the asker's wait.
        struct Ended {
            WaitedCall* call;
            ~Ended() { call->end(CallWait::ENDED); }
        } ended{this};
        if (QCoreApplication::instance()) m_call();
    }

private:
    bool begin() {
        CallWaits& waits = callWaits();
        std::lock_guard<std::mutex> guard(waits.lock);
        // The round is compared here as well as in the asker's wait, because the asker may not
        // have woken yet to mark its call refused, and a call from an earlier round must not
        // begin.
        if (m_wait->state != CallWait::WAITING || m_wait->round != waits.round) return false;
        m_wait->state = CallWait::RUNNING;
        return true;
    }

    // Settles a call not yet settled: one that had begun has ended, one
    // that had not is refused.
    void end(CallWait::State how) {
        CallWaits& waits = callWaits();
        {
            std::lock_guard<std::mutex> guard(waits.lock);
            if (m_wait->state == CallWait::ENDED || m_wait->state == CallWait::REFUSED) return;
            // The given outcome applies only to a call that never began; one that was running has
            // ended, whatever was passed in.
            m_wait->state = m_wait->state == CallWait::RUNNING ? CallWait::ENDED : how;
        }
        // All askers wait on the one signal, so each is woken to look at its own record. Waking a
        // single one might pick the wrong one.
        waits.changed.notify_all();
    }

    std::function<void()> m_call;
    std::shared_ptr<CallWait> m_wait;
};

}  // namespace

bool runOnUiThreadAndWait(const std::function<void()>& call) {
    // Posting from the UI thread and then waiting would block the thread that has to run the call,
    // so it runs at once.
    if (isUiThread()) {
        call();
        return true;
    }
    CallWaits& waits = callWaits();
    auto wait = std::make_shared<CallWait>();
    {
        std::lock_guard<std::mutex> guard(waits.lock);
        // The refusal test and the reading of the round share one lock. If a closing starts right
        // after, the round has moved on and the wait below ends: a call asked in round 4 is
        // refused once the round is 5.
        if (waits.closing || waits.joining > 0) return false;
        wait->round = waits.round;
    }
    EventQueue::invokeLater(makeObject<WaitedCall>(call, wait).get());
    std::unique_lock<std::mutex> guard(waits.lock);
    waits.changed.wait(guard, [&] {
        // Only a call still waiting is refused here. One that is running keeps its asker blocked
        // until it ends, even if the round has changed meanwhile.
        if (wait->state == CallWait::WAITING && wait->round != waits.round) wait->state = CallWait::REFUSED;
        return wait->state == CallWait::ENDED || wait->state == CallWait::REFUSED;
    });
    // False means the call was refused and did not run, so the caller must not count on its
    // effects.
    return wait->state == CallWait::ENDED;
}

void setUiThreadClosing(bool closing) {
    CallWaits& waits = callWaits();
    {
        std::lock_guard<std::mutex> guard(waits.lock);
        waits.closing = closing;
        // Lifting the closing leaves the round alone, so new calls are taken again while those
        // from before the closing stay refused.
        if (closing) ++waits.round;
    }
    waits.changed.notify_all();
}

void setUiThreadJoining(bool joining) {
    CallWaits& waits = callWaits();
    {
        std::lock_guard<std::mutex> guard(waits.lock);
        // A count and not a flag, as joins may nest, so each true needs its matching false. While
        // it is above zero new calls are refused: a joined thread that waited for the UI thread
        // would leave both blocked.
        waits.joining += joining ? 1 : -1;
        if (joining) ++waits.round;
    }
    waits.changed.notify_all();
}

QSize naturalSizeOf(QWidget* widget) {
    if (!widget) return QSize();
    // A widget that knows its content size has the first word. The other cases look through
    // containers for such a widget further in.
    if (auto* sized = dynamic_cast<ContentSized*>(widget)) return sized->contentSize();
    if (auto* tabs = qobject_cast<QTabWidget*>(widget)) {
        QSize page = naturalSizeOf(tabs->currentWidget());
        // The tab bar sits above the page, so heights add up and the wider of the two sets the
        // width. A page of 200 by 100 under a bar of 240 by 30 gives 240 by 138.
        return QSize(std::max(page.width(), tabs->tabBar()->sizeHint().width()), page.height() + tabs->tabBar()->sizeHint().height() + 8);
    }
    QWidget* only = nullptr;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        // Visibility is judged relative to the parent, so the result also holds before the window
        // is shown. Hidden children and separate windows take no room here.
        if (!child->isVisibleTo(widget) || child->isWindow()) continue;
        // With a second visible child the arrangement matters, and only the widget's own hint
        // accounts for it.
        if (only) return widget->sizeHint();
        only = child;
    }
    if (!only) return widget->sizeHint();
    QMargins margins = widget->contentsMargins();
    // A widget with one visible child is a mere wrapper, so the child is measured in turn and the
    // margins are added: 100 by 50 inside margins of 4 gives 108 by 58.
    QSize inner = naturalSizeOf(only);
    return QSize(inner.width() + margins.left() + margins.right(), inner.height() + margins.top() + margins.bottom());
}
