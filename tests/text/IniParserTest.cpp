// The INI and leading-comment parsers over the plain-text tokenizer, and
// the INI parser checked against Python's configparser on configuration
// files configparser itself wrote and on the desktop files of the system.
#include <dirent.h>

#include <fstream>
#include <map>
#include <sstream>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextTreeSupport.h"

namespace IniParserTestLocal {

namespace {

// Parses configuration text into a tree of sections, entries, comments and other lines, and checks
// that tree in two ways. Table rows compare a dump of the root's children with the expected text.
// The peer tests turn the tree into a plain listing of sections and simple keys, have Python's
// configparser print the same listing for the same file, and compare the strings. Both sides must
// therefore filter keys and trim values alike. Two tests in between cover the parser that keeps
// only leading comments.
std::string iniTree(const std::string& text) {
    treetest::Parsed p = treetest::parse("TokenizerText", "ParserIni", text, "a.ini");
    // An ASSERT would not compile here, since it returns without a value, so a missing root is
    // recorded and the function goes on.
    EXPECT_TRUE(p.root);
    return treetest::dumpChildren(p.root);
}

struct IniCase {
    const char* name;
    const char* text;
    // One line for each node, each with its line end, and two blanks of indent for each level. The
    // root itself is not shown, so an empty document gives an empty string.
    const char* tree;
};

// An entry needs "=" right after a single-token key. "my key = v" has two tokens before it and
// stays a plain line. "lonely" is a line of one token and draws in the line after it, so "key = v
// w" becomes part of that line and not an entry.
const IniCase s_iniCases[] = {
    {"LinesBeforeTheFirstSectionBelongToTheRoot", "top = 1\n[one]\na = x\nb = y\n[two]\nc = z\n",
     "entry top = 1\nblock one\n  entry a = x\n  entry b = y\nblock two\n  entry c = z\n"},
    {"BlankInsideBracketsMakesAGroupName", "[my section]\nk = v\n", "block my section\n  entry k = v\n"},
    {"TokensAfterTheClosingBracketStartTheNextObject", "[s] x = 1\n", "block s\n  entry x = 1\n"},
    {"SingleTokenLineTakesTheNextLine", "[s]\nlonely\nkey = v w\n", "block s\n  line lonely key = v w\n"},
    {"KeyWithABlankIsAnOtherLine", "[s]\nmy key = v\n", "block s\n  line my key = v\n"},
    {"NothingAfterEqualsGivesAnEmptyValue", "[s]\nk =\nj = 2\n", "block s\n  entry k = \n  entry j = 2\n"},
    {"SemicolonLineIsAnOrdinaryLine", "; note here\nk = v\n", "line ; note here\nentry k = v\n"},
    {"LineCommentCutsTheValueAndComesFirst", "[s]\nurl = a // rest of it\nb = c\n",
     "block s\n  comment  rest of it\n  entry url = a\n  entry b = c\n"},
    {"ValueKeepsItsTextAsWritten", "path = /usr/lib:/opt\nversion = 1.2\ninclude = /usr/include\nwords = a  b\tc \n",
     "entry path = /usr/lib:/opt\nentry version = 1.2\nentry include = /usr/include\nentry words = a  b\tc\n"},
    {"SectionNameAndOtherLinesAsWritten", "[core.editor]\nfile=x.txt\nnot-an-entry: 1.5\n",
     "block core.editor\n  entry file = x.txt\n  line not-an-entry: 1.5\n"},
    {"EmptyText", "", ""},
    {"SectionHeadAtTheEndOfTheText", "[last]", "block last\n"},
};

class IniTreeTest : public testing::TestWithParam<IniCase> {};

TEST_P(IniTreeTest, GivesTheTree) { EXPECT_EQ(iniTree(GetParam().text), GetParam().tree); }

INSTANTIATE_TEST_SUITE_P(Cases, IniTreeTest, testing::ValuesIn(s_iniCases),
                         [](const testing::TestParamInfo<IniCase>& info) { return info.param.name; });

TEST(IniParserTest, SectionsEndOpenAndTheRootIsNamedAfterTheFile) {
    treetest::Parsed p = treetest::parse("TokenizerText", "ParserIni", "[a]\nx = 1\n[b]\n", "conf.ini");
    ASSERT_TRUE(p.root);
    EXPECT_STREQ(p.root->getName().c_str(), "conf.ini");
    ASSERT_EQ(p.root->getChildCount(), 2);
    auto* section = dynamic_cast<ObjectBlock*>(p.root->getChild(0));
    ASSERT_TRUE(section);
    // A section has no closing mark of its own: it ends where the next head or the end of the text
    // comes, and is marked as ended open.
    EXPECT_EQ(section->m_endState, TextParser::kEndedOpen);
    // Sections use the dictionary of the tokenized text, so their tokens turn back into the right
    // words.
    EXPECT_EQ(section->getDictionary(), p.tokenized->getDictionary());
}

TEST(IniParserTest, ManySectionsDoNotNest) {
    std::string text;
    for (int i = 0; i < 3000; i++) text += "[s" + std::to_string(i) + "]\nk = v\n";
    treetest::Parsed p = treetest::parse("TokenizerText", "ParserIni", text);
    ASSERT_TRUE(p.root);
    // If a section head opened a block inside the section before it, the root would have one child
    // here and not 3000.
    EXPECT_EQ(p.root->getChildCount(), 3000);
}

// --- ParserText ------------------------------------------------------------

TEST(TextCommentParserTest, KeepsOnlyTheLeadingComments) {
    // The blank line between the two comments does not end the leading part, but "int x;" does, so
    // the third comment is left out.
    treetest::Parsed p =
        treetest::parse("LineTokenizerC", "ParserText", "/* first */\n\n/* second */\nint x; /* later */\n");
    EXPECT_EQ(treetest::dumpChildren(p.root), "comment /* first */\ncomment /* second */\n");
}

TEST(TextCommentParserTest, TextWithoutLeadingCommentGivesAnEmptyDocument) {
    treetest::Parsed p = treetest::parse("LineTokenizerC", "ParserText", "int x;\n/* late */\n");
    ASSERT_TRUE(p.root);
    EXPECT_EQ(p.root->getChildCount(), 0);
    // The same parser over the plain-text tokenizer gives an empty document, even though this text
    // begins with "//" lines.
    p = treetest::parse("TokenizerText", "ParserText", "// words\n// more\n");
    ASSERT_TRUE(p.root);
    EXPECT_EQ(p.root->getChildCount(), 0);
}

// --- configparser -----------------------------------------------------------

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Sections in order with their single-word keys; keys of other shapes
// (such as "Name[de]") are not compared, and a value is compared as
// written (without the blanks at its ends) up to a "//", which starts a
// comment here.
const char* const kPeerScript = R"(
import configparser, re, sys
c = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',), comment_prefixes=('#',';'))
c.optionxform = str
try:
    c.read(sys.argv[1], encoding='utf-8')
except Exception:
    print('skip'); sys.exit(0)
for s in c.sections():
    print('[' + s.strip() + ']')
    for k, v in c.items(s, raw=True):
        if re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', k) and '\n' not in v:
            print(k + '=' + v.split('//')[0].strip())
)";

// Must accept the same keys as the regular expression in the script, or the listings differ for
// reasons that have nothing to do with parsing. "key_1" passes; "Name[de]" fails at the bracket
// and "1st" at its first digit. The casts are needed because the character functions are undefined
// for negative values.
bool isSimpleKey(const std::string& key) {
    if (key.empty() || std::isdigit(static_cast<unsigned char>(key[0]))) return false;
    for (char c : key)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

// The same listing from our tree.
std::string ourListing(const std::string& text) {
    treetest::Parsed p = treetest::parse("TokenizerText", "ParserIni", text);
    std::string out;
    if (!p.root) return out;
    for (int i = 0; i < p.root->getChildCount(); i++) {
        // Passes over what stands before the first section. The script lists nothing of it either,
        // since configparser refuses an entry without a section and the script then prints "skip".
        auto* section = dynamic_cast<ObjectNamedBlock*>(p.root->getChild(i));
        if (!section) continue;
        out += "[" + std::string(section->tokenGroupToString(section->m_name).c_str()) + "]\n";
        for (int j = 0; j < section->getChildCount(); j++) {
            auto* entry = dynamic_cast<ObjectTokenProp*>(section->getChild(j));
            // Comments and lines that are not entries have no counterpart in the script's output.
            if (!entry) continue;
            std::string key = entry->tokenToString(entry->m_name).c_str();
            if (!isSimpleKey(key)) continue;
            out += key + "=" + entry->tokenGroupToString(entry->m_value).c_str() + "\n";
        }
    }
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

void expectSameAsConfigParser(const std::string& path) {
    ProgramResult peer = runProgram({python(), "-c", kPeerScript, path});
    // In a helper, ASSERT leaves only the helper, so the calling test goes on with its next file.
    ASSERT_TRUE(peer.ok()) << path;
    // configparser could not read the file, so there is nothing to compare with.
    if (peer.output == "skip\n") return;
    EXPECT_EQ(ourListing(readFile(path)), peer.output) << path;
}

TEST(IniConfigParserPeerTest, FilesConfigParserWroteReadTheSame) {
    TempDir dir;
    std::string path = dir.path() + "/written.ini";
    // Interpolation is off because configparser would otherwise reject the "%" in "edit %U", and
    // optionxform keeps the case of the keys, which it would otherwise turn to lower case.
    const char* writer = R"(
import configparser, sys
c = configparser.ConfigParser(interpolation=None)
c.optionxform = str
c['Desktop Entry'] = {'Type': 'Application', 'Name': 'Text Editor', 'Exec': 'edit %U', 'Terminal': 'false',
                      'Categories': 'Utility;TextEditor;', 'Empty': ''}
c['paths'] = {'home': '/home/user', 'depth': '3', 'ratio': '0.75', 'list': 'a, b, c'}
c['x y'] = {'key_1': 'v1', 'KEY2': 'Some Longer Value With Words'}
with open(sys.argv[1], 'w') as f:
    c.write(f)
)";
    ASSERT_TRUE(runProgram({python(), "-c", writer, path}).ok());
    expectSameAsConfigParser(path);
    // The helper returns early when the script prints "skip", so these two lines make sure that
    // the listing really holds a value with a "%" and one with a decimal point.
    EXPECT_NE(ourListing(readFile(path)).find("Exec=edit %U"), std::string::npos);
    EXPECT_NE(ourListing(readFile(path)).find("ratio=0.75"), std::string::npos);
}

TEST(IniConfigParserPeerTest, DesktopFilesOfTheSystemReadTheSame) {
    int compared = 0;
    for (const char* folder : {"/usr/share/applications", "/etc/xdg/autostart"}) {
        // A folder that does not exist is passed over; the test fails only if neither folder
        // yields a desktop file.
        DIR* dir = ::opendir(folder);
        if (!dir) continue;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            // The length is tested first because size() - 8 would wrap round for a shorter name.
            // This also drops the entries "." and "..".
            if (name.size() < 8 || name.compare(name.size() - 8, 8, ".desktop") != 0) continue;
            // The limit of 20 holds for both folders together. The break leaves only the reading
            // loop, so the folder is still closed.
            if (compared >= 20) break;
            expectSameAsConfigParser(std::string(folder) + "/" + name);
            compared++;
        }
        ::closedir(dir);
    }
    if (compared == 0) FAIL() << "no desktop files on this system (scripts/setup.sh installs it)";
}

}  // namespace

}  // namespace IniParserTestLocal
