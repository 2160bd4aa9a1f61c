// Visual Basic sources read into the source code model: expressions,
// statements, declarations, forms with their controls, class modules and
// modules, each from a small file written as the IDE writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "ArchiveBytes.h"
#include "GeneratedUnits.h"
#include "ModelFingerprint.h"
#include "VBTestSupport.h"
#include "archive/Archive.h"
#include "codemodel/CppFormatter.h"
#include "codemodel/JavaFormatter.h"
#include "io/MemoryFile.h"
#include "codemodel/IdentifierC.h"
#include "reflect/Type.h"

namespace {

using vbtest::str;

// Keeps the tokenizer together with the tree it produced. Names in the tree are tokens rather than
// strings, and the tests turn them back into text, or text into tokens for lookups, through this
// tokenizer's dictionary.
struct Parsed {
    SmartObject<TokenizeObject> tokens;
    SmartObject<ObjectFileVB> file;
    TokenDictionary* dictionary() const { return tokens->getDictionary(); }
};

// Sources are written with plain "\n" and go through vbtest::crlf before parsing. This function
// returns a value, so gtest's ASSERT macros cannot be used here; the EXPECT records a failed parse
// and the caller still receives a Parsed, with a null file.
Parsed parseVB(const std::string& text) {
    Parsed p;
    SmartObject<Object> root = vbtest::parse("TokenizerVB", "ParserVB", vbtest::crlf(text), &p.tokens);
    p.file = dynamic_cast<ObjectFileVB*>(root.get());
    EXPECT_TRUE(p.file);
    return p;
}

// The children of a block other than the object pool.
std::vector<Object*> children(ObjectBlock* block) {
    std::vector<Object*> out;
    // A null block gives an empty list, so a failed cast passed in by a test shows up as a wrong
    // count. The pool is skipped because it is a child like the others and would shift the indexes
    // the tests rely on.
    for (int i = 0; block && i < block->getChildCount(); i++)
        if (!dynamic_cast<ObjectPoolC*>(block->getChild(i))) out.push_back(block->getChild(i));
    return out;
}

// A null object becomes "<null>", so a comparison against expected text fails with a readable
// message instead of calling through a null pointer.
std::string text(Object* object) { return object ? str(object->toString()) : std::string("<null>"); }

// The texts of a block's children, comments and pool left out.
std::vector<std::string> texts(ObjectBlock* block) {
    // Comments are dropped here but kept by children(), so for a block holding a comment the two
    // lists differ in length and their indexes don't line up.
    std::vector<std::string> out;
    for (Object* child : children(block))
        if (!dynamic_cast<ObjectComment*>(child)) out.push_back(text(child));
    return out;
}

// Finds the child number index among the children of type T, counting from 0; subclasses of T
// match as well. Returns null when there are too few matches or the block is null, so callers
// assert the result before using it.
template <class T>
T* childOf(ObjectBlock* block, int index = 0) {
    // The index drops only on a match, since && stops before index-- for other children. With
    // index 2 the first match compares 2 and leaves 1, the second compares 1 and leaves 0, and the
    // third compares 0 and is returned.
    for (Object* child : children(block))
        if (auto* found = dynamic_cast<T*>(child); found && index-- == 0) return found;
    return nullptr;
}

// The single statement of a one-line module.
Object* only(const Parsed& p) {
    // A wrong count is reported but doesn't stop the test: the first statement is still returned
    // if there is one, otherwise null, which the caller's cast passes on as null.
    std::vector<Object*> all = children(p.file);
    EXPECT_EQ(all.size(), 1u);
    return all.empty() ? nullptr : all[0];
}

// Returns null in two cases: the statement is no assignment, which is reported here with its text,
// or its right side has another type, which is left for the caller to assert.
template <class T>
T* rightOf(Object* statement) {
    auto* assignment = dynamic_cast<AssignmentExpressionC*>(statement);
    EXPECT_TRUE(assignment) << text(statement);
    return assignment ? dynamic_cast<T*>(assignment->m_right) : nullptr;
}

// The first operator of a line ends up at the top of the tree and the rest of the line becomes its
// right operand, so "a * b + c" reads as a * (b + c). Not takes the whole remainder as its
// operand; over a comparison it is folded into the opposite operator, so "Not a < b" becomes "a >=
// b", while over a sum it stays as "!(a + b)".
TEST(ParserVBTest, ExpressionsReadRightToLeftWithoutPrecedence) {
    struct Case {
        const char* line;
        const char* right;
    } cases[] = {
        {"x = a + b * c", "a + (b * c)"},
        {"x = a * b + c", "a * (b + c)"},
        {"x = a - b - c", "a - (b - c)"},
        {"y = Not a = b", "a != b"},
        {"y = Not a < b", "a >= b"},
        {"y = Not a", "!a"},
        {"y = Not a + b", "!(a + b)"},
        {"y = a And b Or c", "a && (b || c)"},
        {"x = -1", "- 1"},
        {"x = -y", "-y"},
    };
    // Each line is parsed as a module of its own, so one case cannot affect the next. The ASSERT
    // in the loop ends the whole test at the first line that isn't a single assignment, and the
    // source line in the message tells which one it was.
    for (const Case& c : cases) {
        Parsed p = parseVB(c.line);
        auto* assignment = dynamic_cast<AssignmentExpressionC*>(only(p));
        ASSERT_TRUE(assignment) << c.line;
        EXPECT_EQ(text(assignment->m_right), c.right) << c.line;
    }
}

TEST(ParserVBTest, ComparisonsConstantsAndCasts) {
    Parsed p = parseVB("If a = b Then\nEnd If\nn = 5&\nx = 1: y = 2\n");
    auto* branch = childOf<IfConditionalC>(p.file);
    ASSERT_TRUE(branch);
    // The same "=" that makes an assignment at the start of a statement is a comparison inside an
    // If condition, so a LogicalExpressionC is expected here.
    auto* condition = dynamic_cast<LogicalExpressionC*>(branch->m_condition);
    ASSERT_TRUE(condition);
    EXPECT_EQ(condition->m_operator.id(), 40u);
    std::vector<Object*> all = children(p.file);
    // Four source statements give three children, because the colon in "x = 1: y = 2" doesn't
    // start a new one. That line stays one assignment, whose right side is the UnknownExpressionC
    // checked at the end.
    ASSERT_EQ(all.size(), 3u);
    auto* cast = rightOf<CastExpressionC>(all[1]);
    ASSERT_TRUE(cast);
    // The & suffix is kept as a cast around the bare literal 5. Visual Basic's Long is 32 bits
    // wide and maps to TypeInteger here, while its Integer maps to TypeShort in the declarations
    // test.
    EXPECT_TRUE(dynamic_cast<TypeInteger*>(cast->m_dataType)) << "5& is a Long";
    EXPECT_EQ(text(cast->m_expression), "5");
    EXPECT_TRUE(rightOf<UnknownExpressionC>(all[2]));
}

TEST(ParserVBTest, NamesMembersAndCalls) {
    Parsed p = parseVB(
        "Text1.Text = s\nMe.Caption = s\na(1).Caption = x\na(i) = 5\na(i, j) = 5\nMsgBox text, vbOKOnly\nBeep\n"
        "With Text1\n.Text = s\nEnd With\nv = rs.Fields![Last Name]\n");
    std::vector<Object*> all = children(p.file);
    // The With block counts as one child; the statement between With and End With is inside it.
    // That makes seven statements, the block, and the last assignment.
    ASSERT_EQ(all.size(), 9u);
    auto* member = dynamic_cast<ObjectIdentifierC*>(dynamic_cast<AssignmentExpressionC*>(all[0])->m_left);
    ASSERT_TRUE(member);
    EXPECT_EQ(str(p.dictionary()->toString(member->m_name)), "Text");
    // Me.Caption gives a ThisIdentifierC for the left side, where Text1.Text gives an
    // ObjectIdentifierC whose m_name is the member.
    EXPECT_TRUE(dynamic_cast<ThisIdentifierC*>(dynamic_cast<AssignmentExpressionC*>(all[1])->m_left));
    auto* caption = dynamic_cast<ObjectIdentifierC*>(dynamic_cast<AssignmentExpressionC*>(all[2])->m_left);
    ASSERT_TRUE(caption);
    // The index belongs to the owner and not to the member: for a(1).Caption the outer node names
    // Caption, and a(1) sits in its m_namespace.
    EXPECT_TRUE(dynamic_cast<ArrayIdentifierC*>(caption->m_namespace));
    EXPECT_TRUE(dynamic_cast<ArrayIdentifierC*>(dynamic_cast<AssignmentExpressionC*>(all[3])->m_left));
    // Visual Basic writes array indexes and call arguments with the same parentheses. One argument
    // on the left side is read as an array element, two are read as a call with two parameters,
    // even as the target of an assignment.
    auto* twoIndexes = dynamic_cast<CallExpressionC*>(dynamic_cast<AssignmentExpressionC*>(all[4])->m_left);
    ASSERT_TRUE(twoIndexes);
    EXPECT_EQ(twoIndexes->m_params.size(), 2);
    auto* message = dynamic_cast<CallExpressionC*>(all[5]);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->m_params.size(), 2);
    auto* beep = dynamic_cast<CallExpressionC*>(all[6]);
    ASSERT_TRUE(beep);
    // A bare name standing as a statement is a call without arguments, so Beep must still be a
    // CallExpressionC, with an empty parameter list.
    EXPECT_EQ(beep->m_params.size(), 0);
    auto* with = dynamic_cast<WithBlockVB*>(all[7]);
    ASSERT_TRUE(with);
    auto* inside = childOf<AssignmentExpressionC>(with);
    ASSERT_TRUE(inside);
    auto* chained = dynamic_cast<ObjectIdentifierC*>(inside->m_left);
    ASSERT_TRUE(chained);
    // A member that starts with a dot gets its owner from the enclosing With, so ".Text" is stored
    // as though Text1.Text had been written.
    EXPECT_EQ(text(chained->m_namespace), "Text1");
    auto* bracketed = rightOf<ObjectIdentifierC>(all[8]);
    ASSERT_TRUE(bracketed);
    // A name in square brackets may hold spaces, so [Last Name] remains a single group token
    // instead of being split into two words.
    EXPECT_TRUE(bracketed->m_name.isGroupType(tokenSquareBrackets));
    EXPECT_EQ(bracketed->m_operator.id(), 1u);
}

