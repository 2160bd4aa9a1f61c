#include "filesets/FileSetType.h"

#include "filesets/FolderDescent.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "filesets/FileType.h"
#include "core/Module.h"
#include "filesets/FileSet.h"
#include "io/OsLayer.h"
#include "io/Path.h"
#include "lang/Throwable.h"

// {C3F7CDCD-245D-11D0-BBA6-000000000000}
const IID IID_IFileSetActions = {0xC3F7CDCD, 0x245D, 0x11D0, {0xBB, 0xA6, 0, 0, 0, 0, 0, 0}};

LARK_IMPLEMENT_CLASS(FileSetType, CodeObject)
LARK_IMPLEMENT_CLASS(DirFileSetType, FileSetType)
LARK_BEGIN_INTERFACE_MAP(FileSetType, CodeObject)
LARK_INTERFACE(FileSetType, IFileSetActions)
LARK_END_INTERFACE_MAP()

namespace {

constexpr uint32_t kReadOnly = FILE_ATTRIBUTE_READONLY;
constexpr int kCopyBlock = 4096;

IFileSystem* fs() { return globalFileSystem(); }

// The attributes of a path, or INVALID_FILE_ATTRIBUTES.
uint32_t attributesOf(const String& path) {
    return path.isEmpty() ? INVALID_FILE_ATTRIBUTES : fs()->getFileAttributes(path);
}

// A failure about a file names the file: the system's text alone ("No
// such file or directory") does not say which.
void showAndDispose(Throwable* e, const String& path) {
    libraryModule().messageBox(path + String(": ") + e->getMessage());
    Throwable::Delete(e);
}

// The entry being added, lent to the status questions that adding its file
// raises, so that they need not ask the disk again.
thread_local const ListedEntry* t_listed = nullptr;

const ListedEntry* listedEntryOf(const DataFile* file) {
    const ListedEntry* listed = t_listed;
    if (!listed || file->m_pParent != listed->parent || !file->m_strFileName.equals(listed->name)) return nullptr;
    return listed;
}

bool isListedFolder(const FileSet* set) {
    const ListedEntry* listed = t_listed;
    return listed && listed->folder && set->m_pParent == listed->parent && set->m_strDirName.equals(listed->name);
}

// Lends the entry being added for as long as it is added.
class ListedScope {
public:
    explicit ListedScope(const ListedEntry& entry) : m_previous(t_listed) { t_listed = &entry; }
    ~ListedScope() { t_listed = m_previous; }
    ListedScope(const ListedScope&) = delete;
    ListedScope& operator=(const ListedScope&) = delete;

private:
    const ListedEntry* m_previous;
};

// A folder as the disk knows it: device and node, following links.
struct FolderId {
    dev_t device;
    ino_t node;
    bool operator<(const FolderId& other) const {
        return device != other.device ? device < other.device : node < other.node;
    }
};

bool folderIdOf(const String& path, FolderId* id) {
    struct stat info;
    if (::stat(toOsPath(path).c_str(), &info) != 0) return false;
    *id = FolderId{info.st_dev, info.st_ino};
    return true;
}

bool isDriveRoot(const String& path) {
    return (path.length() == 1 && (path.charAt(0) == '/' || path.charAt(0) == '\\')) ||
           (path.length() == 2 && path.charAt(1) == ':');
}

// A node's path as the disk takes it; a link to a web address has none,
// so that it never becomes a file name of the disk.
bool isWebAddress(const String& path) {
    return path.startsWith(String::borrowConstant("http://")) || path.startsWith(String::borrowConstant("ftp://"));
}

template <class Node>
String diskPathOf(const Node* node) {
    String path = node->getPath();
    return isWebAddress(path) ? String() : path;
}

String listingPattern(const String& folder) { return joinNodePath(folder, String::borrowConstant("*.*")); }

}  // namespace

// The folders a recursive listing has listed. Each is listed once, however
// many links lead to it: links that fan out (two in each folder to the next)
// would otherwise list the last folder once per path to it.
struct FileSetType::ScanState {
    std::set<FolderId> listed;
    String start;  // the folder the scan began at
};

FileSetType::FileSetType() : m_bDisk(false) {}

FileSetType::~FileSetType() {}

void FileSetType::addExtension(const String& extension) { m_extensions.add(findFileType(extension)); }

bool FileSetType::isDriverOf(const DataFile* file) const {
    SmartObject<IFileSetActions> driver = file->getType();
    return driver.get() == static_cast<const IFileSetActions*>(this);
}

bool FileSetType::isDriverOf(const FileSet* set) const {
    SmartObject<IFileSetActions> driver = set->getType();
    return driver.get() == static_cast<const IFileSetActions*>(this);
}

// ---------------------------------------------------------------------------
// Reading

