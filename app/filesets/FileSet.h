// The file-set model: a tree of FileSet nodes (folders) with DataFile leaves.
// Each tree has one root (RootFileSet) holding the tree's driver, to which
// every question about the storage is forwarded; the model keeps the shape,
// the names, the child lists, the weak parent links, the cached file count,
// change notifications, path forms and the archive form.
//
// Names compare with case: "Pod" and "pod" are two children. Each child list
// is unique by name and shown in name order ignoring case, names equal
// but for case in byte order; a name index beside each list finds, adds and
// removes a child without walking the list, so folders of many thousands of
// entries fill in n log n.
//
// Paths: getPath joins names with '/' from the root's own name ("/" + "usr"
// gives "/usr", never "//usr"); root-relative paths are "/src/a.c"; when a
// path is split, both '/' and '\' separate.
//
// Archive form of a DataFile: its name (string), its parent (object), its
// status (compact int) and its date; of a FileSet: its name, its parent and
// its two child lists (objects, possibly null). Parent links are rebuilt
// from the lists when a tree is read, so a damaged archive cannot leave a
// node pointing at a set that does not hold it.
//
// Threads: the worker walks, lists and reads the same trees that the
// window's thread shows, opens and reads again. Nodes count their references
// atomically, and one lock (fileSetLock) guards the shape of every tree:
// names, parent links, child lists with their indexes, counts, status and
// dates. The nodes take it themselves; code that walks a child list in
// place holds it, and work that runs long over children walks a copy
// (copyFiles, copyFileSets). No node is destroyed and no driver asked to
// read or write storage while the lock is held by the model itself, so
// that the lock never waits on other locks taken there.
#pragma once

#include <mutex>

#include "core/SharedCount.h"
#include "filesets/IFileSetActions.h"
#include "util/LinkedList.h"

class VectorObject;

// The lock of every file-set tree (see above); it may be taken again by the
// thread that holds it.
std::recursive_mutex& fileSetLock();

class FileSet;

// A child's name as characters that someone else holds, to look it up
// without making a text of it.
struct NodeNameView {
    const char* chars;
    int length;
};

class DataFile : public SharedCount<DataObject> {
    LARK_DECLARE_DATA_OBJECT(DataFile)
public:
    // A present file's status, and a missing one's.
    static constexpr int32_t kStatusPresent = 0;
    static constexpr int32_t kStatusMissing = 1;

    DataFile();
    explicit DataFile(const String& name);
    ~DataFile() override;

    String toString() const override;
    // What lists and trees show for the file; its name unless the file is
    // more than a name (a link shows "name -> target").
    virtual String getDisplayName() const { return toString(); }
    bool equals(const Object* other) const override;
    void serialize(Archive& ar) override;
    virtual String getParentPath() const;
    // Present: status 0 and the storage's date; missing: status 1, the old
    // date kept. A worker dating the file updates it while the window reads
    // it: the status is set at one stroke under the trees' lock.
    virtual void updateStatus();
    // The status as last set, read under the trees' lock.
    int32_t getStatus() const;
    void setStatus(int32_t status);

    FileSet* getParent() const;
    String getPath() const;
    String getRootRelativePath() const;
    FileSet* getRoot() const;
    int getTypeCode() const;
    // The model name only; keeps the parent's list sorted.
    void setName(const String& name);
    // Whether the file's name may name a node of a tree read from outside.
    virtual bool hasValidName() const;
    // The driver of the file's tree, null outside a tree.
    SmartObject<IFileSetActions> getType() const;

    FileFindPtr getFileInfo();
    int32_t getLength();
    bool isReadOnly();
    bool exists();
    InputStreamPtr getInputStream();
    OutputStreamPtr getOutputStream();
    void makeWritable();
    void makeReadOnly();
    void rename(const String& name);
    void deleteFile();
    // Updates the status first; a date of its own that later updates leave
    // as it is.
    SmartObject<Date> getLastModified();
    // Takes a new modification time (a file just deleted takes the time of
    // its deletion).
    void setModifiedTime(int64_t millis);

