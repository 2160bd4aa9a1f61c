// The tabbed viewers of a data file and of a file set, over files made on
// disk: a Java source and the class file javac makes of it, the edit script
// GNU diff writes between a working file and a revision, saving, and the
// lazily filled tabs of a file set.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Registration.h"
#include "FrameCatcher.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ActionMenus.h"
#include "actions/DocViewerRegistry.h"
#include "actions/IObjectAction.h"
#include "actions/ObjectActionContext.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "codemodel/ObjectTokenized.h"
#include "core/Uncounted.h"
#include "debug/ObjectDebugger.h"
#include "filesets/FileLists.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "revisions/workspace/Project.h"
#include "io/MemoryFile.h"
#include "larkwin/BinaryViewer.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "props/ObjectValue.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "token/Tokenizer.h"
#include "viewers/FileSetViewers.h"
#include "larkwin/Tree.h"
#include "viewers/TabDataFileViewer.h"
#include "viewers/GraphModel.h"
#include "viewers/TabFileSetViewer.h"

namespace TabViewersTestLocal {

using namespace larkwin::testing;
namespace fs = std::filesystem;

namespace {

// A String may give a null c_str(), which std::string must not be built from; it becomes the empty
// text here.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Titles come in tab order, so one comparison with a list checks the number of tabs, their names
// and their order.
std::vector<std::string> tabs(ITabSheet* sheet) {
    std::vector<std::string> titles;
    for (int i = 0; i < sheet->getTabCount(); ++i) titles.push_back(text(sheet->getTitle(i)));
    return titles;
}

// Cuts each UTF-16 unit to one char, which keeps the text intact for ASCII, as in the files these
// tests write.
std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// Release() gives back the reference the new array starts with, as SmartObject holds one of its
// own; otherwise the array would outlive its last pointer. The length comes from the string's
// size, and the array itself serves as the input stream.
SmartObject<InputStream> streamOf(const std::string& bytes) {
    SmartObject<StreamByteArray> array(new StreamByteArray());
    array->Release();
    array->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    return SmartObject<InputStream>(static_cast<InputStream*>(array.get()));
}

// A working file whose archive holds one revision, given as text.
class RevisedFile : public SourceFile {
public:
    explicit RevisedFile(const String& name) : SourceFile(name) {}
    // Ignores which revision is asked for. Each call makes a new stream, so a second diff reads
    // the text from its start again, and a null pointer stands for an archive without a revision.
    InputStreamPtr getRevisionText(const String&) override {
        if (!hasRevision) return InputStreamPtr();
        return InputStreamPtr(static_cast<InputStream*>(streamOf(revision).get()));
    }
    // Read anew at each call, so a test can change it, or hasRevision, after the file was shown
    // and the next getDiff() works with the new state.
    std::string revision;
    bool hasRevision = true;
};

// A named file action for one extension, standing in for an action the
// program does not have yet (the Java source parser, the view action).
class ExtensionAction : public Uncounted<IObjectAction> {
public:
    typedef SmartObject<Object> (*Make)(DataFile* file);
    // The name is kept as a bare pointer and must outlive the action, as a string literal does;
    // the extension is copied.
    ExtensionAction(const char* name, const char* extension, Make make) : m_name(name), m_extension(extension), m_make(make) {}
    String getName() override { return String(m_name); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    // Compares the end of the file name with the extension. "Hello.java" has 10 characters and
    // ".java" 5, so the comparison starts at index 5 and matches. The name must be longer than the
    // extension: a file called just ".java" is refused. An object that is no DataFile gets the
    // empty name and is refused as well.
    int32_t appliesTo(ObjectActionContext* ctx) override {
        auto* file = dynamic_cast<DataFile*>(ctx->m_pObject);
        std::string name = file ? text(file->m_strFileName) : "";
        return name.size() > m_extension.size() && name.compare(name.size() - m_extension.size(), std::string::npos, m_extension) == 0;
    }
    // Casts without a check, so it relies on appliesTo() having accepted the object first.
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = m_make(static_cast<DataFile*>(ctx->m_pObject));
    }

private:
    const char* m_name;
    std::string m_extension;
    Make m_make;
};

// A class block named without a token dictionary.
class NamedClass : public ObjectNamedBlock {
public:
    // The breakpoint test expects this name as the location of a breakpoint set inside the class.
    String getName() const override { return String("Hello"); }
};

// A Java file's model: the class "Hello" over lines 0 to 4.
SmartObject<Object> javaModel(DataFile*) {
    SmartObject<ObjectFileBlock> model = makeObject<ObjectFileBlock>();
    SmartObject<NamedClass> hello = makeObject<NamedClass>();
    hello->m_lineFirst = 0;
    // Matches the five lines of kJavaSource, counted from 0. The empty row 5 after its last line
    // break therefore lies outside the class, which the breakpoint test uses for a line without a
    // location.
    hello->m_lineLast = 4;
    model->add(hello.get());
    model->setLineCount(5);
    return SmartObject<Object>(model.get());
}

// Result of the "view" action: a string object holding the file name, which is enough to give the
// Binary tab's tree a row.
SmartObject<Object> structure(DataFile* file) { return makeObject<ObjectString>(file->m_strFileName); }

// Gives each test a new folder on disk, a RootFileSet over it and an ObjectActions that knows the
// two extension actions. The folder is declared first and so destroyed last, after the objects
// that work on its files. Viewers made by viewer() share m_actions, and through it the project log
// and the list of modified files.
class TabViewersTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        m_actions = makeObject<ObjectActions>();
        // The actions are registered by address and are not reference counted. Being static, they
        // outlive the m_actions of every test that registers them.
        static ExtensionAction s_parse("parse", ".java", javaModel);
        static ExtensionAction s_view("view", ".class", structure);
        m_actions->putAction(&s_parse);
        m_actions->putAction(&s_view);
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
        // The debugger object is global, so breakpoints set by an earlier test would otherwise
        // still be there.
        globalObjectDebugger()->clearBreakpoints();
    }
    // Writes the file, then unloads the root so that the next lookup lists the folder again and
    // finds it. The file set keeps the returned node; the tests go on using a node after a later
    // call has unloaded the root again. Null if the name is not found.
    DataFile* file(const std::string& name, const std::string& bytes) {
        TempDir::write(m_dir / name, bytes);
        m_root->unload();
        return m_root->findFileByPath(String(("/" + name).c_str()));
    }
    // Created by class name, which needs registerAll() to have run. The owner is set before any
    // file is shown, since the tests expect log lines, modified texts and extra tabs to go through
    // m_actions.
    SmartObject<TabDataFileViewer> viewer() {
        SmartObject<TabDataFileViewer> made = createObjectAs<TabDataFileViewer>(String("TabDataFileViewer"));
        made->setOwner(m_actions.get());
        return made;
    }
    // The two sides of a difference: the working text goes to Work.java on disk, the revision's
    // text stays in the returned object, which is also added to the root set under the same name.
    SmartObject<RevisedFile> revised(const std::string& work, const std::string& revision) {
        TempDir::write(m_dir / "Work.java", work);
        SmartObject<RevisedFile> made = makeObject<RevisedFile>(String("Work.java"));
        made->revision = revision;
        m_root->addFile(made.get());
        return made;
    }
    // Writes the editor's rows with a two-character prefix: "+ " for a locked row, which is how an
    // inserted revision line appears, "- " for a row with the difference marker, blanks for
    // others. The lock is tested first and wins over a marker. A text ending in a line break has
    // an empty last row, so "one\n" gives "  one" and "  ".
    static std::vector<std::string> shownRows(TabDataFileViewer* view) {
        std::vector<std::string> out;
        TextData* data = view->getEditor()->getTextData();
        for (int row = 0; row < data->getRowCount(); ++row) {
            bool marked = view->getEditor()->getMarkedRows().hasMarker(row, TabDataFileViewer::getDifferenceMarker());
            out.push_back(std::string(data->isRowLocked(row) ? "+ " : marked ? "- " : "  ") + narrow(data->getRow(row)));
        }
        return out;
    }

