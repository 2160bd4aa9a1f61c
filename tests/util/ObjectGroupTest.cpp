/*
 * Checks a group that stores its content in one of three forms: nothing, a single object, or a
 * VectorObject holding several. Adding a second object switches to the vector form, and the group
 * stays in it through single removals until compact is called. The form decides what copies share,
 * so the tests look at the raw content through the conversion to Object* as well as at the size
 * and elements. The fixture's four counted objects are checked after each test for references that
 * a group failed to give back.
 */
#include <gtest/gtest.h>

#include "Counted.h"
#include "util/ObjectGroup.h"

namespace ObjectGroupTestLocal {

namespace {

class ObjectGroupTest : public testing::Test {
protected:
    // Runs after the test body has ended, so groups and vectors local to it are already destroyed.
    // The c in the braces is still the member, because the loop variable is not in scope there.
    void TearDown() override {
        // Every reference a group took has been given back.
        for (Counted* c : {a, b, c, p}) {
            EXPECT_EQ(c->held(), 0) << c->toString().c_str();
            c->Release();
        }
    }

    // Reads the stored object itself, which tells a vector of one element from a bare object,
    // although both have size 1. An empty group answers false.
    bool holdsVector(const ObjectGroup& group) {
        Object* content = group;
        return content && VectorObject::s_class.isKindOf(content);
    }

