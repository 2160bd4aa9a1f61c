// The property dialogs of the file-set model's nodes: "Directory Properties"
// names and renames a folder, its virtual-folder form also picks the
// directory, and "File Properties" shows a data file's folder, dates, size
// and attributes and renames it. Callers read the fields after doModal;
// every result but 2 (Cancel) counts as OK.
#pragma once

#include "larkwin/Dialogs.h"
#include "util/Date.h"
#include "winbin/dialogs/forms/LiveDialogs.h"

class DataFile;
class FileSet;

class DlgFileSet : public DialogLayout {
    LARK_DECLARE_CLASS(DlgFileSet)
public:
    enum { ITEM_NAME = 3, ITEM_PATH = 5 };

    DlgFileSet();
    void setFileSet(FileSet* set);
    void updateData(bool save) override;
    void layout() override;

    FileSet* m_pFileSet;  // not counted
    String m_strName;
    String m_strPath;
};

class DlgNamedFileSet : public DlgFileSet {
    LARK_DECLARE_CLASS(DlgNamedFileSet)
public:
    enum { ITEM_BROWSE = 6 };

    DlgNamedFileSet();
    void processAction(int id) override;
    void layout() override;
};

// The items of the "File Properties" form, in the order of its template
// (the program's dialog 156).
class DlgDataFile : public Win32DialogLayout {
    LARK_DECLARE_CLASS(DlgDataFile)
public:
    enum {
        ITEM_NAME = 3,
        ITEM_FOLDER = 5,
        ITEM_MODIFIED = 7,
        ITEM_CREATED = 9,
        ITEM_SIZE = 11,
        ITEM_READ_ONLY = 13,
        ITEM_HIDDEN = 14,
        ITEM_ARCHIVE = 15,
    };

    DlgDataFile();
    ~DlgDataFile() override;
    void setDataFile(DataFile* file);
    void updateData(bool save) override;

    String m_strName;
    String m_strFolder;
    Date* m_pModified;  // counted, may be null
    Date* m_pCreated;   // counted, may be null
    int32_t m_nSize;
    bool m_bReadOnly;
    bool m_bHidden;
    bool m_bArchive;
};

// The same form, exchanging no data.
class DlgNamedDataFile : public DlgDataFile {
    LARK_DECLARE_CLASS(DlgNamedDataFile)
public:
    void updateData(bool) override {}
};

// "Browse": a tree of file sets in which the user picks a folder, or a file
// while files are shown; the selection is null when nothing valid was picked.
class DlgBrowseFileSet : public DialogLayout {
    LARK_DECLARE_CLASS(DlgBrowseFileSet)
public:
    enum { ITEM_TREE = 2 };

    DlgBrowseFileSet();
    void setRoot(Object* root, bool showFiles);
    void setSelection(Object* selection);
    void updateData(bool save) override;
    void layout() override;
    // The tree viewer, made by class name; no reference.
    Object* getTreeViewer() const { return m_tree.get(); }

    bool m_bShowFiles;
    Object* m_pRoot;
    Object* m_pSelection;

private:
    SmartObject<Object> m_tree;
};

void registerFileSetDialogClasses();
