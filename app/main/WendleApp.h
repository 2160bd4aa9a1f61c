// The application object: builds the main frame with its menus, tool bar,
// accelerators and status bar from the settings, refreshes command states
// when idle, answers the application's own commands and saves the frame's
// state at the end.
#pragma once

#include "SaveFile.h"
#include "WendleSettings.h"
#include "larkwin/Bars.h"
#include "larkwin/Frame.h"
#include "larkwin/MenuBar.h"
#include "larkwin/WinApp.h"

class ObjectActions;

class WendleApp : public WithInterfaces<JWinApp, ActionListenerEx> {
    LARK_DECLARE_CLASS(WendleApp)
    LARK_DECLARE_INTERFACE_MAP()
public:
    // The workspace file filter of the file prompts.
    static const String& workspaceFilter();

    explicit WendleApp(CodeModule::Handle instance);
    ~WendleApp() override;

    // Builds the application: registrations, settings, menus, tool bar,
    // frame. It takes the place of the window layer's initInstance, which
    // the constructor has run already. False when the frame cannot be made.
    bool initInstance() override;
    bool OnIdle(int count) override;
    // "Out of memory" in the project log and the status bar: what ran out
    // has stopped, the window goes on.
    void outOfMemoryCaught() override;
    // Asks about the unsaved files before the program ends: Yes saves them
    // as "Save All" does, No drops them, Cancel (or a failed save) keeps
    // the program running. Then the same for the changed workspace.
    bool saveAllModified() override;
    bool saveModifiedFiles();
    // Asks "Save the changed workspace?" when the workspace or a project of
    // it holds changes not saved, before the workspace goes (Exit, New
    // Workspace, Open Workspace): Yes saves them (a workspace never saved
    // asks for its file), No lets them go, Cancel keeps everything. False
    // when the workspace must stay.
    bool saveChangedWorkspace();

    void loadSettings();
    void saveFrameState();
    void setSaveFile(ISaveFile* saveFile);

    void createMenus(MenuBar* menuBar);
    void addAccelerators(Frame* frame);
    void createToolBar(JToolBar* toolBar);

    void actionPerformed(ActionEvent* event) override;
    int getState(const String& command) override { return getCommandState(command); }
    bool onCommand(int id);
    int getCommandState(const String& command);
    void openWorkspace(const String& name);
    void saveWorkspace(const String& name);
    // Opens a page of the maker's web site; an empty name opens its home.
    void openWebPage(const String& page);
    // The maker's web site address, without a trailing "/".
    void setWebSite(const String& address) { m_strWebSite = address; }
    String getWebSite() const { return m_strWebSite; }

    Frame* getFrame() const;
    JToolBar* getToolBar() const { return m_pToolBar; }
    JStatusBar* getStatusBar() const { return m_pStatusBar; }
    WendleSettings* getSettings() const { return m_pSettings; }
    ObjectActions* getObjectActions() const { return m_pObjectActions; }
    // The main window's content ("Wendle"), no reference.
    Object* getContent() const { return m_pContent; }

private:
    ActionListener* asListener() { return static_cast<ActionListenerEx*>(this); }
    // Asks for the file to save the workspace under, then saves it; false
    // when cancelled or not saved.
    bool saveWorkspaceAs();
    void toggle(JComponent* bar);
    // Shows or hides the main window.
    void showWindow(bool shown);
    void openHelp();
    // Opens the target with the desktop; a message when that cannot start.
    void openOrTell(const String& target);

    JStatusBar* m_pStatusBar;
    JToolBar* m_pToolBar;
    ObjectActions* m_pObjectActions;
    Object* m_pFrame;
    Object* m_pContent;
    ISaveFile* m_pSaveFile;
    WendleSettings* m_pSettings;
    bool m_bBusy;
    String m_strWebSite;
};
