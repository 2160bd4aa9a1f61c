// The resource-script tokenizer and parser: token kinds, the statement and
// block rules on small scripts, and the tree of scripts that windres wrote
// (a sample compiled and written back as a script) checked against the
// script's own keywords and nesting.
#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextTreeSupport.h"

namespace RcParserTestLocal {


namespace {

// The dump leaves out the root and indents two blanks a level, so a top-level statement starts at
// the first column of the expected text.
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
    // Keywords are matched by case: BEGIN is a keyword, begin an identifier. A quote that is never
    // closed becomes an operator and the text after it is tokenized as usual. The last row also
    // ends in a line break token, so a text that itself ends in a line break gives two.
    EXPECT_EQ(texttest::describeAll(t, false),
              (std::vector<std::string>{"pre8", "str \"res.h\"", "nl", "prestr #bogus", "kw11", "id59 begin",
                                        "op50", "id60 open", "chr 'x'", "op58", "id61 {", "c11 // tail", "nl", "nl"}));
}

TEST(RcTokenizerTest, BlockCommentSpansRowsJoinedWithABlank) {
    treetest::registerOnce();
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("NestedTokenizerRC"));
    SmartObject<TokenizeObject> t = roundtrip::tokenize(tokenizer, "a /* one\ntwo\nthree */ b\n/* open");
    ASSERT_TRUE(t);
    // The rows of the comment are joined into a single token, so no line break token appears
    // before the one after b. The comment left open at the end of the text still gives a token.
    EXPECT_EQ(texttest::describeAll(t, false),
              (std::vector<std::string>{"id59 a", "c10 /* one two three */", "id60 b", "nl", "c10 /* open", "nl"}));
}

// One script and the exact dump expected for it. The name becomes part of the test's name, so it
// must be unique in the table and hold only letters, digits and underscores.
struct RcCase {
    const char* name;
    const char* text;
    const char* tree;
};

// The cases pin down when a line break ends a statement. Header lines such as STYLE and CAPTION
// run on into the block's name until BEGIN, while ICON and BITMAP lines before a MENU stay
// statements of their own. A line ending in an operator goes on: "0x1 |" and "0x2, 0" on the next
// line give one statement, and the LTEXT line after them starts another.
const RcCase s_rcCases[] = {
    {"DialogHeaderLinesJoinTheName",
     "IDD_X DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP\nCAPTION \"A\"\nBEGIN\n  LTEXT \"a\", 1\n  LTEXT \"b\", 2\nEND\n",
     "block IDD_X DIALOG 0, 0, 10, 10 STYLE WS_POPUP CAPTION \"A\"\n  stmt LTEXT \"a\", 1\n  stmt LTEXT \"b\", 2\n"},
    {"PopupNestsInsideTheMenu",
     "IDM MENU\nBEGIN\n POPUP \"&F\"\n BEGIN\n  MENUITEM \"&O\", 1\n END\nEND\n",
     "block IDM MENU\n  block POPUP \"&F\"\n    stmt MENUITEM \"&O\", 1\n"},
    {"ResourcesOnLinesOfTheirOwnAreStatementsOfTheirOwn",
     "IDI_APP ICON \"app.ico\"\nIDB_PIC BITMAP \"pic.bmp\"\nIDM_MAIN MENU\nBEGIN\nMENUITEM \"&O\", 1\nEND\n",
     "stmt IDI_APP ICON \"app.ico\"\nstmt IDB_PIC BITMAP \"pic.bmp\"\nblock IDM_MAIN MENU\n  stmt MENUITEM \"&O\", 1\n"},
    {"VersionInfoHeaderIsOneBlock",
     "1 VERSIONINFO\nFILEVERSION 1,2,3,4\nPRODUCTVERSION 1,2,3,4\nFILEOS 0x4\nBEGIN\nBLOCK \"VarFileInfo\"\nBEGIN\n"
     "VALUE \"Translation\", 0x409, 1200\nEND\nEND\n",
     "block 1 VERSIONINFO FILEVERSION 1,2,3,4 PRODUCTVERSION 1,2,3,4 FILEOS 0x4\n  block BLOCK \"VarFileInfo\"\n"
     "    stmt VALUE \"Translation\", 0x409, 1200\n"},
    {"ALineAfterAnOperatorGoesOn", "CONTROL \"x\", 1, \"Button\", 0x1 |\n    0x2, 0, 0, 1, 1\nLTEXT \"y\", 2\n",
     "stmt CONTROL \"x\", 1, \"Button\", 0x1 | 0x2, 0, 0, 1, 1\nstmt LTEXT \"y\", 2\n"},
    {"IncludeIsOnePreprocessorLine", "#include \"x.h\"\n#define A 1\n",
     "pre #include | \"x.h\"\npre #define | A 1\n"},
    {"UnknownHashWordIsAStatementToken", "#bogus x\n", "stmt #bogus x\n"},
    {"CommentsAloneAreObjectsInsideAreDropped",
     "// head\n/* a\nb\nc */\nLTEXT \"x\" // gone\n",
     "comment // head\ncomment /* a b c */\nstmt LTEXT \"x\"\n"},
    {"LowerCaseBeginIsAnIdentifier", "a begin b end\n", "stmt a begin b end\n"},
    {"BeginWithoutHeaderNestsInThePlace", "BEGIN\nx\nEND\ny\n", "begin \nstmt x\nstmt y\n"},
    {"StrayEndIsDropped", "END\nx\n", "stmt x\n"},
    {"TrailingLineBreaksAddNothing", "x\n\n\n", "stmt x\n"},
};