TEST(ParserVBTest, IfChainsAndSelect) {
    Parsed p = parseVB(
        "Sub S()\nIf a Then\nx = 1\nElseIf b Then\nx = 2\nElse\nx = 3\nEnd If\n"
        "If x > 0 Then y = 1\nIf x > 0 Then y = 1 Else y = 2\n"
        "Select Case n\nCase 1, 2\na\nCase Else\nb\nEnd Select\nEnd Sub\n");
    auto* sub = childOf<MethodC>(p.file);
    ASSERT_TRUE(sub);
    std::vector<Object*> body = children(sub);
    // ElseIf and Else are siblings of their If and not children of it. The first chain gives three
    // entries, the one-line If gives one, the one-line If with Else gives two and the Select gives
    // one: seven in all.
    ASSERT_EQ(body.size(), 7u);
    EXPECT_TRUE(dynamic_cast<IfConditionalC*>(body[0]));
    EXPECT_TRUE(dynamic_cast<ElseIfConditionalC*>(body[1]));
    EXPECT_TRUE(dynamic_cast<ElseConditionalC*>(body[2]));
    for (int i = 0; i < 3; i++) EXPECT_EQ(texts(static_cast<ObjectBlock*>(body[i])).size(), 1u);
    EXPECT_EQ(texts(static_cast<ObjectBlock*>(body[3])), (std::vector<std::string>{"y = 1"}));
    EXPECT_EQ(texts(static_cast<ObjectBlock*>(body[4])), (std::vector<std::string>{"y = 1"}));
    EXPECT_EQ(texts(static_cast<ObjectBlock*>(body[5])), (std::vector<std::string>{"y = 2"}));
    auto* choice = dynamic_cast<SwitchC*>(body[6]);
    ASSERT_TRUE(choice);
    std::vector<Object*> cases = children(choice);
    // "Case 1, 2" is written as two cases, which with Case Else makes three. The first is left
    // empty so that it falls through to the second, which holds the body.
    ASSERT_EQ(cases.size(), 3u);
    EXPECT_EQ(children(static_cast<ObjectBlock*>(cases[0])).size(), 0u);
    // A Visual Basic case never runs on into the next one, so the parser ends the body with a
    // break the source doesn't contain: the statement a, then the BreakStatementC. The default
    // case gets one too.
    EXPECT_EQ(children(static_cast<ObjectBlock*>(cases[1])).size(), 2u);
    EXPECT_TRUE(dynamic_cast<BreakStatementC*>(children(static_cast<ObjectBlock*>(cases[1]))[1]));
    ASSERT_TRUE(dynamic_cast<DefaultCaseC*>(cases[2]));
    EXPECT_TRUE(dynamic_cast<BreakStatementC*>(children(static_cast<ObjectBlock*>(cases[2])).back()));
}

