// The demangler on hand-made names: the grammar's cases, the shapes of the
// types it stores, rejected names, and the state one call leaves for the
// next.
#include "DemanglerTestSupport.h"
#include "ParamName.h"

#include <string>

#include "codemodel/BlockC.h"
#include "codemodel/CodeTables.h"
#include "codemodel/ModelHelpers.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"

namespace CppDemanglerTestLocal {

using namespace demanglertest;

namespace {

// One line per declaration: access and flags, the calling convention, the
// scoped name, the parameters' shapes and the return or data type.
std::string summary(const CppDemangler& demangler, const MethodC* method) {
    // The parts are added in a fixed order and compared as one string, so each expected text in
    // the table has to list its words in this same order.
    std::string text;
    if (method->m_scope) text += str(scopeToString(method->m_scope)) + " ";
    if (method->m_static) text += "static ";
    if (method->m_virtual) text += "virtual ";
    if (method->m_const) text += "const ";
    if (method->m_constructor) text += "constructor ";
    if (method->m_destructor) text += "destructor ";
    if (method->m_operator) text += "operator ";
    text += "cc" + std::to_string(method->m_callType) + " ";
    std::vector<std::string> scope = scopeNames(demangler, method);
    // The scope list runs innermost first, so it is walked backwards: names "B", "A" print as
    // "A::B::". Testing i before lowering it keeps the unsigned index from wrapping and skips the
    // loop for an empty scope.
    for (size_t i = scope.size(); i-- > 0;) text += scope[i] + "::";
    text += tokenText(method, method->m_name);
    // Only data goes without brackets, so a function with no parameters still shows "()": "cc1 f()
    // -> void" against "cc5 x -> int".
    if (method->m_callType != CppDemangler::callData) {
        text += "(";
        // The parameter list is read only while the count allows it, so a method with no
        // parameters never has m_params dereferenced here.
        for (int i = 0; i < method->getParameterCount(); i++) {
            if (i > 0) text += ",";
            text += describe(shapeOf(method->m_params->getParameter(i)->m_type));
        }
        text += ")";
    }
    text += " -> " + (method->m_returnType ? describe(shapeOf(method->m_returnType)) : std::string("none"));
    return text;
}

// A decorated name and the exact text that summary() must give for it.
struct AcceptedCase {
    const char* decorated;
    const char* expected;
};

// To follow one entry, take "?g@@YGHHPAD@Z": name g, "@@" closes an empty scope, Y is a free
// function, G is stdcall (cc0), H the int it returns, H and PAD the parameters int and char*, "@"
// ends the list and Z the symbol.
const AcceptedCase kAccepted[] = {
    // The grammar's own examples.
    {"?f@@YAXXZ", "cc1 f() -> void"},
    {"?g@@YGHHPAD@Z", "cc0 g(int,char*) -> int"},
    {"?h@A@@QAEXH@Z", "public cc3 A::h(int) -> void"},
    {"??0A@@QAE@XZ", "public constructor cc3 A::A() -> none"},
    {"??1A@@UAE@XZ", "public virtual destructor cc3 A::A() -> none"},
    {"??4A@@QAEAAV0@ABV0@@Z", "public operator cc3 A::=(A&) -> A&"},
    {"??_7A@@6B@", "const operator cc5 A::vftable -> none"},
    {"__imp_?f@@YAXXZ", "cc1 f() -> void"},
    {"??_U@YAPAXI@Z", "operator cc1 new[](dword) -> void*"},
    {"??_V@YAXPAX@Z", "operator cc1 delete[](void*) -> void"},
    {"??2@YAPAXI@Z", "operator cc1 new(dword) -> void*"},
    {"?f@@YAXHZZ", "cc1 f(int,...) -> void"},
    {"?f@@YAXZZ", "cc1 f(...) -> void"},
    // Access, kinds and calling conventions.
    {"?p@A@@AAEXXZ", "private cc3 A::p() -> void"},
    {"?q@A@@IAEXXZ", "protected cc3 A::q() -> void"},
    {"?s@A@@SAHXZ", "public static cc1 A::s() -> int"},
    {"?v@A@@MAEXXZ", "protected virtual cc3 A::v() -> void"},
    {"?f@@YIXXZ", "cc2 f() -> void"},
    {"?f@@YQXXZ", "cc4 f() -> void"},
    // Constness comes from the this-qualifier alone.
    {"?f@A@@QBEXXZ", "public const cc3 A::f() -> void"},
    {"?f@A@@QAEPBDXZ", "public cc3 A::f() -> char*"},
    {"?f@A@@QBEPADXZ", "public const cc3 A::f() -> char*"},
    // Operators and special names.
    {"??HA@@QAE?AV0@ABV0@@Z", "public operator cc3 A::+(A&) -> A"},
    {"??BA@@QBEHXZ", "public const operator cc3 A::()() -> int"},
    {"??_0A@@QAEAAV0@H@Z", "public operator cc3 A::/=(int) -> A&"},
    {"??_GA@@UAEPAXI@Z", "public virtual operator cc3 A::_G(dword) -> void*"},
    {"??_FA@@QAEXXZ", "public constructor cc3 A::A() -> void"},
    {"??0B@N@@QAE@XZ", "public constructor cc3 N::B::B() -> none"},
    // Basic types, pointers, references, arrays, enums.
    {"?f@@YAXDEFGHIJKLMN_J_K@Z", "cc1 f(char,byte,short,word,int,dword,int,dword,unknown,float,double,long,long) -> void"},
    {"?f@@YAXPAPAD@Z", "cc1 f(char**) -> void"},
    {"?f@@YAXAAPAD@Z", "cc1 f(char*&) -> void"},
    {"?f@@YAXQAH@Z", "cc1 f(int[]) -> void"},
    {"?f@@YAXW4E@@@Z", "cc1 f(enum E) -> void"},
    {"?f@@YAXW4E@N@@@Z", "cc1 f(enum N::E) -> void"},
    // Class names read up to their terminating "@": later parameters stay.
    {"?f@@YAXVB@A@@H@Z", "cc1 f(A::B,int) -> void"},
    {"?f@@YAXPAUS@N@@PAU12@@Z", "cc1 f(N::S*,N::S*) -> void"},
    // Templates keep their arguments' marks and back-references of their own.
    {"?f@@YAXU?$B@H@@@Z", "cc1 f(B<int>) -> void"},
    {"?f@@YAXU?$B@PAD@@@Z", "cc1 f(B<char*>) -> void"},
    {"?f@@YAXPAU?$B@H@@@Z", "cc1 f(B<int>*) -> void"},
    {"?g@@YAXU?$B@UA@@U1@@@UA@@@Z", "cc1 g(B<A,A>,A) -> void"},
    {"?f@@YAXU?$B@H@N@@@Z", "cc1 f(N::B<int>) -> void"},
    {"?f@@YAXU?$C@$1?x@@3HA@@@Z", "cc1 f(C<x>) -> void"},
    // A template inside one of the same name and first argument stays its own.
    {"?f@@YAXU?$B@HU?$B@H@@@@@Z", "cc1 f(B<int,B<int>>) -> void"},
    // Array marks are never lost to sharing with an equal type.
    {"?f@@YAXQAU?$B@H@N@@U?$B@H@N@@@Z", "cc1 f(N::B<int>[],N::B<int>) -> void"},
    {"?f@@YAXU?$B@H@N@@QAU?$B@H@N@@@Z", "cc1 f(N::B<int>,N::B<int>[]) -> void"},
    // Function pointers keep no type, and their variadic end stays theirs.
    {"?f@@YAXP6AXH@Z@Z", "cc1 f(*) -> void"},
    {"?f@@YAXP6AXHZZH@Z", "cc1 f(*,int) -> void"},
    {"?f@@YAXP8A@@AEXH@ZH@Z", "cc1 f(*,int) -> void"},
    {"?f@@YAXPAP6AXH@Z@Z", "cc1 f(**) -> void"},
    // Parameter back-references, also to a function pointer's parameters.
    {"?f@@YAXPAD0@Z", "cc1 f(char*,char*) -> void"},
    {"?f@@YAXP6AXPADPAF@Z01@Z", "cc1 f(*,char*,short*) -> void"},
    // Data.
    {"?x@@3HA", "cc5 x -> int"},
    {"?x@A@@2HB", "const cc5 A::x -> int"},
    {"?p@@3PBDA", "const cc5 p -> char*"},
};

// GoogleTest finds this by argument-dependent lookup and prints the decorated name for a case.
// Without it the struct would be shown as raw bytes.
void PrintTo(const AcceptedCase& c, std::ostream* out) { *out << c.decorated; }

// The fixture holds no state. It exists so that each table entry becomes a test of its own and one
// failure doesn't stop the others.
class AcceptedNames : public testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedNames, ReadAsDeclarations) {
    // Dictionary and demangler are created anew for each case, so no entry can depend on the names
    // or back-references of another.
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    CppDemangler demangler;
    SmartObject<MethodC> method = demangler.createMethod(String(GetParam().decorated), dictionary);
    // This has to be an ASSERT: summary() reads the method's fields straight away and can't be
    // given a null one.
    ASSERT_TRUE(method) << GetParam().decorated;
    EXPECT_EQ(GetParam().expected, summary(demangler, method)) << GetParam().decorated;
}

// GoogleTest wants unique test names without characters such as "?" and "@", so paramName gets
// both the decorated name and its index to build one from.
INSTANTIATE_TEST_SUITE_P(Grammar, AcceptedNames, testing::ValuesIn(kAccepted),
                         [](const auto& info) { return paramName(info.param.decorated, info.index); });

// The first entries are mostly a valid name cut off at successive points, so the end of the input
// is met in the name, the scope, the function letter and the return type. Most later ones are
// complete but use a form the demangler doesn't take.
const char* const kRejected[] = {
    "",
    "_main",
    "_f@8",
    "?",
    "??",
    "??_",
    "?f",
    "?f@",
    "?f@@",
    "?f@@Y",
    "?f@@YA",
    "?f@A@@Q",
    "?f@@YAXC@Z",              // signed char
    "?f@@YAX_N@Z",             // bool
    "?f@@YAXO@Z",              // long double
    "?f@@YAX$$QAH@Z",          // rvalue reference
    "?f@A@@GAEXXZ",            // thunk
    "??$f@H@@YAXH@Z",          // function template
    "??_R4A@@6B@",             // run-time type record
    "??__Ex@@YAXXZ",           // dynamic initializer
    "??_7A@@6BX",              // virtual table without its end
    "??_7A@@6BB@@@",           // virtual table of a base
    "?f@@YAXW5E@@@Z",          // enum of another size
    "?f@@YAXVB@A",             // ends inside a class name
    "?f@@YAXV@@Z",             // empty class name
    "?f@@YAX5@Z",              // parameter back-reference out of range
    "?f@@YAXV9@@Z",            // name back-reference out of range
    "?f@@YAPA0XZ",             // back-reference in a return type
    "?f@@YAXXZjunk",           // more after the symbol
    "?f@@YAXU?$B@$0A@@@@Z",    // integer template argument
    "?f@@YAXU?$B@$1?x@@3C@@@Z",  // rejected symbol as template argument
    "?@@YAXXZ",                // no name
};

class RejectedNames : public testing::TestWithParam<const char*> {};

TEST_P(RejectedNames, AreKeptAsTheyAre) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    String decorated(GetParam());
    CppDemangler demangler;
    // A rejected name must look the same through each entry point: createMethod gives null,
    // toString gives the input back, and demangleInto returns false but stores the input as the
    // method's name.
    EXPECT_FALSE(demangler.createMethod(decorated, dictionary));
    // Names such as "?f@A@@Q" fail after their scope has been read, so this checks that a
    // half-read scope is dropped along with the method.
    EXPECT_EQ(0, demangler.getScope().getCount());
    EXPECT_EQ(GetParam(), str(CppDemangler().toString(decorated, dictionary)));
    SmartObject<MethodC> method = makeObject<MethodC>();
    // The dictionary is set before demangling because the name is stored as a token, which
    // tokenToString below turns back into text.
    method->setDictionary(dictionary);
    EXPECT_FALSE(CppDemangler().demangleInto(method, decorated));
    EXPECT_EQ(GetParam(), str(method->tokenToString(method->m_name)));
}

