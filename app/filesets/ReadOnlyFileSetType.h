// The base of drivers whose containers can be listed and read but never
// changed through the model, not even in memory: every change throws an
// Exception "Read Only" and leaves the tree and the container as they were.
// The rest it answers as every archive does; a driver says how it reads an
// entry (describeEntry, openEntry) or answers the reading operations itself.
#pragma once

#include "filesets/ArchiveFileSetType.h"

class ReadOnlyFileSetType : public ArchiveFileSetType {
    LARK_DECLARE_CLASS(ReadOnlyFileSetType)
public:
    // The refusal's message.
    static const String& readOnlyText();

    ReadOnlyFileSetType() {}

    // Each throws an Exception "Read Only" and never returns.
    [[noreturn]] static void create(const String& name);
    [[noreturn]] static void modify();
    [[noreturn]] static void rename(const String& newName, Object* object);

    // The changes, all refused.
    FileSet* createFileSet(String name, FileSet*) override { create(name); }
    DataFile* createDataFile(String name, FileSet*) override { create(name); }
    void makeWritable(DataFile*) override { modify(); }
    void makeReadOnly(DataFile*) override { modify(); }
    void deleteFile(DataFile*) override { modify(); }
    void setLastModified(DataFile*, Date*, Date*, Date*) override { modify(); }
    OutputStreamPtr getOutputStream(DataFile*) override { modify(); }
    void deleteDirectory(FileSet*) override { modify(); }
    bool moveFileSet(FileSet*, FileSet*) override { modify(); }
    bool moveFile(FileSet*, DataFile*) override { modify(); }
    bool copyFileSet(FileSet*, FileSet*) override { modify(); }
    bool copyFile(FileSet*, DataFile*) override { modify(); }
    void renameFileSet(FileSet* set, String newName) override;
    void renameFile(DataFile* file, String newName) override;
};

// Registers the class.
void registerReadOnlyFileSetTypeClasses();
