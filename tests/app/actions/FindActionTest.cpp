// Find in Files over a real source tree: the hits are the token matches of
// the word, listed as locations under the run's timing entry with the count
// line, and they are the lines `grep -rnw` finds in the same tree.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ActionsTestSupport.h"
#include "FindInFilesClasses.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/ActionRegistry.h"
#include "actions/FileActions.h"
#include "actions/FindAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "larkwin/EventQueue.h"
#include "codemodel/ObjectTokenized.h"
#include "core/Uncounted.h"
#include "larkwin/Events.h"
#include "memory/GlobalMemory.h"
#include "resources/CommandIds.h"
#include "text/TokenizerCode.h"
#include "text/TokenizeHTML.h"
#include "text/TokenizerLog.h"
#include "text/TokenizerText.h"

namespace FindActionTestLocal {

namespace {

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Every file of the folder and of the folders in it, in the walk's order:
// a folder's files before its folders'.
void gatherFiles(FileSet* set, std::vector<DataFile*>& files) {
    if (LinkedListObject* list = set->getFiles())
        for (__Position* pos = list->getFirstEntry(); pos;) files.push_back(static_cast<DataFile*>(list->getNext(pos)));
    if (LinkedListObject* sets = set->getFileSets())
        for (__Position* pos = sets->getFirstEntry(); pos;) gatherFiles(static_cast<FileSet*>(sets->getNext(pos)), files);
}

std::vector<DataFile*> filesBelow(FileSet* set) {
    std::vector<DataFile*> files;
    gatherFiles(set, files);
    return files;
}

class FindActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerFindInFilesClasses();
        m_registry = makeObject<ActionRegistryImpl>();
        m_registry->setCacheFolder(String((m_dir / "cache").c_str()));
        m_savedGlobal = globalActionRegistry();
        setGlobalActionRegistry(m_registry.get());
        m_tokenize.reset(new TokenizeAction(m_registry.get()));
        m_registry->addAction(m_tokenize.get());
        m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(m_registry.get()));
        ::mkdir((m_dir / "src").c_str(), 0755);
        ::mkdir((m_dir / "src/lib").c_str(), 0755);
    }
    void TearDown() override {
        setGlobalActionRegistry(m_savedGlobal);
        setFolderListing(FolderListing());
        EventQueue::discardPending();
    }

    SmartObject<RootFileSet> tree() {
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        return makeObject<RootFileSet>(String((m_dir / "src").c_str()), driver.get());
    }

    // Runs a search as the command does once its dialog was confirmed.
    std::vector<std::string> search(FindAction& find, Object* target, const char* text) {
        find.m_strText = String(text);
        find.m_count = 0;
        ObjectActionContext ctx(target, m_actions.get());
        ctx.m_pOptions = &find;
        find.run(&ctx);
        std::vector<std::string> lines;
        ProjectLog* log = m_actions->getProjectLog();
        if (log->getCount() == 0) return lines;
        SmartObject<LogItem> timing = log->getItem(log->getCount() - 1);
        lines.push_back(timing->toString().c_str());
        for (int i = 0; i < timing->getChildCount(); ++i) lines.push_back(timing->getChild(i)->toString().c_str());
        return lines;
    }

    TempDir m_dir;
    SmartObject<ActionRegistryImpl> m_registry;
    IActionRegistry* m_savedGlobal = nullptr;
    std::unique_ptr<TokenizeAction> m_tokenize;
    SmartObject<ObjectActions> m_actions;
};

}  // namespace

