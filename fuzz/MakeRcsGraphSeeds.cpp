// Writes the seed corpus of the object-graph archive fuzz target with the
// engine's own writer: "DeltaArchive" streams of a tree with branches,
// symbols, locks and an access list, of an empty archive and of three
// damaged graphs, and a whole compound file imported from a ",v" text.
// Usage: MakeRcsGraphSeeds <folder>
#include <fstream>
#include <cstdio>
#include <string>

#include "archive/Archive.h"
#include "containers/StgParsers.h"
#include "filesets/FileSet.h"
#include "io/MemoryFile.h"
#include "revisions/engine/RcsExceptions.h"
#include "revisions/engine/RcsTextStorage.h"
#include "revisions/engine/StgArchiveStorage.h"

using rcs::Branch;

namespace {

const char kTextArchive[] =
    "head\t1.3;\naccess\n\tann;\nsymbols\n\tREL:1.2\n\tBR:1.2.1;\nlocks\n\tann:1.3; strict;\ncomment\t@# @;\n\n\n"
    "1.3\ndate\t2024.01.03.10.00.00;\tauthor ann;\tstate Exp;\nbranches;\nnext\t1.2;\n\n"
    "1.2\ndate\t2024.01.02.10.00.00;\tauthor ann;\tstate Exp;\nbranches\n\t1.2.1.1;\nnext\t1.1;\n\n"
    "1.1\ndate\t2024.01.01.10.00.00;\tauthor ann;\tstate Exp;\nbranches;\nnext\t;\n\n"
    "1.2.1.1\ndate\t2024.01.04.10.00.00;\tauthor bob;\tstate Exp;\nbranches;\nnext\t1.2.1.2;\n\n"
    "1.2.1.2\ndate\t2024.01.05.10.00.00;\tauthor bob;\tstate Rel;\nbranches;\nnext\t;\n\n\n"
    "desc\n@seed@\n\n\n"
    "1.3\nlog\n@third @@ log\n@\ntext\n@one\ntwo\nthree\n@\n\n\n"
    "1.2\nlog\n@second\n@\ntext\n@d3 1\n@\n\n\n"
    "1.1\nlog\n@first\n@\ntext\n@d2 1\n@\n\n\n"
    "1.2.1.1\nlog\n@branch\n@\ntext\n@a2 1\nside\n@\n\n\n"
    "1.2.1.2\nlog\n@branch two\n@\ntext\n@d1 1\n@\n";

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps each byte as given; text mode would change line ends on Windows.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string streamOf(DeltaArchive* archive) {
    OutputStreamPtr out = newByteArrayStream();
    {
        // The inner block ends the archive's life before the stream's bytes are taken below.
        Archive ar(out.get(), String("DeltaArchive"), 0);
        archive->serialize(ar);
    }
    StreamByteArray* bytes = dynamic_cast<StreamByteArray*>(CodeObject::cast(out.get()));
    // The length is passed along because the stream is binary: a zero byte would otherwise end the
    // string early. The result is a copy, so it outlives the stream.
    return std::string(reinterpret_cast<const char*>(bytes->getData()), static_cast<size_t>(bytes->getLength()));
}

SmartObject<DeltaArchive> loadText() {
    OutputStreamPtr bytes = newByteArrayStream();
    // The "- 1" leaves out the literal's closing zero, which is no part of the ",v" text.
    bytes->write(reinterpret_cast<const unsigned char*>(kTextArchive), 0, static_cast<int>(sizeof kTextArchive - 1));
    InputStreamPtr in(static_cast<IUnknown*>(bytes.get()));
    in->reset();
    SmartObject<DeltaArchive> archive = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    // Locals are destroyed in reverse order, so the texts go before the storage, and the storage
    // before the input stream it was opened on.
    Held<RevisionStorage> storage(openRcsArchiveFile(String("f,v"), String("f"), in.get(), nullptr));
    storage->load(archive.get());
    // The texts are run through until null comes back. Each stream handed out belongs to this
    // loop, which releases it unread.
    Held<RevisionText> texts(storage->openRevisionText());
    while (LineInputStream* text = texts->nextText()) text->Release();
    return archive;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: MakeRcsGraphSeeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    // Registration comes before any archive is loaded or serialized.
    registerRcsExceptionClasses();
    registerRevisionTreeClasses();
    registerFileSetClasses();
    registerStgEngineClasses();

    writeFile(folder + "/stream-tree", streamOf(loadText().get()));
    SmartObject<DeltaArchive> empty = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    writeFile(folder + "/stream-empty", streamOf(empty.get()));

    SmartObject<DeltaArchive> wrongClass = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    wrongClass->initHead(nullptr);
    SmartObject<Branch> stray = SmartObject<Branch>::adopt(new Branch());
    // The list takes a Branch as readily as a Delta, so the odd entry is put in through the normal
    // call and written by the normal writer.
    wrongClass->getTree()->getDeltas()->addLast(stray.get());
    writeFile(folder + "/stream-wrong-class", streamOf(wrongClass.get()));

    // A fresh load, so the change below is made to a graph of its own.
    SmartObject<DeltaArchive> twice = loadText();
    Delta* head = twice->getTree()->getHeadDelta();
    // The head delta is already in the loaded tree; adding it to this list as well makes the
    // stream reach one object in two ways. The static_cast checks nothing and relies on the tail
    // delta's parent being a Branch.
    static_cast<Branch*>(twice->getTree()->getTailDelta()->getParent())->getDeltas()->addLast(head);
    writeFile(folder + "/stream-listed-twice", streamOf(twice.get()));

    SmartObject<DeltaArchive> badNumber = SmartObject<DeltaArchive>::adopt(new DeltaArchive());
    // A revision number is digits and dots; the "/x" breaks that form.
    DotNo odd(String("1.1/x"));
    badNumber->getTree()->initHead(&odd);
    writeFile(folder + "/stream-bad-number", streamOf(badNumber.get()));

    // The compound file: made where it is written, then moved into place.
    SmartObject<RootFileSet> root = SmartObject<RootFileSet>::adopt(new RootFileSet(String(folder.c_str()), nullptr));
    SmartObject<DataFile> file = SmartObject<DataFile>::adopt(new DataFile(String("graph-archive.stg")));
    // The file has only a bare name and the root set holds the folder, so it joins the set before
    // a storage is opened on it.
    root->addFile(file.get());
    OutputStreamPtr bytes = newByteArrayStream();
    bytes->write(reinterpret_cast<const unsigned char*>(kTextArchive), 0, static_cast<int>(sizeof kTextArchive - 1));
    InputStreamPtr in(static_cast<IUnknown*>(bytes.get()));
    in->reset();
    Held<RevisionStorage> source(openRcsArchiveFile(String("f,v"), String("f"), in.get(), nullptr));
    Held<RevisionStorage> graph(openStgArchiveFile(String("graph-archive.stg"), file.get(), 3));
    graph->import(source.get());
    // The commit follows the import, so it covers all the revisions taken over from the text.
    graph->commit();
    return 0;
}
