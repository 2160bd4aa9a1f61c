// The archive driver of a folder on the disk that holds RCS ",v" files in
// sub-folders, as GNU RCS keeps them: the archive of "x.c" is the file
// "x.c,v". It is both the archive driver of the tree (IArchiveActions) and
// its file-set driver: folders list their sub-folders and their ",v" files
// (as archive files named without the ",v"), new folders are made on the
// disk at once, an archive file only when its first revision is checked in.
//
// Every node name becomes a path component below the folder only when it
// can name a node (no "." or "..", no separator) and the node's root path
// stays inside the tree; anything else is refused before the disk is
// touched, so no stored name moves, renames or deletes outside the folder.
#pragma once

#include "filesets/ArchiveFileSetType.h"
#include "revisions/workspace/ArchiveSets.h"

class RcsFolderDriver : public WithInterfaces<ArchiveFileSetType, IArchiveActions> {
    LARK_DECLARE_CLASS(RcsFolderDriver)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The suffix of an archive file on the disk.
    static const String& archiveSuffix();

    RcsFolderDriver() {}
    explicit RcsFolderDriver(const String& folder) : m_strFolder(folder) {}

    // A new root archive folder driven by a new driver over the folder.
    static SmartObject<RootArchiveSet> openFolder(const String& folder);

    // The disk paths of a node; empty when the node is outside the folder's
    // tree or its names cannot name a path component.
    String getFolderPath(FileSet* set) const;
    String getArchivePath(DataFile* file) const;

    // IArchiveActions
    int getArchiveStatus(FileArchive* archive) override;
    void login(const String& userName, const String&) override { m_strUserName = userName; }
    DeltaArchive* loadArchive(FileArchive* archive) override;
    void getDifferences(SmartObject<Object>& result, FileArchive* archive, const String& revision,
                        InputStream* work) override;
    InputStreamPtr getRevisionText(FileArchive* archive, const String& revision) override;
    // Each symbolic name of the folder's archives becomes an ArchiveChange
    // titled with the name, holding the revision it names in each archive.
    void getLabels(SmartObject<Object>& result, const String& userName, ArchiveSet* folder, bool recursive) override;
    // These change the ",v" file through its lock file, which replaces the
    // archive only once the operation succeeded; the first check-in makes
    // the file.
    String checkOut(FileArchive* archive, const String& userName, const String& revision, OutputStream* work) override;
    String checkIn(FileArchive* archive, const String& userName, const CheckInRequest& request,
                   InputStream* text) override;
    String undoCheckOut(FileArchive* archive, const String& userName, const String& revision) override;

    // The archive tree's nodes and what the disk holds.
    SmartObject<FileSet> newFileSet(const String& name) override;
    SmartObject<DataFile> newDataFile(const String& name) override;
    ArchiveEntryFacts describeEntry(DataFile* file) override;
    InputStreamPtr openEntry(DataFile* file) override;
    SmartObject<Date> getModificationDate(DataFile* file) override;
    bool isReadOnly(FileSet*) override { return false; }
    bool exists(FileSet* set) override;
    bool createDirectory(FileSet* set) override;
    bool scan(FileSet* set, bool withSets, bool recursive) override;
    bool hasEntries(FileSet* set) override;
    void load(FileSet* set) override { scan(set, true, false); }
    void unload(FileSet* set) override { set->clearChildren(); }

    // Changes, made on the disk and in the tree together.
    void deleteFile(DataFile* file) override;
    void deleteDirectory(FileSet* set) override;
    FileSet* createFileSet(String name, FileSet* parent) override;
    bool moveFileSet(FileSet* target, FileSet* moved) override;
    bool moveFile(FileSet* target, DataFile* moved) override;
    void renameFileSet(FileSet* set, String newName) override;
    void renameFile(DataFile* file, String newName) override;

    String m_strFolder;
    String m_strUserName;

private:
    bool isOwnNode(const FileSet* set) const;
    // Renames on the disk when the old path exists; false when refused.
    bool moveOnDisk(const String& from, const String& to);
};

// The changes from a revision's text to the working text as GNU "diff -u"
// shows them, under the two labels; none when the two are equal. Raises an
// IOException when the comparison cannot run.
InputStreamPtr unifiedDifferences(InputStream* revision, InputStream* work, const String& revisionLabel,
                                  const String& workLabel);

void registerRcsFolderDriverClasses();
