#include "ClassSetViewers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "actions/ActionRegistry.h"
#include "actions/BackgroundWork.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "actions/SlicedRelease.h"
#include "resources/ProgramModule.h"
#include "core/Module.h"
#include "filesets/FileSet.h"
#include "lang/System.h"
#include "lang/OutOfMemory.h"
#include "memory/GlobalMemory.h"
#include "larkwin/Bars.h"
#include "larkwin/WinApp.h"
#include "text/ParseStop.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(DataClassSetViewer, ObjectTreeViewer)
LARK_IMPLEMENT_CLASS(CppJavaClassSetViewer, DataClassSetViewer)

namespace ClassSetViewersLocal {
namespace {

int checkState(bool on) { return on ? STATE_CHECKED : STATE_ENABLED; }

// How often the tree is built anew from the results that came in: often
// enough to watch it fill, seldom enough that a big set is not slowed.
constexpr auto kShowEvery = std::chrono::milliseconds(500);

// Whether the heap has no more than its reserve left: a parse stops there,
// so that the window keeps room to show and log what it has.
bool heapNearlyFull() {
    GlobalMemory& heap = globalMemory();
    int64_t used = heap.getTotalAllocSize();
    return used >= static_cast<int64_t>(heap.getSize()) - CppJavaClassSetViewer::kHeapReserve;
}

std::function<void(int)>& parsedHook() {
    static std::function<void(int)>* s_hook = new std::function<void(int)>;
    return *s_hook;
}

// The name of a top-level item, for opening it again once rebuilt.
String rootName(Object* object) {
    if (ObjectVector* vector = dynamic_cast<ObjectVector*>(object)) return vector->m_name;
    return object ? object->toString() : String();
}

}  // namespace
}  // namespace ClassSetViewersLocal

namespace ClassSetViewersLocal {
namespace {

// Storage kept back for a run's own line: a run that ends because the
// window ran out while taking in results (which the parse cache keeps, so
// dropping them frees little) gets it back to say how far it got.
class LineRoom {
public:
    static constexpr size_t kSize = size_t{256} << 10;

    LineRoom() : m_pBlock(globalMemory().alloc(kSize)) {}
    ~LineRoom() { release(); }
    LineRoom(const LineRoom&) = delete;
    LineRoom& operator=(const LineRoom&) = delete;
    void release() {
        if (m_pBlock) globalMemory().free(m_pBlock);
        m_pBlock = nullptr;
    }

private:
    void* m_pBlock;
};

}  // namespace
}  // namespace ClassSetViewersLocal

// What the worker and the UI thread share during one parse. The worker
// makes the file list before it parses and then only reads it; the UI
// thread reads it once `listed` is set, or once the run has ended. Results
// go from the worker to the UI thread under the lock, which then owns them.
struct CppJavaClassSetViewer::Parse {
    bool recursive = false;
    std::vector<SmartObject<DataFile>> files;
    int32_t sets = 0;
    std::atomic<bool> listed{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};  // the worker runs it: it is the running work
    std::atomic<int> parsed{0};
    std::atomic<bool> outOfMemory{false};  // the heap ran out: the run ended there
    std::mutex lock;
    std::deque<SmartObject<Object>> ready;
    int collected = 0;  // UI thread
    int largestSlice = 0;  // UI thread
    ClassSetViewersLocal::LineRoom lineRoom;     // UI thread

    size_t waiting() {
        std::lock_guard<std::mutex> hold(lock);
        return ready.size();
    }
    std::chrono::steady_clock::time_point shown;
};

DataClassSetViewer::DataClassSetViewer() {
    setDropCollapsedChildren(false);
    setExpandFirstRoot(false);
}

// As clear: the base would let go of the top-level objects with the model,
// at once.
DataClassSetViewer::~DataClassSetViewer() { DataClassSetViewer::clear(); }

void DataClassSetViewer::clear() {
    if (ITreeControl* tree = getTreeControl()) tree->setTree(nullptr);
    removeRootsLater();
    ObjectTreeViewer::clear();
}

void DataClassSetViewer::removeRootsLater() {
    if (!m_pModel) return;
    std::vector<SmartObject<Object>> roots;
    for (int i = 0; i < m_pModel->getRootCount(); ++i)
        roots.emplace_back(m_pModel->getNodeObject(m_pModel->getRoot(i)));
    m_pModel->removeAll();
    SlicedRelease::add(roots);
}

