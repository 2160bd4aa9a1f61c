#include "FileSetViewers.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>

#include "resources/ProgramModule.h"
#include "actions/BackgroundWork.h"
#include "actions/DocViewers.h"
#include "actions/ObjectActions.h"
#include "larkwin/EventQueue.h"
#include "filesets/DiskVolumes.h"
#include "filesets/FileSetType.h"
#include "lang/Number.h"
#include "lang/Throwable.h"
#include "props/ObjectCollection.h"
#include "props/ObjectValue.h"
#include "util/LinkedList.h"
#include "util/Vector.h"


LARK_IMPLEMENT_CLASS(FileSetTreeViewer, ObjectTreeViewer)
LARK_IMPLEMENT_CLASS(FileSetTableViewer, ObjectTableViewer)
LARK_IMPLEMENT_CLASS(FileSetTable, VectorObjectTable)

LARK_BEGIN_INTERFACE_MAP(FileSetTreeViewer, ComponentEx)
LARK_INTERFACE(FileSetTreeViewer, IDirectoryCtrl)
LARK_END_INTERFACE_MAP()

namespace FileSetViewersLocal {
namespace {

// A set's children, listed from the disk only when none are there yet: a
// listing walks the lists for every entry it finds again, so a large folder
// is read once.
// A listing that takes a second or more leaves a timed line in the log.
constexpr int64_t kLongListing = 1000;

// On the worker. A folder listed meanwhile, or dropped from its tree, gets
// nothing more. The files are counted there too: a folder not counted reads
// as not listed, and the dispatcher, filling its node, would read it again
// on the window's thread (a second of a 20,000-file folder).
void listFolder(FileSet* set, FileSetType* disk, const String& path) {
    std::vector<ListedEntry> entries;
    if (!FileSetType::readFolder(set, path, entries)) return;
    if (set->getFileSetCount() > 0 || set->getFileCount() > 0 || set->getType().get() != disk) return;
    disk->addFolder(set, entries);
    set->countAllFiles();
}

// A disk folder is read on the worker (a big folder on a slow disk takes
// seconds) and its entries added there too: a node for each of thousands of
// files is work the window would wait for. Other folders load as they are.
void loadOnce(FileSet* set, ObjectActions* actions) {
    if (set->getFileSetCount() > 0 || set->getFileCount() > 0) return;
    SmartObject<IFileSetActions> driver = set->getType();
    FileSetType* disk = dynamic_cast<FileSetType*>(driver.get());
    String path = disk && disk->isDiskType() ? disk->getDiskPath(set) : String();
    if (path.isEmpty()) {
        CursorHelper wait = globalCodeModule().setWaitCursor();
        set->load();
        return;
    }
    SmartObject<FileSet> held(set);
    BackgroundWork::run(String("Listed ") + path, actions, [&] { listFolder(held.get(), disk, path); }, kLongListing);
}

// The file-set trees that exist; only the window's thread makes, drops
// and walks them.
std::vector<FileSetTreeViewer*>& liveTrees() {
    static std::vector<FileSetTreeViewer*>* s_trees = new std::vector<FileSetTreeViewer*>();
    return *s_trees;
}

std::atomic<bool> s_redrawPosted{false};

class RedrawTrees : public RunnableAction {
public:
    ~RedrawTrees() override { s_redrawPosted.store(false); }
    void run() override {
        s_redrawPosted.store(false);
        for (FileSetTreeViewer* tree : liveTrees())
            if (ITreeControl* control = tree->getTreeControl()) control->updateRow(-1);
    }
};

// A folder's label shows its file count, which whatever lists or parses a
// folder (a viewer beside the tree among them) changes: every change, from
// any thread, brings a redraw of the trees, one for a burst of changes.
void fileSetChanged(FileSet*) {
    if (s_redrawPosted.exchange(true)) return;
    EventQueue::invokeLater(makeObject<RedrawTrees>().get());
}

void fileListed(DataFile* file) {
    for (FileSetTreeViewer* tree : liveTrees()) tree->showListedFile(file);
}

// Hands every piece before a ";" and a non-empty rest to the filter.
void addExtensions(FileSetType* driver, const String& extensions) {
    const char* chars = extensions.c_str();
    if (!chars) return;
    std::string text(chars);
    size_t start = 0;
    for (size_t semicolon = text.find(';'); semicolon != std::string::npos; semicolon = text.find(';', start)) {
        driver->addExtension(String(text.substr(start, semicolon - start).c_str()));
        start = semicolon + 1;
    }
    if (start < text.size()) driver->addExtension(String(text.substr(start).c_str()));
}

}  // namespace
}  // namespace FileSetViewersLocal