    TempDir m_dir;
    SmartObject<ObjectActions> m_actions;
    SmartObject<RootFileSet> m_root;
};

const char kJavaSource[] =
    "public class Hello {\n"
    "    public static void main(String[] args) {\n"
    "        System.out.println(\"hello\");\n"
    "    }\n"
    "}\n";

}  // namespace

// --- Tabs -------------------------------------------------------------------------------------

TEST_F(TabViewersTest, AJavaSourceAndItsClassFileGetTheirOwnTabs) {
    // Shows two kinds of file in one viewer. The sheet is fetched once and used for both, so the
    // second list of titles also proves that the tabs of the Java source were taken away rather
    // than added to.
    DataFile* source = file("Hello.java", kJavaSource);
    SmartObject<TabDataFileViewer> view = viewer();
    ITabSheet* sheet = queryInterfaceOf<ITabSheet>(static_cast<Object*>(view.get()), IID_ITabSheet);
    ASSERT_TRUE(sheet) << "the tab sheet answers for the viewer";
    EXPECT_TRUE(queryInterfaceOf<Component>(static_cast<Object*>(view.get()), IID_Component));
    ASSERT_TRUE(view->showFile(source));
    // The blank at the end of "Token Dictionary " belongs to the title.
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"View", "ClassView", "Token Dictionary "}));
    EXPECT_EQ(view->getObject(), static_cast<Object*>(source));
    EXPECT_EQ(narrow(view->getEditor()->getTextData()->getRow(0)), "public class Hello {");
    RowTokenizer* rows = view->getEditor()->getRowTokenizer();
    ASSERT_TRUE(rows) << "the file's tokens go to the editor by rows";
    String first = rows->getRowString(0);
    EXPECT_EQ(std::string(first.data(), first.length()), "public class Hello {");
    EXPECT_TRUE(view->showFile(source)) << "the shown file again changes nothing";

    int status = 0;
    // Needs javac on the search path. Its exit status is checked first, so a failed compilation is
    // not mistaken for a viewer that shows nothing.
    runProgramOutput({"javac", "-d", m_dir.path(), m_dir / "Hello.java"}, &status);
    ASSERT_EQ(status, 0);
    // The listing was read before javac ran, so Hello.class is found only once the folder is read
    // again.
    m_root->unload();
    DataFile* compiled = m_root->findFileByPath(String("/Hello.class"));
    ASSERT_TRUE(compiled);
    ASSERT_TRUE(view->showFile(compiled));
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"View", "Objects", "Binary"}));
    EXPECT_EQ(sheet->getSelectedIndex(), 0);
    // A class file has no text: its View tab is the binary viewer over the
    // bytes javac wrote.
    auto* bytes = dynamic_cast<BinaryFileViewer*>(sheet->getTabComponent(0));
    ASSERT_TRUE(bytes) << "a class file's View tab shows its bytes";
    std::string written = TempDir::read(m_dir / "Hello.class");
    EXPECT_EQ(std::string(bytes->getBytes().begin(), bytes->getBytes().end()), written);
    // The Binary tab's viewer was made for this file alone: it still shows
    // the structure once the tabs are built.
    ITreeControl* binary = queryInterfaceOf<ITreeControl>(sheet->getTabComponent(2), IID_ITreeControl);
    ASSERT_TRUE(binary);
    EXPECT_GT(binary->getRowCount(), 0);
}

