// The Java debugger: its commands and event lines over scripted streams,
// and a real session with the JDK's jdb over a class javac compiled here:
// a breakpoint at a line, the stop, the call stack, threads and variables,
// a step, and the end.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <csignal>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ArchiveBytes.h"
#include "Registration.h"
#include "RunProgram.h"
#include "JavaFooSource.h"
#include "TempDir.h"
#include "actions/IObjectAction.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "debug/DebuggerWindows.h"
#include "debug/jdb/JavaDebugger.h"
#include "debug/jdb/JdbReplies.h"
#include "filesets/FileSet.h"
#include "filesets/FileSetType.h"
#include "io/MemoryFile.h"
#include "larkwin/Dialogs.h"
#include "larkwin/TestSeams.h"
#include "util/Vector.h"

namespace JavaDebuggerTestLocal {

using namespace larkwin::testing;

namespace {

// Null reads as the empty text, since a std::string must not be built from a null pointer.
std::string text(const String& s) { return s.c_str() ? s.c_str() : ""; }

// Reads back what was written to a byte array stream by asking the same object for its input side.
// It is meant for the stream made in ScriptedJavaDebugger, not for an output that cannot be read.
std::string written(OutputStream* out) {
    InputStreamPtr in(static_cast<IUnknown*>(out));
    std::string bytes;
    unsigned char buffer[256];
    for (int n; (n = in->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

// A Java debugger over given streams instead of jdb.
class ScriptedJavaDebugger : public JavaDebugger {
public:
    // Sets up the log and the context that start would otherwise bring, without starting a
    // process. The log context is a member because the tests hand its address to onEventLine,
    // while the action context is needed just for this call.
    ScriptedJavaDebugger() {
        m_log = makeObject<ProjectLog>();
        m_logContext = LogContext(m_log.get());
        ObjectActionContext ctx;
        ctx.m_pLog = &m_logContext;
        setContext(&ctx);
        // Made here but not connected yet: the debugger gets it as its output in reply.
        m_out = newByteArrayStream();
    }
    // Scripts all the answers at once and connects both streams, so it must come before the first
    // command, even with an empty text when no answer is expected. Each command then takes its own
    // part up to the next prompt, which means the answers must stand in the order of the commands.
    void reply(const std::string& bytes) {
        m_in = archiveInput(bytes);
        m_input = m_in.get();
        m_output = m_out.get();
        m_reader.setInput(m_in.get());
    }
    // Sets the stopped state directly, so a test does not have to script a whole breakpoint event
    // first.
    void setSuspended(bool suspended) { m_suspended = suspended; }
    std::string sent() { return written(m_out.get()); }

    SmartObject<ProjectLog> m_log;
    LogContext m_logContext;
    // Owns the scripted input; m_input and the reader work on the plain pointer, so this has to
    // stay as long as they are in use.
    InputStreamPtr m_in;
    OutputStreamPtr m_out;
};

class JavaDebuggerCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        registerJavaDebugAction(nullptr);
        registerDebuggerActions(nullptr);
        // Making the debugger is enough to enter it as the running one, which the first test below
        // checks.
        m_debugger = makeObject<ScriptedJavaDebugger>();
    }
    SmartObject<ScriptedJavaDebugger> m_debugger;
};

TEST_F(JavaDebuggerCommandsTest, TheDebuggerIsTheRunningOneUntilItGoes) {
    EXPECT_EQ(getActiveJavaDebugger(), m_debugger.get());
    EXPECT_EQ(globalObjectDebugger()->getDebugger(), static_cast<IDebugger*>(m_debugger.get()));
    EXPECT_EQ(text(m_debugger->getName()), "Sun Java Debugger");
    EXPECT_EQ(static_cast<IDebugger*>(m_debugger.get())->getFlags(), 0x13u);
    void* found = nullptr;
    ASSERT_EQ(m_debugger->QueryInterface(IID_IDebugger, &found), S_OK);
    EXPECT_EQ(found, static_cast<IDebugger*>(m_debugger.get()));
    // By the COM rules a successful QueryInterface adds a reference. Without this Release the next
    // line would not drop the last one, and the debugger would stay registered.
    m_debugger->Release();
    m_debugger = nullptr;
    // Destroying the debugger takes it out of both places, so neither keeps a pointer to an object
    // that is gone.
    EXPECT_EQ(getActiveJavaDebugger(), nullptr);
    EXPECT_EQ(globalObjectDebugger()->getDebugger(), nullptr);
}

TEST_F(JavaDebuggerCommandsTest, BreakpointsNameTheClassForSettingAndClearing) {
    // Two answers for the two commands that are sent. The refused third call has none, because it
    // must not send or read at all.
    m_debugger->reply("Set breakpoint Bar:12\n> Removed: breakpoint Bar:12\n> ");
    // The class is taken from the file name: the folders and the ending go, and
    // "C:\\src\\Bar.java" becomes "Bar".
    m_debugger->setBreakpoint(String("C:\\src\\Bar.java"), 12);
    m_debugger->clearBreakpoint(String("C:\\src\\Bar.java"), 12);
    // Sent as it is, this name would put "quit" on a line of its own, and jdb would take it for a
    // command.
    m_debugger->setBreakpoint(String("/src/Bar.java\nquit"), 3);
    EXPECT_EQ(m_debugger->sent(), "stop at Bar:12\nclear Bar:12\n") << "a name with a line end is refused";
}

TEST_F(JavaDebuggerCommandsTest, StackFramesMoveOnlyWhileStopped) {
    // The number in the prompt is jdb's current frame, counted from 1: up 2 goes from 1 to 3, and
    // down 1 goes back to 2.
    m_debugger->reply("main[3] main[2] ");
    // Not stopped yet, so nothing is sent; had it been, "up 2" would appear twice below.
    m_debugger->moveStackFrame(2);
    m_debugger->setSuspended(true);
    m_debugger->moveStackFrame(2);
    // The sign picks the command and the amount goes out without it: 2 becomes "up 2", -1 becomes
    // "down 1", and 0 sends nothing.
    m_debugger->moveStackFrame(-1);
    m_debugger->moveStackFrame(0);
    EXPECT_EQ(m_debugger->sent(), "up 2\ndown 1\n");
    ASSERT_EQ(m_debugger->m_log->getCount(), 2);
    EXPECT_EQ(text(m_debugger->m_log->getItem(0)->getChild(0)->getText()), "main[3] ") << "each move reads its own prompt";
}

TEST_F(JavaDebuggerCommandsTest, StepsAndContinueClearTheStopAndStopQuitsOnce) {
    // The input is at its end from the start. The commands below are written all the same, so they
    // do not depend on an answer.
    m_debugger->reply("");
    m_debugger->setSuspended(true);
    m_debugger->stepOver();
    // The stop is cleared as soon as the step is sent, without waiting for an event. From then on
    // the program counts as running until the next stop is reported.
    EXPECT_FALSE(m_debugger->isSuspended());
    m_debugger->stepInto();
    m_debugger->stepOut();
    m_debugger->runToLocation(String("Foo"), 3);
    m_debugger->breakExecution();
    m_debugger->stop();
    // The second call must leave no second "quit" in what was sent.
    m_debugger->stop();
    EXPECT_EQ(m_debugger->sent(), "next\nstep\nstep up\ncont\nsuspend\nquit\n");
    EXPECT_TRUE(m_debugger->isFinished());
    std::vector<std::string> logged;
    for (int i = 0; i < m_debugger->m_log->getCount(); ++i) logged.push_back(text(m_debugger->m_log->getItem(i)->getText()));
    // Five entries for six commands: quitting is not logged.
    EXPECT_EQ(logged, (std::vector<std::string>{"step", "step into", "step out", "continue", "break"}));
}

// The threads' listing gives every column but the priority; while the
// program is stopped the priorities come from Java's own text of its threads.
TEST_F(JavaDebuggerCommandsTest, ThreadsComeWithTheirGroupsStatesAndPriorities) {
    // The prompt at the end closes the first answer, so the reader leaves the priorities for the
    // second command. Names may hold blanks, as "Reference Handler" does, so a single blank does
    // not end a column.
    const std::string listing =
        "Group system:\n"
        "  (java.lang.ref.Reference$ReferenceHandler)366 Reference Handler   running\n"
        "Group main:\n"
        "  (java.lang.Thread)1                           main                running (at breakpoint)\n"
        "main[1] ";
    // The threads stand here in another order than in the listing, main first. The priorities must
    // therefore be joined by name: by position the handler would get 5 instead of 10.
    const std::string priorities =
        " java.lang.Thread.getAllStackTraces().keySet().toString() = \"[Thread[main,5,main], "
        "Thread[Reference Handler,10,system]]\"\nmain[1] ";
    m_debugger->setSuspended(true);
    // One text for two commands: getThreads sends "threads", reads to the first prompt, then sends
    // the print and reads to the second.
    m_debugger->reply(listing + priorities);
    SmartObject<Object> answer = m_debugger->getThreads();
    EXPECT_EQ(m_debugger->sent(), "threads\nprint java.lang.Thread.getAllStackTraces().keySet().toString()\n");
    ASSERT_TRUE(answer);
    auto* threads = static_cast<VectorObject*>(answer.get());
    ASSERT_EQ(threads->size(), 2);
    auto* handler = static_cast<JavaThreadData*>(static_cast<Object*>(threads->get(0)));
    EXPECT_EQ(text(handler->m_strGroup), "system");
    EXPECT_EQ(text(handler->m_strName), "Reference Handler");
    EXPECT_EQ(text(handler->m_strState), "running");
    EXPECT_EQ(handler->m_priority, 10);
    auto* main = static_cast<JavaThreadData*>(static_cast<Object*>(threads->get(1)));
    EXPECT_EQ(text(main->m_strGroup), "main");
    EXPECT_EQ(text(main->m_strName), "main");
    // The words in parentheses after the state are split off: "running (at breakpoint)" gives the
    // sub-state "at breakpoint".
    EXPECT_EQ(text(main->m_strSubState), "at breakpoint");
    EXPECT_EQ(main->m_priority, 5);

    // While the program runs no code is run in it: the listing alone.
    SmartObject<ScriptedJavaDebugger> running = makeObject<ScriptedJavaDebugger>();
    running->reply(listing);
    answer = running->getThreads();
    EXPECT_EQ(running->sent(), "threads\n");
    ASSERT_TRUE(answer);
    // The priority stays 0 when it was not asked for. Java's own priorities run from 1 to 10, so 0
    // cannot be mistaken for one.
    EXPECT_EQ(static_cast<JavaThreadData*>(static_cast<Object*>(static_cast<VectorObject*>(answer.get())->get(1)))
                  ->m_priority,
              0);
}

TEST_F(JavaDebuggerCommandsTest, ABreakpointHitIsLoggedWithItsStop) {
    // What is still unread when the event line arrives: the source line, an empty line and the
    // prompt that ends the stop.
    m_debugger->reply("5            int k = 7;\n\nmain[1] ");
    // The event line is passed in as if the loop had just read it; the call then reads on by
    // itself up to the prompt.
    m_debugger->onEventLine(&m_debugger->m_logContext, String("Breakpoint hit: thread=main, Foo.main(), line=5, bci=0"));
    EXPECT_TRUE(m_debugger->isSuspended());
    ASSERT_EQ(m_debugger->m_log->getCount(), 1);
    SmartObject<LogItem> entry = m_debugger->m_log->getItem(0);
    EXPECT_EQ(text(entry->getText()), "Breakpoint hit:");
    ASSERT_GE(entry->getChildCount(), 3);
    SmartObject<LogItem> first = entry->getChild(0);
    // The first child carries the parsed location, and the cast below relies on that.
    ASSERT_TRUE(SuspendedState::s_class.isKindOf(first.get()));
    EXPECT_EQ(static_cast<SuspendedState*>(first.get())->m_line, 5);
    EXPECT_EQ(text(entry->getChild(1)->getText()), "5            int k = 7;");
    // The prompt is looked for at the end and not at a fixed index, since the count is only known
    // to be at least three.
    EXPECT_EQ(text(entry->getChild(entry->getChildCount() - 1)->getText()), "main[1] ");
}

// jdb passes the program's output on from a thread of its own, so that
// output may land between "Breakpoint hit: " and the stop's location, as
// real jdb 17 does now and then: "Breakpoint hit: start" then the location
// on the next line, or the start of a line the program left open in front of
// the location; the title itself may even come in the middle of a line of
// that output. The output stays the program's; the stop keeps its location.
TEST_F(JavaDebuggerCommandsTest, ProgramOutputBetweenAStopAndItsLocationStaysOutsideTheStop) {
    const std::string location = "\"thread=main\", Foo.bar(), line=12 bci=3";
    const std::string rest = "12            int m = k + n;\n\nmain[1] ";
    // The event is the line passed in, after is what the stream still holds, and output lists the
    // entries expected in the log ahead of the stop.
    struct Case {
        const char* name;
        std::string event;
        std::string after;
        std::vector<std::string> output;
    } cases[] = {
        {"location on the event's line", "Breakpoint hit: " + location, rest, {}},
        {"one output line between", "Breakpoint hit: start", location + "\n" + rest, {"start"}},
        {"several output lines between", "Step completed: one", "two\n\nthree\n" + location + "\n" + rest,
         {"one", "two", "three"}},
        {"an open output line before the location", "Breakpoint hit: 10" + location, rest, {"10"}},
        {"output lines, the last one open", "Breakpoint hit: a", "b" + location + "\n" + rest, {"a", "b"}},
        {"the title behind part of an output line", "ound 1 Breakpoint hit: total 1", location + "\n" + rest,
         {"ound 1 ", "total 1"}},
        {"a step's title behind part of an output line", "x Step completed: " + location, rest, {"x "}},
        {"the title right behind a letter of output", "tot" + std::string("Breakpoint hit: al 1"),
         location + "\n" + rest, {"tot", "al 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new debugger per case starts with an empty log and not stopped, so neither can be left
        // over from the case before.
        m_debugger = makeObject<ScriptedJavaDebugger>();
        m_debugger->reply(c.after);
        m_debugger->onEventLine(&m_debugger->m_logContext, String(c.event.c_str()));
        EXPECT_TRUE(m_debugger->isSuspended());
        ProjectLog* log = m_debugger->m_log.get();
        // The program's lines and the stop are separate entries. For "Step completed: one"
        // followed by "two", an empty line and "three", that makes three lines plus the stop, so
        // 4; the empty line is not counted.
        ASSERT_EQ(log->getCount(), static_cast<int>(c.output.size()) + 1);
        for (size_t i = 0; i < c.output.size(); ++i)
            EXPECT_EQ(text(log->getItem(static_cast<int>(i))->getText()), c.output[i]);
        // The stop comes last, after the output that arrived between its title and its location.
        SmartObject<LogItem> entry = log->getItem(log->getCount() - 1);
        ASSERT_GE(entry->getChildCount(), 3);
        SmartObject<LogItem> first = entry->getChild(0);
        // The location must be found even when it was read lines later or behind the text "10";
        // otherwise the first child would be something else.
        ASSERT_TRUE(SuspendedState::s_class.isKindOf(first.get())) << text(first->getText());
        auto* state = static_cast<SuspendedState*>(first.get());
        EXPECT_EQ(state->m_line, 12);
        EXPECT_EQ(text(state->m_strThreadName), "main");
        EXPECT_EQ(text(state->m_strMethodName), "bar()");
        EXPECT_EQ(text(entry->getChild(1)->getText()), "12            int m = k + n;");
        EXPECT_EQ(text(entry->getChild(entry->getChildCount() - 1)->getText()), "main[1] ");
    }
}

// A stop whose location never comes ends at the prompt, without waiting.
TEST_F(JavaDebuggerCommandsTest, AStopWithoutLocationEndsAtThePrompt) {
    // One line of output and then the prompt, with no location between them.
    m_debugger->reply("start\nmain[1] ");
    m_debugger->onEventLine(&m_debugger->m_logContext, String("Breakpoint hit: "));
    ProjectLog* log = m_debugger->m_log.get();
    ASSERT_EQ(log->getCount(), 2);
    EXPECT_EQ(text(log->getItem(0)->getText()), "start");
    SmartObject<LogItem> entry = log->getItem(1);
    // The prompt is the sole child: no SuspendedState is made up for a location that did not come.
    // The output line went to the log by itself, ahead of this entry.
    ASSERT_EQ(entry->getChildCount(), 1);
    EXPECT_EQ(text(entry->getChild(0)->getText()), "main[1] ");
}

TEST_F(JavaDebuggerCommandsTest, OtherEventLines) {
    m_debugger->reply("");
    // This line changes the state and leaves no entry in the log, unlike a breakpoint.
    m_debugger->onEventLine(&m_debugger->m_logContext, String("All threads suspended."));
    EXPECT_TRUE(m_debugger->isSuspended());
    EXPECT_EQ(m_debugger->m_log->getCount(), 0);
    m_debugger->onEventLine(&m_debugger->m_logContext, String("VM Started: Set deferred breakpoint Foo:12"));
    m_debugger->onEventLine(&m_debugger->m_logContext, String(""));
    // It begins like a location but has no line or bci part, so it cannot be taken apart and is
    // logged as it came.
    m_debugger->onEventLine(&m_debugger->m_logContext, String("thread=main, Foo.main()"));
    ASSERT_EQ(m_debugger->m_log->getCount(), 2) << "an empty line is dropped";
    EXPECT_EQ(text(m_debugger->m_log->getItem(1)->getText()), "thread=main, Foo.main()")
        << "a stop without its separators stays text";
}

TEST_F(JavaDebuggerCommandsTest, AnUnknownNameEvaluatesToNone) {
    // After the error the answer still says "nosuch = null". The error has to decide, or an
    // unknown name would look like a variable that holds null.
    m_debugger->reply("com.sun.tools.example.debug.expr.ParseException: Name unknown: nosuch\n nosuch = null\nmain[1] ");
    EXPECT_FALSE(m_debugger->evaluate(String("nosuch")));
    // A line end in the expression would start a second command, so the call is refused before a
    // byte is sent, as the last check shows.
    EXPECT_FALSE(m_debugger->evaluate(String("a\r\nquit")));
    EXPECT_EQ(m_debugger->sent(), "dump nosuch\n");
}

TEST_F(JavaDebuggerCommandsTest, OneConsoleWindowWhileItIsOpen) {
    m_debugger->reply("");
    m_debugger->showConsole();
    DialogLayout* console = m_debugger->getConsole();
    ASSERT_TRUE(console);
    EXPECT_EQ(text(console->getTitle()), "Console");
    m_debugger->showConsole();
    EXPECT_EQ(m_debugger->getConsole(), console) << "the open window is kept";
    console->pressCancel();
    // Closing leaves work in the event queue; it has to run before the debugger is asked for its
    // console again.
    drainEvents();
    m_debugger->showConsole();
    EXPECT_NE(m_debugger->getConsole(), console) << "a closed window is opened anew";
    // The second window is closed too, so none is left open when the debugger goes.
    m_debugger->getConsole()->pressCancel();
    drainEvents();
}

TEST_F(JavaDebuggerCommandsTest, NoReplyGivesNone) {
    m_debugger->reply("");
    // With the input at its end and the output closed there is no answer to be had; the call must
    // come back with none instead of waiting.
    m_debugger->m_out->close();
    EXPECT_FALSE(m_debugger->getCallStack());
}

// --- With jdb --------------------------------------------------------------------------------------------


// What the debugger's thread reports, for the test's thread to wait on.
class StopWatcher : public Uncounted<IDebuggerListener> {
public:
    void runStarted() override { note([this] { ++m_started; }); }
    void runEnded() override { note([this] { m_ended = true; }); }
    void stopped(Object* entry) override {
        // Keeps a counted reference, so an entry can still be examined after the debugger has gone
        // on. The lambda runs before note returns, so the captured pointer is valid throughout.
        note([this, entry] { m_stops.push_back(SmartObject<Object>(entry)); });
    }
    // Each wait ends with what it waits for or with the session: a session
    // that ends without it fails at once, one that hangs reaches the test's
    // own time-out. No clock decides, however loaded the machine.
    bool waitForStops(size_t count) {
        std::unique_lock<std::mutex> hold(m_lock);
        // The condition is checked under the lock, before waiting and after each wake-up, so a
        // stop reported before the call is not missed.
        m_changed.wait(hold, [&] { return m_stops.size() >= count || m_ended; });
        // Asks for the stops again because the end of the session also ends the wait: with count
        // 2, one stop and then the end, this gives false.
        return m_stops.size() >= count;
    }
    bool waitForEnd() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_ended; });
        return true;
    }
    bool waitForStart() {
        std::unique_lock<std::mutex> hold(m_lock);
        m_changed.wait(hold, [&] { return m_started > 0 || m_ended; });
        // False means the session ended before the program was started.
        return m_started > 0;
    }
    // Gives null both for a stop that has not come and for an entry of another class, so callers
    // check before use. The result stays valid after the lock is released, since m_stops keeps its
    // entries.
    SuspendedState* stop(size_t i) {
        std::lock_guard<std::mutex> hold(m_lock);
        Object* entry = i < m_stops.size() ? m_stops[i].get() : nullptr;
        return entry && SuspendedState::s_class.isKindOf(entry) ? static_cast<SuspendedState*>(entry) : nullptr;
    }
    int started() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_started;
    }

private:
    // The reports go through here: the change is made under the lock, and the waiting thread is
    // woken after the lock is free, so it does not wake just to wait for it.
    template <class F>
    void note(F change) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            change();
        }
        m_changed.notify_all();
    }
    // Guards the three fields below, which the debugger's thread writes and the test's thread
    // reads.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<SmartObject<Object>> m_stops;
    int m_started = 0;
    bool m_ended = false;
};

