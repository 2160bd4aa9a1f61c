// Starting and stopping the program inside a test, as WinMain does, with
// the program's state of a fresh process: no stored settings, a new global
// dispatcher.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "WendleApp.h"
#include "larkwin/Menu.h"
#include "larkwin/TabSheet.h"

// Forgets what a previous start in this process left behind.
void startLikeANewProcess();

// Runs WinMain; the check runs inside the message loop, after start-up,
// and the loop quits after it.
int runProgram(const std::function<void(WendleApp*)>& check);

// The index of the sheet's tab with that title, or -1 (also when there is
// no sheet).
int tabOf(ITabSheet* sheet, const std::string& title);

// Runs the window system's events until the condition holds, each round
// drained whole before the condition is asked; bounded only by waitFor's
// guard against a hang, never by a time the work must keep.
bool pumpUntil(const std::function<bool()>& condition);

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

class ITreeControl;

// What a tree control shows in a row.
std::string rowText(ITreeControl* tree, int row);
// Every row as shown, a level's indent before each.
std::vector<std::string> treeRows(ITreeControl* tree);
// The first row at or below `from` whose text starts with the prefix, or -1.
int findRow(ITreeControl* tree, const std::string& prefix, int from = 0);
// The first row at the level showing the name; a folder read before shows
// its count after it ("bin (1518)"). -1 when there is none.
int childRow(ITreeControl* tree, int level, const std::string& name);

// The menu as one line per item: "text=id", "-" for separators, sub-menus
// as "text[" ... "]".
std::string describeMenu(Menu* menu);

// Scripts "Find in Files" for the next popup menu shown: the Find dialog
// answered with `word`, match case, whole words and subfolders.
void scriptFindInFiles(const char* word);
