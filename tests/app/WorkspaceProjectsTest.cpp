// The Workspace tab over a project under revision control: a workspace file
// whose project's archives GNU RCS made (one file up to date, one checked
// out, one changed, one without archive) opens in the main window, and the
// tree shows the project, its files and their images: read-only for a file
// checked in, the checked-out image for one locked by the user.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "FrameShow.h"
#include "actions/ObjectActions.h"
#include "actions/ProjectActions.h"
#include "viewers/ObjectTreeViewer.h"
#include "revisions/workspace/StatusCollections.h"
#include "RcsPeer.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "Wendle.h"
#include "WendleApp.h"
#include "larkwin/TabSheet.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Tree.h"
#include "revisions/workspace/ArchiveServers.h"
#include "revisions/workspace/Project.h"
#include "viewers/FileSetBrowser.h"

namespace WorkspaceProjectsTestLocal {

using namespace larkwin::testing;

namespace {

// Builds a small project on disk with real RCS archives, opens it in the running program and
// checks what its trees, file statuses and a status view show. makeWorkspace prepares the files,
// archives and saved workspace; the test then goes through the Workspace tab, the Archives tab and
// the status collection in that order. Trees are compared as Row lists, which rowsOf has to read
// again after rows are expanded because row numbers shift. Events are drained between an action on
// a tree and the reading of its result.
struct Row {
    std::string text;
    int image;
};

// Puts two blanks per tree level before each text, so "calc" at level 1 reads "  calc". The image
// index starts at -1 and stays so when rowText sets none.
std::vector<Row> rowsOf(ITreeControl* tree) {
    std::vector<Row> rows;
    // rowText is called on the implementing class, so the interface goes back to its object first.
    // The static_cast checks nothing: the tree must really be a JTreeControl.
    JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
    for (int row = 0; row < tree->getRowCount(); ++row) {
        int index = -1;
        Image* image = nullptr;
        String shown = control->rowText(row, &index, &image);
        rows.push_back({std::string(tree->getRowLevel(row) * 2, ' ') + (shown.c_str() ? shown.c_str() : ""), index});
    }
    return rows;
}

// Finds the first row that equals the text or continues it with " (", so "calc" matches "calc (4)"
// but not "calculator". Leading blanks count, and -1 means no such row.
int rowOf(const std::vector<Row>& rows, const std::string& text) {
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].text == text || rows[i].text.rfind(text + " (", 0) == 0) return static_cast<int>(i);
    return -1;
}

// A project "Calc" on a server folder, its archives made by GNU RCS.
std::string makeWorkspace(const TempDir& dir) {
    std::string server = dir / "archives";
    std::string work = dir / "calc";
    std::filesystem::create_directories(server + "/calc/rcs");
    std::filesystem::create_directories(work);
    for (const char* name : {"main.c", "util.c", "parse.c"}) {
        TempDir::write(work + "/" + name, std::string("/* ") + name + " */\n");
        // ci -u leaves an unlocked, read-only working file behind. The description (-t-) and log
        // message (-m) are given as arguments so that ci has nothing to prompt for.
        ProgramResult made =
            runRcs({"ci", "-u", "-t-Calc", "-mfirst", work + "/" + name, server + "/calc/rcs/" + name + ",v"});
        EXPECT_TRUE(made.ok()) << made.output;
    }
    // co -l takes the lock for the user running the test and makes the working file writable; the
    // text itself stays as checked in.
    EXPECT_TRUE(runRcs({"co", "-l", work + "/util.c", server + "/calc/rcs/util.c,v"}).ok());
    ::chmod((work + "/parse.c").c_str(), 0644);
    // Needs the chmod above, as ci -u left the file read-only. The text now differs from the
    // archive while nobody holds a lock, which gives "diff unlocked" below.
    TempDir::write(work + "/parse.c", "/* parse.c, changed */\n");
    // Not in the check-in loop above, so it gets no archive, yet it is added to the project below
    // like the others.
    TempDir::write(work + "/notes.c", "/* not checked in */\n");

    globalProtocolRegistry()->getServers()->add(String("shots"), String(server.c_str()));
    SmartObject<RootProject> root = makeObject<RootProject>();
    // The server name repeats the one registered above. The user is userName() rather than an
    // invented one, to match the owner of the lock on util.c.
    root->setLogin(String("shots"), String(userName().c_str()), String("secret"));
    FileSet* calc = root->getOrCreateFileSet(String(work.c_str()));
    for (const char* name : {"main.c", "util.c", "parse.c", "notes.c"})
        calc->getOrCreateFile(String((work + "/" + name).c_str()));
    std::string saved = dir / "calc.src";
    EXPECT_TRUE(DataObject::saveObject(root.get(), String(saved.c_str())));
    return saved;
}

