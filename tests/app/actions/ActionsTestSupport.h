// Small pieces the dispatcher tests share: a log listener that writes what
// it is told as text lines, and a context on a fresh dispatcher.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "core/Uncounted.h"

class RecordingLogViewer : public Uncounted<ILogListener> {
public:
    explicit RecordingLogViewer(const char* name = "") : m_name(name) {}

    void itemChanged(LogItem* item) override { record("changed " + text(item)); }
    void itemAdded(LogItem* parent, LogItem* item) override {
        record("added " + (parent ? text(parent) : std::string("-")) + " / " + text(item));
    }
    void itemRemoved(LogItem* item) override { record("removed " + text(item)); }

    std::vector<std::string> take() {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<std::string> out;
        out.swap(m_events);
        return out;
    }

private:
    static std::string text(LogItem* item) { return item->toString().c_str(); }
    void record(const std::string& line) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_events.push_back(m_name + line);
    }

    std::string m_name;
    std::mutex m_lock;
    std::vector<std::string> m_events;
};

// The top-level lines of a log, as text.
inline std::vector<std::string> logLines(ProjectLog* log) {
    std::vector<std::string> lines;
    for (int i = 0; i < log->getCount(); ++i) lines.push_back(log->getItem(i)->toString().c_str());
    return lines;
}
