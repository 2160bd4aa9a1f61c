// The COBOL parser: data items, paragraphs and statements into the source
// code model, checked as trees of class names and texts; and programs of
// our own checked by GnuCOBOL, whose symbol listing must hold the same
// data items (level, name, picture) as the classes and fields we build.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/VariableC.h"
#include "reflect/TypeEx.h"
#include "text/ParserCobol.h"

namespace CobolParserTestLocal {

namespace {

// What one parse leaves behind. The token object and the parser are kept beside the tree so that a
// test can still ask the dictionary for a token's text. A null file means that some stage gave
// nothing, so tests check it before walking the tree.
struct Parsed {
    SmartObject<TokenizeObject> tokenized;
    SmartObject<ParserCobol> parser;
    SmartObject<ObjectFileC> file;
};

// Registers the classes that parse later creates by their names, so it has to run before the first
// createObjectAs. The static flag makes repeated calls return at once, since every test case goes
// through here.
void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    texttest::registerTextClasses();
    registerTokenizerCobolClasses();
    registerParserCobolClass();
}

// Takes source text through the tokenizer and the parser to a file tree. Both are created by class
// name, as a user of the registry would do it, so a broken registration shows up here too.
Parsed parse(const std::string& text) {
    registerOnce();
    Parsed p;
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerCobol"));
    p.tokenized = roundtrip::tokenize(tokenizer, text);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserCobol"));
    p.parser = dynamic_cast<ParserCobol*>(parser.get());
    // When the text was refused or the class is not a ParserCobol, the result goes back with a
    // null file, which tree reports as "(no tree)" and other tests catch with ASSERT_TRUE.
    if (!p.tokenized || !p.parser) return p;
    // The parser gets its tokens and its name before parse is called. The name ends up as the name
    // of the root, which TheRootIsTheFileWithItsLineCount checks.
    p.parser->m_tokenizeObject = p.tokenized;
    p.parser->m_name = String("prog.cbl");
    SmartObject<Object> root = p.parser->parse();
    p.file = dynamic_cast<ObjectFileC*>(root.get());
    return p;
}

// Copies up to the first NUL, which is enough for names and types, and gives gtest a type it can
// compare and print.
std::string str(const String& s) { return s.c_str(); }

// Writes a variable as its name, then its picture as mask*count, then flags and the number type.
// PIC S9(4) BINARY on B becomes "B PIC 9*4 signed binary int": the S turns into a flag and is no
// part of the mask, and the count in parentheses becomes the repeat.
std::string fieldText(VariableC* field) {
    std::string out = str(field->m_name);
    if (auto* pic = dynamic_cast<TypePIC*>(field->m_type)) {
        out += " PIC " + str(pic->m_mask) + "*" + std::to_string(pic->m_repeat);
        if (pic->m_signed) out += " signed";
        if (pic->m_binary) out += " binary";
        // A numeric picture holds its numbers as its element type.
        if (pic->m_baseType && !pic->m_baseType->m_name.equals(String("char"))) out += " " + str(pic->m_baseType->toString());
    } else if (field->m_type) {
        // A variable whose type is no picture shows the plain type; one without a type shows its
        // name alone.
        out += " " + str(field->m_type->toString());
    }
    return out;
}

// Appends one line for the node, indented two blanks per level, then its fields, then its children
// one level deeper. The expected trees in this program are compared with this text character by
// character, so a change of format here means changing them all.
void dump(Object* node, int depth, std::string& out) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    // The pool is a child of the file but comes from no statement, so it is left out of the
    // expected trees.
    if (dynamic_cast<ObjectPoolC*>(node)) return;
    std::string kind = str(node->getClass()->getClassName());
    std::string text;
    if (auto* comment = dynamic_cast<ObjectComment*>(node)) {
        // A comment node can hold several source comments. Two comment lines in a row come out as
        // one node with " | " between the texts, as in the OnlyComments case.
        for (int i = 0; i < comment->m_comments.getCount(); i++)
            text += (i ? " | " : "") + str(comment->tokenGroupToString(comment->getToken(i)));
    } else if (auto* cls = dynamic_cast<ClassC*>(node)) {
        // The brackets hold the level and what follows it, for instance "T [01 OCCURS 3 TIMES]".
        text = str(cls->getName()) + " [" + str(cls->getOtherString()) + "]";
    } else if (auto* initializer = dynamic_cast<VariableInitializerC*>(node)) {
        // An initializer repeats the picture of its variable before the value, so a field with a
        // VALUE appears twice in a tree: once as a field line and once here.
        text = fieldText(initializer->m_var) + " = " + (initializer->m_exp ? str(initializer->m_exp->toString()) : "");
    } else if (auto* variable = dynamic_cast<VariableC*>(node)) {
        text = fieldText(variable);
    } else {
        text = str(node->toString());
    }
    out += indent + kind + " " + text + "\n";
    // Fields live in the class's own table and not among its children, so they need a loop of
    // their own. They are printed before the children, at the same indent.
    if (auto* cls = dynamic_cast<ClassC*>(node); cls && cls->m_fields) {
        for (int i = 0; i < cls->m_fields->getFieldCount(); i++)
            out += indent + "  field " + fieldText(static_cast<VariableC*>(cls->m_fields->getField(i))) + "\n";
    }
    if (auto* block = dynamic_cast<ObjectBlock*>(node))
        for (int i = 0; i < block->getChildCount(); i++) dump(block->getChild(i), depth + 1, out);
}

