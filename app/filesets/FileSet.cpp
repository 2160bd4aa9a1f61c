#include "filesets/FileSet.h"

#include <atomic>
#include <cstring>
#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "filesets/FileType.h"
#include "archive/Archive.h"
#include "filesets/FileSetType.h"
#include "io/Path.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

LARK_IMPLEMENT_DATA_OBJECT(DataFile, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(FileSet, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(RootFileSet, FileSet)

std::recursive_mutex& fileSetLock() {
    static std::recursive_mutex* s_lock = new std::recursive_mutex;
    return *s_lock;
}

namespace {

using Locked = std::lock_guard<std::recursive_mutex>;

// Long work on the worker that may hold nodes; read by the window's thread.
std::atomic<int> s_workRunning{0};

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Dates compare at their field's precision, whole seconds, which is also
// what the archive keeps of them.
bool sameDate(const Date* a, const Date* b) { return a == b || (a && b && a->getTimeT() == b->getTimeT()); }

// Whether full is path or lies below it, taking '/' and '\' for the same
// separator.
bool startsWithPath(const String& full, const String& path, bool ignoreCase) {
    int n = path.length();
    if (full.length() < n) return false;
    for (int i = 0; i < n; ++i) {
        char a = full.charAt(i), b = path.charAt(i);
        if (isSeparator(a) && isSeparator(b)) continue;
        if (ignoreCase ? asciiToLower(a) != asciiToLower(b) : a != b) return false;
    }
    return true;
}

// The same children in the same order, a missing list being an empty one.
bool sameChildren(const LinkedListObject* a, const LinkedListObject* b) {
    int n = a ? a->size() : 0;
    if (n != (b ? b->size() : 0)) return false;
    if (n == 0) return true;
    __Position* pa = a->getFirstEntry();
    __Position* pb = b->getFirstEntry();
    while (pa && pb) {
        Object* x = a->getNext(pa);
        Object* y = b->getNext(pb);
        if (!x || !y || !x->equals(y)) return false;
    }
    return true;
}

}  // namespace

bool samePath(const String& a, const String& b) { return a.length() == b.length() && startsWithPath(a, b, true); }

namespace {

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// compareNodeNames over characters read once: ignoring case up to the
// shorter length (a NUL ends that part, as the library's comparison ends
// there), then the lengths, then byte by byte.
int compareNameChars(const char* a, int lengthA, const char* b, int lengthB) {
    const int shorter = lengthA < lengthB ? lengthA : lengthB;
    for (int i = 0; i < shorter; ++i) {
        if (a[i] == b[i]) {
            if (a[i] == 0) break;
            continue;
        }
        const int ca = static_cast<unsigned char>(lowerAscii(a[i]));
        const int cb = static_cast<unsigned char>(lowerAscii(b[i]));
        if (ca != cb) return ca - cb;
    }
    if (lengthA != lengthB) return lengthA - lengthB;
    return std::strncmp(a, b, static_cast<size_t>(shorter));
}

}  // namespace

int compareNodeNames(const String& a, const String& b) {
    return compareNameChars(a.data(), a.length(), b.data(), b.length());
}

// The name index of one child list: each name's position in display order,
// and each child's place in it, so that adding, finding and removing a child
// never walks the list. It is trusted only for the list it was built for
// while that list has the size it knows; otherwise it is built again.
//
// Children usually come in name order (a folder read from the disk, the
// members of most archives): while every name has come after the last one,
// the names sit in one array in list order, a new one is appended after a
// single comparison and a name is found by halving. The first name that
// falls before the last, and the first child removed or looked up by
// itself, move the index to a search tree of names with a table from each
// child to its name, which a listing never needs.
struct FileSet::ChildIndex {
    // A name as the index holds it: its characters and length kept beside
    // the text, so that comparing asks the text for neither.
    struct Name {
        explicit Name(const String& name) : text(name), chars(text.data()), length(text.length()) {}
        NodeNameView view() const { return {chars, length}; }
        String text;
        const char* chars;
        int length;
    };
    struct NameOrder {
        using is_transparent = void;
        bool operator()(const Name& a, const Name& b) const { return less(a.view(), b.view()); }
        bool operator()(const Name& a, const NodeNameView& b) const { return less(a.view(), b); }
        bool operator()(const NodeNameView& a, const Name& b) const { return less(a, b.view()); }
        static bool less(const NodeNameView& a, const NodeNameView& b) {
            return compareNameChars(a.chars, a.length, b.chars, b.length) < 0;
        }
    };
    struct Appended {
        Name name;
        __Position* position;
    };
    using Names = std::map<Name, __Position*, NameOrder>;

    const LinkedListObject* list = nullptr;
    int count = 0;
    bool inTree = false;  // byName holds the names, else appended does
    std::vector<Appended> appended;
    Names byName;
    std::unordered_map<const Object*, Names::iterator> byChild;
    bool childrenIndexed = false;  // byChild holds every child of byName

    bool fits(const LinkedListObject* other) const { return list == other && count == (other ? other->size() : 0); }
    void rebuild(const LinkedListObject* other) {
        list = other;
        inTree = false;
        appended.clear();
        byName.clear();
        byChild.clear();
        childrenIndexed = false;
        for (__Position* pos = other ? other->getFirstEntry() : nullptr; pos;) {
            __Position* at = pos;
            Object* child = other->getNext(pos);
            if (child) addName(child->toString(), at);
        }
        count = other ? other->size() : 0;
    }
    const Name* lastName() const {
        if (inTree) return byName.empty() ? nullptr : &byName.rbegin()->first;
        return appended.empty() ? nullptr : &appended.back().name;
    }
    // Whether the name sorts after every name held: then it is not held.
    bool isPastLast(const NodeNameView& name) const {
        const Name* last = lastName();
        return !last || NameOrder::less(last->view(), name);
    }
    // The position of the child of that exact name, or null.
    __Position* find(const NodeNameView& name) const {
        if (isPastLast(name)) return nullptr;
        if (inTree) {
            auto found = byName.find(name);
            return found == byName.end() ? nullptr : found->second;
        }
        auto found = std::lower_bound(appended.begin(), appended.end(), name,
                                      [](const Appended& a, const NodeNameView& b) { return NameOrder::less(a.name.view(), b); });
        return found != appended.end() && !NameOrder::less(name, found->name.view()) ? found->position : nullptr;
    }
    // Enters a name found at a position of the list; false when it is held.
    bool addName(const String& name, __Position* at) {
        const bool past = isPastLast(viewOf(name));
        if (!inTree && past) {
            appended.push_back({Name(name), at});
            return true;
        }
        moveToTree();
        if (past) {
            byName.emplace_hint(byName.end(), Name(name), at);
            return true;
        }
        return byName.try_emplace(Name(name), at).second;
    }
    // Adds the child to the list in its sorted place; null when a child of
    // that name is there.
    __Position* insert(LinkedListObject* into, Object* child, const String& name) {
        const bool past = isPastLast(viewOf(name));
        if (!inTree && past) {
            __Position* at = into->addLast(child);
            appended.push_back({Name(name), at});
            return at;
        }
        moveToTree();
        Names::iterator it;
        if (past) {
            it = byName.emplace_hint(byName.end(), Name(name), nullptr);
        } else {
            bool added = false;
            std::tie(it, added) = byName.try_emplace(Name(name), nullptr);
            if (!added) return nullptr;
        }
        auto next = std::next(it);
        it->second = next == byName.end() ? into->addLast(child) : into->addBefore(next->second, child);
        if (childrenIndexed) byChild[child] = it;
        return it->second;
    }
    void moveToTree() {
        if (inTree) return;
        for (Appended& entry : appended) byName.emplace_hint(byName.end(), std::move(entry.name), entry.position);
        appended.clear();
        appended.shrink_to_fit();
        inTree = true;
    }
    void indexChildren() {
        moveToTree();
        if (childrenIndexed) return;
        byChild.reserve(byName.size());
        for (auto it = byName.begin(); it != byName.end(); ++it) byChild.emplace(list->get(it->second), it);
        childrenIndexed = true;
    }
    __Position* positionOf(const Object* child) {
        indexChildren();
        auto found = byChild.find(child);
        return found == byChild.end() ? nullptr : found->second->second;
    }
    void forget(const Object* child) {
        indexChildren();
        auto found = byChild.find(child);
        if (found == byChild.end()) return;
        byName.erase(found->second);
        byChild.erase(found);
    }
    static NodeNameView viewOf(const String& name) { return {name.data(), name.length()}; }
};

bool isValidNodeName(const String& name) {
    const int n = name.length();
    const char* text = name.data();
    if (n == 0 || (text[0] == '.' && (n == 1 || (n == 2 && text[1] == '.')))) return false;
    for (int i = 0; i < n; ++i)
        if (isSeparator(text[i]) || text[i] == '\0') return false;
    return true;
}

// A name may itself start with a separator: a decompressed copy is named
// after the whole path of its file ("/tmp/a.txt" under "Memory").
String joinNodePath(const String& parent, const String& name) {
    if (name.isEmpty()) return parent;  // a link that names only its folder
    int n = parent.length();
    bool parentEnds = n > 0 && isSeparator(parent.charAt(n - 1));
    bool nameStarts = isSeparator(name.charAt(0));
    if (parentEnds && nameStarts) return parent + name.substring(1);
    if (parentEnds || nameStarts) return parent + name;
    return parent + '/' + name;
}

// ---------------------------------------------------------------------------
// DataFile

DataFile::DataFile() : m_pParent(nullptr), m_status(kStatusPresent), m_lastModified(new Date) {}

DataFile::DataFile(const String& name) : DataFile() { m_strFileName = name; }

namespace {
void (*s_dataFileGone)(DataFile*) = nullptr;
}

void setDataFileGoneHook(void (*hook)(DataFile* file)) { s_dataFileGone = hook; }

namespace {
// Read by whichever thread changes a tree.
std::atomic<void (*)(FileSet*)> s_fileSetChanged{nullptr};

void reportTreeChanged(FileSet* top) {
    if (void (*hook)(FileSet*) = s_fileSetChanged.load(std::memory_order_acquire)) hook(top);
}
}  // namespace

void setFileSetChangedHook(void (*hook)(FileSet* top)) { s_fileSetChanged.store(hook, std::memory_order_release); }

FileSetWorkScope::FileSetWorkScope() { s_workRunning.fetch_add(1, std::memory_order_acq_rel); }
FileSetWorkScope::~FileSetWorkScope() { s_workRunning.fetch_sub(1, std::memory_order_acq_rel); }
bool FileSetWorkScope::isAnyRunning() { return s_workRunning.load(std::memory_order_acquire) > 0; }

namespace {
void (*s_fileListed)(DataFile*) = nullptr;
}

void setFileListedHook(void (*hook)(DataFile* file)) { s_fileListed = hook; }

DataFile* listNewFile(FileSet* folder, const String& name) {
    if (!folder || (!folder->getLoadedFiles() && !folder->getLoadedFileSets())) return nullptr;
    if (DataFile* listed = folder->findFile(name)) return listed;
    DataFile* file = folder->getOrCreateFile(name);
    if (file && s_fileListed) s_fileListed(file);
    return file;
}

DataFile::~DataFile() {
    if (s_dataFileGone) s_dataFileGone(this);
    if (m_lastModified) m_lastModified->Release();
}

void DataFile::getFields(ObjectFields* table) {
    FieldTable<DataFile>(table)
        .addString("m_strFileName", 64, &DataFile::m_strFileName)
        .addObject("m_pParent", "FileSet", &DataFile::m_pParent).setParent()
        .addInteger("m_status", &DataFile::m_status)
        .addTimestamp("m_lastModified", 0, &DataFile::m_lastModified);
}

// The parents are not compared: the trees' shapes say where a file is.
bool DataFile::equals(const Object* other) const {
    if (!other || other->getClass() != getClass()) return false;
    Locked hold(fileSetLock());
    const DataFile* file = static_cast<const DataFile*>(other);
    return m_strFileName.equals(file->m_strFileName) && m_status == file->m_status &&
           sameDate(m_lastModified, file->m_lastModified);
}

// A tree being written is read under the lock; one being read is not yet
// shared.
void DataFile::serialize(Archive& ar) {
    std::unique_lock<std::recursive_mutex> hold(fileSetLock(), std::defer_lock);
    if (ar.IsStoring()) hold.lock();
    Object::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_strFileName);
        ar.writeObject(m_pParent);
        ar.writeInt(m_status);
    } else {
        m_strFileName = ar.readString();
        // The link is made by the set whose list holds the file.
        if (Object* parent = ar.readObject(&FileSet::s_class)) parent->Release();
        m_status = ar.readInt();
    }
    if (!m_lastModified) m_lastModified = new Date;
    m_lastModified->serialize(ar);
}

