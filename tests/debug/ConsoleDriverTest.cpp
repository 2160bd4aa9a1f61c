// The console debugger driver: lines and prompts of the reply reader, the
// commands it writes, the wait for a prompt over a real pipe (cat stands in
// for the debugger program) and a query's entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

#include "ArchiveBytes.h"
#include "actions/LogItems.h"
#include "debug/jdb/DebuggerImpl.h"
#include "io/MemoryFile.h"
#include "lang/Runtime.h"
#include "lang/Throwable.h"
#include "util/Vector.h"

namespace ConsoleDriverTestLocal {

namespace {

std::string text(const String& s) { return s.c_str() ? std::string(s.c_str(), static_cast<size_t>(s.length())) : ""; }

struct ReadLine {
    std::string text;
    bool ended;
};

// Every line of the bytes, with whether it ended with a line end.
std::vector<ReadLine> readAll(const std::string& bytes) {
    ReplyLineReader reader;
    InputStreamPtr in = archiveInput(bytes);
    reader.setInput(in.get());
    std::vector<ReadLine> lines;
    while (!reader.isAtEnd()) {
        String line = reader.readLine();
        if (reader.isAtEnd() && line.isEmpty()) break;
        lines.push_back({text(line), reader.isLineEnded()});
    }
    return lines;
}

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<ReadLine> lines;
};

class ReplyLineReaderCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReplyLineReaderCases, LinesAndPrompts) {
    const LineCase& c = GetParam();
    std::vector<ReadLine> lines = readAll(c.bytes);
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, c.lines[i].text) << i;
        EXPECT_EQ(lines[i].ended, c.lines[i].ended) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, ReplyLineReaderCases,
    ::testing::Values(
        LineCase{"CrLf", "abc\r\ndef\n", {{"abc", true}, {"def", true}}},
        LineCase{"LoneCr", "abc\rdef\n", {{"abc", true}, {"def", true}}},
        LineCase{"CrAtTheEnd", "abc\r", {{"abc", true}}},
        LineCase{"CrCrLf", "abc\r\r\n", {{"abc", true}, {"", true}}},
        LineCase{"PromptThenText", "> run Foo\n", {{"> ", false}, {"run Foo", true}}},
        LineCase{"BracketPrompt", "main[1] ", {{"main[1] ", false}}},
        LineCase{"FrameLineIsNoPrompt", "  [1] Foo.main (Foo.java:5)\n", {{"  [1] Foo.main (Foo.java:5)", true}}},
        LineCase{"ShortBracketWordIsCut", "x[2] more\n", {{"x[2] ", false}, {"more", true}}},
        LineCase{"TabKept", "a\tb\n", {{"a\tb", true}}},
        LineCase{"EndWithoutLineEnd", "tail", {{"tail", false}}},
        LineCase{"BlanksInsideALine", "a b > c\n", {{"a b > c", true}}},
        LineCase{"ArrayTypeIsNoPrompt", "args = instance of java.lang.String[0] (id=424)\n",
                 {{"args = instance of java.lang.String[0] (id=424)", true}}},
        LineCase{"BracketWithoutNumberIsNoPrompt", "list[] x\nmain[x] y\n", {{"list[] x", true}, {"main[x] y", true}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

TEST(ReplyLineReaderTest, AControlCharacterFailsTheReadAndTheLineAfterItReadsOn) {
    ReplyLineReader reader;
    InputStreamPtr in = archiveInput(std::string("ab\x07" "cd\nnext\n"));
    reader.setInput(in.get());
    std::string message;
    try {
        reader.readLine();
    } catch (Throwable* e) {
        message = text(e->getMessage());
        Throwable::Delete(e);
    }
    EXPECT_EQ(message, "Non-printable character");
    EXPECT_EQ(text(reader.readLine()), "cd");
    EXPECT_EQ(text(reader.readLine()), "next");
}

TEST(ReplyLineReaderTest, ANulByteIsRefusedNotTakenForTheEnd) {
    ReplyLineReader reader;
    InputStreamPtr in = archiveInput(std::string("a\0b\nc\n", 6));
    reader.setInput(in.get());
    bool refused = false;
    try {
        reader.readLine();
    } catch (Throwable* e) {
        refused = true;
        Throwable::Delete(e);
    }
    EXPECT_TRUE(refused);
    EXPECT_FALSE(reader.isAtEnd());
}

// A stream of someone else's making: it answers for the interface and for
// its identity with itself, and is no object of the library.
class ForeignStream final : public InputStream {
public:
    explicit ForeignStream(std::string bytes) : m_bytes(std::move(bytes)) {}
    HRESULT QueryInterface(REFIID iid, void** ppv) override {
        if (!isEqualIID(&iid, &IID_IUnknown) && !isEqualIID(&iid, &IID_InputStream)) return E_NOINTERFACE;
        *ppv = static_cast<InputStream*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    int available() override { return m_at < m_bytes.size() ? static_cast<int>(m_bytes.size() - m_at) : -1; }
    void close() override {}
    void mark(int) override {}
    bool markSupported() override { return false; }
    int read(unsigned char* b, int len) override { return read(b, 0, len); }
    int read() override {
        unsigned char byte;
        return read(&byte, 0, 1) == 1 ? byte : -1;
    }
    int read(unsigned char* b, int off, int len) override {
        int n = std::min(len, static_cast<int>(m_bytes.size() - m_at));
        if (n <= 0) return -1;
        std::copy(m_bytes.begin() + static_cast<long>(m_at), m_bytes.begin() + static_cast<long>(m_at) + n, b + off);
        m_at += static_cast<size_t>(n);
        return n;
    }
    void reset() override {}
    int32_t skip(int32_t) override { return 0; }

private:
    std::string m_bytes;
    size_t m_at = 0;
};

TEST(ReplyLineReaderTest, AStreamThatIsNoLibraryObjectIsReadAndWaitedOn) {
    ForeignStream stream("abc\nmain[1] ");
    ReplyLineReader reader;
    reader.setInput(&stream);
    EXPECT_EQ(text(reader.readLine()), "abc");
    reader.waitForInput(1);
    EXPECT_EQ(text(reader.readLine()), "main[1] ");
    EXPECT_FALSE(reader.isLineEnded());
    EXPECT_EQ(reader.skipAvailable(), -1) << "nothing left: the stream has ended";
}

TEST(ReplyLineReaderTest, ALongLineIsReadWhole) {
    std::string line(10000, 'x');
    line[5000] = ' ';
    line += "[1]";
    std::vector<ReadLine> lines = readAll(line + "\nmain[1] ");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, line);
    EXPECT_EQ(lines[1].text, "main[1] ");
}

TEST(ReplyLineReaderTest, AnEndlessLineIsCutAtTheLimit) {
    std::vector<ReadLine> lines = readAll(std::string(ReplyLineReader::kMaxLineLength + 10, 'y'));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text.size(), static_cast<size_t>(ReplyLineReader::kMaxLineLength));
    EXPECT_TRUE(lines[0].ended) << "a cut line is never a prompt";
    EXPECT_EQ(lines[1].text, std::string(10, 'y'));
}

// --- The driver ---------------------------------------------------------------------------------

// A driver over given streams, writing into a project log.
class ScriptedDebugger : public DebuggerImpl {
public:
    ScriptedDebugger() : DebuggerImpl(nullptr) {
        m_log = makeObject<ProjectLog>();
        m_logContext = LogContext(m_log.get());
        ObjectActionContext ctx;
        ctx.m_pLog = &m_logContext;
        setContext(&ctx);
    }
    void use(InputStream* in, OutputStream* out) {
        m_input = in;
        m_output = out;
        m_reader.setInput(in);
    }
    void useProcess(Process* process) {
        m_process = ProcessPtr(process);
        use(process->getInputStream(), process->getOutputStream());
    }
    void endSession() { endProcess(); }
    // Waits end only at the prompt or the input's end, however long reading
    // takes: for a test that counts what a wait logs, not when it stops.
    void waitWithoutTimeOut() { m_timeout = static_cast<uint32_t>(-1); }
    SmartObject<ProjectLog> m_log;
    LogContext m_logContext;
};

std::string written(OutputStream* out) {
    InputStreamPtr in(static_cast<IUnknown*>(out));
    std::string bytes;
    unsigned char buffer[256];
    for (int n; (n = in->read(buffer, 0, sizeof buffer)) > 0;) bytes.append(reinterpret_cast<char*>(buffer), n);
    return bytes;
}

TEST(ConsoleDriverTest, CommandsAreWrittenAsOneLine) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    OutputStreamPtr out = newByteArrayStream();
    InputStreamPtr in = archiveInput("");
    debugger->use(in.get(), out.get());
    EXPECT_TRUE(debugger->sendCommand(String("up"), 3));
    EXPECT_TRUE(debugger->sendLocationCommand(String("clear"), String("Foo"), 7));
    EXPECT_TRUE(debugger->sendLocationCommand(String("stop at"), String("Foo"), 12));
    EXPECT_TRUE(debugger->sendCommand(String("run"), String("Foo")));
    EXPECT_EQ(written(out.get()), "up 3\nclear Foo:7\nstop at Foo:12\nrun Foo\n");
}

TEST(ConsoleDriverTest, AQueryGivesTheNonEmptyLinesAndThePrompt) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    OutputStreamPtr out = newByteArrayStream();
    InputStreamPtr in = archiveInput("first line\n  second\n\nmain[1] after");
    debugger->use(in.get(), out.get());
    SmartObject<VectorObject> entries = debugger->query(String("getCallStack"), String("where\n"));
    ASSERT_EQ(entries->size(), 3);
    EXPECT_EQ(text(static_cast<Object*>(entries->get(0))->toString()), "first line");
    EXPECT_EQ(text(static_cast<Object*>(entries->get(1))->toString()), "  second");
    EXPECT_EQ(text(static_cast<Object*>(entries->get(2))->toString()), "main[1] ");
    EXPECT_EQ(written(out.get()), "where\n");
    ASSERT_EQ(debugger->m_log->getCount(), 1);
    EXPECT_EQ(text(debugger->m_log->getItem(0)->getText()), "getCallStack");
    EXPECT_EQ(debugger->m_log->getItem(0)->getChildCount(), 3);
}