INSTANTIATE_TEST_SUITE_P(Grammar, RejectedNames, testing::ValuesIn(kRejected),
                         [](const auto& info) { return paramName(info.param, info.index); });

TEST(CppDemanglerTest, StoredTypesAreSharedLibraryTypes) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    CppDemangler demangler;
    SmartObject<MethodC> g = demangler.createMethod(String("?g@@YGHHPAD@Z"), dictionary);
    ASSERT_TRUE(g);
    // The comparison is between pointers, not texts: the return type must be the very object that
    // getBasicType hands out for "int".
    EXPECT_EQ(TypeBase::getBasicType(String("int")).get(), g->m_returnType);
    VariableC* first = g->m_params->getParameter(0);
    VariableC* second = g->m_params->getParameter(1);
    EXPECT_EQ("param_1", str(first->m_name));
    EXPECT_EQ("param_2", str(second->m_name));
    // The kind is asserted before the static_cast, since reading pointer fields from an object of
    // another class would be undefined behaviour.
    ASSERT_TRUE(TypePointer::s_class.isKindOf(second->m_type));
    const TypePointer* pointer = static_cast<const TypePointer*>(second->m_type);
    EXPECT_EQ(1, pointer->m_pointerCount);
    EXPECT_EQ(TypeBase::getBasicType(String("char")).get(), pointer->m_baseType);

    // The same pointer type in another name is the same object.
    SmartObject<MethodC> h = CppDemangler().createMethod(String("?h@@YAXPAD@Z"), dictionary);
    ASSERT_TRUE(h);
    // The two names went through different demanglers, so the shared object can't come from state
    // kept inside one of them.
    EXPECT_EQ(second->m_type, h->m_params->getParameter(0)->m_type);

    SmartObject<MethodC> assign = demangler.createMethod(String("??4A@@QAEAAV0@ABV0@@Z"), dictionary);
    ASSERT_TRUE(assign);
    EXPECT_TRUE(TypeCppReference::s_class.isKindOf(assign->m_returnType));
    // In "ABV0@" the B makes the referenced A const. That const is kept as a flag on the
    // parameter, which is why the accepted table shows this parameter as plain "A&".
    EXPECT_TRUE(assign->m_params->getParameter(0)->m_const);

    SmartObject<MethodC> templated = demangler.createMethod(String("?f@@YAXU?$B@HPAD@@@Z"), dictionary);
    ASSERT_TRUE(templated);
    // "U?$B@HPAD@@" is the template B with two arguments, H for int and PAD for char*. They are
    // stored as types in that order, and the int is again the shared library object.
    TypeBase* argumentHolder = templated->m_params->getParameter(0)->m_type;
    ASSERT_TRUE(TypeTemplate::s_class.isKindOf(argumentHolder));
    const TypeTemplate* instance = static_cast<const TypeTemplate*>(argumentHolder);
    EXPECT_EQ("B", str(instance->m_name));
    ASSERT_EQ(2, instance->m_params.size());
    EXPECT_EQ(TypeBase::getBasicType(String("int")).get(), instance->m_params.get(0));
    EXPECT_TRUE(TypePointer::s_class.isKindOf(instance->m_params.get(1)));

    SmartObject<MethodC> variadic = demangler.createMethod(String("?f@@YAXHZZ"), dictionary);
    ASSERT_TRUE(variadic);
    // In "HZZ" the H is an int, the first Z ends the list as variadic and the second ends the
    // symbol. The ellipsis therefore takes a parameter slot of its own, at index 1.
    const DataTypeC* ellipsis = codemodel::asKind<DataTypeC>(variadic->m_params->getParameter(1)->m_type);
    ASSERT_TRUE(ellipsis);
    EXPECT_TRUE(ellipsis->m_type.isOperator(OperatorId::kEllipsis));
}

