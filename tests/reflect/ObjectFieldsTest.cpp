/*
 * Checks ObjectFields, the table that describes a class or record: its fields, their types,
 * offsets, flags and enums. Builder calls append a field with a type chosen for it, and modifiers
 * then change a field by name, or the last one added when the name is empty. packFields works out
 * offsets that were given as -1, compact shares equal types, and addAllFields appends another
 * table. Later tests read the tables the library sets up for its own classes and the FieldTable
 * builder that takes offsets from member pointers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lang/CharArray.h"
#include "reflect/FixedObject.h"
#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "reflect/TypeEx.h"
#include "reflect/TypeVar.h"
#include "util/Date.h"
#include "util/HashTable.h"
#include "util/LinkedList.h"
#include "util/OrderedVector.h"
#include "util/Vector.h"

namespace ObjectFieldsTestLocal {

namespace {

// Setting the name registers nothing: such a table stays private to its test until
// registerTypeRecord is called.
SmartObject<ObjectFields> newTable(const char* name = "") {
    SmartObject<ObjectFields> table = makeObject<ObjectFields>();
    table->m_name = String(name);
    return table;
}

// Keeps table order and copies each name, so a whole table can be compared with a list in one
// check.
std::vector<std::string> names(ObjectFields* table) {
    std::vector<std::string> result;
    for (int i = 0; i < table->getFieldCount(); ++i) result.push_back(table->getFieldName(i).c_str());
    return result;
}

TEST(ObjectFieldsTest, BuildersPickTheirTypes) {
    SmartObject<ObjectFields> t = newTable();
    // The elements of a braced list are evaluated from left to right, so the builders run in the
    // order written and "a" becomes field 0.
    const struct {
        ClassFieldInfo* field;
        const char* type;
        IClass* cls;
    } cases[] = {
        {t->addByte(String("a"), 0), "byte", &TypeByte::s_class},
        {t->addTiny(String("b"), 0), "char", &TypeAsciiChar::s_class},
        {t->addWord(String("c"), 0), "word", &TypeWord::s_class},
        {t->addShort(String("d"), 0), "short", &TypeShort::s_class},
        {t->addChar(String("e"), 0), "jchar", &TypeChar::s_class},
        {t->addDword(String("f"), 0), "dword", &TypeDword::s_class},
        {t->addInteger(String("g"), 0), "int", &TypeInteger::s_class},
        {t->addLong(String("h"), 0), "long", &TypeLong::s_class},
        {t->addFloat(String("i"), 0), "float", &TypeFloat::s_class},
        {t->addDouble(String("j"), 0), "double", &TypeDouble::s_class},
        {t->addBoolean(String("k"), 0), "boolean", &TypeBoolean::s_class},
        {t->addDate(String("l"), 0), "Date", &TypeDate::s_class},
        {t->addString(String("m"), 0, 0), "String", &TypeString::s_class},
        {t->addDecimal(String("n"), 10, 2, 0), "Decimal", &TypeDecimal::s_class},
        {t->addNumeric(String("o"), 10, 2, 0), "Numeric", &TypeNumeric::s_class},
        {t->addTime(String("p"), 3, 0), "Time", &TypeTime::s_class},
        {t->addTimestamp(String("q"), 3, 0), "Timestamp", &TypeTimestamp::s_class},
        {t->addObject(String("r"), String("Vector"), 0), "Vector", &TypeObject::s_class},
        {t->addObject(String("s"), String("NotAClass"), 0), "NotAClass", &TypeObject::s_class},
        {t->addVector(String("t"), String("Date"), 0), "Vector", &TypeVector::s_class},
        {t->addList(String("u"), String("Date"), 0), "List", &TypeList::s_class},
        {t->addInterface(String("v"), String("IClass"), 0), "IClass", &TypeInterface::s_class},
        {t->addBinary(String("w"), String("GUID"), 16, 0), "GUID", &TypeBinary::s_class},
        {t->addArray(String("x"), String("word"), 3, 0), "word[3]", &TypeArray::s_class},
        {t->addPointer(String("y"), String("int"), 1, 0), "int*", &TypePointer::s_class},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Stops the test on a missing type, as the next lines use it. The name alone is not
        // enough: a tiny field, for instance, gets the type called "char", so the class is
        // compared too.
        ASSERT_TRUE(c.field->m_type);
        EXPECT_STREQ(c.field->m_type->toString().c_str(), c.type);
        EXPECT_EQ(c.field->m_type->getClass(), c.cls);
    }
    EXPECT_EQ(t->getFieldCount(), 25);
    EXPECT_STREQ(t->getField(0)->toString().c_str(), "byte a");
    EXPECT_STREQ(t->getFieldType(String("x"))->toString().c_str(), "word[3]");
    // Three words of two bytes each. The size comes from the element type and the count, not from
    // an argument.
    EXPECT_EQ(t->getFieldType(String("x"))->m_size, 6u);
    EXPECT_EQ(t->getFieldType(String("w"))->m_size, 16u);
    // Naming a binary type also makes it known by that name: the lookup returns the field's own
    // type object.
    EXPECT_EQ(TypeBase::getBasicType(String("GUID")).get(), t->getFieldType(String("w")));
    EXPECT_EQ(static_cast<TypeDecimal*>(t->getFieldType(String("n")))->m_precision, 10);
    EXPECT_EQ(static_cast<TypeTime*>(t->getFieldType(String("q")))->m_precision, 3);
    // A class name known to the runtime is resolved to its class. "NotAClass" above still gets an
    // object type that carries the name.
    EXPECT_EQ(static_cast<TypeObject*>(t->getFieldType(String("r")))->m_rt, &Vector::s_class);
    EXPECT_STREQ(static_cast<TypeVector*>(t->getFieldType(String("t")))->m_elementName.c_str(), "Date");
}

TEST(ObjectFieldsTest, FieldsStartSerializableAndAscending) {
    SmartObject<ObjectFields> t = newTable();
    // 0x08 marks a serializable field and 0x80 an ascending one, together 0x88. A vector adds
    // 0x100, the unique-reference bit, while an interface has transient (0x04) in place of
    // serializable.
    EXPECT_EQ(t->addInteger(String("n"), 0)->m_flags, 0x88u);
    EXPECT_EQ(t->addVector(String("v"), String("Object"), 0)->m_flags, 0x188u);
    EXPECT_EQ(t->addList(String("l"), String("Object"), 0)->m_flags, 0x88u);
    EXPECT_EQ(t->addInterface(String("i"), String("IClass"), 0)->m_flags, 0x84u);

    ClassFieldInfo* field = t->addString(String("s"), 0, 0);
    // Transient takes the place of serializable, so 0x0C masks both bits and leaves 0x04. Setting
    // serializable again does not clear transient, which gives 0x0C.
    t->setTransient(String("s"));
    EXPECT_EQ(field->m_flags & 0x0C, 0x04u);
    t->setSerializable(String("s"), true);
    EXPECT_EQ(field->m_flags & 0x0C, 0x0Cu);
    // The empty name means the last field, "s". From 0x8C, descending clears 0x80 and leaves 0x0C;
    // not-null and unique add 0x03, and the unique reference adds 0x100, which makes 0x10F.
    t->setDescending(String(""));
    t->setNotNull(String(""));
    t->setUnique(String(""));
    t->setUniqueReference(String(""));
    EXPECT_EQ(field->m_flags, 0x10Fu);
    // The index sets 0x40, and the true argument brings back the ascending bit 0x80: 0x10F + 0xC0
    // = 0x1CF.
    t->addIndex(String("s"), true);
    EXPECT_EQ(field->m_flags, 0x1CFu);
    // Marks the field and the table alike. The field goes from 0x88 to 0xA8, and the flag on the
    // table tells that there is a key to look for.
    t->addPrimaryKey(String("n"));
    EXPECT_TRUE(t->hasFlag(ObjectFields::kPrimaryKey));
    EXPECT_EQ(t->getPrimaryKey(), t->getField(0));
    t->setTransient(String("nothing"));  // unknown: no change
    EXPECT_EQ(t->getField(0)->m_flags, 0xA8u);
}

TEST(ObjectFieldsTest, ModifiersOnAnEmptyTableChangeNothing) {
    SmartObject<ObjectFields> t = newTable();
    // An empty name has no last field to stand for in an empty table, so each call has to return
    // without touching anything.
    t->addPrimaryKey(String());
    t->setTransient(String());
    t->setWeakReference(String());
    // The cast picks the overload taking an Enum, as there is another that takes a name. The enum
    // table must not be made for a call that binds nothing.
    t->setEnum(String(), static_cast<Enum*>(nullptr));
    EXPECT_EQ(t->m_flags, 0);
    EXPECT_EQ(t->getFieldCount(), 0);
    EXPECT_EQ(t->m_enums, nullptr);
}

TEST(ObjectFieldsTest, SharedTypesAndCompact) {
    SmartObject<ObjectFields> a = newTable(), b = newTable();
    // Tiny and ASCII char fields share one basic type, so a change made to the type of one would
    // show in the other.
    EXPECT_EQ(a->addTiny(String("t"), 0)->m_type, a->addAsciiChar(String("c"), 1)->m_type);
    EXPECT_EQ(a->addString(String("s"), 0, 0)->m_type, TypeBase::getBasicType(String("String")).get());
    // Lengths no data class of the program declares: compact shares a type
    // with the first equal live one it meets, so a class registered by an
    // earlier test (its table lives as long as the program) holding an equal
    // type would be met before or after the other table's, by where each lies.
    ClassFieldInfo* a20 = a->addString(String("a20"), 20, 0);
    ClassFieldInfo* b20 = b->addString(String("b20"), 20, 0);
    ClassFieldInfo* b24 = b->addString(String("b24"), 24, 0);
    // A text with a length gets a type of its own per field; sharing starts with compact.
    EXPECT_NE(a20->m_type, b20->m_type);
    a->compact();
    b->compact();
    // compact swaps in an equal type that is already in use: both lengths are 20, so one object
    // serves both tables, while length 24 stays separate.
    EXPECT_EQ(a20->m_type, b20->m_type);
    EXPECT_NE(b20->m_type, b24->m_type);

    // A sized binary field keeps its bytes beside a live placeholder of its name.
    SmartObject<TypeBinary> placeholder = makeObject<TypeBinary>();
    // Same name but size 0. Were types matched by name alone, the field below would lose its 16
    // bytes.
    placeholder->setClass(String("GUID"), 0);
    ClassFieldInfo* guid = a->addBinary(String("guid"), String("GUID"), 16, 0);
    a->compact();
    EXPECT_EQ(guid->m_type->m_size, 16u);
    SmartObject<ObjectFields> c = newTable();
    c->addBinary(String("id"), String("GUID"), 16, 0);
    c->compact();
    // Name and size both match this time, so the new table takes over the type that the first
    // table uses.
    EXPECT_EQ(c->getFieldType(String("id")), guid->m_type);

    SmartObject<ObjectFields> variable = newTable();
    variable->m_size = 40;
    variable->m_flags |= ObjectFields::kVariableSize;
    variable->compact();
    // A record of variable size has no fixed total, so compact replaces the 40 with -1.
    EXPECT_EQ(variable->m_size, -1);
}

TEST(ObjectFieldsTest, WeakReferencesAndRanges) {
    SmartObject<ObjectFields> t = newTable();
    t->addObject(String("o"), String("Vector"), 0);
    // Weakness is kept in the type: m_strong is cleared and the method set is exchanged for the
    // weak one.
    t->setWeakReference(String("o"));
    TypeObject* object = static_cast<TypeObject*>(t->getFieldType(String("o")));
    EXPECT_FALSE(object->m_strong);
    EXPECT_EQ(object->m_methods, getObjectWeakRefMethods());
    t->addInterface(String("i"), String("IClass"), 0);
    // Names no field, so it applies to "i", the last one added. A parent link also becomes weak,
    // besides getting its flag.
    t->setParent(String());
    EXPECT_EQ(t->getFieldType(String("i"))->m_methods, getInterfaceWeakRefMethods());
    EXPECT_TRUE(t->getField(String("i"))->hasFlag(ClassFieldInfo::kParent));

    // The range goes into a type made for the field, by width.
    SmartObject<TypeInteger> own = makeObject<TypeInteger>();
    t->addField(String("n"), own, 0);
    // The 16-bit overload does not fit a 32-bit integer type and is ignored, so the maximum keeps
    // its default.
    t->setRange(String("n"), static_cast<int16_t>(1), static_cast<int16_t>(2));  // wrong width
    EXPECT_EQ(own->m_max, INT32_MAX);
    t->setRange(String("n"), 1, 99);
    EXPECT_EQ(own->m_min, 1);
    EXPECT_EQ(own->m_max, 99);
    SmartObject<TypeDouble> real = makeObject<TypeDouble>();
    t->addField(String("r"), real, 0);
    // The empty name again means the last field, "r", and the double arguments choose the overload
    // that fits it.
    t->setRange(String(), 0.5, 1.5);
    EXPECT_EQ(real->m_max, 1.5);
}

TEST(ObjectFieldsTest, NamesAreLookedUpExactlyOrIgnoringCase) {
    SmartObject<ObjectFields> t = newTable();
    ClassFieldInfo* upper = t->addInteger(String("Count"), 0);
    ClassFieldInfo* lower = t->addInteger(String("count"), 4);
    EXPECT_EQ(t->getField(String("count")), lower);
    EXPECT_EQ(t->getField(String("Count")), upper);
    // Ignores case and returns the first match, so "COUNT" gives index 0 although "count" at index
    // 1 would fit as well.
    EXPECT_EQ(t->findFieldIndex(String("COUNT")), 0);
    EXPECT_EQ(t->findFieldIndex(String("other")), -1);
    EXPECT_EQ(t->getField(String("other")), nullptr);
    // A duplicate name is accepted: both fields stay in the table, and a lookup by name now finds
    // the later one. The earlier one can still be reached by position.
    ClassFieldInfo* twin = t->addInteger(String("count"), 8);
    EXPECT_EQ(t->getField(String("count")), twin);
    EXPECT_EQ(t->getFieldOffset(2), 8);
    EXPECT_EQ(t->getField(7), nullptr);
    t->clear();
    EXPECT_EQ(t->getFieldCount(), 0);
    // The name connects a table to its class: getObjectClass finds the runtime class called
    // "Vector".
    t->m_name = String("Vector");
    EXPECT_EQ(t->getObjectClass(), &Vector::s_class);
    // The name index has to be emptied together with the fields, or this lookup would return an
    // entry that clear() removed.
    EXPECT_EQ(t->getField(String("count")), nullptr);
}

TEST(ObjectFieldsTest, PackFieldsAlignsToThePacking) {
    SmartObject<ObjectFields> t = newTable();
    // An offset of -1 means not placed yet; packFields fills it in.
    t->addByte(String("a"), -1);
    t->addDword(String("b"), -1);
    t->addWord(String("c"), -1);
    t->addByte(String("d"), -1);
    // The byte takes 0, the dword moves up to 4, the word follows at 8 and the last byte at 10.
    // The size is 11, as no padding is added at the end.
    t->packFields(4);
    EXPECT_EQ(t->getFieldOffset(0), 0);
    EXPECT_EQ(t->getFieldOffset(1), 4);
    EXPECT_EQ(t->getFieldOffset(2), 8);
    EXPECT_EQ(t->getFieldOffset(3), 10);
    EXPECT_EQ(t->m_size, 11);
    EXPECT_EQ(t->m_packing, 4);
    // A marker that packing would overwrite with 10; finding it unchanged proves that the second
    // call did nothing.
    t->getField(3)->m_offset = 99;
    t->packFields(4);  // same packing over a sized table: nothing happens
    EXPECT_EQ(t->getFieldOffset(3), 99);
    // Another packing forces a new layout. With no gaps the fields start at 0, 1, 5 and 7, and the
    // total is 8.
    t->packFields(1);
    EXPECT_EQ(t->getFieldOffset(1), 1);
    EXPECT_EQ(t->m_size, 8);
}

// Every field a builder makes gets a slot at least as wide as the value its
// method set constructs there, so packed neighbours never overlap.
TEST(ObjectFieldsTest, EverySlotHoldsItsValue) {
    SmartObject<ObjectFields> t = newTable();
    t->addByte(String("byte"), -1);
    t->addTiny(String("tiny"), -1);
    t->addWord(String("word"), -1);
    t->addShort(String("short"), -1);
    t->addChar(String("jchar"), -1);
    t->addDword(String("dword"), -1);
    t->addInteger(String("int"), -1);
    t->addLong(String("long"), -1);
    t->addFloat(String("float"), -1);
    t->addDouble(String("double"), -1);
    t->addBoolean(String("boolean"), -1);
    t->addDate(String("date"), -1);
    t->addString(String("text"), 0, -1);
    t->addString(String("fixed"), 12, -1);
    t->addDecimal(String("decimal"), 10, 2, -1);
    t->addNumeric(String("numeric"), 10, 2, -1);
    t->addTime(String("time"), 0, -1);
    t->addTimestamp(String("stamp"), 3, -1);
    t->addObject(String("object"), String("Vector"), -1);
    t->addVector(String("vector"), String("String"), -1);
    t->addList(String("list"), String("String"), -1);
    t->addInterface(String("interface"), String("IClass"), -1);
    // The shared basic types go through the same check, since a field may use them directly
    // without one of the builders above.
    for (const char* basic : {"String", "Numeric", "Decimal", "Date", "Time", "Timestamp"}) {
        SmartObject<TypeBase> type = TypeBase::getBasicType(String(basic));
        t->addField(String(basic), type.get(), -1);
    }
    SmartObject<TypeBase> reference = makeObject<TypeReference>();
    t->addField(String("reference"), reference.get(), -1);
    for (int i = 0; i < t->getFieldCount(); ++i) {
        ClassFieldInfo* field = t->getField(i);
        SCOPED_TRACE(field->m_name.c_str());
        ASSERT_TRUE(field->m_type);
        ASSERT_TRUE(field->m_type->m_methods);
        // size() is the width of the value that the method set handles, and m_size the room that
        // packFields reserves. A smaller m_size would let one value run into the next field.
        EXPECT_GE(field->m_type->m_size, static_cast<uint32_t>(field->m_type->m_methods->size()));
    }
}

// A text and an object reference followed by plain numbers: each value
// written into a packed record reads back unharmed.
TEST(ObjectFieldsTest, PackedRecordKeepsTextsApartFromTheirNeighbours) {
    SmartObject<ObjectFields> t = newTable();
    t->addString(String("name"), 0, -1);
    t->addInteger(String("count"), -1);
    t->addObject(String("owner"), String("Vector"), -1);
    t->addInteger(String("flags"), -1);
    t->packFields(4);
    ASSERT_GT(t->m_size, 0);
    // Eight spare bytes follow the record, and the 0xA5 fill makes a stray write past its end
    // visible.
    std::vector<unsigned char> record(static_cast<size_t>(t->m_size) + 8, 0xA5);
    unsigned char* data = record.data();
    // The view works on the buffer without owning it, so the vector must neither be resized nor go
    // away while the view is in use.
    FixedObject view(t, data);
    // Must come before the first assign: the text and the reference are replaced there, and the
    // 0xA5 bytes are no valid old value to let go of.
    view.construct();
    String text(String("a text long enough to need its own buffer"));
    SmartObject<Vector> owner = makeObject<Vector>();
    // initField points m_pType and m_pValue at the given field, and they stay there until the next
    // call. Each assign therefore relies on the initField just before it.
    view.initField(0);
    view.m_pType->m_methods->assign(view.m_pValue, &text);
    view.initField(1);
    int32_t count = 0x11223344;
    view.m_pType->m_methods->assign(view.m_pValue, &count);
    view.initField(2);
    // assign takes the address of the source value. For an object field that value is the pointer
    // itself, so a variable is needed whose address can be passed.
    Vector* ownerPointer = owner.get();
    view.m_pType->m_methods->assign(view.m_pValue, &ownerPointer);
    view.initField(3);
    int32_t flags = 0x55667788;
    view.m_pType->m_methods->assign(view.m_pValue, &flags);

    // Everything is read back after the last write, so a later field that spilled over an earlier
    // one would be noticed.
    EXPECT_STREQ(reinterpret_cast<String*>(data + t->getFieldOffset(0))->c_str(), text.c_str());
    EXPECT_EQ(*reinterpret_cast<int32_t*>(data + t->getFieldOffset(1)), count);
    EXPECT_EQ(*reinterpret_cast<Vector**>(data + t->getFieldOffset(2)), owner.get());
    EXPECT_EQ(*reinterpret_cast<int32_t*>(data + t->getFieldOffset(3)), flags);
    EXPECT_EQ(data[t->m_size], 0xA5);  // nothing written past the record
    // The buffer is plain bytes and runs no destructors, so the text and the reference to owner
    // have to be given back field by field.
    for (int i = 0; i < t->getFieldCount(); ++i) {
        view.initField(i);
        view.m_pType->m_methods->destruct(view.m_pValue);
    }
}

TEST(ObjectFieldsTest, AddAllFieldsPlacesTheBaseAfterTheLastField) {
    SmartObject<ObjectFields> base = newTable("Base");
    base->addWord(String("w"), 0);
    base->addDword(String("d"), 2);
    // Applies to "d", the last field added. The flag must survive the copy, which the comparison
    // of flags below checks.
    base->setTransient(String());
    SmartObject<Enum> e = makeObject<Enum>();
    base->setEnum(String("w"), e);

    SmartObject<ObjectFields> empty = newTable(), known = newTable(), unknown = newTable();
    empty->addAllFields(base);
    known->addInteger(String("i"), 4);
    // The int at 4 ends at 8, so the base starts there: its offsets 0 and 2 become 8 and 10.
    known->addAllFields(base);
    unknown->addInteger(String("i"), -1);
    // The last field has no offset, so there is no place to start from and the added fields stay
    // at -1 too.
    unknown->addAllFields(base);

    EXPECT_EQ(empty->getFieldOffset(0), 0);
    EXPECT_EQ(empty->getFieldOffset(1), 2);
    EXPECT_EQ(known->getFieldOffset(1), 8);
    EXPECT_EQ(known->getFieldOffset(2), 10);
    EXPECT_EQ(unknown->getFieldOffset(1), -1);
    EXPECT_EQ(unknown->getFieldOffset(2), -1);
    EXPECT_EQ(known->getField(2)->m_flags, base->getField(1)->m_flags);
    // The type object is shared, but the entry is a new one, so the copy can get its own offset
    // without moving the field in the base.
    EXPECT_EQ(known->getFieldType(1), base->getFieldType(0));
    EXPECT_NE(known->getField(1), base->getField(0));
    EXPECT_EQ(known->getEnum(String("w")), e.get());
}

TEST(ObjectFieldsTest, EnumsBindToFields) {
    SmartObject<Namespace> ns = makeObject<Namespace>();
    SmartObject<Enum> colours = makeObject<Enum>();
    colours->m_name = String("Colours");
    ns->addEnum(colours);

    SmartObject<ObjectFields> t = newTable();
    // An enum given by name is looked up in the table's namespace, so this has to be set before
    // the call that names "Colours".
    t->m_ns = ns;
    t->addByte(String("paint"), 0);
    t->setEnum(String(), colours);
    EXPECT_EQ(t->getEnum(String("paint")), colours.get());
    t->addByte(String("other"), 1);
    t->setEnum(String("other"), String("Colours"));
    EXPECT_EQ(t->getEnum(String("other")), colours.get());
    t->setEnum(String("ghost"), colours);  // recorded under the given name
    EXPECT_EQ(t->getEnum(String("ghost")), colours.get());
    t->addByte(String("third"), 2);
    // An unknown enum name binds nothing and raises no error, so a misspelt name shows up just as
    // a missing enum.
    t->setEnum(String("third"), String("NoSuchEnum"));
    EXPECT_EQ(t->getEnum(String("third")), nullptr);
    t->m_ns = nullptr;
}

TEST(ObjectFieldsTest, ArrayElementsResolveByName) {
    static SmartObject<ObjectFields> element = newTable("Point");  // kept, as its namespace refers to it
    // The size is set by hand, as the fields come with fixed offsets and nothing is packed. Arrays
    // of this record multiply it.
    element->m_size = 8;
    // Comes before registerTypeRecord, which files the record under the namespace set at that
    // moment.
    element->setNamespace(String("ObjectFieldsTest"));
    element->addInteger(String("x"), 0);
    element->addInteger(String("y"), 4);
    element->registerTypeRecord();

    SmartObject<ObjectFields> t = newTable();
    t->setNamespace(String("ObjectFieldsTest"));
    // "Point" is no basic type; it is found because this table names the same namespace. Three
    // records of 8 bytes make 24.
    TypeArray* points = static_cast<TypeArray*>(t->addArray(String("points"), String("Point"), 3, 0)->m_type);
    EXPECT_EQ(points->m_size, 24u);
    EXPECT_STREQ(points->toString().c_str(), "Point[3]");
    // Given the table itself, no lookup by name is needed. The offset 24 follows the first array,
    // and two records take 16 bytes, so the next one starts at 40.
    TypeArray* byTable = static_cast<TypeArray*>(t->addArray(String("more"), element.get(), 2, 24)->m_type);
    TypeArray* again = static_cast<TypeArray*>(t->addArray(String("again"), element.get(), 2, 40)->m_type);
    EXPECT_EQ(byTable->m_baseType, again->m_baseType);  // one shared record type
    EXPECT_EQ(byTable->m_size, 16u);
    // A count of -1 stands for an unknown length and makes the array variable in size.
    TypeArray* counted = static_cast<TypeArray*>(t->addArray(String("open"), String("Point"), -1, 56)->m_type);
    EXPECT_TRUE(counted->isVariableSize());

    TypeArray* unknown = static_cast<TypeArray*>(t->addArray(String("u"), String("Mystery"), 4, 0)->m_type);
    EXPECT_EQ(unknown->m_baseType->getClass(), &TypeBinary::s_class);
    EXPECT_EQ(unknown->m_baseType->m_size, 0u);
    EXPECT_EQ(unknown->m_size, 0u);
    EXPECT_EQ(TypeBase::getBasicType(String("Mystery")).get(), unknown->m_baseType);

    TypePointer* p = static_cast<TypePointer*>(t->addPointer(String("p"), element.get(), 1, 0)->m_type);
    EXPECT_STREQ(p->toString().c_str(), "Point*");
}

// The tables that the library's own classes get at start-up.
TEST(ObjectFieldsTest, LibraryClassesDescribeTheirMembers) {
    const struct {
        IClass* cls;
        std::vector<std::string> fields;
    } cases[] = {
        {&Object::s_class, {"v-table"}},
        {&ObjectRefCount::s_class, {"m_dwRef"}},
        {&ConstCharArray::s_class, {"v-table", "m_dwRef", "m_chars", "m_dataLength"}},
        {&ClassFieldInfo::s_class, {"m_name", "m_type", "m_flags", "m_offset"}},
        {&ObjectFields::s_class,
         {"m_name", "m_ns", "m_fields", "m_enums", "m_packing", "m_flags", "m_fieldNames", "m_runtimeClass",
          "m_size"}},
        {&Namespace::s_class, {"m_name", "m_ns", "m_objects"}},
        {&Enum::s_class, {"m_name", "m_ns", "m_enumValues", "m_enumNames"}},
        {&Date::s_class, {"m_date"}},
        {&TypeBase::s_class, {"m_name", "m_id", "m_size", "m_methods"}},
        {&TypeInteger::s_class, {"m_min", "m_max"}},
        {&TypeTiny::s_class, {"m_min", "m_max"}},
        {&TypeDouble::s_class, {"m_min", "m_max"}},
        {&TypeString::s_class, {"m_length"}},
        {&TypeDate::s_class, {}},
        {&TypeTime::s_class, {"m_precision"}},
        {&TypeTimestamp::s_class, {}},
        {&TypeBinary::s_class, {"m_name"}},
        {&TypeReference::s_class, {"m_strong"}},
        {&TypeObject::s_class, {"m_name", "m_rt", "m_ns"}},
        {&TypeInterface::s_class, {"m_name"}},
        {&TypeCollection::s_class, {"m_elementName"}},
        {&TypeIndirect::s_class, {"m_baseType"}},
        {&TypePointer::s_class, {"m_pointerCount"}},
        {&TypeArray::s_class, {"m_arraySize"}},
        {&TypeRecord::s_class, {"m_def"}},
        {&TypeBitfield::s_class, {"m_bitfieldName", "m_bitCount", "m_enum", "m_mask"}},
        {&TypeFlags::s_class, {"m_flagsType", "m_flagsFields"}},
        {&TypeTemplate::s_class, {"m_params"}},
        {&TypePIC::s_class, {"m_mask", "m_repeat", "m_signed", "m_binary"}},
        {&TypePadding::s_class, {"m_padding"}},
        {&TypeVarArray::s_class, {"m_sizeIndex", "m_op"}},
        {&TypeUnion::s_class, {"m_selectorIndex", "m_selectorType", "m_selectorValues", "m_defaultIndex"}},
        {&VectorHelper::s_class, {"m_type", "m_data", "m_size", "m_capacity"}},
        {&OrderedVector::s_class, {"m_type"}},
        {&SparseArray::s_class, {}},
        {&LinkedListHelper::s_class, {"m_type", "m_pNodeHead", "m_pNodeTail", "m_nCount"}},
        {&HashTableHelper::s_class, {"m_pHashTable", "m_nHashTableSize", "m_nCount", "m_keyType", "m_valueType"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cls->getClassName().c_str());
        // Each table lists just what its own class adds; inherited members are in the base's
        // table. TypeInteger thus shows its two limits and not the m_size of TypeBase.
        ObjectFields* table = c.cls->getFields();
        ASSERT_TRUE(table);
        EXPECT_EQ(names(table), c.fields);
        // Table and class refer to each other, and the names must agree because lookups go by
        // name.
        EXPECT_EQ(table->m_runtimeClass, c.cls);
        EXPECT_STREQ(table->m_name.c_str(), c.cls->getClassName().c_str());
    }
    // These classes have no table at all, which differs from an empty one such as TypeDate's.
    // Having a table and being registered are separate matters: TypeNumeric is found by name
    // without one, TypeMatrix is not found.
    for (IClass* bare : {static_cast<IClass*>(&TypeNumeric::s_class), static_cast<IClass*>(&TypeMatrix::s_class),
                         static_cast<IClass*>(&TypeCube::s_class), static_cast<IClass*>(&TypeDecimal::s_class)})
        EXPECT_EQ(bare->getFields(), nullptr) << bare->getClassName().c_str();
    EXPECT_EQ(globalRuntime()->findClass(String("TypeNumeric")), &TypeNumeric::s_class);
    EXPECT_EQ(globalRuntime()->findClass(String("TypeDecimal")), &TypeDecimal::s_class);
    EXPECT_EQ(globalRuntime()->findClass(String("TypeMatrix")), nullptr);
    EXPECT_EQ(globalRuntime()->findClass(String("TypeRecord")), &TypeRecord::s_class);
}

TEST(ObjectFieldsTest, LibraryFieldsCarryTheirFlagsAndOffsets) {
    ObjectFields* fieldInfo = ClassFieldInfo::s_class.getFields();
    TypeFlags* flags = static_cast<TypeFlags*>(fieldInfo->getFieldType(String("m_flags")));
    // Confirms the class before any TypeFlags member is used, since the static cast itself checks
    // nothing.
    ASSERT_TRUE(TypeFlags::s_class.isKindOf(flags));
    EXPECT_STREQ(flags->toString().c_str(), "dword");
    // With nine bit fields, index 8 is the last. It matches the 0x100 bit that setUniqueReference
    // sets on a field.
    EXPECT_EQ(flags->m_flagsFields->size(), 9);
    EXPECT_STREQ(static_cast<TypeBitfield*>(flags->m_flagsFields->get(8))->m_bitfieldName.c_str(),
                 "m_uniqueReference");
    EXPECT_TRUE(fieldInfo->getField(String("m_offset"))->hasFlag(ClassFieldInfo::kTransient));
    TypeFlags* tableFlags = static_cast<TypeFlags*>(ObjectFields::s_class.getFields()->getFieldType(String("m_flags")));
    // Flags types are made per field: this one is stored in a byte with its own bit names, the
    // other in a dword.
    EXPECT_NE(tableFlags, flags);
    EXPECT_STREQ(tableFlags->toString().c_str(), "byte");

    ObjectFields* e = Enum::s_class.getFields();
    EXPECT_TRUE(e->hasFlag(ObjectFields::kPrimaryKey));
    // The link from an enum to its namespace is weak, so the enum does not keep its namespace
    // alive.
    EXPECT_FALSE(static_cast<TypeObject*>(e->getFieldType(String("m_ns")))->m_strong);
    EXPECT_EQ(ClassFieldInfo::s_class.getFields()->getFieldOffset(3), memberOffset(&ClassFieldInfo::m_offset));

    // All fields of a class and its bases, most derived first.
    SmartObject<ObjectFields> all = SmartObject<ObjectFields>::adopt(TypeInteger::s_class.getAllFields());
    EXPECT_EQ(names(all), (std::vector<std::string>{"m_min", "m_max", "m_name", "m_id", "m_size", "m_methods",
                                                    "m_dwRef", "v-table"}));
    EXPECT_EQ(all->m_runtimeClass, &TypeInteger::s_class);
}

TEST(ObjectFieldsTest, CollectionLayoutsAreGlobalRecords) {
    Namespace* global = Namespace::s_global;
    ASSERT_TRUE(global);
    for (const char* name : {"CollectionImpl", "VectorImpl", "LinkedListImpl", "HashTableImpl"}) {
        SCOPED_TRACE(name);
        // These layouts are looked up as records of the global namespace, not as classes known to
        // the runtime.
        ObjectFields* record = global->findRecord(String(name));
        ASSERT_TRUE(record);
        EXPECT_GT(record->m_size, 0);
    }
    EXPECT_EQ(names(global->findRecord(String("VectorImpl"))),
              (std::vector<std::string>{"m_data", "m_size", "m_capacity"}));
    // Nested types are written out by their display names: a pointer adds *, and an array without
    // a fixed length adds [], as in the hash table's Assoc*[].
    EXPECT_STREQ(global->findRecord(String("LinkedListImpl"))->getFieldType(0)->toString().c_str(), "Entry*");
    EXPECT_STREQ(LinkedListHelper::s_class.getFields()->getFieldType(1)->toString().c_str(), "Entry");
    EXPECT_STREQ(HashTableHelper::s_class.getFields()->getFieldType(0)->toString().c_str(), "Assoc*[]");
}

// The builder checks member types and takes offsets from members.
struct Sample : DataObject {
    int32_t m_nCount = 0;
    String m_strName;
    SmartObject<Date> m_date;
};

TEST(ObjectFieldsTest, FieldTableTakesMemberOffsets) {
    SmartObject<ObjectFields> t = newTable();
    // The member pointer supplies the offset and lets the compiler check its type against the
    // builder used. setTransient acts on m_nCount, the field just before it in the chain.
    FieldTable<Sample>(t)
        .addInteger("m_nCount", &Sample::m_nCount).setTransient()
        .addString("m_strName", &Sample::m_strName)
        .addDate("m_date", &Sample::m_date);
    EXPECT_EQ(t->getFieldOffset(0), memberOffset(&Sample::m_nCount));
    // The offset counts from the start of the whole object: an 8-byte v-table pointer and a 4-byte
    // reference count come first, so it cannot be below 12.
    EXPECT_GE(t->getFieldOffset(0), 12);
    EXPECT_EQ(t->getFieldOffset(1), memberOffset(&Sample::m_strName));
    EXPECT_TRUE(t->getField(0)->hasFlag(ClassFieldInfo::kTransient));
    // The modifier stays with the one field it follows; fields added later in the chain start
    // without it.
    EXPECT_FALSE(t->getField(1)->hasFlag(ClassFieldInfo::kTransient));
}

}  // namespace

}  // namespace ObjectFieldsTestLocal