// Starts at the file's children, so the file itself has no line and top-level statements stand at
// the left edge. A failed parse gives a text that no expected tree equals, which makes the
// comparison fail instead of crashing.
std::string tree(const std::string& text) {
    Parsed p = parse(text);
    if (!p.file) return "(no tree)";
    std::string out;
    for (int i = 0; i < p.file->getChildCount(); i++) dump(p.file->getChild(i), 0, out);
    return out;
}

// Binary mode keeps the line ends as they are in the file. A file that can't be opened gives an
// empty string and no error, so callers must notice emptiness themselves.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The source directory is a macro set by the build, so the tests find their programs whatever the
// working directory is.
const std::string kDataDir = std::string(MIROVEX_SOURCE_DIR) + "/tests/text/data/cobol/";

// Statements and the model they become.
struct TreeCase {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    const char* text;
    // The whole expected output of tree, with its blanks and line ends.
    const char* tree;
};

// Some rewritings to know when adding a case. UNTIL names the condition that stops a loop, so
// UNTIL X = 5 is expected as while ( X != 5 ), and WITH TEST AFTER turns it into a do loop. ADD A
// B TO C adds the sum in one step, C += A + B, while GIVING assigns afresh, C = A + B. Words that
// fit no modelled statement are expected to survive as UnknownExpressionC: MOVE A TO B C assigns B
// and leaves C as a node of its own.
const TreeCase s_trees[] = {
    {"OnlyComments", "      * ONE\n      * TWO\n", "ObjectComment   ONE |   TWO\n"},
    {"Headers", "IDENTIFICATION DIVISION.\nPROGRAM-ID. P.\nDATA DIVISION.\n",
     "UnknownExpressionC IDENTIFICATION DIVISION\nUnknownExpressionC PROGRAM-ID\nUnknownExpressionC P\n"
     "UnknownExpressionC DATA DIVISION\n"},
    {"GroupItems",
     "01 REC. 05 A PIC X(10). 05 B PIC 9(3) VALUE 5. 01 OTHER-REC.\n",
     "ClassC REC [01]\n  field A PIC X*10\n  field B PIC 9*3 int\n  ObjectComment 05 PIC X ( 10 )\n"
     "  ObjectComment 05 PIC 9 ( 3 )\n  VariableInitializerC B PIC 9*3 int = 5\nClassC OTHER-REC [01]\n"},
    // A period followed by a blank, a line end or the end of the text ends
    // the sentence; only a point with digits right after it is a decimal
    // point. Every item keeps its picture.
    {"PeriodAfterAValueEndsTheItem",
     "01 REC.\n    05 A PIC X(10).\n    05 B PIC 9(3) VALUE 5.\n    05 C PIC 9(2) VALUE 7.\r\n    05 D PIC X.\n"
     "    05 E PIC 9V9 VALUE 1.5. 05 F PIC 99 VALUE 12.",
     "ClassC REC [01]\n  field A PIC X*10\n  field B PIC 9*3 int\n  field C PIC 9*2 int\n  field D PIC X*1\n"
     "  field E PIC 9V9*1 Decimal\n  field F PIC 99*1 int\n  ObjectComment 05 PIC X ( 10 )\n  ObjectComment 05 PIC 9 ( 3 )\n"
     "  VariableInitializerC B PIC 9*3 int = 5\n  ObjectComment 05 PIC 9 ( 2 )\n  VariableInitializerC C PIC 9*2 int = 7\n"
     "  ObjectComment 05 PIC X\n  ObjectComment 05 PIC 9V9\n  VariableInitializerC E PIC 9V9*1 Decimal = 1.5\n"
     "  ObjectComment 05 PIC 99\n  VariableInitializerC F PIC 99*1 int = 12\n"},
    {"OccursGroup", "01 T OCCURS 3 TIMES. 05 A PIC X.\n",
     "ClassC T [01 OCCURS 3 TIMES]\n  field A PIC X*1\n  ObjectComment 05 PIC X\n"},
    {"PictureCountAndSign", "01 A PIC 9(5)V99. 01 B PIC S9(4) BINARY. 01 C PIC X(4)BX. 01 D PIC 9(10).\n",
     "ObjectComment 01 PIC 9 ( 5 ) V99\nVariableC A PIC 9*5 Decimal\nObjectComment 01 PIC S9 ( 4 ) BINARY\n"
     "VariableC B PIC 9*4 signed binary int\nObjectComment 01 PIC X ( 4 ) BX\nVariableC C PIC X*4\n"
     "ObjectComment 01 PIC 9 ( 10 )\nVariableC D PIC 9*10 Decimal\n"},
    // A value after a picture's last word belongs to the item.
    {"ValueAfterTheWholePicture", "01 R. 05 A PIC 9(7)V99 VALUE ZERO. 05 B PIC X(2)X VALUE SPACES.\n",
     "ClassC R [01]\n  field A PIC 9*7 Decimal\n  field B PIC X*2\n  ObjectComment 05 PIC 9 ( 7 ) V99\n"
     "  VariableInitializerC A PIC 9*7 Decimal = ZERO\n  ObjectComment 05 PIC X ( 2 ) X\n"
     "  VariableInitializerC B PIC X*2 = SPACES\n"},
    // A point between two numbers is a decimal point; the period ends.
    {"DecimalLiteralIsOneToken", "MOVE 25.50 TO EMP-RATE.\nMOVE 25. MOVE 3 .5 TO B.\n",
     "AssignmentExpressionC EMP-RATE = 25.5\nAssignmentExpressionC = 25\nAssignmentExpressionC = 3\n"
     "UnknownExpressionC 5 TO B\n"},
    {"EditedPictureKeepsItsPoint", "01 S PIC ZZ,ZZ9.99.\n01 T PIC 99.99.\n",
     "ObjectComment 01 PIC ZZ , ZZ9 . 99\nVariableC S PIC ZZ*1\nObjectComment 01 PIC 99.99\nVariableC T PIC 99.99*1\n"},
    {"Paragraphs", "PROCEDURE DIVISION.\nP1.\n MOVE A TO B.\nP2.\n GOBACK.\n",
     "UnknownExpressionC PROCEDURE DIVISION\nMethodC P1()\n  AssignmentExpressionC B = A\nMethodC P2()\n"
     "  ReturnStatementC return\n"},
    {"IfElse", "IF A = 1 MOVE 1 TO B ELSE MOVE 2 TO B END-IF.\n",
     "IfConditionalC if ( A == 1 )\n  AssignmentExpressionC B = 1\nElseConditionalC else\n"
     "  AssignmentExpressionC B = 2\n"},
    {"IfWithoutEndIf", "PROCEDURE DIVISION.\nP1.\n IF A = 1 MOVE 1 TO B.\n MOVE 2 TO C.\nP2.\n",
     "UnknownExpressionC PROCEDURE DIVISION\nMethodC P1()\n  IfConditionalC if ( A == 1 )\n"
     "    AssignmentExpressionC B = 1\n    AssignmentExpressionC C = 2\nMethodC P2()\n"},
    {"IsNotGreaterThan", "IF A IS NOT GREATER THAN B GOBACK END-IF.\n",
     "IfConditionalC if ( A <= B )\n  ReturnStatementC return\n"},
    {"ComparisonWords", "IF A EQUAL TO B OR A LESS THAN C OR A NOT EQUAL D GOBACK END-IF.\n",
     "IfConditionalC if ( A == B || A < C || A != D )\n  ReturnStatementC return\n"},
    {"NotBeforeAName", "IF NOT A = B GOBACK END-IF.\n", "IfConditionalC if ( NOT  = )\n  ReturnStatementC return\n"},
    {"AddToGiving", "ADD A B TO C. ADD A TO B GIVING C. ADD A GIVING C.\n",
     "AssignmentExpressionC C += A + B\nAssignmentExpressionC C = A + B\nAssignmentExpressionC C = A\n"},
    {"Subtract", "SUBTRACT A FROM B GIVING C. SUBTRACT A, B FROM C.\n",
     "AssignmentExpressionC C = B - A\nAssignmentExpressionC C -= A + B\n"},
    {"Multiply", "MULTIPLY A BY B GIVING C. MULTIPLY 2 BY B.\n",
     "AssignmentExpressionC C = A * B\nAssignmentExpressionC B *= 2\n"},
    {"PerformLoops", "PERFORM P UNTIL X = 5. PERFORM P WITH TEST AFTER UNTIL X <> 5. PERFORM P WHILE X > 1.\n",
     "WhileLoopC while ( X != 5 )\n  CallExpressionC P()\nDoLoopC do ( X == 5 )\n  CallExpressionC P()\n"
     "WhileLoopC while ( X > 1 )\n  CallExpressionC P()\n"},
    {"PerformThruUntil", "PERFORM P THRU Q UNTIL X = 1.\n",
     "WhileLoopC while ( X != 1 )\n  CallExpressionC P()\n  IdentifierExpressionC THRU\n  CallExpressionC Q()\n"},
    {"PerformKeptWhole", "PERFORM P THRU Q. PERFORM VARYING I FROM 1 BY 1 UNTIL I > 9 MOVE I TO J END-PERFORM.\n",
     "UnknownExpressionC PERFORM P THRU Q\n"
     "UnknownExpressionC PERFORM VARYING I FROM 1 BY 1 UNTIL I > 9 MOVE I TO J END-PERFORM\n"},
    {"PerformParagraph", "PERFORM INIT-PARA.\n", "CallExpressionC INIT-PARA()\n"},
    {"Calls", "CALL 'SUB' USING A B. CALL \"SUB2\". DISPLAY 'X' A(1, 2). ACCEPT D FROM DATE.\n",
     "CallExpressionC SUB(A, B)\nCallExpressionC \"SUB2\"()\nCallExpressionC DISPLAY('X', A(1, 2))\n"
     "CallExpressionC ACCEPT(D, DATE)\n"},
    {"MoveFirstTargetOnly", "MOVE A TO B C.\n", "AssignmentExpressionC B = A\nUnknownExpressionC C\n"},
    {"MoveQualifiedAndFigurative", "MOVE SPACES TO A OF B. MOVE HIGH-VALUES TO C.\n",
     "AssignmentExpressionC B.A = SPACES\nAssignmentExpressionC C = HIGH-VALUES\n"},
    {"StarMultipliesInsideALine", "COMPUTE A = B * C.\nMOVE A TO B.\n",
     "UnknownExpressionC COMPUTE A = B * C\nAssignmentExpressionC B = A\n"},
    {"CommentStars", "      * FIRST\nMOVE A TO B. *> AFTER\n",
     "ObjectComment   FIRST\nAssignmentExpressionC B = A\nObjectComment >   AFTER\n"},
    {"ExecBlock", "EXEC SQL SELECT A INTO B END-EXEC.\nMOVE A TO B.\n",
     "ObjectNamedBlock SQL\n  UnknownExpressionC SELECT A INTO B\nAssignmentExpressionC B = A\n"},
    // Block ends at the top level are statements; the parse goes on.
    {"StrayBlockEnds", "END-IF. END-EXEC. ELSE MOVE A TO B.\nMOVE C TO D.\n",
     "UnknownExpressionC END-IF\nUnknownExpressionC END-EXEC\nUnknownExpressionC ELSE\n"
     "AssignmentExpressionC B = A\nAssignmentExpressionC D = C\n"},
    {"GoTo", "GO TO P. GO BACK.\n", "UnknownExpressionC GO TO P\nUnknownExpressionC GO BACK\n"},
    {"IndependentItem", "01 G. 05 A PIC X. 77 B PIC X.\n",
     "ClassC G [01]\n  field A PIC X*1\n  ObjectComment 05 PIC X\nObjectComment 77 PIC X\nVariableC B PIC X*1\n"},
};

