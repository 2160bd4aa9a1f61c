// The format actions over real files of a disk tree: the text lands in the
// "format" folder of the cache, a run that cannot write answers failure and
// leaves no file behind, and the two actions share the cache file name;
// the "Format..." command shows the text it wrote and logs where it lies.
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TextCatcher.h"
#include "actions/ActionRegistry.h"
#include "actions/DocViewerRegistry.h"
#include "actions/FileActions.h"
#include "actions/FileSetActions.h"
#include "actions/FormatActions.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"
#include "codemodel/ObjectTokenized.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "io/FileSystem.h"
#include "lang/Number.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"

namespace FormatActionsTestLocal {

namespace {

// Copies exactly length() characters, so a null character inside the text would not cut it short.
std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

// The stream is a temporary that closes at the end of the statement, so the content is on disk
// before the caller goes on. An existing file is replaced, and the folder must already exist,
// because ofstream creates none.
void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A file that cannot be opened reads as an empty string, the same as an empty file. A test that
// must tell the two apart also needs onDisk or a check that the text is not empty.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// True for a folder as well as for a file, since stat succeeds on both.
bool onDisk(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// A folder that cannot be opened gives an empty list. Names starting with a dot are skipped, which
// drops "." and "..". readdir promises no order, so a caller comparing several names has to sort
// them.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// Maps a null result and a result of another class to -1, which stays apart from the 0 and 1 the
// format actions answer in these tests.
int answerOf(const SmartObject<Object>& result) {
    if (!result || !Integer::s_class.isKindOf(result.get())) return -1;
    return static_cast<Integer*>(result.get())->intValue();
}

class FormatActionsTest : public ::testing::Test {
protected:
    // Builds a complete small application around one temporary folder: classes first, because
    // objects are later created by class name, then the registry with its log and cache, then the
    // four actions, and last the source tree.
    void SetUp() override {
        registerLogClasses();
        registerFileSetTypeClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerTokenObjectClasses();
        registerParserFrameworkClasses();
        registerTokenizerCodeClasses();
        registerFormaterCppClasses();
        registerFormaterJavaClasses();
        TypeActionHolder::registerDataObject();
        ActionCacheObject::registerDataObject();
        m_registry = makeObject<ActionRegistryImpl>();
        m_log = makeObject<ProjectLog>();
        m_registry->m_log = m_log.get();
        // The log was put into the registry's field by hand. This adds a reference for that field
        // beside the one the fixture's own m_log holds.
        m_log->AddRef();
        m_registry->setCacheFolder(String((m_dir / "cache").c_str()));
        // Read before the next line replaces it, otherwise TearDown would have nothing to put
        // back.
        m_savedGlobal = globalActionRegistry();
        setGlobalActionRegistry(m_registry.get());
        m_tokenize.reset(new TokenizeAction(m_registry.get()));
        m_parse.reset(new TextParseAction(m_registry.get()));
        // Row 3 is the one the C and C++ sources of these tests pass through: erasing it leaves a
        // .c file without a model, while the other rows stay usable.
        m_parse->addClass({2, 3, 5}, "TextParser");
        m_format.reset(new CppFormatAction(m_registry.get()));
        m_formatJava.reset(new JavaFormatAction(m_registry.get()));
        // The vector names its element type because the four pointers have different classes, and
        // a plain braced list could not deduce a common one. The fixture's unique_ptrs remain the
        // owners.
        for (IObjectAction* action : std::vector<IObjectAction*>{m_tokenize.get(), m_parse.get(),
                                                                  m_format.get(), m_formatJava.get()})
            m_registry->addAction(action);
        ::mkdir((m_dir / "ws").c_str(), 0755);
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        // The tree is rooted at "ws", beside "cache" and not above it, so files the actions write
        // never show up among the sources.
        m_root = makeObject<RootFileSet>(String((m_dir / "ws").c_str()), driver.get());
    }

    // The tree is listed once, on the first look-up: write every file first.
    void put(const char* name, const std::string& content) { writeFile(m_dir / ("ws/" + std::string(name)), content); }
    // Calls getFiles first so that the listing exists when the name is looked up. Tests check the
    // result for null before they use it.
    DataFile* file(const char* name) {
        m_root->getFiles();
        return m_root->findFile(name);
    }

    // Runs an action by name through the registry, as opposed to calling the action object itself,
    // so the registry's look-up and cache take part. If nothing is filled in, the result stays
    // null and answerOf turns it into -1.
    SmartObject<Object> perform(const char* name, Object* object) {
        ObjectActionContext ctx;
        ctx.m_pObject = object;
        SmartObject<Object> result;
        m_registry->performAction(result, name, &ctx);
        return result;
    }

    // Produces the reference text for a comparison: it takes the model from the "parse" action but
    // runs the formatter itself, bypassing the format actions and their cache file. "(none)" marks
    // a missing model or a class that is no formatter, and differs from the empty string readFile
    // gives for a missing file.
    std::string formatDirectly(const char* formatterClass, DataFile* source) {
        SmartObject<Object> model = perform("parse", source);
        SmartObject<Object> created = globalRuntime()->createObject(String(formatterClass));
        Formater* formatter = dynamic_cast<Formater*>(created.get());
        if (!model || !formatter) return "(none)";
        std::string path = m_dir / "direct.txt";
        OutputStreamPtr out = globalFileSystem()->openOutputStream(String(path.c_str()), 3);
        formatter->format(model.get(), out.get());
        // Closed before the file is read back, so that the comparison sees the complete text.
        out->close();
        return readFile(path);
    }

    std::string formatFolder() const { return m_dir / "cache/format"; }
    // mkdir makes one level at a time, so "cache" has to come before "cache/format". Tests call
    // this when something must lie in the folder before an action runs.
    void makeFormatFolder() {
        ::mkdir((m_dir / "cache").c_str(), 0755);
        ::mkdir(formatFolder().c_str(), 0755);
    }

    // Runs before the members are destroyed, so the global pointer is moved off this registry
    // while the registry still exists.
    void TearDown() override { setGlobalActionRegistry(m_savedGlobal); }

    // Declared first and therefore destroyed last: the folder is still there while the registry,
    // the tree and the actions go away.
    TempDir m_dir;
    SmartObject<ProjectLog> m_log;
    IActionRegistry* m_savedGlobal = nullptr;
    SmartObject<ActionRegistryImpl> m_registry;
    SmartObject<RootFileSet> m_root;
    std::unique_ptr<TokenizeAction> m_tokenize;
    std::unique_ptr<TextParseAction> m_parse;
    std::unique_ptr<CppFormatAction> m_format;
    std::unique_ptr<JavaFormatAction> m_formatJava;
};

}  // namespace

TEST_F(FormatActionsTest, EachActionTakesItsLanguageAndWritesTheSharedCacheFile) {
    put("Main.java", "public class Main {\n    int count;\n}\n");
    put("util.cpp", "int twice(int x) { return x + x; }\n");
    DataFile* java = file("Main.java");
    DataFile* cpp = file("util.cpp");
    ASSERT_NE(java, nullptr);
    ASSERT_NE(cpp, nullptr);
    struct Case {
        const char* action;
        DataFile* file;
        bool applies;
    };
    const Case cases[] = {{"formatJava", java, true}, {"format", java, true},
                          {"format", cpp, true}, {"formatJava", cpp, true}};
    for (const Case& c : cases) {
        ObjectActionContext ctx;
        ctx.m_pObject = c.file;
        // The cast gives both branches of the conditional one type; two pointers to different
        // action classes would not compile here.
        IObjectAction* action = std::string(c.action) == "format" ? static_cast<IObjectAction*>(m_format.get())
                                                                  : m_formatJava.get();
        EXPECT_EQ(action->appliesTo(&ctx) == 1, c.applies) << c.action << " " << text(c.file->toString());
        EXPECT_FALSE(action->isCacheable(&ctx));
    }

    EXPECT_EQ(answerOf(perform("formatJava", java)), 0);
    EXPECT_EQ(answerOf(perform("format", cpp)), 0);
    // Each cache file holds what the language's formatter writes for the
    // file's model (the parse result, served from the cache), and is named
    // for that language: Java text as a ".java" file, C++ as ".cpp".
    EXPECT_EQ(readFile(formatFolder() + "/Main.java"), formatDirectly("FormaterJava", java));
    EXPECT_EQ(readFile(formatFolder() + "/util.cpp.cpp"), formatDirectly("FormaterCpp", cpp));
    // Guards the comparison above, which would also hold if both sides were empty.
    EXPECT_FALSE(readFile(formatFolder() + "/Main.java").empty());
    std::vector<std::string> expected = {"Main.java", "util.cpp.cpp"};
    std::vector<std::string> names = namesIn(formatFolder());
    // Sorted because the folder listing comes in no fixed order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, expected) << "no temporary file is left beside the cache files";

    // Not cacheable: a second run writes the file again; "format" writes
    // the same Java text into the same file.
    ::unlink((formatFolder() + "/Main.java").c_str());
    // With the file just removed, its return shows that this run wrote it and did not merely
    // answer from an earlier result.
    EXPECT_EQ(answerOf(perform("format", java)), 0);
    EXPECT_EQ(readFile(formatFolder() + "/Main.java"), formatDirectly("FormaterJava", java));
    EXPECT_EQ(answerOf(perform("formatJava", cpp)), 0);
    EXPECT_EQ(readFile(formatFolder() + "/util.cpp.cpp"), formatDirectly("FormaterCpp", cpp));
}

// The menu command of a Java and of a C file: the text written is shown and
// the log names the cache file; a file that gives no model shows nothing
// and the log says so.
TEST_F(FormatActionsTest, TheFormatCommandShowsTheTextAndLogsWhereItIs) {
    // All three files are written before the first call of file(), including "other.c", which is
    // needed only at the end.
    put("Main.java", "public class Main {\n    int twice(int x) { return x + x; }\n}\n");
    put("util.c", "int twice(int x) { return x + x; }\n");
    put("other.c", "int y;\n");
    SmartObject<ObjectActions> actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(m_registry.get()));
    SmartObject<TextCatcher> viewers = makeObject<TextCatcher>();
    actions->setDocViewerRegistry(viewers.get());
    ProjectLog* log = actions->getProjectLog();
    DataFileObjectActions handler;
    struct Case {
        const char* name;
        const char* cached;  // named for the language of its text
    };
    for (const Case& c : {Case{"Main.java", "Main.java"}, Case{"util.c", "util.c.cpp"}}) {
        SCOPED_TRACE(c.name);
        DataFile* source = file(c.name);
        ASSERT_NE(source, nullptr);
        ObjectActionContext ctx(source, actions.get());
        // The counters are read before each command, so the checks below measure what this one
        // command added, whatever the earlier cases left.
        int opened = viewers->m_opened;
        int lines = log->getCount();
        // Cleared so that text left from the previous case cannot pass for this one's.
        viewers->m_text.clear();
        handler.performCommand(&ctx, kCommandFormat);
        std::string path = formatFolder() + "/" + c.cached;
        ASSERT_TRUE(onDisk(path));
        EXPECT_EQ(viewers->m_opened, opened + 1);
        EXPECT_EQ(viewers->m_text, readFile(path));
        EXPECT_FALSE(viewers->m_text.empty()) << viewers->m_text;
        ASSERT_EQ(log->getCount(), lines + 1);
        // Items count from zero, so the old count is the index of the new line: with 4 lines
        // before, the new one is item 4.
        EXPECT_NE(text(log->getItem(lines)->toString()).find(path), std::string::npos) << text(log->getItem(lines)->toString());
    }
    // Done after the loop because "util.c" still needed this row. "other.c" has not been parsed so
    // far, so no cached model can stand in for the missing parser class.
    m_parse->m_classes.erase(3);
    DataFile* unparsed = file("other.c");
    ASSERT_NE(unparsed, nullptr);
    ObjectActionContext ctx(unparsed, actions.get());
    int opened = viewers->m_opened;
    int lines = log->getCount();
    handler.performCommand(&ctx, kCommandFormat);
    EXPECT_EQ(viewers->m_opened, opened);
    ASSERT_EQ(log->getCount(), lines + 1);
    EXPECT_NE(text(log->getItem(lines)->toString()).find("wrote no text"), std::string::npos);
}

TEST_F(FormatActionsTest, AFileWithoutAModelAnswersOneAndWritesNothing) {
    // Removed before anything is parsed, so "plain.c" never gets a model.
    m_parse->m_classes.erase(3);
    put("plain.c", "int x;\n");
    DataFile* c = file("plain.c");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(answerOf(perform("format", c)), 1);
    EXPECT_FALSE(onDisk(formatFolder() + "/plain.c.cpp"));
}

// The parser's table stays as SetUp made it, so "broken.c" does get a model and the answer 1 comes
// from the formatting step, unlike in the test before.
TEST_F(FormatActionsTest, AFailingFormatterAnswersFailureAndLeavesNoFile) {
    // The bare formatter base writes nothing and answers false.
    m_format->m_classes[3] = globalRuntime()->findClass("Formater");
    put("broken.c", "int x;\n");
    DataFile* c = file("broken.c");
    ASSERT_NE(c, nullptr);
    makeFormatFolder();
    // An older text is planted first, so the test shows that a failure removes what was there, not
    // just that it creates nothing.
    writeFile(formatFolder() + "/broken.c.cpp", "text of an earlier version\n");
    EXPECT_EQ(answerOf(perform("format", c)), 1);
    EXPECT_FALSE(onDisk(formatFolder() + "/broken.c.cpp")) << "neither an empty nor a stale file remains";
    // The folder was made above, so an empty list means it holds no leftovers, not that it is
    // missing.
    EXPECT_TRUE(namesIn(formatFolder()).empty());
}

TEST_F(FormatActionsTest, AnUnwritableCacheFileAnswersFailureAndAMissingFormatterNull) {
    put("a.cpp", "int a;\n");
    DataFile* cpp = file("a.cpp");
    ASSERT_NE(cpp, nullptr);
    // A folder where the text belongs: it cannot be replaced.
    makeFormatFolder();
    ::mkdir((formatFolder() + "/a.cpp.cpp").c_str(), 0755);
    EXPECT_EQ(answerOf(perform("format", cpp)), 1);

    // A table row whose class is no formatter: nothing is opened or written.
    m_format->m_classes[3] = globalRuntime()->findClass("TextParser");
    ObjectActionContext ctx;
    ctx.m_pObject = cpp;
    SmartObject<Object> result;
    // Called on the action directly and checked for null, because answerOf would give -1 both for
    // null and for an object of another class.
    m_format->perform(result, &ctx);
    EXPECT_FALSE(result);
}

}  // namespace FormatActionsTestLocal
