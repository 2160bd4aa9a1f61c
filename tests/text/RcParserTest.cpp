// The resource-script tokenizer and parser: token kinds, the statement and
// block rules on small scripts, and the tree of scripts that windres wrote
// (a sample compiled and written back as a script) checked against the
// script's own keywords and nesting.
#include <fstream>
#include <sstream>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextTreeSupport.h"


namespace {

std::string rcTree(const std::string& text) {
    treetest::Parsed p = treetest::parse("NestedTokenizerRC", "ParserRC", text, "a.rc");
    EXPECT_TRUE(p.root);
    return treetest::dumpChildren(p.root);
}

TEST(RcTokenizerTest, TokenKinds) {
    treetest::registerOnce();
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("NestedTokenizerRC"));
    SmartObject<TokenizeObject> t =
        roundtrip::tokenize(tokenizer, "#include \"res.h\"\n#bogus BEGIN begin \"open 'x' | { // tail\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(texttest::describeAll(t, false),
              (std::vector<std::string>{"pre8", "str \"res.h\"", "nl", "prestr #bogus", "kw11", "id59 begin",
                                        "op50", "id60 open", "chr 'x'", "op58", "id61 {", "c11 // tail", "nl", "nl"}));
}

TEST(RcTokenizerTest, BlockCommentSpansRowsJoinedWithABlank) {
    treetest::registerOnce();
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("NestedTokenizerRC"));
    SmartObject<TokenizeObject> t = roundtrip::tokenize(tokenizer, "a /* one\ntwo\nthree */ b\n/* open");
    ASSERT_TRUE(t);
    EXPECT_EQ(texttest::describeAll(t, false),
              (std::vector<std::string>{"id59 a", "c10 /* one two three */", "id60 b", "nl", "c10 /* open", "nl"}));
}

struct RcCase {
    const char* name;
    const char* text;
    const char* tree;
};

const RcCase s_rcCases[] = {
    {"DialogHeaderLinesJoinTheName",
     "IDD_X DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP\nCAPTION \"A\"\nBEGIN\n  LTEXT \"a\", 1\n  LTEXT \"b\", 2\nEND\n",
     // The indent before a keyword line is a statement of its own; the
     // indent of the next line ends the statement before it.
     "block IDD_X   DIALOG   0 ,   0 ,   10 ,   10 STYLE   WS_POPUP CAPTION   \"A\"\n"
     "  stmt   \n  stmt LTEXT   \"a\" ,   1   \n  stmt LTEXT   \"b\" ,   2\n"},
    {"PopupNestsInsideTheMenu",
     "IDM MENU\nBEGIN\n POPUP \"&F\"\n BEGIN\n  MENUITEM \"&O\", 1\n END\nEND\n",
     "block IDM   MENU\n  stmt  \n  block POPUP   \"&F\"  \n    stmt   \n    stmt MENUITEM   \"&O\" ,   1  \n"},
    {"IncludeIsOnePreprocessorLine", "#include \"x.h\"\n#define A 1\n",
     "pre #include |   \"x.h\"\npre #define |   A   1\n"},
    {"UnknownHashWordIsAStatementToken", "#bogus x\n", "stmt #bogus   x\n"},
    {"CommentsAloneAreObjectsInsideAreDropped",
     "// head\n/* a\nb\nc */\nLTEXT \"x\" // gone\n",
     "comment // head\ncomment /* a b c */\nstmt LTEXT   \"x\"  \n"},
    {"LowerCaseBeginIsAnIdentifier", "a begin b end\n", "stmt a   begin   b   end\n"},
    {"BeginWithoutHeaderNestsInThePlace", "BEGIN\nx\nEND\ny\n", "begin \nstmt x\nstmt y\n"},
    {"StrayEndIsDropped", "END\nx\n", "stmt x\n"},
    {"TrailingLineBreaksAddNothing", "x\n\n\n", "stmt x\n"},
};

class RcTreeTest : public testing::TestWithParam<RcCase> {};

TEST_P(RcTreeTest, GivesTheTree) { EXPECT_EQ(rcTree(GetParam().text), GetParam().tree); }

INSTANTIATE_TEST_SUITE_P(Cases, RcTreeTest, testing::ValuesIn(s_rcCases),
                         [](const testing::TestParamInfo<RcCase>& info) { return info.param.name; });

TEST(RcParserTest, UnclosedBlockEndsOpenAndDeepNestingIsCapped) {
    treetest::Parsed p = treetest::parse("NestedTokenizerRC", "ParserRC", "X MENU\nBEGIN\nMENUITEM \"a\"\n");
    ASSERT_TRUE(p.root);
    ASSERT_EQ(p.root->getChildCount(), 1);
    EXPECT_EQ(dynamic_cast<ObjectBlock*>(p.root->getChild(0))->m_endState, TextParser::kEndedOpen);
    std::string deep;
    for (int i = 0; i < 5000; i++) deep += "P" + std::to_string(i) + " BEGIN\n";
    p = treetest::parse("NestedTokenizerRC", "ParserRC", deep);
    ASSERT_TRUE(p.root);
}