// A letter without a meaning of its own here doesn't reject the name when it stands for the
// calling convention or for a data symbol's qualifier; it is kept in m_other. The same C in the
// place of a type does reject it, as "?f@@YAXC@Z" shows.
TEST(CppDemanglerTest, UnknownLettersGoToOther) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    CppDemangler demangler;
    SmartObject<MethodC> vectorcall = demangler.createMethod(String("?f@@YQXXZ"), dictionary);
    ASSERT_TRUE(vectorcall);
    EXPECT_EQ("Q", tokenText(vectorcall, vectorcall->m_other));
    SmartObject<MethodC> data = demangler.createMethod(String("?x@@3HC"), dictionary);
    ASSERT_TRUE(data);
    EXPECT_EQ("C", tokenText(data, data->m_other));
}

// The text leaves out access, constness and the return type but adds parameter names. A destructor
// gets its "~" only here: m_name holds plain "A" and a flag marks the kind.
TEST(CppDemanglerTest, TextOfDeclarations) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    struct {
        const char* decorated;
        const char* text;
    } cases[] = {
        {"?f@@YAXXZ", "f()"},
        {"?g@@YGHHPAD@Z", "g(int param_1, char* param_2)"},
        {"?f@B@A@@QAEXXZ", "A::B::f()"},
        {"?f@@YAXPAUS@N@@U?$B@UT@N@@@@@Z", "f(N::S* param_1, B<N::T> param_2)"},
        {"??_U@YAPAXI@Z", "operator new[](dword param_1)"},
        {"??1A@@UAE@XZ", "A::~A()"},
        {"??_7A@@6B@", "A::vftable"},
        {"?x@N@@3HA", "N::x"},
        {"_main", "_main"},
    };
    // Each text comes from a temporary demangler while the dictionary is shared, so tokens left by
    // earlier names must not alter later ones.
    for (const auto& c : cases) EXPECT_EQ(c.text, str(CppDemangler().toString(String(c.decorated), dictionary)));
    // Without a dictionary the demangler makes one of its own.
    EXPECT_EQ("A::A()", str(CppDemangler().toString(String("??0A@@QAE@XZ"))));
}