TEST_F(TabViewersTest, NothingToShowLeavesNoTabs) {
    SmartObject<TabDataFileViewer> view = viewer();
    ITabSheet* sheet = view->getTabSheet();
    DataFile* shown = file("notes.txt", "some notes\n");
    ASSERT_TRUE(view->showFile(shown));
    EXPECT_FALSE(view->showFile(nullptr));
    EXPECT_EQ(sheet->getTabCount(), 0);
    EXPECT_EQ(view->getObject(), nullptr);
    ASSERT_TRUE(view->showFile(shown));
    fs::remove(m_dir / "notes.txt");
    // No unload() here: the listing read earlier still has the file, which gives a node whose file
    // is gone from disk.
    DataFile* gone = m_root->findFile(String("notes.txt"));
    // notes.txt is still the shown object at this point, so the null checked next proves that an
    // object of another class clears it instead of being ignored.
    view->setObject(makeObject<ObjectActions>().get());
    EXPECT_EQ(view->getObject(), nullptr) << "anything but a data file counts as none";
    EXPECT_FALSE(view->showFile(gone)) << "a file gone from disk";
    EXPECT_EQ(sheet->getTabCount(), 0);
}

// "View Detached" of a file or a folder opens its tabs in a frame of their
// own, which still shows them once the command has let go of the viewer.
TEST_F(TabViewersTest, ViewDetachedShowsTheTabsInAFrameOfTheirOwn) {
    // Takes the place of the document viewer registry and collects the frames that the command
    // opens in m_frames, where the test can look into them.
    SmartObject<FrameCatcher> catcher = makeObject<FrameCatcher>();
    catcher->copyFromGlobal();
    m_actions->copyGlobalActions();
    m_actions->setDocViewerRegistry(catcher.get());
    file("notes.txt", "line one\nline two\n");
    fs::create_directories(m_dir / "docs");
    // The listing read by file() is older than the docs folder. Reading it again before the table
    // is filled lets both lookups work on one listing.
    m_root->unload();
    struct Case {
        Object* shown;
        std::vector<std::string> tabs;
    } cases[] = {{m_root->findFileByPath(String("/notes.txt")), {"View", "Token Dictionary "}},
                 {m_root->findFileSet(String("docs")), {"Files", "ClassView"}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.shown);
        // Drops the frame of the case before, so that the count of one below belongs to this
        // case's command.
        catcher->closeFrames();
        ObjectActionContext ctx(c.shown, m_actions.get());
        m_actions->performCommand(&ctx, kCommandViewDetached);
        drainEvents();
        ASSERT_EQ(catcher->m_frames.size(), 1u);
        Container* frame = queryInterfaceOf<Container>(catcher->m_frames[0].get(), IID_Container);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->getComponentCount(), 1);
        ITabSheet* sheet = queryInterfaceOf<ITabSheet>(frame->getComponent(0), IID_ITabSheet);
        ASSERT_TRUE(sheet);
        EXPECT_EQ(tabs(sheet), c.tabs) << text(c.shown->toString());
    }
    // The registry is set as a plain pointer to a local object, so it is taken back before catcher
    // goes out of scope.
    m_actions->setDocViewerRegistry(nullptr);
}