// jdb answers "run" and reports the program's stops from two threads of
// its own: the first stop mostly follows the answer's prompt, but on a
// loaded machine it may come first, or in the middle of the answer. It is
// seen as a stop wherever it falls.
TEST_F(JavaDebuggerCommandsTest, TheFirstStopIsSeenWhereverItFallsInTheAnswerToRun) {
    const std::string answer = "run  Foo\nSet uncaught java.lang.Throwable\nSet deferred uncaught java.lang.Throwable\n> ";
    // The whole stop in jdb's form: the program's start and a line of its output, the title with
    // the location, the source line and the prompt. The cases place this block at different points
    // of the answer.
    const std::string stop = "\nVM Started: Set deferred breakpoint Foo:12\nstart\n\n"
                             "Breakpoint hit: \"thread=main\", Foo.bar(), line=12 bci=3\n"
                             "12            int m = k + n;\n\nmain[1] ";
    const std::string title = "\nBreakpoint hit: \"thread=main\", Foo.bar(), line=12 bci=3\n";
    const std::string source = "12            int m = k + n;\n\nmain[1] ";
    struct Case {
        const char* name;
        std::string output;
    } cases[] = {
        {"after the prompt", answer + stop},
        {"before the prompt", stop + answer.substr(0, answer.size() - 2) + "main[1] "},
        {"inside the answer", "run  Foo\n" + stop + "Set uncaught java.lang.Throwable\nmain[1] "},
        {"the prompt before the stop's source line", "run  Foo" + title + "> " + source},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopWatcher watcher;
        m_debugger = makeObject<ScriptedJavaDebugger>();
        // Set before the program is run, since the stop may be reported while the answer to "run"
        // is still being read.
        m_debugger->setListener(&watcher);
        m_debugger->reply(c.output);
        m_debugger->runProgram();
        // Reads on after runProgram. Depending on the case the stop falls in the one call or the
        // other; the checks below do not tell them apart.
        m_debugger->readEvents();
        // Searching backwards from position 0 can match at the start alone, so this asks whether
        // the text begins with "run ".
        EXPECT_EQ(m_debugger->sent().rfind("run ", 0), 0u);
        EXPECT_TRUE(m_debugger->isSuspended());
        // No wait is needed: both calls above ran on this thread, so the stop has been noted by
        // now.
        SuspendedState* state = watcher.stop(0);
        ASSERT_TRUE(state);
        EXPECT_EQ(state->m_line, 12);
        EXPECT_EQ(text(state->m_strMethodName), "bar()");
    }
}

