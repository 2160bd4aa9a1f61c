// The archives of an archive server as a file-set tree: archive folders
// (ArchiveSet) below one root folder (RootArchiveSet) and archive files
// (FileArchive), each standing for one revision archive. The root holds the
// archive driver (IArchiveActions), which reads the archives and answers the
// file-set driver of the whole tree. ArchiveDelta names one revision of one
// archive file and ArchiveChange a titled group of revisions, for the
// archive views.
//
// Archive forms: ArchiveSet and RootArchiveSet as NamedFileSet, FileArchive
// as DataFile (its state is reset when read); ArchiveDelta the archive
// file's root-relative path and the revision number (strings); ArchiveChange
// its title, its first text, its date (object) and its revision vector.
#pragma once

#include "filesets/NamedFileSet.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

class ArchiveSet;
class DeltaArchive;
class FileArchive;

// What the archive tree asks of the object that reads its archives. The
// operations after the three of IUnknown, in slot order.
// What a check-in asks for besides the text.
struct CheckInRequest {
    // The revision checked in upon (empty: the one the user holds locked);
    // for an archive not made yet, the number of its first revision
    // (empty: 1.1).
    String revision;
    String log;
    // A symbolic name for the new revision; empty: none.
    String label;
    // The user keeps the lock, now on the new revision.
    bool keepLocked = false;
};

class IArchiveActions : public IUnknown {
public:
    // The state of an archive: FileArchive::kReadable, kNoArchive or
    // kUnreadable.
    virtual int getArchiveStatus(FileArchive* archive) = 0;
    // Hands the login on to the server.
    virtual void login(const String& userName, const String& password) = 0;
    // The archive read from its file (one reference for the caller), or
    // null; raises the revision engine's exceptions.
    virtual DeltaArchive* loadArchive(FileArchive* archive) = 0;
    // The edit script from the working text to a revision (empty: the
    // latest) into result, or none when they do not differ.
    virtual void getDifferences(SmartObject<Object>& result, FileArchive* archive, const String& revision,
                                InputStream* work) = 0;
    // The text of a revision (empty: the latest) with its keywords
    // expanded; the engine's "Could not find revision" when there is none.
    virtual InputStreamPtr getRevisionText(FileArchive* archive, const String& revision) = 0;

    // The operations below have defaults for drivers that only read.
    // The symbolic names of the folder's archives (with recursive, of its
    // sub-folders' too) as a collection of ArchiveChange, one per name;
    // none when the driver keeps no names.
    virtual void getLabels(SmartObject<Object>& result, const String& userName, ArchiveSet* folder, bool recursive) {
        (void)userName, (void)folder, (void)recursive;
        result = nullptr;
    }
    // Locks a revision (empty: the latest) for the user and writes its text
    // to work; the revision's number. Raises the engine's exceptions, with
    // the archive file unchanged.
    virtual String checkOut(FileArchive* archive, const String& userName, const String& revision, OutputStream* work);
    // Stores the text as the revision after the user's lock, as asked, and
    // lets the lock go unless asked to keep it; an archive not made yet is
    // made with the text as its first revision. The new number. Raises the
    // engine's exceptions, with the archive file unchanged.
    virtual String checkIn(FileArchive* archive, const String& userName, const CheckInRequest& request,
                           InputStream* text);
    // Lets the user's lock go (on the revision, or on the one the user
    // holds when it is empty); the revision's number. Raises the engine's
    // exceptions, with the archive file unchanged.
    virtual String undoCheckOut(FileArchive* archive, const String& userName, const String& revision);

protected:
    ~IArchiveActions() = default;
};

extern const IID IID_IArchiveActions;

class ArchiveSet : public NamedFileSet {
    LARK_DECLARE_DATA_OBJECT(ArchiveSet)
public:
    ArchiveSet() {}
    explicit ArchiveSet(const String& name) : NamedFileSet(name) {}

    // The archive driver of the tree's root, or none.
    SmartObject<IArchiveActions> getArchiveActions() const;
};