// --- FileSetTreeViewer ------------------------------------------------------------------

FileSetTreeViewer::FileSetTreeViewer()
    : m_bOption(true), m_bShowFiles(true), m_pDriver(makeObject<DirFileSetType>().detach()) {
    setFileSetChangedHook(&FileSetViewersLocal::fileSetChanged);
    setFileListedHook(&FileSetViewersLocal::fileListed);
    FileSetViewersLocal::liveTrees().push_back(this);
}

// The shown root and the tree go before the driver, so no root made from a
// path outlives the driver it asks.
FileSetTreeViewer::~FileSetTreeViewer() {
    std::vector<FileSetTreeViewer*>& trees = FileSetViewersLocal::liveTrees();
    trees.erase(std::remove(trees.begin(), trees.end(), this), trees.end());
    setObject(nullptr);
    clear();
    m_closedFolders.clear();
    m_pDriver->Release();
}

bool FileSetTreeViewer::setDirectory(const String& path, const String& extensions) {
    setObject(nullptr);
    m_closedFolders.clear();
    FileSetViewersLocal::addExtensions(m_pDriver, extensions);
    if (path.isEmpty()) {
        setObject(globalDiskVolumes());
    } else {
        SmartObject<RootFileSet> root = makeObject<RootFileSet>(path, static_cast<IFileSetActions*>(m_pDriver));
        setObject(root.get());
    }
    return true;
}

bool FileSetTreeViewer::includeObject(Object* object) {
    if (object && DataFile::s_class.isKindOf(object)) return m_bShowFiles;
    return ObjectTreeViewer::includeObject(object);
}

// A folder closed is read again when it opens next. Until then it keeps
// its files, which a viewer beside the tree may be listing.
void FileSetTreeViewer::collapseNode(TreeNode* node) {
    if (!m_pModel || !node) return;
    Object* object = m_pModel->getNodeObject(node);
    if (object && FileSet::s_class.isKindOf(object) && !isClosedFolder(object))
        m_closedFolders.emplace_back(static_cast<FileSet*>(object));
    m_pModel->removeChildren(node);
}

bool FileSetTreeViewer::isClosedFolder(Object* object) const {
    for (const SmartObject<FileSet>& folder : m_closedFolders)
        if (folder.get() == object) return true;
    return false;
}

// A folder closed earlier lets go of what it read, so that it is read anew;
// while work on the worker may hold its nodes it keeps them, and is read
// anew at a later opening.
void FileSetTreeViewer::unloadIfClosed(Object* object) {
    for (auto it = m_closedFolders.begin(); it != m_closedFolders.end(); ++it) {
        if (it->get() != object) continue;
        SmartObject<FileSet> folder = *it;
        m_closedFolders.erase(it);
        if (!folder->unload()) m_closedFolders.push_back(folder);
        return;
    }
}

bool FileSetTreeViewer::listsChildrenItself(Object* object) const {
    if (!object || !m_pActions) return object != nullptr;
    if (FileSet::s_class.isKindOf(object)) return !m_pActions->getHandler(&FileSet::s_class);
    if (DiskVolumes::s_class.isKindOf(object)) return !m_pActions->getHandler(&DiskVolumes::s_class);
    if (ObjectCollection::s_class.isKindOf(object)) return !m_pActions->findHandler(object);
    return false;
}