// A stand-in for jdb: it greets with the prompt, answers "run" with its
// prompt and the start of a stop's line, and then writes nothing more and
// reads nothing more, as a debugger that hangs in the middle of a line.
const char* const kHangingDebugger = R"(
import sys, time
sys.stdout.write('Initializing jdb ...\n> ')
sys.stdout.flush()
sys.stdin.readline()
sys.stdout.write('> Breakpoint hit: "thread=main", Foo.ma')
sys.stdout.flush()
time.sleep(600)
)";

// Replaces just the start of the process; running, reading events and ending the session are
// JavaDebugger's own code, which is what the test is about.
class HangingJavaDebugger : public JavaDebugger {
public:
    bool startProcess() override {
        m_process = Runtime::getRuntime()->exec(std::vector<String>{String("python3"), String("-c"), String(kHangingDebugger)},
                                                String());
        // Checked before the streams are taken; when python3 cannot be started, the false tells
        // start that there is no session.
        if (!m_process || !m_process->isStarted()) return false;
        m_input = m_process->getInputStream();
        m_output = m_process->getOutputStream();
        // The reader must work on the same stream as m_input, as in the scripted debugger's reply.
        m_reader.setInput(m_input);
        return true;
    }
};

// While the event loop waits for the rest of a line it holds no lock: Stop
// takes the command monitor, ends the session, and the program that never
// ends its line is ended when the session's end has given it its time. The
// waits below only guard against a hang; nothing is timed.
TEST_F(JavaDebuggerCommandsTest, StopEndsASessionWhoseDebuggerHangsInTheMiddleOfALine) {
    // Declared before the debugger and so destroyed after it: the debugger's thread reports to it
    // and must not outlive it.
    StopWatcher watcher;
    SmartObject<HangingJavaDebugger> debugger = makeObject<HangingJavaDebugger>();
    debugger->setListener(&watcher);
    debugger->setEndTimeout(200);
    SmartObject<ProjectLog> log = makeObject<ProjectLog>();
    LogContext logContext(log.get());
    ObjectActionContext ctx;
    ctx.m_pLog = &logContext;
    debugger->start(&ctx);
    ASSERT_TRUE(debugger->getProcess()) << "python3 runs the stand-in";
    // Once "run" is answered, what is left to read is the unfinished line, so the session is where
    // the test wants it.
    ASSERT_TRUE(watcher.waitForStart()) << "the stand-in answered run";

    std::mutex lock;
    std::condition_variable changed;
    bool stopped = false;
    // Stop runs on a thread of its own, so that this thread can notice when it does not come back.
    // The locals are captured by reference, so the thread must be joined before they go.
    std::thread stopper([&] {
        debugger->stop();
        std::lock_guard<std::mutex> hold(lock);
        stopped = true;
        changed.notify_all();
    });
    bool returned;
    {
        std::unique_lock<std::mutex> hold(lock);
        // Gives the value of the condition: true as soon as stop has returned, false if that has
        // not happened after 60 seconds.
        returned = changed.wait_for(hold, std::chrono::seconds(60), [&] { return stopped; });
    }
    if (!returned) debugger->getProcess()->destroy();  // frees the stuck reader, so the test ends
    // Must come before the checks that can leave the test early: destroying a std::thread that was
    // not joined ends the whole test program.
    stopper.join();
    EXPECT_TRUE(returned) << "Stop waited for the reader's lock";
    ASSERT_TRUE(watcher.waitForEnd()) << "the session ended";
    debugger->join();
    EXPECT_TRUE(debugger->isFinished());
    // A program ended by a signal reports 128 plus the signal's number. SIGKILL is 9, so 137 is
    // expected, and an ordinary exit would fail here.
    EXPECT_EQ(debugger->getProcess()->exitValue(), 128 + SIGKILL) << "the hanging program was ended";
}