TEST(CppDemanglerTest, DemangleIntoFillsTheCallersMethod) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    SmartObject<MethodC> method = makeObject<MethodC>();
    method->setDictionary(dictionary);
    CppDemangler demangler;
    // The "__imp_" prefix is accepted and leaves no trace in the name: what is stored is "h", with
    // its scope "A" still readable from the demangler after the call.
    ASSERT_TRUE(demangler.demangleInto(method, String("__imp_?h@A@@QAEXH@Z")));
    EXPECT_EQ("h", tokenText(method, method->m_name));
    EXPECT_EQ(1, method->getParameterCount());
    EXPECT_TRUE(method->m_declarationOnly);
    EXPECT_EQ("A", str(demangler.getScopeText()));
}

TEST(CppDemanglerTest, RejectedNameNamesTheMethodAndChangesNothingElse) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    SmartObject<NamespaceC> owner = makeObject<NamespaceC>();
    SmartObject<MethodC> method = makeObject<MethodC>();
    method->setDictionary(dictionary);
    method->setNamespace(owner);
    // These values differ from what the name would give: it describes a non-static function
    // returning void. If a half-read name were written to the method, the checks below would show
    // it.
    method->m_static = 1;
    method->setReturnType(TypeBase::getBasicType(String("int")));
    CppDemangler demangler;
    // The parameter is read before the bad letter ends the name.
    EXPECT_FALSE(demangler.demangleInto(method, String("?f@A@@QAEXHC@Z")));
    EXPECT_EQ("?f@A@@QAEXHC@Z", str(method->tokenToString(method->m_name)));
    EXPECT_TRUE(method->m_name.isIdentifier());
    // The namespace set above is gone, because the whole decorated text is now the name and stands
    // outside any scope. The static flag and the return type stay as the caller set them.
    EXPECT_EQ(nullptr, method->m_namespace);
    EXPECT_TRUE(method->m_static);
    EXPECT_EQ(0, method->getParameterCount());
    EXPECT_EQ(TypeBase::getBasicType(String("int")).get(), method->m_returnType);
    EXPECT_EQ(0, demangler.getScope().getCount());
}

