// Visual Basic project files read into sections, settings, token lines and
// the five member groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VBTestSupport.h"

namespace {

// "name" for a section (its children after a colon), "name = value" for a
// setting, "[tokens]" for a line, "Group{...}" for a group.
std::string outline(Object* object) {
    auto* base = dynamic_cast<ObjectTokenized*>(object);
    // The second cast keeps a file block from being printed as a section, since a file block may
    // answer to the section type as well.
    if (auto* section = dynamic_cast<ObjectNamedBlock*>(object); section && !dynamic_cast<ObjectFileBlock*>(object)) {
        std::string text = "<" + vbtest::str(section->tokenGroupToString(section->m_name)) + ">";
        for (int i = 0; i < section->getChildCount(); i++) text += " " + outline(section->getChild(i));
        return text + " </>";
    }
    if (auto* setting = dynamic_cast<ObjectTokenProp*>(object))
        return vbtest::str(setting->tokenToString(setting->m_name)) + "=" +
               vbtest::str(setting->tokenGroupToString(setting->m_value));
    if (auto* line = dynamic_cast<ObjectTokenArray*>(object))
        return "[" + vbtest::str(base->tokenGroupToString(line->m_tokens)) + "]";
    if (auto* group = dynamic_cast<ObjectVector*>(object)) {
        // The separator goes before each member but the first, so a group without members prints
        // as "Objects{}".
        std::string text = vbtest::str(group->m_name) + "{";
        for (int i = 0; i < group->size(); i++) text += (i ? " " : "") + outline(group->getObject(i));
        return text + "}";
    }
    // A node of a type not foreseen here shows up as "?" in the compared text instead of being
    // passed over.
    return "?";
}

// Reads the text with CR LF line ends and outlines each direct child of the file block, so a test
// compares plain strings that no longer depend on the tree.
std::vector<std::string> readProject(const std::string& text) {
    SmartObject<Object> root = vbtest::parse("TokenizerVbp", "ParserVbp", vbtest::crlf(text));
    auto* file = dynamic_cast<ObjectFileBlock*>(root.get());
    EXPECT_TRUE(file);
    std::vector<std::string> out;
    // EXPECT_TRUE lets the function run on, so a failed cast has to leave here before the pointer
    // is used.
    if (!file) return out;
    for (int i = 0; i < file->getChildCount(); i++) out.push_back(outline(file->getChild(i)));
    return out;
}

using Outline = std::vector<std::string>;

TEST(ParserVbpTest, AProjectAsTheIdeWritesIt) {
    const char* project =
        "Type=Exe\n"
        "Reference=*\\G{00020430-0000-0000-C000-000000000046}#2.0#0#..\\stdole2.tlb#OLE Automation\n"
        "Object={831FDD16-0C5C-11D2-A9FC-0000F8754DA1}#2.0#0; MSCOMCTL.OCX\n"
        "Form=frmMain.frm\n"
        "Module=Globals; Globals.bas\n"
        "Class=Account; Account.cls\n"
        "Startup=\"frmMain\"\n"
        "Name=\"Ledger\"\n"
        "\n"
        "[MS Transaction Server]\n"
        "AutoRefresh=1\n"
        "Form=frmAbout.frm\n";
    Outline tree = readProject(project);
    // Five groups, the three settings Type, Startup and Name, and one section make nine. The
    // Reference, Object, Form, Module and Class lines have moved into their groups.
    ASSERT_EQ(tree.size(), 9u);
    // The groups stand at the place of the first setting, before it.
    EXPECT_EQ(tree[0].rfind("Objects{Object=", 0), 0u) << tree[0];
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the reference open.
    EXPECT_EQ(tree[1].rfind("References{Reference=", 0), 0u) << tree[1];
    // Both forms stand here in file order, although the second was written under a section
    // heading.
    EXPECT_EQ(tree[2], "Forms{Form=frmMain . frm Form=frmAbout . frm}");
    EXPECT_EQ(tree[3], "Classes{Class=Account ; Account . cls}");
    EXPECT_EQ(tree[4], "Modules{Module=Globals ; Globals . bas}");
    EXPECT_EQ(tree[5], "Type=Exe");
    EXPECT_EQ(tree[6], "Startup=\"frmMain\"");
    EXPECT_EQ(tree[7], "Name=\"Ledger\"");
    // The section's name keeps its words; its "Form" line went to the group.
    EXPECT_EQ(tree[8], "<MS Transaction Server> AutoRefresh=1 </>");
}

TEST(ParserVbpTest, SectionsLinesAndEdges) {
    EXPECT_TRUE(readProject("").empty());
    // With no setting outside a section, the five empty groups come last, after both sections.
    EXPECT_EQ(readProject("[One]\n[Two Words]\nKey=\n"),
              (Outline{"<One> </>", "<Two Words> Key= </>", "Objects{}", "References{}", "Forms{}", "Classes{}",
                       "Modules{}"}));
    // A first line without "=" takes the next line's tokens with it, and no groups are added.
    EXPECT_EQ(readProject("Lone\nKey=1\n"), (Outline{"[Lone Key = 1]"}));
    EXPECT_EQ(readProject("[Open\nKey=1\n")[0], "<Open> Key=1 </>");
    EXPECT_EQ(readProject("Title=A B\n"),
              (Outline{"Objects{}", "References{}", "Forms{}", "Classes{}", "Modules{}", "Title=A B"}));
}

}  // namespace
