/*
 * Links a tree of project folders and working files to a parallel tree of archives, and carries
 * check-out, check-in, get and undo between the two. A file asks its project for the archive
 * folder, a project asks its parent, and the root connects to the server on first use and supplies
 * the user name. Links are found on demand and stored as names, so they can be found again after
 * loading. File operations go through the driver at the root of the archive tree, then bring the
 * working file and its status into line. Exceptions travel as pointers, and whoever swallows one
 * deletes it.
 */
#include "revisions/workspace/Project.h"

#include <pwd.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "archive/Archive.h"
#include "core/Module.h"
#include "filesets/FileType.h"
#include "io/FileException.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "io/OsLayer.h"
#include "io/Path.h"
#include "io/ReplacementFile.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RevisionTree.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/StatusCollections.h"

LARK_IMPLEMENT_DATA_OBJECT(SourceFile, NamedDataFile)
LARK_IMPLEMENT_DATA_OBJECT(Project, NamedFileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootProject, Project)
LARK_IMPLEMENT_CLASS(ProjectType, NamedFileSetType)

namespace ProjectLocal {
namespace {

// Bits of FileType::getFlags, tested in addFileTypes; kNeverInProjects wins over the text bit
// there.
constexpr uint8_t kTextType = 1;
constexpr uint8_t kNeverInProjects = 4;
// The engine's codes for an archive that is not there and for a working
// file that did not change.
constexpr int32_t kNoArchiveCode = 8;
constexpr int32_t kUnchangedCode = 7;
// The answers of handleArchiveError: the link was dropped, the user was told that nothing changed,
// or another error came up.
constexpr int kUnlinkedResult = 2;
constexpr int kUnchangedResult = 1;
constexpr int kOtherErrorResult = 19;

// A stored archive location is worth a trace line: it says where a link
// will be looked for.
void traceArchiveName(const String& node, const String& archiveName) {
    if (archiveName.isEmpty()) return;
    libraryModule().trace(node + " : " + archiveName + "\n");
}

Project* projectOf(FileSet* set) {
    return set && Project::s_class.isKindOf(set) ? static_cast<Project*>(set) : nullptr;
}

ArchiveSet* archiveSetOf(FileSet* set) {
    return set && ArchiveSet::s_class.isKindOf(set) ? static_cast<ArchiveSet*>(set) : nullptr;
}

// Null for a missing file and for a node of another class, so callers can pass a lookup result
// straight in and test once.
FileArchive* fileArchiveOf(DataFile* file) {
    return file && FileArchive::s_class.isKindOf(file) ? static_cast<FileArchive*>(file) : nullptr;
}

int lastSeparator(const String& path) { return Path::getLastSeparatorIndex(path); }

// The archive folder at a root path of the tree's root folder; none for a
// path that would leave the root.
FileSet* folderAtPath(RootArchiveSet* root, const String& path) {
    // The path may come from a stored workspace, so it is checked before any lookup: "/app/../x"
    // gives null. The empty path has to mean the root, because cutting "/a.c" at its last
    // separator leaves an empty folder part.
    if (!root || !isInsideArchivePath(path)) return nullptr;
    if (path.isEmpty() || path.equals(String::borrowConstant("/"))) return root;
    return root->findFileSetByPath(path);
}

}  // namespace
}  // namespace ProjectLocal

// Names the effective user, not the one who started the process. Empty when the user has no
// password entry or the lookup fails.
String getLoginUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no limit; 16384 bytes are taken then. The entry's
    // strings lie in this buffer, so it has to outlive the last use of found.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return String();
    return String(found->pw_name);
}

// ---------------------------------------------------------------------------
// SourceFile

String SourceFile::getStatusText(int32_t status) {
    // Indexed by the status value itself, so the order must follow the kStatus constants, with
    // kStatusNoArchive last. A new status needs its text at the same place; a value outside the
    // range gives an empty string.
    static const String s_texts[] = {
        String::borrowConstant("unknown"),       String::borrowConstant("no workfile"),
        String::borrowConstant("diff locked"),   String::borrowConstant("diff unlocked"),
        String::borrowConstant("diff old"),      String::borrowConstant("diff merge"),
        String::borrowConstant("up to date"),    String::borrowConstant("no archive"),
    };
    return status >= 0 && status <= kStatusNoArchive ? s_texts[status] : String();
}

