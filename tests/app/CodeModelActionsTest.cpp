// The object-browser handlers of the source code model: declaration entries,
// names, icons and scope marks of classes, methods and variables; the
// token-object handler's icons, menu, command states, font, viewer and
// formatted views; a class that javac made, read back and judged by javap;
// and the "tokenize" action's result over a C++ source, judged by clang's
// own lexer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "FrameCatcher.h"
#include "FrameShow.h"
#include "resources/ProgramModule.h"
#include "Registration.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "actions/DocViewerRegistry.h"
#include "actions/ObjectActions.h"
#include "codemodel/BlockC.h"
#include "codemodel/Calls.h"
#include "codemodel/CodeKeyword.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/MethodC.h"
#include "codemodel/ObjectFileC.h"
#include "codemodel/Operators.h"
#include "codemodel/Preprocessor.h"
#include "codemodel/Statements.h"
#include "codemodel/UnnamedBlockC.h"
#include "codemodel/VariableC.h"
#include "filesets/FileSet.h"
#include "odbc/OdbcDatabase.h"
#include "reflect/ObjectFields.h"
#include "filesets/FileSetType.h"
#include "java/ClassFileParser.h"
#include "larkwin/DocViewer.h"
#include "larkwin/Frame.h"
#include "larkwin/Menu.h"
#include "larkwin/TestSeams.h"
#include "larkwin/Testing.h"
#include "larkwin/Tree.h"
#include "larkwin/Values.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "resources/ProgramResources.h"
#include "token/Tokenizer.h"
#include "util/Vector.h"
#include "viewers/CodeModelObjectActions.h"
#include "viewers/CppJavaTreeViewer.h"
#include "viewers/DataObjectActions.h"
#include "viewers/PropertyObjectActions.h"
#include "viewers/TokenObjectActions.h"

namespace CodeModelActionsTestLocal {

using namespace larkwin::testing;

namespace {

// A String with a null buffer becomes an empty std::string. The length is passed along with the
// pointer, so the copy does not depend on a terminating zero.
std::string text(const String& s) { return s.c_str() ? std::string(s.c_str(), static_cast<size_t>(s.length())) : ""; }

// Packs an icon the way getImageIndex reports it: the picture in the low 16 bits, the scope mark
// above them. For example mark(21, 31) is 31 * 65536 + 21 = 2031637, while a mark of 0 leaves the
// plain index, so mark(23, 0) is 23.
constexpr int mark(int image, int scopeMark) { return (scopeMark << 16) | image; }

// Keeps the text a viewer would have been given; opens no window.
class TextCatcher : public FrameCatcher {
public:
    // Drains the stream in blocks of up to 4096 bytes until read returns zero or less, and hands
    // back an empty component so that no viewer exists afterwards. The old text is dropped first,
    // so m_text holds the latest request alone, and an empty stream still counts as one opening.
    void createTextViewer(SmartObject<Object>& component, InputStream* stream) override {
        component = SmartObject<Object>();
        ++m_opened;
        m_text.clear();
        unsigned char buffer[4096];
        for (int got; (got = stream->read(buffer, 0, static_cast<int>(sizeof buffer))) > 0;)
            m_text.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(got));
    }
    // Counts the requests over the whole test. It is not reset between commands, which is why a
    // test that runs three commands expects 1, 2 and 3 in turn.
    int m_opened = 0;
    std::string m_text;
};

// A C++ model made as the parser makes one: tokens of a C++ dictionary.
class Model {
public:
    // A fixture member, so it is built anew for each test; SetUpTestSuite has already run
    // registerAll by then, ahead of this creation by class name.
    Model() : m_d(createObjectAs<TokenDictionary>(String("TokenDictionaryCpp"))) {}

    TokenDictionary* dictionary() const { return m_d.get(); }
    // Words go through the same dictionary that node() and type() hand to what they build, so a
    // token and the node that holds it agree on what the token stands for.
    Token token(const char* word) const { return m_d->getToken(String(word)); }
    // Builds the keyword token straight from its id, without a lookup by spelling.
    Token keyword(int id) const { return Token(static_cast<uint32_t>(id), tokenKeyword); }
    // Collects the words' tokens in order and lets the dictionary turn the array into one Token. A
    // field that holds a single Token, such as a method's m_initializers, can then carry a
    // sequence like m_count ( 0 ).
    Token group(std::initializer_list<const char*> words) const {
        SmartObject<TokenArray> array = makeObject<TokenArray>();
        for (const char* word : words) array->add(token(word));
        return m_d->addTokenGroup(array, 0);
    }
    // The dictionary is set right after construction, before a caller stores tokens in the node.
    // The other builders of dictionary-bound nodes go through here or do the same step themselves.
    template <class T>
    SmartObject<T> node() const {
        SmartObject<T> made = makeObject<T>();
        made->setDictionary(m_d.get());
        return made;
    }
    // Fits types whose m_name is a Token. VariableC takes a String as its name and therefore has a
    // builder of its own below.
    template <class T>
    SmartObject<T> named(const char* name) const {
        SmartObject<T> made = node<T>();
        made->m_name = token(name);
        return made;
    }
    // Clears the mark of a mere declaration, so the class counts as one with a body. The handle is
    // passed by value but refers to the same object, so the change reaches the node the caller
    // passed in.
    template <class T>
    SmartObject<T> defined(SmartObject<T> cls) const {
        cls->m_declarationOnly = 0;
        return cls;
    }
    SmartObject<DataTypeC> type(const char* word) const {
        SmartObject<DataTypeC> made = makeObject<DataTypeC>();
        made->setDictionary(m_d.get());
        made->m_type = token(word);
        return made;
    }
    // A null typeWord leaves the variable without a type object, which is a different case from a
    // type object that holds no word. The tests on a variable's children need both.
    SmartObject<VariableC> variable(const char* typeWord, const char* name) const {
        SmartObject<VariableC> made = makeObject<VariableC>();
        made->m_name = String(name);
        if (typeWord) made->setType(type(typeWord).get());
        return made;
    }
    // Without a returnType no type is set, and the method then lists no "Return Type" entry.
    // Parameters, scope and flags are left for the caller to add.
    SmartObject<MethodC> method(const char* name, const char* returnType = nullptr) const {
        SmartObject<MethodC> made = named<MethodC>(name);
        if (returnType) made->setReturnType(type(returnType).get());
        return made;
    }
    // Makes an access label such as "private:". Tests add it to a class ahead of the members it
    // should govern, in the order source text would have them.
    SmartObject<ScopeStatementC> label(int accessKeyword) const {
        SmartObject<ScopeStatementC> made = node<ScopeStatementC>();
        made->m_keyword = keyword(accessKeyword);
        return made;
    }
    SmartObject<IdentifierExpressionC> identifier(const char* name) const { return named<IdentifierExpressionC>(name); }
    // The bound method is what a call opens onto in the tree. Left null, the call has a name but
    // nothing to expand.
    SmartObject<CallExpressionC> call(const char* name, MethodC* bound = nullptr) const {
        SmartObject<CallExpressionC> made = named<CallExpressionC>(name);
        made->m_method = bound;
        return made;
    }
    // T picks the node class and op the operator, so one builder serves member access, assignment
    // and arithmetic. Longer chains nest on the left: a.b.c() is a reference whose left side is
    // the reference a.b and whose right side is the call c.
    template <class T>
    SmartObject<T> binary(ExpressionC* left, int op, ExpressionC* right) const {
        SmartObject<T> made = node<T>();
        made->setLeft(left);
        made->m_operator = Token(static_cast<uint32_t>(op), tokenOperator);
        made->setRight(right);
        return made;
    }

private:
    // One dictionary for everything a test builds. The model holds a reference to it for as long
    // as the fixture lives.
    SmartObject<TokenDictionary> m_d;
};

// Drives the handlers through a real ObjectActions dispatcher, so an answer shows both what a
// handler says and which handler got to say it. Viewer requests land in a TextCatcher, and dialogs
// are answered from and logged to the shared Script. The helpers each wrap one question in a fresh
// ObjectActionContext, because a context remembers whether it was consumed.
class CodeModelActionsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    // Registers the property, data, token and code model handlers on a new dispatcher. Several
    // tests depend on how these share the work: a macro's icon is 42 through the dispatcher though
    // the token handler's own table says 43, and a return statement gets its menu from the
    // data-object handler.
    void SetUp() override {
        m_actions = makeObject<ObjectActions>();
        registerPropertyObjectActions(m_actions.get());
        registerDataObjectActions(m_actions.get());
        registerTokenObjectActions(m_actions.get());
        registerCodeModelActions(m_actions.get());
        registerCodeModelActions(m_actions.get());  // a second call changes nothing
        m_viewers = makeObject<TextCatcher>();
        m_actions->setDocViewerRegistry(m_viewers.get());
        // The Script is shared by the whole program, so answers or log lines left by an earlier
        // test would otherwise show up here. The table conversion test compares the log with an
        // empty string.
        Script::get().clear();
    }
    // Closes the frames first, both those shown by the test and those the catcher made, then
    // drains the event queue so that what closing posted is handled while the dispatcher and its
    // registry are still in place. The registry is detached after that.
    void TearDown() override {
        for (auto& frame : m_frames) queryInterfaceOf<Frame>(frame.get(), IID_Frame)->close();
        m_frames.clear();
        m_viewers->closeFrames();
        drainEvents();
        m_actions->setDocViewerRegistry(nullptr);
        Script::get().clear();
    }

