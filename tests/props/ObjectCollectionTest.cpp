#include <gtest/gtest.h>

#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "reflect/ObjectFields.h"

TEST(ObjectCollectionTest, NodesHaveNothingUntilASubclassSays) {
    SmartObject<ObjectCollection> node = SmartObject<ObjectCollection>::adopt(new ObjectCollection());
    EXPECT_FALSE(node->hasChildren());
    EXPECT_TRUE(node->getChildren().isNull());
    EXPECT_FALSE(node->hasProperties());
    EXPECT_TRUE(node->getProperties().isNull());
    EXPECT_STREQ(node->toString().c_str(), "ObjectCollection");
}

TEST(ObjectCollectionTest, ClassesRegisteredInOrder) {
    IRuntime* runtime = globalRuntime();
    const char* order[] = {"ObjectItem", "ObjectCollection", "ObjectValue", "ObjectString"};
    int previous = -1;
    for (const char* name : order) {
        IClass* cls = runtime->findClass(String(name));
        ASSERT_NE(cls, nullptr) << name;
        int index = -1;
        for (int i = 0; i < runtime->getClassCount(); i++)
            if (runtime->getClassAt(i) == cls) index = i;
        EXPECT_GT(index, previous) << name;
        previous = index;
    }
    ObjectFields* fields = ObjectString::s_class.getFields();
    ASSERT_NE(fields, nullptr);
    ASSERT_EQ(fields->getFieldCount(), 1);
    EXPECT_STREQ(fields->getFieldName(0).c_str(), "m_string");
}

TEST(ObjectCollectionTest, StringLeafShowsItsText) {
    SmartObject<ObjectString> leaf = SmartObject<ObjectString>::adopt(new ObjectString(String("first")));
    leaf->append(String(" line"));
    EXPECT_STREQ(leaf->toString().c_str(), "first line");
    SmartObject<ObjectString> other = SmartObject<ObjectString>::adopt(new ObjectString(String("first line")));
    EXPECT_TRUE(leaf->equals(other));
}
