// libFuzzer target: reads arbitrary bytes as an RCS ",v" archive, then
// every stored text in file order, writes the archive again over the same
// bytes (a lock-only rewrite, committed), and rebuilds its first revisions
// along their chains. Syntax faults are clean ERcs exceptions; a crash, a
// hang, a sanitizer report or any other exception is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsExpand.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/RevisionTree.h"
#include "util/LinkedList.h"

namespace {

// Copies the bytes into a fresh in-memory stream, then asks that same object for its input
// interface, so the returned pointer alone keeps the stream alive. With size 0 the write is
// skipped and the stream stays empty.
InputStreamPtr streamOf(const uint8_t* data, size_t size) {
    OutputStreamPtr out = newByteArrayStream();
    if (size) out->write(data, 0, static_cast<int>(size));
    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    in->reset();
    return in;
}

// Rebuilds the first revisions of the archive along their chains, with
// their keywords expanded, each over a storage of its own.
void rebuildRevisions(const uint8_t* data, size_t size) {
    // This first load only supplies the list of revisions; the rebuilding below works on separate
    // archives.
    SmartObject<DeltaArchive> archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    {
        InputStreamPtr in = streamOf(data, size);
        RevisionStorage* storage = openRcsArchiveFile(String("f,v"), String("f"), in.get(), nullptr);
        try {
            storage->load(archive.get());
        } catch (ERcs* e) {
            Throwable::Delete(e);
            // The storage is a raw pointer released by hand, so this early return needs its own
            // release.
            storage->Release();
            return;
        }
        storage->Release();
    }
    SmartObject<LinkedListObject> deltas = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    archive->collectDeltas(deltas.get());
    int built = 0;
    // getNext moves pos on, so the loop header only counts. Of 20 revisions, the first 8 in the
    // list are rebuilt, built running from 0 to 7.
    for (__Position* pos = deltas->getFirstEntry(); pos && built < 8; ++built) {
        Delta* delta = static_cast<Delta*>(deltas->getNext(pos));
        InputStreamPtr in = streamOf(data, size);
        SmartObject<DeltaArchive> again = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
        RevisionStorage* storage = openRcsArchiveFile(String("f,v"), String("f"), in.get(), nullptr);
        // Declared outside the try so that the release after the catch also runs when a rebuild
        // throws halfway; it stays null if loading fails or no target is found.
        RevisionText* text = nullptr;
        try {
            storage->load(again.get());
            SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
            // The delta belongs to the first archive, so its number is used to find its
            // counterpart and chain in the freshly loaded one.
            const DotNo number = delta->getNumber();
            Delta* target = again->getTree()->getRevisionList(&number, chain.get());
            if (target) {
                text = storage->openRevisionText();
                OutputStreamPtr out = newByteArrayStream();
                RcsExpand expand(String("f,v"), again.get(), 0);
                expand.buildRevision(text, chain.get(), target, out.get(), 1);
            }
        } catch (ERcs* e) {
            // A refusal must carry a message; an ERcs with an empty one aborts and so counts as a
            // fault.
            if (e->getMessage().isEmpty()) std::abort();
            Throwable::Delete(e);
        }
        if (text) text->Release();
        storage->Release();
    }
}

// Without rewrite, the storage gets no output stream and each stored text is read line by line;
// with it, the archive is locked at its head and committed to out.
void readAll(const uint8_t* data, size_t size, bool rewrite) {
    SmartObject<DeltaArchive> archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    InputStreamPtr in = streamOf(data, size);
    OutputStreamPtr out = newByteArrayStream();
    RevisionStorage* storage =
        openRcsArchiveFile(String("f,v"), String("f"), in.get(), rewrite ? out.get() : nullptr);
    try {
        storage->load(archive.get());
        if (!rewrite) {
            RevisionText* text = storage->openRevisionText();
            try {
                while (LineInputStream* body = text->nextText()) {
                    // Releases the body at the end of each pass, also when readLine throws.
                    struct Release {
                        LineInputStream* p;
                        ~Release() { p->Release(); }
                    } release{body};
                    String line;
                    // Stops after 100000 lines even if the body never reports its end.
                    for (int i = 0; i < 100000 && !body->isEOF(); ++i) body->readLine(line);
                }
            } catch (ERcs* e) {
                // The outer handler cannot see text, so it is released here before the exception
                // goes on to the message check.
                text->Release();
                throw;
            }
            text->Release();
        } else {
            // An archive without a head revision skips the lock change but is still committed.
            if (Delta* head = archive->getTree()->getHeadDelta()) storage->lockChanged(head);
            storage->commit();
        }
    } catch (ERcs* e) {
        if (e->getMessage().isEmpty()) std::abort();
        Throwable::Delete(e);
    }
    storage->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAll(data, size, false);
    readAll(data, size, true);
    rebuildRevisions(data, size);
    return 0;
}