void SourceFile::getFields(ObjectFields* table) {
    FieldTable<SourceFile>(table)
        .addObject("m_pArchive", "FileArchive", &SourceFile::m_pArchive)
        .addString("m_archiveName", 64, &SourceFile::m_archiveName);
}

void SourceFile::serialize(Archive& ar) {
    // The name is refreshed from the live link before anything is written, since only the name is
    // stored, not the link. Writing and reading must keep the same order: the base class first,
    // then the name.
    if (ar.IsStoring()) syncArchiveName();
    NamedDataFile::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_archiveName);
        return;
    }
    // What was compared when the file was written may have changed since.
    setStatus(kStatusUnknown);
    // The link is left empty on loading; findArchive makes it again from the name when it is first
    // needed.
    m_pArchive = nullptr;
    m_archiveName = ar.readString();
    ProjectLocal::traceArchiveName(m_strFileName, m_archiveName);
}

Project* SourceFile::getProject() const { return ProjectLocal::projectOf(m_pParent); }

namespace ProjectLocal {
namespace {

// Writes the bytes beside the file first and renames them over it, so the
// working file is either the old one or the whole new one; the file beside
// it has a name of its own that no user's file can hold.
void replaceFileWith(const String& path, InputStream* text) {
    replaceFile(path, [text](OutputStream* out) {
        // Copies in pieces of up to 8192 bytes until read returns zero or less, so the text is
        // never held here as a whole.
        unsigned char buffer[8192];
        for (int32_t got; (got = text->read(buffer, sizeof buffer)) > 0;) out->write(buffer, got);
    });
}

}  // namespace
}  // namespace ProjectLocal

// The archive for an operation that cannot go on without one: it links the file first if need be,
// and throws instead of returning null. With create, findArchive may add a new archive node for a
// file that has none yet. The driver is tested here too, so callers use getArchiveActions without
// a check of their own.
FileArchive* SourceFile::archiveToChange(bool create) {
    if (!m_pArchive) findArchive(create);
    if (!m_pArchive || !m_pArchive->getArchiveActions()) throw new ERcsArchive(ProjectLocal::kNoArchiveCode);
    return m_pArchive;
}

namespace ProjectLocal {
namespace {

// A writable working file may hold edits that were never checked in, so it is not overwritten
// unless the caller says so. A missing or read-only file passes.
void refuseWritableWorkFile(SourceFile* file) {
    if (file->exists() && !file->isReadOnly())
        throw new IOException(String("Writable work file exists: ") + file->getPath());
}

}  // namespace
}  // namespace ProjectLocal

String SourceFile::checkOut(const String& revision, bool localCopy, bool replaceWritable) {
    FileArchive* archive = archiveToChange();
    String path = getPath();
    // Without a local copy the driver gets no stream and the working file is left as it is; only
    // the lock is taken and the status set.
    if (!localCopy) {
        String number = archive->getArchiveActions()->checkOut(archive, getUserName(), revision, nullptr);
        setStatus(kStatusCheckedOut);
        return number;
    }
    // Must come before the driver's checkOut: refusing later would leave the revision locked
    // although the user got an error.
    if (!replaceWritable) ProjectLocal::refuseWritableWorkFile(this);
    // The text is gathered in memory first, so the working file is touched only after the driver
    // has succeeded. If checkOut throws, the old file is still there.
    OutputStreamPtr text = newByteArrayStream();
    String number = archive->getArchiveActions()->checkOut(archive, getUserName(), revision, text.get());
    // The same byte stream is now read back; reset takes it to its start, without which the copy
    // would not begin at the first byte.
    InputStreamPtr written(text.get());
    written->reset();
    ProjectLocal::replaceFileWith(path, written.get());
    makeWritable();
    setStatus(kStatusCheckedOut);
    return number;
}

// The short form leaves the label empty and keepLocked false, so the lock goes and the working
// file becomes read-only.
String SourceFile::checkIn(const String& revision, const String& log) {
    CheckInRequest request;
    request.revision = revision;
    request.log = log;
    return checkIn(request);
}