    String m_strFileName;
    FileSet* m_pParent;  // weak
    int32_t m_status;
    Date* m_lastModified;  // owned

protected:
    friend class FileSet;
    void resortInParent();
    // Takes the storage's date for the file; false, the date kept, when the
    // storage no longer has it.
    bool refreshDate();
};

class FileSet : public SharedCount<DataObject> {
    LARK_DECLARE_DATA_OBJECT(FileSet)
public:
    FileSet();
    explicit FileSet(const String& name);
    ~FileSet() override;

    String toString() const override;
    bool equals(const Object* other) const override;
    void serialize(Archive& ar) override;

    // Notifications climb to the root: file counts follow added and removed
    // files; an added or removed set makes the counts unknown again.
    virtual void fileAdded(DataFile* file);
    virtual void fileRemoved(DataFile* file);
    virtual void fileChanged(DataFile* file);
    virtual void fileSetAdded(FileSet* set);
    virtual void fileSetRemoved(FileSet* set);
    virtual void fileSetChanged(FileSet* set);
    virtual String getParentPath() const;
    // The tree's driver with a reference for the caller; null outside a tree.
    virtual SmartObject<IFileSetActions> getType() const;
    // Called right after the set was linked under a new parent.
    virtual void attached() {}

    FileSet* getParent() const;
    String getPath() const;
    String getRootRelativePath() const;
    FileSet* getRoot() const;
    void setName(const String& name);

    // The children as loaded; no loading.
    int getFileSetCount() const;
    int getFileCount() const;
    // Loads first; the lists may be null. Walked in place with the lock held.
    LinkedListObject* getFileSets();
    LinkedListObject* getFiles();
    LinkedListObject* getLoadedFileSets() const { return m_lstFileSets; }
    LinkedListObject* getLoadedFiles() const { return m_lstFiles; }
    // The children in list order, each held by the copy, which changes made
    // to the set meanwhile leave as it is. The first two load first.
    SmartObject<VectorObject> copyFileSets();
    SmartObject<VectorObject> copyFiles();
    SmartObject<VectorObject> copyLoadedFileSets() const;
    SmartObject<VectorObject> copyLoadedFiles() const;
    // Children by their exact name; no loading.
    FileSet* findFileSet(const String& name) const;
    DataFile* findFile(const String& name) const;
    FileSet* findFileSet(const NodeNameView& name) const;
    DataFile* findFile(const NodeNameView& name) const;
    // Inserts in sorted place; null when a child of that name is there (or
    // when the set would end up inside itself).
    __Position* addFileSet(FileSet* set);
    __Position* addFile(DataFile* file);
    bool removeFileSet(FileSet* set);
    bool removeFile(DataFile* file);
    FileSet* getOrCreateFileSet(const String& name);
    DataFile* getOrCreateFile(const String& name);
    // A path typed by a user: each part names the child of that exact name,
    // else the first child whose name matches it ignoring case.
    FileSet* findFileSetByPath(const String& path);
    DataFile* findFileByPath(const String& path);
    DataFile* findFileByFullPath(const String& path, bool recursive);
    FileSet* getOrCreateFileSetPath(const String& path);
    DataFile* getOrCreateFileByPath(const String& path);
    int countAllFiles();
    bool hasChildren();
    void load();
    // False when the children were kept: while long work on the worker may
    // hold them (a search, a parse), a tree lets go of none of its nodes.
    bool unload();
    bool scan(bool withSets, bool recursive);
    // Releases every child and forgets the count.
    void clearChildren();
    int32_t getCachedFileCount() const;

    bool isReadOnly();
    bool exists();
    void rename(const String& name);
    bool moveFileSetHere(FileSet* set);
    bool moveFileHere(DataFile* file);

    // True when this set is the other one or lies below it.
    bool isInside(const FileSet* other) const;

    String m_strDirName;
    FileSet* m_pParent;  // weak
    LinkedListObject* m_lstFileSets;  // owned, may be null
    LinkedListObject* m_lstFiles;     // owned, may be null
    int32_t m_fileCount;              // -1: not counted

