/*
 * Keeps two names for a node: m_strName is shown, while the disk name together with m_strPath, or
 * the parent's path when that is empty, says where the file lies. The path setters empty m_strPath
 * when it equals the parent's folder, so such a node follows its parent. NamedFileSetType builds
 * nodes from paths. Its moves and renames read the old place before they touch the node, because a
 * new parent or a cleared m_strPath changes what getPath returns.
 */
#include "filesets/NamedFileSet.h"

#include "archive/Archive.h"
#include "io/Path.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(NamedDataFile, DataFile)
LARK_IMPLEMENT_DATA_OBJECT(NamedFileSet, FileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootNamedFileSet, NamedFileSet)
LARK_IMPLEMENT_CLASS(NamedFileSetType, FileSetType)

namespace {

constexpr uint8_t kOwnName = 1;
constexpr uint8_t kOwnFolder = 2;

// Display name "Notes" for "a.txt" in a folder "/docs" of its own gives 1 | 2 = 3; a node with
// equal names in its parent's folder gives 0 and takes a single byte.
uint8_t flagsOf(const String& name, const String& diskName, const String& folder) {
    return static_cast<uint8_t>((name.equals(diskName) ? 0 : kOwnName) | (folder.isEmpty() ? 0 : kOwnFolder));
}

void writeNames(Archive& ar, const String& name, const String& diskName, const String& folder) {
    uint8_t flags = flagsOf(name, diskName, folder);
    ar.writeByte(flags);
    if (flags & kOwnName) ar.writeString(name);
    if (flags & kOwnFolder) ar.writeString(folder);
}

// Reads in the order writeNames writes. diskName must be loaded already, since it stands in for a
// display name that was not stored; without the folder bit, folder keeps what it held.
void readNames(Archive& ar, String& name, const String& diskName, String& folder) {
    uint8_t flags = ar.readByte();
    name = (flags & kOwnName) ? ar.readString() : diskName;
    if (flags & kOwnFolder) folder = ar.readString();
}

NamedDataFile* namedFileOf(DataFile* file) {
    return file && NamedDataFile::s_class.isKindOf(file) ? static_cast<NamedDataFile*>(file) : nullptr;
}

NamedFileSet* namedSetOf(FileSet* set) {
    return set && NamedFileSet::s_class.isKindOf(set) ? static_cast<NamedFileSet*>(set) : nullptr;
}

}  // namespace

bool isWebLink(const String& text) {
    return text.startsWith(String::borrowConstant("http://")) || text.startsWith(String::borrowConstant("ftp://"));
}

// ---------------------------------------------------------------------------
// NamedDataFile

NamedDataFile::NamedDataFile(const String& path) {
    setFilePath(path);
    // The display name starts as the disk name; later setFilePath calls leave it alone.
    m_strName = m_strFileName;
}

void NamedDataFile::getFields(ObjectFields* table) {
    FieldTable<NamedDataFile>(table)
        .addString("m_strName", 64, &NamedDataFile::m_strName)
        .addString("m_strPath", &NamedDataFile::m_strPath);
}

bool NamedDataFile::equals(const Object* other) const {
    if (!DataFile::equals(other)) return false;
    // The cast relies on DataFile::equals having turned away objects of other classes.
    const NamedDataFile* file = static_cast<const NamedDataFile*>(other);
    return m_strName.equals(file->m_strName) && m_strPath.equals(file->m_strPath);
}

void NamedDataFile::serialize(Archive& ar) {
    // The plain part goes first: on loading, readNames needs the restored m_strFileName.
    DataFile::serialize(ar);
    if (ar.IsStoring())
        writeNames(ar, m_strName, m_strFileName, m_strPath);
    else
        readNames(ar, m_strName, m_strFileName, m_strPath);
}

String NamedDataFile::getParentPath() const {
    // A folder of its own wins over the parent's; a node with neither gives an empty path.
    if (!m_strPath.isEmpty()) return m_strPath;
    return m_pParent ? m_pParent->getPath() : String();
}

// A link to a web address may name no file: the address is its folder.
bool NamedDataFile::hasValidName() const {
    if (isWebLink(m_strPath)) return m_strFileName.isEmpty() || isValidNodeName(m_strFileName);
    return isValidNodeName(m_strFileName);
}

