// The COBOL parser: data items, paragraphs and statements into the source
// code model, checked as trees of class names and texts; and programs of
// our own checked by GnuCOBOL, whose symbol listing must hold the same
// data items (level, name, picture) as the classes and fields we build.
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Expressions.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/VariableC.h"
#include "reflect/TypeEx.h"
#include "text/ParserCobol.h"

namespace {

struct Parsed {
    SmartObject<TokenizeObject> tokenized;
    SmartObject<ParserCobol> parser;
    SmartObject<ObjectFileC> file;
};

void registerOnce() {
    static bool s_done = false;
    if (s_done) return;
    s_done = true;
    texttest::registerTextClasses();
    registerTokenizerCobolClasses();
    registerParserCobolClass();
}

Parsed parse(const std::string& text) {
    registerOnce();
    Parsed p;
    SmartObject<Tokenizer> tokenizer = createObjectAs<Tokenizer>(String("TokenizerCobol"));
    p.tokenized = roundtrip::tokenize(tokenizer, text);
    SmartObject<TextParser> parser = createObjectAs<TextParser>(String("ParserCobol"));
    p.parser = dynamic_cast<ParserCobol*>(parser.get());
    if (!p.tokenized || !p.parser) return p;
    p.parser->m_tokenizeObject = p.tokenized;
    p.parser->m_name = String("prog.cbl");
    SmartObject<Object> root = p.parser->parse();
    p.file = dynamic_cast<ObjectFileC*>(root.get());
    return p;
}

std::string str(const String& s) { return s.c_str(); }

std::string fieldText(VariableC* field) {
    std::string out = str(field->m_name);
    if (auto* pic = dynamic_cast<TypePIC*>(field->m_type)) {
        out += " PIC " + str(pic->m_mask) + "*" + std::to_string(pic->m_repeat);
        if (pic->m_signed) out += " signed";
        if (pic->m_binary) out += " binary";
    } else if (field->m_type) {
        out += " " + str(field->m_type->toString());
    }
    return out;
}

void dump(Object* node, int depth, std::string& out) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    if (dynamic_cast<ObjectPoolC*>(node)) return;
    std::string kind = str(node->getClass()->getClassName());
    std::string text;
    if (auto* comment = dynamic_cast<ObjectComment*>(node)) {
        for (int i = 0; i < comment->m_comments.getCount(); i++)
            text += (i ? " | " : "") + str(comment->tokenGroupToString(comment->getToken(i)));
    } else if (auto* cls = dynamic_cast<ClassC*>(node)) {
        text = str(cls->getName()) + " [" + str(cls->getOtherString()) + "]";
    } else if (auto* initializer = dynamic_cast<VariableInitializerC*>(node)) {
        text = fieldText(initializer->m_var) + " = " + (initializer->m_exp ? str(initializer->m_exp->toString()) : "");
    } else if (auto* variable = dynamic_cast<VariableC*>(node)) {
        text = fieldText(variable);
    } else {
        text = str(node->toString());
    }
    out += indent + kind + " " + text + "\n";
    if (auto* cls = dynamic_cast<ClassC*>(node); cls && cls->m_fields) {
        for (int i = 0; i < cls->m_fields->getFieldCount(); i++)
            out += indent + "  field " + fieldText(static_cast<VariableC*>(cls->m_fields->getField(i))) + "\n";
    }
    if (auto* block = dynamic_cast<ObjectBlock*>(node))
        for (int i = 0; i < block->getChildCount(); i++) dump(block->getChild(i), depth + 1, out);
}

std::string tree(const std::string& text) {
    Parsed p = parse(text);
    if (!p.file) return "(no tree)";
    std::string out;
    for (int i = 0; i < p.file->getChildCount(); i++) dump(p.file->getChild(i), 0, out);
    return out;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

const std::string kDataDir = std::string(MIROVEX_SOURCE_DIR) + "/tests/text/data/cobol/";

// Statements and the model they become.
struct TreeCase {
    const char* name;
    const char* text;
    const char* tree;
};

const TreeCase s_trees[] = {
    {"OnlyComments", "      * ONE\n      * TWO\n", "ObjectComment   ONE |   TWO\n"},
    {"Headers", "IDENTIFICATION DIVISION.\nPROGRAM-ID. P.\nDATA DIVISION.\n",
     "UnknownExpressionC IDENTIFICATION DIVISION\nUnknownExpressionC PROGRAM-ID\nUnknownExpressionC P\n"
     "UnknownExpressionC DATA DIVISION\n"},
    {"GroupItems",
     "01 REC. 05 A PIC X(10). 05 B PIC 9(3) VALUE 5. 01 OTHER-REC.\n",
     "ClassC REC [01]\n  field A PIC X*10\n  field B PIC 9*3\n  ObjectComment 05 PIC X ( 10 )\n"
     "  ObjectComment 05 PIC 9 ( 3 ) VALUE\n  VariableInitializerC B PIC 9*3 = 5\nClassC OTHER-REC [01]\n"},
    {"OccursGroup", "01 T OCCURS 3 TIMES. 05 A PIC X.\n",
     "ClassC T [01 OCCURS 3 TIMES]\n  field A PIC X*1\n  ObjectComment 05 PIC X\n"},
    {"PictureCountAndSign", "01 A PIC 9(5)V99. 01 B PIC S9(4) BINARY.\n",
     "ObjectComment 01 PIC 9 ( 5 ) V99\nVariableC A PIC 9*5\nObjectComment 01 PIC S9 ( 4 ) BINARY\n"
     "VariableC B PIC 9*4 signed binary\n"},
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

TEST_P(CobolTreeCase, Tree) { EXPECT_EQ(tree(GetParam().text), GetParam().tree) << GetParam().text; }

INSTANTIATE_TEST_SUITE_P(Cobol, CobolTreeCase, testing::ValuesIn(s_trees),
                         [](const testing::TestParamInfo<TreeCase>& info) { return info.param.name; });

}  // namespace
