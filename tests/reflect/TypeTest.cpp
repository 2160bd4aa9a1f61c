/*
 * Pins the type descriptors: how a name or an id leads to a class or to a shared instance, which
 * defaults a new descriptor carries, and how descriptors print, clone, compare and find an equal
 * one. Lookups go through static functions of TypeBase, whose registry lasts as long as the
 * process, so the two tests that add to it count their runs to stay repeatable. Tests that change
 * a descriptor make their own with makeType, because a basic type fetched by name is one object
 * shared by its users.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <string>

#include "lang/Number.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"

namespace TypeTestLocal {

namespace {

template <class T>
SmartObject<T> makeType() {
    return makeObject<T>();
}

// Copies the characters, since the String returned by toString is a temporary and its c_str()
// would dangle after the return.
std::string text(const Object* o) { return o->toString().c_str(); }

TEST(TypeTest, BasicTypesAreSharedByName) {
    SmartObject<TypeBase> first = TypeBase::getBasicType(String("int"));
    SmartObject<TypeBase> second = TypeBase::getBasicType(String("int"));
    ASSERT_TRUE(first);
    // Both lookups give the same object, so a change to its fields would show up wherever "int" is
    // used.
    EXPECT_EQ(first.get(), second.get());
    EXPECT_TRUE(TypeInteger::s_class.isKindOf(first));
    EXPECT_EQ(first->m_id, 6);
    EXPECT_EQ(first->m_size, 4u);
    EXPECT_EQ(first->m_methods, getIntMethods());
}

// Every basic name makes the class of the id table; "char" is the 8-bit
// character, while id 4 stays reachable.
TEST(TypeTest, NamesAndIdsFindTheirClasses) {
    // Each row is checked along two paths, by name to an instance and by id to a class, and both
    // must end at the same class. Text-backed types such as Decimal have the size of a String, the
    // date types that of a pointer.
    const struct {
        const char* name;
        int id;
        uint32_t size;
        IClass* cls;
    } cases[] = {
        {"byte", 1, 1, &TypeByte::s_class},        {"word", 2, 2, &TypeWord::s_class},
        {"dword", 3, 4, &TypeDword::s_class},      {"short", 5, 2, &TypeShort::s_class},
        {"int", 6, 4, &TypeInteger::s_class},      {"long", 7, 8, &TypeLong::s_class},
        {"char", 8, 1, &TypeAsciiChar::s_class},   {"jchar", 9, 2, &TypeChar::s_class},
        {"boolean", 10, 1, &TypeBoolean::s_class}, {"void", 11, 0, &TypeVoid::s_class},
        {"float", 12, 4, &TypeFloat::s_class},     {"double", 13, 8, &TypeDouble::s_class},
        {"Numeric", 14, sizeof(String), &TypeNumeric::s_class},
        {"Decimal", 15, sizeof(String), &TypeDecimal::s_class},
        {"String", 16, sizeof(String), &TypeString::s_class},
        {"Date", 17, sizeof(void*), &TypeDate::s_class},
        {"Time", 18, sizeof(void*), &TypeTime::s_class},
        {"Timestamp", 19, sizeof(void*), &TypeTimestamp::s_class},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SmartObject<TypeBase> type = TypeBase::getBasicType(String(c.name));
        ASSERT_TRUE(type);
        EXPECT_EQ(type->getClass(), c.cls);
        EXPECT_EQ(type->m_id, c.id);
        EXPECT_EQ(type->m_size, c.size);
        EXPECT_STREQ(text(type).c_str(), c.name);
        EXPECT_EQ(TypeBase::getTypeClass(c.id), c.cls);
    }
    EXPECT_EQ(TypeBase::getTypeClass(4), &TypeTiny::s_class);
    // Zero and negative ids are valid questions with a null answer, so callers have to test the
    // result.
    EXPECT_EQ(TypeBase::getTypeClass(0), nullptr);
    EXPECT_EQ(TypeBase::getTypeClass(20), &TypeObject::s_class);
    EXPECT_EQ(TypeBase::getTypeClass(27), &TypePointer::s_class);
    EXPECT_EQ(TypeBase::getTypeClass(-1), nullptr);
    EXPECT_FALSE(TypeBase::create(0));
    // The temporary descriptor dies with this statement, but getClass() points at a static class
    // object, so the comparison holds.
    EXPECT_EQ(TypeBase::create(26)->getClass(), &TypeArray::s_class);
}

TEST(TypeTest, RegisterTypeAppendsAfterTheTwentyEightIds) {
    // Registered types stay for the process's life: a run again appends
    // after the ones the earlier runs added.
    static int s_runs = 0;
    // Ids 0 to 27 are built in, so the first run expects 28 and the second 29. This holds only
    // while nothing else in the process registers a type first.
    const int id = 28 + s_runs++;
    EXPECT_EQ(TypeBase::getTypeClass(id), nullptr);
    // The new id is the next free position, and the class can then be found by id as well as by
    // name.
    EXPECT_EQ(TypeBase::registerType(&TypeFlags::s_class, String("flags")), id);
    EXPECT_EQ(TypeBase::getTypeClass(id), &TypeFlags::s_class);
    EXPECT_EQ(TypeBase::getTypeClass(String("flags")), &TypeFlags::s_class);
    EXPECT_EQ(TypeBase::getTypeClass(id + 1), nullptr);
}

TEST(TypeTest, UnknownNamesGiveNullOrAPlaceholder) {
    // A placeholder stays registered: a run again asks for a new name.
    static int s_runs = 0;
    // The counter rises before use, so the first run asks for "NoSuchType1".
    const std::string name = "NoSuchType" + std::to_string(++s_runs);
    // Has to come before the call that passes true: once the placeholder exists, this same lookup
    // finds it, as the last line checks.
    EXPECT_FALSE(TypeBase::getBasicType(String(name.c_str())));
    SmartObject<TypeBase> placeholder = TypeBase::getBasicType(String(name.c_str()), true);
    ASSERT_TRUE(placeholder);
    // The placeholder is a TypeBinary of size zero that carries the requested name, so a non-null
    // result does not prove that the type is known.
    EXPECT_EQ(placeholder->getClass(), &TypeBinary::s_class);
    EXPECT_EQ(placeholder->m_size, 0u);
    EXPECT_EQ(text(placeholder), name);
    EXPECT_EQ(TypeBase::getBasicType(String(name.c_str())).get(), placeholder.get());
}

TEST(TypeTest, ConstructorsSetTheirDefaults) {
    EXPECT_TRUE(makeType<TypeReference>()->m_strong);
    EXPECT_EQ(makeType<TypePointer>()->m_pointerCount, 1);
    // A fixed 4, unlike the sizeof(void*) of the date types, so it does not follow the pointer
    // width of the running process.
    EXPECT_EQ(makeType<TypePointer>()->m_size, 4u);
    EXPECT_TRUE(makeType<TypeArray>()->isVariableSize());
    EXPECT_TRUE(makeType<TypeRecord>()->isVariableSize());
    EXPECT_TRUE(makeType<TypeBinary>()->isVariableSize());
    EXPECT_TRUE(makeType<TypeArray>()->m_name.isEmpty());
    EXPECT_STREQ(makeType<TypeRecord>()->m_name.c_str(), "Record");
    EXPECT_EQ(makeType<TypeVector>()->m_id, 22);
    // A collection borrows the name and id of a plain object. Looking up id 20 gives TypeObject,
    // so the id does not lead back to TypeCollection.
    EXPECT_STREQ(makeType<TypeCollection>()->m_name.c_str(), "Object");
    EXPECT_EQ(makeType<TypeCollection>()->m_id, 20);
    EXPECT_EQ(makeType<TypeByte>()->m_max, Byte::MAX_VALUE);
    EXPECT_EQ(makeType<TypeLong>()->m_min, Long::MIN_VALUE);
    EXPECT_EQ(makeType<TypeTiny>()->m_min, -128);
    EXPECT_EQ(makeType<TypeDword>()->m_max, 0xFFFFFFFFu);
    // Decimals are kept as text, hence the string methods here and the String size in the table
    // above.
    EXPECT_EQ(makeType<TypeDecimal>()->m_methods, getStringMethods());
    EXPECT_EQ(makeType<TypeInterface>()->m_methods, getInterfaceMethods());
}

TEST(TypeTest, IndirectTypesPrintTheirShape) {
    SmartObject<TypeBase> x = makeObject<TypeBinary>();
    // Gives the binary type a name and a size, so that the cube below has something to print as
    // its element.
    static_cast<TypeBinary*>(x.get())->setClass(String("X"), 2);
    SmartObject<TypeBase> word = TypeBase::getBasicType(String("word"));

    SmartObject<TypeArray> bytes = makeType<TypeArray>();
    bytes->setBaseType(TypeBase::getBasicType(String("byte")));
    bytes->m_arraySize = 16;
    SmartObject<TypePointer> pointer = makeType<TypePointer>();
    pointer->setBaseType(TypeBase::getBasicType(String("int")));
    // One star is printed for each level, so 2 gives "int**".
    pointer->m_pointerCount = 2;
    SmartObject<TypeMatrix> matrix = makeType<TypeMatrix>();
    matrix->setBaseType(word);
    matrix->m_arraySize = 3;
    matrix->m_secondDim = 4;
    // The first dimension stays unset and prints as empty brackets, while the second still shows
    // its 4.
    SmartObject<TypeMatrix> open = makeType<TypeMatrix>();
    open->setBaseType(word);
    open->m_secondDim = 4;
    SmartObject<TypeCube> cube = makeType<TypeCube>();
    cube->setBaseType(x);
    SmartObject<TypeArray> unknown = makeType<TypeArray>();
    unknown->setBaseType(word);
    // Only zero prints as empty brackets; a negative size appears as it stands, "word[-1]".
    unknown->m_arraySize = -1;

    EXPECT_STREQ(text(bytes).c_str(), "byte[16]");
    EXPECT_STREQ(text(pointer).c_str(), "int**");
    EXPECT_STREQ(text(matrix).c_str(), "word[3][4]");
    EXPECT_STREQ(text(open).c_str(), "word[][4]");
    EXPECT_STREQ(text(cube).c_str(), "X[][][]");
    EXPECT_STREQ(text(unknown).c_str(), "word[-1]");

    ObjectFields* fields = new ObjectFields;
    fields->m_name = String("Header");
    SmartObject<TypeRecord> record = makeType<TypeRecord>();
    EXPECT_STREQ(text(record).c_str(), "Record");
    // From here the record prints the definition's name in place of its own.
    record->setDefinition(fields);
    EXPECT_STREQ(text(record).c_str(), "Header");
    // Detaches the record before the test gives up its own reference, so the record is not left
    // pointing at a freed definition.
    record->setDefinition(nullptr);
    fields->Release();
}

TEST(TypeTest, CloneCopiesTheOwnFields) {
    SmartObject<TypeArray> array = makeType<TypeArray>();
    array->setBaseType(TypeBase::getBasicType(String("int")));
    array->m_arraySize = 5;
    SmartObject<TypeBase> copy = array->clone();
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), array.get());
    EXPECT_EQ(copy->getClass(), &TypeArray::s_class);
    // Needs both the element type and the count to have been copied; losing either would change
    // the text.
    EXPECT_STREQ(text(copy).c_str(), "int[5]");
    EXPECT_TRUE(copy->equals(array));
}

// The range fields sit at their true places, whatever their width.
TEST(TypeTest, RangesReadBackThroughTheFieldTables) {
    SmartObject<TypeDouble> d = makeType<TypeDouble>();
    ObjectFields* table = TypeDouble::s_class.getFields();
    ASSERT_TRUE(table);
    ClassFieldInfo* max = table->getField(String("m_max"));
    ASSERT_TRUE(max);
    double value;
    // Copies raw bytes from the offset in the field table, counted from the start of the
    // descriptor. A table that disagreed with the real layout would give a wrong number.
    std::memcpy(&value, reinterpret_cast<char*>(d.get()) + max->m_offset, sizeof value);
    EXPECT_EQ(value, Double::MAX_VALUE);
    // The two doubles lie next to each other, m_min first, so the offsets differ by the 8 bytes of
    // one value.
    EXPECT_EQ(max->m_offset - table->getField(String("m_min"))->m_offset, 8);

    SmartObject<TypeShort> s = makeType<TypeShort>();
    ClassFieldInfo* shortMax = TypeShort::s_class.getFields()->getField(String("m_max"));
    // The target must be exactly as wide as the field: two bytes here, against eight for the
    // double.
    int16_t shortValue;
    std::memcpy(&shortValue, reinterpret_cast<char*>(s.get()) + shortMax->m_offset, sizeof shortValue);
    EXPECT_EQ(shortValue, Short::MAX_VALUE);
}

// Equality looks only at the subclasses' own fields.
TEST(TypeTest, DescriptorsCompareByTheirOwnFields) {
    SmartObject<TypeInteger> a = makeType<TypeInteger>(), b = makeType<TypeInteger>();
    // The name belongs to the base class, so changing it leaves the two equal; m_max is
    // TypeInteger's own and does count.
    b->m_name = String("other");
    EXPECT_TRUE(a->equals(b));
    b->m_max = 10;
    EXPECT_FALSE(a->equals(b));

    SmartObject<TypeObject> vector = makeType<TypeObject>(), list = makeType<TypeObject>();
    // setClassName also looks the class up and keeps the result in m_rt, which is how isObject can
    // tell a known class from an unknown one.
    vector->setClassName(String("Vector"));
    list->setClassName(String("LinkedList"));
    EXPECT_FALSE(vector->equals(list));
    EXPECT_EQ(vector->m_rt, &Vector::s_class);
    EXPECT_TRUE(vector->isObject());
    // An unknown name is accepted without an error but clears the class found earlier, so isObject
    // turns false.
    list->setClassName(String("NotAClass"));
    EXPECT_EQ(list->m_rt, nullptr);
    EXPECT_FALSE(list->isObject());

    SmartObject<TypeString> s8 = makeType<TypeString>(), t8 = makeType<TypeString>(), s16 = makeType<TypeString>();
    s8->m_length = t8->m_length = 8;
    s16->m_length = 16;
    EXPECT_TRUE(s8->equals(t8));
    EXPECT_FALSE(s8->equals(s16));

    SmartObject<TypeDecimal> d1 = makeType<TypeDecimal>(), d2 = makeType<TypeDecimal>();
    d2->m_precision = 12;
    // Precision takes no part in the comparison: a default decimal and one of precision 12 count
    // as equal. Code that cares about precision must compare it separately.
    EXPECT_TRUE(d1->equals(d2));

    // Both are two bytes wide, but descriptors of different classes are not equal.
    EXPECT_FALSE(makeType<TypeWord>()->equals(makeType<TypeShort>()));
}

TEST(TypeTest, UniqueFindsAnEqualLiveDescriptor) {
    SmartObject<TypeString> first = makeType<TypeString>(), second = makeType<TypeString>();
    // An unusual length, so that no other live string type, such as the shared basic one, is
    // likely to be the match. The lonely case further down needs yet another length.
    first->m_length = second->m_length = 12345;
    SmartObject<Object> unique = second->getUnique();
    EXPECT_EQ(unique.get(), first.get());
    // One reference is held by first and one by unique, so the match comes back with a reference
    // of its own.
    EXPECT_EQ(first->getRefCount(), 2);

    SmartObject<TypeString> lonely = makeType<TypeString>();
    lonely->m_length = 54321;
    // With no equal partner alive, a descriptor is its own unique form, so the result is not null.
    EXPECT_EQ(lonely->getUnique().get(), lonely.get());
}

TEST(TypeTest, BitFieldsAndFlags) {
    SmartObject<TypeBitfield> bits = makeType<TypeBitfield>();
    bits->m_bitfieldName = String("f");
    bits->setBitCount(3);
    // Three bits give (1 << 3) - 1 = 7.
    EXPECT_EQ(bits->m_mask, 7u);
    EXPECT_STREQ(text(bits).c_str(), "f:3");
    bits->setBitCount(0);
    EXPECT_EQ(bits->m_mask, 0u);
    bits->setBitCount(4);
    // The value is shifted down before it is masked: 0xF0 >> 4 is 0xF, and the mask of four bits
    // keeps 15.
    EXPECT_EQ(bits->getValue(0xF0, 4), 15);

    SmartObject<TypeFlags> flags = makeType<TypeFlags>();
    // The flags take size, methods and printed name from the type named here.
    flags->setType(String("word"));
    EXPECT_EQ(flags->m_size, 2u);
    EXPECT_EQ(flags->m_methods, getWordMethods());
    EXPECT_STREQ(text(flags).c_str(), "word");
    // The pointer is only borrowed: the test does not release it, and still reads it after another
    // field has been added.
    TypeBitfield* a = flags->addBitfield(String("a"), 1);
    flags->addBitfield(String("b"), 3);
    EXPECT_EQ(a->m_mask, 1u);
    EXPECT_EQ(flags->m_flagsFields->size(), 2);
}

}  // namespace

}  // namespace TypeTestLocal