// A listed file that went from disk, or one the user may not read, leaves
// no tabs and a log line that names it and says why.
TEST_F(TabViewersTest, AFileThatCannotBeReadSaysWhyInTheLog) {
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& path);
        // Set where the case depends on file permissions. Root reads a file without any permission
        // bits, so the case is skipped there and would otherwise fail.
        bool needsPlainUser;
    } cases[] = {
        {"gone.txt", [](const fs::path& path) { fs::remove(path); }, false},
        {"locked.txt", [](const fs::path& path) { fs::permissions(path, fs::perms::none); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsPlainUser && geteuid() == 0) continue;  // root reads every file
        SmartObject<TabDataFileViewer> view = viewer();
        DataFile* shown = file(c.name, "some text\n");
        ASSERT_TRUE(shown);
        // Done after file() has listed the file and before it is shown, so the viewer receives a
        // node that looks normal and meets the failure when it reads.
        c.spoil(fs::path(m_dir.path()) / c.name);
        ProjectLog* log = m_actions->getProjectLog();
        int before = log->getCount();
        EXPECT_FALSE(view->showFile(shown));
        EXPECT_EQ(view->getTabSheet()->getTabCount(), 0);
        // Exactly one new line: a failure logged twice would fail here, and so would a silent one.
        // Its index is the count taken before.
        ASSERT_EQ(log->getCount(), before + 1);
        std::string line = text(log->getItem(before)->toString());
        std::string path = (fs::path(m_dir.path()) / c.name).string();
        EXPECT_NE(line.find(path), std::string::npos) << line;
        EXPECT_GT(line.size(), path.size() + 12) << "the system's reason with it: " << line;
        // On a POSIX system, removing a file needs rights on its folder, not on the file, so this
        // works for the locked one too.
        fs::remove(fs::path(m_dir.path()) / c.name);
    }
}

TEST_F(TabViewersTest, TheChosenTabIsKeptWithinTheNextFilesTabs) {
    SmartObject<TabDataFileViewer> view = viewer();
    ITabSheet* sheet = view->getTabSheet();
    ASSERT_TRUE(view->showFile(file("Hello.java", kJavaSource)));
    // Calls the widget's own notification for a chosen tab. The Java source has three tabs, so
    // index 2 is the last; the text file shown next has two, and the choice has to fall back to
    // index 1.
    static_cast<JTabSheet*>(CodeObject::objectPtr(sheet))->selectionChanged(2);
    EXPECT_EQ(view->getSelectedTab(), 2);
    ASSERT_TRUE(view->showFile(file("notes.txt", "a\n")));
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"View", "Token Dictionary "}));
    EXPECT_EQ(sheet->getSelectedIndex(), 1) << "the last tab when there are fewer";
}

namespace {

// A handler of data files that adds one tree tab, or fails.
class ExtraTabActions : public ObjectActionHandler {
public:
    // Adds a tab holding a tree viewer, or throws before it has added anything. The local
    // reference to the viewer ends with the return, so the tab set must hold its own for the tab
    // to keep working.
    bool addViewerTabs(ObjectActionContext* ctx, IViewerTabSet* tabs) override {
        if (fail) throw new IllegalStateException(String("no extra tab"));
        SmartObject<Object> tree = globalRuntime()->createObject(String("ObjectTreeViewer"));
        viewerOf(tree.get())->setObject(makeObject<ObjectString>(String("extra")).get());
        tabs->addTab(tree.get(), String("Extra"));
        return true;
    }
    bool fail = false;
};

}  // namespace

// The handler is a local object registered by address for the DataFile class. It is declared
// before the viewer, so it is destroyed after it, and it is unregistered at the end because
// m_actions lives longer.
TEST_F(TabViewersTest, HandlersOfTheFileAddTabsAndAFailingOneLosesOnlyItsOwn) {
    ExtraTabActions handler;
    m_actions->put(&DataFile::s_class, &handler);
    SmartObject<TabDataFileViewer> view = viewer();
    ITabSheet* sheet = view->getTabSheet();
    ASSERT_TRUE(view->showFile(file("notes.txt", "a\n")));
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"View", "Token Dictionary ", "Extra"}));
    ITreeControl* extra = queryInterfaceOf<ITreeControl>(sheet->getTabComponent(2), IID_ITreeControl);
    ASSERT_TRUE(extra);
    EXPECT_GT(extra->getRowCount(), 0) << "the handler's viewer outlives the handler's call";

    handler.fail = true;
    // Emptied before the second file is shown, so that a message found in the log comes from the
    // failing handler. The message box it causes is answered in advance.
    Script::get().clear();
    Script::get().answerMessageBox(1);
    ASSERT_TRUE(view->showFile(file("other.txt", "b\n")));
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"View", "Token Dictionary "}));
    EXPECT_NE(Script::get().getLog().find("no extra tab"), std::string::npos) << Script::get().getLog();
    m_actions->put(&DataFile::s_class, nullptr);
}

