// The C-family helper parsers on the constructs they are defined by:
// joined names and groups, parameter lists, expression shapes, pooled
// constants, casts, calls and object creation, the class-system macros and
// the late binding of names used before their class is complete.
#include <set>
#include <stdexcept>
#include <thread>

#include "ParserTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/Statements.h"
#include "langs/c/ParserConditionalC.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ParserMainC.h"
#include "langs/c/ParserMethodC.h"
#include "langs/c/ParserPre.h"

namespace ParserCEdgeTestLocal {

using langtest::str;

namespace {

// A file parser standing at the start of the text, its root current.
struct Stream {
    // Wires a parser by hand so a test can read tokens one at a time instead of parsing a whole
    // file. The token source goes in first, because the dictionary handed to the file on a later
    // line is taken from the parser; file and parser then look names up in one table.
    Stream(const char* tokenizerClass, const std::string& text) {
        tokenized = langtest::tokenize(tokenizerClass, text);
        file = makeObject<ObjectFileC>();
        parser = makeObject<ParserMainC>();
        parser->setSource(tokenized);
        file->setDictionary(parser->m_dictionary);
        // Root, current block and pool all come from the one file object, so whatever a helper
        // declares or records lands where the tests can inspect it.
        parser->m_root = file.get();
        parser->m_block = file.get();
        parser->m_pool = file->getObjectPool();
    }
    // Gives the joined spelling of a group, not the source text: the spaces in "std :: vector <
    // int >" are gone and the result is "std::vector<int>".
    std::string text(const Token& t) const { return str(parser->m_dictionary->toString(t)); }
    // The helper is built on this parser and shares its position. A call starts at the current
    // token and leaves the parser past the closing semicolon, so two calls on "alpha + beta;
    // gamma;" read first the sum and then gamma.
    SmartObject<ExpressionC> expression() {
        ParserExpressionC helper(*parser);
        return helper.parseExpression();
    }

