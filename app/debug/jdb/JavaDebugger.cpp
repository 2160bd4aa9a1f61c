#include "JavaDebugger.h"

#include "JdbReplies.h"
#include "actions/IObjectAction.h"
#include "actions/ActionRegistry.h"
#include "actions/LogItems.h"
#include "build/JavaSettings.h"
#include "build/java/JavaFileActions.h"
#include "build/java/JdkTools.h"
#include "actions/ObjectActions.h"
#include "filesets/FileSet.h"
#include "filesets/FileType.h"
#include "io/Path.h"

#include <cstring>
#include "lang/StringBuffer.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(JavaDebugger, DebuggerImpl)

LARK_BEGIN_INTERFACE_MAP(JavaDebugger, Thread)
LARK_INTERFACE(JavaDebugger, IDebugger)
LARK_END_INTERFACE_MAP()

namespace JavaDebuggerLocal {
namespace {

constexpr int kJavaSourceType = 5;
constexpr int kJavaClassType = 6;
constexpr uint32_t kJavaCapabilities = IDebugger::kThreads | IDebugger::kClasses | IDebugger::kConsole;
constexpr uint32_t kRunTimeout = 10000;
constexpr uint32_t kStopTimeout = 5000;
constexpr uint32_t kBreakpointTimeout = 2000;
// The threads with their names, priorities and groups, as Java writes them.
constexpr const char* kPrioritiesCommand = "print java.lang.Thread.getAllStackTraces().keySet().toString()\n";

std::atomic<JavaDebugger*> s_activeJavaDebugger{nullptr};

bool startsWith(const String& text, const char* prefix) {
    int length = static_cast<int>(std::strlen(prefix));
    return text.length() >= length && std::memcmp(text.c_str(), prefix, static_cast<size_t>(length)) == 0;
}

bool contains(const String& text, const char* part) { return text.c_str() && std::strstr(text.c_str(), part); }

// A name or expression that would end the command line early.
bool holdsLineEnd(const String& text) { return text.indexOf('\n') >= 0 || text.indexOf('\r') >= 0; }

// The extension of a path's last name, lower case.
String extensionOf(const String& path) { return Path::getExtension(path).toLowerCase(); }

}  // namespace
}  // namespace JavaDebuggerLocal

JavaDebugger* getActiveJavaDebugger() { return JavaDebuggerLocal::s_activeJavaDebugger.load(); }

// --- Life -----------------------------------------------------------------------------------------

JavaDebugger::JavaDebugger() : WithInterfaces(ActionThread::operation(&JavaDebugger::threadMain)) {
    JavaDebuggerLocal::s_activeJavaDebugger.store(this);
    globalObjectDebugger()->setDebugger(static_cast<IDebugger*>(this));
    m_debuggerName = "Sun Java Debugger";
    m_capabilities |= JavaDebuggerLocal::kJavaCapabilities;
}

JavaDebugger::~JavaDebugger() {
    JavaDebugger* self = this;
    if (JavaDebuggerLocal::s_activeJavaDebugger.compare_exchange_strong(self, nullptr))
        globalObjectDebugger()->clearDebugger(static_cast<IDebugger*>(this));
}

SmartObject<JavaDebugger> JavaDebugger::create(ObjectActionContext* ctx) {
    SmartObject<JavaDebugger> debugger = makeObject<JavaDebugger>();
    debugger->start(ctx);
    ctx->m_flags = ObjectActionContext::kConsumed;
    return debugger;
}

void JavaDebugger::run() {
    DebuggerImpl::run();
    JavaDebugger* self = this;
    JavaDebuggerLocal::s_activeJavaDebugger.compare_exchange_strong(self, nullptr);
    globalObjectDebugger()->clearDebugger(static_cast<IDebugger*>(this));
    if (ObjectActions* actions = getContext()->m_pActions) actions->postUpdate();
}

// The class is the file's name without folder and extension; its folder on
// disk is the source path (a workspace link's own folder, not the virtual
// folder that shows it).
bool JavaDebugger::startProcess() {
    Object* object = getContext()->m_pObject;
    if (!object || !DataFile::s_class.isKindOf(object)) return false;
    auto* file = static_cast<DataFile*>(object);
    m_mainClass = Path::getName(file->m_strFileName);
    String sourcePath = getDiskFolder(file);
    m_process = startJavaDebuggerProgram(m_mainClass, sourcePath);
    if (!m_process) return false;
    m_input = m_process->getInputStream();
    m_output = m_process->getOutputStream();
    m_reader.setInput(m_input);
    return true;
}

