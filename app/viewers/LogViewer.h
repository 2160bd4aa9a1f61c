// A project log, or one group of its lines, as a live tree: lines added,
// changed and removed in the log are inserted, redrawn and removed as rows,
// and new lines scroll into view while the user looks at the end. Lines
// that point into files are opened by the owner's item handler on Enter,
// double click and F4 (the next line). The log tells its listeners on the
// writing thread; the viewer takes those calls on the UI thread.
#pragma once

#include "core/Uncounted.h"
#include "ObjectTreeViewer.h"
#include "actions/LogItems.h"

// Opens a log line for the viewer's owner.
class ILogItemHandler : public IUnknown {
public:
    // The line, or null past the last row.
    virtual void handleItem(LogItem* item) = 0;

protected:
    ~ILogItemHandler() = default;
};

class ILogViewer : public IUnknown {
public:
    // The log and the line whose children alone are shown (null: all).
    virtual void setLog(ProjectLog* log, LogItem* group) = 0;
    virtual ProjectLog* getLog() = 0;
    virtual void setItemHandler(ILogItemHandler* handler) = 0;
    virtual void setFollow(bool follow) = 0;

protected:
    ~ILogViewer() = default;
};

extern const IID IID_ILogViewer;

class LogViewer : public WithInterfaces<ObjectTreeViewer, ILogViewer> {
    LARK_DECLARE_CLASS(LogViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Commands of the viewer's menu and the key bindings it answers, beside
    // the program's "View Log" and next-pane commands.
    static constexpr int kClearCommand = 1;
    static constexpr int kViewAsTextCommand = 2;
    static constexpr int kDeleteCommand = 1103;
    static constexpr int kFileLocationImage = 110;

    LogViewer();
    ~LogViewer() override;

    void setLog(ProjectLog* log, LogItem* group) override;
    ProjectLog* getLog() override { return m_pLog; }
    void setItemHandler(ILogItemHandler* handler) override { m_pHandler = handler; }
    void setFollow(bool follow) override { m_bFollow = follow; }
    LogItem* getGroup() const { return m_pGroup; }

    void show() override;
    void fillRoots() override;
    SmartObject<PopupMenu> getViewerMenu() override;
    bool handleLocalCommand(int id) override;
    void openSelected(KeyEvent* event) override;
    void activateSelected() override;

    // The log's calls, on the UI thread.
    void itemAdded(LogItem* parent, LogItem* item);
    void itemChanged(LogItem* item);
    void itemRemoved(LogItem* item);
    // The row showing the line, searched from the last row; -1 when none.
    int findRow(LogItem* item);

private:
    class Listener : public Uncounted<ILogListener> {
    public:
        explicit Listener(LogViewer* owner) : m_pOwner(owner) {}
        void itemChanged(LogItem* item) override { m_pOwner->itemChanged(item); }
        void itemAdded(LogItem* parent, LogItem* item) override { m_pOwner->itemAdded(parent, item); }
        void itemRemoved(LogItem* item) override { m_pOwner->itemRemoved(item); }

    private:
        LogViewer* m_pOwner;
    };
    void attach(ProjectLog* log);
    void detach();
    void openNextLine();
    void noteFollow(int row);
    void followNoted();

    Listener m_listener;
    UiThreadLogViewer* m_pRelay;  // owned; registered with the log in the viewer's place
    ILogItemHandler* m_pHandler;
    bool m_bFollow;
    ProjectLog* m_pLog;
    LogItem* m_pGroup;
    // The parent of the line added last and its node, as keys only.
    LogItem* m_pLastParent;
    TreeNode* m_pLastParentNode;
    int m_nFollowedTop = -1;  // the top row following left, -1 when none
    TreeNode* m_pFollowNode = nullptr;  // the row to follow when the slice is in, as a key only
};

// Registers the viewer's class and the handlers of log lines and logs.
void registerLogViewer(ObjectActions* actions);