// --- The text -----------------------------------------------------------------------------------

TEST_F(TabViewersTest, AModifiedTextSurvivesShowingAnotherFile) {
    // The viewer has one editor for both files. The edited text has to be kept outside it, in the
    // list of modified files, to come back with its modified state when the first file is shown
    // again.
    SmartObject<TabDataFileViewer> view = viewer();
    DataFile* first = file("first.txt", "one\n");
    DataFile* second = file("second.txt", "two\n");
    ASSERT_TRUE(view->showFile(first));
    view->getEditor()->setCaretPos(0, 0);
    view->getEditor()->typeText(u"changed ");
    ModifiedFiles* modified = m_actions->getModifiedFiles();
    EXPECT_EQ(modified->size(), 1) << "the text became modified";
    ASSERT_TRUE(view->showFile(second));
    EXPECT_EQ(narrow(view->getEditor()->getTextData()->getRow(0)), "two");
    ASSERT_TRUE(view->showFile(first));
    EXPECT_EQ(narrow(view->getEditor()->getTextData()->getRow(0)), "changed one");
    EXPECT_TRUE(view->getEditor()->isModified());
}

// A file held in memory (an archive's member) has no place on the disk: its
// path, relative, would be written wherever the program runs. Saving its
// edited text says it cannot and keeps the text modified.
TEST_F(TabViewersTest, SavingAFileHeldInMemorySaysItIsReadOnly) {
    SmartObject<TabDataFileViewer> view = viewer();
    SmartObject<RootMemFileSet> memory = makeObject<RootMemFileSet>(String("Memory"), nullptr);
    DataFile* held = memory->getOrCreateFile(String("held.txt"));
    ASSERT_NE(held, nullptr);
    static const unsigned char kText[] = "held\n";
    // The size without the literal's closing zero: 6 - 1 = 5 bytes.
    static_cast<MemDataFile*>(held)->copyData(kText, sizeof kText - 1);
    ASSERT_TRUE(view->showFile(held));
    view->getEditor()->setCaretPos(0, 0);
    view->getEditor()->typeText(u"new ");
    std::string path = text(held->getPath());
    Script::get().clear();
    Script::get().answerMessageBox(1);
    view->save();
    EXPECT_NE(Script::get().getLog().find("Cannot save " + path + ": Read Only"), std::string::npos)
        << Script::get().getLog();
    EXPECT_TRUE(view->getEditor()->isModified());
    // Checks the path as it stands, relative to the current folder, which is where a wrong write
    // would have gone.
    EXPECT_FALSE(fs::exists(path)) << path;
    // The file belongs to the local memory set, which goes away before m_actions does; the list
    // must not keep an entry for it.
    m_actions->getModifiedFiles()->remove(held);
}

TEST_F(TabViewersTest, SavingWritesTheFileOrKeepsTheTextModifiedAndListed) {
    SmartObject<TabDataFileViewer> view = viewer();
    fs::create_directories(m_dir / "sub");
    TempDir::write(m_dir / "sub/saved.txt", "line\n");
    m_root->unload();
    DataFile* saved = m_root->findFileByPath(String("/sub/saved.txt"));
    ASSERT_TRUE(view->showFile(saved));
    // Saving an unmodified text opens a message box instead of writing, so an answer has to be
    // ready before save() is called.
    Script::get().answerMessageBox(1);
    view->save();
    EXPECT_NE(Script::get().getLog().find("Work file not modified."), std::string::npos);

    view->getEditor()->setCaretPos(0, 0);
    view->getEditor()->typeText(u"new ");
    view->save();
    EXPECT_EQ(TempDir::read(m_dir / "sub/saved.txt"), "new line\n");
    EXPECT_FALSE(view->getEditor()->isModified());
    EXPECT_EQ(m_actions->getModifiedFiles()->size(), 0);

    // The folder went: the write fails, is shown, and nothing is lost.
    view->getEditor()->typeText(u"more ");
    fs::remove_all(m_dir / "sub");
    Script::get().clear();
    Script::get().answerMessageBox(1);
    view->save();
    EXPECT_NE(Script::get().getLog().find("Cannot save"), std::string::npos) << Script::get().getLog();
    EXPECT_TRUE(view->getEditor()->isModified());
    EXPECT_EQ(m_actions->getModifiedFiles()->size(), 1);
    // The entry must be the very text object the editor shows, not merely some entry for the file,
    // or the edits would be lost when another file is shown.
    EXPECT_EQ(m_actions->getModifiedFiles()->getInfo(saved), static_cast<Object*>(view->getEditor()->getTextData()));

    // Save As to a place that exists keeps the shown file's text modified.
    Script::get().answerFileDialog(String((m_dir / "copy.txt").c_str()));
    view->saveAs();
    // The caret stayed behind "new " after the first typing, so "more " went in at column 4 of
    // "new line". The copy gets the whole current text, including what the failed save could not
    // write.
    EXPECT_EQ(TempDir::read(m_dir / "copy.txt"), "new more line\n");
    EXPECT_TRUE(view->getEditor()->isModified());
}

