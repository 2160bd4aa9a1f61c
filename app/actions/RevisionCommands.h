// Get, Check Out, Check In and Undo Check Out of the project tree, on a
// file link or on every file link of a project (and of its sub-folders when
// the dialog's "Recursive" is checked). Each asks its options in its option
// dialog, once per run; the choices (not a version, label or comment, which
// are for one run) are kept for the rest of the session, and once "Skip
// this dialog" is checked the same command runs with them without asking
// again.
//
// On a file link a failure is shown in a message box; over a project each
// file's failure goes to the project log and the others go on. Every file
// done leaves a line in the project log with the revision it concerned.
#pragma once

struct ObjectActionContext;
class Project;
class SourceFile;

// Whether the command (kCommandGet, kCommandCheckOut, kCommandCheckIn or
// kCommandUndoCheckOut) can run on the file link now: Get and Check Out
// need its archive, Check In a working file, Undo Check Out the user's
// lock. Over a project each may run.
bool canRunRevisionCommand(SourceFile* file, int command);
bool canRunRevisionCommand(Project* project, int command);

// Run the command as chosen from a menu; the context is marked consumed.
// In a workspace without an archive server nothing runs: a message says
// where one is chosen.
void runRevisionCommand(ObjectActionContext* ctx, SourceFile* file, int command);
void runRevisionCommand(ObjectActionContext* ctx, Project* project, int command);

// Forgets the options kept for the session (for tests).
void resetRevisionCommandOptions();