String DataFile::toString() const {
    Locked hold(fileSetLock());
    return m_strFileName;
}

FileSet* DataFile::getParent() const {
    Locked hold(fileSetLock());
    return m_pParent;
}

String DataFile::getParentPath() const {
    Locked hold(fileSetLock());
    return m_pParent ? m_pParent->getPath() : String();
}

String DataFile::getPath() const {
    Locked hold(fileSetLock());
    return m_pParent ? joinNodePath(getParentPath(), m_strFileName) : m_strFileName;
}

String DataFile::getRootRelativePath() const {
    Locked hold(fileSetLock());
    if (!m_pParent) return m_strFileName;
    return m_pParent->getRootRelativePath() + '/' + m_strFileName;
}

FileSet* DataFile::getRoot() const {
    Locked hold(fileSetLock());
    return m_pParent ? m_pParent->getRoot() : nullptr;
}

int DataFile::getTypeCode() const { return getFileTypeCode(this); }

SmartObject<IFileSetActions> DataFile::getType() const {
    Locked hold(fileSetLock());
    return m_pParent ? m_pParent->getType() : SmartObject<IFileSetActions>();
}

// A present file is present whatever its date: one that comes back with
// the date it had is no longer missing.
void DataFile::updateStatus() { setStatus(refreshDate() ? kStatusPresent : kStatusMissing); }

