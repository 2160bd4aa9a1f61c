/*
 * Checks descriptors whose extent depends on data or on constructor input: counted arrays, unions
 * picked by a selector, strings, picture fields, templates and file record types. The TypeVarTest
 * cases follow a count to an element number, a selector to a member index, and an array through
 * the copying of its field table, where the index of its count field has to move along. The
 * TypeExTest cases cover construction, printing and lookup by class name. Element types come from
 * the shared basic types, so they can be compared by address.
 */
#include <gtest/gtest.h>

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"

namespace TypeVarTestLocal {

namespace {

template <class T>
SmartObject<T> makeTypeVar() {
    return makeObject<T>();
}

std::string textTypeVar(const Object* o) { return o->toString().c_str(); }

TEST(TypeVarTest, ConstructorsSetNamesElementsAndVariableSize) {
    struct Case {
        SmartObject<TypeArray> type;
        const char* name;
        // Null means that the constructor leaves the element type unset.
        const char* element;
        // 0 prints as empty brackets and -1 as "[-1]", so the two unset forms can be told apart in
        // the text.
        int32_t arraySize;
        const char* text;
    };
    Case cases[] = {
        {makeTypeVar<TypePadding>(), "Padding", "byte", -1, "byte[-1]"},
        {makeTypeVar<TypeVarArray>(), "VarArray", nullptr, 0, "[]"},
        {makeTypeVar<TypeVarString>(), "VarString", "char", -1, "char[-1]"},
        {makeTypeVar<TypeCString>(), "CString", "char", -1, "char[-1]"},
        {makeTypeVar<TypeWString>(), "WString", "short", -1, "short[-1]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.type->m_name.c_str(), c.name);
        EXPECT_TRUE(c.type->isVariableSize());
        // These types have no method set, so code that works through m_methods must test for null
        // first.
        EXPECT_EQ(c.type->m_methods, nullptr);
        EXPECT_EQ(c.type->m_arraySize, c.arraySize);
        if (c.element)
            EXPECT_EQ(c.type->m_baseType, TypeBase::getBasicType(String(c.element)).get());
        else
            EXPECT_EQ(c.type->m_baseType, nullptr);
        EXPECT_EQ(textTypeVar(c.type), c.text);
    }
    EXPECT_TRUE(TypeAsciiChar::s_class.isKindOf(makeTypeVar<TypeCString>()->m_baseType));
}

TEST(TypeVarTest, SizeOperationsGiveElementCounts) {
    SmartObject<TypeVarArray> array = makeTypeVar<TypeVarArray>();
    // Results for the arguments 4 and 3, indexed by operation. 16 is 1 << 4; 4 - 3 is the one
    // entry that uses the second argument; the last operation returns the first argument
    // unchanged.
    const int32_t expected[] = {4, 3, 2, 5, 6, 16, 4 - 3, 4};
    for (int16_t op = 0; op < 8; ++op) {
        array->m_op = op;
        EXPECT_EQ(array->applySizeOperation(4, 3), expected[op]) << op;
    }
    array->m_op = TypeVarArray::valueBitCount;
    // The result 2 equals 1 << (33 & 31), a shift by one. Shifting a 32-bit value by the full 33
    // would be undefined in C++.
    EXPECT_EQ(array->applySizeOperation(33, 0), 2);
    array->m_op = TypeVarArray::valuePlusTwo;
    // The sum stops at INT32_MAX instead of wrapping to a negative element count.
    EXPECT_EQ(array->applySizeOperation(INT32_MAX, 0), INT32_MAX);

    ObjectFields* table = TypeVarArray::s_class.getFields();
    ASSERT_TRUE(table && table->m_ns);
    Enum* e = table->m_ns->getEnum(String("SizeOperation"));
    ASSERT_TRUE(e);
    // Six names are declared, fewer than the eight operation numbers tried above.
    EXPECT_EQ(e->getValueCount(), 6);
    EXPECT_STREQ(e->getName(5).c_str(), "valueBitCount");
    EXPECT_EQ(e->getValue(String("valuePlusTwo")), 4);
}

TEST(TypeVarTest, UnionSelectsMappedOrDefaultMember) {
    SmartObject<TypeUnion> u = makeTypeVar<TypeUnion>();
    // A negative result means that no member applies, so it must be checked before it is used as
    // an index.
    EXPECT_EQ(u->getUnionIndex(1), -2);  // no member and no default
    u->addSelectorValue(1, 0);
    u->addSelectorValue(3, 1);
    // The default is stored one higher than the index it yields: 2 makes the unmapped selector 7
    // return 1. Mapped indexes are returned as given.
    u->m_defaultIndex = 2;
    EXPECT_EQ(u->getUnionIndex(7), 1);
    EXPECT_EQ(u->getUnionIndex(1), 0);
    EXPECT_EQ(u->getUnionIndex(3), 1);

    SmartObject<ObjectFields> members = makeObject<ObjectFields>();
    members->m_name = String("Payload");
    // Both members start at offset 0 and overlap, so the size is that of the wider dword. The
    // union takes it over with the definition.
    members->m_size = 4;
    members->addDword(String("d"), 0);
    members->addWord(String("w"), 0);
    u->setDefinition(members);
    EXPECT_EQ(u->m_size, 4u);
    EXPECT_EQ(textTypeVar(u), "Payload");
    EXPECT_EQ(textTypeVar(makeTypeVar<TypeUnion>()), "Union");
}

// A base record copied behind other fields keeps its counted array pointing
// at its own count field.
TEST(TypeVarTest, CopiedCountedArrayFollowsItsCountField) {
    SmartObject<ObjectFields> base = makeObject<ObjectFields>();
    base->addWord(String("a"), -1);
    base->addWord(String("b"), -1);
    base->addWord(String("count"), -1);
    SmartObject<TypeVarArray> array = makeTypeVar<TypeVarArray>();
    array->setBaseType(TypeBase::getBasicType(String("byte")).get());
    // Position of the count field in this table: a is 0, b is 1 and count is 2.
    array->m_sizeIndex = 2;
    array->m_op = TypeVarArray::valuePlusOne;
    base->addField(String("items"), array, -1);

    SmartObject<ObjectFields> derived = makeObject<ObjectFields>();
    derived->addInteger(String("x"), 0);
    derived->addInteger(String("y"), 4);
    // The two integers already there push the copied fields back by two, so count moves from 2 to
    // 4 and the array's index has to follow.
    derived->addAllFields(base);
    TypeVarArray* copied = static_cast<TypeVarArray*>(derived->getFieldType(String("items")));
    ASSERT_TRUE(copied);
    // The index is changed on a copy. Changing the shared descriptor would break the base table,
    // where count is still at 2.
    EXPECT_NE(copied, array.get());
    EXPECT_EQ(copied->m_sizeIndex, 4);
    EXPECT_EQ(copied->m_op, TypeVarArray::valuePlusOne);
    EXPECT_EQ(copied->m_baseType, array->m_baseType);
    EXPECT_EQ(array->m_sizeIndex, 2);

    SmartObject<ObjectFields> plain = makeObject<ObjectFields>();
    plain->addAllFields(base);
    // Copied into an empty table the positions do not move, so the same descriptor is shared
    // instead of cloned.
    EXPECT_EQ(plain->getFieldType(String("items")), array.get());
}

TEST(TypeExTest, CppTypesPrintAsDeclared) {
    SmartObject<TypeTemplate> vec = makeTypeVar<TypeTemplate>();
    vec->m_name = String("vector");
    EXPECT_EQ(textTypeVar(vec), "vector<>");
    // Parameters print in the order in which they were added.
    vec->m_params.add(TypeBase::getBasicType(String("int")).get());
    vec->m_params.add(TypeBase::getBasicType(String("char")).get());
    EXPECT_EQ(textTypeVar(vec), "vector<int, char>");
    EXPECT_TRUE(vec->isVariableSize());
    EXPECT_EQ(vec->m_id, 24);
    EXPECT_EQ(vec->m_methods, nullptr);

    SmartObject<TypeCppReference> ref = makeTypeVar<TypeCppReference>();
    EXPECT_STREQ(ref->m_name.c_str(), "CppRef");
    // Fixed at 4 for a reference, while the interface type below follows the pointer width of the
    // process.
    EXPECT_EQ(ref->m_size, 4u);
    ref->setBaseType(TypeBase::getBasicType(String("int")).get());
    EXPECT_EQ(textTypeVar(ref), "int&");

    SmartObject<TypeCppInterface> inf = makeTypeVar<TypeCppInterface>();
    EXPECT_STREQ(inf->m_name.c_str(), "CppInf");
    EXPECT_EQ(inf->m_id, 21);
    EXPECT_EQ(inf->m_size, sizeof(void*));  // holds an interface pointer of this process
    EXPECT_EQ(inf->m_methods, TypeInterface::methods());
    inf->m_name = String("IUnknown");
    EXPECT_EQ(textTypeVar(inf), "IUnknown*");
}

TEST(TypeExTest, FileRecordTypes) {
    // The argument is the length in characters. With one-byte elements, size and element count are
    // both 12.
    SmartObject<TypeAsciiOctal> octal = makeObject<TypeAsciiOctal>(12);
    EXPECT_EQ(octal->m_size, 12u);
    EXPECT_EQ(octal->m_arraySize, 12);
    EXPECT_EQ(textTypeVar(octal), "char[12]");

    SmartObject<TypeWinNTFiletime> time = makeTypeVar<TypeWinNTFiletime>();
    EXPECT_EQ(time->m_size, 8u);
    // Shares id and methods with "long", so the id alone does not tell the two apart; the printed
    // name does.
    EXPECT_EQ(time->m_id, 7);
    EXPECT_EQ(time->m_methods, TypeLong::methods());
    EXPECT_EQ(textTypeVar(time), "WinNTFiletime");
}

TEST(TypeExTest, PictureFieldsTakeSizeFromMaskOrRepeat) {
    struct Case {
        const char* mask;
        int16_t repeat;
        uint8_t binary;
        uint32_t size;
        bool isSigned;
        const char* kept;
        const char* element;
    };
    // With a repeat of 1 the size is the mask's length, and a larger repeat replaces it: "S9999"
    // takes 5, but 3 when repeated three times, not 15. A leading S sets the sign flag and is cut
    // from the kept mask, though it still counts in the 5. The binary flag changes the element
    // from char to byte.
    const Case cases[] = {
        {"S9999", 1, 0, 5, true, "9999", "char"},
        {"S9999", 3, 0, 3, true, "9999", "char"},
        {"XXXXX", 1, 0, 5, false, "XXXXX", "char"},
        {"99", 4, 1, 4, false, "99", "byte"},
        {"", 1, 0, 0, false, "", "char"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        SmartObject<TypePIC> pic = makeTypeVar<TypePIC>();
        pic->init(String(c.mask), c.repeat, c.binary);
        EXPECT_EQ(pic->m_size, c.size);
        EXPECT_EQ(pic->m_arraySize, static_cast<int32_t>(c.size));
        EXPECT_EQ(pic->m_signed, c.isSigned);
        EXPECT_STREQ(pic->m_mask.c_str(), c.kept);
        EXPECT_EQ(pic->m_repeat, c.repeat);
        EXPECT_EQ(pic->m_baseType, TypeBase::getBasicType(String(c.element)).get());
    }
}

TEST(TypeExTest, RegistryHoldsTheDeclaredClasses) {
    for (const char* name : {"TypeTemplate", "TypeCppInterface", "TypeCppReference", "TypePIC", "TypeVarSize",
                             "TypePadding", "TypeVarArray", "TypeVarString", "TypeCString", "TypeWString", "TypeUnion"})
        EXPECT_TRUE(globalRuntime()->findClass(String(name))) << name;
    // These two can't be reached by name, so code that needs them has to create them through their
    // C++ classes.
    EXPECT_EQ(globalRuntime()->findClass(String("TypeAsciiOctal")), nullptr);
    EXPECT_EQ(globalRuntime()->findClass(String("TypeWinNTFiletime")), nullptr);
}

}  // namespace

}  // namespace TypeVarTestLocal
