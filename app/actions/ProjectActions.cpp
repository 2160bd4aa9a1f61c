/*
 * Gives project folders and their file links popup menus, key handling and commands, and opens the
 * dialogs those commands need. A command id goes first to the handler's m_commands table; ids not
 * found there are tried as revision commands, then as working-file or directory commands, and a
 * Throwable raised on the way ends in a message box. Folder-wide commands are passed down to the
 * links and, when the dispatcher is recursive, to the sub-folders. Handlers report back through
 * flags in the ObjectActionContext. registerProjectActions has to run first, since it creates both
 * handlers and puts them into a dispatcher by class.
 */
#include "actions/ProjectActions.h"

#include "actions/ActionMenus.h"
#include "actions/FileSetActions.h"
#include "actions/FileSetDialogs.h"
#include "actions/ObjectActions.h"
#include "actions/RevisionCommands.h"
#include "core/Module.h"
#include "io/FileSystem.h"
#include "io/Path.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Events.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "lang/Number.h"
#include "lang/Runtime.h"
#include "lang/Throwable.h"
#include "actions/ProjectDialogs.h"
#include "revisions/workspace/Project.h"
#include "revisions/workspace/StatusCollections.h"

namespace ProjectActionsLocal {
namespace {

// Gives null for a missing context, a missing object and an object of another class alike, so
// callers test a single pointer. The class check has to come before the static_cast, which
// verifies nothing itself.
SourceFile* sourceFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && SourceFile::s_class.isKindOf(object) ? static_cast<SourceFile*>(object) : nullptr;
}

Project* projectOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && Project::s_class.isKindOf(object) ? static_cast<Project*>(object) : nullptr;
}

// Needs a non-null context; one without a dispatcher counts as not recursive.
bool isRecursive(ObjectActionContext* ctx) { return ctx->m_pActions && ctx->m_pActions->isRecursive(); }

// Runs a command on every file link of a project, and with the recursive
// flag on every sub-folder, in copies of the context.
void forEachChild(ObjectActionContext* ctx, int fileCommand, int setCommand) {
    // An id of 0 switches its half off: (0, id) leaves the files out and reaches sub-folders only.
    // With both ids given, the files of this folder are handled before its sub-folders.
    if (fileCommand) FileSetObjectActions::performCommandOnFiles(ctx, fileCommand);
    if (setCommand && isRecursive(ctx)) FileSetObjectActions::performCommandOnFileSets(ctx, setCommand);
}

// A command that fails in the revision engine or the file system says why
// in a message box and ends; the failure never reaches the menu loop.
template <class Run>
void runReporting(Run run) {
    try {
        run();
    } catch (Throwable* e) {
        e->showErrorMessage();
        // The exception arrives by pointer, so it is released here, after its message has been
        // shown. Something thrown that is not a Throwable pointer is not caught and passes on to
        // the caller.
        Throwable::Delete(e);
    }
}

// Creates the viewer by class name and needs both of its interfaces: one to give it the object,
// the other to place it in a window. If either is missing, the result is empty and no window
// opens. The dispatcher is used without a test, so callers have to check ctx->m_pActions first.
SmartObject<Object> showInTreeViewer(ObjectActionContext* ctx, Object* shownObject, const String& title) {
    SmartObject<Object> viewer = globalRuntime()->createObject(String("ObjectTreeViewer"));
    IObjectViewer* shown = queryInterfaceOf<IObjectViewer>(viewer.get(), IID_IObjectViewer);
    Component* component = queryInterfaceOf<Component>(viewer.get(), IID_Component);
    if (!shown || !component) return SmartObject<Object>();
    shown->setOwner(ctx->m_pActions);
    shown->setObject(shownObject);
    SmartObject<Object> frame = ctx->m_pActions->showViewer(component, title);
    // The local reference to the viewer ends on return, so the viewer is handed over here together
    // with the frame it belongs to.
    ctx->m_pActions->keepUntilClosed(frame.get(), viewer.get());
    return frame;
}

