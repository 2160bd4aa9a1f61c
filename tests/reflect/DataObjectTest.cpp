/*
 * Checks what data objects do through their field tables: equals, copy, clone, clear, field lookup
 * and getUnique. The fixture registers the sample classes before each test, since these operations
 * walk the tables of the class and its bases. Most tests change one member at a time and put it
 * back, so that each result has a single cause. Reference counts are compared as well, because
 * copying and clearing must take and return exactly the references that the owning fields hold.
 */
#include <gtest/gtest.h>

#include "DataObjectSupport.h"
#include "reflect/Type.h"

namespace DataObjectTestLocal {

namespace {

template <class T>
SmartObject<T> makeDataObject() {
    return makeObject<T>();
}

class DataObjectTest : public ::testing::Test {
protected:
    // Runs before each test, so registration is repeated many times and has to leave existing
    // tables alone.
    void SetUp() override { registerTestDataObjects(); }
};

TEST_F(DataObjectTest, EqualityWalksTheClassChain) {
    SmartObject<AllKinds> a = makeDataObject<AllKinds>(), b = makeDataObject<AllKinds>();
    EXPECT_TRUE(a->equals(a));
    EXPECT_TRUE(a->equals(b));
    EXPECT_FALSE(a->equals(nullptr));
    EXPECT_FALSE(a->equals(makeDataObject<Widget>()));  // another class

    b->m_nCache = 5;  // transient
    b->m_pMethods = getIntMethods();
    b->m_raw[1] = 9;  // no method set
    EXPECT_TRUE(a->equals(b));
    b->m_strName = String("base field");
    EXPECT_FALSE(a->equals(b));
    // Back to the constructor's value, so that m_double is the one difference left for the next
    // check.
    b->m_strName = String();
    b->m_double = 1;
    EXPECT_FALSE(a->equals(b));
    b->m_double = 0;
    b->m_nUnsaved = 1;  // not archived, still compared
    EXPECT_FALSE(a->equals(b));
}

TEST_F(DataObjectTest, ObjectFieldsCompareByValueOrIdentity) {
    SmartObject<AllKinds> a = makeDataObject<AllKinds>(), b = makeDataObject<AllKinds>();
    // The field takes the creating reference, which the AllKinds destructor releases.
    a->m_pDate = new Date(100);
    b->m_pDate = new Date(100);
    EXPECT_TRUE(a->equals(b));  // distinct but equal dates
    // Changed in place: 101 against 100 shows that the dates' contents are compared, not their
    // addresses.
    b->m_pDate->setTimeT(101);
    EXPECT_FALSE(a->equals(b));
    b->m_pDate->setTimeT(100);

    a->m_pVector = new VectorObject;
    b->m_pVector = new VectorObject;
    EXPECT_FALSE(a->equals(b));  // vectors compare by identity
    b->m_pVector->Release();
    b->m_pVector = a->m_pVector;
    // Both objects now point at one vector and each destructor releases it, so the second holder
    // needs its own reference.
    b->m_pVector->AddRef();
    EXPECT_TRUE(a->equals(b));
}

TEST_F(DataObjectTest, PrimaryKeyDecidesAlone) {
    SmartObject<Keyed> a = makeDataObject<Keyed>(), b = makeDataObject<Keyed>();
    a->m_nId = b->m_nId = 7;
    a->m_nOther = 1;
    b->m_nOther = 2;
    // A base field and m_nOther both differ here, yet equal keys (7 and 7) settle the result.
    a->m_strName = String("base differs");
    EXPECT_TRUE(a->equals(b));
    b->m_nId = 8;
    EXPECT_FALSE(a->equals(b));
}

TEST_F(DataObjectTest, CopyAndCloneTakeEveryNonTransientField) {
    SmartObject<AllKinds> source = makeDataObject<AllKinds>();
    source->fill();
    Object* inner = source->m_pObject;
    // Three after fill(): m_pObject, the vector and the list each hold one.
    int innerRefs = static_cast<ObjectRefCount*>(inner)->getRefCount();

    SmartObject<AllKinds> target = makeDataObject<AllKinds>();
    source->copy(target);
    EXPECT_TRUE(target->equals(source));
    EXPECT_STREQ(target->m_strName.c_str(), "widget");
    EXPECT_EQ(target->m_nCache, 0);
    EXPECT_EQ(target->m_pMethods, nullptr);
    EXPECT_EQ(target->m_raw[0], 0);
    EXPECT_EQ(target->m_pObject, inner);
    EXPECT_EQ(target->m_pDate, source->m_pDate);
    // Just one more: target's m_pObject counts inner, its m_pWeak does not, and the vector and
    // list are shared whole, so their elements gain nothing.
    EXPECT_EQ(static_cast<ObjectRefCount*>(inner)->getRefCount(), innerRefs + 1);
    EXPECT_EQ(target->m_nUnsaved, 5);

    // Copying onto itself must not release a field's value before taking it again, nor count it
    // twice.
    source->copy(source);
    EXPECT_EQ(static_cast<ObjectRefCount*>(inner)->getRefCount(), innerRefs + 1);

    SmartObject<Object> clone = source->clone();
    ASSERT_TRUE(clone);
    EXPECT_EQ(clone->getClass(), &AllKinds::s_class);
    EXPECT_NE(clone.get(), source.get());
    EXPECT_TRUE(clone->equals(source));
    // The clone is shallow: it points at the same vector, not at a copy of it.
    EXPECT_EQ(static_cast<AllKinds*>(clone.get())->m_pVector, source->m_pVector);
}

TEST_F(DataObjectTest, CloneOfAnAbstractClassIsNull) {
    SmartObject<TypeInteger> concrete = makeDataObject<TypeInteger>();
    // TypeBase has no constructor hook: an object of its class cannot be made.
    EXPECT_EQ(TypeBase::s_class.createObject(), nullptr);
    EXPECT_TRUE(concrete->clone());
}

TEST_F(DataObjectTest, ClearGivesBackWhatFieldsHeld) {
    SmartObject<AllKinds> object = makeDataObject<AllKinds>();
    object->fill();
    // These locals keep both objects alive past clear(), so their counts can still be read
    // afterwards.
    SmartObject<Object> inner(object->m_pObject);
    SmartObject<Date> date(object->m_pDate);
    object->clear();
    EXPECT_TRUE(object->m_strName.isEmpty());
    EXPECT_TRUE(object->m_str.isEmpty());
    EXPECT_EQ(object->m_nSize, 0);
    EXPECT_EQ(object->m_double, 0);
    EXPECT_EQ(object->m_pObject, nullptr);
    EXPECT_EQ(object->m_pWeak, nullptr);
    EXPECT_EQ(object->m_pDate, nullptr);
    EXPECT_EQ(object->m_pVector, nullptr);
    EXPECT_FALSE(object->m_time);
    EXPECT_EQ(date->getRefCount(), 1);
    // The object field, the vector and the list gave theirs back; the weak
    // field held none.
    EXPECT_EQ(static_cast<ObjectRefCount*>(inner.get())->getRefCount(), 1);
    // Transient members stay.
    EXPECT_EQ(object->m_nCache, 99);
    EXPECT_EQ(object->m_pMethods, getIntMethods());
    EXPECT_EQ(object->getRefCount(), 1);
}

TEST_F(DataObjectTest, FieldsByPositionAndName) {
    SmartObject<AllKinds> object = makeDataObject<AllKinds>();
    // Positions count within the class's own table, so 0 is the first AllKinds field and not one
    // from Widget.
    EXPECT_STREQ(object->getField(0)->m_name.c_str(), "m_byte");
    EXPECT_EQ(object->getField(100), nullptr);
    EXPECT_EQ(object->getField(-1), nullptr);
    // Lookup by name goes on into the base tables and returns the base's own entry, not a copy.
    EXPECT_EQ(object->getField(String("m_strName")), Widget::s_class.getFields()->getField(0));
    EXPECT_STREQ(object->getField(String("m_dwRef"))->m_name.c_str(), "m_dwRef");
    EXPECT_EQ(object->getField(String("M_STRNAME")), nullptr);
    EXPECT_FALSE(object->findFirst(String("m_nSize"), 12));
    EXPECT_FALSE(object->findFirst(String("m_strName"), String("x")));
    EXPECT_FALSE(object->findAll(String("m_nSize"), 12));
    EXPECT_FALSE(object->findAll(String("m_strName"), String("x")));
}

TEST_F(DataObjectTest, UniqueSharesAnEqualLiveObject) {
    SmartObject<Keyed> first = makeDataObject<Keyed>(), second = makeDataObject<Keyed>();
    first->m_nId = second->m_nId = 4711;
    // Equal keys (4711) make second resolve to first, the object that was already alive.
    EXPECT_EQ(second->getUnique().get(), first.get());
    SmartObject<Keyed> alone = makeDataObject<Keyed>();
    alone->m_nId = 4712;
    SmartObject<Object> unique = alone->getUnique();
    EXPECT_EQ(unique.get(), alone.get());
    // The two counts are alone and unique, so the lookup itself keeps no reference behind.
    EXPECT_EQ(alone->getRefCount(), 2);
}

TEST_F(DataObjectTest, RegisteringTwiceDoesNothing) {
    // The address is kept to show that a second registration neither replaces nor rebuilds the
    // table.
    ObjectFields* table = Widget::s_class.getFields();
    Widget::registerDataObject();
    EXPECT_EQ(Widget::s_class.getFields(), table);
    EXPECT_EQ(globalRuntime()->findClass(String("Widget")), &Widget::s_class);
    EXPECT_EQ(table->m_size, static_cast<int32_t>(sizeof(Widget)));
}

}  // namespace

}  // namespace DataObjectTestLocal