// Opens the working file before calling the driver, so an unreadable file ends the check-in with
// the archive unchanged. The file's mode and status change only after the driver has returned:
// with keepLocked the file stays as it is and counts as checked out, otherwise it becomes
// read-only and its status is worked out afresh.
String SourceFile::checkIn(const CheckInRequest& request) {
    FileArchive* archive = archiveToChange(true);
    InputStreamPtr text = getInputStream();
    if (!text) throw new IOException(String("Cannot read ") + getPath());
    String number = archive->getArchiveActions()->checkIn(archive, getUserName(), request, text.get());
    text->close();
    if (request.keepLocked) {
        setStatus(kStatusCheckedOut);
        return number;
    }
    makeReadOnly();
    setStatus(kStatusUnknown);
    updateStatus();
    return number;
}

// Fetches a revision without taking a lock. The text is read before the working file is replaced,
// so a revision that cannot be found leaves the file alone. The file ends up writable or read-only
// as asked, and its status is then compared anew.
String SourceFile::get(const String& revision, bool writable, bool replaceWritable) {
    FileArchive* archive = archiveToChange();
    if (!replaceWritable) ProjectLocal::refuseWritableWorkFile(this);
    SmartObject<IArchiveActions> driver = archive->getArchiveActions();
    InputStreamPtr text = driver->getRevisionText(archive, revision);
    if (!text) throw new ERcsArchive(ProjectLocal::kNoArchiveCode);
    // The archive is read again so that the number is looked up in the file as it is now, not in
    // an earlier reading. If it cannot be loaded or the revision is not in it, the result is the
    // revision as the caller gave it, which may be empty.
    archive->reloadArchive();
    Delta* found = archive->loadArchive() ? archive->getArchive()->findDelta(revision) : nullptr;
    String number = found ? found->toString() : revision;
    ProjectLocal::replaceFileWith(getPath(), text.get());
    if (writable)
        makeWritable();
    else
        makeReadOnly();
    setStatus(kStatusUnknown);
    updateStatus();
    return number;
}

// Gives up the user's lock first and only then deals with the working file, so a failure in the
// driver keeps the local edits. kReplace overwrites the file with the text of the revision that
// was locked and makes it read-only, kDelete removes it if it exists, and any other choice leaves
// it untouched.
String SourceFile::undoCheckOut(LocalCopy localCopy) {
    FileArchive* archive = archiveToChange();
    SmartObject<IArchiveActions> driver = archive->getArchiveActions();
    // The empty revision asks for the one the user holds; the number that comes back tells which
    // text to restore below.
    String number = driver->undoCheckOut(archive, getUserName(), String());
    if (localCopy == LocalCopy::kReplace) {
        InputStreamPtr text = driver->getRevisionText(archive, number);
        if (text) {
            ProjectLocal::replaceFileWith(getPath(), text.get());
            makeReadOnly();
        }
    } else if (localCopy == LocalCopy::kDelete && exists()) {
        globalFileSystem()->deleteFile(getPath());
    }
    setStatus(kStatusUnknown);
    updateStatus();
    return number;
}

// Empty for a file outside a project. FileArchive::isLocked reads an empty name as "locked by
// anyone", so the answer changes its meaning there.
String SourceFile::getUserName() const {
    Project* project = getProject();
    return project ? project->getUserName() : String();
}

// Setting null means "no archive". A new link only lifts that status back to "unknown"; any other
// status stays, so the caller must update it if the archive differs. Clearing the link keeps
// m_archiveName, since syncArchiveName returns early without an archive, and a later findArchive
// can look under it again.
void SourceFile::setArchive(FileArchive* archive) {
    m_pArchive = archive;
    if (!archive)
        setStatus(kStatusNoArchive);
    else if (getStatus() == kStatusNoArchive)
        setStatus(kStatusUnknown);
    syncArchiveName();
}

// Stores the shortest name that finds the archive again. For "a.c" in a project with the archive
// folder "/app/rcs", the archive "a.c" in that folder is stored as empty and "b.c" there as "b.c",
// while one in another folder is stored with its root-relative path. An empty name therefore
// follows the file's own name.
void SourceFile::syncArchiveName() {
    if (!m_pArchive) return;
    Project* project = getProject();
    ArchiveSet* folder = project ? project->getArchiveSet(false) : nullptr;
    if (folder && m_pArchive->m_pParent == folder) {
        m_archiveName = m_pArchive->m_strFileName;
        if (m_archiveName.equals(m_strFileName)) m_archiveName = String();
        return;
    }
    m_archiveName = m_pArchive->getRootRelativePath();
}

