#include "ActionOptions.h"

#include <sys/stat.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "ActionThread.h"
#include "LogItems.h"
#include "ObjectActions.h"
#include "resources/ProgramModule.h"
#include "filesets/FileSet.h"
#include "filesets/FolderDescent.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(ActionOptions, ObjectRefCount)
LARK_BEGIN_INTERFACE_MAP(ActionOptions, CodeObject)
LARK_INTERFACE_MEMBER(ActionOptions, IObjectAction, m_action)
LARK_END_INTERFACE_MAP()

static FolderListing s_folders;

void setFolderListing(const FolderListing& listing) { s_folders = listing; }

namespace {

// The walk goes over copies: the window's thread may list or read the same
// folders again while a walk runs on the worker. A folder is listed until
// something counts it: counted once its files are read, its child folders
// come without a second listing.
SmartObject<VectorObject> filesOfSet(Object* folder) {
    FileSet* set = static_cast<FileSet*>(folder);
    SmartObject<VectorObject> files = set->copyFiles();
    set->countAllFiles();
    return files;
}

// A dangling or looping link has nothing to walk.
bool isBrokenLink(FileSet* child) {
    struct stat info;
    String path = child->getPath();
    if (path.isEmpty() || ::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return false;
    return ::stat(path.c_str(), &info) != 0;
}

SmartObject<VectorObject> childSetsOfSet(Object* folder) {
    SmartObject<VectorObject> sets = static_cast<FileSet*>(folder)->copyFileSets();
    for (int i = sets->size() - 1; i >= 0; --i)
        if (isBrokenLink(static_cast<FileSet*>(static_cast<Object*>(sets->get(i))))) sets->remove(i, 1);
    return sets;
}

bool diskIdOfSet(Object* folder, uint64_t id[2]) {
    String path = static_cast<FileSet*>(folder)->getPath();
    struct stat info;
    if (path.isEmpty() || ::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    id[0] = info.st_dev;
    id[1] = info.st_ino;
    return true;
}

bool mayDescendIntoSet(Object* start, Object* folder) {
    return mayDescendInto(static_cast<FileSet*>(start), static_cast<FileSet*>(folder));
}

// The disk folders the outermost walk of this thread has entered, and the
// folder it began at; made by that walk and shared by the walks nested in it.
thread_local std::set<std::pair<uint64_t, uint64_t>>* t_walkedFolders = nullptr;
thread_local Object* t_walkStart = nullptr;

class WalkedFoldersScope {
public:
    explicit WalkedFoldersScope(Object* folder) : m_bOwner(t_walkedFolders == nullptr) {
        if (!m_bOwner) return;
        t_walkedFolders = &m_folders;
        t_walkStart = folder;
    }
    ~WalkedFoldersScope() {
        if (!m_bOwner) return;
        t_walkedFolders = nullptr;
        t_walkStart = nullptr;
    }
    // False for a folder reached through a link that leads outside the
    // folder the walk began at.
    static bool mayDescend(Object* folder) {
        return !s_folders.mayDescend || !t_walkStart || s_folders.mayDescend(t_walkStart, folder);
    }
    WalkedFoldersScope(const WalkedFoldersScope&) = delete;
    WalkedFoldersScope& operator=(const WalkedFoldersScope&) = delete;

    // False when the walk entered the folder before, by this path or another.
    static bool enter(Object* folder) {
        uint64_t id[2];
        if (!s_folders.getDiskId || !s_folders.getDiskId(folder, id)) return true;
        return t_walkedFolders->insert({id[0], id[1]}).second;
    }

private:
    bool m_bOwner;
    std::set<std::pair<uint64_t, uint64_t>> m_folders;
};

}  // namespace

FolderListing fileSetFolderListing() {
    FolderListing listing;
    listing.folderClass = &FileSet::s_class;
    listing.getFiles = &filesOfSet;
    listing.getFileSets = &childSetsOfSet;
    listing.getDiskId = &diskIdOfSet;
    listing.mayDescend = &mayDescendIntoSet;
    return listing;
}

static bool isFolder(Object* object) {
    return object && s_folders.folderClass && object->getClass()->isDerivedFrom(s_folders.folderClass);
}

ActionOptions::ActionOptions() : m_flags(kRecursive | kNoNestedDialog | kPerformElements), m_action(this) {}

void ActionOptions::describe(String& text, Object* target) {
    text = getName() + " " + (target ? target->toString() : String());
}

// Without options in the context these become the options and ask; nested
// runs ask the context's options unless they say not to ask again.
bool ActionOptions::askOptions(ObjectActionContext* ctx) {
    ActionOptions* options = ctx->m_pOptions;
    bool go;
    if (!options) {
        ctx->m_pOptions = this;
        go = showDialog();
    } else {
        go = (options->m_flags & kNoNestedDialog) || options->showDialog();
    }
    if (!go) ctx->m_flags |= ObjectActionContext::kConsumed | ObjectActionContext::kCancelled;
    return go;
}

void ActionOptions::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = nullptr;
    if (!askOptions(ctx)) return;
    if (m_flags & kBackground) {
        SmartObject<ActionThread> thread = makeObject<ActionThread>(this, ActionThread::operation(&ActionOptions::run));
        thread->start(ctx);
    } else {
        CursorHelper wait = globalCodeModule().setWaitCursor();
        run(ctx);
    }
    ctx->setConsumed();
}

void ActionOptions::run(ObjectActionContext* ctx) {
    LogPositionScope restore(ctx);
    // A run on the worker holds the nodes it walks: no tree lets go of them
    // meanwhile.
    std::optional<FileSetWorkScope> working;
    if (m_flags & kBackground) working.emplace();
    SmartObject<TimeLogItem> timing;
    LogContext timed;
    if (m_flags & kTimed) {
        String text;
        (ctx->m_pOptions ? ctx->m_pOptions : this)->describe(text, ctx->m_pObject);
        timing = makeObject<TimeLogItem>(text);
        timing->start();
        if (ctx->m_pLog)
            timed.setChild(*ctx->m_pLog, timing);
        else if (ctx->m_pActions)
            timed = LogContext(ctx->m_pActions->getProjectLog(), timing);
        ctx->m_pLog = &timed;
    }
    dispatch(ctx);
    if (timing) {
        timing->stop();
        timed.fireItemChanged(timing);
    }
    if (ctx->m_pActions) ctx->m_pActions->postUpdate();
    finished(ctx);
}

void ActionOptions::dispatch(ObjectActionContext* ctx) {
    if (isFolder(ctx->m_pObject))
        walkFolder(ctx->m_pObject, ctx);
    else if (ObjectCollection* collection = dynamic_cast<ObjectCollection*>(ctx->m_pObject))
        walkCollection(collection, ctx);
    else
        performOn(ctx);
}

// Links that lead back up, or to one folder by many paths, would walk a
// folder again and again: each disk folder is walked once. A link that
// leads outside the folder the walk began at is not walked.
void ActionOptions::walkFolder(Object* folder, ObjectActionContext* ctx) {
    WalkedFoldersScope walked(folder);
    if (!WalkedFoldersScope::enter(folder)) {
        ctx->setConsumed();
        return;
    }
    SmartObject<VectorObject> files = s_folders.getFiles ? s_folders.getFiles(folder) : SmartObject<VectorObject>();
    for (int i = 0; files && i < files->size(); ++i) {
        ObjectActionContext copy(static_cast<Object*>(files->get(i)), *ctx);
        runElement(&copy);
        if (copy.isCancelled()) {
            ctx->m_flags |= ObjectActionContext::kCancelled | ObjectActionContext::kConsumed;
            return;
        }
    }
    ActionOptions* options = ctx->m_pOptions ? ctx->m_pOptions : this;
    if (options->m_flags & kRecursive) {
        SmartObject<VectorObject> sets = s_folders.getFileSets ? s_folders.getFileSets(folder) : SmartObject<VectorObject>();
        for (int i = 0; sets && i < sets->size(); ++i) {
            Object* subfolder = static_cast<Object*>(sets->get(i));
            if (!WalkedFoldersScope::mayDescend(subfolder)) continue;
            ObjectActionContext copy(subfolder, *ctx);
            walkFolder(subfolder, &copy);
            if (copy.isCancelled()) {
                ctx->m_flags |= ObjectActionContext::kCancelled;
                break;
            }
        }
    }
    ctx->setConsumed();
}

void ActionOptions::walkCollection(ObjectCollection* collection, ObjectActionContext* ctx) {
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); ++i) {
        Object* element = static_cast<Object*>(children->get(i));
        ObjectActionContext copy(element, *ctx);
        ObjectCollection* nested = dynamic_cast<ObjectCollection*>(element);
        if ((m_flags & kRecursive) && isFolder(element))
            walkFolder(element, &copy);
        else if ((m_flags & kRecursive) && nested)
            walkCollection(nested, &copy);
        else
            runElement(&copy);
        if (copy.isCancelled()) {
            ctx->m_flags |= ObjectActionContext::kCancelled;
            break;
        }
    }
    ctx->setConsumed();
}

// An element runs where the walk runs: a background walk does not start a
// thread of its own for every file.
void ActionOptions::runElement(ObjectActionContext* ctx) {
    if (!(m_flags & kPerformElements)) {
        performOn(ctx);
        return;
    }
    if (!(m_flags & kBackground)) {
        SmartObject<Object> result;
        perform(result, ctx);
        return;
    }
    if (askOptions(ctx)) {
        run(ctx);
        ctx->setConsumed();
    }
}
