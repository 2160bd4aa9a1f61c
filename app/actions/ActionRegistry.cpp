/*
 * Files actions by name, runs them on a file or a folder tree, and keeps file results so that a
 * later run can be answered from memory. performAction finds the holder of a name; a file goes on
 * to runFirstApplicable and runAction, which reads and fills the cache table, while a folder goes
 * to runOnFileSet, which goes down under one shared FolderWalk. The table maps a file's address to
 * its results under m_cacheLock, and a separate lock guards the set of live registries that a
 * dying file is reported to. The path functions take their root from the global registry and give
 * an empty path without one; the archive writers and the clean action work on those paths.
 */
#include "ActionRegistry.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <set>

#include "archive/Archive.h"
#include "core/Uncounted.h"
#include "filesets/FileSet.h"
#include "filesets/FolderDescent.h"
#include "filesets/NamedFileSet.h"
#include "io/FileSystem.h"
#include "io/ReplacementFile.h"
#include "lang/Number.h"
#include "lang/OutOfMemory.h"
#include "lang/System.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"
#include "SlicedRelease.h"
#include "util/Vector.h"

LARK_IMPLEMENT_DATA_OBJECT(TypeActionHolder, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ActionCacheObject, DataObject)
LARK_IMPLEMENT_CLASS(ActionRegistryImpl, CodeObject)
LARK_BEGIN_INTERFACE_MAP(ActionRegistryImpl, CodeObject)
LARK_INTERFACE(ActionRegistryImpl, IActionRegistry)
LARK_END_INTERFACE_MAP()

namespace ActionRegistryLocal {
namespace {

// Results under these two names have fields of their own in ActionCacheObject; other names go into
// its map. The first is also the folder name in a file's cache path, which getFolderParseCachePath
// spells out itself.
const char kParse[] = "parse";
const char kTokenize[] = "tokenize";

// A plain pointer to the registry whose reference is given up at exit. The destructor clears it,
// so the exit handler does not release a registry that is already gone.
ActionRegistryImpl* s_pInstalled = nullptr;

// Every live registry, so that a dying file leaves none of them a result.
std::recursive_mutex& registriesLock() {
    // Allocated and not deleted, so files destroyed late in the exit can still lock it. It is
    // recursive, so its holder can enter again, for instance when a result freed under it destroys
    // another file.
    static std::recursive_mutex* s_lock = new std::recursive_mutex;
    return *s_lock;
}
std::set<ActionRegistryImpl*>& liveRegistries() {
    // Read and changed under registriesLock. Being in the set is what lets dataFileGone reach a
    // registry.
    static std::set<ActionRegistryImpl*>* s_set = new std::set<ActionRegistryImpl*>;
    return *s_set;
}

// The registry whose cache folder the cache paths use: the global one.
ActionRegistryImpl* pathRegistry() { return dynamic_cast<ActionRegistryImpl*>(globalActionRegistry()); }

// Takes the pointer by reference and nulls it, so a second call on the same slot does nothing.
void release(Object*& object) {
    if (object) object->Release();
    object = nullptr;
}

// The new value gets its reference before the old one is released, in case the old object was what
// kept it alive. A null value empties the slot.
void assign(Object*& slot, Object* value) {
    if (slot == value) return;
    if (value) value->AddRef();
    release(slot);
    slot = value;
}

// The length is passed along, so a zero character inside a name stays part of the key instead of
// ending it.
std::string key(const String& name) { return std::string(name.c_str(), name.length()); }

// A file's date in milliseconds; -1 when the file has none.
int64_t dateOf(DataFile* file) {
    SmartObject<Date> date = file->getLastModified();
    // A file without a date gives -1 when its result is stored and again when it is asked for, so
    // the two compare as equal.
    return date ? date->getTime() : -1;
}

DataFile* asDataFile(Object* object) {
    return object && DataFile::s_class.isKindOf(object) ? static_cast<DataFile*>(object) : nullptr;
}

FileSet* asFileSet(Object* object) {
    return object && FileSet::s_class.isKindOf(object) ? static_cast<FileSet*>(object) : nullptr;
}

// Drops a dying file's cached results, so that a new file made at the same
// address never sees them. A folder's files go together (a closed folder
// read anew, a tree let go of): their models are freed between events.
void dataFileGone(DataFile* file) {
    // Holding this lock keeps every registry in the loop alive, because a destructor must take it
    // to leave the set. Each registry's m_cacheLock is taken inside it, the same order as in the
    // free dropCachedResults.
    std::lock_guard<std::recursive_mutex> guard(registriesLock());
    for (ActionRegistryImpl* registry : liveRegistries()) registry->releaseCacheObjectLater(file);
}

// A timing entry under the context's log position, with the context's log
// position pointing inside it while the scope lives; nothing without a log
// position.
class TimedRun {
public:
    TimedRun(ObjectActionContext* ctx, const String& text) : m_scope(ctx) {
        // Without a log position no item is made, and the context is left as it was.
        if (!ctx->m_pLog) return;
        m_item = makeObject<TimeLogItem>(text);
        m_item->start();
        m_nested.setChild(*ctx->m_pLog, m_item.get());
        ctx->m_pLog = &m_nested;
    }
    ~TimedRun() {
        if (m_item) m_item->stop();
    }
    LogContext* nested() { return m_item ? &m_nested : nullptr; }

private:
    // Declared first, so it remembers the context's position before the constructor body replaces
    // it, and is destroyed last, after the nested position and its item.
    LogPositionScope m_scope;
    SmartObject<TimeLogItem> m_item;
    LogContext m_nested;
};

// Writes one archive to a path through a file beside it that is renamed
// into place, so a failed write leaves the old file as it was.
template <class Write>
void writeArchiveFile(const String& path, Write write) {
    ReplacementFile file(path);
    OutputStreamPtr out = file.openOutputStream();
    // Exceptions here are thrown as pointers: whoever catches one and does not rethrow it must
    // free it with Throwable::Delete.
    if (!out) throw new IOException("Cannot write " + path);
    {
        // The block ends the archive before the stream is flushed and closed, so anything its
        // destructor still writes is in the file before the commit.
        Archive ar(out.get(), path, 0);
        write(ar);
    }
    out->flush();
    out->close();
    // Reached when nothing above threw. An exception from the callback skips it, and the new
    // content does not replace the old file.
    file.commit();
}

}  // namespace
}  // namespace ActionRegistryLocal

