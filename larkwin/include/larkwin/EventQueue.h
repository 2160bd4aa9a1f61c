// Work handed to the UI thread: any thread may post, the UI thread runs the
// posts in order.
#pragma once

#include "larkwin/Events.h"

// Delivers one event to one listener when run. Both are held counted; the
// reference count is atomic so the action may be made on any thread.
class LARKWIN_API RunnableAction : public ObjectSyncRefCount {
    LARK_DECLARE_CLASS(RunnableAction)
public:
    RunnableAction() : m_pListener(nullptr), m_pEvent(nullptr) {}
    RunnableAction(ActionListener* listener, ActionEvent* event);
    ~RunnableAction() override;

    virtual void run();

    ActionListener* getListener() const { return m_pListener; }
    ActionEvent* getEvent() const { return m_pEvent; }

private:
    ActionListener* m_pListener;
    ActionEvent* m_pEvent;
};

class LARKWIN_API EventQueue {
public:
    // Queues the action (the queue takes its own reference); it runs later on
    // the UI thread, after every action posted before it. Callable from any
    // thread. Posts still waiting when the application quits are dropped.
    static void invokeLater(RunnableAction* action);

    // Runs what is queued now, in order, on the calling (UI) thread; answers
    // how many ran. Actions posted meanwhile wait for the next call.
    static int runPending();
    // Drops every waiting action unrun.
    static void discardPending();
    static int getPendingCount();
    // Whether the caller runs on the UI thread; every thread does while
    // there is no application yet.
    static bool isUiThread();

    // The application installs a waker that makes its loop call runPending
    // soon; without one, posts wait for runPending.
    typedef void (*Waker)();
    static void setWaker(Waker waker);
};

LARKWIN_API void registerEventQueueClasses();
