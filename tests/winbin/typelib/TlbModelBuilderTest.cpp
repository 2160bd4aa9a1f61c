// The source model of type libraries that widl compiled from the tests'
// own IDL (data/sample.idl): the IDL is the oracle for the declarations'
// kinds, names, members, parameters and types. (The format keeps one
// spelling per name whatever its case, so the sample's names differ in
// more than case.)
#include <gtest/gtest.h>

#include "TlbTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/Expressions.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ModelHelpers.h"
#include "codemodel/VariableC.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "winbin/typelib/TlbModelBuilder.h"
#include "winbin/typelib/TlbTypes.h"

namespace TlbModelBuilderTestLocal {

using codemodel::asKind;

namespace {

// Builds the source model of the compiled sample library afresh for each fixture test and compares
// its declarations with tables written after the IDL. Two views of the result are used: the file's
// children, which are the library's own types, and the object pool, where classes are found by
// name, including those that come from the standard library. The helpers lead from a pooled class
// to its methods and compare these with Method and Param entries in order. Separate tests without
// the fixture cover files that cannot be loaded and the text of the automation types.
struct Param {
    const char* name;
    const char* type;
};

// The types are written as the model prints them, not as the IDL spells them: a hyper parameter is
// expected as "long". Parameters are listed in declaration order.
struct Method {
    const char* name;
    const char* returnType;
    std::vector<Param> params;
};

class TlbModelBuilderTest : public ::testing::Test {
protected:
    // The library is compiled once and only its path is shared. The model itself is built per test
    // in SetUp, so no test sees changes made by another.
    static void SetUpTestSuite() {
        registerTlbTestClasses();
        s_libraries = new CompiledLibraries();
        s_samplePath = new std::string(s_libraries->compileData("sample.idl"));
    }
    static void TearDownTestSuite() {
        delete s_samplePath;
        delete s_libraries;
    }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use m_file
        // without checking it. The path has to be set before build() reads it.
        ASSERT_FALSE(s_samplePath->empty());
        m_builder.m_strPath = String(s_samplePath->c_str());
        m_file = m_builder.build();
        ASSERT_TRUE(m_file);
    }

    // The file's declarations, without its object pool.
    std::vector<Object*> declarations() const {
        std::vector<Object*> out;
        // The pool is itself a child of the file, so it is left out by identity. Otherwise the
        // counts and fixed indices in the tests would be off.
        for (int i = 0; i < m_file->getChildCount(); ++i)
            if (m_file->getChild(i) != m_file->getObjectPool()) out.push_back(m_file->getChild(i));
        return out;
    }

    ClassC* pooled(const char* name) const {
        // The pool is searched by token, and the token must come from the dictionary of the
        // builder that made the file. A name that is absent, or belongs to something other than a
        // class, gives null, which one test uses to show that Colour is not pooled.
        NamespaceC* ns = m_file->getObjectPool()->findNamespace(m_builder.m_dictionary->getToken(String(name)));
        return ns && ClassC::s_class.isKindOf(ns) ? static_cast<ClassC*>(ns) : nullptr;
    }

    // Accepts null and then returns an empty list, so a class missing from the pool shows up as a
    // wrong method count and not as a crash. Children that are not methods are skipped.
    static std::vector<MethodC*> methodsOf(ClassC* cls) {
        std::vector<MethodC*> out;
        for (int i = 0; cls && i < cls->getChildCount(); ++i)
            if (MethodC* m = asKind<MethodC>(cls->getChild(i))) out.push_back(m);
        return out;
    }

    static void expectMethods(ClassC* cls, const std::vector<Method>& expected) {
        std::vector<MethodC*> methods = methodsOf(cls);
        // The size is checked first because the loop indexes both lists together. A fatal failure
        // only leaves this helper; the calling test goes on with its next line.
        ASSERT_EQ(methods.size(), expected.size()) << text(cls);
        for (size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE(expected[i].name);
            EXPECT_EQ(text(methods[i]->getName()), expected[i].name);
            EXPECT_EQ(text(methods[i]->m_returnType), expected[i].returnType);
            // Guards the parameter loop below. For a method without parameters that loop does not
            // run, so m_params is not touched.
            ASSERT_EQ(methods[i]->getParameterCount(), static_cast<int>(expected[i].params.size()));
            for (size_t j = 0; j < expected[i].params.size(); ++j) {
                VariableC* p = methods[i]->m_params->getParameter(static_cast<int>(j));
                EXPECT_EQ(text(p->m_name), expected[i].params[j].name);
                EXPECT_EQ(text(p->m_type), expected[i].params[j].type) << text(p->m_name);
            }
        }
    }

