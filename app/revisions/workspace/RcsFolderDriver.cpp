/*
 * Maps a tree of archive folders and files onto a directory on disk and runs the revision work on
 * the ",v" files in it. A node's path is worked out afresh from its chain of parents, and an empty
 * path means the node is refused. Reading goes through ReadStorage and changing through
 * ChangeStorage, which replaces the archive only on commit; after a commit the node's own copy is
 * reloaded. Tree edits change both the disk and the nodes, so their steps are ordered to let a
 * failure on one side be undone on the other.
 */
#include "revisions/workspace/RcsFolderDriver.h"

#include <sys/stat.h>

#include <vector>

#include "filesets/FileSetType.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "io/OsLayer.h"
#include "lang/Throwable.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/StgArchiveStorage.h"
#include "revisions/engine/RevisionTree.h"

LARK_IMPLEMENT_CLASS(RcsFolderDriver, ArchiveFileSetType)
LARK_BEGIN_INTERFACE_MAP(RcsFolderDriver, ArchiveFileSetType)
LARK_INTERFACE(RcsFolderDriver, IArchiveActions)
LARK_END_INTERFACE_MAP()

namespace {

// Raised alike for a node without a path, a file that is not there and a storage that does not
// open, so callers cannot tell these apart by the code.
constexpr int32_t kNoArchiveCode = 8;
constexpr int32_t kRevisionNotFoundCode = 1;

IFileSystem* fs() { return globalFileSystem(); }

// Follows symbolic links, so a link to an archive or folder counts as what it points to. False for
// an empty path as well as for a failed stat.
bool statPath(const String& path, struct stat* info) {
    return !path.isEmpty() && ::stat(toOsPath(path).c_str(), info) == 0;
}

bool endsWithSuffix(const String& name) {
    // The strict length test refuses a file named just ",v", which would give an archive with an
    // empty name.
    const String& suffix = RcsFolderDriver::archiveSuffix();
    return name.length() > suffix.length() && name.endsWith(suffix);
}

// Every node from the root down names a path component.
bool hasPlainNames(const FileSet* set) {
    // The loop stops at the node without a parent, so the root's own name is not tested; the
    // driver's folder stands for it in paths.
    for (; set && set->m_pParent; set = set->m_pParent)
        if (!isValidNodeName(set->m_strDirName)) return false;
    return true;
}

// Takes over the exception: exceptions are thrown as pointers here, so whoever catches one and
// does not pass it on has to delete it.
void showAndDispose(Throwable* e) {
    e->showErrorMessage();
    Throwable::Delete(e);
}

// An archive file opened for reading in either form (",v" text or object
// graph); released however the caller leaves.
class ReadStorage {
public:
    // The path serves only for the existence test; the open goes by the node and its file name.
    // When this constructor throws, the destructor does not run, so a finished object always has a
    // storage to release.
    ReadStorage(FileArchive* archive, const String& path) {
        if (path.isEmpty() || !fs()->exists(path)) throw new ERcsArchive(kNoArchiveCode);
        m_storage = openArchiveFile(archive->m_strFileName + RcsFolderDriver::archiveSuffix(), archive, 0);
        if (!m_storage) throw new ERcsArchive(kNoArchiveCode);
    }
    ~ReadStorage() { m_storage->Release(); }
    RevisionStorage* operator->() const { return m_storage; }
    RevisionStorage* get() const { return m_storage; }

private:
    RevisionStorage* m_storage;
};

// An archive file opened for changing: the new archive is written into its
// lock file and replaces the archive on commit; left any other way, the
// lock file goes and the archive stays as it was.
class ChangeStorage {
public:
    // Opens an archive that exists, or makes a new one when `make` is set.
    ChangeStorage(FileArchive* archive, const String& path, bool make = false) {
        // Making a new archive lifts only the demand that the file exists; an empty path is
        // refused in both modes.
        if (path.isEmpty() || (!make && !fs()->exists(path))) throw new ERcsArchive(kNoArchiveCode);
        m_storage =
            openRcsArchiveFile(archive->m_strFileName + RcsFolderDriver::archiveSuffix(), path, make ? kMakeMode : kChangeMode);
        if (!m_storage) throw new ERcsArchive(kNoArchiveCode);
    }
    ~ChangeStorage() {
        // Reached on a plain early return as well as on an exception, so leaving without commit()
        // is the normal way to give a change up.
        if (!m_bCommitted) m_storage->discard();
        m_storage->Release();
    }
    RevisionStorage* get() const { return m_storage; }
    void commit() {
        m_storage->commit();
        // Set only after the storage's commit has returned: if that throws, the destructor still
        // discards the lock file.
        m_bCommitted = true;
    }

private:
    // The storage's modes: changing an archive, making a new one.
    static constexpr int kChangeMode = 2;
    static constexpr int kMakeMode = 3;