TEST(ParserVBTest, LoopsJumpsAndFileStatements) {
    Parsed p = parseVB(
        "Sub S()\nFor i = 10 To 1 Step -1\nNext i\nFor Each ctl In Controls\nNext\nDo\nLoop While x < 3\n"
        "While x\nWend\nExit Sub\nOn Error Resume Next\nOn Error GoTo Handler\nReDim Preserve a(10)\n"
        "ReDim a(1 To 5)\nSet rs = New Recordset\nOpen f For Input As #1\nLine Input #1, s\nPrint #1, x\nClose #1\n"
        "Close\nEnd Sub\n");
    auto* sub = childOf<MethodC>(p.file);
    ASSERT_TRUE(sub);
    std::vector<Object*> body = children(sub);
    // Closing words such as Next, Loop and Wend add no entry of their own. "On Error GoTo Handler"
    // adds two, the text "On Error" and a goto, so everything after it is one index further on
    // than its place in the source.
    ASSERT_EQ(body.size(), 16u);
    auto* counted = dynamic_cast<ForLoopC*>(body[0]);
    ASSERT_TRUE(counted);
    // The loop's fields don't hold what their names suggest for a counted loop: m_condition is the
    // To limit and m_endExpression is the Step value, not a test and an increment.
    EXPECT_EQ(text(counted->m_initStatement), "i = 10");
    EXPECT_EQ(text(counted->m_condition), "1");
    EXPECT_EQ(text(counted->m_endExpression), "- 1");
    auto* each = dynamic_cast<ForLoopC*>(body[1]);
    ASSERT_TRUE(each);
    // For Each uses the same fields in another way: the collection goes to m_initStatement and the
    // loop variable to m_condition.
    EXPECT_EQ(text(each->m_initStatement), "Controls");
    EXPECT_EQ(text(each->m_condition), "ctl");
    auto* doLoop = dynamic_cast<DoLoopC*>(body[2]);
    ASSERT_TRUE(doLoop);
    // The condition comes from the closing "Loop While" line, so it can only be filled in once the
    // body has been read.
    EXPECT_EQ(text(doLoop->m_condition), "x < 3");
    EXPECT_TRUE(dynamic_cast<WhileLoopC*>(body[3]));
    EXPECT_TRUE(dynamic_cast<ReturnStatementC*>(body[4]));
    EXPECT_EQ(text(body[5]), "On Error Resume Next");
    EXPECT_EQ(text(body[6]), "On Error");
    EXPECT_TRUE(dynamic_cast<GotoStatementC*>(body[7]));
    // ReDim becomes a call on the array with both bounds spelled out. A single bound gets 0 as its
    // lower one, so a(10) gives (0, 10) and a(1 To 5) gives (1, 5). Preserve leaves no trace in
    // the text.
    EXPECT_EQ(text(body[8]), "a . ReDim(0, 10)");
    EXPECT_EQ(text(body[9]), "a . ReDim(1, 5)");
    auto* creation = rightOf<NewExpressionC>(body[10]);
    ASSERT_TRUE(creation);
    EXPECT_EQ(text(creation->m_dataType), "Recordset");
    auto* open = dynamic_cast<CallExpressionC*>(body[11]);
    ASSERT_TRUE(open);
    EXPECT_EQ(str(p.dictionary()->toString(open->m_name)), "Open");
    // File statements become plain calls: the # before the channel number is dropped, and "Line
    // Input" is shortened to Line. A Close without a channel is a call with no arguments.
    EXPECT_EQ(text(body[12]), "Line(1, s)");
    EXPECT_EQ(text(body[13]), "Print(1, x)");
    EXPECT_EQ(text(body[14]), "Close(1)");
    EXPECT_EQ(text(body[15]), "Close()");
}