    static CompiledLibraries* s_libraries;
    static std::string* s_samplePath;
    // Declared before m_file and therefore destroyed after it, so the builder and its dictionary
    // outlive the model during teardown.
    TlbModelBuilder m_builder;
    SmartObject<ObjectFileC> m_file;
};

CompiledLibraries* TlbModelBuilderTest::s_libraries = nullptr;
std::string* TlbModelBuilderTest::s_samplePath = nullptr;

}  // namespace

// One declaration per type in library order; the module gives nothing.
TEST_F(TlbModelBuilderTest, DeclarationsFollowTheLibrary) {
    EXPECT_EQ(text(m_file->getName()), "SampleLib");
    struct Expected {
        const char* name;
        IClass* cls;
    } expected[] = {
        {"Colour", &EnumC::s_class},        {"Point", &ClassC::s_class},       {"Handle", &TypedefStatementC::s_class},
        {"IShape", &InterfaceC::s_class},   {"DShapeEvents", &InterfaceC::s_class}, {"Shape", &ClassC::s_class},
    };
    std::vector<Object*> found = declarations();
    // Six declarations for seven types: the tree of the same library also has a module, which is
    // dropped. The classes are compared exactly, so a plain ClassC in place of an InterfaceC is a
    // failure.
    ASSERT_EQ(found.size(), std::size(expected));
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i]->getClass(), expected[i].cls) << expected[i].name;
        std::string name;
        // Enumerations and classes return a name that can be shown directly, while a typedef holds
        // a token that the builder's dictionary has to translate. The final branch relies on
        // whatever is left being a class.
        if (auto* e = asKind<EnumC>(found[i])) name = text(e->getName());
        else if (auto* t = asKind<TypedefStatementC>(found[i])) name = text(m_builder.m_dictionary->toString(t->m_name));
        else name = text(static_cast<ClassC*>(found[i])->getName());
        EXPECT_EQ(name, expected[i].name);
    }
}

TEST_F(TlbModelBuilderTest, InterfaceMethodsMatchTheIdl) {
    ClassC* shape = pooled("IShape");
    ASSERT_TRUE(shape);
    EXPECT_EQ(text(shape->getBaseClassName()), "IUnknown");
    EXPECT_EQ(shape->NamespaceC::m_flags & 1, 0);
    // The methods inherited from IUnknown are not repeated here, only the base name refers to
    // them. The result of Area remains a pointer parameter and does not replace the HRESULT.
    expectMethods(shape, {
        {"Area", "HRESULT", {{"scale", "double"}, {"result", "double*"}}},
        {"Next", "HRESULT", {{"other", "IShape*"}, {"following", "IShape**"}}},
        {"Move", "HRESULT", {{"dx", "long"}, {"dy", "long"}, {"where", "Point*"}}},
        {"Paint", "HRESULT", {{"shade", "Colour"}, {"label", "String"}, {"fill", "boolean"}, {"h", "Handle"}}},
        {"Extra", "HRESULT", {{"host", "IDispatch*"}, {"any", "IUnknown*"}, {"money", "Currency"},
                              {"when", "Date"}, {"values", "SafeArray"}, {"c", "char"}, {"b", "byte"},
                              {"s", "short"}, {"w", "word"}, {"d", "dword"}, {"f", "float"}, {"code", "SCODE"},
                              {"dec", "Decimal"}, {"u", "dword"}}},
    });
}

// The VARTYPE table gives each type its class, shared between equal uses.
TEST_F(TlbModelBuilderTest, AutomationTypesHaveTheirClasses) {
    std::vector<MethodC*> methods = methodsOf(pooled("IShape"));
    ASSERT_EQ(methods.size(), 5u);
    // Both arguments are positions in the IDL, so type(3, 1) is the label of Paint. The count
    // check above keeps the method index in range.
    auto type = [&](int method, int param) { return methods[method]->m_params->getParameter(param)->m_type; };
    EXPECT_EQ(methods[0]->m_returnType->getClass(), &TypeHRESULT::s_class);
    EXPECT_EQ(methods[0]->m_returnType, methods[1]->m_returnType);  // interned
    // Signed and unsigned 64-bit integers share one class, so the model no longer tells dx and dy
    // apart by sign.
    EXPECT_EQ(type(2, 0)->getClass(), &TypeLong::s_class);          // hyper
    EXPECT_EQ(type(2, 1)->getClass(), &TypeLong::s_class);          // unsigned __int64
    // One class per parameter of Extra, in order; the loop's 14 has to match both lists. The class
    // says more than the text in places: "char" is a TypeTiny. TypeDword appears twice, for d and
    // for u.
    IClass* extra[] = {&TypeIDispatch::s_class, &TypeIUnknown::s_class, &TypeCurrency::s_class, &TypeDate::s_class,
                       &TypeSafeArray::s_class, &TypeTiny::s_class,     &TypeByte::s_class,     &TypeShort::s_class,
                       &TypeWord::s_class,      &TypeDword::s_class,    &TypeFloat::s_class,    &TypeSCODE::s_class,
                       &TypeDecimal::s_class,   &TypeDword::s_class};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(type(4, i)->getClass(), extra[i]) << i;
    EXPECT_EQ(type(3, 1)->getClass(), &TypeString::s_class);
    EXPECT_EQ(type(3, 2)->getClass(), &TypeBoolean::s_class);
}

