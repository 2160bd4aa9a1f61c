// The handlers of files, folders and file lists over a real folder tree
// made on disk: names with counts, icons, rows, menus, and the commands that
// create, rename and delete files and folders, each prompt answered by the
// test's script exactly as a user would.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "actions/ActionMenus.h"
#include "actions/FileListActions.h"
#include "actions/FileSetActions.h"
#include "actions/FileSetDialogs.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "io/SaveInterfaces.h"
#include "larkwin/Dialogs.h"
#include "larkwin/Events.h"
#include "larkwin/Menu.h"
#include "larkwin/Prompts.h"
#include "larkwin/Testing.h"
#include "larkwin/TextData.h"
#include "larkwin/Forms.h"
#include "resources/ProgramModule.h"
#include "props/ObjectValue.h"

namespace FileSetActionsTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// c_str() may be null for a String, and building a std::string from a null pointer is undefined,
// so null becomes the empty string here.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// The item texts of a menu, sub-menus as "Name[...]".
std::string menuText(Menu* menu) {
    // A null menu skips the loop and gives "", so a test can compare a missing popup without a
    // check of its own. Two items with a separator between them come out as "Open|-|Close".
    std::string out;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (!out.empty()) out += "|";
        if (item->isSeparator()) {
            out += "-";
            continue;
        }
        out += text(item->getText());
        // asMenu() is null for a plain item, so the recursion goes down into sub-menus alone. The
        // item's own text has been written by then, which puts the bracket right after its name.
        if (Menu* sub = item->asMenu()) out += "[" + menuText(sub) + "]";
    }
    return out;
}

// Queues the answer to the next dialog, so it has to be called before the command that opens it.
// The name is captured by value because the lambda runs after this function has returned. Item 3
// is the name field in both the file and the folder dialog.
void answerName(const std::string& name) {
    Script::get().answerDialog([name](DialogDriver& dialog) {
        dialog.setText(3, String(name.c_str()));
        dialog.ok();
    });
}

void answerCancel() {
    Script::get().answerDialog([](DialogDriver& dialog) { dialog.cancel(); });
}

// Gives each test its own tree on disk: src holds a.c, b.c and the folder sub, and sub holds c.c.
// The helpers below send a request through ObjectActions, as the program's views would, and hand
// back plain strings or flags to compare.
class FileSetActionsTest : public testing::Test {
protected:
    void SetUp() override {
        // The program's dialog templates come from its module.
        globalCodeModule().init(nullptr);
        // The hooks and classes are in place before any test opens a prompt: they send it to
        // Script, where the queued answers wait.
        installPromptHooks();
        registerPromptClasses();
        registerFileSetTypeClasses();
        m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
        registerFileSetActions(m_actions.get());
        ::mkdir((m_dir / "src").c_str(), 0755);
        ::mkdir((m_dir / "src/sub").c_str(), 0755);
        // These seven bytes, six characters and the newline, are the size that the row test
        // expects to see as "7".
        TempDir::write(m_dir / "src/a.c", "int a;\n");
        TempDir::write(m_dir / "src/b.c", "int b;\n");
        TempDir::write(m_dir / "src/sub/c.c", "int c;\n");
        m_driver = makeObject<DirFileSetType>();
        // The root gets a plain pointer to the driver, which m_driver keeps alive for the whole
        // test.
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), m_driver.get());
        // Creates the entry for src without reading the folder; its files enter the tree when the
        // children are first asked for. Tests that look up a file therefore call children(m_src)
        // first.
        m_src = m_root->getOrCreateFileSet(String("src"));
    }
    // Runs before the fixture's members are destroyed, so the actions and the tree still exist
    // while the module exits.
    void TearDown() override { globalCodeModule().exit(); }

    // Runs a command as a menu choice would and returns its result flags. Tests mask out the bit
    // they care about, such as kChildrenChanged or kRemoved, because other bits may be set as
    // well.
    int command(Object* object, int id, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        return m_actions->performCommand(&ctx, id);
    }
    // The key route reports its outcome through the context, so the flags are read from there
    // after the call. The event has no source and no modifiers; the key code alone selects the
    // action.
    int key(Object* object, int code) {
        ObjectActionContext ctx(object, m_actions.get());
        KeyEvent event(nullptr, KeyEvent::KEY_PRESSED, 0, 0, code, KeyEvent::CHAR_UNDEFINED);
        m_actions->keyPressed(&ctx, &event);
        return ctx.m_flags;
    }
    // The name as the tree displays it, with the file count of a loaded folder or the " *" of a
    // modified file, and not the bare name on disk.
    std::string name(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        return text(m_actions->getDisplayName(&ctx));
    }
    // Has a side effect the tests rely on: asking a folder for its children reads it from the
    // disk. The names come in tree order, subfolders before files, and a null list gives an empty
    // vector.
    std::vector<std::string> children(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        std::vector<std::string> out;
        SmartObject<VectorObject> list = m_actions->getChildren(&ctx);
        for (int i = 0; list && i < list->size(); ++i) out.push_back(name(static_cast<Object*>(list->get(i))));
        return out;
    }
    int image(Object* object, int state = 0) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->getImageIndex(&ctx, state);
    }
    // An object that has no popup gives "", through the null case of menuText.
    std::string menu(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        SmartObject<Menu> popup = m_actions->getPopupMenu(&ctx);
        return menuText(popup.get());
    }

    // Members are destroyed in reverse order, so the tree goes before the driver it points to, and
    // the temporary directory outlives everything that refers to it.
    TempDir m_dir;
    SmartObject<ObjectActions> m_actions;
    SmartObject<DirFileSetType> m_driver;
    SmartObject<RootFileSet> m_root;
    // Belongs to m_root and is valid for as long as that tree is.
    FileSet* m_src = nullptr;
};

