/*
 * Keeps a log of entries that may nest and tells listeners about its changes, with one lock shared
 * by entries and logs. ProjectLog holds the top-level entries and fires the events; a LogContext
 * is a position in the log, adding either at the top or under its parent entry. UiThreadLogViewer
 * takes calls from any thread, queues them under a lock of its own and passes them to its target
 * in slices run by the event queue.
 */
#include "LogItems.h"

#include <algorithm>

#include "lang/StringBuffer.h"
#include "lang/System.h"
#include "lang/OutOfMemory.h"
#include "larkwin/EventQueue.h"
#include "reflect/ObjectFields.h"
#include "util/Vector.h"

const IID IID_ILogListener = {0x6C0A7E21, 0x3B5D, 0x4E19, {0x8A, 0x42, 0x4D, 0x69, 0x72, 0x6F, 0x4C, 0x67}};
static RegisterIIDHelper s_registerLogListener("ILogListener", &IID_ILogListener);

std::recursive_mutex& logLock() {
    // Made on first use and never deleted, so it can still be locked while other statics are
    // destroyed. It is recursive because locked methods call one another: addItem holds it while
    // fireEvent takes it again.
    static std::recursive_mutex* s_lock = new std::recursive_mutex;
    return *s_lock;
}

// ---------------------------------------------------------------------------
// Entries

LARK_IMPLEMENT_DATA_OBJECT(LogItem, DataObject)

void LogItem::getFields(ObjectFields* table) {
    FieldTable<LogItem>(table).addString("m_text", &LogItem::m_text).addVector("m_objects", "LogItem", &LogItem::m_objects);
}

int LogItem::getChildCount() const {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    return m_objects.size();
}

SmartObject<LogItem> LogItem::getChild(int index) const {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    // The list may have shrunk since the caller asked for the count, so a stale index gives null.
    // The counted result stays valid if the entry is removed afterwards.
    if (index < 0 || index >= m_objects.size()) return SmartObject<LogItem>();
    return SmartObject<LogItem>(static_cast<LogItem*>(m_objects.get(index)));
}

int LogItem::addChild(LogItem* child) {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    m_objects.add(child);
    // The new count is returned under the same lock as the add, so LogContext::add can tell
    // reliably that this was the first child.
    return m_objects.size();
}

bool LogItem::removeLastChild() {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    if (m_objects.size() == 0) return false;
    m_objects.removeLast();
    return true;
}

LARK_IMPLEMENT_DATA_OBJECT(TimeLogItem, LogItem)

void TimeLogItem::getFields(ObjectFields* table) {
    FieldTable<TimeLogItem>(table).addLong("m_start", &TimeLogItem::m_start).addLong("m_end", &TimeLogItem::m_end);
}

// Under the log's lock: a run on a worker thread may stamp its entry while
// a viewer reads it.
void TimeLogItem::start() {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    m_start = System::currentTimeMillis();
}

void TimeLogItem::stop() {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    m_end = System::currentTimeMillis();
}

int64_t TimeLogItem::getStart() const {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    return m_start;
}

int64_t TimeLogItem::getEnd() const {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    return m_end;
}

String TimeLogItem::toString() const {
    // One lock covers both stamps, so the text cannot mix an old start with a new end.
    std::lock_guard<std::recursive_mutex> guard(logLock());
    StringBuffer text(m_text.length() + 24);
    text.append(m_text);
    // Zero stands for a stamp not yet set. With the text "Parse", a start of 1000 and an end of
    // 1250 give "Parse (250 ms)"; the same start with no end gives "Parse (Not finished)".
    if (m_start == 0) {
        text.append(" (Not Started)");
    } else if (m_end == 0) {
        text.append(" (Not finished)");
    } else {
        text.append(" (");
        text.append(String::valueOf(static_cast<int32_t>(m_end - m_start)));
        text.append(" ms)");
    }
    return text.toString();
}

LARK_IMPLEMENT_DATA_OBJECT(FileLocationLogItem, LogItem)

