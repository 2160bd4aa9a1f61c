// The debugger model: breakpoints by file, the named lists of the panes,
// variable paths, the interface's registered name, and the model saved and
// read back as the settings file keeps it.
#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "debug/DebuggerRecords.h"
#include "debug/ObjectDebugger.h"
#include "lang/StringBuffer.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

namespace DebuggerModelTestLocal {

namespace {

// A String whose c_str() is null reads as "", because building a std::string from a null pointer
// is undefined. The length is not passed, so the text ends at the first NUL byte.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Keeps the items in the order given. names({}) gives an empty list, not a null one, so the tests
// can tell the two apart when they call setModule.
SmartObject<VectorString> names(std::initializer_list<const char*> items) {
    SmartObject<VectorString> list = makeObject<VectorString>();
    for (const char* item : items) list->add(String(item));
    return list;
}

// GoogleTest builds a new fixture for each test, so each one starts with its own empty model and
// no breakpoint carries over.
class DebuggerModelTest : public ::testing::Test {
protected:
    // Runs before every test body but after m_model is constructed, so registration is repeated
    // within one process and has to tolerate that.
    void SetUp() override { registerDebuggerModelClasses(); }
    SmartObject<ObjectDebugger> m_model = makeObject<ObjectDebugger>();
};

// The return value tells which way the toggle went: true when the line was added, false when it
// was removed.
TEST_F(DebuggerModelTest, TogglingALineTwiceAddsThenRemovesAndKeepsTheFile) {
    const String file("C:\\src\\Foo.java");
    EXPECT_TRUE(m_model->toggleBreakpoint(file, String("Foo"), 12));
    FileBreakpoints* breakpoints = m_model->getFileBreakpoints(file);
    ASSERT_TRUE(breakpoints);
    ASSERT_EQ(breakpoints->getCount(), 1);
    EXPECT_EQ(breakpoints->getBreakpoint(0)->m_line, 12);
    EXPECT_EQ(text(breakpoints->getBreakpoint(0)->m_strObject), "Foo");
    EXPECT_TRUE(breakpoints->getBreakpoint(0)->m_enabled);
    EXPECT_FALSE(m_model->toggleBreakpoint(file, String("Foo"), 12));
    // Comparing the pointers shows that the emptied record is the same object and not a new one.
    // hasBreakpoints() therefore stays true with a count of 0: it does not mean that a breakpoint
    // is set.
    ASSERT_EQ(m_model->getFileBreakpoints(file), breakpoints) << "the file keeps an empty record";
    EXPECT_EQ(breakpoints->getCount(), 0);
    EXPECT_TRUE(m_model->hasBreakpoints());
}

TEST_F(DebuggerModelTest, AnotherObjectNameOnTheSameLineStillRemovesIt) {
    const String file("/src/Foo.java");
    m_model->toggleBreakpoint(file, String("Foo"), 7);
    m_model->toggleBreakpoint(file, String("Foo"), 9);
    EXPECT_FALSE(m_model->toggleBreakpoint(file, String("Other"), 7));
    FileBreakpoints* breakpoints = m_model->getFileBreakpoints(file);
    ASSERT_EQ(breakpoints->getCount(), 1);
    EXPECT_EQ(breakpoints->getBreakpoint(0)->m_line, 9);
}

TEST_F(DebuggerModelTest, FileNamesCompareExactly) {
    m_model->toggleBreakpoint(String("/src/Foo.java"), String("Foo"), 3);
    EXPECT_FALSE(m_model->getFileBreakpoints(String("/src/foo.java")));
    EXPECT_FALSE(m_model->getFileBreakpoints(String("/src//Foo.java")));
    EXPECT_TRUE(m_model->toggleBreakpoint(String("/src/foo.java"), String("foo"), 3));
    // One record for each of the two spellings that were toggled. The failed lookups above added
    // none, or the doubled slash would have made a third.
    EXPECT_EQ(m_model->getFileCount(), 2);
}

// The settings file keeps the files and lists; the index is built again
// from them after a restart.
TEST_F(DebuggerModelTest, BreakpointsAndListsComeBackAfterARestart) {
    m_model->toggleBreakpoint(String("/work/Foo.java"), String("Foo"), 12);
    m_model->toggleBreakpoint(String("/work/Foo.java"), String("Foo"), 20);
    m_model->toggleBreakpoint(String("/work/Bar.java"), String("Bar"), 4);
    // The list is stored under the same string as a file's breakpoints, and both must come back
    // separately.
    m_model->setModule(String("/work/Foo.java"), names({"count", "name"}).get());
    LoadedArchive loaded = loadArchive(archiveBytes(m_model.get(), "mirovexSettings.set"), "mirovexSettings.set");
    ASSERT_EQ(loaded.cause, 0);
    // static_cast checks nothing at run time, so the class is tested before the cast below.
    ASSERT_TRUE(loaded.object && ObjectDebugger::s_class.isKindOf(loaded.object.get()));
    auto* restarted = static_cast<ObjectDebugger*>(loaded.object.get());
    FileBreakpoints* foo = restarted->getFileBreakpoints(String("/work/Foo.java"));
    ASSERT_TRUE(foo);
    ASSERT_EQ(foo->getCount(), 2);
    // Breakpoints come back in the order they were added: 12 at index 0, 20 at index 1.
    EXPECT_EQ(foo->getBreakpoint(1)->m_line, 20);
    EXPECT_EQ(text(foo->getBreakpoint(1)->m_strObject), "Foo");
    ASSERT_TRUE(restarted->getFileBreakpoints(String("/work/Bar.java")));
    VectorString* list = restarted->getModule(String("/work/Foo.java"));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2);
    EXPECT_EQ(text(list->get(1)), "name");
    EXPECT_EQ(restarted->getDebugger(), nullptr) << "the running debugger is never saved";
    EXPECT_FALSE(restarted->toggleBreakpoint(String("/work/Foo.java"), String("Foo"), 12));
}

// An empty list and a null one both remove the name. Removing "watch" leaves the table in place
// for "locals"; removing that too drops the table, and the saved model reads back without one.
TEST_F(DebuggerModelTest, AnEmptyListRemovesItsNameAndTheLastNameTheTable) {
    EXPECT_EQ(m_model->getModule(String("watch")), nullptr);
    m_model->setModule(String("watch"), names({"x"}).get());
    m_model->setModule(String("locals"), names({"y"}).get());
    m_model->setModule(String("watch"), names({}).get());
    EXPECT_EQ(m_model->getModule(String("watch")), nullptr);
    EXPECT_TRUE(m_model->hasModules());
    m_model->setModule(String("locals"), nullptr);
    EXPECT_FALSE(m_model->hasModules()) << "no table is left to be saved";
    std::string bytes = archiveBytes(m_model.get(), "a");
    LoadedArchive loaded = loadArchive(bytes, "a");
    ASSERT_TRUE(loaded.object);
    EXPECT_FALSE(static_cast<ObjectDebugger*>(loaded.object.get())->hasModules());
}

// The path joins the names from the outermost parent down, so y under x under p gives p.x.y. The
// qualified name is appended to the caller's buffer and puts package and class in front:
// pkg.Foo.p.
TEST_F(DebuggerModelTest, VariablePathsFollowTheParents) {
    SmartObject<VarName> p = makeObject<VarName>();
    p->m_strName = "p";
    p->m_strPackage = "pkg";
    p->m_strClass = "Foo";
    EXPECT_EQ(text(VarName::getPath(p.get())), "p") << "package and class are not part of the path";
    SmartObject<VarName> x = makeObject<VarName>();
    x->m_strName = "x";
    x->m_parent = p.get();
    SmartObject<VarName> y = makeObject<VarName>();
    y->m_strName = "y";
    y->m_parent = x.get();
    EXPECT_EQ(text(VarName::getPath(y.get())), "p.x.y");
    StringBuffer qualified;
    VarName::appendQualifiedName(p.get(), qualified);
    EXPECT_EQ(text(qualified.toString()), "pkg.Foo.p");
}

TEST_F(DebuggerModelTest, TheInterfaceIsRegisteredByName) {
    const IID* found = globalRuntime()->findIID(String("IDebugger"));
    ASSERT_TRUE(found);
    // Compared by value, since the registry may hold its own copy of the identifier.
    EXPECT_TRUE(isEqualIID(found, &IID_IDebugger));
    // Pins the first field and the last byte as literals. The comparison above would still pass if
    // the constant changed, as both sides could change together.
    EXPECT_EQ(IID_IDebugger.Data1, 0x80B23660u);
    EXPECT_EQ(IID_IDebugger.Data4[7], 0x3C);
}

TEST_F(DebuggerModelTest, TheProcessWideModelIsOneObject) {
    ObjectDebugger* model = globalObjectDebugger();
    ASSERT_TRUE(model);
    EXPECT_EQ(globalObjectDebugger(), model);
}

TEST_F(DebuggerModelTest, RecordsHaveTheirFieldTablesInOrder) {
    // A class without a field table gives an empty list, so the comparison fails instead of
    // dereferencing null.
    auto fieldNames = [](IClass* cls) {
        std::vector<std::string> found;
        ObjectFields* fields = cls->getFields();
        for (int i = 0; fields && i < fields->getFieldCount(); ++i) found.push_back(text(fields->getField(i)->m_name));
        return found;
    };
    // Vector equality covers count, spelling and order, so adding, renaming or moving a field in
    // the table means changing this list too.
    EXPECT_EQ(fieldNames(&CallStackItem::s_class),
              (std::vector<std::string>{"m_index", "m_address", "m_strModuleName", "m_strClassName", "m_strMethodName",
                                        "m_params", "m_strPath", "m_strFileName", "m_line"}));
    EXPECT_EQ(fieldNames(&ObjectDebugger::s_class),
              (std::vector<std::string>{"m_modules", "m_files", "m_filesIndex", "m_debugger"}));
    EXPECT_EQ(fieldNames(&VarName::s_class), (std::vector<std::string>{"m_strPackage", "m_strClass", "m_strName", "m_parent"}));
    // The casts give the braced list a single element type. Each class must be found under its own
    // name as the very same object, not merely an equal one.
    for (IClass* cls : {static_cast<IClass*>(&Breakpoint::s_class), static_cast<IClass*>(&FileBreakpoints::s_class),
                        static_cast<IClass*>(&ObjectDebugger::s_class), static_cast<IClass*>(&SuspendedState::s_class),
                        static_cast<IClass*>(&CallStackItem::s_class), static_cast<IClass*>(&ThreadData::s_class),
                        static_cast<IClass*>(&VarName::s_class), static_cast<IClass*>(&VarDataBase::s_class),
                        static_cast<IClass*>(&VarDataObject::s_class), static_cast<IClass*>(&VarDataOther::s_class)})
        EXPECT_EQ(globalRuntime()->findClass(cls->getClassName()), cls) << text(cls->getClassName());
}

}  // namespace

}  // namespace DebuggerModelTestLocal