TEST_F(TabViewersTest, GoingToALineSelectsItsRow) {
    SmartObject<TabDataFileViewer> view = viewer();
    std::string lines;
    for (int i = 1; i <= 200; ++i) lines += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(view->showFile(file("long.txt", lines)));
    view->revealObject(makeObject<Integer>(1).get());
    EXPECT_EQ(view->getEditor()->getCaretPos(), 0);
    EXPECT_EQ(view->getEditor()->getTopRow(), 0);
    view->revealObject(makeObject<Integer>(150).get());
    EXPECT_EQ(view->getEditor()->getCaretPos(), 149);
    int page = view->getEditor()->getRowsPerPage();
    // A line outside the page is scrolled to about its middle. With 20 rows in a page the top row
    // becomes 150 - 10 = 140, and row 149 is the tenth one shown.
    EXPECT_EQ(view->getEditor()->getTopRow(), 150 - page / 2);
    // Row 151 is page / 2 + 1 rows below the present top row; with 20 rows that is the twelfth,
    // still in view.
    view->revealObject(makeObject<Integer>(152).get());
    EXPECT_EQ(view->getEditor()->getTopRow(), 150 - page / 2) << "a line within the page does not scroll";
}

TEST_F(TabViewersTest, BreakpointsToggleInTheDebuggerAndOnTheRow) {
    SmartObject<TabDataFileViewer> view = viewer();
    DataFile* source = file("main.c", "int main() {\n    return 0;\n}\n");
    ASSERT_TRUE(view->showFile(source));
    view->getEditor()->setCaretPos(1, 0);
    view->toggleBreakpoint();
    FileBreakpoints* set = globalObjectDebugger()->getFileBreakpoints(source->getPath());
    ASSERT_TRUE(set && set->getCount() == 1);
    EXPECT_EQ(set->getBreakpoint(0)->m_line, 2);
    EXPECT_EQ(text(set->getBreakpoint(0)->m_strObject), text(source->getPath())) << "a C file's location is its path";
    EXPECT_TRUE(view->getEditor()->getMarkedRows().hasMarker(1, TabDataFileViewer::getBreakpointMarker()));

    // Shown again, the file gets its markers from the debugger object.
    SmartObject<TabDataFileViewer> other = viewer();
    ASSERT_TRUE(other->showFile(source));
    EXPECT_TRUE(other->getEditor()->getMarkedRows().hasMarker(1, TabDataFileViewer::getBreakpointMarker()));

    view->toggleBreakpoint();
    // Removing the last breakpoint leaves the file's set in place but empty: the result is used
    // here without a null check.
    EXPECT_EQ(globalObjectDebugger()->getFileBreakpoints(source->getPath())->getCount(), 0);
    EXPECT_FALSE(view->getEditor()->getMarkedRows().hasMarker(1, TabDataFileViewer::getBreakpointMarker()));

    // A Java source's breakpoint is set by the class holding the line;
    // a line outside every class has no location and beeps.
    DataFile* java = file("Hello.java", kJavaSource);
    ASSERT_TRUE(view->showFile(java));
    view->getEditor()->setCaretPos(2, 0);
    view->toggleBreakpoint();
    set = globalObjectDebugger()->getFileBreakpoints(java->getPath());
    ASSERT_TRUE(set && set->getCount() == 1);
    EXPECT_EQ(text(set->getBreakpoint(0)->m_strObject), "Hello");
    EXPECT_EQ(set->getBreakpoint(0)->m_line, 3);
    view->getEditor()->setCaretPos(5, 0);
    // The recorder's count may already include earlier beeps, so the test compares with the value
    // just before the call.
    int beeps = Recorder::get().beeps;
    view->toggleBreakpoint();
    EXPECT_EQ(Recorder::get().beeps, beeps + 1);
}

