/*
 * Supplies the build tree's menus, command states, images and editing commands for projects,
 * targets and dependencies. A menu is put together first and its states are then updated;
 * getProjectEditState decides what is enabled and performProjectEdit passes a chosen command on to
 * its function. Commands find their project or node in the ObjectActionContext and report back
 * through it, by consuming the command and by flags for changed or removed children. Edits mark
 * the project modified, and saveProjectTo clears that mark. registerBuildTreeActions ties the
 * handlers to their classes.
 */
#include "build/engine/BuildTreeActions.h"

#include <cstdlib>

#include "actions/ActionMenus.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "build/CppCompilerSettings.h"
#include "build/cpp/CppSettingsPages.h"
#include "core/Module.h"
#include "io/FileSystem.h"
#include "io/Path.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "resources/CommandIds.h"
#include "resources/ProgramModule.h"

LARK_IMPLEMENT_CLASS(BuildDependencyVector, ObjectVector)
LARK_IMPLEMENT_CLASS(Dlg_BuildProject, DialogLayout)

namespace BuildTreeActionsLocal {
namespace {

constexpr int kStateEnabled = 1;
constexpr int kStateDisabled = 3;

constexpr int kImageGroupClosed = 0;
constexpr int kImageGroupOpen = 1;
constexpr int kImageSourceFile = 3;
constexpr int kImageProperty = 41;
constexpr int kImageProject = 50;

constexpr int kNameColumns = 24;

// Pairs of shown text and file pattern, separated by bars, with two bars at the end.
const char* const kDependencyFilter =
    "Tavrel Project (*.tavproj)|*.tavproj|Microsoft Project (*.dsp)|*.dsp|All Files (*.*)|*.*||";
const char* const kProjectFileFilter = "Tavrel Project File (*.tavproj)|*.tavproj|All Files (*.*)|*.*||";

int commandOf(const String& text) { return std::atoi(text.c_str()); }

BuildProject* projectOf(ObjectActionContext* ctx) { return asKind<BuildProject>(ctx->m_pObject); }

// No parent and no groups: one of the settings' project templates.
bool isTemplate(const BuildProject* project) { return !project->getParent() && project->getGroupCount() == 0; }

// Callers compare the answer with IDYES, so No and Cancel both leave things as they are.
int askYesNoCancel(const char* question) { return globalCodeModule().messageBox(String(question), MB_YESNOCANCEL); }

void markModified(BuildProject* project) { project->m_isModified = true; }

// The chosen file, or an empty text when the prompt was cancelled.
String chooseFile(ObjectActionContext* ctx, int mode, const char* filter, const String& folder, const String& file) {
    SmartObject<Object> made = globalRuntime()->createObject(String("JFileDialog"));
    FileDialog* prompt = queryInterfaceOf<FileDialog>(made, IID_FileDialog);
    // A file dialog that could not be made looks like a cancelled prompt to the callers, which
    // stop at an empty path without a message.
    if (!prompt) return String();
    prompt->setMode(mode);
    prompt->setFilter(String(filter));
    if (!folder.isEmpty()) prompt->setDirectory(folder);
    if (!file.isEmpty()) prompt->setFile(file);
    prompt->setOwner(ctx->m_pOwner);
    if (!prompt->show()) return String();
    return prompt->getPath();
}

// Set through setCopiedProjectHandler; while it is null, copyTemplateProjectCommand writes its
// notice to a log instead.
CopiedProjectHandler s_copiedProjectHandler = nullptr;

}  // namespace
}  // namespace BuildTreeActionsLocal

// Saving makes the file the project's own and the project unmodified;
// a failed save has been reported and changes neither.
bool saveProjectTo(BuildProject* project, const String& fileName) {
    // The save comes first because the new name and the cleared mark must hold only for a file
    // that was really written. After an "app.dsp" project is saved as "app.tavproj", m_fileName
    // has our ending, and from then on plain "Save" works for it.
    if (!DataObject::saveObject(project, fileName)) return false;
    project->m_fileName = fileName;
    project->clearModified();
    return true;
}

bool isProjectFileOfOurs(const String& fileName) {
    // Compared in lower case, so "Game.TAVPROJ" counts as ours too. An empty name does not, which
    // keeps "Save" off for a project that has no file yet.
    return fileName.toLowerCase().endsWith(String::borrowConstant(".tavproj"));
}

