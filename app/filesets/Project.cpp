/*
 * Builds the tree of projects and source files under a root that holds the login, and links its
 * nodes to archives on a server. Requests travel upwards: a file turns to its project, and a
 * project to its parent or to the root. Saving writes the names of the archives but not the links;
 * loading clears the links, and they have to be found again. Nodes are made through ProjectType,
 * which gives them to their parent.
 */
#include "filesets/Project.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "filesets/FileType.h"
#include "archive/Archive.h"
#include "core/Module.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(SourceFile, NamedDataFile)
LARK_IMPLEMENT_DATA_OBJECT(Project, NamedFileSet)
LARK_IMPLEMENT_DATA_OBJECT(RootProject, Project)
LARK_IMPLEMENT_CLASS(ProjectType, NamedFileSetType)

namespace {

// Bits of a file type's flags, tested in addFileTypes.
constexpr uint8_t kTextType = 1;
constexpr uint8_t kNeverInProjects = 4;

// A stored archive location is worth a trace line: it says where a link
// will be looked for.
void traceArchiveName(const String& node, const String& archiveName) {
    if (archiveName.isEmpty()) return;
    libraryModule().trace(node + " : " + archiveName + "\n");
}

// The kind is tested before the cast; a null set, or one that is not a project, gives null.
Project* projectOf(FileSet* set) {
    return set && Project::s_class.isKindOf(set) ? static_cast<Project*>(set) : nullptr;
}

}  // namespace

String getLoginUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system names no limit, and 16384 bytes are used then.
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // The call can return 0 and still find no entry, so the result pointer is tested as well. The
    // name it gives lies in the buffer, which ends with this function.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return String();
    return String(found->pw_name);
}

// ---------------------------------------------------------------------------
// SourceFile

void SourceFile::getFields(ObjectFields* table) {
    FieldTable<SourceFile>(table)
        .addObject("m_pArchive", "FileArchive", &SourceFile::m_pArchive)
        .addString("m_archiveName", 64, &SourceFile::m_archiveName);
}

void SourceFile::serialize(Archive& ar) {
    // The base part comes first in both directions; the order of reading has to match the order of
    // writing.
    NamedDataFile::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_archiveName);
        return;
    }
    // The link is not part of the saved data, so an old one must not survive a load.
    m_pArchive = nullptr;
    m_archiveName = ar.readString();
    traceArchiveName(m_strFileName, m_archiveName);
}

void SourceFile::updateStatus() {
    // Looks for the archive without creating one. If none is found, the base class's check is
    // skipped, so its result cannot replace the no-archive status.
    if (!m_pArchive && !findArchive(false)) {
        m_status = kStatusNoArchive;
        return;
    }
    NamedDataFile::updateStatus();
}

SmartObject<Object> SourceFile::getObjectFor(const String&) { return SmartObject<Object>(); }

void SourceFile::setArchive(Object* archive) {
    m_pArchive = archive;
    if (!archive)
        m_status = kStatusNoArchive;
    else if (m_status == kStatusNoArchive)
        m_status = kStatusPresent;
}

// Archive files live in the folders of a server; a project without one has
// nowhere to look.
bool SourceFile::findArchive(bool create) {
    if (m_pArchive) return true;
    Project* project = projectOf(m_pParent);
    // A set alone is not enough: the link is read again after getArchiveSet has run, so true means
    // that this file itself has its archive.
    return project && project->getArchiveSet(create) != nullptr && m_pArchive != nullptr;
}

bool SourceFile::isCheckedOut() const {
    // Any status other than present settles the question by itself.
    if (m_status != kStatusPresent) return m_status == kStatusCheckedOut;
    return false;  // no archive can be linked while no server is known
}

String SourceFile::getUserName() const {
    Project* project = projectOf(m_pParent);
    return project ? project->getUserName() : String();
}

// ---------------------------------------------------------------------------
// Project

void Project::getFields(ObjectFields* table) {
    FieldTable<Project>(table)
        .addString("m_strDescription", &Project::m_strDescription)
        .addObject("m_archiveSet", "ArchiveSet", &Project::m_archiveSet)
        .addString("m_archiveSetName", 64, &Project::m_archiveSetName);
}

void Project::serialize(Archive& ar) {
    NamedFileSet::serialize(ar);
    if (ar.IsStoring()) {
        ar.writeString(m_strDescription);
        ar.writeString(m_archiveSetName);
        return;
    }
    m_archiveSet = nullptr;
    m_strDescription = ar.readString();
    m_archiveSetName = ar.readString();
    traceArchiveName(m_strDirName, m_archiveSetName);
}

void Project::attached() {
    // Does not create a set, and keeps a link that is already there.
    if (!m_archiveSet) getArchiveSet(false);
}