// The viewer's editor serves each file it shows in turn: a file without
// breakpoints shows none of the file shown before.
TEST_F(TabViewersTest, BreakpointMarkersStayWithTheirOwnFile) {
    SmartObject<TabDataFileViewer> view = viewer();
    DataFile* first = file("first.c", "int a;\nint b;\nint c;\n");
    DataFile* second = file("second.c", "int x;\nint y;\nint z;\n");
    ASSERT_TRUE(view->showFile(first));
    view->getEditor()->setCaretPos(1, 0);
    view->toggleBreakpoint();
    ASSERT_TRUE(view->showFile(second));
    RowMarker* breakpoint = TabDataFileViewer::getBreakpointMarker();
    // Covers the three rows of text, among them row 1, where the first file has its marker and
    // where a leftover would show.
    for (int row = 0; row < 3; ++row)
        EXPECT_FALSE(view->getEditor()->getMarkedRows().hasMarker(row, breakpoint)) << row;
    ASSERT_TRUE(view->showFile(first));
    EXPECT_TRUE(view->getEditor()->getMarkedRows().hasMarker(1, breakpoint));
}

// --- Differences to the archive ------------------------------------------------------------------

TEST_F(TabViewersTest, DifferencesFromGnuDiffMarkWorkLinesAndInsertRevisionLines) {
    SmartObject<RevisedFile> work = revised("a\nb\nc\nd\ne\nf\n", "a\nc\nD\ne\nf\ng\nh\n");
    // The script diff itself writes for the two texts, as the viewer reads it.
    InputStreamPtr script = work->getDiff(String());
    ASSERT_TRUE(script);
    SmartObject<TabDataFileViewer> view = viewer();
    ASSERT_TRUE(view->showFile(work.get()));
    view->toggleDifferences();
    EXPECT_EQ(shownRows(view.get()), (std::vector<std::string>{"  a", "- b", "  c", "- d", "+ D", "  e", "  f",
                                                                  "+ g", "+ h", "  "}));
    EXPECT_EQ(view->getState(String("57861")), STATE_NOT_HANDLED) << "the editor has no focus";

    // A breakpoint goes with the markers when the differences are hidden.
    view->getEditor()->addRowMarker(0, TabDataFileViewer::getBreakpointMarker());
    // The second call hides the differences: the inserted rows leave the text and the markers go,
    // which brings back the six working lines and the empty last row.
    view->toggleDifferences();
    EXPECT_EQ(shownRows(view.get()), (std::vector<std::string>{"  a", "  b", "  c", "  d", "  e", "  f", "  "}));
    EXPECT_FALSE(view->getEditor()->getMarkedRows().hasMarker(0, TabDataFileViewer::getBreakpointMarker()));

    // Equal texts, or no revision at all: nothing to show.
    work->revision = "a\nb\nc\nd\ne\nf\n";
    EXPECT_FALSE(work->getDiff(String()));
    Script::get().answerMessageBox(1);
    // The differences are hidden at this point, so this call asks for a new diff. It gets a null
    // stream, and the viewer reports that in a message box, which needs its answer ready.
    view->toggleDifferences();
    EXPECT_NE(Script::get().getLog().find("File has not changed"), std::string::npos);
    work->hasRevision = false;
    EXPECT_FALSE(work->getDiff(String()));
}

TEST_F(TabViewersTest, AScriptPointingOutsideTheTextIsReportedAndNotApplied) {
    struct Case {
        const char* script;
        // True where applyDifferences() must return false and report the command. A script at
        // which reading merely stops counts as applied and brings up no message.
        bool corrupt;
    };
    // The text has three rows and an empty last one.
    const Case cases[] = {
        {"d", true},                  // shorter than 4
        {"d0 1\n", true},             // no line 0
        {"d3 5\n", true},             // past the end
        {"a9 1\nx\n", true},          // after a line the text does not have
        {"a1 3\nonly\none\n", true},  // fewer lines than counted
        {"ax 1\nx\n", true},          // not a number
        {"d1 -1\n", true},
        {"a1 99999999999\n", true},
        {"d 12\n", false},            // the blank too early: reading stops
        {"x1 1\n", false},            // an unknown command: reading stops
        {"d1 1\n\na1 1\nnew\n", false},
    };
    for (const Case& c : cases) {
        // A new viewer for each script, so rows or markers from one case cannot affect the next.
        SmartObject<TabDataFileViewer> view = viewer();
        ASSERT_TRUE(view->showFile(file("three.c", "one\ntwo\nthree\n")));
        Script::get().clear();
        // An answer is prepared just for the cases that are expected to open a message box.
        if (c.corrupt) Script::get().answerMessageBox(1);
        SmartObject<InputStream> script = streamOf(c.script);
        EXPECT_EQ(view->applyDifferences(script.get()), !c.corrupt) << c.script;
        std::string log = Script::get().getLog();
        EXPECT_EQ(log.find("Corrupt diff command: ") != std::string::npos, c.corrupt) << c.script << log;
        if (c.corrupt) {
            // Still the original four rows: even the script with two of its three promised lines
            // has inserted neither.
            EXPECT_EQ(view->getEditor()->getTextData()->getRowCount(), 4) << c.script;
        }
    }
    // The last case applied both of its lines.
    SmartObject<TabDataFileViewer> view = viewer();
    ASSERT_TRUE(view->showFile(file("three.c", "one\ntwo\nthree\n")));
    view->applyDifferences(streamOf("d1 1\n\na1 1\nnew\n").get());
    EXPECT_EQ(shownRows(view.get()), (std::vector<std::string>{"- one", "+ new", "  two", "  three", "  "}));
}