    // Members are released in reverse order of declaration: the parser, then the file it points
    // at, then the tokens. Keep this order when adding a member.
    SmartObject<TokenizeObject> tokenized;
    SmartObject<ObjectFileC> file;
    SmartObject<ParserMainC> parser;
};

// Joining happens while tokens are read: one nextToken() call has to swallow every piece of a
// qualified name. The group type separates a name joined by "::", "~" or "operator" from a member
// access joined by "." or "->".
TEST(ParserCJoining, CppNamesAndGroups) {
    struct Case {
        const char* source;
        uint8_t groupType;
        const char* text;
    } cases[] = {
        {"std :: vector < int > v", tokenGroupName, "std::vector<int>"},
        {"::GetTickCount()", tokenGroupName, "::GetTickCount"},
        {"A::operator+ (x)", tokenGroupName, "A::operator+"},
        {"A::~A()", tokenGroupName, "A::~A"},
        {"p->next->value;", tokenGroupReference, "p->next->value"},
        {"obj.field;", tokenGroupReference, "obj.field"},
        {"~Foo()", tokenGroupName, "~Foo"},
        {"operator == (a)", tokenGroupName, "operator=="},
    };
    for (const Case& c : cases) {
        Stream s("LineTokenizerCpp", c.source);
        Token first = s.parser->nextToken();
        EXPECT_TRUE(first.isGroupType(c.groupType)) << c.source;
        EXPECT_EQ(s.text(first), c.text) << c.source;
    }
    // The parentheses stay out of the joined name and arrive next, as a single operator token that
    // holds the whole argument list.
    Stream global("LineTokenizerCpp", "::GetTickCount()");
    global.parser->nextToken();
    EXPECT_TRUE(global.parser->nextToken().isOperator(OperatorId::kParens));
    // The template arguments remain a nested group at the end of the name group rather than being
    // flattened into it, so code that needs them looks at the last element.
    Stream inner("LineTokenizerCpp", "std :: vector < int > v");
    TokenArray* name = inner.parser->nextToken().getTokenGroup();
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->getLast().isGroupType(tokenTemplate));
    // This text holds both "<" and ">", so it could pass for a template "a" with arguments "b &&
    // c". The joiner has to turn that down and leave "a" a bare name followed by a less-than
    // operator.
    Stream comparison("LineTokenizerCpp", "a < b && c > d");
    EXPECT_EQ(comparison.text(comparison.parser->nextToken()), "a");
    EXPECT_TRUE(comparison.parser->nextToken().isOperator(OperatorId::kLess));
}

// In Java the whole generic type, name included, comes back as one tokenTemplate group, whereas
// the C++ case above gives a name group whose last element is the template.
TEST(ParserCJoining, JavaGenerics) {
    struct Case {
        const char* text;
        bool joined;
        const char* first;
    };
    // The ">>" rows are the delicate pair. In "List<Integer>>" it closes two argument lists, while
    // in "a < b >> c" it is a shift and nothing may be joined. "<T>" shows that a list with no
    // name before it still joins, and "HashMap<>" that an empty list does.
    const Case cases[] = {
        {"Map<String, List<Integer>> m;", true, "Map<String,List<Integer>>"},
        {"List<? extends T> xs;", true, "List<?extends T>"},
        {"<T> T first();", true, "<T>"},
        {"HashMap<> h;", true, "HashMap<>"},
        {"a < b;", false, "a"},
        {"a < b >> c;", false, "a"},
        {"i < n && j > 0;", false, "i"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Stream s("LineTokenizerJava", c.text);
        Token first = s.parser->nextToken();
        EXPECT_EQ(first.isGroupType(tokenTemplate), c.joined);
        EXPECT_EQ(s.text(first), c.first);
    }
}

// An annotation is kept as a node of its own directly before the member or class it belongs to,
// not as a property of that node. Code that moves or removes a method has to mind the sibling in
// front of it.
TEST(ParserCDeclarations, AnnotationsAndAttributesStandBeforeWhatTheyAnnotate) {
    langtest::Parsed java = langtest::parseFile(
        "LineTokenizerJava", "class A {\n  @Override\n  public String toString() { return \"a\"; }\n"
                             "  @SuppressWarnings(\"unchecked\") void f() { }\n}\n");
    ASSERT_TRUE(java.file);
    // Child 0 of a parsed file is its object pool, so the first declaration in the source is child
    // 1. The fixed indexes in the tests below count from there.
    auto* a = asKind<ClassC>(java.file->getChild(1));
    ASSERT_TRUE(a);
    std::vector<std::string> kinds;
    // Comparing class names demands the exact class. asKind also accepts derived classes, so it
    // could not tell a node from a more special one.
    for (int i = 0; i < a->getChildCount(); i++) kinds.push_back(a->getChild(i)->getClass()->getClassName().c_str());
    EXPECT_EQ(kinds, (std::vector<std::string>{"ObjectTokenArray", "MethodC", "ObjectTokenArray", "MethodC"}));
    langtest::Parsed cs = langtest::parseFile("LineTokenizerCSharp", "[Serializable]\nclass A { }\n");
    ASSERT_TRUE(cs.file);
    // Three children are the pool, the attribute and the class. The count is asserted because the
    // next lines read children 1 and 2 by index.
    ASSERT_EQ(cs.file->getChildCount(), 3);
    auto* attribute = asKind<ObjectTokenArray>(cs.file->getChild(1));
    ASSERT_TRUE(attribute);
    EXPECT_TRUE(asKind<ClassC>(cs.file->getChild(2)));
}

// The same spelling is grouped differently from C++: "obj.field" is an identifier group here and a
// reference group there, because a Java dot may also separate package names. A leading "this"
// settles the question, so "this.x" is a reference in Java too.
TEST(ParserCJoining, JavaNames) {
    Stream field("LineTokenizerJava", "obj.field;");
    EXPECT_TRUE(field.parser->nextToken().isGroupType(tokenGroupIdentifier));
    Stream self("LineTokenizerJava", "this.x;");
    EXPECT_TRUE(self.parser->nextToken().isGroupType(tokenGroupReference));
    // Java has no destructors, so "~" is the complement operator and must not be joined with the
    // name after it, as it is in the C++ table.
    Stream tilde("LineTokenizerJava", "~Foo");
    EXPECT_TRUE(tilde.parser->nextToken().isOperator(OperatorId::kTilde));
    Stream call("LineTokenizerJava", "a.b()");
    EXPECT_EQ(call.text(call.parser->nextToken()), "a.b");
    EXPECT_TRUE(call.parser->nextToken().isOperator(OperatorId::kParens));
    // The stream was given nothing but a Java token source, so the dialect has to follow from the
    // tokenizer and not from a separate setting.
    EXPECT_FALSE(call.parser->isCppDialect());
}

// Decides whether parentheses after a name declare a function or hold arguments. A type keyword
// such as "int" or a type followed by a name proves parameters; "(x)" and "(a, b)" could be plain
// values and "()" proves nothing, so these answer false.
TEST(ParserCJoining, ParameterLists) {
    struct Case {
        const char* source;
        bool parameters;
    } cases[] = {{"(int)", true}, {"(x)", false}, {"(a, b)", false}, {"(Foo x)", true}, {"(Foo *x, int)", true}, {"()", false}};
    for (const Case& c : cases) {
        Stream s("LineTokenizerCpp", c.source);
        EXPECT_EQ(ParserC::isParameterList(s.parser->nextToken()), c.parameters) << c.source;
    }
}

// "template" and its bracketed list come back as one token. readTemplateArguments then fills the
// object it is given from that token, so the caller creates the object first.
TEST(ParserCJoining, TemplateArguments) {
    Stream s("LineTokenizerCpp", "template <class T, int N> class A;");
    Token head = s.parser->nextToken();
    ASSERT_TRUE(head.isGroupType(tokenTemplate));
    SmartObject<TemplateArgumentsC> arguments = makeObject<TemplateArgumentsC>();
    s.parser->readTemplateArguments(arguments, head);
    EXPECT_EQ(str(arguments->toString(s.parser->m_dictionary)), "class T, int N");
}

// The printed text puts parentheses around nested operators and none around the outermost, so the
// string shows the shape of the tree. "a - b - c" must print "(a - b) - c": with 5, 3 and 1 that
// is 1, while grouping from the right would give 3. In "-f(x).y * 2" the minus covers the whole
// call and member access, but not the multiplication.
TEST(ParserCExpressions, Shapes) {
    struct Case {
        const char* source;
        const char* text;
    } cases[] = {
        {"a + b * c - d;", "(a + (b * c)) - d"},
        {"(a + b) * c;", "(a + b) * c"},
        {"a || b && c == d;", "a || (b && (c == d))"},
        {"!p && a < b == c;", "(!p) && ((a < b) == c)"},
        {"c ? x : y + 1;", " ( c ) ? ( x ) : ( y + 1 ) "},
        {"a - b - c;", "(a - b) - c"},
        {"-f(x).y * 2;", "(-f(x).y) * 2"},
        {"x = y = 0;", "x = y = 0"},
    };
    for (const Case& c : cases) {
        Stream s("LineTokenizerCpp", c.source);
        SmartObject<ExpressionC> e = s.expression();
        ASSERT_TRUE(e) << c.source;
        EXPECT_EQ(str(e->toString()), c.text) << c.source;
        // The terminator belongs to the expression parse: the last token consumed is the
        // semicolon, so the caller must not skip another one.
        EXPECT_TRUE(s.parser->m_buffer->previousToken().isOperator(OperatorId::kSemicolon)) << c.source;
    }
}

// Each result is checked by the class of its node, since several of these forms could print alike
// and still be the wrong kind.
TEST(ParserCExpressions, ConstantsCastsAndCalls) {
    Stream negative("LineTokenizerCpp", "-5;");
    SmartObject<ExpressionC> five = negative.expression();
    // Pointers are compared, not values. "-5" has to be folded into one constant, and the pool has
    // to return that same object when asked for -5, instead of a unary minus applied to 5.
    EXPECT_EQ(five.get(), static_cast<ExpressionC*>(negative.file->getObjectPool()->getConstantInteger(-5).get()));
    Stream unary("LineTokenizerCpp", "-x;");
    {
        // The returned smart pointer is a temporary that dies at the end of this statement. Taking
        // a second reference as an Object keeps the node alive for the kind check, and the braces
        // release it before its Stream goes.
        SmartObject<Object> held(unary.expression().get());
        EXPECT_TRUE(asKind<PreUnaryExpressionC>(held.get()));
    }
    Stream post("LineTokenizerCpp", "i++;");
    {
        SmartObject<Object> held(post.expression().get());
        EXPECT_TRUE(asKind<PostUnaryExpressionC>(held.get()));
    }

    // With nothing known about x, a lone name in parentheses followed by an operand is read as a
    // cast, which makes "+ 1" a signed operand and not an addition.
    Stream cast("LineTokenizerCpp", "(x) + 1;");
    {
        SmartObject<Object> held(cast.expression().get());
        EXPECT_TRUE(asKind<CastExpressionC>(held.get()));
    }
    // The star inside the parentheses becomes part of the target type, so the cast holds a pointer
    // type and not char with a flag beside it.
    Stream pointer("LineTokenizerCpp", "(char *) buf;");
    SmartObject<Object> toPointerHeld(pointer.expression().get());
    auto* toPointer = asKind<CastExpressionC>(toPointerHeld.get());
    ASSERT_TRUE(toPointer);
    EXPECT_TRUE(asKind<TypePointer>(toPointer->m_dataType));
    // The counterpart of the two casts: an operator between the names means the parentheses merely
    // group, and no operand follows them.
    Stream sum("LineTokenizerCpp", "(a + b);");
    {
        SmartObject<Object> held(sum.expression().get());
        EXPECT_FALSE(asKind<CastExpressionC>(held.get()));
    }

    Stream empty("LineTokenizerCpp", "f(a, , b);");
    SmartObject<Object> callHeld(empty.expression().get());
    auto* call = asKind<CallExpressionC>(callHeld.get());
    ASSERT_TRUE(call);
    ASSERT_EQ(call->m_params.size(), 3);
    // A skipped argument keeps its place as a plain ExpressionC, so b remains the third parameter.
    // The class is compared exactly because asKind would accept any kind of expression here.
    EXPECT_EQ(call->m_params.get(1)->getClass(), &ExpressionC::s_class);
    Stream none("LineTokenizerCpp", "f();");
    SmartObject<Object> bareHeld(none.expression().get());
    auto* bare = asKind<CallExpressionC>(bareHeld.get());
    ASSERT_TRUE(bare);
    // Empty parentheses give no parameters at all, not one empty placeholder like the gap between
    // two commas.
    EXPECT_EQ(bare->m_params.size(), 0);
    Stream global("LineTokenizerCpp", "::GetTickCount();");
    global.parser->peekToken();  // joined as the statement parser reads it
    {
        SmartObject<Object> held(global.parser->parseExpressionStatement().get());
        EXPECT_TRUE(asKind<GlobalCallC>(held.get()));
    }
    Stream question("LineTokenizerCpp", "c ? a : b;");
    {
        SmartObject<Object> held(question.expression().get());
        EXPECT_TRUE(asKind<QuestionExpressionC>(held.get()));
    }
    // The operand begins with the keyword "struct", so it names a type and cannot be read by the
    // expression rules.
    Stream size("LineTokenizerCpp", "sizeof(struct tm);");
    {
        SmartObject<Object> held(size.parser->parseExpressionStatement().get());
        EXPECT_TRUE(asKind<SizeofExpressionC>(held.get()));
    }
}

TEST(ParserCExpressions, BraceArgumentsEndTheirTurn) {
    // Each argument turn consumes a token, so no shape can loop.
    for (const char* source : {"f(a, {b});", "f({);", "f(}", "f(a {", "f((({{", "g(,,,)"}) {
        Stream s("LineTokenizerCpp", source);
        s.parser->parseExpressionStatement();
        // Getting here is the whole check. These inputs are malformed, so their result is dropped;
        // a loop that failed to advance would hang before this line.
        SUCCEED() << source;
    }
    // A brace list counts as one argument and its inner comma does not separate arguments: a and
    // {1, 2} make 2, not 3.
    Stream s("LineTokenizerCpp", "f(a, {1, 2});");
    SmartObject<Object> callHeld(s.parser->parseExpressionStatement().get());
    auto* call = asKind<CallExpressionC>(callHeld.get());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->m_params.size(), 2);
}

TEST(ParserCExpressions, StrayArgumentTokensAreSteppedOver) {
    // The "#name" of a macro body continued onto the line, as the headers of
    // test and binding libraries write it, and other tokens no argument
    // starts with: each is stepped over and the arguments after it are kept.
    for (const char* line : {"  io.enumCase(value, #LCName, MachO::LCName);",
                             "      .Setter(__FILE__, __LINE__, #mock_expr, #call)",
                             "        .SetOwnerAndName(this, #_MethodName);      \\",
                             "CmpHelperOpFailure(expr1, val2, #op);", "f(a, ] b);"}) {
        // These lines start or stop in the middle of a statement, one of them with a leading dot,
        // so just the return of a file is required. The exact arguments are checked on complete
        // calls further down.
        langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", line);
        EXPECT_TRUE(p.file) << line;
    }
    struct Case {
        const char* source;
        int arguments;
        const char* last;
    };
    // In the first row "#LCName" still fills one place although its "#" is stepped over, so the
    // count is 3 and the last argument is MachO::LCName. The second row holds the empty argument
    // to the same count.
    const Case cases[] = {
        {"f(value, #LCName, MachO::LCName);", 3, "MachO::LCName"},
        {"f(a, , b);", 3, "b"},
    };
    for (const Case& c : cases) {
        Stream s("LineTokenizerCpp", c.source);
        SmartObject<Object> held(s.parser->parseExpressionStatement().get());
        auto* call = asKind<CallExpressionC>(held.get());
        ASSERT_TRUE(call) << c.source;
        // The count is asserted before the last argument is fetched at index count - 1.
        ASSERT_EQ(call->m_params.size(), c.arguments) << c.source;
        auto* last = asKind<ExpressionC>(call->m_params.get(c.arguments - 1));
        ASSERT_TRUE(last) << c.source;
        EXPECT_EQ(str(last->toString()), c.last) << c.source;
    }
}

// An anonymous class yields two linked results: the body is a class node of its own, and the
// values in parentheses sit on a constructor call beside it.
TEST(ParserCExpressions, JavaCreationAndTypes) {
    Stream anonymous("LineTokenizerJava", "new Foo(1) { void run() { } };");
    SmartObject<Object> creationHeld(anonymous.expression().get());
    auto* creation = asKind<NewClassExpressionC>(creationHeld.get());
    ASSERT_TRUE(creation);
    auto* body = asKind<ClassC>(creation->m_body);
    ASSERT_TRUE(body);
    // The body has no name in the source, so one is derived from the type being created: Foo gives
    // "Foo_Impl", with Foo itself recorded as the base class.
    EXPECT_EQ(str(body->getName()), "Foo_Impl");
    EXPECT_EQ(str(body->getBaseClassName()), "Foo");
    ASSERT_TRUE(creation->m_constructor);
    EXPECT_EQ(creation->m_constructor->m_params.size(), 1);

    Stream array("LineTokenizerJava", "new int[10];");
    SmartObject<Object> sizedHeld(array.expression().get());
    auto* sized = asKind<NewArrayExpressionC>(sizedHeld.get());
    ASSERT_TRUE(sized);
    // The size is stored in a list of dimensions, so "[10]" gives one entry there and no
    // constructor arguments.
    EXPECT_EQ(sized->m_arrays.size(), 1);
    Stream test("LineTokenizerJava", "x instanceof String;");
    SmartObject<Object> instanceHeld(test.expression().get());
    auto* instance = asKind<InstanceofC>(instanceHeld.get());
    ASSERT_TRUE(instance);
    // "String" resolves to the shared built-in type object, which is why comparing addresses
    // works; a class looked up by name would be a different object.
    EXPECT_EQ(instance->m_dataType, TypeBase::getBasicType(TypeString::s_name).get());
}

// One declaration with several declarators is split into one node per variable. An initializer or
// a bit width selects a different node class, while "*" and "[10]" change the type of the variable
// and leave its node class alone.
TEST(ParserCDeclarations, VariablesAndTypes) {
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", "int a = 1, b;\nchar *s;\nint m[10];\nint flags : 3;\n");
    ASSERT_TRUE(p.file);
    std::vector<std::string> kinds;
    for (int i = 0; i < p.file->getChildCount(); i++) kinds.push_back(p.file->getChild(i)->getClass()->getClassName().c_str());
    EXPECT_EQ(kinds, (std::vector<std::string>{"ObjectPoolC", "VariableInitializerC", "VariableC", "VariableC",
                                               "VariableC", "VariableBitfieldC"}));
    // Child 3, because the first line produced two nodes: the pool is 0, a is 1, b is 2, s is 3
    // and m is 4.
    auto* s = asKind<VariableC>(p.file->getChild(3));
    ASSERT_TRUE(s);
    EXPECT_TRUE(asKind<TypePointer>(s->m_type));
    auto* m = asKind<VariableC>(p.file->getChild(4));
    ASSERT_TRUE(m);
    auto* array = asKind<TypeArray>(m->m_type);
    ASSERT_TRUE(array);
    EXPECT_EQ(array->m_arraySize, 10);
}

TEST(ParserCDeclarations, MethodsAndClasses) {
    langtest::Parsed p = langtest::parseFile(
        "LineTokenizerCpp",
        "class A : public B, protected virtual C {\npublic:\n virtual void draw() const = 0;\n void f(int a = 1, int b = 2);\n};\n"
        "class Fwd;\n");
    ASSERT_TRUE(p.file);
    auto* a = asKind<ClassC>(p.file->getChild(1));
    ASSERT_TRUE(a);
    // The first base is stored as the base class and the others go to the interface list, each
    // with its own access and virtual flag. With B and C as bases the list therefore holds one
    // entry.
    EXPECT_EQ(str(a->getBaseClassName()), "B");
    ASSERT_EQ(a->m_interfaces.size(), 1);
    auto* c = asKind<ClassInterfaceC>(a->m_interfaces.get(0));
    EXPECT_TRUE(c->isVirtual());
    EXPECT_EQ(c->getScope(), scopeProtected);
    // Methods are found by dictionary token and not by text, so the name has to be looked up in
    // the dictionary this file was tokenized with.
    MethodC* draw = a->findMethod(p.tokenized->getDictionary()->getToken(String("draw")));
    ASSERT_TRUE(draw);
    // Four separate marks in the source set these: the leading "virtual", the trailing "const",
    // the "= 0" and the lack of a body.
    EXPECT_TRUE(draw->m_virtual && draw->m_const && draw->m_abstract && draw->m_declarationOnly);
    MethodC* f = a->findMethod(p.tokenized->getDictionary()->getToken(String("f")));
    ASSERT_TRUE(f);
    // Each default value has to end at the comma. If "1, int b = 2" were read as one expression,
    // the count would be 1.
    EXPECT_EQ(f->getParameterCount(), 2);
    auto* fwd = asKind<ClassC>(p.file->getChild(2));
    ASSERT_TRUE(fwd);
    // A forward declaration produces a class node like any other, so this flag is what tells it
    // from a class with an empty body.
    EXPECT_TRUE(fwd->m_declarationOnly);
}

TEST(ParserCDeclarations, Directives) {
    langtest::Parsed p = langtest::parseFile(
        "LineTokenizerCpp",
        "#define MAX(a, b) ((a) > (b) ? (a) : (b))\n#define EMPTY\n#define CAT(x, y) x ## y\n#include <sys/types.h>\n"
        "#include \"local.h\"\n#ifdef DEBUG\n#else\n#endif\n#pragma once\n#define LONG 1 + \\\n 2\n");
    ASSERT_TRUE(p.file);
    ASSERT_EQ(p.file->getChildCount(), 9);
    auto* max = asKind<DefinePre>(p.file->getChild(1));
    ASSERT_TRUE(max);
    EXPECT_EQ(str(max->getName()), "MAX");
    // The text of a define covers its name and parameters and leaves out the body, which is parsed
    // separately into m_defBlock.
    EXPECT_EQ(langtest::str(max->toString()), "#define MAX(a , b)");
    ASSERT_TRUE(max->m_defBlock);
    EXPECT_EQ(max->m_defBlock->getChildCount(), 1);
    auto* empty = asKind<DefinePre>(p.file->getChild(2));
    // A define without a body still owns a block, and that block is empty. Code walking the bodies
    // can test the child count.
    ASSERT_TRUE(empty && empty->m_defBlock);
    EXPECT_EQ(empty->m_defBlock->getChildCount(), 0);
    auto* include = asKind<IncludePre>(p.file->getChild(4));
    ASSERT_TRUE(include);
    // The path consists of several tokens and is put back together without spaces. The brackets or
    // quotes are dropped from the name and survive in m_isSystem.
    EXPECT_EQ(str(include->getFileName()), "sys/types.h");
    EXPECT_TRUE(include->m_isSystem);
    auto* local = asKind<IncludePre>(p.file->getChild(5));
    ASSERT_TRUE(local);
    EXPECT_EQ(str(local->getFileName()), "local.h");
    EXPECT_FALSE(local->m_isSystem);
    auto* region = asKind<BlockIfPre>(p.file->getChild(6));
    ASSERT_TRUE(region);
    // The directives are kept as children even when the branches between them are empty, so the
    // region can be written out again.
    ASSERT_EQ(region->getChildCount(), 3);
    EXPECT_TRUE(asKind<IfPre>(region->getChild(0)));
    EXPECT_TRUE(asKind<ElsePre>(region->getChild(1)));
    EXPECT_TRUE(asKind<EndifPre>(region->getChild(2)));
    EXPECT_TRUE(asKind<UnknownPre>(p.file->getChild(7)));
    auto* continued = asKind<DefinePre>(p.file->getChild(8));
    ASSERT_TRUE(continued && continued->m_defBlock);
    // The backslash carries the define onto the next line, so "1 + 2" is one expression. Without
    // the join the body would stop after the plus and the 2 would be left to the file.
    EXPECT_EQ(continued->m_defBlock->getChildCount(), 1);
}

// The condition is not evaluated: both branches are parsed, and each keeps its own declaration of
// a even though the types conflict.
TEST(ParserCDeclarations, ConditionalRegionKeepsEveryBranch) {
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", "#if X\nint a;\n#else\nlong a;\n#endif\nint b;\n");
    ASSERT_TRUE(p.file);
    ASSERT_EQ(p.file->getChildCount(), 3);
    auto* region = asKind<BlockIfPre>(p.file->getChild(1));
    ASSERT_TRUE(region);
    ASSERT_EQ(region->getChildCount(), 3);
    // Two rounds cover the #if and the #else. The third child is the #endif, which opens no
    // branch.
    for (int branch = 0; branch < 2; branch++) {
        auto* directive = asKind<ConditionalPre>(region->getChild(branch));
        ASSERT_TRUE(directive && directive->m_defBlock);
        ASSERT_EQ(directive->m_defBlock->getChildCount(), 1);
        auto* a = asKind<VariableC>(directive->m_defBlock->getChild(0));
        ASSERT_TRUE(a);
        EXPECT_EQ(str(a->m_name), "a");
    }
    // What follows #endif goes back to the enclosing file and not into the last branch.
    EXPECT_TRUE(asKind<VariableC>(p.file->getChild(2)));
}

TEST(ParserCDeclarations, TypedefsStructuresAndOutOfClassMethods) {
    langtest::Parsed p = langtest::parseFile(
        "LineTokenizerCpp",
        "typedef unsigned long DWORD, *PDWORD;\nstruct { int x; } pt;\ntypedef struct tagPOINT { int x; } POINT;\n"
        "class A { void f(); };\nvoid A::f() { return; }\n");
    ASSERT_TRUE(p.file);
    std::vector<std::string> kinds;
    for (int i = 0; i < p.file->getChildCount(); i++) kinds.push_back(p.file->getChild(i)->getClass()->getClassName().c_str());
    // A structure is declared ahead of the statement that uses it. "struct { int x; } pt;"
    // therefore gives a StructC and then a VariableC, and the typedef of tagPOINT a StructC and
    // then a TypedefStatementC.
    EXPECT_EQ(kinds, (std::vector<std::string>{"ObjectPoolC", "TypedefStatementC", "TypedefStatementC", "StructC",
                                               "VariableC", "StructC", "TypedefStatementC", "ClassC", "MethodC"}));
    // Asserted on its own because the checks below cast children by fixed index, and a missing
    // node would shift them all.
    ASSERT_EQ(kinds.size(), 9u);
    auto* dword = asKind<TypedefStatementC>(p.file->getChild(1));
    auto* pdword = asKind<TypedefStatementC>(p.file->getChild(2));
    ASSERT_TRUE(dword && pdword);
    EXPECT_EQ(str(dword->m_d->toString(dword->m_name)), "DWORD");
    // The star belongs to its declarator and not to the shared base type, so DWORD has pointer
    // level 0 and PDWORD level 1.
    EXPECT_EQ(static_cast<DataTypeC*>(dword->m_dataType)->m_pointer, 0);
    EXPECT_EQ(static_cast<DataTypeC*>(pdword->m_dataType)->m_pointer, 1);
    // A structure with no tag borrows its name from the declarator after it: pt gives "pt_Struct".
    EXPECT_EQ(str(static_cast<StructC*>(p.file->getChild(3))->getName()), "pt_Struct");
    EXPECT_EQ(str(static_cast<VariableC*>(p.file->getChild(4))->m_name), "pt");
    EXPECT_EQ(str(p.tokenized->getDictionary()->toString(static_cast<StructC*>(p.file->getChild(5))->m_tag)), "tagPOINT");
    auto* a = asKind<ClassC>(p.file->getChild(7));
    ASSERT_TRUE(a);
    MethodC* f = a->findMethod(p.tokenized->getDictionary()->getToken(String("f")));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getChildCount(), 1);  // the definition's body, merged into A's declaration
}