// A stored path names its folder exactly: a folder is never made from it.
bool SourceFile::findArchive(bool create) {
    if (m_pArchive) return true;
    Project* project = getProject();
    if (!project) return false;
    if (ProjectLocal::lastSeparator(m_archiveName) >= 0) {
        // For "/lib/rcs/a.c" the last separator is at 8, which gives the folder "/lib/rcs" and the
        // file "a.c".
        int at = ProjectLocal::lastSeparator(m_archiveName);
        FileSet* folder = ProjectLocal::folderAtPath(project->getServer(), String(m_archiveName.c_str(), at));
        if (!folder) return false;
        DataFile* found = folder->findFileByPath(m_archiveName.substring(at + 1));
        if (FileArchive* archive = ProjectLocal::fileArchiveOf(found)) {
            setArchive(archive);
            return true;
        }
        if (!create) return false;
        // The folder is there but the archive is not: with create the stored place is given up,
        // and the search goes on in the project's own folder under the file's own name.
        m_archiveName = String();
    }
    String name = m_archiveName.isEmpty() ? m_strFileName : m_archiveName;
    ArchiveSet* folder = project->getArchiveSet(create);
    if (!folder) return false;
    if (FileArchive* archive = ProjectLocal::fileArchiveOf(folder->findFileByPath(name))) {
        setArchive(archive);
        return true;
    }
    if (!create) return false;
    // A new archive takes the working file's name, not the old stored one, so the name is dropped
    // before the node is made.
    if (!m_archiveName.isEmpty()) {
        m_archiveName = String();
        name = m_strFileName;
    }
    FileArchive* made = ProjectLocal::fileArchiveOf(folder->getOrCreateFile(name));
    if (!made) return false;
    setArchive(made);
    return true;
}

// Links the file to the archive at a root-relative path. A path without a separator, a missing
// server or a missing folder leaves the link as it was; a folder that lacks the file clears it,
// because setArchive then gets null.
void SourceFile::setArchivePath(const String& path) {
    if (m_pArchive && m_pArchive->getRootRelativePath().equals(path)) return;
    int at = ProjectLocal::lastSeparator(path);
    Project* project = getProject();
    if (at < 0 || !project) return;
    RootArchiveSet* root = project->getServer();
    if (!root) return;
    FileSet* folder = ProjectLocal::folderAtPath(root, String(path.c_str(), at));
    if (!folder) return;
    setArchive(ProjectLocal::fileArchiveOf(folder->findFileByPath(path.substring(at + 1))));
}

// The place where the archive is or would be, worked out without a search in the archive tree, so
// it also answers for an archive not made yet. In a project at "/app/rcs" the file "a.c" gives
// "/app/rcs/a.c".
String SourceFile::getArchivePath() const {
    if (m_pArchive) return m_pArchive->getRootRelativePath();
    if (ProjectLocal::lastSeparator(m_archiveName) >= 0) return m_archiveName;
    Project* project = getProject();
    String folder = project ? project->getArchivePath() : String();
    return folder + "/" + (m_archiveName.isEmpty() ? m_strFileName : m_archiveName);
}

void SourceFile::moveArchiveToProject() {
    Project* project = getProject();
    if (!project) return;
    // Called for its side effect too: it looks for the archive when the file is not linked yet.
    updateStatus();
    if (!m_pArchive) return;
    ArchiveSet* folder = project->getArchiveSet(true);
    if (!folder) return;
    if (m_pArchive->m_pParent != folder && !folder->moveFileHere(m_pArchive)) return;
    // Names that differ only in case are left alone; syncArchiveName then stores the archive's own
    // spelling. Whether the rename worked is read from the name afterwards, and the stored name is
    // cleared only if it did.
    if (!m_pArchive->m_strFileName.equalsIgnoreCase(m_strFileName)) {
        m_pArchive->rename(m_strFileName);
        if (m_pArchive->m_strFileName.equals(m_strFileName)) m_archiveName = String();
    }
    syncArchiveName();
}