// A project read from a ".dsp" is offered a project file of the same name
// beside it: saving never writes over the file it was read from.
String proposedProjectFile(BuildProject* project) {
    const String& file = project->m_fileName;
    // A project without a file gives an empty proposal, and chooseFile then leaves the prompt's
    // file name unset.
    if (file.isEmpty() || isProjectFileOfOurs(file)) return file;
    String name = Path::getFileName(file);
    int dot = name.lastIndexOf('.');
    // Cuts the ending only when something stands before the dot: "app.dsp" becomes "app", while
    // ".dsp" stays whole and ends up as ".dsp.tavproj".
    if (dot > 0) name = String(name.c_str(), dot);
    String folder = Path::getPath(file);
    // For "/src/app.dsp" the folder is "/src" and the name "app", which gives "/src/app.tavproj".
    // Without a folder the slash is left out, or the proposal would point at the root.
    return (folder.isEmpty() ? name : folder + String("/") + name) + String(".tavproj");
}

namespace BuildTreeActionsLocal {
namespace {

void addStandardSection(Menu* menu) { addStandardMenuItems(menu, kMenuWithDelete | kMenuWithProperties); }

// The object's action menus end every build tree menu.
SmartObject<Menu> finishMenu(MenuHelper& helper, ObjectActionContext* ctx) {
    appendObjectActionMenus(helper.getMenu(), ctx);
    // Has to follow the appending, so that the items just added get their states as well.
    updateMenuStates(helper.getMenu(), ctx);
    ctx->setConsumed();
    return SmartObject<Menu>(helper.getMenu());
}

}  // namespace
}  // namespace BuildTreeActionsLocal

// ---------------------------------------------------------------------------
// The "Dependencies" node

BuildDependencyVector::BuildDependencyVector(BuildProject* project)
    : ObjectVector(String("Dependencies")), m_project(project) {}

String BuildDependencyVector::toString() const {
    // The node keeps no list of its own: text, count and children are asked of the project's
    // m_dependencies each time, so they follow every edit. Without a project it falls back to the
    // plain vector's text and has no children.
    return m_project ? m_project->m_dependencies.toString(m_name) : ObjectVector::toString();
}

bool BuildDependencyVector::hasChildren() { return m_project && m_project->getDependencyCount() > 0; }

SmartObject<VectorObject> BuildDependencyVector::getChildren() {
    return m_project ? m_project->m_dependencies.getChildren() : SmartObject<VectorObject>();
}

// ---------------------------------------------------------------------------
// The project name dialog

Dlg_BuildProject::Dlg_BuildProject(BuildProject* project) : m_project(project) {
    m_pForm->addOkCancelButtons();
    m_pForm->addLabel(String("Name"), 0);
    m_pForm->addTextField(BuildTreeActionsLocal::kNameColumns);
    m_pForm->setFocusItem(kItemName);
}

// Runs both ways: with save set, the field's text goes into the project, otherwise the project's
// name fills the field. The text is stored as typed, so a caller that needs a trimmed or non-empty
// name has to see to it.
void Dlg_BuildProject::updateData(bool save) {
    if (!m_project) return;
    if (save) m_project->m_name = getText(kItemName);
    else setText(kItemName, m_project->m_name);
}

void Dlg_BuildProject::layout() {
    m_pForm->setDefaultBounds(kItemLabel, 0, 0, 0);
    m_pForm->alignBelow(kItemName, kItemLabel, 1);
}

// ---------------------------------------------------------------------------
// Handlers of nodes, options and dependencies

int BuildObjectActions::getCommandState(const String& command, ObjectActionContext*) {
    // The command arrives as text and atoi turns it into a number; text that is no number gives 0,
    // which matches none of the cases.
    switch (BuildTreeActionsLocal::commandOf(command)) {
        case 1110:
        case 1111:
        case 1112:
        case 1115: return BuildTreeActionsLocal::kStateDisabled;
        default: return 0;
    }
}