void DataClassSetViewer::addOwnItems(MenuHelper& helper) {
    helper.addCheckItem(String("Recurse"), kRecurse);
    helper.addCheckItem(String("Include Variables"), kIncludeVariables);
    helper.addCheckItem(String("Include Method Parameters"), kIncludeMethodParameters);
    helper.addCheckItem(String("Show Interfaces"), kShowInterfaces);
    helper.addCheckItem(String("Show Include Files"), kShowIncludeFiles);
    helper.addItem(String("Refresh"), kRefresh);
    helper.setState(kRecurse, ClassSetViewersLocal::checkState(m_pActions && m_pActions->isRecursive()));
    helper.setState(kIncludeVariables, ClassSetViewersLocal::checkState(m_classSet.m_bIncludeVariables));
    helper.setState(kIncludeMethodParameters, ClassSetViewersLocal::checkState(m_classSet.m_bIncludeMethodParameters));
    helper.setState(kShowInterfaces, ClassSetViewersLocal::checkState(m_classSet.m_bShowInterfaces));
    helper.setState(kShowIncludeFiles, ClassSetViewersLocal::checkState(m_classSet.m_bShowIncludeFiles));
}

SmartObject<PopupMenu> DataClassSetViewer::getViewerMenu() {
    MenuHelper helper;
    helper.newPopup();
    addOwnItems(helper);
    helper.addSeparator();
    helper.addItem(String("Options..."), kOptions);
    helper.addSeparator();
    return SmartObject<PopupMenu>(helper.getPopup());
}

SmartObject<Menu> DataClassSetViewer::buildPopupMenu() {
    SmartObject<Menu> menu = ObjectTreeViewer::buildPopupMenu();
    if (!getSelectedObject()) return menu;
    MenuHelper helper(menu.get());
    if (menu)
        helper.addSeparator();
    else
        helper.newPopup();
    addOwnItems(helper);
    return SmartObject<Menu>(helper.getMenu());
}

bool DataClassSetViewer::handleLocalCommand(int id) {
    switch (id) {
    case kRecurse:
    case kIncludeVariables:
    case kIncludeMethodParameters:
    case kShowInterfaces:
    case kShowIncludeFiles:
    case kRefresh: return handleViewerCommand(id);
    default: return ObjectTreeViewer::handleLocalCommand(id);
    }
}

bool DataClassSetViewer::handleViewerCommand(int id) {
    switch (id) {
    case kRecurse:
        if (m_pActions) m_pActions->setRecursive(!m_pActions->isRecursive());
        break;
    case kIncludeVariables:
        m_classSet.m_bIncludeVariables = !m_classSet.m_bIncludeVariables;
        break;
    case kIncludeMethodParameters:
        m_classSet.m_bIncludeMethodParameters = !m_classSet.m_bIncludeMethodParameters;
        break;
    case kShowInterfaces:
        m_classSet.m_bShowInterfaces = !m_classSet.m_bShowInterfaces;
        break;
    case kShowIncludeFiles:
        m_classSet.m_bShowIncludeFiles = !m_classSet.m_bShowIncludeFiles;
        break;
    case kRefresh:
        break;
    default:
        return false;
    }
    CursorHelper wait = globalCodeModule().setWaitCursor();
    refresh();
    return true;
}

void DataClassSetViewer::setObjectActions(ObjectActions* actions) {
    ObjectTreeViewer::setObjectActions(actions);
    registerDependencyActions(actions);
}

void DataClassSetViewer::fillRoots() {
    if (!m_pModel) return;
    m_classSet.build(m_pObject);
    addInheritance(m_classSet.getRoots());
}

void DataClassSetViewer::addInheritance(VectorObject* roots) {
    if (!roots || roots->size() == 0) return;
    SmartObject<ObjectDepGroup> inheritance = makeObject<ObjectDepGroup>(String("Inheritance"));
    for (int i = 0; i < roots->size(); ++i) {
        Object* root = static_cast<Object*>(roots->get(i));
        if (root && ObjectDepGroup::s_class.isKindOf(root))
            m_pModel->addItem(root, nullptr);
        else
            inheritance->addObject(root);
    }
    m_pModel->addItem(inheritance.get(), nullptr);
}

