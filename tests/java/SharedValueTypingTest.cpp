// Values a dup copied stand in more than one place of the decompiled
// statements: one node with several parents. A chain of such values,
// each the sum of the one before with itself, has 2^n places for n nodes;
// the typing pass must look at each node once (per block it stands in),
// and still note the locals it uses in every block.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "DecompilerSupport.h"
#include "codemodel/ControlFlow.h"
#include "codemodel/IdentifierC.h"
#include "codemodel/Operators.h"
#include "codemodel/Statements.h"
#include "codemodel/VariableC.h"
#include "java/BytecodeTyping.h"
#include "props/ObjectCollection.h"
#include "reflect/Type.h"

namespace SharedValueTypingTestLocal {

using namespace decompiler;
using codemodel::asKind;

namespace {

constexpr int kChain = 60;

struct SharedChain {
    SmartObject<TokenDictionary> dictionary = createObjectAs<TokenDictionary>(String("TokenDictionaryJava"));
    SmartObject<MethodC> method = makeObject<MethodC>();
    SmartObject<VariableC> declaredInFirst = local("var_1");  // declared in the first block only
    SmartObject<VariableC> sum = local("var_2");              // declared at the top
    SmartObject<ExpressionC> top;                             // the last value of the chain
    int nodes = 0;

    SharedChain() {
        registerOnce();
        method->setDictionary(dictionary.get());
        method->setReturnType(TypeBase::getBasicType(String("int")).get());
        SmartObject<FieldIdentifierC> leaf = makeObject<FieldIdentifierC>();
        leaf->setDictionary(dictionary.get());
        leaf->m_var = declaredInFirst.get();
        top = SmartObject<ExpressionC>(leaf.get());
        nodes = 1;
        for (int i = 0; i < kChain; ++i, ++nodes) {
            SmartObject<ArithmeticExpressionC> doubled = makeObject<ArithmeticExpressionC>();
            doubled->setDictionary(dictionary.get());
            doubled->setLeft(top.get());
            doubled->m_operator = Token(static_cast<uint32_t>(OperatorId::kPlus), tokenOperator);
            doubled->setRight(top.get());
            top = SmartObject<ExpressionC>(doubled.get());
        }
    }

    SmartObject<VariableC> local(const char* name) {
        SmartObject<VariableC> variable = makeObject<VariableC>();
        variable->m_name = String(name);
        variable->m_scope = scopeLocal;
        variable->setType(TypeBase::getBasicType(String("int")).get());
        return variable;
    }

    SmartObject<ReturnStatementC> returning() {
        SmartObject<ReturnStatementC> statement = makeObject<ReturnStatementC>();
        statement->setDictionary(dictionary.get());
        statement->setExpression(top.get());
        return statement;
    }

    SmartObject<IfConditionalC> block() {
        SmartObject<IfConditionalC> made = makeObject<IfConditionalC>();
        made->setDictionary(dictionary.get());
        return made;
    }
};

// The sum counted place by place: 2^kChain leaves, a figure no walk of
// every place could reach.
int64_t placesOf(ExpressionC* value, int depth) {
    BinaryExpressionC* binary = asKind<BinaryExpressionC>(value);
    if (!binary || depth > 4) return 1;
    return placesOf(binary->m_left, depth + 1) + placesOf(binary->m_right, depth + 1);
}

}  // namespace

// { var_1 declared; return chain } { var_2 = chain; return chain }: the
// chain's one node is met in two blocks. Its use of var_1 in the second
// block, outside the one that declares it, moves var_1's declaration to
// the top; var_2 takes the int type of the sum; and the walk looks at a
// small multiple of the chain's nodes, not at its 2^60 places.
TEST(SharedValueTyping, EachNodeIsLookedAtOncePerBlockAndItsUsesCountInEvery) {
    SharedChain chain;
    SmartObject<VectorObject> statements = makeObject<VectorObject>();
    statements->add(chain.sum.get());
    SmartObject<IfConditionalC> first = chain.block();
    first->add(chain.declaredInFirst.get());
    first->add(chain.returning().get());
    statements->add(first.get());
    SmartObject<IfConditionalC> second = chain.block();
    SmartObject<AssignmentExpressionC> store = makeObject<AssignmentExpressionC>();
    store->setDictionary(chain.dictionary.get());
    SmartObject<FieldIdentifierC> target = makeObject<FieldIdentifierC>();
    target->setDictionary(chain.dictionary.get());
    target->m_var = chain.sum.get();
    store->setLeft(target.get());
    store->m_operator = Token(static_cast<uint32_t>(OperatorId::kAssign), tokenOperator);
    store->setRight(chain.top.get());
    second->add(store.get());
    second->add(chain.returning().get());
    statements->add(second.get());
    // The sum's own type until the typing gives it the stored value's.
    chain.sum->setType(TypeBase::getBasicType(String("short")).get());

    std::map<VariableC*, uint8_t> stores{{chain.sum.get(), BytecodeTyping::kStoreInt}};
    BytecodeTyping typing(chain.dictionary.get(), chain.method.get());
    typing.setStores(&stores);
    typing.run(statements.get());

    EXPECT_EQ(chain.nodes, kChain + 1);
    // Rewritten once, noted again in the second block, typed once per store
    // and per comparison: a few looks per node.
    EXPECT_LE(typing.visits(), static_cast<uint64_t>(6 * chain.nodes));
    EXPECT_GE(typing.visits(), static_cast<uint64_t>(2 * chain.nodes));

    // var_1 declared at the top, before var_2; the first block keeps only its return.
    ASSERT_EQ(statements->size(), 4);
    EXPECT_EQ(static_cast<Object*>(statements->get(0)), static_cast<Object*>(chain.declaredInFirst.get()));
    EXPECT_EQ(static_cast<Object*>(statements->get(1)), static_cast<Object*>(chain.sum.get()));
    ASSERT_EQ(first->getChildCount(), 1);
    EXPECT_TRUE(asKind<ReturnStatementC>(first->getChild(0)));
    ASSERT_TRUE(chain.sum->m_type);
    EXPECT_EQ(text(chain.sum->m_type->toString()), "int");
    // The statements still hold the one chain, unchanged in shape.
    EXPECT_EQ(store->m_right, chain.top.get());
    EXPECT_EQ(placesOf(chain.top.get(), 0), 32);
}

// The same chain met in one block only: its local is declared there and
// stays there.
TEST(SharedValueTyping, ANodeMetInItsDeclaringBlockOnlyMovesNothing) {
    SharedChain chain;
    SmartObject<VectorObject> statements = makeObject<VectorObject>();
    SmartObject<IfConditionalC> only = chain.block();
    only->add(chain.declaredInFirst.get());
    only->add(chain.returning().get());
    only->add(chain.returning().get());
    statements->add(only.get());
    BytecodeTyping typing(chain.dictionary.get(), chain.method.get());
    typing.run(statements.get());
    EXPECT_LE(typing.visits(), static_cast<uint64_t>(3 * chain.nodes));
    ASSERT_EQ(statements->size(), 1);
    EXPECT_EQ(only->getChildCount(), 3);
    EXPECT_EQ(only->getChild(0), static_cast<Object*>(chain.declaredInFirst.get()));
}

}  // namespace SharedValueTypingTestLocal
