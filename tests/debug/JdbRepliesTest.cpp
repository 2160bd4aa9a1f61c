// The readers of jdb's reply lines, on lines as JDK 17's jdb prints them
// and in their older forms.
#include <gtest/gtest.h>

#include "debug/jdb/JdbReplies.h"

namespace JdbRepliesTestLocal {

namespace {

// A String may hand back a null pointer, from which a std::string must not be built, so null
// becomes "". The checks below therefore can't tell a null String from an empty one.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

class JdbRepliesTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so the registration is repeated when several tests
    // share one process and has to tolerate that.
    void SetUp() override { registerJavaThreadDataClass(); }
};

TEST_F(JdbRepliesTest, FramesOfWhere) {
    // The dotted name is split at its last dot, so "pkg.Foo.bar" gives class "pkg.Foo" and method
    // "bar". The colon inside the parentheses parts the file from the line.
    SmartObject<CallStackItem> frame = parseFrameLine(String("  [2] pkg.Foo.bar (Foo.java:40)"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->m_index, 2);
    EXPECT_EQ(text(frame->m_strClassName), "pkg.Foo");
    EXPECT_EQ(text(frame->m_strMethodName), "bar");
    EXPECT_EQ(text(frame->m_strFileName), "Foo.java");
    EXPECT_EQ(frame->m_line, 40);
    // A frame line carries no address, so the field stays 0.
    EXPECT_EQ(frame->m_address, 0u);

    frame = parseFrameLine(String("  [3] Foo.run (native method)"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(text(frame->m_strFileName), "(native");
    // With no number in the parentheses the line is -1, which can't be mistaken for a real source
    // line.
    EXPECT_EQ(frame->m_line, -1);

    frame = parseFrameLine(String("  [1] main"));
    ASSERT_TRUE(frame);
    // A name without a dot is taken wholly as the method, and the class stays empty.
    EXPECT_EQ(text(frame->m_strMethodName), "main");
    EXPECT_EQ(text(frame->m_strClassName), "");

    // Refused with an empty pointer: an empty line, a bracket cut short, an index that is no
    // number, an index with nothing after it, and jdb's prompt, where the bracket isn't the first
    // thing on the line.
    for (const char* bad : {"", "  [", "  [x] Foo.bar (Foo.java:1)", "  [1]", "main[1] "})
        EXPECT_FALSE(parseFrameLine(String(bad))) << bad;
}

// One line of jdb and the parts expected from it; an empty string stands for a part the line
// lacks.
struct ThreadLineCase {
    const char* line;
    int id;
    const char* className;
    const char* name;
    const char* state;
    const char* subState;
};

// Lines as JDK 17's jdb pads them (the names to the longest one), and the
// older forms without a state.
TEST_F(JdbRepliesTest, ThreadsOfThreads) {
    // Thread names may hold blanks, commas and even the words of a state, so the state has to be
    // found at the end of the line: "still running       zombie" is the name "still running" in
    // state "zombie". In "7  not started" the state takes all the text and the name is empty. Ids
    // are read as decimal or, after 0x, as hex: 0x1a is 16 + 10 = 26. The last case has no state,
    // and ", daemon" is dropped from its name, while the comma in "Blocked, on lock" is kept.
    const ThreadLineCase cases[] = {
        {"  (java.lang.Thread)1                           main                running (at breakpoint)", 1,
         "java.lang.Thread", "main", "running", "at breakpoint"},
        {"  (java.lang.ref.Reference$ReferenceHandler)366 Reference Handler   running", 366,
         "java.lang.ref.Reference$ReferenceHandler", "Reference Handler", "running", ""},
        {"  (java.lang.ref.Finalizer$FinalizerThread)367  Finalizer           cond. waiting", 367,
         "java.lang.ref.Finalizer$FinalizerThread", "Finalizer", "cond. waiting", ""},
        {"  (java.lang.Thread)365                         Notification Thread running", 365, "java.lang.Thread",
         "Notification Thread", "running", ""},
        {"  (java.lang.Thread)516                         Blocked, on lock    waiting in a monitor", 516,
         "java.lang.Thread", "Blocked, on lock", "waiting in a monitor", ""},
        {"  (java.lang.Thread)514                         Sleepy worker       sleeping (at breakpoint)", 514,
         "java.lang.Thread", "Sleepy worker", "sleeping", "at breakpoint"},
        {"  (java.lang.Thread)9 still running       zombie", 9, "java.lang.Thread", "still running", "zombie", ""},
        {"  (java.lang.Thread)7  not started", 7, "java.lang.Thread", "", "not started", ""},
        {"  (java.lang.Thread)0x1 main running", 1, "java.lang.Thread", "main", "running", ""},
        {"  (java.lang.Thread)0x1a worker, daemon", 26, "java.lang.Thread", "worker", "", ""},
    };
    for (const ThreadLineCase& c : cases) {
        // The thread's line doesn't name its group, so the caller passes it in, as learnt from the
        // heading above the threads.
        SmartObject<JavaThreadData> thread = parseThreadLine(String(c.line), String("main"));
        ASSERT_TRUE(thread) << c.line;
        EXPECT_EQ(thread->m_id, c.id) << c.line;
        EXPECT_EQ(text(thread->m_strClassName), c.className) << c.line;
        EXPECT_EQ(text(thread->m_strName), c.name) << c.line;
        EXPECT_EQ(text(thread->m_strState), c.state) << c.line;
        EXPECT_EQ(text(thread->m_strSubState), c.subState) << c.line;
        EXPECT_EQ(text(thread->m_strGroup), "main") << c.line;
        EXPECT_EQ(thread->m_priority, 0) << "jdb's line has no priority: " << c.line;
    }
    // Refused: a group heading, a class name without its closing parenthesis, an id that is no
    // number, and a line with neither class nor id.
    for (const char* bad : {"Group main:", "  (java.lang.Thread", "  (java.lang.Thread)zz main", "  ()"})
        EXPECT_FALSE(parseThreadLine(String(bad))) << bad;
    EXPECT_FALSE(isThreadLine(String("Group system:")));
}

TEST_F(JdbRepliesTest, GroupHeadingsOfThreads) {
    String group;
    EXPECT_TRUE(parseThreadGroupLine(String("Group InnocuousThreadGroup:"), group));
    EXPECT_EQ(text(group), "InnocuousThreadGroup");
    // Everything between "Group " and the closing colon is the name, blanks included.
    EXPECT_TRUE(parseThreadGroupLine(String("Group my group:"), group));
    EXPECT_EQ(text(group), "my group");
    // An empty name, a missing colon, a thread's line and a word that merely starts with "Group"
    // are no headings. Only the returned false is checked here, not what the group then holds.
    for (const char* other : {"Group :", "Group main", "  (java.lang.Thread)1 main running", "Groups x:", ""})
        EXPECT_FALSE(parseThreadGroupLine(String(other), group)) << other;
}

// A thread is looked up by name and group together; a priority of -1 means that no entry matches.
struct PriorityCase {
    const char* name;
    const char* group;
    int priority;
};

// The text of a set of threads as JDK 17 writes it (and the form of later
// JDKs, which put the thread's number first).
TEST_F(JdbRepliesTest, PrioritiesFromTheTextOfThreads) {
    // Entries are parted by ", ", which also occurs inside the name "Blocked, on lock", so cutting
    // the text at commas would break that entry. The group "main2" begins like "main", which a
    // match on the start of the group alone would confuse.
    const String listing(
        " java.lang.Thread.getAllStackTraces().keySet().toString() = \"[Thread[Finalizer,8,system], "
        "Thread[Reference Handler,10,system], Thread[main,5,main], Thread[Blocked, on lock,5,main], "
        "Thread[Sleepy worker,3,main], Thread[#21,Common-Cleaner,8,InnocuousThreadGroup], Thread[x,11,main2]]\"");
    // Name and group must both match in full: "Sleepy" and "Blocked" only begin a name and give
    // -1, as does "main" in group "system". The "#21," before Common-Cleaner is not part of its
    // name. The 11 of "x" comes back as written, though Java's priorities end at 10.
    const PriorityCase cases[] = {
        {"Finalizer", "system", 8},
        {"Reference Handler", "system", 10},
        {"main", "main", 5},
        {"Blocked, on lock", "main", 5},
        {"Sleepy worker", "main", 3},
        {"Common-Cleaner", "InnocuousThreadGroup", 8},
        {"x", "main2", 11},
        {"main", "system", -1},
        {"Sleepy", "main", -1},
        {"Blocked", "main", -1},
        {"nobody", "main", -1},
        {"", "main", -1},
    };
    for (const PriorityCase& c : cases)
        EXPECT_EQ(findThreadPriority(listing, String(c.name), String(c.group)), c.priority) << c.name;
    EXPECT_EQ(findThreadPriority(String(), String("main"), String("main")), -1);
    EXPECT_EQ(findThreadPriority(String("Thread[main,"), String("main"), String("main")), -1);
    // An entry without its closing bracket doesn't count, even when its number and group can be
    // read, since the group might have gone on.
    EXPECT_EQ(findThreadPriority(String("Thread[main,5,main"), String("main"), String("main")), -1);
}

TEST_F(JdbRepliesTest, VariableNames) {
    // Parts are taken from the right: the last is the variable, the one before it the class, and
    // what remains is the package, which may hold dots itself, as "a.b" does below.
    SmartObject<VarName> name = parseVarName(String("pkg.Foo.count"));
    EXPECT_EQ(text(name->m_strPackage), "pkg");
    EXPECT_EQ(text(name->m_strClass), "Foo");
    EXPECT_EQ(text(name->m_strName), "count");
    // Blanks around the name are dropped before it is split.
    name = parseVarName(String(" a.b.Foo.count "));
    EXPECT_EQ(text(name->m_strPackage), "a.b");
    name = parseVarName(String("k"));
    EXPECT_EQ(text(name->m_strName), "k");
    EXPECT_EQ(text(name->m_strClass), "");
}

TEST_F(JdbRepliesTest, LocalsLines) {
    SmartObject<VarDataBase> value = parseVariable(nullptr, String("k = 7"));
    // The kind is checked before the unchecked static_cast that follows; ASSERT ends the test here
    // if the parser chose another class.
    ASSERT_TRUE(value && VarDataOther::s_class.isKindOf(value.get()));
    EXPECT_EQ(text(value->m_varName->m_strName), "k");
    EXPECT_EQ(text(static_cast<VarDataOther*>(value.get())->m_strValue), "7");

    value = parseVariable(nullptr, String("f = instance of Foo(id=421)"));
    ASSERT_TRUE(value && VarDataObject::s_class.isKindOf(value.get()));
    // A plain pointer into what value holds. It must be fetched again after value is assigned
    // anew, because the old object may be freed then.
    auto* object = static_cast<VarDataObject*>(value.get());
    EXPECT_EQ(text(object->m_strTypeClassName), "Foo");
    EXPECT_EQ(text(object->m_strTypePackage), "");
    EXPECT_EQ(object->m_id, 421);

    // The blank before "(id=" is optional. The array's "[0]" stays with the class name, and the
    // package ends at the last dot.
    value = parseVariable(nullptr, String("args = instance of java.lang.String[0] (id=424)"));
    ASSERT_TRUE(value && VarDataObject::s_class.isKindOf(value.get()));
    object = static_cast<VarDataObject*>(value.get());
    EXPECT_EQ(text(object->m_strTypePackage), "java.lang");
    EXPECT_EQ(text(object->m_strTypeClassName), "String[0]");
    EXPECT_EQ(object->m_id, 424);

    value = parseVariable(nullptr, String("s = \"hi there\""));
    ASSERT_TRUE(value);
    EXPECT_EQ(text(static_cast<VarDataOther*>(value.get())->m_strValue), "\"hi there\"") << "blanks of a text are kept";

    EXPECT_TRUE(isLocalsVariableLine(String("n = 3")));
    EXPECT_FALSE(isLocalsVariableLine(String("Method arguments:")));
    EXPECT_FALSE(isLocalsVariableLine(String("Local variables:")));
    EXPECT_FALSE(isLocalsVariableLine(String("main[1] ")));
    // Refused: an empty line, no value, no equals sign, no name, and a name with a blank in it.
    for (const char* bad : {"", "x =", "no separator", " = 5", "a b = 3"}) EXPECT_FALSE(parseVariable(nullptr, String(bad))) << bad;
}

TEST_F(JdbRepliesTest, DumpsOfObjects) {
    // The older form gives type and id on the opening line. The 0 passed below is the index of the
    // line where the dump starts.
    std::vector<String> older = {String("this = instance of Foo(id=123) {"), String("x: 5"), String("}")};
    SmartObject<VarDataBase> value = parseVariable(nullptr, older, 0);
    ASSERT_TRUE(value && VarDataObject::s_class.isKindOf(value.get()));
    auto* object = static_cast<VarDataObject*>(value.get());
    EXPECT_EQ(text(object->m_varName->m_strName), "this");
    EXPECT_EQ(object->m_id, 123);
    ASSERT_EQ(object->m_fields.size(), 1);
    auto* field = static_cast<VarDataOther*>(object->m_fields.get(0));
    EXPECT_EQ(text(field->m_varName->m_strName), "x");
    EXPECT_EQ(text(field->m_strValue), "5");
    // A field's name points to the name of the object that holds it, not to a copy.
    EXPECT_EQ(field->m_varName->m_parent, object->m_varName.get());

    // The current form gives neither type nor id for the object itself, yet it must still become a
    // VarDataObject. Reading stops at "}", so the prompt after it adds no fourth field.
    std::vector<String> current = {String(" this = {"), String("    x: 5"), String("    s: \"hi there\""),
                                   String("    inner: instance of p.Bar(id=9)"), String("}"), String("main[1] ")};
    value = parseVariable(nullptr, current, 0);
    ASSERT_TRUE(value && VarDataObject::s_class.isKindOf(value.get()));
    object = static_cast<VarDataObject*>(value.get());
    ASSERT_EQ(object->m_fields.size(), 3);
    auto* inner = static_cast<VarDataObject*>(object->m_fields.get(2));
    ASSERT_TRUE(VarDataObject::s_class.isKindOf(inner));
    // getPath receives only the field's name, so "this." can come only from the parent link.
    EXPECT_EQ(text(VarName::getPath(inner->m_varName.get())), "this.inner");
    EXPECT_EQ(text(inner->m_strTypePackage), "p");

    // A dump cut off before its "}" still yields the object with the fields read so far.
    std::vector<String> unclosed = {String(" this = {"), String("    x: 5")};
    value = parseVariable(nullptr, unclosed, 0);
    ASSERT_TRUE(value);
    EXPECT_EQ(static_cast<VarDataObject*>(value.get())->m_fields.size(), 1);
}

TEST_F(JdbRepliesTest, StopLines) {
    SmartObject<SuspendedState> state = parseStopLine(String("\"thread=main\", Foo.bar(), line=12 bci=3"));
    ASSERT_TRUE(state);
    EXPECT_EQ(text(state->m_strThreadName), "main");
    EXPECT_EQ(text(state->m_strClassName), "Foo");
    // Here the method keeps its parentheses, unlike the one parseFrameLine gives.
    EXPECT_EQ(text(state->m_strMethodName), "bar()");
    EXPECT_EQ(state->m_line, 12);
    EXPECT_EQ(state->m_bci, 3);

    // The form without quotes and with a comma before bci is read as well.
    state = parseStopLine(String("thread=main, Foo.main(), line=5, bci=0"));
    ASSERT_TRUE(state);
    EXPECT_EQ(text(state->m_strMethodName), "main()");
    EXPECT_EQ(state->m_line, 5);
    EXPECT_EQ(state->m_bci, 0);

    // A comma followed by a digit belongs to the number, so "1,234" is 1234, while the comma in
    // "line=5, bci=0" ends it at 5.
    state = parseStopLine(String("\"thread=pool-1 worker\", a.b.C.run(), line=1,234 bci=17"));
    ASSERT_TRUE(state) << "line numbers grouped by thousands";
    EXPECT_EQ(text(state->m_strThreadName), "pool-1 worker");
    EXPECT_EQ(text(state->m_strClassName), "a.b.C");
    EXPECT_EQ(state->m_line, 1234);

    // Thread, method, line and bci are all required. Also refused are a line that is no number, an
    // opening quote without its partner and an empty thread name.
    for (const char* bad : {"thread=main", "thread=main, Foo.main()", "thread=main, Foo.main(), line=x, bci=0",
                            "\"thread=main, Foo.bar(), line=1 bci=0", "thread=, Foo.main(), line=5, bci=0",
                            "thread=main, Foo.main(), line=5"})
        EXPECT_FALSE(parseStopLine(String(bad))) << bad;
}

}  // namespace

}  // namespace JdbRepliesTestLocal
