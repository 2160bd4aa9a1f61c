// The memory file set: bytes that already sit in memory shown as ordinary
// folders and files of the file-set model. A memory file does not copy its
// bytes: it points at a block owned by another object (m_file) and keeps
// that owner alive, and so does every stream opened on it. Memory trees are
// read-only to the user: nothing here writes, truncates or deletes bytes.
// Their archive form is that of plain files and sets (names, no bytes).
#pragma once

#include "filesets/FileSet.h"

class MemFileSetType;

class MemDataFile : public DataFile {
    LARK_DECLARE_DATA_OBJECT(MemDataFile)
public:
    MemDataFile();
    explicit MemDataFile(const String& name);
    ~MemDataFile() override;

    // A memory file's status and date never change.
    void updateStatus() override {}
    // The bytes; the caller makes their owner m_file (setOwner).
    void setData(const unsigned char* data, uint32_t size);
    // Holds the owner of the bytes (a reference is taken; null lets go).
    void setOwner(IUnknown* owner);
    // Keeps a copy of the bytes, owned by the file, for bytes whose owner
    // will not stay.
    void copyData(const unsigned char* data, uint32_t size);

    IUnknown* m_file;  // counted; may be null
    const unsigned char* m_data;
    uint32_t m_size;
};

// A link of an archive (a symbolic or hard link of a tar): shown as
// "name -> target"; its bytes are those of the file it leads to inside the
// archive, and a link that leads nowhere inside it has none and no stream.
class MemLinkFile : public MemDataFile {
    LARK_DECLARE_DATA_OBJECT(MemLinkFile)
public:
    MemLinkFile() : m_bHard(false) {}
    MemLinkFile(const String& name, const String& target) : MemDataFile(name), m_strTarget(target), m_bHard(false) {}

    String getDisplayName() const override { return m_strFileName + String(" -> ") + m_strTarget; }

    String m_strTarget;  // as the archive gives it
    bool m_bHard;        // the target is a path from the archive's top
};

class MemFileSet : public FileSet {
    LARK_DECLARE_DATA_OBJECT(MemFileSet)
public:
    MemFileSet() : m_attachment(nullptr) {}
    explicit MemFileSet(const String& name) : FileSet(name), m_attachment(nullptr) {}

    String m_strDescription;
    Object* m_attachment;  // weak
};

class RootMemFileSet : public MemFileSet {
    LARK_DECLARE_DATA_OBJECT(RootMemFileSet)
public:
    // No name, no driver.
    RootMemFileSet() : m_type(nullptr) {}
    // A null driver gets a new one of its own; a given one is shared.
    RootMemFileSet(const String& name, MemFileSetType* driver);
    ~RootMemFileSet() override;

    String getParentPath() const override { return String(); }
    SmartObject<IFileSetActions> getType() const override;

    MemFileSetType* m_type;  // counted
};

// The information object of one memory file: its name, parent path and
// size; no dates; attributes 1 (read-only); no enumeration.
class MemFileInfo : public CodeObject, public IFileFind {
    LARK_DECLARE_CLASS(MemFileInfo)
    LARK_DECLARE_INTERFACE_MAP()
public:
    MemFileInfo() {}
    explicit MemFileInfo(MemDataFile* file) : m_file(file) {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return CodeObject::QueryInterface(iid, ppv); }
    ULONG AddRef() override { return CodeObject::AddRef(); }
    ULONG Release() override { return CodeObject::Release(); }

    String getFileName() override;
    String getFilePath() override;
    String getFileTitle() override { return getFileName(); }
    String getFileURL() override { return getFileName(); }
    String getRoot() override { return String(); }
    SmartObject<Date> getLastWriteTime() override { return SmartObject<Date>(); }
    SmartObject<Date> getLastAccessTime() override { return SmartObject<Date>(); }
    SmartObject<Date> getCreationTime() override { return SmartObject<Date>(); }
    uint32_t getLength() override { return m_file ? m_file->m_size : 0; }
    uint32_t getAttributes() override { return 1; }
    bool hasAttribute(uint32_t) override { return false; }
    bool isDots() override { return false; }
    bool findNext() override { return false; }
    void close() override {}

private:
    SmartObject<MemDataFile> m_file;
};

class MemFileSetType : public CodeObject, public IFileSetActions {
    LARK_DECLARE_CLASS(MemFileSetType)
    LARK_DECLARE_INTERFACE_MAP()
public:
    MemFileSetType() {}

    HRESULT QueryInterface(REFIID iid, void** ppv) override { return CodeObject::QueryInterface(iid, ppv); }
    ULONG AddRef() override { return CodeObject::AddRef(); }
    ULONG Release() override { return CodeObject::Release(); }

    bool acceptsFile(String) override { return true; }
    bool isFileSystemType() override { return false; }
    FileFindPtr getFileInfo(DataFile* file) override;
    int32_t getLength(DataFile* file) override;
    bool isReadOnly(FileSet*) override { return true; }
    bool isReadOnly(DataFile*) override { return true; }
    bool exists(FileSet*) override { return true; }
    bool exists(DataFile* file) override;
    SmartObject<Date> getModificationDate(DataFile*) override { return SmartObject<Date>(); }
    void makeWritable(DataFile*) override {}
    void makeReadOnly(DataFile*) override {}
    void deleteFile(DataFile*) override {}
    void setLastModified(DataFile*, Date*, Date*, Date*) override {}
    InputStreamPtr getInputStream(DataFile* file) override;
    OutputStreamPtr getOutputStream(DataFile*) override { return OutputStreamPtr(); }
    bool createDirectory(FileSet*) override { return true; }
    bool scan(FileSet*, bool, bool) override { return false; }
    bool hasEntries(FileSet*) override { return false; }
    void load(FileSet*) override {}
    void unload(FileSet*) override {}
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

// The process-wide "Memory" root with a driver of its own; not counted for
// the caller.
RootMemFileSet* globalMemoryFileSet();

// Registers the memory file, set, root, information and driver classes.
void registerMemFileSetClasses();
