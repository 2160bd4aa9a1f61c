/*
 * Checks the compiler settings: the default toolchains, configurations and project templates, the
 * choice of a current compiler, the setup of new build targets, and storing to a file. Most tests
 * work on a private object filled by freshSettings, while the first one goes through the shared
 * object of getCppCompilerSettings. Compilers and configurations are tied together by a type
 * number, 0 for the cl and icl toolchains and 1 for MinGW. That number decides which configuration
 * may be current with which compiler.
 */
#include <gtest/gtest.h>

#include "ArchiveBytes.h"
#include "BuildTestSupport.h"
#include "IsolatedConfig.h"
#include "TempDir.h"

namespace CppCompilerSettingsTestLocal {

namespace {

class CppCompilerSettingsTest : public ::testing::Test {
protected:
    void SetUp() override { registerBuildTestClasses(); }

    // Settings as the first use without a stored object makes them.
    static SmartObject<SettingsCppCompiler> freshSettings() {
        // A new settings object has empty lists, and each of the three calls fills one of them.
        // Tests that need a missing list make the object themselves and leave a call out.
        SmartObject<SettingsCppCompiler> settings = makeObject<SettingsCppCompiler>();
        settings->addDefaultCompilers();
        settings->addDefaultTargets();
        settings->addDefaultProjects();
        return settings;
    }
};

TEST_F(CppCompilerSettingsTest, FirstUseMakesTheDefaultsOnce) {
    IsolatedConfig config;
    SettingsCppCompiler* settings = getCppCompilerSettings();
    ASSERT_NE(settings, nullptr);
    // The getter keeps one object, so a second call must return the same pointer and must not add
    // the defaults again.
    EXPECT_EQ(getCppCompilerSettings(), settings);
    EXPECT_EQ(settings->getCompilerCount(), 8);
    EXPECT_EQ(settings->getTargetCount(), 4);
    EXPECT_EQ(settings->getProjectCount(), 3);
    EXPECT_EQ(text(settings->getCurrentCompiler()), "Microsoft Visual Studio 98");
    EXPECT_EQ(text(settings->getCompiler(7)), "MinGW Gcc");
    EXPECT_EQ(settings->m_currentTarget, 0);
    EXPECT_EQ(settings->m_currentProject, 0);
    EXPECT_TRUE(settings->m_strPath.isEmpty());
    EXPECT_TRUE(settings->m_strLibraryPath.isEmpty());
    EXPECT_TRUE(settings->m_strIncludePath.isEmpty());
    // The shared object is given up while config is still in scope, so that later tests don't meet
    // it.
    releaseCppCompilerSettings();
}

TEST_F(CppCompilerSettingsTest, PresetsInOrderWithTheirPrograms) {
    SmartObject<SettingsCppCompiler> settings = freshSettings();
    struct Row {
        const char* name;
        const char* compiler;
        const char* linker;
        const char* librarian;
        const char* rc;
        const char* midl;
        int type;
    };
    // The order matters, because the settings refer to the current compiler by its index and the
    // tests below use 2 and 7 directly. MinGW is the only entry of type 1 and the only one with an
    // empty MIDL program.
    const Row rows[] = {
        {"Microsoft Visual Studio 98", "cl.exe", "link.exe", "link.exe -lib", "rc.exe", "midl.exe", 0},
        {"Microsoft Visual C++ Toolkit 2003", "cl.exe", "link.exe", "link.exe -lib", "rc.exe", "midl.exe", 0},
        {"Microsoft Visual Studio .NET", "cl.exe", "link.exe", "link.exe -lib", "rc.exe", "midl.exe", 0},
        {"Mix : Visual C++ Toolkit 2003 with Visual Studio 98", "cl.exe", "link.exe", "link.exe -lib", "rc.exe",
         "midl.exe", 0},
        {"Mix : Intel 8.0 Compiler with Visual Studio 98", "icl.exe", "xilink.exe", "xilink.exe -lib", "rc.exe",
         "midl.exe", 0},
        {"Mix : Intel 8.0 Compiler with Visual C++ Toolkit 2003", "icl.exe", "xilink.exe", "xilink.exe -lib", "rc.exe",
         "midl.exe", 0},
        {"Mix : Intel 8.0 Compiler with Visual Studio .NET", "icl.exe", "xilink.exe", "xilink.exe -lib", "rc.exe",
         "midl.exe", 0},
        {"MinGW Gcc", "gcc.exe", "ld.exe", "ar.exe", "windres.exe", "", 1},
    };
    ASSERT_EQ(settings->getCompilerCount(), 8);
    for (int i = 0; i < 8; ++i) {
        CppCompilerObject* c = settings->getCompiler(i);
        EXPECT_EQ(text(c->m_strName), rows[i].name);
        EXPECT_EQ(text(c->m_strCompiler), rows[i].compiler) << i;
        EXPECT_EQ(text(c->m_strLinker), rows[i].linker) << i;
        EXPECT_EQ(text(c->m_strLibrarian), rows[i].librarian) << i;
        EXPECT_EQ(text(c->m_strResourceCompiler), rows[i].rc) << i;
        EXPECT_EQ(text(c->m_strMidl), rows[i].midl) << i;
        EXPECT_EQ(c->m_compilerType, rows[i].type) << i;
        // The source path is empty for the .NET entry, the Intel mix with .NET and MinGW, and
        // filled for the other five.
        EXPECT_EQ(c->m_strSourcePath.isEmpty(), i == 2 || i == 6 || i == 7) << i;
    }
    CppCompilerObject* mingw = settings->getCompiler(7);
    EXPECT_EQ(text(mingw->m_strBinPath), "c:/MinGW/bin;c:/MinGW/lib/gcc-lib/mingw32/3.2.3");
    EXPECT_EQ(text(mingw->m_strLibPath), "c:/MinGW/lib;c:/MinGW/lib/gcc-lib/mingw32/3.2.3");
    EXPECT_EQ(text(mingw->m_strIncludePath), "c:/MinGW/include");
    // A mix takes its libraries from the toolchain it is mixed with: entry 3 has the same library
    // path as Visual Studio 98 at index 0.
    EXPECT_EQ(text(settings->getCompiler(3)->m_strLibPath), text(settings->getCompiler(0)->m_strLibPath));
    EXPECT_EQ(text(settings->getCompiler(0)->m_strSourcePath),
              "c:/Program Files/Microsoft Visual Studio/VC98/mfc/src;c:/Program Files/Microsoft Visual "
              "Studio/VC98/atl/src");
    // The bin path of a mix joins both toolchains, the Intel folder first and then those of Visual
    // Studio 98.
    EXPECT_EQ(text(settings->getCompiler(4)->m_strBinPath),
              "c:/Program Files/Intel/CPP/Compiler80/Ia32/bin;c:/Program Files/Microsoft Visual Studio/VC98/bin;"
              "c:/Program Files/Microsoft Visual Studio/Common/MSDev98/bin");
}

TEST_F(CppCompilerSettingsTest, ConfigurationsAndLookups) {
    SmartObject<SettingsCppCompiler> settings = freshSettings();
    const char* names[] = {"Win32 Debug", "Win32 Release", "GNU Win32 Debug", "GNU Win32 Release"};
    const char* folders[] = {"Debug", "Release", "Debug/Gnu", "Release/Gnu"};
    for (int i = 0; i < 4; ++i) {
        CppTarget* target = settings->getTarget(i);
        EXPECT_EQ(text(target->m_strName), names[i]);
        // The first two configurations belong to type 0 and the last two to type 1. Each uses one
        // folder for its output, library and intermediate files.
        EXPECT_EQ(target->m_compilerType, i < 2 ? 0 : 1);
        EXPECT_EQ(text(target->m_strOutputDir), folders[i]);
        EXPECT_EQ(text(target->m_strOutputLibDir), folders[i]);
        EXPECT_EQ(text(target->m_strIntermediateDir), folders[i]);
        EXPECT_TRUE(target->m_strIncludePath.isEmpty());
    }
    EXPECT_EQ(settings->findTarget(String("Win32 Debug")), settings->getTarget(0));
    // Names are compared with case, so the lower-case spelling finds nothing.
    EXPECT_EQ(settings->findTarget(String("win32 debug")), nullptr);
    // The lookup by type returns the first match: the only compiler of type 1 is at 7, and the
    // first such configuration is at 2. A type that no entry has gives -1.
    EXPECT_EQ(settings->indexOfCompilerType(1), 7);
    EXPECT_EQ(settings->indexOfTargetType(1), 2);
    EXPECT_EQ(settings->indexOfCompilerType(5), -1);
    // With empty lists the lookups still answer, with -1, an empty name and a null compiler.
    EXPECT_EQ(SettingsCppCompiler().indexOfCompilerType(0), -1);
    EXPECT_EQ(text(SettingsCppCompiler().getCurrentTargetName()), "");
    EXPECT_EQ(SettingsCppCompiler().getCurrentCompiler(), nullptr);
}

TEST_F(CppCompilerSettingsTest, CurrentCompilerKeepsTheConfigurationConsistent) {
    SmartObject<SettingsCppCompiler> settings = freshSettings();
    // The current configuration is at 0 and has type 0, which doesn't fit MinGW, so the choice
    // moves it to the first one of type 1, at index 2.
    settings->setCurrentCompiler(settings->getCompiler(7));
    EXPECT_EQ(settings->m_currentCompiler, 7);
    EXPECT_EQ(text(settings->getCurrentTargetName()), "GNU Win32 Debug");

    // Setting the field directly skips the consistency check. Configuration 1 already has the type
    // of compiler 2, so the next call keeps it and doesn't go back to the first match at 0.
    settings->m_currentTarget = 1;
    settings->setCurrentCompiler(settings->getCompiler(2));
    EXPECT_EQ(settings->m_currentCompiler, 2);
    EXPECT_EQ(text(settings->getCurrentTargetName()), "Win32 Release");

    // A toolchain outside the list (an equal copy) changes nothing.
    SmartObject<CppCompilerObject> copy = makeObject<CppCompilerObject>();
    presetMinGW(copy.get());
    settings->setCurrentCompiler(copy.get());
    EXPECT_EQ(settings->m_currentCompiler, 2);

    // No configuration of the toolchain's type: none is current.
    settings->m_targets.clear();
    settings->addDefaultTargets();
    // The higher index goes first; removing 2 first would move the last entry down to 2 and leave
    // nothing at 3.
    settings->m_targets.remove(3);
    settings->m_targets.remove(2);
    settings->setCurrentCompiler(settings->getCompiler(7));
    EXPECT_EQ(settings->m_currentTarget, -1);
    EXPECT_EQ(text(settings->getCurrentTargetName()), "");
}

// A target added for a configuration compiles as the templates' targets of
// that configuration do: its compiler and resource sets hold their options
// (the same objects), its link set is empty.
TEST_F(CppCompilerSettingsTest, InitBuildTargetGivesTheConfigurationsOptions) {
    SmartObject<SettingsCppCompiler> settings = freshSettings();
    struct Row {
        int index;
        const char* name;
        const char* compilerType;
        const char* cpp;
        const char* rsc;
    };
    // The expected options follow the order in the sets, and D appears twice because each define
    // is an option of its own.
    const Row rows[] = {
        {0, "Win32 Debug", "CompilerType = 0", "nologo; W3; D=WIN32; c; Zi; MDd; Gm; Od; D=_DEBUG", "l=0x409; d=_DEBUG"},
        {1, "Win32 Release", "CompilerType = 0", "nologo; W3; D=WIN32; c; MD; O2; D=NDEBUG", "l=0x409; d=NDEBUG"},
        {2, "GNU Win32 Debug", "CompilerType = 1", "D=WIN32; g; D=_DEBUG", "-language=0x409; d=_DEBUG"},
        {3, "GNU Win32 Release", "CompilerType = 1", "D=WIN32; O2; D=NDEBUG", "-language=0x409; d=NDEBUG"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SmartObject<BuildTarget> target = makeObject<BuildTarget>();
        ASSERT_TRUE(settings->initBuildTarget(target.get(), row.index));
        EXPECT_EQ(text(target.get()), row.name);
        // The four lines have a fixed order, which the index checks below rely on: compiler type,
        // compiler set, resource set, link set.
        ASSERT_EQ(target->m_properties.size(), 4);
        EXPECT_EQ(text(target->getPropertyAt(0)), row.compilerType);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix and ignores any option text after it.
        EXPECT_EQ(text(target->getPropertyAt(1)).rfind("ADD CPP", 0), 0u);
        EXPECT_EQ(text(target->getPropertyAt(2)).rfind("ADD RSC", 0), 0u);
        EXPECT_EQ(text(target->getPropertyAt(3)), "ADD LINK32");
        EXPECT_TRUE(BuildCppParams::s_class.isKindOf(target->getPropertyAt(1)));
        EXPECT_TRUE(BuildLinkParams::s_class.isKindOf(target->getPropertyAt(3)));
        EXPECT_FALSE(BuildLinkParams::s_class.isKindOf(target->getPropertyAt(2)));
        auto* cpp = static_cast<BuildParams*>(target->getPropertyAt(1));
        EXPECT_EQ(optionList(cpp), row.cpp);
        EXPECT_EQ(optionList(static_cast<BuildParams*>(target->getPropertyAt(2))), row.rsc);
        EXPECT_EQ(optionList(static_cast<BuildParams*>(target->getPropertyAt(3))), "");
        // The options are the templates' own objects.
        BuildTarget* model = settings->getProject(0)->getTarget(row.index);
        ASSERT_NE(model, nullptr);
        // The false asks for the line without the base flag, the kind that initBuildTarget adds.
        auto* modelCpp = static_cast<BuildParams*>(model->getProperty(String("CPP"), false));
        ASSERT_NE(modelCpp, nullptr);
        ASSERT_EQ(cpp->size(), modelCpp->size());
        // Pointers are compared, not texts: an equal copy of an option would fail here.
        for (int i = 0; i < cpp->size(); ++i) EXPECT_EQ(cpp->getParam(i), modelCpp->getParam(i));
    }

    // A second target of the configuration shares the interned sets, until
    // one changes.
    SmartObject<BuildTarget> target = makeObject<BuildTarget>();
    ASSERT_TRUE(settings->initBuildTarget(target.get(), 2));
    SmartObject<BuildTarget> other = makeObject<BuildTarget>();
    ASSERT_TRUE(settings->initBuildTarget(other.get(), 2));
    EXPECT_EQ(other->getPropertyAt(1), target->getPropertyAt(1));
    // The change goes through the node, so the other target gets a set of its own with Wall at the
    // end, while the first still shows three options.
    other->changeProperty(1, [](BuildProperty* set) { static_cast<BuildParams*>(set)->addOption(String("Wall")); });
    EXPECT_EQ(optionList(static_cast<BuildParams*>(target->getPropertyAt(1))), "D=WIN32; g; D=_DEBUG");
    EXPECT_EQ(optionList(static_cast<BuildParams*>(other->getPropertyAt(1))), "D=WIN32; g; D=_DEBUG; Wall");

    // Without templates the sets are empty.
    SmartObject<SettingsCppCompiler> bare = makeObject<SettingsCppCompiler>();
    // The project templates are left out on purpose. The target is still set up and the call
    // succeeds, but there is no template to take options from.
    bare->addDefaultCompilers();
    bare->addDefaultTargets();
    SmartObject<BuildTarget> plain = makeObject<BuildTarget>();
    ASSERT_TRUE(bare->initBuildTarget(plain.get(), 2));
    EXPECT_EQ(optionList(static_cast<BuildParams*>(plain->getPropertyAt(1))), "");

    SmartObject<BuildTarget> outside = makeObject<BuildTarget>();
    // Valid indices run from 0 to 3. Outside them the call returns false before it adds any line,
    // as the empty property list shows.
    EXPECT_FALSE(settings->initBuildTarget(outside.get(), 4));
    EXPECT_FALSE(settings->initBuildTarget(outside.get(), -1));
    EXPECT_EQ(outside->m_properties.size(), 0);
}

// A stored settings object comes back from the archive with its folder
// lists, lists and indices.
TEST_F(CppCompilerSettingsTest, SettingsRoundTripThroughAFile) {
    TempDir dir;
    SmartObject<SettingsCppCompiler> settings = freshSettings();
    settings->m_strPath = "/opt/bin";
    settings->m_strLibraryPath = "/opt/lib";
    settings->m_strIncludePath = "/opt/include";
    // This also moves the current configuration to 2, the first of MinGW's type, so none of the
    // three stored indices is the default 0.
    settings->setCurrentCompiler(settings->getCompiler(7));
    settings->m_currentProject = 2;
    String file((dir / "settings.set").c_str());
    ASSERT_TRUE(DataObject::saveObject(settings.get(), file));
    SmartObject<Object> loaded = DataObject::loadObject(&SettingsCppCompiler::s_class, file);
    ASSERT_TRUE(loaded);
    auto* back = static_cast<SettingsCppCompiler*>(loaded.get());
    // Writing both objects again and comparing the bytes covers all that the archive holds; the
    // checks below name single fields to make a failure easier to read.
    EXPECT_EQ(archiveBytes(settings.get(), "s"), archiveBytes(back, "s"));
    EXPECT_EQ(back->m_currentCompiler, 7);
    EXPECT_EQ(back->m_currentTarget, 2);
    EXPECT_EQ(back->m_currentProject, 2);
    EXPECT_EQ(text(back->m_strLibraryPath), "/opt/lib");
    EXPECT_EQ(back->getProjectCount(), 3);
    EXPECT_EQ(text(back->getCompiler(7)->m_strLibPath), "c:/MinGW/lib;c:/MinGW/lib/gcc-lib/mingw32/3.2.3");
    // The parent must be the loaded project and not null, so the link from target to project is in
    // place again after reading.
    EXPECT_EQ(back->getProject(1)->getTarget(0)->m_parent, back->getProject(1));
}

}  // namespace

}  // namespace CppCompilerSettingsTestLocal