    // The parent is part of the question: the same method is "read(int count)" under its class and
    // "Reader::read(int count)" under something else. A null parent asks for the name of an object
    // that stands by itself.
    std::string name(Object* object, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        return text(m_actions->getDisplayName(&ctx));
    }
    // Answers from hasChildren, which can say yes where getChildren then gives no list, as for a
    // field whose type renders as no text.
    bool expandable(Object* object, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        return m_actions->hasChildren(&ctx);
    }
    // Returns the raw list, which may be null. Tests use it when they must tell null from empty or
    // look at the child objects themselves.
    SmartObject<VectorObject> childList(Object* object, Object* parent = nullptr) {
        ObjectActionContext ctx(object, m_actions.get());
        ctx.m_pParent = parent;
        return m_actions->getChildren(&ctx);
    }
    // Each child's name as the tree shows it under the object.
    std::vector<std::string> children(Object* object, Object* parent = nullptr) {
        // A missing list and an empty one both come out as an empty vector here.
        SmartObject<VectorObject> list = childList(object, parent);
        std::vector<std::string> out;
        // The children are named with object as their parent, not with the parent that was passed
        // in for object itself. That is what makes a class list "read()" rather than
        // "Reader::read()".
        for (int i = 0; list && i < list->size(); ++i) out.push_back(name(static_cast<Object*>(list->get(i)), object));
        return out;
    }
    // Asks for the closed picture by default and the open one when open is 1. No parent is set, so
    // the icons tested here come from the node alone.
    int image(Object* object, int open = 0) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->getImageIndex(&ctx, open);
    }
    // The dispatcher takes a command as text, so the number goes over in decimal: 1103 becomes
    // "1103".
    int state(Object* object, int command) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->getCommandState(&ctx, String::valueOf(command));
    }
    // Returns the dispatcher's flag bits, not a success value; callers mask them with
    // ObjectActionContext::kConsumed.
    int perform(Object* object, int command) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->performCommand(&ctx, command);
    }
    // Keeps the new frame in m_frames, where TearDown finds it and closes it even if an assertion
    // ends the test early.
    void showInFrame(Component* component, int width, int height) {
        m_frames.push_back(showInNewFrame(component, width, height));
    }
    // The tree's rows, indented by level, with the icon index after a '|'.
    static std::vector<std::string> rows(ITreeControl* tree) {
        std::vector<std::string> out;
        // rowText belongs to the concrete control and not to the interface, so the tree passed in
        // must really be a JTreeControl.
        JTreeControl* control = static_cast<JTreeControl*>(CodeObject::objectPtr(tree));
        for (int row = 0; row < tree->getRowCount(); ++row) {
            int index = -1;
            Image* picture = nullptr;
            // Two blanks per level, so a row "shared" at level 3 with icon 22 reads "
            // shared|22". The index starts at -1 and stays so in the line if rowText sets none.
            std::string line = std::string(tree->getRowLevel(row) * 2, ' ') + text(control->rowText(row, &index, &picture));
            out.push_back(line + "|" + std::to_string(index));
        }
        return out;
    }
    // The first row that holds the text and shows the icon.
    static int rowOf(const std::vector<std::string>& lines, const std::string& part, int icon) {
        // The bar is part of what is compared at the end of the line, so icon 2 does not match a
        // line ending in "|22", and a plain 21 does not match a marked one such as "|2031637".
        std::string shown = "|" + std::to_string(icon);
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            bool iconMatches = line.size() >= shown.size() && line.compare(line.size() - shown.size(), shown.size(), shown) == 0;
            // The text may stand anywhere in the line. Leading blanks in part therefore ask for at
            // least that depth, since a deeper row has those blanks as well; the first match wins.
            if (iconMatches && line.find(part) != std::string::npos) return static_cast<int>(i);
        }
        return -1;
    }

    SmartObject<ObjectActions> m_actions;
    SmartObject<TextCatcher> m_viewers;
    // Frames are held as plain objects, and TearDown queries the Frame interface from each to
    // close it.
    std::vector<SmartObject<Object>> m_frames;
    Model m;
};

// Writes one line per item as text=command, with " (off)" after a disabled one and "-" for a
// separator, so a whole menu can be compared at once. A null menu gives no lines.
std::vector<std::string> menuLines(Menu* menu) {
    std::vector<std::string> out;
    for (int i = 0; menu && i < menu->getItemCount(); ++i) {
        MenuItem* item = menu->getItem(i);
        if (item->isSeparator()) {
            out.push_back("-");
            continue;
        }
        out.push_back(text(item->getText()) + "=" + text(item->getActionCommand()) + (item->isEnabled() ? "" : " (off)"));
    }
    return out;
}

}  // namespace

// --- Icons -------------------------------------------------------------------------------------

TEST_F(CodeModelActionsTest, ClassKindsAndBlocksShowTheirIcons) {
    // Classes, namespaces and statement blocks show the same picture open and closed. The plain
    // block and the file are the two rows that change, from 0 to 1, as folders do.
    struct Case {
        const char* what;
        SmartObject<Object> node;
        int closed;
        int open;
    } cases[] = {
        {"class", m.named<ClassC>("Reader"), 24, 24},
        {"template class", m.named<TemplateClassC>("List"), 24, 24},
        {"struct", m.named<StructC>("Point"), 25, 25},
        {"union", m.named<UnionC>("Value"), 27, 27},
        {"interface", m.named<InterfaceC>("Shape"), 26, 26},
        {"base entry", m.named<ClassInterfaceC>("Base"), 26, 26},
        {"namespace", m.named<NamespaceC>("io"), 28, 28},
        {"if", m.node<IfConditionalC>(), 28, 28},
        {"statement block", m.node<StatementsBlockC>(), 28, 28},
        {"plain block", m.node<ObjectBlock>(), 0, 1},
        {"file", m.node<ObjectFileC>(), 0, 1},
    };
    for (Case& c : cases) {
        EXPECT_EQ(image(c.node.get(), 0), c.closed) << c.what;
        EXPECT_EQ(image(c.node.get(), 1), c.open) << c.what;
    }
}