void addItems(MenuHelper& helper, std::initializer_list<std::pair<const char*, int>> items) {
    for (const auto& item : items) {
        // Id 0 marks a separator, so the text of such an entry may be null: it is not read. With
        // {nullptr, 0} between two items a line appears between them, which also means that 0
        // cannot serve as a real command id in these lists.
        if (item.second == 0)
            helper.addSeparator();
        else
            helper.addItem(String(item.first), item.second);
    }
}

}  // namespace
}  // namespace ProjectActionsLocal

// --- File links -----------------------------------------------------------------

SourceFileObjectActions::SourceFileObjectActions() : m_commands(this) {
    // The table serves twice: performCommand runs the method stored under an id, and
    // getCommandState reports an id found here as available. A command with a condition of its
    // own, such as kCommandNewWorkFile, is therefore left out of it and handled separately in both
    // of those methods.
    m_commands.put(kCommandProperties, &SourceFileObjectActions::editProperties);
    m_commands.put(kCommandViewDiff, &SourceFileObjectActions::viewDiff);
    m_commands.put(kCommandMoveWorkFile, &SourceFileObjectActions::moveWorkFileToProject);
    m_commands.put(kCommandMoveArchiveToProject, &SourceFileObjectActions::moveArchiveToProject);
    m_commands.put(kCommandSetFileArchive, &SourceFileObjectActions::setFileArchive);
    m_commands.put(kCommandViewArchive, &SourceFileObjectActions::viewArchive);
    m_commands.put(kCommandDeleteArchive, &SourceFileObjectActions::deleteArchive);
    m_commands.put(kCommandTestArchive, &SourceFileObjectActions::testArchive);
}

void SourceFileObjectActions::getName(String& name, ObjectActionContext* ctx) {
    if (ctx->m_pObject) name = dataFileName(ctx);
}

void SourceFileObjectActions::getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) {
    if (!ProjectActionsLocal::sourceFileOf(ctx)) return;
    MenuHelper helper;
    helper.newPopup();
    Menu* menu = helper.getMenu();
    ProjectActionsLocal::addItems(helper, {{"Get..", kCommandGet},
                      {"Check Out..", kCommandCheckOut},
                      {"Check In...", kCommandCheckIn},
                      {"Undo Check Out...", kCommandUndoCheckOut},
                      {"Add Label...", kCommandAddLabel},
                      {nullptr, 0},
                      {"Synchronize", kCommandSynchronize},
                      {nullptr, 0},
                      {"Remove", kRemove},
                      {nullptr, 0}});
    DataFileObjectActions::addStandardMenuSection(menu);
    SmartObject<Menu> tools = helper.addMenu(String("Tools"));
    DataFileObjectActions::buildDataFileMenu(tools.get(), ctx);
    helper.addSeparator();
    SmartObject<Menu> files = helper.addMenu(String("File Administration"));
    // A submenu filled through addItems needs a MenuHelper of its own, since helper goes on adding
    // to the top-level popup.
    MenuHelper fileItems(files.get());
    ProjectActionsLocal::addItems(fileItems, {{"New", kCommandNewWorkFile}, {"Delete", kCommandDeleteWorkFile}});
    DataFileObjectActions::addDataFileAttributeMenuItems(files.get());
    ProjectActionsLocal::addItems(fileItems, {{nullptr, 0}, {"Move Workfile to Project", kCommandMoveWorkFile}});
    SmartObject<Menu> archives = helper.addMenu(String("Archive Administration"));
    MenuHelper archiveItems(archives.get());
    ProjectActionsLocal::addItems(archiveItems, {{"View Revision", kCommandViewRevision},
                            {"View Diff", kCommandViewDiff},
                            {"View Archive", kCommandViewArchive},
                            {"Set File Archive...", kCommandSetFileArchive},
                            {nullptr, 0},
                            {"Test Archive", kCommandTestArchive},
                            {"Delete Archive", kCommandDeleteArchive},
                            {"Move Archive to Project", kCommandMoveArchiveToProject}});
    // Runs after the last item has been added, because it is given the finished menu; an item
    // added below this line would miss the update.
    updateMenuStates(menu, ctx);
    ctx->setConsumed();
    result = SmartObject<Menu>(menu);
}

void SourceFileObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (!event || event->getKeyCode() != kDeleteKey || !ctx || !ctx->m_pActions) return;
    // The key goes through the dispatcher instead of calling this handler directly. The flags that
    // come back replace those in the context and are cut to eight bits.
    ctx->m_flags = static_cast<uint8_t>(ctx->m_pActions->performCommand(ctx, kRemove));
}

void SourceFileObjectActions::editProperties(ObjectActionContext* ctx) {
    if (SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx)) editSourceFileProperties(file);
}

// A file without an archive has nothing to be compared with: nothing is
// said, as for the other archive commands.
void SourceFileObjectActions::viewDiff(ObjectActionContext* ctx) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    if (!file) return;
    // The status is refreshed before the archive is read, as in viewArchive, deleteArchive and
    // testArchive, so that the test below does not rest on what an earlier refresh left behind.
    file->updateStatus();
    if (!file->getArchive()) return;
    SmartObject<Object> differences = file->getDifferences(String());
    // A null result stands for no differences: the user is told so and no viewer opens.
    if (!differences) {
        libraryModule().messageBox(String("File has not changed"));
        return;
    }
    if (ctx->m_pActions) ctx->m_pActions->showObject(differences.get(), file->getPath());
}

void SourceFileObjectActions::moveWorkFileToProject(ObjectActionContext* ctx) {
    if (SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx)) file->syncFileName();
}

void SourceFileObjectActions::moveArchiveToProject(ObjectActionContext* ctx) {
    if (SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx)) file->moveArchiveToProject();
}

void SourceFileObjectActions::setFileArchive(ObjectActionContext* ctx) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    // The archive tree is browsed on the project's server, so a link without a project ends before
    // the picker opens.
    Project* project = file ? file->getProject() : nullptr;
    if (!project) return;
    Object* picked = browseArchiveTree(project->getServer(), file->getArchive(), true);
    // The picker returns a plain Object, so its class is checked before the cast; null or an
    // object other than a DataFile leaves the archive path as it was. The path stored is relative
    // to the root, not absolute.
    if (picked && DataFile::s_class.isKindOf(picked))
        file->setArchivePath(static_cast<DataFile*>(picked)->getRootRelativePath());
}

void SourceFileObjectActions::viewArchive(ObjectActionContext* ctx) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    if (!file || !ctx->m_pActions) return;
    file->updateStatus();
    if (FileArchive* archive = file->getArchive())
        ctx->m_pActions->runAction(String("notepad"), archive, false, nullptr);
}

// The data-file "Delete" asks and deletes the archive file; only then is
// the link let go of it.
void SourceFileObjectActions::deleteArchive(ObjectActionContext* ctx) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    if (!file || !ctx->m_pActions) return;
    file->updateStatus();
    FileArchive* archive = file->getArchive();
    if (!archive) return;
    // Holds a reference of its own, so that the archive object outlives the command even if its
    // folder lets go of it during the deletion.
    SmartObject<FileArchive> keep(archive);
    // The command runs in a copy of the context aimed at the archive, so the caller's context
    // keeps its own object. The copied flags are cleared because a kRemoved left from an earlier
    // step could otherwise be taken for this deletion and unlink an archive that still exists.
    ObjectActionContext onArchive(archive, *ctx);
    onArchive.m_flags = 0;
    // Answering No still consumes the command; only an archive that went
    // from its folder lets the link go.
    int flags = ctx->m_pActions->performCommand(&onArchive, kCommandDeleteFile);
    if (flags & ObjectActionContext::kRemoved) file->setArchive(nullptr);
}

void SourceFileObjectActions::testArchive(ObjectActionContext* ctx) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    if (!file) return;
    file->updateStatus();
    if (!file->getArchive()) return;
    if (SmartObject<IArchiveActions> driver = file->getArchive()->getArchiveActions())
        driver->getArchiveStatus(file->getArchive());
}