CppJavaClassSetViewer::CppJavaClassSetViewer() {
    m_classSet.m_bShowInterfaces = true;
    m_classSet.m_bShowIncludeFiles = true;
}

CppJavaClassSetViewer::~CppJavaClassSetViewer() = default;

void CppJavaClassSetViewer::setParsedHook(const std::function<void(int)>& hook) { ClassSetViewersLocal::parsedHook() = hook; }

// A fill asked for while a run of this viewer goes on (Refresh, another
// set picked: events the running parse's wait handles) stops that run and
// starts once the run has unwound, so runs never nest: each ends before
// the next begins, and its log lines say so in order.
void CppJavaClassSetViewer::fillRoots() {
    if (!m_pModel || !m_pObject || !FileSet::s_class.isKindOf(m_pObject)) return;
    stopParsing();
    if (m_bInRun) {
        m_bRefill = true;
        return;
    }
    SmartObject<CppJavaClassSetViewer> keep(this);
    do {
        m_bRefill = false;
        fillOnce();
    } while (m_bRefill && m_pModel && m_pObject && FileSet::s_class.isKindOf(m_pObject));
    m_bRefill = false;
}

void CppJavaClassSetViewer::fillOnce() {
    m_classSet.clear();
    m_nFilesShown = 0;
    SmartObject<FileSet> set(static_cast<FileSet*>(m_pObject));
    ObjectDependencyBuilder builder;
    Parse parse;
    uint32_t fill = ++m_nFills;
    if (!m_pActions) return showParsed(parse, builder, fill);
    parse.recursive = m_pActions->isRecursive();
    int64_t started = System::currentTimeMillis();
    {
        struct InRun {
            bool& flag;
            explicit InRun(bool& f) : flag(f) { flag = true; }
            ~InRun() { flag = false; }
        } inRun(m_bInRun);
        parseOnWorker(parse, builder, set.get());
    }
    // Cleared or shown again while the window was live: nothing of this
    // run is shown.
    bool shown = fill == m_nFills;
    if (shown) takeListing(parse);
    // A set without sources shows its counts and leaves no line; the
    // status bar says the window is ready again.
    if (parse.files.empty()) {
        showParsed(parse, builder, fill);
        if (!parse.outOfMemory.load()) showRunStatus(String(JStatusBar::kReadyText));
        return;
    }
    if (shown) takeParsed(parse, builder, parse.files.size());
    showParsed(parse, builder, fill);
    logRun(parse, set->getPath(), shown, started);
}

// The sets the worker listed count as the collection's packages, once.
void CppJavaClassSetViewer::takeListing(Parse& parse) {
    if (parse.sets == 0) return;
    m_classSet.m_nPackages += parse.sets;
    parse.sets = 0;
}

void CppJavaClassSetViewer::showParsed(Parse& parse, ObjectDependencyBuilder& builder, uint32_t fill) {
    m_nLargestSlice = parse.largestSlice;
    if (fill != m_nFills) return;
    // A heap that ran out here leaves what was shown before.
    stopWhereItFails(parse, [&] {
        m_classSet.attachMembers(builder);
        showRoots(builder);
    });
}

// One timed line for the run: "Parsed <folder>", or how far a run that
// stopped early got, which the status bar shows too when the heap ran out;
// after any other run the bar says the window is ready, whatever an earlier
// run left there. What it parsed stays shown.
void CppJavaClassSetViewer::logRun(Parse& parse, const String& path, bool shown, int64_t started) {
    int total = static_cast<int>(parse.files.size());
    // A run that is shown counts the files its tree shows, which are fewer
    // than the worker parsed when the window ran out of storage while it
    // took them in or showed them.
    int parsed = shown ? m_nFilesShown : parse.parsed.load();
    bool exhausted = parse.outOfMemory.load();
    bool stoppedEarly = (parse.stop || exhausted) && parsed < total;
    parse.lineRoom.release();
    // A run that filled the heap lets the cache go: what it shows keeps its
    // own results, the rest is freed a slice at a time, and the next run
    // waits for that before it parses (parseOnWorker), so it finds room.
    if (exhausted) dropCachedResults();
    ranOutOfMemory([&] {
        String line = String("Parsed ") + path;
        if (stoppedEarly) {
            line = String("Stopped parsing ") + path + String(" after ") + String::valueOf(parsed) + String(" of ") +
                   String::valueOf(total) + String(" files");
            if (exhausted) line = line + String(kOutOfMemoryNote);
        }
        if (ProjectLog* log = m_pActions ? m_pActions->getProjectLog() : nullptr) {
            SmartObject<TimeLogItem> item = makeObject<TimeLogItem>(line);
            item->setTimes(started, System::currentTimeMillis());
            log->addItem(item.get());
        }
        showRunStatus(stoppedEarly && exhausted ? line : String(JStatusBar::kReadyText));
    });
}