TEST(WorkspaceProjectsTest, TheWorkspaceTabShowsAProjectsFilesWithTheirStatusImages) {
    TempDir dir;
    startLikeANewProcess();
    std::string workspace = makeWorkspace(dir);
    // An ASSERT that fails in this lambda leaves only the lambda, not the test body.
    runProgram([&](WendleApp* app) {
        Wendle* content = dynamic_cast<Wendle*>(app->getContent());
        ASSERT_NE(content, nullptr);
        ASSERT_TRUE(content->loadFile(String(workspace.c_str())));

        content->getTabSheet()->setSelectedIndex(0);
        FileSetBrowser* browser = dynamic_cast<FileSetBrowser*>(content->getWorkspaceBrowser());
        ASSERT_NE(browser, nullptr);
        ITreeControl* tree = browser->getTree()->getTreeControl();
        drainEvents();
        // The project is looked for one level down first and then at the top level, so the test
        // holds with or without a row above it.
        int project = rowOf(rowsOf(tree), "  calc");
        if (project < 0) project = rowOf(rowsOf(tree), "calc");
        ASSERT_GE(project, 0);
        tree->expandRow(project);
        drainEvents();
        std::vector<Row> rows = rowsOf(tree);
        // The names are searched for anywhere in the row text, so blanks or status text around
        // them do no harm. A name that is not found leaves -1 for the asserts below.
        int main = -1, util = -1, parse = -1, notes = -1;
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string& text = rows[i].text;
            if (text.find("main.c") != std::string::npos) main = static_cast<int>(i);
            if (text.find("util.c") != std::string::npos) util = static_cast<int>(i);
            if (text.find("parse.c") != std::string::npos) parse = static_cast<int>(i);
            if (text.find("notes.c") != std::string::npos) notes = static_cast<int>(i);
        }
        ASSERT_GE(main, 0);
        ASSERT_GE(util, 0);
        ASSERT_GE(parse, 0);
        ASSERT_GE(notes, 0);
        // Checked in and left read-only; checked out by the user; changed
        // and writable files show the plain file image.
        EXPECT_EQ(rows[main].image, 4);
        // Two numbers share the value: 3 in the low 16 bits and 33 above them, 2162691 in all.
        EXPECT_EQ(rows[util].image, 3 | (33 << 16));
        // For parse.c and notes.c no exact index is fixed, only that it differs from the one for
        // the locked file.
        EXPECT_NE(rows[parse].image, rows[util].image);
        EXPECT_NE(rows[notes].image, rows[util].image);
        tree->selectRow(util);
        drainEvents();
        grab(queryInterfaceOf<Component>(app->getFrame(), IID_Component), "mirovex-workspace-projects");

        // The Archives tab browses the server's folders and archive files.
        content->getTabSheet()->setSelectedIndex(2);
        FileSetBrowser* archives = dynamic_cast<FileSetBrowser*>(content->getArchivesBrowser());
        ASSERT_NE(archives, nullptr);
        ITreeControl* archiveTree = archives->getTree()->getTreeControl();
        drainEvents();
        // Each folder must be open before the next one can be found, and its row number is looked
        // up in a fresh list every time.
        for (const char* step : {"calc", "rcs"}) {
            std::vector<Row> shown = rowsOf(archiveTree);
            int row = -1;
            for (size_t i = 0; i < shown.size(); ++i)
                if (shown[i].text.find(step) != std::string::npos) row = static_cast<int>(i);
            ASSERT_GE(row, 0) << step;
            archiveTree->expandRow(row);
            drainEvents();
        }
        std::string listed;
        for (const Row& row : rowsOf(archiveTree)) listed += row.text + "\n";
        for (const char* name : {"main.c", "util.c", "parse.c"}) EXPECT_NE(listed.find(name), std::string::npos) << listed;
        // notes.c exists only in the working folder, so its absence shows that this tree lists the
        // server's side.
        EXPECT_EQ(listed.find("notes.c"), std::string::npos) << listed;
        grab(queryInterfaceOf<Component>(app->getFrame(), IID_Component), "mirovex-archives-tab");

        RootProject* root = content->getWorkspaceRoot();
        ASSERT_NE(root, nullptr);
        FileSet* calc = root->findFileSet(String("calc"));
        ASSERT_NE(calc, nullptr);
        struct Expected {
            const char* name;
            const char* status;
        } expected[] = {{"main.c", "up to date"}, {"util.c", "diff locked"}, {"parse.c", "diff unlocked"},
                        {"notes.c", "no archive"}};
        // updateStatus runs before m_status is read. util.c was locked but never edited, and "diff
        // locked" is still the status expected for it.
        for (const Expected& e : expected) {
            SourceFile* file = dynamic_cast<SourceFile*>(calc->findFile(String(e.name)));
            ASSERT_NE(file, nullptr) << e.name;
            file->updateStatus();
            EXPECT_STREQ(SourceFile::getStatusText(file->m_status).c_str(), e.status) << e.name;
        }

        // "Show Status View..." on the project, and the view it shows.
        ObjectActionContext ctx(calc, content->getObjectActions());
        int flags = content->getObjectActions()->performCommand(&ctx, ProjectObjectActions::kShowStatusView);
        // Tests the one bit, so the command may set other flags as well.
        EXPECT_TRUE(flags & ObjectActionContext::kConsumed);
        // The window the command opened is not examined; a view is built by hand here and filled
        // with a status collection of the same project.
        SmartObject<ObjectTreeViewer> view = createObjectAs<ObjectTreeViewer>(String("ObjectTreeViewer"));
        ASSERT_TRUE(view);
        view->setOwner(content->getObjectActions());
        view->setObject(makeObject<ProjectStatusCollection>(calc, true).get());
        SmartObject<Object> frame = showInNewFrame(view->getComponent(), 420, 300);
        ITreeControl* statusTree = view->getTreeControl();
        std::vector<Row> groups = rowsOf(statusTree);
        // Goes from the last row up, because opening a row pushes down those below it. With groups
        // at 0, 1 and 2, opening 2 first leaves 0 and 1 where they were.
        for (int row = static_cast<int>(groups.size()) - 1; row >= 0; --row) statusTree->expandRow(row);
        drainEvents();
        std::string shown;
        for (const Row& row : rowsOf(statusTree)) shown += row.text + "\n";
        // Of the four files only util.c is locked and only notes.c lacks an archive, hence a count
        // of 1 in both groups.
        EXPECT_NE(shown.find("Locked Files (1)"), std::string::npos) << shown;
        EXPECT_NE(shown.find("Files with no archive (1)"), std::string::npos) << shown;
        EXPECT_NE(shown.find("util.c"), std::string::npos) << shown;
        EXPECT_NE(shown.find("notes.c"), std::string::npos) << shown;
        grab(view->getComponent(), "mirovex-status-view");
    });
}

}  // namespace

}  // namespace WorkspaceProjectsTestLocal