void SourceFileObjectActions::newWorkFile(ObjectActionContext* ctx) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    // A working file that already exists is left alone, so this command cannot replace its
    // contents.
    if (!file || file->exists()) return;
    // The path is asked for on the next line, so a link without a file name takes its link name
    // first: a link called New File gets a working file called New File. The DataFile:: qualifier
    // selects the setter for the file name, as in editSourceFileProperties, where plain setName
    // sets the name of the link.
    if (file->m_strFileName.isEmpty()) file->DataFile::setName(file->m_strName);
    OutputStreamPtr made = globalFileSystem()->openOutputStream(file->getPath(), 3);
    // Nothing is written before the close: opening the stream is what makes the file. The status
    // is refreshed afterwards so that the link takes notice of it.
    if (made) made->close();
    file->updateStatus();
}

void SourceFileObjectActions::deleteWorkFile(ObjectActionContext* ctx) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    if (!file) return;
    if (DataFileObjectActions::confirmDeleteFile(file, ctx->m_pActions)) file->updateStatus();
}

namespace ProjectActionsLocal {
namespace {

// These four ids share one gate, canRunRevisionCommand, and one runner, runRevisionCommand. Both
// handlers ask this function in getCommandState and in performCommand, so an id added here changes
// all four places.
bool isRevisionCommand(int id) {
    return id == kCommandGet || id == kCommandCheckOut || id == kCommandCheckIn || id == kCommandUndoCheckOut;
}

}  // namespace
}  // namespace ProjectActionsLocal

int SourceFileObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    int id = Integer::parseInt(command);
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    // The two working-file commands exclude each other. For a link whose file exists, New gives 0
    // and Delete gives 1; without the file it is the other way round. An object that is not a
    // SourceFile gives 0 for both.
    if (id == kCommandNewWorkFile) return file && !file->exists() ? 1 : 0;
    if (id == kCommandDeleteWorkFile) return file && file->exists() ? 1 : 0;
    if (ProjectActionsLocal::isRevisionCommand(id)) return canRunRevisionCommand(file, id) ? 1 : 0;
    return m_commands.contains(id) ? 1 : 0;
}

void SourceFileObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    SourceFile* file = ProjectActionsLocal::sourceFileOf(ctx);
    if (!file) return;
    // The low 16 bits hold the base image and the bits above them the checked-out mark, so base
    // images have to stay below 65536. A read-only file that is checked out gives kReadOnlyImage |
    // (kCheckedOutImage << 16). A writable file that is not checked out would give plain
    // kWritableImage and is reported as -1 instead.
    int image = file->isReadOnly() ? kReadOnlyImage : kWritableImage;
    if (file->isCheckedOut()) image |= kCheckedOutImage << 16;
    index = image == kWritableImage ? -1 : image;
}

void SourceFileObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    ProjectActionsLocal::runReporting([&] {
        // The table is asked first, and a command it handles goes no further. The revision
        // commands follow, behind the same gate as in getCommandState, so one reported as
        // unavailable also does nothing when it arrives here.
        if (m_commands.invoke(command, ctx)) return;
        if (ProjectActionsLocal::isRevisionCommand(command)) {
            if (canRunRevisionCommand(ProjectActionsLocal::sourceFileOf(ctx), command)) runRevisionCommand(ctx, ProjectActionsLocal::sourceFileOf(ctx), command);
            return;
        }
        if (command != kCommandNewWorkFile && command != kCommandDeleteWorkFile) return;
        // Set before the work starts, so the command counts as consumed even when newWorkFile or
        // deleteWorkFile throws and runReporting ends it.
        ctx->setConsumed();
        if (command == kCommandNewWorkFile)
            newWorkFile(ctx);
        else
            deleteWorkFile(ctx);
    });
}

// --- Projects -------------------------------------------------------------------