TEST_F(FindActionTest, HitsAreTheWholeWordLinesGrepFinds) {
    writeFile(m_dir / "src/main.c",
              "int main(void) {\n    int integer = 1;\n    print(integer);\n    return 0;\n}\nint twice(int x);\n");
    writeFile(m_dir / "src/lib/util.h", "#define MAXINT 4\nstruct point { int x; int y; };\n");
    writeFile(m_dir / "src/lib/notes.txt", "nothing of interest\nan int in prose\n");
    writeFile(m_dir / "src/lib/blob.bin", std::string("\x00\x01int\x02", 6));
    SmartObject<RootFileSet> root = tree();
    FindAction find;
    std::vector<std::string> lines = search(find, root.get(), "int main");
    ASSERT_GE(lines.size(), 2u);
    std::string head = lines.front();
    std::string expectedHead = "Searching for 'int main' in " + std::string(root->toString().c_str()) + "... (";
    EXPECT_EQ(head.rfind(expectedHead, 0), 0u) << head << ": only the first token is searched";
    EXPECT_EQ(head.substr(head.size() - 4), " ms)");
    EXPECT_EQ(lines.back(), std::to_string(find.m_count) + " occurrences have been found");

    // Each hit names the file, the line and the token, then the line's text.
    std::set<std::string> ours;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& hit = lines[i];
        size_t open = hit.find('('), comma = hit.find(", ", open), close = hit.find("):", comma);
        ASSERT_NE(close, std::string::npos) << hit;
        ours.insert(hit.substr(0, open) + ":" + hit.substr(open + 1, comma - open - 1) + ":" + hit.substr(close + 2));
    }
    EXPECT_EQ(find.m_count, 7) << "every occurrence counts, two on a line count twice";

    ProgramResult grep = runProgram({"grep", "-rnwI", "--exclude-dir=cache", "int", (m_dir / "src").c_str()});
    std::set<std::string> theirs;
    std::istringstream out(grep.output);
    for (std::string line; std::getline(out, line);) theirs.insert(line);
    EXPECT_EQ(ours, theirs);
}

TEST_F(FindActionTest, OneHitSaysHasAndAFileOrFolderIsNeededForTheCommand) {
    writeFile(m_dir / "src/one.c", "int only;\n");
    SmartObject<RootFileSet> root = tree();
    FindAction find;
    std::vector<std::string> lines = search(find, root.get(), "int main");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], (m_dir / "src/one.c") + "(1, 0):int only;");
    EXPECT_EQ(lines[2], "1 occurrence has been found");

    lines = search(find, root.get(), "absent");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "0 occurrences have been found");

    ObjectActionContext onFile(root->findFile(String("one.c")), m_actions.get());
    ObjectActionContext onFolder(root.get(), m_actions.get());
    SmartObject<LogItem> other = makeObject<LogItem>(String("x"));
    ObjectActionContext onOther(other.get(), m_actions.get());
    EXPECT_EQ(find.appliesTo(&onFile), 1);
    EXPECT_EQ(find.appliesTo(&onFolder), 1);
    EXPECT_EQ(find.appliesTo(&onOther), 0);

    registerFindAction(m_actions.get());
    EXPECT_NE(m_actions->getNamedAction(String("57636")), nullptr) << "filed under the command id";
}

namespace {

// Presses Stop through the program's command when the search logs its
// first hit, and reads the command's state while the search runs.
class StopAtFirstHit : public Uncounted<ILogListener> {
public:
    explicit StopAtFirstHit(ObjectActions* actions) : m_pActions(actions) {}
    void itemAdded(LogItem*, LogItem* item) override {
        if (!dynamic_cast<FileLocationLogItem*>(item)) return;
        ++m_hits;
        m_stateWhileRunning = state();
        SmartObject<ActionEvent> stop =
            makeObject<ActionEvent>(nullptr, ActionEvent::ACTION_PERFORMED, String::valueOf(kStopCommand));
        m_pActions->actionPerformed(stop.get());
    }
    void itemChanged(LogItem*) override {}
    void itemRemoved(LogItem*) override {}
    int state() {
        ObjectActionContext none(nullptr, m_pActions);
        return m_pActions->getCommandState(&none, String::valueOf(kStopCommand));
    }

    static constexpr int kStopCommand = CommandId::kStopFindInFiles;
    ObjectActions* m_pActions;
    int m_hits = 0;
    int m_stateWhileRunning = 0;
};

}  // namespace

// Stop ends the search at the hit it is at: the walk goes no further, the
// log says so above the count, and the next search runs whole.
TEST_F(FindActionTest, StopEndsTheSearchAtItsHitAndTheLogSaysSo) {
    constexpr int kFiles = 30;
    for (int f = 0; f < kFiles; ++f) writeFile(m_dir / ("src/f" + std::to_string(f) + ".c"), "int a;\nint b;\n");
    SmartObject<RootFileSet> root = tree();
    registerFindAction(m_actions.get());
    FindAction& find = *findInFilesAction();
    StopAtFirstHit stopper(m_actions.get());
    EXPECT_EQ(stopper.state(), STATE_DISABLED) << "nothing to stop";
    m_actions->getProjectLog()->addLogViewer(&stopper);
    std::vector<std::string> lines = search(find, root.get(), "int");
    m_actions->getProjectLog()->removeLogViewer(&stopper);
    EXPECT_EQ(stopper.m_stateWhileRunning, STATE_ENABLED);
    EXPECT_EQ(stopper.state(), STATE_DISABLED);
    EXPECT_FALSE(find.isSearching());
    ASSERT_EQ(lines.size(), 4u) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[2], "The search was stopped");
    EXPECT_EQ(lines[3], "1 occurrence has been found");
    EXPECT_EQ(stopper.m_hits, 1);

    lines = search(find, root.get(), "int");
    EXPECT_EQ(lines.size(), 2u * kFiles + 2);
    EXPECT_EQ(lines.back(), std::to_string(2 * kFiles) + " occurrences have been found");
}