TEST(ParserVBTest, DeclarationsAndTypes) {
    Parsed p = parseVB(
        "Private s As String * 20\nDim a(10) As Long\nDim b() As Long\nDim c(1 To 10) As Long\n"
        "Dim rs As New Recordset\nConst Max = 10\nConst Pi = 3.14\nConst Big = 5&\nConst Name = \"n\"\n"
        "Public Function Add(ByVal a As Integer, Optional ByRef b As Long = 0) As Long\nDim x As Integer\n"
        "End Function\nPrivate Declare Function GetTickCount Lib \"kernel32\" () As Long\n"
        "Type Point\nX As Long\nY As Long\nEnd Type\nEnum Color\nRed = 1\nGreen = 2\nEnd Enum\n"
        "Sub Do_Work()\nEnd Sub\n");
    std::vector<Object*> all = children(p.file);
    // The checks below go by position: the nine variables and constants take 0 to 8, Add is 9,
    // GetTickCount 10, Point 11 and Color 12. A declaration inserted into the source shifts those
    // after it.
    ASSERT_GE(all.size(), 14u);
    auto* s = dynamic_cast<VariableC*>(all[0]);
    ASSERT_TRUE(s);
    // The scope numbers can be read off these tests: Private gives 3, Public gives 1, and a Dim
    // inside a procedure gives 5. A Dim at file level gives 1, as the file-level declarations test
    // shows.
    EXPECT_EQ(s->m_scope, 3);
    EXPECT_TRUE(dynamic_cast<TypeString*>(s->m_type));
    auto* a = dynamic_cast<TypeArray*>(dynamic_cast<VariableC*>(all[1])->m_type);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->m_arraySize, 10);
    EXPECT_TRUE(dynamic_cast<TypeArray*>(dynamic_cast<VariableC*>(all[2])->m_type));
    auto* c = dynamic_cast<TypeArray*>(dynamic_cast<VariableC*>(all[3])->m_type);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->m_arraySize, 10);
    auto* rs = dynamic_cast<VariableInitializerC*>(all[4]);
    ASSERT_TRUE(rs);
    EXPECT_TRUE(dynamic_cast<NewExpressionC*>(rs->m_exp));
    // These constants have no As clause, so the type must come from the value: 10 and 5& give
    // TypeInteger, 3.14 gives TypeDouble and "n" gives TypeString. The helper returns null when
    // the entry is no initialized declaration, which fails the cast check that follows.
    auto typeOfConstant = [&](int i) {
        auto* declaration = dynamic_cast<VariableInitializerC*>(all[i]);
        return declaration && declaration->m_var ? declaration->m_var->m_type : nullptr;
    };
    EXPECT_TRUE(dynamic_cast<TypeInteger*>(typeOfConstant(5)));
    EXPECT_TRUE(dynamic_cast<TypeDouble*>(typeOfConstant(6)));
    EXPECT_TRUE(dynamic_cast<TypeInteger*>(typeOfConstant(7)));
    // The & suffix has moved into the constant's type, so the value itself is the bare 5.
    EXPECT_EQ(text(dynamic_cast<VariableInitializerC*>(all[7])->m_exp), "5");
    EXPECT_TRUE(dynamic_cast<TypeString*>(typeOfConstant(8)));

    auto* add = dynamic_cast<MethodC*>(all[9]);
    ASSERT_TRUE(add);
    EXPECT_EQ(add->m_scope, 1u);
    ASSERT_EQ(add->getParameterCount(), 2);
    // ByRef is expressed as a pointer type on the parameter. Optional and the default value don't
    // change the parameter count, which remains two.
    EXPECT_TRUE(dynamic_cast<TypePointer*>(add->m_params->getParameter(1)->m_type));
    EXPECT_TRUE(dynamic_cast<TypeInteger*>(add->m_returnType));
    auto* local = childOf<VariableC>(add);
    ASSERT_TRUE(local);
    EXPECT_EQ(local->m_scope, 5);
    EXPECT_TRUE(dynamic_cast<TypeShort*>(local->m_type));

    auto* tick = dynamic_cast<MethodC*>(all[10]);
    ASSERT_TRUE(tick);
    // A Declare has no body, so the method is marked as a declaration only. Its Lib clause is kept
    // as the method's first child, so the list of children isn't empty.
    EXPECT_TRUE(tick->m_declarationOnly);
    EXPECT_EQ(text(children(tick)[0]), "Lib \"kernel32\"");
    auto* point = dynamic_cast<ClassC*>(all[11]);
    ASSERT_TRUE(point);
    ASSERT_TRUE(point->m_fields);
    EXPECT_EQ(point->m_fields->getFieldCount(), 2);
    auto* color = dynamic_cast<EnumC*>(all[12]);
    ASSERT_TRUE(color);
    EXPECT_EQ(color->getValueCount(), 2);
    // An underscore names the event procedure's owner.
    NamespaceC* owner = p.file->getObjectPool()->findNamespace(p.dictionary()->getToken(String("Do")));
    ASSERT_TRUE(owner);
    ASSERT_TRUE(childOf<MethodC>(owner));
    EXPECT_EQ(str(p.dictionary()->toString(childOf<MethodC>(owner)->m_name)), "Work");
}

// Four tests below read this form. Besides the strings compared directly, the archive test counts
// its four control blocks and the tree test includes it in a fixed fingerprint, so an edit here
// must be carried through to them. The two Label1 blocks are there to make a control array, and
// the Font block to make a nested property group.
const char* const kForm =
    "VERSION 5.00\n"
    "Begin VB.Form frmMain\n"
    "   Caption         =   \"Ledger\"\n"
    "   ClientHeight    =   3090\n"
    "   ClientLeft      =   60\n"
    "   ClientTop       =   450\n"
    "   ClientWidth     =   4680\n"
    "   BeginProperty Font \n"
    "      Name            =   \"MS Sans Serif\"\n"
    "      Size            =   8.25\n"
    "      Charset         =   0\n"
    "      Weight          =   400\n"
    "   EndProperty\n"
    "   LinkTopic       =   \"Form1\"\n"
    "   ScaleHeight     =   3090\n"
    "   ScaleWidth      =   4680\n"
    "   StartUpPosition =   3  'Windows Default\n"
    "   Begin VB.TextBox T1 \n"
    "      Height          =   285\n"
    "      Left            =   240\n"
    "      TabIndex        =   0\n"
    "      Text            =   \"\"\n"
    "      Top             =   240\n"
    "      Width           =   2415\n"
    "   End\n"
    "   Begin VB.Label Label1 \n"
    "      Caption         =   \"Name:\"\n"
    "      Index           =   0\n"
    "   End\n"
    "   Begin VB.Label Label1 \n"
    "      Caption         =   \"Total:\"\n"
    "      Index           =   1\n"
    "   End\n"
    "   Begin VB.CommandButton cmdOK \n"
    "      Caption         =   \"OK\"\n"
    "      Default         =   -1  'True\n"
    "   End\n"
    "End\n"
    "Attribute VB_Name = \"frmMain\"\n"
    "Attribute VB_GlobalNameSpace = False\n"
    "Option Explicit\n"
    "Private Sub cmdOK_Click()\n"
    "    Unload Me\n"
    "End Sub\n"
    "Private Sub Form_Load()\n"
    "    T1.Text = \"\"\n"
    "End Sub\n";

