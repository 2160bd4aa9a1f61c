// The build tree as a user meets it through the dispatcher: a project's
// children, the menus of projects and targets with their states, icons,
// deleting targets and dependencies (with the questions answered Yes, No
// and Cancel), adding a dependency and a target, renaming a project in its
// name dialog and saving a project, read back from its file.
#include <filesystem>
#include <fstream>

#include "BuildEngineTestSupport.h"
#include "ClassMenuAction.h"
#include "actions/ActionMenus.h"
#include "actions/ObjectActions.h"
#include "build/engine/BuildCommands.h"
#include "build/engine/BuildTreeActions.h"
#include "build/cpp/CppSettingsPages.h"
#include "larkwin/Menu.h"
#include "larkwin/Testing.h"
#include "resources/CommandIds.h"
#include "viewers/DataObjectActions.h"
#include "viewers/PropertyObjectActions.h"
#include "viewers/TokenObjectActions.h"

namespace BuildTreeActionsTestLocal {

using larkwin::testing::Script;

namespace {

// Answers handed to the scripted message boxes, with the numbers Windows returns for the Yes, No
// and Cancel buttons.
constexpr int kYes = 6;
constexpr int kNo = 7;
constexpr int kCancel = 2;

// Turns a menu into lines that compare easily: an item becomes its text, "=" and its command id,
// as in "Build=1002", and a separator becomes "-". A null menu gives an empty list.
std::vector<std::string> menuTexts(Menu* menu) {
    std::vector<std::string> out;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        out.push_back(item->isSeparator() ? "-" : text(item->getText()) + "=" + std::to_string(item->getId()));
    }
    return out;
}

// Sends everything through one ObjectActions dispatcher, as the tree does, on a project with one
// source group and one target. Dialogs are answered by the Script, whose answers must be queued
// before the command that opens the dialog runs.
class BuildTreeActionsTest : public BuildEngineTest {
public:
    void SetUp() override {
        BuildEngineTest::SetUp();
        // The Script is one object for the whole process, so it is cleared before and after each
        // test; an answer left over would be given to a later test's dialog.
        Script::get().clear();
        registerPropertyObjectActions(m_actions.get());
        registerDataObjectActions(m_actions.get());
        registerTokenObjectActions(m_actions.get());
        registerBuildActions(m_actions.get());
        m_project = makeProject("tree", "Hello", {{"hello.cpp", ""}});
        m_target = addTarget(m_project.get(), "Win32 Debug", {makeSet("CPP", 1, false, {{"c", ""}})});
    }
    void TearDown() override {
        // An answer still waiting means that a dialog the test counted on never opened. EXPECT
        // rather than ASSERT lets the clearing and the base's TearDown run even then.
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        Script::get().clear();
        BuildEngineTest::TearDown();
    }

    // Asks for the children and then for each one's display name through the dispatcher, so the
    // result is what the tree would show, in its order. A null list counts as no children.
    std::vector<std::string> children(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        std::vector<std::string> out;
        SmartObject<VectorObject> list = m_actions->getChildren(&ctx);
        for (int i = 0; list && i < list->size(); ++i) {
            ObjectActionContext child(static_cast<Object*>(list->get(i)), m_actions.get());
            out.push_back(text(m_actions->getDisplayName(&child)));
        }
        return out;
    }

    Object* childNamed(Object* object, const std::string& name) {
        ObjectActionContext ctx(object, m_actions.get());
        SmartObject<VectorObject> list = m_actions->getChildren(&ctx);
        for (int i = 0; list && i < list->size(); ++i) {
            ObjectActionContext child(static_cast<Object*>(list->get(i)), m_actions.get());
            if (text(m_actions->getDisplayName(&child)) == name) {
                // The list is released on return and may hold the last reference to a node made
                // for this call. m_keep holds one until the fixture goes, so the plain pointer
                // handed back stays valid.
                m_keep.push_back(SmartObject<Object>(static_cast<Object*>(list->get(i))));
                return static_cast<Object*>(list->get(i));
            }
        }
        return nullptr;
    }

