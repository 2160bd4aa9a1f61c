// The workspace tree of version-controlled projects: a RootProject at the
// top, Project folders and SourceFile links, all driven by the root's
// ProjectType. Each project has an archive folder and each file link an
// archive file in the archive tree of the root's server (ArchiveSets.h);
// the links are found lazily from the stored names and kept as plain
// pointers (the archive tree owns its nodes).
//
// Archive locations are stored as names: a project's archive folder is
// empty when it is the child of its parent's folder named after the
// project, its name when it is another child, else its root path; a top
// project's default folder is "/<name>/rcs". A file's archive name is empty
// for the archive named after the working file in the project's folder, a
// bare name for another archive there, else the archive's root path.
// Stored paths never leave the archive root: a "." or ".." component or a
// drive prefix is refused.
//
// Status of a file link: 0 "unknown" (also: the archive cannot be read, and
// every link read from a workspace until its first update),
// 1 "no workfile", 2 "diff locked" (checked out by the tree's user),
// 3 "diff unlocked" (changed, not locked by the user), 6 "up to date",
// 7 "no archive"; 4 and 5 are never set.
//
// Archive forms, after the named-node forms:
//   SourceFile   archive name (string)
//   Project      description, archive-folder name (strings)
//   RootProject  user name, password slot, server name (strings), then the
//                whole Project record. The password slot is written empty: a
//                password never reaches the workspace file in clear text. A
//                text found in the slot of an older file is still taken as
//                the password.
#pragma once

#include "filesets/NamedFileSet.h"
#include "revisions/workspace/ArchiveSets.h"

class ERcs;
class Project;
class RootProject;

class SourceFile : public NamedDataFile {
    LARK_DECLARE_DATA_OBJECT(SourceFile)
public:
    static constexpr int32_t kStatusUnknown = 0;
    static constexpr int32_t kStatusNoWorkFile = 1;
    static constexpr int32_t kStatusCheckedOut = 2;
    static constexpr int32_t kStatusChanged = 3;
    static constexpr int32_t kStatusOutOfDate = 4;
    static constexpr int32_t kStatusMerge = 5;
    static constexpr int32_t kStatusUpToDate = 6;
    static constexpr int32_t kStatusNoArchive = 7;

    // The text of a status, empty outside 0 to 7.
    static String getStatusText(int32_t status);

    SourceFile() : m_pArchive(nullptr) {}
    explicit SourceFile(const String& path) : NamedDataFile(path), m_pArchive(nullptr) {}

    void serialize(Archive& ar) override;
    // An unlinked file whose archive cannot be found has no archive (7);
    // a missing working file is 1; else the archive decides (see above).
    void updateStatus() override;
    // The differences against a revision of the archive; none while the
    // file has no archive or nothing differs.
    SmartObject<Object> getObjectFor(const String& revision) override { return getDifferences(revision); }
    SmartObject<Object> getDifferences(const String& revision);
    // The edit script from the working file to a revision of the archive
    // (empty: the latest), as GNU "diff -n" writes it: "dN C" for lines of
    // the working file only, "aN C" followed by C lines of the revision to
    // insert after line N. None when the two do not differ or there is no
    // revision; throws an IOException when the comparison fails.
    InputStreamPtr getDiff(const String& revision);
    // The text of a revision; none until the file is linked to an archive.
    virtual InputStreamPtr getRevisionText(const String& revision);
    // Links the archive: none gives status 7, an archive on a file with
    // status 7 gives status 0.
    void setArchive(FileArchive* archive);
    FileArchive* getArchive() const { return m_pArchive; }
    // Whether the file ends up linked to its archive.
    bool findArchive(bool create);
    // Links the archive at a root path; none when the folder holds none.
    void setArchivePath(const String& path);
    // The archive's root path, worked out without touching the archive tree.
    String getArchivePath() const;
    // Moves and renames the archive to follow the file.
    void moveArchiveToProject();
    void syncArchiveName();
    // Status 2 says so; with status 0 the file (linked first when it can
    // be, never creating) asks its archive for a lock of the tree's user.
    bool isCheckedOut() const;
    // 2 for "no archive" (the file is unlinked), 1 for an unchanged working
    // file (after a message box), 19 for any other failure (status 6).
    int handleArchiveError(ERcs* error);
    // Locks a revision (empty: the latest) for the tree's user and puts its
    // text in the working file, left writable; the revision's number. A
    // writable working file is never overwritten: that raises an
    // IOException and nothing changes. The engine's failures are raised
    // with the archive unchanged.
    // Without the local copy only the lock is taken and the working file
    // stays as it is; a writable one is replaced only when asked.
    String checkOut(const String& revision, bool localCopy = true, bool replaceWritable = false);
    // Stores the working file as the next revision of the user's lock (on
    // the locked revision when revision is empty) with its log and leaves
    // the working file read-only; the new number. A failure leaves the
    // archive and the working file as they were.
    String checkIn(const String& revision, const String& log);
    // The same as asked: a label for the new revision, the lock kept (the
    // working file then stays writable). A file without an archive gets
    // one, made with the working file as its first revision.
    String checkIn(const CheckInRequest& request);
    // Puts a revision's text (empty: the latest) in the working file,
    // read-only unless asked for writable; the revision's number. A
    // writable working file is replaced only when asked: else that raises
    // an IOException and nothing changes.
    String get(const String& revision, bool writable, bool replaceWritable);
    // What undoing a check-out does with the working file: puts the
    // revision's text back (read-only), deletes it, or leaves it as it is.
    enum class LocalCopy { kReplace, kDelete, kLeave };
    // Lets the tree's user's lock go and treats the working file as asked;
    // the revision's number.
    String undoCheckOut(LocalCopy localCopy);
    // The user name of the root of the file's tree.
    String getUserName() const;
    Project* getProject() const;

