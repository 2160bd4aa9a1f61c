/*
 * Unpacks a gzip file into a memory file and packs a data file into a new gzip file.
 * DecompressGzipAction gets the packed bytes in place or by copying, passes them to
 * decompressBytes and reports a failure in the project log. CreateGzipAction asks for a target
 * path, writes through GzipWriter and shows the outcome. registerGzipParser files both actions
 * with a registry, and releaseGzipParser gives up the one that is held by a reference.
 */
#include "actions/GzipActions.h"

#include "filesets/FileType.h"
#include "actions/LogItems.h"
#include "actions/ObjectActionContext.h"
#include "actions/ObjectActions.h"
#include "actions/WrittenArchive.h"
#include "containers/Gzip.h"
#include "containers/InflateSink.h"
#include "io/FileSystem.h"
#include "io/MemoryFile.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Prompts.h"
#include "lang/Number.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(CreateGzipAction, CodeObject)
LARK_BEGIN_INTERFACE_MAP(CreateGzipAction, CodeObject)
LARK_INTERFACE(CreateGzipAction, IObjectAction)
LARK_INTERFACE(CreateGzipAction, IFileSetAction)
LARK_END_INTERFACE_MAP()

namespace GzipActionsLocal {
namespace {

DataFile* dataFileOf(ObjectActionContext* ctx) { return ctx ? dynamic_cast<DataFile*>(ctx->m_pObject) : nullptr; }

// Streams of memory files (a member of an opened archive) offer no bytes in
// place: they are copied first.
ByteArrayPtr readStreamIntoMemory(InputStream* stream) {
    // Copies in pieces of at most 65536 bytes until read gives zero or less. A stream of 150000
    // bytes that fills the buffer each time takes pieces of 65536, 65536 and 18928.
    OutputStreamPtr copy = newByteArrayStream();
    unsigned char buffer[65536];
    for (int n; (n = stream->read(buffer, 0, sizeof buffer)) > 0;) copy->write(buffer, 0, n);
    return ByteArrayPtr(copy.get());
}

// The type's entry is used without a test, so "gz" must be a known file type before a data file is
// asked about. A null file stops before the lookup.
bool isGzipType(DataFile* file) { return file && file->getTypeCode() == findFileType(String("gz"))->m_typeCode; }

}  // namespace
}  // namespace GzipActionsLocal

int32_t DecompressGzipAction::appliesTo(ObjectActionContext* ctx) { return GzipActionsLocal::isGzipType(GzipActionsLocal::dataFileOf(ctx)) ? 1 : 0; }

void DecompressGzipAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    DataFile* file = GzipActionsLocal::dataFileOf(ctx);
    if (!file) return;
    InputStreamPtr stream = file->getInputStream();
    // The file's own stream is preferred; the path is opened only when it offers none.
    if (!stream) stream = globalFileSystem()->openInputStream(file->getPath());
    if (!stream) return;
    // This asks the stream for its byte-array interface; null means the bytes cannot be had in
    // place.
    ByteArrayPtr bytes(stream.get());
    if (!bytes) bytes = GzipActionsLocal::readStreamIntoMemory(stream.get());
    try {
        decompressBytes(result, ctx, bytes.get());
    } catch (Throwable* e) {
        // A damaged file says why (with its path) in the log the user sees.
        ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
        // Without a log the same exception goes on to the caller, so it must not have been deleted
        // by this point.
        if (!log) throw;
        // The text is taken before the delete, which ends the exception object.
        log->addText(e->toString());
        Throwable::Delete(e);
        result = SmartObject<Object>();
    }
}

void DecompressGzipAction::decompressBytes(SmartObject<Object>& result, ObjectActionContext* ctx, IByteArray* bytes) {
    DataFile* file = GzipActionsLocal::dataFileOf(ctx);
    bool onDisk = false;
    // onDisk is filled in by decompressGzip and decides whether the log also says that the
    // unpacked data stayed on disk.
    SmartObject<MemDataFile> copy = file ? decompressGzip(file->getPath(), bytes, &onDisk) : SmartObject<MemDataFile>();
    ProjectLog* log = ctx && ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
    if (copy && onDisk && log) log->addText(keptOnDiskText(file->getPath(), copy->m_size));
    result = SmartObject<Object>(copy.get());
}

// A context without a data file also gives 1, since only a gzip file gives 3.
int32_t CreateGzipAction::objectState(ObjectActionContext* ctx) { return GzipActionsLocal::isGzipType(GzipActionsLocal::dataFileOf(ctx)) ? 3 : 1; }

void CreateGzipAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    if (DataFile* file = GzipActionsLocal::dataFileOf(ctx)) createGzip(file, ctx);
    result = SmartObject<Object>(makeObject<Integer>(1).get());
}

void CreateGzipAction::createGzip(DataFile* file, ObjectActionContext* ctx) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return;
    prompt->setMode(FileDialog::SAVE);
    // The proposed name keeps the old extension: "notes.txt" becomes "notes.txt.gz".
    prompt->setFile(file->getPath() + String(".gz"));
    prompt->show();
    String path = prompt->getPath();
    if (path.isEmpty()) return;
    // The archive is written beside the chosen file and replaces it only
    // when complete; a failure (a full disk, a folder that cannot be
    // written) leaves the old file and is shown.
    try {
        GzipWriter writer;
        writer.writeDataFile(file, path);
        // Reached only when writeDataFile has returned normally, so the length belongs to a
        // finished archive.
        showWrittenArchive(ctx, file->getParent(), path, 1, writer.getLength());
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
}

namespace GzipActionsLocal {
namespace {
// The one "gzip" action, made by the first registration with a registry.
CreateGzipAction* s_create = nullptr;
}  // namespace
}  // namespace GzipActionsLocal

void registerGzipParser(IActionRegistry* registry) {
    static DecompressGzipAction s_decompress;
    // Runs before the null test, so a call without a registry still registers the classes.
    registerGzipClasses();
    if (!registry) return;
    // Every registry filed gets both actions, not only the first one.
    s_decompress.m_pRegistry = registry;
    registry->addAction(&s_decompress);
    if (!GzipActionsLocal::s_create) {
        // The class, its block size and its interface map are set up before the first object is
        // made.
        CreateGzipAction::initClass();
        CreateGzipAction::s_class.setElementsPerBlock(4);
        CreateGzipAction::s_interfaceMap.registerInterfaceMap();
        // detach leaves one reference in s_create, the one releaseGzipParser gives back.
        GzipActionsLocal::s_create = makeObject<CreateGzipAction>().detach();
    }
    // The object has two interface parts, and each cast picks the part that the registry call
    // expects.
    registry->addAction(static_cast<IObjectAction*>(GzipActionsLocal::s_create));
    registry->setFileSetAction(static_cast<IFileSetAction*>(GzipActionsLocal::s_create));
}

void releaseGzipParser() {
    if (GzipActionsLocal::s_create) GzipActionsLocal::s_create->Release();
    // Clearing the pointer makes a second release do nothing and lets a later registration make a
    // new action.
    GzipActionsLocal::s_create = nullptr;
}
