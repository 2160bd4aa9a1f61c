#include "DebuggerImpl.h"

#include <chrono>
#include <string>

#include "ConsoleWindow.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "io/Stream.h"
#include "lang/Number.h"
#include "lang/Thread.h"
#include "lang/Throwable.h"
#include "larkwin/EventQueue.h"
#include "util/Vector.h"

LARK_IMPLEMENT_ABSTRACT_CLASS(DebuggerImpl, Thread)

std::atomic<bool> DebuggerImpl::s_replyWaitsLimited{true};

DebuggerImpl::DebuggerImpl(Operation body)
    : ActionThread(nullptr, body), m_input(nullptr), m_output(nullptr), m_listener(nullptr), m_finished(false),
      m_suspended(false), m_processEnded(false), m_cancelled(false), m_eventLines(0), m_command(128),
      m_capabilities(0), m_timeout(kQueryTimeout), m_endTimeout(kEndTimeout) {}

DebuggerImpl::~DebuggerImpl() {
    m_console = nullptr;
    if (m_process) endProcess();
}

namespace {

// The console window belongs to the user-interface thread and is let go there.
class ReleaseConsole : public RunnableAction {
public:
    explicit ReleaseConsole(DialogLayout* console) : m_console(console) {}
    void run() override { m_console = nullptr; }

private:
    SmartObject<DialogLayout> m_console;
};

}  // namespace

void DebuggerImpl::run() {
    ActionThread::run();
    m_finished = true;
    endProcess();
    SyncLock hold(&m_lock);
    if (!m_console) return;
    SmartObject<ReleaseConsole> release = makeObject<ReleaseConsole>(m_console.get());
    m_console = nullptr;
    EventQueue::invokeLater(release.get());
}

// A context without a log position writes at the top of the dispatcher's log.
void DebuggerImpl::start(ObjectActionContext* ctx) {
    ObjectActionContext started(*ctx);
    LogContext topLevel;
    if (!started.m_pLog) {
        if (started.m_pActions) topLevel.setLog(started.m_pActions->getProjectLog());
        started.m_pLog = &topLevel;
    }
    setContext(&started);
    if (!startProcess() || !m_input) return;
    ActionThread::start(&started);
}

void DebuggerImpl::onReplyLine(LogContext* ctx, const String& line) {
    if (ctx && !line.isEmpty()) ctx->addText(line);
}

// --- Commands ---------------------------------------------------------------------------------

// A program that ended makes the write fail (SIGPIPE is ignored): the
// session is over, and the event loop ends at its next pass.
bool DebuggerImpl::send(const String& text) {
    if (!m_output || m_finished) return false;
    try {
        m_output->write(reinterpret_cast<const unsigned char*>(text.c_str()), text.length());
        return true;
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    m_finished = true;
    return false;
}

bool DebuggerImpl::sendCommand(const String& command, const String& argument) {
    m_command.setLength(0);
    m_command.append(command).append(" ").append(argument).append("\n");
    return send(m_command.toString());
}

bool DebuggerImpl::sendCommand(const String& command, int n) {
    m_command.setLength(0);
    m_command.append(command).append(" ").append(n).append("\n");
    return send(m_command.toString());
}

bool DebuggerImpl::sendLocationCommand(const String& command, const String& name, int line) {
    m_command.setLength(0);
    m_command.append(command).append(" ").append(name).append(":").append(line).append("\n");
    return send(m_command.toString());
}

// --- Replies -----------------------------------------------------------------------------------

bool DebuggerImpl::readReplyLine(String& line) {
    try {
        line = m_reader.readLine();
        return true;
    } catch (Throwable* e) {
        line = e->getMessage();
        Throwable::Delete(e);
    }
    return false;
}

namespace {

// The end of a wait: none for kNoLimit.
class WaitDeadline {
public:
    explicit WaitDeadline(uint32_t timeout)
        : m_unlimited(timeout == DebuggerImpl::kNoLimit),
          m_end(std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout)) {}
    bool passed() const { return !m_unlimited && std::chrono::steady_clock::now() >= m_end; }

private:
    bool m_unlimited;
    std::chrono::steady_clock::time_point m_end;
};

void addLeftOutLine(LogContext* ctx, int64_t leftOut) {
    if (!ctx || leftOut == 0) return;
    ctx->addText(String("... ") + String(std::to_string(leftOut).c_str()) + String(" more lines not shown"));
}

}  // namespace

// A line at the output's end may be the last one; the end alone is none.
bool DebuggerImpl::waitForLine(uint32_t timeout) {
    WaitDeadline deadline(s_replyWaitsLimited.load() ? timeout : DebuggerImpl::kNoLimit);
    while (!m_cancelled.load()) {
        if (m_reader.hasLine()) return !m_reader.isAtEnd();
        if (m_reader.isAtEnd() || deadline.passed()) return false;
        m_reader.waitForInput(kPromptPoll);
    }
    return false;
}

