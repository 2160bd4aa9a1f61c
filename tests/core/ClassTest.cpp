/*
 * Exercises the runtime's class registry and the per-class descriptors behind it: registering and
 * looking up by name, creating objects, counting live ones, allocating from pools and listing the
 * tables. The tests share one registry, reached through globalRuntime(), and the static s_class
 * descriptors, so state outlives a single test. For that reason a test that registers Widget
 * deregisters it again before it ends, which leaves the name free for the next one. Object counts
 * for Widget are compared with a value read beforehand, not with zero.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "TraceCapture.h"
#include "core/Class.h"
#include "Library.h"
#include "lang/CharArray.h"
#include "lang/Throwable.h"
#include "memory/FixedMemory.h"
#include "util/LinkedList.h"
#include "util/Vector.h"

namespace ClassTestLocal {

namespace {

// The two data members are probes: m_nValue shows that the constructor ran on an object made by
// name, and s_nTexts counts calls of toString across all Widgets.
class Widget : public ObjectRefCount {
    LARK_DECLARE_CLASS(Widget)
public:
    Widget() : m_nValue(7) {}
    String toString() const override {
        ++s_nTexts;
        return String("widget");
    }
    int m_nValue;
    static inline int s_nTexts = 0;
};

// Declares no class descriptor of its own, so it inherits Widget's while being at least 40 bytes
// larger than the size that descriptor was set up for.
class BigWidget : public Widget {
public:
    char m_extra[40] = {};
};

}  // namespace

LARK_IMPLEMENT_CLASS(Widget, ObjectRefCount)

TEST(ClassTest, LibraryClassesAreRegistered) {
    IRuntime* runtime = globalRuntime();
    for (const char* name : {"Object", "ObjectRefCount", "CodeObject", "Throwable", "Exception", "MissingResourceException",
                             "ConstCharArray", "Vector", "HashTableString"})
        EXPECT_NE(runtime->findClass(String(name)), nullptr) << name;
    EXPECT_EQ(runtime->findClass(String("Thread")), nullptr);
    EXPECT_EQ(runtime->findClass(String("NoSuchClass")), nullptr);
    // An unknown name yields a null pointer object, so callers test isNull() and need no exception
    // handling.
    EXPECT_TRUE(runtime->createObject(String("NoSuchClass")).isNull());
}

TEST(ClassTest, CreateByNameCountsObjects) {
    Widget::registerClass();
    int before = Widget::s_class.getObjectCount();
    SmartObject<Object> object = globalRuntime()->createObject(String("Widget"));
    ASSERT_FALSE(object.isNull());
    // The smart pointer holds the sole reference, which is why assigning nullptr to it below
    // destroys the object and brings the count back.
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
    // Same name as Widget but another descriptor. The registry tells the two refusals apart: the
    // same descriptor offered again, and a different one under a taken name, each with its own
    // trace line.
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
    // These stay unreleased until after deregistration, so the report has three objects to list.
    Widget* live[3] = {new Widget, new Widget, new Widget};
    {
        // The report names each object by its class and never asks the
        // object for its text, which may read objects already gone.
        int texts = Widget::s_nTexts;
        TraceCapture trace;
        Widget::deregisterClass();
        std::string text = trace.lines();
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // report opens with the line.
        EXPECT_EQ(text.rfind("Widget terminating : 3 objects\n", 0), 0u) << text;
        EXPECT_NE(text.find("Element Size = "), std::string::npos);
        EXPECT_NE(text.find("\tObject : Widget, 1, 0x"), std::string::npos) << text;
        EXPECT_EQ(Widget::s_nTexts, texts);
        EXPECT_NE(text.find("Number of leaks = 3\n"), std::string::npos);
    }
    EXPECT_EQ(globalRuntime()->findClass(String("Widget")), nullptr);
    // The count was read while Widget was registered and is the same afterwards: deregistering
    // removes the name from lookup but does not shrink the class count.
    EXPECT_EQ(globalRuntime()->getClassCount(), count);
    // The descriptor is static and goes on counting after deregistration. These releases take it
    // back to zero, so the second round below has nothing to report.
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
    // The pool can still be missing if no Widget was allocated from it before, for example when
    // this test runs alone; the null check must come first.
    EXPECT_TRUE(pool == nullptr || !pool->isElement(big));
    EXPECT_EQ(Widget::s_class.getObjectCount(), before + 1);
    big->Release();
    EXPECT_EQ(Widget::s_class.getObjectCount(), before);
}

TEST(ClassTest, ElementsPerBlockFromPages) {
    struct Case { int objectSize, stored, expected; };
    // A stored -1 means the number is worked out from the object size, so 12 bytes give 338. Other
    // values are returned as stored, including 0: a 100-byte class keeps 10 or 0.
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
    // Unlike in Java, FileNotFoundException does not descend from IOException here.
    EXPECT_FALSE(FileNotFoundException::s_class.isDerivedFrom(&IOException::s_class));
    ClassHelper orphan;
    orphan.init(String("Orphan"), String("NotRegisteredAnywhere"), 8, nullptr);
    // The base is known by name only. When that name is not registered the chain ends at once, so
    // the class does not even count as derived from Object.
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
    // createInstance hands back a raw pointer whose reference belongs to the caller, so it must be
    // released by hand.
    static_cast<ICharArray*>(array)->Release();
    EXPECT_TRUE(runtime->createObject(String("ConstCharArray")).isNull());
}

TEST(ClassTest, CodeObjectsGetTheirOuter) {
    // Declared before inner so that it is destroyed after it, and the outer pointer stays valid
    // for the inner object's whole life.
    Object outer;
    SmartObject<CodeObject> inner = globalRuntime()->createCodeObject(String("CodeObject"), &outer);
    ASSERT_FALSE(inner.isNull());
    EXPECT_EQ(inner->getOuter(), static_cast<IUnknown*>(&outer));
    EXPECT_EQ(inner->getRefCount(), 1);
}

TEST(ClassTest, CollectionClassesRegisterInTheirFixedOrder) {
    IRuntime* runtime = globalRuntime();
    const char* const order[] = {"CollectionBase", "VectorHelper", "LinkedListHelper", "HashTableHelper",
                                 "Vector", "VectorString", "VectorObject", "OrderedVector", "SparseArray",
                                 "LinkedList", "LinkedListObject", "LinkedListString", "HashTable",
                                 "HashTableString", "HashTableMapString", "HashTableStringString"};
    int first = -1;
    for (int i = 0; i < runtime->getClassCount(); ++i)
        if (runtime->getClassAt(i)->getClassName().equals(String(order[0]))) first = i;
    ASSERT_GE(first, 0);
    for (int k = 0; k < 16; ++k)
        EXPECT_STREQ(runtime->getClassAt(first + k)->getClassName().c_str(), order[k]) << k;
    // Collections come after the reflection core's classes and before Date.
    EXPECT_STREQ(runtime->getClassAt(first - 1)->getClassName().c_str(), "DataObject");
    EXPECT_STREQ(runtime->getClassAt(first + 16)->getClassName().c_str(), "Date");
    SmartObject<Object> table = runtime->createObject(String("HashTableStringString"));
    ASSERT_FALSE(table.isNull());
    EXPECT_STREQ(table->toString().c_str(), "Map String to String Size = 0");
    EXPECT_TRUE(runtime->isKindOf(table.get(), String("HashTableHelper")));
}

TEST(ClassTest, RegistryListsItsTables) {
    IRuntime* runtime = globalRuntime();
    LinkedList classes;
    runtime->getClasses(&classes);
    int count = 0;
    bool sawVector = false;
    // getNext moves pos on to the following entry, so the loop header only counts.
    for (__Position* pos = classes.getFirstEntry(); pos; ++count) {
        IClass* cls = static_cast<IClass*>(classes.getNext(pos));
        EXPECT_EQ(runtime->findClass(cls->getClassName()), cls);
        sawVector = sawVector || cls == &Vector::s_class;
    }
    EXPECT_TRUE(sawVector);
    int walked = 0;
    runtime->forEachClass([](IClass*, void* param) { ++*static_cast<int*>(param); }, &walked);
    EXPECT_EQ(walked, count);

    LinkedListString names;
    runtime->getIIDNames(&names);
    EXPECT_GE(names.size(), 28);
    EXPECT_NE(names.find(String("InputStream"), nullptr), nullptr);

    // A map whose class is not registered is kept by name.
    static const InterfaceMapEntry rows[] = {{&IID_InputStream, 0}, {&IID_OutputStream, 8}, {nullptr, -1}};
    static InterfaceMap map("UnregisteredStreamPair", nullptr, rows);
    map.registerInterfaceMap();
    LinkedList maps;
    runtime->getInterfaceMaps(&maps);
    EXPECT_NE(maps.find(&map, nullptr), nullptr);
    LinkedListString interfaces;
    map.getInterfaceNames(&interfaces);
    EXPECT_EQ(interfaces.size(), 2);
    EXPECT_STREQ(interfaces.getFirst().c_str(), "InputStream");
    EXPECT_STREQ(interfaces.getLast().c_str(), "OutputStream");
    runtime->deregisterInterfaceMap(&map);
}

namespace {
// Used by one test only, so its pool does not exist until the threads start and its count can be
// checked as exactly 8.
class Racer : public ObjectRefCount {
    LARK_DECLARE_CLASS(Racer)
};
}  // namespace
LARK_IMPLEMENT_CLASS(Racer, ObjectRefCount)

// The first objects of a class made on several threads at once share one pool.
TEST(ClassTest, FirstAllocationsRaceForOnePool) {
    std::vector<std::thread> threads;
    std::vector<Racer*> made(8, nullptr);
    // The vector already has its 8 slots and each thread writes just its own, so no lock is
    // needed; t is captured by value because the loop changes it.
    for (int t = 0; t < 8; ++t) threads.emplace_back([t, &made] { made[t] = new Racer; });
    for (auto& thread : threads) thread.join();
    FixedMemory* pool = Racer::s_class.getAllocator();
    ASSERT_NE(pool, nullptr);
    // Had two threads each made a pool, some object would lie outside the one the descriptor kept.
    for (Racer* r : made) EXPECT_TRUE(pool->isElement(r));
    EXPECT_EQ(Racer::s_class.getObjectCount(), 8);
    for (Racer* r : made) r->Release();
}

}  // namespace ClassTestLocal