bool FileSetTreeViewer::isExpandable(TreeNode* node) {
    Object* object = m_pModel && node ? m_pModel->getNodeObject(node) : nullptr;
    if (!listsChildrenItself(object)) return ObjectTreeViewer::isExpandable(node);
    if (FileSet::s_class.isKindOf(object)) return static_cast<FileSet*>(object)->hasChildren();
    if (DiskVolumes::s_class.isKindOf(object)) return static_cast<DiskVolumes*>(object)->getDiskCount() > 0;
    if (ObjectCollection::s_class.isKindOf(object)) return static_cast<ObjectCollection*>(object)->hasChildren();
    return false;
}

void FileSetTreeViewer::expandNode(TreeNode* node) {
    Object* object = m_pModel && node ? m_pModel->getNodeObject(node) : nullptr;
    if (object && m_pModel->getChildCount(node) == 0) unloadIfClosed(object);
    // A disk folder is read away from the window's thread first; the node
    // may have gone meanwhile.
    if (object && FileSet::s_class.isKindOf(object) && m_pModel->getChildCount(node) == 0) {
        SmartObject<Object> held(object);
        SmartObject<FileSetTreeViewer> keep(this);
        FileSetViewersLocal::loadOnce(static_cast<FileSet*>(object), m_pActions);
        if (!m_pModel || m_pModel->findNode(object, nullptr) != node) return;
    }
    if (!listsChildrenItself(object)) {
        ObjectTreeViewer::expandNode(node);
        return;
    }
    if (m_pModel->getChildCount(node) == 0) addOwnChildren(node, object);
}

// Sub-sets first, then files, each in the set's own (sorted) order.
void FileSetTreeViewer::addOwnChildren(TreeNode* node, Object* object) {
    SmartObject<VectorObject> children = makeObject<VectorObject>();
    if (FileSet::s_class.isKindOf(object)) {
        FileSet* set = static_cast<FileSet*>(object);
        try {
            FileSetViewersLocal::loadOnce(set, m_pActions);
            children->addAll(set->copyLoadedFileSets().get());
            children->addAll(set->copyLoadedFiles().get());
        } catch (Throwable* e) {
            if (m_pActions) m_pActions->logThrowable(e);
            Throwable::Delete(e);
        }
    } else if (DiskVolumes::s_class.isKindOf(object)) {
        DiskVolumes* volumes = static_cast<DiskVolumes*>(object);
        for (int i = 0; i < volumes->getDiskCount(); ++i) children->add(volumes->getDisk(i));
    } else if (SmartObject<VectorObject> listed = static_cast<ObjectCollection*>(object)->getChildren()) {
        children = listed;
    }
    for (int i = 0; i < children->size(); ++i) {
        Object* child = static_cast<Object*>(children->get(i));
        if (includeObject(child)) m_pModel->addItem(child, node);
    }
}

// The row goes after the folder's sets and the files listed before it.
void FileSetTreeViewer::showListedFile(DataFile* file) {
    FileSet* folder = file ? file->getParent() : nullptr;
    TreeNode* node = folder && m_pModel ? m_pModel->findNode(folder, nullptr) : nullptr;
    if (!node || !m_pModel->isNodeExpanded(node) || !includeObject(file)) return;
    TreeNode* after = nullptr;
    for (TreeNode* child = m_pModel->getFirstChild(node); child; child = m_pModel->getNextSibling(child)) {
        Object* shown = m_pModel->getNodeObject(child);
        if (shown == file) return;
        if (shown && DataFile::s_class.isKindOf(shown) && compareNodeNames(shown->toString(), file->toString()) > 0) break;
        after = child;
    }
    m_pModel->insertItem(file, node, after);
}

bool FileSetTreeViewer::collectChain(FileSet* set, std::vector<FileSet*>& chain) const {
    for (FileSet* at = set; at; at = at->getParent()) {
        if (at == m_pObject) return true;
        chain.push_back(at);
    }
    return false;
}

void FileSetTreeViewer::revealObject(Object* object) {
    ITreeControl* tree = getTreeControl();
    if (!object || !tree || !m_pModel) return;
    FileSet* set = nullptr;
    if (DataFile::s_class.isKindOf(object))
        set = static_cast<DataFile*>(object)->getParent();
    else if (FileSet::s_class.isKindOf(object))
        set = static_cast<FileSet*>(object);
    if (!set) return;
    std::vector<FileSet*> chain;
    if (!collectChain(set, chain)) return;
    if (!tree->isRowExpanded(0)) tree->expandRow(0);
    int row = 0;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        TreeNode* found = m_pModel->findNode(*it, nullptr);
        int at = found ? tree->locateRow(found, row, 1) : -1;
        if (at < 0) return;
        row = at;
        if (*it == object) break;
        tree->expandRow(row);
    }
    tree->selectRow(row);
    tree->ensureRowVisible(row);
}