SmartObject<Object> NamedDataFile::getObjectFor(const String&) { return SmartObject<Object>(); }

void NamedDataFile::setFilePath(const String& path) {
    int s = Path::getLastSeparatorIndex(path);
    if (isWebLink(path) && s < 7) {
        m_strFileName = String();
        m_strPath = path;
    } else if (s < 0) {
        m_strFileName = path;
        m_strPath = String();
    } else {
        // For "/docs/a.txt" the separator is at 5: the file name is "a.txt" and the folder
        // "/docs".
        m_strFileName = path.substring(s + 1);
        m_strPath = String(path.c_str(), s);
    }
    if (m_pParent && samePath(m_pParent->getPath(), m_strPath)) m_strPath = String();
}

void NamedDataFile::setDirectory(const String& folder) {
    // The parent's own folder is stored as empty, so the link goes along if the parent's path
    // changes later.
    m_strPath = m_pParent && samePath(m_pParent->getPath(), folder) ? String() : folder;
}

void NamedDataFile::setName(const String& name) {
    if (name.equals(m_strName)) return;
    // A name that another file of the parent has is refused without notice, and the old one stays.
    if (m_pParent && FileSet::hasOtherChild(m_pParent->m_lstFiles, this, name)) return;
    m_strName = name;
    if (m_pParent) resortInParent();
}

void NamedDataFile::syncFileName() {
    // Nothing to do when the file already lies in the parent's folder under its display name. A
    // parent without a path offers no folder to rename it into.
    if (m_strPath.isEmpty() && m_strName.equals(m_strFileName)) return;
    if (m_pParent && !m_pParent->getPath().isEmpty()) rename(m_strName);
}

// ---------------------------------------------------------------------------
// NamedFileSet

NamedFileSet::NamedFileSet(const String& path) : FileSet(path) {
    // The base constructor was given the whole path; setPath splits it into disk name and folder.
    setPath(path);
    m_strName = m_strDirName;
}

void NamedFileSet::getFields(ObjectFields* table) {
    FieldTable<NamedFileSet>(table)
        .addString("m_strName", 64, &NamedFileSet::m_strName)
        .addString("m_strPath", &NamedFileSet::m_strPath);
}

bool NamedFileSet::equals(const Object* other) const {
    if (!FileSet::equals(other)) return false;
    const NamedFileSet* set = static_cast<const NamedFileSet*>(other);
    return m_strName.equals(set->m_strName) && m_strPath.equals(set->m_strPath);
}

void NamedFileSet::serialize(Archive& ar) {
    FileSet::serialize(ar);
    if (ar.IsStoring())
        writeNames(ar, m_strName, m_strDirName, m_strPath);
    else
        readNames(ar, m_strName, m_strDirName, m_strPath);
}

String NamedFileSet::getParentPath() const {
    if (!m_strPath.isEmpty()) return m_strPath;
    return m_pParent ? m_pParent->getPath() : String();
}

void NamedFileSet::setPath(const String& path) {
    // An empty path clears the disk name only; m_strPath stays as it was.
    if (path.isEmpty()) {
        m_strDirName = String();
        return;
    }
    int s = Path::getLastSeparatorIndex(path);
    if (s < 0) {
        m_strDirName = path;
        m_strPath = String();
        return;
    }
    m_strPath = String(path.c_str(), s);
    m_strDirName = path.substring(s + 1);
    // Under a parent at "/p", the path "/p/sub" leaves "sub" as the disk name and an empty
    // m_strPath.
    if (m_pParent && samePath(m_pParent->getPath(), m_strPath)) m_strPath = String();
}

void NamedFileSet::setName(const String& name) {
    if (name.equals(m_strName)) return;
    // Only the parent's sets are searched, so a file of the same name is no obstacle.
    if (m_pParent && hasOtherChild(m_pParent->m_lstFileSets, this, name)) return;
    m_strName = name;
    if (m_pParent) resortInParent();
}

// ---------------------------------------------------------------------------
// RootNamedFileSet

RootNamedFileSet::RootNamedFileSet() : m_type(static_cast<IFileSetActions*>(makeObject<NamedFileSetType>().detach())) {}

RootNamedFileSet::~RootNamedFileSet() {
    // The children go while the driver they may still ask is there.
    clearChildren();
    if (m_type) m_type->Release();
}