// The log's entries, one a line, each indented under its parent.
std::string logText(ProjectLog* log) {
    std::string out;
    // A std::function and not auto, because the lambda calls itself through this name for the
    // children.
    std::function<void(LogItem*, int)> add = [&](LogItem* item, int depth) {
        // Two blanks for each level: an entry at depth 0 starts at the margin, a child of a child
        // after four blanks.
        out += std::string(depth * 2, ' ') + text(item->toString()) + "\n";
        for (int i = 0; i < item->getChildCount(); ++i) add(item->getChild(i).get(), depth + 1);
    };
    for (int i = 0; i < log->getCount(); ++i) add(log->getItem(i).get(), 0);
    return out;
}

// Picks the entries of class T out of an answer. No answer, or one that is not a list, gives an
// empty vector, so callers can loop over it without checking; those that use an index must check
// the size first.
template <class T>
std::vector<T*> recordsOf(const SmartObject<Object>& answer) {
    std::vector<T*> records;
    if (!answer || !VectorObject::s_class.isKindOf(answer.get())) return records;
    auto* list = static_cast<VectorObject*>(answer.get());
    for (int i = 0; i < list->size(); ++i) {
        Object* item = static_cast<Object*>(list->get(i));
        // Entries of other classes are left out without a sign, so the size counts the records of
        // T and not the list's entries.
        if (item && T::s_class.isKindOf(item)) records.push_back(static_cast<T*>(item));
    }
    return records;
}

