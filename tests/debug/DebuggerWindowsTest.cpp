// The faces of the debugger records, the Java thread record, the memory
// window and the console window.
#include <gtest/gtest.h>

#include "ClassMenuAction.h"

#include <thread>

#include "ArchiveBytes.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "debug/jdb/ConsoleWindow.h"
#include "debug/DebuggerRecords.h"
#include "debug/DebuggerWindows.h"
#include "debug/JavaThreadData.h"
#include "debug/MemoryWindow.h"
#include "debug/ObjectDebugger.h"
#include "io/Stream.h"
#include "lang/Runtime.h"
#include "larkwin/BinaryViewer.h"
#include "larkwin/Menu.h"
#include "util/Vector.h"

namespace DebuggerWindowsTestLocal {

namespace {

// A String may hand out a null pointer, and building a std::string from null is undefined, so null
// reads as the empty text here.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// A debugger that records what it is asked and answers from fixed data.
class RecordingDebugger : public WithInterfaces<CodeObject, IDebugger> {
public:
    // Starts as stopped, which the thread menu needs; the menu test sets it to false to see the
    // menu go.
    bool suspended = true;
    // Public like the other fields, so a test can take a flag away in the middle and ask the same
    // actions again.
    uint32_t flags = IDebugger::kThreads | IDebugger::kClasses | IDebugger::kConsole;
    // Holds the calls in the order they came. Methods with an empty body leave no trace, so an
    // empty list does not prove that the debugger was left alone altogether.
    std::vector<std::string> calls;
    // A plain pointer that keeps nothing alive. A test that sets it must clear it before its
    // thread record goes, since the debugger outlives the test's locals.
    ThreadData* active = nullptr;

    String getName() override { return String("Recording"); }
    uint32_t getFlags() override { return flags; }
    void showConsole() override {}
    void setListener(IDebuggerListener*) override {}
    void removeListener(IDebuggerListener*) override {}
    bool isSuspended() override { return suspended; }
    bool isFinished() override { return false; }
    SmartObject<Object> getCallStack() override { return SmartObject<Object>(); }
    SmartObject<Object> getLocals() override { return SmartObject<Object>(); }
    SmartObject<Object> getClasses() override { return SmartObject<Object>(); }
    SmartObject<Object> getRegisters() override { return SmartObject<Object>(); }
    SmartObject<Object> evaluate(const String&) override { return SmartObject<Object>(); }
    // Adds one field, "x = 5", per call. A caller that asks twice therefore shows up both as a
    // second "expand" and as a second field.
    void expandVariable(VarDataObject* variable) override {
        calls.push_back("expand");
        SmartObject<VarDataOther> field = makeObject<VarDataOther>(String("5"));
        // The name record has to be there before its text can be set through it on the next line.
        field->m_varName = makeObject<VarName>();
        field->m_varName->m_strName = "x";
        variable->m_fields.add(field.get());
    }
    bool readMemory(uint32_t address, int size, uint8_t* buffer) override {
        // Both numbers are written in decimal, so an address typed as hexadecimal 1000 is recorded
        // as "read 4096 4096".
        calls.push_back("read " + std::to_string(address) + " " + std::to_string(size));
        // The pattern runs 1, 2, 3 and wraps: index 254 gives 255 and index 255 gives 0. The first
        // byte is 1, which tells a filled buffer from one of zeros.
        for (int i = 0; i < size; ++i) buffer[i] = static_cast<uint8_t>(i + 1);
        return true;
    }
    void moveStackFrame(int) override {}
    SmartObject<Object> getThreads() override { return SmartObject<Object>(); }
    ThreadData* getActiveThread() override { return active; }
    void setActiveThread(ThreadData*) override { calls.push_back("setActive"); }
    void suspendThread(ThreadData*) override { calls.push_back("suspend"); }
    void resumeThread(ThreadData*) override { calls.push_back("resume"); }
    void terminateThread(ThreadData*) override { calls.push_back("terminate"); }
    void setBreakpoint(const String&, int) override {}
    void clearBreakpoint(const String&, int) override {}
    void stepOver() override {}
    void stepOut() override {}
    void stepInto() override {}
    void runToLocation(const String&, int) override {}
    void resume() override {}
    void breakExecution() override {}
    void stop() override {}
};

class DebuggerWindowsTest : public ::testing::Test {
protected:
    // The actions go into the fixture's own registry, while the debugger goes into the object
    // debugger that the whole program shares. The actions find it there, which is why changing a
    // field of m_debugger changes their answers.
    void SetUp() override {
        registerDebuggerActions(m_actions.get());
        registerJavaThreadDataClass();
        registerJavaThreadDataActions(m_actions.get());
        globalObjectDebugger()->setDebugger(static_cast<IDebugger*>(m_debugger.get()));
    }
    // The shared object debugger outlives the fixture, so it has to let go of this debugger before
    // the members are destroyed; otherwise the next test would start with it.
    void TearDown() override { globalObjectDebugger()->setDebugger(nullptr); }

