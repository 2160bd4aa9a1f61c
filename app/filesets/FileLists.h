// The lists beside the file-set trees: "Recent Files" (every object opened
// in a viewer, each once, most recent last), "Modified Files" (files whose
// text is changed and not saved, each with its editor's text as companion)
// and collections of a set's data files that a filter chooses. Listeners
// hear of each entry added or removed, after the change, in the order they
// were added; identity is object identity throughout.
#pragma once

#include "filesets/FileSet.h"
#include "props/ObjectCollection.h"
#include "util/Vector.h"

// A listener of the recent and modified lists. It is not counted: whoever
// adds it removes it before it goes.
class FileListListener {
public:
    virtual ~FileListListener() = default;
    // Not called by these lists.
    virtual void listChanged(Object*) {}
    virtual void itemAdded(Object* list, int index) = 0;
    virtual void itemRemoved(Object* list, int index) = 0;
};

// The plain list of listeners both lists keep.
class FileListListeners {
public:
    // A listener already there is not added again.
    void add(FileListListener* listener);
    void remove(FileListListener* listener);
    void notifyAdded(Object* list, int index) const;
    void notifyRemoved(Object* list, int index) const;
    int size() const { return m_listeners.size(); }

private:
    Vector m_listeners;
};

class RecentFiles : public ObjectVector {
    LARK_DECLARE_DATA_OBJECT(RecentFiles)
public:
    RecentFiles() : ObjectVector(String("Recent Files")) {}

    // False when the object is listed already.
    bool add(Object* object);
    void remove(Object* object);
    FileListListeners& listeners() { return m_listeners; }

private:
    FileListListeners m_listeners;
};

class ModifiedFiles : public ObjectVector {
    LARK_DECLARE_DATA_OBJECT(ModifiedFiles)
public:
    ModifiedFiles() : ObjectVector(String("Modified Files")) {}

    // False when the file is listed already; the first companion stays.
    bool add(Object* file, Object* companion);
    // The companion of a listed file, else null.
    Object* getInfo(Object* file) const;
    void remove(Object* file);
    void removeAt(int index);
    FileListListeners& listeners() { return m_listeners; }

private:
    FileListListeners m_listeners;
    VectorObject m_companions;  // entry i belongs to file i; may hold nulls
};

// A file and its companion, made by name only.
class ModifiedFileObject : public DataObject {
    LARK_DECLARE_CLASS(ModifiedFileObject)
public:
    ModifiedFileObject() {}

    SmartObject<Object> m_file;
    SmartObject<Object> m_info;
};

// The data files of a set (and of its subtree) that the filter accepts,
// collected once, on the first look at its children.
class DataFileCollection : public ObjectCollection {
    LARK_DECLARE_DATA_OBJECT(DataFileCollection)
public:
    DataFileCollection() : m_files(nullptr), m_bFilled(false), m_pSource(nullptr), m_bWithSubsets(false) {}
    DataFileCollection(FileSet* source, bool withSubsets);
    ~DataFileCollection() override;

    // "name (n)" once filled with n > 0 files, else the name.
    String toString() const override;
    bool hasChildren() override;
    SmartObject<VectorObject> getChildren() override;
    bool hasProperties() override { return false; }
    SmartObject<VectorObject> getProperties() override;

    // The filter; a plain collection takes nothing.
    virtual bool includeObject(DataFile*) { return false; }
    // Appends the accepted files of the set (listing it), then those of its
    // child sets, depth first, when withSubsets.
    void addFiles(FileSet* set, bool withSubsets);

    String m_strName;
    VectorObject* m_files;  // owned
    bool m_bFilled;
    FileSet* m_pSource;  // counted, so that a collection never outlives its set
    bool m_bWithSubsets;
};

// Registers the list and collection classes.
void registerFileListClasses();