// The bar was put back as it stood before the run, which may be the notice
// of an earlier run: each run's end says its own.
void CppJavaClassSetViewer::showRunStatus(const String& text) {
    if (JStatusBar* bar = JStatusBar::getMain()) bar->setText(text);
}

// The files are parsed one by one on the worker; meanwhile the UI thread
// counts them in the status bar and, every so often, collects what came in
// and shows it.
void CppJavaClassSetViewer::parseOnWorker(Parse& parse, ObjectDependencyBuilder& builder, FileSet* set) {
    // However the run ends, the viewer no longer points at it: a later Stop
    // Parsing or fill would write into a frame that has gone.
    struct Running {
        Parse*& running;
        Parse& parse;
        Running(Parse*& slot, Parse& p) : running(slot), parse(p) { running = &parse; }
        ~Running() {
            if (running == &parse) running = nullptr;
        }
    } runningScope(m_pParse, parse);
    uint32_t fill = m_nFills;
    String path = set->getPath();
    // What the last view let go of is freed first, between events: the run
    // wants its room, and freeing it in one event would hold the window.
    // That takes seconds after a view that filled the heap, and the window
    // says meanwhile that the folder is being parsed, not that it is ready.
    {
        std::optional<StatusShown> shown;
        if (SlicedRelease::getPendingCount() > 0) shown.emplace(String("Parsing ") + path);
        SlicedRelease::releaseBetweenEvents([&] { return fill != m_nFills || parse.stop.load(); });
    }
    // A run no longer wanted still lists its sources, for its line, and
    // parses none of them.
    if (fill != m_nFills) parse.stop.store(true);
    SmartObject<FileSet> listedSet(set);
    SmartObject<ObjectActions> actions(m_pActions);
    std::function<void(int)> hook = ClassSetViewersLocal::parsedHook();
    auto work = [&parse, &actions, &hook, &listedSet] {
        parse.started.store(true);
        // A deep folder takes long to list: the worker lists it, and the
        // window's thread goes on with its events meanwhile.
        if (ranOutOfMemory([&] { parse.sets = DataClassSet::listSources(listedSet.get(), parse.recursive, parse.files); }))
            parse.outOfMemory.store(true);
        parse.listed.store(true);
        if (parse.outOfMemory.load()) return;
        // Stop Parsing ends the file being parsed too; that file counts as
        // not parsed.
        ParseStop stoppable(&parse.stop);
        for (size_t i = 0; i < parse.files.size() && !parse.stop.load(); ++i) {
            // A heap that ran out, here or in the parse, ends the run with
            // what it has.
            if (ClassSetViewersLocal::heapNearlyFull() || ranOutOfMemory([&] { parseFile(parse, i, actions.get(), hook); })) {
                parse.outOfMemory.store(true);
                break;
            }
        }
    };
    int counted = -1;
    parse.shown = std::chrono::steady_clock::now();
    int total = -1;
    auto step = [&] {
        if (fill != m_nFills) return;
        if (total < 0) {
            if (!parse.listed.load()) return;
            total = static_cast<int>(parse.files.size());
            takeListing(parse);
        }
        int parsed = parse.parsed.load();
        if (parsed != counted) {
            counted = parsed;
            if (JStatusBar* bar = JStatusBar::getMain())
                bar->setText(String("Parsing ") + path + String(": ") + String::valueOf(parsed) + String(" of ") +
                             String::valueOf(total) + String(" files..."));
        }
        takeParsed(parse, builder, kCollectSlice);
        if (std::chrono::steady_clock::now() - parse.shown < ClassSetViewersLocal::kShowEvery) return;
        showRoots(builder);
        parse.shown = std::chrono::steady_clock::now();
    };
    // A heap that runs out between events ends the run with what it has.
    auto whileWaiting = [&] { stopWhereItFails(parse, step); };
    // Also what a program that quits does: it waits for none of the rest.
    auto stopWork = [&parse] { parse.stop.store(true); };
    // The run's own line, made once it has ended, says how far it got.
    BackgroundWork::run(String("Parsing ") + path, m_pActions, work, BackgroundWork::kNoLogLine, whileWaiting,
                        stopWork);
    // What the worker made while the window was busy elsewhere (a wait of
    // its own, a long event) is taken in slices between events too.
    JWinApp::runEventsUntil([&] {
        if (fill != m_nFills) return true;
        takeParsed(parse, builder, kCollectSlice);
        return parse.outOfMemory.load() || parse.waiting() == 0;
    });
}