// ---------------------------------------------------------------------------
// Holders and cache objects

void TypeActionHolder::getFields(ObjectFields* table) {
    // The list of file actions is not in the table, as it holds plain pointers to objects that
    // belong to others.
    FieldTable<TypeActionHolder>(table)
        .addString("m_name", &TypeActionHolder::m_name)
        .addInterface("m_fileSetAction", "IFileSetAction", &TypeActionHolder::m_fileSetAction);
}

// The new Date belongs to no file yet. While m_bDated is false, a lookup with a file finds
// nothing.
ActionCacheObject::ActionCacheObject()
    : m_lastModified(makeObject<Date>().detach()), m_parseObject(nullptr), m_tokenizeObject(nullptr), m_bDated(false) {}

ActionCacheObject::~ActionCacheObject() {
    clear();
    if (m_lastModified) m_lastModified->Release();
}

void ActionCacheObject::getFields(ObjectFields* table) {
    FieldTable<ActionCacheObject>(table)
        .addDate("m_lastModified", &ActionCacheObject::m_lastModified)
        .addObject("m_parseObject", "Object", &ActionCacheObject::m_parseObject)
        .addObject("m_tokenizeObject", "TokenizeObject", &ActionCacheObject::m_tokenizeObject);
}

// Gives up the results but leaves the date and m_bDated as they are; the next set with a file
// writes both.
void ActionCacheObject::clear() {
    ActionRegistryLocal::release(m_parseObject);
    ActionRegistryLocal::release(m_tokenizeObject);
    for (auto& entry : m_cache) entry.second->Release();
    m_cache.clear();
}

// Moves the references into the list without counting them up or down. The slots and the map are
// emptied as well, or the destructor's clear() would release the same objects again. The caller
// reserves the room, so no push_back here has to allocate.
void ActionCacheObject::takeResults(std::vector<SmartObject<Object>>& results) {
    for (Object** slot : {&m_parseObject, &m_tokenizeObject}) {
        if (*slot) results.push_back(SmartObject<Object>::adopt(*slot));
        *slot = nullptr;
    }
    for (auto& entry : m_cache) results.push_back(SmartObject<Object>::adopt(entry.second));
    m_cache.clear();
}

// The returned pointer carries no reference, so the caller must take one before it lets the cache
// lock go. A null file skips the date check.
Object* ActionCacheObject::get(const String& name, DataFile* file) {
    // Any difference counts, not just a newer date: with 2000 stored and a file dated 1000 now,
    // the entry is stale. All its results go together, since they share one date.
    if (file && (!m_bDated || ActionRegistryLocal::dateOf(file) != m_lastModified->getTime())) {
        clear();
        return nullptr;
    }
    if (name.equals(ActionRegistryLocal::kParse)) return m_parseObject;
    if (name.equals(ActionRegistryLocal::kTokenize)) return m_tokenizeObject;
    auto found = m_cache.find(ActionRegistryLocal::key(name));
    return found == m_cache.end() ? nullptr : found->second;
}

void ActionCacheObject::set(const String& name, DataFile* file, Object* value) {
    if (file) {
        // The date stands for the whole entry. When a file has changed, a lookup has to come
        // before the new result is set, as in runAction: it clears the older results, which would
        // otherwise pass as current under the new date.
        m_lastModified->setTime(ActionRegistryLocal::dateOf(file));
        m_bDated = true;
    }
    if (name.equals(ActionRegistryLocal::kParse)) return ActionRegistryLocal::assign(m_parseObject, value);
    if (name.equals(ActionRegistryLocal::kTokenize)) return ActionRegistryLocal::assign(m_tokenizeObject, value);
    auto found = m_cache.find(ActionRegistryLocal::key(name));
    Object* old = found == m_cache.end() ? nullptr : found->second;
    // The same object is already held with one reference; releasing it first could destroy it.
    if (old == value) return;
    if (old) {
        old->Release();
        m_cache.erase(found);
    }
    // Null is not stored, it just removes the name. So the map holds no null values, and clear()
    // can release each one untested.
    if (value) {
        value->AddRef();
        m_cache[ActionRegistryLocal::key(name)] = value;
    }
}

