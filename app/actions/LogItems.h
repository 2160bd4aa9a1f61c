// The project log: a tree of text entries that actions, builds and searches
// write while they run and that log viewers show. Entries are data objects,
// so a log tree archives like any other. Writers go through a LogContext,
// which names a log and the entry under which new lines go.
//
// Worker threads write into the same log as the UI thread: every change of
// a log tree and every listener call happens under one lock, and listeners
// are called in the order they were added, on the thread that wrote.
// Listeners that touch windows hand their work to the UI thread.
#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "core/SharedCount.h"
#include "reflect/DataObject.h"
#include "util/ObjectGroup.h"

// The lock of every log tree.
std::recursive_mutex& logLock();

class LogItem : public SharedCount<DataObject> {
    LARK_DECLARE_DATA_OBJECT(LogItem)
public:
    LogItem() {}
    explicit LogItem(const String& text) : m_text(text) {}

    String toString() const override { return m_text; }
    String getText() const { return m_text; }

    int getChildCount() const;
    // The child at an index, or null past the end.
    SmartObject<LogItem> getChild(int index) const;
    // Appends and answers the new child count.
    int addChild(LogItem* child);
    // Removes the last child; false when there is none.
    bool removeLastChild();

protected:
    String m_text;
    ObjectGroup m_objects;  // the child entries, one reference each
};

// A run's line that shows how long the run took.
class TimeLogItem : public LogItem {
    LARK_DECLARE_DATA_OBJECT(TimeLogItem)
public:
    TimeLogItem() : m_start(0), m_end(0) {}
    explicit TimeLogItem(const String& text) : LogItem(text), m_start(0), m_end(0) {}

    // Milliseconds since 1970; 0 = not yet.
    void start();
    void stop();
    int64_t getStart() const;
    int64_t getEnd() const;
    void setTimes(int64_t start, int64_t end) { m_start = start; m_end = end; }

    // The text followed by " (340 ms)", " (Not finished)" or " (Not Started)".
    String toString() const override;

private:
    int64_t m_start;
    int64_t m_end;
};

// A line that points at a line (and maybe a column) of a file.
class FileLocationLogItem : public LogItem {
    LARK_DECLARE_DATA_OBJECT(FileLocationLogItem)
public:
    FileLocationLogItem() : m_lineNumber(0), m_col(-1) {}
    FileLocationLogItem(const String& fileName, int32_t lineNumber, int32_t col, const String& text)
        : LogItem(text), m_lineNumber(lineNumber), m_col(col), m_fileName(fileName) {}

    // "file(12, 5):text", or "file(12):text" without a column.
    String toString() const override;
    String getFileName() const { return m_fileName; }
    int32_t getLineNumber() const { return m_lineNumber; }
    int32_t getColumn() const { return m_col; }

private:
    int32_t m_lineNumber;  // from 1
    int32_t m_col;         // -1: none
    String m_fileName;
};

class ILogListener : public IUnknown {
public:
    // An entry's text or children changed.
    virtual void itemChanged(LogItem* item) = 0;
    // parent is null for a top-level entry.
    virtual void itemAdded(LogItem* parent, LogItem* item) = 0;
    virtual void itemRemoved(LogItem* item) = 0;

protected:
    ~ILogListener() = default;
};

extern const IID IID_ILogListener;

class ProjectLog : public SharedCount<DataObject> {
    LARK_DECLARE_CLASS(ProjectLog)
public:
    ProjectLog();
    ~ProjectLog() override;

    // The log holds no reference to its listeners; they remove themselves
    // before they go.
    void addLogViewer(ILogListener* viewer);
    void removeLogViewer(ILogListener* viewer);
    // mode 1 or more: added; 0: changed; negative: removed.
    void fireEvent(LogItem* parent, LogItem* item, int mode);