    // Whether another child of the list shows that exact name.
    static bool hasOtherChild(LinkedListObject* list, Object* self, const String& name);

protected:
    friend class DataFile;
    struct ChildIndex;
    // Null when the list already holds a child of that name.
    __Position* insertSorted(LinkedListObject*& list, Object* child, const String& name);
    __Position* findPosition(LinkedListObject* list, Object* child) const;
    void unlinkQuietly(LinkedListObject* list, Object* child);
    // The index of one of the two lists, rebuilt when the list is not the
    // one it was made for.
    ChildIndex& indexOf(const LinkedListObject* list) const;
    Object* findByName(const LinkedListObject* list, const String& name) const;
    Object* findByName(const LinkedListObject* list, const NodeNameView& name) const;
    Object* lookUp(const LinkedListObject* list, const String& name) const;
    void resortInParent();
    void linkChildren(Archive& ar, LinkedListObject*& list, IClass* childClass, bool sets);
    void detachChildren(LinkedListObject* list);
    SmartObject<VectorObject> copyLoaded(const LinkedListObject* list) const;

    mutable ChildIndex* m_pSetIndex;   // owned, made on first need
    mutable ChildIndex* m_pFileIndex;  // owned, made on first need
};

class RootFileSet : public FileSet {
    LARK_DECLARE_DATA_OBJECT(RootFileSet)
public:
    // With a new plain driver.
    RootFileSet();
    // A null driver gets a new plain one.
    RootFileSet(const String& name, IFileSetActions* driver);
    ~RootFileSet() override;

    String getParentPath() const override { return String(); }
    SmartObject<IFileSetActions> getType() const override { return SmartObject<IFileSetActions>(m_type); }

    IFileSetActions* m_type;  // owned
};

// Whether a name from outside may name a node: not empty, not "." or "..",
// and without a separator.
bool isValidNodeName(const String& name);

// The order of names in a child list: ignoring case, then byte by byte, so
// that names equal but for case stay apart. 0 only for equal names.
int compareNodeNames(const String& a, const String& b);

// Whether two paths name the same place, ignoring case and taking '/' and
// '\' for the same separator: the guards against writing a file over the
// folder or file it is made from err on the safe side.
bool samePath(const String& a, const String& b);

// Joins a parent path and a name with one separator: '/' between them, or
// the one that ends the parent or starts the name, never two; an empty name
// adds nothing.
String joinNodePath(const String& parent, const String& name);

// Registers the node classes with their field tables.
void registerFileSetClasses();

// Long work on the worker that may hold nodes of the trees says so for its
// run; meanwhile unloading keeps every set's children (FileSet::unload).
class FileSetWorkScope {
public:
    FileSetWorkScope();
    ~FileSetWorkScope();
    FileSetWorkScope(const FileSetWorkScope&) = delete;
    FileSetWorkScope& operator=(const FileSetWorkScope&) = delete;
    static bool isAnyRunning();
};

// Called from every DataFile's destructor, so that what others keep about a
// file (cached results) goes with it; null for none.
void setDataFileGoneHook(void (*hook)(DataFile* file));

// Called, from whichever thread changes the tree, when a file or folder is
// added to or removed from a tree (the file counts that folders show
// change), with the tree's top set; null for none.
void setFileSetChangedHook(void (*hook)(FileSet* top));

// Called on the window's thread when a file made on the disk by other means
// than the tree's own commands (an archive written beside the folder it was
// made from) joins a folder whose files are listed, so that the trees that
// show the folder open show the file; null for none.
void setFileListedHook(void (*hook)(DataFile* file));
// Lists the file of that name, which the folder's storage holds now, in a
// folder whose entries are listed already, and tells the trees. The file
// listed under the name (one listed before included); null when the
// folder's entries are not listed (they are read when it opens) or the
// name is refused.
DataFile* listNewFile(FileSet* folder, const String& name);