// --- Names, children, icons, rows ----------------------------------------------

TEST_F(FileSetActionsTest, FoldersShowTheirFileCountChildrenAndIcons) {
    EXPECT_EQ(name(m_src), "src") << "nothing loaded yet";
    EXPECT_EQ(children(m_src), (std::vector<std::string>{"sub", "a.c", "b.c"}));
    // The two are a.c and b.c; sub and the c.c inside it are not counted.
    EXPECT_EQ(name(m_src), "src (2)");
    // The count is of the folder's own files: reading a subfolder, and
    // counting the subtree again, change nothing of it.
    children(m_src->findFileSet(String("sub")));
    // Drops the stored count so that countAllFiles() has to walk the tree. It returns 3, for a.c,
    // b.c and sub/c.c, yet the label must stay at 2, so the label may not be taken from the
    // subtree's total.
    m_src->m_fileCount = -1;
    EXPECT_EQ(m_src->countAllFiles(), 3);
    EXPECT_EQ(name(m_src), "src (2)");
    EXPECT_EQ(name(m_src->findFileSet(String("sub"))), "sub (1)");
    // The second argument is the state of the node: the same folder has image 0 in state 0 and
    // image 1 in state 1.
    EXPECT_EQ(image(m_src, 0), 0);
    EXPECT_EQ(image(m_src, 1), 1);
    SmartObject<RootDisk> drive = makeObject<RootDisk>(String("/"), nullptr);
    EXPECT_EQ(image(drive.get()), 11);
}

TEST_F(FileSetActionsTest, DataFileRowsPropertiesAndIcons) {
    children(m_src);
    DataFile* a = m_src->findFile(String("a.c"));
    ASSERT_NE(a, nullptr);
    ObjectActionContext ctx(a, m_actions.get());
    SmartObject<VectorObject> columns = m_actions->getColumnNames(&ctx);
    ASSERT_TRUE(columns);
    std::string titles;
    // Joins the titles with a comma after each one, so a single comparison checks their text,
    // number and order.
    for (int i = 0; i < columns->size(); ++i) titles += text(static_cast<Object*>(columns->get(i))->toString()) + ",";
    EXPECT_EQ(titles, "Name,Diff,Size,Type,Modified,Created,");

    ObjectActionHandler* handler = m_actions->getHandler(&DataFile::s_class);
    SmartObject<Object> row;
    handler->getRow(row, &ctx);
    auto* cells = static_cast<VectorObject*>(row.get());
    ASSERT_TRUE(cells);
    // One cell for each of the six column titles above. This is an ASSERT because the checks below
    // index into the row.
    ASSERT_EQ(cells->size(), 6);
    EXPECT_EQ(text(static_cast<Object*>(cells->get(0))->toString()), "a.c");
    EXPECT_EQ(text(static_cast<Object*>(cells->get(2))->toString()), "7");
    EXPECT_EQ(text(static_cast<Object*>(cells->get(3))->toString()), "") << "Type is always empty";
    SmartObject<VectorObject> properties = m_actions->getProperties(&ctx);
    ASSERT_TRUE(properties);
    EXPECT_EQ(properties->size(), 5);

    // An entry with no file behind it on the disk. Its row and its property list shrink to two
    // entries, so code that reads a row has to look at its size before it takes a later cell.
    SmartObject<DataFile> missing = makeObject<DataFile>(String("gone.c"));
    m_src->addFile(missing.get());
    ObjectActionContext gone(missing.get(), m_actions.get());
    SmartObject<Object> shortRow;
    handler->getRow(shortRow, &gone);
    EXPECT_EQ(static_cast<VectorObject*>(shortRow.get())->size(), 2);
    EXPECT_EQ(m_actions->getProperties(&gone)->size(), 2);
    EXPECT_EQ(image(missing.get()), 4);

    // Being in the modified list is enough to get the star; the companion may be null.
    m_actions->getModifiedFiles()->add(a, nullptr);
    EXPECT_EQ(name(a), "a.c *");
}