void FileLocationLogItem::getFields(ObjectFields* table) {
    FieldTable<FileLocationLogItem>(table)
        .addInteger("m_lineNumber", &FileLocationLogItem::m_lineNumber)
        .addInteger("m_col", &FileLocationLogItem::m_col)
        .addString("m_fileName", &FileLocationLogItem::m_fileName);
}

String FileLocationLogItem::toString() const {
    StringBuffer text(m_fileName.length() + m_text.length() + 24);
    text.append(m_fileName);
    text.append("(");
    text.append(String::valueOf(m_lineNumber));
    if (m_col != -1) {
        text.append(", ");
        text.append(String::valueOf(m_col));
    }
    text.append("):");
    text.append(m_text);
    return text.toString();
}

// ---------------------------------------------------------------------------
// The log

LARK_IMPLEMENT_CLASS(ProjectLog, DataObject)

ProjectLog::ProjectLog() : m_entries(makeObject<VectorObject>()) {}

ProjectLog::~ProjectLog() = default;

void ProjectLog::addLogViewer(ILogListener* viewer) {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    m_listeners.push_back(viewer);
}

void ProjectLog::removeLogViewer(ILogListener* viewer) {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    // Takes out one occurrence only: a viewer added twice must be removed twice. An unknown viewer
    // is ignored.
    for (auto it = m_listeners.begin(); it != m_listeners.end(); ++it) {
        if (*it == viewer) {
            m_listeners.erase(it);
            return;
        }
    }
}

// By index, so that a listener may add or remove listeners while it is told.
void ProjectLog::fireEvent(LogItem* parent, LogItem* item, int mode) {
    // Listeners run on the thread that changed the log and with the lock held, so one that waits
    // for another thread which needs the log would block both.
    std::lock_guard<std::recursive_mutex> guard(logLock());
    for (size_t i = 0; i < m_listeners.size(); ++i) {
        ILogListener* viewer = m_listeners[i];
        // The mode is 1 or more for added, 0 for changed and negative for removed; deliver reads
        // it the same way.
        if (mode >= 1)
            viewer->itemAdded(parent, item);
        else if (mode == 0)
            viewer->itemChanged(item);
        else
            viewer->itemRemoved(item);
    }
}

// The pointer returned carries no reference for the caller: the log's list keeps the entry alive,
// and only for as long as it stays there.
LogItem* ProjectLog::addText(const String& text) {
    SmartObject<LogItem> item = makeObject<LogItem>(text);
    addItem(item);
    return item;
}

void ProjectLog::addItem(LogItem* item) {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    m_entries->add(item);
    // The entry is in the list before the listeners hear of it, and old entries go only
    // afterwards, so additions are reported before removals.
    fireEvent(nullptr, item, 1);
    dropOldestBeyondLimit();
}

// A quarter beyond the limit at a time, so that the entries move seldom.
void ProjectLog::dropOldestBeyondLimit() {
    int count = m_entries->size();
    // A limit of zero or less means no limit. With a limit of 1000 nothing happens up to 1250
    // entries; the 1251st makes 251 go at once, leaving 1000.
    if (m_nEntryLimit <= 0 || count <= m_nEntryLimit + m_nEntryLimit / 4) return;
    int dropped = count - m_nEntryLimit;
    std::vector<SmartObject<LogItem>> held;  // the listeners see them alive
    for (int i = 0; i < dropped; ++i) held.emplace_back(static_cast<LogItem*>(static_cast<Object*>(m_entries->get(i))));
    // All are removed in one step before the first event, so a listener that reads the log finds
    // it already shortened.
    m_entries->remove(0, dropped);
    for (SmartObject<LogItem>& item : held) fireEvent(nullptr, item.get(), -1);
}

void ProjectLog::removeItem(LogItem* item) {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    int index = m_entries->indexOf(item);
    // An entry that is not at the top level, such as a child of another entry, is not found and no
    // event is fired.
    if (index < 0) return;
    SmartObject<LogItem> held(item);  // the listeners see it alive
    m_entries->remove(index, 1);
    fireEvent(nullptr, item, -1);
}