void registerFileSetTreeViewerClass() {
    // The browser's registration asks for it too; the class goes in once.
    if (globalRuntime()->findClass(FileSetTreeViewer::s_className) == &FileSetTreeViewer::s_class) return;
    registerObjectTreeViewer(nullptr);
    FileSetTreeViewer::registerCodeObject();
    FileSetTreeViewer::s_class.setElementsPerBlock(4);
}

// --- FileSetTableViewer -----------------------------------------------------------------

// --- FileSetTable -----------------------------------------------------------------------

const std::vector<String>& FileSetTable::namesOf(Object* row) {
    IClass* cls = row->getClass();
    auto found = m_names.find(cls);
    if (found != m_names.end()) return found->second;
    std::vector<String>& names = m_names[cls];
    if (ObjectActions* actions = getObjectActions()) {
        ObjectActionContext ctx(row, actions);
        SmartObject<VectorObject> given = actions->getColumnNames(&ctx);
        for (int i = 0; given && i < given->size(); ++i) {
            Object* name = static_cast<Object*>(given->get(i));
            names.push_back(name ? name->toString() : String());
        }
    }
    return names;
}

SmartObject<VectorString> FileSetTable::columnsOf(VectorObject* rows) {
    m_names.clear();
    SmartObject<VectorString> columns = makeObject<VectorString>();
    columns->add(String(kNameColumn));
    for (int r = 0; rows && r < rows->size(); ++r) {
        Object* row = static_cast<Object*>(rows->get(r));
        if (!row) continue;
        for (const String& name : namesOf(row))
            if (!name.isEmpty() && columns->indexOf(name) < 0) columns->add(name);
    }
    return columns;
}

SmartObject<VectorObject> FileSetTable::getRowValues(Object* row) {
    if (!m_bByName || !row) return VectorObjectTable::getRowValues(row);
    VectorString* columns = getColumnNames();
    SmartObject<VectorObject> given = VectorObjectTable::getRowValues(row);
    const std::vector<String>& names = namesOf(row);
    SmartObject<VectorObject> values = makeObject<VectorObject>();
    for (int c = 0; columns && c < columns->size(); ++c) {
        String column = columns->get(c);
        auto at = std::find_if(names.begin(), names.end(), [&](const String& name) { return name.equals(column); });
        size_t index = static_cast<size_t>(at - names.begin());
        if (at != names.end() && given && index < static_cast<size_t>(given->size())) {
            values->add(static_cast<Object*>(given->get(static_cast<int>(index))));
        } else if (c == 0) {
            // The entry as the tree names it.
            ObjectActions* actions = getObjectActions();
            ObjectActionContext ctx(row, actions);
            values->add(makeObject<ObjectString>(actions ? actions->getDisplayName(&ctx) : row->toString()).get());
        } else {
            values->add(nullptr);
        }
    }
    return values;
}

// --- FileSetTableViewer -------------------------------------------------------------------

FileSetTableViewer::FileSetTableViewer() {
    if (IGridView* view = getGridView()) {
        view->setTrackRow(1);
        view->setSelectionMode(2);
    }
    setTable(makeObject<FileSetTable>().get());
    setFileColumnWidths();
    // The base's set-up ran before this class's columns existed.
    setupColumns();
}

void FileSetTableViewer::setFileColumnWidths() {
    setColumn(1, 20, 0);
    setColumn(2, 4, 5);
    setColumn(3, 8, 6);
    setColumn(4, 6, 5);
    setColumn(5, 14, 5);
    setColumn(6, 14, 5);
    setColumnWidth(7, 1000);
}

FileSetTableViewer::~FileSetTableViewer() {}

