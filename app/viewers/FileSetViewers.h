// The two viewers of the file-set model. FileSetTreeViewer shows a folder
// tree from a root path (or all drives), with or without the data files in
// it, filtered by a list of extensions; its owners drive it through
// IDirectoryCtrl. FileSetTableViewer lists the data files of one file set
// (or the entries of a list such as Recent Files) as a table whose columns
// come from the data-file handler; a list that holds other entries (the
// records and blocks of a parsed file) gets the columns of its entries.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include "ObjectTableViewer.h"
#include "ObjectTreeViewer.h"
#include "actions/IDirectoryCtrl.h"
#include "filesets/FileSet.h"

class DirFileSetType;

class FileSetTreeViewer : public WithInterfaces<ObjectTreeViewer, IDirectoryCtrl> {
    LARK_DECLARE_CLASS(FileSetTreeViewer)
    LARK_DECLARE_INTERFACE_MAP()
public:
    FileSetTreeViewer();
    ~FileSetTreeViewer() override;

    void setShowFiles(bool show) override { m_bShowFiles = show; }
    void setOption(bool option) override { m_bOption = option; }
    bool setDirectory(const String& path, const String& extensions) override;

    bool includeObject(Object* object) override;
    void collapseNode(TreeNode* node) override;
    void revealObject(Object* object) override;
    bool isExpandable(TreeNode* node) override;
    void expandNode(TreeNode* node) override;
    // A file listed in its folder after the folder's node was filled gets
    // its row among the folder's files, when the folder is open here.
    void showListedFile(DataFile* file);

    bool getShowFiles() const { return m_bShowFiles; }
    bool getOption() const { return m_bOption; }
    DirFileSetType* getDriver() const { return m_pDriver; }

private:
    bool isClosedFolder(Object* object) const;
    void unloadIfClosed(Object* object);
    // Folders, drives and lists whose class no handler of the dispatcher
    // serves list their children here, so the tree works on its own.
    bool listsChildrenItself(Object* object) const;
    void addOwnChildren(TreeNode* node, Object* object);
    // The chain of sets from the revealed one up to (not including) the
    // shown root; empty when the set lies outside the root.
    bool collectChain(FileSet* set, std::vector<FileSet*>& chain) const;

    bool m_bOption;
    bool m_bShowFiles;
    DirFileSetType* m_pDriver;  // owned; serves every root made from a path
    // Folders closed since they were read: read anew when they open.
    std::vector<SmartObject<FileSet>> m_closedFolders;
};

// The model of a file-set table. Data files fill the data-file handler's
// columns by position. Entries of other kinds are placed by name: a "Name"
// column holds the text the tree shows for the entry, and each value its
// handler gives goes under the column of the name the handler gives it, so
// entries of different classes share one table without shifting a value
// into another's column.
class FileSetTable : public VectorObjectTable {
    LARK_DECLARE_CLASS(FileSetTable)
public:
    static constexpr const char* kNameColumn = "Name";

    FileSetTable() : m_bByName(false) {}

    bool isByName() const { return m_bByName; }
    void setByName(bool byName) { m_bByName = byName; }
    // "Name", then every column the entries' handlers name, in the order
    // first met.
    SmartObject<VectorString> columnsOf(VectorObject* rows);
    SmartObject<VectorObject> getRowValues(Object* row) override;

private:
    // The column names the row's handler gives, kept per class.
    const std::vector<String>& namesOf(Object* row);

    bool m_bByName;
    std::map<IClass*, std::vector<String>> m_names;
};

class FileSetTableViewer : public ObjectTableViewer {
    LARK_DECLARE_CLASS(FileSetTableViewer)
public:
    // A disk folder of more files has their lengths read on the worker.
    static constexpr int kLengthsOnWindow = 256;

    FileSetTableViewer();
    ~FileSetTableViewer() override;

    void setupColumns() override;
    // A set's data files (loaded when needed), a list's entries, else none.
    // A disk folder is listed, and the lengths of a large one's files read,
    // on the worker.
    SmartObject<Object> getRowSource() override;

    // For tests: told how many files' lengths were read for a selection, on
    // the thread that read them.
    static void setLengthsReadHook(const std::function<void(int)>& hook);

private:
    FileSetTable* fileSetTable() const { return static_cast<FileSetTable*>(getTable()); }
    // The data-file columns at their widths, unless they are shown already.
    void useFileColumns();
    // The columns of the entries, each as wide as its widest text.
    void useEntryColumns(VectorObject* rows);
    void setFileColumnWidths();
    // Widens the "Diff", "Size", "Modified" and "Created" columns to what
    // they list (the largest length, a file's date), so that no number or
    // date is cut; a column the user made wider stays so.
    void fitColumns(int64_t widest, Date* sample);
};

// Registers the table viewer's class and binds it to class FileSet.
void registerFileSetTableViewer(IDocViewerRegistryConfig* registry);
// Registers the tree viewer's class and interface map.
void registerFileSetTreeViewerClass();