// The working file against the archive: checked out by the tree's user,
// else changed or up to date against the latest revision (keyword values
// left out of the comparison). An archive that is not there is "no
// archive"; one that cannot be read stays "unknown" and is not read again
// until it changes.
int32_t SourceFile::statusFromArchive() {
    try {
        if (!m_pArchive->loadArchive()) return m_pArchive->m_status == FileArchive::kNoArchive ? kStatusNoArchive
                                                                                                : kStatusUnknown;
    } catch (Throwable* e) {
        Throwable::Delete(e);
        // loadArchive throws only on the first failure and returns false after that; both ways
        // lead to the same status.
        return m_pArchive->m_status == FileArchive::kNoArchive ? kStatusNoArchive : kStatusUnknown;
    }
    if (m_pArchive->isLocked(getUserName())) return kStatusCheckedOut;
    try {
        InputStreamPtr revision = getRevisionText(String());
        InputStreamPtr work = getInputStream();
        if (!revision || !work) return kStatusUnknown;
        RcsExpand compare;
        return compare.compareRevisions(work, revision, String(), nullptr) ? kStatusChanged : kStatusUpToDate;
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return kStatusUnknown;
    }
}

// The status is worked out first and set at one stroke: the window reading
// it meanwhile sees the old status, never "present" on the way.
void SourceFile::updateStatus() {
    // The archive comes before the working file: with neither there, the status is "no archive",
    // not "no workfile". When refreshDate fails, the archive is not read.
    if (!m_pArchive && !findArchive(false)) {
        setStatus(kStatusNoArchive);
        return;
    }
    setStatus(refreshDate() ? statusFromArchive() : kStatusMissing);
}

// A link read from a workspace finds its archive here on first use, so that
// the tree shows a checked-out file before any status update.
bool SourceFile::isCheckedOut() const {
    // A known status answers without touching the archive. Only "unknown" goes on to the lock
    // table, and the status itself stays unknown, so the work is repeated until updateStatus runs.
    if (int32_t status = getStatus(); status != kStatusUnknown) return status == kStatusCheckedOut;
    if (!m_pArchive && !const_cast<SourceFile*>(this)->findArchive(false)) return false;
    return m_pArchive->isLocked(getUserName());
}

InputStreamPtr SourceFile::getRevisionText(const String& revision) {
    if (!m_pArchive) return InputStreamPtr();
    SmartObject<IArchiveActions> driver = m_pArchive->getArchiveActions();
    return driver ? driver->getRevisionText(m_pArchive, revision) : InputStreamPtr();
}

// None can mean no archive, no working file, no driver, an engine error already handled, or no
// difference at all. Only ERcs is caught; other exceptions, such as those of file access, pass on
// to the caller.
SmartObject<Object> SourceFile::getDifferences(const String& revision) {
    if (!m_pArchive) return SmartObject<Object>();
    InputStreamPtr work = getInputStream();
    if (!work) return SmartObject<Object>();
    SmartObject<IArchiveActions> driver = m_pArchive->getArchiveActions();
    if (!driver) return SmartObject<Object>();
    SmartObject<Object> result;
    try {
        driver->getDifferences(result, m_pArchive, revision, work);
    } catch (ERcs* e) {
        handleArchiveError(e);
        return SmartObject<Object>();
    }
    return result;
}

// Takes over the exception and deletes it, so the caller must not use it afterwards. A null error
// counts as code 0 and takes the last branch. Code 8 gives 2, code 7 gives 1 and the rest give 19.
int SourceFile::handleArchiveError(ERcs* error) {
    int code = error ? error->getErrorCode() : 0;
    int result = ProjectLocal::kOtherErrorResult;
    if (code == ProjectLocal::kNoArchiveCode) {
        // The archive is remembered before setArchive clears the member, since it still has to be
        // taken out of its folder.
        FileArchive* archive = m_pArchive;
        setArchive(nullptr);
        if (archive && archive->m_pParent) archive->m_pParent->removeFile(archive);
        result = ProjectLocal::kUnlinkedResult;
    } else if (code == ProjectLocal::kUnchangedCode) {
        libraryModule().messageBox(getPath() + " : " + error->getMessage());
        result = ProjectLocal::kUnchangedResult;
    } else {
        setStatus(kStatusUpToDate);
    }
    if (error) Throwable::Delete(error);
    return result;
}

// ---------------------------------------------------------------------------
// Project