// The picture says whether a member needs an object: 21 and 20 for a method and a variable of an
// instance, 23 and 22 for static ones and for free ones outside a class. The mark adds the access:
// none for public, 31 protected, 37 private, 36 without a keyword, 32 for internal. A local
// variable is the exception among the free ones, with a bare 20, while a parameter is 20 with mark
// 32.
TEST_F(CodeModelActionsTest, MethodsAndVariablesCarryStaticnessAndTheScopeMark) {
    SmartObject<ClassC> owner = m.defined(m.named<ClassC>("Reader"));
    struct Case {
        const char* what;
        int scope;
        bool isStatic;
        bool owned;
        int method;    // expected icon of a method so declared
        int variable;  // and of a variable
    } cases[] = {
        {"public static", scopePublic, true, true, 23, 22},
        {"public", scopePublic, false, true, 21, 20},
        {"protected", scopeProtected, false, true, mark(21, 31), mark(20, 31)},
        {"private", scopePrivate, false, true, mark(21, 37), mark(20, 37)},
        {"private static", scopePrivate, true, true, mark(23, 37), mark(22, 37)},
        {"no access keyword", scopeNone, false, true, mark(21, 36), mark(20, 36)},
        {"internal", scopeInternal, false, true, mark(21, 32), mark(20, 32)},
        {"free", scopeNone, false, false, mark(23, 36), mark(22, 36)},
        {"local", scopeLocal, false, false, mark(23, 32), 20},
        {"parameter", scopeParameter, false, false, mark(23, 32), mark(20, 32)},
    };
    for (const Case& c : cases) {
        SmartObject<MethodC> method = m.method("read", "int");
        // Scope and staticness are written straight into the fields, and the method is tied to the
        // class by namespace without being added to it. The icon thus follows from the three
        // settings of the row and not from the class's access labels.
        method->m_scope = c.scope;
        method->m_static = c.isStatic;
        if (c.owned) method->setNamespace(owner.get());
        EXPECT_EQ(image(method.get()), c.method) << "method, " << c.what;

        SmartObject<VariableC> variable = m.variable("int", "count");
        variable->m_scope = c.scope;
        variable->m_static = c.isStatic;
        if (c.owned) variable->m_namespace = owner.get();
        EXPECT_EQ(image(variable.get()), c.variable) << "variable, " << c.what;
    }
}

// Expressions are where the icon depends on more than the node's class: an assignment or a member
// access is judged by its right side. So x = 1 shows 41 but x = next() shows 42, the same as
// a.b.c(), while p->q, which ends in a plain name, falls to the general 9.
TEST_F(CodeModelActionsTest, SourceNodesShowTheIconOfTheirKind) {
    SmartObject<MethodC> target = m.method("next");
    SmartObject<IncludePre> include = m.node<IncludePre>();
    include->setFileName(m.token("stdio.h"), true);
    SmartObject<DefinePre> define = m.node<DefinePre>();
    define->setName(m.token("LIMIT"));
    SmartObject<TypedefStatementC> alias = m.node<TypedefStatementC>();
    SmartObject<GotoStatementC> jump = m.node<GotoStatementC>();
    jump->m_label = m.token("done");
    SmartObject<LabelStatementC> label = m.node<LabelStatementC>();
    label->m_label = m.token("done");
    SmartObject<ReturnStatementC> back = m.node<ReturnStatementC>();
    SmartObject<ConstantIntegerC> one = makeObject<ConstantIntegerC>(1);
    SmartObject<ObjectTokenProp> prop = m.node<ObjectTokenProp>();
    // a.b.c(): the rightmost part is a call.
    SmartObject<ReferenceExpressionC> ab =
        m.binary<ReferenceExpressionC>(m.identifier("a").get(), OperatorId::kDot, m.identifier("b").get());
    SmartObject<ReferenceExpressionC> abc = m.binary<ReferenceExpressionC>(ab.get(), OperatorId::kDot, m.call("c").get());
    // The counterpart of a.b.c(): also a member access, but with an identifier on the right, so
    // the call icon must not appear.
    SmartObject<ReferenceExpressionC> pq =
        m.binary<ReferenceExpressionC>(m.identifier("p").get(), OperatorId::kArrow, m.identifier("q").get());
    SmartObject<AssignmentExpressionC> assignConstant =
        m.binary<AssignmentExpressionC>(m.identifier("x").get(), OperatorId::kAssign, one.get());
    // This call is bound to a method. The same icon is expected of an assignment whose call is
    // unbound, which the test of calls and assignments checks.
    SmartObject<AssignmentExpressionC> assignCall =
        m.binary<AssignmentExpressionC>(m.identifier("x").get(), OperatorId::kAssign, m.call("next", target.get()).get());
    SmartObject<ArithmeticExpressionC> sum =
        m.binary<ArithmeticExpressionC>(m.identifier("x").get(), OperatorId::kPlus, one.get());
    SmartObject<EnumC> colors = m.named<EnumC>("Color");
    SmartObject<ObjectComment> comment = m.node<ObjectComment>();
    SmartObject<ObjectTokenArray> loose = m.node<ObjectTokenArray>();

    struct Case {
        const char* what;
        Object* node;
        int icon;
    } cases[] = {
        {"#include", include.get(), 3},      {"#define", define.get(), 40},  {"typedef", alias.get(), 45},
        {"goto", jump.get(), 40},            {"label", label.get(), 46},     {"return", back.get(), 40},
        {"constant", one.get(), 49},         {"a.b.c()", abc.get(), 42},     {"p->q", pq.get(), 9},
        {"x = 1", assignConstant.get(), 41}, {"x = next()", assignCall.get(), 42},
        {"x + 1", sum.get(), 9},             {"enum", colors.get(), 40},     {"comment", comment.get(), 49},
        {"name = value", prop.get(), 20},    {"loose tokens", loose.get(), 9},
    };
    for (const Case& c : cases) EXPECT_EQ(image(c.node), c.icon) << c.what;

    // The token-object table by itself: a macro, which the call handler
    // answers first through the dispatcher.
    SmartObject<MacroC> macro = m.named<MacroC>("MAX");
    // Calls the static table directly, past the dispatcher, since the next line shows that the
    // dispatcher gives another answer for the same node.
    EXPECT_EQ(TokenObjectActions::getNodeImage(macro.get(), false), 43);
    EXPECT_EQ(image(macro.get()), 42);
    // A member access whose right side is missing is any other node.
    SmartObject<ReferenceExpressionC> dangling = m.node<ReferenceExpressionC>();
    EXPECT_EQ(TokenObjectActions::getNodeImage(dangling.get(), false), 9);
}

// --- Names and children -------------------------------------------------------------------------

TEST_F(CodeModelActionsTest, AMethodShowsItsClassOnlyOutsideIt) {
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    SmartObject<MethodC> read = m.method("read", "int");
    read->addParameter(m.variable("int", "count").get());
    // Adding the method makes the class its namespace, which the next line asserts because the
    // qualified names below depend on it.
    reader->add(read.get());
    ASSERT_EQ(read->m_namespace, static_cast<NamespaceC*>(reader.get()));
    EXPECT_EQ(name(read.get(), reader.get()), "read(int count)");
    // Any parent other than the method's own class brings the class name back. A vector of methods
    // serves as such a parent here.
    SmartObject<ObjectVector> methods = makeObject<ObjectVector>(String("Methods"));
    EXPECT_EQ(name(read.get(), methods.get()), "Reader::read(int count)");
    SmartObject<MethodC> close = m.method("close");
    EXPECT_EQ(name(close.get()), "close()") << "a free function without parameters";
    SmartObject<MethodC> destructor = m.method("Reader");
    // The name token is plain "Reader"; the tilde in the expected name comes from this flag.
    destructor->m_destructor = 1;
    reader->add(destructor.get());
    EXPECT_EQ(name(destructor.get(), reader.get()), "~Reader()");
}