// A method taking the interface itself finds it in the pool: one IShape.
TEST_F(TlbModelBuilderTest, SelfReferenceBuildsTheInterfaceOnce) {
    int count = 0;
    for (Object* d : declarations())
        if (auto* cls = asKind<ClassC>(d)) count += text(cls->getName()) == "IShape" ? 1 : 0;
    EXPECT_EQ(count, 1);
    TypeBase* other = methodsOf(pooled("IShape"))[1]->m_params->getParameter(0)->m_type;
    // Has to be fatal, since the cast on the next line is only valid for a pointer type.
    ASSERT_TRUE(TypePointer::s_class.isKindOf(other));
    TypeBase* base = static_cast<TypePointer*>(other)->m_baseType;
    // The pointer leads to a type that carries the interface's name, not to the class object. This
    // lets a method mention IShape while IShape is still being built.
    EXPECT_EQ(base->getClass(), &TypeBinary::s_class);
    EXPECT_EQ(text(base->m_name), "IShape");
    // Still five: resolving the reference to itself must not append the methods a second time.
    EXPECT_EQ(methodsOf(pooled("IShape")).size(), 5u);
}

// The dispatch interface's base comes from the standard library: built
// into the pool with its own members and base, but not into the file.
TEST_F(TlbModelBuilderTest, DispatchBaseComesFromTheStandardLibrary) {
    ClassC* events = pooled("DShapeEvents");
    ASSERT_TRUE(events);
    EXPECT_EQ(text(events->getBaseClassName()), "IDispatch");
    // Param keeps bare pointers, so the text of parameterName(0) has to last until this call ends,
    // which even a temporary does. Size has no parameter name in the library, and the builder
    // supplies the one for position 0.
    expectMethods(events, {
        {"Changed", "void", {{"what", "Variant"}, {"times", "int"}}},
        {"Size", "void", {{TlbModelBuilder::parameterName(0).c_str(), "int"}}},
    });
    // The dispatch variable Count becomes a field of the interface and is not counted among its
    // methods.
    ASSERT_TRUE(events->m_fields);
    ASSERT_EQ(events->m_fields->getFieldCount(), 1);
    const ObjectFields* fields = events->m_fields;
    EXPECT_EQ(text(fields->getField(0)->m_name), "Count");
    EXPECT_EQ(text(fields->getField(0)->m_type), "int");

    ClassC* dispatch = pooled("IDispatch");
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(dispatch->getClass(), &InterfaceC::s_class);
    EXPECT_EQ(text(dispatch->getBaseClassName()), "IUnknown");
    std::vector<MethodC*> methods = methodsOf(dispatch);
    // Fatal because index 3 is read below. Methods keep the order of the library, which puts
    // Invoke last, with its eight parameters.
    ASSERT_EQ(methods.size(), 4u);
    EXPECT_EQ(text(methods[0]->getName()), "GetTypeInfoCount");
    EXPECT_EQ(text(methods[3]->getName()), "Invoke");
    EXPECT_EQ(methods[3]->getParameterCount(), 8);
    // The base of the base is built too: DShapeEvents leads to IDispatch, and that to IUnknown
    // with its three methods.
    EXPECT_EQ(methodsOf(pooled("IUnknown")).size(), 3u);
    for (Object* d : declarations())
        if (auto* cls = asKind<ClassC>(d)) {
            EXPECT_NE(text(cls->getName()), "IDispatch");
        }
}

TEST_F(TlbModelBuilderTest, CoclassListsItsInterfaces) {
    ClassC* shape = pooled("Shape");
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->getClass(), &ClassC::s_class);
    // A coclass declares nothing of its own. Its interfaces are listed by name in library order,
    // and the source interface is listed like the default one.
    EXPECT_TRUE(methodsOf(shape).empty());
    ASSERT_EQ(shape->m_interfaces.size(), 2);
    EXPECT_EQ(text(shape->m_interfaces.get(0)), "IShape");
    EXPECT_EQ(text(shape->m_interfaces.get(1)), "DShapeEvents");
}

