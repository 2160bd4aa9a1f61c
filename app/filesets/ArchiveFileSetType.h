// The base of drivers of archives read in place (ZIP, cabinet, mail store,
// compound file, memory blocks). The tree of an archive lives in memory;
// each format says only how it finds an entry's bytes (describeEntry,
// openEntry) and which node classes its tree makes (ArchiveTreeType).
//
// What the base answers for every format: any name is accepted, nothing is
// a file-system type, no dates, folders exist and list nothing more than the
// tree holds, and everything is read-only. Changes touch the tree in memory
// only, never the archive's bytes: writes, deletes and times do nothing,
// there is no output stream, folders and files are made in the tree, moved
// by adding them to their new folder and renamed when the name can name a
// node; copies are refused.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/SharedCount.h"
#include "filesets/FileSet.h"
#include "filesets/IFileSetActions.h"

// The information of one entry's data file: its names and length,
// read-only (attributes 1), no dates, no enumeration.
class ArchiveFileInfo : public WithInterfaces<CodeObject, IFileFind> {
    LARK_DECLARE_CLASS(ArchiveFileInfo)
    LARK_DECLARE_INTERFACE_MAP()
public:
    ArchiveFileInfo() : m_nLength(0) {}
    ArchiveFileInfo(DataFile* file, uint32_t length) : m_file(file), m_nLength(length) {}

    String getFileName() override { return m_file ? m_file->m_strFileName : String(); }
    String getFilePath() override { return m_file ? m_file->getParentPath() : String(); }
    String getFileTitle() override { return getFileName(); }
    String getFileURL() override { return getFileName(); }
    String getRoot() override { return String(); }
    SmartObject<Date> getLastWriteTime() override { return SmartObject<Date>(); }
    SmartObject<Date> getLastAccessTime() override { return SmartObject<Date>(); }
    SmartObject<Date> getCreationTime() override { return SmartObject<Date>(); }
    uint32_t getLength() override { return m_nLength; }
    uint32_t getAttributes() override { return 1; }
    bool hasAttribute(uint32_t) override { return false; }
    bool isDots() override { return false; }
    bool findNext() override { return false; }
    void close() override {}

    SmartObject<DataFile> m_file;
    uint32_t m_nLength;
};

// What a format knows of one data file.
struct ArchiveEntryFacts {
    bool isEntry;    // a data file of the format's tree; else it has no information
    int32_t length;  // what getLength answers
    bool exists;
};

// Counted with atomic operations, as FileSetType: the files of a tree ask
// for their driver on several threads at once.
class ArchiveFileSetType : public WithInterfaces<SharedCount<CodeObject>, IFileSetActions> {
    LARK_DECLARE_CLASS(ArchiveFileSetType)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The information object of a data file of the given length.
    static FileFindPtr makeFileInfo(DataFile* file, uint32_t length);

    // The format's answers; by default a file is none of the tree's.
    virtual ArchiveEntryFacts describeEntry(DataFile* file);
    virtual InputStreamPtr openEntry(DataFile* file);
    // The nodes the tree makes: by default the model's plain ones.
    virtual SmartObject<FileSet> newFileSet(const String& name);
    virtual SmartObject<DataFile> newDataFile(const String& name);

    // Read through describeEntry and openEntry.
    FileFindPtr getFileInfo(DataFile* file) override;
    int32_t getLength(DataFile* file) override { return describeEntry(file).length; }
    bool exists(DataFile* file) override { return describeEntry(file).exists; }
    InputStreamPtr getInputStream(DataFile* file) override { return openEntry(file); }

    bool acceptsFile(String) override { return true; }
    bool isFileSystemType() override { return false; }
    SmartObject<Date> getModificationDate(DataFile*) override { return SmartObject<Date>(); }
    bool isReadOnly(FileSet*) override { return true; }
    bool isReadOnly(DataFile*) override { return true; }
    bool exists(FileSet*) override { return true; }
    bool createDirectory(FileSet*) override { return true; }
    bool scan(FileSet*, bool, bool) override { return false; }
    bool hasEntries(FileSet*) override { return false; }
    void load(FileSet*) override {}
    void unload(FileSet*) override {}