TEST_F(FileSetActionsTest, MenusFollowTheFolderAndFileKinds) {
    children(m_src);
    // The whole text is compared, so an added, moved or renamed item shows up here. The tab inside
    // an item parts its label from the shortcut, and the bracket holds the items of the Tools
    // sub-menu.
    EXPECT_EQ(menu(m_src),
              "New Directory...|New File ...|Delete Directory|Make Files Writable|Make Files Read Only|-|"
              "Copy\t(Ctrl+C)|View As Text|View Detached|Properties...|-|"
              "Tools[Format...|Save Parse File|-|Find...\tCtrl+F|-|Compress...|Backup...|Create Tar...]");
    std::string fileMenu = menu(m_src->findFile(String("a.c")));
    // rfind with position 0 can match at the very start only, which makes this a test for a
    // prefix. The rest of the menu is left open, and the message prints it on failure.
    EXPECT_EQ(fileMenu.rfind("Delete|Make Writable|Make Read Only|-|", 0), 0u) << fileMenu;
    EXPECT_NE(fileMenu.find("Create Gzip..."), std::string::npos);

    SmartObject<RootMemFileSet> memory = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    DataFile* held = memory->getOrCreateFile(String("x.c"));
    ASSERT_NE(held, nullptr);
    std::string readOnly = menu(held);
    // Whether the entry may be deleted depends on the store that holds it, so the menu is checked
    // against what the store says of itself.
    if (memory->isReadOnly()) {
        EXPECT_EQ(readOnly.find("Delete"), std::string::npos) << readOnly;
    }
}

// --- Creating, renaming, deleting ------------------------------------------------

TEST_F(FileSetActionsTest, InsertMakesANamedFolderAndCancelLeavesTheChildren) {
    children(m_src);
    answerCancel();
    // Cancel has to undo whatever was prepared for the dialog: no change is reported, the children
    // are as before and the disk has no new directory.
    EXPECT_EQ(key(m_src, KeyEvent::VK_INSERT) & ObjectActionContext::kChildrenChanged, 0);
    EXPECT_EQ(children(m_src), (std::vector<std::string>{"sub", "a.c", "b.c"}));
    EXPECT_FALSE(fs::exists(m_dir / "src/New Folder"));

    // A folder of the user's named "New Folder" is not offered for renaming.
    ::mkdir((m_dir / "src/New Folder").c_str(), 0755);
    // The directory was made behind the tree's back, so the folder is unloaded and read again to
    // bring it in. Otherwise the name clash would not be seen in the tree.
    m_src->unload();
    children(m_src);
    Script::get().answerMessageBox(1);
    EXPECT_EQ(key(m_src, KeyEvent::VK_INSERT) & ObjectActionContext::kChildrenChanged, 0);
    EXPECT_NE(Script::get().getLog().find("A folder named New Folder already exists in src."), std::string::npos)
        << Script::get().getLog();
    // The refusal must not take the user's own folder out of the tree, as undoing a cancelled
    // creation would.
    EXPECT_NE(m_src->findFileSet(String("New Folder")), nullptr);
    fs::remove(m_dir / "src/New Folder");
    // Reads the folder once more, now without "New Folder", so that the next command finds the
    // default name free.
    m_src->unload();
    children(m_src);

    answerName("made");
    int flags = command(m_src, kCommandNewFolder);
    EXPECT_NE(flags & ObjectActionContext::kChildrenChanged, 0);
    EXPECT_TRUE(fs::is_directory(m_dir / "src/made"));
    EXPECT_NE(m_src->findFileSet(String("made")), nullptr);
    // The entry must have been renamed and not added beside one that still has the default name.
    EXPECT_EQ(m_src->findFileSet(String("New Folder")), nullptr);
}

// "New File ..." names the file in its properties dialog before anything
// is made: Cancel leaves neither a file on the disk nor a row in the
// folder; OK makes the file, empty, under the name given.
TEST_F(FileSetActionsTest, NewFileIsMadeOnlyWhenItsDialogIsConfirmed) {
    // The order matters: the last case keeps the default name and leaves a real "New File" behind.
    // Run earlier, it would make the following command stop at a name that exists, and the check
    // after the loop needs that file.
    struct Case {
        const char* answer;  // nullptr: Cancel
        const char* made;    // nullptr: nothing
    } cases[] = {
        {nullptr, nullptr},
        {"notes.txt", "notes.txt"},
        {"New File", "New File"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer ? c.answer : "Cancel");
        children(m_src);
        std::vector<std::string> before = children(m_src);
        // While the dialog is open, a table beside the tree shows the new
        // file, not yet on the disk, and asks for its date.
        Script::get().answerDialog([&](DialogDriver& dialog) {
            // Asking for the date while nothing is on the disk may leave the entry marked as
            // missing. The m_status check further down makes sure that such a mark does not
            // outlive the creation of the file.
            if (DataFile* shown = m_src->findFile(String("New File"))) shown->getLastModified();
            if (!c.answer) {
                dialog.cancel();
                return;
            }
            dialog.setText(3, String(c.answer));
            dialog.ok();
        });
        // The dialog's lambda runs inside this call, so its references to c and to the fixture are
        // still valid.
        int flags = command(m_src, kCommandNewFile);
        // An answer left in the queue would mean that the dialog never opened, and then the checks
        // that follow would prove nothing.
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
        EXPECT_EQ((flags & ObjectActionContext::kChildrenChanged) != 0, c.made != nullptr);
        EXPECT_EQ(flags & ObjectActionContext::kCancelled, 0) << "the dialog's answer stays with the command";
        if (!c.made) {
            EXPECT_FALSE(fs::exists(m_dir / "src/New File"));
            EXPECT_EQ(children(m_src), before);
            continue;
        }
        DataFile* made = m_src->findFile(String(c.made));
        ASSERT_NE(made, nullptr);
        EXPECT_TRUE(fs::is_regular_file(m_dir / (std::string("src/") + c.made)));
        EXPECT_EQ(fs::file_size(m_dir / (std::string("src/") + c.made)), 0u);
        EXPECT_EQ(made->m_status, DataFile::kStatusPresent) << "the table's Diff column";
        // Skipped for the case that keeps the default name, where "New File" is the right result.
        if (std::string(c.made) != "New File") {
            EXPECT_FALSE(fs::exists(m_dir / "src/New File"));
            EXPECT_EQ(m_src->findFile(String("New File")), nullptr);
        }
    }

    // A second "New File ..." would offer the user's own file for renaming.
    DataFile* kept = m_src->findFile(String("New File"));
    ASSERT_NE(kept, nullptr);
    Script::get().answerMessageBox(1);
    command(m_src, kCommandNewFile);
    EXPECT_NE(Script::get().getLog().find("already exists"), std::string::npos) << Script::get().getLog();
    // Compares pointers, not names: the entry must be the same object, not one removed and made
    // anew.
    EXPECT_EQ(m_src->findFile(String("New File")), kept);
}