    // A new context for each question keeps anything an earlier question left in its context out
    // of this answer.
    std::string nameOf(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        return text(m_actions->getDisplayName(&ctx));
    }
    int imageOf(Object* object) {
        ObjectActionContext ctx(object, m_actions.get());
        return m_actions->getImageIndex(&ctx);
    }

    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
    SmartObject<RecordingDebugger> m_debugger = makeObject<RecordingDebugger>();
};

TEST_F(DebuggerWindowsTest, FramesShowClassMethodLineAndAddress) {
    SmartObject<CallStackItem> frame = makeObject<CallStackItem>();
    frame->m_strClassName = "Foo";
    frame->m_strMethodName = "main";
    frame->m_line = 5;
    EXPECT_EQ(nameOf(frame.get()), "Foo.main line 5");
    EXPECT_EQ(imageOf(frame.get()), 9);
    SmartObject<CallStackItem> native = makeObject<CallStackItem>();
    native->m_strModuleName = "m.dll";
    native->m_strMethodName = "f";
    native->m_line = 0;
    native->m_address = 0x1000;
    EXPECT_EQ(nameOf(native.get()), "m.dll f 0x1000");
}

TEST_F(DebuggerWindowsTest, ThreadsShowIdAndPriority) {
    SmartObject<ThreadData> thread = makeObject<ThreadData>();
    thread->m_id = 3;
    thread->m_priority = 5;
    EXPECT_EQ(nameOf(thread.get()), "[3] 5");
    EXPECT_EQ(imageOf(thread.get()), 9);
    // The image is chosen at the time of asking, by comparing the record with the debugger's
    // active thread: the same record gives 9 before this line and 42 after it.
    m_debugger->active = thread.get();
    EXPECT_EQ(imageOf(thread.get()), 42);
    // The record dies with this test's locals, before TearDown, so the debugger must not keep its
    // address.
    m_debugger->active = nullptr;
}

TEST_F(DebuggerWindowsTest, TheThreadMenuNeedsAStoppedDebuggerThatControlsThreads) {
    SmartObject<ThreadData> thread = makeObject<ThreadData>();
    ObjectActionContext ctx(thread.get(), m_actions.get());
    SmartObject<Menu> menu = m_actions->getPopupMenu(&ctx);
    ASSERT_TRUE(menu);
    MenuHelper helper(menu.get());
    ASSERT_GE(helper.getItemCount(), 5);
    EXPECT_EQ(text(helper.getText(0)), "Suspend");
    EXPECT_EQ(text(helper.getText(3)), "Terminate");
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1065")), 1);
    EXPECT_EQ(m_actions->getCommandState(&ctx, String("1067")), 0);
    // Performing gets its own context, so that ctx can be used again below to build the menu a
    // second time.
    ObjectActionContext perform(thread.get(), m_actions.get());
    m_actions->performCommand(&perform, 1066);
    // The whole list is compared, so this also shows that building the menu and asking for the two
    // command states did not suspend, resume or activate a thread.
    EXPECT_EQ(m_debugger->calls, (std::vector<std::string>{"terminate"}));

    // The thread's own action menus come last.
    static ClassMenuAction s_dump("Dump Thread", &ThreadData::s_class);
    // The command is registered as the text "4811" and comes back below as the numeric menu id
    // 4811.
    m_actions->putAction(&s_dump, String("4811"));
    menu = m_actions->getPopupMenu(&ctx);
    ASSERT_TRUE(menu);
    MenuItem* last = menu->getItem(menu->getItemCount() - 1);
    EXPECT_EQ(text(last->getText()), "Dump Thread");
    EXPECT_EQ(last->getId(), 4811);
    EXPECT_TRUE(menu->getItem(menu->getItemCount() - 2)->isSeparator());

    // The debugger is still stopped here, so the missing menu can come from the flags alone.
    m_debugger->flags = IDebugger::kClasses;
    ObjectActionContext noThreads(thread.get(), m_actions.get());
    EXPECT_FALSE(m_actions->getPopupMenu(&noThreads)) << "the flags lack 0x1";
    // Now the flag is back and the debugger runs, which checks the other condition by itself.
    m_debugger->flags = IDebugger::kThreads;
    m_debugger->suspended = false;
    ObjectActionContext running(thread.get(), m_actions.get());
    EXPECT_FALSE(m_actions->getPopupMenu(&running));
    // The "terminate" from above is still in the list and would hide whether the next command did
    // something.
    m_debugger->calls.clear();
    // Performed directly, without a menu: the command has to check for a stopped debugger itself
    // and cannot rely on the menu having been withheld.
    m_actions->performCommand(&running, 1063);
    EXPECT_TRUE(m_debugger->calls.empty()) << "nothing is done while the program runs";
}

TEST_F(DebuggerWindowsTest, JavaThreadsShowTheirTexts) {
    SmartObject<JavaThreadData> thread = makeObject<JavaThreadData>();
    thread->m_id = 3;
    thread->m_priority = 5;
    thread->m_strClassName = "java.lang.Thread";
    thread->m_strName = "main";
    thread->m_suspendCount = 9;
    // This text must not turn up in the seven columns; the loop below looks for it in the row.
    thread->m_strFunctionName = "hidden";
    EXPECT_EQ(nameOf(thread.get()), "[3] java.lang.Thread main 5");
    ObjectActionContext ctx(thread.get(), m_actions.get());
    SmartObject<VectorObject> properties = m_actions->getProperties(&ctx);
    ASSERT_TRUE(properties);
    // Properties, column names and row values are matched by position, so the three lists must
    // have the same length. A column added to one of them has to be added to the others.
    ASSERT_EQ(properties->size(), 7);
    SmartObject<VectorObject> columns = m_actions->getColumnNames(&ctx);
    ASSERT_EQ(columns->size(), 7);
    EXPECT_EQ(text(static_cast<Object*>(columns->get(6))->toString()), "Sub State");
    SmartObject<Object> row = m_actions->getObjectProperty(&ctx);
    // The row comes back as a plain Object; its class is checked before the cast, and a failure
    // ends the test here.
    ASSERT_TRUE(row && VectorObject::s_class.isKindOf(row.get()));
    auto* values = static_cast<VectorObject*>(row.get());
    ASSERT_EQ(values->size(), 7);
    EXPECT_EQ(text(static_cast<Object*>(values->get(0))->toString()), "3");
    EXPECT_EQ(text(static_cast<Object*>(values->get(4))->toString()), "java.lang.Thread");
    for (int i = 0; i < values->size(); ++i)
        EXPECT_NE(text(static_cast<Object*>(values->get(i))->toString()), "hidden");

    SmartObject<JavaThreadData> empty = makeObject<JavaThreadData>();
    empty->m_id = 3;
    empty->m_priority = 5;
    // The blanks between the parts stay when the parts are empty: "[3]", blank, no class, blank,
    // no name, blank, "5" makes three blanks in a row.
    EXPECT_EQ(nameOf(empty.get()), "[3]   5");
    ObjectActionContext emptyCtx(empty.get(), m_actions.get());
    EXPECT_EQ(m_actions->getProperties(&emptyCtx)->size(), 7);
}

TEST_F(DebuggerWindowsTest, VariablesShowNameTypeAndValue) {
    SmartObject<VarDataObject> object = makeObject<VarDataObject>();
    object->m_varName = makeObject<VarName>();
    object->m_varName->m_strName = "this";
    object->m_strTypeClassName = "Foo";
    object->m_id = 123;
    // The text is built from "this ", " : Foo" and " id = 123", which explains the two blanks
    // before the colon.
    EXPECT_EQ(nameOf(object.get()), "this  : Foo id = 123");
    EXPECT_EQ(imageOf(object.get()), 24);
    // A type with a package reads as the whole class name.
    object->m_strTypePackage = "java.lang";
    object->m_strTypeClassName = "String";
    EXPECT_EQ(nameOf(object.get()), "this  : java.lang.String id = 123");
    // With neither class nor package the whole " : type" piece drops out, and "this " and " id =
    // 123" meet with two blanks between them.
    object->m_strTypeClassName = String();
    object->m_strTypePackage = String();
    EXPECT_EQ(nameOf(object.get()), "this  id = 123");
    object->m_strTypeClassName = "Foo";

    ObjectActionContext ctx(object.get(), m_actions.get());
    // The object answers yes although its m_fields is still empty; the fields are fetched when
    // they are needed.
    EXPECT_TRUE(m_actions->hasChildren(&ctx));
    SmartObject<VectorObject> children = m_actions->getChildren(&ctx);
    ASSERT_TRUE(children);
    ASSERT_EQ(children->size(), 1);
    EXPECT_EQ(nameOf(static_cast<Object*>(children->get(0))), "x = 5");
    ObjectActionContext again(object.get(), m_actions.get());
    m_actions->getChildren(&again);
    // One "expand" covers hasChildren and both getChildren calls. A second one would have added
    // another "x" to the variable.
    EXPECT_EQ(m_debugger->calls, (std::vector<std::string>{"expand"})) << "filled fields are not asked again";

    SmartObject<VarDataOther> value = makeObject<VarDataOther>(String("7"));
    value->m_varName = makeObject<VarName>();
    value->m_varName->m_strName = "k";
    // A class in the name record is put in front with a dot, so "k" becomes "Foo.k"; the field "x"
    // above has none and shows its bare name.
    value->m_varName->m_strClass = "Foo";
    EXPECT_EQ(nameOf(value.get()), "Foo.k = 7");
    ObjectActionContext plain(value.get(), m_actions.get());
    EXPECT_FALSE(m_actions->hasChildren(&plain));
}

TEST_F(DebuggerWindowsTest, TheMemoryWindowReadsABlockAtTheTypedAddress) {
    SmartObject<Dlg_Memory> memory = makeObject<Dlg_Memory>();
    // The window reads its first block while it is being made, so the debugger must be in place
    // before that.
    EXPECT_EQ(m_debugger->calls, (std::vector<std::string>{"read 0 4096"}));
    EXPECT_EQ(memory->getViewer()->getByteCount(), 4096u);
    memory->prepare();
    memory->setText(Dlg_Memory::kAddressField, String("1000"));
    SmartObject<KeyEvent> enter = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_ENTER, 10);
    memory->keyPressed(enter.get());
    EXPECT_EQ(m_debugger->calls.back(), "read 4096 4096") << "the address is hexadecimal";
    EXPECT_TRUE(enter->isConsumed());
    EXPECT_EQ(memory->getViewer()->getBytes()[0], 1);
    memory->setText(Dlg_Memory::kAddressField, String("0x20"));
    // The same event is sent again although it is already consumed; the window goes by the key and
    // reads the field anew. The prefix 0x is accepted, so 0x20 gives 32.
    memory->keyPressed(enter.get());
    EXPECT_EQ(memory->getAddress(), 0x20u);
    memory->setText(Dlg_Memory::kAddressField, String("zz"));
    memory->keyPressed(enter.get());
    EXPECT_EQ(memory->getAddress(), 0u) << "a text that is not hexadecimal reads as 0";
}

TEST_F(DebuggerWindowsTest, WithoutADebuggerTheMemoryWindowShowsZeros) {
    // Has to come before the window is made, since making it already reads the first block.
    globalObjectDebugger()->setDebugger(nullptr);
    SmartObject<Dlg_Memory> memory = makeObject<Dlg_Memory>();
    std::span<const uint8_t> bytes = memory->getViewer()->getBytes();
    // The size is checked first, so that the count below speaks for the full block and not for a
    // shorter one.
    ASSERT_EQ(bytes.size(), 4096u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), 4096);
}