TEST(ParserVBTest, FormWithFontControlsAndControlArray) {
    Parsed p = parseVB(kForm);
    auto* form = childOf<FormVB>(p.file);
    ASSERT_TRUE(form);
    // Asking twice must give the same text, so producing a node's text must not alter the node.
    EXPECT_EQ(text(form), text(form));
    EXPECT_EQ(str(p.dictionary()->toString(form->m_name)), "frmMain");
    EXPECT_EQ(str(p.dictionary()->toString(form->m_baseClass)), "VB.Form");
    EXPECT_FALSE(form->m_declarationOnly);
    // The form's own init holds its property lines and the font's init.
    MethodC* init = form->findMethod(p.dictionary()->getToken(String("init")));
    ASSERT_TRUE(init);
    EXPECT_EQ(text(childOf<AssignmentExpressionC>(init)), "Caption = \"Ledger\"");
    // The BeginProperty group is a method nested in the form's init, with the namespace Font. That
    // keeps its Name and Size apart from the form's own properties.
    auto* font = childOf<MethodC>(init);
    ASSERT_TRUE(font);
    ASSERT_TRUE(font->m_namespace);
    EXPECT_EQ(str(p.dictionary()->toString(font->m_namespace->m_name)), "Font");
    EXPECT_EQ(text(childOf<AssignmentExpressionC>(font)), "Name = \"MS Sans Serif\"");
    // The text box is a class of its own and a field of the form.
    auto* box = childOf<ControlVB>(form);
    ASSERT_TRUE(box);
    EXPECT_EQ(str(p.dictionary()->toString(box->m_name)), "T1");
    auto* field = dynamic_cast<VariableC*>(form->findField(p.dictionary()->getToken(String("T1"))));
    ASSERT_TRUE(field);
    EXPECT_EQ(text(field->m_type), "VB . TextBox");
    MethodC* boxInit = box->findMethod(p.dictionary()->getToken(String("init")));
    ASSERT_TRUE(boxInit);
    EXPECT_EQ(boxInit->getParent(), box);
    // One init node stands in two lists: among the control's members and among the statements of
    // the form's init. Its parent remains the control, so the parent link alone doesn't show that
    // the form's init holds it too.
    bool inFormInit = false;
    for (Object* statement : children(init)) inFormInit |= statement == boxInit;
    EXPECT_TRUE(inFormInit);
    // Two blocks of one name make an array of two.
    auto* labels = dynamic_cast<VariableC*>(form->findField(p.dictionary()->getToken(String("Label1"))));
    ASSERT_TRUE(labels);
    auto* array = dynamic_cast<TypeArray*>(labels->m_type);
    ASSERT_TRUE(array) << text(labels->m_type);
    EXPECT_EQ(array->m_arraySize, 2);
    // Settings go to init_static; event procedures to their owners.
    MethodC* settings = form->findMethod(p.dictionary()->getToken(String("init_static")));
    ASSERT_TRUE(settings);
    // The attributes come out in the reverse of their source order, VB_GlobalNameSpace before
    // VB_Name, and the option follows them. "Option Explicit" is turned into the assignment
    // Explicit = True.
    EXPECT_EQ(texts(settings), (std::vector<std::string>{"VB_GlobalNameSpace = False", "VB_Name = \"frmMain\"",
                                                         "Explicit = True"}));
    // The control block was read before its event procedure, so the name cmdOK already leads to
    // the control's class and Click is added there. In the test with the name K the procedure
    // comes first, and the result is a plain namespace.
    auto* ok = dynamic_cast<ClassC*>(p.file->getObjectPool()->findNamespace(p.dictionary()->getToken(String("cmdOK"))));
    ASSERT_TRUE(ok);
    EXPECT_TRUE(ok->findMethod(p.dictionary()->getToken(String("Click"))));
    // Form_Load goes by the fixed word Form and not by the form's name, so Load must be found in
    // frmMain although no owner called Form was declared.
    EXPECT_TRUE(form->findMethod(p.dictionary()->getToken(String("Load"))));
}

// The second block turns the field into an array of 2; the third must raise that count to 3 rather
// than wrap the array in another one. The blocks have no Index lines, so the size comes from the
// repeated name alone.
TEST(ParserVBTest, ThirdBlockOfANameMakesThree) {
    Parsed p = parseVB(
        "Begin VB.Form F\nBegin VB.Label L\nEnd\nBegin VB.Label L\nEnd\nBegin VB.Label L\nEnd\nEnd\n");
    auto* form = childOf<FormVB>(p.file);
    ASSERT_TRUE(form);
    auto* field = dynamic_cast<VariableC*>(form->findField(p.dictionary()->getToken(String("L"))));
    ASSERT_TRUE(field);
    auto* array = dynamic_cast<TypeArray*>(field->m_type);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->m_arraySize, 3);
}

// An event procedure made the namespace K before a block named K: the pool
// keeps that namespace, which holds the procedure, and the block is a
// control of its own beside it.
TEST(ParserVBTest, ABlockNamedLikeAnEventProceduresOwnerLeavesItsNamespace) {
    Parsed p = parseVB("Sub K_C()\nEnd Sub\nBegin VB.Label K\nEnd\n");
    NamespaceC* k = p.file->getObjectPool()->findNamespace(p.dictionary()->getToken(String("K")));
    ASSERT_TRUE(k);
    EXPECT_FALSE(dynamic_cast<ClassC*>(k));
    auto* procedure = childOf<MethodC>(k);
    ASSERT_TRUE(procedure);
    EXPECT_EQ(str(p.dictionary()->toString(procedure->m_name)), "C");
    EXPECT_EQ(procedure->getParent(), k);
    // The label is looked up as a child of the file, because a search of the pool for K leads to
    // the namespace.
    auto* label = childOf<ControlVB>(p.file);
    ASSERT_TRUE(label);
    EXPECT_EQ(str(p.dictionary()->toString(label->m_name)), "K");
}