class RootArchiveSet : public ArchiveSet {
    LARK_DECLARE_DATA_OBJECT(RootArchiveSet)
public:
    RootArchiveSet();
    ~RootArchiveSet() override;

    String getParentPath() const override { return String(); }
    // The driver's file-set interface, or none.
    SmartObject<IFileSetActions> getType() const override;

    SmartObject<IArchiveActions> getDriver() const { return SmartObject<IArchiveActions>(m_driver); }
    // Holds the driver (one reference), letting the old one go.
    void setDriver(IArchiveActions* driver);

    String m_strText;
    IArchiveActions* m_driver;  // one reference
};

class FileArchive : public DataFile {
    LARK_DECLARE_DATA_OBJECT(FileArchive)
public:
    // The archive's states, kept in the status word.
    static constexpr int32_t kReadable = 0;
    static constexpr int32_t kNoArchive = 2;
    static constexpr int32_t kUnreadable = 4;

    FileArchive() : m_archive(nullptr), m_failedAt(0) {}
    explicit FileArchive(const String& name) : DataFile(name), m_archive(nullptr), m_failedAt(0) {}
    ~FileArchive() override;

    void serialize(Archive& ar) override;
    // The state belongs to the archive, not to a working file: listing the
    // folder leaves it alone.
    void updateStatus() override {}

    // Whether an archive is held, asking the driver once. An archive that
    // is not there (kNoArchive) or cannot be read (kUnreadable) is not asked
    // for again until its file changes; the driver's exception still
    // reaches the caller the first time.
    bool loadArchive();
    DeltaArchive* getArchive() const { return m_archive; }
    // Drops the archive read, so that the next use reads the file again.
    void reloadArchive();
    // With an empty user name whether any revision is locked; else whether
    // exactly one revision is locked by that user. False when the archive
    // cannot be read.
    bool isLocked(const String& userName);
    // The user holding a lock, or empty: the first holder in the lock table.
    String getLockHolder();
    SmartObject<IArchiveActions> getArchiveActions() const;

    DeltaArchive* m_archive;  // one reference

private:
    // The modification time of the archive file when it failed; a failed
    // archive is asked for again only once that time has changed.
    int64_t archiveFileTime();
    int64_t m_failedAt;
};

class ArchiveDelta : public DataObject {
    LARK_DECLARE_DATA_OBJECT(ArchiveDelta)
public:
    ArchiveDelta() : m_file(nullptr) {}
    ArchiveDelta(FileArchive* file, const String& revision);
    ~ArchiveDelta() override;

    // "name revision date author", then " Locked by : locker" when locked.
    String toString() const override;
    void serialize(Archive& ar) override;
    // The revision's date, or none when it cannot be found.
    SmartObject<Date> getRevisionDate() const;

    FileArchive* m_file;  // one reference
    String m_strRevision;
};

class ArchiveChange : public ObjectCollection {
    LARK_DECLARE_DATA_OBJECT(ArchiveChange)
public:
    ArchiveChange();
    ~ArchiveChange() override;

    // "title (count) date".
    String toString() const override;
    void serialize(Archive& ar) override;
    bool hasChildren() override { return m_deltas->size() > 0; }
    SmartObject<VectorObject> getChildren() override { return m_deltas; }

    void addDelta(ArchiveDelta* delta) { m_deltas->add(delta); }
    // The latest revision date of the change, computed once; 1970 when it
    // holds no revision.
    SmartObject<Date> getDate();

    String m_strText;
    String m_strTitle;
    Date* m_date;  // one reference, made on demand
    SmartObject<VectorObject> m_deltas;
};

// Whether a path names a place inside an archive tree: no "." or ".."
// component, no empty component but a leading one, no drive prefix.
bool isInsideArchivePath(const String& path);

// Registers the archive-tree classes, their fields and the driver
// interface's name; a second call does nothing.
void registerArchiveSetClasses();