    // Changes, made to the tree in memory only.
    void makeWritable(DataFile*) override {}
    void makeReadOnly(DataFile*) override {}
    void deleteFile(DataFile*) override {}
    void setLastModified(DataFile*, Date*, Date*, Date*) override {}
    OutputStreamPtr getOutputStream(DataFile*) override { return OutputStreamPtr(); }
    void deleteDirectory(FileSet*) override {}
    FileSet* createFileSet(String name, FileSet* parent) override;
    DataFile* createDataFile(String name, FileSet* parent) override;
    bool moveFileSet(FileSet* target, FileSet* moved) override { return target && moved && target->addFileSet(moved); }
    bool moveFile(FileSet* target, DataFile* moved) override { return target && moved && target->addFile(moved); }
    bool copyFileSet(FileSet*, FileSet*) override { return false; }
    bool copyFile(FileSet*, DataFile*) override { return false; }
    void renameFileSet(FileSet* set, String newName) override;
    void renameFile(DataFile* file, String newName) override;
};

// A driver whose tree makes the format's own folders and data files.
template <class SetNode, class FileNode>
class ArchiveTreeType : public ArchiveFileSetType {
public:
    SmartObject<FileSet> newFileSet(const String& name) override { return makeObject<SetNode>(name); }
    SmartObject<DataFile> newDataFile(const String& name) override { return makeObject<FileNode>(name); }
};

// A text of its own for a member's name or path. Such names seldom repeat
// a text already held, so entering each in the shared table of texts would
// only cost: the look-up, the entry and its removal when the tree goes.
String archiveNameText(const char* chars, int length);

// Makes the folders and files of an archive's member paths in its tree, as
// FileSet::getOrCreateFileSetPath and FileSet::getOrCreateFileByPath do,
// keeping the folders of the last path it walked: an archive lists the
// members of a folder together, so a path mostly shares its folders with
// the one before, and only the parts after those are looked up. Paths are
// tree paths ('/' between parts, none of them empty; zipTreePath gives
// them). While a cursor is in use no folder may leave the tree or be
// renamed. With an archive driver (ArchiveFileSetType) a path's new
// folders come from newFileSet, so the cost of a path grows with its parts,
// however deep; any other driver makes them one by one (createFileSet).
class ArchivePathCursor {
public:
    explicit ArchivePathCursor(FileSet* root);
    ~ArchivePathCursor();
    ArchivePathCursor(const ArchivePathCursor&) = delete;
    ArchivePathCursor& operator=(const ArchivePathCursor&) = delete;

    // The folder of that path, made where missing; null when one cannot be
    // made.
    FileSet* folder(const char* path, int length);
    // The file of that path, its folders and itself made where missing;
    // null when one cannot be made.
    DataFile* file(const char* path, int length);
    // The folder of the part before the last '/' (the root for none), made
    // where missing; the name after it is set aside in name.
    FileSet* folderOfFile(const char* path, int length, NodeNameView& name);

    // The most folders one tree is given: a few entries of tens of
    // thousands of parts each would otherwise fill memory with folders
    // before the archive shows. Past it no folder is made and isFull says
    // so; the reader stops there and says why (fullText).
    static constexpr size_t kMaxFolders = size_t(1) << 18;
    bool isFull() const { return m_bFull; }
    static String fullText();

private:
    FileSet* childFolder(FileSet* parent, const char* name, int length);
    // The end of the part that begins at start: the next '/' or the length.
    static int partEnd(const char* path, int start, int length);
    // The folders of the path's parts from start on, none of which is there
    // yet, made and hung under parent; the last of them.
    FileSet* madeFolders(FileSet* parent, const char* path, int start, int length);
    // Forgets the walked path after a failure; null.
    FileSet* forgetPath();

    FileSet* m_root;
    IFileSetActions* m_driver;  // counted; null when the tree has none
    // The last folder path walked, and the end of each of its parts with
    // the folder it names.
    std::string m_path;
    std::vector<std::pair<int, FileSet*>> m_parts;
    size_t m_nFolders = 0;  // made through this cursor
    bool m_bFull = false;
};

// Registers the information class and the driver base with their
// interface maps.
void registerArchiveFileSetTypeClasses();
