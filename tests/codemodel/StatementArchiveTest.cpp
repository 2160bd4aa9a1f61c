// The statement, expression, control-flow and preprocessor classes are
// registered in their fixed order, made by name, and saved to and read
// back from an archive with their texts.
#include <map>

#include "ExpressionKit.h"
#include "StoredFlag.h"
#include "TempDir.h"
#include "reflect/DataObject.h"
#include "util/Vector.h"

namespace StatementArchiveTestLocal {

namespace {

// In registration order; true where the class has a field table of its own.
const std::pair<const char*, bool> s_classes[] = {
    {"EmptyStatementC", false},       {"BlockStartC", false},           {"BlockEndC", false},
    {"UnknownExpressionC", true},     {"MethodIdentifierC", true},      {"ArrayIdentifierC", true},
    {"ArrayElementC", true},          {"ClassExpressionC", true},       {"ObjectIdentifierC", true},
    {"GlobalIdentifierC", false},     {"PointerIdentifierC", false},    {"ThisIdentifierC", false},
    {"SuperIdentifierC", false},      {"UnaryExpressionC", true},       {"OperatorExpressionC", true},
    {"PreUnaryExpressionC", false},   {"PostUnaryExpressionC", false},  {"DataTypeExpressionC", true},
    {"InstanceofC", false},           {"CastExpressionC", false},       {"SizeofExpressionC", false},
    {"BinaryExpressionC", true},      {"ReferenceExpressionC", false},  {"LogicalExpressionC", false},
    {"ArithmeticExpressionC", false}, {"AssignmentExpressionC", false}, {"QuestionExpressionC", true},
    {"CallExpressionC", true},        {"IndirectCallC", true},          {"ThisCallC", false},
    {"SuperCallC", false},            {"GlobalCallC", false},           {"MacroC", false},
    {"ObjectCallC", true},            {"NamespaceCallC", true},         {"UnknownKeywordExpressionC", true},
    {"NewExpressionC", true},         {"NewObjectExpressionC", false},  {"NewClassExpressionC", true},
    {"NewArrayExpressionC", true},    {"BreakStatementC", false},       {"BreakLabelStatementC", true},
    {"ContinueStatementC", false},    {"ContinueLabelStatementC", true}, {"ReturnStatementC", false},
    {"DeleteStatementC", false},      {"DeleteArrayStatementC", false}, {"ThrowStatementC", false},
    {"LabelStatementC", true},        {"GotoStatementC", false},        {"ConditionalC", true},
    {"IfConditionalC", false},        {"ElseConditionalC", false},      {"ElseIfConditionalC", false},
    {"ForLoopC", true},               {"WhileLoopC", false},            {"DoLoopC", false},
    {"SwitchC", false},               {"SwitchCaseC", false},           {"DefaultCaseC", false},
    {"TryC", false},                  {"CatchC", true},                 {"FinallyC", false},
    {"InitStructC", true},            {"ObjectFileC", true},            {"PreprocessorC", true},
    {"UnknownPre", true},             {"IncludePre", true},             {"ObjectBlockPre", false},
    {"DefineBlockPre", false},        {"BlockPre", true},               {"DefinePre", true},
    {"ConditionalPre", true},         {"IfPre", false},                 {"ElsePre", false},
    {"EndifPre", false},              {"BlockIfPre", false},
};

// Each registered class's position in the registry.
std::map<IClass*, int> registrationOrder() {
    // The map is filled in one pass over the registry, so the test can look up a position without
    // scanning again for each class.
    std::map<IClass*, int> order;
    IRuntime* runtime = globalRuntime();
    for (int i = 0; i < runtime->getClassCount(); i++) order[runtime->getClassAt(i)] = i;
    return order;
}

// Saves the object to an archive file and reads it back.
SmartObject<Object> roundTrip(Object* object, IClass* expected) {
    // The directory object lives until the result has been built, so it is still there while the
    // archive is read back.
    TempDir dir;
    String path((dir / "statements.obj").c_str());
    // A failed save gives an empty handle, so the callers need only one check of the result.
    if (!DataObject::saveObject(object, path)) return SmartObject<Object>();
    return DataObject::loadObject(expected, path);
}

TEST(StatementArchiveTest, ClassesRegisteredInOrderMadeByNameAndReadBack) {
    registerCodeModelTestClasses();
    std::map<IClass*, int> order = registrationOrder();
    // The handles keep the objects alive, and their positions match those in s_classes: made[i]
    // belongs to s_classes[i], which the final loop relies on.
    std::vector<SmartObject<Object>> made;
    int previous = -1;
    for (const auto& [name, hasTable] : s_classes) {
        IClass* cls = globalRuntime()->findClass(String(name));
        ASSERT_NE(cls, nullptr) << name;
        // The order must rise strictly, but gaps are allowed for classes that this list does not
        // name.
        EXPECT_GT(order[cls], previous) << name << " out of order";
        previous = order[cls];
        EXPECT_EQ(cls->getFields() != nullptr, hasTable) << name;
        made.push_back(globalRuntime()->createObject(String(name)));
        ASSERT_TRUE(made.back()) << name;
    }
    // One vector carries all objects through a single archive, so the classes are saved and read
    // together.
    SmartObject<VectorObject> objects = makeObject<VectorObject>();
    for (const SmartObject<Object>& object : made) objects->add(object.get());
    SmartObject<Object> loaded = roundTrip(objects, &VectorObject::s_class);
    ASSERT_TRUE(loaded);
    VectorObject* read = static_cast<VectorObject*>(loaded.get());
    // The size is asserted first, so that get is called below only with indexes that exist.
    ASSERT_EQ(read->size(), static_cast<int>(made.size()));
    for (size_t i = 0; i < made.size(); i++) {
        Object* object = static_cast<Object*>(read->get(static_cast<int>(i)));
        ASSERT_NE(object, nullptr) << s_classes[i].first;
        // Only the class of each object is compared here, since the objects are freshly made;
        // contents are covered by the test of a whole file.
        EXPECT_EQ(object->getClass(), made[i]->getClass()) << s_classes[i].first;
    }
}

// A C++ source file exercising every statement, expression, control-flow
// and preprocessor class, built as a parser would build it.
class StatementFile {
public:
    // The kit is built from the builder, so m has to stay declared before k: members are
    // initialised in the order of their declaration.
    StatementFile() : k(m) {}