// ---------------------------------------------------------------------------
// The registry: filing

ActionRegistryImpl::ActionRegistryImpl() : m_log(nullptr), m_cacheFolder(defaultCacheFolder()) {
    // Joining the set and setting the hook happen under one lock. Further registries set the same
    // hook again, which changes nothing.
    std::lock_guard<std::recursive_mutex> guard(ActionRegistryLocal::registriesLock());
    ActionRegistryLocal::liveRegistries().insert(this);
    setDataFileGoneHook(&ActionRegistryLocal::dataFileGone);
}

ActionRegistryImpl::~ActionRegistryImpl() {
    {
        // Leaves the set before anything is freed. If results freed below destroy files,
        // dataFileGone no longer finds this registry and cannot change the map while it is being
        // gone through.
        std::lock_guard<std::recursive_mutex> guard(ActionRegistryLocal::registriesLock());
        ActionRegistryLocal::liveRegistries().erase(this);
    }
    if (ActionRegistryLocal::s_pInstalled == this) ActionRegistryLocal::s_pInstalled = nullptr;
    for (auto& entry : m_cacheObjects) delete entry.second;
    // Deletes the holders but not the actions in them, which are plain pointers.
    for (auto& entry : m_holders) delete entry.second;
    if (m_log) m_log->Release();
}

TypeActionHolder* ActionRegistryImpl::findHolder(const String& name) const {
    auto found = m_holders.find(ActionRegistryLocal::key(name));
    return found == m_holders.end() ? nullptr : found->second;
}

TypeActionHolder* ActionRegistryImpl::holderFor(const String& name) {
    // A reference into the map: a new name gets a null slot here, and the assignment below fills
    // that same slot.
    TypeActionHolder*& holder = m_holders[ActionRegistryLocal::key(name)];
    if (!holder) {
        holder = new TypeActionHolder;
        holder->m_name = name;
    }
    return holder;
}

void ActionRegistryImpl::addAction(IObjectAction* action) {
    // Actions are asked in the order they were filed. Filing one twice keeps two entries, and
    // removeAction takes out one of them per call.
    if (action) holderFor(action->getName())->m_actions.push_back(action);
}

void ActionRegistryImpl::removeAction(IObjectAction* action) {
    if (!action) return;
    // The holder is found by the action's present name, so getName must still answer what it did
    // when the action was filed.
    TypeActionHolder* holder = findHolder(action->getName());
    if (!holder) return;
    auto& actions = holder->m_actions;
    for (auto it = actions.begin(); it != actions.end(); ++it) {
        if (*it == action) {
            actions.erase(it);
            return;
        }
    }
}

// A name has room for one folder action: a later one takes the place of the earlier.
void ActionRegistryImpl::setFileSetAction(IFileSetAction* action) {
    if (action) holderFor(action->getName())->m_fileSetAction = action;
}

void ActionRegistryImpl::clearFileSetAction(IFileSetAction* action) {
    if (!action) return;
    if (TypeActionHolder* holder = findHolder(action->getName())) holder->m_fileSetAction = nullptr;
}

// Lists the file actions, grouped by name and in filing order within a name. Folder actions are
// not included.
void ActionRegistryImpl::getAllActions(SmartObject<Vector>& actions) {
    actions = makeObject<Vector>();
    for (auto& entry : m_holders)
        for (IObjectAction* action : entry.second->m_actions) actions->add(action);
}

IObjectAction* ActionRegistryImpl::getAction(const String& name, ObjectActionContext* ctx) {
    TypeActionHolder* holder = findHolder(name);
    if (!holder) return nullptr;
    for (IObjectAction* action : holder->m_actions)
        if (action->appliesTo(ctx)) return action;
    return nullptr;
}

// The first nonzero answer is passed on as it is, so a 2 stays a 2. An object that is neither a
// folder nor a data file gives 0.
int32_t ActionRegistryImpl::isActionAvailable(const String& name, ObjectActionContext* ctx) {
    TypeActionHolder* holder = findHolder(name);
    if (!holder || !ctx) return 0;
    if (ActionRegistryLocal::asFileSet(ctx->m_pObject)) return holder->m_fileSetAction ? holder->m_fileSetAction->appliesTo(ctx) : 0;
    if (!ActionRegistryLocal::asDataFile(ctx->m_pObject)) return 0;
    for (IObjectAction* action : holder->m_actions)
        if (int32_t applies = action->appliesTo(ctx)) return applies;
    return 0;
}

// ---------------------------------------------------------------------------
// The registry: runs

void ActionRegistryImpl::performAction(SmartObject<Object>& result, const String& name, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    TypeActionHolder* holder = findHolder(name);
    if (!holder || !ctx) return;
    LogPositionScope scope(ctx);
    LogContext topLevel(m_log);
    // A context without a log position borrows one at the registry's own log for this run; the
    // scope above puts the old value back on return.
    if (!ctx->m_pLog && m_log) ctx->m_pLog = &topLevel;
    if (FileSet* set = ActionRegistryLocal::asFileSet(ctx->m_pObject)) {
        (void)set;
        // A folder run answers with a number instead of an object. It is the top folder's own
        // number: those of its subfolders are not passed up.
        result.attach(makeObject<Integer>(runOnFileSet(holder, ctx)).detach());
        return;
    }
    runFirstApplicable(result, holder, ctx);
}

