// libFuzzer target: reads arbitrary bytes as a compound file (every entry
// of the directory tree, every stream's bytes, every chain's views, the
// folder tree and its files, the structure view), then
// creates, writes, renames and deletes entries in a copy. A crash, a
// sanitizer report or a hang is a fault; an exception is an answer.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "containers/Stg.h"
#include "containers/StgParsers.h"
#include "FuzzSupport.h"
#include "io/MemoryFile.h"
#include "lang/Throwable.h"

namespace {

bool registerOnce() {
    registerBinaryParserClasses();
    registerFileSetClasses();
    registerStgEngineClasses();
    return true;
}

SmartObject<ObjectStg> bind(const uint8_t* data, size_t size) {
    SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
    if (size) bytes->write(data, 0, static_cast<int>(size));
    SmartObject<ObjectStg> stg = makeObject<ObjectStg>();
    stg->init(String("fuzz.stg"), bytes.get());
    if (!stg->bindHeader()) return SmartObject<ObjectStg>();
    stg->readDirectory();
    return stg;
}

void readEverything(ObjectStg* stg) {
    std::vector<uint8_t> buffer(4096);
    stg->forEachEntry(0, [&](int32_t id, int32_t) {
        stg->entryName(id);
        StgStream* stream = stg->getStream(id);
        if (!stream) return;
        stream->toString();
        for (uint32_t at = 0; at < stream->getSize() && at < (1u << 20);) {
            uint32_t n = stream->read(at, buffer.data(), static_cast<uint32_t>(buffer.size()));
            if (n == 0) break;
            at += n;
        }
        walkTree(stream, 0);
    });
}

// The folder tree over the file, every file read through it.
void readTree(FileSet* set, int depth) {
    if (!set || depth > 64) return;
    if (LinkedListObject* files = set->getFiles()) {
        unsigned char buffer[4096];
        for (__Position* pos = files->getFirstEntry(); pos;) {
            InputStreamPtr stream = static_cast<DataFile*>(files->getNext(pos))->getInputStream();
            while (stream && stream->read(buffer, 0, sizeof buffer) > 0) {
            }
        }
    }
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) readTree(static_cast<FileSet*>(sets->getNext(pos)), depth + 1);
}

void changeEntries(ObjectStg* stg) {
    int32_t storage = stg->createStorage(String("Fuzz"), 0);
    int32_t stream = stg->createStreamEntry(String("data"), storage, 100);
    static const uint8_t s_bytes[200] = {1, 2, 3};
    if (StgStream* open = stg->getStream(stream)) open->write(0, s_bytes, sizeof s_bytes);
    stg->renameEntry(stream, String("renamed"), storage);
    stg->deleteEntry(stream, storage);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = registerOnce();
    (void)registered;
    try {
        SmartObject<StreamByteArray> bytes = makeObject<StreamByteArray>();
        if (size) bytes->write(data, 0, static_cast<int>(size));
        SmartObject<ParserStg> parser = makeObject<ParserStg>();
        parser->setByteArray(bytes.get());
        SmartObject<Object> parsed = parser->parse(String("fuzz.stg"));
        if (ObjectStg* stg = dynamic_cast<ObjectStg*>(parsed.get())) {
            readEverything(stg);
            readTree(rootFileSetOf(stg), 0);
        }
        SmartObject<ViewerStg> viewer = makeObject<ViewerStg>();
        viewer->setByteArray(bytes.get());
        walkTree(viewer->parse(String("fuzz.stg")), 0);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    try {
        if (SmartObject<ObjectStg> stg = bind(data, size)) changeEntries(stg);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    return 0;
}