void BuildObjectActions::getImageIndex(int& index, ObjectActionContext* ctx, int extra) {
    Object* node = ctx->m_pObject;
    // extra matters for groups only, where a nonzero value picks the open image. The first
    // matching type wins, and a node of none of these types gets -1.
    if (asKind<BuildGroup>(node)) index = extra ? BuildTreeActionsLocal::kImageGroupOpen : BuildTreeActionsLocal::kImageGroupClosed;
    else if (asKind<BuildSourceFile>(node)) index = BuildTreeActionsLocal::kImageSourceFile;
    else if (asKind<BuildWorkspace>(node)) index = BuildTreeActionsLocal::kImageProject;
    else if (asKind<BuildProperty>(node)) index = BuildTreeActionsLocal::kImageProperty;
    else index = -1;
}

void BuildDependencyObjectActions::getName(String& name, ObjectActionContext* ctx) {
    BuildDependency* dependency = asKind<BuildDependency>(ctx->m_pObject);
    // The name is set in both cases, so a node of another type yields an empty name instead of
    // what the caller's variable held before.
    name = dependency ? dependency->m_strProject : String();
}

bool BuildDependencyVectorActions::hasChildren(ObjectActionContext* ctx) {
    BuildDependencyVector* node = asKind<BuildDependencyVector>(ctx->m_pObject);
    return node && node->hasChildren();
}

void BuildDependencyVectorActions::getChildren(SmartObject<VectorObject>& children, ObjectActionContext* ctx) {
    if (BuildDependencyVector* node = asKind<BuildDependencyVector>(ctx->m_pObject)) children = node->getChildren();
}

// Delete is enabled for one of the node's dependencies.
int BuildDependencyVectorActions::getCommandState(const String& command, ObjectActionContext* ctx) {
    // For Delete the context names two objects: m_pObject is this node, the parent, and m_pChild
    // the item to go. Anything but a dependency as the child gives 0.
    if (BuildTreeActionsLocal::commandOf(command) != kCommandDelete || !asKind<BuildDependency>(ctx->m_pChild)) return 0;
    return BuildTreeActionsLocal::kStateEnabled;
}

void BuildDependencyVectorActions::performCommand(ObjectActionContext* ctx, int command) {
    deleteDependencyCommand(ctx, command);
}

// ---------------------------------------------------------------------------
// Projects and targets

bool hasProjectChildren(BuildProject* project) {
    return project->getGroupCount() > 0 || project->getTargetCount() > 0 || project->getDependencyCount() > 0 ||
           project->getChildCount() > 0;
}

SmartObject<VectorObject> getProjectChildren(BuildProject* project) {
    // Sections come in a fixed order: child projects, properties, targets, groups, dependencies.
    // The "Properties" and "Dependencies" nodes appear only when they have something to show, and
    // both are made anew on each call, so callers should not expect the same node object twice.
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    for (int i = 0; i < project->getChildCount(); ++i) children->add(project->getChild(i));
    if (project->m_properties.hasChildren()) {
        SmartObject<ObjectVector> properties = makeObject<ObjectVector>(String("Properties"));
        properties->m_objects = project->m_properties;
        children->add(properties.get());
    }
    for (int i = 0; i < project->getTargetCount(); ++i) children->add(project->m_targets.get(i));
    for (int i = 0; i < project->getGroupCount(); ++i) children->add(project->m_groups.get(i));
    if (project->getDependencyCount() > 0) children->add(makeObject<BuildDependencyVector>(project).get());
    return children;
}

SmartObject<Menu> getProjectMenu(ObjectActionContext* ctx) {
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    MenuHelper helper;
    helper.newPopup();
    helper.addItem(String("Add Dependency..."), kCommandAddDependency);
    helper.addItem(String("Add Target..."), kCommandAddTarget);
    helper.addItem(String("Save As Tavrel Project..."), kCommandSaveProjectAs);
    // A template can be copied but neither built nor run from here, so it gets "Copy Project" in
    // place of the save, build and run items. A context object that is no project takes the other
    // branch.
    if (project && BuildTreeActionsLocal::isTemplate(project)) {
        helper.addItem(String("Copy Project"), kCommandCopyTemplateProject);
    } else {
        helper.addItem(String("Save"), kCommandSaveProject);
        helper.addSeparator();
        helper.addItem(String("Build"), CommandId::kBuild);
        helper.addItem(String("Build (selection only)"), CommandId::kBuildSelectionOnly);
        helper.addItem(String("Start Debug (F5)"), CommandId::kGo);
        helper.addItem(String("Run (Ctrl+F5)"), CommandId::kRun);
    }
    helper.addSeparator();
    BuildTreeActionsLocal::addStandardSection(helper.getMenu());
    return BuildTreeActionsLocal::finishMenu(helper, ctx);
}