bool FileSetType::acceptsFile(String name) {
    int n = m_extensions.size();
    if (n == 0) return true;
    String extension = Path::getExtension(name).toLowerCase();
    if (extension.isEmpty()) return false;
    for (int i = 0; i < n; ++i) {
        FileType* type = static_cast<FileType*>(m_extensions.get(i));
        if (type && type->m_strExtension.equals(extension)) return true;
    }
    return false;
}

String FileSetType::getSpecialKind(DataFile* file) const {
    String path = diskPathOf(file);
    struct stat info;
    if (path.isEmpty() || ::stat(toOsPath(path).c_str(), &info) != 0) return String();
    if (S_ISFIFO(info.st_mode)) return String("a named pipe");
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return String("a device");
    if (S_ISSOCK(info.st_mode)) return String("a socket");
    return String();
}

FileFindPtr FileSetType::getFileInfo(DataFile* file) {
    String path = diskPathOf(file);
    return path.isEmpty() ? FileFindPtr() : fs()->getFileInfo(path);
}

// Lengths stay 32-bit: a longer file shows the largest length there is.
int32_t FileSetType::getLength(DataFile* file) {
    FileFindPtr info = getFileInfo(file);
    if (!info) return -1;
    CodeObject* object = CodeObject::objectPtr(info.get());
    uint64_t length = object && FileFind::s_class.isKindOf(object) ? static_cast<FileFind*>(object)->getLength64()
                                                                  : info->getLength();
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

bool FileSetType::isReadOnly(DataFile* file) {
    uint32_t attributes = attributesOf(diskPathOf(file));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReadOnly) != 0;
}

bool FileSetType::exists(FileSet* set) { return !set->m_strDirName.isEmpty() && fs()->exists(diskPathOf(set)); }

bool FileSetType::exists(DataFile* file) {
    if (file->m_strFileName.isEmpty()) return false;
    if (listedEntryOf(file)) return true;
    return fs()->exists(diskPathOf(file));
}

SmartObject<Date> FileSetType::getModificationDate(DataFile* file) {
    if (const ListedEntry* listed = listedEntryOf(file)) return listed->lastWrite;
    FileFindPtr info = getFileInfo(file);
    return info ? info->getLastWriteTime() : SmartObject<Date>();
}

InputStreamPtr FileSetType::getInputStream(DataFile* file) {
    try {
        return fs()->openInputStream(diskPathOf(file));
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return InputStreamPtr();
    }
}

OutputStreamPtr FileSetType::getOutputStream(DataFile* file) { return fs()->openOutputStream(diskPathOf(file), 3); }

// ---------------------------------------------------------------------------
// Attributes, times, deletion

void FileSetType::makeWritable(DataFile* file) {
    String path = diskPathOf(file);
    uint32_t attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & kReadOnly))
        fs()->setFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
}

void FileSetType::makeReadOnly(DataFile* file) {
    String path = diskPathOf(file);
    uint32_t attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & kReadOnly)) fs()->setFileAttributes(path, kReadOnly);
}

void FileSetType::setLastModified(DataFile* file, Date* creation, Date* lastAccess, Date* lastWrite) {
    fs()->setFileTime(diskPathOf(file), creation, lastAccess, lastWrite);
}

// The file stays in its set, now missing.
void FileSetType::deleteFile(DataFile* file) {
    String path = diskPathOf(file);
    uint32_t attributes = attributesOf(path);
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & kReadOnly) fs()->setFileAttributes(path, FILE_ATTRIBUTE_NORMAL);
        fs()->deleteFile(path);
    }
    SmartObject<Date> now = makeObject<Date>();
    file->setModifiedTime(now->getTime());
    file->updateStatus();
}

void FileSetType::deleteDirectory(FileSet* set) {
    String path = diskPathOf(set);
    if (attributesOf(path) != INVALID_FILE_ATTRIBUTES) fs()->removeDirectory(path);
}

// A folder a listing adds was read on the disk: there is nothing to make,
// and one that vanished since it was read (a process gone from /proc) is
// neither made again nor a failure to tell.
bool FileSetType::createDirectory(FileSet* set) {
    if (isListedFolder(set)) return true;
    String path = diskPathOf(set);
    if (path.isEmpty()) return false;
    if (fs()->exists(path)) return true;
    try {
        fs()->createDirectories(path);
        return true;
    } catch (Throwable* e) {
        showAndDispose(e, path);
        return false;
    }
}

// ---------------------------------------------------------------------------
// Listing

bool FileSetType::scan(FileSet* set, bool withSets, bool recursive) {
    if (diskPathOf(set).isEmpty()) return false;
    ScanState state;
    state.start = diskPathOf(set);
    scanFolder(set, withSets, recursive, state);
    return true;
}