// Each name starts afresh: names, scope and back-references of the one
// before are gone.
TEST(CppDemanglerTest, ReusedDemanglerStartsFromACleanState) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    CppDemangler demangler;
    // This leaves behind the names f (0) and A (1), the parameter type char* (0) and the scope A,
    // which the next calls try to reach.
    ASSERT_TRUE(demangler.createMethod(String("?f@A@@QAEXPAD@Z"), dictionary));
    EXPECT_EQ(1, demangler.getScope().getCount());
    // "V1@" asks for name 1, but this symbol has only g, as name 0. Had the A of the call before
    // survived, the name would be accepted.
    EXPECT_FALSE(demangler.createMethod(String("?g@@YAXV1@@Z"), dictionary));
    // The 0 refers to the first remembered parameter, and none has been read yet. A leftover char*
    // would make this name valid.
    EXPECT_FALSE(demangler.createMethod(String("?g@@YAX0@Z"), dictionary));
    SmartObject<MethodC> global = demangler.createMethod(String("?g@@YAXXZ"), dictionary);
    ASSERT_TRUE(global);
    EXPECT_EQ(0, demangler.getScope().getCount());
    // A new demangler and the reused one must describe the method alike, so nothing from the
    // earlier names shows up in the scope.
    EXPECT_EQ(summary(CppDemangler(), global), summary(demangler, global));
}

