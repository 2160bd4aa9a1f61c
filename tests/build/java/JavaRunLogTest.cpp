// "Run" on a Java file as the window gives it, through the dispatcher and the
// file-action registry: the real java prints into the window's log under an
// entry of the run, within the log's bounds; and registerJavaTools enters
// the thread records that the debugger's Threads window shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "WaitUntil.h"
#include "actions/ActionRegistry.h"
#include "actions/FileSetActions.h"
#include "actions/ObjectActions.h"
#include "build/JavaSettings.h"
#include "build/java/JavaFileActions.h"
#include "build/log/ToolOutputLines.h"
#include "core/Uncounted.h"
#include "debug/JavaThreadData.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "larkwin/EventQueue.h"

namespace JavaRunLogTestLocal {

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
        waitUntil([] { return EventQueue::getPendingCount() > 0; }, std::chrono::milliseconds(50));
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

// What the log tells its viewers, in order, from whichever thread wrote.
class LogEvents : public Uncounted<ILogListener> {
public:
    void itemChanged(LogItem* item) override { record("changed", item); }
    void itemAdded(LogItem*, LogItem* item) override { record("added", item); }
    void itemRemoved(LogItem* item) override { record("removed", item); }
    std::vector<std::pair<std::string, LogItem*>> take() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_events;
    }

private:
    void record(const char* kind, LogItem* item) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.emplace_back(kind, item);
    }
    std::mutex m_lock;
    std::vector<std::pair<std::string, LogItem*>> m_events;
};

// The run goes on after its thread has started: its entry is stamped when
// the program has ended, and the log's viewers hear of it after the
// program's last line, so the entry is redrawn with the run's time.
TEST_F(JavaRunLogTest, TheRunsEntryIsStampedWhenTheProgramHasEnded) {
    DataFile* count = compiled("Count.java",
                               "public class Count {\n    public static void main(String[] a) {\n"
                               "        for (String n : new String[] {\"one\", \"two\", \"three\"}) System.out.println(n);\n"
                               "    }\n}\n");
    ASSERT_TRUE(count);
    EventQueue::discardPending();
    LogEvents events;
    ProjectLog* log = m_actions->getProjectLog();
    log->addLogViewer(&events);
    ObjectActionContext ctx(count, m_actions.get());
    m_actions->performCommand(&ctx, kCommandRun);
    waitForTheRun();
    log->removeLogViewer(&events);

    ASSERT_EQ(log->getCount(), 1);
    SmartObject<LogItem> entry = log->getItem(0);
    ASSERT_EQ(entry->getChildCount(), 3);
    LogItem* last = entry->getChild(2).get();
    EXPECT_EQ(text(last->getText()), "three");
    std::vector<std::pair<std::string, LogItem*>> seen = events.take();
    auto lastLine = std::find(seen.begin(), seen.end(), std::make_pair(std::string("added"), last));
    // The entry also changes when its first line comes; its last change counts.
    auto stamped = std::find(seen.rbegin(), seen.rend(), std::make_pair(std::string("changed"), entry.get()));
    ASSERT_NE(lastLine, seen.end());
    ASSERT_NE(stamped, seen.rend()) << "the entry was never redrawn with its time";
    EXPECT_GT(stamped.base() - 1, lastLine) << "the entry was stamped before the program's output had ended";
    auto* timing = dynamic_cast<TimeLogItem*>(entry.get());
    ASSERT_NE(timing, nullptr);
    EXPECT_GE(timing->getEnd(), timing->getStart());
    std::string shown = text(entry->toString());
    EXPECT_EQ(shown.rfind("run Count.java (", 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), " ms)") << shown;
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

}  // namespace JavaRunLogTestLocal
