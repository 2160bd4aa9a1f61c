/*
 * Offers files to the user's editor as an object action. perform checks that the object is a
 * regular file on disk, has notepadCommand build the argument vector from the environment, and
 * starts it detached; a path that is no such file, or a failed start, ends in an IOException.
 */
#include "NotepadAction.h"

#include <sys/stat.h>

#include <string>

#include "DesktopOpen.h"
#include "actions/ObjectActionContext.h"
#include "core/Uncounted.h"
#include "filesets/FileSet.h"
#include "lang/System.h"
#include "lang/Throwable.h"

namespace {

// An editor variable's words, split at blanks; empty when unset or blank.
std::vector<String> editorWords(const char* variable) {
    std::vector<String> words;
    const char* value = System::getenv(variable);
    if (!value) return words;
    std::string text(value);
    size_t at = 0;
    while (at < text.size()) {
        size_t start = text.find_first_not_of(" \t", at);
        // Only trailing blanks are left, so there is no further word.
        if (start == std::string::npos) break;
        size_t end = text.find_first_of(" \t", start);
        if (end == std::string::npos) end = text.size();
        words.emplace_back(text.substr(start, end - start).c_str());
        at = end;
    }
    return words;
}

bool isFileOnDisk(const String& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a folder or device
    // does not.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

class NotepadAction : public StaticUncounted<IObjectAction> {
public:
    String getName() override {
        static const String s_name("notepad");
        return s_name;
    }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = nullptr;
        Object* object = ctx ? ctx->m_pObject : nullptr;
        // appliesTo accepts whatever it is given, so the type is checked here, before the cast;
        // other objects are passed over without an error.
        if (!object || !DataFile::s_class.isKindOf(object)) return;
        String path = static_cast<DataFile*>(object)->getPath();
        // A file inside an archive or in memory has no path an editor could open.
        if (!isFileOnDisk(path)) throw new IOException(String("Not a file on disk: ") + path);
        std::vector<String> command = notepadCommand(path);
        // front() has a word to return, since notepadCommand gives at least a program and the
        // path.
        if (!startDetached(command)) throw new IOException(String("Cannot start ") + command.front());
    }
};

}  // namespace

std::vector<String> notepadCommand(const String& path) {
    std::vector<String> command = editorWords("VISUAL");
    // A VISUAL of blanks alone counts as unset.
    if (command.empty()) command = editorWords("EDITOR");
    if (command.empty()) return {getDesktopOpener(), path};
    // With EDITOR set to "vim -n", the path /tmp/a.txt gives vim, -n, --, /tmp/a.txt.
    command.push_back(String("--"));
    command.push_back(path);
    return command;
}

void registerNotepadAction(IActionRegistry* registry) {
    // The registry is handed a bare pointer, so the action is static and outlives this call.
    static NotepadAction s_action;
    if (registry) registry->addAction(&s_action);
}