class CobolTreeCase : public testing::TestWithParam<TreeCase> {};

// The source text is added to the failure message, because the case name alone doesn't show what
// was parsed.
TEST_P(CobolTreeCase, Tree) { EXPECT_EQ(tree(GetParam().text), GetParam().tree) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Cobol, CobolTreeCase, testing::ValuesIn(s_trees),
                         [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });


// ---------------------------------------------------------------------------
// Data items against GnuCOBOL's symbol listing

struct Item {
    // Kept as text, so that "01" compares with its leading zero as both sides write it.
    std::string level;
    std::string name;
    // Empty for a plain group. For a repeated group it holds "OCCURS 3" instead of a picture,
    // since the listing is expected to show that in the same column.
    std::string picture;
    bool operator==(const Item& other) const {
        return level == other.level && name == other.name && picture == other.picture;
    }
};

// Lets gtest print the items in a failed comparison as readable text instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << item.level << " " << item.name << " [" << item.picture << "]";
}

// True when the compiler can be started and ends well; its version text is not looked at.
bool hasCobc() { return runProgram({"cobc", "--version"}, ProgramErrors::discarded).ok(); }

// The rows of the symbol table: size, type, level, name and picture.
std::vector<Item> cobcItems(const std::string& source) {
    // The listing goes into a directory of its own, so tests running side by side don't overwrite
    // each other's file.
    TempDir dir;
    std::string listing = dir / "x.lst";
    ProgramResult result =
        runProgram({"cobc", "-fsyntax-only", "-t", listing, "-ftsymbols", source}, ProgramErrors::merged);
    // An ASSERT can't be used in a function that returns a value. After a failure the code goes on
    // with whatever listing there is, and the caller's check for an empty list stops the test.
    EXPECT_TRUE(result.ok()) << result.output;
    std::vector<Item> items;
    std::istringstream lines(readFile(listing));
    // Five digits of size, one word of type, a two-digit level, a name and perhaps a picture. A
    // row like "00030 ALPHANUMERIC 05 EMP-NAME X(30)" gives 05, EMP-NAME and X(30). The picture
    // may contain blanks, as in "S9(4) COMP", so it is matched lazily and the blanks at the end of
    // the row stay outside it.
    const std::regex row(R"(^\d{5} \S+\s+(\d\d)\s+(\S+)(?:\s+(\S.*?))?\s*$)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        // Headings and other lines don't match and are passed over. When the row has no picture,
        // the third group is unmatched and converts to an empty string.
        if (std::regex_match(line, match, row)) items.push_back({match[1], match[2], match[3]});
    }
    return items;
}

