// The file-action registry: which of several same-named actions runs, the
// timing entries and failure lines it logs, folder walks, the per-file result
// cache (served while the file is unchanged, dropped when it changes or
// dies), the cache file layout, and the parse and tokenize actions on real
// files of a disk tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "core/Uncounted.h"
#include "winbin/pe/ParserPE.h"
#include "winbin/typelib/ParserTlb.h"
#include "ActionsTestSupport.h"
#include "TempDir.h"
#include "actions/ActionRegistry.h"
#include "actions/FileActions.h"
#include "archive/Archive.h"
#include "build/BuildModel.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/ObjectTokenized.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "filesets/MemFileSet.h"
#include "filesets/NamedFileSet.h"
#include "filesets/ParserByteArray.h"
#include "io/FileSystem.h"
#include "lang/Number.h"
#include "lang/OutOfMemory.h"
#include "lang/Throwable.h"
#include "reflect/ObjectFields.h"
#include "main/Registration.h"
#include "text/ParserCobol.h"
#include "text/ParseStop.h"
#include "text/TextParser.h"
#include "text/TokenizerCode.h"
#include "text/TokenizerSQL.h"
#include "text/TokenizerText.h"
#include "util/Vector.h"

namespace FileActionRegistryTestLocal {

// A text parser of the tests' own that counts its runs; the block parser of
// the framework does the work.
class CountingParser : public TextParser {
    // The class data declared here lets the parse action make the parser from its name: the
    // fixture passes the text "CountingParser" to addClass, never an instance.
    LARK_DECLARE_CLASS(CountingParser)
public:
    static int s_runs;
    SmartObject<Object> parse() override {
        // Counted before the work starts, so a parse that is stopped or fails still counts. The
        // counter is static because the action makes the parser itself and the test never sees the
        // object.
        ++s_runs;
        return TextParser::parse();
    }
};
LARK_IMPLEMENT_CLASS(CountingParser, TextParser)
int CountingParser::s_runs = 0;

// A counting parser that reads the file's tokens to the end, as the parser
// of a language does.
class ReadingParser : public CountingParser {
    LARK_DECLARE_CLASS(ReadingParser)
public:
    SmartObject<Object> parse() override {
        // The base class parses and counts first, and the loop then draws the remaining tokens.
        // With no token parser the loop does not run and the tree is returned as it is.
        SmartObject<Object> root = CountingParser::parse();
        while (m_tokenParser && m_tokenParser->hasMoreTokens()) m_tokenParser->nextToken();
        return root;
    }
};
LARK_IMPLEMENT_CLASS(ReadingParser, CountingParser)

// A binary parser of the tests' own: the GIF signature and the screen's
// width and height, read through the checked readers.
class ScreenParser : public ParserByteArray {
    LARK_DECLARE_CLASS(ScreenParser)
public:
    SmartObject<Object> parse(const String& fileName) override {
        SmartObject<ObjectVectorMem> root = makeObject<ObjectVectorMem>(fileName, 0);
        // Each read moves the position on, so the order must follow the file: 6 bytes of
        // signature, then two words, 10 bytes in all. A file that ends sooner fails in the read
        // that runs short.
        readFixedStringProperty(root.get(), "signature", 6);
        readWordProperty(root.get(), "width");
        readWordProperty(root.get(), "height");
        return root;
    }
};
LARK_IMPLEMENT_CLASS(ScreenParser, ParserByteArray)

// A binary parser that asks for the files beside its own by the names
// given, noting what each read gave.
class SiblingParser : public ParserByteArray {
    LARK_DECLARE_CLASS(SiblingParser)
public:
    static std::vector<std::string> s_names;
    static std::vector<std::vector<uint8_t>> s_read;
    void setSiblings(SiblingBytes siblings) override { m_siblings = std::move(siblings); }
    SmartObject<Object> parse(const String& fileName) override {
        // Cleared on every parse, so s_read describes the latest run only. Each name adds one
        // entry, an empty one when no reader was given, so the entries line up with s_names by
        // index.
        s_read.clear();
        for (const std::string& name : s_names) s_read.push_back(m_siblings ? m_siblings(name) : std::vector<uint8_t>());
        return makeObject<ObjectVectorMem>(fileName, 0);
    }
    SiblingBytes m_siblings;
};
LARK_IMPLEMENT_CLASS(SiblingParser, ParserByteArray)
std::vector<std::string> SiblingParser::s_names;
std::vector<std::vector<uint8_t>> SiblingParser::s_read;

// A binary parser whose nodes point into the bytes: the logical screen
// descriptor as a record, the rest as a block.
class ScreenRecordParser : public ParserByteArray {
    LARK_DECLARE_CLASS(ScreenRecordParser)
public:
    SmartObject<Object> parse(const String& fileName) override {
        static ObjectFields* s_screen = nullptr;  // kept for the program's life, as format tables are
        if (!s_screen) {
            s_screen = makeObject<ObjectFields>().detach();
            s_screen->m_name = String("Screen");
            // Offsets count from the start of the record, and the record starts at the file's
            // first byte, so 6 and 8 step over the signature. The size of 10 includes those 6
            // bytes although no field names them.
            s_screen->addWord(String("width"), 6);
            s_screen->addWord(String("height"), 8);
            s_screen->m_size = 10;
        }
        SmartObject<ObjectVectorMem> root = makeObject<ObjectVectorMem>(fileName, 0);
        readRecord(root.get(), s_screen);
        // Must come after readRecord, since the length is whatever the position leaves: a 13-byte
        // file with a 10-byte record gives a block of 3.
        addBinaryBlock(root.get(), String("rest"), static_cast<int>(m_size - m_pos));
        return root;
    }
};
LARK_IMPLEMENT_CLASS(ScreenRecordParser, ParserByteArray)

namespace {

// Passes the length along, so a zero byte inside the text does not end it early.
std::string text(const String& s) { return std::string(s.c_str(), s.length()); }

void writeFile(const std::string& path, const std::string& content) {
    // The stream is a temporary and closes at the end of the statement, so the content is in the
    // file before a caller changes its date or parses it. An existing file is overwritten, which
    // the cache test uses to change its source.
    std::ofstream(path, std::ios::binary) << content;
}

// Moves a file's modification time, so that the change shows whatever the
// clock's resolution.
void setModified(const std::string& path, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // A failed ASSERT leaves only this helper; the test that called it is marked as failed but
    // goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool onDisk(const std::string& path) {
    struct stat info;
    // Succeeds for a folder as well as for a file.
    return ::stat(path.c_str(), &info) == 0;
}

// The texts of an entry and its descendants, one line each, indented by
// depth, without the durations.
void dump(LogItem* item, int depth, std::vector<std::string>& out) {
    out.push_back(std::string(depth * 2, ' ') + text(item->getText()));
    // The reference getChild returns lasts until the recursive call is done, so the plain pointer
    // handed down stays valid. Parents are written before their children, which is the order the
    // expected lists use.
    for (int i = 0; i < item->getChildCount(); ++i) dump(item->getChild(i).get(), depth + 1, out);
}

std::vector<std::string> dump(ProjectLog* log) {
    std::vector<std::string> out;
    for (int i = 0; i < log->getCount(); ++i) dump(log->getItem(i).get(), 0, out);
    return out;
}

// An action whose behaviour a test picks.
class ScriptedAction final : public StaticUncounted<IObjectAction> {
public:
    // The first two outcomes return, with and without a result. The other four leave by an
    // exception: a framework exception thrown by pointer, a plain int, the framework's own
    // out-of-memory error, and std::bad_alloc.
    enum Outcome { kResult, kNull, kThrowable, kOther, kOutOfMemory, kBadAlloc };
    ScriptedAction(const char* name, bool applies, Outcome outcome, bool cacheable = false)
        : m_name(name), m_bApplies(applies), m_outcome(outcome), m_bCacheable(cacheable) {}