ProjectObjectActions::ProjectObjectActions() : m_commands(this) {
    // An id listed here is also reported as available by getCommandState. Commands that work on
    // the folder's contents, such as kCommandTestArchive, are not in the table; they are named in
    // both getCommandState and performCommand, and the two places have to agree.
    m_commands.put(kCommandProperties, &ProjectObjectActions::editProperties);
    m_commands.put(kCommandAddProjectFolder, &ProjectObjectActions::addFolder);
    m_commands.put(kCommandNewProjectFolder, &ProjectObjectActions::newFolder);
    m_commands.put(kCommandNewFileLink, &ProjectObjectActions::newFileLink);
    m_commands.put(kCommandAddFileLink, &ProjectObjectActions::addFileLink);
    m_commands.put(kCommandScanFolderDirectory, &ProjectObjectActions::scanFolder);
    m_commands.put(kCommandAddArchives, &ProjectObjectActions::addArchives);
    m_commands.put(kCommandSetArchiveSet, &ProjectObjectActions::setArchiveSet);
    m_commands.put(kCommandCreateArchiveDirectories, &ProjectObjectActions::createArchiveDirectories);
    m_commands.put(kCommandSetWorkingDirectory, &ProjectObjectActions::setWorkingDirectory);
    m_commands.put(kCommandMoveArchivesToFolder, &ProjectObjectActions::moveArchivesToFolder);
    m_commands.put(kCommandShowStatusView, &ProjectObjectActions::showStatusView);
    m_commands.put(kCommandShowLabelView, &ProjectObjectActions::showLabelView);
}

void ProjectObjectActions::getPopupMenu(SmartObject<Menu>& result, ObjectActionContext* ctx) {
    if (!ProjectActionsLocal::projectOf(ctx)) return;
    MenuHelper helper;
    helper.newPopup();
    Menu* menu = helper.getMenu();
    ProjectActionsLocal::addItems(helper, {{"New Folder...", kCommandNewProjectFolder},
                      {"Add Folder...", kCommandAddProjectFolder},
                      {"Remove Folder", kCommandRemoveFolder},
                      {"Scan Folder Directory", kCommandScanFolderDirectory},
                      {nullptr, 0},
                      {"New File Link...", kCommandNewFileLink},
                      {"Add File Link...", kCommandAddFileLink},
                      {nullptr, 0}});
    addStandardMenuItems(menu, kMenuWithProperties);
    helper.addSeparator();
    SmartObject<Menu> tools = helper.addMenu(String("Tools"));
    FileSetObjectActions::buildFileSetMenu(tools.get(), ctx);
    SmartObject<Menu> archives = helper.addMenu(String("Archives"));
    MenuHelper archiveItems(archives.get());
    ProjectActionsLocal::addItems(archiveItems, {{"Get...", kCommandGet},
                            {"Check Out...", kCommandCheckOut},
                            {"Check In...", kCommandCheckIn},
                            {"Undo Check Out...", kCommandUndoCheckOut},
                            {"Add Label...", kCommandAddLabel},
                            {nullptr, 0},
                            {"Synchronize", kCommandSynchronize},
                            {"Show Status View...", kCommandShowStatusView},
                            {"Show Label View...", kCommandShowLabelView},
                            {nullptr, 0}});
    addStandardMenuItems(archives.get(), kMenuWithProperties);
    SmartObject<Menu> directory = helper.addMenu(String("Directory Administration"));
    MenuHelper directoryItems(directory.get());
    ProjectActionsLocal::addItems(directoryItems, {{"Delete Directory", kCommandDeleteProjectDirectory}, {"Delete Files", kCommandDeleteWorkFile}});
    FileSetObjectActions::addFileSetAttributeMenuItems(directory.get());
    ProjectActionsLocal::addItems(directoryItems, {{nullptr, 0},
                              {"Move Workfiles to Folder", kCommandMoveWorkFile},
                              {"Set Working Directory...", kCommandSetWorkingDirectory}});
    SmartObject<Menu> administration = helper.addMenu(String("Archives Administration"));
    MenuHelper administrationItems(administration.get());
    ProjectActionsLocal::addItems(administrationItems, {{"Add Archives...", kCommandAddArchives},
                                   {"Set Archive Set...", kCommandSetArchiveSet},
                                   {nullptr, 0},
                                   {"Test Archives", kCommandTestArchive},
                                   {"Move Archives to Folder", kCommandMoveArchivesToFolder},
                                   {"Create Archive Directories", kCommandCreateArchiveDirectories}});
    updateMenuStates(menu, ctx);
    ctx->setConsumed();
    result = SmartObject<Menu>(menu);
}

int ProjectObjectActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    int id = Integer::parseInt(command);
    if (ProjectActionsLocal::isRevisionCommand(id)) return canRunRevisionCommand(ProjectActionsLocal::projectOf(ctx), id) ? 1 : 0;
    bool onFiles = id == kCommandDeleteWorkFile || id == kCommandMoveWorkFile || id == kCommandDeleteProjectDirectory ||
                   id == kCommandTestArchive;
    // The || binds tighter than the conditional, so the result is 1 when either side holds. The
    // object itself is not looked at here; performCommand does that before it acts.
    return onFiles || m_commands.contains(id) ? 1 : 0;
}

void ProjectObjectActions::performCommand(ObjectActionContext* ctx, int command) {
    ProjectActionsLocal::runReporting([&] {
        if (m_commands.invoke(command, ctx)) return;
        Project* project = ProjectActionsLocal::projectOf(ctx);
        if (ProjectActionsLocal::isRevisionCommand(command)) {
            if (canRunRevisionCommand(project, command)) runRevisionCommand(ctx, project, command);
            return;
        }
        // SourceFileObjectActions handles each of these three ids too, so forEachChild can send
        // the same number to links and sub-folders. Testing archives on a folder with three links
        // and one sub-folder reaches the three links and then, if recursive, the sub-folder.
        // Deleting the directory concerns the project itself and is kept apart.
        bool onFiles = command == kCommandDeleteWorkFile || command == kCommandMoveWorkFile || command == kCommandTestArchive;
        if (!project || (!onFiles && command != kCommandDeleteProjectDirectory)) return;
        ctx->setConsumed();
        // Has to be a named variable: a temporary would be destroyed at the end of this statement,
        // before the work begins.
        CursorHelper wait = libraryModule().setWaitCursor();
        if (command == kCommandDeleteProjectDirectory)
            FileSetObjectActions::confirmDeleteDirectory(project);
        else
            ProjectActionsLocal::forEachChild(ctx, command, command);
    });
}

void ProjectObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (!event || event->getKeyCode() != kInsertKey || !ctx || !ctx->m_pActions) return;
    ctx->m_pActions->performCommand(ctx, kNewFolder);
}

void ProjectObjectActions::editProperties(ObjectActionContext* ctx) {
    if (Project* project = ProjectActionsLocal::projectOf(ctx)) editProjectProperties(project);
}

// A new node takes the name its dialog shows until the user names it: the
// tree refuses empty names. One already there is never reused, since
// Cancel takes the new node out again.
void ProjectObjectActions::newFolder(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    const String name("New Folder");
    if (project->findFileSet(name)) {
        libraryModule().messageBox(String("A folder named ") + name + String(" already exists in ") + project->toString() +
                                   String("."));
        return;
    }
    FileSet* child = project->getOrCreateFileSet(name);
    if (!child || !Project::s_class.isKindOf(child)) return;
    // Keeps the child alive through the dialog and through removeFileSet, which may drop the
    // project's own reference to it.
    SmartObject<FileSet> keep(child);
    // The child is already in the project while its dialog is open. Accepting it reports the
    // change; on Cancel it is taken out again and no flag is set, as the project ends up with the
    // same children as before.
    if (editProjectProperties(static_cast<Project*>(child)))
        ctx->m_flags |= ObjectActionContext::kChildrenChanged;
    else
        project->removeFileSet(child);
}

// The new link has no working-file name until one is chosen: "New" then
// names the file after the link.
void ProjectObjectActions::newFileLink(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    const String name("New File");
    if (project->findFile(name)) {
        libraryModule().messageBox(String("A file named ") + name + String(" already exists in ") + project->toString() +
                                   String("."));
        return;
    }
    DataFile* link = project->getOrCreateFile(name);
    if (!link || !SourceFile::s_class.isKindOf(link)) return;
    SmartObject<DataFile> keep(link);
    // Empties the working-file name only; the link keeps the name New File under which it was
    // created.
    link->DataFile::setName(String());
    if (editSourceFileProperties(static_cast<SourceFile*>(link)))
        ctx->m_flags |= ObjectActionContext::kChildrenChanged;
    else
        project->removeFile(link);
}