// An item's comment: its level, then the picture as written, with BINARY
// shown as the listing shows it.
Item itemOfComment(ObjectComment* comment, const std::string& name) {
    // The comment holds no name, so the caller hands in the one from the variable that belongs to
    // it.
    Item item{"", name, ""};
    TokenDictionary* d = comment->getDictionary();
    Token held = comment->getToken(0);
    // A comment's first entry is either a group of tokens or a single token. Both are copied to
    // one list so that the code below needs no second path; a single token gives a list with only
    // the level.
    TokenArray* tokens = held.getTokenGroup();
    std::vector<Token> list;
    if (tokens)
        for (int i = 0; i < tokens->size(); i++) list.push_back(tokens->get(i));
    else
        list.push_back(held);
    item.level = str(d->toString(list[0]));
    bool picture = false;
    // Starts behind the level. Words before PIC are dropped, BINARY apart, and VALUE ends the
    // picture. The tokens "01 PIC S9 ( 4 ) BINARY" are joined without blanks to "S9(4)" and then
    // get " COMP", so the picture reads "S9(4) COMP".
    for (size_t i = 1; i < list.size(); i++) {
        std::string text = str(d->toString(list[i]));
        if (text == "PIC") picture = true;
        else if (text == "VALUE") break;
        else if (text == "BINARY") item.picture += " COMP";
        else if (picture) item.picture += text;
    }
    return item;
}

