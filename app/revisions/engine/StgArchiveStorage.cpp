/*
 * Keeps a revision archive inside a compound file and gives its texts back as line streams.
 * Opening parses the file into an ObjectStg, and the storage then works on that object's root file
 * set. load fills a DeltaArchive and remembers it, noteChange and writePending record changes in
 * memory, and commit writes texts, then removals, then the archive stream. StgRevisionText reads
 * through the storage, so it sees pending texts before those in the file. A commit with changes
 * needs the archive to be known, either from load or import or from a changed delta's trunk.
 */
#include "revisions/engine/StgArchiveStorage.h"

#include <set>
#include <strings.h>

#include "archive/Archive.h"
#include "containers/StgParsers.h"
#include "filesets/FileSet.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RcsTextStorage.h"
#include "util/LinkedList.h"

using rcs::Branch;

namespace {

const String kArchiveStream("DeltaArchive");

// Runs an archive-stream step; what it raises becomes an ERcsArchive with
// its message.
template <class F>
void asArchiveError(F&& step) {
    // An ERcs passes through unchanged, so its class and error code still reach callers that
    // choose by them. Anything else derived from Throwable is turned into an ERcsArchive.
    try {
        step();
    } catch (ERcs*) {
        throw;
    } catch (Throwable* e) {
        // The message is copied out before Delete, because the exception object is gone when the
        // new one is built.
        const String message = e->getMessage();
        Throwable::Delete(e);
        throw new ERcsArchive(message.isEmpty() ? String("Damaged archive") : message);
    }
}

}  // namespace

void loadArchiveStream(DeltaArchive* archive, InputStream* in) {
    asArchiveError([&] {
        Archive ar(in, kArchiveStream, Archive::kLoading);
        archive->serialize(ar);
    });
}

// ---------------------------------------------------------------------------
// StgArchiveStorage

StgArchiveStorage::StgArchiveStorage(const String& name, DataFile* file, ObjectStg* stg, bool writable)
    : m_strName(name), m_pFile(file), m_pStg(stg), m_pRoot(rootFileSetOf(stg)), m_bWritable(writable) {
    // m_pRoot is a plain pointer into the compound file, so this reference must last as long as
    // the storage does.
    if (m_pStg) m_pStg->AddRef();
}

StgArchiveStorage::~StgArchiveStorage() {
    if (m_pStg) m_pStg->Release();
}

String StgArchiveStorage::getWorkName() { return m_pFile ? m_pFile->getPath() : String(); }

// Both a missing stream and one that gives no input raise code 8. m_pArchive is set only after the
// whole stream has been read, so a failed load does not replace the archive remembered earlier.
// The storage then shares the caller's archive object, and commit saves whatever state that object
// has by then.
void StgArchiveStorage::load(DeltaArchive* archive) {
    DataFile* stream = m_pRoot ? m_pRoot->findFile(kArchiveStream) : nullptr;
    if (!stream) throw new ERcsArchive(8);
    // A stream the compound file cannot hand out (a damaged chain, bad
    // compressed bytes) is a damaged archive like any other.
    InputStreamPtr in;
    asArchiveError([&] { in = stream->getInputStream(); });
    if (!in) throw new ERcsArchive(8);
    loadArchiveStream(archive, in.get());
    m_pArchive = SmartObject<DeltaArchive>(archive);
}

// A newly made archive is never loaded, so m_pArchive is still null when its first revision
// arrives. The archive is then found through the delta's main branch. Without this step commit
// would refuse the change as read-only.
void StgArchiveStorage::noteChange(Delta* delta) {
    m_bChanged = true;
    if (m_pArchive || !delta) return;
    Branch* trunk = delta->getMainBranch();
    if (DeltaArchive* archive = trunk ? static_cast<MainBranch*>(trunk)->getArchive() : nullptr)
        m_pArchive = SmartObject<DeltaArchive>(archive);
}

RevisionText* StgArchiveStorage::openRevisionText() { return new StgRevisionText(this); }

// The pointer leads into the map, so it holds only until that text is written again, or until
// commit or discard clears the map.
const std::string* StgArchiveStorage::pendingText(const String& number) const {
    auto found = m_pending.find(number.c_str());
    return found == m_pending.end() ? nullptr : &found->second;
}

void StgArchiveStorage::writePending(Delta* delta, InputStream* text) {
    SmartObject<StreamByteArray> bytes = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
    RcsExpand::copyStream(text, bytes.get());
    // The text is stored with its explicit length, so zero bytes inside it survive. A second text
    // for the same number replaces the first.
    m_pending[delta->toString().c_str()] =
        std::string(reinterpret_cast<const char*>(bytes->getData()), static_cast<size_t>(bytes->getLength()));
    m_bChanged = true;
}

