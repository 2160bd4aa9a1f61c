// The Java formatter's declarations, compared byte for byte.
#include <gtest/gtest.h>

#include "FormatterTestSupport.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/UnnamedBlockC.h"

namespace JavaFormatterTestLocal {

namespace {

// Compares the Java formatter alone, with a model built from the Java dictionary, because
// declarations are where the two languages part.
class JavaFormatterTest : public ::testing::Test {
protected:
    std::string format(Object* object) { return formatText("FormaterJava", object); }

    FormatModel m{"TokenDictionaryJava"};
};

TEST_F(JavaFormatterTest, ClassWithPrivateFieldAndGetter) {
    SmartObject<ClassC> cls = m.defineClass("Point");
    cls->m_qualifiers = m.keyword(KeywordId::kPublic);
    cls->add(m.field("int", "x", scopePrivate));
    cls->add(m.defineMethod("getX", m.type("int"), scopePublic, {m.returns(m.id("x"))}));
    // The line holding just a tab after the head is the place of the implements list, which stays
    // empty here. Another such line separates the method from the field. The comparison is exact,
    // so these trailing tabs have to stay in the text.
    EXPECT_EQ(format(cls),
              "\r\n"
              "public class Point\r\n"
              "\t\r\n"
              "{\r\n"
              "\tprivate int x;\r\n"
              "\t\r\n"
              "\tpublic int getX()\r\n"
              "\t{\r\n"
              "\t\treturn x;\r\n"
              "\t}\r\n"
              "}\r\n"
              "\r\n");
}

TEST_F(JavaFormatterTest, MethodDeclarationsAndDefinitions) {
    struct Case {
        SmartObject<MethodC> method;
        const char* expected;
    };
    // No return type is given, and the formatter writes void. The method also has no body, so it
    // ends in ";" and has no empty line before it, unlike the definitions below.
    SmartObject<MethodC> declared = m.method("name");
    declared->m_static = 1;
    SmartObject<MethodC> staticDefinition = m.defineMethod("count", m.type("int"), scopeProtected, {});
    staticDefinition->m_static = 1;
    SmartObject<MethodC> constructor = m.defineMethod("Point", nullptr, scopePublic, {});
    constructor->m_constructor = 1;
    // The first parameter is expected with a space after the parenthesis, "( int x", and the
    // second with the usual one after the comma.
    constructor->addParameter(m.parameter("int", "x"));
    constructor->addParameter(m.parameter("long", "y"));
    SmartObject<MethodC> throwing = m.method("read");
    throwing->m_scope = scopePrivate;
    throwing->m_exceptions = m.token("E");
    SmartObject<MethodC> abstract = m.method("area", m.type("double"));
    abstract->m_abstract = 1;
    // Marked const on purpose: on a method with a body this could become final, which Java forbids
    // together with abstract, so the expected text has no such word.
    abstract->m_const = 1;
    const Case cases[] = {
        // A member without an access word has the package's access, which
        // Java writes with no word: "public" would widen it.
        {declared, "static void name();\r\n"},
        // A static method stays static, or calls without an object would
        // no longer compile.
        {staticDefinition, "\r\nprotected static int count()\r\n{\r\n}\r\n"},
        {constructor, "\r\npublic Point( int x, long y)\r\n{\r\n}\r\n"},
        {throwing, "private void read() throws E;\r\n"},
        // A method without a body cannot be final as well.
        {abstract, "abstract double area();\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.method), c.expected) << text(c.method);
}

TEST_F(JavaFormatterTest, VariablesAndTypes) {
    struct Case {
        SmartObject<VariableC> variable;
        const char* expected;
    };
    // A const variable becomes final in Java.
    SmartObject<VariableC> constant = m.field("int", "x", scopePrivate);
    constant->m_const = 1;
    // Shows the fixed order static, final, volatile, whatever order the flags are set in. The type
    // jlong is written as long, and no scope means no access word.
    SmartObject<VariableC> shared = m.field("jlong", "total", scopeNone);
    shared->m_static = 1;
    shared->m_final = 1;
    shared->m_volatile = 1;
    // The open dimension gives "[]" and the sized one "[4]", in the order they were added. The
    // pointer depth of 2 leaves no trace in "int[][4]", as Java has no pointer syntax.
    SmartObject<DataTypeC> matrix = m.type("int");
    matrix->addArrayDimensions(1);
    matrix->addArray(m.token("4"));
    matrix->m_pointer = 2;
    // A type description of the reflection layer rather than source tokens.
    SmartObject<TypeReference> rectangle = makeObject<TypeReference>();
    rectangle->m_name = String("RectangleOb");
    SmartObject<TypePointer> pointer = makeObject<TypePointer>();
    // The type is nested from the inside out: an array of pointers to RectangleOb. The pointer
    // level vanishes, the name is mapped and the array level adds the brackets, which gives
    // "Rectangle[]".
    pointer->setBaseType(rectangle);
    SmartObject<TypeArray> array = makeObject<TypeArray>();
    array->setBaseType(pointer);
    // Created without a type, because the description is of another kind than the model's source
    // types and is set separately.
    SmartObject<VariableC> shapes = m.variable(nullptr, "shapes");
    shapes->setType(array);
    shapes->m_scope = scopeProtected;
    // The last case has internal scope, which is written with no access word, and its type jchar
    // passes through unchanged.
    const Case cases[] = {
        {constant, "private final int x;\r\n"},
        {shared, "static final volatile long total;\r\n"},
        {m.variable(matrix, "grid"), "int[][4] grid;\r\n"},
        {shapes, "protected Rectangle[] shapes;\r\n"},
        {m.field("jchar", "c", scopeInternal), "jchar c;\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.variable), c.expected) << text(c.variable);
}

TEST_F(JavaFormatterTest, DeclarationsOnlyEndTheirLine) {
    // Nothing clears the declaration-only flag on these three, so each is a single line, without
    // the empty lines that surround a full definition.
    SmartObject<InterfaceC> shape = m.named<InterfaceC>("Shape");
    SmartObject<ClassC> point = m.named<ClassC>("Point");
    SmartObject<StructC> pair = m.named<StructC>("Pair");
    EXPECT_EQ(format(shape), "interface Shape;\r\n");
    EXPECT_EQ(format(point), "class Point;\r\n");
    EXPECT_EQ(format(pair), "struct Pair;\r\n");
}

TEST_F(JavaFormatterTest, InterfaceAndImplementingClass) {
    SmartObject<InterfaceC> shape = m.named<InterfaceC>("Shape");
    shape->m_declarationOnly = 0;
    shape->m_qualifiers = m.keyword(KeywordId::kPublic);
    shape->m_baseClass = m.token("Base");
    // The interface's method is expected without an access word or abstract, as Java implies both
    // there.
    shape->add(m.method("area", m.type("int")));
    SmartObject<ClassC> square = m.defineClass("Square");
    square->m_baseClass = m.token("Figure");
    // The interfaces are written in the order they are added, joined by commas on the indented
    // line below the head.
    for (const char* name : {"Shape", "Cloneable"}) {
        SmartObject<ClassInterfaceC> entry = m.named<ClassInterfaceC>(name);
        square->m_interfaces.add(entry);
    }
    EXPECT_EQ(format(shape),
              "\r\npublic interface Shape extends Base\r\n{\r\n\tint area();\r\n}\r\n\r\n");
    EXPECT_EQ(format(square),
              "\r\nclass Square extends Figure\r\n\timplements Shape, Cloneable\r\n{\r\n}\r\n\r\n");
}

TEST_F(JavaFormatterTest, CallsDropTheirPrefixes) {
    // The call is given an object and a "." operator, yet the expected text starts at the method's
    // name. The arguments are still written in full, with no parentheses around a + 1.
    SmartObject<ObjectCallC> call = m.node<ObjectCallC>();
    call->m_name = m.token("println");
    holdReference<ExpressionC>(call->m_object, m.id("out"));
    call->m_operator = m.token(".");
    call->m_params.add(m.binary<ArithmeticExpressionC>(m.id("a"), "+", m.number(1)));
    call->m_params.add(m.id("b"));
    SmartObject<MethodC> bound = m.method("size");
    SmartObject<CallExpressionC> boundCall = m.node<CallExpressionC>();
    boundCall->m_name = m.token("ignored");
    // When a call is bound to a method, the method's name is written in place of the call's own,
    // so "ignored" must not appear.
    boundCall->m_method = bound;
    EXPECT_EQ(format(call), "println(a + 1, b);\r\n");
    EXPECT_EQ(format(boundCall), "size();\r\n");
}

TEST_F(JavaFormatterTest, FileWithImportAndClass) {
    SmartObject<ObjectFileC> file = m.named<ObjectFileC>("Point.java");
    SmartObject<ImportStatementC> import = m.node<ImportStatementC>();
    import->m_name = m.group({"java", ".", "io", ".", "File"}, tokenGroupName);
    // The import is added before the class, because Java accepts imports only ahead of the type
    // declarations. The empty line between them is the one every class definition starts with.
    file->add(import);
    file->add(m.defineClass("Point"));
    // The object pool among the file's children writes nothing.
    EXPECT_EQ(format(file), "import java.io.File;\r\n\r\nclass Point\r\n\t\r\n{\r\n}\r\n\r\n");
}

TEST_F(JavaFormatterTest, TypeNameMapping) {
    // The four checks cover a dropped "Ob" ending, a mapped j-name, a j-name left as it is and a
    // plain name. jchar shows that a leading "j" alone is not enough to be mapped.
    EXPECT_STREQ(FormaterJava::mapTypeName(String("RectangleOb")).c_str(), "Rectangle");
    EXPECT_STREQ(FormaterJava::mapTypeName(String("jlong")).c_str(), "long");
    EXPECT_STREQ(FormaterJava::mapTypeName(String("jchar")).c_str(), "jchar");
    EXPECT_STREQ(FormaterJava::mapTypeName(String("Rectangle")).c_str(), "Rectangle");
}

}  // namespace

}  // namespace JavaFormatterTestLocal
