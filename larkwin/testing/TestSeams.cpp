// The test seams that drive the window system.
#include "larkwin/TestSeams.h"
#include "larkwin/TestLoopPass.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTreeView>
#include <QTimer>
#include <QAction>
#include <QContextMenuEvent>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QThread>
#include <QToolBar>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <cstdlib>
#include <cstring>

#include "../src/Application.h"
#include "../src/MenuBarPeer.h"
#include "../src/Peers.h"
#include "larkwin/EventQueue.h"
#include "larkwin/WinApp.h"

namespace larkwin::testing {

namespace {

// Bounds drainEvents when actions keep posting new ones.
constexpr int kMaxDrainRounds = 100;
// 600,000 ms, or ten minutes: a stop for a wait that would never end, not a time any test should
// expect to take.
constexpr qint64 kHangGuardMilliseconds = 10 * 60 * 1000;

std::string& outputFolder() {
    // Made on first use and never deleted, so it can still be read while static objects are
    // destroyed at exit.
    static std::string* s_folder = new std::string("test-output");
    return *s_folder;
}

void processQtEvents() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // Objects given to deleteLater go here. Outside a running loop the two calls above leave their
    // DeferredDelete events in the queue, so closed widgets would live on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

void startApplication() {
    // Must be set before the application is made, which reads it while being constructed. A
    // platform already named in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ensureApplication();
}

bool hasApplication() { return QCoreApplication::instance() != nullptr; }

// Alternates between the layer's posted actions and Qt's events, since each can give rise to the
// other. An idle queue still takes two rounds, so that Qt events raised during the first are
// delivered too.
void drainEvents() {
    for (int round = 0; round < kMaxDrainRounds; ++round) {
        int ran = EventQueue::runPending();
        processQtEvents();
        if (ran == 0 && EventQueue::getPendingCount() == 0 && round > 0) break;
    }
}

void sendPostedEventsOnce() {
    if (QCoreApplication::instance()) QCoreApplication::sendPostedEvents();
}

// Runs the posts and the Qt events itself between checks, so a condition that depends on them can
// come true with no loop running.
bool waitFor(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // One last check at the limit, so a condition that has just come true still counts.
        if (timer.elapsed() > kHangGuardMilliseconds) return condition();
        EventQueue::runPending();
        processQtEvents();
        // Gives worker threads a turn and keeps the wait from using a whole processor.
        QThread::msleep(1);
    }
    return true;
}

// Zero means either no application object or no idle work pending. With the default OnIdle a
// pending run takes two passes: count 0 asks for another, count 1 ends it.
int runIdle() {
    JWinApp* app = JWinApp::getApp();
    return app ? app->runIdlePasses() : 0;
}

void setOutputFolder(const std::string& folder) { outputFolder() = folder; }

// Gives the component's own widget, not the window around it. Polishing applies style and font
// first, so that a grab shows their final look.
static QWidget* windowOf(Component* component) {
    QWidget* widget = widgetOf(component);
    if (widget) widget->ensurePolished();
    return widget;
}

// Returns the path written, or an empty string when there is no widget, the folder cannot be made
// or the image cannot be saved.
std::string grab(Component* component, const std::string& name) {
    QWidget* widget = windowOf(component);
    if (!widget || !QDir().mkpath(QString::fromStdString(outputFolder()))) return std::string();
    std::string path = outputFolder() + "/" + name + ".png";
    return widget->grab().save(QString::fromStdString(path), "PNG") ? path : std::string();
}

// True says that the window was asked to close and the events were drained, not that it is gone: a
// window may refuse to close.
bool closeWindowOf(Component* target) {
    QWidget* widget = widgetOf(target);
    if (!widget || !widget->window()) return false;
    widget->window()->close();
    drainEvents();
    return true;
}

// Unlike grab, takes the whole top-level window that holds the component.
std::string grabWindowOf(Component* target, const std::string& name) {
    QWidget* widget = widgetOf(target);
    if (!widget || !QDir().mkpath(QString::fromStdString(outputFolder()))) return std::string();
    std::string path = outputFolder() + "/" + name + ".png";
    return widget->window()->grab().save(QString::fromStdString(path), "PNG") ? path : std::string();
}

// Compares top-level Qt windows: true when the component's widget has another one than its frame's
// widget. Unless both have peers there is nothing to compare, and the answer is false.
bool isInWindowOfItsOwn(Component* target) {
    JComponent* component = componentObject(target);
    JWindow* frame = component ? component->getWindow() : nullptr;
    if (!component || !component->hasPeer() || !frame || !frame->hasPeer()) return false;  // makes no widgets
    QWidget* widget = widgetOf(target);
    QWidget* frameWidget = frame ? widgetOf(static_cast<JComponent*>(frame)) : nullptr;
    return widget && frameWidget && widget->window() != frameWidget;
}

Pixels grabPixels(Component* component) {
    Pixels pixels;
    QWidget* widget = windowOf(component);
    if (!widget) return pixels;
    // Fixes the pixel size at four bytes, which the row copies below count on.
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    pixels.width = image.width();
    pixels.height = image.height();
    // The cast comes before the product, so the multiplication is done in size_t and not in int.
    pixels.argb.resize(static_cast<size_t>(pixels.width) * pixels.height);
    // Copied line by line, so the result is packed whatever the image's own line stride is: at
    // width 100, row 2 starts at element 200.
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(&pixels.argb[static_cast<size_t>(y) * pixels.width], image.constScanLine(y),
                    static_cast<size_t>(pixels.width) * 4);
    return pixels;
}

std::string shownFieldText(JFormContainer* form, int item) {
    auto* field = form ? qobject_cast<QLineEdit*>(widgetOf(form->getItemComponent(item))) : nullptr;
    if (!field) return std::string();
    field->ensurePolished();
    // The text as drawn: a password field gives its mask characters, not what was typed.
    return field->displayText().toStdString();
}

// A label that hands the focus on, and every button, draws "&" as the
// underline of the next letter; "&&" draws one "&".
static std::string withoutAccessMark(const QString& text) {
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        // Steps over the mark and lets the next character through, whatever it is, so the second
        // "&" of a pair is kept as text: "&Save && &Quit" gives "Save & Quit". A single "&" at the
        // very end is dropped.
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        else if (text[i] == u'&') continue;
        shown += text[i];
    }
    return shown.toStdString();
}

