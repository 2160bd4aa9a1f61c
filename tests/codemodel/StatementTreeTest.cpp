// How statements and expressions hand the dictionary and parent links down,
// find the code around preprocessor regions, keep their tokens, and release
// what they own.
#include "ExpressionKit.h"

namespace StatementTreeTestLocal {

namespace {

// Builds nodes without a dictionary, passes one in at the root with setParent, and then looks at
// what reached the parts. Comparing pointers with d and block tells an inherited value from one
// set elsewhere.
class StatementTreeTest : public testing::Test {
protected:
    // Has to stay the first member: the kit, the block and the dictionary pointer below are
    // initialized from it, and members are initialized in the order they are declared.
    ModelBuilder m;
    ExpressionKit k{m};
    // The block a statement is placed in.
    SmartObject<BlockC> block = m.named<BlockC>("body");
    // Borrowed from the builder, so it is valid as long as m is. Tests compare it by address,
    // which means an equal but separate dictionary would not pass.
    TokenDictionary* d = m.dictionary();

    // A node of the class with no dictionary yet.
    template <class T>
    static SmartObject<T> bare() {
        // Used instead of the kit's make so that a dictionary found on the node later can only
        // have come from the call under test.
        return makeObject<T>();
    }
    // The name token comes from the builder, but the node itself starts without a dictionary, like
    // the other bare nodes.
    SmartObject<IdentifierExpressionC> bareId(const char* name) {
        SmartObject<IdentifierExpressionC> node = bare<IdentifierExpressionC>();
        node->m_name = m.token(name);
        return node;
    }