    std::vector<std::string> menu(Object* object, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        // The parent has to be set for nodes whose commands concern their project: a target does
        // not delete itself, its project does. The same holds for state() and perform().
        ctx.m_pParent = parent;
        SmartObject<Menu> popup = m_actions->getPopupMenu(&ctx);
        // Someone must have answered for the object; an empty menu from a call nobody took would
        // otherwise look like a real result.
        EXPECT_TRUE(ctx.isConsumed());
        return menuTexts(popup.get());
    }

    int state(Object* object, int command, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        // The state is asked with the id as text, while performCommand takes the number. The tests
        // expect 1 for a command that can be used and 0 for one that cannot be used now.
        return m_actions->getCommandState(&ctx, String::valueOf(command));
    }

    // The flags the command leaves, as the tree sees them.
    int perform(Object* object, int command, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        return m_actions->performCommand(&ctx, command);
    }

    void addDependencies(std::initializer_list<const char*> files) {
        for (const char* file : files) m_project->addDependency(String(), String(file));
    }

    // Made without a registry; its handlers are the ones that SetUp registers.
    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<BuildProject> m_project;
    // A plain pointer into m_project. It must not be used once the target has been deleted from
    // the project.
    BuildTarget* m_target = nullptr;
    std::vector<SmartObject<Object>> m_keep;
};

TEST_F(BuildTreeActionsTest, ProjectChildrenShowPropertiesAndDependenciesOnlyWhenThereAreAny) {
    EXPECT_EQ(children(m_project.get()), (std::vector<std::string>{"Hello - Win32 Debug", "Source Files"}));
    m_project->addProperty(makeObject<BuildProperty>(String("CFG"), String("Hello - Win32 Debug")).get());
    addDependencies({"/p/Lib.tavproj", "/p/Util.dsp"});
    EXPECT_EQ(children(m_project.get()), (std::vector<std::string>{"Properties (1)", "Hello - Win32 Debug",
                                                                     "Source Files", "Dependencies (2)"}));
    // The count is part of the node's name, so the lookup has to name the right number too.
    Object* dependencies = childNamed(m_project.get(), "Dependencies (2)");
    ASSERT_NE(dependencies, nullptr);
    // A dependency shows its file's name without folder and extension, whichever kind of project
    // file it is.
    EXPECT_EQ(children(dependencies), (std::vector<std::string>{"Lib", "Util"}));

    SmartObject<BuildProject> bare = makeObject<BuildProject>();
    ObjectActionContext ctx(bare.get(), m_actions.get());
    // hasChildren and getChildren are separate questions and must agree, or the tree would offer
    // to open a node with nothing in it.
    EXPECT_FALSE(m_actions->hasChildren(&ctx));
    EXPECT_TRUE(children(bare.get()).empty());
}

TEST_F(BuildTreeActionsTest, IconsByNode) {
    m_project->addDependency(String(), String("/p/Lib.tavproj"));
    SmartObject<BuildWorkspace> workspace = makeObject<BuildWorkspace>();
    BuildGroup* group = m_project->getGroup(0);
    // The "CPP" property that SetUp added is an option set, which is what makes this cast valid.
    // The set and its first parameter are nodes of their own in the table.
    BuildParams* set = static_cast<BuildParams*>(m_target->getProperty(String("CPP"), false));
    SmartObject<BuildProperty> plain = makeObject<BuildProperty>(String("CFG"), String("x"));
    SmartObject<BuildDependencyVector> dependencies = makeObject<BuildDependencyVector>(m_project.get());
    // "extra" is 1 for an open node and 0 for a closed one. Only the group is asked both ways: it
    // shows image 0 closed and 1 open.
    struct Row {
        Object* node;
        int extra;
        int image;
    } rows[] = {
        {m_project.get(), 0, 50},  {m_target, 0, 44},        {group, 0, 0},
        {group, 1, 1},             {group->getFile(0), 0, 3}, {workspace.get(), 0, 50},
        {plain.get(), 0, 41},      {set, 0, 41},             {set->getParam(0), 0, 20},
        {m_project->getDependency(0), 0, 50},
    };
    for (const Row& row : rows) {
        ObjectActionContext ctx(row.node, m_actions.get());
        EXPECT_EQ(m_actions->getImageIndex(&ctx, row.extra), row.image) << text(row.node) << " open " << row.extra;
    }
    // The list node shows the image of any list, not one of its own.
    ObjectActionContext list(dependencies.get(), m_actions.get());
    // 50 is the image of a project and of a single dependency, so the list of them must not borrow
    // it.
    EXPECT_NE(m_actions->getImageIndex(&list, 0), 50);
}

TEST_F(BuildTreeActionsTest, MenusOfProjectsTargetsAndTemplates) {
    // The items that close each of these menus. They are kept apart so that the lists below spell
    // out only what a project, a target or a template puts before them.
    const std::vector<std::string> standard = {"Copy\t(Ctrl+C)=57634", "View As Text=1101", "View Detached=1102",
                                               "Delete=1103", "Properties...=1100"};
    std::vector<std::string> project = {"Add Dependency...=1",     "Add Target...=2", "Save As Tavrel Project...=1107",
                                        "Save=1116",               "-",               "Build=1002",
                                        "Build (selection only)=1015", "Start Debug (F5)=1050", "Run (Ctrl+F5)=1005",
                                        "-"};
    project.insert(project.end(), standard.begin(), standard.end());
    EXPECT_EQ(menu(m_project.get()), project);

    std::vector<std::string> target = {"Build=1002", "Build (selection only)=1015", "Clean (selection only)=1006",
                                       "Run=1005", "-"};
    target.insert(target.end(), standard.begin(), standard.end());
    // The target is asked with its project as parent. Below, a target of the template gets the
    // standard items alone, with nothing to build, clean or run.
    EXPECT_EQ(menu(m_target, m_project.get()), target);

    // Unlike m_project, this one has no source group and no file. Its menu offers "Copy Project"
    // where the other has "Save" and the build commands.
    SmartObject<BuildProject> templ = makeObject<BuildProject>();
    templ->m_name = "Win32 EXE";
    BuildTarget* templTarget = addTarget(templ.get(), "Win32 Debug", {});
    std::vector<std::string> templateMenu = {"Add Dependency...=1", "Add Target...=2", "Save As Tavrel Project...=1107",
                                             "Copy Project=1117", "-"};
    templateMenu.insert(templateMenu.end(), standard.begin(), standard.end());
    EXPECT_EQ(menu(templ.get()), templateMenu);
    EXPECT_EQ(menu(templTarget, templ.get()), standard);
}

TEST_F(BuildTreeActionsTest, ProjectCommandStates) {
    SmartObject<BuildProject> templ = makeObject<BuildProject>();
    // Save (1116) needs three things at once: a change, a file name, and that name ending in
    // ".tavproj" in upper or lower case. The rows take these away one at a time.
    struct Row {
        BuildProject* project;
        bool modified;
        const char* file;
        int command;
        int state;
    } rows[] = {
        {m_project.get(), false, "/p/Hello.tavproj", 1, 1},
        {m_project.get(), false, "/p/Hello.tavproj", 2, 1},
        {m_project.get(), false, "/p/Hello.tavproj", 1107, 1},
        {m_project.get(), false, "/p/Hello.tavproj", 1116, 0},
        {m_project.get(), true, "/p/Hello.tavproj", 1116, 1},
        {m_project.get(), true, "", 1116, 0},
        // Read from a ".dsp": that file is never written as a project.
        {m_project.get(), true, "/p/Hello.dsp", 1116, 0},
        {m_project.get(), true, "/p/HELLO.TAVPROJ", 1116, 1},
        // Unanswered by the project: the data-object handler below decides.
        {m_project.get(), false, "/p/Hello.tavproj", 1100, 3},  // a project with groups
        {templ.get(), false, "", 1100, 1},
        {m_project.get(), false, "/p/Hello.tavproj", 1002, 1},
        {m_project.get(), false, "/p/Hello.tavproj", 1117, 3},
        {m_project.get(), false, "/p/Hello.tavproj", 1110, 3},  // no source formatting of build nodes
        {m_project.get(), false, "/p/Hello.tavproj", 1115, 3},
    };
    for (const Row& row : rows) {
        // Each row sets both fields anew, so no row depends on what the one before it left in the
        // shared project.
        row.project->m_isModified = row.modified;
        row.project->m_fileName = row.file;
        EXPECT_EQ(state(row.project, row.command), row.state)
            << text(row.project) << " " << row.command << " modified " << row.modified << " file " << row.file;
    }
    // Delete of a target goes to its project, which answers for it alone.
    EXPECT_EQ(state(m_target, 1103, m_project.get()), 1);
    ObjectActionContext withChild(m_project.get(), m_actions.get());
    // With m_pChild set, the project is asked on behalf of that child. Command 1 is available on
    // the project itself in the table above, but turns to 0 when the question concerns a target.
    withChild.m_pChild = m_target;
    EXPECT_EQ(m_actions->getCommandState(&withChild, String("1")), 0);
    withChild.m_pChild = m_project->getGroup(0);
    // Only "not available" is required here; which of the other states comes back is left open.
    EXPECT_NE(m_actions->getCommandState(&withChild, String("1103")), 1) << "a group is no target";
}

TEST_F(BuildTreeActionsTest, DeletingATargetAsksFirst) {
    addTarget(m_project.get(), "Win32 Release", {});
    // Yes has to be the last row: it deletes m_target, which the rows before it still use.
    struct Row {
        int answer;
        int targetsAfter;
    } rows[] = {{kNo, 2}, {kCancel, 2}, {kYes, 1}};
    for (const Row& row : rows) {
        Script::get().answerMessageBox(row.answer);
        int flags = perform(m_target, 1103, m_project.get());
        EXPECT_TRUE(flags & ObjectActionContext::kConsumed) << row.answer;
        // The flag is masked out and turned into a bool before comparing, since the mask yields
        // the flag's own value and not 1. kRemoved tells the tree to drop the node, so it may come
        // only with a real deletion.
        EXPECT_EQ(bool(flags & ObjectActionContext::kRemoved), row.answer == kYes);
        EXPECT_EQ(m_project->getTargetCount(), row.targetsAfter);
        EXPECT_EQ(m_project->m_isModified, row.answer == kYes);
    }
    // The second target has moved up to index 0, which shows that the right one went.
    EXPECT_EQ(text(m_project->getTarget(0)), "Hello - Win32 Release");
    EXPECT_NE(Script::get().getLog().find("Are you sure you want to delete the selected target?"), std::string::npos)
        << Script::get().getLog();
    // A group is no target: nothing is asked and nothing goes.
    perform(m_project->getGroup(0), 1103, m_project.get());
    EXPECT_EQ(m_project->getGroupCount(), 1);
}

TEST_F(BuildTreeActionsTest, DeletingTheLastDependencyDropsTheNode) {
    addDependencies({"/p/Lib.tavproj", "/p/Util.tavproj"});
    // This node is taken once and used through both deletions, so it also shows that the list
    // reads the project afresh and does not keep a copy of its own.
    Object* node = childNamed(m_project.get(), "Dependencies (2)");
    ASSERT_NE(node, nullptr);
    BuildDependency* lib = m_project->getDependency(0);
    EXPECT_EQ(state(lib, 1103, node), 1);
    Script::get().answerMessageBox(kNo);
    EXPECT_EQ(perform(lib, 1103, node) & ObjectActionContext::kRemoved, 0);
    EXPECT_EQ(m_project->getDependencyCount(), 2);
    EXPECT_FALSE(m_project->m_isModified);

    Script::get().answerMessageBox(kYes);
    EXPECT_TRUE(perform(lib, 1103, node) & ObjectActionContext::kRemoved);
    EXPECT_EQ(children(node), (std::vector<std::string>{"Util"}));
    Script::get().answerMessageBox(kYes);
    // Index 0 is now Util, as Lib has gone. The pointer lib is not used any more after its
    // deletion.
    perform(m_project->getDependency(0), 1103, node);
    EXPECT_EQ(m_project->getDependencyCount(), 0);
    EXPECT_TRUE(m_project->m_isModified);
    // With the last dependency gone the project no longer lists the node at all, not even as
    // "Dependencies (0)".
    EXPECT_EQ(children(m_project.get()), (std::vector<std::string>{"Hello - Win32 Debug", "Source Files"}));
    EXPECT_NE(Script::get().getLog().find("Are you sure you want to delete the dependency?"), std::string::npos);
}

TEST_F(BuildTreeActionsTest, AddDependencyTakesTheChosenFile) {
    Script::get().answerFileDialog(String(""));
    // With no file chosen the command still counts as handled, but it reports no changed children
    // and leaves the project unmodified.
    EXPECT_EQ(perform(m_project.get(), 1), ObjectActionContext::kConsumed);
    EXPECT_EQ(m_project->getDependencyCount(), 0);
    EXPECT_FALSE(m_project->m_isModified);

    Script::get().answerFileDialog(String("/work/libs/Engine.dsp"));
    int flags = perform(m_project.get(), 1);
    // Compared as a whole, so no further flag may be set. kChildrenChanged is what makes the tree
    // read the project's children again, here to show the new node.
    EXPECT_EQ(flags, ObjectActionContext::kConsumed | ObjectActionContext::kChildrenChanged);
    ASSERT_EQ(m_project->getDependencyCount(), 1);
    // The project's name is taken from the file name: "/work/libs/Engine.dsp" gives "Engine",
    // while the full path is kept beside it.
    EXPECT_EQ(text(m_project->getDependency(0)->m_strProject), "Engine");
    EXPECT_EQ(text(m_project->getDependency(0)->m_strFileName), "/work/libs/Engine.dsp");
    EXPECT_TRUE(m_project->m_isModified);
    EXPECT_NE(Script::get().getLog().find("Microsoft Project (*.dsp)"), std::string::npos) << Script::get().getLog();
}

TEST_F(BuildTreeActionsTest, AddTargetBuildsTheChosenConfiguration) {
    // The function runs only when the dialog opens, inside the perform call that follows.
    // Cancelling must add no target.
    Script::get().answerDialog([](DialogDriver& dialog) { dialog.cancel(); });
    EXPECT_EQ(perform(m_project.get(), 2), ObjectActionContext::kConsumed);
    EXPECT_EQ(m_project->getTargetCount(), 1);

    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Select Target");
        // Selection 2 is the entry that becomes the "GNU Win32 Debug" target checked below.
        dialog.setSel(Dlg_SelectTarget::kItemChoice, 2);
        dialog.ok();
    });
    int flags = perform(m_project.get(), 2);
    EXPECT_EQ(flags, ObjectActionContext::kConsumed | ObjectActionContext::kChildrenChanged);
    ASSERT_EQ(m_project->getTargetCount(), 2);
    BuildTarget* added = m_project->getTarget(1);
    EXPECT_EQ(text(added), "GNU Win32 Debug");
    EXPECT_EQ(text(added->getPropertyValue(String("CompilerType"))), "1");
    // A target without its option sets would have nothing to hand to compiler, resource compiler
    // and linker, so all three must come with it.
    for (const char* set : {"CPP", "RSC", "LINK32"}) EXPECT_NE(added->getProperty(String(set), false), nullptr) << set;
    // It belongs to the project, so it can be built.
    EXPECT_EQ(added->getParent(), m_project.get());
    EXPECT_EQ(state(added, CommandId::kBuild, m_project.get()), 1);
    EXPECT_TRUE(m_project->m_isModified);
}

