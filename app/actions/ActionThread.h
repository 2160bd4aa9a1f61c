// Runs one operation of one object on a new thread, with a private copy of
// the context it was started under, so that the starter returns at once.
//
// For the whole run the thread holds counted references to the objects of
// its context, to its target and to the dispatcher, so that nothing the run
// uses goes away under it (a workspace reloaded meanwhile frees nothing). At
// the end it hands those references back to the UI thread, which drops
// them: the objects themselves count on the UI thread only. Whatever the
// operation throws is written to the project log; it never ends the process.
#pragma once

#include <vector>

#include "LogItems.h"
#include "ObjectActionContext.h"
#include "lang/Thread.h"

class RunnableAction;
class Throwable;

class ActionThread : public Thread {
public:
    typedef void (Object::*Operation)(ObjectActionContext*);

    // A member function of a class derived from Object, as an operation.
    template <class X>
    static Operation operation(void (X::*function)(ObjectActionContext*)) {
        return static_cast<Operation>(function);
    }

    // Without a target the operation runs on the thread object itself.
    ActionThread(Object* target, Operation operation);
    ~ActionThread() override;

    // Copies ctx with the flags cleared; a log position is copied into the
    // thread's own, which the copy then points at.
    void setContext(ObjectActionContext* ctx);
    using Thread::start;
    virtual void start(ObjectActionContext* ctx);
    void run() override;
    // Once the worker has ended, the joining thread (the UI thread) gives
    // back what the worker held at once, so nothing waits for a queued
    // release that may never run.
    void join(int32_t ms = -1, int32_t ns = 0);

    // The thread's context: what the operation set in it stays there.
    ObjectActionContext* getContext() { return &m_context; }
    const LogContext& getLogContext() const { return m_log; }

protected:
    // The name of the run in its failure line.
    virtual String getActionName();

private:
    void holdReferences();
    void handBackReferences();
    void logFailure(Throwable* e);

    Object* m_pTarget;
    Operation m_operation;
    ObjectActionContext m_context;
    LogContext m_log;
    std::vector<IUnknown*> m_held;
    // The release the worker posted, set before it ends.
    SmartObject<RunnableAction> m_release;
};
