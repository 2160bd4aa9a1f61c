#include "actions/ProjectActions.h"

#include "actions/ObjectActions.h"
#include "core/Module.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Events.h"
#include "lang/Number.h"
#include "revisions/workspace/Project.h"
#include "revisions/workspace/StatusCollections.h"

namespace {

SourceFile* sourceFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && SourceFile::s_class.isKindOf(object) ? static_cast<SourceFile*>(object) : nullptr;
}

Project* projectOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && Project::s_class.isKindOf(object) ? static_cast<Project*>(object) : nullptr;
}

// Runs a command on every file link of a project, and with the recursive
// flag on every sub-folder, in copies of the context.
void forEachChild(ObjectActionContext* ctx, Project* project, int fileCommand, int setCommand) {
    if (!ctx->m_pActions) return;
    if (fileCommand && project->getFiles())
        for (__Position* pos = project->getFiles()->getFirstEntry(); pos;) {
            ObjectActionContext child(static_cast<Object*>(project->getFiles()->getNext(pos)), *ctx);
            ctx->m_pActions->performCommand(&child, fileCommand);
        }
    if (!setCommand || !ctx->m_bRecursive || !project->getFileSets()) return;
    for (__Position* pos = project->getFileSets()->getFirstEntry(); pos;) {
        ObjectActionContext child(static_cast<Object*>(project->getFileSets()->getNext(pos)), *ctx);
        ctx->m_pActions->performCommand(&child, setCommand);
    }
}

}  // namespace

SourceFileObjectActions::SourceFileObjectActions() : m_commands(this) {
    m_commands.put(kViewDiff, &SourceFileObjectActions::viewDiff);
    m_commands.put(kMoveArchiveToProject, &SourceFileObjectActions::moveArchiveToProject);
    m_commands.put(kTestArchive, &SourceFileObjectActions::testArchive);
}

void SourceFileObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (!event || event->getKeyCode() != kDeleteKey || !ctx || !ctx->m_pActions) return;
    ctx->m_flags = static_cast<uint8_t>(ctx->m_pActions->performCommand(ctx, kRemove));
}

void SourceFileObjectActions::viewDiff(ObjectActionContext* ctx) {
    SourceFile* file = sourceFileOf(ctx);
    if (!file) return;
    SmartObject<Object> differences = file->getDifferences(String());
    if (!differences) {
        libraryModule().messageBox(String("File has not changed"));
        return;
    }
    if (ctx->m_pActions) ctx->m_pActions->showObject(differences.get(), file->getPath());
}

void SourceFileObjectActions::moveArchiveToProject(ObjectActionContext* ctx) {
    if (SourceFile* file = sourceFileOf(ctx)) file->moveArchiveToProject();
}

void SourceFileObjectActions::testArchive(ObjectActionContext* ctx) {
    SourceFile* file = sourceFileOf(ctx);
    if (!file || !file->getArchive()) return;
    if (SmartObject<IArchiveActions> driver = file->getArchive()->getArchiveActions())
        driver->getArchiveStatus(file->getArchive());
}

int SourceFileObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    return m_commands.contains(Integer::parseInt(command)) ? 1 : 0;
}

void SourceFileObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int) {
    SourceFile* file = sourceFileOf(ctx);
    if (!file) return;
    int image = file->isReadOnly() ? kReadOnlyImage : kWritableImage;
    if (file->isCheckedOut()) image |= kCheckedOutImage << 16;
    index = image == kWritableImage ? -1 : image;
}

void SourceFileObjectActions::performCommand(ObjectActionContext* ctx, int command) { m_commands.invoke(command, ctx); }

ProjectObjectActions::ProjectObjectActions() : m_commands(this) {
    m_commands.put(kCreateArchiveDirectories, &ProjectObjectActions::createArchiveDirectories);
    m_commands.put(kMoveArchivesToFolder, &ProjectObjectActions::moveArchivesToFolder);
    m_commands.put(kShowStatusView, &ProjectObjectActions::showStatusView);
}

int ProjectObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    return m_commands.contains(Integer::parseInt(command)) ? 1 : 0;
}

void ProjectObjectActions::performCommand(ObjectActionContext* ctx, int command) { m_commands.invoke(command, ctx); }

void ProjectObjectActions::keyPressed(ObjectActionContext* ctx, KeyEvent* event) {
    if (!event || event->getKeyCode() != kInsertKey || !ctx || !ctx->m_pActions) return;
    ctx->m_pActions->performCommand(ctx, kNewFolder);
}

void ProjectObjectActions::createArchiveDirectories(ObjectActionContext* ctx) {
    Project* project = projectOf(ctx);
    if (!project) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    project->getArchiveSet(true);
    forEachChild(ctx, project, 0, kCreateArchiveDirectories);
    ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void ProjectObjectActions::moveArchivesToFolder(ObjectActionContext* ctx) {
    Project* project = projectOf(ctx);
    if (!project) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    project->moveArchiveSet();
    forEachChild(ctx, project, SourceFileObjectActions::kMoveArchiveToProject, kMoveArchivesToFolder);
}

void ProjectObjectActions::showStatusView(ObjectActionContext* ctx) {
    Project* project = projectOf(ctx);
    if (!project || !ctx->m_pActions) return;
    CursorHelper wait = libraryModule().setWaitCursor();
    SmartObject<Object> viewer = globalRuntime()->createObject(String("ObjectTreeViewer"));
    IObjectViewer* shown = queryInterfaceOf<IObjectViewer>(viewer.get(), IID_IObjectViewer);
    Component* component = queryInterfaceOf<Component>(viewer.get(), IID_Component);
    if (!shown || !component) return;
    shown->setOwner(ctx->m_pActions);
    shown->setObject(makeObject<ProjectStatusCollection>(project, true).get());
    SmartObject<Object> frame = ctx->m_pActions->showViewer(component, String("Status view of ") + project->toString());
    ctx->m_pActions->keepUntilClosed(frame.get(), viewer.get());
}

void registerProjectActions(ObjectActions* actions) {
    // Kept until exit: the dispatcher holds them unowned.
    static SourceFileObjectActions* s_sourceFileActions = nullptr;
    static ProjectObjectActions* s_projectActions = nullptr;
    if (!s_sourceFileActions) {
        s_sourceFileActions = new SourceFileObjectActions();
        s_projectActions = new ProjectObjectActions();
    }
    registerProjectClasses();
    if (!actions) return;
    actions->put(&Project::s_class, s_projectActions);
    actions->put(&SourceFile::s_class, s_sourceFileActions);
}