// A search lists its first hits and counts the rest: one line says how many
// are listed, the count is grep's, and a hit past the listed ones costs the
// heap nothing (a listed one costs its log line and every pane's row).
TEST_F(FindActionTest, HitsPastTheListedOnesAreCountedAndKeepNoMemory) {
    constexpr int kLimit = 500;
    constexpr int kFiles = 20;
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    // Two trees alike but for the hits in their later files: the first file,
    // the one tokenized, is the same.
    auto searched = [&](const std::string& name, int linesPerFile, int64_t* grown) {
        const std::string folder = m_dir / ("src/" + name);
        ::mkdir(folder.c_str(), 0755);
        writeFile(folder + "/a.c", "int hit;\n");
        for (int f = 0; f < kFiles; ++f) {
            std::string text;
            for (int line = 0; line < linesPerFile; ++line) text += "int hit" + std::to_string(line % 10) + " = hit;\n";
            writeFile(folder + "/f" + std::to_string(f) + ".c", text);
        }
        SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(folder.c_str()), driver.get());
        FindAction find;
        find.setListedHitLimit(kLimit);
        const int64_t before = globalMemory().getTotalAllocSize();
        std::vector<std::string> lines = search(find, root.get(), "hit");
        *grown = globalMemory().getTotalAllocSize() - before;
        ProgramResult grep = runProgram({"grep", "-rwo", "hit", folder});
        EXPECT_EQ(find.m_count, std::count(grep.output.begin(), grep.output.end(), '\n')) << name;
        EXPECT_EQ(lines.size(), static_cast<size_t>(kLimit) + 3) << name;
        EXPECT_EQ(lines[kLimit + 1], "Only the first 500 occurrences are listed") << name;
        EXPECT_EQ(lines.back(), std::to_string(find.m_count) + " occurrences have been found") << name;
        return find.m_count;
    };
    int64_t fewGrown = 0, manyGrown = 0;
    const int few = searched("few", 100, &fewGrown);
    const int many = searched("many", 800, &manyGrown);
    ASSERT_GT(many - few, 10000);
    EXPECT_LT((manyGrown - fewGrown) / (many - few), 16) << fewGrown << " then " << manyGrown << " bytes";
}

namespace {

// The lines a log holds, nested ones included, and the bytes of their texts.
struct LogSize {
    int lines = 0;
    int64_t bytes = 0;
    bool operator==(const LogSize&) const = default;
};

void addSize(LogItem* item, LogSize& size) {
    ++size.lines;
    size.bytes += item->getText().length();
    for (int i = 0; i < item->getChildCount(); ++i) addSize(item->getChild(i).get(), size);
}

LogSize sizeOf(ProjectLog* log) {
    LogSize size;
    for (int i = 0; i < log->getCount(); ++i) addSize(log->getItem(i).get(), size);
    return size;
}

}  // namespace

// A search replaces the results of the one before: searched again and
// again, the log holds the lines of one search, with the count and the
// listed-hits lines; the panes are told the old entry went, and lines that
// are not a search's stay.
TEST_F(FindActionTest, ASearchReplacesTheResultsOfTheSearchBefore) {
    constexpr int kFiles = 12;
    constexpr int kLimit = 20;
    constexpr int kSearches = 4;
    for (int f = 0; f < kFiles; ++f) writeFile(m_dir / ("src/f" + std::to_string(f) + ".c"), "int a;\nint b;\nlong c;\n");
    SmartObject<RootFileSet> root = tree();
    ProjectLog* log = m_actions->getProjectLog();
    log->addText(String("Saved workspace"));
    RecordingLogViewer pane;
    log->addLogViewer(&pane);
    FindAction find;
    find.setListedHitLimit(kLimit);

    std::vector<std::string> lines = search(find, root.get(), "int");
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLimit) + 3) << "the hits listed, the cap's line and the count";
    const LogSize once = sizeOf(log);
    EXPECT_EQ(once.lines, 1 + static_cast<int>(lines.size()));
    for (int i = 1; i < kSearches; ++i) {
        lines = search(find, root.get(), "int");
        EXPECT_EQ(lines.back(), std::to_string(2 * kFiles) + " occurrences have been found");
        EXPECT_EQ(sizeOf(log), once) << "search " << i + 1;
    }
    int removed = 0;
    for (const std::string& heard : pane.take()) removed += heard.rfind("removed Searching for 'int'", 0) == 0;
    EXPECT_EQ(removed, kSearches - 1);

    // Another word replaces them too.
    lines = search(find, root.get(), "long");
    log->removeLogViewer(&pane);
    std::vector<std::string> top = logLines(log);
    ASSERT_EQ(top.size(), 2u) << ::testing::PrintToString(top);
    EXPECT_EQ(top[0], "Saved workspace");
    EXPECT_EQ(top[1].rfind("Searching for 'long'", 0), 0u) << top[1];
    EXPECT_EQ(lines.back(), std::to_string(kFiles) + " occurrences have been found");
}