// Finds the first variable with this name, whether a plain value or an object. Variables without a
// name record are passed over, and null means there is none.
VarDataBase* variableNamed(const SmartObject<Object>& locals, const char* name) {
    for (VarDataBase* variable : recordsOf<VarDataBase>(locals))
        if (variable->m_varName && text(variable->m_varName->m_strName) == name) return variable;
    return nullptr;
}

// Gives the empty text for null and for an object, so a missing variable fails the comparison in
// the test and does not crash it.
std::string valueOf(VarDataBase* variable) {
    return variable && VarDataOther::s_class.isKindOf(variable) ? text(static_cast<VarDataOther*>(variable)->m_strValue)
                                                               : "";
}

class JavaDebuggerSessionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registerAll(); }
    void SetUp() override {
        registerJavaDebugAction(nullptr);
        registerDebuggerActions(nullptr);
        TempDir::write(m_dir / "Foo.java", kFooSource);
        // The option -g writes the local variables and line numbers into the class; without it jdb
        // could not show k and n.
        ProgramResult compiled = runProgram({"javac", "-g", "-d", m_dir.path(), m_dir / "Foo.java"}, ProgramErrors::merged);
        // A failed assertion here skips the test body, so no session is started without a compiled
        // class.
        ASSERT_TRUE(compiled.ok()) << compiled.output;
        SmartObject<DirFileSetType> driver = makeObject<DirFileSetType>();
        // The file set reads the same folder javac wrote to, so the source it finds and the class
        // jdb loads belong together.
        m_root = makeObject<RootFileSet>(String(m_dir.path().c_str()), static_cast<IFileSetActions*>(driver.get()));
        m_file = m_root->findFileByPath(String("/Foo.java"));
        ASSERT_TRUE(m_file);
        // Breakpoints are kept in the shared object debugger, and one left by another test would
        // stop this session in the wrong place.
        globalObjectDebugger()->clearBreakpoints();
        m_logContext = LogContext(m_log.get());
        // jdb answers as it can on a loaded machine; the replies are judged, not their speed.
        DebuggerImpl::setReplyWaitsLimited(false);
    }
    void TearDown() override {
        // The setting belongs to the class and not to one debugger, so it would stay in force for
        // the tests that follow. TearDown runs after a failed test as well.
        DebuggerImpl::setReplyWaitsLimited(true);
        globalObjectDebugger()->clearBreakpoints();
    }

    // The first member and so the last to be destroyed: the folder is still there while the file
    // set and the log go.
    TempDir m_dir;
    SmartObject<RootFileSet> m_root;
    DataFile* m_file = nullptr;
    SmartObject<ProjectLog> m_log = makeObject<ProjectLog>();
    LogContext m_logContext;
    SmartObject<ObjectActions> m_actions = makeObject<ObjectActions>(static_cast<IActionRegistry*>(nullptr));
};