void JavaDebugger::threadMain(ObjectActionContext*) {
    waitForStart(kNoLimit);
    setInitialBreakpoints();
    runProgram();
    if (IDebuggerListener* listener = m_listener.load()) listener->runStarted();
    readEvents();
    if (IDebuggerListener* listener = m_listener.load()) listener->runEnded();
}

// The breakpoints of Java sources, in the model's order.
void JavaDebugger::setInitialBreakpoints() {
    ObjectDebugger* model = globalObjectDebugger();
    for (int i = 0; i < model->getFileCount(); ++i) {
        FileBreakpoints* file = model->getFile(i);
        if (!file || findFileType(JavaDebuggerLocal::extensionOf(file->m_strFileName))->m_typeCode != JavaDebuggerLocal::kJavaSourceType) continue;
        for (int j = 0; j < file->getCount(); ++j)
            if (Breakpoint* breakpoint = file->getBreakpoint(j)) setBreakpoint(breakpoint->m_strObject, breakpoint->m_line);
    }
}

// jdb answers "run" from one of its threads and reports the program's
// stops from another, so the first stop may come before the answer's prompt
// or in the middle of the answer. The answer is read under the monitor up
// to its prompt; a stop met on the way is read and reported as a stop, and
// the queries it brings wait for the monitor until the answer is read.
void JavaDebugger::runProgram() {
    SyncLock hold(&m_lock);
    SmartObject<LogItem> entry = makeObject<LogItem>(String("run"));
    LogContext run(*logContext(), entry.get());
    if (!sendCommand(String("run"), m_mainClass)) return;
    m_readingRunAnswer = true;
    waitForPrompt(&run, JavaDebuggerLocal::kRunTimeout);
    m_readingRunAnswer = false;
}

void JavaDebugger::quit() {
    // A wait under way holds the monitor: it ends first.
    cancel();
    SyncLock hold(&m_lock);
    if (m_finished) return;
    send(String("quit\n"));
    m_finished = true;
}

// --- Commands ---------------------------------------------------------------------------------------

void JavaDebugger::command(const char* logText, const char* text, bool runs) {
    SyncLock hold(&m_lock);
    if (runs) m_suspended = false;
    logContext()->addText(String(logText));
    send(String(text));
}

void JavaDebugger::stepOver() { command("step", "next\n", true); }
void JavaDebugger::stepOut() { command("step out", "step up\n", true); }
void JavaDebugger::stepInto() { command("step into", "step\n", true); }
void JavaDebugger::resume() { command("continue", "cont\n", true); }
void JavaDebugger::breakExecution() { command("break", "suspend\n", false); }

// The frame's prompt is read here: left to the event loop, it would end
// the reply of the query that follows at once (the locals of that frame).
void JavaDebugger::moveStackFrame(int n) {
    if (!m_suspended || n == 0) return;
    SyncLock hold(&m_lock);
    SmartObject<LogItem> entry = makeObject<LogItem>(String("move stack frame"));
    LogContext reply(*logContext(), entry.get());
    bool sent = n > 0 ? sendCommand(String("up"), n) : sendCommand(String("down"), -n);
    if (sent) waitForPrompt(&reply, JavaDebuggerLocal::kBreakpointTimeout);
}

// jdb knows a source's breakpoints by its class: the object name without
// folder and extension, for setting and clearing alike.
void JavaDebugger::breakpointCommand(const char* logText, const char* command, const String& objectName, int line) {
    if (JavaDebuggerLocal::holdsLineEnd(objectName)) return;
    String name = Path::getName(objectName);
    SyncLock hold(&m_lock);
    SmartObject<LogItem> entry = makeObject<LogItem>(String(logText));
    LogContext reply(*logContext(), entry.get());
    if (sendLocationCommand(String(command), name, line)) waitForPrompt(&reply, JavaDebuggerLocal::kBreakpointTimeout);
}

void JavaDebugger::setBreakpoint(const String& objectName, int line) {
    breakpointCommand("set breakpoint", "stop at", objectName, line);
}