// C++ has no interface keyword, so a class made up of pure virtual methods is turned into an
// InterfaceC. Java can say "interface" itself, and there an abstract class must stay a class.
TEST(ParserCDeclarations, AbstractClassIsAnInterfaceInCpp) {
    langtest::Parsed cpp = langtest::parseFile("LineTokenizerCpp", "class I { public: virtual void f() = 0; };\n");
    ASSERT_TRUE(cpp.file);
    EXPECT_TRUE(asKind<InterfaceC>(cpp.file->getChild(1)));
    langtest::Parsed java = langtest::parseFile("LineTokenizerJava", "class I { public abstract void f(); }\n");
    ASSERT_TRUE(java.file);
    auto* cls = asKind<ClassC>(java.file->getChild(1));
    ASSERT_TRUE(cls);
    EXPECT_FALSE(asKind<InterfaceC>(cls));
}

// The interface stands for the class it replaces: its members name it as
// parent and owner, also when the class body never closed.
TEST(ParserCDeclarations, InterfaceOwnsTheMembersItTookOver) {
    for (const char* text : {"class I { public: virtual void f() = 0; virtual int g(int) = 0; };\n",
                             "\nclass S{P() = 0"}) {
        SCOPED_TRACE(text);
        langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", text);
        ASSERT_TRUE(p.file);
        InterfaceC* interface = nullptr;
        // Searched for instead of taken by index, because the second text is broken and where its
        // interface ends up is not fixed.
        for (int i = 0; i < p.file->getChildCount() && !interface; i++) interface = asKind<InterfaceC>(p.file->getChild(i));
        ASSERT_TRUE(interface);
        ASSERT_GT(interface->getChildCount(), 0);
        for (int i = 0; i < interface->getChildCount(); i++) {
            auto* method = asKind<MethodC>(interface->getChild(i));
            if (!method) continue;
            EXPECT_EQ(method->getParent(), interface);
            // A method may have no owner recorded, but if it has one it must be the interface. The
            // replaced class would be a stale owner.
            EXPECT_TRUE(method->m_namespace == nullptr || method->m_namespace == interface);
            EXPECT_FALSE(method->toString().isEmpty());
        }
    }
}

