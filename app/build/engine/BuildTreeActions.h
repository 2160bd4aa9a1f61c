// What the build tree shows and lets the user edit: the icons of its nodes,
// a project's children (its properties, targets, groups and the
// "Dependencies" node), the context menus of projects and targets, adding
// and deleting dependencies and targets, renaming a project and saving it.
// The build, clean, run and stop commands are BuildCommands'.
#pragma once

#include "actions/ObjectActionContext.h"
#include "build/BuildModel.h"
#include "larkwin/Dialogs.h"
#include "props/ObjectCollection.h"

class Menu;
class ObjectActions;

// Command ids of the build tree's menus.
enum BuildTreeCommand {
    kCommandAddDependency = 1,
    kCommandAddTarget = 2,
    kCommandSaveProjectAs = 1107,
    kCommandSaveProject = 1116,
    kCommandCopyTemplateProject = 1117,
};

// The "Dependencies" node of a project: it shows the project's own list,
// so a dependency deleted through it is gone from the project. Made anew
// whenever a project's children are asked for; never saved.
class BuildDependencyVector : public ObjectVector {
    LARK_DECLARE_CLASS(BuildDependencyVector)
public:
    BuildDependencyVector() : ObjectVector(String("Dependencies")) {}
    explicit BuildDependencyVector(BuildProject* project);

    String toString() const override;
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;
    BuildProject* getProject() const { return m_project.get(); }

private:
    SmartObject<BuildProject> m_project;
};

// Edits the name of a project: OK, Cancel, the label "Name" and its field.
class Dlg_BuildProject : public DialogLayout {
    LARK_DECLARE_CLASS(Dlg_BuildProject)
public:
    enum { kItemLabel = 2, kItemName = 3 };
    Dlg_BuildProject() : Dlg_BuildProject(nullptr) {}
    explicit Dlg_BuildProject(BuildProject* project);

    void updateData(bool save) override;
    void layout() override;

    BuildProject* m_project;  // not owned
};

// Every node of the build tree: its icon, and the source formatting
// commands disabled (a build node is no source).
class BuildObjectActions : public ObjectActionHandler {
public:
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    // extra is the node's open state.
    void getImageIndex(int& index, ObjectActionContext* ctx, int extra) override;
};

class BuildParamObjectActions : public ObjectActionHandler {
public:
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 20; }
};

// A dependency shows the name of the project it names.
class BuildDependencyObjectActions : public ObjectActionHandler {
public:
    void getName(String& name, ObjectActionContext* ctx) override;
    void getImageIndex(int& index, ObjectActionContext*, int) override { index = 50; }
};

// The "Dependencies" node: its dependencies, and deleting one of them.
class BuildDependencyVectorActions : public ObjectActionHandler {
public:
    bool hasChildren(ObjectActionContext* ctx) override;
    void getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) override;
    int getCommandState(const String& command, ObjectActionContext* ctx) override;
    void performCommand(ObjectActionContext* ctx, int command) override;
};

// The parts of the project and target handlers that edit the tree.
// A project's children, in order: its block children, "Properties" when it
// has any, its targets, its groups, "Dependencies" when it has any.
bool hasProjectChildren(BuildProject* project);
SmartObject<VectorObject> getProjectChildren(BuildProject* project);
// Filled pop-up menus with their states set; the context is marked consumed.
SmartObject<Menu> getProjectMenu(ObjectActionContext* ctx);
SmartObject<Menu> getTargetMenu(ObjectActionContext* ctx);
// The states of the editing commands of a project; 0 for every other id.
int getProjectEditState(int command, ObjectActionContext* ctx);
// Runs an editing command of a project; false when the id is not one.
bool performProjectEdit(ObjectActionContext* ctx, int command);

// Saves the project into the file, which becomes its own, and marks it
// unmodified; false (reported) when the file cannot be written.
bool saveProjectTo(BuildProject* project, const String& fileName);
// Whether the file is a project file of ours (".tavproj"), which "Save"
// may write; a project read from a ".dsp" is saved only under a new name.
bool isProjectFileOfOurs(const String& fileName);
// The file a save under a new name proposes: the project's own file when
// it is ours, else one of the same name with ".tavproj" beside it.
String proposedProjectFile(BuildProject* project);
// The file filter of project files.
const char* projectFileFilter();

void addDependencyCommand(ObjectActionContext* ctx);
void addTargetCommand(ObjectActionContext* ctx);
void saveProjectCommand(ObjectActionContext* ctx);
void saveProjectAsCommand(ObjectActionContext* ctx);
void deleteTargetCommand(ObjectActionContext* ctx, int command);
void deleteDependencyCommand(ObjectActionContext* ctx, int command);
// "Copy Project" of a template: asks for a name and a new file and saves the
// template's targets there as a project of that name. An existing file is
// never replaced.
void copyTemplateProjectCommand(ObjectActionContext* ctx);
// What takes a copied project once its file is written: the workbench puts
// it into its open workspace and shows the notice where its user looks.
// With none set the copy is a file only, and the notice goes to the log of
// the command's dispatcher.
using CopiedProjectHandler = void (*)(const String& file, const String& notice);
void setCopiedProjectHandler(CopiedProjectHandler handler);
SmartObject<BuildProject> copyTemplateProject(BuildProject* source, const String& name);
// The log line that a copy is made and where its sources come from.
String copiedProjectNotice(const String& name, const String& file);
void projectNameCommand(ObjectActionContext* ctx);

// Registers the node and dialog classes and puts the handlers of build
// nodes, options, dependencies and the "Dependencies" node.
void registerBuildTreeActions(ObjectActions* actions);