// An empty folder ends its listing at once with "file not found"; any other
// failure (an unreadable or vanished folder) is traced and the folder left
// as it is, so that a long listing goes on. The entries are added in name
// order, which lets the sorted lists append, and the folder is closed
// before its sub-folders are listed.
void FileSetType::scanFolder(FileSet* set, bool withSets, bool recursive, ScanState& state) {
    String path = diskPathOf(set);
    std::vector<ListedEntry> entries;
    if (!readFolder(set, path, entries)) return;
    FolderId id;
    if (recursive && folderIdOf(path, &id)) state.listed.insert(id);
    for (const ListedEntry& entry : entries) scanEntry(set, entry, withSets, recursive, state);
}

bool FileSetType::readFolder(const FileSet* set, const String& path, std::vector<ListedEntry>& entries) {
    {
        SmartObject<FileFind> find = makeObject<FileFind>();
        if (!find->start(listingPattern(path))) {
            uint32_t error = getLastSystemError();
            if (error != kErrorFileNotFound)
                libraryModule().trace(String("Skipped folder ") + path + ": " + systemErrorText(error) + "\n");
            return false;
        }
        while (find->findNext()) {
            if (find->isDots()) continue;
            bool folder = find->hasAttribute(FILE_ATTRIBUTE_DIRECTORY);
            entries.push_back(ListedEntry{set, find->getFileName(), folder,
                                          folder ? SmartObject<Date>() : find->getLastWriteTime()});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        return compareNodeNames(a.name, b.name) < 0;
    });
    return true;
}

String FileSetType::getDiskPath(FileSet* set) const { return diskPathOf(set); }

void FileSetType::addFolder(FileSet* set, const std::vector<ListedEntry>& entries) {
    ScanState state;
    for (const ListedEntry& entry : entries) scanEntry(set, entry, true, false, state);
}

// Names that cannot name a node (one holding a '\', which would split its
// path) are passed over. A folder is listed in turn only when the listing
// has not listed it yet, so links that lead back up end the descent and
// links that lead to one folder by many paths list it once; a link that
// leads outside the folder the scan began at stays a node of its own,
// not listed.
void FileSetType::scanEntry(FileSet* set, const ListedEntry& entry, bool withSets, bool recursive, ScanState& state) {
    if (!isValidNodeName(entry.name)) return;
    if (entry.folder) {
        if (!withSets) return;
        FileSet* found = set->findFileSet(entry.name);
        if (!found) {
            ListedScope lent(entry);
            found = set->getOrCreateFileSet(entry.name);
        }
        if (!found || !recursive) return;
        // Held while it is listed: another thread may drop it from the set.
        SmartObject<FileSet> child(found);
        FolderId id;
        if (folderIdOf(diskPathOf(child.get()), &id) && state.listed.count(id)) return;
        if (!mayDescendInto(state.start, diskPathOf(child.get()))) return;
        scanFolder(child, withSets, recursive, state);
        return;
    }
    if (!acceptsFile(entry.name)) return;
    ListedScope lent(entry);
    set->getOrCreateFile(entry.name);
}

bool FileSetType::hasEntries(FileSet* set) {
    if (!m_bDisk) return false;
    String path = diskPathOf(set);
    if (path.isEmpty()) return false;
    if (isDriveRoot(path)) return true;
    SmartObject<FileFind> find = makeObject<FileFind>();
    if (!find->start(listingPattern(path))) return false;
    while (find->findNext())
        if (!find->isDots()) return true;
    return false;
}

void FileSetType::load(FileSet* set) {
    if (m_bDisk) scan(set, true, false);
}

void FileSetType::unload(FileSet* set) {
    if (m_bDisk) set->clearChildren();
}

// ---------------------------------------------------------------------------
// Creation

FileSet* FileSetType::createFileSet(String name, FileSet* parent) {
    if (!parent || !isValidNodeName(name)) return nullptr;
    SmartObject<FileSet> set = makeObject<FileSet>(name);
    if (!parent->addFileSet(set)) return nullptr;
    createDirectory(set);
    return set;
}

DataFile* FileSetType::createDataFile(String name, FileSet* parent) {
    if (!parent || !isValidNodeName(name)) return nullptr;
    SmartObject<DataFile> file = makeObject<DataFile>(name);
    return parent->addFile(file) ? file.get() : nullptr;
}

// ---------------------------------------------------------------------------
// Moves and renames. A move or rename the disk refuses is taken back in the
// model too, and reported as a failure.

bool FileSetType::moveDirectoryOnDisk(FileSet* set, const String& oldPath) {
    FileSet* parent = set->m_pParent;
    if (parent && !createDirectory(parent)) return false;
    String newPath = diskPathOf(set);
    try {
        if (fs()->exists(oldPath))
            fs()->moveFile(oldPath, newPath);
        else if (!fs()->exists(newPath))
            fs()->createDirectories(newPath);
        return true;
    } catch (Throwable* e) {
        showAndDispose(e, oldPath);
        return false;
    }
}

