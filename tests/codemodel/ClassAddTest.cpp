// How a class sorts what readers add to it, and how a definition is merged
// into its declaration.
#include "CodeModelTestSupport.h"
#include "codemodel/StatementC.h"

namespace ClassAddTestLocal {

namespace {

// Each test gets its own dictionary and its own empty class, so what one test adds never reaches
// another. Nodes that should be bound, compared or merged have to be built with m, because the
// class treats a method from another ModelBuilder as foreign.
class ClassAddTest : public testing::Test {
protected:
    // m has to stay above cls: members are initialized in this order, and cls takes both its name
    // token and its dictionary from m.
    ModelBuilder m;
    SmartObject<ClassC> cls = m.named<ClassC>("Point");

    // Adds a void method without parameters and hands back the same object the class now holds.
    // Tests can therefore set flags or parameters after the add, and the class sees them.
    SmartObject<MethodC> addMethod(const char* name) {
        SmartObject<MethodC> method = m.method(name, m.type("void"));
        cls->add(method);
        return method;
    }
};

// A label changes the scope given to whatever is added after it, until the next label. Here x and
// y follow the public label, while m_x and z follow the private one, so the order of the add calls
// is what is being tested. The three children are x, y and z.
TEST_F(ClassAddTest, AccessLabelsSetTheScopeOfLaterMembers) {
    cls->add(m.label(KeywordId::kPublic));
    SmartObject<MethodC> first = addMethod("x");
    SmartObject<MethodC> second = addMethod("y");
    cls->add(m.label(KeywordId::kPrivate));
    SmartObject<VariableC> field = m.variable(m.type("int"), "m_x");
    cls->add(field);
    SmartObject<MethodC> third = addMethod("z");

    EXPECT_EQ(first->m_scope, scopePublic);
    EXPECT_EQ(second->m_scope, scopePublic);
    EXPECT_EQ(field->m_scope, scopePrivate);
    EXPECT_EQ(third->m_scope, scopePrivate);
    // Labels and data members are not children; methods are, bound to the class.
    ASSERT_EQ(cls->getChildCount(), 3);
    EXPECT_EQ(cls->getChild(0), first.get());
    EXPECT_EQ(third->m_namespace, cls.get());
    EXPECT_EQ(third->getParent(), cls.get());
}

// A field can arrive as a bare variable or wrapped in an initializer statement. Both must be found
// by name, and an unknown name must give null.
TEST_F(ClassAddTest, DataMembersGoToTheFieldTable) {
    SmartObject<VariableC> field = m.variable(m.type("int"), "m_count");
    cls->add(field);
    SmartObject<VariableInitializerC> initialized =
        makeObject<VariableInitializerC>();
    initialized->setVariable(m.variable(m.type("int"), "m_size"));
    cls->add(initialized);

    EXPECT_EQ(cls->findField(m.token("m_count")), field.get());
    // The lookup gives the variable inside the initializer, not the statement around it, so
    // callers get the same kind of node for both forms.
    EXPECT_EQ(cls->findField(m.token("m_size")), initialized->m_var);
    EXPECT_EQ(cls->findField(m.token("m_other")), nullptr);
    EXPECT_EQ(text(cls->m_fields->m_name), "Fields");
    EXPECT_EQ(field->m_namespace, cls.get());
    // The initializer statement stays as a child; the bare variable does not.
    ASSERT_EQ(cls->getChildCount(), 1);
    EXPECT_EQ(cls->getChild(0), initialized.get());
}

// The friend list receives the statement's expression, not the statement itself, which is why the
// check compares with name.
TEST_F(ClassAddTest, FriendsGoToTheFriendList) {
    SmartObject<FriendStatementC> friendStatement = makeObject<FriendStatementC>();
    SmartObject<IdentifierExpressionC> name = makeObject<IdentifierExpressionC>();
    friendStatement->setExpression(name);
    cls->add(friendStatement);
    EXPECT_EQ(cls->getChildCount(), 0);
    ASSERT_EQ(cls->m_friends.size(), 1);
    EXPECT_EQ(cls->m_friends.get(0), name.get());
}

// All three methods start without a name. The constructor flag makes add fill in Point and the
// destructor flag ~Point, while a method with neither flag stays nameless, which shows that the
// flags cause the naming.
TEST_F(ClassAddTest, ConstructorsAndDestructorsTakeTheClassName) {
    SmartObject<MethodC> constructor = makeObject<MethodC>();
    constructor->setDictionary(m.dictionary());
    constructor->m_constructor = 1;
    cls->add(constructor);
    SmartObject<MethodC> destructor = makeObject<MethodC>();
    destructor->setDictionary(m.dictionary());
    destructor->m_destructor = 1;
    cls->add(destructor);
    SmartObject<MethodC> plain = makeObject<MethodC>();
    plain->setDictionary(m.dictionary());
    cls->add(plain);

    EXPECT_EQ(text(constructor->getName()), "Point");
    EXPECT_EQ(text(destructor->getName()), "~Point");
    EXPECT_FALSE(plain->m_name.isValid());
}

// The second builder has a dictionary of its own, which makes f foreign to the class. The
// protected label comes first so that a scope wrongly stamped on f would show up as something
// other than scopeNone.
TEST_F(ClassAddTest, MethodOfAnotherFileIsAppendedUnchanged) {
    ModelBuilder other;
    cls->add(m.label(KeywordId::kProtected));
    SmartObject<MethodC> foreign = other.method("f");
    cls->add(foreign);
    EXPECT_EQ(foreign->m_scope, scopeNone);
    EXPECT_EQ(foreign->m_namespace, nullptr);
    EXPECT_EQ(cls->getChildCount(), 1);
}

// A definition with the signature of a method already in the class adds no second child. Its body
// moves under the declaration, and the declaration takes over its parameter list, so a becomes dx.
TEST_F(ClassAddTest, OutOfClassDefinitionIsMergedIntoTheDeclaration) {
    SmartObject<MethodC> declaration = m.method("move", m.type("void"));
    declaration->addParameter(m.variable(m.type("int"), "a"));
    // Set on the declaration only, so the later check shows that merging does not overwrite it
    // with the definition's flag.
    declaration->m_virtual = 1;
    cls->add(declaration);

    SmartObject<MethodC> definition = m.method("move", m.type("void"));
    definition->addParameter(m.variable(m.type("int"), "dx"));
    // Clearing this mark is what makes the method a definition; m.method leaves it set.
    definition->m_declarationOnly = 0;
    definition->setNamespace(cls);  // read as Point::move
    SmartObject<ObjectBlock> body = makeObject<ObjectBlock>();
    definition->add(body);
    cls->add(definition);

    ASSERT_EQ(cls->getChildCount(), 1);
    EXPECT_EQ(cls->getChild(0), declaration.get());
    ASSERT_EQ(declaration->getChildCount(), 1);
    EXPECT_EQ(declaration->getChild(0), body.get());
    EXPECT_EQ(body->getParent(), declaration.get());
    // The definition's parameter names win; flags and the declaration mark stay.
    EXPECT_EQ(text(declaration), "move(int dx)");
    // Both methods share one list object after the merge, so a change made through either shows in
    // both.
    EXPECT_EQ(declaration->m_params, definition->m_params);
    EXPECT_TRUE(declaration->m_virtual);
    EXPECT_TRUE(declaration->m_declarationOnly);
}

// One int parameter against one long parameter keeps the two methods apart although name and
// return type agree, so the class ends with two children.
TEST_F(ClassAddTest, DefinitionWithAnotherSignatureIsAddedBeside) {
    SmartObject<MethodC> declaration = addMethod("move");
    // The parameter is added after the class took the method but before the definition arrives, in
    // time for the signatures to be compared.
    declaration->addParameter(m.variable(m.type("int"), "a"));
    SmartObject<MethodC> definition = m.method("move", m.type("void"));
    definition->addParameter(m.variable(m.type("long"), "a"));
    definition->m_declarationOnly = 0;
    definition->setNamespace(cls);
    cls->add(definition);
    EXPECT_EQ(cls->getChildCount(), 2);
}

// The answer is checked again after each addition, so the order of the steps matters: each one
// changes a single condition.
TEST_F(ClassAddTest, AbstractInterfaceTest) {
    EXPECT_FALSE(cls->isAbstractInterface());  // no children
    SmartObject<MethodC> run = addMethod("run");
    run->m_abstract = 1;
    cls->add(makeObject<ObjectBlock>());  // not a method: ignored
    EXPECT_TRUE(cls->isAbstractInterface());
    SmartObject<MethodC> stop = addMethod("stop");
    EXPECT_FALSE(cls->isAbstractInterface());
    // With stop abstract, both methods qualify again, so the field added next is the only thing
    // left that can make the answer false.
    stop->m_abstract = 1;
    cls->add(m.variable(m.type("int"), "state"));
    EXPECT_FALSE(cls->isAbstractInterface());  // has a field table
}

// Copying takes over the name, base class, scope and lines, but only some of the members: the
// static helper and the block arrive in their old order, while the instance method and the field
// do not.
TEST_F(ClassAddTest, InterfaceMadeFromAClass) {
    cls->m_baseClass = m.token("Base");
    cls->m_scope = scopePublic;
    cls->m_lineFirst = 3;
    cls->m_lineLast = 9;
    SmartObject<MethodC> instance = addMethod("run");
    SmartObject<MethodC> helper = addMethod("helper");
    helper->m_static = 1;
    SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
    cls->add(block);
    cls->add(m.variable(m.type("int"), "dropped"));

    SmartObject<InterfaceC> iface = makeObject<InterfaceC>();
    iface->copyFromClass(cls);

    EXPECT_EQ(text(iface), "interface Point : Base");
    EXPECT_EQ(iface->m_scope, scopePublic);
    EXPECT_EQ(iface->m_lineLast, 9);
    EXPECT_EQ(iface->m_fields, nullptr);
    ASSERT_EQ(iface->getChildCount(), 2);
    // The interface holds the same node, not a copy, so the abstract mark it sets is visible
    // through helper.
    EXPECT_EQ(iface->getChild(0), helper.get());
    EXPECT_EQ(iface->getChild(1), block.get());
    EXPECT_TRUE(helper->m_abstract);  // an interface marks what it receives
    EXPECT_FALSE(instance->m_abstract);
}

TEST(MethodSignatureTest, ComparesKindsParameterTypesAndReturnTypes) {
    ModelBuilder m;
    // Varies only the parameter's type and name. Two methods differing in the name, x against y,
    // must match; int against char must not.
    auto withParameter = [&](const char* type, const char* name) {
        SmartObject<MethodC> method = m.method("f", m.type("int"));
        method->addParameter(m.variable(m.type(type), name));
        return method;
    };
    SmartObject<MethodC> a = withParameter("int", "x");
    EXPECT_TRUE(a->hasSameSignature(withParameter("int", "y")));
    EXPECT_FALSE(a->hasSameSignature(withParameter("char", "x")));

    SmartObject<MethodC> constant = withParameter("int", "x");
    constant->m_const = 1;
    EXPECT_FALSE(a->hasSameSignature(constant));
    // Neither method has a return type here, so the const flag that separated the previous pair
    // makes no difference.
    SmartObject<MethodC> noType = m.method("f");
    SmartObject<MethodC> noTypeConst = m.method("f");
    noTypeConst->m_const = 1;
    EXPECT_TRUE(noType->hasSameSignature(noTypeConst));  // constness counts with a return type only

    EXPECT_FALSE(a->hasSameSignature(m.method("f", m.type("int"))));  // a list against none
    SmartObject<MethodC> destructor = m.method("f");
    destructor->m_destructor = 1;
    EXPECT_FALSE(noType->hasSameSignature(destructor));

    ModelBuilder other;  // types of another file are never equal
    SmartObject<MethodC> foreign = other.method("f", other.type("int"));
    foreign->addParameter(other.variable(other.type("int"), "x"));
    EXPECT_FALSE(a->hasSameSignature(foreign));
}

// Each half leaves one condition of a merge unmet and checks that the receiver gained nothing.
TEST(MethodSignatureTest, MergeNeedsADeclarationAndADefinition) {
    ModelBuilder m;
    SmartObject<MethodC> declaration = m.method("f");
    SmartObject<MethodC> definition = m.method("f");
    definition->addParameter(m.variable(m.type("int"), "x"));
    definition->m_declarationOnly = 0;
    declaration->mergeDefinition(definition);  // signatures differ
    EXPECT_EQ(declaration->m_params, nullptr);

    // Both methods are named g and have no parameters, so the signatures cannot be what stops this
    // merge; the cleared mark on the receiver is.
    SmartObject<MethodC> defined = m.method("g");
    defined->m_declarationOnly = 0;
    SmartObject<MethodC> other = m.method("g");
    other->m_declarationOnly = 0;
    other->m_initializers = m.token("init");
    defined->mergeDefinition(other);  // the receiver is no declaration
    EXPECT_FALSE(defined->m_initializers.isValid());
}

}  // namespace

// A loaded model may name a class among its own interfaces, directly or
// through another class: passing the parent down must still end.
TEST_F(ClassAddTest, InterfacesLeadingBackToTheClassEndTheParentWalk) {
    SmartObject<ClassC> other = m.named<ClassC>("Other");
    // Two rings are closed: Point lists itself, and Point lists Other, which lists Point again. A
    // walk that followed each entry without stopping would never return from setParent.
    cls->m_interfaces.add(cls.get());
    cls->m_interfaces.add(other.get());
    other->m_interfaces.add(cls.get());

    cls->setParent(nullptr, m.dictionary());

    EXPECT_EQ(cls->getParent(), nullptr);
    // Ending the walk early must not skip Other, which still gets Point as its parent.
    EXPECT_EQ(other->getParent(), cls.get());
    // Break the rings so both classes go.
    cls->m_interfaces.clear();
    other->m_interfaces.clear();
}

}  // namespace ClassAddTestLocal