// An empty string can mean no form, no widget, a kind of widget not handled here, or a text that
// really is empty; a caller cannot tell these apart.
std::string shownItemText(JFormContainer* form, int item) {
    QWidget* widget = form ? widgetOf(form->getItemComponent(item)) : nullptr;
    if (!widget) return std::string();
    widget->ensurePolished();
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->buddy() ? withoutAccessMark(label->text()) : label->text().toStdString();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return withoutAccessMark(button->text());
    if (auto* field = qobject_cast<QLineEdit*>(widget)) return field->displayText().toStdString();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) return withoutAccessMark(frame->title());
    if (auto* combo = qobject_cast<QComboBox*>(widget)) return combo->currentText().toStdString();
    return std::string();
}

// Returns -1 for an item that is no button or cannot be checked, so that it is not mistaken for an
// unchecked one.
int shownCheckState(JFormContainer* form, int item) {
    auto* button = form ? qobject_cast<QAbstractButton*>(widgetOf(form->getItemComponent(item))) : nullptr;
    if (!button || !button->isCheckable()) return -1;
    return button->isChecked() ? 1 : 0;
}

bool isShownInOpenWindow(Component* component) {
    QWidget* widget = widgetOf(component);
    // Asks the window and not the widget: an item on a tab page that lies behind another still
    // counts as shown while the window is open.
    return widget && widget->window()->isVisible();
}

// Gives the same packed pixels as grabPixels, but does not polish the widget itself first.
Pixels grabComponentPixels(Component* component) {
    Pixels pixels;
    QWidget* widget = widgetOf(component);
    if (!widget) return pixels;
    QImage image = widget->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    pixels.width = image.width();
    pixels.height = image.height();
    pixels.argb.resize(static_cast<size_t>(pixels.width) * pixels.height);
    for (int y = 0; y < pixels.height; ++y)
        std::memcpy(&pixels.argb[static_cast<size_t>(y) * pixels.width], image.constScanLine(y),
                    static_cast<size_t>(pixels.width) * 4);
    return pixels;
}

// The widget that takes the mouse: a scrolled view's viewport.
static QWidget* mouseTarget(Component* target) {
    QWidget* widget = widgetOf(target);
    // Qt sends a scroll area's mouse events to its viewport, so the callers' coordinates count
    // from the viewport's corner, not from the outer frame.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) return area->viewport();
    return widget;
}

// Any count of 2 or more sends one double click, so 3 does the same as 2.
bool clickAt(Component* target, int x, int y, int clickCount, bool rightButton) {
    QWidget* widget = mouseTarget(target);
    if (!widget) return false;
    Qt::MouseButton button = rightButton ? Qt::RightButton : Qt::LeftButton;
    if (clickCount >= 2)
        QTest::mouseDClick(widget, button, Qt::NoModifier, QPoint(x, y));
    else
        QTest::mouseClick(widget, button, Qt::NoModifier, QPoint(x, y));
    // QTest sends only the button events. The context menu event that the window system would add
    // for a right click has to be sent by hand.
    if (rightButton) {
        QContextMenuEvent menu(QContextMenuEvent::Mouse, QPoint(x, y), widget->mapToGlobal(QPoint(x, y)));
        QApplication::sendEvent(widget, &menu);
    }
    return true;
}