namespace FileSetViewersLocal {
namespace {

enum Column { kDiffColumn = 2, kSizeColumn = 3, kModifiedColumn = 5, kCreatedColumn = 6 };

// Characters of a size as the table writes it: digits in groups of three.
int groupedLength(int64_t value) {
    int digits = 1;
    for (; value >= 10; value /= 10) ++digits;
    return digits + (digits - 1) / 3;
}

// Widths count average characters; digits and the cell's margins take more.
int widthFor(int characters) { return characters * 5 / 4 + 2; }

std::function<void(int)>& lengthsReadHook() {
    static std::function<void(int)>* s_hook = new std::function<void(int)>();
    return *s_hook;
}

// Each length is a call to the file system for a disk folder.
int64_t widestLength(VectorObject* files) {
    int64_t widest = 0;
    int read = 0;
    for (int i = 0; files && i < files->size(); ++i) {
        Object* file = static_cast<Object*>(files->get(i));
        if (!file || !DataFile::s_class.isKindOf(file)) continue;
        widest = std::max<int64_t>(widest, static_cast<uint32_t>(static_cast<DataFile*>(file)->getLength()));
        ++read;
    }
    if (lengthsReadHook()) lengthsReadHook()(read);
    return widest;
}

// The first date a file of the list has; the files before it have none.
SmartObject<Date> firstFileDate(VectorObject* files) {
    for (int i = 0; files && i < files->size(); ++i) {
        Object* file = static_cast<Object*>(files->get(i));
        if (!file || !DataFile::s_class.isKindOf(file)) continue;
        if (SmartObject<Date> date = static_cast<DataFile*>(file)->getLastModified()) return date;
    }
    return SmartObject<Date>();
}

// The lengths of a disk folder's files are read on the worker once the
// folder holds more than kLengthsOnWindow files, so that a selection costs
// the window's thread no more calls to the disk than a small folder's.
int64_t widestLengthOf(FileSet* set, VectorObject* files, ObjectActions* actions) {
    SmartObject<IFileSetActions> driver = set->getType();
    FileSetType* disk = dynamic_cast<FileSetType*>(driver.get());
    bool small = !files || files->size() <= FileSetTableViewer::kLengthsOnWindow;
    if (small || !disk || !disk->isDiskType()) return widestLength(files);
    int64_t widest = 0;
    SmartObject<VectorObject> held(files);
    BackgroundWork::run(String("Measured ") + disk->getDiskPath(set), actions,
                        [&] { widest = widestLength(held.get()); }, kLongListing);
    return widest;
}

}  // namespace
}  // namespace FileSetViewersLocal

void FileSetTableViewer::setLengthsReadHook(const std::function<void(int)>& hook) { FileSetViewersLocal::lengthsReadHook() = hook; }

void FileSetTableViewer::fitColumns(int64_t widest, Date* sample) {
    if (IGridTable* table = getGridTable()) {
        table->setColumnWidth(FileSetViewersLocal::kDiffColumn, std::max(table->getColumnWidth(FileSetViewersLocal::kDiffColumn), static_cast<float>(FileSetViewersLocal::widthFor(4))));
        table->setColumnWidth(FileSetViewersLocal::kSizeColumn,
                              std::max(table->getColumnWidth(FileSetViewersLocal::kSizeColumn), static_cast<float>(FileSetViewersLocal::widthFor(FileSetViewersLocal::groupedLength(widest)))));
        if (sample) {
            float dates = static_cast<float>(FileSetViewersLocal::widthFor(getTable() ? getTable()->formatValue(sample).length() : 17));
            for (int column : {FileSetViewersLocal::kModifiedColumn, FileSetViewersLocal::kCreatedColumn})
                table->setColumnWidth(column, std::max(table->getColumnWidth(column), dates));
        }
    }
}

// The entries' columns stay until the table shows data files again.
void FileSetTableViewer::setupColumns() {
    FileSetTable* table = fileSetTable();
    if (table && table->isByName())
        setColumnNames(table->getColumnNames());
    else
        setColumnsFromClass(&DataFile::s_class);
}

void FileSetTableViewer::useFileColumns() {
    FileSetTable* table = fileSetTable();
    if (!table || !table->isByName()) return;
    table->setByName(false);
    setupColumns();
    setFileColumnWidths();
}