// --- windres -----------------------------------------------------------------

// A script of every common resource kind, as a person would write it.
const char* const kSample = R"(#define IDD_ABOUT 100
#define IDC_OK 1
IDD_ABOUT DIALOG 0, 0, 200, 100
STYLE 0x80C80000
CAPTION "About"
FONT 8, "MS Sans Serif"
BEGIN
    LTEXT "Hello", -1, 10, 10, 100, 8
    LTEXT "World", -1, 10, 20, 100, 8
    DEFPUSHBUTTON "OK", IDC_OK, 70, 80, 50, 14
END
IDM_MAIN MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 10
        MENUITEM SEPARATOR
        MENUITEM "E&xit", 11
    END
END
STRINGTABLE
BEGIN
    1 "one"
    2 "two"
END
1 VERSIONINFO
FILEVERSION 1,2,3,4
PRODUCTVERSION 1,2,3,4
FILEFLAGSMASK 0x3f
FILEOS 0x40004
FILETYPE 0x1
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904b0"
        BEGIN
            VALUE "FileDescription", "Sample"
            VALUE "ProductName", "Sample"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
)";

const char* const kWindres = "/usr/bin/i686-w64-mingw32-windres";

std::string python() { return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

// Every keyword of the table outside strings and comments, with the number
// of BEGIN ... END levels around it.
const char* const kKeywordScript = R"(
import re, sys
kw = set('''BITMAP BLOCK BOTTOMMARGIN CAPTION COMBOBOX CONTROL DEFPUSHBUTTON DESIGNINFO DIALOG DISCARDABLE DLGINIT
EDITTEXT FILEFLAGS FILEFLAGSMASK FILEOS FILESUBTYPE FILETYPE FILEVERSION FONT LANGUAGE LEFTMARGIN LTEXT MENU MENUITEM
MOVEABLE POPUP PRODUCTVERSION PURE PUSHBUTTON RIGHTMARGIN SEPARATOR STRINGTABLE STYLE TEXTINCLUDE TOPMARGIN VALUE
VERSIONINFO'''.split())
text = open(sys.argv[1]).read()
comments = len(re.findall(r'/\*.*?\*/', text, re.S))
text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.S)
depth = 0
print('comments', comments)
for line in text.splitlines():
    for word in re.findall(r'[A-Za-z_][A-Za-z0-9_]*', re.sub(r'"[^"]*"', ' ', line)):
        if word == 'BEGIN': depth += 1
        elif word == 'END': depth -= 1
        elif word in kw: print(depth, word)
)";

void collectKeywords(TokenDictionary* d, const Token& group, int depth, std::string& out) {
    TokenGroup tokens(group);
    for (int i = 0; i < tokens.getCount(); i++)
        if (tokens.get(i).isKeyword()) out += std::to_string(depth) + " " + d->toString(tokens.get(i)).c_str() + "\n";
}

void walkKeywords(ObjectBlock* block, int depth, std::string& out, int& comments) {
    for (int i = 0; i < block->getChildCount(); i++) {
        Object* child = block->getChild(i);
        if (auto* named = dynamic_cast<ObjectNamedBlock*>(child)) {
            collectKeywords(named->getDictionary(), named->m_name, depth, out);
            walkKeywords(named, depth + 1, out, comments);
        } else if (auto* statement = dynamic_cast<UnknownExpressionC*>(child)) {
            collectKeywords(statement->getDictionary(), statement->m_tokens, depth, out);
        } else if (dynamic_cast<ObjectComment*>(child)) {
            comments++;
        }
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

TEST(RcWindresPeerTest, ScriptWindresWroteKeepsItsKeywordsAndNesting) {
    if (::access(kWindres, X_OK) != 0) GTEST_SKIP() << "windres is not installed";
    TempDir dir;
    std::string sample = dir / "sample.rc";
    std::string written = dir / "written.rc";
    TempDir::write(sample, kSample);
    ProgramResult compiled = runProgram({kWindres, "-i", sample, "-o", written, "-O", "rc"},
                                        ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output;
    ProgramResult peer = runProgram({python(), "-c", kKeywordScript, written});
    ASSERT_TRUE(peer.ok());

    treetest::Parsed p = treetest::parse("NestedTokenizerRC", "ParserRC", readFile(written), "written.rc");
    ASSERT_TRUE(p.root);
    std::string ours;
    int comments = 0;
    walkKeywords(p.root, 0, ours, comments);
    EXPECT_EQ("comments " + std::to_string(comments) + "\n" + ours, peer.output);
    EXPECT_NE(ours.find("3 VALUE"), std::string::npos);
}

}  // namespace