int32_t DataFile::getStatus() const {
    Locked hold(fileSetLock());
    return m_status;
}

void DataFile::setStatus(int32_t status) {
    Locked hold(fileSetLock());
    m_status = status;
}

// A storage that knows the file but gives no date keeps the date seen last.
// The storage is asked before the lock is taken; the file keeps its own
// date object and takes the new time into it, so that no thread is left
// reading a date another let go of.
bool DataFile::refreshDate() {
    SmartObject<IFileSetActions> driver = getType();
    if (!driver || !driver->exists(this)) return false;
    SmartObject<Date> date = driver->getModificationDate(this);
    Locked hold(fileSetLock());
    if (!date || date->equals(m_lastModified)) return true;
    if (m_lastModified)
        m_lastModified->setTime(date->getTime());
    else
        m_lastModified = makeObject<Date>(date->getTime()).detach();
    return true;
}

void DataFile::setModifiedTime(int64_t millis) {
    Locked hold(fileSetLock());
    if (m_lastModified)
        m_lastModified->setTime(millis);
    else
        m_lastModified = makeObject<Date>(millis).detach();
}

// A name that gives the file the shown name of a sibling is refused: the
// list stays unique.
void DataFile::setName(const String& name) {
    Locked hold(fileSetLock());
    if (name.equals(m_strFileName)) return;
    String old = toString();
    String oldName = m_strFileName;
    m_strFileName = name;
    if (!m_pParent || toString().equals(old)) return;
    if (FileSet::hasOtherChild(m_pParent->m_lstFiles, this, toString())) {
        m_strFileName = oldName;
        return;
    }
    resortInParent();
}

