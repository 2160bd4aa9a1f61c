// The memory file set: bytes that already sit in memory shown as ordinary
// folders and files of the file-set model. A memory file does not copy its
// bytes: it points at a block owned by another object (m_file) and keeps
// that owner alive, and so does every stream opened on it. Memory trees are
// read-only to the user: nothing here writes, truncates or deletes bytes.
// Their archive form is that of plain files and sets (names, no bytes).
#pragma once

#include "filesets/ArchiveFileSetType.h"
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

// The driver of memory trees: reads the blocks in place; changes are made
// to the tree in memory only.
class MemFileSetType : public ArchiveTreeType<MemFileSet, MemDataFile> {
    LARK_DECLARE_CLASS(MemFileSetType)
public:
    MemFileSetType() {}

    // A file's length is its block's size (at most INT32_MAX, -1 for a file
    // of another tree); it exists when the block has bytes. Its information
    // gives the whole size.
    ArchiveEntryFacts describeEntry(DataFile* file) override;
    InputStreamPtr openEntry(DataFile* file) override;
    FileFindPtr getFileInfo(DataFile* file) override;
};

// The process-wide "Memory" root with a driver of its own; not counted for
// the caller.
RootMemFileSet* globalMemoryFileSet();

// Registers the memory file, set, root and driver classes.
void registerMemFileSetClasses();