TEST_F(BuildTreeActionsTest, NameDialogRenamesOnOkOnly) {
    // The dialog opens with the project's name both as its title and in the field. The text typed
    // before Cancel is there to prove that it is thrown away.
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Win32 EXE");
        EXPECT_EQ(dialog.getItemCount(), 4);
        EXPECT_EQ(text(dialog.getText(Dlg_BuildProject::kItemLabel)), "Name");
        EXPECT_EQ(text(dialog.getText(Dlg_BuildProject::kItemName)), "Win32 EXE");
        dialog.setText(Dlg_BuildProject::kItemName, String("Discarded"));
        dialog.cancel();
    });
    SmartObject<BuildProject> templ = makeObject<BuildProject>();
    templ->m_name = "Win32 EXE";
    EXPECT_EQ(perform(templ.get(), 1100), ObjectActionContext::kConsumed);
    EXPECT_EQ(text(templ->m_name), "Win32 EXE");
    // Cancel must not mark the project as changed either, or it would ask to be saved for nothing.
    EXPECT_FALSE(templ->m_isModified);

    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(Dlg_BuildProject::kItemName, String("Console EXE"));
        dialog.ok();
    });
    perform(templ.get(), 1100);
    EXPECT_EQ(text(templ->m_name), "Console EXE");
    EXPECT_TRUE(templ->m_isModified);

    // This dialog is never shown: prepare() is enough to place its items, so their bounds can be
    // read directly.
    SmartObject<Dlg_BuildProject> dialog = makeObject<Dlg_BuildProject>(templ.get());
    dialog->prepare();
    RectangleOb label = dialog->getContainer()->getItemBounds(Dlg_BuildProject::kItemLabel);
    RectangleOb field = dialog->getContainer()->getItemBounds(Dlg_BuildProject::kItemName);
    // Y grows downwards, so the label's top plus its height is its lower edge, and the field must
    // start there or further down.
    EXPECT_GE(field.getY(), label.getY() + label.getHeight()) << "the field sits below its label";
}