TEST_F(TlbModelBuilderTest, RecordsEnumsAndAliases) {
    std::vector<Object*> found = declarations();
    // The fixed indices 0 to 2 below depend on this count and on the library order: Colour, Point,
    // Handle.
    ASSERT_EQ(found.size(), 6u);
    auto* colour = asKind<EnumC>(found[0]);
    ASSERT_TRUE(colour);
    // Values are compared as the text of their expressions, so 40 must print in decimal.
    const std::pair<const char*, const char*> values[] = {{"Red", "1"}, {"Green", "2"}, {"Blue", "40"}};
    ASSERT_EQ(colour->getValueCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text(m_builder.m_dictionary->toString(colour->getValueName(i))), values[i].first);
        EXPECT_EQ(text(colour->getValue(i)), values[i].second);
    }

    auto* point = asKind<ClassC>(found[1]);
    ASSERT_TRUE(point && point->m_fields);
    // The length of an array is part of the type's text, as in "double[3]", and the field name
    // stays plain "grid".
    const std::pair<const char*, const char*> fields[] = {
        {"x", "int"}, {"y", "int"}, {"grid", "double[3]"}, {"tint", "Colour"}};
    ASSERT_EQ(point->m_fields->getFieldCount(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(text(point->m_fields->getField(i)->m_name), fields[i].first);
        EXPECT_EQ(text(point->m_fields->getField(i)->m_type), fields[i].second);
    }
    // The enumeration type is named after it, not pooled.
    EXPECT_EQ(point->m_fields->getField(3)->m_type->getClass(), &TypeBinary::s_class);
    EXPECT_FALSE(pooled("Colour"));

    auto* handle = asKind<TypedefStatementC>(found[2]);
    ASSERT_TRUE(handle && handle->m_dataType);
    // The typedef holds the underlying integer type, whereas a use of it, such as the last
    // parameter of Paint, prints the alias name Handle.
    EXPECT_EQ(handle->m_dataType->getClass(), &TypeInteger::s_class);
}

// A file that is no type library, and one in the SLTG form, give an empty,
// unnamed file.
TEST(TlbModelBuilderFailures, UnloadableFilesGiveAnEmptyFile) {
    registerTlbTestClasses();
    TempDir dir;
    TempDir::write(dir / "sltg.tlb", std::string("SLTG") + std::string(200, '\0'));
    // Three ways to fail: a known but unsupported signature, content that is no type library at
    // all, and a path where nothing was written.
    TempDir::write(dir / "text.tlb", std::string(300, 'x'));
    for (const std::string& path : {dir / "sltg.tlb", dir / "text.tlb", dir / "missing.tlb"}) {
        TlbModelBuilder builder(String(path.c_str()));
        SmartObject<ObjectFileC> file = builder.build();
        // Failure is not reported as null: build() still returns a file object. Callers can
        // recognise the case by the empty name and by the pool being the only child.
        ASSERT_TRUE(file) << path;
        EXPECT_TRUE(text(file->getName()).empty());
        EXPECT_EQ(file->getChildCount(), 1) << "only the pool";
    }
}

TEST(TlbTypesTest, TextForms) {
    // The texts of TypeIDispatch and TypeIUnknown already include the star, so a parameter of such
    // a type prints as a pointer without a TypePointer around it.
    const std::pair<SmartObject<TypeBase>, const char*> cases[] = {
        {makeObject<TypeIDispatch>(), "IDispatch*"}, {makeObject<TypeIUnknown>(), "IUnknown*"},
        {makeObject<TypeVarRecord>(), "Record"},     {makeObject<TypeHRESULT>(), "HRESULT"},
        {makeObject<TypeSCODE>(), "SCODE"},          {makeObject<TypeUserDefined>(), "UserDefined"},
        {makeObject<TypeVariant>(), "Variant"},      {makeObject<TypeCurrency>(), "Currency"},
        {makeObject<TypeSafeArray>(), "SafeArray"},
    };
    for (const auto& c : cases) EXPECT_EQ(text(c.first.get()), c.second);
    // Indices 3 and 0 mean TypeHRESULT and TypeIDispatch in the table above, so new cases belong
    // at its end. An HRESULT also counts as a dword wherever isKindOf is asked.
    EXPECT_TRUE(TypeDword::s_class.isKindOf(cases[3].first.get()));
    EXPECT_TRUE(TypeCppInterface::s_class.isKindOf(cases[0].first.get()));
}

}  // namespace TlbModelBuilderTestLocal
