/*
 * Checks the default projects and targets that a SettingsCppCompiler builds, using a fresh
 * settings object for each test. The fixture adds the default targets and projects, and its
 * helpers turn a project index, a target index and a property name into an option set or its
 * printed list. The tests work inwards: names, counts and parents first, then the exact options in
 * order, and last the classes of the sets and the objects they share. Index order is part of what
 * is tested: projects 0 to 2 are EXE, DLL and LIB, targets 0 and 1 are the Microsoft kind, and 2
 * and 3 are GNU.
 */
#include <gtest/gtest.h>

#include "BuildTestSupport.h"

namespace ProjectTemplatesTestLocal {

namespace {

class ProjectTemplatesTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerBuildTestClasses();
        m_settings = makeObject<SettingsCppCompiler>();
        m_settings->addDefaultTargets();
        m_settings->addDefaultProjects();
    }

    // The cast is unchecked, so callers must name a property that holds a BuildParams. Both
    // indices count from zero: set(2, 3, "LIB32") is the library set of "GNU Win32 Release" in
    // "Win32 LIB".
    BuildParams* set(int project, int target, const char* name) const {
        BuildTarget* t = m_settings->getProject(project)->getTarget(target);
        return static_cast<BuildParams*>(t->getProperty(String(name), false));
    }
    // An expected string pins the order and the repeats as well as the content: D occurs twice in
    // a debug compiler set, as D=WIN32 and D=_DEBUG.
    std::string options(int project, int target, const char* name) const {
        return optionList(set(project, target, name));
    }

    SmartObject<SettingsCppCompiler> m_settings;
};

TEST_F(ProjectTemplatesTest, ThreeTemplatesOfFourTargets) {
    const char* projects[] = {"Win32 EXE", "Win32 DLL", "Win32 LIB"};
    const char* targets[] = {"Win32 Debug", "Win32 Release", "GNU Win32 Debug", "GNU Win32 Release"};
    // Asserted rather than expected, because the loop below indexes projects 0 to 2 and must not
    // run on a shorter list.
    ASSERT_EQ(m_settings->getProjectCount(), 3);
    for (int p = 0; p < 3; ++p) {
        BuildProject* project = m_settings->getProject(p);
        EXPECT_EQ(text(project), projects[p]);
        EXPECT_EQ(project->m_parent, nullptr);
        EXPECT_TRUE(project->m_fileName.isEmpty());
        EXPECT_EQ(project->getGroupCount(), 0);
        EXPECT_EQ(project->m_properties.size(), 0);
        ASSERT_EQ(project->getTargetCount(), 4);
        for (int t = 0; t < 4; ++t) {
            BuildTarget* target = project->getTarget(t);
            EXPECT_EQ(text(target), targets[t]);
            EXPECT_EQ(text(target->getConfiguration()), targets[t]);
            EXPECT_EQ(target->m_parent, project);
            CppTarget* configuration = m_settings->findTarget(target->getConfiguration());
            ASSERT_NE(configuration, nullptr);
            EXPECT_EQ(configuration->m_compilerType, t < 2 ? 0 : 1);
            // The LIB project has no resource set, so it holds two properties and the others
            // three. The assertion also keeps the last loop inside the three entries of expected.
            ASSERT_EQ(target->m_properties.size(), p == 2 ? 2 : 3);
            for (int i = 0; i < target->m_properties.size(); ++i) {
                BuildProperty* line = target->getPropertyAt(i);
                EXPECT_EQ(line->m_add, BuildProperty::kAdd);
                EXPECT_FALSE(line->m_base);
                EXPECT_TRUE(line->m_value.isEmpty());
            }
            // With p == 2 the third entry, LINK32, is not compared, since the loop ends at the two
            // properties the target has.
            const char* expected[] = {"CPP", p == 2 ? "LIB32" : "RSC", "LINK32"};
            for (int i = 0; i < target->m_properties.size(); ++i)
                EXPECT_EQ(text(target->getPropertyAt(i)->m_name), expected[i]);
        }
    }
}