void JavaDebugger::clearBreakpoint(const String& objectName, int line) {
    breakpointCommand("clear breakpoint", "clear", objectName, line);
}

// --- Queries ---------------------------------------------------------------------------------------

std::vector<String> JavaDebugger::replyLines(VectorObject* entries) {
    std::vector<String> lines;
    for (int i = 0; entries && i < entries->size(); ++i) {
        Object* entry = static_cast<Object*>(entries->get(i));
        lines.push_back(entry ? entry->toString() : String());
    }
    return lines;
}

SmartObject<Object> JavaDebugger::getCallStack() {
    SmartObject<VectorObject> entries = query(String("getCallStack"), String("where\n"));
    if (entries->size() == 0) return SmartObject<Object>();
    SmartObject<VectorObject> frames = makeObject<VectorObject>();
    for (const String& line : replyLines(entries.get()))
        if (isFrameLine(line))
            if (SmartObject<CallStackItem> frame = parseFrameLine(line)) frames->add(frame.get());
    return SmartObject<Object>(frames.get());
}

SmartObject<Object> JavaDebugger::getThreads() {
    SmartObject<VectorObject> entries = query(String("getThreads"), String("threads\n"));
    if (entries->size() == 0) return SmartObject<Object>();
    SmartObject<VectorObject> threads = makeObject<VectorObject>();
    String group;
    for (const String& line : replyLines(entries.get())) {
        if (parseThreadGroupLine(line, group)) continue;
        if (isThreadLine(line))
            if (SmartObject<JavaThreadData> thread = parseThreadLine(line, group)) threads->add(thread.get());
    }
    addThreadPriorities(threads.get());
    return SmartObject<Object>(threads.get());
}

// jdb lists no priorities; Java itself writes them into the text of a set
// of threads, which jdb prints when asked for it. Asking runs code in the
// stopped thread, so it is done only while the program is stopped.
void JavaDebugger::addThreadPriorities(VectorObject* threads) {
    if (!threads || threads->size() == 0 || !m_suspended) return;
    SmartObject<VectorObject> entries = query(String("getThreadPriorities"), String(JavaDebuggerLocal::kPrioritiesCommand));
    StringBuffer reply(256);
    for (const String& line : replyLines(entries.get())) reply.append(line).append("\n");
    String text = reply.toString();
    for (int i = 0; i < threads->size(); ++i) {
        auto* thread = static_cast<JavaThreadData*>(static_cast<Object*>(threads->get(i)));
        int priority = findThreadPriority(text, thread->m_strName, thread->m_strGroup);
        if (priority >= 0) thread->m_priority = priority;
    }
}

SmartObject<Object> JavaDebugger::getLocals() {
    SmartObject<VectorObject> entries = query(String("getLocals"), String("locals\n"));
    if (entries->size() == 0) return SmartObject<Object>();
    SmartObject<VectorObject> locals = makeObject<VectorObject>();
    for (const String& line : replyLines(entries.get()))
        if (isLocalsVariableLine(line))
            if (SmartObject<VarDataBase> variable = parseVariable(nullptr, line)) locals->add(variable.get());
    return SmartObject<Object>(locals.get());
}

SmartObject<Object> JavaDebugger::getClasses() {
    SmartObject<VectorObject> entries = query(String("getClasses"), String("classes\n"));
    if (entries->size() == 0) return SmartObject<Object>();
    return SmartObject<Object>(entries.get());
}

// A static or native method's frame has no `this`, and jdb says so with
// an error; the panes ask for it at every stop, so that answer means none
// and is not logged as if something had failed.
SmartObject<Object> JavaDebugger::evaluate(const String& expression) {
    if (expression.isEmpty() || JavaDebuggerLocal::holdsLineEnd(expression)) return SmartObject<Object>();
    StringBuffer command(128);
    command.append("dump ").append(expression).append("\n");
    SyncLock hold(&m_lock);
    m_thisDump = expression.equals(String("this")) ? ThisDump::kAsked : ThisDump::kNone;
    SmartObject<VectorObject> entries = query(String("dump"), command.toString());
    bool absent = m_thisDump == ThisDump::kAbsent;
    m_thisDump = ThisDump::kNone;
    if (absent) return SmartObject<Object>();
    std::vector<String> lines = replyLines(entries.get());
    if (lines.empty() || JavaDebuggerLocal::contains(lines[0], "Name unknown:")) return SmartObject<Object>();
    return SmartObject<Object>(parseVariable(nullptr, lines, 0).get());
}