    String getName() override { return m_name; }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return m_bCacheable; }
    int32_t appliesTo(ObjectActionContext*) override { return m_bApplies ? 1 : 0; }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        // The count and the log line come before the outcome is chosen, so a run that throws still
        // shows in both.
        ++m_runs;
        if (ctx->m_pLog) ctx->m_pLog->addText("inside " + m_name);
        switch (m_outcome) {
        case kResult:
            // The result is the number of the run, and attach takes over the reference that detach
            // gives up, so the count stays right.
            result.attach(makeObject<Integer>(m_runs).detach());
            break;
        case kNull:
            result = SmartObject<Object>();
            break;
        case kThrowable:
            throw new IOException("disk gone");
        case kOther:
            throw 42;
        case kOutOfMemory:
            throwOutOfMemory();
        case kBadAlloc:
            throw std::bad_alloc();
        }
    }

    String m_name;
    bool m_bApplies;
    Outcome m_outcome;
    bool m_bCacheable;
    int m_runs = 0;
};

class FolderAction : public StaticUncounted<IFileSetAction> {
public:
    String getName() override { return "count"; }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    int32_t appliesTo(ObjectActionContext*) override { return 1; }
    // Keeps plain pointers for comparison and sets no result, so an answer seen after a folder run
    // comes from the registry.
    void performOnFileSet(ObjectActionContext* ctx) override { m_seen.push_back(ctx->m_pObject); }
    std::vector<Object*> m_seen;
};

class ExtensionFilter : public FileFilter {
public:
    explicit ExtensionFilter(const char* extension) : m_extension(extension) {}
    // Looks for the text anywhere in the name, not only at its end, so ".c" accepts a.c and would
    // accept a.cpp too. The files used with it are chosen to suit that.
    bool accept(Object* file) override { return text(file->toString()).find(m_extension) != std::string::npos; }
    std::string m_extension;
};

class FileActionRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerLogClasses();
        registerFileSetTypeClasses();
        registerFileSetClasses();
        registerMemFileSetClasses();
        registerTokenObjectClasses();
        registerParserFrameworkClasses();
        registerTokenizerCodeClasses();
        registerTokenizerTextClasses();
        registerTokenizerSQLClasses();
        registerBinaryParserClasses();
        // The test parsers are registered like the framework's own classes, because the parse
        // action finds them by class name.
        CountingParser::registerClass();
        ReadingParser::registerClass();
        TypeActionHolder::registerDataObject();
        ActionCacheObject::registerDataObject();
        m_registry = makeObject<ActionRegistryImpl>();
        m_log = makeObject<ProjectLog>();
        m_registry->m_log = m_log.get();
        // The registry was handed a plain pointer to the log; the extra reference goes with that
        // pointer, beside the one the fixture holds.
        m_log->AddRef();
        m_registry->setCacheFolder(String((m_dir / "cache").c_str()));
        // Some functions under test, such as dropCachedResults and getParseCachePath, take no
        // registry, so the test's registry is made the global one and the previous one is
        // remembered for TearDown.
        m_savedGlobal = globalActionRegistry();
        setGlobalActionRegistry(m_registry.get());
        // The counter is static and would otherwise carry over from the test before, while the
        // tests expect their first parse to make it 1.
        CountingParser::s_runs = 0;
    }
    // Runs after a failed assertion too, and before the fixture's members are destroyed, so the
    // global pointer is moved away while the test registry is still alive.
    void TearDown() override { setGlobalActionRegistry(m_savedGlobal); }

    // A disk tree over the test folder's "ws" folder.
    SmartObject<RootFileSet> workspace() {
        ::mkdir((m_dir / "ws").c_str(), 0755);
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        return makeObject<RootFileSet>(String((m_dir / "ws").c_str()), driver.get());
    }

    // "ws/Main.java", a small class dated 1700000000; its path.
    std::string writeMainClass() {
        std::string path = m_dir / "ws/Main.java";
        writeFile(path, "public class Main {\n    int count;\n    void run() { count++; }\n}\n");
        // A fixed date in the past lets a test set a later one and be sure that the two differ,
        // however quickly the steps follow each other.
        setModified(path, 1700000000);
        return path;
    }

    // The tokenize and parse actions of a registry, with the counting parser
    // taking Java files.
    void addTextActions() {
        m_tokenize.reset(new TokenizeAction(m_registry.get()));
        m_parse.reset(new TextParseAction(m_registry.get()));
        m_parse->addClass({5}, "CountingParser");
        // The parse needs the tokenize action beside it: the log of a parse shows a tokenize entry
        // nested inside the parse entry.
        m_registry->addAction(m_tokenize.get());
        m_registry->addAction(m_parse.get());
    }

    SmartObject<Object> perform(const char* name, Object* object, LogContext* log = nullptr) {
        // Each call makes a new context, so nothing passes from one call to the next except
        // through the registry, its cache and its log.
        ObjectActionContext ctx;
        ctx.m_pObject = object;
        ctx.m_pLog = log;
        SmartObject<Object> result;
        m_registry->performAction(result, name, &ctx);
        return result;
    }

    TempDir m_dir;
    SmartObject<ActionRegistryImpl> m_registry;
    SmartObject<ProjectLog> m_log;
    IActionRegistry* m_savedGlobal = nullptr;
    std::unique_ptr<TokenizeAction> m_tokenize;
    std::unique_ptr<TextParseAction> m_parse;
};

