/*
 * Answers the user interface for list-like nodes: the drive list, filtered file collections,
 * recent files and modified files. Handlers are bound to the classes of these nodes, and those
 * that need the node itself fetch it from the context through one checked cast. Answers go back
 * through out parameters, and a context marked consumed tells the caller that the question was
 * taken. The collection handler has no menu of its own: it aims a copy of the context at its first
 * file and asks the dispatcher again. The two register functions bind the static handlers.
 */
#include "actions/FileListActions.h"

#include "actions/ActionMenus.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileLists.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "io/SaveInterfaces.h"
#include "larkwin/Larkwin.h"
#include "larkwin/Menu.h"
#include "lang/Number.h"

namespace FileListActionsLocal {
namespace {

constexpr int kDrivesImage = 10;
constexpr int kRecentFilesImage = 17;
constexpr int kModifiedFilesImage = 128;

// Gives null for a missing context, an empty one or an object of another class, so callers need a
// single test. The isKindOf check has to come first, since it is what makes the static_cast valid.
template <class T>
T* objectOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && T::s_class.isKindOf(object) ? static_cast<T*>(object) : nullptr;
}

}  // namespace
}  // namespace FileListActionsLocal

bool DiskVolumesObjectActions::hasChildren(ObjectActionContext* ctx) {
    DiskVolumes* volumes = FileListActionsLocal::objectOf<DiskVolumes>(ctx);
    if (!volumes) return false;
    ctx->setConsumed();
    return volumes->getDiskCount() > 0;
}

void DiskVolumesObjectActions::getChildren(SmartObject<VectorObject>& result, ObjectActionContext* ctx) {
    // With no object the null result counts as an answer and is marked consumed. An object of
    // another class leaves both result and context as they were.
    if (!ctx->m_pObject) {
        ctx->setConsumed();
        result = SmartObject<VectorObject>();
        return;
    }
    DiskVolumes* volumes = FileListActionsLocal::objectOf<DiskVolumes>(ctx);
    if (volumes) result = SmartObject<VectorObject>(volumes->m_disks);
}

void DiskVolumesObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    index = FileListActionsLocal::kDrivesImage;
    ctx->setConsumed();
}

// The collection shows the menu of its first file, with that file's states.
void DataFileCollectionObjectActions::getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) {
    DataFileCollection* collection = FileListActionsLocal::objectOf<DataFileCollection>(ctx);
    if (!collection || !ctx->m_pActions) return;
    SmartObject<VectorObject> files = collection->getChildren();
    if (!files || files->size() == 0) return;
    // The copy keeps this context's settings but names the file as its object. Its flags start at
    // zero, so marks made while the file's menu is built stay on the copy.
    ObjectActionContext copy(static_cast<Object*>(files->get(0)), *ctx);
    copy.m_flags = 0;
    result = ctx->m_pActions->getPopupMenu(&copy);
}

void RecentFilesObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    index = FileListActionsLocal::kRecentFilesImage;
    ctx->setConsumed();
}

void ModifiedFilesObjectActions::getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) {
    MenuHelper helper;
    helper.newPopup();
    Menu* menu = helper.getMenu();
    helper.addItem(String("Save All"), kCommandSaveAll);
    helper.addSeparator();
    addStandardMenuItems(menu, 0);
    updateMenuStates(menu, ctx);
    ctx->setConsumed();
    result = SmartObject<Menu>(menu);
}

int ModifiedFilesObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    // The id arrives as text: "57613" gives 1, another number gives 0.
    return Integer::parseInt(command) == kCommandSaveAll ? 1 : 0;
}

void ModifiedFilesObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    index = FileListActionsLocal::kModifiedFilesImage;
    ctx->setConsumed();
}

void ModifiedFilesObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    if (command != kCommandSaveAll) return;
    // An object that is not a ModifiedFiles saves nothing, yet the command still counts as
    // consumed.
    if (ModifiedFiles* list = FileListActionsLocal::objectOf<ModifiedFiles>(ctx))
        saveAll(list, ctx->m_pActions ? ctx->m_pActions->getProjectLog() : nullptr);
    ctx->setConsumed();
}

// From the last entry down, so the indexes still to visit stay valid while
// entries go. A companion that cannot save is dropped unsaved; one whose
// save failed keeps its entry, so the change is not forgotten.
void ModifiedFilesObjectActions::saveAll(ModifiedFiles* list, ProjectLog* log) {
    for (int i = list->size() - 1; i >= 0; --i) {
        Object* file = list->getObject(i);
        // Keeps the file alive through the save and removeAt, whichever of them lets go of it.
        SmartObject<Object> keep(file);
        ISaveFile* saver = queryInterfaceOf<ISaveFile>(list->getInfo(file), IID_ISaveFile);
        if (saver) {
            DataFile* data = file && DataFile::s_class.isKindOf(file) ? static_cast<DataFile*>(file) : nullptr;
            String path = data ? data->getPath() : (file ? file->toString() : String());
            // A member's path names it inside its archive; taken as a disk
            // path it would lead somewhere else entirely.
            if (data && data->getType() && !dynamic_cast<FileSetType*>(data->getType().get())) {
                if (log) log->addText(String("Cannot save ") + path + String(": Read Only"));
                continue;
            }
            // The continue skips removeAt, which is what keeps the entry. With entries 0, 1 and 2
            // and a failed save at 1, the loop removes 2, passes over 1 and removes 0.
            if (!saver->saveFile(path)) continue;
        }
        list->removeAt(i);
    }
}

void registerCollectionActions(ObjectActions* actions) {
    // Built on the first call and not freed, so the pointers handed to the dispatcher stay valid
    // for the rest of the run.
    static DiskVolumesObjectActions* s_volumes = new DiskVolumesObjectActions();
    static DataFileCollectionObjectActions* s_collection = new DataFileCollectionObjectActions();
    if (!actions) return;
    actions->put(&DataFileCollection::s_class, s_collection);
    actions->put(&DiskVolumes::s_class, s_volumes);
}

void registerFileListActions(ObjectActions* actions) {
    static RecentFilesObjectActions* s_recent = new RecentFilesObjectActions();
    static ModifiedFilesObjectActions* s_modified = new ModifiedFilesObjectActions();
    // Comes before the null test, so a call without a dispatcher still registers the list classes.
    registerFileListClasses();
    if (!actions) return;
    actions->put(&RecentFiles::s_class, s_recent);
    actions->put(&ModifiedFiles::s_class, s_modified);
}
