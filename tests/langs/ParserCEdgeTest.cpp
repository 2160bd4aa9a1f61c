// The C-family helper parsers on the constructs they are defined by:
// joined names and groups, parameter lists, expression shapes, pooled
// constants, casts, calls and object creation, the class-system macros and
// the late binding of names used before their class is complete.
#include "ParserTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/Expressions.h"
#include "codemodel/MethodC.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "langs/c/ParserDataTypeC.h"
#include "langs/c/ParserExpressionC.h"
#include "langs/c/ParserMainC.h"
#include "langs/c/ParserMethodC.h"
#include "langs/c/ParserPre.h"

using langtest::str;

namespace {

// A file parser standing at the start of the text, its root current.
struct Stream {
    Stream(const char* tokenizerClass, const std::string& text) {
        tokenized = langtest::tokenize(tokenizerClass, text);
        file = makeObject<ObjectFileC>();
        parser = makeObject<ParserMainC>();
        parser->setSource(tokenized);
        file->setDictionary(parser->m_dictionary);
        parser->m_root = file.get();
        parser->m_block = file.get();
        parser->m_pool = file->getObjectPool();
    }
    std::string text(const Token& t) const { return str(parser->m_dictionary->toString(t)); }
    SmartObject<ExpressionC> expression() {
        ParserExpressionC helper(*parser);
        return helper.parseExpression();
    }

    SmartObject<TokenizeObject> tokenized;
    SmartObject<ObjectFileC> file;
    SmartObject<ParserMainC> parser;
};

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
    Stream global("LineTokenizerCpp", "::GetTickCount()");
    global.parser->nextToken();
    EXPECT_TRUE(global.parser->nextToken().isOperator(OperatorId::kParens));
    Stream inner("LineTokenizerCpp", "std :: vector < int > v");
    TokenArray* name = inner.parser->nextToken().getTokenGroup();
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->getLast().isGroupType(tokenTemplate));
    Stream comparison("LineTokenizerCpp", "a < b && c > d");
    EXPECT_EQ(comparison.text(comparison.parser->nextToken()), "a");
    EXPECT_TRUE(comparison.parser->nextToken().isOperator(OperatorId::kLess));
}

TEST(ParserCJoining, JavaNames) {
    Stream field("LineTokenizerJava", "obj.field;");
    EXPECT_TRUE(field.parser->nextToken().isGroupType(tokenGroupIdentifier));
    Stream self("LineTokenizerJava", "this.x;");
    EXPECT_TRUE(self.parser->nextToken().isGroupType(tokenGroupReference));
    Stream tilde("LineTokenizerJava", "~Foo");
    EXPECT_TRUE(tilde.parser->nextToken().isOperator(OperatorId::kTilde));
    Stream call("LineTokenizerJava", "a.b()");
    EXPECT_EQ(call.text(call.parser->nextToken()), "a.b");
    EXPECT_TRUE(call.parser->nextToken().isOperator(OperatorId::kParens));
    EXPECT_FALSE(call.parser->isCppDialect());
}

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

TEST(ParserCJoining, TemplateArguments) {
    Stream s("LineTokenizerCpp", "template <class T, int N> class A;");
    Token head = s.parser->nextToken();
    ASSERT_TRUE(head.isGroupType(tokenTemplate));
    SmartObject<TemplateArgumentsC> arguments = makeObject<TemplateArgumentsC>();
    s.parser->readTemplateArguments(arguments, head);
    EXPECT_EQ(str(arguments->toString(s.parser->m_dictionary)), "class T, int N");
}

TEST(ParserCExpressions, BraceArgumentsEndTheirTurn) {
    // Each argument turn consumes a token, so no shape can loop.
    for (const char* source : {"f(a, {b});", "f({);", "f(}", "f(a {", "f((({{", "g(,,,)"}) {
        Stream s("LineTokenizerCpp", source);
        s.parser->parseExpressionStatement();
        SUCCEED() << source;
    }
    Stream s("LineTokenizerCpp", "f(a, {1, 2});");
    auto* call = asKind<CallExpressionC>(s.parser->parseExpressionStatement().get());
    ASSERT_TRUE(call);
    EXPECT_EQ(call->m_params.size(), 2);
}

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
    EXPECT_EQ(p.file->getObjectPool()->m_unresolved.size(), 0);
}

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

TEST(ParserCRobustness, DeepNestingKeepsTokens) {
    for (const char* open : {"(", "{", "f(", "new A(", "[", "a ? ("}) {
        std::string text = "int x = ";
        for (int i = 0; i < 200000; i++) text += open;
        text += "1;";
        langtest::Parsed p = langtest::parseFile("LineTokenizerCpp", text);
        EXPECT_TRUE(p.file) << open;
    }
}

}  // namespace