TEST_F(BuildTreeActionsTest, SaveAsWritesTheFileAndSaveUsesItAfterwards) {
    m_project->m_fileName = String();
    m_project->m_isModified = true;
    // The project is modified, so it is the missing file name alone that keeps Save off.
    EXPECT_EQ(state(m_project.get(), 1116), 0);
    perform(m_project.get(), 1116);  // never saved: nothing happens

    std::string path = m_dir / "saved/Hello.tavproj";
    std::filesystem::create_directories(m_dir / "saved");
    Script::get().answerFileDialog(String(""));
    // Save As without a chosen file writes nothing. The folder was made beforehand, so a missing
    // folder cannot be the reason that no file is there.
    perform(m_project.get(), 1107);
    EXPECT_FALSE(std::filesystem::exists(path));

    Script::get().answerFileDialog(String(path.c_str()));
    EXPECT_EQ(perform(m_project.get(), 1107), ObjectActionContext::kConsumed);
    ASSERT_TRUE(std::filesystem::exists(path));
    // Save As takes the new file as the project's own and clears the modified mark, which in turn
    // switches Save off again until the next change.
    EXPECT_EQ(text(m_project->m_fileName), path);
    EXPECT_FALSE(m_project->m_isModified);
    EXPECT_EQ(state(m_project.get(), 1116), 0);

    // A new name gives Save something that can be seen in the file; without it, the content
    // written by Save As would pass the checks as well.
    m_project->m_name = "Renamed";
    m_project->m_isModified = true;
    EXPECT_EQ(state(m_project.get(), 1116), 1);
    perform(m_project.get(), 1116);
    // Read back through the loader and not from memory, so name, target and group must really be
    // in the file. A project just loaded counts as unmodified.
    SmartObject<BuildProject> read = loadBuildProject(String(path.c_str()));
    ASSERT_TRUE(read);
    EXPECT_EQ(text(read->m_name), "Renamed");
    EXPECT_EQ(read->getTargetCount(), 1);
    EXPECT_EQ(read->getGroupCount(), 1);
    EXPECT_FALSE(read->m_isModified);
}