void ProjectObjectActions::addFolder(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    DirDialog dialog(project->getPath());
    // Only a result of 1 counts as accepted; whatever else the dialog returns leaves the project
    // unchanged.
    if (dialog.doModal() != 1) return;
    if (project->getOrCreateFileSet(dialog.getFolder())) ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void ProjectObjectActions::addFileLink(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    SmartObject<Object> made = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* dialog = queryInterfaceOf<FileDialog>(made, IID_FileDialog);
    if (!dialog) return;
    dialog->setFilter(NamedFileSetObjectActions::getAddFilesFilter());
    dialog->setDirectory(project->getPath());
    dialog->show();
    String chosen = dialog->getPath();
    if (chosen.isEmpty()) return;
    String name = Path::getFileName(chosen);
    // Tested before getOrCreateFile, which would hand back the link already there, and the
    // directory set further down would then point that link at another file.
    if (project->findFile(name)) {
        libraryModule().messageBox(chosen + String(" already in the ") + project->m_strDirName);
        return;
    }
    DataFile* link = project->getOrCreateFile(name);
    if (!link) return;
    // The link was created from the bare file name, so the directory has to be given to it
    // separately. Choosing main.c in a directory src makes a link main.c whose directory is src.
    if (NamedDataFile::s_class.isKindOf(link)) static_cast<NamedDataFile*>(link)->setDirectory(dialog->getDirectory());
    ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void ProjectObjectActions::scanFolder(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    bool recursive = ProjectActionsLocal::isRecursive(ctx);
    CursorHelper wait = libraryModule().setWaitCursor();
    // The dispatcher's single recursive setting fills both arguments. The children are reported as
    // changed only if the scan returns true.
    if (project->scan(recursive, recursive)) ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void ProjectObjectActions::setWorkingDirectory(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    DirDialog dialog(project->getPath());
    if (dialog.doModal() == 1) project->setPath(dialog.getFolder());
}

void ProjectObjectActions::setArchiveSet(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    // The last argument is false here and in addArchives, where an archive set is wanted, and true
    // in setFileArchive, where a file is. The class is still checked before the cast.
    Object* picked = browseArchiveTree(project->getServer(), project->getArchiveSet(false), false);
    if (picked && ArchiveSet::s_class.isKindOf(picked)) project->setArchiveSet(static_cast<ArchiveSet*>(picked));
}

void ProjectObjectActions::addArchives(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    Object* picked = browseArchiveTree(project->getServer(), project->getArchiveSet(false), false);
    if (!picked || !ArchiveSet::s_class.isKindOf(picked)) return;
    mirrorArchiveSet(project, static_cast<ArchiveSet*>(picked));
    // Set whether or not the mirroring reached its end: it can stop partway with a message, and
    // the nodes made before that stay in the project.
    ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void ProjectObjectActions::createArchiveDirectories(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    // The result is dropped: the call is made for its effect with true, where the other callers
    // here pass false. The project's own set is dealt with before those of its sub-folders, and
    // the 0 below leaves the file links out.
    project->getArchiveSet(true);
    ProjectActionsLocal::forEachChild(ctx, 0, kCreateArchiveDirectories);
    ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void ProjectObjectActions::moveArchivesToFolder(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    // The folder's own archive set moves first, then the archives of its links through
    // SourceFileObjectActions::moveArchiveToProject, and with the recursive flag the sub-folders
    // follow.
    project->moveArchiveSet();
    ProjectActionsLocal::forEachChild(ctx, kCommandMoveArchiveToProject, kMoveArchivesToFolder);
}

void ProjectObjectActions::showStatusView(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project || !ctx->m_pActions) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    // The collection is a temporary that lives until the end of this statement. It is valid during
    // the call; afterwards only references taken by the viewer keep it alive.
    ProjectActionsLocal::showInTreeViewer(ctx, makeObject<ProjectStatusCollection>(project, true).get(),
                     String("Status view of ") + project->toString());
}

void ProjectObjectActions::showLabelView(ObjectActionContext* ctx) {
    Project* project = ProjectActionsLocal::projectOf(ctx);
    if (!project || !ctx->m_pActions) return;
    // Labels come from the driver of the archive set, so a project without a set, or a set without
    // a driver, ends here silently. If getLabels leaves the result empty, no window opens either.
    ArchiveSet* folder = project->getArchiveSet(false);
    if (!folder) return;
    SmartObject<IArchiveActions> driver = folder->getArchiveActions();
    if (!driver) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    SmartObject<Object> labels;
    driver->getLabels(labels, project->getUserName(), folder, ProjectActionsLocal::isRecursive(ctx));
    if (labels) ProjectActionsLocal::showInTreeViewer(ctx, labels.get(), String("Label view of ") + project->toString());
}

// --- Property dialogs and mirroring ----------------------------------------------

bool editProjectProperties(Project* project) {
    if (!project) return false;
    SmartObject<DlgProject> dialog = makeObject<DlgProject>();
    dialog->init(project);
    // Nothing is copied into the project before the dialog is accepted, so Cancel leaves it as it
    // was. The false returned then is also what makes newFolder take its new node out again.
    if (dialog->doModal() != 1) return false;
    project->setName(dialog->m_strName);
    project->setPath(dialog->m_strPath);
    project->m_strDescription = dialog->m_strDescription;
    project->findArchiveSet(dialog->m_strArchivePath, false);
    return true;
}

bool editSourceFileProperties(SourceFile* file) {
    if (!file) return false;
    SmartObject<DlgSourceFile> dialog = makeObject<DlgSourceFile>();
    dialog->init(file);
    if (dialog->doModal() != 1) return false;
    // File name and link name are separate: this sets the working file's name, and the setName
    // below sets the name of the link.
    file->DataFile::setName(dialog->m_strFileName);
    file->setDirectory(dialog->m_strPath);
    file->setName(dialog->m_strName);
    // An empty field leaves the current archive in place and does not detach it; deleteArchive
    // detaches with setArchive(nullptr).
    if (!dialog->m_strArchivePath.isEmpty()) file->setArchivePath(dialog->m_strArchivePath);
    return true;
}

void mirrorArchiveSet(Project* project, ArchiveSet* folder) {
    if (!project || !folder) return;
    project->setArchiveSet(folder);
    SmartObject<IFileSetActions> driver = project->getType();
    // A missing driver and a failed creation are treated alike: a message, and this folder gets no
    // children. Only this branch stops; when the call came from the loop below, the caller goes on
    // with the next sub-folder. The archive set assigned above stays assigned.
    if (!driver || !driver->createDirectory(project)) {
        libraryModule().messageBox(String("Could not create ") + project->getPath());
        return;
    }
    SmartObject<VectorObject> children = folder->copyFileSets();
    for (int i = 0; i < children->size(); ++i) {
        FileSet* child = static_cast<FileSet*>(children->get(i));
        // Nodes are looked up by name before being made, so mirroring the same set again reuses
        // them. Sub-folders are finished completely before this folder's own files: for a set with
        // sub-sets a and b and a file x, the order is a with all its contents, b with all its
        // contents, then x.
        FileSet* mirrored = project->getOrCreateFileSet(child->toString());
        if (mirrored && Project::s_class.isKindOf(mirrored) && ArchiveSet::s_class.isKindOf(child))
            mirrorArchiveSet(static_cast<Project*>(mirrored), static_cast<ArchiveSet*>(child));
    }
    SmartObject<VectorObject> files = folder->copyFiles();
    for (int i = 0; i < files->size(); ++i)
        project->getOrCreateFile(static_cast<DataFile*>(static_cast<Object*>(files->get(i)))->toString());
}

void registerProjectActions(ObjectActions* actions) {
    // Kept until exit: the dispatcher holds them unowned.
    static SourceFileObjectActions* s_sourceFileActions = nullptr;
    static ProjectObjectActions* s_projectActions = nullptr;
    // One test covers both handlers, since they are created together. Later calls reuse them, so
    // several dispatchers share the same two objects, and any state added to a handler would be
    // shared as well.
    if (!s_sourceFileActions) {
        s_sourceFileActions = new SourceFileObjectActions();
        s_projectActions = new ProjectObjectActions();
        registerProjectDialogClasses();
    }
    registerProjectClasses();
    // Without a dispatcher the call still creates the handlers and registers the classes; only the
    // two entries below are left out.
    if (!actions) return;
    actions->put(&Project::s_class, s_projectActions);
    actions->put(&SourceFile::s_class, s_sourceFileActions);
}
