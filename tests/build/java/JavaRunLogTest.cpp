// "Run" on a Java file as the window gives it, through the dispatcher and the
// file-action registry: the real java prints into the window's log under an
// entry of the run, within the log's bounds; and registerJavaTools enters
// the thread records that the debugger's Threads window shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "actions/ActionRegistry.h"
#include "actions/FileSetActions.h"
#include "actions/ObjectActions.h"
#include "build/JavaSettings.h"
#include "build/java/JavaFileActions.h"
#include "build/log/ToolOutputLines.h"
#include "debug/JavaThreadData.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "larkwin/EventQueue.h"

namespace {

std::string text(const String& value) { return value.c_str() ? value.c_str() : ""; }

class JavaRunLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_registry = makeObject<ActionRegistryImpl>();
        registerJavaTools(m_registry.get());
        m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(m_registry.get()));
        registerFileSetActions(m_actions.get());
        m_classes = m_dir / "classes";
        SettingsJavaCompile* compile = getJavaCompileSettings();
        compile->m_strRootDir = kDefaultJdkFolder;
        compile->m_strCompiler = "javac";
        compile->m_flags = 0;
        compile->m_strClassPath = String(m_classes.c_str());
        SettingsJavaRun* run = getJavaRunSettings();
        run->m_strRootDir = kDefaultJdkFolder;
        run->m_strJava = "java";
        run->m_strClassPath = String(m_classes.c_str());
    }
    void TearDown() override {
        unregisterJavaTools(m_registry.get());
        EventQueue::discardPending();
    }

    DataFile* compiled(const char* name, const std::string& source) {
        TempDir::write(m_dir / name, source);
        m_driver = makeObject<DirFileSetType>();
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), m_driver.get());
        m_root->load();
        DataFile* file = m_root->findFile(String(name));
        if (!file || compileJavaFile(file->getPath(), LogContext()) != 0) return nullptr;
        return file;
    }

    // The run's thread hands its references back through the event queue
    // when it ends.
    void waitForTheRun() {
        for (int wait = 0; wait < 1200 && EventQueue::getPendingCount() == 0; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EventQueue::discardPending();
    }

    TempDir m_dir;
    std::string m_classes;
    SmartObject<ActionRegistryImpl> m_registry;
    SmartObject<ObjectActions> m_actions;
    SmartObject<DirFileSetType> m_driver;
    SmartObject<RootFileSet> m_root;
};

// Ten megabytes on one line and a hundred thousand lines more: the log gets
// the greeting, the start of the long line, the limit's worth of lines and
// one line that counts the rest.
TEST_F(JavaRunLogTest, RunFromTheFilesMenuWritesTheProgramsOutputIntoTheLog) {
    DataFile* flood = compiled("Flood.java",
                               "public class Flood {\n    public static void main(String[] a) {\n"
                               "        System.out.println(\"Hello from Java\");\n"
                               "        System.out.println(\"a\".repeat(10000000));\n"
                               "        for (int i = 0; i < 100000; ++i) System.out.println(\"n\" + i);\n    }\n}\n");
    ASSERT_TRUE(flood);
    EventQueue::discardPending();
    ObjectActionContext ctx(flood, m_actions.get());
    m_actions->performCommand(&ctx, kCommandRun);
    EXPECT_TRUE(ctx.isConsumed());
    waitForTheRun();

    ProjectLog* log = m_actions->getProjectLog();
    ASSERT_EQ(log->getCount(), 1);
    SmartObject<LogItem> entry = log->getItem(0);
    EXPECT_EQ(text(entry->getText()).rfind("run Flood.java", 0), 0u) << text(entry->getText());
    ASSERT_EQ(entry->getChildCount(), ToolOutputLines::kMaxLines + 1);
    EXPECT_EQ(text(entry->getChild(0)->getText()), "Hello from Java");
    EXPECT_EQ(text(entry->getChild(1)->getText()),
              std::string(ToolOutputLines::kMaxLineLength, 'a') + " ... [line cut: " +
                  std::to_string(10000000 - ToolOutputLines::kMaxLineLength) + " more bytes]");
    EXPECT_EQ(text(entry->getChild(2)->getText()), "n0");
    EXPECT_EQ(text(entry->getChild(ToolOutputLines::kMaxLines)->getText()),
              "... " + std::to_string(100002 - ToolOutputLines::kMaxLines) + " more lines not shown");
}

// Settings as a fresh machine has them, with no class path: javac writes
// the class beside its source, and that is where the run finds it.
TEST_F(JavaRunLogTest, WithoutAClassPathTheClassBesideItsSourceRuns) {
    getJavaCompileSettings()->m_strClassPath = String();
    getJavaRunSettings()->m_strClassPath = String();
    DataFile* hello = compiled("Hello.java",
                               "public class Hello {\n    public static void main(String[] a) {\n"
                               "        System.out.println(\"Hello from Java\");\n    }\n}\n");
    ASSERT_TRUE(hello);
    EventQueue::discardPending();
    ObjectActionContext ctx(hello, m_actions.get());
    m_actions->performCommand(&ctx, kCommandRun);
    waitForTheRun();
    ASSERT_EQ(m_actions->getProjectLog()->getCount(), 1);
    SmartObject<LogItem> entry = m_actions->getProjectLog()->getItem(0);
    ASSERT_EQ(entry->getChildCount(), 1);
    EXPECT_EQ(text(entry->getChild(0)->getText()), "Hello from Java");
}

TEST_F(JavaRunLogTest, TheThreadRecordsAreEnteredWithTheJavaTools) {
    JavaThreadData::deregisterDataObject();
    JavaThreadData::deregisterClass();
    ASSERT_FALSE(globalRuntime()->createObject(String("JavaThreadData")));
    registerJavaTools(m_registry.get());
    SmartObject<Object> record = globalRuntime()->createObject(String("JavaThreadData"));
    ASSERT_TRUE(record);
    EXPECT_TRUE(JavaThreadData::s_class.isKindOf(record.get()));
}

}  // namespace