void Project::getFields(ObjectFields* table) {
    FieldTable<Project>(table)
        .addString("m_strDescription", &Project::m_strDescription)
        .addObject("m_archiveSet", "ArchiveSet", &Project::m_archiveSet)
        .addString("m_archiveSetName", 64, &Project::m_archiveSetName);
}

// The base part, the description and the archive folder's name, in this order both ways. The link
// is stored only as that name, brought up to date just before it is written, and is empty after
// loading.
void Project::serialize(Archive& ar) {
    NamedFileSet::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_strDescription);
        syncArchiveSetName();
        ar.writeString(m_archiveSetName);
        return;
    }
    m_archiveSet = nullptr;
    m_strDescription = ar.readString();
    m_archiveSetName = ar.readString();
    ProjectLocal::traceArchiveName(m_strDirName, m_archiveSetName);
}

// Tries to link the archive folder, but never makes one.
void Project::attached() {
    if (!m_archiveSet) getArchiveSet(false);
}

// Null when the top of the tree is not a RootProject, as for a project not yet placed in a
// workspace; the user name is then empty and there is no server.
RootProject* Project::getRootProject() const {
    FileSet* root = const_cast<Project*>(this)->getRoot();
    return root && RootProject::s_class.isKindOf(root) ? static_cast<RootProject*>(root) : nullptr;
}

String Project::getUserName() const {
    RootProject* root = getRootProject();
    return root ? root->getUserName() : String();
}

RootArchiveSet* Project::getServer() const {
    RootProject* root = getRootProject();
    return root ? root->getServer() : nullptr;
}

// A top project keeps its archives in "rcs" inside a folder of its own name
// when its parent's folder is the server's root; a sub-project in the child
// of its parent's folder that bears its name. The folder is named after the
// project's directory name, never its working path, so that it always lies
// where the archive path says.
ArchiveSet* Project::getArchiveSet(bool create) {
    // Works its way up: the parent's folder is found first, and with create made first. A top
    // project "app" gets "/app/rcs" and its sub-project "ui" gets "/app/rcs/ui". The result is
    // kept in m_archiveSet, so the search runs once per project.
    if (m_archiveSet) return m_archiveSet;
    Project* parent = ProjectLocal::projectOf(m_pParent);
    if (!parent) return nullptr;
    // A stored name goes before the usual place. If it leads nowhere, a plain lookup gives up and
    // keeps the name; only create drops it and falls back to the usual place.
    if (!m_archiveSetName.isEmpty()) {
        if (ArchiveSet* found = findArchiveSet(m_archiveSetName, false)) return found;
        if (!create) return nullptr;
        m_archiveSetName = String();
    }
    ArchiveSet* above = parent->getArchiveSet(create);
    if (!above || !isValidNodeName(m_strDirName)) return nullptr;
    FileSet* found = nullptr;
    // An empty path marks the server's root, and with it a top project.
    if (above->getPath().isEmpty()) {
        found = above->findFileSetByPath(m_strDirName + "/rcs");
        if (!found && create) {
            FileSet* own = above->findFileSetByPath(m_strDirName);
            if (!own) own = above->getOrCreateFileSet(m_strDirName);
            if (own) found = own->findFileSetByPath(String::borrowConstant("rcs"));
            if (own && !found) found = own->getOrCreateFileSet(String::borrowConstant("rcs"));
        }
    } else {
        found = above->findFileSetByPath(m_strDirName);
        if (!found && create) found = above->getOrCreateFileSet(m_strDirName);
    }
    ArchiveSet* folder = ProjectLocal::archiveSetOf(found);
    if (folder) {
        m_archiveSet = folder;
        syncArchiveSetName();
    }
    return folder;
}

// Links the project to the folder at a path from the server's root. The old link is dropped before
// the search, so a failed search leaves the project without a folder, while m_archiveSetName keeps
// its value.
ArchiveSet* Project::findArchiveSet(const String& path, bool create) {
    if (m_archiveSet && m_archiveSet->getRootRelativePath().equals(path)) return m_archiveSet;
    m_archiveSet = nullptr;
    RootArchiveSet* root = getServer();
    if (!root || !isInsideArchivePath(path)) return nullptr;
    FileSet* found = ProjectLocal::folderAtPath(root, path);
    if (!found && create) {
        found = root->getOrCreateFileSetPath(path);
        if (found) found->scan(true, false);
    }
    m_archiveSet = ProjectLocal::archiveSetOf(found);
    // The path may be m_archiveSetName itself, handed in by reference from getArchiveSet, and this
    // call may overwrite it; the path must not be read after this point.
    syncArchiveSetName();
    return m_archiveSet;
}