TEST_F(FileSetActionsTest, UnusableNamesAreRefusedAndChangeNothing) {
    children(m_src);
    DataFile* a = m_src->findFile(String("a.c"));
    FileSet* sub = m_src->findFileSet(String("sub"));
    // Covers nothing at all, blanks only, both kinds of path separator, and the name of the parent
    // directory. A separator would turn a rename into a move to another folder.
    for (const char* bad : {"", "  ", "x/y", "x\\y", ".."}) {
        SCOPED_TRACE(bad);
        // Starts every name with a fresh script, so an answer left over from one name cannot serve
        // the next.
        Script::get().clear();
        answerName(bad);
        Script::get().answerMessageBox(1);
        command(a, kCommandProperties);
        EXPECT_EQ(text(a->m_strFileName), "a.c");
        answerName(bad);
        Script::get().answerMessageBox(1);
        command(sub, kCommandProperties);
        EXPECT_EQ(text(sub->m_strDirName), "sub");
        // Both dialogs and both message boxes must have been used up, which shows that each
        // refusal was told to the user and not made in silence.
        EXPECT_EQ(Script::get().getPendingCount(), 0) << Script::get().getLog();
    }
    EXPECT_TRUE(fs::exists(m_dir / "src/a.c"));
    EXPECT_TRUE(fs::is_directory(m_dir / "src/sub"));

    // A new folder given an unusable name is not kept.
    answerName("a/b");
    Script::get().answerMessageBox(1);
    command(m_src, kCommandNewFolder);
    EXPECT_EQ(m_src->findFileSet(String("New Folder")), nullptr);
}

TEST_F(FileSetActionsTest, RenameMovesTheFileAndFolderOnDisk) {
    children(m_src);
    answerName("renamed.c");
    // Enter on a file opens the same properties dialog as the command does, and the name confirmed
    // there renames the file. The lookup of a.c comes before the rename, while that name still
    // exists.
    EXPECT_NE(key(m_src->findFile(String("a.c")), KeyEvent::VK_ENTER) & ObjectActionContext::kConsumed, 0);
    EXPECT_TRUE(fs::exists(m_dir / "src/renamed.c"));
    EXPECT_FALSE(fs::exists(m_dir / "src/a.c"));
    answerName("lib");
    key(m_src->findFileSet(String("sub")), KeyEvent::VK_ENTER);
    // Looks for the file inside, to show that the directory was moved with its contents and not
    // made anew under the new name.
    EXPECT_TRUE(fs::exists(m_dir / "src/lib/c.c"));
    EXPECT_NE(m_src->findFileSet(String("lib")), nullptr);
}

