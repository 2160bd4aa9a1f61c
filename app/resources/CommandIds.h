// The program's command ids: one list shared by the menus, the tool bar,
// the accelerators and the command handlers, the main window's and the
// viewers' alike. The ids are those of the menu resources, so stored menus
// and handlers agree.
#pragma once

namespace CommandId {

enum : int {
    // File
    kNewWorkspace = 57600,
    kOpenWorkspace = 57601,
    kFileClose = 57602,
    kSaveWorkspace = 57603,
    kSaveWorkspaceAs = 57604,
    kPrintSetup = 57606,
    kPrint = 57607,
    kPrintPreview = 57609,
    kSaveAll = 57613,
    kRecentWorkspace = 57616,
    // Edit
    kCopy = 57634,
    kCut = 57635,
    kFindInFiles = 57636,
    kPaste = 57637,
    kReplace = 57641,
    kUndo = 57643,
    kRedo = 57644,
    // Application
    kAbout = 57664,
    kExit = 57665,
    kHelp = 57670,
    kSave = 57856,
    kFind = 57858,
    kNextPane = 58128,
    // View bars
    kShowToolBar = 59392,
    kShowStatusBar = 59393,
    // Tools
    kFormatAll = 1000,
    kBuild = 1002,
    kStopBuild = 1003,
    kCompile = 1004,
    kRun = 1005,
    kClean = 1006,
    kCreateGzip = 1011,
    kCreateTar = 1012,
    kBuildSelectionOnly = 1015,
    // Debugging
    kGo = 1050,
    kStopDebugging = 1051,
    kToggleBreakpoint = 1052,
    kStep = 1053,
    kStepInto = 1054,
    kStepOut = 1055,
    kRunToCursor = 1056,
    kBreakExecution = 1057,
    kThreads = 1058,
    kRegisters = 1059,
    kMemory = 1060,
    kDisassembly = 1061,
    kModules = 1062,
    kConsole = 1067,
    // Objects
    kProperties = 1100,
    kViewAsText = 1101,
    kViewDetached = 1102,
    kFormat = 1110,
    // Workbench
    kViewLog = 2200,
    kRecursive = 2201,
    kSettings = 2202,
    kCheckForUpdates = 2203,
    kWebSite = 2205,
    kCloseAll = 2206,
    kStopFindInFiles = 2207,
};

}  // namespace CommandId
