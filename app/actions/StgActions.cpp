/*
 * Creates, copies and backs up compound files from menu commands and registered actions. Save As
 * and backup share one path: a save dialog gives the target, a replacement file is filled by
 * copying a file tree, and the source and new trees are then compared by name so the user learns
 * what was left out. Failures travel as thrown exceptions, and the replacement is committed only
 * after the copy and the close succeed. The backup action is one shared object, made by a
 * registration and held until releaseStgActions drops it.
 */
#include "actions/StgActions.h"

#include "filesets/FileType.h"
#include "actions/ObjectActions.h"
#include "containers/StgParsers.h"
#include "containers/ZipWriter.h"
#include "io/FileException.h"
#include "io/ReplacementFile.h"
#include "larkwin/Larkwin.h"
#include "resources/ProgramModule.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "lang/Number.h"

LARK_IMPLEMENT_CLASS(BackupStgAction, CodeObject)
LARK_BEGIN_INTERFACE_MAP(BackupStgAction, CodeObject)
LARK_INTERFACE(BackupStgAction, IObjectAction)
LARK_INTERFACE(BackupStgAction, IFileSetAction)
LARK_END_INTERFACE_MAP()

namespace StgActionsLocal {
namespace {

// The path the user chooses in a save dialog proposing the name; empty
// when cancelled.
String askSavePath(const String& proposed) {
    SmartObject<Object> dialog = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(dialog, IID_FileDialog);
    // A dialog that cannot be had gives the same empty path as a cancelled one, and callers then
    // write nothing.
    if (!prompt) return String();
    prompt->setMode(FileDialog::SAVE);
    prompt->setFile(proposed);
    prompt->show();
    return prompt->getPath();
}

DataFile* dataFileOf(ObjectActionContext* ctx) { return ctx ? dynamic_cast<DataFile*>(ctx->m_pObject) : nullptr; }

// The files and folders under from that the copy into to did not take (a
// name a compound file cannot hold), as paths below from.
void collectLeftOut(FileSet* from, FileSet* to, const String& prefix, std::vector<String>& out) {
    // Matching is by name alone, level by level; contents are not compared. The prefix grows on
    // the way down, so a file x missing from b inside a is listed as a/b/x.
    SmartObject<VectorObject> files = from->copyFiles();
    for (int i = 0; i < files->size(); ++i) {
        DataFile* file = static_cast<DataFile*>(static_cast<Object*>(files->get(i)));
        if (!to->findFile(file->m_strFileName)) out.push_back(prefix + file->m_strFileName);
    }
    SmartObject<VectorObject> sets = from->copyFileSets();
    for (int i = 0; i < sets->size(); ++i) {
        FileSet* set = static_cast<FileSet*>(static_cast<Object*>(sets->get(i)));
        // The destination may itself be listed among the source's folders; it is not something the
        // copy missed.
        if (set == to) continue;
        FileSet* made = to->findFileSet(set->m_strDirName);
        // A folder the copy did not make is listed once, with a trailing slash, and nothing below
        // it is listed.
        if (made) collectLeftOut(set, made, prefix + set->m_strDirName + "/", out);
        else out.push_back(prefix + set->m_strDirName + "/");
    }
}

// What a copy of the tree left out: the entries the source compound file's
// tree refused, then what the new file did not take.
std::vector<String> leftOutOfCopy(FileSet* from, FileSet* to) {
    std::vector<String> out;
    // This assigns rather than appends, so it has to come before collectLeftOut adds its own
    // names.
    if (RootStgFileSet* root = dynamic_cast<RootStgFileSet*>(from)) out = root->getRefusedNames();
    collectLeftOut(from, to, String(), out);
    return out;
}

// A new compound file written beside the path: its tree is filled by fill,
// and it takes the path's place only when complete.
template <class Fill>
std::vector<String> writeStgFile(const String& path, Fill fill) {
    ReplacementFile replacement(path);
    OutputStreamPtr output = replacement.openOutputStream();
    std::vector<String> leftOut;
    try {
        // The file and stg references end with the try block, so they are dropped before commit
        // puts the new file in place.
        SmartInterface<IMemMapFile, &IID_IMemMapFile> file(output.get());
        SmartObject<ObjectStg> stg = file ? initStgFile(path, file.get()) : SmartObject<ObjectStg>();
        RootStgFileSet* root = rootFileSetOf(stg);
        if (!root) throw new IOException(String("Cannot write ") + path);
        // The names are collected while both trees are still open, before the output is closed.
        leftOut = fill(stg.get(), root);
        output->close();
    } catch (FileException* e) {
        // A FileException caught here is rethrown through namedForTarget; this or any other
        // exception leaves the function before commit.
        throw replacement.namedForTarget(e);
    }
    replacement.commit();
    return leftOut;
}

}  // namespace
}  // namespace StgActionsLocal

void reportLeftOut(const String& path, const std::vector<String>& names) {
    if (names.empty()) return;
    // Two names give "path: 2 streams were left out, ..." and then one name to a line.
    String text = path + String(": ") + String::valueOf(static_cast<int>(names.size())) +
                  String(names.size() == 1 ? " stream was" : " streams were") +
                  String(" left out, their names cannot be stored:");
    for (const String& name : names) text = text + String("\n") + name;
    globalCodeModule().messageBox(text);
}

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
    // A cancelled dialog still consumes the command, while an unknown command leaves the context
    // untouched. An exception from saveAs passes on before setConsumed.
    if (command == kSaveAs) {
        String path = StgActionsLocal::askSavePath(stg->toString());
        if (!path.isEmpty()) reportLeftOut(path, saveAs(stg, path));
        ctx->setConsumed();
    } else if (command == kEnableCompression) {
        // This changes the opened object in place; no dialog is shown and no copy is made.
        stg->setWritable(true);
        stg->setCompressed(true);
        ctx->setConsumed();
    }
}