TEST_F(FileActionRegistryTest, SameNamedActionsRunInOrderUntilOneProduces) {
    struct Case {
        const char* label;
        std::vector<ScriptedAction::Outcome> outcomes;
        std::vector<bool> applies;
        std::vector<int> expectedRuns;
        bool expectResult;
    };
    using S = ScriptedAction;
    // Each row gives, per action, the outcome, whether it applies, and the runs expected. In the
    // row "a failure lets the next try" the first action counts its run and throws, the second
    // still runs and produces, and the runs are 1 and 1 with a result.
    const Case cases[] = {
        {"first refuses the file", {S::kResult, S::kResult}, {false, true}, {0, 1}, true},
        {"first produces nothing", {S::kNull, S::kResult}, {true, true}, {1, 1}, true},
        {"first produces", {S::kResult, S::kResult}, {true, true}, {1, 0}, true},
        {"none produces", {S::kNull, S::kNull}, {true, true}, {1, 1}, false},
        {"a failure lets the next try", {S::kThrowable, S::kResult}, {true, true}, {1, 1}, true},
        {"none applies", {S::kResult, S::kResult}, {false, false}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        // A new registry for each row, so the actions filed under "parse" are only those of that
        // row.
        SmartObject<ActionRegistryImpl> registry = makeObject<ActionRegistryImpl>();
        std::vector<std::unique_ptr<S>> actions;
        for (size_t i = 0; i < c.outcomes.size(); ++i) {
            actions.emplace_back(new S("parse", c.applies[i], c.outcomes[i]));
            registry->addAction(actions.back().get());
        }
        SmartObject<DataFile> file = makeObject<DataFile>(String("Main.java"));
        ObjectActionContext ctx;
        ctx.m_pObject = file.get();
        SmartObject<Object> result;
        registry->performAction(result, "parse", &ctx);
        for (size_t i = 0; i < actions.size(); ++i) EXPECT_EQ(actions[i]->m_runs, c.expectedRuns[i]) << c.label;
        EXPECT_EQ(bool(result), c.expectResult) << c.label;
        // The context counts as consumed exactly when a result was produced; a run that ended
        // without one leaves it unconsumed.
        EXPECT_EQ(ctx.isConsumed(), c.expectResult) << c.label;
        EXPECT_EQ(ctx.m_pLog, nullptr) << c.label << ": the log position is given back";
    }
}

// A heap that runs out in an action is one action's failure, logged, and the
// next action of the name tries; a caller that ends its own run when the
// heap runs out asks for it to pass, and then no other action is tried.
TEST_F(FileActionRegistryTest, OutOfMemoryPassesOnlyToACallerThatAsksForIt) {
    using S = ScriptedAction;
    // Both kinds of memory failure are tried with the flag off and on, since code that catches
    // only one of them would pass half of the cases.
    for (S::Outcome outcome : {S::kOutOfMemory, S::kBadAlloc}) {
        for (bool pass : {false, true}) {
            SmartObject<ActionRegistryImpl> registry = makeObject<ActionRegistryImpl>();
            SmartObject<ProjectLog> log = makeObject<ProjectLog>();
            registry->m_log = log.get();
            log->AddRef();
            S failing("parse", true, outcome);
            S next("parse", true, S::kResult);
            registry->addAction(&failing);
            registry->addAction(&next);
            SmartObject<DataFile> file = makeObject<DataFile>(String("Main.java"));
            ObjectActionContext ctx;
            ctx.m_pObject = file.get();
            ctx.m_bPassOutOfMemory = pass;
            SmartObject<Object> result;
            const std::string label = std::string(outcome == S::kBadAlloc ? "bad_alloc" : "OutOfMemoryError") +
                                      (pass ? " passed" : " logged");
            // ranOutOfMemory answers whether the error got out of the call, which must happen
            // exactly when the context asked for it.
            EXPECT_EQ(ranOutOfMemory([&] { registry->performAction(result, "parse", &ctx); }), pass) << label;
            EXPECT_EQ(next.m_runs, pass ? 0 : 1) << label;
            EXPECT_EQ(bool(result), !pass) << label;
            // When the error is logged there are five lines: the entry and inside line of the
            // first action, its failure, and the entry and inside line of the second. When it
            // passes there are two, because the first action gets no failure line and the second
            // never starts.
            EXPECT_EQ(dump(log.get()).size(), pass ? 2u : 5u) << label << ": the failure is a line of its entry";
        }
    }
}

TEST_F(FileActionRegistryTest, RunsAreTimedAndFailuresBecomeLinesInsideTheirEntry) {
    ScriptedAction fine("view", true, ScriptedAction::kResult);
    // Marked as cacheable, so the second run at the end shows that a failure is not stored; an
    // action that is never cached would run again anyway.
    ScriptedAction throwing("parse", true, ScriptedAction::kThrowable, true);
    ScriptedAction other("format", true, ScriptedAction::kOther);
    m_registry->addAction(&fine);
    m_registry->addAction(&throwing);
    m_registry->addAction(&other);
    SmartObject<DataFile> file = makeObject<DataFile>(String("Main.java"));
    EXPECT_TRUE(perform("view", file.get()));
    EXPECT_FALSE(perform("parse", file.get()));
    EXPECT_FALSE(perform("format", file.get()));
    EXPECT_FALSE(perform("unknown", file.get()));
    // An exception of the framework is logged with its own text. The thrown int carries none, so
    // its line is built from the action's and the file's names. The "unknown" request matches no
    // action and leaves no entry.
    std::vector<std::string> expected = {
        "view Main.java",
        "  inside view",
        "parse Main.java",
        "  inside parse",
        "  " + text(IOException(String("disk gone")).toString()),
        "format Main.java",
        "  inside format",
        "  Error : Action [format] on file [Main.java] failed",
    };
    EXPECT_EQ(dump(m_log.get()), expected);
    // Nothing was cached after the failure: the next run runs again.
    EXPECT_FALSE(perform("parse", file.get()));
    EXPECT_EQ(throwing.m_runs, 2);
}

TEST_F(FileActionRegistryTest, FilingAndAvailability) {
    ScriptedAction refusing("parse", false, ScriptedAction::kResult);
    ScriptedAction taking("parse", true, ScriptedAction::kResult);
    ScriptedAction never("parse", true, ScriptedAction::kResult);
    FolderAction folder;
    m_registry->addAction(&refusing);
    m_registry->addAction(&taking);
    SmartObject<DataFile> file = makeObject<DataFile>(String("a.c"));
    SmartObject<FileSet> set = makeObject<FileSet>(String("src"));
    ObjectActionContext fileCtx, setCtx, otherCtx;
    fileCtx.m_pObject = file.get();
    setCtx.m_pObject = set.get();
    // An Integer is neither a file nor a folder, so a file action must not be offered for it.
    SmartObject<Object> other = makeObject<Integer>(3);
    otherCtx.m_pObject = other.get();
    // The first action filed under the name refuses the file, so the registry has to ask each one
    // and not simply take the first.
    EXPECT_EQ(m_registry->getAction("parse", &fileCtx), &taking);
    EXPECT_EQ(m_registry->isActionAvailable("parse", &fileCtx), 1);
    EXPECT_EQ(m_registry->isActionAvailable("parse", &setCtx), 0) << "no folder action";
    EXPECT_EQ(m_registry->isActionAvailable("parse", &otherCtx), 0);
    EXPECT_EQ(m_registry->isActionAvailable("nothing", &fileCtx), 0);

    m_registry->removeAction(&never);  // never added: nothing changes
    m_registry->clearFileSetAction(&folder);  // unknown name: nothing changes
    m_registry->removeAction(&taking);
    // The refusing action is still filed under "parse"; the answer is null because it does not
    // take the file.
    EXPECT_EQ(m_registry->getAction("parse", &fileCtx), nullptr);
    m_registry->setFileSetAction(&folder);
    EXPECT_EQ(m_registry->isActionAvailable("count", &setCtx), 1);
    m_registry->clearFileSetAction(&folder);
    EXPECT_EQ(m_registry->isActionAvailable("count", &setCtx), 0);

    SmartObject<Vector> all;
    m_registry->getAllActions(all);
    // Only the refusing action is left: the second was removed, the third was never added, and the
    // folder action had been cleared.
    EXPECT_EQ(all->size(), 1);
}

TEST_F(FileActionRegistryTest, FolderRunsNestLikeTheFoldersAndHonourTheFilter) {
    SmartObject<RootFileSet> root = workspace();
    ::mkdir((m_dir / "ws/src").c_str(), 0755);
    ::mkdir((m_dir / "ws/src/util").c_str(), 0755);
    writeFile(m_dir / "ws/a.c", "int a;\n");
    writeFile(m_dir / "ws/b.txt", "b\n");
    writeFile(m_dir / "ws/src/c.c", "int c;\n");
    writeFile(m_dir / "ws/src/util/d.c", "int d;\n");
    // Produces nothing for any file, so the answer checked below comes from the folder run and not
    // from one of the files.
    ScriptedAction action("touch", true, ScriptedAction::kNull);
    m_registry->addAction(&action);
    // b.txt is written to the folder but missing from the expected log, so a file the filter turns
    // away gets no entry at all.
    ExtensionFilter onlyC(".c");
    ObjectActionContext ctx;
    ctx.m_pObject = root.get();
    ctx.m_pFilter = &onlyC;
    ctx.m_bRecursive = true;
    SmartObject<Object> result;
    m_registry->performAction(result, "touch", &ctx);
    ASSERT_TRUE(result);
    ASSERT_TRUE(Integer::s_class.isKindOf(result.get()));
    EXPECT_EQ(static_cast<Integer*>(result.get())->intValue(), 0);
    // The root's name depends on the temporary folder, so it is read from the object and not
    // written into the expected lines.
    std::string rootName = text(root->toString());
    std::vector<std::string> expected = {
        "touch Folder " + rootName,
        "  touch a.c",
        "    inside touch",
        "  touch Folder src",
        "    touch c.c",
        "      inside touch",
        "    touch Folder util",
        "      touch d.c",
        "        inside touch",
    };
    EXPECT_EQ(dump(m_log.get()), expected);

    // A folder action takes the folder whole: the files get no entries.
    FolderAction folder;
    m_registry->setFileSetAction(&folder);
    ObjectActionContext folderCtx;
    folderCtx.m_pObject = root.get();
    SmartObject<Object> answer;
    m_registry->performAction(answer, "count", &folderCtx);
    ASSERT_EQ(folder.m_seen.size(), 1u);
    EXPECT_EQ(folder.m_seen[0], root.get());
    EXPECT_TRUE(answer) << "a folder run answers an Integer even when no file was visited";
}

TEST_F(FileActionRegistryTest, AJavaFileIsParsedOnceServedFromTheCacheAndParsedAgainAfterAChange) {
    addTextActions();
    SmartObject<RootFileSet> root = workspace();
    std::string path = writeMainClass();
    // getFiles comes first so that the set has read its disk folder before findFile looks in it.
    DataFile* file = root->getFiles() ? root->findFile("Main.java") : nullptr;
    ASSERT_NE(file, nullptr);

    SmartObject<Object> first = perform("parse", file);
    ASSERT_TRUE(first);
    EXPECT_TRUE(ObjectFileBlock::s_class.isKindOf(first.get()));
    EXPECT_EQ(CountingParser::s_runs, 1);
    std::vector<std::string> nested = {"parse Main.java", "  tokenize Main.java"};
    // The parse fetches its tokens through the registry, which is why tokenize appears one level
    // below it and not as an entry of its own.
    EXPECT_EQ(dump(m_log.get()), nested);
    EXPECT_NE(m_log->getItem(0)->toString().indexOf(" ms)"), -1) << "the entry shows its duration";

    SmartObject<Object> second = perform("parse", file);
    EXPECT_EQ(second.get(), first.get()) << "served from the cache";
    EXPECT_EQ(CountingParser::s_runs, 1);
    EXPECT_EQ(m_log->getCount(), 1) << "a cached answer adds no entry";

    writeFile(path, "public class Main {\n    long count;\n}\n");
    // Moves the date 100 seconds past the one writeMainClass set, so the change is visible even if
    // both writes fall within one tick of the clock.
    setModified(path, 1700000100);
    SmartObject<Object> third = perform("parse", file);
    ASSERT_TRUE(third);
    // first is still held by the test, so its address cannot have been reused and a different
    // pointer really means a new tree.
    EXPECT_NE(third.get(), first.get());
    EXPECT_EQ(CountingParser::s_runs, 2);
    EXPECT_EQ(dump(m_log.get()), std::vector<std::string>({"parse Main.java", "  tokenize Main.java",
                                                           "parse Main.java", "  tokenize Main.java"}))
        << "the tokens were made again too";
}

// A parse stopped by its user made part of a tree: it answers no model,
// and the next parse of the file reads it whole rather than a cached part.
TEST_F(FileActionRegistryTest, AStoppedParseAnswersNoModelAndLeavesNoneInTheCache) {
    addTextActions();
    // Filed under the same type code as CountingParser. The run counts below still hold, because
    // ReadingParser calls the base parse, which does the counting.
    m_parse->addClass({5}, "ReadingParser");
    SmartObject<RootFileSet> root = workspace();
    writeMainClass();
    DataFile* file = root->getFiles() ? root->findFile("Main.java") : nullptr;
    ASSERT_NE(file, nullptr);
    // Already true before the parse begins, so the test needs no second thread and no timing.
    std::atomic<bool> stopped{true};
    {
        // The stop lasts only for this block. The flag itself stays true, so it is the end of the
        // block that lets the next parse run to its end.
        ParseStop stop(&stopped);
        EXPECT_FALSE(perform("parse", file));
        EXPECT_TRUE(stop.stopped());
    }
    // The parser did start although no model came back, so the missing result is due to the stop
    // and not to a refused file.
    EXPECT_EQ(CountingParser::s_runs, 1);
    EXPECT_TRUE(perform("parse", file));
    EXPECT_EQ(CountingParser::s_runs, 2) << "parsed again, not served from the cache";
}

TEST_F(FileActionRegistryTest, TokenizeTakesEveryTextFileAndParseOnlyItsTable) {
    addTextActions();
    SmartObject<RootFileSet> root = workspace();
    writeFile(m_dir / "ws/notes.txt", "some words\n");
    writeFile(m_dir / "ws/query.sql", "select * from t;\n");
    writeFile(m_dir / "ws/data.bin", "\x01\x02");
    root->getFiles();
    struct Case {
        const char* name;
        bool tokens;
    };
    const Case cases[] = {{"notes.txt", true}, {"query.sql", true}, {"data.bin", false}};
    for (const Case& c : cases) {
        DataFile* file = root->findFile(c.name);
        ASSERT_NE(file, nullptr) << c.name;
        SmartObject<Object> tokens = perform("tokenize", file);
        EXPECT_EQ(bool(tokens), c.tokens) << c.name;
        if (tokens) {
            // The data.bin case gives no object, so the class is looked at only when there is one.
            EXPECT_TRUE(TokenizeObject::s_class.isKindOf(tokens.get())) << c.name;
        }
        EXPECT_FALSE(perform("parse", file)) << c.name << ": no parser of the table takes it";
    }
}

// A file of more tokens than an array holds (a word and a line end on each
// of 8.4 million lines) gives no tokens, and its log entry says why.
TEST_F(FileActionRegistryTest, AFileOfMoreTokensThanAnArrayHoldsSaysWhyItHasNone) {
    addTextActions();
    SmartObject<RootFileSet> root = workspace();
    std::string lines;
    // Each line gives two tokens, so 8400000 lines make 16800000, which is 22785 more than the
    // limit of 16777215.
    for (int i = 0; i < 8400000; ++i) lines += "x\n";
    writeFile(m_dir / "ws/huge.txt", lines);
    root->getFiles();
    DataFile* file = root->findFile("huge.txt");
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(perform("tokenize", file));
    std::vector<std::string> logged = dump(m_log.get());
    // The two leading spaces are the indent dump gives a line one level down, so the match also
    // requires the message to sit inside an entry.
    std::string why = "  " + std::string(file->getPath().c_str()) +
                      " could not be tokenized: more than 16777215 tokens, the most a token array holds";
    EXPECT_NE(std::find(logged.begin(), logged.end(), why), logged.end()) << "the log says nothing of why";
}

TEST_F(FileActionRegistryTest, ACacheEntryGoesWithItsFile) {
    SmartObject<DataFile> file = makeObject<MemDataFile>(String("a.java"));
    SmartObject<Object> value = makeObject<Integer>(7);
    m_registry->setCachedObject("parse", file.get(), value.get());
    m_registry->setCachedObject("view", file.get(), value.get());
    // Two results were stored under different action names, but the count is 1, since the results
    // of one file share one cache object.
    EXPECT_EQ(m_registry->getCacheObjectCount(), 1);
    ObjectActionContext ctx;
    ctx.m_pObject = file.get();
    SmartObject<Object> cached;
    m_registry->getCachedObject(cached, "view", &ctx);
    EXPECT_EQ(cached.get(), value.get());
    // Releases the last reference, so the file dies here and its cache entry must go too. ctx
    // still holds the old address and is not used again.
    file = SmartObject<DataFile>();
    EXPECT_EQ(m_registry->getCacheObjectCount(), 0) << "a new file at the same address starts empty";
}

// Dropping the cache frees every result no one else holds; a result still
// held (a view's model) lives on with its holder, and the file's next run
// starts without it.
TEST_F(FileActionRegistryTest, DroppedCachedResultsLiveOnlyWhereStillHeld) {
    SmartObject<DataFile> kept = makeObject<MemDataFile>(String("kept.java"));
    SmartObject<DataFile> freed = makeObject<MemDataFile>(String("freed.java"));
    SmartObject<Object> held = makeObject<Integer>(1);
    // Taken after the held Integer was made, so the differences below count only the two made for
    // the cache.
    const int integers = Integer::s_class.getObjectCount();
    m_registry->setCachedObject("parse", kept.get(), held.get());
    // The temporary keeps the Integer alive until the call returns; after that the cache is its
    // only holder.
    m_registry->setCachedObject("parse", freed.get(), SmartObject<Object>(makeObject<Integer>(2)).get());
    m_registry->setCachedObject("view", freed.get(), SmartObject<Object>(makeObject<Integer>(3)).get());
    EXPECT_EQ(Integer::s_class.getObjectCount() - integers, 2);
    // Takes no registry and so works on the global one, which SetUp set to the test's own.
    EXPECT_EQ(dropCachedResults(), 2);
    EXPECT_EQ(m_registry->getCacheObjectCount(), 0);
    EXPECT_EQ(Integer::s_class.getObjectCount(), integers) << "only the held result lives";
    ObjectActionContext ctx;
    ctx.m_pObject = kept.get();
    // The held value is alive, but the cache has forgotten that it belonged to this file, so the
    // next run of the action starts afresh.
    EXPECT_FALSE(m_registry->hasCachedObject("parse", &ctx));
    EXPECT_EQ(dropCachedResults(), 0);
}

TEST_F(FileActionRegistryTest, CacheFilesMirrorTheWorkspace) {
    addTextActions();
    SmartObject<RootFileSet> root = workspace();
    ::mkdir((m_dir / "ws/src").c_str(), 0755);
    ::mkdir((m_dir / "ws/src/app").c_str(), 0755);
    ::mkdir((m_dir / "ws/src/app/empty").c_str(), 0755);
    writeFile(m_dir / "ws/src/app/Main.java", "class Main { }\n");
    writeFile(m_dir / "ws/src/app/Util.java", "class Util { int x; }\n");
    // addTextActions files only tokenize and parse; the writeCacheObject and clean actions used
    // below come from here.
    m_registry->addBuiltInActions();
    FileSet* app = root->findFileSetByPath("src/app");
    ASSERT_NE(app, nullptr);
    app->getFiles();
    DataFile* main = app->findFile("Main.java");
    ASSERT_NE(main, nullptr);
    std::string cache = m_dir / "cache";

    // The path is the cache folder, the file's folder relative to the workspace root, the action's
    // name, and the file's name with its suffix. So ws/src/app/Main.java leads to
    // src/app/parse/Main.java.prs.
    EXPECT_EQ(text(getParseCachePath(main, false)), cache + "/src/app/parse/Main.java.prs");
    EXPECT_EQ(text(getFormatCachePath(main, false)), cache + "/src/app/format/Main.java");
    EXPECT_FALSE(perform("writeCacheObject", main)) << "never parsed: nothing to write";
    EXPECT_FALSE(onDisk(cache + "/src/app/parse/Main.java.prs"));

    ASSERT_TRUE(perform("parse", main));
    SmartObject<Object> written = perform("writeCacheObject", main);
    ASSERT_TRUE(written);
    // An answer of 1 means the files were written. A failed write answers 0, and a file with no
    // parse result gives no object at all.
    EXPECT_EQ(static_cast<Integer*>(written.get())->intValue(), 1);
    EXPECT_TRUE(onDisk(cache + "/src/app/parse/Main.java.prs"));
    EXPECT_TRUE(onDisk(cache + "/src/app/parse/Main.java.prs.tok"));

    // The folder archive: a count, then each file's name and parse result.
    SmartObject<Object> folderAnswer = perform("writeCacheObject", app);
    ASSERT_TRUE(folderAnswer);
    std::string folderFile = cache + "/src/app/parse/app.prs";
    ASSERT_TRUE(onDisk(folderFile));
    ASSERT_TRUE(onDisk(folderFile + ".tok"));
    EXPECT_FALSE(onDisk(cache + "/src/app/empty/parse/empty.prs")) << "not recursive, and no files there";
    const char* expectedClasses[] = {"ObjectFileBlock", "TokenizeObject"};
    const char* suffixes[] = {"", ".tok"};
    // Both files have the same layout, a count followed by name and object pairs; only the class
    // of the objects differs, and k picks the suffix and the class together.
    for (int k = 0; k < 2; ++k) {
        InputStreamPtr in = globalFileSystem()->openInputStream(String((folderFile + suffixes[k]).c_str()));
        ASSERT_TRUE(in);
        // The archive reads through the plain stream pointer, so the stream is declared first and
        // outlives it.
        Archive ar(in.get(), String("check"), Archive::kLoading);
        EXPECT_EQ(ar.readInt(), 2);
        const char* names[] = {"Main.java", "Util.java"};
        for (const char* name : names) {
            EXPECT_STREQ(ar.readString().c_str(), name);
            SmartObject<Object> object;
            // readObject hands its reference to the caller, and attach takes it over without
            // adding another.
            object.attach(ar.readObject());
            ASSERT_TRUE(object) << name;
            EXPECT_STREQ(object->getClass()->getClassName().c_str(), expectedClasses[k]) << name;
        }
    }

    // "clean" forgets the results and deletes the file's cache files.
    EXPECT_FALSE(perform("clean", main));
    EXPECT_FALSE(onDisk(cache + "/src/app/parse/Main.java.prs"));
    // The false asks for an existing entry without making one; with true the question itself could
    // create what it looks for.
    EXPECT_EQ(m_registry->getCacheObject(main, false), nullptr);
}

TEST_F(FileActionRegistryTest, AParseFileThatCannotBeWrittenAnswersFailure) {
    addTextActions();
    m_registry->addBuiltInActions();
    SmartObject<RootFileSet> root = workspace();
    writeFile(m_dir / "ws/Main.java", "class Main { }\n");
    root->getFiles();
    DataFile* main = root->findFile("Main.java");
    ASSERT_NE(main, nullptr);
    // The parse has to succeed first. Without a stored result the write would answer nothing at
    // all, as for a file never parsed, and the failure path would not be reached.
    ASSERT_TRUE(perform("parse", main));
    // A folder where the parse file belongs: it cannot be replaced.
    ::mkdir((m_dir / "cache").c_str(), 0755);
    ::mkdir((m_dir / "cache/parse").c_str(), 0755);
    ::mkdir((m_dir / "cache/parse/Main.java.prs").c_str(), 0755);
    SmartObject<Object> written = perform("writeCacheObject", main);
    ASSERT_TRUE(written);
    // A failed write still answers an Integer, with 0, which sets it apart from having had nothing
    // to write.
    EXPECT_EQ(static_cast<Integer*>(written.get())->intValue(), 0);
}

TEST_F(FileActionRegistryTest, NodeNamesNeverLeadOutOfTheCacheFolder) {
    struct Case {
        const char* name;
        const char* cleaned;
    };
    // A name made only of dots, one or two, gets an underscore in front, and an empty name becomes
    // one. Slashes, backslashes and colons are each replaced by one underscore, so "a/b" gives
    // "a_b".
    const Case cases[] = {
        {"Main.java", "Main.java"}, {"..", "_.."},        {".", "_."},          {"", "_"},
        {"a/b", "a_b"},             {"..\\..\\x", ".._.._x"}, {"C:", "C_"}, {"/etc", "_etc"},
    };
    for (const Case& c : cases) EXPECT_STREQ(cleanCacheComponent(String(c.name)).c_str(), c.cleaned) << c.name;

    // Names a damaged workspace could hold; the model takes them as given.
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String("/"), nullptr);
    SmartObject<FileSet> up = makeObject<FileSet>(String(".."));
    SmartObject<FileSet> deeper = makeObject<FileSet>(String(".."));
    SmartObject<DataFile> file = makeObject<DataFile>(String("passwd"));
    ASSERT_TRUE(root->addFileSet(up.get()));
    ASSERT_TRUE(up->addFileSet(deeper.get()));
    ASSERT_TRUE(deeper->addFile(file.get()));
    std::string cache = m_dir / "cache";
    // Uncleaned, the two ".." folders would climb out of the cache folder. Each becomes "_..", an
    // ordinary folder name, so the path only goes deeper.
    EXPECT_EQ(text(getParseCachePath(file.get(), false)), cache + "/_../_../parse/passwd.prs");
    // The folder's own name is cleaned as well: ".." becomes "_..", and the suffix .prs makes it
    // "_...prs".
    EXPECT_EQ(text(getFolderParseCachePath(deeper.get(), false)), cache + "/_../_../parse/_...prs");

    // A file of no folder keeps its results in the cache folder itself,
    // never at the top of the disk.
    SmartObject<DataFile> loose = makeObject<DataFile>(String("index.html"));
    EXPECT_EQ(text(getParseCachePath(loose.get(), false)), cache + "/parse/index.html.prs");

    // A page of the web has no cache place, in a folder or not.
    SmartObject<NamedDataFile> page = makeObject<NamedDataFile>(String("http://example.org/docs/index.html"));
    EXPECT_EQ(text(getParseCachePath(page.get(), false)), "");
    // Placed in a real folder, the page still gives an empty path, so it is the file's own name
    // that decides and not where it sits.
    ASSERT_TRUE(deeper->addFile(page.get()));
    EXPECT_EQ(text(getParseCachePath(page.get(), false)), "");
}