// The parent decides the form. Under the field table the class and type would be repeated on each
// row, so the name is bare and the type moves to a child entry; with no parent the same variable
// reads "int Reader::count". Expandability follows the same split, as the expectations below
// trace.
TEST_F(CodeModelActionsTest, AVariableShowsItsBareNameAmongFieldsAndItsDeclarationElsewhere) {
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    reader->add(m.label(KeywordId::kPrivate).get());
    SmartObject<VariableC> count = m.variable("int", "count");
    reader->add(count.get());
    // The field table serves as the parent in the checks that follow, so the test stops here if
    // adding the variable did not create it.
    ASSERT_TRUE(reader->m_fields);
    EXPECT_EQ(name(count.get(), reader->m_fields), "count");
    EXPECT_TRUE(expandable(count.get(), reader->m_fields)) << "always, among the fields";
    EXPECT_EQ(children(count.get(), reader->m_fields), std::vector<std::string>{"Data Type = int"});
    EXPECT_EQ(name(count.get()), "int Reader::count");
    EXPECT_FALSE(expandable(count.get())) << "elsewhere only modifiers make a variable expandable";

    SmartObject<VariableC> limit = m.variable("long", "limit");
    // The modifiers do not enter the name, which stays "long limit"; they make the variable
    // expandable and appear as an entry after its data type.
    limit->m_static = 1;
    limit->m_const = 1;
    EXPECT_EQ(name(limit.get()), "long limit");
    EXPECT_TRUE(expandable(limit.get()));
    EXPECT_EQ(children(limit.get()), (std::vector<std::string>{"Data Type = long", "Modifiers = static const"}));

    // No type object at all: the entry is still listed, with a placeholder in place of the type.
    SmartObject<VariableC> untyped = m.variable(nullptr, "mystery");
    EXPECT_EQ(children(untyped.get(), reader->m_fields), std::vector<std::string>{"Data Type = -- Empty Data Type --"});
    // A type that renders as no text gives no children at all.
    SmartObject<VariableC> blank = makeObject<VariableC>();
    blank->m_name = String("blank");
    // Here a type object exists but holds no word, so its text is empty. The list is then null
    // although hasChildren said yes, so code that opens a field must accept a missing list.
    blank->setType(makeObject<DataTypeC>().get());
    ASSERT_TRUE(blank->getTypeText().isEmpty());
    EXPECT_TRUE(expandable(blank.get(), reader->m_fields));
    EXPECT_FALSE(childList(blank.get(), reader->m_fields));
}

// Pins the order of a class's entries: modifiers, qualifiers, other, field table, interfaces, then
// members. The access label and the variable are added to the class too, but neither gets a row at
// this level: the label is left out and the variable is found inside "Fields".
TEST_F(CodeModelActionsTest, AClassListsItsHeadEntriesFieldsInterfacesThenMembers) {
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    reader->m_scope = scopePublic;
    reader->m_final = 1;
    reader->m_qualifiers = m.token("__declspec");
    reader->m_other = m.token("alignas");
    reader->add(m.label(KeywordId::kPublic).get());
    reader->add(m.variable("int", "count").get());
    SmartObject<ClassInterfaceC> base = m.named<ClassInterfaceC>("Stream");
    SmartObject<ClassInterfaceC> closeable = m.named<ClassInterfaceC>("Closeable");
    // Base entries go into a vector of their own and are shown as one row with their count,
    // "Interfaces (2)", placed before the method whatever order things were added in.
    reader->m_interfaces.add(base.get());
    reader->m_interfaces.add(closeable.get());
    reader->add(m.method("read", "int").get());

    EXPECT_TRUE(expandable(reader.get()));
    std::vector<std::string> shown = children(reader.get());
    EXPECT_EQ(shown, (std::vector<std::string>{"Modifiers = public final", "Qualifiers = __declspec", "Other = alignas",
                                               "Fields", "Interfaces (2)", "read()"}));
    SmartObject<VectorObject> list = childList(reader.get());
    ASSERT_TRUE(list);
    // The entry has to be the very table that m_fields points to. Variables decide between bare
    // and full names by looking at their parent, so a copy or a wrapper in this place could change
    // how the fields are named.
    EXPECT_EQ(static_cast<Object*>(list->get(3)), static_cast<Object*>(reader->m_fields)) << "the table itself";
    EXPECT_EQ(children(static_cast<Object*>(list->get(4))), (std::vector<std::string>{"Stream", "Closeable"}));

    // Members alone make a class expandable too, so they can be seen.
    SmartObject<ClassC> plain = m.defined(m.named<ClassC>("Plain"));
    // The default scope, no fields and no bases leave no entry to list. Adding one method is then
    // enough to turn the answer around.
    EXPECT_FALSE(expandable(plain.get())) << "nothing to show";
    plain->add(m.method("run").get());
    EXPECT_TRUE(expandable(plain.get()));
    EXPECT_EQ(children(plain.get()), std::vector<std::string>{"run()"});
}

// The head entries come first, in a fixed order: return type, modifiers, throws, other,
// initializers. The body's statements follow in the same list, so the single return statement is
// the sixth entry.
TEST_F(CodeModelActionsTest, AMethodListsItsDeclarationEntriesThenItsStatements) {
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    SmartObject<MethodC> read = m.method("read", "int");
    read->m_virtual = 1;
    read->m_const = 1;
    read->m_exceptions = m.token("IOException");
    read->m_other = m.token("noexcept");
    // The initializers take one token, so the four words of m_count(0) are stored as a group.
    read->m_initializers = m.group({"m_count", "(", "0", ")"});
    reader->add(read.get());
    SmartObject<ReturnStatementC> back = m.node<ReturnStatementC>();
    back->setExpression(makeObject<ConstantIntegerC>(0).get());
    read->add(back.get());
    EXPECT_TRUE(expandable(read.get(), reader.get()));
    std::vector<std::string> shown = children(read.get(), reader.get());
    // Must stop the test on a mismatch, since the lines below index entries 0 to 5.
    ASSERT_EQ(shown.size(), 6u);
    EXPECT_EQ(shown[0], "Return Type = int");
    EXPECT_EQ(shown[1], "Modifiers = " + text(read->getModifiersString()));
    // The full modifier text is taken from the method itself above; this separately fixes that
    // virtual is written before const.
    EXPECT_NE(shown[1].find("virtual const"), std::string::npos);
    EXPECT_EQ(shown[2], "Throws = IOException");
    EXPECT_EQ(shown[3], "Other = noexcept");
    // rfind with position 0 matches at the start or not at all. Only the beginning is fixed, so
    // the spacing inside the rendered group is left open.
    EXPECT_EQ(shown[4].rfind("m_count", 0), 0u) << shown[4] << ": the initializers, without a label";
    EXPECT_EQ(shown[5], text(back->toString()));

    // Nothing of the head to show: the walk goes on and lists the body.
    SmartObject<MethodC> run = m.method("run");
    run->m_scope = scopePublic;
    reader->add(run.get());
    run->add(m.node<BreakStatementC>().get());
    ObjectActionContext ctx(run.get(), m_actions.get());
    MethodCActions handler;
    // Asked alone, the method handler says no, because a public method without a return type has
    // no head entry. The dispatcher still says yes below, as the break statement in the body
    // counts once the question moves on.
    EXPECT_FALSE(handler.hasChildren(&ctx));
    EXPECT_TRUE(expandable(run.get(), reader.get()));
    EXPECT_EQ(children(run.get(), reader.get()).size(), 1u);
}