// Lists the exact classes of the children without the object pool, so the expected lists name just
// what the source declares. Positions are therefore shifted: for a file, entry 0 here is child 1.
std::vector<std::string> childKinds(ObjectBlock* block) {
    std::vector<std::string> kinds;
    for (int i = 0; i < block->getChildCount(); i++)
        if (!asKind<ObjectPoolC>(block->getChild(i))) kinds.push_back(block->getChild(i)->getClass()->getClassName().c_str());
    return kinds;
}

// Adds "=" and a value just where the source wrote one. For "Red = 1, Green" the result is "Red=1"
// and "Green"; the implied 2 is not worked out.
std::vector<std::string> enumValues(EnumC* e) {
    std::vector<std::string> values;
    for (int i = 0; i < e->getValueCount(); i++) {
        std::string value = str(e->m_d->toString(e->getValueName(i)));
        if (ExpressionC* v = e->getValue(i)) value += "=" + str(v->toString());
        values.push_back(value);
    }
    return values;
}

TEST(ParserCDeclarations, Enums) {
    struct Case {
        const char* tokenizer;
        const char* text;
        std::vector<std::string> kinds;
        // The name is what the enum goes by after parsing, and the tag is the word after "enum"
        // when a typedef supplies a different name. "typedef enum tagC { R } Color" gives name
        // Color and tag tagC, while a plain "enum Color" has an empty tag.
        const char* name;
        const char* tag;
        std::vector<std::string> values;
    };
    // Unlike a typedef of a structure, a typedef of an enum leaves no statement of its own: the
    // name moves onto the EnumC. An unnamed enum with a variable is named after it, e giving
    // "e_Enum", and a forward declaration is an enum without values.
    const Case cases[] = {
        {"LineTokenizerC", "enum { A, B } e;\n", {"EnumC", "VariableC"}, "e_Enum", "", {"A", "B"}},
        {"LineTokenizerC", "typedef enum { R, G } Color;\n", {"EnumC"}, "Color", "", {"R", "G"}},
        {"LineTokenizerC", "typedef enum tagC { R } Color;\n", {"EnumC"}, "Color", "tagC", {"R"}},
        {"LineTokenizerCpp", "enum Color { Red = 1, Green, Blue = Red + 2 };\n", {"EnumC"}, "Color", "", {"Red=1", "Green", "Blue=Red + 2"}},
        {"LineTokenizerCpp", "enum Color { R } c;\n", {"EnumC", "VariableC"}, "Color", "", {"R"}},
        {"LineTokenizerCpp", "enum Fwd;\nint x;\n", {"EnumC", "VariableC"}, "Fwd", "", {}},
        {"LineTokenizerCSharp", "public enum Color { Red, Green }\n", {"EnumC"}, "Color", "", {"Red", "Green"}},
        {"LineTokenizerJava", "enum Dir { UP, DOWN }\nclass A { }\n", {"EnumC", "ClassC"}, "Dir", "", {"UP", "DOWN"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        langtest::Parsed p = langtest::parseFile(c.tokenizer, c.text);
        ASSERT_TRUE(p.file);
        EXPECT_EQ(childKinds(p.file), c.kinds);
        EnumC* e = nullptr;
        for (int i = 0; i < p.file->getChildCount() && !e; i++) e = asKind<EnumC>(p.file->getChild(i));
        ASSERT_TRUE(e);
        EXPECT_EQ(str(e->m_d->toString(e->m_name)), c.name);
        EXPECT_EQ(str(e->m_d->toString(e->m_tag)), c.tag);
        EXPECT_EQ(enumValues(e), c.values);
    }
    // The declarator after the body is declared with the enum as its type.
    langtest::Parsed declared = langtest::parseFile("LineTokenizerC", "enum { A, B } e;\n");
    // The variable comes after its enum, so it is the last child.
    auto* e = asKind<VariableC>(declared.file->getChild(declared.file->getChildCount() - 1));
    ASSERT_TRUE(e);
    EXPECT_EQ(str(e->m_name), "e");
    EXPECT_NE(str(e->toString()).find("e_Enum"), std::string::npos) << str(e->toString());
}

// A Java enum with members is a class body: kept whole as its tokens, and
// what follows it is parsed as before.
TEST(ParserCDeclarations, JavaEnumWithMembersKeepsItsTokens) {
    langtest::Parsed p = langtest::parseFile(
        "LineTokenizerJava", "enum Op { ADD { int f() { return 1; } }, SUB; int g() { return 2; } }\nclass After { }\n");
    ASSERT_TRUE(p.file);
    EXPECT_EQ(childKinds(p.file), (std::vector<std::string>{"UnknownExpressionC", "ClassC"}));
    std::string kept = str(p.file->getChild(1)->toString());
    // The words run from the first constant to the body of the last method, so a copy that stopped
    // at the first inner brace or at the semicolon would lack some of them.
    for (const char* word : {"ADD", "SUB", "g", "2"}) EXPECT_NE(kept.find(word), std::string::npos) << kept;
}

TEST(ParserCStatements, ControlFlowHeadsComeFromTheirOwnHelper) {
    // The class is created by its name on the next line, so the classes have to be registered with
    // the runtime first.
    langtest::registerOnce();
    SmartObject<Object> helper = globalRuntime()->createObject(String("ParserConditionalC"));
    ASSERT_TRUE(helper);
    EXPECT_TRUE(ParserHelperC::s_class.isKindOf(helper.get()));
    Stream s("LineTokenizerCpp", "for (int i = 0, j = 1; i < n; i++) x();\ncatch (Error e) { }\ndefault: y();\n");
    // The helper reads through the stream's own parser, so tokens taken by either one advance
    // both. The steps below depend on that exact order.
    ParserConditionalC heads(*s.parser);
    SmartObject<ConditionalC> loop = heads.parseConditional();
    auto* forLoop = asKind<ForLoopC>(loop.get());
    ASSERT_TRUE(forLoop);
    EXPECT_TRUE(forLoop->m_condition);
    EXPECT_TRUE(forLoop->m_endExpression);
    // parseConditional stops after the head and leaves the body to its caller, so the next token
    // is the first one of the loop body.
    EXPECT_EQ(s.text(s.parser->nextToken()), "x");
    // These two reads pass the "()", which is one token, and the semicolon, so the parser stands
    // at "catch".
    s.parser->nextToken();
    s.parser->nextToken();
    auto* handler = asKind<CatchC>(heads.parseConditional().get());
    ASSERT_TRUE(handler);
    EXPECT_EQ(s.text(s.parser->nextToken()), "{");
    // Takes the closing brace. Unlike parentheses, the braces of a block arrive as two separate
    // tokens.
    s.parser->nextToken();
    EXPECT_TRUE(asKind<DefaultCaseC>(heads.parseConditional().get()));
    // The colon after "default" belongs to the head and has already been consumed.
    EXPECT_EQ(s.text(s.parser->nextToken()), "y");
    // A keyword that starts no construct is given back.
    Stream other("LineTokenizerCpp", "return 1;");
    ParserConditionalC none(*other.parser);
    EXPECT_FALSE(none.parseConditional());
    EXPECT_EQ(other.text(other.parser->nextToken()), "return");
}

// The same keyword takes three paths: a C# directive becomes an import, a C# statement with a
// resource in parentheses becomes a statement inside the method, and both C++ forms are kept as
// raw tokens.
TEST(ParserCStatements, CSharpUsingImportsAndCppUsingKeepsItsTokens) {
    langtest::Parsed cs = langtest::parseFile("LineTokenizerCSharp", "using System.Text;\nclass A { }\n");
    ASSERT_TRUE(cs.file);
    EXPECT_EQ(childKinds(cs.file), (std::vector<std::string>{"ImportStatementC", "ClassC"}));
    auto* import = asKind<ImportStatementC>(cs.file->getChild(1));
    ASSERT_TRUE(import);
    EXPECT_EQ(str(import->getName()), "System.Text");
    langtest::Parsed block = langtest::parseFile("LineTokenizerCSharp",
                                                 "class A { void f() { using (var r = g()) { r.h(); } k(); } }\n");
    ASSERT_TRUE(block.file);
    auto* a = asKind<ClassC>(block.file->getChild(1));
    ASSERT_TRUE(a);
    auto* f = asKind<MethodC>(a->getChild(0));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->getChildCount(), 2);  // the using statement with its block, then k();
    langtest::Parsed cpp = langtest::parseFile("LineTokenizerCpp", "using namespace std;\nusing T = int;\n");
    ASSERT_TRUE(cpp.file);
    EXPECT_EQ(childKinds(cpp.file), (std::vector<std::string>{"UnknownExpressionC", "UnknownExpressionC"}));
}

// A statement re-read from its start keeps every token it read, however
// long: the look-back is not capped.
TEST(ParserCStatements, LongStatementReadAgainKeepsEveryToken) {
    // Builds 300 words in a row with no operator between them, which is no valid declaration or
    // expression, so the parser has to go back to the first word after reading far ahead.
    std::string text = "void f() {\n";
    for (int i = 0; i < 300; i++) text += " w" + std::to_string(i);
    text += " - 1;\n}\n";
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", text);
    ASSERT_TRUE(p.file);
    auto* f = asKind<MethodC>(p.file->getChild(1));
    ASSERT_TRUE(f);
    std::string kept;
    // The space after each piece also ends the last word, which the search below relies on.
    for (int i = 0; i < f->getChildCount(); i++) kept += str(f->getChild(i)->toString()) + " ";
    // The space is part of the search: without it "w1" would be found inside "w10", and a lost
    // word could go unnoticed.
    for (int i = 0; i < 300; i++) EXPECT_NE(kept.find("w" + std::to_string(i) + " "), std::string::npos) << i;
}

// Inside the block a line end finishes an instruction and ";" starts a comment, the reverse of the
// surrounding C++ rules. Reading ";" as a terminator would turn "load one" into a third
// instruction.
TEST(ParserCDeclarations, AssemblerBlock) {
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", "void f() {\n__asm { mov eax, 1 ; load one\n ret }\n}\n");
    ASSERT_TRUE(p.file);
    auto* f = asKind<MethodC>(p.file->getChild(1));
    ASSERT_TRUE(f);
    ASSERT_EQ(f->getChildCount(), 1);
    auto* block = asKind<AsmBlockC>(f->getChild(0));
    ASSERT_TRUE(block);
    ASSERT_EQ(block->getChildCount(), 2);
    auto* mov = asKind<UnknownAsm>(block->getChild(0));
    ASSERT_TRUE(mov && mov->m_params);
    EXPECT_EQ(mov->m_params->size(), 2);
    EXPECT_TRUE(mov->m_comment);
    auto* ret = asKind<UnknownAsm>(block->getChild(1));
    ASSERT_TRUE(ret);
    // An instruction without operands has a null parameter list, not an empty one, so callers have
    // to test the pointer before asking for its size.
    EXPECT_FALSE(ret->m_params);
}

// The body of g is read before f has been declared, so the call cannot be bound on the spot. It is
// recorded as unresolved and bound later, once the class is known.
TEST(ParserCNames, LateBindingAfterTheClass) {
    langtest::Parsed p = langtest::parseFile(
        "LineTokenizerCpp", "class A {\n void g() { this->f(); }\n void f();\n};\n");
    ASSERT_TRUE(p.file);
    auto* a = asKind<ClassC>(p.file->getChild(1));
    ASSERT_TRUE(a);
    MethodC* g = a->findMethod(p.tokenized->getDictionary()->getToken(String("g")));
    MethodC* f = a->findMethod(p.tokenized->getDictionary()->getToken(String("f")));
    ASSERT_TRUE(g && f);
    ASSERT_GE(g->getChildCount(), 1);
    auto* reference = asKind<ReferenceExpressionC>(g->getChild(0));
    ASSERT_TRUE(reference);
    auto* call = asKind<CallExpressionC>(reference->m_right);
    ASSERT_TRUE(call);
    EXPECT_EQ(call->m_method, f);
    // A bound name has to leave the list as well; an entry left behind would count as still
    // unknown.
    EXPECT_EQ(p.file->getObjectPool()->m_unresolved.size(), 0);
}

// Foo is declared nowhere. Java reads it as an outside class and makes a namespace with a
// placeholder method in the pool, while C++ gives the same text no such meaning and must add
// nothing.
TEST(ParserCNames, OutsideQualifiers) {
    langtest::Parsed java = langtest::parseFile("LineTokenizerJava", "class T { void f() { Foo.bar(); Foo.bar(); } }");
    ASSERT_TRUE(java.file);
    NamespaceC* foo = java.file->getObjectPool()->findNamespace(java.tokenized->getDictionary()->getToken(String("Foo")));
    ASSERT_TRUE(foo);
    EXPECT_EQ(foo->getChildCount(), 1);  // one placeholder for both calls
    langtest::Parsed cpp = langtest::parseFile("LineTokenizerCpp", "void f() { Foo.bar(); }");
    ASSERT_TRUE(cpp.file);
    EXPECT_FALSE(cpp.file->getObjectPool()->findNamespace(cpp.tokenized->getDictionary()->getToken(String("Foo"))));
}

// The macro takes effect just when its first argument is the class it stands in. The Widget line
// adds IDrawable to the interfaces and leaves no node; the Other line names a different class and
// stays as an ordinary macro, hence one interface and one macro.
TEST(ParserCNames, ClassSystemMacros) {
    langtest::Parsed p = langtest::parseFile(
        "LineTokenizerCpp", "class Widget {\n Public_Interface(Widget, IDrawable)\n Public_Interface(Other, IDrawable)\n};\n");
    ASSERT_TRUE(p.file);
    auto* widget = asKind<ClassC>(p.file->getChild(1));
    ASSERT_TRUE(widget);
    ASSERT_EQ(widget->m_interfaces.size(), 1);
    EXPECT_EQ(str(static_cast<ClassInterfaceC*>(widget->m_interfaces.get(0))->getName()), "IDrawable");
    int macros = 0;
    for (int i = 0; i < widget->getChildCount(); i++)
        if (asKind<MacroC>(widget->getChild(i))) ++macros;
    EXPECT_EQ(macros, 1);
}

// A parse runs on a thread with a stack of its own; what it throws (the
// heap running out on a huge file) reaches the caller instead of ending
// the process, and the next parse runs as before.
TEST(ParserCRobustness, WhatAParseThrowsReachesItsCaller) {
    std::thread::id parsedOn;
    EXPECT_THROW(runWithParserStack([&] {
                     parsedOn = std::this_thread::get_id();
                     throw std::runtime_error("heap");
                 }),
                 std::runtime_error);
    // A default-constructed id belongs to no thread, so this check alone would pass even if the
    // function had not run. The expected exception above shows that it did.
    EXPECT_NE(parsedOn, std::this_thread::get_id());
    langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", "int x = 1;\n");
    EXPECT_TRUE(p.file);
}

// Each opener is repeated 200000 times and none is closed, so the single value sits at that depth.
// A parser that recursed once per level without a limit would run out of stack; here a file has to
// come back for every shape.
TEST(ParserCRobustness, DeepNestingKeepsTokens) {
    for (const char* open : {"(", "{", "f(", "new A(", "[", "a ? ("}) {
        std::string text = "int x = ";
        for (int i = 0; i < 200000; i++) text += open;
        text += "1;";
        langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", text);
        EXPECT_TRUE(p.file) << open;
    }
}

// Every node under the root with its kind and text, as a viewer
// expanding everything shows them.
std::string treeText(Object* node, int depth = 0) {
    // One line per node, indented by its depth and holding its class and text, so two results are
    // equal just when shape, kinds and texts all agree.
    std::string text = std::string(depth, ' ') + node->getClass()->getClassName().c_str() + " " + str(node->toString()) + "\n";
    // Not every node can have children, so the cast decides whether there is anything to descend
    // into. The pool is skipped on the way down because its contents are not part of the source
    // text.
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    if (!collection || !collection->hasChildren()) return text;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); i++)
        if (!asKind<ObjectPoolC>(static_cast<Object*>(children->get(i))))
            text += treeText(static_cast<Object*>(children->get(i)), depth + 1);
    return text;
}