// --- The console window -------------------------------------------------------------------------

// Everything cat printed until it ended.
std::string readToEnd(InputStream* in) {
    std::string bytes;
    unsigned char buffer[256];
    // Reads until the other side has closed its end. A caller must first close the program's input
    // or end the program, or this waits for good. The length is passed on, so zero bytes are kept.
    for (int n; (n = in->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

TEST(ConsoleWindowTest, SendWritesTheLineWithCrLfAndEmptiesTheField) {
    registerConsoleWindowClass();
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    // The program cat gives back what it is sent, so its output shows exactly which bytes the
    // console wrote.
    ProcessPtr cat = Runtime::getRuntime()->exec(std::vector<String>{String("cat")}, String());
    ASSERT_TRUE(cat && cat->isStarted());
    SmartObject<Dlg_ConsoleApp> console = makeObject<Dlg_ConsoleApp>();
    console->attach(cat.get(), LogContext(log.get()));
    console->prepare();
    EXPECT_EQ(text(console->getTitle()), "Console");
    console->setText(Dlg_ConsoleApp::kCommandField, String(" where "));
    SmartObject<KeyEvent> enter = makeObject<KeyEvent>(nullptr, KeyEvent::KEY_PRESSED, 0, 0, KeyEvent::VK_ENTER, 10);
    console->keyPressed(enter.get());
    EXPECT_TRUE(enter->isConsumed());
    EXPECT_EQ(text(console->getText(Dlg_ConsoleApp::kCommandField)), "");
    console->processAction(Dlg_ConsoleApp::kSendCommand);  // empty: nothing
    console->setText(Dlg_ConsoleApp::kCommandField, String("threads"));
    console->processAction(11);  // another command: nothing, the text stays
    EXPECT_EQ(text(console->getText(Dlg_ConsoleApp::kCommandField)), "threads");
    // End of input makes cat finish; without it the read below would not return.
    cat->getOutputStream()->close();
    // One line comes back, so the empty field and command 11 have written nothing.
    EXPECT_EQ(readToEnd(cat->getInputStream()), " where \r\n") << "sent as typed, blanks kept";
    cat->waitFor();
}

TEST(ConsoleWindowTest, AfterTheProgramEndedSendFailsSilentlyAndDisablesTheLine) {
    registerConsoleWindowClass();
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    ProcessPtr cat = Runtime::getRuntime()->exec(std::vector<String>{String("cat")}, String());
    ASSERT_TRUE(cat && cat->isStarted());
    SmartObject<Dlg_ConsoleApp> console = makeObject<Dlg_ConsoleApp>();
    console->attach(cat.get(), LogContext(log.get()));
    console->prepare();
    cat->destroy();
    // Waiting makes sure the program is gone before the send; otherwise the line could still be
    // written to it and the failure would not show.
    cat->waitFor();
    console->setText(Dlg_ConsoleApp::kCommandField, String("where"));
    console->processAction(Dlg_ConsoleApp::kSendCommand);
    EXPECT_EQ(text(console->getText(Dlg_ConsoleApp::kCommandField)), "");
    // After the failed write the console turns off both the field and the button and drops the
    // process, so a further line cannot be sent to a program that has ended.
    EXPECT_FALSE(console->getContainer()->isItemEnabled(Dlg_ConsoleApp::kCommandField));
    EXPECT_FALSE(console->getContainer()->isItemEnabled(Dlg_ConsoleApp::kSendButton));
    EXPECT_EQ(console->getProcess(), nullptr);
}

}  // namespace

}  // namespace DebuggerWindowsTestLocal