TEST_F(FileSetActionsTest, DeletesAskFirstAndOnlyYesDeletes) {
    children(m_src);
    DataFile* a = m_src->findFile(String("a.c"));
    // Two different ways to decline: neither 2 nor 7 may count as consent. 6 is the answer that
    // confirms, as used below.
    for (int answer : {2, 7}) {
        Script::get().answerMessageBox(answer);
        EXPECT_EQ(key(a, KeyEvent::VK_DELETE) & ObjectActionContext::kRemoved, 0);
        EXPECT_TRUE(fs::exists(m_dir / "src/a.c"));
        EXPECT_EQ(m_src->findFile(String("a.c")), a);
    }
    // The slash binds tighter than the plus signs, so the full path is built first and then set
    // into the question.
    EXPECT_NE(Script::get().getLog().find("Are you sure you want to delete the " + m_dir / "src/a.c" + " ?"),
              std::string::npos)
        << Script::get().getLog();
    Script::get().answerMessageBox(6);
    // The folder lets go of its entry here, so a is not used again after this call.
    EXPECT_NE(command(a, kCommandDeleteFile) & ObjectActionContext::kRemoved, 0);
    EXPECT_FALSE(fs::exists(m_dir / "src/a.c"));
    EXPECT_EQ(m_src->findFile(String("a.c")), nullptr);

    // The disk driver removes empty folders only: a refusal is logged and
    // the folder stays in the tree.
    FileSet* sub = m_src->findFileSet(String("sub"));
    Script::get().answerMessageBox(6);
    // The question was confirmed, but c.c is still inside. kRemoved must follow what happened on
    // the disk and not the user's answer, or the view would drop a folder that still exists.
    EXPECT_EQ(command(sub, kCommandDeleteDirectory) & ObjectActionContext::kRemoved, 0);
    EXPECT_EQ(m_src->findFileSet(String("sub")), sub);
    // Empties the directory directly on the disk, so that the same command can succeed further
    // down.
    fs::remove(m_dir / "src/sub/c.c");
    // The log already holds the question of the earlier attempt. Without clearing it, the search
    // below could match that text and not the one asked by the Delete key.
    Script::get().clear();
    Script::get().answerMessageBox(2);
    key(sub, KeyEvent::VK_DELETE);
    EXPECT_TRUE(fs::is_directory(m_dir / "src/sub"));
    EXPECT_NE(Script::get().getLog().find("Are you sure you want to delete the " + m_dir / "src/sub" + " directory?"),
              std::string::npos)
        << Script::get().getLog();
    Script::get().answerMessageBox(6);
    EXPECT_NE(command(sub, kCommandDeleteDirectory) & ObjectActionContext::kRemoved, 0);
    EXPECT_FALSE(fs::exists(m_dir / "src/sub"));
    EXPECT_EQ(children(m_src), (std::vector<std::string>{"b.c"}));
}

TEST_F(FileSetActionsTest, MakeFilesReadOnlyFollowsTheRecursiveSwitch) {
    children(m_src);
    children(m_src->findFileSet(String("sub")));
    // Reads the owner's write bit and does not try to open the file, so the result is the same for
    // a superuser, who may write regardless of the bits. A file that is missing counts as not
    // writable.
    auto writable = [&](const char* path) {
        struct stat st {};
        return ::stat((m_dir / path).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) != 0;
    };
    // With the switch off, the command stops at the folder's own files: a.c changes and sub/c.c
    // does not.
    m_actions->setRecursive(false);
    command(m_src, kCommandMakeReadOnly);
    EXPECT_FALSE(writable("src/a.c"));
    EXPECT_TRUE(writable("src/sub/c.c"));
    m_actions->setRecursive(true);
    command(m_src, kCommandMakeReadOnly);
    EXPECT_FALSE(writable("src/sub/c.c"));
    // The switch is still on from above, so the way back reaches both levels too.
    command(m_src, kCommandMakeWritable);
    EXPECT_TRUE(writable("src/a.c"));
    EXPECT_TRUE(writable("src/sub/c.c"));
}

// --- The File Properties dialog ----------------------------------------------------

TEST_F(FileSetActionsTest, FilePropertiesShowTheFilesAttributes) {
    children(m_src);
    ASSERT_EQ(::chmod((m_dir / "src/b.c").c_str(), 0444), 0);
    DataFile* b = m_src->findFile(String("b.c"));
    struct stat st {};
    ASSERT_EQ(::stat((m_dir / "src/b.c").c_str(), &st), 0);
    std::string size, folder, modified;
    bool readOnly = false;
    // Copies the fields out while the dialog is open and compares them after the command. If the
    // dialog never opened, size would stay empty and the comparison below would fail.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "File Properties");
        size = text(dialog.getText(DlgDataFile::ITEM_SIZE));
        folder = text(dialog.getText(DlgDataFile::ITEM_FOLDER));
        modified = text(dialog.getText(DlgDataFile::ITEM_MODIFIED));
        readOnly = dialog.getBoolean(DlgDataFile::ITEM_READ_ONLY);
        EXPECT_FALSE(dialog.isEnabled(DlgDataFile::ITEM_FOLDER));
        dialog.ok();
    });
    command(b, kCommandProperties);
    EXPECT_EQ(size, std::to_string(st.st_size));
    EXPECT_EQ(folder, m_dir / "src");
    // Rules out this fixed text only; the format of the date is left open.
    EXPECT_NE(modified, "Last Modified Date");
    EXPECT_TRUE(readOnly);

    // A memory file has no information object: empty dates, size 0.
    SmartObject<DlgDataFile> dialog = makeObject<DlgDataFile>();
    SmartObject<DataFile> loose = makeObject<DataFile>(String("loose.c"));
    dialog->setDataFile(loose.get());
    // The fields are read straight from the object, since this dialog is filled but never shown
    // and needs no scripted answer.
    EXPECT_EQ(dialog->m_nSize, 0);
    EXPECT_EQ(dialog->m_pModified, nullptr);
    EXPECT_FALSE(dialog->m_bReadOnly);
}