void Project::setArchiveSet(ArchiveSet* set) {
    m_archiveSet = set;
    syncArchiveSetName();
}

// A folder that lies in the parent's folder and bears the project's name is stored as empty, as
// "/app/rcs/ui" is for "ui" below "/app/rcs". A top project "app" at "/app/rcs" stores that path,
// because its folder lies in "app" and not directly in the root. Without a link or a parent the
// stored name stays.
void Project::syncArchiveSetName() {
    Project* parent = ProjectLocal::projectOf(m_pParent);
    if (!m_archiveSet || !parent) return;
    ArchiveSet* above = parent->getArchiveSet(false);
    if (above && m_archiveSet->m_pParent == above) {
        m_archiveSetName = m_archiveSet->m_strDirName;
        if (m_archiveSetName.equals(m_strDirName)) m_archiveSetName = String();
        return;
    }
    m_archiveSetName = m_archiveSet->getRootRelativePath();
}

// The same places as getArchiveSet, but put together from names without a connection. The root
// gives an empty path, so "app" becomes "/app/rcs", and "ui" below it "/app/rcs/ui".
String Project::getArchivePath() const {
    if (m_archiveSet) return m_archiveSet->getRootRelativePath();
    Project* parent = ProjectLocal::projectOf(m_pParent);
    if (!parent || !m_archiveSetName.isEmpty()) return m_archiveSetName;
    String above = parent->getArchivePath();
    if (above.isEmpty()) return "/" + m_strDirName + "/rcs";
    return above + "/" + m_strDirName;
}

void Project::moveArchiveSet() {
    Project* parent = ProjectLocal::projectOf(m_pParent);
    if (!parent) return;
    // Only an existing folder is moved, so it is looked up without create, while the parent's
    // folder is made if needed, as the target. If the move is refused, the name and the link stay
    // as they were.
    ArchiveSet* folder = getArchiveSet(false);
    if (!folder) return;
    ArchiveSet* above = parent->getArchiveSet(true);
    if (!above) return;
    if (folder->m_pParent != above && !above->moveFileSetHere(folder)) return;
    if (!folder->m_strDirName.equals(m_strDirName)) {
        folder->rename(m_strDirName);
        if (folder->m_strDirName.equals(m_strDirName)) m_archiveSetName = String();
    }
    syncArchiveSetName();
}

// ---------------------------------------------------------------------------
// ProjectType: as the named driver, with project nodes.

FileSet* ProjectType::createFileSet(String name, FileSet* parent) {
    if (!parent) return nullptr;
    SmartObject<Project> project = makeObject<Project>(name);
    if (!isValidNodeName(project->m_strDirName)) return nullptr;
    return parent->addFileSet(project) ? project.get() : nullptr;
}

DataFile* ProjectType::createDataFile(String name, FileSet* parent) {
    if (!parent) return nullptr;
    SmartObject<SourceFile> file = makeObject<SourceFile>(name);
    if (!file->hasValidName()) return nullptr;
    return parent->addFile(file) ? file.get() : nullptr;
}

// ---------------------------------------------------------------------------
// RootProject

RootProject::RootProject() : RootProject(String::borrowConstant("$/"), nullptr) {}

// The local holds a newly made default driver until holdReference has taken the root's own
// reference. An empty path becomes "$/".
RootProject::RootProject(const String& rootPath, ProjectType* type) : m_rootArchive(nullptr), m_type(nullptr) {
    SmartObject<ProjectType> held = type ? SmartObject<ProjectType>(type) : createDefaultType();
    holdReference(m_type, held.get());
    m_strName = rootPath.isEmpty() ? String::borrowConstant("$/") : rootPath;
}

RootProject::~RootProject() {
    // The children go first: they refer to archives and reach the server through this root, so the
    // archive tree and the driver must still be there while they are taken down.
    clearChildren();
    if (m_rootArchive) m_rootArchive->Release();
    if (m_type) m_type->Release();
}

SmartObject<ProjectType> RootProject::createDefaultType() { return makeObject<ProjectType>(); }

