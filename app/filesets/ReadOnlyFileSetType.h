// The base of drivers whose containers can be listed and read but never
// changed through the model: every change throws an Exception "Read Only"
// and leaves the tree and the container as they were. A driver derives from
// it and supplies the reading operations (filter, information, length,
// existence of a file, date, input stream) itself.
#pragma once

#include "filesets/IFileSetActions.h"

class ReadOnlyFileSetType : public CodeObject, public IFileSetActions {
    LARK_DECLARE_CLASS(ReadOnlyFileSetType)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The refusal's message.
    static const String& readOnlyText();

    ReadOnlyFileSetType() {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return CodeObject::QueryInterface(iid, ppv); }
    ULONG AddRef() override { return CodeObject::AddRef(); }
    ULONG Release() override { return CodeObject::Release(); }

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

    // What a read-only container answers of itself.
    bool isReadOnly(FileSet*) override { return true; }
    bool isReadOnly(DataFile*) override { return true; }
    bool exists(FileSet*) override { return true; }
    bool createDirectory(FileSet*) override { return true; }
    bool scan(FileSet*, bool, bool) override { return false; }
    bool hasEntries(FileSet*) override { return false; }
    void load(FileSet*) override {}
    void unload(FileSet*) override {}
};

// Registers the class with its interface map.
void registerReadOnlyFileSetTypeClasses();
