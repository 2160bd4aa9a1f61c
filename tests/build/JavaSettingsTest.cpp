// The JDK settings as the module registry keeps them: made with their
// defaults on the first start, written at exit, read back at the next.
#include <gtest/gtest.h>

#include <cstdlib>

#include "BuildTestSupport.h"
#include "TempDir.h"
#include "build/JavaSettings.h"
#include "core/Module.h"
#include "io/FileSystem.h"

namespace JavaSettingsTestLocal {

namespace {

// Each test gets a fresh directory as its configuration home, so no settings file of the user or
// of an earlier test is read or overwritten.
class JavaSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // SetUp runs before each test, but the initializer of a local static runs once per
        // process, so the classes are registered a single time.
        static const bool s_registered = (registerJavaSettingsClasses(), true);
        (void)s_registered;
        setenv("XDG_CONFIG_HOME", m_dir.path().c_str(), 1);
    }
    void TearDown() override {
        // The exit comes before the variable is unset, so that the settings file is written below
        // m_dir and not in the real configuration home.
        exitProgram();
        unsetenv("XDG_CONFIG_HOME");
    }

    void startProgram() {
        globalModuleRegistry()->registerModule(&m_module);
        globalModuleRegistry()->setMainModule(&m_module);
    }
    // As the program's exit does: the settings let go, then the main module
    // goes, which writes the settings file.
    void exitProgram() {
        releaseJavaSettings();
        // The check lets exitProgram run without a start or a second time: TearDown calls it after
        // each test, also after one that never made m_module the main module.
        if (globalModuleRegistry()->getMainModule() == &m_module) globalModuleRegistry()->deregisterModule(&m_module);
    }

    TempDir m_dir;
    CodeModule m_module{String("javatool")};
};

TEST_F(JavaSettingsTest, FirstStartMakesTheDefaultsAndTheNextStartReadsThemBack) {
    startProgram();
    SettingsJavaCompile* compile = getJavaCompileSettings();
    SettingsJavaRun* run = getJavaRunSettings();
    ASSERT_TRUE(compile && run);
    EXPECT_EQ(getJavaCompileSettings(), compile) << "one instance per process";
    EXPECT_EQ(text(compile->m_strRootDir), "c:/jdk1.3/bin");
    EXPECT_EQ(text(compile->m_strClassPath), "");
    EXPECT_EQ(text(compile->m_strCompiler), "javac");
    EXPECT_EQ(text(compile->m_strDebugger), "jdb");
    EXPECT_EQ(compile->m_flags, 0);
    EXPECT_EQ(text(run->m_strRootDir), "c:/jdk1.3/bin");
    EXPECT_EQ(text(run->m_strClassPath), "");
    EXPECT_EQ(text(run->m_strJava), "java");
    EXPECT_EQ(text(run->m_strAppletViewer), "appletviewer");
    EXPECT_EQ(globalModuleRegistry()->getSetting(&SettingsJavaCompile::s_class), compile) << "handed to the registry";

    // Four values move away from their defaults, while others, such as the root directory, stay.
    // The second start must bring back both kinds.
    compile->m_flags = 0xF5;
    compile->m_strClassPath = "/home/me/classes";
    compile->m_strDebugger = "jdb17";
    run->m_strJava = "java17";
    exitProgram();
    EXPECT_TRUE(globalFileSystem()->exists(String((m_dir / "mirovex/javatoolSettings.set").c_str())));

    startProgram();
    // Both pointers are fetched again, because exitProgram let go of the settings they pointed to.
    compile = getJavaCompileSettings();
    run = getJavaRunSettings();
    EXPECT_EQ(compile->m_flags, 0xF5) << "the stored values win over the defaults";
    EXPECT_EQ(text(compile->m_strClassPath), "/home/me/classes");
    EXPECT_EQ(text(compile->m_strDebugger), "jdb17");
    EXPECT_EQ(text(compile->m_strRootDir), "c:/jdk1.3/bin");
    EXPECT_EQ(text(run->m_strJava), "java17");
    EXPECT_EQ(text(run->m_strAppletViewer), "appletviewer");
}

// One option changes its bit alone; bits 6 and 7 mean nothing and stay.
TEST_F(JavaSettingsTest, OptionBitsChangeOneAtATime) {
    SettingsJavaCompile settings;
    // 0xF5 is 1111 0101. Clearing verbose drops 0x04 and gives 0xF1; choosing line information
    // drops 0x20, keeps 0x10 and gives 0xD1; optimize adds 0x08 and gives 0xD9. The top bits,
    // 0xC0, are there throughout.
    settings.m_flags = 0xF5;
    EXPECT_TRUE(settings.hasFlag(kJavaCompileDeprecation));
    EXPECT_TRUE(settings.hasFlag(kJavaCompileVerbose));
    EXPECT_FALSE(settings.hasFlag(kJavaCompileNoWarnings));
    EXPECT_EQ(settings.getDebugInfo(), kJavaDebugSource);
    settings.setFlag(kJavaCompileVerbose, false);
    EXPECT_EQ(settings.m_flags, 0xF1);
    settings.setDebugInfo(kJavaDebugLines);
    EXPECT_EQ(settings.m_flags, 0xD1);
    settings.setFlag(kJavaCompileOptimize, true);
    EXPECT_EQ(settings.m_flags, 0xD9);
}

}  // namespace

}  // namespace JavaSettingsTestLocal
