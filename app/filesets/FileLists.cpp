/*
 * Keeps two lists of unique objects that report their changes, and a collection that gathers a
 * file set's files on demand. The lists change their own data first and then pass the entry's
 * index to the listeners, so a listener sees the finished state. The collection stays unfilled
 * until getChildren walks the source set through addFiles, with includeObject choosing the files;
 * after that its list is reused.
 */
#include "filesets/FileLists.h"

#include "core/Module.h"
#include "reflect/ObjectFields.h"

LARK_IMPLEMENT_DATA_OBJECT(RecentFiles, ObjectVector)
LARK_IMPLEMENT_DATA_OBJECT(ModifiedFiles, ObjectVector)
LARK_IMPLEMENT_CLASS(ModifiedFileObject, DataObject)
LARK_IMPLEMENT_DATA_OBJECT(DataFileCollection, ObjectCollection)

// ---------------------------------------------------------------------------
// Listeners

void FileListListeners::add(FileListListener* listener) {
    // Null and repeated listeners are ignored, so one remove undoes however many adds.
    if (listener && m_listeners.indexOf(listener) < 0) m_listeners.add(listener);
}

void FileListListeners::remove(FileListListener* listener) {
    int i = m_listeners.indexOf(listener);
    if (i >= 0) m_listeners.remove(i, 1);
}

void FileListListeners::notifyAdded(Object* list, int index) const {
    for (int i = 0; i < m_listeners.size(); ++i)
        static_cast<FileListListener*>(m_listeners.get(i))->itemAdded(list, index);
}

void FileListListeners::notifyRemoved(Object* list, int index) const {
    for (int i = 0; i < m_listeners.size(); ++i)
        static_cast<FileListListener*>(m_listeners.get(i))->itemRemoved(list, index);
}

// ---------------------------------------------------------------------------
// The recent and modified lists

void RecentFiles::getFields(ObjectFields*) {}

bool RecentFiles::add(Object* object) {
    if (!object || indexOf(object) >= 0) return false;
    addObject(object);
    // New entries go to the end, so the last index is the new one.
    m_listeners.notifyAdded(this, size() - 1);
    return true;
}

void RecentFiles::remove(Object* object) {
    int i = object ? indexOf(object) : -1;
    if (i < 0) return;
    // The base call is qualified because remove(Object*) hides the base's remove by index.
    // Listeners then get the index the entry had, where the list may already hold its successor.
    ObjectVector::remove(i);
    m_listeners.notifyRemoved(this, i);
}

void ModifiedFiles::getFields(ObjectFields*) {}

bool ModifiedFiles::add(Object* file, Object* companion) {
    if (!file || indexOf(file) >= 0) return false;
    addObject(file);
    // A null companion is stored too, since the two lists are matched by index alone. It goes in
    // before the notice, so a listener can already ask getInfo for it.
    m_companions.add(companion);
    m_listeners.notifyAdded(this, size() - 1);
    return true;
}

Object* ModifiedFiles::getInfo(Object* file) const {
    int i = file ? indexOf(file) : -1;
    // Null means either a file that is not listed or one listed with a null companion.
    return i >= 0 && i < m_companions.size() ? static_cast<Object*>(m_companions.get(i)) : nullptr;
}

void ModifiedFiles::remove(Object* file) {
    int i = file ? indexOf(file) : -1;
    if (i >= 0) removeAt(i);
}

void ModifiedFiles::removeAt(int index) {
    if (index < 0 || index >= size()) return;
    ObjectVector::remove(index);
    // Both lists must drop the same index before anyone is told: removing 1 from A, B, C moves C
    // to 1, and its companion must move with it.
    if (index < m_companions.size()) m_companions.remove(index, 1);
    m_listeners.notifyRemoved(this, index);
}

// ---------------------------------------------------------------------------
// Collections

DataFileCollection::DataFileCollection(FileSet* source, bool withSubsets)
    : m_files(new VectorObject), m_bFilled(false), m_pSource(source), m_bWithSubsets(withSubsets) {
    // This reference is given back by the destructor, and keeps the set alive for a fill that may
    // come much later.
    if (m_pSource) m_pSource->AddRef();
}

DataFileCollection::~DataFileCollection() {
    if (m_files) m_files->Release();
    if (m_pSource) m_pSource->Release();
}

void DataFileCollection::getFields(ObjectFields* table) {
    FieldTable<DataFileCollection>(table).addString("m_strName", &DataFileCollection::m_strName);
}

String DataFileCollection::toString() const {
    int n = m_files ? m_files->size() : 0;
    // A filled collection of three files reads "name (3)"; an unfilled one shows no number, as
    // nothing has been counted yet.
    if (!m_bFilled || n == 0) return m_strName;
    return m_strName + " (" + n + ")";
}

bool DataFileCollection::hasChildren() {
    // Answers true without listing the set, which could be slow; the collection may still turn out
    // empty once filled.
    if (!m_bFilled) return true;
    return m_files && m_files->size() > 0;
}

SmartObject<VectorObject> DataFileCollection::getChildren() {
    // Filling waits for this call rather than the constructor, where a derived class's
    // includeObject would not yet be reached. Without a source the collection counts as filled and
    // stays empty.
    if (!m_bFilled) {
        CursorHelper wait = libraryModule().setWaitCursor();
        if (!m_files) m_files = new VectorObject;
        if (m_pSource) addFiles(m_pSource, m_bWithSubsets);
        m_bFilled = true;
    }
    return SmartObject<VectorObject>(m_files);
}

SmartObject<VectorObject> DataFileCollection::getProperties() { return makeObject<VectorObject>(); }

void DataFileCollection::addFiles(FileSet* set, bool withSubsets) {
    if (!set) return;
    if (!m_files) m_files = new VectorObject;
    // copyFiles loads the set and returns a copy, so the loop does not depend on the set's own
    // list staying unchanged.
    SmartObject<VectorObject> files = set->copyFiles();
    for (int i = 0; i < files->size(); ++i) {
        DataFile* file = static_cast<DataFile*>(static_cast<Object*>(files->get(i)));
        if (includeObject(file)) m_files->add(file);
    }
    if (!withSubsets) return;
    SmartObject<VectorObject> sets = set->copyFileSets();
    // A set holding a and b with a child set holding c gives a, b, c, if the filter accepts all
    // three.
    for (int i = 0; i < sets->size(); ++i) addFiles(static_cast<FileSet*>(static_cast<Object*>(sets->get(i))), true);
}

void registerFileListClasses() {
    RecentFiles::registerDataObject();
    ModifiedFiles::registerDataObject();
    // The list actions and the status collections both ask; it goes in once.
    if (globalRuntime()->findClass(ModifiedFileObject::s_className) != &ModifiedFileObject::s_class)
        ModifiedFileObject::registerClass();
    DataFileCollection::registerDataObject();
}
