// Long work that the UI thread would otherwise sit through (reading a big
// folder, analysing a module, tokenizing a big text) runs on the worker
// thread (ActionThread) while the UI thread keeps handling events: the
// window repaints, takes input and answers its menus. The caller sees a
// plain call that returns once the work is done. For the run the wait cursor
// shows, the main window's status bar names the work beside a running bar,
// and a timed line ("Analysed x.dll (3120 ms)") goes to the project log.
//
// One piece of work runs at a time. A request made meanwhile (by an event
// handled while the first runs) waits for the running piece to end and then
// runs, so work asked twice for the same object finds it done and is not
// repeated. The work must not touch windows: it runs on the worker.
#pragma once

#include <climits>
#include <functional>

#include "lang/String.h"

class JStatusBar;
class ObjectActions;

// For its scope the main window's status bar names the work, busy, and
// then shows again what it showed before.
class StatusShown {
public:
    explicit StatusShown(const String& title);
    ~StatusShown();
    StatusShown(const StatusShown&) = delete;
    StatusShown& operator=(const StatusShown&) = delete;

private:
    JStatusBar* m_pBar;
    String m_previous;
    bool m_bWasBusy = false;
};

class BackgroundWork {
public:
    // As logFrom: no line at all, for work that logs its own.
    static constexpr int kNoLogLine = INT_MAX;

    // Runs work on the worker; the log line is the title with its time (no
    // line without a dispatcher, nor for work quicker than logFrom
    // milliseconds). What the work throws is written to the project log; it
    // never reaches the caller. whileWaiting, when given, is called on the
    // UI thread between events until the work ends (to show what the work
    // has made so far). However the wait ends, a throw included, the worker
    // is joined before run returns or unwinds, so the work may hold the
    // caller's locals; stopWork, when given, asks the work to end early
    // should the wait end by a throw or the program quit meanwhile.
    static void run(const String& title, ObjectActions* actions, const std::function<void()>& work, int logFrom = 0,
                    const std::function<void()>& whileWaiting = {}, const std::function<void()>& stopWork = {});
    // Whether a piece of work runs now.
    static bool isRunning();
    // Keeps the window live until the running piece, if any, has ended:
    // for readers of what the work may be changing.
    static void waitForRunning();

    // For tests: a call made on the worker before each piece of work.
    static void setWorkerHook(const std::function<void()>& hook);
};
