// Find in Files over a real source tree: the hits are the token matches of
// the word, listed as locations under the run's timing entry with the count
// line, and they are the lines `grep -rnw` finds in the same tree.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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
#include "text/TokenizerCode.h"
#include "text/TokenizerText.h"

namespace {

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class FindActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerLogClasses();
        registerFileSetTypeClasses();
        registerFileSetClasses();
        registerTokenObjectClasses();
        registerTokenizerCodeClasses();
        registerTokenizerTextClasses();
        TypeActionHolder::registerDataObject();
        ActionCacheObject::registerDataObject();
        setFolderListing(fileSetFolderListing());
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

TEST_F(FindActionTest, LinksBackIntoTheTreeAreNotFollowed) {
    writeFile(m_dir / "src/top.c", "int a;\n");
    ::mkdir((m_dir / "src/lib/deep").c_str(), 0755);
    writeFile(m_dir / "src/lib/deep/inner.c", "int b;\n");
    ::mkdir((m_dir / "other").c_str(), 0755);
    writeFile(m_dir / "other/outside.c", "int c;\n");
    // To an ancestor, to the folder itself, across to a sibling that links
    // back, and out of the tree (followed: it leads somewhere new).
    ASSERT_EQ(::symlink((m_dir / "src").c_str(), (m_dir / "src/lib/deep/up").c_str()), 0);
    ASSERT_EQ(::symlink(".", (m_dir / "src/lib/self").c_str()), 0);
    ::mkdir((m_dir / "src/side").c_str(), 0755);
    ASSERT_EQ(::symlink("../lib", (m_dir / "src/side/toLib").c_str()), 0);
    ASSERT_EQ(::symlink("../side", (m_dir / "src/lib/toSide").c_str()), 0);
    ASSERT_EQ(::symlink((m_dir / "other").c_str(), (m_dir / "src/out").c_str()), 0);
    SmartObject<RootFileSet> root = tree();
    FindAction find;
    std::vector<std::string> lines = search(find, root.get(), "int");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), std::to_string(find.m_count) + " occurrences have been found");
    // top.c, inner.c (through lib, and again through side/toLib), outside.c
    EXPECT_EQ(find.m_count, 4);
}