TEST_F(FileActionRegistryTest, ObjectFilesLoadOnlyDataObjectsAndLogWhatTheyRefuse) {
    m_registry->addBuiltInActions();
    registerObjectFileParseAction(m_registry.get());
    SmartObject<RootFileSet> root = workspace();
    // A saved folder tree, written by the archive writer.
    {
        SmartObject<FileSet> saved = makeObject<FileSet>(String("saved"));
        saved->addFile(makeObject<DataFile>(String("x.c")).get());
        OutputStreamPtr out = globalFileSystem()->openOutputStream(String((m_dir / "ws/tree.src").c_str()), 3);
        ASSERT_TRUE(out);
        // Declared after the stream, the archive is destroyed first, while the stream it writes to
        // still exists. The block ends both before the file is read back.
        Archive ar(out.get(), String("tree"), 0);
        ar.writeObject(saved.get());
    }
    // A counted object that is no data object.
    {
        OutputStreamPtr out = globalFileSystem()->openOutputStream(String((m_dir / "ws/plain.src").c_str()), 3);
        SmartObject<Object> plain = makeObject<TokenizeObject>();
        Archive ar(out.get(), String("plain"), 0);
        ar.writeObject(plain.get());
    }
    writeFile(m_dir / "ws/README", "just words, not an archive\n");
    root->getFiles();
    struct Case {
        const char* name;
        const char* rootClass;  // null: refused
    };
    const Case cases[] = {{"tree.src", "FileSet"}, {"plain.src", nullptr}, {"README", nullptr}};
    for (const Case& c : cases) {
        DataFile* file = root->findFile(c.name);
        ASSERT_NE(file, nullptr) << c.name;
        // Entries are added at the end of the log, so the count before the run is the index of the
        // entry the run adds.
        int before = m_log->getCount();
        SmartObject<Object> loaded = perform("parse", file);
        if (c.rootClass) {
            ASSERT_TRUE(loaded) << c.name;
            EXPECT_STREQ(loaded->getClass()->getClassName().c_str(), c.rootClass);
        } else {
            EXPECT_FALSE(loaded) << c.name;
            ASSERT_EQ(m_log->getCount(), before + 1) << c.name;
            EXPECT_EQ(m_log->getItem(before)->getChildCount(), 1) << c.name << ": the archive's failure is logged";
        }
    }
}