void StgArchiveStorage::writeStream(const String& name, const unsigned char* data, int length) {
    DataFile* file = m_pRoot->getOrCreateFile(name);
    OutputStreamPtr out = file ? file->getOutputStream() : OutputStreamPtr();
    if (!out) throw new ERcsArchive(String("Cannot write the stream ") + name);
    // An empty text still gets its stream, just with no bytes in it, so the revision can be found
    // later.
    if (length > 0) out->write(data, 0, length);
    out->close();
}

void StgArchiveStorage::save(DeltaArchive* archive) {
    DataFile* stream = m_pRoot->getOrCreateFile(kArchiveStream);
    OutputStreamPtr out = stream ? stream->getOutputStream() : OutputStreamPtr();
    if (!out) throw new ERcsArchive(String("Cannot write the stream ") + kArchiveStream);
    asArchiveError([&] {
        {
            // The inner braces end the Archive before the stream is closed, so whatever it does on
            // destruction still has an open stream to write to.
            Archive ar(out.get(), kArchiveStream, 0);
            archive->serialize(ar);
        }
        out->close();
    });
}

// With nothing changed this returns before the writable check, so a read-only storage can be
// committed harmlessly. The changed flag falls only after save, so a commit that raises midway
// still counts as having changes.
void StgArchiveStorage::commit() {
    if (!m_bChanged) return;
    if (!m_bWritable || !m_pRoot || !m_pArchive) throw new ERcsArchive(String("Archive is read-only: ") + getWorkName());
    for (const auto& [number, text] : m_pending)
        writeStream(String(number.c_str()), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    // Reached only when every pending text has been written; an exception in the loop leaves the
    // map whole.
    m_pending.clear();
    // Streams of revisions that left the tree go with them.
    SmartObject<LinkedListObject> kept = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    m_pArchive->collectDeltas(kept.get());
    // The numbers still in the tree are gathered first. If the tree holds 1.1 and 1.2 while the
    // file has streams 1.1, 1.2 and 1.3, only 1.3 is dropped.
    std::set<std::string> numbers;
    for (__Position* pos = kept->getFirstEntry(); pos;) numbers.insert(kept->getNext(pos)->toString().c_str());
    // Removal waits until the walk is over, because taking files out of the list would disturb the
    // position being followed.
    std::vector<DataFile*> gone;
    if (LinkedListObject* files = m_pRoot->getLoadedFiles())
        for (__Position* pos = files->getFirstEntry(); pos;) {
            DataFile* file = static_cast<DataFile*>(files->getNext(pos));
            // The number test leaves the "DeltaArchive" stream and others not named like a
            // revision alone.
            if (isRevisionNumber(file->m_strFileName) && !numbers.count(file->m_strFileName.c_str())) gone.push_back(file);
        }
    for (DataFile* file : gone) {
        // This hold keeps the file object alive through both calls, even if the set drops its own
        // reference.
        SmartObject<DataFile> keep(file);
        file->deleteFile();
        m_pRoot->removeFile(file);
    }
    save(m_pArchive.get());
    m_bChanged = false;
}

// Copies another storage's archive and texts into this file at once, without waiting for commit or
// using the pending map. The source is loaded first, since its text walk may depend on the loaded
// archive. m_pArchive changes only at the end, so an import that raises leaves the previous one in
// place.
void StgArchiveStorage::import(RevisionStorage* source) {
    if (!m_bWritable || !m_pRoot) throw new ERcsArchive(String("Archive is read-only: ") + getWorkName());
    m_pImport = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    source->load(m_pImport.get());
    Held<RevisionText> texts(source->openRevisionText());
    // Each text belongs to the revision that currentRevision names at that moment, so it must be
    // copied before the next call to nextText.
    while (LineInputStream* next = texts->nextText()) {
        Held<LineInputStream> text(next);
        Delta* delta = texts->currentRevision();
        DataFile* file = m_pRoot->getOrCreateFile(delta->toString());
        OutputStreamPtr out = file ? file->getOutputStream() : OutputStreamPtr();
        if (!out) throw new ERcsArchive(String("Cannot write the stream ") + delta->toString());
        text->copyTo(out.get());
        out->close();
    }
    save(m_pImport.get());
    m_pArchive = m_pImport;
}

// ---------------------------------------------------------------------------
// StgRevisionText

StgRevisionText::StgRevisionText(StgArchiveStorage* storage) : m_pStorage(storage) { m_pStorage->AddRef(); }

StgRevisionText::~StgRevisionText() { m_pStorage->Release(); }

// Looks among the pending texts first, so a revision written but not yet committed can be read
// back. Only then is the file searched, and only for names that are revision numbers.
LineInputStream* StgRevisionText::open(Delta* target) {
    m_pCurrent = target;
    const String number = target->toString();
    if (const std::string* text = m_pStorage->pendingText(number)) {
        SmartObject<StreamByteArray> bytes = SmartObject<StreamByteArray>::adopt(new StreamByteArray());
        if (!text->empty()) bytes->write(reinterpret_cast<const unsigned char*>(text->data()), 0, static_cast<int>(text->size()));
        // Rewinds the array after writing, so that the reader starts at the first byte.
        bytes->reset();
        return new StreamLineReader(static_cast<InputStream*>(bytes.get()));
    }
    FileSet* root = m_pStorage->getRoot();
    DataFile* file = root && isRevisionNumber(number) ? root->findFile(number) : nullptr;
    InputStreamPtr in;
    if (file) asArchiveError([&] { in = file->getInputStream(); });
    if (!in) throw new ERcsLex(9, number);
    return new StreamLineReader(in.get());
}

// The list of revisions is taken on the first call and kept, so revisions added during a walk do
// not appear in it. A storage that knows no archive gives an empty list, and the walk ends at
// once.
LineInputStream* StgRevisionText::nextText() {
    if (!m_revisions) {
        m_revisions = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
        if (DeltaArchive* archive = m_pStorage->getArchive()) archive->collectDeltas(m_revisions.get());
        m_pNext = m_revisions->getFirstEntry();
    }
    if (!m_pNext) return nullptr;
    return open(static_cast<Delta*>(m_revisions->getNext(m_pNext)));
}

// ---------------------------------------------------------------------------
// Opening

namespace {

SmartObject<ObjectStg> parseStg(DataFile* file, InputStream* in) {
    ByteArrayPtr bytes(in);
    if (!bytes) return openStgFileSet(file, nullptr);
    SmartObject<ParserStg> parser = makeObject<ParserStg>();
    parser->setByteArray(bytes.get());
    SmartObject<Object> parsed = parser->parse(file->getPath());
    // A parse that yields some other kind of object gives null here, which the caller reads as
    // "not a compound file".
    return SmartObject<ObjectStg>(dynamic_cast<ObjectStg*>(parsed.get()));
}

}  // namespace

RevisionStorage* openStgArchiveFile(const String& name, DataFile* file, int mode) {
    if (!file) throw new ERcsArchive(8);
    if (mode == 3) {
        // An existing file of length 0 is accepted, so an empty placeholder can become an archive.
        if (file->exists() && file->getLength() > 0)
            throw new ERcsArchive(String("Archive already exists: ") + file->getPath());
        SmartObject<ObjectStg> stg = createStgFile(file->getPath());
        if (!stg || !rootFileSetOf(stg)) throw new ERcsArchive(8);
        stg->setWritable(true);
        stg->setCompressed(true);
        return new StgArchiveStorage(name, file, stg.get(), true);
    }
    InputStreamPtr in = file->getInputStream();
    if (!in) throw new ERcsArchive(8);
    return openStgArchiveFile(name, file, mode, in.get());
}

RevisionStorage* openStgArchiveFile(const String& name, DataFile* file, int mode, InputStream* in) {
    if (!file || !in) return nullptr;
    SmartObject<ObjectStg> stg;
    // A parse failure is answered with null rather than raised, so that openArchiveFile can decide
    // what a file of neither form means.
    try {
        stg = parseStg(file, in);
    } catch (Throwable* e) {
        Throwable::Delete(e);
        return nullptr;
    }
    if (!stg || !rootFileSetOf(stg)) return nullptr;
    // Mode 0 is the reading mode; with every other mode both the compound file and the storage
    // accept changes.
    if (mode != 0) stg->setWritable(true);
    return new StgArchiveStorage(name, file, stg.get(), mode != 0);
}

RevisionStorage* openArchiveFile(const String& name, DataFile* file, int mode) {
    InputStreamPtr in = archiveInputOf(file, mode);
    // Null from one form means "try the next", while an exception from it ends the search. Only
    // when both give null is code 8 raised.
    if (RevisionStorage* text = openRcsArchiveFile(name, file, mode, in.get())) return text;
    if (RevisionStorage* graph = openStgArchiveFile(name, file, mode, in.get())) return graph;
    throw new ERcsArchive(8);
}
