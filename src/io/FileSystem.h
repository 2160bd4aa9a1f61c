// The process-wide file system: opening files as mapped file objects,
// deleting, renaming, attributes and times, folders and listings.
#pragma once

#include "io/ByteArray.h"
#include "io/Stream.h"
#include "util/Date.h"
#include "util/Vector.h"

// Windows attribute bits, synthesised from the file's mode and name:
// read-only when the owner may not write, hidden when the name starts with
// a dot.
constexpr uint32_t FILE_ATTRIBUTE_READONLY = 0x01;
constexpr uint32_t FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr uint32_t FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr uint32_t FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr uint32_t INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// One folder listing or one file's information. Times are new dates, null
// when there is no current entry.
class LARKOBJ_API IFileFind : public IUnknown {
public:
    virtual String getFileName() = 0;
    virtual String getFilePath() = 0;
    virtual String getFileTitle() = 0;
    virtual String getFileURL() = 0;
    virtual String getRoot() = 0;
    virtual SmartObject<Date> getLastWriteTime() = 0;
    virtual SmartObject<Date> getLastAccessTime() = 0;
    virtual SmartObject<Date> getCreationTime() = 0;
    virtual uint32_t getLength() = 0;
    virtual uint32_t getAttributes() = 0;
    virtual bool hasAttribute(uint32_t mask) = 0;
    virtual bool isDots() = 0;
    virtual bool findNext() = 0;
    virtual void close() = 0;

protected:
    ~IFileFind() = default;
};

typedef SmartObject<IFileFind> FileFindPtr;

class LARKOBJ_API IFileSystem : public IUnknown {
public:
    virtual InputStreamPtr openFile(String path, String mode) = 0;
    virtual OutputStreamPtr openOutputStream(String path, int mode) = 0;
    virtual InputStreamPtr openInputStream(String path) = 0;
    virtual void deleteFile(String path) = 0;
    virtual void moveFile(String from, String to) = 0;
    virtual uint32_t getFileAttributes(String path) = 0;
    virtual void setFileAttributes(String path, uint32_t attributes) = 0;
    // A null date leaves that time as it is.
    virtual void setFileTime(String path, Date* created, Date* accessed, Date* modified) = 0;
    virtual FileFindPtr getFileInfo(String path) = 0;
    virtual FileFindPtr findFiles(String pattern) = 0;
    virtual void createDirectory(String path) = 0;
    virtual void createDirectories(String path) = 0;
    virtual void removeDirectory(String path) = 0;
    virtual String getCurrentDirectory() = 0;
    virtual bool exists(String path) = 0;
    // The roots to browse from; null when there are none.
    virtual SmartObject<VectorString> getLogicalDrives() = 0;

protected:
    ~IFileSystem() = default;
};

// The file system object; callers do not release it.
LARKOBJ_API IFileSystem* globalFileSystem();

// A find-first/next enumeration over a folder: the pattern's last
// component is matched against the folder's names without regard to case
// ('*' and '?' wildcards, "*.*" matches every name).
class LARKOBJ_API FileFind : public WithInterfaces<CodeObject, IFileFind> {
    LARK_DECLARE_CLASS(FileFind)
    LARK_DECLARE_INTERFACE_MAP()
public:
    FileFind();
    ~FileFind() override;


    String getFileName() override;
    String getFilePath() override;
    String getFileTitle() override;
    String getFileURL() override;
    String getRoot() override { return m_strRoot; }
    SmartObject<Date> getLastWriteTime() override;
    SmartObject<Date> getLastAccessTime() override;
    SmartObject<Date> getCreationTime() override;
    uint32_t getLength() override;
    // The whole size, also past 32 bits.
    uint64_t getLength64() const;
    uint32_t getAttributes() override;
    bool hasAttribute(uint32_t mask) override;
    bool isDots() override;
    bool findNext() override;
    void close() override;

    // Starts the search; false (with the system error set) when it fails.
    bool start(const String& pattern);
    // Moves to the first entry and lets the search go, keeping the entry.
    bool takeFirstEntry();

    // The entry record, in the system's find-data layout.
    struct FindData {
        uint32_t attributes;
        uint64_t creationTime;
        uint64_t lastAccessTime;
        uint64_t lastWriteTime;
        uint32_t sizeHigh;
        uint32_t sizeLow;
        char fileName[260];
        char alternateFileName[14];
    };

private:
    class Search;

    FindData* record(FindData*& slot);
    void freeRecords();
    SmartObject<Date> timeOf(uint64_t FindData::*field);

    String m_strRoot;
    char m_cSeparator;
    String m_strPattern;
    bool m_bDone;
    FindData* m_pCurrent;
    FindData* m_pNext;
    Search* m_hSearch;
};

// Registers FileFind.
LARKOBJ_API void registerFileSystemClasses();