    RevisionStorage* m_storage;
    bool m_bCommitted = false;
};

}  // namespace

const String& RcsFolderDriver::archiveSuffix() {
    static const String s_suffix = String::borrowConstant(",v");
    return s_suffix;
}

SmartObject<RootArchiveSet> RcsFolderDriver::openFolder(const String& folder) {
    SmartObject<RcsFolderDriver> driver = makeObject<RcsFolderDriver>(folder);
    SmartObject<RootArchiveSet> root = makeObject<RootArchiveSet>();
    // The driver is handed over as its IArchiveActions side. Nodes count as its own only while
    // their getType() gives this same object back, see isOwnNode.
    root->setDriver(static_cast<IArchiveActions*>(driver.get()));
    root->m_strText = folder;
    return root;
}

// Compares identity, not class: a node driven by another RcsFolderDriver is foreign too, since its
// path would be built on the wrong folder. False for null.
bool RcsFolderDriver::isOwnNode(const FileSet* set) const {
    SmartObject<IFileSetActions> type = set ? set->getType() : SmartObject<IFileSetActions>();
    return type.get() == static_cast<const IFileSetActions*>(this);
}

// Empty for null, for a foreign node, for a name that is not a plain component and for a path that
// would leave the archive root. The callers rely on this as their guard before touching the disk.
String RcsFolderDriver::getFolderPath(FileSet* set) const {
    if (m_strFolder.isEmpty() || !isOwnNode(set) || !hasPlainNames(set)) return String();
    String relative = set->getRootRelativePath();
    if (!isInsideArchivePath(relative)) return String();
    // The relative path begins with a separator, which is dropped before joining: "/app/rcs" is
    // joined to the folder as "app/rcs". The root itself has an empty relative path and gives the
    // folder unchanged.
    return relative.isEmpty() ? m_strFolder : joinNodePath(m_strFolder, relative.substring(1));
}

// The node carries the name without the suffix, so "main.c" gives "main.c,v" in its folder's path.
// A file outside a tree has no parent and gets an empty path.
String RcsFolderDriver::getArchivePath(DataFile* file) const {
    if (!file || !isValidNodeName(file->m_strFileName)) return String();
    String folder = getFolderPath(file->m_pParent);
    return folder.isEmpty() ? String() : joinNodePath(folder, file->m_strFileName + archiveSuffix());
}

// ---------------------------------------------------------------------------
// The archives

int RcsFolderDriver::getArchiveStatus(FileArchive* archive) {
    if (!archive) return FileArchive::kNoArchive;
    try {
        archive->loadArchive();
    } catch (Throwable* e) {
        // A failed load is not reported here; the status the archive node holds afterwards is the
        // answer.
        Throwable::Delete(e);
    }
    return archive->m_status;
}

DeltaArchive* RcsFolderDriver::loadArchive(FileArchive* archive) {
    ReadStorage storage(archive, getArchivePath(archive));
    SmartObject<DeltaArchive> loaded = makeObject<DeltaArchive>();
    storage->load(loaded.get());
    // The caller receives one reference of its own. Without this the local holder would free the
    // tree on return.
    loaded->AddRef();
    return loaded.get();
}