TEST(ConsoleDriverTest, ARefusedLineIsLoggedAndTheReplyReadOn) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    OutputStreamPtr out = newByteArrayStream();
    InputStreamPtr in = archiveInput("bell\x07here\nok\n> ");
    debugger->use(in.get(), out.get());
    SmartObject<VectorObject> entries = debugger->query(String("q"), String("x\n"));
    std::vector<std::string> texts;
    for (int i = 0; i < entries->size(); ++i) texts.push_back(text(static_cast<Object*>(entries->get(i))->toString()));
    EXPECT_EQ(texts, (std::vector<std::string>{"Non-printable character", "here", "ok", "> "}));
}

ProcessPtr startCat() {
    ProcessPtr cat = Runtime::getRuntime()->exec(std::vector<String>{String("cat")}, String());
    EXPECT_TRUE(cat && cat->isStarted());
    return cat;
}

// hasLine over a real pipe: whether readLine can end without waiting, as
// the bytes arrive. A partial line is no line; its end, a prompt, a refused
// character or the pipe's end makes one. A line ended by CR is read at once,
// and an LF after it still counts with it.
struct WholeLineCase {
    const char* name;
    std::string first;   // written, then hasLine asked
    bool whole;
    std::string second;  // written after, when not whole
    bool closeAfter;     // the writer closes the pipe after the second part
    std::string third;   // written once the first line was read
    std::vector<std::string> lines;  // then read, one by one
};

