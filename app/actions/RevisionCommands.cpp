/*
 * Runs the four version-control commands on one file link or over a whole project. Each run checks
 * for an archive server, takes its options from the command's dialog or from the last run, and
 * then passes a private copy of them to the function for that command, which returns the line for
 * the project log. The kept options live in one session object with a separate set per command, so
 * a choice made for Get does not affect Check Out. A project run gathers its links first and
 * handles failures file by file; a single-link run lets them pass to its caller.
 */
#include "actions/RevisionCommands.h"

#include <vector>

#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "core/Module.h"
#include "io/FileSystem.h"
#include "lang/Throwable.h"
#include "revisions/VcDialogs.h"
#include "revisions/workspace/Project.h"
#include "util/Vector.h"

namespace RevisionCommandsLocal {
namespace {

// The options of one command, as its dialog last gave them.
struct Options {
    // One struct serves all four commands; each dialog fills only the fields it has, and the rest
    // keep these defaults.
    bool recursive = false;
    // Once set, askOptions no longer opens this command's dialog, so the flag stays set until
    // resetRevisionCommandOptions clears it.
    bool skip = false;
    String version;
    // Get: make the working file writable; Check Out: take the lock only.
    bool option = false;
    int replaceWritable = GetOptionsDialog::REPLACE_ASK;
    bool keepCheckedOut = false;
    bool removeLocalCopy = false;
    String label;
    String comment;
    int localCopy = DlgUndoCheckOut::LOCAL_DEFAULT;
};

struct SessionOptions {
    Options get, checkOut, checkIn, undoCheckOut;
};

// Built on first use and kept until the process ends. A reset assigns new values into the same
// object, so references handed out by optionsOf stay valid.
SessionOptions& session() {
    static SessionOptions* s_options = new SessionOptions;
    return *s_options;
}

// Any command other than Get, Check Out and Check In lands on the undo options. The switches in
// showDialog and runOnFile fall through the same way, so a new command needs a case in all three.
Options& optionsOf(int command) {
    switch (command) {
    case kCommandGet: return session().get;
    case kCommandCheckOut: return session().checkOut;
    case kCommandCheckIn: return session().checkIn;
    default: return session().undoCheckOut;
    }
}

bool askGetOptions(GetOptionsDialog* dialog, Options& options) {
    dialog->m_bRecursive = options.recursive;
    dialog->m_bOption = options.option;
    dialog->m_strVersion = options.version;
    dialog->m_nReplaceWritable = options.replaceWritable;
    dialog->m_bSkip = options.skip;
    // Options are written back only after OK, so Cancel leaves the choices of the previous run
    // intact.
    if (dialog->doModal() != IDOK) return false;
    options.recursive = dialog->m_bRecursive;
    options.option = dialog->m_bOption;
    // Blanks around the number are dropped: " 1.4 " becomes "1.4", and a field of blanks counts as
    // empty.
    options.version = dialog->m_strVersion.trim();
    options.replaceWritable = dialog->m_nReplaceWritable;
    options.skip = dialog->m_bSkip;
    return true;
}

bool askCheckInOptions(Options& options) {
    SmartObject<DlgCheckIn> dialog = makeObject<DlgCheckIn>();
    dialog->m_bRecursive = options.recursive;
    dialog->m_bKeepCheckedOut = options.keepCheckedOut;
    dialog->m_bRemoveLocalCopy = options.removeLocalCopy;
    dialog->m_strVersion = options.version;
    dialog->m_strLabel = options.label;
    dialog->m_strComment = options.comment;
    dialog->m_bSkip = options.skip;
    if (dialog->doModal() != IDOK) return false;
    options.recursive = dialog->m_bRecursive;
    options.keepCheckedOut = dialog->m_bKeepCheckedOut;
    options.removeLocalCopy = dialog->m_bRemoveLocalCopy;
    options.version = dialog->m_strVersion.trim();
    // Version and label are trimmed, but the comment is kept exactly as typed.
    options.label = dialog->m_strLabel.trim();
    options.comment = dialog->m_strComment;
    options.skip = dialog->m_bSkip;
    return true;
}

bool askUndoOptions(Options& options) {
    SmartObject<DlgUndoCheckOut> dialog = makeObject<DlgUndoCheckOut>();
    dialog->m_bRecursive = options.recursive;
    dialog->m_nLocalCopy = options.localCopy;
    dialog->m_bSkip = options.skip;
    if (dialog->doModal() != IDOK) return false;
    options.recursive = dialog->m_bRecursive;
    options.localCopy = dialog->m_nLocalCopy;
    options.skip = dialog->m_bSkip;
    return true;
}

bool showDialog(int command, Options& options) {
    switch (command) {
    // The temporary that owns the dialog lives until the whole return expression is done, so the
    // plain pointer stays valid throughout askGetOptions.
    case kCommandGet: return askGetOptions(makeObject<DlgGet>().get(), options);
    case kCommandCheckOut: return askGetOptions(makeObject<DlgCheckOut>().get(), options);
    case kCommandCheckIn: return askCheckInOptions(options);
    default: return askUndoOptions(options);
    }
}

// The options of one run of the command, asked in its dialog unless the
// user chose to skip it; false when the dialog was cancelled. The choices
// are kept for the next run; a version, a label and a comment belong to
// this run only.
bool askOptions(int command, Options* run) {
    // A reference, so the dialog writes straight into the session's options; the copy for this run
    // must be taken before the fields below are cleared. If version "1.4" is entered and the skip
    // box checked, this run uses "1.4" and the next one runs without a dialog and with an empty
    // version.
    Options& kept = optionsOf(command);
    if (!kept.skip && !showDialog(command, kept)) return false;
    *run = kept;
    kept.version = String();
    kept.label = String();
    kept.comment = String();
    return true;
}

// What to do with a writable working file that Get or Check Out would
// replace: as the options say, asking when they say so. A merge is not
// made: the file is left alone, which the answer says.
bool mayReplaceWritable(SourceFile* file, const Options& options, String* refusal) {
    // The refusal text is set on each path that returns false and left alone on true, so callers
    // read it only after a refusal.
    const String path = file->getPath();
    switch (options.replaceWritable) {
    case GetOptionsDialog::REPLACE_REPLACE: return true;
    case GetOptionsDialog::REPLACE_SKIP:
        *refusal = String("Skipped ") + path + String(": the working file is writable");
        return false;
    case GetOptionsDialog::REPLACE_MERGE:
        *refusal = String("Skipped ") + path + String(": the working file is writable and merging is not done");
        return false;
    default:
        // Reached for REPLACE_ASK and any value not named above; every answer but Yes keeps the
        // file.
        if (libraryModule().messageBox(path + String(" is writable. Replace it?"), MB_YESNO | MB_ICONQUESTION) == IDYES)
            return true;
        *refusal = String("Skipped ") + path + String(": the working file is writable");
        return false;
    }
}

// A missing file is not writable in this sense, so it can be fetched without a question.
bool isWritableWorkFile(SourceFile* file) { return file->exists() && !file->isReadOnly(); }

String getFile(SourceFile* file, const Options& options) {
    String refusal;
    // The flag does two jobs: it decides whether permission is needed, and once that is given it
    // tells get to replace the writable file. For a missing or read-only file it stays false and
    // nobody is asked.
    bool replace = isWritableWorkFile(file);
    if (replace && !mayReplaceWritable(file, options, &refusal)) return refusal;
    String number = file->get(options.version, options.option, replace);
    return String("Got revision ") + number + String(" of ") + file->getPath();
}

String checkOutFile(SourceFile* file, const Options& options) {
    // Here the option means lock only. No local copy is requested, so a writable working file
    // raises no question and the replace choice plays no part.
    if (options.option) {
        String number = file->checkOut(options.version, false);
        return String("Checked out revision ") + number + String(" of ") + file->getPath() +
               String(" without its local copy");
    }
    String refusal;
    bool replace = isWritableWorkFile(file);
    if (replace && !mayReplaceWritable(file, options, &refusal)) return refusal;
    String number = file->checkOut(options.version, true, replace);
    return String("Checked out revision ") + number + String(" of ") + file->getPath();
}

String checkInFile(SourceFile* file, const Options& options) {
    CheckInRequest request;
    request.revision = options.version;
    request.log = options.comment;
    request.label = options.label;
    request.keepLocked = options.keepCheckedOut;
    String number = file->checkIn(request);
    // Runs only after checkIn has returned, so a check-in that throws leaves the working file in
    // place. Keeping the file checked out wins over removing the local copy when both are set. The
    // status is updated after the deletion, so that it reflects the missing file.
    if (options.removeLocalCopy && !options.keepCheckedOut && file->exists()) {
        globalFileSystem()->deleteFile(file->getPath());
        file->updateStatus();
    }
    return String("Checked in ") + file->getPath() + String(" as revision ") + number;
}

String undoCheckOutFile(SourceFile* file, const Options& options) {
    // Delete and leave map one to one; any other value, LOCAL_DEFAULT among them, means the
    // working copy is replaced.
    SourceFile::LocalCopy copy = options.localCopy == DlgUndoCheckOut::LOCAL_DELETE  ? SourceFile::LocalCopy::kDelete
                                 : options.localCopy == DlgUndoCheckOut::LOCAL_LEAVE ? SourceFile::LocalCopy::kLeave
                                                                                     : SourceFile::LocalCopy::kReplace;
    String number = file->undoCheckOut(copy);
    return String("Undid the check-out of revision ") + number + String(" of ") + file->getPath();
}

// Runs the command on one file; the line for the log.
String runOnFile(SourceFile* file, int command, const Options& options) {
    switch (command) {
    case kCommandGet: return getFile(file, options);
    case kCommandCheckOut: return checkOutFile(file, options);
    case kCommandCheckIn: return checkInFile(file, options);
    default: return undoCheckOutFile(file, options);
    }
}

// Without an actions object or a project log the line is dropped, and the command itself still
// counts as done.
void logLine(ObjectActionContext* ctx, const String& line) {
    if (ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr) log->addText(line);
}

// The file links of a project, and of its sub-folders when recursive, held
// while commands run on them.
void collectFiles(Project* project, bool recursive, std::vector<SmartObject<SourceFile>>& files) {
    // Copies: the worker may list the same folders meanwhile.
    SmartObject<VectorObject> list = project->copyFiles();
    // Each link is stored in a counted pointer, so it outlives the copied list and stays valid
    // while commands run. Entries that are not SourceFile objects are passed over.
    for (int i = 0; i < list->size(); ++i) {
        Object* file = static_cast<Object*>(list->get(i));
        if (file && SourceFile::s_class.isKindOf(file)) files.emplace_back(static_cast<SourceFile*>(file));
    }
    if (!recursive) return;
    SmartObject<VectorObject> sets = project->copyLoadedFileSets();
    for (int i = 0; i < sets->size(); ++i) {
        // Only sub-folders that are projects are entered. A folder's own files come before those
        // of its sub-folders, which is also the order in which the commands run and log.
        Object* set = static_cast<Object*>(sets->get(i));
        if (set && Project::s_class.isKindOf(set)) collectFiles(static_cast<Project*>(set), true, files);
    }
}

bool hasArchive(SourceFile* file) {
    // The lookup comes first and the later tests run only if it succeeds; an archive that is
    // linked but does not exist counts as none.
    return file->findArchive(false) && file->getArchive() && file->getArchive()->exists();
}

// A workspace names no archive server until one is chosen in the settings;
// until then a check-in says where to choose one.
bool checkServer(Project* project) {
    if (project && project->getServer()) return true;
    libraryModule().messageBox(
        String("No archive server is chosen for the workspace: choose one on the User page of View > Settings..."),
        MB_OK | MB_ICONINFORMATION);
    return false;
}

}  // namespace
}  // namespace RevisionCommandsLocal