    FileArchive* m_pArchive;  // plain: the archive belongs to its archive folder
    String m_archiveName;

private:
    // The linked archive, when its driver can change it; else ERcsArchive 8.
    // With create, the archive's folders and its entry are made when missing.
    FileArchive* archiveToChange(bool create = false);
    // The archive's side of the status of a present working file.
    int32_t statusFromArchive();
};

class Project : public NamedFileSet {
    LARK_DECLARE_DATA_OBJECT(Project)
public:
    Project() : m_archiveSet(nullptr) {}
    explicit Project(const String& path) : NamedFileSet(path), m_archiveSet(nullptr) {}

    void serialize(Archive& ar) override;
    // An inserted project looks its archive folder up, never creating it.
    void attached() override;
    // The project's archive folder, found through its parent's up to the
    // root's server folder; none when there is no server.
    virtual ArchiveSet* getArchiveSet(bool create);
    // The archive folder at a root path.
    ArchiveSet* findArchiveSet(const String& path, bool create);
    void setArchiveSet(ArchiveSet* set);
    // The root path of the archive folder, without touching the archive tree.
    String getArchivePath() const;
    void moveArchiveSet();
    void syncArchiveSetName();
    // The RootProject at the top of the tree, or null.
    RootProject* getRootProject() const;
    String getUserName() const;
    RootArchiveSet* getServer() const;

    String m_strDescription;
    ArchiveSet* m_archiveSet;  // plain: the folder belongs to the server's tree
    String m_archiveSetName;
};

// The driver of a project tree: every new folder a Project, every new file
// a SourceFile.
class ProjectType : public NamedFileSetType {
    LARK_DECLARE_CLASS(ProjectType)
public:
    ProjectType() { m_strName = String::borrowConstant("Visual C++ Files"); }

    FileSet* createFileSet(String name, FileSet* parent) override;
    DataFile* createDataFile(String name, FileSet* parent) override;
};

class RootProject : public Project {
    LARK_DECLARE_DATA_OBJECT(RootProject)
public:
    // With a new default type.
    RootProject();
    // The main window passes "$/" and no type; a given type is held.
    RootProject(const String& rootPath, ProjectType* type);
    ~RootProject() override;

    void serialize(Archive& ar) override;
    String getParentPath() const override { return String(); }
    SmartObject<IFileSetActions> getType() const override;
    void attached() override { getServer(); }
    ArchiveSet* getArchiveSet(bool) override { return m_archiveSet ? m_archiveSet : getServer(); }

    // The login name of the effective user when none is kept; kept then.
    String getUserName();
    // The root archive folder of the server named m_server; none while the
    // server cannot be reached, in which case the next call asks again.
    RootArchiveSet* getServer();
    // Stores the login; another server name drops the kept root folder.
    // The login is handed to the server's archive driver.
    void setLogin(const String& server, const String& userName, const String& password);
    // Adds the registered file types to the type's filter: those with the
    // text flag, or all when all is true, never one kept out of projects.
    void addFileTypes(bool all);
    static SmartObject<ProjectType> createDefaultType();
    // Keeps the password and its masked form.
    void setPassword(const String& password);

    RootArchiveSet* m_rootArchive;  // one reference
    ProjectType* m_type;            // one reference
    String m_server;
    String m_userName;
    String m_password;
    // What views of the fields show as the password: one '*' a character.
    String m_maskedPassword;
};

// The login name of the effective user; empty when the system has none.
String getLoginUserName();

// Registers the project classes with their field tables and the archive
// tree and server classes they link to; a second call does nothing.
void registerProjectClasses();
