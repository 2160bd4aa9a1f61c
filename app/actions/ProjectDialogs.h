// The property dialogs of the version-controlled project tree: "Folder
// Properties" of a project folder and "File Link Properties" of a file
// link, both laid out from the program's dialog templates and addressed by
// control position. The dialogs only collect; the callers apply what they
// read (ProjectActions). Every result but 1 (OK) changes nothing.
#pragma once

#include "util/Date.h"
#include "winbin/dialogs/forms/LiveDialogs.h"

class Project;
class SourceFile;

class DlgProject : public Win32DialogLayout {
    LARK_DECLARE_CLASS(DlgProject)
public:
    enum {
        ITEM_NAME = 3,
        ITEM_PATH = 5,
        ITEM_PATH_BUTTON = 6,
        ITEM_DESCRIPTION = 8,
        ITEM_ARCHIVE_PATH = 10,
    };
    // Button actions.
    enum { ACTION_PATH = 3, ACTION_BROWSE = 1005 };

    DlgProject();
    // The project's name ("New Folder" while it has none), path,
    // description and archive folder.
    void init(Project* project);
    void updateData(bool save) override;
    // A name, and no other folder of that name beside the project.
    bool validateData() override;
    void processAction(int id) override;

    Project* m_pProject;  // not counted
    String m_strName;
    String m_strPath;
    String m_strDescription;
    String m_strArchivePath;
};

class DlgSourceFile : public Win32DialogLayout {
    LARK_DECLARE_CLASS(DlgSourceFile)
public:
    enum {
        ITEM_NAME = 3,
        ITEM_PATH = 5,
        ITEM_MODIFIED = 8,
        ITEM_CREATED = 10,
        ITEM_SIZE = 12,
        ITEM_READ_ONLY = 14,
        ITEM_HIDDEN = 15,
        ITEM_ARCHIVE = 16,
        ITEM_DESCRIPTION = 18,
        ITEM_STATUS = 21,
        ITEM_ARCHIVE_PATH = 22,
    };
    enum { ACTION_BROWSE_FILE = 1027, ACTION_BROWSE_ARCHIVE = 1005 };

    DlgSourceFile();
    ~DlgSourceFile() override;
    // The link's names, folder, status and archive, and what the file
    // system tells of its working file; without a working file the size is
    // unknown and the attribute boxes are disabled.
    void init(SourceFile* file);
    void updateData(bool save) override;
    // A name, and no other file of that name beside the link.
    bool validateData() override;
    void processAction(int id) override;

    SourceFile* m_pFile;  // not counted
    String m_strName;
    String m_strFileName;
    String m_strPath;
    String m_strDescription;
    String m_strArchivePath;
    String m_strStatus;
    Date* m_pModified;  // counted, may be null
    Date* m_pCreated;   // counted, may be null
    int32_t m_nSize;
    bool m_bReadOnly;
    bool m_bHidden;
    bool m_bArchive;
};

class Object;
class RootArchiveSet;

// A tree of the archive server's folders (and files when asked) with the
// current node preselected; the node picked, or null when cancelled,
// nothing was picked, or there is no server.
Object* browseArchiveTree(RootArchiveSet* root, Object* current, bool showFiles);

void registerProjectDialogClasses();