std::string repeated(const std::string& piece, int count) {
    std::string text;
    for (int i = 0; i < count; i++) text += piece;
    return text;
}

TEST(CppDemanglerTest, DeepNestingIsRejected) {
    SmartObject<TokenDictionary> dictionary = makeCppDictionary();
    // Twenty pointer levels are still accepted and all counted, which keeps the depth limit from
    // being set too low for plausible types.
    String moderate(("?f@@YAX" + repeated("PA", 20) + "H@Z").c_str());
    SmartObject<MethodC> method = CppDemangler().createMethod(moderate, dictionary);
    ASSERT_TRUE(method);
    EXPECT_EQ(20, shapeOf(method->m_params->getParameter(0)->m_type).pointers);

    // Each string nests a different construct: pointers, function pointers, template arguments,
    // and templates reached through a symbol argument. The third, repeated once, is the accepted
    // "?f@@YAXU?$B@H@@@Z", so it is depth that rejects it. Ten thousand levels could overflow the
    // stack if each were entered by recursion.
    const std::string deep[] = {
        "?f@@YAX" + repeated("PA", 100) + "H@Z",
        "?f@@YAX" + repeated("P6AX", 10000) + repeated("@Z", 10000) + "@Z",
        "?f@@YAX" + repeated("U?$B@", 10000) + "H" + repeated("@@", 10000) + "@Z",
        "?f@@YAX" + repeated("U?$B@$1?x@@3", 10000) + "H" + repeated("A@@", 10000) + "@Z",
    };
    // Only the first 40 characters go into a failure message, as the longest of these names has
    // about 150,000.
    for (const std::string& name : deep)
        EXPECT_FALSE(CppDemangler().createMethod(String(name.c_str()), dictionary)) << name.substr(0, 40);
}

}  // namespace

}  // namespace CppDemanglerTestLocal
