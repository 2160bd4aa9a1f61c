// The driver interface of a file-set tree: every question about the storage
// behind the nodes (existence, attributes, dates, streams, listing,
// creation, deletion, moves, copies and renames) goes through the driver
// that the tree's root holds. Node pointers passed in are borrowed; results
// that are references (information, dates, streams) belong to the caller.
#pragma once

#include "io/FileSystem.h"
#include "io/Stream.h"
#include "util/Date.h"

class FileSet;
class DataFile;

class IFileSetActions : public IUnknown {
public:
    virtual bool acceptsFile(String name) = 0;
    virtual bool isFileSystemType() = 0;
    virtual FileFindPtr getFileInfo(DataFile* file) = 0;
    virtual int32_t getLength(DataFile* file) = 0;
    virtual bool isReadOnly(FileSet* set) = 0;
    virtual bool isReadOnly(DataFile* file) = 0;
    virtual bool exists(FileSet* set) = 0;
    virtual bool exists(DataFile* file) = 0;
    virtual SmartObject<Date> getModificationDate(DataFile* file) = 0;
    virtual void makeWritable(DataFile* file) = 0;
    virtual void makeReadOnly(DataFile* file) = 0;
    virtual void deleteFile(DataFile* file) = 0;
    // A null date leaves that time as it is.
    virtual void setLastModified(DataFile* file, Date* creation, Date* lastAccess, Date* lastWrite) = 0;
    virtual InputStreamPtr getInputStream(DataFile* file) = 0;
    virtual OutputStreamPtr getOutputStream(DataFile* file) = 0;
    virtual bool createDirectory(FileSet* set) = 0;
    virtual bool scan(FileSet* set, bool withSets, bool recursive) = 0;
    virtual bool hasEntries(FileSet* set) = 0;
    virtual void load(FileSet* set) = 0;
    virtual void unload(FileSet* set) = 0;
    virtual void deleteDirectory(FileSet* set) = 0;
    // New nodes are inserted into the parent and lent to the caller; null
    // when the parent already holds a child of that name.
    virtual FileSet* createFileSet(String name, FileSet* parent) = 0;
    virtual DataFile* createDataFile(String name, FileSet* parent) = 0;
    virtual bool moveFileSet(FileSet* target, FileSet* moved) = 0;
    virtual bool moveFile(FileSet* target, DataFile* moved) = 0;
    virtual bool copyFileSet(FileSet* target, FileSet* copied) = 0;
    virtual bool copyFile(FileSet* target, DataFile* copied) = 0;
    virtual void renameFileSet(FileSet* set, String newName) = 0;
    virtual void renameFile(DataFile* file, String newName) = 0;

protected:
    ~IFileSetActions() = default;
};

extern const IID IID_IFileSetActions;
typedef SmartInterface<IFileSetActions, &IID_IFileSetActions> FileSetActionsPtr;
