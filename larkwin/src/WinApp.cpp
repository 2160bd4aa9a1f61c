#include "larkwin/WinApp.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QFont>
#include <QInputEvent>
#include <QVariant>
#include <atomic>
#include <clocale>
#include <memory>
#include <errno.h>
#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "Application.h"
#include "Peers.h"
#include "larkwin/EventQueue.h"
#include "larkwin/Frame.h"
#include "larkwin/Prompts.h"
#include "lang/OutOfMemory.h"

LARK_IMPLEMENT_CLASS(JWinApp, CodeObject)

namespace {

JWinApp* s_app = nullptr;
bool s_loopRunning = false;  // the application's own loop, not a nested one
constexpr int kMaxIdlePasses = 1000;
const QEvent::Type kRunPostsEvent = static_cast<QEvent::Type>(QEvent::User + 0x4C57);
const QEvent::Type kIdleAgainEvent = static_cast<QEvent::Type>(QEvent::User + 0x4C58);

// Qt's queue hands a posted event to the UI thread under a lock of its own,
// which the thread sanitizer does not see, Qt not being built for it: the
// post and the readers of a delivered event tell it of the hand-over
// themselves, event by event. Nothing in other builds.
void handOver(QEvent* event) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(event);
#else
    (void)event;
#endif
}

void takeOver(QEvent* event) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(event);
#else
    (void)event;
#endif
}

// Every event of the UI thread passes here, with the slots it calls: a heap
// that runs out while one is handled ends that event only.
class LoopApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        if (ranOutOfMemory([&] { handled = QApplication::notify(receiver, event); })) JWinApp::reportOutOfMemory();
        return handled;
    }
};

// One wake at most waits in the window system's queue. Each wake runs every
// action queued so far, so a second one would only run, in the same pass,
// what the first one's actions posted: a chain of slices (a search's rows)
// would then hold the window for as many slices as wakes had piled up,
// with no input or painting between them.
std::atomic<bool> s_wakeWaiting{false};

// Runs the layer's posted actions on the UI thread.
class PostRunner : public QObject {
public:
    bool event(QEvent* event) override {
        takeOver(event);
        if (event->type() != kRunPostsEvent) return QObject::event(event);
        // Cleared before the queue is read: an action posted from now on
        // wakes the loop again, for its next pass.
        s_wakeWaiting.store(false);
        if (s_app) {
            Message message = {Message::POSTED, nullptr};
            s_app->inputArrived(&message);
        }
        EventQueue::runPending();
        return true;
    }
};

QPointer<PostRunner> s_runner;

void wakeRunner() {
    if (s_wakeWaiting.exchange(true)) return;
    if (PostRunner* runner = s_runner.data()) {
        QEvent* wake = new QEvent(kRunPostsEvent);
        handOver(wake);
        QCoreApplication::postEvent(runner, wake);
    } else {
        s_wakeWaiting.store(false);
    }
}

Object* targetOf(QObject* receiver) {
    for (QObject* o = receiver; o; o = o->parent()) {
        void* component = o->property("larkwinComponent").value<void*>();
        if (component) return static_cast<Object*>(static_cast<JComponent*>(component));
    }
    return nullptr;
}

int kindOf(QEvent::Type type) {
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut: return Message::KEY;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: return Message::MOUSE;
    case QEvent::MouseMove: return Message::MOUSE_MOVE;
    default: return -1;
    }
}

// Feeds the application's hooks from the loop: input before dispatch, idle
// passes when the loop is about to wait.
class IdleDriver : public QObject {
public:
    explicit IdleDriver(JWinApp* app) : m_pApp(app) {
        qApp->installEventFilter(this);
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &IdleDriver::aboutToBlock);
    }

    bool event(QEvent* event) override { return event->type() == kIdleAgainEvent || QObject::event(event); }

    // One pass each time the loop would wait; asking for another pass keeps
    // the loop from waiting, so messages that arrive meanwhile come first.
    // The window system calls it outside any event.
    void aboutToBlock() {
        bool again = false;
        if (ranOutOfMemory([&] { again = m_pApp->runIdlePass(); })) JWinApp::reportOutOfMemory();
        if (again) QCoreApplication::postEvent(this, new QEvent(kIdleAgainEvent));
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        takeOver(event);  // the wake passes here before the runner has it
        int kind = kindOf(event->type());
        if (kind < 0 || !watched->isWidgetType()) return false;
        // Qt hands an unhandled event on to the parents: the hooks see it once.
        quint64 stamp = static_cast<QInputEvent*>(event)->timestamp();
        if (event == m_pLast && stamp == m_nLastStamp) return false;
        m_pLast = event;
        m_nLastStamp = stamp;
        Message message = {kind, targetOf(watched)};
        if (m_pApp->PreTranslateMessage(&message)) return true;
        if (QApplication::activeModalWidget() && m_pApp->ProcessMessageFilter(0, &message)) return true;
        m_pApp->inputArrived(&message);
        return false;
    }

private:
    JWinApp* m_pApp;
    QEvent* m_pLast = nullptr;
    quint64 m_nLastStamp = 0;
};

}  // namespace

// --- The application ------------------------------------------------------------------

static bool s_madeApplication = false;