// Goes through the nodes whose children are not simply what was added to them: enumerators,
// initializer lists, conditions, and calls with the assignments that hold them. For most of them
// the empty state is checked first, so that the later yes is known to come from the part just set.
TEST_F(CodeModelActionsTest, EnumerationsInitializerListsConditionsCallsAndAssignments) {
    // enum { a = 1, b }
    SmartObject<EnumC> letters = m.named<EnumC>("Letters");
    EXPECT_FALSE(expandable(letters.get()));
    // An enumerator with a value is listed as a name and value pair, one without as a plain
    // string. The list therefore mixes two classes, and a reader must test the class before
    // casting, as the assertions below do.
    letters->addValue(m.token("a"), makeObject<ConstantIntegerC>(1).get());
    letters->addValue(m.token("b"), nullptr);
    EXPECT_TRUE(expandable(letters.get()));
    SmartObject<VectorObject> values = childList(letters.get());
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 2);
    Object* first = static_cast<Object*>(values->get(0));
    ASSERT_TRUE(ObjectPropObject::s_class.isKindOf(first));
    EXPECT_EQ(text(static_cast<ObjectPropObject*>(first)->m_name), "a");
    EXPECT_EQ(text(static_cast<ObjectPropObject*>(first)->getAggregate()->toString()), "1");
    Object* second = static_cast<Object*>(values->get(1));
    ASSERT_TRUE(ObjectString::s_class.isKindOf(second));
    EXPECT_EQ(text(second->toString()), "b");

    // int v[] = { 1, 2, 3 };
    SmartObject<InitStructC> list = m.node<InitStructC>();
    // Values are appended in order, and the list's own values become the children of the
    // initialized variable: three rows "1", "2", "3" with no row for the list between them.
    for (int i = 1; i <= 3; ++i) list->m_values.add(makeObject<ConstantIntegerC>(i).get());
    SmartObject<VariableInitializerC> initialized = m.node<VariableInitializerC>();
    initialized->setVariable(m.variable("int", "v").get());
    EXPECT_FALSE(expandable(initialized.get())) << "no initializer yet";
    initialized->setExpression(list.get());
    EXPECT_EQ(children(initialized.get()), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(image(initialized.get()), 40);
    SmartObject<VariableInitializerC> scalar = m.node<VariableInitializerC>();
    // A single constant is an initializer as well, but not a list, so there is nothing to open.
    scalar->setExpression(makeObject<ConstantIntegerC>(7).get());
    EXPECT_FALSE(expandable(scalar.get()));

    // if (x) { ... }: the body's statements are the node's own.
    SmartObject<IfConditionalC> test = m.node<IfConditionalC>();
    // A condition alone does not make the node expandable; that takes a body with statements.
    test->setCondition(m.identifier("x").get());
    SmartObject<StatementsBlockC> body = m.node<StatementsBlockC>();
    body->add(m.node<BreakStatementC>().get());
    body->add(m.node<ContinueStatementC>().get());
    EXPECT_FALSE(expandable(test.get()));
    // m_code takes over the reference that detach gives up, and body is empty afterwards. The two
    // children seen next are the break and the continue themselves, with no row for the block.
    test->m_code = body.detach();
    EXPECT_TRUE(expandable(test.get()));
    EXPECT_EQ(children(test.get()).size(), 2u);

    // A bound call opens onto its method; so does an assignment of one.
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    SmartObject<MethodC> next = m.method("next", "int");
    // The method needs its class for the qualified name expected below. A call is not that class,
    // so the row reads "Reader::next()".
    reader->add(next.get());
    SmartObject<CallExpressionC> unbound = m.call("next");
    EXPECT_FALSE(expandable(unbound.get()));
    SmartObject<CallExpressionC> bound = m.call("next", next.get());
    EXPECT_TRUE(expandable(bound.get()));
    EXPECT_EQ(children(bound.get()), std::vector<std::string>{"Reader::next()"});
    SmartObject<AssignmentExpressionC> assigned =
        m.binary<AssignmentExpressionC>(m.identifier("x").get(), OperatorId::kAssign, bound.get());
    EXPECT_TRUE(expandable(assigned.get()));
    EXPECT_EQ(children(assigned.get()), std::vector<std::string>{"Reader::next()"});
    SmartObject<AssignmentExpressionC> unboundAssigned =
        m.binary<AssignmentExpressionC>(m.identifier("x").get(), OperatorId::kAssign, unbound.get());
    // Uses a context of its own, because the question is not just the answer but whether the walk
    // stopped. A consumed context with a negative answer means that no later handler may offer
    // children for the assignment.
    ObjectActionContext ctx(unboundAssigned.get(), m_actions.get());
    EXPECT_FALSE(m_actions->hasChildren(&ctx));
    EXPECT_TRUE(ctx.isConsumed()) << "an assignment of a call answers for itself";
    EXPECT_EQ(image(unboundAssigned.get()), 42);
}

// --- Menu, states, font and viewer ----------------------------------------------------------

TEST_F(CodeModelActionsTest, BlocksAndEnumerationsGetTheSourceNodeMenu) {
    // In the notation of menuLines. The enabled commands are the conversion to a table, the two
    // formatted ones and the copy and text view commands; the remaining ones are listed but off.
    const std::vector<std::string> expected = {
        "Delete=1103 (off)", "-", "Find...\tCtrl+F=1104 (off)", "Replace...=1105 (off)", "Go To=1108 (off)", "-",
        "Convert To Table=1114", "View As Class=1113 (off)", "-", "View Formatted=1110", "Save Formatted...=1115", "-",
        "Copy\t(Ctrl+C)=57634", "View As Text=1101", "View Detached=1102", "-", "Options...=58112 (off)"};
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    SmartObject<MethodC> read = m.method("read", "int");
    reader->add(read.get());
    SmartObject<EnumC> colors = m.named<EnumC>("Color");
    SmartObject<StatementsBlockC> block = m.node<StatementsBlockC>();
    // One node each of the four kinds that get this menu: class, method, enumeration and statement
    // block. The casts to Object give the list a common element type.
    for (Object* node : {static_cast<Object*>(reader.get()), static_cast<Object*>(read.get()),
                         static_cast<Object*>(colors.get()), static_cast<Object*>(block.get())}) {
        ObjectActionContext ctx(node, m_actions.get());
        SmartObject<Menu> menu = m_actions->getPopupMenu(&ctx);
        ASSERT_TRUE(menu) << name(node);
        EXPECT_EQ(menuLines(menu.get()), expected) << name(node);
        EXPECT_TRUE(ctx.isConsumed());
    }

    // Any other source node gets no menu from this handler; the walk goes
    // on to the data-object menu.
    TokenObjectActions handler;
    SmartObject<ReturnStatementC> back = m.node<ReturnStatementC>();
    SmartObject<IdentifierExpressionC> x = m.identifier("x");
    for (Object* node : {static_cast<Object*>(back.get()), static_cast<Object*>(x.get())}) {
        ObjectActionContext ctx(node, m_actions.get());
        SmartObject<Menu> none;
        // The handler would fill the reference passed in. It stays null and the context stays
        // unconsumed, which is why the same context can go to the dispatcher right after.
        handler.getPopupMenu(none, &ctx);
        EXPECT_FALSE(none);
        EXPECT_FALSE(ctx.isConsumed());
        SmartObject<Menu> fallback = m_actions->getPopupMenu(&ctx);
        ASSERT_TRUE(fallback);
        EXPECT_EQ(menuLines(fallback.get()).front(), "Copy\t(Ctrl+C)=57634");
    }
}