// A project read from a ".dsp" and then changed: "Save" leaves the ".dsp"
// as it is, and "Save As" proposes a project file of its name beside it.
TEST_F(BuildTreeActionsTest, AProjectReadFromADspIsSavedOnlyUnderANameOfItsOwn) {
    std::string dsp = m_dir / "Hello.dsp";
    const std::string original = "# Microsoft Developer Studio Project File - Name=\"Hello\"\r\n";
    // The stream is a temporary and closes at the end of this statement, so the bytes are on file
    // before Save is tried. Binary mode keeps the "\r\n" as written.
    std::ofstream(dsp, std::ios::binary) << original;
    m_project->m_fileName = String(dsp.c_str());
    m_project->m_isModified = true;
    EXPECT_EQ(state(m_project.get(), 1116), 0);
    perform(m_project.get(), 1116);
    std::ifstream in(dsp, std::ios::binary);
    // Compares the whole content, since a ".dsp" rewritten in another form would still exist under
    // its name.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), original);

    std::string proposed = m_dir / "Hello.tavproj";
    Script::get().answerFileDialog(String(proposed.c_str()));
    perform(m_project.get(), 1107);
    EXPECT_NE(Script::get().getLog().find(proposed), std::string::npos) << Script::get().getLog();
    EXPECT_TRUE(std::filesystem::exists(proposed));
    EXPECT_EQ(text(m_project->m_fileName), proposed);
    EXPECT_FALSE(m_project->m_isModified);
    // Once the project has a project file of its own, the proposal is that very file, so a second
    // Save As starts from where it was saved.
    EXPECT_EQ(text(proposedProjectFile(m_project.get())), proposed);
}

}  // namespace