    // States the rule for operands after setParent on their holder: they have the dictionary, and
    // their parent is null even though the setter had linked them to the holder. A failed ASSERT
    // leaves this helper only, so the calling test goes on to its next operand.
    void expectOperand(ObjectTokenized* operand, const char* what) {
        ASSERT_NE(operand, nullptr) << what;
        EXPECT_EQ(operand->getDictionary(), d) << what;
        EXPECT_EQ(operand->getParent(), nullptr) << what;
    }
};

// One operand is handed to three holders in turn. Its parent is a single link, so after each
// setter it names the newest holder, although the earlier ones still hold the node.
TEST_F(StatementTreeTest, SettersLinkOperandsToTheirHolder) {
    SmartObject<IdentifierExpressionC> x = bareId("x");
    SmartObject<ReturnStatementC> ret = bare<ReturnStatementC>();
    ret->setExpression(x);
    EXPECT_EQ(x->getParent(), ret.get());
    SmartObject<ArithmeticExpressionC> sum = bare<ArithmeticExpressionC>();
    sum->setLeft(x);
    EXPECT_EQ(x->getParent(), sum.get());
    SmartObject<IfConditionalC> test = bare<IfConditionalC>();
    test->setCondition(x);
    EXPECT_EQ(x->getParent(), test.get());
    // Replacing an operand releases the old one and keeps one reference of
    // the new one: the statement and this test.
    ret->setExpression(nullptr);
    // These two calls also drop their reference, so that all three holders have let go of the
    // operand before the count is read.
    sum->setLeft(nullptr);
    test->setCondition(nullptr);
    // AddRef returns the new count, which makes it a way to read it: one for the local x plus the
    // one just taken gives 2. A holder that had kept its reference would make it 3.
    EXPECT_EQ(x->AddRef(), 2u);
    // Gives back the reference taken to read the count; otherwise the node would never be
    // destroyed.
    x->Release();
}

// Gives one root of each kind its parts, calls setParent on all of them, and then checks the
// parts. The roots keep the block as their parent, while their operands end up with none.
TEST_F(StatementTreeTest, OperandsTakeTheDictionaryWithoutParent) {
    SmartObject<ReturnStatementC> ret = bare<ReturnStatementC>();
    ret->setExpression(bareId("x"));
    SmartObject<ArithmeticExpressionC> sum = bare<ArithmeticExpressionC>();
    sum->setLeft(bareId("a"));
    sum->setRight(bareId("b"));
    SmartObject<QuestionExpressionC> choice = bare<QuestionExpressionC>();
    choice->setCondition(bareId("c"));
    choice->setValueTrue(bareId("t"));
    choice->setValueFalse(bareId("f"));
    SmartObject<CastExpressionC> cast = bare<CastExpressionC>();
    cast->setExpression(bareId("v"));
    // The type is kept in a local because it is checked on its own below: for its dictionary and
    // through the text of the cast, but not for its parent.
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->m_type = m.token("int");
    ExpressionKit::own(cast->m_dataType, type);
    SmartObject<UnknownKeywordExpressionC> keyword = bare<UnknownKeywordExpressionC>();
    keyword->setExpression(bareId("k"));
    SmartObject<ObjectCallC> call = bare<ObjectCallC>();
    ExpressionKit::own(call->m_object, bareId("p"));
    SmartObject<ArrayIdentifierC> indexed = bare<ArrayIdentifierC>();
    indexed->addIndex(bareId("i"));

    for (ObjectTokenized* root : std::initializer_list<ObjectTokenized*>{ret, sum, choice, cast, keyword, call, indexed}) {
        // This call does the work being tested. The setters above have already linked the operands
        // to their holders, so a null parent afterwards shows that the call resets the link and
        // does not just leave it alone.
        root->setParent(block, d);
        EXPECT_EQ(root->getParent(), block.get());
        EXPECT_EQ(root->getDictionary(), d);
    }
    expectOperand(ret->m_expression, "returned value");
    expectOperand(sum->m_left, "left operand");
    expectOperand(sum->m_right, "right operand");
    expectOperand(choice->m_condition, "condition");
    expectOperand(choice->m_valueTrue, "true value");
    expectOperand(choice->m_valueFalse, "false value");
    expectOperand(cast->m_expression, "cast operand");
    EXPECT_EQ(type->getDictionary(), d);
    EXPECT_EQ(text(cast.get()), "( int ) v");
    expectOperand(keyword->m_expression, "keyword operand");
    expectOperand(call->m_object, "called object");
    // The list returns a general object, so it is cast down to the expression first; this is valid
    // because addIndex above stored an identifier. The index of a named array loses its parent
    // like other operands, whereas the index of an ArrayElementC is linked to its element.
    expectOperand(static_cast<ObjectTokenized*>(static_cast<ExpressionC*>(indexed->m_array.get(0))), "index");
}

// The second rule for parts: arguments, initializer values and the indexed object get the parent
// that was given to the root, here the block, and not the node that holds them.
TEST_F(StatementTreeTest, ArgumentsAndValuesTakeTheParentOfTheirList) {
    SmartObject<CallExpressionC> call = bare<CallExpressionC>();
    SmartObject<IdentifierExpressionC> a = bareId("a"), b = bareId("b");
    // Added to the list directly, with no setter involved, so the parent found later can only come
    // from setParent on the call.
    call->m_params.add(a);
    call->m_params.add(b);
    SmartObject<InitStructC> values = bare<InitStructC>();
    SmartObject<IdentifierExpressionC> v = bareId("v");
    values->m_values.add(v);
    SmartObject<ArrayElementC> element = bare<ArrayElementC>();
    SmartObject<IdentifierExpressionC> array = bareId("array");
    ExpressionKit::own(element->m_object, array);

    // The three roots get the same block, so a single expected parent fits all four parts below.
    for (ObjectTokenized* root : std::initializer_list<ObjectTokenized*>{call, values, element}) root->setParent(block, d);
    for (ObjectTokenized* node : std::initializer_list<ObjectTokenized*>{a, b, v, array}) {
        EXPECT_EQ(node->getParent(), block.get()) << text(node);
        EXPECT_EQ(node->getDictionary(), d) << text(node);
    }
}

// The third rule for parts: those of a creation expression have the expression itself as parent,
// not null and not the block around it.
TEST_F(StatementTreeTest, CreationAdoptsItsParts) {
    SmartObject<NewClassExpressionC> anonymous = bare<NewClassExpressionC>();
    SmartObject<BlockC> body = bare<BlockC>();
    body->add(bare<EmptyStatementC>());
    anonymous->setBody(body);
    // Setting the body does not link it; the link appears only with setParent below. setInitStruct
    // further down behaves differently and links its part at once.
    EXPECT_EQ(body->getParent(), nullptr);
    SmartObject<CallExpressionC> constructor = bare<CallExpressionC>();
    ExpressionKit::own(anonymous->m_constructor, constructor);
    anonymous->setParent(block, d);
    EXPECT_EQ(body->getParent(), anonymous.get());
    EXPECT_EQ(constructor->getParent(), anonymous.get());
    EXPECT_EQ(body->getDictionary(), d);
    // A body makes the expression report children. The bare expressions at the end of the test
    // report none and return a null list, so callers have to check before they walk it.
    EXPECT_TRUE(anonymous->hasChildren());
    EXPECT_EQ(anonymous->getChildren()->size(), 1);

    SmartObject<NewArrayExpressionC> array = bare<NewArrayExpressionC>();
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->m_type = m.token("int");
    ExpressionKit::own(array->m_dataType, type);
    SmartObject<IdentifierExpressionC> n = bareId("n");
    // The dimension goes straight into the list with no parent; setParent on the array expression
    // is what links it and gives it the dictionary.
    array->m_arrays.add(n);
    SmartObject<InitStructC> initializer = bare<InitStructC>();
    array->setInitStruct(initializer);
    EXPECT_EQ(initializer->getParent(), array.get());
    array->setParent(block, d);
    EXPECT_EQ(n->getParent(), array.get());
    EXPECT_EQ(n->getDictionary(), d);
    EXPECT_EQ(initializer->getDictionary(), d);
    // The type, whose dictionary is never archived, takes it too.
    EXPECT_EQ(type->getDictionary(), d);
    EXPECT_EQ(text(array.get()), "new int {...}");
    EXPECT_FALSE(bare<NewClassExpressionC>()->hasChildren());
    EXPECT_FALSE(bare<NewClassExpressionC>()->getChildren());
}

// Tells the two halves of a conditional apart: the statements inside it are linked to it, while
// the condition in its head gets the dictionary and a null parent.
TEST_F(StatementTreeTest, ConditionalsVisitTheirHeadOnEveryCall) {
    SmartObject<IfConditionalC> test = bare<IfConditionalC>();
    SmartObject<IdentifierExpressionC> condition = bareId("x");
    test->setCondition(condition);
    SmartObject<BreakStatementC> child = bare<BreakStatementC>();
    test->add(child);
    test->setParent(block, d);
    EXPECT_EQ(child->getParent(), test.get());
    EXPECT_EQ(child->getDictionary(), d);
    EXPECT_EQ(condition->getParent(), nullptr);
    EXPECT_EQ(condition->getDictionary(), d);

    // The same call again leaves the children alone but visits the head.
    ModelBuilder other("TokenDictionaryJava");
    // Both parts are now disturbed by hand: the child loses its parent, the condition gets a wrong
    // one, and both take the Java dictionary. Whatever the repeated call visits comes back right,
    // and whatever it skips stays disturbed.
    child->setParent(nullptr, other.dictionary());
    condition->setParent(test, other.dictionary());
    // Same parent and same dictionary as before. The condition is put right and the child is not,
    // so a child changed after the first call cannot be repaired by repeating that call.
    test->setParent(block, d);
    EXPECT_EQ(child->getDictionary(), other.dictionary());
    EXPECT_EQ(child->getParent(), nullptr);
    EXPECT_EQ(condition->getDictionary(), d);
    EXPECT_EQ(condition->getParent(), nullptr);
}

// Follows the parts in a loop's head. The setter links the initial statement to the loop, and
// setParent on the loop then clears that link again, as it does for other operands.
TEST_F(StatementTreeTest, LoopAndCatchPartsTakeTheDictionary) {
    SmartObject<ForLoopC> loop = bare<ForLoopC>();
    SmartObject<AssignmentExpressionC> init = bare<AssignmentExpressionC>();
    loop->setInitStatement(init);
    EXPECT_EQ(init->getParent(), loop.get());
    SmartObject<PostUnaryExpressionC> end = bare<PostUnaryExpressionC>();
    // The operator and operand are not needed for the link checks; they are there for the text at
    // the end, where this part has to read "i ++".
    end->m_operator = m.op(OperatorId::kIncrement);
    end->setExpression(bareId("i"));
    loop->setEndExpression(end);
    loop->setParent(block, d);
    expectOperand(init, "initial statement");
    expectOperand(end, "end expression");

    // A declaration as the initial statement: only its type takes the
    // dictionary.
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->m_type = m.token("int");
    SmartObject<VariableC> counter = m.variable(type, "i");
    loop->setInitStatement(counter);
    // The declaration was set after the first pass, so its type has no dictionary until the loop
    // is visited again.
    loop->setParent(nullptr, d);
    EXPECT_EQ(type->getDictionary(), d);
    // No condition was ever set, so nothing stands between the two semicolons.
    EXPECT_EQ(text(loop.get()), "for (int i;;i ++)");

    SmartObject<CatchC> handler = bare<CatchC>();
    SmartObject<DataTypeC> caught = makeObject<DataTypeC>();
    caught->m_type = m.token("Exception");
    // The same rule for a catch: the variable is a declaration, and what is checked is that its
    // type gets the dictionary.
    handler->setVariable(m.variable(caught, "e"));
    handler->setParent(block, d);
    EXPECT_EQ(caught->getDictionary(), d);
}

// The nodes are joined by hand and have no dictionary until the roots receive one, much like a
// tree that was just loaded. The texts then show that it also reached nodes below the root.
TEST_F(StatementTreeTest, NestedNodesTakeTheDictionarySoReloadedTreesRender) {
    SmartObject<ObjectIdentifierC> member = bare<ObjectIdentifierC>();
    member->m_name = m.token("next");
    SmartObject<IdentifierExpressionC> object = bareId("p");
    ExpressionKit::own(member->m_namespace, object);
    member->m_operator = m.op(OperatorId::kArrow);
    SmartObject<ArrayElementC> element = bare<ArrayElementC>();
    ExpressionKit::own(element->m_object, bareId("a"));
    SmartObject<IdentifierExpressionC> index = bareId("i");
    element->addIndex(index);
    SmartObject<IfPre> region = bare<IfPre>();
    // Stays a separate node inside the region: the region has no keyword or tokens of its own
    // here, so "#ifdef DEBUG" must come from this directive.
    SmartObject<UnknownPre> directive = bare<UnknownPre>();
    directive->m_preKeyword = d->getPreToken(String("#ifdef"));
    directive->m_tokens = m.token("DEBUG");
    region->setPre(directive);

    for (ObjectTokenized* root : std::initializer_list<ObjectTokenized*>{member, element, region}) root->setParent(block, d);
    EXPECT_EQ(text(member.get()), "p->next");
    EXPECT_EQ(text(element.get()), "a[i]");
    // The index of an element is linked to the element, unlike that of a named array, which ends
    // up without a parent.
    EXPECT_EQ(index->getParent(), element.get());
    EXPECT_EQ(text(region.get()), "#ifdef DEBUG");
    // The directive belongs to its region and not to the block that was passed in. The body of a
    // #define, in the next test, gets the outer block instead.
    EXPECT_EQ(directive->getParent(), region.get());
}

TEST_F(StatementTreeTest, DirectiveBlocksTakeTheDirectivesParent) {
    SmartObject<DefinePre> define = k.make<DefinePre>();
    define->setName(m.token("MAX"));
    EXPECT_EQ(text(define->getName()), "MAX");
    // Without a body block the directive has no children and its list is null.
    EXPECT_FALSE(define->hasChildren());
    EXPECT_FALSE(define->getChildren());
    SmartObject<DefineBlockPre> body = bare<DefineBlockPre>();
    body->add(bareId("value"));
    // The pointer is stored directly, so the AddRef on the next line supplies the reference the
    // directive will later give up. Without it, the local and the directive would both release the
    // same one.
    define->m_defBlock = body.get();
    body->AddRef();
    define->setParent(block, d);
    // The body is linked past the directive to the directive's own parent, so walking up from the
    // body leads to the block and not to the #define.
    EXPECT_EQ(body->getParent(), block.get());
    EXPECT_EQ(body->getDictionary(), d);
    ASSERT_TRUE(define->hasChildren());
    // What the directive reports as children is the content of its body, not the body block
    // itself: the first child is the identifier that was added to the block.
    EXPECT_EQ(text(static_cast<Object*>(define->getChildren()->get(0))), "value");

    // The first parameter is held as itself, a second makes a list.
    define->addParam(m.token("a"));
    EXPECT_FALSE(define->m_params.isGroupType());
    define->addParam(m.token("b"));
    EXPECT_EQ(define->m_params.getCount(), 2);
    // Parameters added one at a time are joined by a blank and get no comma. A comma appears only
    // when the caller passes it as a token, as in a group of "a", ",", "b".
    EXPECT_EQ(text(define.get()), "#define MAX(a b)");
}

// A run of one token is stored as that token and a longer run as a group, so code that reads
// m_tokens has to handle both forms.
TEST_F(StatementTreeTest, TokenRunsKeepOneTokenAsItself) {
    SmartObject<UnknownExpressionC> expression = bare<UnknownExpressionC>();
    expression->setTokens(d, k.m.tokens({"a"}));
    EXPECT_FALSE(expression->m_tokens.isGroupType());
    EXPECT_EQ(text(expression.get()), "a");
    // An empty array, like the null on the next line, is ignored: it does not clear the node, and
    // the text is still "a" afterwards. Tokens once set can be replaced here but not emptied.
    expression->setTokens(d, makeObject<TokenArray>());
    // The cast gives the null a definite type, so that the call is the one taking a token array.
    expression->setTokens(d, static_cast<TokenArray*>(nullptr));
    EXPECT_EQ(text(expression.get()), "a");
    // A ready group replaces the single token held so far.
    expression->setTokens(d, m.group({"x", "<<", "2"}));
    EXPECT_EQ(text(expression.get()), "x << 2");

    SmartObject<UnknownPre> directive = bare<UnknownPre>();
    directive->m_preKeyword = d->getPreToken(String("#pragma"));
    directive->setTokens(d, k.m.tokens({"once"}));
    EXPECT_FALSE(directive->m_tokens.isGroupType());
    EXPECT_EQ(text(directive.get()), "#pragma once");
    // More tokens are held as a copy: later changes of the caller's array
    // do not show.
    SmartObject<TokenArray> words = k.m.tokens({"warning", "(", "disable", ")"});
    directive->setTokens(d, words);
    words->add(m.token("extra"));
    EXPECT_TRUE(directive->m_tokens.isGroupType());
    EXPECT_EQ(text(directive.get()), "#pragma warning ( disable )");
}

// The search climbs the parent links and passes over conditional directives and their blocks until
// it reaches the code around them.
TEST_F(StatementTreeTest, ParentOutsidePreprocessorSkipsConditionalRegions) {
    SmartObject<ClassC> cls = m.named<ClassC>("Window");
    SmartObject<IfPre> outer = k.conditionalDirective<IfPre>("#ifdef", {"DEBUG"});
    SmartObject<ObjectBlockPre> outerBlock = bare<ObjectBlockPre>();
    SmartObject<ElsePre> inner = k.conditionalDirective<ElsePre>("#else", {});
    SmartObject<ObjectBlockPre> innerBlock = bare<ObjectBlockPre>();
    SmartObject<ReturnStatementC> statement = bare<ReturnStatementC>();
    // class > #ifdef > block > #else > block > statement, linked as the parser
    // links them.
    cls->add(outer);
    // The link is set by hand because the block is not added to the directive's children; the
    // search needs nothing more than this upward pointer.
    outerBlock->m_parent = outer;
    outerBlock->add(inner);
    innerBlock->m_parent = inner;
    innerBlock->add(statement);
    // The way up is inner block, #else, outer block, #ifdef, class: four preprocessor nodes are
    // passed before the class is returned. The next two checks start further up the same chain and
    // must end at the same class.
    EXPECT_EQ(statement->getParentOutsidePreprocessor(), cls.get());
    EXPECT_EQ(innerBlock->getParentOutsidePreprocessor(), cls.get());
    EXPECT_EQ(outer->getParentOutsidePreprocessor(), cls.get());

    // The same chain cut off above the regions leads nowhere.
    cls->remove(outer);
    // The climb now ends at the #ifdef, which has no parent. The result is null and not the last
    // node reached, so callers must allow for null.
    EXPECT_EQ(statement->getParentOutsidePreprocessor(), nullptr);

    // A #define is code of its own: its body block is skipped, the
    // directive is not.
    SmartObject<DefinePre> define = bare<DefinePre>();
    SmartObject<DefineBlockPre> body = bare<DefineBlockPre>();
    body->m_parent = define;
    SmartObject<BreakStatementC> inBody = bare<BreakStatementC>();
    body->add(inBody);
    EXPECT_EQ(inBody->getParentOutsidePreprocessor(), define.get());

    SmartObject<MethodC> method = m.method("run");
    SmartObject<BreakStatementC> plain = bare<BreakStatementC>();
    method->add(plain);
    // With no preprocessor node in between, the result is simply the direct parent. A statement
    // without any parent gives null.
    EXPECT_EQ(plain->getParentOutsidePreprocessor(), method.get());
    EXPECT_EQ(bare<BreakStatementC>()->getParentOutsidePreprocessor(), nullptr);
    // A parent that carries no tokens ends the search.
    SmartObject<VectorObject> list = makeObject<VectorObject>();
    // Overwrites the link by hand while the method still holds the statement, so just the upward
    // pointer changes and the search meets an object it cannot continue from.
    plain->m_parent = list;
    EXPECT_EQ(plain->getParentOutsidePreprocessor(), nullptr);
}

// The answer is true only if the region's first child is a directive, the directive has a block,
// the block starts with a block of statements, and those statements do not end in a block start.
// The false cases each break one of these conditions.
TEST_F(StatementTreeTest, FirstBranchOfARegion) {
    // #if region whose first directive's block holds one block of
    // statements ending as given.
    auto region = [&](std::initializer_list<Object*> lastStatements, bool blockFirst) {
        SmartObject<BlockIfPre> ifRegion = bare<BlockIfPre>();
        SmartObject<IfPre> directive = bare<IfPre>();
        SmartObject<ObjectBlockPre> branch = bare<ObjectBlockPre>();
        SmartObject<StatementsBlockC> statements = bare<StatementsBlockC>();
        // The statements come in as raw pointers to temporaries. These live until the end of the
        // calling expression, and by then the block holds its own references.
        for (Object* statement : lastStatements) statements->add(statement);
        // Puts another statement in front, so that the block of statements is no longer the first
        // thing in the branch.
        if (!blockFirst) branch->add(bare<EmptyStatementC>());
        branch->add(statements);
        ExpressionKit::own(directive->m_defBlock, branch);
        ifRegion->add(directive);
        return ifRegion;
    };
    EXPECT_TRUE(region({bare<EmptyStatementC>()}, true)->firstBranchEndsWithoutBlockStart());
    // A block with no statements has no last one that could be a block start, so it counts as
    // true.
    EXPECT_TRUE(region({}, true)->firstBranchEndsWithoutBlockStart());
    EXPECT_FALSE(region({bare<EmptyStatementC>(), bare<BlockStartC>()}, true)->firstBranchEndsWithoutBlockStart());
    // The same contents as the first case, false only because the block of statements comes
    // second.
    EXPECT_FALSE(region({bare<EmptyStatementC>()}, false)->firstBranchEndsWithoutBlockStart());
    // From here on the earlier links are missing: first no child at all, then a directive without
    // a block, then a first child that is a statement and not a directive. Each must give false
    // and not fail on the missing part.
    EXPECT_FALSE(bare<BlockIfPre>()->firstBranchEndsWithoutBlockStart());
    SmartObject<BlockIfPre> withoutBlock = bare<BlockIfPre>();
    withoutBlock->add(bare<IfPre>());
    EXPECT_FALSE(withoutBlock->firstBranchEndsWithoutBlockStart());
    SmartObject<BlockIfPre> statementFirst = bare<BlockIfPre>();
    statementFirst->add(bare<EmptyStatementC>());
    EXPECT_FALSE(statementFirst->firstBranchEndsWithoutBlockStart());
}

// Destroying a tree releases every node it owns, and no more.
TEST_F(StatementTreeTest, TreesReleaseWhatTheyOwn) {
    // A sample of classes that occur at different depths of the tree. Identifiers have to stay
    // first, because the check inside the scope below uses index 0.
    const IClass* counted[] = {&IdentifierExpressionC::s_class, &ConstantIntegerC::s_class, &DataTypeC::s_class,
                               &BlockC::s_class, &UnknownPre::s_class, &ObjectBlockPre::s_class};
    // Counts are compared with their starting values and not with zero, since other nodes are
    // already alive: the fixture's own block is a BlockC.
    std::vector<int> before;
    for (const IClass* cls : counted) before.push_back(cls->getObjectCount());
    {
        // The locals of this scope are the last outside holders. When it closes, they and the
        // method let go, and the tree has to come down with them.
        SmartObject<MethodC> method = m.method("run");
        SmartObject<ReturnStatementC> ret = k.keywordStatement<ReturnStatementC>(
            k.binary<ArithmeticExpressionC>(k.call("f", {k.id("a"), k.number(100)}), OperatorId::kPlus,
                                            k.typed<CastExpressionC>(k.id("b"), m.type("int"))));
        method->add(ret);
        SmartObject<IfConditionalC> test = k.conditional<IfConditionalC>(k.id("x"));
        SmartObject<NewClassExpressionC> anonymous = k.make<NewClassExpressionC>();
        k.own(anonymous->m_constructor, k.call("Runnable", {k.id("r")}));
        anonymous->setBody(m.named<BlockC>("anonymous"));
        // The body and the constructor call are owned by the creation expression, that one by the
        // throw, the throw by the if, and the if by the method, so the release has to pass through
        // each of these levels.
        test->add(k.keywordStatement<ThrowStatementC>(anonymous));
        method->add(test);
        SmartObject<NewArrayExpressionC> array = k.make<NewArrayExpressionC>();
        k.own(array->m_dataType, m.type("int"));
        array->m_arrays.add(k.id("n"));
        array->setInitStruct(k.make<InitStructC>());
        SmartObject<ForLoopC> loop = k.conditional<ForLoopC>(k.id("c"));
        loop->setInitStatement(m.variable(m.type("int"), "i"));
        // An unusual end expression, used here to hang the array creation with its type, dimension
        // and initializer into the same tree.
        loop->setEndExpression(array);
        method->add(loop);
        SmartObject<DefinePre> define = k.make<DefinePre>();
        k.own(define->m_defBlock, makeObject<ObjectBlockPre>());
        method->add(define);
        method->add(k.conditionalDirective<IfPre>("#ifdef", {"DEBUG"}));
        SmartObject<ObjectIdentifierC> member = m.named<ObjectIdentifierC>("next");
        // Nested three deep: the delete holds the element, the element holds the member access,
        // and the member access holds the identifier p.
        k.own(member->m_namespace, k.id("p"));
        SmartObject<ArrayElementC> element = k.make<ArrayElementC>();
        k.own(element->m_object, member);
        element->addIndex(k.id("i"));
        method->add(k.keywordStatement<DeleteStatementC>(element));
        // Runs a full dictionary pass before the tree is destroyed, so that a reference taken and
        // not returned by that pass would show up in the counts too.
        method->setDictionary(m.dictionary());
        // Makes sure the counters move at all. If they never changed, the comparison after the
        // scope would pass without proving anything.
        EXPECT_GT(IdentifierExpressionC::s_class.getObjectCount(), before[0]);
    }
    // A count above the old value means a node was never released; one below it means a node alive
    // before the scope was released too often. The message names the class concerned.
    for (size_t i = 0; i < std::size(counted); i++)
        EXPECT_EQ(counted[i]->getObjectCount(), before[i]) << text(counted[i]->getClassName());
}

}  // namespace

}  // namespace StatementTreeTestLocal