bool DataFile::hasValidName() const { return isValidNodeName(toString()); }

void DataFile::resortInParent() {
    SmartObject<DataFile> self(this);
    FileSet* parent = m_pParent;
    parent->unlinkQuietly(parent->m_lstFiles, this);
    if (!parent->insertSorted(parent->m_lstFiles, this, toString())) {
        // Another file already has the new name: the file leaves the set
        // rather than breaking the list's order.
        m_pParent = nullptr;
        parent->fileRemoved(this);
    }
}

FileFindPtr DataFile::getFileInfo() {
    SmartObject<IFileSetActions> driver = getType();
    return driver ? driver->getFileInfo(this) : FileFindPtr();
}

int32_t DataFile::getLength() {
    SmartObject<IFileSetActions> driver = getType();
    return driver ? driver->getLength(this) : -1;
}

bool DataFile::isReadOnly() {
    SmartObject<IFileSetActions> driver = getType();
    return driver && driver->isReadOnly(this);
}

bool DataFile::exists() {
    SmartObject<IFileSetActions> driver = getType();
    return driver && driver->exists(this);
}

InputStreamPtr DataFile::getInputStream() {
    SmartObject<IFileSetActions> driver = getType();
    return driver ? driver->getInputStream(this) : InputStreamPtr();
}

OutputStreamPtr DataFile::getOutputStream() {
    SmartObject<IFileSetActions> driver = getType();
    return driver ? driver->getOutputStream(this) : OutputStreamPtr();
}

void DataFile::makeWritable() {
    if (SmartObject<IFileSetActions> driver = getType()) driver->makeWritable(this);
}

void DataFile::makeReadOnly() {
    if (SmartObject<IFileSetActions> driver = getType()) driver->makeReadOnly(this);
}

void DataFile::rename(const String& name) {
    if (SmartObject<IFileSetActions> driver = getType()) driver->renameFile(this, name);
}

void DataFile::deleteFile() {
    if (SmartObject<IFileSetActions> driver = getType()) driver->deleteFile(this);
}

SmartObject<Date> DataFile::getLastModified() {
    if (getType()) updateStatus();
    Locked hold(fileSetLock());
    return m_lastModified ? makeObject<Date>(m_lastModified->getTime()) : SmartObject<Date>();
}

// ---------------------------------------------------------------------------
// FileSet: construction, fields, archive form

FileSet::FileSet()
    : m_pParent(nullptr), m_lstFileSets(nullptr), m_lstFiles(nullptr), m_fileCount(-1), m_pSetIndex(nullptr),
      m_pFileIndex(nullptr) {}

FileSet::FileSet(const String& name) : FileSet() { m_strDirName = name; }

// Children that outlive the set keep no link to it. They are cut off under
// the lock and let go after it: none is destroyed while it is held.
FileSet::~FileSet() {
    {
        Locked hold(fileSetLock());
        detachChildren(m_lstFileSets);
        detachChildren(m_lstFiles);
    }
    if (m_lstFileSets) m_lstFileSets->Release();
    if (m_lstFiles) m_lstFiles->Release();
    delete m_pSetIndex;
    delete m_pFileIndex;
}

void FileSet::getFields(ObjectFields* table) {
    FieldTable<FileSet>(table)
        .addString("m_strDirName", 64, &FileSet::m_strDirName)
        .addObject("m_pParent", "FileSet", &FileSet::m_pParent).setParent()
        .addList("m_lstFileSets", "FileSet", &FileSet::m_lstFileSets)
        .addList("m_lstFiles", "DataFile", &FileSet::m_lstFiles)
        .addInteger("m_fileCount", &FileSet::m_fileCount).setTransient();
}

bool FileSet::equals(const Object* other) const {
    if (!other || other->getClass() != getClass()) return false;
    Locked hold(fileSetLock());
    const FileSet* set = static_cast<const FileSet*>(other);
    return m_strDirName.equals(set->m_strDirName) && sameChildren(m_lstFileSets, set->m_lstFileSets) &&
           sameChildren(m_lstFiles, set->m_lstFiles);
}

