// The main window's content: a tab sheet of browsers (the workspace, the
// disk, the archives and the system viewers that exist), the workspace it
// loads and saves, its own dispatcher of object actions, and the routing of
// commands and command states between the application, the selected tab,
// that dispatcher and the focused component. The application makes it by
// class name ("Wendle") and reaches it only through interfaces.
#pragma once

#include <string>
#include <vector>

#include "SaveFile.h"
#include "core/Uncounted.h"
#include "larkwin/Events.h"

class ObjectActions;
class RootProject;
class ITabSheet;

class Wendle : public WithInterfaces<CodeObject, ISaveFile, ActionListenerEx, ActionEventSource> {
    LARK_DECLARE_CLASS(Wendle)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // Images of the tabs in the dispatcher's image list.
    enum TabImage { kWorkspaceImage = 17, kFilesImage = 15, kArchivesImage = 8, kOdbcImage = 61,
                    kRegistryImage = 70, kWin32Image = 18, kSettingsImage = 118 };

    Wendle();
    ~Wendle() override;

    // --- ISaveFile: the workspace -------------------------------------------
    // Saves the workspace root; false (and nothing written) without one.
    bool saveFile(const String& fileName) override;
    // Loads the named workspace, or makes a new one for an empty name.
    bool loadFile(const String& fileName) override;

    // --- Command routing ------------------------------------------------------
    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override { return getCommandState(command); }
    int getCommandState(const String& command);
    void addActionListener(ActionListener* listener) override;
    void removeActionListener(ActionListener* listener) override;

    // The "Settings" dialog: the login pages and every options page.
    void showSettings();

    // --- Work not yet saved -----------------------------------------------------
    // Whether the workspace holds what its file (or, never saved, nothing)
    // does not: a link or folder added, removed, renamed, scanned or
    // pointed elsewhere, or another login, since it was loaded or saved.
    // Statuses, and what a disk driver lists again, are not counted.
    bool isWorkspaceChanged();
    // The build projects of the workspace's project files whose targets,
    // dependencies or names were changed and not saved.
    std::vector<SmartObject<class BuildProject>> changedProjects();
    // Saves the changed projects: a project file of ours in place; a project
    // read from another format (a ".dsp") under a project file the user
    // names, which is then linked into the workspace. False when a prompt
    // is cancelled or a file cannot be written.
    bool saveChangedProjects();
    // Links the file at the top of the workspace, unless a link of its
    // name is there already.
    void linkFileAtTop(const String& file);

    ObjectActions* getObjectActions() const { return m_pObjectActions; }
    RootProject* getWorkspaceRoot() const { return m_pRoot; }
    ITabSheet* getTabSheet() const;
    // Shows a file of the disk at its line in the "Files" tab and chooses
    // that tab; false (and nothing changed) unless the path names a
    // regular file there.
    bool showInFilesTab(const String& path, int line);
    Object* getWorkspaceBrowser() const { return m_pWorkspace; }
    Object* getFilesBrowser() const { return m_pFiles; }
    Object* getArchivesBrowser() const { return m_pArchives; }

private:
    // Refreshes the command states when another tab is chosen; it does not
    // count references.
    class TabListener : public MemberOf<Wendle, ItemListener> {
    public:
        using MemberOf::MemberOf;
        void itemStateChanged(ItemEvent*) override { m_pOwner->tabChanged(); }
    };

    ActionListener* ownListener() { return static_cast<ActionListenerEx*>(this); }
    void createObjectActions();
    void createTabSheet();
    void addTabs();
    // Makes the tab's object by class name; null when the class is not here.
    Object* addTab(const char* className, const char* title, int image, bool owned);
    void tabChanged();
    // The "Workspace" and "Archives" tabs hand the "Files" tab a log line
    // whose file lies outside their tree.
    void forwardLocations(bool on);
    void setWorkspaceRoot(RootProject* root);
    void showRootInBrowsers();
    // The selected tab's object, no reference.
    Object* selectedTabObject() const;
    ActionListenerEx* focusedListener() const;
    void addOptionPages(class JTabDialog* dialog);
    // The names of the archive servers the settings know, in their order.
    static std::vector<String> archiveServerNames();
    // What of the workspace a save keeps and the disk does not give again.
    std::string workspaceState();
    void rememberSavedState() { m_savedState = workspaceState(); }

    CodeObject* m_pTabSheet;  // aggregated: answers what the rows above do not
    Object* m_pWorkspace;     // asked next, after the tab sheet
    Object* m_pFiles;
    Object* m_pArchives;
    Object* m_pOdbc;
    Object* m_pRegistry;
    Object* m_pWin32;
    Object* m_pProcess;
    Object* m_pSettings;
    RootProject* m_pRoot;
    ObjectActions* m_pObjectActions;
    TabListener m_tabListener;
    std::string m_savedState;  // workspaceState when last loaded or saved
};
