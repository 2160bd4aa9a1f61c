// Text forms of statements, expressions, control constructs and
// preprocessor directives: each case builds a model in code, as a parser or
// decompiler would, and names the source text the formatters will write.
#include <cctype>
#include <functional>

#include "ExpressionKit.h"
#include "props/ObjectValue.h"

namespace StatementTextTestLocal {

namespace {

using Kit = ExpressionKit;
using Build = std::function<SmartObject<Object>(const Kit&)>;

// One row of the table. The name is printed on failure and also becomes the test's name through
// caseName, so two rows must still differ after blanks and punctuation are dropped and words
// capitalized. GoogleTest refuses duplicate names in one instantiation.
struct TextCase {
    const char* name;
    // Runs inside the test body, not when the table is set up, so the nodes are made by a kit that
    // already works with the row's dictionary.
    Build build;
    // Compared exactly, blanks included: the access label ends in one ("protected ") and the
    // conditional expression both starts and ends with one.
    const char* expected;
    // Rows that give three values get this default. A fourth value picks another dictionary, which
    // is how the same node can be expected as "this->x" in one row and "this.x" in another.
    const char* dictionary = "TokenDictionaryCpp";
};

// Wraps a typed node as the plain object type that Build returns. The count sits in the object
// itself, so a second holder can be made from the raw pointer, and the node outlives the typed
// holder that the builder's lambda drops on return.
template <class T>
SmartObject<Object> obj(const SmartObject<T>& node) {
    return SmartObject<Object>(node.get());
}

// a + b
SmartObject<ArithmeticExpressionC> sum(const Kit& k) {
    // Shared as the operand that shows parentheses: "(a + b) * c" on one side of a product, "c *
    // (a + b)" on the other, but a bare "a + b" after an assignment or inside sizeof.
    return k.binary<ArithmeticExpressionC>(k.id("a"), OperatorId::kPlus, k.id("b"));
}

// Serves both as a loop condition, where it stays bare ("while ( i < n )"), and as an operand of a
// logical expression, where it is enclosed ("(a < b) && (c < d)").
SmartObject<LogicalExpressionC> less(const Kit& k, const char* left, const char* right) {
    return k.binary<LogicalExpressionC>(k.id(left), OperatorId::kLess, k.id(right));
}

// ( c ) ? ( 1 ) : ( 2 )
SmartObject<QuestionExpressionC> choice(const Kit& k) {
    // The conditional writes parentheses around its three parts itself, even around a name or a
    // number, and puts a blank before and after the whole. Under a negation those outer blanks
    // stay inside the added parentheses, giving "!( ( c ) ? ( 1 ) : ( 2 ) )".
    SmartObject<QuestionExpressionC> q = k.make<QuestionExpressionC>();
    q->setCondition(k.id("c"));
    q->setValueTrue(k.number(1));
    q->setValueFalse(k.number(2));
    return q;
}

// One node for four rows that differ in their dictionary: C and Cpp join with an arrow, Java and
// CSharp with a dot. The node carries no operator token of its own here, so the separator has to
// come from the dictionary.
SmartObject<ThisIdentifierC> thisX(const Kit& k) { return k.m.named<ThisIdentifierC>("x"); }

// The call counterpart of thisX, with an empty argument list: "this->g()" under the Cpp dictionary
// and "this.g()" under the Java one.
SmartObject<ThisCallC> thisCall(const Kit& k) { return k.call<ThisCallC>("g", {}); }

// Builds a member access whose separator, unlike that of thisX, is a token stored in the node.
// Without that token nothing is put in its place, and object and name run together as "pnext".
SmartObject<ObjectIdentifierC> member(const Kit& k, bool withOperator) {
    SmartObject<ObjectIdentifierC> node = k.m.named<ObjectIdentifierC>("next");
    // The object in front of the name is kept in m_namespace; it is the "p" of "p->next".
    k.own(node->m_namespace, k.id("p"));
    if (withOperator) node->m_operator = k.m.op(OperatorId::kArrow);
    return node;
}

// Two dimensions, a constant and a name, each written in its own brackets in the order added: "new
// int[3][n]". The initializer row reuses this node to show that the dimensions disappear from the
// text once an initializer is set.
SmartObject<NewArrayExpressionC> newIntArray(const Kit& k) {
    SmartObject<NewArrayExpressionC> node = k.make<NewArrayExpressionC>();
    k.own(node->m_dataType, k.m.type("int"));
    node->m_arrays.add(k.number(3));
    node->m_arrays.add(k.id("n"));
    return node;
}

// Takes the initial statement as a plain object because rows pass either an assignment or a
// variable declaration. The caller may pass a temporary: it lives until the call's full expression
// ends, and by then the loop has to hold it itself.
SmartObject<ForLoopC> forLoop(const Kit& k, Object* init) {
    SmartObject<ForLoopC> loop = k.conditional<ForLoopC>(less(k, "i", "n"));
    loop->setInitStatement(init);
    // The postfix form writes a blank before its operator, so the last part reads "i ++" and the
    // whole loop "for (i = 0;i < n;i ++)", with no blank after the semicolons.
    loop->setEndExpression(k.unary<PostUnaryExpressionC>(OperatorId::kIncrement, k.id("i")));
    return loop;
}

// A directive with keyword and name but no parameters or body, which reads "#define MAX". The
// parameter row starts from the same node and adds its list to it.
SmartObject<DefinePre> define(const Kit& k) {
    SmartObject<DefinePre> node = k.make<DefinePre>();
    // The keyword token has to be set by hand; it is looked up in the builder's dictionary by its
    // spelling, with the hash sign included.
    node->m_preKeyword = k.m.dictionary()->getPreToken(String("#define"));
    node->setName(k.m.token("MAX"));
    return node;
}

// The file name token is passed without delimiters. The flag given to setFileName selects them:
// angle brackets for stdio.h, double quotes for app.h.
SmartObject<IncludePre> include(const Kit& k, bool system) {
    SmartObject<IncludePre> node = k.make<IncludePre>();
    node->m_preKeyword = k.m.dictionary()->getPreToken(String("#include"));
    node->setFileName(k.m.token(system ? "stdio.h" : "app.h"), system);
    return node;
}

// Each row is tested with a builder of its own, so rows share no nodes and their order does not
// affect results. Several rows fix the text of incomplete nodes, such as an if without condition,
// so that a missing part is left out or replaced by fixed text instead of stopping the formatter.
const TextCase s_cases[] = {
    // Simple statements
    {"empty statement", [](const Kit& k) { return obj(k.make<EmptyStatementC>()); }, ""},
    {"plain keyword statement", [](const Kit& k) { return obj(k.make<KeywordStatementC>()); }, ""},
    {"block start", [](const Kit& k) { return obj(k.make<BlockStartC>()); }, "{"},
    {"block end", [](const Kit& k) { return obj(k.make<BlockEndC>()); }, "}"},
    {"break", [](const Kit& k) { return obj(k.make<BreakStatementC>()); }, "break"},
    {"break to a label", [](const Kit& k) { return obj(k.labelled<BreakLabelStatementC>("outer")); }, "break outer"},
    {"continue", [](const Kit& k) { return obj(k.make<ContinueStatementC>()); }, "continue"},
    {"continue to a label", [](const Kit& k) { return obj(k.labelled<ContinueLabelStatementC>("outer")); },
     "continue outer"},
    {"access label", [](const Kit& k) { return obj(k.m.label(KeywordId::kProtected)); }, "protected "},
    {"label", [](const Kit& k) { return obj(k.labelled<LabelStatementC>("done")); }, "done :"},
    {"goto", [](const Kit& k) { return obj(k.labelled<GotoStatementC>("done")); }, "goto done"},
    {"bare return", [](const Kit& k) { return obj(k.make<ReturnStatementC>()); }, "return"},
    {"return of a value", [](const Kit& k) { return obj(k.keywordStatement<ReturnStatementC>(k.id("x"))); }, "return x"},
    {"keyword statement without keyword",
     [](const Kit& k) { return obj(k.keywordStatement<KeywordExpressionStatementC>(k.id("x"))); }, " x"},
    {"throw", [](const Kit& k) { return obj(k.keywordStatement<ThrowStatementC>(k.id("e"))); }, "throw e"},
    {"delete", [](const Kit& k) { return obj(k.keywordStatement<DeleteStatementC>(k.id("p"))); }, "delete p"},
    {"delete of an array", [](const Kit& k) { return obj(k.keywordStatement<DeleteArrayStatementC>(k.id("p"))); },
     "delete [] p"},

    // Identifiers and constants
    {"unparsed tokens",
     [](const Kit& k) {
         // The tokens are not parsed into operands; they are written in order with one blank
         // between them, which is why the result looks like a real sum.
         SmartObject<UnknownExpressionC> node = k.make<UnknownExpressionC>();
         node->setTokens(k.m.dictionary(), k.m.tokens({"a", "+", "b"}));
         return obj(node);
     },
     "a + b"},
    {"unbound method reference", [](const Kit& k) { return obj(k.make<MethodIdentifierC>()); }, "unknown_method"},
    {"method reference",
     [](const Kit& k) {
         // The text is taken here, while this local still holds the method, and is returned as a
         // string object. What the test body reads later therefore does not depend on m_method,
         // which is assigned directly and not through own.
         SmartObject<MethodC> run = k.m.method("run");
         SmartObject<MethodIdentifierC> node = k.make<MethodIdentifierC>();
         node->m_method = run;
         return SmartObject<Object>(makeObject<ObjectString>(node->toString()));
     },
     "run"},
    {"indexed name",
     [](const Kit& k) {
         // Each addIndex call adds one bracket pair after the name, in call order: i then j gives
         // "a[i][j]". With no index the text is the bare name, as the next row shows.
         SmartObject<ArrayIdentifierC> node = k.m.named<ArrayIdentifierC>("a");
         node->addIndex(k.id("i"));
         node->addIndex(k.id("j"));
         return obj(node);
     },
     "a[i][j]"},
    {"indexed name without index", [](const Kit& k) { return obj(k.m.named<ArrayIdentifierC>("a")); }, "a"},
    {"global name", [](const Kit& k) { return obj(k.m.named<GlobalIdentifierC>("f")); }, "::f"},
    {"address of a name", [](const Kit& k) { return obj(k.m.named<PointerIdentifierC>("v")); }, "&v"},
    {"this member in Cpp", [](const Kit& k) { return obj(thisX(k)); }, "this->x"},
    {"this member in C", [](const Kit& k) { return obj(thisX(k)); }, "this->x", "TokenDictionaryC"},
    {"this member in Java", [](const Kit& k) { return obj(thisX(k)); }, "this.x", "TokenDictionaryJava"},
    {"this member in CSharp", [](const Kit& k) { return obj(thisX(k)); }, "this.x", "TokenDictionaryCSharp"},
    {"super member in Java", [](const Kit& k) { return obj(k.m.named<SuperIdentifierC>("x")); }, "super.x",
     "TokenDictionaryJava"},
    {"member of an object", [](const Kit& k) { return obj(member(k, true)); }, "p->next"},
    {"member without operator token", [](const Kit& k) { return obj(member(k, false)); }, "pnext"},
    {"negative integer", [](const Kit& k) { return obj(k.number(-5)); }, "-5"},
    {"string literal of the executable model",
     [](const Kit&) { return SmartObject<Object>(makeObject<ConstantStringC>(String("Hello"))); }, "Hello"},
    {"indexed call result",
     [](const Kit& k) {
         // Where ArrayIdentifierC indexes a name, this node indexes an expression kept in
         // m_object, here a call. The call is not enclosed, so the index follows its closing
         // parenthesis directly.
         SmartObject<ArrayElementC> node = k.make<ArrayElementC>();
         k.own(node->m_object, k.call("f", {k.id("x")}));
         node->addIndex(k.number(2));
         return obj(node);
     },
     "f(x)[2]"},
    {"anonymous class",
     [](const Kit& k) {
         // Only the class name reaches the text; the body is written as the fixed "{ ... }". With
         // no class set, the next row expects an empty text and not a nameless class.
         SmartObject<ClassExpressionC> node = k.make<ClassExpressionC>();
         k.own(node->m_class, k.m.named<ClassC>("Runnable"));
         return obj(node);
     },
     "class Runnable{ ... }"},
    {"anonymous class without class", [](const Kit& k) { return obj(k.make<ClassExpressionC>()); }, ""},

    // Operators: parentheses by the operands' classes
    {"sum on the left of a product",
     [](const Kit& k) { return obj(k.binary<ArithmeticExpressionC>(sum(k), OperatorId::kStar, k.id("c"))); },
     "(a + b) * c"},
    {"sum on the right of a product",
     [](const Kit& k) { return obj(k.binary<ArithmeticExpressionC>(k.id("c"), OperatorId::kStar, sum(k))); },
     "c * (a + b)"},
    {"product inside a sum, whatever the precedence",
     [](const Kit& k) {
         // The product is enclosed although multiplication binds tighter than addition, because
         // the choice goes by the operand's class alone. A formatter that started to weigh
         // precedence would write "a * b + c" and fail here.
         auto product = k.binary<ArithmeticExpressionC>(k.id("a"), OperatorId::kStar, k.id("b"));
         return obj(k.binary<ArithmeticExpressionC>(product, OperatorId::kPlus, k.id("c")));
     },
     "(a * b) + c"},
    {"assignment takes no parentheses",
     [](const Kit& k) { return obj(k.binary<AssignmentExpressionC>(k.id("x"), OperatorId::kAssign, sum(k))); },
     "x = a + b"},
    {"member reference without blanks",
     [](const Kit& k) { return obj(k.binary<ReferenceExpressionC>(k.id("p"), OperatorId::kDot, k.id("q"))); }, "p.q"},
    {"member of a sum",
     [](const Kit& k) { return obj(k.binary<ReferenceExpressionC>(sum(k), OperatorId::kDot, k.id("q"))); },
     "(a + b).q"},
    {"member reference as an operand is not enclosed",
     [](const Kit& k) {
         // ReferenceExpressionC is the operator class that stays bare as an operand, and it writes
         // its operator without blanks. Hence "p->q + 1" and not "(p->q) + 1".
         auto ref = k.binary<ReferenceExpressionC>(k.id("p"), OperatorId::kArrow, k.id("q"));
         return obj(k.binary<ArithmeticExpressionC>(ref, OperatorId::kPlus, k.number(1)));
     },
     "p->q + 1"},
    {"calls as operands are not enclosed",
     [](const Kit& k) {
         // A call is no operator expression, so it gets no parentheses as an operand. The ones in
         // "f(a) * 2" belong to its argument list.
         return obj(k.binary<ArithmeticExpressionC>(k.call("f", {k.id("a")}), OperatorId::kStar, k.number(2)));
     },
     "f(a) * 2"},
    {"two comparisons joined",
     [](const Kit& k) {
         // Both sides are logical expressions and so are enclosed, although the comparison binds
         // tighter than the operator joining them.
         return obj(k.binary<LogicalExpressionC>(less(k, "a", "b"), OperatorId::kLogicalAnd, less(k, "c", "d")));
     },
     "(a < b) && (c < d)"},
    {"binary without operator",
     [](const Kit& k) { return obj(k.binary<BinaryExpressionC>(sum(k), 0, k.id("c"))); }, "a + b c"},
    {"negation of a name", [](const Kit& k) { return obj(k.unary<PreUnaryExpressionC>(OperatorId::kMinus, k.id("x"))); },
     "-x"},
    {"negation of a sum", [](const Kit& k) { return obj(k.unary<PreUnaryExpressionC>(OperatorId::kMinus, sum(k))); },
     "-(a + b)"},
    {"negation of a conditional",
     [](const Kit& k) { return obj(k.unary<PreUnaryExpressionC>(OperatorId::kNot, choice(k))); },
     "!( ( c ) ? ( 1 ) : ( 2 ) )"},
    {"postfix increment",
     [](const Kit& k) { return obj(k.unary<PostUnaryExpressionC>(OperatorId::kIncrement, k.id("i"))); }, "i ++"},
    {"cast", [](const Kit& k) { return obj(k.typed<CastExpressionC>(k.id("x"), k.m.type("int"))); }, "( int ) x"},
    {"cast of a sum", [](const Kit& k) { return obj(k.typed<CastExpressionC>(sum(k), k.m.type("long"))); },
     "( long ) (a + b)"},
    {"instanceof", [](const Kit& k) { return obj(k.typed<InstanceofC>(k.id("o"), k.m.type("String"))); },
     "o instanceof String", "TokenDictionaryJava"},
    {"sizeof of a sum",
     [](const Kit& k) {
         // The parentheses belong to sizeof, so the sum inside is not enclosed a second time:
         // "sizeof(a + b)", not "sizeof((a + b))". Without an operand they remain as "sizeof()".
         SmartObject<SizeofExpressionC> node = k.make<SizeofExpressionC>();
         node->setExpression(sum(k));
         return obj(node);
     },
     "sizeof(a + b)"},
    {"sizeof without operand", [](const Kit& k) { return obj(k.make<SizeofExpressionC>()); }, "sizeof()"},
    {"conditional expression", [](const Kit& k) { return obj(choice(k)); }, " ( c ) ? ( 1 ) : ( 2 ) "},

    // Calls and creation
    {"call with arguments", [](const Kit& k) { return obj(k.call("f", {k.id("a"), k.id("b")})); }, "f(a, b)"},
    {"call without arguments", [](const Kit& k) { return obj(k.call("f", {})); }, "f()"},
    {"call bound to a destructor",
     [](const Kit& k) {
         // The tilde comes from the flag on the bound method, not from the call, whose own name is
         // plain "X". As in the method reference row, the text is taken while the local still
         // holds the method.
         SmartObject<MethodC> destructor = k.m.method("X");
         destructor->m_destructor = 1;
         SmartObject<CallExpressionC> call = k.call("X", {});
         call->m_method = destructor;
         return SmartObject<Object>(makeObject<ObjectString>(call->toString()));
     },
     "~X()"},
    {"macro", [](const Kit& k) { return obj(k.call<MacroC>("ASSERT", {k.id("x")})); }, "ASSERT(x)"},
    {"call through a pointer",
     [](const Kit& k) {
         // The name passed to the call is empty because the text takes the pointer's name from
         // m_var. Without a variable the star stays alone, as in "(*)(x)". The text is again taken
         // while the variable is held by this local.
         SmartObject<VariableC> fp = k.m.variable(k.m.type("FN"), "fp");
         SmartObject<IndirectCallC> call = k.call<IndirectCallC>("", {k.id("x")});
         call->m_var = fp;
         return SmartObject<Object>(makeObject<ObjectString>(call->toString()));
     },
     "(*fp)(x)"},
    {"call through no pointer", [](const Kit& k) { return obj(k.call<IndirectCallC>("", {k.id("x")})); }, "(*)(x)"},
    {"global call", [](const Kit& k) { return obj(k.call<GlobalCallC>("f", {})); }, "::f()"},
    {"namespace call",
     [](const Kit& k) {
         // The namespace is written with a blank before the double colon, "std ::f()". Without one
         // the node reads the same as a global call, "::f()".
         SmartObject<NamespaceCallC> call = k.call<NamespaceCallC>("f", {});
         call->m_namespace = k.m.token("std");
         return obj(call);
     },
     "std ::f()"},
    {"namespace call without namespace", [](const Kit& k) { return obj(k.call<NamespaceCallC>("f", {})); }, "::f()"},
    {"call on an object",
     [](const Kit& k) {
         // A call on an object puts blanks around its operator, "p -> g(1)", whereas the member
         // access built by member() does not, "p->next". The two forms are fixed separately, so a
         // change to one should not be carried over to the other.
         SmartObject<ObjectCallC> call = k.call<ObjectCallC>("g", {k.number(1)});
         k.own(call->m_object, k.id("p"));
         call->m_operator = k.m.op(OperatorId::kArrow);
         return obj(call);
     },
     "p -> g(1)"},
    {"this call in Cpp", [](const Kit& k) { return obj(thisCall(k)); }, "this->g()"},
    {"this call in Java", [](const Kit& k) { return obj(thisCall(k)); }, "this.g()", "TokenDictionaryJava"},
    {"super call in Java", [](const Kit& k) { return obj(k.call<SuperCallC>("g", {})); }, "super.g()",
     "TokenDictionaryJava"},
    {"keyword expression",
     [](const Kit& k) {
         // Keyword, one blank, then the expression. The next row is the counterpart: with the same
         // keyword but no expression, nothing is written.
         SmartObject<UnknownKeywordExpressionC> node = k.make<UnknownKeywordExpressionC>();
         node->m_keyword = k.m.keyword(KeywordId::kConst);
         node->setExpression(k.id("x"));
         return obj(node);
     },
     "const x"},
    {"keyword expression without expression",
     [](const Kit& k) {
         // The keyword is set and is still missing from the expected text: without an expression
         // the whole node reads as empty, not as a lone "const".
         SmartObject<UnknownKeywordExpressionC> node = k.make<UnknownKeywordExpressionC>();
         node->m_keyword = k.m.keyword(KeywordId::kConst);
         return obj(node);
     },
     ""},
    {"new object, arguments not shown",
     [](const Kit& k) {
         // The argument is added so that the row shows it is held but not written: the text ends
         // after the type name.
         SmartObject<NewObjectExpressionC> node = k.make<NewObjectExpressionC>();
         k.own(node->m_dataType, k.m.type("Foo"));
         node->m_params.add(k.id("a"));
         return obj(node);
     },
     "new Foo"},
    {"new without type", [](const Kit& k) { return obj(k.make<NewExpressionC>()); }, "new"},
    {"new anonymous class",
     [](const Kit& k) {
         // The constructor call supplies both the name and the argument list after the keyword,
         // which is why "Runnable()" has parentheses here while "new Foo" in the row above has
         // none.
         SmartObject<NewClassExpressionC> node = k.make<NewClassExpressionC>();
         k.own(node->m_constructor, k.call("Runnable", {}));
         return obj(node);
     },
     "new Runnable()", "TokenDictionaryJava"},
    {"new array", [](const Kit& k) { return obj(newIntArray(k)); }, "new int[3][n]"},
    {"new array with initializer",
     [](const Kit& k) {
         // The node still holds its dimensions 3 and n, but with an initializer the text drops
         // them and writes "{...}" after the type.
         SmartObject<NewArrayExpressionC> node = newIntArray(k);
         node->setInitStruct(k.make<InitStructC>());
         return obj(node);
     },
     "new int {...}"},
    {"initializer list",
     [](const Kit& k) {
         // The value 1 is held but not written; the braces show a fixed ellipsis whatever the list
         // contains.
         SmartObject<InitStructC> node = k.make<InitStructC>();
         node->m_values.add(k.number(1));
         return obj(node);
     },
     "{...}"},

    // Control flow
    {"if", [](const Kit& k) { return obj(k.conditional<IfConditionalC>(k.id("x"))); }, "if ( x )"},
    {"if without condition", [](const Kit& k) { return obj(k.make<IfConditionalC>()); }, "if"},
    {"else if", [](const Kit& k) { return obj(k.conditional<ElseIfConditionalC>(k.id("y"))); }, "else if ( y )"},
    {"else", [](const Kit& k) { return obj(k.make<ElseConditionalC>()); }, "else"},
    {"unknown construct", [](const Kit& k) { return obj(k.conditional<ConditionalC>(k.id("c"))); },
     "unknown conditional ( c )"},
    {"while", [](const Kit& k) { return obj(k.conditional<WhileLoopC>(less(k, "i", "n"))); }, "while ( i < n )"},
    {"do", [](const Kit& k) { return obj(k.conditional<DoLoopC>(k.id("c"))); }, "do ( c )"},
    {"switch", [](const Kit& k) { return obj(k.conditional<SwitchC>(k.id("c"))); }, "switch ( c )"},
    {"case", [](const Kit& k) { return obj(k.conditional<SwitchCaseC>(k.number(1))); }, "case 1 :"},
    {"default", [](const Kit& k) { return obj(k.make<DefaultCaseC>()); }, "default:"},
    {"try", [](const Kit& k) { return obj(k.make<TryC>()); }, "try"},
    {"finally", [](const Kit& k) { return obj(k.make<FinallyC>()); }, "finally"},
    {"catch without variable", [](const Kit& k) { return obj(k.make<CatchC>()); }, "catch ()"},
    {"catch",
     [](const Kit& k) {
         // The variable is written as a declaration, type then name, inside parentheses that stay
         // even when no variable is set ("catch ()").
         SmartObject<CatchC> node = k.make<CatchC>();
         node->setVariable(k.m.variable(k.m.type("Exception"), "e"));
         return obj(node);
     },
     "catch (Exception e)", "TokenDictionaryJava"},
    {"for",
     [](const Kit& k) {
         // Kept in a local so that the assignment is alive while forLoop hands its raw pointer on.
         // As a loop part it is not enclosed.
         auto init = k.binary<AssignmentExpressionC>(k.id("i"), OperatorId::kAssign, k.number(0));
         return obj(forLoop(k, init));
     },
     "for (i = 0;i < n;i ++)"},
    {"for declaring its variable",
     [](const Kit& k) { return obj(forLoop(k, k.m.variable(k.m.type("int"), "i"))); }, "for (int i;i < n;i ++)"},
    {"for without parts", [](const Kit& k) { return obj(k.make<ForLoopC>()); }, "for (;;)"},

    // Preprocessor directives
    {"system include", [](const Kit& k) { return obj(include(k, true)); }, "#include <stdio.h>"},
    {"local include", [](const Kit& k) { return obj(include(k, false)); }, "#include \"app.h\""},
    {"define", [](const Kit& k) { return obj(define(k)); }, "#define MAX"},
    {"define with parameters",
     [](const Kit& k) {
         // The parameters arrive as one token group that brings its own comma. Tokens are joined
         // with blanks, so "a", ",", "b" give "(a , b)", and the list follows the name with no
         // blank, as a macro definition requires.
         SmartObject<DefinePre> node = define(k);
         node->addParam(k.m.group({"a", ",", "b"}));
         return obj(node);
     },
     "#define MAX(a , b)"},
    {"other directive", [](const Kit& k) { return obj(k.directive("#pragma", {"once"})); }, "#pragma once"},
    {"ifdef", [](const Kit& k) { return obj(k.conditionalDirective<IfPre>("#ifdef", {"DEBUG"})); }, "#ifdef DEBUG"},
    {"if with an expression",
     [](const Kit& k) { return obj(k.conditionalDirective<IfPre>("#if", {"VERSION", ">", "2"})); }, "#if VERSION > 2"},
    {"elif", [](const Kit& k) { return obj(k.conditionalDirective<ElsePre>("#elif", {"WIN32"})); }, "#elif WIN32"},
    {"conditional directive without its directive",
     [](const Kit& k) {
         // Only the keyword is set, and no directive is attached as conditionalDirective would do.
         // The keyword alone must then be enough for the text.
         SmartObject<ElsePre> node = k.make<ElsePre>();
         node->m_preKeyword = k.m.dictionary()->getPreToken(String("#else"));
         return obj(node);
     },
     "#else"},
    {"endif",
     [](const Kit& k) {
         SmartObject<EndifPre> node = k.make<EndifPre>();
         node->m_preKeyword = k.m.dictionary()->getPreToken(String("#endif"));
         return obj(node);
     },
     "#endif"},
    {"conditional region", [](const Kit& k) { return obj(k.make<BlockIfPre>()); }, "#if"},
    {"directive block", [](const Kit& k) { return obj(k.make<DefineBlockPre>()); }, ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. Without it a failure would show the row as raw bytes instead of its name.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

// The fixture has no members because the model depends on the row's dictionary, so the test body
// builds it.
class StatementTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(StatementTextTest, ReadsAsSource) {
    const TextCase& c = GetParam();
    // Declaration order matters: locals are destroyed in reverse, so the node goes first, then the
    // kit, and last the builder whose dictionary the node may point to.
    ModelBuilder m(c.dictionary);
    ExpressionKit kit(m);
    SmartObject<Object> node = c.build(kit);
    // Handing the dictionary to the root, as readers do, must not change
    // what the tree reads as.
    if (ObjectTokenized* root = codemodel::asKind<ObjectTokenized>(node.get())) root->setDictionary(m.dictionary());
    EXPECT_EQ(text(node.get()), c.expected);
}

// Turns a row's name into a test name, since GoogleTest accepts just letters, digits and
// underscores there. Other characters are dropped and the next letter is capitalized: "this member
// in Cpp" gives "ThisMemberInCpp", and "new object, arguments not shown" gives
// "NewObjectArgumentsNotShown".
std::string caseName(const testing::TestParamInfo<TextCase>& info) {
    std::string name;
    // Starts set so that the first letter is capitalized as well.
    bool upper = true;
    for (const char* p = info.param.name; *p; ++p) {
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can have for characters outside ASCII.
        if (std::isalnum(static_cast<unsigned char>(*p))) {
            name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
            upper = false;
        } else {
            // Setting a flag instead of writing a separator makes a run such as ", " count once.
            upper = true;
        }
    }
    // A row name without a single letter or digit would end up empty here, and GoogleTest rejects
    // an empty test name.
    return name;
}

// Without this line the parameterized test would have no rows to run. The prefix goes in front, so
// a row shows up as Forms/StatementTextTest.ReadsAsSource/Throw.
INSTANTIATE_TEST_SUITE_P(Forms, StatementTextTest, testing::ValuesIn(s_cases), caseName);

// Which operands operator expressions enclose.
TEST(NeedsParenthesesTest, GoesByTheOperandsClass) {
    ModelBuilder m;
    ExpressionKit k(m);
    // The operator nodes are left empty on purpose: the answer must depend on the class of the
    // operand and not on its contents, operator or precedence.
    const struct {
        SmartObject<ExpressionC> expression;
        bool enclosed;
    } cases[] = {
        {k.make<ReferenceExpressionC>(), false},
        {k.make<ArithmeticExpressionC>(), true},
        {k.make<LogicalExpressionC>(), true},
        {k.make<AssignmentExpressionC>(), true},
        {k.make<BinaryExpressionC>(), true},
        {k.make<UnaryExpressionC>(), true},
        {k.make<PreUnaryExpressionC>(), true},
        {k.make<PostUnaryExpressionC>(), true},
        {k.make<CastExpressionC>(), true},
        {k.make<InstanceofC>(), true},
        {k.make<SizeofExpressionC>(), true},
        {k.make<QuestionExpressionC>(), true},
        {k.id("x"), false},
        {k.number(1), false},
        {k.make<CallExpressionC>(), false},
        {k.make<ObjectCallC>(), false},
        {k.make<ArrayElementC>(), false},
        {k.make<ObjectIdentifierC>(), false},
        {k.make<NewExpressionC>(), false},
    };
    // The rows have no names, so a failure reports the class of the expression, which is what the
    // decision rests on.
    for (const auto& c : cases)
        EXPECT_EQ(ExpressionC::needsParentheses(c.expression), c.enclosed)
            << text(c.expression->getClass()->getClassName());
    // A missing operand must be accepted and is not enclosed, so an unfinished expression does not
    // gain an empty pair of parentheses.
    EXPECT_FALSE(ExpressionC::needsParentheses(nullptr));
}

}  // namespace

}  // namespace StatementTextTestLocal
