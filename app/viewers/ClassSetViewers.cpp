#include "ClassSetViewers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <set>

#include "actions/BackgroundWork.h"
#include "actions/LogItems.h"
#include "actions/ObjectActions.h"
#include "resources/ProgramModule.h"
#include "core/Module.h"
#include "filesets/FileSet.h"
#include "lang/Throwable.h"
#include "memory/GlobalMemory.h"
#include "larkwin/Bars.h"
#include "larkwin/WinApp.h"
#include "util/Vector.h"

LARK_IMPLEMENT_CLASS(DataClassSetViewer, ObjectTreeViewer)
LARK_IMPLEMENT_CLASS(CppJavaClassSetViewer, DataClassSetViewer)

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

// What the worker and the UI thread share during one parse. The UI thread
// made the file list and keeps it; the worker only reads it. Results go
// from the worker to the UI thread under the lock, which then owns them.
struct CppJavaClassSetViewer::Parse {
    std::vector<SmartObject<DataFile>> files;
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};  // the worker runs it: it is the running work
    std::atomic<int> parsed{0};
    std::atomic<bool> outOfMemory{false};  // the heap ran out: the run ended there
    std::mutex lock;
    std::deque<SmartObject<Object>> ready;
    int collected = 0;  // UI thread
    int largestSlice = 0;  // UI thread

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

DataClassSetViewer::~DataClassSetViewer() = default;

void DataClassSetViewer::addOwnItems(MenuHelper& helper) {
    helper.addCheckItem(String("Recurse"), kRecurse);
    helper.addCheckItem(String("Include Variables"), kIncludeVariables);
    helper.addCheckItem(String("Include Method Parameters"), kIncludeMethodParameters);
    helper.addCheckItem(String("Show Interfaces"), kShowInterfaces);
    helper.addCheckItem(String("Show Include Files"), kShowIncludeFiles);
    helper.addItem(String("Refresh"), kRefresh);
    helper.setState(kRecurse, checkState(m_pActions && m_pActions->isRecursive()));
    helper.setState(kIncludeVariables, checkState(m_classSet.m_bIncludeVariables));
    helper.setState(kIncludeMethodParameters, checkState(m_classSet.m_bIncludeMethodParameters));
    helper.setState(kShowInterfaces, checkState(m_classSet.m_bShowInterfaces));
    helper.setState(kShowIncludeFiles, checkState(m_classSet.m_bShowIncludeFiles));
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

void CppJavaClassSetViewer::setParsedHook(const std::function<void(int)>& hook) { parsedHook() = hook; }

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
    SmartObject<FileSet> set(static_cast<FileSet*>(m_pObject));
    ObjectDependencyBuilder builder;
    Parse parse;
    if (m_pActions) m_classSet.gatherSources(set.get(), m_pActions->isRecursive(), parse.files);
    uint32_t fill = ++m_nFills;
    if (!parse.files.empty()) {
        struct InRun {
            bool& flag;
            explicit InRun(bool& f) : flag(f) { flag = true; }
            ~InRun() { flag = false; }
        } inRun(m_bInRun);
        parseOnWorker(parse, builder, set->getPath());
    }
    // Cleared or shown again while the window was live: nothing of this
    // run is shown.
    bool shown = fill == m_nFills;
    if (shown) {
        m_pParse = nullptr;
        takeParsed(parse, builder, parse.files.size());
    }
    m_nLargestSlice = parse.largestSlice;
    tellStop(parse, set->getPath());
    if (!shown) return;
    try {
        m_classSet.attachMembers(builder);
        showRoots(builder);
    } catch (Throwable* e) {
        Throwable::Delete(e);  // the heap ran out: what was shown before stays
    }
}

// The log and, for a heap that ran out, the status bar say how far a
// stopped run got: what it parsed stays shown.
void CppJavaClassSetViewer::tellStop(Parse& parse, const String& path) {
    int total = static_cast<int>(parse.files.size());
    int parsed = parse.parsed.load();
    bool exhausted = parse.outOfMemory.load();
    if ((!parse.stop && !exhausted) || parsed >= total) return;
    try {
        String line = String("Stopped parsing ") + path + String(" after ") + String::valueOf(parsed) +
                      String(" of ") + String::valueOf(total) + String(" files");
        if (exhausted) line = line + String(kOutOfMemoryNote);
        if (m_pActions) m_pActions->getProjectLog()->addText(line);
        if (JStatusBar* bar = JStatusBar::getMain(); bar && exhausted) bar->setText(line);
    } catch (Throwable* e) {
        Throwable::Delete(e);
    }
}