// The folder of a project lies in its parent's folder, so without a folder
// above there is none here either.
Object* Project::getArchiveSet(bool create) {
    if (m_archiveSet) return m_archiveSet;
    Project* parent = projectOf(m_pParent);
    if (!parent) return nullptr;
    // The parent's answer is its own set and is dropped. The call is made for what it may do to
    // this node's link, which is read afterwards.
    parent->getArchiveSet(create);
    return m_archiveSet;
}

RootProject* Project::getRootProject() const {
    FileSet* root = const_cast<Project*>(this)->getRoot();
    // A project may stand in a tree whose top is no RootProject; the answer is null then, and
    // getUserName gives an empty text.
    return root && RootProject::s_class.isKindOf(root) ? static_cast<RootProject*>(root) : nullptr;
}

String Project::getUserName() const {
    RootProject* root = getRootProject();
    return root ? root->getUserName() : String();
}

// ---------------------------------------------------------------------------
// ProjectType: as the named driver, with project nodes.

FileSet* ProjectType::createFileSet(String name, FileSet* parent) {
    if (!parent) return nullptr;
    SmartObject<Project> project = makeObject<Project>(name);
    // Tests the name as the new node holds it, not the argument.
    if (!isValidNodeName(project->m_strDirName)) return nullptr;
    // The local reference ends on return, so the plain pointer is handed out only if the parent
    // accepted the node. A refused node is released and the caller gets null. createDataFile
    // follows the same rule.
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

RootProject::RootProject(const String& rootPath, ProjectType* type) : m_rootArchive(nullptr), m_type(nullptr) {
    // Keeps a newly made default type alive until the member has taken its own reference.
    SmartObject<ProjectType> held = type ? SmartObject<ProjectType>(type) : createDefaultType();
    holdReference(m_type, held.get());
    m_strName = rootPath.isEmpty() ? String::borrowConstant("$/") : rootPath;
}

RootProject::~RootProject() {
    // The children go first, while the type and the root archive are still held.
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
        .addString("m_password", 64, &RootProject::m_password);
}

void RootProject::serialize(Archive& ar) {
    // The root's own strings come before the base part, the reverse of the other nodes. Three are
    // written and three read in the same order; m_password itself is not written, but its place is
    // kept so that the server name is read from the right one.
    if (ar.IsStoring()) {
        ar.writeString(m_userName);
        ar.writeString(String());
        ar.writeString(m_server);
    } else {
        m_userName = ar.readString();
        m_password = ar.readString();
        m_server = ar.readString();
    }
    Project::serialize(ar);
}

SmartObject<IFileSetActions> RootProject::getType() const {
    return SmartObject<IFileSetActions>(m_type ? static_cast<IFileSetActions*>(m_type) : nullptr);
}

String RootProject::getUserName() {
    // The system is asked on first use and the answer kept, so a later save writes that name.
    if (m_userName.isEmpty()) m_userName = getLoginUserName();
    return m_userName;
}

// No archive server is known to the program yet, so there is no root
// folder to connect to; a later call asks again.
Object* RootProject::getServer() {
    // The root's own set is the root archive, so a later getArchiveSet finds it at once.
    if (m_rootArchive) m_archiveSet = m_rootArchive;
    return m_rootArchive;
}

void RootProject::setLogin(const String& server, const String& userName, const String& password) {
    m_userName = userName;
    m_password = password;
    // A new user name or password alone keeps the existing link; a different server drops it.
    if (!server.equals(m_server)) {
        m_server = server;
        if (m_rootArchive) m_rootArchive->Release();
        m_rootArchive = nullptr;
        // This may be the same object as the root archive just released, so it is cleared along
        // with it.
        m_archiveSet = nullptr;
    }
    getServer();
}

void RootProject::addFileTypes(bool all) {
    if (!m_type) return;
    int count = getFileTypeCount();
    for (int i = 0; i < count; ++i) {
        FileType* type = getFileTypeAt(i);
        if (!type) continue;
        uint8_t flags = type->getFlags();
        // This bit wins even when all types are asked for. Flags of 1 are added either way, 0 only
        // with all, and 5 not at all.
        if (flags & kNeverInProjects) continue;
        if ((flags & kTextType) || all) m_type->m_extensions.add(type);
    }
}

void registerProjectClasses() {
    SourceFile::registerDataObject();
    Project::registerDataObject();
    ProjectType::initClass();
    ProjectType::s_class.setElementsPerBlock(4);
    // Registered ahead of RootProject, whose field table names this class.
    ProjectType::registerClass();
    RootProject::initClass();
    RootProject::s_class.setElementsPerBlock(4);
    RootProject::registerDataObject();
}