TEST(ParserVBTest, ClassModuleWithProperties) {
    Parsed p = parseVB(
        "VERSION 1.0 CLASS\nBEGIN\n  MultiUse = -1  'True\n  Persistable = 0  'NotPersistable\nEND\n"
        "Attribute VB_Name = \"Account\"\nAttribute VB_Exposed = False\nOption Explicit\nImplements IAccount\n"
        "Private mBalance As Currency\n"
        "Public Property Get Balance() As Currency\n    Balance = mBalance\nEnd Property\n"
        "Public Property Let Balance(ByVal v As Currency)\n    mBalance = v\nEnd Property\n"
        "Private Property Get X()\nEnd Property\n");
    auto* account = childOf<ClassVB>(p.file);
    ASSERT_TRUE(account);
    EXPECT_EQ(str(p.dictionary()->toString(account->m_name)), "Account");
    EXPECT_EQ(texts(account).size() >= 2, true);
    MethodC* settings = account->findMethod(p.dictionary()->getToken(String("init_static")));
    ASSERT_TRUE(settings);
    // A class module treats its header as a form does: attributes in reverse order, then the
    // option, all in init_static of the main class.
    EXPECT_EQ(texts(settings),
              (std::vector<std::string>{"VB_Exposed = False", "VB_Name = \"Account\"", "Explicit = True"}));
    EXPECT_EQ(account->m_interfaces.size(), 1);
    // Property Get and Property Let give two methods of one name. The members are therefore walked
    // and counted, since a search by name returns a single method and couldn't show that both are
    // there.
    int balances = 0;
    for (Object* child : children(account))
        if (auto* method = dynamic_cast<MethodC*>(child);
            method && str(p.dictionary()->toString(method->m_name)) == "Balance") {
            balances++;
            EXPECT_EQ(method->m_scope, 1u);
        }
    EXPECT_EQ(balances, 2);
    // The file lists the procedures at its own level too. Its first two methods are the Balance
    // pair, so index 2 is the Private property X.
    auto* x = childOf<MethodC>(p.file, 2);
    ASSERT_TRUE(x);
    EXPECT_EQ(x->m_scope, 3u);
    ASSERT_TRUE(account->m_fields);
    EXPECT_EQ(account->m_fields->getFieldCount(), 1);
}

TEST(ParserVBTest, ModuleHasNoMainClass) {
    Parsed p = parseVB(
        "Attribute VB_Name = \"Globals\"\nOption Explicit\n"
        "Public Declare Function GetTickCount Lib \"kernel32\" () As Long\n"
        "Public Sub SaveLog(ByVal path As String)\n"
        "    Dim f As Integer\n    On Error GoTo Failed\n    f = FreeFile\n"
        "    Open path For Append As #f\n    Print #f, Now\n    Close #f\n    Exit Sub\n"
        "Failed:\n    Resume Next\nEnd Sub\n");
    // Without a form or class header there is no main class to hold an init_static, so the
    // Attribute and Option lines stay in the file as statements with their source text.
    EXPECT_FALSE(childOf<ClassVB>(p.file));
    std::vector<Object*> all = children(p.file);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(text(all[0]), "Attribute VB_Name = \"Globals\"");
    EXPECT_EQ(text(all[1]), "Option Explicit");
    auto* save = dynamic_cast<MethodC*>(all[3]);
    ASSERT_TRUE(save);
    // The ten entries are the Dim, two for On Error GoTo, the assignment to f, Open, Print, Close,
    // Exit Sub, the label and Resume Next. Open is therefore at 4 and the label at 8.
    ASSERT_EQ(children(save).size(), 10u);
    // The source names no sharing mode, yet the call has four arguments: Shared is filled in
    // between the mode and the channel.
    EXPECT_EQ(text(children(save)[4]), "Open(path, Append, Shared, f)");
    EXPECT_TRUE(dynamic_cast<LabelStatementC*>(children(save)[8]));
    EXPECT_TRUE(dynamic_cast<ContinueLabelStatementC*>(children(save)[9]));
}

TEST(ParserVBTest, CommentsFollowTheirStatements) {
    Parsed p = parseVB("x = 1 ' note\n' one\n' two\ny = 2\n");
    std::vector<Object*> all = children(p.file);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_TRUE(dynamic_cast<AssignmentExpressionC*>(all[0]));
    auto* comment = dynamic_cast<ObjectComment*>(all[1]);
    ASSERT_TRUE(comment);
    // The trailing note and the two comment lines after it are gathered into one node behind the
    // assignment. That is why there are three children and not five.
    EXPECT_EQ(comment->m_comments.getCount(), 3);
    EXPECT_TRUE(dynamic_cast<AssignmentExpressionC*>(all[2]));
}

TEST(ParserVBTest, FileLevelDeclarationsGuidBlocksAndOptions) {
    Parsed p = parseVB("Begin {C62A69F0-16DC-11CE-9E98-00AA00574A4F} Designer\nEnd\nDim count As Integer\n"
                       "Option Base 1\n");
    auto* designer = childOf<ControlVB>(p.file);
    ASSERT_TRUE(designer) << "a braced class identifier is one token naming a control";
    EXPECT_TRUE(designer->m_baseClass.isGroupType());
    // This file has neither a form nor a class header, so the control block acts as the main class
    // and takes in the Dim that follows its End.
    auto* count = dynamic_cast<VariableC*>(designer->findField(p.dictionary()->getToken(String("count"))));
    ASSERT_TRUE(count) << "the main class holds file-level declarations";
    EXPECT_EQ(count->m_scope, 1);
    MethodC* settings = designer->findMethod(p.dictionary()->getToken(String("init_static")));
    ASSERT_TRUE(settings);
    // "Option Base 1" ends up in two places: the word Base becomes a setting with the value True,
    // and the 1 remains as the last statement of the file.
    EXPECT_EQ(texts(settings), (std::vector<std::string>{"Base = True"}));
    EXPECT_EQ(text(children(p.file).back()), "1");
}

// Every node's text and class, depth first; a method's text shows whether
// its parent link is still its class.
void collectTexts(Object* node, std::vector<std::string>& out) {
    out.push_back(text(node) + "|" + str(node->getClass()->getClassName()));
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    if (!collection || !collection->hasChildren()) return;
    SmartObject<VectorObject> all = collection->getChildren();
    for (int i = 0; i < all->size(); i++) collectTexts(static_cast<Object*>(all->get(i)), out);
}