// A web log in the combined format holds the method inside the quoted
// request: a word on every line is found on every line, at real scale.
TEST_F(FindActionTest, AWordInsideEveryQuotedRequestOfALargeLogIsFound) {
    constexpr int kLines = 100000;
    std::string log;
    log.reserve(kLines * 140);
    for (int i = 0; i < kLines; i++)
        log += "10.0." + std::to_string(i % 200) + ".7 - - [10/Oct/2024:13:55:36 +0000] \"GET /p" +
               std::to_string(i) + ".html HTTP/1.1\" 200 2326 \"http://example.com/\" \"Agent/1.0 (X11)\"\n";
    writeFile(m_dir / "src/access.log", log);
    SmartObject<RootFileSet> root = tree();
    FindAction find;
    std::vector<std::string> lines = search(find, root.get(), "GET");
    EXPECT_EQ(find.m_count, kLines);
    ASSERT_EQ(lines.size(), static_cast<size_t>(kLines) + 2);
    EXPECT_EQ(lines[1].substr(0, lines[1].find(',')), (m_dir / "src/access.log") + "(1");
    EXPECT_EQ(lines[1].substr(lines[1].find("):") + 2), log.substr(0, log.find('\n')));
    EXPECT_EQ(lines[kLines].substr(0, lines[kLines].find(',')), (m_dir / "src/access.log") + "(" + std::to_string(kLines));
    // A part of a word is no whole word; it is found when parts are asked for.
    search(find, root.get(), "GE");
    EXPECT_EQ(find.m_count, 0);
    find.m_firstOption = 0;
    search(find, root.get(), "ET");
    EXPECT_EQ(find.m_count, kLines);
}

TEST_F(FindActionTest, LinksBackIntoTheTreeAndOutOfItAreNotFollowed) {
    writeFile(m_dir / "src/top.c", "int a;\n");
    ::mkdir((m_dir / "src/lib/deep").c_str(), 0755);
    writeFile(m_dir / "src/lib/deep/inner.c", "int b;\n");
    ::mkdir((m_dir / "other").c_str(), 0755);
    writeFile(m_dir / "other/outside.c", "int c;\n");
    // To an ancestor, to the folder itself, across to a sibling that links
    // back, out of the tree, and to the root of the disk (which a walk
    // that followed it would search whole).
    ASSERT_EQ(::symlink((m_dir / "src").c_str(), (m_dir / "src/lib/deep/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", (m_dir / "src/lib/self").c_str()), 0);
    ::mkdir((m_dir / "src/side").c_str(), 0755);
    ASSERT_EQ(::symlink("../lib", (m_dir / "src/side/toLib").c_str()), 0);
    ASSERT_EQ(::symlink("../side", (m_dir / "src/lib/toSide").c_str()), 0);
    ASSERT_EQ(::symlink((m_dir / "other").c_str(), (m_dir / "src/out").c_str()), 0);
    ASSERT_EQ(::symlink("/", (m_dir / "src/lib/root").c_str()), 0);
    SmartObject<RootFileSet> root = tree();
    FindAction find;
    std::vector<std::string> lines = search(find, root.get(), "int");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::to_string(find.m_count) + " occurrences have been found");
    // top.c and inner.c (once, though side/toLib leads to lib again)
    EXPECT_EQ(find.m_count, 2);
    // The folder a link leads out to is searched when it is the one asked.
    FileSet* out = root->findFileSet(String("out"));
    ASSERT_NE(out, nullptr);
    search(find, out, "int");
    EXPECT_EQ(find.m_count, 1);
}

