#include "actions/ProjectActions.h"

#include "actions/ObjectActions.h"
#include "revisions/workspace/Project.h"
#include "lang/Number.h"

namespace {

SourceFile* sourceFileOf(ObjectActionContext* ctx) {
    Object* object = ctx ? ctx->m_pObject : nullptr;
    return object && SourceFile::s_class.isKindOf(object) ? static_cast<SourceFile*>(object) : nullptr;
}

}  // namespace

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

int ProjectObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    return m_commands.contains(Integer::parseInt(command)) ? 1 : 0;
}

void ProjectObjectActions::performCommand(ObjectActionContext* ctx, int command) { m_commands.invoke(command, ctx); }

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