TEST_F(JavaDebuggerSessionTest, StopsAtABreakpointStepsAndEnds) {
    // The same context is asked again below while the debugger runs and after it has ended; only
    // the running debugger makes the answer change from 1 to 0 and back.
    ObjectActionContext offer(m_file, m_actions.get());
    ASSERT_EQ(getJavaDebugAction()->appliesTo(&offer), 1) << "offered for a Java source";
    // Set before the start, when the class is not loaded yet; jdb has to take it as a deferred
    // breakpoint.
    globalObjectDebugger()->toggleBreakpoint(m_file->getPath(), String("Foo"), 12);

    // Stands before the debugger, so it is destroyed after it and is there for as long as reports
    // can come.
    StopWatcher watcher;
    SmartObject<JavaDebugger> debugger = makeObject<JavaDebugger>();
    debugger->setListener(&watcher);
    ObjectActionContext ctx(m_file, m_actions.get());
    ctx.m_pLog = &m_logContext;
    debugger->start(&ctx);
    EXPECT_EQ(text(debugger->getMainClass()), "Foo");
    EXPECT_EQ(getJavaDebugAction()->appliesTo(&offer), 0) << "not while a Java debugger runs";

    // The log is added to the message because a session that ended early has written its reason
    // there.
    ASSERT_TRUE(watcher.waitForStops(1)) << "jdb stopped at the breakpoint; the session's log:\n" << logText(m_log.get());
    EXPECT_EQ(watcher.started(), 1);
    SuspendedState* stop = watcher.stop(0);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->m_line, 12);
    EXPECT_EQ(text(stop->m_strClassName), "Foo");
    // The stop names the method with its parentheses, "bar()", while the call stack below gives
    // plain "bar".
    EXPECT_EQ(text(stop->m_strMethodName), "bar()");
    EXPECT_EQ(text(stop->m_strThreadName), "main");
    EXPECT_TRUE(debugger->isSuspended());

    std::vector<CallStackItem*> frames = recordsOf<CallStackItem>(debugger->getCallStack());
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(text(frames[0]->m_strClassName) + "." + text(frames[0]->m_strMethodName), "Foo.bar");
    EXPECT_EQ(frames[0]->m_line, 12);
    EXPECT_EQ(text(frames[0]->m_strFileName), "Foo.java");
    EXPECT_EQ(text(frames[1]->m_strMethodName), "main");
    EXPECT_EQ(frames[1]->m_line, 8);

    SmartObject<Object> locals = debugger->getLocals();
    EXPECT_EQ(valueOf(variableNamed(locals, "k")), "7");
    EXPECT_EQ(valueOf(variableNamed(locals, "n")), "3");

    bool mainSeen = false;
    for (JavaThreadData* thread : recordsOf<JavaThreadData>(debugger->getThreads()))
        if (text(thread->m_strName).rfind("main", 0) == 0 && text(thread->m_strClassName) == "java.lang.Thread")
            mainSeen = true;
    EXPECT_TRUE(mainSeen);

    SmartObject<Object> self = debugger->evaluate(String("this"));
    ASSERT_TRUE(self && VarDataObject::s_class.isKindOf(self.get()));
    auto* object = static_cast<VarDataObject*>(self.get());
    // The fields come in a fixed order, which the two checks by index rely on. A string's value
    // keeps its quotation marks.
    ASSERT_EQ(object->m_fields.size(), 2);
    EXPECT_EQ(valueOf(static_cast<VarDataBase*>(object->m_fields.get(0))), "5");
    EXPECT_EQ(valueOf(static_cast<VarDataBase*>(object->m_fields.get(1))), "\"hi there\"");
    EXPECT_FALSE(debugger->evaluate(String("nosuch")));

    // The caller's frame: its object variable is filled on request.
    debugger->moveStackFrame(1);
    SmartObject<Object> callerLocals = debugger->getLocals();
    VarDataBase* f = variableNamed(callerLocals, "f");
    ASSERT_TRUE(f && VarDataObject::s_class.isKindOf(f));
    auto* fObject = static_cast<VarDataObject*>(f);
    EXPECT_EQ(text(fObject->m_strTypeClassName), "Foo");
    // The number is given out by the virtual machine and may differ from run to run, so only its
    // sign is checked.
    EXPECT_GT(fObject->m_id, 0);
    debugger->expandVariable(fObject);
    EXPECT_EQ(fObject->m_fields.size(), 2);
    // Back down to the frame of the stop before the step, so that one move up is matched by one
    // move down.
    debugger->moveStackFrame(-1);

    SmartObject<Object> classes = debugger->getClasses();
    bool fooListed = false;
    for (LogItem* entry : recordsOf<LogItem>(classes))
        if (text(entry->getText()) == "Foo") fooListed = true;
    EXPECT_TRUE(fooListed);

    debugger->stepOver();
    // The count includes the breakpoint, so the step is the second stop and has index 1.
    ASSERT_TRUE(watcher.waitForStops(2)) << "the step completed";
    ASSERT_TRUE(watcher.stop(1));
    EXPECT_EQ(watcher.stop(1)->m_line, 13);

    debugger->stop();
    debugger->stop();
    // The end is reported from the debugger's own thread, which may still have work to do; join
    // waits for that thread, so the checks below see the final state.
    ASSERT_TRUE(watcher.waitForEnd());
    debugger->join();
    EXPECT_TRUE(debugger->isFinished());
    EXPECT_EQ(getActiveJavaDebugger(), nullptr);
    EXPECT_EQ(globalObjectDebugger()->getDebugger(), nullptr);
    EXPECT_EQ(getJavaDebugAction()->appliesTo(&offer), 1) << "the debug action is offered again";
    // Fails only for a process that was started and still has a negative exit value.
    EXPECT_FALSE(debugger->getProcess()->isStarted() && debugger->getProcess()->exitValue() < 0);
}