bool canRunRevisionCommand(SourceFile* file, int command) {
    if (!file) return false;
    switch (command) {
    case kCommandGet:
    case kCommandCheckOut: return RevisionCommandsLocal::hasArchive(file);
    // A check-in asks for no existing archive here, only a working file and a project to belong
    // to.
    case kCommandCheckIn: return file->exists() && file->getProject();
    case kCommandUndoCheckOut: return file->isCheckedOut();
    default: return false;
    }
}

bool canRunRevisionCommand(Project* project, int command) {
    // For a project only the command itself is tested; whether it suits a given file is decided
    // per file during the run.
    bool known = command == kCommandGet || command == kCommandCheckOut || command == kCommandCheckIn ||
                 command == kCommandUndoCheckOut;
    return known && project;
}

void runRevisionCommand(ObjectActionContext* ctx, SourceFile* file, int command) {
    // Set before any check, so the command counts as handled even if there is no server or the
    // user cancels.
    ctx->setConsumed();
    if (!file || !RevisionCommandsLocal::checkServer(file->getProject())) return;
    RevisionCommandsLocal::Options options;
    if (!RevisionCommandsLocal::askOptions(command, &options)) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    // Nothing is caught here: a failure leaves this function before a log line is written, and
    // showing it is up to the caller.
    RevisionCommandsLocal::logLine(ctx, RevisionCommandsLocal::runOnFile(file, command, options));
}