// A project file opened from the file browser belongs to its data file, so
// the build finds the project's folder through it; one saved with a parent
// or read elsewhere keeps what it had.
TEST_F(FileActionRegistryTest, AProjectFileReadFromTheBrowserHasItsDataFileAsParent) {
    registerBuildModelClasses();
    m_registry->addBuiltInActions();
    registerObjectFileParseAction(m_registry.get());
    SmartObject<RootFileSet> root = workspace();
    SmartObject<BuildProject> saved = makeObject<BuildProject>();
    saved->init(nullptr, String("Hello.dsp"), String());
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    target->m_name = String("Hello - Win32 Debug");
    saved->add(target.get());
    ASSERT_TRUE(DataObject::saveObject(saved.get(), String((m_dir / "ws/Hello.tavproj").c_str())));
    EXPECT_EQ(saved->getParent(), nullptr) << "saving takes no owner";
    root->getFiles();
    DataFile* file = root->findFile("Hello.tavproj");
    ASSERT_NE(file, nullptr);

    SmartObject<Object> loaded = perform("parse", file);
    BuildProject* project = asKind<BuildProject>(loaded.get());
    ASSERT_NE(project, nullptr);
    // Neither init nor the saved file gave the project a parent, so the data file can only have
    // been set as parent while loading.
    EXPECT_EQ(project->getParent(), static_cast<Object*>(file));
    ASSERT_EQ(project->getTargetCount(), 1);
    // The target points at the loaded project, not at the one that was saved, so parents inside
    // the tree are restored on reading.
    EXPECT_EQ(project->getTarget(0)->getParent(), static_cast<Object*>(project));
    // The name given to init was Hello.dsp, but after loading the project carries the path of the
    // file it was read from.
    EXPECT_EQ(text(project->getFileName()), text(file->getPath()));

    // Read without an owner, the project stays without a parent.
    SmartObject<BuildProject> alone = loadBuildProject(file->getPath());
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->getParent(), nullptr);
}

