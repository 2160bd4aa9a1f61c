// The class browser: object tree viewers whose top level is made from a
// DataClassSet. DataClassSetViewer shows one parsed file as its dependency
// groups ("Include", "System Include", "typedef", "Types") and an
// "Inheritance" group holding the class hierarchy; CppJavaClassSetViewer
// shows a file set, parsing every source file of it, with a "Statistics"
// node first. Below the top level, items are filled lazily by the object
// actions of their objects.
#pragma once

#include <functional>

#include "DataClassSet.h"
#include "ObjectTreeViewer.h"

class DataClassSetViewer : public ObjectTreeViewer {
    LARK_DECLARE_CLASS(DataClassSetViewer)
public:
    static constexpr int kRecurse = 1200;
    static constexpr int kIncludeVariables = 1201;
    static constexpr int kIncludeMethodParameters = 1202;
    static constexpr int kShowInterfaces = 1203;
    static constexpr int kRefresh = 1204;
    static constexpr int kShowIncludeFiles = 1205;
    static constexpr int kOptions = 58112;

    DataClassSetViewer();
    ~DataClassSetViewer() override;

    SmartObject<PopupMenu> getViewerMenu() override;
    // Flips an option (or the shared Recursive switch) and rebuilds.
    bool handleViewerCommand(int id) override;
    // An item's menu ends with the viewer's options and "Refresh", so they
    // stay at hand once an item is clicked; they are the viewer's commands
    // whatever is selected.
    SmartObject<Menu> buildPopupMenu() override;
    bool handleLocalCommand(int id) override;
    void setObjectActions(ObjectActions* actions) override;
    void fillRoots() override;
    // The top-level items' objects go a slice at a time: their groups hold
    // a node for every file and class of a big set.
    void clear() override;

    DataClassSet& getClassSet() { return m_classSet; }

protected:
    // Takes every top-level item out of the model; their objects go a
    // slice at a time once the model no longer holds them.
    void removeRootsLater();
    // "Recurse" to "Refresh", with their check marks.
    void addOwnItems(MenuHelper& helper);
    // The groups among the roots as top-level items, every other root in
    // an "Inheritance" group after them.
    void addInheritance(VectorObject* roots);

    DataClassSet m_classSet;
};

// A set's sources are parsed on the worker thread while the window stays
// live: the status bar counts the files, the tree fills as the results come
// in, "Stop Parsing" in the viewer's menu ends the run with what is parsed
// so far, and a timed line in the log tells how long it took.
class CppJavaClassSetViewer : public DataClassSetViewer {
    LARK_DECLARE_CLASS(CppJavaClassSetViewer)
public:
    static constexpr int kStopParsing = 1206;
    // The most parsed files the window collects between two of its events.
    static constexpr size_t kCollectSlice = 128;
    // What of the heap a parse leaves free: it stops once no more is left,
    // so the window keeps room to show and log what it has.
    static constexpr int64_t kHeapReserve = int64_t{32} << 20;
    // The end of the log line of a run the heap ended.
    static constexpr const char* kOutOfMemoryNote = ": out of memory";

    CppJavaClassSetViewer();
    ~CppJavaClassSetViewer() override;

    void fillRoots() override;
    // Also ends a parse that runs: its results are for a set no longer shown.
    void clear() override;
    SmartObject<PopupMenu> getViewerMenu() override;
    bool handleViewerCommand(int id) override;
    // While a run goes on, every item's menu offers "Stop Parsing" too.
    SmartObject<Menu> buildPopupMenu() override;
    bool handleLocalCommand(int id) override;

    bool isParsing() const { return m_pParse != nullptr; }
    // Whether a run is under way, a stopped one included until it has
    // unwound: the window may still add to the class graph.
    bool isCollecting() const { return m_bInRun; }
    // The running parse takes no further file.
    void stopParsing();

    // For tests: a call made on the worker after each file is parsed, with
    // the count parsed so far.
    static void setParsedHook(const std::function<void(int)>& hook);
    // For tests: the most results the window collected at one time during
    // the last run.
    int getLargestSlice() const { return m_nLargestSlice; }

protected:
    // The running work is this viewer's own parse, which changes nothing
    // the tree shows: its nodes open at once.
    bool waitsForBackgroundWork() const override;

private:
    struct Parse;

    // One run over the shown set, from gathering its sources to the tree.
    void fillOnce();
    void parseOnWorker(Parse& parse, ObjectDependencyBuilder& builder, FileSet* set);
    void takeListing(Parse& parse);
    // Collects up to `most` of the results the worker handed over.
    void takeParsed(Parse& parse, ObjectDependencyBuilder& builder, size_t most);
    static void parseFile(Parse& parse, size_t index, ObjectActions* actions, const std::function<void(int)>& hook);
    static void stopWhereItFails(Parse& parse, const std::function<void()>& part);
    // The rest of a fill once its run has ended: the slice figure and,
    // unless another fill or a clear came meanwhile, the tree.
    void showParsed(Parse& parse, ObjectDependencyBuilder& builder, uint32_t fill);
    void logRun(Parse& parse, const String& path, bool shown, int64_t started);
    static void showRunStatus(const String& text);
    // The top level anew from what is collected; top-level items that were
    // open are opened again.
    void showRoots(ObjectDependencyBuilder& builder);
    void addStatistics();

    Parse* m_pParse = nullptr;  // the running parse, on the stack of its fillRoots
    uint32_t m_nFills = 0;      // counts fills and clears: a fill that is no longer the last ends quietly
    bool m_bInRun = false;      // a run's wait is on the stack
    bool m_bRefill = false;     // a fill was asked for meanwhile: it runs once that run has unwound
    int m_nLargestSlice = 0;
    int m_nFilesShown = 0;  // the files the tree's "Statistics" counts
};

// The class graph of a class-set viewer, with a reference; none for any
// other component, and none while a run still adds to the graph: a reader
// on another thread (the Diagram's layout) gets only a finished graph,
// which no run changes again (a new run starts a graph of its own).
SmartObject<GraphModel> getClassGraph(Object* component);

// Enters DataClassSet and the two viewers in the class registry.
void registerClassSetViewers();