SmartObject<Menu> getTargetMenu(ObjectActionContext* ctx) {
    BuildTarget* target = asKind<BuildTarget>(ctx->m_pObject);
    // The project is found through the target's parent, so a target that was never added to a
    // project gets the standard items only, as does a target of a template.
    BuildProject* project = target ? asKind<BuildProject>(target->getParent()) : nullptr;
    MenuHelper helper;
    helper.newPopup();
    if (project && !BuildTreeActionsLocal::isTemplate(project)) {
        helper.addItem(String("Build"), CommandId::kBuild);
        helper.addItem(String("Build (selection only)"), CommandId::kBuildSelectionOnly);
        helper.addItem(String("Clean (selection only)"), CommandId::kClean);
        helper.addItem(String("Run"), CommandId::kRun);
        helper.addSeparator();
    }
    BuildTreeActionsLocal::addStandardSection(helper.getMenu());
    return BuildTreeActionsLocal::finishMenu(helper, ctx);
}

int getProjectEditState(int command, ObjectActionContext* ctx) {
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    if (!project) return 0;
    // Delete asks the parent of the item to be deleted: only a target of
    // this project can go.
    if (ctx->m_pChild)
        return command == kCommandDelete && project->m_targets.indexOf(ctx->m_pChild) >= 0 ? BuildTreeActionsLocal::kStateEnabled : 0;
    switch (command) {
        case kCommandAddDependency:
        case kCommandAddTarget:
        case kCommandSaveProjectAs: return BuildTreeActionsLocal::kStateEnabled;
        case kCommandCopyTemplateProject: return BuildTreeActionsLocal::isTemplate(project) ? BuildTreeActionsLocal::kStateEnabled : 0;
        case kCommandSaveProject:
            // Needs both unsaved changes and a project file of ours, so a modified project that
            // was read from a ".dsp" can only be saved through "Save As".
            return project->m_isModified && isProjectFileOfOurs(project->m_fileName) ? BuildTreeActionsLocal::kStateEnabled : 0;
        // Properties opens the name dialog, which is offered only for projects without groups.
        case kCommandProperties: return project->getGroupCount() == 0 ? BuildTreeActionsLocal::kStateEnabled : 0;
        default: return 0;
    }
}

bool performProjectEdit(ObjectActionContext* ctx, int command) {
    if (ctx->m_pChild) {
        deleteTargetCommand(ctx, command);
        // deleteTargetCommand consumes the context only when it takes the command on, so this
        // passes on whether the delete was its business, even if the user then said no.
        return ctx->isConsumed();
    }
    switch (command) {
        case kCommandAddDependency: addDependencyCommand(ctx); break;
        case kCommandAddTarget: addTargetCommand(ctx); break;
        case kCommandProperties: projectNameCommand(ctx); break;
        case kCommandSaveProjectAs: saveProjectAsCommand(ctx); break;
        case kCommandSaveProject: saveProjectCommand(ctx); break;
        case kCommandCopyTemplateProject: copyTemplateProjectCommand(ctx); break;
        // Returns before setConsumed, so a command not listed here stays open for another handler.
        default: return false;
    }
    // Reached for every listed command, also after a cancelled prompt or a failed save: the
    // command was dealt with even if nothing changed.
    ctx->setConsumed();
    return true;
}

// ---------------------------------------------------------------------------
// The editing commands