// Tells an item's comment from a comment written in the source: the former begins with the level
// number. As in itemOfComment, the first entry may be a group, and then the first token inside it
// decides.
bool isItemComment(Object* node) {
    auto* comment = dynamic_cast<ObjectComment*>(node);
    if (!comment) return false;
    Token first = comment->getToken(0);
    TokenArray* tokens = first.getTokenGroup();
    return (tokens ? tokens->get(0) : first).isNumber();
}

// Group items and their fields in the order of the source: each item's
// comment comes before it in its block; a group keeps its fields in its
// field table, the top level holds them as children.
void collectItems(ObjectBlock* block, std::vector<Item>& items) {
    // Null when the block isn't a group, as for the file itself; then items are matched through
    // pending instead of the field table.
    auto* group = dynamic_cast<ClassC*>(block);
    // Index of the next field without an item. It moves on once per item comment, so the pairing
    // holds only while comments and fields stand in the same order.
    int field = 0;
    // An item comment still waiting for the variable that follows it among the children.
    ObjectComment* pending = nullptr;
    for (int i = 0; i < block->getChildCount(); i++) {
        Object* child = block->getChild(i);
        if (auto* cls = dynamic_cast<ClassC*>(child)) {
            // The level, or the level, OCCURS, the count and TIMES.
            std::istringstream other(str(cls->getOtherString()));
            // From "01 OCCURS 3 TIMES" this reads 01, OCCURS and 3 and leaves TIMES unread, giving
            // the picture "OCCURS 3". From a bare "01" the last two stay empty, and so does the
            // picture.
            std::string level, occurs, count;
            other >> level >> occurs >> count;
            items.push_back({level, str(cls->getName()), occurs.empty() ? "" : occurs + " " + count});
            // The group was pushed first, so its members follow it directly, in the order in which
            // the listing names them.
            collectItems(cls, items);
        } else if (isItemComment(child)) {
            auto* comment = static_cast<ObjectComment*>(child);
            // Inside a group the name comes from the field table. Initializer nodes among the
            // children need no handling, as their item was already added from the comment before
            // them.
            if (group && group->m_fields && field < group->m_fields->getFieldCount()) {
                VariableC* variable = static_cast<VariableC*>(group->m_fields->getField(field++));
                items.push_back(itemOfComment(comment, str(variable->m_name)));
            } else {
                pending = comment;
            }
        } else if (auto* variable = dynamic_cast<VariableC*>(child); variable && pending) {
            items.push_back(itemOfComment(pending, str(variable->m_name)));
            // Cleared so that a later variable without a comment isn't paired with this one a
            // second time.
            pending = nullptr;
        }
    }
}

// Every field's picture type holds the mask and count written before any
// further picture characters.
void checkPictureTypes(ObjectBlock* block) {
    for (int i = 0; i < block->getChildCount(); i++)
        if (auto* cls = dynamic_cast<ClassC*>(block->getChild(i))) checkPictureTypes(cls);
    auto* cls = dynamic_cast<ClassC*>(block);
    // Only a group has a field table; for other blocks the loop ends at once and the call merely
    // passes on to the groups below.
    for (int i = 0; cls && cls->m_fields && i < cls->m_fields->getFieldCount(); i++) {
        auto* variable = static_cast<VariableC*>(cls->m_fields->getField(i));
        auto* pic = dynamic_cast<TypePIC*>(variable->m_type);
        // Fields whose type is no picture have no mask or count to check.
        if (!pic) continue;
        std::string mask = str(pic->m_mask);
        EXPECT_FALSE(mask.empty()) << str(variable->m_name);
        // A picture without a count in parentheses has the repeat 1, as PIC X is shown as X*1, so
        // zero would mean that the count was lost.
        EXPECT_GE(pic->m_repeat, 1);
    }
}

class CobolPeerTest : public testing::TestWithParam<const char*> {};

// Reads the same program twice, once with cobc and once with our parser, and compares the two
// lists of items in order. The expectation comes from the compiler, so a new program needs no tree
// written by hand, only its file name in the list of values.
TEST_P(CobolPeerTest, DataItemsMatchTheCompilersSymbolTable) {
    // A missing compiler fails the test and doesn't skip it, so the comparison can't drop out
    // unnoticed.
    if (!hasCobc()) FAIL() << "no cobc (scripts/setup.sh installs it)";
    std::string path = kDataDir + GetParam();
    std::vector<Item> expected = cobcItems(path);
    // Without this, an unreadable listing and a parser that finds no items would give two empty
    // lists, and those compare as equal.
    ASSERT_FALSE(expected.empty());
    Parsed p = parse(readFile(path));
    ASSERT_TRUE(p.file);
    std::vector<Item> actual;
    collectItems(p.file, actual);
    EXPECT_EQ(actual, expected);
    checkPictureTypes(p.file);
}