// Folders d0 .. d30, each holding two links to the next: 2^30 paths lead to
// d30 (and one more through the folder itself), and the walk enters each
// folder once, finding d30's file once.
TEST_F(FindActionTest, LinksThatFanOutWalkEachFolderOnce) {
    const int depth = 30;
    std::string folder = m_dir / "src/d0";
    ::mkdir(folder.c_str(), 0755);
    for (int i = 1; i <= depth; ++i) {
        std::string next = m_dir / ("src/deep/d" + std::to_string(i));
        ::mkdir((m_dir / "src/deep").c_str(), 0755);
        ::mkdir(next.c_str(), 0755);
        ASSERT_EQ(::symlink(next.c_str(), (folder + "/a").c_str()), 0);
        ASSERT_EQ(::symlink(next.c_str(), (folder + "/b").c_str()), 0);
        folder = next;
    }
    writeFile(folder + "/last.c", "int z;\n");
    SmartObject<RootFileSet> root = tree();
    FindAction find;
    std::vector<std::string> lines = search(find, root.get(), "int");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(find.m_count, 1);
}

namespace {

// The hits of one file as the rows of its tokens give them: each row the
// tokenizer made, searched token by token.
std::vector<std::string> rowHits(ObjectActions* actions, DataFile* file, const String& key, bool ignoreCase,
                                 bool wholeWord) {
    std::vector<std::string> hits;
    SmartObject<Object> result = actions->runAction(String("tokenize"), file, false, nullptr);
    TokenizeObject* tokens = dynamic_cast<TokenizeObject*>(result.get());
    if (!tokens) return hits;
    SmartObject<RowTokenizer> rows = makeObject<RowTokenizer>();
    rows->setTokens(tokens);
    TokenGroup group = tokens->getDictionary()->findTokens(key, ignoreCase, wholeWord);
    // String literals whose text holds the key as grep would see it.
    std::string escaped;
    for (char c : std::string(key.c_str())) escaped += std::isalnum(static_cast<unsigned char>(c)) ? std::string(1, c) : std::string("\\") + c;
    std::regex pattern(wholeWord ? "\\b" + escaped + "\\b" : escaped,
                       ignoreCase ? std::regex::ECMAScript | std::regex::icase : std::regex::ECMAScript);
    TokenArray* array = tokens->getTokenArray();
    for (int i = 0; i < array->size(); i++) {
        const Token& token = array->at(i);
        std::string text = tokens->getDictionary()->toString(token).c_str();
        if (token.isString() && group.indexOf(token) < 0 && std::regex_search(text, pattern)) group.add(token);
    }
    RowTokenizer::Pos pos{0, -1};
    while (group.getCount() > 0 && rows->findNext(group, &pos)) {
        String text = rows->getRowString(pos.m_rowIndex);
        hits.push_back(std::string(file->getPath().c_str()) + "(" + std::to_string(pos.m_rowIndex + 1) + ", " +
                       std::to_string(pos.m_tokenIndex) + "):" + text.c_str());
    }
    return hits;
}

}  // namespace

