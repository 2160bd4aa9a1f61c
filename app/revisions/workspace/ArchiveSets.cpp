/*
 * Models a server's archives as a tree of file sets whose root holds the driver that does the
 * archive work. Sets and files find that driver through their root, so a file outside a
 * RootArchiveSet has none. FileArchive loads its DeltaArchive on demand and remembers some
 * failures by file time. ArchiveDelta stores a file and a revision number and looks the revision
 * up each time it is needed, while ArchiveChange groups such deltas and caches their latest date.
 * The base IArchiveActions methods at the end refuse changes for drivers that do not override
 * them.
 */
#include "revisions/workspace/ArchiveSets.h"

#include "archive/Archive.h"
#include "lang/StringBuffer.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RevisionTree.h"

// {7A1C52E1-3D0B-4C8E-9F2A-51B6E0C4D713}
const IID IID_IArchiveActions = {0x7A1C52E1, 0x3D0B, 0x4C8E, {0x9F, 0x2A, 0x51, 0xB6, 0xE0, 0xC4, 0xD7, 0x13}};

// The name must match the one RootArchiveSet::getFields gives for m_driver.
static RegisterIIDHelper s_archiveActionsName("IArchiveActions", &IID_IArchiveActions);

LARK_IMPLEMENT_DATA_OBJECT(ArchiveSet, NamedFileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootArchiveSet, ArchiveSet)
LARK_IMPLEMENT_DATA_OBJECT(FileArchive, DataFile)
LARK_IMPLEMENT_DATA_OBJECT(ArchiveDelta, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(ArchiveChange, ObjectCollection)

namespace ArchiveSetsLocal {
namespace {

// The archive code the engine gives an archive file that is not there.
constexpr int32_t kNoArchiveCode = 8;

// Checks the class before the cast, since the top of a tree can be null or an ordinary file set.
// Both give an empty result.
SmartObject<IArchiveActions> archiveActionsOf(FileSet* root) {
    if (!root || !RootArchiveSet::s_class.isKindOf(root)) return SmartObject<IArchiveActions>();
    return static_cast<RootArchiveSet*>(root)->getDriver();
}

// Only the first two characters count, so "c:" and "c:work" both match.
bool isDrivePrefix(const String& part) {
    return part.length() >= 2 && part.charAt(1) == ':' &&
           ((part.charAt(0) >= 'A' && part.charAt(0) <= 'Z') || (part.charAt(0) >= 'a' && part.charAt(0) <= 'z'));
}

}  // namespace
}  // namespace ArchiveSetsLocal

// Tells whether a path names something below the archive root. It is cut at '/' and '\\', and each
// part is judged alone: "a/b", "/a" and "a/" pass, while "a/../b", "a//b" and "c:/x" are refused.
bool isInsideArchivePath(const String& path) {
    int length = path.length();
    if (length == 0) return true;  // the root itself
    int start = 0;
    // Runs one step past the last character, so the final part is judged although no separator
    // follows it.
    for (int i = 0; i <= length; ++i) {
        if (i < length && path.charAt(i) != '/' && path.charAt(i) != '\\') continue;
        String part = String(path.c_str() + start, i - start);
        // Must be read before start moves on. Only the part beginning at index 0 may be an empty
        // leading one or is tested for a drive.
        bool leading = start == 0;
        start = i + 1;
        if (part.isEmpty()) {
            if (leading && i < length) continue;  // the root's own separator
            if (i == length && length > 0) continue;  // a closing separator
            // An empty part in the middle: in "a//b" the second separator at index 2 closes a part
            // of length 0.
            return false;
        }
        if (part.equals(String::borrowConstant(".")) || part.equals(String::borrowConstant(".."))) return false;
        if (leading && ArchiveSetsLocal::isDrivePrefix(part)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// ArchiveSet, RootArchiveSet

void ArchiveSet::getFields(ObjectFields*) {}

SmartObject<IArchiveActions> ArchiveSet::getArchiveActions() const { return ArchiveSetsLocal::archiveActionsOf(getRoot()); }

RootArchiveSet::RootArchiveSet() : m_driver(nullptr) { m_strName = String::borrowConstant("$/"); }

RootArchiveSet::~RootArchiveSet() {
    // Children reach the driver through this root, so they are let go while it is still held.
    clearChildren();
    if (m_driver) m_driver->Release();
}

void RootArchiveSet::getFields(ObjectFields* table) {
    FieldTable<RootArchiveSet>(table)
        .addString("m_strText", &RootArchiveSet::m_strText)
        .addInterface("m_driver", "IArchiveActions", &RootArchiveSet::m_driver)
        .setTransient();
}

SmartObject<IFileSetActions> RootArchiveSet::getType() const {
    if (!m_driver) return SmartObject<IFileSetActions>();
    IFileSetActions* actions = nullptr;
    if (m_driver->QueryInterface(IID_IFileSetActions, reinterpret_cast<void**>(&actions)) != S_OK || !actions)
        return SmartObject<IFileSetActions>();
    // QueryInterface hands over a counted pointer and the smart object adds its own count. The
    // Release below drops the first, leaving exactly one with the result.
    SmartObject<IFileSetActions> held(actions);
    actions->Release();
    return held;
}

void RootArchiveSet::setDriver(IArchiveActions* driver) {
    // Counting the new driver first makes it harmless to set the driver already held.
    if (driver) driver->AddRef();
    if (m_driver) m_driver->Release();
    m_driver = driver;
}

// ---------------------------------------------------------------------------
// FileArchive

FileArchive::~FileArchive() {
    if (m_archive) m_archive->Release();
}

void FileArchive::getFields(ObjectFields* table) {
    FieldTable<FileArchive>(table).addObject("m_archive", "DeltaArchive", &FileArchive::m_archive).setTransient();
}

void FileArchive::serialize(Archive& ar) {
    DataFile::serialize(ar);
    // Forgets an earlier failure, so the next loadArchive tries the file without comparing times.
    if (ar.IsLoading()) m_status = kReadable;
}

SmartObject<IArchiveActions> FileArchive::getArchiveActions() const { return ArchiveSetsLocal::archiveActionsOf(getRoot()); }

// Gives 0 when there is no type or no date. Two such answers compare equal, so a remembered
// failure then stands until the status is reset.
int64_t FileArchive::archiveFileTime() {
    SmartObject<IFileSetActions> type = getType();
    SmartObject<Date> date = type ? type->getModificationDate(this) : SmartObject<Date>();
    return date ? date->getTime() : 0;
}

// Returns true once the archive is in memory. The first failure is raised to the caller; when it
// is remembered, later calls return false quietly until the file's time changes. If a load failed
// at time 1000, a call that still sees 1000 returns false, and one that sees 2000 tries again.
bool FileArchive::loadArchive() {
    if (m_archive) return true;
    if (m_status != kReadable) {
        if (archiveFileTime() == m_failedAt) return false;
        m_status = kReadable;
    }
    SmartObject<IArchiveActions> driver = getArchiveActions();
    if (!driver) return false;
    try {
        // The loaded archive's reference passes to this object, which releases it in reloadArchive
        // or the destructor.
        m_archive = driver->loadArchive(this);
    } catch (ERcsLex*) {
        m_status = kUnreadable;
        m_failedAt = archiveFileTime();
        throw;
    } catch (ERcs* e) {
        // Only a missing archive is remembered here. Other codes leave the status at kReadable, so
        // the next call asks the driver again.
        if (e->getErrorCode() == ArchiveSetsLocal::kNoArchiveCode) {
            m_status = kNoArchive;
            m_failedAt = archiveFileTime();
        }
        throw;
    }
    return m_archive != nullptr;
}

// Reads nothing itself; the next loadArchive does. Delta pointers taken from the old archive must
// not be used after this, as its last reference may go here.
void FileArchive::reloadArchive() {
    if (m_archive) m_archive->Release();
    m_archive = nullptr;
    m_status = kReadable;
}

// An empty user name asks whether anyone holds a lock. An archive that cannot be loaded counts as
// not locked, so false does not prove that the file is free.
bool FileArchive::isLocked(const String& userName) {
    try {
        if (!loadArchive()) return false;
        if (userName.isEmpty()) return m_archive->hasLocks();
        Delta* found = nullptr;
        return m_archive->findLock(&found, userName) == 1;
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return false;
    }
}

// Gives the holder from the first entry of the lock table. With several locks the others are not
// reported, and an archive that fails to load gives an empty name, like one without locks.
String FileArchive::getLockHolder() {
    try {
        if (!loadArchive() || !m_archive->hasLocks()) return String();
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return String();
    }
    HashTableMapString* locks = m_archive->getLocks();
    __Position* pos = locks->getFirstAssoc();
    void* revision = nullptr;
    String holder;
    if (pos) locks->getNextAssoc(pos, &revision, &holder);
    return holder;
}

// ---------------------------------------------------------------------------
// ArchiveDelta

ArchiveDelta::ArchiveDelta(FileArchive* file, const String& revision) : m_file(nullptr), m_strRevision(revision) {
    holdReference(m_file, file);
}

ArchiveDelta::~ArchiveDelta() {
    if (m_file) m_file->Release();
}

void ArchiveDelta::getFields(ObjectFields* table) {
    FieldTable<ArchiveDelta>(table)
        .addObject("m_file", "FileArchive", &ArchiveDelta::m_file)
        .addString("m_strRevision", &ArchiveDelta::m_strRevision);
}

namespace ArchiveSetsLocal {
namespace {

// Turns every Throwable, from loading or from looking up the number, into null, so display code
// can call it freely. The delta belongs to the file's archive and must not be kept beyond a
// reload.
Delta* findRevision(FileArchive* file, const String& revision) {
    if (!file) return nullptr;
    try {
        if (!file->loadArchive()) return nullptr;
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return nullptr;
    }
    try {
        return file->getArchive()->findDelta(revision);
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return nullptr;
    }
}

}  // namespace
}  // namespace ArchiveSetsLocal

String ArchiveDelta::toString() const {
    StringBuffer text(64);
    if (m_file) text.append(m_file->toString());
    text.append(' ');
    text.append(m_strRevision);
    // Looking the revision up may load the archive. When it is not found the text ends after the
    // file and the number.
    if (Delta* delta = ArchiveSetsLocal::findRevision(m_file, m_strRevision)) {
        text.append(' ');
        text.append(delta->getDateString());
        text.append(' ');
        text.append(delta->m_strAuthor);
        if (delta->isLocked()) {
            text.append(" Locked by : ");
            text.append(delta->m_strLockedBy);
        }
    }
    return text.toString();
}

SmartObject<Date> ArchiveDelta::getRevisionDate() const {
    Delta* delta = ArchiveSetsLocal::findRevision(m_file, m_strRevision);
    // An unknown revision gives an empty date, which ArchiveChange::getDate passes over.
    return SmartObject<Date>(delta ? delta->getDate() : nullptr);
}

// Stores the path and the number, not the archive. Reading must take the two strings in the same
// order.
void ArchiveDelta::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeString(m_file ? m_file->getRootRelativePath() : String());
        ar.writeString(m_strRevision);
        return;
    }
    // Makes a new file object from the path instead of finding one in a tree. Its archive can be
    // loaded only if getRoot gives a RootArchiveSet with a driver. An absent file was stored as an
    // empty path and comes back as a file object with that path.
    SmartObject<FileArchive> file = makeObject<FileArchive>(ar.readString());
    holdReference(m_file, file.get());
    m_strRevision = ar.readString();
}

// ---------------------------------------------------------------------------
// ArchiveChange

ArchiveChange::ArchiveChange() : m_date(nullptr), m_deltas(makeObject<VectorObject>()) {}

ArchiveChange::~ArchiveChange() {
    if (m_date) m_date->Release();
}

void ArchiveChange::getFields(ObjectFields* table) {
    FieldTable<ArchiveChange>(table)
        .addString("m_strText", &ArchiveChange::m_strText)
        .addString("m_strTitle", &ArchiveChange::m_strTitle);
}

// The latest date among the deltas: for times 100, 300 and 200 it is 300. Without any dated delta
// it is time 0, never null. The result is kept, so deltas added after the first call do not alter
// it.
SmartObject<Date> ArchiveChange::getDate() {
    if (!m_date) {
        SmartObject<Date> latest = makeObject<Date>(int64_t(0));
        for (int i = 0; i < m_deltas->size(); ++i) {
            Object* item = static_cast<Object*>(m_deltas->get(i));
            // The vector is untyped, so elements of another class are skipped rather than cast.
            if (!item || !ArchiveDelta::s_class.isKindOf(item)) continue;
            SmartObject<Date> date = static_cast<ArchiveDelta*>(item)->getRevisionDate();
            if (date && date->after(latest.get())) latest = date;
        }
        holdReference(m_date, latest.get());
    }
    return SmartObject<Date>(m_date);
}

String ArchiveChange::toString() const {
    StringBuffer text(64);
    text.append(m_strTitle);
    text.append(" (");
    text.append(m_deltas->size());
    text.append(") ");
    // The cast is needed because getDate fills the cached m_date on first use.
    text.append(const_cast<ArchiveChange*>(this)->getDate()->toString());
    return text.toString();
}

void ArchiveChange::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeString(m_strTitle);
        ar.writeString(m_strText);
        // Written as it stands, so it is null if getDate was never called; after reading, getDate
        // then works it out from the deltas.
        ar.writeObject(m_date);
        m_deltas->serialize(ar);
        return;
    }
    m_strTitle = ar.readString();
    m_strText = ar.readString();
    // readObject returns a reference that adopt takes over without adding another. An object that
    // is no Date is dropped, and the date is computed again when asked for.
    SmartObject<Object> date = SmartObject<Object>::adopt(ar.readObject(&Date::s_class));
    holdReference(m_date, date && Date::s_class.isKindOf(date.get()) ? static_cast<Date*>(date.get()) : nullptr);
    m_deltas->serialize(ar);
}

void registerArchiveSetClasses() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    registerRevisionTreeClasses();
    registerRcsExceptionClasses();
    ArchiveSet::registerDataObject();
    // The class object is set up and given its block size before it is registered.
    RootArchiveSet::initClass();
    RootArchiveSet::s_class.setElementsPerBlock(4);
    RootArchiveSet::registerDataObject();
    FileArchive::registerDataObject();
    ArchiveDelta::registerDataObject();
    ArchiveChange::registerDataObject();
}

// A driver that only reads archives changes none.
String IArchiveActions::checkOut(FileArchive*, const String&, const String&, OutputStream*) {
    throw new ERcsArchive(String("The archives of this server cannot be changed"));
}

// Raises without touching the input stream, so the caller's text is left unread.
String IArchiveActions::checkIn(FileArchive*, const String&, const CheckInRequest&, InputStream*) {
    throw new ERcsArchive(String("The archives of this server cannot be changed"));
}

// Like the two above, this runs only for a driver that has no version of its own.
String IArchiveActions::undoCheckOut(FileArchive*, const String&, const String&) {
    throw new ERcsArchive(String("The archives of this server cannot be changed"));
}