class ReplyLineReaderPipeCases : public ::testing::TestWithParam<WholeLineCase> {};

TEST_P(ReplyLineReaderPipeCases, AWholeLineIsSeenWithoutWaiting) {
    const WholeLineCase& c = GetParam();
    ProcessPtr cat = startCat();
    ReplyLineReader reader;
    reader.setInput(cat->getInputStream());
    OutputStream* feed = cat->getOutputStream();
    auto write = [feed](const std::string& bytes) {
        if (!bytes.empty()) feed->write(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    };
    // Until cat has passed the bytes on; a guard against a hang, not a time.
    auto arrived = [&reader] {
        for (int i = 0; i < 600 && reader.available() <= 0; ++i) reader.waitForInput(100);
        return reader.available() > 0;
    };
    write(c.first);
    ASSERT_TRUE(arrived());
    EXPECT_EQ(reader.hasLine(), c.whole);
    if (!c.whole) {
        write(c.second);
        if (c.closeAfter) feed->close();
        for (int i = 0; i < 600 && !reader.hasLine(); ++i) reader.waitForInput(100);
        ASSERT_TRUE(reader.hasLine());
    }
    std::vector<std::string> lines;
    for (size_t i = 0; i < c.lines.size(); ++i) {
        if (i == 1) {
            write(c.third);
            ASSERT_TRUE(arrived());
        }
        try {
            lines.push_back(text(reader.readLine()));
        } catch (Throwable* e) {
            lines.push_back(text(e->getMessage()));
            Throwable::Delete(e);
        }
    }
    EXPECT_EQ(lines, c.lines);
    if (!c.closeAfter) feed->close();
    cat->waitFor();
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, ReplyLineReaderPipeCases,
    ::testing::Values(WholeLineCase{"PartialThenEnded", "thread=ma", false, "in\n", false, "", {"thread=main"}},
                      WholeLineCase{"PartialPrompt", "main[1", false, "] ", false, "", {"main[1] "}},
                      WholeLineCase{"Prompt", "> ", true, "", false, "", {"> "}},
                      WholeLineCase{"RefusedCharacter", "ab\x07", true, "", false, "", {"Non-printable character"}},
                      WholeLineCase{"CrThenLf", "abc\r", true, "", false, "\nnext\n", {"abc", "next"}},
                      WholeLineCase{"PartialAtThePipesEnd", "tail", false, "", true, "", {"tail"}}),
    [](const ::testing::TestParamInfo<WholeLineCase>& info) { return std::string(info.param.name); });

TEST(ConsoleDriverTest, WaitingForAPromptGivesUpAfterTheTimeWithoutALine) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    ProcessPtr cat = startCat();
    debugger->useProcess(cat.get());
    LogContext ctx(debugger->m_log.get());
    EXPECT_FALSE(debugger->waitForPrompt(&ctx, 2000));
    EXPECT_EQ(debugger->m_log->getCount(), 0);
    EXPECT_FALSE(debugger->isFinished());
}