// One expected row; the name is the key by which the thread is found, so names must differ within
// the table.
struct ThreadRow {
    const char* name;
    const char* group;
    const char* className;
    int priority;
    const char* state;
    const char* subState;
};

// Every column of the Threads window as jdb and the program tell it: the
// group of the heading, the name alone, jdb's state and sub-state, and the
// priority the program gave.
TEST_F(JavaDebuggerSessionTest, ThreadsCarryTheirGroupNameStateAndPriority) {
    TempDir::write(m_dir / "Threads.java", kThreadsSource);
    ProgramResult compiled =
        runProgram({"javac", "-g", "-d", m_dir.path(), m_dir / "Threads.java"}, ProgramErrors::merged);
    ASSERT_TRUE(compiled.ok()) << compiled.output;
    // Threads.java was written after the file set was made in SetUp, so the folder is read again
    // before the file is looked up.
    m_root->load();
    DataFile* file = m_root->findFileByPath(String("/Threads.java"));
    ASSERT_TRUE(file);
    globalObjectDebugger()->toggleBreakpoint(file->getPath(), String("Threads"), 13);
    StopWatcher watcher;
    SmartObject<JavaDebugger> debugger = makeObject<JavaDebugger>();
    debugger->setListener(&watcher);
    ObjectActionContext ctx(file, m_actions.get());
    ctx.m_pLog = &m_logContext;
    debugger->start(&ctx);
    ASSERT_TRUE(watcher.waitForStops(1)) << "jdb stopped in main";

    std::vector<JavaThreadData*> threads = recordsOf<JavaThreadData>(debugger->getThreads());
    // The order does not matter, as the threads are looked up by name. "Blocked, on lock" has a
    // comma on purpose: in a text like "Thread[Blocked, on lock,5,main]" a split at the first
    // comma would take " on lock" for the priority.
    const ThreadRow expected[] = {
        {"main", "main", "java.lang.Thread", 5, "running", "at breakpoint"},
        {"Sleepy worker", "main", "java.lang.Thread", 3, "sleeping", ""},
        {"Blocked, on lock", "main", "java.lang.Thread", 5, "waiting in a monitor", ""},
        {"Reference Handler", "system", "java.lang.ref.Reference$ReferenceHandler", 10, "running", ""},
    };
    for (const ThreadRow& row : expected) {
        JavaThreadData* found = nullptr;
        for (JavaThreadData* thread : threads)
            if (text(thread->m_strName) == row.name) found = thread;
        ASSERT_TRUE(found) << row.name;
        EXPECT_EQ(text(found->m_strGroup), row.group) << row.name;
        EXPECT_EQ(text(found->m_strClassName), row.className) << row.name;
        EXPECT_EQ(found->m_priority, row.priority) << row.name;
        EXPECT_EQ(text(found->m_strState), row.state) << row.name;
        EXPECT_EQ(text(found->m_strSubState), row.subState) << row.name;
    }
    // The virtual machine has threads of its own besides the four above, and which ones is not
    // fixed. They are held to general rules: a group, a state and a priority from 1 to 10, where 0
    // would show that the priority was not found.
    for (JavaThreadData* thread : threads) {
        EXPECT_FALSE(thread->m_strGroup.isEmpty()) << text(thread->m_strName);
        EXPECT_FALSE(thread->m_strState.isEmpty()) << text(thread->m_strName);
        EXPECT_GE(thread->m_priority, 1) << text(thread->m_strName);
        EXPECT_LE(thread->m_priority, 10) << text(thread->m_strName);
    }
    debugger->stop();
    ASSERT_TRUE(watcher.waitForEnd());
    debugger->join();
}

