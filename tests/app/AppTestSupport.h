// Starting and stopping the program inside a test, as WinMain does, with
// the program's state of a fresh process: no stored settings, a new global
// dispatcher.
#pragma once

#include <functional>
#include <string>

#include "WendleApp.h"
#include "larkwin/Menu.h"

// Forgets what a previous start in this process left behind.
void startLikeANewProcess();

// Runs WinMain; the check runs inside the message loop, after start-up,
// and the loop quits after it.
int runProgram(const std::function<void(WendleApp*)>& check);

// WinMain's steps without the message loop, for tests that drive the
// application directly.
class StartedApp {
public:
    StartedApp();
    ~StartedApp();
    WendleApp* operator->() const { return m_pApp; }
    WendleApp* get() const { return m_pApp; }

private:
    WendleApp* m_pApp;
    class JFrameAutoClose* m_pFrame = nullptr;
};

// The lines of a process's exit trace that report something left behind: a
// class's live objects at its end, a pool's or the heap's leaks. Empty when
// the exit was clean.
std::string exitReportLeaks(const std::string& trace);

// The menu as one line per item: "text=id", "-" for separators, sub-menus
// as "text[" ... "]".
std::string describeMenu(Menu* menu);