    // A new top-level entry with the text; the log holds it.
    LogItem* addText(const String& text);
    // Appends a top-level entry and tells the listeners.
    void addItem(LogItem* item);
    // Removes a top-level entry; entries below the top level stay.
    void removeItem(LogItem* item);
    // Removes the last top-level entry without telling anyone.
    void removeLast();
    // Keeps at most this many top-level entries (0: no limit): a log that
    // nobody shows drops its oldest entries rather than growing for as long
    // as the program runs.
    void setEntryLimit(int limit) { m_nEntryLimit = limit; }

    int getCount() const;
    // The top-level entry at an index, or null past the end.
    SmartObject<LogItem> getItem(int index) const;

private:
    void dropOldestBeyondLimit();

    SmartObject<VectorObject> m_entries;
    std::vector<ILogListener*> m_listeners;
    int m_nEntryLimit = 0;
};

// Where log lines go: a log and the entry under which they nest, both
// counted: an entry taken out of the log (cleared, deleted, replaced) while
// a run still writes under it stays alive for that run, and the lines it
// gets then are shown by no one. A plain value, copied freely.
class LogContext {
public:
    LogContext() : m_pLog(nullptr), m_pParent(nullptr) {}
    explicit LogContext(ProjectLog* log);
    // Adds item at the top level of log, then writes under it.
    LogContext(ProjectLog* log, LogItem* item);
    // Adds item at outer's position, then writes under it (at the top level
    // when item is null).
    LogContext(const LogContext& outer, LogItem* item);
    LogContext(const LogContext& other);
    LogContext& operator=(const LogContext& other);
    ~LogContext();

    void setChild(const LogContext& outer, LogItem* item);
    void setLog(ProjectLog* log);

    void add(LogItem* item);
    LogItem* addText(const String& text);
    void fireItemChanged(LogItem* item);
    // Removes the last entry at this position without telling anyone.
    void removeLast();

    ProjectLog* getLog() const { return m_pLog; }
    LogItem* getParent() const { return m_pParent; }

private:
    void assign(ProjectLog* log, LogItem* parent);

    ProjectLog* m_pLog;
    LogItem* m_pParent;
};

// The field tables of the entry classes and the log's class.
void registerLogClasses();

// Hands a window's log listener its calls on the UI thread: added to a log
// in the window's place, it queues every call, in order, and the UI thread
// takes them in slices of at most kCallsPerSlice, one posted action a
// slice: a search that logs a hundred thousand hits while the window is
// busy never keeps the window's thread for all of them at once. The window
// detaches it before it goes; calls still queued then reach nobody.
class UiThreadLogViewer : public SharedCount<WithInterfaces<CodeObject, ILogListener>> {
    LARK_DECLARE_INTERFACE_MAP()
public:
    static constexpr size_t kCallsPerSlice = 500;

    explicit UiThreadLogViewer(ILogListener* target) : m_pTarget(target) {}

    void itemChanged(LogItem* item) override { post(nullptr, item, 0); }
    void itemAdded(LogItem* parent, LogItem* item) override { post(parent, item, 1); }
    void itemRemoved(LogItem* item) override { post(nullptr, item, -1); }

    // Called on the UI thread.
    void detach() {
        m_pTarget = nullptr;
        m_sliceEnd = nullptr;
    }
    // Called on the UI thread after each slice the target was given, for
    // what the target does once a slice (scrolling to its last row).
    void setSliceEnd(std::function<void()> sliceEnd) { m_sliceEnd = std::move(sliceEnd); }
    // Delivers the next slice of queued calls; answers how many.
    size_t deliverSlice();
    // Calls queued and not yet delivered.
    size_t getQueuedCount();

private:
    struct Call {
        SmartObject<LogItem> parent;
        SmartObject<LogItem> item;
        int mode;
    };
    void post(LogItem* parent, LogItem* item, int mode);
    // Puts the next slice's action in the UI queue unless one waits there.
    void postSlice();
    void deliver(LogItem* parent, LogItem* item, int mode);

    ILogListener* m_pTarget;
    std::function<void()> m_sliceEnd;
    std::mutex m_lock;
    std::deque<Call> m_calls;  // under m_lock
    bool m_bPosted = false;    // a slice's action waits in the UI queue
};