// Class bodies in a statement that the file ends inside: their members
// commit what they read, and the statement is still kept as read, with
// the names its bodies use bound or recorded, as when the bodies close.
TEST(ParserCRobustness, ClassBodiesLeftOpenAtTheEndOfTheFileKeepTheStatement) {
    // Each pair differs just in the closing braces: the first rows lack two, the last two rows
    // lack three. A body cut off by the end of the file must be finished as if those braces had
    // been there.
    struct Case {
        const char* open;
        const char* closed;
    } cases[] = {
        {"a new n{new t{Y", "a new n{new t{Y}}"},
        {"a new n{new t{Y + Z", "a new n{new t{Y + Z}}"},
        {"void f() { a new n{new t{Y", "void f() { a new n{new t{Y}}}"},
        {"class C { void f() { x = new n() { int g() { return Y; }", "class C { void f() { x = new n() { int g() { return Y; }}}}"},
    };
    for (const char* tokenizer : {"LineTokenizerJava", "LineTokenizerCpp"})
        for (const Case& c : cases) {
            langtest::Parsed open = langtest::parseFile(tokenizer, c.open);
            langtest::Parsed closed = langtest::parseFile(tokenizer, c.closed);
            ASSERT_TRUE(open.file && closed.file) << tokenizer << ": " << c.open;
            // More than one child means that something besides the pool was kept, so two equally
            // empty trees cannot pass the comparison.
            EXPECT_GT(open.file->getChildCount(), 1) << tokenizer << ": " << c.open;
            EXPECT_EQ(treeText(open.file), treeText(closed.file)) << tokenizer << ": " << c.open;
            // treeText leaves the pool out, so the names still waiting to be bound are compared by
            // count here.
            EXPECT_EQ(open.file->getObjectPool()->m_unresolved.size(), closed.file->getObjectPool()->m_unresolved.size())
                << tokenizer << ": " << c.open;
        }
}