// The archive is read afresh: a text is read going forward through the
// file, right after the head that names its revisions.
InputStreamPtr RcsFolderDriver::getRevisionText(FileArchive* archive, const String& revision) {
    ReadStorage storage(archive, getArchivePath(archive));
    SmartObject<DeltaArchive> loaded = makeObject<DeltaArchive>();
    OutputStreamPtr out = newByteArrayStream();
    try {
        loaded->get(storage.get(), revision, out.get());
    } catch (ERcsMisc* e) {
        // A number past the tree's revisions: no such revision.
        Throwable::Delete(e);
        throw new ERcsArchive(kRevisionNotFoundCode, revision);
    }
    return InputStreamPtr(out.get());
}

// What the working file changed since the revision (the head when none is
// named), as text a person reads: the unified form, labelled with the
// archive and the revision.
void RcsFolderDriver::getDifferences(SmartObject<Object>& result, FileArchive* archive, const String& revision,
                                     InputStream* work) {
    result = nullptr;
    InputStreamPtr text = getRevisionText(archive, revision);
    // The archive is read before the working file is looked at, so a missing archive or revision
    // raises even when there is no working file to compare.
    if (!text || !work) return;
    String label = getArchivePath(archive) + (revision.isEmpty() ? String("\thead revision") : String("\trevision ") + revision);
    InputStreamPtr changes = unifiedDifferences(text, work, label, String("working file"));
    // The stream interface is cast across to Object; the result stays null when there are no
    // changes to show.
    if (changes) result = dynamic_cast<Object*>(changes.get());
}

// Works on a fresh tree read from the file, not on the one the node holds, so a failure before the
// commit leaves the node's copy untouched. The commit comes before the reload, because the reload
// has to find the new file.
String RcsFolderDriver::checkOut(FileArchive* archive, const String& userName, const String& revision,
                                 OutputStream* work) {
    ChangeStorage storage(archive, getArchivePath(archive));
    SmartObject<DeltaArchive> tree = makeObject<DeltaArchive>();
    Delta* locked = tree->checkOut(userName, storage.get(), revision, work);
    String number = locked ? locked->toString() : String();
    storage.commit();
    archive->reloadArchive();
    return number;
}

String RcsFolderDriver::checkIn(FileArchive* archive, const String& userName, const CheckInRequest& request,
                                InputStream* text) {
    const String path = getArchivePath(archive);
    // A missing file turns the check-in into the making of a new archive. With an empty path this
    // stays false, so ChangeStorage refuses instead of making anything.
    const bool first = !path.isEmpty() && !fs()->exists(path);
    ChangeStorage storage(archive, path, first);
    SmartObject<DeltaArchive> tree = makeObject<DeltaArchive>();
    Delta* made = first ? tree->initNew(userName, storage.get(), request.revision, request.label, text)
                        : tree->checkIn(userName, storage.get(), request.revision, request.label, text);
    // Leaves without a commit, so the archive stays as it was and the empty number tells the
    // caller that nothing was stored.
    if (!made) return String();
    made->m_strLog = request.log;
    // The lock has to go both into the tree and to the storage, and before the commit; later it
    // would miss the file that replaces the archive.
    if (request.keepLocked) {
        tree->addLock(made, userName);
        storage.get()->lockChanged(made);
    }
    String number = made->toString();
    storage.commit();
    archive->reloadArchive();
    return number;
}

// Touches only the archive; what becomes of the working file is left to the caller. The number is
// empty when the tree names no unlocked revision.
String RcsFolderDriver::undoCheckOut(FileArchive* archive, const String& userName, const String& revision) {
    ChangeStorage storage(archive, getArchivePath(archive));
    SmartObject<DeltaArchive> tree = makeObject<DeltaArchive>();
    Delta* unlocked = tree->undoCheckOut(userName, storage.get(), revision);
    String number = unlocked ? unlocked->toString() : String();
    storage.commit();
    archive->reloadArchive();
    return number;
}

