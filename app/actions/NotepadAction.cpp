/*
 * Opens the file of an action context in a text editor that runs as a separate process. The
 * action's perform takes the DataFile out of the context, maps it to the path that holds its
 * bytes, checks that a regular file lies there and starts the command that textEditorCommand
 * builds from the environment. The action is one static object without fields; everything a run
 * needs comes from the context and the environment.
 */
#include "actions/NotepadAction.h"

#include <sys/stat.h>

#include "actions/IObjectAction.h"
#include "actions/ObjectActionContext.h"
#include "core/Module.h"
#include "resources/ProgramModule.h"
#include "core/Uncounted.h"
#include "filesets/FileSet.h"
#include "lang/Runtime.h"
#include "lang/Throwable.h"
#include "revisions/workspace/RcsFolderDriver.h"

namespace {

const char* const kDesktopOpener = "xdg-open";

// Where the file's bytes lie: an archive file of an archive folder on the
// disk is its ",v" file; any other file is its own path.
String diskPathOf(DataFile* file) {
    // The cast gives null for another kind of driver, and for no driver at all, so both cases go
    // on to getPath.
    SmartObject<IFileSetActions> driver = file->getType();
    if (auto* folder = dynamic_cast<RcsFolderDriver*>(driver.get())) return folder->getArchivePath(file);
    return file->getPath();
}

bool isFileOnDisk(const String& path) {
    // stat follows symbolic links: a link to a regular file passes, while a directory, a device or
    // a missing path answers false.
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class NotepadAction final : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return String("notepad"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext* ctx) override { return fileOf(ctx) ? 1 : 0; }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = SmartObject<Object>();
        DataFile* file = fileOf(ctx);
        if (!file) return;
        String path = diskPathOf(file);
        // A file inside an archive or in memory has no path an editor could open.
        if (!isFileOnDisk(path)) throw new IOException(String("Not a file on disk: ") + path);
        // A failed start is told in a message box and perform returns normally; a path with no
        // regular file behind it throws instead, before any start is tried.
        if (!openInTextEditor(path)) globalCodeModule().messageBox(String("Could not open ") + path);
    }

private:
    static DataFile* fileOf(ObjectActionContext* ctx) {
        // A null context, a null object and an object that is no DataFile all answer null.
        // appliesTo turns that into 0 and perform into a return without a result.
        Object* object = ctx ? ctx->m_pObject : nullptr;
        return object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
    }
};

}  // namespace

std::vector<String> textEditorCommand(const String& visual, const String& editor, const String& path) {
    // A blank VISUAL counts as unset. With VISUAL "  ", EDITOR "vi -R" and path "a.txt" the vector
    // is vi, -R, --, a.txt.
    const String& chosen = !visual.trim().isEmpty() ? visual : editor;
    std::vector<String> command = chosen.trim().isEmpty() ? std::vector<String>() : splitCommandLine(chosen);
    if (!command.empty()) {
        command.push_back(String("--"));
        command.push_back(path);
        return command;
    }
    // With no editor chosen, "-a.txt" becomes "./-a.txt"; a path that starts with '/' passes
    // unchanged.
    bool looksLikeOption = path.length() > 0 && path.charAt(0) == '-';
    return {String(kDesktopOpener), looksLikeOption ? String("./") + path : path};
}

bool openInTextEditor(const String& path) {
    ProcessEnvironment environment = ProcessEnvironment::current();
    String visual = environment.get(String("VISUAL"));
    String editor = environment.get(String("EDITOR"));
    return Runtime::getRuntime()->execDetached(textEditorCommand(visual, editor, path));
}

IObjectAction* getNotepadAction() {
    static NotepadAction s_action;
    return &s_action;
}

void registerNotepadAction(IActionRegistry* registry) {
    // A registry filed once; start-up may run twice in one process (tests).
    static IActionRegistry* s_filedIn = nullptr;
    if (!registry || registry == s_filedIn) return;
    s_filedIn = registry;
    registry->addAction(getNotepadAction());
}
