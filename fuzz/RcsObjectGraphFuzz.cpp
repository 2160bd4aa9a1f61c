// libFuzzer target: reads arbitrary bytes as an object-graph revision
// archive. Bytes that begin as a compound file are opened as one, its
// "DeltaArchive" stream loaded and every revision's stored text read;
// other bytes are read as the "DeltaArchive" stream itself. What loads is
// then used: every revision found again by its number with its chain, the
// archive written as ",v" text and stored again. Damage is a clean ERcs
// exception; a crash, a hang, a sanitizer report or any other exception is
// a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "containers/StgParsers.h"
#include "filesets/FileSet.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsTextFile.h"
#include "revisions/engine/StgArchiveStorage.h"
#include "util/LinkedList.h"

namespace {

bool registerOnce() {
    registerRcsExceptionClasses();
    registerRevisionTreeClasses();
    registerFileSetClasses();
    registerStgEngineClasses();
    return true;
}

template <class F>
void expectingRcs(F&& step) {
    try {
        step();
    } catch (ERcs* e) {
        if (e->getMessage().isEmpty()) std::abort();
        Throwable::Delete(e);
    }
}

void useArchive(DeltaArchive* archive) {
    SmartObject<LinkedListObject> all = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
    archive->collectDeltas(all.get());
    for (__Position* pos = all->getFirstEntry(); pos;) {
        Delta* delta = static_cast<Delta*>(all->getNext(pos));
        expectingRcs([&] {
            SmartObject<LinkedListObject> chain = SmartObject<LinkedListObject>::adopt(new LinkedListObject());
            archive->getTree()->getRevisionList(delta->getDotNo(), chain.get());
            archive->findSymbol(delta->toString());
        });
    }
    expectingRcs([&] { archive->tipRev(); });
    expectingRcs([&] {
        RcsTextFile text(archive);
        OutputStreamPtr out = newByteArrayStream();
        text.setOutput(out.get());
        text.writeAdmin();
        text.writeBranch(archive->getTree());
        text.writeDescription();
    });
    OutputStreamPtr again = newByteArrayStream();
    Archive ar(again.get(), String("DeltaArchive"), 0);
    archive->serialize(ar);
}

void readTexts(RevisionStorage* storage) {
    Held<RevisionText> texts(storage->openRevisionText());
    for (int i = 0; i < 1000; ++i) {
        LineInputStream* next = nullptr;
        bool failed = true;
        expectingRcs([&] {
            next = texts->nextText();
            failed = false;
        });
        if (!next && !failed) break;
        if (!next) continue;
        Held<LineInputStream> text(next);
        String line;
        for (int n = 0; n < 100000 && !text->isEOF(); ++n) text->readLine(line);
    }
}

void readCompoundFile(const uint8_t* data, size_t size) {
    InputStreamPtr in = streamOver(data, size);
    SmartObject<DataFile> file = SmartObject<DataFile>::adopt(new DataFile(String("fuzz.stg")));
    RevisionStorage* storage = nullptr;
    expectingRcs([&] { storage = openStgArchiveFile(String("fuzz.stg"), file.get(), 0, in.get()); });
    if (!storage) return;
    Held<RevisionStorage> held(storage);
    SmartObject<DeltaArchive> archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    bool loaded = false;
    expectingRcs([&] {
        storage->load(archive.get());
        loaded = true;
    });
    if (!loaded) return;
    useArchive(archive.get());
    readTexts(storage);
}

void readArchiveStream(const uint8_t* data, size_t size) {
    InputStreamPtr in = streamOver(data, size);
    SmartObject<DeltaArchive> archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    bool loaded = false;
    expectingRcs([&] {
        loadArchiveStream(archive.get(), in.get());
        loaded = true;
    });
    if (loaded) useArchive(archive.get());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = registerOnce();
    (void)registered;
    static const unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (size >= 8 && std::memcmp(data, kSignature, 8) == 0)
        readCompoundFile(data, size);
    else
        readArchiveStream(data, size);
    return 0;
}