    SmartObject<ObjectFileC> build();

    ModelBuilder m;
    ExpressionKit k;

private:
    template <class T>
    SmartObject<T> statement(ExpressionC* expression) {
        return k.keywordStatement<T>(expression);
    }
    // Wraps a bare expression in a statement before adding it, which lets a block hold the
    // expression as a line of its own.
    void expressionStatement(BlockC* block, ExpressionC* expression) {
        block->add(statement<KeywordExpressionStatementC>(expression));
    }
    // Gives the plain sum of two identifiers: sum("b", "c") stands for b + c.
    SmartObject<ExpressionC> sum(const char* a, const char* b) {
        return k.binary<ArithmeticExpressionC>(k.id(a), OperatorId::kPlus, k.id(b));
    }
    SmartObject<LogicalExpressionC> less(const char* a, const char* b) {
        return k.binary<LogicalExpressionC>(k.id(a), OperatorId::kLess, k.id(b));
    }
    void addDirectives(ObjectFileC* file);
    void addExpressions(MethodC* run, ObjectPoolC* pool);
    void addControlFlow(MethodC* run);
};

void StatementFile::addDirectives(ObjectFileC* file) {
    // Runs once for each form of include: stdio.h as a system header, then app.h as one of the
    // project.
    for (bool system : {true, false}) {
        SmartObject<IncludePre> include = k.make<IncludePre>();
        include->m_preKeyword = m.dictionary()->getPreToken(String("#include"));
        include->setFileName(m.token(system ? "stdio.h" : "app.h"), system);
        file->add(include);
    }
    file->add(k.directive("#pragma", {"once"}));

    SmartObject<DefinePre> define = k.make<DefinePre>();
    define->m_preKeyword = m.dictionary()->getPreToken(String("#define"));
    define->setName(m.token("MAX"));
    // The parameters are added as one group with the comma as a token of its own, which is why the
    // directive later reads MAX(a , b), with a blank on both sides of the comma.
    define->addParam(m.group({"a", ",", "b"}));
    SmartObject<DefineBlockPre> body = k.make<DefineBlockPre>();
    body->add(statement<KeywordExpressionStatementC>(k.binary<LogicalExpressionC>(k.id("a"), OperatorId::kGreater, k.id("b"))));
    // The body is not added as a child but held in m_defBlock, and its link to the parent is
    // written directly here.
    body->m_parent = define;
    k.own(define->m_defBlock, body);
    file->add(define);

    // The region holds its directives as children in source order: #ifdef DEBUG, #else, #endif.
    SmartObject<BlockIfPre> region = k.make<BlockIfPre>();
    SmartObject<IfPre> ifdef = k.conditionalDirective<IfPre>("#ifdef", {"DEBUG"});
    SmartObject<ObjectBlockPre> debugCode = k.make<ObjectBlockPre>();
    debugCode->add(statement<KeywordExpressionStatementC>(k.call<MacroC>("TRACE", {k.id("x")})));
    // The code under the #ifdef belongs to that directive through m_defBlock; it is not a child of
    // the region beside it.
    k.own(ifdef->m_defBlock, debugCode);
    region->add(ifdef);
    // The #else has no code, so a branch without a block is covered as well.
    region->add(k.conditionalDirective<ElsePre>("#else", {}));
    SmartObject<EndifPre> endif = k.make<EndifPre>();
    endif->m_preKeyword = m.dictionary()->getPreToken(String("#endif"));
    region->add(endif);
    file->add(region);
}

void StatementFile::addExpressions(MethodC* run, ObjectPoolC* pool) {
    // return a * (b + c);
    run->add(statement<ReturnStatementC>(k.binary<ArithmeticExpressionC>(k.id("a"), OperatorId::kStar, sum("b", "c"))));
    // x = c ? -y : sizeof(a + b);
    SmartObject<QuestionExpressionC> choice = k.make<QuestionExpressionC>();
    choice->setCondition(k.id("c"));
    choice->setValueTrue(k.unary<PreUnaryExpressionC>(OperatorId::kMinus, k.id("y")));
    SmartObject<SizeofExpressionC> size = k.make<SizeofExpressionC>();
    // The operand is an expression, a + b, and not a data type.
    size->setExpression(sum("a", "b"));
    choice->setValueFalse(size);
    expressionStatement(run, k.binary<AssignmentExpressionC>(k.id("x"), OperatorId::kAssign, choice));
    // ( long ) p->next[i] and this->x, ::g, &v, super.y
    SmartObject<ObjectIdentifierC> next = m.named<ObjectIdentifierC>("next");
    // The expression is built from the inside out: p->next first, then the index, then the cast
    // around both. The object left of the arrow goes into m_namespace, with the arrow itself in
    // m_operator.
    k.own(next->m_namespace, k.id("p"));
    next->m_operator = m.op(OperatorId::kArrow);
    SmartObject<ArrayElementC> element = k.make<ArrayElementC>();
    k.own(element->m_object, next);
    element->addIndex(k.id("i"));
    expressionStatement(run, k.typed<CastExpressionC>(element, m.type("long")));
    SmartObject<ArrayIdentifierC> cell = m.named<ArrayIdentifierC>("grid");
    // The indexes are added from left to right, giving grid[i][2].
    cell->addIndex(k.id("i"));
    cell->addIndex(k.number(2));
    expressionStatement(run, m.named<ThisIdentifierC>("x"));
    expressionStatement(run, m.named<GlobalIdentifierC>("g"));
    expressionStatement(run, m.named<PointerIdentifierC>("v"));
    expressionStatement(run, m.named<SuperIdentifierC>("y"));
    expressionStatement(run, cell);
    expressionStatement(run, k.typed<InstanceofC>(k.id("o"), m.type("Shape")));

    // Calls: bound, through a pointer, global, namespace, on an object,
    // this and super, a keyword expression and unparsed tokens.
    SmartObject<CallExpressionC> bound = k.call("run", {k.id("a"), k.number(1)});
    // The call points back to the method that contains it, so the tree refers to itself and cannot
    // be treated as a plain hierarchy.
    bound->m_method = run;
    SmartObject<VariableC> fp = m.variable(m.type("FN"), "fp");
    // The variable is handed to the pool, because it is not added to the method and the call
    // merely refers to it.
    pool->addField(fp);
    // The name is left empty, as the text of an indirect call comes from m_var: this one reads
    // (*fp)(x).
    SmartObject<IndirectCallC> indirect = k.call<IndirectCallC>("", {k.id("x")});
    indirect->m_var = fp;
    SmartObject<NamespaceCallC> qualified = k.call<NamespaceCallC>("sort", {k.id("v")});
    // Here m_namespace takes a token, whereas the member of the same name in ObjectIdentifierC
    // above takes an expression.
    qualified->m_namespace = m.token("std");
    SmartObject<ObjectCallC> onObject = k.call<ObjectCallC>("g", {k.number(1)});
    k.own(onObject->m_object, k.id("p"));
    onObject->m_operator = m.op(OperatorId::kArrow);
    SmartObject<UnknownKeywordExpressionC> keyword = k.make<UnknownKeywordExpressionC>();
    keyword->m_keyword = m.keyword(KeywordId::kConst);
    keyword->setExpression(k.id("z"));
    SmartObject<UnknownExpressionC> tokens = k.make<UnknownExpressionC>();
    // These tokens are kept as they come, without operator or operand nodes, and the dictionary is
    // passed along with them.
    tokens->setTokens(m.dictionary(), k.m.tokens({"a", "<<", "2"}));
    SmartObject<MethodIdentifierC> method = k.make<MethodIdentifierC>();
    // Names the method without calling it, a second reference from the body to its own method.
    method->m_method = run;
    expressionStatement(run, bound);
    expressionStatement(run, indirect);
    expressionStatement(run, k.call<GlobalCallC>("exit", {k.number(0)}));
    expressionStatement(run, qualified);
    expressionStatement(run, onObject);
    expressionStatement(run, k.call<ThisCallC>("g", {}));
    expressionStatement(run, k.call<SuperCallC>("g", {}));
    expressionStatement(run, keyword);
    expressionStatement(run, tokens);
    expressionStatement(run, method);

    // Creation: new Foo, new int[3][n], new int {...}, an anonymous class.
    SmartObject<NewObjectExpressionC> object = k.make<NewObjectExpressionC>();
    k.own(object->m_dataType, m.type("Foo"));
    object->m_params.add(k.id("a"));
    run->add(statement<ThrowStatementC>(object));
    // Two arrays are made, so that both the form without an initialiser and the one with it are
    // saved and read back.
    for (bool initialised : {false, true}) {
        SmartObject<NewArrayExpressionC> array = k.make<NewArrayExpressionC>();
        k.own(array->m_dataType, m.type("int"));
        // The dimensions are added in reading order, 3 and then n, which gives new int[3][n].
        array->m_arrays.add(k.number(3));
        array->m_arrays.add(k.id("n"));
        if (initialised) {
            SmartObject<InitStructC> values = k.make<InitStructC>();
            values->m_values.add(k.number(1));
            array->setInitStruct(values);
        }
        expressionStatement(run, array);
    }
    SmartObject<NewClassExpressionC> anonymous = k.make<NewClassExpressionC>();
    // An anonymous class has two parts: the call that creates it, here Runnable without arguments,
    // and a block with its members.
    k.own(anonymous->m_constructor, k.call("Runnable", {}));
    SmartObject<BlockC> members = m.named<BlockC>("members");
    members->add(statement<ReturnStatementC>(k.id("r")));
    anonymous->setBody(members);
    expressionStatement(run, anonymous);
    SmartObject<ClassExpressionC> classBody = k.make<ClassExpressionC>();
    k.own(classBody->m_class, m.named<ClassC>("Local"));
    expressionStatement(run, classBody);
    run->add(statement<DeleteArrayStatementC>(k.id("p")));
    run->add(statement<DeleteStatementC>(k.id("q")));
}

void StatementFile::addControlFlow(MethodC* run) {
    SmartObject<IfConditionalC> test = k.conditional<IfConditionalC>(less("x", "y"));
    // The braces are nodes of their own among the children, so they have to be added as the first
    // and the last one. Only this branch has them; the other bodies are added without.
    test->add(k.make<BlockStartC>());
    test->add(k.make<BreakStatementC>());
    test->add(k.labelled<ContinueLabelStatementC>("outer"));
    test->add(k.labelled<BreakLabelStatementC>("outer"));
    test->add(k.make<ContinueStatementC>());
    test->add(k.make<BlockEndC>());
    run->add(test);
    // The else-if and the else follow the if as its siblings in the method; they are not nested
    // inside it.
    run->add(k.conditional<ElseIfConditionalC>(k.id("y")));
    SmartObject<ElseConditionalC> otherwise = k.make<ElseConditionalC>();
    otherwise->add(k.make<EmptyStatementC>());
    run->add(otherwise);

    // The three parts of the header are set separately: the condition here, then the start and the
    // step. Together they read for (int i;i < n;i ++).
    SmartObject<ForLoopC> loop = k.conditional<ForLoopC>(less("i", "n"));
    loop->setInitStatement(m.variable(m.type("int"), "i"));
    loop->setEndExpression(k.unary<PostUnaryExpressionC>(OperatorId::kIncrement, k.id("i")));
    loop->add(k.conditional<WhileLoopC>(k.id("w")));
    loop->add(k.conditional<DoLoopC>(k.id("d")));
    run->add(loop);
    SmartObject<ForLoopC> counting = k.make<ForLoopC>();
    // The start may also be an expression instead of a variable. This loop has no condition and no
    // step, so a header with those parts unset is covered too.
    counting->setInitStatement(k.binary<AssignmentExpressionC>(k.id("j"), OperatorId::kAssign, k.number(0)));
    run->add(counting);

    SmartObject<SwitchC> choice = k.conditional<SwitchC>(k.id("c"));
    SmartObject<SwitchCaseC> one = k.conditional<SwitchCaseC>(k.number(1));
    // The goto in this case and the label in the default case share the name done, so the jump
    // leads from one branch of the switch into the other.
    one->add(k.labelled<GotoStatementC>("done"));
    choice->add(one);
    SmartObject<DefaultCaseC> fallback = k.make<DefaultCaseC>();
    fallback->add(k.labelled<LabelStatementC>("done"));
    choice->add(fallback);
    run->add(choice);

    // As with if and else, the try, its catch and the finally are siblings in the method, tied
    // together only by their order.
    SmartObject<TryC> attempt = k.make<TryC>();
    attempt->add(statement<ThrowStatementC>(k.id("e")));
    run->add(attempt);
    SmartObject<CatchC> handler = k.make<CatchC>();
    // The type is made as a reference, so the clause reads catch (Error& e).
    handler->setVariable(m.variable(m.type("Error", 0, true), "e"));
    run->add(handler);
    run->add(k.make<FinallyC>());
    // Uses the general conditional class directly, with its code in m_code and not among the
    // children.
    SmartObject<ConditionalC> unknown = k.conditional<ConditionalC>(k.id("u"));
    k.own(unknown->m_code, k.make<StatementsBlockC>());
    run->add(unknown);
}

SmartObject<ObjectFileC> StatementFile::build() {
    SmartObject<ObjectFileC> file = makeObject<ObjectFileC>();
    file->setDictionary(m.dictionary());
    file->setName(String("statements.cpp"));
    addDirectives(file);
    SmartObject<MethodC> run = m.method("run", m.type("int"));
    // The method gets statements below, so it is marked as a definition.
    run->m_declarationOnly = 0;
    addExpressions(run, file->getObjectPool());
    addControlFlow(run);
    file->add(run);
    // The same method object is now both a child of the file and an entry in the pool.
    file->getObjectPool()->addMethod(run);
    // The dictionary is set again now that the tree is complete, so that it is handed down from
    // the root to what has been added since the first call. Texts of nodes held outside the
    // children depend on it.
    file->setDictionary(m.dictionary());
    return file;
}

TEST(StatementArchiveTest, FileOfStatementsReadsTheSameAfterReloading) {
    // Declared before the trees, so the builder and its dictionary outlive the saved and the
    // loaded file.
    StatementFile source;
    SmartObject<ObjectFileC> saved = source.build();
    // The description is taken before saving, so it shows the tree as built, untouched by anything
    // the archive does.
    std::vector<std::string> before = describeTree(saved);
    SmartObject<Object> loaded = roundTrip(saved, &ObjectFileC::s_class);
    ASSERT_TRUE(loaded);
    std::vector<std::string> after = describeTree(loaded);
    // Equality alone would miss a text that is wrong in the same way on both sides, hence the
    // fixed lines below. Their indent shows the depth: DefinePre, a child of the file, has two
    // blanks, while a statement in the method or the IfPre in its region has four.
    EXPECT_EQ(after, before);
    // Spot checks of texts that need the dictionary handed down to nodes
    // held outside the children.
    for (const char* line : {"    KeywordExpressionStatementC:  ( long ) p->next[i]", "    ThrowStatementC: throw new Foo",
                             "    ForLoopC: for (int i;i < n;i ++)", "    CatchC: catch (Error& e)",
                             "    IfPre: #ifdef DEBUG", "  DefinePre: #define MAX(a , b)",
                             "    KeywordExpressionStatementC:  new int[3][n]", "    KeywordExpressionStatementC:  (*fp)(x)"})
        EXPECT_NE(std::find(after.begin(), after.end(), line), after.end()) << line;
}

// A stored include whose system flag byte is neither 0 nor 1 reads as a
// system include.
TEST(StatementArchiveTest, AnyNonZeroSystemFlagByteReadsAsASystemInclude) {
    registerCodeModelTestClasses();
    // The values differ in their bits: 2 and 0x80 have the lowest bit clear, so a reader that
    // tested only that bit would take them for false, and 0xFF has all bits set.
    for (unsigned char stored : {2, 0x80, 0xFF}) {
        // The cast makes a failure show the byte as a number instead of a character.
        SCOPED_TRACE(static_cast<int>(stored));
        // Each pass starts with a new include, so a flag set in one pass cannot carry over into
        // the next.
        SmartObject<IncludePre> include = makeObject<IncludePre>();
        storedflag::expectAnyNonZeroByteReadsAsTrue(include.get(), &IncludePre::m_isSystem, stored);
    }
}

}  // namespace

}  // namespace StatementArchiveTestLocal