// The files are parsed one by one on the worker; meanwhile the UI thread
// counts them in the status bar and, every so often, collects what came in
// and shows it.
void CppJavaClassSetViewer::parseOnWorker(Parse& parse, ObjectDependencyBuilder& builder, const String& path) {
    m_pParse = &parse;
    uint32_t fill = m_nFills;
    SmartObject<ObjectActions> actions(m_pActions);
    int total = static_cast<int>(parse.files.size());
    std::function<void(int)> hook = parsedHook();
    auto work = [&parse, &actions, &hook] {
        parse.started.store(true);
        for (size_t i = 0; i < parse.files.size() && !parse.stop.load(); ++i) {
            if (heapNearlyFull()) {
                parse.outOfMemory.store(true);
                break;
            }
            SmartObject<Object> result;
            try {
                result = actions->runAction(String("parse"), parse.files[i].get(), false, nullptr);
            } catch (Throwable* e) {
                // A file that cannot be parsed adds nothing; a heap that ran
                // out ends the run with what it has.
                bool exhausted = OutOfMemoryError::s_class.isKindOf(e);
                Throwable::Delete(e);
                if (exhausted) {
                    parse.outOfMemory.store(true);
                    break;
                }
            }
            {
                std::lock_guard<std::mutex> hold(parse.lock);
                parse.ready.push_back(std::move(result));
            }
            int parsed = ++parse.parsed;
            if (hook) hook(parsed);
        }
    };
    int counted = -1;
    parse.shown = std::chrono::steady_clock::now();
    auto step = [&] {
        if (fill != m_nFills) return;
        // A program that quits does not wait for the rest of the files.
        if (JWinApp* app = JWinApp::getApp(); app && app->isQuitting()) stopParsing();
        int parsed = parse.parsed.load();
        if (parsed != counted) {
            counted = parsed;
            if (JStatusBar* bar = JStatusBar::getMain())
                bar->setText(String("Parsing ") + path + String(": ") + String::valueOf(parsed) + String(" of ") +
                             String::valueOf(total) + String(" files..."));
        }
        takeParsed(parse, builder, kCollectSlice);
        if (std::chrono::steady_clock::now() - parse.shown < kShowEvery) return;
        showRoots(builder);
        parse.shown = std::chrono::steady_clock::now();
    };
    // A heap that runs out between events ends the run with what it has.
    auto whileWaiting = [&] {
        try {
            step();
        } catch (Throwable* e) {
            Throwable::Delete(e);
            parse.outOfMemory.store(true);
            parse.stop.store(true);
        }
    };
    BackgroundWork::run(String("Parsed ") + path, m_pActions, work, 0, whileWaiting);
    // What the worker made while the window was busy elsewhere (a wait of
    // its own, a long event) is taken in slices between events too.
    JWinApp::runEventsUntil([&] {
        if (fill != m_nFills) return true;
        try {
            takeParsed(parse, builder, kCollectSlice);
        } catch (Throwable* e) {
            Throwable::Delete(e);
            parse.outOfMemory.store(true);
            parse.stop.store(true);
            return true;
        }
        return parse.waiting() == 0;
    });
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
    try {
        for (SmartObject<Object>& result : taken) {
            m_classSet.collectParsed(result.get(), builder);
            ++parse.collected;
        }
    } catch (Throwable* e) {
        Throwable::Delete(e);
        parse.outOfMemory.store(true);
        parse.stop.store(true);
        std::lock_guard<std::mutex> hold(parse.lock);
        parse.ready.clear();
    }
}

void CppJavaClassSetViewer::showRoots(ObjectDependencyBuilder& builder) {
    if (!m_pModel) return;
    std::set<std::string> open;
    for (int i = 0; i < m_pModel->getRootCount(); ++i) {
        TreeNode* root = m_pModel->getRoot(i);
        if (m_pModel->isNodeExpanded(root)) open.insert(rootName(m_pModel->getNodeObject(root)).c_str());
    }
    m_pModel->removeAll();
    addStatistics();
    addInheritance(builder.getRoots().get());
    ITreeControl* tree = getTreeControl();
    if (!tree) return;
    tree->setTree(m_pModel);
    // From the last row up, so that opening a row moves none still to open.
    for (int row = tree->getRowCount() - 1; row >= 0 && !open.empty(); --row)
        if (tree->getRowLevel(row) == 0 && open.count(rootName(tree->getRowObject(row)).c_str())) tree->expandRow(row);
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