namespace {

// "Copy Project" on a template: the name the user gives, a new file, the
// template's targets under the new name. Cancel anywhere, or a file that
// exists, leaves everything as it was.
TEST_F(BuildTreeActionsTest, CopyProjectSavesTheTemplateUnderANewName) {
    // The template comes from the settings, not from a file of the test, and its place in the list
    // is fixed by the name checked next.
    SmartObject<BuildProject> templ = m_settings->getProject(2);
    ASSERT_TRUE(templ);
    EXPECT_EQ(text(templ->m_name), "Win32 LIB");
    EXPECT_EQ(state(templ.get(), kCommandCopyTemplateProject), 1);
    EXPECT_NE(state(m_project.get(), kCommandCopyTemplateProject), 1) << "only templates are copied";
    std::filesystem::create_directories(m_dir / "copies");
    std::string path = m_dir / "copies/Shapes.tavproj";

    // The copy asks for its name in the same dialog that renames a project, under another title
    // and with the template's name filled in. No file answer is queued, because Cancel here must
    // end the command before a file is asked for.
    Script::get().answerDialog([](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Copy Project");
        EXPECT_EQ(text(dialog.getText(Dlg_BuildProject::kItemName)), "Win32 LIB");
        dialog.cancel();
    });
    EXPECT_EQ(perform(templ.get(), kCommandCopyTemplateProject), ObjectActionContext::kConsumed);

    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(Dlg_BuildProject::kItemName, String("Shapes"));
        dialog.ok();
    });
    // Answers are queued in the order in which the command asks: first the name, then the file.
    Script::get().answerFileDialog(String(path.c_str()));
    perform(templ.get(), kCommandCopyTemplateProject);
    SmartObject<BuildProject> copy = loadBuildProject(String(path.c_str()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(text(copy->m_name), "Shapes");
    ASSERT_EQ(copy->getTargetCount(), 4);
    // A target's name is the project's name, " - " and the configuration. The copy has to replace
    // the first part and keep the second, so "Shapes - GNU Win32 Release" still yields the
    // configuration "GNU Win32 Release".
    EXPECT_EQ(text(copy->getTarget(3)->m_name), "Shapes - GNU Win32 Release");
    EXPECT_EQ(text(copy->getTarget(3)->getConfiguration()), "GNU Win32 Release");
    EXPECT_TRUE(copy->getTarget(3)->getProperty(String("LIB32"), false)) << "the option sets come along";
    // The renaming must work on the copy's own targets and name; a copy that shared them would
    // rename the template too.
    EXPECT_EQ(text(templ->m_name), "Win32 LIB") << "the template stays as it was";
    EXPECT_EQ(templ->getTargetCount(), 4);
    // The copy says where its builds take their sources from.
    ProjectLog* log = m_actions->getProjectLog();
    ASSERT_GT(log->getCount(), 0);
    // The count is kept so that the refused copy further down can be shown to add no line.
    int logged = log->getCount();
    EXPECT_EQ(text(log->getItem(logged - 1)->getText()),
              "Project \"Shapes\" copied to " + path + ": its builds compile the C and C++ files (.c, .cpp) in " +
                  std::string(m_dir / "copies") + ", the folder of the project file");

    // The same file again: never replaced.
    std::string before = readFile(path);
    Script::get().answerDialog([](DialogDriver& dialog) {
        dialog.setText(Dlg_BuildProject::kItemName, String("Other"));
        dialog.ok();
    });
    Script::get().answerFileDialog(String(path.c_str()));
    // The refusal is told in a message box, after name and file have been given. Were the box
    // never to open, this answer would be left over and TearDown would fail the test.
    Script::get().answerMessageBox(1);
    perform(templ.get(), kCommandCopyTemplateProject);
    // Compares the bytes, so even a rewrite with equal meaning would be noticed; the name read
    // below would be "Other" had the copy gone through.
    EXPECT_EQ(readFile(path), before);
    EXPECT_EQ(log->getCount(), logged) << "no copy, no line";
    EXPECT_EQ(text(loadBuildProject(String(path.c_str()))->m_name), "Shapes");
}

}  // namespace