void ActionRegistryImpl::runFirstApplicable(SmartObject<Object>& result, TypeActionHolder* holder,
                                            ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    // A copy: an action may file or remove actions while it runs.
    std::vector<IObjectAction*> actions = holder->m_actions;
    for (IObjectAction* action : actions) {
        if (!action->appliesTo(ctx)) continue;
        SmartObject<Object> one;
        runAction(one, action, ctx);
        // An action that applies but leaves the context unconsumed does not end the search: its
        // result is dropped and the next action is tried. With A giving null and B giving an
        // object, B's object is the answer.
        if (ctx->isConsumed()) {
            result = one;
            return;
        }
    }
}

// Goes to the context's log position first, then to the registry's log; with neither, the text is
// dropped.
void ActionRegistryImpl::logFailure(ObjectActionContext* ctx, const String& text) {
    if (ctx->m_pLog) {
        ctx->m_pLog->addText(text);
    } else if (m_log) {
        m_log->addText(text);
    }
}

// Answers from the cache if it can, otherwise performs the action under a timing entry and stores
// what it gave. An empty result means either failure or no answer, and in both cases nothing is
// stored.
void ActionRegistryImpl::runAction(SmartObject<Object>& result, IObjectAction* action, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    String name = action->getName();
    DataFile* file = ActionRegistryLocal::asDataFile(ctx->m_pObject);
    // Just data files qualify, because an entry is checked against the file's date.
    bool cacheable = file && action->isCacheable(ctx);
    if (cacheable) {
        getCachedObject(result, name, ctx);
        if (result) {
            // A cached answer must count as handled just as a fresh one does, or
            // runFirstApplicable would go on to the next action.
            ctx->setConsumed();
            return;
        }
    }
    String objectText = ctx->m_pObject ? ctx->m_pObject->toString() : String();
    ActionRegistryLocal::TimedRun timing(ctx, name + " " + objectText);
    auto failed = [&] { logFailure(ctx, "Error : Action [" + name + "] on file [" + objectText + "] failed"); };
    try {
        action->perform(result, ctx);
    } catch (Throwable* e) {
        // The action may have filled the result before it threw, so it is emptied in each of the
        // handlers.
        result = SmartObject<Object>();
        // A caller that set this flag wants to handle lack of memory itself. The bare throw passes
        // on the same object, so it must not be deleted here.
        if (ctx->m_bPassOutOfMemory && OutOfMemoryError::s_class.isKindOf(e)) throw;
        logFailure(ctx, e->toString());
        Throwable::Delete(e);
        return;
    } catch (const std::bad_alloc&) {
        result = SmartObject<Object>();
        if (ctx->m_bPassOutOfMemory) throw;
        failed();
        return;
    } catch (...) {
        result = SmartObject<Object>();
        failed();
        return;
    }
    if (!result) return;
    ctx->setConsumed();
    if (cacheable) setCachedObject(name, file, result.get());
}

int32_t ActionRegistryImpl::runOnFileSet(TypeActionHolder* holder, ObjectActionContext* ctx) {
    // One walk serves the whole run and is handed down to each subfolder, which is how it can know
    // the folders already entered.
    FolderWalk walk(ActionRegistryLocal::asFileSet(ctx->m_pObject));
    return runOnFileSet(holder, ctx, &walk);
}