// Feeds cat a line every 200 ms, for at most 20 s, then the prompt.
class ChattyDebugger {
public:
    explicit ChattyDebugger(Process* cat) : m_feed(cat->getOutputStream()) {
        m_writer = std::thread([this] {
            for (int i = 0; i < 100 && !m_stop.load(); ++i) {
                m_feed->write(reinterpret_cast<const unsigned char*>("line\n"), 5);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            if (!m_stop.load()) m_feed->write(reinterpret_cast<const unsigned char*>("> "), 2);
        });
    }
    ~ChattyDebugger() {
        m_stop = true;
        m_writer.join();
    }

private:
    OutputStream* m_feed;
    std::atomic<bool> m_stop{false};
    std::thread m_writer;
};

// Lines that keep coming do not keep the wait going past its limit.
TEST(ConsoleDriverTest, OneLimitHoldsForTheWholeWait) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    ProcessPtr cat = startCat();
    debugger->useProcess(cat.get());
    ChattyDebugger chatty(cat.get());
    LogContext ctx(debugger->m_log.get());
    EXPECT_FALSE(debugger->waitForPrompt(&ctx, 2000)) << "the prompt came only after 20 s of lines";
    EXPECT_GT(debugger->m_log->getCount(), 0);
    EXPECT_FALSE(debugger->isFinished());
}

// A wait without a limit ends when another thread cancels the session,
// without the command monitor the waiting query holds.
TEST(ConsoleDriverTest, ACancelEndsAWaitWithoutALimit) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    ProcessPtr cat = startCat();
    debugger->useProcess(cat.get());
    ChattyDebugger chatty(cat.get());
    std::thread canceller([&debugger] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        debugger->cancel();
    });
    SmartObject<VectorObject> entries = debugger->query(String("where"), String("where\n"));
    canceller.join();
    EXPECT_TRUE(debugger->isCancelled());
    EXPECT_GT(entries->size(), 0);
    EXPECT_NE(text(static_cast<Object*>(entries->get(entries->size() - 1))->toString()), "> ");
    LogContext ctx(debugger->m_log.get());
    EXPECT_FALSE(debugger->waitForPrompt(&ctx, static_cast<uint32_t>(-1))) << "later waits end at once";
}