namespace FileSetViewersLocal {
namespace {

constexpr int kWidestColumn = 80;

bool holdsOnlyDataFiles(VectorObject* rows) {
    for (int i = 0; rows && i < rows->size(); ++i)
        if (!DataFile::s_class.isKindOf(static_cast<Object*>(rows->get(i)))) return false;
    return true;
}

bool isNumber(Object* value) { return value && Number::s_class.isKindOf(value); }

}  // namespace
}  // namespace FileSetViewersLocal

void FileSetTableViewer::useEntryColumns(VectorObject* rows) {
    FileSetTable* table = fileSetTable();
    if (!table) return;
    table->setByName(true);
    SmartObject<VectorString> columns = table->columnsOf(rows);
    setColumnNames(columns.get());
    int count = columns->size();
    std::vector<int> widest(static_cast<size_t>(count), 0);
    std::vector<bool> numbers(static_cast<size_t>(count), true);
    for (int c = 0; c < count; ++c) widest[static_cast<size_t>(c)] = columns->get(c).length();
    for (int r = 0; r < rows->size(); ++r) {
        SmartObject<VectorObject> values = table->getRowValues(static_cast<Object*>(rows->get(r)));
        for (int c = 0; values && c < count && c < values->size(); ++c) {
            Object* value = static_cast<Object*>(values->get(c));
            if (!value) continue;
            size_t at = static_cast<size_t>(c);
            widest[at] = std::max(widest[at], table->formatValue(value).length());
            numbers[at] = numbers[at] && FileSetViewersLocal::isNumber(value);
        }
    }
    for (int c = 0; c < count; ++c) {
        size_t at = static_cast<size_t>(c);
        bool rightAligned = c > 0 && numbers[at];
        setColumn(c + 1, FileSetViewersLocal::widthFor(std::min(widest[at], FileSetViewersLocal::kWidestColumn)), rightAligned ? ICellProperties::ALIGN_RIGHT : 0);
    }
    setColumnWidth(count + 1, 1000);
}

SmartObject<Object> FileSetTableViewer::getRowSource() {
    if (!m_pObject) return SmartObject<Object>();
    if (FileSet::s_class.isKindOf(m_pObject)) {
        useFileColumns();
        SmartObject<VectorObject> files;
        try {
            FileSet* set = static_cast<FileSet*>(m_pObject);
            SmartObject<FileSet> held(set);
            FileSetViewersLocal::loadOnce(set, m_pActions);
            // Another object shown while the folder was read: its rows win.
            if (m_pObject != set) return getRowSource();
            // A copy: the worker may list the folder while the table shows it.
            files = set->copyLoadedFiles();
            int64_t widest = FileSetViewersLocal::widestLengthOf(set, files.get(), m_pActions);
            // Another object shown while the lengths were read: its rows win.
            if (m_pObject != set) return getRowSource();
            fitColumns(widest, FileSetViewersLocal::firstFileDate(files.get()).get());
        } catch (Throwable* e) {
            if (m_pActions) m_pActions->logThrowable(e);
            Throwable::Delete(e);
        }
        return SmartObject<Object>(files.get());
    }
    if (ObjectVector::s_class.isKindOf(m_pObject)) {
        SmartObject<VectorObject> children = static_cast<ObjectVector*>(m_pObject)->getChildren();
        if (FileSetViewersLocal::holdsOnlyDataFiles(children.get()))
            useFileColumns();
        else
            useEntryColumns(children.get());
        return SmartObject<Object>(children.get());
    }
    return SmartObject<Object>();
}

void registerFileSetTableViewer(IDocViewerRegistryConfig* registry) {
    if (registry) {
        // Static: the registry keeps a plain pointer to it for the life of the process.
        static ClassDocViewer s_entry(String("FileSetTableViewer"));
        registry->registerClass(&FileSet::s_class, &s_entry);
    }
    registerObjectTableViewer(nullptr);
    FileSetTable::s_class.setElementsPerBlock(4);
    FileSetTableViewer::registerClass();
    FileSetTableViewer::s_class.setElementsPerBlock(4);
}