TEST_F(ProjectTemplatesTest, MicrosoftSets) {
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(options(p, 0, "CPP"), "nologo; W3; D=WIN32; c; Zi; MDd; Gm; Od; D=_DEBUG");
        EXPECT_EQ(options(p, 1, "CPP"), "nologo; W3; D=WIN32; c; MD; O2; D=NDEBUG");
    }
    EXPECT_EQ(options(0, 0, "RSC"), "l=0x409; d=_DEBUG");
    EXPECT_EQ(options(1, 1, "RSC"), "l=0x409; d=NDEBUG");
    EXPECT_EQ(options(0, 0, "LINK32"), "nologo; subsystem=windows; debug");
    EXPECT_EQ(options(0, 1, "LINK32"), "nologo; subsystem=windows");
    EXPECT_EQ(options(1, 0, "LINK32"), "nologo; subsystem=windows; dll; debug");
    EXPECT_EQ(options(1, 1, "LINK32"), "nologo; subsystem=windows; dll");
    EXPECT_EQ(options(2, 0, "LIB32"), "nologo");
    EXPECT_EQ(options(2, 1, "LIB32"), "nologo");
    // The same set in its command form: the flag W3 becomes -W3, while the valued D=WIN32 becomes
    // -D, a space and the quoted value.
    EXPECT_EQ(switches(set(0, 0, "CPP")), "-nologo -W3 -D \"WIN32\" -c -Zi -MDd -Gm -Od -D \"_DEBUG\"");
}

TEST_F(ProjectTemplatesTest, GnuSets) {
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(options(p, 2, "CPP"), "D=WIN32; g; D=_DEBUG");
        EXPECT_EQ(options(p, 3, "CPP"), "D=WIN32; O2; D=NDEBUG");
    }
    EXPECT_EQ(options(0, 2, "RSC"), "-language=0x409; d=_DEBUG");
    EXPECT_EQ(options(0, 3, "RSC"), "-language=0x409; d=NDEBUG");
    const char* exe = "-subsystem=windows; /mingw/lib/crt2.o; -lmingw32; -lgcc";
    // optionList writes a nameless option as "=value".
    std::string exeList = "-subsystem=windows; =/mingw/lib/crt2.o; =-lmingw32; =-lgcc";
    EXPECT_EQ(options(0, 2, "LINK32"), exeList);
    EXPECT_EQ(options(0, 3, "LINK32"), exeList);
    // The GNU DLL sets are the EXE list with dll at the very end; the Microsoft debug DLL set has
    // dll before debug.
    EXPECT_EQ(options(1, 2, "LINK32"), exeList + "; dll");
    EXPECT_EQ(options(1, 3, "LINK32"), exeList + "; dll");
    EXPECT_EQ(switches(set(0, 2, "LINK32")), "--subsystem \"windows\" /mingw/lib/crt2.o -lmingw32 -lgcc");
    (void)exe;
    BuildParams* lib = set(2, 3, "LIB32");
    ASSERT_NE(lib, nullptr);
    // A set without options is still present as a property and still prints its line, so an empty
    // set differs from a missing one.
    EXPECT_EQ(lib->size(), 0);
    EXPECT_EQ(text(lib), "ADD LIB32");
}

TEST_F(ProjectTemplatesTest, ClassesAndSharing) {
    BuildParams* cpp = set(0, 0, "CPP");
    EXPECT_TRUE(BuildCppParams::s_class.isKindOf(cpp));
    EXPECT_TRUE(CppParam::s_class.isKindOf(cpp->getParam(0)));
    EXPECT_FALSE(BuildCppParams::s_class.isKindOf(set(0, 0, "RSC")));
    EXPECT_FALSE(BuildLinkParams::s_class.isKindOf(set(0, 0, "RSC")));
    BuildParams* link = set(1, 0, "LINK32");
    EXPECT_TRUE(BuildLinkParams::s_class.isKindOf(link));
    EXPECT_TRUE(LinkParam::s_class.isKindOf(link->getParam(0)));
    EXPECT_FALSE(LinkParam::s_class.isKindOf(link->getParam(2)));  // "dll" is a plain option
    EXPECT_TRUE(BuildLinkParams::s_class.isKindOf(set(2, 0, "LIB32")));

    // Equal sets of the three templates are one object; "nologo" is one
    // option in every Microsoft compiler set.
    EXPECT_EQ(set(0, 0, "CPP"), set(1, 0, "CPP"));
    EXPECT_EQ(set(0, 0, "CPP"), set(2, 0, "CPP"));
    // Debug and release sets differ as a whole, so here it is the single option that is shared.
    // The comparison is of pointers, not of option text.
    EXPECT_EQ(set(0, 0, "CPP")->getParam(0), set(0, 1, "CPP")->getParam(0));
    EXPECT_EQ(set(0, 0, "LINK32")->getParam(0), set(2, 0, "LIB32")->getParam(0));
}

}  // namespace

}  // namespace ProjectTemplatesTestLocal
