// The main window's content: a tab sheet of browsers (the workspace, the
// disk, the archives and the system viewers that exist), the workspace it
// loads and saves, its own dispatcher of object actions, and the routing of
// commands and command states between the application, the selected tab,
// that dispatcher and the focused component. The application makes it by
// class name ("Wendle") and reaches it only through interfaces.
#pragma once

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
};