bool dragFromTo(Component* target, int x1, int y1, int x2, int y2) {
    QWidget* widget = mouseTarget(target);
    if (!widget) return false;
    QTest::mousePress(widget, Qt::LeftButton, Qt::NoModifier, QPoint(x1, y1));
    // A move is caused by no button, hence NoButton, but it must report the left one as held, or a
    // handler would not take it for a drag. The pointer goes to the end point in one step.
    QMouseEvent move(QEvent::MouseMove, QPointF(x2, y2), widget->mapToGlobal(QPointF(x2, y2)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, Qt::NoModifier, QPoint(x2, y2));
    return true;
}

bool turnWheel(Component* target, int notches) {
    QWidget* widget = mouseTarget(target);
    if (!widget) return false;
    QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // Qt counts 120 for one notch, positive away from the user: -3 notches give -360 and scroll
    // down.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
    return true;
}

// --- Input --------------------------------------------------------------------------------

bool pressKey(Component* target, int keyCode, int modifiers) {
    QWidget* widget = widgetOf(target);
    int qtKey = qtKeyOf(keyCode);
    // A key code that has no Qt key comes back as 0 and is refused before the window is touched.
    if (!widget || !qtKey) return false;
    QWidget* window = widget->window();
    // Shortcuts are matched in the active window only. activateWindow merely asks the window
    // system, so setActiveWindow makes Qt treat the window as active at once.
    window->activateWindow();
    QApplication::setActiveWindow(window);
    Qt::KeyboardModifiers mods;
    if (modifiers & InputEvent::SHIFT_MASK) mods |= Qt::ShiftModifier;
    if (modifiers & InputEvent::CTRL_MASK) mods |= Qt::ControlModifier;
    if (modifiers & InputEvent::ALT_MASK) mods |= Qt::AltModifier;
    QTest::keyClick(widget, Qt::Key(qtKey), mods);
    return true;
}

// Searches depth first. An action that opens a menu is searched through and not matched itself.
// The test for valid data matters for id 0, because an action without data would also convert to
// 0.
static QAction* findAction(const QList<QAction*>& actions, int id) {
    for (QAction* action : actions) {
        if (QMenu* menu = action->menu()) {
            if (QAction* found = findAction(menu->actions(), id)) return found;
        } else if (!action->isSeparator() && action->data().isValid() && action->data().toInt() == id) {
            return action;
        }
    }
    return nullptr;
}

static bool trigger(QAction* action) {
    // Refuses a disabled action as a user's click would be, and lets the caller see that nothing
    // was chosen.
    if (!action || !action->isEnabled()) return false;
    action->trigger();
    return true;
}

bool chooseMenuItem(Frame* frame, int id) {
    QWidget* window = widgetOf(queryInterfaceOf<Component>(frame, IID_Component));
    QMainWindow* main = qobject_cast<QMainWindow*>(window);
    if (!main || !main->menuWidget()) return false;
    for (QMenu* menu : main->menuWidget()->findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
        emit menu->aboutToShow();  // menus are made from the model as they open
    return trigger(findAction(main->menuWidget()->actions(), id));
}

bool clickToolButton(JToolBar* toolBar, int id) {
    QWidget* bar = widgetOf(static_cast<JComponent*>(toolBar));
    return bar && trigger(findAction(bar->actions(), id));
}

bool dragToolBar(JToolBar* toolBar, const char* position) {
    QToolBar* bar = qobject_cast<QToolBar*>(widgetOf(static_cast<JComponent*>(toolBar)));
    QMainWindow* window = bar ? qobject_cast<QMainWindow*>(bar->parentWidget()) : nullptr;
    if (!window) return false;
    // Adding a bar the window already holds moves it to the given area, which is how a drag to
    // another edge ends.
    window->addToolBar(toolBarAreaOf(position), bar);
    return true;
}

}  // namespace larkwin::testing

// --- Modal windows -------------------------------------------------------------------------------

namespace larkwin::testing {

namespace {

// What the latest afterModalShows has met: the titles of the modals it dismissed, and whether one
// was up when its action ran. The next call starts it afresh.
struct ModalWatch {
    std::vector<std::string> dismissed;
    bool saw = false;
};

ModalWatch& modalWatch() {
    static ModalWatch* s_watch = new ModalWatch;
    return *s_watch;
}

QWidget* shownModal() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

void dismiss(QWidget* modal) {
    // The title is taken first, as closing may delete the widget. Rejecting a dialog ends its exec
    // with the answer Cancel would give.
    modalWatch().dismissed.push_back(modal->windowTitle().toStdString());
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
    else
        modal->close();
}

// No target stands for the modal window now shown; layoutFaults and windowBoundsOf pass their own
// null target on to this rule.
QWidget* windowFor(Component* target) {
    if (!target) return shownModal();
    QWidget* widget = widgetOf(target);
    return widget ? widget->window() : nullptr;
}

// Names a widget in a fault by class and text, such as QPushButton 'OK'.
std::string describeWidget(const QWidget* widget) {
    std::string name = widget->metaObject()->className();
    QString text;
    if (auto* label = qobject_cast<const QLabel*>(widget)) text = label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
    if (!text.isEmpty()) name += " '" + text.toStdString() + "'";
    return name;
}

// Labels and buttons need room for their text; other widgets choose their
// own sizes.
bool needsItsText(const QWidget* widget) {
    // A wrapping label can fold to fit a narrower box, so its size hint proves nothing;
    // addFaultsOf checks its height instead.
    if (auto* label = qobject_cast<const QLabel*>(widget)) return !label->wordWrap() && !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(widget) != nullptr;
}

// Checks each visible child by itself and then its own children, and last the siblings against
// each other. Faults are appended, so one list serves the whole recursion.
void addFaultsOf(QWidget* parent, std::vector<std::string>& faults) {
    QList<QWidget*> children = parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    std::vector<QWidget*> shown;
    for (QWidget* child : children)
        if (child->isVisible() && !child->isWindow()) shown.push_back(child);
    for (QWidget* child : shown) {
        QRect box = child->geometry();
        // A child's geometry is in its parent's coordinates, so it can be held against the
        // parent's rect directly. Direct children of a scroll area may reach past it.
        if (!parent->rect().contains(box) && !qobject_cast<QAbstractScrollArea*>(parent))
            faults.push_back(describeWidget(child) + " reaches past " + describeWidget(parent));
        if (needsItsText(child)) {
            QSize hint = child->sizeHint();
            // Width must meet the full hint, height only the minimum one, so a button a little
            // lower than it prefers passes. A box of 60x20 for a hint of 75x24 is reported as
            // "cut: 60x20 of 75x24".
            if (hint.width() > box.width() || child->minimumSizeHint().height() > box.height())
                faults.push_back(describeWidget(child) + " cut: " + std::to_string(box.width()) + "x" + std::to_string(box.height()) +
                                 " of " + std::to_string(hint.width()) + "x" + std::to_string(hint.height()));
        }
        // A text broken into lines needs the height of all its lines.
        if (auto* label = qobject_cast<QLabel*>(child); label && label->wordWrap() && !label->text().isEmpty()) {
            int needed = label->heightForWidth(box.width());
            if (needed > box.height())
                faults.push_back(describeWidget(child) + " cut: " + std::to_string(box.height()) + " high of " + std::to_string(needed));
        }
        addFaultsOf(child, faults);
    }
    // Frames hold other items by design; the rest must not overlap.
    for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j) {
            // Each pair comes up once, as j starts past i. Both must be a line edit or a widget
            // that needs its text; boxes that merely touch do not intersect.
            if (qobject_cast<QGroupBox*>(shown[i]) || qobject_cast<QGroupBox*>(shown[j])) continue;
            if (!needsItsText(shown[i]) && !qobject_cast<QLineEdit*>(shown[i])) continue;
            if (!needsItsText(shown[j]) && !qobject_cast<QLineEdit*>(shown[j])) continue;
            if (shown[i]->geometry().intersects(shown[j]->geometry()))
                faults.push_back(describeWidget(shown[i]) + " overlaps " + describeWidget(shown[j]));
        }
}

}  // namespace

// Call this before opening the modal, whose own loop then blocks the caller: it returns at once,
// and the timer fires inside that loop.
void afterModalShows(const std::function<void()>& action, int milliseconds) {
    modalWatch() = ModalWatch();
    auto* timer = new QTimer;
    auto* elapsed = new QElapsedTimer;
    elapsed->start();
    // The callback outlives this call and copies what it captures, so its state sits behind shared
    // pointers. The QPointer turns null if the modal is deleted, which the action may well cause.
    auto first = std::make_shared<QPointer<QWidget>>();
    auto done = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, [=] {
        QWidget* modal = shownModal();
        // Set before the action starts, so a tick that arrives while it runs cannot start it a
        // second time.
        if (*done) {
            // While the action runs: what it opens (a message) goes.
            if (modal) dismiss(modal);
            return;
        }
        // Without a modal the ticks go on until the limit has passed. Then the action runs all the
        // same, and sawModal stays false to tell the test.
        if (!modal && elapsed->elapsed() <= milliseconds) return;
        *done = true;
        if (modal) {
            modalWatch().saw = true;
            *first = modal;
        }
        action();
        // Dismissed only if the modal first seen is still the one on top; the action may have
        // closed it already.
        if (*first && shownModal() == first->data()) dismiss(first->data());
        timer->stop();
        // The timer is still emitting this very signal, so it may not be deleted on the spot.
        timer->deleteLater();
        delete elapsed;
    });
    timer->start(20);
}

