// The object-definition language read into the source code model: blocks,
// enumerations, value expressions, comments, unknown statements, field
// types, attributes, padding and bit-field words.
#include <gtest/gtest.h>

#include <string>

#include "GeneratedUnits.h"
#include "ModelFingerprint.h"
#include "TavrelTestSupport.h"
#include "TextTestSupport.h"
#include "codemodel/BlockC.h"
#include "codemodel/Expressions.h"
#include "codemodel/Operators.h"
#include "langs/tavrel/ParserTavrel.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

namespace {

using tavreltest::Parsed;
using tavreltest::parse;

// Copies by the stored length rather than up to a terminator, so a zero byte inside the String
// would survive into the comparison.
std::string str(const String& s) { return std::string(s.c_str(), s.length()); }

// The children of a block other than the object pool.
std::vector<Object*> children(ObjectBlock* block) {
    // The pool is itself stored among a block's children, so a raw child count would be off for
    // these tests. What remains keeps its source order, which is why the tests can index the
    // result by statement position.
    std::vector<Object*> out;
    for (int i = 0; i < block->getChildCount(); i++)
        if (!dynamic_cast<ObjectPoolC*>(block->getChild(i))) out.push_back(block->getChild(i));
    return out;
}

// Returns the block's single child as a T. A wrong count is recorded as a failure but does not
// stop the test, and the first child is still cast. An empty block or a child of another type
// gives null, so callers must assert the result before using it.
template <class T>
T* only(ObjectBlock* block) {
    std::vector<Object*> list = children(block);
    EXPECT_EQ(list.size(), 1u);
    return list.empty() ? nullptr : dynamic_cast<T*>(list[0]);
}

// Gives null for a missing owner or one without a field list, so it can be chained after a failed
// cast. The index is handed to getField unchecked, so assert the field count first.
ClassFieldInfo* field(ClassC* owner, int index) {
    return owner && owner->m_fields ? owner->m_fields->getField(index) : nullptr;
}

// A root must exist even when there is nothing to read. The check goes through children() so that
// an object pool held by the root does not count as content.
TEST(ParserTavrelTest, EmptyFileGivesAnEmptyRoot) {
    Parsed p = parse("");
    ASSERT_TRUE(p.root);
    EXPECT_TRUE(children(p.root).empty());
}

// The bracketed list between the name and the brace must leave no trace: only() would fail if it
// became a statement of its own. The pool is looked up with the class's name token and must return
// the very same object, not an equal one.
TEST(ParserTavrelTest, NamedClassIsRegisteredAndItsAttributesIgnored) {
    Parsed p = parse("class A [table] { int x; }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a);
    EXPECT_EQ(str(a->getName()), "A");
    EXPECT_EQ(p.pool()->findNamespace(a->m_name), a);
    ASSERT_TRUE(a->m_fields);
    EXPECT_EQ(a->m_fields->getFieldCount(), 1);
    EXPECT_EQ(str(field(a, 0)->m_name), "x");
    EXPECT_TRUE(dynamic_cast<TypeInteger*>(field(a, 0)->m_type));
}

// A class without a name still becomes a child of the root. It just adds no entry to the pool,
// where there would be no name to find it by.
TEST(ParserTavrelTest, UnnamedClassIsNotRegistered) {
    Parsed p = parse("class { int x; }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a);
    EXPECT_EQ(p.pool()->getNamespaceCount(), 0);
}

// The colon opens the body, so what follows is already read as fields. "B {" becomes a field of
// type B whose name is the brace token, and "int x;" becomes the second field. That gives two
// fields rather than one, with B kept as a TypeObject because it names no built-in type.
TEST(ParserTavrelTest, ColonIsTakenAsTheOpeningBrace) {
    Parsed p = parse("class A : B { int x; }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a && a->m_fields);
    ASSERT_EQ(a->m_fields->getFieldCount(), 2);
    EXPECT_EQ(str(field(a, 0)->m_name), "{");
    auto* object = dynamic_cast<TypeObject*>(field(a, 0)->m_type);
    ASSERT_TRUE(object);
    EXPECT_EQ(str(field(a, 1)->m_name), "x");
}

// The struct is a child of the namespace, yet both are found in the same pool, so registration
// does not depend on nesting depth. Having a body is what leaves m_declarationOnly false here.
TEST(ParserTavrelTest, NamespaceHoldsAStructAndBothAreRegistered) {
    Parsed p = parse("namespace N { struct S { } }\n");
    NamespaceC* n = only<NamespaceC>(p.root);
    ASSERT_TRUE(n);
    EXPECT_EQ(str(n->getName()), "N");
    StructC* s = only<StructC>(n);
    ASSERT_TRUE(s);
    EXPECT_EQ(str(s->getName()), "S");
    EXPECT_EQ(p.pool()->findNamespace(n->m_name), n);
    EXPECT_EQ(p.pool()->findNamespace(s->m_name), s);
    EXPECT_FALSE(n->m_declarationOnly);
}

// An entry counts once a semicolon or a value follows its name. "x;" is kept with a null value and
// "y = 1 + 2;" with a sum, while "z }" has neither and is dropped, which leaves two entries. Value
// names are dictionary tokens, so they go through the dictionary to become text.
TEST(ParserTavrelTest, EnumEntriesNeedASemicolonOrAValue) {
    Parsed p = parse("enum E { x; y = 1 + 2; z }\n");
    EnumC* e = only<EnumC>(p.root);
    ASSERT_TRUE(e);
    EXPECT_EQ(str(e->getName()), "E");
    ASSERT_EQ(e->getValueCount(), 2);
    EXPECT_EQ(str(p.tokenized->getDictionary()->toString(e->getValueName(0))), "x");
    EXPECT_EQ(e->getValue(0), nullptr);
    EXPECT_EQ(str(p.tokenized->getDictionary()->toString(e->getValueName(1))), "y");
    auto* sum = dynamic_cast<ArithmeticExpressionC*>(e->getValue(1));
    ASSERT_TRUE(sum);
    EXPECT_TRUE(dynamic_cast<ConstantIntegerC*>(sum->m_left));
    EXPECT_TRUE(dynamic_cast<ConstantIntegerC*>(sum->m_right));
}

// Operators group from the right: 1 - 2 - 3 is held as 1 - (2 - 3), with a constant on the left
// and another arithmetic node on the right. Code that evaluates the tree as it stands gets 2, not
// the -4 that C would give.
TEST(ParserTavrelTest, ValueExpressionsAreRightAssociative) {
    Parsed p = parse("enum E { a = 1 - 2 - 3; b = (4 + 5) < c.d; n = -7; m = -k; }\n");
    EnumC* e = only<EnumC>(p.root);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->getValueCount(), 4);
    auto* a = dynamic_cast<ArithmeticExpressionC*>(e->getValue(0));
    ASSERT_TRUE(a);
    EXPECT_TRUE(dynamic_cast<ConstantIntegerC*>(a->m_left));
    EXPECT_TRUE(dynamic_cast<ArithmeticExpressionC*>(a->m_right));
    auto* b = dynamic_cast<LogicalExpressionC*>(e->getValue(1));
    ASSERT_TRUE(b);
    EXPECT_TRUE(dynamic_cast<ArithmeticExpressionC*>(b->m_left));
    ASSERT_TRUE(b->m_right);
    // For c.d the node's own name is the last part, d, and the part before the dot hangs below it
    // as m_namespace.
    auto* member = dynamic_cast<ObjectIdentifierC*>(b->m_right);
    ASSERT_TRUE(member);
    EXPECT_EQ(str(member->tokenToString(member->m_name)), "d");
    EXPECT_TRUE(dynamic_cast<IdentifierExpressionC*>(member->m_namespace));
    // A minus before a number prints back as the literal -7, whereas a minus before a name stays a
    // unary node around it.
    ASSERT_TRUE(e->getValue(2));
    EXPECT_EQ(str(e->getValue(2)->toString()), "-7");
    EXPECT_TRUE(dynamic_cast<PreUnaryExpressionC*>(e->getValue(3)));
}

// After x the enum wants a semicolon or a value. The comma is neither, so the enum closes with no
// entries at all, x included, and the rest is read as statements at the top.
TEST(ParserTavrelTest, CommaEndsTheEnumAndStartsAnUnknownStatement) {
    Parsed p = parse("enum E { x, y; }\nclass C { }\n");
    std::vector<Object*> list = children(p.root);
    // Only a lower bound, since the test fixes the first two children and the last one but not
    // what the stray brace leaves between them.
    ASSERT_GE(list.size(), 3u);
    auto* e = dynamic_cast<EnumC*>(list[0]);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->getValueCount(), 0);
    EXPECT_TRUE(dynamic_cast<UnknownExpressionC*>(list[1]));
    // The stray brace at the top does not end the file: the class is read.
    EXPECT_TRUE(dynamic_cast<ClassC*>(list.back()));
}

TEST(ParserTavrelTest, LoneSemicolonAddsNothing) {
    Parsed p = parse(";\n;;\n");
    EXPECT_TRUE(children(p.root).empty());
}

// The word interface opens no block here. Its statement swallows everything up to the first
// semicolon, the opening brace included, so the braces after it no longer pair up as they look in
// the text.
TEST(ParserTavrelTest, InterfaceStatementRunsToTheFirstSemicolon) {
    Parsed p = parse("class A { interface I { int x; } int y; }\n");
    ClassC* a = dynamic_cast<ClassC*>(children(p.root).at(0));
    ASSERT_TRUE(a);
    std::vector<Object*> inA = children(a);
    ASSERT_EQ(inA.size(), 1u);
    auto* unknown = dynamic_cast<UnknownExpressionC*>(inA[0]);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->m_tokens.getCount(), 5);  // interface I { int x
    // The body's brace ended A; y is read at the top.
    std::vector<Object*> top = children(p.root);
    ASSERT_GE(top.size(), 2u);
    EXPECT_TRUE(dynamic_cast<VariableC*>(top[1]));
}

// The first brace closes A and the second has no block to close, so it becomes an unknown
// statement by itself. It must not run on to the next semicolon, or y would be lost inside it and
// only two children would remain.
TEST(ParserTavrelTest, StrayBraceInsideABlockEndsIt) {
    Parsed p = parse("class A { int x; } } int y;\n");
    std::vector<Object*> top = children(p.root);
    ASSERT_EQ(top.size(), 3u);
    EXPECT_TRUE(dynamic_cast<ClassC*>(top[0]));
    EXPECT_TRUE(dynamic_cast<UnknownExpressionC*>(top[1]));
    EXPECT_TRUE(dynamic_cast<VariableC*>(top[2]));
}

// Adjacent line comments are gathered into one node holding two lines. The field is not a child of
// the class but sits in m_fields, which is why the class has exactly one child.
TEST(ParserTavrelTest, CommentLinesBeforeAFieldBecomeOneComment) {
    Parsed p = parse("class A {\n  // one\n  // two\n  int x;\n}\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a);
    std::vector<Object*> inA = children(a);
    ASSERT_EQ(inA.size(), 1u);
    auto* comment = dynamic_cast<ObjectComment*>(inA[0]);
    ASSERT_TRUE(comment);
    EXPECT_EQ(comment->m_comments.getCount(), 2);
    EXPECT_EQ(a->m_fields->getFieldCount(), 1);
}

// Each unknown statement ends at its own semicolon. Had one run further, there would be fewer than
// four children and y would not come out as a variable.
TEST(ParserTavrelTest, UnknownStatementsKeepTheirTokens) {
    Parsed p = parse("const int k = 3;\npacking 4;\ninclude \"x.tav\";\nint y;\n");
    std::vector<Object*> top = children(p.root);
    ASSERT_EQ(top.size(), 4u);
    for (int i = 0; i < 3; i++) EXPECT_TRUE(dynamic_cast<UnknownExpressionC*>(top[i])) << i;
    EXPECT_TRUE(dynamic_cast<VariableC*>(top[3]));
}

// Field types and attributes.

TEST(ParserTavrelTest, CountFieldMakesAVariableArrayInsideAClass) {
    // The bound names a field already read in the same class, so the array refers to it by its
    // index: count is field 0, hence m_sizeIndex 0.
    Parsed p = parse("class A { int count; byte[count] data; }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a && a->m_fields);
    ASSERT_EQ(a->m_fields->getFieldCount(), 2);
    EXPECT_TRUE(dynamic_cast<TypeInteger*>(field(a, 0)->m_type));
    auto* var = dynamic_cast<TypeVarArray*>(field(a, 1)->m_type);
    ASSERT_TRUE(var);
    EXPECT_EQ(var->m_sizeIndex, 0);
    EXPECT_TRUE(dynamic_cast<TypeByte*>(var->m_baseType));
}

// Outside a class there is no field list for the bound to refer to, so the type is kept as
// written, with the token count as its one array bound.
TEST(ParserTavrelTest, CountFieldAtTheTopGivesAWrittenType) {
    Parsed p = parse("int count; byte[count] data;\n");
    std::vector<Object*> top = children(p.root);
    ASSERT_EQ(top.size(), 2u);
    auto* data = dynamic_cast<VariableC*>(top[1]);
    ASSERT_TRUE(data);
    auto* written = dynamic_cast<DataTypeC*>(data->m_type);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->getArrayCount(), 1);
    EXPECT_EQ(str(p.tokenized->getDictionary()->toString(written->m_arrays.get(0))), "count");
}

// Only fields read before the array can serve as its count. Nothing precedes first, and later is
// declared after data, so both keep the written form. Data is field 2 because x lies between them.
TEST(ParserTavrelTest, CountDeclaredLaterOrFirstFieldGivesAWrittenType) {
    Parsed p = parse("class A { byte[n] first; int x; byte[later] data; int later; }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a && a->m_fields);
    EXPECT_TRUE(dynamic_cast<DataTypeC*>(field(a, 0)->m_type));
    EXPECT_TRUE(dynamic_cast<DataTypeC*>(field(a, 2)->m_type));
}

struct TypeCase {
    // Becomes the test's name suffix, so it must be unique in the list and made of letters, digits
    // or underscores.
    const char* name;
    const char* text;
    const char* kind;  // class name of the field's type
    // What is expected here depends on the kind: size and element class for a TypeArray, the
    // joined bounds for a DataTypeC, the type's name for a TypeObject. The other kinds leave it
    // empty and are judged by class name alone.
    const char* detail;
};

class FieldTypeTest : public testing::TestWithParam<TypeCase> {};

TEST_P(FieldTypeTest, FieldGetsItsType) {
    const TypeCase& c = GetParam();
    // The leading n puts the field under test at index 1, so it is never the first field of its
    // class.
    Parsed p = parse(std::string("class A { int n; ") + c.text + " }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a && a->m_fields);
    ASSERT_EQ(a->m_fields->getFieldCount(), 2);
    ClassFieldInfo* f = field(a, 1);
    ASSERT_TRUE(f && f->m_type);
    EXPECT_EQ(str(f->m_type->getClass()->getClassName()), c.kind) << c.text;
    // Types that are also a TypeVarSize are left out, since the size and element text is only
    // given for plain fixed arrays such as "16 TypeByte".
    if (auto* array = dynamic_cast<TypeArray*>(f->m_type); array && !dynamic_cast<TypeVarSize*>(array)) {
        EXPECT_EQ(std::to_string(array->m_arraySize) + " " + str(array->m_baseType->getClass()->getClassName()), c.detail);
    }
    if (auto* written = dynamic_cast<DataTypeC*>(f->m_type)) {
        // The bounds are joined without a separator, so byte[a b] is expected as "ab", and an
        // empty pair of brackets shows up as the single bound "[]".
        std::string bounds;
        for (int i = 0; i < written->getArrayCount(); i++)
            bounds += str(p.tokenized->getDictionary()->toString(written->m_arrays.get(i)));
        EXPECT_EQ(bounds, c.detail) << c.text;
    }
    if (auto* object = dynamic_cast<TypeObject*>(f->m_type)) {
        EXPECT_EQ(str(object->toString()), c.detail) << c.text;
    }
}

// The cases sit in near pairs that differ in one respect: char[zero] and jchar[zero] become string
// types while int[zero] stays as written, and Time is a built-in type while TimeStamp is an object
// name. In "int : 4 bits;" the width does not change the type, which remains a plain integer.
INSTANTIATE_TEST_SUITE_P(
    Forms, FieldTypeTest,
    testing::Values(TypeCase{"CharZero", "char[zero] s;", "TypeCString", ""}, TypeCase{"JcharZero", "jchar[zero] w;", "TypeWString", ""},
                    TypeCase{"IntZero", "int[zero] z;", "DataTypeC", "zero"}, TypeCase{"ByteSixteen", "byte[16] b;", "TypeArray", "16 TypeByte"},
                    TypeCase{"ByteOpen", "byte[] b;", "DataTypeC", "[]"}, TypeCase{"ByteTwoTokens", "byte[a b] b;", "DataTypeC", "ab"},
                    TypeCase{"StringName", "String s;", "TypeString", ""}, TypeCase{"StringKeyword", "string s;", "TypeString", ""},
                    TypeCase{"Bool", "bool b;", "TypeObject", "bool"}, TypeCase{"Time", "Time t;", "TypeTime", ""},
                    TypeCase{"TimeStampName", "TimeStamp t;", "TypeObject", "TimeStamp"}, TypeCase{"Short", "short s;", "TypeShort", ""},
                    TypeCase{"Dword", "dword d;", "TypeDword", ""}, TypeCase{"ColonWidth", "int : 4 bits;", "TypeInteger", ""},
                    TypeCase{"Decimal", "Decimal d;", "TypeDecimal", ""}, TypeCase{"Date", "Date d;", "TypeDate", ""}),
    [](const testing::TestParamInfo<TypeCase>& info) { return std::string(info.param.name); });

// The last field has no list and shows the starting value, 0x88, which the other three also
// contain. Attributes add to it: [primary notNull] brings 0x21, giving 0xA9, and [transient
// parent] brings 0x14. That last field also lacks its semicolon, and the closing brace is enough
// to end it.
TEST(ParserTavrelTest, AttributeListSetsFieldFlags) {
    Parsed p = parse(
        "class A { int id [primary notNull]; int k [index unique selector 3 include]; int t [transient parent]; "
        "int u }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a && a->m_fields);
    ASSERT_EQ(a->m_fields->getFieldCount(), 4);
    EXPECT_EQ(field(a, 0)->m_flags, 0xA9u);
    EXPECT_EQ(field(a, 1)->m_flags, 0x8u | 0x80u | 0x40u | 0x2u);
    EXPECT_EQ(field(a, 2)->m_flags, 0x8u | 0x80u | 0x4u | 0x10u);
    EXPECT_EQ(field(a, 3)->m_flags, 0x88u);
    EXPECT_EQ(field(a, 0)->m_offset, 0);
}

// The token found where the semicolon should be is not consumed. If it were, the second int would
// vanish and y would be left without its type.
TEST(ParserTavrelTest, MissingSemicolonLeavesTheNextToken) {
    Parsed p = parse("class A { int x int y; }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a && a->m_fields);
    ASSERT_EQ(a->m_fields->getFieldCount(), 2);
    EXPECT_EQ(str(field(a, 1)->m_name), "y");
}

// The attribute must not upset the reading in either place: the top-level e is still a variable
// and the class after it is still read. Colour is declared nowhere in this source, and the lookup
// under the field's name gives null.
TEST(ParserTavrelTest, EnumAttributeOutsideAClassBindsNothing) {
    Parsed p = parse("int e [enum Colour];\nclass A { int f [enum Colour]; }\n");
    std::vector<Object*> top = children(p.root);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_TRUE(dynamic_cast<VariableC*>(top[0]));
    ClassC* a = dynamic_cast<ClassC*>(top[1]);
    ASSERT_TRUE(a && a->m_fields);
    EXPECT_EQ(a->m_fields->getEnum(String("f")), nullptr);
}

// Three forms give three values: a number in brackets is taken as it is, no brackets give 0, and
// brackets around something other than a number give -1. The name after them is read correctly in
// each case.
TEST(ParserTavrelTest, PaddingTakesItsMultiple) {
    Parsed p = parse("struct S { padding [8] p1; padding p2; padding [x] p3; }\n");
    StructC* s = only<StructC>(p.root);
    ASSERT_TRUE(s && s->m_fields);
    ASSERT_EQ(s->m_fields->getFieldCount(), 3);
    const int expected[] = {8, 0, -1};
    const char* names[] = {"p1", "p2", "p3"};
    for (int i = 0; i < 3; i++) {
        auto* padding = dynamic_cast<TypePadding*>(field(s, i)->m_type);
        ASSERT_TRUE(padding) << i;
        EXPECT_EQ(padding->m_padding, expected[i]);
        EXPECT_EQ(str(field(s, i)->m_name), names[i]);
    }
}

// The whole word is one field of the class, and its parts live in the TypeFlags list, so the class
// has two fields rather than four. The list [x y] after b is passed over, and the word's closing
// brace ends it without a semicolon.
TEST(ParserTavrelTest, BitfieldWordTakesConsecutiveBits) {
    Parsed p = parse("class A { bitfield dword flags { (1) a; (3) b [x y]; } int after; }\n");
    ClassC* a = only<ClassC>(p.root);
    ASSERT_TRUE(a && a->m_fields);
    ASSERT_EQ(a->m_fields->getFieldCount(), 2);
    EXPECT_EQ(str(field(a, 0)->m_name), "flags");
    auto* flags = dynamic_cast<TypeFlags*>(field(a, 0)->m_type);
    ASSERT_TRUE(flags && flags->m_flagsFields);
    EXPECT_TRUE(dynamic_cast<TypeDword*>(flags->m_flagsType));
    ASSERT_EQ(flags->m_flagsFields->size(), 2);
    auto* first = static_cast<TypeBitfield*>(flags->m_flagsFields->get(0));
    auto* second = static_cast<TypeBitfield*>(flags->m_flagsFields->get(1));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(str(first->m_bitfieldName), "a");
    EXPECT_EQ(first->m_bitCount, 1);
    EXPECT_EQ(str(second->m_bitfieldName), "b");
    EXPECT_EQ(second->m_bitCount, 3);
    // b sits at bits 1 to 3: the value 0b1110 reads 7 there.
    EXPECT_EQ(second->getValue(0xE, 1), 7);
    EXPECT_EQ(str(field(a, 1)->m_name), "after");
}

// Guards against inputs that nest far deeper than real sources: 5000 unclosed namespaces, 5000
// unclosed parentheses and a chain of 5000 member names. Only a returned root is required, because
// the shape of such a tree is not fixed here.
TEST(ParserTavrelTest, DeepNestingAndLongExpressionsEnd) {
    std::string deep;
    for (int i = 0; i < 5000; i++) deep += "namespace n { ";
    Parsed p = parse(deep + "\nint tail;\n");
    ASSERT_TRUE(p.root);
    std::string sum = "enum E { x = ";
    for (int i = 0; i < 5000; i++) sum += "1 + (";
    Parsed q = parse(sum + "1; }\nint tail;\n");
    ASSERT_TRUE(q.root);
    std::string dots = "int a";
    for (int i = 0; i < 5000; i++) dots += ".b";
    Parsed r = parse(dots + ";\n");
    ASSERT_TRUE(r.root);
    // The text is thrown away; the point is that printing walks the long member chain and comes
    // back.
    for (Object* child : children(r.root)) child->toString();
}

// Blocks, enumerations and bit-field words give back their lists' spare
// room as they are read, and the model's pools take more objects a block:
// the trees are still, node for node and field for field, the ones the
// parser made before (fingerprints taken from that parser).
TEST(ParserTavrelTest, TreesAreTheSameAsBeforeTheirListsWereTrimmed) {
    // The first source packs many constructs into a few lines, including entries and statements
    // that end early, and the second repeats a generated record 40 times to give long lists. The
    // fingerprint covers both, so editing either one calls for a new expected value.
    const std::string sources[] = {
        "namespace N { struct S { padding [8] p1; padding p2; padding [x] p3; } union U { int a; long b; } }\n"
        "class A { bitfield dword flags { (1) a; (3) b [x y]; } int after; }\n"
        "// a note\n// on two lines\nenum E { x = 1 + (2 * 3); y; z = -4; w = a.b.c; v = 1.5 }\n"
        "interface I foo bar;\nclass B [key] { string name [primary index]; char[0] text; byte[] raw; }\n"
        "enum F { only }\nclass C { int one; }\n",
        units::joined(40, units::tavrelRecord),
    };
    // The archived tokens carry identifier numbers, and a long source parsed
    // again in one process numbers some of them otherwise (its texts and
    // nodes stay the same): the pinned bytes are those of the process's
    // first parse.
    static const uint64_t s_trees = fingerprint::ofTrees(sources, parse, &Parsed::root);
    // Being static, the value is worked out once, so repeating the test in one process compares
    // the first result again. On a mismatch the actual fingerprint is printed in hex, in the same
    // form as the constant.
    EXPECT_EQ(s_trees, 0x3ffd265df94824a7ull) << std::hex << s_trees;
}

}  // namespace