// A parsed form saved as the result cache saves it reads back whole.
TEST(ParserVBTest, ParsedFormsSurviveTheArchive) {
    Parsed p = parseVB(kForm);
    std::string bytes;
    {
        // The inner block destroys the writing archive before the second one starts to read the
        // same bytes.
        Archive ar(new BytesMedium(&bytes), String("form.obj"), 0);
        ar.writeObject(p.file.get());
    }
    Archive ar(new BytesMedium(&bytes), String("form.obj"), Archive::kLoading);
    SmartObject<ObjectFileC> loaded =
        SmartObject<ObjectFileC>::adopt(static_cast<ObjectFileC*>(ar.readObject(&ObjectFileC::s_class)));
    // The read asks only for an ObjectFileC, so this checks that the Visual Basic class itself was
    // restored and not just its base.
    ASSERT_TRUE(dynamic_cast<ObjectFileVB*>(loaded.get()));
    std::vector<std::string> before;
    std::vector<std::string> after;
    collectTexts(p.file, before);
    collectTexts(loaded, after);
    // Comparing whole lists catches a lost, added or reordered node as well as a changed text or
    // class.
    EXPECT_EQ(after, before);
    // Each "init" of a control (a control array's two blocks included) stands
    // in its class and in the enclosing "init", and keeps its class as parent.
    auto* form = childOf<FormVB>(loaded.get());
    ASSERT_TRUE(form);
    // The token comes from the loaded file's own dictionary, since the names in the loaded tree
    // are compared with it.
    Token init = loaded->getDictionary()->getToken(String("init"));
    int controls = 0;
    for (Object* child : children(form)) {
        auto* control = dynamic_cast<ControlVB*>(child);
        if (!control) continue;
        ++controls;
        for (Object* member : children(control)) {
            auto* method = dynamic_cast<MethodC*>(member);
            // Other methods, such as the Click procedure in cmdOK, are passed over; only the inits
            // are expected to be shared with the enclosing init.
            if (!method || !method->m_name.equals(init)) continue;
            EXPECT_EQ(method->getParent(), control) << text(control);
            EXPECT_EQ(text(method), "init()") << text(control);
        }
    }
    EXPECT_EQ(controls, 4);  // T1, both blocks of Label1, cmdOK
    MethodC* formInit = form->findMethod(init);
    ASSERT_TRUE(formInit);
    EXPECT_EQ(formInit->getParent(), form);
}

// "View Formatted" writes a parsed Visual Basic file as Java and as C++.
TEST(ParserVBTest, ParsedFilesWriteAsJavaAndCpp) {
    // The formatters are created below by class name through the runtime, so their classes have to
    // be registered first.
    registerFormaterCppClasses();
    registerFormaterJavaClasses();
    const char* const sources[] = {
        kForm,
        "VERSION 1.0 CLASS\nBEGIN\nMultiUse = -1\nEND\nAttribute VB_Name = \"A\"\nPrivate m As Long\n"
        "Public Function F(ByVal x As Integer) As Long\nSelect Case x\nCase 1, 2\nF = 1\nCase Else\nF = 2\nEnd Select\n"
        "For i = 1 To 10 Step 2\nIf i > x Then Exit For Else m = m + i\nNext\nWith m\n.Value = 1\nEnd With\n"
        "End Function\n",
        "Type P\nX As Long\nEnd Type\nEnum E\nA = 1\nB\nEnd Enum\nPublic Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)\n"
        "Sub Main()\nDim rs As New Recordset\nReDim a(1 To 5)\nOpen \"f\" For Input As #1\nDo\nLoop Until EOF(1)\n"
        "On Error Resume Next\nEnd Sub\n",
    };
    for (const char* source : sources) {
        Parsed p = parseVB(source);
        for (const char* name : {"FormaterJava", "FormaterCpp"}) {
            SmartObject<Object> made = globalRuntime()->createObject(String(name));
            ASSERT_TRUE(made) << name;
            SmartObject<FormaterCode> formater(static_cast<FormaterCode*>(made.get()));
            OutputStreamPtr out = newByteArrayStream();
            // Only success is checked, not the text written. The sources are picked to take both
            // formatters through forms, classes, types, enums, loops and file statements.
            EXPECT_TRUE(formater->format(p.file.get(), out.get())) << name;
            // The stream was declared after the formatter and is therefore destroyed before it.
            // Detaching it here keeps the writer from holding a stream that is already gone.
            formater->getWriter().setOutput(nullptr);
        }
    }
}

// Blocks, calls and parameter lists give back their lists' spare room as
// they are read, and the model's pools take more objects a block: the
// trees are still, node for node and field for field, the ones the parser
// made before (fingerprints taken from that parser).
TEST(ParserVBTest, TreesAreTheSameAsBeforeTheirListsWereTrimmed) {
    const std::string sources[] = {
        kForm,
        "VERSION 1.0 CLASS\nBEGIN\nMultiUse = -1\nEND\nAttribute VB_Name = \"A\"\nPrivate m As Long\n"
        "Public Function F(ByVal x As Integer, y, ParamArray z()) As Long\nSelect Case x\nCase 1, 2\nF = 1\n"
        "Case Else\nF = 2\nEnd Select\nFor i = 1 To 10 Step 2\nIf i > x Then Exit For Else m = m + i\nNext\n"
        "With m\n.Value = 1\nEnd With\nCall G(1, 2, 3)\nIf x Then\nEnd If\nEnd Function\n",
        "Type P\nX As Long\nY As Long\nEnd Type\nEnum E\nA = 1\nB\nEnd Enum\n"
        "Public Declare Sub Sleep Lib \"kernel32\" (ByVal ms As Long)\nSub Main()\nDim rs As New Recordset\n"
        "ReDim a(1 To 5)\nOpen \"f\" For Input As #1\nDo\nLoop Until EOF(1)\nOn Error Resume Next\n"
        "Print #1, a; b, c\nEnd Sub\n",
        units::joined(40, [](int i) { return units::vbProcedure(i, "\n"); }),
    };
    uint64_t trees = fingerprint::ofTrees(sources, parseVB, &Parsed::file);
    // One number stands for the trees of all four sources, so a mismatch shows that something
    // changed but not where. An intended change to the parser or to a source, kForm included,
    // needs a new value, which the failure message prints in hexadecimal.
    EXPECT_EQ(trees, 0xfeb7e0a714c3c689ull) << std::hex << trees;
}