void FileSet::detachChildren(LinkedListObject* list) {
    if (!list) return;
    for (__Position* pos = list->getFirstEntry(); pos;) {
        Object* child = list->getNext(pos);
        if (!child) continue;
        if (FileSet::s_class.isKindOf(child) && static_cast<FileSet*>(child)->m_pParent == this)
            static_cast<FileSet*>(child)->m_pParent = nullptr;
        else if (DataFile::s_class.isKindOf(child) && static_cast<DataFile*>(child)->m_pParent == this)
            static_cast<DataFile*>(child)->m_pParent = nullptr;
    }
}

void FileSet::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        Locked hold(fileSetLock());
        Object::serialize(ar);
        ar.writeString(m_strDirName);
        ar.writeObject(m_pParent);
        ar.writeObject(m_lstFileSets);
        ar.writeObject(m_lstFiles);
        return;
    }
    Object::serialize(ar);
    m_strDirName = ar.readString();
    if (Object* parent = ar.readObject(&FileSet::s_class)) parent->Release();
    clearChildren();
    m_lstFileSets = static_cast<LinkedListObject*>(ar.readOwnedObject(&LinkedListObject::s_class));
    linkChildren(ar, m_lstFileSets, &FileSet::s_class, true);
    m_lstFiles = static_cast<LinkedListObject*>(ar.readOwnedObject(&LinkedListObject::s_class));
    linkChildren(ar, m_lstFiles, &DataFile::s_class, false);
    m_fileCount = -1;
}

// Rebuilds a list read from an archive into a valid one: children of the
// right class, with names a node may have, held by no other set, never this
// set or one above it, sorted and unique by name. Whatever fails is
// dropped, and so is a node the archive is still reading: it holds this
// set, and holding it back would make a cycle that nothing frees.
void FileSet::linkChildren(Archive& ar, LinkedListObject*& list, IClass* childClass, bool sets) {
    if (!list) return;
    LinkedListObject* read = list;
    list = new LinkedListObject;
    for (__Position* pos = read->getFirstEntry(); pos;) {
        Object* child = read->getNext(pos);
        if (!child || !static_cast<ClassHelper*>(childClass)->isKindOf(child) || ar.isBeingRead(child)) continue;
        if (sets) {
            FileSet* set = static_cast<FileSet*>(child);
            if (set->m_pParent || !isValidNodeName(set->m_strDirName) || isInside(set)) continue;
            if (insertSorted(list, set, set->toString())) set->m_pParent = this;
        } else {
            DataFile* file = static_cast<DataFile*>(child);
            if (file->m_pParent || !file->hasValidName()) continue;
            if (insertSorted(list, file, file->toString())) file->m_pParent = this;
        }
    }
    // Emptied, a list read as holding itself no longer keeps itself and the
    // nodes in it alive once the archive lets go of it.
    read->clear();
    read->Release();
}

// ---------------------------------------------------------------------------
// FileSet: paths

String FileSet::toString() const {
    Locked hold(fileSetLock());
    return m_strDirName;
}

FileSet* FileSet::getParent() const {
    Locked hold(fileSetLock());
    return m_pParent;
}

String FileSet::getParentPath() const {
    Locked hold(fileSetLock());
    return m_pParent ? m_pParent->getPath() : String();
}

String FileSet::getPath() const {
    Locked hold(fileSetLock());
    String parent = getParentPath();
    return parent.isEmpty() ? m_strDirName : joinNodePath(parent, m_strDirName);
}

String FileSet::getRootRelativePath() const {
    Locked hold(fileSetLock());
    if (!m_pParent) return String();
    return m_pParent->getRootRelativePath() + '/' + m_strDirName;
}

FileSet* FileSet::getRoot() const {
    Locked hold(fileSetLock());
    const FileSet* set = this;
    while (set->m_pParent) set = set->m_pParent;
    return const_cast<FileSet*>(set);
}

SmartObject<IFileSetActions> FileSet::getType() const {
    Locked hold(fileSetLock());
    return m_pParent ? m_pParent->getType() : SmartObject<IFileSetActions>();
}

bool FileSet::isInside(const FileSet* other) const {
    Locked hold(fileSetLock());
    for (const FileSet* set = this; set; set = set->m_pParent)
        if (set == other) return true;
    return false;
}

void FileSet::setName(const String& name) {
    Locked hold(fileSetLock());
    if (name.equals(m_strDirName)) return;
    String old = toString();
    String oldName = m_strDirName;
    m_strDirName = name;
    if (!m_pParent || toString().equals(old)) return;
    if (hasOtherChild(m_pParent->m_lstFileSets, this, toString())) {
        m_strDirName = oldName;
        return;
    }
    resortInParent();
}

bool FileSet::hasOtherChild(LinkedListObject* list, Object* self, const String& name) {
    Locked hold(fileSetLock());
    for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;) {
        Object* child = list->getNext(pos);
        if (child != self && child->toString().equals(name)) return true;
    }
    return false;
}

void FileSet::resortInParent() {
    SmartObject<FileSet> self(this);
    FileSet* parent = m_pParent;
    parent->unlinkQuietly(parent->m_lstFileSets, this);
    if (!parent->insertSorted(parent->m_lstFileSets, this, toString())) {
        m_pParent = nullptr;
        parent->fileSetRemoved(this);
    }
}

// ---------------------------------------------------------------------------
// FileSet: child lists

