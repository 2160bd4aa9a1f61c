#include "ActionThread.h"

#include <cxxabi.h>

#include "ActionOptions.h"
#include "ObjectActions.h"
#include "lang/Throwable.h"
#include "larkwin/EventQueue.h"

namespace {

// Drops a worker's references when the UI thread runs it. Dropped unrun (the
// application quitting), it drops them as it goes, on the UI thread too.
class ReleaseOnUiThread : public RunnableAction {
public:
    explicit ReleaseOnUiThread(std::vector<IUnknown*>&& held) : m_held(std::move(held)) {}
    ~ReleaseOnUiThread() override { run(); }

    void run() override {
        std::vector<IUnknown*> held;
        held.swap(m_held);
        for (auto it = held.rbegin(); it != held.rend(); ++it) (*it)->Release();
    }

private:
    std::vector<IUnknown*> m_held;
};

}  // namespace

ActionThread::ActionThread(Object* target, Operation operation)
    : Thread(nullptr), m_pTarget(target), m_operation(operation) {}

ActionThread::~ActionThread() {
    for (auto it = m_held.rbegin(); it != m_held.rend(); ++it) (*it)->Release();
}

void ActionThread::setContext(ObjectActionContext* ctx) {
    m_context = ObjectActionContext(*ctx);
    if (ctx->m_pLog) {
        m_log = *ctx->m_pLog;
        m_context.m_pLog = &m_log;
    }
}

// Taken on the starter's thread, before the new thread exists.
void ActionThread::holdReferences() {
    Object* objects[] = {m_pTarget, m_context.m_pObject, m_context.m_pParent, m_context.m_pChild,
                         m_context.m_pActions, m_context.m_pOptions, m_context.m_pFilter};
    for (Object* object : objects) {
        if (!object) continue;
        object->AddRef();
        m_held.push_back(object);
    }
}

void ActionThread::handBackReferences() {
    if (m_held.empty()) return;
    SmartObject<RunnableAction> release = makeObject<ReleaseOnUiThread>(std::move(m_held));
    m_held.clear();
    m_release = release;
    EventQueue::invokeLater(release);
}

// The queued release runs later with nothing left to give back.
void ActionThread::join(int32_t ms, int32_t ns) {
    Thread::join(ms, ns);
    if (isAlive() || !m_release) return;
    SmartObject<RunnableAction> release = std::move(m_release);
    release->run();
}

void ActionThread::start(ObjectActionContext* ctx) {
    setContext(ctx);
    holdReferences();
    Thread::start();
}

String ActionThread::getActionName() {
    if (ActionOptions* options = dynamic_cast<ActionOptions*>(m_pTarget)) return options->getName();
    return m_pTarget ? m_pTarget->toString() : String("unknown");
}

// As the dispatcher writes failures: into its project log, else where the
// run's own lines go.
void ActionThread::logFailure(Throwable* e) {
    String text;
    if (e) {
        text = e->toString();
        Throwable::Delete(e);
    } else {
        text = "Error : Action [" + getActionName();
        if (m_context.m_pObject) text = text + "] on object [" + m_context.m_pObject->toString();
        text = text + "] failed";
    }
    if (m_context.m_pActions)
        m_context.m_pActions->getProjectLog()->addText(text);
    else
        m_log.addText(text);
}

void ActionThread::run() {
    Object* target = m_pTarget ? m_pTarget : static_cast<Object*>(static_cast<Thread*>(this));
    try {
        if (m_operation) (target->*m_operation)(&m_context);
    } catch (Throwable* e) {
        logFailure(e);
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (...) {
        logFailure(nullptr);
    }
    handBackReferences();
}