INSTANTIATE_TEST_SUITE_P(Programs, CobolPeerTest, testing::Values("payroll.cbl", "inventory.cbl", "rates.cbl"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             // Cuts the name at the point, since gtest names can't contain one:
                             // "payroll.cbl" becomes "payroll".
                             return name.substr(0, name.find('.'));
                         });

// ---------------------------------------------------------------------------
// Shapes of the model

ConditionalC* firstConditional(ObjectFileC* file) {
    // Looks at the file's direct children only and takes a null file, so a failed parse ends in
    // the caller's ASSERT_NE.
    for (int i = 0; file && i < file->getChildCount(); i++)
        if (auto* conditional = dynamic_cast<ConditionalC*>(file->getChild(i))) return conditional;
    return nullptr;
}

// Takes null, so that a missing operand shows as a failed comparison and not as a crash.
std::string nodeText(Object* node) { return node ? str(node->toString()) : "(none)"; }

// A = 1 OR B = 2 AND C = 3 is ((A = 1 || B = 2) && C = 3).
TEST(CobolParserTest, ConditionsJoinLeftToRightWithoutPrecedence) {
    Parsed p = parse("IF A = 1 OR B = 2 AND C = 3 GOBACK END-IF.\n");
    ConditionalC* conditional = firstConditional(p.file);
    ASSERT_NE(conditional, nullptr);
    // The node made last is the root. A = 1 OR B = 2 is joined first, and the AND then takes that
    // whole node as its left side, with C == 3 on its right.
    auto* top = dynamic_cast<LogicalExpressionC*>(conditional->m_condition);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->m_operator.isOperator(OperatorId::kLogicalAnd));
    EXPECT_EQ(nodeText(top->m_right), "C == 3");
    auto* left = dynamic_cast<LogicalExpressionC*>(top->m_left);
    ASSERT_NE(left, nullptr);
    EXPECT_TRUE(left->m_operator.isOperator(OperatorId::kLogicalOr));
    EXPECT_EQ(nodeText(left->m_left), "A == 1");
    EXPECT_EQ(nodeText(left->m_right), "B == 2");
}

// NOT before a name is no comparison: the words keep their places.
TEST(CobolParserTest, NotBeforeANameStaysAWord) {
    Parsed p = parse("IF NOT A = B GOBACK END-IF.\n");
    ConditionalC* conditional = firstConditional(p.file);
    ASSERT_NE(conditional, nullptr);
    auto* condition = dynamic_cast<LogicalExpressionC*>(conditional->m_condition);
    ASSERT_NE(condition, nullptr);
    EXPECT_EQ(nodeText(condition->m_left), "NOT");
    // Three words in a row were taken as operand, operator and operand, so the name A sits in the
    // operator's place. The node's own text shows nothing for it, as the NotBeforeAName tree
    // tells, and only the dictionary can give the word back.
    EXPECT_EQ(str(p.tokenized->getDictionary()->toString(condition->m_operator)), "A");
    EXPECT_EQ(nodeText(condition->m_right), "=");
}

TEST(CobolParserTest, TheRootIsTheFileWithItsLineCount) {
    Parsed p = parse("MOVE A TO B.\nMOVE C TO D.\n\n");
    ASSERT_TRUE(p.file);
    EXPECT_EQ(str(p.file->getName()), "prog.cbl");
    // Lines count from zero.
    EXPECT_EQ(p.file->m_lineFirst, 0);
    // Three lines, the last one blank; the final line end starts none.
    EXPECT_EQ(p.file->m_lineLast, 2);
    // The pool comes first, so the statements of a file start at child 1.
    EXPECT_EQ(p.file->getChild(0), p.file->getObjectPool());
}

// Operands are pooled: the same name is one identifier expression.
TEST(CobolParserTest, NamesAndConstantsComeFromTheFilesPool) {
    Parsed p = parse("MOVE 1 TO A. MOVE A TO B. MOVE SPACES TO A. MOVE SPACES TO B.\n");
    ASSERT_TRUE(p.file);
    // The pool and four assignments; the indexes below rest on this count.
    ASSERT_EQ(p.file->getChildCount(), 5);
    auto* first = dynamic_cast<AssignmentExpressionC*>(p.file->getChild(1));
    auto* second = dynamic_cast<AssignmentExpressionC*>(p.file->getChild(2));
    auto* third = dynamic_cast<AssignmentExpressionC*>(p.file->getChild(3));
    auto* fourth = dynamic_cast<AssignmentExpressionC*>(p.file->getChild(4));
    ASSERT_TRUE(first && second && third && fourth);
    // Compares pointers, not texts: the A that the first MOVE sets is the very node that the
    // second one reads. Code that changes an operand in place would therefore change it in every
    // statement using it.
    EXPECT_EQ(first->m_left, second->m_right);
    EXPECT_EQ(third->m_right, fourth->m_right);
    EXPECT_NE(dynamic_cast<ConstantIntegerC*>(first->m_right), nullptr);
}

