// An RCS ",v" file opened as a RevisionStorage. The old file is read once
// from front to back; a changed archive is written in the same pass: the
// new head (admin part, nodes, description) from the model, then every
// text the caller passes over copied through the lexer's echo with a fresh
// header, the caller's new texts, and the rest of the old file as it
// stands. The texts gather in memory and are handed on at the end behind
// the head, which is written then from the model, so that locks, symbols and
// logs changed after the texts were written still reach the file: to the
// caller's stream on commit, or, by RcsFileStorage, to the lock file GNU
// RCS takes beside the archive (",f.c," for "f.c,v", made exclusively
// before the old file is read and held until the end) that is flushed to
// disk and renamed over the archive on commit.
#pragma once

#include <memory>

#include "revisions/engine/RcsTextFile.h"
#include "revisions/engine/RevisionStorage.h"

class DataFile;
class RcsTextStorage;

// The body of the text at which the lexer stands, as lines.
class RcsStringLineReader : public RefCountedInterface<LineInputStream> {
public:
    explicit RcsStringLineReader(RcsLexer* lexer) : m_pLexer(lexer) {}
    // Skips what is left of the body, so the lexer always ends after it.
    ~RcsStringLineReader() override;

    bool isEOF() override { return m_bDone; }
    void readLine(String& line) override;
    int copyTo(OutputStream* out) override;

private:
    RcsLexer* m_pLexer;
    bool m_bDone = false;
};

class RcsRevisionText : public RefCountedInterface<RevisionText> {
public:
    explicit RcsRevisionText(RcsTextFile* file) : m_pFile(file) {}
    ~RcsRevisionText() override;

    LineInputStream* getText(Delta* target, Delta* logKeeper) override;
    LineInputStream* getText(Delta* target, unsigned char readLog) override;
    LineInputStream* nextText() override;
    Delta* currentRevision() override { return m_pCurrent; }
    void writeText(Delta* delta, InputStream* text, unsigned char asScript) override;
    // The new file that unchanged texts are copied into, or null.
    void setEcho(OutputStream* echo);

private:
    // Texts are found going forward only, in file order.
    LineInputStream* scan(Delta* target, bool readLog, Delta* logKeeper);

    RcsTextFile* m_pFile;
    Delta* m_pCurrent = nullptr;
    OutputStream* m_pEcho = nullptr;
};

class RcsTextStorage : public RefCountedInterface<RevisionStorage> {
public:
    // With an output stream the new file is written to it when the storage
    // is committed, and the stream is closed; released without commit, the
    // storage writes nothing.
    RcsTextStorage(const String& name, const String& workName, InputStream* in, OutputStream* out);
    ~RcsTextStorage() override;

    String getName() override { return m_strName; }
    String getWorkName() override { return m_strWorkName; }
    void load(DeltaArchive* archive) override;
    void revisionAdded(Delta* delta) override;
    void lockChanged(Delta* delta) override { m_pNoticed = delta; }
    RevisionText* openRevisionText() override;
    // Finishes the new archive and hands it to the caller's stream, which
    // is then closed; a failure is raised and the stream receives nothing.
    void commit() override;
    // Drops the new archive; the caller's stream receives nothing.
    void discard() override;
    void import(RevisionStorage*) override {}

    RcsTextFile* getTextFile() const { return m_pFile.get(); }

protected:
    // The new file is written from here on, into memory.
    void startOutput();
    // Writes what is left of the new file, hands it on and closes the
    // streams; when that fails, nothing has been handed on and the new
    // file is dropped.
    void finish();
    void completeNewFile();
    void dropOutput();
    void abandonOutput();
    void closeInput();
    void makeFile(DeltaArchive* archive);
    // Hands the finished new file on, head first.
    void writeOut();
    // Where the new file goes: the caller's stream, closed at the end.
    virtual void put(const unsigned char* data, size_t length);
    virtual void endOut();
    StreamByteArray* newFile() const;

    String m_strName;
    String m_strWorkName;
    InputStream* m_pInput = nullptr;
    // The new file in memory (a StreamByteArray), and the caller's stream
    // it goes to.
    OutputStream* m_pOutput = nullptr;
    OutputStream* m_pTarget = nullptr;
    std::unique_ptr<RcsTextFile> m_pFile;
    RcsRevisionText* m_pText = nullptr;
    bool m_bWritten = false;
    bool m_bAdded = false;
    Delta* m_pNoticed = nullptr;
};

// An archive file on disk: mode 0 reads, 1 and 3 write a new archive, 2
// reads the old one and writes the new one. A writer holds its lock file
// from opening to its end (and with flock); the archive behind a symbolic
// link is the one changed, and the link stays.
class RcsFileStorage : public RcsTextStorage {
public:
    // Writes the new archive into the held lock file when one is given;
    // `archivePath` is the file the work path leads to, `mode` the one the
    // new archive gets.
    RcsFileStorage(const String& name, const String& workPath, const String& archivePath, InputStream* in, int lockFd,
                   unsigned mode);
    ~RcsFileStorage() override;

    // Finishes the new file, flushes it to disk with the archive's mode and
    // renames it over the archive (never deleting first).
    void commit() override;
    // Removes the lock file; the archive stays as it was.
    void discard() override;

    String getLockPath() const;

private:
    void put(const unsigned char* data, size_t length) override;
    void endOut() override {}
    void closeLock();
    void discardLock();

    String m_strPath;
    int m_nLockFd;
    unsigned m_nMode;
    bool m_bEnded = false;
};

// The lock file GNU RCS takes for an archive, beside it: a ",v" archive's
// name behind a "," and without its last character ("f.c,v" gives
// ",f.c,"), any other name without its last character and followed by "_".
String rcsLockPath(const String& archive);

// Over streams the caller gives; the content is not checked.
RevisionStorage* openRcsArchiveFile(const String& name, const String& workName, InputStream* in, OutputStream* out);
// Over a file: null when it does not begin with "head" (in any case).
// Modes 0 and 2 read the archive; 1, 2 and 3 write the new one into the
// lock file, taken before anything is read: made new, or taken over when it
// is an empty one of ours that no living writer holds; while another
// writer (this program or GNU RCS) has it, the opening waits a few seconds
// for it and then raises ERcsArchive naming it. 1 and 3 make a new archive
// and refuse a file that holds bytes.
RevisionStorage* openRcsArchiveFile(const String& name, const String& path, int mode);
// The same over a data file, read through `in` when given (its first four
// bytes are looked at and put back); the caller opened `in` before the lock.
RevisionStorage* openRcsArchiveFile(const String& name, DataFile* file, int mode, InputStream* in);
// Modes 0 and 2 read the data file's own input stream, opened once the lock
// is held.
RevisionStorage* openRcsArchiveFile(const String& name, DataFile* file, int mode);
// The data file's input stream for the modes that read the archive (0 and
// 2), none for the others; ERcsArchive 8 when it cannot be read.
InputStreamPtr archiveInputOf(DataFile* file, int mode);
