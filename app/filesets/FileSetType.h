// The base file-set driver: a name, an extension filter and a disk flag,
// with every operation done on the local disk through the process-wide file
// system, using each node's full path. Only a driver with the disk flag
// (DirFileSetType) lists, forgets and probes folders; the creation, move,
// copy, rename and filter operations are the ones subclasses override.
#pragma once

#include <vector>

#include "core/SharedCount.h"
#include "filesets/IFileSetActions.h"
#include "util/Date.h"
#include "util/ObjectGroup.h"

class FileType;

// One entry of a folder listing: its name, whether it is a folder, and a
// file's last-write date.
struct ListedEntry {
    const FileSet* parent;
    String name;
    bool folder;
    SmartObject<Date> lastWrite;
};

// Every file of a tree asks its root's driver for itself (getType), on the
// window's thread and on the worker's at once: the driver counts its
// references with atomic operations.
class FileSetType : public WithInterfaces<SharedCount<CodeObject>, IFileSetActions> {
    LARK_DECLARE_CLASS(FileSetType)
    LARK_DECLARE_INTERFACE_MAP()
public:
    FileSetType();
    ~FileSetType() override;


    // Adds the file type of an extension (the default type when the table
    // has none) to the filter.
    void addExtension(const String& extension);
    bool isDiskType() const { return m_bDisk; }

    // The operations a subclass may change.
    bool acceptsFile(String name) override;
    bool isFileSystemType() override { return true; }
    FileSet* createFileSet(String name, FileSet* parent) override;
    DataFile* createDataFile(String name, FileSet* parent) override;
    bool moveFileSet(FileSet* target, FileSet* moved) override;
    bool moveFile(FileSet* target, DataFile* moved) override;
    bool copyFileSet(FileSet*, FileSet*) override { return false; }
    bool copyFile(FileSet* target, DataFile* copied) override;
    void renameFileSet(FileSet* set, String newName) override;
    void renameFile(DataFile* file, String newName) override;

    // The operations that are the same for every subclass.
    FileFindPtr getFileInfo(DataFile* file) final;
    int32_t getLength(DataFile* file) final;
    bool isReadOnly(FileSet*) final { return false; }
    bool isReadOnly(DataFile* file) final;
    bool exists(FileSet* set) final;
    bool exists(DataFile* file) final;
    SmartObject<Date> getModificationDate(DataFile* file) final;
    void makeWritable(DataFile* file) final;
    void makeReadOnly(DataFile* file) final;
    void deleteFile(DataFile* file) final;
    void setLastModified(DataFile* file, Date* creation, Date* lastAccess, Date* lastWrite) final;
    InputStreamPtr getInputStream(DataFile* file) final;
    OutputStreamPtr getOutputStream(DataFile* file) final;
    bool createDirectory(FileSet* set) final;
    bool scan(FileSet* set, bool withSets, bool recursive) final;
    bool hasEntries(FileSet* set) final;
    void load(FileSet* set) final;
    void unload(FileSet* set) final;
    void deleteDirectory(FileSet* set) final;

    // Loading a disk folder in two steps. readFolder reads the disk and no
    // node (the set is only named in the entries), so it may run on a
    // worker while the tree's own thread goes on; addFolder then adds what
    // was read, as load does. False when the folder cannot be listed.
    static bool readFolder(const FileSet* set, const String& path, std::vector<ListedEntry>& entries);
    void addFolder(FileSet* set, const std::vector<ListedEntry>& entries);
    // The disk path of a node of this driver's tree.
    String getDiskPath(FileSet* set) const;
    // What the file is on disk when it holds no bytes to read, the way it
    // is named to a user ("a named pipe", "a device", "a socket"); empty for
    // a file, a folder or a missing path. Reading a pipe or a device could
    // wait for ever or never end.
    String getSpecialKind(DataFile* file) const;

    String m_strName;
    ObjectGroup m_extensions;  // FileType records; empty accepts every file
    bool m_bDisk;

protected:
    // Moves a node's folder or file from its old path to its path now; false
    // (after showing the error) when the disk refused.
    bool moveDirectoryOnDisk(FileSet* set, const String& oldPath);
    bool moveFileOnDisk(DataFile* file, const String& oldPath);

private:
    struct ScanState;
    void scanFolder(FileSet* set, bool withSets, bool recursive, ScanState& state);
    void scanEntry(FileSet* set, const ListedEntry& entry, bool withSets, bool recursive, ScanState& state);
    bool isDriverOf(const DataFile* file) const;
    bool isDriverOf(const FileSet* set) const;
    bool copyBytes(InputStream* in, DataFile* target);
};

// The driver that lists disk folders on demand.
class DirFileSetType : public FileSetType {
    LARK_DECLARE_CLASS(DirFileSetType)
public:
    DirFileSetType() { m_bDisk = true; }
};

// Registers the driver classes and the interface identifier's name.
void registerFileSetTypeClasses();