// Every node the model holds: the children of each node (the object
// pool's included), the arguments of calls, and what the pool keeps for
// the names left unbound.
void collectHeld(Object* node, std::set<Object*>& held) {
    // The set is also the guard against endless recursion: a node that is already in it is not
    // entered again, so shared nodes and cycles end here.
    if (!node || !held.insert(node).second) return;
    if (auto* call = asKind<CallExpressionC>(node))
        for (int i = 0; i < call->m_params.size(); i++) collectHeld(call->m_params.get(i), held);
    // Operands are followed through their own fields as well as through the child list further
    // down; a node reached both ways is stopped by the set.
    if (auto* unary = asKind<UnaryExpressionC>(node)) collectHeld(unary->m_expression, held);
    if (auto* binary = asKind<BinaryExpressionC>(node)) {
        collectHeld(binary->m_left, held);
        collectHeld(binary->m_right, held);
    }
    // The pool keeps these targets in a list under a fixed key. The lookup returns an untyped
    // pointer, which is null when nothing was stored, so the key and the list type have to match
    // the code that stores them.
    if (auto* pool = asKind<ObjectPoolC>(node); pool && pool->m_expressions)
        if (void* targets = pool->m_expressions->get(String("\001UnresolvedTargets")))
            for (int i = 0; i < static_cast<VectorObject*>(targets)->size(); i++)
                collectHeld(static_cast<Object*>(static_cast<VectorObject*>(targets)->get(i)), held);
    auto* collection = dynamic_cast<ObjectCollection*>(node);
    if (!collection || !collection->hasChildren()) return;
    SmartObject<VectorObject> children = collection->getChildren();
    for (int i = 0; children && i < children->size(); i++) collectHeld(static_cast<Object*>(children->get(i)), held);
}