FileSet::ChildIndex& FileSet::indexOf(const LinkedListObject* list) const {
    ChildIndex*& index = list && list == m_lstFiles ? m_pFileIndex : m_pSetIndex;
    if (!index) index = new ChildIndex;
    if (!index->fits(list)) index->rebuild(list);
    return *index;
}

// The name's place among the others is found in the index; the list takes
// the child just before the first greater name.
__Position* FileSet::insertSorted(LinkedListObject*& list, Object* child, const String& name) {
    if (!list) list = new LinkedListObject;
    ChildIndex& index = indexOf(list);
    __Position* at = index.insert(list, child, name);
    index.count = list->size();
    return at;
}

__Position* FileSet::findPosition(LinkedListObject* list, Object* child) const {
    return list && child ? indexOf(list).positionOf(child) : nullptr;
}

void FileSet::unlinkQuietly(LinkedListObject* list, Object* child) {
    __Position* pos = findPosition(list, child);
    if (!pos) return;
    ChildIndex& index = indexOf(list);
    index.forget(child);
    list->remove(pos);
    index.count = list->size();
}

__Position* FileSet::addFileSet(FileSet* set) {
    Locked hold(fileSetLock());
    if (!set || isInside(set)) return nullptr;
    __Position* pos = insertSorted(m_lstFileSets, set, set->toString());
    if (!pos || set->m_pParent == this) return pos;
    if (set->m_pParent) set->m_pParent->removeFileSet(set);
    set->m_pParent = this;
    set->attached();
    fileSetAdded(set);
    return pos;
}

__Position* FileSet::addFile(DataFile* file) {
    Locked hold(fileSetLock());
    if (!file) return nullptr;
    __Position* pos = insertSorted(m_lstFiles, file, file->toString());
    if (!pos || file->m_pParent == this) return pos;
    if (file->m_pParent) file->m_pParent->removeFile(file);
    file->m_pParent = this;
    file->updateStatus();
    fileAdded(file);
    return pos;
}

// The child is let go of after the lock: a caller that did not hold it
// sees it destroyed here. One that is not a child is not touched.
bool FileSet::removeFileSet(FileSet* set) {
    SmartObject<FileSet> held;
    Locked hold(fileSetLock());
    if (!findPosition(m_lstFileSets, set)) return false;
    held = set;
    unlinkQuietly(m_lstFileSets, set);
    set->m_pParent = nullptr;
    fileSetRemoved(set);
    return true;
}

bool FileSet::removeFile(DataFile* file) {
    SmartObject<DataFile> held;
    Locked hold(fileSetLock());
    if (!findPosition(m_lstFiles, file)) return false;
    held = file;
    unlinkQuietly(m_lstFiles, file);
    file->m_pParent = nullptr;
    fileRemoved(file);
    return true;
}

// The children go after the lock, held till then by a copy of the lists.
void FileSet::clearChildren() {
    SmartObject<VectorObject> sets, files;
    Locked hold(fileSetLock());
    sets = copyLoaded(m_lstFileSets);
    files = copyLoaded(m_lstFiles);
    detachChildren(m_lstFileSets);
    detachChildren(m_lstFiles);
    if (m_lstFileSets) m_lstFileSets->clear();
    if (m_lstFiles) m_lstFiles->clear();
    if (m_pSetIndex) m_pSetIndex->rebuild(m_lstFileSets);
    if (m_pFileIndex) m_pFileIndex->rebuild(m_lstFiles);
    // The folders above counted these files too.
    for (FileSet* set = this; set; set = set->m_pParent) set->m_fileCount = -1;
}

SmartObject<VectorObject> FileSet::copyLoaded(const LinkedListObject* list) const {
    SmartObject<VectorObject> copy = makeObject<VectorObject>();
    Locked hold(fileSetLock());
    for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;) copy->add(list->getNext(pos));
    return copy;
}

SmartObject<VectorObject> FileSet::copyLoadedFileSets() const {
    Locked hold(fileSetLock());
    return copyLoaded(m_lstFileSets);
}

SmartObject<VectorObject> FileSet::copyLoadedFiles() const {
    Locked hold(fileSetLock());
    return copyLoaded(m_lstFiles);
}

SmartObject<VectorObject> FileSet::copyFileSets() {
    load();
    return copyLoadedFileSets();
}

SmartObject<VectorObject> FileSet::copyFiles() {
    load();
    return copyLoadedFiles();
}

int FileSet::getFileSetCount() const {
    Locked hold(fileSetLock());
    return m_lstFileSets ? m_lstFileSets->size() : 0;
}

int FileSet::getFileCount() const {
    Locked hold(fileSetLock());
    return m_lstFiles ? m_lstFiles->size() : 0;
}

int32_t FileSet::getCachedFileCount() const {
    Locked hold(fileSetLock());
    return m_fileCount;
}

Object* FileSet::findByName(const LinkedListObject* list, const NodeNameView& name) const {
    Locked hold(fileSetLock());
    if (!list || list->size() == 0) return nullptr;
    __Position* found = indexOf(list).find(name);
    return found ? list->get(found) : nullptr;
}