// The variable is read again by its path; an answer that is no object
// leaves it as it was.
void JavaDebugger::expandVariable(VarDataObject* variable) {
    if (!variable || !variable->m_varName) return;
    SmartObject<Object> answer = evaluate(VarName::getPath(variable->m_varName.get()));
    if (!answer || !VarDataObject::s_class.isKindOf(answer.get())) return;
    auto* fresh = static_cast<VarDataObject*>(answer.get());
    if (fresh->m_varName) fresh->m_varName->m_parent = variable->m_varName->m_parent;
    variable->m_varName = fresh->m_varName;
    variable->m_fields = fresh->m_fields;
}

namespace JavaDebuggerLocal {
namespace {

// jdb's answer to a dump of `this` in a frame without one: an error line,
// then the value it printed anyway.
constexpr const char* kNoThisError = "ParseException: No 'this'";
constexpr const char* kNullThisLine = "this = null";

}  // namespace
}  // namespace JavaDebuggerLocal

void JavaDebugger::onQueryLine(LogContext* ctx, const String& line) {
    int at = 0;
    if (m_readingRunAnswer && findStopTitle(line, at)) {
        m_readingRunAnswer = false;
        onEventLine(logContext(), line);
        m_readingRunAnswer = true;
        return;
    }
    if (m_thisDump == ThisDump::kAsked && JavaDebuggerLocal::contains(line, JavaDebuggerLocal::kNoThisError)) {
        m_thisDump = ThisDump::kAbsent;
        return;
    }
    if (m_thisDump == ThisDump::kAbsent && line.trim().equals(String(JavaDebuggerLocal::kNullThisLine))) return;
    DebuggerImpl::onQueryLine(ctx, line);
}

// --- Events ---------------------------------------------------------------------------------------

void JavaDebugger::onEventLine(LogContext* ctx, const String& whole) {
    int at = 0;
    const char* event = findStopTitle(whole, at);
    if (!event) {
        if (JavaDebuggerLocal::startsWith(whole, "All threads suspended."))
            m_suspended = true;
        else
            addStopLine(ctx, whole);
        return;
    }
    // The program's output before the title stays the program's.
    if (at > 0) addStopLine(ctx, whole.substring(0, at - 1));
    String line = at > 0 ? whole.substring(at) : whole;
    if (!m_suspended) {
        if (ObjectActions* actions = getContext()->m_pActions) actions->postUpdate();
        m_suspended = true;
    }
    int skip = static_cast<int>(std::strlen(event)) + 1;
    String location = line.length() > skip ? line.substring(skip) : String();
    bool ended = takeStopLocation(ctx, location);
    SmartObject<LogItem> entry = makeObject<LogItem>(String(event));
    LogContext stop(*ctx, entry.get());
    addStopLine(&stop, location);
    if (ended && waitForLine(JavaDebuggerLocal::kStopTimeout)) {
        // jdb prints the source line of the stop next.
        String source;
        bool read = readReplyLine(source);
        addStopLine(&stop, source);
        // A prompt in its place (the answer to another command) ends the stop.
        if (!read || m_reader.isLineEnded()) waitForPrompt(&stop, JavaDebuggerLocal::kStopTimeout);
    }
    if (IDebuggerListener* listener = m_listener.load()) listener->stopped(entry->getChild(0).get());
}

namespace JavaDebuggerLocal {
namespace {

// Where a stop's location starts in a line: at its start, or, behind the
// program's output, at the quoted thread; -1 when the line holds none.
int locationStart(const String& text) {
    if (startsWith(text, "thread=") || startsWith(text, "\"thread=")) return 0;
    const char* found = text.c_str() ? std::strstr(text.c_str(), "\"thread=") : nullptr;
    return found ? static_cast<int>(found - text.c_str()) : -1;
}

}  // namespace
}  // namespace JavaDebuggerLocal