// The form is the program's dialog 156, read through the template walker.
TEST_F(FileSetActionsTest, FilePropertiesFormComesFromItsTemplate) {
    SmartObject<DlgDataFile> dialog = makeObject<DlgDataFile>();
    JFormContainer* form = dialog->getContainer();
    ASSERT_EQ(form->getItemCount(), 16);
    EXPECT_EQ(text(form->getTitle()), "File Properties");
    EXPECT_EQ(form->getItemKind(0), FORM_BUTTON);
    // An item's position and its id are two different numbers: the item at position 0 has id 1 and
    // the next one has id 2. The ITEM_ constants are positions, as their use with getItemKind
    // shows.
    EXPECT_EQ(form->getItemId(0), 1);
    EXPECT_EQ(form->getItemId(1), 2);
    EXPECT_EQ(form->getItemKind(DlgDataFile::ITEM_NAME), FORM_TEXT_FIELD);
    EXPECT_FALSE(form->isItemEnabled(DlgDataFile::ITEM_FOLDER));
    EXPECT_EQ(form->getItemKind(12), FORM_STATIC);
    for (int item : {DlgDataFile::ITEM_READ_ONLY, DlgDataFile::ITEM_HIDDEN, DlgDataFile::ITEM_ARCHIVE})
        EXPECT_EQ(form->getItemKind(item), FORM_CHECKBOX);
    EXPECT_EQ(text(form->getText(13)), "Read-only");
    EXPECT_EQ(form->getItemBounds(DlgDataFile::ITEM_NAME).m_x, 50);
    EXPECT_EQ(form->getFormSize().m_nWidth, 220);
}

TEST_F(FileSetActionsTest, DirectoryPropertiesShowThePathWithoutEditingIt) {
    children(m_src);
    Script::get().answerDialog([&](DialogDriver& dialog) {
        EXPECT_EQ(text(dialog.getTitle()), "Directory Properties");
        // Compares the full path on the disk, not just the folder's name.
        EXPECT_EQ(text(dialog.getText(DlgFileSet::ITEM_PATH)), m_dir / "src/sub");
        EXPECT_FALSE(dialog.isEnabled(DlgFileSet::ITEM_PATH));
        dialog.cancel();
    });
    command(m_src->findFileSet(String("sub")), kCommandProperties);
    // The checks above sit inside the answer and would be skipped if no dialog came up; an empty
    // queue shows that they ran.
    EXPECT_EQ(Script::get().getPendingCount(), 0);
}

// --- File lists ----------------------------------------------------------------------

class Saver : public WithInterfaces<CodeObject, ISaveFile> {
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Stands in for an open editor: it writes nothing, and its result is fixed when it is made.
    // The vector is borrowed and must outlive the object; two savers may share one, which gives a
    // single order over both.
    Saver(std::vector<std::string>* saved, bool works) : m_pSaved(saved), m_bWorks(works) {}
    bool saveFile(const String& fileName) override {
        // Recorded before the result is returned, so failed attempts show up in the order as well.
        m_pSaved->push_back(text(fileName));
        return m_bWorks;
    }
    bool loadFile(const String&) override { return false; }

private:
    std::vector<std::string>* m_pSaved;
    bool m_bWorks;
};

LARK_BEGIN_INTERFACE_MAP(Saver, CodeObject)
LARK_INTERFACE(Saver, ISaveFile)
LARK_END_INTERFACE_MAP()

TEST_F(FileSetActionsTest, SaveAllSavesFromTheLastAndKeepsFailedEntries) {
    children(m_src);
    children(m_src->findFileSet(String("sub")));
    ModifiedFiles* list = m_actions->getModifiedFiles();
    std::vector<std::string> saved;
    SmartObject<Saver> works = makeObject<Saver>(&saved, true);
    SmartObject<Saver> fails = makeObject<Saver>(&saved, false);
    SmartObject<DataFile> plain = makeObject<DataFile>(String("plain.c"));
    DataFile* a = m_src->findFile(String("a.c"));
    DataFile* b = m_src->findFile(String("b.c"));
    DataFile* c = m_src->findFileSet(String("sub"))->findFile(String("c.c"));
    list->add(a, works.get());
    list->add(b, fails.get());
    // Has no companion, so there is nothing to save; it must leave the list without an entry in
    // saved.
    list->add(plain.get(), nullptr);
    list->add(c, works.get());

    ObjectActionContext ctx(list, m_actions.get());
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("57613")), 1);
    EXPECT_EQ(menu(list), "Save All|-|Copy\t(Ctrl+C)|View As Text|View Detached");
    m_actions->performCommand(&ctx, kCommandSaveAll);
    // Traced from the end: c.c is saved and removed, plain.c is dropped, b.c is tried and stays,
    // a.c is saved and removed. Going backwards, a removal shifts only entries that have been
    // dealt with already, so none is skipped.
    EXPECT_EQ(saved, (std::vector<std::string>{m_dir / "src/sub/c.c", m_dir / "src/b.c", m_dir / "src/a.c"}));
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->getObject(0), b) << "the failed save stays listed";
}