Object* FileSet::findByName(const LinkedListObject* list, const String& name) const {
    return findByName(list, ChildIndex::viewOf(name));
}

// A name typed by a user finds its own child first; only when there is none
// is the list walked for one that matches it ignoring case.
Object* FileSet::lookUp(const LinkedListObject* list, const String& name) const {
    Locked hold(fileSetLock());
    if (Object* exact = findByName(list, name)) return exact;
    for (__Position* pos = list ? list->getFirstEntry() : nullptr; pos;) {
        Object* child = list->getNext(pos);
        if (child && child->toString().equalsIgnoreCase(name)) return child;
    }
    return nullptr;
}

FileSet* FileSet::findFileSet(const String& name) const {
    Locked hold(fileSetLock());
    return static_cast<FileSet*>(findByName(m_lstFileSets, name));
}

DataFile* FileSet::findFile(const String& name) const {
    Locked hold(fileSetLock());
    return static_cast<DataFile*>(findByName(m_lstFiles, name));
}

FileSet* FileSet::findFileSet(const NodeNameView& name) const {
    Locked hold(fileSetLock());
    return static_cast<FileSet*>(findByName(m_lstFileSets, name));
}

DataFile* FileSet::findFile(const NodeNameView& name) const {
    Locked hold(fileSetLock());
    return static_cast<DataFile*>(findByName(m_lstFiles, name));
}

LinkedListObject* FileSet::getFileSets() {
    load();
    Locked hold(fileSetLock());
    return m_lstFileSets;
}

LinkedListObject* FileSet::getFiles() {
    load();
    Locked hold(fileSetLock());
    return m_lstFiles;
}

FileSet* FileSet::getOrCreateFileSet(const String& name) {
    if (FileSet* set = findFileSet(name)) return set;
    SmartObject<IFileSetActions> driver = getType();
    return driver ? driver->createFileSet(name, this) : nullptr;
}

DataFile* FileSet::getOrCreateFile(const String& name) {
    if (DataFile* file = findFile(name)) return file;
    SmartObject<IFileSetActions> driver = getType();
    return driver ? driver->createDataFile(name, this) : nullptr;
}

// ---------------------------------------------------------------------------
// FileSet: walking by path

FileSet* FileSet::findFileSetByPath(const String& path) {
    int i = Path::getFirstSeparatorIndex(path);
    load();
    if (i < 0) return static_cast<FileSet*>(lookUp(m_lstFileSets, path));
    if (i == 0 && !m_pParent) return findFileSetByPath(path.substring(1));
    FileSet* child = static_cast<FileSet*>(lookUp(m_lstFileSets, String(path.c_str(), i)));
    if (!child) return nullptr;
    if (i == path.length() - 1) return child;
    return child->findFileSetByPath(path.substring(i + 1));
}

DataFile* FileSet::findFileByPath(const String& path) {
    int last = Path::getLastSeparatorIndex(path);
    String name = Path::getFileName(path);
    FileSet* set = this;
    if (last > 1) {
        set = findFileSetByPath(String(path.c_str() + 1, last - 1));
        if (!set) return nullptr;
    }
    set->load();
    Locked hold(fileSetLock());
    return static_cast<DataFile*>(set->lookUp(set->m_lstFiles, name));
}

DataFile* FileSet::findFileByFullPath(const String& full, bool recursive) {
    String mine = getPath();
    int n = mine.length();
    if (startsWithPath(full, mine, false)) {
        if (full.length() == n) return nullptr;
        // A path that ends in a separator ("/") is followed by the name at once.
        bool joined = n > 0 && isSeparator(mine.charAt(n - 1));
        String rest = full.substring(joined ? n : n + 1);
        if ((joined || isSeparator(full.charAt(n))) && !rest.isEmpty() &&
            rest.indexOfFirstOf(String::borrowConstant("/\\")) < 0) {
            load();
            Locked hold(fileSetLock());
            for (__Position* pos = m_lstFiles ? m_lstFiles->getFirstEntry() : nullptr; pos;) {
                DataFile* file = static_cast<DataFile*>(m_lstFiles->getNext(pos));
                if (file->m_strFileName.equals(rest)) return file;
            }
        }
    }
    if (!recursive) return nullptr;
    SmartObject<VectorObject> sets = copyLoadedFileSets();
    for (int i = 0; i < sets->size(); ++i) {
        FileSet* set = static_cast<FileSet*>(static_cast<Object*>(sets->get(i)));
        if (DataFile* file = set->findFileByFullPath(full, true)) return file;
    }
    return nullptr;
}

FileSet* FileSet::getOrCreateFileSetPath(const String& path) {
    int i = Path::getFirstSeparatorIndex(path);
    if (i < 0) return getOrCreateFileSet(path);
    if (i == 0 && !m_pParent) return getOrCreateFileSetPath(path.substring(1));
    FileSet* child = getOrCreateFileSet(String(path.c_str(), i));
    return child ? child->getOrCreateFileSetPath(path.substring(i + 1)) : nullptr;
}