// A recursive run goes down as the walk allows: each disk folder once,
// none through a link that leads outside the folder it began at.
int32_t ActionRegistryImpl::runOnFileSet(TypeActionHolder* holder, ObjectActionContext* ctx, FolderWalk* walk) {
    FileSet* set = ActionRegistryLocal::asFileSet(ctx->m_pObject);
    // A folder that the walk refuses counts as done, not as failed.
    if (!set || !walk->enter(set)) return 0;
    ActionRegistryLocal::TimedRun timing(ctx, holder->m_name + " Folder " + set->toString());
    auto failed = [&] {
        logFailure(ctx, "Error : Action [" + holder->m_name + "] on folder [" + set->toString() + "] failed");
    };
    try {
        // A folder action replaces the run over the files altogether; it decides itself what to do
        // with them.
        if (holder->m_fileSetAction) {
            holder->m_fileSetAction->performOnFileSet(ctx);
        } else {
            // A copy: the folder may be listed again while its files run.
            SmartObject<VectorObject> files = set->copyFiles();
            for (int i = 0; i < files->size(); ++i) {
                DataFile* file = static_cast<DataFile*>(static_cast<Object*>(files->get(i)));
                if (ctx->m_pFilter && !ctx->m_pFilter->accept(file)) continue;
                ObjectActionContext fileCtx(file, *ctx);
                // The first action that applies is the one run for a file, even if it gives
                // nothing, unlike in runFirstApplicable. The temporary copy lives for the whole
                // loop, so an action may change the holder's list.
                for (IObjectAction* action : std::vector<IObjectAction*>(holder->m_actions)) {
                    if (!action->appliesTo(&fileCtx)) continue;
                    SmartObject<Object> ignored;
                    // The result is not returned, but runAction stores it when it is cacheable, so
                    // a folder run also fills the cache for later requests.
                    runAction(ignored, action, &fileCtx);
                    break;
                }
            }
        }
    } catch (Throwable* e) {
        // Failures of single file actions are dealt with inside runAction. What arrives here comes
        // from the folder action, the listing, the filter or an appliesTo, or is lack of memory
        // that was passed on.
        if (ctx->m_bPassOutOfMemory && OutOfMemoryError::s_class.isKindOf(e)) throw;
        logFailure(ctx, e->toString());
        Throwable::Delete(e);
    } catch (const std::bad_alloc&) {
        if (ctx->m_bPassOutOfMemory) throw;
        failed();
        return 1;
    } catch (...) {
        failed();
        return 1;
    }
    // Subfolders come after the folder's own files. This also happens after a logged Throwable,
    // while the two handlers that return 1 end this branch of the tree.
    if (ctx->m_bRecursive) {
        SmartObject<VectorObject> sets = set->copyFileSets();
        for (int i = 0; i < sets->size(); ++i) {
            ObjectActionContext childCtx(static_cast<Object*>(sets->get(i)), *ctx);
            runOnFileSet(holder, &childCtx, walk);
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The registry: the cache table

ActionCacheObject* ActionRegistryImpl::getCacheObject(Object* file, bool create) {
    // The lock is recursive, so callers that go on using the entry hold it around this call too;
    // once it is let go, another thread may drop the entry. The key is the bare address and keeps
    // no reference to the file.
    std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
    auto found = m_cacheObjects.find(file);
    if (found != m_cacheObjects.end()) return found->second;
    if (!create || !file) return nullptr;
    ActionCacheObject* cache = new ActionCacheObject;
    m_cacheObjects[file] = cache;
    return cache;
}

std::unique_ptr<ActionCacheObject> ActionRegistryImpl::takeCacheObject(Object* file) {
    std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
    auto found = m_cacheObjects.find(file);
    if (found == m_cacheObjects.end()) return nullptr;
    // Ownership passes to the caller, so the results are freed when its pointer goes, after this
    // lock is released.
    std::unique_ptr<ActionCacheObject> cache(found->second);
    m_cacheObjects.erase(found);
    return cache;
}

// Freed once out of the lock, as the taken entry goes.
void ActionRegistryImpl::removeCacheObject(Object* file) { takeCacheObject(file); }

int ActionRegistryImpl::dropCachedResults() {
    // The entries leave under the lock without allocating (the heap may be
    // full); their results are released after it, so a worker asking for a
    // result never waits on the freeing. They go as a dying file's do, a
    // slice at a time: thousands of parsed files freed in one event would
    // hold the window's thread for seconds.
    std::unordered_map<Object*, ActionCacheObject*> dropped;
    {
        std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
        dropped.swap(m_cacheObjects);
    }
    int held = 0;
    for (auto& entry : dropped) {
        std::unique_ptr<ActionCacheObject> cache(entry.second);
        // Has to be counted before the next call empties the entry. Entries already cleared by a
        // changed date hold nothing and are not counted.
        if (cache->m_parseObject || cache->m_tokenizeObject || !cache->m_cache.empty()) ++held;
        releaseResultsLater(*cache);
    }
    return held;
}

// Returns -1 when the file has no entry, 0 when the files were not both written, and 1 when they
// were.
int ActionRegistryImpl::writeCacheFilesOf(DataFile* file) {
    // Held while writing: the entry may otherwise be dropped under us.
    std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
    ActionCacheObject* cache = getCacheObject(file, false);
    if (!cache) return -1;
    return writeCacheFiles(file, cache) ? 1 : 0;
}

int dropCachedResults() {
    std::lock_guard<std::recursive_mutex> guard(ActionRegistryLocal::registriesLock());
    int held = 0;
    for (ActionRegistryImpl* registry : ActionRegistryLocal::liveRegistries()) held += registry->dropCachedResults();
    return held;
}

void ActionRegistryImpl::releaseCacheObjectLater(Object* file) {
    if (std::unique_ptr<ActionCacheObject> cache = takeCacheObject(file)) releaseResultsLater(*cache);
}

// Without room to list the results they go with the entry, at once.
void ActionRegistryImpl::releaseResultsLater(ActionCacheObject& cache) {
    std::vector<SmartObject<Object>> results;
    // Room for the two fixed slots plus the map: three named results need 5 places. If this fails
    // nothing has been moved yet, and the caller's entry still owns its results.
    if (ranOutOfMemory([&] { results.reserve(2 + cache.m_cache.size()); })) return;
    cache.takeResults(results);
    SlicedRelease::add(results);
}

int ActionRegistryImpl::getCacheObjectCount() {
    std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
    return static_cast<int>(m_cacheObjects.size());
}

void ActionRegistryImpl::getCachedObject(SmartObject<Object>& result, const String& name, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    DataFile* file = ctx ? ActionRegistryLocal::asDataFile(ctx->m_pObject) : nullptr;
    if (!file) return;
    std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
    auto found = m_cacheObjects.find(file);
    if (found == m_cacheObjects.end()) return;
    // The reference is taken while the lock is held, so a thread that drops the entry right
    // afterwards does not free the object under the caller.
    result = SmartObject<Object>(found->second->get(name, file));
}

// Asking is not without effect: if the file's date has changed, get clears the whole entry before
// the answer is false.
bool ActionRegistryImpl::hasCachedObject(const String& name, ObjectActionContext* ctx) {
    DataFile* file = ctx ? ActionRegistryLocal::asDataFile(ctx->m_pObject) : nullptr;
    if (!file) return false;
    std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
    auto found = m_cacheObjects.find(file);
    return found != m_cacheObjects.end() && found->second->get(name, file) != nullptr;
}

void ActionRegistryImpl::setCachedObject(const String& name, DataFile* file, Object* value) {
    // One hold over finding and filling: the entry may be dropped between.
    std::lock_guard<std::recursive_mutex> guard(m_cacheLock);
    // The file must not be null, since no entry is made for a null key.
    getCacheObject(file, true)->set(name, file, value);
}

// ---------------------------------------------------------------------------
// Cache paths

namespace ActionRegistryLocal {
namespace {
// The file-type table's code of Java sources, which the format actions
// write with the Java formatter.
constexpr int kJavaTypeCode = 5;
}  // namespace
}  // namespace ActionRegistryLocal

String defaultCacheFolder() {
    const char* cacheHome = System::getenv("XDG_CACHE_HOME");
    // A relative value is passed over, as the XDG rules ask. With the variable unset and HOME at
    // /home/me, the path starts with /home/me/.cache; without HOME either, it starts at /.cache.
    if (cacheHome && cacheHome[0] == '/') return String(cacheHome) + "/mirovex/cache";
    const char* home = System::getenv("HOME");
    return String(home && home[0] ? home : "") + "/.cache/mirovex/cache";
}

String cleanCacheComponent(const String& name) {
    std::string text(name.c_str(), name.length());
    // Keeps a name to one path component: "a/b:c" becomes "a_b_c". The next test covers names that
    // are empty or would mean a directory step, so ".." becomes "_.." and an empty name "_".
    for (char& c : text)
        if (c == '/' || c == '\\' || c == ':' || c == '\0') c = '_';
    if (text.empty() || text == "." || text == "..") text = "_" + text;
    return String(text.c_str(), static_cast<int>(text.size()));
}

namespace ActionRegistryLocal {
namespace {

// The folders below the root, each cleaned and preceded by '/'.
String cleanRelativePath(FileSet* set) {
    String path;
    // Climbs from the folder upwards, putting each name in front. The top folder has no parent and
    // adds nothing: b in a below the top gives "/a/b", and the top itself gives an empty path.
    for (FileSet* node = set; node && node->getParent(); node = node->getParent())
        path = "/" + cleanCacheComponent(node->toString()) + path;
    return path;
}

// The folder under which a file's action folders lie; empty when it has none.
String baseFolderOf(DataFile* file) {
    ActionRegistryImpl* registry = pathRegistry();
    if (!registry) return String();
    // A page of the web is no file of ours to keep results beside.
    String own = file->getParentPath();
    // The empty answer travels through all the path functions of a file, and their callers take it
    // as having no place on the disk.
    if (isWebLink(own) || isWebLink(file->m_strFileName)) return String();
    // A file in a folder tree keeps its results in a mirror of that tree below the cache folder.
    // One without a folder but with a path of its own keeps them beside itself.
    if (FileSet* parent = file->getParent()) return registry->getCacheFolder() + cleanRelativePath(parent);
    // A file of no folder keeps its results in the cache folder itself.
    return own.isEmpty() ? registry->getCacheFolder() : own;
}

void createFolder(const String& folder) { globalFileSystem()->createDirectories(folder); }

}  // namespace
}  // namespace ActionRegistryLocal

String getCachePath(const String& action, DataFile* file, bool create) {
    if (!file) return String();
    String base = ActionRegistryLocal::baseFolderOf(file);
    if (base.isEmpty()) return String();
    // With base /c/src, action "parse" and file a.cpp the path is /c/src/parse/a.cpp. The file
    // name is cleaned but the action name is used as it stands. Without create the disk is not
    // touched, which suits callers that just look or delete.
    String folder = base + "/" + action;
    if (create) ActionRegistryLocal::createFolder(folder);
    return folder + "/" + cleanCacheComponent(file->m_strFileName);
}

String getParseCachePath(DataFile* file, bool create) {
    String path = getCachePath(ActionRegistryLocal::kParse, file, create);
    return path.isEmpty() ? path : path + ".prs";
}

// The formatted text is named for the language it is written in: a Java
// source is written as Java and its text keeps the source's name, ".java"
// in any case; every other source is written as C++ and gets ".cpp" after
// its name.
String getFormatCachePath(DataFile* file, bool create) {
    String path = getCachePath("format", file, create);
    if (path.isEmpty()) return path;
    if (file->getTypeCode() != ActionRegistryLocal::kJavaTypeCode) return path + ".cpp";
    // The lower-case copy is for the comparison; the path returned keeps its letters. For Java
    // sources A.JAVA stays as it is and Main.txt becomes Main.txt.java; for other types a.h
    // becomes a.h.cpp.
    return path.toLowerCase().endsWith(String::borrowConstant(".java")) ? path : path + ".java";
}

String getFolderParseCachePath(FileSet* set, bool create) {
    ActionRegistryImpl* registry = ActionRegistryLocal::pathRegistry();
    if (!set || !registry) return String();
    // The archive lies inside the folder it describes: a set named src right below the top gives
    // /src/parse/src.prs under the cache folder.
    String folder = registry->getCacheFolder() + ActionRegistryLocal::cleanRelativePath(set) + "/parse";
    if (create) ActionRegistryLocal::createFolder(folder);
    return folder + "/" + cleanCacheComponent(set->toString()) + ".prs";
}

// ---------------------------------------------------------------------------
// Cache files

bool writeCacheFiles(DataFile* file, ActionCacheObject* cache) {
    // Without a parse result nothing is written, even if there is a tokenize result. The entry's
    // pointers are read without a lock here, so the caller holds m_cacheLock, as writeCacheFilesOf
    // does.
    if (!cache || !cache->m_parseObject) return false;
    String path = getParseCachePath(file, true);
    if (path.isEmpty()) return false;
    bool written = true;
    try {
        ActionRegistryLocal::writeArchiveFile(path, [&](Archive& ar) { ar.writeObject(cache->m_parseObject); });
    } catch (Throwable* e) {
        Throwable::Delete(e);
        written = false;
    }
    // The second file is tried even when the first failed, and the answer is true when both were
    // written.
    try {
        ActionRegistryLocal::writeArchiveFile(path + ".tok", [&](Archive& ar) { ar.writeObject(cache->m_tokenizeObject); });
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
    return written;
}

namespace ActionRegistryLocal {
namespace {

// One folder archive: the number of files, then each file's name and the
// answer of the action for it.
void writeFolderArchive(const String& path, FileSet* set, const char* action, LogContext* log,
                        IActionRegistry* registry) {
    // One copy of the list serves both the count and the loop, so the number written first matches
    // the records after it even if the folder is listed again meanwhile.
    SmartObject<VectorObject> files = set->copyFiles();
    writeArchiveFile(path, [&](Archive& ar) {
        ar.writeInt(files->size());
        for (int i = 0; i < files->size(); ++i) {
            DataFile* file = static_cast<DataFile*>(static_cast<Object*>(files->get(i)));
            ObjectActionContext ctx;
            ctx.m_pObject = file;
            ctx.m_pLog = log;
            SmartObject<Object> answer;
            // The request goes through the registry, so a cached answer is used if there is one.
            // Without a registry the name is still written with an empty answer, and the count
            // stays right.
            if (registry) registry->performAction(answer, action, &ctx);
            ar.writeString(file->m_strFileName);
            ar.writeObject(answer.get());
        }
    });
}

void writeFolderArchiveGuarded(const String& path, FileSet* set, const char* action, LogContext* log,
                               IActionRegistry* registry) {
    // A failed archive is logged if there is a log and then let go, so the other archive and the
    // subfolders still get their turn.
    try {
        writeFolderArchive(path, set, action, log, registry);
    } catch (Throwable* e) {
        if (log) log->addText(e->toString());
        Throwable::Delete(e);
    }
}

}  // namespace
}  // namespace ActionRegistryLocal

void saveParseFile(FileSet* set, bool recursive, LogContext* log) {
    saveParseFile(set, recursive, log, globalActionRegistry());
}

void saveParseFile(FileSet* set, bool recursive, LogContext* log, IActionRegistry* registry) {
    SmartObject<TimeLogItem> item = makeObject<TimeLogItem>("saveParseFile FileSet " + set->toString());
    item->start();
    LogContext nested;
    if (log) nested.setChild(*log, item.get());
    // No log stays no log further down: the nested position is passed on just when it was really
    // attached to one.
    LogContext* position = log ? &nested : nullptr;
    String path = getFolderParseCachePath(set, true);
    // The directory is made by the call above before the files are counted, so a folder without
    // files gets the directory but no archives.
    if (!path.isEmpty() && set->copyFiles()->size() > 0) {
        ActionRegistryLocal::writeFolderArchiveGuarded(path, set, ActionRegistryLocal::kParse, position, registry);
        ActionRegistryLocal::writeFolderArchiveGuarded(path + ".tok", set, ActionRegistryLocal::kTokenize, position, registry);
    }
    if (recursive) {
        SmartObject<VectorObject> sets = set->copyFileSets();
        for (int i = 0; i < sets->size(); ++i)
            saveParseFile(static_cast<FileSet*>(static_cast<Object*>(sets->get(i))), true, position, registry);
    }
    item->stop();
}

// ---------------------------------------------------------------------------
// The built-in actions

namespace ActionRegistryLocal {
namespace {

// Static actions: the registry holds plain pointers, and references change
// nothing.
template <class Interface>
class StaticAction : public StaticUncounted<Interface>, public ActionRegistryImpl::OwnedAction {};

// Forgets a file's results in memory and deletes its formatted text and both archives. The result
// stays empty, so runAction does not mark the context consumed, and another action filed under the
// same name gets its turn too.
class CleanAction final : public StaticAction<IObjectAction> {
public:
    explicit CleanAction(ActionRegistryImpl* registry) : m_pRegistry(registry) {}
    String getName() override { return "clean"; }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = SmartObject<Object>();
        // Comes before the type test, so the entry goes for whatever object the context names.
        m_pRegistry->removeCacheObject(ctx->m_pObject);
        DataFile* file = asDataFile(ctx->m_pObject);
        if (!file) return;
        deleteQuietly(getFormatCachePath(file, false));
        String parsePath = getParseCachePath(file, false);
        deleteQuietly(parsePath);
        // Without this test an empty path would turn into ".tok", a file in the working directory.
        if (!parsePath.isEmpty()) deleteQuietly(parsePath + ".tok");
    }

private:
    static void deleteQuietly(const String& path) {
        // A file that is not there is nothing to do, and a failed deletion is swallowed so that
        // the remaining files are still tried.
        if (path.isEmpty() || !globalFileSystem()->exists(path)) return;
        try {
            globalFileSystem()->deleteFile(path);
        } catch (Throwable* e) {
            Throwable::Delete(e);
        }
    }

    ActionRegistryImpl* m_pRegistry;
};

class WriteCacheObjectAction final : public StaticAction<IObjectAction> {
public:
    explicit WriteCacheObjectAction(ActionRegistryImpl* registry) : m_pRegistry(registry) {}
    String getName() override { return "writeCacheObject"; }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = SmartObject<Object>();
        DataFile* file = asDataFile(ctx->m_pObject);
        if (!file) return;
        int written = m_pRegistry->writeCacheFilesOf(file);
        // A file without an entry leaves the result empty, so the context is not consumed. A
        // failed write gives Integer 0, which is still an object and does consume it.
        if (written >= 0) result.attach(makeObject<Integer>(written).detach());
    }

private:
    ActionRegistryImpl* m_pRegistry;
};

class WriteCacheFolderAction final : public StaticAction<IFileSetAction> {
public:
    explicit WriteCacheFolderAction(ActionRegistryImpl* registry) : m_pRegistry(registry) {}
    // The same name as the file action above puts both in one holder: folders go to this one,
    // files to the other.
    String getName() override { return "writeCacheObject"; }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }
    void performOnFileSet(ObjectActionContext* ctx) override {
        // Not recursive on purpose: runOnFileSet goes into the subfolders itself and calls this
        // action for each, so recursion here would write their archives repeatedly.
        if (FileSet* set = asFileSet(ctx->m_pObject)) saveParseFile(set, false, ctx->m_pLog, m_pRegistry);
    }

private:
    ActionRegistryImpl* m_pRegistry;
};

}  // namespace
}  // namespace ActionRegistryLocal

void ActionRegistryImpl::addBuiltInActions() {
    auto* clean = new ActionRegistryLocal::CleanAction(this);
    auto* write = new ActionRegistryLocal::WriteCacheObjectAction(this);
    auto* writeFolder = new ActionRegistryLocal::WriteCacheFolderAction(this);
    // m_builtIns owns the three actions, while the holders just point at them. They must stay
    // there as long as they are filed.
    m_builtIns.emplace_back(clean);
    m_builtIns.emplace_back(write);
    m_builtIns.emplace_back(writeFolder);
    addAction(clean);
    addAction(write);
    setFileSetAction(writeFolder);
}

namespace ActionRegistryLocal {
namespace {

// At exit the registry lets go of its cached results, holders and log; the
// actions, static objects of their modules, are not touched.
void releaseInstalledRegistry() {
    ActionRegistryImpl* registry = s_pInstalled;
    if (!registry) return;
    // Cleared first, and just if it is still this one, so the global pointer does not outlive the
    // registry.
    if (globalActionRegistry() == registry) setGlobalActionRegistry(nullptr);
    // Gives back the reference kept since installation. If it is the last one, the destructor runs
    // and clears s_pInstalled.
    registry->Release();
}
}  // namespace
}  // namespace ActionRegistryLocal

namespace ActionRegistryLocal {
namespace {

constexpr int kRegistryLogEntries = 1000;

}  // namespace
}  // namespace ActionRegistryLocal

ActionRegistryImpl* installActionRegistry() {
    // The static is initialised once even when several threads arrive together; later calls return
    // the same registry.
    static ActionRegistryImpl* s_registry = [] {
        TypeActionHolder::registerDataObject();
        ActionCacheObject::registerDataObject();
        ActionRegistryImpl::s_class.setElementsPerBlock(4);
        // The detached reference belongs to the installation and is released by the exit handler.
        ActionRegistryImpl* registry = makeObject<ActionRegistryImpl>().detach();
        registry->m_log = makeObject<ProjectLog>().detach();
        // Nothing shows the registry's own log, which gets a timing line for
        // every action run without a log position of its own (each file of
        // a class view or a search): it keeps the latest lines only.
        registry->m_log->setEntryLimit(ActionRegistryLocal::kRegistryLogEntries);
        // The built-in actions are filed before the registry becomes the global one, so whoever
        // finds it there finds them too.
        registry->addBuiltInActions();
        ActionRegistryLocal::s_pInstalled = registry;
        setGlobalActionRegistry(registry);
        std::atexit(ActionRegistryLocal::releaseInstalledRegistry);
        return registry;
    }();
    return s_registry;
}
