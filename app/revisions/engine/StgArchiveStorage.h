// An archive stored as an object graph in a compound file: the stream
// "DeltaArchive" holds the archive as it serializes itself, and one stream
// per revision, named by its number, holds that revision's stored text as
// the ",v" form stores it (the trunk head's full text, edit scripts for the
// others). The streams are outside bytes: every object read must be of the
// class its place expects and every number a revision number, or loading
// raises ERcsArchive. Changes are kept in memory until commit, so discard
// leaves the file as it was.
#pragma once

#include <map>
#include <string>

#include "revisions/engine/RevisionStorage.h"
#include "revisions/engine/RevisionTree.h"

class DataFile;
class FileSet;
class ObjectStg;

class StgArchiveStorage : public RefCountedInterface<RevisionStorage> {
public:
    StgArchiveStorage(const String& name, DataFile* file, ObjectStg* stg, bool writable);
    ~StgArchiveStorage() override;

    // The name given when opening, which keywords show as the file name.
    String getName() override { return m_strName; }
    // The data file's path, beside which the diff's files are made.
    String getWorkName() override;
    void load(DeltaArchive* archive) override;
    void revisionAdded(Delta* delta) override { noteChange(delta); }
    void lockChanged(Delta* delta) override { noteChange(delta); }
    RevisionText* openRevisionText() override;
    // Writes the new texts, drops the streams of removed revisions and
    // saves the archive.
    void commit() override;
    void discard() override { m_pending.clear(); m_bChanged = false; }
    void import(RevisionStorage* source) override;

    FileSet* getRoot() const { return m_pRoot; }
    DeltaArchive* getArchive() const { return m_pArchive.get(); }
    // A text written since opening, or null.
    const std::string* pendingText(const String& number) const;
    void writePending(Delta* delta, InputStream* text);

private:
    void noteChange(Delta* delta);
    void save(DeltaArchive* archive);
    void writeStream(const String& name, const unsigned char* data, int length);

    String m_strName;
    DataFile* m_pFile;  // not owned
    ObjectStg* m_pStg;  // one reference
    FileSet* m_pRoot;   // held by the compound file
    bool m_bWritable;
    bool m_bChanged = false;
    SmartObject<DeltaArchive> m_pArchive;
    SmartObject<DeltaArchive> m_pImport;
    std::map<std::string, std::string> m_pending;
};

class StgRevisionText : public RefCountedInterface<RevisionText> {
public:
    explicit StgRevisionText(StgArchiveStorage* storage);
    ~StgRevisionText() override;

    LineInputStream* getText(Delta* target, Delta*) override { return open(target); }
    LineInputStream* getText(Delta* target, unsigned char) override { return open(target); }
    // Every revision of the archive in the ",v" form's order.
    LineInputStream* nextText() override;
    Delta* currentRevision() override { return m_pCurrent; }
    void writeText(Delta* delta, InputStream* text, unsigned char) override { m_pStorage->writePending(delta, text); }

private:
    // Raises ERcsLex 9 when the file holds no text for the revision.
    LineInputStream* open(Delta* target);

    StgArchiveStorage* m_pStorage;  // one reference
    Delta* m_pCurrent = nullptr;
    SmartObject<LinkedListObject> m_revisions;
    __Position* m_pNext = nullptr;
};

// Reads the "DeltaArchive" stream into the archive (which checks the
// graph it reads); every failure is an ERcsArchive.
void loadArchiveStream(DeltaArchive* archive, InputStream* in);

// The object-graph form over a data file: mode 3 makes a new compound file
// (refusing a file that holds bytes); other modes read the file, through
// `in` when given. Null for a file that is no compound file.
RevisionStorage* openStgArchiveFile(const String& name, DataFile* file, int mode);
RevisionStorage* openStgArchiveFile(const String& name, DataFile* file, int mode, InputStream* in);
// Either form: a ",v" file, else a compound file; modes 1 and 3 make a new
// ",v" archive. Neither form: ERcsArchive 8.
RevisionStorage* openArchiveFile(const String& name, DataFile* file, int mode);