DataFile* FileSet::getOrCreateFileByPath(const String& path) {
    int last = Path::getLastSeparatorIndex(path);
    if (last < 0) return getOrCreateFile(path);
    if (last == path.length() - 1) return nullptr;
    FileSet* set = getOrCreateFileSetPath(String(path.c_str(), last));
    return set ? set->getOrCreateFile(path.substring(last + 1)) : nullptr;
}

// ---------------------------------------------------------------------------
// FileSet: counts, loading, notifications

int FileSet::countAllFiles() {
    Locked hold(fileSetLock());
    if (m_fileCount > 0) return m_fileCount;
    int count = getFileCount();
    if (m_lstFileSets) {
        for (__Position* pos = m_lstFileSets->getFirstEntry(); pos;)
            count += static_cast<FileSet*>(m_lstFileSets->getNext(pos))->countAllFiles();
    }
    m_fileCount = count;
    return count;
}

bool FileSet::hasChildren() {
    if (getFileSetCount() > 0 || getFileCount() > 0) return true;
    SmartObject<IFileSetActions> driver = getType();
    if (!driver) return false;
    try {
        return driver->hasEntries(this);
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
}

// A set is counted once it is listed, and a change drops the count: a set
// counted is listed, one that holds folders alone counting no files.
void FileSet::load() {
    int32_t count = getCachedFileCount();
    if (count > 0 || (count == 0 && getFileSetCount() > 0)) return;
    if (SmartObject<IFileSetActions> driver = getType()) driver->load(this);
}

bool FileSet::unload() {
    if (FileSetWorkScope::isAnyRunning()) return false;
    if (SmartObject<IFileSetActions> driver = getType()) driver->unload(this);
    return true;
}

bool FileSet::scan(bool withSets, bool recursive) {
    if (SmartObject<IFileSetActions> driver = getType()) driver->scan(this, withSets, recursive);
    return true;
}

void FileSet::fileAdded(DataFile* file) {
    Locked hold(fileSetLock());
    if (m_fileCount >= 0) ++m_fileCount;
    if (m_pParent) m_pParent->fileAdded(file);
    else reportTreeChanged(this);
}

void FileSet::fileRemoved(DataFile* file) {
    Locked hold(fileSetLock());
    if (m_fileCount >= 0) --m_fileCount;
    if (m_pParent) m_pParent->fileRemoved(file);
    else reportTreeChanged(this);
}

void FileSet::fileChanged(DataFile* file) {
    Locked hold(fileSetLock());
    if (m_pParent) m_pParent->fileChanged(file);
}

void FileSet::fileSetAdded(FileSet* set) {
    Locked hold(fileSetLock());
    m_fileCount = -1;
    if (m_pParent) m_pParent->fileSetAdded(set);
    else reportTreeChanged(this);
}

void FileSet::fileSetRemoved(FileSet* set) {
    Locked hold(fileSetLock());
    m_fileCount = -1;
    if (m_pParent) m_pParent->fileSetRemoved(set);
    else reportTreeChanged(this);
}

void FileSet::fileSetChanged(FileSet* set) {
    Locked hold(fileSetLock());
    if (m_pParent) m_pParent->fileSetChanged(set);
}

// ---------------------------------------------------------------------------
// FileSet: forwarding to the driver

bool FileSet::isReadOnly() {
    SmartObject<IFileSetActions> driver = getType();
    return driver && driver->isReadOnly(this);
}

bool FileSet::exists() {
    SmartObject<IFileSetActions> driver = getType();
    return driver && driver->exists(this);
}

void FileSet::rename(const String& name) {
    if (SmartObject<IFileSetActions> driver = getType()) driver->renameFileSet(this, name);
}

bool FileSet::moveFileSetHere(FileSet* set) {
    SmartObject<IFileSetActions> driver = getType();
    return driver && driver->moveFileSet(this, set);
}

bool FileSet::moveFileHere(DataFile* file) {
    SmartObject<IFileSetActions> driver = getType();
    return driver && driver->moveFile(this, file);
}

// ---------------------------------------------------------------------------
// RootFileSet

RootFileSet::RootFileSet() : m_type(nullptr) {
    SmartObject<FileSetType> driver = makeObject<FileSetType>();
    m_type = static_cast<IFileSetActions*>(driver.detach());
}

RootFileSet::RootFileSet(const String& name, IFileSetActions* driver) : FileSet(name), m_type(driver) {
    if (m_type)
        m_type->AddRef();
    else
        m_type = static_cast<IFileSetActions*>(makeObject<FileSetType>().detach());
}

// The children go first, while the driver they may still ask is there.
RootFileSet::~RootFileSet() {
    clearChildren();
    if (m_type) m_type->Release();
}

void RootFileSet::getFields(ObjectFields* table) {
    FieldTable<RootFileSet>(table).addInterface("m_type", "IFileSetActions", &RootFileSet::m_type);
}

// The node classes, with their field tables, so that archives can make them.
void registerFileSetClasses() {
    DataFile::registerDataObject();
    FileSet::registerDataObject();
    RootFileSet::registerDataObject();
}
