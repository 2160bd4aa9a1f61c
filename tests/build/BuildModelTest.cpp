/*
 * Exercises the build model without any project file: nodes and option sets are made in memory and
 * compared through their texts. The tests go from single properties and the switch writer, through
 * merging of option sets and name lookups, to the tree of workspace, project, group and target.
 * The last one covers sharing, where equal lines on different nodes are one object and must be
 * changed through the node that holds them.
 */
#include <gtest/gtest.h>

#include "BuildTestSupport.h"

namespace BuildModelTestLocal {

namespace {

class BuildModelTest : public ::testing::Test {
protected:
    // This runs before each test, but the helper registers the classes through a static, so only
    // the first call does the work.
    void SetUp() override { registerBuildTestClasses(); }
};

TEST_F(BuildModelTest, PropertyAndSetTexts) {
    SmartObject<BuildParams> baseAdd = makeSet("CPP", BuildProperty::kAdd, true, {});
    SmartObject<BuildParams> oneOption = makeSet("CPP", BuildProperty::kAdd, false, {{"nologo", ""}});
    // A set's text names its option when there is exactly one; with the two options a and b only
    // the verb and the tool name remain.
    SmartObject<BuildParams> twoOptions = makeSet("CPP", BuildProperty::kSubtract, false, {{"a", ""}, {"b", ""}});
    BuildProperty cfg(String("CFG"), String("Hello - Win32 Debug"));
    // A property with an empty value is shown as its bare name, without the equals sign, and the
    // mode 7 adds nothing to the text.
    BuildProperty oddMode(String("X"), String(), 7, false);
    EXPECT_EQ(text(baseAdd.get()), "ADD BASE CPP");
    EXPECT_EQ(text(oneOption.get()), "ADD CPP = nologo");
    EXPECT_EQ(text(twoOptions.get()), "SUBTRACT CPP");
    EXPECT_EQ(text(&cfg), "CFG = Hello - Win32 Debug");
    EXPECT_EQ(text(&oddMode), "X");
    EXPECT_EQ(text(makeObject<BuildParam>(String("D"), String("WIN32")).get()), "D = WIN32");
}

TEST_F(BuildModelTest, SwitchWriterWritesPrefixSeparatorAndQuotes) {
    EXPECT_EQ(switches(makeSet("CPP", 1, false, {{"nologo", ""}, {"D", "WIN32"}}).get()), "-nologo -D \"WIN32\"");
    // An option without a name writes just its value, with neither prefix nor quotes, so -lgcc
    // passes through unchanged. An option without a value writes just the prefixed name.
    EXPECT_EQ(switches(makeSet("LINK32", 1, false, {{"", "-lgcc"}, {"Fo", ""}}).get()), "-lgcc -Fo");
    EXPECT_EQ(switches(makeSet("CPP", 1, false, {}).get()), "");

    SmartObject<BuildParams> set = makeSet("CPP", 1, false, {{"I", "inc"}, {"O2", ""}});
    SwitchWriter gnu(set.get());
    gnu.m_separator = '\0';
    gnu.m_quote = '\0';
    StringBuffer out(32);
    gnu.writeAll(out);
    EXPECT_EQ(text(out.toString()), "-Iinc -O2");
}

// Each case: the lines of a node in order, and the effective "CPP" options.
TEST_F(BuildModelTest, ApplyPropertiesMergesAddSubtractAndBase) {
    struct Case {
        const char* name;
        std::vector<SmartObject<BuildParams>> lines;
        const char* effective;
    };
    // Base options count only while the tool has no line without the base flag. Even a line with
    // mode 0 drops them and adds nothing itself, so base a followed by a plain b gives an empty
    // result. Subtracting matches by name and takes one option per entry: D=X and D=Y minus D
    // leaves D=Y. Adding never replaces, so D=A and D=B both stay.
    const Case cases[] = {
        {"base replaced by add",
         {makeSet("CPP", 1, true, {{"a", ""}}), makeSet("CPP", 1, false, {{"b", ""}})},
         "b"},
        {"base alone", {makeSet("CPP", 1, true, {{"a", ""}})}, "a"},
        {"last base wins", {makeSet("CPP", 1, true, {{"a", ""}}), makeSet("CPP", 1, true, {{"c", ""}})}, "c"},
        {"subtract removes", {makeSet("CPP", 1, false, {{"a", ""}, {"b", ""}}), makeSet("CPP", -1, false, {{"a", ""}})},
         "b"},
        {"subtract removes the first of a name",
         {makeSet("CPP", 1, false, {{"D", "X"}, {"D", "Y"}}), makeSet("CPP", -1, false, {{"D", ""}})},
         "D=Y"},
        {"plain line suppresses base", {makeSet("CPP", 1, true, {{"a", ""}}), makeSet("CPP", 0, false, {{"b", ""}})},
         ""},
        {"other tools ignored", {makeSet("LINK32", 1, false, {{"a", ""}}), makeSet("CPP", 1, false, {{"b", ""}})},
         "b"},
        {"add appends duplicates", {makeSet("CPP", 1, false, {{"D", "A"}}), makeSet("CPP", 1, false, {{"D", "B"}})},
         "D=A; D=B"},
        {"none", {}, ""},
    };
    for (const Case& c : cases) {
        ObjectGroup lines;
        for (const auto& line : c.lines) lines.add(line.get());
        BuildCppParams effective(String("CPP"));
        effective.applyProperties(lines, String("CPP"));
        EXPECT_EQ(optionList(&effective), c.effective) << c.name;
    }
}

TEST_F(BuildModelTest, MergingSubtractSetReplacesByName) {
    SmartObject<BuildParams> set = makeSet("CPP", 1, false, {{"O1", ""}, {"D", "A"}});
    // Merging sets, unlike applying lines, ignores the subtract mode of the argument. D is found
    // by name and its value changes from A to B in place, O1 stays, and the unknown Z goes to the
    // end.
    set->mergeParams(makeSet("CPP", -1, false, {{"D", "B"}, {"Z", ""}}).get());
    EXPECT_EQ(optionList(set.get()), "O1; D=B; Z");
    // A null set is accepted and leaves the three options as they are.
    set->mergeParams(nullptr);
    EXPECT_EQ(set->size(), 3);
}

TEST_F(BuildModelTest, CreateHeaderTakesTheUsedHeader) {
    SmartObject<BuildParams> set = makeSet("CPP", 1, false, {{"Yu", "stdafx.h"}});
    // Yc is added without a value and takes over stdafx.h from the Yu option already in the set.
    BuildParam* create = set->addOption(String("Yc"));
    EXPECT_EQ(text(create->m_value), "stdafx.h");
    // A value given by the caller wins over the one from Yu, and the blanks around it are trimmed.
    BuildParam* own = set->addParam(String("Yc"), String(" other.h "));
    EXPECT_EQ(text(own->m_value), "other.h");
    // A plain option set has no such rule, and the shared empty "Yc" stays empty.
    SmartObject<BuildParams> plain = makeSet<BuildParams, BuildParam>("RSC", 1, false, {{"Yu", "stdafx.h"}});
    EXPECT_EQ(text(plain->addOption(String("Yc"))->m_value), "");
    SmartObject<BuildParam> emptyCreate = makeObject<BuildParam>(String("Yc"), String());
    EXPECT_EQ(text(internParam(emptyCreate.get())->m_value), "");
}

TEST_F(BuildModelTest, LookupsAndNames) {
    BuildTarget target;
    // The configuration is what follows the separator " - " with its blanks; a name without it,
    // such as A-B, is returned whole.
    const std::pair<const char*, const char*> configurations[] = {
        {"Hello", "Hello"}, {"A-B", "A-B"}, {"A - B", "B"}, {"Hello - Win32 Debug", "Win32 Debug"}, {"", ""}};
    for (const auto& [name, configuration] : configurations) {
        target.m_name = name;
        EXPECT_EQ(text(target.getConfiguration()), configuration) << name;
    }

    BuildProject project;
    EXPECT_EQ(text(project.getDefaultConfiguration()), "");
    project.addProperty(makeObject<BuildProperty>(String("CFG"), String("Hello - Win32 Release")).get());
    EXPECT_EQ(text(project.getDefaultConfiguration()), "Win32 Release");
    // This changes the CFG line added above. The new value has no separator, so all of it is the
    // default configuration.
    project.setPropertyValue(String("CFG"), String("Release"));
    EXPECT_EQ(text(project.getDefaultConfiguration()), "Release");

    // With an empty name the dependency is named after its file, without folder and extension:
    // c:/src/lib/util.dsp gives util.
    project.addDependency(String(), String("c:/src/lib/util.dsp"));
    project.addDependency(String("core"), String("core.dsp"));
    ASSERT_EQ(project.getDependencyCount(), 2);
    EXPECT_EQ(text(project.getDependency(0)->m_strProject), "util");
    EXPECT_EQ(text(project.getDependency(1)->m_strProject), "core");

    BuildSourceFile file;
    // Both kinds of slash end a folder, even mixed in one path. A source file keeps its extension
    // in its text, while the node made from Hello.dsp below loses it.
    file.setPath(String("src\\sub/hello.cpp"));
    EXPECT_EQ(text(&file), "hello.cpp");
    BuildC named(String("c:\\work\\Hello.dsp"));
    EXPECT_EQ(text(&named), "Hello");
}

TEST_F(BuildModelTest, PropertyLookupHonoursBaseFlagAndCase) {
    BuildC node;
    node.addProperty(makeSet("CPP", 1, true, {{"a", ""}}).get());
    node.addProperty(makeSet("CPP", 1, false, {{"b", ""}}).get());
    EXPECT_EQ(node.indexOfProperty(String("CPP"), true), 0);
    EXPECT_EQ(node.indexOfProperty(String("CPP"), false), 1);
    EXPECT_EQ(node.indexOfProperty(String("cpp"), false), -1);
    // Setting a value changes existing lines only. An unknown name returns null and adds no line,
    // so the count stays at two.
    EXPECT_EQ(node.setPropertyValue(String("Output_Dir"), String("x")), nullptr);
    EXPECT_EQ(node.m_properties.size(), 2);
}

TEST_F(BuildModelTest, TreeSortsChildrenByKind) {
    SmartObject<BuildWorkspace> workspace = makeObject<BuildWorkspace>(String("W"), String("w.dsw"));
    SmartObject<BuildProject> project = makeObject<BuildProject>();
    SmartObject<BuildGroup> group = makeObject<BuildGroup>(String("Source Files"));
    SmartObject<BuildSourceFile> file = makeObject<BuildSourceFile>();
    SmartObject<BuildSourceFile> loose = makeObject<BuildSourceFile>();
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    // The one add call sorts by the kind of the child: groups, targets and dependencies go to
    // lists of their own, and only the loose file counts as a plain child of the project.
    workspace->add(project.get());
    project->add(group.get());
    project->add(target.get());
    project->add(makeObject<BuildDependency>(String("a"), String("a.dsp")).get());
    project->add(loose.get());
    group->add(file.get());

    EXPECT_EQ(workspace->getProject(0), project.get());
    // A parent is set for the target and the loose file only. Projects, groups and files inside a
    // group keep a null parent, so code can't climb from them to their holder.
    EXPECT_EQ(project->m_parent, nullptr);
    EXPECT_EQ(project->getGroup(0), group.get());
    EXPECT_EQ(group->m_parent, nullptr);
    EXPECT_EQ(project->getTarget(0), target.get());
    EXPECT_EQ(target->m_parent, project.get());
    EXPECT_EQ(project->getDependencyCount(), 1);
    EXPECT_EQ(project->getChildCount(), 1);
    EXPECT_EQ(loose->m_parent, project.get());
    EXPECT_EQ(group->getFile(0), file.get());
    EXPECT_EQ(file->m_parent, nullptr);

    EXPECT_TRUE(workspace->hasChildren());
    EXPECT_EQ(workspace->getChildren()->size(), 1);
    EXPECT_TRUE(group->hasChildren());
    // With files alone, getChildren hands out the group's own file list, so changing the result
    // would change the group. Once there is another child, the result holds both, the other child
    // first.
    EXPECT_EQ(group->getChildren().get(), group->m_files.get());
    SmartObject<ObjectComment> note = makeObject<ObjectComment>();
    group->add(note.get());
    ASSERT_EQ(group->getChildren()->size(), 2);
    EXPECT_EQ(group->getChildren()->get(0), note.get());
    EXPECT_EQ(workspace->findProject(String("")), project.get());
    EXPECT_EQ(project->findTarget(String("x")), nullptr);
    target->m_name = "Hello - Win32 Debug";
    // Part of the name is enough here: Debug finds the target called Hello - Win32 Debug.
    EXPECT_EQ(project->findTarget(String("Debug")), target.get());
}

// Equal lines are one object across nodes; a change on one node leaves
// every other node's line as it was.
TEST_F(BuildModelTest, SharedLinesChangeOnOneNodeOnly) {
    BuildTarget first;
    BuildTarget second;
    BuildProperty* a = first.addProperty(makeSet("CPP", 1, false, {{"nologo", ""}}).get());
    BuildProperty* b = second.addProperty(makeSet("CPP", 1, false, {{"nologo", ""}}).get());
    first.addProperty(makeObject<BuildProperty>(String("Output_Dir"), String("Debug")).get());
    second.addProperty(makeObject<BuildProperty>(String("Output_Dir"), String("Debug")).get());
    // addProperty returns the line the node really holds, which need not be the object passed in.
    // Two separately made but equal sets end up as one pointer.
    ASSERT_EQ(a, b);
    EXPECT_EQ(first.getPropertyAt(1), second.getPropertyAt(1));

    first.setPropertyValue(String("Output_Dir"), String("Out"));
    EXPECT_EQ(text(first.getPropertyValue(String("Output_Dir"))), "Out");
    EXPECT_EQ(text(second.getPropertyValue(String("Output_Dir"))), "Debug");

    // Emptying the set of one target: the other keeps its option.
    BuildProperty* emptied = first.changeProperty(0, [](BuildProperty* line) {
        static_cast<BuildParams*>(line)->m_params.clear();
    });
    // The pointer returned by changeProperty is the line now held by the first node; the earlier
    // pointer a still stands for the shared line of the second.
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(static_cast<BuildParams*>(emptied)->size(), 0);
    EXPECT_EQ(optionList(static_cast<BuildParams*>(second.getPropertyAt(0))), "nologo");
    // The changed line keeps its class, so it is still a compiler set and not a plain one.
    EXPECT_TRUE(BuildCppParams::s_class.isKindOf(emptied));

    // Adding to the shared set through one node.
    second.changeProperty(0, [](BuildProperty* line) { static_cast<BuildParams*>(line)->addOption(String("W3")); });
    EXPECT_EQ(optionList(static_cast<BuildParams*>(second.getPropertyAt(0))), "nologo; W3");
    EXPECT_EQ(optionList(static_cast<BuildParams*>(first.getPropertyAt(0))), "");
    // An index past the last line returns null.
    EXPECT_EQ(first.changeProperty(5, [](BuildProperty*) {}), nullptr);
}

}  // namespace

}  // namespace BuildModelTestLocal