// A million reply lines leave the limit's worth of entries and one line
// that counts the rest; the prompt still ends the reply.
TEST(ConsoleDriverTest, AFloodOfReplyLinesIsCountedNotLogged) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    std::string reply;
    for (int i = 0; i < 1000000; ++i) reply += "  [1] x\n";
    reply += "main[1] ";
    OutputStreamPtr out = newByteArrayStream();
    InputStreamPtr in = archiveInput(reply);
    debugger->use(in.get(), out.get());
    debugger->waitWithoutTimeOut();
    SmartObject<VectorObject> entries = debugger->query(String("threads"), String("threads\n"));
    ASSERT_EQ(entries->size(), DebuggerImpl::kMaxReplyLines + 2);
    EXPECT_EQ(text(static_cast<Object*>(entries->get(DebuggerImpl::kMaxReplyLines))->toString()),
              "... " + std::to_string(1000000 - DebuggerImpl::kMaxReplyLines) + " more lines not shown");
    EXPECT_EQ(text(static_cast<Object*>(entries->get(entries->size() - 1))->toString()), "main[1] ");
}

// A debugger that floods every reply fills the log up to the session's
// budget, not up to the wait's limit once per command: past the budget each
// wait writes only the line that counts what it left out, and its prompt.
TEST(ConsoleDriverTest, ReplyLinesStopAtTheSessionsBudget) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    const int perReply = DebuggerImpl::kMaxReplyLines + 1000;
    std::string reply;
    for (int i = 0; i < perReply; ++i) reply += "  [1] x\n";
    reply += "main[1] ";
    const int waits = DebuggerImpl::kMaxSessionReplyLines / DebuggerImpl::kMaxReplyLines + 5;
    int64_t logged = 0;
    for (int wait = 0; wait < waits; ++wait) {
        SCOPED_TRACE(wait);
        OutputStreamPtr out = newByteArrayStream();
        InputStreamPtr in = archiveInput(reply);
        debugger->use(in.get(), out.get());
        SmartObject<VectorObject> entries = debugger->query(String("threads"), String("threads\n"));
        int64_t budget = DebuggerImpl::kMaxSessionReplyLines - logged;
        int64_t expected = std::min<int64_t>(DebuggerImpl::kMaxReplyLines, budget);
        ASSERT_EQ(entries->size(), expected + 2);
        EXPECT_EQ(text(static_cast<Object*>(entries->get(static_cast<int>(expected)))->toString()),
                  "... " + std::to_string(perReply - expected) + " more lines not shown");
        EXPECT_EQ(text(static_cast<Object*>(entries->get(entries->size() - 1))->toString()), "main[1] ");
        logged += expected;
    }
    EXPECT_EQ(logged, DebuggerImpl::kMaxSessionReplyLines);
    // A new session has a budget of its own.
    SmartObject<ScriptedDebugger> next = makeObject<ScriptedDebugger>();
    OutputStreamPtr out = newByteArrayStream();
    InputStreamPtr in = archiveInput(reply);
    next->use(in.get(), out.get());
    EXPECT_EQ(next->query(String("threads"), String("threads\n"))->size(), DebuggerImpl::kMaxReplyLines + 2);
}

// Lines the reader refuses are entries like any other: a debugger that
// prints nothing but control characters fills no more of the log than one
// that prints text. Each reading path with the flood it meets.
struct RefusedFloodCase {
    const char* name;
    bool eventLoop;  // else one query's wait
    int lines;
    int entries;  // written to the log, the line that counts the rest included
};

class RefusedLineFloodCases : public ::testing::TestWithParam<RefusedFloodCase> {};