// jdb writes an event's title and its location with separate writes and
// passes the program's output on from a thread of its own, so that output
// may come between the two: as whole lines after "Breakpoint hit: ", or as
// the start of the location's line when the program had not ended its line.
// That output goes to the log as the program's, outside the stop.
bool JavaDebugger::takeStopLocation(LogContext* ctx, String& text) {
    while (!isCancelled()) {
        int at = JavaDebuggerLocal::locationStart(text);
        if (at >= 0) {
            if (at > 0) {
                addStopLine(ctx, text.substring(0, at - 1));
                text = text.substring(at);
            }
            return true;
        }
        addStopLine(ctx, text);
        text = String();
        if (!waitForLine(JavaDebuggerLocal::kStopTimeout)) return false;
        // A refused line stands in the log as the reader's message.
        if (!readReplyLine(text)) continue;
        if (!m_reader.isLineEnded()) return false;
        if (m_reader.isAtEnd()) return false;
    }
    return false;
}

void JavaDebugger::addStopLine(LogContext* ctx, const String& line) {
    if (JavaDebuggerLocal::startsWith(line, "thread=") || JavaDebuggerLocal::startsWith(line, "\"thread=")) {
        if (SmartObject<SuspendedState> state = parseStopLine(line)) {
            ctx->add(state.get());
            return;
        }
    }
    if (line.isEmpty()) return;
    // The program's own output, outside a stop, is held to the session's budget.
    if (ctx == logContext())
        addEventText(ctx, line);
    else
        ctx->addText(line);
}

// --- The file action "debug" ------------------------------------------------------------------------

namespace JavaDebuggerLocal {
namespace {

class JavaDebugAction : public StaticUncounted<IObjectAction> {
public:
    String getName() override { return String("debug"); }
    SmartObject<Object> getOptions() override { return SmartObject<Object>(); }
    bool isCacheable(ObjectActionContext*) override { return false; }
    int32_t appliesTo(ObjectActionContext* ctx) override {
        if (getActiveJavaDebugger()) return 0;
        Object* object = ctx ? ctx->m_pObject : nullptr;
        if (!object || !DataFile::s_class.isKindOf(object)) return 0;
        int code = static_cast<DataFile*>(object)->getTypeCode();
        return code == kJavaSourceType || code == kJavaClassType ? 1 : 0;
    }
    void perform(SmartObject<Object>& result, ObjectActionContext* ctx) override {
        result = SmartObject<Object>(static_cast<Object*>(static_cast<Thread*>(JavaDebugger::create(ctx).get())));
    }
};

JavaDebugAction& javaDebugAction() {
    static JavaDebugAction s_action;
    return s_action;
}

}  // namespace
}  // namespace JavaDebuggerLocal

IObjectAction* getJavaDebugAction() { return &JavaDebuggerLocal::javaDebugAction(); }

void registerJavaDebugAction(IActionRegistry* registry) {
    JavaDebugger::initClass();
    JavaDebugger::registerClass();
    JavaDebugger::s_interfaceMap.registerInterfaceMap();
    // Let go on whichever thread drops it last: no pool.
    JavaDebugger::s_class.setElementsPerBlock(0);
    registerDebuggerImplClass();
    if (registry) registry->addAction(getJavaDebugAction());
}

void unregisterJavaDebugAction(IActionRegistry* registry) {
    if (JavaDebugger* debugger = getActiveJavaDebugger()) debugger->quit();
    if (registry) registry->removeAction(getJavaDebugAction());
}

// --- Starting jdb ---------------------------------------------------------------------------------------

// jdb as the JDK settings name it. Without a class path of the settings
// javac writes a class beside its source, so that folder is jdb's class path.
ProcessPtr startJavaDebuggerProgram(const String& className, const String& sourcePath) {
    // A folder whose name holds ':' would split as a path: jdb runs in it
    // and names it ".", as its source path and as its class path.
    bool split = holdsPathSeparator(sourcePath);
    JdkCommand command = makeJavaDebuggerCommand(getJavaCompileSettings(), className, split ? String(".") : sourcePath);
    if (split) command.folder = sourcePath;
    if (!command.setsClassPath && !sourcePath.isEmpty()) useClassFolder(command, sourcePath);
    ProcessPtr process = startJdkCommand(command);
    if (!process || !process->isStarted()) return ProcessPtr();
    return process;
}