namespace {

// The archives of a folder, and of its sub-folders when recursive, each
// visited with the archive read.
template <class Visit>
void forEachArchive(ArchiveSet* folder, bool recursive, Visit visit) {
    // Walks copies of the folder's lists, so the loop does not depend on the live lists staying
    // unchanged during a visit.
    SmartObject<VectorObject> files = folder->copyFiles();
    for (int i = 0; i < files->size(); ++i) {
        Object* file = static_cast<Object*>(files->get(i));
        if (!FileArchive::s_class.isKindOf(file)) continue;
        FileArchive* archive = static_cast<FileArchive*>(file);
        // Covers the visit too: an exception there ends the work on this one archive, and the walk
        // goes on with the next.
        try {
            if (archive->loadArchive()) visit(archive);
        } catch (Throwable* e) {
            Throwable::Delete(e);  // an unreadable archive has no names to show
        }
    }
    if (!recursive) return;
    SmartObject<VectorObject> sets = folder->copyFileSets();
    for (int i = 0; i < sets->size(); ++i) {
        Object* set = static_cast<Object*>(sets->get(i));
        if (ArchiveSet::s_class.isKindOf(set)) forEachArchive(static_cast<ArchiveSet*>(set), true, visit);
    }
}

}  // namespace

// Gathers labels across archives by name: if one archive has REL_1 on 1.2 and another has it on
// 1.5, the result holds a single REL_1 entry with two deltas. Entries keep the order in which
// their names are first met.
void RcsFolderDriver::getLabels(SmartObject<Object>& result, const String&, ArchiveSet* folder, bool recursive) {
    result = nullptr;
    if (!folder) return;
    SmartObject<ObjectVector> labels = makeObject<ObjectVector>(String("Labels"));
    HashTableString byName;
    forEachArchive(folder, recursive, [&](FileArchive* archive) {
        HashTableStringString* symbols = archive->getArchive()->getSymbols();
        if (!symbols) return;
        __Position* pos = symbols->getFirstAssoc();
        while (pos) {
            String name, number;
            symbols->getNextAssoc(pos, &name, &number);
            ArchiveChange* change = static_cast<ArchiveChange*>(static_cast<Object*>(byName.get(name)));
            if (!change) {
                SmartObject<ArchiveChange> made = makeObject<ArchiveChange>();
                made->m_strTitle = name;
                // The entry has to be in the vector before the block ends, because the plain
                // pointer used below outlives the local holder.
                labels->addObject(made.get());
                byName.put(name, static_cast<Object*>(made.get()));
                change = made.get();
            }
            change->addDelta(makeObject<ArchiveDelta>(archive, number).get());
        }
    });
    result = SmartObject<Object>(labels.get());
}

// ---------------------------------------------------------------------------
// The tree

SmartObject<FileSet> RcsFolderDriver::newFileSet(const String& name) { return makeObject<ArchiveSet>(name); }

SmartObject<DataFile> RcsFolderDriver::newDataFile(const String& name) { return makeObject<FileArchive>(name); }

ArchiveEntryFacts RcsFolderDriver::describeEntry(DataFile* file) {
    struct stat info;
    if (!statPath(getArchivePath(file), &info) || !S_ISREG(info.st_mode)) return {false, 0, false};
    return {true, static_cast<int32_t>(info.st_size), true};
}

InputStreamPtr RcsFolderDriver::openEntry(DataFile* file) {
    String path = getArchivePath(file);
    return path.isEmpty() ? InputStreamPtr() : fs()->openInputStream(path);
}

SmartObject<Date> RcsFolderDriver::getModificationDate(DataFile* file) {
    struct stat info;
    if (!statPath(getArchivePath(file), &info)) return SmartObject<Date>();
    // Whole milliseconds, with the rest cut off: 12 s and 345678901 ns give 12345. Widening the
    // seconds first keeps the product in 64 bits.
    int64_t millis = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    return makeObject<Date>(millis);
}

