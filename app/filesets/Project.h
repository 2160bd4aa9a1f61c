// The workspace tree of version-controlled projects: a RootProject at the
// top, Project folders and SourceFile links, all driven by the root's
// ProjectType. The archive-server side (archive folders, archive files and
// the server registry) is not in the program yet: until it is, a root has no
// server, every archive look-up answers none and a file link's status is
// "no archive" (7).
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

class SourceFile : public NamedDataFile {
    LARK_DECLARE_DATA_OBJECT(SourceFile)
public:
    static constexpr int32_t kStatusCheckedOut = 2;
    static constexpr int32_t kStatusNoArchive = 7;

    SourceFile() : m_pArchive(nullptr) {}
    explicit SourceFile(const String& path) : NamedDataFile(path), m_pArchive(nullptr) {}

    void serialize(Archive& ar) override;
    // An unlinked file whose archive cannot be found has no archive (7);
    // otherwise the working file decides (present 0, missing 1).
    void updateStatus() override;
    // The differences against a revision of the archive; none while the
    // file has no archive.
    SmartObject<Object> getObjectFor(const String& revision) override;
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
    void setArchive(Object* archive);
    // Whether the file ends up linked to its archive.
    bool findArchive(bool create);
    // Status 2 (checked out) says so; a linked file with status 0 would ask
    // its archive for a lock of the tree's user.
    bool isCheckedOut() const;
    // The user name of the root of the file's tree.
    String getUserName() const;

    Object* m_pArchive;  // plain: the archive belongs to its archive folder
    String m_archiveName;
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
    virtual Object* getArchiveSet(bool create);
    // The RootProject at the top of the tree, or null.
    class RootProject* getRootProject() const;
    String getUserName() const;

    String m_strDescription;
    Object* m_archiveSet;  // plain: the folder belongs to the server's tree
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
    Object* getArchiveSet(bool) override { return m_archiveSet ? m_archiveSet : getServer(); }

    // The login name of the effective user when none is kept; kept then.
    String getUserName();
    // The root archive folder of the server named m_server; none while no
    // server is known, in which case the next call asks again.
    Object* getServer();
    // Stores the login; another server name drops the kept root folder.
    void setLogin(const String& server, const String& userName, const String& password);
    // Adds the registered file types to the type's filter: those with the
    // text flag, or all when all is true, never one kept out of projects.
    void addFileTypes(bool all);
    static SmartObject<ProjectType> createDefaultType();

    Object* m_rootArchive;  // one reference
    ProjectType* m_type;    // one reference
    String m_server;
    String m_userName;
    String m_password;
};

// The login name of the effective user; empty when the system has none.
String getLoginUserName();

// Registers the project classes with their field tables; a second call does
// nothing.
void registerProjectClasses();