class RcTreeTest : public testing::TestWithParam<RcCase> {};

TEST_P(RcTreeTest, GivesTheTree) { EXPECT_EQ(rcTree(GetParam().text), GetParam().tree); }

INSTANTIATE_TEST_SUITE_P(Cases, RcTreeTest, testing::ValuesIn(s_rcCases),
                         [](const testing::TestParamInfo<RcCase>& info) { return info.param.name; });

// The first script lacks its END: the block must still be in the tree, marked as ended open. The
// second opens 5000 blocks inside each other and closes none. Only the presence of a root is
// asserted there, so the test does not fix the depth at which nesting is cut, just that such input
// is parsed to an end.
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

// Prefers the system interpreter by its full path and otherwise leaves the search to whatever
// resolves the bare name.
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

// The significant tokens of a node's group (or its one token).
std::vector<Token> significantTokens(const Token& group) {
    // Lets callers treat a group and a lone token alike. The tokens are copied into the result,
    // and an invalid token without a group gives an empty list.
    std::vector<Token> out;
    TokenArray* array = group.getTokenGroup();
    // The null test belongs to the loop condition, so a token without a group skips the loop and
    // is handled by the line after it.
    for (int i = 0; array && i < array->size(); i++)
        if (!array->at(i).isWhiteSpace()) out.push_back(array->at(i));
    if (!array && group.isValid()) out.push_back(group);
    return out;
}

// Each line has the form the Python script prints, depth, blank, word, because the two outputs are
// compared as whole strings. A MENUITEM inside two blocks gives "2 MENUITEM".
void collectKeywords(TokenDictionary* d, const Token& group, int depth, std::string& out) {
    for (const Token& token : significantTokens(group))
        if (token.isKeyword()) out += std::to_string(depth) + " " + d->toString(token).c_str() + "\n";
}

// A block's header keywords count at the depth of the block itself and its children one deeper,
// just as the script raises its depth only on reaching BEGIN. The header is collected before the
// descent, which keeps the keywords in the order of the text. BEGIN and END are not reported by
// the script either; they show only through the depth.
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

// Binary mode keeps the bytes as they are, which the .res reader needs for its offsets. A file
// that can't be opened gives an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// Windres first turns the sample into a script in its own layout, then the Python script and our
// parser both read that written file. Comparing the two lists checks keyword order, nesting depth
// and the number of comments at once, without an expected text that would depend on how windres
// formats its output.
TEST(RcWindresPeerTest, ScriptWindresWroteKeepsItsKeywordsAndNesting) {
    if (::access(kWindres, X_OK) != 0) FAIL() << "windres is not installed (scripts/setup.sh installs it)";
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
    // Keeps the comparison from passing on two lists that lack the nested part. VALUE lies inside
    // VERSIONINFO, "StringFileInfo" and "040904b0", so three BEGIN levels surround it.
    EXPECT_NE(ours.find("3 VALUE"), std::string::npos);
}

// A script of resources of several kinds, each with the header lines and
// continued lines people write; windres compiles it, and the resources of
// the .res it writes (each with its type and name) are the resource
// statements of our tree.
const char* const kResources = R"(LANGUAGE 9, 1
IDI_APP ICON "app.ico"
IDB_PIC BITMAP "pic.bmp"
IDM_MAIN MENU
BEGIN
    POPUP "&File"
    BEGIN
        MENUITEM "&Open", 10, GRAYED
        MENUITEM SEPARATOR
    END
END
IDD_ABOUT DIALOGEX 0, 0, 200, 100
STYLE 0x80000000 | 0x00C00000 |
      0x00080000