// One limit for the whole wait: a debugger that keeps printing lines
// without its prompt cannot hold the caller longer than the time-out. A
// refused line is an entry of the wait like any other and counts the same.
// The lines logged count against the wait's limit and the session's: a
// debugger that floods every reply fills the log once, not once a wait.
bool DebuggerImpl::waitForPrompt(LogContext* ctx, uint32_t timeout) {
    if (m_reader.isAtEnd()) {
        m_finished = true;
        return false;
    }
    WaitDeadline deadline(s_replyWaitsLimited.load() ? timeout : DebuggerImpl::kNoLimit);
    int logged = 0;
    int64_t leftOut = 0;
    while (!m_cancelled.load()) {
        if (m_reader.hasLine()) {
            String line;
            bool read = readReplyLine(line);
            if (read && !m_reader.isLineEnded() && !m_reader.isAtEnd()) {
                addLeftOutLine(ctx, leftOut);
                if (ctx) ctx->addText(line);
                return true;
            }
            // An empty line makes no entry.
            if (line.isEmpty()) {
            } else if (logged < kMaxReplyLines && m_replyLines.load() < kMaxSessionReplyLines) {
                ++logged;
                ++m_replyLines;
                if (read)
                    onQueryLine(ctx, line);
                else if (ctx)
                    ctx->addText(line);
            } else {
                ++leftOut;
            }
        } else if (!m_reader.isAtEnd()) {
            m_reader.waitForInput(kPromptPoll);
        }
        if (m_reader.isAtEnd()) {
            m_finished = true;
            break;
        }
        if (deadline.passed()) break;
    }
    addLeftOutLine(ctx, leftOut);
    return false;
}

void DebuggerImpl::addEventText(LogContext* ctx, const String& line) {
    if (!ctx || line.isEmpty() || m_eventLines > kMaxEventLines) return;
    if (++m_eventLines > kMaxEventLines) {
        ctx->addText(String("... further lines of the debugger are not shown"));
        return;
    }
    ctx->addText(line);
}

SmartObject<VectorObject> DebuggerImpl::query(const String& label, const String& command) {
    SyncLock hold(&m_lock);
    SmartObject<LogItem> entry = makeObject<LogItem>(label);
    LogContext reply(*logContext(), entry.get());
    if (send(command)) waitForPrompt(&reply, m_timeout);
    SmartObject<VectorObject> entries = makeObject<VectorObject>();
    for (int i = 0; i < entry->getChildCount(); ++i) entries->add(entry->getChild(i).get());
    return entries;
}

bool DebuggerImpl::waitForStart(uint32_t timeout) {
    SmartObject<LogItem> entry = makeObject<LogItem>(String("init"));
    LogContext greeting(*logContext(), entry.get());
    return waitForPrompt(&greeting, timeout);
}

void DebuggerImpl::readEvents() {
    if (m_reader.isAtEnd()) {
        m_finished = true;
        return;
    }
    while (!m_reader.isAtEnd() && !m_cancelled.load()) {
        bool read = false;
        {
            SyncLock hold(&m_lock);
            if (!m_finished && m_reader.hasLine()) {
                String line;
                if (readReplyLine(line))
                    onEventLine(logContext(), line);
                else
                    addEventText(logContext(), line);
                read = true;
            }
        }
        if (m_finished) break;
        if (!read) m_reader.waitForInput(kEventPoll);
    }
    m_finished = true;
}

// --- The program ---------------------------------------------------------------------------------

void DebuggerImpl::endProcess() {
    ProcessPtr process = m_process;
    if (!process || m_processEnded.exchange(true)) return;
    {
        SyncLock hold(&m_lock);
        if (m_output) {
            try {
                m_output->close();
            } catch (Throwable* e) {
                Throwable::Delete(e);
            }
        }
        m_output = nullptr;
    }
    // One deadline for the whole end: a program that never stops writing
    // is ended all the same.
    WaitDeadline deadline(m_endTimeout);
    bool ended = m_reader.isAtEnd();
    while (!ended && !deadline.passed()) {
        int dropped = m_reader.skipAvailable();
        ended = dropped < 0;
        if (dropped == 0) m_reader.waitForInput(kPromptPoll);
    }
    if (!ended) process->destroy();
    process->waitFor();
}

// --- Console -------------------------------------------------------------------------------------

void DebuggerImpl::showConsole() {
    SyncLock hold(&m_lock);
    // Closing the window ends the dialog.
    if (m_console && !m_console->isEnded()) return;
    SmartObject<Dlg_ConsoleApp> console = makeObject<Dlg_ConsoleApp>();
    console->attach(m_process.get(), *logContext());
    console->doBrowse();
    m_console = SmartObject<DialogLayout>(console.get());
}

// Only its subclasses are registered.
void registerDebuggerImplClass() {
    DebuggerImpl::initClass();
    registerConsoleWindowClass();
}