// Real sources (this program's own, with block comments across lines,
// comments and strings holding the word, several hits on a line) and a
// small file of the awkward cases: every option gives exactly the hits the
// tokenized rows give, and files without the word are passed over unread
// by the tokenizer without losing any.
TEST_F(FindActionTest, HitsAreThoseOfTheTokenizedRows) {
    const char* sources[] = {"src/token/Tokenizer.cpp", "src/token/TokenDictionary.cpp", "app/actions/FindAction.cpp",
                             "src/lang/String.cpp"};
    for (const char* source : sources) {
        std::ifstream in(std::string(MIROVEX_SOURCE_DIR) + "/" + source, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(content.empty()) << source;
        std::string name = source;
        writeFile(m_dir / ("src/lib/" + name.substr(name.rfind('/') + 1)), content);
    }
    writeFile(m_dir / "src/edges.c",
              "/* int in a comment */ int a; /* and\n"
              "   int across lines */ int b; int c;\n"
              "char* s = \"int\"; // int\n"
              "INT Int iNt; int\n"
              "/**/int/**/int\n"
              "asm(\"nop\"); int_least8_t i8;\n"
              "int last");  // no line end: the last tokens are in no row
    writeFile(m_dir / "src/none.c", "char nothing;\n");
    // The word only inside other words: no whole-word hit, and the bytes
    // check passes the file over for whole words only.
    writeFile(m_dir / "src/inwords.c", "print(sprint); uint32_t v; INTx w2int; __asm { nop }\n");
    // Markup comments are grouped per row: the word inside is no hit, and
    // the words after a comment count it as one token of their row.
    writeFile(m_dir / "src/page.html",
              "<p>int</p> <!-- int\nint --> int <b>int</b>\n<!-- a --> int <!-- b\n\n--> int\n");
    writeFile(m_dir / "src/notes.txt", "an int /* int\n int */ int and int\nINT\n");
    SmartObject<RootFileSet> root = tree();
    const struct {
        const char* text;
        uint8_t wholeWord;
        uint8_t matchCase;
    } cases[] = {{"int", 1, 1}, {"int", 1, 0}, {"INT", 1, 0}, {"in", 0, 1}, {"NT", 0, 0}, {"int;x", 1, 1},
                 {"String", 1, 1}, {"return", 1, 1}, {"asm", 1, 1}, {"ASM", 1, 0}};
    for (const auto& c : cases) {
        FindAction find;
        find.m_firstOption = c.wholeWord;
        find.m_secondOption = c.matchCase;
        // Twice: the second run knows the key of every type and checks the
        // bytes first.
        for (int run = 0; run < 2; ++run) {
            std::vector<std::string> lines = search(find, root.get(), c.text);
            ASSERT_GE(lines.size(), 2u);
            std::multiset<std::string> ours(lines.begin() + 1, lines.end() - 1);
            String key = FindAction::searchKey(nullptr, String(c.text));
            std::multiset<std::string> theirs;
            std::vector<DataFile*> files;
            for (const char* name : {"edges.c", "none.c", "inwords.c", "page.html", "notes.txt"}) files.push_back(root->findFile(String(name)));
            for (const char* source : sources) {
                std::string name = source;
                files.push_back(root->findFileByPath(String(("/lib/" + name.substr(name.rfind('/') + 1)).c_str())));
            }
            for (DataFile* file : files) {
                ASSERT_NE(file, nullptr);
                SmartObject<Object> result = m_actions->runAction(String("tokenize"), file, false, nullptr);
                TokenizeObject* tokens = dynamic_cast<TokenizeObject*>(result.get());
                ASSERT_NE(tokens, nullptr);
                key = FindAction::searchKey(tokens->getTokenizer(), String(c.text));
                for (const std::string& hit : rowHits(m_actions, file, key, c.matchCase == 0, c.wholeWord != 0))
                    theirs.insert(hit);
            }
            EXPECT_EQ(ours, theirs) << c.text << " run " << run;
            EXPECT_EQ(find.m_count, static_cast<int32_t>(theirs.size())) << c.text;
            EXPECT_GT(find.m_count, 0) << c.text;
        }
    }
}

// The key is the search text's first token in the file's language, whole.
TEST_F(FindActionTest, TheKeyIsTheFirstTokenOfTheText) {
    SmartObject<Object> made = globalRuntime()->createObject(String("LineTokenizerC"));
    Tokenizer* tokenizer = dynamic_cast<Tokenizer*>(made.get());
    ASSERT_NE(tokenizer, nullptr);
    const std::pair<const char*, const char*> cases[] = {
        {"int", "int"}, {"int main", "int"}, {"int;x", "int"}, {"a+b", "a"}, {"+= 1", "+="}, {"x", "x"}};
    for (const auto& [text, key] : cases)
        EXPECT_STREQ(FindAction::searchKey(tokenizer, String(text)).c_str(), key) << text;
}

// Once a type's key is known, only the rows holding the key or a comment's
// delimiter are tokenized, each with the comment state the rows before it
// left. The hits are those of the whole file's tokens, which a search uses
// when the file's tokens are kept already.
TEST_F(FindActionTest, RowsTokenizedAloneGiveTheHitsOfTheWholeFile) {
    const char* sources[] = {"src/token/Tokenizer.cpp", "app/actions/FindAction.cpp", "src/lang/String.cpp"};
    for (const char* source : sources) {
        std::ifstream in(std::string(MIROVEX_SOURCE_DIR) + "/" + source, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(content.empty()) << source;
        std::string name = source;
        writeFile(m_dir / ("src/lib/z" + name.substr(name.rfind('/') + 1)), content);
    }
    // The first file of a type is tokenized whole and teaches its key.
    writeFile(m_dir / "src/a.c", "int first;\n");
    writeFile(m_dir / "src/lib/a.cpp", "int first;\n");
    const char* edges[] = {
        "/* int in a comment */ int a; /* and\n   int across lines */ int b; int c;\n",
        "/* opened\n  still open\n  int inside */ int after; /* again\n\n int */ int\n",
        "// a line comment /* opens a block\n int hidden */ int seen;\n",
        "char* s = \"/* not a comment */ int\"; int t;\nchar* u = \"*/\"; int v;\n",
        "/*/ int */ int w; */ int x;\n",
        "#define TWICE(a) \\\n  int a; int a\nint y;\n",
        "INT Int iNt; int\n/**/int/**/int\nint last",
        "/* never closed\n int\n int",
        "print(sprint); int\r\nint z;\r\n",
        "char* s = \"int\"; // int\nasm(\"nop\"); int_least8_t i8; __asm int\n",
    };
    for (size_t i = 0; i < std::size(edges); ++i) writeFile(m_dir / ("src/edge" + std::to_string(i) + ".c"), edges[i]);
    SmartObject<RootFileSet> root = tree();
    const struct {
        const char* text;
        uint8_t wholeWord;
        uint8_t matchCase;
    } cases[] = {{"int", 1, 1}, {"int", 1, 0}, {"in", 0, 1}, {"NT", 0, 0}, {"return", 1, 1}, {"asm", 1, 0}};
    for (const auto& c : cases) {
        FindAction find;
        find.m_firstOption = c.wholeWord;
        find.m_secondOption = c.matchCase;
        std::vector<std::string> byRows = search(find, root.get(), c.text);
        int32_t countByRows = find.m_count;
        EXPECT_GT(countByRows, 0) << c.text;
        // Every file's tokens kept: each file is searched in its tokens.
        std::vector<DataFile*> files = filesBelow(root.get());
        ASSERT_GE(files.size(), std::size(edges) + std::size(sources) + 2);
        for (DataFile* file : files) m_actions->runAction(String("tokenize"), file, false, nullptr);
        std::vector<std::string> whole = search(find, root.get(), c.text);
        ASSERT_EQ(byRows.size(), whole.size()) << c.text;
        for (size_t i = 1; i < whole.size(); ++i) EXPECT_EQ(byRows[i], whole[i]) << c.text;
        EXPECT_EQ(countByRows, find.m_count) << c.text;
        for (DataFile* file : files) m_registry->removeCacheObject(file);
    }
}

// A run reads and searches the files of its folders on helper threads ahead
// of the walk and logs them in the walk's order: what it logs is what the
// files searched one by one in that order log, the first file of each type
// teaching the key the others are checked for.
TEST_F(FindActionTest, ARunLogsWhatTheFilesSearchedOneByOneLog) {
    const std::string tree = "/usr/include/linux";
    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    for (const char* word : {"int", "struct", "NF_INET_PRE_ROUTING"}) {
        SmartObject<RootFileSet> batched = makeObject<RootFileSet>(String(tree.c_str()), driver.get());
        FindAction run;
        std::vector<std::string> lines = search(run, batched.get(), word);
        ASSERT_GE(lines.size(), 2u) << word;
        lines.erase(lines.begin());  // the timing entry

        SmartObject<RootFileSet> single = makeObject<RootFileSet>(String(tree.c_str()), driver.get());
        FindAction oneByOne;
        oneByOne.m_strText = String(word);
        std::vector<DataFile*> files = filesBelow(single.get());
        ASSERT_GT(files.size(), 500u);
        SmartObject<LogItem> top = makeObject<LogItem>(String("one by one"));
        LogContext at(m_actions->getProjectLog(), top.get());
        for (DataFile* file : files) {
            ObjectActionContext ctx(file, m_actions.get());
            ctx.m_pOptions = &oneByOne;
            ctx.m_pLog = &at;
            oneByOne.performOn(&ctx);
        }
        std::vector<std::string> expected;
        for (int i = 0; i < top->getChildCount(); ++i) expected.push_back(top->getChild(i)->toString().c_str());
        lines.pop_back();  // the count line
        EXPECT_EQ(run.m_count, oneByOne.m_count) << word;
        ASSERT_EQ(lines.size(), expected.size()) << word;
        for (size_t i = 0; i < lines.size(); ++i) ASSERT_EQ(lines[i], expected[i]) << word << " line " << i;
        for (DataFile* file : files) m_registry->removeCacheObject(file);
    }
}

namespace {

int threadNice() {
    errno = 0;
    int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
    EXPECT_EQ(errno, 0);
    return nice;
}

}  // namespace

// The helpers of a run give the processors to other threads first: each
// runs at a nice kHelperNiceSteps above the walking thread's, as the system
// reports it on the helper.
TEST_F(FindActionTest, HelpersRunAtALowerPriorityThanTheWalk) {
    writeFile(m_dir / "src/a.c", "int a;\n");
    writeFile(m_dir / "src/lib/b.c", "int b;\n");
    FindAction find;
    std::mutex lock;
    std::vector<int> helperNices;
    find.setHelperStartHook([&] {
        int nice = threadNice();
        std::lock_guard<std::mutex> hold(lock);
        helperNices.push_back(nice);
    });
    int walkerNice = threadNice();
    SmartObject<RootFileSet> root = tree();
    search(find, root.get(), "int");
    EXPECT_EQ(find.m_count, 2);
    ASSERT_FALSE(helperNices.empty());
    for (int nice : helperNices) EXPECT_EQ(nice, std::min(walkerNice + FindAction::kHelperNiceSteps, 19));
}

namespace {

// Stands at the writing end of a named pipe: each reader that opens the
// pipe is let through and counted (the pipe is closed at once, so the
// reader reads its end). Released, it lets itself through and stops.
class PipeWriterGate {
public:
    explicit PipeWriterGate(std::string path) : m_path(std::move(path)) {
        m_thread = std::thread([this] {
            for (;;) {
                int fd = ::open(m_path.c_str(), O_WRONLY | O_CLOEXEC);
                if (m_bReleasing.load()) {
                    if (fd >= 0) ::close(fd);
                    return;
                }
                m_nOpenedByOthers.fetch_add(1);
                if (fd >= 0) ::close(fd);
            }
        });
    }
    ~PipeWriterGate() {
        if (m_thread.joinable()) release();
    }
    PipeWriterGate(const PipeWriterGate&) = delete;
    PipeWriterGate& operator=(const PipeWriterGate&) = delete;
    // How many times others opened the pipe for reading.
    int release() {
        m_bReleasing = true;
        int fd = ::open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        m_thread.join();
        if (fd >= 0) ::close(fd);
        return m_nOpenedByOthers.load();
    }

private:
    std::string m_path;
    std::atomic<bool> m_bReleasing{false};
    std::atomic<int> m_nOpenedByOthers{0};
    std::thread m_thread;
};

}  // namespace

// Named pipes and devices among the files hold nothing to search: opening a
// pipe for reading would wait for a writer (the whole search with it), and
// opening a device may act on it. They are passed over unopened, whether
// they come before the files that teach the word's key or after them, and
// no failure is logged for them.
TEST_F(FindActionTest, PipesAndDevicesArePassedOverUnopened) {
    struct Entry {
        const char* name;
        const char* device;  // null for a pipe
    };
    const Entry entries[] = {
        {"0first.h", nullptr}, {"0null.h", "/dev/null"}, {"m.h", nullptr},
        {"n.h", "/dev/zero"},  {"zlast.c", nullptr},     {"zzero.c", "/dev/zero"},
    };
    for (const char* name : {"a.h", "b.h", "c.c", "y.c"}) writeFile(m_dir / ("src/" + std::string(name)), "int x;\n");
    std::vector<std::unique_ptr<PipeWriterGate>> gates;
    for (const Entry& entry : entries) {
        std::string path = m_dir / ("src/" + std::string(entry.name));
        if (!entry.device) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
            gates.push_back(std::make_unique<PipeWriterGate>(path));
        } else {
            ASSERT_EQ(::symlink(entry.device, path.c_str()), 0) << path;
        }
    }
    SmartObject<RootFileSet> root = tree();
    ASSERT_EQ(root->copyFiles()->size(), 10) << "pipes and devices are listed as files";

    for (int round = 0; round < 2; ++round) {  // the second with every key known
        FindAction find;
        std::vector<std::string> lines = search(find, root.get(), "int");
        ASSERT_EQ(lines.size(), 6u) << "the timing entry, four hits and the count line";
        for (size_t i = 1; i < 5; ++i) EXPECT_NE(lines[i].find("int x;"), std::string::npos) << lines[i];
        EXPECT_EQ(lines.back(), "4 occurrences have been found");
    }
    for (size_t i = 0; i < gates.size(); ++i) EXPECT_EQ(gates[i]->release(), 0) << "pipe " << i << " was opened";
}

}  // namespace FindActionTestLocal
