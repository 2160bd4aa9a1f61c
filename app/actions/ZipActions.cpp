#include "actions/ZipActions.h"

#include "actions/LogItems.h"
#include "actions/ObjectActionContext.h"
#include "actions/ObjectActions.h"
#include "actions/WrittenArchive.h"
#include "containers/InflateSink.h"
#include "containers/Zip.h"
#include "containers/ZipWriter.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Prompts.h"
#include "lang/Number.h"
#include "lang/Throwable.h"

LARK_IMPLEMENT_CLASS(CompressZipAction, CodeObject)
LARK_BEGIN_INTERFACE_MAP(CompressZipAction, CodeObject)
LARK_INTERFACE(CompressZipAction, IObjectAction)
LARK_INTERFACE(CompressZipAction, IFileSetAction)
LARK_END_INTERFACE_MAP()

namespace {

// The archive behind a data file of an opened archive's tree, or null.
ObjectZip* archiveOf(Object* object) {
    ZipDataFile* file = dynamic_cast<ZipDataFile*>(object);
    if (!file || !dynamic_cast<RootZipFileSet*>(file->getRoot())) return nullptr;
    SmartObject<IFileSetActions> driver = file->getType();
    ZipFileSetType* type = dynamic_cast<ZipFileSetType*>(driver.get());
    return type ? type->m_archive : nullptr;
}

}  // namespace

int32_t DecompressZipAction::appliesTo(ObjectActionContext* ctx) {
    ZipDataFile* file = ctx ? dynamic_cast<ZipDataFile*>(ctx->m_pObject) : nullptr;
    return file && dynamic_cast<RootZipFileSet*>(file->getRoot()) ? 1 : 0;
}

// The copy is made from the entry itself; nothing else is read first.
void DecompressZipAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    ObjectZip* archive = ctx ? archiveOf(ctx->m_pObject) : nullptr;
    if (!archive) return;
    SmartObject<MemDataFile> copy;
    try {
        bool onDisk = false;
        copy = archive->decompressEntry(static_cast<DataFile*>(ctx->m_pObject), &onDisk);
        ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
        if (copy && onDisk && log) log->addText(keptOnDiskText(copy->getPath(), copy->m_size));
    } catch (Throwable* e) {
        // A damaged entry says why (its message names it) in the log the
        // user sees.
        ProjectLog* log = ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr;
        if (!log) throw;
        log->addText(e->toString());
        Throwable::Delete(e);
    }
    result = SmartObject<Object>(copy.get());
}

void CompressZipAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    FileSet* set = ctx ? dynamic_cast<FileSet*>(ctx->m_pObject) : nullptr;
    if (set) compressFileSet(set, ctx);
    result = SmartObject<Object>::adopt(new Integer(set ? 0 : -1));
}

void CompressZipAction::performOnFileSet(ObjectActionContext* ctx) {
    FileSet* set = ctx ? dynamic_cast<FileSet*>(ctx->m_pObject) : nullptr;
    if (set) compressFileSet(set, ctx);
}

void CompressZipAction::compressFileSet(FileSet* set, ObjectActionContext* ctx) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return;
    prompt->setMode(FileDialog::SAVE);
    prompt->setFile(set->getPath() + String(".zip"));
    prompt->show();
    String path = prompt->getPath();
    if (path.isEmpty()) return;
    // The archive is written beside the chosen file and replaces it only
    // when complete; a failure (a full disk, a folder that cannot be
    // written) leaves the old file and is shown.
    try {
        ZipWriter writer;
        writer.writeFileSet(set, path);
        showWrittenArchive(ctx, set, path, writer.getEntryCount(), writer.getLength());
    } catch (Throwable* e) {
        e->showErrorMessage();
        Throwable::Delete(e);
    }
}

namespace {
// The one "compress" action, made by the first registration with a registry.
CompressZipAction* s_compress = nullptr;
}  // namespace

void registerZipActions(IActionRegistry* registry) {
    static DecompressZipAction s_decompress;
    if (!registry) return;
    // Every registry filed gets both actions, not only the first one.
    s_decompress.m_pRegistry = registry;
    registry->addAction(&s_decompress);
    if (!s_compress) {
        CompressZipAction::initClass();
        CompressZipAction::s_class.setElementsPerBlock(4);
        CompressZipAction::s_interfaceMap.registerInterfaceMap();
        s_compress = makeObject<CompressZipAction>().detach();
    }
    registry->addAction(static_cast<IObjectAction*>(s_compress));
    registry->setFileSetAction(static_cast<IFileSetAction*>(s_compress));
}

void releaseZipActions() {
    if (s_compress) s_compress->Release();
    s_compress = nullptr;
}
