// A file nested deeper than its reader goes: the parse still gives a tree,
// and the log says once, with the file's path and the bound, that the
// deeper levels were not parsed as nested.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FolderFilesTest.h"
#include "TempDir.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSetType.h"
#include "main/Registration.h"

namespace ParseDepthCutTestLocal {

namespace {

std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

std::string repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

std::string cutLine(const std::string& path, int bound) {
    return path + ": nested deeper than " + std::to_string(bound) + " levels; the deeper levels are not parsed as nested";
}

class ParseDepthCutTest : public FolderFilesTest {
protected:
    static void SetUpTestSuite() { registerAll(); }
    // The lines logged inside the parse's own entry.
    std::vector<std::string> parseEntryLines(DataFile* parsed, bool* gotTree) {
        ProjectLog* log = m_actions->getProjectLog();
        int before = log->getCount();
        *gotTree = bool(m_actions->runAction(String("parse"), parsed, true, nullptr));
        std::vector<std::string> lines;
        for (int i = before; i < log->getCount(); ++i) {
            SmartObject<LogItem> entry = log->getItem(i);
            for (int k = 0; k < entry->getChildCount(); ++k) lines.push_back(text(entry->getChild(k)->toString()));
        }
        return lines;
    }
};

}  // namespace

TEST_F(ParseDepthCutTest, EachReaderCutAtItsBoundSaysSoOnceWithThePathAndTheBound) {
    struct Case {
        const char* name;
        std::string source;
        int bound;  // 0: nothing is cut
    };
    const Case cases[] = {
        {"deep.c", "void f(int x) {\n" + repeat("if (x)\n", 1100) + "x++;\n}\n", 1024},
        {"Deep.java", "class Deep {\n void f(boolean x) {\n" + repeat("while (x)\n", 1100) + "f(x);\n }\n}\n", 1024},
        {"braces.cpp", "void f() " + repeat("{ ", 1100) + repeat("} ", 1100) + "\n", 1024},
        {"deep.bas", "Sub S()\n" + repeat("If x Then\n", 300) + repeat("End If\n", 300) + "End Sub\n", 256},
        {"deep.xml", repeat("<a>", 1100) + repeat("</a>", 1100) + "\n", 1024},
        {"shallow.c", "void f(int x) {\n" + repeat("if (x)\n", 100) + "x++;\n}\n", 0},
        {"shallow.xml", repeat("<a>", 100) + repeat("</a>", 100) + "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DataFile* parsed = file(c.name, c.source);
        ASSERT_TRUE(parsed);
        bool gotTree = false;
        std::vector<std::string> lines = parseEntryLines(parsed, &gotTree);
        EXPECT_TRUE(gotTree) << "the tree is kept as before";
        auto saysCut = [](const std::string& line) { return line.find("nested deeper") != std::string::npos; };
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), saysCut), c.bound ? 1 : 0) << testing::PrintToString(lines);
        if (c.bound) {
            EXPECT_EQ(std::count(lines.begin(), lines.end(), cutLine(m_dir / c.name, c.bound)), 1)
                << testing::PrintToString(lines);
        }
    }
}

// A parse run with no log position of its own (a ClassView filling) has
// the line in the log the user sees.
TEST_F(ParseDepthCutTest, AParseWithNoLogPositionSaysItInTheProjectLog) {
    DataFile* parsed = file("deep.c", "void f(int x) {\n" + repeat("while (x)\n", 1100) + "x++;\n}\n");
    ASSERT_TRUE(parsed);
    ProjectLog* log = m_actions->getProjectLog();
    int before = log->getCount();
    EXPECT_TRUE(m_actions->runActionPassingOutOfMemory(String("parse"), parsed));
    std::vector<std::string> lines;
    for (int i = before; i < log->getCount(); ++i) lines.push_back(text(log->getItem(i)->toString()));
    EXPECT_EQ(lines, std::vector<std::string>{cutLine(m_dir / "deep.c", 1024)});
}

}  // namespace ParseDepthCutTestLocal