TEST_P(RefusedLineFloodCases, EveryEntryCounts) {
    const RefusedFloodCase& c = GetParam();
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    std::string output;
    for (int i = 0; i < c.lines; ++i) output += "\x01\n";
    if (c.eventLoop) {
        // Through a pipe, whose end ends the loop.
        ProcessPtr cat = startCat();
        debugger->useProcess(cat.get());
        OutputStream* feed = cat->getOutputStream();
        std::thread writer([feed, &output] {
            feed->write(reinterpret_cast<const unsigned char*>(output.data()), static_cast<int>(output.size()));
            feed->close();
        });
        debugger->readEvents();
        writer.join();
        ASSERT_EQ(debugger->m_log->getCount(), c.entries);
        EXPECT_EQ(text(debugger->m_log->getItem(0)->getText()), "Non-printable character");
        EXPECT_EQ(text(debugger->m_log->getItem(c.entries - 1)->getText()),
                  "... further lines of the debugger are not shown");
        return;
    }
    // Reading 200,000 lines on a loaded machine may take longer than a
    // query's time-out; the input ends, so the wait does too.
    debugger->waitWithoutTimeOut();
    OutputStreamPtr out = newByteArrayStream();
    InputStreamPtr in = archiveInput(output + "main[1] ");
    debugger->use(in.get(), out.get());
    SmartObject<VectorObject> entries = debugger->query(String("threads"), String("threads\n"));
    ASSERT_EQ(entries->size(), c.entries);
    EXPECT_EQ(text(static_cast<Object*>(entries->get(0))->toString()), "Non-printable character");
    EXPECT_EQ(text(static_cast<Object*>(entries->get(DebuggerImpl::kMaxReplyLines))->toString()),
              "... " + std::to_string(c.lines - DebuggerImpl::kMaxReplyLines) + " more lines not shown");
    EXPECT_EQ(text(static_cast<Object*>(entries->get(c.entries - 1))->toString()), "main[1] ");
}

INSTANTIATE_TEST_SUITE_P(
    Readers, RefusedLineFloodCases,
    ::testing::Values(RefusedFloodCase{"QueryWait", false, 200000, DebuggerImpl::kMaxReplyLines + 2},
                      RefusedFloodCase{"EventLoop", true, 200000, DebuggerImpl::kMaxEventLines + 1}),
    [](const ::testing::TestParamInfo<RefusedFloodCase>& info) { return std::string(info.param.name); });

// A debugger that never stops writing, and never reads its input: the end
// of the session gives it its time once, then ends it.
TEST(ConsoleDriverTest, EndingASessionEndsADebuggerThatNeverStopsWriting) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    ProcessPtr yes = Runtime::getRuntime()->exec(std::vector<String>{String("yes"), String("\x01 flood")}, String());
    ASSERT_TRUE(yes && yes->isStarted());
    debugger->useProcess(yes.get());
    debugger->setEndTimeout(200);
    debugger->endSession();
    EXPECT_EQ(yes->exitValue(), 128 + SIGKILL) << "the program was ended, not left running";
}

// What the debugger prints on its own is logged up to the session's budget.
TEST(ConsoleDriverTest, EventLinesStopAtTheSessionsBudget) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    ProcessPtr cat = startCat();
    debugger->useProcess(cat.get());
    OutputStream* feed = cat->getOutputStream();
    std::thread writer([feed] {
        std::string output;
        for (int i = 0; i < DebuggerImpl::kMaxEventLines + 1000; ++i) output += "program output\n";
        feed->write(reinterpret_cast<const unsigned char*>(output.data()), static_cast<int>(output.size()));
        feed->close();
    });
    debugger->readEvents();
    writer.join();
    ASSERT_EQ(debugger->m_log->getCount(), DebuggerImpl::kMaxEventLines + 1);
    EXPECT_EQ(text(debugger->m_log->getItem(DebuggerImpl::kMaxEventLines)->getText()),
              "... further lines of the debugger are not shown");
    EXPECT_TRUE(debugger->isFinished());
}

TEST(ConsoleDriverTest, TheEndOfTheOutputFinishesTheDebugger) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    ProcessPtr cat = startCat();
    debugger->useProcess(cat.get());
    cat->getOutputStream()->write(reinterpret_cast<const unsigned char*>("last\n"), 5);
    cat->getOutputStream()->close();
    LogContext ctx(debugger->m_log.get());
    EXPECT_FALSE(debugger->waitForPrompt(&ctx, static_cast<uint32_t>(-1)));
    EXPECT_TRUE(debugger->isFinished());
    EXPECT_FALSE(debugger->send(String("quit\n"))) << "nothing goes to a finished debugger";
}

TEST(ConsoleDriverTest, WritingToAnEndedProgramEndsTheSession) {
    SmartObject<ScriptedDebugger> debugger = makeObject<ScriptedDebugger>();
    ProcessPtr cat = startCat();
    debugger->useProcess(cat.get());
    cat->destroy();
    cat->waitFor();
    bool sent = true;
    for (int i = 0; i < 3 && sent; ++i) sent = debugger->send(String("where\n"));
    EXPECT_FALSE(sent);
    EXPECT_TRUE(debugger->isFinished());
}

}  // namespace

}  // namespace ConsoleDriverTestLocal
