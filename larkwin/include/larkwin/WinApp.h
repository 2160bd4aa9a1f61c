// The application object and its message loop.
#pragma once

#include <functional>

#include "larkwin/Larkwin.h"

// A message of the loop as the application's hooks see it.
struct Message {
    enum Kind { OTHER = 0, KEY = 1, MOUSE = 2, MOUSE_MOVE = 3, PAINT = 4, TIMER = 5, POSTED = 6 };
    int kind;
    // The component the message is for, or null.
    Object* target;
};

// One per process. The constructor calls initInstance, which makes the
// window system's application when there is none yet. run() is the message
// loop; between messages, once the queue is empty, OnIdle runs with a count
// that starts at 0 after each input and rises while OnIdle answers true.
class LARKWIN_API JWinApp : public CodeObject {
    LARK_DECLARE_CLASS(JWinApp)
public:
    JWinApp();
    ~JWinApp() override;

    virtual bool initInstance();
    virtual int exitInstance();
    virtual int run();
    // Input before it is dispatched; true keeps it from its target.
    virtual bool PreTranslateMessage(Message* message);
    // Handles one round of messages; false once the application quits.
    virtual bool PumpMessage();
    // True while it wants another pass with a higher count.
    virtual bool OnIdle(int count);
    // Whether a message counts as input that restarts the idle count.
    virtual bool IsIdleMessage(Message* message);
    // Asked before the application ends at the user's request (Exit, the
    // main window's close button): offers to save unsaved work; false
    // keeps the application running.
    virtual bool saveAllModified() { return true; }
    // Input while a modal prompt runs; true keeps it from its target.
    virtual bool ProcessMessageFilter(int code, Message* message);
    // The heap ran out in a piece of the window's work (an event with the
    // slots it calls, a timer, an idle pass, a posted action): that piece
    // has ended and the loop goes on. The default writes the trace; an
    // application tells its user.
    virtual void outOfMemoryCaught();

    // The application object, or null.
    static JWinApp* getApp();
    // Keeps the UI thread handling events (input, painting, posts) until
    // done answers true, as long work on another thread goes on; done is
    // asked every few milliseconds. Without a window system, off the UI
    // thread or once the application quits, it only waits.
    static void runEventsUntil(const std::function<bool()>& done);
    bool isQuitting() const { return m_bQuit; }
    // Called where the loop caught a heap that ran out: the application is
    // told, and telling it may not fail in turn.
    static void reportOutOfMemory();

    // The loop's view of idle time, for the loop and for tests.
    void inputArrived(Message* message);
    // One idle pass when one is due; true when another is wanted.
    bool runIdlePass();
    // Runs the idle passes that are due; answers how many ran.
    int runIdlePasses();

private:
    friend class JAppContext;
    void quitLoop();

    int m_nIdleCount;
    bool m_bIdlePending;
    bool m_bQuit;
    bool m_bOwnsApplication;
};

// For its scope the UI thread waits for another thread (a join) and runs no
// events. A question asked of the UI thread meanwhile (a worker's message
// box or file dialog) is refused, as a closing window refuses it, with the
// answer of a prompt closed unanswered: the thread joined may be the one
// asking, which would otherwise wait for an answer that never comes.
class LARKWIN_API UiThreadJoining {
public:
    UiThreadJoining();
    ~UiThreadJoining();
    UiThreadJoining(const UiThreadJoining&) = delete;
    UiThreadJoining& operator=(const UiThreadJoining&) = delete;
};

LARKWIN_API void registerWinAppClasses();
