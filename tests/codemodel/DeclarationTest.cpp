// Behaviour of types, enums, parameter and template lists and assembler
// statements beyond their texts.
#include "CodeModelTestSupport.h"
#include "codemodel/StatementC.h"
#include "codemodel/UnnamedBlockC.h"

namespace DeclarationTestLocal {

namespace {

// Checks the state and answers of declaration nodes: equality, look-ups, defaults for absent
// entries, and who gets which dictionary and parent. Nodes come either from a ModelBuilder, which
// ties them to its dictionary, or bare from makeObject, which shows how they behave before one is
// set. Types compare equal only within one dictionary, so the same name from a second builder
// differs. Where a node's text is the quickest evidence of its state, the tests compare that
// instead.
TEST(DataTypeTest, EqualityNeedsTheSameDictionary) {
    ModelBuilder m, other;
    SmartObject<DataTypeC> a = m.type("char", 1);
    EXPECT_TRUE(a->equals(m.type("char", 1)));
    SmartObject<DataTypeC> array = m.type("char", 1);
    array->addArrayDimensions(1);
    EXPECT_TRUE(a->equals(array));  // dimensions are not compared
    EXPECT_FALSE(a->equals(m.type("char", 2)));
    EXPECT_FALSE(a->equals(m.type("char", 1, true)));
    EXPECT_FALSE(a->equals(m.type("int", 1)));
    EXPECT_FALSE(a->equals(other.type("char", 1)));
    EXPECT_FALSE(a->equals(nullptr));
}

TEST(DataTypeTest, VoidAndBasicTypes) {
    ModelBuilder m;
    EXPECT_TRUE(m.type("void")->isVoid());
    // A pointer to void or an array of void is a real value type, so isVoid holds for the bare
    // keyword alone.
    EXPECT_FALSE(m.type("void", 1)->isVoid());
    SmartObject<DataTypeC> voids = m.type("void");
    voids->addArrayDimensions(1);
    EXPECT_FALSE(voids->isVoid());
    EXPECT_EQ(voids->getArrayCount(), 1);

    EXPECT_TRUE(m.type("int")->isBasicType());
    EXPECT_TRUE(m.type({"unsigned", "long"})->isBasicType());
    EXPECT_FALSE(m.type("Point")->isBasicType());
    // One basic word is not enough: Point makes the whole type non-basic even after unsigned.
    EXPECT_FALSE(m.type({"unsigned", "Point"})->isBasicType());
    SmartObject<DataTypeC> none = makeObject<DataTypeC>();
    EXPECT_FALSE(none->isBasicType());
    EXPECT_EQ(none->m_id, DataTypeC::kTypeId);
}

TEST(EnumTest, ValuesAreKeptByPosition) {
    ModelBuilder m;
    SmartObject<EnumC> e = m.named<EnumC>("Color");
    EXPECT_EQ(e->getValueCount(), 0);
    // Asking past the end gives an invalid token instead of failing.
    EXPECT_FALSE(e->getValueName(0).isValid());
    SmartObject<ConstantIntegerC> two = makeObject<ConstantIntegerC>(2);
    e->addValue(m.token("red"), nullptr);
    e->addValue(m.token("green"), two);
    e->addValue(m.token("blue"), nullptr);
    EXPECT_EQ(e->getValueCount(), 3);
    // A name without a value still takes a place with null, so names and values share one index
    // and green's 2 stays at 1.
    EXPECT_EQ(e->getValue(0), nullptr);
    EXPECT_EQ(e->getValue(1), two.get());
    EXPECT_EQ(e->getValue(2), nullptr);
    EXPECT_EQ(text(m.dictionary()->toString(e->getValueName(2))), "blue");
}

TEST(ParameterListTest, EqualityAndLookUp) {
    ModelBuilder m;
    SmartObject<ParametersC> empty = makeObject<ParametersC>();
    EXPECT_TRUE(empty->equals(makeObject<ParametersC>()));
    EXPECT_EQ(text(empty), "()");
    SmartObject<MethodC> f = m.method("f");
    f->addParameter(m.variable(m.type("int"), "width"));
    EXPECT_EQ(f->getParameterCount(), 1);
    // The test sets no scope on the variable, yet after addParameter it carries scopeParameter.
    EXPECT_EQ(f->m_params->findParameter(String("width"))->m_scope, scopeParameter);
    EXPECT_EQ(f->m_params->findParameter(String("height")), nullptr);
    EXPECT_FALSE(empty->equals(f->m_params));
}

TEST(TemplateArgumentTest, OneTokenIsHeldAsItself) {
    ModelBuilder m;
    SmartObject<TemplateArgumentC> argument = makeObject<TemplateArgumentC>();
    argument->setTokens(m.tokens({"T"}));
    EXPECT_FALSE(argument->m_tokens.isGroupType());
    // An empty array does not clear the argument, so T from the call before is still there.
    argument->setTokens(makeObject<TokenArray>());  // empty: kept
    EXPECT_EQ(text(argument->toString(m.dictionary())), "T");
}

TEST(AssemblerTest, OperandsSplitAtCommas) {
    ModelBuilder m;
    SmartObject<UnknownAsm> push = m.named<UnknownAsm>("push");
    // Without a comma between them, the five tokens up to the bracket form one operand, held as a
    // group.
    push->setOperands(m.tokens({"dword", "ptr", "[", "esp", "]", ","}));
    ASSERT_EQ(push->m_params->size(), 1);  // no empty operand after the last comma
    EXPECT_TRUE(push->m_params->get(0).isGroupType());
    EXPECT_EQ(text(push), "push    dword ptr [ esp ]");

    // With a long text the comment follows it directly.
    SmartObject<UnknownAsm> lea = m.named<UnknownAsm>("lea");
    lea->setOperands(m.tokens({"eax", ",", "[", "ebx", "+", "ecx", "*", "4", "+", "12345678", "]"}));
    lea->setComment(m.tokens({"index"}));
    // The mnemonic is padded to eight columns, and the instruction is 41 characters long, so no
    // blank is left before the semicolon.
    EXPECT_EQ(text(lea), "lea     eax, [ ebx + ecx * 4 + 12345678 ]; index");
}

TEST(KeywordStatementTest, ExpressionTakesTheDictionaryWithoutAParent) {
    ModelBuilder m;
    SmartObject<KeywordExpressionStatementC> statement =
        makeObject<KeywordExpressionStatementC>();
    SmartObject<IdentifierExpressionC> x = makeObject<IdentifierExpressionC>();
    statement->setExpression(x);
    EXPECT_EQ(x->getParent(), statement.get());
    SmartObject<ObjectBlock> block = makeObject<ObjectBlock>();
    // Hands the dictionary on to the expression but sets its parent to null, replacing the one
    // from setExpression; a walk upwards from x stops there.
    statement->setParent(block, m.dictionary());
    x->m_name = m.token("x");
    EXPECT_EQ(statement->getParent(), block.get());
    EXPECT_EQ(x->getDictionary(), m.dictionary());
    EXPECT_EQ(x->getParent(), nullptr);
    EXPECT_EQ(text(statement), " x");
}

}  // namespace

}  // namespace DeclarationTestLocal