EXSTYLE 0x00000008
CAPTION "About"
FONT 8, "MS Shell Dlg"
BEGIN
    CONTROL "OK", 1, "Button", 0x00000001 |
            0x00010000, 70, 80, 50, 14
    LTEXT "Text", -1, 10, 10, 100, 8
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
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
IDR_DATA RCDATA "data.bin"
IDR_NOTES TEXTFILE "notes.txt"
IDR_INLINE RCDATA
BEGIN
    1, 2, 3
END
)";

// Writes each value with its lowest byte first in exactly width bytes; higher bytes are dropped.
// With width 2, {1, 24} gives 01 00 18 00. The width must not exceed 4, since the shift has to
// stay below the 32 bits of the value.
std::string littleEndian(std::initializer_list<uint32_t> values, int width) {
    std::string out;
    for (uint32_t v : values)
        for (int i = 0; i < width; i++) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A 1x1 icon of 32-bit colour and a 1x1 bitmap of 24-bit colour.
std::string iconFile() {
    // The sizes in the header must agree with the bytes written. The image starts at 22, after a
    // 6-byte header and one 16-byte entry, and takes 48 bytes: a 40-byte info header, 4 for the
    // pixel and 4 for the mask row. The height is 2 because an icon counts colour and mask rows
    // together. The explicit length 4 keeps the zero bytes of the literal, at which the string
    // would otherwise end.
    return littleEndian({0, 1, 1}, 2) + std::string("\x01\x01\x00\x00", 4) + littleEndian({1, 32}, 2) +
           littleEndian({48, 22, 40, 1, 2}, 4) + littleEndian({1, 32}, 2) + littleEndian({0, 8, 0, 0, 0, 0, 0, 0}, 4);
}

std::string bitmapFile() {
    // The pixels start at 54, after a 14-byte file header and a 40-byte info header. The single
    // row holds 3 bytes of colour padded to 4, which makes the file 58 bytes long. A changed image
    // size means changing 58 and the 4 in the last group too.
    return "BM" + littleEndian({58, 0, 54, 40, 1, 1}, 4) + littleEndian({1, 24}, 2) +
           littleEndian({0, 4, 0, 0, 0, 0, 0}, 4);
}

// A type or name field of a .res header: an id after 0xFFFF, else a
// UTF-16 text ended by a zero.
std::string readResId(const std::string& bytes, size_t& at) {
    // Reads two bytes without a bounds test, so each use below first checks that they lie inside
    // the data.
    auto u16 = [&](size_t p) { return static_cast<uint16_t>(uint8_t(bytes[p]) | uint8_t(bytes[p + 1]) << 8); };
    if (at + 4 <= bytes.size() && u16(at) == 0xFFFF) {
        // The position moves past marker and id first, so the id is then found two bytes back. The
        // bytes FF FF 0E 00 give "#14".
        at += 4;
        return "#" + std::to_string(u16(at - 2));
    }
    std::string text;
    // Only the low byte of each UTF-16 unit is kept, which is enough for the plain ASCII names
    // used here. The step after the loop passes the closing zero, leaving the position at the next
    // field; the name is read this way right after the type.
    for (; at + 2 <= bytes.size() && u16(at) != 0; at += 2) text += static_cast<char>(u16(at));
    at += 2;
    return text;
}

// "type name" for each resource of a .res file, icon images left out (an
// icon's group stands for them).
std::multiset<std::string> resResources(const std::string& bytes) {
    std::multiset<std::string> out;
    auto u32 = [&](size_t p) {
        return uint32_t(uint8_t(bytes[p])) | uint32_t(uint8_t(bytes[p + 1])) << 8 |
               uint32_t(uint8_t(bytes[p + 2])) << 16 | uint32_t(uint8_t(bytes[p + 3])) << 24;
    };
    // Each entry begins with its data size and header size, four bytes each, followed by type and
    // name. The loop needs just those eight bytes to go on, so a shorter rest at the end is
    // ignored.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        uint32_t dataSize = u32(at), headerSize = u32(at + 4);
        size_t field = at + 8;
        std::string type = readResId(bytes, field);
        std::string name = readResId(bytes, field);
        // Type 0 is the empty entry that opens a 32-bit .res file, and type 3 is a single icon
        // image. The icon's group, type 14, is kept, so one ICON line counts once.
        if (type != "#0" && type != "#3") out.insert(type + " " + name);
        // Entries start on multiples of four, so the end is rounded up: a header of 32 bytes with
        // 5 bytes of data moves on by 40, not 37.
        at += (headerSize + dataSize + 3) & ~size_t{3};
        // A header size of zero can't belong to a real entry, and with a data size of zero as well
        // the position would never advance.
        if (headerSize == 0) break;
    }
    return out;
}

