/*
 * Sorts the files of a project into lists by revision-control state. Each of the six filters
 * answers yes or no for one file at a time and keeps no state of its own. Five of them first
 * narrow the file to a SourceFile through linkOf and turn down whatever is not one. The tests do
 * not consult each other, so nothing here keeps one file out of several lists.
 * ProjectStatusCollection filters nothing: its constructor makes the six lists over one set and
 * holds them as its contents.
 */
#include "revisions/workspace/StatusCollections.h"

#include "reflect/ObjectFields.h"
#include "revisions/workspace/Project.h"

LARK_IMPLEMENT_DATA_OBJECT(LockedFilesCollection, DataFileCollection)
LARK_IMPLEMENT_DATA_OBJECT(NoArchiveFilesCollection, DataFileCollection)
LARK_IMPLEMENT_DATA_OBJECT(OutOfDateFilesCollection, DataFileCollection)
LARK_IMPLEMENT_DATA_OBJECT(MergeFilesCollection, DataFileCollection)
LARK_IMPLEMENT_DATA_OBJECT(NoWorkFileFilesCollection, DataFileCollection)
LARK_IMPLEMENT_DATA_OBJECT(CorruptArchiveFilesCollection, DataFileCollection)
LARK_IMPLEMENT_DATA_OBJECT(ProjectStatusCollection, DataFileCollection)

namespace {

// Answers null both for a null file and for one of another class, so callers need a single test.
// The class check has to come before the static_cast, which checks nothing itself.
SourceFile* linkOf(DataFile* file) {
    return file && SourceFile::s_class.isKindOf(file) ? static_cast<SourceFile*>(file) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Names

const String& LockedFilesCollection::name() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and constructors can use it however early they run.
    static const String s_name = String::borrowConstant("Locked Files");
    return s_name;
}
const String& NoArchiveFilesCollection::name() {
    static const String s_name = String::borrowConstant("Files with no archive");
    return s_name;
}
const String& OutOfDateFilesCollection::name() {
    static const String s_name = String::borrowConstant("Files out of date");
    return s_name;
}
const String& MergeFilesCollection::name() {
    static const String s_name = String::borrowConstant("Files that need to merge");
    return s_name;
}
const String& NoWorkFileFilesCollection::name() {
    static const String s_name = String::borrowConstant("Files with no work file");
    return s_name;
}
const String& CorruptArchiveFilesCollection::name() {
    static const String s_name = String::borrowConstant("Files with corrupt archive");
    return s_name;
}
const String& ProjectStatusCollection::name() {
    static const String s_name = String::borrowConstant("Project");
    return s_name;
}

// ---------------------------------------------------------------------------
// Filters

bool LockedFilesCollection::includeObject(DataFile* file) {
    SourceFile* link = linkOf(file);
    return link && link->isCheckedOut();
}

bool NoArchiveFilesCollection::includeObject(DataFile* file) {
    SourceFile* link = linkOf(file);
    if (!link) return false;
    // The update comes first because the next line reads the archive and its stored status
    // directly.
    link->updateStatus();
    // A link with no archive object counts, and so does one whose archive object is marked
    // kNoArchive. The null test must stay on the left, since the right side dereferences the
    // archive.
    return !link->getArchive() || link->getArchive()->m_status == FileArchive::kNoArchive;
}

bool OutOfDateFilesCollection::includeObject(DataFile* file) {
    SourceFile* link = linkOf(file);
    return link && link->getStatus() == SourceFile::kStatusOutOfDate;
}

bool MergeFilesCollection::includeObject(DataFile* file) {
    SourceFile* link = linkOf(file);
    return link && link->getStatus() == SourceFile::kStatusMerge;
}

// Takes the file as it is, without linkOf, so files that are not SourceFile objects can be listed
// too.
bool NoWorkFileFilesCollection::includeObject(DataFile* file) { return file && !file->exists(); }

bool CorruptArchiveFilesCollection::includeObject(DataFile* file) {
    SourceFile* link = linkOf(file);
    if (!link || !link->getArchive()) return false;
    SmartObject<IArchiveActions> driver = link->getArchive()->getArchiveActions();
    // The state is asked of the driver here, not read from m_status; without a driver the file is
    // left out.
    return driver && driver->getArchiveStatus(link->getArchive()) == FileArchive::kUnreadable;
}

ProjectStatusCollection::ProjectStatusCollection(FileSet* set, bool recursive) : DataFileCollection(set, recursive) {
    m_strName = name();
    m_files->add(makeObject<LockedFilesCollection>(set, recursive).get());
    m_files->add(makeObject<NoArchiveFilesCollection>(set, recursive).get());
    m_files->add(makeObject<OutOfDateFilesCollection>(set, recursive).get());
    m_files->add(makeObject<MergeFilesCollection>(set, recursive).get());
    m_files->add(makeObject<NoWorkFileFilesCollection>(set, recursive).get());
    m_files->add(makeObject<CorruptArchiveFilesCollection>(set, recursive).get());
    // The six lists are already the whole content, and includeObject refuses every file, so there
    // is nothing left to fill on request.
    m_bFilled = true;
}

// ---------------------------------------------------------------------------

void LockedFilesCollection::getFields(ObjectFields*) {}
void NoArchiveFilesCollection::getFields(ObjectFields*) {}
void OutOfDateFilesCollection::getFields(ObjectFields*) {}
void MergeFilesCollection::getFields(ObjectFields*) {}
void NoWorkFileFilesCollection::getFields(ObjectFields*) {}
void CorruptArchiveFilesCollection::getFields(ObjectFields*) {}
void ProjectStatusCollection::getFields(ObjectFields*) {}

void registerStatusCollectionClasses() {
    static bool s_done = false;
    if (s_done) return;
    // Set before the registrations, so a call arriving while they run returns at once.
    s_done = true;
    registerFileListClasses();
    LockedFilesCollection::registerDataObject();
    NoArchiveFilesCollection::registerDataObject();
    OutOfDateFilesCollection::registerDataObject();
    MergeFilesCollection::registerDataObject();
    NoWorkFileFilesCollection::registerDataObject();
    CorruptArchiveFilesCollection::registerDataObject();
    ProjectStatusCollection::registerDataObject();
}
