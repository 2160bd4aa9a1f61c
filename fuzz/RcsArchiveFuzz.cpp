// libFuzzer target: reads arbitrary bytes as an RCS ",v" archive, then
// every stored text in file order, and writes the archive again over the
// same bytes (a lock-only rewrite). Syntax faults are clean ERcs
// exceptions; a crash, a hang, a sanitizer report or any other exception
// is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsTextStorage.h"

namespace {

InputStreamPtr streamOf(const uint8_t* data, size_t size) {
    OutputStreamPtr out = newByteArrayStream();
    if (size) out->write(data, 0, static_cast<int>(size));
    InputStreamPtr in(static_cast<IUnknown*>(out.get()));
    in->reset();
    return in;
}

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
                    struct Release {
                        LineInputStream* p;
                        ~Release() { p->Release(); }
                    } release{body};
                    String line;
                    for (int i = 0; i < 100000 && !body->isEOF(); ++i) body->readLine(line);
                }
            } catch (ERcs* e) {
                text->Release();
                throw;
            }
            text->Release();
        } else if (Delta* head = archive->getTree()->getHeadDelta()) {
            storage->lockChanged(head);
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
    return 0;
}