std::vector<std::string> getDismissedModals() { return modalWatch().dismissed; }
bool sawModal() { return modalWatch().saw; }

std::string modalTitle() {
    QWidget* modal = shownModal();
    return modal ? modal->windowTitle().toStdString() : std::string();
}

bool typeIntoModal(const std::string& text) {
    QWidget* modal = shownModal();
    if (!modal) return false;
    QWidget* focus = modal->focusWidget() ? modal->focusWidget() : modal;
    // Each char is sent as one key, so the text should be ASCII; a newline becomes Return.
    for (char c : text) {
        if (c == '\n')
            QTest::keyClick(focus, Qt::Key_Return);
        else
            QTest::keyClicks(focus, QString(QChar(c)));
        // A key may close the modal, as Return often does, and take the focus widget with it. The
        // rest of the text is then dropped, and the result is still true.
        if (!shownModal()) break;
    }
    return true;
}

// Reads the first visible tree that has a model and no other. Only rows directly under its root
// are listed, with a tab between columns.
std::vector<std::string> modalListedRows() {
    std::vector<std::string> rows;
    QWidget* modal = shownModal();
    if (!modal) return rows;
    for (QTreeView* view : modal->findChildren<QTreeView*>()) {
        QAbstractItemModel* model = view->model();
        if (!view->isVisible() || !model) continue;
        QModelIndex root = view->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row) {
            std::string text;
            for (int column = 0; column < model->columnCount(root); ++column) {
                if (column) text += '\t';
                text += model->index(row, column, root).data().toString().toStdString();
            }
            rows.push_back(text);
        }
        break;
    }
    return rows;
}