TEST(ParserVBTest, BranchAndLoopEdges) {
    Parsed p = parseVB(
        "Sub S()\nIf x > 0 Then ' note\ny = 1\nEnd If\nSelect Case n\nCase 1 To 5\na\nEnd Select\n"
        "For i = 1 To 3\nFor j = 1 To 3\nNext j, i\nNext i\nDo\nx = 1\nLoop\nOn Error GoTo 0\nEnd Sub\n");
    auto* sub = childOf<MethodC>(p.file);
    ASSERT_TRUE(sub);
    std::vector<Object*> body = children(sub);
    // On Error GoTo 0 counts twice, so the If, the Select, the outer For, the Do and that pair
    // make six. The inner For is a child of the outer one.
    ASSERT_EQ(body.size(), 6u);
    auto* branch = dynamic_cast<IfConditionalC*>(body[0]);
    ASSERT_TRUE(branch);
    // A comment after Then doesn't turn the line into a one-line If: the block stays open until
    // End If, with the comment as its first child and y = 1 as its second.
    ASSERT_EQ(children(branch).size(), 2u);
    EXPECT_TRUE(dynamic_cast<ObjectComment*>(children(branch)[0]));
    auto* range = childOf<SwitchCaseC>(dynamic_cast<SwitchC*>(body[1]));
    ASSERT_TRUE(range);
    // Only the lower bound of "1 To 5" becomes the condition. The remainder, "To 5", is the first
    // statement in the case, ahead of the body.
    EXPECT_EQ(text(range->m_condition), "1");
    EXPECT_EQ(text(children(range)[0]), "To 5");
    auto* outer = dynamic_cast<ForLoopC*>(body[2]);
    ASSERT_TRUE(outer);
    // "Next j, i" closes just the inner loop. What is left, ", i", becomes a statement of the
    // outer loop, which the separate "Next i" then closes.
    EXPECT_EQ(texts(outer).back(), ", i");
    auto* doLoop = dynamic_cast<DoLoopC*>(body[3]);
    ASSERT_TRUE(doLoop);
    // A Do without While or Until has no condition at all, so code that reads m_condition must
    // expect null.
    EXPECT_FALSE(doLoop->m_condition);
    EXPECT_EQ(text(body[4]), "On Error");
    auto* jump = dynamic_cast<GotoStatementC*>(body[5]);
    ASSERT_TRUE(jump);
    // The 0 that switches error handling off in Visual Basic is kept as an ordinary label name, so
    // the goto looks like a jump to a label called 0.
    EXPECT_EQ(str(p.dictionary()->toString(jump->m_label)), "0");
}

// Whether a statement of that text stands anywhere in the tree.
bool holds(ObjectBlock* block, const std::string& wanted) {
    for (Object* child : children(block)) {
        if (text(child) == wanted) return true;
        if (auto* inner = dynamic_cast<ObjectBlock*>(child); inner && holds(inner, wanted)) return true;
    }
    return false;
}

// Words that close blocks never end the file early, and nothing deep
// exhausts the stack.
TEST(ParserVBTest, StrayClosingWordsKeepTheRestOfTheFile) {
    for (const char* stray : {"Next", "Wend", "EndProperty", "END", "Else", "ElseIf a Then", "End", "End Sub",
                              "Loop", "Case 1", "End Select"}) {
        Parsed p = parseVB(std::string(stray) + "\nx = 1\n");
        std::vector<Object*> all = children(p.file);
        ASSERT_FALSE(all.empty()) << stray;
        // Some of these words, such as Else or Case, may open a block that takes in the next line,
        // so the statement is searched for at any depth rather than expected at the top.
        EXPECT_TRUE(holds(p.file, "x = 1")) << stray;
        // A stray "End Sub" in particular must not leave a method as the first entry of the file.
        EXPECT_FALSE(dynamic_cast<MethodC*>(all[0])) << stray;
    }
}

TEST(ParserVBTest, DeepNestingStaysBounded) {
    // This local string hides the helper text() for the rest of the test, so the helper can't be
    // called here.
    std::string text;
    // Four kinds of depth follow in one source: 5000 one-line Ifs inside each other, 3000 Do
    // blocks that are never closed, thousands of open parentheses, and a member chain after them.
    // The test asks only that parsing returns a file; the shape of the tree isn't checked.
    for (int i = 0; i < 5000; i++) text += "If a Then ";
    text += "x = 1\n";
    for (int i = 0; i < 3000; i++) text += "Do\n";
    text += "y = (((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((1";
    for (int i = 0; i < 3000; i++) text += "(";
    text += "\nz = a.b.c.d.e\n";
    Parsed p = parseVB(text);
    EXPECT_TRUE(p.file);
}

}  // namespace

namespace {

// A stray escape or delete byte (a pasted terminal sequence, a mistyped
// key) is text of its statement: the file is read whole, with the
// statements after it.
TEST(ParserVBTest, StrayControlBytesKeepTheFile) {
    for (const char* stray : {"\x1b", "\x7f", "\x1b[0m"}) {
        // The stray bytes are placed twice, inside a string literal and directly after the name z,
        // since the tokenizer meets them in different states there. The statements before and
        // after show that reading neither stopped nor lost its place.
        Parsed p = parseVB("Attribute VB_Name = \"Module1\"\nx = 1\ny = \"a" + std::string(stray) + "\"\nz" +
                           stray + " = 2\nw = 3\n");
        ASSERT_TRUE(p.file) << stray;
        EXPECT_TRUE(holds(p.file, "x = 1")) << stray;
        EXPECT_TRUE(holds(p.file, "w = 3")) << stray;
    }
}

}  // namespace
