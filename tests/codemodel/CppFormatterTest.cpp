// The C++ formatter: access sections, member functions defined in their
// class written there (inline, as a header needs them), the class
// system's interface macros for Java models, and its type writing.
#include <gtest/gtest.h>

#include "FormatterTestSupport.h"
#include "codemodel/Expressions.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/UnnamedBlockC.h"

namespace CppFormatterTestLocal {

namespace {

// Builds small code models by hand, runs the C++ formatter over them and compares the complete
// text, blank lines included. The format helper names the formatter class and starts afresh on
// each call; tests that need a flag or the formatter's memory of earlier output create one
// formatter and pass it to formatText repeatedly. The nodes come from a FormatModel, and its
// dictionary affects the result: a Java dictionary brings in the interface macros and the mapping
// of type names, while the shared model m is a C++ one.
class CppFormatterTest : public ::testing::Test {
protected:
    // A new formatter per call, so nothing remembered from an earlier call can change the text.
    std::string format(Object* object) { return formatText("FormaterCpp", object); }

    FormatModel m;
};

// Both members are public, so one label covers them. The method's body is written in place, with
// its braces at the indentation of the method's header and the statement one tab deeper.
TEST_F(CppFormatterTest, ClassWithBaseFieldAndMethodDefinedInClass) {
    SmartObject<ClassC> foo = m.defineClass("Foo");
    foo->m_baseClass = m.token("Bar");
    foo->add(m.field("int", "x", scopePublic));
    foo->add(m.defineMethod("get", m.type("int"), scopePublic, {m.returns(m.id("x"))}));
    EXPECT_EQ(format(foo),
              "\r\n"
              "class Foo : public Bar\r\n"
              "{\r\n"
              "public:\r\n"
              "\tint x;\r\n"
              "\tint get()\r\n"
              "\t{\r\n"
              "\t\treturn x;\r\n"
              "\t}\r\n"
              "};\r\n"
              "\r\n"
              "\r\n");
}

// A label is written when the scope changes from one member to the next, and members keep the
// order in which they were added. So x and y share one private label, while reset, added after the
// public methods, opens a second private section instead of joining the first.
TEST_F(CppFormatterTest, AccessSectionsFollowTheMembersScopes) {
    SmartObject<StructC> point = m.named<StructC>("Point");
    // Cleared so that the body is written; a node with this flag still set comes out as a forward
    // declaration, as the last check of InterfaceWithForwardingMacro shows.
    point->m_declarationOnly = 0;
    point->add(m.field("int", "x", scopePrivate));
    point->add(m.field("int", "y", scopePrivate));
    SmartObject<VariableC> count = m.field("long", "count", scopeProtected);
    count->m_static = 1;
    point->add(count);
    SmartObject<MethodC> area = m.method("area", m.type("double"));
    area->m_scope = scopePublic;
    // This one flag gives both the leading virtual and the closing =0; const stands before the
    // latter.
    area->m_abstract = 1;
    area->m_const = 1;
    point->add(area);
    SmartObject<MethodC> make = m.method("make", m.type("Point", 1));
    make->m_scope = scopePublic;
    make->m_static = 1;
    make->m_inline = 1;
    make->addParameter(m.parameter("int", "x"));
    make->addParameter(m.parameter("char", "name"));
    // Parameters count from 0, so this changes name and leaves x alone.
    make->m_params->getParameter(1)->m_const = 1;
    static_cast<DataTypeC*>(make->m_params->getParameter(1)->m_type)->m_pointer = 1;
    point->add(make);
    // With a null return type an ordinary method is written as void, whereas a constructor, as in
    // the next test, gets no type at all.
    SmartObject<MethodC> reset = m.defineMethod("reset", nullptr, scopePrivate, {m.assign("x", m.number(0))});
    point->add(reset);
    EXPECT_EQ(format(point),
              "\r\n"
              "struct Point\r\n"
              "{\r\n"
              "private:\r\n"
              "\tint x;\r\n"
              "\tint y;\r\n"
              "protected:\r\n"
              "\tstatic long count;\r\n"
              "public:\r\n"
              "\tvirtual double area() const=0;\r\n"
              "\tstatic inline Point * make( int x, const char * name);\r\n"
              "private:\r\n"
              "\tvoid reset()\r\n"
              "\t{\r\n"
              "\t\tx = 0;\r\n"
              "\t}\r\n"
              "};\r\n"
              "\r\n"
              "\r\n");
}

TEST_F(CppFormatterTest, ConstructorDefinitionWithInitializers) {
    SmartObject<ClassC> foo = m.defineClass("Foo");
    // A constructor without a name takes its class's name when added.
    SmartObject<MethodC> constructor = m.defineMethod("Foo", nullptr, scopePublic, {});
    constructor->m_name = Token();
    constructor->m_constructor = 1;
    constructor->addParameter(m.parameter("int", "a"));
    // The group has no colon of its own: the formatter adds it, on a separate line between header
    // and body. The tokens of this group are set apart by blanks, hence "m_a ( a )".
    constructor->m_initializers = m.group({"m_a", "(", "a", ")"});
    foo->add(constructor);
    EXPECT_EQ(format(foo),
              "\r\nclass Foo\r\n{\r\npublic:\r\n\tFoo( int a)\r\n\t: m_a ( a )\r\n\t{\r\n\t}\r\n};\r\n\r\n\r\n");
}

// Names from a C++ dictionary pass through with their stars and reference sign. With the Java
// dictionary these types become pointers, even int, and some are renamed: long to jlong, Rectangle
// to RectangleOb. Color is the exception here and stays a value.
TEST_F(CppFormatterTest, TypesOfCppAndJavaModels) {
    struct Case {
        const char* dictionary;
        // A plain function pointer, to which the lambdas below convert because they capture
        // nothing. Each must use the model passed in, so that its tokens belong to the dictionary
        // of its own case.
        SmartObject<VariableC> (*make)(const FormatModel&);
        const char* expected;
    };
    const Case cases[] = {
        {"TokenDictionaryCpp", [](const FormatModel& b) { return b.variable(b.type("char", 2, true), "p"); },
         "char ** & p;"},
        {"TokenDictionaryCpp", [](const FormatModel& b) { return b.variable(b.type({"unsigned", "int"}), "n"); },
         "unsigned int n;"},
        {"TokenDictionaryJava", [](const FormatModel& b) { return b.variable(b.type("String"), "s"); }, "String* s;"},
        {"TokenDictionaryJava", [](const FormatModel& b) { return b.variable(b.type("int"), "i"); }, "int* i;"},
        {"TokenDictionaryJava", [](const FormatModel& b) { return b.variable(b.type("Color"), "c"); }, "Color c;"},
        {"TokenDictionaryJava", [](const FormatModel& b) { return b.variable(b.type("Rectangle"), "r"); },
         "RectangleOb* r;"},
        {"TokenDictionaryJava", [](const FormatModel& b) { return b.variable(b.type("long"), "l"); }, "jlong* l;"},
    };
    for (const Case& c : cases) {
        FormatModel builder(c.dictionary);
        SmartObject<VariableC> variable = c.make(builder);
        variable->m_static = 1;
        EXPECT_EQ(format(variable), std::string("static ") + c.expected + "\r\n") << c.expected;
    }
}

// A TypePointer to Rectangle gives one star, the same as the bare reference: a class already
// written as a pointer gets no second one. The renaming to RectangleOb happens here although m is
// not a Java model.
TEST_F(CppFormatterTest, ReflectionTypes) {
    SmartObject<TypeReference> window = makeObject<TypeReference>();
    window->m_name = String("Rectangle");
    SmartObject<TypePointer> pointer = makeObject<TypePointer>();
    pointer->setBaseType(window);
    SmartObject<TypeReference> color = makeObject<TypeReference>();
    color->m_name = String("SystemColor");
    struct Case {
        TypeBase* type;
        const char* expected;
    };
    const Case cases[] = {
        {window, "RectangleOb* v;\r\n"},
        {pointer, "RectangleOb* v;\r\n"},
        {color, "SystemColor v;\r\n"},
    };
    for (const Case& c : cases) {
        SmartObject<VariableC> variable = m.variable(nullptr, "v");
        variable->setType(c.type);
        EXPECT_EQ(format(variable), c.expected);
    }
}

TEST_F(CppFormatterTest, JavaModelClassWritesTheInterfaceMap) {
    FormatModel java("TokenDictionaryJava");
    SmartObject<ClassC> a = java.defineClass("A");
    SmartObject<ClassInterfaceC> b = java.named<ClassInterfaceC>("B");
    SmartObject<ClassInterfaceC> hidden = java.named<ClassInterfaceC>("C");
    // The scope selects Private_Interface inside the class and keeps C out of the map written
    // after it, which therefore lists B alone.
    hidden->setScope(scopePrivate);
    a->m_interfaces.add(b);
    a->m_interfaces.add(hidden);
    EXPECT_EQ(format(a),
              "\r\n"
              "class A\r\n"
              "{\r\n"
              "\tDeclare_Interface_Object( A);\r\n"
              "\tPublic_Interface(A, B);\r\n"
              "\tPrivate_Interface(A, C);\r\n"
              "};\r\n"
              "\r\n"
              "\r\n"
              "Begin_Interface_Map( A )\r\n"
              "\tInterface(A, B)\r\n"
              "End_Interface_Map();\r\n");
}

TEST_F(CppFormatterTest, InterfaceWithForwardingMacro) {
    SmartObject<InterfaceC> shape = m.named<InterfaceC>("IShape");
    shape->m_declarationOnly = 0;
    shape->m_baseClass = m.token("IBase");
    SmartObject<MethodC> area = m.method("area", m.type("int"));
    area->addParameter(m.parameter("int", "scale"));
    area->addParameter(m.parameter("int", "unit"));
    shape->add(area);
    shape->add(m.method("reset", m.type("void")));
    // The temporary that createFormater returns lives until the end of this statement, so the
    // pointer from get is still valid while formater is built from it. The concrete type is needed
    // to reach m_interfaceMacros.
    SmartObject<FormaterCpp> formater(static_cast<FormaterCpp*>(createFormater("FormaterCpp").get()));
    const char* declaration =
        "\r\n"
        "class IShape : public IBase\r\n"
        "{\r\n"
        "public:\r\n"
        "\tvirtual int area( int scale, int unit)=0;\r\n"
        "\tvirtual void reset()=0;\r\n"
        "};\r\n"
        "\r\n";
    EXPECT_EQ(formatText(formater, shape), declaration);
    // Off by default, as the check above shows. Turned on, it adds a macro that forwards each
    // method to theObject: area returns the result and passes on just the parameter names, while
    // the void method reset calls without return. The base interface's macro comes first. The last
    // macro line also ends in a backslash, so the empty line after it is what closes the
    // definition.
    formater->m_interfaceMacros = true;
    EXPECT_EQ(formatText(formater, shape), std::string(declaration) +
                                               "Declare_Interface_Ref(IShape);\r\n"
                                               "\r\n"
                                               "#define Interface_IShape(theObject) \\\r\n"
                                               "Interface_IBase(##theObject) \\\r\n"
                                               "public: \\\r\n"
                                               "int area( int scale, int unit) \\\r\n"
                                               "\t{return theObject->area(scale, unit);} \\\r\n"
                                               "void reset() \\\r\n"
                                               "\t{theObject->reset();} \\\r\n"
                                               "\r\n");
    // The declaration-only flag is left as named sets it, so a single forward line comes out, with
    // the keyword class.
    SmartObject<InterfaceC> forward = m.named<InterfaceC>("IShape");
    EXPECT_EQ(format(forward), "class IShape;\r\n");
}

TEST_F(CppFormatterTest, DirectivesImportsAndTypedefs) {
    SmartObject<ObjectFileC> file = m.named<ObjectFileC>("file.cpp");
    SmartObject<ImportStatementC> import = m.node<ImportStatementC>();
    import->m_name = m.group({"java", ".", "io", ".", "File"}, tokenGroupName);
    file->add(import);
    SmartObject<IncludePre> include = m.node<IncludePre>();
    // The second argument selects angle brackets; the import above is written as an include in
    // quotes.
    include->setFileName(m.token("stdio.h"), true);
    file->add(include);
    SmartObject<TypedefStatementC> alias = m.node<TypedefStatementC>();
    alias->setDataType(m.type({"unsigned", "int"}));
    alias->m_name = m.token("UINT");
    file->add(alias);
    SmartObject<IfPre> region = m.node<IfPre>();
    SmartObject<UnknownPre> condition = m.node<UnknownPre>();
    condition->m_preKeyword = Token(KeywordId::kPreIfdef, tokenPreKeyword);
    condition->m_tokens = m.token("DEBUG");
    region->setPre(condition);
    SmartObject<ObjectBlockPre> block = m.node<ObjectBlockPre>();
    block->add(m.call("trace", {}));
    // The field is a raw pointer that owns a reference, so one is taken for it by hand. Without
    // this the local smart pointer and the region would share a single reference and release it
    // twice.
    block->AddRef();
    region->m_defBlock = block;
    SmartObject<BlockC> scope = m.named<BlockC>("Scope");
    scope->add(region);
    SmartObject<EndifPre> end = m.node<EndifPre>();
    end->m_preKeyword = Token(KeywordId::kPreEndif, tokenPreKeyword);
    scope->add(end);
    file->add(scope);
    // The object pool stands among the file's children and writes nothing.
    EXPECT_EQ(format(file),
              "#include \"java.io.File\"\r\n"
              "#include <stdio.h>\r\n"
              "typedef unsigned int UINT;\r\n"
              "Scope\r\n"
              "{\r\n"
              "#ifdef DEBUG\r\n"
              "trace();\r\n"
              "\t#endif\r\n"
              "}\r\n");
}

TEST_F(CppFormatterTest, TemplateClassAndStaticMemberDefinition) {
    SmartObject<TemplateClassC> box = m.named<TemplateClassC>("Box");
    box->m_declarationOnly = 0;
    box->m_templateArguments->addArgument(m.tokens({"class", "T"}));
    box->m_templateArguments->addArgument(m.tokens({"int", "N"}));
    SmartObject<VariableC> count = m.variable(m.type("int"), "count");
    count->m_static = 1;
    // The namespace supplies the Box:: in the definition that follows the class; static stays with
    // the declaration inside.
    count->m_namespace = box;
    // The qualified name calls ObjectBlock's own add and bypasses any add that a derived class
    // declares.
    box->ObjectBlock::add(count);
    EXPECT_EQ(format(box),
              "\r\n"
              "template<class T, int N>\r\n"
              "class Box\r\n"
              "{\r\n"
              "\tstatic int count;\r\n"
              "};\r\n"
              "\r\n"
              "int Box::count;\r\n"
              "\r\n");
}

TEST_F(CppFormatterTest, CodeBlockOfAConditionalIsWrittenOnce) {
    SmartObject<StatementsBlockC> code = m.node<StatementsBlockC>();
    code->add(m.call("shared", {}));
    SmartObject<IfConditionalC> branch = m.conditional<IfConditionalC>(m.id("x"), {m.call("own", {})});
    code->AddRef();
    branch->m_code = code;
    SmartObject<FormaterCpp> formater(static_cast<FormaterCpp*>(createFormater("FormaterCpp").get()));
    // The block in m_code takes the place of the branch's own statements, and the formatter
    // remembers having written it. The second run with the same formatter therefore falls back to
    // own(). Swapping these two checks, or using a fresh formatter for the second, would change
    // what is expected.
    EXPECT_EQ(formatText(formater, branch), "if (x)\r\n\tshared();\r\n");
    EXPECT_EQ(formatText(formater, branch), "if (x)\r\n\town();\r\n");
    // Another formatter has its own record of what it wrote.
    EXPECT_EQ(format(branch), "if (x)\r\n\tshared();\r\n");
}

// The class is written in full, with the blank lines that follow a class, and the semicolon ending
// the expression then lands on a line of its own.
TEST_F(CppFormatterTest, AnonymousClassExpressionIsWrittenAsTheClass) {
    SmartObject<ClassExpressionC> expression = m.node<ClassExpressionC>();
    SmartObject<ClassC> body = m.defineClass("Listener");
    body->AddRef();
    expression->m_class = body;
    EXPECT_EQ(format(expression), "\r\nclass Listener\r\n{\r\n};\r\n\r\n\r\n;\r\n");
}

TEST_F(CppFormatterTest, PointerTypesAndJavaDictionaries) {
    EXPECT_FALSE(FormaterCpp::isPointerType(String("Color")));
    EXPECT_FALSE(FormaterCpp::isPointerType(String("void")));
    EXPECT_TRUE(FormaterCpp::isPointerType(String("String")));
    // The temporary model lives until the call has returned, so its dictionary can be used here
    // without a named variable.
    EXPECT_TRUE(FormaterCpp::isJavaDictionary(FormatModel("TokenDictionaryJava").dictionary()));
    EXPECT_FALSE(FormaterCpp::isJavaDictionary(m.dictionary()));
    // A null dictionary counts as not Java, so a caller need not test for it first.
    EXPECT_FALSE(FormaterCpp::isJavaDictionary(nullptr));
}

}  // namespace

}  // namespace CppFormatterTestLocal