bool modalFocusIsTextField() {
    QWidget* modal = shownModal();
    return modal && qobject_cast<QLineEdit*>(modal->focusWidget()) != nullptr;
}

static QTabWidget* modalTabs() {
    QWidget* modal = shownModal();
    return modal ? modal->findChild<QTabWidget*>() : nullptr;
}

int modalTabCount() {
    QTabWidget* tabs = modalTabs();
    return tabs ? tabs->count() : 0;
}

bool selectModalTab(int index) {
    QTabWidget* tabs = modalTabs();
    // Qt ignores an index out of range without a word, so it is refused here for the caller to
    // notice.
    if (!tabs || index < 0 || index >= tabs->count()) return false;
    tabs->setCurrentIndex(index);
    drainEvents();
    return true;
}

std::vector<std::string> layoutFaults(Component* target) {
    std::vector<std::string> faults;
    QWidget* window = windowFor(target);
    // Reported as a fault, so that a test expecting an empty list cannot pass when there was no
    // window to look at.
    if (!window) return {"no window"};
    window->ensurePolished();
    addFaultsOf(window, faults);
    if (QScreen* screen = window->screen()) {
        QRect available = screen->availableGeometry();
        // Compares sizes only, not the position. The frame counts the title bar and borders, and
        // the available area leaves out what the desktop keeps for itself.
        if (window->frameGeometry().width() > available.width() || window->frameGeometry().height() > available.height())
            faults.push_back("window larger than the screen");
    }
    return faults;
}

// Gives the outer frame in screen coordinates, or a default RectangleOb when there is no window.
RectangleOb windowBoundsOf(Component* target) {
    QWidget* window = windowFor(target);
    if (!window) return RectangleOb();
    QRect frame = window->frameGeometry();
    return RectangleOb(frame.x(), frame.y(), frame.width(), frame.height());
}

bool activateWindowOf(Component* target) {
    QWidget* widget = widgetOf(target);
    if (!widget) return false;
    widget->window()->activateWindow();
    QApplication::setActiveWindow(widget->window());
    // Delivers the activation and focus events now, so the caller finds their effects in place.
    drainEvents();
    return true;
}

}  // namespace larkwin::testing