// On the worker: one file's result goes to the window's queue, a file that
// cannot be parsed adds nothing.
void CppJavaClassSetViewer::parseFile(Parse& parse, size_t index, ObjectActions* actions,
                                      const std::function<void(int)>& hook) {
    SmartObject<Object> result;
    try {
        result = actions->runActionPassingOutOfMemory(String("parse"), parse.files[index].get());
    } catch (Throwable* e) {
        if (OutOfMemoryError::s_class.isKindOf(e)) throw;
        Throwable::Delete(e);
    }
    // A file whose parse was stopped counts as not parsed.
    if (ParseStop::isStopped()) return;
    {
        std::lock_guard<std::mutex> hold(parse.lock);
        parse.ready.push_back(std::move(result));
    }
    int parsed = ++parse.parsed;
    if (hook) hook(parsed);
}

// A heap that runs out while the window takes in or shows results (or any
// other failure there) ends the run: what was collected stays, what waits
// is dropped, and the run is told as one that ran out.
void CppJavaClassSetViewer::stopWhereItFails(Parse& parse, const std::function<void()>& part) {
    bool failed = true;
    try {
        failed = ranOutOfMemory(part);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
    if (!failed) return;
    parse.outOfMemory.store(true);
    parse.stop.store(true);
    std::lock_guard<std::mutex> hold(parse.lock);
    parse.ready.clear();
}

// At most `most` results at a time, so a call made between events stays
// short however many the worker has made meanwhile. A heap that runs out
// while they are collected ends the run: what was collected stays.
void CppJavaClassSetViewer::takeParsed(Parse& parse, ObjectDependencyBuilder& builder, size_t most) {
    std::vector<SmartObject<Object>> taken;
    {
        std::lock_guard<std::mutex> hold(parse.lock);
        size_t count = std::min(most, parse.ready.size());
        taken.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            taken.push_back(std::move(parse.ready.front()));
            parse.ready.pop_front();
        }
    }
    parse.largestSlice = std::max(parse.largestSlice, static_cast<int>(taken.size()));
    stopWhereItFails(parse, [&] {
        for (SmartObject<Object>& result : taken) {
            m_classSet.collectParsed(result.get(), builder);
            ++parse.collected;
        }
    });
}

void CppJavaClassSetViewer::showRoots(ObjectDependencyBuilder& builder) {
    if (!m_pModel) return;
    std::set<std::string> open;
    for (int i = 0; i < m_pModel->getRootCount(); ++i) {
        TreeNode* root = m_pModel->getRoot(i);
        if (m_pModel->isNodeExpanded(root)) open.insert(ClassSetViewersLocal::rootName(m_pModel->getNodeObject(root)).c_str());
    }
    removeRootsLater();
    addStatistics();
    m_nFilesShown = m_classSet.m_nFiles;
    addInheritance(builder.getRoots().get());
    ITreeControl* tree = getTreeControl();
    if (!tree) return;
    tree->setTree(m_pModel);
    // From the last row up, so that opening a row moves none still to open.
    for (int row = tree->getRowCount() - 1; row >= 0 && !open.empty(); --row)
        if (tree->getRowLevel(row) == 0 && open.count(ClassSetViewersLocal::rootName(tree->getRowObject(row)).c_str())) tree->expandRow(row);
}

bool CppJavaClassSetViewer::waitsForBackgroundWork() const { return !m_pParse || !m_pParse->started.load(); }

void CppJavaClassSetViewer::clear() {
    stopParsing();
    m_bRefill = false;
    ++m_nFills;
    DataClassSetViewer::clear();
}