bool ensureApplication() {
    bool made = false;
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char* argv[] = {program_invocation_short_name, nullptr};
        new LoopApplication(argc, argv);
        made = s_madeApplication = true;
    }
    if (!s_runner) {
        // The toolkit sets the process locale from the environment; numbers
        // stay those of the C locale.
        std::setlocale(LC_NUMERIC, "C");
        QApplication::setQuitOnLastWindowClosed(false);
        QFont::insertSubstitution("MS Sans Serif", "DejaVu Sans");
        QFont::insertSubstitution("Courier New", "DejaVu Sans Mono");
        installPromptHooks();
        s_runner = new PostRunner;
        s_runner->setParent(QCoreApplication::instance());
        s_wakeWaiting.store(false);
        EventQueue::setWaker(wakeRunner);
        if (EventQueue::getPendingCount() > 0) wakeRunner();
    }
    return made;
}

void destroyApplication() {
    EventQueue::setWaker(nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete s_runner.data();
    if (s_madeApplication) {
        delete QCoreApplication::instance();
        s_madeApplication = false;
    }
}

JWinApp::JWinApp() : m_nIdleCount(0), m_bIdlePending(true), m_bQuit(false), m_bOwnsApplication(false) {
    s_app = this;
    setUiThreadClosing(false);
    JWinApp::initInstance();
}

JWinApp::~JWinApp() {
    // A worker asking the closing windows for an answer is refused, not
    // left waiting for a loop that has ended.
    setUiThreadClosing(true);
    JAppContext::get()->closeAll();
    EventQueue::discardPending();
    if (s_app == this) s_app = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (m_bOwnsApplication) destroyApplication();
    // Whoever runs events from now on runs the posts again.
    setUiThreadClosing(false);
}

JWinApp* JWinApp::getApp() { return s_app; }

bool JWinApp::initInstance() {
    if (ensureApplication()) m_bOwnsApplication = true;
    return true;
}

int JWinApp::exitInstance() { return 0; }

int JWinApp::run() {
    if (!m_bQuit && QCoreApplication::instance()) {
        IdleDriver driver(this);
        s_loopRunning = true;
        QApplication::exec();
        s_loopRunning = false;
    }
    return exitInstance();
}

bool JWinApp::PreTranslateMessage(Message*) { return false; }

bool JWinApp::PumpMessage() {
    if (m_bQuit || !QCoreApplication::instance()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !m_bQuit;
}

// The first pass after input does the work of the moment; later passes
// have nothing more to do.
bool JWinApp::OnIdle(int count) { return count < 1; }

bool JWinApp::IsIdleMessage(Message* message) {
    return message && message->kind != Message::PAINT && message->kind != Message::TIMER;
}

bool JWinApp::ProcessMessageFilter(int, Message*) { return false; }

static const char kOutOfMemoryTrace[] = "Out of memory: the window goes on\n";

void JWinApp::outOfMemoryCaught() { larkwinModule().trace(kOutOfMemoryTrace); }

// Telling the application may need storage in turn; the trace needs none.
void JWinApp::reportOutOfMemory() {
    JWinApp* app = getApp();
    if (!app || ranOutOfMemory([app] { app->outOfMemoryCaught(); })) larkwinModule().trace(kOutOfMemoryTrace);
}

void JWinApp::inputArrived(Message* message) {
    if (!IsIdleMessage(message)) return;
    m_nIdleCount = 0;
    m_bIdlePending = true;
}

bool JWinApp::runIdlePass() {
    if (!m_bIdlePending) return false;
    if (OnIdle(m_nIdleCount++)) return true;
    m_bIdlePending = false;
    return false;
}

int JWinApp::runIdlePasses() {
    int passes = 0;
    while (passes < kMaxIdlePasses && m_bIdlePending) {
        ++passes;
        runIdlePass();
    }
    return passes;
}

void JWinApp::runEventsUntil(const std::function<bool()>& done) {
    constexpr int kPollMilliseconds = 10;
    bool live = QCoreApplication::instance() && isUiThread();
    // Its ticks end each wait for events, so done is asked often. (A nested
    // QEventLoop would not do: once the application has been told to quit,
    // such a loop returns at once.)
    std::unique_ptr<QTimer> tick;
    if (live) {
        tick = std::make_unique<QTimer>();
        tick->start(kPollMilliseconds);
    }
    while (!done()) {
        JWinApp* app = getApp();
        if (!live || (app && app->isQuitting())) {
            QThread::msleep(kPollMilliseconds);
            continue;
        }
        // Without the application's loop nobody else runs the posts.
        EventQueue::runPending();
        if (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

// Any thread may ask; the loop ends on the UI thread.
void JWinApp::quitLoop() {
    m_bQuit = true;
    setUiThreadClosing(true);
    // Told to quit with no loop running, the window system would leave every
    // later loop of the process (a modal dialog's) ending at once.
    if (QCoreApplication::instance() && s_loopRunning) runOnUiThread([] { QCoreApplication::exit(0); });
}

UiThreadJoining::UiThreadJoining() { setUiThreadJoining(true); }

UiThreadJoining::~UiThreadJoining() { setUiThreadJoining(false); }

void registerWinAppClasses() { JWinApp::registerClass(); }
