// A compound file as a folder tree of the workbench: the root storage is a
// RootStgFileSet named "Storage", storages are StgFileSet folders, streams
// StgDataFile leaves. StgFileSetType drives the tree over the ObjectStg:
// files are read, written, created, deleted, renamed, moved and copied in
// the compound file itself.
//
// A stream is committed when its output stream is closed or released: its
// entry then holds exactly the bytes written, its chain is cut to them, and
// it moves into the mini stream below the cutoff and out of it at the cutoff
// or above. A file carrying the compression mark deflates what is written
// to its marked streams and inflates them on reading.
#pragma once

#include <vector>

#include <cstdint>

#include "containers/Stg.h"
#include "filesets/ArchiveFileSetType.h"
#include "filesets/ArchiveNodes.h"
#include "filesets/FileSet.h"

class StgDataFile : public DataFile {
    LARK_DECLARE_DATA_OBJECT(StgDataFile)
public:
    StgDataFile() : m_entryId(-1) {}
    explicit StgDataFile(const String& name) : DataFile(name), m_entryId(-1) {}
    void updateStatus() override {}

    int32_t m_entryId;
};

class StgFileSet : public FileSet {
    LARK_DECLARE_DATA_OBJECT(StgFileSet)
public:
    StgFileSet() : m_entryId(-1) {}
    explicit StgFileSet(const String& name) : FileSet(name), m_entryId(-1) {}

    int32_t m_entryId;
};

class RootStgFileSet : public ArchiveRoot<StgFileSet> {
    LARK_DECLARE_DATA_OBJECT(RootStgFileSet)
public:
    using ArchiveRoot::ArchiveRoot;
    // Binds the tree to the compound file and loads it whole.
    void init(ObjectStg* stg);
    // The entries the tree left out for names that cannot name a node.
    std::vector<String> getRefusedNames() const;
};

// The driver of a compound file's tree: unlike the other archives it
// writes, creates, deletes, moves, copies and renames in the file itself.
class StgFileSetType : public ArchiveFileSetType {
    LARK_DECLARE_CLASS(StgFileSetType)
public:
    StgFileSetType() : m_stg(nullptr) {}

    FileFindPtr getFileInfo(DataFile* file) override;
    int32_t getLength(DataFile* file) override;
    bool isReadOnly(DataFile* file) override;
    bool exists(FileSet* set) override;
    bool exists(DataFile* file) override;
    void deleteFile(DataFile* file) override;
    InputStreamPtr getInputStream(DataFile* file) override;
    OutputStreamPtr getOutputStream(DataFile* file) override;
    void deleteDirectory(FileSet* set) override;
    FileSet* createFileSet(String name, FileSet* parent) override;
    DataFile* createDataFile(String name, FileSet* parent) override;
    bool moveFileSet(FileSet* target, FileSet* moved) override;
    bool moveFile(FileSet* target, DataFile* moved) override;
    bool copyFileSet(FileSet* target, FileSet* copied) override;
    bool copyFile(FileSet* target, DataFile* copied) override;
    void renameFileSet(FileSet* set, String newName) override;
    void renameFile(DataFile* file, String newName) override;
    using ArchiveFileSetType::isReadOnly;

    // Adds the children of a storage entry to a set, in tree order. An
    // entry whose name cannot name a node ("..", "a/b", "/etc/x", empty) is
    // left out of the tree and its name kept in m_refusedNames.
    void loadStorage(FileSet* set, int32_t storageId);

    ObjectStg* m_stg;  // not counted: the compound file holds the root, the root this
    // The entries left out of the tree, as their storage's path and the
    // name as it stands in the file.
    std::vector<String> m_refusedNames;

private:
    bool isMine(FileSet* set) const;
    bool isMine(DataFile* file) const;
    void makeStorageWritable();
    void moveEntry(int32_t id, int32_t fromStorage, int32_t toStorage);
};

// Copies a stream into another in 4096-byte blocks.
void copyStream(InputStream* in, OutputStream* out);

// Registers StgDataFile, StgFileSet and RootStgFileSet.
void registerStgFileSetClasses();