// A project's and a target's menus end with the actions filed under a
// command id that take them, each after its own object's items.
TEST_F(BuildTreeActionsTest, ProjectAndTargetMenusEndWithTheirActionMenus) {
    // Static, because the dispatcher is given plain addresses and lives in the fixture, which
    // outlasts the test's body. Locals would be destroyed while it could still hold their
    // addresses.
    static ClassMenuAction s_package("Package Project", &BuildProject::s_class);
    static ClassMenuAction s_deploy("Deploy Target", &BuildTarget::s_class);
    // Filed under its id as text; the same number comes back as the menu item's command id.
    m_actions->putAction(&s_package, String("4821"));
    m_actions->putAction(&s_deploy, String("4822"));
    std::vector<std::string> project = menu(m_project.get());
    // Taking end() - 3 from a shorter vector would be undefined, so the length is asserted first.
    ASSERT_GE(project.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(project.end() - 3, project.end()),
              (std::vector<std::string>{"Properties...=1100", "-", "Package Project=4821"}));
    // Both actions are registered by now, yet each menu closes with its own alone: the class given
    // to an action decides where it appears.
    std::vector<std::string> target = menu(m_target, m_project.get());
    ASSERT_GE(target.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(target.end() - 3, target.end()),
              (std::vector<std::string>{"Properties...=1100", "-", "Deploy Target=4822"}));
}

}  // namespace BuildTreeActionsTestLocal