void CppJavaClassSetViewer::stopParsing() {
    if (!m_pParse) return;
    m_pParse->stop.store(true);
    m_pParse = nullptr;
}

SmartObject<PopupMenu> CppJavaClassSetViewer::getViewerMenu() {
    SmartObject<PopupMenu> menu = DataClassSetViewer::getViewerMenu();
    if (!isParsing()) return menu;
    MenuHelper helper(menu.get());
    helper.addItem(String("Stop Parsing"), kStopParsing);
    return menu;
}

bool CppJavaClassSetViewer::handleViewerCommand(int id) {
    if (id != kStopParsing) return DataClassSetViewer::handleViewerCommand(id);
    stopParsing();
    return true;
}

SmartObject<Menu> CppJavaClassSetViewer::buildPopupMenu() {
    SmartObject<Menu> menu = DataClassSetViewer::buildPopupMenu();
    if (!isParsing() || !getSelectedObject()) return menu;
    MenuHelper helper(menu.get());
    if (menu)
        helper.addSeparator();
    else
        helper.newPopup();
    helper.addItem(String("Stop Parsing"), kStopParsing);
    return SmartObject<Menu>(helper.getMenu());
}

// "Stop Parsing" is the viewer's own, whatever item its menu came from.
bool CppJavaClassSetViewer::handleLocalCommand(int id) {
    if (id != kStopParsing) return DataClassSetViewer::handleLocalCommand(id);
    stopParsing();
    return true;
}

void CppJavaClassSetViewer::addStatistics() {
    const DataClassSet& set = m_classSet;
    SmartObject<ObjectVector> statistics = makeObject<ObjectVector>(String("Statistics"));
    auto count = [&](const char* name, int32_t value) {
        if (value > 0) statistics->addIntegerProp(String(name), value);
    };
    statistics->addIntegerProp(String("Packages"), set.m_nPackages);
    count("Files", set.m_nFiles);
    count("Lines of code", set.m_nLinesOfCode);
    count("Import count", set.m_nImports);
    count("Include count", set.m_nIncludes);
    count("Define count", set.m_nDefines);
    count("Comments", set.m_nComments);
    count("Comment line count", set.m_nCommentLines);
    if (set.getClasses()->size() > 0) {
        statistics->addObject(set.getClasses());
        statistics->addIntegerProp(String("Class methods"), set.m_nClassMethods);
        statistics->addIntegerProp(String("Class variables"), set.m_nClassVariables);
    }
    if (set.getInterfaces()->size() > 0) {
        statistics->addObject(set.getInterfaces());
        statistics->addIntegerProp(String("Interface methods"), set.m_nInterfaceMethods);
    }
    ObjectVector* lists[] = {set.getTypedefs(), set.getGlobalMethods(), set.getGlobalVariables(), set.getNativeMethods()};
    for (ObjectVector* list : lists)
        if (list->size() > 0) statistics->addObject(list);
    VectorObject* unresolved = set.getUnresolved();
    if (unresolved->size() > 0) {
        SmartObject<ObjectVector> objects = makeObject<ObjectVector>(String("Unresolved Objects"));
        for (int i = 0; i < unresolved->size(); ++i) objects->addObject(static_cast<Object*>(unresolved->get(i)));
        statistics->addObject(objects.get());
    }
    m_pModel->addItem(statistics.get(), nullptr);
}

SmartObject<GraphModel> getClassGraph(Object* component) {
    if (!component || !DataClassSetViewer::s_class.isKindOf(component)) return SmartObject<GraphModel>();
    if (auto* parsing = dynamic_cast<CppJavaClassSetViewer*>(component); parsing && parsing->isCollecting())
        return SmartObject<GraphModel>();
    return SmartObject<GraphModel>(static_cast<DataClassSetViewer*>(component)->getClassSet().getClassGraph());
}

void registerClassSetViewers() {
    registerObjectTreeViewer(nullptr);
    registerDependencyClasses();
    DataClassSet::registerClass();
    DataClassSet::s_class.setElementsPerBlock(32);
    DataClassSetViewer::registerClass();
    DataClassSetViewer::s_class.setElementsPerBlock(2);
    CppJavaClassSetViewer::registerClass();
    CppJavaClassSetViewer::s_class.setElementsPerBlock(2);
}