void runRevisionCommand(ObjectActionContext* ctx, Project* project, int command) {
    ctx->setConsumed();
    RevisionCommandsLocal::Options& kept = RevisionCommandsLocal::optionsOf(command);
    // The dialog's recursive box starts from the current recursive setting of the actions, not
    // from the last run. With the dialog skipped the user could not see or correct that, so the
    // kept choice stands instead.
    if (!kept.skip) kept.recursive = ctx->m_pActions && ctx->m_pActions->isRecursive();
    if (!RevisionCommandsLocal::checkServer(project)) return;
    RevisionCommandsLocal::Options options;
    if (!RevisionCommandsLocal::askOptions(command, &options)) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    std::vector<SmartObject<SourceFile>> files;
    // The list is complete before the first command runs, so changes a command makes to the
    // folders cannot disturb the loop.
    RevisionCommandsLocal::collectFiles(project, options.recursive, files);
    for (const SmartObject<SourceFile>& file : files) {
        // Tested just before each file's turn. A file the command does not suit, such as one
        // without an archive on Get, is passed over without a log line.
        if (!canRunRevisionCommand(file.get(), command)) continue;
        // The try block encloses a single file, so one failure costs only that file. The caught
        // object belongs to this handler, which must delete it after reading its message.
        try {
            RevisionCommandsLocal::logLine(ctx, RevisionCommandsLocal::runOnFile(file.get(), command, options));
        } catch (Throwable* e) {
            RevisionCommandsLocal::logLine(ctx, file->getPath() + String(": ") + e->getMessage());
            Throwable::Delete(e);
        }
    }
    // Set even if some or all files failed, but not when the run ended earlier for want of a
    // server or by Cancel.
    ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

// Overwrites all four sets with defaults, which also clears the skip flags, so each command shows
// its dialog again.
void resetRevisionCommandOptions() { RevisionCommandsLocal::session() = RevisionCommandsLocal::SessionOptions(); }