// Our resource statements: a name, then a type word, at the top level.
std::multiset<std::string> ourResources(ObjectBlock* root) {
    // The table maps type words to the ids that windres writes. DIALOG and DIALOGEX share an id
    // because the .res type is the same for both. A word missing here, such as TEXTFILE, stays as
    // text, which matches a type stored by name.
    static const std::pair<const char*, const char*> kTypeIds[] = {
        {"ICON", "#14"}, {"BITMAP", "#2"}, {"MENU", "#4"}, {"DIALOG", "#5"}, {"DIALOGEX", "#5"},
        {"RCDATA", "#10"}, {"VERSIONINFO", "#16"}};
    std::multiset<std::string> out;
    for (int i = 0; i < root->getChildCount(); i++) {
        Object* child = root->getChild(i);
        std::vector<Token> tokens;
        TokenDictionary* d = nullptr;
        if (auto* named = dynamic_cast<ObjectNamedBlock*>(child)) {
            tokens = significantTokens(named->m_name);
            d = named->getDictionary();
        } else if (auto* statement = dynamic_cast<UnknownExpressionC*>(child)) {
            tokens = significantTokens(statement->m_tokens);
            d = statement->getDictionary();
        }
        // Drops what is not a resource: comments and preprocessor lines leave the list empty, and
        // the LANGUAGE line starts with a keyword. It also guards the lines below, since the
        // dictionary is set whenever there are tokens.
        if (tokens.size() < 2 || tokens[0].isKeyword()) continue;
        std::string name = d->toString(tokens[0]).c_str();
        std::string type = d->toString(tokens[1]).c_str();
        for (const auto& [word, id] : kTypeIds)
            if (type == word) type = id;
        // A numeric name is stored as an id, so it needs the same "#" form readResId gives: "1
        // VERSIONINFO" becomes "#16 #1", while IDI_APP stays a text name because the script
        // doesn't define it as a number.
        if (std::isdigit(static_cast<unsigned char>(name[0]))) name = "#" + name;
        out.insert(type + " " + name);
    }
    return out;
}

// Windres and our parser read the same script, and each side is reduced to a multiset of "type
// name" strings. Order therefore doesn't matter, but a resource lost, split in two or counted
// twice makes the sets differ.
TEST(RcWindresPeerTest, EveryResourceWindresCompilesIsOneStatementOfOurTree) {
    TempDir dir;
    TempDir::write(dir / "resources.rc", kResources);
    TempDir::write(dir / "app.ico", iconFile());
    TempDir::write(dir / "pic.bmp", bitmapFile());
    TempDir::write(dir / "data.bin", "some data");
    TempDir::write(dir / "notes.txt", "notes\n");
    std::string res = dir / "resources.res";
    // The script names its data files without a folder, so the include path has to point to the
    // temporary directory where they were written.
    ProgramResult compiled = runProgram({kWindres, "-I", dir.path(), "-i", dir / "resources.rc", "-o", res, "-O", "res"},
                                        ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output;
    std::multiset<std::string> theirs = resResources(readFile(res));
    // Checked before the comparison, so that a fault in reading the .res file isn't taken for one
    // in our tree.
    ASSERT_EQ(theirs.size(), 8u) << "ICON, BITMAP, MENU, DIALOGEX, VERSIONINFO, two RCDATA and TEXTFILE";

    treetest::Parsed p = treetest::parse("NestedTokenizerRC", "ParserRC", kResources, "resources.rc");
    ASSERT_TRUE(p.root);
    EXPECT_EQ(ourResources(p.root), theirs);
    // The statements besides the resources: the LANGUAGE line alone.
    EXPECT_EQ(p.root->getChildCount(), static_cast<int>(theirs.size()) + 1);
    // The counts above don't show how lines were joined. These searches do: the header lines of
    // VERSIONINFO and DIALOGEX must form one block header, and the lines ending in "|" must run on
    // into the next, both in STYLE and in the CONTROL statement.
    std::string tree = treetest::dumpChildren(p.root);
    EXPECT_NE(tree.find("block 1 VERSIONINFO FILEVERSION 1,2,3,4 PRODUCTVERSION 1,2,3,4 FILEFLAGSMASK 0x3f FILEOS "
                        "0x40004 FILETYPE 0x1\n  block BLOCK \"StringFileInfo\"\n"),
              std::string::npos)
        << tree;
    EXPECT_NE(tree.find("block IDD_ABOUT DIALOGEX 0, 0, 200, 100 STYLE 0x80000000 | 0x00C00000 | 0x00080000 EXSTYLE "
                        "0x00000008 CAPTION \"About\" FONT 8, \"MS Shell Dlg\"\n  stmt CONTROL \"OK\", 1, \"Button\", "
                        "0x00000001 | 0x00010000, 70, 80, 50, 14\n"),
              std::string::npos)
        << tree;
}

}  // namespace

}  // namespace RcParserTestLocal
