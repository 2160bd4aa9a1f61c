#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "reflect/Namespace.h"
#include "reflect/ObjectFields.h"
#include "reflect/Type.h"
#include "TempDir.h"

namespace NamespaceTestLocal {

namespace {

// Namespaces and their records stay registered for the process's life, so
// a test run again names its own: "<base>" the first time, "<base><n>" after.
String runName(const char* base, int& runs) {
    std::string name = base;
    if (runs++ > 0) name += std::to_string(runs);
    return String(name.c_str());
}

SmartObject<Enum> newEnum(const char* name) {
    SmartObject<Enum> e = makeObject<Enum>();
    e->m_name = String(name);
    return e;
}

TEST(NamespaceTest, NamedNamespacesAreMadeOnRequest) {
    EXPECT_EQ(Namespace::getNamespace(String("NamespaceTest.Absent"), false), nullptr);
    Namespace* made = Namespace::getNamespace(String("NamespaceTest.Made"), true);
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->toString().c_str(), "NamespaceTest.Made");
    EXPECT_EQ(Namespace::getNamespace(String("NamespaceTest.Made"), false), made);
    EXPECT_EQ(Namespace::getNamespace(String("NamespaceTest.Made"), true), made);
    EXPECT_TRUE(Namespace::s_global->m_name.isEmpty());
    EXPECT_NE(Namespace::getNamespace(String(""), false), Namespace::s_global);
    EXPECT_EQ(Namespace::getType(String("int")), nullptr);
}

// A namespace refers to its records' tables without holding them: the
// declaring code keeps them, as a format keeps its record definitions.
TEST(NamespaceTest, RecordsLandInTheirNamespace) {
    static int s_runs = 0;
    const String space = runName("NamespaceTest.Format", s_runs);
    static std::vector<SmartObject<ObjectFields>> s_kept;
    SmartObject<ObjectFields> first = makeObject<ObjectFields>();
    first->m_name = String("NamespaceTestRecord");
    first->setNamespace(space);
    first->addInteger(String("a"), 0);
    first->registerTypeRecord();
    SmartObject<ObjectFields> second = makeObject<ObjectFields>();
    second->m_name = String("NamespaceTestRecord");
    second->setNamespace(space);
    second->registerTypeRecord();
    s_kept.push_back(first);
    s_kept.push_back(second);

    Namespace* format = Namespace::getNamespace(space, false);
    ASSERT_TRUE(format);
    EXPECT_EQ(format->findRecord(String("NamespaceTestRecord")), first.get());
    EXPECT_EQ(Namespace::s_global->findRecord(String("NamespaceTestRecord")), nullptr);
    EXPECT_EQ(format->m_objects->size(), 1);
    EXPECT_EQ(format->findType(String("NamespaceTestRecord"))->m_def, first.get());

    SmartObject<Namespace> nested = makeObject<Namespace>();
    nested->m_name = String("Inner");
    format->addNamespace(nested);
    format->addNamespace(nested);
    EXPECT_EQ(format->m_objects->size(), 2);
    EXPECT_EQ(format->findNamespace(String("Inner")), nested.get());
    EXPECT_EQ(format->findType(String("Inner")), nullptr);
    EXPECT_EQ(format->findNamespace(String("NamespaceTestRecord")), nullptr);
    EXPECT_EQ(format->findRecord(String("Nothing")), nullptr);
}

// A table that goes before the record types naming it (a file's tables,
// the static tables of a format at process end) leaves no type pointing
// at its storage: the namespace's type and a field's type fall back to
// their own names, and the namespace no longer finds the table.
TEST(NamespaceTest, RecordTypesForgetATableThatGoes) {
    static int s_runs = 0;
    const String space = runName("NamespaceTest.Gone", s_runs);
    SmartObject<ObjectFields> table = makeObject<ObjectFields>();
    table->m_name = String("NamespaceTestGone");
    table->setNamespace(space);
    table->addInteger(String("a"), 0);
    table->registerTypeRecord();
    Namespace* format = Namespace::getNamespace(space, false);
    ASSERT_TRUE(format);
    SmartObject<TypeRecord> listed(format->findType(String("NamespaceTestGone")));
    ASSERT_TRUE(listed);
    SmartObject<ObjectFields> holder = makeObject<ObjectFields>();
    holder->addRecord(String("inner"), table.get(), 0);
    SmartObject<TypeBase> fieldType(holder->getField(String("inner"))->m_type);
    ASSERT_TRUE(TypeRecord::s_class.isKindOf(fieldType.get()));
    EXPECT_STREQ(listed->toString().c_str(), "NamespaceTestGone");

    table = SmartObject<ObjectFields>();
    EXPECT_EQ(listed->m_def, nullptr);
    EXPECT_EQ(static_cast<TypeRecord*>(fieldType.get())->m_def, nullptr);
    EXPECT_EQ(format->findRecord(String("NamespaceTestGone")), nullptr);
    EXPECT_STREQ(listed->toString().c_str(), listed->m_name.c_str());
}

TEST(NamespaceTest, EnumsReplaceByName) {
    SmartObject<Namespace> ns = makeObject<Namespace>();
    SmartObject<Enum> a = newEnum("Kind"), b = newEnum("Kind");
    a->addValue(String("x"), 1);
    b->addValue(String("y"), 2);
    EXPECT_TRUE(a->equals(b));  // the name is the key
    EXPECT_EQ(ns->getEnum(String("Kind")), nullptr);
    ns->addEnum(a);
    ns->addEnum(b);
    EXPECT_EQ(ns->getEnum(String("Kind")), b.get());
    EXPECT_EQ(a->getRefCount(), 1);
    EXPECT_EQ(b->getRefCount(), 2);
    EXPECT_FALSE(a->equals(newEnum("Other")));
    a->setNamespace(String("NamespaceTest.Enums"));
    EXPECT_EQ(a->m_ns, Namespace::getNamespace(String("NamespaceTest.Enums"), false));
}

TEST(NamespaceTest, EnumValuesAndNames) {
    SmartObject<Enum> e = newEnum("Bits");
    EXPECT_EQ(e->getValue(String("anything")), -1);
    EXPECT_EQ(e->getValueCount(), 0);
    EXPECT_TRUE(e->getFlags(1).isEmpty());
    e->addValue(String("one"), 1);
    e->addValue(String("two"), 2);
    e->addValue(String("four"), 4);
    EXPECT_EQ(e->getValue(String("two")), 2);
    EXPECT_EQ(e->getValue(String("unknown")), 0);
    EXPECT_STREQ(e->getName(4).c_str(), "four");
    EXPECT_TRUE(e->getName(3).isEmpty());
    EXPECT_STREQ(e->getFlags(5).c_str(), "one | four");
    EXPECT_TRUE(e->getFlags(8).isEmpty());
    EXPECT_TRUE(e->getFlags(0).isEmpty());
    EXPECT_TRUE(e->getFlags(5, String(", ")).isEmpty());
    EXPECT_STREQ(e->toString().c_str(), "Bits");

    SmartObject<Enum> same = newEnum("Same");
    same->addValue(String("A"), 1);
    same->addValue(String("B"), 1);
    EXPECT_STREQ(same->getName(1).c_str(), "B");
    EXPECT_EQ(same->getValue(String("A")), 1);
    EXPECT_EQ(same->getValueCount(), 2);
    same->addValue(String("neg"), -5);
    EXPECT_EQ(same->getValue(String("neg")), -5);
    EXPECT_STREQ(same->getName(-5).c_str(), "neg");
}



// A namespace read from a file may come without its member list (a null
// reference stored for it): it is destroyed and extended like any other.
TEST(NamespaceTest, ANamespaceReadWithoutMembersStaysUsable) {
    TempDir dir;
    String path((dir.path() + "/ns.src").c_str());
    SmartObject<Namespace> stored = makeObject<Namespace>();
    stored->m_name = String("NamespaceTest.Bare");
    stored->m_objects->Release();
    stored->m_objects = nullptr;
    ASSERT_TRUE(DataObject::saveObject(stored.get(), path));
    SmartObject<Object> loaded = DataObject::loadObject(&Namespace::s_class, path);
    ASSERT_TRUE(loaded);
    Namespace* ns = static_cast<Namespace*>(loaded.get());
    EXPECT_EQ(ns->m_objects, nullptr);
    SmartObject<Namespace> inner = makeObject<Namespace>();
    inner->m_name = String("inner");
    ns->addNamespace(inner.get());
    ASSERT_NE(ns->m_objects, nullptr);
    EXPECT_EQ(ns->m_objects->size(), 1);
}

}  // namespace

}  // namespace NamespaceTestLocal
