// The two settings pages of the archive login: "User" (user name, a masked
// password and the server) and "Servers" (the list of archive servers and
// the buttons that change it). The workbench's "Settings" dialog shows both.
#pragma once

#include "larkwin/Dialogs.h"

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

class DlgServers : public DialogLayout {
    LARK_DECLARE_CLASS(DlgServers)
public:
    enum { ITEM_ADD = 2, ITEM_EDIT = 3, ITEM_REMOVE = 4 };
    enum { ACTION_ADD = 3, ACTION_EDIT = 4, ACTION_REMOVE = 5 };

    DlgServers();

    void updateData(bool) override {}
    // With no server registry in the program the buttons change nothing.
    void processAction(int) override {}
    void layout() override;
};

void registerSettingsPageClasses();