// The companion the text view lists with a modified file is the editor's
// text: "Save All" writes it to the file and marks it saved. A file whose path
// cannot be written (a member of an archive lies below the archive file)
// keeps its entry, its text stays modified, and the log says why.
TEST_F(FileSetActionsTest, SaveAllWritesTheEditorsTextAndReportsWhatItCannotWrite) {
    children(m_src);
    ModifiedFiles* list = m_actions->getModifiedFiles();
    DataFile* a = m_src->findFile(String("a.c"));
    std::string before = TempDir::read(m_dir / "src/a.c");
    SmartObject<TextData> edited = makeObject<TextData>();
    edited->setBytes(reinterpret_cast<const uint8_t*>(before.data()), before.size());
    // Inserted at the very start, so the saved file must be this line followed by the old
    // contents.
    edited->insertText(0, 0, u"// edited\n");
    ASSERT_TRUE(edited->isModified());
    // Lies below a regular file, so the system cannot open it whatever the permissions are. The
    // failure does not depend on the user who runs the test.
    std::string inside = m_dir / "src/a.c/member.c";
    SmartObject<DataFile> member = makeObject<DataFile>(String(inside.c_str()));
    SmartObject<TextData> unwritable = makeObject<TextData>();
    unwritable->insertText(0, 0, u"lost?");
    list->add(member.get(), unwritable.get());
    list->add(a, edited.get());

    ProjectLog* log = m_actions->getProjectLog();
    // The count before the command is also the index of the next line: with 3 lines before, the
    // new one is item 3. Exactly one more is expected, so the successful save must log nothing.
    int lines = log->getCount();
    ObjectActionContext ctx(list, m_actions.get());
    m_actions->performCommand(&ctx, kCommandSaveAll);
    EXPECT_EQ(TempDir::read(m_dir / "src/a.c"), "// edited\n" + before);
    EXPECT_FALSE(edited->isModified());
    ASSERT_EQ(list->size(), 1);
    EXPECT_EQ(list->getObject(0), member.get());
    EXPECT_TRUE(unwritable->isModified());
    ASSERT_EQ(log->getCount(), lines + 1);
    std::string said = text(log->getItem(lines)->toString());
    EXPECT_NE(said.find("Cannot save " + inside), std::string::npos) << said;
    // Empties the list, so the second half starts with its own entry alone.
    list->removeAt(0);

    // A file held in memory (an archive's member, decompressed data) has no
    // place on the disk: its path, relative, would land wherever the program
    // runs. It is not written and stays listed.
    SmartObject<RootMemFileSet> memory = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    DataFile* held = memory->getOrCreateFile(String("held.c"));
    ASSERT_NE(held, nullptr);
    std::string heldPath = text(held->getPath());
    SmartObject<TextData> heldText = makeObject<TextData>();
    heldText->insertText(0, 0, u"kept");
    list->add(held, heldText.get());
    lines = log->getCount();
    m_actions->performCommand(&ctx, kCommandSaveAll);
    // heldPath is relative, so this looks in the current directory of the test process, where a
    // stray file would have landed.
    EXPECT_FALSE(fs::exists(heldPath)) << heldPath;
    ASSERT_EQ(list->size(), 1);
    EXPECT_TRUE(heldText->isModified());
    ASSERT_EQ(log->getCount(), lines + 1);
    EXPECT_EQ(text(log->getItem(lines)->toString()), "Cannot save " + heldPath + ": Read Only");
    // The list lives on in m_actions after memory, which holds this file, is gone at the end of
    // the test, so the entry is taken out first.
    list->removeAt(0);
}

TEST_F(FileSetActionsTest, ListNodesShowTheirIconsAndDrives) {
    EXPECT_EQ(image(m_actions->getRecentFiles()), 17);
    EXPECT_EQ(image(m_actions->getModifiedFiles()), 128);
    SmartObject<DiskVolumes> volumes = makeObject<DiskVolumes>(String("MyComputer"), m_driver.get());
    EXPECT_EQ(image(volumes.get()), 10);
    ObjectActionContext ctx(volumes.get(), m_actions.get());
    // The number of drives depends on the machine, so the node is compared with what volumes
    // itself counts and not with a fixed number.
    EXPECT_EQ(m_actions->hasChildren(&ctx), volumes->getDiskCount() > 0);
    EXPECT_EQ(static_cast<int>(children(volumes.get()).size()), volumes->getDiskCount());
}

TEST_F(FileSetActionsTest, ACollectionShowsItsFirstFilesMenu) {
    struct CFiles : DataFileCollection {
        CFiles(FileSet* set) : DataFileCollection(set, true) {}
        // Looks for ".c" anywhere in the name, which would let "x.cpp" through too; the files of
        // this tree all end in ".c".
        bool includeObject(DataFile* file) override { return text(file->m_strFileName).find(".c") != std::string::npos; }
    };
    struct NoFiles : DataFileCollection {
        // Leaves includeObject as the base class has it. The empty menu expected below relies on
        // that default letting no file through.
        NoFiles(FileSet* set) : DataFileCollection(set, true) {}
    };
    SmartObject<DataFileCollection> some = SmartObject<DataFileCollection>::adopt(new CFiles(m_src));
    SmartObject<DataFileCollection> none = SmartObject<DataFileCollection>::adopt(new NoFiles(m_src));
    children(m_src);
    EXPECT_EQ(menu(some.get()), menu(m_src->findFile(String("a.c"))));
    EXPECT_EQ(menu(none.get()), "");
}

}  // namespace

