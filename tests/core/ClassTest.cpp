#include <gtest/gtest.h>

#include "TraceCapture.h"
#include "core/Class.h"
#include "core/Library.h"
#include "lang/CharArray.h"
#include "lang/Throwable.h"
#include "memory/FixedMemory.h"

namespace {

class Widget : public ObjectRefCount {
    LARK_DECLARE_CLASS(Widget)
public:
    Widget() : m_nValue(7) {}
    String toString() const override { return String("widget"); }
    int m_nValue;
};

class BigWidget : public Widget {
public:
    char m_extra[40] = {};
};

}  // namespace

LARK_IMPLEMENT_CLASS(Widget, ObjectRefCount)

TEST(ClassTest, LibraryClassesAreRegistered) {
    IRuntime* runtime = globalRuntime();
    for (const char* name : {"Object", "ObjectRefCount", "CodeObject", "Throwable", "Exception", "MissingResourceException",
                             "ConstCharArray"})
        EXPECT_NE(runtime->findClass(String(name)), nullptr) << name;
    EXPECT_EQ(runtime->findClass(String("Thread")), nullptr);
    EXPECT_EQ(runtime->findClass(String("NoSuchClass")), nullptr);
    EXPECT_TRUE(runtime->createObject(String("NoSuchClass")).isNull());
}

TEST(ClassTest, CreateByNameCountsObjects) {
    Widget::registerClass();
    int before = Widget::s_class.getObjectCount();
    SmartObject<Object> object = globalRuntime()->createObject(String("Widget"));
    ASSERT_FALSE(object.isNull());
    EXPECT_EQ(static_cast<Widget*>(object.get())->getRefCount(), 1);
    EXPECT_EQ(static_cast<Widget*>(object.get())->m_nValue, 7);
    EXPECT_TRUE(globalRuntime()->isKindOf(object.get(), String("ObjectRefCount")));
    EXPECT_FALSE(globalRuntime()->isKindOf(object.get(), String("Throwable")));
    EXPECT_EQ(Widget::s_class.getObjectCount(), before + 1);
    object = nullptr;
    EXPECT_EQ(Widget::s_class.getObjectCount(), before);
    Widget::deregisterClass();
}

TEST(ClassTest, DuplicateRegistrationKeepsTheFirst) {
    Widget::registerClass();
    ClassHelper impostor;
    impostor.init(String("Widget"), String("Object"), 8, nullptr);
    TraceCapture trace;
    EXPECT_FALSE(Widget::registerClass());
    EXPECT_FALSE(impostor.registerClass());
    EXPECT_EQ(trace.lines(),
              "This Class already registered : Widget\n"
              "Different Class object already defined for Widget\n");
    EXPECT_EQ(globalRuntime()->findClass(String("Widget")), &Widget::s_class);
    Widget::deregisterClass();
}

TEST(ClassTest, DeregisteringReportsLiveObjects) {
    Widget::registerClass();
    int count = globalRuntime()->getClassCount();
    Widget* live[3] = {new Widget, new Widget, new Widget};
    {
        TraceCapture trace;
        Widget::deregisterClass();
        std::string text = trace.lines();
        EXPECT_EQ(text.rfind("Widget terminating : 3 objects\n", 0), 0u) << text;
        EXPECT_NE(text.find("Element Size = "), std::string::npos);
        EXPECT_NE(text.find("\tObject : widget, 1, 0x"), std::string::npos);
        EXPECT_NE(text.find("Number of leaks = 3\n"), std::string::npos);
    }
    EXPECT_EQ(globalRuntime()->findClass(String("Widget")), nullptr);
    EXPECT_EQ(globalRuntime()->getClassCount(), count);
    for (Widget* w : live) w->Release();
    TraceCapture quiet;
    Widget::registerClass();
    Widget::deregisterClass();
    EXPECT_EQ(quiet.text(), "");
}

TEST(ClassTest, OddSizedObjectsBypassThePool) {
    int before = Widget::s_class.getObjectCount();
    BigWidget* big = new BigWidget;  // allocated through Widget's descriptor
    FixedMemory* pool = Widget::s_class.getAllocator();
    EXPECT_TRUE(pool == nullptr || !pool->isElement(big));
    EXPECT_EQ(Widget::s_class.getObjectCount(), before + 1);
    big->Release();
    EXPECT_EQ(Widget::s_class.getObjectCount(), before);
}

TEST(ClassTest, ElementsPerBlockFromPages) {
    struct Case { int objectSize, stored, expected; };
    for (Case c : {Case{64, -1, 64}, Case{12, -1, 338}, Case{100, 10, 10}, Case{100, 0, 0}}) {
        ClassHelper helper;
        helper.init(String("Sized"), String(), c.objectSize, nullptr);
        helper.setElementsPerBlock(c.stored);
        EXPECT_EQ(helper.getElementsPerBlock(), c.expected) << c.objectSize;
    }
}

TEST(ClassTest, DerivationAndSerializability) {
    EXPECT_TRUE(Exception::s_class.isDerivedFrom(&Exception::s_class));
    EXPECT_TRUE(FileNotFoundException::s_class.isDerivedFrom(&Exception::s_class));
    EXPECT_FALSE(FileNotFoundException::s_class.isDerivedFrom(&IOException::s_class));
    ClassHelper orphan;
    orphan.init(String("Orphan"), String("NotRegisteredAnywhere"), 8, nullptr);
    EXPECT_EQ(orphan.getBaseClass(), nullptr);
    EXPECT_FALSE(orphan.isDerivedFrom(&Object::s_class));
    EXPECT_FALSE(ClassHelper().isSerializable());
    EXPECT_TRUE(orphan.isSerializable());
}

TEST(ClassTest, ConstCharArrayIsNotAnObjectClass) {
    IRuntime* runtime = globalRuntime();
    void* array = runtime->createInstance(String("ConstCharArray"));
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(static_cast<ICharArray*>(array)->length(), 0);
    static_cast<ICharArray*>(array)->Release();
    EXPECT_TRUE(runtime->createObject(String("ConstCharArray")).isNull());
}

TEST(ClassTest, CodeObjectsGetTheirOuter) {
    Object outer;
    SmartObject<CodeObject> inner = globalRuntime()->createCodeObject(String("CodeObject"), &outer);
    ASSERT_FALSE(inner.isNull());
    EXPECT_EQ(inner->getOuter(), static_cast<IUnknown*>(&outer));
    EXPECT_EQ(inner->getRefCount(), 1);
}
