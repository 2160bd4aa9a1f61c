#include "actions/StgActions.h"

#include "actions/FileType.h"
#include "actions/ObjectActions.h"
#include "containers/StgParsers.h"
#include "containers/ZipWriter.h"
#include "io/FileException.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "lang/Number.h"

LARK_IMPLEMENT_CLASS(BackupStgAction, CodeObject)
LARK_BEGIN_INTERFACE_MAP(BackupStgAction, CodeObject)
LARK_INTERFACE(BackupStgAction, IObjectAction)
LARK_INTERFACE(BackupStgAction, IFileSetAction)
LARK_END_INTERFACE_MAP()

namespace {

// The path the user chooses in a save dialog proposing the name; empty
// when cancelled.
String askSavePath(const String& proposed) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    if (!prompt) return String();
    prompt->setMode(FileDialog::SAVE);
    prompt->setFile(proposed);
    prompt->show();
    return prompt->getPath();
}

DataFile* dataFileOf(ObjectActionContext* ctx) { return ctx ? dynamic_cast<DataFile*>(ctx->m_pObject) : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// The menu of an opened compound file

void StgObjectActions::getPopupMenu(SmartObject<Menu>& menu, ObjectActionContext*) {
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Save As ..."), kSaveAs);
    helper.addItem(String("Enable Compression"), kEnableCompression);
    menu = SmartObject<Menu>(helper.getMenu());
}

void StgObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    ObjectStg* stg = ctx ? dynamic_cast<ObjectStg*>(ctx->m_pObject) : nullptr;
    if (!stg) return;
    if (command == kSaveAs) {
        String path = askSavePath(stg->toString());
        if (!path.isEmpty()) saveAs(stg, path);
        ctx->setConsumed();
    } else if (command == kEnableCompression) {
        stg->setWritable(true);
        stg->setCompressed(true);
        ctx->setConsumed();
    }
}

void StgObjectActions::saveAs(ObjectStg* stg, const String& path) {
    if (samePath(stg->toString(), path)) throw new IOException(String("The file cannot be saved over itself: ") + path);
    SmartObject<ObjectStg> copy = createStgFile(path);
    if (!copy) throw new IOException(String("Cannot write ") + path);
    RootStgFileSet* from = rootFileSetOf(stg);
    RootStgFileSet* to = rootFileSetOf(copy);
    if (from && to) to->getType()->copyFileSet(to, from);
}

// ---------------------------------------------------------------------------
// initNew

int32_t InitNewStgAction::appliesTo(ObjectActionContext* ctx) {
    DataFile* file = dataFileOf(ctx);
    int code = file ? file->getTypeCode() : 0;
    return code >= 0x36 && code <= 0x39 ? 1 : 0;
}

// Only a missing or empty file is made a compound file: nothing that holds
// bytes is overwritten.
void InitNewStgAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    result = SmartObject<Object>();
    DataFile* file = dataFileOf(ctx);
    if (!file || file->getLength() > 0) return;
    SmartObject<ObjectStg> stg = createStgFile(file->getPath());
    result = SmartObject<Object>(stg.get());
}

// ---------------------------------------------------------------------------
// backup

void BackupStgAction::perform(SmartObject<Object>& result, ObjectActionContext*) {
    result = SmartObject<Object>(makeObject<Integer>(-1).get());
}

void BackupStgAction::performOnFileSet(ObjectActionContext* ctx) {
    FileSet* set = ctx ? dynamic_cast<FileSet*>(ctx->m_pObject) : nullptr;
    if (!set) return;
    String path = askSavePath(set->getPath() + String(".stg"));
    if (!path.isEmpty()) backup(set, path);
}

void BackupStgAction::backup(FileSet* set, const String& path) {
    if (ZipWriter::isInsideSet(set, path))
        throw new IOException(String("The backup cannot be written inside the folder it holds: ") + path);
    SmartObject<ObjectStg> stg = createStgFile(path);
    RootStgFileSet* root = rootFileSetOf(stg);
    if (!root) throw new IOException(String("Cannot write ") + path);
    stg->setCompressed(true);
    root->getType()->copyFileSet(root, set);
    root->setName(set->m_strDirName);
}

// ---------------------------------------------------------------------------
// Registration

void registerStgClasses(ObjectActions* actions) {
    static StgObjectActions s_handler;
    registerStgEngineClasses();
    if (actions) actions->put(&ObjectStg::s_class, &s_handler);
}

void registerStgActions(IActionRegistry* registry) {
    static InitNewStgAction s_initNew;
    static BackupStgAction* s_backup = nullptr;
    if (!registry) return;
    s_initNew.m_pRegistry = registry;
    registry->addAction(&s_initNew);
    if (!s_backup) {
        BackupStgAction::initClass();
        BackupStgAction::s_class.setElementsPerBlock(4);
        BackupStgAction::s_interfaceMap.registerInterfaceMap();
        s_backup = makeObject<BackupStgAction>().detach();
    }
    s_backup->m_pRegistry = registry;
    registry->addAction(static_cast<IObjectAction*>(s_backup));
    registry->setFileSetAction(static_cast<IFileSetAction*>(s_backup));
}