void addDependencyCommand(ObjectActionContext* ctx) {
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    if (!project) return;
    // The prompt starts in the project's own folder; for a project that has not been saved yet, no
    // folder is set.
    String folder = project->m_fileName.isEmpty() ? String() : Path::getPath(project->m_fileName);
    String file = BuildTreeActionsLocal::chooseFile(ctx, FileDialog::LOAD, BuildTreeActionsLocal::kDependencyFilter, folder, String());
    if (file.isEmpty()) return;
    project->addDependency(String(), file);
    BuildTreeActionsLocal::markModified(project);
    // Set only after a dependency was added; a cancelled prompt returns earlier and leaves both
    // the flags and the modified mark alone.
    ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

void addTargetCommand(ObjectActionContext* ctx) {
    ctx->setConsumed();
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    if (!project) return;
    SmartObject<Dlg_SelectTarget> dialog = makeObject<Dlg_SelectTarget>();
    if (dialog->doModal() != IDOK) return;
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    // The target joins the project only once the compiler settings have set it up for the chosen
    // selection, so a failure here leaves the project unmodified.
    if (!getCppCompilerSettings()->initBuildTarget(target.get(), dialog->m_selection)) return;
    // Through the project, so the target knows its project and can be built.
    project->add(target.get());
    BuildTreeActionsLocal::markModified(project);
    ctx->m_flags |= ObjectActionContext::kChildrenChanged;
}

// A project read from a ".dsp" keeps that file as it is: "Save" writes
// only a project file of ours.
void saveProjectCommand(ObjectActionContext* ctx) {
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    // Does not ask whether the project is modified; that condition sits in getProjectEditState, so
    // a direct call writes the file in any case.
    if (project && isProjectFileOfOurs(project->m_fileName)) saveProjectTo(project, project->m_fileName);
}

void saveProjectAsCommand(ObjectActionContext* ctx) {
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    if (!project) return;
    // The prompt opens with the name from proposedProjectFile, so a project that already has a
    // file of ours is offered that same file again.
    String file = BuildTreeActionsLocal::chooseFile(ctx, FileDialog::SAVE, BuildTreeActionsLocal::kProjectFileFilter, String(), proposedProjectFile(project));
    if (!file.isEmpty()) saveProjectTo(project, file);
}

const char* projectFileFilter() { return BuildTreeActionsLocal::kProjectFileFilter; }

void deleteTargetCommand(ObjectActionContext* ctx, int command) {
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    // Checks again what getProjectEditState checked for the menu, because this function can be
    // called without it. The context is not consumed on this way out.
    if (command != kCommandDelete || !project || project->m_targets.indexOf(ctx->m_pChild) < 0) return;
    // Consumed before the question is asked, so a No still ends the command instead of handing it
    // to another handler.
    ctx->setConsumed();
    if (BuildTreeActionsLocal::askYesNoCancel("Are you sure you want to delete the selected target?") != IDYES) return;
    project->m_targets.remove(ctx->m_pChild);
    BuildTreeActionsLocal::markModified(project);
    // Set only after the removal, so that a refused question does not report the child as gone.
    ctx->m_flags |= ObjectActionContext::kRemoved;
}

void deleteDependencyCommand(ObjectActionContext* ctx, int command) {
    if (command == kCommandAddDependency) {
        ctx->setConsumed();
        return;
    }
    BuildDependencyVector* node = asKind<BuildDependencyVector>(ctx->m_pObject);
    BuildProject* project = node ? node->getProject() : nullptr;
    if (command != kCommandDelete || !project || !asKind<BuildDependency>(ctx->m_pChild)) return;
    // Being a dependency is not enough: it has to belong to this node's project, or remove would
    // be asked for an item that the list does not hold.
    if (project->m_dependencies.indexOf(ctx->m_pChild) < 0) return;
    ctx->setConsumed();
    if (BuildTreeActionsLocal::askYesNoCancel("Are you sure you want to delete the dependency?") != IDYES) return;
    project->m_dependencies.remove(ctx->m_pChild);
    BuildTreeActionsLocal::markModified(project);
    ctx->m_flags |= ObjectActionContext::kRemoved;
}

// The copy is a project of its own: each target named after the new
// project and its configuration, with the template's option sets (shared,
// as the sets of every target are).
SmartObject<BuildProject> copyTemplateProject(BuildProject* source, const String& name) {
    SmartObject<BuildProject> copy = makeObject<BuildProject>();
    copy->m_name = name;
    for (int i = 0; i < source->getTargetCount(); ++i) {
        BuildTarget* original = source->getTarget(i);
        if (!original) continue;
        SmartObject<BuildTarget> target = makeObject<BuildTarget>();
        target->m_name = name + " - " + original->getConfiguration();
        for (int j = 0; j < original->m_properties.size(); ++j)
            if (BuildProperty* property = asKind<BuildProperty>(original->m_properties.get(j))) target->addProperty(property);
        copy->add(target.get());
    }
    return copy;
}

void copyTemplateProjectCommand(ObjectActionContext* ctx) {
    BuildProject* source = BuildTreeActionsLocal::projectOf(ctx);
    if (!source || !BuildTreeActionsLocal::isTemplate(source)) return;
    SmartObject<BuildProject> named = makeObject<BuildProject>();
    named->m_name = source->m_name;
    SmartObject<Dlg_BuildProject> dialog = makeObject<Dlg_BuildProject>(named.get());
    dialog->getContainer()->setFont(makeObject<Font>(String("MS Sans Serif"), 0, 9).get());
    dialog->setTitle(String("Copy Project"));
    if (dialog->doModal() != IDOK) return;
    String name = named->m_name.trim();
    // A name of spaces only is empty after the trim and ends the command quietly, like a cancel.
    if (name.isEmpty()) return;
    String file = BuildTreeActionsLocal::chooseFile(ctx, FileDialog::SAVE, BuildTreeActionsLocal::kProjectFileFilter, String(), name + ".tavproj");
    if (file.isEmpty()) return;
    // Tested before the copy is built or saved, so on refusal neither the existing file nor the
    // template has been touched.
    if (globalFileSystem()->exists(file)) {
        globalCodeModule().messageBox(String("The file ") + file + " already exists; the project is not copied over it.",
                                      MB_OK);
        return;
    }
    SmartObject<BuildProject> copy = copyTemplateProject(source, name);
    saveProjectTo(copy.get(), file);
    // saveProjectTo sets m_fileName only when the save succeeded, so another name here means it
    // failed, and no notice of a finished copy may follow.
    if (!copy->m_fileName.equals(file)) return;
    String notice = copiedProjectNotice(name, file);
    if (BuildTreeActionsLocal::s_copiedProjectHandler) return BuildTreeActionsLocal::s_copiedProjectHandler(file, notice);
    // The project log of the actions comes first, then the context's own log, and a default
    // LogContext when there is neither.
    LogContext log = ctx->m_pActions ? LogContext(ctx->m_pActions->getProjectLog()) : ctx->m_pLog ? *ctx->m_pLog : LogContext();
    log.addText(notice);
}

// A copied project has no groups: its builds take the sources of the
// folder its file is in, which the user learns here rather than from a
// first build that finds none.
String copiedProjectNotice(const String& name, const String& file) {
    return String("Project \"") + name + "\" copied to " + file + ": its builds compile the C and C++ files (.c, .cpp) in " +
           Path::getPath(file) + ", the folder of the project file";
}

// There is one handler at a time: a new one replaces the old, and null brings back the notice in
// the log. It receives the file's path and the finished notice text.
void setCopiedProjectHandler(CopiedProjectHandler handler) { BuildTreeActionsLocal::s_copiedProjectHandler = handler; }

void projectNameCommand(ObjectActionContext* ctx) {
    BuildProject* project = BuildTreeActionsLocal::projectOf(ctx);
    if (!project) return;
    SmartObject<Dlg_BuildProject> dialog = makeObject<Dlg_BuildProject>(project);
    dialog->getContainer()->setFont(makeObject<Font>(String("MS Sans Serif"), 0, 9).get());
    dialog->setTitle(project->m_name);
    // Must be taken before doModal, because the dialog changes m_name in place; afterwards the old
    // name would be lost and a change could not be told from an OK without one.
    String before = project->m_name;
    if (dialog->doModal() == IDOK && !project->m_name.equals(before)) BuildTreeActionsLocal::markModified(project);
}

void registerBuildTreeActions(ObjectActions* actions) {
    // The handlers are made on the first call and not deleted here, so every later call registers
    // the same objects, also for another ObjectActions.
    static BuildObjectActions* s_nodes = new BuildObjectActions;
    static BuildParamObjectActions* s_params = new BuildParamObjectActions;
    static BuildDependencyObjectActions* s_dependency = new BuildDependencyObjectActions;
    static BuildDependencyVectorActions* s_dependencies = new BuildDependencyVectorActions;
    // The classes are registered before the null test, so a call without actions still makes the
    // dialog and the dependency node known.
    Dlg_BuildProject::registerClass();
    BuildDependencyVector::registerClass();
    if (!actions) return;
    actions->put(&BuildC::s_class, s_nodes);
    actions->put(&BuildProperty::s_class, s_nodes);
    actions->put(&BuildParam::s_class, s_params);
    actions->put(&BuildDependency::s_class, s_dependency);
    actions->put(&BuildDependencyVector::s_class, s_dependencies);
}