// --- The file-set viewer ----------------------------------------------------------------------------

namespace {

// Counts the graphs asked for: one per Diagram tab made.
int s_graphsMade = 0;
// Installed as the source of class graphs. It ignores the object it is given and returns an empty
// model, since the test is about how often a graph is asked for and not about what it shows.
SmartObject<Object> newGraph(Object*) {
    ++s_graphsMade;
    return makeObject<GraphModel>();
}

}  // namespace

// Follows one viewer through choosing tabs and changing sets. A tab receives the set when it is
// chosen, and choosing ClassView also brings the Diagram tab, so the order of the
// selectionChanged() calls matters to the counts checked in between.
TEST_F(TabViewersTest, AFileSetFillsOnlyTheSelectedTabAndGetsOneDiagram) {
    ASSERT_TRUE(globalRuntime()->findClass(String("GraphViewer")));
    // Set before the view gets a set to show, so that the first graph asked for is already
    // counted.
    TabFileSetViewer::setClassGraphSource(newGraph);
    file("a.c", "int a;\n");
    SmartObject<TabFileSetViewer> view = createObjectAs<TabFileSetViewer>(String("TabFileSetViewer"));
    view->setOwner(m_actions.get());
    ITabSheet* sheet = view->getTabSheet();
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"Files", "ClassView"}));
    IObjectViewer* files = queryInterfaceOf<IObjectViewer>(view->getFileTable(), IID_IObjectViewer);
    IObjectViewer* classes = queryInterfaceOf<IObjectViewer>(view->getClassViewer(), IID_IObjectViewer);

    view->setObject(m_root.get());
    EXPECT_EQ(files->getObject(), static_cast<Object*>(m_root.get()));
    EXPECT_EQ(classes->getObject(), nullptr) << "only the selected tab is filled";
    auto* widget = static_cast<JTabSheet*>(CodeObject::objectPtr(sheet));
    // Tab 1 is ClassView. Choosing it hands it the set that Files has had since setObject(), and
    // the Diagram tab appears as the third.
    widget->selectionChanged(1);
    EXPECT_EQ(classes->getObject(), static_cast<Object*>(m_root.get()));
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"Files", "ClassView", "Diagram"}));
    // The first filling may ask for more than one graph, so later checks compare with this number
    // instead of a fixed one.
    int made = s_graphsMade;
    EXPECT_GE(made, 1);
    Object* firstDiagram = view->getDiagram();
    IObjectViewer* diagram = queryInterfaceOf<IObjectViewer>(firstDiagram, IID_IObjectViewer);
    ASSERT_TRUE(diagram);
    EXPECT_TRUE(diagram->getObject() && GraphModel::s_class.isKindOf(diagram->getObject()));
    widget->selectionChanged(0);
    // Leaving ClassView and coming back would add a second Diagram tab if the viewer did not
    // notice the one it has.
    widget->selectionChanged(1);
    EXPECT_EQ(sheet->getTabCount(), 3) << "one Diagram tab";
    widget->selectionChanged(2);
    EXPECT_EQ(s_graphsMade, made) << "the Diagram tab reloads nothing";

    // The same set again does nothing; a new set while ClassView is chosen
    // gets a fresh Diagram.
    widget->selectionChanged(1);
    view->setObject(m_root.get());
    EXPECT_EQ(s_graphsMade, made);
    fs::create_directories(m_dir / "other");
    // The root was listed before the folder "other" was made, so it has to be read again to find
    // it.
    m_root->unload();
    FileSet* other = m_root->findFileSetByPath(String("other"));
    ASSERT_TRUE(other);
    view->setObject(other);
    EXPECT_EQ(classes->getObject(), static_cast<Object*>(other));
    // One more graph but still three tabs: the old Diagram was replaced, not joined by another.
    EXPECT_EQ(s_graphsMade, made + 1);
    EXPECT_EQ(sheet->getTabCount(), 3);
    // With no set to show, the Diagram tab goes and the two fixed tabs stay.
    view->setObject(nullptr);
    EXPECT_EQ(tabs(sheet), (std::vector<std::string>{"Files", "ClassView"}));
    EXPECT_EQ(view->getObject(), nullptr);
}

}  // namespace TabViewersTestLocal