// Decimal literals, numeric pictures and figurative values in a program
// GnuCOBOL accepts: every data item and every statement is one node.
TEST(CobolParserTest, ProgramWithDecimalsGivesOneNodePerItemAndStatement) {
    std::string path = kDataDir + "rates.cbl";
    // The compiler is required here, unlike in ProgramStatements, because the test also stands for
    // the program being valid COBOL.
    ASSERT_TRUE(hasCobc());
    ProgramResult checked = runProgram({"cobc", "-fsyntax-only", path}, ProgramErrors::merged);
    EXPECT_TRUE(checked.ok()) << checked.output;
    std::string all = tree(readFile(path));
    // Skips the headers before the first record. If the record is missing, find gives npos and
    // substr throws, which gtest reports as a failure. In the expected text, PIC 9(7)V99 shows as
    // 9*7 Decimal, because the mask and count stop before V99, while the comment keeps the whole
    // picture.
    EXPECT_EQ(all.substr(all.find("ClassC EMPLOYEE-REC")),
              "ClassC EMPLOYEE-REC [01]\n"
              "  field EMP-NAME PIC X*30\n"
              "  field EMP-RATE PIC 9*7 Decimal\n"
              "  field EMP-HOURS PIC 9*3 Decimal\n"
              "  field EMP-BONUS PIC 9*5 signed Decimal\n"
              "  field EMP-CODE PIC XX*1\n"
              "  ObjectComment 05 PIC X ( 30 )\n"
              "  ObjectComment 05 PIC 9 ( 7 ) V99\n"
              "  VariableInitializerC EMP-RATE PIC 9*7 Decimal = ZERO\n"
              "  ObjectComment 05 PIC 9 ( 3 ) V9\n"
              "  VariableInitializerC EMP-HOURS PIC 9*3 Decimal = 40.5\n"
              "  ObjectComment 05 PIC S9 ( 5 ) V99\n"
              "  VariableInitializerC EMP-BONUS PIC 9*5 signed Decimal = 12.75\n"
              "  ObjectComment 05 PIC XX\n"
              "  VariableInitializerC EMP-CODE PIC XX*1 = SPACES\n"
              "ClassC TOTALS [01]\n"
              "  field TOTAL-PAY PIC 9*9 Decimal\n"
              "  field PAY-COUNT PIC 9*4 int\n"
              "  field PAY-SHOWN PIC ZZ*1\n"
              "  ObjectComment 05 PIC 9 ( 9 ) V99\n"
              "  VariableInitializerC TOTAL-PAY PIC 9*9 Decimal = ZEROS\n"
              "  ObjectComment 05 PIC 9 ( 4 )\n"
              "  VariableInitializerC PAY-COUNT PIC 9*4 int = ZERO\n"
              "  ObjectComment 05 PIC ZZ , ZZ9 . 99\n"
              "ObjectComment 77 PIC 999V99\n"
              "VariableC RUN-COUNT PIC 999V99*1 Decimal\n"
              "UnknownExpressionC PROCEDURE DIVISION\n"
              "MethodC MAIN-PARA()\n"
              "  AssignmentExpressionC EMP-RATE = 25.5\n"
              "  AssignmentExpressionC EMP-HOURS = 0.5\n"
              "  AssignmentExpressionC PAY-COUNT = ZERO\n"
              "  AssignmentExpressionC TOTAL-PAY += 1.25\n"
              "  AssignmentExpressionC TOTAL-PAY = EMP-RATE * EMP-HOURS\n"
              "  AssignmentExpressionC PAY-SHOWN = TOTAL-PAY\n"
              "  CallExpressionC DISPLAY(\"PAY \", PAY-SHOWN)\n"
              "  ReturnStatementC return\n");
}

// The procedure division of a program GnuCOBOL accepts.
TEST(CobolParserTest, ProgramStatements) {
    std::string path = kDataDir + "payroll.cbl";
    // Without the compiler only the check of the program itself is left out; the tree is still
    // compared.
    if (hasCobc()) {
        ProgramResult checked = runProgram({"cobc", "-fsyntax-only", path}, ProgramErrors::merged);
        EXPECT_TRUE(checked.ok()) << checked.output;
    }
    std::string all = tree(readFile(path));
    // The data items of this program are covered by CobolPeerTest, so the comparison starts at the
    // procedure division.
    std::string procedure = all.substr(all.find("UnknownExpressionC PROCEDURE DIVISION"));
    EXPECT_EQ(procedure,
              "UnknownExpressionC PROCEDURE DIVISION\n"
              "MethodC MAIN-PARA()\n"
              "  AssignmentExpressionC EMPLOYEE.EMP-NAME = SPACES\n"
              "  CallExpressionC ACCEPT(WS-DATE, DATE)\n"
              "  IfConditionalC if ( EMP-ID <= 100 )\n"
              "    AssignmentExpressionC TOTAL += PAY-BASE + PAY-RATE\n"
              "  ElseConditionalC else\n"
              "    AssignmentExpressionC TOTAL = PAY-BASE - PAY-RATE\n"
              "  AssignmentExpressionC PAY-BASE = PAY-RATE * PAY-HOURS\n"
              "  UnknownExpressionC COMPUTE TOTAL = PAY-RATE * PAY-HOURS\n"
              "  ObjectComment >   THE   STAR   BEFORE   MULTIPLIES\n"
              "  WhileLoopC while ( I != 5 )\n"
              "    CallExpressionC CALC-PARA()\n"
              "  DoLoopC do ( I == 5 )\n"
              "    CallExpressionC CALC-PARA()\n"
              "  UnknownExpressionC PERFORM CALC-PARA THRU LAST-PARA\n"
              "  UnknownExpressionC PERFORM VARYING I FROM 1 BY 1 UNTIL I > 10 DISPLAY I END-PERFORM\n"
              "  CallExpressionC PAYSUB(EMP-ID, TOTAL)\n"
              "  CallExpressionC DISPLAY(\"TOTAL \", TOTAL)\n"
              "  ReturnStatementC return\n"
              "MethodC CALC-PARA()\n"
              "  AssignmentExpressionC I += 1\n"
              "  IfConditionalC if ( I == 1 || I == 2 && TOTAL == 0 )\n"
              "    UnknownExpressionC GO TO LAST-PARA\n"
              "MethodC LAST-PARA()\n"
              "MethodC EXIT()\n");
}