// Separates the handler's own answers from those of the whole chain. Zero from the handler does
// not settle the matter: for 1101 it says 0, yet the dispatcher reports 1 because another handler
// knows the command.
TEST_F(CodeModelActionsTest, OnlyTheFormattedAndTableCommandsAreAnsweredHere) {
    TokenObjectActions handler;
    SmartObject<MethodC> read = m.method("read");
    ObjectActionContext ctx(read.get(), m_actions.get());
    // Commands 1111 and 1112 are enabled though the popup menu does not list them, so the states
    // cannot be derived from the menu. Command 0 is a number without a meaning here and gives 0
    // like the rest.
    struct Case {
        int command;
        int state;
    } cases[] = {{1103, 0}, {1104, 0}, {1105, 0}, {1108, 0}, {1113, 0}, {1114, 1}, {1110, 1},
                 {1111, 1}, {1112, 1}, {1115, 1}, {58112, 0}, {1101, 0}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(handler.getCommandState(String::valueOf(c.command), &ctx), c.state) << c.command;
    // The state is asked by text, so a word can arrive where a number is expected. It has to end
    // as 0 too.
    EXPECT_EQ(handler.getCommandState(String("View"), &ctx), 0) << "a command that is no number";
    EXPECT_EQ(state(read.get(), 1111), 1);
    EXPECT_EQ(state(read.get(), 1103), 3) << "Delete is the parent's, and there is none";
    EXPECT_EQ(state(read.get(), 1101), 1) << "View As Text comes from the data-object handler";
}

// Runs the conversion against a real database and then opens that database a second time to see
// what was written, so the check does not rest on the command's return flags. It needs the SQLite
// ODBC driver at the path given below.
TEST_F(CodeModelActionsTest, ConvertToTableWritesTheClassIntoTestDatabase) {
    // A data-source list of our own naming "TestDatabase" as a SQLite file.
    TempDir folder;
    // The driver manager looks in the ODBCSYSINI folder for its system files. An empty driver list
    // there keeps the machine's own configuration out, and the data source below names its driver
    // by path instead of by a registered name.
    TempDir::write(folder / "odbcinst.ini", "");
    TempDir::write(folder / "odbc.ini", "[TestDatabase]\nDriver=/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so\n"
                                        "Database=" + (folder / "tables.db") + "\n");
    // Both variables must be set before the command runs, because the driver manager reads them
    // when it connects.
    setenv("ODBCSYSINI", folder.path().c_str(), 1);
    setenv("ODBCINI", (folder / "odbc.ini").c_str(), 1);
    SmartObject<ClassC> person = m.named<ClassC>("Person");
    // The columns come from the macros inside the method of this name: STRING_FIELD(Person, name)
    // has the class as its first argument and the column as its second, so a table "Person" with
    // the one column "name" is expected.
    SmartObject<MethodC> declaration = m.method("Declare_Data_Object");
    person->add(declaration.get());
    SmartObject<MacroC> field = m.named<MacroC>("STRING_FIELD");
    for (const char* argument : {"Person", "name"}) field->m_params.add(m.named<IdentifierExpressionC>(argument).get());
    declaration->add(field.get());
    EXPECT_TRUE(perform(person.get(), TokenObjectActions::kCommandConvertToTable) & ObjectActionContext::kConsumed);
    // A refused conversion would have prompted the user, and the Script logs prompts. An empty log
    // thus shows that the command ran through without a question.
    EXPECT_EQ(Script::get().getLog(), "") << "no prompt: nothing was refused";
    SmartObject<OdbcDatabase> db = makeObject<OdbcDatabase>();
    ASSERT_TRUE(db->open("TestDatabase", false, false, false, "ODBC;"));
    ObjectFields* columns = db->getTableDefinition("Person");
    ASSERT_EQ(columns->getFieldCount(), 1);
    EXPECT_EQ(text(columns->getField(0)->m_name), "name");
    // The definition comes back as a bare pointer whose reference belongs to the caller, so it is
    // released by hand.
    columns->Release();
}

// Covers the font and the viewer both as the dispatcher returns them and as they end up on screen,
// since a component could be shown without having been given the font.
TEST_F(CodeModelActionsTest, SourceNodesUseCourierNewAndTheSourceTreeViewer) {
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    SmartObject<MethodC> read = m.method("read", "int");
    reader->add(read.get());
    ObjectActionContext ctx(read.get(), m_actions.get());
    SmartObject<Font> font = m_actions->getFont(&ctx);
    ASSERT_TRUE(font);
    EXPECT_EQ(text(font->getName()), "Courier New");
    EXPECT_EQ(font->getSize(), 10);
    EXPECT_EQ(font->getStyle(), Font::PLAIN);
    SmartObject<Font> again = m_actions->getFont(&ctx);
    // Compares the pointers, not the properties: the second request must return the same Font
    // object instead of a new one.
    EXPECT_EQ(again.get(), font.get()) << "the handler's one font";

    SmartObject<Object> viewer = m_actions->getViewerFor(read.get());
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(CppJavaTreeViewer::s_class.isKindOf(viewer.get()));
    // The viewer must already hold the node when it is returned; getViewerFor both picks the
    // viewer and sets its object.
    IObjectViewer* shown = queryInterfaceOf<IObjectViewer>(viewer.get(), IID_IObjectViewer);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->getObject(), static_cast<Object*>(read.get()));

    // Shown, the method's tree takes the font.
    SmartObject<Object> opened = m_actions->showObject(read.get(), String("read"));
    Component* component = queryInterfaceOf<Component>(opened.get(), IID_Component);
    ASSERT_TRUE(component);
    // The catcher keeps the frames that showObject asks for, so one entry here means that exactly
    // one window was requested.
    ASSERT_EQ(m_viewers->m_frames.size(), 1u);
    ASSERT_TRUE(component->getFont());
    EXPECT_EQ(text(component->getFont()->getName()), "Courier New");
    EXPECT_EQ(component->getFont()->getSize(), 10);

    // A node of another kind keeps its own viewer.
    SmartObject<ObjectString> plain = makeObject<ObjectString>(String("plain"));
    SmartObject<Object> other = m_actions->getViewerFor(plain.get());
    // Either no viewer or one of another class is accepted, as the point is just that a plain
    // string does not land in the source tree viewer.
    EXPECT_FALSE(other && CppJavaTreeViewer::s_class.isKindOf(other.get()));
}

// Lets a compiler judge the formatted text instead of comparing it with a stored copy, so the
// layout may change as long as it stays valid C++. The remaining commands are then measured
// against that first text.
TEST_F(CodeModelActionsTest, ViewFormattedWritesCppTextThatGccAccepts) {
    SmartObject<ClassC> point = m.defined(m.named<StructC>("Point"));
    point->add(m.label(KeywordId::kPublic).get());
    point->add(m.variable("int", "x").get());
    point->add(m.variable("int", "y").get());
    int flags = perform(point.get(), TokenObjectActions::kCommandViewFormatted);
    EXPECT_TRUE(flags & ObjectActionContext::kConsumed);
    ASSERT_EQ(m_viewers->m_opened, 1);
    std::string formatted = m_viewers->m_text;
    EXPECT_NE(formatted.find("Point"), std::string::npos) << formatted;

    TempDir dir;
    // The added main declares a Point and uses p.x, so the check fails if the struct's name, the
    // member x or its public access is lost. With -fsyntax-only nothing is linked or run.
    TempDir::write(dir / "point.cpp", formatted + "\nint main() { Point p; p.x = 1; return p.x - 1; }\n");
    ProgramResult gcc = runProgram({"g++", "-fsyntax-only", "-x", "c++", dir / "point.cpp"}, ProgramErrors::merged);
    EXPECT_TRUE(gcc.ok()) << formatted << "\n" << gcc.output;

    perform(point.get(), TokenObjectActions::kCommandViewFormattedJava);
    // Counts the opening without looking into the Java text, which replaces the C++ text in the
    // catcher. That is why the first result was copied into formatted above.
    EXPECT_EQ(m_viewers->m_opened, 2) << "Java text on request";
    perform(point.get(), TokenObjectActions::kCommandViewFormattedCpp);
    EXPECT_EQ(m_viewers->m_opened, 3);
    // The plain command and the explicit C++ one must agree for this class, as its model was built
    // with a C++ dictionary. The class read from javac's output comes out as Java under the same
    // plain command.
    EXPECT_EQ(m_viewers->m_text, formatted);

    // Save Formatted... asks for a file and writes the same text.
    Script::get().answerFileDialog(String((dir / "saved.cpp").c_str()));
    perform(point.get(), TokenObjectActions::kCommandSaveFormatted);
    EXPECT_EQ(TempDir::read(dir / "saved.cpp"), formatted);
    EXPECT_NE(Script::get().getLog().find("file dialog: save"), std::string::npos) << Script::get().getLog();
}

// --- A class javac made ---------------------------------------------------------------------

namespace {

// Chosen so that the members cover public, protected, private and no access keyword, with and
// without static. The field label and the method label() share a name, so a lookup must go by kind
// as well. There are ten members in all: four fields, the constructor and five methods, and run()
// has an if statement for the tree to show.
const char kSampleSource[] = R"(import java.io.IOException;
public class Sample implements Runnable, java.io.Serializable {
    public static int shared;
    protected String label;
    private final long id = 7;
    int plain;
    public Sample(int n) { plain = n; }
    public static void main(String[] args) { new Sample(1).run(); }
    protected String label() throws IOException { return label; }
    private int hidden(int a, int b) { return a + b; }
    static synchronized void packaged() { }
    public void run() { if (plain > 0) { plain = hidden(plain, 1); } }
}
)";

// One member as javap prints it, reduced to what the icons depend on: its name, the access and
// static words, and whether it is a method.
struct JavapMember {
    std::string name;
    std::set<std::string> modifiers;
    bool isMethod;
};

