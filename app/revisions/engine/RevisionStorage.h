// The engine's view of an opened archive file and of its texts. The engine
// never touches a file itself: a RevisionStorage fills a DeltaArchive,
// hands out a RevisionText through which the stored texts of revisions are
// read and written, and is told when the archive changes. Texts, working
// texts and edit scripts travel as lines through LineInputStream and
// LineOutputStream. All are plain reference-counted interface objects, not
// registered classes: the count starts at 1 and the last Release destroys.
#pragma once

#include <cstdint>

#include "core/Object.h"
#include "core/Uncounted.h"
#include "lang/String.h"

class Delta;
class DeltaArchive;
class InputStream;
class OutputStream;

// The reference count shared by the interface objects: QueryInterface
// answers every request with the generic failure, no other interface is
// offered.
template <class I>
using RefCountedInterface = SelfCounted<Refusing<E_FAIL, I>>;

// An interface reference that lets go when it leaves the scope.
template <class I>
class Held {
public:
    explicit Held(I* p = nullptr) : m_p(p) {}
    ~Held() { if (m_p) m_p->Release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    I* get() const { return m_p; }
    I* operator->() const { return m_p; }

private:
    I* m_p;
};

class LineInputStream : public IUnknown {
public:
    // True once the end has been met.
    virtual bool isEOF() = 0;
    // The next line without its line end; at the end what was left, and
    // isEOF becomes true.
    virtual void readLine(String& line) = 0;
    // Copies what remains; answers a line count where the form keeps one.
    virtual int copyTo(OutputStream* out) = 0;

protected:
    ~LineInputStream() = default;
};

class LineOutputStream : public IUnknown {
public:
    // The line's bytes, then a line end when newline is set.
    virtual void writeLine(const String& line, unsigned char newline) = 0;

protected:
    ~LineOutputStream() = default;
};

class RevisionText : public IUnknown {
public:
    // The stored text of target; logKeeper's log as held in memory is kept.
    virtual LineInputStream* getText(Delta* target, Delta* logKeeper) = 0;
    // The stored text of target, reading the logs passed on the way.
    virtual LineInputStream* getText(Delta* target, unsigned char readLog) = 0;
    // The next stored text in the archive's own order, or null at the end.
    virtual LineInputStream* nextText() = 0;
    virtual Delta* currentRevision() = 0;
    // Stores a revision's text, the full text or an edit script.
    virtual void writeText(Delta* delta, InputStream* text, unsigned char asScript) = 0;

protected:
    ~RevisionText() = default;
};

class RevisionStorage : public IUnknown {
public:
    virtual String getName() = 0;
    // The working name that the diff's temporary files are named after.
    virtual String getWorkName() = 0;
    virtual void load(DeltaArchive* archive) = 0;
    virtual void revisionAdded(Delta* delta) = 0;
    virtual void lockChanged(Delta* delta) = 0;
    // One reference for the caller.
    virtual RevisionText* openRevisionText() = 0;
    // Makes the written archive the archive file.
    virtual void commit() = 0;
    // Drops what was written.
    virtual void discard() = 0;
    virtual void import(RevisionStorage* source) = 0;

protected:
    ~RevisionStorage() = default;
};
