// The file-action registry: named actions on files and folders ("parse",
// "tokenize", "format", "clean", ...), several per name, tried in the order
// they were added. Every run is timed under the caller's log position and no
// failure escapes it. Results of cacheable actions are kept per data file
// and dropped when the file's modification date changes or the file goes.
//
// Cache files mirror the workspace below the cache folder:
//   <cache>/<folders below the root>/parse/<file>.prs      one object
//   <cache>/<folders below the root>/parse/<file>.prs.tok  one object
//   <cache>/<folders below the root>/format/<file>.cpp     formatted text
//   <cache>/<folders below the root>/parse/<folder>.prs    int n, n x (String, object)
// Every component made from a node name is cleaned first, so no name can
// lead a cache path out of the cache folder. Files are written beside their
// target and renamed into place.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "IObjectAction.h"
#include "LogItems.h"
#include "ObjectActionContext.h"
#include "reflect/DataObject.h"
#include "util/Date.h"

class FolderWalk;
class DataFile;
class FileSet;

// The actions filed under one name.
class TypeActionHolder : public DataObject {
    LARK_DECLARE_DATA_OBJECT(TypeActionHolder)
public:
    TypeActionHolder() : m_fileSetAction(nullptr) {}

    String m_name;
    IFileSetAction* m_fileSetAction;       // not counted; null when none
    std::vector<IObjectAction*> m_actions;  // not counted, in the order added
};

// One data file's cached results, valid while the file's date is the one
// seen when a result was last stored.
class ActionCacheObject : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ActionCacheObject)
public:
    ActionCacheObject();
    ~ActionCacheObject() override;

    // The result of an action (no reference added); null when there is
    // none or the file changed since it was stored.
    Object* get(const String& name, DataFile* file);
    // Takes a reference to value; null removes the entry.
    void set(const String& name, DataFile* file, Object* value);
    void clear();
    // Hands every result's reference to the caller; the entry is empty.
    void takeResults(std::vector<SmartObject<Object>>& results);

    Date* m_lastModified;  // owned
    Object* m_parseObject;     // counted
    Object* m_tokenizeObject;  // counted
    std::map<std::string, Object*> m_cache;  // other actions' results, counted
    bool m_bDated;  // false until a result was stored with a file
};

class ActionRegistryImpl : public WithInterfaces<CodeObject, IActionRegistry> {
    LARK_DECLARE_CLASS(ActionRegistryImpl)
    LARK_DECLARE_INTERFACE_MAP()
public:
    ActionRegistryImpl();
    ~ActionRegistryImpl() override;

    int32_t isActionAvailable(const String& name, ObjectActionContext* ctx) override;
    void performAction(SmartObject<Object>& result, const String& name, ObjectActionContext* ctx) override;
    void getCachedObject(SmartObject<Object>& result, const String& name, ObjectActionContext* ctx) override;
    IObjectAction* getAction(const String& name, ObjectActionContext* ctx) override;
    void getAllActions(SmartObject<Vector>& actions) override;
    void addAction(IObjectAction* action) override;
    void removeAction(IObjectAction* action) override;
    void setFileSetAction(IFileSetAction* action) override;
    void clearFileSetAction(IFileSetAction* action) override;
    ActionCacheObject* getCacheObject(Object* file, bool create) override;
    void removeCacheObject(Object* file) override;
    // Empties every file's cache entry; how many held a result.
    int dropCachedResults();
    // Writes the file's cached results to its cache files: 1 written, 0 not,
    // -1 when the file has no cache entry.
    int writeCacheFilesOf(DataFile* file);
    // As removeCacheObject, but the results go a slice at a time
    // (SlicedRelease): a folder of thousands of parsed files let go of in
    // one event would hold the window's thread for seconds.
    void releaseCacheObjectLater(Object* file);

    void setCachedObject(const String& name, DataFile* file, Object* value);
    void runAction(SmartObject<Object>& result, IObjectAction* action, ObjectActionContext* ctx);
    void runFirstApplicable(SmartObject<Object>& result, TypeActionHolder* holder, ObjectActionContext* ctx);
    int32_t runOnFileSet(TypeActionHolder* holder, ObjectActionContext* ctx);
    int32_t runOnFileSet(TypeActionHolder* holder, ObjectActionContext* ctx, FolderWalk* walk);

    // The root of the cache files; a setting of the user.
    String getCacheFolder() const { return m_cacheFolder; }
    void setCacheFolder(const String& folder) { m_cacheFolder = folder; }
    ProjectLog* getLog() const { return m_log; }
    // Files the built-in "clean" and "writeCacheObject" actions.
    void addBuiltInActions();
    int getCacheObjectCount();
    // Whether getCachedObject would give a result, without taking a
    // reference to it: the result may be one the worker still holds, and
    // counts of results are not shared between threads.
    bool hasCachedObject(const String& name, ObjectActionContext* ctx);

    ProjectLog* m_log;  // counted
    String m_cacheFolder;

    // The built-in actions live as long as their registry.
    struct OwnedAction {
        virtual ~OwnedAction() = default;
    };

private:
    // The file's entry out of the table, or none.
    std::unique_ptr<ActionCacheObject> takeCacheObject(Object* file);
    // The entry's results go a slice at a time (SlicedRelease).
    void releaseResultsLater(ActionCacheObject& cache);
    TypeActionHolder* findHolder(const String& name) const;
    TypeActionHolder* holderFor(const String& name);
    void logFailure(ObjectActionContext* ctx, const String& text);

    std::recursive_mutex m_cacheLock;  // guards m_cacheObjects and the entries' contents
    std::unordered_map<Object*, ActionCacheObject*> m_cacheObjects;  // owned values
    std::map<std::string, TypeActionHolder*> m_holders;              // owned values
    std::vector<std::unique_ptr<OwnedAction>> m_builtIns;
};

// The default cache folder: $XDG_CACHE_HOME/mirovex/cache, or
// ~/.cache/mirovex/cache.
String defaultCacheFolder();
// A node name made safe as one path component: separators and drive colons
// become '_', and "", "." and ".." are prefixed with '_'.
String cleanCacheComponent(const String& name);

// Cache paths of the installed registry; when create is true the folder
// part is made with its parents. Empty for a file that has no cache place
// (a web address, or no registry).
String getCachePath(const String& action, DataFile* file, bool create);
String getParseCachePath(DataFile* file, bool create);
String getFormatCachePath(DataFile* file, bool create);
String getFolderParseCachePath(FileSet* set, bool create);

// Writes a file's parse and tokenize results to its ".prs" and ".prs.tok"
// files; false when there is no parse result or the parse file could not be
// written.
bool writeCacheFiles(DataFile* file, ActionCacheObject* cache);
// Lets go of every registry's cached results, and gives how many files had
// some. A result still in use elsewhere (a view's model) lives on with its
// user; the rest are freed. Called when the heap has run out: the cache is
// the one holder of storage that can always be made again.
int dropCachedResults();
// Writes a folder's parse and tokenize results (through "parse" and
// "tokenize", so from the cache when valid), and those of its sub-folders
// when recursive.
void saveParseFile(FileSet* set, bool recursive, LogContext* log);
void saveParseFile(FileSet* set, bool recursive, LogContext* log, IActionRegistry* registry);

// The registry singleton, built on the first call and installed as the
// global action registry; the classes of its entries are registered then.
ActionRegistryImpl* installActionRegistry();