TEST_F(FileActionRegistryTest, BinaryParsersReadTheFileInPlaceAndAShortFileIsLogged) {
    ScreenParser::registerClass();
    BinaryParseAction action(m_registry.get());
    // Both GIF files of this test are taken under this type code, and the parser is again named by
    // its class name.
    action.addClass({41}, "ScreenParser");
    m_registry->addAction(&action);
    SmartObject<RootFileSet> root = workspace();
    // The length is given because the content ends in a zero byte, which a plain C string would
    // drop. The words are little-endian: 40 01 reads as 0x140 and f0 00 as 0xf0.
    writeFile(m_dir / "ws/whole.gif", std::string("GIF89a\x40\x01\xf0\x00", 10));
    // Seven bytes hold the signature and half of the width, so the first word read runs past the
    // end.
    writeFile(m_dir / "ws/short.gif", std::string("GIF89a\x40", 7));
    root->getFiles();

    SmartObject<Object> whole = perform("parse", root->findFile("whole.gif"));
    ASSERT_TRUE(whole);
    ObjectVector* group = static_cast<ObjectVector*>(whole.get());
    ASSERT_EQ(group->size(), 3);
    EXPECT_EQ(text(group->getObject(1)->toString()), "width = 0x140");
    EXPECT_EQ(text(group->getObject(2)->toString()), "height = 0xf0");

    int before = m_log->getCount();
    EXPECT_FALSE(perform("parse", root->findFile("short.gif")));
    // The failed parse adds exactly one entry, so the one at index before belongs to short.gif.
    ASSERT_EQ(m_log->getCount(), before + 1);
    SmartObject<LogItem> entry = m_log->getItem(before);
    EXPECT_STREQ(entry->getText().c_str(), "parse short.gif");
    ASSERT_EQ(entry->getChildCount(), 1);
    EXPECT_NE(entry->getChild(0)->getText().indexOf("EOFException"), -1) << text(entry->getChild(0)->getText());
}