void ProjectLog::removeLast() {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    // Does nothing on an empty log, and fires no event.
    if (m_entries->size() > 0) m_entries->remove(m_entries->size() - 1, 1);
}

int ProjectLog::getCount() const {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    return m_entries->size();
}

SmartObject<LogItem> ProjectLog::getItem(int index) const {
    std::lock_guard<std::recursive_mutex> guard(logLock());
    if (index < 0 || index >= m_entries->size()) return SmartObject<LogItem>();
    return SmartObject<LogItem>(static_cast<LogItem*>(m_entries->get(index)));
}

// ---------------------------------------------------------------------------
// Log positions

LogContext::LogContext(ProjectLog* log) : m_pLog(nullptr), m_pParent(nullptr) { assign(log, nullptr); }

// With no parent yet, add puts the item at the top of the log; the item then becomes the parent,
// so later texts go beneath it.
LogContext::LogContext(ProjectLog* log, LogItem* item) : m_pLog(nullptr), m_pParent(nullptr) {
    assign(log, nullptr);
    if (item) add(item);
    holdReference(m_pParent, item);
}

LogContext::LogContext(const LogContext& outer, LogItem* item) : m_pLog(nullptr), m_pParent(nullptr) {
    setChild(outer, item);
}

LogContext::LogContext(const LogContext& other) : m_pLog(nullptr), m_pParent(nullptr) {
    // The initializers set both pointers to null first, because assign replaces whatever they
    // hold.
    assign(other.m_pLog, other.m_pParent);
}

LogContext& LogContext::operator=(const LogContext& other) {
    assign(other.m_pLog, other.m_pParent);
    return *this;
}

LogContext::~LogContext() {
    // Gives back the references taken through holdReference.
    if (m_pParent) m_pParent->Release();
    if (m_pLog) m_pLog->Release();
}

void LogContext::assign(ProjectLog* log, LogItem* parent) {
    holdReference(m_pLog, log);
    holdReference(m_pParent, parent);
}

// outer may be this very context.
void LogContext::setChild(const LogContext& outer, LogItem* item) {
    // The outer position is copied first, so that add files the item beside the outer context's
    // other entries. A null item adds nothing and leaves this context at the top level of the log.
    assign(outer.m_pLog, outer.m_pParent);
    if (item) add(item);
    holdReference(m_pParent, item);
}

void LogContext::setLog(ProjectLog* log) { assign(log, nullptr); }

void LogContext::add(LogItem* item) {
    if (!item || !m_pLog) return;
    if (!m_pParent) {
        // Only this path applies the entry limit; children are not counted against it.
        m_pLog->addItem(item);
        return;
    }
    // Held across the add and its events, so listeners hear of the children in the order in which
    // they were added.
    std::lock_guard<std::recursive_mutex> guard(logLock());
    int count = m_pParent->addChild(item);
    m_pLog->fireEvent(m_pParent, item, 1);
    // The parent has just become expandable.
    if (count == 1) m_pLog->fireEvent(nullptr, m_pParent, 0);
}

LogItem* LogContext::addText(const String& text) {
    SmartObject<LogItem> item = makeObject<LogItem>(text);
    add(item);
    // Without a log nothing else would hold the new item, and it is freed on return, so the answer
    // is null.
    return m_pLog ? item.get() : nullptr;
}

void LogContext::fireItemChanged(LogItem* item) {
    if (m_pLog) m_pLog->fireEvent(nullptr, item, 0);
}

// Takes back the last entry at this position, a child of the parent or else a top-level one;
// neither way fires an event.
void LogContext::removeLast() {
    if (!m_pLog) return;
    if (m_pParent)
        m_pParent->removeLastChild();
    else
        m_pLog->removeLast();
}

// Entries and logs are made and freed on worker threads too, so they come
// from the general heap, which is locked, rather than from class pools.
void registerLogClasses() {
    LogItem::registerDataObject();
    TimeLogItem::registerDataObject();
    FileLocationLogItem::registerDataObject();
    ProjectLog::registerClass();
    // Zero elements per block is what keeps a class out of the pools. An entry class added here
    // that is made on worker threads needs the same setting.
    LogItem::s_class.setElementsPerBlock(0);
    TimeLogItem::s_class.setElementsPerBlock(0);
    FileLocationLogItem::s_class.setElementsPerBlock(0);
    ProjectLog::s_class.setElementsPerBlock(0);
}

