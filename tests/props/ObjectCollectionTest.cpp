/*
 * Tests the nodes of an object tree: their texts, their children, who owns them and what an
 * archive keeps of them. Ownership is checked in two ways, by the reference count of single
 * objects and by the per-class object counters. Those counters cover the whole program, so the
 * tests compare them with a value taken at their start. The archive tests send a node through
 * store and load, then inspect the copy that comes back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/Archive.h"
#include "io/ByteArray.h"
#include "io/MemoryFile.h"
#include "lang/Number.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"
#include "reflect/TypeMethods.h"

namespace ObjectCollectionTestLocal {

namespace {

// Takes the length along, so that a zero character inside the string would not cut the text short.
std::string text(const String& s) { return std::string(s.data(), s.length()); }

// A null list gives no texts, just as an empty one does; tests that care about the difference
// check for null themselves.
std::vector<std::string> textsOf(VectorObject* list) {
    std::vector<std::string> texts;
    for (int i = 0; list && i < list->size(); i++)
        texts.push_back(text(static_cast<Object*>(list->get(i))->toString()));
    return texts;
}

// Takes a plain pointer, so the reading itself adds no reference to the count.
int refCount(Object* object) { return static_cast<ObjectRefCount*>(object)->getRefCount(); }

int classIndex(IClass* cls) {
    IRuntime* runtime = globalRuntime();
    for (int i = 0; i < runtime->getClassCount(); i++)
        if (runtime->getClassAt(i) == cls) return i;
    // An unregistered class fails the order test below, as -1 is never greater than the previous
    // index.
    return -1;
}

// The base classes answer null, not an empty list, for children and properties, so callers must be
// ready for both. Their text is the class name.
TEST(ObjectCollectionTest, NodesHaveNothingUntilASubclassSays) {
    SmartObject<ObjectCollection> node = makeObject<ObjectCollection>();
    EXPECT_FALSE(node->hasChildren());
    EXPECT_TRUE(node->getChildren().isNull());
    EXPECT_FALSE(node->hasProperties());
    EXPECT_TRUE(node->getProperties().isNull());
    EXPECT_EQ(text(node->toString()), "ObjectCollection");
    SmartObject<ObjectAggregate> aggregate = makeObject<ObjectAggregate>();
    EXPECT_EQ(aggregate->getAggregate(), nullptr);
    EXPECT_EQ(text(aggregate->toString()), "ObjectAggregate");
}

// Each class in registration order with its own field table ("type name"
// per field); an empty list is a class without a table.
TEST(ObjectCollectionTest, ClassesRegisteredInOrderWithTheirTables) {
    struct Entry {
        ClassHelper* cls;
        std::vector<std::string> fields;
    };
    // The order of the rows is part of the test. A table lists the fields a class adds itself:
    // m_name appears with ObjectProp and not again with ObjectPropString, which has just m_value.
    const Entry entries[] = {
        {&ObjectItem::s_class, {}},
        {&ObjectCollection::s_class, {}},
        {&ObjectValue::s_class, {}},
        {&ObjectCollectionValue::s_class, {}},
        {&ObjectString::s_class, {"m_string"}},
        {&ObjectStringLiteral::s_class, {}},
        {&ObjectReference::s_class, {"m_p"}},
        {&ObjectBinary::s_class, {"m_size", "m_p"}},
        {&ObjectBinaryWithOffset::s_class, {"m_offset"}},
        {&ObjectProp::s_class, {"m_name"}},
        {&ObjectPropString::s_class, {"m_value"}},
        {&ObjectPropDword::s_class, {"m_value"}},
        {&ObjectPropInt::s_class, {"m_value"}},
        {&ObjectPropLong::s_class, {"m_value"}},
        {&ObjectPropDate::s_class, {"m_value"}},
        {&ObjectPropFloat::s_class, {"m_value"}},
        {&ObjectPropDouble::s_class, {"m_value"}},
        {&ObjectAggregate::s_class, {}},
        {&ObjectAggregateWeak::s_class, {"m_object"}},
        {&ObjectAggregateStrong::s_class, {"m_object"}},
        {&ObjectPropObject::s_class, {"m_name"}},
        {&ObjectVector::s_class, {"m_name", "m_objects"}},
        {&FilterVector::s_class, {"m_count"}},
        {&ObjectBinaryVector::s_class, {"m_base", "m_offset", "m_size", "m_name"}},
    };
    int previous = -1;
    for (const Entry& e : entries) {
        std::string name = e.cls->getClassName().c_str();
        int index = classIndex(e.cls);
        // The index must grow but need not grow by one, so other classes may be registered in
        // between.
        EXPECT_GT(index, previous) << name;
        previous = index;
        ObjectFields* fields = e.cls->getFields();
        if (e.fields.empty()) {
            // A class without fields of its own has no table at all; code that walks the tables
            // has to check for null.
            EXPECT_EQ(fields, nullptr) << name;
            continue;
        }
        ASSERT_NE(fields, nullptr) << name;
        std::vector<std::string> names;
        for (int i = 0; i < fields->getFieldCount(); i++) names.push_back(text(fields->getFieldName(i)));
        EXPECT_EQ(names, e.fields) << name;
    }
    // Of the two aggregates only the strong one owns its object.
    EXPECT_EQ(ObjectAggregateWeak::s_class.getFields()->getField(0)->getMethods(), getObjectWeakRefMethods());
    EXPECT_EQ(ObjectAggregateStrong::s_class.getFields()->getField(0)->getMethods(), getObjectMethods());
}

// A field's text is its type, a space and its name. Cutting at the last space leaves the type, so
// "byte* m_p" gives "byte*".
TEST(ObjectCollectionTest, FieldKinds) {
    struct Case {
        ClassHelper* cls;
        int index;
        const char* type;
    };
    const Case cases[] = {
        {&ObjectString::s_class, 0, "String"},        {&ObjectReference::s_class, 0, "void*"},
        {&ObjectBinary::s_class, 0, "int"},           {&ObjectBinary::s_class, 1, "byte*"},
        {&ObjectPropDword::s_class, 0, "dword"},      {&ObjectPropLong::s_class, 0, "long"},
        {&ObjectPropFloat::s_class, 0, "float"},      {&ObjectPropDouble::s_class, 0, "double"},
        {&ObjectPropDate::s_class, 0, "Date"},        {&ObjectBinaryVector::s_class, 0, "byte[-1]"},
        {&ObjectBinaryVector::s_class, 1, "dword"},   {&FilterVector::s_class, 0, "int"},
    };
    for (const Case& c : cases) {
        ClassFieldInfo* field = c.cls->getFields()->getField(c.index);
        std::string shown = text(field->toString());
        EXPECT_EQ(shown.substr(0, shown.rfind(' ')), c.type) << c.cls->getClassName().c_str() << " " << shown;
    }
}

TEST(ObjectCollectionTest, StringLeafShowsItsText) {
    SmartObject<ObjectString> leaf = makeObject<ObjectString>(String("first"));
    leaf->append(String(" line"));
    EXPECT_EQ(text(leaf->toString()), "first line");
    SmartObject<ObjectString> other = makeObject<ObjectString>(String("first line"));
    // Two separate objects are equal when their texts are, also when one was put together by
    // append.
    EXPECT_TRUE(leaf->equals(other));
}

// The add helpers create a child and hand it to the list. If one kept its own reference, the
// child's count would be 2 and it would outlive the list.
TEST(ObjectCollectionTest, VectorHelpersLeaveTheListTheOnlyOwner) {
    int strings = ObjectString::s_class.getObjectCount();
    int integers = Integer::s_class.getObjectCount();
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("List"));
    EXPECT_FALSE(list->hasChildren());
    EXPECT_TRUE(list->getChildren().isNull());
    EXPECT_EQ(text(list->toString()), "List");

    list->addString(String("s"));
    SmartObject<VectorObject> one = list->getChildren();
    EXPECT_EQ(textsOf(one.get()), std::vector<std::string>{"s"});
    // Lets go of the returned children so that nothing but the list can hold them when their
    // counts are read below.
    one = nullptr;

    list->addInteger(-12);
    list->addDword(0xFF);
    list->addStringProp(String("a"), String("b"));
    list->addIntegerProp(String("n"), -3);
    list->addDwordProp(String("f"), 16);
    EXPECT_TRUE(list->hasChildren());
    EXPECT_EQ(text(list->toString()), "List (6)");
    // A plain dword shows as bare hexadecimal, "ff", while a dword property has the prefix,
    // "0x10". Integers stay decimal in both forms.
    EXPECT_EQ(textsOf(list->getChildren().get()),
              (std::vector<std::string>{"s", "-12", "ff", "a = b", "n = -3", "f = 0x10"}));
    // The temporary children list of the check above is gone by now, so a count of 1 is the list's
    // own reference.
    for (int i = 0; i < list->size(); i++) EXPECT_EQ(refCount(list->getObject(i)), 1) << i;
    // Only addString makes an ObjectString; the string property does not add to this counter.
    EXPECT_EQ(ObjectString::s_class.getObjectCount(), strings + 1);
    EXPECT_EQ(Integer::s_class.getObjectCount(), integers + 2);  // the decimal and the hexadecimal one

    // As the only owner, the list takes its children with it, and both counters return to where
    // they began.
    list = nullptr;
    EXPECT_EQ(ObjectString::s_class.getObjectCount(), strings);
    EXPECT_EQ(Integer::s_class.getObjectCount(), integers);
}

// The count is shown whenever it is not zero, but children are reported for positive counts alone:
// -2 reads "Imports (-2)" and has none.
TEST(ObjectCollectionTest, FilterVectorShowsItsCount) {
    struct Case {
        int32_t count;
        bool hasChildren;
        const char* text;
    } cases[] = {
        {1, true, "Imports (1)"}, {12, true, "Imports (12)"}, {0, false, "Imports"}, {-2, false, "Imports (-2)"}};
    SmartObject<FilterVector> filter = makeObject<FilterVector>();
    EXPECT_TRUE(filter->hasChildren());  // until a subclass has counted
    filter->m_name = String("Imports");
    for (const Case& c : cases) {
        filter->m_count = c.count;
        EXPECT_EQ(filter->hasChildren(), c.hasChildren) << c.count;
        EXPECT_EQ(text(filter->toString()), c.text);
        // The base class never supplies the children it announces, so a subclass has to override
        // getChildren.
        EXPECT_TRUE(filter->getChildren().isNull());
    }
}

TEST(ObjectCollectionTest, ByteRangeTextAndLines) {
    uint8_t bytes[0x48];
    // Every byte holds its own index, so a line's text shows at once whether it was read from the
    // right place.
    for (int i = 0; i < 0x48; i++) bytes[i] = static_cast<uint8_t>(i);
    SmartObject<ObjectBinaryVector> range = makeObject<ObjectBinaryVector>(bytes, 0x40, 64);
    // Start, exclusive end and decimal size: 0x40 + 64 = 0x80.
    EXPECT_EQ(text(range->toString()), "0x40 - 0x80   64");
    range->m_name = String("Data");
    EXPECT_EQ(text(range->toString()), "Data = 0x40 - 0x80   64");

    // Ends exactly at the end of the array, 0x20 + 40 = 0x48. The 40 bytes split into lines of 16,
    // 16 and 8.
    range->init(bytes, 0x20, 40);
    EXPECT_EQ(range->toPointer(), bytes + 0x20);
    ASSERT_TRUE(range->hasChildren());
    SmartObject<VectorObject> lines = range->getChildren();
    ASSERT_EQ(lines->size(), 3);
    const int32_t offsets[] = {0x20, 0x30, 0x40};
    const int32_t sizes[] = {16, 16, 8};
    for (int i = 0; i < 3; i++) {
        ObjectBinaryWithOffset* line = static_cast<ObjectBinaryWithOffset*>(lines->get(i));
        ASSERT_EQ(line->getClass(), &ObjectBinaryWithOffset::s_class);
        EXPECT_EQ(line->m_offset, offsets[i]);
        EXPECT_EQ(line->size(), sizes[i]);
        // The lines point into the caller's array instead of copying it, so the array must outlive
        // them.
        EXPECT_EQ(line->toPointer(), bytes + offsets[i]);
        EXPECT_EQ(refCount(line), 1);
    }
    // The short last line shows its eight bytes without filling up to sixteen; byte 0x40 is the
    // character "@".
    EXPECT_EQ(text(static_cast<Object*>(lines->get(2))->toString()), "0x0040  40 41 42 43 44 45 46 47  @ABCDEFG");
    // The first list is still held here, so the second cannot happen to get the same address.
    EXPECT_NE(range->getChildren().get(), lines.get());  // made anew on each request

    // A size of zero or less gives an empty list, unlike the null of the base node.
    for (int32_t size : {0, -5}) {
        range->init(bytes, 0, size);
        EXPECT_FALSE(range->hasChildren()) << size;
        SmartObject<VectorObject> none = range->getChildren();
        ASSERT_TRUE(none) << size;
        EXPECT_EQ(none->size(), 0) << size;
    }
}

TEST(ObjectCollectionTest, AggregatesHoldTheirObjectAsDeclared) {
    int before = ObjectString::s_class.getObjectCount();
    // The test owns this first reference until the Release further down.
    ObjectString* target = new ObjectString(String("shown"));
    {
        SmartObject<ObjectAggregateWeak> weak = makeObject<ObjectAggregateWeak>(target);
        // The weak aggregate adds no reference, so whoever uses one must keep the object alive for
        // as long.
        EXPECT_EQ(refCount(target), 1);
        EXPECT_EQ(weak->getAggregate(), target);
        EXPECT_EQ(text(weak->toString()), "shown");
    }
    // Nor does it release one when it ends; otherwise the target would already be gone.
    EXPECT_EQ(refCount(target), 1);

    SmartObject<ObjectAggregateStrong> strong = makeObject<ObjectAggregateStrong>(target);
    SmartObject<ObjectPropObject> prop = makeObject<ObjectPropObject>(String("p"), target);
    // One reference each for the test, the strong aggregate and the property.
    EXPECT_EQ(refCount(target), 3);
    EXPECT_EQ(text(strong->toString()), "shown");
    EXPECT_EQ(text(prop->toString()), "p = shown");
    target->Release();
    strong = nullptr;
    EXPECT_EQ(refCount(target), 1);
    // Drops the last reference, so target must not be used after this line.
    prop = nullptr;
    EXPECT_EQ(ObjectString::s_class.getObjectCount(), before);
}

// A property without an object says "null" after its name, while both aggregates show an empty
// text.
TEST(ObjectCollectionTest, AggregatesOfNothing) {
    SmartObject<ObjectPropObject> prop = makeObject<ObjectPropObject>(String("n"), nullptr);
    EXPECT_EQ(text(prop->toString()), "n = null");
    SmartObject<ObjectAggregateWeak> weak = makeObject<ObjectAggregateWeak>();
    SmartObject<ObjectAggregateStrong> strong = makeObject<ObjectAggregateStrong>();
    EXPECT_EQ(text(weak->toString()), "");
    EXPECT_EQ(text(strong->toString()), "");
}

// Archives over memory.
typedef SmartInterface<IGrowableByteArray, &IID_IGrowableByteArray> GrowablePtr;

// Returns the raw archive bytes, so tests can search them as well as load them. The inner scope
// ends the archive before the bytes are taken.
std::string store(Object* object) {
    OutputStreamPtr out = newByteArrayStream();
    {
        Archive ar(out.get(), String("props.arc"), 0);
        ar.writeObject(object);
    }
    GrowablePtr bytes(out.get());
    // Built with an explicit length, since archive bytes may contain zeros.
    return std::string(reinterpret_cast<const char*>(bytes->getData()), bytes->getLength());
}

// The reverse of store: fills a new stream with the bytes, then reads one object through the same
// stream's input interface.
SmartObject<Object> load(const std::string& bytes) {
    OutputStreamPtr out = newByteArrayStream();
    out->write(reinterpret_cast<const unsigned char*>(bytes.data()), 0, static_cast<int>(bytes.size()));
    InputStreamPtr in(out.get());
    Archive ar(in.get(), String("props.arc"), Archive::kLoading);
    return SmartObject<Object>::adopt(ar.readObject(nullptr));
}

// The children come back in order, but the name is lost; code that loads a list has to set m_name
// again.
TEST(ObjectCollectionTest, VectorArchivesItsChildrenNotItsName) {
    SmartObject<ObjectVector> list = makeObject<ObjectVector>(String("Imports"));
    list->addString(String("kernel32"));
    list->addIntegerProp(String("n"), 5);
    std::string bytes = store(list.get());
    EXPECT_EQ(bytes.find("Imports"), std::string::npos);
    // Shows that texts are stored readably, so the failed search for the name really means that it
    // was left out.
    EXPECT_NE(bytes.find("kernel32"), std::string::npos);

    SmartObject<Object> back = load(bytes);
    ASSERT_EQ(back->getClass(), &ObjectVector::s_class);
    ObjectVector* read = static_cast<ObjectVector*>(back.get());
    EXPECT_TRUE(read->m_name.isEmpty());
    EXPECT_EQ(textsOf(read->getChildren().get()), (std::vector<std::string>{"kernel32", "n = 5"}));
}

// The count is kept and the name is not, as with ObjectVector.
TEST(ObjectCollectionTest, FilterVectorArchivesItsCount) {
    SmartObject<FilterVector> filter = makeObject<FilterVector>();
    filter->m_count = 7;
    filter->m_name = String("Exports");
    std::string bytes = store(filter.get());
    EXPECT_EQ(bytes.find("Exports"), std::string::npos);
    SmartObject<Object> back = load(bytes);
    ASSERT_EQ(back->getClass(), &FilterVector::s_class);
    EXPECT_EQ(static_cast<FilterVector*>(back.get())->m_count, 7);
    EXPECT_TRUE(static_cast<FilterVector*>(back.get())->m_name.isEmpty());
}

// The archive keeps a range's place but not the bytes it points into: the
// range read back shows its text and its lines' offsets over no bytes.
TEST(ObjectCollectionTest, ByteRangeReadBackHasLinesOverNoBytes) {
    uint8_t bytes[0x60] = {};
    SmartObject<ObjectBinaryVector> range = makeObject<ObjectBinaryVector>(bytes, 0x523, 0x40);
    SmartObject<Object> back = load(store(range.get()));
    ASSERT_EQ(back->getClass(), &ObjectBinaryVector::s_class);
    ObjectBinaryVector* read = static_cast<ObjectBinaryVector*>(back.get());
    // The text needs no bytes: 0x523 + 0x40 = 0x563, and the size is 64.
    EXPECT_EQ(text(read->toString()), "0x523 - 0x563   64");
    ASSERT_TRUE(read->hasChildren());
    SmartObject<VectorObject> lines = read->getChildren();
    // 64 bytes make four lines of 16, so the last one starts at 0x523 + 0x30 = 0x553.
    ASSERT_EQ(lines->size(), 4);
    ObjectBinaryWithOffset* last = static_cast<ObjectBinaryWithOffset*>(lines->get(3));
    EXPECT_EQ(last->m_offset, 0x553);
    // Without a base the line has a null pointer, and its toString must cope with that.
    EXPECT_EQ(last->toPointer(), nullptr);
    // Searching backwards from position 0 tests whether the text starts with the offset; what
    // follows it is left open.
    EXPECT_EQ(text(last->toString()).rfind("0x0553  ", 0), 0u) << text(last->toString());
}

}  // namespace

}  // namespace ObjectCollectionTestLocal