// A class file's parser may read the files of its own folder by name,
// each up to 4 MiB, and no file elsewhere: a name with a separator, or a
// dot name, reads as none, as does a missing or longer file. A parser of
// another type reads no other file at all.
TEST_F(FileActionRegistryTest, BinaryParsersReadOnlyTheFilesBesideTheirOwn) {
    SiblingParser::registerClass();
    BinaryParseAction action(m_registry.get());
    // One parser serves both type codes, so the different outcomes of the two runs below come from
    // the file's type and not from the parser.
    action.addClass({41, kClassFileTypeCode}, "SiblingParser");
    m_registry->addAction(&action);
    SmartObject<RootFileSet> root = workspace();
    ::mkdir((m_dir / "ws/sub").c_str(), 0755);
    writeFile(m_dir / "ws/main.gif", "GIF89a");
    writeFile(m_dir / "ws/main.class", "\xca\xfe");
    writeFile(m_dir / "ws/E$1.class", std::string("\xca\xfe\x00body", 8));
    writeFile(m_dir / "ws/sub/inner.bin", "inner");
    writeFile(m_dir / "outside.bin", "outside");
    // 4u << 20 is 4194304 bytes, exactly the limit and still read; one byte more and the file
    // reads as empty, not as a shortened copy.
    writeFile(m_dir / "ws/limit.bin", std::string(4u << 20, 'x'));
    writeFile(m_dir / "ws/over.bin", std::string((4u << 20) + 1, 'x'));
    root->getFiles();
    // A size of 0 stands for a name that must read as nothing.
    const struct {
        const char* name;
        size_t size;
    } cases[] = {
        {"E$1.class", 8}, {"limit.bin", 4u << 20}, {"over.bin", 0}, {"missing.bin", 0}, {"../outside.bin", 0},
        {"sub/inner.bin", 0}, {"sub\\inner.bin", 0}, {"..", 0}, {".", 0}, {"", 0},
    };
    SiblingParser::s_names.clear();
    // Set before the parse because the action makes the parser itself; static members are the only
    // way for the test to pass it names and get the bytes back.
    for (const auto& c : cases) SiblingParser::s_names.push_back(c.name);
    ASSERT_TRUE(perform("parse", root->findFile("main.class")));
    ASSERT_EQ(SiblingParser::s_read.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SiblingParser::s_read[i].size(), cases[i].size) << cases[i].name;
    EXPECT_EQ(std::string(SiblingParser::s_read[0].begin(), SiblingParser::s_read[0].end()),
              std::string("\xca\xfe\x00body", 8));

    ASSERT_TRUE(perform("parse", root->findFile("main.gif")));
    // There is still one entry per name, because the parser adds an empty one when it has no
    // reader. The loop below therefore checks every name and cannot pass on an empty list.
    ASSERT_EQ(SiblingParser::s_read.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_TRUE(SiblingParser::s_read[i].empty()) << cases[i].name;
}

// A kept parse result reads the file's bytes after the parser, the stream
// and the cache entry have all gone: its nodes hold the mapped bytes.
TEST_F(FileActionRegistryTest, KeptBinaryResultsHoldTheBytesTheyPointInto) {
    ScreenRecordParser::registerClass();
    BinaryParseAction action(m_registry.get());
    action.addClass({41}, "ScreenRecordParser");
    m_registry->addAction(&action);
    SmartObject<RootFileSet> root = workspace();
    writeFile(m_dir / "ws/screen.gif", std::string("GIF89a\x40\x01\xf0\x00\x91\x00\x00", 13));
    root->getFiles();
    DataFile* file = root->findFile("screen.gif");
    SmartObject<Object> tree = perform("parse", file);
    ASSERT_TRUE(tree);
    // This confirms that the cache holds the tree too, so removing the entry on the next line
    // really takes a holder away.
    EXPECT_EQ(perform("parse", file).get(), tree.get());  // from the cache
    // From here the tree is held only by the test, and the reads below go to the file's bytes
    // through its nodes.
    m_registry->removeCacheObject(file);
    ObjectVector* group = static_cast<ObjectVector*>(tree.get());
    ASSERT_EQ(group->size(), 2);
    SmartObject<VectorObject> fields = static_cast<ObjectProperties*>(group->getObject(0))->getProperties();
    ASSERT_TRUE(fields);
    // Two fields, width and height; the signature is part of the record's 10 bytes but has no
    // field of its own.
    ASSERT_EQ(fields->size(), 2);
    EXPECT_EQ(text(static_cast<Object*>(fields->get(0))->toString()), "width = 0x140");
    EXPECT_EQ(text(static_cast<Object*>(fields->get(1))->toString()), "height = 0xf0");
    ObjectBinaryVector* rest = static_cast<ObjectBinaryVector*>(group->getObject(1));
    // The file has 13 bytes and the record takes 10, so 3 remain, the first of them 0x91 at offset
    // 10.
    ASSERT_EQ(rest->size(), 3);
    EXPECT_EQ(rest->toPointer()[0], 0x91);
}

// After start-up the "parse" actions stand in the order that lets the
// specific ones go first.
TEST(FileActionHubTest, ParseHoldersKeepTheirOrder) {
    // This test does not use the fixture: registerAll fills the program's own global registry, so
    // the order checked is the one the program runs with.
    registerAll();
    IActionRegistry* registry = globalActionRegistry();
    ASSERT_NE(registry, nullptr);
    SmartObject<Vector> all;
    registry->getAllActions(all);
    std::vector<IObjectAction*> parse;
    for (int i = 0; i < all->size(); ++i) {
        IObjectAction* action = static_cast<IObjectAction*>(all->get(i));
        if (action->getName().equals("parse")) parse.push_back(action);
    }
    // Checked before the entries are indexed, since the lines below read parse[0] to parse[4].
    ASSERT_EQ(parse.size(), 5u);
    EXPECT_EQ(dynamic_cast<FileActionImpl*>(parse[0]), nullptr) << "the object-file parse comes first";
    EXPECT_EQ(parse[1], PEParseAction::s_action) << "then executables, objects and libraries";
    EXPECT_EQ(parse[2], TlbParseAction::s_action) << "then type libraries";
    EXPECT_NE(dynamic_cast<TextParseAction*>(parse[3]), nullptr);
    EXPECT_NE(dynamic_cast<BinaryParseAction*>(parse[4]), nullptr);
    SmartObject<DataFile> project = makeObject<DataFile>(String("work.src"));
    ObjectActionContext ctx;
    ctx.m_pObject = project.get();
    // The object-file action takes the file by its place at the front: getAction gives the first
    // action of the name that accepts it.
    EXPECT_EQ(registry->getAction("parse", &ctx), parse[0]);
    registerAll();  // a second run files nothing twice
    // The vector from before is passed in again; if actions were added to its old content, or
    // filed twice by registerAll, the count would be higher than 5.
    registry->getAllActions(all);
    int count = 0;
    for (int i = 0; i < all->size(); ++i)
        if (static_cast<IObjectAction*>(all->get(i))->getName().equals("parse")) ++count;
    EXPECT_EQ(count, 5);
}

// A COBOL source goes through the table's tokenizer and parser by their
// class names and comes back as the source model of the file.
TEST_F(FileActionRegistryTest, ACobolFileParsesIntoTheSourceModel) {
    // SetUp does not register the COBOL classes, and the action looks them up by name, so both
    // calls are needed before the parse.
    registerTokenizerCobolClasses();
    registerParserCobolClass();
    // This adds an entry only for type code 5, so the one that leads to the COBOL parser comes
    // from the action's own table.
    addTextActions();
    SmartObject<RootFileSet> root = workspace();
    writeFile(m_dir / "ws/pay.cbl", "PROCEDURE DIVISION.\nMAIN-PARA.\n    ADD A TO B.\n    GOBACK.\n");
    root->getFiles();
    DataFile* file = root->findFile("pay.cbl");
    ASSERT_NE(file, nullptr);
    SmartObject<Object> tree = perform("parse", file);
    auto* source = dynamic_cast<ObjectFileC*>(tree.get());
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(std::string(source->getName().c_str()), "pay.cbl");
    ASSERT_EQ(source->getChildCount(), 3);
    // The paragraph is the last of the three children, so the test reads index 2 and then checks
    // its name.
    auto* method = dynamic_cast<MethodC*>(source->getChild(2));
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(std::string(method->getName().c_str()), "MAIN-PARA");
    // The two children match the paragraph's two statements, ADD and GOBACK.
    EXPECT_EQ(method->getChildCount(), 2);
}

}  // namespace

}  // namespace FileActionRegistryTestLocal