// The members javap -p lists, by the words before their names.
std::vector<JavapMember> javapMembers(const std::string& listing) {
    std::vector<JavapMember> members;
    std::istringstream lines(listing);
    for (std::string line; std::getline(lines, line);) {
        // Member lines are indented by two blanks and end in a semicolon, which leaves out the
        // header, the class line and the closing brace. An empty line fails the first test, so
        // back() is not called on it.
        if (line.rfind("  ", 0) != 0 || line.back() != ';') continue;
        size_t paren = line.find('(');
        // Cuts at the parenthesis, or drops the semicolon of a field, so that the name becomes the
        // last word. From "  protected java.lang.String label() throws java.io.IOException;" this
        // keeps "  protected java.lang.String label", which yields the name label, the modifier
        // protected and a method.
        std::string head = line.substr(0, paren == std::string::npos ? line.size() - 1 : paren);
        std::istringstream words(head);
        std::vector<std::string> parts{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
        if (parts.empty()) continue;
        JavapMember member{parts.back(), {}, paren != std::string::npos};
        size_t dot = member.name.rfind('.');
        if (dot != std::string::npos) member.name = member.name.substr(dot + 1);  // a constructor's full name
        for (const std::string& word : parts)
            if (word == "public" || word == "protected" || word == "private" || word == "static") member.modifiers.insert(word);
        members.push_back(member);
    }
    return members;
}

// Gives the scope mark for mark(). Public is 0 because a public member shows the bare picture, and
// a member without an access word gets 36, so a missing word is a case of its own and not an
// error.
int expectedMark(const std::set<std::string>& modifiers) {
    if (modifiers.count("public")) return 0;
    if (modifiers.count("protected")) return 31;
    if (modifiers.count("private")) return 37;
    return 36;
}

}  // namespace

// Compares two independent readings of the same class file, one by ParserCLASS and one by javap,
// so the expected members are not written down a second time. Afterwards the class is formatted as
// Java and then opened in the real tree viewer, row by row.
TEST_F(CodeModelActionsTest, AClassFromJavacShowsWhatJavapSees) {
    TempDir dir;
    TempDir::write(dir / "Sample.java", kSampleSource);
    ProgramResult javac = runProgram({"javac", "-d", dir.path(), dir / "Sample.java"}, ProgramErrors::merged);
    ASSERT_TRUE(javac.ok()) << javac.output;
    ProgramResult javap = runProgram({"javap", "-p", dir / "Sample.class"}, ProgramErrors::merged);
    ASSERT_TRUE(javap.ok()) << javap.output;
    std::vector<JavapMember> expected = javapMembers(javap.output);
    // Guards the loop below: if the listing were parsed into nothing, the loop would pass without
    // checking a single member. Ten is the number of members in the sample.
    ASSERT_GE(expected.size(), 10u) << javap.output;

    std::string bytes = TempDir::read(dir / "Sample.class");
    SmartObject<ParserCLASS> reader = makeObject<ParserCLASS>();
    // The parser is given a pointer into bytes, so that string has to stay alive and unchanged
    // until parse has returned.
    reader->setBuffer(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    SmartObject<Object> file = reader->parse(String("Sample.class"));
    ASSERT_TRUE(file && ObjectFileC::s_class.isKindOf(file.get()));
    ClassC* sample = nullptr;
    ObjectFileC* model = static_cast<ObjectFileC*>(file.get());
    for (int i = 0; i < model->getChildCount() && !sample; ++i)
        if (ClassC::s_class.isKindOf(model->getChild(i))) sample = static_cast<ClassC*>(model->getChild(i));
    ASSERT_TRUE(sample);
    EXPECT_EQ(image(sample), 24);
    EXPECT_TRUE(expandable(sample));

    // Interfaces as javap's implements clause names them; fields as the
    // field table lists them.
    SmartObject<VectorObject> entries = childList(sample);
    ASSERT_TRUE(entries);
    Object* interfaces = nullptr;
    for (int i = 0; i < entries->size(); ++i)
        if (text(static_cast<Object*>(entries->get(i))->toString()).rfind("Interfaces", 0) == 0) interfaces = static_cast<Object*>(entries->get(i));
    // The entry is found by the start of its text, since its position depends on which other head
    // entries the class has and its text ends with a count.
    ASSERT_TRUE(interfaces);
    std::vector<std::string> named = children(interfaces);
    ASSERT_EQ(named.size(), 2u);
    // Confirms the order in which the class file names the two interfaces, which the checks on
    // named[0] and named[1] then rely on.
    EXPECT_NE(javap.output.find("implements java.lang.Runnable,java.io.Serializable"), std::string::npos) << javap.output;
    EXPECT_NE(named[0].find("Runnable"), std::string::npos) << named[0];
    EXPECT_NE(named[1].find("Serializable"), std::string::npos) << named[1];

    int checked = 0;
    for (const JavapMember& member : expected) {
        SCOPED_TRACE(member.name);
        // Access and staticness are worked out separately and joined by mark(). For packaged(),
        // static without an access word, that gives mark(23, 36) = 36 * 65536 + 23 = 2359319.
        int wantedMark = expectedMark(member.modifiers);
        bool wantedStatic = member.modifiers.count("static") > 0;
        if (member.isMethod) {
            MethodC* found = nullptr;
            for (int i = 0; i < sample->getChildCount() && !found; ++i) {
                // The cast yields null for children that are not methods, and the search passes
                // over them. The constructor is found in the same way, under the name of the
                // class.
                MethodC* method = dynamic_cast<MethodC*>(sample->getChild(i));
                if (method && text(method->getName()) == member.name) found = method;
            }
            ASSERT_TRUE(found);
            EXPECT_EQ(image(found), mark(wantedStatic ? 23 : 21, wantedMark));
            // With the class as parent the name has no "Sample::" in front, so it must start with
            // the member's name and the opening parenthesis.
            EXPECT_EQ(name(found, sample).rfind(member.name + "(", 0), 0u) << name(found, sample);
        } else {
            ASSERT_TRUE(sample->m_fields);
            VariableC* found = nullptr;
            for (int i = 0; i < sample->m_fields->getFieldCount() && !found; ++i) {
                // Fields are looked up in the class's field table and not among its children, so
                // the field label cannot be confused with the method of that name.
                VariableC* field = dynamic_cast<VariableC*>(sample->m_fields->getField(i));
                if (field && text(field->m_name) == member.name) found = field;
            }
            ASSERT_TRUE(found);
            EXPECT_EQ(image(found), mark(wantedStatic ? 22 : 20, wantedMark));
            EXPECT_EQ(name(found, sample->m_fields), member.name);
        }
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(expected.size()));

    // View Formatted of the class writes it back as Java.
    perform(sample, TokenObjectActions::kCommandViewFormatted);
    ASSERT_EQ(m_viewers->m_opened, 1);
    EXPECT_NE(m_viewers->m_text.find("class Sample"), std::string::npos) << m_viewers->m_text;
    EXPECT_NE(m_viewers->m_text.find("hidden"), std::string::npos) << m_viewers->m_text;

    // In the source tree viewer, with the program's icons, for the picture.
    globalCodeModule().init(nullptr);
    // Loads the program's icon strip into the dispatcher before a viewer is made, so that the rows
    // have pictures to draw in the grabbed image.
    m_actions->initMenusAndImages(-1, kImageStripId);
    SmartObject<Object> viewer = m_actions->getViewerFor(file.get());
    ASSERT_TRUE(viewer && CppJavaTreeViewer::s_class.isKindOf(viewer.get()));
    CppJavaTreeViewer* tree = static_cast<CppJavaTreeViewer*>(viewer.get());
    tree->setObjectActions(m_actions.get());
    // getViewerFor has already given the viewer this object. Clearing it first makes the next call
    // a real change, so the tree is filled with the dispatcher set just above in place.
    tree->setObject(nullptr);
    tree->setObject(file.get());
    showInFrame(tree->getComponent(), 520, 640);
    ITreeControl* control = tree->getTreeControl();
    std::vector<std::string> lines = rows(control);
    // The file's own row may contain "Sample" as well, but a file shows icon 0 or 1. Asking for 24
    // picks the class row.
    int classRow = rowOf(lines, "Sample", 24);
    ASSERT_GE(classRow, 0) << ::testing::PrintToString(lines);
    control->expandRow(classRow);
    drainEvents();
    // Expanding a node shifts the rows beneath it, so the lines are read again before another row
    // number is looked up. The same holds for each expansion that follows, and an earlier row
    // number stays good because the later ones lie below it.
    lines = rows(control);
    int fieldsRow = rowOf(lines, "  Fields", image(sample->m_fields));
    ASSERT_GT(fieldsRow, classRow) << ::testing::PrintToString(lines);
    control->expandRow(fieldsRow);
    // The parentheses and the method icon keep this apart from the row of the field label, which
    // by now is visible under "Fields".
    int labelRow = rowOf(rows(control), "  label()", mark(21, 31));
    ASSERT_GT(labelRow, 0) << ::testing::PrintToString(rows(control));
    control->expandRow(labelRow);
    drainEvents();
    int runRow = rowOf(rows(control), "  run()", 21);
    ASSERT_GT(runRow, labelRow) << ::testing::PrintToString(rows(control));
    control->expandRow(runRow);
    drainEvents();
    lines = rows(control);
    EXPECT_GE(rowOf(lines, "  hidden(int", mark(21, 37)), 0) << ::testing::PrintToString(lines);
    EXPECT_GE(rowOf(lines, "  main(String[]", 23), 0) << ::testing::PrintToString(lines);
    EXPECT_GE(rowOf(lines, "    shared", 22), 0) << ::testing::PrintToString(lines);
    EXPECT_GE(rowOf(lines, "    id", mark(20, 37)), 0) << ::testing::PrintToString(lines);
    // The expected position is part of the check: the return type must be the row directly under
    // label(), one level deeper, shown with the icon of a name and value entry.
    EXPECT_EQ(rowOf(lines, "      Return Type = String", 20), labelRow + 1) << ::testing::PrintToString(lines);
    // The first row under run() is already its if statement, so this public void method shows no
    // head entries. The condition was rebuilt from bytecode, hence the explicit this in front of
    // the field.
    EXPECT_EQ(rowOf(lines, "      if ( this.plain > 0 )", 28), runRow + 1) << ::testing::PrintToString(lines);
    EXPECT_FALSE(grab(tree->getComponent(), "code-model-javac-class").empty());
}

// --- The tokenize action over a C++ source -----------------------------------------------------

namespace {

// Small, but with a word of each sort the test needs: keywords, type, member and local names, and
// exactly one comment, whose text is compared below.
const char kCppSource[] = R"(namespace shapes {
struct Point { int x, y; };
class Area {
public:
    static double square(double side) { return side * side; }
    /* how big a point is */
    int size(const Point& where) const { return where.x + where.y; }
private:
    unsigned long counter = 0x10;
};
}
int main() { shapes::Point origin{0, 0}; return shapes::Area().size(origin); }
)";