void RootNamedFileSet::getFields(ObjectFields* table) {
    FieldTable<RootNamedFileSet>(table).addInterface("m_type", "IFileSetActions", &RootNamedFileSet::m_type);
}

// ---------------------------------------------------------------------------
// NamedFileSetType: links are made from paths, and moving them between
// virtual folders keeps them pointing at their files. Only named nodes
// move here: a plain node would lose where its file lies.

FileSet* NamedFileSetType::createFileSet(String name, FileSet* parent) {
    if (!parent) return nullptr;
    SmartObject<NamedFileSet> set = makeObject<NamedFileSet>(name);
    if (!isValidNodeName(set->m_strDirName)) return nullptr;
    // The parent's reference keeps the node alive after the local one ends. If the parent refuses
    // it, the node is dropped here.
    return parent->addFileSet(set) ? set.get() : nullptr;
}

DataFile* NamedFileSetType::createDataFile(String name, FileSet* parent) {
    if (!parent) return nullptr;
    SmartObject<NamedDataFile> file = makeObject<NamedDataFile>(name);
    // Asks the node itself, because a web address without a file name is allowed.
    if (!file->hasValidName()) return nullptr;
    return parent->addFile(file) ? file.get() : nullptr;
}

bool NamedFileSetType::moveFileSet(FileSet* target, FileSet* moved) {
    NamedFileSet* set = namedSetOf(moved);
    // A set cannot go into its own subtree, which would cut that branch off from the root.
    if (!target || !set || target->isInside(set)) return false;
    String old = set->getPath();
    if (!target->addFileSet(set)) return false;
    // A set "x" that had no folder of its own under "/a" would now resolve below the new parent;
    // setting "/a/x" again stores "/a" in m_strPath.
    if (!old.isEmpty()) set->setPath(old);
    return true;
}

bool NamedFileSetType::moveFile(FileSet* target, DataFile* moved) {
    NamedDataFile* file = namedFileOf(moved);
    if (!target || !file) return false;
    String old = file->getParentPath();
    if (!target->addFile(file)) return false;
    // The file name has not changed, so restoring the folder is enough.
    if (!old.isEmpty()) file->setDirectory(old);
    return true;
}

// A rename changes the name on the disk, not the shown one, and leaves the
// node in its parent's folder; a rename the disk refuses is taken back.
void NamedFileSetType::renameFileSet(FileSet* set, String newName) {
    NamedFileSet* named = namedSetOf(set);
    if (!isValidNodeName(newName)) return;
    // Both are read before the node changes: afterwards getPath names the new place, while the
    // disk still has the old one.
    bool onDisk = exists(set);
    String oldPath = set->getPath();
    String oldFolder = named ? named->m_strPath : String();
    String oldName = set->m_strDirName;
    // The new path is now built on the parent's: "x" with m_strPath "/a" under a parent at "/p",
    // renamed to "y", goes from "/a/x" to "/p/y".
    if (named) named->m_strPath = String();
    // The qualified call changes the disk name; NamedFileSet::setName would change the shown one.
    set->FileSet::setName(newName);
    // A set that is not on the disk takes the new name with no move.
    if (!onDisk || moveDirectoryOnDisk(set, oldPath)) return;
    set->FileSet::setName(oldName);
    if (named) named->m_strPath = oldFolder;
}

void NamedFileSetType::renameFile(DataFile* file, String newName) {
    NamedDataFile* named = namedFileOf(file);
    if (!isValidNodeName(newName)) return;
    // The same order as for sets: old state first, then the node, then the disk, and both the name
    // and the folder put back if the disk refuses.
    bool onDisk = exists(file);
    String oldPath = file->getPath();
    String oldFolder = named ? named->m_strPath : String();
    String oldName = file->m_strFileName;
    if (named) named->m_strPath = String();
    file->DataFile::setName(newName);
    if (!onDisk || moveFileOnDisk(file, oldPath)) return;
    file->DataFile::setName(oldName);
    if (named) named->m_strPath = oldFolder;
}

void registerNamedFileSetClasses() {
    NamedDataFile::registerDataObject();
    NamedFileSet::registerDataObject();
    RootNamedFileSet::registerDataObject();
    NamedFileSetType::registerClass();
}