TEST_F(JavaDebuggerSessionTest, TheActionStartsADebuggerThatEndsWithItsProgram) {
    StopWatcher watcher;
    ObjectActionContext ctx(m_file, m_actions.get());
    ctx.m_pLog = &m_logContext;
    SmartObject<Object> result;
    // Starts the session through the action, as the menu would, and not by calling start; the
    // debugger is then fetched as the running one.
    getJavaDebugAction()->perform(result, &ctx);
    ASSERT_TRUE(result);
    EXPECT_EQ(ctx.m_flags, ObjectActionContext::kConsumed);
    JavaDebugger* debugger = getActiveJavaDebugger();
    ASSERT_TRUE(debugger);
    // SetUp cleared the breakpoints, so nothing stops the program and this returns when the
    // session is over; the log is read after that and is complete.
    debugger->join();
    EXPECT_TRUE(debugger->isFinished()) << "without breakpoints the program runs to its end";
    EXPECT_EQ(getActiveJavaDebugger(), nullptr);
    bool sawInit = false;
    // The program's own output must reach the log as an entry at the top level, and "init" is a
    // line of it.
    for (int i = 0; i < m_log->getCount(); ++i)
        if (text(m_log->getItem(i)->getText()) == "init") sawInit = true;
    EXPECT_TRUE(sawInit);
}

}  // namespace

}  // namespace JavaDebuggerTestLocal