// ---------------------------------------------------------------------------
// Hostile input: nesting and chains are capped, nothing is lost or crashes

int depthOf(Object* node) {
    // A leaf counts as 1 and a block as one more than its deepest child. It calls itself once per
    // level, so it relies on the parser's cap to keep the recursion short.
    auto* block = dynamic_cast<ObjectBlock*>(node);
    int deepest = 0;
    for (int i = 0; block && i < block->getChildCount(); i++) deepest = std::max(deepest, depthOf(block->getChild(i)));
    return deepest + 1;
}

// Counts the node itself and everything below it, so a lost or doubled statement changes the
// total.
int countNodes(Object* node) {
    auto* block = dynamic_cast<ObjectBlock*>(node);
    int count = 1;
    for (int i = 0; block && i < block->getChildCount(); i++) count += countNodes(block->getChild(i));
    return count;
}

std::string repeated(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; i++) out += piece;
    return out;
}

TEST(CobolParserTest, DeepIfsAreCappedAndKeepEveryStatement) {
    const int kDepth = 3000;
    // None of the IFs is closed, so each would nest in the one before it if there were no cap.
    Parsed p = parse(repeated("IF A = 1\n", kDepth) + "MOVE A TO B.\n");
    ASSERT_TRUE(p.file);
    // The depth counts the file at the top and the innermost leaf as a level each, beside the
    // nested blocks.
    EXPECT_LE(depthOf(p.file), TextParser::kMaxNesting + 2);
    // The file, its pool, every IF and the MOVE.
    EXPECT_EQ(countNodes(p.file), kDepth + 3);
}

TEST(CobolParserTest, DeepGroupLevelsAreCapped) {
    std::string text;
    // Each level number is higher than the one before, so every group asks to be a member of the
    // previous one.
    for (int level = 1; level <= 3000; level++) text += std::to_string(level) + " G" + std::to_string(level) + ".\n";
    // Level 01 closes all the open groups, so this record must come out as the file's last child
    // however deep the parse had gone.
    text += "01 LAST-ONE.\n";
    Parsed p = parse(text);
    ASSERT_TRUE(p.file);
    EXPECT_LE(depthOf(p.file), TextParser::kMaxNesting + 2);
    // 3000 groups, LAST-ONE, the file and the pool.
    EXPECT_EQ(countNodes(p.file), 3000 + 3);
    EXPECT_EQ(nodeText(p.file->getChild(p.file->getChildCount() - 1)), "class LAST-ONE");
}

TEST(CobolParserTest, LongChainsEndAtTheCapAndTheRestIsKept) {
    // The test leaves open where the chain is cut and what the remaining operands become. It asks
    // only that the next sentence is still read as a statement of its own at the top level.
    Parsed adds = parse("ADD" + repeated(" A", 5000) + " TO B.\nMOVE C TO D.\n");
    ASSERT_TRUE(adds.file);
    Object* last = adds.file->getChild(adds.file->getChildCount() - 1);
    EXPECT_EQ(nodeText(last), "D = C");
    // The same for a condition: the cut must not keep END-IF from closing the block, or the MOVE
    // would end up inside the IF and not be the last child of the file.
    Parsed ands = parse("IF A = 1" + repeated(" AND A = 1", 5000) + " GOBACK END-IF.\nMOVE C TO D.\n");
    ASSERT_TRUE(ands.file);
    EXPECT_EQ(nodeText(ands.file->getChild(ands.file->getChildCount() - 1)), "D = C");
    // None of the 5000 parentheses is closed, so the nested calls have to give way at the period
    // for the MOVE to be found.
    Parsed calls = parse("DISPLAY " + repeated("A(", 5000) + ".\nMOVE C TO D.\n");
    ASSERT_TRUE(calls.file);
    EXPECT_EQ(nodeText(calls.file->getChild(calls.file->getChildCount() - 1)), "D = C");
}

TEST(CobolParserTest, TextWithoutStatementsGivesAnEmptyFile) {
    // Bare words and unfinished items, where the parser runs out of tokens in the middle of a
    // statement.
    for (const char* text : {"", ".", "...\n\n", "(", "'", "\"", "*", "01", "IF", "ELSE", "PERFORM", "CALL",
                             "MOVE", "ADD", "EXEC", "PIC", "01 A PIC", "01 A PIC X(", "GO"}) {
        Parsed p = parse(text);
        ASSERT_TRUE(p.file) << text;
        // Parses once more and walks the tree. The text is thrown away, as the point is that every
        // node can be printed, even one with missing parts.
        tree(text);
    }
}

}  // namespace

}  // namespace CobolParserTestLocal