std::vector<String> StgObjectActions::saveAs(ObjectStg* stg, const String& path) {
    // Checked before any replacement file is opened, as the copy reads from the source while the
    // target is being written.
    if (samePath(stg->toString(), path)) throw new IOException(String("The file cannot be saved over itself: ") + path);
    RootStgFileSet* from = rootFileSetOf(stg);
    return StgActionsLocal::writeStgFile(path, [&](ObjectStg*, RootStgFileSet* to) {
        if (!from) return std::vector<String>();
        to->getType()->copyFileSet(to, from);
        return StgActionsLocal::leftOutOfCopy(from, to);
    });
}

// ---------------------------------------------------------------------------
// initNew

int32_t InitNewStgAction::appliesTo(ObjectActionContext* ctx) {
    DataFile* file = StgActionsLocal::dataFileOf(ctx);
    int code = file ? file->getTypeCode() : 0;
    // Both ends count: 0x36 and 0x39 apply, 0x35 and 0x3a do not. Without a file the code is 0,
    // which falls outside the range.
    return code >= 0x36 && code <= 0x39 ? 1 : 0;
}

// Only a missing or empty file is made a compound file: nothing that holds
// bytes is overwritten.
void InitNewStgAction::perform(SmartObject<Object>& result, ObjectActionContext* ctx) {
    // Cleared first, so the early return below hands back an empty result rather than an old one.
    result = SmartObject<Object>();
    DataFile* file = StgActionsLocal::dataFileOf(ctx);
    if (!file || file->getLength() > 0) return;
    SmartObject<ObjectStg> stg = createStgFile(file->getPath());
    result = SmartObject<Object>(stg.get());
}

// ---------------------------------------------------------------------------
// backup

void BackupStgAction::perform(SmartObject<Object>& result, ObjectActionContext*) {
    // The plain action does no backup and just answers -1; the work is done in performOnFileSet,
    // reached through the other interface.
    result = SmartObject<Object>(makeObject<Integer>(-1).get());
}

void BackupStgAction::performOnFileSet(ObjectActionContext* ctx) {
    FileSet* set = ctx ? dynamic_cast<FileSet*>(ctx->m_pObject) : nullptr;
    if (!set) return;
    // A folder at D:/src is proposed as D:/src.stg, which lies beside the folder, not in it.
    String path = StgActionsLocal::askSavePath(set->getPath() + String(".stg"));
    if (!path.isEmpty()) reportLeftOut(path, backup(set, path));
}

std::vector<String> BackupStgAction::backup(FileSet* set, const String& path) {
    // The target is refused before writing starts, since a backup inside the folder would become
    // part of the tree being copied.
    if (ZipWriter::isInsideSet(set, path))
        throw new IOException(String("The backup cannot be written inside the folder it holds: ") + path);
    return StgActionsLocal::writeStgFile(path, [&](ObjectStg* stg, RootStgFileSet* root) {
        // Compression is turned on before the copy puts anything into the new file.
        stg->setCompressed(true);
        root->getType()->copyFileSet(root, set);
        root->setName(set->m_strDirName);
        return StgActionsLocal::leftOutOfCopy(set, root);
    });
}

// ---------------------------------------------------------------------------
// Registration

void registerStgClasses(ObjectActions* actions) {
    // Static because the table is given its address, which must stay valid after this call
    // returns. The engine classes are registered even when there is no table.
    static StgObjectActions s_handler;
    registerStgEngineClasses();
    if (actions) actions->put(&ObjectStg::s_class, &s_handler);
}

namespace StgActionsLocal {
namespace {
// The one "backup" action, made by the first registration with a registry.
BackupStgAction* s_backup = nullptr;
}  // namespace
}  // namespace StgActionsLocal

void registerStgActions(IActionRegistry* registry) {
    static InitNewStgAction s_initNew;
    if (!registry) return;
    s_initNew.m_pRegistry = registry;
    registry->addAction(&s_initNew);
    // The class set-up comes before makeObject creates the instance. Later registrations reuse
    // that instance, and its m_pRegistry then points to the latest registry.
    if (!StgActionsLocal::s_backup) {
        BackupStgAction::initClass();
        BackupStgAction::s_class.setElementsPerBlock(4);
        BackupStgAction::s_interfaceMap.registerInterfaceMap();
        // Detaching leaves the reference with s_backup, and releaseStgActions gives it up.
        StgActionsLocal::s_backup = makeObject<BackupStgAction>().detach();
    }
    StgActionsLocal::s_backup->m_pRegistry = registry;
    // The same object is registered twice, once under each of its interfaces; the casts choose
    // which one is passed.
    registry->addAction(static_cast<IObjectAction*>(StgActionsLocal::s_backup));
    registry->setFileSetAction(static_cast<IFileSetAction*>(StgActionsLocal::s_backup));
}

void releaseStgActions() {
    if (StgActionsLocal::s_backup) StgActionsLocal::s_backup->Release();
    // With the pointer cleared, a second call does nothing and a later registration makes a new
    // action.
    StgActionsLocal::s_backup = nullptr;
}
