// The two settings pages of the archive login: "User" (user name, a masked
// password and the server) and "Servers" (the list of archive servers and
// the buttons that change it). The workbench's "Settings" dialog shows both.
#pragma once

#include "core/Object.h"
#include "larkwin/Dialogs.h"

class ServerInfo;
class ServerRegistry;

class DlgSettings : public DialogLayout {
    LARK_DECLARE_CLASS(DlgSettings)
public:
    enum { ITEM_USER_NAME = 3, ITEM_PASSWORD = 5, ITEM_SERVER = 7 };

    DlgSettings();

    // Fills the server choice; the current server is offered even when the
    // list does not hold it.
    void setServerNames(const std::vector<String>& names) { m_serverNames = names; }
    void updateData(bool save) override;
    void layout() override;

    String m_strUserName;
    String m_strPassword;
    String m_strServer;

private:
    std::vector<String> m_serverNames;
};

// The list of the registry's servers with "Add...", "Edit..." and
// "Remove...", which change the registry at once.
class DlgServers : public DialogLayout {
    LARK_DECLARE_CLASS(DlgServers)
public:
    enum { ITEM_LIST = 2, ITEM_ADD = 3, ITEM_EDIT = 4, ITEM_REMOVE = 5 };
    enum { ACTION_ADD = 3, ACTION_EDIT = 4, ACTION_REMOVE = 5 };
    // The list's size inside the margins, in dialog units.
    static constexpr int LIST_WIDTH = 160;
    static constexpr int LIST_HEIGHT = 64;

    // Over the program's registry of servers.
    DlgServers();
    ~DlgServers() override;

    // The registry the page shows and changes (null: none, and the buttons
    // change nothing).
    void setServers(ServerRegistry* servers);
    ServerRegistry* getServers() const { return m_pServers; }
    // The list view, made by class name; no reference.
    Object* getListViewer() const { return m_list.get(); }

    void updateData(bool) override {}
    void processAction(int id) override;
    void layout() override;

private:
    ServerInfo* selectedServer() const;
    void addServer();
    void editServer(ServerInfo* server);
    void removeServer(ServerInfo* server);
    // Shows the registry's list anew.
    void refreshList();

    ServerRegistry* m_pServers;  // one reference
    SmartObject<Object> m_list;
};

// The name and location of one server; a form of the "Servers" page.
class DlgServerEntry : public DialogLayout {
public:
    enum { ITEM_NAME = 3, ITEM_LOCATION = 5 };

    DlgServerEntry();
    void updateData(bool save) override;
    void layout() override;

    String m_strName;
    String m_strLocation;
};

// Rows of a label and its text field from position 2 on (label 2, field 3,
// label 4, ...), each label level with its field's text, the OK and Cancel
// buttons at the right.
void layoutLabelledFields(JFormContainer* form, int rows);
// The font of the forms of revision control, "MS Sans Serif" 9.
void setFormFont(JFormContainer* form);

void registerSettingsPageClasses();