bool RcsFolderDriver::exists(FileSet* set) {
    struct stat info;
    return statPath(getFolderPath(set), &info) && S_ISDIR(info.st_mode);
}

bool RcsFolderDriver::createDirectory(FileSet* set) {
    String path = getFolderPath(set);
    if (path.isEmpty()) return false;
    // Anything already at the path counts as success, so the call can be repeated.
    if (fs()->exists(path)) return true;
    try {
        fs()->createDirectories(path);
        return true;
    } catch (Throwable* e) {
        showAndDispose(e);
        return false;
    }
}

// Sub-folders become archive folders and ",v" files archive files; other
// files are not archives and are left out.
bool RcsFolderDriver::scan(FileSet* set, bool withSets, bool recursive) {
    String path = getFolderPath(set);
    std::vector<ListedEntry> entries;
    if (path.isEmpty() || !FileSetType::readFolder(set, path, entries)) return false;
    for (const ListedEntry& entry : entries) {
        if (entry.folder) {
            if (!withSets || !isValidNodeName(entry.name)) continue;
            FileSet* child = set->findFileSet(entry.name);
            if (!child) {
                SmartObject<FileSet> made = newFileSet(entry.name);
                if (set->addFileSet(made)) child = made.get();
            }
            if (child && recursive) scan(child, withSets, recursive);
            continue;
        }
        if (!endsWithSuffix(entry.name)) continue;
        // Cuts the suffix by length: "main.c,v" has 8 characters, less 2 leaves "main.c".
        String name = String(entry.name.c_str(), entry.name.length() - archiveSuffix().length());
        if (!isValidNodeName(name) || set->findFile(name)) continue;
        SmartObject<DataFile> made = newDataFile(name);
        set->addFile(made);
    }
    return true;
}

// Asks the disk, not the tree, and counts only what scan could turn into nodes: a folder holding
// nothing but "notes.txt" has no entries.
bool RcsFolderDriver::hasEntries(FileSet* set) {
    String path = getFolderPath(set);
    std::vector<ListedEntry> entries;
    if (path.isEmpty() || !FileSetType::readFolder(set, path, entries)) return false;
    for (const ListedEntry& entry : entries)
        if (entry.folder || endsWithSuffix(entry.name)) return true;
    return false;
}

// ---------------------------------------------------------------------------
// Changes

bool RcsFolderDriver::moveOnDisk(const String& from, const String& to) {
    if (from.isEmpty() || to.isEmpty()) return false;
    if (!fs()->exists(from)) return true;
    if (fs()->exists(to)) return false;
    try {
        fs()->moveFile(from, to);
        return true;
    } catch (Throwable* e) {
        showAndDispose(e);
        return false;
    }
}

// An entry already gone is passed over quietly, while a failing delete is raised to the caller
// rather than shown.
void RcsFolderDriver::deleteFile(DataFile* file) {
    String path = getArchivePath(file);
    if (path.isEmpty() || !fs()->exists(path)) return;
    fs()->deleteFile(path);
}

void RcsFolderDriver::deleteDirectory(FileSet* set) {
    // The empty path is tested first because it also covers a null set, which the parent test
    // would dereference.
    String path = getFolderPath(set);
    // The server's own folder is never removed through its tree.
    if (path.isEmpty() || !set->m_pParent || !fs()->exists(path)) return;
    fs()->removeDirectory(path);
}

FileSet* RcsFolderDriver::createFileSet(String name, FileSet* parent) {
    if (!parent || !isValidNodeName(name) || getFolderPath(parent).isEmpty()) return nullptr;
    SmartObject<FileSet> set = newFileSet(name);
    // The folder joins the tree before its directory is made, because its path comes from its
    // parents. If the directory fails, the node is taken out again.
    if (!parent->addFileSet(set)) return nullptr;
    if (!createDirectory(set)) {
        parent->removeFileSet(set);
        return nullptr;
    }
    return set.get();
}

