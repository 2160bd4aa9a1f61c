// The base of a debugger that drives a console debugger program as a child
// process: text commands go to its standard input, replies are read line by
// line from its standard output up to its prompt. The subclass's thread
// body starts the debugged program and then reads, line by line, what the
// debugger prints on its own (stops, steps, program output); queries and
// commands arrive from other threads and hold the command monitor until
// their reply has been read, so a reply is never mixed with an event. Every
// query, its reply lines and every event line are written to the project
// log under the log context that came with the action.
//
// A line is read only once it is whole: no read under the monitor waits on
// the program, and a wait for the rest of a line polls, ends with the
// session and has a time limit, so a debugger that stops in the middle of a
// line never keeps Stop from ending the session.
#pragma once

#include <atomic>

#include "ReplyLineReader.h"
#include "actions/ActionThread.h"
#include "lang/Runtime.h"
#include "lang/StringBuffer.h"
#include "lang/SyncObject.h"

class DialogLayout;
class IDebuggerListener;
class VectorObject;

class DebuggerImpl : public ActionThread {
    LARK_DECLARE_CLASS(DebuggerImpl)
public:
    // Time-outs and polls, in milliseconds.
    static constexpr uint32_t kQueryTimeout = 10000;
    static constexpr int kPromptPoll = 100;
    static constexpr int kEventPoll = 50;
    // How long a debugger program may take to end once its input closed,
    // whatever it still prints meanwhile.
    static constexpr int kEndTimeout = 5000;
    // The most entries one wait writes to the log (reply lines and refused
    // lines alike); the rest are only counted, in one line at the end.
    static constexpr int kMaxReplyLines = 5000;
    // The most reply lines all the waits of one session write to the log:
    // past it, each wait writes only the line that counts what it left out.
    static constexpr int kMaxSessionReplyLines = 50000;
    // The most lines of what the debugger prints on its own (the program's
    // output among them) that one session writes to the log.
    static constexpr int kMaxEventLines = 20000;

    explicit DebuggerImpl(Operation body);
    ~DebuggerImpl() override;

    // The body, then finished.
    void run() override;
    // Copies the context, starts the debugger program and, when it gives
    // its output stream, the thread; nothing is reported otherwise.
    void start(ObjectActionContext* ctx) override;

    // --- What the subclass supplies ----------------------------------------------------------
    virtual bool startProcess() { return false; }
    // A non-empty line becomes a text entry.
    virtual void onReplyLine(LogContext* ctx, const String& line);
    virtual void onQueryLine(LogContext* ctx, const String& line) { onReplyLine(ctx, line); }
    virtual void onEventLine(LogContext* ctx, const String& line) { addEventText(ctx, line); }

    // --- Commands; the callers hold the monitor -----------------------------------------------
    // Writes the text as it is; false (and finished) when the program's
    // input is gone.
    bool send(const String& text);
    bool sendCommand(const String& command, const String& argument);
    bool sendCommand(const String& command, int n);
    bool sendLocationCommand(const String& command, const String& name, int line);
    // Reads reply lines into the context until the prompt: false at the
    // end of the output, when timeout ms have passed since the wait began
    // (-1: no limit), or once the session is cancelled.
    bool waitForPrompt(LogContext* ctx, uint32_t timeout);
    // Ends the wait under way at its next poll, and every wait after it;
    // takes no lock, so a thread that waits for the command monitor can
    // still end a session whose debugger keeps talking.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }
    // Writes a line the debugger printed on its own while the session's
    // budget of kMaxEventLines lasts; then one line says the rest is left out.
    void addEventText(LogContext* ctx, const String& line);
    // Under the monitor: sends the command and gives back the reply's
    // entries (the lines, then the prompt line) under a new entry "label".
    SmartObject<VectorObject> query(const String& label, const String& command);
    // The time-out of a wait that ends only with the debugger's reply or end.
    static constexpr uint32_t kNoLimit = static_cast<uint32_t>(-1);
    // An entry "init" with the greeting below it, up to the first prompt.
    bool waitForStart(uint32_t timeout);
    // The event loop: one line at a time under the monitor, until the
    // output ends or the debugger is finished.
    void readEvents();
    // Opens the console window, unless the last one is still open.
    void showConsole();

    String getName() const { return m_debuggerName; }
    uint32_t getFlags() const { return m_capabilities; }
    // The time the end of the session gives the program (kEndTimeout).
    void setEndTimeout(uint32_t ms) { m_endTimeout = ms; }
    // With the limits off, every session's waits for a reply last until
    // the reply, the output's end or a cancel, however slowly the debugger
    // answers: a machine too loaded to answer within the time-outs (a test
    // run beside other work) then sees the same replies as a quiet one.
    static void setReplyWaitsLimited(bool limited) { s_replyWaitsLimited.store(limited); }
    void setListener(IDebuggerListener* listener) { m_listener.store(listener); }
    void removeListener(IDebuggerListener*) { m_listener.store(nullptr); }
    bool isSuspended() const { return m_suspended.load(); }
    bool isFinished() const { return m_finished.load(); }

    LogContext* logContext() { return getContext()->m_pLog; }
    ReplyLineReader& reader() { return m_reader; }
    Process* getProcess() const { return m_process.get(); }
    SyncObject* commandLock() { return &m_lock; }
    DialogLayout* getConsole() const { return m_console.get(); }

protected:
    // Reads one line; for a line the reader refuses, false and the
    // reader's message in its place, never a throw. Waits for the rest of
    // the line: callers ask waitForLine first.
    bool readReplyLine(String& line);
    // Polls until a whole line can be read: false once the output has
    // ended with nothing left, the session is cancelled or timeout ms have
    // passed.
    bool waitForLine(uint32_t timeout);
    // Closes the program's input, drops what it still prints until it ends
    // or the end's time is up, then kills it, and collects its exit.
    void endProcess();

    ProcessPtr m_process;
    InputStream* m_input;    // the program's standard output; the process's
    OutputStream* m_output;  // the program's standard input; the process's
    ReplyLineReader m_reader;
    std::atomic<IDebuggerListener*> m_listener;
    SyncObject m_lock;
    std::atomic<bool> m_finished;
    std::atomic<bool> m_suspended;
    std::atomic<bool> m_processEnded;
    std::atomic<bool> m_cancelled;
    int m_eventLines;  // event lines logged; the event loop's thread only
    std::atomic<int> m_replyLines{0};  // reply lines logged by this session's waits
    StringBuffer m_command;
    SmartObject<DialogLayout> m_console;
    String m_debuggerName;
    uint32_t m_capabilities;
    uint32_t m_timeout;
    uint32_t m_endTimeout;
    static std::atomic<bool> s_replyWaitsLimited;
};

void registerDebuggerImplClass();