    // The fixture keeps the creation reference of these objects until TearDown, so a test can drop
    // its groups and still inspect them.
    Counted* a = new Counted("a");
    Counted* b = new Counted("b");
    Counted* c = new Counted("c");
    Counted* p = new Counted("p");
};

}  // namespace

TEST_F(ObjectGroupTest, EmptyGroup) {
    ObjectGroup group;
    EXPECT_EQ(group.size(), 0);
    EXPECT_FALSE(group.hasChildren());
    EXPECT_EQ(group.get(0), nullptr);
    EXPECT_EQ(group.getLast(), nullptr);
    EXPECT_EQ(group.indexOf(a), -1);
    EXPECT_TRUE(group.getChildren().isNull());
    EXPECT_STREQ(group.toString(String("x")).c_str(), "x");
    // An empty group counts as equal to null, while a filled one does not.
    EXPECT_TRUE(group.equals(nullptr));
    EXPECT_FALSE(group.equals(a));
    // Both removals find nothing to remove and leave the group empty.
    group.remove(0);
    group.removeLast();
    group.add(0, a);  // the end of an empty group: an ordinary add
    EXPECT_EQ(group.size(), 1);
}

TEST_F(ObjectGroupTest, SecondObjectTurnsItIntoAVector) {
    ObjectGroup group;
    group.add(a);
    EXPECT_FALSE(holdsVector(group));
    EXPECT_EQ(static_cast<Object*>(group), a);
    group.add(b);
    ASSERT_TRUE(holdsVector(group));
    EXPECT_EQ(group.size(), 2);
    // The fixture has one reference and the vector the other. The group's direct reference to a
    // must have gone when the vector took over, or the count would be 3.
    EXPECT_EQ(a->getRefCount(), 2);  // the vector's reference only
    EXPECT_EQ(group.get(1), b);
    EXPECT_EQ(group.getLast(), b);
    EXPECT_EQ(group.indexOf(b), 1);
    EXPECT_STREQ(group.toString(String("Children")).c_str(), "Children (2)");
    group.add(c);
    EXPECT_STREQ(group.toString(String("Children")).c_str(), "Children (3)");
}

TEST_F(ObjectGroupTest, CopiesShareAVectorButNotASingleObject) {
    ObjectGroup pair;
    pair.add(a);
    pair.add(b);
    ObjectGroup copy(pair);
    // The copy refers to the same vector as pair, so an object added through one is seen through
    // the other.
    copy.add(c);
    EXPECT_EQ(pair.size(), 3);

    ObjectGroup single;
    single.add(a);
    ObjectGroup other = single;
    // Here other held just the bare a, so its second add makes a vector of its own and single
    // still has one object.
    other.add(b);
    EXPECT_EQ(single.size(), 1);
    EXPECT_EQ(other.size(), 2);
    other = single;
    EXPECT_EQ(other.size(), 1);
}

TEST_F(ObjectGroupTest, RemovingNeverShrinksTheFormUntilCompacted) {
    ObjectGroup group;
    group.add(a);
    group.add(b);
    // One element is left, but the vector remains as the content. compact then replaces it with b
    // itself.
    group.remove(0);
    EXPECT_TRUE(holdsVector(group));
    EXPECT_EQ(group.size(), 1);
    EXPECT_EQ(group.get(0), b);
    group.compact();
    EXPECT_EQ(static_cast<Object*>(group), b);
    group.remove(b);
    EXPECT_EQ(group.size(), 0);
    EXPECT_EQ(static_cast<Object*>(group), nullptr);

    group.add(a);
    group.add(b);
    group.removeLast();
    group.removeLast();
    group.removeLast();  // an empty vector stays quiet
    EXPECT_TRUE(holdsVector(group));
    EXPECT_FALSE(group.hasChildren());
    EXPECT_FALSE(group.equals(a));
    // Compacting a vector without elements leaves null content, not an empty vector.
    group.compact();
    EXPECT_EQ(static_cast<Object*>(group), nullptr);
}

TEST_F(ObjectGroupTest, SetSizeAndInit) {
    ObjectGroup group;
    // Growing an empty group makes a vector of null elements, so size is 3 although no object is
    // held.
    group.setSize(3);
    EXPECT_EQ(group.size(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(group.get(i), nullptr);
    group.setSize(0);
    EXPECT_EQ(static_cast<Object*>(group), nullptr);
    group = a;
    // Size 1 already fits a bare object, so no vector is made. Size 2 needs one, with a kept at
    // index 0 and null behind it.
    group.setSize(1);
    EXPECT_EQ(static_cast<Object*>(group), a);
    group.setSize(2);
    EXPECT_EQ(group.get(0), a);
    EXPECT_EQ(group.get(1), nullptr);

    SmartObject<VectorObject> one = makeObject<VectorObject>();
    one->add(b);
    // init unwraps a vector of one element and stores b directly. With two elements it keeps the
    // given vector itself, without copying.
    group.init(one);
    EXPECT_EQ(static_cast<Object*>(group), b);
    SmartObject<VectorObject> two = makeObject<VectorObject>();
    two->add(b);
    two->add(c);
    group.init(two);
    EXPECT_EQ(static_cast<Object*>(group), two.get());
    group.init(nullptr);
    EXPECT_EQ(group.size(), 0);
}

TEST_F(ObjectGroupTest, AVectorAssignedIsReadAsItsElements) {
    SmartObject<VectorObject> v = makeObject<VectorObject>();
    v->add(a);
    v->add(b);
    ObjectGroup group;
    group = static_cast<Object*>(v.get());
    EXPECT_EQ(group.size(), 2);
    EXPECT_EQ(group.get(1), b);
    EXPECT_EQ(group.getChildren().get(), v.get());
}

TEST_F(ObjectGroupTest, EqualityAgainstVectors) {
    ObjectGroup group;
    group.add(a);
    group.add(b);
    // These have the same texts as a and b but are other objects, so equality must come from
    // comparing elements and not addresses.
    SmartObject<Counted> a2 = makeObject<Counted>("a");
    SmartObject<Counted> b2 = makeObject<Counted>("b");
    SmartObject<VectorObject> same = makeObject<VectorObject>();
    same->add(a2.get());
    same->add(b2.get());
    EXPECT_TRUE(group.equals(same));
    same->add(c);
    EXPECT_FALSE(group.equals(same));
    EXPECT_FALSE(group.equals(a));
    EXPECT_FALSE(group.equals(nullptr));

    ObjectGroup single;
    single.add(a);
    EXPECT_TRUE(single.equals(a2));  // the object's own equals
    same = nullptr;
}

TEST_F(ObjectGroupTest, ChildrenOfASingleObjectAreACopy) {
    ObjectGroup single;
    single.add(a);
    SmartObject<VectorObject> children = single.getChildren();
    // A single object has no vector to hand out, so getChildren makes a new one and changes to it
    // do not reach the group. For many, it answers the group's own vector, and the add raises its
    // size to 3.
    children->add(b);
    EXPECT_EQ(single.size(), 1);
    children = nullptr;

    ObjectGroup many;
    many.add(a);
    many.add(b);
    many.getChildren()->add(c);
    EXPECT_EQ(many.size(), 3);
}

TEST_F(ObjectGroupTest, InsertingAtAPosition) {
    ObjectGroup before;
    before.add(a);
    // On a single object, index 0 puts p before it and index 1, the group's size, puts p after it.
    before.add(0, p);
    EXPECT_EQ(before.get(0), p);
    EXPECT_EQ(before.get(1), a);
    ObjectGroup after;
    after.add(a);
    after.add(1, p);
    EXPECT_EQ(after.get(0), a);
    EXPECT_EQ(after.get(1), p);
    // Inserting at 1 shifts p from index 1 to 2, which is the slot that set then replaces.
    after.add(1, b);
    EXPECT_EQ(after.get(1), b);
    after.set(2, c);
    EXPECT_EQ(after.get(2), c);
    after.set(7, c);  // beyond the group: ignored
    EXPECT_EQ(after.size(), 3);

    ObjectGroup all;
    all.addAll(after);
    all.addAll(all);  // a group added to itself doubles once
    EXPECT_EQ(all.size(), 6);
    all.addVector(nullptr);
    EXPECT_EQ(all.size(), 6);
}

}  // namespace ObjectGroupTestLocal