bool FileSetType::moveFileOnDisk(DataFile* file, const String& oldPath) {
    FileSet* parent = file->m_pParent;
    if (parent && !createDirectory(parent)) return false;
    try {
        fs()->moveFile(oldPath, diskPathOf(file));
        return true;
    } catch (Throwable* e) {
        showAndDispose(e, oldPath);
        return false;
    }
}

// A set never moves into itself or below itself. A set from another tree
// has no disk folder of ours to move: its new folder is made instead.
bool FileSetType::moveFileSet(FileSet* target, FileSet* moved) {
    if (!target || !moved || target->isInside(moved)) return false;
    if (moved->m_pParent == target) return true;
    SmartObject<FileSet> hold(moved);
    FileSet* oldParent = moved->m_pParent;
    bool sameTree = isDriverOf(moved);
    String oldPath = diskPathOf(moved);
    if (!target->addFileSet(moved)) return false;
    if (oldPath.isEmpty() || moveDirectoryOnDisk(moved, sameTree ? oldPath : String())) return true;
    target->removeFileSet(moved);
    if (oldParent) oldParent->addFileSet(moved);
    return false;
}

bool FileSetType::moveFile(FileSet* target, DataFile* moved) {
    if (!target || !moved) return false;
    if (!isDriverOf(moved)) return copyFile(target, moved);
    if (moved->m_pParent == target) return true;
    SmartObject<DataFile> hold(moved);
    FileSet* oldParent = moved->m_pParent;
    String oldPath = diskPathOf(moved);
    if (!target->addFile(moved)) return false;
    if (oldPath.isEmpty() || moveFileOnDisk(moved, oldPath)) {
        moved->updateStatus();
        return true;
    }
    target->removeFile(moved);
    if (oldParent) oldParent->addFile(moved);
    return false;
}

void FileSetType::renameFileSet(FileSet* set, String newName) {
    if (!isValidNodeName(newName) || newName.equals(set->m_strDirName)) return;
    if (!exists(set)) {
        set->setName(newName);
        return;
    }
    String oldName = set->m_strDirName;
    String oldPath = diskPathOf(set);
    set->setName(newName);
    if (set->m_strDirName.equals(oldName)) return;  // a sibling has the name
    if (!moveDirectoryOnDisk(set, oldPath)) set->setName(oldName);
}

void FileSetType::renameFile(DataFile* file, String newName) {
    if (!isValidNodeName(newName) || newName.equals(file->m_strFileName)) return;
    if (!exists(file)) {
        file->setName(newName);
        return;
    }
    String oldName = file->m_strFileName;
    String oldPath = diskPathOf(file);
    file->setName(newName);
    if (file->m_strFileName.equals(oldName)) return;
    if (!moveFileOnDisk(file, oldPath)) file->setName(oldName);
}

// ---------------------------------------------------------------------------
// Copying: never over a file the folder already has on the disk, listed or
// not. Copies report false, as callers expect, also when they succeed.

bool FileSetType::copyFile(FileSet* target, DataFile* copied) {
    if (!target || !copied || copied->m_pParent == target) return false;
    String name = copied->m_strFileName;
    if (!isValidNodeName(name) || target->findFile(name)) return false;
    String folder = diskPathOf(target);
    if (folder.isEmpty() || fs()->exists(joinNodePath(folder, name))) return false;
    InputStreamPtr in = copied->getInputStream();
    if (!in) return false;
    DataFile* made = createDataFile(name, target);
    if (!made) return false;
    SmartObject<DataFile> hold(made);
    if (!copyBytes(in, made)) {
        target->removeFile(made);
        return false;
    }
    made->updateStatus();
    return false;
}

// A copy is a new file, made by this call or not at all: a file or a link
// already under the name (even a link that leads nowhere) is reported and
// never written through. A copy that fails part way leaves no partial file
// behind.
bool FileSetType::copyBytes(InputStream* in, DataFile* target) {
    String path = diskPathOf(target);
    OutputStreamPtr out;
    try {
        out = fs()->openOutputStream(path, kOpenCreateNew);
    } catch (Throwable* e) {
        showAndDispose(e, path);
        return false;
    }
    if (!out) return false;
    try {
        unsigned char buffer[kCopyBlock];
        for (;;) {
            int n = in->read(buffer, 0, kCopyBlock);
            if (n < 1) break;
            out->write(buffer, 0, n);
        }
        out->close();
        return true;
    } catch (Throwable* e) {
        showAndDispose(e, path);
    }
    out->close();
    try {
        fs()->deleteFile(path);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return false;
}

void registerFileSetTypeClasses() {
    static RegisterIIDHelper s_iid("IFileSetActions", &IID_IFileSetActions);
    FileSetType::registerCodeObject();
    DirFileSetType::registerClass();
}
