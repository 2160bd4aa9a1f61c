/*
 * Lets threads post actions that run later on whichever thread calls runPending(). invokeLater()
 * takes a reference to the action, appends it under the lock and then calls the waker if one is
 * set; runPending() takes actions off the front, runs them and releases them. A RunnableAction
 * holds its listener and event until it is destroyed.
 */
#include "larkwin/EventQueue.h"

#include <atomic>
#include <deque>
#include <mutex>

#include "lang/OutOfMemory.h"
#include "larkwin/WinApp.h"
#include "Peers.h"

LARK_IMPLEMENT_CLASS(RunnableAction, ObjectRefCount)

RunnableAction::RunnableAction(ActionListener* listener, ActionEvent* event) : m_pListener(listener), m_pEvent(event) {
    if (m_pListener) m_pListener->AddRef();
    if (m_pEvent) m_pEvent->AddRef();
}

RunnableAction::~RunnableAction() {
    if (m_pEvent) m_pEvent->Release();
    if (m_pListener) m_pListener->Release();
}

void RunnableAction::run() {
    if (m_pListener && m_pEvent) m_pListener->actionPerformed(m_pEvent);
}

// In a namespace of this file's own: the layer's sources are compiled
// together, and the test seams' script has a queue() of its own.
namespace EventQueueLocal {
namespace {

struct Queue {
    std::mutex lock;
    std::deque<RunnableAction*> actions;
    std::atomic<EventQueue::Waker> waker{nullptr};
};

Queue& queue() {
    // Never deleted, so a post made during program exit still finds a live queue.
    static Queue* s_queue = new Queue;
    return *s_queue;
}

}  // namespace
}  // namespace EventQueueLocal

void EventQueue::invokeLater(RunnableAction* action) {
    if (!action) return;
    action->AddRef();
    auto& q = EventQueueLocal::queue();
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.actions.push_back(action);
    }
    // Called after the lock is released, so the waker may use the queue itself.
    if (Waker waker = q.waker.load()) waker();
}

int EventQueue::runPending() {
    auto& q = EventQueueLocal::queue();
    size_t due;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        // Only actions queued by now are run. If three are waiting and one posts another, three
        // run and the fourth waits for the next call, so an action that posts itself again cannot
        // trap the loop.
        due = q.actions.size();
    }
    int ran = 0;
    for (; due > 0; --due) {
        RunnableAction* action;
        {
            std::lock_guard<std::mutex> guard(q.lock);
            if (q.actions.empty()) break;  // dropped meanwhile
            action = q.actions.front();
            q.actions.pop_front();
        }
        // A failure of one action must not end the loop or the others.
        try {
            if (ranOutOfMemory([action] { action->run(); })) JWinApp::reportOutOfMemory();
        } catch (Throwable* e) {
            larkwinModule().trace(e->toString() + "\n");
            Throwable::Delete(e);
        } catch (...) {
            larkwinModule().trace("Error : posted action failed\n");
        }
        action->Release();
        ++ran;
    }
    return ran;
}

void EventQueue::discardPending() {
    std::deque<RunnableAction*> dropped;
    {
        std::lock_guard<std::mutex> guard(EventQueueLocal::queue().lock);
        // Swapped out and released without the lock, since a destructor run by Release() may post
        // or count actions.
        dropped.swap(EventQueueLocal::queue().actions);
    }
    for (RunnableAction* action : dropped) action->Release();
}

int EventQueue::getPendingCount() {
    std::lock_guard<std::mutex> guard(EventQueueLocal::queue().lock);
    return static_cast<int>(EventQueueLocal::queue().actions.size());
}

// Without the leading :: the method would call itself.
bool EventQueue::isUiThread() { return ::isUiThread(); }

void EventQueue::setWaker(Waker waker) { EventQueueLocal::queue().waker.store(waker); }

void registerEventQueueClasses() { registerSharedClass<RunnableAction>(); }