void RootProject::getFields(ObjectFields* table) {
    FieldTable<RootProject>(table)
        .addObject("m_rootArchive", "RootArchiveSet", &RootProject::m_rootArchive)
        .addObject("m_type", "ProjectType", &RootProject::m_type)
        .addString("m_server", 64, &RootProject::m_server)
        .addString("m_userName", 64, &RootProject::m_userName)
        .addString("m_password", 64, &RootProject::m_maskedPassword);
}

// The three login strings come before the project part, in both directions. The password's place
// is written with an empty string so that the count stays at three, and a loaded workspace gets
// its password again through setLogin.
void RootProject::serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar.writeString(m_userName);
        ar.writeString(String());
        ar.writeString(m_server);
    } else {
        m_userName = ar.readString();
        setPassword(ar.readString());
        m_server = ar.readString();
    }
    Project::serialize(ar);
}

SmartObject<IFileSetActions> RootProject::getType() const {
    return SmartObject<IFileSetActions>(m_type ? static_cast<IFileSetActions*>(m_type) : nullptr);
}

// The login name is filled in on first use and then kept in m_userName, so it is also stored with
// the workspace.
String RootProject::getUserName() {
    if (m_userName.isEmpty()) m_userName = getLoginUserName();
    return m_userName;
}

// Keeps both forms in step: "abc" is held beside "***". Setting m_password directly would leave
// the mask at the old length.
void RootProject::setPassword(const String& password) {
    m_password = password;
    m_maskedPassword = String(std::string(static_cast<size_t>(password.length()), '*').c_str());
}

// Connects on the first call and holds one reference to the archive root. A failed connection
// leaves the member null, so the next call tries again.
RootArchiveSet* RootProject::getServer() {
    if (!m_rootArchive) {
        SmartObject<ServerObject> server = globalProtocolRegistry()->connect(m_server);
        if (server && server->m_root) {
            holdReference(m_rootArchive, server->m_root);
            // Reads m_userName itself and not getUserName, so the login name is not filled in just
            // for this; with both fields empty no login is sent.
            if (!m_userName.isEmpty() || !m_password.isEmpty())
                if (SmartObject<IArchiveActions> driver = m_rootArchive->getDriver())
                    driver->login(m_userName, m_password);
        }
    }
    // The root project's own archive folder is the archive root. Project::getArchiveSet returns it
    // for the root, which is where the search of the projects below ends.
    if (m_rootArchive) m_archiveSet = m_rootArchive;
    return m_rootArchive;
}

void RootProject::setLogin(const String& server, const String& userName, const String& password) {
    m_userName = userName;
    setPassword(password);
    // Only a changed server drops the old tree; with the same one the new login goes to the driver
    // already connected.
    if (!server.equals(m_server)) {
        m_server = server;
        if (m_rootArchive) m_rootArchive->Release();
        m_rootArchive = nullptr;
        m_archiveSet = nullptr;
    }
    // getServer sends no login when both fields are empty, so it is handed on here in any case,
    // and an empty one replaces the old.
    if (RootArchiveSet* root = getServer())
        if (SmartObject<IArchiveActions> driver = root->getDriver()) driver->login(userName, password);
}

// Flags of 1 are added either way, flags of 2 only with all, and flags of 5 not at all, because
// the bit 4 is tested first.
void RootProject::addFileTypes(bool all) {
    if (!m_type) return;
    int count = getFileTypeCount();
    for (int i = 0; i < count; ++i) {
        FileType* type = getFileTypeAt(i);
        if (!type) continue;
        uint8_t flags = type->getFlags();
        if (flags & ProjectLocal::kNeverInProjects) continue;
        if ((flags & ProjectLocal::kTextType) || all) m_type->m_extensions.add(type);
    }
}

// The classes this file builds on are registered first, and ProjectType before RootProject, whose
// field table names it. The block size is set between initClass and registration.
void registerProjectClasses() {
    registerArchiveServerClasses();
    registerStatusCollectionClasses();
    SourceFile::registerDataObject();
    Project::registerDataObject();
    ProjectType::initClass();
    ProjectType::s_class.setElementsPerBlock(4);
    ProjectType::registerClass();
    RootProject::initClass();
    RootProject::s_class.setElementsPerBlock(4);
    RootProject::registerDataObject();
}