// ---------------------------------------------------------------------------
// Listeners on the UI thread

LARK_BEGIN_INTERFACE_MAP(UiThreadLogViewer, CodeObject)
LARK_INTERFACE(UiThreadLogViewer, ILogListener)
LARK_END_INTERFACE_MAP()

namespace {

// The next slice of a relay's calls, waiting for the UI thread.
class LogSlice : public RunnableAction {
public:
    // The reference keeps the viewer alive until the queued action has run.
    explicit LogSlice(UiThreadLogViewer* viewer) : m_viewer(viewer) {}
    void run() override { m_viewer->deliverSlice(); }

private:
    SmartObject<UiThreadLogViewer> m_viewer;
};

}  // namespace

void UiThreadLogViewer::post(LogItem* parent, LogItem* item, int mode) {
    bool posted;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The queued call holds references to both entries, so one that the log drops meanwhile is
        // still there when it is delivered.
        m_calls.push_back({SmartObject<LogItem>(parent), SmartObject<LogItem>(item), mode});
        posted = m_bPosted;
    }
    // Called after the lock is released, because postSlice takes the same lock and this mutex is
    // not recursive.
    if (!posted) postSlice();
}

// The slice's action is made before "posted" is set: when the heap has no
// room for it the flag stays clear, so the next call posts one.
void UiThreadLogViewer::postSlice() {
    SmartObject<LogSlice> slice = makeObject<LogSlice>(this);
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // Tested again under the lock: two threads may both have found the flag clear, but only
        // the first to get here posts a slice.
        if (m_bPosted || m_calls.empty()) return;
        m_bPosted = true;
    }
    try {
        EventQueue::invokeLater(slice.get());
    } catch (...) {
        // Nothing was queued, so the flag is cleared again; left set, it would keep later calls
        // from posting a slice.
        std::lock_guard<std::mutex> guard(m_lock);
        m_bPosted = false;
        throw;
    }
}

size_t UiThreadLogViewer::getQueuedCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls.size();
}

// The rest waits behind what the UI queue holds now (input, painting), as
// the next slice's action.
size_t UiThreadLogViewer::deliverSlice() {
    std::vector<Call> slice;
    bool more;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // The calls are moved out under the lock and delivered after it, so a target may cause new
        // posts meanwhile. If kCallsPerSlice were 100, 250 waiting calls would go out as 100, 100
        // and 50.
        size_t count = std::min(kCallsPerSlice, m_calls.size());
        slice.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            slice.push_back(std::move(m_calls.front()));
            m_calls.pop_front();
        }
        more = !m_calls.empty();
        // Must be cleared before postSlice runs below, which returns at once while it is set.
        m_bPosted = false;
    }
    // Without room for the next slice's action this slice is still
    // delivered; the rest waits for the next call, which posts again.
    bool unposted = more && ranOutOfMemory([this] { postSlice(); });
    for (const Call& call : slice) deliver(call.parent.get(), call.item.get(), call.mode);
    // Runs once per slice, after its last call, and not when the target is gone or the slice was
    // empty.
    if (m_pTarget && m_sliceEnd && !slice.empty()) m_sliceEnd();
    // The shortage is reported only now, so that the calls already taken from the queue are not
    // lost.
    if (unposted) throwOutOfMemory();
    return slice.size();
}

void UiThreadLogViewer::deliver(LogItem* parent, LogItem* item, int mode) {
    // Tested for each call, since an earlier delivery of the same slice may have cleared the
    // target; the remaining calls are then dropped.
    if (!m_pTarget) return;
    if (mode >= 1)
        m_pTarget->itemAdded(parent, item);
    else if (mode == 0)
        m_pTarget->itemChanged(item);
    else
        m_pTarget->itemRemoved(item);
}
