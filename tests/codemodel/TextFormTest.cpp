// Text forms of declarations and types: each case builds a model in code,
// as a parser would, and names the source text it must read as.
#include <cctype>
#include <functional>

#include "CodeModelTestSupport.h"
#include "codemodel/UnnamedBlockC.h"
#include "props/ObjectValue.h"

namespace TextFormTestLocal {

namespace {

// Builds small code models by hand and compares the text each one gives with a fixed string. A
// table row pairs a case name with a function that makes one object from a ModelBuilder and with
// the text expected of it; four tables cover types, methods, classes and statements. One
// parameterized test runs all the rows: it calls the row's function with a fresh builder and takes
// the text of what comes back. Cases that test a derived text, such as a modifiers string, wrap
// that text in an ObjectString so that they fit the same path. Modifiers of methods and variables
// are checked in a plain test at the end.
struct TextCase {
    const char* name;
    std::function<SmartObject<Object>(const ModelBuilder&)> build;
    const char* expected;
};

// Lets each case return its own object type through one signature. A local or temporary passed in
// lives until the returned SmartObject has been made from its pointer.
SmartObject<Object> asObject(Object* object) { return SmartObject<Object>(object); }

// The text taken while the owner (a class the case drops) is still alive:
// members only point back at it.
SmartObject<Object> textNow(const Object* object) {
    // The result holds only the finished string, so the test can take its text after the case's
    // local class has gone out of scope.
    return SmartObject<Object>(makeObject<ObjectString>(object->toString()));
}

// A class known from its definition.
SmartObject<ClassC> definedClass(const ModelBuilder& m, const char* name) {
    // Clearing m_declarationOnly is what makes members read in their short form: a variable added
    // to such a class reads "count", while one added to a class left as named() makes it reads
    // "int Point::count".
    SmartObject<ClassC> cls = m.named<ClassC>(name);
    cls->m_declarationOnly = 0;
    return cls;
}

SmartObject<ClassInterfaceC> baseEntry(const ModelBuilder& m, const char* name) {
    return m.named<ClassInterfaceC>(name);
}

// The second and third arguments of m.type() are the pointer depth and the reference mark, so
// ("char", 2, true) must read "char**&".
const TextCase s_typeCases[] = {
    {"pointer to pointer with reference",
     [](const ModelBuilder& m) { return asObject(m.type("char", 2, true)); }, "char**&"},
    {"two open dimensions after the mark",
     [](const ModelBuilder& m) {
         // Dimensions come after the reference mark, and addArrayDimensions(2) adds two empty
         // pairs; addArray() in the next case adds one pair around a given bound.
         SmartObject<DataTypeC> t = m.type("char", 2, true);
         t->addArrayDimensions(2);
         return asObject(t);
     },
     "char**&[][]"},
    {"bounded array",
     [](const ModelBuilder& m) {
         SmartObject<DataTypeC> t = m.type("int");
         t->addArray(m.token("10"));
         return asObject(t);
     },
     "int[10]"},
    {"two keywords joined by a blank",
     [](const ModelBuilder& m) { return asObject(m.type({"unsigned", "int"}, 1)); }, "unsigned int*"},
    {"named type", [](const ModelBuilder& m) { return asObject(m.type("Point", 0, true)); }, "Point&"},
    {"variable without namespace",
     [](const ModelBuilder& m) { return asObject(m.variable(m.type("int"), "count")); }, "int count"},
    {"variable without type",
     [](const ModelBuilder& m) { return asObject(m.variable(nullptr, "count")); }, "-- Empty Data Type -- count"},
    {"member of a defined class",
     [](const ModelBuilder& m) {
         // Inside a defined class the text drops both the type and the class name. The class is a
         // local of this function, so the text has to be taken before it returns.
         SmartObject<ClassC> cls = definedClass(m, "Point");
         SmartObject<VariableC> v = m.variable(m.type("int"), "count");
         cls->add(v);
         return textNow(v);
     },
     "count"},
    {"member of a class known from a reference",
     [](const ModelBuilder& m) {
         // The same steps as the case before, except that m_declarationOnly is left alone; that
         // difference alone brings back the type and the "Point::" qualifier.
         SmartObject<ClassC> cls = m.named<ClassC>("Point");
         SmartObject<VariableC> v = m.variable(m.type("int"), "count");
         cls->add(v);
         return textNow(v);
     },
     "int Point::count"},
    {"typedef without type or parameters",
     [](const ModelBuilder& m) { return asObject(m.named<TypedefStatementC>("T")); }, "typedef T"},
    {"typedef of a type",
     [](const ModelBuilder& m) {
         SmartObject<TypedefStatementC> t = m.named<TypedefStatementC>("LPSTR");
         t->setDataType(m.type("char", 1));
         return asObject(t);
     },
     "typedef LPSTR : char*"},
    {"typedef of a function type",
     [](const ModelBuilder& m) {
         // With no data type set, the parameter group makes the text say "function" followed by
         // the group, whose tokens are joined by blanks: "( int )".
         SmartObject<TypedefStatementC> t = m.named<TypedefStatementC>("Handler");
         t->m_params = m.group({"(", "int", ")"});
         return asObject(t);
     },
     "typedef Handler function( int )"},
    {"enum by name", [](const ModelBuilder& m) { return asObject(m.named<EnumC>("Color")); }, "enum Color"},
    {"enum by tag",
     [](const ModelBuilder& m) {
         // Made without named(), so the enum has no name and its dictionary is set by hand; the
         // text then has to fall back to the tag.
         SmartObject<EnumC> e = makeObject<EnumC>();
         e->setDictionary(m.dictionary());
         e->m_tag = m.token("tagColor");
         return asObject(e);
     },
     "enum tagColor"},
};

// The return type is not part of a method's text, as "copy" with its void type shows. The
// exception is the conversion operator, where the type stands in for the name.
const TextCase s_methodCases[] = {
    {"destructor",
     [](const ModelBuilder& m) {
         SmartObject<MethodC> f = m.method("Point");
         f->m_destructor = 1;
         return asObject(f);
     },
     "~Point()"},
    {"operator",
     [](const ModelBuilder& m) {
         SmartObject<MethodC> f = m.method("+=");
         f->m_operator = 1;
         return asObject(f);
     },
     "operator +=()"},
    {"conversion operator",
     [](const ModelBuilder& m) {
         // The name "()" together with the operator flag and a return type reads as a conversion:
         // "int" takes the place of the name, giving "operator int()" and not "operator ()()".
         SmartObject<MethodC> f = m.method("()", m.type("int"));
         f->m_operator = 1;
         return asObject(f);
     },
     "operator int()"},
    {"free function with parameters",
     [](const ModelBuilder& m) {
         SmartObject<MethodC> f = m.method("copy", m.type("void"));
         f->addParameter(m.variable(m.type("char", 1), "to"));
         f->addParameter(m.variable(m.type({"const", "char"}, 1), "from"));
         return asObject(f);
     },
     "copy(char* to, const char* from)"},
    {"static method of a class",
     [](const ModelBuilder& m) {
         SmartObject<ClassC> a = definedClass(m, "A");
         SmartObject<MethodC> f = m.method("f");
         // The static flag alone makes the difference here: the next case adds the same method to
         // the same kind of class without it and expects a bare "f()".
         f->m_static = 1;
         a->add(f);
         return textNow(f);
     },
     "A::f()"},
    {"instance method inside its class",
     [](const ModelBuilder& m) {
         SmartObject<ClassC> a = definedClass(m, "A");
         SmartObject<MethodC> f = m.method("f");
         a->add(f);
         return textNow(f);
     },
     "f()"},
    {"method bound to a class but not inside it",
     [](const ModelBuilder& m) {
         SmartObject<ClassC> a = definedClass(m, "A");
         SmartObject<MethodC> f = m.method("Point");
         // setNamespace() ties the method to the class without adding it to the members, so the
         // qualifier is written even for a method that is not static. The tilde belongs to the
         // name and follows "A::".
         f->setNamespace(a);
         f->m_destructor = 1;
         return textNow(f);
     },
     "A::~Point()"},
    {"template method",
     [](const ModelBuilder& m) {
         SmartObject<TemplateMethodC> f = m.named<TemplateMethodC>("max");
         f->m_templateArguments->addArgument(m.tokens({"T"}));
         f->addParameter(m.variable(m.type("T"), "a"));
         return asObject(f);
     },
     "max T (T a)"},
};

// A base class follows " : " and interfaces follow " - ", separated by commas. Template arguments
// stand between the class name and the base.
const TextCase s_classCases[] = {
    {"namespace", [](const ModelBuilder& m) { return asObject(m.named<NamespaceC>("std")); }, "namespace std"},
    {"class with base and interfaces",
     [](const ModelBuilder& m) {
         SmartObject<ClassC> c = m.named<ClassC>("List");
         c->m_baseClass = m.token("Collection");
         c->m_interfaces.add(baseEntry(m, "Iterable"));
         c->m_interfaces.add(baseEntry(m, "Cloneable"));
         return asObject(c);
     },
     "class List : Collection - Iterable, Cloneable"},
    {"interface lists no interfaces",
     [](const ModelBuilder& m) {
         SmartObject<InterfaceC> c = m.named<InterfaceC>("Runnable");
         c->m_baseClass = m.token("Object");
         // The entry is added so that the expected text proves it is left out: an interface shows
         // its base and nothing after it.
         c->m_interfaces.add(baseEntry(m, "Serializable"));
         return asObject(c);
     },
     "interface Runnable : Object"},
    {"struct with name and tag",
     [](const ModelBuilder& m) {
         SmartObject<StructC> s = m.named<StructC>("POINT");
         s->m_tag = m.token("tagPOINT");
         return asObject(s);
     },
     "POINT tag = tagPOINT"},
    {"struct with tag only",
     [](const ModelBuilder& m) {
         SmartObject<StructC> s = makeObject<StructC>();
         s->setDictionary(m.dictionary());
         s->m_tag = m.token("tagPOINT");
         return asObject(s);
     },
     "tagPOINT"},
    {"template class",
     [](const ModelBuilder& m) {
         SmartObject<TemplateClassC> c = m.named<TemplateClassC>("Map");
         // Each call adds one argument made of several tokens. Tokens within an argument are
         // joined by a blank and arguments by a comma, which gives "<class K, class V>".
         c->m_templateArguments->addArgument(m.tokens({"class", "K"}));
         c->m_templateArguments->addArgument(m.tokens({"class", "V"}));
         c->m_baseClass = m.token("Base");
         return asObject(c);
     },
     "class Map template<class K, class V> : Base"},
    {"class modifiers",
     [](const ModelBuilder& m) {
         SmartObject<ClassC> c = m.named<ClassC>("C");
         c->m_scope = scopePublic;
         c->m_abstract = 1;
         c->m_final = 1;
         return SmartObject<Object>(makeObject<ObjectString>(c->getModifiersString()));
     },
     "public abstract final"},
    {"static class without scope starts with a blank",
     [](const ModelBuilder& m) {
         SmartObject<ClassC> c = m.named<ClassC>("C");
         // The blank before "static" is written even when no scope word precedes it. Code that
         // compares or joins modifier strings must expect it.
         c->m_static = 1;
         return SmartObject<Object>(makeObject<ObjectString>(c->getModifiersString()));
     },
     " static"},
    {"access label", [](const ModelBuilder& m) { return asObject(m.label(KeywordId::kProtected)); }, "protected "},
};

const TextCase s_statementCases[] = {
    {"variable with initializer",
     [](const ModelBuilder& m) {
         SmartObject<VariableInitializerC> s = makeObject<VariableInitializerC>();
         s->setDictionary(m.dictionary());
         s->setVariable(m.variable(m.type("int"), "n"));
         // The pool is a local here, and the text is taken only after this function has returned,
         // so the statement must be able to show its expression without the caller's pool handle.
         SmartObject<ObjectPoolC> pool = makeObject<ObjectPoolC>();
         s->setExpression(pool->getConstantInteger(5));
         return asObject(s);
     },
     "int n = 5"},
    {"variable with constructor arguments",
     [](const ModelBuilder& m) {
         SmartObject<VariableConstructorC> s = makeObject<VariableConstructorC>();
         s->setDictionary(m.dictionary());
         s->setVariable(m.variable(m.type("Point"), "p"));
         SmartObject<ObjectPoolC> pool = makeObject<ObjectPoolC>();
         s->m_params.add(pool->getConstantInteger(1));
         s->m_params.add(pool->getConstantInteger(2));
         return asObject(s);
     },
     "Point p(1, 2)"},
    {"assembler instruction with comment",
     [](const ModelBuilder& m) {
         SmartObject<UnknownAsm> s = m.named<UnknownAsm>("mov");
         // The mnemonic is padded to 8 columns and the operands fill 12 more, "eax, [ ebx ]"; 12
         // blanks then bring the comment to column 32. A comma gets no blank before it, while
         // brackets are set off by blanks.
         s->setOperands(m.tokens({"eax", ",", "[", "ebx", "]"}));
         s->setComment(m.tokens({"load", "it"}));
         return asObject(s);
     },
     "mov     eax, [ ebx ]" "            " "; load it"},
    {"long mnemonic runs into its operand",
     [](const ModelBuilder& m) {
         SmartObject<UnknownAsm> s = m.named<UnknownAsm>("cmpxchg8b");
         // The mnemonic has 9 letters, more than the 8 columns it is padded to, so no blank is
         // left between it and the operand.
         s->addOperand(m.token("esi"));
         return asObject(s);
     },
     "cmpxchg8besi"},
    {"statements block", [](const ModelBuilder&) { return SmartObject<Object>(makeObject<StatementsBlockC>()); }, ""},
    {"static block", [](const ModelBuilder&) { return SmartObject<Object>(makeObject<StaticBlockC>()); }, "static"},
    {"extern C block",
     [](const ModelBuilder&) { return SmartObject<Object>(makeObject<ExternCBlockC>()); }, "extern \"C\""},
    {"assembler block", [](const ModelBuilder&) { return SmartObject<Object>(makeObject<AsmBlockC>()); }, "asm"},
    {"synchronized block",
     [](const ModelBuilder& m) {
         SmartObject<SynchronizedBlockC> s = makeObject<SynchronizedBlockC>();
         SmartObject<ObjectPoolC> pool = makeObject<ObjectPoolC>();
         // The identifier is made from a token, and the pool gets the builder's dictionary before
         // it is asked for one; the integer constants above are made without this step.
         pool->setDictionary(m.dictionary());
         s->setExpression(pool->getIdentifier(m.token("lock")));
         return asObject(s);
     },
     "synchronized(lock)"},
    {"import of a dotted name",
     [](const ModelBuilder& m) {
         SmartObject<ImportStatementC> s = m.named<ImportStatementC>("x");
         // Replaces the name "x" given to named(). A group of kind tokenGroupName reads without
         // blanks between its tokens, unlike the parameter group "( int )" among the type cases.
         s->m_name = m.group({"java", ".", "util", ".", "List"}, tokenGroupName);
         return asObject(s);
     },
     "import java.util.List"},
    {"package",
     [](const ModelBuilder& m) { return asObject(m.named<PackageStatementC>("demo")); }, "package demo"},
};

class TextFormTest : public testing::TestWithParam<TextCase> {};

TEST_P(TextFormTest, ReadsAsSource) {
    ModelBuilder m;
    SmartObject<Object> object = GetParam().build(m);
    // The builder and the object both stay alive until the text has been compared.
    EXPECT_EQ(text(object), GetParam().expected);
}

// GoogleTest accepts only letters, digits and underscores in a parameter name and rejects
// duplicates within one instantiation. "typedef of a type" becomes "typedef_of_a_type", so two
// rows of a table must differ in more than punctuation. The cast matters because std::isalnum is
// undefined for negative char values.
std::string caseName(const testing::TestParamInfo<TextCase>& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The prefix keeps the tables apart in test names, as in
// "Types/TextFormTest.ReadsAsSource/named_type"; equal case names in different tables therefore do
// not clash.
INSTANTIATE_TEST_SUITE_P(Types, TextFormTest, testing::ValuesIn(s_typeCases), caseName);
INSTANTIATE_TEST_SUITE_P(Methods, TextFormTest, testing::ValuesIn(s_methodCases), caseName);
INSTANTIATE_TEST_SUITE_P(Classes, TextFormTest, testing::ValuesIn(s_classCases), caseName);
INSTANTIATE_TEST_SUITE_P(Statements, TextFormTest, testing::ValuesIn(s_statementCases), caseName);

TEST(ModifierTextTest, MethodAndVariableModifiers) {
    ModelBuilder m;
    SmartObject<MethodC> f = m.method("f");
    f->m_virtual = 1;
    // As with classes, a modifier after the place of "static" brings its own leading blank even
    // when nothing stands before it.
    EXPECT_EQ(text(f->getModifiersString()), " virtual");
    f->m_static = 1;
    f->m_const = 1;
    f->m_synchronized = 1;
    // The order of the words is fixed by the method and not by the order of setting: virtual was
    // set first, yet "static" leads.
    EXPECT_EQ(text(f->getModifiersString()), "static virtual const synchronized");

    SmartObject<VariableC> v = m.variable(m.type("int"), "n");
    v->m_volatile = 1;
    // Volatile is not among the words written. It stays set below, where the second text leaves it
    // out as well.
    EXPECT_EQ(text(v->getModifiersString()), "");
    v->m_static = 1;
    v->m_final = 1;
    // Transient is set through the flag word and the others through fields, yet it lands between
    // them in the text.
    v->setFlag(ClassFieldInfo::kTransient, true);
    EXPECT_EQ(text(v->getModifiersString()), "static transient final");
}

}  // namespace

}  // namespace TextFormTestLocal
