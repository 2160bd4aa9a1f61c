// Interning in the object pool: per file for identifiers, names and
// expressions, per process for keyword, integer and floating constants.
#include "CodeModelTestSupport.h"

namespace ObjectPoolTestLocal {

namespace {

// A file root of its own dictionary, as each parsed file has.
struct File {
    // Member order matters: root is built before pool, which reads it, and on destruction root
    // goes before the builder whose dictionary it was given.
    ModelBuilder m;
    SmartObject<ObjectFileC> root = makeObject<ObjectFileC>();
    ObjectPoolC* pool;

    // The pool is a borrowed pointer that root hands out, so it is usable only as long as this
    // File lives.
    File() : pool(root->getObjectPool()) { root->setDictionary(m.dictionary()); }
};

TEST(ObjectPoolTest, NumbersAreSharedAcrossFiles) {
    File first, second;
    // The handle is kept for the whole test, so an equal address later means the same living
    // object and not reused memory.
    SmartObject<ConstantC> answer = first.pool->getConstant(first.m.token("42"));
    EXPECT_TRUE(ConstantIntegerC::s_class.isKindOf(answer.get()));
    EXPECT_EQ(answer.get(), second.pool->getConstant(second.m.token("42")).get());
    EXPECT_EQ(text(answer), "42");

    SmartObject<ConstantC> half = first.pool->getConstant(first.m.token("3.5"));
    EXPECT_TRUE(ConstantDoubleC::s_class.isKindOf(half.get()));
    EXPECT_EQ(half.get(), second.pool->getConstant(second.m.token("3.5")).get());
    EXPECT_EQ(text(half), "3.5");

    // A prefixed number is a named constant of its own file.
    SmartObject<ConstantC> hex = first.pool->getConstant(first.m.token("0x10"));
    EXPECT_TRUE(ConstantIdentifierC::s_class.isKindOf(hex.get()));
    EXPECT_EQ(hex.get(), first.pool->getConstant(first.m.token("0x10")).get());
    // The text is the same in both files, yet each pool makes its own object, unlike 42 and 3.5
    // above.
    EXPECT_NE(hex.get(), second.pool->getConstant(second.m.token("0x10")).get());
    EXPECT_EQ(text(hex), "0x10");
}

TEST(ObjectPoolTest, IntegersInAndOutsideTheSmallTable) {
    File file;
    // The values -21 and -20, and 20 and 21, are neighbours on either side of a limit; 100000 and
    // INT32_MIN lie far outside. The caller must see no difference: the value is kept, and asking
    // twice gives one object.
    for (int32_t value : {-21, -20, 0, 20, 21, 100000, INT32_MIN}) {
        SmartObject<ConstantIntegerC> constant = file.pool->getConstantInteger(value);
        EXPECT_EQ(constant->m_value, value);
        EXPECT_EQ(constant.get(), file.pool->getConstantInteger(value).get()) << value;
    }
    // Both temporaries are alive during the comparison, so a slip by one in the table lookup would
    // show as equal addresses.
    EXPECT_NE(file.pool->getConstantInteger(20).get(), file.pool->getConstantInteger(21).get());
}

TEST(ObjectPoolTest, KeywordConstantsKeepTheFirstDictionary) {
    // The two files differ in name only; both are plain File objects with separate dictionaries.
    File java, cpp;
    SmartObject<ConstantC> null = java.pool->getConstant(java.m.keyword(KeywordId::kNull));
    EXPECT_TRUE(ConstantKeywordC::s_class.isKindOf(null.get()));
    EXPECT_EQ(null.get(), cpp.pool->getConstant(cpp.m.keyword(KeywordId::kNull)).get());
    EXPECT_EQ(text(null), "null");
    // Shared constants ignore setParent: no parent, dictionary unchanged.
    TokenDictionary* before = null->getDictionary();
    // Taking this parent would tie an object shared by the whole process to one file, which ends
    // with the test.
    null->setParent(cpp.root, cpp.m.dictionary());
    EXPECT_EQ(null->getParent(), nullptr);
    EXPECT_EQ(null->getDictionary(), before);
}

TEST(ObjectPoolTest, IdentifiersAreSharedWithinAFile) {
    File first, second;
    SmartObject<IdentifierExpressionC> a = first.pool->getIdentifier(first.m.token("count"));
    EXPECT_EQ(a.get(), first.pool->getIdentifier(first.m.token("count")).get());
    EXPECT_NE(a.get(), second.pool->getIdentifier(second.m.token("count")).get());
    EXPECT_EQ(text(a), "count");
    EXPECT_NE(a.get(), first.pool->getIdentifier(first.m.token("other")).get());
}

TEST(ObjectPoolTest, BoundIdentifiersOnePerTarget) {
    File file;
    SmartObject<ClassC> limits = file.m.named<ClassC>("Limits");
    SmartObject<VariableC> max = file.m.variable(file.m.type("int"), "max");
    limits->add(max);
    // The variable is a static member of Limits before its identifier is asked for, and the
    // identifier then reads with the class in front, as Limits::max.
    max->m_static = 1;
    SmartObject<FieldIdentifierC> field = file.pool->getFieldIdentifier(max);
    EXPECT_EQ(field.get(), file.pool->getFieldIdentifier(max).get());
    EXPECT_EQ(text(field), "Limits::max");
    SmartObject<NamespaceIdentifierC> ns = file.pool->getNamespaceIdentifier(limits);
    EXPECT_EQ(ns.get(), file.pool->getNamespaceIdentifier(limits).get());
    EXPECT_EQ(text(ns), "Limits");
}

TEST(ObjectPoolTest, ExpressionsInternedByText) {
    File file;
    // Both nodes are made by the builder, outside the pool, so they start as two objects with
    // equal text.
    SmartObject<IdentifierExpressionC> first = file.m.named<IdentifierExpressionC>("x");
    SmartObject<IdentifierExpressionC> second = file.m.named<IdentifierExpressionC>("x");
    // The first node with a given text becomes the shared one and is handed back itself; a later
    // one with that text is answered with the first.
    EXPECT_EQ(file.pool->internExpression(first).get(), first.get());
    EXPECT_EQ(file.pool->internExpression(second).get(), first.get());
}

// An unsigned constant reads as a C literal of its value in hexadecimal;
// one below ten is its digit.
TEST(ObjectPoolTest, DwordConstantsReadInHexadecimal) {
    File file;
    // The cast chooses the overload: uint32_t gives the hexadecimal form, int32_t the decimal one.
    SmartObject<ConstantExpressionC> address = file.pool->getConstantExpression(static_cast<uint32_t>(0x401000));
    SmartObject<ConstantExpressionC> count = file.pool->getConstantExpression(static_cast<int32_t>(255));
    EXPECT_EQ(text(address), "0x401000");
    EXPECT_EQ(text(count), "255");
    EXPECT_EQ(text(file.pool->getConstantExpression(static_cast<uint32_t>(0x16))), "0x16");
    // The value stays unsigned, so it reads as 0xfffffff8 with lower-case digits and not as -8.
    EXPECT_EQ(text(file.pool->getConstantExpression(static_cast<uint32_t>(0xFFFFFFF8))), "0xfffffff8");
    EXPECT_EQ(text(file.pool->getConstantExpression(static_cast<uint32_t>(9))), "9");
    EXPECT_EQ(address.get(), file.pool->getConstantExpression(static_cast<uint32_t>(0x401000)).get());
    // The number is 255 both times, but the signed constant reads 255 and the unsigned one by the
    // rule above 0xff, so they must not share an object.
    EXPECT_NE(count.get(), file.pool->getConstantExpression(static_cast<uint32_t>(255)).get());
}

TEST(ObjectPoolTest, DefinitionReplacesDeclaration) {
    File file;
    SmartObject<NamespaceC> declared = file.m.named<NamespaceC>("A");
    file.pool->addNamespace(declared);
    SmartObject<NamespaceC> defined = file.m.named<NamespaceC>("A");
    // Only defined and again have the flag cleared; the other two keep the value they were made
    // with, which the test counts as a mere declaration.
    defined->m_declarationOnly = 0;
    file.pool->addNamespace(defined);
    SmartObject<NamespaceC> again = file.m.named<NamespaceC>("A");
    again->m_declarationOnly = 0;
    file.pool->addNamespace(again);
    // Four additions of A in the order declaration, definition, definition, declaration leave one
    // entry. The first definition replaces the declaration, and nothing after it displaces that
    // definition.
    file.pool->addNamespace(file.m.named<NamespaceC>("A"));

    ASSERT_EQ(file.pool->getNamespaceCount(), 1);
    EXPECT_EQ(file.pool->getNamespaceAt(0), defined.get());
    EXPECT_EQ(file.pool->findNamespace(file.m.token("A")), defined.get());
    EXPECT_EQ(file.pool->getNamespace(file.m.token("A")).get(), defined.get());
    // A name that was not added is reported as null, so callers must check the result.
    EXPECT_EQ(file.pool->findNamespace(file.m.token("B")), nullptr);
}

TEST(ObjectPoolTest, NamedTypesAreScopesKeywordTypesAreNot) {
    File file;
    SmartObject<DataTypeC> keywordType = file.m.type("int");
    keywordType->m_name = String("int");
    file.pool->addDataType(keywordType);
    EXPECT_EQ(file.pool->getDataTypeCount(), 0);
    EXPECT_EQ(file.pool->getNamespaceCount(), 0);

    SmartObject<DataTypeC> named = file.m.type("Point");
    named->m_name = String("Point");
    file.pool->addDataType(named);
    // Adding the same type again changes nothing; the count stays at one.
    file.pool->addDataType(named);
    EXPECT_EQ(file.pool->getDataTypeCount(), 1);
    NamespaceC* scope = file.pool->findNamespace(file.m.token("Point"));
    ASSERT_NE(scope, nullptr);
    // The scope made for a type is only declared, the state in which a later definition can take
    // its place.
    EXPECT_TRUE(scope->m_declarationOnly);
}

TEST(ObjectPoolTest, UnresolvedRecordsFollowAReplacedBlock) {
    File file;
    SmartObject<ClassC> cls = file.m.named<ClassC>("C");
    SmartObject<IdentifierExpressionC> name = file.pool->getIdentifier(file.m.token("later"));
    UnresolvedObjectC* record = file.pool->addUnresolved(name, cls);
    EXPECT_EQ(text(record), "later");
    SmartObject<InterfaceC> iface = makeObject<InterfaceC>();
    // The record made earlier is changed in place: its block moves from the class to the
    // interface, and the pointer to it stays usable.
    file.pool->replaceUnresolvedBlock(cls, iface);
    EXPECT_EQ(record->m_block, iface.get());
}

TEST(ObjectPoolTest, FileRootHoldsItsPoolAsFirstChild) {
    File file;
    // Nothing has been added by the test, so the one child is the pool that the root brings
    // itself.
    ASSERT_EQ(file.root->getChildCount(), 1);
    EXPECT_EQ(file.root->getChild(0), file.pool);
    EXPECT_EQ(file.pool->getParent(), file.root.get());
    EXPECT_EQ(file.pool->getDictionary(), file.m.dictionary());

    // Free variables of the pool get the file's dictionary through it.
    SmartObject<DataTypeC> type = makeObject<DataTypeC>();
    type->m_type = file.m.token("int");
    SmartObject<VariableC> global = file.m.variable(type, "g");
    file.pool->addField(global);
    ModelBuilder other;
    file.root->setDictionary(other.dictionary());
    // The type is the deepest node of the chain root, pool, variable, type, so its new dictionary
    // proves that each step passed it on.
    EXPECT_EQ(type->getDictionary(), other.dictionary());
}

}  // namespace

}  // namespace ObjectPoolTestLocal
