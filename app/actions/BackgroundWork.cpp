#include "BackgroundWork.h"

#include <atomic>

#include "ActionThread.h"
#include "LogItems.h"
#include "ObjectActions.h"
#include "SlicedRelease.h"
#include "resources/ProgramModule.h"
#include "core/Module.h"
#include "filesets/FileSet.h"
#include "larkwin/Bars.h"
#include "larkwin/WinApp.h"

namespace {

// The work and the flag the UI thread watches; counted on the UI thread.
class WorkJob : public CodeObject {
public:
    explicit WorkJob(const std::function<void()>& work) : m_work(work), m_bDone(false) {}

    // On the worker; ActionThread logs what escapes.
    void perform(ObjectActionContext*) {
        struct MarkDone {
            std::atomic<bool>& done;
            ~MarkDone() { done.store(true); }
        } mark{m_bDone};
        if (hook()) hook()();
        m_work();
    }
    bool isDone() const { return m_bDone.load(); }

    static std::function<void()>& hook() {
        static std::function<void()>* s_hook = new std::function<void()>;
        return *s_hook;
    }

private:
    std::function<void()> m_work;
    std::atomic<bool> m_bDone;
};

// The job on the worker now; touched on the UI thread only.
WorkJob* s_running = nullptr;

// Marks a job as the running one for the scope; the one it replaced (which
// had ended) is not put back unless it still runs.
class RunningScope {
public:
    explicit RunningScope(WorkJob* job) : m_pJob(job), m_pOuter(s_running) { s_running = job; }
    ~RunningScope() {
        if (s_running == m_pJob) s_running = m_pOuter && !m_pOuter->isDone() ? m_pOuter : nullptr;
    }

private:
    WorkJob* m_pJob;
    WorkJob* m_pOuter;
};

// Joins the worker when the wait for it ends, however it ends: a wait
// left by a throw first asks the work to stop, and then waits for work that
// may still ask the window a question, which the window, running no events
// while it joins, refuses.
class WorkerJoined {
public:
    WorkerJoined(ActionThread* thread, WorkJob* job, const std::function<void()>& stopWork)
        : m_pThread(thread), m_pJob(job), m_stopWork(stopWork) {}
    ~WorkerJoined() {
        if (m_pJob->isDone()) {
            m_pThread->join();
            return;
        }
        if (m_stopWork) m_stopWork();
        UiThreadJoining joining;
        m_pThread->join();
    }

private:
    ActionThread* m_pThread;
    WorkJob* m_pJob;
    const std::function<void()>& m_stopWork;
};

// A program that quits has closed its window: work that can end early
// ends, and the program need not wait for the rest of it.
bool isQuitting() {
    JWinApp* app = JWinApp::getApp();
    return app && app->isQuitting();
}

}  // namespace

StatusShown::StatusShown(const String& title) : m_pBar(JStatusBar::getMain()) {
    if (!m_pBar) return;
    m_pBar->AddRef();
    m_previous = m_pBar->getText();
    m_bWasBusy = m_pBar->isBusy();
    m_pBar->setText(title + String("..."));
    m_pBar->setBusy(true);
}

StatusShown::~StatusShown() {
    if (!m_pBar) return;
    m_pBar->setText(m_previous);
    m_pBar->setBusy(m_bWasBusy);
    m_pBar->Release();
}

bool BackgroundWork::isRunning() { return s_running != nullptr; }

void BackgroundWork::waitForRunning() {
    JWinApp::runEventsUntil([] { return !s_running || s_running->isDone(); });
}

void BackgroundWork::setWorkerHook(const std::function<void()>& hook) { WorkJob::hook() = hook; }

void BackgroundWork::run(const String& title, ObjectActions* actions, const std::function<void()>& work, int logFrom,
                         const std::function<void()>& whileWaiting, const std::function<void()>& stopWork) {
    waitForRunning();  // queued behind the piece that runs now
    // What the window lets go of a slice at a time waits while the work
    // runs; it goes on once the work has ended, this scope's last step.
    struct ReleasesResumed {
        ~ReleasesResumed() { SlicedRelease::resume(); }
    } resumed;
    // The work may hold nodes of the file-set trees: none lets go of them
    // until it has ended.
    FileSetWorkScope working;
    SmartObject<WorkJob> job = makeObject<WorkJob>(work);
    RunningScope running(job.get());
    CursorHelper wait = globalCodeModule().setWaitCursor();
    StatusShown status(title);
    SmartObject<TimeLogItem> line = makeObject<TimeLogItem>(title);
    line->start();
    SmartObject<ActionThread> thread = makeObject<ActionThread>(job.get(), ActionThread::operation(&WorkJob::perform));
    ObjectActionContext ctx(nullptr, actions);
    thread->start(&ctx);
    {
        WorkerJoined joined(thread.get(), job.get(), stopWork);
        JWinApp::runEventsUntil([&] {
            if (whileWaiting && !job->isDone()) whileWaiting();
            if (stopWork && !job->isDone() && isQuitting()) stopWork();
            return job->isDone();
        });
    }
    line->stop();
    if (line->getEnd() - line->getStart() < logFrom) return;
    if (ProjectLog* log = actions ? actions->getProjectLog() : nullptr) log->addItem(line.get());
}