// The raw identifiers (keywords among them) that clang's lexer sees.
std::set<std::string> clangWords(const std::string& path) {
    // The token dump goes to clang's error stream, so the two streams have to be merged to see it.
    // Raw tokens are taken before keywords are recognised, which is why words like class and int
    // are listed as identifiers too.
    ProgramResult dump = runProgram({"clang", "-fsyntax-only", "-Xclang", "-dump-raw-tokens", "-x", "c++", path},
                                    ProgramErrors::merged);
    std::set<std::string> words;
    std::istringstream lines(dump.output);
    for (std::string line; std::getline(lines, line);) {
        // The prefix up to and including the quote is 16 characters long, so the word starts at
        // index 16. In "raw_identifier 'Point'" the closing quote is found at 21, and substr(16,
        // 5) gives Point. Repeated words fall together in the set.
        if (line.rfind("raw_identifier '", 0) != 0) continue;
        size_t end = line.find('\'', 16);
        if (end != std::string::npos) words.insert(line.substr(16, end - 16));
    }
    return words;
}

// Takes each entry's own toString and not its display name from the dispatcher, so no handler has
// a part in these texts. A null list gives an empty vector.
std::vector<std::string> entryNames(VectorObject* entries) {
    std::vector<std::string> out;
    for (int i = 0; entries && i < entries->size(); ++i) out.push_back(text(static_cast<Object*>(entries->get(i))->toString()));
    return out;
}

}  // namespace

// Runs the action on a file found through a file set, as the program would, and compares the words
// in both directions with clang's list. Neither side needs a hand-written list of expected words.
TEST_F(CodeModelActionsTest, ATokenizedCppSourceOpensOntoTheWordsClangSees) {
    TempDir dir;
    TempDir::write(dir / "shapes.cpp", kCppSource);
    std::set<std::string> clang = clangWords(dir / "shapes.cpp");
    // Without this a clang that failed to run would leave the set empty, and the check that each
    // of its words was found would pass over nothing.
    ASSERT_GE(clang.size(), 15u) << "clang listed no raw tokens";

    SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
    SmartObject<RootFileSet> root = makeObject<RootFileSet>(String(dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
    // The path is relative to the root folder given to the file set, so "/shapes.cpp" means the
    // file just written into the temporary directory.
    DataFile* source = root->findFileByPath(String("/shapes.cpp"));
    ASSERT_TRUE(source);
    SmartObject<Object> tokens = m_actions->runAction(String("tokenize"), source, false, nullptr);
    ASSERT_TRUE(tokens && TokenizeObject::s_class.isKindOf(tokens.get()));

    EXPECT_TRUE(expandable(tokens.get()));
    EXPECT_EQ(image(tokens.get(), 0), 0);
    EXPECT_EQ(image(tokens.get(), 1), 1);
    SmartObject<VectorObject> groups = childList(tokens.get());
    std::vector<std::string> titles = entryNames(groups);
    // Stops the test unless all eight groups are there, since the groups are addressed by position
    // below: 0 for keywords, 2 for identifiers and 6 for comments. The titles are compared by
    // their beginnings alone.
    ASSERT_EQ(titles.size(), 8u) << ::testing::PrintToString(titles);
    EXPECT_EQ(titles[0].rfind("Keywords", 0), 0u);
    EXPECT_EQ(titles[2].rfind("Identifiers", 0), 0u);
    EXPECT_EQ(titles[6].rfind("Comments", 0), 0u);

    // Every identifier we found is a word clang found; every word clang
    // found is one of our identifiers or one of our keywords.
    std::set<std::string> identifiers;
    for (const std::string& entry : entryNames(childList(static_cast<Object*>(groups->get(2)))))
        identifiers.insert(entry.substr(0, entry.find(' ')));
    std::set<std::string> keywords;
    for (const std::string& entry : entryNames(childList(static_cast<Object*>(groups->get(0)))))
        keywords.insert(entry.substr(0, entry.find(' ')));
    for (const std::string& word : identifiers) EXPECT_TRUE(clang.count(word)) << word << " is no word of clang's";
    // Clang's set does not tell keywords from names, so a word may be in either of our two sets.
    // The line before is stricter: one of our identifiers must be a word to clang.
    for (const std::string& word : clang)
        EXPECT_TRUE(identifiers.count(word) || keywords.count(word)) << word << " is missing";
    EXPECT_TRUE(identifiers.count("Point") && identifiers.count("counter"));

    std::vector<std::string> comments = entryNames(childList(static_cast<Object*>(groups->get(6))));
    ASSERT_EQ(comments.size(), 1u) << ::testing::PrintToString(comments);
    EXPECT_EQ(comments[0].rfind("/* how big a point is */", 0), 0u);
}

// A pool read from a damaged archive may hold something else where a list
// belongs: it shows no categories rather than walking the stranger.
TEST_F(CodeModelActionsTest, ADamagedPoolShowsNoCategories) {
    SmartObject<ObjectFileC> file = m.node<ObjectFileC>();
    // The pool belongs to the file and is reached through a bare pointer, so file must outlive its
    // use here.
    ObjectPoolC* pool = file->getObjectPool();
    SmartObject<ClassC> reader = m.defined(m.named<ClassC>("Reader"));
    SmartObject<MethodC> read = m.method("read");
    reader->add(read.get());
    pool->addMethod(read.get());
    // The healthy case comes first for contrast. The method category is the one row, so lists
    // without entries do not show up as categories.
    EXPECT_EQ(children(pool), std::vector<std::string>{"Methods (1)"});
    // The parent of the method is the category and not its class, so the name is qualified.
    EXPECT_EQ(children(static_cast<Object*>(childList(pool)->get(0))), std::vector<std::string>{"Reader::read()"});

    SmartObject<ObjectPoolC> damaged = makeObject<ObjectPoolC>();
    damaged->m_methods = reinterpret_cast<VectorObject*>(static_cast<Object*>(makeObject<ObjectFileC>().detach()));
    // The pool reports that its lists are not what they should be, and the dispatcher then shows
    // nothing, where reading a size from the foreign object would be undefined.
    EXPECT_FALSE(damaged->hasOwnLists());
    EXPECT_TRUE(children(damaged.get()).empty());
}

}  // namespace CodeModelActionsTestLocal