// --- Virtual folders ---------------------------------------------------------------------

namespace {

TEST_F(FileSetActionsTest, VirtualFoldersAddRemoveAndNameTheirFolders) {
    SmartObject<RootNamedFileSet> workspace = makeObject<RootNamedFileSet>();
    FileSet* folder = workspace->getOrCreateFileSet(String((m_dir / "src").c_str()));
    // Checks the kind as well as the pointer, because the menu and commands below belong to
    // virtual folders and not to plain ones.
    ASSERT_TRUE(folder && NamedFileSet::s_class.isKindOf(folder));
    EXPECT_EQ(text(folder->getPath()), m_dir / "src");
    std::string shown = menu(folder);
    EXPECT_EQ(shown.rfind("New Folder...|Add Folder...|Add Files...|Scan Folder Directory|-|New File ...|"
                          "Delete Folder Directory|Make Files Writable|Make Files Read Only|-|",
                          0),
              0u)
        << shown;

    // Add Files: a file of the folder's own directory, once; another
    // directory's file is not added.
    Script::get().answerFileDialog(String((m_dir / "src/a.c").c_str()));
    EXPECT_NE(command(folder, kCommandAddFiles) & ObjectActionContext::kChildrenChanged, 0);
    ASSERT_NE(folder->findFile(String("a.c")), nullptr);
    Script::get().answerFileDialog(String((m_dir / "src/a.c").c_str()));
    Script::get().answerMessageBox(1);
    command(folder, kCommandAddFiles);
    EXPECT_NE(Script::get().getLog().find("a.c already in the src"), std::string::npos) << Script::get().getLog();
    // The repeated choice brought up a message and must not have added a second entry.
    EXPECT_EQ(folder->getFileCount(), 1);
    Script::get().answerFileDialog(String((m_dir / "src/sub/c.c").c_str()));
    // No message box is queued here: the file lies one directory deeper, in src/sub, and is passed
    // over without a change being reported.
    EXPECT_EQ(command(folder, kCommandAddFiles) & ObjectActionContext::kChildrenChanged, 0);
    EXPECT_EQ(folder->findFile(String("c.c")), nullptr);

    // New Folder, confirmed: the name and path of the dialog.
    Script::get().answerDialog([&](DialogDriver& dialog) {
        dialog.setText(DlgFileSet::ITEM_NAME, String("Headers"));
        dialog.setText(DlgFileSet::ITEM_PATH, String((m_dir / "src/sub").c_str()));
        dialog.ok();
    });
    EXPECT_NE(command(folder, kCommandNewFolder) & ObjectActionContext::kChildrenChanged, 0);
    FileSet* made = folder->findFileSet(String("Headers"));
    ASSERT_NE(made, nullptr);
    // The shown name and the directory are independent: "Headers" stands for src/sub, and neither
    // is derived from the other.
    EXPECT_EQ(text(made->getPath()), m_dir / "src/sub");

    // Delete removes the virtual folder only, after the question.
    Script::get().clear();
    Script::get().answerMessageBox(7);
    EXPECT_EQ(key(folder, KeyEvent::VK_DELETE) & ObjectActionContext::kRemoved, 0);
    EXPECT_EQ(workspace->getFileSetCount(), 1);
    Script::get().answerMessageBox(6);
    EXPECT_NE(key(folder, KeyEvent::VK_DELETE) & ObjectActionContext::kRemoved, 0);
    EXPECT_EQ(workspace->getFileSetCount(), 0);
    // This is what sets Delete on a virtual folder apart from deleting a directory: the entry
    // leaves the workspace and the real src stays.
    EXPECT_TRUE(fs::is_directory(m_dir / "src"));
    EXPECT_NE(Script::get().getLog().find("Are you sure you want to remove src ?"), std::string::npos)
        << Script::get().getLog();
}

// Calls a static function and needs no tree on disk, so it does without the fixture.
TEST(FileSetActionsFilter, AddFilesFilterListsEveryPairAndEndsTwice) {
    std::string filter = text(NamedFileSetObjectActions::getAddFilesFilter());
    // Each pair is a description and its patterns, both ended by a bar, with several patterns
    // parted by semicolons.
    EXPECT_EQ(filter.rfind("C/C++ Source Files (*.cpp, *.c, *.h)|*.c;*.cpp;*.h|", 0), 0u);
    // The first of the two closing bars ends the last pattern and the second ends the whole list.
    const std::string tail = "|All Files (*.*)|*.*||";
    EXPECT_EQ(filter.substr(filter.size() - tail.size()), tail);
}

}  // namespace

}  // namespace FileSetActionsTestLocal