// A class of abstract methods alone becomes an interface while it is read;
// a name bound to the class before that still names it once the parse is
// done, so the model keeps it: every namespace a name stands for is held.
TEST(ParserCRobustness, NamespacesThatNamesStandForOutliveTheBindingPass) {
    for (const char* tokenizer : {"LineTokenizerCpp", "LineTokenizerJava"}) {
        // The class holds one abstract method when its own name appears again, and the text then
        // breaks off. The name is thus bound to a class that is replaced by an interface.
        langtest::Parsed p = langtest::parseFile(tokenizer, "class Spe{area()=0;-area()Spe");
        ASSERT_TRUE(p.file) << tokenizer;
        std::set<Object*> held;
        collectHeld(p.file, held);
        int names = 0;
        for (Object* node : held)
            if (auto* name = asKind<NamespaceIdentifierC>(node); name && name->m_ns) {
                ++names;
                // Just the address is looked up in the set, so the check does not need to read the
                // namespace it asks about.
                EXPECT_TRUE(held.count(name->m_ns)) << tokenizer << ": a name stands for a namespace the model let go of";
            }
        // Without this the loop could find no bound name at all and pass without checking
        // anything.
        EXPECT_GT(names, 0) << tokenizer;
    }
}

// A parse whose result is thrown away takes the records of the names it
// used out of the pool; the names read afterwards are recorded and bound
// as before.
TEST(ParserCNames, RecordsOfAParseThrownAwayGo) {
    Stream s("LineTokenizerJava", "alpha + beta; gamma;");
    // A reference to the live list, so each size read below shows the state at that moment.
    ObjectGroup& records = s.file->getObjectPool()->m_unresolved;
    // Taken before the expression is read; what is recorded after this point is what a later drop
    // removes.
    size_t mark = s.parser->recordMark();
    SmartObject<ExpressionC> dropped = s.expression();
    ASSERT_TRUE(dropped);
    EXPECT_EQ(records.size(), 2);
    // The records go before the expression is released, so the list does not name parts of an
    // expression that is already gone. Two names were recorded, alpha and beta, and both have to
    // leave.
    s.parser->dropRecordsSince(mark);
    dropped = nullptr;
    EXPECT_EQ(records.size(), 0);
    // Dropping also puts the mark back to its earlier value, so a second attempt can start from
    // the same point.
    EXPECT_EQ(s.parser->recordMark(), mark);
    // The first parse consumed its semicolon, so this one reads gamma alone and adds one record.
    SmartObject<ExpressionC> kept = s.expression();
    ASSERT_TRUE(kept);
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(str(records.get(0)->toString()), "gamma");
    s.parser->resolveUnresolved();
    // Nothing declares gamma, so the binding pass finds no target for it and has to leave the
    // record in place.
    EXPECT_EQ(records.size(), 1);
}

}  // namespace

}  // namespace ParserCEdgeTestLocal