bool RcsFolderDriver::moveFileSet(FileSet* target, FileSet* moved) {
    // A folder cannot go into its own subtree: the branch would be cut off from the root.
    if (!target || !moved || target->isInside(moved)) return false;
    if (moved->m_pParent == target) return true;
    // Both paths are taken while the node still hangs under its old parent; once it is removed,
    // its old place can no longer be worked out.
    String from = getFolderPath(moved);
    String targetPath = getFolderPath(target);
    if (from.isEmpty() || targetPath.isEmpty() || !moved->m_pParent) return false;
    String to = joinNodePath(targetPath, moved->m_strDirName);
    // Keeps the node alive between leaving the old parent and joining the new one, or going back
    // after a failure.
    SmartObject<FileSet> hold(moved);
    FileSet* oldParent = moved->m_pParent;
    if (target->findFileSet(moved->m_strDirName) || !moveOnDisk(from, to)) return false;
    oldParent->removeFileSet(moved);
    if (target->addFileSet(moved)) return true;
    // The tree refused the node after the disk had moved, so both are put back, the disk first.
    moveOnDisk(to, from);
    oldParent->addFileSet(moved);
    return false;
}

// Follows the steps of moveFileSet, with the suffix added to the name on disk and the archive's
// node held meanwhile.
bool RcsFolderDriver::moveFile(FileSet* target, DataFile* moved) {
    if (!target || !moved || !moved->m_pParent) return false;
    if (moved->m_pParent == target) return true;
    String from = getArchivePath(moved);
    String targetPath = getFolderPath(target);
    if (from.isEmpty() || targetPath.isEmpty()) return false;
    String to = joinNodePath(targetPath, moved->m_strFileName + archiveSuffix());
    SmartObject<DataFile> hold(moved);
    FileSet* oldParent = moved->m_pParent;
    if (target->findFile(moved->m_strFileName) || !moveOnDisk(from, to)) return false;
    oldParent->removeFile(moved);
    if (target->addFile(moved)) return true;
    moveOnDisk(to, from);
    oldParent->addFile(moved);
    return false;
}

// The root has no parent and cannot be renamed. The name changes in the tree only after the disk
// has followed, because the old path is derived from the old name; a refusal is silent and leaves
// both as they were.
void RcsFolderDriver::renameFileSet(FileSet* set, String newName) {
    if (!set || !set->m_pParent || !isValidNodeName(newName) || newName.equals(set->m_strDirName)) return;
    if (set->m_pParent->findFileSet(newName)) return;
    String from = getFolderPath(set);
    String parentPath = getFolderPath(set->m_pParent);
    if (from.isEmpty() || parentPath.isEmpty()) return;
    if (!moveOnDisk(from, joinNodePath(parentPath, newName))) return;
    set->FileSet::setName(newName);
    if (NamedFileSet::s_class.isKindOf(set)) static_cast<NamedFileSet*>(set)->setName(newName);
}

void RcsFolderDriver::renameFile(DataFile* file, String newName) {
    if (!file || !file->m_pParent || !isValidNodeName(newName) || newName.equals(file->m_strFileName)) return;
    if (file->m_pParent->findFile(newName)) return;
    String from = getArchivePath(file);
    String parentPath = getFolderPath(file->m_pParent);
    if (from.isEmpty() || parentPath.isEmpty()) return;
    // The new name comes without the suffix, which is added for the disk alone: renaming to "b.c"
    // moves the file to "b.c,v".
    if (!moveOnDisk(from, joinNodePath(parentPath, newName + archiveSuffix()))) return;
    file->setName(newName);
}

void registerRcsFolderDriverClasses() {
    static bool s_done = false;
    if (s_done) return;
    // Set before the work, so a call that comes back here during registration returns at once.
    s_done = true;
    registerArchiveSetClasses();
    RcsFolderDriver::registerCodeObject();
}
